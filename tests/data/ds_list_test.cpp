// Lists: growth, positions, marks, sort and shuffle, copies and the built-ins' edge cases.
#include <gtest/gtest.h>

#include "data/ds_list.h"
#include "data/ds_map.h"
#include "ds_fixture.h"
#include "runtime/random.h"

namespace {

using namespace dstest;

class DsLists : public DsTest {
protected:
    double NewList() { return Num(Call("ds_list_create")); }
    CDS_List* Get(double l) { return DsList_Get(static_cast<int32_t>(l)); }
    // Reads the real field without looking at the kind, so it suits lists of plain numbers.
    std::vector<double> Items(double l) {
        std::vector<double> out;
        for (int32_t i = 0; i < Get(l)->Size(); ++i) out.push_back(Get(l)->Get(i)->real);
        return out;
    }
};

TEST_F(DsLists, AddGrowsByAnEighthAtLeastSixteen) {
    CDS_List list;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 200; ++i) {
        list.Add(R(i));
        if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
    }
    // Each step adds an eighth of the capacity, rounded down, but at least 16. Up to 128 the
    // eighth is no more than 16; then 144 + 18 gives 162, 162 + 20 gives 182 and 182 + 22 gives
    // 204, enough for the 200 items.
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204}));
    EXPECT_EQ(list.Get(199)->real, 199);
}

TEST_F(DsLists, AddInsertDeleteReplaceAtTheirBounds) {
    const double l = NewList();
    Call("ds_list_add", {R(l), R(1), R(2), R(3)});
    EXPECT_EQ(Items(l), (std::vector<double>{1, 2, 3}));
    // A call with the handle and no values reports a missing structure even though the list
    // exists.
    EXPECT_EQ(CallError("ds_list_add", {R(l)}), BAD_INDEX);
    Call("ds_list_insert", {R(l), R(3), R(4)});   // at the size: appends
    Call("ds_list_insert", {R(l), R(5), R(9)});   // beyond: nothing
    Call("ds_list_insert", {R(l), R(-1), R(9)});  // negative: nothing
    Call("ds_list_insert", {R(l), R(0), R(0)});
    EXPECT_EQ(Items(l), (std::vector<double>{0, 1, 2, 3, 4}));
    Call("ds_list_delete", {R(l), R(0)});
    // The delete before this left four items, so 4 is one past the end and nothing is removed; the
    // replace at 4 below is ignored in the same way.
    Call("ds_list_delete", {R(l), R(4)});
    Call("ds_list_replace", {R(l), R(1), R(20)});
    Call("ds_list_replace", {R(l), R(4), R(99)});
    EXPECT_EQ(Items(l), (std::vector<double>{1, 20, 3, 4}));
    EXPECT_EQ(Num(Call("ds_list_find_index", {R(l), R(3)})), 2);
    EXPECT_EQ(Num(Call("ds_list_find_index", {R(l), R(7)})), -1);
    for (double at : {-1.0, 4.0}) EXPECT_EQ(Call("ds_list_find_value", {R(l), R(at)}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Num(Call("ds_list_size", {R(l)})), 4);
    EXPECT_EQ(Num(Call("ds_list_empty", {R(l)})), 0);
}

TEST_F(DsLists, SetGrowsTheListWithWhatTheStorageHolds) {
    const double fresh = NewList();
    // Setting index 5 of an empty list makes its size 6. The skipped positions show what the
    // storage held: real values in new storage, but undefined in the next case, where a clear had
    // emptied the slots.
    Call("ds_list_set", {R(fresh), R(5), Str("x")});
    ASSERT_EQ(Get(fresh)->Size(), 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Get(fresh)->Get(i)->kind, KIND_REAL) << i;

    const double cleared = NewList();
    Call("ds_list_add", {R(cleared), R(1), R(2), R(3)});
    Call("ds_list_clear", {R(cleared)});
    Call("ds_list_set", {R(cleared), R(2), R(7)});
    ASSERT_EQ(Get(cleared)->Size(), 3);
    EXPECT_EQ(Get(cleared)->Get(0)->kind, KIND_UNDEFINED);
    EXPECT_EQ(Get(cleared)->Get(1)->kind, KIND_UNDEFINED);

    // A negative index prints a message and returns from ds_list_set, while ds_list_set_pre raises
    // it as a script error. In both cases the size stays 3.
    Call("ds_list_set", {R(cleared), R(-2), R(1)});
    EXPECT_TRUE(debug.Has("LIST 1 index is negative (-2)\n"));
    EXPECT_EQ(Get(cleared)->Size(), 3);
    EXPECT_EQ(CallError("ds_list_set_pre", {R(cleared), R(-2), R(1)}), "DS_LIST index is negative (-2)\n");
    // An index no memory could hold is an error, not the end of the program.
    EXPECT_EQ(CallError("ds_list_set", {R(cleared), R(2000000000), R(1)}), "DS_LIST index is too large (2000000000)\n");
    EXPECT_EQ(Get(cleared)->Size(), 3);

    Call("ds_list_set", {R(cleared), R(0), R(4)});
    // The post form returns the old 4, the pre form the new 10.
    EXPECT_EQ(Num(Call("ds_list_set_post", {R(cleared), R(0), R(9)})), 4);
    EXPECT_EQ(Num(Call("ds_list_set_pre", {R(cleared), R(0), R(10)})), 10);
    EXPECT_EQ(Call("ds_list_set_post", {R(cleared), R(8), R(1)}).kind, KIND_REAL);  // new storage: 0

    // The slot a delete leaves behind holds the real 0, not the item that moved down from it.
    const double shrunk = NewList();
    // Deleting "a" moves "b" and "c" down to positions 0 and 1 and resets slot 2. Setting index 3
    // then brings slot 2 back into the list, where a stale "c" would appear twice.
    Call("ds_list_add", {R(shrunk), Str("a"), Str("b"), Str("c")});
    Call("ds_list_delete", {R(shrunk), R(0)});
    Call("ds_list_set", {R(shrunk), R(3), Str("x")});
    ASSERT_EQ(Get(shrunk)->Size(), 4);
    EXPECT_EQ(Text(Call("ds_list_find_value", {R(shrunk), R(1)})), "c");
    EXPECT_EQ(Get(shrunk)->Get(2)->kind, KIND_REAL);
    EXPECT_EQ(Get(shrunk)->Get(2)->real, 0.0);
}

TEST_F(DsLists, MarksStayInsideAndNestedStructuresGoWithTheList) {
    const double l = NewList();
    const double m = Num(Call("ds_map_create"));
    const double kept = Num(Call("ds_map_create"));
    Call("ds_list_add", {R(l), R(m), R(kept)});
    // A mark belongs to the list item and says that the number in it is the handle of a nested
    // structure. Marking position 5 of a two-item list returns -1 and changes nothing.
    EXPECT_EQ(Call("ds_list_mark_as_map", {R(l), R(0)}).kind, KIND_REAL);
    Call("ds_list_mark_as_map", {R(l), R(1)});
    EXPECT_EQ(Num(Call("ds_list_mark_as_list", {R(l), R(5)})), -1);
    EXPECT_TRUE(Num(Call("ds_list_is_map", {R(l), R(0)})));
    EXPECT_FALSE(Num(Call("ds_list_is_list", {R(l), R(0)})));
    EXPECT_EQ(Call("ds_list_is_map", {R(l), R(9)}).Kind(), KIND_UNDEFINED);
    // The raw kind field is compared here, so the mark must not leak into the value handed to the
    // script.
    EXPECT_EQ(Call("ds_list_find_value", {R(l), R(0)}).kind, KIND_REAL);
    Call("ds_list_delete", {R(l), R(1)});  // deleting does not follow the mark
    EXPECT_EQ(Num(Call("ds_exists", {R(kept), R(1)})), 1);
    // Destroying the list also destroys the map still marked in it. The other map survives,
    // because its item was deleted earlier and deleting does not follow the mark.
    Call("ds_list_destroy", {R(l)});
    EXPECT_EQ(Num(Call("ds_exists", {R(m), R(1)})), 0);
    EXPECT_EQ(Num(Call("ds_exists", {R(kept), R(1)})), 1);
}

TEST_F(DsLists, SortAndShuffle) {
    const double l = NewList();
    Call("ds_list_add", {R(l), R(3), R(1), R(2)});
    Call("ds_list_sort", {R(l), R(1)});
    EXPECT_EQ(Items(l), (std::vector<double>{1, 2, 3}));
    Call("ds_list_sort", {R(l), R(0)});
    EXPECT_EQ(Items(l), (std::vector<double>{3, 2, 1}));

    const double s = NewList();
    for (int i = 0; i < 10; ++i) Call("ds_list_add", {R(s), R(i)});
    RandomState before, after, expected;
    Random_GetState(&before);
    Call("ds_list_shuffle", {R(s)});
    Random_GetState(&after);
    std::vector<double> first = Items(s);
    // Replaying 160 draws from the saved state must end in the same generator state as the
    // shuffle, which fixes how much randomness ten items use up.
    Random_SetState(&before);
    for (int i = 0; i < 160; ++i) Random_Next();  // 80 swaps, two draws each
    Random_GetState(&expected);
    EXPECT_EQ(std::vector<uint32_t>(after.state, after.state + 16),
              std::vector<uint32_t>(expected.state, expected.state + 16));
    EXPECT_EQ(after.index, expected.index);
    // The same seed gives the same order.
    Call("ds_list_sort", {R(s), R(1)});
    // The sort above brings back 0 to 9, since a shuffle starts from the current order; the same
    // seed alone would not repeat the result.
    Random_SetState(&before);
    Call("ds_list_shuffle", {R(s)});
    EXPECT_EQ(Items(s), first);
}

TEST_F(DsLists, CopiesIncludingASelfCopy) {
    const double a = NewList(), b = NewList();
    Call("ds_list_add", {R(a), Str("x"), R(2)});
    Call("ds_list_add", {R(b), R(7), R(8), R(9)});
    // The target's three items are replaced, not added to, so two remain.
    Call("ds_list_copy", {R(b), R(a)});
    ASSERT_EQ(Get(b)->Size(), 2);
    EXPECT_EQ(std::string(Get(b)->Get(0)->AsCStringOrEmpty()), "x");
    // Source and target are the same list, so clearing the target before reading the source would
    // lose the items.
    Call("ds_list_copy", {R(a), R(a)});
    ASSERT_EQ(Get(a)->Size(), 2);
    EXPECT_EQ(std::string(Get(a)->Get(0)->AsCStringOrEmpty()), "x");
    EXPECT_EQ(CallError("ds_list_copy", {R(a), R(30)}), BAD_INDEX);
}

TEST_F(DsLists, EntryPointsAppendAndClear) {
    const int32_t l = DsList_CreateIndex();
    // The integer keeps its 64-bit kind in the list and is not turned into a real.
    DsList_AddInt64(l, 12);
    EXPECT_EQ(Call("ds_list_find_value", {R(l), R(0)}).kind, KIND_INT64);
    Call("ds_list_add", {R(l), R(1), R(2)});
    const int32_t m = DsMap_CreateWithPairs(0);
    // The map goes in already marked. It is the fourth item, after 12, 1 and 2, hence position 3
    // below.
    DsList_AddMapLocked(l, m);
    EXPECT_EQ(Num(Call("ds_list_size", {R(l)})), 4);
    EXPECT_TRUE(Num(Call("ds_list_is_map", {R(l), R(3)})));
    // Clearing follows marks as destroying does, so the nested map is gone while the list itself
    // stays usable.
    DsList_ClearLocked(l);
    EXPECT_EQ(Num(Call("ds_exists", {R(m), R(1)})), 0);
    EXPECT_EQ(ErrorOf([] { DsList_AddInt64(77, 1); }), BAD_INDEX);
    Call("ds_list_destroy", {R(l)});
    // The destroyed list's index is free again and is the next one given out.
    EXPECT_EQ(DsList_CreateIndex(), l);
}

}  // namespace
