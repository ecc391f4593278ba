// The sprites' frames as the renderer reads them: sprite fonts, texture references and the
// fallback page of unloaded textures. Sprites belong to the asset module above this one, which
// installs the one resolver at start-up; without it no sprite resolves.
#pragma once

#include <cstdint>

struct TPageEntry;

struct SpriteFrameView {
    const TPageEntry* entry = nullptr;  // null: the sprite has no such frame
    int32_t texturePage = -1;           // the frame's page (a sprite without entries: its texture)
    float xOrigin = 0, yOrigin = 0;
    int32_t width = 0, height = 0;
};
// False when the sprite does not exist.
using SpriteFrameResolver = bool (*)(int32_t sprite, int32_t frame, SpriteFrameView* out);
void Render_SetSpriteFrameResolver(SpriteFrameResolver resolver);
SpriteFrameResolver Render_GetSpriteFrameResolver();
bool Render_SpriteFrame(int32_t sprite, int32_t frame, SpriteFrameView* out);
