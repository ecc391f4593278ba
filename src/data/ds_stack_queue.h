// CDS_Stack (last in, first out) and CDS_Queue (first in, first out): growable arrays of
// script values. The queue keeps a head and a tail slot and moves its live items back to the
// front once more than half of the used slots, and more than 16, lie before the head.
#pragma once

#include <cstdint>
#include <string>

#include "data/ds_common.h"
#include "runtime/value.h"

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue& value);
    // Hands the top item over to out; false when empty (out untouched).
    bool Pop(RValue& out);
    RValue* Top() { return m_count > 0 ? &m_items[m_count - 1] : nullptr; }
    // The item at a position from the top (0 the top), or null.
    RValue* FromTop(int32_t i) { return i >= 0 && i < m_count ? &m_items[m_count - 1 - i] : nullptr; }
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // Releases the items and frees the storage.
    void Clear();
    void Copy(const CDS_Stack* source);

    std::string WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);
    void QueueHeld() const;

    DS_GCProxy* m_proxy = nullptr;

private:
    bool Reserve(int32_t slots);
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_items = nullptr;
};

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue& value);
    // Hands the head item over to out (its slot left as the real 0); false when empty.
    bool Dequeue(RValue& out);
    RValue* Head() { return m_head < m_tail ? &m_items[m_head] : nullptr; }
    RValue* Tail() { return m_head < m_tail ? &m_items[m_tail - 1] : nullptr; }
    // The item at a position from the head (0 the head), or null.
    RValue* FromHead(int32_t i) { return i >= 0 && i < m_tail - m_head ? &m_items[m_head + i] : nullptr; }
    int32_t Size() const { return m_tail - m_head; }
    bool Empty() const { return m_head == m_tail; }
    // Empties the queue; the storage stays for the next growth.
    void Clear();
    void Copy(const CDS_Queue* source);

    int32_t HeadIndex() const { return m_head; }
    int32_t TailIndex() const { return m_tail; }
    int32_t SlotCount() const { return m_capacity; }

    std::string WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);
    void QueueHeld() const;

    DS_GCProxy* m_proxy = nullptr;

private:
    bool Reserve(int32_t slots);
    int32_t m_tail = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    int32_t m_allocated = 0;  // slots of storage actually allocated (kept across Clear)
    RValue* m_items = nullptr;
};
