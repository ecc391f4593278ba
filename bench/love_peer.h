// The LOVE peers of the render benchmarks, run from the benchmark program so that one command
// prints both sides: bench/love_sprites/ draws N sprites a frame for a few seconds and prints its
// rate, bench/love_particles/ does the same for N particles. A peer inherits the environment and
// the CPU affinity (SDL_VIDEODRIVER=offscreen, taskset).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if !defined(LOVE_SPRITES_DIR) && !defined(LOVE_PARTICLES_DIR)
#error "LOVE_SPRITES_DIR or LOVE_PARTICLES_DIR names the folder of the LOVE peer program"
#endif

namespace lovepeer {

// One iteration: one run of the peer in folder; its time is the peer's mean frame time. The peer
// prints "<what>_per_second=<rate>".
inline void Run(benchmark::State& state, const char* folder, const std::string& what) {
    const int64_t count = state.range(0);
    const std::string command = "love '" + std::string(folder) + "' " + std::to_string(count) + " 2>/dev/null";
    const std::string key = what + "_per_second=";
    for (auto _ : state) {
        FILE* out = popen(command.c_str(), "r");
        if (!out) {
            state.SkipWithError("the LOVE peer could not be started");
            return;
        }
        char line[512];
        double rate = 0.0;
        while (std::fgets(line, sizeof line, out))
            if (const char* at = std::strstr(line, key.c_str())) rate = std::atof(at + key.size());
        pclose(out);
        if (!(rate > 0.0)) {
            state.SkipWithError("the LOVE peer printed no rate (is LOVE 11.4 installed?)");
            return;
        }
        state.SetIterationTime(static_cast<double>(count) / rate);
        state.counters[what + "_per_second"] = rate;
    }
}

}  // namespace lovepeer

// Registers a peer for the given counts, after the program's own benchmarks.
#define LOVE_PEER_BENCHMARK_OF(name, folder, what, ...)                                                  \
    void name(benchmark::State& state) { lovepeer::Run(state, folder, what); }                          \
    BENCHMARK(name)->ArgsProduct({{__VA_ARGS__}})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)

#ifdef LOVE_SPRITES_DIR
// The sprite peer for the given sprite counts.
#define LOVE_PEER_BENCHMARK(name, ...) LOVE_PEER_BENCHMARK_OF(name, LOVE_SPRITES_DIR, "sprites", __VA_ARGS__)
#endif
