// The data-structure pools: scripts hold a structure's index in the pool of its kind.
//
// A create takes the lowest free slot; when none is free the slot array grows by 16 and
// the new slot is the old slot count. The slot count is a high-water mark that never falls:
// a destroy only empties its slot.
#pragma once

#include <cstdint>

#include "runtime/memory_manager.h"

class CDS_Grid;

template <typename T>
struct DsPool {
    T** slots = nullptr;
    int32_t count = 0;     // slots handed out so far
    int32_t capacity = 0;  // slots the array holds

    static constexpr int32_t GROW_STEP = 16;

    // Chooses the slot for a new structure (the slot stays null until the caller fills it);
    // -1 when the array cannot grow.
    int32_t AllocIndex() {
        for (int32_t i = 0; i < count; ++i) {
            if (!slots[i]) return i;
        }
        if (count >= capacity) {
            if (count > INT32_MAX - GROW_STEP) return -1;
            int32_t grown = count + GROW_STEP;
            size_t bytes = static_cast<size_t>(grown) * sizeof(T*);
            void* block = slots ? MemoryManager::ReAlloc(slots, bytes, __FILE__, __LINE__)
                                : MemoryManager::Alloc(bytes, __FILE__, __LINE__, true);
            if (!block) return -1;
            slots = static_cast<T**>(block);
            for (int32_t i = count; i < grown; ++i) slots[i] = nullptr;
            capacity = grown;
        }
        return count++;
    }

    // The structure at index, or null when the index names none.
    T* Get(int32_t index) const { return index >= 0 && index < count ? slots[index] : nullptr; }
};

// Makes a width x height grid (every cell the real 0) in the first free grid slot and
// returns its index, or -1 when no slot can be had.
int32_t DsGrid_Create(int32_t width, int32_t height);
// The grid slot array and its slot count (direct access for engine code).
CDS_Grid** DsGrid_GetPool(int32_t* slotCount);
// The grid at index, or null.
CDS_Grid* DsGrid_Get(int32_t index);
