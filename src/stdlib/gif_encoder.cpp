#include "stdlib/gif_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

struct FixedPalette {
    uint8_t rgb[GIF_PALETTE_SIZE * 3];
    FixedPalette() {
        for (int r = 0; r < 8; ++r)
            for (int g = 0; g < 8; ++g)
                for (int b = 0; b < 4; ++b) {
                    const int index = r * 32 + g * 4 + b;
                    rgb[index * 3 + 0] = static_cast<uint8_t>(std::floor((r + 0.5) * 255.0 / 8.0));
                    rgb[index * 3 + 1] = static_cast<uint8_t>(std::floor((g + 0.5) * 255.0 / 8.0));
                    rgb[index * 3 + 2] = static_cast<uint8_t>(std::floor((b + 0.5) * 255.0 / 4.0));
                }
    }
};

int s_colourMapsToFail = 0;  // Gif_FailColourMapsForTest

ColorMapObject* MakeColourMap(const uint8_t* rgb) {
    if (s_colourMapsToFail > 0) {
        --s_colourMapsToFail;
        return nullptr;
    }
    GifColorType colours[GIF_PALETTE_SIZE];
    for (int i = 0; i < GIF_PALETTE_SIZE; ++i) colours[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    return GifMakeMapObject(GIF_PALETTE_SIZE, colours);
}

// Quantiser constants.
constexpr int kCycles = 100;
constexpr int kBackgroundEntry = 2;
constexpr int kInitialRadius = NeuQuant::kNetSize / 8;  // 32
constexpr int kRadiusBiasShift = 6;
constexpr int kInitialBiasedRadius = kInitialRadius << kRadiusBiasShift;  // 2048
constexpr int kRadiusDecrease = 30;
constexpr int kInitialAlpha = 1 << 10;  // 1.0
constexpr float kBeta = 1.0f / 1024.0f;
constexpr float kBetaGamma = 1.0f;  // beta x gamma (gamma 1024)

// The lowest index holding the smallest of the network's values (none of them NaN): the entry
// a forward scan with a strict comparison finds.
int ArgMin(const float* values) {
    float minimum;
#if defined(__SSE2__)
    __m128 m = _mm_load_ps(values);
    for (int i = 4; i < NeuQuant::kNetSize; i += 4) m = _mm_min_ps(m, _mm_load_ps(values + i));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, m);
    minimum = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
    const __m128 wanted = _mm_set1_ps(minimum);
    for (int i = 0; i < NeuQuant::kNetSize; i += 4) {
        const int hits = _mm_movemask_ps(_mm_cmpeq_ps(_mm_load_ps(values + i), wanted));
        if (hits) return i + __builtin_ctz(static_cast<unsigned>(hits));
    }
    return 0;
#else
    minimum = values[0];
    for (int i = 1; i < NeuQuant::kNetSize; ++i) minimum = values[i] < minimum ? values[i] : minimum;
    int i = 0;
    while (values[i] != minimum) ++i;
    return i;
#endif
}

#if defined(__x86_64__)
// Asked during static initialisation, so the processor's description is read first.
const bool s_wideVectors = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// The first of the network's 256 values equal to `wanted` (which one of them holds).
[[gnu::target("avx2")]] int FirstEqual(const float* values, float wanted) {
    const __m256 w = _mm256_set1_ps(wanted);
    for (int i = 0; i < NeuQuant::kNetSize; i += 8) {
        const int hits = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_load_ps(values + i), w, _CMP_EQ_OQ));
        if (hits) return i + __builtin_ctz(static_cast<unsigned>(hits));
    }
    return 0;
}

[[gnu::target("avx2")]] float Least(__m256 v) {
    __m128 m = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    m = _mm_min_ps(m, _mm_movehl_ps(m, m));
    m = _mm_min_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}

[[gnu::target("avx2")]] int ContestWide(const float* blue, const float* green, const float* red, float* freq,
                                        float* bias, float b, float g, float r, int* nearest) {
    alignas(32) float distance[NeuQuant::kNetSize];
    alignas(32) float biased[NeuQuant::kNetSize];
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 vb = _mm256_set1_ps(b), vg = _mm256_set1_ps(g), vr = _mm256_set1_ps(r);
    const __m256 beta = _mm256_set1_ps(kBeta), betaGamma = _mm256_set1_ps(kBetaGamma);
    const __m256 none = _mm256_set1_ps(FLT_MAX);
    const __m256 reserved = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, 0, 0, 0, 0));
    __m256 leastDistance = none, leastBiased = none;
    for (int i = 0; i < NeuQuant::kNetSize; i += 8) {
        const __m256 db = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_loadu_ps(blue + i), vb));
        const __m256 dg = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_loadu_ps(green + i), vg));
        const __m256 dr = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_loadu_ps(red + i), vr));
        __m256 d = _mm256_add_ps(_mm256_add_ps(db, dg), dr);
        const __m256 oldBias = _mm256_loadu_ps(bias + i);
        __m256 bd = _mm256_sub_ps(d, oldBias);
        if (i == 0) {
            d = _mm256_blendv_ps(d, none, reserved);
            bd = _mm256_blendv_ps(bd, none, reserved);
        }
        _mm256_store_ps(distance + i, d);
        _mm256_store_ps(biased + i, bd);
        leastDistance = _mm256_min_ps(leastDistance, d);
        leastBiased = _mm256_min_ps(leastBiased, bd);
        const __m256 f = _mm256_loadu_ps(freq + i);
        const __m256 decayed = _mm256_sub_ps(f, _mm256_mul_ps(beta, f));
        _mm256_storeu_ps(freq + i, decayed);
        _mm256_storeu_ps(bias + i, _mm256_add_ps(oldBias, _mm256_mul_ps(betaGamma, decayed)));
    }
    *nearest = FirstEqual(distance, Least(leastDistance));
    return FirstEqual(biased, Least(leastBiased));
}

// Moves `count` entries towards the colour, entry k by the fraction factor[k], with the
// arithmetic of NeuQuant's Move on each.
[[gnu::target("avx2")]] void MoveRun(float* blue, float* green, float* red, const float* factor, int count, float b,
                                     float g, float r) {
    const __m256 vb = _mm256_set1_ps(b), vg = _mm256_set1_ps(g), vr = _mm256_set1_ps(r);
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256 a = _mm256_loadu_ps(factor + k);
        const __m256 eb = _mm256_loadu_ps(blue + k), eg = _mm256_loadu_ps(green + k), er = _mm256_loadu_ps(red + k);
        _mm256_storeu_ps(blue + k, _mm256_sub_ps(eb, _mm256_mul_ps(a, _mm256_sub_ps(eb, vb))));
        _mm256_storeu_ps(green + k, _mm256_sub_ps(eg, _mm256_mul_ps(a, _mm256_sub_ps(eg, vg))));
        _mm256_storeu_ps(red + k, _mm256_sub_ps(er, _mm256_mul_ps(a, _mm256_sub_ps(er, vr))));
    }
    for (; k < count; ++k) {
        const float a = factor[k];
        blue[k] -= a * (blue[k] - b);
        green[k] -= a * (green[k] - g);
        red[k] -= a * (red[k] - r);
    }
}
#endif

}  // namespace

void Gif_FailColourMapsForTest(int count) { s_colourMapsToFail = count; }

const uint8_t* Gif_FixedPalette() {
    static const FixedPalette palette;
    return palette.rgb;
}

uint8_t Gif_FixedPaletteIndex(uint32_t colour) {
    const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return static_cast<uint8_t>((r * 8 / 256) * 32 + (g * 8 / 256) * 4 + b * 4 / 256);
}

// ---- NeuQuant -------------------------------------------------------------------------------

int64_t NeuQuant::Delta(size_t count, int sampleFactor) {
    const int64_t samples = static_cast<int64_t>(count) / std::max(sampleFactor, 1);
    return std::max<int64_t>(samples / kCycles, 1);
}

void NeuQuant::Learn(const uint32_t* pixels, size_t count, int sampleFactor) {
    m_wide = true;
    Train(pixels, count, sampleFactor);
}

void NeuQuant::LearnPlain(const uint32_t* pixels, size_t count, int sampleFactor) {
    m_wide = false;
    Train(pixels, count, sampleFactor);
}

void NeuQuant::Train(const uint32_t* pixels, size_t count, int sampleFactor) {
    sampleFactor = std::clamp(sampleFactor, 1, 30);
    for (int i = 0; i < kNetSize; ++i) {
        float v = (i - kSpecials) * 255.0f / (kNetSize - kSpecials);
        if (i < kSpecials) v = i == 1 ? 255.0f : 0.0f;  // black, white, background
        m_blue[i] = m_green[i] = m_red[i] = v;
    }
    for (int i = 0; i < kNetSize; ++i) {
        m_freq[i] = 1.0f / kNetSize;
        m_bias[i] = 0.0f;
    }

    if (count > 0) {
        const int64_t samples = static_cast<int64_t>(count) / sampleFactor;
        const int64_t delta = Delta(count, sampleFactor);
        const int alphaDivisor = 30 + (sampleFactor - 1) / 3;
        size_t step;
        if (count % 499 != 0)
            step = 499;
        else if (count % 491 != 0)
            step = 491;
        else if (count % 487 != 0)
            step = 487;
        else
            step = 503;

        int alpha = kInitialAlpha;
        int radius = kInitialBiasedRadius;
        int rad = radius >> kRadiusBiasShift;
        if (rad <= 1) rad = 0;
        size_t pos = 0;
        for (int64_t i = 0; i < samples;) {
            const uint32_t c = pixels[pos];
            const float r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            if (i == 0) {
                m_blue[kBackgroundEntry] = b;
                m_green[kBackgroundEntry] = g;
                m_red[kBackgroundEntry] = r;
            }
            int winner = -1;
            for (int k = 0; k < kSpecials && winner < 0; ++k) {
                if (m_blue[k] == b && m_green[k] == g && m_red[k] == r) winner = k;
            }
            if (winner < 0) winner = Contest(b, g, r);
            if (winner >= kSpecials) {
                AlterSingle(alpha, winner, b, g, r);
                if (rad > 0) AlterNeighbours(alpha, rad, winner, b, g, r);
            }
            pos += step;
            while (pos >= count) pos -= count;
            ++i;
            if (i % delta == 0) {
                alpha -= alpha / alphaDivisor;
                radius -= radius / kRadiusDecrease;
                rad = radius >> kRadiusBiasShift;
                if (rad <= 1) rad = 0;
            }
        }
    }
    BuildIndex();
}

int NeuQuant::Contest(float b, float g, float r) {
#if defined(__x86_64__)
    if (s_wideVectors && m_wide) {
        int nearest = 0;
        const int winner = ContestWide(m_blue, m_green, m_red, m_freq, m_bias, b, g, r, &nearest);
        m_freq[nearest] += kBeta;
        m_bias[nearest] -= kBetaGamma;
        return winner;
    }
#endif
    // Passes over the whole network with a fixed trip count, so that they vectorise. The
    // reserved entries are left out by giving them no distance; their frequencies and biases
    // are never read.
    alignas(16) float distance[kNetSize];
    alignas(16) float biased[kNetSize];
    for (int i = 0; i < kNetSize; ++i) {
        distance[i] = std::fabs(m_blue[i] - b) + std::fabs(m_green[i] - g) + std::fabs(m_red[i] - r);
        biased[i] = distance[i] - m_bias[i];
    }
    for (int i = 0; i < kSpecials; ++i) distance[i] = biased[i] = FLT_MAX;
    const int nearest = ArgMin(distance);
    const int winner = ArgMin(biased);
    for (int i = 0; i < kNetSize; ++i) {
        m_freq[i] -= kBeta * m_freq[i];
        m_bias[i] += kBetaGamma * m_freq[i];
    }
    m_freq[nearest] += kBeta;
    m_bias[nearest] -= kBetaGamma;
    return winner;
}

void NeuQuant::AlterSingle(float alpha, int i, float b, float g, float r) {
    Move(i, alpha / static_cast<float>(kInitialAlpha), b, g, r);
}

void NeuQuant::AlterNeighbours(float alpha, int rad, int i, float b, float g, float r) {
    const int high = std::min(i + rad, kNetSize);
    const int low = std::max(i - rad, kSpecials - 1);
    const float radSquared = static_cast<float>(rad) * rad;
#if defined(__x86_64__)
    if (s_wideVectors && m_wide) {
        // The same fraction for the neighbours d entries away on either side, laid out by
        // entry around i, so that both runs move eight entries at a time.
        if (alpha != m_factorAlpha || rad != m_factorRadius) {
            for (int d = 1; d < rad; ++d) {
                const float a = (radSquared - static_cast<float>(d - 1) * (d - 1)) / radSquared * alpha / kInitialAlpha;
                m_factors[kInitialRadius + d] = m_factors[kInitialRadius - d] = a;
            }
            m_factorAlpha = alpha;
            m_factorRadius = rad;
        }
        // The entries below i, then those above it; m_factors[kInitialRadius + k - i] is entry k's.
        MoveRun(m_blue + low + 1, m_green + low + 1, m_red + low + 1, m_factors + kInitialRadius + low + 1 - i,
                i - low - 1, b, g, r);
        MoveRun(m_blue + i + 1, m_green + i + 1, m_red + i + 1, m_factors + kInitialRadius + 1, high - i - 1, b, g, r);
        return;
    }
#endif
    int up = i + 1;
    int down = i - 1;
    for (int d = 1; up < high || down > low; ++d) {
        const float a = (radSquared - static_cast<float>(d - 1) * (d - 1)) / radSquared * alpha / kInitialAlpha;
        if (up < high) Move(up++, a, b, g, r);
        if (down > low) Move(down--, a, b, g, r);
    }
}

void NeuQuant::BuildIndex() {
    for (int i = 0; i < kNetSize; ++i) {
        for (int k = 0; k < 3; ++k) {
            const float channel = k == 0 ? m_blue[i] : (k == 1 ? m_green[i] : m_red[i]);
            const int v = static_cast<int>(channel + 0.5f);
            m_sorted[i][k] = std::clamp(v, 0, 255);
        }
        m_sorted[i][3] = i;
        m_palette[i * 3 + 0] = static_cast<uint8_t>(m_sorted[i][2]);
        m_palette[i * 3 + 1] = static_cast<uint8_t>(m_sorted[i][1]);
        m_palette[i * 3 + 2] = static_cast<uint8_t>(m_sorted[i][0]);
    }
    // Selection sort by green, and the index of the first entry of each green value.
    int previous = 0;
    int startPos = 0;
    for (int i = 0; i < kNetSize; ++i) {
        int smallPos = i;
        int smallValue = m_sorted[i][1];
        for (int j = i + 1; j < kNetSize; ++j) {
            if (m_sorted[j][1] < smallValue) {
                smallPos = j;
                smallValue = m_sorted[j][1];
            }
        }
        if (smallPos != i) {
            for (int k = 0; k < 4; ++k) std::swap(m_sorted[i][k], m_sorted[smallPos][k]);
        }
        if (smallValue != previous) {
            m_greenIndex[previous] = (startPos + i) >> 1;
            for (int j = previous + 1; j < smallValue; ++j) m_greenIndex[j] = i;
            previous = smallValue;
            startPos = i;
        }
    }
    m_greenIndex[previous] = (startPos + kNetSize - 1) >> 1;
    for (int j = previous + 1; j < 256; ++j) m_greenIndex[j] = kNetSize - 1;
    for (int i = 0; i < kNetSize; ++i) {
        m_sortedBlue[i] = static_cast<int16_t>(m_sorted[i][0]);
        m_sortedGreen[i] = static_cast<int16_t>(m_sorted[i][1]);
        m_sortedRed[i] = static_cast<int16_t>(m_sorted[i][2]);
        m_sortedBlueBytes[i] = static_cast<uint8_t>(m_sorted[i][0]);
        m_sortedGreenBytes[i] = static_cast<uint8_t>(m_sorted[i][1]);
        m_sortedRedBytes[i] = static_cast<uint8_t>(m_sorted[i][2]);
    }
    // The first sorted position whose green is at least v, for v up to 256 (none: kNetSize).
    for (int v = 0, i = 0; v <= 256; ++v) {
        while (i < kNetSize && m_sorted[i][1] < v) ++i;
        m_firstAtLeastGreen[v] = static_cast<uint16_t>(i);
    }
}

namespace {

#if defined(__x86_64__)
// Of the sorted positions whose bits are set (one bit per position, at least one set), the one
// a search outwards from `start` meets first: the first at or above the start, or the last
// below it, whichever lies nearer, the one above on a tie.
[[gnu::always_inline]] inline int ChooseFromStart(const uint64_t* hits, int start) {
    int above = -1;
    for (int w = start / 64; w < NeuQuant::kNetSize / 64 && above < 0; ++w) {
        const uint64_t bits = w == start / 64 ? hits[w] & (~uint64_t{0} << (start % 64)) : hits[w];
        if (bits) above = w * 64 + __builtin_ctzll(bits);
    }
    int below = -1;
    for (int w = (start - 1) / 64; start > 0 && w >= 0 && below < 0; --w) {
        const uint64_t bits = w == (start - 1) / 64 ? hits[w] & (~uint64_t{0} >> (63 - (start - 1) % 64)) : hits[w];
        if (bits) below = w * 64 + 63 - __builtin_clzll(bits);
    }
    if (above < 0) return below;
    if (below < 0) return above;
    return above - start <= start - 1 - below ? above : below;
}

// The sorted position Map's search answers with, from every entry's distance at once. Entries
// at and above the green start lie at or above the colour's green, those below it at or below,
// so the search meets entries in the order start, start - 1, start + 1, start - 2, ... and
// stops a direction only where nothing further on can be nearer than the best so far. It thus
// answers with the nearest entry, and of equally near ones the first in that order: the one
// above the start when it is no further from the start than the one below.
[[gnu::target("avx2")]] int NearestSortedPosition(const int16_t* blue, const int16_t* green, const int16_t* red,
                                                  int b, int g, int r, int start) {
    alignas(32) int16_t distance[NeuQuant::kNetSize];
    const __m256i vb = _mm256_set1_epi16(static_cast<int16_t>(b));
    const __m256i vg = _mm256_set1_epi16(static_cast<int16_t>(g));
    const __m256i vr = _mm256_set1_epi16(static_cast<int16_t>(r));
    __m256i least = _mm256_set1_epi16(INT16_MAX);
    for (int i = 0; i < NeuQuant::kNetSize; i += 16) {
        const __m256i eb = _mm256_load_si256(reinterpret_cast<const __m256i*>(blue + i));
        const __m256i eg = _mm256_load_si256(reinterpret_cast<const __m256i*>(green + i));
        const __m256i er = _mm256_load_si256(reinterpret_cast<const __m256i*>(red + i));
        const __m256i d = _mm256_add_epi16(_mm256_add_epi16(_mm256_abs_epi16(_mm256_sub_epi16(eb, vb)),
                                                            _mm256_abs_epi16(_mm256_sub_epi16(eg, vg))),
                                           _mm256_abs_epi16(_mm256_sub_epi16(er, vr)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(distance + i), d);
        least = _mm256_min_epu16(least, d);
    }
    const __m128i half = _mm_min_epu16(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
    const __m256i nearest = _mm256_set1_epi16(static_cast<int16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(half)) & 0xFFFF));
    // One bit per entry at the nearest distance, by sorted position.
    uint64_t hits[NeuQuant::kNetSize / 64];
    for (int i = 0; i < NeuQuant::kNetSize; i += 32) {
        const __m256i low = _mm256_cmpeq_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(distance + i)), nearest);
        const __m256i high =
            _mm256_cmpeq_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(distance + i + 16)), nearest);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0xD8);
        const uint64_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
        if ((i & 32) == 0)
            hits[i / 64] = bits;
        else
            hits[i / 64] |= bits << 32;
    }
    return ChooseFromStart(hits, start);
}

[[gnu::target("avx2")]] inline __m256i AbsDifferenceBytes(__m256i a, __m256i c) {
    return _mm256_or_si256(_mm256_subs_epu8(a, c), _mm256_subs_epu8(c, a));
}

// The saturated distances of the 32 entries from position i.
[[gnu::target("avx2")]] inline __m256i BlockDistances(const uint8_t* blue, const uint8_t* green, const uint8_t* red,
                                                      int i, __m256i vb, __m256i vg, __m256i vr) {
    const __m256i db = AbsDifferenceBytes(_mm256_load_si256(reinterpret_cast<const __m256i*>(blue + i)), vb);
    const __m256i dg = AbsDifferenceBytes(_mm256_load_si256(reinterpret_cast<const __m256i*>(green + i)), vg);
    const __m256i dr = AbsDifferenceBytes(_mm256_load_si256(reinterpret_cast<const __m256i*>(red + i)), vr);
    return _mm256_adds_epu8(_mm256_adds_epu8(db, dg), dr);
}

// The least of 32 bytes.
[[gnu::target("avx2")]] inline int LeastByte(__m256i v) {
    __m128i m = _mm_min_epu8(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epu8(m, _mm_srli_si128(m, 8));
    m = _mm_min_epu8(m, _mm_srli_si128(m, 4));
    m = _mm_min_epu8(m, _mm_srli_si128(m, 2));
    m = _mm_min_epu8(m, _mm_srli_si128(m, 1));
    return _mm_cvtsi128_si32(m) & 0xFF;
}

// The same position from byte lanes, 32 entries at a time, over only the blocks of 32 sorted
// positions that can hold the nearest entry: the block of the start first, whose least
// distance bounds the green of any entry as near (entries are sorted by green, so those lie in
// one run of positions, found through the first position at or above each green), then the
// other blocks of that run. Distances saturate at 255; while the least is below 255 it and the
// entries at it are exact (an entry 255 or more away reads 255), otherwise the 16-bit measure
// of every entry answers.
[[gnu::target("avx2")]] int NearestSortedPositionBytes(const uint8_t* blue, const uint8_t* green, const uint8_t* red,
                                                       const uint16_t* firstAtLeast, const int16_t* blue16,
                                                       const int16_t* green16, const int16_t* red16, int b, int g,
                                                       int r, int start) {
    constexpr int kBlocks = NeuQuant::kNetSize / 32;
    const __m256i vb = _mm256_set1_epi8(static_cast<char>(b));
    const __m256i vg = _mm256_set1_epi8(static_cast<char>(g));
    const __m256i vr = _mm256_set1_epi8(static_cast<char>(r));
    __m256i distance[kBlocks];
    const int home = start / 32;
    distance[home] = BlockDistances(blue, green, red, home * 32, vb, vg, vr);
    int nearestDistance = LeastByte(distance[home]);
    if (nearestDistance == 0xFF) return NearestSortedPosition(blue16, green16, red16, b, g, r, start);
    const int first = firstAtLeast[std::max(g - nearestDistance, 0)] / 32;
    const int last = (firstAtLeast[std::min(g + nearestDistance, 255) + 1] - 1) / 32;
    for (int block = first; block <= last; ++block) {
        if (block == home) continue;
        distance[block] = BlockDistances(blue, green, red, block * 32, vb, vg, vr);
        nearestDistance = std::min(nearestDistance, LeastByte(distance[block]));
    }
    const __m256i nearest = _mm256_set1_epi8(static_cast<char>(nearestDistance));
    uint64_t hits[NeuQuant::kNetSize / 64] = {};
    for (int block = std::min(first, home); block <= std::max(last, home); ++block) {
        const uint64_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(distance[block], nearest)));
        hits[block / 2] |= bits << (32 * (block % 2));
    }
    return ChooseFromStart(hits, start);
}
#endif

}  // namespace

int NeuQuant::Map(uint32_t colour) const {
#if defined(__x86_64__)
    if (s_wideVectors) {
        const int position = NearestSortedPositionBytes(
            m_sortedBlueBytes, m_sortedGreenBytes, m_sortedRedBytes, m_firstAtLeastGreen, m_sortedBlue, m_sortedGreen,
            m_sortedRed,
            (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, m_greenIndex[(colour >> 8) & 0xFF]);
        return m_sorted[position][3];
    }
#endif
    return MapBySearch(colour);
}

int NeuQuant::MapBySearch(uint32_t colour) const {
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    int bestDistance = 1000;
    int best = -1;
    int up = m_greenIndex[g];
    int down = up - 1;
    while (up < kNetSize || down >= 0) {
        if (up < kNetSize) {
            const int* p = m_sorted[up];
            int distance = p[1] - g;
            if (distance >= bestDistance) {
                up = kNetSize;
            } else {
                ++up;
                distance = std::abs(distance) + std::abs(p[0] - b);
                if (distance < bestDistance) {
                    distance += std::abs(p[2] - r);
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = p[3];
                    }
                }
            }
        }
        if (down >= 0) {
            const int* p = m_sorted[down];
            int distance = g - p[1];
            if (distance >= bestDistance) {
                down = -1;
            } else {
                --down;
                distance = std::abs(distance) + std::abs(p[0] - b);
                if (distance < bestDistance) {
                    distance += std::abs(p[2] - r);
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = p[3];
                    }
                }
            }
        }
    }
    return best < 0 ? 0 : best;
}

// ---- recording ------------------------------------------------------------------------------

namespace {

// giflib's close frees the file record but leaves its saved images (pixels, colour maps,
// extension blocks) to the caller.
void FreeSavedImages(SavedImage* images, int count) {
    if (!images) return;
    GifFileType holder{};
    holder.SavedImages = images;
    holder.ImageCount = count;
    GifFreeSavedImages(&holder);
}

void CloseWithImages(GifFileType* gif) {
    SavedImage* images = gif->SavedImages;
    const int count = gif->ImageCount;
    EGifCloseFile(gif, nullptr);
    FreeSavedImages(images, count);
}

}  // namespace

GifRecording::~GifRecording() {
    if (m_gif) CloseWithImages(m_gif);
}

int GifRecording::Output(GifFileType* gif, const GifByteType* data, int length) {
    auto* self = static_cast<GifRecording*>(gif->UserData);
    if (!self || length < 0) return 0;
    try {
        self->m_bytes.insert(self->m_bytes.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        return 0;  // giflib reports the short write
    }
    return length;
}

bool GifRecording::Open(int width, int height, int backgroundIndex, std::string* error) {
    if (width < 1 || width > 65535 || height < 1 || height > 65535) {
        *error = "gif dimensions must be 1 to 65535";
        return false;
    }
    int code = 0;
    m_gif = EGifOpen(this, Output, &code);
    if (!m_gif) {
        const char* text = GifErrorString(code);
        *error = text ? text : "gif encoder failed to open";
        return false;
    }
    m_width = width;
    m_height = height;
    m_background = backgroundIndex;
    m_gif->SWidth = width;
    m_gif->SHeight = height;
    m_gif->SColorResolution = 8;
    m_gif->SBackGroundColor = backgroundIndex;
    m_gif->AspectByte = 0;
    m_gif->SColorMap = MakeColourMap(Gif_FixedPalette());
    return m_gif->SColorMap != nullptr;
}

int GifRecording::FrameCount() const { return m_gif ? m_gif->ImageCount : 0; }

bool GifRecording::AddFrame(const uint32_t* pixels, int surfaceWidth, int surfaceHeight, int x, int y, int delay,
                            int sampleFactor, std::string* error) {
    if (!m_gif) {
        *error = "gif is closed";
        return false;
    }
    const size_t w = static_cast<size_t>(m_width);
    const size_t h = static_cast<size_t>(m_height);
    const size_t count = w * h;
    // Frame pixel (j, i) comes from surface pixel (x + j, y + i) when that lies on the surface:
    // of frame row i, the columns [*first, *last) do (none when the row is off the surface), and
    // *from is the surface pixel of its column *first.
    auto rowSpan = [&](size_t i, size_t* first, size_t* last, const uint32_t** from) {
        *first = *last = 0;
        const int64_t sy = static_cast<int64_t>(y) + static_cast<int64_t>(i);
        if (!pixels || sy < 0 || sy >= surfaceHeight) return;
        const int64_t begin = std::max<int64_t>(0, -static_cast<int64_t>(x));
        const int64_t end = std::min<int64_t>(static_cast<int64_t>(w), static_cast<int64_t>(surfaceWidth) - x);
        if (begin >= end) return;
        *first = static_cast<size_t>(begin);
        *last = static_cast<size_t>(end);
        *from = pixels + static_cast<size_t>(sy) * static_cast<size_t>(surfaceWidth) +
                static_cast<size_t>(static_cast<int64_t>(x) + begin);
    };

    ColorMapObject* colours = nullptr;
    GifByteType* raster = nullptr;
    try {
        if (sampleFactor <= 0) {
            raster = static_cast<GifByteType*>(std::malloc(count));
            if (!raster) throw std::bad_alloc();
            std::memset(raster, m_background, count);
            for (size_t i = 0; i < h; ++i) {
                size_t first, last;
                const uint32_t* from = nullptr;
                rowSpan(i, &first, &last, &from);
                for (size_t j = first; j < last; ++j) raster[i * w + j] = Gif_FixedPaletteIndex(from[j - first]);
            }
            colours = MakeColourMap(Gif_FixedPalette());
        } else {
            if (count < GIF_MIN_QUANTISED_PIXELS) {
                *error = "Gif too small";
                return false;
            }
            // The surface's own rows when they are the frame's, else a copy that is black outside
            // the surface.
            std::vector<uint32_t> copy;
            const uint32_t* frame = pixels;
            if (!pixels || x != 0 || y != 0 || surfaceWidth != m_width || surfaceHeight < m_height) {
                copy.assign(count, 0u);
                for (size_t i = 0; i < h; ++i) {
                    size_t first, last;
                    const uint32_t* from = nullptr;
                    rowSpan(i, &first, &last, &from);
                    if (first < last) std::memcpy(&copy[i * w + first], from, (last - first) * sizeof(uint32_t));
                }
                frame = copy.data();
            }
            NeuQuant quantiser;
            quantiser.Learn(frame, count, sampleFactor);
            raster = static_cast<GifByteType*>(std::malloc(count));
            if (!raster) throw std::bad_alloc();
            // Neighbouring pixels often share a colour: a direct-mapped memo of search results.
            std::vector<uint64_t> memo(4096, ~uint64_t{0});
            for (size_t k = 0; k < count; ++k) {
                const uint32_t colour = frame[k] & 0xFFFFFFu;
                uint64_t& slot = memo[(colour * 2654435761u) >> 20];
                if (static_cast<uint32_t>(slot >> 8) != colour || slot == ~uint64_t{0})
                    slot = (static_cast<uint64_t>(colour) << 8) | static_cast<uint64_t>(quantiser.Map(colour));
                raster[k] = static_cast<GifByteType>(slot & 0xFF);
            }
            colours = MakeColourMap(quantiser.Palette());
        }
    } catch (const std::bad_alloc&) {
        std::free(raster);
        *error = "not enough memory for the frame";
        return false;
    }
    if (!colours) {
        std::free(raster);
        *error = "not enough memory for the frame";
        return false;
    }

    SavedImage* image = GifMakeSavedImage(m_gif, nullptr);
    if (!image) {
        std::free(raster);
        GifFreeMapObject(colours);
        *error = "not enough memory for the frame";
        return false;
    }
    image->ImageDesc.Left = 0;
    image->ImageDesc.Top = 0;
    image->ImageDesc.Width = m_width;
    image->ImageDesc.Height = m_height;
    image->ImageDesc.Interlace = false;
    image->ImageDesc.ColorMap = colours;
    image->RasterBits = raster;

    // Every frame carries the loop block, then its graphics control block.
    static const unsigned char kNetscape[] = "NETSCAPE2.0";
    static const unsigned char kLoop[] = {1, 0, 0};
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                         const_cast<unsigned char*>(kNetscape));
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                         const_cast<unsigned char*>(kLoop));
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = std::clamp(delay, 0, 65535);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    EGifGCBToSavedExtension(&control, m_gif, m_gif->ImageCount - 1);
    return true;
}

bool GifRecording::Finish(std::string* error) {
    if (!m_gif) {
        *error = "gif is closed";
        return false;
    }
    GifFileType* gif = m_gif;
    m_gif = nullptr;
    SavedImage* images = gif->SavedImages;
    const int count = gif->ImageCount;
    // Writing the screen descriptor replaces the record's palette by a copy (which the close
    // frees), so the original is freed here. A successful write closes the file record itself;
    // a failed one leaves it open.
    ColorMapObject* screenColours = gif->SColorMap;
    if (EGifSpew(gif) == GIF_ERROR) {
        const char* text = GifErrorString(gif->Error);
        *error = text ? text : "gif write failed";
        if (gif->SColorMap != screenColours) GifFreeMapObject(screenColours);
        CloseWithImages(gif);
        return false;
    }
    GifFreeMapObject(screenColours);
    FreeSavedImages(images, count);
    return true;
}
