// Animation-curve channel evaluation against a plain loop: 100,000 evaluations of a cached channel
// of 16 points (linear, catmull-rom and bezier), and the same search and interpolation over a
// std::vector holding the same samples. The ratio of the two is what the channel's rebuild test
// and bookkeeping cost on top of the lookup itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "anim/anim_curve.h"
#include "runtime/gc.h"
#include "runtime/variables.h"

namespace {

constexpr int kEvaluations = 100000;
constexpr int kPoints = 16;

// A channel of the type with 16 points on a wave; evaluated once so its cache is built.
CAnimCurveChannel* MakeChannel(int32_t type) {
    if (!Variable_TablesExist()) Variable_InitTables(0, 0);
    GC_SetEnabled(false);
    auto* channel = new CAnimCurveChannel;
    channel->curveType = type;
    channel->points.assign(kPoints, nullptr);
    for (int i = 0; i < kPoints; ++i) {
        auto* p = new CCurvePoint;
        p->x = static_cast<float>(i) / (kPoints - 1);
        p->value = std::sin(static_cast<float>(i) * 0.7f) * 10.0f;
        p->outDx = 0.02f;
        p->inDx = -0.02f;
        channel->SetPoint(i, p);
    }
    channel->Evaluate(0.0f);
    return channel;
}

// The positions evaluated: spread over 0..1 with a little outside at both ends.
const std::vector<float>& Positions() {
    static const std::vector<float> positions = [] {
        std::vector<float> out(kEvaluations);
        for (int i = 0; i < kEvaluations; ++i) out[i] = static_cast<float>((i * 7919) % 10007) / 10007.0f * 1.1f - 0.05f;
        return out;
    }();
    return positions;
}

// The plain peer: clamp, binary search for the last sample at or before x, interpolate.
float PlainEvaluate(const std::vector<CurveSample>& samples, float x) {
    x = std::min(1.0f, std::max(0.0f, x));
    auto after = std::upper_bound(samples.begin() + 1, samples.end() - 1, x,
                                  [](float v, const CurveSample& s) { return v < s.x; });
    const CurveSample& s0 = *(after - 1);
    const CurveSample& s1 = *after;
    if (s0.x == s1.x) return s0.y;
    return (x - s0.x) / (s1.x - s0.x) * (s1.y - s0.y) + s0.y;
}

void BM_Channel(benchmark::State& state) {
    CAnimCurveChannel* channel = MakeChannel(static_cast<int32_t>(state.range(0)));
    const std::vector<float>& positions = Positions();
    for (auto _ : state) {
        float sum = 0.0f;
        for (float x : positions) sum += channel->Evaluate(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
    state.counters["samples"] = static_cast<double>(channel->samples.size());
}

void BM_PlainVector(benchmark::State& state) {
    CAnimCurveChannel* channel = MakeChannel(static_cast<int32_t>(state.range(0)));
    const std::vector<CurveSample> samples = channel->samples;
    const std::vector<float>& positions = Positions();
    for (auto _ : state) {
        float sum = 0.0f;
        for (float x : positions) sum += PlainEvaluate(samples, x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
    state.counters["samples"] = static_cast<double>(samples.size());
}

// 0 linear, 1 catmull-rom, 2 bezier.
BENCHMARK(BM_Channel)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainVector)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
