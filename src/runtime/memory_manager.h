// The tracked memory manager: size-class pools for small blocks, header blocks with marker
// words for the rest, running statistics, aligned blocks and reallocation. The global
// operator new and delete of the program route through it.
#pragma once

#include <cstddef>
#include <cstdint>

class CNamedMutex;

// Called with (message, 1) when an allocation fails, once the runner has set it.
using MemoryFailureCallback = void (*)(const char* message, int flag);
// Receives (user data, statistic name, value) from MemoryManager::DumpMemory.
using MemoryDumpCallback = void (*)(void* user, const char* name, int64_t value);

namespace MemoryManager {

constexpr uint32_t MARKER_A = 0xDEADC0DEu;
constexpr uint32_t MARKER_B = 0xBAADB00Bu;
constexpr uint32_t ALIGN_MARKER = 0x1234ABCDu;
constexpr size_t HEADER_BYTES = 32;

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

// Bytes held on the pools' free lists.
int64_t GetPoolBytes();
// Bytes in use in header blocks and their peak.
int64_t GetBytesInUse();
int64_t GetPeakBytes();

void DumpMemory(MemoryDumpCallback callback, void* user, bool quiet);

void SetFailureCallback(MemoryFailureCallback callback);

}  // namespace MemoryManager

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
