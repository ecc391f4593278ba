// The vertex batcher against memcpy of the same bytes, side by side.
//   AllocVerts: a pass of 10,000 textured quads, one texture, six 24-byte vertices written
//               into each reservation (1,440,000 bytes), no device (the batch is only staged).
//   Memcpy:     one memcpy of the same 1,440,000 bytes.
//   Flush:      the same pass on the OpenGL device (Mesa off-screen under SDL_VIDEODRIVER=
//               offscreen), flushed and waited for with glFinish: staging, the ring of vertex
//               buffers, the draws.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/gpu_device.h"
#include "render/batcher.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/vertex_format.h"
#include "support/gpu_window.h"

namespace {

constexpr int kQuads = 10000;
constexpr size_t kQuadBytes = 6 * 24;
constexpr size_t kPassBytes = kQuads * kQuadBytes;

// Six vertices of one quad: u, v, colour, x, y, z.
std::vector<uint8_t> QuadVertices() {
    std::vector<uint8_t> v(kQuadBytes);
    const float c[6][4] = {{0, 0, 0, 0}, {8, 0, 1, 0}, {8, 8, 1, 1}, {8, 8, 1, 1}, {0, 8, 0, 1}, {0, 0, 0, 0}};
    const uint32_t white = 0xFFFFFFFFu;
    for (int i = 0; i < 6; ++i) {
        const float uv[2] = {c[i][2], c[i][3]};
        const float xyz[3] = {c[i][0], c[i][1], 0.0f};
        std::memcpy(v.data() + i * 24, uv, 8);
        std::memcpy(v.data() + i * 24 + 8, &white, 4);
        std::memcpy(v.data() + i * 24 + 12, xyz, 12);
    }
    return v;
}

void Pass(Graphics::Texture* texture, const uint8_t* quad) {
    for (int i = 0; i < kQuads; ++i) {
        void* at = Graphics::AllocVerts(PR_TRIANGLELIST, texture, VERTEX_TEX_COLOUR_POS, 6);
        std::memcpy(at, quad, kQuadBytes);
    }
}

void BM_AllocVerts(benchmark::State& state) {
    const std::vector<uint8_t> quad = QuadVertices();
    Graphics::Texture texture;  // never realised: there is no device
    Pass(&texture, quad.data());
    Graphics::FlushBatch();
    for (auto _ : state) {
        Pass(&texture, quad.data());
        benchmark::ClobberMemory();
        Graphics::FlushBatch();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPassBytes));
}
BENCHMARK(BM_AllocVerts)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> source(kPassBytes, 7), destination(kPassBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kPassBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPassBytes));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void BM_Flush(benchmark::State& state) {
    std::string error;
    testsupport::GpuWindow window;
    if (!window.Open(&error, 256, 256)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GpuDevice* device = window.Device();
    Graphics::Texture* target = Graphics::CreateTexture(256, 256, 0, TEXCREATE_RENDER_TARGET, 6);
    Graphics::SetRenderTarget(0, target);
    // Room coordinates: each quad covers 8 x 8 pixels.
    float identity[16];
    Matrix_Identity(identity);
    Graphics::SetMatrix(MATRIX_WORLD, identity);
    GR_D3D_SetViewArea(0.0f, 0.0f, 256.0f, 256.0f, 0.0f);
    std::vector<uint8_t> white(8 * 8 * 4, 0xFF);
    Graphics::Texture* texture = Graphics::CreateTextureFromPixels(white.data(), white.size(), 8, 8, nullptr, 6);
    const std::vector<uint8_t> quad = QuadVertices();
    const int32_t drawsBefore = VertexBuilder_Stats().draws;
    for (auto _ : state) {
        Pass(texture, quad.data());
        Graphics::FlushBatch();
        device->Finish();
        VertexBuilder_NewFrame();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPassBytes));
    state.counters["draws_per_pass"] =
        benchmark::Counter(static_cast<double>(VertexBuilder_Stats().draws - drawsBefore), benchmark::Counter::kAvgIterations);
    Graphics::SetRenderTarget(0, nullptr);
    Graphics::FreeTexture(texture);
    Graphics::FreeTexture(target);
}
BENCHMARK(BM_Flush)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
