// The graphics group's built-ins, registered in this order: the drawing state and colours, the
// shapes and user primitives, the surface drawing built-ins, then surfaces, pixels and textures.
#pragma once

void DrawStateBuiltins_Register();
void PrimitiveBuiltins_Register();
void SurfaceDrawBuiltins_Register();
void SurfaceBuiltins_Register();

// The current room's size for the tiled surface built-ins; false (or no query) when no room is
// current, and the tiled forms then draw nothing.
using RoomSizeQuery = bool (*)(float* width, float* height);
void GR_Surface_SetRoomSizeQuery(RoomSizeQuery query);
RoomSizeQuery GR_Surface_GetRoomSizeQuery();
