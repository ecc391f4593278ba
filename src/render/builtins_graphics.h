// The graphics group's built-ins, registered in this order: the drawing state and colours, the
// shapes and user primitives, the surface drawing built-ins, then surfaces, pixels and textures.
#pragma once

#include <cstdint>

void DrawStateBuiltins_Register();
void PrimitiveBuiltins_Register();
void SurfaceDrawBuiltins_Register();
void SurfaceBuiltins_Register();

// The current room's size for the tiled surface built-ins; false (or no query) when no room is
// current, and the tiled forms then draw nothing.
using RoomSizeQuery = bool (*)(float* width, float* height);
void GR_Surface_SetRoomSizeQuery(RoomSizeQuery query);
RoomSizeQuery GR_Surface_GetRoomSizeQuery();

// draw_getpixel_ext's mapping of a room point to a pixel of the drawing through the view being
// drawn (view_current): the pixel through the pointers; false when no view maps it, and the
// current view, projection and viewport map it instead (as they do while the hook is unset).
using RoomToWindowMap = bool (*)(float x, float y, int32_t* windowX, int32_t* windowY);
void GR_SetRoomToWindowHook(RoomToWindowMap map);
RoomToWindowMap GR_GetRoomToWindowHook();
