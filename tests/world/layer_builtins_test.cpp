// The layer built-ins through the real function table in a live room: layers (names, ids, depth
// queries, the forced depth, the target room), background, sprite and tile elements (defaults
// of missing elements, index wrapping, count messages), tilemaps (cells, pixel mapping, masks,
// resizing, sizes that cannot be made) and the tile-data bits.
#include "world/builtins_layer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "render/background.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "runtime/zsc.h"
#include "support/builtin_cases.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"

namespace {
// Ids of destroyed instances in the order their Destroy events ran. It sits at file scope because
// the event below is a free function and cannot see the fixture; SetUp empties it.
std::vector<int32_t> g_destroyedBy;
// Id of an element that the next Destroy event frees from inside itself, or -1 for none. A test
// sets it to change a layer while a built-in is walking it.
int32_t g_freeElementOnDestroy = -1;
}  // namespace

// The Destroy event of the fixture's object. It stands outside the anonymous namespaces, and kCode
// gives its name to the live room as the one code entry, which SetUp attaches to the object as
// code 0.
ZSC_EVENT(lb_obj, Destroy, 0) {
    g_destroyedBy.push_back(static_cast<CInstance*>(self_ptr)->id);
    if (g_freeElementOnDestroy >= 0) {
        // The id is copied and the global cleared before the element goes, so the request is used
        // once, even if freeing the element were to run another Destroy event.
        const int32_t id = g_freeElementOnDestroy;
        g_freeElementOnDestroy = -1;
        Layer_DestroyElement(Layer_CurrentState(), id, false, false);
    }
}

namespace {

using testsupport::CallBuiltin;
using testsupport::ErrorOf;

const char* const kCode[] = {"zsc_Object_lb_obj_Destroy_0"};

double Num(const RValue& v) {
    return static_cast<double>(v);
}
std::vector<double> Reals(RValue v) {
    std::vector<double> out;
    // Anything but an array gives an empty list. A built-in that answers a plain number such as -1
    // then fails the comparison instead of having its bits read as an array pointer.
    if (v.Kind() != KIND_ARRAY) return out;
    RefDynamicArrayOfRValue* a = v.arr;
    for (int32_t i = 0; i < a->Length(); ++i) out.push_back(static_cast<double>(*a->At(i)));
    return out;
}
// A marker text stands in for a value that is not a string, so a wrong kind shows up in the
// failure message.
std::string Str(RValue v) {
    return v.Kind() == KIND_STRING ? std::string(Arg_GetString(&v, 0)) : std::string("<not a string>");
}

// The tests call built-ins by name through Call and Error, as a script would, and look at the
// outcome through state, which points at the running room's layers. Console lines land in the
// captured console, and raised errors come back as text from Error.
class LayerBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Layer_ResetCounters();
        g_destroyedBy.clear();
        g_freeElementOnDestroy = -1;
        // The mode and the console pointer are globals shared by the whole test program, so their
        // old values are kept here for TearDown to put back.
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        // The table is emptied first, so that a name can be found only if the two registrations
        // below supply it.
        Function_Clear();
        Layer_RegisterBuiltins();
        LayerBuiltins_RegisterTileDrawing();
        state = &live.room->layers;
        savedConsole = g_DebugConsole;
        g_DebugConsole = &console;
        // With -1 no target room is chosen, and the built-ins work on the running room, the same
        // one state points at.
        g_LayerTargetRoom = -1;
        g_GlobalTileMask = 0x7FFFFFFF;
        object = Object_Add();
        Object_AddEvent(Object_Find(object), EVENT_DESTROY, 0, new CCode(0));
        CreateObjectLists();
        auto* set = new CBackground();
        // Ten tiles make 0 to 9 the valid indices, so the tests use 10 as the first one refused.
        // Width and height differ so that swapped axes would give wrong cells and sizes.
        set->tileWidth = 16;
        set->tileHeight = 8;
        set->tileCount = 10;
        tileSet = Background_Add(set, "ts");
        auto* sprite = new CSprite();
        // Four frames are what the index wrapping tests count on, for example 7.5 becoming 3.5 on
        // a background.
        sprite->num_subimages = 4;
        fourFrames = Sprite_Add(sprite, "spr4");
    }
    void TearDown() override {
        g_DebugConsole = savedConsole;
        g_CompiledCodeMode = savedCompiled;
        g_LayerTargetRoom = -1;
        // LayersByNameIdAndDepth turns the forced depth on and does not turn it off, so it is
        // cleared here; otherwise later tests would inherit it.
        g_LayerForceDepth = false;
        g_LayerForcedDepth = 0.0f;
        g_GlobalTileMask = 0x7FFFFFFF;
        Layer_FreeRoomLayers(state);
        Background_FreeAll();
        Sprite_Free();
        Function_Clear();
    }
    RValue Call(const char* name, std::vector<RValue> args = {}) { return CallBuiltin(name, std::move(args)); }
    std::string Error(const char* name, std::vector<RValue> args) {
        return ErrorOf([&] { Call(name, std::move(args)); });
    }
    // Builds a string argument. Numbers go through the RValue constructors, while text needs
    // RValue_SetString.
    static RValue S(const char* text) {
        RValue v;
        RValue_SetString(&v, text);
        return v;
    }
    // Each tilemap gets a new layer of its own at depth 0. The default -2 means the fixture's tile
    // set, since a default argument cannot name a non-static member; a test passes another number,
    // such as 77, for a set that does not exist.
    int32_t NewTilemap(int32_t width, int32_t height, int32_t set = -2) {
        const double layer = Num(Call("layer_create", {RValue(0)}));
        return static_cast<int32_t>(Num(Call("layer_tilemap_create", {RValue(layer), RValue(0), RValue(0),
                                                                        RValue(set == -2 ? tileSet : set),
                                                                        RValue(width), RValue(height)})));
    }

    // Declaration order is also lifetime order: the variable tables are made before the live room
    // and destroyed after it. The console is a member too, so it outlives TearDown, which takes it
    // out of g_DebugConsole.
    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCode};
    testsupport::CaptureConsole console;
    tagIConsole* savedConsole = nullptr;
    bool savedCompiled = true;
    RoomLayerState* state = nullptr;
    int32_t object = -1, tileSet = -1, fourFrames = -1;
};

TEST_F(LayerBuiltins, LayersByNameIdAndDepth) {
    const double a = Num(Call("layer_create", {RValue(100)}));
    const double b = Num(Call("layer_create", {RValue(100)}));
    char expected[32];
    // A layer created without a name is called _layer_ followed by its id in lowercase
    // hexadecimal.
    std::snprintf(expected, sizeof expected, "_layer_%x", static_cast<unsigned>(a));
    EXPECT_EQ(Str(Call("layer_get_name", {RValue(a)})), expected);
    // Layers of equal depth stay in creation order, so the second one directly follows the first.
    EXPECT_EQ(Layer_FindById(state, static_cast<int32_t>(a))->next, Layer_FindById(state, static_cast<int32_t>(b)));
    Call("layer_create", {RValue(7), S("5")});
    const double byName = Num(Call("layer_get_id", {RValue(5)}));  // a number is looked up as a name
    EXPECT_EQ(Str(Call("layer_get_name", {RValue(byName)})), "5");
    EXPECT_EQ(Num(Call("layer_get_depth", {S("5")})), 7.0);

    // A managed layer is hidden from scripts. The query at its depth answers an array holding -1,
    // as for a depth with no layers, and not an empty array.
    Layer_CreateManaged(state, 300);
    EXPECT_EQ(Reals(Call("layer_get_id_at_depth", {RValue(300)})), (std::vector<double>{-1}));
    EXPECT_EQ(Reals(Call("layer_get_id_at_depth", {RValue(100)})), (std::vector<double>{a, b}));
    EXPECT_EQ(Reals(Call("layer_get_all")).size(), 3u);  // the managed layer is left out
    EXPECT_EQ(Error("layer_get_all", {RValue(1)}), "layer_get_all() - doesn't take any arguments");
    EXPECT_EQ(Error("layer_create", {}), "layer_create() - must have at least 1 argument");

    Call("layer_x", {RValue(a), RValue(12.5)});
    Call("layer_hspeed", {RValue(a), RValue(-2)});
    EXPECT_EQ(Num(Call("layer_get_x", {RValue(a)})), 12.5);
    EXPECT_EQ(Num(Call("layer_get_hspeed", {RValue(a)})), -2.0);
    EXPECT_EQ(Num(Call("layer_get_x", {RValue(9999)})), 0.0);
    Call("layer_set_visible", {RValue(a), RValue(false)});
    EXPECT_EQ(Num(Call("layer_get_visible", {RValue(a)})), 0.0);
    Call("layer_destroy", {RValue(424242)});
    EXPECT_TRUE(console.Has("layer_destroy() - layer not found in current room"));
    EXPECT_EQ(Num(Call("layer_exists", {RValue(a)})), 1.0);
    Call("layer_destroy", {RValue(a)});
    EXPECT_EQ(Num(Call("layer_exists", {RValue(a)})), 0.0);

    // The forced depth is limited: 20000 is stored as 16000.
    Call("layer_force_draw_depth", {RValue(true), RValue(20000)});
    EXPECT_EQ(Num(Call("layer_get_forced_depth")), 16000.0);
    EXPECT_EQ(Num(Call("layer_is_draw_depth_forced")), 1.0);
}

// A layer's own settings: each setter's value as its getter reads it back, what both give for a
// layer that is not there, and their count messages.
TEST_F(LayerBuiltins, LayerSettingsTable) {
    using testsupport::CallCase;
    using testsupport::Outcome;
    // The layer has a name so that every getter in the table can be tried by name as well as by
    // id.
    const double a = Num(Call("layer_create", {RValue(100), S("ground")}));
    const struct {
        const char* setter;
        double value;
        const char* getter;
        const char* after;
        const char* missing;  // the getter's result for a missing layer
    } cases[] = {
        {"layer_x", 12.5, "layer_get_x", "12.5", "0"},
        {"layer_y", -7.25, "layer_get_y", "-7.25", "0"},
        {"layer_hspeed", -2, "layer_get_hspeed", "-2", "0"},
        {"layer_vspeed", 0.5, "layer_get_vspeed", "0.5", "0"},
        {"layer_shader", 9, "layer_get_shader", "9", "-1"},  // any index, unchecked
        {"layer_depth", 250, "layer_get_depth", "250", "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setter);
        EXPECT_EQ(CallCase(c.setter, {RValue(a), RValue(c.value)}), (Outcome{"-1", ""}));
        EXPECT_EQ(CallCase(c.getter, {RValue(a)}), (Outcome{c.after, ""}));
        EXPECT_EQ(CallCase(c.getter, {S("ground")}), (Outcome{c.after, ""}));  // by name too
        // The console is emptied on each turn, so the check after the loop sees the output of the
        // last case alone. That case must stay layer_depth; a row added after it would change the
        // expected text.
        console.Take();
        EXPECT_EQ(CallCase(c.setter, {RValue(9999), RValue(c.value)}), (Outcome{"-1", ""}));
        EXPECT_EQ(CallCase(c.getter, {RValue(9999)}), (Outcome{c.missing, ""}));
        // layer_depth says "parameters" in its count message where the other setters in the table
        // say "arguments". Its getter has the common wording.
        const std::string count = std::string(c.setter) + (std::string(c.setter) == "layer_depth"
                                                                 ? "() - wrong number of parameters"
                                                                 : "() - wrong number of arguments");
        EXPECT_EQ(CallCase(c.setter, {RValue(a)}).error, count);
        EXPECT_EQ(CallCase(c.getter, {}).error, std::string(c.getter) + "() - wrong number of arguments");
    }
    EXPECT_EQ(console.Take(), "layer_depth() - can't find specified layer\n"
                              "layer_get_depth() - layer not found in current room\n");
}

// layer_depth moves the layer in the depth order, before the layers already at a lower depth it
// moves to, and gives its instances the new depth.
TEST_F(LayerBuiltins, ADepthChangeMovesTheLayerAndItsInstances) {
    const double low = Num(Call("layer_create", {RValue(100)}));
    const double high = Num(Call("layer_create", {RValue(200)}));
    const double mid = Num(Call("layer_create", {RValue(150)}));
    CInstance* on = live.room->CreateInstance(0, 0, object);
    CInstance* off = live.room->CreateInstance(0, 0, object);
    // Both instances start at depth 200, but just one is put on the layer. This shows that the new
    // depth follows membership of the layer and not an equal depth value.
    on->depth = off->depth = 200;
    Layer_AddInstance(live.room, Layer_FindById(state, static_cast<int32_t>(high)), on);
    EXPECT_EQ(Reals(Call("layer_get_all")), (std::vector<double>{low, mid, high}));
    // The list runs from low to high depth. Moving down from 200 to 100 puts the layer before the
    // one already at 100, which gives high, low, mid. Moving up to 150 further on puts it after
    // the one already there, which gives low, mid, high.
    Call("layer_depth", {RValue(high), RValue(100)});
    EXPECT_EQ(Reals(Call("layer_get_all")), (std::vector<double>{high, low, mid}));
    EXPECT_EQ(on->depth, 100.0f);
    EXPECT_EQ(off->depth, 200.0f);
    Call("layer_depth", {RValue(high), RValue(150)});  // to a higher depth: after the layers there
    EXPECT_EQ(Reals(Call("layer_get_all")), (std::vector<double>{low, mid, high}));

    // The instance element's instance, as a reference; -4 for anything else.
    const double element = Layer_FindInstanceElement(state, on->id)->id;
    EXPECT_EQ(testsupport::CallCase("layer_instance_get_instance", {RValue(element)}),
              (testsupport::Outcome{"ref " + std::to_string(on->id), ""}));
    // An element of another kind and an id that names nothing must give the same -4, with no error
    // raised.
    const double sprite = Num(Call("layer_sprite_create", {RValue(low), RValue(0), RValue(0), RValue(fourFrames)}));
    for (double other : {sprite, 9999.0})
        EXPECT_EQ(testsupport::CallCase("layer_instance_get_instance", {RValue(other)}), (testsupport::Outcome{"-4", ""}))
            << other;
}

TEST_F(LayerBuiltins, ScriptsAreValidatedAndMakeTheScriptInstance) {
    const double layer = Num(Call("layer_create", {RValue(0)}));
    // The script instance is dropped first, so that the null check after the -1 call shows that
    // this call did not make one.
    Layer_DropScriptInstance();
    EXPECT_EQ(Num(Call("layer_get_script_begin", {RValue(layer)})), -1.0);
    Call("layer_script_begin", {RValue(layer), RValue(-1)});  // no script: nothing made
    EXPECT_EQ(g_LayerScriptInstance, nullptr);
    Call("layer_script_end", {RValue(layer), RValue(0)});  // script 0 is a script
    EXPECT_NE(g_LayerScriptInstance, nullptr);
    EXPECT_EQ(Num(Call("layer_get_script_end", {RValue(layer)})), 0.0);
    // A string is no script reference. The error comes before anything is stored, so the begin
    // script still reads -1 afterwards.
    EXPECT_EQ(Error("layer_script_begin", {RValue(layer), S("scr")}), "layer_script_begin :: invalid script reference");
    EXPECT_EQ(Num(Call("layer_get_script_begin", {RValue(layer)})), -1.0);  // unchanged
    Layer_DropScriptInstance();
}

TEST_F(LayerBuiltins, TargetRoomReceivesChangesInsteadOfTheRunningRoom) {
    Call("layer_set_target_room", {RValue(0)});  // the running room's index names its stored record
    const double id = Num(Call("layer_create", {RValue(10), S("Stored")}));
    // The new layer is looked up in the stored record of room 0, a different list from the one
    // state points at.
    EXPECT_EQ(Layer_FindById(&Room_Get(0)->layers, static_cast<int32_t>(id))->depth, 10);
    EXPECT_EQ(Num(Call("layer_get_target_room")), 0.0);
    // Destroying a stored room's layer never destroys running instances that share its ids.
    CInstance* running = live.room->CreateInstance(0, 0, object);
    // The stored layer now holds the id of an instance that is alive in the running room.
    // Destroying that layer must drop the element alone: no Destroy event runs and the instance
    // stays alive.
    Call("layer_add_instance", {RValue(id), RValue(running->id)});
    Call("layer_destroy", {RValue(id)});
    EXPECT_TRUE(g_destroyedBy.empty());
    EXPECT_TRUE(running->IsAlive());
    Call("layer_reset_target_room");
    EXPECT_EQ(Num(Call("layer_exists", {RValue(id)})), 0.0);
    // An index that names no room falls back to the running room.
    Call("layer_set_target_room", {RValue(55)});
    // The getter gives back 55 as it was set, even though no such room exists. Only the lookup
    // falls back, which is why the layer made next is found in the running room after the reset.
    EXPECT_EQ(Num(Call("layer_get_target_room")), 55.0);
    const double here = Num(Call("layer_create", {RValue(1)}));
    Call("layer_reset_target_room");
    EXPECT_EQ(Num(Call("layer_exists", {RValue(here)})), 1.0);
    // TearDown frees the layers behind state, the running room's, so a test that fills the stored
    // record has to empty it itself.
    Layer_FreeRoomLayers(&Room_Get(0)->layers);
}

TEST_F(LayerBuiltins, DestroyingInstancesSurvivesEventsThatFreeElements) {
    const double layer = Num(Call("layer_create", {RValue(0), S("L")}));
    RoomLayer* l = Layer_FindById(state, static_cast<int32_t>(layer));
    CInstance* a = live.room->CreateInstance(0, 0, object);
    CInstance* b = live.room->CreateInstance(0, 0, object);
    // New elements go to the front of the layer, so after these two calls b is met before a.
    Layer_AddInstance(live.room, l, a);
    Layer_AddInstance(live.room, l, b);
    // b's element is first; its Destroy event frees a's element, which the walk would meet next.
    ASSERT_NE(Layer_FindInstanceElement(state, a->id), nullptr);
    // Arms b's Destroy event to free a's element. A walk that had remembered its next element
    // before running the event would go on into freed memory.
    g_freeElementOnDestroy = Layer_FindInstanceElement(state, a->id)->id;
    Call("layer_destroy_instances", {RValue(layer)});
    // Just b's event ran. a lost its element before the walk reached it, so it is no longer on the
    // layer but was not destroyed.
    EXPECT_EQ(g_destroyedBy, (std::vector<int32_t>{b->id}));
    EXPECT_EQ(l->elementCount, 0);
    EXPECT_FALSE(a->instanceFlags & IFLAG_ON_LAYER);

    // Adding, testing and moving instances.
    CInstance* c = live.room->CreateInstance(0, 0, object);
    Call("layer_add_instance", {RValue(layer), RValue(c->id)});
    EXPECT_EQ(c->layerId, static_cast<int32_t>(layer));
    EXPECT_TRUE(static_cast<bool>(Num(Call("layer_has_instance", {RValue(layer), RValue(c->id)}))));
    // The second argument may also be an object index: the layer counts as having the instance
    // when one of that object is on it.
    EXPECT_TRUE(static_cast<bool>(Num(Call("layer_has_instance", {RValue(layer), RValue(object)}))));
    EXPECT_EQ(Error("layer_add_instance", {RValue(layer), RValue(123456)}),
              "layer_add_instance() - could not find specified instance");
    const double other = Num(Call("layer_create", {RValue(5), S("Other")}));
    ASSERT_NE(Layer_FindInstanceElement(state, c->id), nullptr);
    // The element id is taken before the move because it must survive it. Afterwards the same id
    // leads to the new layer, and the instance's layerId has followed.
    const double element = static_cast<double>(Layer_FindInstanceElement(state, c->id)->id);
    Call("layer_element_move", {RValue(element), RValue(other)});
    EXPECT_EQ(c->layerId, static_cast<int32_t>(other));
    EXPECT_EQ(Num(Call("layer_get_element_layer", {RValue(element)})), other);
    EXPECT_EQ(Num(Call("layer_get_element_type", {RValue(element)})), 2.0);

    // Dead instances are left out of the element list.
    CInstance* dying = live.room->CreateInstance(0, 0, object);
    Layer_AddInstance(live.room, Layer_FindById(state, static_cast<int32_t>(other)), dying);
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {RValue(other)})).size(), 2u);
    // The flag is set by hand, without running the Destroy event, to make the instance look dead.
    // It is cleared again below so that the rest of the test meets an ordinary instance.
    dying->instanceFlags |= IFLAG_DEAD;
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {RValue(other)})), (std::vector<double>{element}));
    dying->instanceFlags &= ~IFLAG_DEAD;

    // In a room that is not running the id is used as it is and the element moves.
    Call("layer_set_target_room", {RValue(0)});
    RoomLayerState* stored = &Room_Get(0)->layers;
    const double a1 = Num(Call("layer_create", {RValue(1), S("A")}));
    const double a2 = Num(Call("layer_create", {RValue(2), S("B")}));
    // 100777 names no running instance, yet it is accepted here, where the running room raised an
    // error for 123456. Adding it to the second layer takes it off the first, whose element count
    // drops to 0.
    Call("layer_add_instance", {RValue(a1), RValue(100777)});
    Call("layer_add_instance", {RValue(a2), RValue(100777)});
    ASSERT_NE(Layer_FindInstanceElement(stored, 100777), nullptr);
    EXPECT_EQ(Layer_FindInstanceElement(stored, 100777)->layer->id, static_cast<int32_t>(a2));
    EXPECT_EQ(Layer_FindById(stored, static_cast<int32_t>(a1))->elementCount, 0);
    Call("layer_reset_target_room");
    Layer_FreeRoomLayers(stored);

    // The layer is called "Other", so this also checks that names match without regard to case. c
    // is on it since the element move above.
    Call("instance_deactivate_layer", {S("other")});
    EXPECT_TRUE(c->instanceFlags & IFLAG_DEACTIVATED);
    Call("instance_activate_layer", {S("other")});
    EXPECT_FALSE(c->instanceFlags & IFLAG_DEACTIVATED);
}

TEST_F(LayerBuiltins, ElementGettersDefaultsAndSetters) {
    const double layer = Num(Call("layer_create", {RValue(0), S("L")}));
    // Missing elements: each getter's own default.
    struct Missing {
        const char* getter;
        double value;
    };
    // The defaults differ by property and family: scales read 1, sprites and indices -1, while
    // alpha, blend and speed read 0. A missing background even reads as visible, so one shared
    // default would break scripts that rely on these.
    const Missing missing[] = {
        {"layer_background_get_visible", 1}, {"layer_background_get_xscale", 1}, {"layer_background_get_sprite", -1},
        {"layer_background_get_index", -1},  {"layer_background_get_alpha", 0},  {"layer_background_get_blend", 0},
        {"layer_sprite_get_xscale", 1},      {"layer_sprite_get_sprite", -1},    {"layer_sprite_get_index", -1},
        {"layer_sprite_get_speed", 0},       {"layer_tile_get_xscale", 1},       {"layer_tile_get_x", 0},
        {"layer_tile_get_sprite", -1},       {"tilemap_get_width", -1},
    };
    for (const Missing& m : missing) EXPECT_EQ(Num(Call(m.getter, {RValue(777)})), m.value) << m.getter;

    const double bg = Num(Call("layer_background_create", {RValue(layer), RValue(fourFrames)}));
    // The stored colour has all 32 bits set and reads back unsigned, as 4294967295 and not as -1.
    EXPECT_EQ(Num(Call("layer_background_get_blend", {RValue(bg)})), 4294967295.0);
    struct Index {
        double given, stored;
    };
    // With four frames, 7.5 - 4 = 3.5 and -1 + 4 = 3, while 2 is already in range and stays. The
    // fraction is kept.
    for (const Index& i : {Index{7.5, 3.5}, Index{-1, 3}, Index{2, 2}}) {
        Call("layer_background_index", {RValue(bg), RValue(i.given)});
        EXPECT_EQ(Num(Call("layer_background_get_index", {RValue(bg)})), i.stored) << i.given;
    }
    Call("layer_background_change", {RValue(bg), RValue(99)});
    EXPECT_EQ(Num(Call("layer_background_get_sprite", {RValue(bg)})), 99.0);
    Call("layer_background_index", {RValue(bg), RValue(7.5)});  // a sprite that does not exist: as given
    EXPECT_EQ(Num(Call("layer_background_get_index", {RValue(bg)})), 7.5);
    // The count message names layer_background_sprite although the script called
    // layer_background_change. Scripts see this exact text, so it is pinned here.
    EXPECT_EQ(Error("layer_background_change", {RValue(bg)}), "layer_background_sprite() - wrong number of arguments");
    EXPECT_EQ(Num(Call("layer_background_get_id", {RValue(layer)})), -1.0);  // made by a script: no name

    const double spr = Num(Call("layer_sprite_create", {RValue(layer), RValue(3), RValue(4), RValue(12345)}));
    EXPECT_GE(spr, 0.0);  // a sprite that does not exist still makes the element
    EXPECT_EQ(Num(Call("layer_sprite_get_blend", {RValue(spr)})), 4294967295.0);
    // This setter answers 0, where the other sprite setters in these tests answer -1.
    EXPECT_EQ(Num(Call("layer_sprite_index", {RValue(spr), RValue(5.25)})), 0.0);
    EXPECT_EQ(Num(Call("layer_sprite_get_index", {RValue(spr)})), 5.25);
    EXPECT_EQ(Num(Call("layer_sprite_exists", {RValue(layer), RValue(spr)})), 1.0);
    // The exists built-ins check the kind as well as the id: a sprite element is not a background,
    // even on the right layer.
    EXPECT_EQ(Num(Call("layer_background_exists", {RValue(layer), RValue(spr)})), 0.0);
    EXPECT_EQ(Num(Call("layer_background_exists", {RValue(4242), RValue(spr)})), 0.0);

    const double tile = Num(Call("layer_tile_create", {S("l"), RValue(1), RValue(2), RValue(fourFrames), RValue(0),
                                                       RValue(0), RValue(8), RValue(8)}));
    // Any nonzero value shows a tile, so 0.5 counts as true here. The background flags read the
    // same kind of argument as a boolean, where 0.5 would be false.
    Call("layer_tile_visible", {RValue(tile), RValue(0.5)});
    EXPECT_EQ(Num(Call("layer_tile_get_visible", {RValue(tile)})), 1.0);
    Call("layer_tile_visible", {RValue(tile), RValue(0)});
    EXPECT_EQ(Num(Call("layer_tile_get_visible", {RValue(tile)})), 0.0);
    Call("layer_tile_region", {RValue(tile), RValue(1), RValue(2), RValue(3), RValue(4)});
    EXPECT_EQ(Reals(Call("layer_tile_get_region", {RValue(tile)})), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(Error("layer_tile_alpha", {RValue(tile)}), "\"layer_tile_alpha\"() - wrong number of arguments");
    // With one argument this asks whether an element with that id exists, of whatever kind, so a
    // sprite answers 1. With a layer in front it must be a tile on that layer, and the same sprite
    // answers 0.
    EXPECT_EQ(Num(Call("layer_tile_exists", {RValue(spr)})), 1.0);
    EXPECT_EQ(Num(Call("layer_tile_exists", {RValue(layer), RValue(spr)})), 0.0);
    Call("layer_tile_create", {RValue(999), RValue(0), RValue(0), RValue(0), RValue(0), RValue(0), RValue(1), RValue(1)});
    EXPECT_TRUE(console.Has("layer_tile_create() - could not find specified layer in current room"));

    // The destroyers take any kind.
    Call("layer_background_destroy", {RValue(spr)});
    EXPECT_EQ(Num(Call("layer_sprite_get_sprite", {RValue(spr)})), -1.0);
}

// One family's setters and getters. Each setter in turn, on an element of the family: it answers
// `result`, its getter reads back `stored`, and every other getter still reads what it read
// before (a new element reads `initial`). On an id that names no element and on an element of
// another kind, setters change nothing and getters answer `missing`. A wrong argument count
// gives the family's message with the built-in's name, quoted (the tiles') or plain.
struct Property {
    const char* setter;
    double value;
    const char* getter;
    double initial, stored, missing;
    // The answer of most setters; a row overrides it as its last value, as layer_sprite_index does
    // with 0.
    double result = -1;
};

// The map holds what each getter should read at the moment. Reading all of them after every single
// write catches a setter that changes a neighbouring property as well as its own.
void CheckFamily(double id, double otherKind, const std::vector<Property>& properties, bool quoted) {
    std::map<std::string, double> now;
    // emplace keeps the first entry when a getter appears twice, as layer_background_get_htiled
    // does, so a later row's initial value has no effect.
    for (const Property& p : properties) now.emplace(p.getter, p.initial);
    const auto readAll = [&](double element, const char* when) {
        for (const auto& [getter, value] : now)
            EXPECT_EQ(Num(CallBuiltin(getter.c_str(), {RValue(element)})), value) << getter << " " << when;
    };
    readAll(id, "of a new element");
    for (const Property& p : properties) {
        EXPECT_EQ(Num(CallBuiltin(p.setter, {RValue(id), RValue(p.value)})), p.result) << p.setter;
        now[p.getter] = p.stored;
        readAll(id, p.setter);
    }
    // The same setters now run against an absent id and an element of another kind, where they
    // must give the same answer as on a real element. The expected reads are switched to the
    // missing values for the two checks that follow.
    for (const Property& p : properties) {
        now[p.getter] = p.missing;
        for (double absent : {777.0, otherKind})
            EXPECT_EQ(Num(CallBuiltin(p.setter, {RValue(absent), RValue(p.value)})), p.result) << p.setter << " " << absent;
    }
    readAll(777, "of an id that names nothing");
    readAll(otherKind, "of an element of another kind");
    // The real element must still hold what the first loop stored. When a getter appears twice the
    // last row wins, so htiled is expected as 0 and not 1.
    for (const Property& p : properties) now[p.getter] = p.stored;
    readAll(id, "after the setters missed");
    const auto message = [&](const char* name) {
        return (quoted ? "\"" + std::string(name) + "\"" : std::string(name)) + "() - wrong number of arguments";
    };
    for (const Property& p : properties) {
        // One argument is too few for a setter and none is too few for a getter, so each gives its
        // count message.
        EXPECT_EQ(ErrorOf([&] { CallBuiltin(p.setter, {RValue(id)}); }), message(p.setter));
        EXPECT_EQ(ErrorOf([&] { CallBuiltin(p.getter); }), message(p.getter));
    }
}

// The element built-ins' registered argument counts: a getter or a destroyer takes the element
// alone, every other built-in the element (or layer) and one value, save the few listed.
TEST_F(LayerBuiltins, ElementBuiltinsAreRegisteredWithTheirArgumentCounts) {
    // Emptying the table first makes the count cover the element built-ins alone. A built-in added
    // to that group has to raise the 72.
    Function_Clear();
    LayerBuiltins_RegisterElements();
    const std::map<std::string, int32_t> others = {
        {"layer_sprite_get_id", 2}, {"layer_sprite_create", 4}, {"layer_tile_create", 8}, {"layer_tile_region", 5}};
    ASSERT_EQ(Function_GetCount(), 72);
    for (int32_t i = 0; i < Function_GetCount(); ++i) {
        const BuiltinFunctionEntry* entry = Function_EntryAt(i);
        ASSERT_NE(entry, nullptr);
        const std::string name = entry->Name();
        const auto other = others.find(name);
        const bool alone = name.find("_get_") != std::string::npos || name.ends_with("_destroy");
        // The exceptions are looked up first, because layer_sprite_get_id would otherwise pass as
        // a getter with one argument, while it takes a layer and a name.
        EXPECT_EQ(entry->argumentCount, other != others.end() ? other->second : alone ? 1 : 2) << name;
    }
}

TEST_F(LayerBuiltins, SpriteElementProperties) {
    const double layer = Num(Call("layer_create", {RValue(0), S("L")}));
    // The odd position is deliberate test data: -8 and 2.5 have to come back as the initial values
    // of the x and y getters below.
    const double id = Num(Call("layer_sprite_create", {RValue(layer), RValue(-8), RValue(2.5), RValue(fourFrames)}));
    const double background = Num(Call("layer_background_create", {RValue(layer), RValue(fourFrames)}));
    // Blend is written as -16777216, which is 0xFF000000 in 32 bits, and reads back unsigned as
    // 4278190080. The background and tile tables use the same pair.
    CheckFamily(id, background,
                {
                    {"layer_sprite_change", 7, "layer_sprite_get_sprite", double(fourFrames), 7, -1},
                    {"layer_sprite_index", 5.25, "layer_sprite_get_index", 0, 5.25, -1, 0},
                    {"layer_sprite_speed", -0.5, "layer_sprite_get_speed", 1, -0.5, 0},
                    {"layer_sprite_xscale", -2, "layer_sprite_get_xscale", 1, -2, 1},
                    {"layer_sprite_yscale", 0.25, "layer_sprite_get_yscale", 1, 0.25, 1},
                    {"layer_sprite_angle", 450, "layer_sprite_get_angle", 0, 450, 0},  // not wrapped
                    {"layer_sprite_blend", -16777216, "layer_sprite_get_blend", 4294967295.0, 4278190080.0, 0},
                    {"layer_sprite_alpha", 2, "layer_sprite_get_alpha", 1, 2, 0},  // not limited
                    {"layer_sprite_x", 12.5, "layer_sprite_get_x", -8, 12.5, 0},
                    {"layer_sprite_y", -3.75, "layer_sprite_get_y", 2.5, -3.75, 0},
                },
                false);
}

TEST_F(LayerBuiltins, BackgroundElementProperties) {
    const double layer = Num(Call("layer_create", {RValue(0), S("L")}));
    const double id = Num(Call("layer_background_create", {RValue(layer), RValue(fourFrames)}));
    const double sprite = Num(Call("layer_sprite_create", {RValue(layer), RValue(0), RValue(0), RValue(fourFrames)}));
    // The order of the last two rows matters. The index must be set while the element still has
    // the four-frame sprite, so that 7.5 wraps to 3.5; after the change to sprite 99, which does
    // not exist, it would be stored as given.
    CheckFamily(id, sprite,
                {
                    // Truth values are read as booleans: true only above 0.5.
                    {"layer_background_visible", 0.4, "layer_background_get_visible", 1, 0, 1},
                    {"layer_background_htiled", 1, "layer_background_get_htiled", 0, 1, 0},
                    {"layer_background_htiled", 0.3, "layer_background_get_htiled", 0, 0, 0},
                    {"layer_background_vtiled", 0.6, "layer_background_get_vtiled", 0, 1, 0},
                    {"layer_background_stretch", 1, "layer_background_get_stretch", 0, 1, 0},
                    {"layer_background_xscale", 3, "layer_background_get_xscale", 1, 3, 1},
                    {"layer_background_yscale", -0.5, "layer_background_get_yscale", 1, -0.5, 1},
                    {"layer_background_blend", -16777216, "layer_background_get_blend", 4294967295.0, 4278190080.0, 0},
                    {"layer_background_alpha", 2, "layer_background_get_alpha", 1, 2, 0},
                    {"layer_background_speed", -2, "layer_background_get_speed", 1, -2, 0},
                    // Wrapped into the sprite's four frames; a new sprite keeps the index.
                    {"layer_background_index", 7.5, "layer_background_get_index", 0, 3.5, -1},
                    {"layer_background_sprite", 99, "layer_background_get_sprite", double(fourFrames), 99, -1},
                },
                false);
}

TEST_F(LayerBuiltins, TileElementProperties) {
    const double layer = Num(Call("layer_create", {RValue(0), S("L")}));
    // Position 4, -6 is expected back by the x and y rows, and the source region 1, 2, 3, 4 is
    // read after CheckFamily to show that none of the tile setters touched it.
    const double id = Num(Call("layer_tile_create", {RValue(layer), RValue(4), RValue(-6), RValue(fourFrames), RValue(1),
                                                     RValue(2), RValue(3), RValue(4)}));
    const double sprite = Num(Call("layer_sprite_create", {RValue(layer), RValue(0), RValue(0), RValue(fourFrames)}));
    CheckFamily(id, sprite,
                {
                    {"layer_tile_change", 9, "layer_tile_get_sprite", double(fourFrames), 9, -1},
                    {"layer_tile_x", 1.5, "layer_tile_get_x", 4, 1.5, 0},
                    {"layer_tile_y", -2, "layer_tile_get_y", -6, -2, 0},
                    {"layer_tile_xscale", 2, "layer_tile_get_xscale", 1, 2, 1},
                    {"layer_tile_yscale", 3, "layer_tile_get_yscale", 1, 3, 1},
                    {"layer_tile_blend", -16777216, "layer_tile_get_blend", 4294967295.0, 4278190080.0, 0},
                    {"layer_tile_alpha", 2, "layer_tile_get_alpha", 1, 2, 0},
                    {"layer_tile_visible", 0, "layer_tile_get_visible", 1, 0, 0},
                },
                true);
    // The region: set and read as four whole numbers; a missing tile has none.
    EXPECT_EQ(Reals(Call("layer_tile_get_region", {RValue(id)})), (std::vector<double>{1, 2, 3, 4}));
    // A sprite has no region: the setter answers -1 and the getter gives the plain number -1
    // instead of an array, which is why Num and not Reals reads it.
    EXPECT_EQ(Num(Call("layer_tile_region", {RValue(sprite), RValue(5), RValue(6), RValue(7), RValue(8)})), -1.0);
    EXPECT_EQ(Num(Call("layer_tile_get_region", {RValue(sprite)})), -1.0);
    // The region, exists, create and destroy messages carry no quotes, unlike those of the tile
    // setters and getters that CheckFamily has just checked, so they are tested one by one.
    EXPECT_EQ(Error("layer_tile_region", {RValue(id)}), "layer_tile_region() - wrong number of arguments");
    EXPECT_EQ(Error("layer_tile_get_region", {}), "layer_tile_get_region() - wrong number of arguments");
    EXPECT_EQ(Error("layer_tile_exists", {}), "layer_tile_exists() - takes one or two parameters");
    EXPECT_EQ(Error("layer_tile_create", {RValue(layer)}), "layer_tile_create() - wrong number of arguments");
    EXPECT_EQ(Error("layer_tile_destroy", {}), "layer_tile_destroy() - wrong number of arguments");
}

// Creating, finding and destroying elements of each family: creation on a layer that is not there
// (an error for sprites and backgrounds, a console line for tiles), finding by layer and id or by
// name (only the first element of that name counts, and only when it is of the family), and the
// destroyers, which take an element of any kind.
TEST_F(LayerBuiltins, ElementsAreFoundByLayerAndNameAndDestroyedWhateverTheirKind) {
    const double layer = Num(Call("layer_create", {RValue(0), S("Stage")}));
    const struct {
        const char* create;
        std::vector<RValue> args;
        const char* error;
        const char* console;
    } creates[] = {
        {"layer_sprite_create", {S("nowhere"), RValue(0), RValue(0), RValue(0)},
         "layer_sprite_create() - could not find specified layer in current room\n", ""},
        {"layer_background_create", {RValue(4242), RValue(0)},
         "layer_background_create() - could not find specified layer in current room", ""},
        {"layer_tile_create", {RValue(4242), RValue(0), RValue(0), RValue(0), RValue(0), RValue(0), RValue(1), RValue(1)},
         "", "layer_tile_create() - could not find specified layer in current room\n"},
    };
    for (const auto& c : creates) {
        console.Take();
        // The element count is taken before the call and compared after it, so a creation that
        // fails must leave no half-made element behind.
        const int32_t elements = state->elementMap.Count();
        double result = 0;
        EXPECT_EQ(ErrorOf([&] { result = Num(Call(c.create, c.args)); }), c.error) << c.create;
        // A call that raises leaves result at its starting 0, so the answer of -1 is checked just
        // for the tile, which reports on the console instead.
        if (!*c.error) {
            EXPECT_EQ(result, -1.0) << c.create;
        }
        EXPECT_EQ(console.Take(), c.console) << c.create;
        EXPECT_EQ(state->elementMap.Count(), elements) << c.create;
    }

    // Names as room data gives them. Newer elements come first in the layer: the background
    // named like the layer stands before a sprite of the same name.
    const double spr2 = Num(Call("layer_sprite_create", {RValue(layer), RValue(0), RValue(0), RValue(fourFrames)}));
    const double spr = Num(Call("layer_sprite_create", {RValue(layer), RValue(0), RValue(0), RValue(fourFrames)}));
    const double bg = Num(Call("layer_background_create", {RValue(layer), RValue(fourFrames)}));
    const double tile = Num(Call("layer_tile_create", {RValue(layer), RValue(0), RValue(0), RValue(fourFrames),
                                                       RValue(0), RValue(0), RValue(1), RValue(1)}));
    // Elements made by a script have no name, so the names are written straight into them. The
    // layer's order is tile, bg, spr, spr2, and matching ignores case: "Stage" meets the
    // background first, so a sprite lookup gives -1 although spr2 would match further on.
    Layer_FindElementById(state, static_cast<int32_t>(bg))->name = "stage";
    Layer_FindElementById(state, static_cast<int32_t>(spr))->name = "Hero";
    Layer_FindElementById(state, static_cast<int32_t>(spr2))->name = "STAGE";
    const struct {
        const char* name;
        std::vector<RValue> args;
        double result;
    } finds[] = {
        {"layer_sprite_get_id", {S("Stage"), S("hero")}, spr},
        {"layer_sprite_get_id", {RValue(layer), S("Stage")}, -1},  // the background comes first
        {"layer_sprite_get_id", {RValue(layer), S("Nobody")}, -1},
        {"layer_sprite_get_id", {RValue(4242), S("hero")}, -1},
        {"layer_background_get_id", {S("STAGE")}, bg},
        {"layer_background_get_id", {RValue(4242)}, -1},
        {"layer_sprite_exists", {S("stage"), RValue(spr2)}, 1},
        {"layer_sprite_exists", {RValue(layer), RValue(bg)}, 0},
        {"layer_sprite_exists", {RValue(4242), RValue(spr)}, 0},
        {"layer_background_exists", {RValue(layer), RValue(bg)}, 1},
        {"layer_tile_exists", {RValue(tile)}, 1},
        {"layer_tile_exists", {RValue(layer), RValue(tile)}, 1},
        {"layer_tile_exists", {RValue(4242), RValue(tile)}, 0},
        {"layer_tile_exists", {RValue(9999)}, 0},
    };
    console.Take();
    for (const auto& f : finds) EXPECT_EQ(Num(Call(f.name, f.args)), f.result) << f.name;
    // A lookup that finds nothing is not worth a message: none of the cases above may write to the
    // console, not even those with an unknown layer.
    EXPECT_EQ(console.Text(), "");

    // Each destroyer removes an element of another family, answering -1.
    const struct {
        const char* destroy;
        double element;
    } destroys[] = {{"layer_sprite_destroy", bg}, {"layer_background_destroy", tile}, {"layer_tile_destroy", spr},
                    {"layer_tilemap_destroy", spr2}};
    // One argument form of layer_tile_exists answers for all kinds, so it can confirm each
    // removal. Destroying the same id again must answer -1 once more without an error. The four
    // rows use up the four elements, which leaves the layer empty at the end.
    for (const auto& d : destroys) {
        EXPECT_EQ(Num(Call(d.destroy, {RValue(d.element)})), -1.0) << d.destroy;
        EXPECT_EQ(Num(Call("layer_tile_exists", {RValue(d.element)})), 0.0) << d.destroy;
        EXPECT_EQ(Num(Call(d.destroy, {RValue(d.element)})), -1.0) << d.destroy << " again";
        EXPECT_EQ(Error(d.destroy, {}), std::string(d.destroy) + "() - wrong number of arguments");
    }
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {RValue(layer)})), std::vector<double>{});
}

TEST_F(LayerBuiltins, TilemapCellsMasksAndSizes) {
    const double t = NewTilemap(3, 2);
    // Column 2, row 1 is the last cell of a 3 by 2 map. The pixel checks below rely on finding
    // this 5 there.
    EXPECT_TRUE(static_cast<bool>(Num(Call("tilemap_set", {RValue(t), RValue(5), RValue(2), RValue(1)}))));
    EXPECT_EQ(Num(Call("tilemap_get", {RValue(t), RValue(2), RValue(1)})), 5.0);
    console.Take();
    // One cell too far to the right, above and below the map.
    for (auto [x, y] : {std::pair{3, 0}, std::pair{0, -1}, std::pair{0, 2}})
        EXPECT_EQ(Num(Call("tilemap_get", {RValue(t), RValue(x), RValue(y)})), -1.0);
    EXPECT_EQ(console.Text(), "");  // outside: silently -1

    // Values are stored as given; bit 31 reads back unsigned.
    const int32_t high = static_cast<int32_t>(0x80000003u);
    EXPECT_TRUE(static_cast<bool>(Num(Call("tilemap_set", {RValue(t), RValue(high), RValue(0), RValue(0)}))));
    EXPECT_EQ(Num(Call("tilemap_get", {RValue(t), RValue(0), RValue(0)})), 2147483651.0);
    EXPECT_EQ(Num(Call("tile_get_index", {RValue(high)})), 3.0);

    // Index checks: a too-large index is refused with the setter's own text.
    EXPECT_FALSE(static_cast<bool>(Num(Call("tilemap_set", {RValue(t), RValue(10), RValue(0), RValue(0)}))));
    EXPECT_TRUE(console.Has("tilemap_set() - tile index outside tile set size"));
    EXPECT_FALSE(static_cast<bool>(Num(Call("tilemap_set_at_pixel", {RValue(t), RValue(10), RValue(1), RValue(1)}))));
    EXPECT_TRUE(console.Has("tilemap_set_at_pixel() - tile index outside tile set count"));
    // With every bit masked off, 10 is checked as 0 and accepted. The mask is put back at once
    // because later calls depend on their index bits.
    g_GlobalTileMask = 0;  // every index passes as 0
    EXPECT_TRUE(static_cast<bool>(Num(Call("tilemap_set", {RValue(t), RValue(10), RValue(1), RValue(0)}))));
    g_GlobalTileMask = 0x7FFFFFFF;
    EXPECT_EQ(Error("tilemap_set", {RValue(t)}), "tilemap_set() - wrong number of arguments\n");

    // Pixels: tiles 16 x 8; the far edges are outside; the layer offset moves the origin.
    struct Pixel {
        double x, y, cell;
    };
    // The map covers 48 by 16 pixels. 47.9 / 16 falls in column 2 and 15.9 / 8 in row 1, the cell
    // holding 5. Pixels 48 and 16 are already outside, and -0.1 must not be truncated into column
    // 0.
    for (const Pixel& p : {Pixel{47.9, 15.9, 5}, Pixel{48, 0, -1}, Pixel{0, 16, -1}, Pixel{-0.1, 0, -1}})
        EXPECT_EQ(Num(Call("tilemap_get_at_pixel", {RValue(t), RValue(p.x), RValue(p.y)})), p.cell) << p.x << "," << p.y;
    EXPECT_FALSE(static_cast<bool>(Num(Call("tilemap_set_at_pixel", {RValue(t), RValue(1), RValue(48), RValue(0)}))));
    // 40 / 16 = 2.5 gives column 2, and 9 / 8 gives row 1.
    EXPECT_EQ(Num(Call("tilemap_get_cell_x_at_pixel", {RValue(t), RValue(40), RValue(3)})), 2.0);
    EXPECT_EQ(Num(Call("tilemap_get_cell_y_at_pixel", {RValue(t), RValue(40), RValue(9)})), 1.0);
    Call("layer_x", {RValue(Num(Call("layer_get_element_layer", {RValue(t)}))), RValue(100)});
    // With the layer moved to 100, pixel 147.9 lies 47.9 into the map and finds the same cell as
    // before.
    EXPECT_EQ(Num(Call("tilemap_get_at_pixel", {RValue(t), RValue(147.9), RValue(15.9)})), 5.0);
    EXPECT_EQ(Num(Call("tilemap_get_tile_width", {RValue(t)})), 16.0);

    // A tile set that does not exist: tilemap_set stores, the pixel setter raises.
    const double loose = NewTilemap(2, 2, 77);
    // Without a tile set there is no count to check against, so even 500 is stored.
    EXPECT_TRUE(static_cast<bool>(Num(Call("tilemap_set", {RValue(loose), RValue(500), RValue(0), RValue(0)}))));
    EXPECT_EQ(Error("tilemap_set_at_pixel", {RValue(loose), RValue(1), RValue(0), RValue(0)}),
              "tilemap_set_at_pixel() - could not find tileset for this map\n");

    // Resizing keeps the shared cells; width 0 keeps one column.
    Call("tilemap_set_width", {RValue(t), RValue(0)});
    EXPECT_EQ(Num(Call("tilemap_get_width", {RValue(t)})), 1.0);
    // The cell at 0, 0 still holds the value with bit 31 set, so shrinking to one column kept what
    // both sizes share.
    EXPECT_EQ(Num(Call("tilemap_get", {RValue(t), RValue(0), RValue(0)})), 2147483651.0);
    Call("tilemap_set_height", {RValue(t), RValue(4)});
    // Growing from 2 to 4 rows fills the new cells with 0. The clear that follows then has to
    // reach this added row too.
    EXPECT_EQ(Num(Call("tilemap_get", {RValue(t), RValue(0), RValue(3)})), 0.0);
    Call("tilemap_clear", {RValue(t), RValue(2)});
    EXPECT_EQ(Num(Call("tilemap_get", {RValue(t), RValue(0), RValue(3)})), 2.0);
    Call("tilemap_set_mask", {RValue(t), RValue(0xFF)});
    EXPECT_EQ(Num(Call("tilemap_get_mask", {RValue(t)})), 255.0);

    // Sizes that cannot be made are script errors and make nothing.
    const int32_t elements = state->elementMap.Count();
    const double layer = Num(Call("layer_create", {RValue(0)}));
    // A negative width, a product that overflows and a huge one. 65536 * 65537 is 4295032832,
    // which cut to 32 bits would be 65536 and pass for a small map. The message text is left open;
    // it just has to exist.
    for (auto [w, h] : {std::pair{-1, 4}, std::pair{65536, 65537}, std::pair{0x7FFFFFFF, 0x7FFFFFFF}}) {
        EXPECT_NE(Error("layer_tilemap_create",
                        {RValue(layer), RValue(0), RValue(0), RValue(tileSet), RValue(w), RValue(h)}),
                  "")
            << w << "x" << h;
    }
    EXPECT_EQ(state->elementMap.Count(), elements);
    // An empty tilemap has no cells: setting reports it.
    const double empty = NewTilemap(0, 0);
    EXPECT_FALSE(static_cast<bool>(Num(Call("tilemap_set", {RValue(empty), RValue(1), RValue(0), RValue(0)}))));
    EXPECT_TRUE(console.Has("tilemap_set() - tilemap is 0 by 0, not setting anything"));
}

TEST_F(LayerBuiltins, TilemapSettings) {
    const double t = NewTilemap(3, 2);
    const double layer = Num(Call("layer_get_element_layer", {RValue(t)}));
    const double sprite = Num(Call("layer_sprite_create", {RValue(layer), RValue(0), RValue(0), RValue(fourFrames)}));
    EXPECT_EQ(Num(Call("tilemap_get_frame", {RValue(t)})), 0.0);
    // A height of 0 is stored as 1, the same floor that the width has. The starting mask
    // 2147483647 is every bit except bit 31. The mask is written here, after the sizes, and must
    // leave them as they are.
    CheckFamily(t, sprite,
                {
                    {"tilemap_tileset", 77, "tilemap_get_tileset", double(tileSet), 77, -1},  // not checked
                    {"tilemap_x", 12.5, "tilemap_get_x", 0, 12.5, -1},
                    {"tilemap_y", -4, "tilemap_get_y", 0, -4, -1},
                    {"tilemap_set_width", 5, "tilemap_get_width", 3, 5, -1},
                    {"tilemap_set_height", 0, "tilemap_get_height", 2, 1, -1},  // at least one row
                    {"tilemap_set_mask", 255, "tilemap_get_mask", 2147483647, 255, -1},
                },
                false);
    // The global mask: no count check when read; a mask reads back unsigned.
    EXPECT_EQ(Num(Call("tilemap_get_global_mask", {RValue(1)})), 2147483647.0);
    // The mask is stored as 32 bits, so -1 sets all of them and reads back as 4294967295. TearDown
    // restores the global for the next test.
    EXPECT_EQ(Num(Call("tilemap_set_global_mask", {RValue(-1)})), -1.0);
    EXPECT_EQ(Num(Call("tilemap_get_global_mask")), 4294967295.0);
    EXPECT_EQ(Error("tilemap_set_global_mask", {}), "tilemap_set_global_mask() - wrong number of arguments");
}

// What each tilemap built-in answers, writes to the console and raises for a tilemap that is not
// there (an id that names nothing, or an element of another kind), one without cells, one whose
// tile set is missing and a layer that is not there.
TEST_F(LayerBuiltins, TilemapMessagesForWhatIsMissing) {
    const double layer = Num(Call("layer_create", {RValue(0), S("Ground")}));
    const double t = Num(Call("layer_tilemap_create",
                              {RValue(layer), RValue(0), RValue(0), RValue(tileSet), RValue(2), RValue(2)}));
    const double sprite = Num(Call("layer_sprite_create", {RValue(layer), RValue(0), RValue(0), RValue(fourFrames)}));
    // NewTilemap gives both of these maps layers of their own. The layer "Ground" therefore holds
    // just t and the sprite, which the exists case with the empty map and the element list after
    // the loop depend on.
    const double empty = NewTilemap(0, 0);
    const double loose = NewTilemap(2, 2, 77);
    // Most of the built-ins report a missing tilemap on the console with this one text.
    // tilemap_clear and the tile size getters stay silent, so their rows expect an empty console.
    const auto missing = [](const char* name) { return std::string(name) + "() - couldn't find specified tilemap\n"; };
    const struct {
        const char* name;
        std::vector<RValue> args;
        double result;
        std::string console, error;
    } cases[] = {
        {"tilemap_get_frame", {RValue(777)}, -1, missing("tilemap_get_frame"), ""},
        {"tilemap_get_frame", {RValue(sprite)}, -1, missing("tilemap_get_frame"), ""},
        {"tilemap_set_mask", {RValue(777), RValue(1)}, -1, missing("tilemap_set_mask"), ""},
        {"tilemap_get_mask", {RValue(sprite)}, -1, missing("tilemap_get_mask"), ""},
        {"tilemap_get", {RValue(sprite), RValue(0), RValue(0)}, -1, missing("tilemap_get"), ""},
        {"tilemap_set", {RValue(777), RValue(1), RValue(0), RValue(0)}, 0, missing("tilemap_set"), ""},
        {"tilemap_get_at_pixel", {RValue(sprite), RValue(0), RValue(0)}, -1, missing("tilemap_get_at_pixel"), ""},
        {"tilemap_set_at_pixel", {RValue(777), RValue(1), RValue(0), RValue(0)}, 0, missing("tilemap_set_at_pixel"), ""},
        {"tilemap_get_cell_x_at_pixel", {RValue(777), RValue(0), RValue(0)}, -1, missing("tilemap_get_cell_x_at_pixel"), ""},
        {"tilemap_get_cell_y_at_pixel", {RValue(sprite), RValue(0), RValue(0)}, -1, missing("tilemap_get_cell_y_at_pixel"), ""},
        {"draw_tilemap", {RValue(777), RValue(0), RValue(0)}, -1, missing("draw_tilemap"), ""},
        {"tilemap_clear", {RValue(sprite), RValue(1)}, -1, "", ""},
        {"tilemap_get_tile_width", {RValue(777)}, -1, "", ""},
        {"tilemap_get_tile_height", {RValue(t)}, 8, "", ""},
        // Tile set missing.
        {"tilemap_get_tile_width", {RValue(loose)}, -1, "", "tilemap_get_tile_width() - could not find tileset for this map"},
        {"tilemap_get_tile_height", {RValue(loose)}, -1, "", "tilemap_get_tile_height() - could not find tileset for this map"},
        {"tilemap_get_at_pixel", {RValue(loose), RValue(0), RValue(0)}, -1, "", "tilemap_get_at_pixel() - could not find tileset for this map"},
        {"tilemap_get_cell_x_at_pixel", {RValue(loose), RValue(0), RValue(0)}, -1, "",
         "tilemap_get_cell_x_at_pixel() - could not find tileset for this map"},
        {"tilemap_get_cell_y_at_pixel", {RValue(loose), RValue(0), RValue(0)}, -1, "",
         "tilemap_get_cell_y_at_pixel() - could not find tileset for this map"},
        // No cells.
        {"tilemap_get", {RValue(empty), RValue(0), RValue(0)}, -1, "", "tilemap_get() - tilemap element corrupted"},
        {"tilemap_get_at_pixel", {RValue(empty), RValue(0), RValue(0)}, -1, "", "tilemap_get_at_pixel() - tilemap element corrupted"},
        {"tilemap_set_at_pixel", {RValue(empty), RValue(1), RValue(0), RValue(0)}, 0, "",
         "tilemap_set_at_pixel() - tilemap element corrupted\n"},
        {"tilemap_get_cell_x_at_pixel", {RValue(empty), RValue(0), RValue(0)}, -1, "",
         "tilemap_get_cell_x_at_pixel() - tilemap element corrupted"},
        {"tilemap_clear", {RValue(empty), RValue(1)}, -1, "", "tilemap_clear() - tilemap element corrupted"},
        {"draw_tilemap", {RValue(empty), RValue(0), RValue(0)}, -1, "", "draw_tilemap() - tilemap element corrupted"},
        // Layers.
        {"layer_tilemap_exists", {RValue(4242), RValue(t)}, 0, "layer_tilemap_exists() - specified tilemap not found\n", ""},
        {"layer_tilemap_exists", {S("ground"), RValue(t)}, 1, "", ""},
        {"layer_tilemap_exists", {RValue(layer), RValue(sprite)}, 0, "", ""},
        {"layer_tilemap_exists", {RValue(layer), RValue(empty)}, 0, "", ""},  // on another layer
        {"layer_tilemap_get_id", {RValue(4242)}, -1, "layer_tilemap_get_id() - specified tilemap not found\n", ""},
        {"layer_tilemap_get_id", {RValue(layer)}, -1, "", ""},  // made by a script: no name
        {"layer_tilemap_create", {RValue(4242), RValue(0), RValue(0), RValue(tileSet), RValue(1), RValue(1)}, -1, "",
         "layer_tilemap_create() - could not find specified layer in current room\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        console.Take();
        // 1234 is an answer that no row expects, so a call that left result untouched could not
        // pass for one that answered. Rows with an error skip the comparison, because the call
        // raised before giving a value.
        double result = 1234;
        EXPECT_EQ(ErrorOf([&] { result = Num(Call(c.name, c.args)); }), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(console.Take(), c.console);
    }
    // None of the calls above may have added or removed an element here. The order is newest
    // first, so the sprite stands before the tilemap.
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {RValue(layer)})), (std::vector<double>{sprite, t}));

    // layer_tilemap_get_id takes the first element named like its layer, when it is a tilemap.
    Layer_FindElementById(state, static_cast<int32_t>(t))->name = "GROUND";
    EXPECT_EQ(Num(Call("layer_tilemap_get_id", {S("Ground")})), t);
    // The sprite stands ahead of the tilemap in the layer. Once it has the same name it is the
    // first match, and being no tilemap it turns the answer into -1.
    Layer_FindElementById(state, static_cast<int32_t>(sprite))->name = "ground";
    EXPECT_EQ(Num(Call("layer_tilemap_get_id", {S("Ground")})), -1.0);
}

TEST_F(LayerBuiltins, TileDataBits) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double result;
    };
    // The tests pin the layout of a cell: the index in the low bits, mirror in bit 28, flip in bit
    // 29 and rotate in bit 30. This value is mirror plus flip plus index 5.
    const int32_t mirrorFlip5 = static_cast<int32_t>(0x30000005u);
    // Emptying a tile clears the index and keeps the flags, so 0x30000005 becomes 0x30000000, and
    // a tile with just the mirror bit counts as empty. Clearing mirror on -1 gives 0xEFFFFFFF,
    // answered as a signed, negative number, where tilemap_get would read a cell unsigned.
    const Case cases[] = {
        {"tile_set_empty", {RValue(mirrorFlip5)}, static_cast<double>(0x30000000)},
        {"tile_set_index", {RValue(0x10000000), RValue(0x80001)}, static_cast<double>(0x10080001)},
        {"tile_set_flip", {RValue(0x20000001), RValue(0.5)}, 1},  // the flag must exceed 0.5
        {"tile_set_flip", {RValue(1), RValue(0.6)}, static_cast<double>(0x20000001)},
        {"tile_set_rotate", {RValue(1), RValue(1)}, static_cast<double>(0x40000001)},
        {"tile_set_mirror", {RValue(-1), RValue(0)}, static_cast<double>(static_cast<int32_t>(0xEFFFFFFFu))},
        {"tile_get_empty", {RValue(0x10000000)}, 1},
        {"tile_get_index", {RValue(mirrorFlip5)}, 5},
        {"tile_get_mirror", {RValue(mirrorFlip5)}, 1},
        {"tile_get_rotate", {RValue(mirrorFlip5)}, 0},
        {"tile_get_flip", {RValue(mirrorFlip5)}, 1},
        {"tile_get_flip", {RValue(0x50000005)}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Num(Call(c.name, c.args)), c.result) << c.name;
    // The message names tilemap_tile_get_index, not the name the script called, while
    // tile_set_flip reports under its own name.
    EXPECT_EQ(Error("tile_get_index", {}), "tilemap_tile_get_index() - wrong number of arguments");
    EXPECT_EQ(Error("tile_set_flip", {RValue(1)}), "tile_set_flip() - wrong number of arguments");
    // Index 10 is one past the tile set's last tile, so the call is refused with a console message
    // and no error. The second call fails earlier, on tile set 55, which does not exist, and its
    // message speaks of a tilemap.
    Call("draw_tile", {RValue(tileSet), RValue(10), RValue(0), RValue(0), RValue(0)});
    EXPECT_TRUE(console.Has("draw_tile() - tile index outside tile set count"));
    Call("draw_tile", {RValue(55), RValue(1), RValue(0), RValue(0), RValue(0)});
    EXPECT_TRUE(console.Has("draw_tile() - couldn't find specified tilemap"));
}

}  // namespace
