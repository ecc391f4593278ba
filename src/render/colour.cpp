/*
 * Converts between the packed colour word, an HSV triple and a blue-green-red byte triple, and
 * blends two words channel by channel. No state is kept between calls. The HSV conversions work
 * internally in degrees and fractions of 1, and both directions clamp their results as the last
 * step.
 */
#include "render/colour.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp255(float x) {
    return std::min(std::max(x, 0.0f), 255.0f);
}

// Adding a half and truncating rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The clamp precedes
// the cast because converting an out-of-range float to unsigned is undefined.
uint32_t ToByte(float x) {
    const float scaled = std::trunc(x * 255.0f + 0.5f);
    return static_cast<uint32_t>(Clamp255(scaled));
}

}  // namespace

uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
        const float mixed = ca * (1.0f - t) + cb * t;
        // nearbyint rounds ties to even in the default rounding mode.
        const auto channel = static_cast<int64_t>(std::nearbyint(mixed));
        // The mask wraps instead of clamping when t leaves 0 to 1: channels 200 and 250 at t = 2
        // mix to 300, stored as 44.
        out |= (static_cast<uint32_t>(channel) & 0xFFu) << shift;
    }
    return out;
}

ColourHSV Colour_ToHSV(uint32_t colour) {
    const float r = static_cast<float>(colour & 0xFF) / 255.0f;
    const float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float delta = max - min;
    const float s = max != 0.0f ? delta / max : 0.0f;
    float h = 0.0f;
    // Zero saturation means black or grey, where delta may be 0, so hue stays 0 and the divisions
    // are skipped.
    if (s != 0.0f) {
        if (r == max)
            h = (g - b) * 60.0f / delta;
        else if (g == max)
            h = (b - r) * 60.0f / delta + 120.0f;
        else
            h = (r - g) * 60.0f / delta + 240.0f;
        // Magenta (255, 0, 255) takes the red branch and gets -60, which becomes 300 degrees and
        // is returned as 212.5.
        if (h < 0.0f) h += 360.0f;
    }
    return {Clamp255(h * 255.0f / 360.0f), Clamp255(s * 255.0f), Clamp255(max * 255.0f)};
}

ColourHSV Colour_MakeHSV(float h, float s, float v) {
    return {Clamp255(h), Clamp255(s), Clamp255(v)};
}

uint32_t Colour_FromHSV(const ColourHSV& hsv) {
    float h = hsv.h * 360.0f / 255.0f;
    // Hue 255 is a full turn, the same red as hue 0; without this it would land in a seventh
    // sector.
    if (h == 360.0f) h = 0.0f;
    const float s = hsv.s / 255.0f, v = hsv.v / 255.0f;
    float r, g, b;
    if (s == 0.0f) {
        r = g = b = v;
    } else {
        h /= 60.0f;
        // Sector 0 to 5 and the fraction within it. Hue 85 is 120 degrees, so i = 2 and f = 0, and
        // full s and v give pure green.
        const int i = static_cast<int>(h);
        const float f = h - static_cast<float>(i);
        const float p = (1.0f - s) * v, q = (1.0f - f * s) * v, t = (1.0f - (1.0f - f) * s) * v;
        switch (i) {
            case 0: r = v, g = t, b = p; break;
            case 1: r = q, g = v, b = p; break;
            case 2: r = p, g = v, b = t; break;
            case 3: r = p, g = q, b = v; break;
            case 4: r = t, g = p, b = v; break;
            default: r = v, g = p, b = q; break;
        }
    }
    return ToByte(r) | ToByte(g) << 8 | ToByte(b) << 16;
}

ColourRGBTriple Colour_MakeRGBTriple(int32_t red, int32_t green, int32_t blue) {
    // The casts keep the low 8 bits, so 256 becomes 0; the order follows the struct's fields.
    return {static_cast<uint8_t>(blue), static_cast<uint8_t>(green), static_cast<uint8_t>(red)};
}

uint32_t Colour_FromRGBTriple(const ColourRGBTriple& rgb) {
    return uint32_t{rgb.red} | uint32_t{rgb.green} << 8 | uint32_t{rgb.blue} << 16;
}
