// The runner's microsecond clock and its sleeps.
#pragma once

#include <cstdint>

// Records the clock's base and the start value. Readers before the first call see the clock
// initialised on first use; later calls change nothing, so the clock never jumps.
void Timer_Init();
// Microseconds since the clock's base. Callable from any thread.
int64_t Timer_GetMicros();
// Replaces the clock's reading for tests that step time by hand (null restores the system clock).
using TimerSource = int64_t (*)();
void Timer_SetSource(TimerSource source);
TimerSource Timer_GetSource();  // the reader in use (the system clock's unless set)
// The raw counter reading taken at initialisation (counter ticks, or milliseconds x 1000
// without a high-resolution counter); randomize adds it to Timer_GetMicros.
int64_t Timer_GetStartValue();

// Waits the given microseconds: nothing for 0 or less, at most 3,000,000.
// Coarse: one system sleep. Precise: a system sleep of the whole milliseconds beyond the
// sleep margin, then a spin that pumps the window messages until the time has passed.
void Timing_Sleep(int64_t micros, bool precise);

// How a Timing_Sleep call splits its wait: the total it waits and the part spent in a
// system sleep (the rest of a precise wait is spun).
struct TimingSleepPlan {
    int64_t totalMicros;
    int64_t timerMicros;
};
TimingSleepPlan Timing_PlanSleep(int64_t micros, bool precise, int32_t sleepMarginMillis);

// Sleep margin of the precise wait, in milliseconds (10 at start). Stored as given; a
// negative margin waits as 0.
void Timing_SetSleepMargin(int32_t millis);
int32_t Timing_GetSleepMargin();

// The spin of a precise wait pumps the window messages (Runtime_PumpMessages: the host's pump
// handles them on the main thread only, where the window's events belong).
