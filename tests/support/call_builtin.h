// Calls a registered built-in by name the way compiled code does (through its index), with
// self and other both `self`.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "runtime/call.h"
#include "runtime/function_table.h"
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

}  // namespace testsupport
