// The flying enemies: the small flyers' values, course, bite, bread and bell; leaving the room; the
// dark-room rules; the spawners' clocks; the perched Haldrevin; the two Selvorunai that every
// weapon glances off. The player, its body and its weapons stand where each test puts them (their
// own events are taken out), so every contact is the flyer's own test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace flyerstest {
namespace {

using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

// The default room of every scene here. It is also a case in the lantern table, where the
// right-facing flying fish hides in it under a dim lantern while the right-facing gargoyle shows.
constexpr const char* kRoom = "rm_room_6";  // 384 x 240
constexpr int32_t kBlockSprite = 600;         // 16 x 16 from its top left corner
// Passed to Make as a bare object index in the walker's last test.
constexpr int32_t kRemovalMarker = 111;
// The player's body: 14 x 32 standing on its origin, x 93 to 106 and y 168 to 199 at (100, 200).
constexpr double kPlayerX = 100, kPlayerY = 200, kChestY = 184;

// The player, its boxes, its weapons, the bread and the fade keep still (the fade keeps only its
// Create); a block at the back for the pixel checks; a floor along y = 224 when asked.
GameSetup Room(const char* room = kRoom, bool audio = false, bool floor = false) {
    // The returned setup is a plain value that a test may still extend before building a Scene
    // from it, as the walker and parent-spawner tests do by pushing more instances into its room.
    GameSetup setup;
    setup.startRoom = room;
    setup.audio = audio;
    std::vector<ScenarioInstance> instances;
    // Blocks from x 0 to x 368 in steps of 16 make 24 of them, enough for a room 384 wide. A wider
    // room would have no floor beyond that.
    if (floor)
        for (int32_t x = 0; x < 384; x += 16) instances.push_back({x, 224, "obj_solid"});
    // Assigned even when the list is empty, so the room has an entry whether or not a floor was
    // asked for, and later push_back calls add to it.
    setup.rooms[room] = instances;
    // The lambda captures nothing, so it stays valid after this function has returned and the
    // harness runs it on the asset table.
    setup.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects) {
            // Rows are matched by object index. Clearing the whole event list also removes Create,
            // so variables that Create would have set must be given by the test, as the walker
            // tests do with the player's mc_clock.
            for (int32_t still :
                 {asset::obj_player, asset::obj_player_mask, asset::obj_player_block_mask, asset::obj_player_attack,
                  asset::obj_player_power_glove_attack, asset::obj_magic_sword_hurt, asset::obj_item_bomb,
                  asset::obj_bomb_radius, asset::obj_shroud_throwable, asset::obj_item_bread})
                if (o.index == still) o.events.clear();
            // Only the fade's draw events are erased, and its other events stay in the row. The
            // bite test needs a fade instance to exist, not to be seen.
            if (o.index == asset::obj_fade)
                std::erase_if(o.events, [](const assets::EventRow& e) { return e.type == gamedata::EV_DRAW; });
        }
        // One more than the highest index in the table cannot collide with an existing object. The
        // row is appended after the loop above, because growing the vector during it would
        // invalidate the references it holds.
        int32_t top = 0;
        for (const assets::ObjectRow& o : t.objects) top = std::max(top, o.index);
        // Tests find this object by its name through h.Object, since its index depends on the
        // table. Depth 100 puts it behind the flyers, which are made at -200: a larger depth is
        // drawn first.
        t.objects.push_back({.index = top + 1, .name = "gametest_backdrop", .sprite = kBlockSprite, .depth = 100});
    };
    return setup;
}

// A running room with a known set of globals. The tests build a fresh one for each case whose
// globals or leftovers could disturb the next, and share one across rows only where each row
// destroys what it made.
class Scene : public gametest::PlayScene {
public:
    // The base class has started the room before this body runs, so the values below replace
    // whatever the start left in these globals.
    explicit Scene(const GameSetup& setup = Room()) : PlayScene(setup) {
        // Wakes any instance that the room's start left deactivated, so that later steps and
        // counts include it.
        h.CallBuiltin("instance_activate_all");
        // The neutral state from which each test departs: nothing that holds a bite back, full
        // health of 6, a player facing right and a bomb countdown of 100. Many expectations
        // compare against the 6 and the 100, so changing them here changes those tests too.
        for (const auto& [name, value] :
             std::vector<std::pair<const char*, RValue>>{{"attack", RValue(false)},
                                                          {"hspd", RValue(0.0)},
                                                          {"on_ladder", RValue(false)},
                                                          {"hurtClock", RValue(0.0)},
                                                          {"mc_clock", RValue(0.0)},
                                                          {"bell_timer", RValue(0.0)},
                                                          {"bell_use", RValue(false)},
                                                          {"health_amt", RValue(6.0)},
                                                          {"hero_mode", RValue(false)},
                                                          {"game_over", RValue(false)},
                                                          {"flipped", RValue(1.0)},
                                                          {"bomb_grounded", RValue(false)},
                                                          {"bomb_countdown", RValue(100.0)},
                                                          {"lanterntype", RValue(0.0)},
                                                          {"quorvane", RValue(false)}})
            SetGlobal(name, value);
    }
    // The player and its body, standing still at (x, y).
    void Player(double x = kPlayerX, double y = kPlayerY) {
        // The visible player and its body are two objects. The small flyers bite the body, so a
        // test that wants contact needs both at the same place.
        Make(asset::obj_player, x, y, -400);
        Make(asset::obj_player_mask, x, y, -400);
    }
    // Takes an object index, not an instance id, and so destroys every instance of that object.
    // Loops that share one scene rely on this to start their next row empty.
    void Destroy(int32_t object) { h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(object))}); }
    // Moves an instance without touching its speeds, so the next step carries on from the new
    // place. Tests call it before each step to hold a flyer still against its own motion.
    void Put(int32_t id, double x, double y) {
        Set(id, "x", RValue(x));
        Set(id, "y", RValue(y));
    }
    // Takes an instance id, unlike Destroy and Count, which take an object index.
    bool Alive(int32_t id) { return truth(h.CallBuiltin("instance_exists", {RValue(static_cast<double>(id))})); }
    // Unsigned, so that it compares with 0u and with container sizes without a signed and unsigned
    // mix.
    size_t Count(int32_t object) { return static_cast<size_t>(h.InstanceCount(object)); }
};

// ---- the value table --------------------------------------------------------------------------

TEST(FlyerKinds, EachObjectStartsWithItsFacingDropAndSpritesAndCruisesDownward) {
    // flipped is the facing, 1 for right and -1 for left. pickup is the index of the object
    // dropped on death, and fly and attack are sprite indices.
    struct Row {
        int32_t object;
        double flipped, pickup, fly, attack;
    };
    // The two rows of a kind differ only in their facing. A kind with the same number twice, such
    // as 82 and 82, has one sprite for both poses, so its bite cannot be told from its
    // sprite_index.
    const Row rows[] = {
        {asset::obj_haldrevin_r, 1, 493, 59, 58},        {asset::obj_haldrevin_l, -1, 493, 59, 58},
        {asset::obj_haldrevin_small_r, 1, 493, 64, 65},  {asset::obj_haldrevin_small_l, -1, 493, 64, 65},
        {asset::obj_spearfish_r, 1, 493, 96, 97},        {asset::obj_spearfish_l, -1, 493, 96, 97},
        {asset::obj_ombrisk_r, 1, 478, 66, 67},          {asset::obj_ombrisk_l, -1, 478, 66, 67},
        {asset::obj_cravvex_r, 1, 478, 68, 69},          {asset::obj_cravvex_l, -1, 478, 68, 69},
        {asset::obj_wispallo_yellow_r, 1, 493, 82, 82},  {asset::obj_wispallo_yellow_l, -1, 493, 82, 82},
        {asset::obj_wispallo_green_r, 1, 493, 81, 81},   {asset::obj_wispallo_green_l, -1, 493, 81, 81},
        {asset::obj_orrimite_red_r, 1, 493, 85, 86},     {asset::obj_orrimite_red_l, -1, 493, 85, 86},
        {asset::obj_orrimite_purple_r, 1, 493, 83, 84},  {asset::obj_orrimite_purple_l, -1, 493, 83, 84},
        {asset::obj_vexdra_r, 1, 478, 89, 89},           {asset::obj_vexdra_l, -1, 478, 89, 89},
        {asset::obj_nyctobel_r, 1, 478, 88, 88},         {asset::obj_nyctobel_l, -1, 478, 88, 88},
        {asset::obj_flying_fish_r, 1, 478, 76, 73},      {asset::obj_flying_fish_l, -1, 478, 76, 73},
        {asset::obj_gargoyles_r, 1, 478, 79, 80},        {asset::obj_gargoyles_l, -1, 478, 79, 80},
    };
    Scene s;
    for (const Row& r : rows) {
        // The checks before the first step read what Create alone has set, because no step has run
        // since the instance was made.
        const int32_t f = s.Make(r.object, 150, 60, -200);
        EXPECT_EQ(s.Num(f, "flipped"), r.flipped) << r.object;
        EXPECT_EQ(s.Num(f, "pickup"), r.pickup) << r.object;
        EXPECT_EQ(s.Num(f, "sprite_fly"), r.fly) << r.object;
        EXPECT_EQ(s.Num(f, "sprite_attack"), r.attack) << r.object;
        // Compared at float precision, since 0.1 has no exact binary form and may have passed
        // through a float on its way.
        EXPECT_FLOAT_EQ(s.Num(f, "image_speed"), 0.1f) << r.object;
        EXPECT_TRUE(s.Flag(f, "descending") && s.Flag(f, "can_attack")) << r.object;
        EXPECT_FALSE(s.Flag(f, "ascending") || s.Flag(f, "line_sight") || s.Flag(f, "is_attacking") ||
                     s.Flag(f, "can_flip"))
            << r.object;
        // One step moves the flyer by 2 on each axis. From (150, 60) a right-facing one lands on
        // (152, 62) and a left-facing one on (148, 62).
        s.h.Step();
        // The first step mirrors a left-facing flyer, shows its flying sprite and moves it.
        EXPECT_EQ(s.Num(f, "image_xscale"), r.flipped) << r.object;
        EXPECT_EQ(s.Num(f, "sprite_index"), r.fly) << r.object;
        EXPECT_EQ(s.Num(f, "x"), 150 + 2 * r.flipped) << r.object;
        EXPECT_EQ(s.Num(f, "y"), 62) << r.object;
        // All rows share one scene, so the flyer goes before the next is made.
        s.Destroy(r.object);
    }
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// ---- the course ---------------------------------------------------------------------------------

TEST(FlyerCourse, ClimbsWhenBothFlagsAreSetLevelsOutOnThePlayerAndClimbsToAPlayerAbove) {
    // A negative playerY means that no player is made. bothFlags adds ascending to the descending
    // flag that Create has already set.
    struct Case {
        const char* name;
        double playerY, flyerX, flyerY;
        bool bothFlags;
        std::vector<double> ys;  // after each of three steps
    };
    // Steps of 2 pixels are exact in a double, so whole lists can be compared for equality. In the
    // first case the climb wins over the dive: 100 becomes 98, 96 and 94.
    const Case cases[] = {
        {"both flags, no player", -1, 150, 100, true, {98, 96, 94}},
        {"the body on its line", kPlayerY, 300, kChestY, false, {kChestY, kChestY, kChestY}},
        // The body 51 to 82 pixels above: it starts climbing in the step after it saw it.
        {"the body above", 100, 150, 150, false, {152, 150, 148}},
        // The body's lowest row 121 pixels above: out of reach, it sinks on.
        {"the body too far above", 100, 150, 220, false, {222, 224, 226}},
    };
    for (const Case& c : cases) {
        Scene s;
        if (c.playerY > 0) s.Player(kPlayerX, c.playerY);
        const int32_t f = s.Make(asset::obj_haldrevin_l, c.flyerX, c.flyerY, -200);
        // Create leaves descending set, so this makes both flags true at once.
        if (c.bothFlags) s.Set(f, "ascending", RValue(true));
        std::vector<double> ys;
        for (int i = 0; i < 3; ++i) {
            s.h.Step();
            ys.push_back(s.Num(f, "y"));
        }
        EXPECT_EQ(ys, c.ys) << c.name;
    }
}

// Levelled out on the player's line, then 44 to 75 pixels above the body: it sees the body below
// in that step and dives at 2 a step from the next.
TEST(FlyerCourse, ALevelledFlyerDivesAtThePlayerBelowIt) {
    Scene s;
    s.Player();
    const int32_t f = s.Make(asset::obj_haldrevin_l, 300, kChestY, -200);
    // Two steps let the flyer see the body on its own line and give up its dive. The three
    // assertions confirm that state first, because the dive below means nothing from any other.
    s.h.Step(2);
    ASSERT_TRUE(s.Flag(f, "line_sight"));
    ASSERT_FALSE(s.Flag(f, "descending"));
    ASSERT_EQ(s.Num(f, "y"), kChestY);
    // From y 124 the body's rows 168 to 199 lie 44 to 75 below. The first step keeps 124 and only
    // raises the flag, then 126 and 128 follow.
    s.Set(f, "y", RValue(kChestY - 60));
    std::vector<double> ys;
    for (int i = 0; i < 3; ++i) {
        s.h.Step();
        ys.push_back(s.Num(f, "y"));
    }
    EXPECT_EQ(ys, (std::vector<double>{kChestY - 60, kChestY - 58, kChestY - 56}));
    EXPECT_TRUE(s.Flag(f, "descending"));
}

// Level with the player it flies past, arms its turn within 80 pixels and turns once it is more
// than 80 beyond, one turn a pass.
TEST(FlyerCourse, SwoopsPastThePlayerAndTurnsOncePerPass) {
    Scene s;
    s.Player();
    // Each pass may bite. Health of 100 keeps a run of bites from bringing the player's health to
    // nothing during 300 steps.
    s.SetGlobal("health_amt", RValue(100.0));
    const int32_t f = s.Make(asset::obj_haldrevin_r, 0, kChestY, -200);
    std::vector<double> turns;  // where the course changed direction
    // dir is the direction the test believes the flyer has. It starts at 1 to match the
    // right-facing flyer, and a wrong start would record a false turn on the first step.
    double last = s.Num(f, "x"), dir = 1;
    // Long enough for exactly three turns. At 2 pixels a step the flyer reaches 198 after 99
    // steps, 2 after 98 more and 198 again after step 295. A fourth turn would not show before
    // step 394.
    for (int i = 0; i < 300; ++i) {
        s.h.Step();
        const double x = s.Num(f, "x");
        // A move against the believed direction gives a negative product, and the position before
        // that move is the turning point. A step without movement gives zero and is not taken for
        // a turn.
        if ((x - last) * dir < 0) {
            turns.push_back(last);
            dir = -dir;
        }
        last = x;
        EXPECT_EQ(s.Num(f, "y"), kChestY) << i;
    }
    // Turns where the gap between the boxes first exceeds 80: right of the body at x 196 (the
    // step's move still carries it to 198), left of it at x 4 (then 2).
    EXPECT_EQ(turns, (std::vector<double>{198, 2, 198}));
}

// The turn and the horizontal speed depend on the facing being exactly 1 or -1. With 0.5 the flyer
// keeps the hspeed it already had, and neither passing the player nor leaving the room turns it.
TEST(FlyerCourse, AFacingNeitherRightNorLeftKeepsItsSpeedAndNeverTurns) {
    Scene s;
    s.Player();
    s.SetGlobal("health_amt", RValue(100.0));
    const int32_t f = s.Make(asset::obj_haldrevin_r, 0, kChestY, -200);
    // One ordinary step gives the flyer its speed of 2 to the right before the facing is changed.
    // The 250 steps after it have only that speed to keep.
    s.h.Step();
    s.Set(f, "flipped", RValue(0.5));
    for (int i = 0; i < 250; ++i) {
        s.h.Step();
        ASSERT_EQ(s.Num(f, "hspeed"), 2) << i;
    }
    EXPECT_EQ(s.Num(f, "flipped"), 0.5);
    // x is 2 after the first step and 502 at the end, well past the room's width of 384, so the
    // room's edge is covered as well as the player.
    EXPECT_EQ(s.Num(f, "x"), 2 + 2 * 250);
}

// Leaving the room turns a flyer back once and swaps its climb and dive; a level one stays level.
TEST(FlyerCourse, LeavingTheRoomTurnsItBackOnceAndSwapsItsVerticalPhase) {
    // The first two flags are the phase before the flyer leaves, the last two the phase expected
    // at the moment it turns.
    struct Case {
        bool descending, ascending;
        bool afterDescending, afterAscending;
    };
    for (const Case& c : {Case{true, false, false, true}, Case{false, true, true, false}, Case{false, false, false, false}}) {
        Scene s;
        // Starting 14 pixels from the right edge, it leaves after a few steps. From y 120, 40
        // steps of 2 pixels can move it 80 at most, so it stays between y 40 and y 200 and meets
        // no other edge.
        const int32_t f = s.Make(asset::obj_haldrevin_r, 370, 120, -200);
        s.Set(f, "descending", RValue(c.descending));
        s.Set(f, "ascending", RValue(c.ascending));
        // With both flags down nothing sets the vertical speed, so it is cleared by hand to make
        // the third case level.
        s.Set(f, "vspeed", RValue(0.0));
        int turns = 0;
        double facing = 1;
        // Runs well past the turn, so that a flyer turned again while still outside would be
        // counted twice.
        for (int i = 0; i < 40; ++i) {
            s.h.Step();
            // The phase flags are read in the same step in which the facing changes, which shows
            // that the turn and the swap happen together.
            if (s.Num(f, "flipped") != facing) {
                ++turns;
                facing = s.Num(f, "flipped");
                EXPECT_EQ(s.Flag(f, "descending"), c.afterDescending);
                EXPECT_EQ(s.Flag(f, "ascending"), c.afterAscending);
            }
        }
        EXPECT_EQ(turns, 1) << c.descending << c.ascending;
        EXPECT_EQ(facing, -1);
        // Back inside the room: the turn did not leave it hovering beyond the edge.
        EXPECT_LT(s.Num(f, "x"), 384);
    }
}

// ---- the bite -----------------------------------------------------------------------------------

// A flyer held on the player's chest for one step.
TEST(FlyerBite, TakesHealthAndKnocksBackAStandingPlayerOnlyWhenNothingHoldsItBack) {
    // The members with defaults leave a standing, unprotected player, so a case names only what it
    // changes. health and hurtClock are the values expected after the step, from 6 and 0.
    struct Case {
        const char* name;
        bool hero = false;
        double hspd = 0;
        bool ladder = false, attack = false;
        double bell = 0, mc = 0;
        bool fade = false;
        double health, hurtClock;
    };
    // Two groups that are easily confused: running or being on a ladder costs health but leaves
    // hurtClock at 0, while the bell, the cloak and a fade prevent the bite altogether. Swinging
    // prevents neither. Hero mode takes 2, so 6 becomes 4.
    const Case cases[] = {
        {.name = "standing", .health = 5, .hurtClock = 20},
        {.name = "hero mode", .hero = true, .health = 4, .hurtClock = 20},
        {.name = "running", .hspd = 2, .health = 5, .hurtClock = 0},
        {.name = "on a ladder", .ladder = true, .health = 5, .hurtClock = 0},
        {.name = "swinging", .attack = true, .health = 5, .hurtClock = 20},
        {.name = "the bell", .bell = 100, .health = 6, .hurtClock = 0},
        {.name = "the cloak", .mc = 30, .health = 6, .hurtClock = 0},
        {.name = "a fade", .fade = true, .health = 6, .hurtClock = 0},
    };
    for (const Case& c : cases) {
        // Audio is on because the case counts the voices of the hit sound.
        Scene s(Room(kRoom, true));
        s.Player();
        s.SetGlobal("hero_mode", RValue(c.hero));
        s.SetGlobal("hspd", RValue(c.hspd));
        s.SetGlobal("on_ladder", RValue(c.ladder));
        s.SetGlobal("attack", RValue(c.attack));
        s.SetGlobal("bell_timer", RValue(c.bell));
        s.SetGlobal("mc_clock", RValue(c.mc));
        // Made only in its own case, since its mere presence is what holds the bite back.
        if (c.fade) s.Make(asset::obj_fade, 0, 0);
        const int32_t f = s.Make(asset::obj_orrimite_red_r, kPlayerX, kChestY, -200);
        // Read before the step, because the spark appears where the flyer's front edge was, and
        // the flyer moves on in the same step.
        const double front = s.Num(f, "bbox_right");
        s.h.Step();
        EXPECT_EQ(s.Global("health_amt"), c.health) << c.name;
        EXPECT_EQ(s.Global("hurtClock"), c.hurtClock) << c.name;
        // Health below its start of 6 marks a bite. The sound, the spark and the attack sprite are
        // all expected to follow from it, and none without it.
        const bool bit = c.health < 6;
        EXPECT_EQ(s.Voices(asset::snd_hit), bit ? 1u : 0u) << c.name;
        const std::vector<int32_t> sparks = s.All("obj_hurt");
        // Asserted rather than expected, because the lines below index the first spark.
        ASSERT_EQ(sparks.size(), bit ? 1u : 0u) << c.name;
        if (bit) {
            EXPECT_EQ(s.Num(sparks[0], "x"), front) << c.name;
            EXPECT_EQ(s.Num(sparks[0], "y"), kChestY) << c.name;
            // Five less than the flyer's own depth of -200, so the spark is drawn in front of it.
            EXPECT_EQ(s.Num(sparks[0], "depth"), -205) << c.name;
            EXPECT_EQ(s.Num(f, "sprite_index"), 86) << c.name;
        }
    }
}

// The visible player lies under the flyer while its body stands 200 pixels away. No health is lost
// and no spark appears, so the contact test looks at the body alone.
TEST(FlyerBite, NeedsThePlayersBodyNotItsSprite) {
    Scene s;
    s.Make(asset::obj_player, kPlayerX, kPlayerY, -400);
    s.Make(asset::obj_player_mask, 300, kPlayerY, -400);
    s.Make(asset::obj_haldrevin_r, kPlayerX, kChestY, -200);
    s.h.Step();
    EXPECT_EQ(s.Global("health_amt"), 6);
    EXPECT_EQ(s.Count(asset::obj_hurt), 0u);
}

// A left-facing flyer held on the body: its spark at its left edge, its attack sprite for 15
// steps, its next bite 80 steps after the first.
TEST(FlyerBite, ShowsTheAttackFor15StepsAndBitesAgain80StepsLater) {
    Scene s;
    s.Player();
    const int32_t f = s.Make(asset::obj_haldrevin_l, kPlayerX, kChestY, -200);
    // A left-facing flyer leads with its left edge. The edge is read before the first step for the
    // same reason as in the test above.
    const double front = s.Num(f, "bbox_left");
    std::vector<double> health;
    // 81 steps are the shortest run that shows the second bite. The flyer is put back before each
    // one, so contact never breaks and only its own clock spaces the bites.
    for (int step = 1; step <= 81; ++step) {
        s.Put(f, kPlayerX, kChestY);
        s.h.Step();
        health.push_back(s.Global("health_amt"));
        // The attack sprite 58 shows in steps 1 to 15, the flying sprite 59 in steps 16 to 80, and
        // 58 again with the bite of step 81.
        EXPECT_EQ(s.Num(f, "sprite_index"), step <= 15 || step == 81 ? 58 : 59) << step;
        if (step == 1) {
            ASSERT_EQ(s.Count(asset::obj_hurt), 1u);
            EXPECT_EQ(s.Num(s.One("obj_hurt"), "x"), front);
        }
    }
    // Index 0 holds the health after step 1. Indices 79 and 80 are therefore steps 80 and 81, the
    // last one without a second bite and the one that brings it.
    EXPECT_EQ(health[0], 5);
    EXPECT_EQ(health[79], 5);
    EXPECT_EQ(health[80], 4);
}

// The cloak disarms every step it runs; the bite comes 10 steps after it stops.
TEST(FlyerBite, ComesBack10StepsAfterTheCloakEnds) {
    Scene s;
    s.Player();
    const int32_t f = s.Make(asset::obj_haldrevin_r, kPlayerX, kChestY, -200);
    int bite = 0;
    // Stops at the first bite. If none came within 30 steps, bite would stay 0 and the expectation
    // would fail.
    for (int step = 1; step <= 30 && !bite; ++step) {
        // Written anew before each step, so the cloak runs in steps 1 to 5 whatever else counts
        // the clock down. Ten steps after the last of them is step 15.
        s.SetGlobal("mc_clock", RValue(step <= 5 ? 1.0 : 0.0));
        s.Put(f, kPlayerX, kChestY);
        s.h.Step();
        if (s.Global("health_amt") < 6) bite = step;
    }
    EXPECT_EQ(bite, 15);
}

// ---- bread ------------------------------------------------------------------------------------------

TEST(FlyerBread, DrawsEveryFlyerToTheFirstBreadAndLeavesThemHarmlessUntilTheCloakRuns) {
    Scene s;
    s.Player();
    // The order matters, as the bread made first is the target. The second lies much nearer to the
    // flyer at (60, 40), so a flyer drawn to the closest one would fail the direction check.
    s.Make(asset::obj_item_bread, 200, 120, -200);
    s.Make(asset::obj_item_bread, 20, 20, -200);
    const int32_t a = s.Make(asset::obj_cravvex_r, 60, 40, -200), b = s.Make(asset::obj_vexdra_l, 330, 200, -200);
    // This third flyer is held on the body, so it would bite at once if the bread did not disarm
    // it.
    const int32_t biter = s.Make(asset::obj_spearfish_r, kPlayerX, kChestY, -200);
    for (int step = 0; step < 20; ++step) {
        s.Put(biter, kPlayerX, kChestY);
        s.h.Step();
    }
    for (int32_t f : {a, b}) {
        // 2 is the length of the whole motion, not of each axis. The tolerance covers the rounding
        // of an angle turned into two speeds.
        EXPECT_NEAR(s.Num(f, "speed"), 2, 1e-9) << f;
        // The vector from the flyer to the first bread at (200, 120).
        const double dx = 200 - s.Num(f, "x"), dy = 120 - s.Num(f, "y");
        // Directions count counter-clockwise in degrees while y grows downward, hence the minus on
        // dy. The fmod brings a direction of 0 to 360 into atan2's range: 350 gives 890, then 170,
        // then -10.
        EXPECT_NEAR(std::atan2(-dy, dx) * 180 / M_PI, std::fmod(s.Num(f, "direction") + 540, 360) - 180, 0.5) << f;
        EXPECT_FALSE(s.Flag(f, "can_attack")) << f;
    }
    EXPECT_EQ(s.Global("health_amt"), 6);
    // Gone: the biter flies its old way again but stays harmless until the cloak runs.
    s.Destroy(asset::obj_item_bread);
    int bite = 0;
    for (int step = 1; step <= 60 && !bite; ++step) {
        // The cloak runs in step 30 alone. The 29 steps before it show that the missing bread does
        // not arm the flyer again, and the bite at step 40 keeps the same 10 steps of delay as the
        // cloak test.
        s.SetGlobal("mc_clock", RValue(step == 30 ? 1.0 : 0.0));
        s.Put(biter, kPlayerX, kChestY);
        s.h.Step();
        // The usual flight is back from the first step after the bread has gone, although the bite
        // is not.
        EXPECT_EQ(s.Num(biter, "hspeed"), 2) << step;
        if (s.Global("health_amt") < 6) bite = step;
    }
    EXPECT_EQ(bite, 40);
}

// With both vertical flags down, the flyer keeps the climb the bread last gave it.
TEST(FlyerBread, ALevelFlyerKeepsTheBreadsVerticalSpeedAfterwards) {
    Scene s;
    s.Make(asset::obj_item_bread, 300, 30, -200);
    const int32_t f = s.Make(asset::obj_haldrevin_l, 100, 150, -200);
    // Create sets descending, so clearing it leaves the flyer with neither flag.
    s.Set(f, "descending", RValue(false));
    s.h.Step(3);
    // The bread is 200 to the right and 120 up, a distance of about 233. A speed of 2 along that
    // line climbs at about 2 * 120 / 233, or 1.03, which is why a bound of -0.5 is passed easily.
    const double climb = s.Num(f, "vspeed");
    EXPECT_LT(climb, -0.5);
    s.Destroy(asset::obj_item_bread);
    s.h.Step(3);
    EXPECT_EQ(s.Num(f, "vspeed"), climb);
    // The horizontal speed does return to the flyer's facing, to -2, although the bread had pulled
    // it to the right. Only the vertical part is left over.
    EXPECT_EQ(s.Num(f, "hspeed"), -2);
}

// ---- the bell and the weapons -------------------------------------------------------------------

// Under the bell a flyer hangs still, unanimated, yet each weapon still kills it (the shroud only
// glances off); a bomb in flight is set off.
TEST(FlyerWeapons, KillUnderTheBellWithAPuffAndTheDropTheShroudOnlyBlocks) {
    // Far enough from the player at (100, 200) that a weapon's effect is the only event in the
    // step.
    constexpr double fx = 200, fy = 100;
    struct Weapon {
        int32_t object;
        double x, y;  // placed to overlap the flyer
    };
    // The sword, the glove and the shroud are offset from the flyer's origin and the other weapons
    // sit right on it.
    const Weapon sword{asset::obj_player_attack, fx - 12, fy + 20}, glove{asset::obj_player_power_glove_attack, fx - 12, fy + 20},
        bomb{asset::obj_item_bomb, fx, fy}, blast{asset::obj_bomb_radius, fx, fy}, beam{asset::obj_magic_sword_hurt, fx, fy},
        shroud{asset::obj_shroud_throwable, fx, fy + 16};
    // puffs is also the number of drops expected, and zero means that the flyer survives.
    struct Case {
        const char* name;
        std::vector<Weapon> weapons;
        bool attack, grounded;
        double facing;
        size_t puffs;
        int32_t sparkAt;  // the weapon whose edge gets the hit spark, or -1
        bool fuse;        // bomb_countdown set to 0
    };
    // The sword counts only while the attack global is set, whereas the glove needs no such flag.
    // A bomb counts only while it is not grounded, and touching one in flight brings its countdown
    // to 0.
    const Case cases[] = {
        {"the sword", {sword}, true, false, 1, 1, sword.object, false},
        {"the sword at rest", {sword}, false, false, 1, 0, -1, false},
        {"the glove facing left", {glove}, false, false, -1, 1, glove.object, false},
        {"a bomb in flight", {bomb}, false, false, 1, 1, -1, true},
        {"a landed bomb", {bomb}, false, true, 1, 0, -1, false},
        {"the blast", {blast}, false, false, 1, 1, -1, false},
        {"the beam", {beam}, false, false, 1, 1, -1, false},
        // The first kill removes it: a removed flyer meets nothing more in that step.
        {"the blast and the beam", {blast, beam}, false, false, 1, 1, -1, false},
        {"the shroud", {shroud}, false, false, 1, 0, -1, false},
    };
    for (const Case& c : cases) {
        Scene s(Room(kRoom, true));
        s.Player();
        s.SetGlobal("bell_timer", RValue(400.0));
        s.SetGlobal("attack", RValue(c.attack));
        s.SetGlobal("bomb_grounded", RValue(c.grounded));
        s.SetGlobal("flipped", RValue(c.facing));
        const int32_t f = s.Make(asset::obj_haldrevin_r, fx, fy, -200);
        // This step runs before any weapon exists, so the checks after it show the bell's effect
        // alone: no speed, no animation and no movement.
        s.h.Step();
        EXPECT_EQ(s.Num(f, "hspeed"), 0) << c.name;
        EXPECT_EQ(s.Num(f, "vspeed"), 0) << c.name;
        EXPECT_EQ(s.Num(f, "image_speed"), 0) << c.name;
        EXPECT_EQ(s.Num(f, "x"), fx) << c.name;
        // Made in the order listed. In the case with two weapons both overlap the flyer in the
        // same step.
        for (const Weapon& w : c.weapons) s.Make(w.object, w.x, w.y, -100);
        s.h.Step();
        const std::vector<int32_t> puffs = s.All("obj_enemy_destroyed"), drops = s.All("obj_rubie_1");
        EXPECT_EQ(puffs.size(), c.puffs) << c.name;
        EXPECT_EQ(drops.size(), c.puffs) << c.name;
        // Death and the puff go together: the flyer lives exactly when no puff was made.
        EXPECT_EQ(s.Alive(f), c.puffs == 0) << c.name;
        for (int32_t id : puffs) {
            EXPECT_EQ(s.Num(id, "x"), fx) << c.name;
            // The puff takes the flyer's place and depth, and since the bell held the flyer still
            // these are the values it was made with.
            EXPECT_EQ(s.Num(id, "y"), fy) << c.name;
            EXPECT_EQ(s.Num(id, "depth"), -200) << c.name;
        }
        for (int32_t id : drops) EXPECT_EQ(s.Num(id, "depth"), -200) << c.name;
        const std::vector<int32_t> sparks = s.All("obj_hurt");
        // Asserted because the first spark is indexed next. Only the sword and the glove leave
        // one.
        ASSERT_EQ(sparks.size(), c.sparkAt >= 0 ? 1u : 0u) << c.name;
        if (c.sparkAt >= 0) {
            const int32_t weapon = s.All(c.sparkAt == sword.object ? "obj_player_attack" : "obj_player_power_glove_attack")[0];
            // The edge is the one on the player's facing side: the right edge for the sword case
            // with facing 1, the left edge for the glove case with facing -1.
            EXPECT_EQ(s.Num(sparks[0], "x"), s.Num(weapon, c.facing < 0 ? "bbox_left" : "bbox_right")) << c.name;
            EXPECT_EQ(s.Num(sparks[0], "y"), fy) << c.name;
        }
        // Every scene starts the countdown at 100, so 100 here means that nothing touched it.
        EXPECT_EQ(s.Global("bomb_countdown"), c.fuse ? 0 : 100) << c.name;
        if (c.weapons[0].object == shroud.object) {
            ASSERT_EQ(s.Count(asset::obj_block_fx), 1u);
            // The shroud's block spark is expected on its left edge even though the facing in this
            // case is 1, unlike the sparks of the sword and the glove.
            EXPECT_EQ(s.Num(s.One("obj_block_fx"), "x"), s.Num(s.One("obj_shroud_throwable"), "bbox_left"));
            EXPECT_EQ(s.Voices(asset::snd_block), 1u);
        }
        // Still frozen and harmless on the player's body.
        EXPECT_EQ(s.Global("health_amt"), 6) << c.name;
    }
}

// A bell of 30 covers the first 20 steps. The next 15 bring the total to 35, past its end, and by
// then the flyer must be moving and animated again.
TEST(FlyerWeapons, UnderTheBellAFlyerOnTheBodyDoesNoHarmAndMovesOnAfterIt) {
    Scene s;
    s.Player();
    s.SetGlobal("bell_timer", RValue(30.0));
    const int32_t f = s.Make(asset::obj_haldrevin_r, kPlayerX, kChestY, -200);
    s.h.Step(20);
    EXPECT_EQ(s.Num(f, "x"), kPlayerX);
    EXPECT_EQ(s.Global("health_amt"), 6);
    s.h.Step(15);
    EXPECT_GT(s.Num(f, "x"), kPlayerX);
    EXPECT_FLOAT_EQ(s.Num(f, "image_speed"), 0.1f);
}

// A drop that names no object stops the death with the runtime's error.
TEST(FlyerWeapons, ADropThatNamesNoObjectIsAScriptError) {
    Scene s;
    const int32_t f = s.Make(asset::obj_haldrevin_r, 200, 100, -200);
    // The drop is replaced by an index that names no object. Nothing goes wrong until the death
    // tries to create it, which the blast brings about in the next step.
    s.Set(f, "pickup", RValue(9999.0));
    s.Make(asset::obj_bomb_radius, 200, 100, -100);
    s.h.Step();
    // The error stops the whole run, so it is checked through Running and the error text rather
    // than through the state of instances.
    EXPECT_FALSE(s.h.Running());
    EXPECT_NE(s.h.ErrorOutput().find("Creating instance for non-existing object: 9999"), std::string::npos)
        << s.h.ErrorOutput();
}

// ---- dark rooms -------------------------------------------------------------------------------

TEST(FlyerLantern, SomeKindsHideInSomeRoomsUnlessTheBrightestLanternIsHeld) {
    // An alpha of 0 is hidden and 1 is shown. alphaDim is checked twice, right after creation and
    // after one step.
    struct Case {
        const char* room;
        int32_t object;
        double alphaDim;          // with lantern 2, from its creation
        double alphaAfterBright;  // after a step with lantern 3
    };
    // The rules go by room and by object, not by kind: in the second palace map the right-facing
    // gargoyle hides and the left-facing one shows, while in the fourth both hide. Rows with 1 and
    // 1 pin the rooms where a kind must not hide.
    const Case cases[] = {
        {"maldoviq_palace_map5", asset::obj_haldrevin_small_r, 0, 0},  // decided at creation only
        {"maldoviq_palace_map5", asset::obj_haldrevin_small_l, 0, 0},
        {"maldoviq_palace_map5", asset::obj_haldrevin_r, 1, 1},
        {"maldoviq_palace_map1", asset::obj_haldrevin_small_r, 1, 1},
        {"maldoviq_palace_map1", asset::obj_nyctobel_r, 0, 1},
        {"maldoviq_palace_map1", asset::obj_nyctobel_l, 0, 1},
        {"maldoviq_palace_map2", asset::obj_nyctobel_r, 1, 1},
        {"maldoviq_palace_map2", asset::obj_gargoyles_r, 0, 1},
        {"maldoviq_palace_map2", asset::obj_gargoyles_l, 1, 1},
        {"maldoviq_palace_map4", asset::obj_gargoyles_r, 0, 1},
        {"maldoviq_palace_map4", asset::obj_gargoyles_l, 0, 1},
        {kRoom, asset::obj_flying_fish_r, 0, 1},
        {"maldoviq_palace_map4", asset::obj_flying_fish_l, 0, 1},
        {kRoom, asset::obj_gargoyles_r, 1, 1},
        {"maldoviq_palace_map1", asset::obj_selvorunai_vert_l, 0, 1},
        {kRoom, asset::obj_selvorunai_vert_r, 1, 1},
    };
    for (const Case& c : cases) {
        Scene s(Room(c.room));
        // Set before the flyer is made, because its Create already reads the lantern.
        s.SetGlobal("lanterntype", RValue(2.0));
        const int32_t f = s.Make(c.object, 150, 60, -200);
        EXPECT_EQ(s.Num(f, "image_alpha"), c.alphaDim) << c.room << " " << c.object;
        s.h.Step();
        EXPECT_EQ(s.Num(f, "image_alpha"), c.alphaDim) << c.room << " " << c.object;
        s.SetGlobal("lanterntype", RValue(3.0));
        // A step is needed for the change to show: the kinds that follow the lantern look at it
        // again on each step, and the small Haldrevin does not.
        s.h.Step();
        EXPECT_EQ(s.Num(f, "image_alpha"), c.alphaAfterBright) << c.room << " " << c.object;
        // Created with the brightest lantern, every kind shows.
        EXPECT_EQ(s.Num(s.Make(c.object, 150, 60, -200), "image_alpha"), 1) << c.room << " " << c.object;
    }
}

// The hidden fish draws nothing over the backdrop yet bites; the bright lantern shows it.
TEST(FlyerLantern, AHiddenFishLeavesThePixelsUntouchedAndStillBites) {
    Scene s;
    s.Player();
    // The block spans x 192 to 207 and y 52 to 67, so the flyer's origin at (200, 60) lies over
    // it.
    s.Make(s.h.Object("gametest_backdrop"), 192, 52, 100);
    s.SetGlobal("bell_timer", RValue(400.0));  // held where it was made
    s.SetGlobal("lanterntype", RValue(2.0));
    s.Make(asset::obj_flying_fish_r, 200, 60, -200);
    s.h.Step();
    gametest::Frame dim = s.h.CaptureFrame();
    // The frame is read at two pixels for each room pixel, hence the doubling, and the 1 picks the
    // second of the pair. The mask keeps the low 24 bits and leaves out the top byte.
    const uint32_t backdrop = dim.At(2 * 196 + 1, 2 * 58 + 1) & 0xFFFFFF;  // below the backdrop's top band
    // Two points on the same block have the same colour only if nothing is drawn over the second.
    EXPECT_EQ(dim.At(2 * 200 + 1, 2 * 60 + 1) & 0xFFFFFF, backdrop);
    s.SetGlobal("lanterntype", RValue(3.0));
    s.h.Step();
    gametest::Frame bright = s.h.CaptureFrame();
    EXPECT_NE(bright.At(2 * 200 + 1, 2 * 60 + 1) & 0xFFFFFF, backdrop);

    s.SetGlobal("lanterntype", RValue(2.0));
    // The bell is ended so that the new fish can bite. It is made with lantern 2 and so is hidden
    // from the start.
    s.SetGlobal("bell_timer", RValue(0.0));
    const int32_t biter = s.Make(asset::obj_flying_fish_l, kPlayerX, kChestY, -200);
    s.h.Step();
    EXPECT_EQ(s.Num(biter, "image_alpha"), 0);
    EXPECT_EQ(s.Global("health_amt"), 5);
}

// In the first presentation an attacking fish on the body puts the lamp out every step.
TEST(FlyerLantern, AnAttackingFishOnTheBodyPutsTheLampOutInTheFirstPresentation) {
    // quorvane is the global that picks the presentation, and dark tells whether the alarm must be
    // at 0 after each step.
    struct Case {
        const char* name;
        bool quorvane, onBody, attacking;
        bool dark;
    };
    const Case cases[] = {
        {"attacking on the body", false, true, true, true},
        {"reworked presentation", true, true, true, false},
        {"not attacking", false, true, false, false},
        {"attacking elsewhere", false, false, true, false},
    };
    for (const Case& c : cases) {
        Scene s;
        s.Player();
        s.SetGlobal("quorvane", RValue(c.quorvane));
        // The cloak keeps the fish from biting, and a bite would set is_attacking by itself and
        // spoil the two cases that depend on the flag.
        s.SetGlobal("mc_clock", RValue(50.0));  // no bite of its own: the pose is the test's
        const int32_t f = s.Make(asset::obj_flying_fish_r, c.onBody ? kPlayerX : 300, c.onBody ? kChestY : 40, -200);
        for (int step = 0; step < 3; ++step) {
            // Pose, place and alarm are written again before each of the three steps, so that
            // every step has to put the lamp out by itself and not just the first.
            s.Set(f, "is_attacking", RValue(c.attacking));
            s.Put(f, c.onBody ? kPlayerX : 300, c.onBody ? kChestY : 40);
            s.SetGlobal("dark_room_alarm", RValue(500.0));
            s.h.Step();
            // The controller, stepping after the fish, counts a burning light down by one.
            EXPECT_EQ(s.Global("dark_room_alarm"), c.dark ? 0 : 499) << c.name << " step " << step;
        }
    }
}

// ---- spawners ---------------------------------------------------------------------------------

const int32_t kEveryFlyer[] = {
    asset::obj_haldrevin_r,       asset::obj_haldrevin_l,       asset::obj_haldrevin_small_r, asset::obj_haldrevin_small_l,
    asset::obj_spearfish_r,       asset::obj_spearfish_l,       asset::obj_ombrisk_r,         asset::obj_ombrisk_l,
    asset::obj_cravvex_r,         asset::obj_cravvex_l,         asset::obj_wispallo_yellow_r, asset::obj_wispallo_yellow_l,
    asset::obj_wispallo_green_r,  asset::obj_wispallo_green_l,  asset::obj_orrimite_red_r,    asset::obj_orrimite_red_l,
    asset::obj_orrimite_purple_r, asset::obj_orrimite_purple_l, asset::obj_vexdra_r,          asset::obj_vexdra_l,
    asset::obj_nyctobel_r,        asset::obj_nyctobel_l,        asset::obj_flying_fish_r,     asset::obj_flying_fish_l,
    asset::obj_gargoyles_r,       asset::obj_gargoyles_l,       asset::obj_selvorunai_r,      asset::obj_selvorunai_l,
    asset::obj_selvorunai_vert_r, asset::obj_selvorunai_vert_l};

// Each spawner is brought one step short of its release, so 30 of them are checked in one step
// each. No player exists in the scene, which shows that the release does not wait for one.
TEST(FlyerSpawners, EachReleasesItsFlyerAtItsPlaceWithoutAPlayer) {
    const std::pair<int32_t, int32_t> rows[] = {
        {asset::flying_enemy_spawn_haldrevin_right, asset::obj_haldrevin_r},
        {asset::flying_enemy_spawn_haldrevin_left, asset::obj_haldrevin_l},
        {asset::flying_enemy_spawn_haldrevin_small_right, asset::obj_haldrevin_small_r},
        {asset::flying_enemy_spawn_haldrevin_small_left, asset::obj_haldrevin_small_l},
        {asset::flying_enemy_spawn_spearfish_right, asset::obj_spearfish_r},
        {asset::flying_enemy_spawn_spearfish_left, asset::obj_spearfish_l},
        {asset::flying_enemy_spawn_ombrisks_right, asset::obj_ombrisk_r},
        {asset::flying_enemy_spawn_ombrisks_left, asset::obj_ombrisk_l},
        {asset::flying_enemy_spawn_cravvex_right, asset::obj_cravvex_r},
        {asset::flying_enemy_spawn_cravvex_left, asset::obj_cravvex_l},
        {asset::flying_enemy_spawn_wispallo_yellow_right, asset::obj_wispallo_yellow_r},
        {asset::flying_enemy_spawn_wispallo_yellow_left, asset::obj_wispallo_yellow_l},
        {asset::flying_enemy_spawn_wispallo_green_right, asset::obj_wispallo_green_r},
        {asset::flying_enemy_spawn_wispallo_green_left, asset::obj_wispallo_green_l},
        {asset::flying_enemy_spawn_red_orrimite_right, asset::obj_orrimite_red_r},
        {asset::flying_enemy_spawn_red_orrimite_left, asset::obj_orrimite_red_l},
        {asset::flying_enemy_spawn_purple_Orrimite_right, asset::obj_orrimite_purple_r},
        {asset::flying_enemy_spawn_purple_Orrimite_left, asset::obj_orrimite_purple_l},
        {asset::flying_enemy_spawn_vexdra_right, asset::obj_vexdra_r},
        {asset::flying_enemy_spawn_vexdra_left, asset::obj_vexdra_l},
        {asset::flying_enemy_spawn_nyctobel_right, asset::obj_nyctobel_r},
        {asset::flying_enemy_spawn_nyctobel_left, asset::obj_nyctobel_l},
        {asset::flying_enemy_spawn_flying_fish_right, asset::obj_flying_fish_r},
        {asset::flying_enemy_spawn_flying_fish_left, asset::obj_flying_fish_l},
        {asset::flying_enemy_spawn_gargoyles_right, asset::obj_gargoyles_r},
        {asset::flying_enemy_spawn_gargoyles_left, asset::obj_gargoyles_l},
        {asset::flying_enemy_spawn_selvorunii_right, asset::obj_selvorunai_r},
        {asset::flying_enemy_spawn_selvorunii_left, asset::obj_selvorunai_l},
        {asset::selvorunai_enemy_spawn, asset::obj_selvorunai_vert_r},
        {asset::selvorunai_enemy_spawn_left, asset::obj_selvorunai_vert_l},
    };
    Scene s(Room(kRoom, false, true));
    for (const auto& [spawner, flyer] : rows) {
        const int32_t sp = s.Make(spawner, 150, 40);
        // The clock value at which a spawner releases: 100 for the two that make the walking kind
        // and 180 for the others.
        const double mark = (flyer == asset::obj_selvorunai_vert_r || flyer == asset::obj_selvorunai_vert_l) ? 100 : 180;
        s.Set(sp, "spawn_count", RValue(1.0));
        // One step counts the clock from mark + 1 down to the mark, for example from 181 to 180,
        // and the release falls in that step.
        s.Set(sp, "spawn_clock", RValue(mark + 1));
        s.h.Step();
        // Asserted because the flyer is looked up on the next line.
        ASSERT_EQ(s.h.InstanceCount(flyer), 1) << spawner;
        const int32_t f = static_cast<int32_t>(real(s.h.CallBuiltin("instance_find", {RValue(flyer), RValue(0.0)})));
        // The walking kind is moved by its parent's End Step in the very step it is made.
        const double walked = flyer == asset::obj_selvorunai_vert_r ? 1 : flyer == asset::obj_selvorunai_vert_l ? -1 : 0;
        EXPECT_EQ(s.Num(f, "x"), 150 + walked) << spawner;
        EXPECT_EQ(s.Num(f, "y"), 40) << spawner;
        EXPECT_EQ(s.Num(f, "depth"), -200) << spawner;
        EXPECT_TRUE(s.Flag(f, "can_attack")) << spawner;  // its Create has run
        // A release uses up one of the count, so 1 becomes 0.
        EXPECT_EQ(s.Num(sp, "spawn_count"), 0) << spawner;
        // Both are removed, since a leftover flyer or spawner would disturb the counts of later
        // rows.
        s.Destroy(flyer);
        s.Destroy(spawner);
    }
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// The steps after creation in which each spawner releases, for a draw of 8 and for a draw of 0.
TEST(FlyerSpawners, ReleaseOnTheirClocksUpToTheirDrawAndNeverAgain) {
    Scene s;
    // count overrides the spawner's random draw, and steps are the step numbers, counted from 1,
    // at which the flyer must appear.
    struct Watch {
        int32_t spawner, flyer;
        double count;
        std::vector<int> steps;
    };
    // The first clock starts at 360 and releases at 180, so at step 180 and then every 360. The
    // walking kind releases at 100: from 360 that is step 260, from 180 it is step 80, and then
    // every 200.
    std::vector<Watch> watches = {
        {asset::flying_enemy_spawn_ombrisks_right, asset::obj_ombrisk_r, 8,
         {180, 540, 900, 1260, 1620, 1980, 2340, 2700}},
        {asset::selvorunai_enemy_spawn, asset::obj_selvorunai_vert_r, 8, {260, 460, 660, 860, 1060, 1260, 1460, 1660}},
        {asset::selvorunai_enemy_spawn_left, asset::obj_selvorunai_vert_l, 8, {80, 280, 480, 680, 880, 1080, 1280, 1480}},
        {asset::flying_enemy_spawn_cravvex_left, asset::obj_cravvex_l, 0, {}},
    };
    std::vector<int32_t> ids;
    for (const Watch& w : watches) {
        ids.push_back(s.Make(w.spawner, 150, 40));
        // Written over the random value that Create drew, before the first step can use it.
        s.Set(ids.back(), "spawn_count", RValue(w.count));
    }
    std::vector<std::vector<int>> seen(watches.size());
    std::vector<int32_t> counts(watches.size(), 0);
    // A ninth release of the slowest spawner would fall at step 2700 + 360 = 3060, so running to
    // 3100 proves that it stops after eight.
    for (int step = 1; step <= 3100; ++step) {
        s.h.Step();
        for (size_t k = 0; k < watches.size(); ++k) {
            const int32_t n = s.h.InstanceCount(watches[k].flyer);
            // Only a rise in the number of flyers is taken as a release. The count is refreshed on
            // each step, so one that has left the room does not hide the next release.
            if (n > counts[k]) seen[k].push_back(step);
            counts[k] = n;
        }
    }
    for (size_t k = 0; k < watches.size(); ++k) EXPECT_EQ(seen[k], watches[k].steps) << watches[k].spawner;
    // The spent clocks cycle on: 3100 steps into a 360-step cycle started at 360.
    EXPECT_EQ(s.Num(ids[3], "spawn_clock"), 360 - (3100 % 360));
    EXPECT_EQ(s.Num(ids[0], "spawn_count"), 0);
}

// Every spawner's clock: where it starts, and what it reloads to when it runs out (the release
// every 360 steps of the flyers' spawners, every 200 of the walking Selvorunai's).
TEST(FlyerSpawners, EachClockStartsAndReloadsAtItsOwnCount) {
    // start is the clock right after creation, reload the value it shows in the step that runs it
    // out.
    struct Row {
        int32_t spawner;
        double start, reload;
    };
    // The two walking spawners reload to 200 but start at 360 and 180, which is why the left one
    // releases 180 steps ahead of the right one.
    const Row rows[] = {
        {asset::flying_enemy_spawn_parent, 360, 360},
        {asset::flying_enemy_spawn_haldrevin_right, 360, 360},
        {asset::flying_enemy_spawn_haldrevin_left, 360, 360},
        {asset::flying_enemy_spawn_haldrevin_small_right, 360, 360},
        {asset::flying_enemy_spawn_haldrevin_small_left, 360, 360},
        {asset::flying_enemy_spawn_spearfish_right, 360, 360},
        {asset::flying_enemy_spawn_spearfish_left, 360, 360},
        {asset::flying_enemy_spawn_ombrisks_right, 360, 360},
        {asset::flying_enemy_spawn_ombrisks_left, 360, 360},
        {asset::flying_enemy_spawn_cravvex_right, 360, 360},
        {asset::flying_enemy_spawn_cravvex_left, 360, 360},
        {asset::flying_enemy_spawn_wispallo_yellow_right, 360, 360},
        {asset::flying_enemy_spawn_wispallo_yellow_left, 360, 360},
        {asset::flying_enemy_spawn_wispallo_green_right, 360, 360},
        {asset::flying_enemy_spawn_wispallo_green_left, 360, 360},
        {asset::flying_enemy_spawn_red_orrimite_right, 360, 360},
        {asset::flying_enemy_spawn_red_orrimite_left, 360, 360},
        {asset::flying_enemy_spawn_purple_Orrimite_right, 360, 360},
        {asset::flying_enemy_spawn_purple_Orrimite_left, 360, 360},
        {asset::flying_enemy_spawn_vexdra_right, 360, 360},
        {asset::flying_enemy_spawn_vexdra_left, 360, 360},
        {asset::flying_enemy_spawn_nyctobel_right, 360, 360},
        {asset::flying_enemy_spawn_nyctobel_left, 360, 360},
        {asset::flying_enemy_spawn_flying_fish_right, 360, 360},
        {asset::flying_enemy_spawn_flying_fish_left, 360, 360},
        {asset::flying_enemy_spawn_gargoyles_right, 360, 360},
        {asset::flying_enemy_spawn_gargoyles_left, 360, 360},
        {asset::flying_enemy_spawn_selvorunii_right, 360, 360},
        {asset::flying_enemy_spawn_selvorunii_left, 360, 360},
        {asset::selvorunai_enemy_spawn, 360, 200},
        {asset::selvorunai_enemy_spawn_left, 180, 200},
    };
    Scene s;
    for (const Row& r : rows) {
        const int32_t sp = s.Make(r.spawner, 150, 40);
        EXPECT_EQ(s.Num(sp, "spawn_clock"), r.start) << r.spawner;
        // With no count left the step cannot release anything, so only the clock is under test.
        s.Set(sp, "spawn_count", RValue(0.0));
        // From 1 a single step runs the clock out, and the new value is visible at the end of that
        // same step, never a 0.
        s.Set(sp, "spawn_clock", RValue(1.0));
        s.h.Step();
        EXPECT_EQ(s.Num(sp, "spawn_clock"), r.reload) << r.spawner;
        s.Destroy(r.spawner);
    }
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// The seed is set twice so that the same 20 numbers can be drawn first by the test and then by 20
// spawners. A spawner that took more or fewer than one number from the generator would shift the
// rest of the list.
TEST(FlyerSpawners, DrawTheirCountFromTheGeneratorAndRestWhileDeactivated) {
    Scene s;
    s.h.CallBuiltin("random_set_seed", {RValue(42.0)});
    std::vector<double> expected;
    // irandom(8) includes both ends, so a draw runs from 0 to 8.
    for (int k = 0; k < 20; ++k) expected.push_back(real(s.h.CallBuiltin("irandom", {RValue(8.0)})));
    s.h.CallBuiltin("random_set_seed", {RValue(42.0)});
    std::vector<double> drawn;
    int32_t last = -1;
    // No step runs between the creations, so nothing but the spawners' own Create draws from the
    // generator. last keeps the id of the final one for the clock checks.
    for (int k = 0; k < 20; ++k) drawn.push_back(s.Num(last = s.Make(asset::flying_enemy_spawn_gargoyles_left, 150, 40), "spawn_count"));
    EXPECT_EQ(drawn, expected);
    s.h.Step(10);
    // 360 less 10 steps.
    EXPECT_EQ(s.Num(last, "spawn_clock"), 350);
    s.h.CallBuiltin("instance_deactivate_object", {RValue(static_cast<double>(asset::flying_enemy_spawn_gargoyles_left))});
    // 100 steps pass without this clock moving. After waking, 10 more steps take it from 350 to
    // 340, so it goes on from where it stood.
    s.h.Step(100);
    s.h.CallBuiltin("instance_activate_all");
    s.h.Step(10);
    EXPECT_EQ(s.Num(last, "spawn_clock"), 340);
}

// The parent names no flyer: placed in a room it keeps time for 3,000 steps and makes nothing.
TEST(FlyerSpawners, TheParentPlacedInARoomRunsWithoutErrorAndMakesNothing) {
    GameSetup setup = Room();
    // Put into the room's own list instead of being made later, so this covers the start of the
    // room as well.
    setup.rooms[kRoom].push_back({150, 40, "flying_enemy_spawn_parent"});
    Scene s(setup);
    const int32_t parent = s.One("flying_enemy_spawn_parent");
    // With a count of 8 it would have something to release at each of the eight marks from step
    // 180 to step 2700, so making nothing is not owed to a draw of zero.
    s.Set(parent, "spawn_count", RValue(8.0));
    s.h.Step(3000);
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
    EXPECT_EQ(s.h.ErrorOutput(), "");
    for (int32_t flyer : kEveryFlyer) EXPECT_EQ(s.h.InstanceCount(flyer), 0) << flyer;
}

// The release uses the spawner's enemy variable as it stands, so an index without an object fails
// at the moment of release and stops the run.
TEST(FlyerSpawners, AnEnemyThatNamesNoObjectIsAScriptError) {
    Scene s;
    const int32_t sp = s.Make(asset::flying_enemy_spawn_haldrevin_left, 150, 40);
    s.Set(sp, "enemy", RValue(7777.0));
    s.Set(sp, "spawn_count", RValue(1.0));
    // One above the release mark of 180, so the next step attempts the creation.
    s.Set(sp, "spawn_clock", RValue(181.0));
    s.h.Step();
    EXPECT_FALSE(s.h.Running());
    EXPECT_NE(s.h.ErrorOutput().find("Creating instance for non-existing object: 7777"), std::string::npos)
        << s.h.ErrorOutput();
}

// ---- the roost ----------------------------------------------------------------------------------

// The take-off: the player's box less than 100 pixels from the roost's, whatever side.
TEST(FlyerRoost, PerchedUntilThePlayerComesWithin100PixelsThenFliesOffItsWay) {
    for (const auto& [roost, flyer] : {std::pair{asset::obj_haldrevin_roost_r, asset::obj_haldrevin_small_r},
                                       std::pair{asset::obj_haldrevin_roost_l, asset::obj_haldrevin_small_l}}) {
        Scene s;
        s.SetGlobal("health_amt", RValue(6.0));
        // One roost of either side goes through the same steps, and each must release the small
        // flyer of its own facing.
        const int32_t r = s.Make(roost, 250, kChestY);
        // Left of the roost, its box exactly 100 pixels from the roost's.
        const int32_t p = s.Make(asset::obj_player, 100, kPlayerY, -400);
        // Measured between the two boxes, not the origins, so the test asks the runtime for the
        // gap instead of working it out from the sprites.
        const double gap = real(s.h.CallAs(r, "distance_to_object", {RValue(static_cast<double>(asset::obj_player))}));
        // Shifts the player by the excess over 100. With a gap of 130, for example, it moves from
        // 100 to 130 and the gap becomes 100, which the next line confirms.
        s.Put(p, 100 + gap - 100, kPlayerY);
        ASSERT_EQ(real(s.h.CallAs(r, "distance_to_object", {RValue(static_cast<double>(asset::obj_player))})), 100);
        // At exactly 100 it stays perched for 30 steps: the limit itself is not within reach.
        s.h.Step(30);
        EXPECT_TRUE(s.Alive(r));
        EXPECT_EQ(s.Num(r, "x"), 250);
        EXPECT_EQ(s.Num(r, "y"), kChestY);
        EXPECT_EQ(s.Num(r, "pickup"), asset::obj_rubie_5);
        EXPECT_EQ(s.Global("health_amt"), 6);
        // One pixel nearer makes the gap 99, and the take-off follows in a single step.
        s.Put(p, s.Num(p, "x") + 1, kPlayerY);
        s.h.Step();
        EXPECT_FALSE(s.Alive(r));
        ASSERT_EQ(s.h.InstanceCount(flyer), 1) << roost;
        // The flyer is a new instance with its own id, found through its object. It stands at the
        // roost's place because it has not moved yet in the step that made it.
        const int32_t f = static_cast<int32_t>(real(s.h.CallBuiltin("instance_find", {RValue(flyer), RValue(0.0)})));
        EXPECT_EQ(s.Num(f, "x"), 250);
        EXPECT_EQ(s.Num(f, "y"), kChestY);
        EXPECT_EQ(s.Num(f, "depth"), -300);
        // The roost goes without a puff, which tells a take-off from a death.
        EXPECT_EQ(s.Count(asset::obj_enemy_destroyed), 0u);
    }
}

// No player is made here, so the take-off stays out of the way and a roost that vanishes was
// killed.
TEST(FlyerRoost, DiesOnItsPerchToTheSwordBombAndBlast) {
    struct Case {
        const char* name;
        int32_t weapon;
        double x, y;
        bool attack, grounded;
        std::vector<double> puffDepths;
        bool fuse;
    };
    // Each puff comes with a drop, so the blast's two puffs at depths -2000 and -200 also mean two
    // drops. The bomb in flight lies 25 to the right and 25 below the roost.
    const Case cases[] = {
        {"the sword", asset::obj_player_attack, 238, 120, true, false, {-200}, false},
        {"the sword at rest", asset::obj_player_attack, 238, 120, false, false, {}, false},
        {"a bomb in flight within 30", asset::obj_item_bomb, 275, 125, false, false, {-200}, true},
        {"a landed bomb", asset::obj_item_bomb, 250, 100, false, true, {}, false},
        {"the blast", asset::obj_bomb_radius, 250, 130, false, false, {-2000, -200}, false},
    };
    for (const Case& c : cases) {
        Scene s;
        const int32_t r = s.Make(asset::obj_haldrevin_roost_l, 250, 100);
        s.SetGlobal("attack", RValue(c.attack));
        s.SetGlobal("bomb_grounded", RValue(c.grounded));
        const int32_t w = s.Make(c.weapon, c.x, c.y, -100);
        // The bomb's own grounded variable has to be given too, because its Create has been taken
        // out. It is kept equal to the global.
        if (c.weapon == asset::obj_item_bomb) s.Set(w, "grounded", RValue(c.grounded));
        s.h.Step();
        std::vector<double> depths;
        for (int32_t id : s.All("obj_enemy_destroyed")) depths.push_back(s.Num(id, "depth"));
        // Sorted so that the comparison does not depend on the order in which the puffs are
        // listed.
        std::sort(depths.begin(), depths.end());
        EXPECT_EQ(depths, c.puffDepths) << c.name;
        EXPECT_EQ(s.Count(asset::obj_rubie_5), c.puffDepths.size()) << c.name;
        EXPECT_EQ(s.Alive(r), c.puffDepths.empty()) << c.name;
        EXPECT_EQ(s.Global("bomb_countdown"), c.fuse ? 0 : 100) << c.name;
        // Only a swinging sword leaves a hit spark. Bomb and blast kill without one.
        EXPECT_EQ(s.Count(asset::obj_hurt), c.weapon == asset::obj_player_attack && c.attack ? 1u : 0u) << c.name;
    }
}

// ---- the horizontal Selvorunai ------------------------------------------------------------------

// Every weapon glances off with one block spark on the weapon's edge on the player's facing side,
// at the Selvorunai's height; the shroud passes.
TEST(FlyerSelvorunai, DeflectsEveryWeaponButTheShroudAndNothingHarmsIt) {
    constexpr double fx = 200, fy = 100;
    struct Case {
        const char* name;
        // Pairs of an object and its place. The first one listed is the weapon whose edge must get
        // the spark.
        std::vector<std::pair<int32_t, std::pair<double, double>>> weapons;
        bool attack, grounded;
        double facing;
        bool deflected;
    };
    // Builds the nested pairs with their types deduced, which keeps the table below readable.
    const auto at = [](int32_t o, double x, double y) { return std::pair{o, std::pair{x, y}}; };
    // The glove is deflected here without the attack flag, as it also kills small flyers without
    // it. With the blast and the beam together there is still one spark, placed on the blast's
    // edge.
    const Case cases[] = {
        {"the sword facing right", {at(asset::obj_player_attack, fx - 12, fy + 20)}, true, false, 1, true},
        {"the sword facing left", {at(asset::obj_player_attack, fx - 12, fy + 20)}, true, false, -1, true},
        {"the sword at rest", {at(asset::obj_player_attack, fx - 12, fy + 20)}, false, false, 1, false},
        {"a bomb in flight", {at(asset::obj_item_bomb, fx, fy)}, false, false, 1, true},
        {"a landed bomb", {at(asset::obj_item_bomb, fx, fy)}, false, true, 1, false},
        {"the blast", {at(asset::obj_bomb_radius, fx, fy)}, false, false, -1, true},
        {"the beam", {at(asset::obj_magic_sword_hurt, fx, fy)}, false, false, 1, true},
        {"the glove", {at(asset::obj_player_power_glove_attack, fx - 12, fy + 20)}, false, false, -1, true},
        {"the shroud", {at(asset::obj_shroud_throwable, fx, fy + 16)}, false, false, 1, false},
        {"the blast and the beam", {at(asset::obj_bomb_radius, fx, fy), at(asset::obj_magic_sword_hurt, fx, fy)},
         false, false, 1, true},
    };
    for (const Case& c : cases) {
        Scene s(Room(kRoom, true));
        s.Player();
        s.SetGlobal("attack", RValue(c.attack));
        s.SetGlobal("bomb_grounded", RValue(c.grounded));
        s.SetGlobal("flipped", RValue(c.facing));
        s.SetGlobal("bell_timer", RValue(400.0));  // it hangs where it is made
        const int32_t f = s.Make(asset::obj_selvorunai_r, fx, fy, -200);
        std::vector<int32_t> weapons;
        // The ids keep the order of the table, so weapons[0] is the first listed.
        for (const auto& [object, pos] : c.weapons) weapons.push_back(s.Make(object, pos.first, pos.second, -100));
        s.h.Step();
        EXPECT_TRUE(s.Alive(f)) << c.name;
        EXPECT_EQ(s.Count(asset::obj_enemy_destroyed), 0u) << c.name;
        const std::vector<int32_t> blocks = s.All("obj_block_fx");
        // One spark at most, however many weapons touch it in the step.
        ASSERT_EQ(blocks.size(), c.deflected ? 1u : 0u) << c.name;
        EXPECT_EQ(s.Voices(asset::snd_block), c.deflected ? 1u : 0u) << c.name;
        if (c.deflected) {
            EXPECT_EQ(s.Num(blocks[0], "x"), s.Num(weapons[0], c.facing < 0 ? "bbox_left" : "bbox_right")) << c.name;
            EXPECT_EQ(s.Num(blocks[0], "y"), fy) << c.name;
            EXPECT_EQ(s.Num(blocks[0], "depth"), -205) << c.name;
        }
        // Unlike the small flyers, it does not set off a bomb in flight: the countdown stays at
        // 100 in every case.
        EXPECT_EQ(s.Global("bomb_countdown"), 100) << c.name;
        // The sprite stays 91 through a deflection.
        EXPECT_EQ(s.Num(f, "sprite_index"), 91) << c.name;
    }
}

// With no player it flies its facing way at 2 pixels a step and down at 2, facing that way in
// its one sprite; the bell holds it in the air with its frames standing.
TEST(FlyerSelvorunai, CruisesItsFacingWayDownwardAndTheBellHoldsIt) {
    for (const double facing : {1.0, -1.0}) {
        Scene s(Room());
        // Each facing has an object of its own, and the sign picks between them.
        const int32_t f = s.Make(facing > 0 ? asset::obj_selvorunai_r : asset::obj_selvorunai_l, 200, 100, -200);
        s.h.Step();
        EXPECT_EQ(s.Num(f, "image_xscale"), facing);
        EXPECT_EQ(s.Num(f, "hspeed"), 2 * facing);
        EXPECT_EQ(s.Num(f, "vspeed"), 2);
        EXPECT_EQ(s.Num(f, "x"), 200 + 2 * facing);
        EXPECT_EQ(s.Num(f, "y"), 102);
        EXPECT_EQ(s.Num(f, "sprite_index"), 91);
        EXPECT_FLOAT_EQ(static_cast<float>(s.Num(f, "image_speed")), 0.1f);
        // The bell starts only after one free step, so the place it must hold is (202, 102) or
        // (198, 102) and not the place of creation.
        s.SetGlobal("bell_timer", RValue(50.0));
        s.h.Step();
        EXPECT_EQ(s.Num(f, "x"), 200 + 2 * facing) << facing;
        EXPECT_EQ(s.Num(f, "y"), 102) << facing;
        EXPECT_EQ(s.Num(f, "image_speed"), 0) << facing;
    }
}

// It strikes for 1 in either mode, at most every 80 steps, under the bell and through the
// cloak; bread does not draw it.
TEST(FlyerSelvorunai, StrikesFor1Every80StepsThroughTheBellTheCloakAndBread) {
    for (bool hero : {false, true}) {
        Scene s(Room(kRoom, true));
        s.Player();
        s.SetGlobal("hero_mode", RValue(hero));
        // These two would keep a small flyer from biting at all. The bell of 400 outlasts the 170
        // steps.
        s.SetGlobal("mc_clock", RValue(300.0));
        s.SetGlobal("bell_timer", RValue(400.0));
        s.Make(asset::obj_item_bread, 300, 30, -200);
        const int32_t f = s.Make(asset::obj_selvorunai_l, kPlayerX, kChestY, -200);
        std::vector<int> strikes;
        double health = 6;
        // 170 steps take in the strikes at 1, 81 and 161 and end long before a fourth at 241.
        for (int step = 1; step <= 170; ++step) {
            s.Put(f, kPlayerX, kChestY);
            s.SetGlobal("mc_clock", RValue(300.0));
            s.h.Step();
            // Compared with the last value seen, so each loss is measured by itself. It is 1 even
            // in hero mode, where a small flyer takes 2.
            if (s.Global("health_amt") != health) {
                EXPECT_EQ(health - s.Global("health_amt"), 1) << hero;
                health = s.Global("health_amt");
                strikes.push_back(step);
            }
            // Held by the bell and not drawn by the bread: either motion would give it a speed.
            ASSERT_EQ(s.Num(f, "speed"), 0) << step;
        }
        EXPECT_EQ(strikes, (std::vector<int>{1, 81, 161})) << hero;
        // Still 20 nine steps after the last strike.
        EXPECT_EQ(s.Global("hurtClock"), 20);
    }
}

// The faults it must not carry: 1,000 steps on its course among every weapon at once.
TEST(FlyerSelvorunai, RunsAThousandStepsAmongEveryWeaponWithoutAnError) {
    Scene s(Room(kRoom, true));
    s.Player();
    s.SetGlobal("attack", RValue(true));
    // Seven kinds of object at seven places each, from x 20 to x 380, all on the line of the
    // player's chest.
    for (int32_t w : {asset::obj_player_attack, asset::obj_item_bomb, asset::obj_bomb_radius, asset::obj_magic_sword_hurt,
                      asset::obj_player_power_glove_attack, asset::obj_shroud_throwable, asset::obj_item_bread})
        for (double x = 20; x < 384; x += 60) s.Make(w, x, kChestY, -100);
    s.Make(asset::obj_selvorunai_r, 40, 60, -200);
    s.Make(asset::obj_selvorunai_l, 300, 150, -200);
    s.h.Step(1000);
    // An error stops the run, so Running is checked first and prints the error text if it fails.
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
    EXPECT_EQ(s.h.ErrorOutput(), "");
    // Both are still there after 1000 steps, so neither the weapons nor the room's edges remove
    // them.
    EXPECT_EQ(s.Count(asset::obj_selvorunai_r) + s.Count(asset::obj_selvorunai_l), 2u);
    EXPECT_EQ(s.Count(asset::obj_enemy_destroyed), 0u);
    // Bread lies about, yet each flies its course at 2 pixels a step.
    for (const char* object : {"obj_selvorunai_r", "obj_selvorunai_l"})
        EXPECT_EQ(std::abs(s.Num(s.One(object), "hspeed")), 2) << object;
}

// ---- the walking Selvorunai ---------------------------------------------------------------------

// On a floor along y = 224 (its box rests with its origin at y 216), a wall of solid blocks from
// x 200 and a turn marker from x 150.
TEST(FlyerWalker, FallsWalksAPixelAStepAndTurnsAtWallsAndWithAPlayerAtMarkers) {
    // The same room is walked with and without a player, because the marker counts only when a
    // player exists.
    for (bool player : {false, true}) {
        GameSetup setup = Room(kRoom, false, true);
        // Three blocks at y 176, 192 and 208 stand directly on the floor at 224.
        for (int32_t y = 176; y < 224; y += 16) setup.rooms[kRoom].push_back({200, y, "obj_solid"});
        setup.rooms[kRoom].push_back({150, 200, "obj_turn_marker"});
        Scene s(setup);
        // The player is placed away from the walker's path. Its Create has been taken out, so its
        // mc_clock is set by hand.
        if (player) s.Set(s.Make(asset::obj_player, 20, 100, -400), "mc_clock", RValue(0.0));
        const int32_t w = s.Make(asset::obj_selvorunai_vert_r, 100, 150, -200);
        // The right-walking object starts with a facing of -1 and has 1 after its first step.
        EXPECT_EQ(s.Num(w, "flipped"), -1);
        std::vector<double> xs;
        for (int i = 0; i < 120; ++i) {
            s.h.Step();
            xs.push_back(s.Num(w, "x"));
            if (i == 0) {
                EXPECT_EQ(s.Num(w, "flipped"), 1);
            }
        }
        EXPECT_EQ(s.Num(w, "y"), 216);
        EXPECT_EQ(xs[9] - xs[0], 9);
        // The walker goes right first, so its largest x is the turning point. Without a player
        // that is 192, whose right edge 199 touches the wall at 200. With one it is 143, whose
        // right edge reaches the marker at 150.
        const double turn = *std::max_element(xs.begin(), xs.end());
        // The marker's box starts at x 150, the walker's 8 left of its origin and 7 right.
        EXPECT_EQ(turn, player ? 143 : 192) << player;
        EXPECT_EQ(s.Num(w, "flipped"), -1) << player;
        // Back one pixel a step from the last step it stood at the turn: the wall stops it for the
        // step it is met, a marker turns it within the step.
        const auto last = std::find(xs.rbegin(), xs.rend(), turn).base() - 1;
        // If that entry were index 92 of 0 to 119, 27 steps would have followed and x would be 192
        // - 27 = 165.
        EXPECT_EQ(xs.back(), turn - static_cast<double>(xs.end() - 1 - last)) << player;
        EXPECT_EQ(std::count(xs.begin(), xs.end(), turn), player ? 1 : 2) << player;
        EXPECT_EQ(s.h.ErrorOutput(), "") << player;
    }
}

// Off the ground it falls faster by 0.3 a step up to 4 pixels a step, and lands on the floor.
TEST(FlyerWalker, FallsFasterByThreeTenthsAStepUpToFour) {
    Scene s(Room(kRoom, false, true));
    const int32_t w = s.Make(asset::obj_selvorunai_vert_r, 100, 20, -200);
    std::vector<double> speeds;
    for (int i = 0; i < 16; ++i) {
        s.h.Step();
        // Rounded to tenths because repeated sums of 0.3 are not exact in binary.
        speeds.push_back(std::round(s.Num(w, "vspd") * 10) / 10);
    }
    // The fourteenth step would give 4.2 and is held at 4. These 16 steps fall about 39 pixels
    // from y 20, so the floor plays no part yet.
    EXPECT_EQ(speeds, (std::vector<double>{0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 2.1, 2.4, 2.7, 3.0, 3.3, 3.6, 3.9, 4, 4, 4}));
    // At 4 a step, 60 steps could cover 240 pixels, more than the rest of the way down to the
    // resting place at y 216.
    s.h.Step(60);
    EXPECT_EQ(s.Num(w, "y"), 216);
}

// It strikes the player it walks into for 1 (2 in hero mode), stands there while it touches and
// strikes again 45 steps later.
TEST(FlyerWalker, StrikesThePlayerItMeetsAndStandsThere) {
    for (bool hero : {false, true}) {
        Scene s(Room(kRoom, true, true));
        s.SetGlobal("hero_mode", RValue(hero));
        const int32_t p = s.Make(asset::obj_player, kPlayerX, 224, -400);
        // The player's events are taken out, so this variable is given by hand, as in the turning
        // test.
        s.Set(p, "mc_clock", RValue(0.0));
        // Starts 16 pixels to the right of where it will stop and walks left into the player.
        const int32_t w = s.Make(asset::obj_selvorunai_vert_l, 130, 216, -200);
        std::vector<int> strikes;
        double health = 6;
        // At a pixel a step it gets there after about 16 steps, so 80 steps hold the first strike
        // and the one 45 later but not a third.
        for (int step = 1; step <= 80; ++step) {
            s.h.Step();
            if (s.Global("health_amt") != health) {
                // The walking kind does follow hero mode, unlike the one that flies level: 6
                // becomes 4 and then 2.
                EXPECT_EQ(health - s.Global("health_amt"), hero ? 2 : 1);
                health = s.Global("health_amt");
                strikes.push_back(step);
            }
        }
        ASSERT_EQ(strikes.size(), 2u) << hero;
        EXPECT_EQ(strikes[1] - strikes[0], 45) << hero;
        // Its box's left edge (8 left of its origin) on the body's right edge, x 106.
        EXPECT_EQ(s.Num(w, "x"), 114) << hero;
        EXPECT_EQ(s.Global("hurtClock"), 20);
    }
}

// Weapons glance off (the glove passes); a bomb in flight is set off on every step it touches;
// the removal marker ends the walker, yet that step's strike and deflection still happen.
TEST(FlyerWalker, DeflectsWeaponsSetsOffBombsAndGoesAtTheRemovalMarker) {
    // deflected means one block spark with its sound, and fuse means that the countdown is brought
    // to 0.
    struct Case {
        const char* name;
        int32_t weapon;
        double x, y;
        bool attack;
        bool deflected, fuse;
    };
    // The shroud and the glove are the reverse of the horizontal Selvorunai's cases: here the
    // shroud is deflected and the glove passes.
    const Case cases[] = {
        {"the sword", asset::obj_player_attack, 288, 236, true, true, false},
        {"the sword at rest", asset::obj_player_attack, 288, 236, false, false, false},
        {"the beam", asset::obj_magic_sword_hurt, 300, 216, false, true, false},
        {"the blast", asset::obj_bomb_radius, 300, 216, false, true, false},
        {"a bomb in flight", asset::obj_item_bomb, 300, 216, false, true, true},
        {"the shroud", asset::obj_shroud_throwable, 300, 232, false, true, false},
        {"the glove", asset::obj_player_power_glove_attack, 288, 236, false, false, false},
    };
    for (const Case& c : cases) {
        Scene s(Room(kRoom, true, true));
        s.SetGlobal("attack", RValue(c.attack));
        const int32_t w = s.Make(asset::obj_selvorunai_vert_r, 300, 216, -200);
        s.Make(c.weapon, c.x, c.y, -100);
        for (int step = 0; step < 3; ++step) {
            // Undoes the pixel it walked, so the contact lasts through all three steps.
            s.Put(w, 300, 216);
            // Refilled before each step to show that the bomb is set off on every step of contact
            // and not only on the first.
            s.SetGlobal("bomb_countdown", RValue(50.0));
            s.h.Step();
            EXPECT_EQ(s.Global("bomb_countdown"), c.fuse ? 0 : 50) << c.name << " step " << step;
        }
        // Counted after three steps of contact, and still only one spark and one sound.
        EXPECT_EQ(s.Count(asset::obj_block_fx), c.deflected ? 1u : 0u) << c.name;
        EXPECT_EQ(s.Voices(asset::snd_block), c.deflected ? 1u : 0u) << c.name;
        EXPECT_TRUE(s.Alive(w)) << c.name;
    }

    // Player, marker, blast and walker all overlap here, so one step has to settle a strike, a
    // deflection and the removal together.
    Scene s(Room(kRoom, true, true));
    const int32_t p = s.Make(asset::obj_player, kPlayerX, 224, -400);
    s.Set(p, "mc_clock", RValue(0.0));
    s.Make(kRemovalMarker, 104, 208);
    s.Make(asset::obj_bomb_radius, 110, 216, -100);
    const int32_t w = s.Make(asset::obj_selvorunai_vert_l, 110, 216, -200);
    // A single step, since the order within it is what counts: the walker is gone at its end, yet
    // health is down to 5 and the block spark exists.
    s.h.Step();
    EXPECT_FALSE(s.Alive(w));
    EXPECT_EQ(s.Global("health_amt"), 5);
    EXPECT_EQ(s.Count(asset::obj_block_fx), 1u);
    // The marker removes it without the puff that a killed flyer leaves.
    EXPECT_EQ(s.Count(asset::obj_enemy_destroyed), 0u);
}

}  // namespace
}  // namespace flyerstest
