// The walking mover and the player: pixel steps against the level's collision objects, the ground
// tests, running, jumping and gravity, platforms, the movement lock and ladders, in scenario rooms
// through the real input road (SDL keys to the control flags).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace playertest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40, vk_z = 90;
constexpr int32_t kLadder = 140, kLadderBlock = 141;
constexpr int32_t kBlockSprite = 600;   // 16 x 16 from its top left corner
constexpr int32_t kPlayerSprite = 305;  // 14 x 32, origin at the middle of its bottom edge
constexpr const char* kRoom = "rm_room_6";
constexpr double kFloorY = 200;

// ---- fixture code ----

ZSC_DEFINE_GLOBAL(g_gametest_ue0, "gametest_ue0");
ZSC_DEFINE_GLOBAL(g_gametest_ue1, "gametest_ue1");
ZSC_DEFINE_GLOBAL(g_gametest_player_vspd, "gametest_player_vspd");
ZSC_DEFINE_VARIABLE(v_gametest_below, "gametest_below");
ZSC_DEFINE_VARIABLE(v_gametest_guide, "gametest_guide");
ZSC_DEFINE_VARIABLE(v_vspd, "vspd");
ZSC_DEFINE_GLOBAL(g_checkBelow, "checkBelow");
ZSC_DEFINE_GLOBAL(g_checkPlatGuide, "checkPlatGuide");
ZSC_DEFINE_FUNCTION(f_instance_exists, "instance_exists");

// A mover without a Step of its own: it counts its user events and samples the ground tests
// (through the names the script files bind) before it moves.
ZSC_EVENT(gametest_mover, Other, 10) { global(g_gametest_ue0) += RValue(1.0); }
ZSC_EVENT(gametest_mover, Other, 11) { global(g_gametest_ue1) += RValue(1.0); }
ZSC_EVENT(gametest_mover, Step, 0) {
    self(v_gametest_below) = callGlobal(g_checkBelow);
    self(v_gametest_guide) = callGlobal(g_checkPlatGuide);
}
// Steps after the player: the player's `vspd` as its Step left it, before the move.
ZSC_EVENT(gametest_probe, Step, 0) {
    const RValue player(static_cast<double>(asset::obj_player));
    if (truth(call(f_instance_exists, player))) global(g_gametest_player_vspd) = dot(player, v_vspd).get();
}

int32_t FreeIndex(const assets::AssetTable& t) {
    int32_t top = 0;
    for (const assets::ObjectRow& o : t.objects) top = std::max(top, o.index);
    return top + 1;
}

void SetSprite(assets::AssetTable& t, int32_t index, const char* name) {
    for (assets::ObjectRow& o : t.objects)
        if (o.index == index) {
            o.sprite = kBlockSprite;
            return;
        }
    t.objects.push_back({.index = index, .name = name, .visible = false, .sprite = kBlockSprite});
}

// A room with a floor of `floor` along y = 200 (none when empty) and the given instances; the
// fixture objects, the ladder markers and the platforms given masks.
GameSetup Scenario(std::vector<ScenarioInstance> instances, const std::string& floor = "obj_solid") {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = false;
    setup.globals = {{"gametest_ue0", RValue(0.0)}, {"gametest_ue1", RValue(0.0)},
                     {"gametest_player_vspd", RValue(0.0)}};
    if (!floor.empty())
        for (int32_t x = 0; x < 384; x += 16) instances.push_back({x, static_cast<int32_t>(kFloorY), floor});
    setup.rooms[kRoom] = std::move(instances);
    setup.edit = [](assets::AssetTable& t) {
        const int32_t mover = FreeIndex(t);
        t.objects.push_back({.index = mover,
                             .name = "gametest_mover",
                             .parentName = "par_moveable",
                             .sprite = kPlayerSprite,
                             .events = {{gamedata::EV_OTHER, 10, "zsc_Object_gametest_mover_Other_10"},
                                        {gamedata::EV_OTHER, 11, "zsc_Object_gametest_mover_Other_11"},
                                        {gamedata::EV_STEP, 0, "zsc_Object_gametest_mover_Step_0"}}});
        t.objects.push_back({.index = mover + 1,
                             .name = "gametest_probe",
                             .events = {{gamedata::EV_STEP, 0, "zsc_Object_gametest_probe_Step_0"}}});
        SetSprite(t, kLadder, "gametest_ladder");
        SetSprite(t, kLadderBlock, "gametest_ladder_block");
        // The platforms stand still unless the test moves them: their own code is cleared.
        for (int32_t platform : {asset::par_moving_platform, asset::obj_pomberlin_a, asset::obj_pomberlin_b}) {
            SetSprite(t, platform, "");
            for (assets::ObjectRow& o : t.objects)
                if (o.index == platform) {
                    o.mask = -1;
                    o.events.clear();
                }
        }
    };
    return setup;
}

class Scene : public gametest::PlayScene {
public:
    explicit Scene(const GameSetup& setup) : PlayScene(setup, false) {}
    int32_t Make(int32_t object, double x, double y) {
        return static_cast<int32_t>(
            real(h.CallBuiltin("instance_create_depth", {RValue(x), RValue(y), RValue(0.0), RValue(object)})));
    }
    int32_t Mover(double x, double y) { return Make(h.Object("gametest_mover"), x, y); }
    int32_t Player(double x, double y) { return Make(asset::obj_player, x, y); }
    void Set(int32_t id, const char* name, const RValue& v) {
        h.CallBuiltin("variable_instance_set", {RValue(static_cast<double>(id)), str(name), v});
    }
    double Num(int32_t id, const char* name) { return real(h.Var(id, name)); }
    bool Flag(int32_t id, const char* name) { return truth(h.Var(id, name)); }
    double Global(const char* name) { return real(h.GlobalValue(name)); }
    void ResetEvents() {
        h.CallBuiltin("variable_global_set", {str("gametest_ue0"), RValue(0.0)});
        h.CallBuiltin("variable_global_set", {str("gametest_ue1"), RValue(0.0)});
    }
};

// ---- the mover ----

TEST(PlayerMover, MovesByTheRoundedSpeedsAndDropsTheFraction) {
    struct Case {
        double speed, pixels;
    };
    const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-1.5, -2}, {0.4, 0}, {-0.5, 0}};
    Scene s(Scenario({}, ""));
    for (const char* axis : {"hspd", "vspd"}) {
        for (const Case& c : cases) {
            const int32_t m = s.Mover(100, 120);
            s.Set(m, axis, RValue(c.speed));
            s.h.Step(2);  // no fraction carried: two steps move twice the rounded count
            const std::string label = std::string(axis) + " " + std::to_string(c.speed);
            EXPECT_EQ(s.Num(m, axis[0] == 'h' ? "x" : "y") - (axis[0] == 'h' ? 100 : 120), 2 * c.pixels) << label;
            EXPECT_EQ(s.Num(m, axis), c.speed) << label;
            s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(m))});
        }
    }
    EXPECT_EQ(s.Global("gametest_ue0") + s.Global("gametest_ue1"), 0);
}

TEST(PlayerMover, SpeedsThatAreNotFiniteMoveNothingAndRunawaySpeedsCrossTheRoomOnce) {
    Scene s(Scenario({}, ""));
    const double inf = std::numeric_limits<double>::infinity();
    const int32_t a = s.Mover(100, 120), b = s.Mover(200, 120);
    s.Set(a, "hspd", RValue(inf));
    s.Set(a, "vspd", RValue(std::nan("")));
    s.Set(b, "hspd", RValue(-1e12));
    s.h.TakeDebugLines();
    s.h.Step();
    EXPECT_EQ(s.Num(a, "x"), 100);
    EXPECT_EQ(s.Num(a, "y"), 120);
    EXPECT_EQ(s.Num(b, "x"), 200 - (384 + 240));
    EXPECT_EQ(s.Global("gametest_ue0") + s.Global("gametest_ue1"), 0);
    const std::string id = std::to_string(a);  // the instance's number
    EXPECT_EQ(s.h.TakeDebugLines(),
              (std::vector<std::string>{
                  "gametest_mover " + id + ": hspd is not a finite number; it does not move on that axis this step",
                  "gametest_mover " + id + ": vspd is not a finite number; it does not move on that axis this step"}));
    ASSERT_TRUE(s.h.Running()) << s.h.ErrorOutput();
}

// Sideways against steps, walls and slopes, from (100, 200) on the floor (the mask spans x 93
// to 106 and y 168 to 199).
TEST(PlayerMover, ClimbsOnePixelStepsAndSlopesAndStopsAtWalls) {
    struct Case {
        const char* name;
        std::vector<ScenarioInstance> blocks;
        double hspd, x, y, ue0, hspdAfter;
    };
    const Case cases[] = {
        {"one-pixel step", {{108, 199, "obj_solid"}}, 2, 102, 199, 0, 1.3},
        {"one-pixel step leftwards", {{76, 199, "obj_solid"}}, -2, 98, 199, 0, -1.3},
        {"two-pixel wall", {{108, 198, "obj_solid"}}, 2, 101, 200, 1, 2},
        {"slope", {{108, 198, "obj_slope"}}, 2, 102, 199, 0, 1.3},
        {"second slope kind", {{108, 198, "obj_slope_b"}}, 2, 102, 199, 0, 1.3},
        {"both slope kinds", {{108, 198, "obj_slope"}, {108, 198, "obj_slope_b"}}, 2, 101, 200, 1, 2},
        {"a climb of 0.5", {{108, 199, "obj_solid"}}, 2.5, 102, 199, 0, 1.8},
        {"a platform is not a wall", {{108, 190, "obj_platform"}}, 2, 102, 200, 0, 2},
    };
    for (const Case& c : cases) {
        Scene s(Scenario(c.blocks));
        const int32_t m = s.Mover(100, kFloorY);
        s.Set(m, "S_SLOPE_SLOW", RValue(0.7));
        s.h.Step();  // the ground sample of a placed mover
        s.ResetEvents();
        s.Set(m, "hspd", RValue(c.hspd));
        s.h.Step();
        EXPECT_EQ(s.Num(m, "x"), c.x) << c.name;
        EXPECT_EQ(s.Num(m, "y"), c.y) << c.name;
        EXPECT_EQ(s.Global("gametest_ue0"), c.ue0) << c.name;
        EXPECT_NEAR(s.Num(m, "hspd"), c.hspdAfter, 1e-9) << c.name;
    }
}

// A staircase of `obj_slope` falling one pixel per column to the right of x = 108.
std::vector<ScenarioInstance> Staircase() {
    std::vector<ScenarioInstance> out;
    for (int32_t i = 0; i < 24; ++i) out.push_back({92 + i, 200 + i, "obj_slope"});
    return out;
}

TEST(PlayerMover, FollowsASlopeDownOnTheGroundAndMovesStraightInTheAir) {
    for (const bool grounded : {true, false}) {
        Scene s(Scenario(Staircase(), ""));
        // At x = 120 the mask's left column (113) stands on the stair whose top is 206.
        const double y = grounded ? 206 : 196;
        const int32_t m = s.Mover(120, y);
        s.h.Step();
        EXPECT_EQ(s.Flag(m, "on_ground"), grounded);
        s.Set(m, "hspd", RValue(4.0));
        s.h.Step();
        EXPECT_EQ(s.Num(m, "x"), 124);
        EXPECT_EQ(s.Num(m, "y"), grounded ? 210 : 196);
        EXPECT_EQ(s.Num(m, "hspd"), 4);  // a descent is no climb
    }
}

// One column of 60 pixels per floor kind: a mover rising from y 100 into a block whose bottom
// row is one above its mask (two for `obj_solid`), one falling onto a block at y 200 and one
// already inside a block.
TEST(PlayerMover, VerticalPassesThroughOneWayFloorsAndRestsOnEveryFloor) {
    const char* const kinds[] = {"obj_solid", "obj_slope", "obj_slope_b", "obj_platform", "obj_ladder_end",
                                 "par_moving_platform"};
    std::vector<ScenarioInstance> blocks;
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t x0 = 20 + 60 * i;
        const bool solid = i == 0;
        blocks.push_back({x0, solid ? 50 : 52, kinds[i]});
        blocks.push_back({x0, 200, kinds[i]});
        blocks.push_back({x0 + 30, 200, kinds[i]});
    }
    Scene s(Scenario(blocks, ""));
    struct Movers {
        int32_t rising, falling, inside;
    };
    std::vector<Movers> movers;
    for (int32_t i = 0; i < 6; ++i) {
        const double x0 = 20 + 60 * i;
        movers.push_back({s.Mover(x0 + 8, 100), s.Mover(x0 + 8, 196), s.Mover(x0 + 38, 205)});
        s.Set(movers.back().rising, "vspd", RValue(-3.0));
        s.Set(movers.back().falling, "vspd", RValue(6.0));
        s.Set(movers.back().inside, "vspd", RValue(2.0));
    }
    s.h.Step();
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(s.Num(movers[i].rising, "y"), i == 0 ? 98 : 97) << kinds[i];  // solid: one below it
        EXPECT_EQ(s.Num(movers[i].falling, "y"), 200) << kinds[i];              // resting right on it
        EXPECT_EQ(s.Num(movers[i].inside, "y"), 207) << kinds[i];               // falls on through
    }
    EXPECT_EQ(s.Global("gametest_ue1"), 1 + 6);  // the solid ceiling and the six landings
}

TEST(PlayerMover, AStandingMoverStopsOnlyForADownwardPixel) {
    Scene s(Scenario({}));
    const int32_t slow = s.Mover(60, kFloorY), fast = s.Mover(200, kFloorY);
    s.Set(slow, "vspd", RValue(0.3));
    s.Set(fast, "vspd", RValue(0.6));
    s.h.Step();
    EXPECT_EQ(s.Num(slow, "y"), kFloorY);
    EXPECT_EQ(s.Num(fast, "y"), kFloorY);
    EXPECT_EQ(s.Global("gametest_ue1"), 1);
    EXPECT_EQ(s.Num(fast, "vspd"), 0.6);  // the mover changes no speed
}

TEST(PlayerMover, GroundTests) {
    // A solid block one below, a ladder top overlapping one above: each kind is judged by itself.
    Scene s(Scenario({{92, 184, "obj_ladder_end"}, {84, 220, "obj_platform_guide"}}));
    const int32_t m = s.Mover(100, kFloorY), guided = s.Mover(92, 220), loose = s.Mover(300, 100);
    s.h.Step();
    EXPECT_EQ(s.h.Var(m, "gametest_below").Kind(), KIND_BOOL);
    EXPECT_TRUE(s.Flag(m, "gametest_below"));
    EXPECT_TRUE(s.Flag(m, "on_ground"));
    EXPECT_FALSE(s.Flag(loose, "on_ground"));
    EXPECT_FALSE(s.Flag(m, "on_platform"));
    // The guide test passes place_meeting's number on.
    EXPECT_EQ(s.h.Var(guided, "gametest_guide").Kind(), KIND_REAL);
    EXPECT_EQ(s.Num(guided, "gametest_guide"), 1);
    EXPECT_EQ(s.h.Var(m, "gametest_guide").Kind(), KIND_REAL);
    EXPECT_EQ(s.Num(m, "gametest_guide"), 0);
}

TEST(PlayerMover, Approach) {
    struct Case {
        double value, target, step, result;
    };
    const Case cases[] = {{2, 0, 0.7, 1.3}, {0.5, 0, 0.7, 0}, {-1, 0, 0.5, -0.5}, {3, 3.000001, 1, 3.000001},
                          {0, 2, 0.8, 0.8}, {1.6, 2, 0.8, 2}};
    Scene s(Scenario({}));
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(real(s.h.CallScript("approach", {RValue(c.value), RValue(c.target), RValue(c.step)})),
                         c.result)
            << c.value << " " << c.target << " " << c.step;
}

// ---- the player ----

// The player standing on the floor at (100, 200) after its first step.
int32_t Standing(Scene& s, double x = 100) {
    const int32_t p = s.Player(x, kFloorY);
    s.h.Step();
    return p;
}

// `hspd` after each of `steps` steps with the keys held.
std::vector<double> Speeds(Scene& s, int32_t p, std::vector<int32_t> keys, int steps) {
    for (int32_t k : keys) s.h.Hold(k);
    std::vector<double> out;
    for (int i = 0; i < steps; ++i) {
        s.h.Step();
        out.push_back(std::round(s.Num(p, "hspd") * 1e9) / 1e9);
    }
    for (int32_t k : keys) s.h.Release(k);
    return out;
}

TEST(PlayerRunning, AcceleratesBrakesAndTurns) {
    struct Case {
        const char* name;
        double y, start;
        std::vector<int32_t> keys;
        std::vector<double> speeds;
    };
    const Case cases[] = {
        {"right from rest", kFloorY, 0, {vk_right}, {0.8, 1.6, 2.0, 2.0}},
        {"released", kFloorY, 2, {}, {1.5, 1.0, 0.5, 0, 0}},
        {"turning", kFloorY, 2, {vk_left}, {0.7, -0.6, -1.4, -2.0, -2.0}},
        {"left from rest", kFloorY, 0, {vk_left}, {-0.8, -1.6, -2.0}},
        {"both held", kFloorY, 0, {vk_left, vk_right}, {0.8, 1.6, 2.0}},
        {"in the air", 60, 0, {vk_right}, {0.4, 0.8, 1.2, 1.6, 2.0, 2.0}},
    };
    for (const Case& c : cases) {
        Scene s(Scenario({}));
        const int32_t p = s.Player(100, c.y);
        s.h.Step();
        s.Set(p, "hspd", RValue(c.start));
        EXPECT_EQ(Speeds(s, p, c.keys, static_cast<int>(c.speeds.size())), c.speeds) << c.name;
    }
}

TEST(PlayerRunning, GlobalsCarryTheStateOfTheStartOfTheStep) {
    Scene s(Scenario({}));
    const int32_t p = Standing(s);
    s.Set(p, "attack", RValue(true));
    s.Set(p, "crouch", RValue(true));
    s.Set(p, "on_ladder", RValue(true));  // cleared by the ladder rules later in the same step
    s.Set(p, "climb_up", RValue(true));
    s.Set(p, "mc_clock", RValue(7.0));
    s.h.Hold(vk_right);
    std::vector<double> mirrored, own;
    for (int i = 0; i < 3; ++i) {
        s.h.Step();
        if (i == 0) {
            for (const char* name : {"attack", "crouch", "on_ladder", "climb_up"})
                EXPECT_TRUE(truth(s.h.GlobalValue(name))) << name;
            EXPECT_EQ(s.Global("mc_clock"), 7);
            EXPECT_FALSE(s.Flag(p, "on_ladder"));
        }
        mirrored.push_back(s.Global("hspd"));
        own.push_back(s.Num(p, "hspd"));
    }
    EXPECT_EQ(mirrored, (std::vector<double>{0, own[0], own[1]}));
    s.h.Step();
    EXPECT_FALSE(truth(s.h.GlobalValue("on_ladder")));
}

TEST(PlayerJumping, RisesFortyFivePixelsOverSeventeenStepsThenFalls) {
    Scene s(Scenario({}));
    const int32_t p = Standing(s);
    s.h.Step();
    s.h.KeyDown(vk_z);
    s.h.Step();
    s.h.KeyUp(vk_z);
    EXPECT_EQ(s.Num(p, "vspd"), -5);
    EXPECT_EQ(s.Num(p, "y"), kFloorY - 5);
    s.h.Step(16);
    EXPECT_EQ(s.Num(p, "y"), kFloorY - 45);
    EXPECT_NEAR(s.Num(p, "vspd"), -0.2, 1e-9);
    s.h.Step();
    EXPECT_NEAR(s.Num(p, "vspd"), 0.1, 1e-9);
    EXPECT_EQ(s.Num(p, "y"), kFloorY - 45);
    // Back on the floor, where it stays: the fall speed never passes 4.
    double fastest = 0;
    for (int i = 0; i < 40; ++i) {
        s.h.Step();
        fastest = std::max(fastest, s.Num(p, "vspd"));
    }
    EXPECT_EQ(fastest, 4);
    EXPECT_EQ(s.Num(p, "y"), kFloorY);
    EXPECT_EQ(s.Num(p, "vspd"), 0);
}

TEST(PlayerJumping, TheFirstStepJumpsWithTheCreatesSpeed) {
    Scene s(Scenario({}));
    s.h.KeyDown(vk_z);
    const int32_t p = s.Player(100, kFloorY);
    s.h.Step();
    EXPECT_EQ(s.Num(p, "vspd"), -3);
    EXPECT_EQ(s.Num(p, "S_JUMP_SPEED"), -5);
}

TEST(PlayerJumping, APressInTheAirIsLost) {
    Scene s(Scenario({}));
    const int32_t p = s.Player(100, 150);
    s.h.Step(3);
    s.h.KeyDown(vk_z);
    s.h.Step();
    s.h.KeyUp(vk_z);
    EXPECT_GT(s.Num(p, "vspd"), 0);
    s.h.Step(20);
    EXPECT_EQ(s.Num(p, "y"), kFloorY);
    EXPECT_EQ(s.Num(p, "vspd"), 0);
}

// The probe object steps after the player: what the player's Step left before the move.
TEST(PlayerJumping, SmallVerticalSpeedsSnapOnTheGround) {
    struct Case {
        double vspd, afterStep;
    };
    const Case cases[] = {{0.5, 0}, {-0.4, 0}, {0.1, 0}, {0.6, 0.6}, {1, 1}, {-0.5, -0.5}};
    Scene s(Scenario({{0, 0, "gametest_probe"}}));
    const int32_t p = Standing(s);
    for (const Case& c : cases) {
        s.Set(p, "vspd", RValue(c.vspd));
        s.h.Step();
        EXPECT_NEAR(s.Global("gametest_player_vspd"), c.afterStep, 1e-9) << c.vspd;
        s.Set(p, "vspd", RValue(0.0));
        s.Set(p, "y", RValue(kFloorY));
        s.h.Step();
    }
}

TEST(PlayerJumping, TheMovementLockStopsRunningButNotJumpingOrFalling) {
    Scene s(Scenario({}));
    const int32_t p = Standing(s);
    s.h.Step();
    const int32_t fade = s.Make(asset::obj_fade, 0, 0);
    s.Set(fade, "fade", RValue(0.0));  // a fade that stands still: it never goes dark and changes the room
    s.Set(p, "can_move", RValue(false));
    s.h.Hold(vk_right);
    s.h.KeyDown(vk_z);
    s.h.Step();
    s.h.KeyUp(vk_z);
    EXPECT_EQ(s.Num(p, "vspd"), -5);
    s.h.Step(40);
    EXPECT_EQ(s.Num(p, "hspd"), 0);
    EXPECT_EQ(s.Num(p, "x"), 100);
    EXPECT_EQ(s.Num(p, "y"), kFloorY);
    EXPECT_FALSE(s.Flag(p, "can_move"));
    // Released in the step that finds no fade, so running resumes in the one after.
    s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(fade))});
    s.h.Step();
    EXPECT_TRUE(s.Flag(p, "can_move"));
    EXPECT_EQ(s.Num(p, "hspd"), 0);
    s.h.Step();
    EXPECT_NEAR(s.Num(p, "hspd"), 0.8, 1e-9);
}

// ---- platforms ----

std::vector<ScenarioInstance> PlatformRow(const char* object) {
    std::vector<ScenarioInstance> out;
    for (int32_t x = 60; x < 300; x += 16) out.push_back({x, 200, object});
    return out;
}

void SetPlatforms(Scene& s, const char* object, double hspd, bool slope, bool left, bool right) {
    for (int32_t id : s.h.Instances(object)) {
        s.Set(id, "hspd", RValue(hspd));
        s.Set(id, "touching_slope", RValue(slope));
        s.Set(id, "touching_slope_left", RValue(left));
        s.Set(id, "touching_slope_right", RValue(right));
    }
}

TEST(PlayerPlatforms, RidesAPlatformAndJumpsOffItOnce) {
    Scene s(Scenario(PlatformRow("obj_pomberlin_a"), ""));
    SetPlatforms(s, "obj_pomberlin_a", 1, false, false, false);
    const int32_t p = Standing(s);
    EXPECT_TRUE(s.Flag(p, "on_platform"));
    s.Set(p, "vspeed", RValue(3.0));
    s.h.Step(5);
    EXPECT_EQ(s.Num(p, "x"), 106);
    EXPECT_EQ(s.Num(p, "y"), kFloorY);
    EXPECT_EQ(s.Num(p, "hspeed"), 1);
    EXPECT_EQ(s.Num(p, "vspeed"), 0);
    EXPECT_EQ(s.Num(p, "vspd"), 0);
    s.h.KeyDown(vk_z);
    s.h.Step();
    s.h.KeyUp(vk_z);
    EXPECT_EQ(s.Num(p, "vspd"), -5);
    EXPECT_EQ(s.Num(p, "y"), kFloorY - 5);
    s.h.Step();
    EXPECT_EQ(s.Num(p, "hspeed"), 0);
    EXPECT_EQ(s.Num(p, "vspeed"), 0);
}

TEST(PlayerPlatforms, SlopedPlatformsLiftAndLowerThePlayer) {
    struct Case {
        bool left, right;
        double platformSpeed, vspd, vspeed;
    };
    const Case cases[] = {{true, false, 1, 1, 0}, {true, false, -1, 0, -1}, {false, true, 1, 0, -1},
                          {false, true, -1, 1, 0}};
    for (const Case& c : cases) {
        Scene s(Scenario([] {
            auto row = PlatformRow("obj_pomberlin_b");
            row.push_back({0, 0, "gametest_probe"});
            return row;
        }(), ""));
        SetPlatforms(s, "obj_pomberlin_b", 0, false, false, false);
        const int32_t p = Standing(s);
        SetPlatforms(s, "obj_pomberlin_b", c.platformSpeed, true, c.left, c.right);
        s.h.Step();
        const std::string label = std::to_string(c.left) + std::to_string(c.right) + " " + std::to_string(c.platformSpeed);
        EXPECT_EQ(s.Global("gametest_player_vspd"), c.vspd) << label;
        EXPECT_EQ(s.Num(p, "vspeed"), c.vspeed) << label;
        EXPECT_EQ(s.Num(p, "hspeed"), c.platformSpeed) << label;
    }
}

// ---- ladders ----

// A ladder column over x 92 to 107 from y 121 down to the floor at 200.
std::vector<ScenarioInstance> Ladder(std::vector<ScenarioInstance> more = {}) {
    for (int32_t y = 121; y < 200; y += 16) more.push_back({92, y, "gametest_ladder"});
    return more;
}

TEST(PlayerLadders, ClimbsAfterStandingStillHangsAndJumpsOff) {
    Scene s(Scenario(Ladder(), "obj_platform"));
    s.h.Hold(vk_up);
    const int32_t p = s.Player(100, kFloorY);
    s.h.Step();
    EXPECT_TRUE(s.Flag(p, "can_climb"));
    EXPECT_FALSE(s.Flag(p, "on_ladder"));
    EXPECT_EQ(s.Num(p, "y"), kFloorY);
    for (double y : {198, 196, 194}) {
        s.h.Step();
        EXPECT_EQ(s.Num(p, "y"), y);
        EXPECT_TRUE(s.Flag(p, "on_ladder"));
        EXPECT_TRUE(s.Flag(p, "climbing"));
    }
    // No key: hanging still, and no knock-back on a ladder.
    s.h.Release(vk_up);
    s.h.CallBuiltin("variable_global_set", {str("hurtClock"), RValue(20.0)});
    s.h.Step(3);
    EXPECT_EQ(s.Num(p, "y"), 194);
    EXPECT_EQ(s.Num(p, "vspd"), 0);
    EXPECT_EQ(s.Global("hurtClock"), 0);
    s.h.KeyDown(vk_z);
    s.h.Step();
    s.h.KeyUp(vk_z);
    EXPECT_EQ(s.Num(p, "vspd"), -5);
    EXPECT_EQ(s.Num(p, "y"), 189);
    for (const char* flag : {"on_ladder", "can_climb", "climbing"}) EXPECT_FALSE(s.Flag(p, flag)) << flag;
}

TEST(PlayerLadders, ClimbingDownOntoAPlatformLeavesTheLadder) {
    Scene s(Scenario(Ladder(), "obj_platform"));
    s.h.Hold(vk_up);
    const int32_t p = s.Player(100, kFloorY);
    s.h.Step(4);
    EXPECT_EQ(s.Num(p, "y"), 194);
    s.h.Release(vk_up);
    s.h.Hold(vk_down);
    s.h.Step(3);
    EXPECT_EQ(s.Num(p, "y"), kFloorY);
    s.h.Step();
    EXPECT_FALSE(s.Flag(p, "on_ladder"));
    EXPECT_FALSE(s.Flag(p, "climbing"));
    s.h.Step(3);  // down on the platform takes no ladder
    EXPECT_EQ(s.Num(p, "y"), kFloorY);
    EXPECT_FALSE(s.Flag(p, "on_ladder"));
}

TEST(PlayerLadders, NoLadderIsTakenOnTheRunOrOverABlocker) {
    struct Case {
        const char* name;
        std::vector<ScenarioInstance> extra;
        double x;
        std::vector<int32_t> keys;
    };
    const Case cases[] = {
        {"walking in", {}, 40, {vk_up, vk_right}},
        {"blocker", {{92, 184, "gametest_ladder_block"}}, 100, {vk_up}},
    };
    for (const Case& c : cases) {
        Scene s(Scenario(Ladder(c.extra), "obj_platform"));
        for (int32_t k : c.keys) s.h.Hold(k);
        const int32_t p = s.Player(c.x, kFloorY);
        for (int i = 0; i < 40; ++i) {
            s.h.Step();
            ASSERT_EQ(s.Num(p, "y"), kFloorY) << c.name << " step " << i;
            ASSERT_FALSE(s.Flag(p, "on_ladder")) << c.name << " step " << i;
        }
    }
}

TEST(PlayerLadders, DownOnALadderTopDropsThroughItAndHolds) {
    Scene s(Scenario(Ladder({{92, 120, "obj_ladder_end"}}), "obj_platform"));
    const int32_t p = s.Player(100, 120);
    s.h.Step(2);
    EXPECT_EQ(s.Num(p, "y"), 120);
    EXPECT_TRUE(s.Flag(p, "on_ground"));
    s.h.KeyDown(vk_down);
    s.h.Step();
    s.h.KeyUp(vk_down);
    EXPECT_EQ(s.Num(p, "y"), 122);
    EXPECT_TRUE(s.Flag(p, "on_ladder"));
    s.h.Step(3);
    EXPECT_EQ(s.Num(p, "y"), 122);
    EXPECT_TRUE(s.Flag(p, "on_ladder"));
    EXPECT_TRUE(s.Flag(p, "ladder_end"));
}

// ---- the object itself ----

TEST(PlayerObject, CreateAlarmAndBlockedMoves) {
    Scene s(Scenario({{116, 198, "obj_solid"}, {92, 150, "obj_solid"}}));
    s.h.CallBuiltin("variable_global_set", {str("health_amt"), RValue(5.0)});
    const int32_t p = s.Player(100, kFloorY);
    EXPECT_EQ(s.h.Instances("obj_player_mask").size(), 1u);
    EXPECT_EQ(s.Num(p, "last_heatlh"), 5);
    EXPECT_EQ(s.Num(p, "S_SLOPE_SLOW"), 0.7);
    EXPECT_EQ(s.Num(p, "S_JUMP_SPEED"), -3);
    EXPECT_TRUE(s.Flag(p, "can_move"));
    EXPECT_TRUE(s.Flag(p, "ropeClockOn"));
    EXPECT_EQ(s.Num(p, "lastDir"), -1);
    s.h.Step(2);
    // The end of a swing clears the pose and the item flags.
    for (const char* name : {"attack", "attacking"}) s.Set(p, name, RValue(true));
    for (const char* name : {"lamp_use", "bell_use"}) s.h.CallBuiltin("variable_global_set", {str(name), RValue(true)});
    s.h.CallAs(p, "alarm_set", {RValue(0.0), RValue(1.0)});
    s.h.Step();
    for (const char* name : {"attack", "attacking"}) EXPECT_FALSE(s.Flag(p, name)) << name;
    for (const char* name : {"lamp_use", "bell_use"}) EXPECT_FALSE(truth(s.h.GlobalValue(name))) << name;
    // Running into a wall two pixels high (x 116 on) stops the player and zeroes `hspd` only.
    s.h.Hold(vk_right);
    s.h.Step(8);
    EXPECT_EQ(s.Num(p, "x"), 109);
    EXPECT_EQ(s.Num(p, "hspd"), 0);  // every step's 0.8 is zeroed by the stop
    EXPECT_EQ(s.Num(p, "y"), kFloorY);
    s.h.Release(vk_right);
    // A jump into the ceiling (bottom row 165) stops one pixel below it with `vspd` 0.
    s.h.Step(4);
    s.h.KeyDown(vk_z);
    s.h.Step();
    s.h.KeyUp(vk_z);
    EXPECT_EQ(s.Num(p, "y"), kFloorY - 2);
    EXPECT_EQ(s.Num(p, "vspd"), 0);
}

// ---- bad input ----

// A text speed fails at the crouch's ordering test in the player's Step; undefined passes every
// test of the Step (all false) and fails at the mover's rounding.
TEST(PlayerBadInput, ASpeedThatIsNoNumberRaisesTheConversionErrorOfTheEvent) {
    struct Case {
        RValue speed;
        const char* kind;
        std::string error;
    };
    const std::string rule(92, '#');
    const Case cases[] = {
        {str("fast"), "string",
         rule + "\nERROR in\naction number 1\nof  Step Event0\nfor object obj_player:\n\n\nunable to convert string "
                "\"fast\" to float\n" +
             rule + "\nzsc_Object_obj_player_Step_0 (line 200)\n"},
        {zsc::undefined(), "undefined",
         rule + "\nERROR in\naction number 1\nof  Step Event2\nfor object par_moveable:\n\n\nround argument 1 "
                "incorrect type (undefined) expecting a Number (VXGR)\n" +
             rule + "\nzsc_Object_par_moveable_Step_2 (line 1)\n"},
    };
    for (const Case& c : cases) {
        Scene s(Scenario({}));
        const int32_t p = Standing(s);
        s.Set(p, "vspd", c.speed);
        s.h.Step(2);
        EXPECT_FALSE(s.h.Running());
        EXPECT_EQ(s.h.ErrorOutput(), c.error) << c.kind;
    }
}

TEST(PlayerBadInput, ApproachReadsUndefinedForMissingArguments) {
    Scene s(Scenario({}));
    std::string error;
    s.h.CallScript("approach", {RValue(1.0)}, &error);
    EXPECT_EQ(error, "REAL argument incorrect type undefined");
    EXPECT_TRUE(s.h.Running());
}

}  // namespace
}  // namespace playertest
