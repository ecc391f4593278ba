// Shapes against memcpy of the same vertex bytes, side by side (no device: the batch is only
// staged).
//   Circles: 10,000 filled draw_circle shapes at precision 24, each 72 vertices of 16 bytes
//            (11,520,000 bytes), all appended to the open triangle-list batch.
//   Memcpy:  one memcpy of the same 11,520,000 bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/primitives.h"

namespace {

constexpr int kCircles = 10000;
constexpr size_t kPassBytes = static_cast<size_t>(kCircles) * 72 * 16;

void BM_FilledCircles(benchmark::State& state) {
    DrawState_Reset();
    for (auto _ : state) {
        for (int i = 0; i < kCircles; ++i)
            GR_Draw_Circle(static_cast<float>(i % 640), static_cast<float>(i % 360), 8.0f, false);
        benchmark::DoNotOptimize(Graphics::g_PendingBatch.count);
        Graphics::FlushBatch();
    }
    state.SetItemsProcessed(state.iterations() * kCircles);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPassBytes));
}
BENCHMARK(BM_FilledCircles)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State& state) {
    std::vector<uint8_t> from(kPassBytes, 1), to(kPassBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kPassBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPassBytes));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
