#include "runtime/globals.h"

#include <cstring>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"

VXObjectBase* g_GlobalObject = nullptr;

namespace {

constexpr uint32_t kNewGlobalFlags = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;  // 7

uint8_t* s_flags = nullptr;
int32_t s_globalSlots = 0;
int32_t s_flagCount = 0;

// A registered built-in variable that is not an instance variable: global access goes to its
// accessors, not to a member of the global object.
inline bool IsGlobalBuiltin(int32_t id) {
    return id >= g_InstanceVariableCount && id < BUILTIN_ID_LIMIT && id < Variable_BuiltIn_Count();
}

}  // namespace

VXObjectBase* Variable_Global_CreateObject(int32_t slotCount) {
    if (g_GlobalObject) GCRoots_Remove(g_GlobalObject);
    VXObjectBase* object = VXObjectBase::Obtain(slotCount > 0 ? static_cast<uint32_t>(slotCount) : 0, KIND_UNSET,
                                                OBJECT_KIND_STRUCT, false);
    g_GlobalObject = object;
    s_globalSlots = slotCount > 0 ? slotCount : 0;
    GCRoots_Add(object);
    return object;
}

int32_t Variable_Global_SlotCount() {
    return s_globalSlots;
}

void Variable_Global_Init() {
    MM_Free(s_flags);
    s_flags = static_cast<uint8_t*>(MM_Alloc(GLOBAL_FLAG_COUNT));
    std::memset(s_flags, 0, GLOBAL_FLAG_COUNT);
    s_flagCount = GLOBAL_FLAG_COUNT;
}

uint8_t Variable_Global_GetFlag(int32_t id) {
    const int64_t n = static_cast<int64_t>(id) - USER_VARIABLE_BASE;
    if (!s_flags || n < 0 || n >= s_flagCount) return 0;
    return s_flags[n];
}

int32_t Variable_Global_FlagCount() {
    return s_flagCount;
}

void Variable_Global_FreeFlags() {
    MM_Free(s_flags);
    s_flags = nullptr;
    s_flagCount = 0;
}

void Variable_Global_SetFlags(const uint8_t* flags, int32_t count) {
    Variable_Global_FreeFlags();
    if (count <= 0 || !flags) return;
    s_flags = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(count)));
    for (int32_t i = 0; i < count; ++i) s_flags[i] = flags[i] ? 1 : 0;
    s_flagCount = count;
}

bool Variable_Global_Get(int32_t id, int32_t arrayIndex, RValue* out, bool forWriting, bool grow) {
    if (IsGlobalBuiltin(id)) return Variable_GetBuiltIn(g_CurrentSelf, id, arrayIndex, out);
    VXObjectBase* global = g_GlobalObject;
    if (!global || global->slotCount == 0 || id < 0) return false;

    RValue* cell = global->LookupForWrite(id);
    if (forWriting && cell->Kind() != KIND_ARRAY) {
        RefDynamicArrayOfRValue* array = Array_CreateEmpty(cell);  // releases the old value
        GC_WriteBarrier(global, array);
    }
    bool ok;
    {
        struct AccessedScope {
            VXObjectBase* saved = g_AccessedObject;
            ~AccessedScope() { g_AccessedObject = saved; }
        } accessed;
        g_AccessedObject = global;
        ok = RValue_GetIndexed(out, cell, global, arrayIndex, forWriting, grow);
    }

    // A global that was never set but has a built-in function's name reads as that function.
    if (out->Kind() == KIND_UNSET) {
        int32_t function = -1;
        if (Function_Find(Variable_GetName(id), &function) && function >= 0 && function < Function_GetCount() &&
            Method_CreateForFunctionIndex(out, function, nullptr))
            return true;
    }
    return ok;
}

bool Variable_Global_Set(int32_t id, int32_t arrayIndex, const RValue* value) {
    if (IsGlobalBuiltin(id)) {
        const BuiltinVariableEntry& entry = g_BuiltinVariables[id];
        if (!entry.setter) {
            Runtime_ReportError("unable to set built in variable %s\n", entry.name ? entry.name : "");
            return false;
        }
        return entry.setter(g_CurrentSelf, arrayIndex, const_cast<RValue*>(value));
    }
    VXObjectBase* global = g_GlobalObject;
    if (!global || global->slotCount == 0 || id < 0) return false;

    ContextStackScope context(global);
    RValue* cell = global->LookupForWrite(id);
    const uint32_t flags = cell->flags;
    const bool wasUnset = cell->Kind() == KIND_UNSET;
    RValue_SetIndexed(cell, value, global, arrayIndex);
    cell->flags = wasUnset ? kNewGlobalFlags : flags;
    return true;
}
