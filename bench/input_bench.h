// What the input library's benchmarks share: the frame budget they are held to, the lookup of a
// compiled script by name, and the timed loop over the library's own tick.
#pragma once

#include <benchmark/benchmark.h>

#include "runtime/compiled.h"
#include "runtime/globals.h"

namespace inputbench {

// 2% of a 16.7 ms frame, in microseconds.
constexpr double kFrameBudgetMicros = 16667.0 * 0.02;

inline ScriptFunction Script(const char* name) {
    const CompiledFunctionInfo* info = Compiled_Find(name);
    return info ? reinterpret_cast<ScriptFunction>(info->function) : nullptr;
}

// Times the library tick once the set-up is ready; otherwise skips with the reason given.
inline void TimeLibraryTick(benchmark::State& state, bool ready, const char* notReady) {
    const ScriptFunction tick = Script("zsc_Script___input_system_tick");
    if (!ready || !tick) {
        state.SkipWithError(notReady);
        return;
    }
    for (auto _ : state) {
        RValue result;
        tick(g_GlobalObject, g_GlobalObject, result, 0, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.counters["budget_us"] = kFrameBudgetMicros;
}

}  // namespace inputbench
