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

// ---- Runner interface ----------------------------------------------------------------------------

#include <stdio.h>
#include <string.h>

static VXRunnerInterface s_copy;
static const VXRunnerInterface* s_runner = &s_copy;
static size_t s_runnerSize;
static int s_initialised;
static char s_report[2048];
static int s_init, s_final;

template <typename F>
static F SlotAs(int n) {
    return reinterpret_cast<F>(s_runner->slots[n]);
}

extern "C" void VXExtensionInitialise(const VXRunnerInterface* runner, size_t size) {
    s_copy = *runner;  // the table lives only for this call
    s_runnerSize = size;
    ++s_initialised;
    SlotAs<void (*)(const char*, ...)>(0)("initialised with %d slots\n", static_cast<int>(size / sizeof(void*)));
}

extern "C" double initialise_count() { return s_initialised; }
extern "C" double runner_size() { return static_cast<double>(s_runnerSize); }
extern "C" double ext_init() {
    printf("ext init %d\n", s_initialised);
    fflush(stdout);
    return ++s_init;
}
extern "C" double ext_final() {
    printf("ext final\n");
    fflush(stdout);
    return ++s_final;
}
extern "C" double init_count() { return s_init; }
extern "C" double final_count() { return s_final; }

// Null slots and data slots as a text: "31:null 54:data ...".
extern "C" const char* slot_layout() {
    s_report[0] = 0;
    static const int kSlots[] = {31, 54, 55};
    for (int n : kSlots) {
        char piece[32];
        snprintf(piece, sizeof piece, "%d:%s ", n, s_runner->slots[n] ? "set" : "null");
        strcat(s_report, piece);
    }
    snprintf(s_report + strlen(s_report), 64, "54=%d nulls:", *static_cast<int*>(s_runner->slots[54]));
    for (int n = 0; n < 99; ++n)
        if (!s_runner->slots[n]) snprintf(s_report + strlen(s_report), 16, " %d", n);
    return s_report;
}

// Reads the built-in's arguments through slots 8 to 16 and builds a struct through 75 to 80.
void probe_arguments(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    char text[512];
    snprintf(text, sizeof text, "bool=%d float=%g real=%g int32=%d uint32=%u int64=%lld ptr=%p ptrnum=%lld text=%s",
             SlotAs<bool (*)(RValue*, int)>(8)(args, 0), SlotAs<float (*)(RValue*, int)>(9)(args, 1),
             SlotAs<double (*)(RValue*, int)>(10)(args, 1), SlotAs<int32_t (*)(RValue*, int)>(11)(args, 1),
             SlotAs<uint32_t (*)(RValue*, int)>(12)(args, 2),
             static_cast<long long>(SlotAs<int64_t (*)(RValue*, int)>(13)(args, 3)),
             SlotAs<void* (*)(RValue*, int)>(14)(args, 4),
             static_cast<long long>(SlotAs<int64_t (*)(RValue*, int)>(15)(args, 3)),
             SlotAs<const char* (*)(RValue*, int)>(16)(args, 5));
    (void)argc;
    SlotAs<void (*)(RValue*, const char*)>(28)(&result, text);
}

void make_struct(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SlotAs<void (*)(RValue*)>(75)(&result);
    SlotAs<void (*)(RValue*, const char*, bool)>(76)(&result, "b", true);
    SlotAs<void (*)(RValue*, const char*, double)>(77)(&result, "r", 2.5);
    SlotAs<void (*)(RValue*, const char*, int)>(78)(&result, "i", 7);
    SlotAs<void (*)(RValue*, const char*, RValue*)>(79)(&result, "v", &args[0]);
    SlotAs<void (*)(RValue*, const char*, const char*)>(80)(&result, "s", "text");
}

// Member count, names (up to 2) and array length of argument 1 as a text.
void inspect(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* names[2] = {};
    int count = 2;
    const int total = SlotAs<int (*)(RValue*, const char**, int*)>(92)(&args[0], names, &count);
    const int length = SlotAs<int (*)(const RValue*)>(98)(&args[1]);
    char text[256];
    snprintf(text, sizeof text, "members=%d written=%d first=%s length=%d", total, count, count ? names[0] : "",
             length);
    SlotAs<void (*)(RValue*, const char*)>(28)(&result, text);
}

void want_object(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue* object = SlotAs<RValue* (*)(RValue*, int)>(93)(args, 0);
    result.flags = 0;
    result.kind = ZX_KIND_REAL;
    result.real = object ? 1.0 : 0.0;
}
