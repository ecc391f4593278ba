#include "runtime/registry.h"

#include <atomic>
#include <cstring>

#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/named_mutex.h"
#include "runtime/object.h"

// ---- Object registry ------------------------------------------------------------------------

namespace {

constexpr int32_t REGISTRY_START_CAPACITY = 128;

ObjectRegistryState s_registry = {nullptr, 0, 0, 0, nullptr, 0};

// Capacity 128, every slot free, numbers pushed from 127 down so that slot 0 is on top.
void Registry_Init(ObjectRegistryState& r) {
    r.capacity = REGISTRY_START_CAPACITY;
    r.slots = static_cast<VXObjectBase**>(MM_Alloc(sizeof(VXObjectBase*) * REGISTRY_START_CAPACITY));
    r.freeSlots = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * REGISTRY_START_CAPACITY));
    r.liveCount = 0;
    r.scanHint = 0;
    r.freeSlotCount = 0;
    for (int32_t s = REGISTRY_START_CAPACITY - 1; s >= 0; --s) r.freeSlots[r.freeSlotCount++] = s;
}

inline ObjectRegistryState& Registry() {
    if (!s_registry.slots) Registry_Init(s_registry);
    return s_registry;
}

void Registry_Grow(ObjectRegistryState& r, int32_t newCapacity) {
    const int32_t old = r.capacity;
    r.slots = static_cast<VXObjectBase**>(MM_ReAlloc(r.slots, sizeof(VXObjectBase*) * static_cast<size_t>(newCapacity)));
    for (int32_t s = old; s < newCapacity; ++s) r.slots[s] = nullptr;
    r.freeSlots = static_cast<int32_t*>(MM_ReAlloc(r.freeSlots, sizeof(int32_t) * static_cast<size_t>(newCapacity)));
    r.capacity = newCapacity;
    // Highest first, so that the lowest new slot ends on top.
    for (int32_t s = newCapacity - 1; s >= old && r.freeSlotCount < newCapacity; --s) r.freeSlots[r.freeSlotCount++] = s;
}

}  // namespace

ObjectRegistryState& ObjectRegistry() { return Registry(); }

int32_t ObjectRegistry_Insert(VXObjectBase* object) {
    ObjectRegistryState& r = Registry();
    const int32_t lo = g_GCSweepLow;
    const int32_t hi = g_GCSweepHigh;
    const int32_t d = lo < hi ? hi - lo : 0;
    const auto outside = [lo, hi](int32_t s) { return s < lo || s >= hi; };

    if (r.liveCount >= r.capacity - d) Registry_Grow(r, (r.capacity + d) * 3 / 2);

    int32_t found = -1;
    // 1. The free-slot stack; numbers inside the sweep range or of taken slots are dropped.
    while (r.freeSlotCount > 0) {
        const int32_t s = r.freeSlots[--r.freeSlotCount];
        if (s >= 0 && s < r.capacity && outside(s) && !r.slots[s]) {
            found = s;
            break;
        }
    }
    const int32_t cap = r.capacity;
    // 2. From the hint up to the sweep range.
    if (found < 0) {
        const int32_t end = lo < cap ? lo : cap;
        for (int32_t s = r.scanHint < 0 ? 0 : r.scanHint; s < end; ++s) {
            if (!r.slots[s]) {
                found = s;
                break;
            }
        }
    }
    // 3. Onward from past the sweep range, wrapping at the capacity.
    if (found < 0) {
        const int32_t start = r.scanHint > hi ? r.scanHint : hi;
        const int64_t count = int64_t{cap} + hi - start - d;
        int32_t s = start;
        for (int64_t n = 0; n < count; ++n) {
            if (s >= cap) s = 0;
            if (outside(s) && !r.slots[s]) {
                found = s;
                break;
            }
            ++s;
        }
    }
    // 4. Between the sweep range and the hint.
    if (found < 0) {
        const int32_t end = r.scanHint < cap ? r.scanHint : cap;
        for (int32_t s = hi < 0 ? 0 : hi; s < end; ++s) {
            if (!r.slots[s]) {
                found = s;
                break;
            }
        }
    }
    if (found < 0) {
        // Growth leaves a free slot outside the sweep range, so this cannot happen; grow
        // once more rather than lose the object.
        const int32_t old = r.capacity;
        Registry_Grow(r, old * 3 / 2 + 1);
        r.freeSlotCount = 0;
        found = old >= hi ? old : hi;
    }
    r.slots[found] = object;
    ++r.liveCount;
    r.scanHint = found;
    return found;
}

void ObjectRegistry_Remove(int32_t slot) {
    ObjectRegistryState& r = Registry();
    if (slot < 0 || slot >= r.capacity || !r.slots[slot]) return;
    r.slots[slot] = nullptr;
    if (r.freeSlotCount < r.capacity) r.freeSlots[r.freeSlotCount++] = slot;
    if (slot < r.scanHint) r.scanHint = slot;
    --r.liveCount;
}

VXObjectBase* ObjectRegistry_Get(int32_t slot) {
    ObjectRegistryState& r = Registry();
    return slot >= 0 && slot < r.capacity ? r.slots[slot] : nullptr;
}

void ObjectRegistry_DropFreeSlots() { Registry().freeSlotCount = 0; }

// ---- Object pools -----------------------------------------------------------------------------

namespace {

VXObjectBase* s_poolHead[OBJECT_KIND_COUNT] = {};
int32_t s_poolCount[OBJECT_KIND_COUNT] = {};

inline bool PoolKind(int32_t kind) {
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}

}  // namespace

VXObjectBase* ObjectPool_Take(int32_t objectKind) {
    if (objectKind < 0 || objectKind >= OBJECT_KIND_COUNT) return nullptr;
    VXObjectBase* object = s_poolHead[objectKind];
    if (!object) return nullptr;
    s_poolHead[objectKind] = object->poolNext;
    if (object->poolNext) object->poolNext->poolPrevious = nullptr;
    object->poolNext = nullptr;
    object->poolPrevious = nullptr;
    --s_poolCount[objectKind];
    return object;
}

void ObjectPool_Put(VXObjectBase* object) {
    const int32_t kind = object->objectKind;
    if (!PoolKind(kind)) {
        delete object;  // only structs, accessors and property objects are reused
        return;
    }
    VXObjectBase* first = s_poolHead[kind];
    object->poolNext = first;
    object->poolPrevious = nullptr;
    if (first) first->poolPrevious = object;
    s_poolHead[kind] = object;
    ++s_poolCount[kind];
}

void ObjectPool_PrependChain(int32_t objectKind, VXObjectBase* first, VXObjectBase* last, int32_t count) {
    if (objectKind < 0 || objectKind >= OBJECT_KIND_COUNT || !first || !last) return;
    VXObjectBase* head = s_poolHead[objectKind];
    last->poolNext = head;
    if (head) head->poolPrevious = last;
    first->poolPrevious = nullptr;
    s_poolHead[objectKind] = first;
    s_poolCount[objectKind] += count;
}

int32_t ObjectPool_Count(int32_t objectKind) {
    return objectKind >= 0 && objectKind < OBJECT_KIND_COUNT ? s_poolCount[objectKind] : 0;
}

void ObjectPool_FreeAll() {
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        VXObjectBase* object = s_poolHead[kind];
        s_poolHead[kind] = nullptr;
        s_poolCount[kind] = 0;
        while (object) {
            VXObjectBase* next = object->poolNext;
            object->poolNext = nullptr;
            object->poolPrevious = nullptr;
            delete object;
            object = next;
        }
    }
}

// ---- Member cells -----------------------------------------------------------------------------

namespace {

constexpr size_t CELL_BLOCK_BYTES = 1048576 + 32;
constexpr uint32_t CELLS_PER_BLOCK = 65535;

struct MemberCellPoolState {
    void* blocks;            // chained through each block's first word
    RValue* untouched;       // the newest block's next cell never handed out (they go in address order)
    uint32_t handedOut;
    uint32_t leftInBlocks;   // cells never handed out: the newest block's from `untouched` on
    CNamedMutex* lock;       // "BucketMutex"
    RValue* freeList;        // returned cells (main thread only)
    std::atomic<uint32_t> freeCount;  // the collector's thread counts the cells it hands back
};

MemberCellPoolState s_cells = {nullptr, nullptr, 0, 0, nullptr, nullptr, {0}};

inline RValue* NextCell(RValue* cell) { return static_cast<RValue*>(cell->ptr); }

// A block's cells are filled as they are handed out, each as the block's fill (0x78) and its free
// list would have left it, so a block's memory is touched only as it is used. Only when every
// cell of the blocks before it has been handed out.
void CellPool_AddBlock() {
    auto* block = static_cast<uint8_t*>(MM_AllocNoClear(CELL_BLOCK_BYTES));
    *reinterpret_cast<void**>(block) = s_cells.blocks;
    s_cells.blocks = block;
    auto first = (reinterpret_cast<uintptr_t>(block) + 32 + 15) & ~uintptr_t{15};
    s_cells.untouched = reinterpret_cast<RValue*>(first);
    s_cells.leftInBlocks = CELLS_PER_BLOCK;
}

}  // namespace

void MemberCellPool_Init() {
    s_cells.blocks = nullptr;
    s_cells.untouched = nullptr;
    s_cells.handedOut = 0;
    s_cells.leftInBlocks = 0;
    s_cells.freeList = nullptr;
    s_cells.freeCount = 0;
    if (!s_cells.lock) s_cells.lock = new CNamedMutex("BucketMutex");
}

RValue* MemberCellPool_Alloc() {
    if (RValue* cell = s_cells.freeList) {
        RValue* next = NextCell(cell);
        s_cells.freeList = next;
        __builtin_prefetch(next);  // the next pop reads its link (cells come back in any order)
        --s_cells.freeCount;
        return cell;
    }
    CNamedMutexLock hold(s_cells.lock);
    if (s_cells.leftInBlocks == 0) CellPool_AddBlock();
    RValue* cell = s_cells.untouched++;
    --s_cells.leftInBlocks;
    ++s_cells.handedOut;
    std::memset(static_cast<void*>(cell), 0x78, sizeof(RValue));
    cell->ptr = s_cells.leftInBlocks > 0 ? s_cells.untouched : nullptr;  // its link on the block's free list
    return cell;
}

void MemberCellPool_Return(RValue* cell, DeferredFreeList* list) {
    if (list) {
        // The collector's thread: the cell counts as free from now on; the main thread puts
        // the chain on the free list when it takes it.
        list->PushCell(cell);
        s_cells.freeCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    cell->ptr = s_cells.freeList;
    s_cells.freeList = cell;
    ++s_cells.freeCount;
}

void MemberCellPool_PrependChain(RValue* first, RValue* last, int32_t count) {
    if (!first || !last) return;
    last->ptr = s_cells.freeList;
    s_cells.freeList = first;
    s_cells.freeCount.fetch_add(static_cast<uint32_t>(count), std::memory_order_relaxed);
}

int64_t MemberCellPool_FreeBytes() {
    uint32_t left;
    {
        CNamedMutexLock hold(s_cells.lock);
        left = s_cells.leftInBlocks;
    }
    return 16 * (int64_t{left} + s_cells.freeCount);
}
