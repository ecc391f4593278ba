// The stand-in game played from its first frame on recorded key input: the runner reads the
// recording (-playback) while the run below only steps frames and checks the game's state at each
// milestone. The same run makes the recording when ZANTHER_RECORD_PLAYTHROUGH names a folder:
// then it presses the keys itself while the runner records them (-record), and the file it writes
// there is the one checked in (gzip-compressed) beside this test.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"
#include "tools/assets/cutscene_data.h"

using namespace gametest;
using zsc::real;
using zsc::str;
using zsc::truth;

namespace {

constexpr int32_t vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40;
constexpr int32_t vk_z = 90, vk_x = 88, vk_c = 67, vk_v = 86;  // jump and confirm, attack, menu and doors, item

// Where the recordings are kept, and where a recording run writes its own.
std::string RecordingFolder() { return ZANTHER_PLAYTHROUGH_DIR; }
const char* RecordingRun() { return std::getenv("ZANTHER_RECORD_PLAYTHROUGH"); }

// One run of the game on a recording: made live (keys pressed here, the runner recording them) or
// played back (keys from the file; the presses below do nothing).
class Play {
public:
    Play(const std::string& name, GameSetup setup = {}) : m_name(name), m_live(RecordingRun() != nullptr) {
        // The game as it ships beside its data: the music of every room and every cutscene voice.
        setup.music = true;
        for (const assets::CutsceneVoiceRow& v : assets::BuildCutsceneData().voices)
            setup.voices.push_back(v.global.substr(std::string("csa_").size()));
        if (m_live) {
            setup.arguments = {"-record", std::string(RecordingRun()) + "/" + name + ".rec"};
        } else {
            m_file = std::filesystem::temp_directory_path() / ("zanther_" + name + "_" + std::to_string(::getpid()) + ".rec");
            const std::string packed = RecordingFolder() + "/" + name + ".rec.gz";
            EXPECT_TRUE(Gunzip(packed, m_file.string())) << "cannot read " << packed;
            setup.arguments = {"-playback", m_file.string()};
        }
        m_h = std::make_unique<GameHarness>(setup);
    }
    ~Play() {
        m_h.reset();
        if (!m_file.empty()) std::filesystem::remove(m_file);
    }
    GameHarness& h() { return *m_h; }
    int frame() const { return m_frame; }

    void Step(int n = 1) {
        for (int i = 0; i < n && m_h->Running(); ++i) {
            m_h->Step();
            ++m_frame;
        }
    }
    // Key changes only: a held key is not pressed again.
    void Hold(int32_t vk) {
        if (m_live && m_held.insert(vk).second) m_h->Hold(vk);
    }
    void Release(int32_t vk) {
        if (m_live && m_held.erase(vk) != 0) m_h->Release(vk);
    }
    // Down for one frame, then up for one.
    void Tap(int32_t vk) {
        Hold(vk);
        Step();
        Release(vk);
        Step();
    }
    // Steps until the test holds; false (and a failure naming the milestone) when it never does.
    bool Until(const char* what, int most, const std::function<bool()>& test) {
        for (int i = 0; i < most; ++i) {
            if (!m_h->Running()) break;
            if (test()) return true;
            Step();
        }
        ADD_FAILURE() << "never reached: " << what << " (frame " << m_frame << ", room " << RoomName() << ")"
                      << (m_h->Running() ? "" : "; the game stopped: " + m_h->ErrorOutput());
        return false;
    }

    std::string RoomName() {
        return inputtest::Text(m_h->CallBuiltin("room_get_name", {RValue(static_cast<double>(m_h->CurrentRoom()))}));
    }
    bool InRoom(const char* room) { return m_h->CurrentRoom() == m_h->Room(room); }
    int32_t One(const char* object) {
        const std::vector<int32_t> all = m_h->Instances(object);
        return all.empty() ? -1 : all[0];
    }
    bool Exists(const char* object) { return !m_h->Instances(object).empty(); }
    double Num(int32_t id, const char* name) { return real(m_h->Var(id, name)); }
    double Global(const char* name) { return real(m_h->GlobalValue(name)); }
    bool Flag(const char* name) { return truth(m_h->GlobalValue(name)); }
    std::string Ini(const char* file) {
        std::ifstream in(m_h->SaveArea() + "/" + file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Holds left or right until the player's x is within 2 pixels of x.
    bool WalkTo(double x, int most = 900) {
        bool ok = Until("the player at x", most, [&] {
            const int32_t p = One("obj_player");
            if (p < 0) return false;
            const double dx = x - Num(p, "x");
            if (std::abs(dx) <= 2) return true;
            if (dx > 0) {
                Release(vk_left);
                Hold(vk_right);
            } else {
                Release(vk_right);
                Hold(vk_left);
            }
            return false;
        });
        Release(vk_left);
        Release(vk_right);
        Step();
        return ok;
    }

    // A story scene that starts within `most` steps, moved on by a confirm every 30 steps until it
    // has ended.
    bool Scene(const char* cutscene, int most) {
        if (!Until(cutscene, most, [&] { return Exists(cutscene); })) return false;
        const bool over = Until("the end of the scene", 3000, [&] {
            if (m_frame % 30 == 0) Hold(vk_z);
            if (m_frame % 30 == 2) Release(vk_z);
            return !Exists(cutscene);
        });
        Release(vk_z);
        return over;
    }
    // Sword strikes every 16 frames (a key down for two).
    void Strike() {
        if (m_frame % 16 == 0) Hold(vk_x);
        if (m_frame % 16 == 2) Release(vk_x);
    }
    // The map cursor onto a node and in.
    bool EnterNode(const char* node) {
        const int32_t cursor = One("obj_kaleth_cursor"), n = One(node);
        if (cursor < 0 || n < 0) {
            ADD_FAILURE() << "no cursor or no " << node;
            return false;
        }
        const double tx = (Num(n, "bbox_left") + Num(n, "bbox_right")) / 2;
        const double ty = (Num(n, "bbox_top") + Num(n, "bbox_bottom")) / 2;
        const bool there = Until("the cursor on the node", 900, [&] {
            const double dx = tx - Num(cursor, "x"), dy = ty - Num(cursor, "y");
            const auto key = [&](int32_t vk, bool down) { down ? Hold(vk) : Release(vk); };
            key(vk_right, dx > 2);
            key(vk_left, dx < -2);
            key(vk_down, dy > 3);
            key(vk_up, dy < -3);
            return std::abs(dx) <= 2 && std::abs(dy) <= 3;
        });
        for (int32_t vk : {vk_left, vk_up, vk_right, vk_down}) Release(vk);
        Step(2);
        Tap(vk_z);
        return there;
    }
    // Down the open menu to a row; a confirm counts only with the menu in control and its rows
    // at rest.
    bool Choose(const char* what, double row) {
        return Until(what, 600, [&] {
            if (!Flag("menu_control") || truth(m_h->Var(One("obj_controller"), "menu_press"))) return false;
            if (Global("menuSelect") == row) return true;
            Tap(vk_down);
            Step(4);
            return false;
        });
    }
    // To a door of this room and through it, into the room it leads to, with the fade over: the
    // door key is pressed again while the player stands at rest in the doorway.
    bool Through(const char* door, const char* to) {
        const int32_t d = One(door);
        if (d < 0) {
            ADD_FAILURE() << "no " << door << " in " << RoomName();
            return false;
        }
        const double x = Num(d, "x");
        if (!WalkTo(x, 1500)) return false;
        return Until(to, 900, [&] {
            if (InRoom(to)) return Exists("obj_player") && !Exists("obj_fade");
            const int32_t pl = One("obj_player");
            if (pl < 0 || Exists("obj_fade")) return false;
            if (std::abs(Num(pl, "x") - x) > 4) {
                Hold(Num(pl, "x") < x ? vk_right : vk_left);
                Step();
                Release(vk_left);
                Release(vk_right);
            } else if (m_frame % 20 == 0) {
                Hold(vk_c);
            } else if (m_frame % 20 == 2) {
                Release(vk_c);
            }
            return false;
        });
    }

private:
    std::string m_name;
    bool m_live;
    std::filesystem::path m_file;
    std::unique_ptr<GameHarness> m_h;
    int m_frame = 0;
    std::set<int32_t> m_held;
};

}  // namespace

TEST(Playthrough, FromTheLogoToASavedGameAndBack) {
    Play p("first_area");
    GameHarness& h = p.h();
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();

    // The logo and the language choice: the first key gives player 0 the keyboard, the second
    // chooses English, which the save data keeps.
    p.Step(5);
    p.Tap(vk_z);
    p.Step(5);
    p.Tap(vk_z);
    ASSERT_TRUE(p.Until("the boot room", 600, [&] { return p.InRoom("rm_boot"); }));
    EXPECT_EQ(p.Global("lang"), 0);
    EXPECT_EQ(p.Ini("language.ini"), "[settings]\r\nlanguage=\"0.000000\"\r\n");
    // The logo and the title play out into the world map with the main menu open.
    ASSERT_TRUE(p.Until("the main menu", 3000, [&] { return p.Exists("obj_main_menu"); }));
    EXPECT_TRUE(p.InRoom("main_menu"));
    // A new game from the first entry: the intro plays, and a confirm skips on to the map.
    p.Step(60);
    p.Tap(vk_z);
    ASSERT_TRUE(p.Until("the intro", 600, [&] { return p.Exists("cs_intro"); }));
    p.Step(30);
    p.Tap(vk_z);
    ASSERT_TRUE(p.Until("the map cursor", 1200, [&] {
        return p.Exists("obj_kaleth_cursor") && !p.Exists("cs_intro") && !p.Exists("obj_fade");
    }));

    // The cursor to the node of the first area, and in.
    const int32_t cursor = p.One("obj_kaleth_cursor"), node = p.One("obj_world_tuvo_belko");
    ASSERT_GE(node, 0);
    const double tx = (p.Num(node, "bbox_left") + p.Num(node, "bbox_right")) / 2;
    const double ty = (p.Num(node, "bbox_top") + p.Num(node, "bbox_bottom")) / 2;
    ASSERT_TRUE(p.Until("the cursor on the node", 900, [&] {
        const double dx = tx - p.Num(cursor, "x"), dy = ty - p.Num(cursor, "y");
        const auto key = [&](int32_t vk, bool down) { down ? p.Hold(vk) : p.Release(vk); };
        key(vk_right, dx > 2);
        key(vk_left, dx < -2);
        key(vk_down, dy > 3);
        key(vk_up, dy < -3);
        return std::abs(dx) <= 2 && std::abs(dy) <= 3;
    }));
    for (int32_t vk : {vk_left, vk_up, vk_right, vk_down}) p.Release(vk);
    p.Step(2);
    p.Tap(vk_z);
    ASSERT_TRUE(p.Until("the first area", 600, [&] { return p.InRoom("tuvo_belko_map1") && p.Exists("obj_player"); }));
    EXPECT_EQ(p.Global("health_amt"), 6);
    EXPECT_EQ(p.Global("max_health"), 6);
    EXPECT_EQ(p.Global("continues"), 3);
    p.Step(30);

    // The exit's sign is in view and out of a swing's reach: a strike facing it and one facing away
    // leave the player in the room.
    for (const int32_t facing : {vk_left, vk_right}) {
        p.Tap(facing);
        p.Step(10);
        p.Tap(vk_x);
        p.Step(40);
    }
    EXPECT_TRUE(p.InRoom("tuvo_belko_map1"));
    EXPECT_FALSE(p.Exists("obj_fade"));

    // Through the door to the next room.
    const int32_t door = p.One("obj_door_tuvo_belko_map1_to_map2");
    ASSERT_TRUE(p.WalkTo(p.Num(door, "x")));
    p.Tap(vk_c);
    ASSERT_TRUE(p.Until("the second room", 600, [&] { return p.InRoom("tuvo_belko_map2") && !p.Exists("obj_fade"); }));

    // The room's guard walks in. Standing in its way costs health until the player dies.
    ASSERT_TRUE(p.Until("the guard", 300, [&] { return p.Exists("obj_gruskett_r"); }));
    ASSERT_TRUE(p.Until("a defeat", 3000, [&] { return p.Flag("game_over"); }));
    EXPECT_LE(p.Global("health_amt"), 0);
    EXPECT_EQ(p.Global("continues"), 2);  // one spent
    ASSERT_TRUE(p.Until("the continue screen", 600, [&] { return p.Exists("obj_game_over"); }));
    p.Step(30);
    p.Tap(vk_z);
    ASSERT_TRUE(p.Until("the room again", 600, [&] {
        return p.InRoom("tuvo_belko_map2") && p.Exists("obj_player") && !p.Exists("obj_fade") && !p.Flag("game_over");
    }));
    EXPECT_EQ(p.Global("health_amt"), 6);
    EXPECT_EQ(p.Global("continues"), 2);
    EXPECT_EQ(p.Global("checkpoint_x"), p.Global("player_spawn_x"));

    // Sword strikes until the guard falls; it leaves the key to the locked room.
    ASSERT_TRUE(p.Until("the guard beaten", 3000, [&] {
        const int32_t g = p.One("obj_gruskett_r"), pl = p.One("obj_player");
        if (g < 0) return true;
        if (pl < 0) return false;
        const double dx = p.Num(g, "x") - p.Num(pl, "x");
        if (std::abs(dx) > 24) {
            p.Hold(dx > 0 ? vk_right : vk_left);
            p.Release(dx > 0 ? vk_left : vk_right);
        } else {
            p.Release(vk_left);
            p.Release(vk_right);
            if (p.frame() % 16 == 0) p.Hold(vk_x);
            if (p.frame() % 16 == 2) p.Release(vk_x);
        }
        return false;
    }));
    p.Release(vk_left);
    p.Release(vk_right);
    p.Release(vk_x);
    EXPECT_FALSE(p.Flag("tuvo_belko_map3_key"));
    ASSERT_TRUE(p.Until("the key", 300, [&] { return p.Exists("obj_key_tuvo_belko_map3"); }));
    p.Step(40);
    // The sword's hit box collects it: a few steps short of it, facing it, a strike.
    const double keyX = p.Num(p.One("obj_key_tuvo_belko_map3"), "x");
    const double from = p.Num(p.One("obj_player"), "x") < keyX ? keyX - 12 : keyX + 12;
    ASSERT_TRUE(p.WalkTo(from));
    p.Tap(from < keyX ? vk_right : vk_left);
    ASSERT_TRUE(p.Until("the key taken", 600, [&] {
        if (p.frame() % 16 == 0) p.Hold(vk_x);
        if (p.frame() % 16 == 2) p.Release(vk_x);
        return p.Flag("tuvo_belko_map3_key");
    }));
    p.Release(vk_x);
    EXPECT_FALSE(p.Exists("obj_key_tuvo_belko_map3"));

    // Back through the door to the first room, and out of the area at the exit's sign, which the
    // sword strikes (the player comes to it walking left, so faces it).
    ASSERT_TRUE(p.WalkTo(p.Num(p.One("obj_door_tuvo_belko_map2_to_map1"), "x")));
    p.Tap(vk_c);
    ASSERT_TRUE(p.Until("the first room again", 600, [&] {
        return p.InRoom("tuvo_belko_map1") && p.Exists("obj_player") && !p.Exists("obj_fade");
    }));
    ASSERT_TRUE(p.WalkTo(p.Num(p.One("obj_tt_tuvo_belko_to_map"), "x") + 30, 1500));
    ASSERT_TRUE(p.Until("the world map", 600, [&] {
        if (p.frame() % 16 == 0) p.Hold(vk_x);
        if (p.frame() % 16 == 2) p.Release(vk_x);
        return p.InRoom("main_menu");
    }));
    p.Release(vk_x);
    ASSERT_TRUE(p.Until("the map at rest", 600, [&] { return p.Exists("obj_kaleth_cursor") && !p.Exists("obj_fade"); }));


    // The menu, its save entry and the first slot.
    p.Step(10);
    p.Tap(vk_c);
    const auto choose = [&](const char* what, double row) {
        return p.Until(what, 600, [&] {
            // A confirm counts only with the menu in control and its rows at rest.
            if (!p.Flag("menu_control") || truth(p.h().Var(p.One("obj_controller"), "menu_press"))) return false;
            if (p.Global("menuSelect") == row) return true;
            p.Tap(vk_down);
            p.Step(4);
            return false;
        });
    };
    ASSERT_TRUE(choose("the save entry", 3));
    p.Tap(vk_z);
    ASSERT_TRUE(choose("the first slot", 14));
    p.Tap(vk_z);
    p.Step(60);
    {
        const std::string ini = p.Ini("savedata.ini");
        const size_t slot = ini.find("[game one]");
        ASSERT_NE(slot, std::string::npos) << ini;
        EXPECT_NE(ini.find("tuvo_belko_3_key=\"1\"", slot), std::string::npos) << ini;
        EXPECT_NE(ini.find("health_amt=\"6.000000\"", slot), std::string::npos) << ini;
        EXPECT_NE(ini.find("last_sslot=\"1.000000\""), std::string::npos) << ini;

    }
    // The save goes back to the main menu: a new game over the saved one forgets the key...
    ASSERT_TRUE(choose("the new-game entry", 10));
    p.Tap(vk_z);
    ASSERT_TRUE(choose("the new game's yes", 17));
    p.Tap(vk_z);
    ASSERT_TRUE(p.Until("the new game", 1200, [&] { return !p.Flag("tuvo_belko_map3_key"); }));
    EXPECT_EQ(p.Global("continues"), 3);
    ASSERT_TRUE(p.Until("the map at rest", 2400, [&] {
        if (p.Exists("cs_intro") && p.frame() % 30 == 0) p.Hold(vk_z);
        if (p.frame() % 30 == 2) p.Release(vk_z);
        return p.Exists("obj_kaleth_cursor") && !p.Exists("cs_intro") && !p.Exists("obj_fade") && !p.Exists("par_menu");
    }));
    p.Release(vk_z);
    // ...and loading the slot brings it back.
    p.Step(10);
    p.Tap(vk_c);
    ASSERT_TRUE(choose("the load entry", 2));
    p.Tap(vk_z);
    ASSERT_TRUE(choose("the first slot", 14));
    p.Tap(vk_z);
    ASSERT_TRUE(p.Until("the slot loaded", 1200, [&] { return p.Flag("tuvo_belko_map3_key"); }));
    EXPECT_TRUE(p.InRoom("main_menu"));
    EXPECT_FALSE(p.Flag("first_run"));
    EXPECT_EQ(p.Global("health_amt"), 6);

    // The options menu from the map's game menu and back; then into the first area again, where
    // the pouch opens over the room (the built runner's frames of both are looked at).
    ASSERT_TRUE(p.Until("the map at rest", 1200, [&] {
        return p.Exists("obj_kaleth_cursor") && !p.Exists("obj_fade") && !p.Exists("par_menu");
    }));
    p.Step(10);
    p.Tap(vk_c);
    ASSERT_TRUE(choose("the options entry", 4));
    p.Tap(vk_z);
    ASSERT_TRUE(choose("the options' first row", 6));
    p.Step(30);
    ASSERT_TRUE(choose("the options' back", 7));
    p.Tap(vk_z);
    ASSERT_TRUE(choose("the main menu again", 1));
    p.Tap(vk_c);
    ASSERT_TRUE(p.Until("the map at rest", 600, [&] {
        return p.Exists("obj_kaleth_cursor") && !p.Exists("obj_fade") && !p.Exists("par_menu");
    }));
    ASSERT_TRUE(p.EnterNode("obj_world_tuvo_belko"));
    ASSERT_TRUE(p.Until("the first area again", 900, [&] {
        return p.InRoom("tuvo_belko_map1") && p.Exists("obj_player") && !p.Exists("obj_fade");
    }));
    p.Step(20);
    p.Hold(vk_down);
    p.Step(3);
    p.Hold(vk_c);
    p.Step(3);
    p.Release(vk_c);
    p.Step(2);
    p.Release(vk_down);
    ASSERT_TRUE(p.Until("the pouch", 120, [&] { return p.Exists("obj_magic_pouch"); }));
    p.Step(60);
    p.Step(10);
    p.Tap(vk_c);
    p.Step(60);
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

// A first start on which the intro plays out whole, to the world map (the built runner's mix of
// it is heard).
TEST(Playthrough, FromTheLogoThroughTheWholeIntro) {
    Play p("intro");
    GameHarness& h = p.h();
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    p.Step(5);
    p.Tap(vk_z);
    p.Step(5);
    p.Tap(vk_z);
    ASSERT_TRUE(p.Until("the main menu", 3600, [&] { return p.Exists("obj_main_menu"); }));
    p.Step(60);
    p.Tap(vk_z);
    ASSERT_TRUE(p.Until("the intro", 600, [&] { return p.Exists("cs_intro"); }));
    ASSERT_TRUE(p.Until("the intro's end", 4500, [&] { return !p.Exists("cs_intro"); }));
    ASSERT_TRUE(p.Until("the map cursor", 1200, [&] { return p.Exists("obj_kaleth_cursor") && !p.Exists("obj_fade"); }));
    p.Step(30);
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

namespace {

// A slot-1 save at the end of the story, written by the game's own save script: every area open,
// every item, key and boss behind the player but the last wizard and the key he guards.
std::string LastBossSave() {
    GameHarness h({.startRoom = "main_menu"});
    const auto set = [&](const char* name, const RValue& v) { h.CallBuiltin("variable_global_set", {str(name), v}); };
    for (const char* area : {"ostrevane_tower", "quenvelt", "lumarec_lake", "maldoviq_palace", "cendrollo_swamp",
                             "ruvelle_forest", "fairy_pool", "tressomar_ship", "shrine_of_brellin", "kelsibor_cave",
                             "virstenna_palace", "pirthel_forest"})
        set(("world_unlocked_" + std::string(area)).c_str(), RValue(true));
    for (const char* item : {"green_shroud", "cloak", "haldrevin_egg", "flute", "ruvelle_spore", "power_glove",
                             "fairy_dust", "haldrevin_feather", "magic_cape", "canteen", "heat_crystal", "magic_cloak",
                             "wand_of_brellin"})
        set(("item_unlocked_" + std::string(item)).c_str(), RValue(true));
    for (const char* flag : {"free_fisherman", "prastevin_capture", "witches_dead", "quelmancer_dead", "druvane_dead",
                             "vorlisk_dead", "varkhelm_dead", "sethrawn_dead", "quenvelt_boulder_destroyed",
                             "ostrevane_boulder_destroyed", "maldoviq_boulder_destroyed", "ferrowyn_skullwall_destroyed",
                             "lumarec_skullwall_destroyed", "virstenna_skullwall_destroyed", "fairy_life", "varkhelm_life",
                             "vorlisk_life", "canteen_full", "have_bread"})
        set(flag, RValue(true));
    for (const char* key : {"tuvo_belko_map3", "salvenor_map4", "ferrowyn_map12", "ferrowyn_map13", "tressomar_ship_map4",
                            "ferrowyn_map5", "ostrevane_tower_map4", "lumarec_lake_map10", "lumarec_lake_map5",
                            "lumarec_lake_map9", "virstenna_palace_map10", "virstenna_palace_map11",
                            "virstenna_palace_map4", "virstenna_palace_map9", "maldoviq_palace_map4",
                            "maldoviq_palace_map5", "maldoviq_palace_map8"})
        set((std::string(key) + "_key").c_str(), RValue(true));
    set("thraxivar_dead", RValue(false));
    set("maldoviq_palace_map9_key", RValue(false));
    set("lifeup", RValue(3.0));  // every life-up: twelve health
    set("max_health", RValue(12.0));
    set("health_amt", RValue(12.0));
    set("health_cap", RValue(static_cast<double>(asset::spr_heart_meter_313)));
    set("swordtype", RValue(3.0));
    set("shieldtype", RValue(2.0));
    set("lanterntype", RValue(3.0));
    set("lampoil_amt", RValue(9.0));
    set("rubie_amt", RValue(99.0));
    set("invSelect", RValue(9.0));  // the wand, the one thing that hurts the wizard
    h.CallScript("gameone_save");
    std::ifstream in(h.SaveArea() + "/savedata.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(Playthrough, FromASaveBeforeTheLastBossToTheCredits) {
    const std::string save = LastBossSave();
    ASSERT_NE(save.find("thraxivar_dead=\"0\""), std::string::npos) << save;
    ASSERT_NE(save.find("maldoviq_8_key=\"1\""), std::string::npos) << save;
    // The game soak (scripts/soak) plays this recording from a copy of this save, kept beside it.
    const std::string kept = RecordingFolder() + "/last_boss_save.ini";
    if (RecordingRun()) {
        std::ofstream(std::string(RecordingRun()) + "/last_boss_save.ini", std::ios::binary) << save;
    } else {
        std::ifstream in(kept, std::ios::binary);
        const std::string copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(copy, save) << kept << " is not the save this play-through starts from: record it again";
    }
    Play p("last_boss", {.saveFiles = {{"savedata.ini", save},
                                       {"language.ini", "[settings]\r\nlanguage=\"0.000000\"\r\n"}}});
    GameHarness& h = p.h();
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();

    // Through the logo and the title to the main menu; its load entry and the first slot.
    ASSERT_TRUE(p.Until("the main menu", 4000, [&] {
        if (p.frame() % 20 == 5) p.Hold(vk_z);
        if (p.frame() % 20 == 7) p.Release(vk_z);
        return p.Exists("obj_main_menu");
    }));
    p.Release(vk_z);
    p.Step(60);
    ASSERT_TRUE(p.Choose("the load entry", 2));
    p.Tap(vk_z);
    ASSERT_TRUE(p.Choose("the first slot", 14));
    p.Tap(vk_z);
    ASSERT_TRUE(p.Until("the slot loaded", 1200, [&] { return p.Flag("item_unlocked_wand_of_brellin"); }));
    EXPECT_FALSE(p.Flag("thraxivar_dead"));
    EXPECT_EQ(p.Global("max_health"), 12);
    ASSERT_TRUE(p.Until("the map at rest", 1200, [&] {
        return p.Exists("obj_kaleth_cursor") && !p.Exists("obj_fade") && !p.Exists("par_menu");
    }));
    p.Step(10);

    // Into the last palace and through its rooms to the wizard's hall.
    ASSERT_TRUE(p.EnterNode("obj_world_maldoviq_palace"));
    ASSERT_TRUE(p.Until("the palace", 600, [&] { return p.InRoom("maldoviq_palace_map1") && p.Exists("obj_player"); }));
    p.Step(30);
    ASSERT_TRUE(p.Through("obj_door_maldoviq_palace_map1_to_map2", "maldoviq_palace_map2"));
    ASSERT_TRUE(p.Through("obj_door_maldoviq_palace_map2_to_map3", "maldoviq_palace_map3"));
    ASSERT_TRUE(p.Through("obj_door_maldoviq_palace_map3_to_map4", "maldoviq_palace_map4"));
    ASSERT_TRUE(p.Through("obj_door_maldoviq_palace_map4_to_map5", "maldoviq_palace_map5"));
    ASSERT_TRUE(p.Through("obj_door_maldoviq_palace_map5_to_map8", "maldoviq_palace_map8"));
    ASSERT_TRUE(p.Exists("obj_thraxivar"));
    EXPECT_FALSE(p.Exists("obj_key_maldoviq_palace_map9"));  // hidden while he lives

    // His story opens the fight (a confirm moves it on); only the wand hurts him: facing him,
    // thrown again whenever the last has gone.
    ASSERT_TRUE(p.Scene("cs_maldoviq_palace_map8_1", 600));
    EXPECT_TRUE(p.Flag("scripted_cs_trigger"));
    // The runner's own picture of the fight under way (the one at the top of the README): a PNG
    // of the window.
    p.Step(100);
    h.CallBuiltin("screen_save", {str("fight.png")});
    {
        std::ifstream in(h.SaveArea() + "/fight.png", std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        const auto be32 = [&](size_t at) {
            return (static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24) |
                   (static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16) |
                   (static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8) | static_cast<uint8_t>(png[at + 3]);
        };
        EXPECT_EQ(be32(16), static_cast<uint32_t>(h.WindowWidth()));
        EXPECT_EQ(be32(20), static_cast<uint32_t>(h.WindowHeight()));
        if (const char* to = std::getenv("ZANTHER_README_FRAME")) std::ofstream(to, std::ios::binary) << png;
    }
    ASSERT_TRUE(p.Until("the wizard beaten", 4000, [&] {
        const int32_t w = p.One("obj_thraxivar"), pl = p.One("obj_player");
        if (w < 0) return p.Flag("thraxivar_dead");
        if (pl < 0) return false;
        const double dx = p.Num(w, "x") - p.Num(pl, "x");
        if (std::abs(dx) > 120) {
            p.Hold(dx > 0 ? vk_right : vk_left);
            p.Release(dx > 0 ? vk_left : vk_right);
        } else {
            p.Release(vk_left);
            p.Release(vk_right);
            if (p.frame() % 40 == 0) p.Hold(dx > 0 ? vk_right : vk_left);
            if (p.frame() % 40 == 1) p.Release(dx > 0 ? vk_right : vk_left);
            if (p.frame() % 40 == 10 && !p.Exists("obj_wand_of_brellin_throwable")) p.Hold(vk_v);
            if (p.frame() % 40 == 12) p.Release(vk_v);
        }
        return false;
    }));
    for (int32_t vk : {vk_left, vk_right, vk_v}) p.Release(vk);
    EXPECT_TRUE(p.Flag("thraxivar_dead"));
    // The closing story, and the key he leaves where he fell, taken with the sword.
    ASSERT_TRUE(p.Scene("cs_maldoviq_palace_map8_2", 900));
    EXPECT_FALSE(p.Flag("scripted_cs_trigger"));
    ASSERT_TRUE(p.Exists("obj_key_maldoviq_palace_map9"));
    p.Step(40);
    const double keyX = p.Num(p.One("obj_key_maldoviq_palace_map9"), "x");
    const double from = p.Num(p.One("obj_player"), "x") < keyX ? keyX - 12 : keyX + 12;
    ASSERT_TRUE(p.WalkTo(from));
    p.Tap(from < keyX ? vk_right : vk_left);
    ASSERT_TRUE(p.Until("the key taken", 600, [&] {
        p.Strike();
        return p.Flag("maldoviq_palace_map9_key");
    }));
    p.Release(vk_x);

    // The king's room; a strike of the sword speaks to him, and the ending begins.
    ASSERT_TRUE(p.Through("obj_door_maldoviq_palace_map8_to_map9", "maldoviq_palace_map9"));
    const int32_t king = p.One("obj_npc_king_dunmorvald");
    ASSERT_GE(king, 0);
    const double kingX = p.Num(king, "x");
    ASSERT_TRUE(p.WalkTo(kingX - 14));
    p.Tap(vk_right);
    ASSERT_TRUE(p.Until("the ending", 600, [&] {
        p.Strike();
        return p.InRoom("rm_credits");
    }));
    p.Release(vk_x);
    EXPECT_TRUE(p.Exists("cs_ending"));
    EXPECT_TRUE(p.Flag("hero_mode_unlocked"));
    {
        const std::string ini = p.Ini("savedata.ini");
        const size_t extras = ini.find("[extras]");
        ASSERT_NE(extras, std::string::npos) << ini;
        EXPECT_NE(ini.find("hmode=\"1\"", extras), std::string::npos) << ini;
        EXPECT_NE(ini.find("gbeat=\"0.000000\"", extras), std::string::npos) << ini;
    }
    // The ending plays out into the credits, which a confirm ends: the message of what the
    // completion unlocked, and on to the world map.
    ASSERT_TRUE(p.Until("the credits", 6000, [&] { return p.Exists("cs_credits_0") && !p.Exists("cs_ending"); }));
    p.Step(120);
    p.Tap(vk_z);
    ASSERT_TRUE(p.Until("the message room", 900, [&] { return p.InRoom("rm_message"); }));
    EXPECT_TRUE(p.Flag("first_run_trigger"));
    p.Step(60);
    p.Tap(vk_z);
    ASSERT_TRUE(p.Until("the world map", 900, [&] { return p.InRoom("main_menu"); }));
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}
