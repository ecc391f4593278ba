/*
 * Fires the events of a step that are found through the object lists: step, alarm, room and view
 * boundary, and asynchronous results. Each handler takes a number from the shared pass counter and
 * hands EventPass_ForEachListed a plain callback, whose own data travels through an untyped
 * pointer. The boundary callbacks compare an instance's box, or its position when it has no mask,
 * with the room or with view shapes computed beforehand. Asynchronous requests are walked under
 * two locks, and g_AsyncLoadMap holds a result's map only while its event runs.
 */
#include "world/step_handlers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "assets/sprite.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/http_transport.h"
#include "runtime/context_vars.h"
#include "runtime/error.h"
#include "runtime/named_mutex.h"
#include "runtime/value.h"
#include "world/camera.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step.h"
#include "world/time_source.h"

// ---- Pass walking --------------------------------------------------------------------------------------

int64_t EventPass_Begin() { return g_EventPassCounter++; }

// Objects are looked up by index just before their instances are walked, so one deleted by an
// earlier event of the pass is skipped instead of being reached through an old pointer. Callers
// pass the address of a local as user, so a callback must not keep it.
void EventPass_ForEachListed(int32_t type, int32_t subtype, int64_t pass, void (*fire)(CInstance*, void*),
                             void* user) {
    const ObjectList list = ObjectLists_Get(type, subtype);
    if (list.count <= 0) return;
    // A copy: an event may rebuild the object lists (objects added or deleted at run time).
    constexpr int32_t kInline = 64;
    // Lists of up to 64 objects are copied to the stack and only longer ones allocate: 64 entries
    // use the array, 65 the vector.
    int32_t inlineObjects[kInline];
    std::vector<int32_t> heapObjects;
    const int32_t* objects = inlineObjects;
    if (list.count <= kInline) {
        std::copy(list.items, list.items + list.count, inlineObjects);
    } else {
        heapObjects.assign(list.items, list.items + list.count);
        objects = heapObjects.data();
    }
    for (int32_t k = 0, count = list.count; k < count; ++k) {
        const int32_t index = objects[k];
        // Most listed objects have no instances: passed over without reading the object.
        if (!Object_MayHaveDirectInstances(index)) continue;
        if (CObject* object = Object_Find(index)) EventPass_ForEachLive(object, index, pass, fire, user);
    }
}

namespace {

// Carries both event numbers through the single user pointer of a pass.
struct EventKey {
    int32_t type, subtype;
};

}  // namespace

void HandleStep(int32_t subtype) {
    const int64_t pass = EventPass_Begin();
    PerformEventPass(EVENT_STEP, subtype, pass);
}

// One pass number covers all alarms, and the alarm index is the outer loop: alarm 0 is finished
// for every listed object before alarm 1 starts. An instance whose object is not listed for an
// alarm's event does not have that alarm counted down here.
void HandleAlarm() {
    const int64_t pass = EventPass_Begin();
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
        EventPass_ForEachListed(
            EVENT_ALARM, alarm, pass,
            [](CInstance* instance, void* user) {
                const int32_t i = *static_cast<const int32_t*>(user);
                // An alarm set to 0 becomes -1 without firing; -1 stays.
                if (instance->alarms[i] < 0) return;
                // The count drops before the event runs, so a value the script sets again inside
                // its own alarm event is kept. An alarm of 2 becomes 1 in this step, reaches 0 and
                // fires in the next, and rests at -1 after the one following.
                if (--instance->alarms[i] == 0) PerformInstanceEvent(instance, instance, EVENT_ALARM, i);
            },
            &alarm);
    }
}

void HandleTimeSources() { TimeSources_Update(g_DeltaTime); }

// ---- Boundary and view events --------------------------------------------------------------------------

namespace {

bool HasMask(const CInstance* instance) {
    return Sprite_Exists(instance->spriteIndex) || Sprite_Exists(instance->maskIndex);
}

struct Box {
    float left, top, right, bottom;
};

// The instance's bounding box, recomputed first when dirty; false without a mask.
bool MaskBox(CInstance* instance, Box* box) {
    if (!HasMask(instance)) return false;
    if (instance->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(instance, true);
    *box = {instance->bboxLeft, instance->bboxTop, instance->bboxRight, instance->bboxBottom};
    return true;
}

// A view as four corners and the whole-number box around them. Side may be used only when
// angleMarker is not 0: the corners of an unturned view run the opposite way round, which would
// swap its inner and outer sides.
struct ViewShape {
    float cx[4] = {}, cy[4] = {};
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    float angleMarker = 0.0f;  // 0 axis-aligned, -1 camera, else the view's angle

    // Negative: the inner side of edge k.
    double Side(int32_t k, double px, double py) const {
        // The cross product of the edge with the vector from its start to the point. With corner 0
        // at (0, 50) and corner 1 at (100, 50), the point (10, 10) gives (10 - 50) * 100 = -4000,
        // inside, and (10, 60) gives 1000, outside.
        const int32_t n = (k + 1) & 3;
        const double ex = cx[n] - cx[k], ey = cy[n] - cy[k];
        return (py - cy[k]) * ex - (px - cx[k]) * ey;
    }
    // Touching is not missing, as the comparisons are strict. For a turned view the bounds are
    // larger than the view itself, so a box that passes here may still lie outside it.
    bool MissesBounds(const Box& b) const {
        return b.right < left || b.left > right || b.bottom < top || b.top > bottom;
    }
    // Some edge has all four corners of the box on or beyond its outer side.
    bool BoxWhollyOutsideAnEdge(const Box& b) const {
        const double px[4] = {b.left, b.right, b.right, b.left}, py[4] = {b.top, b.top, b.bottom, b.bottom};
        // MissesBounds separates along the axes of the box, this loop along the edges of the view;
        // a turned view needs both, since a box near a corner can pass the first and fail the
        // second.
        for (int32_t k = 0; k < 4; ++k) {
            bool all = true;
            for (int32_t c = 0; c < 4 && all; ++c) all = Side(k, px[c], py[c]) >= 0.0;
            if (all) return true;
        }
        return false;
    }
    bool AnyCornerOutside(const Box& b) const {
        const double px[4] = {b.left, b.right, b.right, b.left}, py[4] = {b.top, b.top, b.bottom, b.bottom};
        // A corner exactly on an edge does not count as outside here, whereas
        // BoxWhollyOutsideAnEdge counts it as beyond the edge.
        for (int32_t k = 0; k < 4; ++k)
            for (int32_t c = 0; c < 4; ++c)
                if (Side(k, px[c], py[c]) > 0.0) return true;
        return false;
    }
};

void BoundsFromCorners(ViewShape* s) {
    const auto [minX, maxX] = std::minmax_element(s->cx, s->cx + 4);
    const auto [minY, maxY] = std::minmax_element(s->cy, s->cy + 4);
    // The casts cut toward zero: corners at -10.5 and 99.9 give the bounds -10 and 99.
    s->left = static_cast<int32_t>(*minX);
    s->right = static_cast<int32_t>(*maxX);
    s->top = static_cast<int32_t>(*minY);
    s->bottom = static_cast<int32_t>(*maxY);
}

ViewShape MakeViewShape(const RoomView& view) {
    ViewShape s;
    if (World_GameFlags().newFormat) {
        s.angleMarker = -1.0f;
        float m[16];
        // With all corners left at zero, Side is always 0, which counts as outside: every instance
        // tested gets the outside event of this view and none its boundary event.
        if (!Camera_InvViewProj(view.cameraId, m)) return s;  // zero bounds
        // The matrix maps clip space to the room, so c is the centre of the view and a and b are
        // its half extents along the two clip axes. With c (50, 25), a (50, 0) and b (0, 25) the
        // corners are (0, 50), (100, 50), (100, 0) and (0, 0).
        const float cx = m[12], cy = m[13], ax = m[0], ay = m[1], bx = m[4], by = m[5];
        const float px[4] = {cx + bx - ax, cx + bx + ax, cx + ax - bx, cx - ax - bx};
        const float py[4] = {cy + by - ay, cy + by + ay, cy + ay - by, cy - ay - by};
        std::copy(px, px + 4, s.cx);
        std::copy(py, py + 4, s.cy);
        BoundsFromCorners(&s);
        return s;
    }
    if (view.angle <= 0.0001f) {
        // Halves round to even (the default rounding mode).
        s.left = static_cast<int32_t>(std::lrint(view.viewX));
        s.top = static_cast<int32_t>(std::lrint(view.viewY));
        s.right = static_cast<int32_t>(std::lrint(view.viewX + view.viewWidth));
        s.bottom = static_cast<int32_t>(std::lrint(view.viewY + view.viewHeight));
        const float px[4] = {float(s.left), float(s.right), float(s.right), float(s.left)};
        const float py[4] = {float(s.top), float(s.top), float(s.bottom), float(s.bottom)};
        std::copy(px, px + 4, s.cx);
        std::copy(py, py + 4, s.cy);
        s.angleMarker = 0.0f;
        return s;
    }
    // The corners turn about the centre of the view, clockwise on the screen for a positive angle.
    // A 100 by 50 view at the origin turned by 90 has its centre at (50, 25) and its corners at
    // (25, -25), (25, 75), (75, 75) and (75, -25).
    const double theta = -static_cast<double>(view.angle) * std::numbers::pi / 180.0;
    const double c = std::cos(theta), sn = std::sin(theta);
    const double hw = view.viewWidth / 2.0, hh = view.viewHeight / 2.0;
    const double mx = view.viewX + hw, my = view.viewY + hh;
    const double dx[4] = {-hw * c + hh * sn, hw * c + hh * sn, hw * c - hh * sn, -hw * c - hh * sn};
    const double dy[4] = {hw * sn + hh * c, -hw * sn + hh * c, -hw * sn - hh * c, hw * sn - hh * c};
    for (int32_t k = 0; k < 4; ++k) {
        s.cx[k] = static_cast<float>(mx + dx[k]);
        s.cy[k] = static_cast<float>(my + dy[k]);
    }
    BoundsFromCorners(&s);
    s.angleMarker = view.angle;
    return s;
}

struct RoomSize {
    float width, height;
};

// A box counts as inside while it touches the room: in a room 640 wide, a left edge at 640 is
// still inside and one at 641 is out.
void OutsideRoom(CInstance* instance, void* user) {
    const auto* room = static_cast<const RoomSize*>(user);
    Box b;
    const bool inside = MaskBox(instance, &b)
                            ? b.right >= 0.0f && b.left <= room->width && b.bottom >= 0.0f && b.top <= room->height
                            : instance->x >= 0.0f && instance->x <= room->width && instance->y >= 0.0f &&
                                  instance->y <= room->height;
    if (inside) {
        instance->instanceFlags &= ~IFLAG_WAS_OUTSIDE_ROOM;
        return;
    }
    // Once per exit.
    if (!(instance->instanceFlags & IFLAG_WAS_OUTSIDE_ROOM))
        PerformInstanceEvent(instance, instance, EVENT_OTHER, OTHER_OUTSIDE_ROOM);
    // Set whatever the event did to the position; an instance moved back inside has the flag
    // cleared by the next pass that finds it there.
    instance->instanceFlags |= IFLAG_WAS_OUTSIDE_ROOM;
}

// Keeps no flag, so the event repeats in each pass while the condition holds. A box wholly outside
// the room also satisfies it.
void IntersectBoundary(CInstance* instance, void* user) {
    const auto* room = static_cast<const RoomSize*>(user);
    Box b;
    const bool crosses = MaskBox(instance, &b)
                             ? b.left < 0.0f || b.right > room->width || b.top < 0.0f || b.bottom > room->height
                             : instance->x < 0.0f || instance->x > room->width || instance->y < 0.0f ||
                                   instance->y > room->height;
    if (crosses) PerformInstanceEvent(instance, instance, EVENT_OTHER, OTHER_INTERSECT_BOUNDARY);
}

struct ViewPass {
    const ViewShape* shape;
    int32_t subtype;
};

// Unlike the room's event, this one repeats in each pass while the instance is outside. A position
// exactly on the edge of a turned view is outside; on the edge of an unturned one it is inside.
void OutsideView(CInstance* instance, void* user) {
    const auto* pass = static_cast<const ViewPass*>(user);
    const ViewShape& s = *pass->shape;
    Box b;
    bool outside;
    if (MaskBox(instance, &b)) {
        outside = s.MissesBounds(b) || (s.angleMarker != 0.0f && s.BoxWhollyOutsideAnEdge(b));
    } else {
        const float x = instance->x, y = instance->y;
        if (x < s.left || x > s.right || y < s.top || y > s.bottom) {
            outside = true;
        } else if (s.angleMarker == 0.0f) {
            outside = false;
        } else {
            outside = false;
            for (int32_t k = 0; k < 4 && !outside; ++k) outside = s.Side(k, x, y) >= 0.0;
        }
    }
    if (outside) PerformInstanceEvent(instance, instance, EVENT_OTHER, pass->subtype);
}

void ViewBoundary(CInstance* instance, void* user) {
    const auto* pass = static_cast<const ViewPass*>(user);
    const ViewShape& s = *pass->shape;
    Box b;
    // An instance without a mask never gets the boundary event, as its position alone cannot
    // straddle an edge.
    if (!MaskBox(instance, &b) || s.MissesBounds(b)) return;
    bool crosses;
    if (s.angleMarker == 0.0f) {
        // Touching counts as crossing: with the view's right edge at 100, a box ending at 99 is
        // within and one ending at 100 crosses. A box that encloses the whole view crosses too.
        crosses = !(b.right < s.right && b.left > s.left && b.bottom < s.bottom && b.top > s.top);
    } else {
        crosses = !s.BoxWhollyOutsideAnEdge(b) && s.AnyCornerOutside(b);
    }
    if (crosses) PerformInstanceEvent(instance, instance, EVENT_OTHER, pass->subtype);
}

}  // namespace

void HandleOther() {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    RoomSize size{static_cast<float>(room->width), static_cast<float>(room->height)};
    EventPass_ForEachListed(EVENT_OTHER, OTHER_OUTSIDE_ROOM, EventPass_Begin(), OutsideRoom, &size);
    EventPass_ForEachListed(EVENT_OTHER, OTHER_INTERSECT_BOUNDARY, EventPass_Begin(), IntersectBoundary, &size);

    // An event may change the room's views; the shapes are taken once, before the view passes.
    ViewShape shapes[ROOM_VIEW_SLOTS];
    bool has[ROOM_VIEW_SLOTS] = {};
    for (int32_t v = 0; v < ROOM_VIEW_SLOTS; ++v) {
        const RoomView* view = room->views[v];
        if (!room->viewsEnabled || !view || !view->visible) continue;
        shapes[v] = MakeViewShape(*view);
        has[v] = true;
    }
    const struct {
        int32_t base;
        void (*fire)(CInstance*, void*);
    } passes[] = {{OTHER_OUTSIDE_VIEW_BASE, OutsideView}, {OTHER_VIEW_BOUNDARY_BASE, ViewBoundary}};
    // All views are tested for the outside event before any is tested for the boundary event.
    // Within one kind they share a pass number, and the view's slot is added to the base, so each
    // view has its own subtype and object list.
    for (const auto& p : passes) {
        const int64_t pass = EventPass_Begin();
        for (int32_t v = 0; v < ROOM_VIEW_SLOTS; ++v) {
            if (!has[v]) continue;
            ViewPass vp{&shapes[v], p.base + v};
            EventPass_ForEachListed(EVENT_OTHER, p.base + v, pass, p.fire, &vp);
        }
    }
}

// ---- Asynchronous results ---------------------------------------------------------------------------------

namespace {

// The reset to -1, which means no map, makes a second call harmless and keeps a destroyed map's
// number from staying in the global.
void DestroyAsyncMap() {
    if (g_AsyncLoadMap >= 0) Async_DestroyMap(g_AsyncLoadMap);
    g_AsyncLoadMap = -1;
}

void DeliverProgress(HTTP_REQ_CONTEXT* request) {
    const int32_t map = DsMap_CreateWithPairs(0);
    // Without a map there is no progress event this time; the request stays listed and is
    // unaffected.
    if (map < 0) return;
    DsMap_AddReal(map, "id", request->requestId);
    DsMap_AddReal(map, "status", 1.0);
    DsMap_AddStringLocked(map, "url", request->url.c_str());
    DsMap_AddReal(map, "contentLength", static_cast<double>(request->contentLength));
    DsMap_AddReal(map, "sizeDownloaded", static_cast<double>(request->received));
    g_AsyncLoadMap = map;
    Async_DeliverEvent(OTHER_ASYNC_PROGRESS);
    DestroyAsyncMap();
}

}  // namespace

void HandleAsyncEvents() {
    // HTTP transfers that finished are collected first.
    Http_ServiceThreads();
    // Released in reverse: the data lock first, then the request lock.
    CNamedMutexLock http(Async_HttpMutex());
    CNamedMutexLock ds(&DsMutex_Get());
    for (HTTP_REQ_CONTEXT* r = AsyncRequest_Head(); r;) {
        if (!r->active) {
            r = r->next;
            continue;
        }
        // Polled before the status is read, so a request that finishes in its poll is completed in
        // this same walk.
        if (r->poll) r->poll(r);
        if (r->status == HTTP_STATUS_IN_PROGRESS && r->process) {
            DeliverProgress(r);
        } else if (r->status == HTTP_STATUS_FINISHED) {
            // Unlinked before its event runs, so the restart from the head cannot meet it again
            // and nothing else can reach it through the list while it is being completed. From
            // here this function owns the record and deletes it after its cleanup.
            AsyncRequest_Unlink(r);
            g_AsyncLoadMap = -1;
            if (r->process) {
                // The callback names the event to deliver and may supply the map. A result below
                // OTHER_ASYNC_FIRST delivers nothing, but a map it made is still destroyed below.
                const int32_t subtype = r->process(r, r->userData, &g_AsyncLoadMap);
                if (subtype >= OTHER_ASYNC_FIRST) Async_DeliverEvent(subtype);
            }
            DestroyAsyncMap();
            if (r->cleanup) r->cleanup(r);
            delete r;
            // A delivered event may have added or finished other records: start again.
            r = AsyncRequest_Head();
            continue;
        }
        r = r->next;
    }
}

void Async_DeliverEvent(int32_t subtype) {
    if (subtype < OTHER_ASYNC_FIRST || subtype > OTHER_ASYNC_LAST) return;
    // These subtypes are dropped before either the sequences or the instances see them.
    if (subtype == 65 || (subtype >= 76 && subtype <= 79)) return;
    if (Step_Hooks().sequenceEvent) Step_Hooks().sequenceEvent(EVENT_OTHER, subtype);
    EventKey key{EVENT_OTHER, subtype};
    // No room-change gate: results reach their instances even while a room change is pending.
    EventPass_ForEachListed(
        EVENT_OTHER, subtype, EventPass_Begin(),
        [](CInstance* instance, void* user) {
            const auto* k = static_cast<const EventKey*>(user);
            // Caught for each instance, so a script's exception does not unwind through
            // HandleAsyncEvents past the destruction of the map and the release of the request.
            try {
                PerformEventObject(instance, instance, instance->objectIndex, k->type, k->subtype);
            } catch (const VXZSCException& e) {
                Exception_HandleUnhandled(e.value);
            }
        },
        &key);
}
