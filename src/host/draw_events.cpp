#include "host/draw_events.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step.h"

namespace {

// Drawn: visible and neither dead, deactivated nor waiting to be destroyed.
bool Drawable(const CInstance* instance) {
    constexpr uint32_t kMask = IFLAG_DEAD | IFLAG_DEACTIVATED | IFLAG_VISIBLE | IFLAG_DESTROY_PENDING;
    return (instance->instanceFlags & kMask) == IFLAG_VISIBLE;
}

}  // namespace

void DrawEvents_Pass(int32_t subtype) {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    const ObjectList objects = ObjectLists_Get(EVENT_DRAW, subtype);
    if (objects.count == 0) return;
    const int32_t* first = objects.items;
    const int32_t* last = objects.items + objects.count;

    // The order is taken before any event runs; instances made during the pass are drawn from
    // the next frame on. A pass can nest (an event may draw through another pass), so each
    // nesting level keeps its own list; the lists are kept between frames.
    static std::deque<std::vector<CInstance*>> s_orders;  // growing keeps the outer levels' lists in place
    static size_t s_depth = 0;
    if (s_orders.size() <= s_depth) s_orders.resize(s_depth + 1);
    struct Level {
        Level() { ++s_depth; }
        ~Level() { --s_depth; }
    } level;
    std::vector<CInstance*>& order = s_orders[s_depth - 1];
    order.clear();
    for (CInstance* i = room->active.Head(); i; i = i->roomNext)
        if (Drawable(i) && std::binary_search(first, last, i->objectIndex)) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [](const CInstance* a, const CInstance* b) { return a->depth > b->depth; });
    for (CInstance* instance : order) {
        // An earlier event may have destroyed or hidden it, or changed its object.
        if (!Drawable(instance) || !std::binary_search(first, last, instance->objectIndex)) continue;
        PerformInstanceEvent(instance, instance, EVENT_DRAW, subtype);
    }
}

void DrawEvents_RunFrame() {
    static const int32_t kPasses[] = {DRAW_PRE, DRAW_BEGIN, DRAW_NORMAL, DRAW_END, DRAW_POST,
                                      DRAW_GUI_BEGIN, DRAW_GUI, DRAW_GUI_END};
    for (int32_t subtype : kPasses) {
        DrawEvents_Pass(subtype);
        UpdateActiveLists();
    }
}
