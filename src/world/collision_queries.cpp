/*
 * Answers which instances a point, shape or placed caller touches, and builds stepwise moves and
 * bounces on those answers. A selector picks the candidates, either by a direct walk or through
 * the collision tree, and a callback tests each one. A hit is returned at once, or, when the
 * caller passes a list, every hit is appended and the return value stays null. Placement queries
 * move the calling instance for the length of the test and then restore it. The move commands
 * share one blocked-or-free check built on these queries, so they see the same collisions as the
 * queries do.
 */
#include "world/collision_queries.h"

#include <algorithm>
#include <cmath>

#include "runtime/error.h"
#include "runtime/object.h"
#include "world/collision.h"
#include "world/collision_tree.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/selectors.h"

namespace {

// Any one of these flags is enough to keep an instance out of the query results.
constexpr uint32_t kNotLive = IFLAG_DEAD | IFLAG_DEACTIVATED | IFLAG_DESTROY_PENDING;

bool Qualifies(const CInstance* i) { return i && i->objectKind == OBJECT_KIND_INSTANCE && !(i->instanceFlags & kNotLive); }

// The quiet conversion: null or another kind of object gives null with no report. Queries use it
// because they can run without a calling instance.
CInstance* AsInstance(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}

// For commands that need a position or a mask of their own. It reports the error but still returns
// null, so the caller must check.
CInstance* RequireInstance(VXObjectBase* self) {
    CInstance* i = AsInstance(self);
    if (!i) Runtime_ReportError("current self is not an instance");
    return i;
}

// The tree search finds entries by place, not by selector, so each one is checked here. The order
// matters: SELECTOR_ALL is tested before the value is read as an id or an object index, and an
// object index also accepts instances whose object descends from it.
bool Matches(const CInstance* i, int32_t selector) {
    if (selector == SELECTOR_ALL) return true;
    if (selector >= INSTANCE_ID_BASE) return i->id == selector;
    return i->objectIndex == selector || (i->object && Object_IsAncestor(i->object, selector));
}

// Walks the instances a selector names, stopping when visit returns true.
template <typename Visit>
void WalkSelector(int32_t selector, Visit&& visit) {
    if (!g_CurrentRoom) return;
    if (selector == SELECTOR_ALL) {
        for (CInstance* i = g_CurrentRoom->active.Head(); i;) {
            // The successor is read before the visit, so the walk does not depend on this
            // instance's link afterwards. The object loop below reads its link after the visit, so
            // a visitor must not unlink the node it is given.
            CInstance* next = i->roomNext;
            if (visit(i)) return;
            i = next;
        }
        return;
    }
    if (selector >= INSTANCE_ID_BASE) {
        // An id names one instance at most, so the visitor's answer does not matter here.
        if (CInstance* i = CInstance_FindById(selector)) visit(i);
        return;
    }
    CObject* object = Object_Find(selector);
    if (!object) return;
    for (auto* n = object->allInstances.First(); n; n = n->next)
        if (visit(n->item)) return;
}

// The direct walk of a query: the first hit, or every hit into the list.
template <typename Test>
CInstance* DirectQuery(CInstance* caller, int32_t selector, bool notme, InstanceHits* list, Test&& test) {
    if (!g_CurrentRoom) return nullptr;
    // With notme, a selector that is the caller's own id can match nothing else, so the walk is
    // skipped.
    if (notme && caller && selector >= INSTANCE_ID_BASE && selector == caller->id) return nullptr;
    CInstance* result = nullptr;
    WalkSelector(selector, [&](CInstance* i) {
        if (!Qualifies(i) || (notme && i == caller)) return false;
        if (!test(i)) return false;
        // Returning false after storing the hit keeps the walk going. The result therefore stays
        // null even when the list has grown, and callers that pass a list must look at the list.
        if (list) {
            list->push_back(i);
            return false;
        }
        result = i;
        return true;
    });
    return result;
}

struct TreeQuery {
    CInstance* caller;
    int32_t selector;
    bool notme;
    InstanceHits* list;
    CInstance* result;
};

// A query through the tree when the selector allows it, else the direct walk. With a segment
// the tree is searched along it (a line query), else with the rectangle.
template <typename Test>
CInstance* TreeOrDirect(CInstance* caller, float left, float top, float right, float bottom, int32_t selector,
                        bool notme, InstanceHits* list, Test&& test, const float* segment = nullptr) {
    CObject* object = nullptr;
    // The code chooses the route: -1 means there is nothing to search, 2 asks for the direct walk,
    // and the rest goes through the tree.
    int32_t how = CollisionTree_PrepareSelector(selector, &object);
    if (how == -1) return nullptr;
    if (how == 2) return DirectQuery(caller, selector, notme, list, test);
    CollisionTree_FlushMoved();
    if (notme && caller && selector >= INSTANCE_ID_BASE && selector == caller->id) return nullptr;
    CInstance* result = nullptr;
    // The search takes a plain function pointer, which cannot capture, so the state travels
    // through the user pointer. It points at locals of this call and must not be kept after the
    // search returns.
    struct Context {
        CInstance* caller;
        int32_t selector;
        bool notme;
        InstanceHits* list;
        CInstance** result;
        Test* test;
    } context{caller, selector, notme, list, &result, &test};
    // The answer has the opposite sense to the WalkSelector visitors: here true means go on and
    // false means stop. Rejected entries and hits stored in a list return true, and only a single
    // wanted hit returns false.
    bool (*const visit)(CInstance*, void*) = [](CInstance* i, void* user) {
        auto* c = static_cast<Context*>(user);
        if (!Qualifies(i) || !Matches(i, c->selector) || (c->notme && i == c->caller)) return true;
        if (!(*c->test)(i)) return true;
        if (c->list) {
            c->list->push_back(i);
            return true;
        }
        *c->result = i;
        return false;
    };
    if (segment)
        CollisionTree_SearchSegment(segment[0], segment[1], segment[2], segment[3], visit, &context);
    else
        CollisionTree_Search(left, top, right, bottom, visit, &context);
    return result;
}

bool Finite4(float a, float b, float c, float d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Places the caller at (x, y) for a test and puts it back with its box as it was.
class PlacedAt {
public:
    // A stale box is computed first, so that the box saved for later belongs to the old position.
    // Only then is the instance moved and its box brought up to date for (x, y).
    PlacedAt(CInstance* i, float x, float y) : m_i(i), m_x(i->x), m_y(i->y), m_flags(i->instanceFlags) {
        if (i->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(i, true);
        // Read again because computing the box may have changed the flags since the initializer
        // list copied them.
        m_flags = i->instanceFlags;
        m_box[0] = i->bboxLeft;
        m_box[1] = i->bboxTop;
        m_box[2] = i->bboxRight;
        m_box[3] = i->bboxBottom;
        i->SetPosition(x, y);
        if (i->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(i, false);
    }
    // The position goes back first, because SetPosition may touch the box or its flags, and the
    // saved values then overwrite whatever it did. Only the dirty and precise-mask bits are
    // restored; the other flags keep their present values.
    ~PlacedAt() {
        m_i->SetPosition(m_x, m_y);
        m_i->bboxLeft = m_box[0];
        m_i->bboxTop = m_box[1];
        m_i->bboxRight = m_box[2];
        m_i->bboxBottom = m_box[3];
        m_i->instanceFlags = (m_i->instanceFlags & ~(IFLAG_BBOX_DIRTY | IFLAG_PRECISE_MASK)) |
                             (m_flags & (IFLAG_BBOX_DIRTY | IFLAG_PRECISE_MASK));
    }
    // A copy would restore the same instance a second time, perhaps after it had moved on.
    PlacedAt(const PlacedAt&) = delete;
    PlacedAt& operator=(const PlacedAt&) = delete;

private:
    CInstance* m_i;
    float m_x, m_y;
    uint32_t m_flags;
    float m_box[4];
};

}  // namespace

CInstance* Command_CollisionPoint(VXObjectBase* self, float x, float y, int32_t selector, bool prec, bool notme,
                                  InstanceHits* list) {
    // Non-finite coordinates count as no hit, before any instance is tested.
    if (!std::isfinite(x) || !std::isfinite(y)) return nullptr;
    return DirectQuery(AsInstance(self), selector, notme, list,
                       [&](CInstance* i) { return CInstance_CollisionPoint(i, x, y, prec); });
}

CInstance* Command_CollisionRectangle(VXObjectBase* self, float x1, float y1, float x2, float y2, int32_t selector,
                                      bool prec, bool notme, InstanceHits* list) {
    if (!Finite4(x1, y1, x2, y2)) return nullptr;
    return TreeOrDirect(AsInstance(self), x1, y1, x2, y2, selector, notme, list,
                        [&](CInstance* i) { return CInstance_CollisionRectangle(i, x1, y1, x2, y2, prec); });
}

CInstance* Command_CollisionEllipse(VXObjectBase* self, float x1, float y1, float x2, float y2, int32_t selector,
                                    bool prec, bool notme, InstanceHits* list) {
    if (!Finite4(x1, y1, x2, y2)) return nullptr;
    return DirectQuery(AsInstance(self), selector, notme, list,
                       [&](CInstance* i) { return CInstance_CollisionEllipse(i, x1, y1, x2, y2, prec); });
}

CInstance* Command_CollisionLine(VXObjectBase* self, float x1, float y1, float x2, float y2, int32_t selector,
                                 bool prec, bool notme, InstanceHits* list) {
    if (!Finite4(x1, y1, x2, y2)) return nullptr;
    // The tree is searched along the segment; the line test decides for the entries it may meet.
    const float segment[4] = {x1, y1, x2, y2};
    return TreeOrDirect(AsInstance(self), x1, y1, x2, y2, selector, notme, list,
                        [&](CInstance* i) { return CInstance_CollisionLine(i, x1, y1, x2, y2, prec); }, segment);
}

// No caller is passed and notme is false, so the instance that runs the command can be found too.
// The point test is always asked to be precise.
CInstance* Command_InstancePosition(float x, float y, int32_t selector, InstanceHits* list) {
    if (!std::isfinite(x) || !std::isfinite(y)) return nullptr;
    return DirectQuery(nullptr, selector, false, list,
                       [&](CInstance* i) { return CInstance_CollisionPoint(i, x, y, true); });
}

bool Command_PositionMeeting(float x, float y, int32_t selector) {
    // The list must be null here, since a query that fills a list returns null even when it hits.
    return Command_InstancePosition(x, y, selector, nullptr) != nullptr;
}

CInstance* Command_InstancePlace(VXObjectBase* selfObject, float x, float y, int32_t selector, InstanceHits* list) {
    CInstance* self = RequireInstance(selfObject);
    if (!self || !std::isfinite(x) || !std::isfinite(y)) return nullptr;
    CObject* object = nullptr;
    int32_t how = CollisionTree_PrepareSelector(selector, &object);
    if (how == -1) return nullptr;
    if (how == 1) CollisionTree_FlushMoved();
    // Lives until the function returns, so the box read below is the one at (x, y), and each
    // return path puts the caller back.
    PlacedAt placed(self, x, y);
    if (how == 2) {
        CInstance* result = nullptr;
        WalkSelector(selector, [&](CInstance* i) {
            if (!Qualifies(i) || !Collision_Instance(i, self, true)) return false;
            if (list) {
                list->push_back(i);
                return false;
            }
            result = i;
            return true;
        });
        return result;
    }
    // The caller's box at the test position is the search rectangle. Its own tree entry can turn
    // up there, so the test rejects it.
    return TreeOrDirect(self, self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom, selector, false, list,
                        [&](CInstance* i) { return i != self && Collision_Instance(i, self, false); });
}

bool Command_PlaceMeeting(VXObjectBase* self, float x, float y, int32_t selector) {
    return Command_InstancePlace(self, x, y, selector, nullptr) != nullptr;
}

bool Command_PlaceEmpty(VXObjectBase* selfObject, float x, float y, int32_t selector) {
    CInstance* self = RequireInstance(selfObject);
    if (!self || !g_CurrentRoom) return true;
    // A non-finite position counts as empty, whereas Command_PlaceFree answers false for it.
    if (!std::isfinite(x) || !std::isfinite(y)) return true;
    CObject* object = nullptr;
    int32_t how = CollisionTree_PrepareSelector(selector, &object);
    if (how == 1) CollisionTree_FlushMoved();
    PlacedAt placed(self, x, y);
    bool hit = false;
    if (how == 1) {
        // The answer is taken from hit, not from the returned instance. Returning true on the
        // first hit ends the search.
        TreeOrDirect(self, self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom, selector, false, nullptr,
                     [&](CInstance* i) {
                         if (i->id == self->id || !Collision_Instance(i, self, false)) return false;
                         hit = true;
                         return true;
                     });
        return !hit;
    }
    // Every code other than 1 reaches this walk, -1 included.
    WalkSelector(selector, [&](CInstance* i) {
        if (!Qualifies(i) || i == self || !Collision_Instance(i, self, true)) return false;
        hit = true;
        return true;
    });
    return !hit;
}

// Only solid instances block here, whatever their object, so there is no selector and the tree is
// searched directly.
bool Command_PlaceFree(VXObjectBase* selfObject, float x, float y) {
    CInstance* self = RequireInstance(selfObject);
    if (!self) return true;  // reported; the neutral answer is "free"
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    CollisionTree_FlushMoved();
    PlacedAt placed(self, x, y);
    bool hit = false;
    struct Context {
        CInstance* self;
        bool* hit;
    } context{self, &hit};
    CollisionTree_Search(self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom,
                         [](CInstance* i, void* user) {
                             auto* c = static_cast<Context*>(user);
                             // Returning true passes over this entry and goes on. The caller is
                             // skipped by id, as it would otherwise meet its own entry.
                             if (!Qualifies(i) || i->id == c->self->id || !(i->instanceFlags & IFLAG_SOLID)) return true;
                             if (!Collision_Instance(i, c->self, false)) return true;
                             *c->hit = true;
                             return false;
                         },
                         &context);
    return !hit;
}

// ---- Move commands -------------------------------------------------------------------------------------

namespace {
// With all set any qualifying instance blocks; without it only solid ones do.
bool Free(CInstance* self, float x, float y, bool all) {
    return all ? Command_PlaceEmpty(self, x, y, SELECTOR_ALL) : Command_PlaceFree(self, x, y);
}
// Zero, negative and NaN distances all fail the comparison and give 1000 steps. Others are rounded
// to whole steps, so 0.4 gives 0 steps and no movement. The cap keeps the conversion to an integer
// in range, even for infinity.
int32_t StepCount(float maxDistance) {
    if (!(maxDistance > 0)) return 1000;
    return static_cast<int32_t>(std::min(1000000.0f, std::nearbyint(maxDistance)));
}
}  // namespace

// The box around every other instance's box: an instance whose box lies outside it and that
// moves away from it on one axis can touch nothing for the rest of its move.
struct OthersBox {
    // While any is false the four edges are only placeholders and must not be compared against.
    const CInstance* self;
    bool any = false;
    float left = 0, top = 0, right = 0, bottom = 0;
};

// Instances are not filtered by their flags. An extra one can only widen the box, which costs some
// tests but never skips a needed one.
void AddToOthersBox(CInstance* instance, void* user) {
    OthersBox& box = *static_cast<OthersBox*>(user);
    if (instance == box.self) return;
    const float l = instance->bboxLeft, t = instance->bboxTop, r = instance->bboxRight, b = instance->bboxBottom;
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b)) return;
    // The first box replaces the zeros instead of being merged with them, otherwise the origin
    // would always be part of the result.
    if (!box.any) {
        box.left = l, box.top = t, box.right = r, box.bottom = b;
        box.any = true;
        return;
    }
    box.left = std::min(box.left, l), box.top = std::min(box.top, t);
    box.right = std::max(box.right, r), box.bottom = std::max(box.bottom, b);
}

// The instance's box at its starting position (x, y): moving translates it.
struct StartBox {
    float x, y, left, top, right, bottom;
};

// True when the instance's box moved to (x, y), moving by (dx, dy) each step, stays clear of the
// box around the others for good (a pixel of margin covers inclusive edges).
bool ClearForGood(const StartBox& start, const OthersBox& others, float x, float y, float dx, float dy) {
    // A gap on one axis is enough to rule out contact, provided the step does not close it. With
    // others.left at 100 and a moved right edge of 38, 38 < 99 holds, so dx = -1 or 0 is clear for
    // good, but dx = 1 heads back towards them and is not.
    if (!others.any) return true;
    // The starting box is shifted by the distance moved instead of being computed again, which
    // holds only while the instance keeps its size and angle.
    const float ox = x - start.x, oy = y - start.y;
    const float l = start.left + ox, t = start.top + oy, r = start.right + ox, b = start.bottom + oy;
    return (r < others.left - 1 && dx <= 0) || (l > others.right + 1 && dx >= 0) ||
           (b < others.top - 1 && dy <= 0) || (t > others.bottom + 1 && dy >= 0);
}

void Command_MoveContact(VXObjectBase* selfObject, float direction, float maxDistance, bool all) {
    CInstance* self = RequireInstance(selfObject);
    if (!self || !std::isfinite(direction)) return;
    float d = direction * 3.1415927f / 180.0f;
    // Each step is one unit long. The sine is negated because y grows downwards: direction 90
    // gives dy = -1, which is up.
    float dx = std::cos(d), dy = -std::sin(d);
    // An instance that is already blocked where it stands does not move at all.
    if (!Free(self, self->x, self->y, all)) return;
    int32_t n = StepCount(maxDistance);
    // Long moves skip the tests once nothing can be met any more.
    const bool longMove = n > 1000;
    OthersBox others{self};
    StartBox start{};
    if (longMove) {
        // The other boxes are gathered once, before the loop, which is enough because the loop
        // moves only this instance.
        InstanceMap_ForEach(AddToOthersBox, &others);
        Compute_BoundingBox(self, false);
        start = {self->x, self->y, self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom};
    }
    const bool canSkip = longMove && std::isfinite(start.left) && std::isfinite(start.top) &&
                         std::isfinite(start.right) && std::isfinite(start.bottom);
    for (int32_t k = 1; k <= n; ++k) {
        float nx = self->x + dx, ny = self->y + dy;
        // nx and ny already include step k, so only n - k additions remain. With n = 5000 and k =
        // 1200, 3800 more follow and the position is set once. Adding step by step, not
        // multiplying, follows the rounding of the tested path.
        if (canSkip && ClearForGood(start, others, nx, ny, dx, dy)) {
            // Every remaining step is free: the same additions without the tests.
            for (; k < n; ++k) nx += dx, ny += dy;
            self->SetPosition(nx, ny);
            return;
        }
        // The next position is tested before it is taken, so the instance stays at the last free
        // one, within a step of the contact.
        if (!Free(self, nx, ny, all)) break;
        self->SetPosition(nx, ny);
    }
}

// The reverse of Command_MoveContact: it does nothing when already free, and otherwise moves first
// and tests afterwards. It ends on the first free position, or after the last step even if that is
// still blocked.
void Command_MoveOutside(VXObjectBase* selfObject, float direction, float maxDistance, bool all) {
    CInstance* self = RequireInstance(selfObject);
    if (!self || !std::isfinite(direction)) return;
    float d = direction * 3.1415927f / 180.0f;
    float dx = std::cos(d), dy = -std::sin(d);
    if (Free(self, self->x, self->y, all)) return;
    int32_t n = StepCount(maxDistance);
    for (int32_t k = 1; k <= n; ++k) {
        self->SetPosition(self->x + dx, self->y + dy);
        if (Free(self, self->x, self->y, all)) break;
    }
}

void Command_MoveBounce(VXObjectBase* selfObject, bool advanced, bool all) {
    CInstance* self = RequireInstance(selfObject);
    if (!self) return;
    bool needed = false;
    // When the instance already overlaps something it goes back to its previous position, and the
    // tests below start from there. The needed flag then forces a turn in the advanced mode.
    if (!Free(self, self->x, self->y, all)) {
        self->SetPosition(self->xprevious, self->yprevious);
        needed = true;
    }
    if (!advanced) {
        // All three tests run before a speed changes, because each depends on the incoming motion.
        // With hspeed 4, vspeed -3 and a wall to the right, h is false and v is true, so hspeed
        // becomes -4 and vspeed stays. If each axis alone is free but the diagonal is not, a
        // corner was met and both are reversed.
        bool h = Free(self, self->x + self->hspeed, self->y, all);
        bool v = Free(self, self->x, self->y + self->vspeed, all);
        bool diagonal = Free(self, self->x + self->hspeed, self->y + self->vspeed, all);
        if (!h) {
            self->SetHSpeed(-self->hspeed);
            if (!v) self->SetVSpeed(-self->vspeed);
        } else if (v) {
            if (!diagonal) {
                self->SetHSpeed(-self->hspeed);
                self->SetVSpeed(-self->vspeed);
            }
        } else {
            self->SetVSpeed(-self->vspeed);
        }
        return;
    }
    // The heading is rounded to a multiple of 10 degrees, the step of both searches: 47 becomes
    // 50.
    float base = std::nearbyint(self->direction / 10.0f) * 10.0f;
    const float k = 3.1415927f / 180.0f;
    float a1 = base, a2 = base;
    // Turns away from base in 10 degree steps, up to 350, until a move at the current speed would
    // be free. The second loop does the same the other way round, and a blocked probe in either
    // marks a bounce as needed.
    for (int i = 1; i <= 35; ++i) {
        a1 = base - 10.0f * i;
        if (Free(self, self->x + std::cos(a1 * k) * self->speed, self->y - std::sin(a1 * k) * self->speed, all)) break;
        needed = true;
    }
    bool secondFree = false;
    for (int i = 1; i <= 35; ++i) {
        a2 = base + 10.0f * i;
        if (Free(self, self->x + std::cos(a2 * k) * self->speed, self->y - std::sin(a2 * k) * self->speed, all)) {
            secondFree = true;
            break;
        }
        needed = true;
    }
    // Both first probes were free and there was no overlap, so the direction is left as it is.
    if (secondFree && !needed) return;
    // The free angles on both sides bracket the obstacle, and the heading is mirrored about their
    // middle. Heading 30 into an upright wall on the right, with -90 and 90 as the first free
    // angles, gives -90 + 90 + 180 - 30 = 150.
    self->SetDirection(a1 + a2 + 180.0f - base);
}

void Command_MoveTowardsPoint(VXObjectBase* selfObject, float x, float y, float speed) {
    CInstance* self = AsInstance(selfObject);
    if (!self) return;
    // The offset to the point is first used as the speed, which sets the heading. SetSpeed has to
    // come last, because it replaces the length that the offset gave.
    self->SetHSpeed(x - self->x);
    self->SetVSpeed(y - self->y);
    self->SetSpeed(speed);
}

void Command_MoveSnap(VXObjectBase* selfObject, float hsnap, float vsnap) {
    CInstance* self = RequireInstance(selfObject);
    if (!self) return;
    float x = self->x, y = self->y;
    auto snap = [](float v, float grid) {
        // A zero, negative or non-finite grid leaves this axis unchanged, so one axis can be
        // snapped alone. With a grid of 16, 37 becomes 32.
        if (!(grid > 0) || !std::isfinite(grid)) return v;
        float snapped = std::nearbyint(v / grid) * grid;
        // A tiny grid can overflow the division, in which case the old coordinate is kept.
        return std::isfinite(snapped) ? snapped : v;
    };
    self->SetPosition(snap(x, hsnap), snap(y, vsnap));
}

float Instance_BoxDistance(CInstance* a, CInstance* b) {
    // 1000000 stands for no usable distance, and is also returned below for a box with a
    // non-finite edge.
    if (!a || a == b || !Qualifies(a) || !b) return 1000000.0f;
    if (a->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(a, true);
    if (b->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(b, true);
    for (float v : {a->bboxLeft, a->bboxTop, a->bboxRight, a->bboxBottom, b->bboxLeft, b->bboxTop, b->bboxRight,
                    b->bboxBottom})
        if (!std::isfinite(v)) return 1000000.0f;
    // An axis on which the boxes overlap or touch keeps a gap of 0, so overlapping boxes are at
    // distance 0. Gaps of 3 across and 4 down give 5.
    float dx = 0, dy = 0;
    if (b->bboxLeft > a->bboxRight) dx = b->bboxLeft - a->bboxRight;
    if (a->bboxLeft > b->bboxRight) dx = a->bboxLeft - b->bboxRight;
    if (b->bboxTop > a->bboxBottom) dy = b->bboxTop - a->bboxBottom;
    if (a->bboxTop > b->bboxBottom) dy = a->bboxTop - b->bboxBottom;
    return std::sqrt(dx * dx + dy * dy);
}

bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
    // Barycentric: points on the edge P2-P3 fall outside, points on the other two edges inside.
    float ax = x3 - x1, ay = y3 - y1, bx = x2 - x1, by = y2 - y1, cx = px - x1, cy = py - y1;
    float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, ac = ax * cx + ay * cy;
    float bb = bx * bx + by * by, bc = bx * cx + by * cy;
    // This is the square of twice the triangle's area, so the order of the corners does not affect
    // the result. It is zero when they lie on one line, and then no point counts as inside.
    float det = aa * bb - ab * ab;
    if (det == 0 || !std::isfinite(det)) return false;
    float inv = 1.0f / det;
    // u is the weight of the third corner and w that of the second. For corners (0,0), (4,0),
    // (0,4), the point (1,1) gives u = w = 0.25 and is inside, while (2,2) gives 0.5 + 0.5 = 1 and
    // is outside.
    float u = (bb * ac - ab * bc) * inv, w = (aa * bc - ab * ac) * inv;
    return u >= 0 && w >= 0 && u + w < 1;
}
