/*
 * Runs the getter or setter held in an accessor object on behalf of the object being read or
 * written. Both entry points take the function from a slot, give it a result cell that starts as
 * undefined, and call it through whichever of four call forms it supports. A getter's result is
 * moved to the caller once the call returns; a setter's is dropped.
 */
#include "runtime/call.h"
#include "runtime/method.h"
#include "runtime/protocol.h"
#include "runtime/protocol_internal.h"
#include "runtime/text.h"
#include "runtime/variables.h"

using namespace protocol_detail;

namespace {

// Calls an accessor's function with self = other = the object.
void CallAccessorFunction(VXObjectBase* function, VXObjectBase* object, RValue* result, int argc, RValue* arg) {
    if (function->objectKind == OBJECT_KIND_METHOD) {
        CScriptRef* method = static_cast<CScriptRef*>(function);
        if (method->script) {
            // Bytecode runs in the VM; without one nothing runs.
            Method_Call(object, object, *result, method, argc, arg);
            return;
        }
        if (method->builtin) {
            method->builtin(*result, object, object, argc, arg);
            return;
        }
        if (method->compiledFunction) {
            // This call form takes an array of argument pointers. The array has one entry, so argc
            // must stay at 0 or 1, as both callers here keep it.
            RValue* pointers[1] = {arg};
            method->compiledFunction(object, object, *result, argc, pointers);
            return;
        }
    }
    const int32_t id = Variable_Find("[[Call_Cpp_Builtin]]");
    RValue* cell = id >= 0 ? function->FindMember(id) : nullptr;
    if (!cell || cell->Kind() != KIND_PTR || !cell->ptr) return;
    CppBuiltinCall call = reinterpret_cast<CppBuiltinCall>(cell->ptr);
    // This form has one value cell for both directions: a setter's argument when there is one,
    // otherwise the cell for a getter's answer.
    call(object, 0, argc > 0 ? arg : result);
}

// The function held in an accessor's slot (0 getter, 1 setter); *unset tells an unset slot.
VXObjectBase* AccessorFunction(const RValue* accessor, int slot, bool* unset) {
    *unset = false;
    VXObjectBase* acc = AccessorOf(*accessor);
    if (!acc) return nullptr;
    // A slot array that is missing or too short counts as an unset slot, so an accessor with room
    // for one slot has no setter.
    if (!acc->slots || acc->slotCapacity <= static_cast<uint32_t>(slot)) {
        *unset = true;
        return nullptr;
    }
    const RValue& s = acc->slots[slot];
    const uint32_t k = s.Kind();
    if (k == KIND_UNSET || k == KIND_UNDEFINED) {
        *unset = true;
        return nullptr;
    }
    if (k != KIND_ACCESSOR && k != KIND_OBJECT) return nullptr;
    return s.obj;
}
}  // namespace

namespace protocol_detail {

bool AccessorHasSetter(const RValue& accessor) {
    bool unset;
    return AccessorFunction(&accessor, 1, &unset) != nullptr;
}

}  // namespace protocol_detail

// ---- accessors ---------------------------------------------------------------------------------

void JS_AccessorGet(VXObjectBase* object, RValue* out, const RValue* accessor) {
    bool unset;
    VXObjectBase* function = AccessorFunction(accessor, 0, &unset);
    if (unset) {
        RValue_SetUndefined(out);
        return;
    }
    // The value is no accessor or its slot holds nothing callable, and out keeps what it had.
    // JS_GetPropertyResolved clears out beforehand, so the property ends up unset there.
    if (!function) return;
    RValue result;
    result.kind = KIND_UNDEFINED;
    CallAccessorFunction(function, object, &result, 0, nullptr);
    *out = std::move(result);
}

void JS_AccessorSet(VXObjectBase* object, const RValue* value, const RValue* accessor) {
    bool unset;
    VXObjectBase* function = AccessorFunction(accessor, 1, &unset);
    if (!function) return;
    RValue result;
    result.kind = KIND_UNDEFINED;
    RValue argument(*value);
    CallAccessorFunction(function, object, &result, 1, &argument);
}
