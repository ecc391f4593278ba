/*
 * Answers script questions about what a value is. The handlers read their arguments through
 * Arg_OrUndefined, or straight from args once argc has been checked, and write the answer into
 * result. The is_ tests mostly look at the kind word or at objectKind, while instanceof and
 * is_instanceof turn an object into a class name and work with that text. ReadRealQuietly borrows
 * the global error flags for one conversion and puts them back. kTypeBuiltins ties script names to
 * handlers, and TypeBuiltins_Register hands that table to the function registry.
 */
#include "stdlib/builtins_type.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "runtime/call.h"
#include "runtime/compiled.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/protocol.h"
#include "runtime/script.h"
#include "runtime/shared_string.h"
#include "world/instance.h"
#include "world/object.h"

namespace {

// The exact tests compare the whole kind word, flag bits included.
template <uint32_t Kind>
void F_IsKind(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = Arg_OrUndefined(args, argc, 0)->kind == Kind;
}

void F_IsNumeric(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // The kind alone decides and no conversion is tried, so the text "12" is not numeric while a
    // bool or a ref is.
    const uint32_t kind = Arg_OrUndefined(args, argc, 0)->Kind();
    result = kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL || kind == KIND_REF;
}

void F_IsStruct(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const RValue* v = Arg_OrUndefined(args, argc, 0);
    // Everything but an instance counts, so methods, accessors and weak references answer true
    // here as well.
    result = v->kind == KIND_OBJECT && v->obj && v->obj->objectKind != OBJECT_KIND_INSTANCE;
}

void F_IsMethod(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const RValue* v = Arg_OrUndefined(args, argc, 0);
    result = v->kind == KIND_OBJECT && JS_IsCallable(v);
}

void F_IsCallable(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = RValue_GetCallable(Arg_OrUndefined(args, argc, 0));
}

// The argument as a real with errors captured: anything that is no number reads as 0, and no
// error is raised or left pending.
double ReadRealQuietly(int argc, RValue* args) {
    // Both flags are saved so that an error already pending before this call is still pending
    // after it.
    const bool savedCaptured = g_ErrorsCaptured;
    const bool savedPending = g_ErrorPending;
    g_ErrorsCaptured = true;
    // Cleared first, so the test after the conversion sees an error from this conversion and not
    // an older one.
    g_ErrorPending = false;
    double value = Arg_GetReal(Arg_OrUndefined(args, argc, 0), 0);
    if (g_ErrorPending) value = 0.0;
    g_ErrorsCaptured = savedCaptured;
    g_ErrorPending = savedPending;
    return value;
}

void F_IsNan(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // A value that fails to convert has become 0 by now, so it answers false.
    result = std::isnan(ReadRealQuietly(argc, args));
}

void F_IsInfinity(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = std::isinf(ReadRealQuietly(argc, args));
}

void F_Typeof(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const RValue* v = Arg_OrUndefined(args, argc, 0);
    // An unset value is reported and result is left as the caller passed it.
    if (v->Kind() == KIND_UNSET) {
        Runtime_ReportError("typeof : argument is unset");
        return;
    }
    RValue_InitString(&result, RValue_KindName(v));
}

// The class name a struct answers to: its prototype's, else its own; the compiled script
// prefix is dropped and anonymous literals answer "struct".
const char* StructClassName(const VXObjectBase* object) {
    const char* name = object->prototype ? object->prototype->className : object->className;
    // Without a name, the global object is told apart by its address.
    if (!name) return object == g_GlobalObject ? "global" : "<unknown>";
    // The compared prefix has 10 characters and 11 are skipped, which also drops the separator:
    // "zsc_Script_Foo" becomes "Foo". A name of exactly 10 characters moves to its terminator and
    // no further.
    if (std::strncmp(name, "zsc_Script", 10) == 0) name += std::strlen(name) >= 11 ? 11 : std::strlen(name);
    // This runs after the prefix is dropped, so "zsc_Script____struct___7" also ends up as
    // "struct".
    if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
    return name;
}

const char* ObjectName(const CInstance* instance) {
    const CObject* object = Object_Find(instance->objectIndex);
    // The fallback is an empty string and not null because F_IsInstanceof passes the result
    // straight to strcmp.
    return object && object->name ? object->name : "";
}

void F_Instanceof(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc != 1) {
        Runtime_ReportError("too many arguments to instanceof");
        return;
    }
    const RValue* v = &args[0];
    // A value that is no object leaves result untouched and raises no error.
    if (v->Kind() != KIND_OBJECT || !v->obj) return;
    const char* name = nullptr;
    switch (v->obj->objectKind) {
        case OBJECT_KIND_STRUCT: name = StructClassName(v->obj); break;
        case OBJECT_KIND_INSTANCE: name = "instance"; break;
        case OBJECT_KIND_ACCESSOR: name = "accessor"; break;
        case OBJECT_KIND_METHOD: name = "function"; break;
        case OBJECT_KIND_WEAKREF: name = "weakref"; break;
        default: return;
    }
    RValue_InitString(&result, name);
}

// The script record of a method: the one it holds, or the one of its compiled function.
const CScript* MethodScript(const CScriptRef* method) {
    if (method->script) return method->script;
    if (method->compiledFunction) return Script_FindByFunction(reinterpret_cast<const void*>(method->compiledFunction));
    return nullptr;
}

// The name of the function a constructor argument names; null when it names none.
const char* ConstructorName(RValue* constructor) {
    if (constructor->Kind() == KIND_OBJECT) {
        const VXObjectBase* o = constructor->obj;
        if (!o || o->objectKind != OBJECT_KIND_METHOD) return nullptr;
        const CScript* record = MethodScript(static_cast<const CScriptRef*>(o));
        return record ? record->name : nullptr;
    }
    // A value that is not an object is read as a function id, with -1 meaning no function.
    const int32_t n = Arg_GetInt32(constructor, 0);
    if (n == -1) return nullptr;
    // The low 24 bits index the builtin table. With 3000 entries, 12 and 0x100000C both reach
    // entry 12, while 5000 goes on to the script lookups.
    if ((n & 0xFFFFFF) < Function_GetCount() && n >= 0) {
        const BuiltinFunctionEntry* entry = Function_EntryAt(n & 0xFFFFFF);
        return entry ? entry->Name() : nullptr;
    }
    // An id with bit 24 set that missed the table names nothing. Small negative ids such as -2
    // have that bit set too and end here.
    if (n & 0x1000000) return nullptr;
    // Ids below SCRIPT_ID_BASE are code indexes; from there up they are script indexes, so
    // SCRIPT_ID_BASE + 3 asks for script 3.
    const CScript* record = n < SCRIPT_ID_BASE ? Script_FindByCodeIndex(n) : Script_GetByIndex(n - SCRIPT_ID_BASE);
    return record ? record->name : nullptr;
}

void F_IsInstanceof(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Set first, so each early return below answers false.
    result = false;
    if (argc < 2) return;
    const char* name = ConstructorName(&args[1]);
    if (!name) return;
    const RValue* v = &args[0];
    if (v->Kind() != KIND_OBJECT || !v->obj) return;
    const VXObjectBase* o = v->obj;
    switch (o->objectKind) {
        case OBJECT_KIND_STRUCT:
            // The walk starts at the prototype and skips the object's own className. A struct
            // whose prototype is Child, with Parent behind it, matches both names. Names are
            // compared, not addresses, so two prototypes of the same name are not told apart.
            for (const VXObjectBase* p = o->prototype; p; p = p->prototype) {
                if (p->className && std::strcmp(p->className, name) == 0) {
                    result = true;
                    return;
                }
            }
            return;
        // The instance's own object name is compared; no parent object is consulted.
        case OBJECT_KIND_INSTANCE: result = std::strcmp(ObjectName(static_cast<const CInstance*>(o)), name) == 0; return;
        case OBJECT_KIND_ACCESSOR: result = std::strcmp("accessor", name) == 0; return;
        case OBJECT_KIND_METHOD: result = std::strcmp("function", name) == 0; return;
        case OBJECT_KIND_WEAKREF: result = std::strcmp("weakref", name) == 0; return;
        default: return;
    }
}

// Each row gives the script name, the handler and the argument count. The F_IsKind rows differ in
// nothing but the kind they are instantiated with.
const BuiltinDef kTypeBuiltins[] = {
    {"is_real", F_IsKind<KIND_REAL>, 1},
    {"is_string", F_IsKind<KIND_STRING>, 1},
    {"is_array", F_IsKind<KIND_ARRAY>, 1},
    {"is_ptr", F_IsKind<KIND_PTR>, 1},
    {"is_undefined", F_IsKind<KIND_UNDEFINED>, 1},
    {"is_int32", F_IsKind<KIND_INT32>, 1},
    {"is_int64", F_IsKind<KIND_INT64>, 1},
    {"is_bool", F_IsKind<KIND_BOOL>, 1},
    {"is_numeric", F_IsNumeric, 1},
    {"is_struct", F_IsStruct, 1},
    {"is_method", F_IsMethod, 1},
    {"is_callable", F_IsCallable, 1},
    {"is_nan", F_IsNan, 1},
    {"is_infinity", F_IsInfinity, 1},
    {"typeof", F_Typeof, 1},
    {"instanceof", F_Instanceof, 1},
    {"is_instanceof", F_IsInstanceof, 2},
};

}  // namespace

// The count comes from the table itself, so a new row needs no change here.
void TypeBuiltins_Register() { Function_AddGroup(kTypeBuiltins, static_cast<int32_t>(std::size(kTypeBuiltins))); }
