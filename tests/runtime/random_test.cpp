#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/random.h"

namespace {

constexpr uint32_t kSeedZeroWords[16] = {38,   162,   567,   1890,  6210, 20317, 849, 2811,
                                         9218, 30140, 32927, 42028, 6212, 20324, 872, 2886};
constexpr uint32_t kSeedZeroOutputs[4] = {0xCF0C5FEC, 0xE6E40FCE, 0x4D8D590E, 0xEE447205};

// Every test leaves the process-wide generator as it found it.
class Random : public ::testing::Test {
protected:
    void SetUp() override { Random_GetState(&saved_); }
    void TearDown() override { Random_SetState(&saved_); }
    RandomState saved_{};
};

bool StateMatchesSeedZero(const RandomState& s) {
    for (int k = 0; k < 16; ++k)
        if (s.state[k] != kSeedZeroWords[k]) return false;
    return s.index == 0 && s.seed == 0;
}

TEST_F(Random, SeedZeroStateAndFirstOutputs) {
    EXPECT_EQ(Random_SetSeed(0), 0u);
    RandomState s;
    Random_GetState(&s);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(s.state[k], kSeedZeroWords[k]) << "word " << k;
    EXPECT_EQ(s.index, 0u);
    EXPECT_EQ(s.seed, 0u);
    for (uint32_t expected : kSeedZeroOutputs) EXPECT_EQ(Random_Next(), expected);
}

// Draws past one full turn of the ring (index wrap-around) against an independently computed
// sequence: outputs 17, 100 and 1000 after seed 0, and the index left after 1000 steps.
TEST_F(Random, LongSequenceAfterSeedZero) {
    Random_SetSeed(0);
    std::vector<uint32_t> out;
    for (int k = 0; k < 1000; ++k) out.push_back(Random_Next());
    EXPECT_EQ(out[16], 0xF732AD3Au);
    EXPECT_EQ(out[99], 0x3FCF831Au);
    EXPECT_EQ(out[999], 0x5EAF4A25u);
    RandomState s;
    Random_GetState(&s);
    EXPECT_EQ(s.index, 8u);
}

// The generator must be in the seed-0 state before anything runs. The check runs in a
// re-executed copy of this program that runs only this test, so no other test's draws or
// seeding can have touched the state.
TEST(RandomProcessStart, StartsInSeedZeroState) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RandomState s;
            Random_GetState(&s);
            bool ok = StateMatchesSeedZero(s);
            for (uint32_t expected : kSeedZeroOutputs) ok = ok && Random_Next() == expected;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Random, SeedRemembersSeedAndScalesReals) {
    EXPECT_EQ(Random_SetSeed(12345), 12345u);
    RandomState s;
    Random_GetState(&s);
    EXPECT_EQ(s.seed, 12345u);
    EXPECT_EQ(s.index, 0u);
    EXPECT_EQ(Random_Next(), 0x9F2E1BC8u);

    Random_SetSeed(12345);
    const double fraction = Random_Real(1.0);
    EXPECT_NEAR(fraction, 0.6217973, 1e-7);
    EXPECT_EQ(fraction, 0x9F2E1BC8u / 4294967296.0);
    Random_SetSeed(12345);
    EXPECT_DOUBLE_EQ(Random_Real(250.0), fraction * 250.0);
    Random_SetSeed(12345);
    EXPECT_DOUBLE_EQ(Random_Real(-4.0), fraction * -4.0);
}

TEST_F(Random, ReseedingWithTheSameSeedRepeatsDraws) {
    Random_SetSeed(0xDEADBEEF);
    std::vector<uint32_t> first;
    for (int k = 0; k < 40; ++k) first.push_back(Random_Next());
    Random_SetSeed(0xDEADBEEF);
    for (int k = 0; k < 40; ++k) EXPECT_EQ(Random_Next(), first[k]) << "draw " << k;
}

TEST_F(Random, SavedStateRepeatsDraws) {
    Random_SetSeed(99);
    for (int k = 0; k < 7; ++k) Random_Next();  // mid-ring index
    RandomState snapshot;
    Random_GetState(&snapshot);
    std::vector<uint32_t> first;
    for (int k = 0; k < 50; ++k) first.push_back(Random_Next());
    const int64_t wide = Random_Int64Below(1000000007);

    Random_SetSeed(1);  // disturb everything, seed included
    Random_SetState(&snapshot);
    RandomState restored;
    Random_GetState(&restored);
    EXPECT_EQ(restored.seed, 99u);
    EXPECT_EQ(restored.index, snapshot.index);
    for (int k = 0; k < 50; ++k) EXPECT_EQ(Random_Next(), first[k]) << "draw " << k;
    EXPECT_EQ(Random_Int64Below(1000000007), wide);
}

// A snapshot from a damaged save or playback file must not make the step index outside the ring.
TEST_F(Random, RestoredIndexStaysOnTheRing) {
    Random_SetSeed(0);
    RandomState s;
    Random_GetState(&s);
    s.index = 16 + 3;
    Random_SetState(&s);
    RandomState back;
    Random_GetState(&back);
    EXPECT_EQ(back.index, 3u);
    Random_Next();
    Random_SetState(nullptr);  // ignored
    Random_GetState(nullptr);
}

TEST_F(Random, IntBelowUsesMagnitudeOfN) {
    struct Case {
        int32_t n;
        uint32_t modulus;
    };
    const Case cases[] = {{7, 7}, {-7, 7}, {1, 1}, {-1, 1}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 0x80000000u}};
    for (const Case& c : cases) {
        Random_SetSeed(4242);
        const uint32_t draw = Random_Next();
        Random_SetSeed(4242);
        EXPECT_EQ(Random_IntBelow(c.n), static_cast<int64_t>(draw % c.modulus)) << "n = " << c.n;
    }
}

TEST_F(Random, Int64BelowBuildsSixtyThreeBitsFromTwoDraws) {
    // Seed 7 draws 0xEEDB9EAB then 0xF31BDE88: value 0x731BDE88EEDB9EAB (the second draw's
    // top bit dropped).
    struct Case {
        int64_t n;
        int64_t expected;
    };
    const Case cases[] = {
        {INT64_MAX, 8294467818437189291},
        {INT64_MIN, -8294467818437189291},
        {1000000000000000007, 294467818437189235},
        {-1000000000000000007, -294467818437189235},
        {int64_t{1} << 40, 588122922667},
        {1, 0},
    };
    for (const Case& c : cases) {
        Random_SetSeed(7);
        EXPECT_EQ(Random_Int64Below(c.n), c.expected) << "n = " << c.n;
    }
}

TEST_F(Random, Int64BelowRanges) {
    Random_SetSeed(2024);
    bool sawZero = false, sawLowEnd = false;
    for (int k = 0; k < 2000; ++k) {
        const int64_t v = Random_Int64Below(-10);
        ASSERT_GE(v, -9);
        ASSERT_LE(v, 0);
        sawZero |= v == 0;
        sawLowEnd |= v == -9;
    }
    EXPECT_TRUE(sawZero && sawLowEnd);
    bool sawTop = false;
    for (int k = 0; k < 2000; ++k) {
        const int64_t v = Random_Int64Below(10);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        sawTop |= v == 9;
    }
    EXPECT_TRUE(sawTop);
}

// Zero is never passed by callers; it must still not fault, and it draws as usual so the
// sequence stays in step.
TEST_F(Random, ZeroBoundGivesZeroWithoutFault) {
    Random_SetSeed(5);
    EXPECT_EQ(Random_IntBelow(0), 0);
    EXPECT_EQ(Random_Int64Below(0), 0);
    RandomState s;
    Random_GetState(&s);
    EXPECT_EQ(s.index, 13u);  // three steps taken
}

TEST_F(Random, RealsStayBelowBound) {
    Random_SetSeed(77);
    for (int k = 0; k < 5000; ++k) {
        const double v = Random_Real(3.5);
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 3.5);
    }
}

}  // namespace
