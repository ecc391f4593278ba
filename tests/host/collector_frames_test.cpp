// The collector under the real frame loop: a game that makes and drops structs every step keeps
// a bounded number of live objects, while what the global object holds and the room's
// instances live on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/frame_loop.h"
#include "host/game_run.h"
#include "runtime/code.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/step_handlers.h"

namespace {

VXObjectBase* g_global = nullptr;
int g_steps = 0;

VXObjectBase* NewStruct() {
    VXObjectBase* s = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue v;
    v.obj = s;
    v.kind = KIND_OBJECT;
    Struct_InitObject(&v);
    return s;
}

// The game's step: 1,000 short-lived structs with a few members each; every 100th step keeps
// one in a global.
void MakeGarbage() {
    for (int i = 0; i < 1000; ++i) {
        VXObjectBase* s = NewStruct();
        s->PutReal("cf_x", i);
        s->PutString("cf_name", "garbage");
        if (i > 0 && i % 2 == 0) s->PutObject("cf_friend", NewStruct());
    }
    if (g_steps % 100 == 0) g_global->PutObject(("cf_keep" + std::to_string(g_steps / 100)).c_str(), NewStruct());
    ++g_steps;
}

// The End Step event of the room's one instance makes the garbage.
void GarbageEndStep(VXObjectBase*, VXObjectBase*) { MakeGarbage(); }
CompiledScriptEntry g_garbageCode[] = {{"zsc_Object_cf_obj_Step_2", reinterpret_cast<void*>(&GarbageEndStep), nullptr}};

class CollectorFrames : public ::testing::Test {
protected:
    void SetUp() override {
        GC_Reset();
        savedRoots = GCRoots_Get();
        savedGlobal = g_GlobalObject;
        roots = new GCObjectContainer();
        GCRoots_SetContainer(roots);
        GC_SetNewObjectGeneration(4);
        g_global = Variable_Global_CreateObject(0);
        g_global->PutObject("ObjectContainer", roots);
        GC_SetNewObjectGeneration(0);
        GC_Generation(4).AddRemembered(g_global);
        // Everything earlier tests left registered is kept: this test owns only its own objects.
        keeper = new GCObjectContainer();
        ObjectRegistryState& r = ObjectRegistry();
        for (int32_t s = 0; s < r.capacity; ++s)
            if (r.slots[s] && r.slots[s] != keeper) keeper->Add(r.slots[s]);
        for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) GC_Generation(g).AddRemembered(keeper);
        GC_SetHeadless(false);
        GC_StartThread();

        Object_Init();
        Room_Init();
        World_Install();
        Room_Add();
        const int32_t order[] = {0};
        RoomOrder_Set(order, 1);
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        Code_SetCompiledTable(g_garbageCode, 1);
        object = Object_Add();
        Object_AddEvent(Object_Find(object), EVENT_STEP, STEP_END, new CCode(0));
        instanceId = Room_Get(0)->AddInstanceRecord(10, 20, object);
        FrameLoop_Reset();
        g_FrameLoop.framePacing = false;
        g_PendingRoom = ROOM_CODE_NONE;
        g_steps = 0;
        Run_Start();
    }
    void TearDown() override {
        Run_EndGame();
        Room_FreeAll();
        Room_FreeCarryList();
        World_Uninstall();
        Object_FreeAll();
        Code_SetCompiledTable(nullptr, 0);
        g_CompiledCodeMode = savedCompiled;
        Runtime_SetGameRunning(false);
        FrameLoop_Reset();
        g_PendingRoom = ROOM_CODE_NONE;
        GC_StopThread();
        for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) GC_Generation(g).RemoveRemembered(keeper);
        GC_Generation(4).RemoveRemembered(g_global);
        GCRoots_SetContainer(savedRoots);
        g_GlobalObject = savedGlobal;
        GC_Reset();
    }
    GCObjectContainer* roots = nullptr;
    GCObjectContainer* keeper = nullptr;
    GCObjectContainer* savedRoots = nullptr;
    VXObjectBase* savedGlobal = nullptr;
    int32_t object = 0;
    bool savedCompiled = true;
    int32_t instanceId = 0;
};

TEST_F(CollectorFrames, ShortLivedStructsAreFreedFrameAfterFrame) {
    const int32_t liveAtStart = ObjectRegistry().liveCount;
    int32_t firstHalf = 0, secondHalf = 0;
    for (int frame = 0; frame < 600; ++frame) {
        Run_Frame();
        int32_t& highest = frame < 300 ? firstHalf : secondHalf;
        highest = std::max(highest, ObjectRegistry().liveCount - liveAtStart);
    }
    EXPECT_EQ(g_steps, 600);
    // 1,500 objects a frame: without freeing there would be 900,000, growing all the time.
    std::printf("live objects: %d before, at most %d more in the first 300 frames, %d in the last 300 (%d collections, next generation %d)\n", liveAtStart, firstHalf, secondHalf, g_GCCollectionCount, g_GCNextGeneration);
    // Usually a few frames' worth; the bound leaves room for a freeing thread starved of CPU
    // on a loaded machine, and still fails a collector that falls behind for good.
    EXPECT_LT(firstHalf, 450000);
    EXPECT_LT(secondHalf, 450000);
    GC_CollectAll();
    EXPECT_LT(ObjectRegistry().liveCount - liveAtStart, 100) << "a whole collection leaves the kept objects only";
    EXPECT_GT(g_GCCollectionCount, 0);
    for (int k = 0; k < 6; ++k) {
        const RValue* kept = g_global->FindMemberByName(("cf_keep" + std::to_string(k)).c_str());
        ASSERT_NE(kept, nullptr);
        ASSERT_EQ(kept->Kind(), KIND_OBJECT);
        EXPECT_EQ(ObjectRegistry_Get(kept->obj->registrySlot), kept->obj) << k;
    }
    CInstance* instance = CInstance_FindById(instanceId);
    ASSERT_NE(instance, nullptr) << "the room's instance is pinned";
    EXPECT_EQ(ObjectRegistry_Get(instance->registrySlot), instance);
}

TEST_F(CollectorFrames, AnInstanceLeavingItsRoomIsUnpinnedAndCollectedNotDeleted) {
    CInstance* instance = CInstance_FindById(instanceId);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->pinned);
    // A struct still refers to it after it has left.
    g_global->PutObject("cf_holder", instance);
    g_CurrentRoom->RemoveInstance(instance);
    EXPECT_EQ(CInstance_FindById(instanceId), nullptr);
    EXPECT_FALSE(instance->pinned);
    GC_CollectAll();
    EXPECT_EQ(ObjectRegistry_Get(instance->registrySlot), instance) << "still referred to";
    g_global->PutReal("cf_holder", 0.0);
    const int32_t slot = instance->registrySlot;
    GC_CollectAll();
    EXPECT_NE(ObjectRegistry_Get(slot), static_cast<VXObjectBase*>(instance));
}

}  // namespace
