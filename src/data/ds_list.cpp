/*
 * Keeps script values in one contiguous array that grows in steps and shifts its items as raw
 * bytes. Storing methods open a DsStoreScope, told whether GC-managed values are coming, and then
 * write through Ds_Store. A shift or swap briefly leaves two copies of the same bits, and the
 * spare copy is reset by hand, since releasing it would hurt the item that moved. Clear takes the
 * nested structures of marked items down under DsMutex. The functions at the end reach lists by
 * pool index.
 */
#include "data/ds_list.h"

#include <cstdlib>
#include <cstring>

#include "data/ds_pool.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/random.h"

CDS_List::~CDS_List() {
    Clear();
    MM_Free(m_items);
    m_items = nullptr;
    m_capacity = 0;
    DsProxy_LetGo(m_proxy);
}

// Grows the storage to `slots` slots; new storage reads as the real 0.
bool CDS_List::Reserve(int32_t slots) {
    if (slots <= m_capacity) return true;
    if (!Ds_GrowValues(m_items, m_capacity, slots)) return false;
    m_capacity = slots;
    return true;
}

void CDS_List::Add(const RValue& value) {
    // The step is an eighth of the capacity but at least 16: an empty list gets 16 slots, one of
    // 256 goes to 288.
    if (m_count == m_capacity) {
        int32_t step = m_capacity / 8;
        if (step < 16) step = 16;
        if (!Reserve(m_count + step)) return;
    }
    DsStoreScope scope(m_proxy, DS_KIND_LIST, this, Ds_IsGCManaged(value));
    Ds_Store(m_items[m_count], value);
    ++m_count;
}

void CDS_List::Insert(int32_t index, const RValue& value) {
    if (index < 0 || index > m_count) return;
    if (m_count == m_capacity && !Reserve(m_count + 16)) return;
    // A copy first: the value may live in this list's storage.
    RValue copy(value);
    std::memmove(static_cast<void*>(m_items + index + 1), m_items + index,
                 static_cast<size_t>(m_count - index) * sizeof(RValue));
    // This slot still has the bits of the item now at index + 1. Unsetting it by hand, without a
    // release, leaves that item's reference intact when Ds_Store writes here.
    m_items[index].bits = 0;
    m_items[index].flags = 0;
    m_items[index].kind = KIND_UNSET;
    DsStoreScope scope(m_proxy, DS_KIND_LIST, this, Ds_IsGCManaged(copy));
    Ds_Store(m_items[index], copy);
    ++m_count;
}

void CDS_List::Set(int32_t index, const RValue& value, RValue* previous) {
    if (index < 0) {
        Runtime_ReportError("DS_LIST index is negative (%d)\n", index);
        return;
    }
    RValue copy(value);
    // Index 20 on a list of 3 makes the count 21; 64 bits keep the largest index from wrapping.
    // Gap slots become items with what the storage holds: 0 if new or vacated by Delete, undefined
    // after Clear.
    const int64_t newCount = index >= m_count ? int64_t{index} + 1 : m_count;
    if (newCount > DS_LIST_MAX_ITEMS) {
        Runtime_ReportError("DS_LIST index is too large (%d)\n", index);
        return;
    }
    if (newCount >= m_capacity && !Reserve(static_cast<int32_t>(newCount + 16))) return;
    m_count = static_cast<int32_t>(newCount);
    DsStoreScope scope(m_proxy, DS_KIND_LIST, this, Ds_IsGCManaged(copy));
    if (previous) *previous = m_items[index];
    Ds_Store(m_items[index], copy);
}

void CDS_List::Replace(int32_t index, const RValue& value) {
    if (index < 0 || index >= m_count) return;
    // Needed because value may be the very item released below.
    RValue copy(value);
    DsStoreScope scope(m_proxy, DS_KIND_LIST, this, Ds_IsGCManaged(copy));
    RValue_SetUndefined(&m_items[index]);
    Ds_Store(m_items[index], copy);
}

void CDS_List::Delete(int32_t index) {
    if (index < 0 || index >= m_count) return;
    RValue_SetUndefined(&m_items[index]);
    std::memmove(static_cast<void*>(m_items + index), m_items + index + 1,
                 static_cast<size_t>(m_count - index - 1) * sizeof(RValue));
    // After the shift this slot repeats the item before it (or is the released one, if index was
    // last), so it is overwritten without a release.
    RValue& last = m_items[m_count - 1];
    last.bits = 0;
    last.flags = 0;
    last.kind = KIND_REAL;
    --m_count;
}

int32_t CDS_List::FindIndex(const RValue& value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (Ds_Compare(&m_items[i], &value) == 0) return i;
    return -1;
}

namespace {
// qsort hands its comparison no context, so the direction travels here; Sort puts the former value
// back.
int s_sortDirection = 1;
int CompareItems(const void* a, const void* b) {
    return Ds_Compare(static_cast<const RValue*>(a), static_cast<const RValue*>(b)) * s_sortDirection;
}
}  // namespace

void CDS_List::Sort(bool ascending) {
    if (m_count < 2) return;
    const int saved = s_sortDirection;
    s_sortDirection = ascending ? 1 : -1;
    std::qsort(m_items, static_cast<size_t>(m_count), sizeof(RValue), CompareItems);
    s_sortDirection = saved;
}

void CDS_List::Shuffle() {
    const int32_t n = m_count;
    // Eight rounds per item, 80 for a list of 10; a round that draws the same slot twice changes
    // nothing.
    for (int64_t i = 0; i < int64_t{8} * n; ++i) {
        const auto a = static_cast<int32_t>(Random_IntBelow(n));
        const auto b = static_cast<int32_t>(Random_IntBelow(n));
        if (a == b) continue;
        RValue t;
        std::memcpy(static_cast<void*>(&t), &m_items[a], sizeof(RValue));
        std::memcpy(static_cast<void*>(&m_items[a]), &m_items[b], sizeof(RValue));
        std::memcpy(static_cast<void*>(&m_items[b]), &t, sizeof(RValue));
        // The bytes in t now belong to slot b; once unset, t releases nothing when it goes out of
        // scope.
        t.kind = KIND_UNSET;
    }
}

void CDS_List::Clear() {
    // DsList_ClearLocked already holds this mutex when it gets here, so it has to be re-entrant.
    DsMutexLock hold;
    const bool wasBusy = m_busy;
    m_busy = true;
    for (int32_t i = 0; i < m_count; ++i) {
        RValue& item = m_items[i];
        if (item.kind & KIND_MARKS) {
            const uint32_t marks = item.kind & KIND_MARKS;
            // Unmarked before the nested destruction: should that lead back to this list, the item
            // no longer names the structure.
            item.kind &= ~KIND_MARKS;
            Ds_DestroyNested((marks & KIND_MARK_MAP) ? DS_KIND_MAP : DS_KIND_LIST, Ds_MarkedIndex(item));
        }
        RValue_SetUndefined(&item);
    }
    m_count = 0;
    m_busy = wasBusy;
    DsProxy_LetGo(m_proxy);
}

void CDS_List::Copy(const CDS_List* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    if (!Reserve(source->m_capacity)) return;
    DsStoreScope scope(m_proxy, DS_KIND_LIST, this, source->m_proxy != nullptr);
    // Runs to the source's capacity, not its count, so old items of this list past the new count
    // are overwritten too.
    for (int32_t i = 0; i < source->m_capacity; ++i) Ds_Store(m_items[i], source->m_items[i]);
    // Slots beyond the source's capacity are storage the copy does not use.
    for (int32_t i = source->m_capacity; i < m_count; ++i) RValue_SetUndefined(&m_items[i]);
    m_count = source->m_count;
}

void CDS_List::QueueHeld() const {
    for (int32_t i = 0; i < m_count; ++i) GC_QueueValue(&m_items[i]);
}

// ---- Lookups and entry points ----------------------------------------------------------------

CDS_List* DsList_Get(int32_t index) { return g_DsListPool.Check(index); }

int32_t DsList_CreateIndex() { return DsList_Place(new CDS_List()); }

void DsList_AddMapLocked(int32_t listIndex, int32_t mapIndex) {
    // Held until the mark is set, so no other holder of the mutex sees the map index as a plain
    // number.
    DsMutexLock hold;
    CDS_List* list = g_DsListPool.Check(listIndex);
    if (!list) return;
    list->Add(RValue(static_cast<double>(mapIndex)));
    list->Get(list->Size() - 1)->kind |= KIND_MARK_MAP;
}

void DsList_ClearLocked(int32_t index) {
    DsMutexLock hold;
    if (CDS_List* list = g_DsListPool.Check(index)) list->Clear();
}

void DsList_AddInt64(int32_t index, int64_t value) {
    if (CDS_List* list = g_DsListPool.Check(index)) list->Add(RValue(value));
}
