#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"

namespace {

VXObjectBase* NewStruct() {
    VXObjectBase* s = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue v;
    v.obj = s;
    v.kind = KIND_OBJECT;
    Struct_InitObject(&v);
    return s;
}

int32_t Id(const char* name) { return Variable_FindOrAdd(name); }

// ---- Member lookup ------------------------------------------------------------------------------

TEST(ScriptObject, MemberLookupThroughPrototypes) {
    VXObjectBase* proto = NewStruct();
    VXObjectBase* s = NewStruct();
    s->prototype = proto;
    proto->PutReal("objtest_shared", 5.0);

    // An absent member read creates an unset own cell; it still does not count as a member.
    RValue* absent = s->GetMember(Id("objtest_absent"));
    ASSERT_NE(absent, nullptr);
    EXPECT_EQ(absent->Kind(), KIND_UNSET);
    EXPECT_EQ(s->FindMember(Id("objtest_absent")), absent);
    EXPECT_EQ(proto->FindMember(Id("objtest_absent")), nullptr);
    EXPECT_FALSE(s->HasMember("objtest_absent"));

    // A prototype's member is read from the prototype, without an own copy.
    RValue* shared = s->GetMember(Id("objtest_shared"));
    EXPECT_EQ(shared, proto->FindMember(Id("objtest_shared")));
    EXPECT_EQ(s->FindMember(Id("objtest_shared")), nullptr);
    EXPECT_DOUBLE_EQ(shared->real, 5.0);

    // Writing makes an own member that hides the prototype's.
    *s->GetMemberRef(Id("objtest_shared")) = 7.0;
    EXPECT_DOUBLE_EQ(s->GetMember(Id("objtest_shared"))->real, 7.0);
    EXPECT_DOUBLE_EQ(proto->FindMember(Id("objtest_shared"))->real, 5.0);
    EXPECT_TRUE(s->HasMember("objtest_shared"));

    VXObjectBase::Free(s, false);
    VXObjectBase::Free(proto, false);
}

// Clearing keeps a member table of up to 8 entries (emptied) and lets a larger one go; either
// way no former member is found again, and the next member starts a table of 8.
TEST(ScriptObject, ClearedMembersAreGoneWhetherTheTableIsKeptOrLetGo) {
    struct Case {
        int members;
        bool tableKept;
    };
    for (const Case c : {Case{3, true}, Case{20, false}}) {
        SCOPED_TRACE(c.members);
        VXObjectBase* s = NewStruct();
        std::vector<int32_t> ids;
        for (int i = 0; i < c.members; ++i) {
            ids.push_back(Id(("objtest_clear_" + std::to_string(i)).c_str()));
            *s->GetMemberRef(ids.back()) = static_cast<double>(i);
        }
        s->ClearMembers(true, nullptr);
        EXPECT_EQ(s->members != nullptr, c.tableKept);
        for (int32_t id : ids) EXPECT_EQ(s->FindMember(id), nullptr);
        EXPECT_EQ(s->GetMember(ids[0])->Kind(), KIND_UNSET) << "a read makes a fresh unset cell";
        ASSERT_NE(s->members, nullptr);
        EXPECT_EQ(s->members->Count(), 1);
        EXPECT_EQ(s->members->Capacity(), 8);
        VXObjectBase::Free(s, false);
    }
}

int g_getterCalls = 0;
VXObjectBase* g_getterSelf = nullptr;
void FortyTwoGetter(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    ++g_getterCalls;
    g_getterSelf = self;
    result = 42.0;
}

TEST(ScriptObject, PropertyMemberReadsThroughItsGetter) {
    VXObjectBase* s = NewStruct();
    VXObjectBase* property = Property_Create(nullptr, FortyTwoGetter, nullptr);
    ASSERT_NE(property, nullptr);
    s->PutObject("objtest_prop", property);
    g_getterCalls = 0;
    g_getterSelf = nullptr;

    RValue* read = s->GetMember(Id("objtest_prop"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Kind(), KIND_REAL);
    EXPECT_DOUBLE_EQ(read->real, 42.0);
    EXPECT_EQ(g_getterCalls, 1);
    EXPECT_EQ(g_getterSelf, s);
    // The member itself still holds the property object.
    EXPECT_EQ(s->FindMember(Id("objtest_prop"))->obj, property);

    VXObjectBase::Free(s, false);
    VXObjectBase::Free(property, false);
}

TEST(ScriptObject, NativeClassesShareOnePrototypeOfProperties) {
    static VXObjectBase* holder = nullptr;  // the class's prototype, made once for the run
    const NativePropertyRecord records[] = {{"objtest_native_value", FortyTwoGetter, nullptr}};
    VXObjectBase* a = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    VXObjectBase* b = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    a->SetupNativeClass(&holder, "TestClass", "[[TestClass]]", records, 1);
    ASSERT_NE(holder, nullptr);
    VXObjectBase* made = holder;
    b->SetupNativeClass(&holder, "TestClass", "[[TestClass]]", records, 1);
    EXPECT_EQ(holder, made) << "the prototype is made once";
    EXPECT_EQ(a->prototype, holder);
    EXPECT_EQ(b->prototype, holder);
    EXPECT_STREQ(a->className, "TestClass");
    EXPECT_STREQ(holder->className, "[[TestClass]]");
    EXPECT_EQ(holder->prototype, nullptr);
    EXPECT_TRUE(a->IsExtensible());
    EXPECT_EQ(a->getOwnHook, JS_GetOwnProperty);

    g_getterCalls = 0;
    RValue* read = b->GetMember(Id("objtest_native_value"));
    EXPECT_EQ(g_getterCalls, 1);
    EXPECT_DOUBLE_EQ(read->real, 42.0);
    EXPECT_EQ(b->FindMember(Id("objtest_native_value")), nullptr) << "read through the prototype";

    // Without a holder only the hooks and the class name are set.
    VXObjectBase* c = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    c->SetupNativeClass(nullptr, "Bare", nullptr, nullptr, 0);
    EXPECT_STREQ(c->className, "Bare");
    EXPECT_EQ(c->prototype, nullptr);
    for (VXObjectBase* o : {a, b, c}) VXObjectBase::Free(o, false);
}

TEST(ScriptObject, AddersDoNothingOnANonExtensibleObject) {
    VXObjectBase* s = NewStruct();
    VXObjectBase* other = NewStruct();
    s->flags &= ~OBJFLAG_EXTENSIBLE;
    RValue text;
    RValue_InitString(&text, "t");
    s->PutString("objtest_a1", "x");
    s->PutValue("objtest_a2", text);
    s->PutInt("objtest_a3", 1);
    s->PutReal("objtest_a4", 1.5);
    s->PutObject("objtest_a5", other);
    s->PutPointer("objtest_a6", s);
    s->PutInt64("objtest_a7", 7);
    s->PutBool("objtest_a8", true);
    for (const char* name : {"objtest_a1", "objtest_a2", "objtest_a3", "objtest_a4", "objtest_a5", "objtest_a6",
                             "objtest_a7", "objtest_a8"}) {
        EXPECT_EQ(s->FindMember(Id(name)), nullptr) << name;
    }
    EXPECT_EQ(text.str->refCount, 1);

    // Extensible again: each adder stores its kind and the attribute flags.
    s->flags |= OBJFLAG_EXTENSIBLE;
    s->PutValue("objtest_a2", text, 7);
    s->PutInt64("objtest_a7", 7, 4);
    s->PutBool("objtest_a8", true);
    s->PutString("objtest_a1", "x");
    EXPECT_EQ(text.str->refCount, 2);
    EXPECT_EQ(s->FindMember(Id("objtest_a2"))->flags, 7u);
    EXPECT_EQ(s->FindMember(Id("objtest_a7"))->Kind(), KIND_INT64);
    EXPECT_EQ(s->FindMember(Id("objtest_a7"))->flags, 4u);
    EXPECT_EQ(s->FindMember(Id("objtest_a8"))->Kind(), KIND_BOOL);
    EXPECT_STREQ(s->FindMember(Id("objtest_a1"))->AsCString(), "x");
    // Storing a member's own text again must not read a released string.
    s->PutString("objtest_a1", s->FindMember(Id("objtest_a1"))->AsCString());
    EXPECT_STREQ(s->FindMember(Id("objtest_a1"))->AsCString(), "x");

    VXObjectBase::Free(s, false);
    EXPECT_EQ(text.str->refCount, 1);
    VXObjectBase::Free(other, false);
}

// A member starts with no flags: its attributes are none and it owns no pointer, also when its
// cell is one the pool had never handed out (whose filler reads as flags).
TEST(ScriptObject, NewMembersStartWithoutFlagsInUntouchedCells) {
    VXObjectBase* s = NewStruct();
    // Take cells until one comes from the untouched part of a block (the free list runs out first
    // at the latest), and give it back last so that the next member is made in it.
    std::vector<RValue*> taken;
    RValue* untouched = nullptr;
    while (!untouched && taken.size() < 10000000) {
        RValue* cell = MemberCellPool_Alloc();
        if (cell->flags == 0x78787878u)
            untouched = cell;
        else
            taken.push_back(cell);
    }
    ASSERT_NE(untouched, nullptr);
    for (RValue* cell : taken) MemberCellPool_Return(cell, nullptr);
    MemberCellPool_Return(untouched, nullptr);

    RValue* read = s->GetMember(Id("objtest_fresh"));
    ASSERT_EQ(read, untouched);
    EXPECT_EQ(read->Kind(), KIND_UNSET);
    EXPECT_EQ(read->flags, 0u);
    // An indexed write makes it an array in place; the protocol reads its flags as they are.
    const RValue one(1.0);
    ASSERT_TRUE(Variable_SetValue(s, Id("objtest_fresh"), 0, &one));
    RValue own;
    JS_GetOwnProperty(s, &own, "objtest_fresh");
    EXPECT_EQ(own.Kind(), KIND_ARRAY);
    EXPECT_EQ(own.flags, 0u);
    VXObjectBase::Free(s, false);
}

TEST(ScriptObject, ClearMembersKeepsOnlySmallTables) {
    RValue text;
    RValue_InitString(&text, "kept?");
    struct Case {
        int members;
        bool keep;
        bool tableStays;
    };
    for (const Case& c : {Case{3, true, true}, Case{3, false, false}, Case{20, true, false}}) {
        VXObjectBase* s = NewStruct();
        for (int i = 0; i < c.members; ++i) s->PutReal(("objtest_m" + std::to_string(i)).c_str(), i);
        s->PutValue("objtest_text", text);
        ASSERT_EQ(text.str->refCount, 2);
        const int64_t freeBefore = MemberCellPool_FreeBytes();

        s->ClearMembers(c.keep, nullptr);
        EXPECT_EQ(text.str->refCount, 1) << "members' strings are released";
        EXPECT_EQ(MemberCellPool_FreeBytes(), freeBefore + 16 * (c.members + 1)) << "cells go back to the pool";
        EXPECT_EQ(s->prototype, nullptr);
        EXPECT_EQ(s->members != nullptr, c.tableStays) << c.members << " members, keep " << c.keep;
        if (s->members) {
            EXPECT_EQ(s->members->Count(), 0);
        }
        VXObjectBase::Free(s, false);
    }
}

TEST(ScriptObject, ClearMembersIntoADeferredListLeavesStringsForTheMainThread) {
    VXObjectBase* s = NewStruct();
    RValue text;
    RValue_InitString(&text, "later");
    s->PutValue("objtest_dtext", text);
    s->PutReal("objtest_dreal", 1.0);
    RValue* textCell = s->FindMember(Id("objtest_dtext"));
    RValue* realCell = s->FindMember(Id("objtest_dreal"));
    {
        DeferredFreeList list;
        s->ClearMembers(false, &list);
        ASSERT_EQ(list.valueCount, 1);
        EXPECT_EQ(list.values[0], textCell);
        EXPECT_EQ(list.valueIsMemberCell[0], 1);
        EXPECT_EQ(text.str->refCount, 2) << "the string waits for the main thread";
        EXPECT_EQ(list.cellFirst, realCell);
        EXPECT_EQ(list.cellLast, realCell);
        // What the main thread does with the list: release, then give the cells back.
        RValue_Free(textCell);
        textCell->kind = KIND_UNSET;
        MemberCellPool_Return(textCell, nullptr);
        for (RValue* cell = list.cellFirst; cell;) {
            RValue* next = static_cast<RValue*>(cell->ptr);
            MemberCellPool_Return(cell, nullptr);
            if (cell == list.cellLast) break;
            cell = next;
        }
    }
    EXPECT_EQ(text.str->refCount, 1);
    VXObjectBase::Free(s, false);
}

// ---- Pools and freeing ------------------------------------------------------------------------------

TEST(ObjectPool, FreedStructIsReusedWithItsSmallTable) {
    VXObjectBase* s = NewStruct();
    s->PutReal("objtest_p1", 1.0);
    s->PutReal("objtest_p2", 2.0);
    CIdHashMap<RValue*>* table = s->members;
    const int32_t pooled = ObjectPool_Count(OBJECT_KIND_STRUCT);
    VXObjectBase::Free(s, true);
    EXPECT_EQ(s->registrySlot, -1);
    EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_STRUCT), pooled + 1);

    VXObjectBase* again = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    EXPECT_EQ(again, s);
    EXPECT_EQ(again->members, table);
    EXPECT_EQ(again->members->Count(), 0);
    EXPECT_EQ(again->prototype, nullptr);
    EXPECT_EQ(again->className, nullptr);
    EXPECT_EQ(again->flags, OBJFLAG_EXTENSIBLE);
    EXPECT_GE(again->registrySlot, 0);
    EXPECT_EQ(ObjectRegistry_Get(again->registrySlot), again);
    VXObjectBase::Free(again, false);
}

int g_disposeCalls = 0;
VXObjectBase* g_disposeSelf = nullptr;
VXObjectBase* g_disposeOther = nullptr;
bool g_disposeSawMembers = false;
void DisposeProbe(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue*) {
    ++g_disposeCalls;
    g_disposeSelf = self;
    g_disposeOther = other;
    const RValue* marker = self ? self->FindMember(Variable_FindOrAdd("objtest_marker")) : nullptr;
    g_disposeSawMembers = marker && marker->Kind() == KIND_REAL;
    RValue_SetUndefined(&result);
}

TEST(ObjectPool, FreeCallsDisposeOnceBeforeClearing) {
    auto* method = new CScriptRef();
    method->builtin = DisposeProbe;
    VXObjectBase* s = NewStruct();
    s->PutObject("dispose", method);
    s->PutReal("objtest_marker", 1.0);
    g_disposeCalls = 0;

    VXObjectBase::Free(s, true);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(g_disposeSelf, s);
    EXPECT_EQ(g_disposeOther, s);
    EXPECT_TRUE(g_disposeSawMembers);

    // Reused and freed again: the member is gone, so nothing more runs.
    VXObjectBase* again = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    ASSERT_EQ(again, s);
    VXObjectBase::Free(again, false);
    EXPECT_EQ(g_disposeCalls, 1);
    VXObjectBase::Free(method, false);
}

TEST(ObjectPool, DeletingARegisteredObjectGivesItsSlotBack) {
    auto* array = new RefDynamicArrayOfRValue();
    const int32_t slot = array->registrySlot;
    ASSERT_EQ(ObjectRegistry_Get(slot), array);
    const int32_t live = ObjectRegistry().liveCount;
    delete array;
    EXPECT_EQ(ObjectRegistry_Get(slot), nullptr);
    EXPECT_EQ(ObjectRegistry().liveCount, live - 1);
}

// ---- Member cells ---------------------------------------------------------------------------

TEST(MemberCellPool, ReturnedCellsAreReusedAndCounted) {
    RValue* a = MemberCellPool_Alloc();
    RValue* b = MemberCellPool_Alloc();
    ASSERT_NE(a, b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    const int64_t before = MemberCellPool_FreeBytes();
    MemberCellPool_Return(a, nullptr);
    MemberCellPool_Return(b, nullptr);
    EXPECT_EQ(MemberCellPool_FreeBytes(), before + 32);
    EXPECT_EQ(MemberCellPool_Alloc(), b);
    EXPECT_EQ(MemberCellPool_Alloc(), a);
    EXPECT_EQ(MemberCellPool_FreeBytes(), before);

    // A cell parked in a deferred batch already counts as free.
    {
        DeferredFreeList list;
        MemberCellPool_Return(a, &list);
        EXPECT_EQ(MemberCellPool_FreeBytes(), before + 16);
        EXPECT_EQ(list.cellFirst, a);
        EXPECT_EQ(list.cellLast, a);
        EXPECT_NE(MemberCellPool_Alloc(), a) << "the batch is not the pool's free list";
    }
}

TEST(MemberCellPool, ANewBlockIsTakenOnceEveryCellIsInUse) {
    // Take cells until a new block is needed, then check that the count of free cells jumps by
    // one block's worth (its cells are handed out one at a time from its untouched end).
    std::vector<RValue*> taken;
    const int64_t start = MemberCellPool_FreeBytes();
    int64_t previous = start;
    bool sawNewBlock = false;
    // Every free cell taken, the next one must come from a new block.
    const int64_t limit = start / 16 + 2;
    for (int64_t i = 0; i < limit && !sawNewBlock; ++i) {
        taken.push_back(MemberCellPool_Alloc());
        const int64_t now = MemberCellPool_FreeBytes();
        if (now > previous) {
            EXPECT_EQ(now - previous, 16 * 65535 - 16);
            // A fresh cell holds the block's fill past its link word until it is first assigned.
            EXPECT_EQ(taken.back()->flags, 0x78787878u);
            EXPECT_EQ(static_cast<uint32_t>(taken.back()->kind), 0x78787878u);
            sawNewBlock = true;
        }
        previous = now;
    }
    EXPECT_TRUE(sawNewBlock);
    for (RValue* cell : taken) MemberCellPool_Return(cell, nullptr);
    EXPECT_GE(MemberCellPool_FreeBytes(), start);
}

// ---- Registry ---------------------------------------------------------------------------------

// Runs against a fresh registry and puts the process registry back afterwards.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        saved = ObjectRegistry();
        ObjectRegistry() = ObjectRegistryState{nullptr, 0, 0, 0, nullptr, 0};
        for (int i = 0; i < 400; ++i) objects.push_back(std::make_unique<VXObjectBase>());
    }
    void TearDown() override {
        g_GCSweepLow = 0;
        g_GCSweepHigh = 0;
        MM_Free(ObjectRegistry().slots);
        MM_Free(ObjectRegistry().freeSlots);
        ObjectRegistry() = saved;
    }
    int32_t Insert() { return ObjectRegistry_Insert(objects[next++].get()); }

    ObjectRegistryState saved{};
    std::vector<std::unique_ptr<VXObjectBase>> objects;
    size_t next = 0;
};

TEST_F(Registry, HandsOutSlotsInOrderAndGrowsByHalf) {
    for (int32_t i = 0; i < 128; ++i) ASSERT_EQ(Insert(), i);
    EXPECT_EQ(ObjectRegistry().capacity, 128);
    EXPECT_EQ(Insert(), 128);
    EXPECT_EQ(ObjectRegistry().capacity, 192);
    EXPECT_EQ(ObjectRegistry().liveCount, 129);

    ObjectRegistry_Remove(5);
    EXPECT_EQ(ObjectRegistry_Get(5), nullptr);
    EXPECT_EQ(ObjectRegistry().scanHint, 5);
    EXPECT_EQ(Insert(), 5) << "a released slot is handed out next";
}

TEST_F(Registry, NeverHandsOutASlotInsideTheSweepRange) {
    for (int32_t i = 0; i < 10; ++i) ASSERT_EQ(Insert(), i);
    for (int32_t s = 4; s < 8; ++s) ObjectRegistry_Remove(s);
    g_GCSweepLow = 4;
    g_GCSweepHigh = 8;
    const int32_t stacked = ObjectRegistry().freeSlotCount;
    const int32_t first = Insert();
    EXPECT_EQ(first, 10) << "popped numbers 7..4 are dropped";
    EXPECT_EQ(ObjectRegistry().freeSlotCount, stacked - 5);
    for (int i = 0; i < 300; ++i) {
        const int32_t s = Insert();
        ASSERT_TRUE(s < 4 || s >= 8) << s;
    }
    // The growth while a range is swept counts the range as taken: (capacity + d) * 3 / 2.
    EXPECT_GE(ObjectRegistry().capacity, 306);

    // Once the sweep is over, the dropped slots are found by the scan.
    g_GCSweepLow = g_GCSweepHigh = 0;
    ObjectRegistry_DropFreeSlots();
    ObjectRegistry_Remove(0);
    EXPECT_EQ(Insert(), 0);
    EXPECT_EQ(Insert(), 4);
    EXPECT_EQ(Insert(), 5);
}

TEST_F(Registry, GrowthWhileSweepingCountsTheRange) {
    for (int32_t i = 0; i < 100; ++i) Insert();
    g_GCSweepLow = 0;
    g_GCSweepHigh = 40;
    // 100 live of 128 with 40 under sweep: full, so the registry grows to (128 + 40) * 3 / 2.
    const int32_t s = Insert();
    EXPECT_EQ(ObjectRegistry().capacity, 252);
    EXPECT_GE(s, 40);
}

// ---- Arrays -----------------------------------------------------------------------------------

class ArrayErrors : public ::testing::Test {
protected:
    void SetUp() override {
        savedConsole = g_ReleaseConsole;
        g_ReleaseConsole = nullptr;
        saved = {g_ErrorsCaptured, g_ErrorPending, g_ErrorOccurred, g_ErrorAbort, g_Headless, g_PendingRoom};
        g_ErrorsCaptured = false;
        g_Headless = true;
    }
    void TearDown() override {
        g_ReleaseConsole = savedConsole;
        g_ErrorsCaptured = saved.captured;
        g_ErrorPending = saved.pending;
        g_ErrorOccurred = saved.occurred;
        g_ErrorAbort = saved.abort;
        g_Headless = saved.headless;
        g_PendingRoom = saved.pendingRoom;
    }
    // The text of the error the call reports: thrown, or shown when no exception can be made.
    template <typename F>
    std::string Reported(F&& f, RValue** out) {
        g_ErrorAbort = false;
        try {
            *out = f();
        } catch (const VXZSCException& e) {
            return e.Message();
        }
        return Error_LastText();
    }
    tagIConsole* savedConsole = nullptr;
    struct {
        bool captured, pending, occurred, abort, headless;
        int32_t pendingRoom;
    } saved{};
};

TEST_F(ArrayErrors, IndexReportsOutOfBoundsAndNonArrays) {
    RValue a;
    RefDynamicArrayOfRValue* array = Array_Create(&a, 3);
    ASSERT_EQ(array->Length(), 3);
    EXPECT_EQ(array->refCount, 1);
    EXPECT_EQ(array->At(2)->Kind(), KIND_UNDEFINED);
    EXPECT_EQ(RValue_Index(&a, 2), array->At(2));

    RValue* got = reinterpret_cast<RValue*>(1);
    struct Case {
        int32_t index;
        const char* text;
    };
    for (const Case& c : {Case{-1, "index out of bounds request -1 maximum size is 3"},
                          Case{3, "index out of bounds request 3 maximum size is 3"}}) {
        std::string text = Reported([&] { return RValue_Index(&a, c.index); }, &got);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
    RValue number(4.0);
    std::string text = Reported([&] { return RValue_Index(&number, 0); }, &got);
    EXPECT_NE(text.find("trying to index variable that is not an array"), std::string::npos) << text;
}

TEST(ScriptArray, IndexClaimsTheOwnerAndLengthChangesReleaseElements) {
    RValue a;
    RefDynamicArrayOfRValue* array = Array_CreateEmpty(&a);
    EXPECT_EQ(array->Length(), 0);
    EXPECT_EQ(array->elements, nullptr);
    EXPECT_EQ(array->owner, nullptr);
    EXPECT_EQ(array->objectKind, OBJECT_KIND_ARRAY);

    RValue text;
    RValue_InitString(&text, "element");
    array->SetLength(2);
    *array->At(1) = text;
    EXPECT_EQ(text.str->refCount, 2);
    array->SetLength(1);
    EXPECT_EQ(text.str->refCount, 1);

    VXObjectBase* self = NewStruct();
    VXObjectBase* savedSelf = g_CurrentSelf;
    g_CurrentSelf = self;
    RValue_Index(&a, 0);
    g_CurrentSelf = savedSelf;
    EXPECT_EQ(array->owner, self);

    // A second value holding the array counts it; the array lives on at count 0.
    {
        RValue copy = a;
        EXPECT_EQ(array->refCount, 2);
    }
    EXPECT_EQ(array->refCount, 1);
    VXObjectBase::Free(self, false);
    VXObjectBase::Free(array, false);
    a.kind = KIND_UNSET;
}

TEST(ScriptArray, DeferredReleaseHandsStringsToTheMainThread) {
    RValue a;
    RefDynamicArrayOfRValue* array = Array_Create(&a, 3);
    a.kind = KIND_UNSET;  // the array is freed below, not through this value
    RValue text;
    RValue_InitString(&text, "element");
    *array->At(0) = text;
    *array->At(1) = 2.0;
    DeferredFreeList list;
    array->ReleaseDeferred(false, &list);
    ASSERT_EQ(list.valueCount, 1);
    EXPECT_EQ(list.valueIsMemberCell[0], 0);
    ASSERT_EQ(list.arrayCount, 1);
    EXPECT_EQ(list.arrays[0], array);
    EXPECT_EQ(array->length, 0);
    EXPECT_EQ(text.str->refCount, 2);
    // The main thread's share, then the thread's deletion of the array.
    RValue_Free(list.values[0]);
    list.values[0]->kind = KIND_UNSET;
    EXPECT_EQ(text.str->refCount, 1);
    delete list.arrays[0];
}

// ---- Write barrier ------------------------------------------------------------------------------

// Every way a value comes to hold an object (results of built-ins, method binding, protocol
// stores) goes through RValue_SetObject, which records the holder on top of the context stack.
TEST(WriteBarrier, ValueTakingAnObjectRecordsTheHolderBeingWritten) {
    VXObjectBase* holder = NewStruct();
    VXObjectBase* young = NewStruct();
    holder->SetGeneration(3);
    young->SetGeneration(0);
    RValue text;
    RValue_InitString(&text, "released");
    RValue value(text);

    GC_SetEnabled(true);
    {
        ContextStackScope scope(holder);
        RValue_SetObject(&value, young);
    }
    GC_SetEnabled(false);
    EXPECT_EQ(value.Kind(), KIND_OBJECT);
    EXPECT_EQ(value.obj, young);
    EXPECT_EQ(value.flags, 0u);
    EXPECT_EQ(text.str->refCount, 1) << "the string the value held was released";
    EXPECT_TRUE(GC_Generation(0).IsRemembered(young));

    RValue_SetObject(&value, nullptr);  // null is a valid object value
    EXPECT_EQ(value.Kind(), KIND_OBJECT);
    EXPECT_EQ(value.obj, nullptr);
    VXObjectBase::Free(young, false);
    VXObjectBase::Free(holder, false);
}

// A member store through the variable tables makes the member's holder the source of the
// barrier, whatever the member held before (here a number, which a store of a number replaces
// without one).
TEST(WriteBarrier, AMemberStoreRecordsTheMembersHolder) {
    VXObjectBase* holder = NewStruct();
    VXObjectBase* young = NewStruct();
    holder->SetGeneration(3);
    young->SetGeneration(0);
    constexpr int32_t kMember = 7;
    const RValue number(1.0);
    RValue value;
    value.obj = young;
    value.kind = KIND_OBJECT;

    GC_SetEnabled(true);
    ASSERT_TRUE(Variable_SetValue(holder, kMember, ARRAY_INDEX_NONE, &number));
    EXPECT_FALSE(GC_Generation(0).IsRemembered(young));
    ASSERT_TRUE(Variable_SetValue(holder, kMember, ARRAY_INDEX_NONE, &value));
    GC_SetEnabled(false);
    EXPECT_EQ(holder->FindMember(kMember)->obj, young);
    EXPECT_TRUE(GC_Generation(0).IsRemembered(young));

    VXObjectBase::Free(young, false);
    VXObjectBase::Free(holder, false);
    GC_SetEnabled(true);
}

TEST(WriteBarrier, RecordsYoungTargetsOfOldObjectsOnlyWhileEnabled) {
    VXObjectBase* old = NewStruct();
    VXObjectBase* young = NewStruct();
    old->SetGeneration(3);
    young->SetGeneration(0);

    GC_SetEnabled(false);
    GC_WriteBarrier(old, young);
    EXPECT_FALSE(GC_Generation(0).IsRemembered(young)) << "disabled: nothing recorded";

    GC_SetEnabled(true);
    GC_WriteBarrier(old, young);
    GC_WriteBarrier(young, old);  // older target: nothing to record
    GC_SetEnabled(false);
    EXPECT_TRUE(GC_Generation(0).IsRemembered(young));
    EXPECT_TRUE(young->flags & OBJFLAG_REMEMBERED);
    EXPECT_TRUE(GC_Generation(1).IsRemembered(old));
    EXPECT_TRUE(GC_Generation(2).IsRemembered(old));
    EXPECT_FALSE(GC_Generation(3).IsRemembered(old));
    EXPECT_FALSE(GC_Generation(0).IsRemembered(old));

    // Freed objects leave the remembered sets: nothing there points at reused memory.
    VXObjectBase::Free(young, false);
    VXObjectBase::Free(old, false);
    EXPECT_FALSE(GC_Generation(0).IsRemembered(young));
    EXPECT_FALSE(GC_Generation(1).IsRemembered(old));
    GC_SetEnabled(true);
}

// A store repeated after the sets lost one of its records records it again: the barrier may
// skip a store only when every record it would make is there already.
TEST(WriteBarrier, RepeatedStoreRestoresARecordThatWasRemoved) {
    VXObjectBase* old = NewStruct();
    VXObjectBase* young = NewStruct();
    old->SetGeneration(3);
    young->SetGeneration(0);
    GC_SetEnabled(true);
    const struct {
        const char* name;
        int32_t generation;
        bool target;  // the young object's record (else the old one's)
    } cases[] = {{"target's record", 0, true}, {"source's first", 1, false}, {"source's last", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GC_WriteBarrier(old, young);
        GC_Generation(c.generation).RemoveRemembered(c.target ? young : old);
        GC_WriteBarrier(old, young);
        EXPECT_TRUE(GC_Generation(0).IsRemembered(young));
        EXPECT_TRUE(GC_Generation(1).IsRemembered(old));
        EXPECT_TRUE(GC_Generation(2).IsRemembered(old));
    }
    GC_SetEnabled(false);
    VXObjectBase::Free(young, false);
    VXObjectBase::Free(old, false);
    GC_SetEnabled(true);
}

// Every pair of generations: a store of a younger target into an older holder records the
// target in its generation's set and the holder in the set of every generation between them,
// and nothing else; any other store records nothing. A store repeated after one of its records
// went makes that record again, and only that. The target may itself hold a young object, so
// that it is in the sets below its own already.
TEST(WriteBarrier, EveryPairOfGenerationsRecordsTheSetsBetweenThem) {
    GC_SetEnabled(true);
    for (int32_t older = 0; older < GC_GENERATION_COUNT; ++older) {
        for (int32_t younger = 0; younger < GC_GENERATION_COUNT; ++younger) {
            for (bool targetHolds : {false, true}) {
                SCOPED_TRACE("holder " + std::to_string(older) + ", target " + std::to_string(younger) +
                             (targetHolds ? ", holding a young object" : ""));
                VXObjectBase* holder = NewStruct();
                VXObjectBase* target = NewStruct();
                VXObjectBase* inner = NewStruct();
                holder->SetGeneration(older);
                target->SetGeneration(younger);
                std::vector<std::pair<VXObjectBase*, int32_t>> records;
                auto store = [&records](VXObjectBase* into, VXObjectBase* what) {
                    GC_WriteBarrier(into, what);
                    const int32_t from = what->Generation(), to = into->Generation();
                    if (from >= to || std::find(records.begin(), records.end(), std::make_pair(what, from)) != records.end())
                        return;
                    records.push_back({what, from});
                    for (int32_t g = from + 1; g < to; ++g) records.push_back({into, g});
                };
                auto expectRecords = [&](const char* when) {
                    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
                        for (VXObjectBase* object : {holder, target, inner}) {
                            const bool wanted =
                                std::find(records.begin(), records.end(), std::make_pair(object, g)) != records.end();
                            EXPECT_EQ(GC_Generation(g).IsRemembered(object), wanted)
                                << when << ": " << (object == holder ? "holder" : object == target ? "target" : "inner")
                                << " in set " << g;
                        }
                    }
                };
                if (targetHolds) store(target, inner);
                const size_t before = records.size();
                store(holder, target);
                expectRecords("first store");
                GC_WriteBarrier(holder, target);
                expectRecords("repeated store");
                const std::vector<std::pair<VXObjectBase*, int32_t>> made(records.begin() + static_cast<std::ptrdiff_t>(before),
                                                                          records.end());
                for (const auto& [object, g] : made) {
                    GC_Generation(g).RemoveRemembered(object);
                    GC_WriteBarrier(holder, target);
                    expectRecords(("store after the record in set " + std::to_string(g) + " went").c_str());
                }
                VXObjectBase::Free(inner, false);
                VXObjectBase::Free(target, false);
                VXObjectBase::Free(holder, false);
            }
        }
    }
}

TEST(PtrArray, AddUniqueReturnsExistingIndexOrAppends) {
    PtrArray list;
    int a = 0, b = 0;
    EXPECT_EQ(PtrArray_AddUnique(&list, &a), 0);
    EXPECT_EQ(PtrArray_AddUnique(&list, &b), 1);
    EXPECT_EQ(PtrArray_AddUnique(&list, &a), 0);
    EXPECT_EQ(list.count, 2);
    std::vector<int> many(40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(PtrArray_AddUnique(&list, &many[i]), i + 2);
    EXPECT_EQ(PtrArray_AddUnique(&list, &many[17]), 19);
    EXPECT_GE(list.capacity, 42);
    MM_Free(list.items);
}

}  // namespace
