#include "skeleton/curves.h"

#include <gtest/gtest.h>

namespace skel {
namespace {

// A rotate timeline with keys (time, angle).
Timeline Rotate(std::initializer_list<std::pair<float, float>> keys) {
    Timeline t;
    t.kind = TimelineKind::Rotate;
    t.entries = 2;
    for (auto [time, angle] : keys) {
        t.frames.push_back(time);
        t.frames.push_back(angle);
    }
    Timeline_InitCurves(t, static_cast<int>(keys.size()));
    return t;
}

float At(const Timeline& t, float time) { return Timeline_CurveValue(t, Timeline_Search(t, time), 0, time); }

TEST(SkeletonCurves, SearchFindsTheKeyAtOrBeforeTheTime) {
    Timeline t = Rotate({{0, 0}, {1, 10}, {2, 20}});
    struct Case { float time; int frame; } cases[] = {{-1, 0}, {0, 0}, {0.5f, 0}, {1, 1}, {1.99f, 1}, {2, 2}, {5, 2}};
    for (const Case& c : cases) EXPECT_EQ(Timeline_Search(t, c.time), c.frame) << c.time;
    // The binary search of long timelines answers as the linear one.
    Timeline longer;
    longer.entries = 2;
    for (int i = 0; i < 40; ++i) longer.frames.insert(longer.frames.end(), {i * 0.5f, 0.0f});
    for (float time : {-1.0f, 0.0f, 0.25f, 7.5f, 7.75f, 19.5f, 30.0f}) {
        int expected = 0;
        while (expected + 1 < 40 && longer.frames[(expected + 1) * 2] <= time) ++expected;
        EXPECT_EQ(Timeline_Search(longer, time), expected) << time;
    }
}

TEST(SkeletonCurves, LinearSteppedAndBezierValues) {
    Timeline linear = Rotate({{0, 0}, {1, 90}});
    EXPECT_FLOAT_EQ(At(linear, 0.25f), 22.5f);
    EXPECT_FLOAT_EQ(At(linear, 1.5f), 90.0f);  // after the last key: its value

    Timeline stepped = Rotate({{0, 10}, {1, 90}});
    Timeline_SetStepped(stepped, 0);
    EXPECT_FLOAT_EQ(At(stepped, 0.99f), 10.0f);
    EXPECT_FLOAT_EQ(At(stepped, 1.0f), 90.0f);

    // Control points on the straight line: the same values as linear, at every time.
    Timeline straight = Rotate({{1, 0}, {3, 60}});
    Timeline_SetBezier(straight, 0, 0, 1, 0, 1 + 2.0f / 3, 20, 1 + 4.0f / 3, 40, 3, 60);
    for (float time : {1.0f, 1.1f, 1.5f, 2.0f, 2.7f, 2.99f}) EXPECT_NEAR(At(straight, time), (time - 1) * 30, 1e-3) << time;

    // An ease-in curve (both control values at the start value) stays below the line.
    Timeline ease = Rotate({{0, 0}, {1, 100}});
    Timeline_SetBezier(ease, 0, 0, 0, 0, 0.5f, 0, 1, 0, 1, 100);
    EXPECT_LT(At(ease, 0.5f), 30.0f);
    EXPECT_GT(At(ease, 0.9f), At(ease, 0.5f));
}

TEST(SkeletonCurves, EachValueOfAKeyHasItsOwnBezier) {
    Timeline t;
    t.kind = TimelineKind::Translate;
    t.entries = 3;
    t.frames = {0, 0, 0, 1, 10, 100};
    Timeline_InitCurves(t, 2);
    Timeline_SetBezier(t, 0, 0, 0, 0, 1.0f / 3, 10.0f / 3, 2.0f / 3, 20.0f / 3, 1, 10);  // x linear
    Timeline_SetBezier(t, 0, 1, 0, 0, 0.5f, 0, 1, 0, 1, 100);                          // y eased in
    EXPECT_NEAR(Timeline_CurveValue(t, 0, 0, 0.5f), 5.0f, 1e-3);
    EXPECT_LT(Timeline_CurveValue(t, 0, 1, 0.5f), 30.0f);
}

// Keys without values (deform keys): the curve gives how far the time is from one key to the
// next, 0 to 1.
TEST(SkeletonCurves, PercentOfKeysWithoutValues) {
    Timeline t;
    t.kind = TimelineKind::Deform;
    t.entries = 1;
    t.frames = {0, 1, 3, 4};
    Timeline_InitCurves(t, 4);
    Timeline_SetStepped(t, 1);
    // Key 2 to 3: an ease-in bezier, and its sample at the parameter's middle lies at time 3.5
    // (control times a quarter and three quarters in) and percent 1/8 (both control values 0).
    Timeline_SetBezier(t, 2, 0, 3, 0, 3.25f, 0, 3.75f, 0, 4, 1);
    struct Case {
        float time, percent;
    } cases[] = {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {1, 0}, {2.5f, 0}, {3, 0}, {3.5f, 0.125f}, {4, 0}, {9, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Timeline_CurvePercent(t, Timeline_Search(t, c.time), c.time), c.percent) << c.time;
    EXPECT_LT(Timeline_CurvePercent(t, 2, 3.75f), 0.75f);
}

}  // namespace
}  // namespace skel
