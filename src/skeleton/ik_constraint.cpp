// Inverse kinematics: one bone turned to point at a target, or a parent and child bone bent so
// the child's tip reaches it.
#include <cmath>

#include "skeleton/pose_math.h"
#include "skeleton/skeleton.h"

namespace skel {

using namespace pose;

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

struct Vec {
    float x, y;
};

Vec Apply(const Frame& m, float x, float y) { return Vec{m.a * x + m.b * y, m.c * x + m.d * y}; }

// The two-bone solution in the parent bone's parent space: the parent's rotation `theta1` and the
// angle `alpha` of the child's x axis in the parent's space, such that the child's tip, at
// parentShape (c + l2 u(alpha)) turned by theta1, lands at v (from the parent's origin) or as
// near as the chain reaches.
struct Solution {
    float theta1, alpha;
};

// Parent shapes with uniform scale and no shear (up to a reflection) keep angles, and the law of
// cosines solves the triangle directly.
bool Conformal(const Frame& q) {
    const float n1 = std::hypot(q.a, q.c), n2 = std::hypot(q.b, q.d);
    const float n = std::fmax(n1, n2);
    if (n <= 0) return false;
    return std::fabs(n1 - n2) <= 1e-4f * n && std::fabs(q.a * q.b + q.c * q.d) <= 1e-4f * n * n;
}

Solution SolveConformal(const Frame& q, Vec c, float l2, Vec v, int bend) {
    const float s = std::hypot(q.a, q.c);
    const float beta = Atan2Deg(q.c, q.a);
    const float sigma = q.Det() < 0 ? -1.0f : 1.0f;
    // In the parent's space with its reflection taken out, the triangle keeps its orientation.
    const float cx = c.x, cy = sigma * c.y;
    const float l1 = std::hypot(cx, cy);
    const float phi = Atan2Deg(cy, cx);
    const float tau = Atan2Deg(v.y, v.x);
    const float dd = std::hypot(v.x, v.y) / s;
    float cosDelta = (dd * dd - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    cosDelta = std::fmax(-1.0f, std::fmin(1.0f, cosDelta));
    const float delta = bend * std::acos(cosDelta) * kRadToDeg;
    const float tipAngle = phi + Atan2Deg(l2 * SinDeg(delta), l1 + l2 * CosDeg(delta));
    return Solution{tau - beta - tipAngle, sigma * (phi + delta)};
}

// A sheared or non-uniformly scaled parent maps the child's circle of reach to an ellipse: find
// the child angles whose tip lies at the target's distance, by sampling and bisection (the
// squared distance is a trigonometric polynomial of degree two: at most four such angles), and
// take the one bending the asked way; out of reach, the angle nearest to it.
Solution SolveGeneral(const Frame& q, Vec c, float l2, Vec v, int bend) {
    const Vec w = Apply(q, c.x, c.y);
    const float target = v.x * v.x + v.y * v.y;
    auto tip = [&](float angle) {
        const Vec m = Apply(q, std::cos(angle), std::sin(angle));
        return Vec{w.x + l2 * m.x, w.y + l2 * m.y};
    };
    auto h = [&](float angle) {
        const Vec t = tip(angle);
        return t.x * t.x + t.y * t.y - target;
    };
    auto bendOf = [&](float angle) {
        const Vec m = Apply(q, std::cos(angle), std::sin(angle));
        return w.x * m.y - w.y * m.x >= 0 ? 1 : -1;
    };
    constexpr int kSamples = 64;
    float chosen = 0, nearest = 0, nearestError = INFINITY;
    bool haveRoot = false, haveBend = false;
    float previous = h(0);
    for (int i = 1; i <= kSamples; ++i) {
        const float lo = kTwoPi * (i - 1) / kSamples, hi = kTwoPi * i / kSamples;
        const float value = h(hi);
        if (std::fabs(value) < nearestError) nearestError = std::fabs(value), nearest = hi;
        if ((previous <= 0) != (value <= 0) && !haveBend) {
            float a = lo, b = hi, ha = previous;
            for (int k = 0; k < 40; ++k) {
                const float mid = 0.5f * (a + b), hm = h(mid);
                if ((ha <= 0) == (hm <= 0)) a = mid, ha = hm;
                else b = mid;
            }
            const float root = 0.5f * (a + b);
            if (bendOf(root) == bend) chosen = root, haveBend = haveRoot = true;
            else if (!haveRoot) chosen = root, haveRoot = true;
        }
        previous = value;
    }
    if (!haveRoot) {
        // Out of reach: refine the nearest extremum of the distance.
        float a = nearest - kTwoPi / kSamples, b = nearest + kTwoPi / kSamples;
        for (int k = 0; k < 60; ++k) {
            const float m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
            if (std::fabs(h(m1)) < std::fabs(h(m2))) b = m2;
            else a = m1;
        }
        chosen = 0.5f * (a + b);
    }
    const Vec t = tip(chosen);
    return Solution{Atan2Deg(v.y, v.x) - Atan2Deg(t.y, t.x), chosen * kRadToDeg};
}

// The farthest the chain reaches from the parent's origin.
float Reach(const Frame& q, Vec c, float l2) {
    const Vec w = Apply(q, c.x, c.y);
    if (Conformal(q)) return std::hypot(w.x, w.y) + l2 * std::hypot(q.a, q.c);
    float best = 0;
    for (int i = 0; i < 256; ++i) {
        const float angle = kTwoPi * i / 256;
        const Vec m = Apply(q, std::cos(angle), std::sin(angle));
        best = std::fmax(best, std::hypot(w.x + l2 * m.x, w.y + l2 * m.y));
    }
    return best;
}

}  // namespace

void IkConstraint::SetToSetupPose() {
    bendDirection = data->bendDirection;
    compress = data->compress;
    stretch = data->stretch;
    mix = data->mix;
    softness = data->softness;
}

void IkConstraint::Update() {
    if (mix == 0) return;
    if (bones.size() == 1)
        Ik_Apply(*bones[0], target->worldX, target->worldY, compress, stretch, data->uniform, mix);
    else if (bones.size() == 2)
        Ik_Apply(*bones[0], *bones[1], target->worldX, target->worldY, bendDirection, stretch, data->uniform, softness,
                 mix);
}

void Ik_Apply(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform, float alpha) {
    float sx, sy;
    SkeletonScale(*bone.skeleton, sx, sy);
    const Frame skeletonScale{sx, 0, 0, sy, 0, 0};
    const Inherit mode = bone.parent ? bone.data->inherit : Inherit::Normal;

    // The frame the bone's local x axis is turned in, and the one its length is measured in.
    Frame turn = ParentFrame(bone), measure = turn;
    float rotationOffset = 0;
    switch (mode) {
        case Inherit::Normal:
            break;
        case Inherit::OnlyTranslation:
            turn = measure = skeletonScale;
            break;
        case Inherit::NoRotationOrReflection: {
            const Frame np = NoRotationParent(Unscaled(*bone.parent, sx, sy), rotationOffset);
            turn = measure = Frame{sx * np.a, sx * np.b, sy * np.c, sy * np.d, 0, 0};
            break;
        }
        case Inherit::NoScale:
        case Inherit::NoScaleOrReflection:
            // The direction through the parent (exact without x shear); the length is the bone's own.
            measure = skeletonScale;
            break;
    }
    turn.x = turn.y = measure.x = measure.y = 0;
    float tx, ty;
    if (!turn.ToLocal(targetX - bone.worldX, targetY - bone.worldY, tx, ty)) return;
    float rotationIK = Atan2Deg(ty, tx) - bone.ashearX - bone.arotation + rotationOffset;
    if (bone.ascaleX < 0) rotationIK += 180;
    rotationIK = WrapDegrees(rotationIK);

    float scaleX = bone.ascaleX, scaleY = bone.ascaleY;
    if (compress || stretch) {
        float mx, my;
        const float b = bone.data->length * std::fabs(scaleX);
        if (b > 0.0001f && measure.ToLocal(targetX - bone.worldX, targetY - bone.worldY, mx, my)) {
            const float dd = std::hypot(mx, my);
            if ((compress && dd < b) || (stretch && dd > b)) {
                const float s = (dd / b - 1) * alpha + 1;
                scaleX *= s;
                if (uniform) scaleY *= s;
            }
        }
    }
    bone.UpdateWorldTransformWith(bone.ax, bone.ay, bone.arotation + rotationIK * alpha, scaleX, scaleY, bone.ashearX,
                                  bone.ashearY);
}

// The parent is taken as inheriting normally (the editor allows no other mode on IK bones).
void Ik_Apply(Bone& parent, Bone& child, float targetX, float targetY, int bendDirection, bool stretch, bool uniform,
              float softness, float alpha) {
    const int bend = bendDirection < 0 ? -1 : 1;
    Frame space = ParentFrame(parent);
    float vx, vy;
    if (!space.ToLocal(targetX, targetY, vx, vy)) return;
    Vec v{vx - parent.ax, vy - parent.ay};  // target from the parent's origin, in the parent's parent space

    float psx = parent.ascaleX, psy = parent.ascaleY;
    Frame q = LocalMatrix(0, psx, psy, parent.ashearX, parent.ashearY);
    const Vec c{child.ax, child.ay};
    const float l2 = child.data->length * std::fabs(child.ascaleX);
    // The angle of the child's x axis in the parent's space, less its rotation.
    const float childOffset = child.ashearX + (child.ascaleX < 0 ? 180.0f : 0.0f);

    const float dd = std::hypot(v.x, v.y);
    const float reach = Reach(q, c, l2);
    float stretchBy = 1;
    if (softness > 0 && reach > 0 && dd > reach - softness) {
        // The last `softness` of the reach eases toward full extension without reaching it:
        // reach - softness e^-(d - (reach - softness)) / softness, equal in value and slope where
        // the ease starts. With stretch the chain lengthens to take the target at that bend.
        const float edge = reach - softness;
        const float eased = reach - softness * std::exp(-(dd - edge) / softness);
        if (stretch) {
            stretchBy = dd / eased;
        } else {
            v.x *= eased / dd;
            v.y *= eased / dd;
        }
    } else if (stretch && reach > 0 && dd > reach) {
        stretchBy = dd / reach;
    }
    if (stretchBy != 1) {
        stretchBy = (stretchBy - 1) * alpha + 1;
        psx *= stretchBy;
        if (uniform) psy *= stretchBy;
        q = LocalMatrix(0, psx, psy, parent.ashearX, parent.ashearY);
    }

    const Vec w = Apply(q, c.x, c.y);
    const float l1 = std::hypot(w.x, w.y);
    float theta1 = parent.arotation, theta2 = child.arotation;
    if (l2 <= 0.0001f) {
        // No child length: point the child's origin at the target.
        if (l1 > 0.0001f) theta1 = Atan2Deg(v.y, v.x) - Atan2Deg(w.y, w.x);
    } else if (l1 <= 0.0001f) {
        // The child sits on the parent's origin: only its own turn reaches.
        const float cr = CosDeg(-theta1), sr = SinDeg(-theta1);
        const Vec local{cr * v.x - sr * v.y, sr * v.x + cr * v.y};
        float lx, ly;
        if (q.ToLocal(local.x, local.y, lx, ly)) theta2 = Atan2Deg(ly - c.y, lx - c.x) - childOffset;
    } else {
        const Solution s = Conformal(q) ? SolveConformal(q, c, l2, v, bend) : SolveGeneral(q, c, l2, v, bend);
        theta1 = s.theta1;
        theta2 = s.alpha - childOffset;
    }

    const float rotation1 = parent.arotation + WrapDegrees(theta1 - parent.arotation) * alpha;
    parent.UpdateWorldTransformWith(parent.ax, parent.ay, rotation1, psx, psy, parent.ashearX, parent.ashearY);
    const float rotation2 = child.arotation + WrapDegrees(theta2 - child.arotation) * alpha;
    child.UpdateWorldTransformWith(child.ax, child.ay, rotation2, child.ascaleX, child.ascaleY, child.ashearX,
                                   child.ashearY);
}

}  // namespace skel
