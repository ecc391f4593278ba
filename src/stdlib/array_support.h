// Small helpers shared by the array built-in files: new result arrays, element stores under
// the write barrier, callback calls and length checks.
#pragma once

#include <cstdint>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/method.h"
#include "runtime/value.h"
#include "stdlib/builtins_array.h"

namespace arraysupport {

// A new empty array in the result: count 1, owned by the current self.
inline RefDynamicArrayOfRValue* NewArray(RValue& result) {
    RefDynamicArrayOfRValue* array = Array_CreateEmpty(&result);
    array->owner = g_CurrentSelf;
    return array;
}

// Resizes, reporting "<name> :: ..." when the length cannot be held. False after the report.
inline bool Resize(const char* name, RefDynamicArrayOfRValue* array, int64_t n) {
    if (Array_Resize(array, n)) return true;
    Runtime_ReportError("%s :: array length %lld is beyond the largest array (%lld)", name, static_cast<long long>(n),
                        static_cast<long long>(ARRAY_LENGTH_LIMIT));
    return false;
}

// Stores a copy of value at index (inside the array) with the array as the barrier source.
inline void Store(RefDynamicArrayOfRValue* array, int64_t index, const RValue& value) {
    ContextStackScope scope(array);
    array->elements[index] = value;
}
inline void StoreMoved(RefDynamicArrayOfRValue* array, int64_t index, RValue&& value) {
    ContextStackScope scope(array);
    RValue copy(value);  // the copy passes the barrier; the moved value is released with it
    array->elements[index] = std::move(copy);
}

// A callable value resolved once for many calls. A compiled method is called directly, as
// Method_CallValue would call it; anything else goes through Method_CallValue each time.
class Callback {
public:
    Callback(VXObjectBase* self, VXObjectBase* other, const RValue& function)
        : m_function(function), m_self(self), m_other(other) {
        if (function.Kind() == KIND_OBJECT && function.obj && function.obj->objectKind == OBJECT_KIND_METHOD) {
            const auto* method = static_cast<const CScriptRef*>(function.obj);
            if (method->compiledFunction) {
                m_compiled = method->compiledFunction;
                VXObjectBase* bound = method->boundSelf.AsObject();
                m_compiledSelf = bound ? bound : self;
            }
        }
    }
    // Calls with up to four arguments; the result replaces `out`.
    void operator()(RValue& out, int argc, RValue* values) const {
        RValue* pointers[4];
        for (int i = 0; i < argc; ++i) pointers[i] = &values[i];
        RValue_SetUndefined(&out);
        if (m_compiled)
            m_compiled(m_compiledSelf, m_other, out, argc, pointers);
        else
            Method_CallValue(m_self, m_other, out, argc, m_function, pointers);
    }

private:
    RValue m_function;  // held for the whole walk
    VXObjectBase* m_self;
    VXObjectBase* m_other;
    ScriptFunction m_compiled = nullptr;
    VXObjectBase* m_compiledSelf = nullptr;
};

}  // namespace arraysupport
