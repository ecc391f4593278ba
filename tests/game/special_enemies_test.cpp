// The fire Oskerrin walker and stationary thrower with their fireball, the stationary Vasquill and
// the two hands, in a scenario room with a floor along y = 200. The player is its bare objects
// (the body, and the shield where a test places it, none of them running code), so the player's
// state is what each test sets; the weapon boxes and the bomb stay where a test puts them.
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

namespace specialenemiestest {
namespace {

using gametest::GameSetup;
using gametest::ScenarioInstance;

constexpr const char* kRoom = "rm_room_6";
constexpr double kFloorY = gametest::kFightFloorY;
constexpr double kEnemyY = 188;  // an enemy standing on the floor (its origin at its centre)
constexpr int32_t kRoomWidth = 1200;

struct Options {
    bool audio = false;
    // The enemy parents' Begin and End Step removed: enemies stand where they are put, so their
    // own timing shows alone.
    bool still = false;
    bool floor = true;
};

GameSetup Scenario(std::vector<ScenarioInstance> instances = {}, Options o = {}) {
    gametest::FightRoom r;
    r.room = kRoom;
    r.width = kRoomWidth;
    r.floorTo = o.floor ? kRoomWidth : 0;
    r.audio = o.audio;
    r.bare.insert(r.bare.end(), {asset::obj_item_bomb, asset::obj_shroud_throwable});
    if (o.still) r.stepless = {asset::par_enemy, asset::par_fire_enemy};
    return gametest::FightSetup(std::move(instances), std::move(r));
}

class Scene : public gametest::FightScene {
public:
    explicit Scene(const GameSetup& setup = Scenario())
        : FightScene(setup, {
              {"game_over", RValue(false)}, {"health_amt", RValue(6.0)}, {"hero_mode", RValue(false)},
              {"attack", RValue(false)}, {"flipped", RValue(1.0)}, {"mc_clock", RValue(0.0)},
              {"on_ladder", RValue(false)}, {"hspd", RValue(0.0)}, {"hurtClock", RValue(0.0)},
              {"bomb_grounded", RValue(false)}, {"bomb_countdown", RValue(99.0)}, {"quorvane", RValue(false)}
          }) {}
    // The player's bare body (and its mask) standing at (x, 200), its own `attack` false: the
    // walker and the hands read it.
    int32_t Player(double x) {
        FightScene::Player(x);
        Set(player, "attack", RValue(false));
        return player;
    }
    void MovePlayer(double x) {
        Set(player, "x", RValue(x));
        Set(mask, "x", RValue(x));
    }
    std::string Name(int32_t object) {
        for (const assets::ObjectRow& o : h.Table().objects)
            if (o.index == object) return o.name;
        ADD_FAILURE() << "no object " << object;
        return "";
    }
    std::vector<double> Depths(int32_t object) {
        std::vector<double> out;
        for (int32_t id : h.Instances(Name(object))) out.push_back(Num(id, "depth"));
        std::sort(out.begin(), out.end());
        return out;
    }
};

// ---- the fire Oskerrin walker ----

// The player held on the sight line: two fireballs 12 and 32 steps after it was first seen, the
// walker standing from the step after its pose began until the reading 200, and every 240 steps
// again, standing then from the step the timer runs out. Both twins throw from 5 pixels ahead.
TEST(FireOskerrinWalker, ThrowsTwoFireballsACycleAndStandsThroughItsPose) {
    struct Case {
        int32_t object;
        double playerX, throwX;
    };
    const Case cases[] = {{asset::obj_fire_oskerrin_r, 450, 305}, {asset::obj_fire_oskerrin_l, 150, 295}};
    for (const Case& c : cases) {
        Options o;
        o.still = true;
        Scene s(Scenario({}, o));
        s.SetGlobal("health_amt", RValue(100.0));
        s.Player(c.playerX);
        const int32_t e = s.Make(c.object, 300, kEnemyY);
        std::set<int32_t> seen;
        std::vector<int> throws, standing;
        for (int step = 1; step <= 300; ++step) {
            s.h.Step();
            for (int32_t f : s.New("obj_fire_oskerrin_fire", seen)) {
                throws.push_back(step);
                EXPECT_EQ(s.Num(f, "xstart"), c.throwX);
                EXPECT_EQ(s.Num(f, "ystart"), kEnemyY - 2);
                EXPECT_EQ(s.Num(f, "depth"), -200);
            }
            if (s.Num(e, "hspd") == 0) standing.push_back(step);
        }
        EXPECT_EQ(throws, (std::vector<int>{13, 33, 253, 273})) << c.object;
        std::vector<int> expected;
        for (int k = 7; k <= 41; ++k) expected.push_back(k);
        for (int k = 241; k <= 281; ++k) expected.push_back(k);
        EXPECT_EQ(standing, expected) << c.object;
        EXPECT_EQ(s.h.ErrorOutput(), "");
    }
}

// What the line sees: a player behind the walker, or whose body begins a pixel beyond its
// 384-pixel reach, starts no cycle; one whose body the line reaches near its end does.
TEST(FireOskerrinWalker, SeesOnlyAheadWithin384Pixels) {
    struct Case {
        const char* name;
        double bodyLeft;  // relative to the walker's origin
        bool seen;
    };
    const Case cases[] = {{"behind", -60, false}, {"a pixel beyond", 385, false}, {"near the end", 378, true},
                          {"close", 40, true}};
    for (const Case& c : cases) {
        Options o;
        o.still = true;
        Scene s(Scenario({}, o));
        const int32_t e = s.Make(asset::obj_fire_oskerrin_r, 200, kEnemyY);
        s.Player(0);
        s.MovePlayer(0);
        s.MovePlayer(200 + c.bodyLeft - s.Num(s.mask, "bbox_left"));
        s.h.Step();
        EXPECT_EQ(s.Flag(e, "on_level"), c.seen) << c.name;
        EXPECT_EQ(s.Alarm(e, 2), c.seen ? 240 : -1) << c.name;
    }
}

// A player who leaves the line clears the pose at once, but the running cycle still throws both.
TEST(FireOskerrinWalker, LeavingTheLineEndsThePoseButNotTheCycle) {
    Options o;
    o.still = true;
    Scene s(Scenario({}, o));
    s.Player(400);
    const int32_t e = s.Make(asset::obj_fire_oskerrin_r, 300, kEnemyY);
    s.h.Step(6);
    EXPECT_TRUE(s.Flag(e, "throwing"));
    s.MovePlayer(100);
    s.h.Step();
    EXPECT_FALSE(s.Flag(e, "throwing"));
    EXPECT_FALSE(s.Flag(e, "on_level"));
    s.h.Step(40);
    EXPECT_EQ(s.N(asset::obj_fire_oskerrin_fire), 2u);
    EXPECT_EQ(s.Alarm(e, 2), 194);
}

// Touching the walker: 1 health (also in hero mode) and the knock-back for a standing player;
// nothing while the player attacks, a fade runs, the health is spent or the game is over.
TEST(FireOskerrinWalker, TouchCostsOneHealthAtMostEvery45Steps) {
    struct Case {
        const char* name;
        double health;
        bool hero, attacking, fade, gameOver, ladder;
        double after, hurtClock;
        size_t sparks;
    };
    const Case cases[] = {
        {"strike", 6, false, false, false, false, false, 5, 20, 1},
        {"hero mode", 6, true, false, false, false, false, 5, 20, 1},
        {"on a ladder", 6, false, false, false, false, true, 5, 0, 1},
        {"attacking", 6, false, true, false, false, false, 6, 0, 0},
        {"fade", 6, false, false, true, false, false, 6, 0, 0},
        {"no health left", 0, false, false, false, false, false, 0, 20, 1},
        {"game over", 6, false, false, false, true, false, 6, 20, 1},
    };
    for (const Case& c : cases) {
        Options o;
        o.still = true;
        o.audio = true;
        Scene s(Scenario({}, o));
        s.SetGlobal("health_amt", RValue(c.health));
        s.SetGlobal("hero_mode", RValue(c.hero));
        s.SetGlobal("game_over", RValue(c.gameOver));
        s.SetGlobal("on_ladder", RValue(c.ladder));
        if (c.fade) s.Make(asset::obj_fade, 0, 0, -1000);
        s.Player(300);
        s.Set(s.player, "attack", RValue(c.attacking));
        const int32_t e = s.Make(asset::obj_fire_oskerrin_l, 300, kEnemyY);
        s.h.Step();
        EXPECT_EQ(s.Global("health_amt"), c.after) << c.name;
        EXPECT_EQ(s.Global("hurtClock"), c.hurtClock) << c.name;
        EXPECT_EQ(s.N(asset::obj_hurt), c.sparks) << c.name;
        EXPECT_EQ(s.Voices(asset::snd_hit), c.sparks) << c.name;
        EXPECT_EQ(s.Num(e, "hspd"), 0) << c.name;
        if (c.sparks == 1) {
            EXPECT_EQ(s.Num(s.All("obj_hurt")[0], "x"), s.Num(e, "bbox_left")) << c.name;
        }
    }
    // Held on it (touching its back, out of its line): the next strike comes 45 steps after the first.
    Options o;
    o.still = true;
    Scene s(Scenario({}, o));
    s.Player(312);
    s.Make(asset::obj_fire_oskerrin_l, 300, kEnemyY);
    s.h.Step(45);
    EXPECT_EQ(s.Global("health_amt"), 5);
    s.h.Step();
    EXPECT_EQ(s.Global("health_amt"), 4);
}

// The sword kills only while the player's own `attack` is true and the box's origin is within 60
// pixels on both axes; the spark stands at the box's edge on the player's side.
TEST(FireOskerrinWalker, TheSwordKillsWithinSixtyPixelsWhileThePlayerAttacks) {
    struct Case {
        const char* name;
        double dx, dy;
        bool attacking;
        double facing;
        bool dies;
    };
    const Case cases[] = {{"at the corner", 60, -60, true, 1, true}, {"facing left", -20, 10, true, -1, true},
                          {"a pixel out", 0, 61, true, 1, false},    {"not attacking", 0, 0, false, 1, false}};
    for (const Case& c : cases) {
        Options o;
        o.still = true;
        Scene s(Scenario({}, o));
        s.Player(700);
        s.Set(s.player, "attack", RValue(c.attacking));
        s.SetGlobal("flipped", RValue(c.facing));
        const int32_t e = s.Make(asset::obj_fire_oskerrin_r, 300, kEnemyY);
        s.Set(e, "pickup", RValue(static_cast<double>(asset::obj_rubie_5)));
        const int32_t box = s.Make(asset::obj_player_attack, 300 + c.dx, kEnemyY + c.dy);
        s.h.Step();
        EXPECT_EQ(s.Alive(e), !c.dies) << c.name;
        EXPECT_EQ(s.N(asset::obj_enemy_destroyed), c.dies ? 1u : 0u) << c.name;
        EXPECT_EQ(s.N(asset::obj_rubie_1), c.dies ? 1u : 0u) << c.name << ": always the money worth 1";
        EXPECT_EQ(s.N(asset::obj_rubie_5), 0u) << c.name;
        if (c.dies) {
            ASSERT_EQ(s.N(asset::obj_hurt), 1u) << c.name;
            EXPECT_EQ(s.Num(s.All("obj_hurt")[0], "x"), s.Num(box, c.facing < 0 ? "bbox_left" : "bbox_right"));
        }
    }
}

// The other weapons, each tested by nearness and by touch: a weapon both near and touching kills
// twice; a blast kills twice with its second puff at -2000; a landed bomb kills nothing; without a
// player nothing kills it.
TEST(FireOskerrinWalker, WeaponsKillByNearnessAndByTouch) {
    struct Case {
        const char* name;
        int32_t weapon;
        double dx, dy;
        bool grounded, player;
        std::vector<double> puffs;
    };
    const std::vector<Case> cases = {
        {"blast", asset::obj_bomb_radius, 20, 0, false, true, {-2000, -200}},
        {"bomb near and touching", asset::obj_item_bomb, 0, 0, false, true, {-200, -200}},
        {"bomb only near", asset::obj_item_bomb, 30, 30, false, true, {-200}},
        {"landed bomb", asset::obj_item_bomb, 0, 0, true, true, {}},
        {"beam touching", asset::obj_magic_sword_hurt, 14, 0, false, true, {-200, -200}},
        {"glove only near", asset::obj_player_power_glove_attack, -30, -30, false, true, {-200}},
        {"blast without a player", asset::obj_bomb_radius, 0, 0, false, false, {}},
    };
    for (const Case& c : cases) {
        Options o;
        o.still = true;
        Scene s(Scenario({}, o));
        if (c.player) s.Player(700);
        const int32_t e = s.Make(asset::obj_fire_oskerrin_r, 300, kEnemyY);
        const int32_t w = s.Make(c.weapon, 300 + c.dx, kEnemyY + c.dy);
        s.Set(w, "grounded", RValue(c.grounded));
        s.h.Step();
        EXPECT_EQ(s.Alive(e), c.puffs.empty()) << c.name;
        EXPECT_EQ(s.Depths(asset::obj_enemy_destroyed), c.puffs) << c.name;
        EXPECT_EQ(s.N(asset::obj_rubie_1), c.puffs.size()) << c.name;
        EXPECT_EQ(s.Global("bomb_countdown"), 99) << c.name << ": the bomb is left alone";
    }
}

// The walk: a pixel a step, back at a wall (the blocked step moves it no further); a turn marker
// entered by a pixel turns it away in the next step's move; a marker with a wall behind turns it
// twice a step, so it stays; a standing walker on a marker steps right.
TEST(FireOskerrinWalker, WalksTurnsAtWallsAndAtMarkersWithoutMemory) {
    struct Case {
        const char* name;
        std::vector<ScenarioInstance> room;
        double x;
        bool throwing;
        std::vector<double> xs;
        double hspd;  // at the end
    };
    const std::vector<Case> cases = {
        {"wall", {{316, 176, "obj_solid"}, {316, 160, "obj_solid"}}, 305, false, {306, 307, 308, 308, 307}, -1},
        {"marker", {{318, 176, "obj_turn_marker"}}, 308, false, {309, 310, 311, 310, 309}, -1},
        {"marker and wall behind", {{312, 176, "obj_turn_marker"}, {284, 176, "obj_solid"}}, 308, false,
         {308, 308, 308}, 1},
        {"standing on a marker", {{300, 176, "obj_turn_marker"}}, 300, true, {301}, 1},
    };
    for (const Case& c : cases) {
        Scene s(Scenario(c.room));
        const int32_t e = s.Make(asset::obj_fire_oskerrin_r, c.x, kEnemyY);
        // Markers turn it only while a player exists; one in its line keeps its pose.
        s.Player(c.throwing ? 500 : 1100);
        if (c.throwing) s.Set(e, "throwing", RValue(true));
        std::vector<double> xs;
        for (size_t k = 0; k < c.xs.size(); ++k) {
            s.h.Step();
            xs.push_back(s.Num(e, "x"));
        }
        EXPECT_EQ(xs, c.xs) << c.name;
        EXPECT_EQ(s.Num(e, "hspd"), c.hspd) << c.name;
    }
}

// Off the end of a floor it falls, faster by 0.3 a step up to 4, and walks on where it lands.
TEST(FireOskerrinWalker, FallsOffTheEndOfAFloor) {
    Options o;
    o.floor = false;
    std::vector<ScenarioInstance> room = {{280, 120, "obj_solid"}, {296, 120, "obj_solid"}};
    for (int32_t x = 0; x < 600; x += 16) room.push_back({x, 200, "obj_solid"});
    Scene s(Scenario(room, o));
    const int32_t e = s.Make(asset::obj_fire_oskerrin_r, 300, 108);
    std::vector<double> vspd;
    for (int step = 0; step < 60; ++step) {
        s.h.Step();
        vspd.push_back(s.Num(e, "vspd"));
    }
    EXPECT_EQ(s.Num(e, "y"), kEnemyY);
    EXPECT_EQ(s.Num(e, "x"), 360);
    EXPECT_NEAR(*std::max_element(vspd.begin(), vspd.end()), 4, 1e-9);
}

// The walking and throwing looks from the next frame, in the art the presentation selects.
TEST(FireOskerrinWalker, ItsLooksFollowThePoseAndThePresentation) {
    Options o;
    o.still = true;
    Scene s(Scenario({}, o));
    const int32_t e = s.Make(asset::obj_fire_oskerrin_l, 300, kEnemyY);
    s.h.Step();
    EXPECT_EQ(s.Num(e, "sprite_index"), 156);
    s.SetGlobal("quorvane", RValue(true));
    s.h.Step();
    EXPECT_EQ(s.Num(e, "sprite_index"), 157);
    s.Set(e, "throwing", RValue(true));
    s.h.Step();
    EXPECT_EQ(s.Num(e, "sprite_index"), 159);
    s.SetGlobal("quorvane", RValue(false));
    s.h.Step();
    EXPECT_EQ(s.Num(e, "sprite_index"), 158);
    EXPECT_EQ(s.Num(e, "flipped"), -1);
}

// ---- the stationary fire thrower ----

// Both twins throw from 5 pixels left of their origin, 12 steps after the player enters their
// 184-pixel line and every 240 steps; the left one winds up from the step a cycle starts.
// Touching either costs nothing.
TEST(FireOskerrinThrower, ThrowsEveryCycleAndDoesNotHurtByTouch) {
    struct Case {
        int32_t object;
        double playerX;
        std::vector<double> imageSpeeds;  // after steps 1, 6 and 9
    };
    const std::vector<Case> cases = {{asset::obj_fire_oskerrin_stat_l, 200, {0.2, 0.2, 0.2}},
                                     {asset::obj_fire_oskerrin_stat_r, 400, {0.05, 0.2, 0.2}}};
    for (const Case& c : cases) {
        Scene s(Scenario());
        s.SetGlobal("health_amt", RValue(100.0));
        s.Player(c.playerX);
        const int32_t e = s.Make(c.object, 300, kEnemyY);
        std::set<int32_t> seen;
        std::vector<int> throws;
        std::vector<double> speeds;
        for (int step = 1; step <= 260; ++step) {
            s.h.Step();
            for (int32_t f : s.New("obj_fire_oskerrin_fire", seen)) {
                throws.push_back(step);
                EXPECT_EQ(s.Num(f, "xstart"), 295);
                EXPECT_EQ(s.Num(f, "ystart"), kEnemyY);
                s.Destroy(asset::obj_fire_oskerrin_fire);
            }
            if (step == 1 || step == 6 || step == 9) speeds.push_back(std::round(s.Num(e, "image_speed") * 100) / 100);
        }
        EXPECT_EQ(throws, (std::vector<int>{13, 253})) << c.object;
        EXPECT_EQ(speeds, c.imageSpeeds) << c.object;
        s.Destroy(asset::obj_fire_oskerrin_fire);
        s.MovePlayer(300);
        s.h.Step(5);
        EXPECT_EQ(s.Global("health_amt"), 100) << c.object;
        EXPECT_NEAR(s.Num(e, "image_speed"), 0.05, 1e-6) << c.object;
    }
}

// Its sight reaches 184 pixels ahead: a player 150 pixels in front is seen (a fireball 12 steps
// later), one 260 pixels in front, well inside the walker's reach, is not.
TEST(FireOskerrinThrower, SeesOnlyWithin184PixelsAhead) {
    struct Case {
        int32_t object;
        double playerX;
        bool seen;
    };
    const Case cases[] = {{asset::obj_fire_oskerrin_stat_r, 450, true}, {asset::obj_fire_oskerrin_stat_r, 560, false},
                          {asset::obj_fire_oskerrin_stat_l, 150, true}, {asset::obj_fire_oskerrin_stat_l, 40, false}};
    for (const Case& c : cases) {
        Scene s(Scenario());
        s.Player(c.playerX);
        const int32_t e = s.Make(c.object, 300, kEnemyY);
        s.h.Step(20);
        EXPECT_EQ(s.Flag(e, "on_level"), c.seen) << c.object << " " << c.playerX;
        EXPECT_EQ(s.N(asset::obj_fire_oskerrin_fire), c.seen ? 1u : 0u) << c.object << " " << c.playerX;
    }
}

// Its deaths: the sword only while the player attacks, the blast with its puff in front of
// everything, a landed bomb not at all; the pickup it holds is what it leaves.
TEST(FireOskerrinThrower, DiesToTheWeaponsWithItsPickup) {
    struct Case {
        const char* name;
        int32_t weapon;
        bool attacking, grounded;
        std::vector<double> puffs;
    };
    const std::vector<Case> cases = {
        {"sword", asset::obj_player_attack, true, false, {-200}},
        {"sword at rest", asset::obj_player_attack, false, false, {}},
        {"blast", asset::obj_bomb_radius, false, false, {-2000}},
        {"bomb in flight", asset::obj_item_bomb, false, false, {-200}},
        {"landed bomb", asset::obj_item_bomb, false, true, {}},
        {"glove", asset::obj_player_power_glove_attack, false, false, {-200}},
    };
    for (const Case& c : cases) {
        Scene s(Scenario());
        s.Player(1000);
        s.Set(s.player, "attack", RValue(c.attacking));
        const int32_t e = s.Make(asset::obj_fire_oskerrin_stat_r, 300, kEnemyY);
        s.Set(e, "pickup", RValue(static_cast<double>(asset::obj_rubie_5)));
        const int32_t w = s.Make(c.weapon, 300, kEnemyY);
        if (c.weapon == asset::obj_player_attack || c.weapon == asset::obj_player_power_glove_attack) s.SwordOn(w, e);
        s.Set(w, "grounded", RValue(c.grounded));
        s.h.Step();
        EXPECT_EQ(s.Alive(e), c.puffs.empty()) << c.name;
        EXPECT_EQ(s.Depths(asset::obj_enemy_destroyed), c.puffs) << c.name;
        EXPECT_EQ(s.N(asset::obj_rubie_5), c.puffs.size()) << c.name;
    }
}

// ---- the fireball ----

TEST(Fireball, FliesAtWhereThePlayerStoodAndStaysWithoutOne) {
    Scene s(Scenario());
    const int32_t still = s.Make(asset::obj_fire_oskerrin_fire, 60, 150, -200);
    s.h.Step(5);
    EXPECT_EQ(s.Num(still, "x"), 60);
    EXPECT_EQ(s.Num(still, "y"), 150);
    s.Player(300);
    const int32_t ball = s.Make(asset::obj_fire_oskerrin_fire, 252, 236, -200);  // 48 left of, 36 below
    s.MovePlayer(100);  // the player moves on; the fireball keeps its line
    s.h.Step(5);
    EXPECT_NEAR(s.Num(ball, "x"), 252 + 5 * 3.2, 1e-3);
    EXPECT_NEAR(s.Num(ball, "y"), 236 - 5 * 2.4, 1e-3);
    EXPECT_EQ(s.Num(ball, "speed"), 4);
    EXPECT_NEAR(s.Num(ball, "image_speed"), 0.2, 1e-6);
    // A fade takes it away.
    s.Make(asset::obj_fade, 0, 0, -1000);
    s.h.Step();
    EXPECT_FALSE(s.Alive(still));
    EXPECT_FALSE(s.Alive(ball));
}

// On the body and the shield: the shield blocks it with the block spark and sound; the body takes
// 1 (2 in hero mode), nothing while the game is over; on both at once it is blocked and hurts.
TEST(Fireball, BlockedByTheShieldHurtsTheBody) {
    struct Case {
        const char* name;
        double health;
        bool hero, gameOver, fade, body, shield;
        double after;
        size_t hurt, block, hitSound, blockSound;
    };
    const Case cases[] = {
        {"body", 6, false, false, false, true, false, 5, 1, 0, 1, 0},
        {"hero mode", 6, true, false, false, true, false, 4, 1, 0, 1, 0},
        {"game over", 6, false, true, false, true, false, 6, 1, 0, 0, 0},
        {"shield", 6, false, false, false, false, true, 6, 0, 1, 0, 1},
        {"shield and body", 6, false, false, false, true, true, 5, 1, 1, 1, 1},
        {"fade", 6, false, false, true, true, false, 6, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Options o;
        o.audio = true;
        Scene s(Scenario({}, o));
        s.Player(100);
        s.SetGlobal("health_amt", RValue(c.health));
        s.SetGlobal("hero_mode", RValue(c.hero));
        s.SetGlobal("game_over", RValue(c.gameOver));
        if (c.fade) s.Make(asset::obj_fade, 0, 0, -1000);
        const double ballX = c.body ? 100 : 140;
        if (c.shield) s.Make(asset::obj_player_block_mask, ballX, 200, -400);
        s.Make(asset::obj_fire_oskerrin_fire, ballX, 184, -200);
        s.h.Step();
        EXPECT_EQ(s.N(asset::obj_fire_oskerrin_fire), 0u) << c.name;
        EXPECT_EQ(s.Global("health_amt"), c.after) << c.name;
        EXPECT_EQ(s.N(asset::obj_hurt), c.hurt) << c.name;
        EXPECT_EQ(s.N(asset::obj_block_fx), c.block) << c.name;
        EXPECT_EQ(s.Voices(asset::snd_hit), c.hitSound) << c.name;
        EXPECT_EQ(s.Voices(asset::snd_block), c.blockSound) << c.name;
    }
}

TEST(Fireball, GoesWhenItLeavesTheView) {
    Scene s(Scenario());
    const int32_t ball = s.Make(asset::obj_fire_oskerrin_fire, 380, 100, -200);
    s.Set(ball, "hspeed", RValue(4.0));
    s.h.Step();
    EXPECT_TRUE(s.Alive(ball));
    s.h.Step(2);
    EXPECT_FALSE(s.Alive(ball));
}

// ---- the stationary Vasquill ----

// The sword held on it while the player attacks counts a hit at once and another after the
// 20-step window; it dies at the start of the step after, with one puff and the money worth 5.
TEST(StationaryVasquill, TwoSwordHitsTwentyStepsApartKillIt) {
    Options o;
    o.audio = true;
    Scene s(Scenario({}, o));
    s.Player(700);
    s.Set(s.player, "attack", RValue(true));
    const int32_t e = s.Make(asset::obj_vasquill_stationary, 300, kEnemyY);
    const int32_t box = s.Make(asset::obj_player_attack, 0, 0);
    s.SwordOn(box, e);
    std::vector<double> health;
    int steps = 0;
    while (s.Alive(e) && steps < 60) {
        s.h.Step();
        ++steps;
        if (s.Alive(e)) health.push_back(s.Num(e, "enemy_health"));
    }
    EXPECT_EQ(steps, 22);
    ASSERT_EQ(health.size(), 21u);
    EXPECT_EQ(health[0], 1);
    EXPECT_EQ(health[19], 1);
    EXPECT_EQ(health[20], 0);
    EXPECT_EQ(s.N(asset::obj_enemy_destroyed), 1u);
    EXPECT_EQ(s.N(asset::obj_rubie_5), 1u);
}

// The weapons by reach: the sword within 60 pixels, the others within 30; the glove and a flying
// bomb that only touches empty its health, the blast and a flying bomb at its middle kill it at
// once; a landed bomb does nothing. The reach is tested on the first bomb: with one far away, a
// second on the Vasquill only touches it.
TEST(StationaryVasquill, WeaponsInReach) {
    struct Case {
        const char* name;
        int32_t weapon;
        double dx, dy;
        bool grounded, attacking;
        double health;     // after the first step; -1: dead at once
        bool deadNext;
        double countdown;  // the bomb's fuse after the first step
    };
    const Case cases[] = {
        {"sword at the corner", asset::obj_player_attack, 60, 60, false, true, 1, false, 99},
        {"sword a pixel out", asset::obj_player_attack, 61, 0, false, true, 2, false, 99},
        {"sword at rest", asset::obj_player_attack, 0, 0, false, false, 2, false, 99},
        {"glove", asset::obj_player_power_glove_attack, 30, -30, false, false, 0, true, 99},
        {"beam", asset::obj_magic_sword_hurt, -30, 0, false, false, 1, false, 99},
        {"bomb in flight at its middle", asset::obj_item_bomb, 30, 30, false, false, -1, true, 0},
        {"second bomb touching", asset::obj_item_bomb, 0, 14, false, false, 0, true, 0},
        {"landed bomb", asset::obj_item_bomb, 0, 0, true, false, 2, false, 99},
        {"blast", asset::obj_bomb_radius, 20, 0, false, false, -1, true, 99},
    };
    for (const Case& c : cases) {
        Scene s(Scenario());
        s.Player(900);
        s.Set(s.player, "attack", RValue(c.attacking));
        const int32_t e = s.Make(asset::obj_vasquill_stationary, 300, kEnemyY);
        if (std::string(c.name) == "second bomb touching") s.Set(s.Make(asset::obj_item_bomb, 600, 100), "grounded", RValue(false));
        const int32_t w = s.Make(c.weapon, 300 + c.dx, kEnemyY + c.dy);
        s.Set(w, "grounded", RValue(c.grounded));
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
        EXPECT_EQ(s.N(asset::obj_enemy_destroyed), c.deadNext ? 1u : 0u) << c.name;
        EXPECT_EQ(s.N(asset::obj_rubie_5), c.deadNext ? 1u : 0u) << c.name;
        EXPECT_EQ(s.h.ErrorOutput(), "") << c.name;
    }
}

// On its 384-pixel row it throws two rocks in every 240-step cycle, at readings 228 and 206; a
// player behind it starts nothing.
TEST(StationaryVasquill, ThrowsTwoRocksPerCycleAtAPlayerOnItsRow) {
    for (double playerX : {100.0, 500.0}) {
        Options o;
        o.still = true;
        Scene s(Scenario({}, o));
        s.SetGlobal("health_amt", RValue(100.0));
        s.Player(playerX);
        const int32_t e = s.Make(asset::obj_vasquill_stationary, 300, kEnemyY);
        std::set<int32_t> seen;
        std::vector<int> rocks;
        for (int step = 1; step <= 300; ++step) {
            s.h.Step();
            for (int32_t r : s.New("obj_vasquill_rock", seen)) {
                rocks.push_back(step);
                EXPECT_EQ(s.Num(r, "xstart"), 295);
                EXPECT_EQ(s.Num(r, "ystart"), kEnemyY - 2);
            }
        }
        EXPECT_EQ(rocks, playerX < 300 ? (std::vector<int>{13, 35, 253, 275}) : std::vector<int>{}) << playerX;
        EXPECT_EQ(s.Num(e, "sprite_index"), 170);
    }
}

// Touching it hurts only while a sword box exists; and the step in which it dies it does
// nothing more: neither strikes the player on it nor takes the blast's kill as well.
TEST(StationaryVasquill, TouchHurtsOnlyWithASwordBoxAndNothingFollowsItsDeath) {
    struct Case {
        const char* name;
        bool swordBox, spent;
        double after;
        size_t puffs;
    };
    const Case cases[] = {{"sword box elsewhere", true, false, 5, 0},
                          {"no sword box", false, false, 6, 0},
                          {"dies this step", true, true, 6, 1}};
    for (const Case& c : cases) {
        Scene s(Scenario());
        s.Player(300);
        if (c.swordBox) s.Make(asset::obj_player_attack, 900, 100);
        const int32_t e = s.Make(asset::obj_vasquill_stationary, 300, kEnemyY);
        s.Set(e, "hspd", RValue(1.0));
        if (c.spent) {
            s.Set(e, "enemy_health", RValue(0.0));
            s.Make(asset::obj_bomb_radius, 300, kEnemyY);
        }
        s.h.Step();
        EXPECT_EQ(s.Global("health_amt"), c.after) << c.name;
        EXPECT_EQ(s.Global("hurtClock"), c.after < 6 ? 20 : 0) << c.name << ": the player's knock-back";
        EXPECT_EQ(s.N(asset::obj_enemy_destroyed), c.puffs) << c.name;
        if (!c.spent) {
            EXPECT_EQ(s.Num(e, "hspd"), c.swordBox ? 0 : 1) << c.name;
        }
    }
}

// ---- the hands ----

// A hand without a direction stays; given one it creeps a pixel a step and turns at walls and
// markers.
TEST(Hands, CreepOnceGivenADirectionAndTurnAtWallsAndMarkers) {
    for (int32_t hand : {asset::obj_vethgrip, asset::obj_tarngrip}) {
        Scene s(Scenario({{332, 176, "obj_solid"}, {270, 176, "obj_turn_marker"}}));
        s.Player(1100);
        const int32_t e = s.Make(hand, 300, kEnemyY);
        s.h.Step(5);
        EXPECT_EQ(s.Num(e, "x"), 300);
        s.Set(e, "hspd", RValue(0.5));
        std::vector<double> xs;
        for (int step = 0; step < 80; ++step) {
            s.h.Step();
            xs.push_back(s.Num(e, "x"));
        }
        EXPECT_EQ(xs[0], 301);
        EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), 324);  // its right edge against the wall
        EXPECT_EQ(*std::min_element(xs.begin(), xs.end()), 293);  // its left edge a pixel into the marker
        EXPECT_EQ(s.h.ErrorOutput(), "");
    }
}

// Both hands creep through their frames at a hundredth of a frame a step.
TEST(Hands, AnimateAtAHundredthOfAFrameAStep) {
    for (int32_t hand : {asset::obj_vethgrip, asset::obj_tarngrip}) {
        Scene s(Scenario());
        s.Player(1100);
        const int32_t e = s.Make(hand, 300, kEnemyY);
        s.h.Step(3);
        EXPECT_FLOAT_EQ(static_cast<float>(s.Num(e, "image_speed")), 0.01f) << hand;
    }
}

// A grab: the grabbing pose, 1 health, the knock-back for a standing player and 45 steps before the
// next; the normal pose once the player has left.
TEST(Hands, GrabThePlayerWithTheirPose) {
    struct Case {
        int32_t hand;
        double normal, grabbing;
    };
    const Case cases[] = {{asset::obj_vethgrip, 180, 181}, {asset::obj_tarngrip, 216, 528}};
    for (const Case& c : cases) {
        for (bool ladder : {false, true}) {
            Options o;
            o.still = true;
            Scene s(Scenario({}, o));
            s.SetGlobal("on_ladder", RValue(ladder));
            s.Player(300);
            const int32_t e = s.Make(c.hand, 300, kEnemyY);
            EXPECT_EQ(s.Num(e, "sprite_index"), c.normal);
            s.h.Step();
            EXPECT_EQ(s.Num(e, "sprite_index"), c.grabbing);
            EXPECT_EQ(s.Global("health_amt"), 5);
            EXPECT_EQ(s.Global("hurtClock"), ladder ? 0 : 20);
            s.h.Step(44);
            EXPECT_EQ(s.Global("health_amt"), 5);
            s.h.Step();
            EXPECT_EQ(s.Global("health_amt"), 4);
            s.MovePlayer(600);
            s.h.Step(46);
            EXPECT_EQ(s.Num(e, "sprite_index"), c.normal);
        }
    }
}

// Eight sword hits, 20 steps apart, kill a hand in the step after the eighth.
TEST(Hands, EightSwordHitsKillAHand) {
    Scene s(Scenario());
    s.SetGlobal("attack", RValue(true));
    const int32_t e = s.Make(asset::obj_tarngrip, 300, kEnemyY);
    const int32_t box = s.Make(asset::obj_player_attack, 0, 0);
    s.SwordOn(box, e);
    int steps = 0;
    while (s.Alive(e) && steps < 200) {
        s.h.Step();
        ++steps;
    }
    EXPECT_EQ(steps, 20 * 7 + 2);
    EXPECT_EQ(s.N(asset::obj_enemy_destroyed), 1u);
    EXPECT_EQ(s.N(asset::obj_rubie_5), 1u);
}

// The glove, a blast and a flying bomb empty its health (the bomb goes off); a landed bomb does
// nothing; the shroud only clangs.
TEST(Hands, WeaponsThatEmptyItsHealthAndTheShroudThatClangs) {
    struct Case {
        const char* name;
        int32_t weapon;
        double dy;
        bool grounded;
        double health, countdown;
        size_t blocks, blockSounds;
    };
    const Case cases[] = {
        {"glove", asset::obj_player_power_glove_attack, 12, false, 0, 99, 0, 0},
        {"blast", asset::obj_bomb_radius, 0, false, 0, 99, 0, 0},
        {"bomb in flight", asset::obj_item_bomb, 0, false, 0, 0, 0, 0},
        {"landed bomb", asset::obj_item_bomb, 0, true, 8, 99, 0, 0},
        {"beam", asset::obj_magic_sword_hurt, 0, false, 7, 99, 0, 0},
        {"shroud", asset::obj_shroud_throwable, 16, false, 8, 99, 1, 1},
    };
    for (const Case& c : cases) {
        Options o;
        o.audio = true;
        Scene s(Scenario({}, o));
        s.SetGlobal("bomb_grounded", RValue(c.grounded));
        const int32_t e = s.Make(asset::obj_vethgrip, 300, kEnemyY);
        const int32_t w = s.Make(c.weapon, 300, kEnemyY + c.dy);
        s.h.Step();
        EXPECT_EQ(s.Num(e, "enemy_health"), c.health) << c.name;
        EXPECT_EQ(s.Global("bomb_countdown"), c.countdown) << c.name;
        EXPECT_EQ(s.N(asset::obj_block_fx), c.blocks) << c.name;
        EXPECT_EQ(s.Voices(asset::snd_block), c.blockSounds) << c.name;
        if (c.blocks) {
            EXPECT_EQ(s.Num(s.All("obj_block_fx")[0], "x"), s.Num(w, "bbox_right")) << c.name;
        }
        s.h.Step();
        EXPECT_EQ(s.Alive(e), c.health != 0) << c.name;
    }
}

// ---- all of them ----

// A pickup or a thrown object that names no object is a script error, not a crash.
TEST(SpecialEnemies, AnObjectIndexThatNamesNoObjectIsAScriptError) {
    struct Case {
        int32_t object;
        const char* field;
        double playerX;  // in its line
    };
    const Case cases[] = {{asset::obj_fire_oskerrin_stat_l, "pickup", 200},
                          {asset::obj_fire_oskerrin_stat_r, "throwable_obj", 400},
                          {asset::obj_vasquill_stationary, "pickup", 200},
                          {asset::obj_vasquill_stationary, "throwable_obj", 200},
                          {asset::obj_vethgrip, "pickup", 200},
                          {asset::obj_tarngrip, "pickup", 200}};
    for (const Case& c : cases) {
        Options o;
        o.still = true;
        Scene s(Scenario({}, o));
        s.Player(c.playerX);
        const int32_t e = s.Make(c.object, 300, kEnemyY);
        s.Set(e, c.field, RValue(9999.0));
        if (std::string(c.field) == "pickup") s.Make(asset::obj_bomb_radius, 300, kEnemyY);
        s.h.Step(40);
        EXPECT_NE(s.h.ErrorOutput().find("Creating instance for non-existing object: 9999"), std::string::npos)
            << c.object << " " << c.field << ": " << s.h.ErrorOutput();
    }
}

// Each enemy among every weapon for 1,000 steps, made again whenever it dies, with the player on
// it and in its line: no script error stops the game.
TEST(SpecialEnemies, EachRunsAmongEveryWeaponWithoutAnError) {
    for (int32_t object : {asset::obj_fire_oskerrin_r, asset::obj_fire_oskerrin_l, asset::obj_fire_oskerrin_stat_l,
                           asset::obj_fire_oskerrin_stat_r, asset::obj_vasquill_stationary, asset::obj_vethgrip,
                           asset::obj_tarngrip}) {
        Scene s(Scenario());
        s.Player(250);
        s.SetGlobal("health_amt", RValue(1e6));
        s.Make(asset::obj_player_block_mask, 250, 200, -400);
        for (int32_t weapon : {asset::obj_player_attack, asset::obj_magic_sword_hurt,
                               asset::obj_player_power_glove_attack, asset::obj_item_bomb, asset::obj_bomb_radius,
                               asset::obj_shroud_throwable})
            s.Set(s.Make(weapon, 290, kEnemyY), "grounded", RValue(false));
        int made = 0;
        for (int step = 0; step < 1000 && s.h.Running(); ++step) {
            if (s.N(object) == 0) {
                s.Make(object, 300, kEnemyY);
                ++made;
            }
            s.SetGlobal("attack", RValue(step % 3 == 0));
            s.SetGlobal("bomb_grounded", RValue(step % 2 == 0));
            s.Set(s.One("obj_item_bomb"), "grounded", RValue(step % 2 == 0));
            s.h.Step();
        }
        EXPECT_TRUE(s.h.Running()) << object;
        EXPECT_EQ(s.h.ErrorOutput(), "") << object;
        EXPECT_GT(made, 1) << object;
    }
}


// ---- first values ----

// Each of them as its Create leaves it: its animation, way and facing, its hits, an attack ready,
// its drop and what it throws.
TEST(SpecialEnemies, EachStartsWithTheValuesOfItsKind) {
    struct Row {
        const char* object;
        double imageSpeed, hspd, flipped;
        double health;        // 0: none of its own
        int32_t pickup;
        int32_t thrown;       // -1: throws nothing
    };
    const Row rows[] = {
        {"obj_vethgrip", 0.01, 0, -1, 8, asset::obj_rubie_5, -1},
        {"obj_tarngrip", 0.01, 0, -1, 8, asset::obj_rubie_5, -1},
        {"obj_vasquill_stationary", 0.1, 0, -1, 2, asset::obj_rubie_5, asset::obj_vasquill_rock},
        {"obj_fire_oskerrin_r", 0.2, 1, 1, 0, asset::obj_rubie_1, asset::obj_fire_oskerrin_fire},
        {"obj_fire_oskerrin_l", 0.2, -1, -1, 0, asset::obj_rubie_1, asset::obj_fire_oskerrin_fire},
    };
    Scene s;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.object);
        const int32_t id = s.Make(s.h.Object(r.object), 300, kEnemyY);
        EXPECT_NEAR(s.Num(id, "image_speed"), r.imageSpeed, 1e-6);
        EXPECT_EQ(s.Num(id, "hspd"), r.hspd);
        EXPECT_EQ(s.Num(id, "vspd"), 0);
        EXPECT_EQ(s.Num(id, "flipped"), r.flipped);
        if (r.health) {
            EXPECT_EQ(s.Num(id, "enemy_health"), r.health);
            EXPECT_EQ(s.Num(id, "hit_clock"), 0);
        }
        EXPECT_TRUE(s.Flag(id, "can_attack"));
        EXPECT_FALSE(s.Flag(id, "is_attacking"));
        EXPECT_EQ(s.Num(id, "pickup"), r.pickup);
        if (r.thrown >= 0) {
            EXPECT_EQ(s.Num(id, "throwable_obj"), r.thrown);
        }
        s.Destroy(id);
    }
}

}  // namespace
}  // namespace specialenemiestest
