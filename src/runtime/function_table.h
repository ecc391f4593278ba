// The built-in function table: every built-in registers here by name; compiled code and the
// VM call by index. Function ids: 0..count-1 built-ins, 100000+n scripts, 500000+n extension
// functions, -1 nothing.
#pragma once

#include <cstdint>

#include "runtime/object.h"

constexpr int32_t FUNCTION_NAME_FIELD = 64;
constexpr int32_t SCRIPT_ID_BASE = 100000;
constexpr int32_t EXTENSION_ID_BASE = 500000;

// A built-in's common case answered straight from the caller's argument pointers (a call by
// table index), without copying them into a frame: true when done; false when it changed
// nothing, and the call then goes the usual way.
using BuiltinPointerFunction = bool (*)(RValue& result, int argc, RValue** args);

struct BuiltinFunctionEntry {
    char name[FUNCTION_NAME_FIELD];
    BuiltinFunction function;
    int32_t argumentCount;  // -1: any
    int32_t reserved;
    const char* longName;  // the full name when it does not fit the field, else null

    const char* Name() const { return longName ? longName : name; }
};

// What a call by table index reads of an entry, in an array of its own beside the table
// (g_FunctionCalls[i] belongs to entry i): 32 bytes an entry, so that a call finds its entry with
// one shift and two entries share a cache line.
struct BuiltinCallEntry {
    BuiltinFunction function;
    // Tried first by a direct call by index; null for most built-ins.
    BuiltinPointerFunction pointerFunction;
    // The entry's name field, current while the built-in runs (Builtin_CurrentName gives the
    // full name of a field).
    const char* name;
    // The fewest arguments a call may pass to reach the implementation directly: the argument
    // count (-1: any), or INT32_MAX without an implementation. One test for the inline call.
    int32_t directMinimum;
    int32_t reserved;
};
static_assert(sizeof(BuiltinCallEntry) == 32);

// One registration group: a table of {name, implementation, argument count}, and for a few
// hot built-ins the pointer function of their common case.
struct BuiltinDef {
    const char* name;
    BuiltinFunction function;
    int32_t argumentCount;
    BuiltinPointerFunction pointerFunction = nullptr;
};

void Function_Add(const char* name, BuiltinFunction function, int32_t argumentCount);
void Function_AddGroup(const BuiltinDef* defs, int32_t count);
bool Function_Find(const char* name, int32_t* outId);
void Function_GetEntry(int32_t index, BuiltinFunctionEntry** outEntry, BuiltinFunction* outFunction,
                       int32_t* outArgumentCount);
// Replacing an implementation drops the entry's pointer function, which would bypass it.
void Function_Replace(const char* name, BuiltinFunction function);
void Function_Clear();
int32_t Function_GetCount();
int32_t Function_GetCapacity();
// The table itself and its call entries, for the inline lookup below and the inline calls;
// changed only through the functions above.
extern BuiltinFunctionEntry* g_FunctionEntries;
extern BuiltinCallEntry* g_FunctionCalls;
extern int32_t g_FunctionEntryCount;
// Null outside the table.
inline const BuiltinFunctionEntry* Function_EntryAt(int32_t index) {
    return index >= 0 && index < g_FunctionEntryCount ? &g_FunctionEntries[index] : nullptr;
}

// Extensions are found and called through Runtime_Services() (extensionFind, extensionCall).
