// Built-in argument access, general value conversions, string parsers, hash keys and the
// per-frame scratch memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/value.h"

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

struct VXObjectBase;

// Name of the running built-in; every argument-access message names it. A call through the
// table sets the name field of the built-in's entry (cut at the field's size for a very long
// name), so messages read it through Builtin_CurrentName, which gives the full name.
extern const char* g_CurrentBuiltinName;
const char* Builtin_CurrentName();

// The shared undefined value of a missing argument, made undefined again at every call (a
// caller may have written to it).
RValue* Arg_SharedUndefined();

// Argument n of a call with argc arguments, or an undefined value when the caller passed fewer
// (the getters below then report its type). The undefined value is shared: read it, don't keep it.
inline RValue* Arg_OrUndefined(RValue* args, int argc, int n) {
    if (n >= 0 && n < argc && args) [[likely]]
        return &args[n];
    return Arg_SharedUndefined();
}

// The number getters' general forms: every kind but a real (the other number kinds, conversions
// of strings and objects, the type errors). The getters read a real, nearly every argument a
// built-in is given, inline, as the general form would.
double Arg_GetRealOther(RValue* args, int n);
float Arg_GetFloatOther(RValue* args, int n);
int32_t Arg_GetInt32Other(RValue* args, int n);

uint32_t Arg_GetUInt32(RValue* args, int n);
int64_t Arg_GetInt64(RValue* args, int n);
bool Arg_GetBool(RValue* args, int n);
const char* Arg_GetString(RValue* args, int n);
void* Arg_GetPointer(RValue* args, int n);
int64_t Arg_GetPtrOrNumber(RValue* args, int n);
VXObjectBase* Arg_GetStruct(RValue* args, int n);
RefDynamicArrayOfRValue* Arg_GetArray(RValue* args, int n, bool forWriting);
RValue* Arg_GetMethod(RValue* args, int n, VXObjectBase* self, VXObjectBase* other);

// RValue_ToReal, RValue_ToInt32, RValue_ToInt64 and RValue_ToBool are declared in value.h.
void* RValue_ToPtr(const RValue* value);

// Truncation toward zero as the processor's conversion does it: NaN and values outside the
// target range give the lowest value of the range.
// (On x86-64 the conversion instruction itself gives that value, so no range test is needed.)
inline int32_t Real_TruncateToInt32(double d) {
#if defined(__x86_64__) && defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(d));
#else
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    return INT32_MIN;
#endif
}
inline int64_t Real_TruncateToInt64(double d) {
#if defined(__x86_64__) && defined(__SSE2__)
    return _mm_cvttsd_si64(_mm_set_sd(d));
#else
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
    return INT64_MIN;
#endif
}
// A real as the int32 getter takes it: truncated toward zero through 64 bits, the low 32 bits kept.
inline int32_t Real_WrapToInt32(double d) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Real_TruncateToInt64(d))));
}

// The number getters (their general forms are above).
inline double Arg_GetReal(RValue* args, int n) {
    const RValue* v = &args[n];
    if (v->Kind() == KIND_REAL) [[likely]]
        return v->real;
    return Arg_GetRealOther(args, n);
}
inline float Arg_GetFloat(RValue* args, int n) {
    const RValue* v = &args[n];
    if (v->Kind() == KIND_REAL) [[likely]]
        return static_cast<float>(v->real);
    return Arg_GetFloatOther(args, n);
}
inline int32_t Arg_GetInt32(RValue* args, int n) {
    const RValue* v = &args[n];
    if (v->Kind() == KIND_REAL) [[likely]]
        return Real_WrapToInt32(v->real);
    return Arg_GetInt32Other(args, n);
}

bool String_ParseNumber(const char* text, double* out);
bool String_ParseBool(const char* text, bool* out);
bool String_ParseInt32(const char* text, int32_t* out);
bool String_ParseInt64(const char* text, int64_t* out);

uint32_t RValue_GetHashKey(const RValue* value);

// Per-frame bump memory for argument texts and method values made for built-in arguments;
// everything handed out stays valid until the next Scratch_Reset (once per frame).
void* Scratch_Alloc(size_t size);
void Scratch_Reset();
