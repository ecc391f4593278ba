/*
 * Checks the memory manager from single blocks up to threads trading blocks with each other. Small
 * requests come from size-class pools, found with FindPool, and other requests carry a header in
 * front of the block, recognised by IsAllocated. The tests read those headers directly, fill
 * blocks with patterns and compare contents after a resize or hand-over. Statistics are global, so
 * tests compare them with a reading taken shortly before rather than with fixed totals. The death
 * tests provoke an abort in a child process, which leaves the pools of the test process untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "support/capture_console.h"

#if defined(__SANITIZE_ADDRESS__)
// The failure tests ask the C heap for more than it can give; it must answer null.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

using MemoryManager::Alloc;
using MemoryManager::AllocAligned;
using MemoryManager::FindPool;
using MemoryManager::Free;
using MemoryManager::IsAllocated;
using MemoryManager::ReAlloc;

// Taken by a static initialiser, before anything can have called MemoryManager::Init.
struct EarlyBlock {
    // Read before the allocation, so it records the state in which the block was requested. A test
    // then uses it to decide whether the block can prove anything.
    bool initialisedAtStart;
    void* block;
    bool headerBlock;
    EarlyBlock() {
        initialisedAtStart = MemoryManager::IsInitialised();
        block = ::operator new(16);
        headerBlock = MemoryManager::IsAllocated(block);
    }
};
// The order of static initialisers across source files is not fixed, so another one may have
// initialised the manager first. The test that uses this object skips itself in that case.
EarlyBlock g_early;

// Copies four bytes with memcpy, which avoids aliasing and alignment trouble. The pointer must
// have at least offset readable bytes in front of it. For header blocks the tests find the size at
// 24, MARKER_A at 20 and MARKER_B at 16 bytes before the block.
uint32_t WordBefore(const void* p, int offset) {
    uint32_t w;
    std::memcpy(&w, static_cast<const char*>(p) - offset, 4);
    return w;
}

// The range is half open: from is checked and to is not. An empty range gives true.
bool AllBytes(const void* p, size_t from, size_t to, unsigned char value) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = from; i < to; ++i)
        if (b[i] != value) return false;
    return true;
}

// Collects what is written to it.
using CaptureConsole = testsupport::CaptureConsole;

// Writes to standard error, where a death test looks for the dying words.
struct StderrConsole : tagIConsole {
    bool Init() override { return true; }
    // The implicit object counts as argument 1 in the attribute, so the format string is 2 and the
    // variable arguments begin at 3.
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
    }
};

struct FailureLog {
    std::vector<std::pair<std::string, int>> calls;
};
// The failure callback is a plain function without a user pointer, so it reaches the log through
// this global. It has to be set for as long as RecordFailure is installed.
FailureLog* g_failureLog = nullptr;
void RecordFailure(const char* message, int flag) { g_failureLog->calls.emplace_back(message, flag); }

class MemoryManagerTest : public ::testing::Test {
protected:
    // Runs once per suite rather than once per test. The death tests form a second suite with the
    // same fixture, so Init is called again when both are run in one process.
    static void SetUpTestSuite() { MemoryManager::Init(); }
};

TEST_F(MemoryManagerTest, BlocksBeforeInitCarryHeaders) {
    if (g_early.initialisedAtStart) GTEST_SKIP() << "initialised before static construction";
    // Sixteen bytes would normally come from a pool. A header here and no pool shows that requests
    // made before Init take the other route.
    EXPECT_TRUE(g_early.headerBlock);
    EXPECT_EQ(FindPool(g_early.block), nullptr);
    EXPECT_EQ(WordBefore(g_early.block, 24), 16u);
    const int64_t before = MemoryManager::GetBytesInUse();
    ::operator delete(g_early.block);
    // The block was made before Init and freed after it, yet its 16 bytes were part of the total
    // and now leave it.
    EXPECT_EQ(MemoryManager::GetBytesInUse(), before - 16);
}

TEST_F(MemoryManagerTest, SizeClassesAndHeaders) {
    struct Case {
        size_t size;
        uint32_t poolClass;  // 0: a header block
    };
    // Sizes up to 512 round up to a power of two, with 8 as the smallest: 9 gives 16 and 65 gives
    // 128. Above that only exactly 16384 has a pool. 16383 is not rounded up to it, and gets a
    // header as 513 does.
    const Case cases[] = {{1, 8},      {8, 8},       {9, 16},       {16, 16},   {17, 32},    {64, 64},
                          {65, 128},   {200, 256},   {512, 512},    {513, 0},   {16383, 0},  {16384, 16384},
                          {16385, 0},  {100000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto* p = static_cast<unsigned char*>(Alloc(c.size, __FILE__, __LINE__, false));
        ASSERT_NE(p, nullptr);
        // Dirties the block before it is freed, so that the cleared allocation further down has
        // something to clear if it gets the same memory back.
        std::memset(p, 0xA5, c.size);
        CBucketBase* pool = FindPool(p);
        if (c.poolClass) {
            ASSERT_NE(pool, nullptr);
            EXPECT_EQ(pool->GetElementSize(), c.poolClass);
            // Pool blocks are aligned to their own class size, so a 9-byte request in class 16
            // lies on a multiple of 16. Header blocks promise 16 whatever their size.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % std::min<uint32_t>(c.poolClass, 16384), 0u);
            // IsAllocated answers for header blocks only. False means "no header of ours" and does
            // not mean that the manager does not own the block.
            EXPECT_FALSE(IsAllocated(p));
        } else {
            EXPECT_EQ(pool, nullptr);
            EXPECT_TRUE(IsAllocated(p));
            EXPECT_EQ(WordBefore(p, 24), c.size);
            EXPECT_EQ(WordBefore(p, 20), MemoryManager::MARKER_A);
            EXPECT_EQ(WordBefore(p, 16), MemoryManager::MARKER_B);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        }
        Free(p);
        // A cleared block reads as zero, whatever the block held before.
        auto* q = static_cast<unsigned char*>(Alloc(c.size, __FILE__, __LINE__, true));
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(AllBytes(q, 0, c.size, 0));
        Free(q);
    }
}

TEST_F(MemoryManagerTest, FreshPoolPagesAreFilled) {
    // Serves to find the 512-byte pool, and is held until the end of the test.
    void* probe = Alloc(512, __FILE__, __LINE__, false);
    CBucketBase* pool = FindPool(probe);
    ASSERT_NE(pool, nullptr);
    // Drain what the free list holds, then a whole new page: its blocks were never handed out.
    const size_t count = pool->FreeCount() + 4095;
    // The vector's own storage does not disturb the pool being drained: at least 4095 pointers of
    // 8 bytes are 32760 bytes, which is too large for any size class and gets a header block.
    std::vector<void*> blocks(count);
    size_t fresh = 0;
    for (auto& b : blocks) {
        b = Alloc(512, __FILE__, __LINE__, false);
        // The first word is the free-list link; the rest of a never-used block is the page fill.
        if (AllBytes(b, sizeof(void*), 512, 0x78)) ++fresh;
    }
    // A lower bound, because blocks already on the free list may never have been used either and
    // would then show the fill too.
    EXPECT_GE(fresh, 4095u);
    for (void* b : blocks) Free(b);
    Free(probe);
}

TEST_F(MemoryManagerTest, ZeroSizesAndNull) {
    // Size zero yields null and not a minimal block. Global operator new differs, as a later test
    // shows.
    EXPECT_EQ(Alloc(0, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(AllocAligned(0, 64, __FILE__, __LINE__, true), nullptr);
    // The product is 2 to the 80th and does not fit in a 64-bit size, so the call has to fail
    // rather than hand out a block of some wrapped size.
    EXPECT_EQ(MemoryManager::AllocArray(size_t{1} << 40, size_t{1} << 40, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(MemoryManager::StrDup(nullptr, __FILE__, __LINE__), nullptr);
    EXPECT_FALSE(IsAllocated(nullptr));
    Free(nullptr);
    char* copy = MemoryManager::StrDup("tracked", __FILE__, __LINE__);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "tracked");
    Free(copy);
}

TEST_F(MemoryManagerTest, ReAllocOfPoolBlocks) {
    auto* p = static_cast<unsigned char*>(Alloc(10, __FILE__, __LINE__, false));
    std::memset(p, 0xAB, 16);  // the whole 16-byte block belongs to the caller
    // Sixteen bytes still fit the class that the 10-byte request was rounded up to, so the block
    // stays where it is.
    EXPECT_EQ(ReAlloc(p, 16, __FILE__, __LINE__), p);

    auto* q = static_cast<unsigned char*>(ReAlloc(p, 17, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_TRUE(AllBytes(q, 0, 16, 0xAB));  // old size is the class size, 16
    // The new block is cleared up to its full class size of 32, beyond the 17 bytes that were
    // requested.
    EXPECT_TRUE(AllBytes(q, 16, 32, 0));
    EXPECT_EQ(FindPool(q)->GetElementSize(), 32u);

    EXPECT_EQ(ReAlloc(q, 0, __FILE__, __LINE__), nullptr);
    void* fresh = ReAlloc(nullptr, 40, __FILE__, __LINE__);  // null resizes like a cleared allocation
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(AllBytes(fresh, 0, 40, 0));
    Free(fresh);
}

TEST_F(MemoryManagerTest, ReAllocOfHeaderBlocksKeepsContent) {
    const int64_t before = MemoryManager::GetBytesInUse();
    auto* p = static_cast<unsigned char*>(Alloc(1000, __FILE__, __LINE__, false));
    // Stepping by 7 modulo 256 gives neighbouring bytes different values, so a copy that is
    // shifted by a few bytes does not go unnoticed.
    for (int i = 0; i < 1000; ++i) p[i] = static_cast<unsigned char>(i * 7);

    auto* grown = static_cast<unsigned char*>(ReAlloc(p, 5000, __FILE__, __LINE__));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(grown[i], static_cast<unsigned char>(i * 7));
    EXPECT_TRUE(AllBytes(grown, 1000, 5000, 0));
    // The old 1000 bytes have left the total and the new 5000 have joined it. The figure counts
    // requested bytes, without the headers.
    EXPECT_EQ(MemoryManager::GetBytesInUse(), before + 5000);

    // 600 is still above the largest small class, so the result keeps a header and stays in the
    // statistics.
    auto* shrunk = static_cast<unsigned char*>(ReAlloc(grown, 600, __FILE__, __LINE__));
    ASSERT_NE(shrunk, nullptr);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(shrunk[i], static_cast<unsigned char>(i * 7));
    EXPECT_EQ(MemoryManager::GetBytesInUse(), before + 600);
    EXPECT_EQ(ReAlloc(shrunk, 600, __FILE__, __LINE__), shrunk);

    // A resize that cannot be had keeps the old block, and the variable keeps pointing at it.
    void* variable = shrunk;
    // The size is so close to the maximum that adding a header would overflow. Null reports the
    // failure here, while the variable keeps the only pointer to a block that is still live.
    EXPECT_EQ(MemoryManager::ReAllocVar(&variable, SIZE_MAX - 16, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(variable, shrunk);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(shrunk[i], static_cast<unsigned char>(i * 7));
    // Size zero also returns null, but this time it is a free: the variable is cleared and the
    // total drops back to where it began.
    EXPECT_EQ(MemoryManager::ReAllocVar(&variable, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(variable, nullptr);
    EXPECT_EQ(MemoryManager::GetBytesInUse(), before);
}

TEST_F(MemoryManagerTest, ReAllocOfAlignedBlockCopiesOnlyItsOwnBytes) {
    // An aligned pointer can lie some way inside a larger underlying block. A copy that went by
    // the underlying size, counted from this pointer, could run past the end of the memory.
    auto* p = static_cast<unsigned char*>(AllocAligned(1000, 4096, __FILE__, __LINE__, false));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 1000; ++i) p[i] = static_cast<unsigned char>(i);
    auto* q = static_cast<unsigned char*>(ReAlloc(p, 8000, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i));
    Free(q);
}

TEST_F(MemoryManagerTest, StatisticsTrackHeaderBlocks) {
    const int64_t before = MemoryManager::GetBytesInUse();
    // Chosen so that the total must pass the old peak by 100000. With 200000 in use and a peak of
    // 700000, n is 600000 and the new total is 800000. It is always at least 100000, so it is a
    // header block and is counted.
    const int64_t n = MemoryManager::GetPeakBytes() - before + 100000;
    void* p = Alloc(static_cast<size_t>(n), __FILE__, __LINE__, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemoryManager::GetBytesInUse(), before + n);
    EXPECT_EQ(MemoryManager::GetPeakBytes(), before + n);
    Free(p);
    EXPECT_EQ(MemoryManager::GetBytesInUse(), before);
    // The peak is a high-water mark and does not fall when the block is freed.
    EXPECT_EQ(MemoryManager::GetPeakBytes(), before + n);

    // Pool blocks are not counted; their free bytes are.
    void* small = Alloc(64, __FILE__, __LINE__, false);
    // Both figures are read while the small block is handed out, so freeing it should add 64 to
    // the free pool bytes and leave the bytes in use alone.
    const int64_t poolBytes = MemoryManager::GetPoolBytes();
    const int64_t inUse = MemoryManager::GetBytesInUse();
    Free(small);
    EXPECT_EQ(MemoryManager::GetPoolBytes(), poolBytes + 64);
    EXPECT_EQ(MemoryManager::GetBytesInUse(), inUse);
    const HeapStats stats = Memory_GetHeapStats();
    EXPECT_EQ(stats.used, inUse);
    EXPECT_EQ(stats.free, poolBytes + 64);
    EXPECT_EQ(stats.peak, MemoryManager::GetPeakBytes());
}

TEST_F(MemoryManagerTest, SizesBeyond32BitsAreTrackedInFull) {
    // The low 32 bits of this size are 64, so code that trusts the 32-bit size in the header would
    // take the block for a 64-byte one.
    const size_t big = (size_t{1} << 32) + 64;
    const int64_t before = MemoryManager::GetBytesInUse();
    auto* p = static_cast<char*>(Alloc(big, __FILE__, __LINE__, false));
    if (!p) GTEST_SKIP() << "no room for 4 GiB";
    EXPECT_EQ(WordBefore(p, 24), 64u);  // the header keeps the low 32 bits
    EXPECT_EQ(MemoryManager::GetBytesInUse(), before + static_cast<int64_t>(big));
    std::memcpy(p, "kept", 5);
    // Shrinking to the low 32 bits of the size is a real move, not a no-op.
    auto* q = static_cast<char*>(ReAlloc(p, 64, __FILE__, __LINE__));
    ASSERT_NE(q, p);
    EXPECT_STREQ(q, "kept");
    // The full size has left the total, and the 64-byte replacement comes from a pool, which the
    // total does not include.
    EXPECT_EQ(MemoryManager::GetBytesInUse(), before);
    Free(q);
}

TEST_F(MemoryManagerTest, AlignedBlocks) {
    struct Case {
        size_t size, alignment;
    };
    // The pairs cover an alignment above the size (10 at 4096), one that demands nothing (3 at 1),
    // and sizes on both sides of the small-class limit.
    const Case cases[] = {{100, 128}, {1000, 128}, {10, 4096}, {5000, 4096}, {3, 1}, {20000, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " aligned to " << c.alignment);
        const int64_t before = MemoryManager::GetBytesInUse();
        auto* p = static_cast<unsigned char*>(AllocAligned(c.size, c.alignment, __FILE__, __LINE__, true));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u);
        EXPECT_TRUE(AllBytes(p, 0, c.size, 0));
        std::memset(p, 0x5A, c.size);
        const bool pooled = FindPool(p) != nullptr;
        EXPECT_EQ(IsAllocated(p), !pooled);
        // MARKER_A at 20 means that the header block happened to be aligned already. Otherwise the
        // pointer was moved forward, and two words directly before it take over: ALIGN_MARKER at
        // 8, and at 4 a word with its top bit set.
        if (!pooled && WordBefore(p, 20) != MemoryManager::MARKER_A) {  // moved past its header block
            EXPECT_EQ(WordBefore(p, 8), MemoryManager::ALIGN_MARKER);
            EXPECT_NE(WordBefore(p, 4) & 0x80000000u, 0u);
        }
        Free(p);
        // Comparing with the earlier reading catches a Free that does not find its way from the
        // moved pointer back to the real block.
        EXPECT_EQ(MemoryManager::GetBytesInUse(), before);  // the underlying block went back
    }
    EXPECT_EQ(AllocAligned(64, 48, __FILE__, __LINE__, true), nullptr);  // not a power of two
}

TEST_F(MemoryManagerTest, ForeignBlocksGoBackToTheCHeap) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "this C heap puts blocks at the start of a region, behind unmapped memory";
#endif
    // The C heap maps a large block on its own, 16 bytes into a page whose predecessor may not exist.
    for (size_t size : {size_t{100}, size_t{64} << 20}) {
        // Taken directly from the C heap, so there is neither a pool nor a header. Recognising
        // this may not depend on reading far in front of the pointer, which might touch an
        // unmapped page.
        void* p = std::malloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(IsAllocated(p));
        Free(p);
    }
    int onStack = 0;
    EXPECT_FALSE(IsAllocated(&onStack));
}

TEST_F(MemoryManagerTest, GlobalNewGoesThroughTheManager) {
    // There is no initialiser, so the zero read below comes from operator new clearing its memory.
    // Two 8-byte values make 16 bytes, which lands in a pool.
    auto* small = new uint64_t[2];
    EXPECT_EQ(small[0], 0u);
    EXPECT_NE(FindPool(small), nullptr);
    delete[] small;

    // An alignment of 256 is more than plain operator new guarantees, so C++17 selects the
    // overload that takes an alignment. The size is rounded up to 512 to be a multiple of it.
    struct alignas(256) Wide {
        char bytes[300];
    };
    auto* wide = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0u);
    EXPECT_TRUE(AllBytes(wide->bytes, 0, sizeof wide->bytes, 0));
    delete wide;

    // The standard demands a non-null pointer even for zero bytes, so operator new cannot simply
    // pass on the null that Alloc gives.
    void* empty = ::operator new(0);
    EXPECT_NE(empty, nullptr);
    ::operator delete(empty);

    // Volatile keeps the compiler from treating the size as a known constant, and so from judging
    // the impossible request in advance.
    volatile size_t huge = SIZE_MAX - 16;
    void* volatile kept = nullptr;  // the call must stay, whatever the optimiser makes of it
    EXPECT_THROW(kept = ::operator new(huge), std::bad_alloc);
    EXPECT_EQ(kept, nullptr);
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::align_val_t{64}, std::nothrow), nullptr);
}

TEST_F(MemoryManagerTest, DumpMemoryReportsNonzeroStatistics) {
    // Gives the dump something to report: these bytes are in use, and the pooled block freed below
    // leaves a nonzero amount free.
    void* keep = Alloc(40000, __FILE__, __LINE__, false);
    void* pooled = Alloc(32, __FILE__, __LINE__, false);
    Free(pooled);  // something on a free list
    // The callback must not allocate: that would change the figures it is reporting.
    struct Seen {
        const char* names[4] = {};
        int64_t values[4] = {};
        int count = 0;
    } seen;
    MemoryManager::DumpMemory(
        [](void* user, const char* name, int64_t value) {
            auto* s = static_cast<Seen*>(user);
            // Keeps the names as pointers in fixed arrays. There are four slots for three expected
            // entries, so an extra report would show up in the count and not write out of bounds.
            if (s->count < 4) {
                s->names[s->count] = name;
                s->values[s->count++] = value;
            }
        },
        &seen, true);
    // Taken after the dump and compared with it, which works because nothing between the two
    // allocates or frees.
    const HeapStats stats = Memory_GetHeapStats();
    ASSERT_EQ(seen.count, 3);
    EXPECT_STREQ(seen.names[0], "totalUsed");
    EXPECT_STREQ(seen.names[1], "free");
    EXPECT_STREQ(seen.names[2], "peakUsage");
    EXPECT_EQ(seen.values[0], stats.used);
    EXPECT_EQ(seen.values[1], stats.free);
    EXPECT_EQ(seen.values[2], stats.peak);

    CaptureConsole capture;
    // Swapped for this one call and restored before the expectations, so the local capture is not
    // left installed when the test returns.
    tagIConsole* saved = g_ReleaseConsole;
    g_ReleaseConsole = &capture;
    MemoryManager::DumpMemory(nullptr, nullptr, false);
    g_ReleaseConsole = saved;
    char expected[128];
    std::snprintf(expected, sizeof expected, "Total memory used = %lld (0x%08llx) bytes %.2fMB\n",
                  static_cast<long long>(stats.used), static_cast<unsigned long long>(stats.used),
                  static_cast<double>(stats.used) / 1024.0 / 1024.0);
    // rfind with position 0 can match only at the very start, so the text must begin with the
    // expected line. The other two lines are checked by label, with a leading newline to prove
    // that they start a line.
    EXPECT_EQ(capture.text.rfind(expected, 0), 0u) << capture.text;
    EXPECT_NE(capture.text.find("\nFree memory = "), std::string::npos);
    EXPECT_NE(capture.text.find("\nPeak memory used = "), std::string::npos);
    Free(keep);
}

TEST_F(MemoryManagerTest, FailedAllocationIsReportedAndReturnsNull) {
    FailureLog log;
    // Set before the callback is installed, and cleared below only after the callback has been
    // removed, so RecordFailure does not run with a null log.
    g_failureLog = &log;
    CaptureConsole capture;
    tagIConsole* saved = g_ReleaseConsole;
    g_ReleaseConsole = &capture;
    MemoryManager::SetFailureCallback(RecordFailure);

    // Adding 32 to this wraps round to 15. The check therefore has to come before the addition is
    // used, or a tiny block would be handed out for a huge request.
    const size_t overflowing = SIZE_MAX - 16;   // size + 32 overflows
    const size_t refused = size_t{1} << 62;      // more than any C heap gives
    EXPECT_EQ(Alloc(overflowing, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(Alloc(refused, __FILE__, __LINE__, false), nullptr);
    EXPECT_EQ(AllocAligned(refused, 64, __FILE__, __LINE__, false), nullptr);  // no report

    MemoryManager::SetFailureCallback(nullptr);
    EXPECT_EQ(Alloc(refused, __FILE__, __LINE__, false), nullptr);  // quiet without a callback
    g_ReleaseConsole = saved;
    g_failureLog = nullptr;

    // Four requests failed but two were recorded: the aligned one makes no report, and the last
    // came after the callback had been removed.
    ASSERT_EQ(log.calls.size(), 2u);
    // The full 64-bit size appears in the message, here the maximum less 16, and not the wrapped
    // sum.
    EXPECT_EQ(log.calls[0].first, "Memory allocation failed: Attempting to allocate 18446744073709551599 bytes\n");
    EXPECT_EQ(log.calls[1].first, "Memory allocation failed: Attempting to allocate 4611686018427387904 bytes\n");
    EXPECT_EQ(log.calls[0].second, 1);
    // Besides calling the callback, a reported failure writes the memory statistics to the release
    // console.
    EXPECT_NE(capture.text.find("Total memory used = "), std::string::npos);
    EXPECT_NE(capture.text.find("Peak memory used = "), std::string::npos);
}

TEST_F(MemoryManagerTest, CheckingPoolRefusesForeignBlocks) {
    void* block = g_VMStackBucket.Alloc(true);
    ASSERT_NE(block, nullptr);
    // Blocks of this pool are 32768 bytes long and are aligned to that size.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32768, 0u);
    EXPECT_TRUE(AllBytes(block, 0, 32768, 0));
    EXPECT_EQ(FindPool(block), &g_VMStackBucket);
    char elsewhere[64];
    // A stack address does not belong to the pool. Free reports that by returning false, and the
    // genuine block below gives true.
    EXPECT_FALSE(g_VMStackBucket.Free(elsewhere));
    const int64_t poolBytes = MemoryManager::GetPoolBytes();
    EXPECT_TRUE(g_VMStackBucket.Free(block));
    EXPECT_EQ(MemoryManager::GetPoolBytes(), poolBytes + 32768);
    // Validate returns nothing and aborts on a broken free list, so coming back from it is the
    // check.
    g_VMStackBucket.Validate();
}

TEST_F(MemoryManagerTest, ThreadsShareThePools) {
    constexpr int kThreads = 4;
    constexpr int kSteps = 20000;
    std::mutex exchangeLock;
    // Guarded by exchangeLock while the workers run. After the joins the main thread goes through
    // it without the lock.
    std::vector<std::pair<unsigned char*, size_t>> exchange;  // blocks handed to other threads
    std::atomic<int> faults{0};

    auto fill = [](unsigned char* p, size_t n) {
        // The pattern starts from the block's address, so different blocks mostly hold different
        // bytes. If one block were handed to two owners at overlapping sizes, or written by a
        // neighbour, intact would find bytes that do not match.
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>((reinterpret_cast<uintptr_t>(p) >> 4) + i);
    };
    auto intact = [](const unsigned char* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (p[i] != static_cast<unsigned char>((reinterpret_cast<uintptr_t>(p) >> 4) + i)) return false;
        return true;
    };

    auto worker = [&](int seed) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::vector<std::pair<unsigned char*, size_t>> live;
        // About 80 in 100 draws give 1 to 512 bytes, 5 give exactly 16384, and the remaining 15
        // give 513 to 30512. Pools and header blocks are thus mixed in one run.
        auto pickSize = [&]() -> size_t {
            const unsigned r = rng() % 100;
            if (r < 80) return 1 + rng() % 512;
            if (r < 85) return 16384;
            return 513 + rng() % 30000;
        };
        for (int step = 0; step < kSteps; ++step) {
            const unsigned op = rng() % 10;
            // The live set swells and shrinks, so pages are made while others free.
            const size_t limit = (step / 2000) % 2 ? 3000 : 200;
            // An empty live set always leads here, so the branches below can pick an element
            // without checking again.
            if (op < 5 || live.empty()) {
                const size_t n = pickSize();
                unsigned char* p;
                if (op == 4) {
                    // Shifts by 0 to 8 give alignments from 1 to 256, all of them powers of two.
                    p = static_cast<unsigned char*>(AllocAligned(n, size_t{1} << (rng() % 9), __FILE__, __LINE__, false));
                } else {
                    p = static_cast<unsigned char*>(Alloc(n, __FILE__, __LINE__, false));
                }
                fill(p, n);
                live.emplace_back(p, n);
                // One block leaves for each one added above the limit. When the limit drops from
                // 3000 to 200 the set therefore shrinks gradually, through the other operations.
                if (live.size() > limit) {
                    // The binding copies the pair, so q is still usable for the check and the free
                    // before the element is erased.
                    auto [q, m] = live.front();
                    if (!intact(q, m)) ++faults;
                    Free(q);
                    live.erase(live.begin());
                }
            } else if (op < 7) {
                const size_t i = rng() % live.size();
                // Bound by reference this time, because the new address and size have to be
                // written back into the live set after the resize.
                auto& [p, n] = live[i];
                if (!intact(p, n)) ++faults;
                const size_t m = pickSize();
                auto* q = static_cast<unsigned char*>(ReAlloc(p, m, __FILE__, __LINE__));
                // Bytes that survive the move keep their values; refill for the new address.
                const size_t kept = std::min(n, m);
                // The surviving bytes still carry the pattern of the old address. From p only the
                // address value is used here; the old block itself is not read.
                for (size_t k = 0; k < kept; ++k)
                    if (q[k] != static_cast<unsigned char>((reinterpret_cast<uintptr_t>(p) >> 4) + k)) {
                        ++faults;
                        break;
                    }
                fill(q, m);
                p = q;
                n = m;
            } else if (op < 9) {
                const size_t i = rng() % live.size();
                if (!intact(live[i].first, live[i].second)) ++faults;
                Free(live[i].first);
                // The last entry fills the gap, which avoids shifting the rest. If i already is
                // the last entry it is copied onto itself and then popped.
                live[i] = live.back();
                live.pop_back();
            } else {
                std::lock_guard<std::mutex> hold(exchangeLock);
                if (!exchange.empty() && rng() % 2) {
                    auto [p, n] = exchange.back();
                    exchange.pop_back();
                    if (!intact(p, n)) ++faults;
                    Free(p);
                } else {
                    // Ownership moves with the pair: once it is in the exchange, this thread no
                    // longer touches the block, and another may free it.
                    exchange.push_back(live.back());
                    live.pop_back();
                }
            }
        }
        for (auto [p, n] : live) {
            if (!intact(p, n)) ++faults;
            Free(p);
        }
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, 1234 + t);
    for (auto& t : threads) t.join();
    // Blocks that were offered but not picked up belong to nobody after the joins, so they are
    // checked and freed here.
    for (auto [p, n] : exchange) {
        if (!intact(p, n)) ++faults;
        Free(p);
    }
    EXPECT_EQ(faults.load(), 0);
}

// Blocks a thread freed into its own cache go back to the pool when the thread ends: the free
// figures stay put, and the blocks are handed out again.
TEST_F(MemoryManagerTest, ThreadCacheGoesBackToThePoolAtThreadExit) {
    void* probe = Alloc(256, __FILE__, __LINE__, false);
    CBucketBase* pool = FindPool(probe);
    ASSERT_NE(pool, nullptr);
    Free(probe);

    // Only the 256-byte class is watched: starting a thread takes and gives back blocks of others.
    std::vector<void*> freedThere;
    // Room for ten is made up front, so the push_back calls inside the thread need no memory of
    // their own.
    freedThere.reserve(10);
    uint64_t freeBytesThere = 0;
    uint32_t usedThere = 0;
    std::thread([&] {
        for (int i = 0; i < 10; ++i) freedThere.push_back(Alloc(200, __FILE__, __LINE__, false));
        for (void* b : freedThere) Free(b);
        // Read while the thread is alive and may still keep the ten blocks in its cache. Equal
        // figures after the join mean that cached blocks already count as free, and that handing
        // them back changes nothing.
        freeBytesThere = pool->FreeBytes();
        usedThere = pool->UsedCount();
    }).join();
    EXPECT_EQ(pool->FreeBytes(), freeBytesThere);
    EXPECT_EQ(pool->UsedCount(), usedThere);

    // Draining every free block of the class must meet all ten again.
    std::vector<void*> drained(pool->FreeCount());
    for (auto& b : drained) b = Alloc(256, __FILE__, __LINE__, false);
    // Sorted so that each of the ten addresses can be found by binary search.
    std::sort(drained.begin(), drained.end());
    for (void* b : freedThere) EXPECT_TRUE(std::binary_search(drained.begin(), drained.end(), b)) << b;
    for (void* b : drained) Free(b);
}

// One thread allocates, another frees; once both are gone the pool's books balance.
TEST_F(MemoryManagerTest, BlocksFreedByAnotherThread) {
    void* probe = Alloc(512, __FILE__, __LINE__, false);
    CBucketBase* pool = FindPool(probe);
    ASSERT_NE(pool, nullptr);
    Free(probe);
    // The baseline is taken after the probe has been freed, so the probe is not part of it.
    const uint32_t usedBefore = pool->UsedCount();
    const uint32_t totalBefore = pool->UsedCount() + pool->FreeCount();

    constexpr int kBlocks = 3000;  // more than a page, so pages are made on the way
    std::vector<unsigned char*> blocks(kBlocks);
    std::thread([&] {
        for (int i = 0; i < kBlocks; ++i) {
            // The sizes run from 300 to 499 and all round up to 512, so the 3000 blocks come from
            // the one pool being watched. The fill stops at 300 bytes, which even the smallest
            // has.
            blocks[i] = static_cast<unsigned char*>(Alloc(300 + i % 200, __FILE__, __LINE__, true));
            std::memset(blocks[i], i & 0xFF, 300);
        }
    }).join();
    EXPECT_EQ(pool->UsedCount(), usedBefore + kBlocks);
    int damaged = 0;
    std::thread([&] {
        for (int i = 0; i < kBlocks; ++i) {
            // A plain counter is enough, since one thread writes it and the join comes before it
            // is read.
            if (!AllBytes(blocks[i], 0, 300, static_cast<unsigned char>(i & 0xFF))) ++damaged;
            Free(blocks[i]);
        }
    }).join();
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(pool->UsedCount(), usedBefore);
    // The count is widened to 64 bits before the multiplication, so the product cannot overflow.
    EXPECT_EQ(uint64_t{pool->FreeCount()} * 512, pool->FreeBytes());
    // A page of this class holds 4095 blocks. Used plus free may therefore grow only in steps of
    // 4095, and any other difference means that a block was lost or counted twice.
    EXPECT_EQ((pool->UsedCount() + pool->FreeCount() - totalBefore) % 4095, 0u) << "whole pages only";
    pool->Validate();
}

// Threads pass pool blocks of every class to each other through a shared queue; every block
// arrives intact, no block is handed out twice, and the pools' books balance at the end.
TEST_F(MemoryManagerTest, PoolBlocksTravelBetweenThreads) {
    // The eight sizes map to eight different pools, with 24 rounded up to 32 and 100 to 128.
    const size_t sizes[] = {8, 16, 24, 64, 100, 256, 512, 16384};
    CBucketBase* pools[8];
    uint32_t usedBefore[8];
    for (int i = 0; i < 8; ++i) {
        void* p = Alloc(sizes[i], __FILE__, __LINE__, false);
        pools[i] = FindPool(p);
        ASSERT_NE(pools[i], nullptr);
        Free(p);
    }
    // A separate loop, so every count is taken after the last probe has gone back.
    for (int i = 0; i < 8; ++i) usedBefore[i] = pools[i]->UsedCount();
    std::atomic<int> faults{0};
    {  // everything the exchange allocates for itself is gone before the books are checked
        struct Parcel {
            unsigned char* block;
            size_t size;
            uint32_t stamp;
        };
        std::mutex queueLock;
        std::vector<Parcel> queue;
        // Each parcel draws its own stamp, so two parcels that share a block by mistake would
        // disagree about its contents.
        std::atomic<uint32_t> nextStamp{1};
        // The first and last words carry the stamp, the bytes between a pattern drawn from it.
        auto seal = [](const Parcel& parcel) {
            std::memcpy(parcel.block, &parcel.stamp, 4);
            // Stops short of the last four bytes, which hold the second stamp. A block of 8 has no
            // pattern at all, and a block of 16 has it in bytes 4 to 11.
            for (size_t i = 4; i + 4 < parcel.size; ++i)
                parcel.block[i] = static_cast<unsigned char>(parcel.stamp * 31 + i);
            if (parcel.size >= 8) std::memcpy(parcel.block + parcel.size - 4, &parcel.stamp, 4);
        };
        auto intact = [](const Parcel& parcel) {
            // The tail starts out equal to the stamp, so a block too small for a second copy
            // passes that comparison.
            uint32_t head = 0, tail = parcel.stamp;
            std::memcpy(&head, parcel.block, 4);
            if (parcel.size >= 8) std::memcpy(&tail, parcel.block + parcel.size - 4, 4);
            if (head != parcel.stamp || tail != parcel.stamp) return false;
            for (size_t i = 4; i + 4 < parcel.size; ++i)
                if (parcel.block[i] != static_cast<unsigned char>(parcel.stamp * 31 + i)) return false;
            return true;
        };

        auto worker = [&](unsigned seed) {
            std::mt19937 rng(seed);
            std::vector<Parcel> mine;
            for (int step = 0; step < 30000; ++step) {
                const unsigned op = rng() % 8;
                if (op < 3) {
                    // One draw in seven chooses among all eight sizes and the others among the
                    // first seven, so 16384 comes up about once in 56 allocations.
                    const size_t size = sizes[rng() % 7 == 0 ? rng() % 8 : rng() % 7];
                    Parcel parcel{static_cast<unsigned char*>(Alloc(size, __FILE__, __LINE__, false)), size,
                                  nextStamp.fetch_add(1)};
                    if (!parcel.block) {
                        ++faults;
                        continue;
                    }
                    seal(parcel);
                    mine.push_back(parcel);
                } else if (op < 5 && !mine.empty()) {
                    // With an empty list of its own, a thread that draws this operation falls
                    // through to taking from the queue.
                    std::lock_guard<std::mutex> hold(queueLock);
                    queue.push_back(mine.back());
                    mine.pop_back();
                } else if (op < 7) {
                    Parcel parcel;
                    {
                        std::lock_guard<std::mutex> hold(queueLock);
                        // Leaving the iteration here also releases the lock, which belongs to the
                        // inner scope.
                        if (queue.empty()) continue;
                        const size_t i = rng() % queue.size();
                        parcel = queue[i];
                        queue[i] = queue.back();
                        queue.pop_back();
                    }
                    // Checked and freed after the lock has been released, so frees on several
                    // threads can really overlap.
                    if (!intact(parcel)) ++faults;
                    Free(parcel.block);
                } else if (!mine.empty()) {
                    if (!intact(mine.back())) ++faults;
                    Free(mine.back().block);
                    mine.pop_back();
                }
            }
            for (const Parcel& parcel : mine) {
                if (!intact(parcel)) ++faults;
                Free(parcel.block);
            }
        };
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 4; ++t) threads.emplace_back(worker, 77 + t);
        for (auto& t : threads) t.join();
        for (const Parcel& parcel : queue) {
            if (!intact(parcel)) ++faults;
            Free(parcel.block);
        }
    }
    uint32_t usedAfter[8];
    // All counts are read before the first expectation, because a failing one builds a message and
    // could itself allocate from these pools.
    for (int i = 0; i < 8; ++i) usedAfter[i] = pools[i]->UsedCount();
    EXPECT_EQ(faults.load(), 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(usedAfter[i], usedBefore[i]) << sizes[i];
        pools[i]->Validate();
    }
}

using MemoryManagerDeathTest = MemoryManagerTest;

TEST_F(MemoryManagerDeathTest, ReAllocOfAForeignBlockStopsTheProcess) {
    // Passing an address 64 bytes into a zeroed array leaves readable memory in front of it.
    // Looking for a header there finds zeros and does not stray outside the array.
    alignas(64) static unsigned char notOurs[256];
    // The statement runs in a child process, so replacing the global console with a local one has
    // no effect here. The expected text is a regular expression, hence the escaped question mark.
    EXPECT_EXIT(
        {
            StderrConsole console;
            g_DebugConsole = &console;
            ReAlloc(notOurs + 64, 10, __FILE__, __LINE__);
        },
        testing::KilledBySignal(SIGABRT), "Why are we reallocing a block that we didn't alloc\\?!");
}

TEST_F(MemoryManagerDeathTest, ValidateStopsOnACorruptFreeList) {
    // The first word of a free block links to the next one, so overwriting it bends the list. If
    // Validate accepted that, the child would reach the normal exit, which does not count as
    // killed by a signal.
    EXPECT_EXIT(
        {
            void* block = Alloc(16, __FILE__, __LINE__, false);
            CBucketBase* pool = FindPool(block);
            Free(block);
            static char outside[16];
            void* link = outside;
            std::memcpy(block, &link, sizeof link);  // the free list now leads out of the pool
            pool->Validate();
            std::exit(0);
        },
        testing::KilledBySignal(SIGABRT), "");
    // The damage was done to the child's copy of the memory, so the same pool must still validate
    // here.
    void* block = Alloc(16, __FILE__, __LINE__, false);
    FindPool(block)->Validate();  // intact in this process
    Free(block);
}

}  // namespace
