// The LOVE peer of the sprite benchmarks, run from the benchmark program so that one command
// prints both sides: bench/love_sprites/ draws N sprites a frame for a few seconds and prints its
// rate. It inherits the environment and the CPU affinity (SDL_VIDEODRIVER=offscreen, taskset).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef LOVE_SPRITES_DIR
#error "LOVE_SPRITES_DIR names the folder of the LOVE peer program"
#endif

namespace lovepeer {

// One iteration: one run of the peer; its time is the peer's mean frame time.
inline void Run(benchmark::State& state) {
    const int64_t count = state.range(0);
    const std::string command = "love '" LOVE_SPRITES_DIR "' " + std::to_string(count) + " 2>/dev/null";
    for (auto _ : state) {
        FILE* out = popen(command.c_str(), "r");
        if (!out) {
            state.SkipWithError("the LOVE peer could not be started");
            return;
        }
        char line[512];
        double rate = 0.0;
        while (std::fgets(line, sizeof line, out))
            if (const char* at = std::strstr(line, "sprites_per_second=")) rate = std::atof(at + 19);
        pclose(out);
        if (!(rate > 0.0)) {
            state.SkipWithError("the LOVE peer printed no rate (is LOVE 11.4 installed?)");
            return;
        }
        state.SetIterationTime(static_cast<double>(count) / rate);
        state.counters["sprites_per_second"] = rate;
    }
}

}  // namespace lovepeer

// Registers the peer for the given sprite counts, after the program's own benchmarks.
#define LOVE_PEER_BENCHMARK(name, ...)                                                                   \
    void name(benchmark::State& state) { lovepeer::Run(state); }                                        \
    BENCHMARK(name)->ArgsProduct({{__VA_ARGS__}})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
