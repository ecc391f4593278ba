// Instances on room layers in a live room: placing by depth, depth changes that move, leave or
// merge managed layers, activation order, the duplicate-binding message, destroying a layer with
// its instances, and rooms from writer-made data whose instance layers bind at room start.
#include "world/layer_instances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "render/background.h"
#include "runtime/compiled.h"
#include "runtime/console.h"
#include "runtime/zsc.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/commands.h"
#include "world/game_speed.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/step.h"

namespace {
std::vector<int32_t> g_destroyed;
// A Destroy event may free another element of the same layer.
int32_t g_destroyAlso = -1;
}  // namespace

ZSC_EVENT(ly_obj, Destroy, 0) {
    g_destroyed.push_back(static_cast<CInstance*>(self_ptr)->id);
    if (g_destroyAlso >= 0) {
        const int32_t other = g_destroyAlso;
        g_destroyAlso = -1;
        Layer_DestroyElement(Layer_CurrentState(), other, false, false);
    }
}

namespace {

const char* const kCode[] = {"zsc_Object_ly_obj_Destroy_0"};

std::vector<uint32_t> Kinds(const RoomLayer* layer) {
    std::vector<uint32_t> out;
    for (LayerElement* e = layer->head; e; e = e->next) out.push_back(e->kind);
    return out;
}
std::vector<int32_t> Order(const RoomLayer* layer) {
    // Instance elements by instance id, other elements as -(element id) - 1.
    std::vector<int32_t> out;
    for (LayerElement* e = layer->head; e; e = e->next)
        out.push_back(e->kind == ELEM_INSTANCE ? static_cast<InstanceElement*>(e)->instanceId : -e->id - 1);
    return out;
}

class LayerInstances : public ::testing::Test {
protected:
    void SetUp() override {
        Layer_ResetCounters();
        g_destroyed.clear();
        g_destroyAlso = -1;
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        room = live.room;
        state = &room->layers;
        object = Object_Add();
        Object_AddEvent(Object_Find(object), EVENT_DESTROY, 0, new CCode(0));
        CreateObjectLists();
        savedConsole = g_DebugConsole;
        g_DebugConsole = &console;
    }
    void TearDown() override {
        g_DebugConsole = savedConsole;
        g_CompiledCodeMode = savedCompiled;
        Layer_FreeRoomLayers(state);
    }
    CInstance* Make(float depth) {
        return Command_InstanceCreateDepth(object, 0, 0, static_cast<int32_t>(depth), nullptr, nullptr);
    }
    CInstance* MakeAt(float depth) {
        CInstance* i = room->CreateInstance(0, 0, object);
        i->depth = depth;
        Layer_PlaceInstance(room, i);
        return i;
    }
    RoomLayer* LayerOf(const CInstance* i) { return Layer_FindById(state, i->layerId); }

    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCode};
    testsupport::CaptureConsole console;
    tagIConsole* savedConsole = nullptr;
    bool savedCompiled = true;
    CRoom* room = nullptr;
    RoomLayerState* state = nullptr;
    int32_t object = -1;
};

TEST_F(LayerInstances, PlacedOnManagedLayersByTruncatedDepth) {
    struct Case {
        float depth;
        int32_t layerDepth;
    };
    // Depths beyond the integers clamp; not a number (a script's or a saved game's) is the lowest.
    for (const Case& c : {Case{100.7f, 100}, Case{-3.9f, -3}, Case{0.2f, 0}, Case{NAN, INT32_MIN},
                          Case{INFINITY, INT32_MAX}, Case{-1e30f, INT32_MIN}}) {
        CInstance* i = MakeAt(c.depth);
        ASSERT_TRUE(i->instanceFlags & IFLAG_ON_LAYER);
        RoomLayer* layer = LayerOf(i);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->depth, c.layerDepth) << c.depth;
        EXPECT_TRUE(layer->managed);
        EXPECT_EQ(i->depth, static_cast<float>(c.layerDepth));
        EXPECT_EQ(Layer_GetInstanceLayerId(room, i->id), layer->id);
    }
    // Two at one depth share the layer; an unmanaged layer there is not used.
    CInstance* a = MakeAt(100);
    EXPECT_EQ(LayerOf(a)->elementCount, 2);
    RoomLayer* named = Layer_Create(state, 40, "Named");
    CInstance* b = MakeAt(40);
    EXPECT_NE(LayerOf(b), named);
    EXPECT_TRUE(LayerOf(b)->managed);
    EXPECT_EQ(Layer_GetInstanceLayerId(room, 123), -1);
}

TEST_F(LayerInstances, DestroyedInstancesLeaveTheirLayersAtTheSweep) {
    CInstance* keep = MakeAt(10);
    RoomLayer* layer = LayerOf(keep);
    ASSERT_NE(layer, nullptr);
    for (int round = 0; round < 3; ++round) {
        std::vector<int32_t> ids;
        for (int k = 0; k < 5; ++k) ids.push_back(MakeAt(10)->id);
        EXPECT_EQ(layer->elementCount, 6);
        for (int32_t id : ids) Instance_Destroy(nullptr, nullptr, id, true, false);
        room->RemoveDeadInstances(true);
        EXPECT_EQ(layer->elementCount, 1) << "round " << round;
        EXPECT_EQ(state->instanceMap.Count(), 1);
        EXPECT_EQ(state->elementMap.Count(), 1);
        for (int32_t id : ids) EXPECT_EQ(Layer_GetInstanceLayerId(room, id), -1);
    }
    // The last instance of a managed layer takes the layer with it.
    const int32_t layerId = layer->id;
    Instance_Destroy(nullptr, nullptr, keep->id, true, false);
    room->RemoveDeadInstances(true);
    EXPECT_EQ(Layer_FindById(state, layerId), nullptr);
}

TEST_F(LayerInstances, DepthChangesMoveMergeOrLeaveLayers) {
    // Alone on a managed layer, a small change moves the layer itself (same id).
    CInstance* i = Make(100);
    const int32_t id = i->layerId;
    i->SetDepth(110);
    UpdateActiveLists();
    EXPECT_EQ(i->layerId, id);
    EXPECT_EQ(LayerOf(i)->depth, 110);

    // A larger change moves the instance to a new managed layer and drops the old one.
    i->SetDepth(130);
    UpdateActiveLists();
    EXPECT_NE(i->layerId, id);
    EXPECT_EQ(LayerOf(i)->depth, 130);
    EXPECT_EQ(Layer_FindById(state, id), nullptr);

    // A small change into an existing managed layer merges.
    CInstance* other = Make(140);
    const int32_t target = other->layerId;
    i->SetDepth(140);
    UpdateActiveLists();
    EXPECT_EQ(i->layerId, target);
    EXPECT_EQ(LayerOf(i)->elementCount, 2);

    // On an unmanaged layer the instance leaves for a managed one; the named layer stays.
    RoomLayer* named = Layer_Create(state, 500, "Named");
    CInstance* j = room->CreateInstance(0, 0, object);
    j->layerId = named->id;
    Layer_PlaceInstance(room, j);
    EXPECT_EQ(LayerOf(j), named);
    j->SetDepth(505);
    UpdateActiveLists();
    EXPECT_TRUE(LayerOf(j)->managed);
    EXPECT_EQ(LayerOf(j)->depth, 505);
    EXPECT_EQ(Layer_FindById(state, named->id), named);
    EXPECT_EQ(named->elementCount, 0);
}

TEST_F(LayerInstances, ElementOrderFollowsActivationAndInsertion) {
    RoomLayer* layer = Layer_Create(state, 0, "L");
    CInstance* i1 = room->CreateInstance(0, 0, object);
    CInstance* i2 = room->CreateInstance(0, 0, object);
    Layer_AddInstance(room, layer, i1);
    std::vector<int32_t> sprites;
    sprites.push_back(Layer_AddElement(state, layer, LayerPool_TakeElement(ELEM_SPRITE), false));
    Layer_AddInstance(room, layer, i2);
    for (int k = 0; k < 2; ++k)
        sprites.push_back(Layer_AddElement(state, layer, LayerPool_TakeElement(ELEM_SPRITE), false));
    // I2, I1, C, B, A
    EXPECT_EQ(Order(layer),
              (std::vector<int32_t>{i2->id, i1->id, -sprites[2] - 1, -sprites[1] - 1, -sprites[0] - 1}));

    i2->SetDeactivated(true);
    room->ApplyActivationChanges();
    EXPECT_EQ(Order(layer).back(), i2->id);  // deactivated: at the tail
    i2->SetDeactivated(false);
    room->ApplyActivationChanges();
    EXPECT_EQ(Order(layer).front(), i2->id);  // active again: at the head

    // Another instance object bound under the same id is refused with a message.
    CInstance impostor(0, 0, i1->id, object, false);
    Layer_AddInstance(room, layer, &impostor);
    EXPECT_TRUE(console.Has("Attempting to add instance " + std::to_string(i1->id) + " multiple times to a layer"));
    EXPECT_FALSE(impostor.instanceFlags & IFLAG_ON_LAYER);
    // Removing through a layer that does not hold the element changes nothing.
    RoomLayer* elsewhere = Layer_Create(state, 9, "E");
    Layer_RemoveInstanceElement(room, elsewhere, i1);
    EXPECT_TRUE(console.Has("Layer system integrity compromised, instance " + std::to_string(i1->id) + " not on layer"));
    EXPECT_EQ(LayerOf(i1), layer);
}

TEST_F(LayerInstances, DestroyingALayerDestroysItsInstancesOnce) {
    RoomLayer* layer = Layer_Create(state, 0, "L");
    CInstance* a = room->CreateInstance(0, 0, object);
    CInstance* b = room->CreateInstance(0, 0, object);
    Layer_AddInstance(room, layer, a);
    Layer_AddInstance(room, layer, b);
    const int32_t sprite = Layer_AddElement(state, layer, LayerPool_TakeElement(ELEM_SPRITE), false);
    // b's element comes first; its Destroy event frees the sprite element the walk would meet next.
    g_destroyAlso = sprite;
    Layer_Destroy(state, layer->id);
    EXPECT_EQ(g_destroyed, (std::vector<int32_t>{b->id, a->id}));
    EXPECT_EQ(state->count, 0);
    EXPECT_EQ(state->elementMap.Count(), 0);
    EXPECT_FALSE(a->instanceFlags & IFLAG_ON_LAYER);

    // Freeing one instance element destroys its instance only when asked to.
    CInstance* c = MakeAt(5);
    InstanceElement* element = Layer_FindInstanceElement(state, c->id);
    ASSERT_NE(element, nullptr);
    Layer_DestroyElement(state, element->id, true, false);
    EXPECT_EQ(g_destroyed.size(), 2u);
    EXPECT_EQ(c->layerId, -1);
    EXPECT_EQ(state->count, 0);  // the managed layer went with its last element
}

TEST_F(LayerInstances, CreateOnLayerByIdAndName) {
    RoomLayer* layer = Layer_Create(state, 250, "Movers");
    CInstance* byName = Command_InstanceCreateLayerByName(object, 1, 2, "movers", nullptr, nullptr);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(LayerOf(byName), layer);
    EXPECT_EQ(byName->depth, 250.0f);
    CInstance* byId = Command_InstanceCreateLayer(object, 1, 2, layer->id, nullptr, nullptr);
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(layer->elementCount, 2);
    EXPECT_EQ(Command_InstanceCreateLayer(object, 1, 2, layer->id + 100, nullptr, nullptr), nullptr);
    EXPECT_TRUE(console.Has("Specified layer does not exist"));
    EXPECT_EQ(Kinds(layer), (std::vector<uint32_t>{ELEM_INSTANCE, ELEM_INSTANCE}));
    // A copy stands on its source's layer.
    CInstance* copy = Command_InstanceCopy(byName, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(LayerOf(copy), layer);
    EXPECT_EQ(layer->elementCount, 3);
}

}  // namespace

namespace {

TEST_F(LayerInstances, StepScrollsLayersAndAnimatesElements) {
    auto* sprite = new CSprite();
    sprite->num_subimages = 4;
    const int32_t four = Sprite_Add(sprite, "four");
    auto* set = new CBackground();
    set->frameLength = 100000;  // 100 ms a frame
    set->framesPerTile = 4;
    const int32_t tiles = Background_Add(set, "tiles");
    room->speed = 50;
    RoomLayer* layer = Layer_Create(state, 0, "L");
    layer->hspeed = 1.5f;
    auto* bg = static_cast<BackgroundElement*>(LayerPool_TakeElement(ELEM_BACKGROUND));
    bg->settings = new BackgroundElementData();
    bg->settings->sprite = four;
    bg->settings->speedType = 1;
    bg->settings->imageSpeed = 0.5f;
    Layer_AddElement(state, layer, bg, true);
    auto* map = static_cast<TilemapElement*>(LayerPool_TakeElement(ELEM_TILEMAP));
    map->tileset = tiles;
    Layer_AddElement(state, layer, map, true);

    const bool savedCameras = World_GameFlags().newFormat;
    World_GameFlags().newFormat = false;
    Room_UpdateLayers(room);
    EXPECT_EQ(layer->x, 0.0f);  // nothing moves without cameras
    EXPECT_EQ(bg->settings->imageIndex, 0.0f);

    World_GameFlags().newFormat = true;
    // Version-2 games run at the frame timer's rate: the room's speed here.
    const CFrameTimer savedTimer = g_FrameTimer;
    g_FrameTimer.framesPerSecond = static_cast<double>(room->speed);
    std::vector<float> frames;
    for (int step = 0; step < 9; ++step) {
        Room_UpdateLayers(room);
        frames.push_back(bg->settings->imageIndex);
    }
    EXPECT_EQ(frames, (std::vector<float>{0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 0, 0.5f}));
    EXPECT_NEAR(map->frame, 1.8f, 1e-5f);  // 0.2 a step
    EXPECT_FLOAT_EQ(layer->x, 13.5f);

    struct Wrap {
        float index, speed, after;
    };
    for (const Wrap& w : {Wrap{0.25f, -0.5f, 3.75f}, Wrap{0, 9, 5}}) {  // one wrap only per step
        bg->settings->imageIndex = w.index;
        bg->settings->imageSpeed = w.speed;
        Room_UpdateLayers(room);
        EXPECT_FLOAT_EQ(bg->settings->imageIndex, w.after) << w.index << "+" << w.speed;
    }

    // A deactivated instance ahead of the background stops the layer's walk.
    CInstance* i = room->CreateInstance(0, 0, object);
    Layer_AddInstance(room, layer, i);
    i->instanceFlags |= IFLAG_DEACTIVATED;
    bg->settings->imageIndex = 1;
    bg->settings->imageSpeed = 0.5f;
    Room_UpdateLayers(room);
    EXPECT_EQ(bg->settings->imageIndex, 1.0f);
    i->instanceFlags &= ~IFLAG_DEACTIVATED;
    World_GameFlags().newFormat = savedCameras;
    g_FrameTimer = savedTimer;
    Sprite_Free();
    Background_FreeAll();
}

}  // namespace
