// The cheats through the real input road (keys to control flags to the cheat object): the four
// sequences and their shared countdown, what each cheat changes, the refusal box of Hero Mode, the
// splash mode's gain and texture filtering (read back from the mixer and the screen), and the
// thank-you box that ends a demo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/al_device.h"
#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace cheatstest {
namespace {

using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40, vk_v = 86, vk_x = 88, vk_z = 90;
constexpr int32_t kSoundOn = 57, kSoundOff = 58, kSoundRefused = 106;
constexpr const char* kRoom = "rm_room_6";

// The sequences as keys: each element is the key of its verb.
const std::vector<int32_t> kGodMode = {vk_up, vk_down, vk_up, vk_down, vk_left, vk_right, vk_x, vk_v};
const std::vector<int32_t> kWorld = {vk_left, vk_right, vk_left, vk_right, vk_up, vk_down, vk_v, vk_x};
const std::vector<int32_t> kItems = {vk_down, vk_up, vk_down, vk_up, vk_right, vk_left, vk_x, vk_v};
const std::vector<int32_t> kSplash = {vk_right, vk_left, vk_right, vk_left, vk_down, vk_up, vk_v, vk_x};

GameSetup Scene(std::vector<ScenarioInstance> instances = {{40, 50, "obj_cheat"}}, bool audio = true) {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = audio;
    setup.rooms[kRoom] = std::move(instances);
    return setup;
}

class Cheats : public gametest::PlayScene {
public:
    explicit Cheats(const GameSetup& setup = Scene()) : PlayScene(setup) {
        const std::vector<int32_t> all = All("obj_cheat");
        cheat = all.empty() ? -1 : all[0];
    }
    // One element a step: the key down for that step only. The cheat object runs after the
    // controls object in a step, so it sees each key in the step it goes down.
    void Enter(const std::vector<int32_t>& keys, size_t count = SIZE_MAX) {
        for (size_t i = 0; i < keys.size() && i < count; ++i) Tap(keys[i]);
    }
    // Keys down together for one step.
    void Chord(std::initializer_list<int32_t> keys) {
        for (int32_t k : keys) h.Hold(k);
        h.Step();
        for (int32_t k : keys) h.Release(k);
    }
    double Index(const char* name) { return Num(cheat, name); }
    double Counter() { return Num(cheat, "cheat_counter"); }
    // No sound left playing (they end in the audio device's time, not the game's).
    void Quiet() {
        h.CallBuiltin("audio_stop_all");
        h.Step();
    }
    int32_t cheat = -1;
};

TEST(CheatSequences, GodModeTogglesWithItsSoundsAndClearsTheProgress) {
    Cheats s;
    ASSERT_GE(s.cheat, 0);
    EXPECT_EQ(s.Counter(), 0);
    s.Quiet();
    s.Enter(kGodMode, 7);
    EXPECT_EQ(s.Index("h_ind"), 7);
    EXPECT_FALSE(truth(s.h.GlobalValue("health_toggle")));
    s.Enter({vk_v});
    EXPECT_TRUE(truth(s.h.GlobalValue("health_toggle")));
    EXPECT_EQ(s.Sounds(), std::vector<int32_t>{kSoundOn});
    EXPECT_EQ(s.Index("h_ind"), 0);
    EXPECT_EQ(s.Counter(), 0);
    s.h.Step();
    s.Quiet();
    s.Enter(kGodMode);
    EXPECT_FALSE(truth(s.h.GlobalValue("health_toggle")));
    EXPECT_EQ(s.Voices(kSoundOff), 1u);
    EXPECT_EQ(s.Voices(kSoundOn), 0u);
}

// A wrong verb leaves the progress where it is; held directions advance one element a step, and
// one flag advances every sequence that expects it.
TEST(CheatSequences, WrongVerbsKeepProgressAndHeldDirectionsMoveOneElementAStep) {
    {
        Cheats s;
        s.Enter(kGodMode, 2);
        EXPECT_EQ(s.Index("h_ind"), 2);
        s.Tap(vk_v);
        s.Tap(vk_x);
        s.Tap(vk_right);
        s.h.Step();
        EXPECT_EQ(s.Index("h_ind"), 2);
        s.Enter({vk_up});
        EXPECT_EQ(s.Index("h_ind"), 3);
    }
    Cheats t;
    t.h.Hold(vk_up);
    t.h.Hold(vk_down);
    // The cheat object sees the flags from the step the keys go down.
    const double expected[] = {1, 2, 3, 4, 4, 4};  // up and down alternate four times, then left is due
    for (double e : expected) {
        t.h.Step();
        EXPECT_EQ(t.Index("h_ind"), e);
        EXPECT_EQ(t.Index("u_ind"), e);  // items starts with down, up, down, up
    }
    EXPECT_EQ(t.Index("w_ind"), 0);
    EXPECT_EQ(t.Index("q_ind"), 0);
}

TEST(CheatCountdown, StartsWithTheFirstElementAndRunsOnlyOnce) {
    struct Case {
        const std::vector<int32_t>* first;  // the sequence whose first element starts it
        double start;
    };
    const Case cases[] = {{&kGodMode, 120}, {&kWorld, 120}, {&kItems, 160}, {&kSplash, 120}};
    for (const Case& c : cases) {
        Cheats s;
        s.Enter(*c.first, 1);
        // Set to the start value in the step that sees the first element, one less at its end.
        EXPECT_EQ(s.Counter(), c.start - 1);
        // Another first element does not restart it.
        s.Enter(c.first == &kItems ? kGodMode : kItems, 1);
        EXPECT_EQ(s.Counter(), c.start - 2);
    }
}

// A completion is applied up to the step in which the countdown reaches 0; the next step finds it
// run out, clears the progress and applies nothing, unless another sequence's first element
// starts the countdown again in that step.
TEST(CheatCountdown, ACompletionAfterItRanOutIsDropped) {
    struct Case {
        const char* name;
        double counterBefore;       // the countdown left when the last element comes
        std::vector<int32_t> last;  // keys down in that step
        bool worldIdle;             // the world sequence not begun, so left is its first element
        bool applied;
    };
    const Case cases[] = {
        {"last step", 1, {vk_v}, false, true},
        {"run out", 0, {vk_v}, false, false},
        {"run out, left goes on with the world sequence", 0, {vk_v, vk_left}, false, false},
        {"run out, a first element restarts it", 0, {vk_v, vk_left}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cheats s;
        s.Enter(kGodMode, 7);
        while (s.Counter() > c.counterBefore) s.h.Step();
        EXPECT_EQ(s.Index("h_ind"), 7);
        // God mode's left and right took the world sequence to 2; every direction has begun a
        // sequence, so only an idle one lets a direction start the countdown again.
        if (c.worldIdle) {
            s.Set(s.cheat, "w_ind", RValue(0.0));
        }
        for (int32_t k : c.last) s.h.Hold(k);
        s.h.Step();
        EXPECT_EQ(truth(s.h.GlobalValue("health_toggle")), c.applied);
        EXPECT_EQ(s.Index("h_ind"), 0);
        EXPECT_EQ(s.Index("w_ind"), 0);
    }
}

TEST(CheatCountdown, ACompletionDropsTheOtherSequencesAndTheFirstOfTwoWins) {
    {
        Cheats s;
        s.Enter({vk_left});  // world: 1
        s.Enter(kGodMode, 7);
        EXPECT_EQ(s.Index("w_ind"), 2);  // left, right
        s.Enter({vk_v});
        EXPECT_TRUE(truth(s.h.GlobalValue("health_toggle")));
        EXPECT_EQ(s.Index("w_ind"), 0);
    }

    // God mode and items both completed in one step: god mode alone is applied.
    Cheats t;
    t.SetGlobal("rubie_amt", RValue(5.0));
    for (int i = 0; i < 2; ++i) t.Chord({vk_up, vk_down});
    for (int i = 0; i < 2; ++i) t.Chord({vk_up, vk_down});
    t.Chord({vk_left, vk_right});
    t.Chord({vk_left, vk_right});
    t.Chord({vk_x});
    EXPECT_EQ(t.Index("h_ind"), 7);
    EXPECT_EQ(t.Index("u_ind"), 7);
    t.Chord({vk_v});
    EXPECT_TRUE(truth(t.h.GlobalValue("health_toggle")));
    EXPECT_FALSE(truth(t.h.GlobalValue("allunlock")));
    EXPECT_EQ(t.Global("rubie_amt"), 5);
    EXPECT_EQ(t.Index("u_ind"), 0);
}

TEST(CheatEffects, ItemsAndWorldApplyOncePerControllerLifetime) {
    Cheats s;
    const std::vector<std::string> areas = {"ostrevane_tower", "quenvelt",         "lumarec_lake",
                                            "maldoviq_palace", "cendrollo_swamp",  "ruvelle_forest",
                                            "fairy_pool",      "tressomar_ship",   "shrine_of_brellin",
                                            "kelsibor_cave",   "virstenna_palace", "pirthel_forest"};
    for (const std::string& a : areas) s.SetGlobal(("world_unlocked_" + a).c_str(), RValue(false));
    s.Quiet();
    s.Enter(kWorld);
    for (const std::string& a : areas) EXPECT_TRUE(truth(s.h.GlobalValue("world_unlocked_" + a))) << a;
    EXPECT_TRUE(truth(s.h.GlobalValue("worldunlock")));
    EXPECT_EQ(s.Voices(kSoundOn), 1u);

    s.Quiet();
    s.Enter(kItems);
    const std::vector<std::pair<const char*, double>> values = {
        {"lifeup", 3},    {"health_cap", 313}, {"health_amt", 12}, {"max_health", 12},   {"rubie_amt", 999},
        {"swordtype", 3}, {"shieldtype", 2},   {"lanterntype", 3}, {"canteen_full", 1},  {"lampoil_amt", 99},
        {"rope_amt", 99}, {"bomb_amt", 99},    {"fairy_life", 1},  {"varkhelm_life", 1}, {"vorlisk_life", 1}};
    for (const auto& [name, value] : values) EXPECT_EQ(s.Global(name), value) << name;
    EXPECT_TRUE(truth(s.h.GlobalValue("allunlock")));
    EXPECT_EQ(s.Voices(kSoundOn), 1u);

    // Again: silent, nothing changes but the countdown and the progress.
    s.Quiet();
    s.SetGlobal("rubie_amt", RValue(7.0));
    s.SetGlobal("world_unlocked_quenvelt", RValue(false));
    s.Enter(kItems);
    s.Enter(kWorld);
    EXPECT_TRUE(s.Sounds().empty());
    EXPECT_EQ(s.Global("rubie_amt"), 7);
    EXPECT_FALSE(truth(s.h.GlobalValue("world_unlocked_quenvelt")));
    EXPECT_EQ(s.Index("u_ind"), 0);
    EXPECT_EQ(s.Index("w_ind"), 0);
}

TEST(CheatEffects, CountdownIsDrawnInTheGuiLayerWhenTheInstanceIsShown) {
    Cheats s;
    s.Set(s.cheat, "visible", RValue(true));
    s.Enter(kGodMode, 1);
    const std::vector<gametest::DrawnText>& texts = s.h.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "cheattime:");
    EXPECT_EQ(texts[0].x, 6);
    EXPECT_EQ(texts[0].y, 8);
    EXPECT_EQ(texts[1].text, "119");
    EXPECT_EQ(texts[1].x, 45);
    EXPECT_EQ(texts[1].y, 8);
}

// ---- Hero Mode ----

TEST(CheatHeroMode, EveryCompletionIsRefusedBehindABoxThatJumpCloses) {
    GameSetup setup = Scene({{40, 50, "obj_cheat"}, {0, 0, "obj_solid"}});
    setup.globals = {{"hero_mode", RValue(true)}, {"health_toggle", RValue(true)}};
    Cheats s(setup);
    s.Quiet();
    s.Enter(kGodMode);
    EXPECT_TRUE(truth(s.h.GlobalValue("health_toggle")));  // switching off is refused too
    EXPECT_EQ(s.Sounds(), std::vector<int32_t>{kSoundRefused});
    const int32_t box = s.One("obj_no_cheat");
    EXPECT_EQ(s.Num(box, "x"), 40);
    EXPECT_EQ(s.Num(box, "y"), 50);
    EXPECT_EQ(s.Num(box, "depth"), -5000);
    // Everything else stands still but the input.
    EXPECT_TRUE(s.All("obj_cheat").empty());
    EXPECT_TRUE(s.All("obj_controller").empty());
    EXPECT_TRUE(s.All("obj_solid").empty());
    EXPECT_EQ(s.h.InstanceCount(asset::input_controller_object), 1);
    EXPECT_EQ(s.Count("obj_controls"), 1u);

    const double vx = s.Global("view_center_x"), vy = s.Global("view_center_y");
    const std::vector<gametest::DrawnText>& texts = s.h.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "No  cheating  in");
    EXPECT_EQ(texts[0].x, vx + 140);
    EXPECT_EQ(texts[0].y, vy + 110);
    EXPECT_EQ(texts[1].text, "   Hero  Mode!");
    EXPECT_EQ(texts[1].x, vx + 140);
    EXPECT_EQ(texts[1].y, vy + 130);
    EXPECT_EQ(texts[1].colour, 0xFFFFFFu);
    const gametest::Frame frame = s.h.CaptureFrame();
    const auto at = [&](double x, double y) {
        return frame.At(static_cast<int32_t>(2 * (x - vx)), static_cast<int32_t>(2 * (y - vy))) & 0xFFFFFF;
    };
    EXPECT_EQ(at(vx + 101, vy + 81), 0u);
    EXPECT_EQ(at(vx + 269, vy + 149), 0u);

    // Jump with the game menu open: everything runs again but the world-map cursor.
    s.SetGlobal("main_menu_open", RValue(true));
    s.Make(asset::obj_kaleth_cursor, 100, 100);
    s.Tap(vk_z);
    EXPECT_TRUE(s.All("obj_no_cheat", true).empty());
    EXPECT_EQ(s.Count("obj_cheat"), 1u);
    EXPECT_EQ(s.Count("obj_solid"), 1u);
    EXPECT_TRUE(s.All("obj_kaleth_cursor").empty());
    EXPECT_EQ(s.All("obj_kaleth_cursor", true).size(), 1u);
    EXPECT_EQ(s.Index("h_ind"), 0);
}

TEST(CheatHeroMode, AJumpInTheCompletingStepClosesTheBoxAtItsFirstDraw) {
    GameSetup setup = Scene();
    setup.globals = {{"hero_mode", RValue(true)}, {"main_menu_open", RValue(false)}};
    Cheats s(setup);
    s.Enter(kSplash, 7);
    s.Chord({vk_x, vk_z});
    EXPECT_TRUE(s.All("obj_no_cheat", true).empty());
    EXPECT_FALSE(truth(s.h.GlobalValue("ostvarcheat")));
    EXPECT_TRUE(s.All("obj_ostvargamers", true).empty());
    EXPECT_EQ(s.Count("obj_cheat"), 1u);
}

// ---- splash mode ----

// The runner's output device, when none opens: the null device, which the test mixes by hand.
IAudioOutput* OpenNothing(IAudioOutputClient*, const char** error) {
    *error = "no device in this test";
    return nullptr;
}

class SplashMode : public ::testing::Test {
protected:
    void SetUp() override { alcSetOutputOpener(OpenNothing); }
    void TearDown() override { alcSetOutputOpener(nullptr); }

    static double MasterGain(Cheats& s) { return real(s.h.CallBuiltin("audio_get_master_gain", {RValue(0.0)})); }
    static bool Filtered(Cheats& s) { return truth(s.h.CallBuiltin("gpu_get_tex_filter")); }
};

TEST_F(SplashMode, OnRaisesTheGainBeforeItsSoundAndFiltersTextures) {
    Cheats s;
    s.SetGlobal("camera_changed", RValue(false));
    s.Quiet();
    s.Enter(kSplash);
    EXPECT_TRUE(truth(s.h.GlobalValue("ostvarcheat")));
    const int32_t splash = s.One("obj_ostvargamers");
    EXPECT_EQ(s.Num(splash, "depth"), -4000);
    EXPECT_EQ(MasterGain(s), 260);
    EXPECT_TRUE(Filtered(s));

    // The confirmation plays at the raised gain: the mix goes past full scale, so an output clips
    // it to a square wave.
    ALCdevice_struct* device = alcGetCurrentContext()->device;
    ASSERT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
    // The game's own confirmation is still sounding at a phase that depends on how far the
    // device has mixed; one voice started here gives a known signal.
    EXPECT_EQ(s.Voices(57), 1u);
    s.h.CallBuiltin("audio_stop_sound", {RValue(57.0)});
    s.h.CallBuiltin("audio_play_sound", {RValue(57.0), RValue(1.0), RValue(false)});  // from its start
    const int32_t frames = 1024;
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    MixSources(device, out.data(), frames, false);
    const auto [low, high] = std::minmax_element(out.begin(), out.end());
    EXPECT_GE(*high, 1.0f);
    EXPECT_LE(*low, -1.0f);
    // Clipped, the tone is a square wave: it changes sign twice a period and no more.
    int32_t flips = 0, full = 0;
    for (int32_t i = 0; i < frames; ++i) {
        const float v = out[static_cast<size_t>(2 * i)];
        full += v >= 1.0f || v <= -1.0f;
        if (i > 0 && (v < 0) != (out[static_cast<size_t>(2 * (i - 1))] < 0)) ++flips;
    }
    const double expected = 2.0 * 784 * frames / device->frequency;
    EXPECT_LE(flips, expected + 2);
    EXPECT_GE(flips, expected / 2);
    EXPECT_GT(full, frames / 2);

    // Drawn in the GUI layer.
    const auto drawnAt = [&](bool narrow) {
        s.SetGlobal("camera_changed", RValue(narrow));  // (the 4:3 view also resizes the GUI layer)
        s.h.Step();
        const gametest::Frame frame = s.h.CaptureFrame();
        const double scale = frame.width / real(s.h.CallBuiltin("display_get_gui_width"));
        std::vector<int32_t> found;
        for (int32_t x : {140, 192})
            if ((frame.At(static_cast<int32_t>((x + 10) * scale), static_cast<int32_t>((216 + 10) * scale)) &
                 0xFFFFFF) == 0xE040A0u)
                found.push_back(x);
        return found;
    };
    EXPECT_EQ(drawnAt(false), std::vector<int32_t>{192});

    // Off: gain 1 and point sampling again at the object's next step, and it is gone.
    s.Quiet();
    s.Enter(kSplash);
    EXPECT_FALSE(truth(s.h.GlobalValue("ostvarcheat")));
    EXPECT_EQ(s.Voices(kSoundOff), 1u);
    EXPECT_TRUE(s.All("obj_ostvargamers", true).empty());
    EXPECT_EQ(MasterGain(s), 1);
    EXPECT_FALSE(Filtered(s));
}

// The object outlives a room change (it is persistent), so switching the mode off afterwards still
// restores the gain and the sampling.
TEST_F(SplashMode, SurvivesARoomChangeAndStillRestoresWhenSwitchedOff) {
    GameSetup setup = Scene();
    setup.rooms["rm_room_7"] = {{40, 50, "obj_cheat"}};
    Cheats s(setup);
    s.Enter(kSplash);
    ASSERT_EQ(s.Count("obj_ostvargamers"), 1u);
    s.h.CallBuiltin("room_goto", {RValue(static_cast<double>(s.h.Room("rm_room_7")))});
    s.h.Step(2);
    ASSERT_EQ(s.h.CurrentRoom(), s.h.Room("rm_room_7"));
    EXPECT_EQ(s.Count("obj_ostvargamers"), 1u);
    EXPECT_EQ(MasterGain(s), 260);
    s.SetGlobal("ostvarcheat", RValue(false));
    s.h.Step();
    EXPECT_TRUE(s.All("obj_ostvargamers", true).empty());
    EXPECT_EQ(MasterGain(s), 1);
    EXPECT_FALSE(Filtered(s));
}

// Filtering is a setting of all drawing: a glyph drawn eight times as large shows each texel as a
// flat block without it and blends between neighbouring texels with it.
ZSC_DEFINE_FUNCTION(f_gametest_draw_sprite_ext, "draw_sprite_ext");
ZSC_EVENT(gametest_scaled_sprite, Draw, 64) {
    call(f_gametest_draw_sprite_ext, asset::spr_font_glyphs, static_cast<double>('H' - 32), 20.0, 20.0, 8.0, 8.0, 0.0,
         16777215.0, 1.0);
}

TEST_F(SplashMode, FiltersTheDrawingOfAScaledSprite) {
    GameSetup setup = Scene({{40, 50, "obj_cheat"}, {0, 0, "gametest_scaled_sprite"}});
    setup.edit = [](assets::AssetTable& t) {
        int32_t top = 0;
        for (const assets::ObjectRow& o : t.objects) top = std::max(top, o.index);
        t.objects.push_back({.index = top + 1,
                             .name = "gametest_scaled_sprite",
                             .events = {{gamedata::EV_DRAW, 64, "zsc_Object_gametest_scaled_sprite_Draw_64"}}});
    };
    Cheats s(setup);
    // The distinct colours along a row through the glyph's middle.
    const auto colours = [&] {
        s.h.Step();
        const gametest::Frame frame = s.h.CaptureFrame();
        const double scale = frame.width / real(s.h.CallBuiltin("display_get_gui_width"));
        std::vector<uint32_t> seen;
        const int32_t y = static_cast<int32_t>((20 + 8 * 8 + 4) * scale);
        for (int32_t x = static_cast<int32_t>(16 * scale); x < static_cast<int32_t>((20 + 8 * 12 + 4) * scale); ++x) {
            const uint32_t c = frame.At(x, y) & 0xFFFFFF;
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        }
        return seen.size();
    };
    const size_t sharp = colours();
    EXPECT_GE(sharp, 2u);
    s.Enter(kSplash);
    EXPECT_GT(colours(), sharp + 4);
    s.Enter(kSplash);
    EXPECT_EQ(colours(), sharp);
}

// ---- the end of a demo ----

TEST(DemoMessage, FreezesTheRoomAndShowsItsBox) {
    Cheats s(Scene({{0, 0, "obj_demo_message"}, {0, 0, "obj_solid"}}, false));
    EXPECT_TRUE(s.All("obj_solid").empty());
    EXPECT_TRUE(s.All("obj_controller").empty());
    EXPECT_EQ(s.h.InstanceCount(asset::input_controller_object), 1);
    const double vx = s.Global("view_center_x"), vy = s.Global("view_center_y");
    s.h.Step();
    const std::vector<gametest::DrawnText>& texts = s.h.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Thanks for playing!");
    EXPECT_EQ(texts[0].x, vx + 112);
    EXPECT_EQ(texts[0].y, vy + 115);
    EXPECT_EQ(texts[0].colour, 0xFFFFFFu);
    const gametest::Frame frame = s.h.CaptureFrame();
    const auto at = [&](double x, double y) {
        return frame.At(static_cast<int32_t>(2 * (x - vx)), static_cast<int32_t>(2 * (y - vy))) & 0xFFFFFF;
    };
    EXPECT_EQ(at(vx + 101, vy + 81), 0u);
    EXPECT_EQ(at(vx + 269, vy + 149), 0u);
}

TEST(DemoMessage, OnlyXOrTheThirdFaceButtonOfTheFirstPadEndsTheGame) {
    constexpr int32_t kPadX = 14, kPadA = 12;  // the third and the first face button
    struct Case {
        const char* name;
        int32_t key;  // or -1
        int32_t pad;  // the pad pressed (0 or 1), or -1
        int32_t button;
        bool ends;
    };
    const Case cases[] = {
        {"X", vk_x, -1, 0, true},
        {"another key", vk_z, -1, 0, false},
        {"third face button of slot 0", -1, 0, kPadX, true},
        {"another button of slot 0", -1, 0, kPadA, false},
        {"third face button of slot 1", -1, 1, kPadX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cheats s(Scene({{0, 0, "obj_demo_message"}}, false));
        const int32_t pads[] = {s.h.AttachPad("Pad one"), s.h.AttachPad("Pad two")};
        s.h.Step(30);
        if (c.key >= 0) {
            s.Tap(c.key);
        } else {
            s.h.PadButton(pads[c.pad], c.button, true);
            s.h.Step();
        }
        s.h.Step();
        EXPECT_EQ(s.h.Running(), !c.ends);
    }
}

}  // namespace
}  // namespace cheatstest
