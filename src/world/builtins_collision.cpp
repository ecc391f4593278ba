// Collision queries, place and position tests, geometry tests and the motion built-ins of the
// game group. Misses give the real -4; list forms append to a script ds_list and give the count.
#include "world/builtins_collision.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "data/ds_list.h"
#include "runtime/array.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/random.h"
#include "world/collision.h"
#include "world/collision_queries.h"
#include "world/collision_tree.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/selectors.h"

namespace {

// Arg_OrUndefined has already picked argument n, so the getter reads index 0 of what comes back.
// The argc passed along is what lets a built-in read past the arguments the script gave.
float F(RValue* args, int argc, int n) { return Arg_GetFloat(Arg_OrUndefined(args, argc, n), 0); }
int32_t I(RValue* args, int argc, int n) { return Arg_GetInt32(Arg_OrUndefined(args, argc, n), 0); }
bool B(RValue* args, int argc, int n) { return Arg_GetBool(Arg_OrUndefined(args, argc, n), 0); }

// A hit is returned as an instance reference built from its id, and null becomes the real -4 that
// scripts compare with noone.
void SetFound(RValue& result, const CInstance* found) {
    if (found) Value_SetInstanceRef(result, found->id);
    else result = -4.0;
}

// The kind has to be tested before the cast, since static_cast checks nothing at run time. Callers
// get null both for a missing self and for a self that is some other kind of object, and must test
// for it.
CInstance* AsInstance(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}

// -1 the caller's id, -2 the other instance's id.
int32_t ResolveSelf(int32_t selector, VXObjectBase* self, VXObjectBase* other) {
    // When the caller is not an instance the selector stays as it was, so the commands may still
    // receive -1 or -2.
    if (selector == SELECTOR_SELF && AsInstance(self)) selector = AsInstance(self)->id;
    if (selector == SELECTOR_OTHER && AsInstance(other)) selector = AsInstance(other)->id;
    return selector;
}

// Appends the hits to the caller's ds_list (by distance from (qx, qy) when ordered); the count.
void CopyToList(RValue& result, CDS_List* list, InstanceHits& hits, float qx, float qy, bool ordered) {
    if (ordered) {
        // Squared distances sort the same way as real ones, so no root is taken. With the query at
        // (0, 0), an instance at (3, 4) gives 25 and comes before one at (6, 0) with 36. The
        // distance is to the instance's x and y, not to its bounding box, and std::sort leaves the
        // order of equal distances unspecified.
        std::sort(hits.begin(), hits.end(), [&](const CInstance* a, const CInstance* b) {
            float da = (a->x - qx) * (a->x - qx) + (a->y - qy) * (a->y - qy);
            float db = (b->x - qx) * (b->x - qx) + (b->y - qy) * (b->y - qy);
            return da < db;
        });
    }
    // The list is not cleared first, so entries from earlier queries stay in front of these.
    for (CInstance* i : hits) {
        RValue ref;
        Value_SetInstanceRef(ref, i ? i->id : -1);
        list->Add(ref);
    }
    // The result counts this query's hits, not the list's size: a list that held 2 entries and
    // gains 3 ends with 5, and the result is 3.
    result = static_cast<double>(hits.size());
}

// ---- Collision queries ----------------------------------------------------------------------------------

void F_CollisionPoint(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    // The null at the end sits where the list forms pass their InstanceHits; without one, the
    // single instance the command returns is the whole answer.
    SetFound(r, Command_CollisionPoint(self, F(a, argc, 0), F(a, argc, 1), I(a, argc, 2), B(a, argc, 3), B(a, argc, 4), nullptr));
}
void F_CollisionRectangle(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    SetFound(r, Command_CollisionRectangle(self, F(a, argc, 0), F(a, argc, 1), F(a, argc, 2), F(a, argc, 3),
                                           I(a, argc, 4), B(a, argc, 5), B(a, argc, 6), nullptr));
}
void F_CollisionCircle(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    // A circle is queried as the ellipse that fills its bounding square: centre (100, 50) with
    // radius 10 becomes the corners (90, 40) and (110, 60).
    float x = F(a, argc, 0), y = F(a, argc, 1), rad = F(a, argc, 2);
    SetFound(r, Command_CollisionEllipse(self, x - rad, y - rad, x + rad, y + rad, I(a, argc, 3), B(a, argc, 4),
                                         B(a, argc, 5), nullptr));
}
void F_CollisionEllipse(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    SetFound(r, Command_CollisionEllipse(self, F(a, argc, 0), F(a, argc, 1), F(a, argc, 2), F(a, argc, 3),
                                         I(a, argc, 4), B(a, argc, 5), B(a, argc, 6), nullptr));
}
void F_CollisionLine(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    SetFound(r, Command_CollisionLine(self, F(a, argc, 0), F(a, argc, 1), F(a, argc, 2), F(a, argc, 3),
                                      I(a, argc, 4), B(a, argc, 5), B(a, argc, 6), nullptr));
}
void F_InstancePlace(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    SetFound(r, Command_InstancePlace(self, F(a, argc, 0), F(a, argc, 1), I(a, argc, 2), nullptr));
}
void F_InstancePosition(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // Unlike instance_place, no caller is passed: only the point and the selector decide the hit.
    SetFound(r, Command_InstancePosition(F(a, argc, 0), F(a, argc, 1), I(a, argc, 2), nullptr));
}

// List forms: the ds_list argument is read first; a missing list leaves the result undefined.
#define LIST_FORM(name, listArg, call, qx, qy)                                              \
    void name(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {          \
        (void)self;                                                                         \
        CDS_List* list = DsList_Get(I(a, argc, listArg));                                   \
        if (!list) return;                                                                  \
        InstanceHits hits;                                                                  \
        call;                                                                               \
        CopyToList(r, list, hits, qx, qy, B(a, argc, listArg + 1));                         \
    }
// The number after the name is the index of the list argument, and the ordered flag is read from
// the index after it, here 5 and 6. The last two expressions give the point that ordering measures
// from: the query point, the circle's centre, the line's first end, or the middle of the corners,
// so a rectangle from (0, 0) to (10, 20) orders from (5, 10). Both must stay in step with the
// argument order of the single form.
LIST_FORM(F_CollisionPointList, 5,
          Command_CollisionPoint(self, F(a, argc, 0), F(a, argc, 1), I(a, argc, 2), B(a, argc, 3), B(a, argc, 4), &hits),
          F(a, argc, 0), F(a, argc, 1))
LIST_FORM(F_CollisionRectangleList, 7,
          Command_CollisionRectangle(self, F(a, argc, 0), F(a, argc, 1), F(a, argc, 2), F(a, argc, 3), I(a, argc, 4),
                                     B(a, argc, 5), B(a, argc, 6), &hits),
          (F(a, argc, 0) + F(a, argc, 2)) / 2, (F(a, argc, 1) + F(a, argc, 3)) / 2)
LIST_FORM(F_CollisionCircleList, 6,
          Command_CollisionEllipse(self, F(a, argc, 0) - F(a, argc, 2), F(a, argc, 1) - F(a, argc, 2),
                                   F(a, argc, 0) + F(a, argc, 2), F(a, argc, 1) + F(a, argc, 2), I(a, argc, 3),
                                   B(a, argc, 4), B(a, argc, 5), &hits),
          F(a, argc, 0), F(a, argc, 1))
LIST_FORM(F_CollisionEllipseList, 7,
          Command_CollisionEllipse(self, F(a, argc, 0), F(a, argc, 1), F(a, argc, 2), F(a, argc, 3), I(a, argc, 4),
                                   B(a, argc, 5), B(a, argc, 6), &hits),
          (F(a, argc, 0) + F(a, argc, 2)) / 2, (F(a, argc, 1) + F(a, argc, 3)) / 2)
LIST_FORM(F_CollisionLineList, 7,
          Command_CollisionLine(self, F(a, argc, 0), F(a, argc, 1), F(a, argc, 2), F(a, argc, 3), I(a, argc, 4),
                                B(a, argc, 5), B(a, argc, 6), &hits),
          F(a, argc, 0), F(a, argc, 1))
LIST_FORM(F_InstancePlaceList, 3, Command_InstancePlace(self, F(a, argc, 0), F(a, argc, 1), I(a, argc, 2), &hits),
          F(a, argc, 0), F(a, argc, 1))
LIST_FORM(F_InstancePositionList, 3, Command_InstancePosition(F(a, argc, 0), F(a, argc, 1), I(a, argc, 2), &hits),
          F(a, argc, 0), F(a, argc, 1))
#undef LIST_FORM

// ---- Place and position tests --------------------------------------------------------------------------

void F_PlaceFree(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    r = Command_PlaceFree(self, F(a, argc, 0), F(a, argc, 1)) ? 1.0 : 0.0;
}
void F_PlaceEmpty(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    // Only a call with exactly three arguments narrows the test to a selector; otherwise all
    // instances count.
    int32_t selector = argc == 3 ? I(a, argc, 2) : SELECTOR_ALL;
    r = Command_PlaceEmpty(self, F(a, argc, 0), F(a, argc, 1), selector) ? 1.0 : 0.0;
}
void F_PlaceMeeting(RValue& r, VXObjectBase* self, VXObjectBase* other, int argc, RValue* a) {
    int32_t selector = ResolveSelf(I(a, argc, 2), self, other);
    // Noone can never be met, so the answer is given without running a collision test.
    if (selector == SELECTOR_NOONE) {
        r = 0.0;
        return;
    }
    r = Command_PlaceMeeting(self, F(a, argc, 0), F(a, argc, 1), selector) ? 1.0 : 0.0;
}
void F_PlaceSnapped(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    CInstance* i = AsInstance(self);
    float h = F(a, argc, 0), v = F(a, argc, 1);
    // Measures how far p lies from the nearest multiple of snap. With snap 16, p = 33 rounds to 32
    // and is off by 1, while 32.0005 is within the 0.001 tolerance. A snap of zero or less
    // switches the test off for that axis.
    auto off = [](float p, float snap) { return snap > 0 && std::fabs(p - std::nearbyint(p / snap) * snap) >= 0.001f; };
    // A caller that is not an instance counts as snapped and gives 1.
    r = (i && (off(i->x, h) || off(i->y, v))) ? 0.0 : 1.0;
}
void F_PositionEmpty(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    r = Command_PositionMeeting(F(a, argc, 0), F(a, argc, 1), SELECTOR_ALL) ? 0.0 : 1.0;
}
void F_PositionMeeting(RValue& r, VXObjectBase* self, VXObjectBase* other, int argc, RValue* a) {
    int32_t selector = ResolveSelf(I(a, argc, 2), self, other);
    r = Command_PositionMeeting(F(a, argc, 0), F(a, argc, 1), selector);
}

// ---- Distances and geometry ------------------------------------------------------------------------------

void F_DistanceToObject(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    CInstance* caller = AsInstance(self);
    int32_t selector = I(a, argc, 0);
    // This starting value is also the answer when nothing is measured: no room, no calling
    // instance, or no live match other than the caller.
    float best = 1000000.0f;
    auto visit = [&](CInstance* q) {
        // The caller is left out, or its distance to itself would win whenever it matches the
        // selector.
        if (q != caller && q->IsAlive()) best = std::min(best, Instance_BoxDistance(caller, q));
    };
    if (g_CurrentRoom && caller) {
        // The selector is read in three ways: all walks the room's active list, a value from
        // INSTANCE_ID_BASE up is one instance's id, and anything lower is looked up as an object
        // index. The id test has to come before the object lookup.
        if (selector == SELECTOR_ALL) {
            for (CInstance* q = g_CurrentRoom->active.Head(); q; q = q->roomNext) visit(q);
        } else if (selector >= INSTANCE_ID_BASE) {
            if (CInstance* q = CInstance_FindById(selector)) visit(q);
        } else if (CObject* o = Object_Find(selector)) {
            for (auto* n = o->allInstances.First(); n; n = n->next) visit(n->item);
        }
    }
    r = static_cast<double>(best);
}
void F_DistanceToPoint(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    CInstance* i = AsInstance(self);
    if (!i) {
        r = 0.0;
        return;
    }
    // The box is brought up to date only on demand, so a dirty one must be recomputed before its
    // edges are read; otherwise the distance would be to an outdated box.
    if (i->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(i, true);
    double x = Arg_GetReal(Arg_OrUndefined(a, argc, 0), 0), y = Arg_GetReal(Arg_OrUndefined(a, argc, 1), 0);
    // Each axis gives the signed gap to the nearer edge, or 0 when the point lies between the
    // edges, so a point inside the box has distance 0. A point 3 right of the box and 4 above it
    // gives 5.
    double dx = x < i->bboxLeft ? x - i->bboxLeft : (x > i->bboxRight ? x - i->bboxRight : 0);
    double dy = y < i->bboxTop ? y - i->bboxTop : (y > i->bboxBottom ? y - i->bboxBottom : 0);
    r = std::sqrt(dx * dx + dy * dy);
}
void F_PointInRectangle(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    float px = F(a, argc, 0), py = F(a, argc, 1);
    // Points on the edges count as inside. The corners are not sorted, so the first must be the
    // left top one; with the corners swapped no point passes unless the edges coincide.
    r = (F(a, argc, 2) <= px && px <= F(a, argc, 4) && F(a, argc, 3) <= py && py <= F(a, argc, 5)) ? 1.0 : 0.0;
}
void F_PointInCircle(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    float dx = F(a, argc, 0) - F(a, argc, 2), dy = F(a, argc, 1) - F(a, argc, 3);
    // A point exactly on the circle counts as inside.
    r = std::sqrt(dx * dx + dy * dy) <= F(a, argc, 4) ? 1.0 : 0.0;
}
void F_PointInTriangle(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    r = PointInTriangle(F(a, argc, 0), F(a, argc, 1), F(a, argc, 2), F(a, argc, 3), F(a, argc, 4), F(a, argc, 5),
                        F(a, argc, 6), F(a, argc, 7))
            ? 1.0
            : 0.0;
}

// ---- Motion ----------------------------------------------------------------------------------------------

void F_MotionSet(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    if (CInstance* i = AsInstance(self)) {
        i->SetDirection(F(a, argc, 0));
        i->SetSpeed(F(a, argc, 1));
    }
}
void F_MotionAdd(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    if (CInstance* i = AsInstance(self)) i->AddMotion(F(a, argc, 0), F(a, argc, 1));
}
void F_MoveTowardsPoint(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    Command_MoveTowardsPoint(self, F(a, argc, 0), F(a, argc, 1), F(a, argc, 2));
}
void F_MoveSnap(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    Command_MoveSnap(self, F(a, argc, 0), F(a, argc, 1));
}
void F_MoveWrap(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    CInstance* i = AsInstance(self);
    // The wrap distance comes from the room's size, so without a room nothing moves.
    if (!i || !g_CurrentRoom) return;
    float margin = F(a, argc, 2);
    float w = static_cast<float>(g_CurrentRoom->width), h = static_cast<float>(g_CurrentRoom->height);
    if (B(a, argc, 0)) {
        // The jump is the room's width plus both margins. In a room 640 wide with margin 16, x =
        // -20 becomes 652, which is still under the far limit of 656, so the next test does not
        // send it back. The tests are strict: an instance exactly on a limit stays there.
        if (i->x < -margin) i->SetPosition(i->x + w + 2 * margin, i->y);
        if (i->x > w + margin) i->SetPosition(i->x - w - 2 * margin, i->y);
    }
    // The vertical axis has its own flag and reads the position again, so a wrap in x made above
    // is kept.
    if (B(a, argc, 1)) {
        if (i->y < -margin) i->SetPosition(i->x, i->y + h + 2 * margin);
        if (i->y > h + margin) i->SetPosition(i->x, i->y - h - 2 * margin);
    }
}
void F_MoveRandom(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    CInstance* i = AsInstance(self);
    if (!i || !g_CurrentRoom) return;
    int32_t hsnap = I(a, argc, 0), vsnap = I(a, argc, 1);
    double w = g_CurrentRoom->width, h = g_CurrentRoom->height;
    // Without a collision sprite, the origin itself may land anywhere from 0 up to the room's
    // size.
    double xmin = 0, xmax = w, ymin = 0, ymax = h;
    if (Instance_CollisionSprite(i)) {
        if (i->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(i, true);
        // The range is narrowed so that the whole bounding box fits in the room, not just the
        // origin. If the origin lies 16 right of the box's left edge and 15 left of its right
        // edge, a room 640 wide gives x from 16 to 625.
        xmin = std::nearbyint(i->x - i->bboxLeft);
        xmax = std::nearbyint(w + i->x - i->bboxRight);
        ymin = std::nearbyint(i->y - i->bboxTop);
        ymax = std::nearbyint(h + i->y - i->bboxBottom);
    }
    // An empty (or unrepresentable) range keeps its single value.
    auto pick = [](double lo, double hi) {
        double span = std::fabs(hi - lo);
        // Written with a negation so that a NaN span also returns lo. The upper bound keeps the
        // cast to int32_t below within range.
        if (!(span >= 1) || span > 2147483647.0) return lo;
        return lo + static_cast<double>(Random_IntBelow(static_cast<int32_t>(span)));
    };
    // Gives up after 100 blocked positions and leaves the instance where it was; the script gets
    // no sign of it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        double rx = pick(xmin, xmax), ry = pick(ymin, ymax);
        // Rounds down to the grid: with hsnap 32, 70 becomes 64. This must come before the free
        // test, so that the position tested is the one the instance is given.
        if (hsnap > 0) rx = hsnap * std::floor(rx / hsnap);
        if (vsnap > 0) ry = vsnap * std::floor(ry / vsnap);
        if (Command_PlaceFree(i, static_cast<float>(rx), static_cast<float>(ry))) {
            i->SetPosition(static_cast<float>(rx), static_cast<float>(ry));
            return;
        }
    }
}
void F_MoveContactSolid(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    // The last flag is all that separates the solid forms from the all forms of contact, outside
    // and bounce: false for solid, true for all.
    Command_MoveContact(self, F(a, argc, 0), F(a, argc, 1), false);
}
void F_MoveContactAll(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    Command_MoveContact(self, F(a, argc, 0), F(a, argc, 1), true);
}
void F_MoveOutsideSolid(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    Command_MoveOutside(self, F(a, argc, 0), F(a, argc, 1), false);
}
void F_MoveOutsideAll(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    Command_MoveOutside(self, F(a, argc, 0), F(a, argc, 1), true);
}
void F_MoveBounceSolid(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    Command_MoveBounce(self, B(a, argc, 0), false);
}
void F_MoveBounceAll(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    Command_MoveBounce(self, B(a, argc, 0), true);
}

// ---- Instance queries and position commands ----------------------------------------------------------------

bool Live(const CInstance* i) { return i && i->IsAlive(); }

void F_InstanceNearest(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    SetFound(r, Command_InstanceNearest(F(a, argc, 0), F(a, argc, 1), I(a, argc, 2)));
}
void F_InstanceFurthest(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    SetFound(r, Command_InstanceFurthest(F(a, argc, 0), F(a, argc, 1), I(a, argc, 2)));
}
void F_InstanceExists(RValue& r, VXObjectBase* self, VXObjectBase* other, int argc, RValue* a) {
    // Set first, so that the early return below already answers 0.
    r = 0.0;
    RValue* arg = Arg_OrUndefined(a, argc, 0);
    // An undefined value or an array cannot name an instance, so both are turned away before the
    // conversion to an integer.
    if (arg->Kind() == KIND_UNDEFINED || arg->Kind() == KIND_ARRAY) return;
    int32_t selector = Arg_GetInt32(arg, 0);
    // Self and other are judged on the objects passed in, with no lookup by id. Live accepts null,
    // so a caller that is not an instance answers 0.
    if (selector == SELECTOR_SELF) r = Live(AsInstance(self)) ? 1.0 : 0.0;
    else if (selector == SELECTOR_OTHER) r = Live(AsInstance(other)) ? 1.0 : 0.0;
    else r = Command_InstanceExists(selector) ? 1.0 : 0.0;
}
void F_InstanceNumber(RValue& r, VXObjectBase* self, VXObjectBase* other, int argc, RValue* a) {
    int32_t selector = I(a, argc, 0);
    // Self and other each name one instance, so their number is 1 or 0.
    if (selector == SELECTOR_SELF) r = Live(AsInstance(self)) ? 1.0 : 0.0;
    else if (selector == SELECTOR_OTHER) r = Live(AsInstance(other)) ? 1.0 : 0.0;
    else r = static_cast<double>(Command_InstanceNumber(selector));
}
void F_InstanceFind(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    int32_t selector = I(a, argc, 0), n = I(a, argc, 1);
    CInstance* found = nullptr;
    // A negative n, like one past the last match, gives -4.
    if (n >= 0 && g_CurrentRoom) {
        // Starts at -1 so that the first live instance gets number 0. Dead ones take no number:
        // with a live A, a dead B and a live C, n = 1 finds C.
        int32_t count = -1;
        // Returns true once the n-th live instance is reached, which is what ends the walks below.
        auto visit = [&](CInstance* i) {
            if (!i->IsAlive()) return false;
            if (++count == n) found = i;
            return found != nullptr;
        };
        if (selector == SELECTOR_ALL) {
            for (CInstance* i = g_CurrentRoom->active.Head(); i && !visit(i); i = i->roomNext) {
            }
        } else if (selector >= INSTANCE_ID_BASE) {
            // An id is visited once at most, so only n = 0 can find it.
            if (CInstance* i = CInstance_FindById(selector)) visit(i);
        } else if (CObject* o = Object_Find(selector)) {
            for (auto* node = o->allInstances.First(); node && !visit(node->item); node = node->next) {
            }
        }
    }
    SetFound(r, found);
}
void F_PositionDestroy(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    Command_PositionDestroy(F(a, argc, 0), F(a, argc, 1));
}
void F_PositionChange(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    Command_PositionChange(F(a, argc, 0), F(a, argc, 1), I(a, argc, 2), B(a, argc, 3));
}
void F_RectangleInRectangle(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // The corners of both rectangles are sorted here, so a script may give them in either order.
    float sx1 = std::min(F(a, argc, 0), F(a, argc, 2)), sx2 = std::max(F(a, argc, 0), F(a, argc, 2));
    float sy1 = std::min(F(a, argc, 1), F(a, argc, 3)), sy2 = std::max(F(a, argc, 1), F(a, argc, 3));
    float dx1 = std::min(F(a, argc, 4), F(a, argc, 6)), dx2 = std::max(F(a, argc, 4), F(a, argc, 6));
    float dy1 = std::min(F(a, argc, 5), F(a, argc, 7)), dy2 = std::max(F(a, argc, 5), F(a, argc, 7));
    int inside = 0;
    for (float x : {sx1, sx2})
        for (float y : {sy1, sy2}) inside += (x >= dx1 && x <= dx2 && y >= dy1 && y <= dy2) ? 1 : 0;
    // Four source corners inside mean it is wholly contained, which gives 1; one to three mean a
    // partial overlap, which gives 2. No corner inside does not yet mean apart: a source (0,
    // 0)-(100, 10) crossed by a destination (40, -50)-(60, 50) has none inside, and only the
    // interval test finds the overlap. The comparisons are inclusive, so touching edges give 2.
    if (inside == 4) r = 1.0;
    else if (inside > 0) r = 2.0;
    else r = (sx1 <= dx2 && dx1 <= sx2 && sy1 <= dy2 && dy1 <= sy2) ? 2.0 : 0.0;
}
void F_RectangleInCircle(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    float sx1 = F(a, argc, 0), sy1 = F(a, argc, 1), sx2 = F(a, argc, 2), sy2 = F(a, argc, 3);
    float cx = F(a, argc, 4), cy = F(a, argc, 5), rad = F(a, argc, 6);
    // Clamping the centre to the rectangle gives its nearest point. For the rectangle (0, 0)-(10,
    // 10) and the centre (13, 14) that is (10, 10), an offset of (-3, -4) and a squared distance
    // of 25, so radius 5 just touches. The clamp needs the first corner to be the left top one.
    float dx = std::min(sx2, std::max(sx1, cx)) - cx, dy = std::min(sy2, std::max(sy1, cy)) - cy;
    if (dx * dx + dy * dy > rad * rad) {
        r = 0.0;
        return;
    }
    bool all = true;
    // A circle is convex, so when all four corners lie in it, the whole rectangle does.
    for (float x : {sx1, sx2})
        for (float y : {sy1, sy2}) all = all && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad;
    r = all ? 1.0 : 2.0;
}
void F_RectangleInTriangle(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    float sx1 = F(a, argc, 0), sy1 = F(a, argc, 1), sx2 = F(a, argc, 2), sy2 = F(a, argc, 3);
    float t[6] = {F(a, argc, 4), F(a, argc, 5), F(a, argc, 6), F(a, argc, 7), F(a, argc, 8), F(a, argc, 9)};
    // The four corners in order round the rectangle; the same arrays serve the corner count and
    // the projections below.
    const float rx[4] = {sx1, sx2, sx2, sx1}, ry[4] = {sy1, sy1, sy2, sy2};
    int inside = 0;
    for (int k = 0; k < 4; ++k) inside += PointInTriangle(rx[k], ry[k], t[0], t[1], t[2], t[3], t[4], t[5]) ? 1 : 0;
    if (inside == 4) {
        r = 1.0;
        return;
    }
    if (inside > 0) {
        r = 2.0;
        return;
    }
    // The separating axis test, reached when no rectangle corner lies in the triangle. The first
    // two axes are the rectangle's own, the other three are perpendicular to the triangle's edges.
    // They need no unit length, because both shapes are projected on the same axis and only the
    // order of the results matters.
    const float axes[5][2] = {{0, 1}, {1, 0}, {t[1] - t[3], t[2] - t[0]}, {t[3] - t[5], t[4] - t[2]}, {t[5] - t[1], t[0] - t[4]}};
    for (const auto& axis : axes) {
        // The starting values lie outside any expected projection, so the first corner replaces
        // them.
        float tmin = 1e30f, tmax = -1e30f, rmin = 1e30f, rmax = -1e30f;
        for (int k = 0; k < 3; ++k) {
            float p = t[2 * k] * axis[0] + t[2 * k + 1] * axis[1];
            tmin = std::min(tmin, p);
            tmax = std::max(tmax, p);
        }
        for (int k = 0; k < 4; ++k) {
            float p = rx[k] * axis[0] + ry[k] * axis[1];
            rmin = std::min(rmin, p);
            rmax = std::max(rmax, p);
        }
        // One axis with a gap proves the shapes apart. The comparison includes equality, so shapes
        // that merely touch give 0 here, unlike in rectangle_in_rectangle.
        if (tmin >= rmax || rmin >= tmax) {
            r = 0.0;
            return;
        }
    }
    // Both shapes are convex, so having no separating axis means that they overlap.
    r = 2.0;
}

// ---- move_and_collide ------------------------------------------------------------------------------------------

void F_MoveAndCollide(RValue& r, VXObjectBase* self, VXObjectBase* other, int argc, RValue* a) {
    CInstance* i = AsInstance(self);
    if (!i) {
        Runtime_ReportError("Error:: move_and_collide::current self is not an instance");
        return;
    }
    // The result becomes an array before anything else is decided, so each return below leaves the
    // script an array, empty if nothing was met. met points to that same array and is filled
    // during the moves.
    RefDynamicArrayOfRValue* met = Array_CreateEmpty(&r);
    auto optional = [&](int n, float fallback) {
        if (argc <= n || Arg_OrUndefined(a, argc, n)->Kind() == KIND_UNDEFINED) return fallback;
        return F(a, argc, n);
    };
    float hspd = F(a, argc, 0), vspd = F(a, argc, 1);
    int32_t iterations = argc >= 4 && Arg_OrUndefined(a, argc, 3)->Kind() != KIND_UNDEFINED ? I(a, argc, 3) : 4;
    // Offsets and limits are read in pairs: with only five arguments the fifth is ignored and both
    // offsets stay 0.
    float xoff = argc >= 6 ? optional(4, 0) : 0, yoff = argc >= 6 ? optional(5, 0) : 0;
    // The fallback of -1 means no limit, as clamp leaves a value alone when its limit is negative.
    float maxx = argc >= 8 ? optional(6, -1) : -1, maxy = argc >= 8 ? optional(7, -1) : -1;
    int32_t selector = ResolveSelf(I(a, argc, 2), self, other);
    if (selector == SELECTOR_NOONE) return;
    const float x0 = i->x, y0 = i->y;
    // An instance that already overlaps a match does not move, and the array stays empty.
    if (Command_InstancePlace(i, x0, y0, selector, nullptr)) return;
    // Stops when both speeds are nearly zero, since the direction is found below by dividing by
    // their length.
    if (g_MathEpsilon > std::fabs(static_cast<double>(hspd)) && g_MathEpsilon > std::fabs(static_cast<double>(vspd))) return;
    // iterations is a divisor for the step length, and a speed that is not finite has no usable
    // direction.
    if (iterations < 1 || !std::isfinite(hspd) || !std::isfinite(vspd)) return;
    auto clamp = [](float v, float origin, float limit) {
        if (!(limit >= 0)) return v;
        float lo = origin - limit, hi = origin + limit;
        return v < lo ? lo : std::min(v, hi);
    };
    auto note = [&](CInstance* hit) {
        // Each instance is listed once, however many tries it blocks. The ids are compared as the
        // low 32 bits of the stored reference.
        for (int32_t k = 0; k < met->Length(); ++k)
            if (static_cast<uint32_t>(met->At(k)->i64) == static_cast<uint32_t>(hit->id)) return;
        met->SetLength(met->Length() + 1);
        Value_SetInstanceRef(*met->At(met->Length() - 1), hit->id);
    };
    bool slideGiven = !(xoff == 0 && yoff == 0);
    float sx = 0, sy = 0;
    if (slideGiven) {
        // Only the direction of the offset counts: (0, 10) and (0, 1) both become (0, 1).
        float n = std::sqrt(xoff * xoff + yoff * yoff);
        sx = xoff / n;
        sy = yoff / n;
    }
    float L = std::sqrt(hspd * hspd + vspd * vspd);
    // Splits the move into a unit direction and equal steps: speeds (3, 4) with 4 iterations give
    // L = 5, direction (0.6, 0.8) and steps of 1.25.
    float dx = hspd / L, dy = vspd / L, remaining = L, step = L / static_cast<float>(iterations);
    // Falls by one with each iteration, so later steps get fewer slide tries: with 4 iterations
    // the first may use k from 1 to 4, the last only k = 1.
    int32_t jLimit = iterations + 1;
    // Tries one move; true when the instance moved there.
    auto tryMove = [&](float tx, float ty) {
        // The limits are measured from the starting position, not the current one, so they bound
        // the whole move. Clamping comes before the test, so that the place tested is the place
        // moved to.
        tx = clamp(tx, x0, maxx);
        ty = clamp(ty, y0, maxy);
        if (CInstance* hit = Command_InstancePlace(i, tx, ty, selector, nullptr)) {
            note(hit);
            return false;
        }
        i->SetPosition(tx, ty);
        return true;
    };
    constexpr float kHalfRoot = 0.70710677f;
    for (int32_t it = 0; it < iterations; ++it, --jLimit) {
        float s = step;
        // Slides may use up more than one step of distance, so the last move is cut to what is
        // left, and the loop ends when nothing is.
        if (step > remaining) {
            if (remaining <= 0) return;
            s = remaining;
        }
        if (tryMove(i->x + s * dx, i->y + s * dy)) {
            remaining -= s;
            continue;
        }
        bool moved = false;
        // When the straight step is blocked, the direction is bent further aside with each k. At k
        // = 1 without an offset it turns 45 degrees and keeps its length: direction (1, 0) with s
        // = 1.25 tries (0.884, -0.884), then (0.884, 0.884).
        for (int32_t k = 1; k < jLimit && !moved; ++k) {
            float fk = static_cast<float>(k);
            float x = i->x, y = i->y;
            // A given offset slides to its own side only; without one, both perpendiculars are
            // tried, and the second only if the first is blocked.
            if (slideGiven) {
                moved = tryMove(x + s * kHalfRoot * (dx + fk * sx), y + s * kHalfRoot * (dy + fk * sy));
            } else {
                moved = tryMove(x + s * kHalfRoot * (dx + fk * dy), y + s * kHalfRoot * (dy - fk * dx)) ||
                        tryMove(x + s * kHalfRoot * (dx - fk * dy), y + s * kHalfRoot * (dy + fk * dx));
            }
            // A wider slide costs more of the distance: success at k = 2 takes off two steps.
            if (moved) remaining -= fk * s;
        }
        // If even the widest slide allowed is blocked, the move ends early; steps already made are
        // kept.
        if (!moved) return;
    }
}

// Each row holds the script name, the handler and an argument count. A list form counts two more
// than its single form, for the list and the ordered flag: collision_point has 5,
// collision_point_list 7.
const BuiltinDef kCollisionBuiltins[] = {
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_snap", F_MoveSnap, 2},
    {"move_wrap", F_MoveWrap, 3},
    {"move_random", F_MoveRandom, 2},
    {"move_contact_solid", F_MoveContactSolid, 2},
    {"move_contact_all", F_MoveContactAll, 2},
    {"move_outside_solid", F_MoveOutsideSolid, 2},
    {"move_outside_all", F_MoveOutsideAll, 2},
    {"move_bounce_solid", F_MoveBounceSolid, 1},
    {"move_bounce_all", F_MoveBounceAll, 1},
    {"move_and_collide", F_MoveAndCollide, 5},
    {"collision_point", F_CollisionPoint, 5},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_line", F_CollisionLine, 7},
    {"collision_point_list", F_CollisionPointList, 7},
    {"collision_rectangle_list", F_CollisionRectangleList, 9},
    {"collision_circle_list", F_CollisionCircleList, 8},
    {"collision_ellipse_list", F_CollisionEllipseList, 9},
    {"collision_line_list", F_CollisionLineList, 9},
    {"instance_place", F_InstancePlace, 3},
    {"instance_place_list", F_InstancePlaceList, 5},
    {"instance_position", F_InstancePosition, 3},
    {"instance_position_list", F_InstancePositionList, 5},
    {"distance_to_object", F_DistanceToObject, 1},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_snapped", F_PlaceSnapped, 2},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_circle", F_PointInCircle, 5},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_find", F_InstanceFind, 2},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
};

}  // namespace

// Adds the whole table as one group. The size comes from the array itself, so a new row needs no
// change here.
void GameCollision_Register() {
    Function_AddGroup(kCollisionBuiltins, static_cast<int32_t>(std::size(kCollisionBuiltins)));
}
