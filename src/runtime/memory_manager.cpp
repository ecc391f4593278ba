// Interim allocator (plain C heap) until the pooled manager lands.
#include "runtime/memory_manager.h"

#include <cstdlib>
#include <cstring>

namespace MemoryManager {
void Init() {}
bool IsInitialised() { return true; }
void* Alloc(size_t size, const char*, int, bool clear) {
    if (size == 0) return nullptr;
    return clear ? std::calloc(1, size) : std::malloc(size);
}
void Free(void* p) { std::free(p); }
void* ReAlloc(void* p, size_t size, const char*, int) { return std::realloc(p, size); }
void* AllocNoClear(size_t size, const char* f, int l) { return Alloc(size, f, l, false); }
char* StrDup(const char* text, const char* f, int l) {
    size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(Alloc(n, f, l, true));
    std::memcpy(p, text, n);
    return p;
}
}  // namespace MemoryManager
