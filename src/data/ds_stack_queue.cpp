/*
 * Implements a stack and a queue over growable arrays of script values. The stack uses slots from
 * 0 up to its count, while the queue uses the window from head to tail, which drifts upwards until
 * Dequeue shifts it back. Stores run inside a DsStoreScope so that the garbage collector's proxy
 * matches what is held, and QueueHeld passes the live items to the collector. Clearing differs:
 * the stack frees its array, the queue keeps it for reuse.
 */
#include "data/ds_stack_queue.h"

#include <cstring>

#include "runtime/gc.h"
#include "runtime/memory_manager.h"

// ---- Stack ----------------------------------------------------------------------------------

CDS_Stack::~CDS_Stack() {
    Clear();
    DsProxy_LetGo(m_proxy);
}

bool CDS_Stack::Reserve(int32_t slots) {
    if (slots <= m_capacity) return true;
    if (!Ds_GrowValues(m_items, m_capacity, slots)) return false;
    m_capacity = slots;
    return true;
}

void CDS_Stack::Push(const RValue& value) {
    // If the growth fails, the value is dropped and the stack is unchanged.
    if (m_count == m_capacity && !Reserve(m_count + 16)) return;
    DsStoreScope scope(m_proxy, DS_KIND_STACK, this, Ds_IsGCManaged(value));
    Ds_Store(m_items[m_count], value);
    ++m_count;
}

bool CDS_Stack::Pop(RValue& out) {
    if (m_count == 0) return false;
    --m_count;
    Ds_MoveOut(out, m_items[m_count]);
    return true;
}

void CDS_Stack::Clear() {
    // Slots above the count need no release, since Pop has already moved their values out.
    for (int32_t i = 0; i < m_count; ++i) RValue_SetUndefined(&m_items[i]);
    m_count = 0;
    m_capacity = 0;
    MM_Free(m_items);
    m_items = nullptr;
    DsProxy_LetGo(m_proxy);
}

void CDS_Stack::Copy(const CDS_Stack* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    if (!Reserve(source->m_capacity)) return;
    DsStoreScope scope(m_proxy, DS_KIND_STACK, this, source->m_proxy != nullptr);
    for (int32_t i = 0; i < source->m_capacity; ++i) Ds_Store(m_items[i], source->m_items[i]);
    // Items beyond the source's capacity must be released now: once the count drops, Clear would
    // no longer reach them.
    for (int32_t i = source->m_capacity; i < m_count; ++i) RValue_SetUndefined(&m_items[i]);
    m_count = source->m_count;
}

void CDS_Stack::QueueHeld() const {
    for (int32_t i = 0; i < m_count; ++i) GC_QueueValue(&m_items[i]);
}

// ---- Queue ----------------------------------------------------------------------------------

CDS_Queue::~CDS_Queue() {
    Clear();
    // Clear leaves the queue's array allocated, so the destructor has to free it.
    MM_Free(m_items);
    m_items = nullptr;
    m_allocated = 0;
    DsProxy_LetGo(m_proxy);
}

bool CDS_Queue::Reserve(int32_t slots) {
    // m_capacity counts the slots in use and never exceeds m_allocated. After a Clear with 32
    // allocated slots, the first Enqueue asks for 16 and gets them without a new allocation.
    if (slots > m_allocated) {
        if (!Ds_GrowValues(m_items, m_allocated, slots)) return false;
        m_allocated = slots;
    }
    // Storage kept from before a Clear holds undefined values: the new slots start as 0.
    for (int32_t i = m_capacity; i < slots; ++i) {
        RValue_SetUndefined(&m_items[i]);
        m_items[i].kind = KIND_REAL;
    }
    if (slots > m_capacity) m_capacity = slots;
    return true;
}

void CDS_Queue::Enqueue(const RValue& value) {
    // Growth depends on the tail, not on the number of live items: one item in slot 15 of 16 still
    // makes the next Enqueue grow the array.
    if (m_tail == m_capacity && !Reserve(m_tail + 16)) return;
    DsStoreScope scope(m_proxy, DS_KIND_QUEUE, this, Ds_IsGCManaged(value));
    Ds_Store(m_items[m_tail], value);
    ++m_tail;
}

bool CDS_Queue::Dequeue(RValue& out) {
    if (m_head == m_tail) return false;
    Ds_MoveOut(out, m_items[m_head]);
    ++m_head;
    // With tail 40 the shift happens when head reaches 21: items 21 to 39 move to 0 to 18, tail
    // becomes 19 and head 0. No more items are moved than were dequeued since the last shift,
    // which keeps the average cost low.
    if (m_head > 16 && m_head > m_tail / 2) {
        const int32_t live = m_tail - m_head;
        std::memmove(static_cast<void*>(m_items), m_items + m_head, static_cast<size_t>(live) * sizeof(RValue));
        for (int32_t i = live; i < m_tail; ++i) {
            // The vacated slots are overwritten raw, because their old contents now belong to the
            // front slots and must not be released.
            m_items[i].bits = 0;
            m_items[i].flags = 0;
            m_items[i].kind = KIND_REAL;
        }
        m_tail = live;
        m_head = 0;
    }
    return true;
}

void CDS_Queue::Clear() {
    for (int32_t i = 0; i < m_capacity; ++i) RValue_SetUndefined(&m_items[i]);
    m_head = m_tail = 0;
    // Zero capacity sends the next Enqueue through Reserve, which turns the kept slots back into
    // 0.
    m_capacity = 0;
    DsProxy_LetGo(m_proxy);
}

void CDS_Queue::Copy(const CDS_Queue* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    if (!Reserve(source->m_capacity)) return;
    DsStoreScope scope(m_proxy, DS_KIND_QUEUE, this, source->m_proxy != nullptr);
    for (int32_t i = 0; i < source->m_capacity; ++i) Ds_Store(m_items[i], source->m_items[i]);
    for (int32_t i = source->m_capacity; i < m_capacity; ++i) RValue_SetUndefined(&m_items[i]);
    // Capacity may shrink here while the allocation stays. Head and tail are copied as they are,
    // so the items keep the source's slot numbers.
    m_capacity = source->m_capacity;
    m_head = source->m_head;
    m_tail = source->m_tail;
}

void CDS_Queue::QueueHeld() const {
    // Slots before the head were moved out by Dequeue and hold nothing for the collector.
    for (int32_t i = m_head; i < m_tail; ++i) GC_QueueValue(&m_items[i]);
}
