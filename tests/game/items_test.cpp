// The player's items: opening the inventory and calling a hint, item use by the selected slot,
// the cape's flight and the cloak's hold on health, the rope and the climb, the bomb, the bread,
// and the shroud and the wand, in scenario rooms through the real input road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace itemstest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

// These are the Windows virtual key codes; for the letters they equal the codes of the upper case
// characters, so 67 is C.
constexpr int32_t vk_space = 32, vk_right = 39, vk_c = 67, vk_v = 86, vk_z = 90;
constexpr int32_t kBlockSprite = 600;  // 16 x 16 from its top left corner
// Object indices that Scenario gives the kBlockSprite shape and a "gametest_" name, so that rooms
// can place them by that name and tests can make them by index.
constexpr int32_t kLadder = 140, kDeadlyFloor = 147, kRopeAnchor = 138, kBlockA = 483, kBlockB = 487;
constexpr int32_t kUseSound = 49, kPaidSound = 52, kBlockSound = 48;
constexpr const char* kRoom = "rm_room_6";
constexpr double kFloorY = 200;

using Globals = std::vector<std::pair<std::string, RValue>>;

// Changes the row that already has this index and leaves its name alone; only when no row has it
// is a new one appended. The name argument therefore matters only for a new row.
void SetSprite(assets::AssetTable& t, int32_t index, const char* name) {
    for (assets::ObjectRow& o : t.objects)
        if (o.index == index) {
            o.sprite = kBlockSprite;
            return;
        }
    // The added object is invisible, so it takes part in collisions without being drawn.
    t.objects.push_back({.index = index, .name = name, .visible = false, .sprite = kBlockSprite});
}

// A room with a floor along y = 200 (unless `floor` is false) and the given instances; the level
// markers, townsfolk, enemies and the mummy boss given 16 x 16 masks.
GameSetup Scenario(std::vector<ScenarioInstance> instances = {}, Globals globals = {}, bool audio = false,
                   bool floor = true, int32_t ropeFrames = 0) {
    // Builds the setup from its own copies of the arguments, which are moved into it. The floor is
    // 24 solids, x = 0 to 368 in steps of 16, added after the given instances, so a test's own
    // instances keep the front of the list.
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = audio;
    setup.globals = std::move(globals);
    if (floor)
        for (int32_t x = 0; x < 384; x += 16) instances.push_back({x, static_cast<int32_t>(kFloorY), "obj_solid"});
    setup.rooms[kRoom] = std::move(instances);
    // The edit is stored in the setup and runs after this function has returned, so ropeFrames has
    // to be captured by value; a reference would dangle.
    setup.edit = [ropeFrames](assets::AssetTable& t) {
        for (int32_t index : {asset::par_enemy, asset::par_npc, asset::obj_sethrawn, asset::par_door})
            SetSprite(t, index, "");
        SetSprite(t, kLadder, "gametest_ladder");
        SetSprite(t, kDeadlyFloor, "gametest_deadly_floor");
        SetSprite(t, kRopeAnchor, "gametest_rope_anchor");
        SetSprite(t, kBlockA, "gametest_block_a");
        SetSprite(t, kBlockB, "gametest_block_b");
        // Zero means that sprite 243 keeps the frame count it has; a positive count replaces it,
        // which lets a rope test vary the length of the animation.
        if (ropeFrames > 0)
            for (assets::SpriteRow& s : t.sprites)
                if (s.index == 243) {
                    s.frames = ropeFrames;
                    s.minFrames = 0;
                }
    };
    return setup;
}

using Scene = gametest::PlayScene;

// ---- the inventory key and hints ----

TEST(ItemsInventoryKey, OpensThePouchOnlyWhereThePresentationAllows) {
    struct Case {
        const char* name;
        bool reworked, crouch, door, ladder;
        size_t pouches;
    };
    // With quorvane false the pouch needs a crouching player, and a door or a ladder each block
    // it. With quorvane true standing is enough and a door no longer matters, but the ladder still
    // blocks.
    const Case cases[] = {
        {"first, crouching", false, true, false, false, 1},
        {"first, standing", false, false, false, false, 0},
        {"first, crouching at a door", false, true, true, false, 0},
        {"first, crouching on a ladder", false, true, false, true, 0},
        {"reworked, standing", true, false, false, false, 1},
        {"reworked, at a door", true, false, true, false, 1},
        {"reworked, on a ladder", true, false, false, true, 0},
    };
    for (const Case& c : cases) {
        std::vector<ScenarioInstance> room;
        // The shape covers x 96 to 111 and y 184 to 199, directly above the floor where the player
        // stands at x = 100, so the two overlap.
        if (c.door) room.push_back({96, 184, "par_door"});
        Scene s(Scenario(room, {{"quorvane", RValue(c.reworked)}}));
        const int32_t p = s.Standing();
        // Given an object index, the call removes the instances of that object. Any mask found
        // after the key press was therefore made in that step, which is what the last check of the
        // loop relies on.
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::obj_player_block_mask))});
        // The flags are written directly before the key press, after the steps that put the player
        // on the floor, so those steps cannot overwrite them.
        s.Set(p, "crouch", RValue(c.crouch));
        s.Set(p, "on_ladder", RValue(c.ladder));
        if (c.ladder) s.Make(kLadder, 96, 184);
        // The centre is read before the press, because the pouch is expected to be placed by where
        // the view stood when it was made.
        const double cx = s.Global("view_center_x"), cy = s.Global("view_center_y");
        s.Tap(vk_c);
        const std::vector<int32_t> pouches = s.All("obj_magic_pouch", true);
        ASSERT_EQ(pouches.size(), c.pouches) << c.name;
        // The blocked cases end here; the checks below index the first pouch, which they do not
        // have.
        if (c.pouches == 0) continue;
        EXPECT_TRUE(truth(s.h.GlobalValue("inven_open"))) << c.name;
        // xstart and ystart hold the position at creation, so the check stays right even if the
        // pouch has already moved by the end of the step.
        EXPECT_EQ(s.Num(pouches[0], "xstart"), cx + 192) << c.name;
        EXPECT_EQ(s.Num(pouches[0], "ystart"), cy) << c.name;
        // Opening the pouch ends the crouch. The first case is the one that proves it, since it
        // begins with the flag set.
        EXPECT_FALSE(s.Flag(p, "crouch")) << c.name;
        // The shield is not put up in the step the pouch opens.
        EXPECT_TRUE(s.All("obj_player_block_mask", true).empty()) << c.name;
    }
}

TEST(ItemsHint, MakesOneHintScreenAlsoOnALadderButNeverInHeroMode) {
    struct Case {
        const char* name;
        bool hero, ladder;
        size_t hints;
    };
    const Case cases[] = {{"standing", false, false, 1}, {"on a ladder", false, true, 1}, {"hero mode", true, false, 0}};
    for (const Case& c : cases) {
        // The ladder case sets only the flag and makes no ladder object, so the flag alone must
        // not stop the hint.
        Scene s(Scenario({}, {{"hero_mode", RValue(c.hero)}}));
        const int32_t p = s.Standing();
        s.Set(p, "on_ladder", RValue(c.ladder));
        s.Tap(vk_space);
        const std::vector<int32_t> hints = s.All("obj_hint_screen");
        ASSERT_EQ(hints.size(), c.hints) << c.name;
        if (c.hints == 0) continue;
        EXPECT_EQ(s.Num(hints[0], "x"), s.Global("view_center_x")) << c.name;
        EXPECT_EQ(s.Num(hints[0], "y"), s.Global("view_center_y")) << c.name;
        EXPECT_EQ(s.Num(hints[0], "depth"), -1000) << c.name;
    }
}

// quorvane is true and the player stands, a state in which C opens the pouch without a fade, as
// the inventory test shows. The fade is thus the only thing here that can hold the pouch back.
TEST(ItemsHint, NeitherPouchNorHintWhileAScreenFadeRuns) {
    Scene s(Scenario({}, {{"quorvane", RValue(true)}}));
    s.Standing();
    s.Make(asset::obj_fade, 0, 0, -1000);
    // Space is held across the step in which C is tapped, so both requests reach the game together
    // and one run covers both refusals.
    s.h.Hold(vk_space);
    s.Tap(vk_c);
    s.h.Release(vk_space);
    // The fade has to be still there after the step; otherwise the empty results below would say
    // nothing about a running fade.
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    EXPECT_TRUE(s.All("obj_magic_pouch", true).empty());
    EXPECT_EQ(s.Count("obj_hint_screen"), 0u);
    EXPECT_FALSE(truth(s.h.GlobalValue("inven_open")));
}

// ---- item use ----

struct UseCase {
    const char* name;
    double slot;
    // These go into the setup and are in force from the start of the scene, while the player
    // values below are written onto the player once it stands.
    Globals globals;
    std::vector<std::pair<const char*, RValue>> player{};
    std::vector<int32_t> existing{};  // objects made before the use
    // After the press: globals and counts of objects.
    std::vector<std::pair<const char*, double>> expectGlobals{};
    std::vector<std::pair<const char*, size_t>> expectCounts{};
    std::vector<std::pair<const char*, double>> expectPlayer{};
};

TEST(ItemsUse, TheSelectedSlotDecidesWhatTheUseKeyDoes) {
    const RValue t(true), f(false);
    // The pairs of money before and after give the prices. The glove takes 5 with quorvane true (7
    // to 2) and 10 without (12 to 2, and 7 is refused). The cloak takes 10 or 20 (25 to 15, 25 to
    // 5). Flute and cape take 5. A bomb is taken at the throw, 3 to 2, but a rope is not: rope_amt
    // stays 2 until an anchor catches it.
    const std::vector<UseCase> cases = {
        {"slot 0 with ropes throws a rope", 0, {{"rope_amt", RValue(2.0)}, {"bomb_amt", RValue(3.0)}}, {}, {},
         {{"rope_amt", 2}, {"bomb_amt", 3}}, {{"obj_item_rope", 1}, {"obj_item_bomb", 0}}, {{"rope_throw", 1}}},
        {"slot 0 without ropes places one bomb and selects the bombs", 0,
         {{"rope_amt", RValue(0.0)}, {"bomb_amt", RValue(3.0)}}, {}, {},
         {{"invSelect", 4}, {"bomb_amt", 2}}, {{"obj_item_bomb", 1}, {"obj_item_rope", 0}}, {{"attacking", 1}}},
        {"slot 0 with nothing does nothing", 0, {{"rope_amt", RValue(0.0)}, {"bomb_amt", RValue(0.0)}}, {}, {},
         {{"invSelect", 0}}, {{"obj_item_bomb", 0}, {"obj_item_rope", 0}}, {{"attacking", 0}}},
        // The controller's rules take an empty rope or bomb slot back to slot 0 before the use.
        {"slot 3 without ropes falls back to slot 0", 3, {{"rope_amt", RValue(0.0)}, {"bomb_amt", RValue(0.0)}}, {},
         {}, {{"invSelect", 0}, {"rope_amt", 0}}, {{"obj_item_rope", 0}}, {{"rope_throw", 0}}},
        {"slot 3 throws the last rope", 3, {{"rope_amt", RValue(1.0)}}, {}, {}, {{"rope_amt", 1}},
         {{"obj_item_rope", 1}}, {{"rope_throw", 1}}},
        {"slot 3 refused while a throw is out", 3, {{"rope_amt", RValue(1.0)}}, {{"rope_throw", t}}, {}, {},
         {{"obj_item_rope", 0}}, {}},
        {"slot 4 without bombs falls back to slot 0", 4, {{"bomb_amt", RValue(0.0)}, {"rope_amt", RValue(0.0)}}, {},
         {}, {{"invSelect", 0}, {"bomb_amt", 0}}, {{"obj_item_bomb", 0}}, {}},
        {"glove, reworked, 7 money", 5, {{"quorvane", t}, {"rubie_amt", RValue(7.0)}}, {}, {}, {{"rubie_amt", 2}},
         {{"obj_player_power_glove_attack", 1}, {"obj_flash", 1}, {"obj_not_enough_money", 0}}, {{"hspd", 0}}},
        {"glove, first, 7 money", 5, {{"quorvane", f}, {"rubie_amt", RValue(7.0)}}, {}, {}, {{"rubie_amt", 7}},
         {{"obj_player_power_glove_attack", 0}, {"obj_flash", 0}, {"obj_not_enough_money", 1}}, {}},
        {"glove paid while its punch is out", 5, {{"quorvane", f}, {"rubie_amt", RValue(12.0)}},
         {{"attack", t}}, {asset::obj_player_power_glove_attack}, {{"rubie_amt", 2}},
         {{"obj_player_power_glove_attack", 1}, {"obj_flash", 1}}, {{"attacking", 0}}},
        {"flute", 6, {{"rubie_amt", RValue(7.0)}}, {}, {}, {{"rubie_amt", 2}, {"bell_use", 1}}, {}, {{"attacking", 1}}},
        {"flute while it rings", 6, {{"rubie_amt", RValue(7.0)}, {"bell_timer", RValue(100.0)}}, {}, {},
         {{"rubie_amt", 7}, {"bell_use", 0}}, {{"obj_not_enough_money", 0}}, {}},
        {"flute without money", 6, {{"rubie_amt", RValue(4.0)}}, {}, {}, {{"rubie_amt", 4}},
         {{"obj_not_enough_money", 1}}, {}},
        {"cape on the ground", 8, {{"rubie_amt", RValue(12.0)}}, {}, {}, {{"rubie_amt", 7}}, {},
         {{"w_helmet_clock", 59}}},
        {"cape while flying already", 8, {{"rubie_amt", RValue(12.0)}}, {{"w_helmet_clock", RValue(30.0)}}, {},
         {{"rubie_amt", 7}}, {}, {{"w_helmet_clock", 29}}},
        {"canteen, flag read as text", 10,
         {{"health_amt", RValue(2.0)}, {"max_health", RValue(6.0)}, {"canteen_full", str("1")}}, {}, {},
         {{"health_amt", 6}, {"canteen_full", 0}}, {}, {}},
        {"canteen empty, flag read as text", 10,
         {{"health_amt", RValue(2.0)}, {"max_health", RValue(6.0)}, {"canteen_full", str("0")}}, {}, {},
         {{"health_amt", 2}}, {}, {{"attacking", 0}}},
        {"bread spent while one flies", 12, {{"have_bread", str("1")}}, {}, {asset::obj_item_bread},
         {{"have_bread", 0}}, {{"obj_item_bread", 1}}, {{"attacking", 0}}},
        {"cloak, reworked", 13, {{"quorvane", t}, {"rubie_amt", RValue(25.0)}, {"health_amt", RValue(4.0)}}, {}, {},
         {{"rubie_amt", 15}}, {}, {{"mc_clock", 599}, {"last_heatlh", 4}}},
        {"cloak, first", 13, {{"quorvane", f}, {"rubie_amt", RValue(25.0)}}, {}, {}, {{"rubie_amt", 5}}, {},
         {{"mc_clock", 599}}},
        {"cloak, first, 15 money", 13, {{"quorvane", f}, {"rubie_amt", RValue(15.0)}}, {}, {}, {{"rubie_amt", 15}},
         {{"obj_not_enough_money", 1}}, {{"mc_clock", 0}}},
        {"crouching blocks items in the first presentation", 3, {{"quorvane", f}}, {{"crouch", t}}, {}, {},
         {{"obj_item_rope", 0}}, {}},
        {"crouching blocks nothing in the reworked one", 3, {{"quorvane", t}, {"rope_amt", RValue(1.0)}},
         {{"crouch", t}}, {}, {},
         {{"obj_item_rope", 1}}, {}},
    };
    // Some cases pay and gain nothing, and the table pins that down: a cape used at clock 30 costs
    // 5 and the clock just runs on to 29, and bread used while one flies clears have_bread though
    // the count stays at one. A clock started in the step of the press has already run once when
    // it is read, hence 59 of 60 and 599 of 600.
    for (const UseCase& c : cases) {
        Scene s(Scenario({}, c.globals, true));
        const int32_t p = s.Standing();
        // The slot is chosen right before the press, so a fall back from an empty slot to slot 0
        // happens inside the step being tested.
        s.SetGlobal("invSelect", RValue(c.slot));
        for (const auto& [name, value] : c.player) s.Set(p, name, value);
        // The objects already out are put at (300, 100), well away from the player at x = 100, so
        // they count as present without touching it.
        for (int32_t object : c.existing) s.Make(object, 300, 100, -300);
        s.Tap(vk_v);
        for (const auto& [name, value] : c.expectGlobals) EXPECT_EQ(s.Global(name), value) << c.name << ": " << name;
        for (const auto& [object, n] : c.expectCounts) EXPECT_EQ(s.Count(object), n) << c.name << ": " << object;
        for (const auto& [name, value] : c.expectPlayer) EXPECT_EQ(s.Num(p, name), value) << c.name << ": " << name;
    }
}

TEST(ItemsUse, TheLanternLightsOnlyADarkRoomThatIsDarkNow) {
    struct Case {
        const char* name;
        double a, alarm, oil, lantern;
        bool darkRoom;
        double oilAfter;
        bool lit;
    };
    // Lighting needs a dark room whose `a` is 1, an alarm at 0 and some oil. Lantern type 1 burns
    // one unit, 3 to 2; type 3 burns none, yet is refused at 0 oil, so the check for oil is apart
    // from the spending of it.
    const Case cases[] = {
        {"dark, oil", 1, 0, 3, 1, true, 2, true},
        {"the best lantern burns none", 1, 0, 3, 3, true, 3, true},
        {"the best lantern still needs oil", 1, 0, 0, 3, true, 0, false},
        {"lit already", 0, 0, 3, 1, true, 3, false},
        {"the dark room's alarm runs", 1, 5, 3, 1, true, 3, false},
        {"no dark room", 1, 0, 3, 1, false, 3, false},
    };
    for (const Case& c : cases) {
        Scene s(Scenario({}, {{"lampoil_amt", RValue(c.oil)}, {"lanterntype", RValue(c.lantern)},
                              {"dark_room_alarm", RValue(c.alarm)}, {"lamp_use", RValue(false)}}));
        const int32_t p = s.Standing();
        // `a` belongs to the dark room instance and not to the globals, so the case without a dark
        // room has nowhere to set it.
        if (c.darkRoom) s.Set(s.Make(asset::obj_dark_room, 0, 0), "a", RValue(c.a));
        s.SetGlobal("invSelect", RValue(7.0));
        s.Tap(vk_v);
        EXPECT_EQ(s.Global("lampoil_amt"), c.oilAfter) << c.name;
        EXPECT_EQ(truth(s.h.GlobalValue("lamp_use")), c.lit) << c.name;
        // A refused use must not start the attack pose either, so the flag has to follow the lamp
        // in both directions.
        EXPECT_EQ(s.Flag(p, "attacking"), c.lit) << c.name;
    }
}

TEST(ItemsUse, SoundsAndPlacesOfTheThrows) {
    struct Case {
        const char* name;
        double slot, character, facing;
        const char* object;
        int32_t sound;
        double dx, dy;
    };
    // The rope's offsets are not mirror images: facing right it starts at 100 + 6 = 106, facing
    // left at 100 - 10 = 90. The second character has its own offset of -8, while the third shares
    // the first one's.
    const Case cases[] = {
        {"rope, first character, right", 0, 0, 1, "obj_item_rope", kUseSound, 6, -15},
        {"rope, first character, left", 0, 0, -1, "obj_item_rope", kUseSound, -10, -15},
        {"rope, second character, right", 0, 1, 1, "obj_item_rope", kUseSound, -8, -15},
        {"rope slot, third character, right", 3, 2, 1, "obj_item_rope", kUseSound, 6, -15},
        {"glove's flash", 5, 0, 1, "obj_flash", kPaidSound, 0, 0},
        {"wand", 9, 0, 1, "obj_wand_of_brellin_throwable", kUseSound, 0, 0},
        {"shroud", 11, 0, 1, "obj_shroud_throwable", kUseSound, 0, 0},
    };
    for (const Case& c : cases) {
        // One rope and 50 money cover the needs of each slot in the table, so a missing object
        // points to the throw and not to a refusal. Audio is on because the voices are counted.
        Scene s(Scenario({}, {{"character", RValue(c.character)}, {"rope_amt", RValue(1.0)}, {"rubie_amt", RValue(50.0)}},
                         true));
        const int32_t p = s.Standing();
        s.SetGlobal("invSelect", RValue(c.slot));
        s.SetGlobal("flipped", RValue(c.facing));
        s.Tap(vk_v);
        const std::vector<int32_t> items = s.All(c.object);
        ASSERT_EQ(items.size(), 1u) << c.name;
        // The start position is compared because a thrown object may move in the frame it is made,
        // as the bomb does; its x would then already be off by a step.
        EXPECT_EQ(s.Num(items[0], "xstart"), s.Num(p, "x") + c.dx) << c.name;
        EXPECT_EQ(s.Num(items[0], "ystart"), kFloorY + c.dy) << c.name;
        EXPECT_EQ(s.Voices(c.sound), 1u) << c.name;
    }
}

// ---- the cape and the cloak ----

TEST(ItemsCape, FliesSixtyStepsForwardRisingForTheFirstFortyFive) {
    for (double facing : {1.0, -1.0}) {
        Scene s(Scenario({}, {{"rubie_amt", RValue(10.0)}}));
        // The flight covers 120 pixels, so from x = 192 it ends at 312 or 72 and stays above the
        // floor, which spans 0 to 384, in both directions.
        const int32_t p = s.Standing(192);
        s.SetGlobal("invSelect", RValue(8.0));
        s.SetGlobal("flipped", RValue(facing));
        const double x0 = s.Num(p, "x");
        s.Tap(vk_v);
        // The press itself is the first of the sixty steps, so its rise is counted here and the
        // loop runs only 59 more.
        int rising = s.Num(p, "vspd") == -1 ? 1 : 0;
        for (int i = 1; i < 60; ++i) {
            s.h.Step();
            if (s.Num(p, "vspd") == -1) {
                // Before step i there have been i earlier steps, counting the press. If the count
                // of rises is lower than i, there was a gap, and a rise now would be a second one.
                // Together with the total of 45 this proves a single unbroken rise.
                EXPECT_EQ(rising, i) << facing << " rises again in step " << i;
                ++rising;
            }
        }
        EXPECT_EQ(rising, 45) << facing;
        EXPECT_EQ(s.Num(p, "x"), x0 + facing * 120) << facing;
        EXPECT_EQ(s.Num(p, "w_helmet_clock"), 0) << facing;
    }
    // In the air the cape takes nothing and does nothing.
    Scene s(Scenario({}, {{"rubie_amt", RValue(10.0)}}));
    // Made 100 pixels above the floor, the player is still falling after three steps when the key
    // is pressed.
    const int32_t p = s.Make(asset::obj_player, 100, 100);
    s.h.Step(3);
    s.SetGlobal("invSelect", RValue(8.0));
    s.Tap(vk_v);
    EXPECT_EQ(s.Global("rubie_amt"), 10);
    EXPECT_EQ(s.Num(p, "w_helmet_clock"), 0);
}

TEST(ItemsCloak, HoldsHealthForSixHundredStepsButNotAgainstTheDeadlyFloor) {
    Scene s(Scenario({}, {{"quorvane", RValue(true)}, {"rubie_amt", RValue(10.0)}, {"health_amt", RValue(3.0)}}));
    const int32_t p = s.Standing();
    s.SetGlobal("invSelect", RValue(13.0));
    s.Tap(vk_v);
    s.SetGlobal("health_amt", RValue(5.0));  // a heart picked up
    s.h.Step();
    EXPECT_EQ(s.Global("health_amt"), 3);
    // The other direction: health drops as if hurt and a hurt clock is running. The hold has to
    // bring back the 3 taken at the use and also clear the clock.
    s.SetGlobal("health_amt", RValue(1.0));
    s.SetGlobal("hurtClock", RValue(10.0));
    s.h.Step();
    EXPECT_EQ(s.Global("health_amt"), 3);
    EXPECT_EQ(s.Global("hurtClock"), 0);
    // The press leaves the clock at 599 and the two steps above bring it to 597, so 596 more leave
    // exactly 1, the last step of the hold.
    s.h.Step(596);
    EXPECT_EQ(s.Num(p, "mc_clock"), 1);
    // This step uses up the clock. Health is raised only afterwards, so that the next step shows
    // the value surviving once the hold is over.
    s.h.Step();
    s.SetGlobal("health_amt", RValue(5.0));
    s.h.Step();
    EXPECT_EQ(s.Global("health_amt"), 5);
}

TEST(ItemsCloak, TheDeadlyFloorStillEmptiesHealthAfterTheHold) {
    // The deadly floor lies at the player's feet, within the row of solids. The 10 money is
    // exactly the price of the cloak with quorvane true.
    Scene d(Scenario({{96, 200, "gametest_deadly_floor"}}, {{"quorvane", RValue(true)}, {"rubie_amt", RValue(10.0)}}));
    d.Standing();
    d.SetGlobal("invSelect", RValue(13.0));
    d.SetGlobal("health_amt", RValue(3.0));
    d.Tap(vk_v);
    // Health is 3 at the use, so a hold applied after the floor would put it back to 3. Zero means
    // the floor has the last word in that step.
    EXPECT_EQ(d.Global("health_amt"), 0);
}

// ---- the rope ----

// A rope thrown from slot 3 by the player at (100, 200) facing right: it stands at (106, 185).
int32_t ThrowRope(Scene& s, int32_t& player) {
    // The caller has to give at least one rope in the globals, as an empty slot 3 falls back to
    // slot 0 and nothing is thrown. The player's id goes out through the reference, the rope's
    // through the return value.
    player = s.Standing();
    s.SetGlobal("invSelect", RValue(3.0));
    s.SetGlobal("flipped", RValue(1.0));
    s.Tap(vk_v);
    return s.One("obj_item_rope");
}

TEST(ItemsRope, WithoutAnAnchorItPaysOutAndBackAndFreesThePlayer) {
    for (int32_t frames : {0, 8}) {  // the stand-in's rope sprite, and a shorter one
        Scene s(Scenario({}, {{"rope_amt", RValue(2.0)}}, false, true, frames));
        int32_t p = -1;
        const int32_t rope = ThrowRope(s, p);
        ASSERT_GE(rope, 0);
        // While it is out the player neither runs nor jumps.
        s.h.Hold(vk_right);
        s.h.Step(29);
        // The sign of image_speed tells paying out from paying back. The moment of the turn is
        // checked with the unchanged sprite only; the length of the rope's life below has to be
        // the same for both frame counts.
        if (frames == 0) {
            EXPECT_GT(s.Num(rope, "image_speed"), 0) << frames;
        }
        s.h.Step();
        if (frames == 0) {
            EXPECT_LT(s.Num(rope, "image_speed"), 0) << frames;
        }
        s.h.Release(vk_right);
        s.h.Press(vk_z);
        s.h.Step(27);
        // Right was held for 30 steps and Z pressed after it, so an unmoved x and y show that both
        // the run and the jump were refused.
        EXPECT_EQ(s.Num(p, "x"), 100) << frames;
        EXPECT_EQ(s.Num(p, "y"), kFloorY) << frames;
        EXPECT_TRUE(s.Flag(p, "rope_throw")) << frames;
        EXPECT_EQ(s.Count("obj_item_rope"), 1u) << frames;
        s.h.Step();  // its 60th step
        EXPECT_EQ(s.Count("obj_item_rope"), 0u) << frames;
        EXPECT_FALSE(s.Flag(p, "rope_throw")) << frames;
        // A rope that catches nothing costs nothing.
        EXPECT_EQ(s.Global("rope_amt"), 2) << frames;
        // The key that was ignored before now has to move the player, which shows that the flag's
        // release really gives control back.
        s.h.Hold(vk_right);
        s.h.Step(3);
        EXPECT_GT(s.Num(p, "x"), 100) << frames;
    }
}

TEST(ItemsRope, ACaughtRopeTakesOneAndThePlayerClimbsToTheAnchor) {
    struct Case {
        const char* name;
        double ropes, ropesAfter;
    };
    // The second case takes the count to 0 during the climb, so it also proves that the climb does
    // not depend on a rope being left.
    for (const Case& c : {Case{"two ropes", 2, 1}, Case{"the last rope", 1, 0}}) {
        // The anchor overlaps the rope where it stands.
        Scene s(Scenario({{96, 160, "gametest_rope_anchor"}}, {{"rope_amt", RValue(c.ropes)}}));
        int32_t p = -1;
        ThrowRope(s, p);
        s.h.Step();  // the catch, and the first climbing step
        EXPECT_EQ(s.Global("rope_amt"), c.ropesAfter) << c.name;
        EXPECT_TRUE(s.Flag(p, "climb_up")) << c.name;
        EXPECT_FALSE(s.Flag(p, "rope_throw")) << c.name;
        // An index of -1 makes an instance use its sprite's own mask. The climb runs in this
        // state, and its end sets the mask to 303, as checked below.
        EXPECT_EQ(s.Num(p, "mask_index"), -1) << c.name;
        EXPECT_EQ(s.Count("obj_player_climb"), 1u) << c.name;
        // The shape 25 pixels lower meets the anchor from the 9th climbing step, but the climb
        // ends only in the 21st.
        for (int step = 2; step <= 20; ++step) {
            s.h.Step();
            ASSERT_TRUE(s.Flag(p, "climb_up")) << c.name << " step " << step;
        }
        EXPECT_EQ(s.Num(p, "y"), kFloorY - 40) << c.name;
        s.h.Step();
        EXPECT_FALSE(s.Flag(p, "climb_up")) << c.name;
        EXPECT_EQ(s.Num(p, "y"), kFloorY - 42) << c.name;
        EXPECT_EQ(s.Num(p, "mask_index"), 303) << c.name;
    }
}

TEST(ItemsRope, ACaughtRopeIsGoneThirtyStepsAfterTheCatchAndACeilingWaitsForIt) {
    // The anchor is met on the way back only, high enough that the climb figure never reaches
    // it; a ceiling over the climb.
    Scene s(Scenario({{112, 120, "gametest_rope_anchor"}, {96, 130, "obj_solid"}}, {{"rope_amt", RValue(1.0)}}));
    int32_t p = -1;
    const int32_t rope = ThrowRope(s, p);
    // Moves the anchor out of reach while the rope pays out, so the catch cannot come before the
    // rope has turned back.
    s.Set(s.One("gametest_rope_anchor"), "y", RValue(-100.0));
    s.h.Step(35);  // paying back now
    EXPECT_LT(s.Num(rope, "image_speed"), 0);
    s.Set(s.One("gametest_rope_anchor"), "y", RValue(170.0));
    s.h.Step();
    EXPECT_EQ(s.Global("rope_amt"), 0);
    EXPECT_TRUE(s.Flag(p, "climb_up"));
    // The rope rises with the climb until its life ends in the 30th step from the catch; the
    // player, under the ceiling from the 11th, climbs on while the rope lasts and stops with it
    // (the rope steps before the player).
    const double ropeY = s.Num(rope, "y");
    s.h.Step(28);
    EXPECT_EQ(s.Count("obj_item_rope"), 1u);
    // The rise adds up fractions, 28 x 1.3 = 36.4 pixels, so the comparison needs a tolerance.
    EXPECT_NEAR(s.Num(rope, "y"), ropeY - 28 * 1.3, 1e-3);
    EXPECT_TRUE(s.Flag(p, "climb_up"));
    // Confirms that a solid really is one pixel above the player. Without this the climb could be
    // going on merely because the ceiling was never reached.
    EXPECT_TRUE(truth(s.h.CallAs(p, "place_meeting", {RValue(100.0), s.h.Var(p, "y") - RValue(1.0), RValue(static_cast<double>(asset::obj_solid))})));
    s.h.Step();
    EXPECT_EQ(s.Count("obj_item_rope"), 0u);
    EXPECT_FALSE(s.Flag(p, "climb_up"));
    EXPECT_EQ(s.Num(p, "mask_index"), 303);
    // Thirty steps of two pixels give 60, so the player moved at full speed even under the ceiling
    // and also in the step that ended the climb.
    EXPECT_EQ(s.Num(p, "y"), kFloorY - 60);
}

// ---- the bomb ----

TEST(ItemsBomb, RisesFallsLandsAndExplodesWithItsBlast) {
    Scene s(Scenario({}, {{"bomb_amt", RValue(1.0)}}, true));
    s.Standing();
    s.SetGlobal("invSelect", RValue(4.0));
    s.SetGlobal("flipped", RValue(1.0));
    s.Tap(vk_v);
    const int32_t bomb = s.One("obj_item_bomb");
    EXPECT_EQ(s.Global("bomb_amt"), 0);
    EXPECT_EQ(s.Global("bomb_countdown"), 140);
    // After the press the bomb has already moved 3 sideways, to 103, but is still at the height of
    // the floor. From there it rises one pixel a step, reaching y = 191 after nine.
    for (int k = 1; k <= 9; ++k) {
        s.h.Step();
        EXPECT_EQ(s.Num(bomb, "y"), kFloorY - k) << k;
        EXPECT_EQ(s.Num(bomb, "x"), 103 + 3 * k) << k;  // it moved in its first frame too
    }
    // Falling faster by 0.2 a step up to 4, until it lands.
    int landing = 0;
    // The speed of the rise is the start of the fall, so the first expected values are -0.8 and
    // then -0.6.
    double last = -1;
    // The bound makes a bomb that never lands fail at the assertion below instead of looping
    // without end. Zero can stand for "not landed" because the count starts at 10.
    for (int k = 10; k < 60 && landing == 0; ++k) {
        s.h.Step();
        if (s.Flag(bomb, "grounded")) {
            landing = k;
            break;
        }
        EXPECT_NEAR(s.Num(bomb, "vspeed"), std::min(4.0, last + 0.2), 1e-6) << k;
        last = s.Num(bomb, "vspeed");
    }
    ASSERT_GT(landing, 0);
    // The bomb's own flag is set one step before the global one, so code that reads the global
    // sees the landing a step late.
    EXPECT_FALSE(truth(s.h.GlobalValue("bomb_grounded")));
    // Landing starts the countdown afresh. It runs in the air too, as the bomb leaving the view
    // shows, yet here it reads 139 after ten or more steps. From 139 the remaining 1 + 137 + 1
    // steps bring it to 0.
    EXPECT_EQ(s.Global("bomb_countdown"), 139);
    s.h.Step();
    EXPECT_TRUE(truth(s.h.GlobalValue("bomb_grounded")));
    // The position has to be kept now, since the bomb instance no longer exists when the blast is
    // compared with it.
    const double bx = s.Num(bomb, "x"), by = s.Num(bomb, "y");
    s.h.Step(137);
    EXPECT_EQ(s.Count("obj_item_bomb"), 1u);
    s.h.Step();  // the 140th step from the landing
    EXPECT_EQ(s.Count("obj_item_bomb"), 0u);
    EXPECT_EQ(s.Global("bomb_countdown"), 0);
    EXPECT_EQ(s.Voices(kPaidSound), 1u);
    const int32_t blast = s.One("obj_bomb_radius");
    EXPECT_EQ(s.Num(blast, "x"), bx);
    EXPECT_EQ(s.Num(blast, "y"), by);
    EXPECT_EQ(s.Count("obj_hurt"), 1u);
    const std::pair<const char*, std::pair<double, double>> fragments[] = {
        {"obj_bomb_hurt_1", {0, -4}}, {"obj_bomb_hurt_2", {-4, -4}}, {"obj_bomb_hurt_3", {4, -4}},
        {"obj_bomb_hurt_4", {-4, 0}}, {"obj_bomb_hurt_5", {4, 0}}};
    // They moved in the frame of the blast and in the next.
    s.h.Step();
    // Each fragment has travelled two frames at its speed, so one with speed (-4, -4) is 8 pixels
    // left of and 8 above the bomb's place.
    for (const auto& [name, speed] : fragments) {
        const int32_t f = s.One(name);
        EXPECT_EQ(s.Num(f, "x"), bx + 2 * speed.first) << name;
        EXPECT_EQ(s.Num(f, "y"), by + 2 * speed.second) << name;
    }
    // With the step above, these make nine steps after the explosion. The blast is still there
    // then and goes in the tenth.
    s.h.Step(8);
    EXPECT_EQ(s.Count("obj_bomb_radius"), 1u);
    s.h.Step();
    EXPECT_EQ(s.Count("obj_bomb_radius"), 0u);
}

TEST(ItemsBomb, TurnsBackFromWallsButNotFromSlopesOrInsideBothBlocks) {
    struct Case {
        const char* name;
        const char* wall;
        bool blocks;
        double hspeed;
    };
    const Case cases[] = {{"a wall", "obj_solid", false, -3},
                          {"a steep slope", "obj_slope_b", false, -3},
                          {"a slope", "obj_slope", false, 3},
                          {"a wall inside both blocks", "obj_solid", true, 3}};
    for (const Case& c : cases) {
        std::vector<ScenarioInstance> room = {{104, 150, c.wall}};  // one pixel ahead of the bomb
        // Both blocks cover x 96 to 111 and y 144 to 159, so the bomb at (100, 152) starts inside
        // them.
        if (c.blocks) {
            room.push_back({96, 144, "gametest_block_a"});
            room.push_back({96, 144, "gametest_block_b"});
        }
        Scene s(Scenario(room));
        s.SetGlobal("flipped", RValue(1.0));
        // The bomb is made directly and not thrown from the slot, so the amount has to stay at 0
        // through its turn.
        s.SetGlobal("bomb_amt", RValue(0.0));
        const int32_t bomb = s.Make(asset::obj_item_bomb, 100, 152);
        s.h.Step();
        EXPECT_EQ(s.Num(bomb, "hspeed"), c.hspeed) << c.name;
        EXPECT_EQ(s.Global("bomb_amt"), 0) << c.name;
    }
}

TEST(ItemsBomb, ACountdownSetToZeroExplodesItAndLeavingTheViewDoesNot) {
    {
        Scene s(Scenario({}, {}, true));
        s.SetGlobal("flipped", RValue(1.0));
        s.Make(asset::obj_item_bomb, 100, 100);
        s.h.Step(3);
        // The explosion is tied to the global value and not to a landing: the bomb is still in the
        // air, and writing 0 from outside sets it off in the next step.
        s.SetGlobal("bomb_countdown", RValue(0.0));
        s.h.Step();
        EXPECT_EQ(s.Count("obj_item_bomb"), 0u);
        EXPECT_EQ(s.Count("obj_bomb_radius"), 1u);
        EXPECT_EQ(s.Voices(kPaidSound), 1u);
    }
    {
        Scene s(Scenario({}, {}, true));
        s.SetGlobal("flipped", RValue(1.0));
        // At 3 pixels a step the bomb goes from 378 to 390 in four steps, beyond the floor's right
        // end at 384.
        s.Make(asset::obj_item_bomb, 378, 100);
        s.h.Step(6);
        EXPECT_EQ(s.Count("obj_item_bomb"), 0u);
        EXPECT_EQ(s.Count("obj_bomb_radius"), 0u);
        // Two more steps have run since the bomb went, but the value stands still at 140 - 4 =
        // 136, because nothing counts it down once the bomb is gone.
        EXPECT_EQ(s.Global("bomb_countdown"), 136);  // gone in its fourth step
        EXPECT_EQ(s.Voices(kPaidSound), 0u);
    }
}

// ---- the bread ----

TEST(ItemsBread, FliesLikeABombStalesAndLivesSixHundredStepsFromLanding) {
    struct Case {
        double facing, hspeed, scale;
    };
    // Facing 0 gives no sideways speed, but the drawing scale has to be 1 and not 0, since a scale
    // of 0 would leave the bread without width.
    for (const Case& c : {Case{-1, -3, -1}, Case{0, 0, 1}}) {
        Scene s(Scenario({}, {{"have_bread", RValue(true)}}));
        // Thrown left, the bread covers at most 60 x 3 = 180 pixels by the end of the search for
        // the landing, so from 200 it still has floor below it.
        s.Standing(200);
        s.SetGlobal("invSelect", RValue(12.0));
        s.SetGlobal("flipped", RValue(c.facing));
        s.Tap(vk_v);
        const int32_t bread = s.One("obj_item_bread");
        EXPECT_FALSE(truth(s.h.GlobalValue("have_bread")));
        EXPECT_EQ(s.Num(bread, "hspeed"), c.hspeed) << c.facing;
        EXPECT_EQ(s.Num(bread, "flipped"), c.scale) << c.facing;
        int landing = 0;
        for (int k = 1; k < 60 && landing == 0; ++k) {
            s.h.Step();
            // The vertical speed also crosses zero between rising and falling, so both flags must
            // be off as well before this counts as a landing.
            if (s.Num(bread, "vspeed") == 0 && !s.Flag(bread, "fall") && !s.Flag(bread, "ascend")) landing = k;
        }
        ASSERT_GT(landing, 0) << c.facing;
        // The change of sprite is timed from the throw, so the steps spent flying are subtracted
        // to arrive at 539 whatever the landing step was.
        s.h.Step(539 - landing);
        EXPECT_EQ(s.Num(bread, "sprite_index"), 550) << c.facing;
        s.h.Step();  // the 540th step after the throw
        EXPECT_EQ(s.Num(bread, "sprite_index"), 522) << c.facing;
        // The end of life is timed from the landing instead. With a landing at 20 this runs 78
        // steps, to step 618, and the bread goes in step 619, the 600th counting the landing step
        // itself.
        s.h.Step(landing + 598 - 540);
        EXPECT_EQ(s.Count("obj_item_bread"), 1u) << c.facing;
        s.h.Step();  // the 600th step from the landing step
        EXPECT_EQ(s.Count("obj_item_bread"), 0u) << c.facing;
    }
}

TEST(ItemsBread, VanishesOnASpark) {
    Scene s(Scenario());
    s.SetGlobal("flipped", RValue(1.0));
    const int32_t bread = s.Make(asset::obj_item_bread, 100, 100);
    s.h.Step(2);
    // The bread has moved since it was made, so the spark is put at its present position rather
    // than at (100, 100).
    s.Make(asset::obj_block_fx, s.Num(bread, "x"), s.Num(bread, "y"), -203);
    s.h.Step();
    EXPECT_EQ(s.Count("obj_item_bread"), 0u);
}

// ---- the shroud and the wand ----

TEST(ItemsThrowable, FliesFourAStepRisingNineteenStepsThenSinking) {
    for (const char* item : {"obj_shroud_throwable", "obj_wand_of_brellin_throwable"}) {
        Scene s(Scenario());
        s.SetGlobal("flipped", RValue(-1.0));
        const int32_t t = s.Make(s.h.Object(item), 300, 100);
        // Checked before any step runs, so the direction is taken when the object is created and
        // the global has to be set before that.
        EXPECT_EQ(s.Num(t, "flipped"), -1) << item;
        s.h.Step(19);
        EXPECT_EQ(s.Num(t, "x"), 300 - 4 * 19) << item;
        EXPECT_EQ(s.Num(t, "y"), 100 - 19) << item;
        // Nineteen steps brought the item up to y = 81; five more sink it at the same rate to 86,
        // so there is no pause at the top.
        s.h.Step(5);
        EXPECT_EQ(s.Num(t, "y"), 100 - 19 + 5) << item;
        // Facing neither way: on the spot, drawn unmirrored.
        s.SetGlobal("flipped", RValue(0.0));
        const int32_t still = s.Make(s.h.Object(item), 200, 100);
        s.h.Step(3);
        EXPECT_EQ(s.Num(still, "x"), 200) << item;
        EXPECT_EQ(s.Num(still, "flipped"), 1) << item;
    }
}

TEST(ItemsThrowable, WhatStopsItWithASparkAndWhatAbsorbsIt) {
    struct Case {
        const char* name;
        const char* item;
        std::vector<const char*> met;
        size_t sparks;  // block sparks left where it stood (the absorbing spark not counted)
        bool flies;
    };
    // A wall with a townsperson, or the two blocks, leave two sparks, while an enemy with the
    // mummy leaves one. The same pair does not stop the shroud at all, and the death puff takes
    // the item without a spark.
    const Case cases[] = {
        {"a wall", "obj_shroud_throwable", {"obj_solid"}, 1, false},
        {"a wall and a townsperson", "obj_wand_of_brellin_throwable", {"obj_solid", "par_npc"}, 2, false},
        {"both blocks", "obj_shroud_throwable", {"gametest_block_a", "gametest_block_b"}, 2, false},
        {"an enemy", "obj_wand_of_brellin_throwable", {"par_enemy"}, 1, false},
        {"an enemy over the mummy", "obj_wand_of_brellin_throwable", {"par_enemy", "obj_sethrawn"}, 1, false},
        {"the shroud over the mummy", "obj_shroud_throwable", {"par_enemy", "obj_sethrawn"}, 0, true},
        {"a death puff", "obj_shroud_throwable", {"obj_enemy_destroyed"}, 0, false},
    };
    for (const Case& c : cases) {
        Scene s(Scenario({}, {}, true));
        s.SetGlobal("flipped", RValue(1.0));
        // The obstacles cover x 292 to 307 and y 76 to 91, above the item's origin at (300, 100).
        // They exist before the item, so its very first step already meets them.
        for (const char* object : c.met) s.Make(s.h.Object(object), 292, 76);  // over its shape
        s.Make(s.h.Object(c.item), 300, 100);
        s.h.Step();
        EXPECT_EQ(s.Count(c.item), c.flies ? 1u : 0u) << c.name;
        EXPECT_EQ(s.Count("obj_block_fx"), c.sparks) << c.name;
        // Two sparks in the same step still make a single voice, and where no spark is left there
        // is no sound.
        EXPECT_EQ(s.Voices(kBlockSound), c.sparks > 0 ? 1u : 0u) << c.name;
    }
}

TEST(ItemsThrowable, CanBeThrownAgainOnceTheFirstIsGone) {
    Scene s(Scenario({}, {}, true));
    s.Standing();
    s.SetGlobal("invSelect", RValue(11.0));
    s.SetGlobal("flipped", RValue(1.0));
    s.Tap(vk_v);
    const int32_t first = s.One("obj_shroud_throwable");
    s.h.Step(20);
    s.Tap(vk_v);
    // Comparing the whole list with the first id proves both that no second shroud was made and
    // that the old one was not replaced.
    EXPECT_EQ(s.All("obj_shroud_throwable"), std::vector<int32_t>{first});
    // Here the argument is an instance id, so only this shroud is removed.
    s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(first))});
    s.h.Step(20);
    s.Tap(vk_v);
    EXPECT_EQ(s.Count("obj_shroud_throwable"), 1u);
    // A new id shows that the shroud found now comes from the last press.
    EXPECT_NE(s.One("obj_shroud_throwable"), first);
}

}  // namespace
}  // namespace itemstest
