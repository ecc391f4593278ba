/*
 * Converts the raw bytes of one pixel into a script value. Integer formats become one real that
 * holds the packed pixel, while float formats are gathered as four floats, with half floats
 * widened by Half_ToFloat, and handed to FourReals, which builds the script array.
 */
#include "render/surface_pixels.h"

#include <cmath>
#include <cstring>

#include "render/surface.h"
#include "runtime/array.h"

float Half_ToFloat(uint16_t half) {
    const uint32_t sign = (half >> 15) & 1u, exponent = (half >> 10) & 0x1Fu, mantissa = half & 0x3FFu;
    float value;
    if (exponent == 0) {
        // Exponent 0 means no implied leading bit: mantissa 1 gives 2^-24, and mantissa 0 gives
        // zero, whose sign is still applied below.
        value = std::ldexp(static_cast<float>(mantissa), -24);
    } else if (exponent == 31) {
        value = mantissa ? NAN : INFINITY;
    } else {
        // The implied bit makes the mantissa 11 bits wide, hence the bias of 25: 0x3C00 has
        // exponent 15 and mantissa 0, so 1024 * 2^-10 = 1.
        value = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    }
    return sign ? -value : value;
}

namespace {

void FourReals(RValue* out, const float v[4]) {
    RefDynamicArrayOfRValue* a = Array_Create(out, 4);
    for (int32_t i = 0; i < 4; ++i) *a->At(i) = static_cast<double>(v[i]);
}

// Scales a 4-bit channel to 8 bits, so 15 becomes 255; the fraction is cut off, not rounded.
uint32_t Widen4(uint32_t n) {
    const uint32_t v = static_cast<uint32_t>(static_cast<float>(n) / 15.0f * 255.0f);
    return v > 255 ? 255 : v;
}

}  // namespace

bool GR_PixelToValue(int32_t format, const uint8_t* p, RValue* out) {
    switch (format) {
        case eSurfaceFormat_RGBA8Unorm: {
            uint32_t word;
            std::memcpy(&word, p, 4);
            *out = static_cast<double>(word);
            return true;
        }
        case eSurfaceFormat_R16Float: {
            uint16_t r;
            std::memcpy(&r, p, 2);
            const float v[4] = {Half_ToFloat(r), 0, 0, 0};
            FourReals(out, v);
            return true;
        }
        case eSurfaceFormat_R32Float: {
            float v[4] = {0, 0, 0, 0};
            std::memcpy(&v[0], p, 4);
            FourReals(out, v);
            return true;
        }
        case eSurfaceFormat_RGBA4Unorm: {
            uint16_t w;
            std::memcpy(&w, p, 2);
            // Bits 8-11 go to the low byte and bits 12-15 to the top one: 0xF00F becomes
            // 0xFFFF0000.
            const uint32_t word = Widen4((w >> 8) & 0xF) | Widen4((w >> 4) & 0xF) << 8 | Widen4(w & 0xF) << 16 |
                                  Widen4((w >> 12) & 0xF) << 24;
            *out = static_cast<double>(word);
            return true;
        }
        case eSurfaceFormat_R8Unorm: *out = static_cast<double>(p[0]); return true;
        case eSurfaceFormat_RG8Unorm: {
            uint16_t w;
            std::memcpy(&w, p, 2);
            *out = static_cast<double>(w);
            return true;
        }
        case eSurfaceFormat_RGBA16Float: {
            uint16_t h[4];
            std::memcpy(h, p, 8);
            const float v[4] = {Half_ToFloat(h[0]), Half_ToFloat(h[1]), Half_ToFloat(h[2]), Half_ToFloat(h[3])};
            FourReals(out, v);
            return true;
        }
        case eSurfaceFormat_RGBA32Float: {
            float v[4];
            std::memcpy(v, p, 16);
            FourReals(out, v);
            return true;
        }
        // The output value is left untouched here.
        default: return false;
    }
}
