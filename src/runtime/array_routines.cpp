/*
 * Builds arrays from native data and appends to them for built-ins. The creators size the array
 * once and then fill it by index, while a push resizes it by one.
 */
#include "runtime/array_routines.h"

#include "runtime/array.h"
#include "runtime/shared_string.h"

void Array_CreateFromReals(RValue* result, int32_t n, const double* reals) {
    if (n < 0) n = 0;
    RefDynamicArrayOfRValue* a = Array_Create(result, n);
    for (int32_t i = 0; i < n; ++i) *a->At(i) = reals[i];
}

void Array_CreateFromReals(RValue* result, std::initializer_list<double> reals) {
    Array_CreateFromReals(result, static_cast<int32_t>(reals.size()), reals.begin());
}

void Array_CreateMixed(RValue* result, int32_t n, const ArrayMixedElement* elements) {
    if (n < 0) n = 0;
    RefDynamicArrayOfRValue* a = Array_Create(result, n);
    for (int32_t i = 0; i < n; ++i) {
        // Any non-null text wins, even an empty one: {0, "a"} then {2.5, null} gives "a", 2.5.
        if (elements[i].text)
            RValue_SetString(a->At(i), elements[i].text);
        else
            *a->At(i) = elements[i].real;
    }
}

void Array_PushDirect(RefDynamicArrayOfRValue* array, const RValue& value) {
    if (!array) return;
    // SetLength can move the storage, which would leave a reference into this array dangling.
    const RValue copy = value;  // the value may live in the array itself
    const int32_t n = array->Length();
    array->SetLength(n + 1);
    *array->At(n) = copy;
}

void Array_Push(RValue* arrayValue, const RValue& value) {
    if (arrayValue && arrayValue->Kind() == KIND_ARRAY) Array_PushDirect(arrayValue->arr, value);
}

int32_t Array_LengthOf(const RValue& value) {
    // An empty array gives 0, so -1 is kept for values without an array.
    return value.Kind() == KIND_ARRAY && value.arr ? value.arr->Length() : -1;
}
