// The moving ground: the platform mover's pixel passes over guides and platform slopes with its
// reports, the track platform, the ferry rafts with their docks and waits, the raft spawners, and
// the rideable creatures' pacing, freezes and sinking, in scenario rooms.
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

namespace platformstest {
namespace {

using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t kBlockSprite = 600;  // 16 x 16 from its top left corner
constexpr const char* kRoom = "rm_room_6";
constexpr int32_t kWalking = 328, kSinking = 425, kSubmerged = 403;

// ---- fixture code ----

ZSC_DEFINE_VARIABLE(v_gametest_ue0, "gametest_ue0");
ZSC_DEFINE_VARIABLE(v_gametest_ue1, "gametest_ue1");
ZSC_DEFINE_VARIABLE(v_gametest_seen, "gametest_seen");
ZSC_DEFINE_VARIABLE(v_hspd, "hspd");
ZSC_DEFINE_FUNCTION(f_event_inherited, "event_inherited");

// A family member without a Step: its speeds stay as the test sets them. A blocked sideways pass
// notes the speed it met and turns it round; a blocked vertical pass is counted.
ZSC_EVENT(gametest_platform, Create, 0) {
    call(f_event_inherited);
    self(v_gametest_ue0) = 0.0;
    self(v_gametest_ue1) = 0.0;
    self(v_gametest_seen) = 0.0;
}
ZSC_EVENT(gametest_platform, Other, 10) {
    self(v_gametest_ue0) += RValue(1.0);
    self(v_gametest_seen) = self(v_hspd).get();
    self(v_hspd) = RValue(0.0) - self(v_hspd).get();
}
ZSC_EVENT(gametest_platform, Other, 11) {
    self(v_gametest_ue1) += RValue(1.0);
}

struct Options {
    // The player keeps still: its own code and its companions' are cleared.
    bool stillPlayer = true;
    std::string startRoom = kRoom;
    bool wide = false;  // the room three times as wide and twice as high
};

GameSetup Scenario(std::vector<ScenarioInstance> instances = {}, Options options = {}) {
    GameSetup setup;
    setup.startRoom = options.startRoom;
    setup.audio = false;
    setup.rooms[options.startRoom] = std::move(instances);
    setup.edit = [options](assets::AssetTable& t) {
        int32_t top = 0;
        for (const assets::ObjectRow& o : t.objects) top = std::max(top, o.index);
        t.objects.push_back({.index = top + 1,
                             .name = "gametest_platform",
                             .parentName = "par_moving_platform",
                             .sprite = kBlockSprite,
                             .events = {{gamedata::EV_CREATE, 0, "zsc_Object_gametest_platform_Create_0"},
                                        {gamedata::EV_OTHER, 10, "zsc_Object_gametest_platform_Other_10"},
                                        {gamedata::EV_OTHER, 11, "zsc_Object_gametest_platform_Other_11"}}});
        for (assets::ObjectRow& o : t.objects)
            if (options.stillPlayer && (o.index == asset::obj_player || o.index == asset::obj_player_mask ||
                                        o.index == asset::obj_player_block_mask))
                o.events.clear();
        if (options.wide)
            for (assets::RoomRow& r : t.rooms)
                if (r.name == kRoom) {
                    r.width *= 3;
                    r.height *= 2;
                }
    };
    return setup;
}

class Scene : public gametest::PlayScene {
public:
    explicit Scene(const GameSetup& setup) : PlayScene(setup, false) {}
    void Destroy(int32_t id) { h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(id))}); }
    // A room-change fade that stands still (it never covers the view and changes the room).
    int32_t Fade() {
        const int32_t fade = Make(asset::obj_fade, 0, 0, -1000);
        Set(fade, "fade", RValue(0.0));
        return fade;
    }
};

// A row of 16 x 16 markers from x0 on, n of them.
void Row(std::vector<ScenarioInstance>& out, const char* object, int32_t x0, int32_t y, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out.push_back({x0 + 16 * i, y, object});
}

// ---- the mover ----

TEST(GamePlatformMover, MovesByTheRoundedSpeedsAndKeepsNoFraction) {
    struct Case {
        double hspd, vspd, dx, dy;
    };
    const Case cases[] = {{0.5, 0, 0, 0}, {-0.5, 0, 0, 0}, {1.5, 0, 2, 0}, {2.5, 0, 2, 0},   {-1.5, 0, -2, 0},
                          {0, 0.3, 0, 0}, {0, 0.6, 0, 1},  {0, 0.9, 0, 1}, {0, -0.6, 0, -1}, {0, 2.5, 0, 2}};
    Scene s(Scenario());
    for (const Case& c : cases) {
        const int32_t p = s.Make(s.h.Object("gametest_platform"), 100, 100);
        s.Set(p, "hspd", RValue(c.hspd));
        s.Set(p, "vspd", RValue(c.vspd));
        s.h.Step(2);  // two steps move twice the rounded count
        const std::string label = std::to_string(c.hspd) + ", " + std::to_string(c.vspd);
        EXPECT_EQ(s.Num(p, "x"), 100 + 2 * c.dx) << label;
        EXPECT_EQ(s.Num(p, "y"), 100 + 2 * c.dy) << label;
        EXPECT_EQ(s.Num(p, "hspd"), c.hspd) << label;  // no climb, no slowdown
        EXPECT_EQ(s.Num(p, "gametest_ue0") + s.Num(p, "gametest_ue1"), 0) << label;
        s.Destroy(p);
    }
}

// One step from (100, 100) (the platform spans 100 to 115 both ways) against guides and slopes.
TEST(GamePlatformMover, ClimbsOnePixelRisesStopsAtWallsAndReportsInOrder) {
    struct Case {
        const char* name;
        std::vector<ScenarioInstance> track;
        double hspd, vspd;
        double x, y, hspdAfter;
        double ue0, seen, ue1;
    };
    const Case cases[] = {
        {"a guide wall two pixels high", {{116, 98, "obj_platform_guide"}}, 1, 0, 100, 100, -1, 1, 1, 0},
        {"a one-pixel guide step", {{116, 115, "obj_platform_guide"}}, 1, 0, 101, 99, 0.5, 0, 0, 0},
        {"a guide rise of two pixels is a wall", {{116, 114, "obj_platform_guide"}}, 1, 0, 100, 100, -1, 1, 1, 0},
        {"a one-pixel slope step to the left", {{84, 115, "obj_platform_slope"}}, -1, 0, 99, 99, -0.5, 0, 0, 0},
        {"a slope wall", {{116, 98, "obj_platform_slope"}}, 1, 0, 100, 100, -1, 1, 1, 0},
        // The report comes before the slowdown: it meets 2, the slowdown then pulls -2 to -1.5.
        {"a climb, then a wall in the same pass",
         {{116, 115, "obj_platform_guide"}, {117, 97, "obj_platform_guide"}},
         2,
         0,
         101,
         99,
         -1.5,
         1,
         2,
         0},
        {"guides are tested before slopes",
         {{116, 115, "obj_platform_guide"}, {116, 98, "obj_platform_slope"}},
         1,
         0,
         101,
         99,
         0.5,
         0,
         0,
         0},
        {"steps down onto a falling slope from a guide",
         {{100, 116, "obj_platform_guide"}, {108, 117, "obj_platform_slope"}},
         1,
         0,
         101,
         101,
         1,
         0,
         0,
         0},
        {"no step down without a guide below", {{108, 117, "obj_platform_slope"}}, 1, 0, 101, 100, 1, 0, 0, 0},
        {"no step down onto a slope two pixels lower",
         {{100, 116, "obj_platform_guide"}, {108, 118, "obj_platform_slope"}},
         1,
         0,
         101,
         100,
         1,
         0,
         0,
         0},
        {"no step down onto a guide",
         {{100, 116, "obj_platform_guide"}, {108, 117, "obj_platform_guide"}},
         1,
         0,
         101,
         100,
         1,
         0,
         0,
         0},
        {"resting on a guide", {{100, 116, "obj_platform_guide"}}, 0, 1, 100, 100, 0, 0, 0, 1},
        {"rising into a guide", {{100, 84, "obj_platform_guide"}}, 0, -1, 100, 100, 0, 0, 0, 1},
        {"falling through a platform slope", {{100, 116, "obj_platform_slope"}}, 0, 1, 100, 101, 0, 0, 0, 0},
        {"two reports in one step",
         {{116, 98, "obj_platform_guide"}, {100, 116, "obj_platform_guide"}},
         1,
         1,
         100,
         100,
         -1,
         1,
         1,
         1},
    };
    // Each case in its own part of a wide room: its platform at (ox, oy), its track moved with it.
    const auto origin = [](size_t i) {
        return std::pair<int32_t, int32_t>{static_cast<int32_t>(100 + 150 * (i % 4)),
                                           static_cast<int32_t>(60 + 80 * (i / 4))};
    };
    std::vector<ScenarioInstance> room;
    for (size_t i = 0; i < std::size(cases); ++i)
        for (const ScenarioInstance& t : cases[i].track)
            room.push_back({t.x - 100 + origin(i).first, t.y - 100 + origin(i).second, t.object});
    Scene s(Scenario(room, {.wide = true}));
    std::vector<int32_t> ids;
    for (size_t i = 0; i < std::size(cases); ++i) {
        ids.push_back(s.Make(s.h.Object("gametest_platform"), origin(i).first, origin(i).second));
        s.Set(ids[i], "hspd", RValue(cases[i].hspd));
        s.Set(ids[i], "vspd", RValue(cases[i].vspd));
    }
    s.h.Step();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(s.Num(ids[i], "x") - origin(i).first, c.x - 100) << c.name;
        EXPECT_EQ(s.Num(ids[i], "y") - origin(i).second, c.y - 100) << c.name;
        EXPECT_EQ(s.Num(ids[i], "hspd"), c.hspdAfter) << c.name;
        EXPECT_EQ(s.Num(ids[i], "gametest_ue0"), c.ue0) << c.name;
        EXPECT_EQ(s.Num(ids[i], "gametest_seen"), c.seen) << c.name;
        EXPECT_EQ(s.Num(ids[i], "gametest_ue1"), c.ue1) << c.name;
    }
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

TEST(GamePlatformMover, SpeedsThatAreNotFiniteMoveNothingAndRunawaySpeedsCrossTheRoomOnce) {
    Scene s(Scenario());
    const double inf = std::numeric_limits<double>::infinity();
    const int32_t platform = s.h.Object("gametest_platform");
    const int32_t a = s.Make(platform, 100, 100), b = s.Make(platform, 200, 100);
    s.Set(a, "hspd", RValue(std::nan("")));
    s.Set(a, "vspd", RValue(-inf));
    s.Set(b, "hspd", RValue(1e12));
    s.h.TakeDebugLines();
    s.h.Step();
    EXPECT_EQ(s.Num(a, "x"), 100);
    EXPECT_EQ(s.Num(a, "y"), 100);
    EXPECT_EQ(s.Num(b, "x"), 200 + 384 + 240);
    const std::string id = std::to_string(a);
    EXPECT_EQ(
        s.h.TakeDebugLines(),
        (std::vector<std::string>{
            "gametest_platform " + id + ": hspd is not a finite number; it does not move on that axis this step",
            "gametest_platform " + id + ": vspd is not a finite number; it does not move on that axis this step"}));
    ASSERT_TRUE(s.h.Running()) << s.h.ErrorOutput();
}

// ---- the track platform ----

TEST(GamePlatformTrack, LeavesLeftFirstAndFallsByTheGravityOfItsCreate) {
    Scene s(Scenario());
    const int32_t p = s.Make(asset::obj_moving_platform, 100, 100);
    EXPECT_EQ(s.Num(p, "hspd"), -1);
    EXPECT_EQ(s.Num(p, "phspd"), 1);
    EXPECT_EQ(s.Num(p, "S_SLOPE_SLOW"), 0.5);
    for (const char* flag : {"touching_slope", "touching_slope_left", "touching_slope_right", "on_ground"}) {
        EXPECT_FALSE(s.Flag(p, flag)) << flag;
    }
    const double vspd[] = {0.3, 0.6, 0.9, 1, 1};
    const double y[] = {100, 101, 102, 103, 104};
    for (int i = 0; i < 5; ++i) {
        s.h.Step();
        EXPECT_NEAR(s.Num(p, "vspd"), vspd[i], 1e-9) << "step " << i + 1;
        EXPECT_EQ(s.Num(p, "y"), y[i]) << "step " << i + 1;
        EXPECT_EQ(s.Num(p, "x"), 99 - i) << "step " << i + 1;
    }
    // A platform slope right under it stops the gravity, not the fall: only guides stop that.
    s.Make(asset::obj_platform_slope, 90, 120);
    s.h.Step();
    EXPECT_TRUE(s.Flag(p, "touching_slope"));
    EXPECT_EQ(s.Num(p, "vspd"), 1);
    EXPECT_EQ(s.Num(p, "y"), 105);
    // Held there the fall speed stays as it is; sideways it climbs out of the slope it sank into.
    s.Set(p, "vspd", RValue(0.3));
    s.h.Step();
    EXPECT_TRUE(s.Flag(p, "touching_slope"));
    EXPECT_NEAR(s.Num(p, "vspd"), 0.3, 1e-9);
    EXPECT_EQ(s.Num(p, "y"), 104);
    EXPECT_EQ(s.Num(p, "hspd"), -0.5);
}

// Running left on a floor of platform slopes toward a turn marker (x 80 to 95) and, beyond it, a
// guide wall (x 48 to 63): the marker turns it only while a player exists.
TEST(GamePlatformTrack, TurnsAtTurnMarkersOnlyWhileAPlayerExistsAndAlwaysAtGuideWalls) {
    for (bool player : {true, false}) {
        std::vector<ScenarioInstance> track = {{80, 100, "obj_turn_marker"}};
        Row(track, "obj_platform_slope", 16, 116, 12);
        for (int32_t y = 52; y < 116; y += 16) track.push_back({48, y, "obj_platform_guide"});
        Scene s(Scenario(track));
        if (player) s.Make(asset::obj_player, 300, 60);
        const int32_t p = s.Make(asset::obj_moving_platform, 100, 100);
        s.h.Step(5);
        EXPECT_EQ(s.Num(p, "x"), 95) << player;
        s.h.Step();  // on the marker's first column
        EXPECT_EQ(s.Num(p, "x"), player ? 96 : 94) << player;
        s.h.Step(30);
        EXPECT_EQ(s.Num(p, "x"), player ? 126 : 64) << player;  // the wall stops it at 64 ...
        if (!player) {
            s.h.Step(2);  // ... and turns it back
            EXPECT_EQ(s.Num(p, "x"), 65);
            EXPECT_EQ(s.Num(p, "hspd"), 1);
        }
        EXPECT_EQ(s.Num(p, "y"), 100) << player;
    }
}

// Every family member answers the player's reads through the family's index, whichever of them
// comes first; the player stands on it without a script error.
TEST(GamePlatformTrack, ThePlayerReadsTheSlopeFlagsOfWhicheverMemberComesFirst) {
    std::vector<ScenarioInstance> floor;
    Row(floor, "obj_platform_slope", 0, 216, 24);
    Scene s(Scenario(floor, {.stillPlayer = false}));
    for (int32_t member : {asset::obj_moving_platform, asset::obj_raft, asset::obj_lava_raft, asset::obj_pomberlin_g,
                           asset::obj_pomberlin_a}) {
        const int32_t m = s.Make(member, 200, 200);
        const int32_t p = s.Make(asset::obj_player, 208, 200);
        s.h.Step(3);
        EXPECT_TRUE(s.Flag(p, "on_platform")) << member;
        EXPECT_FALSE(s.Flag(m, "touching_slope_left")) << member;
        EXPECT_EQ(s.h.ErrorOutput(), "") << member;
        ASSERT_TRUE(s.h.Running()) << member;
        s.Destroy(m);
        s.Destroy(p);
        s.h.Step();
    }
}

// ---- the rafts ----

// A raft on a floor of platform slopes (it does not fall) with dock A at x 60 and dock B at 200.
std::vector<ScenarioInstance> Ferry() {
    std::vector<ScenarioInstance> route = {{60, 100, "obj_raft_dock_a"}, {200, 100, "obj_raft_dock_b"}};
    Row(route, "obj_platform_slope", 0, 116, 24);
    return route;
}

TEST(GamePlatformRafts, LeaveDockAAtOnceAndWaitNineHundredStepsAtDockB) {
    struct Case {
        int32_t raft;
        double x;
        double direction;  // of the departure
        double wait;
    };
    const Case cases[] = {{asset::obj_raft, 60, 1, 0},
                          {asset::obj_lava_raft, 60, -1, 0},
                          {asset::obj_raft, 200, -1, 900},
                          {asset::obj_lava_raft, 200, 1, 900}};
    for (const Case& c : cases) {
        Scene s(Scenario(Ferry()));
        const int32_t r = s.Make(c.raft, c.x, 100);
        const std::string label = std::to_string(c.raft) + " at " + std::to_string(c.x);
        if (c.wait > 0) {
            s.h.Step();
            EXPECT_EQ(s.Num(r, "touch_timer"), c.wait - 1) << label;
            EXPECT_TRUE(s.Flag(r, "player_stopped")) << label;
            s.h.Step(static_cast<int>(c.wait) - 1);
            EXPECT_EQ(s.Num(r, "x"), c.x) << label;
            EXPECT_EQ(s.Num(r, "hspd"), 0) << label;
            EXPECT_FALSE(s.Flag(r, "automove")) << label;
        }
        s.h.Step();
        EXPECT_EQ(s.Num(r, "hspd"), c.direction) << label;
        EXPECT_TRUE(s.Flag(r, "automove")) << label;
        EXPECT_EQ(s.Num(r, "x"), c.x + c.direction) << label;
        // Off the dock it keeps going.
        s.h.Step(20);
        EXPECT_EQ(s.Num(r, "x"), c.x + 21 * c.direction) << label;
        EXPECT_EQ(s.Num(r, "y"), 100) << label;
    }
}

// A rider boards the raft waiting at dock B, rides it to dock A, where it stops, steps off (the
// raft waits again) and on again (it leaves at once). The rider is moved along by the test.
TEST(GamePlatformRafts, ARiderStartsAWaitingRaftAndStopsWithItAtTheOtherDock) {
    for (int32_t raft : {asset::obj_raft, asset::obj_lava_raft}) {
        const double away = raft == asset::obj_raft ? -1 : 1;  // dock B's departure
        Scene s(Scenario(Ferry()));
        const int32_t r = s.Make(raft, 200, 100);
        s.h.Step(3);
        EXPECT_EQ(s.Num(r, "x"), 200) << raft;
        const int32_t p = s.Make(asset::obj_player, 208, 100);
        const auto ride = [&](int steps) {
            for (int i = 0; i < steps; ++i) {
                s.h.Step();
                s.Set(p, "x", RValue(s.Num(r, "x") + 8));
            }
        };
        ride(1);
        EXPECT_EQ(s.Num(r, "hspd"), away) << raft;
        EXPECT_TRUE(s.Flag(r, "touching_player")) << raft;
        EXPECT_EQ(s.Num(r, "x"), 200 + away) << raft;
        if (raft == asset::obj_lava_raft) continue;  // it sails away from dock A
        ride(200);
        EXPECT_EQ(s.Num(r, "x"), 75) << raft;  // stopped on dock A's last column
        EXPECT_EQ(s.Num(r, "hspd"), 0) << raft;
        s.Set(p, "x", RValue(300.0));
        s.h.Step(5);
        EXPECT_EQ(s.Num(r, "x"), 75) << raft;
        EXPECT_EQ(s.Num(r, "touch_timer"), 895) << raft;
        s.Set(p, "x", RValue(83.0));
        ride(2);
        EXPECT_EQ(s.Num(r, "x"), 77) << raft;
        EXPECT_EQ(s.Num(r, "hspd"), 1) << raft;
    }
}

// The rider test moves the raft's mask 4 pixels up: a player with up to 3 rows of air between its
// feet and the raft rides it, one with 4 does not.
TEST(GamePlatformRafts, ARiderStandsWithinFourPixelsAboveTheRaft) {
    for (int32_t raft : {asset::obj_raft, asset::obj_lava_raft}) {
        for (const auto& [air, rides] : {std::pair{0, true}, std::pair{3, true}, std::pair{4, false}}) {
            Scene s(Scenario());
            const int32_t r = s.Make(raft, 200, 100);
            const int32_t p = s.Make(asset::obj_player, 208, 100);
            // Both boxes' bottom edges lie one row past their last pixel.
            const double top = s.Num(r, "bbox_top"), feet = s.Num(p, "bbox_bottom");
            s.Set(p, "y", RValue(100 + (top - air) - feet));
            s.h.Step();
            EXPECT_EQ(s.Flag(r, "touching_player"), rides) << raft << " with " << air << " rows of air";
        }
    }
}

// While a fade exists a raft's speed is 0 unless a dock sets it in the same step, and the fall
// starts again from 0 (0.3 after the step, with no slope below).
TEST(GamePlatformRafts, AFadeHoldsARaftUnlessADockMovesIt) {
    struct Case {
        bool onDock;
        double hspd;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
        std::vector<ScenarioInstance> route;
        if (c.onDock) route.push_back({100, 100, "obj_raft_dock_a"});
        Scene s(Scenario(route));
        const int32_t r = s.Make(asset::obj_raft, 100, 100);
        s.Set(r, "hspd", RValue(1.0));
        s.Set(r, "vspd", RValue(1.0));
        s.Set(r, "automove", RValue(true));
        s.Fade();
        s.h.Step();
        EXPECT_EQ(s.Num(r, "hspd"), c.hspd) << c.onDock;
        EXPECT_NEAR(s.Num(r, "vspd"), 0.3, 1e-9) << c.onDock;
        EXPECT_EQ(s.Num(r, "x"), 100 + c.hspd) << c.onDock;
        EXPECT_EQ(s.Num(r, "y"), 100) << c.onDock;
    }
}

// The raft spawners make nothing, whatever stands near them; a raft steps without any spawner and
// with one, without a script error.
TEST(GamePlatformRafts, TheSpawnersMakeNothingAndRaftsStepWithOrWithoutThem) {
    for (bool spawners : {false, true}) {
        std::vector<ScenarioInstance> room = Ferry();
        if (spawners) {
            room.push_back({100, 100, "raft_spawn_left"});
            room.push_back({140, 100, "raft_spawn_right"});
        }
        Scene s(Scenario(room));
        s.Make(asset::obj_player, 108, 100);
        const int32_t r = s.Make(asset::obj_raft, 200, 100);
        s.h.Step(30);
        EXPECT_EQ(s.h.ErrorOutput(), "") << spawners;
        EXPECT_EQ(s.All("par_moving_platform").size(), 1u) << spawners;
        EXPECT_EQ(s.Num(r, "hspd"), 0) << spawners;
        if (spawners) {
            for (const char* spawner : {"raft_spawn_left", "raft_spawn_right"}) {
                EXPECT_FALSE(s.Flag(s.One(spawner), "created")) << spawner;
            }
        }
    }
}

// ---- the rideable creatures ----

constexpr int32_t kCreatures[] = {asset::obj_pomberlin_g, asset::obj_pomberlin_c, asset::obj_pomberlin_d,
                                  asset::obj_pomberlin_a, asset::obj_pomberlin_b, asset::obj_pomberlin_e,
                                  asset::obj_pomberlin_f};

// Each creature on a row of its own, walking left from 148 over a wide turn marker (x 124 to 171)
// toward a guide wall (x 60 to 75): one turn, held while it stays on the marker, and none at the
// wall (its box spans x - 16 to x + 15).
TEST(GameCreatures, TurnOnceAtEachTurnMarkerAndNeverAtWalls) {
    const auto rowY = [](size_t k) { return static_cast<int32_t>(40 + 60 * k); };
    std::vector<ScenarioInstance> track;
    for (size_t k = 0; k < std::size(kCreatures); ++k) {
        Row(track, "obj_turn_marker", 124, rowY(k), 3);
        for (int32_t dy : {-16, 0, 16}) track.push_back({60, rowY(k) + dy, "obj_platform_guide"});
    }
    Scene s(Scenario(track, {.wide = true}));
    std::vector<int32_t> ids;
    for (size_t k = 0; k < std::size(kCreatures); ++k) ids.push_back(s.Make(kCreatures[k], 148, rowY(k)));
    const auto each = [&](const auto& check) {
        for (size_t k = 0; k < ids.size(); ++k) check(ids[k], kCreatures[k]);
    };
    each([&](int32_t c, int32_t creature) {
        EXPECT_EQ(s.Num(c, "hspd"), 1) << creature;
        EXPECT_EQ(s.Num(c, "flipped"), 1) << creature;
    });
    s.h.Step();
    each([&](int32_t c, int32_t creature) {
        EXPECT_EQ(s.Num(c, "hspd"), -1) << creature;
        EXPECT_TRUE(s.Flag(c, "reversed")) << creature;
    });
    s.h.Step(39);
    each([&](int32_t c, int32_t creature) {
        EXPECT_EQ(s.Num(c, "x"), 108) << creature;  // on the marker's last column, not turned again
        EXPECT_TRUE(s.Flag(c, "reversed")) << creature;
    });
    s.h.Step();
    each([&](int32_t c, int32_t creature) { EXPECT_FALSE(s.Flag(c, "reversed")) << creature; });
    s.h.Step(40);
    each([&](int32_t c, int32_t creature) {
        EXPECT_EQ(s.Num(c, "x"), 92) << creature;  // pushing against the wall
        EXPECT_EQ(s.Num(c, "hspd"), -1) << creature;
        EXPECT_EQ(s.Num(c, "flipped"), -1) << creature;
        EXPECT_EQ(s.Num(c, "vspd"), 0) << creature;
    });
}

TEST(GameCreatures, ReportTheSlopesUnderThem) {
    Scene s(Scenario(
        {{100, 116, "obj_platform_slope"}, {110, 102, "obj_slope_marker_right"}, {286, 117, "obj_slope_marker_left"}}));
    const int32_t a = s.Make(asset::obj_pomberlin_c, 100, 100), b = s.Make(asset::obj_pomberlin_e, 319, 100);
    s.Set(b, "hspd", RValue(-1.0));
    s.h.Step();
    EXPECT_TRUE(s.Flag(a, "touching_slope"));
    EXPECT_TRUE(s.Flag(a, "touching_slope_right"));
    EXPECT_FALSE(s.Flag(a, "touching_slope_left"));
    EXPECT_FALSE(s.Flag(b, "touching_slope"));
    EXPECT_FALSE(s.Flag(b, "touching_slope_right"));
    EXPECT_TRUE(s.Flag(b, "touching_slope_left"));
}

// A fade stops the creatures only in their own room: the world map for all but one, the
// palace's first room for that one. The next step after the fade moves them on; a freeze that
// starts as a creature first meets a turn marker sends it right.
TEST(GameCreatures, AFadeFreezesEachCreatureInItsOwnRoomOnly) {
    for (const char* room : {"main_menu", "virstenna_palace_map1"}) {
        Scene s(Scenario({{200, 160, "obj_turn_marker"}, {240, 200, "obj_turn_marker"}}, {.startRoom = room}));
        std::vector<int32_t> ids;
        for (size_t i = 0; i < std::size(kCreatures); ++i) ids.push_back(s.Make(kCreatures[i], 40 + 40 * i, 60));
        // Two more of the first family, each meeting a marker in the step the fade starts.
        const int32_t left = s.Make(asset::obj_pomberlin_g, 232, 160), right = s.Make(asset::obj_pomberlin_g, 224, 200);
        s.Set(left, "hspd", RValue(-1.0));
        s.h.Step();
        const int32_t fade = s.Fade();
        s.h.Step();
        const bool map = std::string(room) == "main_menu";
        for (size_t i = 0; i < ids.size(); ++i) {
            const bool frozen = (kCreatures[i] == asset::obj_pomberlin_b) != map;
            EXPECT_EQ(s.Num(ids[i], "hspd"), frozen ? 0 : 1) << room << " " << kCreatures[i];
            EXPECT_EQ(s.Num(ids[i], "x"), 40 + 40 * i + (frozen ? 1 : 2)) << room << " " << kCreatures[i];
            EXPECT_EQ(s.Num(ids[i], "flipped"), 1) << room << " " << kCreatures[i];
        }
        // Walking left, it turns at its marker, frozen or not; walking right, only the one that
        // is not frozen turns.
        EXPECT_EQ(s.Num(left, "hspd"), 1) << room;
        EXPECT_EQ(s.Num(left, "x"), 232) << room;
        EXPECT_EQ(s.Num(right, "hspd"), map ? 1 : -1) << room;
        EXPECT_EQ(s.Num(right, "x"), map ? 226 : 224) << room;
        s.Destroy(fade);
        s.h.Step();
        EXPECT_EQ(s.Num(ids[0], "x"), map ? 42 : 43) << room;
    }
}

// A creature held against a guide wall, with what it sinks near to its left: the box of a
// debris-rock spawner 60 pixels off reaches into its square; one 80 pixels off does not.
TEST(GameCreatures, SinkNearTheirMarkerAndSwitchTheMaskOnlyOnFramesThreeAndFive) {
    struct Case {
        int32_t creature;
        const char* near;
        int32_t nearX;
        bool sinks;
    };
    const Case cases[] = {{asset::obj_pomberlin_g, "obj_sink_marker", 60, true},
                          {asset::obj_pomberlin_d, "obj_sink_marker", 20, false},
                          {asset::obj_pomberlin_a, "debris_rock_spawner", 40, true},
                          {asset::obj_pomberlin_f, "debris_rock_spawner", 20, false},
                          {asset::obj_pomberlin_b, "obj_sink_marker", 60, false}};
    for (const Case& c : cases) {
        std::vector<ScenarioInstance> room = {{c.nearX, 100, c.near}};
        for (int32_t y = 68; y < 148; y += 16) room.push_back({116, y, "obj_platform_guide"});
        Scene s(Scenario(room));
        const int32_t id = s.Make(c.creature, 100, 100);
        const std::string label = std::to_string(c.creature) + " " + c.near + " " + std::to_string(c.nearX);
        s.h.Step();
        EXPECT_EQ(s.Flag(id, "sinking"), c.sinks) << label;
        EXPECT_EQ(s.Num(id, "sprite_index"), c.sinks ? kSinking : kWalking) << label;
        EXPECT_EQ(s.Num(id, "image_index"), 0) << label;
        if (!c.sinks) continue;
        const int32_t masks[] = {kWalking, kWalking, kSubmerged, kSubmerged, kWalking, kWalking};
        for (int frame = 1; frame <= 6; ++frame) {
            s.h.Step();
            EXPECT_EQ(s.Num(id, "image_index"), frame % 6) << label << " frame " << frame;
            EXPECT_EQ(s.Num(id, "mask_index"), masks[frame - 1]) << label << " frame " << frame;
        }
        EXPECT_EQ(s.Num(id, "x"), 100) << label;
    }
}

TEST(GameCreatures, AnEndedSinkingKeepsItsMaskAndAnAnimationThatSkipsFramesKeepsTheOwn) {
    std::vector<ScenarioInstance> room = {{60, 100, "obj_sink_marker"}};
    for (int32_t y = 68; y < 148; y += 16) room.push_back({116, y, "obj_platform_guide"});
    // Sinking ends at frame 4: walking again, from frame 0, with the submerged mask.
    {
        Scene s(Scenario(room));
        const int32_t id = s.Make(asset::obj_pomberlin_c, 100, 100);
        s.h.Step(4);
        EXPECT_EQ(s.Num(id, "mask_index"), kSubmerged);
        s.Set(s.One("obj_sink_marker"), "x", RValue(-100.0));
        s.h.Step();
        EXPECT_FALSE(s.Flag(id, "sinking"));
        EXPECT_EQ(s.Num(id, "sprite_index"), kWalking);
        EXPECT_EQ(s.Num(id, "image_index"), 0);
        s.h.Step(10);
        EXPECT_EQ(s.Num(id, "mask_index"), kSubmerged);
        // With nothing to sink near left in the room the last answer stands.
        s.Set(s.One("obj_sink_marker"), "x", RValue(60.0));
        s.h.Step();
        EXPECT_EQ(s.Num(id, "sprite_index"), kSinking);
        s.Destroy(s.One("obj_sink_marker"));
        s.h.Step(20);
        EXPECT_TRUE(s.Flag(id, "sinking"));
        EXPECT_EQ(s.Num(id, "sprite_index"), kSinking);
    }
    // Two frames a step: 0, 2, 4, 0 ... never 3 or 5.
    {
        Scene s(Scenario(room));
        const int32_t id = s.Make(asset::obj_pomberlin_d, 100, 100);
        s.Set(id, "image_speed", RValue(2.0));
        s.h.Step(20);
        EXPECT_EQ(s.Num(id, "sprite_index"), kSinking);
        EXPECT_EQ(s.Num(id, "mask_index"), kWalking);
    }
}

}  // namespace
}  // namespace platformstest
