#include "data/ds_map.h"

#include <cstdarg>

#include "data/ds_pool.h"
#include "runtime/crc32.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/shared_string.h"

namespace {
constexpr int32_t DEFAULT_BUCKETS = 256;

inline bool KeysEqual(const RValue& stored, const RValue& key) {
    // The same shared string is the same key; everything else compares under the tolerance.
    if ((stored.kind & KIND_MASK) == KIND_STRING && key.kind == KIND_STRING && stored.str == key.str) return true;
    return Ds_Compare(&stored, &key) == 0;
}

inline bool IllegalKey(const RValue& key) {
    const uint32_t k = key.kind & KIND_MASK;
    return k == KIND_VEC3 || k == KIND_VEC4 || k == KIND_VEC44 || k == KIND_ACCESSOR || k == KIND_NULL ||
           k == KIND_ITERATOR || k > KIND_REF;
}

inline DsMapEntry* EntryOf(CHashNode* node) { return node ? static_cast<DsMapEntry*>(node->item) : nullptr; }
}  // namespace

CDS_Map::CDS_Map() : CDS_Map(DEFAULT_BUCKETS) { CRC32_InitTable(); }

CDS_Map::CDS_Map(int32_t bucketCount) : m_table(new CHash(bucketCount < 1 ? DEFAULT_BUCKETS : bucketCount)) {}

CDS_Map::~CDS_Map() {
    Clear();
    delete m_table;
    m_table = nullptr;
    DsProxy_LetGo(m_proxy);
}

DsMapEntry* CDS_Map::FindHashed(const RValue& key, uint32_t hash) const {
    if (m_table->Indexed()) {
        for (CHashNode* n = m_table->FirstWithHash(hash); n; n = n->sameNext)
            if (KeysEqual(EntryOf(n)->key, key)) return EntryOf(n);
        return nullptr;
    }
    for (CHashNode* n = m_table->Bucket(hash).first; n; n = n->next)
        if (n->hash == hash && KeysEqual(EntryOf(n)->key, key)) return EntryOf(n);
    return nullptr;
}

DsMapEntry* CDS_Map::Find(const RValue& key) const { return FindHashed(key, RValue_Hash(&key)); }

void CDS_Map::InsertUnchecked(const RValue& key, const RValue& value) {
    auto* entry = new DsMapEntry();
    entry->key = key;
    entry->value = value;
    entry->node.item = entry;
    m_table->Insert(&entry->node, RValue_Hash(&key));
}

bool CDS_Map::Add(const RValue& key, const RValue& value) {
    const uint32_t hash = RValue_Hash(&key);
    if (FindHashed(key, hash)) return false;
    DsStoreScope scope(m_proxy, DS_KIND_MAP, this, Ds_IsGCManaged(key) || Ds_IsGCManaged(value));
    auto* entry = new DsMapEntry();
    entry->key = key;
    entry->value = value;
    entry->node.item = entry;
    m_table->Insert(&entry->node, hash);
    return true;
}

bool CDS_Map::AddCString(const char* key, double real, const char* text) {
    RValue k, v;
    RValue_InitString(&k, key);
    if (text)
        RValue_InitString(&v, text);
    else
        v = real;
    return Add(k, v);
}

void CDS_Map::Set(const RValue& key, const RValue& value, RValue* previous) {
    if (IllegalKey(key)) Runtime_ReportError("Illegal key type for ds_map");
    const uint32_t hash = RValue_Hash(&key);
    DsStoreScope scope(m_proxy, DS_KIND_MAP, this, Ds_IsGCManaged(key) || Ds_IsGCManaged(value));
    if (DsMapEntry* entry = FindHashed(key, hash)) {
        if (previous) *previous = entry->value;
        entry->key = key;
        entry->value = value;
        return;
    }
    if (previous) *previous = value;
    auto* entry = new DsMapEntry();
    entry->key = key;
    entry->value = value;
    entry->node.item = entry;
    m_table->Insert(&entry->node, hash);
}

bool CDS_Map::Replace(const RValue& key, const RValue& value) {
    DsMapEntry* entry = Find(key);
    if (!entry) {
        Add(key, value);
        return false;
    }
    DsStoreScope scope(m_proxy, DS_KIND_MAP, this, Ds_IsGCManaged(value));
    entry->value = value;
    return true;
}

void CDS_Map::Delete(const RValue& key) {
    DsMapEntry* entry = Find(key);
    if (!entry) return;
    m_table->Unlink(&entry->node);
    delete entry;
}

DsMapEntry* CDS_Map::FindFirst() const { return EntryOf(m_table->First()); }
DsMapEntry* CDS_Map::FindLast() const { return EntryOf(m_table->Last()); }

DsMapEntry* CDS_Map::FindNext(const RValue& key) const {
    for (CHashNode* n = m_table->First(); n; n = m_table->After(n))
        if (KeysEqual(EntryOf(n)->key, key)) return EntryOf(m_table->After(n));
    return nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const RValue& key) const {
    for (CHashNode* n = m_table->First(); n; n = m_table->After(n))
        if (KeysEqual(EntryOf(n)->key, key)) return EntryOf(m_table->Before(n));
    return nullptr;
}

void CDS_Map::FreeAllEntries() {
    CHashNode* n = m_table->First();
    while (n) {
        CHashNode* next = m_table->After(n);
        delete EntryOf(n);
        n = next;
    }
    m_table->Reset();
}

void CDS_Map::Clear() {
    DsMutexLock hold;
    const bool wasBusy = m_busy;
    m_busy = true;
    for (CHashNode* n = m_table->First(); n; n = m_table->After(n)) {
        DsMapEntry* entry = EntryOf(n);
        if (entry->value.kind & KIND_MARKS) {
            const uint32_t marks = entry->value.kind & KIND_MARKS;
            entry->value.kind &= ~KIND_MARKS;
            Ds_DestroyNested((marks & KIND_MARK_MAP) ? DS_KIND_MAP : DS_KIND_LIST, Ds_MarkedIndex(entry->value));
        }
        RValue_SetUndefined(&entry->key);
        RValue_SetUndefined(&entry->value);
    }
    FreeAllEntries();
    m_busy = wasBusy;
    DsProxy_LetGo(m_proxy);
}

void CDS_Map::Copy(const CDS_Map& source) {
    if (&source == this) return;
    FreeAllEntries();
    DsStoreScope scope(m_proxy, DS_KIND_MAP, this, source.m_proxy != nullptr);
    source.ForEach([&](const DsMapEntry& e) { InsertUnchecked(e.key, e.value); });
}

void CDS_Map::QueueHeld() const {
    ForEach([](DsMapEntry& e) {
        GC_QueueValue(&e.key);
        GC_QueueValue(&e.value);
    });
}

// ---- Engine entry points ---------------------------------------------------------------------

int32_t DsMap_CreateWithPairs(int32_t count, ...) {
    auto* map = new CDS_Map();
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(args, const char*);
        const double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddCString(key, real, text);
    }
    va_end(args);
    const int32_t index = DsMap_Place(map);
    if (index < 0) delete map;
    return index;
}

bool DsMap_AddReal(int32_t index, const char* key, double value) {
    if (!key) return false;
    DsMutexLock hold;
    CDS_Map* map = g_DsMapPool.Get(index);
    if (!map) return false;
    map->AddCString(key, value, nullptr);
    return true;
}

bool DsMap_AddBool(int32_t index, const char* key, uint8_t value) {
    if (!key) return false;
    DsMutexLock hold;
    CDS_Map* map = g_DsMapPool.Get(index);
    if (!map) return false;
    RValue k, v;
    RValue_InitString(&k, key);
    v = static_cast<bool>(value != 0);
    v.real = static_cast<double>(value);
    map->Add(k, v);
    return true;
}

CDS_Map* DsMap_Get(int32_t index) {
    DsMutexLock hold;
    return g_DsMapPool.Get(index);
}

void DsMap_Destroy(int32_t index) { DsMap_DestroyIndex(index); }

namespace {
bool AddLocked(int32_t index, const char* key, const RValue& value) {
    DsMutexLock hold;
    CDS_Map* map = g_DsMapPool.Get(index);
    if (!map || !key) return false;
    RValue k;
    RValue_InitString(&k, key);
    return map->Add(k, value);
}
}  // namespace

bool DsMap_AddStringLocked(int32_t index, const char* key, const char* value) {
    RValue v;
    RValue_InitString(&v, value);
    return AddLocked(index, key, v);
}

bool DsMap_AddRealLocked(int32_t index, const char* key, double value) { return AddLocked(index, key, RValue(value)); }

bool DsMap_AddInt64Locked(int32_t index, const char* key, int64_t value) {
    return AddLocked(index, key, RValue(value));
}

void DsMap_AddListLocked(int32_t index, const char* key, int32_t listIndex) {
    RValue k, v(static_cast<double>(listIndex));
    RValue_InitString(&k, key);
    DsMutexLock hold;
    CDS_Map* map = g_DsMapPool.Check(index);
    if (!map) return;
    if (!g_DsListPool.Get(listIndex)) {
        Runtime_ReportError("Invalid list index for value");
        return;
    }
    v.kind |= KIND_MARK_LIST;
    map->Add(k, v);
}

void DsMap_ClearLocked(int32_t index) {
    DsMutexLock hold;
    if (CDS_Map* map = g_DsMapPool.Check(index)) map->Clear();
}
