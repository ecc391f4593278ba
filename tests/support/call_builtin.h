// Calls a registered built-in by name the way compiled code does (through its index), with
// self and other both `self`.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "runtime/call.h"
#include "runtime/function_table.h"
#include "runtime/protocol.h"
#include "runtime/value.h"

struct VXObjectBase;

namespace testsupport {

inline RValue CallBuiltin(const char* name, std::vector<RValue> args = {}, VXObjectBase* self = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<RValue*> pointers;
    for (RValue& arg : args) pointers.push_back(&arg);
    RValue result;
    Builtin_CallByIndex(self, self, result, static_cast<int>(pointers.size()), id, pointers.data());
    return result;
}

// The "length" a method made of a registered built-in reports: the argument count it was
// registered with (-1: any number of arguments); NaN when there is no such built-in.
inline double MethodLength(const char* name) {
    int32_t id = -1;
    RValue method;
    if (!Function_Find(name, &id) || !Method_CreateForFunctionIndex(&method, id, nullptr)) return 0.0 / 0.0;
    RValue length;
    JS_GetOwnProperty(method.obj, &length, "length");
    return length.real;
}

}  // namespace testsupport
