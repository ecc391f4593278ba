// Saving 32-bit pixels as a PNG file in the save area (screen, surface and sprite saves).
#pragma once

#include <cstdint>

// Writes width x height pixels (rows of width x 4 bytes, R, G, B, A) as an 8-bit RGBA PNG under
// the name in the save area, making the name's folders. The file is encoded in memory and then
// replaces the old one whole (a temporary file in the same folder, flushed and renamed over), so
// a failure at any stage leaves the old file as it was; the failing stage's line goes to the
// debug output and the answer is false.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
