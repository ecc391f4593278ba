// The program's global operator new and delete, routed through the memory manager.
// New blocks are zero-filled. A request of 0 bytes takes 1, so that every new gives a distinct
// non-null pointer; a failed request runs the new-handler and throws std::bad_alloc when there
// is none.
#include <cstddef>
#include <new>

#include "runtime/memory_manager.h"

// Referenced by the memory manager, so that every program using it links these operators even
// when a runtime linked ahead of it (a sanitizer's) offers its own.
extern const char g_GlobalNewDeleteLinked;
const char g_GlobalNewDeleteLinked = 1;

namespace {

void* NewBlock(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, true)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = MemoryManager::AllocAligned(size, static_cast<std::size_t>(alignment), __FILE__, __LINE__, true)) {
            return p;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* NewBlockOrNull(std::size_t size) noexcept {
    try {
        return NewBlock(size);
    } catch (...) {
        return nullptr;
    }
}

void* NewAlignedBlockOrNull(std::size_t size, std::align_val_t alignment) noexcept {
    try {
        return NewAlignedBlock(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) { return NewBlock(size); }
void* operator new[](std::size_t size) { return NewBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlockOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlockOrNull(size); }

void* operator new(std::size_t size, std::align_val_t alignment) { return NewAlignedBlock(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return NewAlignedBlock(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewAlignedBlockOrNull(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewAlignedBlockOrNull(size, alignment);
}

void operator delete(void* p) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p) noexcept { MemoryManager::Free(p); }
void operator delete(void* p, std::size_t) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { MemoryManager::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }

void operator delete(void* p, std::align_val_t) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { MemoryManager::Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { MemoryManager::Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }
