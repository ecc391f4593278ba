// The tracked memory manager.
//
// Locks, in the order they may be taken: the block's "MemoryManagerReallocMutex", a pool's
// "BucketMutex", "MemoryManagerMutex". "MemoryManagerCacheMutex" (the list of thread caches)
// is never held together with another of them. Nothing here is ever torn down: locks, pools, pages and
// registry arrays stay valid for the whole process, because operator delete may run during
// static destruction.
#include "runtime/memory_manager.h"

#include <algorithm>
#include <bit>
#include <malloc.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/console.h"
#include "runtime/named_mutex.h"

extern const char g_GlobalNewDeleteLinked;  // new_delete.cpp

namespace {

constexpr uint32_t kAlignedDistanceFlag = 0x80000000u;
constexpr size_t kMaxAlignment = size_t{1} << 31;  // the distance word keeps 31 bits
constexpr uint32_t kPageFill = 0x78;

std::atomic<bool> g_initialised{false};
std::atomic<bool> g_poolsReady{false};
std::atomic<MemoryFailureCallback> g_failureCallback{nullptr};

// ---- locks ----------------------------------------------------------------------------------

std::atomic<CNamedMutex*> g_managerMutex{nullptr};

// Lock objects live in C heap blocks (or static storage) and are never destroyed.
CNamedMutex* NewMutex(const char* name) {
    void* block = std::malloc(sizeof(CNamedMutex));
    if (!block) std::abort();
    return new (block) CNamedMutex(name);
}

// "MemoryManagerMutex", made by whichever operation needs it first.
CNamedMutex* ManagerMutex() {
    CNamedMutex* mutex = g_managerMutex.load(std::memory_order_acquire);
    if (mutex) return mutex;
    CNamedMutex* made = NewMutex("MemoryManagerMutex");
    if (g_managerMutex.compare_exchange_strong(mutex, made, std::memory_order_acq_rel,
                                               std::memory_order_acquire)) {
        return made;
    }
    made->~CNamedMutex();  // another thread won; `mutex` holds its lock
    std::free(made);
    return mutex;
}

constexpr int kReallocLocks = 32;
alignas(CNamedMutex) unsigned char g_reallocLockStorage[kReallocLocks][sizeof(CNamedMutex)];
std::atomic<bool> g_reallocLocksReady{false};

// The "MemoryManagerReallocMutex" that serialises frees and reallocations of p.
CNamedMutex& ReallocMutex(const void* p) {
    if (!g_reallocLocksReady.load(std::memory_order_acquire)) {
        CNamedMutexLock lock(ManagerMutex());
        if (!g_reallocLocksReady.load(std::memory_order_relaxed)) {
            for (auto& storage : g_reallocLockStorage) new (storage) CNamedMutex("MemoryManagerReallocMutex");
            g_reallocLocksReady.store(true, std::memory_order_release);
        }
    }
    const uint64_t a = reinterpret_cast<uintptr_t>(p);
    const size_t index = static_cast<size_t>((((a >> 8) ^ a) * 7) & (kReallocLocks - 1));
    return *std::launder(reinterpret_cast<CNamedMutex*>(g_reallocLockStorage[index]));
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// ---- statistics --------------------------------------------------------------------------------
//
// Without a lock: the collector's freeing thread releases blocks while the frame allocates, and
// a lock here made an allocation wait whenever that (background) thread was descheduled
// holding it.

struct alignas(64) Statistics {
    std::atomic<int64_t> inUse{0};
    std::atomic<int64_t> peak{0};
};
Statistics g_stats;

void AddInUse(int64_t delta) {
    const int64_t now = g_stats.inUse.fetch_add(delta, std::memory_order_relaxed) + delta;
    int64_t peak = g_stats.peak.load(std::memory_order_relaxed);
    while (now > peak && !g_stats.peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// The peak as readers see it: never below the bytes in use they read with it (a reader may
// come between the two updates of AddInUse).
int64_t PeakWith(int64_t inUse) { return std::max(g_stats.peak.load(std::memory_order_relaxed), inUse); }

// ---- page registry ----------------------------------------------------------------------------
//
// A sorted array of {first byte, last byte} pairs, one per pool page. Writers (page creation)
// hold "MemoryManagerMutex". Readers (every free) do not lock: the array is versioned by a
// sequence number that is odd while a writer changes it, and a reader that saw a change
// retries (or, after a few tries, reads under the lock). Arrays outgrown are kept, chained
// from their successor, because a reader may still be walking one. Every access to the
// shared words is atomic.

struct RegistryArray {
    RegistryArray* previous;
    std::atomic<size_t> capacity;  // in pages
    uintptr_t* Bounds() { return reinterpret_cast<uintptr_t*>(this + 1); }
};

struct alignas(64) PageRegistry {
    std::atomic<uint32_t> sequence{0};
    std::atomic<RegistryArray*> array{nullptr};
    std::atomic<size_t> count{0};  // pages
};
PageRegistry g_registry;

inline uintptr_t LoadBound(uintptr_t* bounds, size_t i) {
    return std::atomic_ref<uintptr_t>(bounds[i]).load(std::memory_order_relaxed);
}
inline void StoreBound(uintptr_t* bounds, size_t i, uintptr_t value) {
    std::atomic_ref<uintptr_t>(bounds[i]).store(value, std::memory_order_relaxed);
}

// First byte of the registered page holding x, or 0 (and its last byte in *last): a search
// by halving over first0, last0, first1, last1, ... for the first element not below x; an odd
// position means x lies inside that page.
uintptr_t SearchPages(RegistryArray* array, size_t pages, uintptr_t x, uintptr_t* last) {
    uintptr_t* bounds = array->Bounds();
    size_t length = pages * 2;
    if (length == 0) return 0;
    // Halving without branches on the data: frees come from anywhere, so branches mispredict.
    size_t base = 0;
    while (length > 1) {
        const size_t half = length / 2;
        base = LoadBound(bounds, base + half - 1) < x ? base + half : base;
        length -= half;
    }
    const size_t lo = base + (LoadBound(bounds, base) < x ? 1 : 0);
    if (lo < pages * 2 && (lo & 1)) {
        *last = LoadBound(bounds, lo);
        return LoadBound(bounds, lo - 1);
    }
    return 0;
}

CBucketBase* PageOwner(uintptr_t page) {
    CBucketBase* owner;
    std::memcpy(&owner, reinterpret_cast<const char*>(page) + sizeof(void*), sizeof owner);
    return owner;
}

uintptr_t SearchRegistry(uintptr_t x, uintptr_t* last) {
    RegistryArray* array = g_registry.array.load(std::memory_order_relaxed);
    if (!array) return 0;
    const size_t pages =
        std::min(g_registry.count.load(std::memory_order_relaxed), array->capacity.load(std::memory_order_relaxed));
    return SearchPages(array, pages, x, last);
}

// Per-thread memo of 64 KiB address granules and the pool page found in each, with the page's
// bounds: a granule at a page's edge is shared with memory outside it, so a hint answers only
// for addresses inside the page. Pages are never given back, so a remembered owner stays
// right; only hits are remembered, because memory outside the pages may become a page later.
struct PageHint {
    uintptr_t granule;
    uintptr_t first, last;
    CBucketBase* owner;
};
// Granules are spread over 32 sets of two by a multiplicative hash, so that pages a multiple
// of some power of two apart (as the C heap tends to place them) do not keep evicting each
// other; a new hint goes first in its set and the one it displaces moves second.
constexpr int kGranuleShift = 16;
constexpr int kHintSetBits = 5;
constinit thread_local PageHint t_pageHints[size_t{2} << kHintSetBits]{};

inline PageHint* HintSet(uintptr_t granule) {
    const uint64_t h = (static_cast<uint64_t>(granule) * 0x9E3779B97F4A7C15ull) >> (64 - kHintSetBits);
    return &t_pageHints[h * 2];
}

// The remembered pool of a page holding x, or null.
inline CBucketBase* HintedPool(uintptr_t x) {
    const uintptr_t granule = x >> kGranuleShift;
    const PageHint* set = HintSet(granule);
    for (int way = 0; way < 2; ++way) {
        const PageHint& hint = set[way];
        if (hint.granule == granule && hint.owner && x >= hint.first && x <= hint.last) return hint.owner;
    }
    return nullptr;
}

void RememberPage(uintptr_t x, uintptr_t first, uintptr_t last, CBucketBase* owner) {
    const uintptr_t granule = x >> kGranuleShift;
    PageHint* set = HintSet(granule);
    set[1] = set[0];
    set[0] = PageHint{granule, first, last, owner};
}

// Adds a page; false (nothing changed) when the registry cannot grow.
bool RegistryInsert(uintptr_t first, uintptr_t last) {
    CNamedMutexLock lock(ManagerMutex());
    RegistryArray* current = g_registry.array.load(std::memory_order_relaxed);
    const size_t pages = g_registry.count.load(std::memory_order_relaxed);
    const size_t capacity = current ? current->capacity.load(std::memory_order_relaxed) : 0;
    RegistryArray* target = current;
    if (!current || pages + 1 >= capacity) {
        const size_t grown = current ? capacity * 3 / 2 : 16;
        void* block = std::malloc(sizeof(RegistryArray) + grown * 2 * sizeof(uintptr_t));
        if (!block) return false;
        target = new (block) RegistryArray{current, {grown}};
        for (size_t i = 0; i < pages * 2; ++i) StoreBound(target->Bounds(), i, LoadBound(current->Bounds(), i));
    }
    uintptr_t* bounds = target->Bounds();
    // The new pair goes before the first pair whose first byte is above the page's.
    size_t lo = 0, hi = pages;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (LoadBound(bounds, mid * 2) > first) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    const uint32_t sequence = g_registry.sequence.load(std::memory_order_relaxed);
    g_registry.sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = pages; i > lo; --i) {
        StoreBound(bounds, i * 2, LoadBound(bounds, i * 2 - 2));
        StoreBound(bounds, i * 2 + 1, LoadBound(bounds, i * 2 - 1));
    }
    StoreBound(bounds, lo * 2, first);
    StoreBound(bounds, lo * 2 + 1, last);
    g_registry.array.store(target, std::memory_order_relaxed);
    g_registry.count.store(pages + 1, std::memory_order_relaxed);
    g_registry.sequence.store(sequence + 2, std::memory_order_release);
    return true;
}

// ---- header blocks ----------------------------------------------------------------------------

// Reads a word in front of a caller's block. Such words may lie outside the block the C
// runtime handed out (a pointer that the C runtime made directly is probed too), so the read
// is kept away from the address checker.
__attribute__((no_sanitize("address"), noinline)) uint32_t PeekWord(const char* address) {
    typedef uint32_t __attribute__((may_alias)) AliasedWord;
    return *reinterpret_cast<const AliasedWord*>(address);
}

enum class BlockKind { None, Header, Aligned };

struct BlockInfo {
    BlockKind kind = BlockKind::None;
    char* base = nullptr;  // the header block's caller address
    uint64_t size = 0;     // the header block's size
    uint64_t distance = 0; // from base to the pointer looked at
};

bool ReadHeader(const char* p, uint64_t* size) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a < 64 || (a & 3)) return false;
    // A block that the C runtime mapped on its own starts 16 bytes into a page whose
    // predecessor need not exist. Its size word at p-8 is nonzero, where a header block keeps
    // zero, and that word lies in p's own page.
    const uintptr_t inPage = a & 4095;
    if (inPage >= 8 && inPage < 24 && (PeekWord(p - 8) | PeekWord(p - 4)) != 0) return false;
    if (PeekWord(p - 20) != MemoryManager::MARKER_A || PeekWord(p - 16) != MemoryManager::MARKER_B) return false;
    *size = PeekWord(p - 24) | (uint64_t{PeekWord(p - 12)} << 32);
    return true;
}

// What kind of non-pool block p is: a header block, an aligned block over one, or neither.
BlockInfo Locate(const void* pointer) {
    BlockInfo info;
    const char* p = static_cast<const char*>(pointer);
    if (ReadHeader(p, &info.size)) {
        info.kind = BlockKind::Header;
        info.base = const_cast<char*>(p);
        return info;
    }
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a < 64 || (a & 3)) return info;
    const uint32_t word = PeekWord(p - 4);
    if (!(word & kAlignedDistanceFlag) || PeekWord(p - 8) != MemoryManager::ALIGN_MARKER) return info;
    const uint32_t distance = word & ~kAlignedDistanceFlag;
    if (distance == 0 || distance > a - 64) return info;
    const char* base = p - distance;
    if (!ReadHeader(base, &info.size)) return info;
    info.kind = BlockKind::Aligned;
    info.base = const_cast<char*>(base);
    info.distance = distance;
    return info;
}

// A header block of size bytes from the C heap (zeroed when clear is set); null when the
// C heap refuses or size + 32 overflows.
void* HeaderAlloc(size_t size, bool clear) {
    if (size > SIZE_MAX - MemoryManager::HEADER_BYTES) return nullptr;
    const size_t total = size + MemoryManager::HEADER_BYTES;
    char* raw = static_cast<char*>(clear ? std::calloc(1, total) : std::malloc(total));
    if (!raw) return nullptr;
    const uint64_t size64 = size;
    const uint32_t header[6] = {static_cast<uint32_t>(size64), MemoryManager::MARKER_A, MemoryManager::MARKER_B,
                                static_cast<uint32_t>(size64 >> 32), 0, 0};
    std::memset(raw, 0, 8);
    std::memcpy(raw + 8, header, sizeof header);
    AddInUse(static_cast<int64_t>(size));
    return raw + MemoryManager::HEADER_BYTES;
}

void HeaderRelease(char* base, uint64_t size) {
    AddInUse(-static_cast<int64_t>(size));
    std::free(base - MemoryManager::HEADER_BYTES);
}

// ---- pools ------------------------------------------------------------------------------------

alignas(64) constinit CBucket<8, 131072, 1> g_pool8;
alignas(64) constinit CBucket<16, 262144, 1> g_pool16;
alignas(64) constinit CBucket<32, 262144, 1> g_pool32;
alignas(64) constinit CBucket<64, 524288, 1> g_pool64;
alignas(64) constinit CBucket<128, 524288, 1> g_pool128;
alignas(64) constinit CBucket<256, 1048576, 1> g_pool256;
alignas(64) constinit CBucket<512, 2097152, 1> g_pool512;
alignas(64) constinit CBucket<16384, 262144, 1> g_pool16k;

// One-time set-up of every pool, under "MemoryManagerMutex" before any pool lock exists.
void SetUpPools();
inline void EnsurePoolsReady() {
    if (!g_poolsReady.load(std::memory_order_acquire)) SetUpPools();
}

// ---- thread caches ----------------------------------------------------------------------------
//
// Each thread keeps, per MemoryManager size class, a chain of free blocks linked through their
// first word, like the pools' free lists. Alloc pops and Free pushes with no lock and no shared
// write; an empty chain takes a batch from its pool, a full one hands a batch back. A thread's
// counts are written only by that thread and read by the pool statistics, which walk the list
// of live caches under "MemoryManagerCacheMutex". At thread exit the cache goes back to the
// pools, and any later call on that thread uses the pools directly.

constexpr int kClasses = 8;
constexpr uint32_t kClassSize[kClasses] = {8, 16, 32, 64, 128, 256, 512, 16384};
// Blocks a cache holds at most; a refill or a flush moves half of that.
constexpr uint32_t kCacheLimit[kClasses] = {512, 512, 512, 512, 512, 256, 64, 4};

enum : uint8_t { kCacheUnused = 0, kCacheLive = 1, kCacheRetired = 2 };

struct ThreadCache {
    void* head[kClasses];
    std::atomic<uint32_t> count[kClasses];
    ThreadCache* prev;
    ThreadCache* next;
    uint8_t state;
};

constinit thread_local ThreadCache t_cache{};

CNamedMutex* g_cacheMutex = nullptr;  // "MemoryManagerCacheMutex", made with the pools
ThreadCache* g_cacheList = nullptr;    // live caches, guarded by g_cacheMutex

// The size class of a pooled size, or -1: <=8, <=16, ... <=512, exactly 16,384.
inline int SizeClass(size_t size) {
    if (size <= 512) return size <= 8 ? 0 : static_cast<int>(std::bit_width(size - 1)) - 3;
    return size == 16384 ? 7 : -1;
}

// Runs f on the pool of class c.
template <typename F>
decltype(auto) WithPool(int c, F&& f) {
    switch (c) {
        case 0: return f(g_pool8);
        case 1: return f(g_pool16);
        case 2: return f(g_pool32);
        case 3: return f(g_pool64);
        case 4: return f(g_pool128);
        case 5: return f(g_pool256);
        case 6: return f(g_pool512);
        default: return f(g_pool16k);
    }
}

// Free blocks of class c held in thread caches.
uint64_t CachedBlocks(int c) {
    if (c < 0 || !g_cacheMutex) return 0;
    CNamedMutexLock lock(g_cacheMutex);
    uint64_t n = 0;
    for (ThreadCache* t = g_cacheList; t; t = t->next) n += t->count[c].load(std::memory_order_relaxed);
    return n;
}

inline void* NextBlock(void* block) {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}
inline void SetNextBlock(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

// Hands the whole cache back to the pools; later calls on this thread use the pools directly.
void RetireCache(ThreadCache& tc) {
    if (tc.state != kCacheLive) return;
    tc.state = kCacheRetired;
    for (int c = 0; c < kClasses; ++c) {
        void* head = tc.head[c];
        while (head) {
            void* tail = head;
            uint32_t n = 1;
            for (; n < kCacheLimit[c] / 2 && NextBlock(tail); ++n) tail = NextBlock(tail);
            void* rest = NextBlock(tail);
            SetNextBlock(tail, nullptr);
            WithPool(c, [&](auto& pool) { pool.GiveBatch(head, tail, n); });
            head = rest;
        }
        tc.head[c] = nullptr;
        tc.count[c].store(0, std::memory_order_relaxed);
    }
    CNamedMutexLock lock(g_cacheMutex);
    if (tc.prev) {
        tc.prev->next = tc.next;
    } else {
        g_cacheList = tc.next;
    }
    if (tc.next) tc.next->prev = tc.prev;
    tc.prev = tc.next = nullptr;
}

// Its destructor runs at thread exit (and for the main thread at exit, before static
// destruction) and hands the thread's cache back.
struct CacheReaper {
    bool armed = false;
    ~CacheReaper() {
        if (armed) RetireCache(t_cache);
    }
};
thread_local CacheReaper t_reaper;

void RegisterCache(ThreadCache& tc) {
    t_reaper.armed = true;  // first use on this thread schedules the reaper
    CNamedMutexLock lock(g_cacheMutex);
    tc.prev = nullptr;
    tc.next = g_cacheList;
    if (g_cacheList) g_cacheList->prev = &tc;
    g_cacheList = &tc;
    tc.state = kCacheLive;
}

// The cache of class c is empty: take a batch from the pool and hand out its first block.
__attribute__((noinline)) void* RefillCache(ThreadCache& tc, int c) {
    if (tc.state == kCacheRetired) return WithPool(c, [](auto& pool) { return pool.Alloc(false); });
    if (tc.state == kCacheUnused) RegisterCache(tc);
    uint32_t taken = 0;
    void* chain = WithPool(c, [&](auto& pool) { return pool.TakeBatch(kCacheLimit[c] / 2, &taken); });
    if (!chain) return nullptr;
    tc.head[c] = NextBlock(chain);
    tc.count[c].store(taken - 1, std::memory_order_relaxed);
    return chain;
}

// The cache of class c is full (or not live): hand half of it back, then keep the block.
__attribute__((noinline)) void FreeToFullCache(ThreadCache& tc, int c, void* block) {
    if (tc.state == kCacheRetired) {
        WithPool(c, [&](auto& pool) { pool.GiveBatch(block, block, 1); });
        return;
    }
    if (tc.state == kCacheUnused) RegisterCache(tc);
    uint32_t n = tc.count[c].load(std::memory_order_relaxed);
    if (n >= kCacheLimit[c]) {
        const uint32_t batch = kCacheLimit[c] / 2;
        void* head = tc.head[c];
        void* tail = head;
        for (uint32_t i = 1; i < batch; ++i) tail = NextBlock(tail);
        tc.head[c] = NextBlock(tail);
        SetNextBlock(tail, nullptr);
        WithPool(c, [&](auto& pool) { pool.GiveBatch(head, tail, batch); });
        n -= batch;
    }
    SetNextBlock(block, tc.head[c]);
    tc.head[c] = block;
    tc.count[c].store(n + 1, std::memory_order_relaxed);
}

inline void* CacheAlloc(int c) {
    ThreadCache& tc = t_cache;
    void* block = tc.head[c];
    if (!block) [[unlikely]]
        return RefillCache(tc, c);
    tc.head[c] = NextBlock(block);
    tc.count[c].store(tc.count[c].load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return block;
}

inline void CacheFree(int c, void* block) {
    ThreadCache& tc = t_cache;
    const uint32_t n = tc.count[c].load(std::memory_order_relaxed);
    if (tc.state != kCacheLive || n >= kCacheLimit[c]) [[unlikely]] {
        FreeToFullCache(tc, c, block);
        return;
    }
    SetNextBlock(block, tc.head[c]);
    tc.head[c] = block;
    tc.count[c].store(n + 1, std::memory_order_relaxed);
}

void* AllocPooled(size_t size, bool clear) {
    const int c = SizeClass(size);
    if (c < 0) return nullptr;
    EnsurePoolsReady();
    void* block = CacheAlloc(c);
    if (block && clear) std::memset(block, 0, kClassSize[c]);
    return block;
}

// Pools first (once initialised), then a header block. No failure report.
void* AllocBlock(size_t size, bool clear) {
    if (g_initialised.load(std::memory_order_acquire)) {
        if (void* p = AllocPooled(size, clear)) return p;
    }
    return HeaderAlloc(size, clear);
}

// ---- reports ----------------------------------------------------------------------------------

void WriteStatistics(const HeapStats& stats) {
    tagIConsole* console = g_ReleaseConsole;
    if (!console) return;
    const struct {
        const char* format;
        int64_t value;
    } lines[] = {
        {"Total memory used = %lld (0x%08llx) bytes %.2fMB\n", stats.used},
        {"Free memory = %lld (0x%08llx) bytes %.2fMB\n", stats.free},
        {"Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", stats.peak},
    };
    for (const auto& line : lines) {
        if (line.value == 0) continue;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        console->Output(line.format, static_cast<long long>(line.value), static_cast<unsigned long long>(line.value),
                        static_cast<double>(line.value) / 1024.0 / 1024.0);
#pragma GCC diagnostic pop
    }
}

thread_local bool t_reportingFailure = false;

// Statistics to the release console, then the failure callback. No lock is held here.
void ReportFailure(size_t size) {
    MemoryFailureCallback callback = g_failureCallback.load(std::memory_order_acquire);
    if (!callback || t_reportingFailure) return;  // a report that itself runs out stays quiet
    struct Guard {
        Guard() { t_reportingFailure = true; }
        ~Guard() { t_reportingFailure = false; }
    } guard;
    WriteStatistics(Memory_GetHeapStats());
    char text[1024];
    std::snprintf(text, sizeof text, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(size));
    callback(text, 1);
}

[[noreturn]] void ReallocOfForeignBlock() {
    const char* text = "Why are we reallocing a block that we didn't alloc?!\n";
    if (g_DebugConsole) {
        g_DebugConsole->Output("%s", text);
    } else {
        std::fputs(text, stderr);
    }
    std::fflush(nullptr);
    std::abort();
}

}  // namespace

constinit CCellBucket g_CellBucket;
alignas(64) constinit CVMStackBucket g_VMStackBucket;

namespace {
void SetUpPools() {
    CNamedMutexLock lock(ManagerMutex());
    if (g_poolsReady.load(std::memory_order_relaxed)) return;
    CBucketBase* pools[] = {&g_pool8,   &g_pool16,  &g_pool32,  &g_pool64,   &g_pool128,
                            &g_pool256, &g_pool512, &g_pool16k, &g_CellBucket, &g_VMStackBucket};
    for (CBucketBase* pool : pools) pool->Init();
    if (!g_cacheMutex) g_cacheMutex = NewMutex("MemoryManagerCacheMutex");
    g_poolsReady.store(true, std::memory_order_release);
}
}  // namespace

// ---- CBucket ----------------------------------------------------------------------------------

uint64_t CBucketBase::FreeBytes() { return uint64_t{FreeCount()} * GetElementSize(); }

// Blocks in thread caches are off the free list but free: the pool counts them as used, the
// caller sees them as free. The cache figures are read first, so that a batch moving between
// the two readings never makes the used count go below zero.
uint32_t CBucketBase::UsedCount() const {
    const uint64_t cached = CachedBlocks(m_cacheClass);
    uint32_t used;
    {
        CNamedMutexLock lock(m_mutex);
        used = m_used;
    }
    return used > cached ? static_cast<uint32_t>(used - cached) : 0;
}

uint32_t CBucketBase::FreeCount() const {
    uint32_t free;
    {
        CNamedMutexLock lock(m_mutex);
        free = m_freeCount;
    }
    return static_cast<uint32_t>(free + CachedBlocks(m_cacheClass));
}

template <uint32_t blockSize, uint32_t pageBytes, int flag>
void CBucket<blockSize, pageBytes, flag>::Init() {
    m_pages = nullptr;
    m_freeList = nullptr;
    m_used = 0;
    m_freeCount = 0;
    m_batchCount = 0;
    if (!m_mutex) m_mutex = NewMutex("BucketMutex");
    if constexpr (flag == 1) m_cacheClass = SizeClass(blockSize);
}

template <uint32_t blockSize, uint32_t pageBytes, int flag>
bool CBucket<blockSize, pageBytes, flag>::OwnsBlock(const void* block) const {
    const char* b = static_cast<const char*>(block);
    for (char* page = static_cast<char*>(m_pages); page;) {
        if (b >= page + 16 && b < page + 16 + pageBytes) return true;
        std::memcpy(&page, page, sizeof page);
    }
    return false;
}

template <uint32_t blockSize, uint32_t pageBytes, int flag>
void CBucket<blockSize, pageBytes, flag>::Validate() {
    EnsurePoolsReady();
    CNamedMutexLock lock(m_mutex);
    for (void* block = m_freeList; block;) {
        if (!OwnsBlock(block)) std::abort();  // the free list runs outside the pool's pages
        std::memcpy(&block, block, sizeof block);
    }
    for (uint32_t i = 0; i < m_batchCount; ++i) {
        uint32_t n = 0;
        for (void* block = m_batches[i].head; n < m_batches[i].count; block = NextBlock(block), ++n) {
            if (!OwnsBlock(block)) std::abort();
        }
    }
    // This thread's cached blocks of the pool are free blocks too (other threads' caches
    // change without a lock and cannot be walked from here).
    if (m_cacheClass >= 0) {
        for (void* block = t_cache.head[m_cacheClass]; block; block = NextBlock(block)) {
            if (!OwnsBlock(block)) std::abort();
        }
    }
}

template <uint32_t blockSize, uint32_t pageBytes, int flag>
bool CBucket<blockSize, pageBytes, flag>::Free(void* block) {
    if (!block) return false;
    EnsurePoolsReady();
    CNamedMutexLock lock(m_mutex);
    if constexpr (flag == 0) {
        if (!OwnsBlock(block)) return false;
    }
    std::memcpy(block, &m_freeList, sizeof(void*));
    m_freeList = block;
    ++m_freeCount;
    --m_used;
    return true;
}

// Makes a page, fills it, registers it and puts its blocks on the free list in address order,
// so that the page's last block is handed out first. Runs under the pool lock.
template <uint32_t blockSize, uint32_t pageBytes, int flag>
bool CBucket<blockSize, pageBytes, flag>::AddPage() {
    char* page = static_cast<char*>(HeaderAlloc(kPageAllocation, false));
    if (!page) return false;
    std::memset(page, 0, 16);
    std::memset(page + 16, kPageFill, kPageAllocation - 16);
    CBucketBase* owner = this;
    std::memcpy(page + sizeof(void*), &owner, sizeof owner);
    if (!RegistryInsert(reinterpret_cast<uintptr_t>(page), reinterpret_cast<uintptr_t>(page) + kPageAllocation - 1)) {
        HeaderRelease(page, kPageAllocation);
        return false;
    }
    std::memcpy(page, &m_pages, sizeof(void*));
    m_pages = page;
    // Blocks follow each other from the first multiple of the block size past the header.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(page) + 16 + blockSize) & ~uintptr_t{blockSize - 1};
    char* block = reinterpret_cast<char*>(first);
    for (uint32_t i = 0; i < kBlocksPerPage; ++i, block += blockSize) {
        std::memcpy(block, &m_freeList, sizeof(void*));
        m_freeList = block;
    }
    m_freeCount += kBlocksPerPage;
    return true;
}

template <uint32_t blockSize, uint32_t pageBytes, int flag>
void* CBucket<blockSize, pageBytes, flag>::Alloc(bool clear) {
    EnsurePoolsReady();
    void* block;
    {
        CNamedMutexLock lock(m_mutex);
        if (!m_freeList && m_batchCount > 0) {
            Batch& top = m_batches[m_batchCount - 1];
            block = top.head;
            top.head = NextBlock(block);
            if (--top.count == 0) --m_batchCount;
        } else {
            if (!m_freeList && !AddPage()) return nullptr;
            block = m_freeList;
            std::memcpy(&m_freeList, block, sizeof(void*));
        }
        --m_freeCount;
        ++m_used;
    }
    if (clear) std::memset(block, 0, blockSize);
    return block;
}

template <uint32_t blockSize, uint32_t pageBytes, int flag>
void* CBucket<blockSize, pageBytes, flag>::TakeBatch(uint32_t count, uint32_t* taken) {
    EnsurePoolsReady();
    *taken = 0;
    if (count == 0) return nullptr;
    CNamedMutexLock lock(m_mutex);
    if (m_batchCount > 0 && m_batches[m_batchCount - 1].count <= count) {
        const Batch batch = m_batches[--m_batchCount];
        m_freeCount -= batch.count;
        m_used += batch.count;
        *taken = batch.count;
        return batch.head;
    }
    if (!m_freeList && m_batchCount == 0 && !AddPage()) return nullptr;
    uint32_t n = 0;
    void* head = nullptr;
    void* last = nullptr;
    // Single blocks first (fresh pages), then blocks from the top batch.
    while (n < count) {
        void* block = m_freeList;
        if (block) {
            m_freeList = NextBlock(block);
        } else if (m_batchCount > 0) {
            Batch& top = m_batches[m_batchCount - 1];
            block = top.head;
            top.head = NextBlock(block);
            if (--top.count == 0) --m_batchCount;
        } else {
            break;
        }
        if (last) {
            SetNextBlock(last, block);
        } else {
            head = block;
        }
        last = block;
        ++n;
    }
    SetNextBlock(last, nullptr);
    m_freeCount -= n;
    m_used += n;
    *taken = n;
    return head;
}

template <uint32_t blockSize, uint32_t pageBytes, int flag>
void CBucket<blockSize, pageBytes, flag>::GiveBatch(void* head, void* tail, uint32_t count) {
    EnsurePoolsReady();
    CNamedMutexLock lock(m_mutex);
    m_freeCount += count;
    m_used -= count;
    if (m_batchCount == m_batchCapacity) {
        const uint32_t grown = m_batchCapacity ? m_batchCapacity * 2 : 64;
        auto* array = static_cast<Batch*>(std::realloc(m_batches, sizeof(Batch) * grown));
        if (!array) {  // no room to keep it whole: the blocks join the single free list
            SetNextBlock(tail, m_freeList);
            m_freeList = head;
            return;
        }
        m_batches = array;
        m_batchCapacity = grown;
    }
    SetNextBlock(tail, nullptr);  // a batch taken whole is a chain ending in null
    m_batches[m_batchCount++] = Batch{head, tail, count};
}

template class CBucket<8, 131072, 1>;
template class CBucket<16, 262144, 1>;
template class CBucket<32, 262144, 1>;
template class CBucket<64, 524288, 1>;
template class CBucket<128, 524288, 1>;
template class CBucket<256, 1048576, 1>;
template class CBucket<512, 2097152, 1>;
template class CBucket<16384, 262144, 1>;
template class CBucket<16, 1048576, 0>;
template class CBucket<32768, 1048576, 0>;

// Blocks up to 32 MiB (images, sounds, buffers made and dropped again and again) come from the
// C heap, and up to 64 MiB free at its top stays mapped: a fresh mapping for each would fault in
// every page on first touch, several times the cost of the work done in them. Set when the
// program loads, before anything large is allocated.
[[maybe_unused]] const bool g_heapTuned = [] {
    const bool mapped = mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;  // set even if the first is refused
    return mapped && trimmed;
}();

// ---- MemoryManager ----------------------------------------------------------------------------

namespace MemoryManager {

void Init() {
    if (g_GlobalNewDeleteLinked != 1) std::abort();  // keeps the global operators linked
    ManagerMutex();
    g_initialised.store(true, std::memory_order_release);
}

bool IsInitialised() { return g_initialised.load(std::memory_order_acquire); }

namespace {

__attribute__((noinline)) void* AllocSlow(size_t size, bool clear) {
    if (size == 0) return nullptr;
    void* p = AllocBlock(size, clear);
    if (!p) ReportFailure(size);
    return p;
}

}  // namespace

void* Alloc(size_t size, const char* /*file*/, int /*line*/, bool clear) {
    // A small block that this thread's cache holds: one pop, no call. Everything else (size 0,
    // before Init, an empty cache) takes the general path.
    if (size - 1 < 512 && g_initialised.load(std::memory_order_acquire) &&
        g_poolsReady.load(std::memory_order_acquire)) [[likely]] {
        const int c = SizeClass(size);
        ThreadCache& tc = t_cache;
        if (void* block = tc.head[c]) [[likely]] {
            void* next = NextBlock(block);
            tc.head[c] = next;
            // Freed blocks come back in no particular order of address: the next pop's read of
            // its link would otherwise wait on memory (a prefetch of the list's null end is
            // harmless).
            __builtin_prefetch(next);
            tc.count[c].store(tc.count[c].load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
            if (clear) std::memset(block, 0, kClassSize[c]);
            return block;
        }
    }
    return AllocSlow(size, clear);
}

CBucketBase* FindPool(const void* p) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(p);
    if (CBucketBase* owner = HintedPool(x)) return owner;
    uintptr_t last = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const uint32_t before = g_registry.sequence.load(std::memory_order_acquire);
        if (!(before & 1)) {
            const uintptr_t page = SearchRegistry(x, &last);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (g_registry.sequence.load(std::memory_order_relaxed) == before) {
                if (!page) return nullptr;
                CBucketBase* owner = PageOwner(page);
                RememberPage(x, page, last, owner);
                return owner;
            }
        }
        CpuRelax();
    }
    // A writer kept changing the registry: read it under the writers' lock.
    CNamedMutexLock lock(ManagerMutex());
    const uintptr_t page = SearchRegistry(x, &last);
    return page ? PageOwner(page) : nullptr;
}

namespace {
void FreeSlow(void* p);
}

void Free(void* p) {
    // A block of a page this thread has met before, going back to this thread's cache.
    if (CBucketBase* owner = HintedPool(reinterpret_cast<uintptr_t>(p))) [[likely]] {
        const int c = owner->CacheClass();
        if (c >= 0) [[likely]] {
            CacheFree(c, p);
            return;
        }
    }
    FreeSlow(p);
}

namespace {

__attribute__((noinline)) void FreeSlow(void* p) {
    if (!p) return;
    // Pool blocks go to this thread's cache without a lock; only header blocks need p's lock.
    if (CBucketBase* pool = FindPool(p)) {
        const int c = pool->CacheClass();
        if (c >= 0) {
            CacheFree(c, p);
            return;
        }
        if (pool->Free(p)) return;
    }
    CNamedMutexLock lock(ReallocMutex(p));
    const BlockInfo info = Locate(p);
    if (info.kind != BlockKind::None) {
        HeaderRelease(info.base, info.size);
    } else {
        std::free(p);  // a block that the C runtime made directly
    }
}

}  // namespace

void* ReAlloc(void* p, size_t size, const char* file, int line) {
    if (!p) return Alloc(size, file, line, true);
    CNamedMutexLock lock(ReallocMutex(p));
    uint64_t oldSize;
    if (CBucketBase* pool = FindPool(p)) {
        oldSize = pool->GetElementSize();
    } else {
        const BlockInfo info = Locate(p);
        if (info.kind == BlockKind::None) ReallocOfForeignBlock();
        // An aligned block holds only the bytes from p to the end of the underlying block.
        oldSize = info.size - info.distance;
    }
    if (size == oldSize) return p;
    if (size == 0) {
        Free(p);
        return nullptr;
    }
    void* moved = Alloc(size, file, line, true);
    if (!moved) return nullptr;
    std::memcpy(moved, p, static_cast<size_t>(std::min<uint64_t>(oldSize, size)));
    Free(p);
    return moved;
}

void* ReAllocVar(void** variable, size_t size, const char* file, int line) {
    if (!variable) return nullptr;
    void* result = ReAlloc(*variable, size, file, line);
    // A failed resize keeps the old block, so the variable keeps pointing at it.
    if (result || size == 0) *variable = result;
    return result;
}

void* AllocAligned(size_t size, size_t alignment, const char* /*file*/, int /*line*/, bool clear) {
    if (size == 0) return nullptr;
    if (alignment == 0) alignment = 1;
    if ((alignment & (alignment - 1)) != 0 || alignment > kMaxAlignment) return nullptr;
    if (size > SIZE_MAX - (alignment - 1)) return nullptr;
    char* raw = static_cast<char*>(AllocBlock(size + alignment - 1, clear));
    if (!raw) return nullptr;
    const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
    char* aligned = reinterpret_cast<char*>((r + alignment - 1) & ~uintptr_t{alignment - 1});
    // Pool blocks are aligned to their class size, so only header blocks ever move; their
    // caller address is at least 8-aligned, so a nonzero distance is at least 8.
    if (aligned != raw) {
        const uint32_t distance = static_cast<uint32_t>(aligned - raw);
        const uint32_t words[2] = {ALIGN_MARKER, distance | kAlignedDistanceFlag};
        // A stale header left in recycled bytes must not make the aligned block look like
        // a header block of its own.
        if (distance >= 20) std::memset(aligned - 20, 0, 8);
        std::memcpy(aligned - 8, words, sizeof words);
    }
    return aligned;
}

bool IsAllocated(const void* p) {
    if (!p || FindPool(p)) return false;
    CNamedMutexLock lock(ManagerMutex());
    return Locate(p).kind != BlockKind::None;
}

void* AllocArray(size_t count, size_t size, const char* file, int line) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return Alloc(count * size, file, line, true);
}

void* AllocNoClear(size_t size, const char* file, int line) { return Alloc(size, file, line, false); }

char* StrDup(const char* text, const char* file, int line) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Alloc(n, file, line, true));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

void* ReAllocTagged(void* p, size_t size) { return ReAlloc(p, size, "MemoryManager", 0); }

int64_t GetPoolBytes() {
    if (!g_poolsReady.load(std::memory_order_acquire)) return 0;
    CBucketBase* pools[] = {&g_pool8,   &g_pool16,  &g_pool32,  &g_pool64,  &g_pool128,
                            &g_pool256, &g_pool512, &g_pool16k, &g_VMStackBucket};
    uint64_t total = 0;
    for (CBucketBase* pool : pools) total += pool->FreeBytes();
    return static_cast<int64_t>(total);
}

int64_t GetBytesInUse() { return g_stats.inUse.load(std::memory_order_relaxed); }

int64_t GetPeakBytes() { return PeakWith(g_stats.inUse.load(std::memory_order_relaxed)); }

void RestartPeak() { g_stats.peak.store(g_stats.inUse.load(std::memory_order_relaxed), std::memory_order_relaxed); }

void DumpMemory(MemoryDumpCallback callback, void* user, bool quiet) {
    const HeapStats stats = Memory_GetHeapStats();
    if (callback) {
        if (stats.used) callback(user, "totalUsed", stats.used);
        if (stats.free) callback(user, "free", stats.free);
        if (stats.peak) callback(user, "peakUsage", stats.peak);
    }
    if (!quiet) WriteStatistics(stats);
}

void SetFailureCallback(MemoryFailureCallback callback) {
    g_failureCallback.store(callback, std::memory_order_release);
}
MemoryFailureCallback GetFailureCallback() { return g_failureCallback.load(std::memory_order_acquire); }

}  // namespace MemoryManager

HeapStats Memory_GetHeapStats() {
    HeapStats stats;
    stats.free = MemoryManager::GetPoolBytes();
    stats.used = g_stats.inUse.load(std::memory_order_relaxed);
    stats.peak = PeakWith(stats.used);
    return stats;
}
