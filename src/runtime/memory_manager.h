// The tracked memory manager: size-class pools for small blocks, header blocks with marker
// words for the rest, running statistics, aligned blocks and reallocation. The global
// operator new and delete of the program route through it.
//
// Header block: the C heap block is size + 32 bytes and the caller gets the address 32 bytes
// in. Seen from the caller's pointer p: the low 32 bits of the size at p-24, 0xDEADC0DE at
// p-20, 0xBAADB00B at p-16 (and the high 32 bits of the size at p-12).
// Aligned block: when the aligned address differs from the underlying block, p-8 holds
// 0x1234ABCD and p-4 the distance back to the underlying block with bit 31 set.
// Pool blocks carry no header; their pool is found through the page registry.
// Each thread keeps a small cache of free blocks per MemoryManager size class, refilled from
// and flushed to the pools in batches, so that most small allocations and frees take no lock.
// Blocks in thread caches count as free everywhere the pools report free blocks.
#pragma once

#include <cstddef>
#include <cstdint>

class CNamedMutex;

// Called with (message, 1) when an allocation fails, once the runner has set it.
using MemoryFailureCallback = void (*)(const char* message, int flag);
// Receives (user data, statistic name, value) from MemoryManager::DumpMemory.
using MemoryDumpCallback = void (*)(void* user, const char* name, int64_t value);

// A size-class pool. Pages start with a 16-byte header {next page, owning pool}; every byte
// after it is filled with 0x78 when the page is made; free blocks are chained through their
// first word. Pages are never given back.
class CBucketBase {
public:
    // Clears the page list, the free list and the counts and creates the "BucketMutex".
    virtual void Init() = 0;
    // Stops the process when a free block lies outside the block area of every page.
    virtual void Validate() = 0;
    virtual uint32_t GetElementSize() const = 0;
    // Puts the block back on the free list. Checking pools refuse (false) a block that lies
    // outside their pages and change nothing.
    virtual bool Free(void* block) = 0;

    // The thread-cache class (0-7) of a MemoryManager pool; -1 for pools without thread caches.
    int CacheClass() const { return m_cacheClass; }

    // Free count x block size, read under the pool lock (blocks in thread caches included).
    uint64_t FreeBytes();
    // Blocks handed out to callers and free blocks (on the free list or in a thread cache).
    uint32_t UsedCount() const;
    uint32_t FreeCount() const;

protected:
    constexpr CBucketBase() = default;
    ~CBucketBase() = default;

    void* m_pages = nullptr;       // chained through the first word of each page
    void* m_freeList = nullptr;    // chained through the first word of each free block
    uint32_t m_used = 0;       // blocks off the free list: with callers or in thread caches
    uint32_t m_freeCount = 0;  // free blocks held by the pool, single or in batches
    CNamedMutex* m_mutex = nullptr;  // "BucketMutex"
    int m_cacheClass = -1;     // the thread-cache class of a MemoryManager pool, else -1

    // Chains that thread caches handed back, kept whole so that a refill takes one without
    // walking blocks that another core wrote last. A stack in a C heap array that only grows.
    struct Batch {
        void* head;
        void* tail;
        uint32_t count;
    };
    Batch* m_batches = nullptr;
    uint32_t m_batchCount = 0;
    uint32_t m_batchCapacity = 0;
};

// flag 0: Free checks that the block belongs to one of the pool's pages; flag 1: it trusts
// the caller (the memory manager has already found the pool through the registry).
template <uint32_t blockSize, uint32_t pageBytes, int flag>
class CBucket final : public CBucketBase {
    static_assert((blockSize & (blockSize - 1)) == 0 && blockSize >= 8, "block size is a power of two");
    static_assert(pageBytes / blockSize >= 2, "a page holds at least two blocks");

public:
    // Bytes of one page allocation, and the blocks a page holds.
    static constexpr size_t kPageAllocation = size_t{pageBytes} + blockSize + 16;
    static constexpr uint32_t kBlocksPerPage = pageBytes / blockSize - 1;

    constexpr CBucket() = default;

    void Init() override;
    void Validate() override;
    uint32_t GetElementSize() const override { return blockSize; }
    bool Free(void* block) override;

    // Pops a block (blockSize bytes, zeroed when clear is set); null when no page can be made.
    void* Alloc(bool clear);

    // Thread-cache transfers, under the pool lock. TakeBatch unlinks up to count blocks
    // (making a page when the free list is empty) and returns their chain, linked through the
    // first word and ending in null, and its length; GiveBatch puts back a chain of count
    // blocks from head to tail.
    void* TakeBatch(uint32_t count, uint32_t* taken);
    void GiveBatch(void* head, void* tail, uint32_t count);

private:
    bool AddPage();
    bool OwnsBlock(const void* block) const;
};

namespace MemoryManager {

constexpr uint32_t MARKER_A = 0xDEADC0DEu;
constexpr uint32_t MARKER_B = 0xBAADB00Bu;
constexpr uint32_t ALIGN_MARKER = 0x1234ABCDu;
constexpr size_t HEADER_BYTES = 32;

// Marks the allocator initialised: small blocks come from the pools from now on.
void Init();
bool IsInitialised();

void* Alloc(size_t size, const char* file, int line, bool clear);
void Free(void* p);
void* ReAlloc(void* p, size_t size, const char* file, int line);
void* ReAllocVar(void** variable, size_t size, const char* file, int line);
void* AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
bool IsAllocated(const void* p);

void* AllocArray(size_t count, size_t size, const char* file, int line);
void* AllocNoClear(size_t size, const char* file, int line);
char* StrDup(const char* text, const char* file, int line);
void* ReAllocTagged(void* p, size_t size);

// The pool whose page holds p, or null.
CBucketBase* FindPool(const void* p);

// Bytes held on the pools' free lists.
int64_t GetPoolBytes();
// Bytes in use in header blocks and their peak.
int64_t GetBytesInUse();
int64_t GetPeakBytes();
// The peak starts again from the bytes in use now (to measure the peak of one piece of work).
void RestartPeak();

void DumpMemory(MemoryDumpCallback callback, void* user, bool quiet);

void SetFailureCallback(MemoryFailureCallback callback);
MemoryFailureCallback GetFailureCallback();

}  // namespace MemoryManager

// The two pools that other modules allocate from themselves: 16-byte cells and the
// bytecode machine's 32 KiB stack blocks (the latter counts towards GetPoolBytes).
using CCellBucket = CBucket<16, 1048576, 0>;
using CVMStackBucket = CBucket<32768, 1048576, 0>;
extern CCellBucket g_CellBucket;
extern CVMStackBucket g_VMStackBucket;

// Heap statistics (used, free, peak) as the collector module reports them.
struct HeapStats {
    int64_t used;
    int64_t free;
    int64_t peak;
};
HeapStats Memory_GetHeapStats();

#define MM_Alloc(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MM_AllocNoClear(size) MemoryManager::AllocNoClear((size), __FILE__, __LINE__)
#define MM_ReAlloc(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__)
#define MM_Free(p) MemoryManager::Free(p)
#define MM_StrDup(text) MemoryManager::StrDup((text), __FILE__, __LINE__)
