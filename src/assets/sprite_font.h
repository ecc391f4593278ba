// Fonts made from sprites (frame k shows the k-th character) and the sprite query built-ins
// (UV sets, texture references, the description struct).
#pragma once

#include <cstdint>

#include "render/sprite_frames.h"

// A sprite's frame as the renderer reads it (the runner installs it with
// Render_SetSpriteFrameResolver): false when the sprite does not exist.
bool Sprite_ResolveFrame(int32_t sprite, int32_t frame, SpriteFrameView* out);

// -1 / false when the sprite does not exist or has no first frame; otherwise the new index.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);

void SpriteQueryBuiltins_Register();
