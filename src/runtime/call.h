// Calls from compiled code: built-ins by index, scripts directly or by id, and methods
// through values; method values, function (static) objects, locals and arguments objects.
#pragma once

#include <cstdint>

#include "runtime/code.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/value.h"

struct VXObjectBase;
struct CScriptRef;
struct CScript;

// A built-in called by its bound table index with argc argument pointers. The common call (a
// registered built-in given at least the arguments it reads, at most four) is inline below, so a
// compiled call site pays for its own arguments only (a built-in with a pointer function first
// tries that on the arguments where they are); the rest goes through Builtin_CallByIndexGeneral.
inline RValue& Builtin_CallByIndex(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, int32_t index,
                                   RValue** args);
RValue& Builtin_CallByIndexGeneral(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, int32_t index,
                                   RValue** args);
// The same call with the arguments in one array of argc values that the caller owns and releases
// after the call (what compiled code builds for a call): a registered built-in given at least the
// arguments it reads reads them in place, as it reads the operand stack of the bytecode machine;
// every other call goes through Builtin_CallByIndexGeneral.
inline RValue& Builtin_CallValuesByIndex(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                         int32_t index, RValue* values);
RValue& Builtin_CallValuesByIndexGeneral(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                         int32_t index, RValue* values);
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

namespace call_detail {

// A shallow copy of an argument, field by field: the caller has usually just stored the value
// (an 8-byte payload and a 4-byte kind), and loads no wider than each of those stores take them
// straight from the store buffer, where a wider load spanning both waits for them to reach the
// cache. (The empty asm keeps the compiler from joining the flags and kind loads into one, and
// the kind's store of its own keeps it from joining the two stores through a vector register.)
inline void CopyArgument(RValue* to, const RValue* from) {
    const uint64_t payload = from->bits;
    uint32_t flags = from->flags;
    __asm__("" : "+r"(flags));
    const uint32_t kind = from->kind;
    to->bits = payload;
    to->flags = flags;
    *static_cast<volatile uint32_t*>(&to->kind) = kind;
}

// Makes a built-in's name current for its run and puts the previous one back on every exit.
struct BuiltinNameScope {
    const char* saved;
    explicit BuiltinNameScope(const char* name) : saved(g_CurrentBuiltinName) { g_CurrentBuiltinName = name; }
    ~BuiltinNameScope() { g_CurrentBuiltinName = saved; }
    BuiltinNameScope(const BuiltinNameScope&) = delete;
    BuiltinNameScope& operator=(const BuiltinNameScope&) = delete;
};

}  // namespace call_detail

inline RValue& Builtin_CallByIndex(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, int32_t index,
                                   RValue** args) {
    // The built-in reads bitwise copies of the arguments in a small frame of their own (it reads
    // them, it does not own them); its name is current while it runs, for its messages.
    constexpr int kFewArguments = 4;
    // A call without arguments needs no argument array.
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(g_FunctionEntryCount) &&
        static_cast<uint32_t>(argc) <= static_cast<uint32_t>(kFewArguments) && (args || argc == 0)) [[likely]] {
        const BuiltinCallEntry* entry = &g_FunctionCalls[static_cast<uint32_t>(index)];  // (in range: no sign to extend)
        if (argc >= entry->directMinimum) [[likely]] {
            const BuiltinPointerFunction pointerFunction = entry->pointerFunction;
            if (pointerFunction && pointerFunction(result, argc, args)) return result;
            alignas(RValue) unsigned char storage[kFewArguments * sizeof(RValue)];
            RValue* v = reinterpret_cast<RValue*>(storage);
            for (int i = 0; i < argc; ++i) call_detail::CopyArgument(&v[i], args[i]);
            RValue_SetUndefined(&result);
            call_detail::BuiltinNameScope name(entry->name);  // Builtin_CurrentName gives the full name
            entry->function(result, self, other, argc, v);
            return result;
        }
    }
    return Builtin_CallByIndexGeneral(self, other, result, argc, index, args);
}

inline RValue& Builtin_CallValuesByIndex(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                         int32_t index, RValue* values) {
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(g_FunctionEntryCount)) [[likely]] {
        const BuiltinCallEntry* entry = &g_FunctionCalls[static_cast<uint32_t>(index)];  // (in range: no sign to extend)
        const BuiltinFunction function = entry->function;
        if (argc >= entry->directMinimum && argc >= 0) [[likely]] {
            RValue_SetUndefined(&result);
            call_detail::BuiltinNameScope name(entry->name);  // Builtin_CurrentName gives the full name
            function(result, self, other, argc, values);
            return result;
        }
    }
    return Builtin_CallValuesByIndexGeneral(self, other, result, argc, index, values);
}
