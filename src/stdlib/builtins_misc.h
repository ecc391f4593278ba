// The smaller built-ins of the "Misc.." group: the debug command channel and overlay switch,
// the script call stack, the collector controls, the game speed, and the script side of
// native library calls and extension packages. Each registrar adds one run of the group's
// fixed order (see the group's table in the host).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/value.h"

// What these built-ins reach in modules above or beside this one; null answers "not present".
struct MiscBuiltinHooks {
    // The runner's switches that debug_event sets.
    void (*setVmTrace)(bool on) = nullptr;
    void (*setOutputDebug)(bool on) = nullptr;
    void (*setBreakOnError)(bool on) = nullptr;
    // Native library calls: the function's index, or -1; the call itself; freeing a library.
    int32_t (*dllDefine)(const char* library, const char* function, int32_t callType, int32_t argumentCount,
                         const bool* textArguments, bool textResult) = nullptr;
    bool (*dllCall)(VXObjectBase* self, VXObjectBase* other, int32_t index, int32_t argc, RValue* args,
                    RValue& result) = nullptr;
    void (*dllFree)(const char* library) = nullptr;
    // Extension packages: index by name (-1 none) and the queries on an index.
    int32_t (*extensionFind)(const char* name) = nullptr;
    void (*extensionQuery)(int32_t index, const char* what, const char* option, RValue& result) = nullptr;
    // Live entries of a resource kind for "ResourceCounts" (-1: not known here).
    // Live entries of a resource table ("list", "buffer", "sprite", ...); the highest index in use
    // (-1 when none) and the table's allocated size, where the table has them.
    int32_t (*resourceCount)(const char* kind, int32_t* highest, int32_t* allocated) = nullptr;
};
MiscBuiltinHooks& MiscBuiltins_Hooks();

// The debug-display flags word (bit 2: the debug overlay).
extern uint32_t g_DebugDisplayFlags;
// The bytecode machine's ignore-bad-references switch.
extern bool g_VMIgnoreBadRefs;

// external_define, external_call, external_free.
void MiscBuiltins_RegisterExternal();
// show_debug_overlay and debug_event (after show_debug_message and show_debug_message_ext).
void MiscBuiltins_RegisterDebugEvent();
// debug_get_callstack.
void MiscBuiltins_RegisterCallstack();
// gc_collect, gc_enable, gc_is_enabled, gc_get_stats, gc_target_frame_time, gc_get_target_frame_time.
void MiscBuiltins_RegisterCollector();
// game_set_speed, game_get_speed.
void MiscBuiltins_RegisterSpeed();
// The six extension_* queries.
void MiscBuiltins_RegisterExtension();
