// The input library's tick with four XInput pads warmed up (player 0 on the keyboard and mouse,
// players 1-3 each holding a pad) against the frame budget: 2% of a 16.7 ms frame is 334 us on one
// core. Beside it, one mapping entry's tick against one direct gamepad_axis_value call, the
// engine reading the entry makes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "input/input_harness.h"
#include "input_bench.h"
#include "runtime/call.h"
#include "runtime/compiled.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/zsc.h"

void zsc_Method___input_class_gamepad_mapping_tick(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                                   RValue** argv);

namespace {

using inputtest::InputHarness;

using inputbench::Script;

// A started runner with four pads past their warm-up; players 1-3 hold pads 1-3.
struct FourPads {
    InputHarness h;
    std::vector<int32_t> pads;
    bool ok = false;

    explicit FourPads(bool holdPads) {
        for (int i = 0; i < 4; ++i) pads.push_back(h.AttachPad("Bench pad " + std::to_string(i)));
        while (static_cast<double>(h.Field("__frame")) < 11 && h.Running()) h.Step();
        h.AddTime(300000);
        h.Step(2);
        h.CallScript("input_source_mode_set", {RValue(0)});
        h.CallScript("input_source_set", {h.Field("__source_keyboard"), RValue(0)});
        if (holdPads) {
            const RValue sources = h.Field("__source_gamepad");
            for (int p = 1; p < 4; ++p)
                h.CallScript("input_source_set", {h.CallBuiltin("array_get", {sources, RValue(p)}), RValue(p)});
        }
        // A stick deflected and a button held, so the entries and verbs have work to do.
        for (int32_t pad : pads) {
            h.PadAxis(pad, 0, 20000);
            h.PadButton(pad, 12, true);
        }
        h.Step(2);
        ok = h.Running();
        for (int slot = 0; slot < 4; ++slot)
            ok = ok && static_cast<bool>(h.CallBuiltin("is_struct", {h.CallBuiltin("array_get", {h.Field("__gamepads"), RValue(slot)})}));
    }
};

void RunTick(benchmark::State& state, bool holdPads) {
    FourPads setup(holdPads);
    inputbench::TimeLibraryTick(state, setup.ok, "the pads were not discovered");
}

// The library tick: four pads ticking, players 1-3 reading theirs.
void BM_LibraryTickFourPadsThreePlayers(benchmark::State& state) { RunTick(state, true); }
BENCHMARK(BM_LibraryTickFourPadsThreePlayers)->Unit(benchmark::kMicrosecond);

// The same tick with the pads ticking but no player holding one.
void BM_LibraryTickFourPadsPlayerZeroAlone(benchmark::State& state) { RunTick(state, false); }
BENCHMARK(BM_LibraryTickFourPadsPlayerZeroAlone)->Unit(benchmark::kMicrosecond);

// One mapping entry's tick (the left stick's axis entry of pad 0)...
void BM_MappingEntryTick(benchmark::State& state) {
    FourPads setup(false);
    if (!setup.ok) {
        state.SkipWithError("the pads were not discovered");
        return;
    }
    InputHarness& h = setup.h;
    const RValue entry = h.Member(h.Member(h.CallBuiltin("array_get", {h.Field("__gamepads"), RValue(0)}),
                                           "mapping_zn_to_raw"),
                                  "32785");
    RValue args[2] = {RValue(0), RValue(true)};
    RValue* pointers[2] = {&args[0], &args[1]};
    for (auto _ : state) {
        RValue result;
        zsc_Method___input_class_gamepad_mapping_tick(entry.AsObject(), g_GlobalObject, result, 2, pointers);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_MappingEntryTick)->Unit(benchmark::kNanosecond);

// ...against the one engine call it makes.
void BM_GamepadAxisValueCall(benchmark::State& state) {
    FourPads setup(false);
    int32_t id = -1;
    if (!setup.ok || !Function_Find("gamepad_axis_value", &id)) {
        state.SkipWithError("no pad or no built-in");
        return;
    }
    RValue args[2] = {RValue(0), RValue(0)};
    RValue* pointers[2] = {&args[0], &args[1]};
    for (auto _ : state) {
        RValue result;
        Builtin_CallByIndex(g_GlobalObject, g_GlobalObject, result, 2, id, pointers);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_GamepadAxisValueCall)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
