#include "runtime/hash_map.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "runtime/memory_manager.h"

namespace hashmap_detail {

void* AllocTable(int64_t bytes) {
    void* table = MemoryManager::Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__, true);
    if (!table) {
        std::fprintf(stderr, "Out of memory allocating a hash table of %" PRId64 " bytes\n", bytes);
        std::abort();
    }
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
