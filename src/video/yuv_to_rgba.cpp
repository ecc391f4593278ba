#include "video/yuv_to_rgba.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Fixed point: the luma term in units of 2^-14, chroma in eighths (the sum of two rows, times two
// again across columns) so its coefficients carry 2^-11.
struct Coefficients {
    int32_t yOffset;  // subtracted from Y
    int16_t y;        // luma scale, 2^14 = 1.0
    int16_t rv, gu, gv, bu;
};

constexpr Coefficients kLimited = {16, 19077, 3269, 802, 1665, 4131};  // 255/219, 1.596, 0.392, 0.813, 2.017
constexpr Coefficients kFull = {0, 16384, 2871, 705, 1463, 3629};      // 1, 1.402, 0.344, 0.714, 1.772
constexpr int32_t kChromaBias = 128 * 8;
constexpr int32_t kRound = 1 << 13;

inline uint8_t Clamp8(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// One pixel from its luma and its two interpolated chroma values (eighths, bias removed).
inline void Pixel(const Coefficients& k, int32_t y, int32_t u, int32_t v, uint8_t* out) {
    const int32_t l = k.y * (y - k.yOffset) + kRound;
    out[0] = Clamp8((l + k.rv * v) >> 14);
    out[1] = Clamp8((l - k.gu * u - k.gv * v) >> 14);
    out[2] = Clamp8((l + k.bu * u) >> 14);
    out[3] = 255;
}

// Pixels [x, width) of one row, whose chroma is the mean of rows `a` and `b` (the same row twice
// where the row has one of its own).
void RowTail(const Coefficients& k, const uint8_t* Y, const uint8_t* aU, const uint8_t* bU, const uint8_t* aV,
             const uint8_t* bV, int32_t chromaWidth, int32_t x, int32_t width, uint8_t* out) {
    auto column = [](const uint8_t* a, const uint8_t* b, int32_t i) { return 2 * (a[i] + b[i]); };
    for (; x < width; ++x) {
        const int32_t i = x >> 1;
        int32_t u = column(aU, bU, i), v = column(aV, bV, i);
        if (x & 1) {
            const int32_t j = std::min(i + 1, chromaWidth - 1);
            u += column(aU, bU, j);
            v += column(aV, bV, j);
        } else {
            u *= 2;
            v *= 2;
        }
        Pixel(k, Y[x], u - kChromaBias, v - kChromaBias, out + static_cast<ptrdiff_t>(x) * 4);
    }
}

#if defined(__SSE2__)
// Eight chroma samples at column c, rows a and b summed and doubled, as 16-bit lanes.
inline __m128i Blend(const uint8_t* a, const uint8_t* b, int32_t c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + c)), zero);
    const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + c)), zero);
    return _mm_slli_epi16(_mm_add_epi16(x, y), 1);
}

// Sixteen pixels' chroma (eighths, bias removed) from chroma column c: even pixels take their
// column twice, odd ones their column and the next.
inline void Spread(const uint8_t* a, const uint8_t* b, int32_t c, __m128i& lo, __m128i& hi) {
    const __m128i here = Blend(a, b, c);
    const __m128i next = Blend(a, b, c + 1);
    const __m128i bias = _mm_set1_epi16(kChromaBias);
    const __m128i even = _mm_sub_epi16(_mm_slli_epi16(here, 1), bias);
    const __m128i odd = _mm_sub_epi16(_mm_add_epi16(here, next), bias);
    lo = _mm_unpacklo_epi16(even, odd);
    hi = _mm_unpackhi_epi16(even, odd);
}

// Pair constants for _mm_madd_epi16: (y, rv) for R, (y, bu) for B, (y, -gu) and (-gv, round) for G.
struct Pairs {
    __m128i yv, yuB, yuG, vg;
};

// Four pixels' R, G and B as 32-bit lanes from their (y, v), (y, u) and (v, 1) pairs.
inline void Four(const Pairs& c, __m128i pyv, __m128i pyu, __m128i pv1, __m128i& r, __m128i& g, __m128i& b) {
    const __m128i round = _mm_set1_epi32(kRound);
    r = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pyv, c.yv), round), 14);
    b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pyu, c.yuB), round), 14);
    g = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pyu, c.yuG), _mm_madd_epi16(pv1, c.vg)), 14);
}

// Eight pixels' R, G and B as 16-bit lanes (before clamping), from 16-bit y (offset removed), u, v.
inline void Eight(const Pairs& c, __m128i y, __m128i u, __m128i v, __m128i& r, __m128i& g, __m128i& b) {
    const __m128i one = _mm_set1_epi16(1);
    __m128i r0, g0, b0, r1, g1, b1;
    Four(c, _mm_unpacklo_epi16(y, v), _mm_unpacklo_epi16(y, u), _mm_unpacklo_epi16(v, one), r0, g0, b0);
    Four(c, _mm_unpackhi_epi16(y, v), _mm_unpackhi_epi16(y, u), _mm_unpackhi_epi16(v, one), r1, g1, b1);
    r = _mm_packs_epi32(r0, r1);
    g = _mm_packs_epi32(g0, g1);
    b = _mm_packs_epi32(b0, b1);
}
#endif

}  // namespace

void Yuv420_ToRgba(const Yuv420View& picture, bool fullRange, uint8_t* rgba) {
    const Coefficients& k = fullRange ? kFull : kLimited;
    const int32_t width = picture.width, height = picture.height;
    const int32_t chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
#if defined(__SSE2__)
    auto pair = [](int32_t first, int32_t second) {
        return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(second) << 16) | static_cast<uint16_t>(first)));
    };
    const Pairs pairs = {pair(k.y, k.rv), pair(k.y, k.bu), pair(k.y, -k.gu), pair(-k.gv, kRound)};
    const __m128i yOffset = _mm_set1_epi16(static_cast<int16_t>(k.yOffset));
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int32_t row = 0; row < height; ++row) {
        // Chroma row j belongs to picture row 2j + 1; the even rows between take the mean of the
        // chroma rows above and below them (the first row, its first chroma row).
        const int32_t j = row >> 1;
        const int32_t a = (row & 1) ? j : std::max(j - 1, 0), b = std::min(j, chromaHeight - 1);
        const uint8_t* Y = picture.planes[0] + picture.strides[0] * row;
        const uint8_t* aU = picture.planes[1] + picture.strides[1] * a;
        const uint8_t* bU = picture.planes[1] + picture.strides[1] * b;
        const uint8_t* aV = picture.planes[2] + picture.strides[2] * a;
        const uint8_t* bV = picture.planes[2] + picture.strides[2] * b;
        uint8_t* out = rgba + static_cast<ptrdiff_t>(row) * width * 4;
        int32_t x = 0;
#if defined(__SSE2__)
        // Sixteen pixels a step while their luma and the nine chroma columns they read lie inside the row.
        for (; x + 16 <= width && x / 2 + 9 <= chromaWidth; x += 16) {
            __m128i uLo, uHi, vLo, vHi;
            Spread(aU, bU, x / 2, uLo, uHi);
            Spread(aV, bV, x / 2, vLo, vHi);
            const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Y + x));
            const __m128i yLo = _mm_sub_epi16(_mm_unpacklo_epi8(luma, zero), yOffset);
            const __m128i yHi = _mm_sub_epi16(_mm_unpackhi_epi8(luma, zero), yOffset);
            __m128i rLo, gLo, bLo, rHi, gHi, bHi;
            Eight(pairs, yLo, uLo, vLo, rLo, gLo, bLo);
            Eight(pairs, yHi, uHi, vHi, rHi, gHi, bHi);
            const __m128i r = _mm_packus_epi16(rLo, rHi);
            const __m128i g = _mm_packus_epi16(gLo, gHi);
            const __m128i b = _mm_packus_epi16(bLo, bHi);
            const __m128i rgLo = _mm_unpacklo_epi8(r, g), rgHi = _mm_unpackhi_epi8(r, g);
            const __m128i baLo = _mm_unpacklo_epi8(b, alpha), baHi = _mm_unpackhi_epi8(b, alpha);
            __m128i* o = reinterpret_cast<__m128i*>(out + static_cast<ptrdiff_t>(x) * 4);
            _mm_storeu_si128(o, _mm_unpacklo_epi16(rgLo, baLo));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(rgLo, baLo));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(rgHi, baHi));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(rgHi, baHi));
        }
#endif
        RowTail(k, Y, aU, bU, aV, bV, chromaWidth, x, width, out);
    }
}
