// The breakable obstacles and the mayor's chains: the clang of sword and beam, the skull walls'
// single breaking bomb, blast or glove strike, the boulders' ten guarded hits, the flags that keep
// them broken across visits, saves and loads, the bombs that vanish at the walls' parent, and the
// chains' one cutscene, in a scenario room where the player's boxes stand where the test puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace obstaclestest {
namespace {

using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr const char* kRoom = "rm_room_6";
constexpr int32_t kBlockSound = 48;
// Every obstacle stands at (100, 168): a wall spans x 100 to 115, a boulder 100 to 131, both down
// to y 199. The boxes below meet both.
constexpr double kX = 100, kY = 168;
constexpr double kSwordX = 90, kSwordY = 196;   // the sword's and glove's box: x 90 to 113, y 168 to 183
constexpr double kBeamX = 108, kBeamY = 180;    // the beam: x 100 to 115, y 177 to 182
constexpr double kBlastX = 108, kBlastY = 184;  // the blast: x 84 to 131, y 160 to 207

using Globals = std::vector<std::pair<std::string, RValue>>;

// The player and its boxes keep still where the test makes them; the bombs, blasts, sparks and
// puffs run their own code.
GameSetup Scenario(std::vector<ScenarioInstance> instances = {}, Globals globals = {}, bool audio = false) {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = audio;
    setup.globals = std::move(globals);
    setup.globals.push_back({"csa_ostrevane_tower_map4_2", RValue(-1.0)});
    setup.rooms[kRoom] = std::move(instances);
    setup.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects)
            if (o.index == asset::obj_player || o.index == asset::obj_player_mask ||
                o.index == asset::obj_player_block_mask || o.index == asset::obj_player_attack ||
                o.index == asset::obj_magic_sword_hurt || o.index == asset::obj_player_power_glove_attack)
                o.events.clear();
    };
    return setup;
}

class Scene : public gametest::PlayScene {
public:
    explicit Scene(const GameSetup& setup) : PlayScene(setup) {}
    int32_t Sword() { return Make(asset::obj_player_attack, kSwordX, kSwordY, -200); }
    int32_t Beam() { return Make(asset::obj_magic_sword_hurt, kBeamX, kBeamY, -200); }
    // The glove and the blast on an obstacle standing dx to the right of (100, 168).
    int32_t Glove(double dx = 0) { return Make(asset::obj_player_power_glove_attack, kSwordX + dx, kSwordY, -300); }
    int32_t Blast(double dx = 0) { return Make(asset::obj_bomb_radius, kBlastX + dx, kBlastY, -300); }
    // A bomb thrown from 30 pixels to the side, toward the obstacle.
    int32_t Bomb(double x = kX - 30, double facing = 1) {
        SetGlobal("flipped", RValue(facing));
        return Make(asset::obj_item_bomb, x, kY + 12, -300);
    }
    void Destroy(int32_t id) { h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(id))}); }
    void DestroyAll(int32_t object) { h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(object))}); }
    // Steps until the instance is gone, at most `limit` steps; the steps taken.
    int StepUntilGone(int32_t id, int limit) {
        for (int n = 1; n <= limit; ++n) {
            h.Step();
            if (!truth(h.CallBuiltin("instance_exists", {RValue(static_cast<double>(id))}))) return n;
        }
        return -1;
    }
};

struct Obstacle {
    int32_t object;
    const char* flag;
};
constexpr Obstacle kWalls[] = {{asset::obj_skullwall_virstenna, "virstenna_skullwall_destroyed"},
                               {asset::obj_skullwall_lumarec, "lumarec_skullwall_destroyed"},
                               {asset::obj_skullwall_zoltrenna, "zoltrenna_skullwall_destroyed"},
                               {asset::obj_skullwall_ferrowyn, "ferrowyn_skullwall_destroyed"},
                               {asset::obj_skullwall_thraxivar, "thraxivar_skullwall_destroyed"}};
constexpr Obstacle kBoulders[] = {{asset::obj_boulder_quenvelt, "quenvelt_boulder_destroyed"},
                                  {asset::obj_boulder_maldoviq, "maldoviq_boulder_destroyed"},
                                  {asset::obj_boulder_ostrevane_tower, "ostrevane_boulder_destroyed"}};

// ---- sword and beam ----

// A strike sparks at the sword's edge on the player's side and at the beam's other edge, at the
// obstacle's y; held for several steps it never breaks anything, sounds once and sparks once.
TEST(GameObstacles, SwordAndBeamOnlyClangOneSparkAndOneSoundAtATime) {
    struct Case {
        bool beam;
        double facing;
        bool attack;
        const char* edge;  // the striker's edge the spark stands on; null: no spark, no sound
    };
    const Case cases[] = {{false, 1, true, "bbox_right"}, {false, -1, true, "bbox_left"}, {true, 1, true, "bbox_left"},
                          {true, -1, true, "bbox_right"}, {false, 1, false, nullptr},     {true, -1, false, nullptr}};
    struct Target {
        Obstacle o;
        bool boulder;
    };
    for (const Target& t :
         {Target{kWalls[0], false}, Target{kBoulders[0], true}, Target{kWalls[3], false}, Target{kBoulders[2], true}}) {
        const Obstacle& o = t.o;
        Scene s(Scenario({}, {}, true));
        const int32_t obstacle = s.Make(o.object, kX, kY);
        for (const Case& c : cases) {
            const std::string label = std::to_string(o.object) + (c.beam ? " beam " : " sword ") +
                                      std::to_string(c.facing) + (c.attack ? " attacking" : "");
            s.SetGlobal("flipped", RValue(c.facing));
            s.SetGlobal("attack", RValue(c.attack));
            const int32_t striker = c.beam ? s.Beam() : s.Sword();
            s.h.Step(3);
            const std::vector<int32_t> sparks = s.All("obj_block_fx");
            ASSERT_EQ(sparks.size(), c.edge ? 1u : 0u) << label;
            EXPECT_EQ(s.Voices(kBlockSound), c.edge ? 1u : 0u) << label;
            if (c.edge) {
                EXPECT_EQ(s.Num(sparks[0], "x"), s.Num(striker, c.edge)) << label;
                EXPECT_EQ(s.Num(sparks[0], "y"), kY) << label;
                EXPECT_EQ(s.Num(sparks[0], "depth"), -205) << label;
            }
            EXPECT_EQ(s.Count("obj_enemy_destroyed"), 0u) << label;
            EXPECT_FALSE(truth(s.h.GlobalValue(o.flag))) << label;
            if (t.boulder) {
                EXPECT_EQ(s.Num(obstacle, "counter"), 10) << label;
            }
            s.Destroy(striker);
            s.DestroyAll(asset::obj_block_fx);
            s.h.CallBuiltin("audio_stop_all");
            s.h.Step();
        }
        // A spark already showing (an enemy's) is not joined by another; the sound still plays.
        s.SetGlobal("attack", RValue(true));
        const int32_t other = s.Make(asset::obj_block_fx, 20, 20);
        s.Sword();
        s.h.Step();
        EXPECT_EQ(s.All("obj_block_fx"), std::vector<int32_t>{other});
        EXPECT_EQ(s.Voices(kBlockSound), 1u);
    }
}

// ---- skull walls ----

// The walls of a case stand side by side, 70 pixels apart, each with its own cause.
TEST(GameSkullWalls, OneBombBlastOrGloveStrikeBreaksAWallForGood) {
    enum Cause { kGlove, kBlast, kBombInFlight, kBlastAndGlove };
    struct Case {
        std::vector<Obstacle> walls;
        Cause cause;
        size_t puffs;  // each
    };
    const std::vector<Obstacle> all(std::begin(kWalls), std::end(kWalls));
    const Case cases[] = {{all, kGlove, 1},
                          {{kWalls[0], kWalls[2]}, kBlast, 1},
                          {{kWalls[0]}, kBombInFlight, 1},
                          {{kWalls[4]}, kBombInFlight, 1},
                          {{kWalls[1]}, kBlastAndGlove, 2}};
    for (const Case& c : cases) {
        Scene s(Scenario());
        std::vector<int32_t> walls;
        s.SetGlobal("bomb_countdown", RValue(77.0));
        for (size_t k = 0; k < c.walls.size(); ++k) {
            EXPECT_FALSE(truth(s.h.GlobalValue(c.walls[k].flag))) << c.walls[k].flag;
            const double dx = 70.0 * static_cast<double>(k) - 60;
            walls.push_back(s.Make(c.walls[k].object, kX + dx, kY));
            if (c.cause == kGlove || c.cause == kBlastAndGlove) s.Glove(dx);
            if (c.cause == kBlast || c.cause == kBlastAndGlove) s.Blast(dx);
            if (c.cause == kBombInFlight) s.Bomb(kX + dx - 30);
        }
        ASSERT_GT(s.StepUntilGone(walls.back(), 20), 0) << c.cause;
        EXPECT_EQ(s.Count("par_skull_wall"), 0u) << c.cause;
        const std::vector<int32_t> puffs = s.All("obj_enemy_destroyed");
        ASSERT_EQ(puffs.size(), c.puffs * c.walls.size()) << c.cause;
        // One puff (two for two causes) where each wall stood, at the puffs' depth.
        std::vector<double> xs, expected;
        for (int32_t puff : puffs) {
            xs.push_back(s.Num(puff, "x"));
            EXPECT_EQ(s.Num(puff, "y"), kY) << c.cause;
            EXPECT_EQ(s.Num(puff, "depth"), -200) << c.cause;
        }
        for (size_t k = 0; k < c.walls.size(); ++k) {
            expected.insert(expected.end(), c.puffs, kX + 70.0 * static_cast<double>(k) - 60);
            EXPECT_TRUE(truth(s.h.GlobalValue(c.walls[k].flag))) << c.walls[k].flag;
        }
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ(xs, expected) << c.cause;
        if (c.cause == kBombInFlight) {
            // Its fuse is cut: it explodes in the step it struck the wall or the next.
            s.h.Step();
            EXPECT_EQ(s.Count("obj_item_bomb"), 0u);
            EXPECT_EQ(s.Count("obj_bomb_radius"), 1u);
        } else {
            EXPECT_EQ(s.Global("bomb_countdown"), 77) << c.cause;  // a blast or a glove leaves the fuse alone
        }
        // Made again (a later visit), each is gone in its Create, without a puff.
        s.DestroyAll(asset::obj_enemy_destroyed);
        for (const Obstacle& w : c.walls) s.Make(w.object, kX, kY);
        EXPECT_EQ(s.Count("par_skull_wall"), 0u) << c.cause;
        EXPECT_EQ(s.Count("obj_enemy_destroyed"), 0u) << c.cause;
        EXPECT_EQ(s.h.ErrorOutput(), "") << c.cause;
    }
}

// A bomb that rests on the ground against a wall does nothing; its blast breaks the wall.
TEST(GameSkullWalls, ALandedBombBreaksAWallOnlyByItsBlast) {
    Scene s(Scenario());
    const int32_t wall = s.Make(asset::obj_skullwall_lumarec, kX, kY);
    const int32_t bomb = s.Bomb(kX - 2);
    for (const char* still : {"ascend", "fall"}) s.Set(bomb, still, RValue(false));
    s.Set(bomb, "grounded", RValue(true));
    s.Set(bomb, "hspeed", RValue(0.0));
    s.SetGlobal("bomb_grounded", RValue(true));
    s.SetGlobal("bomb_countdown", RValue(30.0));
    s.h.Step(25);
    EXPECT_EQ(s.All("obj_skullwall_lumarec"), std::vector<int32_t>{wall});
    EXPECT_EQ(s.Count("obj_enemy_destroyed"), 0u);
    EXPECT_GT(s.StepUntilGone(wall, 10), 0);
    EXPECT_EQ(s.Count("obj_bomb_radius"), 1u);
    EXPECT_EQ(s.Count("obj_enemy_destroyed"), 1u);
}

// The parent placed as an instance of its own: a bomb within 10 pixels of either side vanishes
// without a blast and leaves the fuse at 0.
TEST(GameSkullWalls, ABombNearTheParentItselfVanishesWithoutExploding) {
    for (double facing : {1.0, -1.0}) {
        Scene s(Scenario());
        const int32_t parent = s.Make(asset::par_skull_wall, kX, kY);
        const int32_t bomb = s.Bomb(facing > 0 ? kX - 30 : kX + 40, facing);
        const int taken = s.StepUntilGone(bomb, 20);
        // Gone in the first step that finds it within 10 pixels: from the left at x 87 (its box
        // reaches 90), from the right at 129 (its box reaches 125).
        EXPECT_EQ(taken, facing > 0 ? 7 : 5) << facing;
        EXPECT_EQ(s.Global("bomb_countdown"), 0) << facing;
        s.h.Step(20);
        EXPECT_EQ(s.Count("obj_bomb_radius"), 0u) << facing;
        EXPECT_EQ(s.Count("obj_enemy_destroyed"), 0u) << facing;
        EXPECT_EQ(s.All("par_skull_wall"), std::vector<int32_t>{parent}) << facing;
    }
}

// ---- boulders ----

// A blast kept on the boulder: a hit counts every 20 steps (the blast's own 10 steps are over by
// then), the tenth breaks it; each counted hit cuts the fuse.
TEST(GameBoulders, TenHitsTwentyStepsApartBreakABoulder) {
    Scene s(Scenario());
    const int32_t boulder = s.Make(asset::obj_boulder_maldoviq, kX, kY);
    EXPECT_EQ(s.Num(boulder, "counter"), 10);
    EXPECT_EQ(s.Num(boulder, "hitclock"), 0);
    std::vector<int> hits;
    double counter = 10;
    for (int n = 1; n <= 181; ++n) {
        if (s.Count("obj_bomb_radius") == 0) s.Blast();
        s.SetGlobal("bomb_countdown", RValue(50.0));
        s.h.Step();
        if (s.Count("obj_boulder_maldoviq") == 0) {
            hits.push_back(n);
            break;
        }
        if (s.Num(boulder, "counter") != counter) {
            counter = s.Num(boulder, "counter");
            hits.push_back(n);
            EXPECT_EQ(s.Global("bomb_countdown"), 0) << n;
            EXPECT_EQ(s.Num(boulder, "hitclock"), 20) << n;
        }
    }
    EXPECT_EQ(hits, (std::vector<int>{1, 21, 41, 61, 81, 101, 121, 141, 161, 181}));
    EXPECT_EQ(s.Count("obj_enemy_destroyed"), 1u);
    EXPECT_TRUE(truth(s.h.GlobalValue("maldoviq_boulder_destroyed")));
    EXPECT_FALSE(truth(s.h.GlobalValue("quenvelt_boulder_destroyed")));
}

// A bomb striking in flight counts once; its blast falls inside the guard. A landed bomb against
// the boulder counts nothing until its own blast.
TEST(GameBoulders, ABombInFlightCountsOnceAndALandedOneOnlyByItsBlast) {
    for (bool landed : {false, true}) {
        Scene s(Scenario());
        const int32_t boulder = s.Make(asset::obj_boulder_quenvelt, kX, kY);
        const int32_t bomb = s.Bomb(landed ? kX - 2 : kX - 30);
        if (landed) {
            for (const char* still : {"ascend", "fall"}) s.Set(bomb, still, RValue(false));
            s.Set(bomb, "grounded", RValue(true));
            s.Set(bomb, "hspeed", RValue(0.0));
            s.SetGlobal("bomb_grounded", RValue(true));
            s.SetGlobal("bomb_countdown", RValue(30.0));
            s.h.Step(25);
            EXPECT_EQ(s.Num(boulder, "counter"), 10);
        }
        EXPECT_GT(s.StepUntilGone(bomb, 20), 0) << landed;
        s.h.Step();
        EXPECT_EQ(s.Num(boulder, "counter"), 9) << landed;
        s.h.Step(15);  // the blast lasts 10 steps, the guard 20
        EXPECT_EQ(s.Count("obj_bomb_radius"), 0u) << landed;
        EXPECT_EQ(s.Num(boulder, "counter"), 9) << landed;
    }
}

TEST(GameBoulders, TheGloveBreaksOneAtAnyCountAndWithTheTenthHitLeavesTwoPuffs) {
    struct Case {
        double counter;
        bool blast;
        size_t puffs;
    };
    for (const Case& c : {Case{10, false, 1}, Case{4, false, 1}, Case{1, true, 2}}) {
        Scene s(Scenario());
        const int32_t boulder = s.Make(asset::obj_boulder_ostrevane_tower, kX, kY);
        s.Set(boulder, "counter", RValue(c.counter));
        if (c.blast) s.Blast();
        s.Glove();
        s.h.Step();
        EXPECT_EQ(s.Count("obj_boulder_ostrevane_tower"), 0u) << c.counter;
        EXPECT_EQ(s.Count("obj_enemy_destroyed"), c.puffs) << c.counter;
        EXPECT_TRUE(truth(s.h.GlobalValue("ostrevane_boulder_destroyed"))) << c.counter;
    }
}

// A boulder placed in the room starts at 10 hits again on every visit, until it has broken.
TEST(GameBoulders, ANewVisitStartsTheCountAgainUnlessItBroke) {
    Scene s(Scenario({{static_cast<int32_t>(kX), static_cast<int32_t>(kY), "obj_boulder_quenvelt"}}));
    const int32_t first = s.One("obj_boulder_quenvelt");
    s.Blast();
    s.h.Step();
    EXPECT_EQ(s.Num(first, "counter"), 9);
    const auto revisit = [&] {
        s.h.CallBuiltin("room_goto", {RValue(static_cast<double>(s.h.Room("rm_room_7")))});
        s.h.Step(2);
        s.h.CallBuiltin("room_goto", {RValue(static_cast<double>(s.h.Room(kRoom)))});
        s.h.Step(2);
    };
    revisit();
    EXPECT_EQ(s.Num(s.One("obj_boulder_quenvelt"), "counter"), 10);
    s.SetGlobal("quenvelt_boulder_destroyed", RValue(true));
    revisit();
    EXPECT_EQ(s.Count("obj_boulder_quenvelt"), 0u);
    EXPECT_EQ(s.Count("obj_enemy_destroyed"), 0u);
}

// ---- gone before the first step ----

TEST(GameObstacles, ABrokenObstacleOrFreedChainsAreGoneInTheirCreate) {
    struct Case {
        int32_t object;
        const char* global;
        RValue value;
        bool gone;
    };
    std::vector<Case> cases;
    for (const Obstacle& o : kWalls) cases.push_back({o.object, o.flag, RValue(true), true});
    for (const Obstacle& o : kBoulders) cases.push_back({o.object, o.flag, RValue(true), true});
    cases.push_back({asset::obj_skullwall_zoltrenna, "zoltrenna_skullwall_destroyed", RValue(0.7), true});
    cases.push_back({asset::obj_skullwall_virstenna, "virstenna_skullwall_destroyed", RValue(0.3), false});
    cases.push_back({asset::obj_boulder_quenvelt, "quenvelt_boulder_destroyed", RValue(0.7), true});
    cases.push_back({asset::obj_boulder_maldoviq, "maldoviq_boulder_destroyed", RValue(0.7), false});
    for (double lantern : {0.0, 1.0, 2.0, 3.0})
        cases.push_back({asset::obj_tobrevault_chains, "lanterntype", RValue(lantern), lantern >= 2});
    Scene s(Scenario({}, {}, true));
    s.Make(asset::obj_player, 300, 200);
    for (const Case& c : cases) {
        const std::string label = std::string(c.global) + " " + std::to_string(real(c.value));
        s.SetGlobal(c.global, c.value);
        const int32_t id = s.Make(c.object, kX, kY);
        EXPECT_EQ(truth(s.h.CallBuiltin("instance_exists", {RValue(static_cast<double>(id))})), !c.gone) << label;
        s.h.Step();
        EXPECT_EQ(s.Count("obj_enemy_destroyed"), 0u) << label;
        EXPECT_TRUE(s.Sounds().empty()) << label;
        s.Destroy(id);
        s.SetGlobal(c.global, RValue(false));
    }
}

// ---- saved flags ----

// Eight obstacles broken by the glove; a save, a new game and a load bring back the six saved
// flags, and those obstacles stay gone. The two walls the slot does not keep read false after the
// new game and after the load, and stand again.
TEST(GameObstacles, BrokenObstaclesStayBrokenAcrossASaveAndALoad) {
    Scene s(Scenario());
    std::vector<Obstacle> all(std::begin(kWalls), std::end(kWalls));
    all.insert(all.end(), std::begin(kBoulders), std::end(kBoulders));
    for (size_t i = 0; i < all.size(); ++i) {
        const double x = 40.0 * static_cast<double>(i);
        s.Make(all[i].object, x, 40);
        s.Make(asset::obj_player_power_glove_attack, x, 68);
    }
    s.h.Step();
    for (const Obstacle& o : all) {
        EXPECT_TRUE(truth(s.h.GlobalValue(o.flag))) << o.flag;
    }
    EXPECT_EQ(s.Count("par_skull_wall") + s.Count("obj_boulder_quenvelt") + s.Count("obj_boulder_maldoviq") +
                  s.Count("obj_boulder_ostrevane_tower"),
              0u);
    EXPECT_EQ(s.Count("obj_enemy_destroyed"), all.size());
    s.h.CallScript("gameone_save");
    s.h.CallScript("default_variables");
    for (const Obstacle& o : all) {
        EXPECT_EQ(s.h.GlobalValue(o.flag), RValue(false)) << o.flag;
    }
    s.SetGlobal("zoltrenna_skullwall_destroyed", RValue(true));
    s.SetGlobal("thraxivar_skullwall_destroyed", RValue(true));
    s.h.CallScript("gameone_load");
    s.DestroyAll(asset::obj_player_power_glove_attack);
    for (const Obstacle& o : all) {
        const bool kept = std::string(o.flag) != "zoltrenna_skullwall_destroyed" &&
                          std::string(o.flag) != "thraxivar_skullwall_destroyed";
        EXPECT_EQ(truth(s.h.GlobalValue(o.flag)), kept) << o.flag;
        const int32_t id = s.Make(o.object, kX, kY);
        EXPECT_EQ(truth(s.h.CallBuiltin("instance_exists", {RValue(static_cast<double>(id))})), !kept) << o.flag;
        s.Destroy(id);
    }
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// ---- the mayor's chains ----

TEST(GameChains, TheFirstStrikeStartsTheReleaseOnceOnTheView) {
    for (double lantern : {0.0, 1.0}) {
        Scene s(Scenario({}, {{"lanterntype", RValue(lantern)}}));
        const int32_t chains = s.Make(asset::obj_tobrevault_chains, kX, kY);
        s.Make(asset::obj_player, 300, 200);
        const int32_t sword = s.Sword();
        s.SetGlobal("attack", RValue(false));
        s.h.Step(3);
        EXPECT_EQ(s.Count("cs_ostrevane_tower_map4_2"), 0u) << lantern;
        s.SetGlobal("attack", RValue(true));
        s.h.Step();
        const int32_t cs = s.One("cs_ostrevane_tower_map4_2");
        EXPECT_EQ(s.Num(cs, "x"), s.Global("view_center_x")) << lantern;
        EXPECT_EQ(s.Num(cs, "y"), s.Global("view_center_y")) << lantern;
        EXPECT_EQ(s.Num(cs, "depth"), -10) << lantern;
        EXPECT_TRUE(s.Flag(chains, "triggered")) << lantern;
        // Struck again after the cutscene, with the lantern as it was: nothing more.
        s.h.CallBuiltin("instance_activate_all");
        s.Destroy(cs);
        s.SetGlobal("lanterntype", RValue(lantern));
        s.SetGlobal("attack", RValue(true));
        s.h.Step(5);
        EXPECT_EQ(s.Count("cs_ostrevane_tower_map4_2"), 0u) << lantern;
        EXPECT_EQ(s.All("obj_player_attack"), std::vector<int32_t>{sword}) << lantern;
    }
    // No player, no strike.
    Scene s(Scenario({}, {{"lanterntype", RValue(0.0)}}));
    const int32_t chains = s.Make(asset::obj_tobrevault_chains, kX, kY);
    s.Sword();
    s.SetGlobal("attack", RValue(true));
    s.h.Step(3);
    EXPECT_EQ(s.Count("cs_ostrevane_tower_map4_2"), 0u);
    EXPECT_FALSE(s.Flag(chains, "triggered"));
}

}  // namespace
}  // namespace obstaclestest
