// Texture-group built-ins: a group's members, loading, unloading, prefetching and flushing
// groups or single pages, readiness, the load modes and the texture debug messages.
#pragma once

#include <cstdint>

// The runner's debug-flags word; texturegroup_set_mode's debug switch replaces it whole.
extern uint32_t g_DebugFlags;
// The sprite whose first page stands in for pages that are not resident (-1: none).
int32_t TextureGroup_FallbackSprite();

void TextureGroupBuiltins_Register();
