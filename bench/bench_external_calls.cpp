// A native library function of two reals called through the defined-function table (DLL_Call:
// record checks, argument marshalling, the typed thunk, the result value) against a direct C
// call of the same exported function through its address. Target: at most 3x.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/external_calls.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

struct Library {
    Library() {
        folder = fs::temp_directory_path() / ("zanther_bench_native_" + std::to_string(getpid()));
        fs::create_directories(folder);
        fs::copy_file(BENCH_NATIVE_LIBRARY, folder / "bench_native.so", fs::copy_options::overwrite_existing);
        Files_SetProgramFolder((folder.string() + "/").c_str());
        const bool text[2] = {false, false};
        index = DLL_Define("bench_native.dll", "add2", 0, 2, text, false);
        direct = reinterpret_cast<double (*)(double, double)>(
            DynamicLibrary_Symbol(DLL_GetFunction(index)->module, "add2"));
    }
    ~Library() {
        DLL_Reset();
        fs::remove_all(folder);
    }
    fs::path folder;
    int32_t index = -1;
    double (*direct)(double, double) = nullptr;
};

Library& Lib() {
    static Library library;
    return library;
}

void BM_DirectNativeCall(benchmark::State& state) {
    double (*volatile fn)(double, double) = Lib().direct;
    double a = 1.5, b = 2.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        double r = fn(a, b);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DirectNativeCall);

void BM_DllCall(benchmark::State& state) {
    const int32_t index = Lib().index;
    RValue args[2] = {RValue(1.5), RValue(2.0)};
    RValue result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(args);
        DLL_Call(nullptr, nullptr, index, 2, args, &result);
        benchmark::DoNotOptimize(result.real);
    }
}
BENCHMARK(BM_DllCall);

}  // namespace

BENCHMARK_MAIN();
