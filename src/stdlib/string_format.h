// Numbered placeholders: "{0}", "{1}", ... in a template replaced by the texts of values.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/value.h"

// The template with every placeholder "{i}" (i written in decimal, 0 <= i < value count)
// replaced by value i. The scan runs left to right: replaced text is never scanned again and
// a "{" that starts no placeholder stays as it is. A null template gives "", no values a copy
// of the template.
std::string String_FormatPlaceholders(const char* templateText, std::span<const std::string_view> values);
// The same with the text form of each value (as the script's string conversion gives it).
std::string String_FormatPlaceholders(const char* templateText, const RValue* values, int32_t count);

// The same with the text form of each element of the array (null: no values). Elements are
// read one at a time, so a toString that changes the array on the way stays safe.
std::string String_FormatPlaceholders(const char* templateText, RefDynamicArrayOfRValue* values);

// Appends the text form of the value to out; a struct's toString may throw, out then keeps
// what it had.
void String_AppendValueText(std::string& out, const RValue* value);
