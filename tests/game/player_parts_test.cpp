// The player over time, where the other tests stop short: the mover on slopes too steep to follow,
// turning from a run to the left, the sounds of the swing, the use, the blast and the beam's block,
// the pose an item use holds, and the shroud and the wand thrown to the right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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
constexpr int32_t vk_x = 88;  // attack
constexpr const char* kRoom = "rm_room_6";
constexpr double kFloorY = 200;

constexpr int32_t kBodySprite = 305;  // 14 x 32, origin at the middle of its bottom edge
constexpr int32_t kBlockSprite = 600;  // 16 x 16 from its top left corner
constexpr int32_t kBeamBlock = 483;

ZSC_DEFINE_FUNCTION(f_gametest_parts_mover_inherited, "event_inherited");

// A mover of the test under the player's parent: the mover alone, no Step of its own.
ZSC_EVENT(gametest_parts_mover, Create, 0) { call(f_gametest_parts_mover_inherited); }

// A room with a floor along y = 200 (unless `floor` is false) and the test's mover.
GameSetup Scenario(std::vector<ScenarioInstance> instances = {}, bool floor = true) {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = false;
    setup.edit = [](assets::AssetTable& t) {
        int32_t top = 0;
        for (const assets::ObjectRow& o : t.objects) top = std::max(top, o.index);
        // The first beam-stopping block, a marker without code, given a 16 x 16 mask.
        bool block = false;
        for (assets::ObjectRow& o : t.objects)
            if (o.index == kBeamBlock) {
                o.sprite = kBlockSprite;
                block = true;
            }
        if (!block) t.objects.push_back({.index = kBeamBlock, .name = "gametest_beam_block", .visible = false, .sprite = kBlockSprite});
        t.objects.push_back({.index = top + 1,
                             .name = "gametest_parts_mover",
                             .parentName = "par_moveable",
                             .sprite = kBodySprite,
                             .events = {{gamedata::EV_CREATE, 0, "zsc_Object_gametest_parts_mover_Create_0"}}});
    };
    for (int32_t x = 0; floor && x < 384; x += 16) instances.push_back({x, static_cast<int32_t>(kFloorY), "obj_solid"});
    setup.rooms[kRoom] = std::move(instances);
    return setup;
}

// On the ground the mover follows either slope kind falling one pixel a column, one pixel down per
// pixel across; one falling two pixels a column is not followed (the pixel below the next one is
// free). The slopes: blocks (16 x 16 from their top left) one or two pixels lower per column right
// of x = 92; the body's bottom row is y - 1, and at x = 120 its left column (113) stands on the
// highest block under it.
TEST(PlayerMoverSlopes, FollowsEitherSlopeOfOnePixelAColumnButNotOfTwo) {
    struct Case {
        const char* slope;
        int32_t drop;  // pixels per column
        double y;      // at x = 120, on the ground
        double yAfter;  // after 4 pixels to the right
    };
    const Case cases[] = {
        {"obj_slope", 1, 206, 210},
        {"obj_slope", 2, 212, 212},
        {"obj_slope_b", 1, 206, 210},
        {"obj_slope_b", 2, 212, 212},
    };
    for (const Case& c : cases) {
        std::vector<ScenarioInstance> stairs;
        for (int32_t i = 0; i < 24; ++i) stairs.push_back({92 + i, 200 + c.drop * i, c.slope});
        gametest::PlayScene s(Scenario(stairs, false));
        const int32_t m = s.Make(s.h.Object("gametest_parts_mover"), 120, c.y);
        s.h.Step();
        EXPECT_TRUE(s.Flag(m, "on_ground")) << c.slope << " " << c.drop;
        s.Set(m, "hspd", RValue(4.0));
        s.h.Step();
        EXPECT_EQ(s.Num(m, "x"), 124) << c.slope << " " << c.drop;
        EXPECT_EQ(s.Num(m, "y"), c.yAfter) << c.slope << " " << c.drop;
    }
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

// A sword swing sounds once, without looping.
TEST(PlayerSwingSound, ASwingSoundsOnceWithoutLooping) {
    GameSetup setup = Scenario();
    setup.audio = true;
    gametest::PlayScene s(setup);
    s.Standing(100);
    s.SetGlobal("swordtype", RValue(0.0));
    s.Tap(vk_x);
    s.h.Step();
    const std::vector<gametest::Voice> heard = s.h.PlayingVoicesOf(asset::snd_swing);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(heard[0].loops);
}

// The use sound of a thrown item, the bomb's blast and the beam's block: heard, and none
// of them loops.
TEST(PlayerSounds, UseBlastAndBeamSoundWithoutLooping) {
    struct Case {
        const char* name;
        std::function<void(gametest::PlayScene&)> make;
        int32_t sound;
    };
    const Case cases[] = {
        {"the use of the wand",
         [](gametest::PlayScene& s) {
             s.Standing(100);
             s.SetGlobal("invSelect", RValue(9.0));
             s.SetGlobal("flipped", RValue(1.0));
             s.Tap(vk_v);
         },
         asset::snd_collect},
        {"a bomb's blast",
         [](gametest::PlayScene& s) {
             s.Make(asset::obj_item_bomb, 100, 190);
             s.SetGlobal("bomb_countdown", RValue(1.0));
         },
         asset::snd_explosion},
        {"the beam on a block",
         [](gametest::PlayScene& s) {
             s.SetGlobal("flipped", RValue(1.0));
             s.Make(kBeamBlock, 196, 180);
             s.Make(asset::obj_magic_sword_hurt, 200, 188);
         },
         asset::snd_block},
    };
    for (const Case& c : cases) {
        GameSetup setup = Scenario();
        setup.audio = true;
        gametest::PlayScene s(setup);
        c.make(s);
        s.h.Step(3);
        const std::vector<gametest::Voice> heard = s.h.PlayingVoicesOf(c.sound);
        for (const gametest::Voice& v : heard) EXPECT_FALSE(v.loops) << c.name;
        EXPECT_GE(heard.size(), 1u) << c.name;
    }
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
