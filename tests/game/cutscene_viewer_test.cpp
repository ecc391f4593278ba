// The cutscene viewer in the game harness: the trigger the sword opens it with, the list item's
// label and colours, moving through the entries with C (or the pad's face button 4), playing an
// entry, and the ends of the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace viewertest {
namespace {

using gametest::GameSetup;
using gametest::PlayScene;
using inputtest::Text;
using zsc::real;
using zsc::truth;

constexpr int32_t vk_right = 39, vk_left = 37, vk_c = 67, vk_x = 88, vk_z = 90;
constexpr const char* kRoom = "rm_room_7";
constexpr double kFloorY = 200;

// The viewer's room with a floor and the trigger standing on it just right of the player.
GameSetup ViewerRoom() {
    GameSetup setup;
    setup.startRoom = kRoom;
    std::vector<gametest::ScenarioInstance> instances = {{116, static_cast<int32_t>(kFloorY), "cutscene_man"}};
    for (int32_t x = 0; x < 384; x += 16) instances.push_back({x, static_cast<int32_t>(kFloorY), "obj_solid"});
    setup.rooms[kRoom] = instances;
    setup.globals = {{"swordtype", RValue(1.0)}};
    return setup;
}

class Scene : public PlayScene {
public:
    explicit Scene(const GameSetup& setup = ViewerRoom()) : PlayScene(setup) {
        // The menus' items and cursor stay while the menus count as open.
        SetGlobal("main_menu_open", RValue(true));
        SetGlobal("first_run", RValue(false));
        SetGlobal("menu_back", RValue(false));
        SetGlobal("lang", RValue(0.0));
        // The fonts start-up chooses (the subtitles of a played scene restore the general one).
        SetGlobal("font_type", RValue(0.0));
        h.CallScript("scr_font");
        h.CallScript("scr_cutscene_audio");
    }
    // The player strikes the trigger; the viewer comes to rest.
    int32_t Open() {
        Standing(100, kFloorY);
        Tap(vk_x);
        h.Step(45);
        return One("cs_select");
    }
    // The menu cursor standing on the list item (or 200 pixels right of it), at rest.
    int32_t CursorOn(int32_t item, double dx = 0) {
        const int32_t cursor = Make(asset::obj_mm_select, 0, 0, -400);
        Set(cursor, "vspeed", RValue(0.0));
        Set(cursor, "x", RValue(Num(item, "x") + dx));
        Set(cursor, "y", RValue(Num(item, "y")));
        return cursor;
    }
    // The item back where it stood, at rest, after it left.
    void Rest(int32_t item, double x, double y) {
        Set(item, "vspeed", RValue(0.0));
        Set(item, "x", RValue(x));
        Set(item, "y", RValue(y));
    }
    // C pressed in the next step with these keys held through it.
    void PressC(std::vector<int32_t> held = {}) {
        for (int32_t k : held) h.Hold(k);
        h.Hold(vk_c);
        h.Step();
        h.Release(vk_c);
        for (int32_t k : held) h.Release(k);
    }
    // The colour the list item's label was drawn in the last frame, or -1.
    int64_t LabelColour(const std::string& label) {
        for (const gametest::DrawnText& t : h.Texts())
            if (t.text == label) return t.colour;
        return -1;
    }
};

TEST(CutsceneViewer, ASwordStrikeOpensOneViewerAndAgainOnlySixtyStepsLater) {
    Scene s;
    const int32_t trigger = s.One("cutscene_man");
    EXPECT_NEAR(s.Num(trigger, "image_speed"), 0.1, 1e-6);
    s.h.Step(3);
    EXPECT_TRUE(s.All("cs_viewer").empty());  // no player: nothing
    const int32_t player = s.Standing(100, kFloorY);
    s.h.Step(3);
    EXPECT_TRUE(s.All("cs_viewer").empty());  // overlap without a strike
    s.Tap(vk_x);
    ASSERT_TRUE(s.Flag(player, "attack"));
    s.h.Step();
    const int32_t viewer = s.One("cs_viewer");
    EXPECT_EQ(s.Num(viewer, "x"), s.Global("view_center_x") + 192);
    EXPECT_EQ(s.Num(viewer, "depth"), -200);
    s.h.Step(40);
    EXPECT_EQ(s.Count("cs_viewer"), 1u);  // the swing lasted several steps
    s.Tap(vk_x);
    s.h.Step(5);
    EXPECT_EQ(s.Count("cs_viewer"), 1u);  // some 48 steps after: not armed yet
    s.h.Step(15);
    s.Tap(vk_x);
    s.h.Step();
    EXPECT_EQ(s.Count("cs_viewer"), 2u);
}

TEST(CutsceneViewer, ThePanelArrivesGivesTheMenusControlAndLeavesOnBack) {
    Scene s;
    s.SetGlobal("menu_control", RValue(false));
    s.Standing(100, kFloorY);
    s.Tap(vk_x);
    s.h.Step();
    const int32_t viewer = s.One("cs_viewer");
    const int32_t item = s.One("cs_select");
    const int32_t back = s.One("obj_mm_back");
    const double y = s.Num(viewer, "y");
    EXPECT_EQ(s.Num(item, "x"), s.Num(viewer, "x") - 40);
    EXPECT_EQ(s.Num(item, "y"), y - 90);
    EXPECT_EQ(s.Num(back, "y"), y - 40);
    EXPECT_EQ(s.Num(item, "depth"), -300);
    EXPECT_EQ(s.Num(viewer, "vspeed"), 5);
    const int left = static_cast<int>(s.Num(viewer, "alarm"));  // of the 40 arriving steps
    s.h.Step(left - 1);
    EXPECT_FALSE(truth(s.h.GlobalValue("menu_control")));
    s.h.Step();
    EXPECT_TRUE(truth(s.h.GlobalValue("menu_control")));
    EXPECT_EQ(s.Num(viewer, "vspeed"), 0);
    EXPECT_EQ(s.Num(viewer, "y") - s.Num(item, "y"), 90);
    s.SetGlobal("menu_back", RValue(true));
    s.h.Step();
    EXPECT_FALSE(truth(s.h.GlobalValue("menu_control")));
    EXPECT_EQ(s.Num(viewer, "vspeed"), -5);
    EXPECT_EQ(s.Num(item, "vspeed"), -5);
}

// The label in the title colour, the select colour under the cursor; C at rest with the cursor
// elsewhere only sends the item away; with the cursor on it and right held it moves on.
TEST(CutsceneViewer, TheListShowsItsEntryAndCMovesThroughIt) {
    Scene s;
    const int32_t item = s.Open();
    const double x = s.Num(item, "x"), y = s.Num(item, "y");
    EXPECT_EQ(Text(s.h.Var(item, "cs_text")), "Intro");
    EXPECT_EQ(s.LabelColour("Intro"), 128);
    const int32_t cursor = s.CursorOn(item, 200);
    s.Tap(vk_z);  // jump alone
    s.h.Hold(vk_right);
    s.h.Step(2);
    s.h.Release(vk_right);
    EXPECT_EQ(s.Num(item, "a"), 0);
    EXPECT_EQ(s.Num(item, "vspeed"), 0);
    s.PressC({vk_right});
    EXPECT_EQ(s.Num(item, "a"), 0);
    EXPECT_EQ(s.Num(item, "vspeed"), -5);
    EXPECT_EQ(s.Count("cs_viewer"), 1u);
    EXPECT_EQ(s.Count("obj_mm_back"), 1u);

    s.Rest(item, x, y);
    s.Set(cursor, "x", RValue(x));
    s.h.Step();
    EXPECT_EQ(s.LabelColour("Intro"), 0xB04020);  // deep blue, as 0xBBGGRR
    s.PressC({vk_right});
    EXPECT_EQ(s.Num(item, "a"), 1);
    EXPECT_EQ(Text(s.h.Var(item, "cs_text")), "Ending");
    // Left and right together move nowhere.
    s.Rest(item, x, y);
    s.PressC({vk_right, vk_left});
    EXPECT_EQ(s.Num(item, "a"), 1);

    // The first pad's face button 4 works the list as C does, with the pad's stick held right (the
    // library gives player 0 a pad once it has waited for it and seen a press).
    constexpr int32_t kPadA = 12, kPadFace4 = 15, kAxisLX = 0;
    const int32_t pad = s.h.AttachPad();
    ASSERT_GE(pad, 0);
    s.h.Step(30);
    s.h.PadButton(pad, kPadA, true);
    s.h.Step(2);
    s.h.PadButton(pad, kPadA, false);
    s.h.Step(2);
    s.Rest(item, x, y);
    s.h.PadAxis(pad, kAxisLX, 32767);
    s.h.Step();
    s.h.PadButton(pad, kPadFace4, true);
    s.h.Step();
    s.h.PadButton(pad, kPadFace4, false);
    s.h.PadAxis(pad, kAxisLX, 0);
    EXPECT_EQ(s.Num(item, "a"), 2);
    EXPECT_EQ(s.Num(item, "vspeed"), -5);
    EXPECT_EQ(Text(s.h.Var(item, "cs_text")), "Credits");
}

// Jump with C plays the entry at the view centre; a second play waits for Alarm 1.
TEST(CutsceneViewer, PlaysTheEntryOnceUntilItRearms) {
    Scene s;
    const int32_t item = s.Open();
    const double x = s.Num(item, "x"), y = s.Num(item, "y");
    const int32_t cursor = s.CursorOn(item);
    s.Set(item, "a", RValue(2.0));
    s.PressC({vk_z});
    const int32_t played = s.One("cs_ferrowyn_map12_1");
    EXPECT_EQ(s.Num(played, "x"), s.Global("view_center_x"));
    EXPECT_EQ(s.Num(played, "y"), s.Global("view_center_y"));
    EXPECT_EQ(s.Num(played, "depth"), -10);
    EXPECT_EQ(Text(s.h.Var(item, "cs_text")), "Credits");
    // The scene ends as its own end does; the item is brought back to rest at once.
    s.h.CallBuiltin("instance_activate_all");
    s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(played))});
    s.h.Step();
    ASSERT_TRUE(s.h.Running()) << s.h.ErrorOutput();
    s.Rest(item, x, y);
    s.Set(cursor, "y", RValue(y));
    s.PressC({vk_z});
    EXPECT_TRUE(s.All("cs_ferrowyn_map12_1").empty());
    s.h.Step(60);
    ASSERT_FALSE(truth(s.h.Var(item, "triggered")));
    s.Rest(item, x, y);
    ASSERT_EQ(s.All("obj_mm_select"), std::vector<int32_t>{cursor});
    s.Set(cursor, "x", RValue(x));
    s.Set(cursor, "y", RValue(y));
    s.PressC({vk_z});
    EXPECT_EQ(s.Count("cs_ferrowyn_map12_1"), 1u) << s.Num(item, "a") << " " << s.Num(item, "vspeed");
}

// Past either end the index comes round at the next handled step; a play with no scene of this
// game, or outside the list, makes nothing and the viewer goes on.
TEST(CutsceneViewer, TheEndsOfTheListComeRoundAndEmptyEntriesPlayNothing) {
    Scene s;
    const int32_t item = s.Open();
    const double x = s.Num(item, "x"), y = s.Num(item, "y");
    s.CursorOn(item);
    struct Case {
        double a;
        std::vector<int32_t> held;
        double after;
        const char* label;
    };
    const std::vector<Case> cases = {
        {52, {vk_right}, 53, "Homecoming"}, {53, {}, 0, "Intro"},        {53, {vk_right}, 1, "Ending"},
        {0, {vk_left}, -1, "Intro"},        {-1, {}, 52, "Homecoming"}, {-1, {vk_left}, 51, "Farewell Reprise"},
    };
    for (const Case& c : cases) {
        s.Rest(item, x, y);
        s.Set(item, "a", RValue(c.a));
        s.Set(item, "cs_text", zsc::str(c.a == 0 ? "Intro" : "Homecoming"));
        s.PressC(c.held);
        EXPECT_EQ(s.Num(item, "a"), c.after) << c.a;
        EXPECT_EQ(Text(s.h.Var(item, "cs_text")), c.label) << c.a;
    }
    for (const double a : {10.0, 30.0, -2.0}) {
        s.Rest(item, x, y);
        s.Set(item, "a", RValue(a));
        s.Set(item, "triggered", RValue(false));
        s.PressC({vk_z});
        EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
    }
    EXPECT_TRUE(s.All("par_cutscene").empty());
    EXPECT_EQ(s.Count("cs_select"), 1u);
}

}  // namespace
}  // namespace viewertest
