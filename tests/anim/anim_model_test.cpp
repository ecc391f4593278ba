// The animation curves and the parameter tracks against what they must do: a channel passes
// through its points with x in order, collinear points make a line, and a few channels worked by
// hand; a track holds each key's value over its span, blends between keys within their values and
// integrates a held value as its width times it, with a few keyed curves worked by hand; the
// keyframe searches as scans over the keys; all over seeded random curves and keyframes and the
// edge values between them, and a channel's reading between its own samples.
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
    float x = 0, value = 0, inDx = 0, inDy = 0, outDx = 0, outDy = 0;
};

// ---- reading a channel ---------------------------------------------------------------------------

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

// Handles for a Bezier channel that keep each segment's x in order: each out handle at most a
// third of the way to the next point, each in handle at most a third back to the one before.
void HandlesWithinTheirSegments(Rng& rng, std::vector<PointDef>& points, float slope = NAN) {
    for (size_t i = 0; i < points.size(); ++i) {
        const float ahead = i + 1 < points.size() ? points[i + 1].x - points[i].x : 0.0f;
        const float behind = i > 0 ? points[i].x - points[i - 1].x : 0.0f;
        points[i].outDx = ahead * rng.Real(0, 1.0f / 3.0f);
        points[i].inDx = -behind * rng.Real(0, 1.0f / 3.0f);
        if (!std::isnan(slope)) points[i].outDy = slope * points[i].outDx, points[i].inDy = slope * points[i].inDx;
    }
}

// Every point is one of the channel's samples, in the points' order; the samples' x never goes
// back (a Bezier's handles kept within their segments) and stays between the first and last
// point's; the channel reads each point's value at its x; a moved point is read at the next
// reading. Between samples a channel reads the line through the two it falls between.
TEST_F(AnimModels, ChannelsPassThroughTheirPointsWithXInOrder) {
    Rng rng(0x5eed01);
    for (int round = 0; round < 300; ++round) {
        const int type = rng.Pick({0, 1, 2, 7});
        const int iterations = rng.Pick({1, 2, 3, 5, 8, 16});
        const int n = rng.Pick({2, 2, 3, 4, 6});
        std::vector<PointDef> points = RandomPoints(rng, n, true);
        if (type == 2) HandlesWithinTheirSegments(rng, points);
        CAnimCurveChannel* channel = MakeChannel(type, iterations, points);
        const std::string what = "round " + std::to_string(round) + " type " + std::to_string(type) + " points " +
                                 std::to_string(n) + " iterations " + std::to_string(iterations);
        // Each point, in order, among the samples; read at its x (a Catmull-Rom's x is held back
        // where the spline would turn back, so there several samples may share an x).
        const auto passesThrough = [&](const std::vector<PointDef>& through, const std::string& when) {
            channel->Evaluate(0.5f);
            const std::vector<CurveSample>& samples = channel->samples;
            size_t next = 0;
            for (const PointDef& p : through) {
                while (next < samples.size() &&
                       !(Near(samples[next].x, p.x, 1e-5) && Near(samples[next].y, p.value, 1e-4)))
                    ++next;
                EXPECT_LT(next, samples.size()) << when << ": no sample at (" << p.x << ", " << p.value << ")";
                ++next;
            }
            if (type == 1) return;
            for (const PointDef& p : through)
                EXPECT_PRED3(Near, channel->Evaluate(p.x), p.value, 1e-4) << when << " at " << p.x;
        };
        passesThrough(points, what);
        const std::vector<CurveSample>& samples = channel->samples;
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_GE(samples[i].x, points.front().x - 1e-6f) << what << " sample " << i;
            EXPECT_LE(samples[i].x, points.back().x + 1e-6f) << what << " sample " << i;
            if (i > 0) {
                EXPECT_GE(samples[i].x, samples[i - 1].x - 1e-6f) << what << " sample " << i;
            }
        }
        // Read through the product's own samples, so that a sample off by rounding does not
        // move the reading; the positions include both clamps and every sample's own.
        std::vector<Pt> built;
        for (const CurveSample& c : samples) built.push_back({c.x, c.y});
        std::vector<float> at = {-0.5f, 0.0f, 1.0f, 1.5f};
        for (const Pt& c : built) at.push_back(c.x);
        for (int i = 0; i < 10; ++i) at.push_back(rng.Real(0, 1));
        for (float x : at) EXPECT_PRED3(Near, channel->Evaluate(x), ModelCurveValue(built, x), 1e-5) << what << " at " << x;
        // A moved point rebuilds the cache at the next reading.
        const int k = rng.Int(0, n - 1);
        CCurvePoint* moved = channel->points[k];
        moved->value += 3.0f;
        moved->MarkChanged();
        points[k].value = moved->value;
        passesThrough(points, what + " with point " + std::to_string(k) + " moved");
    }
}

// Points on one line (a Bezier's handles along it too) make a channel that is that line.
TEST_F(AnimModels, CollinearPointsMakeAStraightChannel) {
    Rng rng(0x5eed06);
    for (int round = 0; round < 200; ++round) {
        const int type = rng.Pick({0, 1, 2});
        const int iterations = rng.Pick({1, 2, 4, 7});
        const float slope = rng.Pick({0.0f, rng.Real(-0.9f, 0.9f), rng.Real(-40, 40)}), offset = rng.Real(-5, 5);
        std::vector<PointDef> points = RandomPoints(rng, rng.Int(2, 6), true);
        for (PointDef& p : points) p.value = slope * p.x + offset;
        if (type == 2) HandlesWithinTheirSegments(rng, points, slope);
        CAnimCurveChannel* channel = MakeChannel(type, iterations, points);
        const std::string what = "round " + std::to_string(round) + " type " + std::to_string(type) + " slope " +
                                 std::to_string(slope);
        channel->Evaluate(0.5f);
        for (const CurveSample& c : channel->samples)
            EXPECT_PRED3(Near, c.y, slope * c.x + offset, 1e-4) << what << " sample at " << c.x;
        for (int i = 0; i < 12; ++i) {
            const float x = rng.Real(points.front().x, points.back().x);
            EXPECT_PRED3(Near, channel->Evaluate(x), slope * x + offset, 1e-4) << what << " at " << x;
        }
    }
}

// Channels worked on paper.
TEST_F(AnimModels, ChannelsWorkedByHand) {
    const auto samples = [](CAnimCurveChannel* c) {
        c->Evaluate(0);
        std::vector<std::pair<float, float>> out;
        for (const CurveSample& s : c->samples) out.push_back({s.x, s.y});
        return out;
    };
    const auto expectSamples = [](const std::vector<std::pair<float, float>>& got,
                                  const std::vector<std::pair<float, float>>& want, const char* what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].first, want[i].first, 1e-5) << what << " sample " << i;
            EXPECT_NEAR(got[i].second, want[i].second, 1e-5) << what << " sample " << i;
        }
    };

    // Bezier from (0, 0), its out handle a third of the way along flat, to (1, 1), its in handle a
    // third back flat: the controls are (0, 0), (1/3, 0), (2/3, 1), (1, 1), so with u = 1 - t
    //   x(t) = 3 (1/3) u^2 t + 3 (2/3) u t^2 + t^3 = t (u + t)^2 = t
    //   y(t) = 3 u t^2 + t^3 = 3 t^2 - 2 t^3.
    // Two iterations sample the segment at t = 0, 1/4, 1/2, 3/4, then the last point:
    //   y(1/4) = 3/16 - 2/64 = 0.15625, y(1/2) = 3/4 - 2/8 = 0.5, y(3/4) = 27/16 - 54/64 = 0.84375.
    CAnimCurveChannel* bezier = MakeChannel(2, 2, {{0, 0, 0, 0, 1.0f / 3, 0}, {1, 1, -1.0f / 3, 0, 0, 0}});
    expectSamples(samples(bezier), {{0, 0}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}, {1, 1}}, "bezier");
    // Read between samples on the line through them: at 3/8, halfway from 0.15625 to 0.5.
    EXPECT_NEAR(bezier->Evaluate(0.375f), 0.328125f, 1e-5);
    // Lifting the in handle by 3 lifts the middle: y(1/2) = 3 (1/2)(1/4)(1 + 3) + 1/8 = 1.625.
    CAnimCurveChannel* lifted = MakeChannel(2, 1, {{0, 0, 0, 0, 1.0f / 3, 0}, {1, 1, -1.0f / 3, 3, 0, 0}});
    expectSamples(samples(lifted), {{0, 0}, {0.5f, 1.625f}, {1, 1}}, "bezier with a raised handle");

    // Catmull-Rom through (0, 0), (0.3, 0.4), (0.6, 0), (0.9, 0.4): each point is 0.5 from the next
    // (0.3^2 + 0.4^2 = 0.25), so the middle segment's centripetal knots are evenly spaced and its
    // midpoint is the uniform spline's (-P0 + 9 P1 + 9 P2 - P3) / 16:
    //   x = (0 + 2.7 + 5.4 - 0.9) / 16 = 0.45, y = (0 + 3.6 + 0 - 0.4) / 16 = 0.2.
    // The values span less than 1 and are used as they are.
    CAnimCurveChannel* zigzag = MakeChannel(1, 2, {{0, 0}, {0.3f, 0.4f}, {0.6f, 0}, {0.9f, 0.4f}});
    const auto z = samples(zigzag);
    ASSERT_EQ(z.size(), 7u);  // two a segment and the last point
    EXPECT_NEAR(z[2].first, 0.3f, 1e-6);
    EXPECT_NEAR(z[2].second, 0.4f, 1e-6);
    EXPECT_NEAR(z[3].first, 0.45f, 1e-5);
    EXPECT_NEAR(z[3].second, 0.2f, 1e-5);
    EXPECT_NEAR(z[4].first, 0.6f, 1e-6);
    EXPECT_NEAR(z[6].second, 0.4f, 1e-6);
    EXPECT_NEAR(zigzag->Evaluate(0.45f), 0.2f, 1e-4);
    // Values 20, 30, 20, 30 span 10: made 0, 1, 0, 1 (less 20, over 10) the points are each
    // sqrt(0.3^2 + 1) apart, evenly again, so the midpoint is (-0 + 9 + 0 - 1) / 16 = 0.5, which is
    // 20 + 10 x 0.5 = 25, at x 0.45 as before.
    CAnimCurveChannel* tall = MakeChannel(1, 2, {{0, 20}, {0.3f, 30}, {0.6f, 20}, {0.9f, 30}});
    const auto t = samples(tall);
    ASSERT_EQ(t.size(), 7u);
    EXPECT_NEAR(t[3].first, 0.45f, 1e-5);
    EXPECT_NEAR(t[3].second, 25.0f, 1e-4);

    // Linear from (0.2, 4) to (0.6, 8): a quarter of the way along (0.3) is 5, and below its first
    // point the line goes on (0.1: 3); the position is held to 0..1 first (1.5 reads as 1: 12).
    CAnimCurveChannel* line = MakeChannel(0, 4, {{0.2f, 4}, {0.6f, 8}});
    expectSamples(samples(line), {{0.2f, 4}, {0.6f, 8}}, "linear");
    EXPECT_NEAR(line->Evaluate(0.3f), 5.0f, 1e-5);
    EXPECT_NEAR(line->Evaluate(0.1f), 3.0f, 1e-5);
    EXPECT_NEAR(line->Evaluate(1.5f), 12.0f, 1e-5);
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

// ---- what a track's keys hold ---------------------------------------------------------------------

// The keys of a track that give channel c a value of their own (data of the track's kind, and for
// a real track's channel 1 a second value), in order, with the head range each holds its value
// over whether or not the track blends: from its position to its end (its length on, or up to
// the next key when stretched, a colour track's a frame short of it), when that is more than a
// frame on; the last key holds to the sequence's end and a frame past it.
struct Held {
    size_t key;
    float from, to;
};
std::vector<Held> HeldSpans(const std::vector<KeyDef>& keys, int c, float length, bool colour) {
    std::vector<Held> out;
    for (size_t k = 0; k < keys.size(); ++k) {
        const KeyDef& key = keys[k];
        if (!key.hasData || key.foreign || key.missingCurve || (!colour && c == 1 && !key.hasChannel1)) continue;
        const bool last = k + 1 == keys.size();
        const float shorter = colour ? 1.0f : 0.0f;
        float to = key.position;
        if (!key.stretch) {
            if (key.length > 1) to = key.position + key.length - shorter;
        } else if (!last) {
            if (keys[k + 1].position > key.position + 1) to = keys[k + 1].position - shorter;
        } else if (length + 1 - key.position > 1) {
            to = length + 1;
        }
        out.push_back({k, key.position, to});
    }
    return out;
}

float RealValue(const KeyDef& key, int c) { return key.value[c]; }
uint32_t ColourValue(const KeyDef& key) { return key.colour; }

// Random keys with plain values (no curves: those are worked by hand below), some with no data,
// data of another kind, a curve slot that holds nothing, or an embedded curve without its flag.
void PlainKeys(Rng& rng, std::vector<KeyDef>& keys) {
    for (KeyDef& k : keys) {
        if (rng.Chance(6)) k.missingCurve = true;
        else if (rng.Chance(8)) k.stray = 2;
        k.foreign = rng.Chance(8);
    }
}

// A real track read at heads: nothing without a key holding a value; before the first such key
// its value, from the last one on the last's; within each key's held range its value; between
// one key's position and the next's, its value when the track steps, and a value between the two
// when it blends. Integrated over a stretch where one value (0 or more) holds, that value times
// the width, and nothing over an empty stretch.
TEST_F(AnimModels, RealTracksHoldEachKeysValueOverItsSpanAndBlendBetween) {
    Rng rng(0x5eed02);
    for (int round = 0; round < 250; ++round) {
        float L = 0;
        std::vector<KeyDef> keys = RandomKeys(rng, &L);
        for (KeyDef& k : keys) {
            k.value[0] = rng.Real(-10, 10), k.value[1] = rng.Real(-10, 10);
            k.hasChannel1 = rng.Chance(50);
            k.hasData = !rng.Chance(6);
        }
        PlainKeys(rng, keys);
        const bool blends = rng.Chance(50);
        auto* track = static_cast<CSequenceParameterTrack*>(
            MakeTrack(SEQ_TRACK_REAL, keys, RandomCurves(rng), blends ? 1 : 0));  // curves only to embed unflagged
        const std::string what = "round " + std::to_string(round) + (blends ? " blending" : " stepping");
        for (int pass = 0; pass < 2; ++pass) {
            for (int c = 0; c < 2; ++c) {
                const std::vector<Held> held = HeldSpans(keys, c, L, false);
                const std::string where = what + " pass " + std::to_string(pass) + " channel " + std::to_string(c);
                const auto read = [&](float head, float* out) { return SequenceTrack_EvaluateReal(track, c, head, L, out); };
                float got = -12345;
                if (held.empty()) {
                    EXPECT_FALSE(read(0, &got)) << where;
                    EXPECT_FALSE(ParameterTrack_IntegrateChannel(track, c, 0, L, &got)) << where;
                    continue;
                }
                const auto expectAt = [&](float head, float want) {
                    ASSERT_TRUE(read(head, &got)) << where << " head " << head;
                    EXPECT_PRED3(Near, got, want, 1e-4) << where << " head " << head;
                };
                const auto integral = [&](float a, float b, float value) {
                    if (value < 0) return;  // a lone key's negative value counts below 0, others do not
                    float area = -1;
                    ASSERT_TRUE(ParameterTrack_IntegrateChannel(track, c, a, b, &area)) << where;
                    EXPECT_PRED3(Near, area, b > a ? double(value) * (b - a) : 0.0, 2e-4)
                        << where << " from " << a << " to " << b;
                };
                const float first = RealValue(keys[held.front().key], c), final = RealValue(keys[held.back().key], c);
                expectAt(held.front().from - 0.5f, first);
                expectAt(held.front().from - 3.0f, first);
                expectAt(held.back().from, final);
                expectAt(std::max(held.back().to, L) + 2.0f, final);
                integral(held.front().from - 3.0f, held.front().from - 1.0f, first);
                integral(held.front().from - 1.0f, held.front().from - 2.0f, first);
                for (size_t i = 0; i < held.size(); ++i) {
                    const Held& h = held[i];
                    const float v = RealValue(keys[h.key], c);
                    // The last of several keys at one position is the one read there.
                    const bool shadowed = i + 1 < held.size() && held[i + 1].from == h.from;
                    if (shadowed) continue;
                    const float until = i + 1 < held.size() ? held[i + 1].from : h.to + 4.0f;
                    const float holdsTo = blends ? std::min(h.to, until) : until;
                    for (float f : {0.0f, 0.3f, 0.7f}) expectAt(h.from + f * (holdsTo - h.from), v);
                    if (holdsTo > h.from) integral(h.from + 0.1f * (holdsTo - h.from), h.from + 0.9f * (holdsTo - h.from), v);
                    if (!blends || i + 1 == held.size() || h.to >= until) continue;
                    const float w = RealValue(keys[held[i + 1].key], c);
                    for (float f : {0.25f, 0.5f, 0.75f}) {
                        const float head = h.to + f * (until - h.to);
                        ASSERT_TRUE(read(head, &got)) << where;
                        EXPECT_GE(got, std::min(v, w) - 1e-4f) << where << " head " << head;
                        EXPECT_LE(got, std::max(v, w) + 1e-4f) << where << " head " << head;
                    }
                }
            }
            if (keys.empty()) break;
            // A key's value changed (its keyframe marked) reaches the rows at the next reading.
            const size_t k = rng.Int(0, static_cast<int>(keys.size()) - 1);
            if (!keys[k].hasData || keys[k].foreign) continue;
            keys[k].value[0] += 1.5f;
            Keyframe* keyframe = track->GetKeyframeStore()->keyframes[k];
            if (CTrackKeyBase** data = keyframe->channels ? keyframe->channels->Find(0) : nullptr)
                static_cast<CRealTrackKey*>(*data)->value = keys[k].value[0];
            keyframe->MarkChanged();
        }
    }
}

// A colour track the same way: each key's colour, every component of it, over its held range
// (stepping, to the next key), and between two keys each component between theirs.
TEST_F(AnimModels, ColourTracksHoldEachKeysColourOverItsSpanAndBlendEachComponent) {
    Rng rng(0x5eed03);
    for (int round = 0; round < 250; ++round) {
        float L = 0;
        std::vector<KeyDef> keys = RandomKeys(rng, &L);
        for (KeyDef& k : keys) {
            k.colour = static_cast<uint32_t>(rng.engine());
            if (rng.Chance(10)) k.colour = rng.Pick({0u, 0xFFFFFFFFu, 0xFF0000FFu});
            k.hasData = !rng.Chance(8);
        }
        PlainKeys(rng, keys);
        const bool blends = rng.Chance(50);
        CSequenceBaseTrack* track = MakeTrack(SEQ_TRACK_COLOR, keys, RandomCurves(rng), blends ? 1 : 0);
        const std::string what = "round " + std::to_string(round) + (blends ? " blending" : " stepping");
        const std::vector<Held> held = HeldSpans(keys, 0, L, true);
        uint32_t got = 0x12345678;
        if (held.empty()) {
            EXPECT_FALSE(SequenceTrack_EvaluateColour(track, 0, L, &got)) << what;
            continue;
        }
        // Stepping gives the key's colour as it is; blending may round a component a step down.
        const auto expectAt = [&](float head, uint32_t want) {
            ASSERT_TRUE(SequenceTrack_EvaluateColour(track, head, L, &got)) << what << " head " << head;
            for (int shift : {0, 8, 16, 24}) {
                const int g = static_cast<int>(got >> shift & 0xFF), w = static_cast<int>(want >> shift & 0xFF);
                EXPECT_LE(std::abs(g - w), blends ? 1 : 0)
                    << std::hex << what << " head " << head << ": got " << got << " want " << want;
            }
        };
        expectAt(held.front().from - 1.0f, ColourValue(keys[held.front().key]));
        expectAt(held.back().from, ColourValue(keys[held.back().key]));
        expectAt(std::max(held.back().to, L) + 2.0f, ColourValue(keys[held.back().key]));
        for (size_t i = 0; i < held.size(); ++i) {
            const Held& h = held[i];
            if (i + 1 < held.size() && held[i + 1].from == h.from) continue;
            const uint32_t v = ColourValue(keys[h.key]);
            const float until = i + 1 < held.size() ? held[i + 1].from : h.to + 4.0f;
            const float holdsTo = blends ? std::min(h.to, until) : until;
            for (float f : {0.0f, 0.4f, 0.8f}) expectAt(h.from + f * (holdsTo - h.from), v);
            if (!blends || i + 1 == held.size() || h.to >= until) continue;
            const uint32_t w = ColourValue(keys[held[i + 1].key]);
            const float head = h.to + 0.5f * (until - h.to);
            ASSERT_TRUE(SequenceTrack_EvaluateColour(track, head, L, &got)) << what;
            for (int shift : {0, 8, 16, 24}) {
                const int g = static_cast<int>(got >> shift & 0xFF);
                const int a = static_cast<int>(v >> shift & 0xFF), b = static_cast<int>(w >> shift & 0xFF);
                EXPECT_GE(g, std::min(a, b) - 1) << std::hex << what << " head " << head << " got " << got;
                EXPECT_LE(g, std::max(a, b) + 1) << std::hex << what << " head " << head << " got " << got;
            }
        }
    }
}

// Tracks worked on paper. A key that follows a curve runs the curve's x over its span (its length,
// or up to the next key when stretched, or to a frame past the sequence's end for the last).
TEST_F(AnimModels, TracksWorkedByHand) {
    // A straight curve from 0 to 8 (one channel, read by channel 1 too) and a Catmull-Rom curve
    // through 0, 4 and 0 at x 0, 0.5 and 1.
    const std::vector<CurveDef> curves = {{0, {{{0, 0}, {1, 8}}}}, {1, {{{0, 0}, {0.5f, 4}, {1, 0}}}}};
    const auto real = [&](const std::vector<KeyDef>& keys, int c, float head, float length) {
        auto* track = MakeTrack(SEQ_TRACK_REAL, keys, curves, 1);
        float out = -12345;
        EXPECT_TRUE(SequenceTrack_EvaluateReal(track, c, head, length, &out)) << head;
        return out;
    };
    // At 10, 4 long: x = (head - 10) / 4, so 11 reads 2, 12 reads 4, 14 and on 8, before 10 it is 0.
    const std::vector<KeyDef> plain = {{.position = 10, .length = 4, .stretch = false, .curve = 0}};
    for (const auto& [head, want] : std::vector<std::pair<float, float>>{{5, 0}, {10, 0}, {11, 2}, {12, 4}, {14, 8},
                                                                          {30, 8}}) {
        EXPECT_NEAR(real(plain, 0, head, 40), want, 1e-4) << head;
        EXPECT_NEAR(real(plain, 1, head, 40), want, 1e-4) << "channel 1 at " << head;
    }
    // Stretched to a key at 20: x = (head - 10) / 10, so 15 reads 4; the curve embedded reads the same.
    std::vector<KeyDef> stretched = {{.position = 10, .length = 1, .stretch = true, .curve = 0},
                                     {.position = 20, .length = 1, .stretch = false, .value = {-3, 0}}};
    EXPECT_NEAR(real(stretched, 0, 15, 40), 4.0f, 1e-4);
    EXPECT_NEAR(real(stretched, 0, 20, 40), -3.0f, 1e-4);
    stretched[0].embedded = true;
    EXPECT_NEAR(real(stretched, 0, 15, 40), 4.0f, 1e-4);
    // The last key stretched in a sequence of length 29: its span is 29 + 1 - 10 = 20, so 20 reads 4.
    const std::vector<KeyDef> last = {{.position = 10, .length = 1, .stretch = true, .curve = 0}};
    EXPECT_NEAR(real(last, 0, 20, 29), 4.0f, 1e-4);
    // Plain keys, blended: 2 at 0 for 4 frames, then 6 at 8. 2 holds to 4, then the line to 8
    // blends towards 6: halfway (6) it is 4, three quarters (7) 5; stretched instead, 2 holds to 8.
    std::vector<KeyDef> two = {{.position = 0, .length = 4, .stretch = false, .value = {2, 0}},
                               {.position = 8, .length = 1, .stretch = false, .value = {6, 0}}};
    for (const auto& [head, want] : std::vector<std::pair<float, float>>{{3, 2}, {4, 2}, {6, 4}, {7, 5}, {8, 6}})
        EXPECT_NEAR(real(two, 0, head, 20), want, 1e-4) << head;
    two[0].stretch = true;
    EXPECT_NEAR(real(two, 0, 7.5f, 20), 2.0f, 1e-4);
    // The Catmull-Rom curve over 0 to 8 passes through 4 at 4 (its middle point).
    const std::vector<KeyDef> arch = {{.position = 0, .length = 8, .stretch = false, .curve = 1}};
    EXPECT_NEAR(real(arch, 0, 4, 20), 4.0f, 1e-4);
    EXPECT_NEAR(real(arch, 0, 8, 20), 0.0f, 1e-4);

    // Colour curves give each component in 0..255: the one channel of a curve from 0 to 255
    // gives every component; halfway, 127.5 / 255 of a byte is 127, so 0x7F7F7F7F.
    const auto colour = [&](const std::vector<CurveDef>& cs, float head) {
        auto* track = MakeTrack(SEQ_TRACK_COLOR, {{.position = 0, .length = 2, .stretch = false, .curve = 0}}, cs, 1);
        uint32_t out = 0;
        EXPECT_TRUE(SequenceTrack_EvaluateColour(track, head, 10, &out)) << head;
        return out;
    };
    EXPECT_EQ(colour({{0, {{{0, 0}, {1, 255}}}}}, 1), 0x7F7F7F7Fu);
    // Four channels held at 16.5, 32.5, 48.5 and 64.5 are alpha, red, green and blue in that order:
    // 0xAABBGGRR = 0x10403020.
    EXPECT_EQ(colour({{0, {{{0, 16.5f}, {1, 16.5f}}, {{0, 32.5f}, {1, 32.5f}}, {{0, 48.5f}, {1, 48.5f}},
                           {{0, 64.5f}, {1, 64.5f}}}}},
                     1),
              0x10403020u);
    // Past a byte a component is 255.
    EXPECT_EQ(colour({{0, {{{0, 300}, {1, 300}}}}}, 1), 0xFFFFFFFFu);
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
