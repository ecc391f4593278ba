// The player's fights and looks: crouching, the sword and its beam, the glove, the shield, the
// knock-back, god mode and the deadly floor, game over, the drawing and the health bar, the
// companions and the effects, in scenario rooms through the real input road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"
#include "tools/assets/ui_art.h"

namespace combattest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40, vk_x = 88, vk_z = 90;
constexpr int32_t kBlockSprite = 600;  // 16 x 16 from its top left corner
constexpr int32_t kLadder = 140, kDeadlyFloor = 147, kBeamBlocker = 479, kRopeAnchor = 138;
constexpr const char* kRoom = "rm_room_6";
constexpr double kFloorY = 200;

// ---- fixture ----

// Gives a placeholder object a 16 x 16 mask (a new row for an index no object takes).
void SetSprite(assets::AssetTable& t, int32_t index, const char* name) {
    for (assets::ObjectRow& o : t.objects)
        if (o.index == index) {
            o.sprite = kBlockSprite;
            return;
        }
    t.objects.push_back({.index = index, .name = name, .visible = false, .sprite = kBlockSprite});
}

// A room with a floor along y = 200 and the given instances; the enemy parents, the ladder, the
// deadly floor and the beam blocker given masks.
GameSetup Scenario(std::vector<ScenarioInstance> instances = {},
                   std::vector<std::pair<std::string, RValue>> globals = {}, bool audio = false) {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = audio;
    setup.globals = std::move(globals);
    for (int32_t x = 0; x < 384; x += 16) instances.push_back({x, static_cast<int32_t>(kFloorY), "obj_solid"});
    setup.rooms[kRoom] = std::move(instances);
    setup.edit = [](assets::AssetTable& t) {
        for (int32_t index : {asset::par_enemy, asset::par_ice_enemy, asset::par_fire_enemy}) SetSprite(t, index, "");
        SetSprite(t, kLadder, "gametest_ladder");
        SetSprite(t, kDeadlyFloor, "gametest_deadly_floor");
        SetSprite(t, kBeamBlocker, "gametest_beam_blocker");
        SetSprite(t, kRopeAnchor, "gametest_rope_anchor");
        // A visible block at the back, for the pixel checks.
        int32_t top = 0;
        for (const assets::ObjectRow& o : t.objects) top = std::max(top, o.index);
        t.objects.push_back({.index = top + 1, .name = "gametest_backdrop", .sprite = kBlockSprite, .depth = 100});
    };
    return setup;
}

using Scene = gametest::PlayScene;

// The window shows the view twice as large: a room pixel's colour.
uint32_t RoomPixel(gametest::Frame& f, int32_t x, int32_t y) {
    return f.At(2 * x + 1, 2 * y + 1) & 0xFFFFFF;
}

// ---- health, knock-back and game over ----

TEST(CombatHealth, GodModeRefillsEveryStepAndTheDeadlyFloorEmptiesHealth) {
    struct Case {
        const char* name;
        bool god, deadly;
        double health;
    };
    const Case cases[] = {
        {"god mode", true, false, 6},  // the new game's maximum
        {"no god mode", false, false, 3},
        {"the deadly floor", false, true, 0},
        {"the deadly floor in god mode", true, true, 0},
    };
    for (const Case& c : cases) {
        std::vector<ScenarioInstance> room;
        if (c.deadly) room.push_back({96, 200, "gametest_deadly_floor"});
        Scene s(Scenario(room));
        s.Standing();
        s.SetGlobal("health_toggle", RValue(c.god));
        for (int i = 0; i < 3; ++i) {
            s.SetGlobal("health_amt", RValue(3.0));
            s.h.Step();
            EXPECT_EQ(s.Global("health_amt"), c.health) << c.name << " step " << i;
        }
    }
}

TEST(CombatHealth, GodModeNeedsTheController) {
    Scene s(Scenario());
    s.Standing();
    s.SetGlobal("health_toggle", RValue(true));
    s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::obj_controller))});
    s.SetGlobal("health_amt", RValue(3.0));
    s.h.Step();
    EXPECT_EQ(s.Global("health_amt"), 3);
}

TEST(CombatKnockBack, PushesAgainstTheFacingThenHoldsTheStance) {
    for (double facing : {1.0, -1.0}) {
        Scene s(Scenario());
        const int32_t p = s.Standing();
        s.SetGlobal("flipped", RValue(facing));
        s.SetGlobal("hurtClock", RValue(20.0));
        s.h.Hold(facing > 0 ? vk_right : vk_left);  // running keys do nothing meanwhile
        std::vector<double> xs, stance;
        for (int i = 0; i < 25; ++i) {
            s.h.Step();
            xs.push_back(s.Num(p, "x"));
            stance.push_back(s.Num(p, "stanceClock"));
            EXPECT_EQ(s.Num(p, "vspd"), 0) << i;
            EXPECT_EQ(s.Global("flipped"), facing) << i;
            if (i == 24) break;
        }
        for (int i = 0; i < 20; ++i) EXPECT_EQ(xs[i], 100 - facing * (i + 1)) << facing << " step " << i;
        EXPECT_EQ(s.Global("hurtClock"), 0);
        EXPECT_EQ(std::vector<double>(stance.begin() + 19, stance.end()), (std::vector<double>{4, 3, 2, 1, 0, 0}))
            << facing;
        EXPECT_EQ(s.Num(p, "lastDir"), facing);
        // Once the push ends the held key runs again.
        EXPECT_EQ(s.Num(p, "hspd"), facing * 2) << facing;
    }
}

TEST(CombatKnockBack, InTheAirThePlayerFallsWhileItIsPushed) {
    Scene s(Scenario());
    const int32_t p = s.Make(asset::obj_player, 100, 150);
    s.h.Step();
    s.SetGlobal("hurtClock", RValue(5.0));
    s.h.Step(3);
    EXPECT_GT(s.Num(p, "vspd"), 0);
    EXPECT_GT(s.Num(p, "y"), 150);
    EXPECT_EQ(s.Num(p, "x"), 97);
}

TEST(CombatGameOver, ThePlayerLeavesAPuffAndItsBodyGoesWithIt) {
    Scene s(Scenario({}, {}, true));
    const int32_t p = s.Standing(120);
    s.SetGlobal("game_over", RValue(true));
    s.h.Step();
    EXPECT_TRUE(s.All("obj_player").empty());
    const std::vector<int32_t> puffs = s.All("obj_enemy_destroyed");
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_EQ(s.Num(puffs[0], "x"), 120);
    EXPECT_EQ(s.Num(puffs[0], "y"), kFloorY);
    EXPECT_EQ(s.Num(puffs[0], "depth"), -200);
    EXPECT_EQ(s.Num(puffs[0], "image_speed"), 0.2f);
    EXPECT_EQ(s.Voices(asset::snd_hit), 1u);
    // The body steps after the player: it sees none in the same step.
    EXPECT_EQ(s.Count("obj_player_mask"), 0u);
    EXPECT_FALSE(truth(s.h.CallBuiltin("instance_exists", {RValue(static_cast<double>(p))})));
}

TEST(CombatGameOver, EveryPuffSoundsAndLivesForOneRunOfItsFrames) {
    Scene s(Scenario({}, {}, true));
    s.Make(asset::obj_enemy_destroyed, 50, 100, -200);
    s.Make(asset::obj_enemy_destroyed, 60, 100, -200);
    EXPECT_EQ(s.Voices(asset::snd_hit), 2u);
    // Ten frames at one frame every five steps, counted in single precision.
    int steps = 0;
    for (float frame = 0; frame < 10; frame += 0.2f) ++steps;
    s.h.Step(steps - 1);
    EXPECT_EQ(s.Count("obj_enemy_destroyed"), 2u);
    s.h.Step();
    EXPECT_EQ(s.Count("obj_enemy_destroyed"), 0u) << steps;
}

// ---- the shield ----

TEST(CombatShield, StandsInFrontOfAPlayerAtRestAndGoesWithTheFirstMove) {
    for (double facing : {1.0, -1.0}) {
        Scene s(Scenario());
        const int32_t p = s.Standing();
        s.SetGlobal("flipped", RValue(facing));
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::obj_player_block_mask))});
        s.h.Step(2);
        std::vector<int32_t> shields = s.All("obj_player_block_mask");
        ASSERT_EQ(shields.size(), 1u) << facing;
        EXPECT_EQ(s.Num(shields[0], "x"), 100 + 13 * facing);
        EXPECT_EQ(s.Num(shields[0], "y"), kFloorY + 2);
        EXPECT_EQ(s.Num(shields[0], "depth"), -10);
        // The End Step that sees the run removes it.
        s.h.Hold(vk_right);
        s.h.Step(2);
        EXPECT_EQ(s.Count("obj_player_block_mask"), 0u) << facing;
        s.h.Release(vk_right);
        s.h.Step(8);
        ASSERT_EQ(s.Count("obj_player_block_mask"), 1u) << facing;
        EXPECT_EQ(s.Num(s.All("obj_player_block_mask")[0], "x"), s.Num(p, "x") + 13);
        // A swing removes it too, and none stands while the swing lasts.
        s.h.Press(vk_x);
        s.h.Step(3);
        EXPECT_EQ(s.Count("obj_player_block_mask"), 0u) << facing;
        // A jump.
        s.h.Step(10);
        ASSERT_EQ(s.Count("obj_player_block_mask"), 1u) << facing;
        s.h.Press(vk_z);
        s.h.Step(2);
        EXPECT_EQ(s.Count("obj_player_block_mask"), 0u) << facing;
    }
}

TEST(CombatShield, NoShieldWithTheInventoryOpenAndNoneLeavesWithoutAPlayer) {
    Scene s(Scenario());
    s.SetGlobal("inven_open", RValue(true));
    const int32_t p = s.Standing();
    s.h.Step(3);
    EXPECT_EQ(s.Count("obj_player_block_mask"), 0u);
    s.SetGlobal("inven_open", RValue(false));
    s.h.Step();
    ASSERT_EQ(s.Count("obj_player_block_mask"), 1u);
    s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(p))});
    s.SetGlobal("hspd", RValue(2.0));
    s.h.Step(2);
    EXPECT_EQ(s.Count("obj_player_block_mask"), 1u);
}

// ---- crouching and the sword ----

TEST(CombatCrouch, DownCrouchesAStillPlayerAndCapsTheRun) {
    Scene s(Scenario());
    const int32_t p = s.Standing();
    s.h.Hold(vk_down);
    s.h.Step();
    EXPECT_TRUE(s.Flag(p, "crouch"));
    EXPECT_EQ(s.Num(p, "S_MAX_H"), 1);
    s.h.Release(vk_down);
    s.h.Hold(vk_right);
    std::vector<double> speeds;
    for (int i = 0; i < 3; ++i) {
        s.h.Step();
        speeds.push_back(s.Num(p, "hspd"));
    }
    EXPECT_EQ(speeds, (std::vector<double>{0.8, 1, 1}));
    EXPECT_TRUE(s.Flag(p, "crouch"));
    s.h.Release(vk_right);
    // Up stands up.
    s.h.Press(vk_up);
    s.h.Step();
    EXPECT_FALSE(s.Flag(p, "crouch"));
    EXPECT_EQ(s.Num(p, "S_MAX_H"), 2);
    // A jump ends a crouch.
    s.h.Step(5);
    s.h.Hold(vk_down);
    s.h.Step(2);
    ASSERT_TRUE(s.Flag(p, "crouch"));
    s.h.Press(vk_z);
    s.h.Step();
    EXPECT_FALSE(s.Flag(p, "crouch"));
    // Down in the air does nothing.
    s.h.Step(3);
    EXPECT_LT(s.Num(p, "y"), kFloorY);
    EXPECT_FALSE(s.Flag(p, "crouch"));
}

TEST(CombatCrouch, OverALadderDownIsTheLaddersKey) {
    Scene s(Scenario({{96, 184, "gametest_ladder"}}));
    const int32_t p = s.Standing();
    s.h.Hold(vk_down);
    s.h.Step(3);
    EXPECT_FALSE(s.Flag(p, "crouch"));
}

TEST(CombatSword, ASwingMakesOneHitBoxAStepForNineStepsAndStopsTheRun) {
    Scene s(Scenario({}, {{"swordtype", RValue(1.0)}}, true));
    const int32_t p = s.Standing();
    s.h.Hold(vk_right);
    s.h.Step(4);
    s.Tap(vk_x);
    EXPECT_TRUE(s.Flag(p, "attack"));
    EXPECT_TRUE(s.Flag(p, "attacking"));
    EXPECT_EQ(real(s.h.Var(p, "alarm")), 9);  // alarm[0]
    EXPECT_EQ(s.Voices(asset::snd_swing), 1u);
    EXPECT_EQ(s.Num(p, "hspd"), 0);
    const double x = s.Num(p, "x");
    std::vector<size_t> boxes{s.Count("obj_player_attack")};
    for (int i = 0; i < 10; ++i) {
        s.h.Step();
        boxes.push_back(s.Count("obj_player_attack"));
        if (i < 8) {
            EXPECT_EQ(s.Num(p, "x"), x) << i;
        }
    }
    // The boxes step before the player and read the flag it mirrors at the start of its Step:
    // the press's box goes in the next step, the others once the alarm has ended the swing
    // (before the ninth step after the press) and the player has mirrored that.
    EXPECT_EQ(boxes, (std::vector<size_t>{1, 1, 2, 3, 4, 5, 6, 7, 8, 8, 0}));
    EXPECT_FALSE(s.Flag(p, "attack"));
    const std::vector<int32_t> none = s.All("obj_player_attack");
    EXPECT_TRUE(none.empty());
    s.h.Release(vk_right);
}

TEST(CombatSword, TheBoxStandsOnThePlayerAndIsMirroredFromItsFirstDraw) {
    Scene s(Scenario({}, {{"swordtype", RValue(1.0)}}));
    const int32_t p = s.Standing();
    s.SetGlobal("flipped", RValue(-1.0));
    s.h.Step();
    s.Tap(vk_x);
    const std::vector<int32_t> boxes = s.All("obj_player_attack");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(s.Num(boxes[0], "x"), s.Num(p, "x"));
    EXPECT_EQ(s.Num(boxes[0], "y"), s.Num(p, "y"));
    EXPECT_EQ(s.Num(boxes[0], "depth"), -200);
    EXPECT_EQ(s.Num(boxes[0], "image_xscale"), -1);  // the frame drew it
    const int32_t made = s.Make(asset::obj_player_attack, 100, 200);
    EXPECT_EQ(s.Num(made, "image_xscale"), 1);
    EXPECT_EQ(s.Num(made, "bbox_left"), 100);  // unmirrored until its first Draw
}

TEST(CombatSword, ASecondPressRestartsTheSwingAndItsSound) {
    Scene s(Scenario({}, {{"swordtype", RValue(0.0)}}, true));
    const int32_t p = s.Standing();
    s.Tap(vk_x);
    s.h.Step(5);
    s.Tap(vk_x);
    EXPECT_EQ(s.Voices(asset::snd_swing), 2u);  // a swing sounds for a second
    EXPECT_EQ(real(s.h.Var(p, "alarm")), 9);
    s.h.Step(8);
    // Fifteen steps of swing, a box each; the first went in the step after it was made.
    EXPECT_TRUE(s.Flag(p, "attack"));
    EXPECT_EQ(s.Count("obj_player_attack"), 14u);
}

TEST(CombatSword, NoSwingDuringARopeThrowARopeClimbOrOnALadder) {
    struct Case {
        const char* name;
        const char* variable;
        double character;
    };
    const Case cases[] = {{"rope throw", "rope_throw", 0},
                          {"rope throw, second character", "rope_throw", 1},
                          {"rope throw, third character", "rope_throw", 2},
                          {"rope climb", "climb_up", 0},
                          {"ladder", "climbing", 0}};
    for (const Case& c : cases) {
        const bool ladder = std::string(c.variable) == "climbing";
        std::vector<ScenarioInstance> room;
        if (ladder) room.push_back({96, 184, "gametest_ladder"});
        Scene s(Scenario(room, {{"swordtype", RValue(3.0)}, {"character", RValue(c.character)}}, true));
        const int32_t p = s.Standing();
        s.Set(p, c.variable, RValue(true));
        s.h.Step();  // the rope throw shows
        s.Tap(vk_x);
        EXPECT_FALSE(s.Flag(p, "attack")) << c.name;
        EXPECT_EQ(s.Count("obj_player_attack"), 0u) << c.name;
        // A beam is still fired from a ladder's climb while the player does not hold on.
        EXPECT_EQ(s.Sounds(), std::vector<int32_t>{}) << c.name;
        EXPECT_EQ(s.Count("obj_magic_sword_hurt"), ladder ? 1u : 0u) << c.name;
    }
}

// ---- the sword beam ----

TEST(CombatBeam, TheTwoStrongestSwordsFireWithTheSwing) {
    struct Case {
        const char* name;
        double sword;
        bool full, crouch, air, blocker;
        int32_t sound;
        double beamDy;  // NAN: no beam
        double facing = 1;
    };
    const Case cases[] = {
        {"sword 2 at full health", 2, true, false, false, false, asset::snd_beam_swing, 6},
        {"sword 2 one point down", 2, false, false, false, false, asset::snd_swing, NAN},
        {"sword 3 one point down", 3, false, false, false, false, asset::snd_beam_swing, 6},
        {"sword 0", 0, true, false, false, false, asset::snd_swing, NAN},
        {"sword 1", 1, true, false, false, false, asset::snd_swing, NAN},
        {"crouching", 3, true, true, false, false, asset::snd_beam_swing, 12},
        {"in the air", 3, true, false, true, false, asset::snd_beam_swing, -3},
        {"the blocker five pixels right", 3, true, false, false, true, asset::snd_beam_swing, NAN},
        {"the blocker behind a left-facing player", 3, true, false, false, true, asset::snd_beam_swing, NAN, -1},
    };
    for (const Case& c : cases) {
        std::vector<ScenarioInstance> room;
        if (c.blocker) room.push_back({108, 176, "gametest_beam_blocker"});
        Scene s(Scenario(room, {{"swordtype", RValue(c.sword)}}, true));
        const int32_t p = c.air ? s.Make(asset::obj_player, 100, 120) : s.Standing();
        if (c.air) s.h.Step(3);
        if (!c.full) s.SetGlobal("health_amt", RValue(s.Global("max_health") - 1));
        if (c.crouch) {
            s.h.Hold(vk_down);
            s.h.Step();
            s.h.Release(vk_down);
        }
        s.SetGlobal("flipped", RValue(c.facing));
        const double x = s.Num(p, "x"), y = s.Num(p, "y");
        s.Tap(vk_x);
        EXPECT_EQ(s.Sounds(), std::vector<int32_t>{c.sound}) << c.name;
        const std::vector<int32_t> beams = s.All("obj_magic_sword_hurt");
        if (std::isnan(c.beamDy)) {
            EXPECT_TRUE(beams.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(beams.size(), 1u) << c.name;
        // Made in the player's Step, it moves in the same step's motion.
        EXPECT_EQ(s.Num(beams[0], "x"), x + 4) << c.name;
        EXPECT_EQ(s.Num(beams[0], "y"), y + c.beamDy) << c.name;
        EXPECT_EQ(s.Num(beams[0], "depth"), -200) << c.name;
        // Enemies see it as their projectile parent.
        EXPECT_EQ(s.h.Instances("par_magic_sword_hurt"), beams) << c.name;
    }
}

// A beam made at (100, 100) facing right, and what it leaves.
TEST(CombatBeam, FliesLevelInTheFacingUntilItMeetsSomething) {
    struct Case {
        const char* name;
        std::vector<ScenarioInstance> room;
        size_t hurt, blockFx;
        std::vector<int32_t> sounds;
    };
    const Case cases[] = {
        {"an enemy", {{112, 92, "par_enemy"}}, 1, 0, {asset::snd_hit}},
        {"an ice enemy", {{112, 92, "par_ice_enemy"}}, 0, 1, {asset::snd_block}},
        {"a fire enemy", {{112, 92, "par_fire_enemy"}}, 0, 1, {asset::snd_block}},
        {"a wall", {{112, 92, "obj_solid"}}, 0, 1, {asset::snd_block}},
        {"an enemy in a wall", {{112, 92, "obj_solid"}, {112, 92, "par_enemy"}}, 1, 0, {asset::snd_hit}},
    };
    for (const Case& c : cases) {
        Scene s(Scenario(c.room, {}, true));
        s.SetGlobal("flipped", RValue(1.0));
        const int32_t beam = s.Make(asset::obj_magic_sword_hurt, 100, 100, -200);
        std::vector<int32_t> heard;
        for (int i = 0; i < 5; ++i) {
            s.h.Step();
            for (int32_t sound : s.Sounds())
                if (std::find(heard.begin(), heard.end(), sound) == heard.end()) heard.push_back(sound);
        }
        EXPECT_FALSE(truth(s.h.CallBuiltin("instance_exists", {RValue(static_cast<double>(beam))}))) << c.name;
        EXPECT_EQ(s.Count("obj_hurt"), c.hurt) << c.name;
        EXPECT_EQ(s.Count("obj_block_fx"), c.blockFx) << c.name;
        EXPECT_EQ(heard, c.sounds) << c.name;
        for (const char* spark : {"obj_hurt", "obj_block_fx"})
            for (int32_t id : s.All(spark)) {
                EXPECT_EQ(s.Num(id, "depth"), -203) << c.name;
                EXPECT_EQ(s.Num(id, "y"), 100) << c.name;
            }
    }
}

TEST(CombatBeam, EndsSilentlyOnAPuffOrASparkAndDoesNotRestartAPlayingSound) {
    Scene s(Scenario({}, {}, true));
    s.SetGlobal("flipped", RValue(1.0));
    s.Make(asset::obj_enemy_destroyed, 130, 60);  // lives 50 steps; its hit sound plays on
    ASSERT_EQ(s.Sounds(), std::vector<int32_t>{asset::snd_hit});
    const int32_t onPuff = s.Make(asset::obj_magic_sword_hurt, 100, 60);
    const int32_t onSpark = s.Make(asset::obj_magic_sword_hurt, 100, 140);
    s.Make(asset::obj_hurt, 112, 140);
    s.h.Step(4);
    for (int32_t beam : {onPuff, onSpark})
        EXPECT_FALSE(truth(s.h.CallBuiltin("instance_exists", {RValue(static_cast<double>(beam))})));
    EXPECT_EQ(s.Count("obj_block_fx"), 0u);
    EXPECT_EQ(s.Count("obj_hurt"), 1u);
    EXPECT_EQ(s.Sounds(), std::vector<int32_t>{asset::snd_hit});
    // Two beams on two enemies: two sparks, and the hit sound that plays is not started again.
    s.Make(asset::par_enemy, 112, 20);
    s.Make(asset::par_enemy, 112, 170);
    s.Make(asset::obj_magic_sword_hurt, 100, 28);
    s.Make(asset::obj_magic_sword_hurt, 100, 178);
    s.h.Step(3);
    EXPECT_EQ(s.Count("obj_hurt"), 3u);
    EXPECT_EQ(s.Sounds(), std::vector<int32_t>{asset::snd_hit});
}

TEST(CombatBeam, MovesFourPixelsAStepAndEndsOutsideTheView) {
    struct Case {
        double facing, hspeed, flipped;
    };
    const Case cases[] = {{1, 4, 1}, {-1, -4, -1}, {0, 0, 1}, {0.5, 0, 1}};
    Scene s(Scenario());
    for (const Case& c : cases) {
        s.SetGlobal("flipped", RValue(c.facing));
        const int32_t beam = s.Make(asset::obj_magic_sword_hurt, 200, 100);
        EXPECT_EQ(s.Num(beam, "hspeed"), c.hspeed) << c.facing;
        EXPECT_EQ(s.Num(beam, "flipped"), c.flipped) << c.facing;
        EXPECT_EQ(s.Num(beam, "image_speed"), 0.2f) << c.facing;
        s.h.Step(3);
        EXPECT_EQ(s.Num(beam, "x"), 200 + 3 * c.hspeed) << c.facing;
        EXPECT_EQ(s.Num(beam, "y"), 100) << c.facing;
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(beam))});
    }
    // The view is 384 wide: from 370 the beam is wholly outside within 3 + 2 steps.
    s.SetGlobal("flipped", RValue(1.0));
    const int32_t beam = s.Make(asset::obj_magic_sword_hurt, 370, 100);
    s.h.Step(4);
    EXPECT_TRUE(truth(s.h.CallBuiltin("instance_exists", {RValue(static_cast<double>(beam))})));
    s.h.Step(2);
    EXPECT_FALSE(truth(s.h.CallBuiltin("instance_exists", {RValue(static_cast<double>(beam))})));
}

// ---- the power glove ----

TEST(CombatGlove, LivesOnlyWhileThePlayersSwingLasts) {
    for (double character : {0.0, 1.0, 2.0}) {
        Scene s(Scenario({}, {{"character", RValue(character)}, {"swordtype", RValue(1.0)}}));
        s.Standing();
        // Without a swing it goes in its first Step.
        s.Make(asset::obj_player_power_glove_attack, 100, 200, -300);
        s.h.Step();
        EXPECT_EQ(s.Count("obj_player_power_glove_attack"), 0u) << character;
        s.h.Press(vk_x);
        const int32_t glove = s.Make(asset::obj_player_power_glove_attack, 40, 100, -300);
        s.h.Step(5);
        EXPECT_EQ(s.Count("obj_player_power_glove_attack"), 1u) << character;
        EXPECT_EQ(s.Num(glove, "image_xscale"), s.Global("flipped")) << character;
        // The punch pictures of the first two characters are stand-in grey; the third shows none.
        gametest::Frame f = s.h.CaptureFrame();
        EXPECT_EQ(RoomPixel(f, 44, 104) == 0x808080u, character != 2) << character;
        s.h.Step(5);
        EXPECT_EQ(s.Count("obj_player_power_glove_attack"), 0u) << character;
        EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
    }
}

// ---- the player's drawing ----

struct Looks {
    int32_t standing, running, swing, crouching, crouchWalk, rising, falling, ropeThrow, ladder, ladderMarked,
        ladderEnd;
    double speed;
};
constexpr Looks kLooks[] = {{563, 74, 519, 453, 342, 500, 553, 507, 547, 551, 495, 0.17f},
                            {295, 301, 299, 286, 289, 296, 290, 300, 284, 285, 283, 0.2f},
                            {537, 336, 356, 287, 288, 416, 402, 184, 418, 415, 319, 0.2f}};

TEST(CombatDrawing, EachCharacterShowsThePoseOfItsState) {
    for (int32_t c = 0; c < 3; ++c) {
        const Looks& l = kLooks[c];
        Scene s(Scenario({{204, 184, "gametest_ladder"}},
                         {{"character", RValue(static_cast<double>(c))}, {"swordtype", RValue(1.0)}}));
        const int32_t p = s.Standing();
        const auto pose = [&](const char* state, int32_t sprite, double speed) {
            EXPECT_EQ(s.Num(p, "sprite_index"), sprite) << "character " << c << ", " << state;
            EXPECT_EQ(s.Num(p, "image_speed"), speed) << "character " << c << ", " << state;
        };
        pose("standing", l.standing, l.speed);
        s.h.Hold(vk_right);
        s.h.Step(2);
        pose("running", l.running, l.speed);
        s.h.Release(vk_right);
        s.h.Step(6);
        pose("stopped", l.standing, l.speed);
        s.Tap(vk_x);
        pose("swing", l.swing, l.speed);
        s.h.Step(10);
        s.h.Hold(vk_down);
        s.h.Step();
        pose("crouching", l.crouching, l.speed);
        s.h.Hold(vk_right);
        s.h.Step();
        pose("crouch walking", l.crouchWalk, 0.1f);
        s.h.Release(vk_right);
        s.h.Step(3);
        pose("crouching again", l.crouching, l.speed);
        s.h.Release(vk_down);
        s.h.Press(vk_up);
        s.h.Step();
        // The frame a jump starts, still on the ground, keeps the last pose.
        s.Tap(vk_z);
        pose("jump start", l.standing, l.speed);
        s.h.Step();
        pose("rising", l.rising, l.speed);
        s.h.Step(16);
        pose("falling", l.falling, l.speed);
        s.h.Step(20);
        pose("landed", l.standing, l.speed);
        s.Set(p, "rope_throw", RValue(true));
        s.h.Step();
        pose("rope throw", l.ropeThrow, l.speed);
        s.Set(p, "rope_throw", RValue(false));
        // Hanging still on a ladder freezes the animation.
        s.Set(p, "x", RValue(210.0));
        s.h.Step();
        s.Set(p, "on_ladder", RValue(true));
        s.h.Step();
        pose("on a ladder", l.ladder, 0);
    }
}

TEST(CombatDrawing, AnUnknownCharacterKeepsTheLastPoseAndDoesNothing) {
    Scene s(Scenario({}, {{"swordtype", RValue(3.0)}}, true));
    const int32_t p = s.Standing();
    s.SetGlobal("character", RValue(3.0));
    s.Tap(vk_x);
    s.h.Hold(vk_down);
    s.h.Step();
    EXPECT_EQ(s.Num(p, "sprite_index"), kLooks[0].standing);
    EXPECT_EQ(s.Num(p, "image_speed"), kLooks[0].speed);
    EXPECT_FALSE(s.Flag(p, "attack"));
    EXPECT_EQ(s.Count("obj_magic_sword_hurt"), 0u);
    EXPECT_EQ(s.Sounds(), std::vector<int32_t>{});
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
    // An unknown sword swings silently.
    s.SetGlobal("character", RValue(0.0));
    s.SetGlobal("swordtype", RValue(7.0));
    s.h.Release(vk_down);
    s.h.Step(2);
    s.Tap(vk_x);
    EXPECT_TRUE(s.Flag(p, "attack"));
    EXPECT_EQ(s.Sounds(), std::vector<int32_t>{});
    EXPECT_EQ(s.Count("obj_magic_sword_hurt"), 0u);
}

TEST(CombatDrawing, TheFacingFollowsTheRunButHoldsThroughAKnockBack) {
    Scene s(Scenario());
    const int32_t p = s.Standing();
    s.h.Hold(vk_left);
    s.h.Step(2);
    EXPECT_EQ(s.Global("flipped"), -1);
    s.h.Release(vk_left);
    s.h.Step(6);
    EXPECT_EQ(s.Num(p, "hspd"), 0);
    EXPECT_EQ(s.Global("flipped"), -1);  // standing keeps the last facing
    s.h.Hold(vk_right);
    s.h.Step();
    EXPECT_EQ(s.Global("flipped"), 1);
    s.h.Release(vk_right);
    s.h.Step(6);
    // Pushed left for 3 steps (the hurt pose while hurtClock is left), then 4 of stance: the
    // facing stays right while the player still slides left.
    s.SetGlobal("hurtClock", RValue(3.0));
    std::vector<double> speeds;
    for (int i = 0; i < 7; ++i) {
        s.h.Step();
        speeds.push_back(s.Num(p, "hspd"));
        EXPECT_EQ(s.Global("flipped"), 1) << i;
        if (i < 2) {
            EXPECT_EQ(s.Num(p, "sprite_index"), 291) << i;
        }
    }
    EXPECT_EQ(speeds, (std::vector<double>{-1, -1, -1, -0.5, 0, 0, 0}));
    s.h.Hold(vk_left);
    s.h.Step();
    EXPECT_EQ(s.Global("flipped"), -1);
}

TEST(CombatDrawing, AnInvulnerablePlayerIsABlackSeeThroughShape) {
    Scene s(Scenario({{92, 168, "gametest_backdrop"}, {108, 168, "gametest_backdrop"}}));
    const int32_t p = s.Standing();
    s.h.Step();
    gametest::Frame f = s.h.CaptureFrame();
    // The backdrop clear of the shield, which the player raises at its side (x 109 to 116).
    const uint32_t backdrop = RoomPixel(f, 120, 180), player = RoomPixel(f, 100, 180);
    EXPECT_EQ(player, 0x40D050u);  // the first character's stand-in colour
    s.Set(p, "mc_clock", RValue(100.0));
    s.h.Step();
    f = s.h.CaptureFrame();
    const uint32_t shape = RoomPixel(f, 100, 180);
    for (int shift : {0, 8, 16}) {
        const double under = (backdrop >> shift) & 0xFF;
        EXPECT_NEAR((shape >> shift) & 0xFF, under * 0.3, 2) << shift;
    }
    EXPECT_EQ(RoomPixel(f, 120, 180), backdrop);
    // Climbing a rope it is not drawn at all.
    s.Set(p, "climb_up", RValue(true));
    s.h.Step();
    EXPECT_EQ(s.Num(p, "image_alpha"), 0);
    f = s.h.CaptureFrame();
    EXPECT_EQ(RoomPixel(f, 100, 180), backdrop);
}

// Where the health meter's hearts lie along a window row: the first and last column of their
// filled or empty red, -1 for none.
std::pair<int32_t, int32_t> HeartRun(gametest::Frame& f, int32_t row) {
    int32_t first = -1, last = -1;
    const auto near = [](uint32_t a, uint32_t b) {
        for (int32_t shift : {16, 8, 0})
            if (std::abs(static_cast<int32_t>(a >> shift & 0xFF) - static_cast<int32_t>(b >> shift & 0xFF)) > 24) return false;
        return true;
    };
    for (int32_t x = 0; x < f.width; ++x) {
        const uint32_t c = f.At(x, row) & 0xFFFFFF;
        if (near(c, assets::hud::kFilled & 0xFFFFFF) || near(c, assets::hud::kEmpty & 0xFFFFFF)) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return {first, last};
}

// The meter (frame health_amt of the sprite health_cap: a heart per two of maximum health, here
// three, their lobes' row 3 pixels below its top, the outline's column at its right end past
// their red) on the GUI, or in the room relative to the view
// while a fade runs; in window pixels. The 4:3 option narrows the GUI bar; the wide option widens the
// view. The GUI's size is read back: it outlives a run in this process.
TEST(CombatHealthBar, OnTheGuiOrInTheRoomWhileAFadeRuns) {
    struct Case {
        const char* name;
        bool fade, changed, wide;
        double offset;  // room bar: right of view_center_x; GUI bar: its width scale
    };
    const Case cases[] = {{"plain", false, false, false, 1},
                          {"4:3", false, true, false, 0.85},
                          {"fade", true, false, false, 32},
                          {"fade, wide", true, false, true, 10},
                          {"fade, 4:3", true, true, false, 40}};
    for (const Case& c : cases) {
        Scene s(Scenario());
        s.Standing();
        s.SetGlobal("camera_changed", RValue(c.changed));
        s.h.CallBuiltin("variable_instance_set",
                        {RValue(static_cast<double>(asset::obj_controller)), str("widescreen"), RValue(c.wide)});
        if (c.fade) s.Make(asset::obj_fade, 0, 0, 100);  // behind the player, barely begun
        s.h.Step();
        gametest::Frame f = s.h.CaptureFrame();
        const double width = real(s.h.CallBuiltin("sprite_get_width", {s.h.GlobalValue("health_cap")})) - 1;
        ASSERT_EQ(width, 3 * assets::hud::kHeartWidth);
        double left, right, row;
        if (c.fade) {
            const gametest::Camera cam = s.h.ViewCamera();
            const double scale = f.width / cam.width;
            left = (s.Global("view_center_x") + c.offset - cam.x) * scale;
            right = left + width * scale;
            row = (s.Global("view_center_y") + 27.5 - cam.y) * f.height / cam.height;
        } else {
            const double scale = f.width / real(s.h.CallBuiltin("display_get_gui_width"));
            left = 32 * scale;
            right = (32 + width * c.offset) * scale;
            row = 27.5 * f.height / real(s.h.CallBuiltin("display_get_gui_height"));
        }
        const auto [first, last] = HeartRun(f, static_cast<int32_t>(row));
        EXPECT_NEAR(first, left, 4) << c.name;
        EXPECT_NEAR(last + 1, right, 4) << c.name;
    }
}

// A fade in front of the room darkens the room's bar (and all else); a GUI bar would stay bright
// over it.
TEST(CombatHealthBar, NoGuiBarWhileAFadeRuns) {
    Scene s(Scenario());
    s.Standing();
    s.Make(asset::obj_fade, 0, 0, -1000);
    s.h.Step(20);
    ASSERT_EQ(s.Count("obj_fade"), 1u);
    gametest::Frame f = s.h.CaptureFrame();
    int32_t brightest = 0;
    for (int32_t y = 0; y < f.height; ++y)
        for (int32_t x = 0; x < f.width; ++x) brightest = std::max<int32_t>(brightest, f.At(x, y) & 0xFF);
    EXPECT_GT(brightest, 20);
    EXPECT_LT(brightest, 100);
}

// ---- the companions ----

TEST(CombatCompanions, TheBodyFollowsThePlayerAndCrouchesAStepLater) {
    Scene s(Scenario());
    const int32_t p = s.Standing();
    const std::vector<int32_t> bodies = s.All("obj_player_mask");
    ASSERT_EQ(bodies.size(), 1u);
    const int32_t body = bodies[0];
    EXPECT_EQ(s.Num(body, "depth"), -10);
    // It snaps in its Step, before the player's move of the End Step: a step behind a runner.
    s.h.Hold(vk_right);
    double before = s.Num(p, "x");
    for (int i = 0; i < 6; ++i) {
        s.h.Step();
        EXPECT_EQ(s.Num(body, "x"), before) << i;
        EXPECT_EQ(s.Num(body, "y"), kFloorY) << i;
        before = s.Num(p, "x");
    }
    s.h.Release(vk_right);
    s.h.Step(8);
    EXPECT_EQ(s.Num(body, "x"), s.Num(p, "x"));
    s.h.Hold(vk_down);
    s.h.Step();
    ASSERT_TRUE(s.Flag(p, "crouch"));
    EXPECT_EQ(s.Num(body, "mask_index"), asset::spr_player_standing);
    s.h.Step();
    EXPECT_EQ(s.Num(body, "mask_index"), asset::spr_player_crouching);
    EXPECT_EQ(s.Num(body, "sprite_index"), asset::spr_player_standing);
    EXPECT_EQ(s.Num(body, "bbox_top"), kFloorY - 32 + 14);
    s.h.Release(vk_down);
    s.Tap(vk_up);
    s.h.Step();
    EXPECT_EQ(s.Num(body, "mask_index"), asset::spr_player_standing);
}

TEST(CombatCompanions, TheClimbFigureStandsLeftOfALeftFacingPlayerAndLeavesWithTheClimb) {
    for (double facing : {1.0, -1.0}) {
        Scene s(Scenario({{84, 120, "gametest_rope_anchor"}}));
        const int32_t p = s.Standing();
        s.SetGlobal("flipped", RValue(facing));
        s.Set(p, "climb_up", RValue(true));
        s.h.Step();
        const int32_t figure = s.Make(asset::obj_player_climb, 100 - 12, kFloorY, -205);
        s.h.Step();
        EXPECT_EQ(s.Num(figure, "x"), facing > 0 ? 100 : 84) << facing;
        // The climbing player rises 2 pixels a step; the figure stands on it.
        EXPECT_EQ(s.Num(p, "y"), kFloorY - 4) << facing;
        EXPECT_EQ(s.Num(figure, "y"), kFloorY - 4) << facing;
        EXPECT_EQ(s.Num(figure, "sprite_index"), kLooks[0].ladderMarked) << facing;
        EXPECT_EQ(s.Num(p, "image_alpha"), 0) << facing;
        s.Set(p, "climb_up", RValue(false));
        s.h.Step(2);
        EXPECT_EQ(s.Count("obj_player_climb"), 0u) << facing;
    }
}

TEST(CombatCompanions, TheClimbFigureReachesTheTopOverTheAnchorAndTheRopesGo) {
    Scene s(Scenario({{100, 20, "gametest_rope_anchor"}}));
    const int32_t p = s.Standing();
    s.Set(p, "climb_up", RValue(true));
    s.Make(asset::obj_item_rope, 100, 60);
    s.Make(asset::obj_item_rope, 100, 80);
    const int32_t figure = s.Make(asset::obj_player_climb, 100, kFloorY, -205);
    s.h.Step();
    EXPECT_EQ(s.Num(figure, "sprite_index"), kLooks[0].ladderMarked);
    EXPECT_EQ(s.Count("obj_item_rope"), 2u);
    // The anchor just below the figure's feet, within 15 pixels.
    s.Set(s.All("gametest_rope_anchor").at(0), "y", RValue(kFloorY - 10));
    s.h.Step();
    EXPECT_EQ(s.Num(figure, "sprite_index"), kLooks[0].ladderEnd);
    EXPECT_EQ(s.Count("obj_item_rope"), 0u);
    EXPECT_EQ(s.Count("obj_player_climb"), 1u);
}

TEST(CombatEffects, SparksPlayTheirFramesOnceAndGo) {
    Scene s(Scenario());
    for (const char* spark : {"obj_block_fx", "obj_hurt"}) {
        const int32_t a = s.Make(s.h.Object(spark), 50, 50, -205), b = s.Make(s.h.Object(spark), 50, 50, -205);
        EXPECT_EQ(s.Num(a, "image_speed"), 0.3f);
        // Three frames at 0.3 a step, counted in single precision.
        int steps = 0;
        for (float frame = 0; frame < 3; frame += 0.3f) ++steps;
        s.h.Step(steps - 1);
        EXPECT_EQ(s.All(spark).size(), 2u) << spark;
        s.h.Step();
        EXPECT_EQ(s.All(spark).size(), 0u) << spark;
        (void)b;
    }
}

// The scatter shader swapped for one that shows its uniforms: red u_Random / 100, green
// u_Variation * 10.
constexpr const char* kUniformFragment = R"(#version 100
precision mediump float;
uniform float u_Random;
uniform float u_Variation;
void main() { gl_FragColor = vec4(u_Random / 100.0, u_Variation * 10.0, 0.0, 1.0); }
)";

TEST(CombatEffects, TheScatterExampleCountsItsTimeToAHundredThenStartsAgain) {
    GameSetup setup = Scenario();
    const auto base = setup.edit;
    setup.edit = [base](assets::AssetTable& t) {
        base(t);
        for (assets::ShaderRow& shader : t.shaders)
            if (shader.index == 0) shader.fragment = kUniformFragment;
    };
    Scene s(setup);
    const int32_t example = s.Make(asset::obj_invin_example, 100, 100);
    EXPECT_EQ(s.Num(example, "variation"), 1);
    EXPECT_EQ(s.Num(example, "time"), 0);
    const auto shown = [&] {
        gametest::Frame f = s.h.CaptureFrame();
        return std::pair<int32_t, int32_t>((f.At(2, 2) >> 16) & 0xFF, (f.At(2, 2) >> 8) & 0xFF);
    };
    s.h.Step();
    auto [red, green] = shown();
    EXPECT_NEAR(red, 255 / 100.0, 1);
    EXPECT_NEAR(green, 0.05 * 10 * 255, 1);
    EXPECT_EQ(s.Num(example, "variation"), 0.05);
    s.h.Step(99);
    EXPECT_EQ(shown().first, 255);
    s.h.Step();
    EXPECT_EQ(shown().first, 0);
    EXPECT_EQ(s.Num(example, "time"), 0);
    // Its surfaces go with it.
    const double surf = s.Num(example, "surf"), surf1 = s.Num(example, "surf1");
    s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(example))});
    for (double surface : {surf, surf1})
        EXPECT_FALSE(truth(s.h.CallBuiltin("surface_exists", {RValue(surface)}))) << surface;
}

TEST(CombatEffects, ScatterWithoutArgumentsLeavesTheErrorsToTheSurfaceBuiltins) {
    Scene s(Scenario());
    std::string error;
    s.h.CallScript("draw_surface_scatter", {}, &error);
    EXPECT_EQ(error, "surface_set_target argument 1 incorrect type (undefined) expecting a Number (VXGI32)");
    EXPECT_TRUE(s.h.Running());
}


// The companions as their Creates leave them: the body and the shield box still, the climbing
// figure animated at 0.2, the block spark at 0.3.
TEST(CombatCompanions, EachStartsWithItsOwnValues) {
    Scene s(Scenario());
    for (int32_t object : {asset::obj_player_mask, asset::obj_player_block_mask}) {
        const int32_t id = s.Make(object, 100, 150);
        EXPECT_EQ(s.Num(id, "hspd"), 0) << object;
        EXPECT_EQ(s.Num(id, "vspd"), 0) << object;
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(id))});
    }
    const int32_t climb = s.Make(asset::obj_player_climb, 100, 150);
    EXPECT_NEAR(s.Num(climb, "image_speed"), 0.2, 1e-6);
    const int32_t spark = s.Make(asset::obj_block_fx, 100, 150, -205);
    EXPECT_NEAR(s.Num(spark, "image_speed"), 0.3, 1e-6);
}

}  // namespace
}  // namespace combattest
