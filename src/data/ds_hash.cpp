/*
 * Implements a hash table whose nodes carry their own links and sit in doubly linked bucket
 * chains. Nodes come from the user, or are made here to wrap an item, and m_ownsNodes records
 * which. Once the table outgrows a threshold, an open-addressed index maps each distinct hash to
 * its first node, and nodes sharing a hash are strung together from there. Insert and Unlink keep
 * chains and index in step, and lookups fall back to walking the chain when there is no index.
 */
#include "data/ds_hash.h"

#include <cstddef>
#include <cstring>

#include "runtime/memory_manager.h"

namespace {
// Below this many nodes a chain walk is as fast as the index; the index is made when a table
// grows past it and kept from then on.
constexpr int32_t INDEX_THRESHOLD = 32;

// The shift binds tighter than the mask, so the product is shifted first. With 64 slots, hash 1
// goes to slot 51 and hash 2 to slot 38.
inline uint32_t SlotOf(uint32_t hash, uint32_t mask) { return (hash * 0x9E3779B1u) >> 7 & mask; }

// Alignment leaves the low 3 of 47 address bits zero, so 44 are stored. The 20 bits above them
// hold the top 20 bits of the hash. A real node never packs to 0, which leaves 0 free to mean an
// empty slot.
constexpr int POINTER_BITS = 44;  // node addresses below 2^47, 8-byte aligned
constexpr uint64_t POINTER_MASK = (uint64_t{1} << POINTER_BITS) - 1;
inline bool Packable(const CHashNode* node) { return (reinterpret_cast<uint64_t>(node) >> 47) == 0; }
inline uint64_t Pack(const CHashNode* node, uint32_t hash) {
    return uint64_t{hash >> 12} << POINTER_BITS | reinterpret_cast<uint64_t>(node) >> 3;
}
inline CHashNode* NodeOf(uint64_t slot) { return reinterpret_cast<CHashNode*>((slot & POINTER_MASK) << 3); }
inline uint64_t FingerprintOf(uint32_t hash) { return hash >> 12; }
}  // namespace

// The bucket count must be a power of two, since the mask picks the bucket: with 16 buckets the
// mask is 15 and hash 37 falls in bucket 5.
CHash::CHash(int32_t bucketCount, int64_t linksOffset) : m_linksOffset(linksOffset), m_mask(bucketCount - 1) {
    m_buckets = new CHashBucket[static_cast<size_t>(bucketCount)];
    std::memset(m_buckets, 0, sizeof(CHashBucket) * static_cast<size_t>(bucketCount));
}

CHash::~CHash() {
    // Nodes made by the table are freed but their items are left alone; user nodes are not touched
    // at all.
    if (m_ownsNodes) Clear(CHASH_KEEP_ITEM);
    delete[] m_buckets;
    delete[] m_index;
}

// Appends the node to the end of its bucket chain. Equal hashes are accepted and keep their
// insertion order, which the index depends on.
void CHash::Insert(CHashNode* node, uint32_t hash) {
    CHashLinks& links = Links(node);
    node->hash = hash;
    node->sameNext = nullptr;
    links.next = nullptr;
    links.samePrevious = nullptr;
    CHashBucket& b = Bucket(hash);
    links.previous = b.last;
    if (b.last)
        Links(b.last).next = node;
    else
        b.first = node;
    b.last = node;
    ++m_count;
    // One node whose address does not fit a slot turns the index off for the whole table, and
    // lookups walk the chains from then on.
    if (!Packable(node)) m_indexOff = true;
    if (m_indexOff) {
        delete[] m_index;
        m_index = nullptr;
        return;
    }
    // The new node is already in its chain here, so BuildIndex, first called at the 33rd node,
    // picks it up itself; adding it again would link it twice.
    if (m_index)
        IndexAdd(node);
    else if (m_count > INDEX_THRESHOLD)
        BuildIndex();
}

// Wraps the item in a node the table owns. Returns null when the table's link offset differs from
// the wrapper's, or when user nodes are present, because one flag covers the ownership of all
// nodes.
CHashNode* CHash::Insert(uint32_t hash, void* item) {
    if (m_linksOffset != static_cast<int64_t>(offsetof(CHashItemNode, links))) return nullptr;
    if (m_count > 0 && !m_ownsNodes) return nullptr;  // the nodes already here are the user's
    auto* node = new CHashItemNode;
    node->item = item;
    m_ownsNodes = true;
    Insert(&node->node, hash);
    return &node->node;
}

// Only nodes made here carry an item pointer, so tables of user nodes answer null. Among equal
// hashes the earliest inserted wins.
void* CHash::FindItem(uint32_t hash) const {
    if (!m_ownsNodes) return nullptr;
    const CHashNode* node = FirstWithHash(hash);
    return node ? Item(node) : nullptr;
}

// Takes out just the first node with this hash and returns its item unfreed, so a later item with
// the same hash can be found next.
void* CHash::RemoveItem(uint32_t hash) {
    if (!m_ownsNodes) return nullptr;
    CHashNode* node = FirstWithHash(hash);
    if (!node) return nullptr;
    void* item = Item(node);
    Unlink(node);
    delete reinterpret_cast<CHashItemNode*>(node);
    return item;
}

void CHash::Clear(int32_t mode) {
    if (!m_ownsNodes) {
        Reset();
        return;
    }
    // The index goes first: nodes are freed during the walk.
    delete[] m_index;
    m_index = nullptr;
    m_indexMask = 0;
    m_indexUsed = 0;
    for (int32_t b = m_mask; b >= 0; --b) {
        CHashNode* node = m_buckets[b].first;
        while (node) {
            // The link is read before the node is deleted.
            CHashNode* next = Links(node).next;
            void* item = Item(node);
            if (item && (mode == CHASH_DELETE_ENTRY || mode == CHASH_FREE_ENTRY)) {
                auto* entry = static_cast<CHashEntry*>(item);
                // Freeing raw storage runs no destructor, so key and value are released by hand
                // first.
                RValue_SetUndefined(&entry->key);
                RValue_SetUndefined(&entry->value);
                if (mode == CHASH_DELETE_ENTRY)
                    delete entry;
                else
                    MemoryManager::Free(entry);
            } else if (item && mode == CHASH_FREE_ITEM) {
                MemoryManager::Free(item);
            }
            delete reinterpret_cast<CHashItemNode*>(node);
            --m_count;
            node = next;
        }
        m_buckets[b].first = m_buckets[b].last = nullptr;
    }
    m_count = 0;
    // The empty table may take either kind of node again.
    m_ownsNodes = false;
}

// Detaches the node without freeing it. Its hash must be unchanged since insertion, because it
// locates both the bucket and the index slot.
void CHash::Unlink(CHashNode* node) {
    if (m_index) IndexRemove(node);
    CHashLinks& links = Links(node);
    CHashBucket& b = Bucket(node->hash);
    if (links.previous)
        Links(links.previous).next = links.next;
    else
        b.first = links.next;
    if (links.next)
        Links(links.next).previous = links.previous;
    else
        b.last = links.previous;
    links.previous = links.next = nullptr;
    --m_count;
}

// Forgets the nodes without reading or freeing them, so it also works if the user has already
// destroyed them.
void CHash::Reset() {
    std::memset(m_buckets, 0, sizeof(CHashBucket) * static_cast<size_t>(m_mask + 1));
    m_count = 0;
    delete[] m_index;
    m_index = nullptr;
    m_indexMask = 0;
    m_indexUsed = 0;
}

CHashNode* CHash::FirstWithHash(uint32_t hash) const {
    if (m_index) {
        const uint64_t slot = *FindSlot(hash);
        return slot ? NodeOf(slot) : nullptr;
    }
    for (CHashNode* n = Bucket(hash).first; n; n = Links(n).next)
        if (n->hash == hash) return n;
    return nullptr;
}

CHashNode* CHash::First() const {
    if (m_count == 0) return nullptr;
    for (int32_t i = 0; i <= m_mask; ++i)
        if (m_buckets[i].first) return m_buckets[i].first;
    return nullptr;
}

CHashNode* CHash::Last() const {
    if (m_count == 0) return nullptr;
    for (int32_t i = m_mask; i >= 0; --i)
        if (m_buckets[i].last) return m_buckets[i].last;
    return nullptr;
}

// Continues in the chain, then in the next filled bucket, so the order is by bucket and not by
// insertion overall. Fetch the next node before unlinking this one: Unlink clears its links, and
// the rest of the chain would be skipped.
CHashNode* CHash::After(const CHashNode* node) const {
    if (CHashNode* next = Links(node).next) return next;
    for (int32_t i = static_cast<int32_t>(node->hash & static_cast<uint32_t>(m_mask)) + 1; i <= m_mask; ++i)
        if (m_buckets[i].first) return m_buckets[i].first;
    return nullptr;
}

CHashNode* CHash::Before(const CHashNode* node) const {
    if (CHashNode* previous = Links(node).previous) return previous;
    for (int32_t i = static_cast<int32_t>(node->hash & static_cast<uint32_t>(m_mask)) - 1; i >= 0; --i)
        if (m_buckets[i].last) return m_buckets[i].last;
    return nullptr;
}

// ---- The index: linear probing over {hash -> first and last node of that hash} -----------

uint64_t* CHash::FindSlot(uint32_t hash) const {
    // The fingerprint rejects most other hashes without touching a node. It lacks the low 12 bits,
    // so a match is confirmed against the node's full hash.
    const uint64_t fingerprint = FingerprintOf(hash);
    uint32_t i = SlotOf(hash, m_indexMask);
    for (;;) {
        const uint64_t slot = m_index[i];
        if (!slot || ((slot >> POINTER_BITS) == fingerprint && NodeOf(slot)->hash == hash)) return &m_index[i];
        i = (i + 1) & m_indexMask;
    }
}

void CHash::IndexAdd(CHashNode* node) {
    // Keeps at least a quarter of the slots empty, which is what ends the probe loop in FindSlot.
    // With 64 slots, the 49th distinct hash doubles the index. This must precede FindSlot, as
    // growing replaces the array the slot points into.
    if (static_cast<uint64_t>(m_indexUsed + 1) * 4 > static_cast<uint64_t>(m_indexMask + 1) * 3) GrowIndex();
    uint64_t* slot = FindSlot(node->hash);
    node->sameNext = nullptr;
    if (!*slot) {
        *slot = Pack(node, node->hash);
        Links(node).samePrevious = node;  // the only node is its own last
        ++m_indexUsed;
        return;
    }
    // Nodes are only ever appended to the end of their chain, so the node follows every node
    // of its hash already there.
    CHashNode* head = NodeOf(*slot);
    // The first node's samePrevious holds the last node of its hash, so appending needs no walk.
    CHashNode* tail = Links(head).samePrevious;
    tail->sameNext = node;
    Links(node).samePrevious = tail;
    Links(head).samePrevious = node;
}

void CHash::IndexRemove(CHashNode* node) {
    uint64_t* slot = FindSlot(node->hash);
    CHashNode* head = NodeOf(*slot);
    CHashLinks& links = Links(node);
    if (node == head) {
        CHashNode* next = node->sameNext;
        if (next) {
            Links(next).samePrevious = links.samePrevious;  // the tail moves to the new head
            *slot = Pack(next, next->hash);
        } else {
            *slot = 0;
        }
    } else {
        // The node is not the first, so samePrevious is its true predecessor. If it was the last,
        // the first node must learn the new last one.
        links.samePrevious->sameNext = node->sameNext;
        if (node->sameNext)
            Links(node->sameNext).samePrevious = links.samePrevious;
        else
            Links(head).samePrevious = links.samePrevious;
    }
    links.samePrevious = nullptr;
    node->sameNext = nullptr;
    // Other nodes still share this hash, so the slot stays in use.
    if (*slot) return;
    // Backward-shift deletion keeps every probe run unbroken.
    --m_indexUsed;
    uint32_t hole = static_cast<uint32_t>(slot - m_index);
    uint32_t i = hole;
    for (;;) {
        i = (i + 1) & m_indexMask;
        if (!m_index[i]) break;
        // Emptying a slot outright would hide later entries of the same run. With a hole at 5, an
        // entry at 6 whose home is 5 moves back, while one whose home is 6 stays. The full hash is
        // read from the node, so indexed nodes must still be alive.
        const uint32_t home = SlotOf(NodeOf(m_index[i])->hash, m_indexMask);
        // Move the entry into the hole when its home does not lie in (hole, i].
        const bool between = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (!between) {
            m_index[hole] = m_index[i];
            hole = i;
        }
    }
    m_index[hole] = 0;
}

// Each old entry has a distinct hash, so it only needs the next empty slot. The same-hash strings
// live in the nodes and are unaffected.
void CHash::GrowIndex() {
    uint64_t* old = m_index;
    const uint32_t oldSize = m_indexMask + 1;
    const uint32_t size = oldSize * 2;
    m_index = new uint64_t[size]();
    m_indexMask = size - 1;
    for (uint32_t i = 0; i < oldSize; ++i) {
        if (!old[i]) continue;
        uint32_t j = SlotOf(NodeOf(old[i])->hash, m_indexMask);
        while (m_index[j]) j = (j + 1) & m_indexMask;
        m_index[j] = old[i];
    }
    delete[] old;
}

void CHash::BuildIndex() {
    // Doubles until at most three eighths of the slots can be used: 33 nodes give 128. IndexAdd
    // therefore never has to grow the index during the build.
    uint32_t size = 64;
    while (static_cast<uint64_t>(size) * 3 < static_cast<uint64_t>(m_count) * 8) size *= 2;
    m_index = new uint64_t[size]();
    m_indexMask = size - 1;
    m_indexUsed = 0;
    // Chain order within a bucket is the order nodes of one hash must keep.
    for (int32_t b = 0; b <= m_mask; ++b) {
        for (CHashNode* n = m_buckets[b].first; n; n = Links(n).next) {
            Links(n).samePrevious = nullptr;
            n->sameNext = nullptr;
            IndexAdd(n);
        }
    }
}
