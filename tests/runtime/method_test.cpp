/*
 * Exercises the runtime's weak references, the garbage collector's root set, the check for
 * callable values and the starting state of a new method object. The tests work on the
 * process-wide object, root, function and script tables, so the two fixtures install their own
 * state before a test and put the earlier state back afterwards. Most objects are made by hand and
 * released with VXObjectBase::Free, and several tests depend on which of two linked objects goes
 * first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/array.h"
#include "runtime/element.h"
#include "runtime/function_table.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/registry.h"
#include "runtime/script.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"

namespace {

// Struct_InitObject takes a value, not an object, so the new struct is wrapped in a temporary one.
// The caller owns the returned struct and has to free it.
VXObjectBase* NewStruct() {
    VXObjectBase* s = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue v;
    v.obj = s;
    v.kind = KIND_OBJECT;
    Struct_InitObject(&v);
    return s;
}

// What a script reads from `weak.ref`.
RValue ReadRef(CWeakRef* ref) {
    // A null result becomes a default value, so callers can check the kind without testing a
    // pointer first.
    RValue* v = ref->GetMember(Variable_FindOrAdd("ref"));
    return v ? *v : RValue();
}

TEST(WeakRef, ReadsItsTargetUntilTheTargetIsDetached) {
    VXObjectBase* target = NewStruct();
    CWeakRef* ref = WeakRef_Create(target);
    EXPECT_EQ(ref->objectKind, OBJECT_KIND_WEAKREF);
    EXPECT_STREQ(ref->className, "WeakRef");
    ASSERT_EQ(target->weakRefCount, 1u);
    EXPECT_EQ(target->weakRefs[0], ref);

    RValue got = ReadRef(ref);
    EXPECT_EQ(got.Kind(), KIND_OBJECT);
    EXPECT_EQ(got.obj, target);

    // Detaching cuts the link from both sides but releases neither object, so both are still freed
    // at the end.
    target->Detach();
    EXPECT_EQ(ref->target, nullptr);
    EXPECT_EQ(target->weakRefCount, 0u);
    EXPECT_EQ(ReadRef(ref).Kind(), KIND_UNDEFINED);

    VXObjectBase::Free(ref, false);
    VXObjectBase::Free(target, false);
}

TEST(WeakRef, FreeingAWeakRefFirstLeavesTheTargetsList) {
    VXObjectBase* target = NewStruct();
    CWeakRef* first = WeakRef_Create(target);
    CWeakRef* second = WeakRef_Create(target);
    CWeakRef* third = WeakRef_Create(target);
    ASSERT_EQ(target->weakRefCount, 3u);

    // The list holds first, second, third at indices 0 to 2. Removing index 0 moves third into it
    // and leaves second at index 1, so the order of the list is not kept and code must not rely on
    // an index across a removal.
    VXObjectBase::Free(first, false);
    ASSERT_EQ(target->weakRefCount, 2u);
    EXPECT_EQ(target->weakRefs[0], third) << "the last entry fills the gap";
    EXPECT_EQ(target->weakRefs[1], second);

    delete second;  // deleted outright: still leaves the list
    ASSERT_EQ(target->weakRefCount, 1u);
    EXPECT_EQ(target->weakRefs[0], third);

    VXObjectBase::Free(third, false);
    EXPECT_EQ(target->weakRefCount, 0u);
    VXObjectBase::Free(target, false);
}

TEST(WeakRef, TargetFreedWithoutDetachReadsUndefined) {
    // Containers and arrays are deleted by their release without a detach; their weak
    // references must not keep pointing at them.
    auto* container = new GCObjectContainer();
    CWeakRef* toContainer = WeakRef_Create(container);
    RValue a;
    RefDynamicArrayOfRValue* array = Array_CreateEmpty(&a);
    // The array is freed by hand below. A value that still held it would drop its reference on
    // leaving scope, after the array is gone.
    a.kind = KIND_UNSET;
    CWeakRef* toArray = WeakRef_Create(array);

    VXObjectBase::Free(container, false);
    VXObjectBase::Free(array, false);
    EXPECT_EQ(toContainer->target, nullptr);
    EXPECT_EQ(toArray->target, nullptr);
    EXPECT_EQ(ReadRef(toContainer).Kind(), KIND_UNDEFINED);
    VXObjectBase::Free(toContainer, false);
    VXObjectBase::Free(toArray, false);
}

TEST(WeakRef, SetTargetMovesBetweenTargets) {
    VXObjectBase* a = NewStruct();
    VXObjectBase* b = NewStruct();
    CWeakRef* ref = WeakRef_Create(a);
    // The move takes two calls here: the reference gets its new target, then is entered in b's
    // list. Afterwards a's list is empty and b's holds the reference exactly once.
    ref->SetTarget(b);
    b->AddWeakRef(ref);
    EXPECT_EQ(a->weakRefCount, 0u);
    EXPECT_EQ(b->weakRefCount, 1u);
    EXPECT_EQ(ReadRef(ref).obj, b);
    VXObjectBase::Free(ref, false);
    EXPECT_EQ(b->weakRefCount, 0u);
    VXObjectBase::Free(a, false);
    VXObjectBase::Free(b, false);
}

// ---- Root set -----------------------------------------------------------------------------------

class RootSet : public ::testing::Test {
protected:
    void SetUp() override {
        saved = GCRoots_Get();
        roots = new GCObjectContainer();
        GCRoots_SetContainer(roots);
        // What earlier tests pinned while there was no container joined this one: kept aside
        // and pinned again at the end, so that the set starts empty.
        for (auto& entry : *roots->objects) earlierPins.push_back(entry.key);
        // The keys are collected first and removed in a second pass, so the map does not change
        // while it is being iterated.
        for (const void* pinned : earlierPins) roots->objects->Remove(pinned);
        for (int i = 0; i < 100; ++i) objects.push_back(std::make_unique<VXObjectBase>());
    }
    void TearDown() override {
        // The earlier container goes back before the temporary one is freed, so the global never
        // points at a freed container. The pins are added last so that they do not land in the
        // temporary one.
        GCRoots_SetContainer(saved);
        VXObjectBase::Free(roots, false);
        for (const void* pinned : earlierPins) GCRoots_Add(static_cast<VXObjectBase*>(const_cast<void*>(pinned)));
    }
    GCObjectContainer* saved = nullptr;
    GCObjectContainer* roots = nullptr;
    std::vector<const void*> earlierPins;
    // Owns the test objects. They outlive the temporary container, which TearDown frees before the
    // fixture's members are destroyed.
    std::vector<std::unique_ptr<VXObjectBase>> objects;
};

TEST_F(RootSet, ShrinksWhenUnderAQuarterFull) {
    for (auto& o : objects) GCRoots_Add(o.get());
    ASSERT_EQ(roots->objects->Count(), 100);
    ASSERT_EQ(roots->objects->Capacity(), 256);
    GCRoots_Add(objects[0].get());
    EXPECT_EQ(roots->objects->Count(), 100) << "a set: adding twice keeps one entry";

    // Capacity seen after removing down to each count: it shrinks only below a quarter
    // full, to the power of two holding max(8, 5/3 of the entries).
    struct Step {
        int count;
        int capacity;
    };
    // At 64 of 256 the table is exactly a quarter full and stays. At 63 it is below: 63 * 5/3 is
    // 105, which needs 128. At 31 of 128, 51 entries need 64. At 3 of 16 the minimum of 8 applies,
    // and from there the capacity goes no lower.
    std::vector<Step> expected = {{64, 256}, {63, 128}, {32, 128}, {31, 64}, {16, 64}, {15, 32},
                                  {8, 32},   {7, 16},   {4, 16},   {3, 8},   {0, 8}};
    // The count carries over from step to step, so the rows must be in descending order and each
    // starts from the capacity the previous one left.
    int count = 100;
    for (const Step& step : expected) {
        while (count > step.count) GCRoots_Remove(objects[--count].get());
        EXPECT_EQ(roots->objects->Capacity(), step.capacity) << "at " << step.count;
        EXPECT_EQ(roots->objects->Count(), step.count);
    }
    // Entries survive the rehash.
    for (int i = 0; i < 3; ++i) GCRoots_Add(objects[i].get());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(roots->objects->Contains(objects[i].get()));
    for (int i = 0; i < 3; ++i) GCRoots_Remove(objects[i].get());
}

TEST_F(RootSet, NothingHappensWithoutARootContainer) {
    // The fixture's container is only uninstalled, not freed, so its count can still be checked
    // below.
    GCRoots_SetContainer(nullptr);
    GCRoots_Add(objects[0].get());
    GCRoots_Remove(objects[0].get());
    EXPECT_EQ(roots->objects->Count(), 0);
}

// ---- Callable values --------------------------------------------------------------------------

void NoOp(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { RValue_SetUndefined(&result); }

// Provides at least one built-in and exactly one script, so that valid and invalid ids lie next to
// each other.
class Callable : public ::testing::Test {
protected:
    void SetUp() override {
        // The function table may already be filled by other tests. Only an entry added here is
        // cleared again in TearDown.
        if (Function_GetCount() == 0) {
            Function_Add("methodtest_builtin", NoOp, 0);
            addedFunction = true;
        }
        // The ids tested below assume that the script added here is number 0, and TearDown frees
        // all scripts, so none may be loaded beforehand.
        ASSERT_EQ(Script_GetCount(), 0) << "no game loaded in the test program";
        // Has to come before the load. The chunk brings no scripts of its own, so this entry
        // becomes script 0.
        Script_SetAdditionalEntries(&entry, 1);
        const uint8_t emptyChunk[4] = {0, 0, 0, 0};
        ASSERT_TRUE(Script_Load(emptyChunk, sizeof emptyChunk));
    }
    void TearDown() override {
        Script_Free();
        // The entry is a member of the fixture, so the script table must let go of its address
        // before the fixture is destroyed.
        Script_SetAdditionalEntries(nullptr, 0);
        if (addedFunction) Function_Clear();
    }
    AdditionalCodeEntry entry{"methodtest_script", 0, 0};
    bool addedFunction = false;
};

TEST_F(Callable, TellsMethodsBuiltinsAndScriptsFromEverythingElse) {
    // Read at run time because the table may hold more than the fixture's function. With one
    // built-in, index 0 is callable, while index 1, and so the value true, is not.
    const int32_t builtins = Function_GetCount();
    auto* method = new CScriptRef();
    VXObjectBase* plain = NewStruct();
    RValue methodValue;
    methodValue.obj = method;
    methodValue.kind = KIND_OBJECT;
    RValue structValue;
    structValue.obj = plain;
    structValue.kind = KIND_OBJECT;
    RValue text;
    // The text would name a valid built-in if it were converted to a number, so this case shows
    // that strings are not converted.
    RValue_InitString(&text, "0");

    struct Case {
        const char* what;
        RValue value;
        bool callable;
    };
    // Numbers below the built-in count select a built-in, and script ids start at 100000. So
    // 100000 is script 0, 100001 is one past the only script, and 99999 falls in the gap between
    // the two ranges.
    const Case cases[] = {
        {"built-in 0", RValue(0.0), true},
        {"last built-in", RValue(static_cast<double>(builtins - 1)), true},
        {"past the built-ins", RValue(static_cast<double>(builtins)), false},
        {"-1", RValue(-1.0), false},
        {"script 0 by id", RValue(100000.0), true},
        {"script 0 by id, int64", RValue(int64_t{100000}), true},
        {"script 1 (none)", RValue(100001.0), false},
        {"99999", RValue(99999.0), false},
        {"bool true (built-in 1)", RValue(true), builtins > 1},
        {"method object", methodValue, true},
        {"struct", structValue, false},
        {"string", text, false},
        {"undefined", RValue(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(RValue_GetCallable(&c.value), c.callable) << c.what;

    methodValue.kind = structValue.kind = KIND_UNSET;
    VXObjectBase::Free(method, false);
    VXObjectBase::Free(plain, false);
}

TEST(ScriptRef, StartsUnboundWithTheMethodPrototype) {
    auto* method = new CScriptRef();
    EXPECT_EQ(method->objectKind, OBJECT_KIND_METHOD);
    EXPECT_EQ(method->capturedScope.Kind(), KIND_UNSET);
    EXPECT_EQ(method->boundSelf.Kind(), KIND_UNSET);
    EXPECT_EQ(method->prototype, Method_GetPrototype());
    EXPECT_GE(method->registrySlot, 0);
    EXPECT_EQ(ObjectRegistry_Get(method->registrySlot), method);
    // Copied out first, because the object cannot be read once it is freed.
    const int32_t slot = method->registrySlot;
    VXObjectBase::Free(method, false);
    EXPECT_EQ(ObjectRegistry_Get(slot), nullptr);
}

}  // namespace
