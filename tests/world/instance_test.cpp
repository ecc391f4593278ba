// The instance record: binding to objects and rebinding by instance_change, motion state kept
// in step (direction, speed and their components, friction and gravity), alarms, setters that
// keep the bounding box and simple-draw flag honest, copying, activation requests, the id map
// and the pending lists.
#include "world/instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/variables.h"
#include "support/script_errors.h"
#include "world/object.h"

namespace {

// Checks CInstance together with the shared state around it: the objects' instance lists, the id
// map, the pending lists and the dirty flags of the active and deactivated lists. Tests create
// objects first, then instances bound to them, change those through setters or requests and look
// at both the fields and the shared lists. That state is global, so the fixture starts with a
// fresh object table and puts the globals back afterwards. Instances have one of two owners, the
// loose vector or the id map, and must not have both.
class InstanceRecord : public ::testing::Test {
protected:
    void SetUp() override { Object_Init(); }
    // Instances go before objects, because deleting an instance takes it out of its object's
    // lists. The globals are reset last so that the next test starts from id 0, no layers and
    // clean flags.
    void TearDown() override {
        for (CInstance* instance : loose) delete instance;
        CInstance_DeleteAll();
        Object_FreeAll();
        Instance_SetLastId(0);
        Instance_SetRoomsHaveLayers(false);
        g_CollisionTreeHoldsAll = false;
        g_ActiveListDirty = g_DeactivatedListDirty = false;
        g_EventPassCounter = 0;
    }

    // The fields are filled in before the index is returned because an instance copies flags,
    // depth and mask from its object when it is constructed; setting them later would not reach
    // existing instances.
    static int32_t MakeObject(uint32_t flags, int32_t depth = 0, int32_t mask = -1) {
        const int32_t index = Object_Add();
        CObject* object = Object_Find(index);
        object->flags = flags;
        object->depth = depth;
        object->maskIndex = mask;
        return index;
    }
    // An instance the test deletes itself (not in the id map).
    CInstance* Loose(int32_t object = -1, bool addToLists = false) {
        // Loose instances share id 0, so a test that needs a particular id writes it to the field
        // itself.
        auto* instance = new CInstance(10, 20, 0, object, addToLists);
        loose.push_back(instance);
        return instance;
    }
    // An instance owned by the id map (deleted by CInstance_DeleteAll).
    static CInstance* Mapped(int32_t object = -1) {
        auto* instance = new CInstance(0, 0, Instance_NextId(), object, false);
        InstanceMap_Add(instance);
        return instance;
    }

    std::vector<CInstance*> loose;
};

TEST_F(InstanceRecord, ConstructionBindsTheObjectAndSetsDefaults) {
    const int32_t solid = MakeObject(OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_MANAGED, 7, 3);
    g_EventPassCounter = 41;
    CInstance* a = Loose(solid, true);
    EXPECT_EQ(a->object, Object_Find(solid));
    EXPECT_EQ(a->objectIndex, solid);
    EXPECT_EQ(a->depth, 7.0f);
    EXPECT_EQ(a->maskIndex, 3);
    EXPECT_EQ(a->creationStamp, 41);
    // The first three flags come from the object and the other three are set on a new instance.
    // The whole word is compared, so a stray flag fails too; IFLAG_VISIBLE is absent because the
    // object lacks OBJECT_FLAG_VISIBLE.
    const uint32_t want = IFLAG_SOLID | IFLAG_PERSISTENT | IFLAG_MANAGED | IFLAG_BBOX_DIRTY | IFLAG_SIMPLE_DRAW |
                          IFLAG_DRAWN_BY_SEQUENCE;
    EXPECT_EQ(a->instanceFlags, want);
    EXPECT_TRUE(Object_Find(solid)->directInstances.Contains(a));
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) EXPECT_EQ(a->GetAlarm(i), -1);
    EXPECT_EQ(a->xstart, 10.0f);
    EXPECT_EQ(a->yprevious, 20.0f);

    // -1 is stored as 0 but binds no object (object 0 exists here).
    CInstance* none = Loose(-1);
    EXPECT_EQ(none->objectIndex, 0);
    EXPECT_EQ(none->object, nullptr);

    // Not asked to join the lists: bound, but in none.
    const int32_t plain = MakeObject(OBJECT_FLAG_VISIBLE);
    CInstance* quiet = Loose(plain, false);
    EXPECT_EQ(quiet->object, Object_Find(plain));
    EXPECT_EQ(Object_Find(plain)->allInstances.Count(), 0);
    EXPECT_TRUE(quiet->instanceFlags & IFLAG_VISIBLE);
}

TEST_F(InstanceRecord, DeletingAnInstanceLeavesEveryListAndTheIdMap) {
    const int32_t object = MakeObject(OBJECT_FLAGS_DEFAULT);
    // Not put in the loose vector, since the test deletes it below and TearDown would delete it a
    // second time.
    auto* instance = new CInstance(0, 0, 100005, object, true);
    InstanceMap_Add(instance);
    g_DepthChangedInstances.Add(instance);
    // The change is only queued here, so the instance still sits in the first object's lists while
    // objectIndex already names the second. The destructor has to clean up the lists it is really
    // in, not those of the object it now names.
    instance->ChangeObject(MakeObject(OBJECT_FLAGS_DEFAULT));
    instance->Deactivate();
    delete instance;
    EXPECT_EQ(CInstance_FindById(100005), nullptr);
    EXPECT_EQ(g_DepthChangedInstances.count, 0);
    EXPECT_EQ(g_PendingObjectChange.count, 0);
    EXPECT_EQ(g_PendingActivation.count, 0);
    EXPECT_EQ(Object_Find(object)->allInstances.Count(), 0);  // the first object's lists too
}

TEST_F(InstanceRecord, DirectionAndSpeedFollowTheComponents) {
    CInstance* a = Loose();
    a->SetHSpeed(3);
    a->SetVSpeed(-4);
    EXPECT_FLOAT_EQ(a->speed, 5.0f);
    // Angles run anticlockwise while y grows downwards, so a vspeed of -4 points up: atan2(4, 3)
    // is about 53.13 degrees.
    EXPECT_NEAR(a->direction, 53.1301, 1e-4);

    a->SetDirection(-90);  // wrapped; components follow the stored speed
    EXPECT_EQ(a->direction, 270.0f);
    EXPECT_EQ(a->hspeed, 0.0f);  // snapped, not a sliver of cos(270)
    // Negative zero compares equal to zero, so the check above would let it pass; the sign needs a
    // look of its own.
    EXPECT_FALSE(std::signbit(a->hspeed));
    EXPECT_EQ(a->vspeed, 5.0f);

    // Adding 360 gives 359.999999999, but floats near 360 are about 0.00003 apart, so the sum
    // becomes exactly 360, which lies outside the range from 0 up to but not including 360.
    a->SetDirection(-1e-9f);  // rounds up to 360 in float: that is 0
    EXPECT_EQ(a->direction, 0.0f);

    a->SetSpeed(2);
    a->SetDirection(90);
    EXPECT_EQ(a->hspeed, 0.0f);
    EXPECT_EQ(a->vspeed, -2.0f);

    // Within 0.0001 of a whole number snaps.
    a->vspeed = 0;
    // The fields are written directly, so nothing is derived until ComputeDirectionAndSpeed runs.
    // The speed of 2.00004 is 0.00004 from 2, inside the snapping distance.
    a->hspeed = 2.00004f;
    a->ComputeDirectionAndSpeed();
    EXPECT_EQ(a->speed, 2.0f);
    EXPECT_EQ(a->direction, 0.0f);

    // Straight down and up with no horizontal part.
    a->hspeed = 0;
    a->SetVSpeed(3);
    EXPECT_EQ(a->direction, 270.0f);
    a->SetVSpeed(-3);
    EXPECT_EQ(a->direction, 90.0f);
}

TEST_F(InstanceRecord, FrictionStopsAtZeroAndGravityAccumulates) {
    CInstance* a = Loose();
    a->SetSpeed(0.5f);
    // Friction is larger than the speed: 0.5 - 1.0 would be -0.5 and send the instance backwards,
    // so the result has to stop at 0.
    a->friction = 1.0f;
    a->ApplyFrictionGravity();
    EXPECT_EQ(a->speed, 0.0f);
    EXPECT_EQ(a->hspeed, 0.0f);

    // The direction is kept even though the speed is 0 at this point, and the next call uses it.
    // At 180 degrees a speed of -3 moves right; friction, still 1, brings it to -2 and so hspeed
    // to 2.
    a->SetDirection(180);
    a->SetSpeed(-3.0f);  // negative speed shrinks towards 0 too
    a->ApplyFrictionGravity();
    EXPECT_EQ(a->speed, -2.0f);
    EXPECT_EQ(a->hspeed, 2.0f);

    CInstance* b = Loose();
    b->gravity = 0.5f;
    b->gravityDirection = 270.0f;
    // Four steps of 0.5 straight down add up to a vspeed of 2. Gravity changes the components, and
    // the direction of 270 is then derived from them.
    for (int i = 0; i < 4; ++i) b->ApplyFrictionGravity();
    EXPECT_FLOAT_EQ(b->vspeed, 2.0f);
    EXPECT_NEAR(b->hspeed, 0.0, 1e-6);
    EXPECT_EQ(b->direction, 270.0f);
}

TEST_F(InstanceRecord, AlarmsOutsideTheTwelveAreIgnored) {
    CInstance* a = Loose();
    a->SetAlarm(11, 5);
    // The values sit just below the range, just past it and far beyond it.
    for (int32_t bad : {-1, 12, 1000}) {
        a->SetAlarm(bad, 9);
        EXPECT_EQ(a->GetAlarm(bad), -1) << bad;
    }
    EXPECT_EQ(a->GetAlarm(11), 5);
    // GetAlarm gives -1 for a bad index as well as for an unset alarm, so reading the bad index
    // back proves little; this loop shows that no ignored write landed in a real slot.
    for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(a->GetAlarm(i), -1);
}

TEST_F(InstanceRecord, SettersDirtyTheBoxOnlyOnChange) {
    CInstance* a = Loose();
    Compute_BoundingBox(a, false);
    EXPECT_FALSE(a->instanceFlags & IFLAG_BBOX_DIRTY);
    EXPECT_EQ(a->bboxLeft, 10.0f);  // no sprite: a point at x, y
    EXPECT_EQ(a->bboxBottom, 20.0f);

    // These three calls pass the values the instance already has (10, 20, scale 1 and its own
    // mask), so the computed box stays valid.
    a->SetPosition(10, 20);
    a->SetImageXScale(1);
    a->SetMaskIndex(a->maskIndex);
    EXPECT_FALSE(a->instanceFlags & IFLAG_BBOX_DIRTY);

    a->SetPosition(11, 20);
    EXPECT_TRUE(a->instanceFlags & IFLAG_BBOX_DIRTY);
    Compute_BoundingBox(a, true);
    EXPECT_EQ(a->bboxRight, 11.0f);

    // A mirrored scale affects two flags at once: the box has to be recomputed, and drawing no
    // longer uses the default values.
    a->SetImageXScale(-1);
    EXPECT_TRUE(a->instanceFlags & IFLAG_BBOX_DIRTY);
    EXPECT_FALSE(a->instanceFlags & IFLAG_SIMPLE_DRAW);
}

TEST_F(InstanceRecord, SimpleDrawFlagNeedsEveryDefault) {
    CInstance* a = Loose();
    ASSERT_TRUE(a->instanceFlags & IFLAG_SIMPLE_DRAW);
    // Lambdas without captures convert to plain function pointers, which is why each case takes
    // the instance as an argument. The angle case uses 0.001 to show that even a tiny rotation
    // counts as not default.
    const struct {
        void (*change)(CInstance*);
        void (*restore)(CInstance*);
    } cases[] = {
        {[](CInstance* i) { i->SetImageAlpha(0.5f); }, [](CInstance* i) { i->SetImageAlpha(1); }},
        {[](CInstance* i) { i->SetImageBlend(0xFF0000); }, [](CInstance* i) { i->SetImageBlend(0xFFFFFF); }},
        {[](CInstance* i) { i->SetImageAngle(0.001f); }, [](CInstance* i) { i->SetImageAngle(0); }},
        {[](CInstance* i) { i->SetImageYScale(2); }, [](CInstance* i) { i->SetImageYScale(1); }},
    };
    // All cases share one instance, and the flag returns only when the other properties are at
    // their defaults as well, so a case that failed to restore its value would also break the ones
    // after it.
    for (const auto& c : cases) {
        c.change(a);
        EXPECT_FALSE(a->instanceFlags & IFLAG_SIMPLE_DRAW);
        c.restore(a);
        EXPECT_TRUE(a->instanceFlags & IFLAG_SIMPLE_DRAW);
    }
}

TEST_F(InstanceRecord, ChangingTheSpriteResetsAnImageIndexPastItsFrames) {
    CInstance* a = Loose();
    a->imageIndex = 3.5f;
    a->SetSpriteIndex(a->spriteIndex);  // same sprite: nothing
    EXPECT_EQ(a->imageIndex, 3.5f);
    a->SetSpriteIndex(4);  // no sprite loaded: no frames
    EXPECT_EQ(a->imageIndex, 0.0f);
    EXPECT_EQ(a->GetImageNumber(), 0);
    // Comparisons with NaN are false, so a plain "index >= frames" test would let it through; the
    // sprite change has to reset it all the same.
    a->imageIndex = NAN;
    // Sprite 5 instead of 4, because setting the sprite it already has does nothing.
    a->SetSpriteIndex(5);
    EXPECT_EQ(a->imageIndex, 0.0f);
}

TEST_F(InstanceRecord, SolidOffLeavesTheTreeUnlessSomethingKeepsIt) {
    const int32_t plain = MakeObject(OBJECT_FLAG_SOLID);
    const int32_t target = MakeObject(OBJECT_FLAG_COLLISION_TARGET);
    CInstance* a = Loose(plain);
    CInstance* b = Loose(target);
    for (CInstance* i : {a, b}) i->instanceFlags |= IFLAG_IN_COLLISION_TREE;
    // While this is set, losing solidity is no reason to leave the tree, so the first call clears
    // only the solid flag.
    g_CollisionTreeHoldsAll = true;
    a->SetSolid(false);
    EXPECT_TRUE(a->instanceFlags & IFLAG_IN_COLLISION_TREE);
    g_CollisionTreeHoldsAll = false;
    // The instance is already not solid here, yet the call must still clear the tree flag now that
    // nothing keeps it. An early return on an unchanged value would break this.
    a->SetSolid(false);
    b->SetSolid(false);
    EXPECT_FALSE(a->instanceFlags & IFLAG_IN_COLLISION_TREE);
    EXPECT_TRUE(b->instanceFlags & IFLAG_IN_COLLISION_TREE);  // its object takes part in collisions
    a->SetSolid(true);
    EXPECT_TRUE(a->instanceFlags & IFLAG_SOLID);
}

TEST_F(InstanceRecord, InstanceChangeMovesListsOnlyWhenApplied) {
    const int32_t from = MakeObject(OBJECT_FLAG_SOLID, 5);
    const int32_t to = MakeObject(OBJECT_FLAG_VISIBLE, 9, 2);
    CInstance* a = Loose(from, true);
    a->instanceFlags |= IFLAG_IN_COLLISION_TREE;
    // Fields such as objectIndex, mask and depth change at once, while the objects' lists stay as
    // they are until ApplyObjectChange.
    a->ChangeObject(to);
    a->ChangeObject(to);  // queued once
    EXPECT_EQ(a->objectIndex, to);
    EXPECT_EQ(a->maskIndex, 2);
    EXPECT_EQ(a->depth, 9.0f);  // rooms without layers take the depth and queue the sort
    EXPECT_EQ(g_DepthChangedInstances.count, 1);
    // The new object is not solid, so the solid flag goes, and the tree flag goes with it.
    EXPECT_FALSE(a->instanceFlags & (IFLAG_SOLID | IFLAG_IN_COLLISION_TREE));
    EXPECT_TRUE(a->instanceFlags & IFLAG_PENDING);
    EXPECT_EQ(g_PendingObjectChange.count, 1);
    EXPECT_TRUE(Object_Find(from)->directInstances.Contains(a));
    EXPECT_FALSE(Object_Find(to)->directInstances.Contains(a));

    a->ApplyObjectChange();
    EXPECT_FALSE(Object_Find(from)->directInstances.Contains(a));
    EXPECT_EQ(Object_Find(to)->directInstances.Count(), 1);
    EXPECT_FALSE(a->instanceFlags & IFLAG_PENDING);

    Instance_SetRoomsHaveLayers(true);
    // The depth entry queued by the first change is still waiting; without clearing it the count
    // of 0 below could not tell whether the second change queued one.
    PendingLists_Clear();
    a->ChangeObject(from);
    // The object changed to has depth 5, so keeping 9 shows that its depth was not taken.
    EXPECT_EQ(a->depth, 9.0f);  // with layers the depth stays
    EXPECT_EQ(g_DepthChangedInstances.count, 0);
}

TEST_F(InstanceRecord, CopyTakesTheSourceStateAndItsId) {
    const int32_t object = MakeObject(OBJECT_FLAG_VISIBLE);
    CInstance* source = Loose(object);
    // Neither instance is in the id map, so the copy can take the same id without the two
    // competing for one entry.
    source->id = 100077;
    source->SetAlarm(3, 12);
    source->SetPosition(5, 6);
    source->SetSpeed(4);
    source->layerId = 8;
    source->instanceFlags |= IFLAG_TIMELINE_RUNNING;
    source->SetPathPosition(0.25f);
    source->PathTimeline()->timelineSpeed = 3.0f;
    const int32_t score = 100123;  // a user variable id
    *source->FindOrAddMember(score) = 42.0;

    CInstance* copy = Loose();
    copy->CopyFrom(source, true);
    EXPECT_EQ(copy->id, 100077);
    EXPECT_EQ(copy->GetAlarm(3), 12);
    EXPECT_EQ(copy->x, 5.0f);
    EXPECT_EQ(copy->hspeed, 4.0f);
    EXPECT_EQ(copy->layerId, 8);
    EXPECT_EQ(copy->instanceFlags, source->instanceFlags);
    ASSERT_NE(copy->pathTimeline, nullptr);
    // A block of its own matters: with a shared one, a path change on the copy would also show up
    // on the source.
    EXPECT_NE(copy->pathTimeline, source->pathTimeline);
    EXPECT_EQ(copy->pathTimeline->pathPosition, 0.25f);
    EXPECT_EQ(copy->pathTimeline->timelineSpeed, 3.0f);
    RValue* cell = copy->FindMember(score);
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(cell, source->FindMember(score));  // its own cell
    EXPECT_EQ(cell->real, 42.0);
    // Both instances were made without joining the lists, so this membership can only come from
    // CopyFrom.
    EXPECT_TRUE(Object_Find(object)->directInstances.Contains(copy));
}

TEST_F(InstanceRecord, ActivationRequestsQueueAndFlagTheLists) {
    CInstance* a = Loose();
    a->Deactivate();
    EXPECT_TRUE(a->instanceFlags & IFLAG_DEACTIVATED);
    EXPECT_TRUE(g_PendingActivation.Contains(a));
    EXPECT_TRUE(g_ActiveListDirty && g_DeactivatedListDirty);

    // Cleared by hand so that the flag seen after Activate comes from that call and not from the
    // Deactivate before it.
    g_ActiveListDirty = g_DeactivatedListDirty = false;
    a->Activate();  // still waiting on the list: not queued twice
    EXPECT_EQ(g_PendingActivation.count, 1);
    EXPECT_FALSE(a->instanceFlags & IFLAG_DEACTIVATED);
    EXPECT_TRUE(g_ActiveListDirty);

    g_ActiveListDirty = false;
    a->Activate();  // no change, no rebuild
    a->SetDeactivated(false);
    EXPECT_FALSE(g_ActiveListDirty);
}

TEST_F(InstanceRecord, IdMapFindsAddsAndRemoves) {
    CInstance* a = Mapped();
    CInstance* b = Mapped();
    EXPECT_EQ(CInstance_FindById(a->id), a);
    EXPECT_EQ(CInstance_FindById(b->id), b);
    EXPECT_EQ(CInstance_FindById(-1), nullptr);
    EXPECT_EQ(CInstance_FindById(999999), nullptr);
    EXPECT_EQ(a->id + 1, b->id);
    EXPECT_EQ(Instance_LastId(), b->id);

    // Removing an instance that does not own the entry leaves the entry alone.
    CInstance* impostor = Loose();
    impostor->id = a->id;
    // The entry is matched by instance and not by id alone. Otherwise deleting an instance with a
    // duplicate id would make the real owner impossible to find.
    InstanceMap_Remove(impostor);
    EXPECT_EQ(CInstance_FindById(a->id), a);

    InstanceMap_Remove(a);
    EXPECT_EQ(CInstance_FindById(a->id), nullptr);
    // Once removed from the map it has no owner: CInstance_DeleteAll no longer reaches it and it
    // is not in the loose vector, so the test deletes it.
    delete a;

    CInstance* negative = Loose();
    negative->id = -7;
    InstanceMap_Add(negative);
    // Only b is left in the map; the instance with id -7 was not added.
    EXPECT_EQ(InstanceMap_Count(), 1);
}

TEST_F(InstanceRecord, DeleteAllEmptiesEverything) {
    for (int i = 0; i < 40; ++i) {
        CInstance* instance = Mapped(MakeObject(OBJECT_FLAGS_DEFAULT));
        g_DepthChangedInstances.Add(instance);
        // Object 0 is the one made in the first pass, so it exists when i is 1. Half of the 40
        // instances end up with a pending change on top of their depth entry.
        if (i % 2) instance->ChangeObject(0);
    }
    // This one is on a pending list but not in the map. CInstance_DeleteAll has to drop the list
    // entry without deleting the instance, which TearDown still deletes through the loose vector.
    g_PendingActivation.Add(Loose());
    CInstance_DeleteAll();
    EXPECT_EQ(InstanceMap_Count(), 0);
    EXPECT_EQ(g_PendingActivation.count + g_PendingObjectChange.count + g_DepthChangedInstances.count, 0);
    for (int32_t i = 0; i < Object_Count(); ++i) {
        if (CObject* object = Object_Find(i)) {
            EXPECT_EQ(object->allInstances.Count(), 0);
        }
    }
    EXPECT_EQ(CInstance_FindById(1), nullptr);
    // The map works again afterwards.
    CInstance* again = Mapped();
    EXPECT_EQ(CInstance_FindById(again->id), again);
}

}  // namespace

namespace {

// A restart makes new variable tables; the instance prototype made with the old ones is not
// handed out again.
TEST(InstancePrototype, NewVariableTablesGiveANewPrototype) {
    testsupport::VariableTablesScope tables;
    VXObjectBase* first = Instance_GetPrototype();
    ASSERT_NE(first, nullptr);
    // With the tables unchanged the prototype is made once and handed out again.
    EXPECT_EQ(Instance_GetPrototype(), first);
    EXPECT_STREQ(first->className, "[[Instance]]");
    // New tables make the cached prototype stale, so the next request has to build another instead
    // of returning the one held from before.
    Variable_InitTables(0, 0);
    VXObjectBase* second = Instance_GetPrototype();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
}

}  // namespace
