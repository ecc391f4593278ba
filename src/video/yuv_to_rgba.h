// The player's own conversion of 8-bit 4:2:0 pictures to RGBA, the format nearly every clip
// decodes to; other formats go through FFmpeg's scaler.
#pragma once

#include <cstddef>
#include <cstdint>

// One 4:2:0 picture: the Y plane at full size, U and V at half size rounded up.
struct Yuv420View {
    const uint8_t* planes[3];
    ptrdiff_t strides[3];
    int32_t width;
    int32_t height;
};

// Writes width x height packed RGBA pixels (alpha 255) at `rgba`, rows width * 4 bytes apart,
// and nothing past them. BT.601: Y in 16-235 and chroma in 16-240 (limited range) or all of
// 0-255 (full range) to full-range RGB. Chroma is interpolated to every pixel as FFmpeg's scaler
// did it for the player: sample (i, j) sits at column 2i and row 2j + 1, odd columns and even rows
// take the mean of their two neighbours, and the last column and first row repeat their nearest.
void Yuv420_ToRgba(const Yuv420View& picture, bool fullRange, uint8_t* rgba);
