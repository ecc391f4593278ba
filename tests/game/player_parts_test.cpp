// The player over time, where the other tests stop short: turning from a run to the left, the pose
// an item use holds, and the shroud and the wand thrown to the right.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace playerpartstest {
namespace {

using gametest::GameSetup;
using gametest::ScenarioInstance;

constexpr int32_t vk_right = 39;
constexpr int32_t vk_v = 86;  // use the selected item
constexpr const char* kRoom = "rm_room_6";
constexpr double kFloorY = 200;

// A room with a floor along y = 200.
GameSetup Scenario(std::vector<ScenarioInstance> instances = {}) {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = false;
    for (int32_t x = 0; x < 384; x += 16) instances.push_back({x, static_cast<int32_t>(kFloorY), "obj_solid"});
    setup.rooms[kRoom] = std::move(instances);
    return setup;
}

// Turning from a run to the left with right held: friction and acceleration together (1.3 on the
// ground) until the speed crosses zero, then acceleration to the top speed 2.
TEST(PlayerTurning, FromARunLeftRightHeldBrakesAndAcceleratesInOneStep) {
    gametest::PlayScene s(Scenario());
    const int32_t p = s.Standing(200);
    s.Set(p, "hspd", RValue(-2.0));
    s.h.Hold(vk_right);
    std::vector<double> speeds;
    for (int i = 0; i < 5; ++i) {
        s.h.Step();
        speeds.push_back(std::round(s.Num(p, "hspd") * 1e9) / 1e9);
    }
    EXPECT_EQ(speeds, (std::vector<double>{-0.7, 0.6, 1.4, 2.0, 2.0}));
}

// An item use shows the use pose (`attacking`) for 9 frames, the frame of the press included.
TEST(PlayerItemPose, AnItemUseHoldsThePoseNineFrames) {
    struct Case {
        const char* name;
        double slot;
    };
    for (const Case& c : {Case{"bomb", 4}, Case{"wand", 9}}) {
        gametest::PlayScene s(Scenario());
        const int32_t p = s.Standing(100);
        s.SetGlobal("bomb_amt", RValue(1.0));
        s.SetGlobal("invSelect", RValue(c.slot));
        s.SetGlobal("flipped", RValue(1.0));
        s.Tap(vk_v);
        int frames = 0;
        while (s.Flag(p, "attacking") && frames < 40) {
            ++frames;
            s.h.Step();
        }
        EXPECT_EQ(frames, 9) << c.name;
    }
}

// Thrown to the right, the shroud and the wand fly 4 pixels a step rising 1 for 19 steps, then sink
// 1 a step.
TEST(PlayerThrowables, ThrownRightTheyFlyFourAStepRisingNineteenStepsThenSinking) {
    for (const char* item : {"obj_shroud_throwable", "obj_wand_of_brellin_throwable"}) {
        gametest::PlayScene s(Scenario());
        s.SetGlobal("flipped", RValue(1.0));
        const int32_t t = s.Make(s.h.Object(item), 100, 100);
        EXPECT_EQ(s.Num(t, "flipped"), 1) << item;
        s.h.Step(19);
        EXPECT_EQ(s.Num(t, "x"), 100 + 4 * 19) << item;
        EXPECT_EQ(s.Num(t, "y"), 100 - 19) << item;
        s.h.Step(5);
        EXPECT_EQ(s.Num(t, "x"), 100 + 4 * 24) << item;
        EXPECT_EQ(s.Num(t, "y"), 100 - 19 + 5) << item;
    }
}

}  // namespace
}  // namespace playerpartstest
