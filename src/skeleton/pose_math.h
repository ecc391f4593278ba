// Small helpers shared by the posing code: angles in degrees, and the frame a bone's local values
// are mapped through (its parent's world transform, or the skeleton's scale and position for the
// root). Internal to the kit.
#pragma once

#include <cmath>

#include "skeleton/skeleton.h"

namespace skel::pose {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

inline float CosDeg(float degrees) { return std::cos(degrees * kDegToRad); }
inline float SinDeg(float degrees) { return std::sin(degrees * kDegToRad); }
inline float Atan2Deg(float y, float x) { return std::atan2(y, x) * kRadToDeg; }

// The same angle in (-180, 180].
inline float WrapDegrees(float degrees) {
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180) degrees -= 360;
    else if (degrees <= -180) degrees += 360;
    return degrees;
}

// The skeleton's own scale as world computations use it: y negated while y-down is on.
inline void SkeletonScale(const Skeleton& skeleton, float& sx, float& sy) {
    sx = skeleton.scaleX;
    sy = YDown() ? -skeleton.scaleY : skeleton.scaleY;
}

// A 2x2 matrix with an origin: (a, c) is the image of the x axis, (b, d) of the y axis.
struct Frame {
    float a = 1, b = 0, c = 0, d = 1, x = 0, y = 0;

    float Det() const { return a * d - b * c; }
    // The point of this frame's space at world (wx, wy); false (and nothing written) when the
    // matrix is singular.
    bool ToLocal(float wx, float wy, float& lx, float& ly) const {
        const float det = Det();
        if (det == 0) return false;
        const float dx = wx - x, dy = wy - y;
        lx = (dx * d - dy * b) / det;
        ly = (dy * a - dx * c) / det;
        return true;
    }
};

// The frame a bone's local values are mapped through.
inline Frame ParentFrame(const Bone& bone) {
    Frame f;
    if (const Bone* p = bone.parent) {
        f.a = p->a, f.b = p->b, f.c = p->c, f.d = p->d, f.x = p->worldX, f.y = p->worldY;
    } else {
        float sx, sy;
        SkeletonScale(*bone.skeleton, sx, sy);
        f.a = sx, f.b = 0, f.c = 0, f.d = sy, f.x = bone.skeleton->x, f.y = bone.skeleton->y;
    }
    return f;
}

inline Frame WorldFrame(const Bone& bone) { return Frame{bone.a, bone.b, bone.c, bone.d, bone.worldX, bone.worldY}; }

// The linear part of a local transform: R(rotation) times the shears and scales.
Frame LocalMatrix(float rotation, float scaleX, float scaleY, float shearX, float shearY);
// A parent's matrix with the skeleton's own scale (sx, sy as SkeletonScale gives) taken out.
Frame Unscaled(const Bone& parent, float sx, float sy);
// An unscaled parent as a bone that inherits neither rotation nor reflection sees it, with the
// parent's rotation `pr` (degrees) that the bone's own rotation is measured against.
Frame NoRotationParent(const Frame& unscaledParent, float& pr);
// The product m l of two linear parts.
Frame Multiply(const Frame& m, const Frame& l);

}  // namespace skel::pose
