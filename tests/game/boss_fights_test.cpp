// The dragon and its heads, the stone heads, the shape-shifter and the two wizards with their
// fire, in a room with a floor along y = 200: what each one's clocks do step by step, which
// weapons hurt, break, glance off or pass, the drops and saved flags of a defeat, and the defeats
// that wait for every death puff. The player, its boxes and the weapons stand still where a test
// puts them (their own events are left out) and the globals they would keep are set by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/fight_scene.h"
#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace bossfightstest {
namespace {

using gametest::GameSetup;
using gametest::ScenarioInstance;
using gametest::Walls;
using zsc::truth;

constexpr double kFloorY = gametest::kFightFloorY;
constexpr int32_t kBlockSound = 48, kHurtSound = 50;
constexpr int32_t kBeam = asset::obj_magic_sword_hurt;
constexpr int32_t kWand = asset::obj_wand_of_brellin_throwable;

// A floor to x 384; the player and its boxes, and the weapons, without their own events; `more`
// changes the table further.
GameSetup Room(std::vector<ScenarioInstance> instances = {}, bool audio = false,
               std::function<void(assets::AssetTable&)> more = {}) {
    gametest::FightRoom r;
    r.audio = audio;
    r.bare.insert(r.bare.end(),
                  {asset::obj_shroud_throwable, asset::obj_bomb_radius, asset::obj_item_bomb, kWand});
    r.edit = std::move(more);
    return gametest::FightSetup(std::move(instances), std::move(r));
}

class Scene : public gametest::FightScene {
public:
    explicit Scene(const GameSetup& setup = Room())
        : FightScene(setup, {
              {"game_over", RValue(false)}, {"hero_mode", RValue(false)}, {"health_amt", RValue(6.0)},
              {"attack", RValue(false)}, {"flipped", RValue(1.0)}, {"bomb_grounded", RValue(false)},
              {"bomb_countdown", RValue(50.0)}, {"on_ladder", RValue(false)}, {"hspd", RValue(0.0)},
              {"hurtClock", RValue(0.0)}, {"shieldtype", RValue(1.0)}, {"lanterntype", RValue(3.0)},
              {"druvane_dead", RValue(false)}, {"quelmancer_dead", RValue(false)}, {"thraxivar_dead", RValue(false)},
              {"item_unlocked_heat_crystal", RValue(false)}, {"maldoviq_palace_map5_key", RValue(false)},
              {"lumarec_lake_map10_key", RValue(false)}, {"maldoviq_palace_map9_key", RValue(false)}
          }) {
        h.CallBuiltin("random_set_seed", {RValue(7.0)});
    }
    bool Meets(int32_t who, int32_t object) {
        return truth(h.CallAs(who, "place_meeting", {h.Var(who, "x"), h.Var(who, "y"), RValue(object)}));
    }
};

// ---- the dragon's body ---------------------------------------------------------------------------

// The body stands on a ledge at y 184 at x 300; a player on the floor is then on its level.
constexpr double kBodyX = 300, kBodyY = 184;
std::vector<ScenarioInstance> Ledge() { return {{288, 184, "obj_solid"}, {304, 184, "obj_solid"}}; }

// One hit of each weapon, and the hit window of 20 steps it opens: ten sword hits, two bombs in
// flight or one glove bring the health from 10 to 0 or below.
TEST(Triskarn, EachWeaponTakesItsDamageOncePerHitWindow) {
    struct Case {
        const char* name;
        int32_t weapon;
        double x, y;
        bool attack, grounded;
        double health;
        size_t sparks, blocks;
        double countdown;
    };
    const Case cases[] = {
        {"sword", asset::obj_player_attack, 280, 190, true, false, 9, 1, 0, 50},
        {"idle sword", asset::obj_player_attack, 280, 190, false, false, 10, 0, 0, 50},
        {"bomb in flight", asset::obj_item_bomb, 300, 170, false, false, 5, 0, 0, 0},
        {"landed bomb", asset::obj_item_bomb, 300, 170, false, true, 10, 0, 0, 50},
        {"blast", asset::obj_bomb_radius, 300, 170, false, false, 9, 0, 0, 50},
        {"beam", kBeam, 300, 170, false, false, 9, 0, 0, 50},
        {"glove", asset::obj_player_power_glove_attack, 280, 190, false, false, 0, 1, 0, 50},
        {"shroud", asset::obj_shroud_throwable, 300, 184, false, false, 10, 0, 1, 50},
    };
    for (const Case& c : cases) {
        Scene s(Room(Ledge()));
        s.SetGlobal("attack", RValue(c.attack));
        s.SetGlobal("bomb_grounded", RValue(c.grounded));
        const int32_t body = s.Make(asset::obj_triskarn, kBodyX, kBodyY);
        s.Make(c.weapon, c.x, c.y);
        ASSERT_TRUE(s.Meets(body, c.weapon)) << c.name;
        s.h.Step();
        EXPECT_EQ(s.Num(body, "boss_health"), c.health) << c.name;
        EXPECT_EQ(s.Num(body, "hit_clock"), c.health < 10 ? 20 : 0) << c.name;
        EXPECT_EQ(s.N(asset::obj_hurt), c.sparks) << c.name;
        EXPECT_EQ(s.N(asset::obj_block_fx), c.blocks) << c.name;
        EXPECT_EQ(s.Global("bomb_countdown"), c.countdown) << c.name;
        if (c.health == 10 || c.health <= 0) continue;
        // No damage inside the window; the weapon counts again in its twentieth step.
        s.h.Step(19);
        EXPECT_EQ(s.Num(body, "boss_health"), c.health) << c.name;
        s.h.Step();
        EXPECT_LT(s.Num(body, "boss_health"), c.health) << c.name;
    }
}

// The tenth sword hit brings the health to 0; the next step breathes one last time, leaves the
// crystal at depth -500 and ends the body. With the crystal collected the body never appears.
TEST(Triskarn, TenSwordHitsWinAndTheCrystalKeepsItAway) {
    Scene s(Room(Ledge()));
    s.SetGlobal("attack", RValue(true));
    const int32_t body = s.Make(asset::obj_triskarn, kBodyX, kBodyY);
    s.Make(asset::obj_player_attack, 280, 190);
    s.h.Step(181);
    EXPECT_EQ(s.Num(body, "boss_health"), 0);
    EXPECT_EQ(s.N(asset::obj_triskarn), 1u);
    EXPECT_EQ(s.N(asset::obj_triskarn_breath), 0u);
    s.h.Step();
    EXPECT_EQ(s.N(asset::obj_triskarn), 0u);
    EXPECT_EQ(s.N(asset::obj_triskarn_breath), 1u);
    ASSERT_EQ(s.N(asset::obj_heat_crystal), 1u);
    const int32_t crystal = s.One("obj_heat_crystal");
    EXPECT_EQ(s.Num(crystal, "depth"), -500);
    EXPECT_EQ(s.Num(crystal, "x"), kBodyX);

    s.SetGlobal("item_unlocked_heat_crystal", RValue(true));
    s.Make(asset::obj_triskarn, kBodyX, kBodyY);
    EXPECT_EQ(s.N(asset::obj_triskarn), 0u);
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// A player on the 184-pixel line to its left opens the mouth at once; the breath leaves 12 steps
// later and the mouth closes at 15; the next cycle starts 240 steps after the first. A player to
// its right, or beyond the line, is never breathed at.
TEST(Triskarn, BreathesAtAPlayerOnItsLineToTheLeftEvery240Steps) {
    struct Case {
        double playerX;
        bool breathes;
    };
    for (const Case& c : {Case{150, true}, Case{100, false}, Case{340, false}}) {
        Scene s(Room(Ledge()));
        s.Player(c.playerX);
        const int32_t body = s.Make(asset::obj_triskarn, kBodyX, kBodyY);
        std::vector<int> breaths, open;
        for (int step = 1; step <= 260; ++step) {
            s.h.Step();
            if (!s.New("obj_triskarn_breath").empty()) breaths.push_back(step);
            if (s.Flag(body, "is_attacking")) open.push_back(step);
        }
        if (!c.breathes) {
            EXPECT_TRUE(breaths.empty()) << c.playerX;
            EXPECT_TRUE(open.empty()) << c.playerX;
            continue;
        }
        EXPECT_EQ(breaths, (std::vector<int>{13, 253})) << c.playerX;
        EXPECT_EQ(open.front(), 1);
        EXPECT_EQ(std::count_if(open.begin(), open.end(), [](int k) { return k < 200; }), 15);
    }
}

// ---- the dragon's heads --------------------------------------------------------------------------

// The free head flies left 2 pixels a step and climbs at first; one hit of any weapon ends it with
// a puff and five rubies (a bomb in flight is left to its own fuse); the shroud does nothing.
TEST(TriskarnHeads, TheFreeHeadDiesToOneHitOfAnyWeapon) {
    struct Case {
        int32_t weapon;
        double dx, dy;
        bool dies;
        size_t sparks;
    };
    const Case cases[] = {
        {asset::obj_player_attack, -10, 20, true, 1}, {asset::obj_item_bomb, 0, 0, true, 0},
        {asset::obj_bomb_radius, 0, 0, true, 0},      {kBeam, 0, 0, true, 0},
        {asset::obj_player_power_glove_attack, -10, 20, true, 1}, {asset::obj_shroud_throwable, 0, 16, false, 0},
    };
    for (const Case& c : cases) {
        Scene s;
        s.Player(20);
        s.SetGlobal("attack", RValue(true));
        const int32_t head = s.Make(asset::obj_triskarn_head_l, 200, 100);
        s.Make(c.weapon, 200 + c.dx, 100 + c.dy);
        ASSERT_TRUE(s.Meets(head, c.weapon)) << c.weapon;
        s.h.Step();
        EXPECT_EQ(s.N(asset::obj_triskarn_head_l), c.dies ? 0u : 1u) << c.weapon;
        EXPECT_EQ(s.N(asset::obj_rubie_5), c.dies ? 1u : 0u) << c.weapon;
        EXPECT_EQ(s.N(asset::obj_enemy_destroyed), c.dies ? 1u : 0u) << c.weapon;
        EXPECT_EQ(s.N(asset::obj_hurt), c.sparks) << c.weapon;
        EXPECT_EQ(s.Global("bomb_countdown"), 50) << c.weapon;
        if (!c.dies) {
            EXPECT_EQ(s.Num(head, "x"), 198);
            EXPECT_EQ(s.Num(head, "y"), 98);
        }
    }
}

// The free head watches the player along a flat cross below it, 768 pixels wide and 60 high:
// on it the head flies level; a player below but off the cross starts a dive, yet a head that
// is also climbing keeps climbing.
TEST(TriskarnHeads, TheFreeHeadFliesLevelWhileThePlayerIsOnItsSight) {
    struct Case {
        double headY;
        bool sight, descending;
        double y2;  // after two steps
    };
    for (const Case& c : {Case{150, true, false, 150}, Case{60, false, true, 56}}) {
        Scene s;
        s.Player(300);
        const int32_t head = s.Make(asset::obj_triskarn_head_l, 200, c.headY);
        s.h.Step(2);
        EXPECT_EQ(s.Flag(head, "line_sight"), c.sight) << c.headY;
        EXPECT_EQ(s.Flag(head, "descending"), c.descending) << c.headY;
        EXPECT_EQ(s.Flag(head, "ascending"), !c.sight) << c.headY;
        EXPECT_EQ(s.Num(head, "y"), c.y2) << c.headY;
        EXPECT_EQ(s.Num(head, "x"), 196) << c.headY;
    }
}

// A bite on the body takes one point in either mode and sets the hurt timer of a player standing
// still; the next bite waits 80 steps. Nothing is taken at 0 or after a game over, and no bite
// happens during a fade.
TEST(TriskarnHeads, TheFreeHeadBitesOnceEvery80Steps) {
    struct Case {
        const char* name;
        double health;
        bool hero, gameOver, fade, moving;
        double after, hurtClock;
    };
    const Case cases[] = {
        {"still", 6, false, false, false, false, 5, 20}, {"hero", 6, true, false, false, false, 5, 20},
        {"walking", 6, false, false, false, true, 5, 0}, {"down", 0, false, false, false, false, 0, 20},
        {"game over", 6, false, true, false, false, 6, 20}, {"fade", 6, false, false, true, false, 6, 0},
    };
    for (const Case& c : cases) {
        Scene s(Room({}, true));
        s.Player(200);
        s.SetGlobal("health_amt", RValue(c.health));
        s.SetGlobal("hero_mode", RValue(c.hero));
        s.SetGlobal("game_over", RValue(c.gameOver));
        s.SetGlobal("hspd", RValue(c.moving ? 2.0 : 0.0));
        if (c.fade) s.Make(asset::obj_fade, 0, 0);
        const int32_t head = s.Make(asset::obj_triskarn_head_l, 200, 185);
        s.h.Step();
        EXPECT_EQ(s.Global("health_amt"), c.after) << c.name;
        EXPECT_EQ(s.Global("hurtClock"), c.hurtClock) << c.name;
        EXPECT_EQ(s.Voices(kHurtSound), c.fade ? 0u : 1u) << c.name;
        if (c.fade) continue;
        EXPECT_EQ(s.Num(s.One("obj_hurt"), "x"), s.Num(head, "bbox_left") + 2) << c.name;  // its front, before it moved
        EXPECT_EQ(s.Num(head, "sprite_index"), asset::spr_triskarn_head_attack) << c.name;
    }
    // Held on the player: the second bite comes 80 steps after the first.
    Scene s;
    s.Player(200);
    const int32_t head = s.Make(asset::obj_triskarn_head_l, 200, 185);
    std::vector<int> bites;
    double health = 6;
    for (int step = 1; step <= 100; ++step) {
        s.Set(head, "x", RValue(200.0));
        s.Set(head, "y", RValue(185.0));
        s.h.Step();
        if (s.Global("health_amt") < health) bites.push_back(step);
        health = s.Global("health_amt");
    }
    EXPECT_EQ(bites, (std::vector<int>{1, 81}));
}

// A shooting head bobs 3 pixels a step, 30 steps up and 30 down, and holds its height in the 10
// steps after a breath; its breaths leave sideways from 15 pixels out, at least 30 steps apart.
TEST(TriskarnHeads, TheShootingHeadsBobAndSpitSideways) {
    {
        Scene s;
        const int32_t head = s.Make(asset::obj_triskarn_head_shoot_l, 200, 150);
        s.Set(head, "can_attack_alarm", RValue(1000.0));  // no breath
        s.h.Step(30);
        EXPECT_EQ(s.Num(head, "y"), 60);
        s.h.Step(30);
        EXPECT_EQ(s.Num(head, "y"), 150);
        s.h.Step(1);
        EXPECT_EQ(s.Num(head, "y"), 147);
    }
    struct Case {
        int32_t head;
        const char* breath;
        double dx, hspeed;
    };
    for (const Case& c : {Case{asset::obj_triskarn_head_shoot_l, "obj_triskarn_head_breath_left", -15, -3},
                          Case{asset::obj_triskarn_head_shoot_r, "obj_triskarn_head_breath_right", 15, 3}}) {
        Scene s;
        const int32_t head = s.Make(c.head, 200, 150);
        std::vector<int> breaths;
        std::vector<double> y;
        for (int step = 1; step <= 1500; ++step) {
            const double x0 = s.Num(head, "x"), y0 = s.Num(head, "y");
            s.h.Step();
            y.push_back(s.Num(head, "y"));
            for (int32_t b : s.New(c.breath)) {
                breaths.push_back(step);
                EXPECT_EQ(s.Num(b, "x"), x0 + c.dx + c.hspeed) << step;
                EXPECT_EQ(s.Num(b, "y"), y0) << step;
            }
        }
        ASSERT_GE(breaths.size(), 10u) << c.breath;
        for (size_t k = 1; k < breaths.size(); ++k) EXPECT_GE(breaths[k] - breaths[k - 1], 30) << c.breath;
        for (int b : breaths)
            for (int k = b; k < b + 10 && k < static_cast<int>(y.size()); ++k)
                EXPECT_EQ(y[static_cast<size_t>(k)], y[static_cast<size_t>(b - 1)]) << c.breath << " " << k;
    }
}

// One hit of any weapon kills a shooting head with a puff and one rubie; a weapon that is both
// near and touching kills it twice over (the blast's second puff at depth -2000); a bomb in
// flight explodes; the shroud only glances off.
TEST(TriskarnHeads, TheShootingHeadsDieToEveryWeaponButTheShroud) {
    struct Case {
        const char* name;
        int32_t weapon;
        double dx, dy;
        size_t deaths, sparks;
        double countdown;
    };
    const Case cases[] = {
        {"sword", asset::obj_player_attack, -10, 20, 1, 1, 50},
        {"bomb", asset::obj_item_bomb, 0, 0, 2, 0, 0},
        {"blast", asset::obj_bomb_radius, 0, 0, 2, 0, 50},
        {"beam", kBeam, 0, 0, 2, 0, 50},
        {"beam beyond reach", kBeam, 0, 35, 0, 0, 50},
        {"glove", asset::obj_player_power_glove_attack, 0, 20, 2, 2, 50},
        {"shroud", asset::obj_shroud_throwable, 0, 16, 0, 0, 50},
    };
    for (const Case& c : cases) {
        Scene s;
        s.SetGlobal("attack", RValue(true));
        const int32_t head = s.Make(asset::obj_triskarn_head_shoot_r, 200, 100);
        s.Set(head, "can_attack_alarm", RValue(1000.0));
        const int32_t weapon = s.Make(c.weapon, 200 + c.dx, 100 + c.dy);
        s.Set(weapon, "grounded", RValue(false));  // a bomb keeps its own flag too
        s.h.Step();
        EXPECT_EQ(s.N(asset::obj_triskarn_head_shoot_r), c.deaths ? 0u : 1u) << c.name;
        EXPECT_EQ(s.N(asset::obj_enemy_destroyed), c.deaths) << c.name;
        EXPECT_EQ(s.N(asset::obj_rubie_1), c.deaths) << c.name;
        EXPECT_EQ(s.N(asset::obj_hurt), c.sparks) << c.name;
        EXPECT_EQ(s.Global("bomb_countdown"), c.countdown) << c.name;
        EXPECT_EQ(s.N(asset::obj_block_fx), std::string(c.name) == "shroud" ? 1u : 0u) << c.name;
        if (std::string(c.name) == "blast") {
            std::vector<double> depths;
            for (int32_t p : s.All("obj_enemy_destroyed")) depths.push_back(s.Num(p, "depth"));
            std::sort(depths.begin(), depths.end());
            EXPECT_EQ(depths, (std::vector<double>{-2000, -200}));
        }
    }
}

// ---- the stone heads ---------------------------------------------------------------------------

// The first head glides its path at 2 pixels a step, stands from its 200th step for 16 steps and
// fires from (x + 5, y + 2) in its 212th; the second fires first in its 13th step while gliding
// and first stands in its 241st.
TEST(StoneHeads, GlideStandAndFireEvery240Steps) {
    struct Case {
        int32_t head;
        int pose, fire;
    };
    for (const Case& c : {Case{asset::obj_stone_head_a, 200, 212}, Case{asset::obj_stone_head_b, 241, 13}}) {
        Scene s;
        const int32_t head = s.Make(c.head, 200, 100);
        std::vector<int> fires, standing;
        for (int step = 1; step <= 460; ++step) {
            const double x0 = s.Num(head, "x"), y0 = s.Num(head, "y");
            s.h.Step();
            const double moved = std::abs(s.Num(head, "x") - x0) + std::abs(s.Num(head, "y") - y0);
            if (moved == 0) standing.push_back(step);
            for (int32_t fire : s.New("obj_stone_head_fire")) {
                fires.push_back(step);
                EXPECT_EQ(s.Num(fire, "x"), x0 + 5) << c.head;  // no player: it stays where it was made
                EXPECT_EQ(s.Num(fire, "y"), y0 + 2) << c.head;
            }
        }
        ASSERT_FALSE(standing.empty()) << c.head;
        EXPECT_EQ(standing.front(), c.pose) << c.head;
        EXPECT_EQ(std::count_if(standing.begin(), standing.end(), [&](int k) { return k <= c.pose + 20; }), 16)
            << c.head;
        EXPECT_EQ(fires.front(), c.fire) << c.head;
        EXPECT_EQ(fires[1] - fires[0], 240) << c.head;
    }
}

// A bomb in flight near, a blast, or the glove near or touching break a head (a puff and its drop);
// the sword while attacking, the beam and the shroud glance off with a spark; an idle sword and
// a landed bomb do nothing.
TEST(StoneHeads, BombsAndTheGloveBreakThemTheRestGlances) {
    struct Case {
        const char* name;
        int32_t weapon;
        double dx, dy;
        bool attack, grounded, breaks, glances;
    };
    const Case cases[] = {
        {"bomb", asset::obj_item_bomb, 0, 30, false, false, true, false},
        {"landed bomb", asset::obj_item_bomb, 0, 0, false, true, false, false},
        {"blast", asset::obj_bomb_radius, 0, 0, false, false, true, false},
        {"glove near", asset::obj_player_power_glove_attack, 30, -30, false, false, true, false},
        {"sword", asset::obj_player_attack, -10, 20, true, false, false, true},
        {"idle sword", asset::obj_player_attack, -10, 20, false, false, false, false},
        {"beam", kBeam, 0, 0, false, false, false, true},
        {"shroud", asset::obj_shroud_throwable, 0, 16, false, false, false, true},
    };
    for (int32_t object : {asset::obj_stone_head_a, asset::obj_stone_head_b}) {
        const int32_t drop = object == asset::obj_stone_head_a ? asset::obj_rubie_10 : asset::obj_key_maldoviq_palace_map5;
        for (const Case& c : cases) {
            Scene s;
            s.SetGlobal("attack", RValue(c.attack));
            s.SetGlobal("bomb_grounded", RValue(c.grounded));
            s.Make(object, 200, 100);
            s.Make(c.weapon, 200 + c.dx, 100 + c.dy);
            s.h.Step();
            EXPECT_EQ(s.N(object), c.breaks ? 0u : 1u) << c.name;
            EXPECT_EQ(s.N(drop), c.breaks ? 1u : 0u) << c.name;
            EXPECT_EQ(s.N(asset::obj_enemy_destroyed), c.breaks ? 1u : 0u) << c.name;
            EXPECT_EQ(s.N(asset::obj_block_fx), c.glances ? 1u : 0u) << c.name;
            EXPECT_EQ(s.Global("bomb_countdown"), std::string(c.name) == "bomb" ? 0 : 50) << c.name;
        }
    }
}

// The second head is gone at creation once its key is taken, the first is not; in the fourth
// palace map both are unseen without the brightest lantern and show in the first step with it.
TEST(StoneHeads, TheKeyFlagAndTheLantern) {
    {
        Scene s;
        s.SetGlobal("maldoviq_palace_map5_key", RValue(1.0));
        s.Make(asset::obj_stone_head_a, 200, 100);
        s.Make(asset::obj_stone_head_b, 100, 100);
        EXPECT_EQ(s.N(asset::obj_stone_head_a), 1u);
        EXPECT_EQ(s.N(asset::obj_stone_head_b), 0u);
        s.h.Step(20);
        EXPECT_EQ(s.N(asset::obj_key_maldoviq_palace_map5), 0u);
    }
    GameSetup setup;
    setup.startRoom = "maldoviq_palace_map4";
    setup.audio = false;
    setup.rooms["maldoviq_palace_map4"] = {};
    Scene s(setup);
    s.SetGlobal("lanterntype", RValue(1.0));
    const int32_t a = s.Make(asset::obj_stone_head_a, 200, 100);
    const int32_t b = s.Make(asset::obj_stone_head_b, 100, 100);
    EXPECT_EQ(s.Num(a, "image_alpha"), 0);
    s.h.Step(15);
    EXPECT_EQ(s.Num(b, "image_alpha"), 0);
    EXPECT_NE(s.Num(b, "y"), 100);  // it glides all the same
    EXPECT_EQ(s.N(asset::obj_stone_head_fire), 1u);
    s.SetGlobal("lanterntype", RValue(3.0));
    s.h.Step();
    EXPECT_EQ(s.Num(a, "image_alpha"), 1);
    EXPECT_EQ(s.Num(b, "image_alpha"), 1);
}

// A game whose data lacks the heads' paths: they stay where they were made and the game goes on.
TEST(StoneHeads, APathTheDataLacksLeavesTheHeadInPlace) {
    Scene s(Room({}, false, [](assets::AssetTable& t) { t.paths.clear(); }));
    const int32_t head = s.Make(asset::obj_stone_head_a, 200, 100);
    s.h.Step(30);
    EXPECT_EQ(s.Num(head, "x"), 200);
    EXPECT_EQ(s.Num(head, "y"), 100);
    EXPECT_TRUE(s.h.Running());
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// ---- Druvane -----------------------------------------------------------------------------------

// It walks a pixel a step and throws every 100 steps; 400 steps after it appears it stands for
// the 360 steps of a transformation (shift, change, the held form, and back), throwing nothing,
// and then walks and throws again.
TEST(Druvane, WalksThrowsAndTransformsOnItsClock) {
    Scene s(Room(Walls(static_cast<int32_t>(kFloorY))));
    const int32_t d = s.Make(asset::obj_druvane, 200, kFloorY);
    std::vector<int> fires;
    std::vector<int32_t> sprites;
    std::vector<double> xs;
    for (int step = 1; step <= 900; ++step) {
        s.h.Step();
        if (!s.New("obj_druvane_fire").empty()) fires.push_back(step);
        sprites.push_back(static_cast<int32_t>(s.Num(d, "sprite_index")));
        xs.push_back(s.Num(d, "x"));
        EXPECT_EQ(s.Global("druvane_x"), step == 1 ? 200 : xs[xs.size() - 2]) << step;
    }
    // The first timer of 240 passes the throw value 90 on its way down, as does the timer held at
    // 180 after a transformation.
    EXPECT_EQ(fires, (std::vector<int>{150, 250, 350, 850}));
    EXPECT_EQ(xs[0], 201);
    // The change starts in step 401: shift, then change, then the held form, then back.
    EXPECT_EQ(sprites[400], asset::spr_druvane_shift);
    EXPECT_EQ(sprites[430], asset::spr_druvane_change);
    const int32_t held = sprites[530];
    EXPECT_TRUE(held == asset::spr_druvane_transformed || held == asset::spr_druvane_transformed_alt) << held;
    EXPECT_EQ(sprites[700], asset::spr_druvane_change);
    EXPECT_EQ(sprites[755], asset::spr_druvane_shift);
    EXPECT_EQ(sprites[770], asset::spr_druvane_walk);
    // It stands from step 402 to 760 but for one step between the held form and the change back,
    // in which the walking sprite drawn last lets it take one pixel.
    const auto at = [&](int step) { return xs[static_cast<size_t>(step - 1)]; };
    for (int k = 403; k <= 640; ++k) EXPECT_EQ(at(k), at(402)) << k;
    EXPECT_EQ(std::abs(at(641) - at(640)), 1);
    for (int k = 642; k <= 760; ++k) EXPECT_EQ(at(k), at(641)) << k;
    EXPECT_NE(at(781), at(760));
}

// In its common held form one damaging hit defeats it in the next step (a puff and its saved
// flag); in every other form the sword, beam, blast and a flying bomb are blocked and the bomb
// explodes, and the glove does nothing; the shroud is always blocked.
TEST(Druvane, OnlyTheCommonHeldFormCanBeHurt) {
    struct Case {
        const char* name;
        int32_t weapon;
        double dx, dy;
        double health;  // in the common held form
        size_t sparks;
    };
    const Case cases[] = {
        {"sword", asset::obj_player_attack, -10, -8, 0, 1},
        {"bomb", asset::obj_item_bomb, 0, -8, -2, 0},
        {"blast", asset::obj_bomb_radius, 0, -8, 0, 0},
        {"beam", kBeam, 0, -8, 0, 0},
        {"glove", asset::obj_player_power_glove_attack, -10, -8, -2, 1},
        {"shroud", asset::obj_shroud_throwable, 0, 0, 1, 0},
    };
    enum Form { Walking, Held, Other };
    for (Form form : {Walking, Held, Other}) {
        for (const Case& c : cases) {
            Scene s;
            s.Player(20);
            s.SetGlobal("attack", RValue(true));
            const int32_t d = s.Make(asset::obj_druvane, 200, kFloorY);
            if (form != Walking) {
                s.Set(d, "transformClock", RValue(100.0));
                s.Set(d, "transform", RValue(form == Held ? 0.0 : 1.0));
                s.Set(d, "canDisplay", RValue(1000.0));
            }
            s.h.Step();  // its Draw picks the form
            s.Make(c.weapon, s.Num(d, "x") + c.dx, kFloorY + c.dy);
            s.h.Step();
            const bool hurt = form == Held && std::string(c.name) != "shroud";
            const std::string what = std::string(c.name) + " " + std::to_string(form);
            EXPECT_EQ(s.Num(d, "boss_health"), hurt ? c.health : 1) << what;
            EXPECT_EQ(s.N(asset::obj_hurt), hurt ? c.sparks : 0u) << what;
            const bool blocked = !hurt && !(std::string(c.name) == "glove");
            EXPECT_EQ(s.N(asset::obj_block_fx), blocked ? 1u : 0u) << what;
            EXPECT_EQ(s.Global("bomb_countdown"), std::string(c.name) == "bomb" ? 0 : 50) << what;
            s.Destroy(c.weapon);
            s.h.Step();
            EXPECT_EQ(s.N(asset::obj_druvane), hurt ? 0u : 1u) << what;
            EXPECT_EQ(s.Flag("druvane_dead"), hurt) << what;
            EXPECT_EQ(s.N(asset::obj_enemy_destroyed), hurt ? 1u : 0u) << what;
        }
    }
}

// Beaten while another enemy's puff lingers, it goes on walking (its position still written)
// until the puff has gone; once its flag is set it never appears again.
TEST(Druvane, TheDefeatWaitsForEveryPuff) {
    Scene s(Room(Walls(static_cast<int32_t>(kFloorY))));
    s.Make(asset::obj_enemy_destroyed, 40, 40);
    const int32_t d = s.Make(asset::obj_druvane, 200, kFloorY);
    s.Set(d, "boss_health", RValue(0.0));
    s.h.Step(5);
    EXPECT_EQ(s.N(asset::obj_druvane), 1u);
    EXPECT_EQ(s.Global("druvane_x"), s.Num(d, "x") - 1);
    EXPECT_FALSE(s.Flag("druvane_dead"));
    for (int k = 0; k < 200 && s.N(asset::obj_druvane) == 1; ++k) s.h.Step();
    EXPECT_EQ(s.N(asset::obj_druvane), 0u);
    EXPECT_TRUE(s.Flag("druvane_dead"));
    s.Make(asset::obj_druvane, 200, kFloorY);
    EXPECT_EQ(s.N(asset::obj_druvane), 0u);
}

// ---- Quelmancer's fire ---------------------------------------------------------------------------

// It flies 4 pixels a step, rising a pixel a step until its timer of 20 runs out and then
// sinking; without a wizard to see the player it flies right, and it is gone once outside the room.
TEST(QuelmancerFire, RisesUntilItsTimerRunsOutThenSinks) {
    Scene s;
    const int32_t fire = s.Make(asset::obj_quelmancer_fire, 100, 100);
    s.h.Step(19);
    EXPECT_EQ(s.Num(fire, "x"), 176);
    EXPECT_EQ(s.Num(fire, "y"), 81);
    EXPECT_EQ(s.Num(fire, "flipped"), 1);
    s.h.Step(20);
    EXPECT_EQ(s.Num(fire, "y"), 101);
    s.h.Step(40);
    EXPECT_EQ(s.N(asset::obj_quelmancer_fire), 0u);
}

// On the player: the reflecting shield of a standing player turns it back (one block spark and
// sound, no kill); otherwise it empties the health in either mode; nothing at 0, after a game
// over or during a fade (it then flies on).
TEST(QuelmancerFire, TheReflectingShieldTurnsItBackAnythingElseKills) {
    struct Case {
        const char* name;
        double shield, hspd, health;
        bool hero, gameOver, fade;
        double after;
        bool reflected, gone;
        size_t hurtSounds;
    };
    const Case cases[] = {
        {"reflected", 2, 0, 6, false, false, false, 6, true, false, 0},
        {"plain shield", 1, 0, 6, false, false, false, 0, false, true, 1},
        {"moving", 2, 2, 6, false, false, false, 0, false, true, 1},
        {"hero", 1, 0, 6, true, false, false, 0, false, true, 1},
        {"down", 1, 0, 0, false, false, false, 0, false, true, 0},
        {"game over", 1, 0, 6, false, true, false, 6, false, true, 0},
        {"fade", 1, 0, 6, false, false, true, 6, false, false, 0},
    };
    for (const Case& c : cases) {
        Scene s(Room({}, true));
        s.Player(150, true, true);
        s.SetGlobal("shieldtype", RValue(c.shield));
        s.SetGlobal("hspd", RValue(c.hspd));
        s.SetGlobal("health_amt", RValue(c.health));
        s.SetGlobal("hero_mode", RValue(c.hero));
        s.SetGlobal("game_over", RValue(c.gameOver));
        if (c.fade) s.Make(asset::obj_fade, 0, 0);
        const int32_t fire = s.Make(asset::obj_quelmancer_fire, 142, 184);
        s.h.Step();
        EXPECT_EQ(s.Global("health_amt"), c.after) << c.name;
        EXPECT_EQ(s.N(asset::obj_quelmancer_fire), c.gone ? 0u : 1u) << c.name;
        EXPECT_EQ(s.N(asset::obj_block_fx), c.reflected ? 1u : 0u) << c.name;
        EXPECT_EQ(s.Voices(kBlockSound), c.reflected ? 1u : 0u) << c.name;
        EXPECT_EQ(s.Voices(kHurtSound), c.hurtSounds) << c.name;
        EXPECT_EQ(s.N(asset::obj_hurt), c.gone ? 1u : 0u) << c.name;
        if (c.gone) continue;
        EXPECT_EQ(s.Flag(fire, "reversed"), c.reflected) << c.name;
        EXPECT_EQ(s.Num(fire, "hspeed"), c.reflected ? -4 : 4) << c.name;
        EXPECT_EQ(s.Flag(fire, "fall"), c.reflected) << c.name;  // turned back while rising: it sinks
        // Turned back, or in a fade, it passes the body without effect.
        s.h.Step(5);
        EXPECT_EQ(s.Global("health_amt"), c.after) << c.name;
        EXPECT_EQ(s.N(asset::obj_quelmancer_fire), 1u) << c.name;
    }
}

// ---- the wizards ---------------------------------------------------------------------------------

// Quelmancer: the first fire leaves in step 160, then every 180 steps, also in the pause that
// holds it still from step 242; only its own fire turned back takes its one point of health, and
// the step after that it leaves its key at depth -500, its puff and its saved flag.
TEST(Quelmancer, ThrowsOnItsClockAndFallsToItsOwnFireTurnedBack) {
    {
        Scene s(Room(Walls(100)));
        const int32_t q = s.Make(asset::obj_quelmancer, 200, 100);
        std::vector<int> fires;
        std::vector<double> xs;
        for (int step = 1; step <= 700; ++step) {
            s.h.Step();
            if (!s.New("obj_quelmancer_fire").empty()) fires.push_back(step);
            xs.push_back(s.Num(q, "x"));
        }
        EXPECT_EQ(fires, (std::vector<int>{160, 340, 520, 700}));
        EXPECT_EQ(s.Num(q, "y"), 100);
        for (int k = 242; k <= 360; ++k) EXPECT_EQ(xs[static_cast<size_t>(k - 1)], xs[240]) << k;
        EXPECT_NE(xs[380], xs[240]);
    }
    for (bool turnedBack : {false, true}) {
        Scene s;
        s.Player(300);
        const int32_t q = s.Make(asset::obj_quelmancer, 100, 100);
        const int32_t fire = s.Make(asset::obj_quelmancer_fire, 100, 85);
        s.Set(fire, "reversed", RValue(turnedBack));
        s.h.Step();
        EXPECT_EQ(s.Num(q, "boss_health"), turnedBack ? 0 : 1) << turnedBack;
        EXPECT_EQ(s.N(asset::obj_quelmancer_fire), turnedBack ? 0u : 1u) << turnedBack;
        EXPECT_EQ(s.N(asset::obj_hurt), turnedBack ? 1u : 0u) << turnedBack;
        s.h.Step();
        EXPECT_EQ(s.N(asset::obj_quelmancer), turnedBack ? 0u : 1u) << turnedBack;
        EXPECT_EQ(s.Flag("quelmancer_dead"), turnedBack) << turnedBack;
        EXPECT_EQ(s.N(asset::obj_key_lumarec_lake_map10), turnedBack ? 1u : 0u) << turnedBack;
        if (!turnedBack) continue;
        EXPECT_EQ(s.Num(s.One("obj_key_lumarec_lake_map10"), "depth"), -500);
        s.Make(asset::obj_quelmancer, 100, 100);
        EXPECT_EQ(s.N(asset::obj_quelmancer), 0u);
    }
}

// Thraxivar walks under gravity, stands through its first pause, and throws three fires 20
// steps apart from step 172; with no lantern of the highest level when it appears it stays
// unseen for the whole fight.
TEST(Thraxivar, PausesThrowsThreeFiresAndHidesWithoutTheLantern) {
    Scene s(Room(Walls(static_cast<int32_t>(kFloorY))));
    s.SetGlobal("lanterntype", RValue(2.0));
    const int32_t t = s.Make(asset::obj_thraxivar, 200, 150);
    EXPECT_EQ(s.Num(t, "image_alpha"), 0);
    s.SetGlobal("lanterntype", RValue(3.0));
    std::vector<int> fires;
    std::vector<double> xs;
    for (int step = 1; step <= 420; ++step) {
        s.h.Step();
        if (!s.New("obj_thraxivar_fire").empty()) fires.push_back(step);
        xs.push_back(s.Num(t, "x"));
    }
    EXPECT_EQ(fires, (std::vector<int>{172, 192, 212}));
    EXPECT_EQ(s.Num(t, "y"), kFloorY);
    EXPECT_EQ(xs[0], 201);
    for (int k = 2; k <= 110; ++k) EXPECT_EQ(xs[static_cast<size_t>(k - 1)], 201) << k;
    EXPECT_GT(xs[160], 201);
    EXPECT_EQ(s.Num(t, "image_alpha"), 0);
}

// Every weapon but the thrown wand is blocked (a bomb thrown against it explodes); the glove
// passes. The wand's hit ends Thraxivar in the next step with its key, its puff and its flag.
TEST(Thraxivar, OnlyTheWandHurtsTheRestIsBlocked) {
    struct Case {
        int32_t weapon;
        double dx, dy;
        bool blocked;
    };
    const Case cases[] = {
        {asset::obj_player_attack, -10, -8, true}, {kBeam, 0, -8, true},
        {asset::obj_bomb_radius, 0, -8, true},     {asset::obj_item_bomb, 0, -8, true},
        {asset::obj_shroud_throwable, 0, 0, true}, {asset::obj_player_power_glove_attack, -10, -8, false},
    };
    for (int32_t wizard : {asset::obj_thraxivar, asset::obj_quelmancer}) {
        for (const Case& c : cases) {
            Scene s;
            s.Player(20);
            s.SetGlobal("attack", RValue(true));
            const int32_t w = s.Make(wizard, 200, kFloorY);
            s.Make(c.weapon, 200 + c.dx, kFloorY + c.dy);
            ASSERT_TRUE(s.Meets(w, c.weapon)) << c.weapon;
            s.h.Step();
            EXPECT_EQ(s.N(asset::obj_block_fx), c.blocked ? 1u : 0u) << wizard << " " << c.weapon;
            EXPECT_EQ(s.Num(w, "boss_health"), 1) << wizard << " " << c.weapon;
            EXPECT_EQ(s.Global("bomb_countdown"), c.weapon == asset::obj_item_bomb ? 0 : 50) << wizard;
        }
    }
    Scene s;
    s.Player(20);
    const int32_t t = s.Make(asset::obj_thraxivar, 200, kFloorY);
    s.Make(kWand, 200, kFloorY);
    s.h.Step();
    EXPECT_EQ(s.Num(t, "boss_health"), 0);
    ASSERT_EQ(s.N(asset::obj_hurt), 1u);
    EXPECT_EQ(s.Num(s.One("obj_hurt"), "x"), 200);
    s.Destroy(kWand);
    s.h.Step();
    EXPECT_EQ(s.N(asset::obj_thraxivar), 0u);
    EXPECT_TRUE(s.Flag("thraxivar_dead"));
    ASSERT_EQ(s.N(asset::obj_key_maldoviq_palace_map9), 1u);
    EXPECT_EQ(s.Num(s.One("obj_key_maldoviq_palace_map9"), "depth"), -205);
    s.Make(asset::obj_thraxivar, 200, kFloorY);
    EXPECT_EQ(s.N(asset::obj_thraxivar), 0u);
}

// Beaten while another enemy's puff lingers, each wizard leaves its key at once but stays, still
// acting, until the puff is gone; then it falls, and the key is not made twice.
TEST(Thraxivar, ABeatenWizardWaitsForOtherPuffsAndDropsItsKeyOnce) {
    struct Case {
        int32_t wizard, key;
        const char* flag;
    };
    for (const Case& c : {Case{asset::obj_thraxivar, asset::obj_key_maldoviq_palace_map9, "thraxivar_dead"},
                          Case{asset::obj_quelmancer, asset::obj_key_lumarec_lake_map10, "quelmancer_dead"}}) {
        Scene s(Room(Walls(static_cast<int32_t>(kFloorY))));
        s.Make(asset::obj_enemy_destroyed, 40, 40);
        const int32_t w = s.Make(c.wizard, 200, kFloorY);
        s.Set(w, "boss_health", RValue(0.0));
        s.h.Step(5);
        EXPECT_EQ(s.N(c.wizard), 1u) << c.flag;
        EXPECT_EQ(s.N(c.key), 1u) << c.flag;
        EXPECT_NE(s.Num(w, "x"), 200) << c.flag;
        EXPECT_FALSE(s.Flag(c.flag));
        for (int k = 0; k < 200 && s.N(c.wizard) == 1; ++k) s.h.Step();
        EXPECT_EQ(s.N(c.wizard), 0u) << c.flag;
        EXPECT_TRUE(s.Flag(c.flag));
        EXPECT_EQ(s.N(c.key), 1u) << c.flag;
        EXPECT_EQ(s.h.ErrorOutput(), "") << c.flag;
    }
}

}  // namespace
}  // namespace bossfightstest
