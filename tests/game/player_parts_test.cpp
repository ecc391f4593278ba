// The player's items over time, where the other tests look one way only: the shroud and the wand
// thrown to the right.
#include <gtest/gtest.h>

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
