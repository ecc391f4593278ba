// Frame pacing: a room at speed 60 run through the frame loop for five seconds should give 60
// frames a second within 2%. The peer is the plain approach of sleeping a fixed 1/60 s after
// each frame, which drifts by the work and the oversleep of every frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "host/frame_loop.h"
#include "host/game_run.h"
#include "host/main_window.h"
#include "platform/clock.h"
#include "runtime/timing.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/room_switch.h"

namespace {

constexpr int64_t kSpan = 5000000;  // microseconds measured

void Report(benchmark::State& state, int64_t frames, int64_t micros) {
    const double fps = static_cast<double>(frames) * 1e6 / static_cast<double>(micros);
    state.counters["fps"] = fps;
    state.counters["error_pct"] = std::fabs(fps - 60.0) / 60.0 * 100.0;
}

void BM_FrameLoop_Speed60(benchmark::State& state) {
    Object_Init();
    Room_Init();
    World_Install();
    const int32_t room = Room_Add();
    Room_Get(room)->speed = 60;
    RoomOrder_Set(&room, 1);
    FrameLoop_Reset();
    // No renderer presents here, so the vertical blank cannot pace: the wait sleeps.
    MainWindow_SetSleepTiming(true);
    Run_Start();
    for (auto _ : state) {
        Run_Frame();  // settles the wait end on the first frame
        const int64_t start = Timer_GetMicros();
        int64_t frames = 0;
        while (Timer_GetMicros() - start < kSpan) {
            Run_Frame();
            ++frames;
        }
        Report(state, frames, Timer_GetMicros() - start);
    }
    Run_EndGame();
    Room_FreeAll();
    World_Uninstall();
    Object_FreeAll();
    FrameLoop_Reset();
}
BENCHMARK(BM_FrameLoop_Speed60)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FixedSleepPeer_Speed60(benchmark::State& state) {
    for (auto _ : state) {
        const int64_t start = Timer_GetMicros();
        int64_t frames = 0;
        while (Timer_GetMicros() - start < kSpan) {
            Platform_SleepMicros(1000000 / 60);
            ++frames;
        }
        Report(state, frames, Timer_GetMicros() - start);
    }
}
BENCHMARK(BM_FixedSleepPeer_Speed60)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
