// With-loops over a small fake world: target codes, visiting order, snapshots, restoring
// self, other and the current self on every exit; and the first-instance lookup of
// selectors that the VM and "@@GetInstance@@" use.
#include "runtime/with.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/internal_ops.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "runtime/world_view.h"

namespace {

// Instances are plain objects of kind instance; their id, object and flags live here. The
// active list is in creation order; an object's instance list holds the instances of the
// object and of its descendants, in creation order.
class FakeWorld final : public IWorldView {
public:
    // The world owns each object through the unique_ptr, so its address stays the same when the
    // vector grows and moves its elements. The raw pointers kept in activeList, in the pending
    // lists and in the tests rely on that.
    struct Instance {
        std::unique_ptr<VXObjectBase> object;
        int32_t id;
        int32_t objectIndex;
        uint32_t flags;
        bool listed;
    };

    // A listed instance is on the active list and its object's list; an unlisted one is only
    // known by id (as an instance waiting on a pending list is).
    VXObjectBase* Create(int32_t objectIndex, uint32_t flags = 0, bool listed = true) {
        auto object = std::make_unique<VXObjectBase>();
        object->objectKind = OBJECT_KIND_INSTANCE;
        VXObjectBase* raw = object.get();
        // Ids count up from 100000, far above objectCount, so a number in a test reads clearly as
        // either an object index or an instance id. A duplicate id cannot arise because nextId
        // goes up on each call.
        instances.push_back(Instance{std::move(object), nextId++, objectIndex, flags, listed});
        if (listed) activeList.push_back(raw);
        return raw;
    }
    // Searches by address. The result points into the vector, so it must not be kept across a
    // Create, which may move the elements.
    Instance* Find(const VXObjectBase* object) {
        for (Instance& i : instances)
            if (i.object.get() == object) return &i;
        return nullptr;
    }
    const Instance* Find(const VXObjectBase* object) const { return const_cast<FakeWorld*>(this)->Find(object); }
    // The object must come from Create: the result of Find is used without a null check, here and
    // in IdOf.
    void SetFlags(VXObjectBase* object, uint32_t flags) { Find(object)->flags = flags; }
    int32_t IdOf(VXObjectBase* object) const { return Find(object)->id; }

    bool HasRoom() const override { return hasRoom; }
    void ForEachActive(Visit visit, void* user) const override {
        if (!hasRoom) return;
        // Walks a copy, so a visitor that creates an instance does not invalidate the iteration.
        // Dead and deactivated instances are passed on too; filtering by flags is left to the
        // caller.
        for (VXObjectBase* o : std::vector<VXObjectBase*>(activeList)) visit(o, user);
    }
    // Walks the vector itself, not a copy, so a visitor must not call Create. Unlike ForEachActive
    // this does not look at hasRoom.
    void ForEachObjectInstance(int32_t objectIndex, Visit visit, void* user) const override {
        for (const Instance& i : instances)
            if (i.listed && ObjectIsOrDescends(i.objectIndex, objectIndex)) visit(i.object.get(), user);
    }
    // Hands out the whole list, whatever the object index or flags of its entries, so the caller
    // has to filter. The descendants test puts an unrelated and a destroyed instance in these
    // lists to check that.
    void ForEachPending(PendingList list, Visit visit, void* user) const override {
        for (VXObjectBase* o : list == PendingList::Activation ? pendingActivation : pendingChanged) visit(o, user);
    }
    bool ObjectExists(int32_t objectIndex) const override { return objectIndex >= 0 && objectIndex < objectCount; }
    bool ObjectIsOrDescends(int32_t instanceObject, int32_t objectIndex) const override {
        // Climbs from the instance's object towards the root, starting with the object itself.
        // With parents[2] = 1, asking (2, 1) steps 2, 1 and gives true, while (1, 2) finds no
        // parent for 1 and gives false. The guard ends the walk after 100 steps should the parents
        // form a cycle.
        for (int32_t o = instanceObject, guard = 0; o >= 0 && guard < 100; ++guard) {
            if (o == objectIndex) return true;
            auto parent = parents.find(o);
            o = parent == parents.end() ? -1 : parent->second;
        }
        return false;
    }
    // Finds dead, deactivated and unlisted instances as well, so a caller that wants a live one
    // must check the flags.
    VXObjectBase* FindInstance(int32_t id) const override {
        for (const Instance& i : instances)
            if (i.id == id) return i.object.get();
        return nullptr;
    }
    uint32_t InstanceFlags(const VXObjectBase* object) const override {
        const Instance* i = Find(object);
        // An unknown object gives 0, the same as a live instance without flags. InstanceId and
        // InstanceObjectIndex tell the two apart with -1.
        return i ? i->flags : 0;
    }
    int32_t InstanceId(const VXObjectBase* object) const override {
        const Instance* i = Find(object);
        return i ? i->id : -1;
    }
    int32_t InstanceObjectIndex(const VXObjectBase* object) const override {
        const Instance* i = Find(object);
        return i ? i->objectIndex : -1;
    }

    std::vector<Instance> instances;
    std::vector<VXObjectBase*> activeList;
    // Tests fill these by hand. Create does not add unlisted instances to either list.
    std::vector<VXObjectBase*> pendingActivation, pendingChanged;
    std::map<int32_t, int32_t> parents;
    int32_t objectCount = 10;
    int32_t nextId = 100000;
    bool hasRoom = true;
};

RValue NewStruct() {
    RValue v;
    JS_NewObject(&v);
    return v;
}
RValue OfKind(uint32_t kind) {
    RValue v;
    v.kind = kind;
    return v;
}

// self and other are the variables a loop overwrites in place. m_self and m_other hold the
// starting objects, which keeps them alive and gives ExpectRestored something to compare with.
class WithLoops : public ::testing::Test {
protected:
    void SetUp() override {
        World_SetView(&world);
        // Both globals are process-wide, so they are saved here and put back in TearDown to keep
        // tests independent.
        m_savedCurrentSelf = g_CurrentSelf;
        m_savedGlobal = g_GlobalObject;
        Variable_InitTables(0, 0);
        m_self = NewStruct();
        m_other = NewStruct();
        self = m_self.obj;
        other = m_other.obj;
        // The current self starts equal to self, which lets ExpectRestored check both against
        // m_self.
        g_CurrentSelf = self;
    }
    void TearDown() override {
        // The view points into this fixture, so it has to be unset before the fixture is
        // destroyed.
        World_SetView(nullptr);
        g_CurrentSelf = m_savedCurrentSelf;
        g_GlobalObject = m_savedGlobal;
        Variable_FreeTables();
    }

    // Runs a with over the target; records self, other and the current self of every pass.
    struct Pass {
        VXObjectBase* self;
        VXObjectBase* other;
        VXObjectBase* current;
    };
    std::vector<Pass> Run(const RValue& target) {
        std::vector<Pass> passes;
        // The body captures self and other by reference and so records the values the loop has
        // just written, not the starting ones.
        zsc::With(self, other, target, [&] { passes.push_back(Pass{self, other, g_CurrentSelf}); });
        ExpectRestored();
        return passes;
    }
    // Suits loops started from the fixture's own self, since it expects other to be m_self in
    // every pass.
    std::vector<VXObjectBase*> Visit(const RValue& target) {
        std::vector<VXObjectBase*> selves;
        for (const Pass& p : Run(target)) {
            EXPECT_EQ(p.other, m_self.obj);  // other is always the starting self
            EXPECT_EQ(p.current, p.self);
            selves.push_back(p.self);
        }
        return selves;
    }
    void ExpectRestored() {
        EXPECT_EQ(self, m_self.obj);
        EXPECT_EQ(other, m_other.obj);
        EXPECT_EQ(g_CurrentSelf, m_self.obj);
    }

    FakeWorld world;
    VXObjectBase* self = nullptr;
    VXObjectBase* other = nullptr;
    RValue m_self, m_other;
    VXObjectBase* m_savedCurrentSelf = nullptr;
    VXObjectBase* m_savedGlobal = nullptr;
};

using Selves = std::vector<VXObjectBase*>;  // the selves of the passes, in order

TEST_F(WithLoops, AllInstancesVisitsTheActiveListFromLastToFirstAndSkipsTheGone) {
    VXObjectBase* a = world.Create(1);
    world.Create(1, WORLD_IFLAG_DEAD);
    VXObjectBase* b = world.Create(2);
    world.Create(2, WORLD_IFLAG_DEACTIVATED);
    VXObjectBase* c = world.Create(3);
    world.Create(3, WORLD_IFLAG_DESTROY_PENDING);
    EXPECT_EQ(Visit(RValue(-3)), (Selves{c, b, a}));

    // The iterator itself: Begin gives the count and the last instance first.
    WithIterator it;
    RValue all(-3);
    // Begin already places self on the first target, so three instances need two successful Next
    // calls: c from Begin, then b, then a.
    EXPECT_EQ(it.Begin(&self, &other, &all), 3);
    EXPECT_EQ(self, c);
    EXPECT_EQ(other, m_self.obj);
    EXPECT_TRUE(it.Next(&self));
    EXPECT_TRUE(it.Next(&self));
    EXPECT_EQ(self, a);
    EXPECT_FALSE(it.Next(&self));
    EXPECT_FALSE(it.Next(&self));  // stays ended
    // Running out of targets does not restore anything by itself; End puts self and other back.
    it.End(&self, &other);
    ExpectRestored();
}

TEST_F(WithLoops, TheTargetListIsASnapshot) {
    VXObjectBase* a = world.Create(1);
    VXObjectBase* b = world.Create(1);
    Selves visited;
    zsc::With(self, other, RValue(-3), [&] {
        visited.push_back(self);
        // b is the newest, so it comes first, and the changes below happen while a is still
        // waiting for its turn.
        if (self == b) {
            world.SetFlags(a, WORLD_IFLAG_DEAD);  // destroyed during the loop: still visited
            world.Create(1);                      // created during the loop: not visited
        }
    });
    EXPECT_EQ(visited, (Selves{b, a}));
    ExpectRestored();
}

TEST_F(WithLoops, TargetsThatNameNothingRunZeroTimes) {
    VXObjectBase* gone = world.Create(1, WORLD_IFLAG_DEAD);
    VXObjectBase* deactivated = world.Create(1, WORLD_IFLAG_DEACTIVATED);
    RValue array;
    Array_Create(&array, 1);
    struct Case {
        const char* what;
        RValue target;
        // Expected result of Begin. Both values mean no pass, but the test tells them apart: -1
        // for undefined, noone, global and -7, and 0 for a target that was looked up or accepted
        // and gave no instance.
        int begin;
    };
    const Case cases[] = {
        {"undefined", OfKind(KIND_UNDEFINED), -1},
        {"noone", RValue(-4), -1},
        {"global", RValue(-5), -1},
        {"-7", RValue(-7), -1},
        {"-8", RValue(-8), 0},
        {"-9", RValue(-9), 0},
        {"-100", RValue(-100), 0},
        {"destroyed instance id", RValue(world.IdOf(gone)), 0},
        {"deactivated instance id", RValue(world.IdOf(deactivated)), 0},
        {"unknown instance id", RValue(123456), 0},
        {"object without instances", RValue(5), 0},
        {"no such object", RValue(50), 0},
        {"null object", RValue(NewStruct()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RValue target = c.target;
        if (std::string(c.what) == "null object") target.obj = nullptr;
        EXPECT_TRUE(Run(target).empty());
        WithIterator it;
        EXPECT_EQ(it.Begin(&self, &other, &target), c.begin);
        // End follows even a Begin that found nothing, and must then leave self and other as they
        // were.
        it.End(&self, &other);
        ExpectRestored();
    }

    // No room: nothing for -3.
    world.hasRoom = false;
    // A live, listed instance is needed here: the earlier ones are dead or deactivated and would
    // give an empty result even with a room.
    world.Create(1);
    EXPECT_TRUE(Run(RValue(-3)).empty());
}

// For -2 the two swap: self becomes m_other while other becomes m_self, which Visit checks.
TEST_F(WithLoops, SingleTargetsSetSelfAndKeepTheStartingSelfAsOther) {
    VXObjectBase* instance = world.Create(4);
    RValue s = NewStruct();
    RValue text;
    // Text that holds a number is accepted as a selector, so "-2" must act like the number.
    RValue_InitString(&text, "-2");
    struct Case {
        const char* what;
        RValue target;
        VXObjectBase* expectedSelf;
    };
    const Case cases[] = {
        {"-1", RValue(-1), m_self.obj},
        {"-6", RValue(-6), m_self.obj},
        {"-2", RValue(-2), m_other.obj},
        {"-2 as text", text, m_other.obj},
        {"instance id", RValue(world.IdOf(instance)), instance},
        {"instance id as int64", RValue(int64_t{world.IdOf(instance)}), instance},
        {"struct", s, s.obj},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Visit(c.target), Selves{c.expectedSelf});
    }
}

TEST_F(WithLoops, NestedLoopsRestoreTheOuterSelfAndOther) {
    RValue outer = NewStruct();
    RValue inner = NewStruct();
    std::vector<std::pair<VXObjectBase*, VXObjectBase*>> seen;
    zsc::With(self, other, outer, [&] {
        // Both loops work on the same two variables. The inner one takes the outer target as its
        // other, and its end must give back outer and m_self before the next line records them.
        zsc::With(self, other, inner, [&] { seen.emplace_back(self, other); });
        seen.emplace_back(self, other);
        EXPECT_EQ(g_CurrentSelf, outer.obj);
    });
    ExpectRestored();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(inner.obj, outer.obj));
    EXPECT_EQ(seen[1], std::make_pair(outer.obj, m_self.obj));
}

TEST_F(WithLoops, ObjectIndexTakesDescendantsAndPendingInstancesOnce) {
    world.parents[2] = 1;  // 2 is a child of 1; 3 is unrelated
    VXObjectBase* parent = world.Create(1);
    VXObjectBase* child = world.Create(2);
    world.Create(3);
    world.Create(1, WORLD_IFLAG_DEAD);
    // Unlisted, so these can be reached through the pending lists alone.
    VXObjectBase* pendingChild = world.Create(2, 0, false);
    VXObjectBase* changed = world.Create(1, 0, false);
    VXObjectBase* unrelated = world.Create(3, 0, false);
    VXObjectBase* gonePending = world.Create(1, WORLD_IFLAG_DESTROY_PENDING, false);
    world.pendingActivation = {pendingChild, child};  // child met again moves to the end
    world.pendingChanged = {unrelated, gonePending, changed};

    // Instances gathered: parent, child; then pendingChild, child (moved); then changed.
    EXPECT_EQ(Visit(RValue(1)), (Selves{changed, child, pendingChild, parent}));
    // Gathering gives child, then pendingChild, then child again, which moves it to the end.
    // Visiting from last to first gives child, pendingChild. changed belongs to the parent object
    // 1 and is left out.
    EXPECT_EQ(Visit(RValue(2)), (Selves{child, pendingChild}));

    WithIterator it;
    RValue one(1);
    // Four, not five: child is met on the object's list and again on the activation list but
    // counts once.
    EXPECT_EQ(it.Begin(&self, &other, &one), 4);
    it.End(&self, &other);
}

TEST_F(WithLoops, ExceptionsAndBreakLeaveEverythingRestored) {
    world.Create(1);
    world.Create(1);
    world.Create(1);
    int passes = 0;
    try {
        zsc::With(self, other, RValue(-3), [&] {
            // Throws in the second of three passes, so the loop is left with a target still to
            // come.
            if (++passes == 2) Runtime_ReportError("body failed");
        });
        ADD_FAILURE() << "no exception";
    } catch (const VXZSCException& e) {
        EXPECT_STREQ(e.Message(), "body failed");
    }
    EXPECT_EQ(passes, 2);
    ExpectRestored();

    passes = 0;
    // A body that returns a bool continues on true and breaks on false. Pass 1 gives 1 < 2, true;
    // pass 2 gives 2 < 2, false, and the third instance is not visited.
    zsc::With(self, other, RValue(-3), [&] { return ++passes < 2; });
    EXPECT_EQ(passes, 2);
    ExpectRestored();
}

TEST_F(WithLoops, InvalidReferenceIsAnErrorAndRunsNothing) {
    RValue array;
    Array_Create(&array, 2);
    RValue ptr;
    RValue_SetPointer(&ptr, this);
    // Kinds that cannot name a target. Undefined is not among them: it runs zero times without an
    // error.
    for (const RValue& target : {array, ptr, OfKind(KIND_NULL), OfKind(KIND_UNSET), OfKind(KIND_VEC3)}) {
        int passes = 0;
        std::string message;
        try {
            zsc::With(self, other, target, [&] { ++passes; });
        } catch (const VXZSCException& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, "invalid with reference");
        EXPECT_EQ(passes, 0);
        ExpectRestored();
    }
    // With errors captured the loop just runs no iteration.
    g_ErrorsCaptured = true;
    int passes = 0;
    // No exception is expected here, so the call stands outside a try. Both error flags are reset
    // afterwards because they are global and would carry over into later tests.
    zsc::With(self, other, array, [&] { ++passes; });
    g_ErrorsCaptured = false;
    g_ErrorPending = false;
    EXPECT_EQ(passes, 0);
    ExpectRestored();
}

// The lookup differs from a with-loop in three ways checked below: "all" gives the earliest live
// instance, not the latest; global gives the global object; and the id of a deactivated instance
// still finds it.
TEST_F(WithLoops, FirstOfSelectorNamesTheFirstLiveInstance) {
    world.parents[2] = 1;
    VXObjectBase* dead = world.Create(1, WORLD_IFLAG_DEAD);
    VXObjectBase* first = world.Create(2);
    VXObjectBase* deactivated = world.Create(3, WORLD_IFLAG_DEACTIVATED);
    // Object 4 has no listed instance, so finding this one proves that the pending lists are
    // searched too.
    VXObjectBase* pending = world.Create(4, 0, false);
    world.pendingChanged = {pending};
    RValue global = NewStruct();
    g_GlobalObject = global.obj;

    struct Case {
        const char* what;
        int32_t selector;
        VXObjectBase* expected;
    };
    const Case cases[] = {
        {"self", -1, self},
        {"other", -2, other},
        {"all", -3, first},
        {"global", -5, global.obj},
        {"noone", -4, nullptr},
        {"object with descendants", 1, first},
        {"object only pending", 4, pending},
        {"object without instances", 7, nullptr},
        {"live id", world.IdOf(first), first},
        {"dead id", world.IdOf(dead), nullptr},
        {"deactivated id", world.IdOf(deactivated), deactivated},
        {"unknown id", 199999, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Instance_FirstOfSelector(self, other, c.selector), c.expected) << c.what;
    }
    // A dead instance as self is no instance.
    EXPECT_EQ(Instance_FirstOfSelector(dead, other, -1), nullptr);

    // "@@GetInstance@@" answers the same, as an object value.
    Function_Clear();
    JS_RegisterInternalFunctions();
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("@@GetInstance@@", &index));
    // Object 1 has a dead instance of its own, so the answer must be the live instance of its
    // child object 2.
    RValue selector(1);
    RValue* args[1] = {&selector};
    RValue result;
    Builtin_CallByIndex(self, other, result, 1, index, args);
    EXPECT_EQ(result.Kind(), KIND_OBJECT);
    EXPECT_EQ(result.obj, first);
    // Empties the function table again so that the internal functions do not stay registered for
    // later tests.
    Function_Clear();
}

}  // namespace
