// The graphics group's built-ins, registered in this order: the drawing state and colours, the
// shapes and user primitives, the surface drawing built-ins, then surfaces, pixels and textures.
#pragma once

#include <cstdint>

void DrawStateBuiltins_Register();
void PrimitiveBuiltins_Register();
void SurfaceDrawBuiltins_Register();
void SurfaceBuiltins_Register();

// The tiled surface forms read the room's size, and draw_getpixel_ext maps a room point through
// the view being drawn, by the world's SurfaceViewHooks (render/surface.h).
