// window_has_focus, which the game asks at the start of nearly every event, called as compiled
// code calls it (Builtin_CallByIndex through the real table) against a direct call of its
// implementation, in the same run. No window: the answer is the headless one (focused).
#include <benchmark/benchmark.h>

#include "host/builtins_os.h"
#include "runtime/call.h"
#include "runtime/function_table.h"
#include "runtime/value.h"

namespace {

int32_t FocusIndex() {
    int32_t id = -1;
    if (!Function_Find("window_has_focus", &id)) {
        OSBuiltins_Register();
        Function_Find("window_has_focus", &id);
    }
    return id;
}

void BM_WindowHasFocus_CallByIndex(benchmark::State& state) {
    const int32_t id = FocusIndex();
    RValue result;
    for (auto _ : state) {
        Builtin_CallByIndex(nullptr, nullptr, result, 0, id, nullptr);
        benchmark::DoNotOptimize(result.real);
    }
}
BENCHMARK(BM_WindowHasFocus_CallByIndex);

void BM_WindowHasFocus_Direct(benchmark::State& state) {
    const BuiltinFunction f = OSBuiltins_WindowHasFocus();
    RValue result;
    for (auto _ : state) {
        f(result, nullptr, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(result.real);
    }
}
BENCHMARK(BM_WindowHasFocus_Direct);

}  // namespace

BENCHMARK_MAIN();
