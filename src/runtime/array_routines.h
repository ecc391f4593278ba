// Small helpers built-ins use to hand arrays back to scripts.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/value.h"

struct RefDynamicArrayOfRValue;

// The value becomes a new array of the n reals.
void Array_CreateFromReals(RValue* result, int32_t n, const double* reals);
void Array_CreateFromReals(RValue* result, std::initializer_list<double> reals);

// Element i is the text when one is given, else the real.
struct ArrayMixedElement {
    double real = 0.0;
    const char* text = nullptr;
};
void Array_CreateMixed(RValue* result, int32_t n, const ArrayMixedElement* elements);

// Appends a copy of the value; a value that holds no array is left alone.
void Array_Push(RValue* arrayValue, const RValue& value);
void Array_PushDirect(RefDynamicArrayOfRValue* array, const RValue& value);

// The array's length when the value holds an array, else -1.
int32_t Array_LengthOf(const RValue& value);
