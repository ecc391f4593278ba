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
};
