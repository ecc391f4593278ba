// The menus on the world map: the main menu's opening and rows, the selection cursor, the hand-over
// between menus through the controller, the option writes, closing and idling, the world-map
// rules of the controller, and the labels the rows draw.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace menustest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_up = 38, vk_down = 40, vk_c = 67, vk_v = 86, vk_z = 90;
constexpr int32_t kPadB = 13;

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
constexpr uint32_t kNormal = Rgb(108, 26, 83), kHighlight = Rgb(32, 64, 176);
constexpr uint32_t kHeading = Rgb(80, 16, 50), kGameTitle = Rgb(197, 177, 91);

struct Options {
    bool firstRun = false;
    const char* extras = "0";
    const char* wide = "0";
    double lang = 0;
    std::vector<gametest::ScenarioInstance> instances{};
    bool press = true;  // a key first, so that player 0 has the keyboard (two steps)
};

// The world map with the game's texts set up; the first run decided before the first step.
struct WorldMap {
    GameHarness h;
    explicit WorldMap(const Options& o = {}) : h(Setup(o)) {
        h.CallScript("scr_font");
        h.CallScript("scr_game_text");
        if (o.press) h.Press(vk_v);
    }
    static GameSetup Setup(const Options& o) {
        GameSetup setup;
        setup.startRoom = "main_menu";
        setup.audio = false;
        setup.rooms["main_menu"] = o.instances;
        setup.globals = {{"lang", RValue(o.lang)}, {"font_type", RValue(1.0)}, {"extras_unlocked", str(o.extras)}, {"widescreen", str(o.wide)}};
        // A slot used last makes a run that is not the first start.
        if (!o.firstRun) setup.saveFiles["savedata.ini"] = "[options]\r\nlast_sslot=\"1.000000\"\r\n";
        return setup;
    }
    // A key held long enough for the controls to see it go down (the flag shows one step late).
    void Tap(int32_t vk) {
        h.Hold(vk);
        h.Step(2);
        h.Release(vk);
        h.Step();
    }
    void Set(const char* name, const RValue& v) { h.CallBuiltin("variable_global_set", {str(name), v}); }
    double Global(const char* name) { return real(h.GlobalValue(name)); }
    bool Flag(const char* name) { return truth(h.GlobalValue(name)); }
    size_t Count(const char* object) { return h.Instances(object).size(); }
    int32_t One(const char* object) {
        const std::vector<int32_t> ids = h.Instances(object);
        EXPECT_EQ(ids.size(), 1u) << object;
        return ids.empty() ? -1 : ids[0];
    }
    double Var(const char* object, const char* name) { return real(h.Var(One(object), name)); }
    // Steps one at a time, failing when two menus ever stand at once.
    void Run(int steps) {
        for (int i = 0; i < steps; ++i) {
            h.Step();
            ASSERT_LE(Count("par_menu"), 1u) << "step " << i;
        }
    }
    std::string SaveData() {
        std::ifstream in(h.SaveArea() + "/savedata.ini", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// ---- Opening ---------------------------------------------------------------------------------

TEST(MainMenu, OpensOnTheFirstVisitWithTheRowsOfTheRun) {
    struct Case {
        bool firstRun;
        const char* extras;
        const char* wide;
        double lang;
        const char* first;    // the first entry
        double endGameDy;     // obj_mm_end_game from the panel
        size_t entries;
        double offset;        // from view_center_x
    };
    const Case cases[] = {
        {true, "0", "0", 0, "obj_mm_start_game", -15, 6, 192},
        {false, "1", "0", 2, "obj_mm_continue", 5, 7, 192},
        {false, "0", "1", 0, "obj_mm_continue", -15, 6, 214},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + std::string(" extras ") + c.extras + " wide " + c.wide);
        // The world map's creation code makes the cursor.
        WorldMap m({.firstRun = c.firstRun, .extras = c.extras, .wide = c.wide, .lang = c.lang, .press = false});
        ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
        const double centreX = m.Global("view_center_x"), top = m.Global("view_center_y");
        m.h.Step();  // made in the controller's step, moved once in its motion phase
        const int32_t menu = m.One("obj_main_menu");
        const double x = real(m.h.Var(menu, "x")), y = real(m.h.Var(menu, "y"));
        EXPECT_EQ(x, centreX + c.offset);
        EXPECT_EQ(y, top + 5);
        EXPECT_EQ(real(m.h.Var(menu, "depth")), -10);
        EXPECT_EQ(real(m.h.Var(menu, "image_index")), c.lang == 0 ? 0 : 1);
        EXPECT_TRUE(m.Flag("first_run_trigger"));
        EXPECT_TRUE(m.Flag("main_menu_open"));
        EXPECT_FALSE(m.Flag("mm_closed"));
        EXPECT_EQ(m.Count("version_bot"), 1u);
        EXPECT_EQ(m.Count("obj_kaleth_cursor"), 0u);
        EXPECT_EQ(m.h.Instances("obj_kaleth_cursor", true).size(), 1u);
        EXPECT_EQ(m.Count("par_mm_item"), c.entries);
        // Every row and the cursor in front of the panel.
        for (const char* rows : {"par_mm_item", "obj_mm_select", "obj_mm_title", "obj_mm_game_menu"})
            for (const int32_t row : m.h.Instances(rows)) EXPECT_EQ(real(m.h.Var(row, "depth")), -50) << rows;
        EXPECT_EQ(m.Count(c.first), 1u);
        const int32_t end = m.One("obj_mm_end_game");
        const double startY = real(m.h.Var(end, "y"));
        EXPECT_EQ(startY - y, c.endGameDy);
        // Panel and rows slide 200 pixels in 40 steps and stop there.
        m.Run(45);
        EXPECT_EQ(real(m.h.Var(menu, "y")), top + 200);
        EXPECT_EQ(real(m.h.Var(end, "y")), top + 200 + c.endGameDy);
        EXPECT_TRUE(m.Flag("menu_control"));
        // At rest the cursor reports the first entry (start game is tested 30 pixels right of it).
        EXPECT_EQ(m.Global("menuSelect"), c.firstRun ? 0 : 1);
    }
}

TEST(MainMenu, ReenteringTheWorldMapOpensNoMenu) {
    WorldMap m;
    ASSERT_EQ(m.Count("obj_main_menu"), 1u);
    m.h.CallBuiltin("room_goto", {RValue(static_cast<double>(m.h.Room("rm_room_6")))});
    m.h.Step(2);
    m.h.CallBuiltin("room_goto", {RValue(static_cast<double>(m.h.Room("main_menu")))});
    m.h.Step(3);
    ASSERT_EQ(m.h.CurrentRoom(), m.h.Room("main_menu"));
    EXPECT_EQ(m.Count("obj_main_menu"), 0u);
    EXPECT_TRUE(m.Flag("first_run_trigger"));
}

TEST(MainMenu, MenuOutsideTheWorldMapGoesButItsRowsStay) {
    GameSetup setup;
    setup.startRoom = "rm_room_6";
    setup.audio = false;
    setup.rooms["rm_room_6"] = {{100, 0, "obj_main_menu"}};
    setup.globals = {{"lang", RValue(0.0)}, {"font_type", RValue(1.0)}, {"font", RValue(0.0)}};
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Step(3);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_TRUE(h.Instances("obj_main_menu").empty());
    EXPECT_EQ(h.Instances("obj_mm_start_game").size(), 1u);  // a first start: no slot used
    EXPECT_EQ(h.Instances("obj_mm_select").size(), 1u);
}

// ---- Cursor ----------------------------------------------------------------------------------

TEST(MenuCursor, MovesOneRowPerPressWithinTheMenu) {
    WorldMap m;
    m.Run(45);
    const int32_t cursor = m.One("obj_mm_select");
    const auto y = [&] { return real(m.h.Var(cursor, "y")); };
    const double top = y();
    EXPECT_EQ(m.Global("menuSelect"), 1);
    m.Tap(vk_up);  // nothing above the first row
    m.h.Step();
    EXPECT_EQ(y(), top);
    m.h.Hold(vk_down);  // held: one move
    for (int i = 0; i < 3 && y() == top; ++i) m.h.Step();
    EXPECT_EQ(y(), top + 20);
    EXPECT_EQ(m.Global("menuSelect"), 1);  // reported from the next step
    m.h.Step(5);
    EXPECT_EQ(y(), top + 20);
    EXPECT_EQ(m.Global("menuSelect"), 2);
    m.h.Release(vk_down);
    m.h.Step();
    // Down and up together move down only.
    m.h.Hold(vk_down);
    m.h.Hold(vk_up);
    m.h.Step(2);
    m.h.Release(vk_down);
    m.h.Release(vk_up);
    m.h.Step();
    EXPECT_EQ(y(), top + 40);
    for (int i = 0; i < 8; ++i) {
        m.Tap(vk_down);
        m.h.Step();
    }
    EXPECT_EQ(y(), top + 100);  // the sixth entry is the last
    EXPECT_EQ(m.Global("menuSelect"), 5);
}

// The start-game row is looked for 30 pixels right of the cursor, not under it: a cursor 10 pixels
// short of the row's left edge reports it, and so does one whose left edge stands 40 pixels before
// the row's end; one standing on the row's last 25 pixels does not.
TEST(MenuCursor, TheStartGameRowIsFoundThirtyPixelsToTheRight) {
    struct Case {
        const char* where;
        bool fromLeft;  // placed against the row's left edge, else against its end
        double by;      // the gap before the left edge, or the cursor's left edge before the end
        double reported;
    };
    const Case cases[] = {{"short of the row", true, 10, 0}, {"40 before its end", false, 40, 0}, {"on its last 25", false, 25, 100}};
    for (const Case& c : cases) {
        WorldMap m({.firstRun = true});
        m.Run(45);
        const int32_t cursor = m.One("obj_mm_select"), start = m.One("obj_mm_start_game");
        const auto box = [&](int32_t id, const char* edge) { return real(m.h.Var(id, edge)); };
        const double x = box(cursor, "x");
        // Box edges: left inclusive, right one past the last column.
        const double to = c.fromLeft ? box(start, "bbox_left") - c.by - (box(cursor, "bbox_right") - x)
                                     : box(start, "bbox_right") - c.by - (box(cursor, "bbox_left") - x);
        m.h.CallBuiltin("variable_instance_set", {RValue(static_cast<double>(cursor)), str("x"), RValue(to)});
        m.Set("menuSelect", RValue(100.0));
        m.h.Step();
        EXPECT_EQ(m.Global("menuSelect"), c.reported) << c.where;
    }
}

TEST(MenuCursor, AGamepadInSlotZeroTakesOverTheLatch) {
    // Down held, then up pressed: the keyboard latch waits for a key to go up, a pad's stick at
    // rest opens it at once.
    for (const bool withPad : {false, true}) {
        SCOPED_TRACE(withPad);
        WorldMap m;
        if (withPad) m.h.AttachPad();
        m.Run(45);
        EXPECT_EQ(m.Flag("gamepad"), withPad);
        const int32_t cursor = m.One("obj_mm_select");
        const double top = real(m.h.Var(cursor, "y"));
        m.h.Hold(vk_down);
        m.h.Step(3);
        EXPECT_EQ(real(m.h.Var(cursor, "y")), top + 20);
        m.h.Hold(vk_up);
        m.h.Step(3);
        EXPECT_EQ(real(m.h.Var(cursor, "y")), withPad ? top : top + 20);
    }
}

// ---- Protocol --------------------------------------------------------------------------------

struct Sequence {
    const char* name;
    bool firstRun;
    std::vector<int> downs;   // cursor moves before each confirm, one confirm per entry
    const char* menuAfter;    // the menu open at the end, or ""
    bool mainMenuOpen;
    bool mmClosed;
    bool menuBack;
    const char* created;      // an object the sequence leads to, or ""
};

TEST(MenuProtocol, SequencesEndInTheirStates) {
    const Sequence sequences[] = {
        {"open end game", false, {6}, "obj_endgame_menu", true, true, false, ""},
        {"open and go back", false, {6, 1}, "obj_main_menu", true, false, false, ""},
        {"close to the map", false, {0}, "", false, true, false, ""},
        // The intro fade goes black and makes the intro, which switches the world off.
        {"first-start start game", true, {0}, "", false, true, false, "cs_intro"},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        WorldMap m({.firstRun = s.firstRun});
        m.Run(45);
        for (const int downs : s.downs) {
            for (int i = 0; i < downs; ++i) {
                m.Tap(vk_down);
                m.h.Step();
            }
            m.h.Step();
            m.Tap(vk_z);
            m.Run(130);
        }
        if (*s.menuAfter) {
            EXPECT_EQ(m.Count(s.menuAfter), 1u);
        } else {
            EXPECT_EQ(m.Count("par_menu"), 0u);
            EXPECT_EQ(m.Count("version_bot"), 0u);
            EXPECT_EQ(m.Global("menuSelect"), 100);
        }
        EXPECT_EQ(m.Flag("main_menu_open"), s.mainMenuOpen);
        EXPECT_EQ(m.Flag("mm_closed"), s.mmClosed);
        EXPECT_EQ(m.Flag("menu_back"), s.menuBack);
        EXPECT_FALSE(m.Flag("next_menu"));
        if (*s.created) {
            const int32_t intro = m.One(s.created);
            EXPECT_EQ(real(m.h.Var(intro, "depth")), 0);
            EXPECT_TRUE(m.h.Instances("obj_fade_intro", true).empty());  // gone once it made the intro
            EXPECT_TRUE(m.h.Instances("obj_mm_title").empty());
        }
        // Rows of the menus left behind (switched off by the intro, if it runs): gone once the
        // menus closed with first_run false.
        if (!s.mainMenuOpen) {
            EXPECT_EQ(m.h.Instances("obj_mm_title", true).size(), s.firstRun ? 1u : 0u);
            EXPECT_EQ(m.Count("obj_kaleth_cursor"), s.firstRun ? 0u : 1u);
        } else {
            EXPECT_EQ(m.Count("obj_mm_title"), s.downs.size() + 1);  // parked above the view
        }
    }
}

TEST(MenuProtocol, SubMenuOpensInTheStepAfterTheMainMenuLeaves) {
    WorldMap m;
    m.Run(45);
    for (int i = 0; i < 6; ++i) {
        m.Tap(vk_down);
        m.h.Step();
    }
    m.h.Step();
    EXPECT_EQ(m.Global("menuSelect"), 5);
    m.Tap(vk_z);
    m.h.Step();
    EXPECT_EQ(m.Count("obj_mm_select"), 0u);
    EXPECT_TRUE(m.Flag("next_menu"));
    int gone = -1, opened = -1;
    for (int i = 0; i < 120 && opened < 0; ++i) {
        m.h.Step();
        if (gone < 0 && m.Count("obj_main_menu") == 0) gone = i;
        if (m.Count("obj_endgame_menu") == 1) opened = i;
    }
    ASSERT_GE(gone, 0);
    EXPECT_EQ(opened, gone + 1);
    EXPECT_EQ(m.Var("obj_endgame_menu", "x"), m.Global("view_center_x") + 192);
    m.Run(45);
    // Its heading repeats the entry, 10 pixels in from the heading's place, never highlighted.
    const std::string endGame = inputtest::Text(m.h.GlobalValue("txt_endgame"));
    int headings = 0;
    for (const gametest::DrawnText& t : m.h.Texts())
        if (t.text == endGame && t.colour == kHeading) {
            ++headings;
            EXPECT_EQ(t.x, m.Var("obj_endgame_menu", "x") - 40 + 10);
        }
    EXPECT_EQ(headings, 1);
    // Yes ends the game.
    m.Tap(vk_z);
    m.h.Step(3);
    EXPECT_FALSE(m.h.Running());
}

TEST(MenuProtocol, ConfirmsWhileSlidingActOnlyForTogglesAndStartAndEnd) {
    struct Case {
        double select;
        const char* global;  // what the confirm would change
        bool acts;
    };
    const Case cases[] = {{1, "main_menu_open", false}, {5, "next_menu", false}, {7, "menu_back", false},
                          {6, "quorvane", true},        {21, "health_toggle", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        WorldMap m;
        m.Set("quorvane", RValue(false));
        m.h.Step(3);
        m.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::obj_mm_select))});
        const bool before = m.Flag(c.global);
        m.Set("menuSelect", RValue(c.select));
        m.Tap(vk_z);
        m.h.Step(2);
        EXPECT_EQ(m.Flag(c.global) != before, c.acts);
    }
}

// ---- Options ---------------------------------------------------------------------------------

TEST(MenuOptions, EachConfirmWritesTheOptionAtOnce) {
    struct Case {
        double select;
        const char* global;
        RValue start;
        std::vector<std::string> written;  // after each confirm: a line of [options], or "" for none
    };
    const Case cases[] = {
        {6, "quorvane", str("0"), {"quorvane=\"1\"", "quorvane=\"0\""}},
        {13, "subtitles_enabled", RValue(true), {"subtitles=\"0\"", "subtitles=\"1\""}},
        {18, "autosave", str("1"), {"autosave=\"0\""}},
        {20, "character", RValue(0.0), {"character=\"1.000000\"", "character=\"2.000000\"", "character=\"0.000000\""}},
        {20, "character", RValue(3.0), {""}},
        {20, "character", RValue(1.5), {""}},
        {23, "quorvane", RValue(false), {""}},
        {21, "health_toggle", RValue(false), {""}},
        {22, "itemscheat", RValue(false), {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.global) + " " + std::to_string(c.select));
        WorldMap m;
        m.h.Step();
        m.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::obj_mm_select))});
        m.Set(c.global, c.start);
        m.Set("menuSelect", RValue(c.select));
        const std::string before = m.SaveData();
        for (const std::string& line : c.written) {
            const RValue was = m.h.GlobalValue(c.global);
            m.Tap(vk_z);
            m.h.Step(2);
            const std::string now = m.SaveData();
            if (line.empty()) {
                EXPECT_EQ(now, before);
            } else {
                EXPECT_NE(now.find(line), std::string::npos) << now;
            }
            if (c.select == 21 || c.select == 22) {
                EXPECT_NE(truth(m.h.GlobalValue(c.global)), truth(was));
            }
            // A switch's global holds what its row just wrote: on after "1", off after "0".
            if (c.select == 6 || c.select == 13 || c.select == 18) {
                EXPECT_EQ(truth(m.h.GlobalValue(c.global)), line.ends_with("\"1\""));
            }
        }
    }
}

TEST(MenuOptions, AspectCyclesAndFullScreenFlips) {
    WorldMap m;
    m.h.Step();
    m.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::obj_mm_select))});
    m.Set("widescreen", RValue(false));
    m.Set("camera_changed", RValue(false));
    m.Set("menuSelect", RValue(12.0));
    const std::vector<std::vector<std::string>> steps = {
        {"wide=\"1\""}, {"aspect=\"1\"", "wide=\"0\""}, {"aspect=\"0\""}};
    for (const auto& lines : steps) {
        m.Tap(vk_z);
        m.h.Step(2);
        for (const std::string& line : lines) EXPECT_NE(m.SaveData().find(line), std::string::npos) << line;
    }
    EXPECT_FALSE(m.Flag("camera_changed"));
    EXPECT_FALSE(m.Flag("widescreen"));
    const bool full = m.h.FullScreen();
    m.Set("menuSelect", RValue(9.0));
    m.Tap(vk_z);
    m.h.Step(2);
    EXPECT_NE(m.h.FullScreen(), full);
    EXPECT_NE(m.SaveData().find(full ? "fullscreen=\"0\"" : "fullscreen=\"1\""), std::string::npos);
}

// ---- Closing and idling ----------------------------------------------------------------------

TEST(MainMenu, MenuKeyClosesAtRestExceptOnAFirstStart) {
    for (const bool firstRun : {false, true}) {
        SCOPED_TRACE(firstRun);
        WorldMap m({.firstRun = firstRun});
        m.h.Step(5);
        m.Tap(vk_c);  // while sliding in: nothing
        m.h.Step(2);
        EXPECT_TRUE(m.Flag("main_menu_open"));
        m.Run(45);
        m.Tap(vk_c);
        m.Run(120);
        EXPECT_EQ(m.Count("obj_main_menu"), firstRun ? 1u : 0u);
        EXPECT_EQ(m.Flag("mm_closed"), !firstRun);
    }
}

TEST(MainMenu, IdleCountdownReplaysTheIntro) {
    WorldMap m;
    m.Run(45);
    const int32_t menu = m.One("obj_main_menu");
    const auto timer = [&] { return real(m.h.Var(menu, "idle_timer")); };
    EXPECT_LT(timer(), 7200 - 40);
    m.Tap(vk_down);  // the move restarts the count
    EXPECT_GE(timer(), 7200 - 1);
    const double left = timer();
    m.h.Step(3);
    EXPECT_EQ(timer(), left - 3);
    m.h.Focus(false);
    m.h.Step(10);
    EXPECT_EQ(timer(), left - 3);
    m.h.Focus(true);
    m.h.CallBuiltin("variable_instance_set", {RValue(menu), str("idle_timer"), RValue(3.0)});
    m.h.Step(3);
    EXPECT_FALSE(m.Flag("main_menu_open"));
    EXPECT_TRUE(m.Flag("play_intro"));
    m.Run(120);
    EXPECT_EQ(m.Count("obj_fade_intro"), 0u);  // dark at last: the intro takes over
    EXPECT_EQ(m.Count("cs_intro"), 1u);
}

TEST(MainMenu, NoIdleCountdownOnAFirstStart) {
    WorldMap first({.firstRun = true});
    first.Run(50);
    EXPECT_EQ(first.Var("obj_main_menu", "idle_timer"), 7200);
}

// ---- World-map rules -------------------------------------------------------------------------

TEST(WorldMapRules, FirstStepRestoresTheMapState) {
    WorldMap m({.instances = {{50, 50, "obj_game_over"}}});
    m.Set("health_amt", RValue(2.0));
    m.Set("continues", RValue(1.0));
    m.Set("game_over", RValue(true));
    m.Set("scripted_cs_trigger", RValue(true));
    m.Set("world_unlocked_fairy_pool", str("1"));
    m.Set("world_unlocked_quenvelt", RValue(false));
    m.h.CallBuiltin("variable_instance_set",
                    {RValue(m.One("obj_controller")), str("new_variable_set"), RValue(false)});
    m.h.Step();
    EXPECT_EQ(m.Global("health_amt"), m.Global("max_health"));
    EXPECT_EQ(m.Global("continues"), 3);
    EXPECT_FALSE(m.Flag("game_over"));
    EXPECT_FALSE(m.Flag("scripted_cs_trigger"));
    EXPECT_EQ(m.Count("obj_game_over"), 0u);
    m.h.Step(3);
    const int32_t node = m.One("obj_world_fairy_pool");
    const int32_t controller = m.One("obj_controller");
    EXPECT_EQ(real(m.h.Var(node, "x")), real(m.h.Var(controller, "x")));
    EXPECT_EQ(real(m.h.Var(node, "depth")), 0);
    EXPECT_EQ(m.Count("obj_world_quenvelt"), 0u);
}

TEST(WorldMapRules, NoNodesWhileANewGameIsSetUp) {
    WorldMap fresh;
    fresh.Set("world_unlocked_fairy_pool", RValue(true));
    fresh.h.CallBuiltin("variable_instance_set",
                        {RValue(fresh.One("obj_controller")), str("new_variable_set"), RValue(true)});
    fresh.h.Step(2);
    EXPECT_EQ(fresh.Count("obj_world_fairy_pool"), 0u);
}

TEST(WorldMapRules, CursorFrozenWhileAFadeRuns) {
    for (const char* fade : {"obj_fade", "obj_fade_intro", "cs_intro", ""}) {
        SCOPED_TRACE(fade);
        WorldMap m({.press = false});
        m.Set("first_run_trigger", RValue(true));  // no menu opens
        if (*fade) {
            m.h.CallBuiltin("instance_create_depth",
                            {RValue(0.0), RValue(0.0), RValue(0.0), RValue(static_cast<double>(m.h.Object(fade)))});
        }
        m.h.Step();
        const std::vector<int32_t> cursors = m.h.Instances("obj_kaleth_cursor", true);
        ASSERT_EQ(cursors.size(), 1u);
        if (std::string(fade) == "cs_intro") {
            // The intro switches the cursor off with the rest of the world, so the controller
            // leaves it alone; once it is back while the intro runs, it is held still.
            EXPECT_TRUE(m.h.Instances("obj_kaleth_cursor").empty());
            m.h.CallBuiltin("instance_activate_all");
            m.h.Step();
        }
        EXPECT_EQ(truth(m.h.Var(cursors[0], "cursor_move")), *fade == '\0');
    }
}

// ---- Labels ----------------------------------------------------------------------------------

const gametest::DrawnText* Drawn(GameHarness& h, const std::string& text) {
    for (const gametest::DrawnText& t : h.Texts())
        if (t.text == text) return &t;
    return nullptr;
}

// The version: outlined (eight dark copies round it, then the white text) at the screen's lower
// right corner, 3 pixels in from both edges of the GUI, in every language.
void ExpectVersionInTheCorner(GameHarness& h) {
    std::vector<gametest::DrawnText> copies;
    for (const gametest::DrawnText& t : h.Texts())
        if (t.text == "v1.4.2") copies.push_back(t);
    ASSERT_EQ(copies.size(), 9u);
    const double right = real(h.CallBuiltin("display_get_gui_width")) - 3;
    const double bottom = real(h.CallBuiltin("display_get_gui_height")) - 3;
    for (size_t i = 0; i + 1 < copies.size(); ++i) {
        EXPECT_EQ(copies[i].colour, 0x101010u);
        EXPECT_FALSE(copies[i].x == right && copies[i].y == bottom) << "an outline copy under the text";
        EXPECT_LE(std::abs(copies[i].x - right), 1);
        EXPECT_LE(std::abs(copies[i].y - bottom), 1);
    }
    EXPECT_EQ(copies.back().colour, 0xFFFFFFu);
    EXPECT_EQ(copies.back().x, right);
    EXPECT_EQ(copies.back().y, bottom);
}

TEST(MenuLabels, ColoursAndPlaces) {
    for (const double lang : {0.0, 3.0}) {
        SCOPED_TRACE(lang);
        WorldMap m({.lang = lang});
        m.Run(45);
        m.h.Step();
        const std::string cont = inputtest::Text(m.h.GlobalValue("txt_m_continue"));
        const std::string load = inputtest::Text(m.h.GlobalValue("txt_loadgame"));
        const gametest::DrawnText* c = Drawn(m.h, cont);
        const gametest::DrawnText* l = Drawn(m.h, load);
        const gametest::DrawnText* o = Drawn(m.h, "Options");
        ASSERT_TRUE(c && l && o);
        EXPECT_EQ(c->colour, kHighlight);
        EXPECT_EQ(l->colour, kNormal);
        EXPECT_EQ(o->colour, kNormal);
        const double menuX = m.Var("obj_main_menu", "x");
        const gametest::DrawnText* title = Drawn(m.h, inputtest::Text(m.h.GlobalValue("txt_gametitle")));
        const gametest::DrawnText* heading = Drawn(m.h, inputtest::Text(m.h.GlobalValue("txt_game_menu")));
        ASSERT_TRUE(title && heading);
        EXPECT_EQ(title->colour, kGameTitle);
        EXPECT_EQ(title->x, menuX - 65 + (lang == 3 ? -35 : -12));
        EXPECT_EQ(heading->colour, kHeading);
        EXPECT_EQ(heading->x, menuX - 40);
        ExpectVersionInTheCorner(m.h);
        // A label with "#" draws on two lines; two items under the cursor are both lit.
        m.Set("txt_loadgame", str("Load#Game"));
        const int32_t item = m.One("obj_mm_load");
        m.h.CallBuiltin("variable_instance_set", {RValue(item), str("y"), m.h.Var(m.One("obj_mm_continue"), "y")});
        m.h.Step();
        const gametest::DrawnText* two = Drawn(m.h, "Load\r\nGame");
        ASSERT_TRUE(two);
        EXPECT_EQ(two->colour, kHighlight);
    }
}

TEST(MenuLabels, VersionTextInRussianAndItsEnd) {
    WorldMap m({.lang = 6});
    m.h.Step(2);
    ExpectVersionInTheCorner(m.h);
    m.h.CallBuiltin("instance_create_depth",
                    {RValue(0.0), RValue(0.0), RValue(0.0), RValue(static_cast<double>(asset::cs_intro))});
    m.h.Step();
    EXPECT_EQ(m.Count("version_bot"), 0u);
}

}  // namespace
}  // namespace menustest
