// The main of a benchmark program whose code allocates as the runner's does: the memory manager
// is started first, as the runner starts it, so that small blocks come from its pools.
#pragma once

#include <benchmark/benchmark.h>

#include "runtime/memory_manager.h"

#define ZANTHER_BENCHMARK_MAIN()                                          \
    int main(int argc, char** argv) {                                     \
        MemoryManager::Init();                                            \
        benchmark::Initialize(&argc, argv);                               \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        benchmark::RunSpecifiedBenchmarks();                              \
        benchmark::Shutdown();                                            \
        return 0;                                                         \
    }
