// The transform constraint: bones take the target bone's rotation, position, scale and shear, by
// the constraint's mixes, plus its offsets. Absolute: moved toward the target's values; relative:
// the target's values added to their own. World: on world transforms; local: on applied values.
#include <cmath>

#include "skeleton/pose_math.h"
#include "skeleton/skeleton.h"

namespace skel {

using namespace pose;

namespace {

// The rotation and shear offsets as the world variants add them: a reflected target mirrors them.
void AngleOffsets(const TransformConstraint& tc, float& rotation, float& shearY) {
    const Bone& t = *tc.target;
    const float reflect = t.a * t.d - t.b * t.c < 0 ? -1.0f : 1.0f;
    rotation = tc.data->offsetRotation * reflect;
    shearY = tc.data->offsetShearY * reflect;
}

// On world transforms. Absolute: each property moves toward the target's (plus the offset) by
// its mix; relative: the target's (plus the offset) is added, by its mix.
void ApplyWorld(TransformConstraint& tc, bool relative) {
    const TransformConstraintData& d = *tc.data;
    const Bone& t = *tc.target;
    float offsetRotation, offsetShearY;
    AngleOffsets(tc, offsetRotation, offsetShearY);
    const float targetScaleX = std::hypot(t.a, t.c), targetScaleY = std::hypot(t.b, t.d);
    // How far the target's axes are from square.
    const float targetShear = WrapDegrees(Atan2Deg(t.d, t.b) - Atan2Deg(t.c, t.a) - 90);
    for (Bone* bone : tc.bones) {
        Bone& b = *bone;
        if (tc.mixRotate != 0) {
            float r = Atan2Deg(t.c, t.a) + offsetRotation;
            if (!relative) r -= Atan2Deg(b.c, b.a);
            b.RotateWorld(WrapDegrees(r) * tc.mixRotate);
        }
        if (tc.mixX != 0 || tc.mixY != 0) {
            float tx, ty;
            t.LocalToWorld(d.offsetX, d.offsetY, tx, ty);
            if (!relative) tx -= b.worldX, ty -= b.worldY;
            b.worldX += tx * tc.mixX;
            b.worldY += ty * tc.mixY;
        }
        // An axis is scaled by k toward (or by) the target's length on that axis.
        auto scaleBy = [relative](float length, float targetLength, float offset, float mix) {
            if (relative) return (targetLength - 1 + offset) * mix + 1;
            return length > 0.00001f ? (length + (targetLength - length + offset) * mix) / length : 1.0f;
        };
        if (tc.mixScaleX != 0) {
            const float k = scaleBy(std::hypot(b.a, b.c), targetScaleX, d.offsetScaleX, tc.mixScaleX);
            b.a *= k, b.c *= k;
        }
        if (tc.mixScaleY != 0) {
            const float k = scaleBy(std::hypot(b.b, b.d), targetScaleY, d.offsetScaleY, tc.mixScaleY);
            b.b *= k, b.d *= k;
        }
        if (tc.mixShearY != 0) {
            // The y axis turns so the angle between the axes moves toward (or by) the target's shear.
            const float by = Atan2Deg(b.d, b.b);
            float shear = targetShear;
            if (!relative) shear = WrapDegrees(shear - (by - Atan2Deg(b.c, b.a) - 90));
            const float r = by + (shear + offsetShearY) * tc.mixShearY;
            const float s = std::hypot(b.b, b.d);
            b.b = CosDeg(r) * s, b.d = SinDeg(r) * s;
        }
        b.UpdateAppliedTransform();
    }
}

void ApplyAbsoluteLocal(TransformConstraint& tc) {
    const TransformConstraintData& d = *tc.data;
    const Bone& t = *tc.target;
    for (Bone* bone : tc.bones) {
        Bone& b = *bone;
        const float rotation = b.arotation + WrapDegrees(t.arotation - b.arotation + d.offsetRotation) * tc.mixRotate;
        const float x = b.ax + (t.ax - b.ax + d.offsetX) * tc.mixX;
        const float y = b.ay + (t.ay - b.ay + d.offsetY) * tc.mixY;
        const float scaleX = b.ascaleX + (t.ascaleX - b.ascaleX + d.offsetScaleX) * tc.mixScaleX;
        const float scaleY = b.ascaleY + (t.ascaleY - b.ascaleY + d.offsetScaleY) * tc.mixScaleY;
        const float shearY = b.ashearY + WrapDegrees(t.ashearY - b.ashearY + d.offsetShearY) * tc.mixShearY;
        b.UpdateWorldTransformWith(x, y, rotation, scaleX, scaleY, b.ashearX, shearY);
    }
}

void ApplyRelativeLocal(TransformConstraint& tc) {
    const TransformConstraintData& d = *tc.data;
    const Bone& t = *tc.target;
    for (Bone* bone : tc.bones) {
        Bone& b = *bone;
        const float rotation = b.arotation + (t.arotation + d.offsetRotation) * tc.mixRotate;
        const float x = b.ax + (t.ax + d.offsetX) * tc.mixX;
        const float y = b.ay + (t.ay + d.offsetY) * tc.mixY;
        const float scaleX = b.ascaleX * ((t.ascaleX - 1 + d.offsetScaleX) * tc.mixScaleX + 1);
        const float scaleY = b.ascaleY * ((t.ascaleY - 1 + d.offsetScaleY) * tc.mixScaleY + 1);
        const float shearY = b.ashearY + (t.ashearY + d.offsetShearY) * tc.mixShearY;
        b.UpdateWorldTransformWith(x, y, rotation, scaleX, scaleY, b.ashearX, shearY);
    }
}

}  // namespace

void TransformConstraint::SetToSetupPose() {
    mixRotate = data->mixRotate;
    mixX = data->mixX;
    mixY = data->mixY;
    mixScaleX = data->mixScaleX;
    mixScaleY = data->mixScaleY;
    mixShearY = data->mixShearY;
}

void TransformConstraint::Update() {
    if (mixRotate == 0 && mixX == 0 && mixY == 0 && mixScaleX == 0 && mixScaleY == 0 && mixShearY == 0) return;
    if (data->local) {
        if (data->relative) ApplyRelativeLocal(*this);
        else ApplyAbsoluteLocal(*this);
    } else {
        ApplyWorld(*this, data->relative);
    }
}

}  // namespace skel
