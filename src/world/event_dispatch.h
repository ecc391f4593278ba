// Event dispatch: every event that runs (step passes, collisions, creation and destruction,
// event_perform, event_inherited) goes through these routines. They find the event in an
// object's event map, apply the gates of the current room state, limit nesting, keep the
// current-event record (g_EventType, g_EventNumber, g_EventObject in runtime/services.h) and
// run the event's code with the given self and other.
#pragma once

#include <cstdint>

#include "world/room_list.h"

struct CEvent;
struct CInstance;
struct CObject;
struct CRoom;
struct VXObjectBase;

// Nested dispatches allowed; the next one is refused with a runtime error.
constexpr int32_t EVENT_DISPATCH_DEPTH_LIMIT = 32;

// The room state the gates read: the current room (g_CurrentRoom); without one nothing
// dispatches.
inline bool World_HasRoom() { return g_CurrentRoom != nullptr; }
bool World_RoomIsPersistent();

// Runs (type, subtype) of the object's event map (own or inherited) with self and other. The
// object need not be self's: event_inherited names the parent. Exceptions from the event's code
// pass through; the depth and the current-event record are restored on the way out.
void PerformEvent(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype);
// PerformEvent with the instance's own object; a script exception that escapes goes to the
// unhandled-exception handler. Nothing for a null instance.
void PerformInstanceEvent(CInstance* instance, VXObjectBase* other, int32_t type, int32_t subtype);
// PerformInstanceEvent(instance, instance, type, subtype) for a caller that looked the event up
// already: `event` is what the dispatch would find, the event of the object of the instance's
// index (Object_Find(instance->objectIndex)). The same gates, without a second lookup.
void PerformInstanceEventFound(CInstance* instance, CEvent* event, int32_t type, int32_t subtype);
// The event on every live instance of the current room's active list (self = other = the
// instance), when a room exists and no room change is pending. The world view's ForEachActive
// must take the next instance before visiting the current one, which may remove itself.
void PerformEventAll(int32_t type, int32_t subtype);
// PerformInstanceEvent(instance, instance, type, subtype) on each live direct instance, made no
// later than `pass`, of each object listed for the event (ascending index). The object's event
// is looked up once and again only after the object table or an event map changed; the next
// instance is taken before the current one runs. Each object's instances run inside one
// dispatch level, and their states are read again only after one of them changed (or an
// object index anywhere: g_InstanceRunStamp).
void PerformEventPass(int32_t type, int32_t subtype, int64_t pass);
// Calls fire(instance, user) for each live direct instance of the object (Object_Find(index))
// made no later than `pass`, in list order; the next instance is taken before the current one is
// visited, and the walk stops when a visit deleted the object. It reads the object's pass array
// (the instances' states from its gates) while the list stays unchanged.
void EventPass_ForEachLive(CObject* object, int32_t index, int64_t pass, void (*fire)(CInstance*, void*), void* user);
// Lookup, depth limit, current-event record and run, without the instance test and the gates
// (asynchronous events).
void PerformEventObject(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype);
// event_inherited: the current event of the parent of the object that owns the running event.
void Event_CallInherited(VXObjectBase* self, VXObjectBase* other);

int32_t Event_DispatchDepth();

// Runs moment `moment` (an index) of a timeline with self and other: its event, or the script
// it names, with the current-event record at type 100000, number = the moment's time, object =
// the timeline. Nothing while a room change is pending, for a missing timeline or for a moment
// without an action. Moments do not count towards the dispatch depth.
void TimeLine_PerformMoment(VXObjectBase* self, VXObjectBase* other, int32_t timelineIndex, int32_t moment);
