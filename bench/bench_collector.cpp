// The collector's per-frame pause against the 1 ms frame budget: 100,000 live structs of four
// members held by a global array, 1,000 short-lived structs made every frame, 1,000 frames of
// the automatic step, in both freeing modes, with a forced generation-3 collection beside. And
// a struct member store with the collector on against the same store with it off (and the
// barrier's test alone, the floor of the difference). Beside the
// pauses, the longest stall of a thread that only reads the clock, the floor under the maximum.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "runtime/array.h"
#include "runtime/frame.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/registry.h"
#include "runtime/timing.h"
#include "runtime/variables.h"

#include "runner_main.h"

namespace {

constexpr int32_t kFirstId = USER_VARIABLE_BASE + 900;

VXObjectBase* NewStruct() {
    VXObjectBase* s = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    for (int32_t m = 0; m < 4; ++m) *s->GetMemberRef(kFirstId + m) = static_cast<double>(m);
    return s;
}

// The world of one run: the root container, the global object and its array of live structs.
struct World {
    GCObjectContainer* roots = nullptr;
    VXObjectBase* global = nullptr;
    World() {
        GC_SetEnabled(true);
        GC_Reset();
        roots = new GCObjectContainer();
        GCRoots_SetContainer(roots);
        GC_SetNewObjectGeneration(4);
        global = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        global->PutObject("ObjectContainer", roots);
        GC_SetNewObjectGeneration(0);
        GC_Generation(4).AddRemembered(global);
        g_GCAutoCollect = true;
        RValue holder;
        RefDynamicArrayOfRValue* array = Array_Create(&holder, 100000);
        for (int32_t i = 0; i < 100000; ++i) {
            VXObjectBase* s = NewStruct();
            array->At(i)->obj = s;
            array->At(i)->kind = KIND_OBJECT;
            GC_WriteBarrier(array, s);
        }
        global->PutValue("bench_live", holder);
        // Settle: the live structs reach the older generations as a running game's would.
        for (int g : {0, 1, 2, 3, 4}) GC_Collect(g);
        GC_WaitForThread();
        GC_FlushDeferredFrees();
    }
    ~World() {
        GC_Generation(4).RemoveRemembered(global);
        GC_DropRoots();
        GC_StopThread();
        GC_Reset();
    }
};

void Pauses(benchmark::State& state, bool threaded) {
    for (auto _ : state) {
        World world;
        if (threaded) GC_StartThread();
        g_GCUseThreadRequested = threaded;
        std::vector<int64_t> pauses;
        pauses.reserve(1000);
        for (int frame = 0; frame < 1000; ++frame) {
            for (int i = 0; i < 1000; ++i) NewStruct();
            const int64_t start = Timer_GetMicros();
            GC_Collect(-1);
            pauses.push_back(Timer_GetMicros() - start);
            // A frame's worth of time for the freeing thread, as a paced game gives it.
            if (threaded) Timing_Sleep(2000, false);
        }
        const int64_t forcedStart = Timer_GetMicros();
        GC_Collect(3);
        const int64_t forced = Timer_GetMicros() - forcedStart;
        std::sort(pauses.begin(), pauses.end());
        state.counters["median_us"] = static_cast<double>(pauses[pauses.size() / 2]);
        state.counters["p99_us"] = static_cast<double>(pauses[pauses.size() * 99 / 100]);
        state.counters["max_us"] = static_cast<double>(pauses.back());
        state.counters["limit_us"] = 1000;
        state.counters["forced_gen3_us"] = static_cast<double>(forced);
        g_GCUseThreadRequested = true;
    }
}

// The machine's own floor for the pause row: the longest time a thread spinning on the clock,
// doing nothing else, does not run, over about as long as the pause run takes. A pause can be
// no shorter than a stall that lands in it.
void BM_MachineStallFloor(benchmark::State& state) {
    for (auto _ : state) {
        const int64_t start = Timer_GetMicros();
        int64_t previous = start, longest = 0;
        for (int64_t now = start; now - start < 3000000; now = Timer_GetMicros()) {
            longest = std::max(longest, now - previous);
            previous = now;
        }
        state.counters["max_stall_us"] = static_cast<double>(longest);
    }
}

void BM_CollectorPauseThreaded(benchmark::State& state) { Pauses(state, true); }
void BM_CollectorPauseMainThread(benchmark::State& state) { Pauses(state, false); }

// self.member = a struct, as compiled code stores it: the copy runs the barrier with the
// context's object as source.
void MemberStore(benchmark::State& state, bool collector) {
    GC_SetEnabled(collector);
    VXObjectBase* holder = NewStruct();
    VXObjectBase* value = NewStruct();
    // Argument 1: an older holder, so the barrier's generational part runs (already recorded
    // after the first store); 0: a holder as young as the value, the common case.
    holder->SetGeneration(static_cast<int32_t>(state.range(0)) * 2);
    RValue v;
    v.obj = value;
    v.kind = KIND_OBJECT;
    ContextStack_Push(holder);
    RValue* cell = holder->GetMemberRef(kFirstId + 10);
    for (auto _ : state) {
        *cell = v;
        benchmark::DoNotOptimize(cell->obj);
    }
    ContextStack_Pop(collector ? 1 : 0);
    GC_SetEnabled(true);
}
void BM_MemberStoreCollectorOn(benchmark::State& state) { MemberStore(state, true); }
void BM_MemberStoreCollectorOff(benchmark::State& state) { MemberStore(state, false); }

// Floor: the barrier's own test for the same holder and value with the collector on, and no
// store. What the store with the collector on costs above the store with it off.
void BM_MemberStoreBarrierTestFloor(benchmark::State& state) {
    GC_SetEnabled(true);
    VXObjectBase* holder = NewStruct();
    VXObjectBase* value = NewStruct();
    holder->SetGeneration(static_cast<int32_t>(state.range(0)) * 2);
    RValue v;
    v.obj = value;
    v.kind = KIND_OBJECT;
    ContextStack_Push(holder);
    *holder->GetMemberRef(kFirstId + 10) = v;  // recorded once, as the first store records it
    for (auto _ : state) {
        benchmark::DoNotOptimize(v.obj);
        GC_WriteBarrier(ContextStack_Top(), v.obj);
    }
    ContextStack_Pop(1);
}

BENCHMARK(BM_CollectorPauseThreaded)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineStallFloor)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectorPauseMainThread)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberStoreCollectorOn)->Arg(0)->Arg(1);
BENCHMARK(BM_MemberStoreCollectorOff)->Arg(0)->Arg(1);
BENCHMARK(BM_MemberStoreBarrierTestFloor)->Arg(0)->Arg(1);

}  // namespace

ZANTHER_BENCHMARK_MAIN()
