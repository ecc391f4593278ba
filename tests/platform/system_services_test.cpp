// Threads at each priority level and with their names, waiting on a word, background workers, the
// debugger check, the processor count, and the process's memory figures and huge-page advice.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cpu.h"
#include "platform/memory_stats.h"
#include "platform/thread.h"
#include "support/refused_calls.h"

namespace system_services {
namespace {

long Tid() { return syscall(SYS_gettid); }

int NicenessOf(long tid) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return errno == 0 ? nice : 1000;
}

bool SetNiceness(long tid, int nice) { return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a thread saw of itself as its entry ran.
struct Seen {
    void* arg = nullptr;
    int niceness = 1000;
    std::string name;
};

void Record(void* p) {
    auto* seen = static_cast<Seen*>(p);
    seen->arg = p;
    seen->niceness = Platform_ThreadNiceness();
    seen->name = ReadFile("/proc/self/task/" + std::to_string(Tid()) + "/comm");
}

// Runs one thread at the level from a creator thread whose own niceness is `creator`.
Seen RunAt(int priority, int creator, const char* name = "level") {
    Seen seen;
    std::thread([&] {
        if (!SetNiceness(Tid(), creator)) return;
        PlatformThread* thread = nullptr;
        if (Platform_ThreadCreate(&thread, Record, &seen, name, priority) != 0 || !thread) return;
        Platform_ThreadJoin(thread);
    }).join();
    return seen;
}

// Each level is a distance from the process's niceness (its main thread's), within -20..19; any
// other level keeps the creator's.
TEST(PlatformThreads, EachLevelIsTakenFromTheProcesssNiceness) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser may take every niceness back";
    const long main = Tid();
    ASSERT_EQ(main, getpid()) << "the tests run on the main thread";
    const int saved = NicenessOf(main);
    const struct {
        int base;
        int below, normal, critical;
    } cases[] = {
        {0, 2, 0, -10},
        {15, 17, 15, 5},
        {18, 19, 18, 8},
        {-15, -13, -15, -20},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetNiceness(main, c.base));
        const int creator = c.base + 1;  // the creator's own, which only an unknown level keeps
        const Seen below = RunAt(THREAD_PRIORITY_LEVEL_BELOW_NORMAL, creator);
        EXPECT_EQ(below.niceness, c.below) << c.base;
        EXPECT_EQ(below.arg, &below);
        EXPECT_EQ(RunAt(THREAD_PRIORITY_LEVEL_NORMAL, creator).niceness, c.normal) << c.base;
        EXPECT_EQ(RunAt(THREAD_PRIORITY_LEVEL_TIME_CRITICAL, creator).niceness, c.critical) << c.base;
        EXPECT_EQ(RunAt(7, creator).niceness, creator) << c.base;
        EXPECT_EQ(RunAt(-1, creator).niceness, creator) << c.base;
    }
    EXPECT_TRUE(SetNiceness(main, saved));
}

// Without the right to lower its niceness at will, a time-critical thread goes as low as the
// process's niceness limit lets it (20 - limit), never below its own level (10 under the
// process's), and stays where it is when the limit allows nothing lower. The process first takes
// niceness 12 (raising needs no right), whatever niceness the tests were started with. The exit
// code is the thread's niceness + 50.
constexpr int kLimitedProcessNiceness = 12;

void TimeCriticalUnderLimit(rlim_t limit) {
    const rlimit nice{limit, limit};
    if (setrlimit(RLIMIT_NICE, &nice) != 0) _exit(3);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) _exit(1);
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    if (syscall(SYS_capset, &header, data) != 0) _exit(2);
    if (!SetNiceness(Tid(), kLimitedProcessNiceness)) _exit(4);
    Seen seen;
    PlatformThread* thread = nullptr;
    if (Platform_ThreadCreate(&thread, Record, &seen, nullptr, THREAD_PRIORITY_LEVEL_TIME_CRITICAL) != 0) _exit(5);
    Platform_ThreadJoin(thread);
    _exit(seen.niceness + 50);
}

TEST(PlatformThreadsDeathTest, ARefusedTimeCriticalLevelTakesWhatTheLimitAllows) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (geteuid() != 0) GTEST_SKIP() << "the limit is set by the superuser";
    if (NicenessOf(Tid()) > kLimitedProcessNiceness) GTEST_SKIP() << "the tests run at a niceness above 12";
    const struct {
        rlim_t limit;
        int niceness;
    } cases[] = {
        {20, 2},  // 2 wanted, 0 allowed
        {16, 4},
        {10, 10},
        {8, 12},  // nothing lower than the process's own
        {0, 12},
    };
    for (const auto& c : cases) {
        // (A container may hold the limit's ceiling below what the row needs, even for the superuser.)
        rlimit now{};
        if (getrlimit(RLIMIT_NICE, &now) != 0 || (now.rlim_max != RLIM_INFINITY && now.rlim_max < c.limit)) continue;
        EXPECT_EXIT(TimeCriticalUnderLimit(c.limit), ::testing::ExitedWithCode(c.niceness + 50), "") << c.limit;
    }
}

// A thread the system will not start: its reason comes back, no handle is given out and the entry
// never runs. The exit code is 0, or 10 + what went wrong.
void CreateWhereThreadsAreRefused() {
    if (!testsupport::RefuseCalls({{SYS_clone3, EAGAIN}, {SYS_clone, EAGAIN}})) _exit(2);
    Seen seen;
    auto* thread = reinterpret_cast<PlatformThread*>(&seen);
    const int error = Platform_ThreadCreate(&thread, Record, &seen, "refused", THREAD_PRIORITY_LEVEL_NORMAL);
    _exit(error != EAGAIN ? 11 : thread != nullptr ? 12 : seen.arg != nullptr ? 13 : 0);
}

TEST(PlatformThreadsDeathTest, AThreadTheSystemRefusesGivesItsReasonAndNoHandle) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!testsupport::CanRefuseCalls()) GTEST_SKIP() << "this machine refuses a process its own seccomp filter";
    EXPECT_EXIT(CreateWhereThreadsAreRefused(), ::testing::ExitedWithCode(0), "");
}

// The name labels the thread (the system keeps 15 characters); without one it keeps its creator's.
TEST(PlatformThreads, ANameLabelsTheThread) {
    const std::string self = ReadFile("/proc/self/task/" + std::to_string(Tid()) + "/comm");
    const int nice = Platform_ThreadNiceness();
    EXPECT_EQ(RunAt(7, nice, "audio_mixer").name, "audio_mixer\n");
    EXPECT_EQ(RunAt(7, nice, "a_name_longer_than_fifteen").name, "a_name_longer_t\n");
    std::string unnamed;
    std::thread([&] {
        Seen seen;
        PlatformThread* thread = nullptr;
        if (Platform_ThreadCreate(&thread, Record, &seen, nullptr, 7) == 0) Platform_ThreadJoin(thread);
        unnamed = seen.name;
    }).join();
    EXPECT_EQ(unnamed, self);
    Platform_ThreadJoin(nullptr);
}

// A thread that joins itself is let go instead of waiting for itself.
TEST(PlatformThreads, AThreadJoiningItselfIsLetGo) {
    struct Self {
        std::atomic<PlatformThread*> handle{nullptr};
        std::atomic<bool> joined{false};
    } self;
    PlatformThread* thread = nullptr;
    ASSERT_EQ(Platform_ThreadCreate(
                  &thread,
                  [](void* p) {
                      auto* s = static_cast<Self*>(p);
                      while (!s->handle.load()) std::this_thread::yield();
                      Platform_ThreadJoin(s->handle.load());
                      s->joined.store(true);
                  },
                  &self, "self_join", 7),
              0);
    ASSERT_NE(thread, nullptr);
    self.handle.store(thread);
    while (!self.joined.load()) std::this_thread::yield();
}

// A waiter sleeps while the word holds what it expects, until it is woken; a word that differs
// already returns at once. (A waiter that were never woken would wait an hour.)
TEST(PlatformThreads, AWordWaiterWakesWhenTheWordIsWoken) {
    constexpr long long kHour = 3600ll * 1000000;
    alignas(4) std::atomic<unsigned> word{5};
    Platform_WordWait(&word, 4, kHour);
    Platform_WordWait(&word, 5, 0);
    Platform_WordWait(&word, 5, -1);
    word.store(0);
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
        waiting.store(true);
        while (word.load() == 0) Platform_WordWait(&word, 0, kHour);
    });
    while (!waiting.load()) std::this_thread::yield();
    word.store(1);
    Platform_WordWake(&word);
    waiter.join();
    EXPECT_EQ(word.load(), 1u);
}

TEST(PlatformThreads, ABackgroundWorkerIsBatchScheduled) {
    int policy = -1;
    bool set = false;
    std::thread([&] {
        set = Platform_ThreadSetBackground();
        policy = sched_getscheduler(0);
    }).join();
    EXPECT_TRUE(set);
    EXPECT_EQ(policy, SCHED_BATCH);
}

TEST(PlatformCpu, TheProcessorCountIsTheOnlineProcessors) {
    EXPECT_EQ(Platform_ProcessorCount(), static_cast<int>(std::thread::hardware_concurrency()));
}

// Traced by this test (as a debugger traces), a child sees a debugger and its break stops it with
// SIGTRAP; untraced, a break does nothing.
TEST(PlatformCpu, ADebuggerIsSeenAndABreakStopsForIt) {
    EXPECT_FALSE(Platform_DebuggerAttached());
    Platform_DebuggerBreak();
    const pid_t child = fork();
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(10);
        if (!Platform_DebuggerAttached()) _exit(11);
        Platform_DebuggerBreak();
        _exit(12);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 10) GTEST_SKIP() << "this machine lets no process be traced";
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_EQ(WSTOPSIG(status), SIGTRAP);
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 12);
}

// The heap's figures follow a large block taken and given back; the private bytes follow pages
// first written. The private bytes are the whole process's: they are read in a child of one
// thread, where no thread an earlier test left running gives memory back between the readings.
// (Under the address sanitizer the blocks come from its own allocator, and the C library's heap
// figures stay 0: only the private bytes are checked there.)
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapFigures = false;
#else
constexpr bool kHeapFigures = true;
#endif

TEST(PlatformMemory, TheFiguresFollowWhatIsTakenAndGivenBack) {
    int64_t used = -1, free = -1;
    ASSERT_TRUE(Platform_HeapStats(&used, &free));
    if (kHeapFigures) {
        EXPECT_GT(used, 0);
    }
    EXPECT_GE(free, 0);
    EXPECT_TRUE(Platform_HeapStats(nullptr, nullptr));
    constexpr size_t kBlock = 64u << 20;
    auto* block = static_cast<volatile char*>(std::malloc(kBlock));
    ASSERT_NE(block, nullptr);
    int64_t usedWith = -1;
    ASSERT_TRUE(Platform_HeapStats(&usedWith, nullptr));
    if (kHeapFigures) {
        EXPECT_GE(usedWith - used, static_cast<int64_t>(kBlock));
    }

    const pid_t child = fork();
    if (child == 0) {
        const int64_t before = Platform_PrivateBytes();
        if (before <= 0) _exit(10);
        for (size_t at = 0; at < kBlock; at += 4096) block[at] = 1;
        const int64_t after = Platform_PrivateBytes();
        // (The block's first page was written by the allocator before the fork.)
        if (after - before < static_cast<int64_t>(kBlock) - (64 << 10)) {
            std::fprintf(stderr, "private bytes %lld before, %lld after\n", static_cast<long long>(before),
                         static_cast<long long>(after));
            _exit(11);
        }
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::free(const_cast<char*>(block));
    int64_t usedAfter = -1;
    ASSERT_TRUE(Platform_HeapStats(&usedAfter, nullptr));
    if (kHeapFigures) {
        EXPECT_LT(usedAfter, usedWith - static_cast<int64_t>(kBlock) / 2);
    }
}

// The mappings of the process whose flags include huge-page advice ("hg"), as [start, end) offsets
// from base.
std::vector<std::pair<uintptr_t, uintptr_t>> AdvisedRanges(uintptr_t base, uintptr_t size) {
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    std::istringstream smaps(ReadFile("/proc/self/smaps"));
    uintptr_t start = 0, end = 0;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long long a = 0, b = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &a, &b) == 2) {  // a mapping's first line
            start = a;
            end = b;
        } else if (line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos && start >= base &&
                   end <= base + size) {
            ranges.emplace_back(start - base, end - base);
        }
    }
    return ranges;
}

// The private bytes are the process's private pages, clean and dirty, as the system's summary of
// its mappings counts them (in kB). The summary is read into a buffer on the stack, so reading it
// takes no memory of its own.
int64_t PrivateBytesOfTheSummary() {
    char text[8192];
    const int fd = open("/proc/self/smaps_rollup", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t length = 0;
    for (ssize_t n; length + 1 < sizeof text && (n = read(fd, text + length, sizeof text - 1 - length)) > 0;)
        length += static_cast<size_t>(n);
    close(fd);
    text[length] = '\0';
    int64_t total = 0;
    for (const char* name : {"\nPrivate_Clean:", "\nPrivate_Dirty:"}) {
        const char* at = std::strstr(text, name);
        if (!at) return -1;
        total += std::strtoll(at + std::strlen(name), nullptr, 10) * 1024;
    }
    return total;
}

// Other threads may take or give back memory meanwhile, so the figure is compared with summaries
// read around it until two agree. Where every allocation takes fresh pages (as under the address
// sanitizer's allocator) the figure's own read of the summary grows the process each time, and the
// summaries around it can only bound it.
TEST(PlatformMemory, ThePrivateBytesAreTheCleanAndDirtyPrivatePages) {
    bool agreed = false, bounded = false;
    for (int attempt = 0; attempt < 200 && !agreed; ++attempt) {
        const int64_t before = PrivateBytesOfTheSummary();
        const int64_t figure = Platform_PrivateBytes();
        const int64_t after = PrivateBytesOfTheSummary();
        ASSERT_GT(before, 0);
        if (before == after) {
            agreed = true;
            EXPECT_EQ(figure, before);
        } else if (before < after && figure >= before && figure <= after) {
            bounded = true;
        }
    }
    EXPECT_TRUE(agreed || bounded) << "the figure was never within the summaries around it";
}

// Only the whole pages inside the block are advised.
TEST(PlatformMemory, HugePageAdviceCoversTheWholePagesInsideTheBlock) {
    constexpr uintptr_t kAlign = 2u << 20;
    void* area = mmap(nullptr, 4 * kAlign, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    const uintptr_t base = (reinterpret_cast<uintptr_t>(area) + kAlign - 1) & ~(kAlign - 1);
    if (madvise(reinterpret_cast<void*>(base + kAlign), 4096, MADV_HUGEPAGE) != 0) {
        munmap(area, 4 * kAlign);
        GTEST_SKIP() << "this system takes no huge-page advice";
    }
    EXPECT_EQ(AdvisedRanges(base, 2 * kAlign), (std::vector<std::pair<uintptr_t, uintptr_t>>{{kAlign, kAlign + 4096}}));
    madvise(reinterpret_cast<void*>(base + kAlign), 4096, MADV_NOHUGEPAGE);

    Platform_AdviseHugePages(reinterpret_cast<void*>(base + 4096 + 100), 3 * 4096 + 50);
    Platform_AdviseHugePages(reinterpret_cast<void*>(base + 0x8000), 0x3000);
    Platform_AdviseHugePages(reinterpret_cast<void*>(base + 0x10010), 0x1000);  // no whole page inside
    EXPECT_EQ(AdvisedRanges(base, 2 * kAlign),
              (std::vector<std::pair<uintptr_t, uintptr_t>>{{0x2000, 0x4000}, {0x8000, 0xB000}}));
    munmap(area, 4 * kAlign);
}

}  // namespace
}  // namespace system_services
