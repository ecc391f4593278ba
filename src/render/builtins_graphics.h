// The graphics group's built-ins, registered in this order: the drawing state and colours, the
// shapes and user primitives, the surface drawing built-ins, then surfaces, pixels and textures.
#pragma once

void DrawStateBuiltins_Register();
void PrimitiveBuiltins_Register();
void SurfaceDrawBuiltins_Register();
void SurfaceBuiltins_Register();
