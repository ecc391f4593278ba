/*
 * Lets scripts start events by hand: the parent's version of the running event, an event of self
 * or of a named object, and a queued asynchronous one. Script arguments are read as 32-bit
 * integers, with missing ones taken as undefined, and passed on to the event dispatcher.
 * event_perform and event_user share Event_PerformOnSelf, which compiled code can also call
 * directly, so the instance check sits there and not in the built-ins. No built-in here writes its
 * result.
 */
#include "stdlib/builtins_event.h"

#include <iterator>

#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/services.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/step_handlers.h"

namespace {

constexpr int32_t kEventOther = 7;
constexpr int32_t kUserEventBase = 10;

// event_inherited: the running event of the parent of the object that owns it.
void F_EventInherited(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue*) {
    // The parent is looked up from the object that owns the running event, so without a live
    // g_EventObject there is nothing to inherit from.
    if (!Object_Exists(g_EventObject)) {
        Runtime_ReportError("Attempt to dispatch event on non-instance object");
        return;
    }
    Event_CallInherited(self, other);
}

void F_EventPerform(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    const int32_t type = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    const int32_t subtype = Arg_GetInt32(Arg_OrUndefined(args, argc, 1), 0);
    Event_PerformOnSelf(self, other, type, subtype);
}

void F_EventUser(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    const int32_t n = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    // User event n is subtype n + 10 of type 7, so event_user(3) performs type 7, subtype 13. The
    // sum is done unsigned because a huge n would otherwise overflow a signed integer, which is
    // undefined.
    Event_PerformOnSelf(self, other, kEventOther, static_cast<int32_t>(static_cast<uint32_t>(n) + kUserEventBase));
}

void F_EventPerformObject(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    const int32_t object = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    const int32_t type = Arg_GetInt32(Arg_OrUndefined(args, argc, 1), 0);
    const int32_t subtype = Arg_GetInt32(Arg_OrUndefined(args, argc, 2), 0);
    PerformEvent(self, other, object, type, subtype);
}

void F_EventPerformAsync(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t subtype = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    const int32_t map = Arg_GetInt32(Arg_OrUndefined(args, argc, 1), 0);
    Async_PostEvent(subtype, map);
}

const BuiltinDef kEventBuiltins[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_perform_async", F_EventPerformAsync, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
};

}  // namespace

void Event_PerformOnSelf(VXObjectBase* self, VXObjectBase* other, int32_t type, int32_t subtype) {
    // The kind test must come before the cast below: a struct or other object as self has no
    // CInstance behind it.
    if (!self || self->objectKind != OBJECT_KIND_INSTANCE) return;
    PerformInstanceEvent(static_cast<CInstance*>(self), other, type, subtype);
}

void EventBuiltins_Register() {
    Function_AddGroup(kEventBuiltins, static_cast<int32_t>(std::size(kEventBuiltins)));
}
