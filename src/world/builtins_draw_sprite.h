// The sprite and path drawing built-ins of the graphics group, and the direct entry points that
// compiled code calls for draw_self, draw_sprite and draw_sprite_ext.
#pragma once

#include <cstdint>

struct VXObjectBase;

void SpriteDraw_RegisterBuiltins();

void DrawSelf_Direct(VXObjectBase* self);
void DrawSprite_Direct(VXObjectBase* self, int32_t sprite, int32_t frame, float x, float y);
void DrawSpriteExt_Direct(VXObjectBase* self, int32_t sprite, int32_t frame, float x, float y, float xscale,
                          float yscale, float angle, int32_t colour, float alpha);
