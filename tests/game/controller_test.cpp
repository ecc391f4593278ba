// The game controller: its start states, and the blocks of its Step run in the game harness on the
// real window, application surface and audio core.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/save_data.h"
#include "game_assets.h"
#include "audio/audio_core.h"
#include "runtime/zsc.h"

namespace controllertest {
namespace {

namespace fs = std::filesystem;
using gametest::GameHarness;
using gametest::GameSetup;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_escape = 27;

// A room with no rule of its own, holding the given instances besides the controller.
GameSetup PlainRoom(std::vector<gametest::ScenarioInstance> instances = {}) {
    GameSetup setup;
    setup.startRoom = "rm_room_6";
    setup.audio = false;
    setup.rooms["rm_room_6"] = std::move(instances);
    return setup;
}

int32_t Controller(GameHarness& h) {
    const std::vector<int32_t> ids = h.Instances("obj_controller");
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? -1 : ids[0];
}

void SetGlobal(GameHarness& h, const char* name, const RValue& value) {
    h.CallBuiltin("variable_global_set", {str(name), value});
}
void SetOwn(GameHarness& h, const char* name, const RValue& value) {
    h.CallBuiltin("variable_instance_set", {RValue(Controller(h)), str(name), value});
}
RValue Own(GameHarness& h, const char* name) { return h.Var(Controller(h), name); }

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// ---- Create ----

TEST(ControllerCreate, StartStates) {
    struct Case {
        const char* file;  // "savedata.ini", or empty for none
        double slot;
        bool fresh;  // the new-game state set up, else slot two loaded
        const char* debugLine;
    };
    const std::string slotTwo = "[game two]\r\ncontinues=\"7.000000\"\r\nlifeup=\"2.000000\"\r\n";
    const std::string slotSeven = "[options]\r\nlast_sslot=\"7.000000\"\r\n" + slotTwo;
    const std::string lastTwo = "[options]\r\nlast_sslot=\"2.000000\"\r\n" + slotTwo;
    const Case cases[] = {
        {"", 0, true, nullptr},
        {lastTwo.c_str(), 2, false, nullptr},
        {slotSeven.c_str(), 0, true, "savedata.ini: last_sslot 7 is no save slot; starting a new game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GameSetup setup = PlainRoom();
        if (*c.file) setup.saveFiles[game::kSaveFile] = c.file;
        setup.globals = {{"key_menu", RValue(77.0)}};
        GameHarness h(setup);
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        EXPECT_EQ(real(Own(h, "last_save_slot")), c.slot);
        EXPECT_EQ(truth(h.GlobalValue("first_run")), c.fresh);
        EXPECT_EQ(truth(h.GlobalValue("play_intro")), c.fresh);
        EXPECT_EQ(truth(Own(h, "new_variable_set")), c.fresh);  // default_variables ran
        // The new game's world-map cursor, or the load's default; slot two's own values.
        EXPECT_EQ(real(h.GlobalValue("cursor_spawn_x")), c.fresh ? 289 : 10);
        EXPECT_EQ(real(h.GlobalValue("continues")), c.fresh ? 3 : 7);
        EXPECT_EQ(real(h.GlobalValue("lifeup")), c.fresh ? 0 : 2);
        EXPECT_EQ(real(h.GlobalValue("doorkey")), real(h.GlobalValue("key_menu")));
        const std::vector<std::string> lines = h.TakeDebugLines();
        if (c.debugLine) {
            EXPECT_TRUE(HasLine(lines, c.debugLine)) << testing::PrintToString(lines);
        }

        const std::pair<const char*, double> globals[] = {
            {"health_toggle", 0}, {"itemscheat", 0}, {"ostvarcheat", 0}, {"worldunlock", 0}, {"allunlock", 0},
            {"first_run_trigger", 0}, {"widescreen_on", 0}, {"skip_intro", 0}, {"rumble_enabled", 0},
            {"view_center_x", 0}, {"view_center_y", 0}, {"crouch", 0}, {"inven_open", 0}, {"lamp_use", 0},
            {"bell_use", 0}, {"last_item", 478}, {"flipped", 1}, {"fade_flipped", 1}, {"player_spawn_x", 0},
            {"player_spawn_y", 0}, {"checkpoint_x", 0}, {"checkpoint_y", 0}, {"game_over", 0},
            {"last_area_x", 0}, {"last_area_y", 0}, {"music_playing", 0}, {"room_destination", 4},
            {"in_world", 0}, {"health_event", 0}, {"paused", 0}, {"event_pause", 0}, {"mc_clock", 0},
            {"shop_cs_played", 0}, {"lifeup_event", 0}, {"dark_room_alarm", 0}, {"bell_timer", 0},
            {"ishtavel_trap_active", 1}, {"scripted_cs_trigger", 0}, {"menuSelect", 0}, {"next_menu", 0},
            {"main_menu_open", 0}, {"menu_back", 0}, {"mm_closed", 0}, {"menu_control", 0}, {"save_menu", 0},
            {"load_menu", 0}};
        for (const auto& [name, value] : globals) EXPECT_EQ(real(h.GlobalValue(name)), value) << name;
        const std::pair<const char*, double> own[] = {{"debug_toggle", 1}, {"menu_press", 0}, {"menu_speed", 0},
                                                      {"can_spawn", 0},    {"widescreen", 0}, {"autosave", 0},
                                                      {"pause_sprite", 0}};
        for (const auto& [name, value] : own) EXPECT_EQ(real(Own(h, name)), value) << name;
    }
}

// ---- health, rumble, bell ----

TEST(ControllerStep, HealthFollowsLifeUps) {
    struct Case {
        double lifeup, maxHealth, meter;
    };
    // 4 keeps what the case before left.
    const Case cases[] = {{0, 6, 309}, {1, 8, 310}, {2, 10, 312}, {3, 12, 313}, {4, 12, 313}};
    GameHarness h(PlainRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lifeup);
        SetGlobal(h, "lifeup", RValue(c.lifeup));
        if (c.lifeup < 4) SetGlobal(h, "max_health", RValue(6.0));  // what a load left
        h.Step();
        EXPECT_EQ(real(h.GlobalValue("max_health")), c.maxHealth);
        EXPECT_EQ(real(h.GlobalValue("health_cap")), c.meter);
    }
    SetGlobal(h, "health_amt", RValue(3.0));
    h.Step();
    EXPECT_EQ(real(h.GlobalValue("health_amt")), 3);
    SetGlobal(h, "lifeup_event", RValue(true));
    h.Step();
    EXPECT_EQ(real(h.GlobalValue("health_amt")), 12);
}

TEST(ControllerStep, RumbleFollowsTheHurtPlayer) {
    GameHarness h(PlainRoom({{100, 100, "obj_player"}}));
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    // Vibration off: the flag is left alone.
    SetGlobal(h, "rumble_enabled", str("0"));
    SetGlobal(h, "rumble", RValue(5.0));
    SetGlobal(h, "hurtClock", RValue(10.0));
    h.Step();
    EXPECT_EQ(real(h.GlobalValue("rumble")), 5);

    SetGlobal(h, "rumble_enabled", str("1"));
    for (const double hurt : {10.0, 0.0, 3.0}) {
        SetGlobal(h, "hurtClock", RValue(hurt));
        h.Step();
        EXPECT_EQ(truth(h.GlobalValue("rumble")), hurt != 0) << hurt;
    }
    // A cutscene does not matter while the player is there.
    h.CallBuiltin("instance_create_depth", {RValue(0.0), RValue(0.0), RValue(0.0), RValue(asset::cs_ferrowyn_map5)});
    h.CallBuiltin("instance_activate_all");  // the cutscene froze the world: the player back beside it
    h.Step();
    EXPECT_TRUE(truth(h.GlobalValue("rumble")));
    h.CallBuiltin("instance_destroy", {RValue(h.Instances("obj_player")[0])});
    h.Step();
    EXPECT_FALSE(truth(h.GlobalValue("rumble")));
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

TEST(ControllerStep, BellLastsFourHundredEightySteps) {
    GameHarness h(PlainRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    SetGlobal(h, "bell_use", RValue(true));
    h.Step();
    EXPECT_EQ(real(h.GlobalValue("bell_timer")), 479);
    SetGlobal(h, "bell_use", RValue(false));
    h.Step(478);
    EXPECT_EQ(real(h.GlobalValue("bell_timer")), 1);
    h.Step();
    EXPECT_EQ(real(h.GlobalValue("bell_timer")), 0);
    h.Step();
    EXPECT_EQ(real(h.GlobalValue("bell_timer")), 0);
}

// ---- view and window ----

TEST(ControllerStep, ViewWindowAndSurfaceForAspectAndScale) {
    struct Case {
        bool wide;
        const char* aspect;
        double scale;
        int viewWidth, portWidth, portHeight, windowWidth, windowHeight, surfaceWidth;
    };
    // The camera starts at 400 x 200 and the window at 500 x 300, so what is left alone shows.
    const Case cases[] = {
        {true, "0", 2, 430, 430, 240, 860, 480, 430},
        {false, "0", 1, 384, 384, 240, 384, 240, 384},
        {false, "1", 3, 400, 320, 480, 960, 720, 320},
        {true, "1", 4, 430, 430, 240, 1720, 960, 430},  // wide wins over 4:3
        {false, "0", 0, 384, 384, 240, 500, 300, 384},  // no window call
        {false, "0", 5, 384, 384, 240, 500, 300, 384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wide << " " << c.aspect << " " << c.scale);
        GameHarness h(PlainRoom());
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        SetOwn(h, "widescreen", RValue(c.wide));
        SetGlobal(h, "camera_changed", str(c.aspect));
        SetGlobal(h, "window_scale", RValue(c.scale));
        const RValue camera = h.CallBuiltin("view_get_camera", {RValue(0)});
        h.CallBuiltin("camera_set_view_size", {camera, RValue(400.0), RValue(200.0)});
        h.CallBuiltin("camera_set_view_pos", {camera, RValue(16.0), RValue(8.0)});
        h.CallBuiltin("window_set_size", {RValue(500.0), RValue(300.0)});
        h.Step(2);
        EXPECT_EQ(h.ViewCamera().width, c.viewWidth);
        EXPECT_EQ(h.ViewCamera().height, c.viewWidth == 400 ? 200 : 240);
        EXPECT_EQ(real(h.CallBuiltin("view_get_wport", {RValue(0)})), c.portWidth);
        EXPECT_EQ(real(h.CallBuiltin("view_get_hport", {RValue(0)})), c.portHeight);
        EXPECT_EQ(h.WindowWidth(), c.windowWidth);
        EXPECT_EQ(h.WindowHeight(), c.windowHeight);
        EXPECT_EQ(h.SurfaceWidth(), c.surfaceWidth);
        EXPECT_EQ(h.SurfaceHeight(), 240);
        EXPECT_EQ(truth(h.GlobalValue("widescreen_on")), c.wide);
        EXPECT_EQ(real(h.GlobalValue("view_center_x")), h.ViewCamera().x + (c.wide ? 22 : 0));
        EXPECT_EQ(real(h.GlobalValue("view_center_y")), h.ViewCamera().y);
        // A size the user gives the window is set back at the next step.
        h.CallBuiltin("window_set_size", {RValue(640.0), RValue(400.0)});
        h.Step();
        EXPECT_EQ(h.WindowWidth(), c.windowWidth == 500 ? 640 : c.windowWidth);
    }
}

// ---- focus and event pause ----

TEST(ControllerStep, FocusPausesAndResumesEveryVoice) {
    GameSetup setup = PlainRoom();
    setup.audio = true;
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const RValue a = h.CallBuiltin("audio_play_sound", {RValue(0.0), RValue(1.0), RValue(true)});
    const RValue b = h.CallBuiltin("audio_play_sound", {RValue(1.0), RValue(1.0), RValue(true)});
    h.Step();
    for (const bool focus : {false, true}) {
        h.Focus(focus);
        h.Step();
        for (const RValue& voice : {a, b}) EXPECT_EQ(truth(h.CallBuiltin("audio_is_paused", {voice})), !focus);
    }
}

TEST(ControllerStep, EventPauseFreezesAllButTheEventObjects) {
    struct Case {
        bool lifeup;
        bool gameOver;
        bool clearedBeforeStep;
    };
    const Case cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lifeup << c.gameOver << c.clearedBeforeStep);
        // A death puff holds back the continue screen, which would freeze the room on its own.
        GameHarness h(PlainRoom({{10, 10, "obj_solid"},
                                 {20, 10, "obj_collect_pause"},
                                 {30, 10, "obj_lifeup_cs"},
                                 {40, 10, "input_controller_object"},
                                 {50, 10, "obj_enemy_destroyed"}}));
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        h.Step();
        SetGlobal(h, "lifeup_event", RValue(c.lifeup));
        SetGlobal(h, "game_over", RValue(c.gameOver));
        SetGlobal(h, "event_pause", RValue(true));
        if (c.clearedBeforeStep) SetGlobal(h, "event_pause", RValue(false));
        h.Step();
        const bool pauses = !c.gameOver && !c.clearedBeforeStep;
        EXPECT_EQ(truth(h.GlobalValue("paused")), pauses);
        EXPECT_EQ(h.Instances("obj_solid").size(), pauses ? 0u : 1u);
        EXPECT_EQ(h.Instances("obj_solid", true).size(), 1u);
        EXPECT_EQ(h.Instances("obj_collect_pause").size(), 1u);
        EXPECT_FALSE(h.Instances("input_controller_object").empty());
        EXPECT_EQ(h.Instances("obj_lifeup_cs").size(), !pauses || c.lifeup ? 1u : 0u);
        EXPECT_EQ(h.Instances("obj_controller").size(), 1u);
        const RValue sprite = Own(h, "pause_sprite");
        if (!pauses) {
            EXPECT_EQ(real(sprite), 0);
            continue;
        }
        ASSERT_TRUE(truth(h.CallBuiltin("sprite_exists", {sprite})));
        EXPECT_EQ(real(h.CallBuiltin("sprite_get_width", {sprite})), h.SurfaceWidth());
        EXPECT_EQ(real(h.CallBuiltin("sprite_get_height", {sprite})), h.SurfaceHeight());
        // The snapshot is taken once per event.
        h.Step(3);
        EXPECT_EQ(real(Own(h, "pause_sprite")), real(sprite));
        SetGlobal(h, "event_pause", RValue(false));
        h.Step();
        EXPECT_FALSE(truth(h.GlobalValue("paused")));
        EXPECT_FALSE(truth(h.CallBuiltin("sprite_exists", {sprite})));
        EXPECT_EQ(h.Instances("obj_solid").size(), 1u);
        EXPECT_EQ(h.Instances("obj_lifeup_cs").size(), 1u);
        EXPECT_TRUE(h.Running()) << h.ErrorOutput();
    }
}

TEST(ControllerStep, EventPauseWithoutASurfaceStillPauses) {
    GameHarness h(PlainRoom({{10, 10, "obj_solid"}}));
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.CallBuiltin("application_surface_enable", {RValue(false)});
    // The setting outlives the run: the next test's game starts with the surface on.
    struct Restore {
        GameHarness& h;
        ~Restore() { h.CallBuiltin("application_surface_enable", {RValue(true)}); }
    } restore{h};
    h.Step(2);
    SetGlobal(h, "event_pause", RValue(true));
    h.Step();
    EXPECT_TRUE(truth(h.GlobalValue("paused")));
    EXPECT_TRUE(h.Instances("obj_solid").empty());
    SetGlobal(h, "event_pause", RValue(false));
    h.Step();
    EXPECT_FALSE(truth(h.GlobalValue("paused")));
    EXPECT_EQ(h.Instances("obj_solid").size(), 1u);
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

// ---- music ----

// The stream that plays in the main-menu room, with the harness's music files.
struct MenuMusic {
    GameHarness h;
    RValue stream;
    explicit MenuMusic(GameSetup setup) : h(setup) {
        h.CallScript("scr_music_audio");
        stream = h.GlobalValue("m_main_menu");
    }
    static GameSetup Setup(std::vector<gametest::ScenarioInstance> instances = {}) {
        GameSetup setup;
        setup.startRoom = "main_menu";
        setup.music = true;
        setup.rooms["main_menu"] = std::move(instances);
        return setup;
    }
    std::vector<gametest::Voice> Voices() {
        std::vector<gametest::Voice> mine;
        for (const gametest::Voice& v : h.PlayingVoices())
            if (v.sound == real(stream)) mine.push_back(v);
        return mine;
    }
};

TEST(ControllerMusic, LoopsTheRoomMusicAndFadesItOut) {
    MenuMusic m(MenuMusic::Setup());
    ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
    ASSERT_GE(real(m.stream), 0);
    m.h.Step();  // the room's rule sets `music`
    EXPECT_EQ(real(m.h.GlobalValue("music")), real(m.stream));
    EXPECT_TRUE(m.Voices().empty());
    m.h.Step();
    ASSERT_EQ(m.Voices().size(), 1u);
    EXPECT_EQ(m.Voices()[0].gain, 1);
    const RValue voice = m.h.GlobalValue("music_playing");
    EXPECT_TRUE(truth(m.h.CallBuiltin("audio_is_playing", {voice})));
    // Paused, it still counts as playing and is not started again.
    m.h.Focus(false);
    m.h.Step(3);
    m.h.Focus(true);
    m.h.Step();
    EXPECT_EQ(m.Voices().size(), 1u);
    EXPECT_EQ(real(m.h.GlobalValue("music_playing")), real(voice));
    // A room-change fade ramps it to silence over 400 ms.
    m.h.CallBuiltin("instance_create_depth", {RValue(0.0), RValue(0.0), RValue(0.0), RValue(asset::obj_fade)});
    m.h.Step();
    const CNoise* playing = Audio_GetVoice(static_cast<int32_t>(real(voice)));
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->gain.target, 0);
    EXPECT_EQ(playing->gain.endTime - playing->gain.startTime, 400000);
    // Asked again at every step, from where the ramp has got to: it falls all the time, while the
    // fade darkens (once it has changed rooms, the world map's new cursor sets full gain again).
    double gain = 1;
    for (int i = 0; i < 3; ++i) {
        m.h.Step(7);
        ASSERT_EQ(m.Voices().size(), 1u);
        EXPECT_LT(m.Voices()[0].gain, gain);
        gain = m.Voices()[0].gain;
    }
    EXPECT_LT(gain, 0.5);
    EXPECT_TRUE(m.h.Running()) << m.h.ErrorOutput();
}

TEST(ControllerMusic, NothingStartsDuringACutsceneOrWithoutASound) {
    {
        GameSetup setup = MenuMusic::Setup({{0, 0, "cs_ferrowyn_map5"}});
        // The cutscene plays the voice the language screen sets up: here a missing file's -1.
        setup.globals = {{"csa_ferrowyn_map5", RValue(-1.0)}};
        MenuMusic m(setup);
        ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
        m.h.Step(3);
        EXPECT_TRUE(m.Voices().empty());
    }
    // No stream yet, or a missing file's -1: nothing is played and nothing is logged.
    for (const RValue& music : {zsc::undefined(), RValue(-1.0)}) {
        GameSetup setup = PlainRoom();
        setup.audio = true;
        GameHarness h(setup);
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        h.TakeDebugLines();
        SetGlobal(h, "music", music);
        h.Step(3);
        EXPECT_TRUE(h.PlayingVoices().empty());
        EXPECT_TRUE(h.TakeDebugLines().empty());
        EXPECT_TRUE(h.Running()) << h.ErrorOutput();
    }
}

// ---- the room table ----

// Each area's rooms, map 1 first, and the maps that allow the wide view.
struct Area {
    const char* name;
    std::vector<int> rooms;
    std::vector<int> wideMaps;
};

TEST(ControllerRooms, MusicAndViewWidthOfEveryRoom) {
    const Area areas[] = {
        {"quenvelt", {8, 9, 10, 11}, {1, 3}},
        {"tuvo_belko", {12, 13, 14}, {1}},
        {"virstenna_palace", {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}, {1, 2, 4, 6, 8}},
        {"kelsibor_cave", {26, 37}, {1}},
        {"fairy_pool", {27}, {1}},
        {"tressomar_ship", {28, 38, 39, 40}, {1, 2}},
        {"ruvelle_forest", {29, 41}, {1, 2}},
        {"salvenor", {30, 42, 43, 44}, {1}},
        {"pirthel_forest", {31, 45, 46}, {1}},
        {"maldoviq_palace", {32, 47, 48, 49, 50, 51, 52, 53, 54}, {1, 2, 5, 7}},
        {"ferrowyn", {33, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66}, {1, 7, 11}},
        {"shrine_of_brellin", {34, 67, 68}, {}},
        {"lumarec_lake", {35, 69, 70, 71, 72, 73, 74, 75, 76, 77}, {1, 5}},
        {"ostrevane_tower", {36, 78, 79, 80}, {1}},
        {"cendrollo_swamp", {81, 82, 83}, {1, 2}},
    };
    // Per room: its stream, or empty for none; wide allowed (1), narrow forced (0), neither (-1).
    struct Rule {
        std::string stream;
        int wide = -1;
    };
    std::vector<Rule> rules(85);
    rules[4] = {"m_main_menu", 1};
    rules[5] = {"", 0};
    int rows = 2;  // rooms 4 and 5
    for (const Area& a : areas)
        for (size_t m = 0; m < a.rooms.size(); ++m, ++rows) {
            const bool wide = std::count(a.wideMaps.begin(), a.wideMaps.end(), static_cast<int>(m + 1)) > 0;
            const std::string map = std::string(a.name) == "fairy_pool" ? "" : "_map" + std::to_string(m + 1);
            rules[a.rooms[m]] = {std::string("m_") + a.name + map,
                                 wide ? 1 : 0};
        }
    ASSERT_EQ(rows, 78);

    GameSetup setup = PlainRoom();
    // No second controller; the credits room without its pages, which only the ending sets up.
    for (const char* room : {"rm_language", "rm_logo", "rm_boot", "rm_intro", "rm_credits"}) setup.rooms[room] = {};
    // What start-up sets before any room is played, which the message room's box shows its text
    // by: the language with its fonts, and the completion stage read back from the save data.
    setup.globals = {{"lang", RValue(0.0)}, {"font_type", RValue(0.0)}, {"game_beaten", RValue(0.0)}};
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.CallScript("scr_font");
    // Stand-in streams: distinct negative numbers, which the music block never plays.
    std::map<std::string, double> streams;
    for (size_t r = 0; r < rules.size(); ++r)
        if (!rules[r].stream.empty()) {
            streams[rules[r].stream] = -100.0 - static_cast<double>(r);
            SetGlobal(h, rules[r].stream.c_str(), RValue(streams[rules[r].stream]));
        }
    ASSERT_EQ(streams.size(), 77u);
    constexpr double kUnchanged = -5;
    for (int32_t r = 0; r < static_cast<int32_t>(rules.size()); ++r) {
        SCOPED_TRACE(testing::Message() << "room " << r);
        h.CallBuiltin("room_goto", {RValue(r)});
        h.Step();
        ASSERT_EQ(h.CurrentRoom(), r);
        const Rule& rule = rules[r];
        // The option on: a wide-allowed room widens, a narrow-forced one narrows, others keep.
        for (const bool before : {false, true}) {
            SetGlobal(h, "widescreen", str("1"));
            SetGlobal(h, "music", RValue(kUnchanged));
            SetOwn(h, "widescreen", RValue(before));
            SetOwn(h, "autosave", RValue(true));
            h.Step();
            EXPECT_EQ(real(h.GlobalValue("music")), rule.stream.empty() ? kUnchanged : streams[rule.stream]);
            EXPECT_EQ(truth(Own(h, "widescreen")), rule.wide == -1 ? before : rule.wide == 1);
            EXPECT_EQ(truth(Own(h, "autosave")), r == 4);
        }
        // The option off: nothing makes the view wide.
        SetGlobal(h, "widescreen", str("0"));
        SetOwn(h, "widescreen", RValue(false));
        h.Step();
        EXPECT_FALSE(truth(Own(h, "widescreen")));
    }
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

// ---- Escape ----

TEST(ControllerEscape, EndsTheGameAndWritesNothing) {
    GameHarness h(PlainRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Step();  // the first frame of a process's first game enters the room; the key comes after it
    h.Hold(vk_escape);
    h.Step();
    EXPECT_FALSE(h.Running());
    EXPECT_FALSE(fs::exists(fs::path(h.SaveArea()) / game::kSaveFile));
}

}  // namespace
}  // namespace controllertest
