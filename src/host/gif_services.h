// The GIF recorder's view of the runner: surfaces read back from the renderer and output buffers
// in the buffer table. Installed by Runner_InstallHooks.
#pragma once

#include "stdlib/builtins_gif.h"

IGifSurfaceSource& Gif_RunnerSurfaces();
IGifBufferSink& Gif_RunnerBuffers();
