// Open-addressing hash maps with Robin Hood probing: CIdHashMap (32-bit integer keys) and
// CPtrHashMap (pointer keys). The string-keyed sibling is CStrHashMap (str_hash_map.h).
//
// Every entry stores its key's 31-bit hash; hash 0 marks an empty entry, so a key whose
// hash computes to 0 is stored under a fixed stand-in instead. An empty entry is all zero.
// Lookups compare the stored hash first and then the key (an id map's lookup compares the
// key alone, see CIdHashMap). Capacity is a power of two and doubles when an insert finds
// more entries in use than 60 % of the capacity. Removal shifts the following displaced
// entries back, so no tombstones are left. Iteration visits entries in table (slot) order.
//
// Values are plain data no larger than a pointer. The table is taken from the memory
// manager on the first insert, so an empty map costs no allocation.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

namespace hashmap_detail {

// Stored in place of a computed hash of 0 (which would read as an empty entry).
constexpr int32_t ZERO_HASH_STAND_IN = 0x2F0F1D3B;
constexpr int32_t MAX_CAPACITY = 1 << 30;

inline int32_t FinishHash(uint32_t raw) {
    int32_t h = static_cast<int32_t>(raw & 0x7FFFFFFFu);
    return h != 0 ? h : ZERO_HASH_STAND_IN;
}

inline int32_t GrowThreshold(int32_t capacity) {
    return static_cast<int32_t>(static_cast<float>(capacity) * 0.6f);
}

// The smallest power of two >= requested (at least 1, at most MAX_CAPACITY).
inline int32_t RoundCapacity(int32_t requested) {
    int32_t capacity = 1;
    while (capacity < requested && capacity < MAX_CAPACITY) capacity <<= 1;
    return capacity;
}

// Zeroed table memory from the memory manager; a map that cannot get its table stops the
// process with a message (it could not keep its entries).
void* AllocTable(int64_t bytes);
void FreeTable(void* table);
// Key copies of maps that own their keys (memory manager blocks).
char* CopyKey(const char* key);
void FreeKey(const char* key);

}  // namespace hashmap_detail

// Stored hash of an id key: (1 - key x 1640531535) in 32 bits, low 31 bits, 0 replaced.
inline int32_t CIdHashMap_Hash(int32_t key) {
    return hashmap_detail::FinishHash(1u - static_cast<uint32_t>(key) * 1640531535u);
}
inline bool CIdHashMap_KeyEquals(int32_t a, int32_t b) { return a == b; }

// Stored hash of a pointer key: ((address >> 6, arithmetic) x 7 + 1) in 32 bits, low 31 bits.
inline int32_t CPtrHashMap_Hash(const void* key) {
    int64_t address = static_cast<int64_t>(reinterpret_cast<intptr_t>(key));
    return hashmap_detail::FinishHash(static_cast<uint32_t>(static_cast<uint64_t>(address >> 6) * 7u + 1u));
}

// The shared table. Derived supplies KeyEquals(stored, probe), ReleaseKey(key) and OwnsKeys()
// (whether ReleaseKey frees anything), and AssignReplacedKey(entry, key) for an insert that
// replaces an equal key.
template <typename Derived, typename K, typename V>
class CRobinHoodMap {
    static_assert(std::is_trivially_copyable_v<V> && sizeof(V) <= sizeof(void*),
                  "map values are plain data no larger than a pointer");

public:
    struct Entry {
        V value;
        K key;
        int32_t hash;  // 0: empty
    };
    // Called with (address of the key, address of the entry) when an entry is replaced or
    // removed, and for each entry when the map is emptied or destroyed.
    using Deleter = void (*)(K* key, Entry* entry);

    explicit CRobinHoodMap(int32_t initialCapacity) { SetUnallocated(initialCapacity); }
    CRobinHoodMap(const CRobinHoodMap&) = delete;
    CRobinHoodMap& operator=(const CRobinHoodMap&) = delete;
    CRobinHoodMap(CRobinHoodMap&& other) noexcept { TakeFrom(other); }
    CRobinHoodMap& operator=(CRobinHoodMap&& other) noexcept {
        if (this != &other) {
            Clear();
            FreeTable();
            TakeFrom(other);
        }
        return *this;
    }

    int32_t Count() const { return m_used; }
    int32_t Capacity() const { return m_capacity; }
    int32_t GrowThreshold() const { return m_threshold; }
    void SetDeleter(Deleter deleter) { m_deleter = deleter; }

    // The slot array (empty slots have hash 0); a single empty slot before the first insert.
    const Entry* Slots() const { return m_entries; }
    int32_t SlotCount() const { return m_mask + 1; }

    // Occupied entries in slot order. The map must not change while an iteration runs.
    template <typename E>
    class IteratorOf {
    public:
        IteratorOf(E* at, E* end) : m_at(at), m_end(end) { Skip(); }
        E& operator*() const { return *m_at; }
        E* operator->() const { return m_at; }
        IteratorOf& operator++() {
            ++m_at;
            Skip();
            return *this;
        }
        bool operator==(const IteratorOf& other) const { return m_at == other.m_at; }
        bool operator!=(const IteratorOf& other) const { return m_at != other.m_at; }

    private:
        void Skip() {
            while (m_at != m_end && m_at->hash == 0) ++m_at;
        }
        E* m_at;
        E* m_end;
    };
    using Iterator = IteratorOf<Entry>;
    using ConstIterator = IteratorOf<const Entry>;

    Iterator begin() { return Iterator(m_entries, m_entries + SlotCount()); }
    Iterator end() { return Iterator(m_entries + SlotCount(), m_entries + SlotCount()); }
    ConstIterator begin() const { return ConstIterator(m_entries, m_entries + SlotCount()); }
    ConstIterator end() const {
        return ConstIterator(m_entries + SlotCount(), m_entries + SlotCount());
    }

    // f(key, value&) for every entry in slot order.
    template <typename F>
    void ForEach(F&& f) {
        for (Entry& e : *this) f(e.key, e.value);
    }

    // Empties the map and gives its table back: the map is then as a new one of its capacity,
    // and its next insert allocates again. Where there is no deleter and the keys own nothing,
    // the entries are not visited, so a map nobody has touched for a while is let go without
    // reading its table back into the cache.
    void Release() {
        if (m_deleter || Self().OwnsKeys()) Clear();
        FreeTable();
        SetUnallocated(m_capacity);
    }

    // Calls the deleter on every entry and empties the map; the capacity stays.
    void Clear() {
        if (!Allocated()) return;
        for (int32_t i = 0; i < m_capacity; ++i) {
            Entry& e = m_entries[i];
            if (e.hash == 0) continue;
            if (m_deleter) m_deleter(&e.key, &e);
            Self().ReleaseKey(e.key);
            e = Entry{};
        }
        m_used = 0;
    }

    // Moves the entries into a table of the given capacity (rounded up to a power of two,
    // and raised until the entries in use stay within the grow threshold).
    void Rehash(int32_t capacity) {
        int32_t target = hashmap_detail::RoundCapacity(capacity);
        while (hashmap_detail::GrowThreshold(target) < m_used && target < hashmap_detail::MAX_CAPACITY)
            target <<= 1;
        if (!Allocated()) {
            SetUnallocated(target);
            return;
        }
        if (target != m_capacity) MoveToTable(target);
    }

protected:
    // Derived destructors call Clear() (the deleter and key release need the whole object);
    // this one only frees the table.
    ~CRobinHoodMap() { FreeTable(); }

    Derived& Self() { return static_cast<Derived&>(*this); }
    const Derived& Self() const { return static_cast<const Derived&>(*this); }

    Entry* Table() const { return m_entries; }
    uint32_t Mask() const { return static_cast<uint32_t>(m_mask); }

    // The match is tested first (h is never 0, so an empty entry never matches): a key found
    // at its home, the common case, then costs one compare of each and no other test, which
    // keeps the loop of a caller looking up many keys short enough for the processor to have
    // many table reads in flight at once. Unsigned indices need no sign extension.
    template <typename Probe>
    Entry* Lookup(const Probe& key, int32_t h) const {
        const uint32_t mask = static_cast<uint32_t>(m_mask);
        Entry* const table = m_entries;
        uint32_t i = static_cast<uint32_t>(h) & mask;
        for (uint32_t d = 0;; ++d) {
            Entry& e = table[i];
            if (e.hash == h && Derived::KeyEquals(e.key, key)) return &e;
            if (e.hash == 0) return nullptr;
            if (((i - static_cast<uint32_t>(e.hash)) & mask) < d) return nullptr;  // it would have been placed earlier
            i = (i + 1) & mask;
        }
    }

    // Insert or replace. makeKey(key) gives the key to store for a new entry (a copy, for
    // maps that own their keys). Returns the entry now holding the key's value.
    template <typename MakeKey>
    Entry* InsertHashed(K key, int32_t h, V value, MakeKey&& makeKey) {
        if (!Allocated()) {
            AllocTable(m_capacity);
        } else if (m_used > m_threshold && m_capacity < hashmap_detail::MAX_CAPACITY) {
            MoveToTable(m_capacity * 2);
        }
        ++m_used;
        Entry carried{value, key, h};
        Entry* placed = nullptr;
        const int32_t mask = m_mask;
        int32_t i = h & mask;
        int32_t d = 0;
        for (;;) {
            Entry& e = m_entries[i];
            if (e.hash == 0) {
                if (!placed) {
                    carried.key = makeKey(key);
                    placed = &e;
                }
                e = carried;
                return placed;
            }
            int32_t residentDistance = (i - e.hash) & mask;
            if (residentDistance < d) {
                // Robin Hood: the entry further from home takes the slot.
                if (!placed) {
                    carried.key = makeKey(key);
                    placed = &e;
                }
                std::swap(carried, e);
                d = residentDistance;
            } else if (!placed && residentDistance == d && e.hash == h && Derived::KeyEquals(e.key, key)) {
                if (m_deleter) m_deleter(&e.key, &e);
                Self().AssignReplacedKey(e, key);
                e.value = value;
                --m_used;
                return &e;
            }
            i = (i + 1) & mask;
            ++d;
        }
    }

    // Removes an entry found by Lookup (null: nothing) and shifts the run behind it back.
    bool RemoveEntry(Entry* entry) {
        if (!entry) return false;
        if (m_deleter) m_deleter(&entry->key, entry);
        Self().ReleaseKey(entry->key);
        const int32_t mask = m_mask;
        int32_t i = static_cast<int32_t>(entry - m_entries);
        for (;;) {
            int32_t next = (i + 1) & mask;
            Entry& n = m_entries[next];
            if (n.hash == 0 || ((next - n.hash) & mask) == 0) break;
            m_entries[i] = n;
            i = next;
        }
        m_entries[i] = Entry{};
        --m_used;
        return true;
    }

private:
    // One shared empty entry stands for the table until the first insert (mask 0).
    static inline Entry s_emptyTable{};

    bool Allocated() const { return m_entries != &s_emptyTable; }

    void SetUnallocated(int32_t capacity) {
        m_capacity = hashmap_detail::RoundCapacity(capacity);
        m_used = 0;
        m_mask = 0;
        m_threshold = hashmap_detail::GrowThreshold(m_capacity);
        m_entries = &s_emptyTable;
    }

    void AllocTable(int32_t capacity) {
        void* block = hashmap_detail::AllocTable(int64_t{capacity} * static_cast<int64_t>(sizeof(Entry)));
        m_entries = static_cast<Entry*>(block);
        m_capacity = capacity;
        m_mask = capacity - 1;
        m_used = 0;
        m_threshold = hashmap_detail::GrowThreshold(capacity);
    }

    void FreeTable() {
        if (Allocated()) hashmap_detail::FreeTable(m_entries);
        m_entries = &s_emptyTable;
        m_mask = 0;
    }

    // Places an entry whose key is known to be absent (growth and rehash).
    void PlaceUnique(Entry carried) {
        const int32_t mask = m_mask;
        int32_t i = carried.hash & mask;
        int32_t d = 0;
        for (;;) {
            Entry& e = m_entries[i];
            if (e.hash == 0) {
                e = carried;
                return;
            }
            int32_t residentDistance = (i - e.hash) & mask;
            if (residentDistance < d) {
                std::swap(carried, e);
                d = residentDistance;
            }
            i = (i + 1) & mask;
            ++d;
        }
    }

    void MoveToTable(int32_t capacity) {
        Entry* old = m_entries;
        int32_t oldCapacity = m_capacity;
        int32_t count = m_used;
        AllocTable(capacity);
        for (int32_t j = 0; j < oldCapacity; ++j) {
            if (old[j].hash != 0) PlaceUnique(old[j]);
        }
        m_used = count;
        hashmap_detail::FreeTable(old);
    }

    void TakeFrom(CRobinHoodMap& other) {
        m_capacity = other.m_capacity;
        m_used = other.m_used;
        m_mask = other.m_mask;
        m_threshold = other.m_threshold;
        m_entries = other.m_entries;
        m_deleter = other.m_deleter;
        other.SetUnallocated(8);
    }

    int32_t m_capacity;
    int32_t m_used;
    int32_t m_mask;
    int32_t m_threshold;
    Entry* m_entries;
    Deleter m_deleter = nullptr;
};

// Map from 32-bit id to a pointer-sized value.
template <typename V>
class CIdHashMap : public CRobinHoodMap<CIdHashMap<V>, int32_t, V> {
    using Base = CRobinHoodMap<CIdHashMap<V>, int32_t, V>;
    friend Base;

public:
    using Entry = typename Base::Entry;

    explicit CIdHashMap(int32_t initialCapacity = 8) : Base(initialCapacity) {}
    ~CIdHashMap() { this->Release(); }
    CIdHashMap(CIdHashMap&&) noexcept = default;
    CIdHashMap& operator=(CIdHashMap&&) noexcept = default;

    V* Find(int32_t key) {
        Entry* e = FindEntry(key);
        return e ? &e->value : nullptr;
    }
    const V* Find(int32_t key) const {
        const Entry* e = LookupId(key);
        return e ? &e->value : nullptr;
    }
    Entry* FindEntry(int32_t key) { return LookupId(key); }
    bool Contains(int32_t key) const { return Find(key) != nullptr; }

    void Insert(int32_t key, V value) {
        this->InsertHashed(key, CIdHashMap_Hash(key), value, [](int32_t k) { return k; });
    }
    // Inserts or replaces and returns the slot now holding the value.
    V* InsertAndGet(int32_t key, V value) {
        return &this->InsertHashed(key, CIdHashMap_Hash(key), value, [](int32_t k) { return k; })->value;
    }
    bool Remove(int32_t key) { return this->RemoveEntry(FindEntry(key)); }
    // Removes an entry found by FindEntry (null: nothing), with no second lookup.
    using Base::RemoveEntry;

private:
    // The stored hash of an id is a function of the id, and an empty entry is all zero: so for
    // an id other than 0 an entry holding the id is the one sought, and only keys are compared.
    // A lookup of many ids in random order waits on memory at each table read; its speed is
    // how many reads the processor has in flight, which grows as the instructions per lookup
    // shrink. So the path of an id found at its home is kept to a few instructions: twice the
    // hash comes from one multiply and one add, and masked, is the entry's offset in units of
    // half an entry. Twice the hash is 0 or 2 only for the ids whose hash computes to 0 (stored
    // under the stand-in), for 0 (which matches an empty entry's key) and for INT32_MIN; those
    // take the general lookup.
    Entry* LookupId(int32_t key) const {
        const uint32_t twice = static_cast<uint32_t>(key) * (0u - 2u * 1640531535u) + 2u;
        if (twice <= 2) [[unlikely]] return this->Lookup(key, CIdHashMap_Hash(key));
        const uint32_t mask = this->Mask();
        Entry* const table = this->Table();
        static_assert(sizeof(Entry) % 2 == 0);
        Entry* e = reinterpret_cast<Entry*>(reinterpret_cast<char*>(table) +
                                            uint64_t{twice & (mask << 1)} * (sizeof(Entry) / 2));
        if (__builtin_expect(e->key == key, 1)) return e;
        // Further along the run, as Lookup probes (twice >> 1 is the stored hash).
        uint32_t i = (twice >> 1) & mask;
        for (uint32_t d = 1;; ++d) {
            if (e->hash == 0) return nullptr;
            i = (i + 1) & mask;
            e = table + i;
            if (e->key == key) return e;
            if (((i - static_cast<uint32_t>(e->hash)) & mask) < d) return nullptr;  // it would have been placed earlier
        }
    }

    static bool KeyEquals(int32_t stored, int32_t probe) { return CIdHashMap_KeyEquals(stored, probe); }
    bool OwnsKeys() const { return false; }
    void ReleaseKey(int32_t) {}
    void AssignReplacedKey(Entry& e, int32_t key) { e.key = key; }
};

// Map from pointer to a pointer-sized value. K may name the pointer type the caller keeps.
template <typename V, typename K = const void*>
class CPtrHashMap : public CRobinHoodMap<CPtrHashMap<V, K>, K, V> {
    static_assert(std::is_pointer_v<K>, "CPtrHashMap keys are pointers");
    using Base = CRobinHoodMap<CPtrHashMap<V, K>, K, V>;
    friend Base;

public:
    using Entry = typename Base::Entry;

    explicit CPtrHashMap(int32_t initialCapacity = 8) : Base(initialCapacity) {}
    ~CPtrHashMap() { this->Release(); }
    CPtrHashMap(CPtrHashMap&&) noexcept = default;
    CPtrHashMap& operator=(CPtrHashMap&&) noexcept = default;

    V* Find(K key) {
        Entry* e = FindEntry(key);
        return e ? &e->value : nullptr;
    }
    const V* Find(K key) const {
        const Entry* e = this->Lookup(key, CPtrHashMap_Hash(key));
        return e ? &e->value : nullptr;
    }
    Entry* FindEntry(K key) { return this->Lookup(key, CPtrHashMap_Hash(key)); }
    bool Contains(K key) const { return Find(key) != nullptr; }

    void Insert(K key, V value) {
        this->InsertHashed(key, CPtrHashMap_Hash(key), value, [](K k) { return k; });
    }
    V* InsertAndGet(K key, V value) {
        return &this->InsertHashed(key, CPtrHashMap_Hash(key), value, [](K k) { return k; })->value;
    }
    bool Remove(K key) { return this->RemoveEntry(FindEntry(key)); }

private:
    static bool KeyEquals(K stored, K probe) { return stored == probe; }
    bool OwnsKeys() const { return false; }
    void ReleaseKey(K) {}
    void AssignReplacedKey(Entry& e, K key) { e.key = key; }
};
