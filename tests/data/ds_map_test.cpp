// Maps: keys and their hashes, iteration order, nested structures, the built-ins' results and
// errors, the collector proxy and the engine entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/ds_hash.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "ds_fixture.h"
#include "runtime/array.h"
#include "runtime/crc32.h"
#include "runtime/gc.h"
#include "runtime/object.h"

namespace {

using namespace dstest;
using testsupport::OfKind;

class DsMaps : public DsTest {
protected:
    double NewMap() { return Num(Call("ds_map_create")); }
    // Each step passes the last key back in and gets the neighbour of the first entry equal to it,
    // so the keys must all differ: with two equal keys in a row the second would be handed out
    // without end. Number keys come out in std::to_string form, 5 as "5.000000".
    std::vector<std::string> Walk(double map) {
        std::vector<std::string> keys;
        RValue k = Call("ds_map_find_first", {R(map)});
        while (k.Kind() != KIND_UNDEFINED) {
            keys.push_back(k.Kind() == KIND_STRING ? Text(k) : std::to_string(k.real));
            k = Call("ds_map_find_next", {R(map), k});
        }
        return keys;
    }
};

// A number finds its entry whatever kind it arrives in: int64 5, int32 5 and real 5.0 meet, and so
// do true and 1.0. The two zeros stay apart because a real is hashed over its eight bytes, sign
// bit included. That leaves four entries: 5, true, 0.0 and -0.0.
TEST_F(DsMaps, NumbersOfEveryKindAreOneKeyStringsAndSignedZerosAreNot) {
    const double m = NewMap();
    Call("ds_map_set", {R(m), RValue(int64_t{5}), Str("first")});
    RValue int32Five = OfKind(KIND_INT32, 5);
    EXPECT_EQ(Text(Call("ds_map_find_value", {R(m), int32Five})), "first");
    EXPECT_EQ(Text(Call("ds_map_find_value", {R(m), R(5.0)})), "first");
    EXPECT_EQ(Call("ds_map_find_value", {R(m), Str("5")}).Kind(), KIND_UNDEFINED);
    Call("ds_map_set", {R(m), RValue(true), Str("yes")});
    EXPECT_EQ(Text(Call("ds_map_find_value", {R(m), R(1.0)})), "yes");
    Call("ds_map_set", {R(m), R(0.0), Str("plus")});
    Call("ds_map_set", {R(m), R(-0.0), Str("minus")});
    EXPECT_EQ(Num(Call("ds_map_size", {R(m)})), 4);
    EXPECT_EQ(Text(Call("ds_map_find_value", {R(m), R(-0.0)})), "minus");
}

// Both set forms test the kind of the key and raise an error. ds_map_add makes no such test: the
// null key goes in and the result is 1, as for a new key.
TEST_F(DsMaps, IllegalKeyKindsAreRefusedBySetOnly) {
    const double m = NewMap();
    for (uint32_t kind : {uint32_t{KIND_NULL}, uint32_t{KIND_VEC3}, uint32_t{KIND_ACCESSOR}, uint32_t{KIND_ITERATOR},
                          uint32_t{KIND_UNSET}}) {
        EXPECT_EQ(CallError("ds_map_set", {R(m), OfKind(kind), R(1)}), "Illegal key type for ds_map") << kind;
        EXPECT_EQ(CallError("ds_map_set_pre", {R(m), OfKind(kind), R(1)}), "Illegal key type for ds_map") << kind;
    }
    EXPECT_EQ(Num(Call("ds_map_add", {R(m), OfKind(KIND_NULL), R(1)})), 1);
}

// Add gives 1 when it inserted and 0 when it left an existing value alone. Replace gives 1 when it
// overwrote and 0 when the key was missing, yet it stores the value in that case too.
TEST_F(DsMaps, AddSetReplaceResults) {
    const double m = NewMap();
    EXPECT_EQ(Num(Call("ds_map_add", {R(m), Str("k"), R(1)})), 1);
    EXPECT_EQ(Num(Call("ds_map_add", {R(m), Str("k"), R(2)})), 0);
    EXPECT_EQ(Num(Call("ds_map_find_value", {R(m), Str("k")})), 1);
    EXPECT_EQ(Num(Call("ds_map_replace", {R(m), Str("new"), R(3)})), 0);
    EXPECT_EQ(Num(Call("ds_map_find_value", {R(m), Str("new")})), 3);
    EXPECT_EQ(Num(Call("ds_map_replace", {R(m), Str("new"), R(4)})), 1);
    // ds_map_set_post returns the value held before the call, or the new one if there was none: 7
    // on the fresh key, then 7 again while 8 goes in. ds_map_set_pre returns what it has just
    // written.
    EXPECT_EQ(Num(Call("ds_map_set_post", {R(m), Str("fresh"), R(7)})), 7);
    EXPECT_EQ(Num(Call("ds_map_set_post", {R(m), Str("fresh"), R(8)})), 7);
    EXPECT_EQ(Num(Call("ds_map_set_pre", {R(m), Str("fresh"), R(9)})), 9);
    // set_pre fills its result before the index is tested.
    RValue left;
    EXPECT_EQ(ErrorOf([&] { left = Call("ds_map_set_pre", {R(77), Str("x"), R(5)}); }), BAD_INDEX);
    EXPECT_EQ(Num(Call("ds_map_exists", {R(m), Str("nope")})), 0);
    EXPECT_EQ(Call("ds_map_find_value", {R(m), Str("nope")}).Kind(), KIND_UNDEFINED);
}

TEST_F(DsMaps, IterationFollowsBucketsThenInsertionOrder) {
    // With 256 buckets the bucket is the low byte of the engine CRC.
    ASSERT_LT(CRC32_String("b") & 255, CRC32_String("c") & 255);
    ASSERT_LT(CRC32_String("c") & 255, CRC32_String("a") & 255);
    const double m = NewMap();
    for (const char* k : {"a", "b", "c"}) Call("ds_map_add", {R(m), Str(k), R(0)});
    EXPECT_EQ(Walk(m), (std::vector<std::string>{"b", "c", "a"}));
    // Undefined stands both for the end of the walk and for a key that is not there: "a" is the
    // last key, "zz" is missing.
    EXPECT_EQ(Call("ds_map_find_next", {R(m), Str("a")}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Call("ds_map_find_next", {R(m), Str("zz")}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Call("ds_map_find_previous", {R(m), Str("b")}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Text(Call("ds_map_find_previous", {R(m), Str("a")})), "c");
    EXPECT_EQ(Text(Call("ds_map_find_last", {R(m)})), "a");

    // One bucket: insertion order; a set keeps the place, delete and add moves to the end.
    const double one = Num(Call("ds_map_create", {R(1)}));
    for (const char* k : {"x", "y", "z"}) Call("ds_map_add", {R(one), Str(k), R(0)});
    Call("ds_map_set", {R(one), Str("x"), R(5)});
    EXPECT_EQ(Walk(one), (std::vector<std::string>{"x", "y", "z"}));
    Call("ds_map_delete", {R(one), Str("x")});
    Call("ds_map_add", {R(one), Str("x"), R(6)});
    EXPECT_EQ(Walk(one), (std::vector<std::string>{"y", "z", "x"}));
}

// Long chains are searched through the index beside them; the first match must be the same as
// a chain walk's, also after deletes and with keys that share a hash.
TEST_F(DsMaps, IndexedLookupMatchesTheChainWalk) {
    CDS_Map map(4);
    for (int i = 0; i < 500; ++i) map.Add(Str(("k" + std::to_string(i)).c_str()), R(i));
    // Removes 0, 3, ... 498, which is 167 keys. With only four buckets, kept and deleted keys
    // share long chains.
    for (int i = 0; i < 500; i += 3) map.Delete(Str(("k" + std::to_string(i)).c_str()));
    for (int i = 0; i < 500; ++i) {
        DsMapEntry* e = map.Find(Str(("k" + std::to_string(i)).c_str()));
        if (i % 3 == 0) {
            EXPECT_EQ(e, nullptr) << i;
        } else {
            ASSERT_NE(e, nullptr) << i;
            EXPECT_EQ(e->value.real, i);
        }
    }
    // Two entries with one key (the legacy text form allows it): the first one is found,
    // and after deleting it the second.
    map.InsertUnchecked(Str("twin"), R(1));
    map.InsertUnchecked(Str("twin"), R(2));
    EXPECT_EQ(map.Find(Str("twin"))->value.real, 1);
    map.Delete(Str("twin"));
    EXPECT_EQ(map.Find(Str("twin"))->value.real, 2);
    EXPECT_EQ(map.Size(), 500 - 167 + 1);
}

// Without a second argument the result is a new array, or undefined for an empty map. With one,
// the items are appended to that same array, and an empty map returns it unchanged.
TEST_F(DsMaps, KeysAndValuesToArray) {
    const double m = NewMap();
    EXPECT_EQ(Call("ds_map_keys_to_array", {R(m)}).Kind(), KIND_UNDEFINED);
    RValue empty;
    Array_Create(&empty, 0);
    RValue same = Call("ds_map_keys_to_array", {R(m), empty});
    ASSERT_EQ(same.Kind(), KIND_ARRAY);
    EXPECT_EQ(same.arr, empty.arr);
    EXPECT_EQ(same.arr->length, 0);
    // The map is still empty here, so the argument's type is checked even when there is nothing to
    // copy.
    EXPECT_EQ(CallError("ds_map_keys_to_array", {R(m), R(3)}), "expected array got number\n");
    for (const char* k : {"a", "b", "c"}) Call("ds_map_add", {R(m), Str(k), Str(k)});
    RValue two;
    Array_Create(&two, 2);
    RValue keys = Call("ds_map_keys_to_array", {R(m), two});
    // Two elements were there already, so the three keys take places 2 to 4 in walk order: b, c,
    // a.
    ASSERT_EQ(keys.arr->length, 5);
    EXPECT_EQ(std::string(keys.arr->elements[2].AsCStringOrEmpty()), "b");
    EXPECT_EQ(std::string(keys.arr->elements[4].AsCStringOrEmpty()), "a");
    RValue values = Call("ds_map_values_to_array", {R(m)});
    ASSERT_EQ(values.arr->length, 3);
    EXPECT_EQ(std::string(values.arr->elements[1].AsCStringOrEmpty()), "c");
}

// A mark on the stored value is what ties a list to the map. Destroying the map destroys the lists
// still marked in it, while ds_map_delete drops only the entry, so l goes and kept outlives the
// map.
TEST_F(DsMaps, NestedListsAndMapsGoWithTheirMap) {
    const double m = NewMap();
    const double l = Num(Call("ds_list_create"));
    const double kept = Num(Call("ds_list_create"));
    EXPECT_EQ(Num(Call("ds_map_add_list", {R(m), Str("l"), R(l)})), 1);
    EXPECT_EQ(Num(Call("ds_map_add_list", {R(m), Str("kept"), R(kept)})), 1);
    EXPECT_TRUE(Num(Call("ds_map_is_list", {R(m), Str("l")})));
    EXPECT_FALSE(Num(Call("ds_map_is_map", {R(m), Str("l")})));
    RValue plain = Call("ds_map_find_value", {R(m), Str("l")});
    EXPECT_EQ(plain.kind, KIND_REAL);  // scripts never see the marks
    // Unlike ds_map_find_value, this returns the old value with its mark still on, which shows in
    // the raw kind.
    EXPECT_EQ(Call("ds_map_set_post", {R(m), Str("l"), R(l)}).kind, KIND_REAL | KIND_MARK_LIST);
    Call("ds_map_set", {R(m), Str("l"), R(l)});  // set_post wrote an unmarked value back
    // Puts the mark back; without it the map would hold a bare number and l would still exist
    // after the destroy.
    Call("ds_map_replace_list", {R(m), Str("l"), R(l)});
    Call("ds_map_delete", {R(m), Str("kept")});
    EXPECT_EQ(Num(Call("ds_exists", {R(kept), R(2)})), 1);
    Call("ds_map_destroy", {R(m)});
    EXPECT_EQ(Num(Call("ds_exists", {R(l), R(2)})), 0);
    EXPECT_EQ(Num(Call("ds_exists", {R(kept), R(2)})), 1);
}

// The add forms want an unmarked real that names a live structure, so an int64, a marked real and
// the unused index 9 are refused. ds_map_replace_list does take the int64. A map may be added to
// itself but not used to replace a value in itself. Refused calls store nothing, which leaves "a"
// and "self".
TEST_F(DsMaps, MarkedAddsCheckTheirValue) {
    const double m = NewMap();
    const double l = Num(Call("ds_list_create"));
    EXPECT_EQ(CallError("ds_map_add_list", {R(m), Str("a"), RValue(int64_t(l))}), "Invalid list index for value");
    RValue marked(l);
    marked.kind |= KIND_MARK_LIST;
    EXPECT_EQ(CallError("ds_map_add_list", {R(m), Str("a"), marked}), "Invalid list index for value");
    EXPECT_EQ(CallError("ds_map_add_list", {R(m), Str("a"), R(9)}), "Invalid list index for value");
    EXPECT_EQ(CallError("ds_map_add_map", {R(m), Str("a"), R(9)}), "Invalid map index for value");
    EXPECT_EQ(Num(Call("ds_map_replace_list", {R(m), Str("a"), RValue(int64_t(l))})), 0);
    EXPECT_TRUE(Num(Call("ds_map_is_list", {R(m), Str("a")})));
    EXPECT_EQ(CallError("ds_map_replace_map", {R(m), Str("b"), R(m)}), "Unable to use same map for replace");
    EXPECT_EQ(CallError("ds_map_replace_map", {R(m), Str("b"), R(9)}), "Invalid map index for value");
    EXPECT_EQ(Num(Call("ds_map_add_map", {R(m), Str("self"), R(m)})), 1);
    EXPECT_EQ(Num(Call("ds_map_size", {R(m)})), 2);
}

// Maps marked inside themselves and each other: each is destroyed once, the one being cleared
// never from inside its own clear.
TEST_F(DsMaps, CyclesOfNestedMapsAreDestroyedOnce) {
    // The marks lead from a to a and b, from b to a and c, from c to b and the list l, and from l
    // to itself. A clear that followed them without noting what is already under way would recurse
    // without end.
    const double a = NewMap(), b = NewMap(), c = NewMap();
    Call("ds_map_add_map", {R(a), Str("self"), R(a)});
    Call("ds_map_add_map", {R(a), Str("b"), R(b)});
    Call("ds_map_add_map", {R(b), Str("a"), R(a)});
    Call("ds_map_add_map", {R(b), Str("c"), R(c)});
    Call("ds_map_add_map", {R(c), Str("b"), R(b)});
    const double l = Num(Call("ds_list_create"));
    Call("ds_list_add", {R(l), R(l)});
    Call("ds_list_mark_as_list", {R(l), R(0)});
    Call("ds_map_add_list", {R(c), Str("l"), R(l)});
    // The clear reaches b, c and l through the marks. The way back from b must not destroy a,
    // since a cleared map stays alive and empty.
    Call("ds_map_clear", {R(a)});
    EXPECT_EQ(Num(Call("ds_exists", {R(a), R(1)})), 1);
    EXPECT_EQ(Num(Call("ds_map_size", {R(a)})), 0);
    for (double gone : {b, c}) EXPECT_EQ(Num(Call("ds_exists", {R(gone), R(1)})), 0);
    EXPECT_EQ(Num(Call("ds_exists", {R(l), R(2)})), 0);
    // A new map in a freed slot is not touched by the pass that freed it.
    const double again = NewMap();
    Call("ds_map_add", {R(again), Str("x"), R(1)});
    Call("ds_map_destroy", {R(a)});
    EXPECT_EQ(Num(Call("ds_map_size", {R(again)})), 1);
}

// The target loses its old entries in a copy, so a map copied onto itself must be left alone, or
// its source would be emptied too. Structures nested in the target survive, unlike with
// ds_map_clear.
TEST_F(DsMaps, CopyReplacesTheTargetAndASelfCopyChangesNothing) {
    const double m = NewMap(), n = NewMap();
    const double l = Num(Call("ds_list_create"));
    Call("ds_map_add_list", {R(n), Str("l"), R(l)});
    Call("ds_map_add", {R(m), Str("a"), R(1)});
    Call("ds_map_add", {R(m), Str("b"), Str("two")});
    Call("ds_map_copy", {R(n), R(m)});
    EXPECT_EQ(Num(Call("ds_exists", {R(l), R(2)})), 1);  // emptied without destroying
    EXPECT_EQ(Num(Call("ds_map_size", {R(n)})), 2);
    EXPECT_EQ(Text(Call("ds_map_find_value", {R(n), Str("b")})), "two");
    Call("ds_map_copy", {R(m), R(m)});
    EXPECT_EQ(Num(Call("ds_map_size", {R(m)})), 2);
    EXPECT_EQ(Num(Call("ds_map_find_value", {R(m), Str("a")})), 1);
    EXPECT_EQ(CallError("ds_map_copy", {R(m), R(40)}), BAD_INDEX);
}

TEST_F(DsMaps, BucketCountsBelowOneGetTheDefaultAndHugeOnesAreAnError) {
    for (double count : {0.0, -5.0}) {
        const double m = Num(Call("ds_map_create", {R(count)}));
        ASSERT_NE(DsMap_Get(static_cast<int32_t>(m)), nullptr);
        EXPECT_EQ(DsMap_Get(static_cast<int32_t>(m))->BucketCount(), 256);
        Call("ds_map_add", {R(m), Str("k"), R(1)});
        EXPECT_EQ(Num(Call("ds_map_find_value", {R(m), Str("k")})), 1);
    }
    // The message has to name the built-in and the count asked for; the rest of its wording is
    // left open.
    const std::string error = CallError("ds_map_create", {R(2147483647)});
    EXPECT_NE(error.find("ds_map_create"), std::string::npos) << error;
    EXPECT_NE(error.find("2147483647"), std::string::npos) << error;
}

// A number leaves m_proxy null and the first array fills it. The pointer is kept aside because
// Clear nulls the field, and the old proxy must still be readable then, with its dsType at -1.
TEST_F(DsMaps, ProxyIsMadeForCollectorValuesQueuesThemAndIsLetGoOnClear) {
    CDS_Map map;
    map.Add(Str("s"), R(1));
    EXPECT_EQ(map.m_proxy, nullptr);
    RValue array;
    Array_Create(&array, 1);
    map.Add(Str("arr"), array);
    DS_GCProxy* proxy = map.m_proxy;
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->dsType, DS_KIND_MAP);
    EXPECT_EQ(proxy->objectKind, OBJECT_KIND_CONTAINER);

    GC_SetEnabled(true);
    // A new cycle number makes earlier marks stale, so the first MarkAndQueue returns true and
    // queues the array, and a repeat in the same cycle returns false.
    ++g_GCCycle;
    EXPECT_TRUE(proxy->MarkAndQueue(nullptr, 0));
    bool queued = false;
    for (int32_t i = 0; i < GC_WorkListCount(); ++i)
        queued |= GC_WorkListItems()[i].object == static_cast<VXObjectBase*>(array.arr);
    EXPECT_TRUE(queued);
    EXPECT_FALSE(proxy->MarkAndQueue(nullptr, 0));  // already marked in this cycle
    GC_ResetWorkList();
    GC_SetEnabled(false);

    map.Clear();
    EXPECT_EQ(map.m_proxy, nullptr);
    EXPECT_EQ(proxy->dsType, -1);
    map.Add(Str("again"), array);
    EXPECT_NE(map.m_proxy, nullptr);
}

// The low eight bits are dropped, so addresses 0 to 255 all give 0 + 1 = 1, and two addresses in
// one 256-byte block share a hash.
TEST(DsHashes, PointerKeysHashBits8To39PlusOne) {
    EXPECT_EQ(PtrMap_Hash(nullptr), 1u);
    EXPECT_EQ(PtrMap_Hash(reinterpret_cast<void*>(255)), 1u);
    EXPECT_EQ(PtrMap_Hash(reinterpret_cast<void*>(0x1234500)), PtrMap_Hash(reinterpret_cast<void*>(0x12345FF)));
    // Shifted right by eight this is 0x7FFFFFFF; adding one carries into bit 31 and leaves the
    // lower 31 bits zero.
    EXPECT_EQ(PtrMap_Hash(reinterpret_cast<void*>(0x7FFFFFFF00ull)) & 0x7FFFFFFF, 0u);
    int a = 0;
    EXPECT_TRUE(PtrMap_KeyEquals(&a, &a));
    EXPECT_FALSE(PtrMap_KeyEquals(&a, &a + 1));
}

TEST_F(DsMaps, EngineEntryPoints) {
    // After the count, each pair is a key, a number and a text; the text is null here, so the
    // number is stored. The second "id" does not overwrite the first, hence size 1 and value 3.
    const int32_t m = DsMap_CreateWithPairs(2, "id", 3.0, nullptr, "id", 4.0, nullptr);
    EXPECT_EQ(DsMap_Get(m)->Size(), 1);
    EXPECT_EQ(Num(Call("ds_map_find_value", {R(m), Str("id")})), 3);
    EXPECT_TRUE(DsMap_AddRealLocked(m, "r", 1.5));
    EXPECT_FALSE(DsMap_AddRealLocked(m, "r", 2.5));
    EXPECT_EQ(Num(Call("ds_map_find_value", {R(m), Str("r")})), 1.5);
    EXPECT_TRUE(DsMap_AddStringLocked(m, "s", "text"));
    EXPECT_TRUE(DsMap_AddInt64Locked(m, "i", int64_t{1} << 40));
    EXPECT_EQ(Call("ds_map_find_value", {R(m), Str("i")}).kind, KIND_INT64);
    EXPECT_FALSE(DsMap_AddRealLocked(m + 50, "r", 1));  // no map there: untouched, false
    EXPECT_TRUE(DsMap_AddBool(m, "b", 1));
    EXPECT_EQ(Call("ds_map_find_value", {R(m), Str("b")}).kind, KIND_BOOL);
    EXPECT_FALSE(DsMap_AddReal(m, nullptr, 1));
    EXPECT_FALSE(DsMap_AddReal(-1, "x", 1));

    // A missing list is a runtime error here, whereas a missing map makes the number adds above
    // return false.
    EXPECT_EQ(ErrorOf([&] { DsMap_AddListLocked(m, "l", 30); }), "Invalid list index for value");
    const int32_t l = DsList_CreateIndex();
    DsMap_AddListLocked(m, "l", l);
    EXPECT_TRUE(Num(Call("ds_map_is_list", {R(m), Str("l")})));
    // Builds a chain in which m owns l and l owns inner. Clearing m must destroy both, yet m
    // itself stays until DsMap_Destroy.
    const int32_t inner = DsMap_CreateWithPairs(0);
    DsList_AddMapLocked(l, inner);
    EXPECT_TRUE(Num(Call("ds_list_is_map", {R(l), R(0)})));
    DsMap_ClearLocked(m);
    EXPECT_EQ(DsMap_Get(inner), nullptr);
    EXPECT_EQ(Num(Call("ds_exists", {R(l), R(2)})), 0);
    EXPECT_EQ(ErrorOf([&] { DsMap_ClearLocked(99); }), BAD_INDEX);
    DsMap_Destroy(m);
    EXPECT_EQ(DsMap_Get(m), nullptr);
}

}  // namespace

namespace {
// The map hash takes eight bytes at a time; its values are the engine CRC's.
TEST(DsHashes, SlicedCrcIsTheEngineCrc) {
    std::string text;
    for (int n = 0; n < 70; ++n) {
        EXPECT_EQ(Ds_Crc32(text.data(), text.size()), CRC32_String(text.c_str())) << n;
        EXPECT_EQ(Ds_Crc32(text.data(), text.size()), CRC32_Buffer(text.data(), static_cast<int32_t>(text.size())));
        // The text must hold no zero byte, because CRC32_String would stop there. The first would
        // come at n = 83, where 83 * 37 + 1 = 3072 = 12 * 256, well past the 70 rounds.
        text.push_back(static_cast<char>(n * 37 + 1));
    }
    // A text with a NUL inside hashes as the part before it, as the engine CRC reads texts.
    RValue inner;
    // The NUL sits at offset 3, inside the first eight bytes. In the second text it is at offset
    // 15, the last byte of the second eight.
    RValue_SetString(&inner, "abc\0defghijklmnop", 17);
    EXPECT_EQ(RValue_Hash(&inner), CRC32_String("abc"));
    RValue longer;
    RValue_SetString(&longer, "abcdefghijklmno\0p", 17);
    EXPECT_EQ(RValue_Hash(&longer), CRC32_String("abcdefghijklmno"));
    const double d = 12.5;
    RValue real(d);
    EXPECT_EQ(RValue_Hash(&real), CRC32_Buffer(&d, 8));
    RValue s = testsupport::Str("key");
    EXPECT_EQ(RValue_Hash(&s), CRC32_String("key"));
}

// A string keeps its hash once asked; a record made later in the same memory, by any maker,
// hashes its own text, and a map finds it.
TEST(DsHashes, EveryNewStringHashesItsOwnText) {
    const std::vector<std::function<void(RValue*, const std::string&)>> makers = {
        [](RValue* v, const std::string& t) { RValue_InitString(v, t.c_str()); },
        [](RValue* v, const std::string& t) { RValue_SetString(v, t.c_str(), static_cast<int32_t>(t.size())); },
        [](RValue* v, const std::string& t) {
            // The text is written after the record is made, so a hash taken at creation would
            // cover the wrong bytes.
            char* text = RValue_SetStringToFill(v, static_cast<int32_t>(t.size()));
            std::memcpy(text, t.data(), t.size());
        },
        [](RValue* v, const std::string& t) {  // a concatenation adopts its text block
            RValue_InitString(v, t.substr(0, 1).c_str());
            *v += testsupport::Str(t.substr(1).c_str());
        },
    };
    CDS_Map map;
    for (size_t m = 0; m < makers.size(); ++m) {
        for (int i = 0; i < 40; ++i) {
            // One map serves all the makers, so the maker and round numbers keep its keys
            // distinct. The tail is 0, 300 or 600 characters long, as for i = 3, 4 and 5, which
            // varies the size of the text.
            const std::string text = "k" + std::to_string(m) + "_" + std::to_string(i) + std::string(i % 3 * 300, 'x');
            RValue old;  // hashed and freed: the next record may take its memory
            // The extra "!" gives the old record a different hash, so one left behind in reused
            // memory would fail the comparison below.
            RValue_InitString(&old, (text + "!").c_str());
            RValue_Hash(&old);
            RValue_Free(&old);
            RValue v;
            makers[m](&v, text);
            EXPECT_EQ(RValue_Hash(&v), CRC32_String(text.c_str())) << m << " " << i;
            EXPECT_EQ(RValue_Hash(&v), CRC32_String(text.c_str())) << "asked again";
            map.Set(v, RValue(static_cast<double>(i)), nullptr);
            // The string is freed before the lookup, and the lookup uses a new one with the same
            // text. The map must therefore keep its key alive by itself and match by content.
            RValue_Free(&v);
            RValue again = testsupport::Str(text.c_str());
            ASSERT_NE(map.Find(again), nullptr) << text;
            EXPECT_EQ(map.Find(again)->value.real, i);
        }
    }
}
}  // namespace

namespace {
// FindNext and FindPrevious give the neighbours of the first key that compares equal, in
// iteration order, also when a number key compares equal to a numeric string.
TEST(DsMapWalk, NeighboursOfTheFirstEqualKey) {
    CDS_Map map(4);
    for (int i = 0; i < 60; ++i) map.Add(testsupport::Str(std::to_string(i).c_str()), RValue(i));
    // A plain walk gives the expected answer. The callback cannot stop ForEach, so after a match
    // it passes over the remaining entries, except that with next set the first of them becomes
    // the result. Null means that the key is missing, or that it has no neighbour on that side.
    auto reference = [&](const RValue& key, bool next) -> DsMapEntry* {
        DsMapEntry* previous = nullptr;
        DsMapEntry* found = nullptr;
        bool take = false;
        DsMapEntry* result = nullptr;
        map.ForEach([&](DsMapEntry& e) {
            if (result || found) {
                if (take && !result) result = &e;
                return;
            }
            if (Ds_Compare(&e.Key(), &key) == 0) {
                found = &e;
                if (!next) result = previous;
                take = next;
                return;
            }
            previous = &e;
        });
        return result;
    };
    auto check = [&](const char* label) {
        for (int i = -1; i < 61; ++i) {
            RValue key = testsupport::Str(std::to_string(i).c_str());
            EXPECT_EQ(map.FindNext(key), reference(key, true)) << label << " " << i;
            EXPECT_EQ(map.FindPrevious(key), reference(key, false)) << label << " " << i;
            // The number 7 equals the text "7" in Ds_Compare but is hashed over other bytes, so a
            // search by hash alone would miss these neighbours.
            RValue number(static_cast<double>(i));
            EXPECT_EQ(map.FindNext(number), reference(number, true)) << label << " number " << i;
        }
    };
    check("strings only");
    // Both 7.0 and "7" now match two entries, and whichever comes first in the walk decides the
    // neighbours.
    map.Add(RValue(7.0), RValue(1));  // compares equal to the string "7"
    check("with a number key");
    // Only the number key goes; "7" stays, and the answers must again be those of a map with text
    // keys alone.
    map.Delete(RValue(7.0));
    check("number deleted");
}
}  // namespace
