// The ground enemies over time: how far ahead a thrower sees the player, the looks the walking
// throwers take while they throw, and the look a walker or a stationary thrower shows while it
// attacks; how far above a flyer sees the player; a walker following a slope down; the death
// puff's sound and the other sounds of hits and blocks, each played once. The player is a body and a mask without events,
// set where each case needs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace enemypartstest {
namespace {

using gametest::GameSetup;
using gametest::ScenarioInstance;

constexpr const char* kRoom = "rm_room_6";
constexpr int32_t kBodySprite = 305;  // 14 x 32, origin at the middle of its bottom edge
constexpr double kFloorY = 200;
constexpr double kEnemyY = 188;  // an enemy standing on the floor
// The player's mask stands 16 pixels below the enemy's origin, so that the thrower's line, which
// runs from its origin to the height of the mask, crosses the mask's box wherever it ends.
constexpr double kMaskY = kEnemyY + 16;

ZSC_DEFINE_FUNCTION(f_gametest_parts_inherited, "event_inherited");

// A walker of the test under the enemy parent: the parent's mover with no behaviour of its own.
ZSC_EVENT(gametest_parts_walker, Create, 0) { call(f_gametest_parts_inherited); }

// A floor along y = 200 in a room three views wide; the player's objects without events; the fade
// without the Draw that changes rooms.
GameSetup Arena(std::function<void(assets::AssetTable&)> more = {}, bool floor = true) {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = false;
    std::vector<ScenarioInstance> instances;
    for (int32_t x = 0; floor && x < 3 * 384; x += 16) instances.push_back({x, static_cast<int32_t>(kFloorY), "obj_solid"});
    setup.rooms[kRoom] = std::move(instances);
    setup.edit = [more](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects) {
            if (o.index == asset::obj_player || o.index == asset::obj_player_mask ||
                o.index == asset::obj_player_block_mask || o.index == asset::obj_player_attack ||
                o.index == asset::obj_player_power_glove_attack)
                o.events.clear();
            if (o.index == asset::obj_fade)
                std::erase_if(o.events, [](const assets::EventRow& e) { return e.type == gamedata::EV_DRAW; });
        }
        for (assets::RoomRow& r : t.rooms)
            if (r.name == kRoom) r.width = 3 * 384;
        int32_t top = 0;
        for (const assets::ObjectRow& o : t.objects) top = std::max(top, o.index);
        t.objects.push_back({.index = top + 1,
                             .name = "gametest_parts_walker",
                             .parentName = "par_enemy",
                             .sprite = kBodySprite,
                             .events = {{gamedata::EV_CREATE, 0, "zsc_Object_gametest_parts_walker_Create_0"}}});
        if (more) more(t);
    };
    return setup;
}

class Scene : public gametest::PlayScene {
public:
    explicit Scene(const GameSetup& setup = Arena()) : PlayScene(setup) {
        for (const char* flag : {"hero_mode", "game_over", "attack", "on_ladder", "bomb_grounded"})
            SetGlobal(flag, RValue(false));
        for (const char* zero : {"hspd", "hurtClock", "mc_clock", "lanterntype"}) SetGlobal(zero, RValue(0.0));
        SetGlobal("health_amt", RValue(6.0));
        SetGlobal("flipped", RValue(1.0));
    }
};

// The projectiles a right-facing thrower makes in 300 steps with the player's mask `ahead` pixels
// in front of its origin (its box then starts 7 pixels nearer). The thrower is put back where it
// stood after each step and the player kept ahead of it.
size_t ThrowsAt(int32_t thrower, const char* projectile, double ahead) {
    Scene s;
    const int32_t body = s.Make(asset::obj_player, 900, kFloorY, -400);
    const int32_t mask = s.Make(asset::obj_player_mask, 900, kMaskY, -400);
    const int32_t e = s.Make(thrower, 100, kEnemyY);
    s.Set(mask, "x", RValue(100 + ahead));
    EXPECT_EQ(s.Num(mask, "bbox_left"), 100 + ahead - 7);
    std::set<int32_t> seen;
    size_t throws = 0;
    for (int i = 0; i < 300; ++i) {
        const double x = s.Num(e, "x");
        s.Set(mask, "x", RValue(x + ahead));
        s.Set(body, "x", RValue(x + ahead));
        s.h.Step();
        for (int32_t id : s.All(projectile))
            if (seen.insert(id).second) ++throws;
        s.Set(e, "x", RValue(x));
        s.Set(e, "y", RValue(kEnemyY));
    }
    return throws;
}

// A walking thrower sees 192 pixels ahead (the Vasquill, which throws twice a cycle, too), a
// stationary one 184.
TEST(EnemyLineOfThrow, WalkingThrowersSee192PixelsAheadAndStationaryOnes184) {
    struct Case {
        const char* name;
        int32_t thrower;
        const char* projectile;
        double ahead;
        size_t throws;
    };
    const Case cases[] = {
        {"walker, box from 168", asset::obj_fenwyse_walk_throw_r, "obj_axe", 175, 2},
        {"walker, box from 189", asset::obj_fenwyse_walk_throw_r, "obj_axe", 196, 2},
        {"walker, box from 198", asset::obj_fenwyse_walk_throw_r, "obj_axe", 205, 0},
        {"several-hit walker, box from 168", asset::obj_vasquill_r, "obj_vasquill_rock", 175, 4},
        {"several-hit walker, box from 198", asset::obj_vasquill_r, "obj_vasquill_rock", 205, 0},
        {"stationary, box from 178", asset::obj_fenwyse_throw_stat_r, "obj_axe", 185, 2},
        {"stationary, box from 191", asset::obj_fenwyse_throw_stat_r, "obj_axe", 198, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ThrowsAt(c.thrower, c.projectile, c.ahead), c.throws) << c.name;
}

// A walking thrower's Draw picks the look of its next frame by `throwing`: its throw sprite while it
// throws, its walk sprite otherwise. With no player in the room and its throw timer running
// (alarm 2 well above its readings) nothing else changes `throwing`.
TEST(EnemyThrowerLooks, TheThrowSpriteWhileThrowingTheWalkSpriteOtherwise) {
    struct Case {
        int32_t object;
        double walk, thrown;
    };
    const Case cases[] = {
        {asset::obj_gruskett_walk_throw_r, 115, 114},
        {asset::obj_gruskett_walk_throw_l, 115, 114},
        {asset::obj_vasquill_r, 170, 172},
        {asset::obj_vasquill_l, 170, 172},
    };
    for (const Case& c : cases) {
        Scene s;
        const int32_t e = s.Make(c.object, 300, kEnemyY);
        s.h.Step(2);
        EXPECT_EQ(s.Num(e, "sprite_index"), c.walk) << c.object;
        s.h.CallAs(e, "alarm_set", {RValue(2.0), RValue(100.0)});
        s.Set(e, "throwing", RValue(true));
        s.h.Step(2);
        EXPECT_EQ(s.Num(e, "sprite_index"), c.thrown) << c.object;
        s.Set(e, "throwing", RValue(false));
        s.h.Step(2);
        EXPECT_EQ(s.Num(e, "sprite_index"), c.walk) << c.object;
    }
}

constexpr uint32_t kWalkColour = 0xFF00FF00, kAttackColour = 0xFFFF0000;

// A walker draws its attack sprite while `is_attacking` holds and its walk sprite otherwise; a
// stationary thrower (the water enemy among them) its throw sprite and its waiting one. The two
// sprites are given flat colours of the test's own, and the pixel at the middle of the enemy's box
// is read; without a player nothing changes the flag.
TEST(EnemyAttackLooks, TheAttackSpriteWhileAttackingTheOtherOtherwise) {
    struct Case {
        int32_t object;
        int32_t calm, attack;
    };
    const Case cases[] = {
        {asset::obj_fenwyse_r, 118, 121},
        {asset::obj_yervassil_l, 167, 168},
        {asset::obj_quimbrel_r, 185, 186},
        {asset::obj_quimbrel_l, 185, 186},
        {asset::obj_gruskett_throw_stat_r, 110, 111},
    };
    for (const Case& c : cases) {
        Scene s(Arena([c](assets::AssetTable& t) {
            for (assets::SpriteRow& r : t.sprites)
                if (r.index == c.calm || r.index == c.attack)
                    r.image.assign(static_cast<size_t>(r.width * r.height), r.index == c.calm ? kWalkColour : kAttackColour);
        }));
        const int32_t e = s.Make(c.object, 100, kEnemyY);
        const auto pixel = [&s, e] {
            gametest::Frame f = s.h.CaptureFrame();
            const int32_t x = static_cast<int32_t>((s.Num(e, "bbox_left") + s.Num(e, "bbox_right")) / 2);
            const int32_t y = static_cast<int32_t>((s.Num(e, "bbox_top") + s.Num(e, "bbox_bottom")) / 2);
            return f.At(2 * x + 1, 2 * y + 1) & 0xFFFFFFu;
        };
        s.h.Step();
        EXPECT_EQ(pixel(), kWalkColour & 0xFFFFFFu) << c.object;
        s.Set(e, "is_attacking", RValue(true));
        s.h.Step();
        EXPECT_EQ(pixel(), kAttackColour & 0xFFFFFFu) << c.object;
        s.Set(e, "is_attacking", RValue(false));
        s.h.Step();
        EXPECT_EQ(pixel(), kWalkColour & 0xFFFFFFu) << c.object;
    }
}

// A flyer climbs toward a player whose body lies up to 120 pixels above it (within 192 to either
// side): with the body's lowest row 116 pixels above, it sinks its first step and climbs 2 a step
// from the next; at 121 pixels (the flying tests' own case) it sinks on.
TEST(EnemyFlyerReach, ClimbsToABodyUpTo120PixelsAbove) {
    Scene s(Arena({}, false));
    for (const char* zero : {"bell_timer", "bomb_countdown"}) s.SetGlobal(zero, RValue(0.0));
    s.SetGlobal("bell_use", RValue(false));
    s.Make(asset::obj_player, 100, 100, -400);
    s.Make(asset::obj_player_mask, 100, 100, -400);  // the body's rows 68 to 99
    const int32_t f = s.Make(asset::obj_haldrevin_l, 150, 215, -200);
    std::vector<double> ys;
    for (int i = 0; i < 3; ++i) {
        s.h.Step();
        ys.push_back(s.Num(f, "y"));
    }
    EXPECT_EQ(ys, (std::vector<double>{217, 215, 213}));
}

// On the ground the enemy mover follows a slope that falls one pixel a column, one pixel down per
// pixel across; in the air it moves straight across, and a slope falling two pixels a column is
// not followed at all (the pixel below the next one is free). The slopes: `obj_slope` blocks (16 x
// 16 from their top left) one or two pixels lower per column right of x = 92. The body's bottom
// row is y - 1, and at x = 120 its left column (113) stands on the highest block under it.
TEST(EnemyMoverSlopes, FollowsASlopeOfOnePixelAColumnDownOnTheGroundOnly) {
    struct Case {
        const char* name;
        int32_t drop;  // pixels per column
        double y;      // at x = 120
        bool grounded;
        double yAfter;  // after 4 pixels to the right
    };
    const Case cases[] = {
        {"one a column, on the ground", 1, 206, true, 210},
        {"one a column, in the air", 1, 196, false, 196},
        {"two a column, on the ground", 2, 212, true, 212},
    };
    for (const Case& c : cases) {
        std::vector<ScenarioInstance> stairs;
        for (int32_t i = 0; i < 24; ++i) stairs.push_back({92 + i, 200 + c.drop * i, "obj_slope"});
        GameSetup setup = Arena({}, false);
        setup.rooms[kRoom] = stairs;
        Scene s(setup);
        const int32_t w = s.Make(s.h.Object("gametest_parts_walker"), 120, c.y);
        s.h.Step();
        EXPECT_EQ(s.Flag(w, "on_ground"), c.grounded) << c.name;
        s.Set(w, "hspd", RValue(4.0));
        s.h.Step();
        EXPECT_EQ(s.Num(w, "x"), 124) << c.name;
        EXPECT_EQ(s.Num(w, "y"), c.yAfter) << c.name;
    }
}

// A death puff sounds the hit once, without looping.
TEST(EnemyDeathPuff, SoundsTheHitOnceWithoutLooping) {
    GameSetup setup = Arena();
    setup.audio = true;
    Scene s(setup);
    s.Make(asset::obj_enemy_destroyed, 100, kEnemyY);
    s.h.Step();
    const std::vector<gametest::Voice> hits = s.h.PlayingVoicesOf(asset::snd_hit);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_FALSE(hits[0].loops);
}

// A flyer level with the player's body sees it up to 384 pixels to either side.
TEST(EnemyFlyerReach, SeesABodyLevelWithItUpTo384PixelsAway) {
    struct Case {
        double flyerX, playerX;  // the body spans playerX - 7 to playerX + 6
        bool seen;
    };
    const Case cases[] = {{100, 450, true}, {100, 500, false}, {500, 150, true}, {500, 100, false}};
    for (const Case& c : cases) {
        Scene s(Arena({}, false));
        for (const char* zero : {"bell_timer", "bomb_countdown"}) s.SetGlobal(zero, RValue(0.0));
        s.SetGlobal("bell_use", RValue(false));
        s.Make(asset::obj_player, c.playerX, 200, -400);
        s.Make(asset::obj_player_mask, c.playerX, 200, -400);  // the body's rows 168 to 199
        const int32_t f = s.Make(asset::obj_haldrevin_l, c.flyerX, 184, -200);
        s.h.Step();
        EXPECT_EQ(s.Flag(f, "line_sight"), c.seen) << c.flyerX << " " << c.playerX;
    }
}

// A flyer that is not diving dives at a player whose body lies up to 120 pixels below it (within
// 192 to either side): with the body's top row 116 pixels below, it turns to the dive in that step
// and sinks 2 a step from the next.
TEST(EnemyFlyerReach, DivesAtABodyUpTo120PixelsBelow) {
    Scene s(Arena({}, false));
    for (const char* zero : {"bell_timer", "bomb_countdown"}) s.SetGlobal(zero, RValue(0.0));
    s.SetGlobal("bell_use", RValue(false));
    s.Make(asset::obj_player, 100, 200, -400);
    s.Make(asset::obj_player_mask, 100, 200, -400);  // the body's rows 168 to 199
    const int32_t f = s.Make(asset::obj_haldrevin_l, 150, 52, -200);
    for (const char* flag : {"descending", "ascending", "line_sight"}) s.Set(f, flag, RValue(false));
    s.Set(f, "vspeed", RValue(0.0));
    std::vector<double> ys;
    for (int i = 0; i < 3; ++i) {
        s.h.Step();
        ys.push_back(s.Num(f, "y"));
    }
    EXPECT_EQ(ys, (std::vector<double>{52, 54, 56}));
}

// A projectile on the player's body sounds the hit, on the shield the block: once, without looping.
TEST(EnemyProjectileSounds, TheHitAndTheBlockSoundOnceWithoutLooping) {
    struct Case {
        int32_t projectile;
        bool shield;
        int32_t sound;
    };
    const Case cases[] = {
        {asset::obj_axe, false, asset::snd_hit},
        {asset::obj_boomerang, false, asset::snd_hit},
        {asset::obj_axe, true, asset::snd_block},
        {asset::obj_boomerang, true, asset::snd_block},
    };
    for (const Case& c : cases) {
        GameSetup setup = Arena();
        setup.audio = true;
        Scene s(setup);
        s.Make(asset::obj_player, 100, kFloorY, -400);
        s.Make(asset::obj_player_mask, 100, kFloorY, -400);
        if (c.shield) s.Make(asset::obj_player_block_mask, 92, kFloorY + 4);  // before the body
        s.Make(c.projectile, 60, kFloorY - 12);
        s.h.Step(10);
        const std::vector<gametest::Voice> heard = s.h.PlayingVoicesOf(c.sound);
        ASSERT_EQ(heard.size(), 1u) << c.projectile << " " << c.shield;
        EXPECT_FALSE(heard[0].loops) << c.projectile << " " << c.shield;
    }
}

// The sounds of a rock's hit and block and of a flyer's bite: heard, and none of them loops.
TEST(EnemySounds, HitsBitesAndBlocksSoundWithoutLooping) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> make;
        int32_t sound;
        int steps;  // until the sound has started
    };
    const auto body = [](Scene& s) {
        s.Make(asset::obj_player, 100, kFloorY, -400);
        s.Make(asset::obj_player_mask, 100, kFloorY, -400);
    };
    const Case cases[] = {
        {"a rock on the body", [&](Scene& s) { body(s); s.Make(asset::obj_vasquill_rock, 60, kFloorY - 12); },
         asset::snd_hit, 10},
        {"a rock on the shield",
         [&](Scene& s) {
             body(s);
             s.Make(asset::obj_player_block_mask, 92, kFloorY + 4);
             s.Make(asset::obj_vasquill_rock, 60, kFloorY - 12);
         },
         asset::snd_block, 10},
        {"a flyer's bite", [&](Scene& s) { body(s); s.Make(asset::obj_haldrevin_l, 100, 184, -200); }, asset::snd_hit, 2},
    };
    for (const Case& c : cases) {
        GameSetup setup = Arena();
        setup.audio = true;
        Scene s(setup);
        for (const char* zero : {"bell_timer", "bomb_countdown"}) s.SetGlobal(zero, RValue(0.0));
        s.SetGlobal("bell_use", RValue(false));
        c.make(s);
        s.h.Step(c.steps);
        const std::vector<gametest::Voice> heard = s.h.PlayingVoicesOf(c.sound);
        for (const gametest::Voice& v : heard) EXPECT_FALSE(v.loops) << c.name;
        EXPECT_GE(heard.size(), 1u) << c.name;
    }
}

}  // namespace
}  // namespace enemypartstest
