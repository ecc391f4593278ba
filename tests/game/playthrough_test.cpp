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
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace gametest;
using zsc::real;
using zsc::str;
using zsc::truth;

namespace {

constexpr int32_t vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40;
constexpr int32_t vk_z = 90, vk_x = 88, vk_c = 67;  // jump and confirm, attack, menu and doors

// Where the recordings are kept, and where a recording run writes its own.
std::string RecordingFolder() { return ZANTHER_PLAYTHROUGH_DIR; }
const char* RecordingRun() { return std::getenv("ZANTHER_RECORD_PLAYTHROUGH"); }

bool Gunzip(const std::string& from, const std::string& to) {
    gzFile in = gzopen(from.c_str(), "rb");
    if (!in) return false;
    std::ofstream out(to, std::ios::binary);
    char buffer[1 << 16];
    int n;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.write(buffer, n);
    gzclose(in);
    return n == 0 && out.good();
}

// One run of the game on a recording: made live (keys pressed here, the runner recording them) or
// played back (keys from the file; the presses below do nothing).
class Play {
public:
    Play(const std::string& name, GameSetup setup = {}) : m_name(name), m_live(RecordingRun() != nullptr) {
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

    // Back through the door to the first room, and out of the area at its exit on the left,
    // which the sword strikes.
    ASSERT_TRUE(p.WalkTo(p.Num(p.One("obj_door_tuvo_belko_map2_to_map1"), "x")));
    p.Tap(vk_c);
    ASSERT_TRUE(p.Until("the first room again", 600, [&] {
        return p.InRoom("tuvo_belko_map1") && p.Exists("obj_player") && !p.Exists("obj_fade");
    }));
    ASSERT_TRUE(p.WalkTo(p.Num(p.One("obj_tt_tuvo_belko_to_map"), "x") + 30, 1500));
    p.Tap(vk_left);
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
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}
