// Script arrays: garbage-collected rows of values that also count the values holding them.
#pragma once

#include <cstdint>

#include "runtime/object.h"
#include "runtime/value.h"

struct RefDynamicArrayOfRValue : VXObjectBase {
    int32_t refCount = 0;
    int32_t arrayFlags = 0;  // bit 0: immutable
    RValue* elements = nullptr;
    VXObjectBase* owner = nullptr;
    int32_t length = 0;

    RefDynamicArrayOfRValue();
    ~RefDynamicArrayOfRValue() override;

    void AddRef() { ++refCount; }
    void DropRef() { --refCount; }
    void ClaimOwner();
    RValue* At(int32_t i) { return &elements[i]; }
    int32_t Length() const { return length; }
};
