// The doors: the entry tests of each kind through the real input road (keys to control flags to
// `doorkey`), the locked-door message and its re-arm, the automatic doors, and the door table
// checked against the door names and the rooms.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "game/doors.h"
#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/compiled.h"
#include "runtime/zsc.h"

namespace doorstest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_up = 38, vk_c = 67, vk_z = 90;
constexpr int32_t kBlockSprite = 600;
constexpr int32_t kFloorY = 200;
constexpr double kDoorX = 100;

std::vector<ScenarioInstance> Floor(const char* block = "obj_solid") {
    std::vector<ScenarioInstance> out;
    for (int32_t x = 0; x < 384; x += 16) out.push_back({x, kFloorY, block});
    return out;
}

// A room holding the doors at (100, 200) over a floor, the platforms given block masks and no
// code of their own (they move only as the test sets them).
GameSetup Room(const std::string& room, std::vector<std::string> doors, std::vector<ScenarioInstance> floor = Floor()) {
    GameSetup setup;
    setup.startRoom = room;
    setup.audio = false;
    for (const std::string& d : doors) floor.push_back({static_cast<int32_t>(kDoorX), kFloorY, d});
    setup.rooms[room] = std::move(floor);
    setup.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects)
            if (o.index == asset::obj_pomberlin_a || o.index == asset::obj_pomberlin_b ||
                o.index == asset::par_moving_platform) {
                o.sprite = kBlockSprite;
                o.mask = -1;
                o.events.clear();
            }
    };
    return setup;
}

class Scene : public gametest::PlayScene {
public:
    explicit Scene(const GameSetup& setup) : PlayScene(setup, false) {}
    // The player standing on the floor in the doors.
    int32_t Standing(double y = kFloorY) {
        const int32_t p = Make(asset::obj_player, kDoorX, y, -400);
        h.Step(2);
        return p;
    }
    void Set(int32_t id, const char* name, const RValue& v) {
        h.CallBuiltin("variable_instance_set", {RValue(static_cast<double>(id)), str(name), v});
    }
    double Global(const char* name) { return real(h.GlobalValue(name)); }
    double Num(int32_t id, const char* name) { return real(h.Var(id, name)); }
    size_t Count(const char* object) { return h.Instances(object).size(); }
    // Steps until the player stands in the room a fade leads to.
    void Arrive(const char* room) {
        for (int i = 0; i < 60 && (h.Instances("obj_player").size() != 1 || h.CurrentRoom() != h.Room(room)); ++i)
            h.Step();
    }
};

// ---- plain doors ----

TEST(GameDoors, APressInAPlainDoorLeadsToTheSpawnPointFacingRight) {
    Scene s(Room("quenvelt_map1", {"obj_door_quenvelt_map1_to_map2"}));
    s.SetGlobal("flipped", RValue(-1.0));
    const int32_t player = s.Standing();
    s.h.Step(5);
    EXPECT_EQ(s.Count("obj_fade"), 0u);  // standing there is not enough
    s.h.Press(vk_c);
    const std::vector<int32_t> fades = s.h.Instances("obj_fade");
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_EQ(s.Num(fades[0], "x"), kDoorX);
    EXPECT_EQ(s.Num(fades[0], "y"), kFloorY);
    EXPECT_EQ(s.Num(fades[0], "depth"), -1000);
    EXPECT_EQ(s.Global("player_spawn_x"), 80);
    EXPECT_EQ(s.Global("player_spawn_y"), 182);
    EXPECT_EQ(s.Global("room_destination"), s.h.Room("quenvelt_map2"));
    EXPECT_EQ(s.Global("fade_flipped"), 1);
    EXPECT_FALSE(truth(s.h.Var(player, "can_move")));
    s.h.Step(5);
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    s.Arrive("quenvelt_map2");
    const std::vector<int32_t> players = s.h.Instances("obj_player");
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(s.Num(players[0], "x"), 80);
    EXPECT_EQ(s.Num(players[0], "y"), 182);
    EXPECT_EQ(s.Global("flipped"), 1);
}

// The door input: "menu" (C) in the first presentation, "up" in the reworked one; the option as
// the slot file gives it back (text) counts by its truth.
TEST(GameDoors, TheDoorInputFollowsThePresentation) {
    struct Case {
        RValue quorvane;
        int32_t key;
        bool opens;
    };
    const Case cases[] = {{str("0"), vk_c, true},    {str("0"), vk_up, false}, {RValue(false), vk_c, true},
                          {RValue(true), vk_up, true}, {RValue(true), vk_c, false}, {str("1"), vk_up, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Scene s(Room("quenvelt_map1", {"obj_door_quenvelt_map1_to_map2"}));
        s.SetGlobal("quorvane", c.quorvane);
        s.Standing();
        s.h.Press(c.key);
        EXPECT_EQ(s.Count("obj_fade"), c.opens ? 1u : 0u) << "case " << i;
    }
}

TEST(GameDoors, NothingWhileJumpingFallingOrDuringAFade) {
    {
        Scene s(Room("quenvelt_map1", {"obj_door_quenvelt_map1_to_map2"}));
        s.Make(asset::obj_player, kDoorX, 150, -400);  // falling into the door
        s.h.Step();
        s.h.Press(vk_c);
        EXPECT_EQ(s.Count("obj_fade"), 0u);
        s.h.Step(20);  // landed
        s.h.KeyDown(vk_z);
        s.h.Step();  // jumping
        s.h.KeyUp(vk_z);
        s.h.Press(vk_c);
        EXPECT_EQ(s.Count("obj_fade"), 0u);
        EXPECT_TRUE(truth(s.h.Var(s.h.Instances("obj_player").at(0), "can_move")));
    }
    // Arriving through a door into another: the fade-in holds the new door shut until it ends.
    GameSetup setup = Room("quenvelt_map1", {"obj_door_quenvelt_map1_to_map2"});
    std::vector<ScenarioInstance> next = Floor();
    next.push_back({80, kFloorY, "obj_door_quenvelt_map2_to_map1"});
    setup.rooms["quenvelt_map2"] = next;
    Scene s(setup);
    s.Standing();
    s.h.Press(vk_c);
    s.Arrive("quenvelt_map2");
    s.h.Step(12);  // the player has landed in the door
    s.h.Press(vk_c);
    EXPECT_EQ(s.Global("room_destination"), s.h.Room("quenvelt_map2"));
    s.h.Step(15);
    ASSERT_EQ(s.Count("obj_fade"), 0u);
    s.h.Press(vk_c);
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    EXPECT_EQ(s.Global("room_destination"), s.h.Room("quenvelt_map1"));
}

TEST(GameDoors, TheShopDoorClearsTheShopFlagAndAGatedDoorWaitsForItsBoulder) {
    {
        Scene s(Room("ferrowyn_map2", {"obj_door_ferrowyn_map2_to_map1"}));
        s.SetGlobal("shop_cs_played", RValue(true));
        s.Standing();
        s.h.Press(vk_c);
        EXPECT_FALSE(truth(s.h.GlobalValue("shop_cs_played")));
    }
    Scene s(Room("quenvelt_map3", {"obj_door_quenvelt_map3_to_map4"}));
    s.SetGlobal("quenvelt_boulder_destroyed", RValue(false));
    s.Standing();
    s.h.Press(vk_c);
    EXPECT_EQ(s.Count("obj_fade"), 0u);
    EXPECT_EQ(s.Count("obj_locked_message"), 0u);
    s.SetGlobal("quenvelt_boulder_destroyed", str("1"));  // as a loaded slot gives it
    s.h.Press(vk_c);
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    EXPECT_EQ(s.Global("room_destination"), s.h.Room("quenvelt_map4"));
}

// ---- key-locked doors and the message ----

TEST(GameLockedDoor, WithoutItsKeyShowsTheMessageUntilANewJumpPress) {
    GameSetup setup = Room("tuvo_belko_map1", {"obj_door_tuvo_belko_map1_to_map3"});
    setup.rooms["tuvo_belko_map1"].push_back({0, 0, "obj_dark_room"});
    Scene s(setup);
    s.SetGlobal("lang", RValue(0.0));
    s.h.CallScript("scr_game_text");
    s.SetGlobal("tuvo_belko_map3_key", RValue(false));
    s.Standing();
    s.h.KeyDown(vk_z);  // jump held from before (the jump it made is over)
    s.h.Step(40);
    s.h.Press(vk_c);
    const std::vector<int32_t> messages = s.h.Instances("obj_locked_message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(s.Num(messages[0], "x"), kDoorX);
    EXPECT_EQ(s.Num(messages[0], "depth"), -1000);
    EXPECT_EQ(s.Count("obj_fade"), 0u);
    // Frozen: the message, the darkness and the input alone run.
    EXPECT_TRUE(s.h.Instances("obj_player").empty());
    EXPECT_TRUE(s.h.Instances("par_door").empty());
    EXPECT_TRUE(s.h.Instances("obj_controller").empty());
    EXPECT_EQ(s.Count("obj_dark_room"), 1u);
    EXPECT_EQ(s.h.InstanceCount(asset::input_controller_object), 1);
    EXPECT_EQ(s.Count("obj_controls"), 1u);

    s.h.Step(3);
    const double vx = s.Global("view_center_x"), vy = s.Global("view_center_y");
    ASSERT_EQ(s.h.Texts().size(), 1u);
    EXPECT_EQ(s.h.Texts()[0].text, "Locked!");
    EXPECT_EQ(s.h.Texts()[0].x, vx + 165);
    EXPECT_EQ(s.h.Texts()[0].y, vy + 115);
    EXPECT_EQ(s.h.Texts()[0].colour, 0xFFFFFFu);
    const gametest::Frame frame = s.h.CaptureFrame();  // the view shows the room twice as large
    const auto at = [&](double x, double y) { return frame.At(static_cast<int32_t>(2 * (x - vx)), static_cast<int32_t>(2 * (y - vy))) & 0xFFFFFF; };
    // The black box, its fill drawn over its grey edge: the edge shows where it lies outside the
    // fill (the left column, the bottom-right corner) and the fill's own top row stays black.
    EXPECT_EQ(at(vx + 101, vy + 80), 0u);
    EXPECT_EQ(at(vx + 200, vy + 80), 0u);
    EXPECT_EQ(at(vx + 101, vy + 81), 0u);
    EXPECT_EQ(at(vx + 269, vy + 149), 0u);
    EXPECT_EQ(at(vx + 99, vy + 100), 0x808080u);
    EXPECT_EQ(at(vx + 271, vy + 151), 0x808080u);
    EXPECT_EQ(s.Count("obj_locked_message"), 1u);  // the held jump does not close it

    s.h.KeyUp(vk_z);
    s.h.Step();
    s.h.Press(vk_z);
    EXPECT_EQ(s.Count("obj_locked_message"), 0u);
    EXPECT_EQ(s.Count("obj_player"), 1u);
    EXPECT_EQ(s.Count("obj_controller"), 1u);
    // Re-armed only after 30 active steps.
    s.h.Step(20);
    s.h.Press(vk_c);
    EXPECT_EQ(s.Count("obj_locked_message"), 0u);
    s.h.Step(12);
    s.h.Press(vk_c);
    EXPECT_EQ(s.Count("obj_locked_message"), 1u);
}

TEST(GameLockedDoor, TheMessageTextStandsWhereTheLanguageWantsIt) {
    struct Case {
        double lang;
        const char* text;
        double dx;
        double valign;
    };
    const Case cases[] = {{3, "Verschlossen!", 135, 0}, {4, "Gesloten!", 155, 0}, {6, "Заперто!", 165, 1}};
    for (const Case& c : cases) {
        Scene s(Room("tuvo_belko_map1", {"obj_door_tuvo_belko_map1_to_map3"}));
        s.SetGlobal("lang", RValue(c.lang));
        s.h.CallScript("scr_game_text");
        s.h.CallBuiltin("draw_set_valign", {RValue(0.0)});
        s.SetGlobal("tuvo_belko_map3_key", RValue(false));
        s.Standing();
        s.h.Press(vk_c);
        s.h.Step();
        ASSERT_EQ(s.Count("obj_locked_message"), 1u) << c.lang;
        ASSERT_EQ(s.h.Texts().size(), 1u) << c.lang;
        EXPECT_EQ(s.h.Texts()[0].text, c.text);
        EXPECT_EQ(s.h.Texts()[0].x, s.Global("view_center_x") + c.dx) << c.lang;
        EXPECT_EQ(real(s.h.CallBuiltin("draw_get_valign")), c.valign) << c.lang;
    }
}

// One key opens both doors that share it; with game over only the lake door still refuses.
TEST(GameLockedDoor, WithTheKeyOpensLikeAPlainDoorAndGameOverStopsAllButOne) {
    struct Case {
        const char* room;
        const char* door;
        const char* key;
        bool keyTaken, gameOver;
        double spawnX;          // 0: no fade
        bool message;
    };
    const Case cases[] = {
        {"virstenna_palace_map4", "obj_door_virstenna_palace_map4_to_map10_left", "virstenna_palace_map10_key", true, false, 214, false},
        {"virstenna_palace_map4", "obj_door_virstenna_palace_map4_to_map10_right", "virstenna_palace_map10_key", true, false, 308, false},
        {"virstenna_palace_map4", "obj_door_virstenna_palace_map4_to_map3", "virstenna_palace_map4_key", false, false, 0, true},
        {"tuvo_belko_map1", "obj_door_tuvo_belko_map1_to_map3", "tuvo_belko_map3_key", false, true, 0, false},
        {"tuvo_belko_map1", "obj_door_tuvo_belko_map1_to_map3", "tuvo_belko_map3_key", true, true, 0, false},
        {"lumarec_lake_map1", "obj_door_lumarec_lake_map1_to_map4", "lumarec_lake_map5_key", false, true, 0, true},
        {"lumarec_lake_map1", "obj_door_lumarec_lake_map1_to_map4", "lumarec_lake_map5_key", true, true, 0, false},
        {"lumarec_lake_map1", "obj_door_lumarec_lake_map1_to_map4", "lumarec_lake_map5_key", true, false, 192, false},
    };
    for (const Case& c : cases) {
        Scene s(Room(c.room, {c.door}));
        s.SetGlobal(c.key, RValue(c.keyTaken));
        s.Standing();
        // Game over comes after the controller passed the key on and before the door reads it:
        // the door still meets the player, which goes in its own Step of that frame. A door that
        // steps before the controller reads the key in the frame after; one that steps after it
        // (the lake door) in the same frame.
        const bool sameFrame = s.h.Object(c.door) > asset::obj_controller;
        s.h.Hold(vk_c);
        if (sameFrame) {
            s.SetGlobal("game_over", RValue(c.gameOver));
        }
        s.h.Step();
        s.SetGlobal("game_over", RValue(c.gameOver));
        s.h.Step();
        s.h.Release(vk_c);
        const std::string label = std::string(c.door) + (c.gameOver ? " in game over" : "");
        EXPECT_EQ(s.Count("obj_fade"), c.spawnX ? 1u : 0u) << label;
        EXPECT_EQ(s.Count("obj_locked_message"), c.message ? 1u : 0u) << label;
        if (c.spawnX) {
            EXPECT_EQ(s.Global("player_spawn_x"), c.spawnX) << label;
        }
    }
}

// ---- automatic doors ----

TEST(GameAutoDoor, ACarrierDoorTakesARiderAndStopsEveryCarrier) {
    std::vector<ScenarioInstance> platforms;
    for (int32_t x = 60; x < 300; x += 16) platforms.push_back({x, kFloorY, "obj_pomberlin_b"});
    for (bool riding : {true, false}) {
        Scene s(Room("virstenna_palace_map1", {"obj_autodoor_virstenna_map_1_to_map_2"},
                     riding ? platforms : Floor()));
        const int32_t other = s.Make(asset::obj_pomberlin_b, 300, 100);
        s.Make(asset::obj_player, kDoorX, kFloorY, -400);
        for (int32_t id : s.h.Instances("obj_pomberlin_b")) s.Set(id, "hspd", RValue(1.0));
        s.h.Step();
        EXPECT_EQ(s.Count("obj_fade"), riding ? 1u : 0u) << riding;
        EXPECT_EQ(s.Num(other, "hspd"), riding ? 0 : 1) << riding;
        if (riding) {
            EXPECT_EQ(s.Global("room_destination"), s.h.Room("virstenna_palace_map2"));
        }
    }
}

// The door reads the fall speed the player had when the door's Step runs.
TEST(GameAutoDoor, TheFallingDoorTakesAPlayerFallingFasterThanHalfAPixel) {
    for (double vspd : {0.5, 0.6, -2.0}) {
        Scene s(Room("maldoviq_palace_map5", {"obj_autodoor_maldoviq_palace_map5_to_map6"}));
        const int32_t p = s.Standing();
        s.Set(p, "vspd", RValue(vspd));
        s.h.Step();
        EXPECT_EQ(s.Count("obj_fade"), vspd > 0.5 ? 1u : 0u) << vspd;
    }
}

TEST(GameAutoDoor, NoPlayerNoDoor) {
    Scene s(Room("maldoviq_palace_map5", {"obj_autodoor_maldoviq_palace_map5_to_map6", "obj_door_maldoviq_palace_map5_to_map4"}));
    s.h.Press(vk_c);
    s.h.Step(3);
    EXPECT_EQ(s.Count("obj_fade"), 0u);
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// ---- the table ----

// Each door leads within its area to the room its name ends with, puts the player inside that
// room, and has a Step of its own; every area room but the fairy pool is reached by a door.
TEST(GameDoorTable, EveryDoorLeadsWhereItsNameSays) {
    GameHarness h;
    const std::regex name(R"(obj_(?:auto)?door_(\w+?)_map_?(\d+)_to_map_?(\d+)(?:_left|_right)?)");
    std::set<int32_t> reached;
    const std::span<const game::DoorRow> doors = game::Doors();
    EXPECT_EQ(doors.size(), 124u);
    for (const game::DoorRow& d : doors) {
        std::cmatch m;
        ASSERT_TRUE(std::regex_match(d.object, m, name)) << d.object;
        std::string area = m[1];
        if (area == "virstenna") area = "virstenna_palace";
        const std::string from = area + "_map" + m[2].str(), to = area + "_map" + m[3].str();
        EXPECT_GE(h.Room(from), 8) << d.object;
        EXPECT_EQ(d.room, h.Room(to)) << d.object;
        reached.insert(d.room);
        const assets::RoomRow& room = h.Table().rooms.at(static_cast<size_t>(d.room));
        EXPECT_TRUE(d.spawnX >= 0 && d.spawnX < room.width && d.spawnY >= 0 && d.spawnY < room.height)
            << d.object << " puts the player at " << d.spawnX << ", " << d.spawnY;
        bool spawnAgrees = false;
        for (const assets::SpawnRow& sp : h.Table().spawns)
            if (sp.object == d.object) spawnAgrees = sp.room == d.room && sp.x == d.spawnX && sp.y == d.spawnY;
        EXPECT_TRUE(spawnAgrees) << d.object << " and the stand-in rooms disagree";
        // Its own compiled Step, and its parent is the door parent.
        EXPECT_NE(Compiled_Find(("zsc_Object_" + std::string(d.object) + "_Step_0").c_str()), nullptr) << d.object;
        const int32_t object = h.Object(d.object);
        EXPECT_TRUE(truth(h.CallBuiltin("object_is_ancestor", {RValue(object), RValue(asset::par_door)}))) << d.object;
        // A key flag names a key of the game; a carrier is a platform.
        if (d.kind == game::DoorKind::Locked || d.kind == game::DoorKind::LockedLate) {
            const std::string flag = d.flag;
            ASSERT_TRUE(flag.ends_with("_key")) << d.object;
            EXPECT_GE(h.Object("obj_key_" + flag.substr(0, flag.size() - 4)), 0) << d.object;
        }
        if (d.kind == game::DoorKind::Carrier) {
            EXPECT_TRUE(truth(h.CallBuiltin("object_is_ancestor", {RValue(d.carrier), RValue(asset::par_moving_platform)})))
                << d.object;
        }
    }
    for (int32_t r = 8; r <= 83; ++r) EXPECT_EQ(reached.count(r), r == h.Room("fairy_pool") ? 0u : 1u) << r;
}

}  // namespace
}  // namespace doorstest
