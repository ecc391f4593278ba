// The doors: the entry tests of each kind through the real input road (keys to control flags to
// `doorkey`), the locked-door message and its re-arm, the automatic doors, and the door table
// checked against the door names and the rooms.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "game/doors.h"
#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/compiled.h"
#include "runtime/zsc.h"

namespace doorstest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

// The virtual key codes for Up, C and Z, passed as they are to Press, KeyDown and Hold. C and Up
// are the two possible door keys, and Z is the jump that also closes the locked message.
constexpr int32_t vk_up = 38, vk_c = 67, vk_z = 90;
constexpr int32_t kBlockSprite = 600;
// Top of the floor row and the y of every door and standing player. Doors and player share this
// point and kDoorX, so a player made there is in the door without having to walk.
constexpr int32_t kFloorY = 200;
constexpr double kDoorX = 100;

// One row of blocks, 16 apart, at x = 0, 16, up to 368: 24 blocks covering 384 pixels. Another
// object name can be given to build the same row from something else.
std::vector<ScenarioInstance> Floor(const char* block = "obj_solid") {
    std::vector<ScenarioInstance> out;
    for (int32_t x = 0; x < 384; x += 16) out.push_back({x, kFloorY, block});
    return out;
}

// A room holding the doors at (100, 200) over a floor, the platforms given block masks and no
// code of their own (they move only as the test sets them).
GameSetup Room(const std::string& room, std::vector<std::string> doors, std::vector<ScenarioInstance> floor = Floor()) {
    // The floor is taken by value, so the doors can be appended to it and the whole list moved
    // into the setup without touching the caller's copy. Doors come after the floor blocks in the
    // list, all at the same point when several are named.
    GameSetup setup;
    setup.startRoom = room;
    setup.audio = false;
    for (const std::string& d : doors) floor.push_back({static_cast<int32_t>(kDoorX), kFloorY, d});
    setup.rooms[room] = std::move(floor);
    // Runs on the asset table and changes the object rows themselves, so every instance of the
    // three platform objects is affected, including those a test makes later with Make.
    setup.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects)
            if (o.index == asset::obj_pomberlin_a || o.index == asset::obj_pomberlin_b ||
                o.index == asset::par_moving_platform) {
                // Sprite and mask go together: with the mask at -1 the object collides with the
                // shape of its sprite, here the block. Clearing the events removes the platforms'
                // own movement code, so an hspd read after a step was written by the test or by a
                // door.
                o.sprite = kBlockSprite;
                o.mask = -1;
                o.events.clear();
            }
    };
    return setup;
}

// A PlayScene with shortcuts for door tests. Everything goes through the one harness `h`, so the
// order of calls is the order of frames: values set between two steps are what the next step's
// door code reads.
class Scene : public gametest::PlayScene {
public:
    explicit Scene(const GameSetup& setup) : PlayScene(setup, false) {}
    // The player standing on the floor in the doors.
    int32_t Standing(double y = kFloorY) {
        // The player starts with its y on the floor top, and two frames run before the id is
        // returned. A press or a variable set after this call therefore meets a player that has
        // already been through its own steps; tests that need it in the air call Make directly.
        const int32_t p = Make(asset::obj_player, kDoorX, y, -400);
        h.Step(2);
        return p;
    }
    // Writes a variable of one instance, by id, through the runtime's own built-in, so the value
    // arrives as the RValue kind the caller passed, text included.
    void Set(int32_t id, const char* name, const RValue& v) {
        h.CallBuiltin("variable_instance_set", {RValue(static_cast<double>(id)), str(name), v});
    }
    double Global(const char* name) { return real(h.GlobalValue(name)); }
    double Num(int32_t id, const char* name) { return real(h.Var(id, name)); }
    // Counts the active instances only. While the locked message is up the player counts 0
    // although it still exists, and it counts 1 again once the message is closed.
    size_t Count(const char* object) { return h.Instances(object).size(); }
    // Steps until the player stands in the room a fade leads to.
    void Arrive(const char* room) {
        // Both conditions are needed: the room must have changed and exactly one player must be in
        // it. After 60 steps the loop gives up without reporting anything, so a check after the
        // call has to notice that the room was not reached.
        for (int i = 0; i < 60 && (h.Instances("obj_player").size() != 1 || h.CurrentRoom() != h.Room(room)); ++i)
            h.Step();
    }
};

// ---- plain doors ----

TEST(GameDoors, APressInAPlainDoorLeadsToTheSpawnPointFacingRight) {
    // Follows one passage from start to end: standing in the door, the press that makes the fade,
    // the globals the door leaves for the next room, and the player built from them there.
    Scene s(Room("quenvelt_map1", {"obj_door_quenvelt_map1_to_map2"}));
    // Starts from the opposite of the expected value, so the 1 read at the end can only come from
    // passing through the door.
    s.SetGlobal("flipped", RValue(-1.0));
    const int32_t player = s.Standing();
    s.h.Step(5);
    EXPECT_EQ(s.Count("obj_fade"), 0u);  // standing there is not enough
    s.h.Press(vk_c);
    const std::vector<int32_t> fades = s.h.Instances("obj_fade");
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_EQ(s.Num(fades[0], "x"), kDoorX);
    EXPECT_EQ(s.Num(fades[0], "y"), kFloorY);
    EXPECT_EQ(s.Num(fades[0], "depth"), -1000);
    // The door only records where to go. These globals carry the target across the room change,
    // and the player in the new room is later found at exactly this 80, 182 with the flip taken
    // over from fade_flipped.
    EXPECT_EQ(s.Global("player_spawn_x"), 80);
    EXPECT_EQ(s.Global("player_spawn_y"), 182);
    EXPECT_EQ(s.Global("room_destination"), s.h.Room("quenvelt_map2"));
    EXPECT_EQ(s.Global("fade_flipped"), 1);
    // The door takes control away from the player as soon as the fade starts.
    EXPECT_FALSE(truth(s.h.Var(player, "can_move")));
    // The player still stands in the door while the fade runs, and five more steps must not
    // produce a second fade.
    s.h.Step(5);
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    s.Arrive("quenvelt_map2");
    const std::vector<int32_t> players = s.h.Instances("obj_player");
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(s.Num(players[0], "x"), 80);
    EXPECT_EQ(s.Num(players[0], "y"), 182);
    EXPECT_EQ(s.Global("flipped"), 1);
}

// The door input: "menu" (C) in the first presentation, "up" in the reworked one; the option as
// the slot file gives it back (text) counts by its truth.
TEST(GameDoors, TheDoorInputFollowsThePresentation) {
    struct Case {
        RValue quorvane;
        int32_t key;
        bool opens;
    };
    // Each presentation is tried with its own key and with the other's, as text and as a boolean.
    // The text "0" has to count as false even though it is not empty: with it C opens the door and
    // Up gives no fade, while "1" turns this round.
    const Case cases[] = {{str("0"), vk_c, true},    {str("0"), vk_up, false}, {RValue(false), vk_c, true},
                          {RValue(true), vk_up, true}, {RValue(true), vk_c, false}, {str("1"), vk_up, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // A new scene for each case, because an opened door leaves a fade and a player that cannot
        // move.
        Scene s(Room("quenvelt_map1", {"obj_door_quenvelt_map1_to_map2"}));
        s.SetGlobal("quorvane", c.quorvane);
        s.Standing();
        s.h.Press(c.key);
        EXPECT_EQ(s.Count("obj_fade"), c.opens ? 1u : 0u) << "case " << i;
    }
}

TEST(GameDoors, NothingWhileJumpingFallingOrDuringAFade) {
    {
        Scene s(Room("quenvelt_map1", {"obj_door_quenvelt_map1_to_map2"}));
        // Made at y = 150, 50 above the floor, and without Standing, whose two steps would use up
        // part of the fall. After a single step the player overlaps the door but has no ground
        // under it.
        s.Make(asset::obj_player, kDoorX, 150, -400);  // falling into the door
        s.h.Step();
        s.h.Press(vk_c);
        EXPECT_EQ(s.Count("obj_fade"), 0u);
        s.h.Step(20);  // landed
        // The jump key is held for exactly one frame to start the jump, then let go, so that the C
        // press comes while the player is rising from the ground it had just reached.
        s.h.KeyDown(vk_z);
        s.h.Step();  // jumping
        s.h.KeyUp(vk_z);
        s.h.Press(vk_c);
        EXPECT_EQ(s.Count("obj_fade"), 0u);
        // A refused press must also leave the player free: can_move would be false if the door had
        // started its passage and only the fade were absent.
        EXPECT_TRUE(truth(s.h.Var(s.h.Instances("obj_player").at(0), "can_move")));
    }
    // Arriving through a door into another: the fade-in holds the new door shut until it ends.
    GameSetup setup = Room("quenvelt_map1", {"obj_door_quenvelt_map1_to_map2"});
    std::vector<ScenarioInstance> next = Floor();
    // The return door stands at x = 80, the spawn x of the first door. The player appears at 80,
    // 182 and drops 18 pixels to the floor at 200, which puts it in this door without any walking.
    next.push_back({80, kFloorY, "obj_door_quenvelt_map2_to_map1"});
    setup.rooms["quenvelt_map2"] = next;
    Scene s(setup);
    s.Standing();
    s.h.Press(vk_c);
    s.Arrive("quenvelt_map2");
    s.h.Step(12);  // the player has landed in the door
    // The player is now on the ground in the door, so only the fade can be the reason for a
    // refusal. An accepted press would have changed room_destination to quenvelt_map1; it still
    // names the room just entered.
    s.h.Press(vk_c);
    EXPECT_EQ(s.Global("room_destination"), s.h.Room("quenvelt_map2"));
    // Enough steps for the fade-in to finish. The count must be 0 here, or the 1 expected after
    // the next press could be the old fade.
    s.h.Step(15);
    ASSERT_EQ(s.Count("obj_fade"), 0u);
    s.h.Press(vk_c);
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    EXPECT_EQ(s.Global("room_destination"), s.h.Room("quenvelt_map1"));
}

TEST(GameDoors, TheShopDoorClearsTheShopFlagAndAGatedDoorWaitsForItsBoulder) {
    {
        Scene s(Room("ferrowyn_map2", {"obj_door_ferrowyn_map2_to_map1"}));
        // Set to true first, so that reading false afterwards shows the door cleared it.
        s.SetGlobal("shop_cs_played", RValue(true));
        s.Standing();
        s.h.Press(vk_c);
        EXPECT_FALSE(truth(s.h.GlobalValue("shop_cs_played")));
    }
    Scene s(Room("quenvelt_map3", {"obj_door_quenvelt_map3_to_map4"}));
    s.SetGlobal("quenvelt_boulder_destroyed", RValue(false));
    s.Standing();
    s.h.Press(vk_c);
    // A gated door refuses in silence: neither a fade nor the locked message. This is the
    // difference from a key door, which explains itself.
    EXPECT_EQ(s.Count("obj_fade"), 0u);
    EXPECT_EQ(s.Count("obj_locked_message"), 0u);
    // The same door instance opens once the flag is set, with no wait in between. The text "1"
    // must count as true, just as the boolean would.
    s.SetGlobal("quenvelt_boulder_destroyed", str("1"));  // as a loaded slot gives it
    s.h.Press(vk_c);
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    EXPECT_EQ(s.Global("room_destination"), s.h.Room("quenvelt_map4"));
}

// ---- key-locked doors and the message ----

TEST(GameLockedDoor, WithoutItsKeyShowsTheMessageUntilANewJumpPress) {
    // The dark room object is added because it is one of the few things that must stay active
    // behind the message; without an instance of it the count of 1 further down would have nothing
    // to find.
    GameSetup setup = Room("tuvo_belko_map1", {"obj_door_tuvo_belko_map1_to_map3"});
    setup.rooms["tuvo_belko_map1"].push_back({0, 0, "obj_dark_room"});
    Scene s(setup);
    // The language has to be set before scr_game_text runs, as the script fills in the texts for
    // the language it finds, and the message draws one of them.
    s.SetGlobal("lang", RValue(0.0));
    s.h.CallScript("scr_game_text");
    s.SetGlobal("tuvo_belko_map3_key", RValue(false));
    s.Standing();
    // Z stays down from here until well after the message appears. The 40 steps let the jump it
    // causes end, so the player is back on the floor for the C press while jump is still held.
    s.h.KeyDown(vk_z);  // jump held from before (the jump it made is over)
    s.h.Step(40);
    s.h.Press(vk_c);
    const std::vector<int32_t> messages = s.h.Instances("obj_locked_message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(s.Num(messages[0], "x"), kDoorX);
    EXPECT_EQ(s.Num(messages[0], "depth"), -1000);
    EXPECT_EQ(s.Count("obj_fade"), 0u);
    // Frozen: the message, the darkness and the input alone run.
    EXPECT_TRUE(s.h.Instances("obj_player").empty());
    EXPECT_TRUE(s.h.Instances("par_door").empty());
    EXPECT_TRUE(s.h.Instances("obj_controller").empty());
    EXPECT_EQ(s.Count("obj_dark_room"), 1u);
    EXPECT_EQ(s.h.InstanceCount(asset::input_controller_object), 1);
    EXPECT_EQ(s.Count("obj_controls"), 1u);

    // Drawing is checked after a few frames with the message up, which also gives the held jump
    // key several chances to close it by mistake.
    s.h.Step(3);
    const double vx = s.Global("view_center_x"), vy = s.Global("view_center_y");
    ASSERT_EQ(s.h.Texts().size(), 1u);
    EXPECT_EQ(s.h.Texts()[0].text, "Locked!");
    EXPECT_EQ(s.h.Texts()[0].x, vx + 165);
    EXPECT_EQ(s.h.Texts()[0].y, vy + 115);
    EXPECT_EQ(s.h.Texts()[0].colour, 0xFFFFFFu);
    const gametest::Frame frame = s.h.CaptureFrame();  // the view shows the room twice as large
    // Turns a room position into a pixel of the captured frame: subtract the view position,
    // double, and keep the low 24 bits for the colour. The point vx + 99, vy + 100 becomes pixel
    // 198, 200, which must be the grey of the edge.
    const auto at = [&](double x, double y) { return frame.At(static_cast<int32_t>(2 * (x - vx)), static_cast<int32_t>(2 * (y - vy))) & 0xFFFFFF; };
    // The black box, its fill drawn over its grey edge: the edge shows where it lies outside the
    // fill (the left column, the bottom-right corner) and the fill's own top row stays black.
    EXPECT_EQ(at(vx + 101, vy + 80), 0u);
    EXPECT_EQ(at(vx + 200, vy + 80), 0u);
    EXPECT_EQ(at(vx + 101, vy + 81), 0u);
    EXPECT_EQ(at(vx + 269, vy + 149), 0u);
    EXPECT_EQ(at(vx + 99, vy + 100), 0x808080u);
    EXPECT_EQ(at(vx + 271, vy + 151), 0x808080u);
    EXPECT_EQ(s.Count("obj_locked_message"), 1u);  // the held jump does not close it

    // The key has to be seen up for a frame before it goes down again, because the message reacts
    // to a new press and not to the key being down.
    s.h.KeyUp(vk_z);
    s.h.Step();
    s.h.Press(vk_z);
    EXPECT_EQ(s.Count("obj_locked_message"), 0u);
    EXPECT_EQ(s.Count("obj_player"), 1u);
    EXPECT_EQ(s.Count("obj_controller"), 1u);
    // Re-armed only after 30 active steps.
    s.h.Step(20);
    // The player is back in the door and the key is still not taken, so nothing but the wait can
    // hold the message back here.
    s.h.Press(vk_c);
    EXPECT_EQ(s.Count("obj_locked_message"), 0u);
    // With the 20 steps before, at least 32 active steps have now passed since the message closed,
    // which is beyond the 30 the door waits, and the same press shows the message again.
    s.h.Step(12);
    s.h.Press(vk_c);
    EXPECT_EQ(s.Count("obj_locked_message"), 1u);
}

TEST(GameLockedDoor, TheMessageTextStandsWhereTheLanguageWantsIt) {
    struct Case {
        double lang;
        const char* text;
        double dx;
        double valign;
    };
    // dx is the text's distance from view_center_x; longer words start further left, as German at
    // 135 against Dutch at 155. Only the Russian case expects the vertical alignment to be
    // changed, to 1.
    const Case cases[] = {{3, "Verschlossen!", 135, 0}, {4, "Gesloten!", 155, 0}, {6, "Заперто!", 165, 1}};
    for (const Case& c : cases) {
        Scene s(Room("tuvo_belko_map1", {"obj_door_tuvo_belko_map1_to_map3"}));
        s.SetGlobal("lang", RValue(c.lang));
        s.h.CallScript("scr_game_text");
        // The alignment is drawing state that outlasts a frame. Setting it to 0 first means a 1
        // found at the end was set while the message was drawn.
        s.h.CallBuiltin("draw_set_valign", {RValue(0.0)});
        s.SetGlobal("tuvo_belko_map3_key", RValue(false));
        s.Standing();
        s.h.Press(vk_c);
        // One more frame after the press, so that the message has been drawn and its text is in
        // the harness's list.
        s.h.Step();
        ASSERT_EQ(s.Count("obj_locked_message"), 1u) << c.lang;
        ASSERT_EQ(s.h.Texts().size(), 1u) << c.lang;
        EXPECT_EQ(s.h.Texts()[0].text, c.text);
        EXPECT_EQ(s.h.Texts()[0].x, s.Global("view_center_x") + c.dx) << c.lang;
        EXPECT_EQ(real(s.h.CallBuiltin("draw_get_valign")), c.valign) << c.lang;
    }
}

// One key opens both doors that share it; with game over only the lake door still refuses.
TEST(GameLockedDoor, WithTheKeyOpensLikeAPlainDoorAndGameOverStopsAllButOne) {
    struct Case {
        const char* room;
        const char* door;
        const char* key;
        bool keyTaken, gameOver;
        double spawnX;          // 0: no fade
        bool message;
    };
    // The cases show the order of the two tests. The Tuvo Belko door checks for game over first,
    // so without its key it shows nothing at all. The lake door looks at its key first: without it
    // the message appears even in game over, and with it game over still prevents the fade.
    const Case cases[] = {
        {"virstenna_palace_map4", "obj_door_virstenna_palace_map4_to_map10_left", "virstenna_palace_map10_key", true, false, 214, false},
        {"virstenna_palace_map4", "obj_door_virstenna_palace_map4_to_map10_right", "virstenna_palace_map10_key", true, false, 308, false},
        {"virstenna_palace_map4", "obj_door_virstenna_palace_map4_to_map3", "virstenna_palace_map4_key", false, false, 0, true},
        {"tuvo_belko_map1", "obj_door_tuvo_belko_map1_to_map3", "tuvo_belko_map3_key", false, true, 0, false},
        {"tuvo_belko_map1", "obj_door_tuvo_belko_map1_to_map3", "tuvo_belko_map3_key", true, true, 0, false},
        {"lumarec_lake_map1", "obj_door_lumarec_lake_map1_to_map4", "lumarec_lake_map5_key", false, true, 0, true},
        {"lumarec_lake_map1", "obj_door_lumarec_lake_map1_to_map4", "lumarec_lake_map5_key", true, true, 0, false},
        {"lumarec_lake_map1", "obj_door_lumarec_lake_map1_to_map4", "lumarec_lake_map5_key", true, false, 192, false},
    };
    for (const Case& c : cases) {
        Scene s(Room(c.room, {c.door}));
        s.SetGlobal(c.key, RValue(c.keyTaken));
        s.Standing();
        // Game over comes after the controller passed the key on and before the door reads it:
        // the door still meets the player, which goes in its own Step of that frame. A door that
        // steps before the controller reads the key in the frame after; one that steps after it
        // (the lake door) in the same frame.
        const bool sameFrame = s.h.Object(c.door) > asset::obj_controller;
        // Hold and not Press, because game_over has to be set at a chosen point between frames,
        // and Press runs its frame by itself.
        s.h.Hold(vk_c);
        if (sameFrame) {
            s.SetGlobal("game_over", RValue(c.gameOver));
        }
        s.h.Step();
        // For a door that steps before the controller, this lands between the frame in which the
        // key is passed on and the frame in which the door reads it. For the lake door it only
        // repeats the value set before the first step.
        s.SetGlobal("game_over", RValue(c.gameOver));
        s.h.Step();
        s.h.Release(vk_c);
        const std::string label = std::string(c.door) + (c.gameOver ? " in game over" : "");
        EXPECT_EQ(s.Count("obj_fade"), c.spawnX ? 1u : 0u) << label;
        EXPECT_EQ(s.Count("obj_locked_message"), c.message ? 1u : 0u) << label;
        // A spawnX of 0 marks a case without a passage, so the spawn point is compared only where
        // a fade is expected.
        if (c.spawnX) {
            EXPECT_EQ(s.Global("player_spawn_x"), c.spawnX) << label;
        }
    }
}

// ---- automatic doors ----

TEST(GameAutoDoor, ACarrierDoorTakesARiderAndStopsEveryCarrier) {
    std::vector<ScenarioInstance> platforms;
    // Fifteen platforms from x = 60 to 284, a floor of carriers at the usual height. The second
    // run uses solid blocks in the same place, so the only difference for the door is what the
    // player stands on.
    for (int32_t x = 60; x < 300; x += 16) platforms.push_back({x, kFloorY, "obj_pomberlin_b"});
    for (bool riding : {true, false}) {
        Scene s(Room("virstenna_palace_map1", {"obj_autodoor_virstenna_map_1_to_map_2"},
                     riding ? platforms : Floor()));
        // A carrier far from the player and the door. If the door stopped only the platform being
        // ridden, this one would keep its speed of 1; without a rider it has to keep it.
        const int32_t other = s.Make(asset::obj_pomberlin_b, 300, 100);
        s.Make(asset::obj_player, kDoorX, kFloorY, -400);
        // Given just before the single step and after every platform exists, so the far one is
        // included. No key is pressed: the door must act by itself in that one frame.
        for (int32_t id : s.h.Instances("obj_pomberlin_b")) s.Set(id, "hspd", RValue(1.0));
        s.h.Step();
        EXPECT_EQ(s.Count("obj_fade"), riding ? 1u : 0u) << riding;
        EXPECT_EQ(s.Num(other, "hspd"), riding ? 0 : 1) << riding;
        if (riding) {
            EXPECT_EQ(s.Global("room_destination"), s.h.Room("virstenna_palace_map2"));
        }
    }
}

// The door reads the fall speed the player had when the door's Step runs.
TEST(GameAutoDoor, TheFallingDoorTakesAPlayerFallingFasterThanHalfAPixel) {
    // 0.5 is the limit itself and must not be enough, 0.6 is just above it, and -2.0 is a fast
    // rise, which shows that the sign counts and not only the size.
    for (double vspd : {0.5, 0.6, -2.0}) {
        Scene s(Room("maldoviq_palace_map5", {"obj_autodoor_maldoviq_palace_map5_to_map6"}));
        const int32_t p = s.Standing();
        // Written after Standing and directly before the step, so that no earlier frame can use up
        // or reset the speed before the door reads it.
        s.Set(p, "vspd", RValue(vspd));
        s.h.Step();
        EXPECT_EQ(s.Count("obj_fade"), vspd > 0.5 ? 1u : 0u) << vspd;
    }
}

TEST(GameAutoDoor, NoPlayerNoDoor) {
    // Both an automatic and a plain door are put in a room without a player, so either one reading
    // a player variable unconditionally would show up as a script error. The empty error output is
    // therefore as important here as the absence of a fade.
    Scene s(Room("maldoviq_palace_map5", {"obj_autodoor_maldoviq_palace_map5_to_map6", "obj_door_maldoviq_palace_map5_to_map4"}));
    s.h.Press(vk_c);
    s.h.Step(3);
    EXPECT_EQ(s.Count("obj_fade"), 0u);
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// ---- the table ----

// Each door leads within its area to the room its name ends with, puts the player inside that
// room, and has a Step of its own; every area room but the fairy pool is reached by a door.
TEST(GameDoorTable, EveryDoorLeadsWhereItsNameSays) {
    GameHarness h;
    // Captures the area, the source map number and the target map number; the underscore before a
    // number and the side suffix are optional and not captured. From
    // obj_autodoor_virstenna_map_1_to_map_2 come "virstenna", 1 and 2, and after the area is
    // completed below, virstenna_palace_map1 and virstenna_palace_map2.
    const std::regex name(R"(obj_(?:auto)?door_(\w+?)_map_?(\d+)_to_map_?(\d+)(?:_left|_right)?)");
    std::set<int32_t> reached;
    const std::span<const game::DoorRow> doors = game::Doors();
    EXPECT_EQ(doors.size(), 124u);
    for (const game::DoorRow& d : doors) {
        // The match keeps pointers into d.object and no copy of it, so the text has to stay alive
        // while m is read.
        std::cmatch m;
        ASSERT_TRUE(std::regex_match(d.object, m, name)) << d.object;
        std::string area = m[1];
        if (area == "virstenna") area = "virstenna_palace";
        const std::string from = area + "_map" + m[2].str(), to = area + "_map" + m[3].str();
        EXPECT_GE(h.Room(from), 8) << d.object;
        EXPECT_EQ(d.room, h.Room(to)) << d.object;
        reached.insert(d.room);
        const assets::RoomRow& room = h.Table().rooms.at(static_cast<size_t>(d.room));
        EXPECT_TRUE(d.spawnX >= 0 && d.spawnX < room.width && d.spawnY >= 0 && d.spawnY < room.height)
            << d.object << " puts the player at " << d.spawnX << ", " << d.spawnY;
        // Starts as false, so a door without a row in the spawn list fails as well. The loop has
        // no break: if a door had several rows, the last would decide.
        bool spawnAgrees = false;
        for (const assets::SpawnRow& sp : h.Table().spawns)
            if (sp.object == d.object) spawnAgrees = sp.room == d.room && sp.x == d.spawnX && sp.y == d.spawnY;
        EXPECT_TRUE(spawnAgrees) << d.object << " and the stand-in rooms disagree";
        // Its own compiled Step, and its parent is the door parent.
        EXPECT_NE(Compiled_Find(("zsc_Object_" + std::string(d.object) + "_Step_0").c_str()), nullptr) << d.object;
        const int32_t object = h.Object(d.object);
        EXPECT_TRUE(truth(h.CallBuiltin("object_is_ancestor", {RValue(object), RValue(asset::par_door)}))) << d.object;
        // A key flag names a key of the game; a carrier is a platform.
        if (d.kind == game::DoorKind::Locked || d.kind == game::DoorKind::LockedLate) {
            const std::string flag = d.flag;
            // This has to hold before the next line cuts the last four characters. The flag
            // tuvo_belko_map3_key becomes tuvo_belko_map3, and the object looked for is
            // obj_key_tuvo_belko_map3.
            ASSERT_TRUE(flag.ends_with("_key")) << d.object;
            EXPECT_GE(h.Object("obj_key_" + flag.substr(0, flag.size() - 4)), 0) << d.object;
        }
        if (d.kind == game::DoorKind::Carrier) {
            EXPECT_TRUE(truth(h.CallBuiltin("object_is_ancestor", {RValue(d.carrier), RValue(asset::par_moving_platform)})))
                << d.object;
        }
    }
    // The set holds each room once however many doors lead there, so the count is 0 or 1. A room
    // that no door reaches fails here, and so does a door that leads to the fairy pool.
    for (int32_t r = 8; r <= 83; ++r) EXPECT_EQ(reached.count(r), r == h.Room("fairy_pool") ? 0u : 1u) << r;
}


// The door table whole, through the doors themselves: each door, alone with the player standing in
// it, opens once its own key or gate flag is set while every other one is not, and puts the player
// at its point of its room; while only its own flag is missing it stays shut (a locked one shows
// its message).
TEST(GameDoorTable, EachDoorOpensWithItsOwnFlagAndLeadsToItsPoint) {
    // The room is a plain index and, like the point, a double, because it is compared with globals
    // read back as real numbers.
    struct Row {
        const char* door;
        double room, x, y;
        const char* flag;  // the key or gate flag, null for a plain door
    };
    // Written out in full and not read from game::Doors(), so a wrong point or flag there is
    // noticed. A flag cannot be worked out from the door's name: the door from lake map 1 to map 4
    // needs lumarec_lake_map5_key, and some doors share one flag.
    const Row rows[] = {
        {"obj_door_quenvelt_map1_to_map2", 9, 80, 182, nullptr},
        {"obj_door_quenvelt_map2_to_map1", 8, 1041, 184, nullptr},
        {"obj_door_quenvelt_map2_to_map3", 10, 90, 101, nullptr},
        {"obj_door_quenvelt_map3_to_map2", 9, 307, 120, nullptr},
        {"obj_door_quenvelt_map3_to_map4", 11, 130, 67, "quenvelt_boulder_destroyed"},
        {"obj_door_quenvelt_map4_to_map3", 10, 966, 89, nullptr},
        {"obj_door_tuvo_belko_map1_to_map2", 13, 273, 33, nullptr},
        {"obj_door_tuvo_belko_map1_to_map3", 14, 198, 155, "tuvo_belko_map3_key"},
        {"obj_door_tuvo_belko_map2_to_map1", 12, 820, 86, nullptr},
        {"obj_door_tuvo_belko_map3_to_map1", 12, 1033, 142, nullptr},
        {"obj_door_virstenna_palace_map2_to_map3", 17, 288, 187, nullptr},
        {"obj_door_virstenna_palace_map3_to_map2", 16, 658, 73, nullptr},
        {"obj_door_virstenna_palace_map3_to_map4", 18, 134, 183, "virstenna_palace_map4_key"},
        {"obj_door_virstenna_palace_map4_to_map3", 17, 178, 86, "virstenna_palace_map4_key"},
        {"obj_door_virstenna_palace_map4_to_map5", 19, 315, 418, nullptr},
        {"obj_door_virstenna_palace_map4_to_map8", 22, 109, 181, nullptr},
        {"obj_door_virstenna_palace_map4_to_map10_left", 24, 214, 177, "virstenna_palace_map10_key"},
        {"obj_door_virstenna_palace_map4_to_map10_right", 24, 308, 177, "virstenna_palace_map10_key"},
        {"obj_door_virstenna_palace_map5_to_map4", 18, 132, 42, nullptr},
        {"obj_door_virstenna_palace_map5_to_map6", 20, 92, 184, nullptr},
        {"obj_door_virstenna_palace_map6_to_map5", 19, 282, 128, nullptr},
        {"obj_door_virstenna_palace_map6_to_map7", 21, 284, 95, nullptr},
        {"obj_door_virstenna_palace_map7_to_map6", 20, 710, 51, nullptr},
        {"obj_door_virstenna_palace_map8_to_map4", 18, 467, 175, nullptr},
        {"obj_door_virstenna_palace_map8_to_map9", 23, 281, 164, "virstenna_palace_map9_key"},
        {"obj_door_virstenna_palace_map9_to_map8", 22, 1071, 56, nullptr},
        {"obj_door_virstenna_palace_map10_to_map4_left", 18, 360, 67, nullptr},
        {"obj_door_virstenna_palace_map10_to_map4_right", 18, 490, 67, nullptr},
        {"obj_door_virstenna_palace_map10_to_map11", 25, 268, 172, "virstenna_palace_map11_key"},
        {"obj_door_virstenna_palace_map11_to_map10", 24, 295, 79, nullptr},
        {"obj_door_kelsibor_cave_map1_to_map2", 37, 88, 658, nullptr},
        {"obj_door_kelsibor_cave_map2_to_map1", 26, 63, 163, nullptr},
        {"obj_door_tressomar_ship_map1_to_map2", 38, 213, 179, nullptr},
        {"obj_door_tressomar_ship_map2_to_map1", 28, 1038, 146, nullptr},
        {"obj_door_tressomar_ship_map2_to_map3", 39, 224, 657, nullptr},
        {"obj_door_tressomar_ship_map2_to_map4", 40, 88, 77, "tressomar_ship_map4_key"},
        {"obj_door_tressomar_ship_map3_to_map2", 38, 606, 29, nullptr},
        {"obj_door_tressomar_ship_map4_to_map2", 38, 1033, 74, nullptr},
        {"obj_door_ruvelle_forest_map1_to_map2", 41, 79, 116, nullptr},
        {"obj_door_ruvelle_forest_map2_to_map1", 29, 1053, 96, nullptr},
        {"obj_door_salvenor_map1_to_map2", 42, 86, 176, nullptr},
        {"obj_door_salvenor_map1_to_map3", 43, 78, 193, nullptr},
        {"obj_door_salvenor_map1_to_map4", 44, 287, 175, "salvenor_map4_key"},
        {"obj_door_salvenor_map2_to_map1", 30, 98, 176, nullptr},
        {"obj_door_salvenor_map3_to_map1", 30, 127, 57, nullptr},
        {"obj_door_salvenor_map4_to_map1", 30, 384, 176, nullptr},
        {"obj_door_pirthel_forest_map1_to_map2", 45, 142, 598, nullptr},
        {"obj_door_pirthel_forest_map2_to_map1", 31, 109, 138, nullptr},
        {"obj_door_pirthel_forest_map2_to_map3", 46, 100, 646, nullptr},
        {"obj_door_pirthel_forest_map3_to_map2", 45, 268, 89, nullptr},
        {"obj_door_maldoviq_palace_map1_to_map2", 47, 1064, 71, nullptr},
        {"obj_door_maldoviq_palace_map2_to_map1", 32, 101, 157, nullptr},
        {"obj_door_maldoviq_palace_map2_to_map3", 48, 75, 54, "maldoviq_boulder_destroyed"},
        {"obj_door_maldoviq_palace_map3_to_map2", 47, 126, 110, nullptr},
        {"obj_door_maldoviq_palace_map3_to_map4", 49, 167, 407, "maldoviq_palace_map4_key"},
        {"obj_door_maldoviq_palace_map4_to_map3", 48, 239, 174, nullptr},
        {"obj_door_maldoviq_palace_map4_to_map5", 50, 119, 93, "maldoviq_palace_map5_key"},
        {"obj_door_maldoviq_palace_map5_to_map4", 49, 180, 107, nullptr},
        {"obj_door_maldoviq_palace_map5_to_map8", 53, 106, 648, "maldoviq_palace_map8_key"},
        {"obj_door_maldoviq_palace_map6_to_map2", 47, 418, 52, nullptr},
        {"obj_door_maldoviq_palace_map6_to_map7", 52, 112, 183, nullptr},
        {"obj_door_maldoviq_palace_map7_to_map6", 51, 243, 287, nullptr},
        {"obj_door_maldoviq_palace_map8_to_map5", 50, 332, 103, nullptr},
        {"obj_door_maldoviq_palace_map8_to_map9", 54, 73, 152, "maldoviq_palace_map9_key"},
        {"obj_door_maldoviq_palace_map9_to_map8", 53, 251, 91, nullptr},
        {"obj_door_ferrowyn_map1_to_map2", 55, 175, 169, nullptr},
        {"obj_door_ferrowyn_map1_to_map3", 56, 278, 399, nullptr},
        {"obj_door_ferrowyn_map1_to_map5", 58, 232, 170, "ferrowyn_map5_key"},
        {"obj_door_ferrowyn_map1_to_map6", 59, 300, 171, nullptr},
        {"obj_door_ferrowyn_map2_to_map1", 33, 207, 144, nullptr},
        {"obj_door_ferrowyn_map3_to_map1", 33, 417, 170, nullptr},
        {"obj_door_ferrowyn_map3_to_map4", 57, 298, 176, nullptr},
        {"obj_door_ferrowyn_map4_to_map3", 56, 248, 119, nullptr},
        {"obj_door_ferrowyn_map5_to_map1", 33, 782, 170, nullptr},
        {"obj_door_ferrowyn_map6_to_map1", 33, 937, 170, nullptr},
        {"obj_door_ferrowyn_map6_to_map7", 60, 418, 147, nullptr},
        {"obj_door_ferrowyn_map7_to_map6", 59, 156, 56, nullptr},
        {"obj_door_ferrowyn_map7_to_map8", 61, 93, 175, nullptr},
        {"obj_door_ferrowyn_map7_to_map9", 62, 125, 170, nullptr},
        {"obj_door_ferrowyn_map7_to_map11", 64, 655, 59, nullptr},
        {"obj_door_ferrowyn_map7_to_map12", 65, 292, 415, "ferrowyn_map12_key"},
        {"obj_door_ferrowyn_map7_to_map13", 66, 203, 138, "ferrowyn_map13_key"},
        {"obj_door_ferrowyn_map8_to_map7", 60, 108, 144, nullptr},
        {"obj_door_ferrowyn_map9_to_map7", 60, 654, 176, nullptr},
        {"obj_door_ferrowyn_map9_to_map10", 63, 96, 647, nullptr},
        {"obj_door_ferrowyn_map10_to_map9", 62, 313, 188, nullptr},
        {"obj_door_ferrowyn_map11_to_map7", 60, 736, 107, nullptr},
        {"obj_door_ferrowyn_map12_to_map7", 60, 871, 107, nullptr},
        {"obj_door_ferrowyn_map13_to_map7", 60, 1011, 161, nullptr},
        {"obj_door_shrine_of_brellin_map1_to_map2", 67, 253, 634, nullptr},
        {"obj_door_shrine_of_brellin_map2_to_map1", 34, 261, 83, nullptr},
        {"obj_door_shrine_of_brellin_map2_to_map3", 68, 190, 184, nullptr},
        {"obj_door_shrine_of_brellin_map3_to_map2", 67, 221, 86, nullptr},
        {"obj_door_lumarec_lake_map1_to_map2", 69, 169, 171, nullptr},
        {"obj_door_lumarec_lake_map1_to_map3", 70, 189, 127, nullptr},
        {"obj_door_lumarec_lake_map1_to_map4", 71, 192, 52, "lumarec_lake_map5_key"},
        {"obj_door_lumarec_lake_map2_to_map1", 35, 161, 76, nullptr},
        {"obj_door_lumarec_lake_map3_to_map1", 35, 331, 78, nullptr},
        {"obj_door_lumarec_lake_map4_to_map1", 35, 1017, 99, nullptr},
        {"obj_door_lumarec_lake_map4_to_map5", 72, 84, 52, nullptr},
        {"obj_door_lumarec_lake_map5_to_map4", 71, 191, 177, nullptr},
        {"obj_door_lumarec_lake_map5_to_map6", 73, 110, 633, nullptr},
        {"obj_door_lumarec_lake_map6_to_map5", 72, 979, 79, nullptr},
        {"obj_door_lumarec_lake_map6_to_map7", 74, 99, 66, nullptr},
        {"obj_door_lumarec_lake_map7_to_map6", 73, 186, 103, nullptr},
        {"obj_door_lumarec_lake_map7_to_map8", 75, 177, 66, nullptr},
        {"obj_door_lumarec_lake_map8_to_map7", 74, 252, 189, nullptr},
        {"obj_door_lumarec_lake_map8_to_map9", 76, 195, 172, "lumarec_lake_map9_key"},
        {"obj_door_lumarec_lake_map9_to_map8", 75, 108, 186, nullptr},
        {"obj_door_lumarec_lake_map9_to_map10", 77, 70, 184, "lumarec_lake_map10_key"},
        {"obj_door_lumarec_lake_map10_to_map9", 76, 190, 40, nullptr},
        {"obj_door_ostrevane_tower_map1_to_map2", 78, 172, 660, "ostrevane_boulder_destroyed"},
        {"obj_door_ostrevane_tower_map2_to_map1", 36, 938, 79, nullptr},
        {"obj_door_ostrevane_tower_map2_to_map3", 79, 61, 170, nullptr},
        {"obj_door_ostrevane_tower_map3_to_map2", 78, 186, 67, nullptr},
        {"obj_door_ostrevane_tower_map3_to_map4", 80, 313, 187, "ostrevane_tower_map4_key"},
        {"obj_door_ostrevane_tower_map4_to_map3", 79, 201, 174, nullptr},
        {"obj_door_cendrollo_swamp_map1_to_map2", 82, 42, 118, nullptr},
        {"obj_door_cendrollo_swamp_map2_to_map1", 81, 1105, 111, nullptr},
        {"obj_door_cendrollo_swamp_map2_to_map3", 83, 206, 173, nullptr},
        {"obj_door_cendrollo_swamp_map3_to_map2", 82, 991, 84, nullptr},
    };
    // Each flag once, in order of first use, although doors may share it. The total is asserted so
    // that a mistyped name, which would add a new flag, is caught before the loop relies on the
    // list.
    std::vector<std::string> flags;
    for (const Row& r : rows)
        if (r.flag && std::find(flags.begin(), flags.end(), r.flag) == flags.end()) flags.push_back(r.flag);
    ASSERT_EQ(flags.size(), 21u);  // eighteen keys and three boulders
    // One scene serves every row, so each pass has to remove its door, message and fade and
    // release the player before the next begins.
    Scene s(Room("tuvo_belko_map1", {}));
    s.SetGlobal("lang", RValue(0.0));
    s.h.CallScript("scr_game_text");  // the message's text
    const int32_t player = s.Standing();
    const auto setFlags = [&](const Row& r, bool own) {
        // With own false, only the row's flag is false and the other 20 are true, so a door
        // reading the wrong flag would open. With own true it is the reverse, and that door would
        // stay shut. A plain door matches no flag, so all 21 are false and it must open
        // regardless.
        for (const std::string& f : flags) s.SetGlobal(f.c_str(), RValue(f == (r.flag ? r.flag : "") ? own : !own));
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.door);
        const RValue door = RValue(static_cast<double>(s.h.Object(r.door)));
        // Plain doors skip this half, as they have no flag to withhold. For the others a key door
        // must answer with its message and a boulder door with nothing.
        if (r.flag) {
            s.Make(s.h.Object(r.door), kDoorX, kFloorY);
            setFlags(r, false);
            s.h.Press(vk_c);
            EXPECT_EQ(s.Count("obj_fade"), 0u);
            EXPECT_EQ(s.Count("obj_locked_message"), std::string(r.flag).ends_with("_key") ? 1u : 0u);
            // The message has frozen the room: closed here without a jump.
            s.h.CallBuiltin("instance_activate_all");
            s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::obj_locked_message))});
            s.h.CallBuiltin("instance_destroy", {door});
        }
        // A new instance of the door, so nothing the first one kept from its refusal carries over
        // into the opening.
        s.Make(s.h.Object(r.door), kDoorX, kFloorY);
        setFlags(r, true);
        s.SetGlobal("fade_flipped", RValue(-1.0));
        s.h.Press(vk_c);
        EXPECT_EQ(s.Count("obj_fade"), 1u);
        EXPECT_EQ(s.Global("room_destination"), r.room);
        EXPECT_EQ(s.Global("player_spawn_x"), r.x);
        EXPECT_EQ(s.Global("player_spawn_y"), r.y);
        EXPECT_EQ(s.Global("fade_flipped"), 1);
        // Removed before it can lead anywhere, so the scene stays in its own room and `player`
        // remains a valid id for the next row. The door had also set can_move to false, which must
        // be undone by hand since no arrival does it.
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::obj_fade))});
        s.h.CallBuiltin("instance_destroy", {door});
        s.Set(player, "can_move", RValue(true));
        s.h.Step();
    }
    // Read once after all rows, so a script error raised by any of the doors fails the test even
    // if its fade and globals were right.
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

}  // namespace
}  // namespace doorstest
