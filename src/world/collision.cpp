/*
 * Decides whether an instance meets another instance, a point, a rectangle, a line or an ellipse,
 * going from cheap tests to costly ones. A test first brings the bounding box cached on the
 * instance up to date and compares boxes, then tries the rotated quad where the sprite asks for
 * it, and only then the sprite's mask or the posed skeleton. The box is shared state guarded by a
 * dirty flag, so it must be refreshed before it is read, and g_CollisionCompatMode must be the
 * same when a box is computed and when it is tested, because it decides whether the right and
 * bottom edges are inclusive.
 */
#include "world/collision.h"

#include <algorithm>
#include <cmath>

#include "assets/sprite.h"
#include "world/instance.h"
#include "world/skeleton_instance.h"

namespace {

bool Usable(const CInstance* i) { return i && !(i->instanceFlags & (IFLAG_DEAD | IFLAG_DESTROY_PENDING)); }

// A box with a NaN or infinite edge (a NaN position or scale) meets nothing.
bool BoxFinite(const CInstance* i) {
    // The box tests mostly reject by asking whether one edge lies past another. With a NaN those
    // comparisons are false and nothing would be rejected, hence this separate check.
    return std::isfinite(i->bboxLeft) && std::isfinite(i->bboxTop) && std::isfinite(i->bboxRight) &&
           std::isfinite(i->bboxBottom);
}

void Refresh(CInstance* i) {
    // Boxes are computed lazily: a clean one costs only this flag test, and a dirty one is also
    // passed on to the collision tree.
    if (i->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(i, true);
}

// The prologue of the tests: a skeleton animation supplies the box of its posed skeleton (a box
// that changed is marked for the collision tree); then a dirty box is recomputed. The instance's
// skeleton animation, or null.
SkeletonAnimInstance* Prepare(CInstance* i) {
    SkeletonAnimInstance* skeleton = i->GetSkeletonAnim();
    float box[4];
    if (skeleton && Skeleton_InstanceBox(i, box)) {
        // The pose can change without the dirty flag being set, so the box is fetched on each
        // call, but the instance is marked for the tree only when an edge really differs.
        if (box[0] != i->bboxLeft || box[1] != i->bboxTop || box[2] != i->bboxRight || box[3] != i->bboxBottom) {
            i->bboxLeft = box[0];
            i->bboxTop = box[1];
            i->bboxRight = box[2];
            i->bboxBottom = box[3];
            Collision_MarkMoved(i);
        }
        // The box just stored is current, so clearing the flag here keeps Refresh below from
        // computing it a second time. If the skeleton gave no box, the flag is left alone and
        // Refresh does the work.
        i->instanceFlags &= ~IFLAG_BBOX_DIRTY;
        i->instanceFlags |= IFLAG_PRECISE_MASK;
    }
    Refresh(i);
    return skeleton;
}

int32_t Frame(const CInstance* i) {
    float f = std::trunc(i->imageIndex);
    // The float constant rounds up to 2147483648, so the strict comparison lets through only
    // values that fit the cast. Written in the negative, it also sends NaN to 0. A frame of 3.9
    // gives 3.
    if (!(std::fabs(f) < 2147483647.0f)) return 0;
    return static_cast<int32_t>(f);
}

// Integers for the integer-position tests; out-of-range values become 0 (the box tests have
// already rejected them).
int32_t RoundI(float v) {
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    float r = std::nearbyint(v);
    return std::fabs(r) < 2147483647.0f ? static_cast<int32_t>(r) : 0;
}

// The local mask rectangle of the rotated quad: x0..x1, y0..y1.
void LocalRect(const CInstance* i, const CSprite* s, float* x0, float* y0, float* x1, float* y1) {
    if (s->NineSliceEnabled()) {
        float box[4];
        s->ComputeBoundingBox(box, i->imageXScale, i->imageYScale);
        // The far edges grow by one in compat mode because Compute_BoundingBox takes one off again
        // after rotating, whereas its unrotated nine-slice branch stores them as they come.
        float c = g_CollisionCompatMode ? 1.0f : 0.0f;
        *x0 = box[0];
        *y0 = box[1];
        *x1 = box[2] + c;
        *y1 = box[3] + c;
        return;
    }
    // Sprite bounds name the last pixel inside, so the far side adds 1 before scaling: bounds 0 to
    // 31 with origin 16 give -16 to 16. A negative scale leaves x0 above x1, which callers must
    // cope with by taking minima and maxima.
    float ox = static_cast<float>(s->xoffset), oy = static_cast<float>(s->yoffset);
    *x0 = (std::min(s->bbox_left, s->bbox_right) - ox) * i->imageXScale;
    *x1 = (std::max(s->bbox_left, s->bbox_right) - ox + 1) * i->imageXScale;
    *y0 = (std::min(s->bbox_top, s->bbox_bottom) - oy) * i->imageYScale;
    *y1 = (std::max(s->bbox_top, s->bbox_bottom) - oy + 1) * i->imageYScale;
}

// The pixel-centre rule: the overlap of two spans covers a pixel centre.
bool CoversCentre(float lo1, float hi1, float lo2, float hi2) {
    // Counts whether a centre such as 10.5 lies between the overlap's ends. An overlap of 10.4 to
    // 10.6 gives floors 10 and 11 and hits; 10.2 to 10.3 gives 10 twice and misses. The spans must
    // already be known to overlap, because disjoint ones would also give different numbers.
    return std::floor(std::max(lo1, lo2) + 0.5f) != std::floor(std::min(hi1, hi2) + 0.5f);
}

// Gives the shadow of the quad on an axis as its lowest and highest dot product over the four
// corners. Two convex shapes are apart when their shadows are apart on some axis.
void Project(const Quad& q, float ax, float ay, float* lo, float* hi) {
    *lo = *hi = q.x[0] * ax + q.y[0] * ay;
    for (int k = 1; k < 4; ++k) {
        float p = q.x[k] * ax + q.y[k] * ay;
        *lo = std::min(*lo, p);
        *hi = std::max(*hi, p);
    }
}

// The unit normal of edge k -> k+1.
void Normal(const Quad& q, int k, float* ax, float* ay) {
    float dx = q.x[k + 1] - q.x[k], dy = q.y[k + 1] - q.y[k];
    float len = std::sqrt(dx * dx + dy * dy);
    // An edge squashed to nothing by a zero scale yields the axis (0, 0) instead of a division by
    // zero. Everything then projects to 0, and the quad tests treat that as separated. The caller
    // must keep k at 2 or less, as corner k + 1 is read.
    if (len == 0) len = 1;
    *ax = -dy / len;
    *ay = dx / len;
}

// The corners run round the rectangle in order, as in CInstance_GetRotatedQuad, so that edges 0
// and 1 are neighbours and cover both directions.
Quad RectQuad(float x1, float y1, float x2, float y2) {
    return Quad{{x1, x2, x2, x1}, {y1, y1, y2, y2}};
}

}  // namespace

CSprite* Instance_CollisionSprite(const CInstance* instance) {
    if (!instance) return nullptr;
    // An explicit mask, index 0 included, takes the place of the drawn sprite. The result can be
    // null and callers have to check it.
    return Sprite_Get(instance->maskIndex >= 0 ? instance->maskIndex : instance->spriteIndex);
}

// Replaces the point box of instances without sprites with the box of their collision mask.
void Compute_BoundingBox(CInstance* instance, bool updateTree) {
    if (!instance) return;
    const CSprite* s = Instance_CollisionSprite(instance);
    CInstance* i = instance;
    if (!s) {
        // Without a sprite the box shrinks to the instance's position. The tree still receives it,
        // and both flags are cleared so that it is not computed again until something marks it
        // dirty.
        i->bboxLeft = i->bboxRight = i->x;
        i->bboxTop = i->bboxBottom = i->y;
        i->instanceFlags &= ~(IFLAG_BBOX_DIRTY | IFLAG_PRECISE_MASK);
        if (updateTree) CollisionTree_UpdateInstance(i);
        return;
    }
    bool compat = g_CollisionCompatMode;
    float left, top, right, bottom;
    float skeletonBox[4];
    // A skeleton sprite's instance: the box of its posed skeleton's bounding polygons.
    if (s->type == 2 && i->maskIndex < 0 && Skeleton_InstanceBox(i, skeletonBox)) {
        i->bboxLeft = skeletonBox[0];
        i->bboxTop = skeletonBox[1];
        i->bboxRight = skeletonBox[2];
        i->bboxBottom = skeletonBox[3];
        i->instanceFlags = (i->instanceFlags & ~IFLAG_BBOX_DIRTY) | IFLAG_PRECISE_MASK;
        if (updateTree) CollisionTree_UpdateInstance(i);
        return;
    }
    if (i->imageAngle != 0) {
        float x0, y0, x1, y1;
        LocalRect(i, s, &x0, &y0, &x1, &y1);
        float theta = i->imageAngle * 3.1415927f / 180.0f;
        float c = std::cos(theta), sn = std::sin(theta);
        // Each rotated coordinate is a sum of one x term and one y term, so its extremes are the
        // sums of each term's extremes and no corners need to be built. A half-size of 16 by 8 at
        // 90 degrees gives about x - 8 to x + 8 and y - 16 to y + 16.
        left = i->x + std::min(c * x0, c * x1) + std::min(sn * y0, sn * y1);
        right = i->x + std::max(c * x0, c * x1) + std::max(sn * y0, sn * y1);
        top = i->y + std::min(c * y0, c * y1) - std::max(sn * x0, sn * x1);
        bottom = i->y + std::max(c * y0, c * y1) - std::min(sn * x0, sn * x1);
        if (compat) {
            left = std::nearbyint(left);
            top = std::nearbyint(top);
            right = std::nearbyint(right) - 1;
            bottom = std::nearbyint(bottom) - 1;
        }
    } else if (s->NineSliceEnabled()) {
        float box[4];
        s->ComputeBoundingBox(box, i->imageXScale, i->imageYScale);
        left = box[0] + i->x;
        top = box[1] + i->y;
        right = box[2] + i->x;
        bottom = box[3] + i->y;
    } else {
        float ox = static_cast<float>(s->xoffset), oy = static_cast<float>(s->yoffset);
        // Bounds 0 to 31, origin 16, scale 1 and x 100 give 84 to 116. With scale -1 the same
        // sprite gives left 116 and right 84, which the swap below puts in order.
        left = (s->bbox_left - ox) * i->imageXScale + i->x;
        right = left + (s->bbox_right - s->bbox_left + 1) * i->imageXScale;
        top = (s->bbox_top - oy) * i->imageYScale + i->y;
        bottom = top + (s->bbox_bottom - s->bbox_top + 1) * i->imageYScale;
        if (compat) {
            left = std::nearbyint(left);
            right = std::nearbyint(right);
            top = std::nearbyint(top);
            bottom = std::nearbyint(bottom);
        }
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
        // This has to follow the swap, since one must come off the larger edge whichever way the
        // sprite is mirrored. The compat box is inclusive: 84 to 115 instead of 84 to 116. The
        // tests add the 1 back as e.
        if (compat) {
            right -= 1;
            bottom -= 1;
        }
    }
    i->bboxLeft = left;
    i->bboxTop = top;
    i->bboxRight = right;
    i->bboxBottom = bottom;
    // The flag tells the rectangle, line and ellipse tests whether to go beyond the box to the
    // mask.
    if (s->use_mask) i->instanceFlags |= IFLAG_PRECISE_MASK;
    else i->instanceFlags &= ~IFLAG_PRECISE_MASK;
    i->instanceFlags &= ~IFLAG_BBOX_DIRTY;
    if (updateTree) CollisionTree_UpdateInstance(i);
}

bool CInstance_GetRotatedQuad(const CInstance* instance, Quad* q) {
    const CSprite* s = Instance_CollisionSprite(instance);
    if (!s) return false;
    float x0, y0, x1, y1;
    LocalRect(instance, s, &x0, &y0, &x1, &y1);
    float theta = instance->imageAngle * 3.1415927f / 180.0f;
    float c = std::cos(theta), sn = std::sin(theta);
    const float us[4] = {x0, x1, x1, x0}, vs[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k) {
        // The y axis points down, so the signs of the sine terms make a positive angle turn
        // counter-clockwise on screen. The whole quad is also shifted by half a pixel left and up.
        q->x[k] = instance->x - 0.5f + us[k] * c + vs[k] * sn;
        q->y[k] = instance->y - 0.5f - us[k] * sn + vs[k] * c;
    }
    return true;
}

bool Quad_OverlapsQuad(const Quad& a, const Quad& b) {
    // Separating-axis test: opposite sides of a quad are parallel, so two neighbouring edges from
    // each quad supply all the axes needed. One gap is enough to return false, and shadows that
    // merely touch count as a gap.
    const Quad* quads[2] = {&a, &b};
    for (const Quad* q : quads)
        for (int k = 0; k < 2; ++k) {
            float ax, ay, alo, ahi, blo, bhi;
            Normal(*q, k, &ax, &ay);
            Project(a, ax, ay, &alo, &ahi);
            Project(b, ax, ay, &blo, &bhi);
            if (ahi <= blo || alo >= bhi) return false;
        }
    return true;
}

bool Quad_ContainsPoint(const Quad& a, float x, float y) {
    for (int k = 0; k < 2; ++k) {
        float ax, ay, lo, hi;
        Normal(a, k, &ax, &ay);
        Project(a, ax, ay, &lo, &hi);
        float p = x * ax + y * ay;
        // The comparison is strict on both sides, so a point on the outline is outside, and so is
        // a NaN.
        if (!(p > lo && p < hi)) return false;
    }
    return true;
}

bool Quad_OverlapsSegment(const Quad& a, float x1, float y1, float x2, float y2) {
    float axes[3][2];
    Normal(a, 0, &axes[0][0], &axes[0][1]);
    Normal(a, 1, &axes[1][0], &axes[1][1]);
    float dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) len = 1;
    // Besides the quad's two axes the segment's own normal is needed: a diagonal can pass a corner
    // while its shadows still overlap the quad's on both edge normals.
    axes[2][0] = -dy / len;
    axes[2][1] = dx / len;
    for (auto& axis : axes) {
        float lo, hi;
        Project(a, axis[0], axis[1], &lo, &hi);
        float p1 = x1 * axis[0] + y1 * axis[1], p2 = x2 * axis[0] + y2 * axis[1];
        if (hi <= std::min(p1, p2) || std::max(p1, p2) <= lo) return false;
    }
    return true;
}

bool Quad_OverlapsEllipse(const Quad& a, float cx, float cy, float hx, float hy) {
    // Scaling x by hy / hx turns the ellipse into a circle, whose shadow is its centre plus or
    // minus the radius on any unit axis. Half-sizes of 20 and 10 give a factor of 0.5 and a radius
    // of 10. The quad and the centre must be scaled alike, and the normals taken from the scaled
    // quad.
    float k = hx == 0 ? 1.0f : std::fabs(hy / hx);
    Quad s = a;
    for (float& x : s.x) x *= k;
    cx *= k;
    float radius = std::fabs(hy);
    for (int e = 0; e < 2; ++e) {
        float ax, ay, lo, hi;
        Normal(s, e, &ax, &ay);
        Project(s, ax, ay, &lo, &hi);
        float p = cx * ax + cy * ay;
        if (p - radius >= hi || p + radius <= lo) return false;
    }
    return true;
}

// a has a skeleton animation and no mask: its bounding polygons against b's skeleton or mask.
bool CollisionSkeleton(CInstance* a, CInstance* b, bool precise) {
    // Both poses are brought up to date before either box is read, so this path ignores the
    // recompute argument of Collision_Instance.
    SkeletonAnimInstance* skeleton = Prepare(a);
    SkeletonAnimInstance* other = Prepare(b);
    if (!skeleton || !BoxFinite(a) || !BoxFinite(b)) return false;
    const float e = g_CollisionCompatMode ? 1.0f : -0.00001f;
    if (b->bboxLeft >= a->bboxRight + e || a->bboxLeft >= b->bboxRight + 1 || b->bboxTop >= a->bboxBottom + e ||
        a->bboxTop >= b->bboxBottom + 1)
        return false;
    const CSprite* sb = Instance_CollisionSprite(b);
    if (!sb) return false;
    const CSprite* sa = Sprite_Get(a->spriteIndex);
    // When neither sprite uses a mask, or the caller wants no precision, the overlapping boxes
    // settle it.
    if (!precise || (!(sa && sa->use_mask) && !sb->use_mask)) return true;
    // Each skeleton is posed for its own instance: its sprite's rate, its animation events.
    if (other)
        return skeleton->CollideSkeleton(Skeleton_InstancePlacement(*a), *other, Skeleton_InstancePlacement(*b), a, b);
    const float box[4] = {b->bboxLeft, b->bboxTop, b->bboxRight, b->bboxBottom};
    const ImagePlacement maskAt = {
        static_cast<double>(Frame(b)), b->x, b->y, b->imageXScale, b->imageYScale, b->imageAngle};
    return skeleton->CollideSprite(Skeleton_InstancePlacement(*a), sb, box, maskAt, a);
}

bool Collision_Instance(CInstance* a, CInstance* b, bool recompute) {
    // An instance never meets itself, and one that is dead or waiting to be destroyed meets
    // nothing.
    if (a == b || !Usable(a) || !Usable(b)) return false;
    if (a->maskIndex < 0 && a->GetSkeletonAnim()) return CollisionSkeleton(a, b, true);
    // The arguments are swapped because CollisionSkeleton expects the skeleton in first place. An
    // instance with an explicit mask skips both lines and is tested by that mask.
    if (b->maskIndex < 0 && b->GetSkeletonAnim()) return CollisionSkeleton(b, a, true);
    // With recompute false the boxes are used as they stand, dirty or not, so the caller must have
    // refreshed them.
    if (recompute) {
        Refresh(a);
        Refresh(b);
    }
    if (!BoxFinite(a) || !BoxFinite(b)) return false;
    float e = g_CollisionCompatMode ? 1.0f : 0.0f;
    if (b->bboxLeft >= a->bboxRight + e || a->bboxLeft >= b->bboxRight + e || b->bboxTop >= a->bboxBottom + e ||
        a->bboxTop >= b->bboxBottom + e)
        return false;
    const CSprite* sa = Instance_CollisionSprite(a);
    const CSprite* sb = Instance_CollisionSprite(b);
    if (!sa || !sb || sa->num_subimages <= 0 || sb->num_subimages <= 0) return false;
    bool precise = sa->use_mask || sb->use_mask;
    // A turned sprite with neither a mask nor rotated bounds is judged by its upright box alone.
    // For precise pairs the quads are a cheaper filter ahead of the pixel test. The results of the
    // quad calls can be ignored because both sprites are known to exist.
    if (sa->rotated_bounds || sb->rotated_bounds || (precise && (a->imageAngle != 0 || b->imageAngle != 0))) {
        Quad qa, qb;
        CInstance_GetRotatedQuad(a, &qa);
        CInstance_GetRotatedQuad(b, &qb);
        if (!Quad_OverlapsQuad(qa, qb)) return false;
    }
    if (precise) {
        float boxA[4] = {a->bboxLeft, a->bboxTop, a->bboxRight, a->bboxBottom};
        float boxB[4] = {b->bboxLeft, b->bboxTop, b->bboxRight, b->bboxBottom};
        if (g_CollisionCompatMode)
            return sa->CollideSpriteCompat(Frame(a), boxA, a->x, a->y, a->imageXScale, a->imageYScale, a->imageAngle,
                                           sb, Frame(b), boxB, b->x, b->y, b->imageXScale, b->imageYScale,
                                           b->imageAngle);
        return sa->CollideSprite(Frame(a), boxA, a->x, a->y, a->imageXScale, a->imageYScale, a->imageAngle, sb,
                                 Frame(b), boxB, b->x, b->y, b->imageXScale, b->imageYScale, b->imageAngle);
    }
    if (g_CollisionCompatMode) return true;
    return CoversCentre(a->bboxLeft, a->bboxRight, b->bboxLeft, b->bboxRight) &&
           CoversCentre(a->bboxTop, a->bboxBottom, b->bboxTop, b->bboxBottom);
}

bool CInstance_CollisionPoint(CInstance* i, float x, float y, bool precise) {
    if (!Usable(i)) return false;
    SkeletonAnimInstance* skeleton = Prepare(i);
    if (!BoxFinite(i)) return false;
    float e = g_CollisionCompatMode ? 1.0f : -0.00001f;
    // The box is half open: the left and top edges belong to it, the right and bottom ones do not.
    // In compat mode, adding 1 to the inclusive edge gives the same extent.
    if (!(i->bboxLeft <= x && x < i->bboxRight + e && i->bboxTop <= y && y < i->bboxBottom + e)) return false;
    const CSprite* s = Instance_CollisionSprite(i);
    if (!s) return false;
    if (s->rotated_bounds) {
        Quad q;
        CInstance_GetRotatedQuad(i, &q);
        if (!Quad_ContainsPoint(q, x, y)) return false;
    }
    if (precise && s->use_mask) {
        if (skeleton) {
            return skeleton->CollidePoint(Skeleton_InstancePlacement(*i), x, y, i);
        }
        float box[4] = {i->bboxLeft, i->bboxTop, i->bboxRight, i->bboxBottom};
        return s->CollidePoint(Frame(i), box, RoundI(i->x), RoundI(i->y), i->imageXScale, i->imageYScale,
                               i->imageAngle, RoundI(x), RoundI(y));
    }
    return true;
}

bool CInstance_CollisionRectangle(CInstance* i, float x1, float y1, float x2, float y2, bool precise) {
    if (!Usable(i)) return false;
    SkeletonAnimInstance* skeleton = Prepare(i);
    if (!BoxFinite(i)) return false;
    float e = g_CollisionCompatMode ? 1.0f : 0.0f;
    float lx = std::min(x1, x2), hx = std::max(x1, x2), ly = std::min(y1, y2), hy = std::max(y1, y2);
    // A rectangle that ends exactly on the left or top edge passes here; outside compat mode, the
    // pixel-centre rule at the end turns it away if the test gets that far.
    if (!(lx < i->bboxRight + e) || i->bboxLeft > hx || !(ly < i->bboxBottom + e) || i->bboxTop > hy) return false;
    const CSprite* s = Instance_CollisionSprite(i);
    if (!s) return false;
    if (s->rotated_bounds) {
        Quad q;
        CInstance_GetRotatedQuad(i, &q);
        if (!Quad_OverlapsQuad(q, RectQuad(lx, ly, hx, hy))) return false;
    }
    // A box taken from a posed skeleton sets this flag whatever the sprite's own mask setting, so
    // skeletons reach their precise test here.
    if (precise && (i->instanceFlags & IFLAG_PRECISE_MASK)) {
        float rect[4] = {lx, ly, hx, hy};
        if (g_CollisionCompatMode)
            for (float& v : rect) v = std::nearbyint(v);
        if (skeleton) {
            return skeleton->CollideRectangle(Skeleton_InstancePlacement(*i), rect[0], rect[1], rect[2], rect[3], i);
        }
        float box[4] = {i->bboxLeft, i->bboxTop, i->bboxRight, i->bboxBottom};
        return s->CollideRectangle(Frame(i), box, RoundI(i->x), RoundI(i->y), i->imageXScale, i->imageYScale,
                                   i->imageAngle, rect);
    }
    if (g_CollisionCompatMode) return true;
    return CoversCentre(lx, hx, i->bboxLeft, i->bboxRight) && CoversCentre(ly, hy, i->bboxTop, i->bboxBottom);
}

bool CInstance_CollisionLine(CInstance* i, float x1, float y1, float x2, float y2, bool precise) {
    if (!Usable(i) || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    SkeletonAnimInstance* skeleton = Prepare(i);
    if (!BoxFinite(i)) return false;
    float e = g_CollisionCompatMode ? 1.0f : -0.00001f;
    float lx = std::min(x1, x2), hx = std::max(x1, x2), ly = std::min(y1, y2), hy = std::max(y1, y2);
    if (!(lx < i->bboxRight + e) || i->bboxLeft > hx || !(ly < i->bboxBottom + e) || i->bboxTop > hy) return false;
    // The ends are about to be sorted and clipped, but the skeleton test needs the line as it was
    // given.
    const float sx1 = x1, sy1 = y1, sx2 = x2, sy2 = y2;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Moves the left end along the line to the box's left edge, then finds the height yr at the
    // right edge. For a line from (0, 0) to (100, 100) and a box of x 40 to 60 and y 0 to 20, the
    // heights are 40 and about 60. Both are below the box, so the line misses although its
    // bounding rectangle overlaps. The x2 != x1 checks keep vertical lines from dividing by zero.
    if (i->bboxLeft > x1 && x2 != x1) {
        y1 = y1 + (i->bboxLeft - x1) * (y2 - y1) / (x2 - x1);
        x1 = i->bboxLeft;
    }
    float yr = y2;
    if (i->bboxRight + e < x2 && x2 != x1) yr = y2 + (i->bboxRight + e - x2) * (y2 - y1) / (x2 - x1);
    if ((y1 < i->bboxTop && yr < i->bboxTop) || (y1 >= i->bboxBottom + e && yr >= i->bboxBottom + e)) return false;
    const CSprite* s = Instance_CollisionSprite(i);
    if (!s) return false;
    if (s->rotated_bounds) {
        Quad q;
        CInstance_GetRotatedQuad(i, &q);
        // The end point has to match yr: it is the box's right edge if the line runs past it, and
        // the line's own end otherwise.
        if (!Quad_OverlapsSegment(q, x1, y1, std::min(i->bboxRight + e, x2), yr)) return false;
    }
    if (precise && (i->instanceFlags & IFLAG_PRECISE_MASK)) {
        if (skeleton) {
            return skeleton->CollideLine(Skeleton_InstancePlacement(*i), sx1, sy1, sx2, sy2, i);
        }
        float box[4] = {i->bboxLeft, i->bboxTop, i->bboxRight, i->bboxBottom};
        return s->CollideLine(Frame(i), box, RoundI(i->x), RoundI(i->y), i->imageXScale, i->imageYScale,
                              i->imageAngle, RoundI(x1), RoundI(y1), RoundI(x2), RoundI(y2));
    }
    return true;
}

bool CInstance_CollisionEllipse(CInstance* i, float x1, float y1, float x2, float y2, bool precise) {
    if (!Usable(i) || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    SkeletonAnimInstance* skeleton = Prepare(i);
    if (!BoxFinite(i)) return false;
    float e = g_CollisionCompatMode ? 1.0f : -0.00001f;
    float lx = std::min(x1, x2), hx = std::max(x1, x2), ly = std::min(y1, y2), hy = std::max(y1, y2);
    if (!(lx < i->bboxRight + e) || i->bboxLeft > hx || !(ly < i->bboxBottom + e) || i->bboxTop > hy) return false;
    // An ellipse that rounds to no width or height is tested as a rectangle. This also keeps ax
    // and ay above zero for the divisions below; 10.2 and 10.4, for example, both round to 10.
    if (std::nearbyint(x1) == std::nearbyint(x2) || std::nearbyint(y1) == std::nearbyint(y2))
        return CInstance_CollisionRectangle(i, x1, y1, x2, y2, precise);
    float rect[4] = {std::nearbyint(lx), std::nearbyint(ly), std::nearbyint(hx), std::nearbyint(hy)};
    float cx = (rect[0] + rect[2]) * 0.5f, cy = (rect[1] + rect[3]) * 0.5f;
    float ax = (rect[2] - rect[0]) * 0.5f, ay = (rect[3] - rect[1]) * 0.5f;
    float ucx = (lx + hx) * 0.5f, ucy = (ly + hy) * 0.5f;
    bool outsideX = ucx < i->bboxLeft || ucx > i->bboxRight;
    bool outsideY = ucy < i->bboxTop || ucy > i->bboxBottom;
    // With the centre diagonally off the box, the box's nearest point is a corner, so some corner
    // must lie in the ellipse. For an ellipse from (0, 0) to (20, 20) and a box starting at (18,
    // 18), 0.8 squared twice is 1.28, above 1, so they miss. If the centre is level with the box
    // on either axis, the overlap found above is enough.
    if (outsideX && outsideY) {
        bool any = false;
        const float px[2] = {i->bboxLeft, i->bboxRight}, py[2] = {i->bboxTop, i->bboxBottom};
        for (float cxp : px)
            for (float cyp : py) {
                float dx = (cxp - cx) / ax, dy = (cyp - cy) / ay;
                if (dx * dx + dy * dy <= 1) any = true;
            }
        if (!any) return false;
    }
    const CSprite* s = Instance_CollisionSprite(i);
    if (!s) return false;
    if (s->rotated_bounds) {
        Quad q;
        CInstance_GetRotatedQuad(i, &q);
        // The quad test takes the unrounded centre and half-sizes, while the mask and skeleton
        // tests below receive the rounded rectangle.
        if (!Quad_OverlapsEllipse(q, ucx, ucy, (hx - lx) * 0.5f, (hy - ly) * 0.5f)) return false;
    }
    if (precise && (i->instanceFlags & IFLAG_PRECISE_MASK)) {
        if (skeleton) {
            return skeleton->CollideEllipse(Skeleton_InstancePlacement(*i), rect[0], rect[1], rect[2], rect[3], i);
        }
        float box[4] = {i->bboxLeft, i->bboxTop, i->bboxRight, i->bboxBottom};
        return s->CollideEllipse(Frame(i), box, RoundI(i->x), RoundI(i->y), i->imageXScale, i->imageYScale,
                                 i->imageAngle, rect);
    }
    return true;
}
