// Small helpers of the binding and verb tests: methods called on a struct the way the library's
// code calls them, constructors run with `new`, text forms, JSON data and member writes.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "input/input_harness.h"
#include "runtime/call.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/zsc.h"

namespace inputtest {

// target.name(args...) with the target as self. A script error is returned in *error, else it
// fails the test.
inline RValue CallMethod(InputHarness& h, const RValue& target, const std::string& name,
                         std::initializer_list<RValue> args = {}, std::string* error = nullptr) {
    RValue result;
    result.kind = KIND_UNDEFINED;
    const RValue callee = h.Member(target, name);
    std::vector<RValue> values(args);
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    ContextStackSnapshot snapshot;
    try {
        Method_CallValue(target.AsObject(), target.AsObject(), result, static_cast<int>(values.size()), callee,
                         pointers.data());
    } catch (const VXZSCException& e) {
        snapshot.Restore();
        if (error)
            *error = e.Message();
        else
            ADD_FAILURE() << name << " raised: " << e.Message();
    }
    return result;
}

// new <constructor>()
inline RValue New(InputHarness& h, const std::string& constructor) {
    return h.CallBuiltin("@@NewZSCObject@@", {h.Global(constructor)});
}

// The runtime's `string` of a value.
inline std::string Text(InputHarness& h, const RValue& v) {
    return h.CallBuiltin("string", {v}).AsCStringOrEmpty();
}

inline RValue Json(InputHarness& h, const char* json) { return h.CallBuiltin("json_parse", {zsc::str(json)}); }

inline void Set(InputHarness& h, const RValue& target, const std::string& name, const RValue& value) {
    h.CallBuiltin("variable_struct_set", {target, zsc::str(name.c_str()), value});
}

// The message of the library's error for a text.
inline std::string LibraryError(const std::string& text) { return "Rozoz 6.0.1 Beta:\n" + text + "\n "; }

}  // namespace inputtest
