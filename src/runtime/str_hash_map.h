// CStrHashMap: the string-keyed Robin Hood map (name tables of the runtime).
//
// Hash: MurmurHash3_32 of the key's bytes with seed 0, low 31 bits (0 replaced by a fixed
// stand-in). A lookup matches on equal hash and equal key text. Keys are either borrowed
// (the caller's text must outlive the entry: constant names) or copied into the map, chosen
// once per map.
#pragma once

#include <cstring>

#include "runtime/hash_map.h"
#include "runtime/support.h"

inline int32_t CStrHashMap_Hash(const char* key) {
    return hashmap_detail::FinishHash(MurmurHash3_32(key, std::strlen(key), 0));
}

template <typename V>
class CStrHashMap : public CRobinHoodMap<CStrHashMap<V>, const char*, V> {
    using Base = CRobinHoodMap<CStrHashMap<V>, const char*, V>;
    friend Base;

public:
    using Entry = typename Base::Entry;
    enum KeyStorage : bool { BORROW_KEYS = false, COPY_KEYS = true };

    explicit CStrHashMap(int32_t initialCapacity = 128, KeyStorage keys = BORROW_KEYS)
        : Base(initialCapacity), m_copyKeys(keys == COPY_KEYS) {}
    ~CStrHashMap() { this->Release(); }
    CStrHashMap(CStrHashMap&&) noexcept = default;
    CStrHashMap& operator=(CStrHashMap&&) noexcept = default;

    bool CopiesKeys() const { return m_copyKeys; }

    V* Find(const char* key) {
        Entry* e = FindEntry(key);
        return e ? &e->value : nullptr;
    }
    const V* Find(const char* key) const {
        if (!key) return nullptr;
        const Entry* e = this->Lookup(key, CStrHashMap_Hash(key));
        return e ? &e->value : nullptr;
    }
    Entry* FindEntry(const char* key) {
        return key ? this->Lookup(key, CStrHashMap_Hash(key)) : nullptr;
    }
    bool Contains(const char* key) const { return Find(key) != nullptr; }

    // Adds the key, or replaces the value of an equal key (a null key is ignored).
    void Insert(const char* key, V value) {
        if (!key) return;
        this->InsertHashed(key, CStrHashMap_Hash(key), value,
                           [this](const char* k) { return m_copyKeys ? hashmap_detail::CopyKey(k) : k; });
    }
    bool Remove(const char* key) { return this->RemoveEntry(FindEntry(key)); }
    // Removes an entry found by FindEntry (null: nothing), with no second lookup.
    using Base::RemoveEntry;

private:
    static bool KeyEquals(const char* stored, const char* probe) { return std::strcmp(stored, probe) == 0; }
    bool OwnsKeys() const { return m_copyKeys; }
    void ReleaseKey(const char* key) {
        if (m_copyKeys) hashmap_detail::FreeKey(key);
    }
    // A copied key stays (its text is equal); a borrowed one takes the caller's new pointer.
    void AssignReplacedKey(Entry& e, const char* key) {
        if (!m_copyKeys) e.key = key;
    }

    bool m_copyKeys;
};
