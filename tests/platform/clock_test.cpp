#include <gtest/gtest.h>
#include <time.h>

#include "platform/clock.h"

namespace {

// (A sleep of just under a second ends in a later second than it starts: its deadline's
// nanoseconds carry.)
TEST(PlatformClock, CounterIsMonotonicAndSleepWaitsAtLeastTheRequest) {
    ASSERT_GT(Platform_ClockFrequency(), 0);
    const int64_t requests[] = {0, -7, 1, 1500, 999999};
    for (int64_t micros : requests) {
        int64_t before = Platform_ClockCounter();
        Platform_SleepMicros(micros);
        int64_t elapsed = Platform_ClockCounter() - before;
        EXPECT_GE(elapsed, 0);
        EXPECT_GE(elapsed * 1000000 / Platform_ClockFrequency(), micros) << micros;
    }
    int64_t millis = Platform_ClockTickMillis();
    EXPECT_GT(millis, 0);
    EXPECT_GE(Platform_ClockTickMillis(), millis);
}

int64_t Nanos(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The counter is the monotonic clock in nanoseconds (its frequency), the tick the coarse monotonic
// clock in milliseconds: each reads between two readings of its clock.
TEST(PlatformClock, TheCounterAndTheTickReadTheMonotonicClockInTheirUnits) {
    EXPECT_EQ(Platform_ClockFrequency(), 1000000000);
    const int64_t before = Nanos(CLOCK_MONOTONIC);
    const int64_t counter = Platform_ClockCounter();
    const int64_t after = Nanos(CLOCK_MONOTONIC);
    EXPECT_LE(before, counter);
    EXPECT_LE(counter, after);
    const int64_t coarseBefore = Nanos(CLOCK_MONOTONIC_COARSE) / 1000000;
    const int64_t tick = Platform_ClockTickMillis();
    const int64_t coarseAfter = Nanos(CLOCK_MONOTONIC_COARSE) / 1000000;
    EXPECT_LE(coarseBefore, tick);
    EXPECT_LE(tick, coarseAfter);
}

}  // namespace
