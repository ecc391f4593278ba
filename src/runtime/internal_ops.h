// Internal operators and constructors: the "@@...@@" built-ins through which compiled code
// and bytecode construct objects (`new`, struct and array literals), read self, other and
// the global object, throw, test types and install the unhandled-exception handler; and the
// pending-exception state that carries a thrown value until a handler takes it.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct VXObjectBase;

// Registers the internal built-ins in their fixed order (once, at start-up).
void JS_RegisterInternalFunctions();

// What `throw` threw and whether it is still travelling. g_ExceptionUnwinding (call.h) is
// set while the bytecode machine is unwound to a handler.
extern RValue& g_PendingException;
extern bool g_ExceptionPending;

// Forgets the handler that exception_unhandled_handler installed (and its pin in the collector's
// roots). The game that installed it ends: its object goes with that game's collector roots and
// call caches, and the next game starts without a handler, as a new process does.
void Exception_ForgetUnhandledHandler();

// Hands the pending exception to the innermost VM handler, or lets it leave: a VXZSCException
// struct is thrown natively, any other value is reported as having no handler.
void Exception_Throw();
// throw value: the pending exception becomes a copy of the value, then Exception_Throw.
void RValue_Throw(const RValue& value);
// Throws a new "ReferenceError" error object with that message.
void JS_ThrowReferenceError(const char* message);
// An error object: class "Error", the given prototype (may be null), members "message"
// (the message's text, "" without one), "name" and "callstack" ("").
void JS_NewError(const char* name, VXObjectBase* prototype, RValue* out, const RValue* message);

// Selectors of instance lookups.
constexpr int32_t SELECTOR_SELF = -1;
constexpr int32_t SELECTOR_OTHER = -2;
constexpr int32_t SELECTOR_ALL = -3;
constexpr int32_t SELECTOR_GLOBAL = -5;
// The first live instance (neither dead nor pending destruction) that the selector names:
// self, other, the room's active instances, the global object, an object index (its
// instances and those of its descendants, then the pending lists) or an instance id; null
// when there is none.
VXObjectBase* Instance_FirstOfSelector(VXObjectBase* self, VXObjectBase* other, int32_t selector);
