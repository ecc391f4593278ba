// Object storage: the registry that gives every live script object a slot number, the
// per-kind pools of freed structs, accessors and property objects, and the pool of member
// cells.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct VXObjectBase;
struct DeferredFreeList;

struct ObjectRegistryState {
    VXObjectBase** slots;
    int32_t capacity;
    int32_t liveCount;
    int32_t scanHint;
    int32_t* freeSlots;
    int32_t freeSlotCount;
};

// The process-wide registry (capacity 128 at start, slot 0 handed out first).
ObjectRegistryState& ObjectRegistry();
int32_t ObjectRegistry_Insert(VXObjectBase* object);
// Releases a slot: entry null, number pushed on the free-slot stack, hint lowered, live count - 1.
void ObjectRegistry_Remove(int32_t slot);
VXObjectBase* ObjectRegistry_Get(int32_t slot);
// Empties the free-slot stack (after the collector compacts the registry).
void ObjectRegistry_DropFreeSlots();

// Per-kind pools (kinds 0, 2 and 4 only).
VXObjectBase* ObjectPool_Take(int32_t objectKind);
void ObjectPool_Put(VXObjectBase* object);
int32_t ObjectPool_Count(int32_t objectKind);
// Puts a chain of cleared objects (linked through poolNext) in front of the kind's pool.
void ObjectPool_PrependChain(int32_t objectKind, VXObjectBase* first, VXObjectBase* last, int32_t count);
void ObjectPool_FreeAll();

// Member cells: 16-byte value cells carved from 1 MiB blocks and reused through a free list.
RValue* MemberCellPool_Alloc();
void MemberCellPool_Return(RValue* cell, DeferredFreeList* list);
int64_t MemberCellPool_FreeBytes();
// Puts a chain of cells (linked through their first words) in front of the free list; count
// is the number of them not yet counted as free.
void MemberCellPool_PrependChain(RValue* first, RValue* last, int32_t count);
// Empties the pool state and creates its lock (first object construction of the run).
void MemberCellPool_Init();
