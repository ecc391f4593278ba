// Monotonic clock and coarse sleep.
#pragma once

#include <cstdint>

// Current reading of the monotonic high-resolution counter, in counter ticks.
int64_t Platform_ClockCounter();
// Ticks per second of Platform_ClockCounter; 0 when no high-resolution counter exists.
int64_t Platform_ClockFrequency();
// Milliseconds of uptime from the coarse system tick (the fallback clock).
int64_t Platform_ClockTickMillis();
// Blocks the calling thread for at least the given number of microseconds (nothing for <= 0).
void Platform_SleepMicros(int64_t micros);
