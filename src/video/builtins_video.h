// The video built-ins (video_open ... video_get_format), registered in the operating-system group.
#pragma once

void VideoBuiltins_Register();
// video_draw's surface and buffer are given back (runner shutdown, tests).
void VideoBuiltins_Reset();
