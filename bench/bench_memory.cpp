// The tracked memory manager against the C heap (glibc malloc/free), side by side.
// Small blocks of 16-256 bytes, cycling through 16, 32, 64, 128, 256; one byte of each block
// is written so that both allocators hand out memory that is really used.
//   Pair:  allocate one block and free it at once.
//   Batch: allocate 1000 blocks, then free them all.
// Run with one thread and with four threads allocating at the same time.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "runtime/memory_manager.h"
#include "runner_main.h"

namespace {

constexpr size_t kSizes[5] = {16, 32, 64, 128, 256};
constexpr int kBatch = 1000;

struct Tracked {
    static void* Alloc(size_t n) { return MemoryManager::Alloc(n, __FILE__, __LINE__, false); }
    static void Free(void* p) { MemoryManager::Free(p); }
};

struct CHeap {
    static void* Alloc(size_t n) { return std::malloc(n); }
    static void Free(void* p) { std::free(p); }
};

template <typename Heap>
void BM_Pair(benchmark::State& state) {
    size_t i = static_cast<size_t>(state.thread_index());
    for (auto _ : state) {
        auto* p = static_cast<char*>(Heap::Alloc(kSizes[i++ % 5]));
        p[0] = 1;
        benchmark::DoNotOptimize(p);
        Heap::Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename Heap>
void BM_Batch(benchmark::State& state) {
    void* blocks[kBatch];
    size_t i = static_cast<size_t>(state.thread_index());
    for (auto _ : state) {
        for (auto& b : blocks) {
            b = Heap::Alloc(kSizes[i++ % 5]);
            static_cast<char*>(b)[0] = 1;
        }
        benchmark::DoNotOptimize(blocks);
        for (void* b : blocks) Heap::Free(b);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_Pair<Tracked>)->Name("Pair/MemoryManager")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Pair<CHeap>)->Name("Pair/malloc")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Batch<Tracked>)->Name("Batch1000/MemoryManager")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Batch<CHeap>)->Name("Batch1000/malloc")->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

ZANTHER_BENCHMARK_MAIN()
