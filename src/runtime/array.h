// Script arrays: garbage-collected rows of values that also count the values holding them.
// The count does not decide the array's life (the collector does); it tells whether the
// array is shared, which copy-on-write needs. The owner is the object whose code made or
// first used the array.
#pragma once

#include <cstdint>

#include "runtime/object.h"
#include "runtime/value.h"

constexpr int32_t ARRAY_FLAG_IMMUTABLE = 1;

struct RefDynamicArrayOfRValue : VXObjectBase {
    int32_t refCount = 0;
    int32_t arrayFlags = 0;
    RValue* elements = nullptr;  // exactly `length` values
    VXObjectBase* owner = nullptr;
    int32_t length = 0;

    RefDynamicArrayOfRValue();
    ~RefDynamicArrayOfRValue() override;

    void AddRef() { ++refCount; }
    void DropRef() { --refCount; }
    void ClaimOwner();
    RValue* At(int32_t i) { return &elements[i]; }
    int32_t Length() const { return length; }
    bool IsImmutable() const { return (arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0; }
    // Resizes the storage to n values; new values are undefined, dropped ones released.
    void SetLength(int32_t n);

    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    void Release(bool keepMemberTable) override;
    void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) override;
};

// A new empty array with count 1 and no owner, stored in the value (old content released).
RefDynamicArrayOfRValue* Array_CreateEmpty(RValue* value);
// A new array of n undefined values in the value.
RefDynamicArrayOfRValue* Array_Create(RValue* value, int32_t n);

// Compiled code's read-only indexing: reports an index or kind error.
RValue* RValue_Index(RValue* value, int32_t index);
