// The game harness on the stand-in game: start-up and step order, scenario rooms, what it reads
// and records, the Ogg fixtures, and the stand-in game in the real runner.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"
#include "support/runner_process.h"
#include "world/instance.h"

namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using gametest::ScenarioInstance;

constexpr int32_t vk_right = 39;

// ---- fixture code: events and global scripts of the tests' own ----

std::vector<int32_t> s_stepOrder;
double s_instancesAtGlobalScript = -1;

ZSC_DEFINE_FUNCTION(f_keyboard_check, "keyboard_check");
ZSC_DEFINE_FUNCTION(f_instance_number, "instance_number");
ZSC_DEFINE_FUNCTION(f_draw_set_colour, "draw_set_colour");
ZSC_DEFINE_FUNCTION(f_draw_text, "draw_text");
ZSC_DEFINE_FUNCTION(f_draw_text_colour, "draw_text_colour");
ZSC_DEFINE_GLOBAL(g_gametest_held_steps, "gametest_held_steps");

// Records the object of each instance whose Step runs.
ZSC_EVENT(gametest_recorder, Step, 0) { s_stepOrder.push_back(static_cast<CInstance*>(self_ptr)->objectIndex); }

// Counts the steps in which the right arrow is held.
ZSC_EVENT(gametest_keys, Step, 0) {
    if (zsc::truth(call(f_keyboard_check, vk_right))) global(g_gametest_held_steps) += RValue(1.0);
}

// Draws two texts in the GUI layer.
ZSC_EVENT(gametest_writer, Draw, 64) {
    call(f_draw_set_colour, 255.0);
    call(f_draw_text, 10.0, 20.0, ZSC_STR("Select Language"));
    call(f_draw_text_colour, 30.0, 40.0, ZSC_STR("Ünïcödé"), 65280.0, 65280.0, 65280.0, 65280.0, 1.0);
}

// Counts the instances while the global scripts run.
ZSC_GLOBAL_SCRIPT(__gametest_probe) { s_instancesAtGlobalScript = zsc::real(call(f_instance_number, -3.0)); }

void AddEvent(assets::AssetTable& t, int32_t object, int32_t type, int32_t subtype, const char* code) {
    for (assets::ObjectRow& o : t.objects)
        if (o.index == object) o.events.push_back({type, subtype, code});
}

TEST(GameHarness, StepsRunInObjectIndexOrder) {
    s_stepOrder.clear();
    GameSetup setup;
    setup.startRoom = "quenvelt_map1";
    // Placed in the reverse of their index order: the order of the Step events must not follow it.
    setup.rooms["quenvelt_map1"] = {{100, 100, "obj_player_mask"}, {100, 100, "obj_player"}};
    setup.edit = [](assets::AssetTable& t) {
        for (int32_t object : {asset::obj_controls, asset::obj_controller, asset::obj_player, asset::obj_player_mask})
            AddEvent(t, object, gamedata::EV_STEP, 0, "zsc_Object_gametest_recorder_Step_0");
    };
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_EQ(h.CurrentRoom(), h.Room("quenvelt_map1"));
    s_stepOrder.clear();
    h.Step();
    // The player's Create makes a mask companion of its own beside the placed one.
    EXPECT_EQ(s_stepOrder, (std::vector<int32_t>{74, 549, 582, 583, 583}));
}

TEST(GameHarness, GlobalScriptsRunBeforeAnyInstanceAndBindTheirFunctions) {
    s_instancesAtGlobalScript = -1;
    GameSetup setup;
    setup.edit = [](assets::AssetTable& t) { t.scripts.push_back({.name = "__gametest_probe"}); };
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_EQ(s_instancesAtGlobalScript, 0);
    // Every script file's global script binds each of its functions' names to a method.
    int32_t functions = 0;
    for (const assets::ScriptRow& s : h.Table().scripts)
        for (const assets::FunctionRow& f : s.functions) {
            ++functions;
            EXPECT_TRUE(zsc::truth(h.CallBuiltin("is_method", {h.Global(f.name)}))) << s.name << ": " << f.name;
        }
    EXPECT_GT(functions, 0);
}

TEST(GameHarness, RunsSixHundredFramesFromTheLanguageRoomWithoutErrors) {
    GameHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_EQ(h.CurrentRoom(), 0);
    EXPECT_EQ(h.Instances("obj_controls").size(), 1u);
    EXPECT_EQ(h.Instances("obj_lang").size(), 1u);
    h.Step(600);
    EXPECT_TRUE(h.Running());
    EXPECT_FALSE(h.ExitCode()) << h.ErrorOutput();
    for (const std::string& line : h.TakeDebugLines()) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
}

TEST(GameHarness, ScenarioRoomCountsStepsWithAKeyHeld) {
    GameSetup setup;
    setup.startRoom = "salvenor_map1";
    setup.globals = {{"gametest_held_steps", RValue(0.0)}, {"gametest_label", zsc::str("preset")}};
    setup.rooms["salvenor_map1"] = {{0, 224, "obj_solid"}, {16, 224, "obj_solid"}, {40, 200, "obj_win_arrow"}};
    setup.edit = [](assets::AssetTable& t) {
        AddEvent(t, asset::obj_win_arrow, gamedata::EV_STEP, 0, "zsc_Object_gametest_keys_Step_0");
    };
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_STREQ(h.GlobalValue("gametest_label").AsCStringOrEmpty(), "preset");
    EXPECT_EQ(h.Instances("obj_solid").size(), 2u);
    EXPECT_EQ(h.Instances("obj_controller").size(), 1u);  // made by the start-up path
    h.Step(2);
    h.Hold(vk_right);
    h.Step(5);
    h.Release(vk_right);
    h.Step(3);
    EXPECT_EQ(zsc::real(h.GlobalValue("gametest_held_steps")), 5);
    const std::vector<int32_t> arrows = h.Instances("obj_win_arrow");
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(zsc::real(h.Var(arrows[0], "x")), 40);
    // Switched off, the instance is found only when asked for deactivated ones too.
    h.CallBuiltin("instance_deactivate_object", {RValue(asset::obj_win_arrow)});
    h.Step();
    EXPECT_TRUE(h.Instances("obj_win_arrow").empty());
    EXPECT_EQ(h.Instances("obj_win_arrow", true), arrows);
}

// Drawing and GPU state a game set is not carried into the next game of the process, nor into
// the same game after game_restart: each starts from the defaults.
TEST(GameHarness, ANewOrRestartedGameStartsFromTheDefaultDrawingAndGpuState) {
    const auto dirty = [](GameHarness& h) {
        h.CallBuiltin("gpu_set_tex_filter", {RValue(true)});
        h.CallBuiltin("gpu_set_blendenable", {RValue(false)});
        h.CallBuiltin("gpu_set_colorwriteenable", {RValue(true), RValue(false), RValue(true), RValue(true)});
        h.CallBuiltin("draw_set_halign", {RValue(2.0)});
    };
    // (The stand-in game aligns its own texts once it draws: the text state is read before then.)
    const auto expectDefaults = [](GameHarness& h, bool text) {
        EXPECT_FALSE(zsc::truth(h.CallBuiltin("gpu_get_tex_filter")));
        EXPECT_TRUE(zsc::truth(h.CallBuiltin("gpu_get_blendenable")));
        const RValue mask = h.CallBuiltin("gpu_get_colorwriteenable");
        EXPECT_TRUE(zsc::truth(h.CallBuiltin("array_get", {mask, RValue(1.0)})));
        if (text) {
            EXPECT_EQ(zsc::real(h.CallBuiltin("draw_get_halign")), 0);
        }
    };
    {
        GameHarness first;
        ASSERT_TRUE(first.Running()) << first.ErrorOutput();
        dirty(first);
        first.CallBuiltin("game_restart");
        first.Step(2);
        ASSERT_TRUE(first.Running()) << first.ErrorOutput();
        SCOPED_TRACE("after game_restart");
        expectDefaults(first, false);
        dirty(first);
    }
    GameHarness second;
    ASSERT_TRUE(second.Running()) << second.ErrorOutput();
    SCOPED_TRACE("the next game");
    expectDefaults(second, true);
}

TEST(GameHarness, UnknownNamesFailTheTestWithTheName) {
    GameHarness h;
    ASSERT_TRUE(h.Running());
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(h.Object("obj_nothing"), -1), "no object obj_nothing");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(h.Room("rm_nothing"), -1), "no room rm_nothing");
    EXPECT_NONFATAL_FAILURE(h.GlobalValue("gametest_never_set"), "no global gametest_never_set");
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(h.Instances("obj_nothing").empty()), "no object obj_nothing");
}

TEST(GameHarness, ReadsTheDisplayAndRecordsTextsAndPixels) {
    GameSetup setup;
    setup.startRoom = "quenvelt_map1";
    // A block at room (32, 48): the view shows the room at twice its size. (A slope, which the
    // controller does not hide as it hides the level markers.)
    setup.rooms["quenvelt_map1"] = {{32, 48, "obj_slope"}, {0, 0, "obj_win_arrow"}};
    setup.edit = [](assets::AssetTable& t) {
        AddEvent(t, asset::obj_win_arrow, gamedata::EV_DRAW, 64, "zsc_Object_gametest_writer_Draw_64");
        for (assets::ObjectRow& o : t.objects)
            if (o.index == asset::obj_slope) o.visible = true;
    };
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Step(2);
    EXPECT_EQ(h.WindowWidth(), 768);
    EXPECT_EQ(h.WindowHeight(), 480);
    EXPECT_FALSE(h.FullScreen());
    const gametest::Camera camera = h.ViewCamera();
    EXPECT_EQ(camera.width, 384);
    EXPECT_EQ(camera.height, 240);
    EXPECT_GT(h.SurfaceWidth(), 0);
    EXPECT_GT(h.SurfaceHeight(), 0);

    ASSERT_EQ(h.Texts().size(), 2u);
    EXPECT_EQ(h.Texts()[0].text, "Select Language");
    EXPECT_EQ(h.Texts()[0].x, 10);
    EXPECT_EQ(h.Texts()[0].y, 20);
    EXPECT_EQ(h.Texts()[0].colour, 255u);
    EXPECT_EQ(h.Texts()[1].text, "Ünïcödé");
    EXPECT_EQ(h.Texts()[1].colour, 65280u);

    const gametest::Frame frame = h.CaptureFrame();
    ASSERT_EQ(frame.width, 768);
    ASSERT_EQ(frame.height, 480);
    EXPECT_EQ(frame.At(2 * 32 + 15, 2 * 48 + 15) & 0xFFFFFF, 0x9098A0u);  // the block's (a platform's) colour
    EXPECT_NE(frame.At(2 * 32 - 4, 2 * 48 - 4) & 0xFFFFFF, 0x9098A0u);
}

TEST(GameHarness, WritesMusicAndVoiceFilesBesideTheGame) {
    GameSetup setup;
    setup.music = true;
    setup.voices = {"ferrowyn_map5"};
    GameHarness h(setup);
    ASSERT_TRUE(h.Running());
    namespace fs = std::filesystem;
    const std::vector<std::string> rooms = assets::MusicRooms(h.Table());
    EXPECT_EQ(rooms.size(), 77u);
    for (const std::string& room : rooms)
        EXPECT_TRUE(fs::is_regular_file(fs::path(h.ProgramFolder()) / "music" / ("m_" + room + ".ogg"))) << room;
    EXPECT_GE(zsc::real(h.CallBuiltin("audio_create_stream", {zsc::str("music/m_main_menu.ogg")})), 300000);
    const RValue voice = h.CallBuiltin("audio_create_stream", {zsc::str("voice/csa_ferrowyn_map5.ogg")});
    ASSERT_GE(zsc::real(voice), 300000);
    h.CallBuiltin("audio_play_sound", {voice, RValue(1.0), RValue(false)});
    h.Step();
    const std::vector<gametest::Voice> playing = h.PlayingVoices();
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing[0].sound, static_cast<int32_t>(zsc::real(voice)));
    EXPECT_EQ(playing[0].gain, 1.0);
}

// The runner binary on the stand-in game, offscreen, through its start-up and first room.
TEST(GameHarness, StandInGameRunsInTheRunner) {
    const std::filesystem::path folder = testsupport::TestFolder("zanther_game_harness_");
    testsupport::ProgramRun run(folder);
    run.Start({"-game", ZANTHER_STANDIN_GAME, "-headless"});
    const testsupport::RunResult r = run.Finish();
    EXPECT_EQ(r.exitCode, 0) << r.All();
    std::filesystem::remove_all(folder);
}

}  // namespace
