// Texture references: the values sprite_get_texture, font_get_texture and tileset_get_texture
// hand to scripts. A reference names its owner (a sprite frame, a font) rather than a raw
// entry address, and is resolved against the owner's live entry each time it is used, so a
// stale or forged value resolves to nothing instead of being followed.
#pragma once

#include <cstdint>

#include "render/tpage_entry.h"

struct RValue;

enum TextureRefKind : int32_t { TEXREF_SPRITE = 1, TEXREF_FONT = 2, TEXREF_TILESET = 3 };

// A sprite's reference resolves to its current entry through Render_SpriteFrame (null when the
// sprite or frame is gone); fonts and tile sets are asked directly.

// A pointer-kind value that refers to the entry of (kind, owner, frame).
void TextureRef_Make(RValue* out, TextureRefKind kind, int32_t owner, int32_t frame);
// Whether the number is shaped as a reference (plain page ids never are).
bool TextureRef_IsReference(int64_t value);
// The live entry a reference names; null for anything else or a reference whose owner is gone.
const TPageEntry* TextureRef_Resolve(int64_t value);

// The 8-real UV set of an entry (x, y, right, bottom as texture coordinates, x and y offset,
// width and height shares of the frame); the default set 0, 0, 1, 1, 0, 0, 1, 1 for no entry or
// a page that is not resident. Returns false when the default set was written.
bool TextureRef_UVs(const TPageEntry* entry, double out[8]);

namespace Graphics {
struct Texture;
}

// A script's texture argument: a texture-page id, -1 for none, or a reference as above. Page
// holds the resident page it names; None for -1, numbers that name no page and references that
// resolve to nothing; Unresolved for a live reference whose page cannot be made resident.
enum class TextureArg { None, Page, Unresolved };
TextureArg TextureArg_Resolve(int64_t value, int32_t* page);
// The page's texture object, or null when the argument resolves to no page.
Graphics::Texture* TextureArg_Texture(int64_t value);
