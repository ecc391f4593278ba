// The hazards and their spawners: the contact rule against the player's body and shield, the
// thrown rock, the leaping fire's path and sideways chances, where each kind leaves, and the
// spawners' clocks, in a room three views wide where the player and its boxes stand still.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace hazardstest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_z = 90;
constexpr const char* kRoom = "rm_room_6";
constexpr double kPlayerX = 100, kPlayerY = 200;  // the body spans x 93 to 106, y 168 to 199
constexpr int32_t kHurtSound = 50, kBlockSound = 48;

// The player and its boxes without events; a fade that stays until the test removes it.
GameSetup Room(bool audio = false) {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = audio;
    setup.rooms[kRoom] = {};
    setup.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects) {
            if (o.index == asset::obj_player || o.index == asset::obj_player_mask ||
                o.index == asset::obj_player_block_mask || o.index == asset::obj_player_attack)
                o.events.clear();
            // The fade keeps its Create, not the Draw that advances it to a room change.
            if (o.index == asset::obj_fade)
                std::erase_if(o.events, [](const assets::EventRow& e) { return e.type == gamedata::EV_DRAW; });
        }
        for (assets::RoomRow& r : t.rooms)
            if (r.name == kRoom) r.width *= 3;
    };
    return setup;
}

class Scene {
public:
    explicit Scene(const GameSetup& setup = Room()) : h(setup) {
        EXPECT_TRUE(h.Running()) << h.ErrorOutput();
        h.Step(2);
        h.Press(vk_z);
        h.Step();
        SetGlobal("game_over", RValue(false));
    }
    int32_t Make(int32_t object, double x, double y, double depth = 0) {
        return static_cast<int32_t>(
            real(h.CallBuiltin("instance_create_depth", {RValue(x), RValue(y), RValue(depth), RValue(object)})));
    }
    void Player() {
        Make(asset::obj_player, kPlayerX, kPlayerY, -400);
        Make(asset::obj_player_mask, kPlayerX, kPlayerY, -400);
    }
    void DestroyAll(int32_t object) { h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(object))}); }
    void SetGlobal(const char* name, const RValue& v) { h.CallBuiltin("variable_global_set", {str(name), v}); }
    double Global(const char* name) { return real(h.GlobalValue(name)); }
    size_t Count(int32_t object) { return static_cast<size_t>(h.InstanceCount(object)); }
    size_t Voices(int32_t sound) { return h.PlayingVoicesOf(sound).size(); }
    // The ids of an object's instances not seen before, remembered in `seen`.
    size_t New(const char* object, std::set<int32_t>& seen) {
        size_t n = 0;
        for (int32_t id : h.Instances(object)) n += seen.insert(id).second;
        return n;
    }
    GameHarness h;
};

// ---- contact ----

// Each kind on the body alone: what a hit takes at each health, in each mode, and whether the
// player's protection lets it through.
TEST(GameHazards, AHitOnTheBodyTakesHealthByKindModeAndProtection) {
    struct Case {
        int32_t hazard;
        RValue health;
        bool hero;
        double mcClock;
        RValue after;  // health after the step
        bool hit;      // spark made and hazard gone
    };
    const RValue u = zsc::undefined();
    const Case cases[] = {
        {asset::obj_rock_a, RValue(0.0), false, 0, RValue(-1.0), true},
        {asset::obj_rock_a, RValue(0.0), true, 0, RValue(-2.0), true},
        {asset::obj_rock_a, RValue(-1.0), false, 0, RValue(-1.0), true},  // silent
        {asset::obj_rock_a, u, false, 0, u, true},                         // silent
        {asset::obj_icicle, RValue(4.0), true, 0, RValue(2.0), true},
        {asset::obj_fire_a_fendrosh, RValue(4.0), true, 0, RValue(3.0), true},
        {asset::obj_debris_a, RValue(4.0), true, 0, RValue(2.0), true},
        {asset::obj_rolling_rock_a, RValue(4.0), true, 0, RValue(2.0), true},
        {asset::obj_rolling_rock_left_a, RValue(4.0), true, 0, RValue(3.0), true},
        {asset::obj_rolling_rock_left_b, RValue(4.0), true, 0, RValue(3.0), true},
        {asset::obj_fire_left_b, RValue(4.0), true, 0, RValue(2.0), true},
        {asset::obj_fire_b, RValue(4.0), false, 0, RValue(3.0), true},
        {asset::obj_rock_a, RValue(4.0), false, 30, RValue(3.0), true},  // protection is the player's own
        {asset::obj_icicle_a, RValue(4.0), true, 0, RValue(2.0), true},
        {asset::obj_icicle_a, RValue(4.0), false, 30, RValue(4.0), false},
        {asset::obj_debris_rock, RValue(4.0), false, 0, RValue(3.0), true},
        {asset::obj_debris_rock, RValue(4.0), false, 1, RValue(4.0), false},
    };
    Scene s(Room(true));
    s.Player();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        s.SetGlobal("game_over", RValue(false));
        s.SetGlobal("health_amt", c.health);
        s.SetGlobal("hero_mode", RValue(c.hero));
        s.SetGlobal("mc_clock", RValue(c.mcClock));
        s.Make(c.hazard, kPlayerX, 184);
        s.h.Step();
        const RValue after = s.h.GlobalValue("health_amt");
        if (c.after.Kind() == KIND_UNDEFINED)
            EXPECT_EQ(after.Kind(), KIND_UNDEFINED) << "case " << i;
        else
            EXPECT_EQ(real(after), real(c.after)) << "case " << i;
        EXPECT_EQ(s.Count(asset::obj_hurt), c.hit ? 1u : 0u) << "case " << i;
        EXPECT_EQ(s.Count(c.hazard), c.hit ? 0u : 1u) << "case " << i;
        const bool sounds = c.hit && c.after.Kind() != KIND_UNDEFINED && real(c.after) != real(c.health);
        EXPECT_EQ(s.Voices(kHurtSound), sounds ? 1u : 0u) << "case " << i;
        EXPECT_EQ(s.h.ErrorOutput(), "") << "case " << i;
        s.DestroyAll(c.hazard);
        s.DestroyAll(asset::obj_hurt);
        s.h.CallBuiltin("audio_stop_all");
        s.h.Step();
    }
}

// On the body and the shield in one step: the hit and the block both happen, and the shield
// stops the icicle whatever the protection holds.
TEST(GameHazards, BodyAndShieldInOneStepGiveBothEffects) {
    for (int32_t hazard : {asset::obj_rolling_rock_b, asset::obj_icicle_a}) {
        Scene s(Room(true));
        s.Player();
        s.Make(asset::obj_player_block_mask, 100, 200, -400);
        s.SetGlobal("health_amt", RValue(0.0));
        s.SetGlobal("hero_mode", RValue(false));
        s.SetGlobal("mc_clock", RValue(hazard == asset::obj_icicle_a ? 20.0 : 0.0));
        s.Make(hazard, kPlayerX, 184);
        s.h.Step();
        const bool hits = hazard != asset::obj_icicle_a;
        EXPECT_EQ(s.Count(hazard), 0u) << hazard;
        EXPECT_EQ(s.Count(asset::obj_hurt), hits ? 1u : 0u) << hazard;
        EXPECT_EQ(s.Count(asset::obj_block_fx), 1u) << hazard;
        EXPECT_EQ(s.Voices(kHurtSound), hits ? 1u : 0u) << hazard;
        EXPECT_EQ(s.Voices(kBlockSound), 1u) << hazard;
        EXPECT_EQ(s.Global("health_amt"), hits ? -1 : 0) << hazard;
    }
}

// The thrown rock is blocked first and then hurts in the same step; it takes nothing at a health
// of 0, during a game over or while a fade exists, and a fade removes it anywhere.
TEST(GameHazards, TheThrownRockIsBlockedThenHurtsButNeverDuringAFadeOrGameOver) {
    struct Case {
        double health;
        bool gameOver, fade;
        double after;
        bool spark;
    };
    const Case cases[] = {{3, false, false, 2, true}, {0, false, false, 0, true}, {3, true, false, 3, true},
                          {3, false, true, 3, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Scene s(Room(true));
        s.Player();
        s.Make(asset::obj_player_block_mask, 100, 200, -400);
        s.SetGlobal("hero_mode", RValue(false));
        if (c.fade) s.Make(asset::obj_fade, 0, 0);
        s.Make(asset::obj_quimbrel_rock, kPlayerX, 184);
        s.SetGlobal("health_amt", RValue(c.health));
        s.SetGlobal("game_over", RValue(c.gameOver));
        s.h.Step();
        EXPECT_EQ(s.Global("health_amt"), c.after) << "case " << i;
        EXPECT_EQ(s.Count(asset::obj_block_fx), 1u) << "case " << i;
        EXPECT_EQ(s.Count(asset::obj_hurt), c.spark ? 1u : 0u) << "case " << i;
        EXPECT_EQ(s.Voices(kHurtSound), c.after != c.health ? 1u : 0u) << "case " << i;
        EXPECT_EQ(s.Count(asset::obj_quimbrel_rock), 0u) << "case " << i;
    }
    // Flying at 4 pixels a step toward where the player stood; gone as soon as a fade exists.
    Scene s;
    s.Player();
    const int32_t rock = s.Make(asset::obj_quimbrel_rock, kPlayerX + 200, kPlayerY);
    EXPECT_NEAR(real(s.h.Var(rock, "hspeed")), -4, 1e-9);
    s.h.Step(3);
    EXPECT_NEAR(real(s.h.Var(rock, "x")), kPlayerX + 188, 1e-9);
    s.Make(asset::obj_fade, 0, 0);
    s.h.Step();
    EXPECT_EQ(s.Count(asset::obj_quimbrel_rock), 0u);
}

// Without a player nothing hurts or is blocked, even by boxes left behind.
TEST(GameHazards, WithoutAPlayerNothingIsHitOrBlocked) {
    Scene s;
    s.Make(asset::obj_player_mask, kPlayerX, kPlayerY, -400);
    s.Make(asset::obj_player_block_mask, 100, 200, -400);
    s.SetGlobal("health_amt", RValue(3.0));
    s.Make(asset::obj_rock_b, kPlayerX, 184);
    s.Make(asset::obj_quimbrel_rock, kPlayerX, 184);
    s.h.Step();
    EXPECT_EQ(s.Count(asset::obj_rock_b), 1u);
    EXPECT_EQ(s.Count(asset::obj_quimbrel_rock), 1u);
    EXPECT_EQ(s.Count(asset::obj_hurt) + s.Count(asset::obj_block_fx), 0u);
    EXPECT_EQ(s.Global("health_amt"), 3);
}

// ---- motion and removal ----

// Seeded: the fire rises 3 pixels a step until its alarm five steps on, then falls through the
// floor; its sideways speed is 1, -1 or 0 one time in four, two and four.
TEST(GameHazards, TheLeapingFireRisesThenFallsWithItsSidewaysChances) {
    Scene s;
    s.h.CallBuiltin("random_set_seed", {RValue(1234.0)});
    const int32_t fire = s.Make(asset::obj_fire_a, 150, 120);
    std::vector<double> ys;
    for (int k = 0; k < 8; ++k) {
        s.h.Step();
        ys.push_back(real(s.h.Var(fire, "y")));
    }
    EXPECT_EQ(ys, (std::vector<double>{117, 114, 111, 108, 111, 114, 117, 120}));

    int right = 0, left = 0, straight = 0;
    const int n = 800;
    for (int k = 0; k < n; ++k) {
        const int32_t id = s.Make(asset::obj_fire_b, 150, 120);
        const double h = real(s.h.Var(id, "hspeed")), flipped = real(s.h.Var(id, "flipped"));
        if (h == 1 && flipped == 1) ++right;
        else if (h == -1 && flipped == -1) ++left;
        else if (h == 0 && flipped == 1) ++straight;
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(id))});
    }
    EXPECT_EQ(right + left + straight, n);
    EXPECT_NEAR(right, n / 4, n / 16);
    EXPECT_NEAR(left, n / 2, n / 16);
    EXPECT_NEAR(straight, n / 4, n / 16);
}

// Each hazard's course from its creation, through a floor: its speeds and heading, its animation,
// no gravity; three steps on it has moved three times its speed.
TEST(GameHazards, EachHazardKeepsTheCourseOfItsKind) {
    struct Case {
        int32_t hazard;
        double hspeed, vspeed;
        double direction;  // degrees, 0 right, counter-clockwise, y down the screen
    };
    // A diagonal of 2 across and 3 down lies atan(3/2) = 56.31 degrees below the horizontal.
    const Case cases[] = {
        {asset::obj_icicle, 0, 4, 270},
        {asset::obj_icicle_a, 0, 4, 270},
        {asset::obj_fire_a_fendrosh, 0, 4, 270},
        {asset::obj_rock_a, 0, 3, 270},
        {asset::obj_rock_b, 0, 3, 270},
        {asset::obj_debris_a, 0, 3, 270},
        {asset::obj_debris_b, 0, 3, 270},
        {asset::obj_debris_rock, 0, 3, 270},
        {asset::obj_rolling_rock_a, 2, 3, 303.69},
        {asset::obj_rolling_rock_b, 2, 3, 303.69},
        {asset::obj_rolling_rock_left_a, -2, 3, 236.31},
        {asset::obj_rolling_rock_left_b, -2, 3, 236.31},
        {asset::obj_fire_left_a, -2, 3, 236.31},
        {asset::obj_fire_left_b, -2, 3, 236.31},
    };
    Scene s;
    for (int32_t x = 100; x < 200; x += 16) s.Make(asset::obj_solid, x, 56);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hazard);
        const int32_t id = s.Make(c.hazard, 150, 40, -300);
        EXPECT_NEAR(real(s.h.Var(id, "image_speed")), 0.2, 1e-6);  // kept in single precision
        EXPECT_EQ(real(s.h.Var(id, "hspeed")), c.hspeed);
        EXPECT_EQ(real(s.h.Var(id, "vspeed")), c.vspeed);
        EXPECT_NEAR(real(s.h.Var(id, "direction")), c.direction, 0.01);
        EXPECT_EQ(real(s.h.Var(id, "gravity")), 0);
        s.h.Step(3);
        EXPECT_EQ(real(s.h.Var(id, "x")), 150 + 3 * c.hspeed);
        EXPECT_EQ(real(s.h.Var(id, "y")), 40 + 3 * c.vspeed);
        EXPECT_EQ(real(s.h.Var(id, "vspeed")), c.vspeed);
        EXPECT_EQ(real(s.h.Var(id, "depth")), -300);
        EXPECT_NEAR(real(s.h.Var(id, "image_index")), 0.6, 1e-6);
        s.DestroyAll(c.hazard);
    }
}

// Beyond the view but in the room, debris falls on while the others are gone; debris goes once it
// has left the room.
TEST(GameHazards, DebrisLeavesWithTheRoomTheOthersWithTheView) {
    Scene s;
    const gametest::Camera view = s.h.ViewCamera();
    const double x = view.x + view.width + 60, y = 40;
    for (int32_t hazard : {asset::obj_rock_a, asset::obj_icicle_a, asset::obj_rolling_rock_a, asset::obj_fire_a,
                           asset::obj_debris_a, asset::obj_debris_b, asset::obj_debris_rock})
        s.Make(hazard, x, y);
    s.h.Step();
    for (int32_t hazard : {asset::obj_rock_a, asset::obj_icicle_a, asset::obj_rolling_rock_a, asset::obj_fire_a})
        EXPECT_EQ(s.Count(hazard), 0u) << hazard;
    for (int32_t hazard : {asset::obj_debris_a, asset::obj_debris_b, asset::obj_debris_rock})
        EXPECT_EQ(s.Count(hazard), 1u) << hazard;
    s.h.Step(200);
    for (int32_t hazard : {asset::obj_debris_a, asset::obj_debris_b, asset::obj_debris_rock})
        EXPECT_EQ(s.Count(hazard), 0u) << hazard;
}

// ---- spawners ----

// Start 160, period 200: the second draw can first match in step 100, the first in step 130, and
// nothing comes from the wrap in step 160 until the next cycle's step 300.
TEST(GameHazards, ASpawnerMakesNothingOutsideTheLastStepsOfItsCycle) {
    Scene s;
    s.h.CallBuiltin("random_set_seed", {RValue(99.0)});
    for (int k = 0; k < 20; ++k) s.Make(asset::rolling_rock_spawner, 40 + 5 * k, 20);
    std::set<int32_t> seenA, seenB;
    int firstA = 0, firstB = 0;
    std::vector<int> stepsWithRocks;
    for (int step = 1; step <= 300; ++step) {
        s.h.Step();
        const size_t a = s.New("obj_rolling_rock_a", seenA), b = s.New("obj_rolling_rock_b", seenB);
        if (a && !firstA) firstA = step;
        if (b && !firstB) firstB = step;
        if (a + b) stepsWithRocks.push_back(step);
    }
    EXPECT_GE(firstA, 130);
    EXPECT_LT(firstA, 160);
    EXPECT_GE(firstB, 100);
    EXPECT_LT(firstB, 130);
    for (int step : stepsWithRocks) EXPECT_TRUE(step < 160 || step >= 300) << step;
}

// Every random spawner of the table, twenty side by side so that each draw matches at least once
// a cycle, over its first two cycles: its first object comes only in a cycle's last 30 steps, its
// second only in the last 60 (and so sometimes earlier than the first can), each at depth -300;
// the wrap steps make nothing, and no spawner makes any other hazard.
TEST(GameHazards, EachSpawnerMakesItsOwnHazardsInTheLastStepsOfEachCycle) {
    struct Case {
        int32_t spawner;
        int start, period;
        const char* first;
        const char* second;  // empty: one draw only
    };
    const Case cases[] = {
        {asset::fire_spawner, 160, 200, "obj_fire_a", "obj_fire_b"},
        {asset::fire_down_spawner, 160, 200, "obj_fire_left_a", "obj_fire_left_b"},
        {asset::ice_spawner, 160, 200, "obj_icicle", "obj_icicle"},
        {asset::icicle_spawner, 160, 200, "obj_icicle_a", ""},
        {asset::rock_down_spawner, 160, 200, "obj_rock_a", "obj_rock_a"},
        {asset::debris_spawner, 480, 500, "obj_debris_a", "obj_debris_b"},
        {asset::rolling_rock_spawner_left, 160, 200, "obj_rolling_rock_left_a", "obj_rolling_rock_left_b"},
        {asset::debris_rock_spawner, 160, 200, "obj_debris_rock", ""},
    };
    const char* const hazards[] = {"obj_fire_a",       "obj_fire_b",  "obj_fire_left_a",     "obj_fire_left_b",
                                   "obj_icicle",       "obj_icicle_a", "obj_rock_a",         "obj_debris_a",
                                   "obj_debris_b",     "obj_debris_rock", "obj_rolling_rock_a", "obj_rolling_rock_b",
                                   "obj_rolling_rock_left_a", "obj_rolling_rock_left_b", "obj_fire_a_fendrosh"};
    for (const Case& c : cases) {
        Scene s;
        s.h.CallBuiltin("random_set_seed", {RValue(7.0)});
        for (int k = 0; k < 20; ++k) s.Make(c.spawner, 40 + 5 * k, 20);
        std::map<std::string, std::set<int32_t>> seen;
        std::map<std::string, std::vector<int>> steps;  // the steps each object came in
        const int ends[] = {c.start, c.start + c.period};  // the steps that wrap the clock
        for (int step = 1; step <= ends[1] + 20; ++step) {
            s.h.Step();
            for (const char* hazard : hazards) {
                for (int32_t id : s.h.Instances(hazard)) {
                    if (!seen[hazard].insert(id).second) continue;
                    EXPECT_EQ(real(s.h.Var(id, "depth")), -300) << hazard << " from " << c.first;
                    steps[hazard].push_back(step);
                }
            }
        }
        for (const char* hazard : hazards) {
            const std::string name = hazard;
            if (name != c.first && name != c.second) {
                EXPECT_EQ(steps.count(hazard), 0u) << hazard << " from the spawner of " << c.first;
                continue;
            }
            // The second draw can match from clock 60, the first only from clock 30.
            const int reach = name == c.second ? 60 : 30;
            for (int end : ends) {
                const std::vector<int>& in = steps[hazard];
                const auto inCycle = [&](int step) { return step >= end - reach && step < end; };
                EXPECT_GT(std::count_if(in.begin(), in.end(), inCycle), 0) << hazard << " before step " << end;
                if (reach == 60) {
                    EXPECT_GT(std::count_if(in.begin(), in.end(), [&](int step) { return inCycle(step) && step < end - 30; }), 0)
                        << hazard << " from the second draw before step " << end;
                }
            }
            for (int step : steps[hazard]) {
                EXPECT_TRUE((step >= ends[0] - reach && step < ends[0]) || (step >= ends[1] - reach && step < ends[1]))
                    << hazard << " in step " << step;
            }
        }
    }
}

TEST(GameHazards, TheFendroshSpawnerDropsInStep340AndEvery400After) {
    Scene s;
    s.Make(asset::fire_down_fendrosh_spawner, 150, 20);
    std::set<int32_t> seen;
    std::vector<int> steps;
    for (int step = 1; step <= 745; ++step) {
        s.h.Step();
        if (s.New("obj_fire_a_fendrosh", seen)) steps.push_back(step);
    }
    EXPECT_EQ(steps, (std::vector<int>{340, 740}));
    const std::vector<int32_t> fires = s.h.Instances("obj_fire_a_fendrosh");
    ASSERT_EQ(fires.size(), 1u);
    EXPECT_EQ(real(s.h.Var(fires[0], "x")), 150);
    EXPECT_EQ(real(s.h.Var(fires[0], "depth")), -300);
}

// During a fade the icicle spawner counts on but draws nothing from the generator, the debris
// rock spawner makes nothing, and the left rolling rocks keep coming.
TEST(GameHazards, AFadeHoldsTheIcicleAndDebrisSpawnersButNotTheRollingRocks) {
    Scene s;
    s.h.CallBuiltin("random_set_seed", {RValue(5.0)});
    const double expected = real(s.h.CallBuiltin("irandom", {RValue(1000000.0)}));
    s.h.CallBuiltin("random_set_seed", {RValue(5.0)});
    s.Make(asset::obj_fade, 0, 0);
    const int32_t icicles = s.Make(asset::icicle_spawner, 150, 20);
    s.h.Step(50);
    EXPECT_EQ(real(s.h.CallBuiltin("irandom", {RValue(1000000.0)})), expected);
    EXPECT_EQ(real(s.h.Var(icicles, "spawn_clock")), 110);
    EXPECT_EQ(s.h.ErrorOutput(), "");

    for (int k = 0; k < 20; ++k) {
        s.Make(asset::debris_rock_spawner, 40 + 5 * k, 20);
        s.Make(asset::rolling_rock_spawner_left, 40 + 5 * k, 20);
    }
    std::set<int32_t> debris, left;
    size_t made = 0, rolled = 0;
    for (int step = 1; step <= 160; ++step) {
        s.h.Step();
        made += s.New("obj_debris_rock", debris) + s.New("obj_icicle_a", debris);
        rolled += s.New("obj_rolling_rock_left_a", left) + s.New("obj_rolling_rock_left_b", left);
    }
    EXPECT_EQ(made, 0u);
    EXPECT_GT(rolled, 0u);
}

}  // namespace
}  // namespace hazardstest
