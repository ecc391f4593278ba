// The built-in-signature exports of the test library (C++ names, as the runner looks them up).
#include "zanther_extension.h"

static RValue* s_args;
static int s_argc;

void echo_builtin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    s_args = args;
    s_argc = argc;
    result.flags = 0;
    result.kind = ZX_KIND_REAL;
    result.real = argc * 100.0 + (argc > 0 ? static_cast<double>(args[0].kind & 0xFFFFFF) : 0.0);
}

extern "C" void* builtin_last_args() { return s_args; }
extern "C" double builtin_last_count() { return s_argc; }
