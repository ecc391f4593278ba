// Member reads by variable id on a script struct against std::unordered_map<int, RValue>
// holding the same values under the same ids.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "runtime/object.h"
#include "runtime/variables.h"

namespace {

constexpr int32_t kFirstId = USER_VARIABLE_BASE + 500;

// Ids climb in steps of 3, so a count of 8 gives kFirstId, kFirstId + 3 and so on up to kFirstId +
// 21: distinct, but not a dense run.
std::vector<int32_t> Ids(int count) {
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i) ids.push_back(kFirstId + i * 3);
    return ids;
}

VXObjectBase* MakeStruct(const std::vector<int32_t>& ids) {
    VXObjectBase* s = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    // Member number i holds the real i, the same value the map row stores under that id.
    for (size_t i = 0; i < ids.size(); ++i) *s->GetMemberRef(ids[i]) = static_cast<double>(i);
    return s;
}

void BM_StructGetMember(benchmark::State& state) {
    const auto ids = Ids(static_cast<int>(state.range(0)));
    VXObjectBase* s = MakeStruct(ids);
    size_t i = 0;
    for (auto _ : state) {
        // The result is dereferenced without a null test, which relies on MakeStruct having
        // written each id in this list.
        benchmark::DoNotOptimize(s->GetMember(ids[i])->real);
        // Wrapping by comparison keeps a division out of the timed loop. The list must not be
        // empty; the registered counts are 8 and 64.
        if (++i == ids.size()) i = 0;
    }
    VXObjectBase::Free(s, false);
}

void BM_StructFindMember(benchmark::State& state) {
    const auto ids = Ids(static_cast<int>(state.range(0)));
    VXObjectBase* s = MakeStruct(ids);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s->FindMember(ids[i])->real);
        if (++i == ids.size()) i = 0;
    }
    VXObjectBase::Free(s, false);
}

void BM_UnorderedMapFind(benchmark::State& state) {
    const auto ids = Ids(static_cast<int>(state.range(0)));
    std::unordered_map<int, RValue> map;
    // Filled before timing starts, with each id present, so find below never returns end().
    for (size_t i = 0; i < ids.size(); ++i) map.emplace(ids[i], RValue(static_cast<double>(i)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(ids[i])->second.real);
        if (++i == ids.size()) i = 0;
    }
}

BENCHMARK(BM_StructGetMember)->Arg(8)->Arg(64);
BENCHMARK(BM_StructFindMember)->Arg(8)->Arg(64);
BENCHMARK(BM_UnorderedMapFind)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
