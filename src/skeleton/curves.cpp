#include "skeleton/curves.h"

#include <algorithm>

namespace skel {

namespace {

constexpr int kBezierFloats = kBezierSamples * 2;

}  // namespace

void Timeline_InitCurves(Timeline& timeline, int frameCount) {
    timeline.curves.assign(frameCount > 0 ? frameCount : 0, kCurveLinear);
    timeline.bezier.clear();
}

void Timeline_SetStepped(Timeline& timeline, int frame) {
    if (frame >= 0 && frame < static_cast<int>(timeline.curves.size())) timeline.curves[frame] = kCurveStepped;
}

// The cubic is sampled at kBezierSamples inner, equal steps of its parameter; the reading side
// interpolates linearly between (t0, v0), the samples and (t1, v1) by time. A curve that runs
// backwards in time (control points outside the keys' interval) still gives samples whose times
// never decrease: each is held at least at the one before.
void Timeline_SetBezier(Timeline& timeline, int frame, int value, float t0, float v0, float cx1, float cy1,
                        float cx2, float cy2, float t1, float v1) {
    if (frame < 0 || frame >= static_cast<int>(timeline.curves.size())) return;
    const size_t start = timeline.bezier.size();
    if (value == 0) timeline.curves[frame] = kCurveBezier + static_cast<uint32_t>(start);
    timeline.bezier.resize(start + kBezierFloats);
    float* out = timeline.bezier.data() + start;
    float last = t0;
    for (int i = 1; i <= kBezierSamples; ++i) {
        const float s = static_cast<float>(i) / (kBezierSamples + 1), r = 1 - s;
        const float a = r * r * r, b = 3 * r * r * s, c = 3 * r * s * s, d = s * s * s;
        float x = a * t0 + b * cx1 + c * cx2 + d * t1;
        x = std::clamp(x, last, std::max(last, t1));
        last = x;
        out[(i - 1) * 2] = x;
        out[(i - 1) * 2 + 1] = a * v0 + b * cy1 + c * cy2 + d * v1;
    }
}

int Timeline_Search(const Timeline& timeline, float time) {
    const int count = timeline.FrameCount();
    const int entries = timeline.entries;
    const float* frames = timeline.frames.data();
    // Few keys a timeline in practice; a binary search for long ones.
    if (count <= 16) {
        int i = 1;
        while (i < count && frames[i * entries] <= time) ++i;
        return i - 1;
    }
    int lo = 0, hi = count - 1;  // frames[lo] <= time or lo == 0
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (frames[mid * entries] <= time)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

namespace {

// Between (t0, v0) and (t1, v1) along the bezier samples starting at `start`.
float SampledValue(const Timeline& timeline, size_t start, float t0, float v0, float t1, float v1, float time) {
    if (start + kBezierFloats > timeline.bezier.size()) return v0;
    const float* s = timeline.bezier.data() + start;
    float px = t0, py = v0;
    for (int i = 0; i < kBezierSamples; ++i) {
        const float x = s[i * 2], y = s[i * 2 + 1];
        if (time < x) {
            const float span = x - px;
            return span > 0 ? py + (time - px) / span * (y - py) : y;
        }
        px = x;
        py = y;
    }
    const float span = t1 - px;
    return span > 0 ? py + (time - px) / span * (v1 - py) : v1;
}

}  // namespace

float Timeline_CurveValue(const Timeline& timeline, int frame, int value, float time) {
    const int entries = timeline.entries;
    const float* frames = timeline.frames.data();
    const int at = frame * entries;
    const float v0 = frames[at + 1 + value];
    if (frame + 1 >= timeline.FrameCount()) return v0;
    const uint32_t curve = frame < static_cast<int>(timeline.curves.size()) ? timeline.curves[frame] : kCurveLinear;
    if (curve == kCurveStepped) return v0;
    const float t0 = frames[at], t1 = frames[at + entries], v1 = frames[at + entries + 1 + value];
    if (curve == kCurveLinear) {
        const float span = t1 - t0;
        if (span <= 0) return v1;
        return v0 + (time - t0) / span * (v1 - v0);
    }
    return SampledValue(timeline, curve - kCurveBezier + static_cast<size_t>(value) * kBezierFloats, t0, v0, t1, v1,
                        time);
}

float Timeline_CurvePercent(const Timeline& timeline, int frame, float time) {
    const int entries = timeline.entries;
    if (frame < 0 || frame + 1 >= timeline.FrameCount()) return 0;
    const uint32_t curve = frame < static_cast<int>(timeline.curves.size()) ? timeline.curves[frame] : kCurveLinear;
    if (curve == kCurveStepped) return 0;
    const float t0 = timeline.frames[frame * entries], t1 = timeline.frames[(frame + 1) * entries];
    if (curve == kCurveLinear) {
        const float span = t1 - t0;
        return span > 0 ? (time - t0) / span : 1;
    }
    return SampledValue(timeline, curve - kCurveBezier, t0, 0, t1, 1, time);
}

}  // namespace skel
