// The ground enemy kinds that take several hits, the rest of the one-hit kinds, the Gruskett,
// Vasquill and water enemy throwers, what they throw, and the spawners, in scenario rooms with a
// floor along y = 200. The player is its bare objects (the body and the shield placed by the test,
// none of them running code), so the player's state is what each test sets; the sword, glove and
// beam boxes and the bomb stay where a test puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game/fight_scene.h"
#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace groundenemiestest {
namespace {

using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;

constexpr const char* kRoom = "rm_room_6";
constexpr double kFloorY = gametest::kFightFloorY;
constexpr double kEnemyY = 188;  // an enemy standing on the floor (its origin at its centre)
constexpr int32_t kRoomWidth = 1200;

struct Options {
    std::string room = kRoom;
    bool audio = false;
    // The enemy parents' Begin and End Step removed: enemies stand where they are put, so a
    // behaviour script's own timing shows alone.
    bool still = false;
};

// A room with a floor along y = 200, the player's objects without code, the weapon boxes and the
// bomb without code, and a fade that stays until the test removes it.
GameSetup Scenario(std::vector<ScenarioInstance> instances = {}, Options o = {}) {
    gametest::FightRoom r;
    r.room = o.room;
    r.width = kRoomWidth;
    r.floorTo = kRoomWidth;
    r.audio = o.audio;
    r.bare.push_back(asset::obj_item_bomb);
    if (o.still) r.stepless = {asset::par_enemy, asset::par_fire_enemy, asset::par_ice_enemy};
    return gametest::FightSetup(std::move(instances), std::move(r));
}

class Scene : public gametest::FightScene {
public:
    explicit Scene(const GameSetup& setup = Scenario())
        : FightScene(setup, {
              {"game_over", RValue(false)}, {"health_amt", RValue(6.0)}, {"hero_mode", RValue(false)},
              {"attack", RValue(false)}, {"flipped", RValue(1.0)}, {"mc_clock", RValue(0.0)},
              {"on_ladder", RValue(false)}, {"hspd", RValue(0.0)}, {"hurtClock", RValue(0.0)},
              {"bomb_grounded", RValue(false)}, {"bomb_countdown", RValue(99.0)}, {"lanterntype", RValue(0.0)},
              {"quorvane", RValue(false)}, {"lumarec_lake_map9_key", RValue(false)}
          }) {}
};

// The window shows the view twice as large: a room pixel's colour.
uint32_t RoomPixel(gametest::Frame& f, double x, double y) {
    return f.At(2 * static_cast<int32_t>(x) + 1, 2 * static_cast<int32_t>(y) + 1) & 0xFFFFFF;
}

// ---- several hits ----

// A sword box that stays on the enemy while the player swings: one counted hit at once and one
// more each time the 20-step window has run out; the step after the last it dies, leaving one
// puff and its drop where it stood.
TEST(GroundEnemySeveralHits, TheSwordCountsOneHitPerWindowAndTheEnemyDiesAfterTheLast) {
    Scene s(Scenario());
    const int32_t e = s.Make(asset::obj_yervassil_l, 200, kEnemyY);
    const int32_t box = s.Make(asset::obj_player_attack, 0, 0);
    s.SetGlobal("attack", RValue(true));
    std::vector<double> health;
    double x = 0, y = 0;
    for (int step = 1; step <= 70 && s.Alive(e); ++step) {
        x = s.Num(e, "x");
        y = s.Num(e, "y");
        s.SwordOn(box, e);
        s.h.Step();
        if (s.Alive(e)) health.push_back(s.Num(e, "enemy_health"));
    }
    ASSERT_EQ(health.size(), 61u) << "it dies in the 62nd step";
    for (size_t i = 0; i < health.size(); ++i) EXPECT_EQ(health[i], i < 20 ? 3 : i < 40 ? 2 : i < 60 ? 1 : 0) << i;
    ASSERT_EQ(s.Count("obj_enemy_destroyed"), 1u);
    const std::vector<int32_t> drops = s.All("obj_rubie_5");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(s.Num(drops[0], "x"), x);
    EXPECT_EQ(s.Num(drops[0], "y"), y);
    EXPECT_EQ(s.Num(drops[0], "depth"), -200);
    // The sword counts nothing while the player does not swing.
    const int32_t other = s.Make(asset::obj_yervassil_l, 300, kEnemyY);
    s.SetGlobal("attack", RValue(false));
    s.SwordOn(box, other);
    s.h.Step();
    EXPECT_EQ(s.Num(other, "enemy_health"), 4);
}

// Weapons within the 30-pixel square: the glove empties the health (death comes next step), a
// bomb in flight kills at once whatever the health and fires the bomb, the beam takes one hit; a
// landed bomb and anything a pixel further do nothing, unless it touches: the glove's box reaches
// 24 pixels right of its origin, onto the enemy from 31 to its left.
TEST(GroundEnemySeveralHits, WeaponsInReach) {
    struct Case {
        const char* name;
        int32_t weapon;
        double dx, dy;
        bool grounded;
        double health;      // after the first step (-1: dead)
        bool deadNext;      // dead after the second step
        double countdown;   // the bomb's fuse after the first step
    };
    const Case cases[] = {
        {"glove at the corner", asset::obj_player_power_glove_attack, 30, 30, false, 0, true, 99},
        {"glove a pixel out", asset::obj_player_power_glove_attack, 31, 0, false, 4, false, 99},
        {"glove touching from a pixel out", asset::obj_player_power_glove_attack, -31, 0, false, 0, true, 99},
        {"bomb in flight", asset::obj_item_bomb, -30, -30, false, -1, true, 0},
        {"bomb a pixel out", asset::obj_item_bomb, 0, -31, false, 4, false, 99},
        {"landed bomb", asset::obj_item_bomb, 0, -10, true, 4, false, 99},
        {"beam", asset::obj_magic_sword_hurt, 20, -10, false, 3, false, 99},
    };
    for (const Case& c : cases) {
        Scene s(Scenario());
        const int32_t e = s.Make(asset::obj_yervassil_l, 200, kEnemyY);
        s.Make(c.weapon, 200 + c.dx, kEnemyY + c.dy);
        s.SetGlobal("bomb_grounded", RValue(c.grounded));
        s.h.Step();
        if (c.health < 0) {
            EXPECT_FALSE(s.Alive(e)) << c.name;
        } else {
            ASSERT_TRUE(s.Alive(e)) << c.name;
            EXPECT_EQ(s.Num(e, "enemy_health"), c.health) << c.name;
        }
        EXPECT_EQ(s.Global("bomb_countdown"), c.countdown) << c.name;
        s.h.Step();
        EXPECT_EQ(s.Alive(e), !c.deadNext) << c.name;
        EXPECT_EQ(s.Count("obj_enemy_destroyed"), c.deadNext ? 1u : 0u) << c.name;
        EXPECT_EQ(s.Count("obj_rubie_5"), c.deadNext ? 1u : 0u) << c.name;
        EXPECT_EQ(s.h.ErrorOutput(), "") << c.name;
    }
}

// Each kind under a sword that stays on it: the one-hit kinds die in the first step, the others
// in the step after their last counted hit, each leaving one puff and its own drop. The special
// bots drop the empty item like the other bots.
TEST(GroundEnemySeveralHits, EveryKindDiesToItsNumberOfHitsWithItsDrop) {
    struct Case {
        const char* object;
        int hits;
        const char* drop;  // nullptr: rolled (the larger coin on a roll of 5)
    };
    const Case cases[] = {
        {"obj_helvacor_r", 4, "obj_rubie_1"},       {"obj_helvacor_l", 4, "obj_rubie_1"},
        {"obj_ulgarraths_r", 8, "obj_rubie_10"},    {"obj_ulgarraths_l", 8, "obj_rubie_10"},
        {"obj_yervassil_r", 4, "obj_rubie_5"},      {"obj_vasquill_r", 6, "obj_rubie_1"},
        {"obj_vasquill_l", 6, "obj_rubie_1"},       {"obj_oskerrin_r", 1, nullptr},
        {"obj_oskerrin_l", 1, nullptr},             {"obj_kelbrin_r", 1, "obj_rubie_1"},
        {"obj_kelbrin_l", 1, "obj_rubie_1"},        {"obj_bots_r", 1, "par_collectable"},
        {"obj_bots_l", 1, "par_collectable"},       {"obj_bots_special_fendrosh_area_3", 1, "par_collectable"},
        {"obj_spindrax_r", 1, "obj_rubie_5"},       {"obj_spindrax_l", 1, "obj_rubie_5"},
        {"obj_zibbran_r", 1, "par_collectable"},    {"obj_zibbran_l", 1, "par_collectable"},
        {"obj_boars_l", 1, "par_collectable"},      {"obj_boars_r", 1, "par_collectable"},
        {"obj_gruskett_r", 1, "obj_rubie_5"},       {"obj_gruskett_l", 1, "obj_rubie_1"},
    };
    Scene s(Scenario());
    s.Player(1100);  // far away: the one-hit kinds test the sword only while a player exists
    const int32_t box = s.Make(asset::obj_player_attack, 0, 0);
    s.SetGlobal("attack", RValue(true));
    for (const Case& c : cases) {
        for (const char* gone :
             {"obj_enemy_destroyed", "obj_rubie_1", "obj_rubie_5", "obj_rubie_10", "par_collectable", "obj_hurt"})
            s.Destroy(s.h.Object(gone));
        const int32_t e = s.Make(s.h.Object(c.object), 400, kEnemyY);
        const std::string drop = c.drop ? c.drop : real(s.h.Var(e, "chance")) == 5 ? "obj_rubie_5" : "obj_rubie_1";
        const int expected = c.hits == 1 ? 1 : 20 * (c.hits - 1) + 2;
        int steps = 0;
        double x = 0;
        while (s.Alive(e) && steps < 200) {
            x = s.Num(e, "x");
            s.SwordOn(box, e);
            s.h.Step();
            ++steps;
        }
        EXPECT_EQ(steps, expected) << c.object;
        EXPECT_EQ(s.Count("obj_enemy_destroyed"), 1u) << c.object;
        const std::vector<int32_t> drops = s.All(drop.c_str());
        ASSERT_EQ(drops.size(), 1u) << c.object << " " << drop;
        EXPECT_EQ(s.Num(drops[0], "x"), x) << c.object;
        EXPECT_EQ(s.h.ErrorOutput(), "") << c.object;
    }
}

TEST(GroundEnemySeveralHits, APickupThatNamesNoObjectIsAScriptError) {
    Scene s(Scenario());
    const int32_t e = s.Make(asset::obj_yervassil_l, 200, kEnemyY);
    s.Set(e, "pickup", RValue(9999.0));
    s.Set(e, "enemy_health", RValue(0.0));
    s.h.Step();
    EXPECT_NE(s.h.ErrorOutput().find("Creating instance for non-existing object: 9999"), std::string::npos)
        << s.h.ErrorOutput();
}

// Two killing causes in one step: the walker dies at the start (its health ran out) and again to
// the bomb flying past it, a test by position; the thrower skips everything after its death but
// the shroud. Neither, once destroyed, touches the player it stands on.
TEST(GroundEnemySeveralHits, ADeathAtTheStartEndsTheThrowerStepButNotTheWalkers) {
    struct Case {
        const char* object;
        size_t puffs;
        double health;  // the player's after the step
    };
    const Case cases[] = {{"obj_yervassil_l", 2, 6}, {"obj_vasquill_r", 1, 6}};
    for (const Case& c : cases) {
        Scene s(Scenario());
        s.Player(200);
        const int32_t e = s.Make(s.h.Object(c.object), 200, kEnemyY);
        s.Set(e, "enemy_health", RValue(0.0));
        s.Make(asset::obj_item_bomb, 210, 178);
        s.h.Step();
        EXPECT_FALSE(s.Alive(e)) << c.object;
        EXPECT_EQ(s.Count("obj_enemy_destroyed"), c.puffs) << c.object;
        EXPECT_EQ(s.Count("obj_rubie_5") + s.Count("obj_rubie_1"), c.puffs) << c.object;
        EXPECT_EQ(s.Global("health_amt"), c.health) << c.object;
    }
}

// ---- the Vasquill's throws ----

// The player held ahead within 192 pixels: two rocks in every 240 steps, 22 steps apart, the
// Vasquill standing from the step after the pose begins until the timer reads 200.
TEST(GroundEnemyVasquill, ThrowsTwoRocksPerCycleAndStandsUntilTheReading200) {
    Options o;
    o.still = true;
    Scene s(Scenario({}, o));
    s.SetGlobal("health_amt", RValue(100.0));
    s.Player(250);
    const int32_t e = s.Make(asset::obj_vasquill_r, 100, kEnemyY);
    std::set<int32_t> seen;
    std::vector<int> rocks, standing;
    for (int step = 1; step <= 300; ++step) {
        s.h.Step();
        for (int32_t r : s.New("obj_vasquill_rock", seen)) {
            rocks.push_back(step);
            (void)r;
        }
        if (s.Num(e, "hspd") == 0) standing.push_back(step);
    }
    EXPECT_EQ(rocks, (std::vector<int>{13, 35, 253, 275}));
    ASSERT_FALSE(standing.empty());
    EXPECT_EQ(standing.front(), 7);
    EXPECT_EQ(std::count_if(standing.begin(), standing.end(), [](int k) { return k <= 41; }), 35);
    EXPECT_EQ(std::count(standing.begin(), standing.end(), 42), 0);
    // From the second cycle on it stands from the step the timer runs out.
    EXPECT_EQ(std::count_if(standing.begin(), standing.end(), [](int k) { return k > 41; }), 41);
}

// The left-walking Vasquill starts facing right: its first look for the player is to the right,
// and from its first drawn frame on it faces the way it walks; the cycle it started still throws.
TEST(GroundEnemyVasquill, TheLeftOneLooksRightFirst) {
    Options o;
    o.still = true;
    Scene s(Scenario({}, o));
    s.Player(250);
    const int32_t e = s.Make(asset::obj_vasquill_l, 100, kEnemyY);
    EXPECT_EQ(s.Num(e, "flipped"), 1);
    s.h.Step();
    EXPECT_TRUE(s.Flag(e, "on_level"));
    EXPECT_EQ(s.Alarm(e, 2), 240);
    EXPECT_EQ(s.Num(e, "flipped"), -1);
    EXPECT_EQ(s.Num(e, "sprite_index"), 170);
    s.h.Step();
    EXPECT_FALSE(s.Flag(e, "on_level"));
    std::set<int32_t> seen;
    std::vector<double> xs;
    for (int step = 3; step <= 40; ++step) {
        s.h.Step();
        for (int32_t r : s.New("obj_vasquill_rock", seen)) xs.push_back(s.Num(r, "xstart"));
    }
    EXPECT_EQ(xs, (std::vector<double>{95, 95}));
}

// ---- the thrown rock ----

TEST(GroundEnemyRock, FliesAtWhereThePlayerStoodAndStaysWithoutOne) {
    Scene s(Scenario());
    const int32_t still = s.Make(asset::obj_vasquill_rock, 60, 150);
    s.h.Step(5);
    EXPECT_EQ(s.Num(still, "x"), 60);
    EXPECT_EQ(s.Num(still, "y"), 150);
    s.Player(300);
    const int32_t rock = s.Make(asset::obj_vasquill_rock, 252, 236);  // 48 left of, 36 below the player
    s.Set(s.One("obj_player"), "x", RValue(100.0));  // the player moves on; the rock keeps its line
    s.h.Step(5);
    EXPECT_NEAR(s.Num(rock, "x"), 252 + 5 * 3.2, 1e-3);
    EXPECT_NEAR(s.Num(rock, "y"), 236 - 5 * 2.4, 1e-3);
    EXPECT_EQ(s.Num(rock, "speed"), 4);
}

// A rock on the body: what it costs in each mode and at each health, and the fade that takes it
// away first.
TEST(GroundEnemyRock, HitsTheBodyBlocksOnTheShieldAndGoesWithAFade) {
    struct Case {
        const char* name;
        double health;
        bool hero, fade, shield;
        double after;
        size_t hurt, block, hitSound, blockSound;
    };
    const Case cases[] = {
        {"hit", 6, false, false, false, 5, 1, 0, 1, 0},
        {"hero mode", 6, true, false, false, 4, 1, 0, 1, 0},
        {"no health left", 0, false, false, false, 0, 1, 0, 0, 0},
        {"fade", 6, false, true, false, 6, 0, 0, 0, 0},
        {"body and shield", 6, false, false, true, 5, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Options o;
        o.audio = true;
        Scene s(Scenario({}, o));
        s.Player(100);
        if (c.shield) s.Make(asset::obj_player_block_mask, 104, 208, -400);
        s.SetGlobal("health_amt", RValue(c.health));
        s.SetGlobal("hero_mode", RValue(c.hero));
        if (c.fade) s.Make(asset::obj_fade, 0, 0, -1000);
        s.Make(asset::obj_vasquill_rock, 100, 184);
        s.h.Step();
        EXPECT_EQ(s.N(asset::obj_vasquill_rock), 0u) << c.name;
        EXPECT_EQ(s.Global("health_amt"), c.after) << c.name;
        EXPECT_EQ(s.N(asset::obj_hurt), c.hurt) << c.name;
        EXPECT_EQ(s.N(asset::obj_block_fx), c.block) << c.name;
        EXPECT_EQ(s.Voices(asset::snd_hit), c.hitSound) << c.name;
        EXPECT_EQ(s.Voices(asset::snd_block), c.blockSound) << c.name;
    }
}

// ---- spears ----

// The falling spear flies level the way the stationary thrower it starts on faces, 4 pixels a
// step for 30 steps, then dives, its downward speed growing by 0.3 a step up to 4; on no thrower
// it hangs and drops straight.
TEST(GroundEnemySpear, FliesLevelForThirtyStepsThenDives) {
    struct Case {
        const char* thrower;  // nullptr: none
        double hspeed, flipped;
    };
    const Case cases[] = {{"obj_gruskett_throw_stat_l", -4, -1},
                          {"obj_gruskett_throw_stat_r", 4, 1},
                          {"obj_gruskett_throw_stat_r_lumarecKey", 4, 1},
                          {nullptr, 0, 1}};
    for (const Case& c : cases) {
        Options o;
        o.still = true;
        Scene s(Scenario({}, o));
        if (c.thrower) s.Make(s.h.Object(c.thrower), 200, 100);
        const int32_t spear = s.Make(asset::obj_spear, 195, 100, -200);
        EXPECT_EQ(s.Num(spear, "hspeed"), c.hspeed) << (c.thrower ? c.thrower : "none");
        EXPECT_EQ(s.Num(spear, "flipped"), c.flipped);
        EXPECT_FLOAT_EQ(static_cast<float>(s.Num(spear, "image_speed")), 0.2f);
        std::vector<double> vspeed;
        for (int step = 1; step <= 46; ++step) {
            s.h.Step();
            vspeed.push_back(s.Num(spear, "vspeed"));
        }
        EXPECT_EQ(s.Num(spear, "x"), 195 + 46 * c.hspeed);
        for (int step = 1; step <= 46; ++step) {
            const double want = step < 30 ? 0 : std::min(4.0, 0.3 * (step - 29));
            EXPECT_NEAR(vspeed[step - 1], want, 1e-5) << "step " << step;  // kept in single precision
        }
    }
}

// The walking spear takes a walking thrower's facing and flies at where the player stood.
TEST(GroundEnemySpear, TheWalkingSpearFliesAtThePlayer) {
    Options o;
    o.still = true;
    Scene s(Scenario({}, o));
    s.Player(150);
    s.Make(asset::obj_gruskett_walk_throw_l, 250, kEnemyY);
    const int32_t spear = s.Make(asset::obj_spear_walk, 245, 186, -200);
    EXPECT_EQ(s.Num(spear, "flipped"), -1);
    EXPECT_FLOAT_EQ(static_cast<float>(s.Num(spear, "image_speed")), 0.2f);
    EXPECT_EQ(s.Num(spear, "speed"), 4);
    EXPECT_NEAR(s.Num(spear, "direction"), 180 + std::atan2(14, 95) * 180 / M_PI, 1e-4);
    // Without a player it keeps still, facing right.
    s.Destroy(asset::obj_player);
    const int32_t idle = s.Make(asset::obj_spear_walk, 300, 100, -200);
    EXPECT_EQ(s.Num(idle, "speed"), 0);
    EXPECT_EQ(s.Num(idle, "flipped"), 1);
}

// A spear on the body hurts at any health of 0 or more, with the sound; on body and shield at
// once it hurts and is blocked.
TEST(GroundEnemySpear, HitsAtNoHealthLeftAndOnBodyAndShieldDoesBoth) {
    struct Case {
        const char* name;
        double health;
        bool hero, shield;
        double after;
        size_t block;
    };
    const Case cases[] = {{"no health left", 0, false, false, -1, 0},
                          {"hero mode", 6, true, false, 4, 0},
                          {"body and shield", 6, false, true, 5, 1}};
    for (int32_t object : {asset::obj_spear, asset::obj_spear_walk}) {
        for (const Case& c : cases) {
            Options o;
            o.audio = true;
            Scene s(Scenario({}, o));
            s.Player(100);
            if (c.shield) s.Make(asset::obj_player_block_mask, 104, 208, -400);
            s.SetGlobal("health_amt", RValue(c.health));
            s.SetGlobal("hero_mode", RValue(c.hero));
            s.Make(object, 100, 184, -200);
            s.h.Step();
            EXPECT_EQ(s.N(object), 0u) << c.name;
            EXPECT_EQ(s.Global("health_amt"), c.after) << c.name;
            EXPECT_EQ(s.N(asset::obj_hurt), 1u) << c.name;
            EXPECT_EQ(s.N(asset::obj_block_fx), c.block) << c.name;
            EXPECT_EQ(s.Voices(asset::snd_hit), 1u) << c.name;
            EXPECT_EQ(s.Voices(asset::snd_block), c.block) << c.name;
        }
    }
}

// ---- the water enemy ----

// A player held in its 184-pixel line is thrown at 12 steps after entering it and every 240 steps
// after, the rock made at (x - 5, y) whichever way it faces; touching it costs nothing.
TEST(GroundEnemyWater, ThrowsEveryCycleFromTheSamePointAndDoesNotHurtByTouch) {
    struct Case {
        const char* object;
        double playerX;
    };
    const Case cases[] = {{"obj_quimbrel_r", 400}, {"obj_quimbrel_l", 200}};
    for (const Case& c : cases) {
        Scene s(Scenario());
        s.Player(c.playerX);
        const int32_t e = s.Make(s.h.Object(c.object), 300, kEnemyY);
        std::set<int32_t> seen;
        std::vector<int> rocks;
        std::vector<double> xs;
        for (int step = 1; step <= 260; ++step) {
            s.h.Step();
            for (int32_t r : s.New("obj_quimbrel_rock", seen)) {
                rocks.push_back(step);
                xs.push_back(s.Num(r, "xstart"));
                EXPECT_EQ(s.Num(r, "ystart"), kEnemyY);
            }
        }
        EXPECT_EQ(rocks, (std::vector<int>{13, 253})) << c.object;
        EXPECT_EQ(xs, (std::vector<double>{295, 295})) << c.object;
        // Touching it costs nothing.
        s.Destroy(asset::obj_quimbrel_rock);
        const double health = s.Global("health_amt");
        s.Set(s.One("obj_player"), "x", RValue(300.0));
        s.Set(s.One("obj_player_mask"), "x", RValue(300.0));
        s.h.Step(5);
        EXPECT_EQ(s.Global("health_amt"), health) << c.object;
        EXPECT_TRUE(s.Alive(e));
    }
}

// In a step without a player no mark of the timer acts: the rock due then is not thrown.
TEST(GroundEnemyWater, NoRockAtTheMarkWithoutAPlayer) {
    Scene s(Scenario());
    s.Player(400);
    s.Make(asset::obj_quimbrel_r, 300, kEnemyY);
    s.h.Step(12);
    s.Destroy(asset::obj_player);
    s.h.Step(2);
    EXPECT_EQ(s.N(asset::obj_quimbrel_rock), 0u);
}

// ---- the Gruskett ----

TEST(GroundEnemyGruskett, TheRightWalkerWalksAtOnePixelFromItsFirstStep) {
    Scene s(Scenario());
    const int32_t e = s.Make(asset::obj_gruskett_r, 200, kEnemyY);
    EXPECT_EQ(s.Num(e, "hspd"), 0.5);
    EXPECT_EQ(s.Num(e, "phspd"), 0.5);
    std::vector<double> xs;
    for (int step = 0; step < 4; ++step) {
        s.h.Step();
        xs.push_back(s.Num(e, "x"));
    }
    EXPECT_EQ(xs, (std::vector<double>{201, 202, 203, 204}));
    EXPECT_EQ(s.Num(e, "phspd"), 1);
    EXPECT_EQ(s.Num(e, "flipped"), 1);
    const int32_t l = s.Make(asset::obj_gruskett_l, 300, kEnemyY);
    s.h.Step();
    EXPECT_EQ(s.Num(l, "phspd"), -1);
    EXPECT_EQ(s.Num(l, "x"), 299);
}

// The key guard: gone before its first step once the key is taken; killed, it leaves the key; the
// key found taken while it lives removes it at the end of its next Step, which still throws.
TEST(GroundEnemyGruskett, TheKeyGuard) {
    {
        Scene s(Scenario());
        s.SetGlobal("lumarec_lake_map9_key", RValue(true));
        s.Make(asset::obj_gruskett_throw_stat_r_lumarecKey, 200, kEnemyY);
        EXPECT_EQ(s.N(asset::obj_gruskett_throw_stat_r_lumarecKey), 0u);
        s.h.Step();
        EXPECT_EQ(s.N(asset::obj_enemy_destroyed), 0u);
        EXPECT_EQ(s.N(asset::obj_key_lumarec_lake_map9), 0u);
    }
    {
        Scene s(Scenario());
        const int32_t e = s.Make(asset::obj_gruskett_throw_stat_r_lumarecKey, 200, kEnemyY);
        s.Make(asset::obj_bomb_radius, 200, 190);
        s.h.Step();
        EXPECT_FALSE(s.Alive(e));
        EXPECT_EQ(s.N(asset::obj_key_lumarec_lake_map9), 1u);
    }
    {
        Options o;
        o.still = true;
        Scene s(Scenario({}, o));
        s.Player(300);
        const int32_t e = s.Make(asset::obj_gruskett_throw_stat_r_lumarecKey, 200, kEnemyY);
        s.h.Step(12);
        s.SetGlobal("lumarec_lake_map9_key", RValue(true));
        s.h.Step();
        EXPECT_FALSE(s.Alive(e));
        EXPECT_EQ(s.N(asset::obj_spear), 1u) << "its last Step still throws";
        EXPECT_EQ(s.N(asset::obj_enemy_destroyed), 0u);
        EXPECT_EQ(s.N(asset::obj_key_lumarec_lake_map9), 0u);
    }
}

// ---- drawing ----

// The looks by colour at the enemy's middle: the dark rooms' rule, decided at creation or every
// step, and the alternative looks of the oskerrin.
TEST(GroundEnemyDrawing, DarkRoomsHideByTheLanternAndTheLooksFollowThePresentation) {
    struct Case {
        const char* name;
        const char* room;
        const char* object;
        double lanternAtCreation, lanternLater;
        bool shownFirst, shownLater;
    };
    const Case cases[] = {
        {"gruskett in the palace's fifth room", "maldoviq_palace_map5", "obj_gruskett_l", 2, 3, false, false},
        {"gruskett with the lantern", "maldoviq_palace_map5", "obj_gruskett_l", 3, 2, true, true},
        {"gruskett elsewhere", "maldoviq_palace_map4", "obj_gruskett_l", 2, 2, true, true},
        {"spindrax follows the lantern", "maldoviq_palace_map3", "obj_spindrax_r", 2, 3, false, true},
        {"spindrax goes dark again", "maldoviq_palace_map3", "obj_spindrax_r", 3, 1, true, false},
        {"ulgarraths decides once", "maldoviq_palace_map2", "obj_ulgarraths_r", 2, 3, false, false},
        {"left spindrax decides once", "maldoviq_palace_map7", "obj_spindrax_l", 3, 0, true, true},
    };
    for (const Case& c : cases) {
        Options o;
        o.room = c.room;
        o.still = true;
        Scene s(Scenario({}, o));
        s.SetGlobal("lanterntype", RValue(c.lanternAtCreation));
        const int32_t e = s.Make(s.h.Object(c.object), 200, kEnemyY);
        s.h.Step();
        gametest::Frame f = s.h.CaptureFrame();
        const uint32_t ground = RoomPixel(f, 250, 188);
        EXPECT_EQ(RoomPixel(f, 200, 188) != ground, c.shownFirst)
            << c.name << " alpha " << s.Num(e, "image_alpha") << " pixel " << RoomPixel(f, 200, 188) << " ground " << ground;
        s.SetGlobal("lanterntype", RValue(c.lanternLater));
        s.h.Step();
        f = s.h.CaptureFrame();
        EXPECT_EQ(RoomPixel(f, 200, 188) != ground, c.shownLater) << c.name;
        EXPECT_TRUE(s.Alive(e));
    }
}

TEST(GroundEnemyDrawing, TheOskerrinLooksSwitchWithThePresentationAtTheNextFrame) {
    Options o;
    o.still = true;
    Scene s(Scenario({}, o));
    s.Make(asset::obj_oskerrin_r, 200, kEnemyY);
    s.h.Step();
    gametest::Frame f = s.h.CaptureFrame();
    EXPECT_EQ(RoomPixel(f, 200, 188), 0xE06060u);  // walking, first presentation
    s.SetGlobal("quorvane", RValue(true));
    s.h.Step();
    f = s.h.CaptureFrame();
    EXPECT_EQ(RoomPixel(f, 200, 188), 0xF63737u);  // the second presentation's look, in the enemies' reds
}

// A standing enemy keeps its last facing: a boar that walks into the player and stands there
// still faces the way it walked, though both start facing against their walk.
TEST(GroundEnemyDrawing, AStoppedWalkerKeepsItsFacing) {
    for (double side : {1.0, -1.0}) {
        Scene s(Scenario());
        const int32_t e = s.Make(side > 0 ? asset::obj_boars_r : asset::obj_boars_l, 200 - 10 * side, kEnemyY);
        EXPECT_EQ(s.Num(e, "flipped"), -side);
        s.Player(200 + 14 * side);
        std::vector<double> flipped;
        for (int step = 0; step < 30; ++step) {
            s.h.Step();
            flipped.push_back(s.Num(e, "flipped"));
        }
        EXPECT_EQ(s.Num(e, "hspd"), 0) << side;
        EXPECT_EQ(s.Num(e, "x"), 200) << side;
        EXPECT_EQ(flipped, (std::vector<double>(30, side))) << side;
    }
}

// ---- spawners ----

struct Spawned {
    int32_t object;
    double x, y;
};

// What the spawners made, kind by kind, where each was made.
std::vector<Spawned> Group(Scene& s) {
    std::vector<Spawned> out;
    for (const char* kind : {"obj_fenwyse_r", "obj_fenwyse_throw_stat_l", "obj_fenwyse_throw_stat_r", "obj_gruskett_r",
                             "obj_gruskett_throw_stat_r_lumarecKey", "obj_helvacor_r"})
        for (int32_t id : s.All(kind)) {
            EXPECT_EQ(s.Num(id, "depth"), -200) << kind;
            out.push_back({s.h.Object(kind), s.Num(id, "xstart"), s.Num(id, "ystart")});
        }
    return out;
}

bool operator==(const Spawned& a, const Spawned& b) { return a.object == b.object && a.x == b.x && a.y == b.y; }

// With no marker a in the room a spawner makes its group in the first step, once.
TEST(GroundEnemySpawners, WithoutMarkerATheGroupComesInTheFirstStepOnce) {
    struct Case {
        const char* spawner;
        std::vector<Spawned> group;
    };
    const std::vector<Case> cases = {
        {"enemy_spawn_ferrowyn_1",
         {{asset::obj_fenwyse_r, 100, 170},
          {asset::obj_fenwyse_throw_stat_l, 788, 176},
          {asset::obj_fenwyse_throw_stat_l, 992, 176}}},
        {"enemy_spawn_ferrowyn_2", {{asset::obj_fenwyse_throw_stat_r, 128, 176}}},
        {"enemy_spawn_ferrowyn_3", {{asset::obj_fenwyse_r, 760, 107}, {asset::obj_fenwyse_throw_stat_l, 1004, 167}}},
        {"enemy_spawn_lumarec1", {{asset::obj_gruskett_r, 193, 128}}},
        {"enemy_spawn_lumarec2", {{asset::obj_gruskett_throw_stat_r_lumarecKey, 62, 189}}},
        {"enemy_spawn_maldoviq_1", {{asset::obj_helvacor_r, 102, 158}}},
        {"enemy_spawn_parent", {}},
    };
    for (const Case& c : cases) {
        Options o;
        o.still = true;
        Scene s(Scenario({{0, 0, c.spawner}}, o));
        std::vector<Spawned> group = Group(s);
        EXPECT_EQ(group, c.group) << c.spawner;
        // Killing what came brings nothing new.
        for (int32_t id : s.All("par_enemy")) s.h.CallBuiltin("instance_destroy", {RValue(id)});
        s.h.Step(3);
        EXPECT_TRUE(s.All("par_enemy").empty()) << c.spawner;
        const int32_t spawner = s.One(c.spawner);
        EXPECT_TRUE(s.Flag(spawner, "created_a") && s.Flag(spawner, "created_b") && s.Flag(spawner, "created_c"));
    }
}

// Markers: a touched marker b or c makes nothing; every marker a must be touched, and the group
// comes in the step of the last touch or the next, as the spawner steps after the markers or
// before them.
TEST(GroundEnemySpawners, TheGroupWaitsForEveryMarkerA) {
    Options o;
    o.still = true;
    Scene s(Scenario({{0, 0, "enemy_spawn_ferrowyn_2"},
                      {592, 184, "enemy_spawn_trigger_b"},
                      {592, 184, "enemy_spawn_trigger_c"},
                      {292, 184, "enemy_spawn_trigger_a"},
                      {892, 184, "enemy_spawn_trigger_a"}},
                     o));
    EXPECT_EQ(s.Count("obj_fenwyse_throw_stat_r"), 0u);
    const int32_t player = s.Player(600);
    const int32_t mask = s.One("obj_player_mask");
    s.h.Step();
    EXPECT_EQ(s.Count("enemy_spawn_trigger_b") + s.Count("enemy_spawn_trigger_c"), 0u);
    EXPECT_EQ(s.Count("obj_fenwyse_throw_stat_r"), 0u);
    for (double x : {300.0, 900.0}) {
        s.Set(player, "x", RValue(x));
        s.Set(mask, "x", RValue(x));
        s.h.Step();
    }
    EXPECT_EQ(s.Count("enemy_spawn_trigger_a"), 0u);
    const bool after = asset::enemy_spawn_ferrowyn_2 > asset::enemy_spawn_trigger_a;
    EXPECT_EQ(s.Count("obj_fenwyse_throw_stat_r"), after ? 1u : 0u);
    s.h.Step();
    EXPECT_EQ(s.Count("obj_fenwyse_throw_stat_r"), 1u);
}


// ---- the rows of the walkers ----

// Each walker as its Create leaves it: its first way and facing, its hits and drop, the gravity
// of every walker, no attack pending.
TEST(GroundEnemyRows, EachWalkerStartsWithTheValuesOfItsKind) {
    struct Row {
        const char* object;
        double hspd, flipped;
        double health;  // 0: one hit kills
        int32_t pickup;  // -1: a roll between the five and the one
    };
    const Row rows[] = {
        {"obj_helvacor_r", 1, -1, 4, asset::obj_rubie_1},
        {"obj_helvacor_l", -1, -1, 4, asset::obj_rubie_1},
        {"obj_oskerrin_r", 1, -1, 0, -1},
        {"obj_oskerrin_l", -1, 1, 0, -1},
        {"obj_kelbrin_r", 1, -1, 0, asset::obj_rubie_1},
        {"obj_kelbrin_l", -1, 1, 0, asset::obj_rubie_1},
        {"obj_ulgarraths_r", 1, -1, 8, asset::obj_rubie_10},
        {"obj_ulgarraths_l", -1, -1, 8, asset::obj_rubie_10},
        {"obj_bots_r", 1, -1, 0, 478},
        {"obj_bots_l", -1, 1, 0, 478},
        {"obj_spindrax_r", 1, -1, 0, asset::obj_rubie_5},
        {"obj_spindrax_l", -1, 1, 0, asset::obj_rubie_5},
        {"obj_zibbran_r", 1, -1, 0, 478},
        {"obj_zibbran_l", -1, 1, 0, 478},
        {"obj_yervassil_r", 1, -1, 4, asset::obj_rubie_5},
        {"obj_boars_l", -1, 1, 0, 478},
    };
    Scene s;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.object);
        const int32_t id = s.Make(s.h.Object(r.object), 300, kEnemyY);
        EXPECT_NEAR(s.Num(id, "image_speed"), 0.1, 1e-6);
        EXPECT_EQ(s.Num(id, "hspd"), r.hspd);
        EXPECT_EQ(s.Num(id, "phspd"), r.hspd);
        EXPECT_EQ(s.Num(id, "vspd"), 0);
        EXPECT_EQ(s.Num(id, "flipped"), r.flipped);
        EXPECT_TRUE(s.Flag(id, "can_attack"));
        EXPECT_FALSE(s.Flag(id, "is_attacking"));
        EXPECT_EQ(s.Num(id, "S_GRAVITY"), 0.3);
        EXPECT_EQ(s.Num(id, "S_MAX_V"), 4.0);
        if (r.health) {
            EXPECT_EQ(s.Num(id, "enemy_health"), r.health);
            EXPECT_EQ(s.Num(id, "hit_clock"), 0);
        }
        const double pickup = s.Num(id, "pickup");
        if (r.pickup < 0) {
            EXPECT_TRUE(pickup == asset::obj_rubie_5 || pickup == asset::obj_rubie_1) << pickup;
        } else {
            EXPECT_EQ(pickup, r.pickup);
        }
        s.Destroy(id);
    }
}


// ---- the missiles' first steps ----

// The aimed missiles of the enemies from their creation: animated at 0.2 and 4 pixels a step along
// the line to where the player stands (from (300, 150) to (100, 200): 200 left and 50 down, a
// length of 206.155, so -3.8806 and 0.9701 a step); without a player they stay where they are made.
TEST(GroundEnemyMissiles, EachAimedMissileLeavesAtFourTowardThePlayer) {
    const char* const missiles[] = {"obj_axe", "obj_boomerang", "obj_vasquill_rock", "obj_quimbrel_rock",
                                    "obj_fire_oskerrin_fire"};
    Scene s;
    for (const char* m : missiles) {
        if (std::string(m) == "obj_quimbrel_rock") continue;  // its makers make it only with a player
        SCOPED_TRACE(m);
        const int32_t id = s.Make(s.h.Object(m), 300, 150, -200);
        EXPECT_EQ(s.Num(id, "speed"), 0);
        s.h.Step();
        EXPECT_EQ(s.Num(id, "x"), 300);
        EXPECT_EQ(s.Num(id, "y"), 150);
        s.Destroy(id);
    }
    s.Player(100);
    for (const char* m : missiles) {
        SCOPED_TRACE(m);
        const int32_t id = s.Make(s.h.Object(m), 300, 150, -200);
        EXPECT_NEAR(s.Num(id, "image_speed"), 0.2, 1e-6);
        EXPECT_NEAR(s.Num(id, "speed"), 4, 1e-4);
        EXPECT_NEAR(s.Num(id, "hspeed"), -3.8806, 1e-3);
        EXPECT_NEAR(s.Num(id, "vspeed"), 0.9701, 1e-3);
        s.h.Step();
        EXPECT_NEAR(s.Num(id, "x"), 300 - 3.8806, 1e-3);
        EXPECT_NEAR(s.Num(id, "y"), 150 + 0.9701, 1e-3);
        s.Destroy(id);
    }
}

}  // namespace
}  // namespace groundenemiestest
