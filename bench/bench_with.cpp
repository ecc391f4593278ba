// `with (s) { total += x; }` over each of 1,000 structs, the way compiled code runs it (one
// with per struct value), against a plain loop reading the same member of the same structs
// with VXObjectBase::FindMember. The difference is the cost of entering and leaving a with.
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/frame.h"
#include "runtime/object.h"
#include "runtime/variables.h"
#include "runtime/with.h"

namespace {

constexpr int kStructs = 1000;
constexpr int32_t kMemberId = USER_VARIABLE_BASE + 7;

struct Structs {
    std::vector<RValue> values;
    Structs() {
        values.reserve(kStructs);
        for (int i = 0; i < kStructs; ++i) {
            VXObjectBase* s = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
            *s->GetMemberRef(kMemberId) = static_cast<double>(i);
            RValue v;
            v.obj = s;
            v.kind = KIND_OBJECT;
            values.push_back(v);
        }
    }
    ~Structs() {
        for (RValue& v : values) VXObjectBase::Free(v.obj, false);
    }
};

void BM_WithPerStruct(benchmark::State& state) {
    Structs structs;
    VXObjectBase* self = nullptr;
    VXObjectBase* other = nullptr;
    for (auto _ : state) {
        double total = 0;
        for (const RValue& s : structs.values) {
            zsc::With(self, other, s, [&] { total += self->FindMember(kMemberId)->real; });
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kStructs);
}

void BM_PlainLoopFindMember(benchmark::State& state) {
    Structs structs;
    for (auto _ : state) {
        double total = 0;
        for (const RValue& s : structs.values) total += s.obj->FindMember(kMemberId)->real;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kStructs);
}

BENCHMARK(BM_WithPerStruct);
BENCHMARK(BM_PlainLoopFindMember);

}  // namespace

BENCHMARK_MAIN();
