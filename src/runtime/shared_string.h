// Shared strings: making string values, and what other threads leave for the script thread.
// The record, SharedString, and how it counts are in value.h.
#pragma once

#include <cstdint>

#include "runtime/value.h"

// Releases what other threads left for the script thread (a no-op elsewhere and when nothing waits).
void SharedString_ReleaseQueued();
void SharedString_InitLock();
void SharedString_LockRefs();
void SharedString_UnlockRefs();

// Fresh value holding a copy of a C string (null gives a string value with a null text).
void RValue_InitString(RValue* value, const char* text);
// Releases the old content first, then as RValue_InitString.
void RValue_SetString(RValue* value, const char* text);
void RValue_SetString(RValue* value, const char* text, int32_t length);
// Releases the old content first, then holds a new string of `length` bytes; returns its text
// for the caller to write (SharedString::CreateToFill).
char* RValue_SetStringToFill(RValue* value, int32_t length);
// Fresh value around constant text that is never freed.
void RValue_SetLiteralString(RValue* value, const char* text);

// A process-wide literal: the compiled scripts keep one per string literal.
struct LiteralString {
    RValue value;
    explicit LiteralString(const char* text) { RValue_SetLiteralString(&value, text); }
    operator const RValue&() const { return value; }
};
