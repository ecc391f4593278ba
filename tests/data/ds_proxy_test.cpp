// The collector proxy of every structure: made on the first collector-managed value, queuing
// every held value when marked, let go on clear.
#include <gtest/gtest.h>

#include <functional>

#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "ds_fixture.h"
#include "runtime/array.h"
#include "runtime/gc.h"

namespace {

using namespace dstest;

class DsProxies : public DsTest {};

// Searches the collector's work list by address. The list is global, so call this after
// MarkAndQueue and before GC_ResetWorkList empties it.
bool Queued(const VXObjectBase* object) {
    for (int32_t i = 0; i < GC_WorkListCount(); ++i)
        if (GC_WorkListItems()[i].object == object) return true;
    return false;
}

TEST_F(DsProxies, EveryKindQueuesWhatItHoldsAndLetsGoOnClear) {
    struct Case {
        const char* name;
        int32_t kind;
        // Returns a reference to the member itself, so each call sees its present value, also
        // after a clear has nulled it.
        std::function<DS_GCProxy*&()> proxy;
        std::function<void(const RValue&)> storePlain, storeArray;
        std::function<void()> clear;
    };
    CDS_List list;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Grid grid(2, 2);
    CDS_Priority priority;
    // The lambdas hold references to the structures above, which must outlive this table. The
    // array goes in by another route where there is one: past the end of the list, into another
    // grid cell, or as the second argument of the priority queue's Add.
    const Case cases[] = {
        {"list", DS_KIND_LIST, [&]() -> DS_GCProxy*& { return list.m_proxy; }, [&](const RValue& v) { list.Add(v); },
         [&](const RValue& v) { list.Set(3, v, nullptr); }, [&] { list.Clear(); }},
        {"stack", DS_KIND_STACK, [&]() -> DS_GCProxy*& { return stack.m_proxy; }, [&](const RValue& v) { stack.Push(v); },
         [&](const RValue& v) { stack.Push(v); }, [&] { stack.Clear(); }},
        {"queue", DS_KIND_QUEUE, [&]() -> DS_GCProxy*& { return queue.m_proxy; },
         [&](const RValue& v) { queue.Enqueue(v); }, [&](const RValue& v) { queue.Enqueue(v); }, [&] { queue.Clear(); }},
        {"grid", DS_KIND_GRID, [&]() -> DS_GCProxy*& { return grid.m_proxy; },
         [&](const RValue& v) { grid.OpCell(0, 1, 0, 0, v); }, [&](const RValue& v) { grid.OpCell(0, 1, 1, 1, v); },
         [&] { grid.Destroy(); }},
        {"priority", DS_KIND_PRIORITY, [&]() -> DS_GCProxy*& { return priority.m_proxy; },
         [&](const RValue& v) { priority.Add(v, R(1)); }, [&](const RValue& v) { priority.Add(R(2), v); },
         [&] { priority.Clear(); }},
    };
    for (const Case& c : cases) {
        c.storePlain(Str("text"));
        EXPECT_EQ(c.proxy(), nullptr) << c.name;
        RValue array;
        Array_Create(&array, 1);
        c.storeArray(array);
        // Kept in a local because the clear nulls the member, while the old proxy is still
        // examined afterwards.
        DS_GCProxy* proxy = c.proxy();
        ASSERT_NE(proxy, nullptr) << c.name;
        EXPECT_EQ(proxy->dsType, c.kind) << c.name;
        GC_SetEnabled(true);
        ++g_GCCycle;
        EXPECT_TRUE(proxy->MarkAndQueue(nullptr, 0)) << c.name;
        EXPECT_TRUE(Queued(array.arr)) << c.name;
        // Without this reset the array queued by the first pass would still be found by the last
        // check.
        GC_ResetWorkList();
        GC_SetEnabled(false);
        c.clear();
        EXPECT_EQ(c.proxy(), nullptr) << c.name;
        EXPECT_EQ(proxy->dsType, -1) << c.name;
        // A let-go proxy queues nothing.
        GC_SetEnabled(true);
        // The cycle moves on again, so that the proxy is not passed over merely because the first
        // pass had marked it. The array is still alive, which keeps its address valid for the
        // search.
        ++g_GCCycle;
        proxy->MarkAndQueue(nullptr, 0);
        EXPECT_FALSE(Queued(array.arr)) << c.name;
        GC_ResetWorkList();
        GC_SetEnabled(false);
    }
}

}  // namespace
