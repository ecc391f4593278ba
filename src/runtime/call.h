// Calls from compiled code: built-ins by index, scripts directly or by id, and methods
// through values; method values, function (static) objects, locals and arguments objects.
#pragma once

#include <cstdint>

#include "runtime/code.h"
#include "runtime/value.h"

struct VXObjectBase;
struct CScriptRef;
struct CScript;

RValue& Builtin_CallByIndex(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, int32_t index,
                            RValue** args);
RValue& Method_CallValue(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, const RValue& callee,
                         RValue** args);
int Method_Call(VXObjectBase* self, VXObjectBase* other, RValue& result, CScriptRef* method, int argc, RValue* args);
int Method_CallIfMethod(VXObjectBase* self, VXObjectBase* other, RValue& result, const RValue& value, int argc,
                        RValue* args);
int Method_CallIfMethodOnSelf(VXObjectBase* object, RValue& result, const RValue& value, int argc, RValue* args);

struct ScriptArgumentBlock {
    int32_t count;
    RValue* values;
};
bool Script_Perform(int32_t indexOrId, VXObjectBase* self, VXObjectBase* other, int argc, RValue* result,
                    ScriptArgumentBlock* block);

void Method_CreateFromFunction(RValue* out, ScriptFunction function, VXObjectBase* boundSelf);
VXObjectBase* Script_GetFunctionObject(int32_t scriptId);
VXObjectBase* Code_NewFunctionObject();
VXObjectBase* Locals_Create(uint32_t slotCount);
void Arguments_Create(RValue* out, CScriptRef* method, int argc, RValue* args, bool withoutCallee);
void Struct_New(RValue* out);
void CScriptRef_New(RValue* out);
void VXObjectBase_SetPrototype(VXObjectBase* object, VXObjectBase* prototype);

// The argument array and count of the script started by Script_Perform (read by the VM).
extern RValue* g_CurrentArguments;
extern int32_t g_CurrentArgumentCount;

// Instance-variable count of the game (slot count of new structs), set by the loader.
extern int32_t g_InstanceVariableSlots;
// Local-variable slot count for bytecode locals objects, set by the loader.
extern int32_t g_LocalVariableSlots;

// A method value for a function number with an optional bound self; what the `method`
// built-in makes for numbers. The number is a built-in's table index (a native function
// object), a script id (100000 + script index) or, between the two, a script's code index.
// Unbound methods are made once per number, kept in a cache and pinned. False (out left
// as it was) for a number that names nothing.
bool Method_CreateForFunctionIndex(RValue* out, int32_t index, VXObjectBase* boundSelf);

// The static object of a script record, made on first use with the script's name as class
// name and shared with the record's code object.
VXObjectBase* Script_GetStaticObject(CScript* record);

// Set while the VM unwinds to a script-level handler; Method_Call then reports 2.
extern bool g_ExceptionUnwinding;

// Empties the call caches (function objects by script id, scripts by compiled function,
// unbound methods by number). The script table runs it whenever its records go.
void Call_ResetCaches();
