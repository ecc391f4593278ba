// The townsfolk in scenario rooms: the walking parent's mover over the terrain, the talk with its
// lock and re-arm, the pose cycle, pacing and the turn marker, the deflection of the player's
// weapons, the decision tables of the blacksmith, the lady, the duke, the baker, Nessaly, the
// water lady and the fairies, and the health follow-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game/town_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace townsfolktest {
namespace {

// Each test builds a fresh Scene from a Town setup (placed instances, starting globals, options),
// makes or finds the people and items under test, often lays a strike box over one of them, steps
// the game, then reads instance variables and globals back. Timings are counted in single steps,
// so an added or moved Step call shifts the expectations after it. A cutscene freezes the people,
// so a test ends it with EndCutscene before it counts a lock or looks at what the talk left
// behind. The names bound here serve the probe below, which the duke's test puts in place of his
// cutscene.
ZSC_DEFINE_GLOBAL(g_gametest_prastevin_capture, "prastevin_capture");
ZSC_DEFINE_GLOBAL(g_gametest_capture_seen, "gametest_capture_seen");
ZSC_DEFINE_FUNCTION(f_gametest_instance_deactivate_all, "instance_deactivate_all");

// The duke's cutscene as a probe: what the capture flag held when it was made.
ZSC_EVENT(gametest_capture_probe, Create, 0) {
    // The copy is taken in Create, the moment the cutscene comes into being. A talk that raised
    // the flag only after making its cutscene would leave false here, and the duke's test would
    // fail.
    global(g_gametest_capture_seen) = global(g_gametest_prastevin_capture).get();
    // With true the caller itself is spared, so the probe stays active while everything else, the
    // duke included, is frozen as under a cutscene. The test has to reactivate the instances
    // before it can read the duke.
    call(f_gametest_instance_deactivate_all, true);
}

using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

// The key codes of letters equal their uppercase character codes. X swings the sword and Z
// dismisses the not-enough-money box.
constexpr int32_t vk_x = 88, vk_z = 90;

// ---- The mover ---------------------------------------------------------------------------------

TEST(TownsfolkMover, SidewaysOverTheTerrain) {
    // One walker makes one step with the given hspd. The expectations are its place, the speed
    // left to it and gametest_user0, which reaches 1 where the wall stops it and stays 0 over
    // steps and slopes. With floor false the terrain pieces alone carry the walker.
    struct Case {
        const char* name;
        std::vector<ScenarioInstance> terrain;
        bool floor;
        double startX, hspd;
        double x, y, hspdAfter, user0;
    };
    const double nan = std::nan("");
    // The walker's mask runs from x - 8 to x + 7. Against the wall at 109 with hspd 3 it gets one
    // pixel, to x 101, where its right edge is 108. A rise of one pixel is climbed at a cost of
    // 0.5 speed: hspd 2 still covers two pixels to x 102, y drops from 200 to 199, and 1.5
    // remains. A rise of two pixels blocks. A fall of one pixel is followed down at no cost, from
    // (115, 200) to (118, 201) with hspd still 3.
    const std::vector<Case> cases = {
        {"half a pixel right", {}, true, 100, 0.5, 100, 200, 0.5, 0},
        {"half a pixel left", {}, true, 100, -0.5, 100, 200, -0.5, 0},
        {"a wall two pixels high", {{109, 198, "obj_solid"}}, true, 100, 3, 101, 200, 3, 1},
        {"a one-pixel step right", {{108, 199, "obj_solid"}}, true, 100, 1, 101, 199, 0.5, 0},
        {"a one-pixel step left", {{76, 199, "obj_solid"}}, true, 100, -1, 99, 199, -0.5, 0},
        {"a slope rise of one pixel", {{108, 199, "obj_slope"}}, true, 100, 2, 102, 199, 1.5, 0},
        {"a slope rise of two pixels", {{108, 198, "obj_slope"}}, true, 100, 2, 100, 200, 2, 0},
        // Standing on the edge of one slope block, the next one a pixel lower.
        {"a slope falling away", {{92, 200, "obj_slope"}, {116, 201, "obj_slope"}}, false, 115, 3, 118, 201, 3, 0},
        {"a speed that is not a number", {}, true, 100, nan, 100, 200, nan, 0},
    };
    for (const Case& c : cases) {
        std::vector<ScenarioInstance> room = c.terrain;
        room.push_back({static_cast<int32_t>(c.startX), kFloorY, "gametest_walker"});
        // Both counters start at 0 in every scene, so a count belongs to one case and cannot carry
        // over from the case before.
        Scene s(Town(room, {{"gametest_user0", RValue(0.0)}, {"gametest_user1", RValue(0.0)}}, {.floor = c.floor}));
        const int32_t w = s.One("gametest_walker");
        s.Set(w, "hspd", RValue(c.hspd));
        s.h.Step();
        EXPECT_TRUE(s.h.Running()) << c.name << s.h.ErrorOutput();
        EXPECT_EQ(s.Num(w, "x"), c.x) << c.name;
        EXPECT_EQ(s.Num(w, "y"), c.y) << c.name;
        // NaN compares unequal to everything, itself included, so EXPECT_EQ could never pass for
        // that case. The x and y checks above matter more there: a NaN speed must not leak into
        // the position.
        if (std::isnan(c.hspdAfter)) {
            EXPECT_TRUE(std::isnan(s.Num(w, "hspd"))) << c.name;
        } else {
            EXPECT_EQ(s.Num(w, "hspd"), c.hspdAfter) << c.name;
        }
        EXPECT_EQ(s.Global("gametest_user0"), c.user0) << c.name;
        // No sideways move may count as a vertical stop, not even the one that follows the falling
        // slope down a pixel.
        EXPECT_EQ(s.Global("gametest_user1"), 0) << c.name;
    }
}

// Two walkers share each scene. The one at x 100 falls from 150 onto a ground piece whose top is
// at 180, and the one at x 200 rises from 150 towards a piece placed at 100. Both feed the same
// counter gametest_user1, so the expected totals are sums over the two.
TEST(TownsfolkMover, FallsOntoEveryGroundKindAndOnlyASolidBlockStopsARise) {
    for (const char* ground : {"obj_solid", "obj_slope_b", "obj_platform", "obj_slope", "obj_moving_platform",
                               "obj_ladder_end"}) {
        Scene s(Town({{92, 180, ground}, {200, 150, "gametest_walker"}, {192, 100, ground}, {100, 150, "gametest_walker"}},
                     {{"gametest_user0", RValue(0.0)}, {"gametest_user1", RValue(0.0)}}, {.floor = false}));
        const std::vector<int32_t> walkers = s.All("gametest_walker");
        ASSERT_EQ(walkers.size(), 2u);
        // The walkers are told apart by x, so the test does not depend on the order in which All
        // returns them.
        const int32_t faller = s.Num(walkers[0], "x") == 100 ? walkers[0] : walkers[1];
        const int32_t riser = faller == walkers[0] ? walkers[1] : walkers[0];
        // A moving platform would carry its surface away during the eight steps below and spoil
        // the fixed heights. Both platforms are stripped of speed and gravity and put back on
        // their starting points, so that the tops are at 180 and 100 as for the other kinds.
        if (std::string(ground) == "obj_moving_platform") {
            for (const int32_t p : s.All(ground)) {  // held still: no drive, no gravity
                s.Set(p, "hspd", RValue(0.0));
                s.Set(p, "phspd", RValue(0.0));
                s.Set(p, "S_GRAVITY", RValue(0.0));
                s.Set(p, "vspd", RValue(0.0));
                s.Set(p, "x", RValue(s.Num(p, "xstart")));
                s.Set(p, "y", RValue(s.Num(p, "ystart")));
            }
        }
        // Height and speed are written right before the measured step, so the fall starts from
        // exactly 150 whatever happened while the scene was set up.
        s.Set(faller, "y", RValue(150.0));
        s.Set(faller, "vspd", RValue(4.2));
        s.Set(riser, "y", RValue(150.0));
        s.Set(riser, "vspd", RValue(-3.0));
        s.h.Step();
        // A speed of 4.2 moves four whole pixels, 150 to 154.
        EXPECT_EQ(s.Num(faller, "y"), 154) << ground;
        // Up through anything but a solid block; a solid block holds it with its head below.
        const bool solid = std::string(ground) == "obj_solid";
        // With vspd -3 the free riser gets all three pixels, to 147. Under the solid block it gets
        // two, to 148, because the third would put its head into the block.
        EXPECT_EQ(s.Num(riser, "y"), solid ? 148 : 147) << ground;
        // The blocked riser accounts for this one count. The faller is still in the air and has
        // added nothing.
        EXPECT_EQ(s.Global("gametest_user1"), solid ? 1 : 0) << ground;
        // The riser is stopped here because under a solid block it would hit again in every step
        // and inflate the shared counter that the landing check reads.
        s.Set(riser, "vspd", RValue(0.0));
        s.h.Step(6);
        // Six more steps of four pixels: 154 + 24 = 178. The fraction is not carried from step to
        // step. Seven steps of 4.2 would add up to 29.4 and reach 179, but the faller has made 28
        // pixels.
        EXPECT_EQ(s.Num(faller, "y"), 178) << ground;
        s.h.Step();
        // Two pixels of the four, onto the ground: standing on it, the speed as it was.
        EXPECT_EQ(s.Num(faller, "y"), 180) << ground;
        EXPECT_EQ(s.Num(faller, "vspd"), 4.2) << ground;
        // The landing adds exactly one: 1 + 1 under the solid block, 0 + 1 for the other kinds.
        EXPECT_EQ(s.Global("gametest_user1"), solid ? 2 : 1) << ground;
        s.h.Step();
        // Although vspd is still 4.2, a step taken on the ground must not push the walker into it.
        EXPECT_EQ(s.Num(faller, "y"), 180) << ground;
        EXPECT_TRUE(s.Flag(faller, "on_ground")) << ground;
    }
}

// ---- The talk ----------------------------------------------------------------------------------

TEST(TownsfolkTalk, OneCutscenePerStrikeThenLockedForSixtyOfItsOwnStepsAfterIt) {
    // health_event is false so that the water lady's follow-up, due when her alarm reads 30, makes
    // nothing in the middle of the 60 steps counted below.
    Scene s(Town({{300, 100, "obj_player"}, {150, kFloorY, "obj_npc_water_lady"}}, {{"health_event", RValue(false)}}));
    const int32_t lady = s.One("obj_npc_water_lady");
    // The second argument false lays the box over her without raising the attack global. Three
    // steps of plain overlap must start nothing and must not lock her either. Setting attack
    // afterwards, with the box untouched, is what starts the talk.
    s.Strike(lady, false);
    s.h.Step(3);
    EXPECT_EQ(s.Cutscene(), -1);
    EXPECT_FALSE(s.Flag(lady, "triggered"));
    s.SetGlobal("attack", RValue(true));
    s.h.Step();
    EXPECT_EQ(s.CutsceneName(), "cs_quenvelt_map3_1");
    // Frozen while the cutscene plays: her alarm stands.
    s.h.Step(25);
    EXPECT_FALSE(s.Active(lady));
    s.EndCutscene();
    EXPECT_TRUE(s.Flag(lady, "triggered"));
    // After 25 steps under the cutscene the alarm still reads its full 60, so the lock is measured
    // from the end of the talk and not from its start.
    EXPECT_EQ(s.Alarm(lady), 60);
    // The box still lies over her and the player still attacks: nothing for 59 steps.
    for (int i = 1; i < 60; ++i) {
        s.h.Step();
        ASSERT_EQ(s.Cutscene(), -1) << i;
        EXPECT_EQ(s.Alarm(lady), 60 - i) << i;
    }
    // The 60th step both ends the lock and starts the next talk. The alarm runs out before her
    // Step is processed, so the strike that still lies over her is answered at once, without a
    // free step in between.
    s.h.Step();
    EXPECT_EQ(s.CutsceneName(), "cs_quenvelt_map3_1");
}

TEST(TownsfolkTalk, TheRealSwordStartsATalk) {
    Scene s(Town({{116, kFloorY, "obj_npc_water_lady"}}, {{"swordtype", RValue(1.0)}, {"free_fisherman", RValue(true)}},
                 {.standIn = false}));
    // The player stands 16 pixels to the left of the lady at 116, near enough for the swing to
    // reach her.
    s.Standing(100, kFloorY);
    EXPECT_EQ(s.Cutscene(), -1);
    s.Tap(vk_x);
    // The player mirrors its swing into the global at the start of its next Step, after hers.
    s.h.Step();
    EXPECT_EQ(s.Cutscene(), -1);
    s.h.Step();
    // free_fisherman is true here, which selects the second of her two cutscenes. The other tests
    // of her talk see the first.
    ASSERT_EQ(s.CutsceneName(), "cs_quenvelt_map3_2");
    const int32_t cs = s.Cutscene();
    EXPECT_EQ(s.Num(cs, "x"), s.Global("view_center_x"));
    EXPECT_EQ(s.Num(cs, "y"), s.Global("view_center_y"));
    EXPECT_EQ(s.Num(cs, "depth"), -10);
}

// ---- The pose cycle, pacing and the turn marker -------------------------------------------------

TEST(TownsfolkPoses, TheFirstAlternatePoseAfter241StepsThenPOfEveryQ) {
    // pose is the number displayClock is loaded with when an alternate pose begins, and whole is
    // the distance in steps from the start of one pose to the start of the next.
    struct Case {
        int32_t object;
        double pose, whole;
    };
    for (const Case& c : {Case{asset::obj_npc_duke_prastevin, 250, 500}, Case{asset::obj_npc_bastrel_blacksmith, 180, 480},
                          Case{asset::obj_npc_nessaly, 180, 240}, Case{asset::obj_npc_water_lady, 240, 480},
                          Case{asset::obj_npc_merchant, 180, 240}, Case{asset::obj_npc_olwenne, 250, 500},
                          Case{asset::obj_npc_tollivar, 250, 500}, Case{asset::obj_npc_lady_ivrenne, 180, 240},
                          Case{asset::obj_npc_seffridon, 250, 500}}) {
        Scene s(Town({}));
        const int32_t npc = s.Make(c.object, 180, kFloorY);
        int shown = 0;
        // The loop covers the 240 quiet steps and then one full cycle. For the duke, with 250 and
        // 500, it ends at step 740: his clock reads 249 at step 241, 1 at step 489 and 0 from step
        // 490 on.
        for (int step = 1; step <= 240 + static_cast<int>(c.whole); ++step) {
            s.h.Step();
            const bool alternate = s.Num(npc, "displayClock") > 0;
            if (step <= 240) {
                ASSERT_FALSE(alternate) << c.object << " step " << step;
            } else {
                shown += alternate;
            }
            if (step == 241) {
                // The clock is loaded and counted down once within the same step, so the first
                // value to be seen is pose - 1.
                EXPECT_EQ(s.Num(npc, "displayClock"), c.pose - 1) << c.object;
            }
        }
        // Counting from pose - 1 down to 1 gives pose - 1 steps with a positive clock, one fewer
        // than the number loaded.
        EXPECT_EQ(shown, c.pose - 1) << c.object;
        // The next cycle begins Q steps after the first.
        s.h.Step();
        EXPECT_EQ(s.Num(npc, "displayClock"), c.pose - 1) << c.object << " the second cycle";
        // The pose the Draw chose for the next frame.
        s.Set(npc, "displayClock", RValue(5.0));
        s.h.Step();
        EXPECT_NE(s.Num(npc, "sprite_index"), real(s.h.CallBuiltin("object_get_sprite", {RValue(c.object)})));
    }
}

TEST(TownsfolkPoses, ATurnMarkerHoldsTheAlternatePoseWhereTheCycleIsGated) {
    // held marks the people whose displayClock stands still while they touch a turn marker. The
    // blacksmith's clock runs on regardless.
    struct Case {
        const char* object;
        bool held;
    };
    for (const Case& c : {Case{"obj_npc_nessaly", true}, Case{"obj_npc_water_lady", true},
                          Case{"obj_npc_bastrel_blacksmith", false}}) {
        // The marker covers x 192 to 207, so an NPC placed at 200 overlaps it from the first step
        // on.
        Scene s(Town({{192, kFloorY - 16, "obj_turn_marker"}}));
        const int32_t npc = s.Make(s.h.Object(c.object), 200, kFloorY);
        // Step 241 begins the first alternate pose, so the clock is sampled with a pose just
        // started and the next 20 steps show whether it moves.
        s.h.Step(241);
        const double start = s.Num(npc, "displayClock");
        const double canDisplay = s.Num(npc, "canDisplay");
        s.h.Step(20);
        EXPECT_EQ(s.Num(npc, "displayClock"), c.held ? start : start - 20) << c.object;
        // The marker gates the pose and not the cycle: canDisplay loses 20 in 20 steps for all
        // three, also while displayClock is held.
        EXPECT_EQ(s.Num(npc, "canDisplay"), canDisplay - 20) << c.object;
        // Passing an object index instead of an instance id destroys every instance of that
        // object. With the marker gone, a held clock resumes from where it stood and loses 3 in 3
        // steps.
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::obj_turn_marker))});
        s.h.Step(3);
        EXPECT_EQ(s.Num(npc, "displayClock"), (c.held ? start : start - 20) - 3) << c.object;
    }
}

TEST(TownsfolkWalk, TurnsOncePerMarkerAndWalksOffAMarkerBeforeStanding) {
    for (const char* walker : {"obj_npc_duke_prastevin", "obj_npc_seffridon", "obj_npc_lady_ivrenne", "obj_npc_olwenne",
                               "obj_npc_tollivar"}) {
        // Markers at 40-55 and 200-215.
        Scene s(Town({{40, kFloorY - 16, "obj_turn_marker"}, {200, kFloorY - 16, "obj_turn_marker"}}));
        const int32_t npc = s.Make(s.h.Object(walker), 120, kFloorY);
        // A canDisplay this large keeps the alternate pose from coming up during the 340 steps. An
        // NPC in that pose would stop walking and upset the count of turns.
        s.Set(npc, "canDisplay", RValue(100000.0));
        std::vector<double> xs;
        int turns = 0;
        // The NPC sets out to the right at speed 1. Starting last at that value keeps the first
        // step from being counted as a turn.
        double last = 1;
        for (int i = 0; i < 340; ++i) {
            s.h.Step();
            const double h = s.Num(npc, "hspd");
            if (h != last) ++turns;
            last = h;
            xs.push_back(s.Num(npc, "x"));
        }
        // From 120 to the right marker (met at 193) and back to the left one (met at 63), then right
        // again: three turns in 340 steps, one per marker met.
        EXPECT_EQ(turns, 3) << walker;
        EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), 193) << walker;
        EXPECT_EQ(*std::min_element(xs.begin(), xs.end()), 63) << walker;

        // Standing pose on a marker: it walks on, turned back once, and stands once off it.
        s.Set(npc, "x", RValue(195.0));
        s.Set(npc, "hspd", RValue(1.0));
        s.Set(npc, "phspd", RValue(1.0));
        s.Set(npc, "reversed", RValue(false));
        // A clock of 150 outlasts the 12 steps recorded below, so the pose is wanted all the time
        // and any walking seen is the walk off the marker.
        s.Set(npc, "displayClock", RValue(150.0));
        std::vector<double> walk;
        for (int i = 0; i < 12; ++i) {
            s.h.Step();
            walk.push_back(s.Num(npc, "x"));
        }
        // The pose shows from the next frame; off the marker (x 192, its right edge 199) it stands.
        EXPECT_EQ(walk, (std::vector<double>{194, 193, 192, 192, 192, 192, 192, 192, 192, 192, 192, 192})) << walker;
    }
}

// ---- The deflection ----------------------------------------------------------------------------

TEST(TownsfolkDeflection, EachKindIsBlockedNearAndOnlyTheThrownOnesRemoved) {
    // dx and dy are offsets from Nessaly's own position at (200, kFloorY). blocked expects the
    // sound and the effect, and removed expects that the attack itself is gone afterwards.
    struct Case {
        const char* name;
        int32_t object;
        double dx, dy;
        bool grounded;
        bool blocked, removed;
    };
    // Nearness is tested on each axis by itself: a beam at (30, -30) is blocked although it is
    // about 42 pixels away in a straight line, while 31 on either axis is too far even with the
    // mask over her. The blast is judged by overlap. Beam, flying bomb and shroud vanish when
    // blocked, while blast and glove stay.
    const std::vector<Case> cases = {
        {"beam within 30 px", asset::obj_magic_sword_hurt, 30, -30, false, true, true},
        {"beam 31 px off with its mask over her", asset::obj_magic_sword_hurt, 0, -31, false, false, false},
        {"beam 31 px off sideways", asset::obj_magic_sword_hurt, -31, -10, false, false, false},
        {"bomb in flight", asset::obj_item_bomb, 20, -10, false, true, true},
        {"bomb at rest", asset::obj_item_bomb, 20, -10, true, false, false},
        {"blast over her", asset::obj_bomb_radius, 30, -10, false, true, false},
        {"blast apart", asset::obj_bomb_radius, 70, -10, false, false, false},
        {"glove", asset::obj_player_power_glove_attack, -30, 30, false, true, false},
        {"shroud", asset::obj_shroud_throwable, 10, -20, false, true, true},
        {"shroud 31 px off", asset::obj_shroud_throwable, 31, -20, false, false, false},
    };
    for (const Case& c : cases) {
        // The player is far off at (300, 100) and takes no part in the contact. It is there for
        // the facing, which decides the side of the effect. Audio is switched on so that the block
        // sound can be counted.
        Scene s(Town({{300, 100, "obj_player"}, {200, kFloorY, "obj_npc_nessaly"}}, {}, {.audio = true}));
        const int32_t attack = s.Make(c.object, 200 + c.dx, kFloorY + c.dy);
        // The resting state is held in a global and in the bomb's own variable, and both are set
        // so that they agree.
        s.SetGlobal("bomb_grounded", RValue(c.grounded));
        if (c.object == asset::obj_item_bomb) s.Set(attack, "grounded", RValue(c.grounded));
        // The edge is read before the step because a blocked beam, bomb or shroud no longer exists
        // after it.
        const double right = s.Num(attack, "bbox_right");
        s.h.Step();
        EXPECT_EQ(s.Voices(asset::snd_block), c.blocked ? 1u : 0u) << c.name;
        const std::vector<int32_t> fx = s.All("obj_block_fx");
        ASSERT_EQ(fx.size(), c.blocked ? 1u : 0u) << c.name;
        if (c.blocked) {
            // The player faces right: the attack's right edge, at her height.
            EXPECT_EQ(s.Num(fx[0], "x"), right) << c.name;
            EXPECT_EQ(s.Num(fx[0], "y"), kFloorY) << c.name;
            EXPECT_EQ(s.Num(fx[0], "depth"), -205) << c.name;
        }
        EXPECT_EQ(s.Active(attack), !c.removed) << c.name;
        if (c.object == asset::obj_bomb_radius && c.blocked) {
            // Blocked in every step it overlaps, with one effect at a time.
            s.h.Step(3);
            EXPECT_EQ(s.Count("obj_block_fx"), 1u) << c.name;
            EXPECT_TRUE(s.Active(attack)) << c.name;
        }
    }
}

TEST(TownsfolkDeflection, TheEffectStandsAtTheEdgeThePlayerFacesFromForEveryDeflector) {
    for (const char* who : {"obj_npc_nessaly", "obj_npc_duke_prastevin", "obj_npc_seffridon"}) {
        for (const double facing : {1.0, -1.0}) {
            Scene s(Town({{300, 100, "obj_player"}, {200, kFloorY, who}}));
            const int32_t npc = s.One(who);
            // The duke and Seffridon pace, so they are stopped to keep them at x 200 beside the
            // glove.
            s.Set(npc, "hspd", RValue(0.0));
            s.Set(npc, "phspd", RValue(0.0));
            s.SetGlobal("flipped", RValue(facing));
            const int32_t glove = s.Make(asset::obj_player_power_glove_attack, 190, 190);
            // As the deflection reads them: before the glove's first Draw mirrors it.
            const double left = s.Num(glove, "bbox_left"), right = s.Num(glove, "bbox_right");
            // If both edges were equal, the check below would pass for either facing and prove
            // nothing.
            ASSERT_NE(left, right);
            s.h.Step();
            const std::vector<int32_t> fx = s.All("obj_block_fx");
            ASSERT_EQ(fx.size(), 1u) << who << " " << facing;
            EXPECT_EQ(s.Num(fx[0], "x"), facing < 0 ? left : right) << who << " " << facing;
            EXPECT_EQ(s.Num(fx[0], "y"), kFloorY) << who;
        }
    }
}

TEST(TownsfolkDeflection, SeveralKindsInOneStepMakeOneEffectAndLoseEveryRemovableOne) {
    // With an effect already in the room no second one is made, so the count stays at 1 in both
    // rounds. The sound does not depend on that and plays once either way.
    for (const bool effectPresent : {false, true}) {
        Scene s(Town({{300, 100, "obj_player"}, {200, kFloorY, "obj_npc_nessaly"}}, {}, {.audio = true}));
        if (effectPresent) s.Make(asset::obj_block_fx, 20, 20);
        s.SetGlobal("bomb_grounded", RValue(false));
        const int32_t beam = s.Make(asset::obj_magic_sword_hurt, 210, 190);
        const int32_t bomb = s.Make(asset::obj_item_bomb, 190, 190);
        const int32_t glove = s.Make(asset::obj_player_power_glove_attack, 200, 180);
        const int32_t shroud = s.Make(asset::obj_shroud_throwable, 205, 185);
        s.h.Step();
        EXPECT_EQ(s.Count("obj_block_fx"), 1u) << effectPresent;
        EXPECT_EQ(s.Voices(asset::snd_block), 1u) << effectPresent;
        // All three removable attacks must go in the same step. A deflection that stopped at the
        // first one it found would leave the others flying.
        EXPECT_FALSE(s.Active(beam));
        EXPECT_FALSE(s.Active(bomb));
        EXPECT_FALSE(s.Active(shroud));
        EXPECT_TRUE(s.Active(glove));
    }
}

// ---- The shop ----------------------------------------------------------------------------------

TEST(TownsfolkShop, APurchaseTakesThePriceAddsThreeAndRestsTheItem) {
    // before and after are the stock of the item, rubies and rubiesAfter the purse. The prices
    // follow from the rows: 10 for rope, 5 for lamp oil, 20 for bombs.
    struct Case {
        const char* item;
        const char* stock;
        double rubies, before;
        double rubiesAfter, after;
        bool sold;
    };
    // Exactly the price is enough, as with 10 rubies for rope, which leaves 0. A stock of 97 goes
    // to 100 and is cut to 99, and 98 goes to 101 and is cut as well. At 99 the sale is refused
    // and nothing is taken, however many rubies there are.
    const std::vector<Case> cases = {
        {"obj_shop_rope", "rope_amt", 10, 0, 0, 3, true},
        // Below the limit before the three are added: sold (the game's rules then hold every stock
        // at 99 at most, in the same step).
        {"obj_shop_rope", "rope_amt", 25, 97, 15, 99, true},
        {"obj_shop_lamp_oil", "lampoil_amt", 5, 98, 0, 99, true},
        {"obj_shop_bombs", "bomb_amt", 20, 4, 0, 7, true},
        {"obj_shop_rope", "rope_amt", 10, 99, 10, 99, false},
        {"obj_shop_bombs", "bomb_amt", 50, 99, 50, 99, false},
    };
    for (const Case& c : cases) {
        Scene s(Town({{300, 100, "obj_player"}, {150, 150, c.item}},
                     {{"rubie_amt", RValue(c.rubies)}, {c.stock, RValue(c.before)}}, {.audio = true}));
        const int32_t item = s.One(c.item);
        const int32_t box = s.Strike(item);
        s.h.Step();
        EXPECT_EQ(s.Global("rubie_amt"), c.rubiesAfter) << c.item << " " << c.before;
        EXPECT_EQ(s.Global(c.stock), c.after) << c.item << " " << c.before;
        EXPECT_EQ(s.Voices(asset::snd_purchase), c.sold ? 1u : 0u) << c.item << " " << c.before;
        EXPECT_EQ(s.Flag(item, "can_collect"), !c.sold) << c.item << " " << c.before;
        EXPECT_EQ(s.Cutscene(), -1);
        if (!c.sold) {
            // Still offered: the same strike tries again every step, to no effect.
            s.h.Step(5);
            EXPECT_EQ(s.Global(c.stock), c.after);
            EXPECT_EQ(s.Num(item, "image_alpha"), 1);
            continue;
        }
        // The strike box must go before the rest ends. Otherwise the item would be bought again in
        // the step that offers it, and the final checks would find it hidden.
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(box))});
        // Hidden from the purchase step on; offered and shown again in the 80th.
        for (int step = 1; step < 80; ++step) {
            EXPECT_EQ(s.Num(item, "image_alpha"), 0) << step;
            s.h.Step();
        }
        EXPECT_EQ(s.Num(item, "image_alpha"), 1);
        EXPECT_TRUE(s.Flag(item, "can_collect"));
    }
}

TEST(TownsfolkShop, ShortOfRubiesTheShopkeeperSpeaksOnceThenTheBoxShows) {
    // Nine rubies are one short of the price, and the rope stock is full at 99 as well. The
    // shopkeeper speaks all the same, so the shortage is noticed even where a full stock would
    // have refused the sale.
    Scene s(Town({{300, 100, "obj_player"}, {100, 150, "obj_shop_rope"}, {200, 150, "obj_shop_lamp_oil"}},
                 {{"rubie_amt", RValue(9.0)}, {"rope_amt", RValue(99.0)}, {"shop_cs_played", RValue(false)}}));
    const int32_t rope = s.One("obj_shop_rope");
    const int32_t oil = s.One("obj_shop_lamp_oil");
    const int32_t box = s.Strike(rope);
    s.h.Step();
    EXPECT_EQ(s.CutsceneName(), "cs_ferrowyn_map2_2");
    const int32_t cs = s.Cutscene();
    EXPECT_EQ(s.Num(cs, "x"), s.Global("view_center_x"));
    EXPECT_EQ(s.Num(cs, "y"), s.Global("view_center_y"));
    EXPECT_EQ(s.Num(cs, "depth"), -10);
    EXPECT_TRUE(truth(s.h.GlobalValue("shop_cs_played")));
    EXPECT_EQ(s.Global("rope_amt"), 99);
    EXPECT_EQ(s.Global("rubie_amt"), 9);
    // The item is taken off offer by the shortage too, and not just by a sale.
    EXPECT_FALSE(s.Flag(rope, "can_collect"));
    s.EndCutscene();
    s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(box))});
    // The next shortfall, at another item: the box at the item.
    s.SetGlobal("rubie_amt", RValue(4.0));
    s.Strike(oil);
    s.h.Step();
    EXPECT_EQ(s.Cutscene(), -1);
    const std::vector<int32_t> boxes = s.h.Instances("obj_not_enough_money");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(s.Num(boxes[0], "x"), 200);
    EXPECT_EQ(s.Num(boxes[0], "y"), 150);
    EXPECT_EQ(s.Num(boxes[0], "depth"), -1000);
    EXPECT_EQ(s.Global("rubie_amt"), 4);
}

// ---- The not-enough-money box --------------------------------------------------------------------

TEST(TownsfolkMoneyBox, FreezesAllButTheDarknessAndTheInputAndDrawsTheTextOfTheMode) {
    // quorvane selects which of the two texts is drawn, and lang moves it sideways: x is 108 for 3
    // and 116 for 0 and 6.
    struct Case {
        double lang;
        bool quorvane;
        std::string text;
        double x;
    };
    const std::vector<Case> cases = {
        {0, false, "Not#enough", 116},
        {3, false, "Not#enough", 108},
        {6, true, "Reworked#short", 116},
        {3, true, "Reworked#short", 108},
    };
    for (const Case& c : cases) {
        Scene s(Town({{300, 100, "obj_player"}, {0, 0, "obj_dark_room"}, {150, 150, "obj_shop_rope"}}));
        s.SetGlobal("lang", RValue(c.lang));
        s.SetGlobal("quorvane", RValue(c.quorvane));
        s.SetGlobal("font", RValue(static_cast<double>(asset::fnt_plain)));
        s.SetGlobal("txt_no_money", str("Not#enough"));
        s.SetGlobal("txt_no_money_quorv", str("Reworked#short"));
        s.Make(asset::obj_not_enough_money, 150, 150, -1000);
        // These counts are taken before any step, so the freeze has to happen while the box is
        // being created. Count sees active instances and leaves out frozen ones.
        EXPECT_EQ(s.Count("obj_controller"), 0u);
        EXPECT_EQ(s.Count("obj_shop_rope"), 0u);
        EXPECT_EQ(s.Count("obj_player"), 0u);
        EXPECT_EQ(s.Count("obj_dark_room"), 1u);
        EXPECT_EQ(s.Count("input_controller_object"), 1u);
        s.h.Step();
        EXPECT_EQ(s.Count("obj_controls"), 1u);
        EXPECT_EQ(s.Count("obj_controller"), 0u);
        const double vx = s.Global("view_center_x"), vy = s.Global("view_center_y");
        // The game's strings mark a line break with #, while the recorded text holds a real
        // newline. The expected text goes through the same conversion before it is compared.
        const std::string text = inputtest::Text(s.h.CallBuiltin("string_hash_to_newline", {str(c.text.c_str())}));
        bool found = false;
        for (const gametest::DrawnText& t : s.h.Texts())
            if (t.text == text) {
                found = true;
                EXPECT_EQ(t.x, vx + c.x) << c.lang;
                EXPECT_EQ(t.y, vy + 115) << c.lang;
                EXPECT_EQ(t.colour, 0xFFFFFFu) << c.lang;
            }
        // Everything drawn is gathered into one string so that a failure shows what appeared in
        // place of the expected text.
        std::string drawn;
        for (const gametest::DrawnText& t : s.h.Texts()) drawn += "[" + t.text + "] ";
        EXPECT_TRUE(found) << c.lang << " " << c.quorvane << " drew " << drawn;
        // The box from (95, 80) to (275, 150) of the view: its black fill over its grey edge, which
        // shows just outside the fill's left column and bottom-right corner.
        const gametest::Frame frame = s.h.CaptureFrame();
        const gametest::Camera view = s.h.ViewCamera();
        // The captured frame can be larger than the view, so view coordinates are scaled to frame
        // pixels. Subtracting vx and vy makes them relative to the frame's corner: despite their
        // names, the two globals serve as the left and top of the view here. The mask keeps the
        // three colour bytes.
        const double scale = frame.width / view.width;
        const auto at = [&](double x, double y) {
            return frame.At(static_cast<int32_t>(scale * (x - vx)), static_cast<int32_t>(scale * (y - vy))) & 0xFFFFFF;
        };
        EXPECT_EQ(at(vx + 96, vy + 80), 0u) << c.lang;
        EXPECT_EQ(at(vx + 274, vy + 149), 0u) << c.lang;
        EXPECT_EQ(at(vx + 94, vy + 100), 0x808080u) << c.lang;
        EXPECT_EQ(at(vx + 276, vy + 151), 0x808080u) << c.lang;
        s.Tap(vk_z);
        // Closing the box also undoes its freeze, so the controller and the shop item are active
        // again.
        EXPECT_EQ(s.Count("obj_not_enough_money"), 0u);
        EXPECT_EQ(s.Count("obj_controller"), 1u);
        EXPECT_EQ(s.Count("obj_shop_rope"), 1u);
    }
}

// ---- The blacksmith ----------------------------------------------------------------------------

TEST(TownsfolkBlacksmith, TheHeatCrystalAndTheSwordChooseTheCutscene) {
    struct Case {
        bool crystal;
        double sword;
        std::vector<std::string> talks;  // the cutscene of each talk of one visit, "" for none
    };
    // With the crystal, swords 1 and 2 get the second cutscene first and the third from then on,
    // and sword 3 gets the third at once. Swords 0 and 4 get no talk. Without the crystal the
    // request comes first whatever the sword, and later talks of the same visit play the third.
    const std::vector<Case> cases = {
        {true, 1, {"cs_ferrowyn_map13_2", "cs_ferrowyn_map13_3"}},
        {true, 2, {"cs_ferrowyn_map13_2", "cs_ferrowyn_map13_3"}},
        {true, 3, {"cs_ferrowyn_map13_3", "cs_ferrowyn_map13_3"}},
        {true, 0, {"", ""}},
        {true, 4, {"", ""}},
        {false, 1, {"cs_ferrowyn_map13_1", "cs_ferrowyn_map13_3", "cs_ferrowyn_map13_3"}},
        {false, 3, {"cs_ferrowyn_map13_1", "cs_ferrowyn_map13_3"}},
    };
    for (const Case& c : cases) {
        // No player: he does not ask for one.
        Scene s(Town({{150, kFloorY, "obj_npc_bastrel_blacksmith"}},
                     {{"item_unlocked_heat_crystal", RValue(c.crystal)}, {"swordtype", RValue(c.sword)}}));
        const int32_t smith = s.One("obj_npc_bastrel_blacksmith");
        // One strike box stays over him for the whole visit, so each talk starts by itself as soon
        // as the lock allows it.
        s.Strike(smith);
        for (size_t k = 0; k < c.talks.size(); ++k) {
            const std::string what = std::to_string(c.crystal) + " " + std::to_string(c.sword) + " talk " + std::to_string(k);
            s.h.Step();
            EXPECT_EQ(s.CutsceneName(), c.talks[k]) << what;
            if (!c.talks[k].empty()) {
                EXPECT_EQ(s.Num(s.Cutscene(), "depth"), -200) << what;
                s.EndCutscene();
            }
            // A strike that leads to no cutscene must not lock him. The next round can then try
            // again in the very next step.
            EXPECT_EQ(s.Flag(smith, "triggered"), !c.talks[k].empty()) << what;
            if (!c.talks[k].empty()) {
                // These 59 steps end just short of the 60 of the lock. The single step at the top
                // of the next round is the 60th and brings the next talk.
                s.h.Step(59);
                EXPECT_TRUE(s.Flag(smith, "triggered")) << what;
            }
        }
        EXPECT_EQ(s.Num(smith, "hspd"), 0);
        EXPECT_EQ(s.Num(smith, "x"), 150);
    }
}

TEST(TownsfolkBlacksmith, HisRequestPlaysAgainOnEveryNewVisit) {
    Scene s(Town({{150, kFloorY, "obj_npc_bastrel_blacksmith"}}, {{"item_unlocked_heat_crystal", RValue(false)}}));
    for (int visit = 0; visit < 2; ++visit) {
        // The restart replaces him with a new instance, so his id is looked up again on each
        // visit.
        const int32_t smith = s.One("obj_npc_bastrel_blacksmith");
        const int32_t box = s.Strike(smith);
        s.h.Step();
        EXPECT_EQ(s.CutsceneName(), "cs_ferrowyn_map13_1") << visit;
        EXPECT_TRUE(s.Flag(smith, "cs_played"));
        s.EndCutscene();
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(box))});
        // The restart is carried out by the steps that follow it. cs_played belongs to the
        // instance and is lost with it, while the globals remain, so the request is due again.
        s.h.CallBuiltin("room_restart");
        s.h.Step(2);
    }
}

// ---- The lady with the canteen -------------------------------------------------------------------

TEST(TownsfolkLady, GoneWithTheCanteenAndLeavesInHerFirstStepAfterHerCutscene) {
    Scene s(Town({}, {{"item_unlocked_canteen", RValue(true)}}));
    s.Make(asset::obj_npc_lady_ivrenne, 150, kFloorY);
    // The true argument counts frozen instances too, so 0 means she has been destroyed and is not
    // just inactive.
    EXPECT_EQ(s.h.Instances("obj_npc_lady_ivrenne", true).size(), 0u);
    s.SetGlobal("item_unlocked_canteen", RValue(false));
    const int32_t lady = s.Make(asset::obj_npc_lady_ivrenne, 150, kFloorY);
    s.Strike(lady);
    s.h.Step();
    EXPECT_EQ(s.CutsceneName(), "cs_lumarec_lake_map10");
    EXPECT_EQ(s.Num(s.Cutscene(), "depth"), -10);
    // The global is set by the time the cutscene exists, while she herself is frozen. That is why
    // she outlives the cutscene by one step: her own Step must run before she can notice the
    // canteen and leave.
    EXPECT_TRUE(truth(s.h.GlobalValue("item_unlocked_canteen")));
    s.EndCutscene();
    EXPECT_TRUE(s.Active(lady));
    s.h.Step();
    EXPECT_FALSE(s.Active(lady));
    // The strike still lies over her in that last step, so leaving has to take precedence over a
    // new talk.
    EXPECT_EQ(s.Cutscene(), -1);
}

TEST(TownsfolkLady, GravityReachesFourInHerFourteenthStepAndStays) {
    Scene s(Town({}));
    const int32_t lady = s.Make(asset::obj_npc_lady_ivrenne, 150, kFloorY);
    s.h.Step(13);
    // Each step adds 0.3, so 13 steps give 3.9. The sum of many additions is not exact, hence the
    // tolerance. The 14th would give 4.2 and is capped at exactly 4, which can be compared
    // directly.
    EXPECT_NEAR(s.Num(lady, "vspd"), 3.9, 1e-9);
    s.h.Step();
    EXPECT_EQ(s.Num(lady, "vspd"), 4);
    s.h.Step(10);
    EXPECT_EQ(s.Num(lady, "vspd"), 4);
    // vspd grows although she stands on the floor: the ground stops the movement and leaves the
    // speed alone.
    EXPECT_EQ(s.Num(lady, "y"), kFloorY);
}

// ---- The duke ----------------------------------------------------------------------------------

TEST(TownsfolkDuke, HisTalkMarksHimCapturedBeforeTheCutsceneAndHeIsGoneForGood) {
    GameSetup setup = Town({{300, 100, "obj_player"}, {150, kFloorY, "obj_npc_duke_prastevin"}},
                           {{"prastevin_capture", RValue(false)}, {"gametest_capture_seen", RValue(false)}});
    // Town has put an edit of its own into the setup. It is copied first and called inside the new
    // one, because replacing it outright would lose the changes the scene depends on.
    const auto base = setup.edit;
    setup.edit = [base](assets::AssetTable& t) {
        base(t);
        for (assets::ObjectRow& o : t.objects)
            if (o.index == asset::cs_virstenna_palace_map11)
                o.events = {{gamedata::EV_CREATE, 0, "zsc_Object_gametest_capture_probe_Create_0"}};
    };
    Scene s(setup);
    const int32_t duke = s.One("obj_npc_duke_prastevin");
    // He paces by himself, so he is stopped to stay under the strike box.
    s.Set(duke, "hspd", RValue(0.0));
    s.Set(duke, "phspd", RValue(0.0));
    s.Strike(duke);
    s.h.Step();
    EXPECT_EQ(s.CutsceneName(), "cs_virstenna_palace_map11");
    EXPECT_EQ(s.Num(s.Cutscene(), "depth"), -300);
    // True here means that prastevin_capture was already set when the cutscene object ran its
    // Create event.
    EXPECT_TRUE(truth(s.h.GlobalValue("gametest_capture_seen")));
    s.h.CallBuiltin("instance_activate_all");
    EXPECT_TRUE(s.Flag(duke, "triggered"));

    // Created again with the flag set, he is gone before his first step.
    s.EndCutscene();
    s.Make(asset::obj_npc_duke_prastevin, 150, kFloorY);
    EXPECT_EQ(s.h.Instances("obj_npc_duke_prastevin", true).size(), 1u);  // the first one, under the probe
}

TEST(TownsfolkDuke, TheRealCutsceneTakesHimAndWithoutAPlayerHeCannotBeTalkedTo) {
    {
        // This scene has no player. The strike and the attack are there, yet three steps bring no
        // cutscene, no lock and no capture flag.
        Scene s(Town({{150, kFloorY, "obj_npc_duke_prastevin"}}, {{"prastevin_capture", RValue(false)}}));
        const int32_t duke = s.One("obj_npc_duke_prastevin");
        s.Set(duke, "hspd", RValue(0.0));
        s.Set(duke, "phspd", RValue(0.0));
        s.Strike(duke);
        s.h.Step(3);
        EXPECT_EQ(s.Cutscene(), -1);
        EXPECT_FALSE(s.Flag(duke, "triggered"));
        EXPECT_FALSE(truth(s.h.GlobalValue("prastevin_capture")));
    }
    Scene s(Town({{300, 100, "obj_player"}, {150, kFloorY, "obj_npc_duke_prastevin"}}, {{"prastevin_capture", RValue(false)}}));
    const int32_t duke = s.One("obj_npc_duke_prastevin");
    s.Set(duke, "hspd", RValue(0.0));
    s.Set(duke, "phspd", RValue(0.0));
    s.Strike(duke);
    s.h.Step();
    EXPECT_EQ(s.CutsceneName(), "cs_virstenna_palace_map11");
    EXPECT_TRUE(truth(s.h.GlobalValue("prastevin_capture")));
    s.EndCutscene();
    // Frozen instances are counted as well, so he is destroyed by the cutscene and not merely put
    // to sleep.
    EXPECT_EQ(s.h.Instances("obj_npc_duke_prastevin", true).size(), 0u);
}

// ---- The baker ---------------------------------------------------------------------------------

TEST(TownsfolkBaker, TheRoomDecidesHisTalk) {
    // rearmed tells the room where he stays and can be talked to again from the one where his
    // cutscene removes him. In a room without a talk of his, the strike must leave him unlocked.
    struct Case {
        const char* room;
        std::string cutscene;
        double depth;
        bool rearmed;
    };
    for (const Case& c : {Case{"ferrowyn_map5", "cs_ferrowyn_map5", -5000, true},
                          Case{"ostrevane_tower_map2", "cs_ostrevane_tower_map2", -1000, false},
                          Case{kRoom, "", 0, false}}) {
        // No player: he does not ask for one.
        Scene s(Town({{150, kFloorY, "obj_npc_seffridon"}}, {{"have_bread", RValue(false)}}, {.room = c.room}));
        const int32_t baker = s.One("obj_npc_seffridon");
        s.Strike(baker);
        s.h.Step();
        EXPECT_EQ(s.CutsceneName(), c.cutscene) << c.room;
        if (c.cutscene.empty()) {
            EXPECT_FALSE(s.Flag(baker, "triggered")) << c.room;
            continue;
        }
        EXPECT_EQ(s.Num(s.Cutscene(), "depth"), c.depth) << c.room;
        s.EndCutscene();
        if (c.rearmed) {
            EXPECT_EQ(s.Alarm(baker), 60);
            EXPECT_TRUE(truth(s.h.GlobalValue("have_bread")));
        } else {
            // The tower's cutscene takes him away.
            EXPECT_EQ(s.h.Instances("obj_npc_seffridon", true).size(), 0u) << c.room;
        }
    }
}

// ---- Nessaly -----------------------------------------------------------------------------------

TEST(TownsfolkNessaly, TheCloaksDecideHerCutsceneAndTheMagicCloakTakesHerAway) {
    struct Case {
        bool dust, cloak;
        std::string cutscene;
    };
    // The fairy dust is looked at first: with it the third cutscene plays whether she has given
    // the cloak or not. Without it the cloak decides between the second and the first.
    for (const Case& c : {Case{false, false, "cs_ferrowyn_map6_1"}, Case{false, true, "cs_ferrowyn_map6_2"},
                          Case{true, true, "cs_ferrowyn_map6_3"}, Case{true, false, "cs_ferrowyn_map6_3"}}) {
        Scene s(Town({{300, 100, "obj_player"}, {150, kFloorY, "obj_npc_nessaly"}},
                     {{"item_unlocked_fairy_dust", RValue(c.dust)},
                      {"item_unlocked_cloak", RValue(c.cloak)},
                      {"item_unlocked_magic_cloak", RValue(false)}}));
        const int32_t nessaly = s.One("obj_npc_nessaly");
        s.Strike(nessaly);
        s.h.Step();
        EXPECT_EQ(s.CutsceneName(), c.cutscene) << c.dust << c.cloak;
        EXPECT_EQ(s.Num(s.Cutscene(), "depth"), -10);
        // The first cutscene hands over the cloak, so it is owned afterwards in the case that
        // started with neither. With dust and no cloak it stays missing, which the expression
        // covers through !c.dust.
        EXPECT_EQ(truth(s.h.GlobalValue("item_unlocked_cloak")), c.cloak || !c.dust) << c.dust << c.cloak;
        s.EndCutscene();
        s.h.Step();
        // One step after the dust cutscene she is gone. After the other two she remains.
        EXPECT_EQ(s.Active(nessaly), !c.dust) << c.dust << c.cloak;
    }
    Scene s(Town({}, {{"item_unlocked_magic_cloak", RValue(true)}}));
    s.Make(asset::obj_npc_nessaly, 150, kFloorY);
    EXPECT_EQ(s.h.Instances("obj_npc_nessaly", true).size(), 0u);
}

// ---- The water lady ------------------------------------------------------------------------------

TEST(TownsfolkWaterLady, HerFollowUpAnswersTheHealthEventWhenHerAlarmReadsThirty) {
    for (const bool event : {true, false}) {
        Scene s(Town({{300, 100, "obj_player"}, {150, kFloorY, "obj_npc_water_lady"}},
                     {{"lifeup_event", RValue(false)}, {"event_pause", RValue(false)}, {"free_fisherman", RValue(false)},
                      {"health_event", RValue(false)}},
                     {.room = "quenvelt_map3"}));
        const int32_t lady = s.One("obj_npc_water_lady");
        const int32_t box = s.Strike(lady);
        s.h.Step();
        EXPECT_EQ(s.CutsceneName(), "cs_quenvelt_map3_1");
        // Her cutscene raises the event in her room; a cleared one is not answered.
        EXPECT_TRUE(truth(s.h.GlobalValue("health_event")));
        if (!event) s.SetGlobal("health_event", RValue(false));
        s.EndCutscene();
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(box))});
        // Her lock starts at 60 when the cutscene ends. After 29 steps it reads 31 and nothing may
        // exist yet, and the next step brings it to 30 and makes the follow-up.
        s.h.Step(29);
        EXPECT_EQ(s.h.Instances("obj_lifeup_cs", true).size(), 0u);
        s.h.Step();
        EXPECT_EQ(s.Alarm(lady), 30);
        const std::vector<int32_t> display = s.h.Instances("obj_lifeup_cs", true);
        const std::vector<int32_t> pause = s.h.Instances("obj_collect_pause", true);
        // With the event cleared in time, neither object is made and the two flags stay false,
        // although her alarm runs through 30 just the same.
        ASSERT_EQ(display.size(), event ? 1u : 0u);
        ASSERT_EQ(pause.size(), event ? 1u : 0u);
        EXPECT_EQ(truth(s.h.GlobalValue("lifeup_event")), event);
        EXPECT_EQ(truth(s.h.GlobalValue("event_pause")), event);
        if (!event) {
            continue;
        }
        EXPECT_LT(display[0], pause[0]);  // the display first
        for (const int32_t made : {display[0], pause[0]}) {
            EXPECT_EQ(s.Num(made, "x"), 150);
            EXPECT_EQ(s.Num(made, "y"), kFloorY);
            EXPECT_EQ(s.Num(made, "depth"), -200);
        }
        EXPECT_FALSE(truth(s.h.GlobalValue("health_event")));  // the display took it
    }
}

// ---- The fairies -------------------------------------------------------------------------------

TEST(TownsfolkFairies, HiddenUntilTheWitchesAreBeatenYetStruckAllTheSame) {
    Scene s(Town({{300, 100, "obj_player"}}, {{"witches_dead", RValue(false)}, {"fairy_life", RValue(false)}}));
    s.Make(asset::obj_npc_fairy_a, 100, kFloorY);
    s.Make(asset::obj_npc_fairy_b, 200, kFloorY);
    EXPECT_EQ(s.Count("obj_npc_fairy_a"), 0u);
    EXPECT_EQ(s.h.Instances("obj_npc_fairy_a", true).size(), 1u);
    // Until the witches are beaten a fairy is frozen as soon as it is made. Activating it by hand
    // lets its Step run, which keeps it invisible, yet a strike is still answered.
    s.h.CallBuiltin("instance_activate_object", {RValue(static_cast<double>(asset::obj_npc_fairy_a))});
    const int32_t a = s.One("obj_npc_fairy_a");
    s.h.Step();
    EXPECT_EQ(s.Num(a, "image_alpha"), 0);
    s.Strike(a);
    s.h.Step();
    EXPECT_EQ(s.CutsceneName(), "cs_fairy_pool_3");
}

TEST(TownsfolkFairies, AStrikeHidesTheTwinAndStartsOneCutscene) {
    struct Case {
        const char* struck;
        const char* twin;
        bool attack;
        bool scenePresent;
    };
    // The rows cover either fairy being struck, an overlap without an attack, and a strike while
    // the cutscene object is already present.
    for (const Case& c : {Case{"obj_npc_fairy_a", "obj_npc_fairy_b", true, false},
                          Case{"obj_npc_fairy_b", "obj_npc_fairy_a", true, false},
                          Case{"obj_npc_fairy_a", "obj_npc_fairy_b", false, false},
                          Case{"obj_npc_fairy_b", "obj_npc_fairy_a", true, true}}) {
        Scene s(Town({{300, 100, "obj_player"}}, {{"witches_dead", RValue(true)}, {"fairy_life", RValue(false)}}));
        s.Make(asset::obj_npc_fairy_a, 100, kFloorY);
        s.Make(asset::obj_npc_fairy_b, 130, kFloorY);
        s.h.Step();
        const int32_t struck = s.One(c.struck);
        EXPECT_EQ(s.Num(struck, "image_alpha"), 1);
        if (c.scenePresent) {
            s.Make(asset::cs_fairy_pool_3, 0, 0, -500);
            // Making the cutscene freezes the fairies. They are woken again so that the struck one
            // can run its Step with the cutscene still in the room.
            s.h.CallBuiltin("instance_activate_all");
        }
        s.Strike(struck, c.attack);
        s.h.Step();
        const std::string what = std::string(c.struck) + " " + std::to_string(c.attack) + std::to_string(c.scenePresent);
        // The overlap alone hides the twin.
        EXPECT_EQ(s.Count(c.twin), 0u) << what;
        EXPECT_EQ(s.h.Instances(c.twin, true).size(), 1u) << what;
        // Asking for the parent object finds every kind of cutscene, so a second one of another
        // kind would be noticed too.
        EXPECT_EQ(s.h.Instances("par_cutscene").size(), c.attack || c.scenePresent ? 1u : 0u) << what;
        if (c.attack) {
            EXPECT_EQ(s.CutsceneName(), "cs_fairy_pool_3") << what;
            EXPECT_EQ(s.Num(s.Cutscene(), "depth"), -500) << what;
        }
        s.h.CallBuiltin("instance_activate_all");
        // An attack locks the fairy even when a cutscene is already there and none is added.
        // Overlap alone leaves the alarm at -1, which means not running.
        EXPECT_EQ(s.Flag(struck, "triggered"), c.attack) << what;
        EXPECT_EQ(s.Alarm(struck), c.attack ? 60 : -1) << what;
    }
}

TEST(TownsfolkFairies, BothUnderOneStrikeMakeOneCutscene) {
    Scene s(Town({{300, 100, "obj_player"}}, {{"witches_dead", RValue(true)}, {"fairy_life", RValue(true)}}));
    s.Make(asset::obj_npc_fairy_a, 100, kFloorY);
    // Four pixels apart, both fairies lie under the same box. The one that acts first hides the
    // other before it can make a cutscene of its own.
    s.Make(asset::obj_npc_fairy_b, 104, kFloorY);
    s.Strike(s.One("obj_npc_fairy_a"));
    s.h.Step();
    EXPECT_EQ(s.h.Instances("par_cutscene").size(), 1u);
    EXPECT_EQ(s.CutsceneName(), "cs_fairy_pool_4");
}

TEST(TownsfolkFairies, AtThreeLifeUpsTheFirstCutsceneGivesNoneAndPlaysAgain) {
    struct Case {
        double lifeup;
        std::string next;
    };
    for (const Case& c : {Case{3, "cs_fairy_pool_3"}, Case{2, "cs_fairy_pool_4"}}) {
        Scene s(Town({{300, 100, "obj_player"}},
                     {{"witches_dead", RValue(true)}, {"fairy_life", RValue(false)}, {"lifeup", RValue(c.lifeup)},
                      {"item_unlocked_fairy_dust", RValue(false)}},
                     {.room = "fairy_pool"}));
        const int32_t fairy = s.Make(asset::obj_npc_fairy_a, 150, kFloorY);
        s.Strike(fairy);
        s.h.Step();
        EXPECT_EQ(s.CutsceneName(), "cs_fairy_pool_3") << c.lifeup;
        EXPECT_TRUE(truth(s.h.GlobalValue("item_unlocked_fairy_dust")));
        // Life-ups stop at 3: from 2 the count goes to 3, from 3 it stays.
        EXPECT_EQ(s.Global("lifeup"), std::min(c.lifeup + 1, 3.0));
        s.EndCutscene();
        // The event is cleared so that no health follow-up interrupts the 60 steps of the lock. At
        // their end the strike that is still in place starts the next talk, and its name shows
        // whether the first one counted as given.
        s.SetGlobal("health_event", RValue(false));
        s.h.Step(60);
        EXPECT_EQ(s.CutsceneName(), c.next) << c.lifeup;
    }
}

TEST(TownsfolkFairies, TheAnimationStandsWhileTheBellRuns) {
    Scene s(Town({{300, 100, "obj_player"}}, {{"witches_dead", RValue(true)}}));
    const int32_t fairy = s.Make(asset::obj_npc_fairy_b, 150, kFloorY);
    s.SetGlobal("bell_timer", RValue(3.0));
    s.h.Step();
    EXPECT_EQ(s.Num(fairy, "image_speed"), 0);
    s.h.Step(3);
    EXPECT_EQ(s.Global("bell_timer"), 0);
    // The speed is held in single precision, so it is compared with 0.1f. The double 0.1 is a
    // slightly different number and would not be equal.
    EXPECT_EQ(s.Num(fairy, "image_speed"), 0.1f);
}


// Each shop item as its Create leaves it, and after a step with no strike: offered and shown,
// animated at 0.1.
TEST(TownsfolkShop, EachItemStartsOfferedAndShown) {
    Scene s(Town({{300, 100, "obj_player"}, {100, 150, "obj_shop_lamp_oil"}, {150, 150, "obj_shop_rope"},
                  {200, 150, "obj_shop_bombs"}},
                 {{"rubie_amt", RValue(0.0)}}));
    for (const char* item : {"obj_shop_lamp_oil", "obj_shop_rope", "obj_shop_bombs"}) {
        SCOPED_TRACE(item);
        // The item is made during the test, and not taken from the room, so that its variables can
        // be read straight after Create and before any step has run. It is destroyed at the end of
        // the round, which frees the spot for the next.
        const int32_t id = s.Make(s.h.Object(item), 250, 150);
        EXPECT_NEAR(s.Num(id, "image_speed"), 0.1, 1e-6);
        EXPECT_TRUE(s.Flag(id, "can_collect"));
        EXPECT_EQ(s.Num(id, "collectClock"), 0);
        s.h.Step();
        EXPECT_EQ(s.Num(id, "image_alpha"), 1);
        EXPECT_TRUE(s.Flag(id, "can_collect"));
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(id))});
    }
}

}  // namespace
}  // namespace townsfolktest
