// The hint screen: opened by the hint verb, it freezes the game, lowers the music and shows the
// advice that the language, the area and its progress flags choose; the next press closes it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace hintstest {
namespace {

using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

// The key that both opens and closes the screen in the tests below, so each test has to keep the
// opening press apart from the closing one.
constexpr int32_t vk_space = 32;
// Used both as the start room and as the key of the room's instance list in Scene(); the two must
// name the same room, or the scene would start without the floor.
constexpr const char* kRoom = "rm_room_6";
// Compared character for character with what the script writes. Several areas end in this text
// once their flags are done, so a change of wording in the game shows up as failures in many rows
// at once.
constexpr const char* kExplored = "You've explored this place to the best of your ability, dearie.";
constexpr const char* kTownsfolk =
    "All the Ferrowyn townsfolk have been captured! Free poor Seffridon the baker and Mayor Tobrevault, dearie, and "
    "make sure to give that Iron Varkhelm a good beating!";

using Globals = std::vector<std::pair<std::string, RValue>>;

// Builds the start room from the caller's instances followed by a floor. The list is taken by
// value because the loop appends to it before it is moved into the setup. Audio stays off unless
// asked for; only the screen fixture needs it, to read the music's gain.
GameSetup Scene(std::vector<ScenarioInstance> instances = {}, bool audio = false) {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = audio;
    // Solids stand at x = 0, 16, ... 368, so 384 / 16 = 24 of them. The life test counts 24 after
    // the screen closes; change the width or the spacing here and that number has to change too.
    for (int32_t x = 0; x < 384; x += 16) instances.push_back({x, 200, "obj_solid"});
    setup.rooms[kRoom] = std::move(instances);
    return setup;
}

// Every area's progress done: the explored text everywhere but the world map.
const Globals kAllDone = {
    {"free_fisherman", RValue(true)},
    {"item_unlocked_green_shroud", RValue(true)},
    {"vorlisk_dead", RValue(true)},
    {"virstenna_palace_map10_key", RValue(true)},
    {"prastevin_capture", RValue(true)},
    {"maldoviq_palace_map4_key", RValue(true)},
    {"item_unlocked_heat_crystal", RValue(true)},
    {"fairy_life", RValue(true)},
    {"tressomar_ship_map4_key", RValue(true)},
    {"item_unlocked_haldrevin_feather", RValue(true)},
    {"shieldtype", RValue(2.0)},
    {"item_unlocked_ruvelle_spore", RValue(true)},
    {"item_unlocked_magic_cape", RValue(true)},
    {"lanterntype", RValue(3.0)},
    {"item_unlocked_flute", RValue(true)},
    {"item_unlocked_wand_of_brellin", RValue(true)},
    {"maldoviq_palace_map9_key", RValue(true)},
    {"sethrawn_dead", RValue(true)},
    {"item_unlocked_cloak", RValue(true)},
    {"item_unlocked_haldrevin_egg", RValue(true)},
    {"item_unlocked_magic_cloak", RValue(true)},
    {"swordtype", RValue(3.0)},
    {"item_unlocked_canteen", RValue(true)},
    {"varkhelm_dead", RValue(true)},
    {"item_unlocked_power_glove", RValue(true)},
};

// Calls the script directly for one area and one set of flags at a time. Rows with several flags
// undone pin the order of the rules: in area 3, with both vorlisk_dead and prastevin_capture
// false, the text about the wizard wins, and with prastevin_capture alone false the text about the
// Duke comes instead.
TEST(HintTable, TheFirstRowThatHoldsGivesTheText) {
    // One row: the area, the flags that differ from kAllDone, and the exact text expected. The
    // area is a double because it goes into a game global as it stands.
    struct Case {
        double area;
        Globals changed;  // from all done
        const char* text;
    };
    const RValue no(false);
    // Rows of one area are best read together, since neighbours differ by a flag or two. In area 6
    // the feather missing with shieldtype 1 gives a text with both pieces of advice, the feather
    // missing at shieldtype 2 gives the nest alone, and shieldtype 1 with the feather found gives
    // the captain's quarters alone.
    const std::vector<Case> cases = {
        {0, {}, "Hmm, how did you manage to see this, dearie? Curious indeed."},
        {0, {{"free_fisherman", no}}, "Hmm, how did you manage to see this, dearie? Curious indeed."},
        {1, {}, kExplored},
        {1,
         {{"free_fisherman", no}},
         "Bastrel the fisherman picked a most dreadful spot to try casting his net. Bring something to blast rock and "
         "free him, dearie."},
        // Text that is no boolean is not false: the quay's rule passes it, the port's catches it.
        {1, {{"free_fisherman", str("maybe")}}, kExplored},
        {2,
         {{"item_unlocked_green_shroud", no}},
         "Corvathe is quite brave, refusing to leave her home and knitting behind. Sadly, her house key was stolen by "
         "a foul horned creature. Once you can see her, perhaps she can fashion something for you to wrap up nasties "
         "with lots of wrappings?"},
        {3,
         {{"vorlisk_dead", no}, {"prastevin_capture", no}},
         "What has happened to Duke Prastevin's palace?! Vorlysk the wizard has imprisoned the brave Lord Almeth! He "
         "appears weak to a direct blow in the chest..."},
        {3,
         {{"virstenna_palace_map10_key", no}, {"maldoviq_palace_map4_key", no}},
         "With Vorlysk dead, you should be able to rescue Lord Almeth from a nearby cell."},
        {3,
         {{"prastevin_capture", no}},
         "Oh, my! I can't believe the Duke betrayed Ondvale like this! You heard Lord Almeth, go to a room with a "
         "large painting next to the door and strike it to receive the key to Prastevin's chambers."},
        {3, {{"maldoviq_palace_map4_key", no}}, "Don't forget to take that key to Maldoviq's gate the Duke dropped!"},
        {3, {}, kExplored},
        {4,
         {{"item_unlocked_heat_crystal", no}},
         "Triskarns love dark caves, and treasure even moreso. Perhaps it is hoarding a crystal of some sort?"},
        {5,
         {{"fairy_life", no}},
         "These hideous witches need to go to the underworld! Cleanse the pool of their presence and free the frozen "
         "fairies."},
        {6,
         {{"tressomar_ship_map4_key", no}, {"shieldtype", RValue(1.0)}},
         "Oh, this dreadful place is too scary! An Haldrevin nest looms at the top of the ship's lookout post. I think "
         "they've taken the captain's quarters key there. Hm, there appears to be something in the nest, as well..."},
        {6,
         {{"item_unlocked_haldrevin_feather", no}, {"shieldtype", RValue(1.0)}},
         "The captain of this ship was known to 'reflect' quite often. You should see what resides in his quarters. "
         "Oh, but don't forget to search that Haldervin nest, Saphrine!"},
        {6, {{"item_unlocked_haldrevin_feather", no}}, "Don't forget to search that Haldrevin nest, Saphrine!"},
        {6,
         {{"shieldtype", RValue(1.0)}},
         "The captain of this ship was known to 'reflect' quite often. You should see what resides in his quarters."},
        {6, {}, kExplored},
        {7,
         {{"item_unlocked_ruvelle_spore", no}, {"item_unlocked_magic_cape", no}},
         "The mysterious Ruvelle Spore grows in the depths of the forest. I believe Tollivar was looking for one, so "
         "try to seek it out."},
        {7,
         {{"item_unlocked_magic_cape", no}},
         "Quillane the friendly forest fairy will help out kind-hearted travelers. She's particularly fond of "
         "feathers. Perhaps you can pluck one from an Haldrevin nest?"},
        {8,
         {{"lanterntype", RValue(0.0)}, {"item_unlocked_flute", no}},
         "Dispose of that nasty Noctivel in the barn, dear. Oh, but you'll need something to light up the "
         "dark...perhaps you should search one of the unlocked homes?"},
        {8,
         {{"item_unlocked_flute", no}},
         "Give that poor hungry child, Ellivry, something to eat! I believe she wants some kind of egg dish, yes? I "
         "know an Haldrevin nest infested one of the homes in Ferrowyn's back alley."},
        {9, {}, kExplored},
        {9,
         {{"lanterntype", RValue(2.0)}},
         "I believe I saw Quillane the forest fairy climbing in the treetops, dear. You should see what she's up to."},
        {10,
         {{"maldoviq_palace_map4_key", no}, {"lanterntype", RValue(1.0)}},
         "Oh, what has happened to the guest palace? There are invisible monsters everywhere! The front gate is "
         "locked, but maybe Duke Prastevin has the key?"},
        {10,
         {{"lanterntype", RValue(1.0)}, {"item_unlocked_wand_of_brellin", no}},
         "Why, this palace has become Thraxivar's new lair! Oh my, your father is here! But you lack the sight to see "
         "the enemies within. Maybe Quillane, the forest fairy, can clarify your vision?"},
        {10,
         {{"item_unlocked_wand_of_brellin", no}},
         "Saphrine, though you are brave and well-prepared, you have no hope of defeating Thraxivar without the "
         "sacred treasure of the land, the Wand of Brellin. Pry it from Druvane's evil clutches before facing the "
         "prince of darkness."},
        {10,
         {{"maldoviq_palace_map9_key", no}},
         "You are ready to face Thraxivar and rescue your father, dear. I am so proud of you. The Kaleth of Wisdom "
         "mentions that a 'well of hope holds the key to Thraxivar' as well as 'falling'...good luck!"},
        {11,
         {{"sethrawn_dead", no}, {"item_unlocked_cloak", no}},
         "Ah, Ferrowyn, the bustling port town...wait, where is everyone? Oh dear, there are monsters! Worse, a foul "
         "Sethrawn has taken up residency in the church! He's shrouded in darkness, but maybe a 'shroud' is the key "
         "to his unwrapping!"},
        {11,
         {{"item_unlocked_cloak", no}},
         "Nessaly's the only one crazy enough to stay here with all these monsters! Well, other than Gantibel the "
         "greedy shopkeep, that is. You should see if she has anything to offer those who'd battle the forces of "
         "evil."},
        {11,
         {{"item_unlocked_haldrevin_egg", no}},
         "That building in the back alley has become a filthy Haldrevin roost! They may have left behind a valuable "
         "egg in their nest. They make great omelettes!"},
        {11,
         {{"item_unlocked_magic_cloak", no}},
         "Once you've found some fairies to give you their dust, Nessaly should be able to weave a nice magic cloak "
         "for you."},
        {11,
         {{"free_fisherman", str("maybe")}},
         "Rumor around the village says the poor fisherman Bastrel is stuck somewhere in Quenvelt. You should "
         "investigate!"},
        {11,
         {{"swordtype", RValue(2.0)}},
         "I believe that nice fisherman, Bastrel, has taken up smithing now! I think he'll be able to temper your "
         "sword if you give him the right kind of crystal."},
        {11, {}, kExplored},
        {12,
         {{"item_unlocked_wand_of_brellin", no}},
         "Druvane the terrible hungry beast will make you his dinner if you're not careful! He guards the most "
         "precious treasure on the island, needed to vanquish Thraxivar. Wait for him to 'pucker up' and give him a "
         "good slashing!"},
        {13,
         {{"item_unlocked_canteen", no}},
         "Quelmancer can only be beaten by his own spells. You'll need a way to 'reflect' his attacks. He has the "
         "vain - erm, I mean, fair - Lady Ivrenne captured. Maybe she'll reward you if you free her?"},
        // The tower: the second lantern, or the best one with the Varkhelm beaten, has seen it all.
        {14, {{"lanterntype", RValue(2.0)}, {"varkhelm_dead", no}}, kExplored},
        {14, {}, kExplored},
        {14, {{"varkhelm_dead", no}}, kTownsfolk},
        {14, {{"lanterntype", RValue(1.0)}}, kTownsfolk},
        {14, {{"lanterntype", RValue(0.0)}}, kTownsfolk},
        {15,
         {{"item_unlocked_power_glove", no}},
         "Speak to Tollivar, the mad alchemist, at the edge of the swamp. Once you have a spore from the Ruvelle "
         "Forest, you should see what he can transmute for you."},
        {15, {}, kExplored},
    };
    // One scene serves every row. No step runs inside the loop, so nothing but the script call
    // comes between setting the globals and reading the text.
    gametest::PlayScene s(Scene());
    s.SetGlobal("lang", RValue(0.0));
    for (const Case& c : cases) {
        // Puts every flag back before each row, so the changes of one row do not reach the next.
        // This works only for names listed in kAllDone: a flag that a row changes but the list
        // lacks would keep its value for all later rows.
        for (const auto& [name, value] : kAllDone) s.SetGlobal(name.c_str(), value);
        // Has to follow the reset above, which would otherwise overwrite the row's own values.
        for (const auto& [name, value] : c.changed) s.SetGlobal(name.c_str(), value);
        s.SetGlobal("in_world", RValue(c.area));
        // Replaces the text of the row before. Many rows expect the same explored text, and a call
        // that wrote nothing could otherwise pass on what its predecessor left.
        s.SetGlobal("hint_text", str(""));
        s.h.CallScript("scr_hints");
        // On failure the message gives the row's position counted from 0. It is the distance
        // between the row's address and the first row's, which holds only while the loop takes the
        // rows by reference.
        EXPECT_EQ(inputtest::Text(s.h.GlobalValue("hint_text")), c.text)
            << "area " << c.area << ", case " << (&c - &cases[0]);
    }
}

// Languages 0 to 6 and areas 0 to 15 appear with texts in these two tests; this one tries values
// just past both ends and fractions between them. A fraction is not rounded to a neighbour:
// language 0.5 is neither 0 nor 1, and area 2.5 is neither 2 nor 3.
TEST(HintTable, OtherLanguagesShareTheRowsAndUnknownOnesOrAreasLeaveTheTextAlone) {
    gametest::PlayScene s(Scene());
    // Set once, outside the loop, because the cases below vary only the language and the area.
    for (const auto& [name, value] : kAllDone) s.SetGlobal(name.c_str(), value);
    // A marker no table row contains, so finding it afterwards means that the script did not write
    // the text.
    const RValue keep = str("kept");
    struct Case {
        double lang, area;
        const char* text;
    };
    // The first two cases expect real texts, which shows that the script does write over the
    // marker; without them a script that did nothing would pass the whole list.
    const Case cases[] = {
        {1, 1, "Has explorado este lugar tan bien como podías, querida."},
        {6, 14, "Ты исследовала это место как могла, дорогуша."},
        {7, 1, "kept"},
        {-1, 1, "kept"},
        {0.5, 1, "kept"},
        {0, 16, "kept"},
        {0, -1, "kept"},
        {0, 2.5, "kept"},
    };
    for (const Case& c : cases) {
        s.SetGlobal("lang", RValue(c.lang));
        s.SetGlobal("in_world", RValue(c.area));
        // Needed on every pass, as the first two cases overwrite the marker.
        s.SetGlobal("hint_text", keep);
        s.h.CallScript("scr_hints");
        EXPECT_EQ(inputtest::Text(s.h.GlobalValue("hint_text")), c.text) << c.lang << " " << c.area;
    }
    // A language's own texts change with the flags as the English ones do.
    s.SetGlobal("lang", RValue(3.0));
    // The last case above leaves the marker in place. If neither of the two calls below wrote a
    // text, both readings would be equal and the inequality check would fail.
    s.SetGlobal("in_world", RValue(1.0));
    s.h.CallScript("scr_hints");
    const std::string done = inputtest::Text(s.h.GlobalValue("hint_text"));
    s.SetGlobal("free_fisherman", RValue(false));
    s.h.CallScript("scr_hints");
    const std::string open = inputtest::Text(s.h.GlobalValue("hint_text"));
    EXPECT_NE(done, open);
    EXPECT_FALSE(open.empty());
}

// ---- the screen ----

class HintScreen : public gametest::PlayScene {
public:
    // Starts a scene with sound and a dark room by default, because the life test checks the
    // music's gain and that the darkness stays active. The base class builds the scene first; only
    // then can the globals be set and the player be placed.
    explicit HintScreen(const GameSetup& setup = Scene({{0, 0, "obj_dark_room"}}, true)) : PlayScene(setup) {
        // Language 0 and area 0 give a text that is known without preparing any progress flags, so
        // tests that need another one change only what they use.
        SetGlobal("lang", RValue(0.0));
        SetGlobal("in_world", RValue(0.0));
        SetGlobal("hero_mode", RValue(false));
        player = Standing();
    }
    int32_t player = -1;
};

TEST(HintScreenLife, OpensFrozenAndQuietAndTheNextPressClosesIt) {
    HintScreen s;
    // The returned value identifies this one playing voice. It serves as the game's music global,
    // so that the screen finds it, and later as the argument for reading the gain.
    const double music = real(s.h.CallBuiltin("audio_play_sound", {RValue(57.0), RValue(1.0), RValue(true)}));
    s.SetGlobal("music", RValue(music));
    s.SetGlobal("rumble", RValue(true));
    // The two fonts differ on purpose: the one in the font global is expected back after closing,
    // while txt_font is for the hint's own text.
    s.SetGlobal("font", RValue(static_cast<double>(asset::fnt_large)));
    s.SetGlobal("txt_font", RValue(static_cast<double>(asset::fnt_text)));
    // Held down rather than tapped, so the checks that follow run with the opening key still
    // pressed.
    s.h.Hold(vk_space);
    s.h.Step();
    const int32_t screen = s.One("obj_hint_screen");
    // Frozen but for the screen, the input and the darkness; the opening press is spent.
    EXPECT_TRUE(s.All("obj_player").empty());
    // All() leaves out deactivated instances unless its second argument is true. Empty here
    // therefore means frozen, not destroyed: the same solids are counted again after the screen
    // closes.
    EXPECT_TRUE(s.All("obj_solid").empty());
    EXPECT_TRUE(s.All("obj_controller").empty());
    EXPECT_EQ(s.Count("obj_dark_room"), 1u);
    EXPECT_EQ(s.h.InstanceCount(asset::input_controller_object), 1);
    // The gain is already down after the single opening step, so the music is lowered at once. It
    // goes from 1 to 0.4 here and is back at 1 after closing.
    EXPECT_NEAR(real(s.h.CallBuiltin("audio_sound_get_gain", {RValue(music)})), 0.4, 1e-6);
    EXPECT_FALSE(truth(s.h.GlobalValue("rumble")));
    s.h.Release(vk_space);
    s.h.Step();
    EXPECT_EQ(inputtest::Text(s.h.Var(screen, "hint_text")),
              "Hmm, how did you manage to see this, dearie? Curious indeed.");
    // Chosen anew every step.
    s.SetGlobal("in_world", RValue(1.0));
    // Area 1 gives the explored text only with the fisherman freed, and this scene does not load
    // kAllDone, so the flag is set by hand.
    s.SetGlobal("free_fisherman", RValue(true));
    s.h.Step();
    EXPECT_EQ(inputtest::Text(s.h.Var(screen, "hint_text")), kExplored);
    EXPECT_EQ(s.Count("obj_hint_screen"), 1u);

    // Set while the screen is open, so that the false found after closing must come from the
    // closing itself.
    s.SetGlobal("crouch", RValue(true));
    // A third font, neither the font global's nor txt_font's, is selected before closing. Finding
    // fnt_large at the end shows that the game's font was selected again.
    s.h.CallBuiltin("draw_set_font", {RValue(static_cast<double>(asset::fnt_plain))});
    s.Tap(vk_space);
    EXPECT_EQ(s.Count("obj_hint_screen"), 1u);  // the screen steps before the controls object
    s.h.Step();
    // The second argument includes deactivated instances, so this shows that the screen is gone
    // and not merely switched off.
    EXPECT_TRUE(s.All("obj_hint_screen", true).empty());
    EXPECT_FALSE(truth(s.h.GlobalValue("crouch")));
    EXPECT_EQ(s.Count("obj_player"), 1u);
    EXPECT_EQ(s.Count("obj_solid"), 24u);
    EXPECT_NEAR(real(s.h.CallBuiltin("audio_sound_get_gain", {RValue(music)})), 1, 1e-6);
    EXPECT_EQ(real(s.h.CallBuiltin("draw_get_font")), asset::fnt_large);
}

// The screen switches off the player and the shield it holds at rest; the rest of the player's
// opening step, finding no shield, holds up a new one. That one stays where it was made while the
// screen shows (it follows only a player that exists), so the shield is drawn without its player.
// Closed, both shields follow the player again until it moves.
TEST(HintScreenLife, TheShieldMadeInTheOpeningStepStaysWithoutItsPlayer) {
    constexpr int32_t vk_right = 39;
    HintScreen s;
    s.h.Step(2);  // at rest, facing the way its first drawing set
    const std::vector<int32_t> held = s.All("obj_player_block_mask");
    ASSERT_EQ(held.size(), 1u);
    // Taken before the opening. The player has not moved, so the shield made in the opening step
    // is expected at this same place, and still there five steps later.
    const double x = s.Num(held[0], "x"), y = s.Num(held[0], "y");
    s.Tap(vk_space);
    ASSERT_EQ(s.Count("obj_hint_screen"), 1u);
    EXPECT_TRUE(s.All("obj_player").empty());
    // Counts the deactivated shield as well: the one held before plus the new one. The plain count
    // further down finds only the new one.
    EXPECT_EQ(s.All("obj_player_block_mask", true).size(), 2u);
    s.h.Step(5);
    const std::vector<int32_t> shown = s.All("obj_player_block_mask");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0], held[0]);
    EXPECT_EQ(s.Num(shown[0], "x"), x);
    EXPECT_EQ(s.Num(shown[0], "y"), y);

    s.Tap(vk_space);
    // As in the test above, the tap's own step does not close the screen yet; this one does.
    s.h.Step();
    EXPECT_TRUE(s.All("obj_hint_screen", true).empty());
    EXPECT_EQ(s.Count("obj_player"), 1u);
    EXPECT_EQ(s.Count("obj_player_block_mask"), 2u);
    s.h.Hold(vk_right);
    s.h.Step(3);
    EXPECT_TRUE(s.All("obj_player_block_mask", true).empty());
}

// The view's flags and the language are read as the screen draws (the controller, which keeps the
// view's flags, stands still meanwhile).
TEST(HintScreenDraw, TheTextStandsByTheViewInTheLanguagesFont) {
    struct Case {
        bool narrow, wide;
        double lang;
        double x;
        int32_t font;  // -1: the language's text font
        // These defaults suit every view but the narrow one, whose rows give 16 and 274 instead.
        double separation = 20, width = 324;
    };
    // The last case sets both flags and expects x 160 with the narrow spacing, so the narrow view
    // wins over the wide one. Its language also differs from the first row's, which ties the font
    // to the language and not to the view.
    const Case cases[] = {
        {true, false, 0, 160, -1, 16, 274}, {false, true, 0, 214, -1}, {false, false, 0, 192, -1},
        {false, false, 6, 192, -1},         {false, false, 2, 192, 6}, {true, true, 4, 160, 6, 16, 274},
    };
    HintScreen s;
    s.SetGlobal("txt_font", RValue(static_cast<double>(asset::fnt_text)));
    // Opened before the loop sets any view flag: from here on the controller is frozen and cannot
    // put its own values over them.
    s.Tap(vk_space);
    ASSERT_EQ(s.Count("obj_hint_screen"), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.narrow << c.wide << " lang " << c.lang);
        s.SetGlobal("camera_changed", RValue(c.narrow));
        s.SetGlobal("widescreen_on", RValue(c.wide));
        s.SetGlobal("lang", RValue(c.lang));
        // Set anew for each case, because language 6 changes it to 0. The other languages must
        // leave the 2 as it was.
        s.h.CallBuiltin("draw_set_valign", {RValue(2.0)});
        s.h.Step();
        const std::vector<gametest::DrawnText>& texts = s.h.Texts();
        // Stops the test on a wrong count, since index 8 is read next. The order matters too: the
        // outline is drawn first so that the text lies on top of it.
        ASSERT_EQ(texts.size(), 9u);  // eight outline copies, then the text
        EXPECT_EQ(texts[8].x, c.x);
        EXPECT_EQ(texts[8].y, 60);
        EXPECT_EQ(texts[8].colour, 0xFFFFFFu);
        EXPECT_EQ(texts[8].separation, c.separation);
        EXPECT_EQ(texts[8].width, c.width);
        EXPECT_EQ(texts[0].colour, 0u);
        // The first outline copy is black and shifted one pixel right and down: for the narrow
        // view that is 161, 61 against the text's 160, 60.
        EXPECT_EQ(texts[0].x, c.x + 1);
        EXPECT_EQ(texts[0].y, 61);
        EXPECT_FALSE(texts[8].text.empty());
        EXPECT_EQ(real(s.h.CallBuiltin("draw_get_font")), c.font < 0 ? asset::fnt_text : c.font);
        EXPECT_EQ(real(s.h.CallBuiltin("draw_get_halign")), 1);
        EXPECT_EQ(real(s.h.CallBuiltin("draw_get_valign")), c.lang == 6 ? 0 : 2);
    }
}

TEST(HintScreenDraw, AnAreaOutsideTheTableShowsNoText) {
    HintScreen s;
    // Set before the screen opens, so no text from a valid area can have reached it first.
    s.SetGlobal("in_world", RValue(42.0));
    s.Tap(vk_space);
    s.h.Step(2);
    ASSERT_EQ(s.Count("obj_hint_screen"), 1u);
    const std::vector<gametest::DrawnText>& texts = s.h.Texts();
    // Looks at every drawn string, outline copies included, and fixes no number of them.
    for (const gametest::DrawnText& t : texts) EXPECT_EQ(t.text, "");
}

}  // namespace
}  // namespace hintstest
