// The input library's tick with busy cursors against the plain tick, in the same run: four
// players (player 0 on the keyboard and mouse, 1 to 3 on virtual pads) whose cursors each have an
// elastic band, a circle limit and a running translation, plus four device-space reads of each
// cursor's x per frame. The tick must stay under 2% of a 16.7 ms frame (334 us) on one core.
#include <benchmark/benchmark.h>

#include <string>

#include "input/input_harness.h"
#include "input_bench.h"
#include "runtime/compiled.h"
#include "runtime/globals.h"

namespace {

constexpr double kFrameBudgetShare = 0.02 * 16667;  // microseconds

using inputbench::Script;

void RunTicks(benchmark::State& state, bool busyCursors) {
    inputtest::InputHarness h;
    h.Step(2);
    for (int pad = 0; pad < 4; ++pad) h.AttachPad("Bench pad " + std::to_string(pad));
    h.KeyDown(39);
    h.Step(12);
    for (int p = 1; p < 4; ++p)
        h.CallScript("input_source_set",
                     {h.CallBuiltin("array_get", {h.Field("__source_gamepad"), RValue(p)}), RValue(p)});
    if (busyCursors) {
        for (int p = 0; p < 4; ++p) {
            h.CallScript("input_cursor_elastic_set", {RValue(10), RValue(20), RValue(0.5), RValue(p)});
            h.CallScript("input_cursor_limit_circle", {RValue(0), RValue(0), RValue(500), RValue(p)});
            // A translation that runs for the whole benchmark.
            h.CallScript("input_cursor_translate", {RValue(300), RValue(200), RValue(1e12), RValue(p)});
        }
    }
    h.Step(3);
    const ScriptFunction tick = Script("zsc_Script___input_system_tick");
    const ScriptFunction cursorX = Script("zsc_Script_input_cursor_x");
    const RValue cursor0 = h.Member(h.CallBuiltin("array_get", {h.Field("__players"), RValue(0)}), "__cursor");
    if (busyCursors && !static_cast<bool>(h.Member(cursor0, "__translation_active"))) {
        state.SkipWithError("the cursors' translations are not running");
        return;
    }
    if (!h.Running() || !tick || !cursorX) {
        state.SkipWithError("the runner did not start the input library");
        return;
    }
    RValue result;
    RValue args[4][2];
    RValue* argv[4][2];
    for (int p = 0; p < 4; ++p) {
        args[p][0] = RValue(p);
        args[p][1] = RValue(2.0);  // device space
        argv[p][0] = &args[p][0];
        argv[p][1] = &args[p][1];
    }
    for (auto _ : state) {
        tick(g_GlobalObject, g_GlobalObject, result, 0, nullptr);
        if (busyCursors)
            for (int p = 0; p < 4; ++p)
                for (int read = 0; read < 4; ++read) cursorX(g_GlobalObject, g_GlobalObject, result, 2, argv[p]);
        benchmark::DoNotOptimize(result);
    }
    state.counters["budget_us"] = kFrameBudgetShare;
}

void BM_InputTick_BusyCursors(benchmark::State& state) {
    RunTicks(state, true);
}
void BM_InputTick_PlainCursors(benchmark::State& state) {
    RunTicks(state, false);
}

BENCHMARK(BM_InputTick_BusyCursors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InputTick_PlainCursors)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
