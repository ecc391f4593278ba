// For authors of native extension libraries: the script value as the runner lays it out and
// the table of runner routines handed to VXExtensionInitialise. Export
//     extern "C" void VXExtensionInitialise(const VXRunnerInterface* runner, size_t size);
// (or the same without extern "C"), plain functions taking doubles and const char* and
// returning a double or a const char*, or functions with the built-in signature
//     void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    ZX_KIND_REAL = 0,
    ZX_KIND_STRING = 1,
    ZX_KIND_ARRAY = 2,
    ZX_KIND_PTR = 3,
    ZX_KIND_UNDEFINED = 5,
    ZX_KIND_OBJECT = 6,
    ZX_KIND_INT32 = 7,
    ZX_KIND_INT64 = 10,
    ZX_KIND_BOOL = 13,
};

// 16 bytes: the payload, flags, then the kind (low 24 bits).
struct RValue {
    union {
        double real;
        int32_t i32;
        int64_t i64;
        void* ptr;
    };
    uint32_t flags;
    uint32_t kind;
};

struct CInstance;

// 99 pointer-sized slots (792 bytes); the slot order never changes. The table handed to
// VXExtensionInitialise lives only for that call: keep a copy.
struct VXRunnerInterface {
    void* slots[99];
};

#ifdef __cplusplus
static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");
static_assert(sizeof(VXRunnerInterface) == 792, "the runner interface is 99 slots");
#endif
