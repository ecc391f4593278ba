// OS threads: creation at a priority level, join, and the calling thread's niceness.
#pragma once

struct PlatformThread;

using PlatformThreadEntry = void (*)(void* arg);

// Priority levels of the runner's threads. Any other value keeps the creator's priority.
enum : int {
    THREAD_PRIORITY_LEVEL_BELOW_NORMAL = 0,
    THREAD_PRIORITY_LEVEL_NORMAL = 1,
    THREAD_PRIORITY_LEVEL_TIME_CRITICAL = 2,
};

// Creates a thread that runs entry(arg) at once. The priority is applied by the new thread
// before entry runs; a level the system refuses leaves the thread at its default priority.
// The name (may be null) labels the thread for debuggers. Returns 0 and stores the handle in
// *thread, or returns the system's error code and stores null.
int Platform_ThreadCreate(PlatformThread** thread, PlatformThreadEntry entry, void* arg, const char* name,
                          int priority);
// Waits without a time limit until the thread has ended, then releases the handle.
void Platform_ThreadJoin(PlatformThread* thread);
// Scheduling niceness of the calling thread (-20 runs first, 19 last).
int Platform_ThreadNiceness();

// Waiting on a 32-bit word shared between threads, without a lock: the waiter sleeps at most
// `micros` microseconds while the word holds `expected` (it returns at once when the word
// differs, when another thread wakes the word, and now and then for no reason: callers
// re-check). Waking never blocks the caller, so a thread that must not stall can signal one
// that may be descheduled.
void Platform_WordWait(const void* word, unsigned expected, long long micros);
// Wakes every thread waiting on the word.
void Platform_WordWake(const void* word);
// The calling thread becomes a background worker: on waking it never preempts a running
// thread (it takes a free core, or its turn at the next tick), so that signalling it from a
// frame never hands that frame's core over to it. False when the system refuses.
bool Platform_ThreadSetBackground();
