/*
 * Lets scripts read the call stack, steer the garbage collector and change the game speed. The
 * handlers keep no state of their own: they read and write runtime globals, so a setter and its
 * getter meet in the same variable or in the frame timer. The collector setters only store values
 * here, and no collection runs inside them. Three tables, each with its own registrar, let the
 * caller choose where each run lands in the group.
 */
#include "stdlib/builtins_misc.h"

#include <cmath>
#include <iterator>
#include <string>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/frame_timer.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"

namespace {

// A new plain struct in the result.
VXObjectBase* NewStructResult(RValue& result) {
    Struct_New(&result);
    return result.AsObject();
}

// ---- Call stack -----------------------------------------------------------------------------------

// debug_get_callstack([depth]): compiled frames from the innermost outward, then a 0.
void F_DebugGetCallstack(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t limit = argc >= 1 ? Arg_GetInt32(args, 0) : 100;
    int32_t frames = 0;
    // The frames are counted first because the array needs its size up front. Since shown never
    // exceeds that count, the second walk cannot run off the list. A negative depth becomes 0 and
    // gives an array holding just the closing 0.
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
    // Leaves a request in the collector's globals and returns at once, so the stats do not change
    // because of this call alone.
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
    // One snapshot by value feeds all fields, so they belong to the same moment.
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
    // The budget is kept in microseconds and never stored below 0; -5 is stored as 0.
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
    // Zero is taken before the type is looked at, which keeps it out of the division below and
    // gives rate 0 for any type.
    if (value == 0) {
        rate = 0;
    } else if (type == 0) {
        rate = value;
    } else if (type == 1) {
        // Type 1 gives the time of one frame in microseconds: 20000 becomes 50 frames per second.
        // An unknown type leaves the speed as it was.
        rate = 1000000.0 / value;
    } else {
        return;
    }
    // NaN passes both tests on value above, and a tiny frame time such as 1e-310 overflows to
    // infinity; both are stopped here before they reach the timer.
    if (!std::isfinite(rate)) {
        g_DebugConsole->Output("game_set_speed() - the rate is not a finite number: the speed is unchanged\n");
        return;
    }
    g_FrameTimer.SetFPS(rate);
}

void F_GameGetSpeed(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const int32_t type = Arg_GetInt32(args, 0);
    const double fps = g_FrameTimer.GetFPS();
    // Written as a negated test so that NaN is caught along with 0. Both answer 0 and stay out of
    // the division.
    if (!(fps > 0)) {
        result = 0.0;
        return;
    }
    // Any type but 0 gives microseconds per frame, so 50 frames per second reads as 20000.
    result = type == 0 ? fps : 1000000.0 / fps;
}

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

// The entry count comes from the array type, so adding a row to a table needs no other change.
template <size_t N>
void Add(const BuiltinDef (&table)[N]) {
    Function_AddGroup(table, static_cast<int32_t>(N));
}

}  // namespace

void MiscBuiltins_RegisterCallstack() { Add(kCallstack); }
void MiscBuiltins_RegisterCollector() { Add(kCollector); }
void MiscBuiltins_RegisterSpeed() { Add(kSpeed); }
