// The intro in the game harness: the menu's fade that makes it at full black, what the intro keeps
// running and the flags it clears, its picture by language, the skip and the end through the
// room-change fade, its background's schedule, and the music heard before and after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/al_device.h"
#include "audio/ogg_stream.h"
#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace introtest {
namespace {

using gametest::GameSetup;
using gametest::PlayScene;
using zsc::real;
using zsc::truth;

constexpr int32_t vk_z = 90;
constexpr const char* kRoom = "rm_room_6";

GameSetup Plain(std::vector<std::pair<std::string, RValue>> globals = {}) {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.rooms[kRoom] = {};
    setup.globals = std::move(globals);
    return setup;
}

class Scene : public PlayScene {
public:
    explicit Scene(const GameSetup& setup) : PlayScene(setup) {
        SetGlobal("lang", RValue(0.0));
        SetGlobal("music", RValue(-1.0));  // what a missing music file gives
        SetGlobal("font", RValue(static_cast<double>(asset::fnt_plain)));  // the boot sets it
        h.CallScript("scr_cutscene_audio");
    }
    bool Black() {
        const gametest::Frame frame = h.CaptureFrame();
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{384, 240}, std::pair{767, 479}})
            if ((frame.At(x, y) & 0xFFFFFF) != 0) return false;
        return true;
    }
    // The intro and its background as the menu's fade makes them, the fade gone.
    int32_t Intro() {
        Make(asset::obj_fade_intro, 100, 100, -1000);
        h.Step(25);
        return One("cs_intro");
    }
};

TEST(IntroFade, DarkensOverTwentyFiveDrawsThenMakesTheIntroAtTheViewCentre) {
    Scene s(Plain({{"play_intro", RValue(true)}, {"widescreen", RValue(false)}}));
    s.h.CallBuiltin("audio_play_sound", {RValue(50.0), RValue(1.0), RValue(true)});
    s.SetGlobal("music", RValue(50.0));
    s.h.Step();
    const double cx = s.Global("view_center_x"), cy = s.Global("view_center_y");
    const int32_t fade = s.Make(asset::obj_fade_intro, 100, 100, -1000);
    s.h.Step(24);
    EXPECT_NEAR(s.Num(fade, "a"), 0.96, 1e-9);
    EXPECT_TRUE(s.All("cs_intro").empty());
    s.h.Step();
    EXPECT_TRUE(s.Black());
    EXPECT_TRUE(s.All("obj_fade_intro").empty());
    const int32_t intro = s.One("cs_intro");
    const int32_t background = s.One("cs_intro_bg");
    EXPECT_EQ(s.Num(intro, "x"), cx);
    EXPECT_EQ(s.Num(intro, "y"), cy);
    EXPECT_EQ(s.Num(intro, "depth"), 0);
    EXPECT_EQ(s.Num(background, "x"), cx);
    EXPECT_EQ(s.Num(background, "depth"), 10);
    s.h.Step(2);
    EXPECT_EQ(s.Count("cs_intro"), 1u);  // made once
    EXPECT_EQ(s.Voices(50), 0u);         // the intro stopped every sound (let go over two audio updates)
    // The music was let go over 400 ms.
    s.h.Step(30);
    EXPECT_NEAR(real(s.h.CallBuiltin("audio_sound_get_gain", {RValue(50.0)})), 0, 1e-6);
}

TEST(Intro, KeepsItsOwnRunningAndClearsTheFirstRunFlags) {
    for (const bool wide : {false, true}) {
        Scene s(Plain({{"play_intro", RValue(true)}, {"first_run", RValue(true)}, {"widescreen", RValue(wide)}}));
        const int32_t controller = s.One("obj_controller");
        s.Set(controller, "new_variable_set", RValue(true));
        s.Make(asset::obj_platform, 10, 10);
        const int32_t intro = s.Intro();
        EXPECT_TRUE(s.All("obj_platform").empty());
        EXPECT_EQ(s.Count("obj_controller"), 1u);
        EXPECT_EQ(s.Count("input_controller_object"), 1u);
        EXPECT_EQ(s.Count("cs_intro_bg"), 1u);
        const int32_t sub = s.One("obj_subtitles");
        EXPECT_EQ(s.Num(sub, "x"), s.Num(intro, "x") + (wide ? 22 : 0)) << wide;
        EXPECT_EQ(s.Num(sub, "y"), s.Num(intro, "y"));
        EXPECT_FALSE(truth(s.h.GlobalValue("play_intro")));
        EXPECT_FALSE(truth(s.h.GlobalValue("first_run")));
        EXPECT_FALSE(truth(s.h.Var(controller, "new_variable_set")));
        EXPECT_EQ(s.Global("csa_intro"), -1);  // no voice file: silence, and the intro runs on
        s.h.Step(3);
        EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
    }
}

TEST(Intro, PictureByLanguage) {
    Scene s(Plain());
    const int32_t intro = s.Intro();
    for (const auto& [lang, sprite] : {std::pair{0.0, 44}, std::pair{1.0, 44}, std::pair{2.0, 484},
                                       std::pair{3.0, 119}, std::pair{4.0, 28}, std::pair{5.0, 44},
                                       std::pair{6.0, 44}, std::pair{9.0, 44}}) {
        s.SetGlobal("lang", RValue(lang));
        s.h.Step();
        EXPECT_EQ(s.Num(intro, "sprite_index"), sprite) << lang;
    }
}

// A skip goes to the world map: the intro waits for the fade's full cover; a second press adds
// nothing.
TEST(Intro, ASkipLeavesThroughOneRoomChangeFadeToTheWorldMap) {
    Scene s(Plain());
    s.SetGlobal("room_destination", RValue(static_cast<double>(asset::fairy_pool)));
    const int32_t intro = s.Intro();
    s.h.Step(5);
    s.Tap(vk_z);
    EXPECT_EQ(s.Global("room_destination"), asset::main_menu);
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    EXPECT_TRUE(truth(s.h.Var(intro, "pressed")));
    s.h.Step();
    s.Tap(vk_z);
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    const int32_t fade = s.One("obj_fade");
    for (int i = 0; i < 60 && !truth(s.h.Var(fade, "fade_begin")); ++i) {
        EXPECT_EQ(s.Count("cs_intro"), 1u);
        s.h.Step();
    }
    ASSERT_TRUE(truth(s.h.Var(fade, "fade_begin"))) << "the fade never covered the view";
    s.h.Step();
    EXPECT_TRUE(s.All("cs_intro").empty());
    EXPECT_EQ(s.h.CurrentRoom(), asset::main_menu);
    s.h.Step();
    EXPECT_TRUE(s.All("cs_intro_bg").empty());
}

// The end of the animation makes the room-change fade at once, to wherever it was bound.
TEST(Intro, TheEndOfItsAnimationHandsOverToTheRoomChangeFade) {
    Scene s(Plain());
    const int32_t intro = s.Intro();
    s.Set(intro, "image_index", RValue(3.999));
    s.h.Step();
    EXPECT_TRUE(s.All("cs_intro").empty());
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    s.h.Step();
    EXPECT_TRUE(s.All("cs_intro_bg").empty());
}

TEST(IntroBackground, FramesByFocusedCountAndGoneAt3234) {
    Scene s(Plain());
    s.Intro();
    const int32_t background = s.One("cs_intro_bg");
    EXPECT_EQ(s.Num(background, "duration"), 0);
    s.h.Step();
    EXPECT_EQ(s.Num(background, "duration"), 1);
    EXPECT_EQ(s.Num(background, "image_speed"), 0);
    struct Cue {
        double count, frame;
    };
    for (const Cue& c : std::vector<Cue>{{354, 1}, {498, 0}, {870, 1}, {1314, 0}, {2154, 1}, {2520, 0},
                                         {2718, 1}, {2904, 2}}) {
        s.Set(background, "image_index", RValue(5.0));
        s.Set(background, "duration", RValue(c.count - 1));
        s.h.Step();
        EXPECT_EQ(s.Num(background, "image_index"), c.frame) << c.count;
    }
    s.h.Focus(false);
    s.h.Step(5);
    EXPECT_EQ(s.Num(background, "duration"), 2904);
    EXPECT_EQ(s.Num(s.One("cs_intro"), "image_speed"), 0);
    s.h.Focus(true);
    s.Set(background, "duration", RValue(3232.0));
    s.h.Step();
    EXPECT_EQ(s.Count("cs_intro_bg"), 1u);
    s.h.Step();
    EXPECT_TRUE(s.All("cs_intro_bg").empty());
    EXPECT_EQ(s.Count("cs_intro"), 1u);
}

// ---- the music around the intro ----

// The runner's output device when none opens: the null device, whose mix the test reads. The Ogg
// voices are serviced from the main thread, so the music's buffers are queued at every step.
IAudioOutput* OpenNothing(IAudioOutputClient*, const char** error) {
    *error = "no device in this test";
    return nullptr;
}

class IntroMusic : public ::testing::Test {
protected:
    void SetUp() override {
        alcSetOutputOpener(OpenNothing);
        Ogg_SetThreadStartFails(true);
    }
    void TearDown() override {
        alcSetOutputOpener(nullptr);
        Ogg_SetThreadStartFails(false);
    }
    // The loudest sample of the next 2048 frames of the mix.
    static int32_t Loudest() {
        ALCdevice_struct* device = alcGetCurrentContext()->device;
        EXPECT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
        const int32_t frames = 2048;
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        MixSources(device, out.data(), frames, false);
        float loudest = 0;
        for (float v : out) loudest = std::max(loudest, std::fabs(v));
        return static_cast<int32_t>(std::min(loudest, 1.0f) * 32767.0f);
    }
};

// The player's road from the first frame: the title's main menu with its music, a new game, the
// intro played to its end, and the world map, which plays the main menu's stream again. The
// intro's fade asks that stream to fall silent over 400 ms; a stream does not follow a timed
// change, so the map's music is heard as loud as the menu's was.
TEST_F(IntroMusic, TheWorldMapAfterTheIntroPlaysTheMenusMusicAsLoud) {
    GameSetup setup;
    setup.music = true;
    setup.voices = {"intro"};
    gametest::GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const auto until = [&](const char* what, int most, const std::function<bool()>& test) {
        for (int i = 0; i < most && h.Running(); ++i) {
            if (test()) return true;
            h.Step();
        }
        ADD_FAILURE() << "never reached: " << what << "; " << h.ErrorOutput();
        return false;
    };
    const auto exists = [&](const char* object) { return !h.Instances(object).empty(); };
    const auto musicVoices = [&] {
        const double stream = real(h.GlobalValue("m_main_menu"));
        const std::vector<gametest::Voice> voices = h.PlayingVoices();
        return std::count_if(voices.begin(), voices.end(), [&](const gametest::Voice& v) { return v.sound == stream; });
    };

    // The keyboard for player 0, English, and the title into the main menu.
    h.Step(5);
    h.Press(vk_z);
    h.Step(5);
    h.Press(vk_z);
    ASSERT_TRUE(until("the main menu", 3600, [&] { return exists("obj_main_menu"); }));
    h.Step(60);
    ASSERT_EQ(musicVoices(), 1);
    const int32_t menu = Loudest();
    EXPECT_GT(menu, 1000);

    // A new game from the first entry: the intro, its voice, and the rest of it silent.
    h.Press(vk_z);
    ASSERT_TRUE(until("the intro", 600, [&] { return exists("cs_intro"); }));
    h.Step(200);
    EXPECT_EQ(musicVoices(), 0);
    const std::vector<int32_t> intro = h.Instances("cs_intro");
    ASSERT_EQ(intro.size(), 1u);
    h.CallBuiltin("variable_instance_set", {RValue(static_cast<double>(intro[0])), zsc::str("image_index"), RValue(3.999)});
    ASSERT_TRUE(until("the map cursor", 1200, [&] {
        return exists("obj_kaleth_cursor") && !exists("cs_intro") && !exists("obj_fade");
    }));
    EXPECT_EQ(h.CurrentRoom(), asset::main_menu);

    // The world map's music, a while on.
    h.Step(120);
    EXPECT_EQ(musicVoices(), 1);
    EXPECT_GE(Loudest(), menu / 2);
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

}  // namespace
}  // namespace introtest
