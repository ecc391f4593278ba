// Live shape particles per second: systems of 10,000 and 50,000 particles of a built-in shape at
// size 0.25 (16 x 16 quads), spread over a 640 x 360 window (vsync off, Mesa off-screen under
// SDL_VIDEODRIVER=offscreen), each frame updated once and drawn: Start_Frame, the clear, the
// system's update and draw, End_Frame with the present. The peer program is
// bench/love_particles/ (LÖVE's particle system with as many particles of a 64 x 64 image), run
// after the program's own benchmarks as LovePeer so that one command prints both sides.
// The update pass alone is compared with a plain loop doing the same arithmetic over the same
// records.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fx/particles.h"
#include "love_peer.h"
#include "render/batcher.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/primitives.h"
#include "render/render_state.h"
#include "render/vertex_format.h"
#include "runtime/random.h"
#include "support/gpu_window.h"

#include "runner_main.h"

namespace {

// A system of count long-lived drifting particles of shape 1 over the window.
int32_t MakeSystem(int32_t count) {
    g_NewFormatGame = true;
    Random_SetSeed(1);
    ParticleSystem_DestroyAll();
    ParticleType_FreeAll();
    const int32_t type = ParticleType_Create();
    ParticleType* t = ParticleType_Get(type);
    t->shape = 1;
    t->sizeMin = t->sizeMax = 0.25f;
    t->lifeMin = t->lifeMax = 1 << 30;
    t->speedMin = 0.1f, t->speedMax = 0.5f;
    t->dirMin = 0, t->dirMax = 360;
    t->alpha1 = 1, t->alpha2 = 0.8f, t->alpha3 = 0.6f;
    const int32_t system = ParticleSystem_Create(-1, true);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, 0, 640, 0, 360, 0, 0);
    ParticleEmitter_Burst(system, emitter, type, count);
    return system;
}

void Frames(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    std::string error;
    testsupport::GpuWindow window;
    if (!window.Open(&error, 640, 360)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GR_D3D_InitGraphics();
    ParticleShapes_Init();
    const int32_t system = MakeSystem(count);
    for (auto _ : state) {
        Start_Frame();
        GR_Draw_Clear(0x402010);
        ParticleSystem_Update(system);
        ParticleSystem_Draw(system, 0xFFFFFF, 1.0f);
        End_Frame(false);
    }
    state.counters["particles_per_second"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    ParticleSystem_DestroyAll();
    ParticleType_FreeAll();
    ParticleShapes_Free();
}

// A floor of the frame rows: the vertices one draw of the system puts in the batch (taken once),
// copied into the batcher each frame between the same clear and present, with no update. What the
// rasteriser does for them a frame of Frames cannot do without; Frames against this is the
// update and the draw's own work.
void FramesQuadsFloor(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    std::string error;
    testsupport::GpuWindow window;
    if (!window.Open(&error, 640, 360)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GR_D3D_InitGraphics();
    ParticleShapes_Init();
    const int32_t system = MakeSystem(count);
    std::vector<uint8_t> vertices;
    Graphics::Texture* texture = nullptr;
    Start_Frame();
    GR_Draw_Clear(0x402010);
    // Room in the batch for every particle, so that the draw stays one batch.
    Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, count * 6);
    Graphics::ReturnVerts(count * 6);
    ParticleSystem_Draw(system, 0xFFFFFF, 1.0f);
    const Graphics::PendingBatch& batch = Graphics::g_PendingBatch;
    vertices.assign(batch.staging, batch.staging + static_cast<size_t>(batch.count) * static_cast<size_t>(batch.stride));
    texture = batch.texture;
    End_Frame(false);
    if (vertices.size() != static_cast<size_t>(count) * 6 * 24) {
        state.SkipWithError("the draw was not one batch of six vertices a particle");
        return;
    }
    for (auto _ : state) {
        Start_Frame();
        GR_Draw_Clear(0x402010);
        for (int32_t q = 0; q < count; ++q) {
            void* v = Graphics::AllocVerts(PR_TRIANGLELIST, texture, VERTEX_TEX_COLOUR_POS, 6);
            std::memcpy(v, &vertices[static_cast<size_t>(q) * 6 * 24], 6 * 24);
        }
        End_Frame(false);
    }
    state.counters["particles_per_second"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    ParticleSystem_DestroyAll();
    ParticleType_FreeAll();
    ParticleShapes_Free();
}

void UpdatePass(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const int32_t system = MakeSystem(count);
    for (auto _ : state) ParticleSystem_Update(system);
    state.counters["particles_per_second"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    ParticleSystem_DestroyAll();
    ParticleType_FreeAll();
}

// The same work written as one plain loop over the records: age, death test, motion, size,
// alpha over the life.
void PlainLoop(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const int32_t system = MakeSystem(count);
    std::vector<Particle> records = ParticleSystem_Get(system)->emitters[0]->particles;
    const ParticleType t = *ParticleType_Get(0);
    for (auto _ : state) {
        for (Particle& p : records) {
            ++p.age;
            if (p.age >= p.lifetime) p.alive = false;
            p.xprev = p.x;
            p.yprev = p.y;
            p.speed = std::max(0.0f, p.speed + t.speedIncr);
            p.direction += t.dirIncr;
            p.orientation += t.angIncr;
            const float r = p.direction * 0.017453292f;
            p.x += std::cos(r) * p.speed;
            p.y -= std::sin(r) * p.speed;
            p.size = std::max(0.0f, p.size + t.sizeIncr);
            const float c = 2.0f * static_cast<float>(p.age) / static_cast<float>(p.lifetime);
            p.alpha = c < 1.0f ? (1.0f - c) * t.alpha1 + c * t.alpha2 : (c - 1.0f) * t.alpha3 + (2.0f - c) * t.alpha2;
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    state.counters["particles_per_second"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    ParticleSystem_DestroyAll();
    ParticleType_FreeAll();
}

}  // namespace

BENCHMARK(Frames)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FramesQuadsFloor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UpdatePass)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLoop)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
LOVE_PEER_BENCHMARK_OF(LovePeer, LOVE_PARTICLES_DIR, "particles", 10000, 50000);
ZANTHER_BENCHMARK_MAIN()
