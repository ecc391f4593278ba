// Methods, conversions, weak references and vxAsm of the "Math.." group.
#pragma once

#include <cstdint>

#include "runtime/value.h"

void MethodBuiltins_Register();

// The function id a method wraps: script index + 100000 for script code, the built-in's table
// index for a native function, -1 when none is found.
int32_t Method_GetFunctionIndex(const RValue* method);
