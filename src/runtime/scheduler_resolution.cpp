/*
 * Holds at most one timer period and lowers the sleep margin to match it, remembering the earlier
 * margin so that a release can put it back.
 */
#include "runtime/scheduler_resolution.h"

#include <algorithm>

#include "runtime/console.h"
#include "runtime/timing.h"

namespace {

struct SchedulerResolution {
    bool inForce = false;
    int32_t period = 0;
    int32_t savedSleepMargin = 0;  // the margin before the period was set
};
SchedulerResolution s_resolution;

}  // namespace

void ReleaseSchedulerResolution() {
    if (!s_resolution.inForce) return;
    s_resolution.inForce = false;
    g_DebugConsole->Output("Unsetting previous scheduler resolution of %d\n", s_resolution.period);
    Timing_SetSleepMargin(s_resolution.savedSleepMargin);
}

void SetSchedulerResolution(int32_t period) {
    // Releasing first restores the margin, so the value saved below is not one lowered by the
    // previous period.
    ReleaseSchedulerResolution();
    if (period <= 0) return;
    period = std::clamp(period, kMinimumTimerPeriod, kMaximumTimerPeriod);
    s_resolution.inForce = true;
    s_resolution.period = period;
    g_DebugConsole->Output("Setting scheduler resolution to %d\n", period);
    s_resolution.savedSleepMargin = Timing_GetSleepMargin();
    // A margin of 15 drops to 1 for period 1, but a margin of 1 stays as it is for period 10.
    if (s_resolution.savedSleepMargin > period) Timing_SetSleepMargin(period);
}

int32_t GetSchedulerResolution() {
    return s_resolution.inForce ? s_resolution.period : -1;
}
