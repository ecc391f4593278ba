// Pure functions on the colour word (red in bits 0-7, green 8-15, blue 16-23; results leave bits
// 24-31 clear) shared by the colour built-ins, text gradients and particles.
#pragma once

#include <cstdint>

// Hue, saturation and value, each on a 0-255 scale (hue 255 is 360 degrees).
struct ColourHSV {
    float h = 0.0f, s = 0.0f, v = 0.0f;
};
// Stored blue, green, red.
struct ColourRGBTriple {
    uint8_t blue = 0, green = 0, red = 0;
};

// Each channel the nearest integer (ties to even) of a x (1 - t) + b x t; t is not bounded.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t);
ColourHSV Colour_ToHSV(uint32_t colour);
// Each part clamped to [0, 255].
ColourHSV Colour_MakeHSV(float h, float s, float v);
uint32_t Colour_FromHSV(const ColourHSV& hsv);
ColourRGBTriple Colour_MakeRGBTriple(int32_t red, int32_t green, int32_t blue);
uint32_t Colour_FromRGBTriple(const ColourRGBTriple& rgb);
