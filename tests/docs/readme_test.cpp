// The README against what the runner does: its two commands are the scripts that set up and run
// the game and that pass the tests (the one CI calls), its options table names every option the
// command-line parser compares against and no other, and its keys tables are the game's default
// bindings as the input library builds them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "input/input_harness.h"

namespace {

using inputtest::InputHarness;

const std::string kSource = ZANTHER_SOURCE_DIR;

std::string ReadFile(const std::string& relative) {
    std::ifstream in(kSource + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of a "## " section of the README, from its heading to the next one.
std::vector<std::string> Section(const std::string& heading) {
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& line : Lines(ReadFile("README.md"))) {
        if (line.rfind("## ", 0) == 0) {
            if (inside) break;
            inside = line == heading;
            continue;
        }
        if (inside) out.push_back(line);
    }
    return out;
}

// The cells of one table row; "\|" stays a bar inside its cell.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

// The body rows of the tables of a section, table by table (the heading row and the rule row left
// out).
std::vector<std::vector<std::vector<std::string>>> Tables(const std::vector<std::string>& section) {
    std::vector<std::vector<std::vector<std::string>>> tables;
    bool inTable = false;
    int row = 0;
    for (const std::string& line : section) {
        if (line.rfind("|", 0) != 0) {
            inTable = false;
            continue;
        }
        if (!inTable) {
            tables.emplace_back();
            inTable = true;
            row = 0;
        }
        if (row++ >= 2) tables.back().push_back(Cells(line));
    }
    return tables;
}

std::vector<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> out;
    for (std::sregex_iterator i(text.begin(), text.end(), pattern), end; i != end; ++i) out.push_back((*i)[1]);
    return out;
}
std::vector<std::string> Keys(const std::string& cell) { return Matches(cell, std::regex("<kbd>([^<]*)</kbd>")); }
std::vector<std::string> Quoted(const std::string& cell) { return Matches(cell, std::regex("`([^`]*)`")); }

std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

// ---- the commands ----------------------------------------------------------------------------

// The commands of the quick start's code blocks, in order.
std::vector<std::string> QuickStartCommands() {
    std::vector<std::string> commands;
    bool inBlock = false;
    for (const std::string& line : Section("## Quick start")) {
        if (line.rfind("```", 0) == 0) {
            inBlock = !inBlock;
        } else if (inBlock && !line.empty()) {
            commands.push_back(line);
        }
    }
    return commands;
}

bool Executable(const std::string& relative) {
    struct stat st {};
    return stat((kSource + "/" + relative).c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

TEST(Readme, TheTwoCommandsAreTheScriptsThatRunTheGameAndPassTheTests) {
    const std::vector<std::string> commands = QuickStartCommands();
    ASSERT_GE(commands.size(), 2u);
    const std::string& run = commands[0];
    const std::string& test = commands[1];
    EXPECT_TRUE(Executable(run)) << run;
    EXPECT_TRUE(Executable(test)) << test;

    // The run command runs the runner on the default game data the README names.
    std::string named;
    for (const std::string& line : Section("## Quick start"))
        for (const std::string& q : Quoted(line))
            if (q.size() > 9 && q.compare(q.size() - 9, 9, "/data.win") == 0 && named.empty()) named = q;
    ASSERT_FALSE(named.empty()) << "the quick start names no default game data";
    const std::vector<std::string> runLines = Lines(ReadFile(run));
    EXPECT_TRUE(std::any_of(runLines.begin(), runLines.end(), [&](const std::string& l) {
        return l.rfind("exec build/release/zanther -game " + named + " ", 0) == 0;
    })) << run << " does not run the runner on " << named;
    EXPECT_NE(ReadFile(run).find("scripts/setup"), std::string::npos) << run << " does not set up";

    // The test command is CI's first step, and runs the suite.
    const std::vector<std::string> ci = Lines(ReadFile(".ci/run"));
    EXPECT_NE(std::find(ci.begin(), ci.end(), test), ci.end()) << ".ci/run does not call " << test;
    EXPECT_NE(ReadFile(test).find("ctest --preset release"), std::string::npos) << test;
    EXPECT_NE(ReadFile(test).find("scripts/setup"), std::string::npos) << test << " does not set up";
}

TEST(Readme, EveryLinkedFileExists) {
    const std::string readme = ReadFile("README.md");
    const std::vector<std::string> links = Matches(readme, std::regex("\\]\\(([^)#:]+)\\)"));
    ASSERT_FALSE(links.empty());
    for (const std::string& link : links) {
        struct stat st {};
        EXPECT_EQ(stat((kSource + "/" + link).c_str(), &st), 0) << link;
    }
}

// ---- the options ------------------------------------------------------------------------------

// The options of the README's table: every quoted text of a row's first cell, by its first word.
std::set<std::string> ReadmeOptions() {
    std::set<std::string> options;
    const auto tables = Tables(Section("## Command-line options"));
    if (tables.empty()) return options;
    for (const auto& row : tables[0])
        for (const std::string& q : Quoted(row.at(0))) options.insert(q.substr(0, q.find(' ')));
    return options;
}

// The options the parser compares each token against, in its own source.
std::set<std::string> ParserOptions() {
    const std::vector<std::string> found =
        Matches(ReadFile("src/host/command_line.cpp"), std::regex("t == \"(-[^\"]*)\""));
    return {found.begin(), found.end()};
}

TEST(Readme, TheOptionsTableNamesEveryOptionOfTheParserAndNoOther) {
    const std::set<std::string> readme = ReadmeOptions();
    const std::set<std::string> parser = ParserOptions();
    ASSERT_GE(parser.size(), 30u) << "the parser's comparisons were not found";
    for (const std::string& o : parser) EXPECT_TRUE(readme.count(o)) << o << " is missing from the README's table";
    for (const std::string& o : readme) EXPECT_TRUE(parser.count(o)) << o << " is in the README but the parser has none";
}

// Each option of the table, given alone, is one the parser acts on (not one it warns of). Parsing
// sets the runtime's switches (-headless, -noerrors), so it runs in a child process.
TEST(Readme, TheParserTakesEveryOptionOfTheTable) {
    const std::set<std::string> readme = ReadmeOptions();
    ASSERT_FALSE(readme.empty());
    EXPECT_EXIT(
        {
            int unknown = 0;
            for (const std::string& o : readme)
                if (!ParseCommandLine(std::vector<std::string>{"zanther", o}).unknown.empty()) {
                    std::fprintf(stderr, "unknown: %s\n", o.c_str());
                    ++unknown;
                }
            std::fflush(stderr);
            std::_Exit(unknown == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- the keys ---------------------------------------------------------------------------------

// The README's name of a binding, from the input library's label of it.
std::string KeyName(const std::string& label) {
    static const std::map<std::string, std::string> names = {
        {"arrow up", "↑"},
        {"arrow down", "↓"},
        {"arrow left", "←"},
        {"arrow right", "→"},
        {"space", "Space"},
        {"gamepad thumbstick l up", "left stick up"},
        {"gamepad thumbstick l down", "left stick down"},
        {"gamepad thumbstick l left", "left stick left"},
        {"gamepad thumbstick l right", "left stick right"},
        {"gamepad dpad up", "D-pad up"},
        {"gamepad dpad down", "D-pad down"},
        {"gamepad dpad left", "D-pad left"},
        {"gamepad dpad right", "D-pad right"},
        {"gamepad face south", "A"},
        {"gamepad face east", "B"},
        {"gamepad face west", "X"},
        {"gamepad face north", "Y"},
        {"gamepad select", "Back"},
        {"gamepad start", "Start"},
    };
    const auto found = names.find(label);
    return found == names.end() ? label : found->second;
}

// verb -> the names of its bindings, in the order they are tried.
using Bindings = std::map<std::string, std::vector<std::string>>;

// The default bindings of one profile as the game's verb configuration makes them.
Bindings DefaultBindings(InputHarness& h, const RValue& profiles, const char* profile) {
    Bindings out;
    const RValue verbs = h.Member(profiles, profile);
    const RValue names = h.CallBuiltin("variable_struct_get_names", {verbs});
    const int count = static_cast<int>(h.CallBuiltin("array_length", {names}));
    for (int i = 0; i < count; ++i) {
        const std::string verb = inputtest::Text(h.CallBuiltin("array_get", {names, RValue(i)}));
        const RValue value = h.Member(verbs, verb);
        std::vector<RValue> bindings;
        if (value.Kind() == KIND_ARRAY) {
            const int n = static_cast<int>(h.CallBuiltin("array_length", {value}));
            for (int j = 0; j < n; ++j) bindings.push_back(h.CallBuiltin("array_get", {value, RValue(j)}));
        } else {
            bindings.push_back(value);
        }
        for (const RValue& b : bindings) out[verb].push_back(KeyName(inputtest::Text(h.Member(b, "__label"))));
    }
    return out;
}

class ReadmeKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        const RValue profiles = h.CallScript("__input_config_verbs");
        keyboard = DefaultBindings(h, profiles, "keyboard_and_mouse");
        gamepad = DefaultBindings(h, profiles, "gamepad");
        tables = Tables(Section("## Keys"));
    }
    InputHarness h;
    Bindings keyboard, gamepad;
    std::vector<std::vector<std::vector<std::string>>> tables;
};

TEST_F(ReadmeKeys, TheBindingsTableIsTheGamesDefaultBindings) {
    ASSERT_GE(tables.size(), 1u);
    ASSERT_EQ(keyboard.size(), 9u);
    Bindings readmeKeyboard, readmeGamepad;
    for (const auto& row : tables[0]) {
        ASSERT_EQ(row.size(), 3u) << Join(row);
        const std::vector<std::string> verb = Quoted(row[0]);
        ASSERT_EQ(verb.size(), 1u) << "a row names no verb: " << row[0];
        readmeKeyboard[verb[0]] = Keys(row[1]);
        readmeGamepad[verb[0]] = Keys(row[2]);
    }
    for (const auto& [verb, keys] : keyboard)
        EXPECT_EQ(Join(readmeKeyboard[verb]), Join(keys)) << "keyboard, " << verb;
    for (const auto& [verb, keys] : gamepad) EXPECT_EQ(Join(readmeGamepad[verb]), Join(keys)) << "gamepad, " << verb;
    for (const auto& [verb, keys] : readmeKeyboard) EXPECT_TRUE(keyboard.count(verb)) << verb << ": no such verb";
}

// The table of what the keys do where names only bound keys, and the first key of every verb.
TEST_F(ReadmeKeys, TheTableOfPlacesNamesTheBoundKeys) {
    ASSERT_GE(tables.size(), 2u);
    std::set<std::string> bound, named;
    for (const auto& [verb, keys] : keyboard) bound.insert(keys.begin(), keys.end());
    for (const auto& row : tables[1])
        for (const std::string& cell : row)
            for (const std::string& k : Keys(cell)) named.insert(k);
    for (const std::string& k : named) EXPECT_TRUE(bound.count(k)) << k << " is no default key";
    for (const auto& [verb, keys] : keyboard) EXPECT_TRUE(named.count(keys.at(0))) << keys.at(0) << " (" << verb << ")";
    // The sections of the game a newcomer asks about.
    std::set<std::string> places;
    for (const auto& row : tables[1]) places.insert(row.at(0));
    for (const char* place : {"Language choice (first start)", "Menus", "World map", "In an area", "Pouch", "Hint",
                              "\"Locked!\" (a door without its key)", "Story scenes", "\"Continue?\"", "Quitting"})
        EXPECT_TRUE(places.count(std::string(" ") + place + " ")) << place;
}

}  // namespace
