// Animation curves: channel sampling and evaluation, the curve table and the "ACRV" reader on
// writer-made bytes, good and bad.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/anim_curve_reader.h"
#include "anim/anim_curve_view.h"
#include "anim/builtins_sequence.h"
#include "gamedata/gamedata_view.h"
#include "runtime/console.h"
#include "runtime/element.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/shared_string.h"
#include "support/builtin_cases.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "tools/gamedata/anim_curve_chunk.h"

namespace {

using gamedata::AnimCurveDef;
using gamedata::CurveChannelDef;

// Curves, channels and points made here are destroyed by hand: the collector is off.
class AnimCurves : public ::testing::Test {
protected:
    // The collector's state is saved before it is switched off, so that TearDown can put back what
    // it found. Emptying the table makes slot numbers start at 0, which the tests count on, and
    // the swapped console lets them read back the lines a curve prints.
    void SetUp() override {
        m_wasEnabled = GC_IsEnabled();
        GC_SetEnabled(false);
        AnimCurveTable::Clear();
        m_savedConsole = g_DebugConsole;
        g_DebugConsole = &m_console;
    }
    // A channel's points go before the channel, because the loop reaches them through it. A
    // channel must stand in m_channels once, or it would be destroyed twice. The collector comes
    // back last, when the hand-made objects are gone.
    void TearDown() override {
        for (CAnimCurveChannel* c : m_channels) {
            for (CCurvePoint* p : c->points) SequenceObject_Destroy(p);
            SequenceObject_Destroy(c);
        }
        AnimCurveTable::Clear();
        g_DebugConsole = m_savedConsole;
        GC_SetEnabled(m_wasEnabled);
    }

    // Makes a channel from pairs of position and value and hands it to m_channels, so a test must
    // not destroy it itself. The list is sized with nulls first and SetPoint then fills it by
    // index. The points' handles keep their defaults, and nothing is sampled until the first
    // Evaluate.
    CAnimCurveChannel* Channel(int32_t type, int32_t iterations, const std::vector<std::pair<float, float>>& points) {
        auto* c = new CAnimCurveChannel;
        c->curveType = type;
        c->iterations = iterations;
        c->points.assign(points.size(), nullptr);
        for (size_t i = 0; i < points.size(); ++i) {
            auto* p = new CCurvePoint;
            p->x = points[i].first;
            p->value = points[i].second;
            c->SetPoint(static_cast<int32_t>(i), p);
        }
        m_channels.push_back(c);
        return c;
    }

    testsupport::VariableTablesScope m_tables;
    testsupport::CaptureConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    std::vector<CAnimCurveChannel*> m_channels;
    bool m_wasEnabled = true;
};

TEST_F(AnimCurves, ChannelsEvaluateByInterpolatingTheirSamples) {
    struct Case {
        const char* what;
        int32_t type;
        std::vector<std::pair<float, float>> points;
        float at;
        float expected;
    };
    // The extrapolated rows follow the slope between the two points, (3 - 1) / (0.8 - 0.2) = 10/3:
    // at 0 that gives 1 - 0.2 x 10/3 = 1/3, and at 1 it gives 3 + 0.2 x 10/3 = 11/3. Two points at
    // one position have no slope, so the first one's value is read.
    const Case cases[] = {
        {"linear inside", 0, {{0, 0}, {1, 10}}, 0.25f, 2.5f},
        {"linear clamped below", 0, {{0, 0}, {1, 10}}, -1.0f, 0.0f},
        {"linear clamped above", 0, {{0, 0}, {1, 10}}, 2.0f, 10.0f},
        {"not a number reads as position 0", 0, {{0, 4}, {1, 10}}, std::numeric_limits<float>::quiet_NaN(), 4.0f},
        {"extrapolated before the first point", 0, {{0.2f, 1}, {0.8f, 3}}, 0.0f, 1.0f / 3.0f},
        {"extrapolated after the last point", 0, {{0.2f, 1}, {0.8f, 3}}, 1.0f, 11.0f / 3.0f},
        {"two points at one position", 0, {{0.5f, 1}, {0.5f, 5}}, 0.0f, 1.0f},
        {"two points at one position, at it", 0, {{0.5f, 1}, {0.5f, 5}}, 0.5f, 1.0f},
        {"unknown type samples as linear", 7, {{0, 0}, {1, 10}}, 0.25f, 2.5f},
        {"no points", 0, {}, 0.5f, 0.0f},
        {"one point", 0, {{0.3f, 7}}, 0.9f, 7.0f},
        {"catmull-rom through its points", 1, {{0, 0}, {0.5f, 4}, {1, 2}}, 0.5f, 4.0f},
    };
    for (const Case& c : cases) {
        // The 16 iterations matter to the catmull-rom row alone; the other types take one sample a
        // point.
        CAnimCurveChannel* channel = Channel(c.type, 16, c.points);
        EXPECT_NEAR(channel->Evaluate(c.at), c.expected, 1e-4f) << c.what;
    }
}

// The halving search over the samples, written out as the cache's contract states it.
float HalvingSearch(const std::vector<CurveSample>& s, float x) {
    // The argument order makes a NaN read as position 0: std::max returns its first argument when
    // the comparison is false, and 0 < NaN is false. With the two swapped, the NaN would pass
    // through.
    x = std::min(1.0f, std::max(0.0f, x));
    // Needs at least two samples, since the sample after mid is read below. The loop stops when lo
    // and hi are neighbours, so mid + 1 stays in range. With positions 0, 0.5, 0.5, 0.5, 1 and x =
    // 0.5, mid goes 2, 3, and the last of the equal samples is the one read.
    int32_t lo = 0, hi = static_cast<int32_t>(s.size()) - 1, mid = hi / 2;
    while (mid != lo) {
        if (s[mid].x <= x) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    // Equal positions would divide by zero, so the left sample is taken. This happens with two
    // samples at 0.5, where the search never leaves index 0.
    if (s[mid].x == s[mid + 1].x) return s[mid].y;
    return (x - s[mid].x) / (s[mid + 1].x - s[mid].x) * (s[mid + 1].y - s[mid].y) + s[mid].y;
}

// Equal, or both not a number.
bool SameReading(float a, float b) {
    // A NaN position makes readings NaN: in 0, NaN, 0.5, 1 the comparison at index 1 is false, the
    // search falls back to index 0 and interpolates towards the NaN. Since NaN is unequal to
    // itself, a plain equality would fail on two readings that agree.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Sorted caches are read through their index of equal parts of 0..1; every position must read
// as the search reads it: each sample's own position and its neighbours, each part's start and
// a grid between.
TEST_F(AnimCurves, SortedAndUnsortedCachesReadAsTheHalvingSearch) {
    using Points = std::vector<std::pair<float, float>>;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    Points crowded;  // many samples inside single parts of the index, and long empty stretches
    // The integer division puts three samples in a row on one position: i = 0, 1, 2 share 0.3, the
    // next three share 0.3005, and i = 39 stands alone at 0.3065. Forty samples thus lie within
    // 0.0065, followed by nine spread from 0.5 to 0.9.
    for (int i = 0; i < 40; ++i) crowded.push_back({0.3f + 0.0005f * static_cast<float>(i / 3), static_cast<float>(i)});
    for (int i = 0; i < 9; ++i) crowded.push_back({0.5f + 0.05f * static_cast<float>(i), static_cast<float>(-i)});
    const struct {
        const char* what;
        Points points;
        bool sorted;
    } cases[] = {
        {"repeated positions", {{0, 0}, {0.5f, 1}, {0.5f, 5}, {0.5f, 7}, {1, 2}}, true},
        {"pairs", {{0.1f, 3}, {0.2f, 1}, {0.2f, 4}, {0.7f, 9}, {0.9f, 0}, {0.9f, 2}}, true},
        {"two samples", {{0.25f, 1}, {0.75f, 3}}, true},
        {"crowded", crowded, true},
        {"outside 0..1 and infinite", {{-inf, 1}, {-0.5f, 2}, {0.25f, 3}, {1.5f, 4}, {inf, 5}}, true},
        {"not in order", {{0.8f, 1}, {0.2f, 6}, {0.6f, 2}, {0.1f, 8}, {0.9f, 3}}, false},
        {"a position that is not a number", {{0, 0}, {nan, 1}, {0.5f, 2}, {1, 3}}, false},
    };
    for (const auto& c : cases) {
        CAnimCurveChannel* channel = Channel(0, 16, c.points);
        // The first evaluation builds the cache. The sorted flag, the number of parts and the
        // samples read below mean nothing before it.
        channel->Evaluate(0.0f);
        EXPECT_EQ(channel->samplesSorted, c.sorted) << c.what;
        std::vector<float> at;
        // The grid starts below 0 and ends above 1, so that the clamping is compared as well.
        for (float x = -0.1f; x <= 1.1f; x += 0.01f) at.push_back(x);
        // The bound is inclusive: the last position is parts / parts, exactly 1, where an index
        // lookup could run one part too far.
        for (float i = 0; channel->parts > 0 && i <= channel->parts; ++i) at.push_back(i / channel->parts);  // unsorted: no index
        for (const auto& p : c.points) {
            // A sample's own position and the nearest floats on either side of it are where the
            // choice of segment changes, so a lookup that is off by one sample shows here even if
            // the grid misses it.
            at.push_back(p.first);
            at.push_back(std::nextafter(p.first, -inf));
            at.push_back(std::nextafter(p.first, inf));
        }
        // The search runs over the channel's own samples, so this compares how the cache is read
        // and not how it was sampled.
        for (float x : at)
            EXPECT_PRED2(SameReading, channel->Evaluate(x), HalvingSearch(channel->samples, x)) << c.what << " at " << x;
    }
}

TEST_F(AnimCurves, SplinesCacheTheirSampleCounts) {
    struct Case {
        const char* what;
        int32_t type;
        int32_t iterations;
        std::vector<std::pair<float, float>> points;
        size_t samples;
    };
    // A catmull-rom segment takes one sample per iteration and a bezier segment two, plus one
    // closing sample. Three points make two segments: 2 x 16 + 1 = 33 and 2 x 32 + 1 = 65. With no
    // iterations just the closing sample is left.
    const Case cases[] = {
        {"bezier, 2 points", 2, 16, {{0, 0}, {1, 1}}, 33},
        {"bezier, 3 points", 2, 16, {{0, 0}, {0.5f, 3}, {1, 1}}, 65},
        {"catmull-rom, 3 points", 1, 16, {{0, 0}, {0.5f, 3}, {1, 1}}, 33},
        {"catmull-rom, no iterations", 1, 0, {{0, 0}, {0.5f, 3}, {1, 1}}, 1},
    };
    for (const Case& c : cases) {
        CAnimCurveChannel* channel = Channel(c.type, c.iterations, c.points);
        channel->Evaluate(0.0f);
        // This has to stop the test on a mismatch, since back() on an empty cache is undefined.
        ASSERT_EQ(channel->samples.size(), c.samples) << c.what;
        // Compared exactly: the closing sample must be the last point's own position and value,
        // not a spline result that carries rounding.
        EXPECT_EQ(channel->samples.back().x, c.points.back().first) << c.what;
        EXPECT_EQ(channel->samples.back().y, c.points.back().second) << c.what;
    }
    // Each catmull-rom segment starts on its point.
    CAnimCurveChannel* spline = Channel(1, 16, {{0, 0}, {0.5f, 3}, {1, 1}});
    // With 16 samples a segment, index 16 is the first sample of the second segment and so falls
    // on the middle point. These samples are computed, hence the tolerance.
    spline->Evaluate(0.0f);
    EXPECT_NEAR(spline->samples[0].y, 0.0f, 1e-4f);
    EXPECT_NEAR(spline->samples[16].x, 0.5f, 1e-4f);
    EXPECT_NEAR(spline->samples[16].y, 3.0f, 1e-4f);
}

// Every curve type, density and point count: the cache holds what the Part's counts say
// ((n - 1) x m + 1 catmull-rom samples, (n - 1) x 2m + 1 bezier ones, none below two points, one
// sample a point for the rest), which is also what the chunk reader counts before it loads, and
// runs from the first point to the last.
TEST_F(AnimCurves, EveryBuildHoldsTheSamplesItsTypeAndDensityCountAndTheReaderExpects) {
    const std::vector<std::pair<float, float>> kPoints = {{0, 1}, {0.25f, 4}, {0.5f, -2}, {0.8f, 0.5f}, {1, 3}};
    // Type 7 is no known type and must count like the linear type 0.
    for (int32_t type : {0, 1, 2, 7}) {
        // A negative density must behave like 0, as the max below expects.
        for (int32_t iterations : {-3, 0, 1, 3, 16}) {
            for (size_t n = 0; n <= kPoints.size(); ++n) {
                SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(iterations) + " iterations, " +
                             std::to_string(n) + " points");
                // The first n points are taken, so n runs from an empty channel through a single
                // point to all five.
                const std::vector<std::pair<float, float>> points(kPoints.begin(), kPoints.begin() + n);
                CAnimCurveChannel* channel = Channel(type, iterations, points);
                channel->Evaluate(0.5f);
                const int64_t m = std::max(iterations, 0), segments = static_cast<int64_t>(n) - 1;
                // For five points and 16 iterations this gives 4 x 16 + 1 = 65 for catmull-rom, 4
                // x 32 + 1 = 129 for bezier and 5 for the other types. The arithmetic is 64-bit,
                // like the count it is compared with.
                const int64_t want = type == 1 ? (n < 2 ? 0 : segments * m + 1)
                                   : type == 2 ? (n < 2 ? 0 : segments * 2 * m + 1)
                                               : static_cast<int64_t>(n);
                EXPECT_EQ(static_cast<int64_t>(channel->samples.size()), want);
                // The count worked out from the three numbers alone must agree with the cache
                // really built, because the chunk's sample limits rest on it.
                EXPECT_EQ(AnimCurve_ChannelSamples(type, iterations, static_cast<int64_t>(n)), want);
                // An empty cache has no front or back to read.
                if (want == 0) continue;
                EXPECT_EQ(channel->samples.back().x, points.back().first);
                EXPECT_EQ(channel->samples.back().y, points.back().second);
                // A spline with no iterations holds its last point alone, so its front sample is
                // not the first point. A linear channel of one point also holds one sample, but
                // there the first and last point are the same, and the check applies.
                if (want > 1 || n == 1) {
                    EXPECT_NEAR(channel->samples.front().x, points.front().first, 1e-5f);
                    EXPECT_NEAR(channel->samples.front().y, points.front().second, 1e-4f);
                }
            }
        }
    }
}

// A bezier segment's samples lie on the cubic through its end points and their handles (the
// outgoing one of its start, the incoming one of its end), at t = j / 2m.
TEST_F(AnimCurves, BezierSamplesLieOnTheCubicOfTheHandles) {
    // Four iterations give 2 x 4 = 8 samples a segment, so two segments and the closing sample
    // make 17.
    CAnimCurveChannel* channel = Channel(ANIMCURVE_BEZIER, 4, {{0, 0}, {0.6f, 2}, {1, 1}});
    CCurvePoint* a = channel->points[0];
    CCurvePoint* b = channel->points[1];
    CCurvePoint* c = channel->points[2];
    // Handles are offsets from their own point. The first segment's control points are therefore
    // (0.2, 3) and (0.6 - 0.1, 2 + 0.5) = (0.5, 2.5); the second's are (0.7, 1) and (0.8, 1). They
    // are set before the first Evaluate, so the cache is built from them and no change mark is
    // needed.
    a->outDx = 0.2f, a->outDy = 3;
    a->inDx = 9, a->inDy = 9;  // before the first point: unused
    b->inDx = -0.1f, b->inDy = 0.5f;
    b->outDx = 0.1f, b->outDy = -1;
    c->inDx = -0.2f, c->inDy = 0;
    channel->Evaluate(0.0f);
    ASSERT_EQ(channel->samples.size(), 17u);
    // The cubic in Bernstein form, worked out in double so that its own rounding stays well below
    // the tolerance of the comparison.
    auto cubic = [](double p0, double c1, double c2, double p3, double t) {
        const double u = 1 - t;
        return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3;
    };
    for (int seg = 0; seg < 2; ++seg) {
        const CCurvePoint& p = *channel->points[seg];
        const CCurvePoint& q = *channel->points[seg + 1];
        // j stops at 7, because t = 1 of a segment is t = 0 of the next one. The end of the second
        // segment is the closing sample, checked after the loops.
        for (int j = 0; j < 8; ++j) {
            const double t = j / 8.0;
            const CurveSample& got = channel->samples[seg * 8 + j];
            EXPECT_NEAR(got.x, cubic(p.x, p.x + p.outDx, q.x + q.inDx, q.x, t), 1e-5) << seg << " " << j;
            EXPECT_NEAR(got.y, cubic(p.value, p.value + p.outDy, q.value + q.inDy, q.value, t), 1e-5) << seg << " " << j;
        }
    }
    EXPECT_EQ(channel->samples[16].x, 1.0f);
    EXPECT_EQ(channel->samples[16].y, 1.0f);
}

TEST_F(AnimCurves, CatmullRomNormalisesNegativeValuesByTheirDistanceFromTheSmallestPositiveFloat) {
    // -5..-1 is scaled by 5 (hi never drops below the smallest positive float), so its spline has
    // the shape of 0, 0.8, 0.4 (range within 1: shifted only), not that of 0, 1, 0.5.
    CAnimCurveChannel* negative = Channel(1, 16, {{0, -5}, {0.5f, -1}, {1, -3}});
    // Shifted up by 5, the values -5, -1, -3 become 0, 4, 2. Divided by 5 they are 0, 0.8, 0.4,
    // the shape of this channel; divided by their true range of 4 they would be 0, 1, 0.5, the
    // shape of the next one.
    CAnimCurveChannel* same = Channel(1, 16, {{0, 0}, {0.5f, 0.8f}, {1, 0.4f}});
    CAnimCurveChannel* other = Channel(1, 16, {{0, 0}, {0.5f, 1}, {1, 0.5f}});
    float worstSame = 0.0f, worstOther = 0.0f;
    // The positions 0.05, 0.15 and so on fall between the points. On a point both shapes give the
    // same reading and tell nothing apart: at 0.5, 0.8 x 5 - 5 and 1 x 4 - 5 are both -1.
    for (float x = 0.05f; x < 1.0f; x += 0.1f) {
        const float v = negative->Evaluate(x);
        worstSame = std::max(worstSame, std::fabs(v - (same->Evaluate(x) * 5.0f - 5.0f)));
        worstOther = std::max(worstOther, std::fabs(v - (other->Evaluate(x) * 4.0f - 5.0f)));
    }
    // The two checks belong together. The second shows that the shapes really differ by more than
    // the first one's tolerance, so the first cannot pass for both.
    EXPECT_LT(worstSame, 1e-4f);
    EXPECT_GT(worstOther, 1e-3f);
}

TEST_F(AnimCurves, AChangedPointRebuildsTheCacheOnceAndAnUnmarkedEditIsNotSeen) {
    CAnimCurveChannel* channel = Channel(0, 16, {{0, 0}, {1, 10}});
    // This reading builds the cache that the edits below are measured against.
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5.0f);
    CCurvePoint* last = channel->points[1];
    last->value = 20.0f;
    // The mark is made on the point, yet the channel holding it must notice. The line then runs
    // from 0 to 20, so the middle reads 10.
    last->MarkChanged();
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 10.0f);  // rebuilt
    last->value = 40.0f;                                // not marked: the cache stands
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 10.0f);
    // The channel does not compare values to find an edit, so code that writes a point's fields
    // must mark the point itself.
    EXPECT_FALSE(channel->NeedsRebuild());
}

TEST_F(AnimCurves, SplinesWithTooFewPointsSayWhyAtEveryEvaluation) {
    struct Case {
        int32_t type;
        const char* line;
    };
    const Case cases[] = {
        {1, "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n"},
        {2, "Cannot evaluate bezier animation curve, a minimum of 2 points is required\n"},
    };
    for (const Case& c : cases) {
        // No points and one point are both too few. A linear channel with the same single point
        // would read 3 instead of 0.
        for (const auto& points : {std::vector<std::pair<float, float>>{}, {{0.5f, 3.0f}}}) {
            CAnimCurveChannel* channel = Channel(c.type, 16, points);
            // Drops what earlier channels printed, so that the comparison below sees this
            // channel's lines alone.
            m_console.Take();
            EXPECT_EQ(channel->Evaluate(0.5f), 0.0f);
            EXPECT_EQ(channel->Evaluate(0.5f), 0.0f);
            // The line is expected twice, once per evaluation: a channel that could not be sampled
            // is tried again and does not fall silent after the first report.
            EXPECT_EQ(m_console.Take(), std::string(c.line) + c.line);
        }
    }
}

TEST_F(AnimCurves, AChannelAskingForMillionsOfSamplesIsLeftUnsampled) {
    // Three points make two segments: 2 x 100000000 samples for catmull-rom and twice that for
    // bezier. The number in the message leaves out the closing sample.
    const std::pair<int32_t, const char*> cases[] = {
        {1, "Animation curve channel would take 200000000 samples; not sampled\n"},
        {2, "Animation curve channel would take 400000000 samples; not sampled\n"},
    };
    for (const auto& [type, line] : cases) {
        CAnimCurveChannel* channel = Channel(type, 100000000, {{0, 0}, {0.5f, 2}, {1, 4}});
        m_console.Take();
        EXPECT_EQ(channel->Evaluate(0.5f), 0.0f) << type;
        EXPECT_TRUE(channel->samples.empty()) << type;
        EXPECT_EQ(m_console.Take(), line) << type;
    }
    // The cap is on the samples between the end points: 2^22 of them are made, one more is not.
    CAnimCurveChannel* atCap = Channel(1, 1 << 22, {{0, 0}, {1, 4}});
    m_console.Take();
    EXPECT_NEAR(atCap->Evaluate(0.5f), 2.0f, 1e-3f);
    EXPECT_EQ(atCap->samples.size(), (size_t{1} << 22) + 1);
    EXPECT_EQ(m_console.Take(), "");
    // One iteration more asks for 4194305 samples before the closing one. The channel then reads 0
    // and keeps no part of a cache.
    CAnimCurveChannel* past = Channel(1, (1 << 22) + 1, {{0, 0}, {1, 4}});
    EXPECT_EQ(past->Evaluate(0.5f), 0.0f);
    EXPECT_TRUE(past->samples.empty());
    EXPECT_EQ(m_console.Take(), "Animation curve channel would take 4194305 samples; not sampled\n");
}

TEST_F(AnimCurves, TheTableReusesTheLowestFreeSlotAndFindsTheLowestSlotByName) {
    std::vector<int32_t> capacities;
    std::vector<CAnimCurve*> curves;
    for (int i = 0; i < 5; ++i) {
        curves.push_back(AnimCurveTable::AddCurve());
        EXPECT_EQ(curves.back()->index, i);
        capacities.push_back(g_AnimCurveTable.capacity);
    }
    // The capacity doubles when the table is full: the first, second, third and fifth curves make
    // it grow, while the fourth fits in the room left by the third.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    // The name is set first and then published by its curve. Slots 2 and 4 share it, so the lookup
    // must settle on 2; it also tells upper from lower case. An unnamed curve gives a null name,
    // not an empty text.
    curves[2]->name.Set("wave");
    curves[4]->name.Set("wave");
    AnimCurve_PublishName(curves[2]);
    AnimCurve_PublishName(curves[4]);
    EXPECT_EQ(AnimCurve_FindByName("wave"), 2);
    EXPECT_EQ(AnimCurve_FindByName("Wave"), -1);
    EXPECT_EQ(AnimCurve_GetName(1), nullptr);

    // Removing slot 3 leaves a hole: the live count falls from 5 to 4 while slot 4 stays where it
    // is. The next curve goes into the hole and not to slot 5, so a count is no upper bound for
    // the indices in use.
    AnimCurveTable::RemoveCurve(curves[3]);
    EXPECT_FALSE(AnimCurve_Exists(3));
    EXPECT_EQ(g_AnimCurveTable.count, 4);
    EXPECT_EQ(AnimCurveTable::AddCurve()->index, 3);
    EXPECT_EQ(AnimCurveTable::GetCurve(-1), nullptr);
    // The capacity is 8 here, so 8 is the first index past the table.
    EXPECT_EQ(AnimCurveTable::GetCurve(8), nullptr);
}

TEST_F(AnimCurves, PropertyReadsAndWritesRefuseWhatTheyCannotTake) {
    CAnimCurveChannel* channel = Channel(1, 16, {{0, 0}, {1, 4}});
    // This curve stands in no table slot, so the test destroys it at its end. The channel it
    // refers to stays on the fixture's list.
    auto* curve = new CAnimCurve;
    curve->channels.assign(1, nullptr);
    curve->SetChannel(0, channel);
    // Calls a getter straight from the property table by row number, with the index as its one
    // argument. The rows used here are 0 for a channel's name, 3 for its points and 1 for a
    // curve's channels.
    auto get = [](const NativePropertyRecord* table, int row, VXObjectBase* self, int64_t index) {
        RValue result, argument(index);
        table[row].getter(result, self, self, 1, &argument);
        return result;
    };
    // A setter takes the new value first and the index second, the reverse of what the getter's
    // single index argument may suggest.
    auto set = [](const NativePropertyRecord* table, int row, VXObjectBase* self, const RValue& value,
                  int64_t index) {
        RValue result, arguments[2] = {value, RValue(index)};
        table[row].setter(result, self, self, 2, arguments);
    };
    // This index stands for the property as a whole, where another index asks for one element.
    const int64_t whole = WHOLE_VALUE_INDEX;
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string message;
    };
    // The last row raises no error: a number written as the whole points list is ignored. The
    // checks after the loop confirm that neither it nor the refused writes changed the lists.
    const Case cases[] = {
        {"element of a plain property", [&] { get(kAnimCurveChannelProperties, 0, channel, 0); },
         "trying to index a property which is not an array"},
        {"point past the end", [&] { get(kAnimCurveChannelProperties, 3, channel, 5); },
         "Trying to access entry 5 in an array with 2 elements"},
        {"channel past the end", [&] { get(kAnimCurveProperties, 1, curve, -1); },
         "Trying to access entry -1 in an array with 1 elements"},
        {"one channel written", [&] { set(kAnimCurveProperties, 1, curve, RValue(1.0), 0); },
         "Can't currently set an individual element of the channels property"},
        {"one point written", [&] { set(kAnimCurveChannelProperties, 3, channel, RValue(1.0), 1); },
         "Can't currently set an individual element of the points property"},
        {"a number written as points", [&] { set(kAnimCurveChannelProperties, 3, channel, RValue(1.0), whole); }, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(testsupport::ErrorOf(c.run), c.message) << c.what;
    EXPECT_EQ(channel->points.size(), 2u);
    EXPECT_EQ(curve->channels[0], channel);

    // The element read gives that point; a name write on a channel keeps its cache in step.
    RValue second = get(kAnimCurveChannelProperties, 3, channel, 1);
    EXPECT_EQ(second.obj, channel->points[1]);
    channel->Evaluate(0.5f);
    RValue name;
    RValue_SetString(&name, "x");
    set(kAnimCurveChannelProperties, 0, channel, name, whole);
    EXPECT_STREQ(channel->name.Get(), "x");
    // A name has no bearing on the samples, so writing one must leave the cache built just before
    // in place.
    EXPECT_FALSE(channel->samples.empty());
    // The curve is destroyed here, while TearDown destroys the channel and its points.
    SequenceObject_Destroy(curve);
}

// ---- the chunk ----------------------------------------------------------------------------------

std::vector<AnimCurveDef> SampleCurves() {
    // The channel without points stands before the one with points, so a reader that steps wrongly
    // over an empty record misreads everything in "y".
    CurveChannelDef empty{.name = "x", .type = 0, .iterations = 16, .points = {}};
    // The first point's six numbers all differ, and so do the second's, so two words read in the
    // wrong order show up in the comparison.
    CurveChannelDef y{.name = "y", .type = 2, .iterations = 8,
                      .points = {{0, 1, 0.05f, 0.15f, 0.1f, 0.2f}, {1, 2, -0.1f, -0.3f, 0.4f, 0.6f}}};
    // The third curve repeats the first one's name, to show which slot a lookup picks, and the
    // second has neither a name nor channels.
    return {
        {.name = "bounce", .channels = {empty, y}},
        {.name = std::nullopt, .channels = {}},
        {.name = "bounce", .channels = {{.name = std::nullopt, .points = {{0.5f, 9}}}}},
    };
}

gamedata::GameDataImage Image(const std::vector<AnimCurveDef>& curves) {
    gamedata::GameDataWriter w;
    gamedata::AddAnimCurveChunk(w, curves);
    std::string error;
    auto image = w.Build(&error);
    EXPECT_TRUE(image) << error;
    return *image;
}

// The image must hold an ACRV chunk, since its entry is used without a test. The view is given the
// present length of the bytes, so an image cut short by a test is bounded at its new end. The
// error text is handed back on success too, where the tests expect it empty.
bool Load(gamedata::GameDataImage& image, std::string* error) {
    const gamedata::ChunkInfo* info = image.Chunk("ACRV");
    GameDataView view(static_cast<const uint8_t*>(image.bytes.data()), image.bytes.size());
    GameDataChunk chunk;
    chunk.payloadOffset = info->payloadOffset;
    chunk.size = info->size;
    const bool ok = AnimCurve_LoadChunk(view, chunk);
    *error = view.Error();
    return ok;
}

TEST_F(AnimCurves, TheChunkPutsCurveIInSlotIAndMovesAnEarlierCurveAside) {
    CAnimCurve* earlier = AnimCurveTable::AddCurve();  // as a sprite's sequence would before the chunk
    gamedata::GameDataImage image = Image(SampleCurves());
    std::string error;
    ASSERT_TRUE(Load(image, &error)) << error;

    // Three curves from the chunk and the earlier one make four. Curve numbers in the game data
    // are slot numbers, so the earlier curve gives up slot 0 and goes to 3; its object stays the
    // same and its index is updated.
    EXPECT_EQ(g_AnimCurveTable.count, 4);
    EXPECT_EQ(earlier->index, 3);
    EXPECT_EQ(AnimCurveTable::GetCurve(3), earlier);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_NE(AnimCurveTable::GetCurve(i), nullptr);
        EXPECT_EQ(AnimCurveTable::GetCurve(i)->index, i);
        EXPECT_EQ(AnimCurveTable::GetCurve(i)->fromGameData, 1);
    }
    // Slots 0 and 2 are both named "bounce", and the lower one is found.
    EXPECT_EQ(AnimCurve_FindByName("bounce"), 0);
    EXPECT_EQ(AnimCurve_GetName(1), nullptr);
    EXPECT_EQ(AnimCurve_FindByName(""), -1);  // the unnamed curve is never found

    // The empty channel takes its 16 bytes and the next record follows.
    const CAnimCurve* bounce = AnimCurveTable::GetCurve(0);
    ASSERT_EQ(bounce->channels.size(), 2u);
    EXPECT_STREQ(bounce->channels[0]->name.Get(), "x");
    EXPECT_TRUE(bounce->channels[0]->points.empty());
    const CAnimCurveChannel* y = bounce->channels[1];
    EXPECT_STREQ(y->name.Get(), "y");
    EXPECT_EQ(y->curveType, 2);
    EXPECT_EQ(y->iterations, 8);
    ASSERT_EQ(y->points.size(), 2u);
    // Each point's six words in their order: position, value, incoming dx, dy, outgoing dx, dy.
    auto words = [](const CCurvePoint* p) {
        return std::vector<float>{p->x, p->value, p->inDx, p->inDy, p->outDx, p->outDy};
    };
    EXPECT_EQ(words(y->points[0]), (std::vector<float>{0, 1, 0.05f, 0.15f, 0.1f, 0.2f}));
    EXPECT_EQ(words(y->points[1]), (std::vector<float>{1, 2, -0.1f, -0.3f, 0.4f, 0.6f}));
    // This point was written with a position and a value alone, so its four handle words are
    // zeros.
    EXPECT_EQ(words(AnimCurveTable::GetCurve(2)->channels[0]->points.at(0)), (std::vector<float>{0.5f, 9, 0, 0, 0, 0}));
    EXPECT_TRUE(AnimCurveTable::GetCurve(2)->channels[0]->name.IsNone());
    // With the collector off, the loaded channels are handed to the fixture for TearDown to
    // destroy. Slot 1 is left out because its curve has no channels.
    for (CAnimCurve* c : {AnimCurveTable::GetCurve(0), AnimCurveTable::GetCurve(2)})
        for (CAnimCurveChannel* ch : c->channels) m_channels.push_back(ch);
}

TEST_F(AnimCurves, ABadChunkFailsWithOneLineAndMakesNoCurve) {
    const gamedata::GameDataImage good = Image(SampleCurves());
    const uint32_t payload = good.Chunk("ACRV")->payloadOffset;
    // The layout the offsets below rely on: the curve count lies 4 bytes into the payload and the
    // record offsets follow from 8. A curve record has its name first, its channel count at 8 and
    // its channels from 12. A channel has its name first, its point count at 12 and its points of
    // 24 bytes from 16.
    const uint32_t record0 = good.U32(payload + 8);
    const uint32_t size = static_cast<uint32_t>(good.bytes.size());
    const uint32_t channelY = record0 + 12 + 16;  // after the empty channel "x"
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
        std::string message;
    };
    // Counts are read as signed, so 0xFFFFFFFF is -1 and 0xFFFFFFFE is -2. The messages quote
    // offsets from the start of the game data, which is why they are put together from this
    // image's own size and positions.
    const Case cases[] = {
        {"negative curve count", payload + 4, 0xFFFFFFFFu, "negative curve count -1"},
        {"curve count past the end", payload + 4, 1000000, "1000000 records of 4 bytes at offset " +
                                                             std::to_string(payload + 8) +
                                                             " do not fit in the game data (" + std::to_string(size) +
                                                             " bytes)"},
        {"record offset past the end", payload + 8, size + 4,
         "offset " + std::to_string(size + 4) + " past the end of the game data (" + std::to_string(size) + " bytes)"},
        {"name past the end", record0, size + 1,
         "string offset " + std::to_string(size + 1) + " past the end of the game data (" + std::to_string(size) +
             " bytes)"},
        {"negative channel count", record0 + 8, 0xFFFFFFFEu, "negative channel count -2"},
        {"negative point count", channelY + 12, 0xFFFFFFFFu, "channel 1 has a negative point count -1"},
        {"channel name past the end", channelY, size + 1,
         "string offset " + std::to_string(size + 1) + " past the end of the game data (" + std::to_string(size) +
             " bytes)"},

        {"points past the end", channelY + 12, 5000,
         "5000 records of 24 bytes at offset " + std::to_string(channelY + 16) + " do not fit in the game data (" +
             std::to_string(size) + " bytes)"},
    };
    for (const Case& c : cases) {
        // One word is changed in a fresh copy, so a row's error cannot come from an earlier row.
        gamedata::GameDataImage bad = good;
        bad.PutU32(c.at, c.value);
        std::string error;
        EXPECT_FALSE(Load(bad, &error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        // Several bad values lie in the first curve's second channel, after parts that read well.
        // Even then nothing may stay in the table.
        EXPECT_EQ(g_AnimCurveTable.count, 0) << c.what;
    }

    // A channel record cut off by the end of the file: the file ends after the second curve's
    // header (the text of the names went with it, so the first curve record is pointed at the
    // second, which has none), and that curve asks for a channel.
    gamedata::GameDataImage cut = good;
    const uint32_t record1 = good.U32(payload + 12);
    // Both of the first two offsets now lead to the same record, so the first curve read is the
    // one asking for a channel.
    cut.PutU32(payload + 8, record1);
    cut.PutU32(record1 + 8, 1);
    // The bytes end right after the 12-byte curve header, exactly where channel 0 would begin;
    // that is the offset the message names.
    cut.bytes.resize(record1 + 12);
    std::string error;
    EXPECT_FALSE(Load(cut, &error));
    EXPECT_EQ(error, "channel 0 record at offset " + std::to_string(record1 + 12) + " runs past the end of the game data");
    EXPECT_EQ(g_AnimCurveTable.count, 0);
}

TEST_F(AnimCurves, CurvesAskingForTooManySamplesInAllFailTheChunkWhileAnOverCapChannelAloneLoads) {
    // A bezier channel of two points and 2^21 iterations caches 2^22 + 1 samples, the most one
    // channel may; one of 10^8 iterations is never sampled and counts for nothing.
    const CurveChannelDef full{.name = std::nullopt, .type = 2, .iterations = 1 << 21, .points = {{0, 0}, {1, 1}}};
    const CurveChannelDef huge{.name = std::nullopt, .type = 1, .iterations = 100000000, .points = {{0, 0}, {1, 1}}};
    // The huge channel adds nothing to the sum, so this curve counts 3 x 4194305 = 12582915
    // samples and stays below the limit of 16777216. Four full channels make 16777220, just above
    // it.
    const AnimCurveDef threeFull{.name = "b", .channels = {full, huge, full, full}};
    const AnimCurveDef fourFull{.name = "c", .channels = {full, full, full, full}};
    // Exactly at the caps: 3 x (2^22 + 1) + (2^22 - 3) = 2^24 samples a curve, two of them 2^25.
    const CurveChannelDef rest{.name = std::nullopt, .type = 2, .iterations = (1 << 21) - 2, .points = {{0, 0}, {1, 1}}};
    const AnimCurveDef atCap{.name = "d", .channels = {full, full, full, rest}};
    // A catmull-rom channel counts one sample a segment per iteration: four of 2^22 are too many.
    const CurveChannelDef catmull{.name = std::nullopt, .type = 1, .iterations = 1 << 22, .points = {{0, 0}, {1, 1}}};
    const AnimCurveDef fourCatmull{.name = "c", .channels = {catmull, catmull, catmull, catmull}};
    const AnimCurveDef oneSample{.name = "e", .channels = {{.name = std::nullopt, .type = 0, .points = {{0, 0}}}}};
    // The first curve record's channels start 12 bytes into it.
    const gamedata::GameDataImage one = Image({fourFull});
    // The same offset serves the catmull-rom row, because its image has the same layout: one curve
    // with a name of one letter and four channels of two points.
    const uint32_t channels = one.U32(one.Chunk("ACRV")->payloadOffset + 8) + 12;
    struct Case {
        const char* what;
        std::vector<AnimCurveDef> curves;
        std::string message;  // empty: loads
    };
    // Two curves of 12582915 samples make 25165830, below the chunk's limit of 33554432; a third
    // brings 37748745 and fails the chunk although no curve is over its own limit. Two curves at
    // their cap fill the chunk's limit exactly, so one linear point more is refused.
    const Case cases[] = {
        {"within both caps", {threeFull, threeFull}, ""},
        {"at both caps", {atCap, atCap}, ""},
        {"catmull-rom channels over", {fourCatmull},
         "the curve channels at offset " + std::to_string(channels) + " would take more than 16777216 samples"},
        {"a sample past the chunk's cap", {atCap, atCap, oneSample},
         "the animation curves would take more than 33554432 samples in all"},
        {"one curve over", {fourFull},
         "the curve channels at offset " + std::to_string(channels) + " would take more than 16777216 samples"},
        {"the chunk over", {threeFull, threeFull, threeFull},
         "the animation curves would take more than 33554432 samples in all"},
    };
    for (const Case& c : cases) {
        gamedata::GameDataImage image = Image(c.curves);
        std::string error;
        EXPECT_EQ(Load(image, &error), c.message.empty()) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        // Loading is all or nothing: either as many curves as were written, or none, even when the
        // first curves were within the limits.
        EXPECT_EQ(g_AnimCurveTable.count, c.message.empty() ? static_cast<int32_t>(c.curves.size()) : 0) << c.what;
        // The scan runs to the capacity and skips empty slots. It has to come before the table is
        // cleared, while the channels can still be reached through their curves.
        for (int32_t i = 0; i < g_AnimCurveTable.capacity; ++i)
            if (CAnimCurve* curve = AnimCurveTable::GetCurve(i))
                for (CAnimCurveChannel* ch : curve->channels) m_channels.push_back(ch);
        // The next row counts from an empty table.
        AnimCurveTable::Clear();
    }
}

TEST_F(AnimCurves, AnEmptyChunkMakesNoCurve) {
    gamedata::GameDataImage image = Image({});
    std::string error;
    // A count of zero is valid, unlike a negative one, and the load succeeds without an error
    // text.
    EXPECT_TRUE(Load(image, &error)) << error;
    EXPECT_EQ(g_AnimCurveTable.count, 0);
}

}  // namespace

// The curve built-ins through the registered table, one row per call in order (so a row sees
// what the rows before it changed): the result, named for the objects of this test, and the
// message of the error it raises. A call that raises one is made again with errors captured,
// and gives the result it leaves then (the built-in stops at its report).
TEST_F(AnimCurves, CurveBuiltinsAnswerRefuseAndChangeTheTableAsTheirRulesSay) {
    // The function table is emptied before the sequence functions are registered, and again at the
    // end of the test, so it keeps nothing from this test.
    Function_Clear();
    SequenceResource_Register();
    // Slot 0: a game curve "bounce" of channels x, an empty entry, y; slot 1: a script curve.
    CAnimCurve* game = AnimCurveTable::AddCurve();
    game->name.Set("bounce");
    game->fromGameData = 1;
    CAnimCurveChannel* x = Channel(ANIMCURVE_LINEAR, 16, {{0, 0}, {1, 10}});
    CAnimCurveChannel* y = Channel(ANIMCURVE_LINEAR, 16, {{0, 4}, {1, 8}});
    CAnimCurveChannel* unnamed = Channel(ANIMCURVE_LINEAR, 16, {{0, 1}, {1, 1}});
    x->name.Set("x");
    y->name.Set("y");
    // Slot 1 of the list stays null. It cannot be fetched, yet it still counts as a position, so
    // "y" has index 2.
    game->channels.assign(4, nullptr);
    game->SetChannel(0, x);
    game->SetChannel(2, y);
    game->SetChannel(3, unnamed);
    CAnimCurve* script = AnimCurveTable::AddCurve();
    auto* loose = new CAnimCurve;  // a curve in no slot
    ASSERT_EQ(game->index, 0);
    ASSERT_EQ(script->index, 1);

    std::vector<std::pair<VXObjectBase*, std::string>> named = {
        {game, "game"}, {script, "script"}, {loose, "loose"}, {x, "x"}, {y, "y"}, {unnamed, "unnamed"}};
    std::vector<VXObjectBase*> made;  // what animcurve_create and the _new forms hand out
    // Turns a result into text for the comparison, and collects objects the test did not make.
    // They enter the list in the order they first appear, one time each, and the end of the test
    // relies on that order.
    auto show = [&](const RValue& v) -> std::string {
        if (v.Kind() != KIND_OBJECT) return testsupport::Shown(v);
        for (auto& [o, name] : named)
            if (o == v.obj) return name;
        if (std::find(made.begin(), made.end(), v.obj) == made.end()) made.push_back(v.obj);
        return "new kind " + std::to_string(v.obj->objectKind);
    };
    auto call = [&](const char* name, std::vector<RValue> args) {
        return testsupport::CallCase(name, std::move(args), nullptr, show);
    };
    using testsupport::Obj;
    using testsupport::Str;
    const std::string kChannelStruct =
        "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)";
    // The rows must stay in this order. Slot 1 is destroyed before animcurve_create fills it
    // again, so the live count goes from 2 to 1 and back to 2; the channel and point made
    // afterwards leave it alone. The texts are compared as they are raised, even where one names
    // another function: a bad curve given to animcurve_get_channel_index is reported by
    // animcurve_get.
    const struct Row {
        const char* name;
        std::vector<RValue> args;
        testsupport::Outcome want;
        int32_t liveAfter;  // the table's live count after the call
    } kRows[] = {
        {"animcurve_exists", {}, {"-1", "animcurve_exists() - requires an animcurve ID or struct"}, 2},
        {"animcurve_exists", {0.0, 1.0}, {"-1", "animcurve_exists() - requires an animcurve ID or struct"}, 2},
        {"animcurve_exists", {0.0}, {"1", ""}, 2},
        {"animcurve_exists", {1.0}, {"1", ""}, 2},
        {"animcurve_exists", {2.0}, {"0", ""}, 2},
        {"animcurve_exists", {-1.0}, {"0", ""}, 2},
        {"animcurve_exists", {Obj(game)}, {"1", ""}, 2},
        {"animcurve_exists", {Obj(loose)}, {"0", ""}, 2},
        {"animcurve_exists", {Obj(x)}, {"0", ""}, 2},

        {"animcurve_get", {}, {"-1", "animcurve_get() - requires a curve ID"}, 2},
        {"animcurve_get", {0.0}, {"game", ""}, 2},
        {"animcurve_get", {1.0}, {"script", ""}, 2},
        {"animcurve_get", {Obj(loose)}, {"loose", ""}, 2},
        {"animcurve_get", {2.0}, {"-1", "animcurve_get() - specified curve not valid"}, 2},
        {"animcurve_get", {-1.0}, {"-1", "animcurve_get() - specified curve not valid"}, 2},
        {"animcurve_get", {Obj(x)}, {"-1", "animcurve_get() - specified curve not valid"}, 2},

        {"animcurve_get_channel", {0.0}, {"-1", "animcurve_get_channel() - wrong number of arguments"}, 2},
        {"animcurve_get_channel", {Obj(x), 0.0}, {"-1", kChannelStruct}, 2},
        {"animcurve_get_channel", {7.0, 0.0}, {"-1", ""}, 2},
        {"animcurve_get_channel", {7.0, 9.0}, {"-1", ""}, 2},
        {"animcurve_get_channel", {0.0, 0.0}, {"x", ""}, 2},
        {"animcurve_get_channel", {Obj(game), 2.0}, {"y", ""}, 2},
        {"animcurve_get_channel", {0.0, 3.0}, {"unnamed", ""}, 2},
        {"animcurve_get_channel", {0.0, 1.0}, {"-1", "animcurve_get_channel() - specified channel is invalid"}, 2},
        {"animcurve_get_channel", {0.0, 4.0}, {"-1", "animcurve_get_channel() - specified channel index out of range"}, 2},
        {"animcurve_get_channel", {0.0, -1.0}, {"-1", "animcurve_get_channel() - specified channel index out of range"}, 2},
        {"animcurve_get_channel", {1.0, 0.0}, {"-1", "animcurve_get_channel() - specified channel index out of range"}, 2},
        {"animcurve_get_channel", {0.0, Str("y")}, {"y", ""}, 2},
        {"animcurve_get_channel", {0.0, Str("Y")}, {"-1", ""}, 2},
        {"animcurve_get_channel", {0.0, Str("")}, {"-1", ""}, 2},  // the unnamed channel is skipped
        {"animcurve_get_channel", {Obj(loose), Str("x")}, {"-1", ""}, 2},

        {"animcurve_get_channel_index", {0.0}, {"-1", "animcurve_get_channel_index() - wrong number of arguments"}, 2},
        {"animcurve_get_channel_index", {0.0, Str("x")}, {"0", ""}, 2},
        {"animcurve_get_channel_index", {Obj(game), Str("y")}, {"2", ""}, 2},  // the empty entry counts
        {"animcurve_get_channel_index", {0.0, Str("z")}, {"-1", ""}, 2},
        {"animcurve_get_channel_index", {0.0, Str("")}, {"-1", ""}, 2},
        {"animcurve_get_channel_index", {7.0, Str("x")}, {"-1", "animcurve_get() - specified curve not valid"}, 2},
        {"animcurve_get_channel_index", {Obj(y), Str("x")}, {"-1", "animcurve_get() - specified curve not valid"}, 2},
        {"animcurve_get_channel_index", {0.0, 2.0},
         {"-1", "animcurve_get_channel() - second parameter must be channel name"}, 2},

        {"animcurve_channel_evaluate", {Obj(x)}, {"0", "animcurvechannel_evaluate() - wrong number of arguments"}, 2},
        {"animcurve_channel_evaluate", {Obj(game), 0.5},
         {"0", "animcurvechannel_evaluate() - first parameter is not valid animation curve channel"}, 2},
        {"animcurve_channel_evaluate", {0.0, 0.5},
         {"0", "animcurvechannel_evaluate() - first parameter is not valid animation curve channel"}, 2},
        {"animcurve_channel_evaluate", {Obj(x), 0.25}, {"2.5", ""}, 2},
        {"animcurve_channel_evaluate", {Obj(x), -1.0}, {"0", ""}, 2},
        {"animcurve_channel_evaluate", {Obj(x), 2.0}, {"10", ""}, 2},
        {"animcurve_channel_evaluate", {Obj(y), 0.75}, {"7", ""}, 2},
        // A text that is no number is its reader's error; captured, it reads as 0.
        {"animcurve_channel_evaluate", {Obj(y), Str("half")},
         {"4", "animcurve_channel_evaluate argument 2 incorrect type (string) expecting a Number (VXGF)"}, 2},
        {"animcurve_exists", {Str("bounce")},
         {"1", "animcurve_exists argument 1 incorrect type (string) expecting a Number (VXGI32)"}, 2},
        {"animcurve_get", {Str("1")}, {"script", ""}, 2},

        {"animcurve_destroy", {}, {"-1", "animcurve_destroy() - requires a curve ID or object"}, 2},
        {"animcurve_destroy", {1.0, 1.0}, {"-1", "animcurve_destroy() - requires a curve ID or object"}, 2},
        {"animcurve_destroy", {5.0}, {"-1", "animcurve_destroy() - specified curve not valid"}, 2},
        {"animcurve_destroy", {Obj(x)}, {"-1", "animcurve_destroy() - specified curve not valid"}, 2},
        {"animcurve_destroy", {0.0}, {"-1", "animcurve_destroy() - can't delete a curve created in the IDE"}, 2},
        {"animcurve_destroy", {Obj(game)}, {"-1", "animcurve_destroy() - can't delete a curve created in the IDE"}, 2},
        {"animcurve_destroy", {Obj(loose)}, {"-1", ""}, 2},  // in no slot: left as it is
        {"animcurve_exists", {0.0}, {"1", ""}, 2},
        {"animcurve_destroy", {1.0}, {"-1", ""}, 1},
        {"animcurve_exists", {1.0}, {"0", ""}, 1},
        {"animcurve_get", {1.0}, {"-1", "animcurve_get() - specified curve not valid"}, 1},

        {"animcurve_create", {}, {"new kind " + std::to_string(OBJECT_KIND_ANIM_CURVE), ""}, 2},
        {"animcurve_exists", {1.0}, {"1", ""}, 2},  // the emptied slot is reused
        {"animcurve_channel_new", {}, {"new kind " + std::to_string(OBJECT_KIND_ANIM_CURVE_CHANNEL), ""}, 2},
        {"animcurve_point_new", {}, {"new kind " + std::to_string(OBJECT_KIND_CURVE_POINT), ""}, 2},
    };
    for (const Row& r : kRows) {
        SCOPED_TRACE(std::string(r.name) + " of " + std::to_string(r.args.size()) + " arguments, row " +
                     std::to_string(&r - kRows));
        // Evaluation rows follow the lines set up above: y runs from 4 to 8, so 0.75 reads 4 +
        // 0.75 x 4 = 7, and the text that counts as 0 reads 4.
        EXPECT_EQ(call(r.name, r.args), r.want);
        EXPECT_EQ(g_AnimCurveTable.count, r.liveAfter);
        // Once destroyed, the script curve's memory may serve the next object made: it is named
        // only while it is in the table.
        if (!AnimCurveTable::ContainsCurve(script))
            std::erase_if(named, [&](const auto& n) { return n.first == script; });
    }
    // The failed destroys changed nothing: the game curve keeps its slot, name and channels.
    EXPECT_EQ(AnimCurveTable::GetCurve(0), game);
    EXPECT_EQ(game->channels, (std::vector<CAnimCurveChannel*>{x, nullptr, y, unnamed}));
    EXPECT_EQ(loose->index, -1);
    // What the create and _new forms made: an empty curve in slot 1, an empty channel of the
    // default sampling, a point at 0.
    ASSERT_EQ(made.size(), 3u);
    // The casts below depend on the order of those rows: curve, channel, point. The kind numbers
    // in their expected results have already been compared.
    auto* created = static_cast<CAnimCurve*>(made[0]);
    EXPECT_EQ(AnimCurveTable::GetCurve(1), created);
    EXPECT_EQ(created->index, 1);
    EXPECT_EQ(created->fromGameData, 0);
    EXPECT_TRUE(created->channels.empty());
    auto* channel = static_cast<CAnimCurveChannel*>(made[1]);
    EXPECT_EQ(channel->curveType, ANIMCURVE_LINEAR);
    EXPECT_EQ(channel->iterations, 16);
    EXPECT_TRUE(channel->points.empty());
    auto* point = static_cast<CCurvePoint*>(made[2]);
    EXPECT_EQ(point->x, 0.0f);
    EXPECT_EQ(point->value, 0.0f);
    // The new channel, the new point and the loose curve are in no table and on no list of the
    // fixture, so they are destroyed here. The created curve stays in slot 1 for TearDown's
    // clearing of the table.
    SequenceObject_Destroy(made[1]);
    SequenceObject_Destroy(made[2]);
    SequenceObject_Destroy(loose);
    Function_Clear();
}
