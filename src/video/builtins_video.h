// The video built-ins (video_open ... video_get_format), registered in the operating-system group.
#pragma once

#include <cstddef>

void VideoBuiltins_Register();
// video_draw's surface and buffer are given back (runner shutdown, tests).
void VideoBuiltins_Reset();
// Test seam: the bytes video_draw holds for its picture buffer (0 once it has given them back).
size_t VideoBuiltins_HeldBytesForTest();
