// Standard library hot paths, each against a named peer in the same run:
// - point_direction called through its bound table index (Builtin_CallByIndex) against a direct
//   C++ call of the same implementation with the same argument block;
// - string_split of a 1 MiB text of 100,000 comma-separated fields against a std::string_view
//   split into std::vector<std::string>.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"
#include "stdlib/builtins_math.h"
#include "stdlib/builtins_string.h"

namespace {

int32_t BoundIndex(const char* name) {
    MemoryManager::Init();  // pools serve small blocks, as in the runner
    int32_t index = -1;
    if (!Function_Find(name, &index)) {
        MathBuiltins_Register();
        StringBuiltins_Register();
        Function_Find(name, &index);
    }
    return index;
}

void BM_PointDirectionDirect(benchmark::State& state) {
    const BuiltinFunction f = Function_EntryAt(BoundIndex("point_direction"))->function;
    RValue args[4] = {RValue(10.0), RValue(20.0), RValue(13.5), RValue(-7.25)};
    RValue result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(args);
        f(result, nullptr, nullptr, 4, args);
        benchmark::DoNotOptimize(result.real);
    }
}
BENCHMARK(BM_PointDirectionDirect);

void BM_PointDirectionByIndex(benchmark::State& state) {
    const int32_t index = BoundIndex("point_direction");
    RValue a(10.0), b(20.0), c(13.5), d(-7.25);
    RValue* args[4] = {&a, &b, &c, &d};
    RValue result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(args);
        Builtin_CallByIndex(nullptr, nullptr, result, 4, index, args);
        benchmark::DoNotOptimize(result.real);
    }
}
BENCHMARK(BM_PointDirectionByIndex);

// 100,000 fields of 9 or 10 digits and a comma: about 1 MiB.
std::string Fields() {
    std::string text;
    text.reserve(1 << 20);
    for (int i = 0; i < 100000; ++i) {
        if (i) text.push_back(',');
        text += std::to_string(100000000 + i * 7919 % 900000000);
    }
    return text;
}

void BM_SplitStringView(benchmark::State& state) {
    const std::string text = Fields();
    for (auto _ : state) {
        std::vector<std::string> pieces;
        std::string_view rest(text);
        for (;;) {
            const size_t comma = rest.find(',');
            pieces.emplace_back(rest.substr(0, comma));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SplitStringView)->Unit(benchmark::kMillisecond);

void BM_StringSplitBuiltin(benchmark::State& state) {
    const int32_t index = BoundIndex("string_split");
    const std::string fields = Fields();
    RValue text, comma;
    RValue_InitString(&text, fields.c_str());
    RValue_InitString(&comma, ",");
    RValue* args[2] = {&text, &comma};
    for (auto _ : state) {
        RValue result;
        Builtin_CallByIndex(nullptr, nullptr, result, 2, index, args);
        if (result.Kind() != KIND_ARRAY || result.arr->length != 100000) state.SkipWithError("wrong split");
        benchmark::DoNotOptimize(result.arr);
        // The array is the collector's; its strings are released here so memory stays flat.
        result.arr->SetLength(0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fields.size()));
}
BENCHMARK(BM_StringSplitBuiltin)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
