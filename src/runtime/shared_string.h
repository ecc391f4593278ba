// Shared strings: immutable UTF-8 texts shared by reference count.
//
// Runtime strings own a copy of their text; literal strings point at constant text that is
// never freed (size bit 31 set). Counts change atomically, so a record may be shared between
// threads; the record is freed under the string lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/value.h"

struct SharedString {
    const char* text;
    int32_t refCount;
    int32_t size;  // byte length without the NUL; bit 31: literal, text not owned

    static constexpr int32_t LITERAL_BIT = INT32_MIN;

    // A runtime string: copies the text (null gives a null text of size 0), count 1.
    static SharedString* Create(const char* text);
    static SharedString* Create(const char* text, int32_t length);
    // A runtime string of `length` bytes (its NUL set) for the caller to write through *text
    // before anyone else sees it, count 1: a large result is made in place, not copied.
    static SharedString* CreateToFill(int32_t length, char** text);
    // A literal string around constant text, count 1.
    static SharedString* CreateLiteral(const char* text);

    bool IsLiteral() const { return (size & LITERAL_BIT) != 0; }
    int32_t Length() const { return size & INT32_MAX; }
    const char* TextOrEmpty() const { return text ? text : ""; }

    void AddRef() { std::atomic_ref<int32_t>(refCount).fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the record (and owned text) under the string lock.
    void Release() {
        if (std::atomic_ref<int32_t>(refCount).fetch_sub(1, std::memory_order_acq_rel) == 1) FreeRecord();
    }

private:
    void FreeRecord();
};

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
