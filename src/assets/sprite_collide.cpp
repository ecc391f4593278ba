// Per-pixel tests of placed sprite frames. They sample only the overlap of boxes the caller has
// already found to intersect; sines and cosines are taken once per call and nothing is allocated.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include <emmintrin.h>

#include "assets/sprite.h"
#include "runtime/value.h"

namespace {

// A sprite frame placed in the room: the inverse of the draw's scale, rotation and placement.
struct Placement {
    float x, y, xs, ys, c, s, ox, oy;
    Placement(const CSprite* sprite, float px, float py, float xscale, float yscale, float angle)
        : x(px), y(py), xs(xscale), ys(yscale) {
        float theta = angle * 3.1415927f / 180.0f;
        c = std::cos(theta);
        s = std::sin(theta);
        ox = static_cast<float>(sprite->xoffset);
        oy = static_cast<float>(sprite->yoffset);
    }
    void Map(float dx, float dy, float* u, float* v) const {
        *u = (dx * c - dy * s) / xs + ox;
        *v = (dx * s + dy * c) / ys + oy;
    }
};

// The frame area a sprite accepts samples in: its box, clipped to the frame for precise sprites.
struct Area {
    float l, t, r, b;
    explicit Area(const CSprite* s) {
        // Clipping against the infinities changes nothing, so both kinds take the same steps.
        const bool clip = s->use_mask;
        const float inf = std::numeric_limits<float>::infinity();
        l = std::max(s->bbox_left, clip ? 0.0f : -inf);
        t = std::max(s->bbox_top, clip ? 0.0f : -inf);
        r = std::min(s->bbox_right + 1, clip ? static_cast<float>(s->width) : inf);
        b = std::min(s->bbox_bottom + 1, clip ? static_cast<float>(s->height) : inf);
    }
    bool InU(float u) const { return u >= l && u < r; }
    bool InV(float v) const { return v >= t && v < b; }
};

// The mask bit at a frame pixel; pixels outside the frame are never set.
bool Bit(const CSprite* s, const uint8_t* mask, float u, float v) {
    if (!(u >= 0 && v >= 0 && u < static_cast<float>(s->width) && v < static_cast<float>(s->height))) return false;
    return s->MaskPixelSet(static_cast<int32_t>(u), static_cast<int32_t>(v), mask);
}

bool Finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

bool BoxFinite(const float* b) { return b && Finite({b[0], b[1], b[2], b[3]}); }

// The call's numbers are all finite and no scale is zero (both boxes given), four at a time:
// x - x is 0 for a finite x and NaN otherwise, and a NaN carries through the sums. Sets unit
// when every scale is exactly 1, and gives {x1, y1, x2, y2}.
bool UsableArguments(const float* bbox1, const float* bbox2, float x1, float y1, float xs1, float ys1, float angle1,
                     float x2, float y2, float xs2, float ys2, float angle2, bool* unit, __m128* placesOut) {
    if (!bbox1 || !bbox2) return false;
    const __m128 b1 = _mm_loadu_ps(bbox1), b2 = _mm_loadu_ps(bbox2);
    const __m128 scales = _mm_setr_ps(xs1, ys1, xs2, ys2);
    const __m128 places = _mm_setr_ps(x1, y1, x2, y2);
    const __m128 angles = _mm_setr_ps(angle1, angle2, 0.0f, 0.0f);
    const __m128 zeros = _mm_add_ps(_mm_add_ps(_mm_sub_ps(b1, b1), _mm_sub_ps(b2, b2)),
                                    _mm_add_ps(_mm_add_ps(_mm_sub_ps(scales, scales), _mm_sub_ps(places, places)),
                                               _mm_sub_ps(angles, angles)));
    const __m128 zero = _mm_setzero_ps();
    const int bad = _mm_movemask_ps(_mm_or_ps(_mm_cmpneq_ps(zeros, zero), _mm_cmpeq_ps(scales, zero)));
    *unit = _mm_movemask_ps(_mm_cmpeq_ps(scales, _mm_set1_ps(1.0f))) == 15;
    *placesOut = places;
    return bad == 0;
}

// Sampled spans are limited to this many room pixels per axis, so absurd scales or boxes cost a
// bounded walk instead of an unbounded one.
constexpr int64_t kMaxSpan = 1 << 14;

// Whole-pixel sample bounds, truncated toward zero; false when they are not representable.
bool TruncRange(double lo, double hi, int64_t* first, int64_t* last) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || std::fabs(lo) > 1e9 || std::fabs(hi) > 1e9) return false;
    *first = static_cast<int64_t>(std::trunc(lo));
    *last = std::min(static_cast<int64_t>(std::trunc(hi)), *first + kMaxSpan - 1);
    return *first <= *last;
}

// Floor and ceiling of values within +-1e9 without a library call.
int64_t FloorI(float v) {
    int64_t t = static_cast<int64_t>(v);
    return t - (static_cast<float>(t) > v ? 1 : 0);
}
int64_t CeilI(float v) {
    int64_t t = static_cast<int64_t>(v);
    return t + (static_cast<float>(t) < v ? 1 : 0);
}

// Above the epsilon either way (for any epsilon, a negative one included).
bool Rotated(float angle) { return std::fabs(static_cast<double>(angle)) > g_MathEpsilon; }

}  // namespace

namespace {

// The sample grid over the overlap of two boxes: the first column and row centres (a whole
// pixel plus 0.5, as room coordinates) and the numbers of columns and rows, each at most
// kMaxSpan. False when the overlap holds no sample or lies beyond +-1e9.
struct Grid {
    double colStart, rowStart;
    int64_t cols, rows;
};

[[gnu::always_inline]] inline bool OverlapGrid(const float* bbox1, const float* bbox2, Grid* g) {
    const float left = std::max(bbox1[0], bbox2[0]), top = std::max(bbox1[1], bbox2[1]);
    if (!(std::fabs(left) <= 1e9f && std::fabs(top) <= 1e9f)) return false;
    const float right = std::min({bbox1[2], bbox2[2], left + static_cast<float>(kMaxSpan + 1)});
    const float bottom = std::min({bbox1[3], bbox2[3], top + static_cast<float>(kMaxSpan + 1)});
    // True floor and ceiling of the overlap (exact for every representable box in range); the
    // ends lie above the starts, so the differences cannot overflow.
    const int64_t firstCol = FloorI(left), endCol = CeilI(right);
    const int64_t firstRow = FloorI(top), endRow = CeilI(bottom);
    if (!(firstCol < endCol) || !(firstRow < endRow)) return false;
    g->colStart = static_cast<double>(firstCol) + 0.5;
    g->rowStart = static_cast<double>(firstRow) + 0.5;
    g->cols = std::min(endCol - firstCol, kMaxSpan);
    g->rows = std::min(endRow - firstRow, kMaxSpan);
    return true;
}

// OverlapGrid four lanes at a time for the unit-scale walk, which needs the first column and
// row centres as floats: {left, top, right, bottom} floored and ceiled together (every lane fits
// 32 bits here but a right or bottom far below, which stays below the start as it should), the
// centres rounded from doubles as OverlapGrid's are.
[[gnu::always_inline]] inline bool OverlapGridUnit(const float* bbox1, const float* bbox2, Grid* g, __m128* starts) {
    const __m128 b1 = _mm_loadu_ps(bbox1), b2 = _mm_loadu_ps(bbox2);
    const __m128 high = _mm_max_ps(b1, b2), low = _mm_min_ps(b1, b2);
    const __m128 corner = _mm_movelh_ps(high, high);  // {left, top, left, top}
    const __m128 far = _mm_min_ps(low, _mm_add_ps(corner, _mm_set1_ps(static_cast<float>(kMaxSpan + 1))));
    const __m128 edges = _mm_shuffle_ps(high, far, _MM_SHUFFLE(3, 2, 1, 0));  // {left, top, right, bottom}
    const __m128 magnitude = _mm_and_ps(edges, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    if ((_mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(1e9f))) & 3) != 3) return false;
    const __m128i truncated = _mm_cvttps_epi32(edges);
    const __m128 back = _mm_cvtepi32_ps(truncated);
    const __m128i firstLanes = _mm_setr_epi32(-1, -1, 0, 0);
    const __m128i down = _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(back, edges)), firstLanes);
    const __m128i up = _mm_andnot_si128(firstLanes, _mm_castps_si128(_mm_cmplt_ps(back, edges)));
    const __m128i whole = _mm_sub_epi32(_mm_add_epi32(truncated, down), up);  // {col0, row0, colEnd, rowEnd}
    const __m128i ends = _mm_shuffle_epi32(whole, _MM_SHUFFLE(3, 2, 3, 2));
    if ((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(ends, whole))) & 3) != 3) return false;
    const __m128i counts = _mm_sub_epi32(ends, whole);
    g->cols = std::min<int64_t>(_mm_cvtsi128_si32(counts), kMaxSpan);
    g->rows = std::min<int64_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(counts, 1)), kMaxSpan);
    const __m128d centres = _mm_add_pd(_mm_cvtepi32_pd(whole), _mm_set1_pd(0.5));
    g->colStart = _mm_cvtsd_f64(centres);
    g->rowStart = _mm_cvtsd_f64(_mm_unpackhi_pd(centres, centres));
    const __m128 c = _mm_cvtpd_ps(centres);
    *starts = _mm_movelh_ps(c, c);  // {col, row, col, row}
    return true;
}

// The walk over the grid for two unrotated frames; Unit is true when every scale is 1 (each
// step then adds exactly 1, the same value the general steps hold), BothMasks when neither mask
// is null (a column outside either frame then holds no hit, and is skipped whole).
// first holds the frame coordinates of the first sample, {u1, v1, u2, v2}, and steps their
// change per room pixel.
template <bool Unit, bool BothMasks = false>
[[gnu::always_inline]] inline bool WalkUnrotated(const CSprite* s1, const uint8_t* m1, const CSprite* s2, const uint8_t* m2,
                                     const Grid& g, __m128 first, __m128 steps) {
    float du1 = 1.0f, dv1 = 1.0f, du2 = 1.0f, dv2 = 1.0f;
    if constexpr (!Unit) {
        du1 = _mm_cvtss_f32(steps);
        dv1 = _mm_cvtss_f32(_mm_shuffle_ps(steps, steps, 1));
        du2 = _mm_cvtss_f32(_mm_movehl_ps(steps, steps));
        dv2 = _mm_cvtss_f32(_mm_shuffle_ps(steps, steps, 3));
    }
    const Area area1(s1), area2(s2);
    const float l1 = area1.l, t1 = area1.t, r1 = area1.r, b1 = area1.b;
    const float l2 = area2.l, t2 = area2.t, r2 = area2.r, b2 = area2.b;
    const int32_t rowBytes1 = (s1->width + 7) >> 3, rowBytes2 = (s2->width + 7) >> 3;
    const float w1 = static_cast<float>(s1->width), h1 = static_cast<float>(s1->height);
    const float w2 = static_cast<float>(s2->width), h2 = static_cast<float>(s2->height);
    float u1 = _mm_cvtss_f32(first);
    const float v1Start = _mm_cvtss_f32(_mm_shuffle_ps(first, first, 1));
    float u2 = _mm_cvtss_f32(_mm_movehl_ps(first, first));
    const float v2Start = _mm_cvtss_f32(_mm_shuffle_ps(first, first, 3));
    // Frame coordinates advance by accumulation; whole columns outside either area are skipped
    // before any row is walked.
    for (int64_t c = 0; c < g.cols; ++c, u1 += du1, u2 += du2) {
        if (!(u1 >= l1 && u1 < r1) || !(u2 >= l2 && u2 < r2)) continue;
        const bool u1In = u1 >= 0 && u1 < w1, u2In = u2 >= 0 && u2 < w2;
        if (BothMasks && (!u1In || !u2In)) continue;
        const int32_t iu1 = u1In ? static_cast<int32_t>(u1) : 0, iu2 = u2In ? static_cast<int32_t>(u2) : 0;
        const uint8_t bit1 = static_cast<uint8_t>(0x80 >> (iu1 & 7)), bit2 = static_cast<uint8_t>(0x80 >> (iu2 & 7));
        const uint8_t* col1 = m1 ? m1 + (iu1 >> 3) : nullptr;
        const uint8_t* col2 = m2 ? m2 + (iu2 >> 3) : nullptr;
        float v1 = v1Start, v2 = v2Start;
        for (int64_t k = 0; k < g.rows; ++k, v1 += dv1, v2 += dv2) {
            if (BothMasks || m1) {
                if (!(v1 >= t1 && v1 < b1) || !u1In || !(v1 >= 0 && v1 < h1)) continue;
                if (!(col1[static_cast<int32_t>(v1) * rowBytes1] & bit1)) continue;
            }
            if (!BothMasks && !m2) return true;
            if (v2 >= t2 && v2 < b2 && u2In && v2 >= 0 && v2 < h2 && (col2[static_cast<int32_t>(v2) * rowBytes2] & bit2))
                return true;
        }
    }
    return false;
}

}  // namespace

namespace {

// The first-sample test below reads these members four at a time.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CSprite, height) == offsetof(CSprite, width) + 4 &&
                  offsetof(CSprite, xoffset) == offsetof(CSprite, width) + 8 &&
                  offsetof(CSprite, yoffset) == offsetof(CSprite, width) + 12,
              "width, height, xoffset, yoffset adjacent");
static_assert(offsetof(CSprite, bbox_top) == offsetof(CSprite, bbox_left) + 4 &&
                  offsetof(CSprite, bbox_right) == offsetof(CSprite, bbox_left) + 8 &&
                  offsetof(CSprite, bbox_bottom) == offsetof(CSprite, bbox_left) + 12,
              "box edges adjacent");
#pragma GCC diagnostic pop

// A frame's mask as MaskDataOf finds it, the usual cases first: one mask per frame, made at run
// time or stored in the game data, and the frame index in range (no wrap, no division).
[[gnu::always_inline]] inline const uint8_t* FrameMask(const CSprite* s, int32_t frame) {
    if (s->perFrameMasks) {
        const std::vector<uint8_t>* generated = s->generatedMasks.data();
        const size_t bytes = reinterpret_cast<const char*>(generated + s->generatedMasks.size()) -
                             reinterpret_cast<const char*>(generated);
        const uint64_t index = static_cast<uint32_t>(frame);  // a negative frame is far out of range
        if (index * sizeof(std::vector<uint8_t>) < bytes) {
            const std::vector<uint8_t>& m = generated[index];
            return m.empty() ? nullptr : m.data();
        }
        if (bytes == 0 && s->maskData && index < static_cast<uint64_t>(std::max(s->dataMaskCount, 0)))
            return s->maskData + static_cast<int64_t>(index) * Mask_Size(s->width, s->height);
    }
    return s->MaskDataOf(frame);
}

// The unit-scale walk of two unrotated frames: the full test's grid and first sample, from masks
// and places already found. A place that is not finite answers false, as there.
template <bool BothMasks>
[[gnu::noinline]] bool WalkUnit(const CSprite* s1, const uint8_t* m1, const CSprite* s2, const uint8_t* m2,
                                const float* bbox1, const float* bbox2, __m128 places) {
    if (_mm_movemask_ps(_mm_cmpneq_ps(_mm_sub_ps(places, places), _mm_setzero_ps())) != 0) return false;
    Grid g;
    __m128 starts;
    if (!OverlapGridUnit(bbox1, bbox2, &g, &starts)) return false;
    // Every step is 1: the first sample is (centre - place) + offset in each lane.
    const __m128 offsets = _mm_cvtepi32_ps(_mm_setr_epi32(s1->xoffset, s1->yoffset, s2->xoffset, s2->yoffset));
    const __m128 first = _mm_add_ps(_mm_sub_ps(starts, places), offsets);
    return WalkUnrotated<true, BothMasks>(s1, m1, s2, m2, g, first, first);
}

// What the first sample of a call decided.
enum class FirstSample { kHit, kMissed, kNotCovered };

// The first sample of the common touch, decided with a handful of vector steps: two unscaled,
// unrotated frames that both have masks, whose overlap starts within +-2^22 (there a sample
// centre, a whole number plus 0.5, is exact as a float, as the walk's double-rounded one is).
// The frame coordinates come from the walk's own float steps, all four at once; a set bit in
// both masks there is the walk's answer too. On a miss the masks and places are handed back for
// WalkUnit; every other case is not covered here.
[[gnu::always_inline]] inline FirstSample TestFirstSample(const CSprite* s1, int32_t frame1, const float* bbox1,
                                                          float x1, float y1, float xs1, float ys1, float angle1,
                                                          const CSprite* s2, int32_t frame2, const float* bbox2,
                                                          float x2, float y2, float xs2, float ys2, float angle2,
                                                          const uint8_t** m1Out, const uint8_t** m2Out,
                                                          __m128* placesOut) {
    if (!s2 || !bbox1 || !bbox2) return FirstSample::kNotCovered;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 b1 = _mm_loadu_ps(bbox1), b2 = _mm_loadu_ps(bbox2);
    const __m128 places = _mm_setr_ps(x1, y1, x2, y2);
    // Every box edge finite (x - x is 0 then and NaN otherwise), every scale 1, no angle. A place
    // that is not finite needs no test of its own: it gives a frame coordinate outside the frame.
    const __m128 finite = _mm_add_ps(_mm_sub_ps(b1, b1), _mm_sub_ps(b2, b2));
    const __m128 bad = _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(finite, zero), _mm_cmpneq_ps(_mm_setr_ps(xs1, ys1, xs2, ys2), one)),
                                 _mm_cmpneq_ps(_mm_setr_ps(angle1, angle2, 0.0f, 0.0f), zero));
    // The overlap's corner {left, top} floored, in the low lanes; its right and bottom must lie
    // above that floor for a sample to exist.
    const __m128 high = _mm_max_ps(b1, b2), low = _mm_min_ps(b1, b2);
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(high));
    const __m128 floored = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, high), one));
    const __m128 magnitude = _mm_and_ps(high, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 usable = _mm_and_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(4194304.0f)),
                                     _mm_cmpgt_ps(_mm_movehl_ps(low, low), floored));
    if (_mm_movemask_ps(bad) != 0 || (_mm_movemask_ps(usable) & 3) != 3 || Rotated(0.0f))
        return FirstSample::kNotCovered;
    const uint8_t* m1 = FrameMask(s1, frame1);
    const uint8_t* m2 = FrameMask(s2, frame2);
    if (!m1 || !m2) return FirstSample::kNotCovered;
    *m1Out = m1;
    *m2Out = m2;
    *placesOut = places;
    // {width, height, xoffset, yoffset} and {left, top, right, bottom} of each sprite, one load each.
    const __m128i frame1Shape = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&s1->width));
    const __m128i frame2Shape = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&s2->width));
    const __m128 box1 = _mm_loadu_ps(&s1->bbox_left), box2 = _mm_loadu_ps(&s2->bbox_left);
    const __m128 centre = _mm_add_ps(floored, _mm_set1_ps(0.5f));
    const __m128 offsets = _mm_cvtepi32_ps(_mm_unpackhi_epi64(frame1Shape, frame2Shape));
    const __m128 at = _mm_add_ps(_mm_sub_ps(_mm_movelh_ps(centre, centre), places), offsets);  // {u1, v1, u2, v2}
    // Inside each frame and each box. With a mask in hand the walk tests both, and its box
    // clipped to the frame is then the same test as the box and the frame apart.
    const __m128 boxLow = _mm_movelh_ps(box1, box2);
    const __m128 boxHigh = _mm_add_ps(_mm_movehl_ps(box2, box1), one);
    const __m128 size = _mm_cvtepi32_ps(_mm_unpacklo_epi64(frame1Shape, frame2Shape));
    const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(at, boxLow), _mm_cmplt_ps(at, boxHigh)),
                                 _mm_and_ps(_mm_cmpge_ps(at, zero), _mm_cmplt_ps(at, size)));
    if (_mm_movemask_ps(in) != 15) return FirstSample::kMissed;
    alignas(16) int32_t pixel[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(pixel), _mm_cvttps_epi32(at));
    const int32_t rowBytes1 = (_mm_cvtsi128_si32(frame1Shape) + 7) >> 3;
    const int32_t rowBytes2 = (_mm_cvtsi128_si32(frame2Shape) + 7) >> 3;
    const bool hit = (m1[pixel[1] * rowBytes1 + (pixel[0] >> 3)] & (0x80 >> (pixel[0] & 7))) &&
                     (m2[pixel[3] * rowBytes2 + (pixel[2] >> 3)] & (0x80 >> (pixel[2] & 7)));
    return hit ? FirstSample::kHit : FirstSample::kMissed;
}

// Every case: any scale and rotation, frames with or without masks, a hit anywhere in the overlap.
[[gnu::noinline]] bool CollideWalk(const CSprite* s1, int32_t frame1, const float* bbox1, float x1, float y1,
                                   float xs1, float ys1, float angle1, const CSprite* s2, int32_t frame2,
                                   const float* bbox2, float x2, float y2, float xs2, float ys2, float angle2) {
    bool unit = false;
    __m128 places;
    if (!s2 || !UsableArguments(bbox1, bbox2, x1, y1, xs1, ys1, angle1, x2, y2, xs2, ys2, angle2, &unit, &places))
        return false;
    const bool r1 = Rotated(angle1), r2 = Rotated(angle2);
    Grid g;
    if (!r1 && !r2) {
        const __m128 offsets =
            _mm_cvtepi32_ps(_mm_setr_epi32(s1->xoffset, s1->yoffset, s2->xoffset, s2->yoffset));
        if (unit) return WalkUnit<false>(s1, s1->MaskDataOf(frame1), s2, s2->MaskDataOf(frame2), bbox1, bbox2, places);
        if (!OverlapGrid(bbox1, bbox2, &g)) return false;
        const __m128 steps = _mm_div_ps(_mm_set1_ps(1.0f), _mm_setr_ps(xs1, ys1, xs2, ys2));
        const __m128 starts = _mm_cvtpd_ps(_mm_setr_pd(g.colStart, g.rowStart));
        const __m128 first = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_movelh_ps(starts, starts), places), steps), offsets);
        return WalkUnrotated<false>(s1, s1->MaskDataOf(frame1), s2, s2->MaskDataOf(frame2), g, first, steps);
    }
    if (!OverlapGrid(bbox1, bbox2, &g)) return false;
    const uint8_t* m1 = s1->MaskDataOf(frame1);
    const uint8_t* m2 = s2->MaskDataOf(frame2);
    const Area a1(s1), a2(s2);
    Placement p1(s1, x1, y1, xs1, ys1, angle1), p2(s2, x2, y2, xs2, ys2, angle2);
    for (int64_t c = 0; c < g.cols; ++c) {
        const double col = g.colStart + static_cast<double>(c);
        float cu1 = static_cast<float>((col - x1) / xs1) + p1.ox;
        float cu2 = static_cast<float>((col - x2) / xs2) + p2.ox;
        if (!r1 && !a1.InU(cu1)) continue;
        if (!r2 && !a2.InU(cu2)) continue;
        for (int64_t k = 0; k < g.rows; ++k) {
            const double row = g.rowStart + static_cast<double>(k);
            float u1 = cu1, v1, u2 = cu2, v2;
            if (r1) p1.Map(static_cast<float>(col - x1), static_cast<float>(row - y1), &u1, &v1);
            else v1 = static_cast<float>((row - y1) / ys1) + p1.oy;
            if (!a1.InU(u1) || !a1.InV(v1)) continue;
            if (m1 && !Bit(s1, m1, u1, v1)) continue;
            if (r2) p2.Map(static_cast<float>(col - x2), static_cast<float>(row - y2), &u2, &v2);
            else v2 = static_cast<float>((row - y2) / ys2) + p2.oy;
            if (!a2.InU(u2) || !a2.InV(v2)) continue;
            if (m2 && !Bit(s2, m2, u2, v2)) continue;
            return true;
        }
    }
    return false;
}

}  // namespace

bool CSprite::CollideSprite(int32_t frame1, const float* bbox1, float x1, float y1, float xs1, float ys1,
                            float angle1, const CSprite* sprite2, int32_t frame2, const float* bbox2, float x2,
                            float y2, float xs2, float ys2, float angle2) const {
    const uint8_t *m1 = nullptr, *m2 = nullptr;
    __m128 places;
    switch (TestFirstSample(this, frame1, bbox1, x1, y1, xs1, ys1, angle1, sprite2, frame2, bbox2, x2, y2, xs2, ys2,
                            angle2, &m1, &m2, &places)) {
        case FirstSample::kHit: return true;
        case FirstSample::kMissed: return WalkUnit<true>(this, m1, sprite2, m2, bbox1, bbox2, places);
        case FirstSample::kNotCovered: break;
    }
    return CollideWalk(this, frame1, bbox1, x1, y1, xs1, ys1, angle1, sprite2, frame2, bbox2, x2, y2, xs2, ys2, angle2);
}

bool CSprite::CollideSpriteCompat(int32_t frame1, const float* bbox1, float x1, float y1, float xs1, float ys1,
                                  float angle1, const CSprite* sprite2, int32_t frame2, const float* bbox2, float x2,
                                  float y2, float xs2, float ys2, float angle2) const {
    if (!sprite2 || num_subimages <= 0 || sprite2->num_subimages <= 0) return false;
    if (xs1 == 0 || ys1 == 0 || xs2 == 0 || ys2 == 0) return false;
    if (!BoxFinite(bbox1) || !BoxFinite(bbox2) || !Finite({x1, y1, xs1, ys1, angle1, x2, y2, xs2, ys2, angle2}))
        return false;
    int64_t c0, c1, r0, r1;
    if (!TruncRange(std::max(bbox1[0], bbox2[0]), std::min(bbox1[2], bbox2[2]), &c0, &c1)) return false;
    if (!TruncRange(std::max(bbox1[1], bbox2[1]), std::min(bbox1[3], bbox2[3]), &r0, &r1)) return false;
    const CSprite* s1 = this;
    const CSprite* s2 = sprite2;
    const uint8_t* m1 = s1->GetMaskData(frame1);
    const uint8_t* m2 = s2->GetMaskData(frame2);
    float eps = static_cast<float>(g_MathEpsilon);
    float lo = static_cast<float>(1.0 - g_MathEpsilon), hi = static_cast<float>(1.0 + g_MathEpsilon);
    auto unit = [&](float v) { return v >= lo && v <= hi; };
    bool unscaled = unit(xs1) && unit(ys1) && unit(xs2) && unit(ys2);
    bool rotated = angle1 > eps || angle1 < -eps || angle2 > eps || angle2 < -eps;
    auto inFrame = [](const CSprite* s, int64_t u, int64_t v) { return u >= 0 && v >= 0 && u < s->width && v < s->height; };
    if (unscaled && !rotated) {
        int64_t ix1 = static_cast<int64_t>(std::nearbyint(x1)), iy1 = static_cast<int64_t>(std::nearbyint(y1));
        int64_t ix2 = static_cast<int64_t>(std::nearbyint(x2)), iy2 = static_cast<int64_t>(std::nearbyint(y2));
        for (int64_t col = c0; col <= c1; ++col) {
            int64_t u1 = col - ix1 + s1->xoffset, u2 = col - ix2 + s2->xoffset;
            for (int64_t row = r0; row <= r1; ++row) {
                int64_t v1 = row - iy1 + s1->yoffset, v2 = row - iy2 + s2->yoffset;
                if (!inFrame(s1, u1, v1) || !inFrame(s2, u2, v2)) continue;
                if (m1 && !s1->MaskPixelSet(static_cast<int32_t>(u1), static_cast<int32_t>(v1), m1)) continue;
                if (m2 && !s2->MaskPixelSet(static_cast<int32_t>(u2), static_cast<int32_t>(v2), m2)) continue;
                return true;
            }
        }
        return false;
    }
    if (xs1 < 0) x1 -= 1;
    if (ys1 < 0) y1 -= 1;
    if (xs2 < 0) x2 -= 1;
    if (ys2 < 0) y2 -= 1;
    Placement p1(s1, x1, y1, xs1, ys1, angle1), p2(s2, x2, y2, xs2, ys2, angle2);
    for (int64_t col = c0; col <= c1; ++col) {
        for (int64_t row = r0; row <= r1; ++row) {
            float u1, v1, u2, v2;
            if (!rotated) {
                float tu1 = std::trunc((col - x1) / xs1 + p1.ox), tv1 = std::trunc((row - y1) / ys1 + p1.oy);
                float tu2 = std::trunc((col - x2) / xs2 + p2.ox), tv2 = std::trunc((row - y2) / ys2 + p2.oy);
                u1 = tu1, v1 = tv1, u2 = tu2, v2 = tv2;
            } else {
                p1.Map(static_cast<float>(col) - x1, static_cast<float>(row) - y1, &u1, &v1);
                p2.Map(static_cast<float>(col) - x2, static_cast<float>(row) - y2, &u2, &v2);
            }
            bool in1 = u1 >= 0 && v1 >= 0 && u1 < s1->width && v1 < s1->height;
            bool in2 = u2 >= 0 && v2 >= 0 && u2 < s2->width && v2 < s2->height;
            if (!in1 || !in2) continue;
            if (m1 && !Bit(s1, m1, u1, v1)) continue;
            if (m2 && !Bit(s2, m2, u2, v2)) continue;
            return true;
        }
    }
    return false;
}

bool CSprite::CollidePoint(int32_t frame, const float*, int32_t x, int32_t y, float xs, float ys, float angle,
                           int32_t px, int32_t py) const {
    if (num_subimages <= 0 || xs == 0 || ys == 0 || !Finite({xs, ys, angle})) return false;
    float dx = static_cast<float>(px) - (static_cast<float>(x) - 0.5f);
    float dy = static_cast<float>(py) - (static_cast<float>(y) - 0.5f);
    Placement p(this, static_cast<float>(x), static_cast<float>(y), xs, ys, std::fabs(angle) < 0.0001f ? 0.0f : angle);
    float u, v;
    p.Map(dx, dy, &u, &v);
    u = std::floor(u);
    v = std::floor(v);
    if (!(u >= 0 && v >= 0 && u < width && v < height)) return false;
    const uint8_t* mask = GetMaskData(frame);
    return !mask || MaskPixelSet(static_cast<int32_t>(u), static_cast<int32_t>(v), mask);
}

namespace {
// The rectangle and ellipse tests: samples over the overlap of the box and the shape's rectangle.
bool CollideArea(const CSprite* s, int32_t frame, const float* bbox, int32_t x, int32_t y, float xs, float ys,
                 float angle, const float rect[4], bool ellipse) {
    const uint8_t* mask = s->GetMaskData(frame);
    if (!mask) return true;
    if (s->num_subimages <= 0 || xs == 0 || ys == 0 || !BoxFinite(bbox) || !BoxFinite(rect) || !Finite({xs, ys, angle}))
        return false;
    int64_t c0, c1, r0, r1;
    if (!TruncRange(std::max(bbox[0], rect[0]), std::min(bbox[2], rect[2]), &c0, &c1)) return false;
    if (!TruncRange(std::max(bbox[1], rect[1]), std::min(bbox[3], rect[3]), &r0, &r1)) return false;
    bool simple = xs == 1 && ys == 1 && std::fabs(angle) < 0.0001f;
    Placement p(s, static_cast<float>(x), static_cast<float>(y), xs, ys, angle);
    float cx = (rect[0] + rect[2]) * 0.5f, cy = (rect[1] + rect[3]) * 0.5f;
    float rx = (rect[2] - rect[0]) * 0.5f, ry = (rect[3] - rect[1]) * 0.5f;
    float half = ellipse ? 0.0f : 0.5f;
    for (int64_t col = c0; col <= c1; ++col) {
        for (int64_t row = r0; row <= r1; ++row) {
            if (ellipse) {
                float ex = (static_cast<float>(col) - cx) / rx, ey = (static_cast<float>(row) - cy) / ry;
                if (ex * ex + ey * ey > 1) continue;
            }
            float u, v;
            if (simple) {
                u = std::trunc(static_cast<float>(col) - (static_cast<float>(x) - half) + p.ox);
                v = std::trunc(static_cast<float>(row) - (static_cast<float>(y) - half) + p.oy);
            } else {
                p.Map(static_cast<float>(col) - (static_cast<float>(x) - 0.5f),
                      static_cast<float>(row) - (static_cast<float>(y) - 0.5f), &u, &v);
                u = std::floor(u);
                v = std::floor(v);
            }
            if (Bit(s, mask, u, v)) return true;
        }
    }
    return false;
}
}  // namespace

bool CSprite::CollideRectangle(int32_t frame, const float* bbox, int32_t x, int32_t y, float xs, float ys,
                               float angle, const float rect[4]) const {
    return CollideArea(this, frame, bbox, x, y, xs, ys, angle, rect, false);
}

bool CSprite::CollideEllipse(int32_t frame, const float* bbox, int32_t x, int32_t y, float xs, float ys, float angle,
                             const float rect[4]) const {
    return CollideArea(this, frame, bbox, x, y, xs, ys, angle, rect, true);
}

bool CSprite::CollideLine(int32_t frame, const float* bbox, int32_t x, int32_t y, float xs, float ys, float angle,
                          int32_t lx1, int32_t ly1, int32_t lx2, int32_t ly2) const {
    const uint8_t* mask = GetMaskData(frame);
    if (!mask) return true;
    if (num_subimages <= 0 || xs == 0 || ys == 0 || !BoxFinite(bbox) || !Finite({xs, ys, angle})) return false;
    if (lx1 == lx2 || ly1 == ly2) {
        float rect[4] = {static_cast<float>(lx1), static_cast<float>(std::min(ly1, ly2)), static_cast<float>(lx2),
                         static_cast<float>(std::max(ly1, ly2))};
        return CollideRectangle(frame, bbox, x, y, xs, ys, angle, rect);
    }
    Placement p(this, static_cast<float>(x), static_cast<float>(y), xs, ys, angle);
    auto test = [&](float px, float py) {
        float u, v;
        p.Map(px - (static_cast<float>(x) - 0.5f), py - (static_cast<float>(y) - 0.5f), &u, &v);
        return Bit(this, mask, std::floor(u), std::floor(v));
    };
    int64_t dx = static_cast<int64_t>(lx2) - lx1, dy = static_cast<int64_t>(ly2) - ly1;
    if (std::llabs(dx) >= std::llabs(dy)) {
        int32_t ax = lx1 < lx2 ? lx1 : lx2, ay = lx1 < lx2 ? ly1 : ly2;
        int64_t first, last;
        if (!TruncRange(std::max<double>(bbox[0], std::min(lx1, lx2)), std::min<double>(bbox[2], std::max(lx1, lx2)),
                        &first, &last))
            return false;
        double slope = static_cast<double>(dy) / static_cast<double>(dx);
        for (int64_t col = first; col <= last; ++col)
            if (test(static_cast<float>(col), static_cast<float>(ay + (col - ax) * slope))) return true;
    } else {
        int32_t ax = ly1 < ly2 ? lx1 : lx2, ay = ly1 < ly2 ? ly1 : ly2;
        int64_t first, last;
        if (!TruncRange(std::max<double>(bbox[1], std::min(ly1, ly2)), std::min<double>(bbox[3], std::max(ly1, ly2)),
                        &first, &last))
            return false;
        double slope = static_cast<double>(dx) / static_cast<double>(dy);
        for (int64_t row = first; row <= last; ++row)
            if (test(static_cast<float>(ax + (row - ay) * slope), static_cast<float>(row))) return true;
    }
    return false;
}
