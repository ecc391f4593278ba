// The world's per-instance costs against their plain-code floor: one Step pass over 10,000
// instances through the object lists and event dispatch (as it runs frame after frame, and
// after an instance changed state), against calling the same 10,000 compiled functions in a
// loop; and creating then destroying and sweeping 10,000 instances.
#include <benchmark/benchmark.h>

#include <iterator>
#include <vector>

#include "runtime/code.h"
#include "runtime/globals.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step_handlers.h"

#include "runner_main.h"
#include "support/bare_world.h"

namespace {

constexpr int kInstances = 10000;
constexpr int kObjects = 50;

void EmptyStep(VXObjectBase*, VXObjectBase*) { benchmark::ClobberMemory(); }

CompiledScriptEntry g_table[] = {{"zsc_Object_bench_Step_0", reinterpret_cast<void*>(&EmptyStep), nullptr}};

// 50 objects with an empty Step event, a live room, and (optionally) 10,000 instances.
struct World {
    testsupport::BareWorld bare;
    CRoom* room = nullptr;
    std::vector<CInstance*> instances;

    explicit World(bool populate) {
        Variable_InitTables(0, 0);
        g_CompiledCodeMode = true;
        Code_SetCompiledTable(g_table, static_cast<int32_t>(std::size(g_table)));
        Variable_Global_CreateObject(1);
        for (int i = 0; i < kObjects; ++i) Object_AddEvent(Object_Find(Object_Add()), EVENT_STEP, 0, new CCode(0));
        room = bare.Enter();
        if (populate)
            for (int i = 0; i < kInstances; ++i)
                instances.push_back(Command_InstanceCreateDepth(i % kObjects, 0, 0, 0, nullptr, nullptr));
    }
    ~World() {
        bare.Close();
        Code_SetCompiledTable(nullptr, 0);
        Variable_FreeTables();
    }
};

void BM_StepPass_Dispatch(benchmark::State& state) {
    World world(true);
    for (auto _ : state) HandleStep(STEP_NORMAL);
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_StepPass_Dispatch)->Unit(benchmark::kMicrosecond);

// The same pass after an instance changed state since the last one (its deactivated flag set
// and cleared again): the pass reads every instance's state again.
void BM_StepPass_DispatchAfterStateChange(benchmark::State& state) {
    World world(true);
    CInstance* changed = world.instances.back();
    for (auto _ : state) {
        changed->instanceFlags |= IFLAG_DEACTIVATED;
        changed->instanceFlags &= ~IFLAG_DEACTIVATED;
        HandleStep(STEP_NORMAL);
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_StepPass_DispatchAfterStateChange)->Unit(benchmark::kMicrosecond);

// The floor: the same functions called directly, one per instance.
void BM_StepPass_DirectCalls(benchmark::State& state) {
    World world(true);
    std::vector<EventFunction> functions(kInstances, &EmptyStep);
    for (auto _ : state) {
        for (int i = 0; i < kInstances; ++i) functions[static_cast<size_t>(i)](world.instances[static_cast<size_t>(i)], nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_StepPass_DirectCalls)->Unit(benchmark::kMicrosecond);

void BM_CreateDestroySweep(benchmark::State& state) {
    World world(false);
    std::vector<CInstance*> made(kInstances);
    for (auto _ : state) {
        for (int i = 0; i < kInstances; ++i)
            made[static_cast<size_t>(i)] = Command_InstanceCreateDepth(i % kObjects, 0, 0, 0, nullptr, nullptr);
        for (CInstance* instance : made) Command_InstanceDestroy(instance);
        world.room->RemoveDeadInstances(false);
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_CreateDestroySweep)->Unit(benchmark::kMicrosecond);

}  // namespace

ZANTHER_BENCHMARK_MAIN()
