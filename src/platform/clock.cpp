/*
 * Reads the monotonic clock as nanoseconds or milliseconds and sleeps against it. A failed reading
 * gives 0, or no sleep at all.
 */
#include "platform/clock.h"

#include <cerrno>
#include <time.h>

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

bool ReadClock(clockid_t id, timespec* ts) { return clock_gettime(id, ts) == 0; }

}  // namespace

int64_t Platform_ClockCounter() {
    timespec ts;
    if (!ReadClock(CLOCK_MONOTONIC, &ts)) return 0;
    return static_cast<int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

int64_t Platform_ClockFrequency() {
    timespec ts;
    // Reads the clock only to learn whether it works; the counter is in nanoseconds.
    return ReadClock(CLOCK_MONOTONIC, &ts) ? kNanosPerSecond : 0;
}

int64_t Platform_ClockTickMillis() {
    timespec ts;
    if (!ReadClock(CLOCK_MONOTONIC_COARSE, &ts) && !ReadClock(CLOCK_MONOTONIC, &ts)) return 0;
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Platform_SleepMicros(int64_t micros) {
    if (micros <= 0) return;
    timespec now;
    if (!ReadClock(CLOCK_MONOTONIC, &now)) return;
    // Sleep to an absolute deadline so that signals cannot shorten the wait.
    timespec deadline;
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(micros / 1000000);
    deadline.tv_nsec = now.tv_nsec + static_cast<long>(micros % 1000000) * 1000;
    // tv_nsec must stay below one second: 0.7 s plus 500000 microseconds carries to 0.2 s and one
    // more second.
    if (deadline.tv_nsec >= kNanosPerSecond) {
        deadline.tv_nsec -= kNanosPerSecond;
        ++deadline.tv_sec;
    }
    // clock_nanosleep returns its error instead of setting errno; after a signal the same deadline
    // is waited for again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
