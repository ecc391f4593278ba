// Whole-surface pixel transfers, the surface side of copying buffers into surfaces and back.
#pragma once

#include <cstdint>

// The surface exists with a resident texture: its size and texture format through the pointers.
bool GR_Surface_Describe(int32_t surface, int32_t* width, int32_t* height, int32_t* format);
// Its w x h pixels (rows top first) in a new block for std::free; null when they cannot be read.
uint8_t* GR_Surface_ReadPixels(int32_t surface);
// Writes w x h pixels (rows top first) into its texture.
void GR_Surface_WritePixels(int32_t surface, const uint8_t* pixels);
