// The townsfolk met along the story in scenario rooms: who is present for which flags, the
// cutscene each talk starts, who needs a player to be talked to and who fends off the player's
// weapons, the king's one ending, and how each of them walks, falls, turns and stands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/town_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace townsfolkstorytest {
namespace {

using townsfolktest::kFloorY;
using townsfolktest::kRoom;
using townsfolktest::Scene;
using townsfolktest::Town;

// The probe adds to this global with +=, so a scene that uses the probe must seed it first; the
// king's test passes gametest_endings = 0 among Town's globals.
ZSC_DEFINE_GLOBAL(g_gametest_endings, "gametest_endings");
ZSC_DEFINE_FUNCTION(f_gametest_deactivate_all, "instance_deactivate_all");

// The ending as a probe: it counts itself and freezes the world as a cutscene does, but stays in
// the room.
ZSC_EVENT(gametest_ending_probe, Create, 0) {
    global(g_gametest_endings) += RValue(1.0);
    // The argument true spares the caller, so the probe itself stays active while the other
    // instances freeze until EndCutscene activates them again.
    call(f_gametest_deactivate_all, true);
}

using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::truth;

using Globals = std::vector<std::pair<std::string, RValue>>;

// Off-stage for every townsperson: the player stand-in the talks of some of them ask for.
const ScenarioInstance kPlayer{300, 100, "obj_player"};

// Builds the label that failure messages carry. Values pass through zsc::real, so flags print as
// numbers with six decimals: a mayor case reads "obj_npc_tobrevault in rm_room_6
// lanterntype=2.000000".
std::string Name(const std::string& object, const std::string& room, const Globals& globals) {
    std::string what = object + " in " + room;
    for (const auto& [name, value] : globals) what += " " + name + "=" + std::to_string(zsc::real(value));
    return what;
}

// ---- Presence ----------------------------------------------------------------------------------

TEST(TownsfolkStoryPresence, WhoIsGoneForTheFlagsAtCreation) {
    struct Case {
        const char* object;
        const char* room;
        Globals globals;
        // Whether one instance exists straight after its creation, before a step has run.
        bool present;
    };
    // Flags that must not matter are set against the one that does. The girl goes by the flute
    // whatever the egg says. Quillane goes by the cape in ruvelle_forest_map2 and by the lantern
    // in pirthel_forest_map3, and stays in the plain room with both set. The mayor's rows sit on
    // both sides of his limit: 1 keeps him, 2 removes him.
    const std::vector<Case> cases = {
        {"obj_npc_bastrel_fisherman", kRoom, {{"free_fisherman", RValue(false)}}, true},
        {"obj_npc_bastrel_fisherman", kRoom, {{"free_fisherman", RValue(true)}}, false},
        {"obj_npc_lord_almeth", kRoom, {{"virstenna_palace_map10_key", RValue(false)}}, true},
        {"obj_npc_lord_almeth", kRoom, {{"virstenna_palace_map10_key", RValue(true)}}, false},
        {"obj_npc_tobrevault", kRoom, {{"lanterntype", RValue(0.0)}}, true},
        {"obj_npc_tobrevault", kRoom, {{"lanterntype", RValue(1.0)}}, true},
        {"obj_npc_tobrevault", kRoom, {{"lanterntype", RValue(2.0)}}, false},
        {"obj_npc_tobrevault", kRoom, {{"lanterntype", RValue(3.0)}}, false},
        {"obj_npc_hungry_girl", kRoom, {{"item_unlocked_flute", RValue(false)}, {"item_unlocked_haldrevin_egg", RValue(true)}}, true},
        {"obj_npc_hungry_girl", kRoom, {{"item_unlocked_flute", RValue(true)}, {"item_unlocked_haldrevin_egg", RValue(false)}}, false},
        {"obj_npc_hungry_girl", kRoom, {{"item_unlocked_flute", RValue(true)}, {"item_unlocked_haldrevin_egg", RValue(true)}}, false},
        {"obj_npc_quillane", "ruvelle_forest_map2", {{"item_unlocked_magic_cape", RValue(false)}, {"lanterntype", RValue(3.0)}}, true},
        {"obj_npc_quillane", "ruvelle_forest_map2", {{"item_unlocked_magic_cape", RValue(true)}, {"lanterntype", RValue(0.0)}}, false},
        {"obj_npc_quillane", "pirthel_forest_map3", {{"item_unlocked_magic_cape", RValue(true)}, {"lanterntype", RValue(2.0)}}, true},
        {"obj_npc_quillane", "pirthel_forest_map3", {{"item_unlocked_magic_cape", RValue(false)}, {"lanterntype", RValue(3.0)}}, false},
        {"obj_npc_quillane", kRoom, {{"item_unlocked_magic_cape", RValue(true)}, {"lanterntype", RValue(3.0)}}, true},
    };
    for (const Case& c : cases) {
        const std::string what = Name(c.object, c.room, c.globals);
        // The globals go in with the scene because creation reads them. The player is there so
        // that a missing cutscene below can't be put down to a missing player, which some talks
        // require.
        Scene s(Town({kPlayer}, c.globals, {.room = c.room}));
        s.Make(s.h.Object(c.object), 150, kFloorY);
        ASSERT_EQ(s.Present(c.object), c.present ? 1u : 0u) << what;
        if (c.present) continue;
        // Gone for good: a strike starts nothing and a beam beside the spot flies on.
        s.h.CallBuiltin("instance_create_depth", {RValue(150.0), RValue(kFloorY + 12.0), RValue(0.0),
                                                  RValue(static_cast<double>(asset::obj_player_attack))});
        // Strike takes its position from a living target, and here there is none, so the box is
        // laid by hand with the same offset of 12 below the floor line and the flag is set
        // separately.
        s.SetGlobal("attack", RValue(true));
        // Ten pixels from the empty spot, which is nearer than the beam that the deflectors remove
        // in WhoNeedsAPlayerAndWhoFendsOffTheWeapons.
        const int32_t beam = s.Make(asset::obj_magic_sword_hurt, 160, kFloorY - 10);
        s.h.Step();
        EXPECT_EQ(s.Cutscene(), -1) << what;
        EXPECT_TRUE(s.Active(beam)) << what;
        EXPECT_EQ(s.Count("obj_block_fx"), 0u) << what;
    }
}

TEST(TownsfolkStoryPresence, LeavesInItsFirstActiveStepOnceItsStoryIsOver) {
    struct Case {
        const char* object;
        const char* room;
        // The flags that let the instance be created, and those that end its story while it is in
        // the room.
        Globals before, after;
    };
    // The mayor's second row jumps from 0 straight to 3, so his leaving has to depend on the value
    // he finds in his step and not on seeing it pass through 2.
    const std::vector<Case> cases = {
        {"obj_npc_tobrevault", kRoom, {{"lanterntype", RValue(1.0)}}, {{"lanterntype", RValue(2.0)}}},
        {"obj_npc_tobrevault", kRoom, {{"lanterntype", RValue(0.0)}}, {{"lanterntype", RValue(3.0)}}},
        {"obj_npc_hungry_girl", kRoom, {{"item_unlocked_flute", RValue(false)}}, {{"item_unlocked_flute", RValue(true)}}},
        {"obj_npc_quillane", "ruvelle_forest_map2", {{"item_unlocked_magic_cape", RValue(false)}},
         {{"item_unlocked_magic_cape", RValue(true)}}},
        {"obj_npc_quillane", "pirthel_forest_map3", {{"lanterntype", RValue(0.0)}}, {{"lanterntype", RValue(3.0)}}},
    };
    for (const Case& c : cases) {
        const std::string what = Name(c.object, c.room, c.after);
        Scene s(Town({}, c.before, {.room = c.room}));
        const int32_t npc = s.Make(s.h.Object(c.object), 150, kFloorY);
        // A few steps under the first flags show that the instance stays by itself, so its later
        // absence comes from the changed flags alone.
        s.h.Step(3);
        ASSERT_EQ(s.Present(c.object), 1u) << what;
        // Set while it is frozen: still there until it steps again.
        s.h.CallBuiltin("instance_deactivate_object", {RValue(static_cast<double>(npc))});
        for (const auto& [name, value] : c.after) s.SetGlobal(name.c_str(), value);
        s.h.Step(2);
        // Present counts deactivated instances too, so a frozen townsperson still counts as 1
        // here; Active could not tell frozen from destroyed.
        EXPECT_EQ(s.Present(c.object), 1u) << what;
        s.h.CallBuiltin("instance_activate_all");
        s.h.Step();
        EXPECT_EQ(s.Present(c.object), 0u) << what;
    }
}

TEST(TownsfolkStoryPresence, TheChainsCutsceneFreesTheMayor) {
    Scene s(Town({kPlayer, {150, kFloorY, "obj_npc_tobrevault"}}, {{"lanterntype", RValue(1.0)}}));
    s.Make(asset::cs_ostrevane_tower_map4_2, 0, 0, -10);
    // Read before any step: creating the cutscene is enough to raise lanterntype from 1 to 2, the
    // value at which the mayor leaves.
    EXPECT_EQ(s.Global("lanterntype"), 2);
    s.h.Step(5);
    // Five steps into the cutscene the mayor is still there although the flag is already 2. He
    // goes in the first step after EndCutscene has activated the world.
    EXPECT_EQ(s.Present("obj_npc_tobrevault"), 1u);
    s.EndCutscene();
    s.h.Step();
    EXPECT_EQ(s.Present("obj_npc_tobrevault"), 0u);
}

// ---- The talks ---------------------------------------------------------------------------------

// When a talk takes the townsperson away: not at all, in the talk's own step (its cutscene
// removes it), or in its first step after the cutscene (frozen by the cutscene, it is not destroyed
// before it steps again).
enum class Leaves { No, AtTheTalk, AfterTheCutscene };

// A talk as the test expects it: the cutscene ("" for none) and whether it ends the townsperson.
struct Talk {
    std::string cutscene;
    // A value other than No must stand on the last talk of a row, because the loop stops there and
    // would not play the talks listed after it.
    Leaves leaves = Leaves::No;
};

TEST(TownsfolkStoryTalks, EachTalkPlaysTheCutsceneItsFlagsOrItsRoomChoose) {
    struct Case {
        const char* object;
        const char* room;
        Globals globals;
        std::vector<Talk> talks;  // one strike after another, each after the re-arm of the one before
    };
    // Tollivar's rows show which flag wins. Without the spore his first talk is map3_1 even when
    // the glove is unlocked, and later ones are map3_3. With the spore but no glove he plays
    // map3_2, which unlocks the glove, so the next talk is map3_3. With both he starts at map3_3.
    const std::vector<Case> cases = {
        {"obj_npc_corvathe", kRoom, {{"item_unlocked_green_shroud", RValue(false)}},
         {{"cs_tuvo_belko_map3_1"}, {"cs_tuvo_belko_map3_2"}, {"cs_tuvo_belko_map3_2"}}},
        {"obj_npc_corvathe", kRoom, {{"item_unlocked_green_shroud", RValue(true)}}, {{"cs_tuvo_belko_map3_2"}}},
        {"obj_npc_hungry_girl", kRoom, {{"item_unlocked_haldrevin_egg", RValue(false)}, {"item_unlocked_flute", RValue(false)}},
         {{"cs_salvenor_map4_1"}, {"cs_salvenor_map4_1"}}},
        {"obj_npc_hungry_girl", kRoom, {{"item_unlocked_haldrevin_egg", RValue(true)}, {"item_unlocked_flute", RValue(false)}},
         {{"cs_salvenor_map4_2", Leaves::AfterTheCutscene}}},
        {"obj_npc_tollivar", kRoom, {{"item_unlocked_ruvelle_spore", RValue(false)}, {"item_unlocked_power_glove", RValue(true)}},
         {{"cs_cendrollo_swamp_map3_1"}, {"cs_cendrollo_swamp_map3_3"}, {"cs_cendrollo_swamp_map3_3"}}},
        {"obj_npc_tollivar", kRoom, {{"item_unlocked_ruvelle_spore", RValue(true)}, {"item_unlocked_power_glove", RValue(false)}},
         {{"cs_cendrollo_swamp_map3_2"}, {"cs_cendrollo_swamp_map3_3"}}},
        {"obj_npc_tollivar", kRoom, {{"item_unlocked_ruvelle_spore", RValue(true)}, {"item_unlocked_power_glove", RValue(true)}},
         {{"cs_cendrollo_swamp_map3_3"}}},
        {"obj_npc_merchant", kRoom, {}, {{"cs_ferrowyn_map2_1"}, {"cs_ferrowyn_map2_1"}}},
        {"obj_npc_tobrevault", kRoom, {{"lanterntype", RValue(1.0)}}, {{"cs_ostrevane_tower_map4_1"}, {"cs_ostrevane_tower_map4_1"}}},
        {"obj_npc_lord_almeth", kRoom, {{"virstenna_palace_map10_key", RValue(false)}}, {{"cs_virstenna_palace_map7", Leaves::AtTheTalk}}},
        {"obj_npc_bastrel_fisherman", kRoom, {{"free_fisherman", RValue(false)}}, {{"cs_quenvelt_map4", Leaves::AtTheTalk}}},
        {"obj_npc_quillane", "ruvelle_forest_map2",
         {{"item_unlocked_haldrevin_feather", RValue(false)}, {"item_unlocked_magic_cape", RValue(false)}},
         {{"cs_ruvelle_forest_map2_1"}, {"cs_ruvelle_forest_map2_1"}}},
        {"obj_npc_quillane", "ruvelle_forest_map2",
         {{"item_unlocked_haldrevin_feather", RValue(true)}, {"item_unlocked_magic_cape", RValue(false)}},
         {{"cs_ruvelle_forest_map2_2", Leaves::AfterTheCutscene}}},
        {"obj_npc_quillane", "pirthel_forest_map3", {{"lanterntype", RValue(1.0)}}, {{"cs_pirthel_forest_map3", Leaves::AfterTheCutscene}}},
        {"obj_npc_quillane", "pirthel_forest_map3", {{"lanterntype", RValue(2.0)}}, {{"cs_pirthel_forest_map3", Leaves::AfterTheCutscene}}},
        {"obj_npc_quillane", "pirthel_forest_map3", {{"lanterntype", RValue(0.0)}}, {{""}, {""}}},
        {"obj_npc_quillane", kRoom, {{"lanterntype", RValue(1.0)}, {"item_unlocked_haldrevin_feather", RValue(true)}}, {{""}}},
        {"obj_npc_olwenne", "ferrowyn_map8", {}, {{"cs_ferrowyn_map8"}, {"cs_ferrowyn_map8"}}},
        {"obj_npc_olwenne", "ostrevane_tower_map1", {}, {{"cs_ostrevane_tower_map1"}}},
        {"obj_npc_olwenne", "lumarec_lake_map4", {}, {{"cs_lumarec_lake_map4"}}},
        {"obj_npc_olwenne", "virstenna_palace_map1", {}, {{"cs_virstenna_palace_map1"}}},
        {"obj_npc_olwenne", "virstenna_palace_map9", {}, {{"cs_virstenna_palace_map9"}}},
        {"obj_npc_olwenne", "shrine_of_brellin_map1", {}, {{"cs_shrine_of_brellin_map1"}}},
        {"obj_npc_olwenne", "maldoviq_palace_map2", {}, {{"cs_maldoviq_palace_map2"}}},
        {"obj_npc_olwenne", kRoom, {}, {{""}, {""}}},
    };
    for (const Case& c : cases) {
        const std::string what = Name(c.object, c.room, c.globals);
        Scene s(Town({kPlayer}, c.globals, {.room = c.room}));
        const int32_t npc = s.Make(s.h.Object(c.object), 150, kFloorY);
        // Held where the hit box lies: the walkers' pacing keeps a zero direction.
        s.Set(npc, "hspd", RValue(0.0));
        s.Set(npc, "phspd", RValue(0.0));
        // The box alone must not start a talk. This same box then stays in place for the whole
        // row, and from here on the attack flag stays true, so the lock is what separates one talk
        // from the next.
        s.Strike(npc, false);
        s.h.Step();
        ASSERT_EQ(s.Cutscene(), -1) << what << ": the hit box without an attack";
        s.SetGlobal("attack", RValue(true));
        for (size_t k = 0; k < c.talks.size(); ++k) {
            const Talk& talk = c.talks[k];
            const std::string which = what + " talk " + std::to_string(k);
            if (k > 0) {
                // Locked for 59 steps after the cutscene, the hit box over it all the while.
                s.h.Step(59);
                ASSERT_EQ(s.Cutscene(), -1) << which;
            }
            // For the first talk this is the first step with the attack on. For later ones it is
            // the 60th step after the cutscene: the alarm of 60 runs out in it, and the strike
            // starts the next talk within that same step.
            s.h.Step();
            ASSERT_TRUE(s.h.Running()) << which << s.h.ErrorOutput();
            EXPECT_EQ(s.CutsceneName(), talk.cutscene) << which;
            // A townsperson frozen by the cutscene still counts as 1, so 0 means that the talk
            // destroyed it in its own step.
            EXPECT_EQ(s.Present(c.object), talk.leaves == Leaves::AtTheTalk ? 0u : 1u) << which;
            if (talk.cutscene.empty()) {
                // Nothing at all: no lock, no re-arm, and nothing stopped the next step's strike.
                EXPECT_FALSE(s.Flag(npc, "triggered")) << which;
                EXPECT_EQ(s.Alarm(npc), -1) << which;
                // Outlasts the time a re-arm would take. In a row of two silent talks the strike
                // lies there for 1 + 59 + 59 + 1 + 59 = 179 steps, and the checks on the way must
                // find no cutscene.
                s.h.Step(59);
                continue;
            }
            const int32_t cs = s.Cutscene();
            // The cutscene is placed by the view's globals and not at the townsperson, who stands
            // at x 150.
            EXPECT_EQ(s.Num(cs, "x"), s.Global("view_center_x")) << which;
            EXPECT_EQ(s.Num(cs, "y"), s.Global("view_center_y")) << which;
            EXPECT_EQ(s.Num(cs, "depth"), -10) << which;
            s.EndCutscene();
            if (talk.leaves == Leaves::AfterTheCutscene) {
                s.h.Step();
                EXPECT_EQ(s.Present(c.object), 0u) << which;
            }
            // The instance behind npc is gone at this point, so neither the lock checks below nor
            // another talk can use the id.
            if (talk.leaves != Leaves::No) break;
            EXPECT_TRUE(s.Flag(npc, "triggered")) << which;
            // Still the full 60, because no step has run since the talk. That is why the next
            // round can step 59 times and still find the lock on.
            EXPECT_EQ(s.Alarm(npc), 60) << which;
        }
    }
}

TEST(TownsfolkStoryTalks, WhatTheTalksLeaveBehind) {
    // Tollivar's first talk of a visit is marked only when it was his long one.
    struct Case {
        bool spore, glove;
        // What cs_played must read on Tollivar after the one talk.
        bool played;
    };
    for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, false}}) {
        Scene s(Town({kPlayer, {150, kFloorY, "obj_npc_tollivar"}},
                     {{"item_unlocked_ruvelle_spore", RValue(c.spore)}, {"item_unlocked_power_glove", RValue(c.glove)}}));
        const int32_t tollivar = s.One("obj_npc_tollivar");
        s.Set(tollivar, "hspd", RValue(0.0));
        s.Set(tollivar, "phspd", RValue(0.0));
        s.Strike(tollivar);
        s.h.Step();
        s.EndCutscene();
        EXPECT_EQ(s.Flag(tollivar, "cs_played"), c.played) << c.spore << c.glove;
        // Reads as "if he had the spore, the glove is now unlocked". The row with the spore and no
        // glove is the one that shows the talk giving it; without the spore the check holds
        // whatever the glove says.
        EXPECT_TRUE(truth(s.h.GlobalValue("item_unlocked_power_glove")) || !c.spore) << c.spore << c.glove;
        // The talk must not use up the spore: the flag reads the same as before it.
        EXPECT_TRUE(truth(s.h.GlobalValue("item_unlocked_ruvelle_spore")) == c.spore);
    }
    // A new visit without the spore: his long cutscene again.
    Scene s(Town({kPlayer, {150, kFloorY, "obj_npc_tollivar"}}, {{"item_unlocked_ruvelle_spore", RValue(false)}}));
    for (int visit = 0; visit < 2; ++visit) {
        const int32_t tollivar = s.One("obj_npc_tollivar");
        // cs_played belongs to the instance, so the Tollivar made by the restart begins with it
        // false, while globals such as the spore's flag keep their values.
        EXPECT_FALSE(s.Flag(tollivar, "cs_played")) << visit;
        s.Set(tollivar, "hspd", RValue(0.0));
        s.Set(tollivar, "phspd", RValue(0.0));
        const int32_t box = s.Strike(tollivar);
        s.h.Step();
        EXPECT_EQ(s.CutsceneName(), "cs_cendrollo_swamp_map3_1") << visit;
        s.EndCutscene();
        // The attack flag stays true across the restart. A box still lying over the new Tollivar
        // would start his talk during the two steps below, before the next visit has looked at
        // him.
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(box))});
        s.h.CallBuiltin("room_restart");
        // room_restart takes effect when a step ends, not at the call, so the room has to be
        // stepped before the new Tollivar can be looked up.
        s.h.Step(2);
    }
}

TEST(TownsfolkStoryTalks, WhoNeedsAPlayerAndWhoFendsOffTheWeapons) {
    struct Case {
        const char* object;
        const char* room;
        // needsPlayer: the strike starts nothing once obj_player is gone. deflects: weapons close
        // by are removed, with a block effect and its sound.
        bool needsPlayer;
        bool deflects;
    };
    // Olwenne and Quillane stand in rooms where they have a cutscene to play. In the plain room
    // their talks are silent, and the check without a player would fail for them.
    const std::vector<Case> cases = {
        {"obj_npc_corvathe", kRoom, true, true},
        {"obj_npc_tobrevault", kRoom, true, true},
        {"obj_npc_king_dunmorvald", kRoom, true, true},
        {"obj_npc_tollivar", kRoom, true, true},
        {"obj_npc_hungry_girl", kRoom, false, true},
        {"obj_npc_olwenne", "ferrowyn_map8", false, true},
        {"obj_npc_merchant", kRoom, false, true},
        {"obj_npc_lord_almeth", kRoom, false, true},
        {"obj_npc_quillane", "ruvelle_forest_map2", false, false},
        {"obj_npc_bastrel_fisherman", kRoom, false, false},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.object) + " in " + c.room;
        // lanterntype 0 keeps the mayor in the room. Audio is switched on, unlike in the other
        // tests here, because the block's voices are counted.
        Scene s(Town({kPlayer}, {{"lanterntype", RValue(0.0)}, {"bomb_grounded", RValue(false)}},
                     {.room = c.room, .audio = true}));
        const int32_t npc = s.Make(s.h.Object(c.object), 150, kFloorY);
        s.Set(npc, "hspd", RValue(0.0));
        s.Set(npc, "phspd", RValue(0.0));
        // The beam, a bomb in flight and the shroud beside it: removed by a deflector, with the block.
        // The beam within reach but clear of its mask: a beam that meets a walker ends on it by itself.
        const std::vector<int32_t> thrown = {s.Make(asset::obj_magic_sword_hurt, 175, kFloorY - 10),
                                             s.Make(asset::obj_item_bomb, 140, kFloorY - 10),
                                             s.Make(asset::obj_shroud_throwable, 155, kFloorY - 20)};
        s.h.Step();
        for (const int32_t weapon : thrown) EXPECT_EQ(s.Active(weapon), !c.deflects) << what;
        // Three weapons go in the same step, yet they share one block effect and one voice.
        EXPECT_EQ(s.Count("obj_block_fx"), c.deflects ? 1u : 0u) << what;
        EXPECT_EQ(s.Voices(asset::snd_block), c.deflects ? 1u : 0u) << what;
        // No player now: the hit box alone.
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::obj_player))});
        s.Strike(npc);
        s.h.Step();
        EXPECT_EQ(s.Cutscene() != -1, !c.needsPlayer) << what;
        // A talk that looks for the missing player must also do so without stopping the game on a
        // runtime error.
        EXPECT_TRUE(s.h.Running()) << what << s.h.ErrorOutput();
    }
}

// ---- The king ------------------------------------------------------------------------------------

TEST(TownsfolkStoryKing, TheFirstTalkStartsTheEndingAtTheViewCornerInFront) {
    Scene s(Town({kPlayer, {150, kFloorY, "obj_npc_king_dunmorvald"}}));
    const int32_t king = s.One("obj_npc_king_dunmorvald");
    s.Strike(king);
    s.h.Step();
    const std::vector<int32_t> endings = s.All("cs_ending");
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_EQ(s.Num(endings[0], "x"), s.Global("view_center_x"));
    EXPECT_EQ(s.Num(endings[0], "y"), s.Global("view_center_y"));
    // Lower depths draw in front, so the ending at -200 covers more than the other talks'
    // cutscenes, which are created at -10.
    EXPECT_EQ(s.Num(endings[0], "depth"), -200);
}

TEST(TownsfolkStoryKing, HisLockNeverComesOffButANewKingStartsUnlocked) {
    GameSetup setup = Town({kPlayer, {150, kFloorY, "obj_npc_king_dunmorvald"}}, {{"gametest_endings", RValue(0.0)}});
    // Town's own edit is copied before setup.edit is replaced, and the new edit runs it first.
    // Without that call the table would lose what Town puts into it.
    const auto base = setup.edit;
    setup.edit = [base](assets::AssetTable& t) {
        base(t);
        // The whole event list is replaced, so nothing of the real ending runs in this scene, only
        // the probe's Create. The name in the row has to match the function that ZSC_EVENT defines
        // above.
        for (assets::ObjectRow& o : t.objects)
            if (o.index == asset::cs_ending) o.events = {{gamedata::EV_CREATE, 0, "zsc_Object_gametest_ending_probe_Create_0"}};
    };
    Scene s(setup);
    for (int visit = 0; visit < 2; ++visit) {
        const int32_t king = s.One("obj_npc_king_dunmorvald");
        EXPECT_FALSE(s.Flag(king, "triggered")) << visit;
        const int32_t box = s.Strike(king);
        s.h.Step();
        // The count is a global and outlives the restart: 1 after the first king, 2 after the
        // second.
        EXPECT_EQ(s.Global("gametest_endings"), visit + 1);
        // The probe has frozen the room, the king included. Unless the world is activated here, he
        // would not step during the wait below and an unchanged count would prove nothing.
        s.EndCutscene();
        // The hit box over him and the player attacking, long past any re-arm.
        s.h.Step(200);
        EXPECT_EQ(s.Global("gametest_endings"), visit + 1);
        EXPECT_TRUE(s.Flag(king, "triggered"));
        // -1 is an alarm that is not running. Other talks set it to 60 along with the lock; here
        // nothing is counting down to take the lock off.
        EXPECT_EQ(s.Alarm(king), -1);
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(box))});
        s.h.CallBuiltin("room_restart");
        s.h.Step(2);
    }
}

// ---- Walking -------------------------------------------------------------------------------------

// Ground under the walk: a ledge of four blocks (x 96 to 159, top at y 100) and a floor `drop`
// pixels below it across the room.
std::vector<ScenarioInstance> Ledge(int32_t drop) {
    // The ledge is made of blocks at x 96, 112, 128 and 144, the floor of 24 blocks from 0 to 383.
    // With a drop of 16 the floor touches the underside of the ledge; with 96 its top lies at y
    // 196. Scenes using this switch off Town's own floor.
    std::vector<ScenarioInstance> ground;
    for (int32_t x = 96; x < 160; x += 16) ground.push_back({x, 100, "obj_solid"});
    for (int32_t x = 0; x < 384; x += 16) ground.push_back({x, 100 + drop, "obj_solid"});
    return ground;
}

// Walking in every step: the merchant walks only in his alternate pose.
void KeepWalking(Scene& s, int32_t npc, const std::string& object) {
    if (object != "obj_npc_merchant") return;
    // The pose and its clock go together: displayClock holds the steps left in the pose, and
    // 100000 is far more than any of these tests run.
    s.Set(npc, "sprite_index", RValue(static_cast<double>(asset::spr_npc_merchant_pose)));
    s.Set(npc, "displayClock", RValue(100000.0));
}

TEST(TownsfolkStoryWalk, EachWalkerFallsByItsOwnGravity) {
    enum class Gravity { Capped, Unbounded, None };
    struct Case {
        const char* object;
        Gravity gravity;
        int32_t drop;
    };
    // A walker starts at x 120, moves one pixel a step and clears the ledge near x 168, so an
    // unbounded fall begins with a speed of about 48. That covers a drop of 16 at once but not one
    // of 96, which tests both sides of the minimum below.
    const std::vector<Case> cases = {
        {"obj_npc_bastrel_fisherman", Gravity::Unbounded, 16}, {"obj_npc_bastrel_fisherman", Gravity::Unbounded, 96},
        {"obj_npc_merchant", Gravity::Unbounded, 16},          {"obj_npc_merchant", Gravity::Unbounded, 96},
        {"obj_npc_quillane", Gravity::Unbounded, 16},          {"obj_npc_quillane", Gravity::Unbounded, 96},
        {"obj_npc_olwenne", Gravity::Capped, 96},              {"obj_npc_tollivar", Gravity::None, 96},
        {"obj_npc_hungry_girl", Gravity::None, 96},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.object) + " drop " + std::to_string(c.drop);
        Scene s(Town(Ledge(c.drop), {}, {.floor = false}));
        const int32_t npc = s.Make(s.h.Object(c.object), 120, 100);
        KeepWalking(s, npc, c.object);
        double y = 100;
        bool fell = false;
        for (int step = 1; step <= 90; ++step) {
            s.h.Step();
            const double vspd = s.Num(npc, "vspd");
            const double ny = s.Num(npc, "y");
            // One pixel a step from beginning to end: neither the fall nor the landing slows the
            // walk.
            EXPECT_EQ(s.Num(npc, "x"), 120 + step) << what << " step " << step;
            switch (c.gravity) {
                case Gravity::Unbounded:
                    // The speed grows by one in each step, on the ground as well, and landing does
                    // not reset it.
                    ASSERT_EQ(vspd, step) << what;
                    // The first falling step covers as many pixels as it has had steps, or the whole drop.
                    if (!fell && ny != y) {
                        EXPECT_EQ(ny - y, std::min<double>(c.drop, step)) << what << " step " << step;
                    }
                    break;
                case Gravity::Capped:
                    // Gravity adds 0.3 a step: 13 steps give 3.9, and the 14th would give 4.2 but
                    // is held at 4. The sum of thirds of a unit's tenths is inexact in binary,
                    // hence the tolerance.
                    if (step == 13) {
                        EXPECT_NEAR(vspd, 3.9, 1e-9) << what;
                    }
                    if (step >= 14) {
                        ASSERT_EQ(vspd, 4) << what << " step " << step;
                    }
                    if (ny != y) {
                        // At 4 pixels a step the 96 pixel drop takes 24 steps, so a fall that
                        // begins near step 48 is over well before step 90.
                        EXPECT_EQ(ny - y, std::min(4.0, 100 + c.drop - y)) << what << " step " << step;
                    }
                    break;
                case Gravity::None:
                    // No gravity at all: these two walk off the end of the ledge and go on through
                    // the air at y 100.
                    ASSERT_EQ(vspd, 0) << what;
                    ASSERT_EQ(ny, 100) << what << " step " << step;
                    break;
            }
            // Updated after the switch and before y is overwritten, so the first falling step
            // still sees fell as false and is the one compared with the step count.
            fell = fell || ny != y;
            y = ny;
        }
        EXPECT_EQ(y, c.gravity == Gravity::None ? 100 : 100 + c.drop) << what;
    }
}

TEST(TownsfolkStoryWalk, AnEndlesslyGrowingFallStaysFiniteAndStopsAtTheFirstGround) {
    for (const char* object : {"obj_npc_bastrel_fisherman", "obj_npc_merchant", "obj_npc_quillane"}) {
        // A million years of play, and the speed past which adding one changes nothing.
        for (const double vspd : {2e15, 9007199254740992.0}) {
            Scene s(Town(Ledge(40), {}, {.floor = false}));
            const int32_t npc = s.Make(s.h.Object(object), 120, 100);
            KeepWalking(s, npc, object);
            s.Set(npc, "vspd", RValue(vspd));
            // Ten steps bring the walker to x 130, still over the ledge, where even this speed
            // must not push it into the block.
            s.h.Step(10);
            EXPECT_EQ(s.Num(npc, "y"), 100) << object;
            // Off the ledge (x 168 and on) in one step onto the floor below, and no further.
            s.h.Step(40);
            ASSERT_TRUE(s.h.Running()) << object << s.h.ErrorOutput();
            EXPECT_EQ(s.Num(npc, "y"), 140) << object;
            EXPECT_TRUE(std::isfinite(s.Num(npc, "vspd"))) << object;
            // Not a strict comparison, because 9007199254740992 is 2 to the 53rd, where a double
            // plus one rounds back to itself.
            EXPECT_GE(s.Num(npc, "vspd"), vspd) << object;
        }
    }
}

TEST(TownsfolkStoryWalk, AGirlCreatedOnATurnMarkerTurnsLeftInHerFirstStep) {
    Scene s(Town({{144, kFloorY - 16, "obj_turn_marker"}}));
    const int32_t girl = s.Make(asset::obj_npc_hungry_girl, 150, kFloorY);
    s.h.Step();
    EXPECT_EQ(s.Num(girl, "hspd"), -1);
    // The turn comes before the move: a girl who moved first would be at 151, not 149.
    EXPECT_EQ(s.Num(girl, "x"), 149);
    EXPECT_EQ(s.Num(girl, "flipped"), -1);
}

TEST(TownsfolkStoryWalk, AMerchantTurningWhileHeStandsCrossesTheMarkerTheOldWay) {
    // The marker covers x 200 to 215; his mask reaches 8 pixels left and 7 right of his origin.
    Scene s(Town({{200, kFloorY - 16, "obj_turn_marker"}}));
    // At x 192 his mask ends at 199, one pixel short of the marker. The first step takes him to
    // 193 and onto it.
    const int32_t merchant = s.Make(asset::obj_npc_merchant, 192, kFloorY);
    // Walking, with one step of his walking pose left, and his next walk three steps off.
    s.Set(merchant, "sprite_index", RValue(static_cast<double>(asset::spr_npc_merchant_pose)));
    s.Set(merchant, "displayClock", RValue(1.0));
    s.Set(merchant, "canDisplay", RValue(3.0));
    std::vector<double> xs, hs;
    for (int step = 1; step <= 40; ++step) {
        s.h.Step();
        xs.push_back(s.Num(merchant, "x"));
        hs.push_back(s.Num(merchant, "hspd"));
    }
    // Onto the marker, then the turn of step 2 lost to his standing, and on to the right.
    EXPECT_EQ(xs[0], 193);
    EXPECT_EQ(hs[1], 0);
    // xs[k] belongs to step k + 1. A turn that took effect would show as a step to the left.
    for (size_t k = 1; k < xs.size(); ++k) EXPECT_GE(xs[k], xs[k - 1]) << k;
    // Of the 40 steps one is walked onto the marker, three are spent standing and the other 36 are
    // walked: 193 + 36 = 229.
    EXPECT_EQ(xs.back(), 193 + 36);
    // hspd drops to 0 while he stands, but phspd still holds his old direction at the end.
    EXPECT_EQ(s.Num(merchant, "phspd"), 1);
}

TEST(TownsfolkStoryWalk, TheMerchantStandsUntilStep241ThenWalks179StepsOf240) {
    Scene s(Town({}));
    const int32_t merchant = s.Make(asset::obj_npc_merchant, 40, kFloorY);
    double x = 40;
    for (int step = 1; step <= 490; ++step) {
        s.h.Step();
        const double nx = s.Num(merchant, "x");
        // Steps 242 to 420 are 179 steps of walking, then he stands for 61 steps, 421 to 481.
        // Together that makes 240, so the next walk begins at 242 + 240 = 482, and the loop sees
        // nine steps of it.
        const bool walking = (step >= 242 && step <= 420) || step >= 482;
        ASSERT_EQ(nx - x, walking ? 1 : 0) << "step " << step;
        x = nx;
    }
}

TEST(TownsfolkStoryWalk, FacingFollowsTheWalkAndStaysWhenItStops) {
    struct Case {
        const char* object;
        int32_t sprite;  // the sprite every Draw sets, -1 for the pose sprites
    };
    for (const Case& c : {Case{"obj_npc_bastrel_fisherman", asset::spr_npc_fisherman},
                          Case{"obj_npc_hungry_girl", asset::spr_npc_hungry_girl},
                          Case{"obj_npc_quillane", asset::spr_npc_quillane}, Case{"obj_npc_merchant", -1},
                          Case{"obj_npc_olwenne", -1}, Case{"obj_npc_tollivar", -1}}) {
        Scene s(Town({}));
        const int32_t npc = s.Make(s.h.Object(c.object), 150, kFloorY);
        KeepWalking(s, npc, c.object);
        // A wrong sprite is put on first, so finding the right one after the step shows that it
        // was set again and not merely left from creation.
        if (c.sprite >= 0) s.Set(npc, "sprite_index", RValue(static_cast<double>(asset::spr_npc_blacksmith)));
        s.Set(npc, "hspd", RValue(-1.0));
        s.h.Step();
        EXPECT_EQ(s.Num(npc, "flipped"), -1) << c.object;
        if (c.sprite >= 0) {
            EXPECT_EQ(s.Num(npc, "sprite_index"), c.sprite) << c.object;
        }
        // Held still: the facing stays.
        s.Set(npc, "hspd", RValue(0.0));
        s.Set(npc, "phspd", RValue(0.0));
        s.h.Step(3);
        // A facing taken straight from the sign of hspd would have become 0 here; it has to keep
        // the last direction that was not zero.
        EXPECT_EQ(s.Num(npc, "flipped"), -1) << c.object;
        // One pixel left from 150 in the single walking step, then none in the three held ones.
        EXPECT_EQ(s.Num(npc, "x"), 149) << c.object;
    }
}

}  // namespace
}  // namespace townsfolkstorytest
