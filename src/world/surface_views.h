// The world's side of the surface stack: cameras saved and restored around surface targets, the
// current room's size for tiled surface drawing, and the debugger's surface notes.
#pragma once

void SurfaceViews_Install();
