// Array element access: reads and writes of elements of the array held in a value, with
// copy-on-write through the owner, growth on write, property objects, and the shared
// index-error state.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct VXObjectBase;
struct RefDynamicArrayOfRValue;

constexpr int32_t WHOLE_VALUE_INDEX = INT32_MIN;

struct ArrayIndexError {
    uint8_t pending;
    int32_t index;
    int32_t secondIndex;
    int32_t length;
    int32_t extra;
};
extern ArrayIndexError g_ArrayIndexError;
extern bool g_ArrayCopyOnWrite;                      // on by default; the options chunk may set it
extern RefDynamicArrayOfRValue* g_ArrayLastWritten;  // read by the VM

bool RValue_GetIndexed(RValue* result, RValue* value, VXObjectBase* self, int32_t index, bool forWriting, bool grow);
void RValue_SetIndexed(RValue* value, const RValue* newValue, VXObjectBase* self, int32_t index);
void Array_SetElement(RValue* arrayValue, const RValue* newValue, VXObjectBase* self, int32_t index);
RValue* Array_MakeWritable(RValue* value, int32_t index);
RefDynamicArrayOfRValue* Array_CopyOnWrite(RefDynamicArrayOfRValue* source, VXObjectBase* owner, int32_t start,
                                           int32_t count);
RValue* Array_GetElementPointer(RValue* value, int32_t index);
// A property's setter receives the value and, as a second argument, the index written
// (WHOLE_VALUE_INDEX for a write of the whole member).
void RValue_AssignWithSetter(RValue* destination, const RValue* source, VXObjectBase* self,
                             int32_t index = WHOLE_VALUE_INDEX);
