// The screen covers (the room-change fade through a real room change, the title's pulse and
// panels, the flash), the controller's player spawn in the room a fade leads to, and the return
// to the world map from outside a room: in the game harness on the offscreen window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace fadestest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_z = 90;
constexpr const char* kRoom = "rm_room_6";

GameSetup Plain(bool audio = false) {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = audio;
    setup.rooms[kRoom] = {};
    return setup;
}

class Scene : public gametest::PlayScene {
public:
    explicit Scene(const GameSetup& setup) : PlayScene(setup, false) {}
    double Global(const char* name) { return real(h.GlobalValue(name)); }
    double Num(int32_t id, const char* name) { return real(h.Var(id, name)); }
    bool Exists(const char* object) { return !h.Instances(object).empty(); }
    // A room-change fade towards the room, with the spawn point the player is to appear at.
    int32_t Fade(const std::string& room, double x = 80, double y = 182) {
        SetGlobal("room_destination", RValue(static_cast<double>(h.Room(room))));
        SetGlobal("player_spawn_x", RValue(x));
        SetGlobal("player_spawn_y", RValue(y));
        SetGlobal("fade_flipped", RValue(-1.0));
        return Make(asset::obj_fade, 0, 0, -1000);
    }
};

// ---- obj_fade ----

TEST(GameFade, DarkensChangesTheRoomAndBrightensOverFiftyDrawnFrames) {
    Scene s(Plain(true));
    const int32_t fade = s.Fade("quenvelt_map2");
    for (int frame = 1; frame <= 24; ++frame) {
        s.h.Step();
        ASSERT_NEAR(s.Num(fade, "a"), 0.04 * frame, 1e-9) << frame;
    }
    EXPECT_EQ(s.h.CurrentRoom(), s.h.Room(kRoom));
    EXPECT_FALSE(truth(s.h.Var(fade, "fade_begin")));
    s.h.Step();  // the 25th: fully dark, the change requested
    EXPECT_EQ(s.Num(fade, "a"), 1);
    EXPECT_TRUE(truth(s.h.Var(fade, "fade_begin")));
    EXPECT_EQ(s.Num(fade, "fade"), -1);
    EXPECT_EQ(s.Global("flipped"), -1);
    const gametest::Frame dark = s.h.CaptureFrame();
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{384, 240}, std::pair{767, 479}})
        EXPECT_EQ(dark.At(x, y) & 0xFFFFFF, 0u) << x << ", " << y;

    s.h.Step();  // the first frame in the new room
    EXPECT_EQ(s.h.CurrentRoom(), s.h.Room("quenvelt_map2"));
    EXPECT_NEAR(s.Num(fade, "a"), 0.96, 1e-9);
    const std::vector<int32_t> players = s.h.Instances("obj_player");
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(s.Num(players[0], "x"), 80);
    EXPECT_EQ(s.Num(players[0], "y"), 182);
    EXPECT_EQ(s.Num(players[0], "depth"), -400);

    // Late in the fade-in: a sound plays and an instance is switched off; the end stops the one
    // and brings back the other.
    s.h.Step(20);
    s.h.CallBuiltin("audio_play_sound", {RValue(50.0), RValue(1.0), RValue(true)});
    const int32_t marker = s.Make(asset::obj_platform, 10, 10);
    s.h.CallBuiltin("instance_deactivate_object", {RValue(static_cast<double>(marker))});
    s.h.Step(3);
    EXPECT_TRUE(s.Exists("obj_fade"));
    EXPECT_TRUE(truth(s.h.CallBuiltin("audio_is_playing", {RValue(50.0)})));
    s.h.Step();  // the 50th
    EXPECT_FALSE(s.Exists("obj_fade"));
    EXPECT_FALSE(truth(s.h.CallBuiltin("audio_is_playing", {RValue(50.0)})));
    EXPECT_EQ(s.h.Instances("obj_platform").size(), 1u);
    EXPECT_EQ(real(s.h.CallBuiltin("draw_get_alpha")), 1);
    EXPECT_EQ(real(s.h.CallBuiltin("draw_get_colour")), 0xFFFFFF);
}

TEST(GameFade, ARoomThatDoesNotExistEndsTheGameWithTheEnginesLine) {
    Scene s(Plain());
    s.SetGlobal("room_destination", RValue(200.0));
    s.Make(asset::obj_fade, 0, 0, -1000);
    s.h.Step(26);
    EXPECT_FALSE(s.h.Running());
    EXPECT_NE(s.h.ErrorOutput().find("Unexisting room number: 200"), std::string::npos) << s.h.ErrorOutput();
}

// The title's covers: none changes the room, and each leaves its grey set.
TEST(GameFade, TitleCoversPulseOrUncoverInFiftyFramesAndLeaveTheirGrey) {
    struct Case {
        int32_t object;
        double first;     // the cover drawn in the first frame
        int darkFrame;    // the frame drawn fully covered, 0 for none
    };
    const Case cases[] = {{asset::obj_fade_cs, 0.04, 25}, {asset::obj_fade_cs2, 0.98, 0}, {asset::obj_fade_cs3, 0.98, 0}};
    for (const Case& c : cases) {
        Scene s(Plain());
        const int32_t fade = s.Make(c.object, 0, 0, -200);
        s.h.Step();
        EXPECT_NEAR(s.Num(fade, "a"), c.first, 1e-9) << c.object;
        if (c.darkFrame) {
            s.h.Step(c.darkFrame - 1);
            EXPECT_EQ(s.Num(fade, "a"), 1) << c.object;
            EXPECT_TRUE(truth(s.h.Var(fade, "fade_begin"))) << c.object;
        }
        s.h.Step(49 - (c.darkFrame ? c.darkFrame : 1));
        EXPECT_EQ(s.h.InstanceCount(c.object), 1) << c.object;
        s.h.Step();
        EXPECT_EQ(s.h.InstanceCount(c.object), 0) << c.object;
        EXPECT_EQ(s.h.CurrentRoom(), s.h.Room(kRoom));
        EXPECT_EQ(real(s.h.CallBuiltin("draw_get_colour")), 0x101010) << c.object;
        EXPECT_EQ(real(s.h.CallBuiltin("draw_get_alpha")), 1) << c.object;
    }
}

// ---- obj_flash ----

TEST(GameFlash, LiftsTheDarknessForTenStepsAndHalvesLaterDrawing) {
    Scene s(Plain());
    s.Make(asset::obj_dark_room, 0, 0);
    s.Make(asset::obj_flash, 0, 0, -215);
    EXPECT_TRUE(s.h.Instances("obj_dark_room").empty());
    EXPECT_EQ(s.h.Instances("obj_dark_room", true).size(), 1u);
    s.h.Step(9);
    EXPECT_TRUE(s.h.Instances("obj_dark_room").empty());
    EXPECT_NEAR(real(s.h.CallBuiltin("draw_get_alpha")), 0.5, 1.0 / 255);  // kept in eight bits
    s.h.Step();
    EXPECT_EQ(s.h.Instances("obj_dark_room").size(), 1u);
    EXPECT_EQ(s.h.InstanceCount(asset::obj_flash), 0);
    EXPECT_EQ(real(s.h.CallBuiltin("draw_get_alpha")), 1);
}

// ---- the player spawn ----

TEST(GameSpawn, WorldMapAndCreditsNeverGetAPlayer) {
    for (const char* room : {"main_menu", "rm_credits"}) {
        Scene s(Plain());
        const int32_t controller = s.h.Instances("obj_controller").at(0);
        s.Fade(room);
        s.h.Step(30);
        EXPECT_EQ(s.h.CurrentRoom(), s.h.Room(room));
        EXPECT_TRUE(s.h.Instances("obj_player").empty()) << room;
        EXPECT_TRUE(truth(s.h.Var(controller, "can_spawn"))) << room;
    }
}

// A cutscene, a pause (an event's, which freezes the fade too) or the game-over state in the new
// room holds the player back until the first step after it ends.
TEST(GameSpawn, ACutscenePauseOrGameOverHoldsTheSpawnBack) {
    struct Hold {
        const char* name;
        const char* global;  // set true to hold, false to let go; else a cutscene object is made
    };
    const Hold holds[] = {{"cutscene", ""}, {"pause", "event_pause"}, {"game over", "game_over"}};
    for (const Hold& hold : holds) {
        Scene s(Plain());
        s.Fade("quenvelt_map2");
        s.h.Step(25);  // dark: the room changes after this frame
        int32_t cutscene = -1;
        if (*hold.global)
            s.SetGlobal(hold.global, RValue(true));
        else
            cutscene = s.Make(asset::cs_fairy_pool_1, 0, 0);
        s.h.Step(5);
        EXPECT_EQ(s.h.CurrentRoom(), s.h.Room("quenvelt_map2")) << hold.name;
        EXPECT_TRUE(s.h.Instances("obj_player", true).empty()) << hold.name;
        if (*hold.global)
            s.SetGlobal(hold.global, RValue(false));
        else  // the cutscene ends as its own ends do: the world active again, the cutscene gone
            s.h.CallBuiltin("instance_activate_all"), s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(cutscene))});
        s.h.Step();
        EXPECT_EQ(s.h.Instances("obj_player").size(), 1u) << hold.name;
    }
}

// ---- out of the room ----

// Game over once, set after the player's Step (which would end the player on it) and before the
// outside-room event.
ZSC_DEFINE_GLOBAL(g_gametest_game_over, "game_over");
ZSC_DEFINE_FUNCTION(f_gametest_instance_destroy, "instance_destroy");
ZSC_EVENT(gametest_game_over, Step, 0) {
    global(g_gametest_game_over) = true;
    call(f_gametest_instance_destroy);
}

TEST(GameOutOfRoom, ReturnsToTheWorldMapWithAFreshStateAndAFadePerEvent) {
    GameSetup setup = Plain();
    setup.edit = [](assets::AssetTable& t) {
        int32_t top = 0;
        for (const assets::ObjectRow& o : t.objects) top = std::max(top, o.index);
        t.objects.push_back({.index = top + 1,
                             .name = "gametest_game_over",
                             .events = {{gamedata::EV_STEP, 0, "zsc_Object_gametest_game_over_Step_0"}}});
    };
    Scene s(setup);
    const std::vector<std::pair<const char*, RValue>> before = {
        {"last_area_x", RValue(604.0)}, {"last_area_y", RValue(156.0)}, {"health_amt", RValue(2.0)},
        {"continues", RValue(1.0)},
        {"ishtavel_trap_active", RValue(false)}, {"scripted_cs_trigger", RValue(true)},
        {"room_destination", RValue(9.0)}};
    s.Make(s.h.Object("gametest_game_over"), 0, 0);
    for (const auto& [name, value] : before) s.SetGlobal(name, value);
    s.Make(asset::obj_game_over, 0, 0);
    s.Make(asset::obj_game_over, 10, 0);
    const int32_t player = s.Make(asset::obj_player, -200, 100, -400);
    // A continue screen freezes the room as it comes; here the room goes on around it.
    s.h.CallBuiltin("instance_activate_all", {});
    s.h.Step();
    const double health = s.Global("max_health");
    const std::vector<int32_t> fades = s.h.Instances("obj_fade");
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_EQ(s.Num(fades[0], "depth"), -100);
    EXPECT_EQ(s.Num(fades[0], "x"), s.Num(player, "x"));
    EXPECT_EQ(s.Num(fades[0], "y"), s.Num(player, "y"));
    const std::vector<std::pair<const char*, double>> after = {
        {"room_destination", 4}, {"cursor_spawn_x", 604}, {"cursor_spawn_y", 156}, {"health_amt", health},
        {"continues", 3},        {"game_over", 0},        {"ishtavel_trap_active", 1}, {"scripted_cs_trigger", 0}};
    for (const auto& [name, value] : after) EXPECT_EQ(s.Global(name), value) << name;
    EXPECT_EQ(s.h.InstanceCount(asset::obj_game_over), 0);
    // Staying outside is one event; coming back in and leaving again is the next.
    s.h.Step();
    EXPECT_EQ(s.h.Instances("obj_fade").size(), 1u);
    s.h.CallBuiltin("variable_instance_set", {RValue(static_cast<double>(player)), str("x"), RValue(100.0)});
    s.h.Step();
    s.h.CallBuiltin("variable_instance_set", {RValue(static_cast<double>(player)), str("x"), RValue(-200.0)});
    s.h.Step();
    EXPECT_EQ(s.h.Instances("obj_fade").size(), 2u);
}

}  // namespace
}  // namespace fadestest
