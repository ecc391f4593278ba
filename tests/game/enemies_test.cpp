// The ground enemies: the parents' mover, the walker's strike and deaths, the throwers' cycles,
// the axe and the boomerang, the drops, the dark rooms and the draw forms. The player is a body
// without events (with its mask and shield where a test needs them), so the globals it would
// publish are set by the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace enemiestest {
namespace {

using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr const char* kRoom = "rm_room_6";
constexpr double kFloorY = 200;
constexpr double kEnemyY = 188;  // an enemy's origin standing on the floor: its mask spans rows 176-199
constexpr int32_t kHitSound = 50, kBlockSound = 48;
constexpr int32_t kEnemySprite = 118;  // 16 x 24 about its centre

// ---- a walker of the test: the parents' mover alone ----

ZSC_DEFINE_VARIABLE(v_gametest_blocked_h, "gametest_blocked_h");
ZSC_DEFINE_VARIABLE(v_gametest_blocked_v, "gametest_blocked_v");
ZSC_DEFINE_FUNCTION(f_gametest_event_inherited, "event_inherited");

ZSC_EVENT(gametest_enemy_walker, Create, 0) {
    call(f_gametest_event_inherited);
    self(v_gametest_blocked_h) = 0.0;
    self(v_gametest_blocked_v) = 0.0;
}
ZSC_EVENT(gametest_enemy_walker, Other, 10) { self(v_gametest_blocked_h) += RValue(1.0); }
ZSC_EVENT(gametest_enemy_walker, Other, 11) { self(v_gametest_blocked_v) += RValue(1.0); }

// ---- fixture ----

// A floor along y = 200 in a room three views wide; the player's objects without events; the fade
// without the Draw that changes rooms; the test walker under the given parent.
GameSetup Arena(std::vector<ScenarioInstance> instances = {}, bool audio = false, const std::string& room = kRoom,
                const std::string& walkerParent = "par_enemy",
                std::function<void(assets::AssetTable&)> more = {}) {
    GameSetup setup;
    setup.startRoom = room;
    setup.audio = audio;
    for (int32_t x = 0; x < 3 * 384; x += 16) instances.push_back({x, static_cast<int32_t>(kFloorY), "obj_solid"});
    setup.rooms[room] = std::move(instances);
    setup.edit = [room, walkerParent, more](assets::AssetTable& t) {
        int32_t top = 0;
        for (assets::ObjectRow& o : t.objects) {
            top = std::max(top, o.index);
            if (o.index == asset::obj_player || o.index == asset::obj_player_mask ||
                o.index == asset::obj_player_block_mask || o.index == asset::obj_player_attack ||
                o.index == asset::obj_player_power_glove_attack)
                o.events.clear();
            if (o.index == asset::obj_fade)
                std::erase_if(o.events, [](const assets::EventRow& e) { return e.type == gamedata::EV_DRAW; });
        }
        for (assets::RoomRow& r : t.rooms)
            if (r.name == room) r.width = 3 * 384;
        t.objects.push_back({.index = top + 1,
                             .name = "gametest_enemy_walker",
                             .parentName = walkerParent,
                             .sprite = kEnemySprite,
                             .events = {{gamedata::EV_CREATE, 0, "zsc_Object_gametest_enemy_walker_Create_0"},
                                        {gamedata::EV_OTHER, 10, "zsc_Object_gametest_enemy_walker_Other_10"},
                                        {gamedata::EV_OTHER, 11, "zsc_Object_gametest_enemy_walker_Other_11"}}});
        if (more) more(t);
    };
    return setup;
}

class Scene : public gametest::PlayScene {
public:
    explicit Scene(const GameSetup& setup = Arena()) : PlayScene(setup) { Calm(); }
    // The player's published state at rest, full health, the normal mode.
    void Calm() {
        for (const char* flag : {"hero_mode", "game_over", "attack", "on_ladder", "bomb_grounded"})
            SetGlobal(flag, RValue(false));
        for (const char* zero : {"hspd", "hurtClock", "mc_clock", "lanterntype"}) SetGlobal(zero, RValue(0.0));
        SetGlobal("health_amt", RValue(6.0));
        SetGlobal("flipped", RValue(1.0));
    }
    // The player's body and mask at (x, 200); the shield too when asked.
    int32_t Player(double x, bool mask = true) {
        const int32_t p = Make(asset::obj_player, x, kFloorY, -400);
        if (mask) Make(asset::obj_player_mask, x, kFloorY, -400);
        return p;
    }
    void MovePlayer(double x) {
        for (const char* o : {"obj_player", "obj_player_mask"})
            for (int32_t id : All(o)) Set(id, "x", RValue(x));
    }
    void Destroy(int32_t id) { h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(id))}); }
    bool Alive(int32_t id) { return truth(h.CallBuiltin("instance_exists", {RValue(static_cast<double>(id))})); }
    // Instances of an object not seen before, remembered in `seen`.
    std::vector<int32_t> New(const char* object, std::set<int32_t>& seen) {
        std::vector<int32_t> out;
        for (int32_t id : All(object))
            if (seen.insert(id).second) out.push_back(id);
        return out;
    }
    // Steps until the global changes from its value now; the steps taken (limit + 1: never).
    int StepsUntilChange(const char* global, int limit) {
        const double before = Global(global);
        for (int i = 1; i <= limit; ++i) {
            h.Step();
            if (Global(global) != before) return i;
        }
        return limit + 1;
    }
};

// The window shows the view twice as large: a room pixel's colour.
uint32_t RoomPixel(gametest::Frame& f, int32_t x, int32_t y) { return f.At(2 * x + 1, 2 * y + 1) & 0xFFFFFF; }

// ---- the mover ----

struct Trace {
    std::vector<double> x, y, blockedH, blockedV;
    bool operator==(const Trace&) const = default;
};

// A course to the right: a one-pixel step of solid, a steep slope of the second kind (walked
// through), then a steep slope of the first kind (held at). `vspd` 1 all along: standing steps
// count as blocked falls.
Trace RunCourse(const std::string& parent) {
    Scene s(Arena({{64, 199, "obj_solid"}, {112, 184, "obj_slope_b"}, {176, 184, "obj_slope"}}, false, kRoom, parent));
    const int32_t w = s.Make(s.h.Object("gametest_enemy_walker"), 40, kEnemyY);
    s.Set(w, "vspd", RValue(1.0));
    Trace t;
    for (int i = 0; i < 150; ++i) {
        s.Set(w, "hspd", RValue(1.0));  // a climb slows it; the walkers' scripts restore the speed
        s.h.Step();
        t.x.push_back(s.Num(w, "x"));
        t.y.push_back(s.Num(w, "y"));
        t.blockedH.push_back(s.Num(w, "gametest_blocked_h"));
        t.blockedV.push_back(s.Num(w, "gametest_blocked_v"));
    }
    return t;
}

TEST(EnemyMover, TheThreeParentsMoveAlikeOverStepsAndSlopes) {
    const Trace plain = RunCourse("par_enemy");
    // Up the step at x 56, down off it after x 87, through the second slope kind, then held by
    // the first kind for the rest of the run (its right edge at 175) without a blocked move.
    EXPECT_EQ(plain.x.back(), 168);
    EXPECT_EQ(plain.y.back(), kEnemyY);
    EXPECT_EQ(plain.blockedH.back(), 0);
    const size_t held = 168 - 40 - 1;  // the step that reached x 168
    for (size_t i = held; i < plain.x.size(); ++i) EXPECT_EQ(plain.x[i], 168) << i;
    EXPECT_EQ(plain.y[56 - 40], kEnemyY - 1) << "climbed the one-pixel step";
    EXPECT_EQ(plain.y[88 - 41], kEnemyY) << "fell off it";
    for (size_t i = 112 - 40; i < 130 - 40; ++i) EXPECT_EQ(plain.y[i], kEnemyY) << "through the slope " << i;
    for (const char* parent : {"par_fire_enemy", "par_ice_enemy"}) EXPECT_TRUE(RunCourse(parent) == plain) << parent;
}

TEST(EnemyMover, AWallTwoPixelsHighTurnsAWalkerFlushAndItIsDrawnFacingLeftAtOnce) {
    Scene s(Arena({{120, 198, "obj_solid"}}));
    const int32_t e = s.Make(asset::obj_fenwyse_r, 100, kEnemyY);
    std::vector<double> xs, hs, facing;
    for (int i = 0; i < 16; ++i) {
        s.h.Step();
        xs.push_back(s.Num(e, "x"));
        hs.push_back(s.Num(e, "hspd"));
        facing.push_back(s.Num(e, "flipped"));
    }
    // x 112 puts the right edge (119) flush against the wall at 120.
    const std::vector<double> x = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 112, 111, 110, 109};
    EXPECT_EQ(xs, x);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(hs[i], i < 12 ? 1 : -1) << i;
        EXPECT_EQ(facing[i], i < 12 ? 1 : -1) << i;
    }
}

TEST(EnemyMover, SpeedsRoundHalvesToEvenAndNonFiniteSpeedsMoveNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double hspd, vspd;
        double dx, dy;  // after one step, in the air at y 100
        double blockedH, blockedV;
        std::vector<const char*> debug;  // the speeds named
    };
    const Case cases[] = {
        {0.5, 0.4, 0, 0, 0, 0, {}},
        {1.5, -0.5, 2, 0, 0, 0, {}},
        {2.5, 2.5, 2, 2, 0, 0, {}},
        {-0.5, 0, 0, 0, 0, 0, {}},
        {nan, 1, 0, 1, 0, 0, {"hspd"}},
        {-inf, inf, 0, 0, 0, 0, {"hspd", "vspd"}},
    };
    for (const Case& c : cases) {
        Scene s;
        const int32_t w = s.Make(s.h.Object("gametest_enemy_walker"), 100, 100);
        s.Set(w, "hspd", RValue(c.hspd));
        s.Set(w, "vspd", RValue(c.vspd));
        s.h.TakeDebugLines();
        s.h.Step();
        const std::string name = std::to_string(c.hspd) + ", " + std::to_string(c.vspd);
        EXPECT_EQ(s.Num(w, "x"), 100 + c.dx) << name;
        EXPECT_EQ(s.Num(w, "y"), 100 + c.dy) << name;
        EXPECT_EQ(s.Num(w, "gametest_blocked_h"), c.blockedH) << name;
        EXPECT_EQ(s.Num(w, "gametest_blocked_v"), c.blockedV) << name;
        std::vector<std::string> lines = s.h.TakeDebugLines(), debug;
        std::erase_if(lines, [](const std::string& l) { return l.find("gametest_enemy_walker") == std::string::npos; });
        for (const char* speed : c.debug)
            debug.push_back("gametest_enemy_walker " + std::to_string(w) + ": " + speed +
                            " is not a finite number; it does not move on that axis this step");
        EXPECT_EQ(lines, debug) << name;
        EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
    }
}

TEST(EnemyMover, AFallingEnemyLandsOnTheSecondSlopeKind) {
    Scene s(Arena({{96, 160, "obj_slope_b"}}));
    const int32_t e = s.Make(asset::obj_tesmulan_r, 104, 100);
    s.Set(e, "hspd", RValue(0.0));
    s.Set(e, "phspd", RValue(0.0));
    s.h.Step(40);
    EXPECT_EQ(s.Num(e, "y"), 160 - 12);
    EXPECT_EQ(s.Num(e, "x"), 104);
    EXPECT_TRUE(s.Flag(e, "on_ground"));
}

// ---- the walker: strike, stop and turn ----

struct Strike {
    const char* name;
    bool hero;
    double playerHspd;
    bool onLadder;
    double health, healthAfter, hurtClock;
};

// A fenwyse walking right into the player at x 100 (its right edge meets the body's left, 93).
TEST(GroundWalker, AContactStrikeHurtsByModeAndKnocksBackOnlyAStandingPlayer) {
    const Strike cases[] = {
        {"standing", false, 0, false, 6, 5, 20},
        {"hero mode", true, 0, false, 6, 4, 20},
        {"walking", false, 2, false, 6, 5, 0},
        {"climbing", false, 0, true, 6, 5, 0},
        {"hero mode at 1", true, 0, false, 1, -1, 20},
    };
    for (const Strike& c : cases) {
        Scene s(Arena({}, true));
        s.Player(100);
        s.SetGlobal("hero_mode", RValue(c.hero));
        s.SetGlobal("hspd", RValue(c.playerHspd));
        s.SetGlobal("on_ladder", RValue(c.onLadder));
        s.SetGlobal("health_amt", RValue(c.health));
        const int32_t e = s.Make(asset::obj_fenwyse_r, 70, kEnemyY);
        EXPECT_EQ(s.StepsUntilChange("health_amt", 30), 17) << c.name;
        EXPECT_EQ(s.Global("health_amt"), c.healthAfter) << c.name;
        EXPECT_EQ(s.Global("hurtClock"), c.hurtClock) << c.name;
        EXPECT_EQ(s.Voices(kHitSound), 1u) << c.name;
        EXPECT_EQ(s.Num(e, "x"), 86) << c.name;
        const int32_t spark = s.One("obj_hurt");
        EXPECT_EQ(s.Num(spark, "x"), s.Num(e, "bbox_right")) << c.name;  // its front edge
        EXPECT_EQ(s.Num(spark, "y"), kEnemyY) << c.name;
        EXPECT_EQ(s.Num(spark, "depth"), -205) << c.name;
    }
}

TEST(GroundWalker, AStrikeHoldsThePoseFifteenStepsAndTheNextComesFortyFiveStepsLater) {
    Scene s;
    s.Player(100);
    s.SetGlobal("health_amt", RValue(100.0));
    const int32_t e = s.Make(asset::obj_fenwyse_r, 70, kEnemyY);
    ASSERT_EQ(s.StepsUntilChange("health_amt", 30), 17);
    std::vector<double> healths;
    int posed = 1;
    for (int i = 1; i <= 95; ++i) {
        s.h.Step();
        healths.push_back(s.Global("health_amt"));
        if (i < 45) posed += s.Flag(e, "is_attacking");
        EXPECT_EQ(s.Num(e, "x"), 86) << "it stands while it touches the player, step " << i;
    }
    EXPECT_EQ(posed, 15);
    for (int i = 1; i <= 95; ++i) EXPECT_EQ(healths[i - 1], i < 45 ? 99 : i < 90 ? 98 : 97) << i;
}

TEST(GroundWalker, NoStrikeWhileAFadeExistsOrThePlayerSwings) {
    for (const char* what : {"fade", "attack"}) {
        Scene s;
        s.Player(100);
        if (std::string(what) == "fade") {
            s.Make(asset::obj_fade, 0, 0);
        } else {
            s.SetGlobal("attack", RValue(true));
        }
        const int32_t e = s.Make(asset::obj_fenwyse_r, 70, kEnemyY);
        s.h.Step(40);
        EXPECT_EQ(s.Global("health_amt"), 6) << what;
        EXPECT_EQ(s.Count("obj_hurt"), 0u) << what;
        EXPECT_FALSE(s.Flag(e, "is_attacking")) << what;
        EXPECT_EQ(s.Num(e, "x"), 86) << what << ": it still stops at the player";
    }
}

TEST(GroundWalker, ThePlayersProtectionLetsItPassAndItStrikesTenStepsAfterTheProtectionEnds) {
    Scene s;
    s.Player(100);
    s.SetGlobal("mc_clock", RValue(30.0));
    const int32_t e = s.Make(asset::obj_fenwyse_r, 80, kEnemyY);
    std::vector<double> xs;
    for (int i = 0; i < 20; ++i) {
        s.h.Step();
        xs.push_back(s.Num(e, "x"));
    }
    EXPECT_EQ(xs.back(), 100) << "it walked on into the player";
    EXPECT_EQ(s.Global("health_amt"), 6);
    s.SetGlobal("mc_clock", RValue(0.0));
    EXPECT_EQ(s.StepsUntilChange("health_amt", 30), 10);
    EXPECT_EQ(s.Num(e, "x"), 100) << "it stopped at the player once the protection ended";
}

// Made inside a marker (x 150 to 165) walking right, it turns at once and walks out through the
// marker to the left (overlapping it down to x 143) without turning back.
TEST(GroundWalker, ATurnMarkerTurnsOncePerOverlap) {
    Scene s(Arena({{150, 184, "obj_turn_marker"}}));
    s.Player(400);
    const int32_t e = s.Make(asset::obj_fenwyse_r, 158, kEnemyY);
    for (int i = 0; i < 40; ++i) {
        s.h.Step();
        EXPECT_EQ(s.Num(e, "hspd"), -1) << i;
        EXPECT_EQ(s.Flag(e, "reversed"), s.Num(e, "x") >= 142) << i;
    }
    EXPECT_EQ(s.Num(e, "x"), 118);
}

TEST(GroundWalker, AnEnemyHeldStillTurnsRightAtAMarker) {
    struct Case {
        double hspd, after;
    };
    for (const Case& c : {Case{0, 1}, Case{1, -1}, Case{-1, 1}}) {
        Scene s(Arena({{100, 184, "obj_turn_marker"}}));
        s.Player(400);
        const int32_t e = s.Make(asset::obj_fenwyse_l, 100, kEnemyY);
        s.Set(e, "is_attacking", RValue(true));  // the pose keeps its speed as it is
        s.Set(e, "hspd", RValue(c.hspd));
        s.h.Step();
        EXPECT_EQ(s.Num(e, "hspd"), c.after) << c.hspd;
        EXPECT_EQ(s.Num(e, "x"), 100 + c.after) << c.hspd;
    }
}

// The left walker turns at walls like the right one.
TEST(GroundWalker, BothFenwyseWalkersTurnAtWalls) {
    Scene s(Arena({{40, 184, "obj_solid"}}));
    const int32_t e = s.Make(asset::obj_fenwyse_l, 70, kEnemyY);
    s.h.Step(20);
    EXPECT_EQ(s.Num(e, "hspd"), 1);
    EXPECT_EQ(s.Num(e, "x"), 64 + 13);  // blocked in step 7 at x 64, its left edge (56) at the wall
}

// ---- deaths ----

TEST(GroundWalker, TheSwordKillsWithASparkAtTheBoxEdgeOnThePlayersFacingSide) {
    for (double facing : {1.0, -1.0}) {
        Scene s;
        s.Player(400);
        s.SetGlobal("attack", RValue(true));
        s.SetGlobal("flipped", RValue(facing));
        const int32_t e = s.Make(asset::obj_tesmulan_r, 100, kEnemyY);
        s.Set(e, "hspd", RValue(0.0));
        s.Set(e, "phspd", RValue(0.0));
        s.h.Step();
        s.Set(e, "pickup", RValue(static_cast<double>(asset::obj_rubie_5)));
        const int32_t box = s.Make(asset::obj_player_attack, 90, kFloorY);  // x 90 to 113
        s.h.Step();
        EXPECT_FALSE(s.Alive(e)) << facing;
        const int32_t spark = s.One("obj_hurt");
        EXPECT_EQ(s.Num(spark, "x"), s.Num(box, facing > 0 ? "bbox_right" : "bbox_left")) << facing;
        EXPECT_EQ(s.Num(spark, "y"), kEnemyY);
        EXPECT_EQ(s.Num(spark, "depth"), -205);
        for (const char* left : {"obj_enemy_destroyed", "obj_rubie_5"}) {
            const int32_t id = s.One(left);
            EXPECT_EQ(s.Num(id, "xstart"), 100) << left;
            EXPECT_EQ(s.Num(id, "ystart"), kEnemyY) << left;
            EXPECT_EQ(s.Num(id, "depth"), -200) << left;
        }
        EXPECT_TRUE(s.Alive(box));
    }
}

// The second case gives the walker a wide, flat mask, so the bomb touches it while its origin is
// out of reach: the contact kill spends the bomb as the kill by nearness does.
TEST(GroundWalker, AFlyingBombKillsByNearnessOrContactAndExplodesInItsNextStep) {
    struct Case {
        const char* name;
        double dx, dy;  // from the enemy's origin
        int32_t mask;   // the walker's sprite, -1: its own
    };
    const Case cases[] = {{"near", 28, -28, -1}, {"touching", 60, -12, 603}};  // 603: 100 x 10, rows y - 16 to y - 7
    for (const Case& c : cases) {
        const int32_t mask = c.mask;
        Scene s(Arena({}, false, kRoom, "par_enemy", [mask](assets::AssetTable& t) {
            for (assets::ObjectRow& o : t.objects)
                if (o.index == asset::obj_fenwyse_r && mask >= 0) o.sprite = mask;
        }));
        s.Player(400);
        s.SetGlobal("flipped", RValue(0.0));  // the bomb is tossed straight up
        s.SetGlobal("bomb_amt", RValue(5.0));
        const int32_t e = s.Make(asset::obj_fenwyse_r, 100, kEnemyY);
        s.Set(e, "hspd", RValue(0.0));
        s.Set(e, "phspd", RValue(0.0));
        s.Set(e, "pickup", RValue(static_cast<double>(asset::obj_rubie_1)));
        const int32_t bomb = s.Make(asset::obj_item_bomb, 100 + c.dx, kEnemyY + c.dy);
        s.h.Step();
        EXPECT_FALSE(s.Alive(e)) << c.name;
        EXPECT_EQ(s.Count("obj_enemy_destroyed"), 1u) << c.name;
        EXPECT_EQ(s.Count("obj_rubie_1"), 1u) << c.name;
        if (s.Alive(bomb)) {
            EXPECT_EQ(s.Global("bomb_countdown"), 0) << c.name;
            s.h.Step();
        }
        EXPECT_FALSE(s.Alive(bomb)) << c.name;
        EXPECT_EQ(s.Count("obj_bomb_radius"), 1u) << c.name;
    }
}

TEST(GroundWalker, ALandedBombKillsOnlyThroughItsBlast) {
    Scene s;
    s.Player(400);
    s.SetGlobal("flipped", RValue(0.0));
    const int32_t e = s.Make(asset::obj_tesmulan_r, 100, kEnemyY);
    s.Set(e, "hspd", RValue(0.0));
    s.Set(e, "phspd", RValue(0.0));
    const int32_t bomb = s.Make(asset::obj_item_bomb, 100, kFloorY - 4);
    for (const char* flag : {"grounded", "can_count", "stop_count"}) s.Set(bomb, flag, RValue(true));
    for (const char* flag : {"ascend", "fall"}) s.Set(bomb, flag, RValue(false));
    s.Set(bomb, "vspeed", RValue(0.0));
    s.SetGlobal("bomb_grounded", RValue(true));
    s.SetGlobal("bomb_countdown", RValue(6.0));
    // The fuse reads 0 in the sixth step: the blast kills in that step or the next, never before.
    int blastAt = 0, deadAt = 0;
    for (int i = 1; i <= 10 && !deadAt; ++i) {
        s.h.Step();
        if (!blastAt && s.Count("obj_bomb_radius")) blastAt = i;
        if (!s.Alive(e)) deadAt = i;
    }
    EXPECT_EQ(blastAt, 6);
    EXPECT_TRUE(deadAt == 6 || deadAt == 7) << deadAt;
    EXPECT_EQ(s.Count("obj_enemy_destroyed"), 1u);
}

TEST(GroundWalker, ABombAndABeamInReachInOneStepLeaveTwoPuffsAndTwoPickups) {
    Scene s;
    s.Player(400);
    s.SetGlobal("flipped", RValue(0.0));
    const int32_t e = s.Make(asset::obj_tesmulan_r, 100, kEnemyY);
    s.Set(e, "pickup", RValue(static_cast<double>(asset::obj_rubie_5)));
    s.Make(asset::obj_item_bomb, 126, kFloorY - 10);          // near, clear of its mask
    s.Make(asset::par_magic_sword_hurt, 75, kFloorY - 20);    // near
    s.h.Step();
    EXPECT_FALSE(s.Alive(e));
    EXPECT_EQ(s.Count("obj_enemy_destroyed"), 2u);
    EXPECT_EQ(s.Count("obj_rubie_5"), 2u);
    EXPECT_EQ(s.Global("bomb_countdown"), 0);
}

TEST(GroundWalker, TheGloveKillsByNearnessAndTheShroudOnlyBlocks) {
    {
        Scene s;
        s.Player(400);
        s.SetGlobal("flipped", RValue(-1.0));
        const int32_t e = s.Make(asset::obj_tesmulan_r, 100, kEnemyY);
        const int32_t glove = s.Make(asset::obj_player_power_glove_attack, 120, kEnemyY + 22);  // clear of its mask
        s.h.Step();
        EXPECT_FALSE(s.Alive(e));
        EXPECT_EQ(s.Num(s.One("obj_hurt"), "x"), s.Num(glove, "bbox_left"));
    }
    {
        // The shroud stands still: its own step would stop on the floor and the enemy with sparks
        // of its own.
        Scene s(Arena({}, true, kRoom, "par_enemy", [](assets::AssetTable& t) {
            for (assets::ObjectRow& o : t.objects)
                if (o.index == asset::obj_shroud_throwable) o.events.clear();
        }));
        s.Player(400);
        const int32_t e = s.Make(asset::obj_tesmulan_r, 100, kEnemyY);
        s.Set(e, "hspd", RValue(0.0));
        s.Set(e, "phspd", RValue(0.0));
        const int32_t shroud = s.Make(asset::obj_shroud_throwable, 100, kFloorY);
        s.Set(shroud, "hspeed", RValue(0.0));
        const double edge = s.Num(shroud, "bbox_left");
        s.h.Step();
        EXPECT_TRUE(s.Alive(e));
        EXPECT_EQ(s.Voices(kBlockSound), 1u);
        EXPECT_EQ(s.Num(s.One("obj_block_fx"), "x"), edge);
        // Another shroud while the spark shows: no second spark, the sound not started again.
        s.Set(s.Make(asset::obj_shroud_throwable, 100, kFloorY), "hspeed", RValue(0.0));
        s.h.Step();
        EXPECT_TRUE(s.Alive(e));
        EXPECT_EQ(s.Count("obj_block_fx"), 1u);
        EXPECT_EQ(s.Voices(kBlockSound), 1u);
    }
}

// ---- the walking thrower ----

// The player kept `ahead` pixels in front of a right-facing fenwyse thrower; the steps at which
// axes appear (with their starting points relative to the thrower) and the steps it stood.
struct ThrowRun {
    std::vector<int> throws, standing;
    std::vector<std::pair<double, double>> from;
};
// The thrower is put back where it stood after each step, so that it and its throws stay in view.
ThrowRun RunThrower(Scene& s, int32_t e, double ahead, int steps, int leaveAt = -1) {
    ThrowRun r;
    std::set<int32_t> seen;
    for (int i = 1; i <= steps; ++i) {
        const double x = s.Num(e, "x");
        s.MovePlayer(i >= leaveAt && leaveAt > 0 ? x - ahead : x + ahead);
        s.h.Step();
        if (s.Num(e, "x") == x) r.standing.push_back(i);
        for (int32_t axe : s.New("obj_axe", seen)) {
            r.throws.push_back(i);
            r.from.push_back({s.Num(axe, "xstart") - x, s.Num(axe, "ystart") - s.Num(e, "y")});
        }
        s.Set(e, "x", RValue(x));
    }
    return r;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

TEST(GroundThrower, APlayerAheadGetsOneAxeEvery240StepsWithTheFirstStandShorter) {
    Scene s;
    s.Player(1000);
    const int32_t e = s.Make(asset::obj_fenwyse_walk_throw_r, 100, kEnemyY);
    s.h.Step();  // its first Draw turns it to face its walk
    const ThrowRun r = RunThrower(s, e, 150, 500);
    EXPECT_EQ(r.throws, (std::vector<int>{13, 253, 493}));
    std::vector<int> stood = Range(7, 16);
    for (int i : Range(241, 256)) stood.push_back(i);
    for (int i : Range(481, 496)) stood.push_back(i);
    EXPECT_EQ(r.standing, stood);
    for (const auto& from : r.from) EXPECT_EQ(from, (std::pair<double, double>(5, -2)));
}

TEST(GroundThrower, ALeftFacingThrowerReleasesLeftOfItsOrigin) {
    Scene s;
    s.Player(0);
    const int32_t e = s.Make(asset::obj_tesmulan_walk_throw_l, 300, kEnemyY);
    std::set<int32_t> seen;
    int thrownAt = 0;
    double x0 = 0;
    for (int i = 1; i <= 30 && !thrownAt; ++i) {
        x0 = s.Num(e, "x");
        s.MovePlayer(x0 - 150);
        s.h.Step();
        for (int32_t b : s.New("obj_boomerang", seen)) {
            thrownAt = i;
            EXPECT_EQ(s.Num(b, "xstart"), x0 - 5);
            EXPECT_EQ(s.Num(b, "ystart"), kEnemyY - 2);
        }
    }
    EXPECT_EQ(thrownAt, 13);
}

TEST(GroundThrower, APlayerBehindIsNeverThrownAtAndOneWhoLeavesStillGetsTheCycleThrow) {
    {
        Scene s;
        s.Player(1000);
        const int32_t e = s.Make(asset::obj_fenwyse_walk_throw_r, 300, kEnemyY);
        s.h.Step();
        const ThrowRun r = RunThrower(s, e, -150, 300);
        EXPECT_TRUE(r.throws.empty());
        EXPECT_TRUE(r.standing.empty());
    }
    {
        Scene s;
        s.Player(1000);
        const int32_t e = s.Make(asset::obj_fenwyse_walk_throw_r, 100, kEnemyY);
        s.h.Step();
        const ThrowRun r = RunThrower(s, e, 150, 300, 3);
        EXPECT_EQ(r.throws, (std::vector<int>{13}));
        EXPECT_TRUE(r.standing.empty()) << "it walks on while it throws";
    }
}

// ---- the stationary thrower ----

TEST(GroundStationary, ThrowsTwelveStepsAfterThePlayerEntersItsLineFromLeftOfItsOriginEitherWay) {
    // The step after the player appears starts the timer; the throw comes 12 steps on.
    struct Case {
        int32_t object;
        double playerX;  // in line within 184 pixels
    };
    for (const Case& c : {Case{asset::obj_fenwyse_throw_stat_r, 280}, Case{asset::obj_fenwyse_throw_stat_l, 120}}) {
        Scene s;
        const int32_t e = s.Make(c.object, 200, kEnemyY);
        s.h.Step(5);
        s.Player(c.playerX);
        std::set<int32_t> seen;
        std::vector<int> throws;
        for (int i = 1; i <= 260; ++i) {
            s.h.Step();
            for (int32_t axe : s.New("obj_axe", seen)) {
                throws.push_back(i);
                EXPECT_EQ(s.Num(axe, "xstart"), 195) << c.object;
                EXPECT_EQ(s.Num(axe, "ystart"), kEnemyY) << c.object;
            }
        }
        EXPECT_EQ(throws, (std::vector<int>{13, 253})) << c.object;
        EXPECT_EQ(s.Num(e, "x"), 200);
        EXPECT_EQ(s.Num(e, "y"), kEnemyY);
    }
}

TEST(GroundStationary, TouchingItCostsNothingAndABlastLeavesItsPuffInFrontOfEverything) {
    Scene s(Arena({}, true));
    const int32_t e = s.Make(asset::obj_fenwyse_throw_stat_l, 100, kEnemyY);
    s.Player(100);
    s.h.Step(12);  // up to its first throw
    EXPECT_EQ(s.Global("health_amt"), 6);
    EXPECT_EQ(s.Voices(kHitSound), 0u);
    EXPECT_EQ(s.Num(e, "pickup"), asset::obj_rubie_5);
    s.Make(asset::obj_bomb_radius, 100, kFloorY - 10);
    s.h.Step();
    EXPECT_FALSE(s.Alive(e));
    EXPECT_EQ(s.Num(s.One("obj_enemy_destroyed"), "depth"), -2000);
    EXPECT_EQ(s.Num(s.One("obj_rubie_5"), "depth"), -200);
}

// ---- the axe and the boomerang ----

TEST(EnemyProjectile, FliesAtFourPixelsAStepTowardWhereThePlayerStoodAndOnPastIt) {
    for (int32_t object : {asset::obj_axe, asset::obj_boomerang}) {
        Scene s;
        const int32_t p = s.Player(200, false);
        const int32_t a = s.Make(object, 100, kFloorY - 100);
        EXPECT_EQ(s.Num(a, "speed"), 4) << object;
        EXPECT_NEAR(s.Num(a, "direction"), 315, 1e-9) << object;
        s.Set(p, "x", RValue(20.0));  // it does not follow
        s.h.Step(30);
        EXPECT_NEAR(s.Num(a, "x"), 100 + 30 * 4 * std::sqrt(0.5), 1e-3) << object;
        EXPECT_NEAR(s.Num(a, "y"), kFloorY - 100 + 30 * 4 * std::sqrt(0.5), 1e-3) << object;
        // Made on the player it heads right.
        const int32_t b = s.Make(object, 20, kFloorY);
        EXPECT_EQ(s.Num(b, "direction"), 0) << object;
        EXPECT_EQ(s.Num(b, "speed"), 4) << object;
    }
}

TEST(EnemyProjectile, AHitCostsByModeTheShieldBlocksAndAFadeOrTheViewsEdgeRemovesIt) {
    struct Case {
        const char* name;
        bool hero, shield, fade;
        double health, healthAfter;
        size_t hurt, block;
        std::vector<int32_t> sounds;
    };
    const Case cases[] = {
        {"hit", false, false, false, 6, 5, 1, 0, {kHitSound}},
        {"hit in hero mode", true, false, false, 6, 4, 1, 0, {kHitSound}},
        {"hit at 1 in hero mode", true, false, false, 1, -1, 1, 0, {kHitSound}},
        {"hit at 0", false, false, false, 0, 0, 1, 0, {}},
        {"shield over the body", false, true, false, 6, 6, 0, 1, {kBlockSound}},
        {"fade", false, false, true, 6, 6, 0, 0, {}},
    };
    for (const Case& c : cases) {
        Scene s(Arena({}, true));
        s.Player(100);
        if (c.shield) s.Make(asset::obj_player_block_mask, 92, kFloorY + 4);  // x 88 to 95, before the body
        s.SetGlobal("hero_mode", RValue(c.hero));
        s.SetGlobal("health_amt", RValue(c.health));
        const int32_t a = s.Make(asset::obj_boomerang, 60, kFloorY - 12);
        s.h.Step(7);  // 28 pixels on: not yet at the body
        ASSERT_TRUE(s.Alive(a)) << c.name;
        if (c.fade) s.Make(asset::obj_fade, 0, 0);
        s.h.Step(3);
        EXPECT_FALSE(s.Alive(a)) << c.name;
        EXPECT_EQ(s.Global("health_amt"), c.healthAfter) << c.name;
        EXPECT_EQ(s.Count("obj_hurt"), c.hurt) << c.name;
        EXPECT_EQ(s.Count("obj_block_fx"), c.block) << c.name;
        EXPECT_EQ(s.Sounds(), c.sounds) << c.name;
    }
    Scene s;
    s.Player(1000, false);
    const int32_t a = s.Make(asset::obj_axe, 370, 100);
    s.h.Step(3);
    EXPECT_TRUE(s.Alive(a));  // its left edge (378) is still in view
    s.h.Step(2);
    EXPECT_FALSE(s.Alive(a));
}

// ---- drops, dark rooms and looks ----

TEST(GroundEnemyDrops, RollingMembersCarryTheLargerPickupOneTimeInSixAndStationaryFenwyseAlways) {
    Scene s;
    int large = 0;
    for (int i = 0; i < 6000; ++i) {
        const int32_t object = i % 2 ? asset::obj_tesmulan_throw_stat_r : asset::obj_fenwyse_r;
        const int32_t e = s.Make(object, 100, kFloorY);
        const double chance = s.Num(e, "chance"), pickup = s.Num(e, "pickup");
        ASSERT_TRUE(chance >= 0 && chance <= 5 && chance == std::floor(chance)) << chance;
        ASSERT_EQ(pickup, chance == 5 ? asset::obj_rubie_5 : asset::obj_rubie_1);
        large += pickup == asset::obj_rubie_5;
        s.Destroy(e);
    }
    EXPECT_GT(large, 850);
    EXPECT_LT(large, 1150);
    for (int32_t object : {asset::obj_fenwyse_throw_stat_l, asset::obj_fenwyse_throw_stat_r})
        for (int i = 0; i < 20; ++i) {
            const int32_t e = s.Make(object, 100, kFloorY);
            EXPECT_EQ(s.Num(e, "pickup"), asset::obj_rubie_5);
            s.Destroy(e);
        }
}

TEST(GroundEnemyDarkRooms, AFenwyseWalkerInTheDarkRoomIsUnseenForLifeYetWalksStrikesAndDies) {
    struct Case {
        double lantern;
        bool seen;
    };
    for (const Case& c : {Case{2, false}, Case{3, true}}) {
        Scene s(Arena({}, false, "maldoviq_palace_map5"));
        ASSERT_EQ(s.h.CurrentRoom(), 50);
        s.SetGlobal("lanterntype", RValue(c.lantern));
        s.Player(200);
        const int32_t e = s.Make(asset::obj_fenwyse_r, 60, kEnemyY);
        s.SetGlobal("lanterntype", RValue(3.0));  // a brighter lamp later changes nothing
        s.h.Step(3);
        gametest::Frame f = s.h.CaptureFrame();
        EXPECT_EQ(RoomPixel(f, static_cast<int32_t>(s.Num(e, "x")), 190) == 0xEC4512u, c.seen) << c.lantern;
        EXPECT_EQ(s.Num(e, "image_alpha"), c.seen ? 1 : 0);
        EXPECT_EQ(s.Num(e, "x"), 63) << c.lantern;
        s.h.Step(130);
        EXPECT_EQ(s.Global("health_amt"), 5) << c.lantern;
        EXPECT_EQ(s.Num(e, "image_alpha"), c.seen ? 1 : 0);
        s.SetGlobal("attack", RValue(true));
        s.Make(asset::obj_player_attack, s.Num(e, "x"), kFloorY);
        s.h.Step();
        EXPECT_FALSE(s.Alive(e)) << c.lantern;
    }
}

TEST(GroundEnemyDarkRooms, TheLeftStationaryTesmulanFollowsTheLampInRoom48AndDecidesOnceIn52) {
    struct Case {
        const char* room;
        int32_t object;
        std::vector<double> alpha;  // made at lantern 2, then each step at lantern 3, 3, 2
    };
    const Case cases[] = {
        {"maldoviq_palace_map3", asset::obj_tesmulan_throw_stat_l, {0, 1, 1, 0}},
        {"maldoviq_palace_map7", asset::obj_tesmulan_throw_stat_l, {0, 0, 0, 0}},
        {"maldoviq_palace_map7", asset::obj_tesmulan_throw_stat_r, {0, 0, 0, 0}},
        {"maldoviq_palace_map3", asset::obj_tesmulan_throw_stat_r, {1, 1, 1, 1}},
        {kRoom, asset::obj_tesmulan_throw_stat_l, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        Scene s(Arena({}, false, c.room));
        s.SetGlobal("lanterntype", RValue(2.0));
        const int32_t e = s.Make(c.object, 100, kFloorY);
        std::vector<double> alpha = {s.Num(e, "image_alpha")};
        for (double lamp : {3.0, 3.0, 2.0}) {
            s.SetGlobal("lanterntype", RValue(lamp));
            s.h.Step();
            alpha.push_back(s.Num(e, "image_alpha"));
        }
        EXPECT_EQ(alpha, c.alpha) << c.room << " " << c.object;
    }
}

// The fenwyse thrower is given the throwing look as its own sprite, hung from its left edge: drawn
// mirrored it lies left of the origin, unmirrored right of it.
TEST(GroundEnemyLooks, WalkersFaceTheirWalkAtOnceAndWalkingThrowersShowLastFramesChoice) {
    Scene s(Arena({}, false, kRoom, "par_enemy", [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects)
            if (o.index == asset::obj_fenwyse_walk_throw_r) o.sprite = 126;
        for (assets::SpriteRow& r : t.sprites)
            if (r.index == 126) r.originX = 0;
    }));
    const int32_t walker = s.Make(asset::obj_fenwyse_r, 100, 100);
    const int32_t formA = s.Make(asset::obj_fenwyse_walk_throw_r, 200, 100);
    const int32_t formB = s.Make(asset::obj_tesmulan_walk_throw_l, 300, 100);
    s.h.Step();
    EXPECT_EQ(s.Num(walker, "flipped"), 1);
    // The first frame: the thrower's own sprite, facing as its Create left it (left).
    const int32_t ax = static_cast<int32_t>(s.Num(formA, "x"));
    gametest::Frame f = s.h.CaptureFrame();
    EXPECT_EQ(RoomPixel(f, ax - 8, 100), 0xFF591Du);
    EXPECT_NE(RoomPixel(f, ax + 8, 100), 0xFF591Du);
    EXPECT_EQ(s.Num(formA, "flipped"), 1) << "the next frame faces the walk";
    EXPECT_EQ(s.Num(formA, "sprite_index"), 118);
    s.h.Step();
    const int32_t ax2 = static_cast<int32_t>(s.Num(formA, "x"));
    f = s.h.CaptureFrame();
    EXPECT_EQ(RoomPixel(f, ax2 + 4, 100), 0xEC4512u) << "the walking look, facing right";
    struct Case {
        int32_t id;
        RValue throwing, attacking;
        double sprite;
    };
    const Case cases[] = {
        {formA, RValue(true), RValue(true), 126}, {formA, RValue(2.0), RValue(false), 126},
        {formA, RValue(false), RValue(true), 121}, {formA, RValue(false), RValue(false), 118},
        {formB, RValue(true), RValue(true), 106},  {formB, RValue(false), RValue(true), 104},
    };
    // Without a player nothing changes the flags: the Draw of the step picks the next sprite.
    for (const Case& c : cases) {
        s.Set(c.id, "is_attacking", c.attacking);
        s.Set(c.id, "throwing", c.throwing);
        s.h.Step();
        EXPECT_EQ(s.Num(c.id, "sprite_index"), c.sprite) << c.sprite << " " << inputtest::Text(c.throwing);
    }
}

// ---- bad input ----

TEST(GroundEnemyBadInput, APickupThatNamesNoObjectIsAScriptErrorOfTheKill) {
    Scene s;
    s.Player(400);
    s.SetGlobal("attack", RValue(true));
    const int32_t e = s.Make(asset::obj_fenwyse_r, 100, kEnemyY);
    s.Set(e, "pickup", RValue(9999.0));
    s.Make(asset::obj_player_attack, 95, kFloorY);
    s.h.Step();
    EXPECT_FALSE(s.h.Running());
    const std::string rule(92, '#');
    EXPECT_EQ(s.h.ErrorOutput(), rule +
                                     "\nERROR in\naction number 1\nof  Step Event0\nfor object obj_fenwyse_r:\n\n\n"
                                     "Creating instance for non-existing object: 9999\n" +
                                     rule + "\nzsc_Script_ai_basic_ground_enemy (line 6)\nzsc_Object_obj_fenwyse_r_Step_0 (line 1)\n");
}

TEST(GroundEnemyBadInput, AThrowersLineWithoutThePlayersMaskIsAScriptError) {
    Scene s;
    s.Player(300, false);
    s.Make(asset::obj_fenwyse_walk_throw_r, 100, kEnemyY);
    s.h.Step();
    EXPECT_FALSE(s.h.Running());
    const std::string rule(92, '#');
    EXPECT_EQ(s.h.ErrorOutput(),
              rule + "\nERROR in\naction number 1\nof  Step Event0\nfor object obj_fenwyse_walk_throw_r:\n\n\n"
                     "Unable to find any instance for object index '583' name 'obj_player_mask'\n" +
                  rule + "\nzsc_Script_ai_ground_enemy_throw (line 3)\nzsc_Object_obj_fenwyse_walk_throw_r_Step_0 (line 1)\n");
}

}  // namespace
}  // namespace enemiestest
