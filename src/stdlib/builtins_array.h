// Array built-ins of the "Math.." group: element access (with the legacy 2D forms), creation,
// copying, resizing, pushing and popping, insertion and deletion, comparison, concatenation
// and sorting; then the range, callback and set built-ins (builtins_array_range.cpp).
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct RefDynamicArrayOfRValue;
struct VXObjectBase;

// The most elements one array may hold; larger requests are refused with an error naming the
// built-in.
constexpr int64_t ARRAY_LENGTH_LIMIT = int64_t{1} << 28;

// Adds the access and editing built-ins (array_length ... @@array_set_owner@@).
void ArrayBuiltins_Register();
// Adds the range, callback and set built-ins (array_find_index ... array_intersection).
void ArrayRangeBuiltins_Register();

// Sets the array's length: n below 0 counts as 0; removed elements are released, new ones read
// as the real 0. False (array unchanged) when n is beyond ARRAY_LENGTH_LIMIT or the storage
// cannot be had.
bool Array_Resize(RefDynamicArrayOfRValue* array, int64_t n);

// Compiled forms of array_get and array_set. A KIND_PTR value is followed once; for the get,
// a value that is no array gives undefined without an error.
void Array_GetDirect(RValue* result, RValue* value, int32_t index, bool byReference);
void Array_SetDirect(RValue* value, int32_t index, const RValue* newValue);

// Value equality of array_equals: arrays element by element (recursively), everything else
// with RValue_Compare and g_MathEpsilon. An array pair met again while it is being compared
// counts as equal, so arrays that hold themselves compare without end.
bool Array_Equals(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b);
