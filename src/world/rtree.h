// A two-dimensional R-tree over closed float rectangles (Guttman's R-tree, quadratic split), with
// nodes taken from pooled blocks. Touching rectangles overlap.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// The bounds must stay four adjacent floats with min first: RTreeRect_Load reads them all in one
// load that starts at min.
struct RTreeRect {
    float min[2];
    float max[2];
};

inline bool RTreeRect_Overlap(const RTreeRect& a, const RTreeRect& b) {
    // Overlap is the absence of a gap on both axes. A comparison with a NaN finds no gap, so a
    // rectangle whose bounds are all NaN overlaps everything.
    return !(a.min[0] > b.max[0] || b.min[0] > a.max[0] || a.min[1] > b.max[1] || b.min[1] > a.max[1]);
}

// RTreeRect_Overlap(query, b) with the query's rectangle held in a register (min x, min y, max x,
// max y): its four comparisons made at once, with no branch between them (a search tests every
// branch of each node it enters, and their outcomes follow no pattern a predictor could learn).
// A comparison with a NaN is false in both forms.
inline __m128 RTreeRect_Load(const RTreeRect& r) { return _mm_loadu_ps(r.min); }
inline bool RTreeRect_OverlapQuery(__m128 query, const RTreeRect& b) {
    const __m128 rect = RTreeRect_Load(b);
    // Pairs the lanes for the four gap tests: query min against rect max, then rect min against
    // query max. Both shuffles must keep the same pairing.
    const __m128 mins = _mm_shuffle_ps(query, rect, _MM_SHUFFLE(1, 0, 1, 0));  // a.min0, a.min1, b.min0, b.min1
    const __m128 maxs = _mm_shuffle_ps(rect, query, _MM_SHUFFLE(3, 2, 3, 2));  // b.max0, b.max1, a.max0, a.max1
    // A set bit is a gap. For a query of 0..2 by 0..2 and a rect of 3..5 by 0..2, only the third
    // lane is set (3 > 2), so they do not overlap.
    return _mm_movemask_ps(_mm_cmpgt_ps(mins, maxs)) == 0;
}
inline RTreeRect RTreeRect_Union(const RTreeRect& a, const RTreeRect& b) {
    return {{std::min(a.min[0], b.min[0]), std::min(a.min[1], b.min[1])},
            {std::max(a.max[0], b.max[0]), std::max(a.max[1], b.max[1])}};
}
inline float RTreeRect_Area(const RTreeRect& r) { return (r.max[0] - r.min[0]) * (r.max[1] - r.min[1]); }

// A split shares out MaxNodes + 1 entries, so both halves can reach MinNodes only while 2 *
// MinNodes <= MaxNodes + 1; the defaults give 4 <= 7.
template <typename Data, int MaxNodes = 6, int MinNodes = 2>
class RTree {
public:
    struct Node;
    struct Branch {
        RTreeRect rect;
        Node* child = nullptr;
        Data data{};
    };
    struct Node {
        int32_t count = 0;
        // Height above the leaves, by which InsertRec knows where to stop. NewNode leaves it at
        // -1, so its caller has to set it.
        int32_t level = -1;
        Branch branch[MaxNodes];
        Node* nextFree = nullptr;
        bool IsLeaf() const { return level == 0; }
    };

    explicit RTree(int32_t nodesPerBlock = 1024) : m_blockSize(nodesPerBlock) {
        m_root = NewNode();
        m_root->level = 0;
    }
    virtual ~RTree() = default;
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // Empties the tree; its first block of nodes stays for what is inserted next.
    void Clear() {
        if (m_blocks.size() > 1) m_blocks.resize(1);
        m_used = 0;
        // The free list must go too: its nodes lie in released blocks or in the kept one, which
        // NewNode now hands out again from the start.
        m_free = nullptr;
        m_root = NewNode();
        m_root->level = 0;
    }

    const Node* Root() const { return m_root; }

    // Inserts data (level 0) or a child node; true when the root was split.
    bool InsertRect(const RTreeRect& rect, Data data, int32_t level = 0) {
        Branch b;
        b.rect = rect;
        b.data = data;
        return InsertBranch(b, level);
    }

    // Removes the leaf entry with that data, searching subtrees overlapping rect; true when not found.
    bool RemoveRect(const RTreeRect& rect, Data data) {
        std::vector<Node*> reinsert;
        if (RemoveRec(rect, data, m_root, reinsert)) return true;
        for (auto it = reinsert.rbegin(); it != reinsert.rend(); ++it) {
            Node* n = *it;
            // Entries go back in at the level of the node they came from, so reinserted subtrees
            // keep their leaves at the common depth.
            for (int32_t k = 0; k < n->count; ++k) InsertBranch(n->branch[k], n->level);
            // Freed only once its entries are copied out: an insertion can split a node, and
            // NewNode would then hand out and reset this one.
            FreeNode(n);
        }
        // An inner root with one child is a level without a choice, so the child takes its place.
        if (m_root->count == 1 && !m_root->IsLeaf()) {
            Node* old = m_root;
            m_root = old->branch[0].child;
            FreeNode(old);
        }
        return false;
    }

    // Calls visit(data) for every entry overlapping rect until it returns false; returns the count.
    template <typename Visit>
    int32_t Search(const RTreeRect& rect, Visit&& visit) const {
        int32_t found = 0;
        SearchRec(m_root, rect, visit, found);
        return found;
    }

    // Calls visit(data) for every entry whose rectangle passes enter(rect), descending only into
    // nodes whose rectangles pass it too, until visit returns false; returns the count.
    template <typename Enter, typename Visit>
    int32_t SearchWhere(Enter&& enter, Visit&& visit) const {
        int32_t found = 0;
        SearchWhereRec(m_root, enter, visit, found);
        return found;
    }

    // Reads branch 0 unconditionally, so the node must hold at least one entry.
    RTreeRect NodeCover(const Node* n) const {
        RTreeRect r = n->branch[0].rect;
        for (int32_t k = 1; k < n->count; ++k) r = RTreeRect_Union(r, n->branch[k].rect);
        return r;
    }

private:
    // The tree gains height only here, at the top, which keeps all leaves at the same depth. After
    // a split the old root holds one part of its entries and split the other, and both become
    // children of a new root.
    bool InsertBranch(const Branch& b, int32_t level) {
        Node* split = nullptr;
        if (!InsertRec(b, m_root, &split, level)) return false;
        Node* root = NewNode();
        root->level = m_root->level + 1;
        root->branch[0] = {NodeCover(m_root), m_root, Data{}};
        root->branch[1] = {NodeCover(split), split, Data{}};
        root->count = 2;
        m_root = root;
        return true;
    }

    bool InsertRec(const Branch& b, Node* node, Node** newNode, int32_t level) {
        if (node->level > level) {
            int32_t i = PickBranch(b.rect, node);
            Node* other = nullptr;
            if (!InsertRec(b, node->branch[i].child, &other, level)) {
                // Without a split the child only gained b, so widening its rectangle is enough.
                node->branch[i].rect = RTreeRect_Union(b.rect, node->branch[i].rect);
                return false;
            }
            // The split moved entries out of this child, so its cover is rebuilt and may shrink.
            // The new sibling needs a branch of its own, which can split this node in turn.
            node->branch[i].rect = NodeCover(node->branch[i].child);
            Branch nb{NodeCover(other), other, Data{}};
            return AddBranch(nb, node, newNode);
        }
        return AddBranch(b, node, newNode);
    }

    bool AddBranch(const Branch& b, Node* node, Node** newNode) {
        if (node->count < MaxNodes) {
            node->branch[node->count++] = b;
            return false;
        }
        SplitNode(node, b, newNode);
        return true;
    }

    // Takes the branch that grows least, then the smaller one on a tie. For 5..6 by 0..1, a branch
    // of 0..4 by 0..4 grows from 16 to 24 (8) and one of 10..12 by 0..2 from 4 to 14 (10), so the
    // first wins.
    int32_t PickBranch(const RTreeRect& r, const Node* node) const {
        int32_t best = 0;
        float bestIncrease = 0, bestArea = 0;
        for (int32_t k = 0; k < node->count; ++k) {
            float area = RTreeRect_Area(node->branch[k].rect);
            float increase = RTreeRect_Area(RTreeRect_Union(r, node->branch[k].rect)) - area;
            if (k == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
                best = k;
                bestIncrease = increase;
                bestArea = area;
            }
        }
        return best;
    }

    // The node is refilled in place, so its entries are copied out first. Reusing it for group 0
    // keeps the parent's pointer to it valid.
    void SplitNode(Node* node, const Branch& extra, Node** newNode) {
        constexpr int32_t total = MaxNodes + 1;
        Branch buffer[total];
        for (int32_t k = 0; k < MaxNodes; ++k) buffer[k] = node->branch[k];
        buffer[MaxNodes] = extra;
        int32_t group[total];
        ChoosePartition(buffer, group);
        Node* other = NewNode();
        other->level = node->level;
        node->count = 0;
        for (int32_t k = 0; k < total; ++k) {
            Node* target = group[k] == 0 ? node : other;
            target->branch[target->count++] = buffer[k];
        }
        *newNode = other;
    }

    void ChoosePartition(const Branch* buffer, int32_t* group) {
        constexpr int32_t total = MaxNodes + 1;
        float area[total];
        RTreeRect cover = buffer[0].rect;
        for (int32_t k = 0; k < total; ++k) {
            area[k] = RTreeRect_Area(buffer[k].rect);
            cover = RTreeRect_Union(cover, buffer[k].rect);
            group[k] = -1;
        }
        // Seeds: the pair that would waste the most area together.
        float worst = -RTreeRect_Area(cover) - 1;
        int32_t seed0 = 0, seed1 = 1;
        for (int32_t i = 0; i < total - 1; ++i)
            for (int32_t j = i + 1; j < total; ++j) {
                // Unit squares at x 0 and x 9 in one row have a union of 10 by 1 and waste 10 - 1
                // - 1 = 8. Overlapping pairs can come out negative, which is why worst starts
                // below the negated area of the whole cover.
                float waste = RTreeRect_Area(RTreeRect_Union(buffer[i].rect, buffer[j].rect)) - area[i] - area[j];
                if (waste > worst) {
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                }
            }
        RTreeRect groupCover[2];
        float groupArea[2] = {0, 0};
        int32_t count[2] = {0, 0};
        auto assign = [&](int32_t k, int32_t g) {
            group[k] = g;
            groupCover[g] = count[g] == 0 ? buffer[k].rect : RTreeRect_Union(groupCover[g], buffer[k].rect);
            groupArea[g] = RTreeRect_Area(groupCover[g]);
            ++count[g];
        };
        assign(seed0, 0);
        assign(seed1, 1);
        // Stops early once a group is so large that the other needs all remaining entries to reach
        // MinNodes; with the defaults that is at 5 of 7.
        while (count[0] + count[1] < total && count[0] < total - MinNodes && count[1] < total - MinNodes) {
            float bestDiff = -1;
            int32_t chosen = -1, chosenGroup = 0;
            for (int32_t k = 0; k < total; ++k) {
                if (group[k] >= 0) continue;
                float g0 = RTreeRect_Area(RTreeRect_Union(buffer[k].rect, groupCover[0])) - groupArea[0];
                float g1 = RTreeRect_Area(RTreeRect_Union(buffer[k].rect, groupCover[1])) - groupArea[1];
                // Positive when group 0 would grow less. The entry with the largest difference
                // either way is placed first, and ties go to the group with fewer entries.
                float diff = g1 - g0;
                int32_t g = diff >= 0 ? 0 : 1;
                diff = diff < 0 ? -diff : diff;
                if (diff > bestDiff || (diff == bestDiff && count[g] < count[chosenGroup])) {
                    bestDiff = diff;
                    chosen = k;
                    chosenGroup = g;
                }
            }
            assign(chosen, chosenGroup);
        }
        if (count[0] + count[1] < total) {
            // The remaining entries go to the group below the limit: with counts 5 and 1, the
            // seventh entry makes them 5 and 2.
            int32_t g = count[0] >= total - MinNodes ? 1 : 0;
            for (int32_t k = 0; k < total; ++k)
                if (group[k] < 0) assign(k, g);
        }
    }

    // True when not found.
    bool RemoveRec(const RTreeRect& rect, Data data, Node* node, std::vector<Node*>& reinsert) {
        if (node->IsLeaf()) {
            // Data alone decides the match and the first match ends the search, so one call
            // removes one of several equal entries.
            for (int32_t k = 0; k < node->count; ++k)
                if (node->branch[k].data == data) {
                    node->branch[k] = node->branch[--node->count];
                    return false;
                }
            return true;
        }
        for (int32_t k = 0; k < node->count; ++k) {
            if (!RTreeRect_Overlap(rect, node->branch[k].rect)) continue;
            Node* child = node->branch[k].child;
            // Sibling rectangles can overlap, so a miss in one subtree settles nothing and the
            // next is tried.
            if (RemoveRec(rect, data, child, reinsert)) continue;
            if (child->count >= MinNodes) {
                node->branch[k].rect = NodeCover(child);
            } else {
                // An underfull child is unlinked here and its entries are left to RemoveRect. The
                // root is never a child, so it may hold fewer than MinNodes.
                reinsert.push_back(child);
                node->branch[k] = node->branch[--node->count];
            }
            return false;
        }
        return true;
    }

    // The count is raised before visit runs, so the entry that stops the search is included. The
    // loop indexes live nodes, so visit must not insert or remove.
    template <typename Visit>
    bool SearchRec(const Node* node, const RTreeRect& rect, Visit& visit, int32_t& found) const {
        const __m128 query = RTreeRect_Load(rect);
        for (int32_t k = 0; k < node->count; ++k) {
            if (!RTreeRect_OverlapQuery(query, node->branch[k].rect)) continue;
            if (node->IsLeaf()) {
                ++found;
                if (!visit(node->branch[k].data)) return false;
            } else if (!SearchRec(node->branch[k].child, rect, visit, found)) {
                return false;
            }
        }
        return true;
    }

    template <typename Enter, typename Visit>
    bool SearchWhereRec(const Node* node, Enter& enter, Visit& visit, int32_t& found) const {
        for (int32_t k = 0; k < node->count; ++k) {
            // For a complete result, enter must accept a node's rectangle whenever it accepts one
            // inside it; a test such as "narrower than 10" would cut off whole subtrees.
            if (!enter(node->branch[k].rect)) continue;
            if (node->IsLeaf()) {
                ++found;
                if (!visit(node->branch[k].data)) return false;
            } else if (!SearchWhereRec(node->branch[k].child, enter, visit, found)) {
                return false;
            }
        }
        return true;
    }

    Node* NewNode() {
        Node* n;
        if (m_free) {
            n = m_free;
            m_free = n->nextFree;
        } else {
            if (m_blocks.empty() || m_used == m_blockSize) {
                // Each block is its own array, so growing m_blocks moves the owning pointers but
                // no node, and Node pointers stay valid.
                m_blocks.emplace_back(new Node[m_blockSize]);
                m_used = 0;
            }
            n = &m_blocks.back()[m_used++];
        }
        n->count = 0;
        n->level = -1;
        n->nextFree = nullptr;
        return n;
    }
    void FreeNode(Node* n) {
        n->nextFree = m_free;
        m_free = n;
    }

    int32_t m_blockSize;
    std::vector<std::unique_ptr<Node[]>> m_blocks;
    // Counts the nodes handed out from the last block only.
    int32_t m_used = 0;
    Node* m_free = nullptr;
    Node* m_root = nullptr;
};
