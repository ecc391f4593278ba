/*
 * Gives scripts three sets of host functions: calls into native libraries, a debug command channel
 * with an overlay switch, and queries on extension packages. A registrar at the end adds each set
 * to the function table separately, because other functions register between them. Script
 * arguments arrive as an RValue array; a handler usually writes its failure value into the result
 * first, checks the arguments, then hands over to the DLL, extension or memory code. Debug
 * commands mostly flip global switches, and the ones that report figures fill the struct that
 * debug_event returns.
 */
#include "host/builtins_misc_host.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "host/command_line.h"
#include "host/event_names.h"
#include "host/extensions.h"
#include "host/external_calls.h"
#include "host/gamedata_loader.h"
#include "host/resource_counts.h"
#include "platform/memory_stats.h"
#include "render/debug_overlay.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/vm.h"
#include "stdlib/builtins_debug.h"
#include "world/room.h"
#include "world/room_list.h"

uint32_t g_DebugDisplayFlags = 0;
bool g_VMIgnoreBadRefs = false;

namespace {

// A mask, not a bit number: value 2 is the second lowest bit, so the other bits of either word
// survive a change.
constexpr uint32_t kDebugOverlayBit = 2;

// A new plain struct in the result.
VXObjectBase* NewStructResult(RValue& result) {
    Struct_New(&result);
    return result.AsObject();
}

// ---- Native library calls -------------------------------------------------------------------------

void F_ExternalDefine(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Stays as the answer on every error path; a real index is 0 or more.
    result = -1.0;
    if (argc <= 4) {
        Runtime_ReportError("Wrong number of arguments to external_define()");
        return;
    }
    // Arguments 0 to 3 are library, function, call type and result type; the fifth is the
    // parameter count n, followed by n parameter types. With n = 2 the script must pass 7
    // arguments. Since argc is at least 5 here, a match also rules out a negative n.
    const int32_t n = Arg_GetInt32(args, 4);
    if (argc != n + 5) {
        Runtime_ReportError("Wrong number of arguments to external_define()");
        return;
    }
    // Must come before the loop, which writes text[0] to text[n - 1] in an array of 16.
    if (n > 16) {
        Runtime_ReportError("DLL functions can have at most 16 arguments");
        return;
    }
    bool text[16] = {};
    for (int32_t i = 0; i < n; ++i) {
        text[i] = Arg_GetInt32(args, 5 + i) == 1;
        // Type 1 means text. Up to four parameters may mix text and numbers; from five on, a type
        // other than 0 is refused, so the types 0, 0, 1, 0, 0 fail at the third.
        if (n > 4 && Arg_GetInt32(args, 5 + i) != 0) {
            Runtime_ReportError("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
    }
    const char* library = Arg_GetString(args, 0);
    const char* function = Arg_GetString(args, 1);
    const int32_t callType = Arg_GetInt32(args, 2);
    const bool textResult = Arg_GetInt32(args, 3) == 1;
    const int32_t index = DLL_Define(library, function, callType, n, text, textResult);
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
    if (index < 0 || !DLL_GetFunction(index)) return;
    RValue out;
    // The index is dropped from what the library function receives: external_call(3, a, b) passes
    // two arguments starting at a. The answer is collected in a separate value and copied to the
    // result afterwards.
    DLL_Call(self, other, index, argc - 1, args + 1, &out);
    result = out;
}

void F_ExternalFree(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RValue_SetUndefined(&result);
    const char* library = Arg_GetString(args, 0);
    DLL_Free(library);
}

// ---- Debug -----------------------------------------------------------------------------------------

void F_ShowDebugOverlay(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RValue_SetUndefined(&result);
    // Only this one bit is set or cleared; the same bit is then copied into the overlay's word,
    // whose other flags stay as they were.
    if (Arg_GetBool(args, 0))
        g_DebugDisplayFlags |= kDebugOverlayBit;
    else
        g_DebugDisplayFlags &= ~kDebugOverlayBit;
    // The overlay draws its timing bars and fps line from its own flags word.
    g_DebugOverlay.flags = (g_DebugOverlay.flags & ~kDebugOverlayBit) | (g_DebugDisplayFlags & kDebugOverlayBit);
}

// Callback for MemoryManager::DumpMemory: user is the result struct passed along with it, so each
// figure becomes one field of that struct.
void PutMemoryFigure(void* user, const char* name, int64_t value) {
    static_cast<VXObjectBase*>(user)->PutInt64(name, value);
}

// Fills the struct first and prints afterwards, so a quiet call still returns every figure. The
// console part asks for its counts again instead of reading them back from the struct.
void ResourceCounts(VXObjectBase* out, bool quiet) {
    auto count = [](const char* kind) -> int32_t {
        const int32_t n = Runner_ResourceCount(kind, nullptr, nullptr);
        return n < 0 ? 0 : n;
    };
    // Tables of three figures: live entries, highest index in use, allocated size.
    static const char* const kTables[] = {"list", "map", "queue", "grid", "priority", "stack", "buffer", "mpGrid",
                                          "audioEmitter", "partSystem", "partType"};
    for (const char* kind : kTables) {
        int32_t highest = -1, allocated = 0;
        // highest and allocated are set to -1 and 0 anew for each kind, so a lookup that leaves
        // them alone reports an empty table. For list the fields are listCount, listMaxIndex and
        // listArrayAllocatedSize.
        int32_t live = Runner_ResourceCount(kind, &highest, &allocated);
        if (live < 0) live = 0;
        out->PutReal((std::string(kind) + "Count").c_str(), live);
        out->PutReal((std::string(kind) + "MaxIndex").c_str(), highest);
        out->PutReal((std::string(kind) + "ArrayAllocatedSize").c_str(), allocated);
    }
    const int32_t rooms = Room_CountDefined();
    static const char* const kSingles[] = {"timeSource", "path", "timeline", "surface", "font", "sprite", "partEmitter"};
    for (const char* kind : kSingles) out->PutReal((std::string(kind) + "Count").c_str(), count(kind));
    out->PutReal("roomCount", rooms);
    // Without a current room the field is missing, not 0.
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

// debug_event("VMTraceOn") lists the bytecode from the next code the VM enters.
void SetVmTrace(bool on) {
    VM_SetTrace(Options_Trace(), on);
}

// debug_event(command [, quiet]): the first keyword whose first n characters match acts.
void F_DebugEvent(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // The struct is made before the argument check, so even a call without a command gets one
    // back; commands that report nothing leave it empty.
    VXObjectBase* out = NewStructResult(result);
    if (argc < 1 || !out) return;
    const char* command = Arg_GetString(args, 0);
    const bool quiet = argc == 2 && Arg_GetBool(args, 1);
    enum Action {
        DumpMemory, CrashNow, VMTraceOn, VMTraceOff, BadRefsIgnore, BadRefsCrash, ThreadGCOn, ThreadGCOff,
        OutputDebugOn, OutputDebugOff, BreakOnError, Resources, UsedMem
    };
    // n is how much of the keyword must match. DumpMemory needs only its first 6 characters, so
    // DumpMe works, and text after the compared part is ignored: VMTraceOnNow still switches
    // tracing on. MultithreadGCOff compares 15 of its 16 characters, enough to part it from
    // MultithreadGCOn.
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
                // abort does not return, so no break is needed and the command is not queued for
                // the debugger.
                std::abort();
            case VMTraceOn: SetVmTrace(true); break;
            case VMTraceOff: SetVmTrace(false); break;
            case BadRefsIgnore: g_VMIgnoreBadRefs = true; break;
            case BadRefsCrash: g_VMIgnoreBadRefs = false; break;
            case ThreadGCOn: g_GCUseThreadRequested = true; break;
            case ThreadGCOff: g_GCUseThreadRequested = false; break;
            case OutputDebugOn: g_OutputDebugOn = true; break;
            case OutputDebugOff: g_OutputDebugOn = false; break;
            case BreakOnError: ErrorForm_SetBreakOnError(true); break;
            case Resources: ResourceCounts(out, quiet); break;
            case UsedMem: out->PutInt64("usedMem", Platform_PrivateBytes()); break;
        }
        break;
    }
    // Reached after a match and also for a command no keyword matches, so unknown commands still
    // go to the debugger.
    Debug_QueueForDebugger(command);
}

// ---- Extensions ---------------------------------------------------------------------------------------

bool CheckCount(int argc, int wanted, const char* message) {
    if (argc == wanted) return true;
    Runtime_ReportError("%s", message);
    return false;
}

// Shared by the five extension getters. An extension name that is not found leaves the result
// undefined, without an error. option is read only for option_value; the other callers pass null.
void ExtensionQuery(RValue& result, RValue* args, const char* what, const char* option) {
    RValue_SetUndefined(&result);
    const int32_t index = Extension_Find(Arg_GetString(args, 0));
    if (index < 0) return;
    // A std::string makes the == tests below compare text; on the bare pointers they would compare
    // addresses.
    const std::string w = what;
    if (w == "version") Extension_GetVersion(index, &result);
    else if (w == "options") Extension_GetOptions(index, &result);
    else if (w == "option_count") Extension_GetOptionCount(index, &result);
    else if (w == "option_names") Extension_GetOptionNames(index, &result);
    else if (w == "option_value") Extension_GetOptionValue(index, option, &result);
}

void F_ExtensionExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    if (!CheckCount(argc, 1, "extension_exists() - requires one argument to be passed in")) return;
    result = Extension_Find(Arg_GetString(args, 0)) >= 0 ? 1.0 : 0.0;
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

// -1 goes with the functions that count their arguments themselves; external_free has a fixed
// count of 1.
const BuiltinDef kExternal[] = {
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},
};
const BuiltinDef kDebugEvent[] = {
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"debug_event", F_DebugEvent, -1},
};
const BuiltinDef kExtension[] = {
    {"extension_exists", F_ExtensionExists, 1},
    {"extension_get_version", F_ExtensionGetVersion, 1},
    {"extension_get_options", F_ExtensionGetOptions, 1},
    {"extension_get_option_count", F_ExtensionGetOptionCount, 1},
    {"extension_get_option_names", F_ExtensionGetOptionNames, 1},
    {"extension_get_option_value", F_ExtensionGetOptionValue, 2},
};

}  // namespace

// std::size takes the count from the array, so a new entry needs no other change here. It does
// shift the index of functions registered later.
void HostMiscBuiltins_RegisterExternal() { Function_AddGroup(kExternal, static_cast<int32_t>(std::size(kExternal))); }
void HostMiscBuiltins_RegisterDebugEvent() {
    Function_AddGroup(kDebugEvent, static_cast<int32_t>(std::size(kDebugEvent)));
}
void HostMiscBuiltins_RegisterExtension() {
    Function_AddGroup(kExtension, static_cast<int32_t>(std::size(kExtension)));
}
