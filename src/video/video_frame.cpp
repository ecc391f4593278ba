/*
 * Passes the buffer and surface on with the offset 0.
 */
#include "video/video_frame.h"

#include "render/buffer_surface.h"

void VideoFrame_SetSurface(IBuffer* buffer, int32_t surface) { Buffer_SetSurface(buffer, surface, 0); }
