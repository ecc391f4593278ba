// Reference models of the animation curves and the parameter tracks: each written out plainly from
// what the curves and tracks must do (a channel's samples by curve type, read by the halving
// search; a track's sample rows from its keyframes, read, blended and integrated; the keyframe
// searches as scans over the keys), then compared with the runner over seeded random curves and
// keyframes and the edge values between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/keyframe_search.h"
#include "anim/sequence_model.h"
#include "anim/track_sampling.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/model_rng.h"

// Named, not anonymous: the unity build puts this file beside others whose helpers share names.
namespace anim_model {

struct Pt {
    float x, y;
};

struct PointDef {
    float x, value, inDx, inDy, outDx, outDy;
};

// ---- the curve model -----------------------------------------------------------------------------

// The samples of a channel by curve type: the points themselves, a centripetal Catmull-Rom spline
// through values normalised to 0..1, or cubic Bezier segments between each point's handles.
std::vector<Pt> ModelCurveSamples(int type, int iterations, const std::vector<PointDef>& points) {
    std::vector<Pt> out;
    const size_t n = points.size();
    if (type == 1) {
        if (n < 2) return out;
        float lo = 3.4028235e38f, hi = 1.1754944e-38f;
        for (const PointDef& p : points) lo = std::min(lo, p.value), hi = std::max(hi, p.value);
        const float scale = hi - lo > 1.0f ? hi - lo : 1.0f;
        std::vector<Pt> w(n + 2);
        for (size_t k = 0; k < n; ++k) w[k + 1] = {points[k].x, (points[k].value - lo) * (1.0f / scale)};
        w[0] = w[1];
        w[n + 1] = w[n];
        auto mix = [](double a, Pt p, double b, Pt q) {
            return Pt{static_cast<float>(a * p.x + b * q.x), static_cast<float>(a * p.y + b * q.y)};
        };
        auto knot = [](Pt a, Pt b) {
            const float dx = b.x - a.x, dy = b.y - a.y;
            float d2 = dx * dx + dy * dy;
            if (d2 == 0.0f) d2 = 0.0001f;
            return std::pow(std::sqrt(static_cast<double>(d2)), 0.5);
        };
        for (size_t s = 0; s + 1 < n; ++s) {
            const Pt P0 = w[s], P1 = w[s + 1], P2 = w[s + 2], P3 = w[s + 3];
            const double t0 = 0, t1 = t0 + knot(P0, P1), t2 = t1 + knot(P1, P2), t3 = t2 + knot(P2, P3);
            if (iterations <= 0) continue;
            const double step = (t2 - t1) / iterations;
            float prev = P1.x;
            for (int j = 0; j < iterations; ++j) {
                const double t = j * step + t1;
                const Pt A1 = mix((t1 - t) / t1, P0, t / t1, P1);
                const Pt A2 = mix((t2 - t) / (t2 - t1), P1, (t - t1) / (t2 - t1), P2);
                const Pt A3 = mix((t3 - t) / (t3 - t2), P2, (t - t2) / (t3 - t2), P3);
                const Pt B1 = mix((t2 - t) / t2, A1, t / t2, A2);
                const Pt B2 = mix((t3 - t) / (t3 - t1), A2, (t - t1) / (t3 - t1), A3);
                const Pt C = mix((t2 - t) / (t2 - t1), B1, (t - t1) / (t2 - t1), B2);
                float x = C.x;
                if (!(x > prev)) x = prev;
                if (!(P2.x > x)) x = P2.x;
                prev = x;
                out.push_back({x, C.y * scale + lo});
            }
        }
        out.push_back({points.back().x, points.back().value});
        return out;
    }
    if (type == 2) {
        if (n < 2) return out;
        const int k = 2 * iterations;
        const float step = 1.0f / static_cast<float>(k);
        for (size_t i = 0; i + 1 < n; ++i) {
            const Pt P0{points[i].x, points[i].value}, P3{points[i + 1].x, points[i + 1].value};
            const Pt C1{P0.x + points[i].outDx, P0.y + points[i].outDy};
            const Pt C2{P3.x + points[i + 1].inDx, P3.y + points[i + 1].inDy};
            for (int j = 0; j < k; ++j) {
                const float t = static_cast<float>(j) * step, u = 1.0f - t;
                auto at = [&](float p0, float c1, float c2, float p3) {
                    return 3.0f * c1 * u * u * t + u * u * u * p0 + 3.0f * c2 * u * t * t + t * t * t * p3;
                };
                out.push_back({at(P0.x, C1.x, C2.x, P3.x), at(P0.y, C1.y, C2.y, P3.y)});
            }
        }
        out.push_back({points.back().x, points.back().value});
        return out;
    }
    for (const PointDef& p : points) out.push_back({p.x, p.value});
    return out;
}

// A channel's value: the position clamped to 0..1, the halving search, then the line through the
// two samples it ends on (extrapolated outside them).
float ModelCurveValue(const std::vector<Pt>& s, float x) {
    x = std::min(1.0f, std::max(0.0f, x));
    int lo = 0, hi = static_cast<int>(s.size()) - 1, mid = hi / 2;
    while (mid != lo) {
        if (s[mid].x <= x) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    if (s[mid].x == s[mid + 1].x) return s[mid].y;
    return (x - s[mid].x) / (s[mid + 1].x - s[mid].x) * (s[mid + 1].y - s[mid].y) + s[mid].y;
}

// ---- the track model -----------------------------------------------------------------------------

struct CurveDef {
    int type;                                    // 0 linear, 1 catmull-rom
    std::vector<std::vector<PointDef>> channels;  // sorted positions in 0..1
};

struct KeyDef {
    float position, length;
    bool stretch;
    bool hasData = true;      // a keyframe with no channel data at all
    bool foreign = false;     // its channel 0 holds a key of another class (a bool key), which adds nothing
    float value[2] = {0, 0};  // real: channels 0 and 1
    bool hasChannel1 = false;
    uint32_t colour = 0;  // colour: 0xAABBGGRR
    int curve = -1;       // index into the model's curves, -1 none
    bool embedded = false;
    // A key also holding the embedded flag without a curve (1), or an embedded curve without the
    // flag (2): either way the table's curve is the one used, or none when the key names none.
    int stray = 0;
    bool missingCurve = false;  // names a curve slot that holds nothing
    int imageIndex = 0;
};

// The sample row of channel c of a real (colour = false) or colour track, as the keys give it.
std::vector<Pt> ModelRow(const std::vector<KeyDef>& keys, const std::vector<CurveDef>& curves, int c, float length,
                         bool colour) {
    std::vector<Pt> row;
    const float E = length + 1.0f;
    for (size_t k = 0; k < keys.size(); ++k) {
        const KeyDef& key = keys[k];
        if (!key.hasData || key.foreign) continue;
        const bool last = k + 1 == keys.size();
        const float next = last ? 0.0f : keys[k + 1].position;
        const bool curved = key.curve >= 0 || key.missingCurve;
        // Real tracks: a key without data for channel c lends its first channel's curve only.
        const bool ownEntry = colour ? c == 0 : (c == 0 || key.hasChannel1);
        if (!ownEntry && !colour && !curved) continue;
        if (curved) {
            if (key.missingCurve) continue;
            float span;
            if (key.stretch && !last) span = next - key.position > 0 ? next - key.position : key.length;
            else if (key.stretch) span = E - key.position;
            else span = key.length;
            const CurveDef& curve = curves[key.curve];
            const int cc = std::min<int>(c, static_cast<int>(curve.channels.size()) - 1);
            const float scale = colour ? 1.0f / 255.0f : 1.0f;
            for (const Pt& s : ModelCurveSamples(curve.type, 4, curve.channels[cc]))
                row.push_back({span * s.x + key.position, scale * s.y});
            continue;
        }
        float v;
        if (colour) {
            static const int shift[4] = {24, 0, 8, 16};
            v = static_cast<float>((key.colour >> shift[c]) & 0xFFu) / 255.0f;
        } else {
            v = key.value[ownEntry ? c : 0];
        }
        const float shorter = colour ? 1.0f : 0.0f;
        row.push_back({key.position, v});
        if (!key.stretch) {
            if (key.length > 1) row.push_back({key.position + key.length - shorter, v});
        } else if (!last) {
            if (next > key.position + 1) row.push_back({next - shorter, v});
        } else if (E - key.position > 1) {
            row.push_back({E, v});
        }
    }
    return row;
}

// A row read at a head: held before the first and after the last sample; between, the last sample
// at or before the head, blended towards the next one when the track interpolates.
bool ModelSample(const std::vector<Pt>& row, bool interpolate, float head, float* out) {
    if (row.empty()) return false;
    if (head < row.front().x) return *out = row.front().y, true;
    if (head > row.back().x) return *out = row.back().y, true;
    size_t m = 0;
    for (size_t i = 0; i < row.size(); ++i)
        if (row[i].x <= head) m = i;
    if (interpolate && m + 1 < row.size()) {
        const float d = row[m + 1].x - row[m].x;
        const float t = d > 0 ? (head - row[m].x) / d : 0.0f;
        *out = (1 - t) * row[m].y + t * row[m + 1].y;
    } else {
        *out = row[m].y;
    }
    return true;
}

// The integral over [a, b] of the function the row samples (constant outside it): at least 0, but
// for a row of one sample, whose integral is its value over the width.
double ModelIntegral(const std::vector<Pt>& row, bool interpolate, double a, double b) {
    if (b <= a) return 0;
    if (row.size() == 1) return (b - a) * row[0].y;
    // Pieces: (-inf, x0] at y0; each [x(k), x(k+1)]; [x(last), inf) at y(last).
    double sum = 0;
    auto flat = [&](double from, double to, double y) {
        from = std::max(from, a), to = std::min(to, b);
        if (to > from) sum += (to - from) * y;
    };
    flat(-1e30, row.front().x, row.front().y);
    for (size_t k = 0; k + 1 < row.size(); ++k) {
        const double x0 = row[k].x, x1 = row[k + 1].x, y0 = row[k].y, y1 = row[k + 1].y;
        if (!interpolate || x1 <= x0) {
            flat(x0, x1, y0);
            continue;
        }
        const double from = std::max(x0, a), to = std::min(x1, b);
        if (to <= from) continue;
        auto f = [&](double x) { return y0 + (y1 - y0) * (x - x0) / (x1 - x0); };
        sum += (to - from) * (f(from) + f(to)) / 2;
    }
    flat(row.back().x, 1e30, row.back().y);
    return std::max(sum, 0.0);
}

// A span holds the head: [position, position + length), or up to the next key when stretched
// (unbounded for the last key).
bool InSpan(const std::vector<KeyDef>& keys, size_t k, float head) {
    const float end = !keys[k].stretch ? keys[k].position + keys[k].length
                      : k + 1 < keys.size() ? keys[k + 1].position
                                           : INFINITY;
    return head >= keys[k].position && head < end;
}

int ModelFindKeyAt(const std::vector<KeyDef>& keys, float head, float length, bool endRule) {
    for (size_t k = 0; k < keys.size(); ++k)
        if (InSpan(keys, k, head)) return static_cast<int>(k);
    if (endRule && !keys.empty()) {
        const KeyDef& last = keys.back();
        if (!last.stretch && head == length && last.position + last.length == length)
            return static_cast<int>(keys.size()) - 1;
    }
    return -1;
}

// The search as the store makes it, a bisection over the positions: where keys overlap it may
// miss a key that holds the head (a long key below the one it probes), and finds only keys that do.
int ModelBisectKeyAt(const std::vector<KeyDef>& keys, float head, float length, bool endRule) {
    const int n = static_cast<int>(keys.size());
    if (n == 0) return -1;
    int lo = 0, hi = n, mid = n / 2;
    while (lo != mid) {
        if (InSpan(keys, mid, head)) return mid;
        (head < keys[mid].position ? hi : lo) = mid;
        mid = (lo + hi) / 2;
    }
    if (InSpan(keys, mid, head)) return mid;
    const KeyDef& k = keys[mid];
    if (endRule && mid == n - 1 && !k.stretch && head == length && k.position + k.length == length) return mid;
    return -1;
}

// The keys whose [position, position + length] meets the interval between two heads, with the
// interval's ends open or closed by direction and the inclusive flag; first and last in the order
// of travel.
bool ModelKeysBetween(const std::vector<KeyDef>& keys, float p0, float p1, int* first, int* last, float dir,
                      bool inclusive, float end) {
    if (keys.empty()) return false;
    const float lo = std::min(p0, p1), hi = std::max(p0, p1);
    const bool loClosed = dir > 0 || (inclusive && lo == 0);
    const bool hiClosed = dir <= 0 || (inclusive && hi == end);
    const float start = keys[0].position;
    if (hiClosed ? hi < start : hi <= start) return false;
    auto endOf = [&](size_t k) { return keys[k].position + keys[k].length; };
    auto endsBefore = [&](size_t k) { return endOf(k) < lo || (endOf(k) == lo && !loClosed); };
    if (!keys.back().stretch && endsBefore(keys.size() - 1)) return false;
    size_t i = 0, j = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].position <= lo) i = k;
        if (hiClosed ? keys[k].position <= hi : keys[k].position < hi) j = k;
    }
    if (keys[i].position <= lo && endsBefore(i)) ++i;
    if (i > j) return false;
    *first = static_cast<int>(p0 <= p1 ? i : j);
    *last = static_cast<int>(p0 <= p1 ? j : i);
    return true;
}

// The ranges one step passed: one range, or two where a loop wraps or a ping-pong bounces.
bool ModelKeysInRange(const std::vector<KeyDef>& keys, int mode, float stepsPerFrame, float L, float prev,
                      float cur, float dir, int first[2], int last[2], bool inclusive, bool wrapped) {
    first[0] = first[1] = last[0] = last[1] = -1;
    const float perStep = stepsPerFrame > 0 ? 1.0f / stepsPerFrame : 0.0f;
    auto range = [&](int r, float a, float b, float d, bool inc, float end) {
        return ModelKeysBetween(keys, a, b, &first[r], &last[r], d, inc, end);
    };
    bool any = false;
    if (mode == 0) return range(0, prev, cur, dir, inclusive, L);
    if (mode == 1) {
        if (dir <= 0 ? !wrapped && cur <= prev : !wrapped && prev <= cur) return range(0, prev, cur, dir, inclusive, L);
        const float edge = dir <= 0 ? 0 : L, other = dir <= 0 ? L : 0;
        if (!(inclusive && prev == edge)) any |= range(0, prev, edge, dir, inclusive, L);
        any |= range(1, other, cur, dir, inclusive, L);
        return any;
    }
    if (mode == 2) {
        const bool straight = dir <= 0 ? !wrapped && cur <= prev && prev - cur >= 0.99f * perStep
                                       : !wrapped && prev <= cur && cur - prev >= 0.99f * perStep;
        if (straight) return range(0, prev, cur, dir, false, -1);
        const float edge = dir <= 0 ? L : 0;
        const bool atEdge = dir <= 0 ? prev >= L : prev <= 0;
        if (!(inclusive && atEdge)) any |= range(0, prev, edge, -dir, false, -1);
        any |= range(1, edge, cur, dir, inclusive, L);
        return any;
    }
    return false;
}

// An image index from a sprite-frames track: the key under the head, blended towards the next
// key's index, or one image a frame past its own when no next key has data.
float ModelImageIndex(const std::vector<KeyDef>& keys, float head) {
    const int r = ModelFindKeyAt(keys, head, 0, false);
    if (r < 0) return -1;
    const KeyDef& rk = keys[r];
    const KeyDef* q = r + 1 < static_cast<int>(keys.size()) ? &keys[r + 1] : nullptr;
    const bool qData = q && q->hasData && !q->foreign;
    const bool rData = rk.hasData && !rk.foreign;
    if (rData && qData)
        return static_cast<float>(rk.imageIndex) + (head - rk.position) / (q->position - rk.position) *
                                                       static_cast<float>(q->imageIndex - rk.imageIndex);
    if (rData) return static_cast<float>(rk.imageIndex) + (head - rk.position) / (rk.length == 0 ? 1 : rk.length);
    if (qData) return static_cast<float>(q->imageIndex);
    return -1;
}

// ---- random inputs -------------------------------------------------------------------------------

using testsupport::Rng;

// Sorted points in 0..1 (some starting after 0 or ending before 1, some sharing a position) with
// values over a wide range, within 1, or all negative.
std::vector<PointDef> RandomPoints(Rng& rng, int n, bool distinct) {
    std::vector<PointDef> points(n);
    const int range = rng.Int(0, 2);
    for (PointDef& p : points) {
        p.x = rng.Chance(15) ? rng.Pick({0.0f, 1.0f}) : rng.Real(0, 1);
        p.value = range == 0 ? rng.Real(-50, 50) : range == 1 ? rng.Real(-0.4f, 0.4f) : rng.Real(-6, -0.5f);
        p.inDx = rng.Real(-0.3f, 0), p.inDy = rng.Real(-5, 5);
        p.outDx = rng.Real(0, 0.3f), p.outDy = rng.Real(-5, 5);
    }
    std::sort(points.begin(), points.end(), [](const PointDef& a, const PointDef& b) { return a.x < b.x; });
    if (distinct)  // a hundredth apart at least, still within 0..1
        for (int i = 0; i < n; ++i) points[i].x = 0.01f * static_cast<float>(i) + points[i].x * (1 - 0.01f * static_cast<float>(n - 1));
    return points;
}

// Keys at increasing positions (gaps of half a frame to eight; with repeats asked for, some at the
// position of the one before), none longer than its gap unless overlaps are asked for, some
// stretched, some without data; the sequence's length sometimes ends exactly on the last key.
std::vector<KeyDef> RandomKeys(Rng& rng, float* length, bool overlap = false, bool repeat = false) {
    std::vector<KeyDef> keys(rng.Int(0, 6));
    float at = rng.Pick({0.0f, 0.0f, 1.0f, 2.5f});
    for (size_t k = 0; k < keys.size(); ++k) {
        keys[k].position = at;
        if (!(repeat && rng.Chance(15))) at += rng.Pick({0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 5.0f, 8.0f});
    }
    if (!keys.empty() && keys.back().position == at) at += 1.0f;
    for (size_t k = 0; k < keys.size(); ++k) {
        KeyDef& key = keys[k];
        const float gap = k + 1 < keys.size() ? keys[k + 1].position - key.position : 10.0f;
        key.length = std::min(gap, rng.Pick({0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 4.0f, gap}));
        if (overlap && rng.Chance(30)) key.length = gap + rng.Pick({0.5f, 1.0f, 3.0f, 9.0f});
        key.stretch = rng.Chance(35);
        key.imageIndex = rng.Int(0, 9);
    }
    *length = keys.empty() ? 20.0f : at + rng.Pick({0.0f, 2.0f, 6.0f});
    if (!keys.empty() && rng.Chance(25)) *length = keys.back().position + keys.back().length;
    return keys;
}

// Heads worth reading: every key's start and end, the frame before an end, the next key, the
// sequence's end, each nudged a quarter either way, and random ones beyond both ends.
std::vector<float> HeadsOf(Rng& rng, const std::vector<KeyDef>& keys, float length) {
    std::vector<float> heads = {-1.0f, 0.0f, length, length + 1.0f, length + 3.0f};
    for (const KeyDef& k : keys)
        for (float x : {k.position, k.position + k.length, k.position + k.length - 1.0f})
            for (float d : {-0.25f, 0.0f, 0.25f}) heads.push_back(x + d);
    for (int i = 0; i < 12; ++i) heads.push_back(rng.Real(-2.0f, length + 3.0f));
    return heads;
}

// ---- the fixture: the runner's objects made from the definitions ---------------------------------

class AnimModels : public ::testing::Test {
protected:
    void SetUp() override {
        m_wasEnabled = GC_IsEnabled();
        GC_SetEnabled(false);
        AnimCurveTable::Clear();
        m_savedConsole = g_DebugConsole;
        g_DebugConsole = &m_console;
    }
    void TearDown() override {
        for (VXObjectBase* o : m_owned) SequenceObject_Destroy(o);
        for (VXObjectBase* k : m_keys) SequenceObject_Destroy(k);
        AnimCurveTable::Clear();
        for (VXObjectBase* o : m_curveParts) SequenceObject_Destroy(o);
        g_DebugConsole = m_savedConsole;
        GC_SetEnabled(m_wasEnabled);
    }

    CAnimCurveChannel* MakeChannel(int type, int iterations, const std::vector<PointDef>& points) {
        auto* channel = new CAnimCurveChannel;
        channel->curveType = type;
        channel->iterations = iterations;
        channel->points.assign(points.size(), nullptr);
        for (size_t i = 0; i < points.size(); ++i) {
            auto* p = new CCurvePoint;
            p->x = points[i].x, p->value = points[i].value;
            p->inDx = points[i].inDx, p->inDy = points[i].inDy, p->outDx = points[i].outDx, p->outDy = points[i].outDy;
            channel->SetPoint(static_cast<int32_t>(i), p);
            m_curveParts.push_back(p);
        }
        m_curveParts.push_back(channel);
        return channel;
    }

    CAnimCurve* MakeCurve(const CurveDef& def, bool inTable) {
        CAnimCurve* curve = inTable ? AnimCurveTable::AddCurve() : new CAnimCurve;
        if (!inTable) m_curveParts.push_back(curve);
        curve->channels.assign(def.channels.size(), nullptr);
        for (size_t c = 0; c < def.channels.size(); ++c)
            curve->SetChannel(static_cast<int32_t>(c), MakeChannel(def.type, 4, def.channels[c]));
        return curve;
    }

    // A real, colour or sprite-frames track of the keys; each key's curve is made in the table
    // (its index) or embedded.
    CSequenceBaseTrack* MakeTrack(int32_t type, const std::vector<KeyDef>& keys, const std::vector<CurveDef>& curves,
                                  int interpolation) {
        CSequenceBaseTrack* track = SequenceTrack_Create(type);
        if (type == SEQ_TRACK_REAL || type == SEQ_TRACK_COLOR)
            static_cast<CSequenceParameterTrack*>(track)->interpolation = interpolation;
        CKeyFrameStore* store = track->GetKeyframeStore();
        for (const KeyDef& k : keys) {
            // A key at the position of the one before (as a script's "frame" write leaves it) is
            // added just after it and moved there.
            const float at = store->count > 0 && store->keyframes[store->count - 1]->position >= k.position
                                 ? store->keyframes[store->count - 1]->position + 0.001f
                                 : k.position;
            EXPECT_TRUE(store->AddKeyframe(at, k.length, k.stretch, false, nullptr));
            Keyframe* keyframe = store->keyframes[store->count - 1];
            keyframe->position = k.position;
            if (!k.hasData) continue;
            if (k.foreign) {
                CTrackKeyBase* data = TrackKey_Create(SEQ_KEY_BOOL);
                keyframe->SetChannelKey(0, data);
                m_keys.push_back(data);
                continue;
            }
            CAnimCurve* curve = k.curve >= 0 ? MakeCurve(curves[k.curve], !k.embedded) : nullptr;
            const int32_t index = k.missingCurve ? 4000 : curve && !k.embedded ? curve->index : -1;
            CAnimCurve* stray = k.stray == 2 ? MakeCurve(curves[(k.curve + 1) % curves.size()], false) : nullptr;
            auto strayRef = [&](auto* data) {
                if (k.stray == 1) data->hasEmbeddedCurve = 1;
                if (k.stray == 2) data->SetEmbeddedCurve(stray);
            };
            if (type == SEQ_TRACK_REAL) {
                for (int c = 0; c < (k.hasChannel1 ? 2 : 1); ++c) {
                    auto* data = new CRealTrackKey;
                    data->value = k.value[c];
                    data->curveIndex = index;
                    if (k.embedded) data->hasEmbeddedCurve = 1, data->SetEmbeddedCurve(curve);
                    strayRef(data);
                    keyframe->SetChannelKey(c, data);
                    m_keys.push_back(data);
                }
            } else if (type == SEQ_TRACK_COLOR) {
                auto* data = new CColorTrackKey;
                data->colour = k.colour;
                data->curveIndex = index;
                if (k.embedded) data->hasEmbeddedCurve = 1, data->SetEmbeddedCurve(curve);
                strayRef(data);
                keyframe->SetChannelKey(0, data);
                m_keys.push_back(data);
            } else {
                auto* data = new CSpriteFramesTrackKey;
                data->imageIndex = k.imageIndex;
                keyframe->SetChannelKey(0, data);
                m_keys.push_back(data);
            }
        }
        m_owned.push_back(track);
        return track;
    }

    testsupport::VariableTablesScope m_tables;
    testsupport::CaptureConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    std::vector<VXObjectBase*> m_owned, m_curveParts, m_keys;
    bool m_wasEnabled = true;
};

bool Near(float got, double want, double tolerance = 1e-4) {
    return std::fabs(got - want) <= tolerance * (1.0 + std::fabs(want));
}

TEST_F(AnimModels, ChannelsSampleAndReadAsTheirCurveTypeDescribes) {
    Rng rng(0x5eed01);
    for (int round = 0; round < 300; ++round) {
        const int type = rng.Pick({0, 1, 2, 7});
        const int iterations = rng.Pick({0, 1, 2, 3, 5, 8, 16});
        const int n = rng.Pick({0, 1, 2, 2, 3, 4, 6});
        const std::vector<PointDef> points = RandomPoints(rng, n, false);
        CAnimCurveChannel* channel = MakeChannel(type, iterations, points);
        const std::vector<Pt> want = ModelCurveSamples(type == 7 ? 0 : type, iterations, points);
        const std::string what = "round " + std::to_string(round) + " type " + std::to_string(type) + " points " +
                                 std::to_string(n) + " iterations " + std::to_string(iterations);
        channel->Evaluate(0.5f);
        ASSERT_EQ(channel->samples.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_PRED3(Near, channel->samples[i].x, want[i].x, 1e-4) << what << " sample " << i;
            EXPECT_PRED3(Near, channel->samples[i].y, want[i].y, 1e-4) << what << " sample " << i;
        }
        if (want.size() < 2) continue;
        // Read through the product's own samples, so that a sample off by rounding does not
        // move the reading; the positions include both clamps and every sample's own.
        std::vector<Pt> built;
        for (const CurveSample& s : channel->samples) built.push_back({s.x, s.y});
        std::vector<float> at = {-0.5f, 0.0f, 1.0f, 1.5f};
        for (const Pt& s : built) at.push_back(s.x);
        for (int i = 0; i < 10; ++i) at.push_back(rng.Real(0, 1));
        for (float x : at) EXPECT_PRED3(Near, channel->Evaluate(x), ModelCurveValue(built, x), 1e-5) << what << " at " << x;
        // A moved point rebuilds the cache at the next reading.
        CCurvePoint* moved = channel->points[rng.Int(0, n - 1)];
        moved->value += 3.0f;
        moved->MarkChanged();
        std::vector<PointDef> after = points;
        for (size_t i = 0; i < after.size(); ++i)
            if (channel->points[i] == moved) after[i].value = moved->value;
        const std::vector<Pt> rebuilt = ModelCurveSamples(type == 7 ? 0 : type, iterations, after);
        channel->Evaluate(0.25f);
        ASSERT_EQ(channel->samples.size(), rebuilt.size()) << what;
        for (size_t i = 0; i < rebuilt.size(); ++i)
            EXPECT_PRED3(Near, channel->samples[i].y, rebuilt[i].y, 1e-4) << what << " rebuilt sample " << i;
    }
}

// Random curves for the track keys: linear or Catmull-Rom, one or two channels.
std::vector<CurveDef> RandomCurves(Rng& rng) {
    std::vector<CurveDef> curves(4);
    for (CurveDef& c : curves) {
        c.type = rng.Pick({0, 1});
        c.channels.resize(rng.Int(1, 2));
        for (auto& ch : c.channels) ch = RandomPoints(rng, rng.Int(2, 4), true);
    }
    return curves;
}

void RandomCurveChoice(Rng& rng, KeyDef& key, size_t curves) {
    const int pick = rng.Int(0, 99);
    if (pick < 25) key.curve = rng.Int(0, static_cast<int>(curves) - 1);
    else if (pick < 33) key.curve = rng.Int(0, static_cast<int>(curves) - 1), key.embedded = true;
    else if (pick < 37) key.missingCurve = true;
    if (key.curve >= 0 && !key.embedded && rng.Chance(30)) key.stray = rng.Int(1, 2);
    if (key.curve < 0 && !key.missingCurve && rng.Chance(10)) key.stray = 2;  // still no curve
}

TEST_F(AnimModels, RealTracksSampleBlendAndIntegrateTheirKeysAsTheRowsTheyMake) {
    Rng rng(0x5eed02);
    for (int round = 0; round < 250; ++round) {
        float L = 0;
        std::vector<KeyDef> keys = RandomKeys(rng, &L, false, true);
        const std::vector<CurveDef> curves = RandomCurves(rng);
        for (KeyDef& k : keys) {
            k.value[0] = rng.Real(-10, 10), k.value[1] = rng.Real(-10, 10);
            k.hasChannel1 = rng.Chance(50);
            RandomCurveChoice(rng, k, curves.size());
            k.foreign = rng.Chance(8);
        }
        const int interpolation = rng.Int(0, 1);
        auto* track = static_cast<CSequenceParameterTrack*>(MakeTrack(SEQ_TRACK_REAL, keys, curves, interpolation));
        const std::string what = "round " + std::to_string(round);
        for (int pass = 0; pass < 2; ++pass) {
            for (int c = 0; c < 2; ++c) {
                const std::vector<Pt> row = ModelRow(keys, curves, c, L, false);
                for (float head : HeadsOf(rng, keys, L)) {
                    float want = 0, got = -12345;
                    const bool has = ModelSample(row, interpolation != 0, head, &want);
                    ASSERT_EQ(SequenceTrack_EvaluateReal(track, c, head, L, &got), has)
                        << what << " pass " << pass << " channel " << c << " head " << head;
                    if (has) {
                        EXPECT_PRED3(Near, got, want, 1e-4)
                            << what << " pass " << pass << " channel " << c << " head " << head;
                    }
                }
                if (row.empty()) {
                    float got = 0;
                    EXPECT_FALSE(ParameterTrack_IntegrateChannel(track, c, 0, L, &got)) << what << " channel " << c;
                    continue;
                }
                for (int i = 0; i < 8; ++i) {
                    const float a = rng.Real(-3, L + 3), b = i == 0 ? a : rng.Real(-3, L + 3);
                    float got = -1;
                    ASSERT_TRUE(ParameterTrack_IntegrateChannel(track, c, a, b, &got)) << what;
                    EXPECT_PRED3(Near, got, ModelIntegral(row, interpolation != 0, a, b), 2e-4)
                        << what << " channel " << c << " from " << a << " to " << b;
                }
            }
            if (keys.empty()) break;
            // A key's value changed (its keyframe marked) reaches the rows at the next reading.
            const size_t k = rng.Int(0, static_cast<int>(keys.size()) - 1);
            if (keys[k].foreign) continue;
            keys[k].value[0] += 1.5f;
            Keyframe* keyframe = track->GetKeyframeStore()->keyframes[k];
            if (CTrackKeyBase** data = keyframe->channels ? keyframe->channels->Find(0) : nullptr)
                static_cast<CRealTrackKey*>(*data)->value = keys[k].value[0];
            keyframe->MarkChanged();
        }
    }
}

TEST_F(AnimModels, ColourTracksSampleEachComponentAndClampItToAByte) {
    Rng rng(0x5eed03);
    for (int round = 0; round < 250; ++round) {
        float L = 0;
        std::vector<KeyDef> keys = RandomKeys(rng, &L, false, true);
        std::vector<CurveDef> curves = RandomCurves(rng);
        // Curve values around 0..255, some dipping below 0 or above a byte.
        for (CurveDef& c : curves)
            for (auto& ch : c.channels)
                for (PointDef& p : ch) p.value = rng.Real(-40, 300);
        for (KeyDef& k : keys) {
            k.colour = static_cast<uint32_t>(rng.engine());
            if (rng.Chance(10)) k.colour = rng.Pick({0u, 0xFFFFFFFFu, 0xFF0000FFu});
            RandomCurveChoice(rng, k, curves.size());
            k.hasData = !rng.Chance(8);
            k.foreign = rng.Chance(8);
        }
        const int interpolation = rng.Int(0, 1);
        CSequenceBaseTrack* track = MakeTrack(SEQ_TRACK_COLOR, keys, curves, interpolation);
        // Catmull-Rom samples may round a component to the next byte; every other value is formed
        // exactly as the track forms it.
        bool spline = false;
        for (const KeyDef& k : keys) spline = spline || (k.curve >= 0 && curves[k.curve].type == 1);
        std::vector<Pt> rows[4];
        for (int c = 0; c < 4; ++c) rows[c] = ModelRow(keys, curves, c, L, true);
        for (float head : HeadsOf(rng, keys, L)) {
            uint32_t byte[4] = {0, 0, 0, 0};
            bool has = true;
            for (int c = 0; c < 4; ++c) {
                float v = 0;
                has = has && ModelSample(rows[c], interpolation != 0, head, &v);
                const int64_t i = static_cast<int64_t>(std::trunc(v * 255.0f));
                byte[c] = i >= 0 && i <= 254 ? static_cast<uint32_t>(i) : 255u;
            }
            uint32_t got = 0x12345678;
            ASSERT_EQ(SequenceTrack_EvaluateColour(track, head, L, &got), has) << "round " << round << " head " << head;
            if (!has) continue;
            const uint32_t want = byte[0] << 24 | byte[3] << 16 | byte[2] << 8 | byte[1];
            // One step of rounding either way in a component blended over a frame.
            for (int shift : {0, 8, 16, 24}) {
                const int g = static_cast<int>(got >> shift & 0xFF), w = static_cast<int>(want >> shift & 0xFF);
                EXPECT_LE(std::abs(g - w), spline ? 1 : 0)
                    << std::hex << "round " << std::dec << round << " head " << head << ": got " << std::hex << got
                    << " want " << want;
            }
        }
    }
}

TEST_F(AnimModels, KeyframeSearchesFindTheKeysTheHeadIsInOrPassed) {
    Rng rng(0x5eed04);
    for (int round = 0; round < 300; ++round) {
        float L = 0;
        // Half the rounds with keys running into the next ones.
        std::vector<KeyDef> keys = RandomKeys(rng, &L, round % 2 == 1);
        bool overlapping = false;
        for (size_t k = 0; k + 1 < keys.size(); ++k)
            overlapping = overlapping || keys[k].position + keys[k].length > keys[k + 1].position;
        CKeyFrameStore* store = MakeTrack(SEQ_TRACK_REAL, keys, {}, 1)->GetKeyframeStore();
        const std::string what = "round " + std::to_string(round) + (overlapping ? " (overlapping)" : "");
        std::vector<float> heads = HeadsOf(rng, keys, L);
        for (float head : heads) {
            for (bool endRule : {true, false}) {
                const int bisected = ModelBisectKeyAt(keys, head, L, endRule);
                EXPECT_EQ(KeyStore_FindKeyAt(store, head, L, endRule), bisected)
                    << what << " head " << head << (endRule ? " with" : " without") << " the end rule";
                // Without overlaps the bisection finds the one key holding the head.
                if (!overlapping) {
                    EXPECT_EQ(bisected, ModelFindKeyAt(keys, head, L, endRule)) << what << " head " << head;
                }
            }
        }
        for (size_t k = 0; k < keys.size(); ++k) {
            const float next = k + 1 < keys.size() ? keys[k + 1].position : L;
            const float want = keys[k].stretch ? next - keys[k].position - 1 : keys[k].length;
            EXPECT_EQ(KeyStore_GetKeyLength(store, static_cast<int32_t>(k), L), want) << what << " key " << k;
        }
        // Steps between heads: each in every mode, both directions, with and without the
        // inclusive and wrapped flags, at one, two or a half step a frame.
        for (int i = 0; i < 40; ++i) {
            const float prev = rng.Chance(30) ? rng.Pick({0.0f, L}) : heads[rng.Int(0, static_cast<int>(heads.size()) - 1)];
            const float cur = rng.Chance(20) ? rng.Pick({0.0f, L}) : heads[rng.Int(0, static_cast<int>(heads.size()) - 1)];
            const float dir = rng.Pick({1.0f, -1.0f, 0.0f});
            const bool inclusive = rng.Chance(50), wrapped = rng.Chance(40);
            const int mode = rng.Pick({0, 1, 2, 3});
            const float steps = rng.Pick({1.0f, 2.0f, 0.5f, 0.0f});
            const std::string step = what + " mode " + std::to_string(mode) + " " + std::to_string(prev) + " -> " +
                                     std::to_string(cur) + " dir " + std::to_string(dir) + (inclusive ? " incl" : "") +
                                     (wrapped ? " wrapped" : "") + " steps " + std::to_string(steps);
            int wantFirst = -7, wantLast = -7, gotFirst = -7, gotLast = -7;
            const bool want = ModelKeysBetween(keys, prev, cur, &wantFirst, &wantLast, dir, inclusive, L);
            ASSERT_EQ(KeyStore_FindKeysBetween(store, prev, cur, &gotFirst, &gotLast, dir, inclusive, L), want) << step;
            if (want) {
                EXPECT_EQ(std::pair(gotFirst, gotLast), std::pair(wantFirst, wantLast)) << step;
            }
            int wf[2], wl[2], gf[2] = {9, 9}, gl[2] = {9, 9};
            const bool any = ModelKeysInRange(keys, mode, steps, L, prev, cur, dir, wf, wl, inclusive, wrapped);
            EXPECT_EQ(KeyStore_FindKeysInRange(store, mode, steps, L, prev, cur, dir, gf, gl, inclusive, wrapped), any)
                << step;
            for (int r = 0; r < 2; ++r) {
                // An empty range leaves -1; a found one its ends in the order of travel.
                EXPECT_EQ(gf[r] < 0, wf[r] < 0) << step << " range " << r;
                if (wf[r] >= 0) {
                    EXPECT_EQ(std::pair(gf[r], gl[r]), std::pair(wf[r], wl[r])) << step << " range " << r;
                }
            }
        }
    }
}

TEST_F(AnimModels, SpriteFramesTracksBlendTheImageIndexBetweenKeys) {
    Rng rng(0x5eed05);
    for (int round = 0; round < 200; ++round) {
        float L = 0;
        std::vector<KeyDef> keys = RandomKeys(rng, &L);
        for (KeyDef& k : keys) k.hasData = !rng.Chance(20), k.foreign = rng.Chance(10);
        CSequenceBaseTrack* track = MakeTrack(SEQ_TRACK_SPRITE_FRAMES, keys, {}, 0);
        for (float head : HeadsOf(rng, keys, L))
            EXPECT_PRED3(Near, SpriteFramesTrack_GetImageIndexAt(track, head), ModelImageIndex(keys, head), 1e-5)
                << "round " << round << " head " << head;
    }
}

}  // namespace anim_model
