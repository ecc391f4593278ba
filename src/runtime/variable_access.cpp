#include "runtime/variable_access.h"

#include "runtime/array.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/variables.h"

VXObjectBase* g_AccessedObject = nullptr;

namespace {

VMFunctionObjectHook s_vmFunctionObject = nullptr;

inline void SetUnset(RValue* out) {
    if (RValue_KindNeedsRelease(out->kind)) RValue_Free(out);
    out->bits = 0;
    out->flags = 0;
    out->kind = KIND_UNSET;
}

// Built-in ids route to accessors only on instances, and only for the instance built-ins.
inline bool IsInstanceBuiltin(const VXObjectBase* object, int32_t id) {
    return id < BUILTIN_ID_LIMIT && id < g_InstanceVariableCount && object->objectKind == OBJECT_KIND_INSTANCE;
}

// The object's own cell for id: its slot when it has a slot array, else its member (never made).
inline RValue* OwnCell(const VXObjectBase* object, int32_t id) {
    if (object->slots && static_cast<uint32_t>(id) < object->slotCapacity) return &object->slots[id];
    if (!object->members) return nullptr;
    RValue* const* cell = object->members->Find(id);
    return cell ? *cell : nullptr;
}

inline bool HoldsProperty(const RValue* cell) {
    return cell->kind == KIND_OBJECT && cell->obj && cell->obj->objectKind == OBJECT_KIND_PROPERTY;
}

struct AccessedObjectScope {
    VXObjectBase* saved;
    explicit AccessedObjectScope(VXObjectBase* object) : saved(g_AccessedObject) { g_AccessedObject = object; }
    ~AccessedObjectScope() { g_AccessedObject = saved; }
};

}  // namespace

bool Variable_GetBuiltIn(VXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* out) {
    SetUnset(out);
    if (id < 0 || id >= BUILTIN_ID_LIMIT || id >= Variable_BuiltIn_Count()) return false;
    const BuiltinVarGetter getter = g_BuiltinVariables[id].getter;
    return getter ? getter(self, arrayIndex, out) : false;
}

bool Variable_SetBuiltIn(VXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* value) {
    if (id < 0 || id >= BUILTIN_ID_LIMIT || id >= Variable_BuiltIn_Count()) return false;
    const BuiltinVarSetter setter = g_BuiltinVariables[id].setter;
    return setter ? setter(self, arrayIndex, value) : false;
}

bool Variable_GetValue(VXObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool forWriting, bool grow) {
    SetUnset(out);
    // A negative id names no variable (an unbound record).
    if (!object || id < 0) return false;
    if (IsInstanceBuiltin(object, id)) {
        const BuiltinVarGetter getter = g_BuiltinVariables[id].getter;
        return getter ? getter(object, arrayIndex, out) : false;
    }

    RValue* cell = OwnCell(object, id);
    VXObjectBase* holder = object;
    if (!cell) {
        VXObjectBase* p = object->prototype;
        if (!p && s_vmFunctionObject) p = s_vmFunctionObject();
        for (; p; p = p->prototype) {
            if ((cell = OwnCell(p, id))) {
                holder = p;
                break;
            }
        }
        if (!cell) {
            if (!forWriting) return false;
            // Written through an index: the member starts as an empty array.
            cell = object->LookupForWrite(id);
            RefDynamicArrayOfRValue* array = Array_CreateEmpty(cell);
            GC_WriteBarrier(object, array);
        }
    }

    AccessedObjectScope accessed(holder);
    return RValue_GetIndexed(out, cell, object, arrayIndex, forWriting, grow);
}

bool Variable_SetValue(VXObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value) {
    if (!object || id < 0) return false;
    if (IsInstanceBuiltin(object, id)) {
        const BuiltinVariableEntry& entry = g_BuiltinVariables[id];
        if (!entry.setter) {
            Runtime_ReportError("unable to set built in variable %s\n", entry.name ? entry.name : "");
            return false;
        }
        return entry.setter(object, arrayIndex, const_cast<RValue*>(value));
    }

    ContextStackScope context(object);  // the object being stored into, for the store
    RValue* cell = OwnCell(object, id);
    if (!cell) {
        // A property on the prototype takes the write through its setter.
        RValue* inherited = object->prototype ? OwnCell(object->prototype, id) : nullptr;
        cell = inherited && HoldsProperty(inherited) ? inherited : object->LookupForWrite(id);
    }
    RValue_SetIndexed(cell, value, object, arrayIndex);
    return true;
}

void Variable_SetVMFunctionObjectHook(VMFunctionObjectHook hook) {
    s_vmFunctionObject = hook;
}
