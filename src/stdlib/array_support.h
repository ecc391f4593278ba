// Small helpers shared by the array built-in files: new result arrays, element stores under
// the write barrier, callback calls and length checks.
#pragma once

#include <cstdint>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/error.h"
#include "runtime/frame.h"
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

// Calls a callable value with the given arguments; the result replaces `out`.
inline void Call(VXObjectBase* self, VXObjectBase* other, const RValue& function, RValue& out, int argc,
                 RValue* values) {
    RValue* pointers[4];
    for (int i = 0; i < argc; ++i) pointers[i] = &values[i];
    RValue_SetUndefined(&out);
    Method_CallValue(self, other, out, argc, function, pointers);
}

}  // namespace arraysupport
