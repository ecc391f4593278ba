// Array and GIF built-ins against their peers:
// - array_sort of 100,000 random reals ascending (the bool form) against std::stable_sort of
//   the same doubles with the same epsilon comparison (target: at most 2x);
// - array_foreach over 100,000 elements with an empty compiled callback against a plain loop
//   calling the same function with the same arguments (target: at most 3x);
// - one 640 x 360 frame through gif_add_surface at quality 2, read back from a real surface, to
//   set against the 16.7 ms frame of 60 frames per second (target: at most one frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "render/buffer_surface.h"
#include "render/display.h"
#include "render/surface.h"
#include "render/surface_transfer.h"

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/function_table.h"
#include "runtime/value.h"
#include "stdlib/builtins_array.h"
#include "stdlib/builtins_gif.h"
#include "support/gpu_window.h"

namespace {

// Times array_sort, array_foreach and gif_add_surface, the first two beside a plain C++ peer doing
// the same work on equal data. Each built-in is looked up by name once, before the timed loop, and
// then called through its index with an array of argument pointers that is reused for every
// iteration. The two sort benchmarks share one seeded input, and the two loop benchmarks share one
// callback. The GIF benchmark also needs a window and initialised graphics before it can create
// its surface.
constexpr int kElements = 100000;

// Looks the name up first and registers the three groups only on a miss, so benchmarks that run
// later in the same process find the table already filled.
int32_t BuiltinIndex(const char* name) {
    int32_t index = -1;
    if (!Function_Find(name, &index)) {
        ArrayBuiltins_Register();
        ArrayRangeBuiltins_Register();
        GifBuiltins_Register();
        Function_Find(name, &index);
    }
    return index;
}

std::vector<double> RandomReals() {
    // The fixed seed gives both sort benchmarks the same sequence, so their times compare like
    // with like.
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> uniform(0.0, 1000.0);
    std::vector<double> values(kElements);
    for (double& v : values) v = uniform(generator);
    return values;
}

void BM_StableSortDoubles(benchmark::State& state) {
    const std::vector<double> source = RandomReals();
    const double epsilon = g_MathEpsilon;
    std::vector<double> values;
    for (auto _ : state) {
        // Restores the unsorted order for each pass. The copy is part of the measured time, as is
        // the refill in BM_ArraySortBuiltin.
        values = source;
        // Values within epsilon of each other count as equal, and the stable sort keeps their
        // order. With an epsilon of 0.001, 5.0 and 5.0004 tie, while 5.0 goes before 5.1 because d
        // is -0.1.
        std::stable_sort(values.begin(), values.end(), [epsilon](double a, double b) {
            const double d = a - b;
            return !(d >= -epsilon && d <= epsilon) && d < 0;
        });
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_StableSortDoubles)->Unit(benchmark::kMillisecond);

void BM_ArraySortBuiltin(benchmark::State& state) {
    const int32_t index = BuiltinIndex("array_sort");
    const std::vector<double> source = RandomReals();
    RValue array;
    RefDynamicArrayOfRValue* a = Array_Create(&array, kElements);
    RValue ascending(true);
    RValue* args[2] = {&array, &ascending};
    RValue result;
    for (auto _ : state) {
        // Without this refill, later passes would start from whatever the previous call left in
        // the array.
        for (int i = 0; i < kElements; ++i) a->elements[i] = source[i];
        Builtin_CallByIndex(nullptr, nullptr, result, 2, index, args);
        benchmark::DoNotOptimize(a->elements);
    }
}
BENCHMARK(BM_ArraySortBuiltin)->Unit(benchmark::kMillisecond);

// Being noinline and clobbering memory keeps the compiler from removing the calls in the plain
// loop, which would leave nothing to compare with.
__attribute__((noinline)) void EmptyCallback(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) {
    benchmark::ClobberMemory();
    RValue_SetUndefined(&result);
}

void BM_PlainLoopCalls(benchmark::State& state) {
    RValue array;
    RefDynamicArrayOfRValue* a = Array_Create(&array, kElements);
    for (int i = 0; i < kElements; ++i) a->elements[i] = static_cast<double>(i);
    RValue result;
    for (auto _ : state) {
        for (int i = 0; i < kElements; ++i) {
            // Builds the element and its index afresh for every call, so the peer pays for its
            // arguments too.
            RValue pair[2] = {a->elements[i], RValue(static_cast<double>(i))};
            RValue* pointers[2] = {&pair[0], &pair[1]};
            EmptyCallback(nullptr, nullptr, result, 2, pointers);
        }
    }
}
BENCHMARK(BM_PlainLoopCalls)->Unit(benchmark::kMillisecond);

void BM_ArrayForeachBuiltin(benchmark::State& state) {
    const int32_t index = BuiltinIndex("array_foreach");
    RValue array;
    RefDynamicArrayOfRValue* a = Array_Create(&array, kElements);
    for (int i = 0; i < kElements; ++i) a->elements[i] = static_cast<double>(i);
    RValue callback;
    // Wraps the very function the plain loop calls, so the gap between the two times is the cost
    // of the built-in's own iteration and dispatch.
    Method_CreateFromFunction(&callback, EmptyCallback, nullptr);
    RValue* args[2] = {&array, &callback};
    RValue result;
    for (auto _ : state) Builtin_CallByIndex(nullptr, nullptr, result, 2, index, args);
}
BENCHMARK(BM_ArrayForeachBuiltin)->Unit(benchmark::kMillisecond);

// A 640 x 360 surface of smooth colour ramps, as a rendered frame would be (Mesa offscreen).
void BM_GifAddSurfaceQuality2(benchmark::State& state) {
    std::string error;
    testsupport::GpuWindow window;
    // The window only supplies the device; its size is independent of the 640 x 360 surface made
    // below.
    if (!window.Open(&error, 64, 64)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GR_D3D_InitGraphics();
    std::vector<uint32_t> ramp(640 * 360);
    // The divisors are the largest x, y and x + y (639, 359, 998), so each channel spans 0 to 255
    // without spilling into the next. At x = 320, y = 180 all three come to 127, giving
    // 0xFF7F7F7F.
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x)
            ramp[y * 640 + x] = 0xFF000000u | static_cast<uint32_t>((x * 255 / 639) | ((y * 255 / 359) << 8) |
                                                                    (((x + y) * 255 / 998) << 16));
    const int32_t surface = GR_Surface_Create(640, 360, -1, eSurfaceFormat_RGBA8Unorm);
    GR_Surface_WritePixels(surface, reinterpret_cast<const uint8_t*>(ramp.data()));
    const int32_t open = BuiltinIndex("gif_open");
    const int32_t add = BuiltinIndex("gif_add_surface");
    RValue w(640.0), h(360.0);
    RValue* openArgs[2] = {&w, &h};
    RValue gif;
    Builtin_CallByIndex(nullptr, nullptr, gif, 2, open, openArgs);
    RValue surfaceId(static_cast<double>(surface)), delay(2.0), x(0.0), y(0.0), quality(2.0);
    RValue* addArgs[6] = {&gif, &surfaceId, &delay, &x, &y, &quality};
    RValue result;
    int frames = 0;
    for (auto _ : state) {
        Builtin_CallByIndex(nullptr, nullptr, result, 6, add, addArgs);
        // Closing and reopening happens off the clock. The new handle lands in gif, which addArgs
        // already points to, so the next call uses the new recording.
        if (++frames == 20) {  // keep the recording small
            state.PauseTiming();
            Gif_CloseAll();
            Builtin_CallByIndex(nullptr, nullptr, gif, 2, open, openArgs);
            frames = 0;
            state.ResumeTiming();
        }
    }
    // Runs while the window is still open, since its destructor comes only at the end of the
    // function.
    Gif_CloseAll();
    GR_Surface_FreeAll();
}
BENCHMARK(BM_GifAddSurfaceQuality2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
