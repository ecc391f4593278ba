// The state work of one sync-test frame for 100 and 500 managed instances with 10 variables each
// (reals, a string, an array, a struct): save, checksum, load, save again. The target at 500 is a
// quarter of a 16.7 ms frame on one core. Also the bytes serialised per second against memcpy of
// the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "rollback/capture.h"
#include "rollback/listener.h"
#include "rollback/state_codec.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/globals.h"
#include "runner_main.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step.h"

#include "rollback_instances.h"
#include "support/bare_world.h"

namespace {

// A room of managed instances whose object has no events: the benchmarks here save and load state
// but never step the world.
struct ManagedWorld {
    testsupport::BareWorld bare;
    CRoom* room = nullptr;

    explicit ManagedWorld(int32_t count) {
        Variable_InitTables(0, 0);
        Variable_Global_CreateObject(1);
        const int32_t object = Object_Add();
        Object_Find(object)->flags |= OBJECT_FLAG_MANAGED;
        room = bare.Enter();
        // Each instance gets its own position and fill value: instance 3 stands at x 3 with 1.5,
        // instance 499 at x 499 with 249.5.
        for (int32_t k = 0; k < count; ++k)
            FillManagedInstance(room->CreateInstance(static_cast<float>(k), 8.0f, object), k * 0.5);
        Rollback_Session().inputSize = 2;
        Rollback_MakeInputBuffers(2);
    }
    ~ManagedWorld() {
        // The session, with its input size, is reset before the room closes, so the next run's
        // world starts from a default one.
        Rollback_Session() = RollbackSessionState{};
        bare.Close();
        Variable_FreeTables();
    }
};

void BM_SyncTestFrameStateWork(benchmark::State& state) {
    ManagedWorld world(static_cast<int32_t>(state.range(0)));
    Rollback::ZNSessionListener& listener = Rollback::Listener();
    for (auto _ : state) {
        uint8_t *bytes = nullptr, *ids = nullptr, *again = nullptr, *againIds = nullptr;
        int32_t size = 0, idSize = 0, againSize = 0, againIdSize = 0;
        listener.SaveState(&bytes, &size, &ids, &idSize);
        benchmark::DoNotOptimize(Rollback_StateChecksum(bytes, static_cast<size_t>(size)));
        // Loads the very bytes just saved, so the second save serialises a state that has been
        // through a load.
        listener.LoadState(bytes, size, ids, idSize);
        listener.SaveState(&again, &againSize, &againIds, &againIdSize);
        benchmark::DoNotOptimize(Rollback_StateChecksum(again, static_cast<size_t>(againSize)));
        // All four buffers belong to this loop and must be freed in each round; their release is
        // part of the measured time.
        listener.FreeBuffer(bytes);
        listener.FreeBuffer(ids);
        listener.FreeBuffer(again);
        listener.FreeBuffer(againIds);
    }
    // Items are instances, so the rates at 100 and 500 can be compared directly although one round
    // handles five times as many.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SyncTestFrameStateWork)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_Serialise(benchmark::State& state) {
    ManagedWorld world(500);
    int64_t bytes = 0;
    for (auto _ : state) {
        // The writer and the id list start empty in each round, so growing their storage is part
        // of the serialising time.
        StateWriter out;
        std::vector<int32_t> ids;
        int32_t count = 0;
        Rollback_WriteManagedInstances(out, &ids, &count);
        // Counts the writer's bytes only; the ids collected beside them are left out, as they are
        // in the memcpy peer's size.
        bytes += static_cast<int64_t>(out.Size());
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Serialise)->Unit(benchmark::kMicrosecond);

// The peer: copying a state's worth of bytes.
void BM_MemcpySameBytes(benchmark::State& state) {
    // Measured by serialising the same 500-instance world once. The inner block closes that world
    // before the copying starts, and only the size is carried out of it.
    size_t size = 0;
    {
        ManagedWorld world(500);
        StateWriter out;
        std::vector<int32_t> ids;
        int32_t count = 0;
        Rollback_WriteManagedInstances(out, &ids, &count);
        size = out.Size();
    }
    // Both vectors are filled here, so their memory has already been written to before the first
    // timed copy.
    std::vector<uint8_t> source(size, 0x5A), target(size);
    for (auto _ : state) {
        memcpy(target.data(), source.data(), size);
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so that it can't drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

ZANTHER_BENCHMARK_MAIN()
