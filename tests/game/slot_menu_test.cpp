// The save and load menus' slots, the new game and hero mode, and the autosave, run through the
// controller on the real save files: which slot each choice and each arrival on the world map
// writes, and what it leaves alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/console.h"
#include "runtime/zsc.h"
#include "support/capture_console.h"

namespace slotmenutest {
namespace {

namespace fs = std::filesystem;
using gametest::GameHarness;
using gametest::GameSetup;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_down = 40, vk_v = 86, vk_z = 90;
constexpr const char* kAutosaveLine =
    "autosave: every save slot holds a game; nothing is saved until a slot is saved or loaded";

// Sections of an INI text: key -> value without quotes.
using Ini = std::map<std::string, std::map<std::string, std::string>>;
Ini ParseIni(const std::string& text) {
    Ini ini;
    std::string section, line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 1 && line.front() == '[') {
            section = line.substr(1, line.size() - 2);
            ini[section];
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        ini[section][line.substr(0, eq)] = value;
    }
    return ini;
}

// A slot section holding a game with `rubies` money.
std::string SlotText(const char* section, int rubies) {
    return std::string("[") + section + "]\r\ncontinues=\"3.000000\"\r\nrubies=\"" + std::to_string(rubies) +
           ".000000\"\r\nhmodeactive=\"0\"\r\n";
}

struct Start {
    std::string file;         // "savedata.ini"; empty: none
    const char* autosave = nullptr;  // the option, as the boot object leaves it; null: unset
    bool menu = true;         // the main menu opens on the first visit
    std::vector<gametest::ScenarioInstance> instances{};
};

// The world map, with the game's texts; a key pressed first so player 0 has the keyboard.
struct Map {
    GameHarness h;
    explicit Map(const Start& s) : h(Setup(s)) {
        h.CallScript("scr_font");
        h.CallScript("scr_game_text");
        if (!s.menu) Set("first_run_trigger", RValue(true));
        h.Press(vk_v);
    }
    static GameSetup Setup(const Start& s) {
        GameSetup setup;
        setup.startRoom = "main_menu";
        setup.audio = false;
        setup.rooms["main_menu"] = s.instances;
        setup.globals = {{"lang", RValue(0.0)}, {"font_type", RValue(1.0)}};
        if (s.autosave) setup.globals.push_back({"autosave", str(s.autosave)});
        if (!s.file.empty()) setup.saveFiles["savedata.ini"] = s.file;
        return setup;
    }
    void Set(const char* name, const RValue& v) { h.CallBuiltin("variable_global_set", {str(name), v}); }
    double Global(const char* name) { return real(h.GlobalValue(name)); }
    bool Flag(const char* name) { return truth(h.GlobalValue(name)); }
    size_t Count(const char* object) { return h.Instances(object).size(); }
    int32_t Controller() { return h.Instances("obj_controller").at(0); }
    void SetOwn(const char* name, const RValue& v) {
        h.CallBuiltin("variable_instance_set", {RValue(Controller()), str(name), v});
    }
    RValue Own(const char* name) { return h.Var(Controller(), name); }
    std::string Text() {
        std::ifstream in(h.SaveArea() + "/savedata.ini", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    Ini File() { return ParseIni(Text()); }
    void Tap(int32_t vk) {
        h.Hold(vk);
        h.Step(2);
        h.Release(vk);
        h.Step();
    }
    // Moves the menu cursor down `rows` rows, then confirms with jump.
    // Waits for a sub-menu to open and every row, the main menu's parked above the view among
    // them, to come to rest.
    void OpenedAndAtRest(const char* menu) {
        for (int i = 0; i < 120 && Count(menu) == 0; ++i) h.Step();
        ASSERT_EQ(Count(menu), 1u);
        h.Step(70);
    }
    void Choose(int rows) {
        for (int i = 0; i < rows; ++i) {
            Tap(vk_down);
            h.Step();
        }
        h.Step();
        Tap(vk_z);
    }
    // A choice made without the menu cursor: the value it would report, held while jump goes down
    // (with no menu open the controller clears it in every step).
    void Confirm(double select, bool save = false, bool load = false) {
        h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::obj_mm_select))});
        Set("save_menu", RValue(save));
        Set("load_menu", RValue(load));
        h.Hold(vk_z);
        for (int i = 0; i < 3; ++i) {
            if (i == 2) h.Release(vk_z);
            Set("menuSelect", RValue(select));
            h.Step();
        }
    }
    // Leaves the world map for another room and comes back.
    void Revisit() {
        h.CallBuiltin("room_goto", {RValue(static_cast<double>(h.Room("rm_room_6")))});
        h.Step(2);
        h.CallBuiltin("room_goto", {RValue(static_cast<double>(h.Room("main_menu")))});
        h.Step(2);
        ASSERT_EQ(h.CurrentRoom(), h.Room("main_menu"));
    }
    std::vector<std::string> AutosaveLines() {
        std::vector<std::string> lines;
        for (const std::string& l : h.DebugLines())
            if (l.rfind("autosave:", 0) == 0) lines.push_back(l);
        return lines;
    }
};

const std::string kOneSlot = "[options]\r\nlast_sslot=\"1.000000\"\r\n" + SlotText("game one", 11);
const std::string kThreeSlots = kOneSlot + SlotText("game two", 22) + SlotText("game three", 33);

// ---- The save and load menus ----------------------------------------------------------------

TEST(SlotMenu, SaveToSlotThreeWritesItAndGoesBackToTheMainMenu) {
    std::string file = kOneSlot + "[game three]\r\nhmodeactive=\"1\"\r\n";
    Map m({.file = file});
    ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
    m.h.Step(45);
    m.Choose(2);  // Continue, Load, Save
    for (int i = 0; i < 120 && m.Count("obj_save_menu") == 0; ++i) m.h.Step();
    ASSERT_EQ(m.Count("obj_save_menu"), 1u);
    EXPECT_TRUE(m.Flag("save_menu"));
    EXPECT_EQ(zsc::real(m.h.CallBuiltin("string_length", {m.h.CallBuiltin("ini_close")})), 0);  // none left open
    // While the rows slide in a choice does nothing.
    m.Set("menuSelect", RValue(16.0));
    m.Tap(vk_z);
    EXPECT_EQ(m.Text(), file);
    EXPECT_EQ(m.Count("obj_mm_select"), 1u);
    m.h.Step(70);
    const std::string three = inputtest::Text(m.h.GlobalValue("txt_game_three_hm"));
    m.Set("hero_mode", RValue(false));
    m.Set("rubie_amt", RValue(345.0));
    m.Choose(2);  // slot one, two, three
    const Ini ini = m.File();
    ASSERT_TRUE(ini.count("game three"));
    EXPECT_EQ(ini.at("game three").size(), 79u);
    EXPECT_EQ(ini.at("game three").at("rubies"), "345.000000");
    EXPECT_EQ(ini.at("game three").at("hmodeactive"), "0");
    EXPECT_EQ(ini.at("options").at("last_sslot"), "3.000000");
    EXPECT_EQ(ini.at("game one").size(), 3u);
    EXPECT_TRUE(m.Flag("menu_back"));
    EXPECT_TRUE(m.Flag("next_menu"));
    EXPECT_EQ(m.Count("obj_mm_select"), 0u);
    // The slot keeps the label it was made with while it leaves.
    bool shown = false;
    for (const gametest::DrawnText& t : m.h.Texts()) shown = shown || t.text == three;
    EXPECT_TRUE(shown);
    for (int i = 0; i < 150 && m.Count("obj_main_menu") == 0; ++i) m.h.Step();
    EXPECT_EQ(m.Count("obj_main_menu"), 1u);
    EXPECT_EQ(m.Count("obj_save_menu"), 0u);
    EXPECT_FALSE(m.Flag("save_menu"));
}

TEST(SlotMenu, LoadFromSlotTwoClosesTheMenusOntoTheWorldMap) {
    Map m({.file = kThreeSlots});  // the world map's creation code makes the cursor
    ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
    EXPECT_EQ(m.Global("rubie_amt"), 11);
    m.h.Step(45);
    m.Choose(1);  // Continue, Load
    m.OpenedAndAtRest("obj_load_menu");
    EXPECT_EQ(m.Count("obj_kaleth_cursor"), 0u);  // switched off while the menus are open
    const std::string before = m.Text();
    m.Choose(1);  // slot one, two
    EXPECT_EQ(m.Global("rubie_amt"), 22);
    EXPECT_FALSE(m.Flag("menu_control"));
    EXPECT_FALSE(m.Flag("main_menu_open"));
    EXPECT_TRUE(m.Flag("mm_closed"));
    EXPECT_EQ(m.Text(), before);  // a load writes nothing
    bool sawLoadMenuLeave = false;
    for (int i = 0; i < 150; ++i) {
        m.h.Step();
        ASSERT_EQ(m.Count("obj_main_menu"), 0u) << "step " << i;
        if (m.Count("obj_load_menu") == 1)
            sawLoadMenuLeave = sawLoadMenuLeave || real(m.h.Var(m.h.Instances("obj_load_menu")[0], "vspeed")) < 0;
    }
    EXPECT_TRUE(sawLoadMenuLeave);
    EXPECT_EQ(m.Count("par_menu"), 0u);
    EXPECT_EQ(m.Count("obj_kaleth_cursor"), 1u);
}

TEST(SlotMenu, SlotChoiceWaitsForTheNewGameAndSavesBeforeLoading) {
    struct Case {
        const char* name;
        bool newGameSetUp;
        bool save, load;
        double rubiesAfter;       // the global
        const char* slotRubies;   // "game two" in the file
    };
    const Case cases[] = {
        {"new game set up", true, true, true, 77, "22.000000"},
        {"save then load", false, true, true, 77, "77.000000"},
        {"load", false, false, true, 22, "22.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Map m({.file = kThreeSlots});
        m.h.Step(45);
        m.SetOwn("new_variable_set", RValue(c.newGameSetUp));
        m.Set("rubie_amt", RValue(77.0));
        m.Confirm(15, c.save, c.load);
        EXPECT_EQ(m.Global("rubie_amt"), c.rubiesAfter);
        EXPECT_EQ(m.File().at("game two").at("rubies"), c.slotRubies);
        EXPECT_EQ(truth(m.Own("menu_press")), !c.newGameSetUp);
    }
}

TEST(SlotMenu, ASaveThatCannotBeWrittenLeavesTheSlotWholeAndTheMenusGoOn) {
    Map m({.file = kThreeSlots});
    ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
    m.h.Step(45);
    // The new file cannot be put in place: a folder stands at its name.
    const fs::path blocker = fs::path(m.h.SaveArea()) / ".savedata.ini.zanther-new";
    fs::create_directories(blocker / "held");
    m.Set("rubie_amt", RValue(99.0));
    testsupport::CaptureConsole console;  // the file layer reports on the debug console
    tagIConsole* const saved = g_DebugConsole;
    g_DebugConsole = &console;
    m.Confirm(16, true, false);
    g_DebugConsole = saved;
    EXPECT_EQ(m.Text(), kThreeSlots);
    const std::string file = m.h.SaveArea() + "/savedata.ini";
    std::vector<std::string> failures;
    for (const std::string& line : console.lines)
        if (line.rfind("Failed", 0) == 0) failures.push_back(line);
    EXPECT_EQ(failures, std::vector<std::string>{"Failed to write file '" + file + "': cannot name the new " + file +
                                                 ": File exists\n"});
    for (int i = 0; i < 150 && m.Count("obj_main_menu") == 0; ++i) m.h.Step();
    ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
    EXPECT_EQ(m.Count("obj_main_menu"), 1u);
    EXPECT_EQ(m.Text(), kThreeSlots);
}

// ---- New game and hero mode -----------------------------------------------------------------

TEST(NewGame, YesResetsTheGameAndLeadsToTheIntro) {
    Map m({.file = kOneSlot});  // the world map's creation code makes the cursor
    ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
    m.h.Step(45);
    m.Choose(3);  // Continue, Load, Save, New
    m.OpenedAndAtRest("obj_newgame_menu");
    EXPECT_EQ(m.Global("menuSelect"), 17);
    m.h.CallBuiltin("instance_create_depth", {RValue(80.0), RValue(80.0), RValue(-10.0),
                                              RValue(static_cast<double>(asset::obj_kaleth_cursor))});
    m.Set("rubie_amt", RValue(50.0));
    m.Set("hero_mode", RValue(true));
    m.Set("m_main_menu", RValue(7.0));  // no audio: no streams
    m.Set("music", RValue(-1.0));
    m.h.Step();
    m.Tap(vk_z);
    EXPECT_EQ(m.Count("obj_mm_select"), 0u);
    EXPECT_EQ(m.Count("obj_kaleth_cursor"), 0u);
    EXPECT_EQ(m.h.Instances("obj_kaleth_cursor", true).size(), 1u);  // the switched-off one stays
    EXPECT_EQ(m.Global("rubie_amt"), 0);
    EXPECT_FALSE(m.Flag("hero_mode"));
    EXPECT_TRUE(truth(m.Own("new_variable_set")));
    EXPECT_TRUE(m.Flag("play_intro"));
    EXPECT_TRUE(m.Flag("menu_back"));
    EXPECT_FALSE(m.Flag("main_menu_open"));
    EXPECT_TRUE(m.Flag("mm_closed"));
    EXPECT_FALSE(m.Flag("menu_control"));
    EXPECT_EQ(m.Global("music"), 7);
    for (int i = 0; i < 150; ++i) m.h.Step();
    EXPECT_EQ(m.Count("par_menu"), 0u);
    EXPECT_EQ(m.Count("obj_fade_intro"), 0u);  // dark at last: the intro takes over
    EXPECT_EQ(m.Count("cs_intro"), 1u);
    EXPECT_EQ(m.File().at("game one").size(), 3u);  // nothing saved
}

TEST(NewGame, HeroModeAfterTheResetUnlessAGameIsSetUpOrTheIntroRuns) {
    struct Case {
        const char* name;
        bool newGameSetUp;
        bool intro;
        bool reset;  // default_variables ran and hero mode was set
        bool started;  // play_intro and the menu globals set
    };
    const Case cases[] = {
        {"fresh", false, false, true, true},
        {"set up already", true, false, false, true},
        {"intro running", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Map m({.file = kOneSlot});  // the world map's creation code makes the cursor
        m.h.Step(45);
        m.h.CallBuiltin("instance_activate_all");
        ASSERT_EQ(m.Count("obj_kaleth_cursor"), 1u);
        if (c.intro)
            m.h.CallBuiltin("instance_create_depth", {RValue(0.0), RValue(0.0), RValue(0.0),
                                                      RValue(static_cast<double>(asset::cs_intro))});
        m.SetOwn("new_variable_set", RValue(c.newGameSetUp));
        m.Set("rubie_amt", RValue(50.0));
        m.Set("hero_mode", RValue(false));
        m.Set("play_intro", RValue(false));
        m.Confirm(19);
        EXPECT_EQ(m.Count("obj_kaleth_cursor"), 0u);
        EXPECT_EQ(m.Global("rubie_amt"), c.reset ? 0 : 50);
        EXPECT_EQ(m.Flag("hero_mode"), c.reset);
        EXPECT_EQ(m.Flag("play_intro"), c.started);
        EXPECT_EQ(m.Flag("mm_closed"), c.started);
    }
}

// ---- Autosave -------------------------------------------------------------------------------

TEST(Autosave, OncePerVisitWhileTheOptionIsOn) {
    for (const char* option : {"1", "0"}) {
        SCOPED_TRACE(option);
        const bool on = *option == '1';
        Map m({.file = kOneSlot, .autosave = option, .menu = false});
        ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
        EXPECT_EQ(m.File().at("game one").size(), on ? 79u : 3u);
        EXPECT_EQ(m.File().at("game one").at("rubies"), "11.000000");
        m.Set("rubie_amt", RValue(12.0));
        m.h.Step(10);
        EXPECT_EQ(m.File().at("game one").at("rubies"), "11.000000");
        m.Revisit();
        EXPECT_EQ(m.File().at("game one").at("rubies"), on ? "12.000000" : "11.000000");
        m.Set("rubie_amt", RValue(13.0));
        m.h.Step(10);
        EXPECT_EQ(m.File().at("game one").at("rubies"), on ? "12.000000" : "11.000000");
    }
}

TEST(Autosave, TurnedOnInTheOptionsSavesInTheSameStep) {
    Map m({.file = kOneSlot, .autosave = "0"});
    m.h.Step(3);
    m.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::obj_mm_select))});
    m.Set("menuSelect", RValue(18.0));
    m.h.Hold(vk_z);
    bool toggled = false;
    for (int i = 0; i < 4 && !toggled; ++i) {
        m.h.Step();
        const Ini ini = m.File();
        toggled = ini.at("options").count("autosave") == 1;
        EXPECT_EQ(ini.at("game one").size(), toggled ? 79u : 3u) << "step " << i;
    }
    EXPECT_TRUE(toggled);
    m.h.Release(vk_z);
}

TEST(Autosave, WritesTheSlotOfTheGameInPlay) {
    enum Act { Visit, NewGame, IntroStarts, LoadTwo, SaveTwo, SaveThree };
    struct History {
        const char* name;
        std::string file;
        std::vector<Act> acts;  // each followed by a new amount of money
        const char* written;    // the slot holding the last amount, or "" for none
        const char* lastSlot;   // "last_sslot" at the end
        size_t lines;           // autosave debug lines
    };
    const std::string oneAndThree = kOneSlot + SlotText("game three", 33);
    const History histories[] = {
        {"first run", "", {}, "game one", "1.000000", 0},
        {"after loading slot two", kThreeSlots, {LoadTwo, Visit}, "game two", "2.000000", 0},
        {"after saving slot three", kThreeSlots, {SaveThree, Visit}, "game three", "3.000000", 0},
        {"new game, slot two free", oneAndThree, {NewGame, Visit, Visit}, "game two", "2.000000", 0},
        {"new game, no slot free", kThreeSlots, {NewGame, Visit, Visit}, "", "1.000000", 1},
        {"new game, no slot free, then a save", kThreeSlots, {NewGame, Visit, IntroStarts, SaveTwo, Visit}, "game two", "2.000000", 1},
    };
    for (const History& history : histories) {
        SCOPED_TRACE(history.name);
        Map m({.file = history.file, .autosave = "1", .menu = false});
        ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
        const Ini start = m.File();
        int money = 100;
        m.Set("rubie_amt", RValue(static_cast<double>(money)));
        for (const Act act : history.acts) {
            switch (act) {
                case Visit: m.Revisit(); break;
                case NewGame: m.Confirm(17); break;
                case IntroStarts:  // what the intro does when it begins
                    m.SetOwn("new_variable_set", RValue(false));
                    m.Set("play_intro", RValue(false));
                    break;
                case LoadTwo: m.Confirm(15, false, true); break;
                case SaveTwo: m.Confirm(15, true, false); break;
                case SaveThree: m.Confirm(16, true, false); break;
            }
            m.h.Step(5);
            m.Set("rubie_amt", RValue(static_cast<double>(++money)));
        }
        const Ini end = m.File();
        const std::string last = std::to_string(money - 1) + ".000000";
        for (const char* slot : {"game one", "game two", "game three"}) {
            SCOPED_TRACE(slot);
            if (slot == std::string(history.written)) {
                ASSERT_TRUE(end.count(slot));
                EXPECT_EQ(end.at(slot).size(), 79u);
                EXPECT_EQ(end.at(slot).at("rubies"), history.acts.empty() ? "0.000000" : last);  // a first run: the new game
            } else if (start.count(slot)) {
                EXPECT_EQ(end.at(slot), start.at(slot));  // every key as it was
            } else {
                EXPECT_FALSE(end.count(slot));
            }
        }
        EXPECT_EQ(end.at("options").at("last_sslot"), history.lastSlot);
        EXPECT_EQ(m.AutosaveLines(), std::vector<std::string>(history.lines, kAutosaveLine));
    }
}

}  // namespace
}  // namespace slotmenutest

