/*
 * Stores each entry as a value and a priority at the same index of two arrays, appends at the end
 * and answers queries by linear scan. Best and IndexOf find a position, and the public find,
 * change and delete methods act on it, with RemoveAt closing the gap. Storage order is therefore
 * not insertion order once something has been removed, and it decides which of several equal
 * entries is found first.
 */
#include "data/ds_priority.h"

#include <cstring>

#include "runtime/gc.h"
#include "runtime/memory_manager.h"

CDS_Priority::~CDS_Priority() {
    Clear();
    DsProxy_LetGo(m_proxy);
}

bool CDS_Priority::Reserve(int32_t slots) {
    if (slots <= m_capacity) return true;
    if (!Ds_GrowValues(m_values, m_capacity, slots)) return false;
    if (!Ds_GrowValues(m_priorities, m_capacity, slots)) {
        // Both arrays keep one capacity: the first one's extra slots stay unused.
        return false;
    }
    m_capacity = slots;
    return true;
}

void CDS_Priority::Add(const RValue& value, const RValue& priority) {
    // Capacity grows in steps of 16; if the growth fails, the entry is dropped and the queue stays
    // as it was.
    if (m_count == m_capacity && !Reserve(m_count + 16)) return;
    // Either half of the entry may be GC-managed, so one scope covers both stores.
    DsStoreScope scope(m_proxy, DS_KIND_PRIORITY, this, Ds_IsGCManaged(value) || Ds_IsGCManaged(priority));
    Ds_Store(m_values[m_count], value);
    Ds_Store(m_priorities[m_count], priority);
    ++m_count;
}

// The strict comparison keeps the earliest entry among ties: priorities 3, 7, 7 give index 1 for
// the maximum and 0 for the minimum. An empty queue gives -1.
int32_t CDS_Priority::Best(bool maximum) const {
    if (m_count == 0) return -1;
    int32_t a = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        const int32_t c = Ds_Compare(&m_priorities[i], &m_priorities[a]);
        if (maximum ? c > 0 : c < 0) a = i;
    }
    return a;
}

// Finds the first match only, so with duplicate values a change or delete affects just one entry.
int32_t CDS_Priority::IndexOf(const RValue& value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (Ds_Compare(&m_values[i], &value) == 0) return i;
    return -1;
}

// Expects i within 0 to count - 1. Removing entry 1 of 4 releases it, moves entry 3 into its place
// and leaves a count of 3.
void CDS_Priority::RemoveAt(int32_t i) {
    RValue_SetUndefined(&m_values[i]);
    RValue_SetUndefined(&m_priorities[i]);
    const int32_t last = m_count - 1;
    if (i != last) {
        std::memcpy(static_cast<void*>(&m_values[i]), &m_values[last], sizeof(RValue));
        std::memcpy(static_cast<void*>(&m_priorities[i]), &m_priorities[last], sizeof(RValue));
    }
    for (RValue* v : {&m_values[last], &m_priorities[last]}) {
        // The raw copy moved ownership to slot i, so the last slot is overwritten field by field;
        // releasing it would release the value that now lives in slot i.
        v->bits = 0;
        v->flags = 0;
        v->kind = KIND_REAL;
    }
    m_count = last;
}

void CDS_Priority::ChangePriority(const RValue& value, const RValue& priority) {
    const int32_t i = IndexOf(value);
    if (i < 0) return;
    DsStoreScope scope(m_proxy, DS_KIND_PRIORITY, this, Ds_IsGCManaged(value) || Ds_IsGCManaged(priority));
    Ds_Store(m_priorities[i], priority);
}

void CDS_Priority::DeleteValue(const RValue& value) {
    const int32_t i = IndexOf(value);
    if (i >= 0) RemoveAt(i);
}

void CDS_Priority::DeleteMax(RValue& result) {
    result = 0.0;
    const int32_t i = Best(true);
    if (i < 0) return;
    // The value is handed to the caller first, so RemoveAt has only the priority left to release.
    Ds_MoveOut(result, m_values[i]);
    RemoveAt(i);
}

void CDS_Priority::DeleteMin(RValue& result) {
    result = 0.0;
    const int32_t i = Best(false);
    if (i < 0) return;
    Ds_MoveOut(result, m_values[i]);
    RemoveAt(i);
}

// The pointer leads into the array and holds only until an add, removal, copy or clear changes the
// storage.
RValue* CDS_Priority::FindMax() {
    const int32_t i = Best(true);
    return i < 0 ? nullptr : &m_values[i];
}
RValue* CDS_Priority::FindMin() {
    const int32_t i = Best(false);
    return i < 0 ? nullptr : &m_values[i];
}
RValue* CDS_Priority::FindPriority(const RValue& value) {
    const int32_t i = IndexOf(value);
    return i < 0 ? nullptr : &m_priorities[i];
}

void CDS_Priority::Clear() {
    for (int32_t i = 0; i < m_capacity; ++i) {
        RValue_SetUndefined(&m_values[i]);
        RValue_SetUndefined(&m_priorities[i]);
    }
    MM_Free(m_values);
    MM_Free(m_priorities);
    m_values = m_priorities = nullptr;
    m_count = m_capacity = 0;
    DsProxy_LetGo(m_proxy);
}

void CDS_Priority::Copy(const CDS_Priority* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    // If the growth fails, the old entries are kept.
    if (!Reserve(source->m_capacity)) return;
    DsStoreScope scope(m_proxy, DS_KIND_PRIORITY, this, source->m_proxy != nullptr);
    for (int32_t i = 0; i < source->m_capacity; ++i) {
        Ds_Store(m_values[i], source->m_values[i]);
        Ds_Store(m_priorities[i], source->m_priorities[i]);
    }
    // With 20 entries here and a source capacity of 16, slots 0 to 15 are overwritten and 16 to 19
    // released here, before the count drops below them.
    for (int32_t i = source->m_capacity; i < m_count; ++i) {
        RValue_SetUndefined(&m_values[i]);
        RValue_SetUndefined(&m_priorities[i]);
    }
    m_count = source->m_count;
}

void CDS_Priority::QueueHeld() const {
    for (int32_t i = 0; i < m_count; ++i) GC_QueueValue(&m_values[i]);
    for (int32_t i = 0; i < m_count; ++i) GC_QueueValue(&m_priorities[i]);
}
