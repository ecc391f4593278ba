// One pixel read back from a texture of a surface format as a script value.
#pragma once

#include <cstdint>

#include "runtime/value.h"

float Half_ToFloat(uint16_t half);
// rgba8unorm: the pixel word as a real (red in the low byte); rgba4unorm: its channels widened
// into such a word; r8unorm and rg8unorm: the byte or 16-bit value; float formats: an array of
// four reals (the channels a format lacks are 0). False for any other format.
bool GR_PixelToValue(int32_t format, const uint8_t* pixel, RValue* out);
