// json_stringify (the direct printer) and json_parse of a tree of about 1 MB (structs, arrays, strings and numbers)
// against json-c printing and parsing the same text by itself. Memory is had as in the runner: the
// memory manager is started first, and each parsed tree is collected before the next parse.
#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <string>

#include "data/json.h"
#include "runner_main.h"
#include "runtime/gc.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/variables.h"

namespace {

const std::string& TreeText() {
    static const std::string text = [] {
        std::string t = "[";
        for (int i = 0; t.size() < 1000000; ++i) {
            if (i) t += ",";
            t += "{\"name\":\"item_" + std::to_string(i) + "\",\"value\":" + std::to_string(i) + ".25,\"count\":" +
                 std::to_string(i * 7) + ",\"tags\":[1,2.5,\"t\",true],\"child\":{\"x\":" + std::to_string(i) +
                 ",\"label\":\"child of " + std::to_string(i) + "\"}}";
        }
        return t + "]";
    }();
    return text;
}

void EnsureTables() {
    if (!Variable_TablesExist()) Variable_InitTables(0, 0);
}

// The collector's roots as a loaded game has them (the root container held by the global
// object), so that a collection frees the trees parsed before, as the peer frees its own: the
// next parse then reuses their memory, as it does in a running game.
void EnsureRoots() {
    [[maybe_unused]] static const bool made = [] {
        GC_SetEnabled(true);
        GC_SetNewObjectGeneration(GC_GENERATION_COUNT - 1);
        VXObjectBase* global = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        GCRoots_HoldInGlobal(global);
        GC_SetNewObjectGeneration(0);
        GC_Generation(GC_GENERATION_COUNT - 1).AddRemembered(global);
        return true;
    }();
}

void BM_JsonStringify(benchmark::State& state) {
    EnsureTables();
    RValue tree;
    Json_ParseText(tree, TreeText().c_str());
    std::string text;
    for (auto _ : state) {
        Json_Stringify(tree, false, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TreeText().size()));
}
BENCHMARK(BM_JsonStringify)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_JsonCPrint(benchmark::State& state) {
    json_object* json = json_tokener_parse(TreeText().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(json_object_to_json_string_ext(json, 0));
    }
    json_object_put(json);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TreeText().size()));
}
BENCHMARK(BM_JsonCPrint)->Unit(benchmark::kMillisecond)->Iterations(20);

// Each parse's tree is let go and collected inside the timing, as the peer's is freed.
void BM_JsonParse(benchmark::State& state) {
    EnsureTables();
    EnsureRoots();
    for (auto _ : state) {
        {
            RValue tree;
            Json_ParseText(tree, TreeText().c_str());
            benchmark::DoNotOptimize(tree);
        }
        GC_CollectAll();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TreeText().size()));
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_JsonCParse(benchmark::State& state) {
    for (auto _ : state) {
        json_object* json = json_tokener_parse(TreeText().c_str());
        benchmark::DoNotOptimize(json);
        json_object_put(json);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TreeText().size()));
}
BENCHMARK(BM_JsonCParse)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

ZANTHER_BENCHMARK_MAIN()
