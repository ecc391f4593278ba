// Pools, indices, the destroy rules, ds_exists, the lock and the shutdown pass.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_stack_queue.h"
#include "ds_fixture.h"
#include "runtime/context_vars.h"

namespace {

using namespace dstest;

class DsPools : public DsTest {};

// The pool is a local one, so the test empties slots by hand: it deletes the object and nulls the
// pointer. Place looks for such a null slot from the bottom up before it takes a new one.
TEST_F(DsPools, SlotRuleReusesTheLowestFreeIndexAndGrowsBySixteen) {
    DsPool<CDS_List> pool;
    std::vector<int32_t> got;
    for (int i = 0; i < 3; ++i) got.push_back(pool.Place(new CDS_List()));
    EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(pool.capacity, 16);
    delete pool.slots[1];
    pool.slots[1] = nullptr;
    EXPECT_EQ(pool.Place(new CDS_List()), 1);
    delete pool.slots[0];
    delete pool.slots[2];
    pool.slots[0] = pool.slots[2] = nullptr;
    EXPECT_EQ(pool.Place(new CDS_List()), 0);
    EXPECT_EQ(pool.Place(new CDS_List()), 2);
    // The count is of slots ever used, not of live lists, so refilling holes leaves it at 3.
    EXPECT_EQ(pool.count, 3);
    // Fourteen more lists bring the count to 17, one past the first 16 slots, so the capacity goes
    // to 32.
    for (int i = 3; i < 17; ++i) pool.Place(new CDS_List());
    EXPECT_EQ(pool.count, 17);
    EXPECT_EQ(pool.capacity, 32);
    int32_t highest = 0, slots = 0;
    EXPECT_EQ(pool.CountLive(&highest, &slots), 17);
    EXPECT_EQ(highest, 16);
    // Holes below the last live slot lower the count, not the highest index.
    for (int i : {0, 5, 9}) {
        delete pool.slots[i];
        pool.slots[i] = nullptr;
    }
    // 17 lists less the three holes leaves 14, while slot 16 is still live and stays the highest.
    EXPECT_EQ(pool.CountLive(&highest, &slots), 14);
    EXPECT_EQ(highest, 16);
    EXPECT_EQ(slots, 17);
    // The loop also meets the three holes, where deleting a null pointer does nothing. With no
    // live list left, the highest index becomes -1 but the slot count remains 17.
    for (int i = 0; i < pool.count; ++i) {
        delete pool.slots[i];
        pool.slots[i] = nullptr;
    }
    EXPECT_EQ(pool.CountLive(&highest, &slots), 0);
    EXPECT_EQ(highest, -1);
    EXPECT_EQ(slots, 17);
    // The lists are gone by now; the table of pointers is a separate block that the test has to
    // free as well.
    MM_Free(pool.slots);
}

// Each kind numbers its structures from 0 in a pool of its own, so a list, a map and a grid can
// share an index. A script that keeps an index after a destroy may later reach a new structure
// with it.
TEST_F(DsPools, KindsAreIndependentAndDestroyedIndicesComeBack) {
    EXPECT_EQ(Num(Call("ds_list_create")), 0);
    EXPECT_EQ(Num(Call("ds_list_create")), 1);
    EXPECT_EQ(Num(Call("ds_map_create")), 0);
    EXPECT_EQ(Num(Call("ds_grid_create", {R(1), R(1)})), 0);
    Call("ds_list_destroy", {R(1)});
    EXPECT_EQ(Num(Call("ds_list_create")), 1);
    Call("ds_list_destroy", {R(0)});
    EXPECT_EQ(Num(Call("ds_list_create")), 0);
}

// 0.9 becomes 0 and finds the list. The same index under kind 7 or 1 finds nothing, and neither do
// the indices -1 and 5; all of these answer 0 without an error.
TEST_F(DsPools, ExistsTruncatesTheIndexAndNeverReports) {
    EXPECT_EQ(Num(Call("ds_exists", {R(0), R(2)})), 0);
    Call("ds_list_create");
    struct Case {
        double index, kind, expected;
    };
    for (Case c : {Case{0, 2, 1}, Case{0.9, 2, 1}, Case{0, 7, 0}, Case{-1, 2, 0}, Case{0, 1, 0}, Case{5, 2, 0}})
        EXPECT_EQ(Num(Call("ds_exists", {R(c.index), R(c.kind)})), c.expected) << c.index << " " << c.kind;
}

// A call given fewer arguments than it reads sees the missing ones as undefined: the readers say
// so, and a missing value is stored as undefined.
TEST_F(DsPools, MissingArgumentsReadAsUndefined) {
    const double grid = Num(Call("ds_grid_create", {R(2), R(2)}));
    EXPECT_EQ(CallError("ds_exists", {R(0)}), "ds_exists argument 2 incorrect type (undefined) expecting a Number (VXGI32)");
    EXPECT_EQ(CallError("ds_grid_get", {R(grid)}),
              "ds_grid_get argument 2 incorrect type (undefined) expecting a Number (VXGI32)");
    const double map = Num(Call("ds_map_create"));
    Call("ds_map_add", {R(map), Str("k")});
    EXPECT_EQ(Call("ds_map_find_value", {R(map), Str("k")}).Kind(), KIND_UNDEFINED);
}

TEST_F(DsPools, DestroyRulesPerKind) {
    Call("ds_list_create");
    Call("ds_map_create");
    Call("ds_stack_create");
    Call("ds_grid_create", {R(2), R(2)});
    Call("ds_list_destroy", {R(0)});
    Call("ds_map_destroy", {R(0)});
    // Lists and maps: an emptied slot is silent; stacks and grids report it.
    EXPECT_EQ(CallError("ds_list_destroy", {R(0)}), "");
    EXPECT_EQ(CallError("ds_map_destroy", {R(0)}), "");
    // Index 99 was not handed out at all, and that is an error even for lists; only a slot that
    // was used and emptied is passed over in silence.
    EXPECT_EQ(CallError("ds_list_destroy", {R(99)}), BAD_INDEX);
    Call("ds_stack_destroy", {R(0)});
    EXPECT_EQ(CallError("ds_stack_destroy", {R(0)}), BAD_INDEX);
    Call("ds_grid_destroy", {R(0)});
    EXPECT_EQ(CallError("ds_grid_destroy", {R(0)}), BAD_INDEX);
    // Every other built-in reports a bad index.
    for (const char* name : {"ds_list_size", "ds_map_size", "ds_stack_size", "ds_queue_size", "ds_grid_width",
                             "ds_priority_size", "ds_list_clear", "ds_map_write"})
        EXPECT_EQ(CallError(name, {R(0)}), BAD_INDEX) << name;
}

TEST_F(DsPools, SetPrecisionTakesTheAbsoluteValue) {
    Call("ds_set_precision", {R(-0.001)});
    EXPECT_EQ(g_DsPrecision, 0.001);
    const double list = Num(Call("ds_list_create"));
    Call("ds_list_add", {R(list), R(1)});
    // The list holds 1, and 1.0005 is 0.0005 away: within 0.001, so it is found at position 0.
    // With the precision at 1e-8 the same search gives -1.
    EXPECT_EQ(Num(Call("ds_list_find_index", {R(list), R(1.0005)})), 0);
    Call("ds_set_precision", {R(1e-8)});
    EXPECT_EQ(Num(Call("ds_list_find_index", {R(list), R(1.0005)})), -1);
}

TEST_F(DsPools, ShutdownDestroysEverythingAndKeepsSlotCounts) {
    const double map = Num(Call("ds_map_create"));
    const double list = Num(Call("ds_list_create"));
    // The list is now reachable twice, through the map's mark and through its own pool, and the
    // shutdown pass has to cope with both.
    Call("ds_map_add_list", {R(map), Str("l"), R(list)});
    Call("ds_stack_create");
    Call("ds_queue_create");
    Call("ds_priority_create");
    Call("ds_grid_create", {R(3), R(3)});
    // Any value other than -1 would do; it makes the reset checked at the end visible.
    g_AsyncLoadMap = 4;
    int32_t before = 0;
    DsList_CountLive(nullptr, &before);
    DsPools_DestroyAll();
    int32_t highest = 0, slots = 0;
    for (auto count : {DsMap_CountLive, DsList_CountLive, DsStack_CountLive, DsQueue_CountLive, DsGrid_CountLive,
                       DsPriority_CountLive}) {
        // No structure is live, but the slots stay counted, so each kind still reports at least
        // one.
        EXPECT_EQ(count(&highest, &slots), 0);
        EXPECT_EQ(highest, -1);
        EXPECT_GE(slots, 1);
    }
    DsList_CountLive(nullptr, &slots);
    EXPECT_EQ(slots, before);
    EXPECT_EQ(g_AsyncLoadMap, -1);
}

// The lock is recursive and is given back when a runtime error leaves a map built-in.
TEST_F(DsPools, LockIsRecursiveAndReleasedByErrors) {
    {
        DsMutexLock outer;
        DsMutexLock inner;  // the same thread takes it again
        const double map = Num(Call("ds_map_create"));
        Call("ds_map_clear", {R(map)});
    }
    EXPECT_EQ(CallError("ds_map_size", {R(42)}), BAD_INDEX);
    // Another thread has to try the lock: being recursive, it would let this thread in again even
    // if the error had left it held.
    auto taken = std::async(std::launch::async, [] {
        DsMutexLock hold;
        return true;
    });
    ASSERT_EQ(taken.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(taken.get());
}

// Worker threads build event maps while the main thread creates and destroys maps: every map
// lands in a slot of its own.
TEST_F(DsPools, WorkerMapsNeverShareASlot) {
    constexpr int kThreads = 4, kPerThread = 300;
    // Sized before the threads start, so each worker appends to a vector of its own and no lock is
    // needed around it.
    std::vector<std::vector<int32_t>> made(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i)
                made[t].push_back(DsMap_CreateWithPairs(2, "id", double(t * 1000 + i), nullptr, "id", -1.0, nullptr));
        });
    }
    go = true;
    // Creating and destroying in turn keeps opening slots while the workers look for free ones,
    // which is when two threads could pick the same slot.
    for (int i = 0; i < 400; ++i) {
        const double mine = Num(Call("ds_map_create"));
        EXPECT_EQ(Num(Call("ds_map_size", {R(mine)})), 0);  // never a worker's map
        Call("ds_map_add", {R(mine), Str("main"), R(i)});
        Call("ds_map_destroy", {R(mine)});
    }
    // The workers must be done before their index vectors and maps are read.
    for (std::thread& w : workers) w.join();
    std::set<int32_t> seen;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            const int32_t index = made[t][i];
            EXPECT_TRUE(seen.insert(index).second) << index;
            CDS_Map* map = DsMap_Get(index);
            ASSERT_NE(map, nullptr);
            ASSERT_EQ(map->Size(), 1);  // the first of two equal keys wins
            // The id tells who made the map: worker 2 in round 5 wrote 2005. As rounds stay below
            // 1000, no two maps share an id, so a map overwritten by another would show up here.
            EXPECT_EQ(map->Find(Str("id"))->value.real, t * 1000 + i);
        }
    }
}

}  // namespace
