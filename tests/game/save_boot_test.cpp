// The save-data file, the three slots, the new-game state, the boot object and the room music
// streams, run in the game harness on the real INI files, audio core and window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/save_data.h"
#include "game_assets.h"
#include "runtime/function_table.h"
#include "runtime/zsc.h"
#include "support/capture_console.h"

// Makes the new-game script callable directly from the test event below, with the instance running
// the event as its caller.
ZSC_DECLARE_SCRIPT(default_variables);

namespace {

namespace fs = std::filesystem;
using gametest::GameHarness;
using gametest::GameSetup;

// Runs the new-game script as the instance's own call (its User 0 event).
ZSC_EVENT(gametest_newgame, Other, 10) { script(zsc_Script_default_variables); }

std::string Text(const RValue& v) { return inputtest::Text(v); }

// Binary mode keeps the carriage returns, so contents can be compared byte for byte. A file that
// cannot be opened gives an empty string and no error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sections of an INI text with their keys (value without quotes) and how many key lines each has.
struct Ini {
    // Section name, then key, then value. A key given twice in a section keeps its last value
    // here.
    std::map<std::string, std::map<std::string, std::string>> keys;
    // Counts key lines with repeats included. When it equals the number of keys in the section, no
    // key was written twice.
    std::map<std::string, int> lines;
};
// A small reader of its own, so that the checks on written files do not lean on the game's INI
// code. Lines without an equals sign are dropped, and a section shows up only once it has a key.
Ini ParseIni(const std::string& text) {
    Ini ini;
    std::string section, line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        // getline stops at the line feed and leaves the carriage return of a Windows line ending.
        // Without this step the value's closing quote would not be the last character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 1 && line.front() == '[') {
            // Drops the first and last characters, so "[game two]" becomes "game two".
            section = line.substr(1, line.size() - 2);
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them. Spaces inside a
        // key, as in "wunlock quenvelt", are kept.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        ini.keys[section][line.substr(0, eq)] = value;
        ++ini.lines[section];
    }
    return ini;
}

// The stream globals in the order they are made.
std::vector<std::string> MusicGlobals() {
    // Each area with its number of map streams; 0 stands for an area with one stream and no map
    // number. The counts add up to 75, and with fairy_pool's single stream and the main menu that
    // makes 77 names.
    const std::pair<const char*, int> areas[] = {
        {"quenvelt", 4},      {"tuvo_belko", 3},     {"virstenna_palace", 11}, {"kelsibor_cave", 2},
        {"fairy_pool", 0},    {"tressomar_ship", 4}, {"ruvelle_forest", 2},    {"salvenor", 4},
        {"pirthel_forest", 3}, {"maldoviq_palace", 9}, {"ferrowyn", 13},        {"shrine_of_brellin", 3},
        {"lumarec_lake", 10}, {"ostrevane_tower", 4}, {"cendrollo_swamp", 3}};
    std::vector<std::string> names{"m_main_menu"};
    for (const auto& [area, maps] : areas) {
        if (maps == 0) names.push_back(std::string("m_") + area);
        for (int m = 1; m <= maps; ++m) names.push_back(std::string("m_") + area + "_map" + std::to_string(m));
    }
    return names;
}

// Matches whole lines, not parts of them.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The boot room without its boot object: the slot tests call the scripts themselves.
GameSetup SlotSetup() {
    // The list for rm_boot leaves the boot object out and places a single obj_win_arrow, which
    // serves as a carrier for the test's event.
    GameSetup setup;
    setup.startRoom = "rm_boot";
    setup.rooms["rm_boot"] = {{0, 0, "obj_win_arrow"}};
    // Adds User Event 0 (Other, number 10) to obj_win_arrow and points it at the test event above.
    // A test can then run the new-game script with that instance as the caller, through event_user
    // with 0.
    setup.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects)
            if (o.index == asset::obj_win_arrow)
                o.events.push_back({gamedata::EV_OTHER, 10, "zsc_Object_gametest_newgame_Other_10"});
    };
    return setup;
}

// ---- the boot object ----

TEST(BootObject, FreshInstallReadsDefaultsAndWritesNoFile) {
    GameSetup setup;
    setup.startRoom = "rm_boot";
    setup.audio = false;
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    // These options stay text even when they come from defaults, so both the kind and the exact
    // characters are checked. A number 1 in place of "1" would fail.
    const std::pair<const char*, const char*> texts[] = {
        {"camera_changed", "0"}, {"widescreen", "0"},      {"quorvane", "0"},         {"skip_intro", "0"},
        {"extras_unlocked", "0"}, {"hero_mode_unlocked", "0"}, {"cheats_unlocked", "0"}, {"autosave", "1"},
        {"subtitles_enabled", "1"}, {"rumble_enabled", "1"}};
    for (const auto& [name, text] : texts) {
        const RValue v = h.GlobalValue(name);
        EXPECT_EQ(v.Kind(), KIND_STRING) << name;
        EXPECT_EQ(Text(v), text) << name;
    }
    // Unlike the options above, these three are turned into numbers on reading.
    for (const char* name : {"window_scale", "character", "game_beaten"})
        EXPECT_EQ(h.GlobalValue(name).Kind(), KIND_REAL) << name;
    EXPECT_EQ(zsc::real(h.GlobalValue("window_scale")), 1);
    EXPECT_EQ(zsc::real(h.GlobalValue("character")), 0);
    EXPECT_EQ(zsc::real(h.GlobalValue("game_beaten")), 0);
    EXPECT_TRUE(zsc::truth(h.CallBuiltin("surface_get_depth_disable")));
    // With audio off no stream is made: every stream global exists and holds undefined.
    for (const std::string& name : MusicGlobals())
        EXPECT_EQ(h.GlobalValue(name).Kind(), KIND_UNDEFINED) << name;
    // Runs past the thirtieth step, in which the boot object hands over, so a file written during
    // the hand-over would be noticed as well.
    h.Step(31);
    // Both places a save file can be read from are checked: the save folder and the folder of the
    // program.
    EXPECT_FALSE(fs::exists(fs::path(h.SaveArea()) / game::kSaveFile));
    EXPECT_FALSE(fs::exists(fs::path(h.ProgramFolder()) / game::kSaveFile));
}

TEST(BootObject, AspectSetsViewWindowAndSurface) {
    // The expected sizes for one set of options. Wide gives 428 for view, port and window alike,
    // and it wins when aspect is set too. Aspect alone keeps the 384 view but narrows port and
    // window to 320, which is 4:3 against a height of 240.
    struct Case {
        const char* options;
        int viewWidth, portWidth, portHeight, width;
    };
    // The room's view is 384 x 240 on a 768 x 480 port; 4:3 leaves the camera and port height.
    const Case cases[] = {
        {"", 384, 384, 240, 384},
        {"wide=\"1\"\r\n", 428, 428, 240, 428},
        {"wide=\"1\"\r\naspect=\"1\"\r\n", 428, 428, 240, 428},
        {"aspect=\"1\"\r\n", 384, 320, 480, 320},
        {"aspect=\"1\"\r\nwindow_scale=\"3\"\r\n", 384, 320, 480, 320},  // the scale is the controller's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        GameSetup setup;
        setup.startRoom = "rm_boot";
        setup.audio = false;
        // Full screen is switched off in every case, because the window's own width and height are
        // what is measured. The case's options follow in the same section.
        setup.saveFiles[game::kSaveFile] = std::string("[options]\r\nfullscreen=\"0\"\r\n") + c.options;
        // The boot object alone: the controller's Step, which runs after it, sizes everything again.
        setup.edit = [](assets::AssetTable& t) {
            // Only the Step events are taken from the controller; its other events stay and still
            // run.
            for (assets::ObjectRow& o : t.objects)
                if (o.index == asset::obj_controller)
                    std::erase_if(o.events, [](const auto& e) { return e.type == gamedata::EV_STEP; });
        };
        GameHarness h(setup);
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        h.Step(5);
        EXPECT_EQ(h.ViewCamera().width, c.viewWidth);
        EXPECT_EQ(h.ViewCamera().height, 240);
        EXPECT_EQ(zsc::real(h.CallBuiltin("view_get_wport", {RValue(0)})), c.portWidth);
        EXPECT_EQ(zsc::real(h.CallBuiltin("view_get_hport", {RValue(0)})), c.portHeight);
        // The window and the drawing surface follow the port's width but keep a height of 240,
        // even where the port is 480 high.
        EXPECT_EQ(h.WindowWidth(), c.width);
        EXPECT_EQ(h.WindowHeight(), 240);
        EXPECT_EQ(h.SurfaceWidth(), c.width);
        EXPECT_EQ(h.SurfaceHeight(), 240);
        EXPECT_FALSE(h.FullScreen());
    }
}

// Counts window_set_fullscreen(true) calls.
int s_fullscreenCalls = 0;
// The real builtin. CountFullscreen forwards to it, and the test puts it back into the function
// table at the end of each case.
BuiltinFunction s_setFullscreen = nullptr;
// Stands in for window_set_fullscreen. It counts only calls with one true argument, then passes
// every call on, so the game behaves as it would without the counter. s_setFullscreen has to be
// filled in before this function is put into the table.
void CountFullscreen(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    if (argc == 1 && zsc::truth(args[0])) ++s_fullscreenCalls;
    s_setFullscreen(result, self, other, argc, args);
}

TEST(BootObject, FullScreenEveryStepAndOneHandOverInTheThirtiethStep) {
    // dy and depth describe the instance made at the hand-over, with dy relative to the loader's
    // y. The loader stands at y 100, so -20 means the logo appears at 80.
    struct Case {
        const char* options;
        int fullscreenCalls;
        const char* created;
        int dy, depth;
    };
    const Case cases[] = {
        {"", 30, "cs_qubrim_logo", -20, 0},
        {"fullscreen=\"1\"\r\n", 30, "cs_qubrim_logo", -20, 0},
        {"fullscreen=\"0\"\r\nintro_skip=\"1\"\r\n", 0, "obj_fade_opening", 0, -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        GameSetup setup;
        setup.startRoom = "rm_boot";
        setup.audio = false;
        // Replaces the room's contents with the controller and the loader at a known point, so the
        // position of the created instance can be checked as 40 and 100 plus dy.
        setup.rooms["rm_boot"] = {{40, 100, "obj_controller"}, {40, 100, "sprite_loader"}};
        setup.saveFiles[game::kSaveFile] = std::string("[options]\r\n") + c.options;
        GameHarness h(setup);
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        int32_t id = -1;
        // Looks up the real function before it is replaced. Done the other way round, the lookup
        // would return the counter, which would then call itself without end.
        ASSERT_TRUE(Function_Find("window_set_fullscreen", &id));
        BuiltinFunctionEntry* entry = nullptr;
        int32_t count = 0;
        Function_GetEntry(id, &entry, &s_setFullscreen, &count);
        Function_Replace("window_set_fullscreen", &CountFullscreen);
        // Counting starts here, after the game has started, so calls made while the harness was
        // being built are left out.
        s_fullscreenCalls = 0;
        // Stops one step short: the loader must still be there and neither follow-up object may
        // exist yet. The next single step does the hand-over.
        h.Step(29);
        EXPECT_EQ(h.Instances("sprite_loader").size(), 1u);
        EXPECT_TRUE(h.Instances("cs_qubrim_logo").empty());
        EXPECT_TRUE(h.Instances("obj_fade_opening").empty());
        h.Step();
        EXPECT_TRUE(h.Instances("sprite_loader").empty());
        // Five more steps make 35 in all. The expected count stays at 30 and one follow-up object
        // is found, so neither the calls nor the hand-over go on after the loader is gone.
        h.Step(5);
        // Restored before the ASSERT below, which may leave the test early. A counter left in the
        // table would be taken for the real function by the next case's lookup.
        Function_Replace("window_set_fullscreen", s_setFullscreen);
        EXPECT_EQ(s_fullscreenCalls, c.fullscreenCalls);
        // The two kinds are counted together, so a start that made both, or the wrong one beside
        // the right one, fails.
        EXPECT_EQ(h.Instances("cs_qubrim_logo").size() + h.Instances("obj_fade_opening").size(), 1u);
        const std::vector<int32_t> made = h.Instances(c.created);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(zsc::real(h.Var(made[0], "x")), 40);
        EXPECT_EQ(zsc::real(h.Var(made[0], "y")), 100 + c.dy);
        EXPECT_EQ(zsc::real(h.Var(made[0], "depth")), c.depth);
    }
}

TEST(BootObject, UnreadableFlagTextIsTakenAsZeroWithOneLine) {
    GameSetup setup;
    setup.startRoom = "rm_boot";
    setup.audio = false;
    // Only autosave's "yes" cannot be read as a flag. "FALSE", "1.000000" and "True" can, and they
    // keep their spelling. character is a number key, so its "two" becomes 0.
    setup.saveFiles[game::kSaveFile] =
        "[options]\r\nautosave=\"yes\"\r\nsubtitles=\"FALSE\"\r\nvibration=\"1.000000\"\r\ncharacter=\"two\"\r\n"
        "[extras]\r\nhmode=\"True\"\r\n";
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const std::vector<std::string> lines = h.TakeDebugLines();
    EXPECT_TRUE(HasLine(lines, "savedata.ini: [options] \"autosave\" holds \"yes\", neither a number nor true or false: "
                               "read as \"0\""));
    // Counts the lines that start with the file's name. One in all means that the readable flags
    // and the unreadable character key are passed over in silence.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("savedata.ini", 0) == 0; }), 1);
    EXPECT_EQ(Text(h.GlobalValue("autosave")), "0");
    EXPECT_EQ(Text(h.GlobalValue("subtitles_enabled")), "FALSE");
    EXPECT_EQ(Text(h.GlobalValue("hero_mode_unlocked")), "True");
    EXPECT_EQ(zsc::real(h.GlobalValue("character")), 0);  // a number key whose text is no number
    const RValue t(true);
    const RValue rumble = h.GlobalValue("rumble_enabled");
    // A flag kept as text still compares equal to true: "1.000000" here and "True" in the next
    // check.
    EXPECT_TRUE(rumble == t);
    EXPECT_TRUE(h.GlobalValue("hero_mode_unlocked") == t);
    h.Step(31);
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

// ---- music streams ----

TEST(MusicStreams, OneStreamPerRoomInOrderAndMinusOneForAMissingFile) {
    GameSetup setup;
    setup.startRoom = "rm_boot";
    setup.music = true;
    setup.musicMissing = {"virstenna_palace_map10"};
    // The audio layer reports on the debug console.
    testsupport::CaptureConsole console;
    // The streams are made while the harness starts, so the console is swapped just around its
    // construction. It is put back before the first ASSERT, since an early return would leave the
    // global pointer aimed at a destroyed local.
    tagIConsole* const saved = g_DebugConsole;
    g_DebugConsole = &console;
    GameHarness h(setup);
    g_DebugConsole = saved;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const std::vector<std::string> names = MusicGlobals();
    ASSERT_EQ(names.size(), 77u);
    // Each id must be larger than the one before, which shows that the streams were made in the
    // order of the names. The missing file gives -1 and is skipped without touching this value.
    double last = 0;
    for (const std::string& name : names) {
        const double id = zsc::real(h.GlobalValue(name));
        if (name == "m_virstenna_palace_map10") {
            EXPECT_EQ(id, -1);
            continue;
        }
        EXPECT_GE(id, 300000) << name;
        EXPECT_GT(id, last) << name;
        last = id;
    }
    std::vector<std::string> lines;
    // Keeps only the reports about making streams, so other audio messages do not disturb the
    // comparison.
    for (const std::string& line : console.lines)
        if (line.find("audio_create_stream") != std::string::npos) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"audio_create_stream : could not file file 'music/m_virstenna_palace_map10.ogg'\n"}));
}

// ---- slots ----

TEST(SaveSlots, NewGameSavedToSlotTwoWritesEveryKeyAndLastSlot) {
    // A file beside the game is read when the save folder has none; the write goes to the save folder.
    const std::string shipped =
        "[options]\r\naspect=\"1\"\r\nlast_sslot=\"3.000000\"\r\n[game one]\r\ncontinues=\"7.000000\"\r\n";
    // The boot object is absent, so the file's contents reach the save folder through the save
    // script alone.
    GameSetup setup = SlotSetup();
    setup.programFiles[game::kSaveFile] = shipped;
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.CallScript("default_variables");
    h.CallScript("gametwo_save");
    const Ini ini = ParseIni(ReadFile(fs::path(h.SaveArea()) / game::kSaveFile));
    ASSERT_EQ(ini.keys.count("game two"), 1u);
    // 79 key lines and 79 different keys together show that nothing was written twice.
    EXPECT_EQ(ini.lines.at("game two"), 79);
    EXPECT_EQ(ini.keys.at("game two").size(), 79u);
    // Shows the two ways of writing: number keys get six decimals, as in "289.000000", while flags
    // and health_cap are plain text, as in "0" and "309".
    const std::pair<const char*, const char*> expected[] = {
        {"continues", "3.000000"},     {"cursor_spawn_x", "289.000000"}, {"cursor_spawn_y", "65.000000"},
        {"wunlock ostrevane", "0"},    {"wunlock kelsibr_cave", "0"},    {"health_cap", "309"},
        {"health_amt", "6.000000"},    {"rubies", "0.000000"},           {"inv_select", "0.000000"},
        {"ilock_tavq", "0"},           {"tuvo_belko_3_key", "0"},        {"hmodeactive", "0"},
        {"vorlisk_dead", "0"},         {"varkhelm_dead", "0"}};
    for (const auto& [key, value] : expected) {
        ASSERT_EQ(ini.keys.at("game two").count(key), 1u) << key;
        EXPECT_EQ(ini.keys.at("game two").at(key), value) << key;
    }
    // The save starts from what the shipped file held. aspect and the section of slot one are
    // carried over, and last_sslot alone changes, from 3 to 2.
    EXPECT_EQ(ini.keys.at("options"), (std::map<std::string, std::string>{{"aspect", "1"}, {"last_sslot", "2.000000"}}));
    EXPECT_EQ(ini.keys.at("game one"), (std::map<std::string, std::string>{{"continues", "7.000000"}}));
    // The copy beside the program is only read, and its bytes stay the same.
    EXPECT_EQ(ReadFile(fs::path(h.ProgramFolder()) / game::kSaveFile), shipped);
}

TEST(SaveSlots, EverySlotRoundTripsAllGlobals) {
    // Fixes the shape of the game's table: 79 keys, 14 of them numbers. Adding or retyping a key
    // fails here first and shows that the tests below need the same change.
    size_t numbers = 0;
    for (size_t i = 0; i < game::kSlotKeyCount; ++i) numbers += game::kSlotKeys[i].form == game::Form::R;
    ASSERT_EQ(game::kSlotKeyCount, 79u);
    ASSERT_EQ(numbers, 14u);
    for (int slot = 1; slot <= 3; ++slot) {
        const char* names[] = {"one", "two", "three"};
        const std::string n = names[slot - 1];
        SCOPED_TRACE(n);
        GameHarness h(SlotSetup());
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        // Kept to show later that a load does not change rooms by itself.
        const int32_t room = h.CurrentRoom();
        // Distinct values off their defaults: numbers 100 up, flags true, the heart bar 312.
        const auto set = [&](const char* name, const RValue& v) { h.CallBuiltin("variable_global_set", {zsc::str(name), v}); };
        // A number's value comes from its place in the table, so one loaded into the wrong global
        // is noticed. The flags all share true; the tests built on kFileKeys give each of them a
        // value of its own.
        for (size_t i = 0; i < game::kSlotKeyCount; ++i) {
            const game::SlotKey& k = game::kSlotKeys[i];
            if (k.form == game::Form::R)
                set(k.global.name, RValue(100.0 + static_cast<double>(i)));
            else if (std::string(k.key) == "health_cap")
                set(k.global.name, RValue(312.0));
            else
                set(k.global.name, RValue(true));
        }
        h.CallScript("game" + n + "_save");
        // Another slot saved after it: a load never changes the slot saved last.
        h.CallScript(slot == 1 ? "gametwo_save" : "gameone_save");
        // Puts the globals back to the new-game state, so the values found after the load must
        // have come from the file. last_item is changed as well; it is no slot key, yet a load
        // sets it to 478.
        h.CallScript("default_variables");
        set("last_item", RValue(5.0));
        const fs::path file = fs::path(h.SaveArea()) / game::kSaveFile;
        const std::string before = ReadFile(file);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // Writing a new file and renaming it over the old one would keep the text but change the
        // inode. Checking both shows that the load did not write at all.
        const ino_t inode = st.st_ino;

        h.CallScript("game" + n + "_load");
        // Flags went in as true and come back as the text "1", which must still equal both true
        // and 1. health_cap is text too, while the numbers return as numbers.
        for (size_t i = 0; i < game::kSlotKeyCount; ++i) {
            const game::SlotKey& k = game::kSlotKeys[i];
            const RValue v = h.GlobalValue(k.global.name);
            if (k.form == game::Form::R) {
                EXPECT_EQ(zsc::real(v), 100.0 + static_cast<double>(i)) << k.key;
            } else if (std::string(k.key) == "health_cap") {
                EXPECT_EQ(Text(v), "312");
            } else {
                EXPECT_EQ(Text(v), "1") << k.key;
                EXPECT_TRUE(v == RValue(true)) << k.key;
                EXPECT_TRUE(v == RValue(1.0)) << k.key;
            }
        }
        EXPECT_EQ(zsc::real(h.GlobalValue("last_item")), 478);
        EXPECT_EQ(h.CurrentRoom(), room);
        EXPECT_EQ(ReadFile(file), before);
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, inode);
        // The slot saved last is two when slot one is under test and one otherwise. It still
        // stands after the load, because the text compared is the same before and after.
        EXPECT_EQ(ParseIni(before).keys.at("options").at("last_sslot"), slot == 1 ? "2.000000" : "1.000000");
        // What a load gave is saved again unchanged.
        h.CallScript("game" + n + "_save");
        const std::string section = "game " + n;
        // The flags are saved from text this time and from booleans the first time. Both must give
        // the same section.
        EXPECT_EQ(ParseIni(ReadFile(file)).keys.at(section), ParseIni(before).keys.at(section));
    }
}

// The 79 slot keys as every file the game ever wrote spells them, with their globals; true for
// the keys kept as numbers. Written out here, not taken from the game's table, so that a key
// respelled in the game's table shows up as a file that no longer loads.
struct FileKey {
    // The name in the file, which can differ from the global's, as with "rubies" and rubie_amt.
    // Existing files depend on this exact spelling, odd ones such as "wunlock kelsibr_cave"
    // included.
    const char* key;
    const char* global;
    bool number;
};
// A row's position matters, because OwnValue builds the test value from it.
const FileKey kFileKeys[] = {
    {"continues", "continues", true},
    {"cursor_spawn_x", "cursor_spawn_x", true},
    {"cursor_spawn_y", "cursor_spawn_y", true},
    {"wunlock ostrevane", "world_unlocked_ostrevane_tower", false},
    {"wunlock quenvelt", "world_unlocked_quenvelt", false},
    {"wunlock lumarec_lake", "world_unlocked_lumarec_lake", false},
    {"wunlock maldoviq_palace", "world_unlocked_maldoviq_palace", false},
    {"wunlock cendrollo_swamp", "world_unlocked_cendrollo_swamp", false},
    {"wunlock ruvelle_forest", "world_unlocked_ruvelle_forest", false},
    {"wunlock fairy_pool", "world_unlocked_fairy_pool", false},
    {"wunlock tressomar_ship", "world_unlocked_tressomar_ship", false},
    {"wunlock shrine_of_brellin", "world_unlocked_shrine_of_brellin", false},
    {"wunlock kelsibr_cave", "world_unlocked_kelsibor_cave", false},
    {"wunlock virstenna_palace", "world_unlocked_virstenna_palace", false},
    {"wunlock pirthel_forest", "world_unlocked_pirthel_forest", false},
    {"inv_select", "invSelect", true},
    {"lifeup", "lifeup", true},
    {"health_cap", "health_cap", false},
    {"health_amt", "health_amt", true},
    {"max_health", "max_health", true},
    {"rubies", "rubie_amt", true},
    {"swordtype", "swordtype", true},
    {"shieldtype", "shieldtype", true},
    {"lanterntype", "lanterntype", true},
    {"canteen_full", "canteen_full", false},
    {"lampoil_amt", "lampoil_amt", true},
    {"rope_amt", "rope_amt", true},
    {"bomb_amt", "bomb_amt", true},
    {"ilock_gs", "item_unlocked_green_shroud", false},
    {"ilock_cloak", "item_unlocked_cloak", false},
    {"ilock_he", "item_unlocked_haldrevin_egg", false},
    {"ilock_flute", "item_unlocked_flute", false},
    {"ilock_spore", "item_unlocked_ruvelle_spore", false},
    {"ilock_pg", "item_unlocked_power_glove", false},
    {"ilock_fd", "item_unlocked_fairy_dust", false},
    {"ilock_hf", "item_unlocked_haldrevin_feather", false},
    {"ilock_mc", "item_unlocked_magic_cape", false},
    {"have_bread", "have_bread", false},
    {"ilock_canteen", "item_unlocked_canteen", false},
    {"ilock_hc", "item_unlocked_heat_crystal", false},
    {"ilock_magic_cloak", "item_unlocked_magic_cloak", false},
    {"ilock_tavq", "item_unlocked_wand_of_brellin", false},
    {"script_fisherman", "free_fisherman", false},
    {"script_prastevin", "prastevin_capture", false},
    {"witches_dead", "witches_dead", false},
    {"quelmancer_dead", "quelmancer_dead", false},
    {"druvane_dead", "druvane_dead", false},
    {"vorlisk_dead", "vorlisk_dead", false},
    {"varkhelm_dead", "varkhelm_dead", false},
    {"thraxivar_dead", "thraxivar_dead", false},
    {"sethrawn_dead", "sethrawn_dead", false},
    {"quenvelt_boulder", "quenvelt_boulder_destroyed", false},
    {"ostrevane_boulder", "ostrevane_boulder_destroyed", false},
    {"maldoviq_boulder", "maldoviq_boulder_destroyed", false},
    {"ferrowyn_skullwall", "ferrowyn_skullwall_destroyed", false},
    {"lumarec_skullwall", "lumarec_skullwall_destroyed", false},
    {"virstenna_skullwall", "virstenna_skullwall_destroyed", false},
    {"fairy_life", "fairy_life", false},
    {"varkhelm_life", "varkhelm_life", false},
    {"vorlisk_life", "vorlisk_life", false},
    {"tuvo_belko_3_key", "tuvo_belko_map3_key", false},
    {"salvenor_4_key", "salvenor_map4_key", false},
    {"ferrowyn_12_key", "ferrowyn_map12_key", false},
    {"ferrowyn_13_key", "ferrowyn_map13_key", false},
    {"tressomar_4_key", "tressomar_ship_map4_key", false},
    {"ferrowyn_5_key", "ferrowyn_map5_key", false},
    {"ostrevane_4_key", "ostrevane_tower_map4_key", false},
    {"lumarec_10_key", "lumarec_lake_map10_key", false},
    {"lumarec_5_key", "lumarec_lake_map5_key", false},
    {"lumarec_9_key", "lumarec_lake_map9_key", false},
    {"virstenna_10_key", "virstenna_palace_map10_key", false},
    {"virstenna_11_key", "virstenna_palace_map11_key", false},
    {"virstenna_4_key", "virstenna_palace_map4_key", false},
    {"virstenna_9_key", "virstenna_palace_map9_key", false},
    {"maldoviq_4_key", "maldoviq_palace_map4_key", false},
    {"maldoviq_5_key", "maldoviq_palace_map5_key", false},
    {"maldoviq_8_key", "maldoviq_palace_map8_key", false},
    {"maldoviq_9_key", "maldoviq_palace_map9_key", false},
    {"hmodeactive", "hero_mode", false},
};

// Each key's own value: numbers from 100, the others (flags and the heart bar, kept as text) from 200.
std::string OwnValue(size_t i) {
    // Row 0, continues, gives "100.000000" and row 3, the first flag, gives "203". With 79 rows
    // the numbers stay below 179 and the others run from 203 up, so no two rows share a value and
    // a mix-up between any two keys is seen.
    return kFileKeys[i].number ? std::to_string(100 + i) + ".000000" : std::to_string(200 + i);
}

TEST(SaveSlots, AFileWrittenEarlierLoadsEveryKeyIntoItsGlobal) {
    // The test walks this list, so a row left out would go untested without this check.
    static_assert(std::size(kFileKeys) == 79);
    std::string file = "[game two]\r\n";
    // The file is put together by hand from the list and not by the game's save script. A spelling
    // changed alike in saving and loading would pass a round trip but fails here.
    for (size_t i = 0; i < std::size(kFileKeys); ++i) file += std::string(kFileKeys[i].key) + "=\"" + OwnValue(i) + "\"\r\n";
    GameSetup setup = SlotSetup();
    setup.saveFiles[game::kSaveFile] = file;
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.CallScript("gametwo_load");
    for (size_t i = 0; i < std::size(kFileKeys); ++i) {
        // Numbers are compared as numbers. The rest must come back with the exact characters that
        // were stored.
        const RValue v = h.GlobalValue(kFileKeys[i].global);
        if (kFileKeys[i].number)
            EXPECT_EQ(zsc::real(v), 100.0 + static_cast<double>(i)) << kFileKeys[i].key;
        else
            EXPECT_EQ(Text(v), OwnValue(i)) << kFileKeys[i].key;
    }
}

TEST(SaveSlots, ASaveWritesEveryKeyUnderItsOwnName) {
    for (const char* slot : {"one", "three"}) {  // slot 1 writes two keys in another order
        GameHarness h(SlotSetup());
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        std::map<std::string, std::string> expected;
        for (size_t i = 0; i < std::size(kFileKeys); ++i) {
            // All globals are set as plain numbers, the flags too. The save must still write 203
            // as "203" for a text key and 100 as "100.000000" for a number key.
            const double value = (kFileKeys[i].number ? 100.0 : 200.0) + static_cast<double>(i);
            h.CallBuiltin("variable_global_set", {zsc::str(kFileKeys[i].global), RValue(value)});
            expected[kFileKeys[i].key] = OwnValue(i);
        }
        h.CallScript(std::string("game") + slot + "_save");
        const Ini ini = ParseIni(ReadFile(fs::path(h.SaveArea()) / game::kSaveFile));
        const std::string section = std::string("game ") + slot;
        ASSERT_EQ(ini.keys.count(section), 1u) << slot;
        // Compares the whole section at once, so a missing, extra or misspelled key fails just as
        // a wrong value does.
        EXPECT_EQ(ini.keys.at(section), expected) << slot;
    }
}

TEST(SaveSlots, LoadingAMissingSectionGivesTheDefaults) {
    GameSetup setup = SlotSetup();
    // The file has a section for slot two only, and the test loads slot one. The 1 stored under
    // continues must not show up.
    setup.saveFiles[game::kSaveFile] = "[game two]\r\ncontinues=\"1.000000\"\r\n";
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    // Sets the new-game values first. The cursor then stands at 289, 65 and has to move to the
    // load's own default of 10, 10, which shows that the load sets absent keys and does not skip
    // them.
    h.CallScript("default_variables");
    h.CallScript("gameone_load");
    const std::pair<const char*, double> numbers[] = {
        {"continues", 3}, {"cursor_spawn_x", 10}, {"cursor_spawn_y", 10}, {"health_amt", 6}, {"max_health", 6},
        {"swordtype", 1}, {"shieldtype", 1},      {"rubie_amt", 0},       {"last_item", 478}};
    for (const auto& [name, value] : numbers) EXPECT_EQ(zsc::real(h.GlobalValue(name)), value) << name;
    EXPECT_EQ(Text(h.GlobalValue("health_cap")), "309");
    // The flags' default is the text "0" and not a false boolean. health_cap is left out because
    // its default, "309", is checked above.
    for (size_t i = 0; i < game::kSlotKeyCount; ++i)
        if (game::kSlotKeys[i].form == game::Form::S && std::string(game::kSlotKeys[i].key) != "health_cap") {
            const RValue v = h.GlobalValue(game::kSlotKeys[i].global.name);
            EXPECT_EQ(v.Kind(), KIND_STRING) << game::kSlotKeys[i].key;
            EXPECT_EQ(Text(v), "0") << game::kSlotKeys[i].key;
        }
}

TEST(SaveSlots, NewGameAfterALoadResetsEveryValueAndTheCallersFlag) {
    GameSetup setup = SlotSetup();
    // These values differ from the new-game ones, so anything that survives the reset shows up.
    setup.saveFiles[game::kSaveFile] =
        "[game three]\r\ncontinues=\"9.000000\"\r\nilock_gs=\"1\"\r\nwunlock quenvelt=\"1\"\r\n";
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.CallScript("gamethree_load");
    const std::vector<int32_t> caller = h.Instances("obj_win_arrow");
    ASSERT_EQ(caller.size(), 1u);
    // The script runs as an instance's own call and resets a variable on that instance. The
    // variable starts as true, so the false found afterwards comes from the script.
    h.CallAs(caller[0], "variable_instance_set", {RValue(caller[0]), zsc::str("new_variable_set"), RValue(true)});
    // event_user with 0 runs the Other 10 event that SlotSetup added, with the instance as the
    // caller.
    h.CallAs(caller[0], "event_user", {RValue(0.0)});
    EXPECT_EQ(h.Var(caller[0], "new_variable_set").Kind(), KIND_BOOL);
    EXPECT_FALSE(zsc::truth(h.Var(caller[0], "new_variable_set")));
    for (size_t i = 0; i < game::kSlotKeyCount; ++i) {
        const game::SlotKey& k = game::kSlotKeys[i];
        const RValue v = h.GlobalValue(k.global.name);
        // A new game gives real booleans and numbers, where a load gives text for the flags.
        // health_cap is a number here as well.
        if (k.newGame.flag) {
            EXPECT_EQ(v.Kind(), KIND_BOOL) << k.key;
            EXPECT_FALSE(zsc::truth(v)) << k.key;
        } else {
            EXPECT_EQ(v.Kind(), KIND_REAL) << k.key;
        }
    }
    const std::pair<const char*, double> numbers[] = {
        {"continues", 3}, {"cursor_spawn_x", 289}, {"cursor_spawn_y", 65}, {"health_amt", 6},
        {"max_health", 6}, {"swordtype", 1},        {"health_cap", 309},    {"last_item", 478}};
    for (const auto& [name, value] : numbers) EXPECT_EQ(zsc::real(h.GlobalValue(name)), value) << name;
}

TEST(SaveSlots, HandEditedAndDamagedFilesLoadWhatParses) {
    // What must be found after the load: the continues number, one flag as text and another by its
    // truth. gs belongs to the key "ilock_gs".
    struct Case {
        const char* name;
        std::string file;
        double continues;
        const char* quenvelt;
        bool gs;
    };
    static const char kBinary[] = "[game one]\r\ncontinues=\"4.000000\"\r\n\x00\xff\x01\x02=\x7f\r\nilock_gs=\"1\"\r\nrubies=\"12";
    // The length is passed on purpose, since a string built from the pointer alone would end at
    // the NUL. One is subtracted for the terminator that sizeof counts.
    const std::string binary(kBinary, sizeof kBinary - 1);  // the NUL inside is part of the damage
    // Damage in one place leaves the rest readable. "x3" falls back to 3 and "yes" to "0"; the
    // binary line does not hide the ilock_gs after it; a file cut inside a section name keeps the
    // 5 read before the cut.
    const Case cases[] = {
        {"hand-edited", "[game one]\r\ncontinues=\"x3\"\r\nilock_gs=\"1.000000\"\r\nwunlock quenvelt=\"yes\"\r\n", 3, "0", true},
        {"binary and cut", binary, 4, "0", true},
        {"cut in a section name", "[game one]\r\ncontinues=\"5.000000\"\r\n[game o", 5, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameSetup setup = SlotSetup();
        setup.saveFiles[game::kSaveFile] = c.file;
        GameHarness h(setup);
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        // Throws away the lines from the start of the game, so those taken after the load belong
        // to the load.
        h.TakeDebugLines();
        h.CallScript("gameone_load");
        EXPECT_EQ(zsc::real(h.GlobalValue("continues")), c.continues);
        EXPECT_EQ(Text(h.GlobalValue("world_unlocked_quenvelt")), c.quenvelt);
        EXPECT_EQ(zsc::truth(h.GlobalValue("item_unlocked_green_shroud")), c.gs);
        // No case stores swordtype, so each must load its default of 1.
        EXPECT_EQ(zsc::real(h.GlobalValue("swordtype")), 1);
        const std::vector<std::string> lines = h.TakeDebugLines();
        // The exact messages are checked only for the hand-edited file: one line for each value
        // that could not be read, in the order given, and none for the readable "1.000000".
        if (std::string(c.name) == "hand-edited") {
            EXPECT_EQ(lines, (std::vector<std::string>{"savedata.ini: [game one] \"continues\" holds \"x3\", not a number: "
                                                       "read as 3",
                                                       "savedata.ini: [game one] \"wunlock quenvelt\" holds \"yes\", "
                                                       "neither a number nor true or false: read as \"0\""}));
        }
        h.Step();
        EXPECT_TRUE(h.Running()) << h.ErrorOutput();
    }
}

// A number key whose stored value cannot be played loads as the key's default, with one line
// naming it: text with no number at its start (it would read as 0), a number that is not finite,
// and a health of 0 or less (the game would open dead, on the continue screen). A number at the
// start of the text, and any other number, is taken as stored.
TEST(SaveSlots, DamagedNumbersLoadAsTheirDefaults) {
    struct Case {
        const char* key;
        const char* stored;
        const char* global;
        double loaded;
        const char* fault;  // null: taken without a line
    };
    // The health rule belongs to health_amt alone: -3 there becomes 6, while max_health keeps its
    // -3. There is no upper limit, so 99999 stays. "12 rubies" starts with a number and gives 12,
    // but "inf" and "nan" count as no number.
    const Case cases[] = {
        {"health_amt", "abc", "health_amt", 6, "not a number"},
        {"health_amt", "", "health_amt", 6, "not a number"},
        {"health_amt", "-3", "health_amt", 6, "no health left"},
        {"health_amt", "0", "health_amt", 6, "no health left"},
        {"health_amt", "2.000000", "health_amt", 2, nullptr},
        {"health_amt", "99999", "health_amt", 99999, nullptr},
        {"swordtype", "inf", "swordtype", 1, "not a number"},
        {"cursor_spawn_x", "nan", "cursor_spawn_x", 10, "not a number"},
        {"rubies", "12 rubies", "rubie_amt", 12, nullptr},
        {"max_health", "-3", "max_health", -3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        GameSetup setup = SlotSetup();
        setup.saveFiles[game::kSaveFile] = std::string("[game one]\r\n") + c.key + "=\"" + c.stored + "\"\r\n";
        GameHarness h(setup);
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        h.TakeDebugLines();
        h.CallScript("gameone_load");
        EXPECT_EQ(zsc::real(h.GlobalValue(c.global)), c.loaded);
        const std::vector<std::string> lines = h.TakeDebugLines();
        if (c.fault) {
            // The message prints a whole number, so the default is cast before it is turned into
            // text: 6 and not 6.000000.
            EXPECT_EQ(lines, (std::vector<std::string>{std::string("savedata.ini: [game one] \"") + c.key + "\" holds \"" +
                                                       c.stored + "\", " + c.fault + ": read as " +
                                                       std::to_string(static_cast<int>(c.loaded))}));
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST(SaveSlots, UnwritableSaveFolderKeepsTheFileAndTheGlobals) {
    GameSetup setup = SlotSetup();
    // The save folder has no file, so this one beside the program is what the load reads.
    setup.programFiles[game::kSaveFile] = "[game two]\r\ncontinues=\"5.000000\"\r\n";
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    // A file where the game's save folder should be: nothing can be written there.
    std::error_code ignored;
    // The folder must be gone before a plain file can take its path. The error code overload does
    // not throw when there is nothing to remove.
    fs::remove_all(h.SaveArea(), ignored);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the scripts run.
    std::ofstream(h.SaveArea()) << "blocker";
    h.CallScript("gametwo_load");
    EXPECT_EQ(zsc::real(h.GlobalValue("continues")), 5);
    // A value unlike the 5 in the file, so the checks at the end can tell the global from the
    // stored number.
    h.CallBuiltin("variable_global_set", {zsc::str("continues"), RValue(2.0)});
    testsupport::CaptureConsole console;
    tagIConsole* const saved = g_DebugConsole;
    g_DebugConsole = &console;
    h.CallScript("gametwo_save");
    // Put back before the ASSERT, which could otherwise leave the global pointer aimed at a
    // destroyed console.
    g_DebugConsole = saved;
    ASSERT_EQ(console.lines.size(), 1u);
    // rfind with position 0 tests whether the line starts with this text. The system's own reason
    // after the colon varies and is left unchecked.
    EXPECT_EQ(console.lines[0].rfind("Failed to write file '" + h.SaveArea() + "/savedata.ini': ", 0), 0u) << console.lines[0];
    // The failed save changes neither the file beside the program nor the one blocking the folder,
    // and the game keeps its 2 in memory and runs on.
    EXPECT_EQ(ReadFile(fs::path(h.ProgramFolder()) / game::kSaveFile), "[game two]\r\ncontinues=\"5.000000\"\r\n");
    EXPECT_EQ(ReadFile(h.SaveArea()), "blocker");
    EXPECT_EQ(zsc::real(h.GlobalValue("continues")), 2);
    h.Step();
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

}  // namespace
