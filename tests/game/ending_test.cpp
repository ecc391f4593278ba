// The way out, in the game harness: the ending (the credits room, the frozen world, the
// completion written to "savedata.ini", its background and subtitles, the skip), the credits'
// timeline and skip, the end-message fade and the unlock message, and the whole chain back to the
// world map with a game controller again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game/save_data.h"
#include "game_assets.h"
#include "runtime/console.h"
#include "runtime/zsc.h"
#include "support/capture_console.h"

namespace endingtest {
namespace {

using gametest::GameSetup;
using gametest::PlayScene;
using inputtest::Text;
using zsc::real;
using zsc::truth;

constexpr int32_t vk_z = 90;
constexpr const char* kRoom = "rm_room_6";

// A scenario room with the unlock flags as the boot object reads them from a new file (the
// test's own globals after them win).
GameSetup Plain(const std::string& room = kRoom, std::vector<std::pair<std::string, RValue>> globals = {}) {
    GameSetup setup;
    setup.startRoom = room;
    setup.rooms[room] = {};
    setup.globals = {{"hero_mode_unlocked", RValue(false)},
                     {"extras_unlocked", RValue(false)},
                     {"cheats_unlocked", RValue(false)},
                     {"hero_mode", RValue(false)}};
    setup.globals.insert(setup.globals.end(), globals.begin(), globals.end());
    return setup;
}

class Scene : public PlayScene {
public:
    explicit Scene(const GameSetup& setup) : PlayScene(setup) {
        SetGlobal("lang", RValue(0.0));
        SetGlobal("font", RValue(static_cast<double>(asset::fnt_plain)));
        SetGlobal("txt_font", RValue(static_cast<double>(asset::fnt_text)));
        SetGlobal("subtitles_enabled", RValue(true));
        h.CallScript("scr_cutscene_audio");
    }
    std::string SaveFile() {
        std::ifstream in(h.SaveArea() + "/" + game::kSaveFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The text of a key in a section of "savedata.ini", or "(none)".
    std::string Saved(const std::string& section, const std::string& key) {
        std::istringstream in(SaveFile());
        std::string line, current;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > 1 && line.front() == '[') {
                current = line.substr(1, line.size() - 2);
            } else if (current == section && line.rfind(key + "=", 0) == 0) {
                std::string value = line.substr(key.size() + 1);
                if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
                return value;
            }
        }
        return "(none)";
    }
    // The ending made, as the king makes it, and skipped at once; steps on until the fade has
    // placed the credit pages.
    void ToCredits() {
        Make(asset::cs_ending, 192, 120, -200);
        h.Step();
        Tap(vk_z);
        for (int i = 0; i < 40 && All("cs_credits_3").empty(); ++i) h.Step();
        ASSERT_EQ(Count("cs_credits_3"), 1u);
    }
    // The end-message fade made at the stage the test set, into the message room.
    void ToMessageRoom() {
        Make(asset::obj_fade_message, 0, 0, -1000);
        for (int i = 0; i < 30 && h.CurrentRoom() != asset::rm_message; ++i) h.Step();
        ASSERT_EQ(h.CurrentRoom(), asset::rm_message);
        ASSERT_EQ(Count("obj_message"), 1u);
    }
};

// ---- the ending ----

TEST(Ending, CompletionRulesWriteAllFourKeysEveryTime) {
    struct Case {
        const char* name;
        double beaten;
        bool hero;
        double character;
        bool heroUnlockedBefore;
        std::string hmode, unlocked, cheats, gbeat;
    };
    const std::vector<Case> cases = {
        {"first completion", 0, false, 0, false, "1", "0", "0", "0.000000"},
        {"first, in hero mode", 0, true, 0, false, "1", "1", "0", "2.000000"},
        {"hero mode after its message", 3, true, 1, true, "1", "1", "0", "3.000000"},
        {"the third character in hero mode", 0, true, 2, false, "1", "1", "1", "4.000000"},
        {"the third character, all seen", 5, false, 2, false, "0", "0", "1", "5.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(Plain(kRoom, {{"game_beaten", RValue(c.beaten)},
                              {"hero_mode", RValue(c.hero)},
                              {"character", RValue(c.character)},
                              {"hero_mode_unlocked", RValue(c.heroUnlockedBefore)},
                              {"extras_unlocked", RValue(false)},
                              {"cheats_unlocked", RValue(false)}}));
        s.Make(asset::cs_ending, 192, 120, -200);
        EXPECT_EQ(s.Saved("extras", "hmode"), c.hmode);
        EXPECT_EQ(s.Saved("extras", "unlocked"), c.unlocked);
        EXPECT_EQ(s.Saved("extras", "cheats_u"), c.cheats);
        EXPECT_EQ(s.Saved("extras", "gbeat"), c.gbeat);
        EXPECT_EQ(s.Global("game_beaten"), std::stod(c.gbeat));
    }
}

// The credits room, the world frozen but for the ending and the input, no controller, the voice at
// once; the room's subtitle object shows the ending's first English line at its first count.
TEST(Ending, MovesToTheCreditsRoomAloneWithItsBackgroundAndSubtitles) {
    GameSetup setup = Plain(kRoom, {{"game_beaten", RValue(1.0)}, {"hero_mode", RValue(false)}});
    setup.voices = {"ending"};
    Scene s(setup);
    s.h.CallScript("scr_cutscene_audio");
    const int32_t other = s.Make(asset::obj_platform, 10, 10);
    const int32_t ending = s.Make(asset::cs_ending, 192, 120, -200);
    EXPECT_TRUE(s.All("obj_controller", true).empty());
    EXPECT_TRUE(s.All("obj_platform").empty());
    EXPECT_EQ(s.h.Instances("obj_platform", true), std::vector<int32_t>{other});
    EXPECT_EQ(s.Count("obj_controls"), 1u);
    EXPECT_EQ(s.Count("input_controller_object"), 1u);
    EXPECT_EQ(s.Voices(static_cast<int32_t>(s.Global("csa_ending"))), 1u);
    s.h.Step();
    EXPECT_EQ(s.h.CurrentRoom(), asset::rm_credits);
    EXPECT_EQ(s.All("cs_ending"), std::vector<int32_t>{ending});
    const int32_t background = s.One("cs_ending_bg");
    const int32_t subtitles = s.One("obj_subtitles");
    s.h.Step();
    EXPECT_EQ(Text(s.h.Var(subtitles, "sub_text")), "The wizard fell, and his black tower crumbled into dust.");
    EXPECT_EQ(s.Num(background, "image_speed"), 0);

    // The background's frames by its focused count.
    struct Cue {
        double count, frame;
    };
    const std::vector<Cue> cues = {{61, 4},    {109, 0},  {210, 3},   {330, 6},   {564, 0},  {924, 3},
                                   {1008, 4},  {1452, 2}, {1662, 6},  {1872, 2},  {1914, 6}};
    for (const Cue& c : cues) {
        s.Set(background, "image_index", RValue(5.0));
        s.Set(background, "duration", RValue(c.count - 1));
        s.h.Step();
        EXPECT_EQ(s.Num(background, "image_index"), c.frame) << c.count;
    }
    s.Set(background, "duration", RValue(2142.0));
    s.h.Step();
    EXPECT_EQ(s.Num(background, "duration"), 2142);  // its last count
    s.h.Focus(false);
    s.Set(background, "duration", RValue(60.0));
    s.h.Step(3);
    EXPECT_EQ(s.Num(background, "duration"), 60);
    EXPECT_EQ(s.Num(ending, "image_speed"), 0);
    // The skip works without focus; the background follows the ending out.
    s.Tap(vk_z);
    EXPECT_TRUE(s.All("cs_ending").empty());
    EXPECT_EQ(s.Count("obj_fade_ending"), 1u);
    s.h.Step();
    EXPECT_EQ(s.Voices(static_cast<int32_t>(s.Global("csa_ending"))), 0u);
    EXPECT_TRUE(s.All("cs_ending_bg").empty());
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
}

// The end of the animation hands over as the skip does, with no voice file at all.
TEST(Ending, WithoutAVoiceFileItEndsByItsAnimation) {
    Scene s(Plain(kRoom, {{"game_beaten", RValue(1.0)}, {"hero_mode", RValue(false)}}));
    EXPECT_EQ(s.Global("csa_ending"), -1);
    const int32_t ending = s.Make(asset::cs_ending, 192, 120, -200);
    s.h.Step(2);
    s.Set(ending, "image_index", RValue(3.999));
    s.h.Step();
    EXPECT_TRUE(s.All("cs_ending").empty());
    EXPECT_EQ(s.Count("obj_fade_ending"), 1u);
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
}

// ---- the credits ----

// With focus throughout, counted from the first step after the pages are placed.
TEST(Credits, Timeline) {
    GameSetup setup = Plain("rm_credits");
    Scene s(setup);
    s.Make(asset::obj_fade_ending, 0, 0, -1000);
    int frames = 0;
    while (s.All("cs_credits_3").empty() && frames < 30) s.h.Step(), ++frames;
    ASSERT_EQ(frames, 25);
    const std::vector<std::pair<const char*, double>> pages = {
        {"cs_credits_0", 0}, {"cs_credits_1", 1590}, {"cs_credits_2", 3280}, {"cs_credits_3", 4460}};
    std::vector<int32_t> ids;
    for (const auto& [name, y] : pages) {
        ids.push_back(s.One(name));
        EXPECT_EQ(s.Num(ids.back(), "y"), y) << name;
        EXPECT_EQ(s.Num(ids.back(), "depth"), 100) << name;
    }
    // The first step at which each thing is first seen.
    int scroll = 0, firstGone = 0, fade2 = 0, notice = 0, lastGone = 0, message = 0;
    double lastPageY = 0;
    for (int step = 1; step <= 5200 && !message; ++step) {
        if (step == 4620) s.SetGlobal("lang", RValue(2.0));
        if (step == 4630) s.SetGlobal("lang", RValue(3.0));
        s.h.Step();
        if (!scroll && s.Num(ids[0], "vspeed") != 0) scroll = step;
        if (!firstGone && s.All("cs_credits_0").empty()) firstGone = step;
        if (firstGone && !lastGone && !s.All("cs_credits_3").empty()) lastPageY = s.Num(ids[3], "y");
        if (!fade2 && !s.All("obj_fade_ending_2").empty()) fade2 = step;
        if (!notice && !s.All("cs_credits_4").empty()) notice = step;
        if (notice && !lastGone && s.All("cs_credits_3").empty()) lastGone = step;
        if (!message && !s.All("obj_fade_message").empty()) message = step;
    }
    EXPECT_EQ(scroll, 125);
    EXPECT_TRUE(firstGone == 4300 || firstGone == 4301) << firstGone;
    float expectedY = 4460;  // positions and speeds are single precision
    for (int i = 0; i < 4176; ++i) expectedY += -1.3f;
    EXPECT_NEAR(lastPageY, expectedY, 1e-3);
    EXPECT_EQ(fade2, 4600);
    EXPECT_EQ(notice, 4624);
    EXPECT_EQ(lastGone, 4649);
    EXPECT_EQ(message, 5189);
    const int32_t note = s.One("cs_credits_4");
    EXPECT_EQ(s.Num(note, "sprite_index"), asset::spr_credits_notice_fr);  // fixed when it came
    EXPECT_EQ(s.Num(note, "depth"), -1000);
    EXPECT_TRUE(truth(s.h.GlobalValue("first_run_trigger")));
}

// Jump while the pages exist: one end-message fade, the music stopped; a lost focus stops the
// scroll and the end count but not the wait.
TEST(Credits, AJumpPressEndsThemOnceAndFocusHoldsOnlyTheScroll) {
    GameSetup setup = Plain("rm_credits");
    setup.audio = true;
    Scene s(setup);
    s.SetGlobal("first_run_trigger", RValue(false));
    s.Make(asset::obj_fade_ending, 0, 0, -1000);
    s.h.Step(25);
    const int32_t page = s.One("cs_credits_0");
    const int32_t last = s.One("cs_credits_3");
    EXPECT_EQ(s.Voices(asset::snd_credits), 1u);
    s.h.Focus(false);
    s.h.Step(50);
    EXPECT_EQ(s.Num(last, "end_timer"), 4300);
    EXPECT_EQ(s.Num(page, "credit_timer"), 75);  // 25 steps after the fade had gone
    s.h.Focus(true);
    s.h.Step(80);
    EXPECT_EQ(s.Num(last, "end_timer"), 4220);
    EXPECT_NEAR(s.Num(page, "vspeed"), -1.3, 1e-6);
    s.h.Focus(false);
    s.h.Step();
    EXPECT_EQ(s.Num(page, "vspeed"), 0);
    s.h.Focus(true);
    s.Tap(vk_z);
    EXPECT_EQ(s.Count("obj_fade_message"), 1u);
    s.h.Step(2);  // a stopped sound is let go over the next two audio updates
    EXPECT_EQ(s.Voices(asset::snd_credits), 0u);
    EXPECT_TRUE(truth(s.h.GlobalValue("first_run_trigger")));
    s.h.Step();
    s.Tap(vk_z);
    EXPECT_EQ(s.Count("obj_fade_message"), 1u);
}

// ---- the end-message fade and the message ----

TEST(EndMessageFade, GoesByCompletionStage) {
    struct Case {
        double stage;
        const char* room;  // nullptr: where it is
    };
    const std::vector<Case> cases = {{0, "rm_message"}, {1, "main_menu"}, {2, "rm_message"}, {3, "main_menu"},
                                     {4, "rm_message"}, {5, "main_menu"}, {7, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        Scene s(Plain(kRoom, {{"game_beaten", RValue(c.stage)}}));
        s.SetGlobal("font", RValue(static_cast<double>(asset::fnt_large)));
        const int32_t fade = s.Make(asset::obj_fade_message, 0, 0, -1000);
        s.h.Step(25);
        EXPECT_TRUE(truth(s.h.Var(fade, "fade_begin")));
        if (c.room && std::string(c.room) == "main_menu") {
            EXPECT_EQ(real(s.h.CallBuiltin("draw_get_font")), asset::fnt_large);
        }
        s.h.Step();
        EXPECT_EQ(s.h.CurrentRoom(), c.room ? s.h.Room(c.room) : s.h.Room(kRoom));
        s.h.Step(24);
        EXPECT_TRUE(s.All("obj_fade_message").empty());  // cleared and gone
        EXPECT_EQ(s.Count("obj_controller"), 1u);
    }
}

TEST(UnlockMessage, SoundByStageAndOneSaveOnTheFirstPress) {
    for (const auto& [stage, sound] : {std::pair{0.0, 151}, std::pair{2.0, 39}, std::pair{4.0, 24}}) {
        GameSetup setup = Plain(kRoom, {{"game_beaten", RValue(stage)}});
        setup.audio = true;
        Scene s(setup);
        s.ToMessageRoom();
        EXPECT_EQ(s.Voices(sound), 1u) << stage;
        // Empty from the box's Create, the message from its first Step on.
        EXPECT_EQ(Text(s.h.Var(s.One("obj_message"), "message_text")), "");
        s.h.Step();
        EXPECT_NE(Text(s.h.Var(s.One("obj_message"), "message_text")), "");
        s.h.Step(4);
        s.h.Press(vk_z);
        EXPECT_EQ(s.Global("game_beaten"), stage + 1);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%f", stage + 1);
        EXPECT_EQ(s.Saved("extras", "gbeat"), expected);
        EXPECT_EQ(s.Count("obj_fade_opening"), 1u);
        s.h.Press(vk_z);
        EXPECT_EQ(s.Count("obj_fade_opening"), 2u);
        EXPECT_EQ(s.Global("game_beaten"), stage + 1);
        s.h.Step(25);
        EXPECT_EQ(s.h.CurrentRoom(), asset::main_menu);
    }
}

// The message stands outlined near the top of the screen, centred by the view, 20 pixels a line.
TEST(UnlockMessage, ItsTextStandsWhereTheViewPutsIt) {
    struct Case {
        bool narrow;
        double x, width;
    };
    for (const Case& c : {Case{false, 192, 330}, Case{true, 160, 280}}) {
        Scene s(Plain(kRoom, {{"game_beaten", RValue(0.0)}}));
        s.ToMessageRoom();
        s.SetGlobal("camera_changed", RValue(c.narrow));
        s.h.Step(2);
        const std::vector<gametest::DrawnText>& texts = s.h.Texts();
        ASSERT_EQ(texts.size(), 9u) << c.narrow;  // eight outline copies, then the text
        EXPECT_EQ(texts[8].text, Text(s.h.Var(s.One("obj_message"), "message_text")));
        EXPECT_EQ(texts[8].x, c.x) << c.narrow;
        EXPECT_EQ(texts[8].y, 40) << c.narrow;
        EXPECT_EQ(texts[8].colour, 0xFFFFFFu) << c.narrow;
        EXPECT_EQ(texts[8].separation, 20) << c.narrow;
        EXPECT_EQ(texts[8].width, c.width) << c.narrow;
        EXPECT_EQ(texts[0].colour, 0u) << c.narrow;
    }
}

// A save that cannot be put in place: the old file stays whole, the file layer says why, and the
// way on still works.
TEST(UnlockMessage, AFailedSaveLeavesTheOldFileAndGoesOn) {
    GameSetup setup = Plain(kRoom, {{"game_beaten", RValue(0.0)}});
    setup.saveFiles[game::kSaveFile] = "[extras]\r\ngbeat=\"0\"\r\n";
    Scene s(setup);
    s.ToMessageRoom();
    s.h.Step(5);
    const std::string before = s.SaveFile();
    std::filesystem::create_directories(std::filesystem::path(s.h.SaveArea()) / ".savedata.ini.zanther-new" / "held");
    testsupport::CaptureConsole console;
    tagIConsole* const saved = g_DebugConsole;
    g_DebugConsole = &console;
    s.h.Press(vk_z);
    g_DebugConsole = saved;
    EXPECT_EQ(s.SaveFile(), before);
    const std::string file = s.h.SaveArea() + "/" + game::kSaveFile;
    std::vector<std::string> failures;
    for (const std::string& line : console.lines)
        if (line.rfind("Failed", 0) == 0) failures.push_back(line);
    EXPECT_EQ(failures, std::vector<std::string>{"Failed to write file '" + file + "': cannot name the new " + file +
                                                 ": File exists\n"});
    EXPECT_EQ(s.Global("game_beaten"), 1);
    EXPECT_EQ(s.Count("obj_fade_opening"), 1u);
    s.h.Step(26);
    EXPECT_EQ(s.h.CurrentRoom(), asset::main_menu);
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
}

// ---- the whole way back ----

// From the ending to the world map: a game controller again, exactly one, with the room's music
// and the main menu.
TEST(EndingChain, BackToTheWorldMapWithOneControllerItsMusicAndTheMainMenu) {
    GameSetup setup = Plain(kRoom, {{"game_beaten", RValue(0.0)}, {"hero_mode", RValue(false)},
                                    {"character", RValue(0.0)}});
    setup.audio = true;
    setup.music = true;
    Scene s(setup);
    s.h.CallScript("scr_music_audio");
    s.ToCredits();
    EXPECT_EQ(s.h.CurrentRoom(), asset::rm_credits);
    EXPECT_TRUE(s.All("obj_controller", true).empty());
    s.h.Step();
    s.Tap(vk_z);
    for (int i = 0; i < 40 && s.h.CurrentRoom() != asset::rm_message; ++i) s.h.Step();
    ASSERT_EQ(s.h.CurrentRoom(), asset::rm_message);
    EXPECT_TRUE(s.All("obj_controller", true).empty());
    s.h.Step(30);
    s.Tap(vk_z);
    for (int i = 0; i < 40 && s.h.CurrentRoom() != asset::main_menu; ++i) s.h.Step();
    ASSERT_EQ(s.h.CurrentRoom(), asset::main_menu);
    EXPECT_EQ(s.All("obj_controller", true).size(), 1u);
    s.h.Step(30);
    EXPECT_EQ(s.All("obj_controller", true).size(), 1u);
    EXPECT_TRUE(truth(s.h.CallBuiltin("audio_is_playing", {s.h.GlobalValue("m_main_menu")})));
    EXPECT_EQ(s.Count("obj_main_menu"), 1u);
    EXPECT_EQ(s.Global("game_beaten"), 1);
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
}

}  // namespace
}  // namespace endingtest

