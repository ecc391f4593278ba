// The data-structure pools: scripts hold a structure's index in the pool of its kind.
//
// A create takes the lowest free slot; when none is free the slot array grows by 16 and
// the new slot is the old slot count. The slot count is a high-water mark that never falls:
// a destroy only empties its slot. The map and list pools are guarded by DsMutex wherever a
// worker thread could be creating; the other four are the main thread's.
#pragma once

#include <cstdint>

#include "runtime/memory_manager.h"

class CDS_Map;
class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

// The bad-index report of every data-structure built-in.
void Ds_ReportBadIndex();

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
    // Chooses a slot and stores the structure in it; -1 (structure not stored) on failure.
    int32_t Place(T* structure) {
        const int32_t index = AllocIndex();
        if (index >= 0) slots[index] = structure;
        return index;
    }

    // The structure at index, or null when the index names none.
    T* Get(int32_t index) const { return index >= 0 && index < count ? slots[index] : nullptr; }
    // As Get, but a missing structure is reported as a bad index.
    T* Check(int32_t index) const {
        T* s = Get(index);
        if (!s) Ds_ReportBadIndex();
        return s;
    }
    bool InRange(int32_t index) const { return index >= 0 && index < count; }

    // Live structures; highest is the last live index or -1.
    int32_t CountLive(int32_t* highest, int32_t* slotCount) const {
        int32_t live = 0, last = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (slots[i]) {
                ++live;
                last = i;
            }
        }
        if (highest) *highest = last;
        if (slotCount) *slotCount = count;
        return live;
    }
};

extern DsPool<CDS_Map> g_DsMapPool;
extern DsPool<CDS_List> g_DsListPool;
extern DsPool<CDS_Stack> g_DsStackPool;
extern DsPool<CDS_Queue> g_DsQueuePool;
extern DsPool<CDS_Grid> g_DsGridPool;
extern DsPool<CDS_Priority> g_DsPriorityPool;

// Chooses a free list slot (no lock: the caller holds DsMutex until it fills the slot).
int32_t DsList_AllocIndex();
// Chooses a free map slot under DsMutex. The slot is null until the caller stores its map,
// so the caller must hold DsMutex from before this call until the store.
int32_t DsMap_AllocIndex();
// Chooses a slot and stores the structure in it, under DsMutex.
int32_t DsMap_Place(CDS_Map* map);
int32_t DsList_Place(CDS_List* list);

// Makes a width x height grid (every cell the real 0) in the first free grid slot and
// returns its index, or -1 when no slot or no memory can be had.
int32_t DsGrid_Create(int32_t width, int32_t height);
// Direct slot-array access for engine code (slot count out).
CDS_Grid** DsGrid_GetPool(int32_t* slotCount);
CDS_Priority** DsPriority_GetPool(int32_t* slotCount);
CDS_Queue** DsQueue_GetPool(int32_t* slotCount);
CDS_Stack** DsStack_GetPool(int32_t* slotCount);
// The grid at index, or null.
CDS_Grid* DsGrid_Get(int32_t index);

// Pool statistics: live structures, the highest live index (-1: none) and the slot count.
int32_t DsMap_CountLive(int32_t* highest, int32_t* slotCount);
int32_t DsList_CountLive(int32_t* highest, int32_t* slotCount);
int32_t DsStack_CountLive(int32_t* highest, int32_t* slotCount);
int32_t DsQueue_CountLive(int32_t* highest, int32_t* slotCount);
int32_t DsGrid_CountLive(int32_t* highest, int32_t* slotCount);
int32_t DsPriority_CountLive(int32_t* highest, int32_t* slotCount);

// The destroy paths of ds_map_destroy and ds_list_destroy: an index outside the slot count is
// reported, an emptied slot ignored. Nested marked structures go with the structure.
void DsMap_DestroyIndex(int32_t index);
void DsList_DestroyIndex(int32_t index);
// Destroys the map (kind 1) or list (kind 2) at index as a nested structure of one being
// cleared: once only, never one whose destruction is under way; a bad index is ignored.
void Ds_DestroyNested(int32_t kind, int32_t index);

// The shutdown pass: every structure of every kind destroyed, slot counts kept; async_load -1.
void DsPools_DestroyAll();
