#include "world/event_dispatch.h"

#include <algorithm>
#include <vector>

#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/context_vars.h"
#include "runtime/error.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/world_view.h"
#include "world/event_stretch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/timeline.h"

namespace {

int32_t s_depth = 0;

// One level of dispatch: counts the depth and keeps the current-event record, and gives both
// back however the level ends, an exception from the event's code included.
class DispatchLevel {
public:
    DispatchLevel() : m_type(g_EventType), m_number(g_EventNumber), m_object(g_EventObject) { ++s_depth; }
    ~DispatchLevel() {
        g_EventType = m_type;
        g_EventNumber = m_number;
        g_EventObject = m_object;
        --s_depth;
    }
    DispatchLevel(const DispatchLevel&) = delete;
    DispatchLevel& operator=(const DispatchLevel&) = delete;

private:
    int32_t m_type, m_number, m_object;
};

// Object lookup, depth limit, current-event record and run.
void Dispatch(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    CEvent* event = Object_GetEvent(Object_Find(objectIndex), type, subtype);
    if (!event) return;
    DispatchLevel level;
    if (s_depth > EVENT_DISPATCH_DEPTH_LIMIT) {
        Runtime_ReportError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    g_EventType = type;
    g_EventNumber = subtype;
    g_EventObject = event->owner;
    event->Run(self, other);
}

// While a room change is pending only these run, and only for persistent instances or in a
// persistent room.
bool RunsDuringRoomChange(int32_t type) {
    return type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM || type == EVENT_OTHER ||
           type == EVENT_PRECREATE;
}

struct AllPass {
    int32_t type, subtype;
};

void PerformOnActive(VXObjectBase* instance, void* user) {
    const IWorldView& view = World_View();
    if (view.InstanceFlags(instance) & WORLD_IFLAG_NOT_ALIVE) return;
    const auto* pass = static_cast<const AllPass*>(user);
    PerformEvent(instance, instance, view.InstanceObjectIndex(instance), pass->type, pass->subtype);
}

}  // namespace

bool World_RoomIsPersistent() { return g_CurrentRoom && g_CurrentRoom->persistent; }

int32_t Event_DispatchDepth() { return s_depth; }

void CEvent::Run(VXObjectBase* self, VXObjectBase* other) {
    if (!code) return;
    struct ArgumentRelativeOff {
        bool saved = g_ArgumentRelative;
        ArgumentRelativeOff() { g_ArgumentRelative = false; }
        ~ArgumentRelativeOff() { g_ArgumentRelative = saved; }
    } argumentRelative;
    RValue result;
    Code_ExecuteOrError(self, other, code, &result, 1);
}

void PerformEvent(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    const bool isInstance = self && self->objectKind == OBJECT_KIND_INSTANCE;
    // Raises unless errors are being captured; then the dispatch goes on.
    if (!isInstance) Runtime_ReportError("Attempt to dispatch event on non-instance object");
    if (!World_HasRoom()) return;

    if (type == EVENT_CLEANUP) {
        if (g_ErrorPending) return;
    } else if (g_PendingRoom != ROOM_CODE_NONE) {
        const bool persistent =
            (isInstance && (static_cast<CInstance*>(self)->instanceFlags & IFLAG_PERSISTENT)) || World_RoomIsPersistent();
        if (!persistent || !RunsDuringRoomChange(type)) return;
    }
    Dispatch(self, other, objectIndex, type, subtype);
}

void PerformInstanceEvent(CInstance* instance, VXObjectBase* other, int32_t type, int32_t subtype) {
    if (!instance) return;
    try {
        PerformEvent(instance, other, instance->objectIndex, type, subtype);
    } catch (const VXZSCException& e) {
        Exception_HandleUnhandled(e.value);
    }
}

namespace {

// The plain compiled event function behind an event's code, or null when the code needs the
// general path (bytecode, a compiled script body, a constant, no function).
EventFunction DirectEventFunction(const CEvent* event) {
    const CCode* code = event ? event->code : nullptr;
    if (!code || (code->kind != 1 && code->kind != 2) || code->scriptFlag == 1) return nullptr;
    const CompiledScriptEntry* entry = code->compiledEntry;
    return entry ? reinterpret_cast<EventFunction>(entry->function) : nullptr;
}

// The gates of PerformEvent for an instance, with a room known to exist.
inline bool PassesRoomChangeGate(const CInstance* instance, int32_t type) {
    if (type == EVENT_CLEANUP) return !g_ErrorPending;
    if (g_PendingRoom == ROOM_CODE_NONE) return true;
    const bool persistent = (instance->instanceFlags & IFLAG_PERSISTENT) || World_RoomIsPersistent();
    return persistent && RunsDuringRoomChange(type);
}

}  // namespace

// The dispatch level of one object's run of a pass. The object's instances run one after the
// other at the same depth with the same saved state, so the level is entered once for all of
// them: the depth counted once, the current-event record and argument_relative saved once and
// given back when the run ends, however it ends. Code that dispatches on its own (the general
// path, the unhandled-exception handler) runs with the level left, as it would between two
// instances.
class EventPassLevel {
public:
    EventPassLevel()
        : m_type(g_EventType),
          m_number(g_EventNumber),
          m_object(g_EventObject),
          m_argumentRelative(g_ArgumentRelative) {}
    ~EventPassLevel() { Leave(); }
    EventPassLevel(const EventPassLevel&) = delete;
    EventPassLevel& operator=(const EventPassLevel&) = delete;

    void Enter() {
        if (m_entered) return;
        ++s_depth;
        m_entered = true;
    }
    void Leave() {
        if (!m_entered) return;
        g_EventType = m_type;
        g_EventNumber = m_number;
        g_EventObject = m_object;
        g_ArgumentRelative = m_argumentRelative;
        --s_depth;
        m_entered = false;
    }

private:
    int32_t m_type, m_number, m_object;
    bool m_argumentRelative;
    bool m_entered = false;
};

// A script exception that escaped an event of the pass: handled as after the event's own level,
// with the state outside the event. The handler ends the run; it does not come back here.
void EventPass_HandleUnhandled(EventPassLevel& level, const RValue& exception) {
    level.Leave();
    Exception_HandleUnhandled(exception);
}

namespace {

// The gate of an instance in a pass over the object `index`, from its current state.
inline CObject::PassGate LiveGate(const CInstance* instance, int32_t index) {
    if (!instance->IsAlive()) return CObject::PassGate::Skip;
    return instance->objectIndex == index ? CObject::PassGate::Run : CObject::PassGate::General;
}

// The instance array of an object's direct instances, rebuilt when the list changed since the
// last pass, with its newest creation stamp; the gates are taken again when one of its
// instances changed state (or any instance its object index) since they were taken.
bool GatesHold(const CObject* object) {
    return object->passOrderRunStamp == g_InstanceRunStamp && object->passOrderGateStamp == object->instanceGateStamp;
}

void RefreshPassOrder(CObject* object, int32_t index) {
    auto& list = object->directInstances;
    if (object->passOrderVersion != list.Version()) {
        object->passOrder.clear();
        int64_t newest = INT64_MIN;
        for (auto* node = list.First(); node; node = node->next) {
            object->passOrder.push_back({node, node->item, CObject::PassGate::Skip});
            newest = std::max(newest, node->item->creationStamp);
        }
        object->passOrder.push_back({nullptr, nullptr, CObject::PassGate::End});
        object->passOrderNewest = newest;
        object->passOrderVersion = list.Version();
        object->passOrderRunStamp = UINT64_MAX;
    }
    if (GatesHold(object)) return;
    // The instances lie anywhere in memory: their states are fetched a few entries ahead.
    const size_t size = object->passOrder.size() - 1;
    CObject::PassEntry* entries = object->passOrder.data();
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < std::min(size, kAhead); ++i) __builtin_prefetch(&entries[i].instance->instanceFlags);
    for (size_t i = 0; i < size; ++i) {
        if (i + kAhead < size) __builtin_prefetch(&entries[i + kAhead].instance->instanceFlags);
        entries[i].gate = LiveGate(entries[i].instance, index);
    }
    object->passOrderRunStamp = g_InstanceRunStamp;
    object->passOrderGateStamp = object->instanceGateStamp;
}

// One object's instances in one pass. False when an event deleted the object (and with it the
// object lists).
bool RunObjectPass(CObject* object, int32_t index, int32_t type, int32_t subtype, int64_t pass, bool depthRefused) {
    // Resolved once, and again whenever the object table or an event map changes.
    uint64_t stamp = g_ObjectEventsStamp;
    CEvent* event = Object_GetEvent(object, type, subtype);
    EventFunction direct = DirectEventFunction(event);
    const bool cleanup = type == EVENT_CLEANUP;
    EventPassLevel level;
    if (!depthRefused) level.Enter();

    // One instance with its gate.
    auto fire = [&](CInstance* instance, CObject::PassGate gate, bool checkStamp) {
        if (gate == CObject::PassGate::Skip || (checkStamp && instance->creationStamp > pass)) return;
        if (gate == CObject::PassGate::General || depthRefused || !event) {
            // Changed object, depth refusal, or nothing to run: the general path decides, outside
            // the level as between two instances.
            level.Leave();
            PerformInstanceEvent(instance, instance, type, subtype);
            if (!depthRefused) level.Enter();
            return;
        }
        if (!World_HasRoom() ||
            !(cleanup ? !g_ErrorPending : g_PendingRoom == ROOM_CODE_NONE || PassesRoomChangeGate(instance, type)))
            return;
        g_EventType = type;
        g_EventNumber = subtype;
        g_EventObject = event->owner;
        try {
            if (!direct) {
                event->Run(instance, instance);
            } else if (g_CodeExecutionEnabled) {
                g_ArgumentRelative = false;
                g_ErrorPending = false;
                direct(instance, instance);
            }
        } catch (const VXZSCException& e) {
            EventPass_HandleUnhandled(level, e.value);
        }
    };
    // After an instance ran: the event again when the object table or an event map changed;
    // false when the object is gone (and with it the object lists).
    auto refreshEvent = [&]() {
        if (stamp == g_ObjectEventsStamp) return true;
        if (Object_Find(index) != object) return false;
        stamp = g_ObjectEventsStamp;
        event = Object_GetEvent(object, type, subtype);
        direct = DirectEventFunction(event);
        return true;
    };

    // The list as an array while it stays unchanged: the walk does not wait on each node, and
    // while no instance changed state it takes the gates from the array, not the instances.
    auto& list = object->directInstances;
    RefreshPassOrder(object, index);
    const uint64_t version = list.Version();
    // The gates hold while neither stamp moves (the object outlives every test of them: the
    // pass stops as soon as an event deleted it).
    const uint64_t runStamp = object->passOrderRunStamp;
    const uint64_t gateStamp = object->passOrderGateStamp;
    auto gatesHold = [&] { return g_InstanceRunStamp == runStamp && object->instanceGateStamp == gateStamp; };
    const size_t size = object->passOrder.size() - 1;  // without the last entry
    const CObject::PassEntry* order = object->passOrder.data();
    // Instances made in this pass or later need the creation test; most passes have none.
    const bool checkStamps = object->passOrderNewest > pass;
    // The list changed under the event: carry on along the nodes from the one after the
    // instance that ran, taken before it ran (after a change of the list the array is not read
    // again).
    auto walkNodes = [&](SLinkedList<CInstance*>::Node* node) {
        while (node) {
            auto* next = node->next;
            fire(node->item, LiveGate(node->item, index), true);
            if (!refreshEvent()) return false;
            node = next;
        }
        return true;
    };

    SLinkedList<CInstance*>::Node* resumeAt = nullptr;
    size_t i = 0;
    while (i < size) {
        if (direct && !checkStamps && !depthRefused && !cleanup && gatesHold()) {
            const EventRunBits runState = EventRun_Pack(type, subtype, event->owner, false, false);
            const EventStretchStop stop = EventPass_RunStretch(order + i, direct, runState, level);
            i = static_cast<size_t>(stop.at - order);
            if (stop.changed) {
                resumeAt = stop.at[1].node;  // after the instance that ran (the last entry has none)
                ++i;
                if (!refreshEvent()) return false;
                if (list.Version() != version) return walkNodes(resumeAt);
                continue;
            }
            if (i >= size) break;
        }
        // One instance the stretch does not take.
        CInstance* instance = order[i].instance;
        CObject::PassGate gate = order[i].gate;
        if (!gatesHold()) {
            // One of its instances changed state during the pass: the rest read their own.
            constexpr size_t kAhead = 16;
            if (i + kAhead < size) __builtin_prefetch(&order[i + kAhead].instance->instanceFlags);
            gate = LiveGate(instance, index);
        }
        resumeAt = order[i + 1].node;
        fire(instance, gate, checkStamps);
        if (!refreshEvent()) return false;
        if (list.Version() != version) return walkNodes(resumeAt);
        ++i;
    }
    return true;
}

}  // namespace

void PerformEventPass(int32_t type, int32_t subtype, int64_t pass) {
    const ObjectList list = ObjectLists_Get(type, subtype);
    if (list.count <= 0) return;
    // A copy: an event may rebuild the object lists (objects added or deleted at run time).
    constexpr int32_t kInline = 64;
    int32_t inlineObjects[kInline];
    std::vector<int32_t> heapObjects;
    const int32_t* objects = list.items;
    if (list.count <= kInline) {
        std::copy(list.items, list.items + list.count, inlineObjects);
        objects = inlineObjects;
    } else {
        heapObjects.assign(list.items, list.items + list.count);
        objects = heapObjects.data();
    }
    const int32_t count = list.count;
    // The depth is the same before every object's run: a pass begun at the limit refuses them all.
    const bool depthRefused = s_depth >= EVENT_DISPATCH_DEPTH_LIMIT;

    for (int32_t k = 0; k < count; ++k) {
        const int32_t index = objects[k];
        CObject* object = Object_Find(index);
        // The list names every object with the event; one with no instances of its own has
        // nothing to run, and is passed over before its event is looked up.
        if (object && object->directInstances.First()) RunObjectPass(object, index, type, subtype, pass, depthRefused);
    }
}

void PerformEventAll(int32_t type, int32_t subtype) {
    if (g_PendingRoom != ROOM_CODE_NONE || !World_HasRoom()) return;
    AllPass pass{type, subtype};
    World_View().ForEachActive(PerformOnActive, &pass);
}

void PerformEventObject(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    Dispatch(self, other, objectIndex, type, subtype);
}

void Event_CallInherited(VXObjectBase* self, VXObjectBase* other) {
    const CObject* owner = Object_Find(g_EventObject);
    if (!owner) return;
    PerformEvent(self, other, owner->parentIndex, g_EventType, g_EventNumber);
}

void TimeLine_PerformMoment(VXObjectBase* self, VXObjectBase* other, int32_t timelineIndex, int32_t moment) {
    if (g_PendingRoom != ROOM_CODE_NONE) return;
    const CTimeLine* timeline = TimeLine_Get(timelineIndex);
    if (!timeline) return;
    const MomentEntry entry = timeline->GetMomentEvent(moment);
    if (entry == 0) return;

    // The record comes back however the moment ends, an exception from its code included.
    struct EventRecordScope {
        int32_t type = g_EventType, number = g_EventNumber, object = g_EventObject;
        ~EventRecordScope() {
            g_EventType = type;
            g_EventNumber = number;
            g_EventObject = object;
        }
    } record;
    g_EventType = EVENT_TYPE_TIMELINE;
    g_EventNumber = timeline->GetMomentTime(moment);
    g_EventObject = timelineIndex;

    // The moment may change or delete its own timeline: nothing here reads the timeline after
    // this point, and its events outlive the running code.
    TimelineMomentGuard guard;
    if (Moment_IsScript(entry))
        Script_Perform(Moment_ScriptIndex(entry), self, other, 0, nullptr, nullptr);
    else
        Moment_Event(entry)->Run(self, other);
}
