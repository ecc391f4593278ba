// The story cutscenes in the game harness: the frozen world, the grants, the hold without window
// focus, the skip and the end, the cutscenes that leave a key, the rewards, the cutscene parent,
// the subtitle object with its dispatch and drawing, the subtitle tables generated from the data
// file, and the voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/cutscenes.h"
#include "game/game_harness.h"
#include "game_assets.h"
#include "host/guarded_steps.h"
#include "runtime/zsc.h"
#include "tools/assets/cutscene_data.h"

namespace cutscenestest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using inputtest::Text;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_z = 90;
constexpr const char* kRoom = "rm_room_6";
// Tests that need a moving frame or an animation end put this sprite into the cutscene's object
// row through setup.edit. The loops that wait for the end give it 200 steps.
constexpr int32_t kAnimatedSprite = 243;  // ten frames or more

// The room starts without placed instances, and a test may still fill setup.rooms afterwards.
// Rewards look at the current room, so tests of those pass the room's name instead of taking the
// default.
GameSetup Plain(const std::string& room = kRoom) {
    GameSetup setup;
    setup.startRoom = room;
    setup.rooms[room] = {};
    return setup;
}

// A running game brought to the state a cutscene expects. The constructor's order matters: the
// game steps first, then the key press claims the keyboard, and only then are the globals set, so
// start-up can't overwrite them. Tests that need another language or layout change the globals
// afterwards.
class Scene {
public:
    explicit Scene(const GameSetup& setup) : h(setup) {
        EXPECT_TRUE(h.Running()) << h.ErrorOutput();
        h.Step(2);
        h.Press(vk_z);  // gives player 0 the keyboard
        h.Step();
        // What the language screen and the start-up options settle: English, its voices, and
        // subtitles on in the 384-wide layout.
        SetGlobal("lang", RValue(0.0));
        SetGlobal("font", RValue(static_cast<double>(asset::fnt_plain)));
        SetGlobal("txt_font", RValue(static_cast<double>(asset::fnt_text)));
        // The script chooses the voices by the current language, so it has to run after lang is
        // set. A test that changes lang later must call it again to get that language's voices.
        h.CallScript("scr_cutscene_audio");
        SetGlobal("subtitles_enabled", RValue(true));
        SetGlobal("camera_changed", RValue(false));
        SetGlobal("widescreen_on", RValue(false));
    }
    // The Create event has run by the time instance_create_depth returns, so a test can check
    // grants, removed characters and frozen objects straight after this call, without a step.
    int32_t Make(int32_t object, double x = 100, double y = 80, double depth = -10) {
        return static_cast<int32_t>(
            real(h.CallBuiltin("instance_create_depth", {RValue(x), RValue(y), RValue(depth), RValue(object)})));
    }
    void SetGlobal(const char* name, const RValue& v) { h.CallBuiltin("variable_global_set", {str(name), v}); }
    double Global(const char* name) { return real(h.GlobalValue(name)); }
    double Num(int32_t id, const char* name) { return real(h.Var(id, name)); }
    // This looks at active instances only. An object that a cutscene has deactivated counts as
    // absent here, which is how the tests see the freeze and the thaw.
    bool Exists(const char* object) { return !h.Instances(object).empty(); }
    // Returns -1 both when there is no subtitle object and when there are several, so a result of
    // zero or more also proves that there is exactly one.
    int32_t Subtitles() {
        const std::vector<int32_t> ids = h.Instances("obj_subtitles");
        return ids.size() == 1 ? ids[0] : -1;
    }
    GameHarness h;
};

// A voice file of twenty seconds beside the game, then the voices set up again.
void LongVoice(Scene& s, const std::string& name) {
    // The folder is made inside the program folder of this run, so the voice has to be written
    // after the harness exists and the scene's own set-up of the voices has already gone by.
    const std::string dir = s.h.ProgramFolder() + "/voice";
    std::filesystem::create_directories(dir);
    // At 22050 samples a second, 441000 samples make the twenty seconds. The quotes keep a path
    // with spaces in one piece for the shell.
    const std::string command =
        std::string(OGG_FIXTURE_ENCODER) + " 1 22050 441000 '" + dir + "/csa_" + name + ".ogg'";
    // A failed assertion leaves only this helper, and the calling test goes on and fails at its
    // own checks.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The new file is picked up only when the voices are set up again. Callers therefore read the
    // csa_ global after this helper, not before it.
    s.h.CallScript("scr_cutscene_audio");
}

// ---- The common shape ----------------------------------------------------------------------

TEST(StoryCutscene, CreateFreezesTheWorldAndMakesTheSubtitleObjectAtItsPlace) {
    // The two cutscenes differ in what happens to the darkness: the first run freezes it with the
    // rest, the second keeps it active.
    for (const bool dark : {false, true}) {
        GameSetup setup = Plain();
        setup.rooms[kRoom] = {{0, 0, "obj_dark_room"}};
        Scene s(setup);
        ASSERT_TRUE(s.Exists("obj_controller"));
        s.Make(asset::obj_health_script, 10, 10);
        s.Make(dark ? asset::cs_ferrowyn_map12_1 : asset::cs_ferrowyn_map8, 120, 90);
        EXPECT_FALSE(s.Exists("obj_controller"));
        EXPECT_FALSE(s.Exists("obj_health_script"));
        EXPECT_FALSE(s.Exists("obj_controls"));
        // The input library's controller has to stay awake through the freeze, since it is what
        // brings obj_controls back in the next step. Without it no key could skip the scene.
        EXPECT_TRUE(s.Exists("input_controller_object"));
        EXPECT_EQ(s.Exists("obj_dark_room"), dark);
        const int32_t sub = s.Subtitles();
        ASSERT_GE(sub, 0);
        EXPECT_EQ(s.Num(sub, "x"), 120);
        EXPECT_EQ(s.Num(sub, "y"), 90);
        EXPECT_EQ(s.Num(sub, "depth"), -1000);
        EXPECT_EQ(Text(s.h.Var(sub, "sub_text")), "");
        s.h.Step();
        EXPECT_TRUE(s.Exists("obj_controls"));  // back within a step, through the input library's controller
        EXPECT_FALSE(s.Exists("obj_controller"));
    }
}

// The checks follow Make with no step between, so a grant that moved from Create to a later event
// would fail here.
TEST(StoryCutscene, GrantsAreInPlaceBeforeTheFirstStep) {
    struct Case {
        int32_t object;
        std::vector<std::pair<const char*, RValue>> before;
        std::vector<std::pair<const char*, RValue>> after;
    };
    const RValue no = RValue(false), yes = RValue(true);
    // Some rows show when last_item moves. The bread changes 478 to 452 only if it was not owned
    // yet, the glove leaves 452 alone, and the cape turns both 453 and 478 into 470. The lantern
    // only goes up in the tower: 0 and 1 become 2, but 3 stays 3.
    const Case cases[] = {
        {asset::cs_ferrowyn_map6_3, {{"item_unlocked_magic_cloak", RValue(0.0)}}, {{"item_unlocked_magic_cloak", yes}}},
        {asset::cs_ferrowyn_map5, {{"have_bread", no}, {"last_item", RValue(478.0)}}, {{"have_bread", yes}, {"last_item", RValue(452.0)}}},
        {asset::cs_ferrowyn_map5, {{"have_bread", yes}, {"last_item", RValue(478.0)}}, {{"last_item", RValue(478.0)}}},
        {asset::cs_cendrollo_swamp_map3_2, {{"item_unlocked_power_glove", no}, {"last_item", RValue(452.0)}},
         {{"item_unlocked_power_glove", yes}, {"last_item", RValue(452.0)}}},
        {asset::cs_ruvelle_forest_map2_2, {{"item_unlocked_magic_cape", no}, {"last_item", RValue(453.0)}},
         {{"item_unlocked_magic_cape", yes}, {"last_item", RValue(470.0)}}},
        {asset::cs_ruvelle_forest_map2_2, {{"item_unlocked_magic_cape", no}, {"last_item", RValue(478.0)}},
         {{"last_item", RValue(470.0)}}},
        {asset::cs_tuvo_belko_map3_1, {{"item_unlocked_green_shroud", no}, {"last_item", RValue(478.0)}},
         {{"item_unlocked_green_shroud", yes}, {"last_item", RValue(453.0)}}},
        {asset::cs_lumarec_lake_map10, {{"item_unlocked_canteen", no}}, {{"item_unlocked_canteen", yes}}},
        {asset::cs_ferrowyn_map6_1, {{"item_unlocked_cloak", no}}, {{"item_unlocked_cloak", yes}}},
        {asset::cs_salvenor_map4_2, {{"item_unlocked_flute", no}, {"last_item", RValue(478.0)}},
         {{"item_unlocked_flute", yes}, {"last_item", RValue(456.0)}}},
        {asset::cs_pirthel_forest_map3, {{"lanterntype", RValue(1.0)}}, {{"lanterntype", RValue(3.0)}}},
        {asset::cs_ostrevane_tower_map4_2, {{"lanterntype", RValue(1.0)}}, {{"lanterntype", RValue(2.0)}}},
        {asset::cs_ostrevane_tower_map4_2, {{"lanterntype", RValue(0.0)}}, {{"lanterntype", RValue(2.0)}}},
        {asset::cs_ostrevane_tower_map4_2, {{"lanterntype", RValue(3.0)}}, {{"lanterntype", RValue(3.0)}}},
    };
    // All the rows share one game, so a row can inherit values from those above it. Each one must
    // list in its before part every global that its outcome depends on.
    Scene s(Plain());
    for (const Case& c : cases) {
        for (const auto& [name, value] : c.before) s.SetGlobal(name, value);
        const int32_t cs = s.Make(c.object);
        for (const auto& [name, value] : c.after)
            EXPECT_EQ(s.h.GlobalValue(name), value) << c.object << " " << name;
        // No step runs in this loop, so the scene is ended by hand: what Create put to sleep is
        // woken and the cutscene is removed, and the next row starts in a live world.
        s.h.CallBuiltin("instance_activate_all");
        s.h.CallBuiltin("instance_destroy", {RValue(cs)});
    }
}

// The catalogue whole: each story cutscene plays its own voice, and the six of dark rooms keep the
// darkness active through the scene while the others freeze it with the rest.
TEST(StoryCutscene, EachMemberPlaysItsOwnVoiceAndTheDarkOnesKeepTheDarkness) {
    struct Row {
        const char* object;
        bool dark;
    };
    const Row rows[] = {
        {"cs_ferrowyn_map6_3", false},
        {"cs_ferrowyn_map12_1", true},
        {"cs_ferrowyn_map5", false},
        {"cs_maldoviq_palace_map8_1", true},
        {"cs_lumarec_lake_map4", false},
        {"cs_cendrollo_swamp_map3_2", false},
        {"cs_ostrevane_tower_map4_1", false},
        {"cs_fairy_pool_1", true},
        {"cs_shrine_of_brellin_map1", false},
        {"cs_ruvelle_forest_map2_2", false},
        {"cs_maldoviq_palace_map8_2", true},
        {"cs_tuvo_belko_map3_1", false},
        {"cs_lumarec_lake_map10", false},
        {"cs_ferrowyn_map8", false},
        {"cs_pirthel_forest_map3", false},
        {"cs_cendrollo_swamp_map3_3", false},
        {"cs_ferrowyn_map6_1", false},
        {"cs_fairy_pool_2", true},
        {"cs_shrine_of_brellin_map3", false},
        {"cs_cendrollo_swamp_map3_1", false},
        {"cs_ostrevane_tower_map4_2", false},
        {"cs_ostrevane_tower_map1", false},
        {"cs_virstenna_palace_map1", false},
        {"cs_salvenor_map4_2", false},
        {"cs_ruvelle_forest_map2_1", false},
        {"cs_salvenor_map4_1", false},
        {"cs_ferrowyn_map12_2", true},
        {"cs_ferrowyn_map2_1", false},
        {"cs_maldoviq_palace_map2", false},
        {"cs_lumarec_lake_map9", false},
        {"cs_ostrevane_tower_map3_1", false},
        {"cs_ferrowyn_map2_2", false},
        {"cs_ferrowyn_map6_2", false},
        {"cs_tuvo_belko_map3_2", false},
        {"cs_virstenna_palace_map9", false},
        {"cs_ferrowyn_map13_3", false},
        {"cs_ferrowyn_map13_1", false},
    };
    GameSetup setup = Plain();
    setup.audio = true;
    setup.rooms[kRoom] = {{0, 0, "obj_dark_room"}};
    // Dropping the three characters of "cs_" gives the voice's name, so cs_fairy_pool_1 asks for a
    // voice fairy_pool_1, and the same name after "csa_" is the global that holds it.
    for (const Row& r : rows) setup.voices.push_back(std::string(r.object).substr(3));
    Scene s(setup);
    // Collects the voice of each row. The size check at the end fails if two cutscenes share one
    // voice, which the per-row comparison alone would let through.
    std::set<double> voices;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.object);
        const double voice = s.Global(("csa_" + std::string(r.object).substr(3)).c_str());
        voices.insert(voice);
        const int32_t cs = s.Make(s.h.Object(r.object));
        const std::vector<gametest::Voice> playing = s.h.PlayingVoices();
        // Exactly one voice must be playing, so this also depends on the clean-up at the end of
        // the previous row.
        ASSERT_EQ(playing.size(), 1u);
        EXPECT_EQ(playing[0].sound, voice);
        EXPECT_EQ(s.Exists("obj_dark_room"), r.dark);
        s.h.CallBuiltin("instance_activate_all");
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(cs))});
        // A voice can outlast its cutscene, so it is stopped here or the next row would count two.
        // The step after it lets the subtitle object notice that its cutscene is gone and end
        // itself.
        s.h.CallBuiltin("audio_stop_all");
        s.h.Step();
    }
    EXPECT_EQ(voices.size(), std::size(rows));
}

TEST(StoryCutscene, WithoutFocusTheFrameAndTheSubtitlesHoldThenResume) {
    GameSetup setup = Plain();
    // The animated sprite gives image_index something to advance, so that a held frame can be told
    // from one that doesn't move anyway.
    setup.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects)
            if (o.index == asset::cs_ferrowyn_map6_2) o.sprite = kAnimatedSprite;
    };
    Scene s(setup);
    s.SetGlobal("lang", RValue(0.0));
    const int32_t cs = s.Make(asset::cs_ferrowyn_map6_2);
    s.h.Step(3);
    const int32_t sub = s.h.Instances("obj_subtitles")[0];
    const double frame = s.Num(cs, "image_index"), counted = s.Num(sub, "duration");
    EXPECT_GT(frame, 0);
    EXPECT_EQ(Text(s.h.Var(sub, "sub_text")), "en ferrowyn_6_2 line 1");
    s.h.Focus(false);
    // The hold needs a moment to take effect, and the count may still rise in these steps. That is
    // why the fixed values are read after them, and why heldCount is only required not to be below
    // counted.
    s.h.Step(2);
    EXPECT_EQ(s.Num(cs, "image_speed"), 0);
    const double held = s.Num(cs, "image_index"), heldCount = s.Num(sub, "duration");
    EXPECT_GE(heldCount, counted);
    // Five more steps without focus must change neither the frame nor the count. Subtitles and
    // picture stay in time with each other only if both stop.
    s.h.Step(5);
    EXPECT_EQ(s.Num(cs, "image_index"), held);
    EXPECT_EQ(s.Num(sub, "duration"), heldCount);
    s.h.Focus(true);
    // After the focus returns both must go on from the held values. A restart from the beginning
    // would fail the comparisons with held and heldCount.
    s.h.Step(2);
    EXPECT_EQ(s.Num(cs, "image_speed"), 1);
    EXPECT_GT(s.Num(cs, "image_index"), held);
    EXPECT_GT(s.Num(sub, "duration"), heldCount);
}

TEST(StoryCutscene, TheJumpControlSkipsKeepingTheGrantAndTheSubtitlesEndNextStep) {
    // The second run loses focus before the press. The skip has to work then too, although the
    // animation and the subtitle count stand still.
    for (const bool focused : {true, false}) {
        Scene s(Plain());
        s.SetGlobal("item_unlocked_magic_cloak", RValue(false));
        s.Make(asset::cs_ferrowyn_map6_3);
        if (!focused) s.h.Focus(false);
        s.h.Step(2);
        s.h.Press(vk_z);
        EXPECT_FALSE(s.Exists("cs_ferrowyn_map6_3")) << focused;
        EXPECT_TRUE(s.Exists("obj_controller"));
        EXPECT_TRUE(truth(s.h.GlobalValue("item_unlocked_magic_cloak")));
        // The subtitle object is not destroyed by the skip itself. It ends in its own next step,
        // when it finds no cutscene, so it may still be there right after the press.
        s.h.Step();
        EXPECT_FALSE(s.Exists("obj_subtitles"));
    }
}

TEST(StoryCutscene, AnimationEndEndsItWithTheVoicePlayingOnAndTheMusicReturns) {
    GameSetup setup = Plain("quenvelt_map1");
    setup.audio = true;
    setup.music = true;
    setup.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects)
            if (o.index == asset::cs_ferrowyn_map8) o.sprite = kAnimatedSprite;
    };
    Scene s(setup);
    // Twenty seconds are long enough for the voice to be still playing when the animation ends. A
    // short voice could finish by itself and make the check after the loop fail.
    LongVoice(s, "ferrowyn_map8");
    const double voice = s.Global("csa_ferrowyn_map8");
    s.h.CallScript("scr_music_audio");
    s.h.Step(2);
    ASSERT_EQ(s.h.PlayingVoices().size(), 1u);  // the room's music
    s.Make(asset::cs_ferrowyn_map8);
    // Looks for the voice by its sound, since the room's music can stand in the same list.
    const auto voicePlaying = [&] {
        const std::vector<gametest::Voice> v = s.h.PlayingVoices();
        return std::any_of(v.begin(), v.end(), [&](const gametest::Voice& x) { return x.sound == voice; });
    };
    EXPECT_TRUE(voicePlaying());
    s.h.Step();
    // Counts by gain and not by the length of the list, so a voice that is still listed but silent
    // doesn't pass for one that is heard.
    const auto audible = [&] {
        size_t n = 0;
        for (const gametest::Voice& v : s.h.PlayingVoices()) n += v.gain > 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(audible(), 1u);  // the room's music stopped
    // The limit turns a cutscene that doesn't end into a failed check below instead of a test that
    // hangs.
    for (int i = 0; i < 200 && s.Exists("cs_ferrowyn_map8"); ++i) s.h.Step();
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
    EXPECT_FALSE(s.Exists("cs_ferrowyn_map8"));
    EXPECT_TRUE(voicePlaying());
    s.h.Step(2);
    // The two are the cutscene's voice, which plays on, and the room's music, started again by the
    // controller that the end of the scene woke up.
    EXPECT_EQ(audible(), 2u);  // the controller restarted the music
}

TEST(StoryCutscene, ASkipStopsTheVoice) {
    GameSetup setup = Plain();
    setup.audio = true;
    Scene s(setup);
    // The long voice can't run out within these few steps, so its absence after the press is the
    // skip's doing. This is the opposite of the animation end, which lets the voice play on.
    LongVoice(s, "ferrowyn_map8");
    const double voice = s.Global("csa_ferrowyn_map8");
    s.Make(asset::cs_ferrowyn_map8);
    s.h.Step(2);
    ASSERT_EQ(s.h.PlayingVoices().size(), 1u);
    s.h.Press(vk_z);
    EXPECT_FALSE(s.Exists("cs_ferrowyn_map8"));
    s.h.Step();
    const std::vector<gametest::Voice> left = s.h.PlayingVoices();
    // Only the cutscene's voice has to be gone. The list itself may hold other sounds once the
    // world is back.
    EXPECT_TRUE(std::none_of(left.begin(), left.end(), [&](const gametest::Voice& v) { return v.sound == voice; }));
}

// ---- Cutscenes that leave a key --------------------------------------------------------------

TEST(KeyCutscene, RemovesItsCharacterAndLeavesExactlyOneKeyOnEitherEnd) {
    // The skip and the animation end are separate ways out of the cutscene, and each must leave
    // the key once.
    for (const bool skip : {true, false}) {
        GameSetup setup = Plain();
        setup.rooms[kRoom] = {{60, 60, "obj_npc_bastrel_fisherman"}};
        setup.edit = [](assets::AssetTable& t) {
            for (assets::ObjectRow& o : t.objects)
                if (o.index == asset::cs_quenvelt_map4) o.sprite = kAnimatedSprite;
        };
        Scene s(setup);
        s.SetGlobal("free_fisherman", RValue(0.0));
        s.Make(asset::cs_quenvelt_map4);
        // The wider lookup is needed here. The plain one passes over deactivated instances and
        // would also come back empty if the character had merely been frozen.
        EXPECT_TRUE(s.h.Instances("obj_npc_bastrel_fisherman", true).empty());
        EXPECT_EQ(s.h.GlobalValue("free_fisherman"), RValue(true));
        if (skip) {
            s.h.Step();  // the controls are back from the next step on
            s.h.Press(vk_z);
        } else {
            for (int i = 0; i < 200 && s.Exists("cs_quenvelt_map4"); ++i) s.h.Step();
        }
        EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
        EXPECT_FALSE(s.Exists("cs_quenvelt_map4"));
        const std::vector<int32_t> keys = s.h.Instances("obj_key_ferrowyn_map13");
        ASSERT_EQ(keys.size(), 1u) << skip;
        EXPECT_EQ(s.Num(keys[0], "x"), 232);
        EXPECT_EQ(s.Num(keys[0], "y"), 176);
        EXPECT_EQ(s.Num(keys[0], "depth"), -200);
        // The world has thawed by now, so the plain lookup is enough: a character that had only
        // been put to sleep would be back.
        EXPECT_TRUE(s.h.Instances("obj_npc_bastrel_fisherman").empty());
    }
}

TEST(KeyCutscene, AKeyAlreadyThereEvenDeactivatedPreventsASecond) {
    Scene s(Plain());
    // With the flag set, the key made in the next line would remove itself and there would be
    // nothing for the cutscene to find.
    s.SetGlobal("virstenna_palace_map10_key", RValue(false));
    s.Make(asset::obj_key_virstenna_palace_map10, 30, 30);
    s.Make(asset::cs_virstenna_palace_map7);
    EXPECT_TRUE(s.h.Instances("obj_key_virstenna_palace_map10").empty());  // deactivated
    s.h.Step();
    s.h.Press(vk_z);
    // The old key sleeps through the scene, so a plain search for it before the thaw would miss it
    // and a second would be made. One key after the skip shows that the sleeping one was taken
    // into account.
    EXPECT_EQ(s.h.Instances("obj_key_virstenna_palace_map10").size(), 1u);
}

TEST(KeyCutscene, TheTowerKeepsItsDarknessAndATakenKeyRemovesItself) {
    GameSetup setup = Plain();
    setup.rooms[kRoom] = {{0, 0, "obj_dark_room"}, {40, 40, "obj_npc_seffridon"}};
    Scene s(setup);
    // The flag says the key was taken earlier. The cutscene's end must then leave no key, not even
    // a sleeping one, and must not stop the game with an error.
    s.SetGlobal("ferrowyn_map5_key", RValue(true));
    s.Make(asset::cs_ostrevane_tower_map2);
    EXPECT_TRUE(s.Exists("obj_dark_room"));
    EXPECT_TRUE(s.h.Instances("obj_npc_seffridon", true).empty());
    s.h.Step();
    s.h.Press(vk_z);
    EXPECT_FALSE(s.Exists("cs_ostrevane_tower_map2"));
    EXPECT_TRUE(s.h.Instances("obj_key_ferrowyn_map5", true).empty());
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
}

// ---- Rewards ----------------------------------------------------------------------------------

TEST(RewardCutscene, LifeUpInItsRoomAndTheRefillsElsewhere) {
    {
        // The room decides the reward, so this first game runs in the fairy pool, where a life is
        // given, and the one after the block runs in another room.
        Scene s(Plain("fairy_pool"));
        struct Case {
            double lifeup;
            bool flag;
            double lifeupAfter;
            bool flagAfter;
        };
        // A life is given only below three and only once: 0 becomes 1 and 2 becomes 3 with the
        // flag set. At 3 nothing is added and the flag stays clear, and with the flag already set
        // 1 stays 1. health_event is raised in all four cases.
        for (const Case& c : {Case{0, false, 1, true}, Case{2, false, 3, true}, Case{3, false, 3, false},
                              Case{1, true, 1, true}}) {
            s.SetGlobal("lifeup", RValue(c.lifeup));
            s.SetGlobal("fairy_life", RValue(c.flag));
            s.SetGlobal("health_event", RValue(false));
            const int32_t cs = s.Make(asset::cs_fairy_pool_3);
            EXPECT_EQ(s.Global("lifeup"), c.lifeupAfter) << c.lifeup;
            EXPECT_EQ(truth(s.h.GlobalValue("fairy_life")), c.flagAfter) << c.lifeup;
            EXPECT_TRUE(truth(s.h.GlobalValue("health_event")));
            s.h.CallBuiltin("instance_activate_all");
            s.h.CallBuiltin("instance_destroy", {RValue(cs)});
        }
    }
    // Outside its own room the same cutscene leaves the life, and health_event with it, alone. It
    // unlocks the fairy dust instead and fills the canteen, which is unlocked here beforehand.
    Scene s(Plain());
    s.SetGlobal("lifeup", RValue(0.0));
    s.SetGlobal("fairy_life", RValue(false));
    s.SetGlobal("health_event", RValue(false));
    s.SetGlobal("item_unlocked_fairy_dust", RValue(false));
    s.SetGlobal("item_unlocked_canteen", RValue(true));
    s.SetGlobal("canteen_full", RValue(false));
    s.Make(asset::cs_fairy_pool_3);
    EXPECT_EQ(s.Global("lifeup"), 0);
    EXPECT_FALSE(truth(s.h.GlobalValue("health_event")));
    EXPECT_TRUE(truth(s.h.GlobalValue("item_unlocked_fairy_dust")));
    EXPECT_TRUE(truth(s.h.GlobalValue("canteen_full")));
}

TEST(RewardCutscene, HealthRefillFollowsTruthAndTheSwordRises) {
    Scene s(Plain("quenvelt_map3"));
    struct Refill {
        double amount, max, after;
    };
    // The refill happens when health_amt counts as false, and the runtime takes numbers up to 0.5
    // as false. So 3 of 6 stays 3, while 0 goes to 8 and 0.4 goes to 6.
    for (const Refill& r : {Refill{3, 6, 3}, Refill{0, 8, 8}, Refill{0.4, 6, 6}}) {
        s.SetGlobal("health_amt", RValue(r.amount));
        s.SetGlobal("max_health", RValue(r.max));
        s.SetGlobal("health_event", RValue(false));
        const int32_t cs = s.Make(asset::cs_quenvelt_map3_1);
        EXPECT_EQ(s.Global("health_amt"), r.after) << r.amount;
        EXPECT_TRUE(truth(s.h.GlobalValue("health_event")));
        s.h.CallBuiltin("instance_activate_all");
        s.h.CallBuiltin("instance_destroy", {RValue(cs)});
    }
    // Swords 1 and 2 both go straight to 3, and 3 stays. A player without a sword, type 0, is not
    // given one.
    for (const auto& [from, to] : {std::pair{1.0, 3.0}, std::pair{2.0, 3.0}, std::pair{3.0, 3.0}, std::pair{0.0, 0.0}}) {
        s.SetGlobal("swordtype", RValue(from));
        const int32_t cs = s.Make(asset::cs_ferrowyn_map13_2);
        EXPECT_EQ(s.Global("swordtype"), to) << from;
        s.h.CallBuiltin("instance_activate_all");
        s.h.CallBuiltin("instance_destroy", {RValue(cs)});
    }
}

// Skipped by the jump control or at the end of its animation, a reward cutscene thaws the world,
// hands over to one health script (made at its place unless one exists) and is gone.
TEST(RewardCutscene, HandOverLeavesOneHealthScriptUnlessOneExists) {
    struct Case {
        int32_t cutscene;
        const char *room, *flag;
    };
    const Case cases[] = {{asset::cs_virstenna_palace_map6, "virstenna_palace_map6", "vorlisk_life"},
                          {asset::cs_ostrevane_tower_map3_2, "ostrevane_tower_map3", "varkhelm_life"}};
    // The loops cover two cutscenes, both ways to end and both states of the health script, eight
    // games in all.
    for (const Case& c : cases)
        for (const bool skip : {true, false})
            for (const bool already : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.room << (skip ? " skipped" : " at its end")
                                                << (already ? ", a health script there" : ""));
                GameSetup setup = Plain(c.room);
                setup.edit = [&](assets::AssetTable& t) {
                    for (assets::ObjectRow& o : t.objects)
                        if (o.index == c.cutscene) o.sprite = kAnimatedSprite;
                };
                Scene s(setup);
                // Made before the cutscene, so it is frozen with the world. The hand-over must
                // still count it as existing, or two scripts would be left after the thaw.
                if (already) s.Make(asset::obj_health_script, 5, 5);
                s.SetGlobal(c.flag, RValue(false));
                s.SetGlobal("lifeup", RValue(1.0));
                const int32_t cs = s.Make(c.cutscene, 140, 100);
                EXPECT_EQ(s.Global("lifeup"), 2);
                s.h.Step();
                if (skip) s.h.Press(vk_z);
                const auto alive = [&] { return truth(s.h.CallBuiltin("instance_exists", {RValue(cs)})); };
                // After a skip the instance is already gone and the loop does nothing. Otherwise
                // it waits for the animation to end, within a limit.
                for (int i = 0; i < 200 && alive(); ++i) s.h.Step();
                EXPECT_FALSE(alive());
                EXPECT_TRUE(s.Exists("obj_controller"));  // the world is back
                const std::vector<int32_t> scripts = s.h.Instances("obj_health_script");
                ASSERT_EQ(scripts.size(), 1u);
                // Place and depth are checked only when the cutscene made the script itself: it
                // then stands at the cutscene's 140, not at the 5 of one made by the test.
                if (!already) {
                    EXPECT_EQ(s.Num(scripts[0], "x"), 140);
                    EXPECT_EQ(s.Num(scripts[0], "depth"), -500);
                }
            }
}

// Templates are given their variables before Create, as whoever places one must.
int32_t MakeTemplate(Scene& s, int32_t object, const std::string& variables) {
    // The parsed text becomes a struct, and instance_create_depth assigns its fields to the new
    // instance before Create runs. Setting them after the call would be too late, since Create
    // already compares currentroom.
    const RValue start = s.h.CallBuiltin("json_parse", {str(variables.c_str())});
    return static_cast<int32_t>(real(s.h.CallBuiltin(
        "instance_create_depth", {RValue(100.0), RValue(80.0), RValue(-10.0), RValue(object), start})));
}

TEST(RewardTemplate, GrantsInItsRoomOnlyAndTheSwordTemplateAlsoOnASkip) {
    Scene s(Plain());
    // Room indices are looked up by name and written into the JSON text as numbers, so the test
    // doesn't depend on the order of the rooms.
    const std::string here = std::to_string(s.h.Room(kRoom)), elsewhere = std::to_string(s.h.Room("fairy_pool"));
    s.SetGlobal("scriptedlife", RValue(false));
    s.SetGlobal("lifeup", RValue(0.0));
    int32_t t = MakeTemplate(s, asset::cs_lifeup_template, "{\"csa_audio\": -1, \"currentroom\": " + here + "}");
    EXPECT_EQ(s.Global("lifeup"), 1);
    EXPECT_TRUE(truth(s.h.GlobalValue("scriptedlife")));
    s.h.Press(vk_z);
    EXPECT_TRUE(s.h.Instances("cs_lifeup_template").empty());

    s.SetGlobal("swordtype", RValue(1.0));
    // In a room that is not its own the sword template grants nothing in Create or in its step.
    // The grant comes with the skip, which takes the sword from 1 to 2.
    t = MakeTemplate(s, asset::cs_swordgrade_template, "{\"csa_audio\": -1, \"currentroom\": " + elsewhere + "}");
    EXPECT_EQ(s.Global("swordtype"), 1);
    s.h.Step();
    EXPECT_EQ(s.Global("swordtype"), 1);
    s.h.Press(vk_z);
    EXPECT_EQ(s.Global("swordtype"), 2);
    EXPECT_TRUE(s.h.Instances("cs_swordgrade_template").empty());
    (void)t;
}

TEST(RewardTemplate, WithoutItsRoomTheCreateRaisesTheCompareError) {
    Scene s(Plain());
    s.SetGlobal("scriptedlife", RValue(false));
    // The error of an event ends the run; made from the test, its report is the runner's.
    bool ended = false;
    // The type of what the runner throws doesn't matter here, so anything is caught. The message
    // is read from the runner's report afterwards.
    try {
        MakeTemplate(s, asset::cs_lifeup_template, "{\"csa_audio\": -1}");
    } catch (...) {
        ended = true;
    }
    EXPECT_TRUE(ended);
    const std::string report = Runner_UnhandledReport();
    EXPECT_NE(report.find("\n\nCannot compare unset variables\n"), std::string::npos) << report;
    EXPECT_NE(report.find("zsc_Object_cs_lifeup_template_Create_0 (line 10)"), std::string::npos) << report;
}

// ---- The parent --------------------------------------------------------------------------------

TEST(CutsceneParent, ItsStepCancelsTheVibrationRequestButNotForAChildWithItsOwnStep) {
    // A child's own Step event replaces the parent's unless it calls it. The parent alone
    // therefore clears rumble, while for the child the request is still true after the step, which
    // is why the expected value is simply child.
    for (const bool child : {false, true}) {
        Scene s(Plain());
        s.Make(child ? asset::cs_ferrowyn_map8 : asset::par_cutscene);
        s.SetGlobal("rumble", RValue(true));
        s.h.Step();
        EXPECT_EQ(s.h.GlobalValue("rumble"), RValue(child)) << child;
    }
}

// ---- The subtitle object ------------------------------------------------------------------------

TEST(SubtitleObject, DrawsTheLineOutlinedWhereTheLayoutPutsIt) {
    struct Case {
        RValue camera, wide;
        double x, y;
    };
    // camera_changed is looked at before widescreen_on: with both true the line stands at 160, not
    // 214. An undefined camera_changed gives the same place as true. With both false the line is
    // centred in the 384-wide layout, at 192.
    const Case cases[] = {{RValue(true), RValue(true), 160, 150},
                          {zsc::undefined(), RValue(false), 160, 150},
                          {RValue(false), RValue(true), 214, 180},
                          {RValue(false), RValue(false), 192, 180}};
    Scene s(Plain());
    s.SetGlobal("lang", RValue(0.0));
    s.SetGlobal("subtitles_enabled", RValue(true));
    s.Make(asset::cs_ferrowyn_map13_3);
    // The same subtitle object serves all the rows, so the layout has to be read anew at each draw
    // and not settled when the object is made.
    for (const Case& c : cases) {
        s.SetGlobal("camera_changed", c.camera);
        s.SetGlobal("widescreen_on", c.wide);
        s.h.Step();
        const std::vector<gametest::DrawnText>& texts = s.h.Texts();
        const bool found = std::any_of(texts.begin(), texts.end(), [&](const gametest::DrawnText& t) {
            return t.text == "en ferrowyn_13_3 line 1" && t.x == c.x && t.y == c.y && t.colour == 0xFFFFFF;
        });
        EXPECT_TRUE(found) << c.x << ", " << c.y;
        // The outline is the same text drawn in colour 0. Only its presence is checked, not its
        // offsets.
        const bool outlined = std::any_of(texts.begin(), texts.end(), [&](const gametest::DrawnText& t) {
            return t.text == "en ferrowyn_13_3 line 1" && t.colour == 0;
        });
        EXPECT_TRUE(outlined);
    }
    s.SetGlobal("subtitles_enabled", RValue(false));
    const double before = s.Num(s.Subtitles(), "duration");
    s.h.Step();
    EXPECT_TRUE(s.h.Texts().empty());
    // Turning subtitles off hides the line but doesn't stop the count, so turning them on again in
    // mid-scene shows the line that is due.
    EXPECT_EQ(s.Num(s.Subtitles(), "duration"), before + 1);  // the table still runs
}

TEST(SubtitleObject, NoTableRunsForAnUnknownLanguageOrAnUnlistedCutscene) {
    // The first pair has a listed cutscene in a language without tables, the second a known
    // language and a cutscene without a row.
    for (const auto& [lang, object] : {std::pair{7.0, asset::cs_ferrowyn_map8}, std::pair{0.0, asset::cs_credits_0}}) {
        Scene s(Plain());
        s.SetGlobal("lang", RValue(lang));
        s.Make(object);
        // Makes one by hand if the cutscene brought none, so both pairs can check the same
        // variables.
        if (s.Subtitles() < 0) s.Make(asset::obj_subtitles);
        s.h.Step(3);
        const int32_t sub = s.Subtitles();
        ASSERT_GE(sub, 0) << lang;
        // The count is raised by the tables and not by the object, so it stays at zero when no
        // table is run.
        EXPECT_EQ(s.Num(sub, "duration"), 0);
        EXPECT_EQ(Text(s.h.Var(sub, "sub_text")), "");
    }
}

TEST(SubtitleObject, EndsWithoutACutsceneAndMakesTheFontCurrent) {
    Scene s(Plain());
    s.SetGlobal("font", RValue(6.0));
    s.Make(asset::obj_subtitles);
    s.h.Step();
    EXPECT_FALSE(s.Exists("obj_subtitles"));
    EXPECT_EQ(real(s.h.CallBuiltin("draw_get_font")), 6);
}

TEST(SubtitleObject, TwoCutscenesRunBothTablesOnOneCountTheLaterRowWinning) {
    Scene s(Plain());
    s.SetGlobal("lang", RValue(0.0));
    s.Make(asset::cs_quenvelt_map3_1);
    s.Make(asset::cs_ferrowyn_map6_3);
    // The second cutscene's Create put the first to sleep. Both have to be awake for the dispatch
    // to find them.
    s.h.CallBuiltin("instance_activate_all");
    s.SetGlobal("duration", RValue(0.0));
    s.SetGlobal("sub_text", str(""));
    s.h.CallScript("scr_subtitles");
    // Each table adds one to the shared count. The quenvelt_3_1 row comes first, takes it to 1 and
    // shows its line. The ferrowyn_6_3 row then takes it to 2, where it has no cue, so the first
    // line stays.
    EXPECT_EQ(s.Global("duration"), 2);
    EXPECT_EQ(Text(s.h.GlobalValue("sub_text")), "en quenvelt_3_1 line 1");
    s.h.Focus(false);
    s.h.Step();
    // Without focus nothing is added, so both tables see the count at 1 and both have a cue there.
    // The ferrowyn_6_3 row runs later and overwrites the other's line.
    s.SetGlobal("duration", RValue(1.0));
    s.h.CallScript("scr_subtitles");
    EXPECT_EQ(s.Global("duration"), 1);
    EXPECT_EQ(Text(s.h.GlobalValue("sub_text")), "en ferrowyn_6_3 line 1");
}

// ---- The tables ---------------------------------------------------------------------------------

// Runs a table n times with the global object as self; the subtitle after each call.
std::vector<std::string> RunTable(Scene& s, const std::string& table, int calls) {
    // Scripts called from the test find duration and sub_text among the globals. Both are reset so
    // that each table starts from the beginning, whatever ran before it in the same game.
    s.SetGlobal("duration", RValue(0.0));
    s.SetGlobal("sub_text", str(""));
    std::vector<std::string> shown;
    for (int i = 0; i < calls; ++i) {
        s.h.CallScript(table);
        // Entry i holds what is shown after call i + 1, so the subtitle at count 80 is shown[79].
        // Once a table has reached its final frame, further calls add entries without raising the
        // count.
        shown.push_back(Text(s.h.GlobalValue("sub_text")));
    }
    return shown;
}

// The counts (1-based) at which the table shows nothing.
std::vector<int> EmptyCounts(const std::vector<std::string>& shown) {
    std::vector<int> out;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i].empty()) out.push_back(static_cast<int>(i) + 1);
    return out;
}
// Both ends are included: Range(260, 327) covers 68 counts.
std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

TEST(SubtitleTable, ShowsItsCuesAndHoldsAtTheFinalFrame) {
    Scene s(Plain());
    {
        // There are more calls than the table has frames: the count stops at 353 and the line
        // stays up for the remaining calls.
        const std::vector<std::string> shown = RunTable(s, "cs_sub_en_ferrowyn_6_2", 400);
        EXPECT_EQ(shown.front(), "en ferrowyn_6_2 line 1");
        EXPECT_EQ(shown.back(), "en ferrowyn_6_2 line 1");
        EXPECT_EQ(s.Global("duration"), 353);
    }
    {
        // The silent stretches come from cues that clear the text. The last begins at 3813 and
        // lasts through the end of the table at 4033 and the calls after it.
        const std::vector<std::string> shown = RunTable(s, "cs_sub_en_intro", 4100);
        std::vector<int> empty = Range(1946, 2190);
        for (int i : Range(3143, 3389)) empty.push_back(i);
        for (int i : Range(3813, 4100)) empty.push_back(i);
        EXPECT_EQ(EmptyCounts(shown), empty);
        EXPECT_EQ(shown[243], "Their king kept the old roads open from the sea to the mountains.");
        EXPECT_EQ(s.Global("duration"), 4033);
    }
    {
        const std::vector<std::string> shown = RunTable(s, "cs_sub_fr_virstenna_6", 400);
        std::vector<int> empty = Range(1, 79);
        for (int i : Range(260, 327)) empty.push_back(i);
        EXPECT_EQ(EmptyCounts(shown), empty);
        EXPECT_EQ(shown[79], "fr virstenna_6 line 1");
        EXPECT_EQ(shown[399], "fr virstenna_6 line 2");
        EXPECT_EQ(s.Global("duration"), 379);
    }
    {
        const std::vector<std::string> shown = RunTable(s, "cs_sub_fr_salvenor_4_2", 140);
        EXPECT_EQ(EmptyCounts(shown), Range(1, 131));
    }
    for (const char* ending : {"cs_sub_en_ending", "cs_sub_ru_ending", "cs_sub_fr_ending"}) {
        RunTable(s, ending, 2200);
        EXPECT_EQ(s.Global("duration"), 2196);
        // The count rests on the final frame, where the ending has a clearing cue. Each further
        // call meets that cue again and wipes the text, even one put there from outside.
        s.SetGlobal("sub_text", str("left over"));
        s.h.CallScript(ending);
        EXPECT_EQ(Text(s.h.GlobalValue("sub_text")), "") << ending;
    }
}

TEST(SubtitleTable, AFirstCallWithoutFocusCountsNothing) {
    Scene s(Plain());
    s.h.Focus(false);
    // This step lets the game take in the loss of focus before the table is called.
    s.h.Step();
    const std::vector<std::string> shown = RunTable(s, "cs_sub_en_ferrowyn_6_2", 3);
    // The count stays at 0, where this table has no cue, so the first line can't appear until the
    // focus is back.
    EXPECT_EQ(shown, std::vector<std::string>(3, ""));
    EXPECT_EQ(s.Global("duration"), 0);
}

TEST(SubtitleTable, BadCountsRaiseTheRuntimeErrors) {
    Scene s(Plain());
    std::string error;
    // A table compares the count before it adds to it, so an unset count fails in the comparison.
    s.h.CallScript("cs_sub_en_intro", {}, &error);  // `duration` never assigned
    EXPECT_EQ(error, "Cannot compare unset variables");
    // A string gets past that comparison and fails in the addition instead, which gives the other
    // message.
    s.SetGlobal("duration", str("abc"));
    s.h.CallScript("cs_sub_en_intro", {}, &error);
    EXPECT_EQ(error, "unable to add a number to string");
}

TEST(SubtitleTable, AnErrorInTheStepNamesTheTableAndItsLine) {
    struct Case {
        const char* table;
        int32_t object;
        double lang;
        int line;
    };
    // The line of the addition differs between the tables, 6 in the English one and 5 in the
    // German one, so the reported line has to be kept per table.
    for (const Case& c : {Case{"cs_sub_en_intro", asset::cs_intro, 0, 6}, Case{"cs_sub_ger_intro", asset::cs_intro, 3, 5}}) {
        Scene s(Plain());
        s.SetGlobal("lang", RValue(c.lang));
        s.Make(c.object);
        s.Make(asset::obj_subtitles);
        const int32_t sub = s.h.Instances("obj_subtitles")[0];
        // When the object's own step runs the table, the count is the instance's variable, so the
        // bad value goes there and not into a global.
        s.h.CallBuiltin("variable_instance_set", {RValue(sub), str("duration"), str("abc")});
        s.h.Step();
        EXPECT_FALSE(s.h.Running());
        const std::string& out = s.h.ErrorOutput();
        EXPECT_NE(out.find("unable to add a number to string"), std::string::npos) << out;
        // The trace runs from the inside out: the table, the script that dispatches to it, then
        // the step event that called that script.
        EXPECT_NE(out.find(std::string("\nzsc_Script_") + c.table + " (line " + std::to_string(c.line) +
                           ")\nzsc_Script_scr_subtitles (line 1)\nzsc_Object_obj_subtitles_Step_0 (line 1)\n"),
                  std::string::npos)
            << out;
    }
}

TEST(SubtitleTable, StartUpBindsEveryTableBuildingNoCaseTable) {
    // The counter may already stand above zero from other tests in the same process, so the value
    // before start-up is compared instead of expecting zero.
    const int32_t built = cutscenes::SubtitleCaseTablesBuilt();
    Scene s(Plain());
    EXPECT_EQ(cutscenes::SubtitleCaseTablesBuilt(), built);
    const assets::CutsceneData data = assets::BuildCutsceneData();
    // Fifty cutscenes in seven languages give the 350 tables.
    ASSERT_EQ(data.tables.size(), 350u);
    for (const assets::SubtitleTableData& t : data.tables) {
        const RValue v = s.h.GlobalValue(t.Name());
        EXPECT_TRUE(truth(s.h.CallBuiltin("is_method", {v}))) << t.Name();
    }
}

TEST(SubtitleData, TheGeneratedTablesKeepTheirCountsAndSharedTiming) {
    std::string error;
    const assets::CutsceneData data = assets::BuildCutsceneData(&error);
    ASSERT_EQ(error, "");
    size_t cues = 0, clearing = 0;
    std::set<std::string> lines;
    size_t showing = 0;
    for (const assets::SubtitleTableData& t : data.tables) {
        cues += t.cues.size();
        for (const assets::CutsceneCue& c : t.cues) clearing += c.clears ? 1 : 0;
        // The set keeps one copy of each line while showing counts them all, so a line used twice
        // would make the two totals differ.
        for (const std::string& l : t.lines) lines.insert(l);
        showing += t.lines.size();
    }
    EXPECT_EQ(cues, 1295u);
    EXPECT_EQ(clearing, 59u);
    EXPECT_EQ(lines.size(), showing);  // every cue's stand-in line is its own
    // Every language but French shares the English cues of its cutscene.
    for (size_t i = 0; i < data.tables.size(); i += 7) {
        const assets::SubtitleTableData& en = data.tables[i];
        for (size_t k = 1; k < 7; ++k) {
            const assets::SubtitleTableData& t = data.tables[i + k];
            EXPECT_EQ(t.suffix, en.suffix);
            EXPECT_EQ(t.finalFrame, en.finalFrame) << t.Name();
            // French has cues of its own, but its suffix and final frame have been compared above,
            // since those are shared by all seven.
            if (t.language == "fr") continue;
            // The loop below indexes both lists by the same c, so unequal lengths have to stop the
            // test here.
            ASSERT_EQ(t.cues.size(), en.cues.size()) << t.Name();
            for (size_t c = 0; c < t.cues.size(); ++c) {
                EXPECT_EQ(t.cues[c].frame, en.cues[c].frame) << t.Name();
                EXPECT_EQ(t.cues[c].clears, en.cues[c].clears) << t.Name();
            }
        }
    }
    ASSERT_EQ(data.dispatch.size(), 50u);
    // The order of the dispatch rows decides which line wins when two cutscenes run together. The
    // test with two cutscenes relies on these two standing in this order.
    EXPECT_EQ(data.dispatch[2].suffix, "quenvelt_3_1");
    EXPECT_EQ(data.dispatch[34].suffix, "ferrowyn_6_3");
}

// ---- Voices -------------------------------------------------------------------------------------

TEST(CutsceneVoices, StreamedLanguagesMakeStreamsDubbedOnesUseAssets) {
    GameSetup setup = Plain();
    setup.audio = true;
    const assets::CutsceneData data = assets::BuildCutsceneData();
    // One voice is left out on purpose, to see what a global holds when its file can't be found.
    // The four characters cut off are "csa_".
    for (const assets::CutsceneVoiceRow& v : data.voices)
        if (v.global != "csa_ferrowyn_map5") setup.voices.push_back(v.global.substr(4));
    Scene s(setup);
    for (const double lang : {0.0, 6.0}) {
        s.SetGlobal("lang", RValue(lang));
        s.h.CallScript("scr_cutscene_audio");
        std::set<double> streams;
        for (const assets::CutsceneVoiceRow& v : data.voices) {
            const double id = s.Global(v.global.c_str());
            if (v.global == "csa_ferrowyn_map5") {
                EXPECT_EQ(id, -1);
            } else {
                // Streams get ids from 300000 up, far above the asset indices that the dubbed
                // languages use, such as 88, so the id alone tells which kind a voice is.
                EXPECT_GE(id, 300000) << v.global;
                streams.insert(id);
            }
        }
        // All fifty voices but the one without a file, each with a stream of its own.
        EXPECT_EQ(streams.size(), 49u);
    }
    for (const auto& [lang, intro] : {std::pair{2.0, 88.0}, std::pair{3.0, 59.0}, std::pair{4.0, 79.0}}) {
        s.SetGlobal("lang", RValue(lang));
        s.h.CallScript("scr_cutscene_audio");
        EXPECT_EQ(s.Global("csa_intro"), intro);
    }
    s.SetGlobal("lang", RValue(2.0));
    s.h.CallScript("scr_cutscene_audio");
    EXPECT_EQ(s.Global("csa_fairy_pool_1"), 0);
}

TEST(CutsceneVoices, WithoutAudioTheStreamedOnesAreUndefinedAndACutsceneStillEnds) {
    GameSetup setup = Plain();
    setup.audio = false;
    Scene s(setup);
    // With audio off the global exists but holds undefined. The cutscene made next must cope with
    // that both when it starts and when it is skipped.
    EXPECT_EQ(s.h.GlobalValue("csa_ferrowyn_map8").Kind(), KIND_UNDEFINED);
    s.Make(asset::cs_ferrowyn_map8);
    s.h.Step();
    s.h.Press(vk_z);
    EXPECT_FALSE(s.Exists("cs_ferrowyn_map8"));
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
}

TEST(CutsceneVoices, AnUnknownLanguageLeavesThemUnset) {
    GameSetup setup = Plain();
    setup.globals = {{"lang", RValue(7.0)}};
    // The harness is used directly because Scene would set English and run the voice script
    // itself, and csa_intro would then exist whatever the call below does.
    GameHarness h(setup);
    h.CallScript("scr_cutscene_audio");
    EXPECT_FALSE(truth(h.CallBuiltin("variable_global_exists", {str("csa_intro")})));
}

}  // namespace
}  // namespace cutscenestest
