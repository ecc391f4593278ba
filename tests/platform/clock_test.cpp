/*
 * Checks on the real clock that a sleep lasts at least the requested microseconds and that
 * successive readings don't decrease.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

TEST(PlatformClock, CounterIsMonotonicAndSleepWaitsAtLeastTheRequest) {
    ASSERT_GT(Platform_ClockFrequency(), 0);
    const int64_t requests[] = {0, -7, 1, 1500};
    for (int64_t micros : requests) {
        int64_t before = Platform_ClockCounter();
        Platform_SleepMicros(micros);
        int64_t elapsed = Platform_ClockCounter() - before;
        EXPECT_GE(elapsed, 0);
        // Ticks become whole microseconds, rounded down: at 1000000000 ticks a second, 1499999
        // ticks give 1499 and fail the 1500 request.
        EXPECT_GE(elapsed * 1000000 / Platform_ClockFrequency(), micros) << micros;
    }
    int64_t millis = Platform_ClockTickMillis();
    EXPECT_GT(millis, 0);
    EXPECT_GE(Platform_ClockTickMillis(), millis);
}

}  // namespace
