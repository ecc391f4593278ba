// Tables of built-in cases: a call of a registered built-in as compiled code makes it (by index),
// its result as text and the message of the script error it raises, so that a family's contract
// reads as one table of {call, result, message}.
#pragma once

#include <charconv>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/value.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"

namespace testsupport {

// A value as a table writes it: "undefined", a real in its shortest exact form ("0.5", "-1"), a
// string in quotes, an array as "[a, b]", a boolean as "true"/"false", a reference as "ref <id>".
inline std::string Shown(const RValue& v) {
    switch (v.Kind()) {
        case KIND_UNDEFINED:
            return "undefined";
        case KIND_REAL: {
            char text[32];
            auto end = std::to_chars(text, text + sizeof text, v.real).ptr;
            return std::string(text, end);
        }
        case KIND_BOOL:
            return v.real != 0 ? "true" : "false";
        case KIND_STRING:
            return "\"" + std::string(v.AsCStringOrEmpty()) + "\"";
        case KIND_ARRAY: {
            std::string out = "[";
            for (int32_t i = 0; i < v.arr->Length(); ++i) out += (i ? ", " : "") + Shown(*v.arr->At(i));
            return out + "]";
        }
        case KIND_REF:
            return "ref " + std::to_string(static_cast<int32_t>(v.i64 & 0xFFFFFFFF));
        default:
            return "kind " + std::to_string(v.Kind());
    }
}

// What a call gives: its result and the message of the script error it raises ("" for none).
// When it raises one, the result is that of the same call made again while the runtime captures
// errors (the built-in then carries on after its report, as the runtime's capture mode lets it):
// meant for built-ins that report before they change anything.
struct Outcome {
    std::string result;
    std::string error;
    bool operator==(const Outcome&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "{" << o.result << ", \"" << o.error << "\"}";
}

// The result a call leaves while errors are captured, and whether it reported one.
inline std::pair<RValue, bool> CallCaptured(const char* name, std::vector<RValue> args, VXObjectBase* self = nullptr) {
    const bool savedCaptured = g_ErrorsCaptured, savedPending = g_ErrorPending;
    g_ErrorsCaptured = true;
    g_ErrorPending = false;
    RValue result = CallBuiltin(name, std::move(args), self);
    const bool reported = g_ErrorPending;
    g_ErrorsCaptured = savedCaptured;
    g_ErrorPending = savedPending;
    return {result, reported};
}

// The same with the results written by `show` (a test that names its own objects).
inline Outcome CallCase(const char* name, std::vector<RValue> args, VXObjectBase* self,
                        const std::function<std::string(const RValue&)>& show) {
    Outcome o;
    RValue result;
    o.error = ErrorOf([&] { result = CallBuiltin(name, args, self); });
    if (o.error.empty()) {
        o.result = show(result);
    } else {
        auto [captured, reported] = CallCaptured(name, args, self);
        o.result = show(captured);
        if (!reported) o.error += " (not reported while errors are captured)";
    }
    return o;
}

inline Outcome CallCase(const char* name, std::vector<RValue> args, VXObjectBase* self = nullptr) {
    return CallCase(name, std::move(args), self, Shown);
}

}  // namespace testsupport
