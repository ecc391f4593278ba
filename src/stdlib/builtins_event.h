// Event built-ins of the "Misc.." group: the parent's version of the running event, events of
// self's own object or of another object, user events and queued asynchronous events.
#pragma once

#include <cstdint>

struct VXObjectBase;

void EventBuiltins_Register();

// Compiled form of event_perform (and of event_user, as type 7 with subtype n + 10): the event
// of self's own object; nothing for a self that is no instance.
void Event_PerformOnSelf(VXObjectBase* self, VXObjectBase* other, int32_t type, int32_t subtype);
