/*
 * Backs the built-ins that make, call and inspect method values, convert values and handle weak
 * references, and turns a method back into a function id. The handlers share one shape: arguments
 * come in through argc and args, and the answer goes into result. Several of them return without
 * writing result when the input is of the wrong kind, so result then keeps what the caller put
 * there. Object arguments go through AsMethod or AsWeakRef, which check the tag before casting.
 * MethodBuiltins_Register hands the table at the end to the function table, which makes the
 * handlers reachable by name.
 */
#include "stdlib/builtins_method.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/method.h"
#include "runtime/script.h"
#include "world/instance.h"
#include "world/selectors.h"

namespace {

// Clears the result, then writes pointer and kind together. A null object is allowed and gives
// KIND_OBJECT with a null pointer, which is why AsMethod and AsWeakRef test obj before they read
// objectKind.
void SetObject(RValue& result, VXObjectBase* object) {
    RValue_SetUndefined(&result);
    result.obj = object;
    result.kind = KIND_OBJECT;
}

CScriptRef* AsMethod(const RValue* v) {
    if (v->Kind() != KIND_OBJECT || !v->obj || v->obj->objectKind != OBJECT_KIND_METHOD) return nullptr;
    return static_cast<CScriptRef*>(v->obj);
}

// The script record a method holds, or the one of its compiled function.
CScript* MethodScript(const CScriptRef* method) {
    // The script record wins over the compiled function. A method that holds only a built-in gives
    // null, and F_Method then passes it on as it is.
    if (method->script) return method->script;
    if (method->compiledFunction) return Script_FindByFunction(reinterpret_cast<const void*>(method->compiledFunction));
    return nullptr;
}

// The table index of a script record, searched from the last entry down; -1 when absent.
int32_t ScriptIndexOf(const CScript* record) {
    // If a record is listed twice, the higher index wins. The cost grows with the script count.
    for (int32_t i = Script_GetCount() - 1; i >= 0; --i) {
        if (Script_GetByIndex(i) == record) return i;
    }
    return -1;
}

// ---- conversions ----------------------------------------------------------------------------

void F_Real(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const RValue* v = Arg_OrUndefined(args, argc, 0);
    result = v->kind == KIND_REAL ? v->real : RValue_ToReal(v);
}

void F_Bool(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = RValue_ToBool(Arg_OrUndefined(args, argc, 0));
}

void F_Int64(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = RValue_ToInt64(Arg_OrUndefined(args, argc, 0));
}

void F_Ptr(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetPointer(&result, RValue_ToPtr(Arg_OrUndefined(args, argc, 0)));
}

// ---- methods --------------------------------------------------------------------------------

void F_Method(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    // First the object to bind is settled, then the function. An undefined first argument leaves
    // bound null, an object is bound directly, and anything else is read as an instance id, of
    // which the iterator's first match is taken.
    RValue* selfArg = Arg_OrUndefined(args, argc, 0);
    RValue* function = Arg_OrUndefined(args, argc, 1);
    VXObjectBase* bound = nullptr;
    if (selfArg->Kind() == KIND_OBJECT) {
        bound = selfArg->obj;
    } else if (selfArg->Kind() != KIND_UNDEFINED) {
        const int32_t id = Arg_GetInt32(selfArg, 0);
        InstanceIterator it;
        it.Init(id, self, other, false);
        bound = it.Current();
        // The id -16 may find nothing without an error; the method is then made with a null bound
        // object.
        if (!bound && id != -16) {
            Runtime_ReportError("Unable to find instance for id %d", id);
            return;
        }
    }

    if (function->Kind() == KIND_OBJECT) {
        CScriptRef* method = AsMethod(function);
        if (!method) return;
        CScript* record = MethodScript(method);
        const int32_t index = record ? ScriptIndexOf(record) : -1;
        // Without a script record there is no index to build from, so the caller gets the same
        // method value back, with its old binding and not the one asked for.
        if (index < 0) {
            result = *function;
            return;
        }
        // Built in a local and moved over only on success, so a failed creation leaves result
        // alone.
        RValue made;
        if (Method_CreateForFunctionIndex(&made, SCRIPT_ID_BASE + index, bound)) result = std::move(made);
        return;
    }

    const int32_t n = Arg_GetInt32(function, 0);
    if (n == -1) return;
    int32_t index = n;
    // The low 24 bits are tried as a table index first: 0x1000005 becomes 5 if the table has more
    // than five entries. A number outside the table with bit 0x1000000 set is dropped, which also
    // catches small negatives such as -2. Others, script ids among them, go on unchanged.
    if (n >= 0 && (n & 0xFFFFFF) < Function_GetCount())
        index = n & 0xFFFFFF;  // a built-in
    else if (n & 0x1000000)
        return;
    RValue made;
    if (Method_CreateForFunctionIndex(&made, index, bound)) {
        result = std::move(made);
    } else if (index >= Function_GetCount()) {
        SetObject(result, nullptr);  // a number naming no script: an object value without object
    }
}

void F_MethodCall(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    if (argc < 2) return;
    if (args[1].kind != KIND_ARRAY) {
        Runtime_ReportError("method_call : argument 1 must be an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[1].arr;
    const int64_t length = array ? array->length : 0;
    // A negative offset counts from the end: with length 5, -2 becomes 3. One past the end is cut
    // to length; one still below zero, such as -7 giving -2, stays negative and is handled by the
    // index test in the loop.
    int64_t offset = argc > 2 ? Arg_GetInt32(args, 2) : 0;
    if (offset < 0) offset += length;
    const int64_t start = std::min(offset, length);
    int64_t count = argc > 3 ? Arg_GetInt32(args, 3) : length;
    int step = 1;
    // A negative count walks backwards from start. With start 3, a count of -3 takes 3, 2, 1, and
    // -5 is cut to four steps ending at index 0. A positive count is cut at the end: length 5,
    // start 3, count 5 takes only 3 and 4.
    if (count < 0) {
        count = count + start < 0 ? start + 1 : -count;
        step = -1;
    } else if (count + start > length) {
        count = length - start;
    }
    // Only elements inside the array are passed: a start outside it is cut to the valid
    // indices, as the range rule does.
    std::vector<RValue> values;
    // The test drops indices rather than shifting the range: length 5, start -2 and count 5 visits
    // -2 to 2 and passes elements 0, 1 and 2.
    for (int64_t k = 0; k < count; ++k) {
        const int64_t index = start + step * k;
        if (index >= 0 && index < length) values.push_back(array->elements[index]);
    }
    // Pointers are taken only once values is complete, since a push_back could move its storage
    // and leave them dangling. The callee gets pointers to these copies, not to the array's own
    // slots.
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    const RValue callee = args[0];
    Method_CallValue(self, other, result, static_cast<int>(pointers.size()), callee, pointers.data());
}

void F_MethodGetIndex(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const RValue* v = Arg_OrUndefined(args, argc, 0);
    if (!RValue_GetCallable(v)) return;
    // A callable that is not a method object is already a function number and is returned as such.
    if (!AsMethod(v)) {
        result = static_cast<double>(RValue_ToInt32(v));
        return;
    }
    result = static_cast<double>(Method_GetFunctionIndex(v));
}

void F_MethodGetSelf(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const CScriptRef* method = AsMethod(Arg_OrUndefined(args, argc, 0));
    if (!method) return;
    VXObjectBase* bound = method->boundSelf.AsObject();
    if (!bound) return;
    // A bound instance is reported by its numeric id, any other bound object as the object itself.
    // An unbound method writes nothing.
    if (bound->objectKind == OBJECT_KIND_INSTANCE)
        result = static_cast<double>(static_cast<CInstance*>(bound)->id);
    else
        SetObject(result, bound);
}

// ---- weak references ------------------------------------------------------------------------

void F_WeakRefCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc != 1) {
        Runtime_ReportError("incorrect number of arguments to weak_ref_create");
        return;
    }
    if (args[0].Kind() != KIND_OBJECT || !args[0].obj) {
        Runtime_ReportError("invalid argument passed to weak_ref_create");
        return;
    }
    SetObject(result, WeakRef_Create(args[0].obj));
}

const CWeakRef* AsWeakRef(const RValue* v) {
    if (v->Kind() != KIND_OBJECT || !v->obj || v->obj->objectKind != OBJECT_KIND_WEAKREF) return nullptr;
    return static_cast<const CWeakRef*>(v->obj);
}

void F_WeakRefAlive(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // A null target is what marks the reference as dead.
    if (const CWeakRef* ref = AsWeakRef(Arg_OrUndefined(args, argc, 0))) result = ref->target != nullptr;
}

void F_WeakRefAnyAlive(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 1 || argc > 3) {
        Runtime_ReportError("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (args[0].Kind() != KIND_ARRAY) {
        Runtime_ReportError("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[0].arr;
    if (!array || !array->elements) {
        Runtime_ReportError("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int64_t length = array->length;
    const int64_t offset = argc > 1 ? Arg_GetInt32(args, 1) : 0;
    const int64_t wanted = argc > 2 ? Arg_GetInt32(args, 2) : length;
    // A negative offset does not count from the end here, unlike in method_call. The range starts
    // at 0 and loses the part below it: offset -2 with 5 wanted checks elements 0 to 2.
    const int64_t first = std::max<int64_t>(offset, 0);
    if (first >= length) return;
    const int64_t m = offset < 0 ? wanted + offset : wanted;
    // The range is cut at the array's end: length 4, offset 1 and 9 wanted checks elements 1 to 3.
    const int64_t count = first + m < length ? m : length - first;
    if (count <= 0) return;
    bool alive = false;
    // The loop goes on after a live reference is found, because a later element of another kind
    // must still leave the result unwritten.
    for (int64_t i = first; i < first + count; ++i) {
        const CWeakRef* ref = AsWeakRef(&array->elements[i]);
        if (!ref) return;  // anything but weak references: undefined
        alive = alive || ref->target != nullptr;
    }
    result = alive;
}

void F_VxAsm(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    Arg_GetString(Arg_OrUndefined(args, argc, 0), 0);
}

// The two entries with -1 take a varying number of arguments, and their handlers test argc
// themselves.
const BuiltinDef kMethodBuiltins[] = {
    {"method", F_Method, 2},
    {"method_call", F_MethodCall, -1},
    {"method_get_index", F_MethodGetIndex, 1},
    {"method_get_self", F_MethodGetSelf, 1},
    {"real", F_Real, 1},
    {"bool", F_Bool, 1},
    {"int64", F_Int64, 1},
    {"ptr", F_Ptr, 1},
    {"weak_ref_create", F_WeakRefCreate, 1},
    {"weak_ref_alive", F_WeakRefAlive, 1},
    {"weak_ref_any_alive", F_WeakRefAnyAlive, -1},
    {"vxAsm", F_VxAsm, 1},
};

}  // namespace

// Script methods and built-ins use separate id ranges, so the script branch returns -1 on a miss
// and does not go on to the built-in table. Both searches run from the last entry down.
int32_t Method_GetFunctionIndex(const RValue* value) {
    const CScriptRef* method = AsMethod(value);
    if (!method) return -1;
    if (method->script || method->compiledFunction) {
        for (int32_t i = Script_GetCount() - 1; i >= 0; --i) {
            const CScript* record = Script_GetByIndex(i);
            if (!record) continue;
            // A different record counts as the same when it shares the code pointer. The null
            // tests keep records without code, or without a compiled entry, from matching.
            const bool same =
                method->script ? record == method->script || (record->code && record->code == method->script->code)
                               : record->compiledEntry &&
                                     record->compiledEntry->function == reinterpret_cast<void*>(method->compiledFunction);
            if (same) return SCRIPT_ID_BASE + i;
        }
        return -1;
    }
    for (int32_t i = Function_GetCount() - 1; i >= 0; --i) {
        const BuiltinFunctionEntry* entry = Function_EntryAt(i);
        // The test on method->builtin stops an empty method from matching a table entry whose
        // function is null.
        if (entry && method->builtin && entry->function == method->builtin) return i;
    }
    return -1;
}

void MethodBuiltins_Register() {
    Function_AddGroup(kMethodBuiltins, static_cast<int32_t>(std::size(kMethodBuiltins)));
}
