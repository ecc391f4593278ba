// CHash: the engine's chained hash table. A fixed number of buckets (chosen at creation,
// never grown); the bucket of a hash is hash AND (bucket count - 1); each bucket is a two-way
// chain in insertion order. The iteration order (buckets ascending, chains first to last) is
// visible to scripts, so it never depends on anything but the hashes and the insertion order.
//
// Long chains stay cheap to search: once the table holds more than a few nodes, an index
// beside the chains maps each hash to the nodes that carry it, in chain order, so a lookup
// visits only nodes of its own hash and finds the same first match as a chain walk.
#pragma once

#include <cstdint>

#include "runtime/value.h"

// A node holds what a lookup reads (the next node of the same hash and the hash); its chain
// links lie a fixed distance away (the table's links offset), so that users can keep the
// lookup fields and the links on different cache lines.
struct CHashNode {
    // Nodes of the same hash, in chain order (only while the index exists).
    CHashNode* sameNext = nullptr;
    uint32_t hash = 0;
    uint32_t spare = 0;
};

struct CHashLinks {
    CHashNode* previous = nullptr;
    CHashNode* next = nullptr;
    // While the index exists: the node before in its hash's list; the first node's is the
    // last one of its hash.
    CHashNode* samePrevious = nullptr;
};

// The node CHash makes itself for an item it is given (the item form below): the lookup fields,
// the chain links right after them (the default links offset) and the item.
struct CHashItemNode {
    CHashNode node;
    CHashLinks links;
    void* item = nullptr;
};

// The item of the entry clearing modes 1 and 3: a key and a value, released when cleared.
struct CHashEntry {
    RValue key;
    RValue value;
};

// What Clear does with each node's item.
enum CHashClearMode : int32_t {
    CHASH_KEEP_ITEM = 0,       // the item is left alone
    CHASH_DELETE_ENTRY = 1,    // a CHashEntry made with new: key and value released, then deleted
    CHASH_FREE_ITEM = 2,       // memory from MemoryManager::Alloc: freed
    CHASH_FREE_ENTRY = 3,      // a CHashEntry in MemoryManager memory: key and value released, then freed
};

struct CHashBucket {
    CHashNode* first;
    CHashNode* last;
};

class CHash {
public:
    // bucketCount must be at least 1. linksOffset: the distance from a node to its links.
    explicit CHash(int32_t bucketCount, int64_t linksOffset = sizeof(CHashNode));
    ~CHash();
    CHash(const CHash&) = delete;
    CHash& operator=(const CHash&) = delete;

    // Links the node (owned by the caller) at the end of its bucket's chain; count + 1.
    void Insert(CHashNode* node, uint32_t hash);

    // The item form, for tables made with the default links offset: the table makes and owns
    // the nodes. Insert appends a node for (hash, item) at the end of its bucket (null, nothing
    // added, on a table whose nodes are its user's); FindItem gives the item of the first node
    // with the hash, RemoveItem unlinks and frees that node and gives its item (null: none).
    CHashNode* Insert(uint32_t hash, void* item);
    void* FindItem(uint32_t hash) const;
    void* RemoveItem(uint32_t hash);
    static void* Item(const CHashNode* node) { return reinterpret_cast<const CHashItemNode*>(node)->item; }
    // Empties every bucket, the last bucket first and each chain from its first node: each
    // node's item is treated as `mode` says, then the node is freed and the count drops by one.
    // On a table whose nodes are its user's, the nodes are only forgotten (Reset).
    void Clear(int32_t mode);
    // Unlinks the node (the caller frees it); count - 1.
    void Unlink(CHashNode* node);
    // Forgets every node without touching them (the caller has freed them); count 0.
    void Reset();

    // The first node with this hash in chain order, then the following ones through sameNext
    // (only while the index exists; else walk the bucket).
    CHashNode* FirstWithHash(uint32_t hash) const;
    bool Indexed() const { return m_index != nullptr; }

    CHashNode* First() const;
    CHashNode* Last() const;
    // The node after (before) this one in iteration order.
    CHashNode* After(const CHashNode* node) const;
    CHashNode* Before(const CHashNode* node) const;

    CHashLinks& Links(const CHashNode* node) const {
        return *reinterpret_cast<CHashLinks*>(reinterpret_cast<char*>(const_cast<CHashNode*>(node)) + m_linksOffset);
    }
    // The next node of the same bucket's chain.
    CHashNode* Next(const CHashNode* node) const { return Links(node).next; }

    int32_t Count() const { return m_count; }
    int32_t BucketCount() const { return m_mask + 1; }
    CHashBucket& Bucket(uint32_t hash) const { return m_buckets[hash & static_cast<uint32_t>(m_mask)]; }

private:
    // An index slot is one word: 0 when empty, else the first node of a hash (its address
    // shifted right by 3) with the top 20 bits of the hash above it, so that a probe reads
    // a node only when those bits match.
    using IndexSlot = uint64_t;
    uint64_t* FindSlot(uint32_t hash) const;
    void IndexAdd(CHashNode* node);
    void IndexRemove(CHashNode* node);
    void BuildIndex();
    void GrowIndex();

    CHashBucket* m_buckets;
    int64_t m_linksOffset;
    int32_t m_mask;
    int32_t m_count = 0;
    IndexSlot* m_index = nullptr;
    uint32_t m_indexMask = 0;
    int32_t m_indexUsed = 0;  // distinct hashes in the index
    bool m_indexOff = false;  // a node lay where a slot cannot name it: chains only
    bool m_ownsNodes = false; // nodes made by the item form
};
