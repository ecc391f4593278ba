#include "stdlib/builtins_misc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/memory_stats.h"
#include "render/debug_overlay.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "stdlib/builtins_debug.h"
#include "stdlib/world_vars.h"
#include "world/room.h"
#include "world/room_list.h"

uint32_t g_DebugDisplayFlags = 0;
bool g_VMIgnoreBadRefs = false;

namespace {

constexpr uint32_t kDebugOverlayBit = 2;

MiscBuiltinHooks s_hooks;

// A new plain struct in the result.
VXObjectBase* NewStructResult(RValue& result) {
    Struct_New(&result);
    return result.AsObject();
}

// ---- Native library calls -------------------------------------------------------------------------

void F_ExternalDefine(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc <= 4) {
        Runtime_ReportError("Wrong number of arguments to external_define()");
        return;
    }
    const int32_t n = Arg_GetInt32(args, 4);
    if (argc != n + 5) {
        Runtime_ReportError("Wrong number of arguments to external_define()");
        return;
    }
    if (n > 16) {
        Runtime_ReportError("DLL functions can have at most 16 arguments");
        return;
    }
    bool text[16] = {};
    for (int32_t i = 0; i < n; ++i) {
        text[i] = Arg_GetInt32(args, 5 + i) == 1;
        if (n > 4 && Arg_GetInt32(args, 5 + i) != 0) {
            Runtime_ReportError("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
    }
    const char* library = Arg_GetString(args, 0);
    const char* function = Arg_GetString(args, 1);
    const int32_t callType = Arg_GetInt32(args, 2);
    const bool textResult = Arg_GetInt32(args, 3) == 1;
    const int32_t index =
        s_hooks.dllDefine ? s_hooks.dllDefine(library, function, callType, n, text, textResult) : -1;
    if (index < 0) {
        Runtime_ReportError("Error defining an external function.");
        return;
    }
    result = static_cast<double>(index);
}

// An index that names no defined function gives -1 and calls nothing.
void F_ExternalCall(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    result = -1.0;
    if (argc < 1) return;
    const int32_t index = Arg_GetInt32(args, 0);
    if (index < 0 || !s_hooks.dllCall) return;
    RValue out;
    if (s_hooks.dllCall(self, other, index, argc - 1, args + 1, out)) result = out;
}

void F_ExternalFree(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RValue_SetUndefined(&result);
    const char* library = Arg_GetString(args, 0);
    if (s_hooks.dllFree) s_hooks.dllFree(library);
}

// ---- Debug -----------------------------------------------------------------------------------------

void F_ShowDebugOverlay(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RValue_SetUndefined(&result);
    if (Arg_GetBool(args, 0))
        g_DebugDisplayFlags |= kDebugOverlayBit;
    else
        g_DebugDisplayFlags &= ~kDebugOverlayBit;
    // The overlay draws its timing bars and fps line from its own flags word.
    g_DebugOverlay.flags = (g_DebugOverlay.flags & ~kDebugOverlayBit) | (g_DebugDisplayFlags & kDebugOverlayBit);
}

void PutMemoryFigure(void* user, const char* name, int64_t value) {
    static_cast<VXObjectBase*>(user)->PutInt64(name, value);
}

void ResourceCounts(VXObjectBase* out, bool quiet) {
    auto count = [](const char* kind) -> int32_t {
        const int32_t n = s_hooks.resourceCount ? s_hooks.resourceCount(kind, nullptr, nullptr) : -1;
        return n < 0 ? 0 : n;
    };
    // Tables of three figures: live entries, highest index in use, allocated size.
    static const char* const kTables[] = {"list", "map", "queue", "grid", "priority", "stack", "buffer", "mpGrid",
                                          "audioEmitter", "partSystem", "partType"};
    for (const char* kind : kTables) {
        int32_t highest = -1, allocated = 0;
        int32_t live = s_hooks.resourceCount ? s_hooks.resourceCount(kind, &highest, &allocated) : 0;
        if (live < 0) live = 0;
        out->PutReal((std::string(kind) + "Count").c_str(), live);
        out->PutReal((std::string(kind) + "MaxIndex").c_str(), highest);
        out->PutReal((std::string(kind) + "ArrayAllocatedSize").c_str(), allocated);
    }
    const int32_t rooms = Room_CountDefined();
    static const char* const kSingles[] = {"timeSource", "path", "timeline", "surface", "font", "sprite", "partEmitter"};
    for (const char* kind : kSingles) out->PutReal((std::string(kind) + "Count").c_str(), count(kind));
    out->PutReal("roomCount", rooms);
    if (g_CurrentRoom) out->PutReal("instanceCount", g_CurrentRoom->active.Count());
    if (quiet) return;
    tagIConsole* c = g_DebugConsole;
    c->Output("Resource Counts\n");
    c->Output("DS Lists: %d\n", count("list"));
    c->Output("DS Maps: %d\n", count("map"));
    c->Output("DS Queues: %d\n", count("queue"));
    c->Output("DS Grids: %d\n", count("grid"));
    c->Output("DS Priority: %d\n", count("priority"));
    c->Output("DS Stacks: %d\n", count("stack"));
    c->Output("MP Grids: %d\n", count("mpGrid"));
    c->Output("Buffers: %d\n", count("buffer"));
    c->Output("Surfaces: %d\n", count("surface"));
    c->Output("Audio Emitters: %d\n", count("audioEmitter"));
    c->Output("Particle Systems: %d\n", count("partSystem"));
    c->Output("Particle Emitters: %d\n", count("partEmitter"));
    c->Output("Particle Types: %d\n", count("partType"));
    c->Output("Time Sources: %d\n", count("timeSource"));
    c->Output("Sprites: %d\n", count("sprite"));
    c->Output("Paths: %d\n", count("path"));
    c->Output("Fonts: %d\n", count("font"));
    c->Output("Rooms: %d\n", rooms);
    c->Output("Timelines: %d\n", count("timeline"));
    if (g_CurrentRoom) c->Output("Instances: %d\n", g_CurrentRoom->active.Count());
}

void Set(void (*setter)(bool), bool on) {
    if (setter) setter(on);
}

// debug_event(command [, quiet]): the first keyword whose first n characters match acts.
void F_DebugEvent(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    VXObjectBase* out = NewStructResult(result);
    if (argc < 1 || !out) return;
    const char* command = Arg_GetString(args, 0);
    const bool quiet = argc == 2 && Arg_GetBool(args, 1);
    enum Action {
        DumpMemory, CrashNow, VMTraceOn, VMTraceOff, BadRefsIgnore, BadRefsCrash, ThreadGCOn, ThreadGCOff,
        OutputDebugOn, OutputDebugOff, BreakOnError, Resources, UsedMem
    };
    static const struct {
        const char* keyword;
        size_t n;
        Action action;
    } kKeywords[] = {
        {"DumpMemory", 6, DumpMemory},        {"CrashNow", 8, CrashNow},
        {"VMTraceOn", 9, VMTraceOn},          {"VMTraceOff", 10, VMTraceOff},
        {"VMBadRefsIgnore", 15, BadRefsIgnore}, {"VMBadRefsCrash", 14, BadRefsCrash},
        {"MultithreadGCOn", 15, ThreadGCOn},  {"MultithreadGCOff", 15, ThreadGCOff},
        {"OutputDebugOn", 13, OutputDebugOn}, {"OutputDebugOff", 14, OutputDebugOff},
        {"BreakOnError", 12, BreakOnError},   {"ResourceCounts", 14, Resources},
        {"GetUsedMem", 10, UsedMem},
    };
    for (const auto& k : kKeywords) {
        if (std::strncmp(command, k.keyword, k.n) != 0) continue;
        switch (k.action) {
            case DumpMemory: MemoryManager::DumpMemory(PutMemoryFigure, out, quiet); break;
            case CrashNow:
                // The crash handler writes its report and ends the run.
                g_DebugConsole->Output("debug_event CrashNow: ending the run through the crash handler\n");
                std::abort();
            case VMTraceOn: Set(s_hooks.setVmTrace, true); break;
            case VMTraceOff: Set(s_hooks.setVmTrace, false); break;
            case BadRefsIgnore: g_VMIgnoreBadRefs = true; break;
            case BadRefsCrash: g_VMIgnoreBadRefs = false; break;
            case ThreadGCOn: g_GCUseThreadRequested = true; break;
            case ThreadGCOff: g_GCUseThreadRequested = false; break;
            case OutputDebugOn: Set(s_hooks.setOutputDebug, true); break;
            case OutputDebugOff: Set(s_hooks.setOutputDebug, false); break;
            case BreakOnError: Set(s_hooks.setBreakOnError, true); break;
            case Resources: ResourceCounts(out, quiet); break;
            case UsedMem: out->PutInt64("usedMem", Platform_PrivateBytes()); break;
        }
        break;
    }
    Debug_QueueForDebugger(command);
}

// debug_get_callstack([depth]): compiled frames from the innermost outward, then a 0.
void F_DebugGetCallstack(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t limit = argc >= 1 ? Arg_GetInt32(args, 0) : 100;
    int32_t frames = 0;
    for (StackTraceFrame* f = g_StackTraceTop; f; f = f->previous) ++frames;
    const int32_t shown = std::max(0, std::min(frames, limit));
    RefDynamicArrayOfRValue* array = Array_Create(&result, shown + 1);
    StackTraceFrame* f = g_StackTraceTop;
    for (int32_t i = 0; i < shown; ++i, f = f->previous) {
        const char* name = f->name ? f->name : "";
        std::string text = f->line < 0 ? std::string(name) : std::string(name) + ":" + std::to_string(f->line + 1);
        RValue_SetString(array->At(i), text.c_str());
    }
    *array->At(shown) = 0.0;
}

// ---- Collector ---------------------------------------------------------------------------------------

void F_GcCollect(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    RValue_SetUndefined(&result);
    g_GCCollectRequested = true;
    g_GCNextGeneration = 3;
}

void F_GcEnable(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RValue_SetUndefined(&result);
    g_GCAutoCollect = Arg_GetBool(args, 0);
}

void F_GcIsEnabled(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result = g_GCAutoCollect ? 1.0 : 0.0; }

void F_GcGetStats(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    VXObjectBase* out = NewStructResult(result);
    if (!out) return;
    const GCStats stats = GC_GetStats();
    out->PutReal("objects_touched", stats.objectsTouched);
    out->PutReal("objects_collected", stats.objectsCollected);
    out->PutReal("traversal_time", static_cast<double>(stats.traversalTime));
    out->PutReal("collection_time", static_cast<double>(stats.collectionTime));
    out->PutReal("gc_frame", stats.frame);
    out->PutReal("generation_collected", stats.generationCollected);
    out->PutReal("num_generations", GC_GENERATION_COUNT);
    RValue counts;
    RefDynamicArrayOfRValue* array = Array_Create(&counts, GC_GENERATION_COUNT);
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) *array->At(g) = static_cast<double>(stats.objectsInGeneration[g]);
    out->PutValue("num_objects_in_generation", counts);
}

void F_GcTargetFrameTime(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RValue_SetUndefined(&result);
    const int64_t micros = Arg_GetInt64(args, 0);
    g_GCTimeBudget = micros < 0 ? 0 : micros;
}

void F_GcGetTargetFrameTime(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result = g_GCTimeBudget; }

// ---- Game speed -------------------------------------------------------------------------------------

void F_GameSetSpeed(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RValue_SetUndefined(&result);
    const double value = Arg_GetReal(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    if (value < 0) {
        Runtime_ReportError("game_set_speed() - game time can't run backwards");
        return;
    }
    double rate;
    if (value == 0) {
        rate = 0;
    } else if (type == 0) {
        rate = value;
    } else if (type == 1) {
        rate = 1000000.0 / value;
    } else {
        return;
    }
    if (!std::isfinite(rate)) {
        g_DebugConsole->Output("game_set_speed() - the rate is not a finite number: the speed is unchanged\n");
        return;
    }
    if (WorldVarHooks& h = WorldVars_Hooks(); h.setFps) h.setFps(rate);
}

void F_GameGetSpeed(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const int32_t type = Arg_GetInt32(args, 0);
    const WorldVarHooks& h = WorldVars_Hooks();
    const double fps = h.getFps ? h.getFps() : 0.0;
    if (!(fps > 0)) {
        result = 0.0;
        return;
    }
    result = type == 0 ? fps : 1000000.0 / fps;
}

// ---- Extensions ---------------------------------------------------------------------------------------

bool CheckCount(int argc, int wanted, const char* message) {
    if (argc == wanted) return true;
    Runtime_ReportError("%s", message);
    return false;
}

void ExtensionQuery(RValue& result, RValue* args, const char* what, const char* option) {
    RValue_SetUndefined(&result);
    const int32_t index = s_hooks.extensionFind ? s_hooks.extensionFind(Arg_GetString(args, 0)) : -1;
    if (index < 0 || !s_hooks.extensionQuery) return;
    s_hooks.extensionQuery(index, what, option, result);
}

void F_ExtensionExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    if (!CheckCount(argc, 1, "extension_exists() - requires one argument to be passed in")) return;
    const int32_t index = s_hooks.extensionFind ? s_hooks.extensionFind(Arg_GetString(args, 0)) : -1;
    result = index >= 0 ? 1.0 : 0.0;
}
void F_ExtensionGetVersion(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    if (CheckCount(argc, 1, "extension_get_version() - requires one argument to be passed in"))
        ExtensionQuery(result, args, "version", nullptr);
}
void F_ExtensionGetOptions(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    if (CheckCount(argc, 1, "extension_get_options() - requires one argument to be passed in"))
        ExtensionQuery(result, args, "options", nullptr);
}
void F_ExtensionGetOptionCount(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    if (CheckCount(argc, 1, "extension_get_option_count() - requires one argument to be passed in"))
        ExtensionQuery(result, args, "option_count", nullptr);
}
void F_ExtensionGetOptionNames(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    if (CheckCount(argc, 1, "extension_get_option_names() - requires one argument to be passed in"))
        ExtensionQuery(result, args, "option_names", nullptr);
}
void F_ExtensionGetOptionValue(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    if (CheckCount(argc, 2, "extension_get_option_value() - requires two arguments to be passed in"))
        ExtensionQuery(result, args, "option_value", Arg_GetString(args, 1));
}

const BuiltinDef kExternal[] = {
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},
};
const BuiltinDef kDebugEvent[] = {
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"debug_event", F_DebugEvent, -1},
};
const BuiltinDef kCallstack[] = {
    {"debug_get_callstack", F_DebugGetCallstack, 0},
};
const BuiltinDef kCollector[] = {
    {"gc_collect", F_GcCollect, 0},
    {"gc_enable", F_GcEnable, 1},
    {"gc_is_enabled", F_GcIsEnabled, 0},
    {"gc_get_stats", F_GcGetStats, 0},
    {"gc_target_frame_time", F_GcTargetFrameTime, 1},
    {"gc_get_target_frame_time", F_GcGetTargetFrameTime, 1},
};
const BuiltinDef kSpeed[] = {
    {"game_set_speed", F_GameSetSpeed, 2},
    {"game_get_speed", F_GameGetSpeed, 2},
};
const BuiltinDef kExtension[] = {
    {"extension_exists", F_ExtensionExists, 1},
    {"extension_get_version", F_ExtensionGetVersion, 1},
    {"extension_get_options", F_ExtensionGetOptions, 1},
    {"extension_get_option_count", F_ExtensionGetOptionCount, 1},
    {"extension_get_option_names", F_ExtensionGetOptionNames, 1},
    {"extension_get_option_value", F_ExtensionGetOptionValue, 2},
};

template <size_t N>
void Add(const BuiltinDef (&table)[N]) {
    Function_AddGroup(table, static_cast<int32_t>(N));
}

}  // namespace

MiscBuiltinHooks& MiscBuiltins_Hooks() { return s_hooks; }

void MiscBuiltins_RegisterExternal() { Add(kExternal); }
void MiscBuiltins_RegisterDebugEvent() { Add(kDebugEvent); }
void MiscBuiltins_RegisterCallstack() { Add(kCallstack); }
void MiscBuiltins_RegisterCollector() { Add(kCollector); }
void MiscBuiltins_RegisterSpeed() { Add(kSpeed); }
void MiscBuiltins_RegisterExtension() { Add(kExtension); }
