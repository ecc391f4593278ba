// The path constraint: bones laid along the path attachment shown on the target slot, one after
// the other from a start position, spaced by their lengths or by fixed or proportional amounts,
// and turned along the path's tangent or toward the next bone.
//
// A path is a run of cubic bezier curves through its points; the vertices are, per point, the
// incoming handle, the point and the outgoing handle, so curve i runs from vertex 3i + 1 through
// 3i + 2 and 3i + 3 to 3i + 4 (a closed path's last curve wraps to the first point). Distances
// along the path are arc lengths: with constant speed they are measured on the curves as posed
// (each curve split into kSegments chords, so a bone lands where the distance says whatever the
// handles' spacing); without, the attachment's `lengths` pick the curve and the distance into it
// is a fraction of the curve's parameter, so bones bunch where the handles are close. Positions
// before the start or past the end of an open path continue along its end tangents; a closed
// path wraps around.
//
// Position and spacing in percent modes are fractions of the path's length (1 the whole path).
// Proportional spacing spreads `spacing` x the path's length over the bones in proportion to
// their lengths.
#include <algorithm>
#include <cmath>

#include "skeleton/geometry.h"
#include "skeleton/pose_math.h"
#include "skeleton/skeleton.h"

namespace skel {

using namespace pose;

namespace {

constexpr int kSegments = 10;

struct Curve {
    float x1, y1, cx1, cy1, cx2, cy2, x2, y2;

    void Point(float t, float& x, float& y) const {
        const float u = 1 - t, uu = u * u, tt = t * t;
        const float w0 = uu * u, w1 = 3 * uu * t, w2 = 3 * u * tt, w3 = tt * t;
        x = w0 * x1 + w1 * cx1 + w2 * cx2 + w3 * x2;
        y = w0 * y1 + w1 * cy1 + w2 * cy2 + w3 * y2;
    }
    // The direction of travel at t (degrees). Where the derivative vanishes (a handle on its
    // point) the direction is that of the next control point that differs, from the near end.
    float Tangent(float t) const {
        const float u = 1 - t;
        const float dx = 3 * u * u * (cx1 - x1) + 6 * u * t * (cx2 - cx1) + 3 * t * t * (x2 - cx2);
        const float dy = 3 * u * u * (cy1 - y1) + 6 * u * t * (cy2 - cy1) + 3 * t * t * (y2 - cy2);
        const float size = std::fabs(x2 - x1) + std::fabs(y2 - y1) + std::fabs(cx1 - x1) + std::fabs(cy1 - y1) +
                           std::fabs(cx2 - x2) + std::fabs(cy2 - y2);
        if (std::fabs(dx) + std::fabs(dy) > 1e-6f * size) return Atan2Deg(dy, dx);
        const float fromStart[] = {cx1 - x1, cy1 - y1, cx2 - x1, cy2 - y1, x2 - x1, y2 - y1};
        const float toEnd[] = {x2 - cx2, y2 - cy2, x2 - cx1, y2 - cy1, x2 - x1, y2 - y1};
        const float* candidates = t < 0.5f ? fromStart : toEnd;
        for (int i = 0; i < 3; ++i) {
            const float cx = candidates[i * 2], cy = candidates[i * 2 + 1];
            if (std::fabs(cx) + std::fabs(cy) > 1e-6f * size) return Atan2Deg(cy, cx);
        }
        return 0;
    }
};

Curve CurveAt(const std::vector<float>& world, int vertexCount, int curve) {
    auto vx = [&](int v) { return world[(v % vertexCount) * 2]; };
    auto vy = [&](int v) { return world[(v % vertexCount) * 2 + 1]; };
    const int v = curve * 3 + 1;
    return Curve{vx(v), vy(v), vx(v + 1), vy(v + 1), vx(v + 2), vy(v + 2), vx(v + 3), vy(v + 3)};
}

}  // namespace

void PathConstraint::SetToSetupPose() {
    position = data->position;
    spacing = data->spacing;
    mixRotate = data->mixRotate;
    mixX = data->mixX;
    mixY = data->mixY;
}

void PathConstraint::Update() {
    const Attachment* attachment = target->attachment;
    if (!attachment || attachment->type != AttachmentType::Path) return;
    if (mixRotate == 0 && mixX == 0 && mixY == 0) return;
    const PathAttachment& path = *static_cast<const PathAttachment*>(attachment);
    const PathConstraintData& d = *data;

    const int vertexCount = path.worldVerticesLength / 2;
    const int curveCount = path.closed ? vertexCount / 3 : vertexCount / 3 - 1;
    if (curveCount < 1 || bones.empty()) return;
    world.resize(path.worldVerticesLength);
    VertexAttachment_ComputeWorldVertices(path, *target, 0, path.worldVerticesLength, world.data(), 0, 2);

    // Cumulative curve lengths, and with constant speed the cumulative chord lengths within each
    // curve.
    curves.resize(curveCount);
    // The attachment holds a length a point (vertex count / 3): an open path's first curveCount
    // are its curves'.
    const bool measured = path.constantSpeed || static_cast<int>(path.lengths.size()) < curveCount;
    if (measured) {
        segments.resize(static_cast<size_t>(curveCount) * (kSegments + 1));
        float total = 0;
        for (int i = 0; i < curveCount; ++i) {
            const Curve curve = CurveAt(world, vertexCount, i);
            float* seg = &segments[static_cast<size_t>(i) * (kSegments + 1)];
            float px = curve.x1, py = curve.y1, along = 0;
            seg[0] = 0;
            for (int k = 1; k <= kSegments; ++k) {
                float x, y;
                curve.Point(static_cast<float>(k) / kSegments, x, y);
                along += std::hypot(x - px, y - py);
                seg[k] = along;
                px = x, py = y;
            }
            total += along;
            curves[i] = total;
        }
    } else {
        std::copy(path.lengths.begin(), path.lengths.begin() + curveCount, curves.begin());
    }
    const float pathLength = curves[curveCount - 1];

    // Where each bone starts along the path, and one more place past the last bone's tip.
    const int boneCount = static_cast<int>(bones.size());
    lengths.resize(boneCount);
    float lengthSum = 0;
    for (int i = 0; i < boneCount; ++i) {
        const Bone& b = *bones[i];
        lengths[i] = b.data->length * std::hypot(b.a, b.c);
        lengthSum += lengths[i];
    }
    spaces.resize(boneCount);
    for (int i = 0; i < boneCount; ++i) {
        switch (d.spacingMode) {
            case SpacingMode::Length: spaces[i] = lengths[i] + spacing; break;
            case SpacingMode::Fixed: spaces[i] = spacing; break;
            case SpacingMode::Percent: spaces[i] = spacing * pathLength; break;
            case SpacingMode::Proportional:
                spaces[i] = lengthSum > 0 ? spacing * pathLength * lengths[i] / lengthSum : 0;
                break;
        }
    }

    // Position (x, y) and direction of travel at each place.
    positions.resize(static_cast<size_t>(boneCount + 1) * 3);
    float along = d.positionMode == PositionMode::Percent ? position * pathLength : position;
    for (int i = 0; i <= boneCount; ++i) {
        float* out = &positions[static_cast<size_t>(i) * 3];
        float s = along;
        if (i < boneCount) along += spaces[i];
        if (path.closed) {
            if (pathLength > 0) {
                s = std::fmod(s, pathLength);
                if (s < 0) s += pathLength;
            } else {
                s = 0;
            }
        } else if (s < 0 || s > pathLength) {
            // Past an end: straight on along the end's tangent.
            const bool before = s < 0;
            const Curve curve = CurveAt(world, vertexCount, before ? 0 : curveCount - 1);
            const float angle = curve.Tangent(before ? 0 : 1);
            const float over = before ? s : s - pathLength;
            out[0] = (before ? curve.x1 : curve.x2) + over * CosDeg(angle);
            out[1] = (before ? curve.y1 : curve.y2) + over * SinDeg(angle);
            out[2] = angle;
            continue;
        }
        const int curve = std::min(static_cast<int>(std::lower_bound(curves.begin(), curves.end(), s) - curves.begin()),
                                   curveCount - 1);
        const float start = curve > 0 ? curves[curve - 1] : 0;
        const float into = s - start, curveLength = curves[curve] - start;
        float t = 0;
        if (measured && path.constantSpeed) {
            const float* seg = &segments[static_cast<size_t>(curve) * (kSegments + 1)];
            int k = 1;
            while (k < kSegments && seg[k] < into) ++k;
            const float span = seg[k] - seg[k - 1];
            t = (k - 1 + (span > 0 ? std::clamp((into - seg[k - 1]) / span, 0.0f, 1.0f) : 0)) / kSegments;
        } else if (curveLength > 0) {
            t = std::clamp(into / curveLength, 0.0f, 1.0f);
        }
        const Curve c = CurveAt(world, vertexCount, curve);
        c.Point(t, out[0], out[1]);
        out[2] = c.Tangent(t);
    }

    // A reflected path mirrors the angle the offset adds.
    const Bone& pathBone = *target->bone;
    const float offsetRotation =
        d.offsetRotation * (pathBone.a * pathBone.d - pathBone.b * pathBone.c < 0 ? -1.0f : 1.0f);
    const bool tangents = d.rotateMode == RotateMode::Tangent;
    for (int i = 0; i < boneCount; ++i) {
        Bone& b = *bones[i];
        const float* p = &positions[static_cast<size_t>(i) * 3];
        b.worldX += (p[0] - b.worldX) * mixX;
        b.worldY += (p[1] - b.worldY) * mixY;
        if (mixRotate != 0) {
            float angle = p[2];
            if (!tangents) {
                // Toward the next bone's place.
                const float* next = p + 3;
                const float dx = next[0] - b.worldX, dy = next[1] - b.worldY;
                angle = Atan2Deg(dy, dx);
                if (d.rotateMode == RotateMode::ChainScale && lengths[i] > 0.00001f) {
                    const float k = (std::hypot(dx, dy) / lengths[i] - 1) * mixRotate + 1;
                    b.a *= k, b.c *= k;
                }
            }
            b.RotateWorld(WrapDegrees(angle - Atan2Deg(b.c, b.a) + offsetRotation) * mixRotate);
        }
        b.UpdateAppliedTransform();
    }
}

}  // namespace skel
