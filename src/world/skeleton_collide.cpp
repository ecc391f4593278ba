// The collision tests of an instance's skeleton: it is posed where the instance places its image,
// then its bounding polygons are tested against a point, a line, a rectangle, an ellipse, another
// skeleton's polygons or a sprite's mask. Nothing is allocated once the row buffers have grown.
#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/sprite.h"
#include "skeleton/bounds.h"
#include "world/instance.h"
#include "world/skeleton_instance.h"

namespace {

// Which integer points of a row lie in the bounding polygons: the row's crossings once (the kit's
// even-odd rule), then each point against them. The crossings' storage is kept between tests.
class PolygonRows {
public:
    explicit PolygonRows(const skel::SkeletonBounds& bounds) : bounds_(bounds) {}
    void Row(int32_t y) { bounds_.RowCrossings(static_cast<float>(y), Crossings(), Ends()); }
    // Whether `test` holds for an integer x of [i0, i1] inside a polygon on the row: a point is
    // inside when an odd number of its polygon's crossings lie before it, so the points inside
    // are those of (c0, c1], (c2, c3]... (an unpaired last crossing opens a span to the end).
    // Only those points are tried.
    template <class Test>
    bool AnyInside(int32_t i0, int32_t i1, Test&& test) const {
        const std::vector<float>& crossings = Crossings();
        int start = 0;
        for (int end : Ends()) {
            for (int k = start; k < end; k += 2) {
                const int32_t lo = Above(crossings[static_cast<size_t>(k)], i0, i1);
                const int32_t hi = k + 1 < end ? Above(crossings[static_cast<size_t>(k + 1)], i0, i1) - 1 : i1;
                for (int32_t i = lo; i <= hi; ++i)
                    if (test(i)) return true;
            }
            start = end;
        }
        return false;
    }

private:
    // The first integer above `c`, kept within [i0, i1 + 1] (a crossing that is not a number
    // counts as one before the row).
    static int32_t Above(float c, int32_t i0, int32_t i1) {
        const float f = std::floor(c);
        if (!(f >= static_cast<float>(i0))) return i0;
        if (f >= static_cast<float>(i1)) return i1 + 1;
        return static_cast<int32_t>(f) + 1;
    }
    static std::vector<float>& Crossings() {
        static std::vector<float> crossings;
        return crossings;
    }
    static std::vector<int>& Ends() {
        static std::vector<int> ends;
        return ends;
    }
    const skel::SkeletonBounds& bounds_;
};

// Whether a polygon in use may share a point with the rectangle [l, r] x [t, b]: an edge reaches
// into it, or its centre lies in a polygon. False only when they are apart, so a scan of the
// rectangle's points can be skipped.
bool MayMeetRectangle(const skel::SkeletonBounds& bounds, float l, float t, float r, float b) {
    // An edge meets the rectangle when their boxes overlap and the rectangle's corners are not
    // all on one side of the edge's line.
    auto edgeMeets = [&](float x1, float y1, float x2, float y2) {
        if (std::max(x1, x2) < l || std::min(x1, x2) > r || std::max(y1, y2) < t || std::min(y1, y2) > b) return false;
        const float dx = x2 - x1, dy = y2 - y1;
        const float s0 = dx * (t - y1) - dy * (l - x1), s1 = dx * (t - y1) - dy * (r - x1);
        const float s2 = dx * (b - y1) - dy * (l - x1), s3 = dx * (b - y1) - dy * (r - x1);
        return !((s0 > 0 && s1 > 0 && s2 > 0 && s3 > 0) || (s0 < 0 && s1 < 0 && s2 < 0 && s3 < 0));
    };
    for (int32_t i = 0; i < bounds.count; ++i) {
        const std::vector<float>& v = bounds.polygons[static_cast<size_t>(i)].vertices;
        const size_t n = v.size() / 2;
        for (size_t k = 0, prev = n - 1; k < n; prev = k++)
            if (edgeMeets(v[2 * prev], v[2 * prev + 1], v[2 * k], v[2 * k + 1])) return true;
    }
    return bounds.ContainsPoint((l + r) / 2, (t + b) / 2) != nullptr;
}

// Whether an edge of one of `of`'s polygons (each vertex to the next, the last to the first)
// crosses an edge of `in`'s.
bool AnyEdgeCrosses(const skel::SkeletonBounds& of, const skel::SkeletonBounds& in) {
    for (int32_t p = 0; p < of.count; ++p) {
        const std::vector<float>& v = of.polygons[static_cast<size_t>(p)].vertices;
        const size_t n = v.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            const size_t next = (k + 1) % n;
            if (in.IntersectsSegment(v[2 * k], v[2 * k + 1], v[2 * next], v[2 * next + 1])) return true;
        }
    }
    return false;
}

// Whether the first vertex of one of `of`'s polygons lies in one of `in`'s.
bool AnyVertexIn(const skel::SkeletonBounds& of, const skel::SkeletonBounds& in) {
    for (int32_t p = 0; p < of.count; ++p) {
        const std::vector<float>& v = of.polygons[static_cast<size_t>(p)].vertices;
        if (v.size() >= 2 && in.ContainsPoint(v[0], v[1])) return true;
    }
    return false;
}

// A sprite placed for a mask test: a room point turned into its mask's pixel (the inverse of the
// draw's rotation and scale about its origin).
struct PlacedMask {
    static constexpr double kPi = 3.141592653589793;
    const CSprite& sprite;
    const uint8_t* mask;
    float x, y, xscale, yscale, cs, sn;

    PlacedMask(const CSprite& s, const ImagePlacement& at)
        : sprite(s),
          mask(s.MaskDataOf(static_cast<int32_t>(at.frame))),
          x(at.x),
          y(at.y),
          xscale(at.xscale),
          yscale(at.yscale),
          cs(at.angle == 0 ? 1.0f : static_cast<float>(std::cos(-at.angle * kPi / 180.0))),
          sn(at.angle == 0 ? 0.0f : static_cast<float>(std::sin(-at.angle * kPi / 180.0))) {}

    // Whether the mask pixel under the room point (i, j) is set; dj is j - y, worked once a row.
    bool Covers(int32_t i, float dj) const {
        const float di = static_cast<float>(i) - x;
        const int32_t mx = static_cast<int32_t>((dj * sn + di * cs) / xscale + static_cast<float>(sprite.xoffset));
        const int32_t my = static_cast<int32_t>((dj * cs - di * sn) / yscale + static_cast<float>(sprite.yoffset));
        if (mx < 0 || my < 0 || mx >= sprite.width || my >= sprite.height) return false;
        return sprite.MaskPixelSet(mx, my, mask);
    }
};

}  // namespace

bool Skeleton_InstanceBox(CInstance* instance, float box[4]) {
    SkeletonAnimInstance* own = instance ? instance->GetSkeletonAnim() : nullptr;
    if (!own) return false;
    return own->GetBoundingBox(box, Skeleton_InstancePlacement(*instance), instance);
}

ImagePlacement Skeleton_InstancePlacement(const CInstance& instance) {
    return {instance.imageIndex,  instance.x,           instance.y,
            instance.imageXScale, instance.imageYScale, instance.imageAngle};
}

bool SkeletonAnimInstance::CollisionPose(const ImagePlacement& at, CInstance* tested) {
    Pose(at, nullptr, tested ? Sprite_Get(tested->spriteIndex) : nullptr, tested);
    return skeleton && bounds && bounds->count > 0;
}

bool SkeletonAnimInstance::GetBoundingBox(float box[4], const ImagePlacement& at, CInstance* tested) {
    if (!bounds || bounds->count == 0) return false;
    CollisionPose(at, tested);
    box[0] = bounds->minX;
    box[1] = bounds->minY;
    box[2] = bounds->maxX;
    box[3] = bounds->maxY;
    return true;
}

bool SkeletonAnimInstance::CollidePoint(const ImagePlacement& at, float px, float py, CInstance* tested) {
    return CollisionPose(at, tested) && bounds->ContainsPoint(px, py);
}

// A segment that crosses no polygon edge lies wholly inside or wholly outside each polygon: one
// of its ends tells which.
bool SkeletonAnimInstance::CollideLine(const ImagePlacement& at, float x1, float y1, float x2, float y2,
                                       CInstance* tested) {
    return CollisionPose(at, tested) && (bounds->IntersectsSegment(x1, y1, x2, y2) || bounds->ContainsPoint(x1, y1));
}

// Its sides crossing no polygon edge, a rectangle lies wholly inside a polygon (a corner tells),
// holds a polygon wholly inside it (a vertex tells), or is apart from them.
bool SkeletonAnimInstance::CollideRectangle(const ImagePlacement& at, float x1, float y1, float x2, float y2,
                                            CInstance* tested) {
    if (!CollisionPose(at, tested)) return false;
    if (bounds->IntersectsSegment(x1, y1, x2, y1) || bounds->IntersectsSegment(x2, y1, x2, y2) ||
        bounds->IntersectsSegment(x2, y2, x1, y2) || bounds->IntersectsSegment(x1, y2, x1, y1) ||
        bounds->ContainsPoint(x1, y1))
        return true;
    const float left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
    for (int32_t i = 0; i < bounds->count; ++i) {
        const std::vector<float>& v = bounds->polygons[static_cast<size_t>(i)].vertices;
        if (v.size() >= 2 && v[0] >= left && v[0] <= right && v[1] >= top && v[1] <= bottom) return true;
    }
    return false;
}

bool SkeletonAnimInstance::CollideEllipse(const ImagePlacement& at, float left, float top, float right, float bottom,
                                          CInstance* tested) {
    if (!CollisionPose(at, tested)) return false;
    const float cx = (left + right) / 2, cy = (top + bottom) / 2, rx = (right - left) / 2, ry = (bottom - top) / 2;
    if (!(rx > 0) || !(ry > 0)) return false;
    // The integer points of the ellipse inside the polygons' box; every one lies in the box, so
    // only the ellipse and the polygons decide.
    const int32_t i0 = static_cast<int32_t>(std::max(bounds->minX, left)),
                  i1 = static_cast<int32_t>(std::min(bounds->maxX, right));
    const int32_t j0 = static_cast<int32_t>(std::max(bounds->minY, top)),
                  j1 = static_cast<int32_t>(std::min(bounds->maxY, bottom));
    PolygonRows rows(*bounds);
    for (int32_t j = j0; j <= j1; ++j) {
        const float dy = (static_cast<float>(j) - cy) / ry;
        if (dy * dy > 1) continue;
        rows.Row(j);
        if (rows.AnyInside(i0, i1, [&](int32_t i) {
                const float dx = (static_cast<float>(i) - cx) / rx;
                return dx * dx + dy * dy <= 1;
            }))
            return true;
    }
    return false;
}

// The other's polygon edges against this one's polygons; crossing none, two polygons meet only
// when one lies wholly inside the other (a vertex of either tells).
bool SkeletonAnimInstance::CollideSkeleton(const ImagePlacement& at, SkeletonAnimInstance& other,
                                           const ImagePlacement& otherAt, CInstance* tested, CInstance* otherTested) {
    if (!CollisionPose(at, tested)) return false;
    if (!other.CollisionPose(otherAt, otherTested)) return false;
    return AnyEdgeCrosses(*other.bounds, *bounds) || AnyVertexIn(*other.bounds, *bounds) ||
           AnyVertexIn(*bounds, *other.bounds);
}

// The integer points of the polygons' box and the sprite's box, each tried against the polygons
// (row by row) and then against the mask.
bool SkeletonAnimInstance::CollideSprite(const ImagePlacement& at, const CSprite* sprite, const float box[4],
                                         const ImagePlacement& spriteAt, CInstance* tested) {
    if (!CollisionPose(at, tested)) return false;
    if (!sprite || sprite->num_subimages <= 0 || !(spriteAt.xscale != 0) || !(spriteAt.yscale != 0)) return false;
    const int32_t i0 = static_cast<int32_t>(std::max(bounds->minX, box[0])),
                  i1 = static_cast<int32_t>(std::min(bounds->maxX, box[2]));
    const int32_t j0 = static_cast<int32_t>(std::max(bounds->minY, box[1])),
                  j1 = static_cast<int32_t>(std::min(bounds->maxY, box[3]));
    if (i0 > i1 || j0 > j1) return false;
    // The points tried lie in [i0, i1] x [j0, j1]; a margin keeps points on an edge.
    if (!MayMeetRectangle(*bounds, static_cast<float>(i0) - 1, static_cast<float>(j0) - 1, static_cast<float>(i1) + 1,
                          static_cast<float>(j1) + 1))
        return false;
    const PlacedMask mask(*sprite, spriteAt);
    PolygonRows rows(*bounds);
    for (int32_t j = j0; j <= j1; ++j) {
        rows.Row(j);
        const float dj = static_cast<float>(j) - mask.y;
        if (rows.AnyInside(i0, i1, [&](int32_t i) { return mask.Covers(i, dj); })) return true;
    }
    return false;
}
