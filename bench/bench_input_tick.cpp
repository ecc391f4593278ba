// One tick of the input library on the runner, against the frame budget: the tick must stay well
// under 2% of a 16.7 ms frame (334 us) on one core. Player 0 holds the keyboard and mouse with a
// key down; in the four-player run players 1 to 3 each hold one of four attached virtual pads.
// The same run times the tick with player 0 alone beside it.
#include <benchmark/benchmark.h>

#include <string>

#include "input/input_harness.h"
#include "runtime/compiled.h"
#include "runtime/globals.h"

namespace {

constexpr int vk_right = 39;
constexpr double kFrameBudgetShare = 0.02 * 16667;  // microseconds

ScriptFunction Tick() {
    const CompiledFunctionInfo* info = Compiled_Find("zsc_Script___input_system_tick");
    return info ? reinterpret_cast<ScriptFunction>(info->function) : nullptr;
}

void RunTicks(benchmark::State& state, int players) {
    inputtest::InputHarness h;
    h.Step(2);
    for (int pad = 0; pad < 4; ++pad) h.AttachPad("Bench pad " + std::to_string(pad));
    h.KeyDown(vk_right);
    h.Step(12);
    for (int p = 1; p < players; ++p)
        h.CallScript("input_source_set",
                     {h.CallBuiltin("array_get", {h.Field("__source_gamepad"), RValue(p)}), RValue(p)});
    h.Step(3);
    const ScriptFunction tick = Tick();
    if (!h.Running() || !tick) {
        state.SkipWithError("the runner did not start the input library");
        return;
    }
    RValue result;
    for (auto _ : state) {
        tick(g_GlobalObject, g_GlobalObject, result, 0, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.counters["budget_us"] = kFrameBudgetShare;
}

void BM_InputTick_FourPlayers(benchmark::State& state) {
    RunTicks(state, 4);
}
void BM_InputTick_PlayerZeroAlone(benchmark::State& state) {
    RunTicks(state, 1);
}

BENCHMARK(BM_InputTick_FourPlayers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InputTick_PlayerZeroAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
