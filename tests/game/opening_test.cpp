// The way in, in the game harness: the boot object's hand-over to the logo (or, with the intro
// skipped, straight to the world map), the logo's count and skip, the bootup fades that bring the
// opening title under full black, the title's picture schedule by focused drawn frames, and the
// opening fade that takes the game to the world map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game/save_data.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace openingtest {
namespace {

using gametest::GameSetup;
using gametest::PlayScene;
using zsc::real;
using zsc::truth;

constexpr int32_t vk_z = 90;
constexpr const char* kRoom = "rm_room_6";

// The boot room as the game data has it, the boot object at (40, 100); windowed.
GameSetup Boot(const std::string& options = "") {
    GameSetup setup;
    setup.startRoom = "rm_boot";
    setup.rooms["rm_boot"] = {{40, 100, "obj_controller"}, {40, 100, "sprite_loader"}};
    setup.saveFiles[game::kSaveFile] = "[options]\r\nfullscreen=\"0\"\r\n" + options;
    return setup;
}

GameSetup Plain() {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.rooms[kRoom] = {};
    return setup;
}

class Scene : public PlayScene {
public:
    explicit Scene(const GameSetup& setup) : PlayScene(setup, false) {}
    // Steps until the object exists (at most `limit` frames); false when it never came.
    bool StepUntil(const char* object, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (!All(object).empty()) return true;
            h.Step();
        }
        return !All(object).empty();
    }
    // The whole window black: the cover at full.
    bool Black() {
        const gametest::Frame frame = h.CaptureFrame();
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{384, 240}, std::pair{767, 479}})
            if ((frame.At(x, y) & 0xFFFFFF) != 0) return false;
        return true;
    }
};

// ---- the logo ----

TEST(BootLogo, TimesOutAfterItsFocusedStepsAndOneFadeAStepBringsOneTitle) {
    Scene s(Boot());
    ASSERT_TRUE(s.StepUntil("cs_qubrim_logo", 40));
    const int32_t logo = s.One("cs_qubrim_logo");
    EXPECT_EQ(s.Num(logo, "x"), 40);
    EXPECT_EQ(s.Num(logo, "y"), 80);
    EXPECT_EQ(s.Voices(55), 1u);
    EXPECT_EQ(s.Num(logo, "duration"), 577);

    // Steps without focus count nothing and hold the picture.
    s.h.Focus(false);
    s.h.Step(10);
    EXPECT_EQ(s.Num(logo, "duration"), 577);
    EXPECT_EQ(s.Num(logo, "image_speed"), 0);
    s.h.Focus(true);
    s.h.Step();
    EXPECT_EQ(s.Num(logo, "duration"), 576);
    EXPECT_EQ(s.Num(logo, "image_speed"), 1);

    s.h.Step(575);
    EXPECT_EQ(s.Num(logo, "duration"), 1);
    EXPECT_EQ(s.Count("obj_fade_bootup"), 0u);
    s.h.Step();
    EXPECT_EQ(s.Count("obj_fade_bootup"), 1u);
    // One more fade each step; the first is black in its 25th Draw, where the title is made.
    s.h.Step(23);
    EXPECT_EQ(s.Count("obj_fade_bootup"), 24u);
    EXPECT_EQ(s.Count("cs_opening_title"), 0u);
    s.h.Step();
    EXPECT_TRUE(s.Black());
    const int32_t title = s.One("cs_opening_title");
    EXPECT_EQ(s.Num(title, "x"), 40);
    EXPECT_EQ(s.Num(title, "y"), 60);
    EXPECT_EQ(s.Num(title, "depth"), 0);
    // The logo sees the black cover in its next step, making its last fade there.
    s.h.Step();
    EXPECT_TRUE(s.All("cs_qubrim_logo").empty());
    EXPECT_EQ(s.Count("obj_fade_bootup"), 26u);
    s.h.Step(30);
    EXPECT_EQ(s.Count("cs_opening_title"), 1u);
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
}

TEST(BootLogo, AJumpPressInItsFirstStepStopsItsSoundAndMakesOneFade) {
    Scene s(Boot());
    ASSERT_TRUE(s.StepUntil("cs_qubrim_logo", 40));
    EXPECT_EQ(s.Voices(55), 1u);
    s.Tap(vk_z);
    EXPECT_EQ(s.Count("obj_fade_bootup"), 1u);
    s.h.Step(2);  // a stopped sound is let go over the next two audio updates
    EXPECT_EQ(s.Voices(55), 0u);
    s.Tap(vk_z);
    s.h.Step(10);
    EXPECT_EQ(s.Count("obj_fade_bootup"), 1u);
    ASSERT_TRUE(s.StepUntil("cs_opening_title", 20));
    EXPECT_TRUE(s.Black());
    EXPECT_EQ(s.Count("cs_opening_title"), 1u);
}

// With the intro skipped the boot room darkens and the world map follows, with the one
// controller the boot room made.
TEST(BootLogo, TheIntroSkipGoesStraightToTheWorldMap) {
    Scene s(Boot("intro_skip=\"1\"\r\n"));
    ASSERT_TRUE(s.StepUntil("obj_fade_opening", 40));  // drawn once
    EXPECT_TRUE(s.All("cs_qubrim_logo").empty());
    s.h.Step(23);
    EXPECT_EQ(s.h.CurrentRoom(), s.h.Room("rm_boot"));
    s.h.Step();  // the 25th Draw: black, and the world map after it
    EXPECT_TRUE(s.Black());
    EXPECT_EQ(s.h.CurrentRoom(), asset::main_menu);
    EXPECT_EQ(s.Count("obj_controller"), 1u);
    s.h.Step(30);
    EXPECT_TRUE(s.All("obj_fade_opening").empty());  // it cleared in the world map
    EXPECT_EQ(s.Count("obj_controller"), 1u);
    EXPECT_EQ(s.Count("obj_main_menu"), 1u);
}

// ---- the opening title ----

TEST(OpeningTitle, PicturesByLanguage) {
    struct Case {
        double lang;
        double c, d;
    };
    const std::vector<Case> cases = {{0, 49, 50},   {1, 49, 50},   {2, 142, 198}, {3, 482, 282},
                                     {4, 461, 444}, {5, 49, 50},   {6, 49, 50},   {7, 49, 50}};
    Scene s(Plain());
    for (const Case& c : cases) {
        s.SetGlobal("lang", RValue(c.lang));
        const int32_t title = s.Make(asset::cs_opening_title, 192, 100);
        EXPECT_EQ(s.Global("anim_opening_c"), c.c) << c.lang;
        EXPECT_EQ(s.Global("anim_opening_d"), c.d) << c.lang;
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(title))});
    }
}

// The schedule by drawn frames with focus, a focus loss in the middle, and the natural end: the
// opening fade at 960 leaves the title's sound alone and reaches the world map in its 25th Draw.
TEST(OpeningTitle, ScheduleByFocusedFramesToTheWorldMap) {
    Scene s(Plain());
    s.SetGlobal("lang", RValue(2.0));
    const int32_t title = s.Make(asset::cs_opening_title, 192, 100);
    EXPECT_EQ(s.Voices(54), 1u);
    const auto sprite = [&] { return s.Num(title, "sprite_index"); };
    s.h.Step();
    EXPECT_EQ(s.Num(title, "duration"), 1);
    EXPECT_EQ(sprite(), 47);
    s.h.Step(100);
    // Without focus the count stands and the pictures stop, for good.
    s.h.Focus(false);
    s.h.Step(30);
    EXPECT_EQ(s.Num(title, "duration"), 101);
    s.h.Focus(true);
    s.h.Step(38);  // 139
    EXPECT_EQ(s.Num(title, "duration"), 139);
    EXPECT_EQ(s.Num(title, "image_speed"), 0);
    EXPECT_EQ(s.Count("obj_fade_cs"), 0u);
    s.h.Step();
    EXPECT_EQ(s.Count("obj_fade_cs"), 1u);
    s.h.Step(19);  // 159
    EXPECT_EQ(sprite(), 47);
    s.h.Step();
    EXPECT_EQ(sprite(), 326);
    s.h.Step(20);  // 180
    EXPECT_EQ(sprite(), 48);
    s.h.Step(70);  // 250: held on frame 19
    EXPECT_EQ(s.Num(title, "image_index"), 19);
    s.h.Step(49);  // 299
    EXPECT_EQ(sprite(), 48);
    EXPECT_EQ(s.Num(title, "image_index"), 19);
    EXPECT_EQ(s.Count("obj_fade_cs2"), 0u);
    s.h.Step();
    EXPECT_EQ(s.Count("obj_fade_cs2"), 1u);
    EXPECT_EQ(sprite(), 48);
    s.h.Step();  // 301
    EXPECT_EQ(sprite(), 142);
    EXPECT_EQ(s.Num(title, "image_index"), 0);
    s.h.Step(338);  // 639
    EXPECT_EQ(s.Count("obj_fade_cs3"), 0u);
    s.h.Step();
    EXPECT_EQ(s.Count("obj_fade_cs3"), 1u);
    s.h.Step(9);  // 649
    EXPECT_EQ(sprite(), 142);
    s.h.Step();
    EXPECT_EQ(sprite(), 198);
    // 950: the title's sound again, so the end can be heard not to stop it. The first voice is
    // stopped first: when it ends by itself depends on how far the device has mixed.
    s.h.Step(300);
    s.h.CallBuiltin("audio_stop_sound", {RValue(54.0)});
    s.h.CallBuiltin("audio_play_sound", {RValue(54.0), RValue(1.0), RValue(true)});
    s.h.Step(9);
    EXPECT_EQ(s.Count("obj_fade_opening"), 0u);
    s.h.Step();  // 960
    const int32_t fade = s.One("obj_fade_opening");
    EXPECT_EQ(s.Num(fade, "depth"), -200);
    // The fade reaches black in its 25th Draw (0.04 a Draw) and the room changes after that frame.
    for (int frame = 1; frame < 40 && !truth(s.h.Var(fade, "fade_begin")); ++frame) {
        EXPECT_EQ(s.Voices(54), 1u) << frame;
        s.h.Step();
    }
    EXPECT_EQ(s.Num(fade, "a"), 1);
    EXPECT_EQ(s.h.CurrentRoom(), asset::main_menu);
    EXPECT_TRUE(s.All("cs_opening_title").empty());
}

TEST(OpeningTitle, ASkipStopsItsSoundAndLeavesOnceThroughOneFade) {
    Scene s(Plain());
    const int32_t title = s.Make(asset::cs_opening_title, 192, 100);
    s.h.Step(20);
    EXPECT_EQ(s.Voices(54), 1u);
    s.Tap(vk_z);
    EXPECT_TRUE(truth(s.h.Var(title, "pressed")));
    s.h.Step(2);  // a stopped sound is let go over the next two audio updates
    EXPECT_EQ(s.Voices(54), 0u);
    s.Tap(vk_z);
    EXPECT_EQ(s.Count("obj_fade_opening"), 1u);
    s.h.Step(20);
    EXPECT_EQ(s.h.CurrentRoom(), s.h.Room(kRoom));
    s.h.Step();
    EXPECT_EQ(s.h.CurrentRoom(), asset::main_menu);
    EXPECT_TRUE(s.All("cs_opening_title").empty());
    EXPECT_EQ(s.Count("obj_controller"), 1u);
}

}  // namespace
}  // namespace openingtest
