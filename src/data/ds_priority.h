// CDS_Priority: the ds_priority of the scripts. Not a heap: values and their priorities in
// two parallel arrays in storage order; every query scans them, and a removal moves the last
// entry into the hole.
#pragma once

#include <cstdint>
#include <string>

#include "data/ds_common.h"
#include "runtime/value.h"

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue& value, const RValue& priority);
    void ChangePriority(const RValue& value, const RValue& priority);
    void DeleteValue(const RValue& value);
    // The removed value is handed over into result; an empty queue gives the real 0.
    void DeleteMax(RValue& result);
    void DeleteMin(RValue& result);
    RValue* FindMax();
    RValue* FindMin();
    RValue* FindPriority(const RValue& value);
    int32_t Size() const { return m_count; }
    // The value and the priority stored at a position (0 .. size - 1), or null.
    RValue* ValueAt(int32_t i) { return i >= 0 && i < m_count ? &m_values[i] : nullptr; }
    RValue* PriorityAt(int32_t i) { return i >= 0 && i < m_count ? &m_priorities[i] : nullptr; }
    bool Empty() const { return m_count == 0; }
    void Clear();
    void Copy(const CDS_Priority* source);

    std::string WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);
    void QueueHeld() const;

    DS_GCProxy* m_proxy = nullptr;

private:
    friend struct DsPriorityText;
    bool Reserve(int32_t slots);
    int32_t Best(bool maximum) const;
    int32_t IndexOf(const RValue& value) const;
    void RemoveAt(int32_t i);
    int32_t m_count = 0;
    int32_t m_capacity = 0;  // of both arrays
    RValue* m_values = nullptr;
    RValue* m_priorities = nullptr;
};
