// Stacks, queues and priority queues through their built-ins.
#include <gtest/gtest.h>

#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "ds_fixture.h"
#include "support/builtin_cases.h"
#include "runtime/shared_string.h"

namespace {

using namespace dstest;

class DsSQP : public DsTest {};

TEST_F(DsSQP, StackPushPopTop) {
    const double s = Num(Call("ds_stack_create"));
    Call("ds_stack_push", {R(s), R(1), R(2), R(3)});
    EXPECT_EQ(Num(Call("ds_stack_top", {R(s)})), 3);
    for (double expected : {3, 2, 1}) EXPECT_EQ(Num(Call("ds_stack_pop", {R(s)})), expected);
    EXPECT_EQ(Call("ds_stack_pop", {R(s)}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Call("ds_stack_top", {R(s)}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Num(Call("ds_stack_size", {R(s)})), 0);
    EXPECT_EQ(Num(Call("ds_stack_empty", {R(s)})), 1);
    EXPECT_EQ(CallError("ds_stack_push", {R(s)}), BAD_INDEX);
    Call("ds_stack_push", {R(s), R(4), R(5)});
    const double t = Num(Call("ds_stack_create"));
    Call("ds_stack_copy", {R(t), R(s)});
    Call("ds_stack_copy", {R(s), R(s)});
    EXPECT_EQ(Num(Call("ds_stack_pop", {R(t)})), 5);
    EXPECT_EQ(Num(Call("ds_stack_size", {R(s)})), 2);
    Call("ds_stack_clear", {R(s)});
    EXPECT_EQ(Num(Call("ds_stack_size", {R(s)})), 0);
}

TEST_F(DsSQP, QueueCompactsOnceHalfTheSlotsLieBeforeTheHead) {
    const double q = Num(Call("ds_queue_create"));
    for (int i = 1; i <= 40; ++i) Call("ds_queue_enqueue", {R(q), R(i)});
    CDS_Queue* queue = DsQueue_GetPool(nullptr)[static_cast<int32_t>(q)];
    for (int i = 1; i <= 17; ++i) EXPECT_EQ(Num(Call("ds_queue_dequeue", {R(q)})), i);
    EXPECT_EQ(queue->HeadIndex(), 17);  // above 16 but not above 20: nothing moves
    for (int i = 18; i <= 21; ++i) Call("ds_queue_dequeue", {R(q)});
    EXPECT_EQ(queue->HeadIndex(), 0);
    EXPECT_EQ(queue->TailIndex(), 19);
    EXPECT_EQ(Num(Call("ds_queue_head", {R(q)})), 22);
    EXPECT_EQ(Num(Call("ds_queue_tail", {R(q)})), 40);
    EXPECT_EQ(Num(Call("ds_queue_size", {R(q)})), 19);
    EXPECT_EQ(CallError("ds_queue_enqueue", {R(q)}), "");
    Call("ds_queue_clear", {R(q)});
    EXPECT_EQ(Call("ds_queue_dequeue", {R(q)}).Kind(), KIND_UNDEFINED);
    Call("ds_queue_enqueue", {R(q), R(1), R(2)});
    Call("ds_queue_copy", {R(q), R(q)});
    EXPECT_EQ(Num(Call("ds_queue_size", {R(q)})), 2);
    EXPECT_EQ(Num(Call("ds_queue_dequeue", {R(q)})), 1);
}

// A popped or dequeued string belongs to the result alone.
TEST_F(DsSQP, RemovedStringsAreHandedOver) {
    const double q = Num(Call("ds_queue_create"));
    const double s = Num(Call("ds_stack_create"));
    Call("ds_queue_enqueue", {R(q), Str("moved")});
    Call("ds_stack_push", {R(s), Str("moved")});
    RValue fromQueue = Call("ds_queue_dequeue", {R(q)});
    RValue fromStack = Call("ds_stack_pop", {R(s)});
    ASSERT_EQ(fromQueue.Kind(), KIND_STRING);
    EXPECT_EQ(fromQueue.str->refCount, 1);
    EXPECT_EQ(fromStack.str->refCount, 1);
    EXPECT_EQ(Text(fromStack), "moved");
}

// A priority queue that takes a copy of a shorter one lets go of what its other entries held.
TEST_F(DsSQP, APriorityCopyReleasesTheEntriesItLoses) {
    RValue text = Str("held");
    const double big = Num(Call("ds_priority_create"));
    for (int k = 0; k < 20; ++k) Call("ds_priority_add", {R(big), text, R(k)});
    EXPECT_EQ(text.str->refCount, 21);
    const double small = Num(Call("ds_priority_create"));
    Call("ds_priority_add", {R(small), R(7), R(1)});
    Call("ds_priority_copy", {R(big), R(small)});
    EXPECT_EQ(Num(Call("ds_priority_size", {R(big)})), 1);
    EXPECT_EQ(Num(Call("ds_priority_find_max", {R(big)})), 7);
    EXPECT_EQ(text.str->refCount, 1);
}

// A method made of each priority built-in reports the argument count it is registered with.
TEST_F(DsSQP, PriorityBuiltinsReportTheirRegisteredArgumentCount) {
    const std::pair<const char*, double> cases[] = {
        {"ds_priority_create", 0},          {"ds_priority_destroy", 1},         {"ds_priority_clear", 1},
        {"ds_priority_copy", 2},            {"ds_priority_size", 1},            {"ds_priority_empty", 1},
        {"ds_priority_add", 3},             {"ds_priority_change_priority", 3}, {"ds_priority_find_priority", 2},
        {"ds_priority_delete_value", 2},    {"ds_priority_find_min", 1},        {"ds_priority_find_max", 1},
        {"ds_priority_delete_min", 1},      {"ds_priority_delete_max", 1},      {"ds_priority_write", 1},
        {"ds_priority_read", 2},
    };
    for (const auto& [name, count] : cases) EXPECT_EQ(testsupport::MethodLength(name), count) << name;
}

TEST_F(DsSQP, PriorityTiesGoToTheEarliestEntry) {
    const double p = Num(Call("ds_priority_create"));
    Call("ds_priority_add", {R(p), R(10), R(5)});
    Call("ds_priority_add", {R(p), R(11), R(5)});
    Call("ds_priority_add", {R(p), R(12), R(1)});
    EXPECT_EQ(Num(Call("ds_priority_find_max", {R(p)})), 10);
    EXPECT_EQ(Num(Call("ds_priority_delete_min", {R(p)})), 12);
    EXPECT_EQ(Num(Call("ds_priority_delete_max", {R(p)})), 10);
    EXPECT_EQ(Num(Call("ds_priority_find_max", {R(p)})), 11);
    EXPECT_EQ(Num(Call("ds_priority_find_priority", {R(p), R(11)})), 5);
    EXPECT_EQ(Call("ds_priority_find_priority", {R(p), R(99)}).Kind(), KIND_UNDEFINED);
    Call("ds_priority_change_priority", {R(p), R(99), R(1)});
    Call("ds_priority_add", {R(p), R(11), R(9)});
    Call("ds_priority_change_priority", {R(p), R(11), R(0)});  // the first entry only
    EXPECT_EQ(Num(Call("ds_priority_find_priority", {R(p), R(11)})), 0);
    Call("ds_priority_delete_value", {R(p), R(11)});
    EXPECT_EQ(Num(Call("ds_priority_find_priority", {R(p), R(11)})), 9);
    Call("ds_priority_clear", {R(p)});
    RValue empty = Call("ds_priority_delete_min", {R(p)});
    EXPECT_EQ(empty.kind, KIND_REAL);
    EXPECT_EQ(empty.real, 0);
    EXPECT_EQ(Call("ds_priority_find_min", {R(p)}).Kind(), KIND_UNDEFINED);
    // String priorities order by their bytes.
    Call("ds_priority_add", {R(p), R(1), Str("b")});
    Call("ds_priority_add", {R(p), R(2), Str("a")});
    EXPECT_EQ(Num(Call("ds_priority_find_min", {R(p)})), 2);
    const double copy = Num(Call("ds_priority_create"));
    Call("ds_priority_copy", {R(copy), R(p)});
    Call("ds_priority_copy", {R(p), R(p)});
    EXPECT_EQ(Num(Call("ds_priority_size", {R(copy)})), 2);
    EXPECT_EQ(Num(Call("ds_priority_find_max", {R(p)})), 1);
}

// The lifecycle every kind shares, as one table: a new structure is empty, one item makes it
// not empty, destroying it empties its slot; then every built-in of it reports the bad index,
// except that destroying an emptied map or list slot again is silent.
TEST_F(DsSQP, EveryKindIsEmptyThenNotThenGone) {
    const struct {
        const char* create;
        const char* add;
        std::vector<RValue> item;
        const char* empty;
        const char* size;
        const char* destroy;
        double kind;  // as ds_exists names it
        const char* destroyedAgain;
    } kinds[] = {
        {"ds_stack_create", "ds_stack_push", {R(5)}, "ds_stack_empty", "ds_stack_size", "ds_stack_destroy", 3, BAD_INDEX},
        {"ds_queue_create", "ds_queue_enqueue", {R(5)}, "ds_queue_empty", "ds_queue_size", "ds_queue_destroy", 4,
         BAD_INDEX},
        {"ds_priority_create", "ds_priority_add", {R(5), R(1)}, "ds_priority_empty", "ds_priority_size",
         "ds_priority_destroy", 6, BAD_INDEX},
        {"ds_map_create", "ds_map_add", {Str("k"), R(5)}, "ds_map_empty", "ds_map_size", "ds_map_destroy", 1, ""},
        {"ds_list_create", "ds_list_add", {R(5)}, "ds_list_empty", "ds_list_size", "ds_list_destroy", 2, ""},
    };
    using testsupport::CallCase;
    using testsupport::Outcome;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.create);
        const double first = Num(Call(k.create));
        const double d = Num(Call(k.create));  // a second, so that the first's slot is not the last
        EXPECT_EQ(CallCase(k.empty, {R(d)}), (Outcome{"1", ""}));
        EXPECT_EQ(CallCase(k.size, {R(d)}), (Outcome{"0", ""}));
        std::vector<RValue> args{R(d)};
        args.insert(args.end(), k.item.begin(), k.item.end());
        Call(k.add, args);
        EXPECT_EQ(CallCase(k.empty, {R(d)}), (Outcome{"0", ""}));
        EXPECT_EQ(CallCase(k.size, {R(d)}), (Outcome{"1", ""}));
        EXPECT_EQ(CallCase(k.empty, {R(first)}), (Outcome{"1", ""}));
        EXPECT_EQ(CallCase("ds_exists", {R(d), R(k.kind)}).result, "1");
        EXPECT_EQ(CallCase(k.destroy, {R(d)}), (Outcome{"undefined", ""}));
        EXPECT_EQ(CallCase("ds_exists", {R(d), R(k.kind)}).result, "0");
        EXPECT_EQ(CallCase("ds_exists", {R(first), R(k.kind)}).result, "1");
        EXPECT_EQ(CallError(k.empty, {R(d)}), BAD_INDEX);
        EXPECT_EQ(CallError(k.size, {R(d)}), BAD_INDEX);
        EXPECT_EQ(CallError(k.destroy, {R(d)}), k.destroyedAgain);
        for (double bad : {-1.0, 99999.0}) {  // (below any slot, and past every slot earlier tests made)
            EXPECT_EQ(CallError(k.empty, {R(bad)}), BAD_INDEX) << bad;
            EXPECT_EQ(CallError(k.destroy, {R(bad)}), BAD_INDEX) << bad;
        }
    }
}

}  // namespace

