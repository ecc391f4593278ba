/*
 * Stores key and value pairs in a CHash whose nodes are embedded in the map's own entries. A
 * lookup hashes the key, visits the nodes with that hash and compares the cached key text or,
 * failing that, the key value itself. Code that writes a key must also call NoteKey and CacheKey,
 * or lookups and neighbour searches go wrong. Entries are carved from blocks and recycled through
 * a free list; the blocks go back to the allocator together, when the map is cleared, copied over
 * or destroyed. The functions at the end find maps by pool index and hold DsMutex while they
 * change them.
 */
#include "data/ds_map.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <new>

#include "data/ds_pool.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"

namespace {
constexpr int32_t DEFAULT_BUCKETS = 256;

inline bool KeysEqual(const RValue& stored, const RValue& key) {
    if ((stored.kind & KIND_MASK) == KIND_STRING && (key.kind & KIND_MASK) == KIND_STRING) {
        // Strings compare byte for byte, a missing text as the empty one.
        if (stored.str == key.str) return true;
        const char* a = stored.str ? stored.str->text : nullptr;
        const char* b = key.str ? key.str->text : nullptr;
        if (a == b) return true;
        // Just one text is missing here, and it counts as empty: the keys are equal only if the
        // other starts with its terminator.
        if (!a || !b) {
            const char* other = a ? a : b;
            return !*other;
        }
        return std::strcmp(a, b) == 0;
    }
    return Ds_Compare(&stored, &key) == 0;
}

inline bool IllegalKey(const RValue& key) {
    const uint32_t k = key.kind & KIND_MASK;
    return k == KIND_VEC3 || k == KIND_VEC4 || k == KIND_VEC44 || k == KIND_ACCESSOR || k == KIND_NULL ||
           k == KIND_ITERATOR || k > KIND_REF;
}

inline DsMapEntry* EntryOf(CHashNode* node) { return CDS_Map::EntryOfNode(node); }

// A string key against an entry whose key text is cached: equal exactly when the key's text,
// read as a C string (a missing text as the empty one), is the cached text.
inline bool CachedKeyEquals(const DsMapEntry& e, const RValue& key) {
    const char* t = key.str && key.str->text ? key.str->text : "";
    const uint32_t length = key.str && key.str->text ? static_cast<uint32_t>(key.str->Length()) : 0;
    // With "ab" cached, n is 2: the key "abc" fails at t[2] without a memcmp, while "ab" followed
    // by a NUL and more bytes still matches. A key shorter than n is refused first, so memcmp
    // stays inside its text.
    const uint32_t n = e.keyLength;
    // The text ends at its terminator (size bytes in) or at an earlier NUL.
    if (length < n || (length > n && t[n] != '\0')) return false;
    return std::memcmp(t, e.keyText, n) == 0;
}

// The cached path never touches the block's second half. Long stored keys, non-string stored keys
// and non-string search keys need the key value and go through KeysEqual.
inline bool EntryMatches(const DsMapEntry& e, const RValue& key) {
    if (e.keyLength != DS_MAP_KEY_NOT_CACHED && (key.kind & KIND_MASK) == KIND_STRING) return CachedKeyEquals(e, key);
    return KeysEqual(e.Key(), key);
}
}  // namespace

// Counts at most 28 bytes, then looks at the next one: a 28-byte key ends there and is cached, a
// 29-byte key does not and stays uncached. keyLength starts as DS_MAP_KEY_NOT_CACHED, so each
// early return drops the former key's text from use.
void DsMapEntry::CacheKey() {
    keyLength = DS_MAP_KEY_NOT_CACHED;
    const RValue& key = Key();
    if ((key.kind & KIND_MASK) != KIND_STRING) return;
    const char* t = key.str && key.str->text ? key.str->text : "";
    uint32_t n = 0;
    while (n < DS_MAP_CACHED_KEY && t[n]) ++n;
    if (t[n] != '\0') return;  // longer than the cache
    std::memcpy(keyText, t, n);
    keyLength = n;
}

DsMapEntry* CDS_Map::NewEntry() {
    if (!m_freeEntries) {
        // A block: one line holding the chain of blocks, the entries' lookup lines, the rest.
        const size_t bytes = 64 + 2 * static_cast<size_t>(DS_MAP_REST_OFFSET);
        // 64 + 2 * 512 = 1088 bytes. Entry 0 lies at 64 with its rest at 576, entry 7 at 512 with
        // its rest at 1024, ending exactly at 1088.
        auto* block = static_cast<char*>(MemoryManager::AllocAligned(bytes, 64, __FILE__, __LINE__, false));
        if (!block) throw std::bad_alloc();
        *reinterpret_cast<void**>(block) = m_blocks;
        m_blocks = block;
        for (int32_t i = DS_MAP_BLOCK_ENTRIES - 1; i >= 0; --i) {
            auto* slot = reinterpret_cast<DsMapEntry*>(block + 64 + 64 * static_cast<size_t>(i));
            *reinterpret_cast<DsMapEntry**>(slot) = m_freeEntries;
            m_freeEntries = slot;
        }
    }
    DsMapEntry* slot = m_freeEntries;
    // The link shares its bytes with the entry's first fields, so it must be read before the entry
    // is constructed over it.
    m_freeEntries = *reinterpret_cast<DsMapEntry**>(slot);
    new (&slot->Rest()) DsMapEntryRest();
    return new (slot) DsMapEntry();
}

void CDS_Map::FreeEntry(DsMapEntry* entry) {
    entry->Rest().~DsMapEntryRest();
    entry->~DsMapEntry();
    *reinterpret_cast<DsMapEntry**>(entry) = m_freeEntries;
    m_freeEntries = entry;
}

// Runs no destructors: entries still alive must have been destroyed first, and the table must no
// longer refer to them.
void CDS_Map::FreeBlocks() {
    while (m_blocks) {
        void* next = *static_cast<void**>(m_blocks);
        MemoryManager::Free(m_blocks);
        m_blocks = next;
    }
    m_freeEntries = nullptr;
}

// The CRC table is built at compile time, so any thread may make a map.
CDS_Map::CDS_Map() : CDS_Map(DEFAULT_BUCKETS) {}

// The links offset counts from the node, not from the entry: the node sits 48 bytes into its entry
// and the links open the rest, so it is 512 + 0 - 48 = 464. A bucket count below 1 becomes 256.
CDS_Map::CDS_Map(int32_t bucketCount)
    : m_table(new CHash(bucketCount < 1 ? DEFAULT_BUCKETS : bucketCount,
                        DS_MAP_REST_OFFSET + static_cast<int64_t>(offsetof(DsMapEntryRest, links)) -
                            static_cast<int64_t>(offsetof(DsMapEntry, node)))) {}

CDS_Map::~CDS_Map() {
    Clear();
    delete m_table;
    m_table = nullptr;
    FreeBlocks();
    DsProxy_LetGo(m_proxy);
}

DsMapEntry* CDS_Map::FindHashed(const RValue& key, uint32_t hash) const {
    if (m_table->Indexed()) {
        for (CHashNode* n = m_table->FirstWithHash(hash); n; n = n->sameNext)
            if (EntryMatches(*EntryOf(n), key)) return EntryOf(n);
        return nullptr;
    }
    // A bucket mixes hashes (of 256 buckets, 0x105 and 0x205 share number 5), so the cheap hash
    // test comes before the key comparison.
    for (CHashNode* n = m_table->Bucket(hash).first; n; n = m_table->Next(n))
        if (n->hash == hash && EntryMatches(*EntryOf(n), key)) return EntryOf(n);
    return nullptr;
}

DsMapEntry* CDS_Map::Find(const RValue& key) const { return FindHashed(key, RValue_Hash(&key)); }

// Equal keys may end up in the table twice; lookups then find the one inserted first. No
// DsStoreScope is opened here; Copy holds one around its whole loop.
void CDS_Map::InsertUnchecked(const RValue& key, const RValue& value) {
    NoteKey(key, 1);
    auto* entry = NewEntry();
    entry->Key() = key;
    entry->value = value;
        entry->CacheKey();
    m_table->Insert(&entry->node, RValue_Hash(&key));
}

bool CDS_Map::Add(const RValue& key, const RValue& value) {
    const uint32_t hash = RValue_Hash(&key);
    if (FindHashed(key, hash)) return false;
    DsStoreScope scope(m_proxy, DS_KIND_MAP, this, Ds_IsGCManaged(key) || Ds_IsGCManaged(value));
    NoteKey(key, 1);
    auto* entry = NewEntry();
    entry->Key() = key;
    entry->value = value;
        entry->CacheKey();
    m_table->Insert(&entry->node, hash);
    return true;
}

bool CDS_Map::AddCString(const char* key, double real, const char* text) {
    RValue k, v;
    RValue_InitString(&k, key);
    // A text wins over the number: with 5.0 and "x" the value is "x".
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
        // The stored key is replaced too, and an equal key can be of another kind, so the count of
        // non-string keys loses the old one before it is overwritten and gains the new one. The
        // hash is the same, so the node stays linked where it is.
        NoteKey(entry->Key(), -1);
        NoteKey(key, 1);
        entry->Key() = key;
        entry->value = value;
        entry->CacheKey();
        return;
    }
    // Without an earlier value, previous receives the one being added.
    if (previous) *previous = value;
    NoteKey(key, 1);
    auto* entry = NewEntry();
    entry->Key() = key;
    entry->value = value;
        entry->CacheKey();
    m_table->Insert(&entry->node, hash);
}

// Unlike Set, leaves the stored key as it is and changes only the value.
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
    // Unlink needs the chain links and NoteKey the key; both lie in the part of the entry that
    // FreeEntry destroys, so it comes last.
    m_table->Unlink(&entry->node);
    NoteKey(entry->Key(), -1);
    FreeEntry(entry);
}

DsMapEntry* CDS_Map::FindFirst() const { return EntryOf(m_table->First()); }
DsMapEntry* CDS_Map::FindLast() const { return EntryOf(m_table->Last()); }

CHashNode* CDS_Map::FirstEqual(const RValue& key) const {
    if ((key.kind & KIND_MASK) == KIND_STRING && m_otherKeys == 0) {
        DsMapEntry* e = Find(key);
        return e ? &e->node : nullptr;
    }
    // With other kinds of key about, an equal key may have a different hash and sit in any bucket,
    // so the whole table is walked.
    for (CHashNode* n = m_table->First(); n; n = m_table->After(n))
        if (KeysEqual(EntryOf(n)->Key(), key)) return n;
    return nullptr;
}

DsMapEntry* CDS_Map::FindNext(const RValue& key) const {
    CHashNode* n = FirstEqual(key);
    // Null means either that the key is absent or that its entry is the last one.
    return n ? EntryOf(m_table->After(n)) : nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const RValue& key) const {
    CHashNode* n = FirstEqual(key);
    return n ? EntryOf(m_table->Before(n)) : nullptr;
}

void CDS_Map::FreeAllEntries() {
    CHashNode* n = m_table->First();
    while (n) {
        // Fetched first, because the chain links die with the entry's rest. The table forgets its
        // nodes before FreeBlocks takes their memory. Marks are ignored here; nested structures
        // are destroyed by Clear, before it calls this.
        CHashNode* next = m_table->After(n);
        DsMapEntry* entry = EntryOf(n);
        entry->Rest().~DsMapEntryRest();
        entry->~DsMapEntry();
        n = next;
    }
    m_table->Reset();
    FreeBlocks();
    m_otherKeys = 0;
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
        // Only the contents go in this loop; the entries stay linked so that After still works,
        // and FreeAllEntries removes them afterwards.
        RValue_SetUndefined(&entry->Key());
        RValue_SetUndefined(&entry->value);
    }
    FreeAllEntries();
    m_busy = wasBusy;
    DsProxy_LetGo(m_proxy);
}

void CDS_Map::Copy(const CDS_Map& source) {
    // Otherwise the next step would empty the source as well.
    if (&source == this) return;
    FreeAllEntries();
    DsStoreScope scope(m_proxy, DS_KIND_MAP, this, source.m_proxy != nullptr);
    source.ForEach([&](const DsMapEntry& e) { InsertUnchecked(e.Key(), e.value); });
}

void CDS_Map::QueueHeld() const {
    ForEach([](DsMapEntry& e) {
        GC_QueueValue(&e.Key());
        GC_QueueValue(&e.value);
    });
}

// ---- Engine entry points ---------------------------------------------------------------------

int32_t DsMap_CreateWithPairs(int32_t count, ...) {
    // Filled before it is placed, so no other thread can reach a half-built map. If no slot is
    // found, the map is deleted and the negative index returned.
    auto* map = new CDS_Map();
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(args, const char*);
        // Each triple needs all three arguments, and the number must be passed as a double: an int
        // literal such as 5 would be misread.
        const double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddCString(key, real, text);
    }
    va_end(args);
    const int32_t index = DsMap_Place(map);
    if (index < 0) delete map;
    return index;
}

// True means that the map was found, even if the key existed and nothing was added;
// DsMap_AddRealLocked returns the result of Add instead.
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
    // Keeps the byte itself in the boolean: 2 is stored as 2.0, not 1.0.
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
    // False thus stands for a missing map, a null key or, from Add below, a key that already
    // exists.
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
    // The mark makes Clear destroy the list along with the map. If the key already exists, Add
    // stores nothing and the list is not tied to this map.
    v.kind |= KIND_MARK_LIST;
    map->Add(k, v);
}

void DsMap_ClearLocked(int32_t index) {
    // Spans lookup and clearing, so no other holder of the mutex can destroy the map in between.
    DsMutexLock hold;
    if (CDS_Map* map = g_DsMapPool.Check(index)) map->Clear();
}
