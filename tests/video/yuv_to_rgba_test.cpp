// The player's 4:2:0 to RGBA conversion against BT.601 worked out in real numbers: every pixel of
// pictures whose sizes cover the sixteen-pixel runs, their leftovers and odd edges, with luma and
// chroma that change from pixel to pixel, in both ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "video/yuv_to_rgba.h"

namespace {

struct Planes {
    int32_t width, height, chromaWidth, chromaHeight;
    std::vector<uint8_t> y, u, v;
    ptrdiff_t strides[3];

    Planes(int32_t w, int32_t h) : width(w), height(h), chromaWidth((w + 1) / 2), chromaHeight((h + 1) / 2) {
        // Rows padded past their width, as decoders leave them; the padding holds values that
        // would show if read.
        strides[0] = w + 7;
        strides[1] = strides[2] = chromaWidth + 5;
        y.assign(static_cast<size_t>(strides[0] * h), 0);
        u.assign(static_cast<size_t>(strides[1] * chromaHeight), 255);
        v.assign(static_cast<size_t>(strides[2] * chromaHeight), 0);
        uint32_t seed = static_cast<uint32_t>(w * 131 + h);
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<uint8_t>(seed >> 24);
        };
        for (int32_t r = 0; r < h; ++r)
            for (int32_t x = 0; x < w; ++x) Y(x, r) = next();
        for (int32_t r = 0; r < chromaHeight; ++r)
            for (int32_t x = 0; x < chromaWidth; ++x) {
                U(x, r) = next();
                V(x, r) = next();
            }
    }
    uint8_t& Y(int32_t x, int32_t r) { return y[static_cast<size_t>(r * strides[0] + x)]; }
    uint8_t& U(int32_t x, int32_t r) { return u[static_cast<size_t>(r * strides[1] + x)]; }
    uint8_t& V(int32_t x, int32_t r) { return v[static_cast<size_t>(r * strides[2] + x)]; }

    // Chroma at pixel (x, r): sample (i, j) sits at column 2i and row 2j + 1; pixels between two
    // samples take their mean, pixels past the last sample (or above the first) repeat it.
    double At(uint8_t& (Planes::*plane)(int32_t, int32_t), int32_t x, int32_t r) {
        auto row = [&](int32_t j) {
            const int32_t i = x / 2;
            if (x % 2 == 0) return static_cast<double>((this->*plane)(i, j));
            const int32_t k = std::min(i + 1, chromaWidth - 1);
            return ((this->*plane)(i, j) + (this->*plane)(k, j)) / 2.0;
        };
        if (r % 2 == 1) return row(r / 2);
        return (row(std::max(r / 2 - 1, 0)) + row(std::min(r / 2, chromaHeight - 1))) / 2.0;
    }
};

TEST(YuvToRgba, EveryPixelIsWithinOneOfBt601AndNothingPastThePictureIsWritten) {
    const int32_t sizes[][2] = {{1, 1}, {2, 2}, {3, 5}, {15, 2}, {16, 3}, {17, 4}, {18, 1}, {31, 7}, {33, 6}, {40, 9},
                                {64, 2}, {97, 5}, {130, 3}};
    for (const auto& size : sizes) {
        for (const bool full : {false, true}) {
            SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + (full ? " full" : " limited"));
            Planes p(size[0], size[1]);
            const Yuv420View view = {{p.y.data(), p.u.data(), p.v.data()},
                                     {p.strides[0], p.strides[1], p.strides[2]},
                                     p.width,
                                     p.height};
            const size_t bytes = static_cast<size_t>(p.width) * p.height * 4;
            std::vector<uint8_t> rgba(bytes + 64, 0x5A);
            Yuv420_ToRgba(view, full, rgba.data());
            for (size_t i = bytes; i < rgba.size(); ++i) ASSERT_EQ(rgba[i], 0x5A) << "byte " << i - bytes << " past the picture";

            const double luma = full ? 1.0 : 255.0 / 219.0, chroma = full ? 1.0 : 255.0 / 224.0;
            const double kr = 0.299, kb = 0.114, kg = 1.0 - kr - kb;
            for (int32_t r = 0; r < p.height; ++r) {
                for (int32_t x = 0; x < p.width; ++x) {
                    const double Y = (p.Y(x, r) - (full ? 0 : 16)) * luma;
                    const double U = (p.At(&Planes::U, x, r) - 128.0) * chroma;
                    const double V = (p.At(&Planes::V, x, r) - 128.0) * chroma;
                    const double expected[3] = {Y + 2 * (1 - kr) * V,
                                                Y - 2 * (1 - kb) * kb / kg * U - 2 * (1 - kr) * kr / kg * V,
                                                Y + 2 * (1 - kb) * U};
                    const uint8_t* got = rgba.data() + (static_cast<size_t>(r) * p.width + x) * 4;
                    for (int c = 0; c < 3; ++c) {
                        const int want = static_cast<int>(std::lround(std::clamp(expected[c], 0.0, 255.0)));
                        ASSERT_LE(std::abs(got[c] - want), 1) << "pixel " << x << "," << r << " channel " << c;
                    }
                    ASSERT_EQ(got[3], 255) << "pixel " << x << "," << r;
                }
            }
        }
    }
}

// Grey (both chroma 128) leaves no chroma term, so every level shows exactly: Y itself in full
// range, (Y - 16) * 255 / 219 rounded to nearest and clamped in limited range; in the
// sixteen-pixel runs and in a row's leftover pixels alike.
TEST(YuvToRgba, GreyLevelsAreExactInBothRanges) {
    for (const int32_t width : {256, 251}) {
        for (const bool full : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + (full ? " full" : " limited"));
            Planes p(width, 2);
            for (int32_t x = 0; x < width; ++x) {
                p.Y(x, 0) = static_cast<uint8_t>(x);
                p.Y(x, 1) = static_cast<uint8_t>(255 - x);
            }
            for (int32_t x = 0; x < p.chromaWidth; ++x) p.U(x, 0) = p.V(x, 0) = 128;
            const Yuv420View view = {{p.y.data(), p.u.data(), p.v.data()},
                                     {p.strides[0], p.strides[1], p.strides[2]},
                                     p.width,
                                     p.height};
            std::vector<uint8_t> rgba(static_cast<size_t>(width) * 2 * 4);
            Yuv420_ToRgba(view, full, rgba.data());
            for (int32_t r = 0; r < 2; ++r) {
                for (int32_t x = 0; x < width; ++x) {
                    const int32_t y = p.Y(x, r);
                    const int want =
                        full ? y : static_cast<int>(std::clamp(std::floor((y - 16) * 255.0 / 219.0 + 0.5), 0.0, 255.0));
                    const uint8_t* got = rgba.data() + (static_cast<size_t>(r) * width + x) * 4;
                    ASSERT_EQ(std::vector<int>(got, got + 4), (std::vector<int>{want, want, want, 255}))
                        << "Y " << y << " at " << x << "," << r;
                }
            }
        }
    }
}

}  // namespace
