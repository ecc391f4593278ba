// Value comparison, the general paths of the value operators, the type error and the string
// parsers that comparison and the bytecode machine share.
//
// The RValue operators themselves are declared in value.h and defined in operators.cpp. Each
// takes the common shapes (real with real, int32 with int32) first, touching nothing but the
// two values, and hands every other shape to the general routines below.
#pragma once

#include <cstdint>

#include "runtime/value.h"

// g_MathEpsilon, RValue_Compare and the general compound paths are declared in value.h.

// Orders two values: -1 (left first), 0 (equal), 1 (left after, or unequal), -2 (not
// comparable: undefined against a number, struct or bool). Ordering mode (true: <, <=, >, >=)
// reports strings that do not read as numbers and arrays against numbers; equality mode
// (false: ==, !=) takes them as unequal without a report.

// The compound operators for every pair of kinds (the operators in value.h call these for
// everything but their inline cases). The left value changes in place and is returned.

// Reports "invalid type for <op> lhs=<text> (type=<kind>), rhs=<text> (type=<kind>)".
void RValue_TypeError(const char* op, const RValue* left, const RValue* right);

// Text to number for comparisons and the bytecode machine. On a text that does not read
// (null reads as ""), *failed is set to true (it is left alone on success, so one flag can
// collect several conversions) and, when report is set, the error names the text:
// String_ToReal: any number String_ParseNumber accepts, else "unable to convert string ... to float";
// String_ToInt64: decimal, or base 2 after "0b", else "... to int64";
// String_ToBool: a number (true above 0.5), "true" or "false" in any case, else "... to bool".
double String_ToReal(const char* text, bool report, bool* failed);
int64_t String_ToInt64(const char* text, bool report, bool* failed);
bool String_ToBool(const char* text, bool report, bool* failed);

// Growable text in tracked memory; the capacity counts the terminating NUL.
struct StringBuilder {
    char* text = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;

    StringBuilder() = default;
    ~StringBuilder();
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    // Makes room for n more bytes and the NUL, growing by half again at least.
    void Reserve(uint32_t n);
    void Append(const char* s);
    void Append(const char* s, uint32_t n);
    // Appends the text form of the value (strings unquoted).
    void AppendValue(const RValue& value);
    const char* Text() const { return text ? text : ""; }
};
