// Per-pixel tests of placed sprite frames. They sample only the overlap of boxes the caller has
// already found to intersect; sines and cosines are taken once per call and nothing is allocated.
#include <algorithm>
#include <cmath>
#include <cstring>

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
        l = s->bbox_left;
        t = s->bbox_top;
        r = s->bbox_right + 1;
        b = s->bbox_bottom + 1;
        if (s->use_mask) {
            l = std::max(l, 0.0f);
            t = std::max(t, 0.0f);
            r = std::min(r, static_cast<float>(s->width));
            b = std::min(b, static_cast<float>(s->height));
        }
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

// Four floats at a time: whether any is infinite or NaN (its exponent bits all set), without a
// branch per value.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

Int4 NotFinite(Float4 v) {
    Int4 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7F800000) == 0x7F800000;
}

Float4 Load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool AnyLane(Int4 v) { return (v[0] | v[1] | v[2] | v[3]) != 0; }

// The call's numbers are all finite and no scale is zero (both boxes given).
bool UsableArguments(const float* bbox1, const float* bbox2, float x1, float y1, float xs1, float ys1, float angle1,
                     float x2, float y2, float xs2, float ys2, float angle2) {
    if (!bbox1 || !bbox2) return false;
    const Float4 scales{xs1, ys1, xs2, ys2};
    const Float4 places{x1, y1, x2, y2};
    const Float4 angles{angle1, angle2, 0.0f, 0.0f};
    const Int4 bad = NotFinite(Load4(bbox1)) | NotFinite(Load4(bbox2)) | NotFinite(scales) | NotFinite(places) |
                     NotFinite(angles) | (scales == 0.0f);
    return !AnyLane(bad);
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

bool Rotated(float angle) { return angle > g_MathEpsilon || angle < -g_MathEpsilon; }

}  // namespace

bool CSprite::CollideSprite(int32_t frame1, const float* bbox1, float x1, float y1, float xs1, float ys1,
                            float angle1, const CSprite* sprite2, int32_t frame2, const float* bbox2, float x2,
                            float y2, float xs2, float ys2, float angle2) const {
    if (!sprite2 || !UsableArguments(bbox1, bbox2, x1, y1, xs1, ys1, angle1, x2, y2, xs2, ys2, angle2)) return false;
    const float left = std::max(bbox1[0], bbox2[0]), top = std::max(bbox1[1], bbox2[1]);
    if (!(std::fabs(left) <= 1e9f && std::fabs(top) <= 1e9f)) return false;
    const float right = std::min({bbox1[2], bbox2[2], left + static_cast<float>(kMaxSpan + 1)});
    const float bottom = std::min({bbox1[3], bbox2[3], top + static_cast<float>(kMaxSpan + 1)});
    // True floor and ceiling of the overlap (exact for every representable box in range).
    double colStart = static_cast<double>(FloorI(left)) + 0.5;
    double colEnd = static_cast<double>(CeilI(right));
    double rowStart = static_cast<double>(FloorI(top)) + 0.5;
    double rowEnd = static_cast<double>(CeilI(bottom));
    if (!(colStart < colEnd) || !(rowStart < rowEnd)) return false;
    colEnd = std::min(colEnd, colStart + static_cast<double>(kMaxSpan));
    rowEnd = std::min(rowEnd, rowStart + static_cast<double>(kMaxSpan));
    const CSprite* s1 = this;
    const CSprite* s2 = sprite2;
    const uint8_t* m1 = s1->GetMaskData(frame1);
    const uint8_t* m2 = s2->GetMaskData(frame2);
    Area a1(s1), a2(s2);
    bool r1 = Rotated(angle1), r2 = Rotated(angle2);
    if (!r1 && !r2) {
        // Frame coordinates advance by accumulation; whole columns outside either area are
        // skipped before any row is walked.
        const float ox1 = static_cast<float>(s1->xoffset), oy1 = static_cast<float>(s1->yoffset);
        const float ox2 = static_cast<float>(s2->xoffset), oy2 = static_cast<float>(s2->yoffset);
        const float du1 = 1.0f / xs1, du2 = 1.0f / xs2, dv1 = 1.0f / ys1, dv2 = 1.0f / ys2;
        const float v1Start = (static_cast<float>(rowStart) - y1) * dv1 + oy1;
        const float v2Start = (static_cast<float>(rowStart) - y2) * dv2 + oy2;
        const int64_t rows = CeilI(static_cast<float>(rowEnd - rowStart));
        const int32_t rowBytes1 = (s1->width + 7) >> 3, rowBytes2 = (s2->width + 7) >> 3;
        const float w1 = static_cast<float>(s1->width), h1 = static_cast<float>(s1->height);
        const float w2 = static_cast<float>(s2->width), h2 = static_cast<float>(s2->height);
        float u1 = (static_cast<float>(colStart) - x1) * du1 + ox1;
        float u2 = (static_cast<float>(colStart) - x2) * du2 + ox2;
        const int64_t cols = CeilI(static_cast<float>(colEnd - colStart));
        for (int64_t c = 0; c < cols; ++c, u1 += du1, u2 += du2) {
            if (!a1.InU(u1) || !a2.InU(u2)) continue;
            const bool u1In = u1 >= 0 && u1 < w1, u2In = u2 >= 0 && u2 < w2;
            const int32_t iu1 = u1In ? static_cast<int32_t>(u1) : 0, iu2 = u2In ? static_cast<int32_t>(u2) : 0;
            const uint8_t bit1 = static_cast<uint8_t>(0x80 >> (iu1 & 7)), bit2 = static_cast<uint8_t>(0x80 >> (iu2 & 7));
            const uint8_t* col1 = m1 ? m1 + (iu1 >> 3) : nullptr;
            const uint8_t* col2 = m2 ? m2 + (iu2 >> 3) : nullptr;
            float v1 = v1Start, v2 = v2Start;
            for (int64_t k = 0; k < rows; ++k, v1 += dv1, v2 += dv2) {
                if (m1) {
                    if (!a1.InV(v1) || !u1In || !(v1 >= 0 && v1 < h1)) continue;
                    if (!(col1[static_cast<int32_t>(v1) * rowBytes1] & bit1)) continue;
                }
                if (!m2) return true;
                if (a2.InV(v2) && u2In && v2 >= 0 && v2 < h2 && (col2[static_cast<int32_t>(v2) * rowBytes2] & bit2))
                    return true;
            }
        }
        return false;
    }
    Placement p1(s1, x1, y1, xs1, ys1, angle1), p2(s2, x2, y2, xs2, ys2, angle2);
    for (double col = colStart; col < colEnd; col += 1.0) {
        float cu1 = static_cast<float>((col - x1) / xs1) + p1.ox;
        float cu2 = static_cast<float>((col - x2) / xs2) + p2.ox;
        if (!r1 && !a1.InU(cu1)) continue;
        if (!r2 && !a2.InU(cu2)) continue;
        for (double row = rowStart; row < rowEnd; row += 1.0) {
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
