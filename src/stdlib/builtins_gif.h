// GIF recording built-ins of the "Misc.." group: gif_open, gif_add_surface, gif_save and
// gif_save_buffer. Frames are read back from the renderer's surfaces; a finished recording goes
// into a new buffer of the buffer table (gif_save writes that buffer to the save area).
#pragma once

// The format name surfaces must have to be recorded.
constexpr const char* GIF_SURFACE_FORMAT = "surface_rgba8unorm";

void GifBuiltins_Register();

// Closes every open recording (restart and shutdown, and tests).
void Gif_CloseAll();
