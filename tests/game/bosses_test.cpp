// The bosses and what they throw, in a room with a floor along y = 200: the shared blocks (turn
// markers, walls and landing, proximity against overlap, sparks and the block sound), the
// projectiles' course, hits, blocks and ends, the throw and pause clocks of each boss, the
// weapons that beat or bounce off each, and the saved flags that keep a beaten boss away.
// The player, its boxes and the weapons stand still where a test puts them (their own events are
// left out) and the globals they would keep are set by hand.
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

namespace bossestest {
namespace {

using gametest::GameSetup;
using gametest::ScenarioInstance;
using gametest::Walls;
using zsc::truth;

constexpr double kFloorY = gametest::kFightFloorY;
constexpr double kPlayerX = 100;  // the body spans x 93 to 106, y 168 to 199
constexpr int32_t kBlockSound = 48, kHurtSound = 50;
constexpr int32_t kBeam = asset::obj_magic_sword_hurt;

// A floor to x 384; the player and its boxes, and the weapons, without their own events (the bomb
// keeps its own with `bombEvents`).
GameSetup Room(std::vector<ScenarioInstance> instances = {}, bool audio = false, bool bombEvents = false) {
    gametest::FightRoom r;
    r.audio = audio;
    r.bare.insert(r.bare.end(), {asset::obj_shroud_throwable, asset::obj_bomb_radius});
    if (!bombEvents) r.bare.push_back(asset::obj_item_bomb);
    return gametest::FightSetup(std::move(instances), std::move(r));
}

class Scene : public gametest::FightScene {
public:
    explicit Scene(const GameSetup& setup = Room())
        : FightScene(setup, {
              {"game_over", RValue(false)}, {"hero_mode", RValue(false)}, {"health_amt", RValue(6.0)},
              {"attack", RValue(false)}, {"flipped", RValue(1.0)}, {"bomb_grounded", RValue(false)},
              {"bomb_countdown", RValue(50.0)}, {"on_ladder", RValue(false)}, {"hspd", RValue(0.0)},
              {"hurtClock", RValue(0.0)}, {"witches_dead", RValue(false)}, {"vorlisk_dead", RValue(false)},
              {"varkhelm_dead", RValue(false)}, {"sethrawn_dead", RValue(false)}, {"salvenor_map4_key", RValue(false)}
          }) {}
};

// ---- shared blocks ----------------------------------------------------------------------------

// A turn marker turns a walker once however long it stays on it; the latch clears once it is off
// every marker. A standing witch on a marker gets hspd 1 for that one step.
TEST(BossTemplate, ATurnMarkerTurnsOnceAndAStandingBossStepsRightOnce) {
    Scene s;
    s.Player(kPlayerX);
    const int32_t walker = s.Make(asset::obj_witch_a, 250, kFloorY);
    const int32_t marker = s.Make(asset::obj_turn_marker, 250, kFloorY - 16);
    std::vector<double> hspd;
    for (int k = 0; k < 4; ++k) {
        s.h.Step();
        hspd.push_back(s.Num(walker, "hspd"));
    }
    EXPECT_EQ(hspd, (std::vector<double>{-1, -1, -1, -1}));
    EXPECT_TRUE(s.Flag(walker, "reversed"));
    s.Destroy(marker);
    s.h.Step();
    EXPECT_FALSE(s.Flag(walker, "reversed"));
    EXPECT_EQ(s.Num(walker, "hspd"), -1);

    const int32_t stander = s.Make(asset::obj_witch_b, 300, kFloorY);
    s.Make(asset::obj_turn_marker, 300, kFloorY - 16);
    s.h.Step();
    EXPECT_EQ(s.Num(stander, "hspd"), 1);
    EXPECT_EQ(s.Num(stander, "x"), 301);
    s.h.Step(3);
    EXPECT_EQ(s.Num(stander, "hspd"), 0);
    EXPECT_EQ(s.Num(stander, "x"), 301);
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// A walker reverses at a wall (user event 0); a faller stops on landing (user event 1).
TEST(BossTemplate, AWalkerTurnsAtAWallAndAFallerStopsOnLanding) {
    Scene s(Room({{64, 168, "obj_solid"}, {64, 184, "obj_solid"}}));
    const int32_t knight = s.Make(asset::obj_iron_varkhelm, 120, 150);
    s.h.Step(14);
    EXPECT_EQ(s.Num(knight, "vspd"), 4);  // falling at the most
    EXPECT_LT(s.Num(knight, "y"), kFloorY);
    s.h.Step(26);
    EXPECT_EQ(s.Num(knight, "y"), kFloorY);
    EXPECT_LT(s.Num(knight, "vspd"), 1);  // stopped on landing, pulled again by no more than a step
    // Its pause of 60 steps, then it walks left into the wall and turns.
    s.h.Step(80);
    EXPECT_EQ(s.Num(knight, "hspd"), 1);
    EXPECT_GT(s.Num(knight, "x"), 92);
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// The bomb, the beam and the glove count by their origin within 30 pixels on each axis: one whose
// mask touches the boss from 31 pixels away does nothing.
TEST(BossTemplate, ProximityCountsTheWeaponsOriginNotItsMask) {
    struct Case {
        int32_t weapon;
        double dx, dy;
        bool kills;
    };
    const Case cases[] = {
        {asset::obj_player_power_glove_attack, -30, 0, true}, {asset::obj_player_power_glove_attack, -31, 0, false},
        {kBeam, 0, -30, true},                                 {kBeam, 0, -31, false},
        {asset::obj_item_bomb, 0, -30, true},                  {asset::obj_item_bomb, 0, -31, false},
    };
    for (const Case& c : cases) {
        Scene s;
        const int32_t witch = s.Make(asset::obj_witch_b, 200, kFloorY);
        const int32_t weapon = s.Make(c.weapon, 200 + c.dx, kFloorY + c.dy);
        EXPECT_TRUE(truth(s.h.CallAs(witch, "place_meeting", {RValue(200.0), RValue(kFloorY), RValue(weapon)})));
        s.h.Step();
        EXPECT_EQ(s.N(asset::obj_witch_b), c.kills ? 0u : 1u) << c.weapon << " " << c.dx << " " << c.dy;
        EXPECT_EQ(s.N(asset::obj_enemy_destroyed), c.kills ? 1u : 0u) << c.weapon;
    }
}

// The block spark is made only while none exists, and the block sound does not start again while
// it plays; both sparks sit on the weapon's edge on the side the player faces.
TEST(BossTemplate, SparksSitOnTheFacedEdgeAndBlocksDoNotPileUp) {
    for (double facing : {-1.0, 1.0}) {
        Scene s(Room({}, true));
        s.SetGlobal("flipped", RValue(facing));
        s.Make(asset::obj_witch_b, 200, kFloorY);
        const int32_t shroud = s.Make(asset::obj_shroud_throwable, 200, kFloorY);
        s.h.Step(3);
        ASSERT_EQ(s.N(asset::obj_block_fx), 1u);
        EXPECT_EQ(s.Voices(kBlockSound), 1u);
        const int32_t spark = s.All("obj_block_fx")[0];
        EXPECT_EQ(s.Num(spark, "x"), s.Num(shroud, facing < 0 ? "bbox_left" : "bbox_right"));
        EXPECT_EQ(s.Num(spark, "y"), kFloorY);
        EXPECT_EQ(s.Num(spark, "depth"), -205);
        EXPECT_EQ(s.N(asset::obj_witch_b), 1u);

        const int32_t sword = s.Make(asset::obj_player_attack, 190, kFloorY);
        s.SetGlobal("attack", RValue(true));
        s.h.Step();
        ASSERT_EQ(s.N(asset::obj_hurt), 1u);
        const int32_t hit = s.All("obj_hurt")[0];
        EXPECT_EQ(s.Num(hit, "x"), s.Num(sword, facing < 0 ? "bbox_left" : "bbox_right"));
        EXPECT_EQ(s.Num(hit, "depth"), -205);
    }
}

// ---- projectiles --------------------------------------------------------------------------------

struct Shot {
    int32_t object;
    double speed;         // aimed at this speed; 0: flies straight at hspeed `straight`
    double straight;
    double damage;        // normal mode; twice in hero mode
    bool fadeEnds;
    bool shieldStops;
};
const std::vector<Shot> kShots = {
    {asset::obj_vorlisk_fireball, 4, 0, 1, true, true},
    {asset::obj_witch_fireball, 4, 0, 3, true, true},
    {asset::obj_noctivel_ray, 4, 0, 1, true, true},
    {asset::obj_druvane_fire, 4, 0, 1, false, true},
    {asset::obj_triskarn_breath, 4, 0, 1, false, true},
    {asset::obj_triskarn_head_breath_left, 0, -3, 1, false, true},
    {asset::obj_triskarn_head_breath_right, 0, 3, 1, false, true},
    {asset::obj_stone_head_fire, 4, 0, 1, false, true},
    {asset::obj_thraxivar_fire, 5, 0, 1, false, false},
};

// Aimed ones head for where the player stood when they were made and fly on past it; without a
// player they stay put. The breaths fly straight either way.
TEST(BossProjectiles, AimedShotsFlyAtThePlayersPlaceAndOnPastIt) {
    for (const Shot& c : kShots) {
        {
        Scene s;
        s.Player(kPlayerX, false);
        const int32_t shot = s.Make(c.object, kPlayerX + 80, kFloorY - 60);
        const double hs = c.speed > 0 ? -0.8 * c.speed : c.straight, vs = c.speed > 0 ? 0.6 * c.speed : 0;
        EXPECT_NEAR(s.Num(shot, "hspeed"), hs, 1e-4) << c.object;
        EXPECT_NEAR(s.Num(shot, "vspeed"), vs, 1e-4) << c.object;
        s.h.Step(5);
        EXPECT_NEAR(s.Num(shot, "x"), kPlayerX + 80 + 5 * hs, 1e-3) << c.object;
        EXPECT_NEAR(s.Num(shot, "image_speed"), 0.2, 1e-6) << c.object;
        if (c.speed > 0) {
            s.h.Step(120 / static_cast<int>(c.speed));  // past the player's place
            EXPECT_LT(s.Num(shot, "x"), kPlayerX) << c.object;
            EXPECT_GT(s.Num(shot, "y"), kFloorY) << c.object;
        }
        }
        Scene alone;
        const int32_t still = alone.Make(c.object, 200, 100);
        alone.h.Step(3);
        EXPECT_EQ(alone.Num(still, "x"), c.speed > 0 ? 200 : 200 + 3 * c.straight) << c.object;
        EXPECT_EQ(alone.Num(still, "y"), 100) << c.object;
        EXPECT_EQ(alone.h.ErrorOutput(), "") << c.object;
    }
}

// On the body: a hit spark, the sound and the damage (twice in hero mode), unless the player is
// at 0 or the game is over (spark only); the shot is gone either way.
TEST(BossProjectiles, AHitCostsItsDamageUnlessThePlayerIsDownOrTheGameIsOver) {
    struct Case {
        double health;
        bool hero, gameOver;
    };
    const Case cases[] = {{6, false, false}, {6, true, false}, {1, true, false}, {0, false, false}, {6, false, true}};
    for (const Shot& shot : kShots) {
        Scene s(Room({}, true));
        s.Player(kPlayerX);
        for (const Case& c : cases) {
            s.SetGlobal("health_amt", RValue(c.health));
            s.SetGlobal("hero_mode", RValue(c.hero));
            s.SetGlobal("game_over", RValue(c.gameOver));
            s.Make(shot.object, kPlayerX, 184);
            s.h.Step();
            const bool costs = c.health > 0 && !c.gameOver;
            const double after = costs ? c.health - shot.damage * (c.hero ? 2 : 1) : c.health;
            EXPECT_EQ(s.Global("health_amt"), after) << shot.object << " " << c.health << c.hero << c.gameOver;
            ASSERT_EQ(s.N(asset::obj_hurt), 1u) << shot.object;
            EXPECT_EQ(s.Num(s.All("obj_hurt")[0], "depth"), -200);
            EXPECT_EQ(s.N(shot.object), 0u) << shot.object;
            EXPECT_EQ(s.Voices(kHurtSound), costs ? 1u : 0u) << shot.object;
            s.Destroy(asset::obj_hurt);
            // A stopped voice is gone after two audio updates: one step here, the next case's one.
            s.h.CallBuiltin("audio_stop_all");
            s.h.Step();
        }
        EXPECT_EQ(s.h.ErrorOutput(), "") << shot.object;
    }
}

// The shield box blocks (a spark and the block sound at depth -200) and in the same step the body
// still hurts. Thraxivar's fire is not stopped by the shield: it sparks every step it overlaps it.
TEST(BossProjectiles, TheShieldBlocksAndTheBodyStillHurtsInTheSameStep) {
    for (const Shot& shot : kShots) {
        Scene s(Room({}, true));
        s.Player(kPlayerX, true, true);
        s.Make(shot.object, kPlayerX, 184);
        s.h.Step();
        EXPECT_EQ(s.N(asset::obj_block_fx), 1u) << shot.object;
        EXPECT_EQ(s.Voices(kBlockSound), 1u) << shot.object;
        EXPECT_EQ(s.N(asset::obj_hurt), 1u) << shot.object;
        EXPECT_EQ(s.Global("health_amt"), 6 - shot.damage) << shot.object;
        EXPECT_EQ(s.N(shot.object), 0u) << shot.object;
        if (!s.All("obj_block_fx").empty()) { EXPECT_EQ(s.Num(s.All("obj_block_fx")[0], "depth"), -200); }
    }
    // On the shield alone, Thraxivar's fire flies on through it, sparking each step.
    Scene s(Room({}, true));
    s.Player(kPlayerX, false, true);
    const int32_t fire = s.Make(asset::obj_thraxivar_fire, kPlayerX, 184);
    s.Set(fire, "speed", RValue(0.0));
    s.h.Step(3);
    EXPECT_EQ(s.N(asset::obj_block_fx), 3u);
    EXPECT_EQ(s.N(asset::obj_thraxivar_fire), 1u);
}

// While a fade exists no shot hurts; the two fireballs and the ray vanish in its first step, the
// others fly on.
TEST(BossProjectiles, AFadeRemovesTheFireballsAndTheRayAndNothingHurts) {
    for (const Shot& shot : kShots) {
        Scene s(Room({}, true));
        s.Player(kPlayerX);
        s.Make(asset::obj_fade, 0, 0);
        s.Make(shot.object, kPlayerX, 184);
        s.h.Step();
        EXPECT_EQ(s.N(shot.object), shot.fadeEnds ? 0u : 1u) << shot.object;
        EXPECT_EQ(s.Global("health_amt"), 6) << shot.object;
        EXPECT_EQ(s.N(asset::obj_hurt), 0u) << shot.object;
    }
}

// The fireball of Vorlisk is always drawn mirrored; the witch's and Thraxivar's face their way.
TEST(BossProjectiles, TheFireballsAreDrawnFacingTheirWay) {
    struct Case {
        int32_t object;
        double playerX;   // where it flies
        bool thraxLeft;   // Thraxivar's player on its left
        bool mirrored;
    };
    const Case cases[] = {
        {asset::obj_vorlisk_fireball, 380, false, true},  {asset::obj_vorlisk_fireball, 10, false, true},
        {asset::obj_witch_fireball, 380, false, false},   {asset::obj_witch_fireball, 10, false, true},
        {asset::obj_thraxivar_fire, 10, false, false},    {asset::obj_thraxivar_fire, 380, true, true},
    };
    for (const Case& c : cases) {
        Scene s;
        s.Player(c.playerX, false);
        const int32_t boss = s.Make(asset::obj_thraxivar, 300, 40);
        s.Set(boss, "on_left", RValue(c.thraxLeft));
        s.Set(boss, "on_right", RValue(!c.thraxLeft));
        const int32_t shot = s.Make(c.object, 200, 100);
        s.h.Step();
        // The shape reaches 2 pixels left of its origin and 7 right, mirrored the other way.
        const int32_t x = static_cast<int32_t>(std::lround(s.Num(shot, "x")));
        const int32_t y = static_cast<int32_t>(std::lround(s.Num(shot, "y")));
        gametest::Frame f = s.h.CaptureFrame();
        const auto lit = [&](int32_t px) { return (f.At(2 * px + 1, 2 * y + 1) & 0xFFFFFF) == 0xFF6010; };
        EXPECT_EQ(lit(x - 5), c.mirrored) << c.object << " " << c.playerX;
        EXPECT_EQ(lit(x + 5), !c.mirrored) << c.object << " " << c.playerX;
    }
}

// A miss of the five that have no other end is gone once wholly outside the room: a long fight
// keeps their number bounded.
TEST(BossProjectiles, MissedShotsLeaveWithTheRoomSoALongFightStaysBounded) {
    const int32_t shots[] = {asset::obj_druvane_fire, asset::obj_triskarn_breath, asset::obj_stone_head_fire,
                             asset::obj_triskarn_head_breath_left, asset::obj_triskarn_head_breath_right};
    Scene s;
    s.Player(kPlayerX, false);
    size_t most = 0;
    for (int k = 0; k < 600; ++k) {
        if (k % 4 == 0)
            for (int32_t shot : shots) s.Make(shot, 300, 120);
        s.h.Step();
        for (int32_t shot : shots) most = std::max(most, s.N(shot));
    }
    EXPECT_LE(most, 40u);
    s.h.Step(150);
    for (int32_t shot : shots) EXPECT_EQ(s.N(shot), 0u) << shot;
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// A missed fireball or ray is gone once wholly outside the view.
TEST(BossProjectiles, MissedFireballsAndTheRayLeaveWithTheView) {
    const int32_t shots[] = {asset::obj_vorlisk_fireball, asset::obj_witch_fireball, asset::obj_noctivel_ray};
    Scene s;
    s.Player(kPlayerX, false);
    for (int32_t shot : shots) s.Make(shot, 300, 120);
    s.h.Step(5);
    for (int32_t shot : shots) EXPECT_EQ(s.N(shot), 1u) << shot;
    s.h.Step(150);
    for (int32_t shot : shots) EXPECT_EQ(s.N(shot), 0u) << shot;
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// ---- witches ----------------------------------------------------------------------------------------

// Each throws in its 16th step and then every 180 steps, the pose in the cycle's steps 6 to 20;
// the walking witch stands through the pose and then walks on.
TEST(Witches, EachThrowsInItsSixteenthStepAndThenEvery180) {
    Scene s;
    s.Player(20, false);
    const int32_t a = s.Make(asset::obj_witch_a, 200, kFloorY);
    const int32_t b = s.Make(asset::obj_witch_b, 300, kFloorY);
    std::vector<int> throws, posed, stood;
    size_t fireballs = 0;
    for (int k = 1; k <= 381; ++k) {
        s.h.Step();
        if (s.N(asset::obj_witch_fireball) > fireballs) throws.push_back(k);
        fireballs = s.N(asset::obj_witch_fireball);
        if (s.Flag(a, "throwing")) posed.push_back(k);
        if (s.Num(a, "hspd") == 0) stood.push_back(k);
        EXPECT_EQ(s.Flag(a, "throwing"), s.Flag(b, "throwing")) << k;
        EXPECT_EQ(s.Num(b, "hspd"), 0) << k;
    }
    EXPECT_EQ(throws, (std::vector<int>{16, 196, 376}));
    ASSERT_EQ(posed.size(), 45u);
    EXPECT_EQ(posed.front(), 6);
    EXPECT_EQ(posed[14], 20);
    EXPECT_EQ(posed[15], 186);
    ASSERT_EQ(stood.size(), 45u);
    EXPECT_EQ(stood.front(), 7);
    EXPECT_EQ(stood[14], 21);
    s.h.Step();
    EXPECT_EQ(s.Num(a, "hspd"), 1);
    EXPECT_EQ(s.Num(a, "depth"), 0);
    EXPECT_EQ(s.Num(s.All("obj_witch_fireball")[0], "depth"), -200);
}

// What each weapon does to a witch: a kill leaves a puff and a drop; the shroud is blocked.
TEST(Witches, TheKillingWeaponsAndTheShroud) {
    struct Case {
        const char* name;
        int32_t weapon;
        bool attack, grounded, kills;
    };
    const Case cases[] = {
        {"sword", asset::obj_player_attack, true, false, true},
        {"idle sword", asset::obj_player_attack, false, false, false},
        {"bomb in flight", asset::obj_item_bomb, false, false, true},
        {"landed bomb", asset::obj_item_bomb, false, true, false},
        {"blast", asset::obj_bomb_radius, false, false, true},
        {"beam", kBeam, false, false, true},
        {"glove", asset::obj_player_power_glove_attack, false, false, true},
        {"shroud", asset::obj_shroud_throwable, true, false, false},
    };
    for (int32_t witch : {asset::obj_witch_a, asset::obj_witch_b, asset::obj_witch_c}) {
        for (const Case& c : cases) {
            Scene s;
            s.SetGlobal("attack", RValue(c.attack));
            s.SetGlobal("bomb_grounded", RValue(c.grounded));
            const int32_t id = s.Make(witch, 200, kFloorY);
            s.Make(c.weapon, c.weapon == asset::obj_player_attack ? 190 : 200, kFloorY - 8);
            s.h.Step();
            EXPECT_EQ(s.N(witch), c.kills ? 0u : 1u) << c.name;
            EXPECT_EQ(s.N(asset::obj_enemy_destroyed), c.kills ? 1u : 0u) << c.name;
            EXPECT_EQ(s.N(asset::par_collectable), c.kills ? 1u : 0u) << c.name;
            EXPECT_EQ(s.N(asset::obj_block_fx), c.weapon == asset::obj_shroud_throwable ? 1u : 0u) << c.name;
            EXPECT_EQ(s.Global("bomb_countdown"), c.kills && c.weapon == asset::obj_item_bomb ? 0 : 50) << c.name;
            if (c.kills && s.N(asset::par_collectable) > 0) {
                const int32_t drop = s.All("par_collectable")[0];
                EXPECT_EQ(s.Num(drop, "x"), 200);
                EXPECT_EQ(s.Num(drop, "depth"), -200);
            }
            EXPECT_FALSE(s.Flag("witches_dead")) << c.name;
            EXPECT_EQ(s.h.ErrorOutput(), "") << c.name;
            (void)id;
        }
    }
}

// Two weapons in one step run both kills: two puffs, two drops. A bomb in flight that kills
// explodes in its next step.
TEST(Witches, TwoWeaponsInOneStepLeaveTwoPuffsAndTheBombExplodes) {
    Scene s(Room({}, false, true));
    s.Make(asset::obj_witch_c, 200, kFloorY);
    s.Make(asset::obj_item_bomb, 200, 180);
    s.Make(asset::obj_bomb_radius, 200, 190);
    s.h.Step();
    EXPECT_EQ(s.N(asset::obj_enemy_destroyed), 2u);
    EXPECT_EQ(s.N(asset::par_collectable), 2u);
    s.h.Step();
    EXPECT_EQ(s.N(asset::obj_item_bomb), 0u);
    EXPECT_EQ(s.N(asset::obj_bomb_radius), 2u);
}

// Beaten before: all three are gone before their first step. Without a player the walking witch
// walks through a marker.
TEST(Witches, GoneWhenBeatenAndBlindToMarkersWithoutAPlayer) {
    Scene s;
    s.SetGlobal("witches_dead", RValue(true));
    for (int32_t w : {asset::obj_witch_a, asset::obj_witch_b, asset::obj_witch_c}) s.Make(w, 200, kFloorY);
    s.h.Step(20);
    EXPECT_EQ(s.N(asset::obj_witch_a) + s.N(asset::obj_witch_b) + s.N(asset::obj_witch_c), 0u);
    EXPECT_EQ(s.N(asset::obj_witch_fireball) + s.N(asset::obj_enemy_destroyed) + s.N(asset::par_collectable), 0u);

    s.SetGlobal("witches_dead", RValue(false));
    const int32_t a = s.Make(asset::obj_witch_a, 100, kFloorY);
    s.Make(asset::obj_turn_marker, 104, kFloorY - 16);
    s.h.Step(5);
    EXPECT_EQ(s.Num(a, "hspd"), 1);
    EXPECT_EQ(s.Num(a, "x"), 105);
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// ---- Noctivel -------------------------------------------------------------------------------------

// It pauses first (standing from the pause's second step), throws its first ray in step 135 and
// then every 180 steps unless the throw falls in a pause, standing and facing the ray while it
// throws.
TEST(Noctivel, PausesThrowsAndFacesItsRay) {
    Scene s(Room(Walls(100)));
    s.Player(20, false);
    const int32_t n = s.Make(asset::obj_noctivel, 200, 100);
    std::vector<int> throws;
    size_t rays = 0;
    for (int k = 1; k <= 900; ++k) {
        s.h.Step();
        if (k == 1) { EXPECT_EQ(s.Num(n, "hspd"), 1); }
        if (k == 2) { EXPECT_EQ(s.Num(n, "hspd"), 0); }
        if (k == 120) { EXPECT_EQ(s.Num(n, "displayClock"), 0); }
        if (k == 136) {
            EXPECT_EQ(s.Num(n, "flipped"), -1);
            EXPECT_EQ(s.Num(n, "hspd"), 0);
        }
        if (s.N(asset::obj_noctivel_ray) > rays) throws.push_back(k);
        rays = s.N(asset::obj_noctivel_ray);
        EXPECT_EQ(s.Num(n, "y"), 100);
    }
    // 675 falls in the pause from 561 to 680.
    EXPECT_EQ(throws, (std::vector<int>{135, 315, 495, 855}));
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// One hit of a killing weapon leaves a puff and ten rubies and sets no flag; the key taken, it is
// gone at creation; touching it costs nothing.
TEST(Noctivel, OneHitKillsAndTheKeyKeepsItAway) {
    for (int32_t weapon : {asset::obj_player_attack, asset::obj_item_bomb, asset::obj_bomb_radius, kBeam,
                           asset::obj_player_power_glove_attack}) {
        Scene s;
        s.SetGlobal("attack", RValue(true));
        s.Make(asset::obj_noctivel, 200, 100);
        s.Make(weapon, weapon == asset::obj_player_attack ? 190 : 200, 92);
        s.h.Step();
        EXPECT_EQ(s.N(asset::obj_noctivel), 0u) << weapon;
        EXPECT_EQ(s.N(asset::obj_enemy_destroyed), 1u) << weapon;
        EXPECT_EQ(s.N(asset::obj_rubie_10), 1u) << weapon;
        EXPECT_FALSE(s.Flag("salvenor_map4_key"));
    }
    Scene s;
    s.Player(200);
    s.Make(asset::obj_noctivel, 200, kFloorY);
    s.h.Step(30);
    EXPECT_EQ(s.Global("health_amt"), 6);
    EXPECT_EQ(s.N(asset::obj_noctivel), 1u);
    s.SetGlobal("salvenor_map4_key", RValue(true));
    s.Make(asset::obj_noctivel, 300, 100);
    EXPECT_EQ(s.N(asset::obj_noctivel), 1u);
}

// ---- Vorlisk ------------------------------------------------------------------------------------

// The first pause starts in step 1; fireballs leave in step 135 and every 180 steps after, in
// pauses too, at depth -210.
TEST(Vorlisk, ThrowsEvery180StepsPausesOrNot) {
    Scene s(Room(Walls(100)));
    const int32_t v = s.Make(asset::obj_vorlisk, 200, 100);
    std::vector<int> throws;
    size_t fireballs = 0;
    for (int k = 1; k <= 700; ++k) {
        s.h.Step();
        if (k == 1) { EXPECT_EQ(s.Num(v, "displayClock"), 119); }
        if (s.N(asset::obj_vorlisk_fireball) > fireballs) {
            throws.push_back(k);
            if (k == 675) { EXPECT_GT(s.Num(v, "displayClock"), 0); }
        }
        fireballs = s.N(asset::obj_vorlisk_fireball);
    }
    EXPECT_EQ(throws, (std::vector<int>{135, 315, 495, 675}));
    EXPECT_EQ(s.Num(s.All("obj_vorlisk_fireball")[0], "depth"), -210);
}

// The sword, the glove (no attack needed), a bomb in flight and a blast defeat it and set its
// flag; the beam and the shroud are blocked. Once beaten it never returns.
TEST(Vorlisk, TheDefeatingWeaponsAndTheBlockedOnes) {
    struct Case {
        int32_t weapon;
        bool attack, defeats, spark;
    };
    const Case cases[] = {
        {asset::obj_player_attack, true, true, true},
        {asset::obj_player_attack, false, false, false},
        {asset::obj_player_power_glove_attack, false, true, true},
        {asset::obj_item_bomb, false, true, false},
        {asset::obj_bomb_radius, false, true, false},
        {kBeam, false, false, false},
        {asset::obj_shroud_throwable, false, false, false},
    };
    for (const Case& c : cases) {
        Scene s;
        s.SetGlobal("attack", RValue(c.attack));
        s.Make(asset::obj_vorlisk, 200, 100);
        s.Make(c.weapon, c.weapon == asset::obj_player_attack ? 190 : 200, 92);
        s.h.Step();
        const bool blocked = c.weapon == kBeam || c.weapon == asset::obj_shroud_throwable;
        EXPECT_EQ(s.N(asset::obj_vorlisk), c.defeats ? 0u : 1u) << c.weapon;
        EXPECT_EQ(s.N(asset::obj_enemy_destroyed), c.defeats ? 1u : 0u) << c.weapon;
        EXPECT_EQ(s.N(asset::par_collectable), c.defeats ? 1u : 0u) << c.weapon;
        EXPECT_EQ(s.N(asset::obj_hurt), c.spark ? 1u : 0u) << c.weapon;
        EXPECT_EQ(s.N(asset::obj_block_fx), blocked ? 1u : 0u) << c.weapon;
        EXPECT_EQ(s.Flag("vorlisk_dead"), c.defeats) << c.weapon;
        if (c.defeats) {
            s.Make(asset::obj_vorlisk, 200, 100);
            EXPECT_EQ(s.N(asset::obj_vorlisk), 0u) << c.weapon;
        }
    }
}

// ---- Varkhelm and Sethrawn ----------------------------------------------------------------------

// One pixel a step under gravity after its pause at creation, and pauses again every 480 steps.
TEST(ArmouredBosses, PauseAtCreationAndThenEvery480Steps) {
    struct Case {
        int32_t boss;
        int pause;
    };
    for (const Case& c : {Case{asset::obj_iron_varkhelm, 60}, Case{asset::obj_sethrawn, 180}}) {
        Scene s(Room(Walls(static_cast<int32_t>(kFloorY))));
        const int32_t b = s.Make(c.boss, 300, kFloorY);
        s.h.Step();
        EXPECT_EQ(s.Num(b, "x"), 299) << c.boss;  // the first step walks, the pause shows from the next
        s.h.Step(c.pause - 1);
        EXPECT_EQ(s.Num(b, "x"), 299) << c.boss;
        EXPECT_EQ(s.Num(b, "displayClock"), 0) << c.boss;
        s.h.Step(10);
        EXPECT_EQ(s.Num(b, "x"), 289) << c.boss;
        s.h.Step(481 - c.pause - 10);  // the next pause starts in step 481
        EXPECT_GT(s.Num(b, "displayClock"), 0) << c.boss;
        const double at = s.Num(b, "x");
        s.h.Step(c.pause - 2);
        EXPECT_EQ(s.Num(b, "x"), at) << c.boss;
        EXPECT_EQ(s.Num(b, "displayClock"), 1) << c.boss;
        EXPECT_EQ(s.h.ErrorOutput(), "") << c.boss;
    }
}

// A touch on a player who is not attacking empties the health in either mode, starts the hurt
// timer of a still player, and then waits 45 steps; nothing at 0, after a game over, during a
// fade or while the player attacks.
TEST(ArmouredBosses, ATouchEmptiesTheHealthThenWaits) {
    struct Case {
        const char* name;
        double health;
        bool hero, gameOver, fade, attack, moving;
        double after, hurtClock;
        bool strikes;
    };
    const Case cases[] = {
        {"still", 6, false, false, false, false, false, 0, 20, true},
        {"hero", 6, true, false, false, false, false, 0, 20, true},
        {"walking", 6, false, false, false, false, true, 0, 0, true},
        {"down", 0, false, false, false, false, false, 0, 20, true},
        {"game over", 6, false, true, false, false, false, 6, 20, true},
        {"fade", 6, false, false, true, false, false, 6, 0, false},
        {"attacking", 6, false, false, false, true, false, 6, 0, false},
    };
    for (int32_t boss : {asset::obj_iron_varkhelm, asset::obj_sethrawn}) {
        for (const Case& c : cases) {
            Scene s(Room({}, true));
            s.Player(200);
            s.SetGlobal("health_amt", RValue(c.health));
            s.SetGlobal("hero_mode", RValue(c.hero));
            s.SetGlobal("game_over", RValue(c.gameOver));
            s.SetGlobal("attack", RValue(c.attack));
            s.SetGlobal("hspd", RValue(c.moving ? 2.0 : 0.0));
            if (c.fade) s.Make(asset::obj_fade, 0, 0);
            const int32_t b = s.Make(boss, 210, kFloorY);
            s.h.Step();
            EXPECT_EQ(s.Global("health_amt"), c.after) << c.name;
            EXPECT_EQ(s.Global("hurtClock"), c.hurtClock) << c.name;
            EXPECT_EQ(s.Flag(b, "is_attacking"), c.strikes) << c.name;
            EXPECT_EQ(s.Voices(kHurtSound), c.strikes ? 1u : 0u) << c.name;
            EXPECT_EQ(s.N(asset::obj_hurt), c.strikes ? 1u : 0u) << c.name;
            if (c.strikes) { EXPECT_EQ(s.Num(s.All("obj_hurt")[0], "x"), s.Num(b, "bbox_left")) << c.name; }
            EXPECT_EQ(s.Num(b, "hspd"), 0) << c.name;  // it stands at the player
            if (!c.strikes) continue;
            // The pose lasts 15 steps; the next touch counts 45 steps after the strike. The game
            // rules have marked the emptied health a game over: the player is given a new life.
            s.SetGlobal("health_amt", RValue(6.0));
            s.SetGlobal("game_over", RValue(c.gameOver));
            s.h.Step(15);
            EXPECT_FALSE(s.Flag(b, "is_attacking")) << c.name;
            s.h.Step(29);
            EXPECT_EQ(s.Global("health_amt"), 6) << c.name;
            s.h.Step();
            EXPECT_EQ(s.Global("health_amt"), c.gameOver ? 6 : 0) << c.name;
        }
    }
}

// Every weapon but its weakness is blocked; a bomb in flight touching it explodes. The glove
// defeats Varkhelm from up to 60 pixels on each axis (one drop at most); only the shroud defeats
// Sethrawn, and the glove does nothing to it.
TEST(ArmouredBosses, BlockedWeaponsAndEachOnesWeakness) {
    struct Case {
        int32_t boss, weapon;
        double dx, dy;
        bool defeats, blocked;
    };
    const int32_t V = asset::obj_iron_varkhelm, S = asset::obj_sethrawn;
    const Case cases[] = {
        {V, asset::obj_player_attack, -10, -8, false, true},
        {V, kBeam, 0, -8, false, true},
        {V, asset::obj_bomb_radius, 0, -8, false, true},
        {V, asset::obj_item_bomb, 0, -8, false, true},
        {V, asset::obj_shroud_throwable, 0, 0, false, true},
        {V, asset::obj_player_power_glove_attack, 60, -60, true, false},
        {V, asset::obj_player_power_glove_attack, -61, 0, false, false},
        {S, asset::obj_player_attack, -10, -8, false, true},
        {S, kBeam, 0, -8, false, true},
        {S, asset::obj_bomb_radius, 0, -8, false, true},
        {S, asset::obj_item_bomb, 0, -8, false, true},
        {S, asset::obj_shroud_throwable, 0, 0, true, false},
        {S, asset::obj_player_power_glove_attack, -10, -8, false, false},
    };
    for (const Case& c : cases) {
        Scene s;
        s.Player(20, false);
        s.SetGlobal("attack", RValue(true));
        const int32_t b = s.Make(c.boss, 200, kFloorY);
        s.Make(c.weapon, 200 + c.dx, kFloorY + c.dy);
        s.h.Step();
        EXPECT_EQ(s.N(c.boss), c.defeats ? 0u : 1u) << c.boss << " " << c.weapon;
        EXPECT_EQ(s.N(asset::obj_block_fx), c.blocked ? 1u : 0u) << c.boss << " " << c.weapon;
        EXPECT_EQ(s.N(asset::obj_enemy_destroyed), c.defeats ? 1u : 0u) << c.boss << " " << c.weapon;
        EXPECT_EQ(s.Global("bomb_countdown"), c.weapon == asset::obj_item_bomb ? 0 : 50) << c.boss;
        EXPECT_EQ(s.Flag(c.boss == V ? "varkhelm_dead" : "sethrawn_dead"), c.defeats) << c.boss << " " << c.weapon;
        if (c.defeats) {
            EXPECT_EQ(s.N(c.boss == V ? asset::obj_varkhelm_drop : asset::obj_rubie_5), 1u) << c.boss;
            EXPECT_EQ(s.N(asset::obj_hurt), 1u) << c.boss;
            s.Make(c.boss, 200, kFloorY);
            EXPECT_EQ(s.N(c.boss), 0u) << c.boss;
        }
        (void)b;
    }
    // A drop already lying there: no second one.
    Scene s;
    s.Player(20, false);
    s.Make(asset::obj_varkhelm_drop, 50, 50);
    s.Make(asset::obj_iron_varkhelm, 200, kFloorY);
    s.Make(asset::obj_player_power_glove_attack, 200, kFloorY);
    s.h.Step();
    EXPECT_EQ(s.N(asset::obj_varkhelm_drop), 1u);
    EXPECT_EQ(s.N(asset::obj_rubie_5), 0u);
}

// A defeat only marks the boss: the rest of that step still strikes the player it touches and
// still blocks the blast that reaches it.
TEST(ArmouredBosses, TheStepOfTheDefeatStillStrikesAndBlocks) {
    for (const auto& [boss, weakness] : {std::pair{asset::obj_iron_varkhelm, asset::obj_player_power_glove_attack},
                                         std::pair{asset::obj_sethrawn, asset::obj_shroud_throwable}}) {
        Scene s;
        s.Player(200);
        s.Make(boss, 210, kFloorY);
        s.Make(weakness, 210, kFloorY);
        s.Make(asset::obj_bomb_radius, 210, kFloorY - 8);
        s.h.Step();
        EXPECT_EQ(s.N(boss), 0u) << boss;
        EXPECT_EQ(s.N(asset::obj_enemy_destroyed), 1u) << boss;
        EXPECT_EQ(s.Global("health_amt"), 0) << boss;
        EXPECT_EQ(s.N(asset::obj_block_fx), 1u) << boss;
        EXPECT_EQ(s.h.ErrorOutput(), "") << boss;
    }
}

// Without a player Varkhelm only walks, falls and pauses; Sethrawn still turns at markers and
// still falls to a shroud.
TEST(ArmouredBosses, WithoutAPlayerVarkhelmIgnoresEverythingSethrawnDoesNot) {
    Scene s;
    const int32_t v = s.Make(asset::obj_iron_varkhelm, 100, kFloorY);
    const int32_t t = s.Make(asset::obj_sethrawn, 300, kFloorY);
    s.Make(asset::obj_turn_marker, 100, kFloorY - 16);
    s.Make(asset::obj_turn_marker, 300, kFloorY - 16);
    s.Make(asset::obj_player_power_glove_attack, 100, kFloorY);
    s.h.Step();
    EXPECT_EQ(s.Num(v, "hspd"), -1);
    EXPECT_EQ(s.Num(t, "hspd"), 1);
    EXPECT_EQ(s.N(asset::obj_iron_varkhelm), 1u);
    s.Make(asset::obj_shroud_throwable, 300, kFloorY);
    s.h.Step();
    EXPECT_EQ(s.N(asset::obj_sethrawn), 0u);
    EXPECT_EQ(s.N(asset::obj_rubie_5), 1u);
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// ---- saved flags and bad input ----------------------------------------------------------------

// A boss beaten in a saved game stays away after the slot is loaded again.
TEST(BossFlags, ABeatenBossStaysGoneAfterSavingAndLoading) {
    struct Case {
        int32_t boss;
        const char* flag;
    };
    const Case cases[] = {{asset::obj_vorlisk, "vorlisk_dead"}, {asset::obj_iron_varkhelm, "varkhelm_dead"},
                          {asset::obj_sethrawn, "sethrawn_dead"}, {asset::obj_witch_a, "witches_dead"},
                          {asset::obj_noctivel, "salvenor_map4_key"}};
    Scene s;
    for (const Case& c : cases) {
        s.SetGlobal(c.flag, RValue(true));
        s.h.CallScript("gameone_save");
        s.SetGlobal(c.flag, RValue(false));
        s.h.CallScript("gameone_load");
        s.Make(c.boss, 200, 100);
        EXPECT_EQ(s.N(c.boss), 0u) << c.flag;
        s.SetGlobal(c.flag, RValue(false));
        s.h.CallScript("gameone_save");
    }
}

// A drop that names no object: the defeat reports the failed creation as a script error.
TEST(BossFlags, ADropThatNamesNoObjectIsAScriptError) {
    Scene s;
    const int32_t v = s.Make(asset::obj_vorlisk, 200, 100);
    s.Set(v, "pickup", RValue(9999.0));
    s.Make(asset::obj_bomb_radius, 200, 92);
    s.h.Step();
    EXPECT_FALSE(s.h.Running());
    EXPECT_NE(s.h.ErrorOutput().find("Creating instance for non-existing object: 9999\n"), std::string::npos)
        << s.h.ErrorOutput();
}


// Where each boss's shot leaves, against the boss's place in the step before, and its depth and
// course: an aimed shot heads for the player's place (here left of every boss) at its speed, the
// fire of the wizard of the lake flies level at 4, the heads' breaths fly level at 3; the dragon's
// last breath leaves from its own place.
TEST(BossProjectiles, EachBossShootsFromItsOwnPointAtItsSpeed) {
    struct Case {
        int32_t boss;
        double x, y;      // where the boss is made
        int32_t walls;    // the height of walls at the room's ends; 0: none
        const char* shot;
        double dx, dy;    // the shot's start against the boss
        double depth, speed;
        bool aimed;
        bool beaten = false;  // its health gone at once: the last breath
    };
    const Case cases[] = {
        {asset::obj_witch_a, 200, kFloorY, 0, "obj_witch_fireball", 0, 0, -200, 4, true},
        {asset::obj_noctivel, 200, 100, 100, "obj_noctivel_ray", 0, 0, -200, 4, true},
        {asset::obj_vorlisk, 200, 100, 100, "obj_vorlisk_fireball", 0, 0, -210, 4, true},
        {asset::obj_druvane, 200, kFloorY, 200, "obj_druvane_fire", 0, -8, -200, 4, true},
        {asset::obj_thraxivar, 200, 150, 200, "obj_thraxivar_fire", 0, -8, -200, 5, true},
        {asset::obj_quelmancer, 200, 100, 100, "obj_quelmancer_fire", 0, -8, -200, 4, false},
        {asset::obj_stone_head_a, 200, 100, 0, "obj_stone_head_fire", 5, 2, -200, 4, true},
        {asset::obj_triskarn, 300, 184, 0, "obj_triskarn_breath", 0, 5, -200, 4, true},
        {asset::obj_triskarn, 300, 184, 0, "obj_triskarn_breath", 0, 0, -200, 4, true, true},
        {asset::obj_triskarn_head_shoot_l, 200, 150, 0, "obj_triskarn_head_breath_left", -15, 0, -200, 3, false},
        {asset::obj_triskarn_head_shoot_r, 200, 150, 0, "obj_triskarn_head_breath_right", 15, 0, -200, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        std::vector<ScenarioInstance> instances = {{288, 184, "obj_solid"}, {304, 184, "obj_solid"}};
        if (c.walls) instances = Walls(c.walls);
        Scene s(Room(instances));
        for (const char* flag : {"druvane_dead", "quelmancer_dead", "thraxivar_dead", "item_unlocked_heat_crystal",
                                 "maldoviq_palace_map5_key", "lumarec_lake_map10_key", "maldoviq_palace_map9_key"})
            s.SetGlobal(flag, RValue(false));
        s.SetGlobal("lanterntype", RValue(3.0));
        const double px = c.boss == asset::obj_triskarn ? 150 : 20, py = kFloorY;
        s.Player(px, c.boss == asset::obj_triskarn);  // the dragon breathes at the body on its line
        const int32_t boss = s.Make(c.boss, c.x, c.y);
        if (c.beaten) s.Set(boss, "boss_health", RValue(0.0));
        int32_t shot = -1;
        double bx = 0, by = 0;
        for (int step = 1; step <= 400 && shot < 0; ++step) {
            bx = s.Num(boss, "x");
            by = s.Num(boss, "y");
            s.h.Step();
            const std::vector<int32_t> made = s.New(c.shot);
            if (!made.empty()) shot = made[0];
        }
        ASSERT_GE(shot, 0);
        const double sx = s.Num(shot, "xstart"), sy = s.Num(shot, "ystart");
        EXPECT_EQ(sx - bx, c.dx);
        EXPECT_EQ(sy - by, c.dy);
        EXPECT_EQ(s.Num(shot, "depth"), c.depth);
        EXPECT_NEAR(s.Num(shot, "image_speed"), 0.2, 1e-6);
        const double hs = s.Num(shot, "hspeed"), vs = s.Num(shot, "vspeed");
        if (c.aimed) {
            EXPECT_NEAR(std::hypot(hs, vs), c.speed, 1e-4);
            EXPECT_LT(hs, 0);
            // Along the line from its start to the player's place.
            EXPECT_NEAR(hs * (py - sy) - vs * (px - sx), 0, 1e-3);
        } else {
            EXPECT_EQ(std::abs(hs), c.speed);
        }
    }
}


// Every boss of the template as its Create leaves it: its animation, on its way with no attack,
// facing left, the falling bosses' gravity, no pose, no pause running, and its drop.
TEST(BossTemplate, EveryBossStartsWithTheTemplatesValuesAndItsDrop) {
    struct Row {
        int32_t boss;
        int32_t pickup;      // -1: it drops nothing
        double imageSpeed;   // 0: the game data's own
    };
    const Row rows[] = {
        {asset::obj_witch_a, asset::par_collectable, 0.1}, {asset::obj_witch_b, asset::par_collectable, 0.1},
        {asset::obj_witch_c, asset::par_collectable, 0.1}, {asset::obj_noctivel, asset::obj_rubie_10, 0.05},
        {asset::obj_vorlisk, asset::par_collectable, 0.05}, {asset::obj_druvane, -1, 0},
        {asset::obj_iron_varkhelm, asset::obj_rubie_5, 0.05}, {asset::obj_sethrawn, asset::obj_rubie_5, 0.05},
        {asset::obj_quelmancer, -1, 0.05}, {asset::obj_thraxivar, -1, 0.05},
    };
    Scene s;
    for (const char* flag : {"druvane_dead", "quelmancer_dead", "thraxivar_dead"}) s.SetGlobal(flag, RValue(false));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.boss);
        const int32_t id = s.Make(r.boss, 200, 100);
        if (r.imageSpeed) {
            EXPECT_NEAR(s.Num(id, "image_speed"), r.imageSpeed, 1e-6);
        }
        const double hspd = s.Num(id, "hspd");
        EXPECT_EQ(std::abs(hspd), 1);
        EXPECT_EQ(s.Num(id, "phspd"), hspd);
        EXPECT_EQ(s.Num(id, "vspd"), 0);
        EXPECT_EQ(s.Num(id, "flipped"), -1);
        EXPECT_TRUE(s.Flag(id, "can_attack"));
        EXPECT_FALSE(s.Flag(id, "is_attacking"));
        EXPECT_EQ(s.Num(id, "S_GRAVITY"), 0.3);
        EXPECT_EQ(s.Num(id, "S_MAX_V"), 4);
        EXPECT_FALSE(s.Flag(id, "throwing"));
        EXPECT_EQ(s.Num(id, "displayClock"), 0);
        if (r.pickup >= 0) {
            EXPECT_EQ(s.Num(id, "pickup"), r.pickup);
        } else {
            EXPECT_FALSE(truth(s.h.CallBuiltin("variable_instance_exists", {RValue(static_cast<double>(id)), zsc::str("pickup")})));
        }
        s.Destroy(id);
    }
}

}  // namespace
}  // namespace bossestest
