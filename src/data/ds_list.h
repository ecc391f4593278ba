// CDS_List: the ds_list of the scripts, a growable array of script values. Items may carry
// the nested marks; clearing or destroying the list destroys the structures they name.
#pragma once

#include <cstdint>
#include <string>

#include "data/ds_common.h"
#include "runtime/value.h"

class CStream;

constexpr int32_t DS_LIST_MAX_ITEMS = 1 << 27;
enum class DsValueForm;

class CDS_List {
public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const RValue& value);
    // Index 0..count; others do nothing.
    void Insert(int32_t index, const RValue& value);
    // Writes at any index from 0 up, growing the list; a negative index is a runtime error, and
    // so is an index beyond DS_LIST_MAX_ITEMS (more than the memory of a list is meant to hold).
    void Set(int32_t index, const RValue& value, RValue* previous);
    void Replace(int32_t index, const RValue& value);
    void Delete(int32_t index);
    RValue* Get(int32_t index) { return index >= 0 && index < m_count ? &m_items[index] : nullptr; }
    int32_t FindIndex(const RValue& value) const;
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t Capacity() const { return m_capacity; }
    void Sort(bool ascending);
    void Shuffle();
    // Destroys nested structures named by marked items, releases the items (left undefined),
    // lets go of the proxy; the storage stays. Takes DsMutex.
    void Clear();
    // Null clears; a copy of the list itself leaves it unchanged.
    void Copy(const CDS_List* source);

    std::string WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    void QueueHeld() const;

    uint32_t m_destroyMark = 0;
    bool m_busy = false;
    DS_GCProxy* m_proxy = nullptr;

private:
    bool Reserve(int32_t slots);
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_items = nullptr;
};

// The list at index; a bad index is reported and gives null.
CDS_List* DsList_Get(int32_t index);

// Engine entry points.
int32_t DsList_CreateIndex();
void DsList_AddMapLocked(int32_t listIndex, int32_t mapIndex);
void DsList_ClearLocked(int32_t index);
void DsList_AddInt64(int32_t index, int64_t value);
