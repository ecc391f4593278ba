/*
 * Runs real threads through a ThreadRecord and checks the clock and sleep functions. The record
 * carries the user pointer into the thread function and carries the running flag, exit code and
 * last error back out, so the thread tests read results after a join or a stop. The timing tests
 * check the sleep plan as pure arithmetic first, then sleep for real and count message pumps
 * through a hook. The fixture puts back the hook and the sleep margin, which are shared by the
 * whole process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/thread.h"
#include "runtime/console.h"
#include "runtime/thread.h"
#include "runtime/timing.h"
#include "support/capture_console.h"
#include "runtime/services.h"

namespace {

// Runs on the started thread, so the level it reads is that thread's own. The int behind userData
// lives on the test's stack and is read only after Thread_Join.
int64_t ReportNiceness(ThreadRecord* record) {
    *static_cast<int*>(record->userData) = Platform_ThreadNiceness();
    return 77;
}

TEST(Thread, PriorityLevelsStartAndOnlyKnownLevelsMoveTheThread) {
    const int creator = Platform_ThreadNiceness();
    const int priorities[] = {0, 1, 2, 5, -1};
    for (int priority : priorities) {
        ThreadRecord record;
        // Nice values end at 19, so 1000 cannot pass as a result if the thread function never
        // wrote one.
        int niceness = 1000;
        ASSERT_TRUE(Thread_Start(&record, ReportNiceness, &niceness, "Priority Test", priority)) << priority;
        Thread_Join(&record);
        EXPECT_EQ(record.running.load(), 0);
        EXPECT_EQ(record.exitCode.load(), 77);
        EXPECT_EQ(record.lastError, 0);
        switch (priority) {
        case 0:  // below normal
            // The level is capped at 19: a creator at 0 gives 2, a creator at 18 gives 19 and not
            // 20.
            EXPECT_EQ(niceness, std::min(creator + 2, 19));
            break;
        case 1:  // normal: the process's own level
            EXPECT_EQ(niceness, creator);
            break;
        case 2:  // time-critical where the system allows it, else the default
            // Only an upper bound, since a system may refuse the raise; staying at the creator's
            // level passes too.
            EXPECT_LE(niceness, creator);
            break;
        default:  // anything else keeps the default
            EXPECT_EQ(niceness, creator) << priority;
            break;
        }
    }
}

// The request is tested before each count, so a thread that starts with a request standing returns
// 5 with the counter still at 0.
int64_t RunUntilStopped(ThreadRecord* record) {
    auto* loops = static_cast<std::atomic<int>*>(record->userData);
    while (!Thread_StopRequested(record)) {
        ++*loops;
        std::this_thread::yield();
    }
    return 5;
}

TEST(Thread, StopProtocolEndsThePollingThread) {
    ThreadRecord record;
    std::atomic<int> loops{0};
    ASSERT_TRUE(Thread_Start(&record, RunUntilStopped, &loops, "Stop Test", 1));
    EXPECT_EQ(record.running.load(), 1);
    EXPECT_FALSE(Thread_StopRequested(&record));
    while (loops.load() == 0) std::this_thread::yield();

    // A record with a live thread refuses a second start.
    std::atomic<int> otherLoops{0};
    // The refusal must not disturb the live thread; otherLoops, checked after the join, shows that
    // the second function never ran.
    EXPECT_FALSE(Thread_Start(&record, RunUntilStopped, &otherLoops, "Stop Test", 1));
    EXPECT_EQ(record.lastError, THREAD_ERROR_STILL_RUNNING);

    Thread_RequestStop(&record);
    EXPECT_TRUE(Thread_StopRequested(&record));
    Thread_Join(&record);
    EXPECT_EQ(record.running.load(), 0);
    EXPECT_EQ(record.exitCode.load(), 5);
    EXPECT_EQ(otherLoops.load(), 0);
    Thread_Join(&record);  // joining again does nothing

    // The record can run a new thread once the old one has ended.
    {
        // The old request is cleared under the record's mutex before the restart. If it still
        // stood, RunUntilStopped would leave at once, loops would stay 0 and the wait below would
        // never end.
        CNamedMutexLock hold(record.termMutex);
        record.stopRequest = 0;
    }
    loops = 0;
    ASSERT_TRUE(Thread_Start(&record, RunUntilStopped, &loops, "Stop Test", 1));
    while (loops.load() == 0) std::this_thread::yield();
    // Unlike Thread_RequestStop above, no join follows: running must already be 0 when this
    // returns.
    Thread_Stop(&record);
    EXPECT_EQ(record.running.load(), 0);
}

using CaptureConsole = testsupport::CaptureConsole;

TEST(Thread, ErrorEscapingTheThreadFunctionEndsOnlyThatThread) {
    CaptureConsole capture;
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &capture;
    ThreadRecord record;
    ASSERT_TRUE(Thread_Start(
        &record, [](ThreadRecord*) -> int64_t { throw std::runtime_error("thread gave up"); }, nullptr, "Err", 1));
    Thread_Join(&record);
    // Put back after the join, because the thread reports its error through this pointer while it
    // ends.
    g_DebugConsole = saved;
    EXPECT_EQ(record.running.load(), 0);
    EXPECT_EQ(record.exitCode.load(), -1);
    EXPECT_NE(capture.text.find("thread gave up"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Clock and sleep

TEST(Timing, ClockRunsForwardFromAFixedStart) {
    Timer_Init();
    int64_t start = Timer_GetStartValue();
    int64_t a = Timer_GetMicros();
    // A second init must neither move the start value nor set the clock back.
    Timer_Init();
    int64_t b = Timer_GetMicros();
    EXPECT_EQ(Timer_GetStartValue(), start);
    EXPECT_GE(a, 0);
    EXPECT_GE(b, a);
}

// Holds in any test order, because PumpAndMargin restores the margin it found.
TEST(Timing, SleepMarginStartsAtTenMilliseconds) { EXPECT_EQ(Timing_GetSleepMargin(), 10); }

TEST(Timing, SleepPlanSplitsTimerAndSpin) {
    // The total is the request held between 0 and 3000000. A plain sleep gives it all to the
    // timer; a precise one gives whole milliseconds less the margin, so 12999 with margin 10 is 12
    // - 10 = 2 ms.
    const struct {
        int64_t micros;
        bool precise;
        int32_t margin;
        int64_t total, timer;
    } cases[] = {
        {0, false, 10, 0, 0},
        {-5, true, 10, 0, 0},
        {250, false, 10, 250, 250},
        {5000000, false, 10, 3000000, 3000000},
        {12000, true, 10, 12000, 2000},    // 2 ms on the timer, the rest spun
        {8000, true, 10, 8000, 0},         // within the margin: no timer at all
        {12999, true, 10, 12999, 2000},    // whole milliseconds only
        {3500000, true, 10, 3000000, 2990000},
        {5000, true, 0, 5000, 5000},
        {5000, true, -20, 5000, 5000},     // a negative margin never lengthens the wait
    };
    for (const auto& c : cases) {
        TimingSleepPlan plan = Timing_PlanSleep(c.micros, c.precise, c.margin);
        EXPECT_EQ(plan.totalMicros, c.total) << c.micros << " " << c.precise << " " << c.margin;
        EXPECT_EQ(plan.timerMicros, c.timer) << c.micros << " " << c.precise << " " << c.margin;
    }
}

std::atomic<int> g_pumps{0};
// The hook takes no argument, so the counter has to live outside the fixture.
void CountPump() { ++g_pumps; }

struct PumpAndMargin : ::testing::Test {
    void SetUp() override {
        savedMargin = Timing_GetSleepMargin();
        g_pumps = 0;
        Runtime_Services().pumpMessages = CountPump;
    }
    void TearDown() override {
        Runtime_Services().pumpMessages = nullptr;
        Timing_SetSleepMargin(savedMargin);
    }
    int32_t savedMargin = 0;
};

TEST_F(PumpAndMargin, SleepsWaitAtLeastTheRequestedTime) {
    const struct {
        int64_t micros;
        bool precise;
        int32_t margin;
    } cases[] = {{1500, false, 10}, {1500, true, 10}, {3000, true, 1}, {2500, true, 0}};
    // By the plan above, 1500 precise with margin 10 is all spun, 3000 with margin 1 splits into
    // 2000 and 1000, and 2500 with margin 0 into 2000 and 500.
    for (const auto& c : cases) {
        Timing_SetSleepMargin(c.margin);
        int64_t before = Timer_GetMicros();
        Timing_Sleep(c.micros, c.precise);
        EXPECT_GE(Timer_GetMicros() - before, c.micros) << c.micros << " " << c.precise << " " << c.margin;
    }
}

// Only the spin of a precise wait pumps (the host's pump itself handles messages on the main
// thread only: tests/host/wiring_test.cpp).
TEST_F(PumpAndMargin, OnlyAPreciseSleepPumpsTheMessages) {
    Timing_Sleep(2000, false);
    EXPECT_EQ(g_pumps.load(), 0);
    Timing_Sleep(0, true);
    Timing_Sleep(-100, true);
    EXPECT_EQ(g_pumps.load(), 0);
    // Two milliseconds lie within a margin of 10, so the whole wait is spun; the number of pumps
    // depends on speed, hence only a lower bound.
    Timing_Sleep(2000, true);
    EXPECT_GE(g_pumps.load(), 1);
}

TEST_F(PumpAndMargin, SleepMarginIsStoredAsGiven) {
    // The setter does not clamp; Timing_PlanSleep is where a negative margin counts as zero.
    Timing_SetSleepMargin(-3);
    EXPECT_EQ(Timing_GetSleepMargin(), -3);
    Timing_SetSleepMargin(25);
    EXPECT_EQ(Timing_GetSleepMargin(), 25);
}

}  // namespace
