// RValue copy-assignment against a plain copy of a 16-byte struct of the same layout (and the
// plain copy with the test of both kinds that any assignment of a tagged value makes, a floor).
// Each iteration assigns one array of 1024 values into another, so nothing can be elided.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/shared_string.h"
#include "runtime/value.h"

namespace {

constexpr size_t kCount = 1024;

struct Plain16 {
    uint64_t bits;
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(Plain16) == sizeof(RValue));

void CountWork(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCount);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCount * sizeof(RValue));
}

void BM_PlainStructCopy(benchmark::State& state) {
    std::vector<Plain16> source(kCount), destination(kCount);
    for (size_t k = 0; k < kCount; ++k) source[k] = Plain16{k, 0, KIND_REAL};
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.data());
        for (size_t k = 0; k < kCount; ++k) destination[k] = source[k];
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    CountWork(state);
}
BENCHMARK(BM_PlainStructCopy);

// Floor: the plain copy with the test every assignment of a tagged value must make first (the
// kinds of both sides, here both read and tested at once), anything but two reals going to a
// call, as RValue's assignment does.
struct TaggedPlain16 : Plain16 {
    __attribute__((noinline)) void AssignOther(const TaggedPlain16& source) {
        bits = source.bits + 1;
        flags = source.flags;
        kind = source.kind;
    }
    TaggedPlain16& operator=(const TaggedPlain16& source) {
        if ((kind | source.kind) == KIND_REAL) [[likely]] {
            __builtin_memcpy(static_cast<void*>(this), &source, sizeof(Plain16));
            return *this;
        }
        AssignOther(source);
        return *this;
    }
};

void BM_PlainStructCopyTestingKindsFloor(benchmark::State& state) {
    std::vector<TaggedPlain16> source(kCount), destination(kCount);
    for (size_t k = 0; k < kCount; ++k) {
        source[k].bits = k;
        source[k].flags = 0;
        source[k].kind = KIND_REAL;
        destination[k].bits = 0;
        destination[k].flags = 0;
        destination[k].kind = KIND_REAL;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.data());
        for (size_t k = 0; k < kCount; ++k) destination[k] = source[k];
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    CountWork(state);
}
BENCHMARK(BM_PlainStructCopyTestingKindsFloor);

void BM_RValueAssignReal(benchmark::State& state) {
    std::vector<RValue> source(kCount), destination(kCount);
    for (size_t k = 0; k < kCount; ++k) {
        source[k] = static_cast<double>(k) * 0.5;
        destination[k] = 0.0;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.data());
        for (size_t k = 0; k < kCount; ++k) destination[k] = source[k];
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    CountWork(state);
}
BENCHMARK(BM_RValueAssignReal);

// Each assignment releases the destination's string (under the string lock) and takes a
// reference on the source's.
void BM_RValueAssignString(benchmark::State& state) {
    std::vector<RValue> source(kCount), destination(kCount);
    for (size_t k = 0; k < kCount; ++k) {
        RValue_SetString(&source[k], ("text " + std::to_string(k)).c_str());
        RValue_SetString(&destination[k], "old");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.data());
        for (size_t k = 0; k < kCount; ++k) destination[k] = source[k];
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    CountWork(state);
}
BENCHMARK(BM_RValueAssignString);

// As above, but every assignment replaces a different record: the destination alternates
// between two sets of strings, so each one drops a reference and takes another.
void BM_RValueAssignStringReplacing(benchmark::State& state) {
    std::vector<RValue> first(kCount), second(kCount), destination(kCount);
    for (size_t k = 0; k < kCount; ++k) {
        RValue_SetString(&first[k], ("text " + std::to_string(k)).c_str());
        RValue_SetString(&second[k], ("other " + std::to_string(k)).c_str());
        RValue_SetString(&destination[k], "old");
    }
    bool useFirst = true;
    for (auto _ : state) {
        const std::vector<RValue>& source = useFirst ? first : second;
        useFirst = !useFirst;
        benchmark::DoNotOptimize(source.data());
        for (size_t k = 0; k < kCount; ++k) destination[k] = source[k];
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    CountWork(state);
}
BENCHMARK(BM_RValueAssignStringReplacing);

}  // namespace

BENCHMARK_MAIN();
