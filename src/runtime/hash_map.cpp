#include "runtime/hash_map.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/memory_stats.h"
#include "runtime/memory_manager.h"

namespace hashmap_detail {

void* AllocTable(int64_t bytes) {
    void* table = MemoryManager::Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__, true);
    if (!table) {
        std::fprintf(stderr, "Out of memory allocating a hash table of %" PRId64 " bytes\n", bytes);
        std::abort();
    }
    // A large table is read at random places, one per lookup: in 4 KiB pages nearly every
    // lookup of a table of many megabytes also misses the address translation cache and walks
    // the page tables before its own read. Huge pages (where the system grants them) take that
    // walk away. Advice only: the table works the same without.
    constexpr int64_t kHugePageAdviceBytes = int64_t{4} << 20;
    if (bytes >= kHugePageAdviceBytes) Platform_AdviseHugePages(table, static_cast<size_t>(bytes));
    return table;
}

void FreeTable(void* table) { MemoryManager::Free(table); }

char* CopyKey(const char* key) {
    char* copy = MemoryManager::StrDup(key, __FILE__, __LINE__);
    if (!copy) {
        std::fprintf(stderr, "Out of memory copying a hash map key\n");
        std::abort();
    }
    return copy;
}

void FreeKey(const char* key) { MemoryManager::Free(const_cast<char*>(key)); }

}  // namespace hashmap_detail
