// The rooms' creation code through real room starts: the world map's cursor, the area records
// of the first rooms, and the instance creation code that gives drops and facings or removes an
// instance by the saved progress and its guard; the world map's invisible border.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace roomstest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

// Key code 90 is the letter Z, the same as its ASCII code. Scene presses it once before any test
// code runs.
constexpr int32_t vk_z = 90;
// Each Scene starts here. Prepare lists no instances for this room, so whatever a test places
// belongs to a room it enters later.
constexpr const char* kStart = "rm_room_6";

// Counts the Destroy events of gametest_guarded. The event adds to the old value, so the global
// has to hold a number first; Prepare sets it to 0 for each new harness.
ZSC_DEFINE_GLOBAL(g_gametest_destroyed, "gametest_destroyed");

ZSC_DEFINE_FUNCTION(f_instance_deactivate_object, "instance_deactivate_object");

// The guarded instance's Destroy event counts its calls.
ZSC_EVENT(gametest_guarded, Destroy, 0) { global(g_gametest_destroyed) += RValue(1.0); }
// Switches the game controller off as the room starts, before the room's creation code.
ZSC_EVENT(gametest_freezer, Create, 0) { call(f_instance_deactivate_object, asset::obj_controller); }

// One running game for room tests. The usual order is to build it, set globals with SetGlobal,
// call Enter so that the room's creation code runs and reads them, then look at the instances and
// globals through h.
class Scene {
public:
    // The setup has to be complete before the harness is built, so Prepare runs inside the member
    // initializer. A constructor cannot use the ASSERT macros, which return from the function, so
    // a failed start is reported with EXPECT and the steps below still run.
    explicit Scene(GameSetup setup) : h(Prepare(std::move(setup))) {
        EXPECT_TRUE(h.Running()) << h.ErrorOutput();
        // Three steps run in the start room, with the key pressed ahead of the third. A test's
        // first Enter therefore leaves a game that is already running and not one in its first
        // step.
        h.Step(2);
        h.Press(vk_z);
        h.Step();
    }
    // Static because it runs before h exists. It overwrites the caller's start room, audio switch,
    // start room contents and edit function, while the caller's other rooms and globals are kept:
    // the counter is appended to the globals.
    static GameSetup Prepare(GameSetup setup) {
        setup.startRoom = kStart;
        setup.audio = false;
        setup.rooms[kStart] = {};
        setup.globals.push_back({"gametest_destroyed", RValue(0.0)});
        setup.edit = [](assets::AssetTable& t) {
            int32_t top = 0;
            // The two test objects take indices above the highest one in use, so they cannot
            // collide with a game object. If the highest is 500 they become 501 and 502. The table
            // is scanned in full, so its order does not matter.
            for (const assets::ObjectRow& o : t.objects) top = std::max(top, o.index);
            // The event is tied to its code by a string made of the object name, the event and its
            // number, matching the ZSC_EVENT definition above. Renaming the object means changing
            // both places.
            t.objects.push_back({.index = top + 1,
                                 .name = "gametest_guarded",
                                 .events = {{gamedata::EV_DESTROY, 0, "zsc_Object_gametest_guarded_Destroy_0"}}});
            t.objects.push_back({.index = top + 2,
                                 .name = "gametest_freezer",
                                 .events = {{gamedata::EV_CREATE, 0, "zsc_Object_gametest_freezer_Create_0"}}});
        };
        return setup;
    }
    // Goes through the game's own builtin. Values a room's creation code reads must be set before
    // Enter, because that code has already run when Enter returns.
    void SetGlobal(const std::string& name, const RValue& v) { h.CallBuiltin("variable_global_set", {str(name.c_str()), v}); }
    double Global(const char* name) { return real(h.GlobalValue(name)); }
    // room_goto takes a room index, so the name is looked up first. The step that follows carries
    // the change out, and the check catches a room that was not reached or that sent the game on
    // to another one.
    void Enter(const std::string& room) {
        h.CallBuiltin("room_goto", {RValue(static_cast<double>(h.Room(room)))});
        h.Step();
        EXPECT_EQ(h.CurrentRoom(), h.Room(room));
    }
    GameHarness h;
};

TEST(GameRoomCode, TheWorldMapWakesTheControllerMakesOneMoreCursorAndLeavesTheArea) {
    // The freezer stands first in the room's list, so its Create event switches the controller off
    // before the room's creation code runs. The controller found afterwards has been switched on
    // again by that code.
    GameSetup setup;
    // A cursor the room already has: the code makes one more all the same.
    setup.rooms["main_menu"] = {{0, 0, "gametest_freezer"}, {64, 64, "obj_map_border"}, {200, 200, "obj_kaleth_cursor"}};
    Scene s(setup);
    // The spawn point 300, 120 differs from the placed cursor at 200, 200, which is how the two
    // are told apart below. in_world starts at 5 so that the 0 read later has to come from the
    // room code.
    s.SetGlobal("cursor_spawn_x", RValue(300.0));
    s.SetGlobal("cursor_spawn_y", RValue(120.0));
    s.SetGlobal("in_world", RValue(5.0));
    s.Enter("main_menu");
    EXPECT_EQ(s.h.Instances("obj_controller").size(), 1u);
    const std::vector<int32_t> cursors = s.h.Instances("obj_kaleth_cursor", true);
    ASSERT_EQ(cursors.size(), 2u);
    // The order of the ids is not relied on. If the first cursor stands at x 200 it is the placed
    // one and the new one is the other; otherwise the first is the new one.
    const int32_t made = real(s.h.Var(cursors[0], "x")) == 200 ? cursors[1] : cursors[0];
    EXPECT_EQ(real(s.h.Var(made, "x")), 300);
    EXPECT_EQ(real(s.h.Var(made, "y")), 120);
    EXPECT_EQ(real(s.h.Var(made, "depth")), -10);
    EXPECT_EQ(s.Global("in_world"), 0);
    // The border around the map is never seen, yet it is met.
    const std::vector<int32_t> border = s.h.Instances("obj_map_border");
    ASSERT_FALSE(border.empty());
    EXPECT_EQ(real(s.h.Var(border[0], "image_alpha")), 0);
    // place_meeting tests the cursor as if it stood at the given point, without moving it. The
    // point lies 4 pixels right of and below the border's position. An image_alpha of 0 hides the
    // border but leaves its collisions working.
    const double bx = real(s.h.Var(border[0], "x")), by = real(s.h.Var(border[0], "y"));
    EXPECT_TRUE(truth(s.h.CallAs(made, "place_meeting", {RValue(bx + 4), RValue(by + 4), RValue(asset::obj_map_border)})));
}

// A cursor point off the map (from a damaged slot) would leave the cursor where no area can be
// reached: each coordinate outside the room starts at the default a slot without it gives.
TEST(GameRoomCode, ACursorPointOffTheMapStartsAtTheSlotDefault) {
    struct Case {
        double x, y, wantX, wantY;
    };
    Scene s{GameSetup{}};
    // The coordinates are judged one by one. A point inside is kept, 99999 as x becomes 10 while
    // its y of 92 stays, both negatives become 10, and 1e9 as y becomes 10 while x stays 124.
    const Case cases[] = {{124, 92, 124, 92}, {99999, 92, 10, 92}, {-3, -3, 10, 10}, {124, 1e9, 124, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        s.SetGlobal("cursor_spawn_x", RValue(c.x));
        s.SetGlobal("cursor_spawn_y", RValue(c.y));
        s.Enter("main_menu");
        const std::vector<int32_t> cursors = s.h.Instances("obj_kaleth_cursor", true);
        // This setup places no cursor in the map, so the one found is the one the room code made.
        ASSERT_EQ(cursors.size(), 1u);
        EXPECT_EQ(real(s.h.Var(cursors[0], "x")), c.wantX);
        EXPECT_EQ(real(s.h.Var(cursors[0], "y")), c.wantY);
        // Leaves the map so that the next case enters it afresh and its creation code runs again
        // with the new spawn point.
        s.Enter("tuvo_belko_map1");
    }
}

// Entering an area's first room records the area and its node; another room changes nothing.
TEST(GameRoomCode, TheFirstRoomOfEachAreaRecordsItsNode) {
    struct Case {
        const char* room;
        double area, x, y;
    };
    // Each row gives a first room, the area number it records and the map position of its node.
    // The numbers 1 to 15 appear once each.
    const Case cases[] = {
        {"quenvelt_map1", 1, 604, 156},          {"tuvo_belko_map1", 2, 124, 92},
        {"virstenna_palace_map1", 3, 400, 378},  {"kelsibor_cave_map1", 4, 113, 235},
        {"fairy_pool", 5, 394, 200},             {"tressomar_ship_map1", 6, 289, 65},
        {"ruvelle_forest_map1", 7, 119, 359},    {"salvenor_map1", 8, 535, 103},
        {"pirthel_forest_map1", 9, 273, 223},    {"maldoviq_palace_map1", 10, 411, 128},
        {"ferrowyn_map1", 11, 508, 211},         {"shrine_of_brellin_map1", 12, 233, 137},
        {"lumarec_lake_map1", 13, 174, 301},     {"ostrevane_tower_map1", 14, 626, 319},
        {"cendrollo_swamp_map1", 15, 83, 150},
    };
    // One Scene serves all rows, so the globals carry over. Area, x and y all differ from the row
    // before, and a room that recorded nothing would still show the previous row's values and
    // fail.
    Scene s({});
    for (const Case& c : cases) {
        s.Enter(c.room);
        EXPECT_EQ(s.Global("in_world"), c.area) << c.room;
        EXPECT_EQ(s.Global("last_area_x"), c.x) << c.room;
        EXPECT_EQ(s.Global("last_area_y"), c.y) << c.room;
        // ferrowyn_map2 is a later room of area 11. After quenvelt_map1, for example, in_world
        // must still be 1; a record made by any room of an area would turn it into 11.
        s.Enter("ferrowyn_map2");
        EXPECT_EQ(s.Global("in_world"), c.area) << c.room << " then ferrowyn_map2";
        EXPECT_EQ(s.Global("last_area_x"), c.x) << c.room << " then ferrowyn_map2";
    }
}

// Each room holds its guard (when the case has one) before the instance with the code.
TEST(GameRoomCode, InstanceCodeSetsDropsAndFacingsAndRemovesByProgressAndGuard) {
    struct Case {
        const char* room;
        // Which of the room's creation codes to run. It becomes part of the function name:
        // fairy_pool with 0 gives zsc_RoomCC_fairy_pool_0_Create.
        int n;
        const char* guard;  // placed first, or empty
        std::vector<std::pair<std::string, RValue>> flags;
        bool stays;
        const char* variable;  // set by the code (checked when it stays), or empty
        double value;
        int destroyed;  // Destroy events run
    };
    // Where two flags decide, the rows try them apart and together: in fairy_pool quorvane or
    // witches_dead alone leaves the instance, and both remove it. One row gives quorvane as the
    // text "1", the form a loaded save holds. A row checks one variable, so code that sets two,
    // such as hspd and flipped in virstenna_palace_map1, has two rows.
    const Case cases[] = {
        {"tuvo_belko_map2", 0, "", {{"tuvo_belko_map3_key", RValue(false)}}, true, "pickup", asset::obj_key_tuvo_belko_map3, 0},
        {"tuvo_belko_map2", 0, "", {{"tuvo_belko_map3_key", RValue(true)}}, false, "", 0, 1},
        {"maldoviq_palace_map7", 3, "", {}, true, "pickup", asset::obj_key_maldoviq_palace_map8, 0},
        {"virstenna_palace_map1", 1, "", {}, true, "hspd", -1, 0},
        {"ostrevane_tower_map2", 2, "", {}, true, "flipped", 1, 0},
        {"fairy_pool", 0, "", {{"quorvane", RValue(false)}, {"witches_dead", RValue(true)}}, true, "", 0, 0},
        {"fairy_pool", 0, "", {{"quorvane", RValue(true)}, {"witches_dead", RValue(false)}}, true, "", 0, 0},
        {"fairy_pool", 0, "", {{"quorvane", RValue(true)}, {"witches_dead", RValue(true)}}, false, "", 0, 1},
        {"pirthel_forest_map3", 0, "", {{"quorvane", str("1")}}, false, "", 0, 1},
        {"shrine_of_brellin_map3", 0, "obj_druvane", {{"item_unlocked_wand_of_brellin", RValue(true)}}, false, "", 0, 1},
        {"shrine_of_brellin_map3", 0, "", {{"item_unlocked_wand_of_brellin", RValue(false)}}, true, "", 0, 0},
        {"lumarec_lake_map9", 0, "obj_quelmancer", {{"quelmancer_dead", RValue(false)}}, false, "", 0, 1},
        {"lumarec_lake_map9", 0, "", {{"quelmancer_dead", RValue(true)}, {"lumarec_lake_map10_key", RValue(false)}}, true, "", 0, 0},
        {"lumarec_lake_map9", 0, "", {{"quelmancer_dead", RValue(true)}, {"lumarec_lake_map10_key", RValue(true)}}, false, "", 0, 1},
        {"quenvelt_map4", 0, "obj_npc_bastrel_fisherman", {{"ferrowyn_map13_key", RValue(false)}}, false, "", 0, 1},
        // The rest of the table, row by row: each drop and facing, and each removal both ways.
        {"quenvelt_map2", 0, "", {}, true, "pickup", asset::obj_rubie_10, 0},
        {"quenvelt_map4", 0, "", {{"ferrowyn_map13_key", RValue(false)}}, true, "", 0, 0},
        {"quenvelt_map4", 0, "", {{"ferrowyn_map13_key", RValue(true)}}, false, "", 0, 1},
        {"virstenna_palace_map1", 0, "", {{"prastevin_capture", RValue(false)}}, true, "", 0, 0},
        {"virstenna_palace_map1", 0, "", {{"prastevin_capture", RValue(true)}}, false, "", 0, 1},
        {"virstenna_palace_map1", 1, "", {}, true, "flipped", -1, 0},
        {"virstenna_palace_map3", 0, "", {{"virstenna_palace_map4_key", RValue(false)}}, true, "pickup", asset::obj_key_virstenna_palace_map4, 0},
        {"virstenna_palace_map3", 0, "", {{"virstenna_palace_map4_key", RValue(true)}}, false, "", 0, 1},
        {"virstenna_palace_map9", 0, "", {{"vorlisk_life", RValue(false)}}, true, "", 0, 0},
        {"virstenna_palace_map9", 0, "", {{"vorlisk_life", RValue(true)}}, false, "", 0, 1},
        {"virstenna_palace_map11", 0, "", {{"prastevin_capture", RValue(true)}, {"maldoviq_palace_map4_key", RValue(false)}}, true, "", 0, 0},
        {"virstenna_palace_map11", 0, "", {{"prastevin_capture", RValue(false)}, {"maldoviq_palace_map4_key", RValue(true)}}, true, "", 0, 0},
        {"virstenna_palace_map11", 0, "", {{"prastevin_capture", RValue(true)}, {"maldoviq_palace_map4_key", RValue(true)}}, false, "", 0, 1},
        {"virstenna_palace_map11", 0, "obj_npc_duke_prastevin", {{"prastevin_capture", RValue(false)}}, false, "", 0, 1},
        {"shrine_of_brellin_map1", 0, "", {{"druvane_dead", RValue(false)}}, true, "", 0, 0},
        {"shrine_of_brellin_map1", 0, "", {{"druvane_dead", RValue(true)}}, false, "", 0, 1},
        {"ostrevane_tower_map1", 0, "", {{"world_unlocked_kelsibor_cave", RValue(false)}}, true, "", 0, 0},
        {"ostrevane_tower_map1", 0, "", {{"world_unlocked_kelsibor_cave", RValue(true)}}, false, "", 0, 1},
        {"ostrevane_tower_map1", 1, "", {}, true, "pickup", asset::obj_rubie_10, 0},
        {"ostrevane_tower_map1", 2, "", {}, true, "pickup", asset::obj_rubie_10, 0},
        {"pirthel_forest_map3", 0, "", {{"quorvane", RValue(false)}}, true, "", 0, 0},
        {"maldoviq_palace_map5", 0, "", {}, true, "pickup", asset::obj_rubie_5, 0},
        {"maldoviq_palace_map7", 0, "", {}, true, "pickup", asset::obj_rubie_10, 0},
        {"maldoviq_palace_map7", 1, "", {}, true, "pickup", asset::obj_rubie_10, 0},
        {"maldoviq_palace_map7", 2, "", {}, true, "pickup", asset::obj_rubie_5, 0},
        {"maldoviq_palace_map8", 0, "", {{"maldoviq_palace_map9_key", RValue(false)}}, true, "", 0, 0},
        {"maldoviq_palace_map8", 0, "", {{"maldoviq_palace_map9_key", RValue(true)}}, false, "", 0, 1},
        {"maldoviq_palace_map8", 0, "obj_thraxivar", {{"maldoviq_palace_map9_key", RValue(false)}}, false, "", 0, 1},
        {"shrine_of_brellin_map3", 0, "obj_druvane", {{"item_unlocked_wand_of_brellin", RValue(false)}}, false, "", 0, 1},
        {"shrine_of_brellin_map3", 0, "", {{"item_unlocked_wand_of_brellin", RValue(true)}}, false, "", 0, 1},
        {"lumarec_lake_map2", 0, "", {}, true, "pickup", asset::obj_rubie_5, 0},
        {"lumarec_lake_map2", 1, "", {}, true, "pickup", asset::obj_rubie_5, 0},
        {"lumarec_lake_map2", 2, "", {}, true, "pickup", asset::obj_rubie_5, 0},
        {"lumarec_lake_map4", 0, "", {{"quelmancer_dead", RValue(false)}}, true, "", 0, 0},
        {"lumarec_lake_map4", 0, "", {{"quelmancer_dead", RValue(true)}}, false, "", 0, 1},
        {"ostrevane_tower_map2", 0, "", {{"ferrowyn_map5_key", RValue(false)}}, true, "", 0, 0},
        {"ostrevane_tower_map2", 0, "", {{"ferrowyn_map5_key", RValue(true)}}, false, "", 0, 1},
        {"ostrevane_tower_map2", 1, "", {}, true, "flipped", 1, 0},
        {"ostrevane_tower_map2", 3, "", {}, true, "flipped", 1, 0},
        {"ostrevane_tower_map3", 0, "", {{"ostrevane_tower_map4_key", RValue(false)}}, true, "", 0, 0},
        {"ostrevane_tower_map3", 0, "", {{"ostrevane_tower_map4_key", RValue(true)}}, false, "", 0, 1},
        {"ostrevane_tower_map3", 0, "obj_iron_varkhelm", {{"ostrevane_tower_map4_key", RValue(true)}}, false, "", 0, 1},
    };
    // Each row gets a new Scene, because flags and the destroy counter of one row would otherwise
    // leak into the next.
    for (const Case& c : cases) {
        const std::string label = std::string(c.room) + " " + std::to_string(c.n);
        GameSetup setup;
        std::vector<ScenarioInstance>& placed = setup.rooms[c.room];
        // The guard goes into the list ahead of the guarded instance, so that it already exists
        // when the creation code looks for it. The two stand apart, at 20, 20 and 100, 100.
        if (*c.guard) placed.push_back({20, 20, c.guard});
        // The test object stands in for the room's own one and carries only a Destroy counter.
        // What happens to it therefore comes from the creation code and not from an object's own
        // events.
        placed.push_back({100, 100, "gametest_guarded",
                          "zsc_RoomCC_" + std::string(c.room) + "_" + std::to_string(c.n) + "_Create"});
        Scene s(setup);
        for (const auto& [name, value] : c.flags) s.SetGlobal(name, value);
        s.Enter(c.room);
        const std::vector<int32_t> ids = s.h.Instances("gametest_guarded");
        EXPECT_EQ(ids.size(), c.stays ? 1u : 0u) << label;
        // An empty instance list alone could also mean that the instance was never made. One
        // counted Destroy event shows that it existed and was then removed, exactly once.
        EXPECT_EQ(s.Global("gametest_destroyed"), c.destroyed) << label;
        // EXPECT lets the test go on after a failure, so the list is checked again before its
        // first id is used.
        if (c.stays && *c.variable && !ids.empty()) {
            EXPECT_EQ(real(s.h.Var(ids[0], c.variable)), c.value) << label;
        }
    }
}

}  // namespace
}  // namespace roomstest
