#include "world/event_dispatch.h"

#include <algorithm>
#include <memory>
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

// CEvent::Run, with a plain compiled event function called as the code execution would call it:
// argument_relative off while it runs, nothing while code execution is off, the pending error
// cleared before the call.
inline void RunEvent(CEvent* event, VXObjectBase* self, VXObjectBase* other) {
    const EventFunction direct = event->direct;
    if (!direct) {
        event->Run(self, other);
        return;
    }
    struct ArgumentRelativeOff {
        bool saved = g_ArgumentRelative;
        ArgumentRelativeOff() { g_ArgumentRelative = false; }
        ~ArgumentRelativeOff() { g_ArgumentRelative = saved; }
    } argumentRelative;
    if (!g_CodeExecutionEnabled) return;
    g_ErrorPending = false;
    direct(self, other);
}

// Depth limit, current-event record and run of an event found for the dispatch.
void DispatchFound(VXObjectBase* self, VXObjectBase* other, CEvent* event, int32_t type, int32_t subtype) {
    DispatchLevel level;
    if (s_depth > EVENT_DISPATCH_DEPTH_LIMIT) {
        Runtime_ReportError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    g_EventType = type;
    g_EventNumber = subtype;
    g_EventObject = event->owner;
    RunEvent(event, self, other);
}

// Object lookup, depth limit, current-event record and run.
void Dispatch(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    CEvent* event = Object_GetEvent(Object_Find(objectIndex), type, subtype);
    if (!event) return;
    DispatchFound(self, other, event, type, subtype);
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

namespace {

// The gates of PerformEvent: false when the event does not run (after the report of a self that
// is not an instance, which raises unless errors are being captured).
bool PerformEventGates(VXObjectBase* self, int32_t type) {
    const bool isInstance = self && self->objectKind == OBJECT_KIND_INSTANCE;
    // Raises unless errors are being captured; then the dispatch goes on.
    if (!isInstance) Runtime_ReportError("Attempt to dispatch event on non-instance object");
    if (!World_HasRoom()) return false;

    if (type == EVENT_CLEANUP) {
        if (g_ErrorPending) return false;
    } else if (g_PendingRoom != ROOM_CODE_NONE) {
        const bool persistent =
            (isInstance && (static_cast<CInstance*>(self)->instanceFlags & IFLAG_PERSISTENT)) || World_RoomIsPersistent();
        if (!persistent || !RunsDuringRoomChange(type)) return false;
    }
    return true;
}

}  // namespace

void PerformEvent(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    if (PerformEventGates(self, type)) Dispatch(self, other, objectIndex, type, subtype);
}

void PerformInstanceEvent(CInstance* instance, VXObjectBase* other, int32_t type, int32_t subtype) {
    if (!instance) return;
    try {
        PerformEvent(instance, other, instance->objectIndex, type, subtype);
    } catch (const VXZSCException& e) {
        Exception_HandleUnhandled(e.value);
    }
}

void PerformInstanceEventFound(CInstance* instance, CEvent* event, int32_t type, int32_t subtype) {
    try {
        if (PerformEventGates(instance, type)) DispatchFound(instance, instance, event, type, subtype);
    } catch (const VXZSCException& e) {
        Exception_HandleUnhandled(e.value);
    }
}

namespace {

// The plain compiled event function behind an event's code, or null when the code needs the
// general path (bytecode, a compiled script body, a constant, no function).
EventFunction DirectEventFunction(const CEvent* event) { return event ? event->direct : nullptr; }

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
        auto& order = object->passOrder;
        auto& nodes = object->passNodes;
        order.clear();
        nodes.clear();
        int64_t newest = INT64_MIN;
        bool once = true;
        for (auto* node = list.First(); node; node = node->next) {
            CInstance* instance = node->item;
            const size_t slot = order.size();
            // Twice in the list: its slot would name only one of its entries.
            if (instance->passSlot >= 0 && static_cast<size_t>(instance->passSlot) < slot &&
                order[static_cast<size_t>(instance->passSlot)].Instance() == instance)
                once = false;
            instance->passSlot = static_cast<int32_t>(slot);
            order.push_back(CObject::PassEntry::Of(instance, CObject::PassGate::Skip));
            nodes.push_back(node);
            newest = std::max(newest, instance->creationStamp);
        }
        order.push_back(CObject::PassEntry::Of(nullptr, CObject::PassGate::End));
        nodes.push_back(nullptr);
        object->passOrderNewest = newest;
        object->passOrderVersion = list.Version();
        object->passOrderRunStamp = UINT64_MAX;
        object->passOrderSlotsHeld = once;
    }
    if (GatesHold(object)) return;
    // The instances lie anywhere in memory: their states are fetched a few entries ahead.
    const size_t size = object->passOrder.size() - 1;
    CObject::PassEntry* entries = object->passOrder.data();
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < std::min(size, kAhead); ++i) __builtin_prefetch(&entries[i].Instance()->instanceFlags);
    for (size_t i = 0; i < size; ++i) {
        if (i + kAhead < size) __builtin_prefetch(&entries[i + kAhead].Instance()->instanceFlags);
        entries[i].SetGate(LiveGate(entries[i].Instance(), index));
    }
    object->passOrderRunStamp = g_InstanceRunStamp;
    object->passOrderGateStamp = object->instanceGateStamp;
    object->passOrderGateIndex = index;
}

// The object's event and its plain compiled function, as resolved while g_ObjectEventsStamp
// held `stamp`.
struct ResolvedEvent {
    CEvent* event;
    EventFunction direct;
    int32_t owner;  // the event's owner (-1 without an event)
    uint64_t stamp;
};

ResolvedEvent ResolveEvent(const CObject* object, int32_t type, int32_t subtype) {
    CEvent* event = Object_GetEvent(object, type, subtype);
    return {event, DirectEventFunction(event), event ? event->owner : -1, g_ObjectEventsStamp};
}

// Counts a run over an object's pass array or a pass plan for as long as it lasts, however it
// ends: a nested pass that finds the array or plan out of date walks the nodes or makes a plan of
// its own instead of remaking what the outer run walks.
class UseCount {
public:
    explicit UseCount(int32_t& users) : m_users(users) { ++m_users; }
    ~UseCount() { --m_users; }
    UseCount(const UseCount&) = delete;
    UseCount& operator=(const UseCount&) = delete;

private:
    int32_t& m_users;
};

}  // namespace

bool EventPass_UpdateGate(CObject* object, const CInstance* instance) {
    if (!object->passOrderSlotsHeld || object->passOrderVersion != object->directInstances.Version() ||
        !GatesHold(object))
        return false;
    const int32_t slot = instance->passSlot;
    // The last entry (End) holds no instance, so a slot that reaches it fails the test.
    if (slot < 0 || static_cast<size_t>(slot) >= object->passOrder.size()) return false;
    CObject::PassEntry& entry = object->passOrder[static_cast<size_t>(slot)];
    if (entry.Instance() != instance) return false;
    entry.SetGate(LiveGate(instance, object->passOrderGateIndex));
    return true;
}

namespace {

// What one object's run of a pass works from: the pass, the object, its event as last resolved
// (again whenever the object table or an event map changes), and the array as the run found it.
struct ObjectRun {
    CObject* object;
    int32_t index, type, subtype;
    int64_t pass;
    bool depthRefused;
    ResolvedEvent resolved;
    EventPassLevel& level;
    uint64_t version;    // the list's version when the run began
    uint64_t runStamp;   // the gates' stamps when the run began
    uint64_t gateStamp;
};

// One instance of a run with its gate, outside the common stretch.
void FireOne(ObjectRun& run, CInstance* instance, CObject::PassGate gate, bool checkStamp) {
    if (gate == CObject::PassGate::Skip || (checkStamp && instance->creationStamp > run.pass)) return;
    const int32_t type = run.type;
    CEvent* event = run.resolved.event;
    if (gate == CObject::PassGate::General || run.depthRefused || !event) {
        // Changed object, depth refusal, or nothing to run: the general path decides, outside
        // the level as between two instances.
        run.level.Leave();
        PerformInstanceEvent(instance, instance, type, run.subtype);
        if (!run.depthRefused) run.level.Enter();
        return;
    }
    if (!World_HasRoom() ||
        !(type == EVENT_CLEANUP ? !g_ErrorPending
                                : g_PendingRoom == ROOM_CODE_NONE || PassesRoomChangeGate(instance, type)))
        return;
    g_EventType = type;
    g_EventNumber = run.subtype;
    g_EventObject = event->owner;
    try {
        if (!run.resolved.direct) {
            event->Run(instance, instance);
        } else if (g_CodeExecutionEnabled) {
            g_ArgumentRelative = false;
            g_ErrorPending = false;
            run.resolved.direct(instance, instance);
        }
    } catch (const VXZSCException& e) {
        EventPass_HandleUnhandled(run.level, e.value);
    }
}

// After an instance ran: the event again when the object table or an event map changed; false
// when the object is gone (and with it the object lists).
bool RefreshEvent(ObjectRun& run) {
    if (run.resolved.stamp == g_ObjectEventsStamp) return true;
    if (Object_Find(run.index) != run.object) return false;
    run.resolved = ResolveEvent(run.object, run.type, run.subtype);
    return true;
}

// The list changed under the run: it carries on along the nodes from `node` (taken before the
// instance before it ran), each instance with its own gate.
bool WalkNodes(ObjectRun& run, SLinkedList<CInstance*>::Node* node) {
    while (node) {
        auto* next = node->next;
        FireOne(run, node->item, LiveGate(node->item, run.index), true);
        if (!RefreshEvent(run)) return false;
        node = next;
    }
    return true;
}

// The run from where a stretch stopped (or from the array's first entry, as a stop that ran
// nothing): stretches of compiled events while they can, one instance at a time otherwise.
// False when an event deleted the object.
[[gnu::noinline]] bool ContinueObjectPass(ObjectRun& run, EventStretchStop stop) {
    CObject* object = run.object;
    auto& list = object->directInstances;
    // The gates hold while neither stamp moves (the object outlives every test of them: the run
    // stops as soon as an event deleted it).
    auto gatesHold = [&] { return g_InstanceRunStamp == run.runStamp && object->instanceGateStamp == run.gateStamp; };
    const size_t size = object->passOrder.size() - 1;  // without the last entry
    const CObject::PassEntry* order = object->passOrder.data();
    // Instances made in this pass or later need the creation test; most passes have none.
    const bool checkStamps = object->passOrderNewest > run.pass;
    const bool cleanup = run.type == EVENT_CLEANUP;

    size_t i = static_cast<size_t>(stop.at - order);
    bool changed = stop.changed;
    for (;;) {
        if (changed) {
            // The instance at i ran and changed what the run reads.
            SLinkedList<CInstance*>::Node* resumeAt = object->passNodes[i + 1];  // the last entry has none
            ++i;
            if (!RefreshEvent(run)) return false;
            if (list.Version() != run.version) return WalkNodes(run, resumeAt);
            changed = false;
        }
        if (i >= size) return true;
        if (run.resolved.direct && !checkStamps && !run.depthRefused && !cleanup && gatesHold()) {
            const EventRunBits runState = EventRun_Pack(run.type, run.subtype, run.resolved.owner, false, false);
            const EventStretchStop next = EventPass_RunStretch(order + i, run.resolved.direct, runState, run.level);
            i = static_cast<size_t>(next.at - order);
            if (next.changed) {
                changed = true;
                continue;
            }
            if (i >= size) return true;
        }
        // One instance the stretch does not take.
        CInstance* instance = order[i].Instance();
        CObject::PassGate gate = order[i].Gate();
        if (!gatesHold()) {
            // One of its instances changed state during the pass: the rest read their own.
            constexpr size_t kAhead = 16;
            if (i + kAhead < size) __builtin_prefetch(&order[i + kAhead].Instance()->instanceFlags);
            gate = LiveGate(instance, run.index);
        }
        SLinkedList<CInstance*>::Node* resumeAt = object->passNodes[i + 1];
        FireOne(run, instance, gate, checkStamps);
        if (!RefreshEvent(run)) return false;
        if (list.Version() != run.version) return WalkNodes(run, resumeAt);
        ++i;
    }
}

// One object's instances in one pass, its event resolved at the current g_ObjectEventsStamp.
// False when an event deleted the object (and with it the object lists).
bool RunObjectPass(CObject* object, int32_t index, int32_t type, int32_t subtype, int64_t pass, bool depthRefused,
                   const ResolvedEvent& resolved) {
    EventPassLevel level;
    if (!depthRefused) level.Enter();
    auto& list = object->directInstances;
    if (object->passOrderUsers > 0 && object->passOrderVersion != list.Version()) [[unlikely]] {
        // An outer run walks the array, and the list changed since it was made: this run goes
        // along the nodes with each instance's own gate.
        ObjectRun run{object, index, type, subtype, pass, depthRefused, resolved, level, 0, 0, 0};
        return WalkNodes(run, list.First());
    }
    // The list as an array while it stays unchanged: the walk does not wait on each node, and
    // while no instance changed state it takes the gates from the array, not the instances.
    UseCount use(object->passOrderUsers);
    RefreshPassOrder(object, index);
    const CObject::PassEntry* order = object->passOrder.data();
    ObjectRun run{object,   index, type, subtype, pass, depthRefused, resolved, level, list.Version(),
                  object->passOrderRunStamp, object->passOrderGateStamp};
    // The common run: a plain compiled event over the whole array (its gates hold, just taken),
    // no instance made during the pass, and no event that changed what the run reads.
    if (resolved.direct && object->passOrderNewest <= pass && !depthRefused && type != EVENT_CLEANUP) {
        const EventRunBits runState = EventRun_Pack(type, subtype, resolved.owner, false, false);
        const EventStretchStop stop = EventPass_RunStretch(order, resolved.direct, runState, level);
        if (!stop.changed && stop.at->Gate() == CObject::PassGate::End) return true;
        return ContinueObjectPass(run, stop);
    }
    return ContinueObjectPass(run, {order, false});
}

}  // namespace

namespace {

// What a pass over one (type, subtype) list resolves for each listed object: the object and its
// event, taken again only when the object table, an event map or the lists changed since. The
// entries are the pass's own copy of the list (an event may rebuild the lists under it): while
// a pass walks them (`users`), a nested pass of the same event that finds them out of date
// resolves for itself instead of remaking them.
struct PassPlan {
    struct Entry {
        CObject* object;  // Object_Find(index) at the plan's stamp
        ResolvedEvent resolved;
        int32_t index;
    };
    std::vector<Entry> entries;
    uint64_t eventsStamp = UINT64_MAX;
    uint64_t listsVersion = UINT64_MAX;
    int32_t users = 0;

    bool Current() const { return eventsStamp == g_ObjectEventsStamp && listsVersion == ObjectLists_Version(); }
};

constexpr int32_t kPlanSubtypes = 256;
std::unique_ptr<PassPlan[]> s_plans[EVENT_TYPE_COUNT];

// The plan of a cell, made again when out of date; null when it is out of date but in use.
PassPlan* CurrentPlan(int32_t type, int32_t subtype, const ObjectList& list) {
    if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0 || subtype >= kPlanSubtypes) return nullptr;
    std::unique_ptr<PassPlan[]>& cells = s_plans[type];
    if (!cells) cells = std::make_unique<PassPlan[]>(kPlanSubtypes);
    PassPlan& plan = cells[subtype];
    if (plan.Current()) return &plan;
    if (plan.users > 0) return nullptr;
    plan.entries.clear();
    for (int32_t k = 0; k < list.count; ++k) {
        const int32_t index = list.items[k];
        CObject* object = Object_Find(index);
        plan.entries.push_back({object, ResolveEvent(object, type, subtype), index});
    }
    plan.eventsStamp = g_ObjectEventsStamp;
    plan.listsVersion = ObjectLists_Version();
    return &plan;
}

// A pass from a copy of the list, every object and event looked up as it comes (a nested pass
// whose plan the outer pass holds out of date).
void PerformEventPassUnplanned(const ObjectList& list, int32_t type, int32_t subtype, int64_t pass,
                               bool depthRefused) {
    const std::vector<int32_t> objects(list.items, list.items + list.count);
    for (const int32_t index : objects) {
        if (!Object_MayHaveDirectInstances(index)) continue;
        CObject* object = Object_Find(index);
        if (object && object->directInstances.First())
            RunObjectPass(object, index, type, subtype, pass, depthRefused, ResolveEvent(object, type, subtype));
    }
}

}  // namespace

void PerformEventPass(int32_t type, int32_t subtype, int64_t pass) {
    const ObjectList list = ObjectLists_Get(type, subtype);
    if (list.count <= 0) return;
    // The depth is the same before every object's run: a pass begun at the limit refuses them all.
    const bool depthRefused = s_depth >= EVENT_DISPATCH_DEPTH_LIMIT;
    PassPlan* plan = CurrentPlan(type, subtype, list);
    if (!plan) {
        PerformEventPassUnplanned(list, type, subtype, pass, depthRefused);
        return;
    }
    UseCount use(plan->users);
    const size_t count = plan->entries.size();
    const PassPlan::Entry* entries = plan->entries.data();
    size_t ahead = 0;  // the entries before it were looked at for the next object to fetch
    for (size_t k = 0; k < count; ++k) {
        const PassPlan::Entry& entry = entries[k];
        // The list names every object with the event; one with no instances of its own has
        // nothing to run, and is passed over before its event is looked up.
        if (!Object_MayHaveDirectInstances(entry.index)) continue;
        // While this object runs, the next one with instances is fetched (only a hint: each
        // entry is tested again at its turn).
        if (ahead <= k) {
            ahead = k + 1;
            while (ahead < count && !Object_MayHaveDirectInstances(entries[ahead].index)) ++ahead;
            if (ahead < count && entries[ahead].object) {
                __builtin_prefetch(entries[ahead].object);
                __builtin_prefetch(reinterpret_cast<const char*>(entries[ahead].object) + 64);
            }
        }
        if (plan->eventsStamp == g_ObjectEventsStamp) {
            // The table is as the plan found it: the same object, the same event.
            if (entry.object && entry.object->directInstances.First())
                RunObjectPass(entry.object, entry.index, type, subtype, pass, depthRefused, entry.resolved);
            continue;
        }
        // An event changed the table or an event map during the pass: looked up again.
        CObject* object = Object_Find(entry.index);
        if (object && object->directInstances.First())
            RunObjectPass(object, entry.index, type, subtype, pass, depthRefused, ResolveEvent(object, type, subtype));
    }
}

void EventPass_ForEachLive(CObject* object, int32_t index, int64_t pass, void (*fire)(CInstance*, void*),
                           void* user) {
    auto& list = object->directInstances;
    // The table as it was: the object is still the one of its index (a deleted object freed its
    // list with it).
    const uint64_t tableStamp = g_ObjectEventsStamp;
    auto objectGone = [&] { return g_ObjectEventsStamp != tableStamp && Object_Find(index) != object; };
    // Along the nodes from `node`, each instance's state read from it.
    auto walkNodes = [&](SLinkedList<CInstance*>::Node* node) {
        while (node) {
            auto* next = node->next;
            CInstance* instance = node->item;
            if (instance->IsAlive() && instance->creationStamp <= pass) fire(instance, user);
            if (objectGone()) return;
            node = next;
        }
    };
    if (object->passOrderUsers > 0 && object->passOrderVersion != list.Version()) {
        walkNodes(list.First());  // an outer run walks the array, which is out of date
        return;
    }
    UseCount use(object->passOrderUsers);
    RefreshPassOrder(object, index);
    const uint64_t version = list.Version();
    const uint64_t runStamp = object->passOrderRunStamp;
    const uint64_t gateStamp = object->passOrderGateStamp;
    const size_t size = object->passOrder.size() - 1;
    const CObject::PassEntry* order = object->passOrder.data();
    const bool checkStamps = object->passOrderNewest > pass;
    for (size_t i = 0; i < size; ++i) {
        CInstance* instance = order[i].Instance();
        // A Skip gate is an instance that is not alive, while the gates hold.
        const bool gatesHold = g_InstanceRunStamp == runStamp && object->instanceGateStamp == gateStamp;
        const bool alive = gatesHold ? order[i].Gate() != CObject::PassGate::Skip : instance->IsAlive();
        SLinkedList<CInstance*>::Node* next = object->passNodes[i + 1];
        if (alive && (!checkStamps || instance->creationStamp <= pass)) fire(instance, user);
        if (objectGone()) return;
        if (list.Version() != version) {
            walkNodes(next);
            return;
        }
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
