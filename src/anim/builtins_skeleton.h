// The skeleton built-ins of the graphics group (skeleton_* and draw_skeleton*), registered after
// the sprite drawing built-ins in their table order.
#pragma once

void SkeletonBuiltins_Register();
