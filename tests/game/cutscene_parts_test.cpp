// The story cutscenes whose end leaves a key: each one's character gone at its start and its key
// at its own place and depth once it is skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace cutscenepartstest {
namespace {

using gametest::GameSetup;
using gametest::PlayScene;

constexpr int32_t vk_z = 90;
constexpr const char* kRoom = "rm_room_6";

// Each row runs in a fresh game, so no key, flag or thawed object of one case can reach the next.
// The cutscene is made by hand instead of being placed in the room, which lets the flags below be
// set before its Create event reads them.
TEST(KeyCutscenes, EachRemovesItsCharacterAndLeavesItsKeyWhereItsRowSays) {
    struct Case {
        int32_t cutscene;
        const char* character;
        const char* key;
        const char* keyFlag;
        double x, y, depth;
    };
    const Case cases[] = {
        {asset::cs_virstenna_palace_map7, "obj_npc_lord_almeth", "obj_key_virstenna_palace_map10",
         "virstenna_palace_map10_key", 102, 162, -20},
        {asset::cs_virstenna_palace_map11, "obj_npc_duke_prastevin", "obj_key_maldoviq_palace_map4",
         "maldoviq_palace_map4_key", 178, 172, -500},
        {asset::cs_ostrevane_tower_map2, "obj_npc_seffridon", "obj_key_ferrowyn_map5", "ferrowyn_map5_key", 80, 664,
         -200},
        {asset::cs_quenvelt_map4, "obj_npc_bastrel_fisherman", "obj_key_ferrowyn_map13", "ferrowyn_map13_key", 232, 176,
         -200},
    };
    for (const Case& c : cases) {
        GameSetup setup;
        setup.startRoom = kRoom;
        setup.rooms[kRoom] = {{60, 60, c.character}};
        PlayScene s(setup);
        // English with its voices; the subtitle object makes the game's font current as it ends.
        s.SetGlobal("lang", RValue(0.0));
        s.SetGlobal("font", RValue(static_cast<double>(asset::fnt_plain)));
        s.SetGlobal("txt_font", RValue(static_cast<double>(asset::fnt_text)));
        s.SetGlobal("subtitles_enabled", RValue(false));
        s.h.CallScript("scr_cutscene_audio");
        // A key whose flag is already set removes itself when it is made, so a true value here
        // would leave nothing to find at the end.
        s.SetGlobal(c.keyFlag, RValue(false));
        s.SetGlobal("prastevin_capture", RValue(false));
        s.SetGlobal("free_fisherman", RValue(false));
        s.Make(c.cutscene, 100, 80, -10);
        EXPECT_TRUE(s.All(c.character, true).empty()) << c.character;
        // Create puts the controls to sleep with the rest of the world and they come back within a
        // step. This step has to come before the press, so that the jump control is there to hear
        // the skip.
        s.h.Step();
        s.h.Press(vk_z);
        ASSERT_TRUE(s.h.Running()) << s.h.ErrorOutput();
        EXPECT_EQ(s.h.InstanceCount(c.cutscene), 0) << c.key;
        // The size is asserted, not just expected, because the lines below read keys[0].
        const std::vector<int32_t> keys = s.All(c.key);
        ASSERT_EQ(keys.size(), 1u) << c.key;
        EXPECT_EQ(s.Num(keys[0], "x"), c.x) << c.key;
        EXPECT_EQ(s.Num(keys[0], "y"), c.y) << c.key;
        EXPECT_EQ(s.Num(keys[0], "depth"), c.depth) << c.key;
    }
}

// In French, German and Dutch every voice global holds its own sound asset of the language.
TEST(DubbedVoices, EachRowGetsItsOwnAssetInEachDubbedLanguage) {
    struct Case {
        const char* global;
        double french, german, dutch;
    };
    // The numbers are sound asset indices. Zero is a valid one, as the French csa_fairy_pool_1
    // shows, so a zero must not be read as a voice that was left unset.
    const Case cases[] = {
        {"csa_intro", 88, 59, 79},
        {"csa_ending", 116, 63, 67},
        {"csa_ferrowyn_map2_1", 158, 111, 66},
        {"csa_salvenor_map4_1", 73, 82, 102},
        {"csa_cendrollo_swamp_map3_2", 159, 163, 91},
        {"csa_fairy_pool_1", 0, 126, 141},
        {"csa_lumarec_lake_map10", 143, 13, 84},
        {"csa_pirthel_forest_map3", 140, 36, 68},
        {"csa_fairy_pool_4", 154, 20, 37},
    };
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.rooms[kRoom] = {};
    PlayScene s(setup);
    // One game goes through all three languages, so each run of the script must replace what the
    // last one left. csa_intro goes 88, 59, 79, and no row repeats a value, so a global that kept
    // its earlier asset would fail.
    for (const double lang : {2.0, 3.0, 4.0}) {
        s.SetGlobal("lang", RValue(lang));
        s.h.CallScript("scr_cutscene_audio");
        for (const Case& c : cases) {
            const double want = lang == 2 ? c.french : lang == 3 ? c.german : c.dutch;
            EXPECT_EQ(s.Global(c.global), want) << c.global << " in language " << lang;
        }
    }
}

}  // namespace
}  // namespace cutscenepartstest
