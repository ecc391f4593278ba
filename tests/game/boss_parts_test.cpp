// The bosses' first steps from their creation, in a room with a floor along y = 200: the
// animation speed each one sets, the look its first frame shows, the stone heads' glide, a pacing
// boss standing through its pause, how far the dragon's free head sees and how long its bite pose
// lasts, where each boss's throw leaves from and how long Thraxivar's throwing pose lasts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/fight_scene.h"
#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace bosspartstest {
namespace {

using gametest::GameSetup;

constexpr double kFloorY = gametest::kFightFloorY;

GameSetup Room() {
    gametest::FightRoom r;
    r.bare.insert(r.bare.end(), {asset::obj_shroud_throwable, asset::obj_bomb_radius, asset::obj_item_bomb});
    return gametest::FightSetup({}, std::move(r));
}

class Scene : public gametest::FightScene {
public:
    Scene()
        : FightScene(Room(), {
              {"game_over", RValue(false)}, {"hero_mode", RValue(false)}, {"health_amt", RValue(6.0)},
              {"attack", RValue(false)}, {"flipped", RValue(1.0)}, {"bomb_grounded", RValue(false)},
              {"bomb_countdown", RValue(50.0)}, {"on_ladder", RValue(false)}, {"hspd", RValue(0.0)},
              {"hurtClock", RValue(0.0)}, {"shieldtype", RValue(1.0)}, {"lanterntype", RValue(3.0)},
              {"witches_dead", RValue(false)}, {"vorlisk_dead", RValue(false)}, {"varkhelm_dead", RValue(false)},
              {"sethrawn_dead", RValue(false)}, {"salvenor_map4_key", RValue(false)},
              {"quelmancer_dead", RValue(false)}, {"thraxivar_dead", RValue(false)},
              {"item_unlocked_heat_crystal", RValue(false)}, {"maldoviq_palace_map5_key", RValue(false)},
              {"lumarec_lake_map10_key", RValue(false)}, {"maldoviq_palace_map9_key", RValue(false)}
          }) {}
};

// After the first step: the animation speed that creation left and the sprite the first frame
// chose (a pause that starts in the first step shows the pause look; the Quelmancer's first pause
// waits 240 steps; a witch that is not throwing stands in her own look).
TEST(BossLooks, EachAnimatesAtItsOwnSpeedAndShowsItsFirstLook) {
    struct Case {
        int32_t object;
        double y;
        double imageSpeed;
        int32_t sprite;  // -1: drawn without setting its sprite
    };
    const Case cases[] = {
        {asset::obj_witch_a, kFloorY, 0.1, asset::spr_witch_a_move},
        {asset::obj_witch_b, kFloorY, 0.1, asset::spr_witch_b_stand},
        {asset::obj_witch_c, kFloorY, 0.1, asset::spr_witch_c_stand},
        {asset::obj_vorlisk, 100, 0.05, asset::spr_vorlisk_pause},
        {asset::obj_noctivel, 100, 0.05, asset::spr_noctivel_hover},
        {asset::obj_iron_varkhelm, kFloorY, 0.05, asset::spr_varkhelm_pause},
        {asset::obj_sethrawn, kFloorY, 0.05, asset::spr_sethrawn_pause},
        {asset::obj_quelmancer, 100, 0.05, asset::spr_quelmancer_move},
        {asset::obj_thraxivar, kFloorY, 0.05, asset::spr_thraxivar_pause},
        {asset::obj_triskarn, kFloorY, 0.05, -1},
        {asset::obj_triskarn_head_l, 60, 0.1, asset::spr_triskarn_head},
        {asset::obj_triskarn_head_shoot_l, 60, 0.1, asset::spr_triskarn_head},
        {asset::obj_triskarn_head_shoot_r, 60, 0.1, asset::spr_triskarn_head},
    };
    for (const Case& c : cases) {
        Scene s;
        const int32_t boss = s.Make(c.object, 200, c.y);
        s.h.Step();
        // The runtime keeps the animation speed in single precision.
        EXPECT_FLOAT_EQ(static_cast<float>(s.Num(boss, "image_speed")), static_cast<float>(c.imageSpeed)) << c.object;
        if (c.sprite >= 0) {
            EXPECT_EQ(s.Num(boss, "sprite_index"), c.sprite) << c.object;
        }
    }
}

// The stone heads glide along their paths at 2 pixels a step until their first pose.
TEST(BossLooks, TheStoneHeadsGlideAtTwo) {
    for (int32_t head : {asset::obj_stone_head_a, asset::obj_stone_head_b}) {
        Scene s;
        const int32_t h = s.Make(head, 200, 100);
        for (int step = 1; step <= 10; ++step) {
            s.h.Step();
            EXPECT_EQ(s.Num(h, "path_speed"), 2) << head << " step " << step;
        }
    }
}

// The free head's sight lines run 384 pixels to either side of it: a player 350 pixels to its left
// is on them, and the head flies level.
TEST(TriskarnHeads, TheFreeHeadSeesThreeHundredAndEightyFourPixelsAside) {
    Scene s;
    s.Player(20);  // the body spans x 13 to 26, y 168 to 199
    const int32_t head = s.Make(asset::obj_triskarn_head_l, 370, 175);
    s.h.Step(2);
    EXPECT_TRUE(s.Flag(head, "line_sight"));
    EXPECT_EQ(s.Num(head, "y"), 175);
    EXPECT_EQ(s.Num(head, "x"), 366);
}

// A pause stops a pacing boss where it stands from the pause's second step (the first frame shows
// the pause look) to its end; on a turn marker the pause does not run down.
TEST(BossPauses, APacingBossStandsThroughItsPauseAndAMarkerHoldsIt) {
    {
        Scene s;
        const int32_t v = s.Make(asset::obj_vorlisk, 200, 100);
        std::vector<double> xs;
        for (int step = 1; step <= 125; ++step) {
            s.h.Step();
            xs.push_back(s.Num(v, "x"));
        }
        EXPECT_EQ(xs[0], 201);  // the first step still moves it
        for (int step = 2; step <= 120; ++step) EXPECT_EQ(xs[static_cast<size_t>(step - 1)], 201) << step;
        EXPECT_NE(xs[124], 201);
    }
    {
        Scene s;
        const int32_t v = s.Make(asset::obj_vorlisk, 200, 100);
        s.Make(asset::obj_turn_marker, 200, 84);
        for (int step = 1; step <= 10; ++step) {
            s.h.Step();
            EXPECT_EQ(s.Num(v, "displayClock"), 120) << step;
        }
    }
}

// The free head's bite holds its attack pose for 15 steps: the bite's step and the 14 after it.
TEST(TriskarnHeads, TheBitePoseLastsFifteenSteps) {
    Scene s;
    s.Player(200);
    const int32_t head = s.Make(asset::obj_triskarn_head_l, 200, 185);
    std::vector<int> posed;
    for (int step = 1; step <= 40; ++step) {
        s.Set(head, "x", RValue(200.0));
        s.Set(head, "y", RValue(185.0));
        s.h.Step();
        if (s.Flag(head, "is_attacking")) posed.push_back(step);
    }
    ASSERT_EQ(posed.size(), 15u);
    EXPECT_EQ(posed.front(), 1);
    EXPECT_EQ(posed.back(), 15);
}

// The Quelmancer's fire leaves from 8 pixels above its origin and rises from there.
TEST(Quelmancer, ItsFireLeavesFromAboveIt) {
    Scene s;
    const int32_t q = s.Make(asset::obj_quelmancer, 200, 100);
    for (int step = 1; step <= 160 && s.N(asset::obj_quelmancer_fire) == 0; ++step) s.h.Step();
    ASSERT_EQ(s.N(asset::obj_quelmancer_fire), 1u);
    const int32_t fire = s.One("obj_quelmancer_fire");
    EXPECT_EQ(s.Num(fire, "y"), 92);
    EXPECT_EQ(s.Num(q, "y"), 100);
    s.h.Step();
    EXPECT_EQ(s.Num(fire, "y"), 91);
}

// Thraxivar holds its throwing pose from its first fire (step 172, its clock at 128) until its
// clock reaches 70 (step 230).
TEST(Thraxivar, HoldsItsThrowingPoseFromTheFirstFireToItsClockAtSeventy) {
    Scene s;
    const int32_t t = s.Make(asset::obj_thraxivar, 200, kFloorY);
    std::vector<int> posed;
    for (int step = 1; step <= 300; ++step) {
        s.h.Step();
        if (s.Flag(t, "throwing")) posed.push_back(step);
    }
    ASSERT_EQ(posed.size(), 58u);
    EXPECT_EQ(posed.front(), 172);
    EXPECT_EQ(posed.back(), 229);
}

// Where each boss's first throw leaves from, against the boss's place in the step that makes it
// (no player: nothing is aimed, so the shot stays where it was made).
TEST(BossThrows, EachLeavesFromItsOwnPointOfTheBoss) {
    struct Case {
        int32_t boss, shot;
        const char* shotName;
        double y, dx, dy;
    };
    const Case cases[] = {
        {asset::obj_witch_a, asset::obj_witch_fireball, "obj_witch_fireball", kFloorY, 0, 0},
        {asset::obj_noctivel, asset::obj_noctivel_ray, "obj_noctivel_ray", 100, 0, 0},
        {asset::obj_vorlisk, asset::obj_vorlisk_fireball, "obj_vorlisk_fireball", 100, 0, 0},
        {asset::obj_druvane, asset::obj_druvane_fire, "obj_druvane_fire", kFloorY, 0, -8},
        {asset::obj_thraxivar, asset::obj_thraxivar_fire, "obj_thraxivar_fire", kFloorY, 0, -8},
    };
    for (const Case& c : cases) {
        Scene s;
        const int32_t boss = s.Make(c.boss, 200, c.y);
        double x0 = 0, y0 = 0;
        for (int step = 1; step <= 400 && s.N(c.shot) == 0; ++step) {
            x0 = s.Num(boss, "x");
            y0 = s.Num(boss, "y");
            s.h.Step();
        }
        ASSERT_EQ(s.N(c.shot), 1u) << c.boss;
        const int32_t shot = s.One(c.shotName);
        EXPECT_EQ(s.Num(shot, "x") - x0, c.dx) << c.boss;
        EXPECT_EQ(s.Num(shot, "y") - y0, c.dy) << c.boss;
    }
}

}  // namespace
}  // namespace bosspartstest
