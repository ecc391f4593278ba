// CIdHashMap against std::unordered_map<int32_t, RValue>: building a map of n ids and
// looking every id up again, for n = 10^3 and 10^6; and the floor of the lookups, the reads of
// each id's home entry alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/hash_map.h"
#include "runner_main.h"
#include "runtime/value.h"

namespace {

// n distinct ids drawn at random, and the same ids in another random order for lookups.
struct Keys {
    std::vector<int32_t> insert;
    std::vector<int32_t> lookup;
};

const Keys& KeysFor(int64_t n) {
    static std::unordered_map<int64_t, Keys> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    Keys keys;
    std::mt19937 rng(static_cast<uint32_t>(n));
    std::unordered_set<int32_t> seen;
    while (static_cast<int64_t>(keys.insert.size()) < n) {
        int32_t k = static_cast<int32_t>(rng());
        if (seen.insert(k).second) keys.insert.push_back(k);
    }
    keys.lookup = keys.insert;
    std::shuffle(keys.lookup.begin(), keys.lookup.end(), rng);
    return cache.emplace(n, std::move(keys)).first->second;
}

void BM_IdHashMap_Insert(benchmark::State& state) {
    const Keys& keys = KeysFor(state.range(0));
    for (auto _ : state) {
        CIdHashMap<void*> map;
        for (int32_t k : keys.insert) map.Insert(k, reinterpret_cast<void*>(static_cast<intptr_t>(k)));
        benchmark::DoNotOptimize(map.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMap_Insert(benchmark::State& state) {
    const Keys& keys = KeysFor(state.range(0));
    for (auto _ : state) {
        std::unordered_map<int32_t, RValue> map;
        for (int32_t k : keys.insert) map.emplace(k, RValue(static_cast<double>(k)));
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_IdHashMap_Find(benchmark::State& state) {
    const Keys& keys = KeysFor(state.range(0));
    CIdHashMap<void*> map;
    for (int32_t k : keys.insert) map.Insert(k, reinterpret_cast<void*>(static_cast<intptr_t>(k)));
    for (auto _ : state) {
        intptr_t sum = 0;
        for (int32_t k : keys.lookup) sum += reinterpret_cast<intptr_t>(*map.Find(k));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Floor: for every id, the two reads any lookup that checks its key makes of the key's home
// entry (the key, and the value handed back), without a branch, and nothing past the home.
// A third of the ids of a table at this load are not at their home: the lookup proper reads on.
void BM_IdHashMap_HomeEntryReadFloor(benchmark::State& state) {
    const Keys& keys = KeysFor(state.range(0));
    CIdHashMap<void*> map;
    for (int32_t k : keys.insert) map.Insert(k, reinterpret_cast<void*>(static_cast<intptr_t>(k)));
    const CIdHashMap<void*>::Entry* const table = map.Slots();
    const uint32_t mask = static_cast<uint32_t>(map.SlotCount() - 1);
    for (auto _ : state) {
        intptr_t sum = 0;
        for (int32_t k : keys.lookup) {
            const CIdHashMap<void*>::Entry& e = table[static_cast<uint32_t>(CIdHashMap_Hash(k)) & mask];
            sum += reinterpret_cast<intptr_t>(e.value) + (e.key == k);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMap_Find(benchmark::State& state) {
    const Keys& keys = KeysFor(state.range(0));
    std::unordered_map<int32_t, RValue> map;
    for (int32_t k : keys.insert) map.emplace(k, RValue(static_cast<double>(k)));
    for (auto _ : state) {
        double sum = 0;
        for (int32_t k : keys.lookup) sum += map.find(k)->second.real;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_IdHashMap_Insert)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_UnorderedMap_Insert)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_IdHashMap_Find)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_UnorderedMap_Find)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_IdHashMap_HomeEntryReadFloor)->Arg(1000000);

}  // namespace

ZANTHER_BENCHMARK_MAIN()
