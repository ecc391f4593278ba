/*
 * Measures microseconds from a base fixed on first use and builds coarse and precise sleeps on
 * that reading. Timer_GetMicros asks the replacement source if one is set, otherwise the system
 * clock. Timing_Sleep gets its split from Timing_PlanSleep, and a precise wait then checks its
 * deadline through Timer_GetMicros, so a replaced source also steers the spin.
 */
#include "runtime/timing.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "runtime/services.h"

namespace {

constexpr int64_t kMaxSleepMicros = 3000000;
constexpr int64_t kMicrosPerSecond = 1000000;

struct ClockState {
    int64_t frequency;   // counter ticks per second, 0 without a high-resolution counter
    int64_t startValue;  // counter reading (or milliseconds x 1000) at initialisation
};

// The function-local static is initialised once even when several threads arrive together, so all
// share one base.
const ClockState& Clock() {
    static const ClockState state = [] {
        ClockState s;
        s.frequency = Platform_ClockFrequency();
        s.startValue = s.frequency > 0 ? Platform_ClockCounter() : Platform_ClockTickMillis() * 1000;
        return s;
    }();
    return state;
}

std::atomic<int32_t> g_sleepMargin{10};


}  // namespace

static std::atomic<TimerSource> g_timerSource{nullptr};

void Timer_Init() { Clock(); }

namespace {
// The system clock's reading: microseconds since the clock's base.
int64_t SystemMicros() {
    const ClockState& clock = Clock();
    // Without a counter, startValue is already in microseconds, so the difference needs no
    // scaling.
    if (clock.frequency <= 0) return Platform_ClockTickMillis() * 1000 - clock.startValue;
    // Split into whole seconds and the remainder so that the scaling cannot overflow.
    int64_t ticks = Platform_ClockCounter() - clock.startValue;
    // At 10,000,000 ticks per second, 25,000,000 ticks give 2 seconds and a rest of 5,000,000,
    // which makes 2,500,000 microseconds.
    int64_t seconds = ticks / clock.frequency;
    int64_t rest = ticks % clock.frequency;
    return seconds * kMicrosPerSecond + rest * kMicrosPerSecond / clock.frequency;
}
}  // namespace

void Timer_SetSource(TimerSource source) { g_timerSource.store(source); }
TimerSource Timer_GetSource() {
    const TimerSource source = g_timerSource.load(std::memory_order_relaxed);
    return source ? source : SystemMicros;
}

int64_t Timer_GetMicros() {
    if (TimerSource source = g_timerSource.load(std::memory_order_relaxed)) return source();
    return SystemMicros();
}

int64_t Timer_GetStartValue() { return Clock().startValue; }

TimingSleepPlan Timing_PlanSleep(int64_t micros, bool precise, int32_t sleepMarginMillis) {
    if (micros <= 0) return {0, 0};
    micros = std::min(micros, kMaxSleepMicros);
    if (!precise) return {micros, micros};
    int64_t margin = std::max<int64_t>(sleepMarginMillis, 0) * 1000;
    // Rounds down to whole milliseconds: 25,500 with a margin of 10 sleeps 15,000 and leaves
    // 10,500 to spin; 5,000 goes negative and is spun entirely.
    int64_t millis = (micros - margin) / 1000;
    return {micros, millis > 0 ? millis * 1000 : 0};
}

void Timing_Sleep(int64_t micros, bool precise) {
    TimingSleepPlan plan = Timing_PlanSleep(micros, precise, g_sleepMargin.load(std::memory_order_relaxed));
    if (plan.totalMicros <= 0) return;
    if (!precise) {
        Platform_SleepMicros(plan.timerMicros);
        return;
    }
    // Read before the system sleep, so an overlong sleep shortens the spin instead of adding to
    // the wait.
    int64_t start = Timer_GetMicros();
    int64_t deadline = start + plan.totalMicros;
    Platform_SleepMicros(plan.timerMicros);
    for (;;) {
        Runtime_PumpMessages();
        int64_t now = Timer_GetMicros();
        // A reading below the start means the clock went back, for instance through a source
        // swapped mid-wait; leaving then avoids spinning towards a distant deadline.
        if (now < start || now >= deadline) break;
        std::this_thread::yield();
    }
}

void Timing_SetSleepMargin(int32_t millis) { g_sleepMargin.store(millis, std::memory_order_relaxed); }

int32_t Timing_GetSleepMargin() { return g_sleepMargin.load(std::memory_order_relaxed); }

