/*
 * Holds the six global pools behind script-visible indices and offers the functions that create,
 * look up, count and destroy through them. Map functions lock DsMutex themselves and so do the
 * list functions, except DsList_AllocIndex; the other kinds go unlocked outside shutdown.
 * Destroying a map or list can re-enter here, because clearing it may reach Ds_DestroyNested for
 * what it contains, so the lock must be one that its holding thread can take again. The busy flag
 * and the pass marks keep that recursion from deleting a structure twice.
 */
#include "data/ds_pool.h"

#include "data/ds_common.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "runtime/context_vars.h"
#include "runtime/error.h"

DsPool<CDS_Map> g_DsMapPool;
DsPool<CDS_List> g_DsListPool;
DsPool<CDS_Stack> g_DsStackPool;
DsPool<CDS_Queue> g_DsQueuePool;
DsPool<CDS_Grid> g_DsGridPool;
DsPool<CDS_Priority> g_DsPriorityPool;

namespace {
// Nested destruction: one shared pass counter and the current pass of maps and of lists.
uint32_t s_passCounter = 1;
uint32_t s_mapPass = 1;
uint32_t s_listPass = 1;
}  // namespace

void Ds_ReportBadIndex() { Runtime_ReportError("Data structure with index does not exist."); }

int32_t DsList_AllocIndex() { return g_DsListPool.AllocIndex(); }

int32_t DsMap_AllocIndex() {
    DsMutexLock hold;
    return g_DsMapPool.AllocIndex();
}

int32_t DsMap_Place(CDS_Map* map) {
    DsMutexLock hold;
    return g_DsMapPool.Place(map);
}

int32_t DsList_Place(CDS_List* list) {
    DsMutexLock hold;
    return g_DsListPool.Place(list);
}

// The grid is built in full before it gets a slot, so a failed Alloc leaves the pool untouched.
// Until Place succeeds this function still owns the grid, hence the delete on both failure paths.
int32_t DsGrid_Create(int32_t width, int32_t height) {
    auto* grid = new CDS_Grid(0, 0);
    if (!grid->Alloc(width, height)) {
        delete grid;
        return -1;
    }
    const int32_t index = g_DsGridPool.Place(grid);
    if (index < 0) delete grid;
    return index;
}

// The returned array may contain null slots, and a later create can move it when the pool grows,
// so fetch it again rather than keep it across creates.
CDS_Grid** DsGrid_GetPool(int32_t* slotCount) {
    if (slotCount) *slotCount = g_DsGridPool.count;
    return g_DsGridPool.slots;
}
CDS_Priority** DsPriority_GetPool(int32_t* slotCount) {
    if (slotCount) *slotCount = g_DsPriorityPool.count;
    return g_DsPriorityPool.slots;
}
CDS_Queue** DsQueue_GetPool(int32_t* slotCount) {
    if (slotCount) *slotCount = g_DsQueuePool.count;
    return g_DsQueuePool.slots;
}
CDS_Stack** DsStack_GetPool(int32_t* slotCount) {
    if (slotCount) *slotCount = g_DsStackPool.count;
    return g_DsStackPool.slots;
}

CDS_Grid* DsGrid_Get(int32_t index) { return g_DsGridPool.Get(index); }

// With slots A, null, C this returns 2, sets highest to 2 and slotCount to 3; either out pointer
// may be null.
int32_t DsMap_CountLive(int32_t* highest, int32_t* slotCount) {
    DsMutexLock hold;
    return g_DsMapPool.CountLive(highest, slotCount);
}
int32_t DsList_CountLive(int32_t* highest, int32_t* slotCount) {
    DsMutexLock hold;
    return g_DsListPool.CountLive(highest, slotCount);
}
int32_t DsStack_CountLive(int32_t* highest, int32_t* slotCount) { return g_DsStackPool.CountLive(highest, slotCount); }
int32_t DsQueue_CountLive(int32_t* highest, int32_t* slotCount) { return g_DsQueuePool.CountLive(highest, slotCount); }
int32_t DsGrid_CountLive(int32_t* highest, int32_t* slotCount) { return g_DsGridPool.CountLive(highest, slotCount); }
int32_t DsPriority_CountLive(int32_t* highest, int32_t* slotCount) {
    return g_DsPriorityPool.CountLive(highest, slotCount);
}

namespace {
// Frees the map in the slot (its clear destroys what it owns) and empties the slot.
void DestroyMapAt(int32_t index) {
    CDS_Map* map = g_DsMapPool.slots[index];
    // Set before the delete so that a cycle leading back here during the clear stops in
    // Ds_DestroyNested. The slot also stays occupied until the delete returns, so no create can
    // take this index meanwhile.
    map->m_busy = true;
    delete map;  // the destructor clears
    g_DsMapPool.slots[index] = nullptr;
}
void DestroyListAt(int32_t index) {
    CDS_List* list = g_DsListPool.slots[index];
    list->m_busy = true;
    delete list;
    g_DsListPool.slots[index] = nullptr;
}
}  // namespace

void DsMap_DestroyIndex(int32_t index) {
    DsMutexLock hold;
    // InRange rather than Check: Check would also report an index whose structure is already gone,
    // which is to be ignored here.
    if (!g_DsMapPool.InRange(index)) {
        Ds_ReportBadIndex();
        return;
    }
    if (g_DsMapPool.slots[index]) DestroyMapAt(index);
}

void DsList_DestroyIndex(int32_t index) {
    DsMutexLock hold;
    if (!g_DsListPool.InRange(index)) {
        Ds_ReportBadIndex();
        return;
    }
    if (g_DsListPool.slots[index]) DestroyListAt(index);
}

void Ds_DestroyNested(int32_t kind, int32_t index) {
    DsMutexLock hold;
    if (kind == DS_KIND_MAP) {
        CDS_Map* map = g_DsMapPool.Get(index);
        if (!map || map->m_busy || map->m_destroyMark >= s_mapPass) return;
        // The counter is shared by both kinds and only rises, so each nested destruction gets a
        // fresh number. From the initial state a map marked 0 passes the test against 1, then the
        // map pass and its mark both become 2; a list destroyed next gets 3.
        s_mapPass = ++s_passCounter;
        map->m_destroyMark = s_mapPass;
        DestroyMapAt(index);
    } else if (kind == DS_KIND_LIST) {
        CDS_List* list = g_DsListPool.Get(index);
        if (!list || list->m_busy || list->m_destroyMark >= s_listPass) return;
        s_listPass = ++s_passCounter;
        list->m_destroyMark = s_listPass;
        DestroyListAt(index);
    }
}

namespace {
template <typename T>
void DestroyAllIn(DsPool<T>& pool) {
    for (int32_t i = 0; i < pool.count; ++i) {
        T* s = pool.slots[i];
        // The slot is emptied before the delete, the reverse of the map and list order, so a
        // lookup during the destructor finds null.
        pool.slots[i] = nullptr;
        delete s;
    }
}
}  // namespace

void DsPools_DestroyAll() {
    DsMutexLock hold;
    // Destroying one map can take later maps and lists with it, so each slot is tested when the
    // loop reaches it, not beforehand.
    for (int32_t i = 0; i < g_DsMapPool.count; ++i)
        if (g_DsMapPool.slots[i]) DestroyMapAt(i);
    for (int32_t i = 0; i < g_DsListPool.count; ++i)
        if (g_DsListPool.slots[i]) DestroyListAt(i);
    DestroyAllIn(g_DsStackPool);
    DestroyAllIn(g_DsQueuePool);
    DestroyAllIn(g_DsGridPool);
    DestroyAllIn(g_DsPriorityPool);
    g_AsyncLoadMap = -1;
}
