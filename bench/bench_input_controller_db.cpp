// The input library's controller data at start-up: a 2,000-line SDL2 database text (1,200 lines
// for this platform) through the library's parser, and a 1,000-row controller-type file through
// its loader, against splitting the same texts into lines and fields with std::string_view. The
// two loads together have a budget of 50 ms on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "input/input_harness.h"
#include "runtime/compiled.h"
#include "runtime/globals.h"
#include "runtime/zsc.h"

namespace {

namespace fs = std::filesystem;
using inputtest::InputHarness;

constexpr double kBudgetMillis = 50;

std::string Hex4(unsigned v) {
    char s[5];
    std::snprintf(s, sizeof s, "%04x", v & 0xffff);
    return s;
}

// 2,000 mapping lines with distinct GUIDs; three lines in five are for Windows.
std::string DatabaseText() {
    std::string text = "# generated\n";
    for (unsigned i = 0; i < 2000; ++i) {
        const char* platform = i % 5 < 3 ? "Windows" : (i % 5 == 3 ? "Linux" : "Mac OS X");
        text += "03000000" + Hex4(i) + "0000" + Hex4(i * 7 + 1) + "000000000000,Generated pad " + std::to_string(i) +
                ",a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b8,"
                "lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b9,righttrigger:a5,rightx:a3,righty:a4,"
                "start:b7,x:b2,y:b3,platform:" +
                platform + "\n";
    }
    return text;
}

// 1,000 rows of a type name and three keys.
std::string TypeText() {
    std::string text;
    for (unsigned i = 0; i < 1000; ++i)
        text += "CommunityType" + std::to_string(i % 40) + "," + Hex4(i) + Hex4(i + 1) + "," + Hex4(i) + Hex4(i + 2) +
                "," + Hex4(i) + Hex4(i + 3) + "\n";
    return text;
}

ScriptFunction Script(const char* name) {
    const CompiledFunctionInfo* info = Compiled_Find(name);
    return info ? reinterpret_cast<ScriptFunction>(info->function) : nullptr;
}

RValue Call(ScriptFunction fn, const RValue& argument) {
    RValue arg = argument, result;
    RValue* pointers[1] = {&arg};
    fn(g_GlobalObject, g_GlobalObject, result, 1, pointers);
    return result;
}

// A runner on a copy of the stand-in game whose folder holds the type file.
struct Setup {
    fs::path folder = fs::temp_directory_path() / ("bench_input_controller_db_" + std::to_string(std::random_device{}()));
    std::unique_ptr<InputHarness> h;
    Setup() {
        fs::create_directories(folder);
        fs::copy_file(ZANTHER_STANDIN_GAME, folder / "data.win", fs::copy_options::overwrite_existing);
        std::ofstream(folder / "types.csv", std::ios::binary) << TypeText();
        h = std::make_unique<InputHarness>((folder / "data.win").string());
    }
    ~Setup() {
        h.reset();
        fs::remove_all(folder);
    }
};

void BM_Sdl2DatabaseParse(benchmark::State& state) {
    Setup setup;
    const ScriptFunction parse = Script("zsc_Script___input_load_sdl2_from_string_internal");
    if (!setup.h->Running() || !parse) {
        state.SkipWithError("no runner");
        return;
    }
    const RValue text = zsc::str(DatabaseText().c_str());
    for (auto _ : state) {
        state.PauseTiming();
        // Fresh, empty indexes, as start-up makes them.
        for (const char* index : {"by_guid", "by_vendor_product", "by_description"})
            setup.h->CallBuiltin("variable_struct_set",
                                 {setup.h->Field("__sdl2_database"), zsc::str(index), zsc::NewStruct()});
        setup.h->TakeDebugLines();
        state.ResumeTiming();
        benchmark::DoNotOptimize(Call(parse, text));
    }
    state.counters["budget_ms"] = kBudgetMillis;
}
BENCHMARK(BM_Sdl2DatabaseParse)->Unit(benchmark::kMillisecond);

void BM_TypeCsvLoad(benchmark::State& state) {
    Setup setup;
    const ScriptFunction load = Script("zsc_Script___input_load_type_csv");
    if (!setup.h->Running() || !load) {
        state.SkipWithError("no runner");
        return;
    }
    const RValue path = zsc::str("types.csv");
    for (auto _ : state) {
        benchmark::DoNotOptimize(Call(load, path));
        state.PauseTiming();
        setup.h->TakeDebugLines();
        state.ResumeTiming();
    }
    state.counters["budget_ms"] = kBudgetMillis;
}
BENCHMARK(BM_TypeCsvLoad)->Unit(benchmark::kMillisecond);

// The peer: the same texts cut into lines and fields, nothing stored.
size_t SplitFields(std::string_view text) {
    size_t fields = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line[0] == '#') continue;
        while (!line.empty()) {
            const size_t comma = line.find(',');
            benchmark::DoNotOptimize(line.substr(0, comma));
            ++fields;
            line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
        }
    }
    return fields;
}

void BM_Sdl2DatabaseStringViewSplit(benchmark::State& state) {
    const std::string text = DatabaseText();
    for (auto _ : state) benchmark::DoNotOptimize(SplitFields(text));
}
BENCHMARK(BM_Sdl2DatabaseStringViewSplit)->Unit(benchmark::kMillisecond);

void BM_TypeCsvStringViewSplit(benchmark::State& state) {
    const std::string text = TypeText();
    for (auto _ : state) benchmark::DoNotOptimize(SplitFields(text));
}
BENCHMARK(BM_TypeCsvStringViewSplit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
