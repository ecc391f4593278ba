// The scheduler resolution: the runner's one timer-period setting. The entry sets the smallest
// period at the start of each turn and releases it when the process ends; scripts read and change
// the same setting.
#pragma once

#include <cstdint>

// The period granted: any value in this range (the kernel's timers need no period of their own;
// the period is the runner's setting, which the sleep margin follows and the built-ins read).
constexpr int32_t kMinimumTimerPeriod = 1;
constexpr int32_t kMaximumTimerPeriod = 1000000;

// A timer period in milliseconds that the frame wait's sleep margin follows. Setting releases the
// period in force (the margin goes back to what it was, logged "Unsetting previous scheduler
// resolution of %d"), then for a period above 0 takes it clamped to 1..1,000,000 (logged
// "Setting scheduler resolution to %d") and lowers the margin to it when larger.
void SetSchedulerResolution(int32_t period);
// The period in force, or -1 when none.
int32_t GetSchedulerResolution();
// Releases the period in force, if any (the process end).
void ReleaseSchedulerResolution();
