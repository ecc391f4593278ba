// CDS_Map: the ds_map of the scripts, an unordered map from script values to script values
// over CHash (256 buckets unless asked otherwise). Engine code fills maps for asynchronous
// events through DsMap_CreateWithPairs and the Add functions below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/ds_common.h"
#include "data/ds_hash.h"
#include "runtime/value.h"

// One entry. Entries come in blocks of DS_MAP_BLOCK_ENTRIES: first the lookup lines of all of
// them, then the rest of each. A lookup of a short string key reads only the entry's lookup
// line: a copy of the key's text (when the key is a string of at most DS_MAP_CACHED_KEY bytes
// without a NUL), the value and the node. The key value and the chain links lie in the
// block's second half, DS_MAP_REST_OFFSET bytes further on.
constexpr int32_t DS_MAP_BLOCK_ENTRIES = 8;
constexpr uint32_t DS_MAP_CACHED_KEY = 28;
constexpr uint32_t DS_MAP_KEY_NOT_CACHED = 0xFFFFFFFFu;
constexpr int64_t DS_MAP_REST_OFFSET = 64 * DS_MAP_BLOCK_ENTRIES;

struct DsMapEntryRest {
    CHashLinks links;
    uint64_t unused = 0;
    RValue key;
};

struct alignas(64) DsMapEntry {
    uint32_t keyLength = DS_MAP_KEY_NOT_CACHED;
    char keyText[DS_MAP_CACHED_KEY];
    RValue value;
    CHashNode node;

    DsMapEntryRest& Rest() const {
        return *reinterpret_cast<DsMapEntryRest*>(reinterpret_cast<char*>(const_cast<DsMapEntry*>(this)) +
                                                  DS_MAP_REST_OFFSET);
    }
    RValue& Key() const { return Rest().key; }
    // Keeps the text copy in step with the key; call after every change of the key.
    void CacheKey();
};
static_assert(sizeof(DsMapEntry) == 64, "an entry's lookup fields fill one cache line");
static_assert(sizeof(DsMapEntryRest) <= 64, "an entry's other fields fill at most one cache line");

class CDS_Map {
public:
    CDS_Map();
    explicit CDS_Map(int32_t bucketCount);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    DsMapEntry* Find(const RValue& key) const;
    bool Exists(const RValue& key) const { return Find(key) != nullptr; }
    // False, with nothing changed, when the key exists.
    bool Add(const RValue& key, const RValue& value);
    bool AddCString(const char* key, double real, const char* text);
    // Insert or overwrite (the entry keeps its place). An illegal key kind is reported first.
    void Set(const RValue& key, const RValue& value, RValue* previous);
    // Overwrites the value of an existing key (true), or adds the pair (false).
    bool Replace(const RValue& key, const RValue& value);
    void Delete(const RValue& key);
    int32_t Size() const { return m_table->Count(); }
    bool Empty() const { return m_table->Count() == 0; }

    DsMapEntry* FindFirst() const;
    DsMapEntry* FindLast() const;
    DsMapEntry* FindNext(const RValue& key) const;
    DsMapEntry* FindPrevious(const RValue& key) const;
    // Walks the entries in iteration order.
    template <typename F>
    void ForEach(F&& f) const {
        for (CHashNode* n = m_table->First(); n; n = m_table->After(n)) f(*EntryOfNode(n));
    }

    // Destroys nested structures named by marked values, releases every entry, lets go of
    // the proxy. Takes DsMutex.
    void Clear();
    void Copy(const CDS_Map& source);

    std::string WriteToString() const;
    bool ReadFromString(const char* text);

    int32_t BucketCount() const { return m_table->BucketCount(); }
    // Entries inserted directly, without a duplicate check (the legacy text form).
    void InsertUnchecked(const RValue& key, const RValue& value);
    // Nested destruction bookkeeping.
    uint32_t m_destroyMark = 0;
    bool m_busy = false;  // being cleared or destroyed
    DS_GCProxy* m_proxy = nullptr;
    void QueueHeld() const;

    static DsMapEntry* EntryOfNode(CHashNode* node) {
        return node ? reinterpret_cast<DsMapEntry*>(reinterpret_cast<char*>(node) - offsetof(DsMapEntry, node))
                    : nullptr;
    }

private:
    DsMapEntry* FindHashed(const RValue& key, uint32_t hash) const;
    void FreeAllEntries();
    // Entries come from blocks owned by the map (one allocation per block, cache-line aligned),
    // and freed ones are reused.
    DsMapEntry* NewEntry();
    void FreeEntry(DsMapEntry* entry);
    void FreeBlocks();
    CHash* m_table;
    // Keys that are not strings. While there are none, a string key compares equal only to
    // the same text, which has the same hash, so FindNext and FindPrevious can look it up.
    int32_t m_otherKeys = 0;
    void NoteKey(const RValue& key, int32_t delta) {
        if ((key.kind & KIND_MASK) != KIND_STRING) m_otherKeys += delta;
    }
    // The first entry whose key compares equal to the given one, in iteration order.
    CHashNode* FirstEqual(const RValue& key) const;
    void* m_blocks = nullptr;        // chained through their first word
    DsMapEntry* m_freeEntries = nullptr;  // chained through their first word
};

// ---- Engine entry points (map-pool indices) ----------------------------------------------

// A new map of count (key, real, text or null) triples (first of equal keys wins), placed in
// the first free map slot under DsMutex; any thread may call it.
int32_t DsMap_CreateWithPairs(int32_t count, ...);
bool DsMap_AddReal(int32_t index, const char* key, double value);
bool DsMap_AddBool(int32_t index, const char* key, uint8_t value);
CDS_Map* DsMap_Get(int32_t index);
// As ds_map_destroy of the index.
void DsMap_Destroy(int32_t index);

bool DsMap_AddStringLocked(int32_t index, const char* key, const char* value);
bool DsMap_AddRealLocked(int32_t index, const char* key, double value);
bool DsMap_AddInt64Locked(int32_t index, const char* key, int64_t value);
void DsMap_AddListLocked(int32_t index, const char* key, int32_t listIndex);
void DsMap_ClearLocked(int32_t index);
