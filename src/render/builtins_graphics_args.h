// Argument readers of the graphics built-ins: argument n, or an undefined value (reported as
// that argument) when the caller passed fewer.
#pragma once

#include <cstdint>

#include "runtime/convert.h"

namespace gfxargs {

inline float F(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetFloat(args, n) : Arg_GetFloat(Arg_OrUndefined(args, argc, n), 0);
}
inline int32_t I(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetInt32(args, n) : Arg_GetInt32(Arg_OrUndefined(args, argc, n), 0);
}
inline bool B(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetBool(args, n) : Arg_GetBool(Arg_OrUndefined(args, argc, n), 0);
}
// A flag read as a number tested against 0 (true for 0.3, where B gives false).
inline bool NonZero(RValue* args, int argc, int n) {
    return F(args, argc, n) > 0.0f;
}
inline int64_t T(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetPtrOrNumber(args, n) : Arg_GetPtrOrNumber(Arg_OrUndefined(args, argc, n), 0);
}
inline const char* S(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetString(args, n) : Arg_GetString(Arg_OrUndefined(args, argc, n), 0);
}

}  // namespace gfxargs
