// The sprite resource built-ins: queries, setters, nine-slice objects, creating, editing, saving
// and deleting sprites at run time, and making their texture pages resident or dropping them.
#pragma once

#include <cstdint>

// Marks the bounding boxes of the current room's instances drawing the sprite as stale.
void Sprite_MarkInstanceBBoxesDirty(int32_t sprite);

// The rows up to sprite_flush_multi.
void SpriteResource_Register();
// sprite_set_speed, sprite_get_speed_type, sprite_get_speed (newer-format games).
void SpriteResource_RegisterSpeed();
// sprite_get_nineslice, sprite_set_nineslice, sprite_nineslice_create.
void SpriteResource_RegisterNineSlice();
