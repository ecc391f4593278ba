// RValue: the one 16-byte value type of the script runtime.
//
// Layout is shared with extensions and buffers: payload (8 bytes), flags (u32), kind (u32).
#pragma once

#include <cstddef>
#include <cstdint>

// Shared strings: immutable UTF-8 texts shared by reference count (shared_string.h has the rest;
// the record is here so that value assignment counts inline). Runtime strings own a copy of
// their text; literal strings point at constant text that is never freed (size bit 31 set).
//
// Counting is biased towards the script thread (the process's first thread), where almost
// every count changes: a record made there counts that thread's references in refCount with
// plain instructions, and other threads' references in sharedCount atomically. When the script
// thread lets go of its last reference (refCount reaches 0) it merges: it adds kMerged to
// sharedCount, and from then on every thread counts there atomically and whoever takes it down
// to kMerged frees the record. A record made on another thread starts merged. Another thread
// never touches refCount: a reference it lets go of that refCount still counts (sharedCount is
// 0) is queued for the script thread, which releases it the next time it makes a string or the
// collector flushes its deferred frees. A record that no other thread holds when the script thread
// lets go of it is freed there and then, with no atomic step; one still shared at that point is
// freed under the string lock by whichever thread lets go last.

// True on the script thread only (set before main runs).
extern constinit thread_local bool t_StringOwnerThread;

struct SharedString {
    const char* text;
    int32_t refCount;  // the script thread's references (plain); 0 once merged
    int32_t size;      // byte length without the NUL; bit 31: literal, text not owned
    int32_t sharedCount;  // other threads' references (atomic), plus kMerged once merged
    // The text's hash as the data structures hash it (RValue_Hash), 0 until first asked for.
    // A text never changes once its record is made, so the hash is kept for its lifetime.
    mutable uint32_t textHash;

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
    // The counts of a new record holding one reference of the calling thread; no hash known yet.
    void InitCounts() {
        textHash = 0;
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
        // The compiler's builtin rather than std::atomic_ref: <atomic> would put several thousand
        // lines of headers into every source that handles values.
        __atomic_fetch_add(&sharedCount, 1, __ATOMIC_RELAXED);
    }
    // Drops one reference; the last one frees the record (and owned text).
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
    void FreeRecord();    // under the string lock
    void FreeUnshared();  // the record and its text, by the only thread that can reach it
};

struct RefDynamicArrayOfRValue;
struct VXObjectBase;

enum RValueKind : uint32_t {
    KIND_REAL = 0,
    KIND_STRING = 1,
    KIND_ARRAY = 2,
    KIND_PTR = 3,
    KIND_VEC3 = 4,
    KIND_UNDEFINED = 5,
    KIND_OBJECT = 6,
    KIND_INT32 = 7,
    KIND_VEC4 = 8,
    KIND_VEC44 = 9,
    KIND_INT64 = 10,
    KIND_ACCESSOR = 11,
    KIND_NULL = 12,
    KIND_BOOL = 13,
    KIND_ITERATOR = 14,
    KIND_REF = 15,
    KIND_UNSET = 0x00FFFFFF,
};

constexpr uint32_t KIND_MASK = 0x00FFFFFFu;
// Flags bit on a KIND_PTR value: the value owns (and deletes) its target.
constexpr uint32_t RVALUE_FLAG_OWNED = 8u;

// Kinds whose payload carries a reference that must be released: string, array, object.
constexpr bool RValue_KindNeedsRelease(uint32_t kind) { return ((0x46u >> (kind & 31u)) & 1u) != 0; }

// Base of everything a KIND_PTR value may own.
struct OwnedPointer {
    virtual ~OwnedPointer() = default;
};

struct RValue;
void RValue_Free(RValue* value);
// The tolerance of every value comparison: two reals closer than this are equal.
extern double g_MathEpsilon;
// Orders two values: -1, 0, 1, or -2 when not comparable (ordering mode reports bad strings
// and arrays against numbers). Real with real and int32 with int32 are inline below.
int32_t RValue_CompareGeneral(const RValue* left, const RValue* right, double epsilon, bool ordering);
// The compound operators for every pair of kinds; the members below call these for everything
// but their inline cases.
RValue& RValue_AddGeneral(RValue& left, const RValue& right);
RValue& RValue_SubtractGeneral(RValue& left, const RValue& right);
RValue& RValue_MultiplyGeneral(RValue& left, const RValue& right);
RValue& RValue_DivideGeneral(RValue& left, const RValue& right);
void RValue_CopyPayload(RValue* destination, const RValue* source);
double RValue_ToReal(const RValue* value);
int32_t RValue_ToInt32(const RValue* value);
int64_t RValue_ToInt64(const RValue* value);
bool RValue_ToBool(const RValue* value);
const char* RValue_KindName(const RValue* value);

struct RValue {
    union {
        double real;
        int32_t i32;
        int64_t i64;
        SharedString* str;
        RefDynamicArrayOfRValue* arr;
        VXObjectBase* obj;
        void* ptr;
        uint64_t bits;
    };
    uint32_t flags;
    uint32_t kind;

    RValue() : bits(0), flags(0), kind(KIND_UNSET) {}
    RValue(int v) : real(static_cast<double>(v)), flags(0), kind(KIND_REAL) {}
    RValue(double v) : real(v), flags(0), kind(KIND_REAL) {}
    RValue(bool v) : real(v ? 1.0 : 0.0), flags(0), kind(KIND_BOOL) {}
    RValue(int64_t v) : i64(v), flags(0), kind(KIND_INT64) {}
    // A pointer would otherwise convert silently to bool: strings are made with
    // RValue_InitString and pointers with RValue_SetPointer.
    template <class T>
    RValue(T*) = delete;

    RValue(const RValue& other) : flags(other.flags), kind(other.kind) {
        if (RValue_KindNeedsRelease(kind)) {
            bits = 0;
            RValue_CopyPayload(this, &other);
        } else {
            bits = other.bits;
        }
    }
    // A move takes the reference over and leaves the source unset.
    RValue(RValue&& other) noexcept : bits(other.bits), flags(other.flags), kind(other.kind) {
        other.bits = 0;
        other.flags = 0;
        other.kind = KIND_UNSET;
    }
    ~RValue() {
        if (RValue_KindNeedsRelease(kind)) RValue_Free(this);
    }

    // Values without references (numbers, bools, pointers, undefined) copy inline; the rest
    // go through the counted path, out of line (string over string included), so that a loop
    // of assignments keeps its pointers in registers.
    // The common case (two reals) is one test of both kinds and one 16-byte copy.
    RValue& operator=(const RValue& source) {
        if ((kind | source.kind) == KIND_REAL ||
            (!RValue_KindNeedsRelease(kind) && !RValue_KindNeedsRelease(source.kind))) [[likely]] {
            __builtin_memcpy(static_cast<void*>(this), &source, sizeof(RValue));
            return *this;
        }
        AssignCounted(source);
        return *this;
    }
    RValue& operator=(RValue&& source) noexcept;
    RValue& operator=(int v) { return SetReal(static_cast<double>(v)); }
    RValue& operator=(double v) { return SetReal(v); }
    RValue& operator=(int64_t v) {
        ReleaseForStore();
        i64 = v;
        kind = KIND_INT64;
        return *this;
    }
    RValue& operator=(bool v) {
        ReleaseForStore();
        real = v ? 1.0 : 0.0;
        kind = KIND_BOOL;
        return *this;
    }

    uint32_t Kind() const { return kind & KIND_MASK; }

    // Arithmetic and comparison by kind (operators.cpp); the left operand changes in place.
    RValue& operator+=(const RValue& right);
    RValue& operator-=(const RValue& right);
    RValue& operator*=(const RValue& right);
    RValue& operator/=(const RValue& right);
    RValue& operator+=(int right);
    RValue& operator+=(double right);
    RValue& operator++();
    RValue& operator--();
    bool operator==(const RValue& right) const;
    bool operator==(int right) const;
    bool operator==(int64_t right) const;
    bool operator==(double right) const;
    bool operator!=(const RValue& right) const;
    bool operator!=(int right) const;
    bool operator!=(int64_t right) const;
    bool operator<(const RValue& right) const;
    bool operator<(int right) const;
    bool operator<=(int right) const;
    bool operator>(const RValue& right) const;
    bool operator>(int right) const;
    bool operator>(double right) const;
    bool operator>=(const RValue& right) const;
    bool operator>=(int right) const;

    explicit operator double() const { return Kind() == KIND_REAL ? real : RValue_ToReal(this); }
    explicit operator int() const { return RValue_ToInt32(this); }
    explicit operator int64_t() const { return RValue_ToInt64(this); }
    explicit operator bool() const { return RValue_ToBool(this); }

    VXObjectBase* AsObject() const { return Kind() == KIND_OBJECT ? obj : nullptr; }
    const char* AsCString() const;
    const char* AsCStringOrEmpty() const {
        const char* s = AsCString();
        return s ? s : "";
    }

private:
    void AssignCounted(const RValue& source);
    void AssignGeneral(const RValue& source);
    void ReleaseForStore() {
        if (RValue_KindNeedsRelease(kind)) RValue_Free(this);
    }
    RValue& SetReal(double v) {
        ReleaseForStore();
        real = v;
        kind = KIND_REAL;
        return *this;
    }
};

static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");

inline int32_t RValue_Compare(const RValue* left, const RValue* right, double epsilon, bool ordering) {
    if ((left->kind | right->kind) == KIND_REAL) {
        const double d = left->real - right->real;
        if (d >= -epsilon && d <= epsilon) return 0;
        if (d < 0) return -1;
        if (d > 0) return 1;
        // NaN difference: the general path knows the infinity and NaN rules.
    } else if (left->kind == KIND_INT32 && right->kind == KIND_INT32) {
        return left->i32 == right->i32 ? 0 : (left->i32 < right->i32 ? -1 : 1);
    }
    return RValue_CompareGeneral(left, right, epsilon, ordering);
}


inline RValue& RValue::operator+=(const RValue& right) {
    if ((kind | right.kind) == KIND_REAL) {
        real += right.real;
        return *this;
    }
    if (kind == KIND_INT32 && right.kind == KIND_INT32) {
        i32 = static_cast<int32_t>(static_cast<uint32_t>(i32) + static_cast<uint32_t>(right.i32));
        return *this;
    }
    return RValue_AddGeneral(*this, right);
}

inline RValue& RValue::operator-=(const RValue& right) {
    if ((kind | right.kind) == KIND_REAL) {
        real -= right.real;
        return *this;
    }
    if (kind == KIND_INT32 && right.kind == KIND_INT32) {
        i32 = static_cast<int32_t>(static_cast<uint32_t>(i32) - static_cast<uint32_t>(right.i32));
        return *this;
    }
    return RValue_SubtractGeneral(*this, right);
}

inline RValue& RValue::operator*=(const RValue& right) {
    if ((kind | right.kind) == KIND_REAL) {
        real *= right.real;
        return *this;
    }
    if (kind == KIND_INT32 && right.kind == KIND_INT32) {
        i32 = static_cast<int32_t>(static_cast<uint32_t>(i32) * static_cast<uint32_t>(right.i32));
        return *this;
    }
    return RValue_MultiplyGeneral(*this, right);
}

inline RValue& RValue::operator/=(const RValue& right) {
    if ((kind | right.kind) == KIND_REAL) {
        real /= right.real;
        return *this;
    }
    // 0 and -1 take the general path: "divide by zero" and the wrapping quotient.
    if (kind == KIND_INT32 && right.kind == KIND_INT32 && right.i32 != 0 && right.i32 != -1) {
        i32 /= right.i32;
        return *this;
    }
    return RValue_DivideGeneral(*this, right);
}

// Comparison members: every one goes through RValue_Compare with g_MathEpsilon.

inline bool RValue::operator==(const RValue& right) const {
    return RValue_Compare(this, &right, g_MathEpsilon, false) == 0;
}
inline bool RValue::operator==(int right) const {
    const RValue r(right);
    return RValue_Compare(this, &r, g_MathEpsilon, false) == 0;
}
inline bool RValue::operator==(int64_t right) const {
    const RValue r(right);
    return RValue_Compare(this, &r, g_MathEpsilon, false) == 0;
}
inline bool RValue::operator==(double right) const {
    const RValue r(right);
    return RValue_Compare(this, &r, g_MathEpsilon, false) == 0;
}
inline bool RValue::operator!=(const RValue& right) const {
    return RValue_Compare(this, &right, g_MathEpsilon, false) != 0;
}
inline bool RValue::operator!=(int right) const {
    const RValue r(right);
    return RValue_Compare(this, &r, g_MathEpsilon, false) != 0;
}
inline bool RValue::operator!=(int64_t right) const {
    const RValue r(right);
    return RValue_Compare(this, &r, g_MathEpsilon, false) != 0;
}
inline bool RValue::operator<(const RValue& right) const {
    const int32_t c = RValue_Compare(this, &right, g_MathEpsilon, true);
    return c < 0 && c != -2;
}
inline bool RValue::operator<(int right) const {
    const RValue r(right);
    const int32_t c = RValue_Compare(this, &r, g_MathEpsilon, true);
    return c < 0 && c != -2;
}
inline bool RValue::operator<=(int right) const {
    const RValue r(right);
    const int32_t c = RValue_Compare(this, &r, g_MathEpsilon, true);
    return c <= 0 && c != -2;
}
inline bool RValue::operator>(const RValue& right) const {
    return RValue_Compare(this, &right, g_MathEpsilon, true) > 0;
}
inline bool RValue::operator>(int right) const {
    const RValue r(right);
    return RValue_Compare(this, &r, g_MathEpsilon, true) > 0;
}
inline bool RValue::operator>(double right) const {
    const RValue r(right);
    return RValue_Compare(this, &r, g_MathEpsilon, true) > 0;
}
inline bool RValue::operator>=(const RValue& right) const {
    return RValue_Compare(this, &right, g_MathEpsilon, true) >= 0;
}
inline bool RValue::operator>=(int right) const {
    const RValue r(right);
    return RValue_Compare(this, &r, g_MathEpsilon, true) >= 0;
}


RValue operator+(const RValue& left, const RValue& right);
RValue operator+(const RValue& left, int right);
RValue operator+(int left, const RValue& right);
RValue operator-(const RValue& left, const RValue& right);
RValue operator-(const RValue& left, int right);
RValue operator-(int left, const RValue& right);
RValue operator-(double left, const RValue& right);
RValue operator*(const RValue& left, const RValue& right);
RValue operator*(const RValue& left, int right);
RValue operator/(const RValue& left, double right);
static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12, "RValue layout");

// Plain constructors used by built-ins that fill result slots.
inline void RValue_SetUndefined(RValue* v) {
    if (RValue_KindNeedsRelease(v->kind)) RValue_Free(v);
    v->bits = 0;
    v->flags = 0;
    v->kind = KIND_UNDEFINED;
}
inline void RValue_SetUnset(RValue* v) {
    if (RValue_KindNeedsRelease(v->kind)) RValue_Free(v);
    v->bits = 0;
    v->flags = 0;
    v->kind = KIND_UNSET;
}
// Makes the value hold the object (null allowed), with flags 0: the one way a value comes to hold
// an object. The collector's write barrier runs from the holder being written (the object on top
// of the context stack) to the object.
void RValue_SetObject(RValue* v, VXObjectBase* o);
// The same for a value stored in a known holder (a member cell, a slot, a bound self): the write
// barrier runs from that holder.
void RValue_SetObjectIn(VXObjectBase* holder, RValue* v, VXObjectBase* o);
// KIND_PTR values: a plain pointer, or one the value owns and deletes when released.
void RValue_SetPointer(RValue* v, void* p);
void RValue_SetOwnedPointer(RValue* v, OwnedPointer* p);
