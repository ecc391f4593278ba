#include "world/collision_tree.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "assets/sprite.h"
#include "world/collision.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/path.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/rtree.h"
#include "world/selectors.h"

bool g_CollisionTreeHoldsAll = false;

namespace {

constexpr uint32_t kExcluded = IFLAG_DEAD | IFLAG_DEACTIVATED | IFLAG_IN_COLLISION_TREE | IFLAG_DESTROY_PENDING;
constexpr uint32_t kNotAlive = IFLAG_DEAD | IFLAG_DEACTIVATED | IFLAG_DESTROY_PENDING;

// An ordered set of instances; pushing an instance first takes it off, then puts it at the head.
// The links live in an open-addressing table keyed by instance (linear probing, power-of-two
// size): taking an instance off only unlinks its entry, so the many pushes of a step neither
// allocate nor free. Unlinked entries are dropped whenever the table is rebuilt to grow.
class InstanceOrder {
public:
    void PushHead(CInstance* i) {
        if (m_head == i) return;  // already first: taking it off and back changes nothing
        Remove(i);
        Entry& e = Slot(i);
        e.linked = true;
        e.next = m_head;
        e.previous = nullptr;
        if (m_head) Find(m_head)->previous = i;
        else m_tail = i;
        m_head = i;
        ++m_count;
    }
    void PushTail(CInstance* i) {
        Remove(i);
        Entry& e = Slot(i);
        e.linked = true;
        e.previous = m_tail;
        e.next = nullptr;
        if (m_tail) Find(m_tail)->next = i;
        else m_head = i;
        m_tail = i;
        ++m_count;
    }
    void Remove(CInstance* i) {
        Entry* e = Find(i);
        if (!e || !e->linked) return;
        e->linked = false;
        CInstance* previous = e->previous;
        CInstance* next = e->next;
        if (previous) Find(previous)->next = next;
        else m_head = next;
        if (next) Find(next)->previous = previous;
        else m_tail = previous;
        --m_count;
    }
    CInstance* Head() const { return m_head; }
    CInstance* Next(CInstance* i) const {
        const Entry* e = Find(i);
        return e && e->linked ? e->next : nullptr;
    }
    bool Contains(CInstance* i) const {
        const Entry* e = Find(i);
        return e && e->linked;
    }
    void Clear() {
        m_table.clear();
        m_used = m_count = 0;
        m_head = m_tail = nullptr;
    }

private:
    struct Entry {
        CInstance* key = nullptr;
        CInstance* previous = nullptr;
        CInstance* next = nullptr;
        bool linked = false;
    };
    size_t Home(const CInstance* i) const {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(i) >> 4) * 0x9E3779B97F4A7C15ull) & (m_table.size() - 1);
    }
    Entry* Find(const CInstance* i) const {
        if (m_table.empty()) return nullptr;
        const size_t mask = m_table.size() - 1;
        for (size_t at = Home(i);; at = (at + 1) & mask) {
            const Entry& e = m_table[at];
            if (e.key == i) return const_cast<Entry*>(&e);
            if (!e.key) return nullptr;
        }
    }
    Entry& Slot(CInstance* i) {
        if (Entry* e = Find(i)) return *e;
        if ((m_used + 1) * 2 > m_table.size()) Rebuild();
        const size_t mask = m_table.size() - 1;
        size_t at = Home(i);
        while (m_table[at].key) at = (at + 1) & mask;
        ++m_used;
        m_table[at].key = i;
        return m_table[at];
    }
    // Keeps only the linked entries, in a table at least four times their number.
    void Rebuild() {
        std::vector<Entry> old = std::move(m_table);
        size_t size = 64;
        while (size < (m_count + 1) * 4) size *= 2;
        m_table.assign(size, Entry{});
        m_used = 0;
        const size_t mask = size - 1;
        for (const Entry& e : old) {
            if (!e.key || !e.linked) continue;
            size_t at = Home(e.key);
            while (m_table[at].key) at = (at + 1) & mask;
            m_table[at] = e;
            ++m_used;
        }
    }

    std::vector<Entry> m_table;
    size_t m_used = 0;   // entries with a key, linked or not
    size_t m_count = 0;  // linked entries
    CInstance* m_head = nullptr;
    CInstance* m_tail = nullptr;
};

using CollisionRTree = RTree<CInstance*, 6, 2>;

std::unique_ptr<CollisionRTree> s_tree;
std::unordered_map<CInstance*, RTreeRect> s_stored;  // the rectangle each member was inserted with
InstanceOrder s_moved;
InstanceOrder s_candidates;
int32_t s_passStamp = 0;
bool s_rollbackRunning = false;

CollisionRTree& Tree() {
    if (!s_tree) s_tree = std::make_unique<CollisionRTree>(1024);
    return *s_tree;
}

RTreeRect BoxOf(const CInstance* i) {
    return {{std::min(i->bboxLeft, i->bboxRight), std::min(i->bboxTop, i->bboxBottom)},
            {std::max(i->bboxLeft, i->bboxRight), std::max(i->bboxTop, i->bboxBottom)}};
}

bool IsMember(const CInstance* i) {
    if (i->instanceFlags & kNotAlive) return false;
    const CObject* o = i->object;
    if (!o || !(o->flags & OBJECT_FLAG_IN_COLLISION_TREE)) return false;
    if (s_rollbackRunning && (o->flags & OBJECT_FLAG_MANAGED)) return false;
    return g_CollisionTreeHoldsAll || (o->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) ||
           (i->instanceFlags & IFLAG_SOLID);
}

void RemoveStored(CInstance* i) {
    auto it = s_stored.find(i);
    RTreeRect rect = it != s_stored.end() ? it->second : BoxOf(i);
    if (s_tree && s_tree->RemoveRect(rect, i) && s_tree->Root()->count > 0)
        s_tree->RemoveRect(s_tree->NodeCover(s_tree->Root()), i);
    if (it != s_stored.end()) s_stored.erase(it);
}

void Insert(CInstance* i) {
    RTreeRect rect = BoxOf(i);
    // A box with a NaN or infinite edge would spread into every cover above it: not indexed.
    for (float v : {rect.min[0], rect.min[1], rect.max[0], rect.max[1]})
        if (!std::isfinite(v)) {
            i->instanceFlags &= ~IFLAG_IN_COLLISION_TREE;
            return;
        }
    Tree().InsertRect(rect, i);
    s_stored[i] = rect;
    i->instanceFlags |= IFLAG_IN_COLLISION_TREE;
}

// Indexes an instance for a query (no membership test: the query named it).
void IndexForQuery(CInstance* i) {
    if (i->instanceFlags & kExcluded) return;
    if (s_rollbackRunning && (i->instanceFlags & IFLAG_MANAGED)) return;
    if (i->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(i, false);
    Insert(i);
}

}  // namespace

// ---- Membership -----------------------------------------------------------------------------------------

void CollisionTree_UpdateInstance(CInstance* i) {
    if (!i) return;
    bool inTree = (i->instanceFlags & IFLAG_IN_COLLISION_TREE) != 0;
    if (!inTree && (i->instanceFlags & kNotAlive)) return;
    if (!inTree && !IsMember(i)) return;
    if (inTree) RemoveStored(i);
    Insert(i);
}

void CollisionTree_RemoveInstance(CInstance* i) {
    if (!i) return;
    if (s_tree && (i->instanceFlags & IFLAG_IN_COLLISION_TREE)) RemoveStored(i);
    i->instanceFlags &= ~IFLAG_IN_COLLISION_TREE;
    s_moved.Remove(i);
    s_candidates.Remove(i);
}

void Collision_AddCandidate(CInstance* i) {
    if (i && i->object && (i->object->flags & OBJECT_FLAG_COLLISION_EVENTS)) s_candidates.PushHead(i);
}

void Collision_MarkMoved(CInstance* i) {
    if (!i || !i->object) return;
    if ((i->object->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) ||
        (i->instanceFlags & IFLAG_SOLID))
        s_moved.PushHead(i);
    Collision_AddCandidate(i);
}

void CollisionTree_AddInstance(CInstance* i) {
    Tree();
    Compute_BoundingBox(i, true);
    Collision_AddCandidate(i);
}

void CollisionTree_FlushMoved() {
    while (CInstance* i = s_moved.Head()) {
        s_moved.Remove(i);
        if (i->instanceFlags & kNotAlive) continue;
        Compute_BoundingBox(i, true);
    }
}

namespace {

// An empty tree, in the nodes of the one before when there is one (a room change or a sweep
// rebuilds it, and a new tree's first block is a few hundred kilobytes to allocate and fill).
void EmptyTree() {
    if (s_tree)
        s_tree->Clear();
    else
        s_tree = std::make_unique<CollisionRTree>(1024);
}

}  // namespace

void CollisionTree_Reset() {
    EmptyTree();
    s_stored.clear();
    s_moved.Clear();
    s_candidates.Clear();
}

void CollisionTree_Rebuild(bool clearObjectFlags) {
    EmptyTree();
    s_stored.clear();
    if (!g_CurrentRoom) return;
    if (clearObjectFlags)
        for (int32_t k = 0; k < Object_Count(); ++k)
            if (CObject* o = Object_Find(k)) o->flags &= ~OBJECT_FLAG_COLLISION_TARGET;
    for (CInstance* i = g_CurrentRoom->active.Head(); i; i = i->roomNext) {
        i->instanceFlags &= ~IFLAG_IN_COLLISION_TREE;
        i->instanceFlags |= IFLAG_BBOX_DIRTY;
        if (i->object && ((i->object->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) ||
                          (i->instanceFlags & IFLAG_SOLID))) {
            s_moved.PushHead(i);
            Collision_AddCandidate(i);
        }
        if (!(i->instanceFlags & kExcluded) && i->object && (i->object->flags & OBJECT_FLAG_IN_COLLISION_TREE))
            Compute_BoundingBox(i, true);
    }
    for (CInstance* i = g_CurrentRoom->deactivated.Head(); i; i = i->roomNext)
        i->instanceFlags &= ~IFLAG_IN_COLLISION_TREE;
}

// The rooms module's calls: a room cleared or swept rebuilds the tree; room and game end drop it.
void Room_RebuildCollisionTree() {
    g_CollisionTreeHoldsAll = false;
    CollisionTree_Rebuild(true);
}
void Room_DropCollisionTree() {
    g_CollisionTreeHoldsAll = false;  // an emptied tree holds no instance
    CollisionTree_Reset();
}

int32_t CollisionTree_PrepareSelector(int32_t selector, CObject** out) {
    // An object index whose object has no instances, or that names none: nothing can match. Told
    // by the marks beside the object table, without reading the object.
    if (!s_rollbackRunning && selector >= 0 && selector < INSTANCE_ID_BASE && !Object_MayHaveInstances(selector)) {
        if (out) *out = Object_Find(selector);
        return -1;
    }
    CObject* object = selector >= 0 && selector < INSTANCE_ID_BASE ? Object_Find(selector) : nullptr;
    if (out) *out = nullptr;
    if ((s_rollbackRunning && object && (object->flags & OBJECT_FLAG_MANAGED)) || selector >= INSTANCE_ID_BASE)
        return 2;
    // Every instance, while managed ones are out of the tree: tested one by one.
    if (s_rollbackRunning && selector == -3) return 2;
    if (selector == -3) {
        if (g_CollisionTreeHoldsAll) return 1;
        g_CollisionTreeHoldsAll = true;
        Tree();
        for (int32_t k = 0; k < Object_Count(); ++k) {
            CObject* o = Object_Find(k);
            if (!o || (o->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET))) continue;
            o->flags |= OBJECT_FLAG_COLLISION_TARGET;
            for (auto* n = o->directInstances.First(); n; n = n->next) {
                CInstance* i = n->item;
                if (!Instance_CollisionSprite(i)) continue;
                IndexForQuery(i);
            }
        }
        return 1;
    }
    if (!object) return -1;
    if (out) *out = object;
    if (object->allInstances.Count() == 0) return -1;
    Tree();
    if (object->allInstances.Count() < s_tree->Root()->level) return 2;
    if ((object->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) || g_CollisionTreeHoldsAll)
        return 1;
    Object_MarkCollisionTarget(object);
    for (auto* n = object->allInstances.First(); n; n = n->next) IndexForQuery(n->item);
    return 1;
}

void CollisionTree_Search(float left, float top, float right, float bottom, bool (*visit)(CInstance*, void*),
                          void* user) {
    if (!s_tree) return;
    RTreeRect rect{{std::min(left, right), std::min(top, bottom)}, {std::max(left, right), std::max(top, bottom)}};
    s_tree->Search(rect, [&](CInstance* i) { return visit(i, user); });
}

bool CollisionTree_SegmentMayMeet(float minx, float miny, float maxx, float maxy, float x1, float y1, float x2,
                                  float y2) {
    // From the left end: (sx, sy) to (ex, ey).
    const bool leftFirst = x1 < x2;
    const float sx = leftFirst ? x1 : x2, sy = leftFirst ? y1 : y2;
    const float ex = leftFirst ? x2 : x1, ey = leftFirst ? y2 : y1;
    if (sx >= maxx + 1 || ex < minx) return false;
    const float bottom = maxy + 1;
    if (std::min(sy, ey) >= bottom || miny > std::max(sy, ey)) return false;
    // The segment's heights where it enters and leaves the rectangle's columns (sx < minx means ex > sx).
    const float ly = sx < minx ? sy + (minx - sx) * (ey - sy) / (ex - sx) : sy;
    const float from = std::max(minx, sx);
    const float ry = maxx < ex && ex != from ? ey + (maxx - ex) * (ey - ly) / (ex - from) : ey;
    if (miny > ly && miny > ry) return false;
    return !(bottom <= ly && bottom <= ry);
}

void CollisionTree_SearchSegment(float x1, float y1, float x2, float y2, bool (*visit)(CInstance*, void*), void* user) {
    if (!s_tree) return;
    s_tree->SearchWhere(
        [&](const RTreeRect& r) { return CollisionTree_SegmentMayMeet(r.min[0], r.min[1], r.max[0], r.max[1], x1, y1, x2, y2); },
        [&](CInstance* i) { return visit(i, user); });
}

int32_t CollisionTree_RootLevel() { return s_tree ? s_tree->Root()->level : -1; }
bool CollisionTree_Exists() { return s_tree != nullptr; }

std::vector<CInstance*> Collision_Candidates() {
    std::vector<CInstance*> out;
    for (CInstance* i = s_candidates.Head(); i; i = s_candidates.Next(i)) out.push_back(i);
    return out;
}

// ---- The collision pass -----------------------------------------------------------------------------------

namespace {

struct Pair {
    CInstance* candidate;
    CInstance* found;
};
std::vector<Pair> s_pairs;

void BackToPrevious(CInstance* i) {
    i->SetPosition(i->xprevious, i->yprevious);
    if (i->pathTimeline) i->SetPathPosition(i->pathTimeline->pathPositionPrevious);
}

void HandleOverlap(CInstance* c, CInstance* t);

void HandlePair(CInstance* c, CInstance* t) {
    if (!Collision_Instance(c, t, false)) return;
    if ((c->instanceFlags & IFLAG_DEACTIVATED) || (t->instanceFlags & IFLAG_DEACTIVATED)) return;
    Collision_AddCandidate(t);
    HandleOverlap(c, t);
}

// Push-back of solids, the two Collision events and the solids' re-test.
void HandleOverlap(CInstance* c, CInstance* t) {
    bool solid = ((c->instanceFlags | t->instanceFlags) & IFLAG_SOLID) != 0;
    if (solid) {
        BackToPrevious(c);
        BackToPrevious(t);
    }
    PerformInstanceEvent(c, t, EVENT_COLLISION, t->objectIndex);
    PerformInstanceEvent(t, c, EVENT_COLLISION, c->objectIndex);
    if (solid) {
        Instance_AdvancePath(c);
        Instance_AdvancePath(t);
        c->SetPosition(c->x + c->hspeed, c->y + c->vspeed);
        t->SetPosition(t->x + t->hspeed, t->y + t->vspeed);
        if (Collision_Instance(c, t, true)) {
            BackToPrevious(c);
            BackToPrevious(t);
        }
    }
}

bool HasEventFor(const CInstance* a, const CInstance* b) {
    return a->object && Object_GetEvent(a->object, EVENT_COLLISION, b->objectIndex) != nullptr;
}

// With managed instances out of the tree, every pair of instances of two objects that have a
// Collision event between them, one of them managed, is tested directly, in the pair set's order.
void HandleManagedPairs() {
    ObjectLists_ForEachColPair(
        [](int32_t a, int32_t b, void*) {
            CObject* first = Object_Find(a);
            CObject* second = Object_Find(b);
            if (!first || !second || !((first->flags | second->flags) & OBJECT_FLAG_MANAGED)) return;
            std::vector<CInstance*> lhs, rhs;
            for (auto* n = first->directInstances.First(); n; n = n->next) lhs.push_back(n->item);
            for (auto* n = second->directInstances.First(); n; n = n->next) rhs.push_back(n->item);
            // Instances of one object pair up once each, as in the tree's pass.
            for (size_t k = 0; k < lhs.size(); ++k)
                for (size_t m = a == b ? k + 1 : 0; m < rhs.size(); ++m) {
                    CInstance* c = lhs[k];
                    CInstance* d = rhs[m];
                    if (c == d || ((c->instanceFlags | d->instanceFlags) & kNotAlive)) continue;
                    if (!Collision_Instance(c, d, true)) continue;
                    HandleOverlap(c, d);
                }
        },
        nullptr);
}

}  // namespace

void Collision_ExcludeManaged() {
    s_rollbackRunning = true;
    CollisionTree_Rebuild(true);
}

void Collision_IncludeManaged() {
    s_rollbackRunning = false;
    CollisionTree_Rebuild(true);
}

bool Collision_ManagedExcluded() { return s_rollbackRunning; }

void HandleCollision() {
    s_pairs.clear();
    std::vector<CInstance*> keep;
    if (s_tree) {
        CollisionTree_FlushMoved();
        while (CInstance* c = s_candidates.Head()) {
            s_candidates.Remove(c);
            if (c->instanceFlags & kNotAlive) continue;
            // A managed candidate's pairs are all tested by the direct part below.
            if (s_rollbackRunning && (c->instanceFlags & IFLAG_MANAGED)) continue;
            RTreeRect rect = BoxOf(c);
            s_tree->Search(rect, [&](CInstance* t) {
                if (t == c || t->collisionPassStamp == s_passStamp) return true;
                if (HasEventFor(c, t) || HasEventFor(t, c)) s_pairs.push_back({c, t});
                return true;
            });
            if (c->instanceFlags & IFLAG_PRECISE_MASK) {
                const CSprite* s = Instance_CollisionSprite(c);
                if (s && s->num_subimages > 1) keep.push_back(c);
            }
            c->collisionPassStamp = s_passStamp;
        }
    }
    ++s_passStamp;
    s_candidates.Clear();
    for (CInstance* i : keep) s_candidates.PushTail(i);
    size_t count = s_pairs.size();
    for (size_t k = 0; k < count; ++k) HandlePair(s_pairs[k].candidate, s_pairs[k].found);
    if (s_rollbackRunning) HandleManagedPairs();
}
