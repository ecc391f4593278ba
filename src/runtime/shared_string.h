// Shared strings: immutable UTF-8 texts shared by reference count.
//
// Runtime strings own a copy of their text; literal strings point at constant text that is
// never freed (size bit 31 set).
//
// Counting is biased towards the script thread (the process's first thread), where almost
// every count changes: a record made there counts that thread's references in refCount with
// plain instructions, and other threads' references in sharedCount atomically. When the script
// thread lets go of its last reference (refCount reaches 0) it merges: it adds kMerged to
// sharedCount, and from then on every thread counts there atomically and whoever takes it down
// to kMerged frees the record. A record made on another thread starts merged. Another thread
// never touches refCount: a reference it lets go of that refCount still counts (sharedCount is
// 0) is queued for the script thread, which releases it the next time it makes a string or the
// collector flushes its deferred frees. The record is freed under the string lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/value.h"

// True on the script thread only (set before main runs).
extern constinit thread_local bool t_StringOwnerThread;

struct SharedString {
    const char* text;
    int32_t refCount;  // the script thread's references (plain); 0 once merged
    int32_t size;      // byte length without the NUL; bit 31: literal, text not owned
    int32_t sharedCount;  // other threads' references (atomic), plus kMerged once merged

    static constexpr int32_t LITERAL_BIT = INT32_MIN;
    static constexpr int32_t kMerged = 1 << 30;

    // A runtime string: copies the text (null gives a null text of size 0), count 1.
    static SharedString* Create(const char* text);
    static SharedString* Create(const char* text, int32_t length);
    // A runtime string of `length` bytes (its NUL set) for the caller to write through *text
    // before anyone else sees it, count 1: a large result is made in place, not copied.
    static SharedString* CreateToFill(int32_t length, char** text);
    // A literal string around constant text, count 1.
    static SharedString* CreateLiteral(const char* text);
    // The counts of a new record holding one reference of the calling thread.
    void InitCounts() {
        if (t_StringOwnerThread) {
            refCount = 1;
            sharedCount = 0;
        } else {
            refCount = 0;
            sharedCount = kMerged + 1;
        }
    }

    bool IsLiteral() const { return (size & LITERAL_BIT) != 0; }
    int32_t Length() const { return size & INT32_MAX; }
    const char* TextOrEmpty() const { return text ? text : ""; }

    void AddRef() {
        if (t_StringOwnerThread && refCount > 0) [[likely]] {
            ++refCount;
            return;
        }
        std::atomic_ref<int32_t>(sharedCount).fetch_add(1, std::memory_order_relaxed);
    }
    // Drops one reference; the last one frees the record (and owned text) under the string lock.
    void Release() {
        if (t_StringOwnerThread && refCount > 0) [[likely]] {
            if (--refCount == 0) Merge();
            return;
        }
        ReleaseShared();
    }

private:
    void Merge();
    void ReleaseShared();
    void FreeRecord();
};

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
