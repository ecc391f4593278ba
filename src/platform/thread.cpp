/*
 * Runs threads on pthreads, expresses their priority as Linux per-thread niceness, and offers a
 * futex wait and wake on a caller's word. Platform_ThreadCreate fills a heap record that
 * ThreadMain reads on the new thread, where name and priority are applied before the entry
 * function runs. Platform_ThreadJoin frees that record, so the handle must not be used after it.
 */
#include "platform/thread.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <linux/futex.h>
#include <pthread.h>
#include <climits>
#include <ctime>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

struct PlatformThread {
    pthread_t id;
    PlatformThreadEntry entry;
    void* arg;
    int priority;
    char name[16];  // the kernel keeps at most 15 characters
};

namespace {

constexpr int kNiceMin = -20;
constexpr int kNiceMax = 19;
// Distances from the process's normal niceness for the non-normal levels.
constexpr int kBelowNormalStep = 2;
constexpr int kTimeCriticalStep = 10;

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Niceness of the process as a whole: the main thread's (its thread id is the process id).
int ProcessNiceness() {
    // -1 is a valid niceness as well as the error result, so only errno tells them apart.
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return errno == 0 ? nice : 0;
}

// Lowest niceness an unprivileged thread may take (RLIMIT_NICE allows 20 - limit).
int LowestPermittedNiceness() {
    rlimit limit;
    if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNiceMin;
    // A limit of 30 gives -10; a limit of 0 gives 20, which is clamped to 19.
    long lowest = 20 - static_cast<long>(limit.rlim_cur);
    return static_cast<int>(std::clamp<long>(lowest, kNiceMin, kNiceMax));
}

bool SetOwnNiceness(int nice) {
    // On Linux a thread id here changes that thread alone, not the whole process.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentTid()), nice) == 0;
}

void ApplyPriority(int priority) {
    int base = ProcessNiceness();
    switch (priority) {
    case THREAD_PRIORITY_LEVEL_BELOW_NORMAL:
        SetOwnNiceness(std::min(base + kBelowNormalStep, kNiceMax));
        break;
    case THREAD_PRIORITY_LEVEL_NORMAL:
        // A new thread inherits its creator's niceness, so normal may have to be restored.
        if (Platform_ThreadNiceness() != base) SetOwnNiceness(base);
        break;
    case THREAD_PRIORITY_LEVEL_TIME_CRITICAL: {
        int wanted = std::max(base - kTimeCriticalStep, kNiceMin);
        if (SetOwnNiceness(wanted)) break;
        // Refused: take as much as the limit allows, or stay at the default.
        int lowest = std::max(wanted, LowestPermittedNiceness());
        // Applied only if it is an improvement: from niceness 0, a limit of 25 allows -5, while a
        // limit of 0 changes nothing.
        if (lowest < Platform_ThreadNiceness()) SetOwnNiceness(lowest);
        break;
    }
    default:
        break;
    }
}

void* ThreadMain(void* p) {
    auto* thread = static_cast<PlatformThread*>(p);
    if (thread->name[0]) pthread_setname_np(pthread_self(), thread->name);
    ApplyPriority(thread->priority);
    thread->entry(thread->arg);
    return nullptr;
}

}  // namespace

int Platform_ThreadCreate(PlatformThread** out, PlatformThreadEntry entry, void* arg, const char* name,
                          int priority) {
    *out = nullptr;
    auto* thread = new (std::nothrow) PlatformThread{};
    if (!thread) return ENOMEM;
    thread->entry = entry;
    thread->arg = arg;
    thread->priority = priority;
    if (name) std::strncpy(thread->name, name, sizeof thread->name - 1);
    int error = pthread_create(&thread->id, nullptr, ThreadMain, thread);
    if (error != 0) {
        delete thread;
        return error;
    }
    *out = thread;
    return 0;
}

void Platform_ThreadJoin(PlatformThread* thread) {
    if (!thread) return;
    // A thread cannot join itself; let it clean up after itself instead of deadlocking.
    if (pthread_join(thread->id, nullptr) != 0) pthread_detach(thread->id);
    delete thread;
}

int Platform_ThreadNiceness() {
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentTid()));
    return errno == 0 ? nice : 0;
}

void Platform_WordWait(const void* word, unsigned expected, long long micros) {
    if (micros <= 0) return;
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(micros / 1000000);
    // 1500000 microseconds become 1 second and 500000000 nanoseconds.
    timeout.tv_nsec = static_cast<long>((micros % 1000000) * 1000);
    // The kernel sleeps only if the word still equals expected, so a change made just before the
    // call is not missed. Wake, timeout and signal all return alike, so callers must check the
    // word again.
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, &timeout, nullptr, 0);
}

void Platform_WordWake(const void* word) { syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0); }

bool Platform_ThreadSetBackground() {
    sched_param param{};
    // SCHED_BATCH accepts no static priority other than 0.
    param.sched_priority = 0;
    return pthread_setschedparam(pthread_self(), SCHED_BATCH, &param) == 0;
}
