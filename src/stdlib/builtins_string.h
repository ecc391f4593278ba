// String built-ins of the "Math.." group: characters and positions, searching, editing, case
// mapping and filters, then formatting, joining, splitting, trimming and walking.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/value.h"

// Adds the character and position built-ins, then the formatting, joining, splitting and
// trimming built-ins, to the function table.
void StringBuiltins_Register();

// string_byte_at for compiled code: the byte at a 1-based byte position (below 1 reads the
// first byte, past the end the last); 0 for an empty text.
double String_ByteAt(const char* text, int32_t pos);

// The longest text a built-in builds, in bytes (1 GiB): a script asking for more gets an error
// instead of the process spending gigabytes on one string.
constexpr int64_t STRING_MAX_BYTES = int64_t{1} << 30;
// False, after a runtime error naming the built-in, when a result of `bytes` would not fit a
// string. Sizes are computed in 64 bits by the callers.
bool String_CheckResultSize(int64_t bytes, const char* builtin);
// Stores the bytes as a new string in result.
void String_SetResult(RValue& result, const char* data, size_t length);
