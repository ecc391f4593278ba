// Sprites per second through whole frames on the window (Mesa off-screen under
// SDL_VIDEODRIVER=offscreen), 640 x 360, vsync off. Each frame: Start_Frame, a clear, N
// GR_TPageEntry_Draw of 16 x 16 entries of one 256 x 256 page (nearest filtering) at
// ((37i) mod 624, (91i) mod 344), End_Frame with blit and present. N = 0 gives the cost of the
// frames alone. BM_Sprites finishes each frame on the GPU before the next starts; BM_SpritesQueued
// lets frames queue as a game's loop (and the LOVE peer) does, finishing once after the last, so
// the driver rasterises one frame while the next is built. BM_LoveSprites runs the LOVE peer
// (bench/love_sprites/, the same sprites in the same window size and driver, frames queued) in the
// same program.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gl/gpu_device.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "render/texture_page_draw.h"
#include "support/gpu_window.h"
#include "love_peer.h"

namespace {

void SpriteFrames(benchmark::State& state, bool finishEachFrame) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    std::string error;
    testsupport::GpuWindow window;
    if (!window.Open(&error, 640, 360)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GpuDevice* device = window.Device();
    GR_D3D_InitGraphics();
    g_RenderStateManager.SetInterpolation(false);
    std::vector<uint8_t> pixels(256 * 256 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    const int32_t page = GR_Texture_AddFromData(256, 256, pixels.data(), static_cast<int32_t>(pixels.size()));
    std::vector<TPageEntry> entries(16);
    for (int32_t i = 0; i < 16; ++i)
        entries[static_cast<size_t>(i)] = {static_cast<int16_t>((i % 16) * 16), static_cast<int16_t>((i / 4) * 16),
                                           16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(page)};
    auto frame = [&] {
        Start_Frame();
        Graphics::Clear(0xFF402010u, 1.0f, 0, 3);
        for (int32_t i = 0; i < count; ++i)
            GR_TPageEntry_Draw(&entries[static_cast<size_t>(i & 15)], 0, 0, static_cast<float>((37 * i) % 624),
                               static_cast<float>((91 * i) % 344), 1, 1, 0, 0xFFFFFF, 1.0f);
        End_Frame(true, 0, 0);
        if (finishEachFrame) device->Finish();
    };
    frame();
    // The process's CPU time covers the driver's threads too (software GL rasterises on them).
    auto processCpu = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-3;
    };
    const double cpuBefore = processCpu();
    for (auto _ : state) frame();
    device->Finish();
    state.counters["process_cpu_ms_per_frame"] =
        state.iterations() ? (processCpu() - cpuBefore) / static_cast<double>(state.iterations()) : 0.0;
    state.counters["sprites_per_second"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["frames_per_second"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    GR_Texture_FreeAll();
}
void BM_Sprites(benchmark::State& state) {
    SpriteFrames(state, true);
}
void BM_SpritesQueued(benchmark::State& state) {
    SpriteFrames(state, false);
}
BENCHMARK(BM_Sprites)->Arg(0)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpritesQueued)->Arg(0)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
LOVE_PEER_BENCHMARK(BM_LoveSprites, 1000, 10000, 50000);

}  // namespace

BENCHMARK_MAIN();
