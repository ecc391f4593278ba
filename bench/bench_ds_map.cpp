// CDS_Map against std::unordered_map<std::string, RValue>: setting 10^5 string keys into a
// fresh map and finding each of them again (in another order, through key values of their
// own, so no lookup is answered by sharing the stored string). With the default 256 buckets
// the chains hold about 390 entries each. Also ds_map_find_value through the built-in table
// and a ds_map_find_first / ds_map_find_next walk over 10^4 keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/builtins_ds.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "runtime/call.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "runtime/value.h"

namespace {

// Times a CDS_Map and a std::unordered_map on one shared key set, first in separate benchmarks and
// then side by side in one loop. TheKeys builds that set once per process, and later benchmarks
// read it without changing it, so the two maps get the same texts in the same order. The last two
// benchmarks place a map in the pool and reach it by index through the function table, which adds
// the cost of the call path to the map's own. Finds add up the stored values, so the work has a
// result that the optimizer must keep.
constexpr int kKeys = 100000;

// The four lists are parallel in pairs: insert[i] has the text of text[i], and lookup[i] that of
// lookupText[i]. Keep each pair in step, or the two maps would be asked for different sequences.
struct Keys {
    std::vector<std::string> text;
    std::vector<RValue> insert;  // key values for the sets
    std::vector<RValue> lookup;  // other key values with the same texts, in another order
    std::vector<std::string> lookupText;
};

// The function-local static is filled by the first caller, before that benchmark's timed loop
// starts, so key building is never measured.
const Keys& TheKeys() {
    static Keys keys = [] {
        Keys k;
        // A fixed seed gives the same keys and the same shuffle in every run, which keeps results
        // comparable.
        std::mt19937 rng(7);
        // The index after the last underscore makes each key unique even when the random part
        // repeats: a draw of 42 at i = 5 and again at i = 9 gives key_42_5 and key_42_9. The finds
        // and the walk's count rely on this.
        for (int i = 0; i < kKeys; ++i) k.text.push_back("key_" + std::to_string(rng() % 100000000) + "_" + std::to_string(i));
        for (const std::string& t : k.text) {
            RValue v;
            RValue_InitString(&v, t.c_str());
            k.insert.push_back(v);
        }
        k.lookupText = k.text;
        std::shuffle(k.lookupText.begin(), k.lookupText.end(), rng);
        for (const std::string& t : k.lookupText) {
            RValue v;
            RValue_InitString(&v, t.c_str());
            k.lookup.push_back(v);
        }
        return k;
    }();
    return keys;
}

void BM_DsMap_Set(benchmark::State& state) {
    const Keys& keys = TheKeys();
    const RValue value(1.0);
    for (auto _ : state) {
        // Allocated on the heap so that the delete can sit inside the paused stretch; a local map
        // would be destroyed with the clock running. Construction does count towards the time.
        auto* map = new CDS_Map();
        for (const RValue& k : keys.insert) map->Set(k, value, nullptr);
        benchmark::DoNotOptimize(map->Size());
        state.PauseTiming();
        delete map;  // the map's destruction is not part of the sets
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_UnorderedMap_Set(benchmark::State& state) {
    const Keys& keys = TheKeys();
    const RValue value(1.0);
    for (auto _ : state) {
        auto* map = new std::unordered_map<std::string, RValue>();
        for (const std::string& k : keys.text) (*map)[k] = value;
        benchmark::DoNotOptimize(map->size());
        state.PauseTiming();
        delete map;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_DsMap_Find(benchmark::State& state) {
    const Keys& keys = TheKeys();
    CDS_Map map;
    for (int i = 0; i < kKeys; ++i) map.Set(keys.insert[i], RValue(static_cast<double>(i)), nullptr);
    for (auto _ : state) {
        double sum = 0;
        // The result of Find is dereferenced unchecked, which holds because lookup is a
        // permutation of the inserted texts. Each pass sums 0 to 99999, that is 4999950000, which
        // a double holds exactly.
        for (const RValue& k : keys.lookup) sum += map.Find(k)->value.real;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_UnorderedMap_Find(benchmark::State& state) {
    const Keys& keys = TheKeys();
    std::unordered_map<std::string, RValue> map;
    for (int i = 0; i < kKeys; ++i) map[keys.text[i]] = RValue(static_cast<double>(i));
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& k : keys.lookupText) sum += map.find(k)->second.real;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// Both finds in turn in every iteration, so that both see the same machine load; the counter
// "speedup" is the unordered_map's time over CDS_Map's.
void BM_Find_SameLoadRatio(benchmark::State& state) {
    const Keys& keys = TheKeys();
    CDS_Map map;
    std::unordered_map<std::string, RValue> peer;
    for (int i = 0; i < kKeys; ++i) {
        map.Set(keys.insert[i], RValue(static_cast<double>(i)), nullptr);
        peer[keys.text[i]] = RValue(static_cast<double>(i));
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        double sum = 0;
        for (const RValue& k : keys.lookup) sum += map.Find(k)->value.real;
        auto t1 = std::chrono::steady_clock::now();
        for (const std::string& k : keys.lookupText) sum += peer.find(k)->second.real;
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(sum);
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    // Above 1 means CDS_Map was faster: 30 ms for the peer against 20 ms gives 1.5.
    state.counters["speedup"] = theirs / ours;
    // Seconds over all iterations become nanoseconds for one find: 0.01 s in a single iteration is
    // 1e7 ns over 100000 finds, so 100 ns.
    state.counters["ds_ns_per_find"] = 1e9 * ours / (static_cast<double>(state.iterations()) * kKeys);
    state.counters["std_ns_per_find"] = 1e9 * theirs / (static_cast<double>(state.iterations()) * kKeys);
}

void BM_Set_SameLoadRatio(benchmark::State& state) {
    const Keys& keys = TheKeys();
    const RValue value(1.0);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto* map = new CDS_Map();
        auto* peer = new std::unordered_map<std::string, RValue>();
        // Both maps exist before the first clock reading and are deleted after the last, so the
        // speedup covers the sets alone. The benchmark's own reported time still includes
        // construction and deletion.
        auto t0 = std::chrono::steady_clock::now();
        for (const RValue& k : keys.insert) map->Set(k, value, nullptr);
        auto t1 = std::chrono::steady_clock::now();
        for (const std::string& k : keys.text) (*peer)[k] = value;
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
        delete map;
        delete peer;
    }
    state.counters["speedup"] = theirs / ours;
}

// Looks up a built-in's index by name. Finding ds_exists serves as the test for whether the ds
// built-ins are registered, so only a first call that misses it registers them.
int32_t BuiltinId(const char* name) {
    int32_t id = -1;
    if (!Function_Find("ds_exists", &id)) DsBuiltins_Register();
    Function_Find(name, &id);
    return id;
}

void BM_DsMapFindValue_Builtin(benchmark::State& state) {
    const Keys& keys = TheKeys();
    const int32_t find = BuiltinId("ds_map_find_value");
    auto* map = new CDS_Map();
    for (int i = 0; i < kKeys; ++i) map->Set(keys.insert[i], RValue(static_cast<double>(i)), nullptr);
    // From here the map is addressed by its pool index, passed to the built-in as a real. It is
    // released through DsMap_DestroyIndex, with no delete here.
    const int32_t index = DsMap_Place(map);
    RValue mapArg(static_cast<double>(index));
    RValue result;
    for (auto _ : state) {
        double sum = 0;
        for (const RValue& k : keys.lookup) {
            // The argument array takes non-const pointers while the shared keys are const, so each
            // call gets its own copy; that copy is part of the measured time.
            RValue key(k);
            RValue* args[2] = {&mapArg, &key};
            Builtin_CallByIndex(nullptr, nullptr, result, 2, find, args);
            sum += result.real;
        }
        benchmark::DoNotOptimize(sum);
    }
    DsMap_DestroyIndex(index);
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_DsMapFindNextWalk_Builtin(benchmark::State& state) {
    const int keysInWalk = static_cast<int>(state.range(0));
    const Keys& keys = TheKeys();
    const int32_t first = BuiltinId("ds_map_find_first");
    const int32_t next = BuiltinId("ds_map_find_next");
    auto* map = new CDS_Map();
    for (int i = 0; i < keysInWalk; ++i) map->Set(keys.insert[i], RValue(1.0), nullptr);
    const int32_t index = DsMap_Place(map);
    RValue mapArg(static_cast<double>(index));
    for (auto _ : state) {
        RValue key;
        RValue* firstArgs[1] = {&mapArg};
        Builtin_CallByIndex(nullptr, nullptr, key, 1, first, firstArgs);
        int visited = 0;
        // The walk ends at the first result that is not a string, which works because every key in
        // this map is one.
        while (key.Kind() == KIND_STRING) {
            ++visited;
            // key is also the result slot of the next call, so the current key is copied first to
            // keep argument and result apart.
            RValue current(key);
            RValue* args[2] = {&mapArg, &current};
            Builtin_CallByIndex(nullptr, nullptr, key, 2, next, args);
        }
        // Guards the measurement: a walk that stops early or repeats a key would otherwise report
        // a misleading time.
        if (visited != keysInWalk) state.SkipWithError("walk missed keys");
    }
    DsMap_DestroyIndex(index);
    state.SetItemsProcessed(state.iterations() * keysInWalk);
}

}  // namespace

BENCHMARK(BM_DsMap_Set)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMap_Set)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMap_Find)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMap_Find)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_SameLoadRatio)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Set_SameLoadRatio)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_DsMapFindValue_Builtin)->Unit(benchmark::kMillisecond);
// The argument arrives as state.range(0) and must not exceed kKeys, since the walk's map is filled
// from the first entries of the shared list.
BENCHMARK(BM_DsMapFindNextWalk_Builtin)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
