// A rollback of 8 frames with 100 managed instances: the saved state of the first frame loaded,
// then 8 steps of the fixture object simulated again, each frame's state saved as a back end
// keeps it. The target is one 16.7 ms frame on one core. The load alone and one step alone are
// reported beside it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rollback/listener.h"
#include "rollback/state_codec.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/compiled_table.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "host/game_step.h"
#include "world/step.h"

#include "rollback_instances.h"
#include "support/bare_world.h"

// The fixture object's step: it walks and bounces inside a band, counts its steps and keeps a
// running sum in its struct.
ZSC_EVENT(rbb_obj, Step, 0) {
    // r0 holds the speed, r1 the number of steps, and hp inside the stats struct the running sum.
    auto* self = static_cast<CInstance*>(self_ptr);
    RValue* speed = self->GetMemberRefByName("r0");
    self->SetPosition(self->x + static_cast<float>(speed->real), self->y);
    // The test follows the move, so an instance can stand outside the band for one step: from 599
    // at speed 2 it reaches 601, the speed becomes -2, and the next step brings it back to 599.
    if (self->x < 0 || self->x > 600) speed->real = -speed->real;
    self->GetMemberRefByName("r1")->real += 1;
    // The sum is skipped when stats holds no object or the object has no hp member.
    if (VXObjectBase* stats = self->GetMemberRefByName("stats")->AsObject())
        if (RValue* hp = stats->FindMemberByName("hp")) hp->real += 0.25;
}

namespace {

const char* const kCode[] = {"zsc_Object_rbb_obj_Step_0"};

// A room of managed instances of one object, with the rollback session set up by hand. The
// constructor changes global state that the destructor puts back, so only one such world should
// exist at a time.
struct RollbackWorld {
    testsupport::BareWorld bare;
    CRoom* room = nullptr;
    bool savedMode = false;

    explicit RollbackWorld(int32_t count) {
        // Read before the mode is overwritten; the destructor restores it last, after the world
        // and tables are gone.
        savedMode = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        Variable_InitTables(0, 0);
        std::vector<std::string> missing;
        Code_SetCompiledTable(Compiled_BuildCodeTable(kCode, 1, &missing), 1);
        Variable_Global_CreateObject(1);
        const int32_t object = Object_Add();
        CObject* o = Object_Find(object);
        o->flags |= OBJECT_FLAG_MANAGED;
        Object_AddEvent(o, EVENT_STEP, 0, new CCode(0));
        room = bare.Enter();
        for (int32_t k = 0; k < count; ++k) {
            // Instances start 5 pixels apart and wrap at 600: instance 99 starts at 495, and
            // instance 120 would start at 0 again.
            CInstance* i = room->CreateInstance(static_cast<float>(k * 5 % 600), 8.0f, object);
            // Seven different values from 1 to 4 take turns: k = 6 gives 4, and k = 7 gives 1
            // again.
            FillManagedInstance(i, (k % 7) * 0.5 + 1);
        }
        Rollback_Session().inputSize = 2;
        Rollback_MakeInputBuffers(2);
        Rollback_SetManagedMode(true);
        Rollback_SetCurrentFrame(0);
    }
    ~RollbackWorld() {
        // Managed mode ends, the frame goes back to -1 and the session is replaced by a fresh one
        // before the room is closed.
        Rollback_SetManagedMode(false);
        Rollback_SetCurrentFrame(-1);
        Rollback_Session() = RollbackSessionState{};
        bare.Close();
        Code_SetCompiledTable(nullptr, 0);
        Variable_FreeTables();
        g_CompiledCodeMode = savedMode;
    }
};

// Holds its own copy of a saved state, so one save can be loaded any number of times after the
// listener's buffers are released.
struct SavedState {
    std::vector<uint8_t> bytes, ids;
    void Take() {
        uint8_t *state = nullptr, *idList = nullptr;
        int32_t size = 0, idSize = 0;
        Rollback::Listener().SaveState(&state, &size, &idList, &idSize);
        bytes.assign(state, state + size);
        ids.assign(idList, idList + idSize);
        // The buffers SaveState hands out are the caller's to give back, and this must wait until
        // both copies are made.
        Rollback::Listener().FreeBuffer(state);
        Rollback::Listener().FreeBuffer(idList);
    }
    bool Load() const {
        return Rollback::Listener().LoadState(bytes.data(), static_cast<int32_t>(bytes.size()), ids.data(),
                                              static_cast<int32_t>(ids.size()));
    }
};

// The step runs under the current frame number and the number moves on afterwards, so the first
// step after set-up runs as frame 0. The session's counter and the current frame are kept equal.
void AdvanceOne() {
    DoAStep();
    RollbackSessionState& s = Rollback_Session();
    ++s.currentFrame;
    Rollback_SetCurrentFrame(s.currentFrame);
}

void BM_RollbackOf8Frames(benchmark::State& state) {
    RollbackWorld world(static_cast<int32_t>(state.range(0)));
    SavedState start;
    // Taken once, outside the timed loop, so each round rolls back to the same state and simulates
    // the same eight frames.
    start.Take();
    SavedState frame;
    for (auto _ : state) {
        if (!start.Load()) state.SkipWithError("the state did not load");
        for (int32_t f = 0; f < 8; ++f) {
            AdvanceOne();
            // Each save overwrites the one before, so the vectors can reuse their storage and only
            // the eighth frame's state remains at the end.
            frame.Take();
        }
        benchmark::DoNotOptimize(frame.bytes.data());
    }
    state.counters["state_bytes"] = static_cast<double>(start.bytes.size());
}
BENCHMARK(BM_RollbackOf8Frames)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_LoadOnly(benchmark::State& state) {
    RollbackWorld world(static_cast<int32_t>(state.range(0)));
    SavedState start;
    start.Take();
    for (auto _ : state)
        if (!start.Load()) state.SkipWithError("the state did not load");
}
BENCHMARK(BM_LoadOnly)->Arg(100)->Unit(benchmark::kMicrosecond);

// Nothing is loaded or saved here: the world simply runs on from round to round, and the bouncing
// keeps the instances near the band however long it runs.
void BM_OneStep(benchmark::State& state) {
    RollbackWorld world(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) AdvanceOne();
}
BENCHMARK(BM_OneStep)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
