// Texture arguments of scripts: a texture-page id, -1 for none, or a reference to a frame's
// TPageEntry that the runner handed out (only references it knows are ever dereferenced).
#pragma once

#include <cstdint>

#include "render/tpage_entry.h"

namespace Graphics {
struct Texture;
}

// Entries the runner hands to scripts as texture values register here (game-data frames and
// entries made at run time); removed ones are no longer accepted.
void TextureRef_Add(const TPageEntry* entry);
void TextureRef_Remove(const TPageEntry* entry);
bool TextureRef_Known(const TPageEntry* entry);

enum class TextureArg { None, Page, Unresolved };
// The resident page a texture argument names (*page), None for -1 and numbers that name no page,
// Unresolved for a known entry whose page cannot be made resident.
TextureArg TextureArg_Resolve(int64_t value, int32_t* page);
// The page's texture object, or null when the argument resolves to no page.
Graphics::Texture* TextureArg_Texture(int64_t value);
