// Small value makers for tests.
#pragma once

#include <cstdint>

#include "runtime/shared_string.h"
#include "runtime/value.h"

namespace testsupport {

// A string value holding a copy of the text.
inline RValue Str(const char* text) {
    RValue v;
    RValue_InitString(&v, text);
    return v;
}
// An object value (the object is not owned).
inline RValue Obj(VXObjectBase* o) {
    RValue v;
    v.obj = o;
    v.kind = KIND_OBJECT;
    return v;
}
// A value of any kind with a raw payload (nothing owned, whatever the kind).
inline RValue OfKind(uint32_t kind, int64_t payload = 0) {
    RValue v;
    v.i64 = payload;
    v.kind = kind;
    return v;
}

}  // namespace testsupport
