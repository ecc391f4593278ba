// The buffer's copy into video_draw's surface (kept apart: the buffer and surface headers each
// name the surface formats).
#pragma once

#include <cstdint>

class IBuffer;
// The buffer's bytes from offset 0 into the surface, when they hold the whole picture.
void VideoFrame_SetSurface(IBuffer* buffer, int32_t surface);
