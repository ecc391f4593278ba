// Helpers shared by the files of the script-object protocol (protocol*.cpp); not for use
// elsewhere.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "runtime/frame.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "runtime/value.h"

namespace protocol_detail {

constexpr uint32_t ATTR_MASK = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;
constexpr uint32_t ATTR_ALL = ATTR_MASK;
constexpr uint32_t ATTR_ELEMENT = ATTR_CONFIGURABLE | ATTR_WRITABLE;

inline void Release(RValue* v) {
    if (RValue_KindNeedsRelease(v->kind)) RValue_Free(v);
}
inline void SetReal(RValue* v, double d) {
    Release(v);
    v->real = d;
    v->flags = 0;
    v->kind = KIND_REAL;
}
inline void SetInt64(RValue* v, int64_t i) {
    Release(v);
    v->i64 = i;
    v->flags = 0;
    v->kind = KIND_INT64;
}
inline void SetBoolValue(RValue* v, bool b) {
    Release(v);
    v->real = b ? 1.0 : 0.0;
    v->flags = 0;
    v->kind = KIND_BOOL;
}

inline bool IsAbsent(const RValue& v) {
    const uint32_t k = v.Kind();
    return k == KIND_UNSET || k == KIND_UNDEFINED;
}

// The accessor object (object kind 2) a member value holds, or null.
inline VXObjectBase* AccessorOf(const RValue& v) {
    const uint32_t k = v.Kind();
    if ((k == KIND_OBJECT || k == KIND_ACCESSOR) && v.obj && v.obj->objectKind == OBJECT_KIND_ACCESSOR) return v.obj;
    return nullptr;
}

inline bool IsPrimitiveKind(uint32_t k) {
    switch (k) {
        case KIND_REAL:
        case KIND_STRING:
        case KIND_UNDEFINED:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_NULL:
        case KIND_BOOL:
        case KIND_REF:
            return true;
        default:
            return false;
    }
}

inline bool IsNumberKind(uint32_t k) {
    return k == KIND_REAL || k == KIND_INT32 || k == KIND_INT64 || k == KIND_BOOL || k == KIND_REF;
}

// The payload of a number-like value as a real.
inline double NumberOf(const RValue& v) {
    switch (v.Kind()) {
        case KIND_REAL:
        case KIND_BOOL:
            return v.real;
        case KIND_INT32:
        case KIND_REF:
            return static_cast<double>(v.i32);
        case KIND_INT64:
            return static_cast<double>(v.i64);
        default:
            return std::numeric_limits<double>::quiet_NaN();
    }
}

inline const char* TextOf(const RValue& v) {
    return v.str && v.str->text ? v.str->text : "";
}

inline bool ClassIs(const VXObjectBase* o, const char* name) {
    return o->className && std::strcmp(o->className, name) == 0;
}

// True when the accessor value has a setter function.
bool AccessorHasSetter(const RValue& accessor);
// The number of a converted value, or NaN.
int ToNumberReal(const RValue* value, double* out);

}  // namespace protocol_detail
