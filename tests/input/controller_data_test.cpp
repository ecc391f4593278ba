// The library's controller data: the CSV reader, the controller-type and blacklist files, the
// SDL2 database from its file and the environment, the mapping an SDL2 definition spells, the
// supplements and the device overrides. Files are written into the program folder of a copy of
// the stand-in game before the runner starts; raw slots are SDL virtual joysticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input/player_test_support.h"
#include "support/runner_process.h"
#include "platform/gamepad.h"

// Feeds controller text to the library as files, an environment value or script arguments, and
// checks the debug lines, message boxes, global tables and gamepad mappings that come out. The
// file tests share a fixture whose order matters: write files and set the variable, start the
// runner, attach a joystick, wait until its slot holds a struct, then read that struct or rebuild
// its mapping. Taking the debug lines empties their store, so tests often take them before an
// action, to drop old ones, and again after it. The script declared here is the mapping builder,
// which tests bind to a gamepad struct and run by itself. The last test runs the built program as
// a separate process instead.
ZSC_DECLARE_SCRIPT(__input_gamepad_set_mapping);

namespace controller_data_test {

namespace fs = std::filesystem;
using inputtest::CallMethod;
using inputtest::InputHarness;
using inputtest::MethodOf;
using inputtest::Set;
using zsc::str;

constexpr double gp_face1 = 32769, gp_padu = 32781;
// This is the GUID the library reports for AttachJoystick(0xf000, 0x0001). The vendor and product
// stand in it low byte first: 0xf000 becomes "00f0" at characters 8 to 11, and 0x0001 becomes
// "0100" at characters 16 to 19.
const char* const kTestPadGuid = "0300000000f000000100000000000000";
// It starts with kTestPadGuid, so the stick 0xf000/0x0001 finds this line. The platform field
// stands last, where the builder does not read it as a mapping element; put elsewhere it would
// draw a "not recognised" warning.
const char* const kTestPadLine =
    "0300000000f000000100000000000000,Test Pad,a:b1,b:b2,leftx:a0,lefty:a1,lefttrigger:a2,dpup:h0.1,platform:Windows";

// The runner is not started in SetUp, because the library reads its files and the environment at
// start-up. A test calls Write and setenv first and Start afterwards; files written later are seen
// only by loaders the test calls itself.
class ControllerDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of this run's own: test programs of other checkouts may run at the same time.
        folder = fs::temp_directory_path() /
                 ("controller_data_" + std::to_string(std::random_device{}()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // copy_file without options fails when its target exists, so a folder left under the same
        // name has to go first. It also keeps old data files out of the start-up reads.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The copy is named data.win because Start opens that name, and the library looks for its
        // text files beside it.
        fs::copy_file(ZANTHER_STANDIN_GAME, folder / "data.win");
    }
    void TearDown() override {
        // The attach and detach calls take no harness, so sticks are not tied to h and have to be
        // detached here by id, or a later test could find one in slot 4. The environment variable
        // also belongs to the whole process: left set, it would break StartUpWithoutFiles. The
        // folder goes last, after the harness that opened data.win from it.
        for (int32_t id : joysticks) PadDevices_DetachVirtual(id);
        h.reset();
        unsetenv("SDL_GAMECONTROLLERCONFIG");
        fs::remove_all(folder);
    }

    void Write(const std::string& name, const std::string& content) {
        // Binary mode keeps "\r\n" and the byte order mark exactly as the test spells them. The
        // temporary stream closes at the end of the statement, so the content is written out
        // before Start runs. A second Write to the same name replaces the file.
        std::ofstream(folder / name, std::ios::binary) << content;
    }
    // Starts the runner in the folder; the library's start-up lines are kept for Lines().
    void Start() {
        h = std::make_unique<InputHarness>((folder / "data.win").string());
        ASSERT_TRUE(h->Running()) << h->ErrorOutput();
    }
    // The library's lines written since the last take, without the prefix.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        // TakeDebugLines hands over what has gathered and starts afresh, so two calls in a row do
        // not give the same lines. Output lines without the prefix are dropped, which cuts a
        // message of several lines down to its first. The 7 is the length of "Rozoz: ".
        for (const std::string& line : h->TakeDebugLines())
            if (line.rfind("Rozoz: ", 0) == 0) out.push_back(line.substr(7));
        return out;
    }
    // The lines between the first that starts with `from` and the first after it that starts with
    // `to` (both included).
    std::vector<std::string> Between(const std::vector<std::string>& lines, const std::string& from,
                                     const std::string& to) {
        std::vector<std::string> out;
        bool in = false;
        for (const std::string& l : lines) {
            // The opening line falls through to the `to` test as well, so a line matching both
            // prefixes gives a result of one line. Without a match for `from` the result is empty;
            // without one for `to` it runs to the end.
            if (!in && l.rfind(from, 0) == 0) in = true;
            if (!in) continue;
            out.push_back(l);
            if (l.rfind(to, 0) == 0) break;
        }
        return out;
    }
    std::string Text(const RValue& v) { return inputtest::Text(*h, v); }
    RValue At(const RValue& array, int i) { return h->CallBuiltin("array_get", {array, RValue(i)}); }
    int Length(const RValue& array) { return static_cast<int>(h->CallBuiltin("array_length", {array})); }
    RValue Member(const RValue& s, const std::string& name) { return h->Member(s, name); }
    // A struct's member names, sorted.
    std::string Names(const RValue& s) {
        // Sorting makes the result independent of the order in which the engine lists members.
        // Names are joined by a space, so a name that holds a space is not set apart: "description
        // contains vid+pid" is two names. An empty struct gives "".
        const RValue names = h->CallBuiltin("variable_struct_get_names", {s});
        std::vector<std::string> list;
        for (int i = 0; i < Length(names); ++i) list.push_back(Text(At(names, i)));
        std::sort(list.begin(), list.end());
        std::string out;
        for (const std::string& n : list) out += (out.empty() ? "" : " ") + n;
        return out;
    }
    // The index is one of the database's three look-up tables: "by_guid", "by_vendor_product" or
    // "by_description". The first holds one definition per GUID, while the second holds an array
    // of definitions per key.
    RValue Database(const char* index) { return Member(h->Field("__sdl2_database"), index); }

    // A plain joystick: SDL does not take it for a game controller, so it gets a raw slot from 4 on.
    int32_t AttachJoystick(uint16_t vendor, uint16_t product, int buttons = 4, int axes = 6, int hats = 1) {
        VirtualPadDesc desc;
        desc.controller = false;
        desc.name = "Virtual stick";
        desc.vendor = vendor;
        desc.product = product;
        desc.buttons = buttons;
        desc.axes = axes;
        desc.hats = hats;
        const int32_t id = PadDevices_AttachVirtual(desc);
        // A negative id means the stick was not attached, so it is not kept for TearDown. Callers
        // assert that the id is at least 0 before they go on.
        if (id >= 0) joysticks.push_back(id);
        return id;
    }
    // Runs frames until the library has discovered the gamepad of a slot and it is past its warm-up.
    RValue Discover(int slot) {
        // Discovery takes an unstated number of frames, so this steps up to 40 times and stops
        // early once the slot holds a struct or the runner has ended. The clock is then moved on,
        // and one more step lets the library act on the new time. If nothing was found the result
        // is not a struct, which is why callers assert IsStruct.
        for (int i = 0; i < 40 && !IsStruct(Pad(slot)) && h->Running(); ++i) h->Step();
        h->AddTime(300000);
        h->Step();
        return Pad(slot);
    }
    RValue Pad(int slot) { return At(h->Field("__gamepads"), slot); }
    bool IsStruct(const RValue& v) { return static_cast<bool>(h->CallBuiltin("is_struct", {v})); }

    // Runs the mapping builder on a gamepad struct from a clean mapping, with its fields set first.
    void Build(const RValue& pad, const std::map<std::string, RValue>& fields) {
        // Results of an earlier build are cleared first, since the same pad is built many times in
        // one test. The caller's fields come after the reset and could replace even these. A field
        // that is not passed keeps its last value, and some later builds in DeviceOverrides rely
        // on that.
        Set(*h, pad, "mapping_zn_to_raw", zsc::NewStruct());
        Set(*h, pad, "mapping_raw_to_zn", zsc::NewStruct());
        Set(*h, pad, "mapping_array", zsc::NewArray());
        Set(*h, pad, "custom_mapping", RValue(false));
        Set(*h, pad, "test_trigger", RValue(false));
        for (const auto& [name, value] : fields) Set(*h, pad, name, value);
        // The builder works on the struct it is called on, so it is stored as a method of the pad
        // and called through it. This runs the mapping step alone, without a new discovery.
        Set(*h, pad, "__test_run", MethodOf(zsc_Script___input_gamepad_set_mapping));
        CallMethod(*h, pad, "__test_run");
    }
    // A definition array: a GUID, a name and the elements.
    RValue Definition(std::initializer_list<const char*> elements) {
        // The GUID and name take indexes 0 and 1, so mapping elements start at 2. No platform
        // field is added: callers push one themselves, because the builder leaves the last element
        // unread and would otherwise lose a mapping.
        const RValue d = zsc::NewArray({str("0300000000f000000100000000000000"), str("Test Pad")});
        for (const char* e : elements) h->CallBuiltin("array_push", {d, str(e)});
        return d;
    }
    // The gamepad's entries in SDL notation: "name:b1", "name:a2 inv ext", "name:h0.1",
    // "name:h0.8/h0.2" (negative half first), "name:b3/b8", "name:a1-/a2+", "name:none".
    std::string Entries(const RValue& pad) {
        const RValue array = Member(pad, "mapping_array");
        std::string out;
        for (int i = 0; i < Length(array); ++i) {
            const RValue e = At(array, i);
            const auto f = [&](const char* n) { return Text(Member(e, n)); };
            const auto on = [&](const char* n) { return static_cast<bool>(Member(e, n)); };
            std::string s = f("sdl_name") + ":";
            const std::string kind = f("type");
            // The type is compared as text: 0 is a button, 1 an axis, 2 a hat, 3 a pair of hat
            // directions, 4 a pair of buttons and 5 a pair of axes. Pairs keep their halves in
            // raw_negative and raw_positive. Other values print as "none", the form of an entry
            // that reads nothing.
            if (kind == "0") s += "b" + f("raw");
            else if (kind == "1") s += "a" + f("raw");
            else if (kind == "2") s += "h" + f("raw") + "." + f("hat_mask");
            else if (kind == "3")
                s += "h" + f("raw_negative") + "." + f("hat_mask_negative") + "/h" + f("raw_positive") + "." +
                     f("hat_mask_positive");
            else if (kind == "4") s += "b" + f("raw_negative") + "/b" + f("raw_positive");
            else if (kind == "5")
                s += "a" + f("raw_negative") + (on("negative_clamp_negative") ? "-" : "") +
                     (on("negative_clamp_positive") ? "+" : "") + "/a" + f("raw_positive") +
                     (on("positive_clamp_negative") ? "-" : "") + (on("positive_clamp_positive") ? "+" : "");
            else s += "none";
            // A pair normally leaves `raw` undefined and prints no suffix. The Joy-Con override
            // sets it too, which gives "leftx:h0.8/h0.2 raw=0".
            if (kind == "3" || kind == "4" || kind == "5") s += f("raw") == "undefined" ? "" : " raw=" + f("raw");
            // Flags follow in a fixed order, so expected strings must use it: inv, rev, c-, c+,
            // ext. An inverted trigger on axis 2 reads "lefttrigger:a2 inv ext".
            if (on("invert")) s += " inv";
            if (on("reverse")) s += " rev";
            if (on("clamp_negative")) s += " c-";
            if (on("clamp_positive")) s += " c+";
            if (on("extended_range")) s += " ext";
            out += (out.empty() ? "" : ", ") + s;
        }
        return out;
    }
    // Lines without the builder's note that the engine's mapping was taken off the slot.
    std::vector<std::string> BuilderLines() {
        std::vector<std::string> out;
        // This goes through Lines(), so it also empties the store. Call Lines() before Build, or
        // messages from earlier steps end up in the result.
        for (const std::string& l : Lines())
            if (l.find("has a custom mapping, clearing") == std::string::npos) out.push_back(l);
        return out;
    }

    fs::path folder;
    // Null until Start. The test that runs the built program never sets it, and the reset in
    // TearDown accepts that.
    std::unique_ptr<InputHarness> h;
    // Ids of the attached sticks, in order of attachment; TearDown detaches them.
    std::vector<int32_t> joysticks;
};

// The rows of a text in the notation [cell][cell] / [cell].
class CsvReaderTest : public inputtest::PlayerTest {
protected:
    std::string Rows(const std::string& text, const char* delimiter) {
        // A null delimiter is passed on as undefined, which makes the reader fall back to a comma.
        // The cases without a delimiter test that default.
        const RValue rows = h.CallScript("__input_csv_to_array",
                                         {str(text.c_str()), delimiter ? str(delimiter) : zsc::undefined()});
        std::string out;
        for (int r = 0; r < Length(rows); ++r) {
            if (r > 0) out += " / ";
            const RValue row = At(rows, r);
            // An empty cell prints as "[]", so a row holding one empty cell can be told from a row
            // without cells, which would print nothing.
            for (int c = 0; c < Length(row); ++c) out += "[" + Text(At(row, c)) + "]";
        }
        return out;
    }
};

// The table fixes some uneven rules. An empty last cell is dropped ("a," gives [a]) unless it is
// the row's sole cell ("," gives []). A blank line between rows disappears, yet one at the very
// start gives a row [], as does empty text. A quote opens a quoted stretch even inside a cell, and
// one that never closes swallows delimiters and stays in the text: a"b,c is one cell. A doubled
// quote gives one quote character, inside quotes or out.
TEST_F(CsvReaderTest, Cells) {
    struct Case {
        const char* text;
        const char* delimiter;
        const char* rows;
    } cases[] = {
        {"a,b\r\nc,d", nullptr, "[a][b] / [c][d]"},
        {"a,b\nc,d", nullptr, "[a][b] / [c][d]"},
        {"a\n", nullptr, "[a]"},
        {"a\r\n\r\nb", nullptr, "[a] / [b]"},
        {"a\n\nb", nullptr, "[a] / [b]"},
        {"a,,b", nullptr, "[a][][b]"},
        {",a", nullptr, "[][a]"},
        {"a,\nb", nullptr, "[a] / [b]"},
        {"a,", nullptr, "[a]"},
        {"a\n,\nb", nullptr, "[a] / [] / [b]"},
        {"\"x,y\",z", nullptr, "[x,y][z]"},
        {"\"x\ny\",z\nw", nullptr, "[x\ny][z] / [w]"},
        {"\"\",a", nullptr, "[][a]"},
        {"\"a\"\"b\"", nullptr, "[a\"b]"},
        {"a\"\"b", nullptr, "[a\"b]"},
        {"a\"b,c", nullptr, "[a\"b,c]"},
        {"a,\"b,c", nullptr, "[a][\"b,c]"},
        {"", nullptr, "[]"},
        {"\na", nullptr, "[] / [a]"},
        {"a,b;c,d", ";", "[a,b][c,d]"},
        {"a;b\n;c", ";", "[a][b] / [][c]"},
        {"\xc3\xa9,\xc3\xbc", nullptr, "[\xc3\xa9][\xc3\xbc]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Rows(c.text, c.delimiter), c.rows) << c.text;
}

// Bytes of any kind: every result is an array of rows of strings.
TEST_F(CsvReaderTest, AnyTextGivesWellFormedRows) {
    std::string text;
    uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        // The seed is fixed, so a failure repeats with the same text. Unsigned arithmetic wraps by
        // definition. The character is picked from the upper 16 bits because the low bits of such
        // a generator repeat after short cycles.
        seed = seed * 1103515245 + 12345;
        const char pool[] = {',', '"', '\n', '\r', ';', 'a', 'b', ' ', '\x7f'};
        // The pool is a plain brace list without a closing zero, so sizeof gives its 9 characters.
        // It holds no zero byte, which lets the whole text pass through c_str().
        text += pool[(seed >> 16) % sizeof(pool)];
    }
    // Cutting the text at several lengths makes the reader meet its end in different states, for
    // instance inside an open quote or just after a carriage return.
    for (size_t cut : {size_t{1}, size_t{7}, size_t{100}, text.size()}) {
        const RValue rows = h.CallScript("__input_csv_to_array", {str(text.substr(0, cut).c_str())});
        ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("is_array", {rows})));
        for (int r = 0; r < Length(rows); ++r) {
            const RValue row = At(rows, r);
            ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("is_array", {row})));
            // Even a blank row has at least one cell, so code that reads a row's first cell needs
            // no length check.
            ASSERT_GE(Length(row), 1);
            for (int c = 0; c < Length(row); ++c) ASSERT_EQ(At(row, c).Kind(), KIND_STRING);
        }
    }
    // A script error inside the reader could stop the runner while the calls still return
    // something, so its state is checked as well.
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

// Database text of any content parses without an error.
TEST_F(CsvReaderTest, AnyDatabaseTextParses) {
    // The fixed opening puts awkward lines first, whatever the generator gives: delimiters alone,
    // a bare comment sign, white space, and a platform field where the GUID belongs. The random
    // pool then mixes in characters that matter to the parser, such as '#', ':' and '~'.
    std::string text = ",,,\n#\n \t \nplatform:Windows\n";
    uint32_t seed = 777;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245 + 12345;
        const char pool[] = {',', '\n', '\r', '#', ' ', '0', '3', 'a', ':', '~', 'p', '\t'};
        text += pool[(seed >> 16) % sizeof(pool)];
    }
    // Drops lines gathered so far, so that the ones taken below come from this parse.
    Lines();
    EXPECT_EQ(Text(h.CallScript("__input_load_sdl2_from_string_internal", {str(text.c_str())})), "1");
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    // The count is the last line but one, because a "Loaded in" line with the time taken follows
    // it. The size check above keeps this index valid.
    EXPECT_NE(lines[lines.size() - 2].find(" controller definitions found, of which "), std::string::npos);
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

TEST_F(ControllerDataTest, StartUpWithoutFiles) {
    Start();
    // The lines are taken once and kept, because both checks below need them and a second take
    // would come back without them.
    const std::vector<std::string> lines = Lines();
    const std::vector<std::string> expected = {"Warning! \"sdl2.txt\" not found in Included Files",
                                               "Warning! \"controllertypes.csv\" not found in Included Files",
                                               "Warning! \"controllerblacklist.csv\" not found in Included Files"};
    // Comparing the whole stretch also proves that nothing else is printed between the three
    // warnings and that the files are tried in this order.
    EXPECT_EQ(Between(lines, "Warning! \"sdl2.txt\"", "Warning! \"controllerblacklist.csv\""), expected);
    for (const std::string& l : lines) EXPECT_EQ(l.find("External SDL2"), std::string::npos) << l;
    // The three name lists are joined and compared with "", so a single entry in one of the tables
    // fails the check.
    EXPECT_EQ(Names(Database("by_guid")) + Names(h->Field("__raw_type_dictionary")) +
                  Names(h->Field("__blacklist_dictionary")),
              "");
}

// Empty files read as empty text; an empty environment value is not read.
TEST_F(ControllerDataTest, EmptyFilesAndEnvironment) {
    Write("sdl2.txt", "");
    Write("controllertypes.csv", "");
    Write("controllerblacklist.csv", "");
    setenv("SDL_GAMECONTROLLERCONFIG", "", 1);
    Start();
    std::vector<std::string> lines;
    // The "Loaded in" lines carry a measured time that differs from run to run, so they are
    // removed before the exact comparison.
    for (const std::string& l : Lines())
        if (l.rfind("Loaded in ", 0) != 0) lines.push_back(l);
    // An environment value that was read would show "External SDL2 string found" between the
    // database lines and the type lines, and would break this comparison. The empty setting
    // therefore counts as no setting.
    EXPECT_EQ(Between(lines, "Loading SDL2", "0 controller blacklist"),
              (std::vector<std::string>{"Loading SDL2 database from \"sdl2.txt\"", "Unpacking SDL2 string...",
                                        "0 controller definitions found, of which 0 are active for this platform",
                                        "Loading controller type CSV from \"controllertypes.csv\"",
                                        "0 controller type definitions found",
                                        "Loading controller blacklist CSV from \"controllerblacklist.csv\"",
                                        "0 controller blacklist definitions found"}));
    EXPECT_TRUE(h->MessageBoxes().empty());
}

// A row is a type name followed by the ids that belong to it. The id 7e050920 stands in two rows,
// and the later one wins. "Lonely" lists no id: it counts among the 3 definitions but leaves no
// trace in the table, which ends up with 2 keys.
TEST_F(ControllerDataTest, TypeTable) {
    Write("controllertypes.csv", "CommunityGameCube,3412adbe,7e050920\nSwitchProController,7e050920\nLonely\n");
    Start();
    const std::vector<std::string> lines =
        Between(Lines(), "Loading controller type CSV", "Loaded in ");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Loading controller type CSV from \"controllertypes.csv\"");
    EXPECT_EQ(lines[1], "3 controller type definitions found");
    // The time differs from run to run, so only the unit at the end of the line is compared.
    EXPECT_EQ(lines[2].substr(lines[2].size() - 2), "ms");
    // The struct is kept in a variable, so the check at the end of the test looks at this same
    // table after the failed load.
    const RValue types = h->Field("__raw_type_dictionary");
    EXPECT_EQ(Names(types), "3412adbe 7e050920");
    EXPECT_EQ(Text(Member(types, "3412adbe")) + " " + Text(Member(types, "7e050920")),
              "CommunityGameCube SwitchProController");

    // A listed pad takes its type from the table, with no guess; its mapping is the adapter slot's.
    ASSERT_GE(AttachJoystick(0x1234, 0xbead), 0);
    // Table keys hold vendor and product low byte first: 0x1234 and 0xbead become "3412" and
    // "adbe", which is the listed key 3412adbe.
    const RValue pad = Discover(4);
    ASSERT_TRUE(IsStruct(pad));
    EXPECT_EQ(Text(Member(pad, "raw_type")) + " " + Text(Member(pad, "guessed_type")) + " " +
                  Text(Member(pad, "simple_type")),
              "CommunityGameCube 0 gamecube");
    for (const std::string& l : Lines()) EXPECT_EQ(l.find("VID+PID"), std::string::npos) << l;
    // In this order, x on button 1 and b on button 2, the entries are the start of the GameCube
    // table that DeviceOverrides lists in full.
    EXPECT_NE(Entries(pad).find("a:b0, x:b1, b:b2"), std::string::npos) << Entries(pad);

    // A file that cannot be loaded leaves the table as it was, with one warning.
    EXPECT_EQ(Text(h->CallScript("__input_load_type_csv", {str("missing.csv")})), "1");
    // This loader returns 1 even when the file is missing, unlike __input_load_sdl2_from_file,
    // which returns 0. The lines also show that no count follows the warning.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Loading controller type CSV from \"missing.csv\"",
                                                 "Warning! Could not load \"missing.csv\""}));
    EXPECT_EQ(Names(types), "3412adbe 7e050920");
}

// A row is a platform, a filter and then values. Platform and filter are matched in lower case, so
// "Windows" and "WINDOWS" share one struct, but values keep their case (AbCd0000). Values become
// struct keys, except under "description contains", where they form an array that keeps order and
// duplicates. A row without a filter is skipped but still counted, hence 6 definitions from 6
// rows.
TEST_F(ControllerDataTest, Blacklist) {
    Write("controllerblacklist.csv",
          "Windows,VID+PID,00f00100\n"
          "windows,vid+pid,AbCd0000\n"
          "windows,description contains,foo,bar\n"
          "lonely\n"
          "WINDOWS,Description Contains,baz,foo\n"
          "linux,guid\n");
    Start();
    std::vector<std::string> lines = Between(Lines(), "Loading controller blacklist", "Loaded in ");
    // Removes the closing "Loaded in" line, whose time cannot be compared.
    lines.pop_back();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Loading controller blacklist CSV from \"controllerblacklist.csv\"",
                         "Warning! Controller blacklist row 4 has no filter, skipping it (\"lonely\")",
                         "6 controller blacklist definitions found"}));
    const RValue dictionary = h->Field("__blacklist_dictionary");
    EXPECT_EQ(Names(dictionary), "linux windows");
    const RValue windows = Member(dictionary, "windows");
    EXPECT_EQ(Names(windows), "description contains vid+pid");
    EXPECT_EQ(Names(Member(windows, "vid+pid")), "00f00100 AbCd0000");
    EXPECT_EQ(Text(Member(windows, "description contains")), "[ \"foo\",\"bar\",\"baz\",\"foo\" ]");
    // A filter without values still gets its struct, here an empty one.
    EXPECT_EQ(Names(Member(Member(dictionary, "linux"), "guid")), "");

    // A listed pad is blacklisted: entries for every name of the look-up table that read nothing.
    const int32_t stick = AttachJoystick(0xf000, 0x0001);
    ASSERT_GE(stick, 0);
    // Vendor 0xf000 and product 0x0001 give the key "00f00100", the value in the first row of the
    // file.
    const RValue pad = Discover(4);
    ASSERT_TRUE(IsStruct(pad));
    EXPECT_TRUE(static_cast<bool>(Member(pad, "blacklisted")));
    const std::vector<std::string> later = Lines();
    EXPECT_NE(std::find(later.begin(), later.end(),
                        "Warning! Controller is blacklisted (found by VID+PID \"00f00100\")"),
              later.end());
    EXPECT_EQ(Length(Member(pad, "mapping_array")), 27);
    // The button is held over three frames, so a press that arrived late through some mapping
    // would still be noticed.
    PadDevices_SetVirtualButton(stick, 1, true);
    for (int i = 0; i < 3; ++i) {
        h->Step();
        EXPECT_EQ(Text(h->CallScript("input_gamepad_check", {RValue(4), RValue(gp_face1)})), "0");
    }
}

// Comments and blank lines are left out of the count, which leaves 8 definitions. Two are
// inactive: the Linux line, and "Two fields", because its last platform field decides and that is
// Linux. "Last wins" is active for the same reason, and a line without a platform counts as active
// after a warning. That makes 6.
TEST_F(ControllerDataTest, DatabaseFile) {
    Write("sdl2.txt",
          "\xEF\xBB\xBF# a comment line\r\n"
          "\r\n"
          "   \r\n"
          "03000000aaaa0000bbbb000000000000,First,a:b0,platform:Windows\r\n"
          "03000000aaaa0000bbbb000000000000,Linux one,a:b1,platform:Linux\r\n"
          "03000000aaaa0000bbbb000000000000,,a:b2,platform:WINDOWS\r\n"
          "03000000cccc0000dddd000000000000,Two fields,a:b3,platform:Windows,platform:Linux\r\n"
          "03000000eeee0000ffff000000000000,Last wins,a:b4,platform:Linux,platform:Windows\r\n"
          "03000000121200003434000000000000,No platform,a:b5 # not a comment\r\n"
          "00000000000000000000000000000000,Zero,a:b6,platform:Windows\r\n"
          "05000000abcdef0123456789abcdef01,By description,a:b7,platform:Windows\r\n");
    Start();
    std::vector<std::string> lines = Between(Lines(), "Loading SDL2", "Loaded in ");
    // Drops the timing line at the end of the stretch.
    lines.pop_back();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Loading SDL2 database from \"sdl2.txt\"",
                         "Unpacking SDL2 string...",
                         "Warning! Overwriting GUID \"03000000aaaa0000bbbb000000000000\" with "
                         "[ \"03000000aaaa0000bbbb000000000000\",\"a:b2\",\"platform:WINDOWS\" ] (old=[ "
                         "\"03000000aaaa0000bbbb000000000000\",\"First\",\"a:b0\",\"platform:Windows\" ])",
                         "Warning! Platform not found for [ \"03000000121200003434000000000000\",\"No platform\","
                         "\"a:b5 # not a comment\" ]",
                         "8 controller definitions found, of which 6 are active for this platform"}));
    // Six active definitions give five GUID keys, because two of them share the aaaa...bbbb GUID
    // and the later one replaces the first.
    EXPECT_EQ(Names(Database("by_guid")),
              "00000000000000000000000000000000 03000000121200003434000000000000 03000000aaaa0000bbbb000000000000 "
              "03000000eeee0000ffff000000000000 05000000abcdef0123456789abcdef01");
    // The empty name cell is dropped when the line is read, so index 1 holds the first mapping
    // element instead of a name.
    EXPECT_EQ(Text(At(Member(Database("by_guid"), "03000000aaaa0000bbbb000000000000"), 1)), "a:b2");
    const RValue byIds = Database("by_vendor_product");
    // The key joins characters 8 to 11 and 16 to 19 of the GUID: "aaaa" and "bbbb" give aaaabbbb.
    // The all-zero GUID and the one that starts with 05 get no entry here.
    EXPECT_EQ(Names(byIds), "12123434 aaaabbbb eeeeffff");
    // Unlike by_guid, this table adds to a list and replaces nothing, so both active lines remain
    // in file order with "First" in front.
    EXPECT_EQ(Length(Member(byIds, "aaaabbbb")), 2);
    EXPECT_EQ(Text(At(At(Member(byIds, "aaaabbbb"), 0), 1)), "First");
    // The key is the first 20 characters of the GUID, so 05000000abcdef0123456789abcdef01 is
    // stored under 05000000abcdef012345.
    EXPECT_EQ(Names(Database("by_description")), "05000000abcdef012345");

    // A file that cannot be loaded: one message box, nothing else read or changed.
    EXPECT_EQ(Text(h->CallScript("__input_load_sdl2_from_file", {str("gone.txt")})), "0");
    EXPECT_EQ(h->MessageBoxes(), std::vector<std::string>{"Could not load external SDL2 database \"gone.txt\""});
    // There is no "Unpacking" line, so the load ends before any parsing.
    EXPECT_EQ(Lines(), std::vector<std::string>{"Loading SDL2 database from \"gone.txt\""});
    EXPECT_EQ(Length(Member(byIds, "aaaabbbb")), 2);

    // The older runtimes' path: the text of a buffer that ends in a zero byte, parsed the same way.
    const RValue buffer = h->CallBuiltin("buffer_create", {RValue(16), RValue(1), RValue(1)});
    h->CallBuiltin("buffer_write", {buffer, RValue(11), str("03000000aaaa0000bbbb000000000000,Legacy,a:b9,platform:Windows")});
    // Writing moved the buffer's position past the text, so it is set back to the start before the
    // loader gets the buffer.
    h->CallBuiltin("buffer_seek", {buffer, RValue(0), RValue(0)});
    EXPECT_EQ(Text(h->CallScript("__input_load_sdl2_from_buffer_legacy", {buffer})), "1");
    // The buffer belongs to the test, which frees it once the loader has returned.
    h->CallBuiltin("buffer_delete", {buffer});
    lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Unpacking SDL2 buffer...");
    EXPECT_EQ(lines[2], "1 controller definitions found, of which 1 are active for this platform");
    EXPECT_EQ(Length(Member(byIds, "aaaabbbb")), 3);
}

// The environment's lines come after the file's: they win the GUID lookup, the file's the others.
TEST_F(ControllerDataTest, EnvironmentText) {
    Write("sdl2.txt", "03000000aaaa0000bbbb000000000000,From file,a:b0,platform:Windows\n");
    const std::string env = "03000000aaaa0000bbbb000000000000,From environment,a:b1,platform:Windows";
    // The variable has to be set before Start, because the library reads it during start-up.
    setenv("SDL_GAMECONTROLLERCONFIG", env.c_str(), 1);
    Start();
    const std::vector<std::string> lines = Lines();
    const std::vector<std::string> from = Between(lines, "External SDL2", "Unpacking");
    EXPECT_EQ(from, (std::vector<std::string>{"External SDL2 string found",
                                              "Loading SDL2 database from string \"" + env + "\"",
                                              "Unpacking SDL2 string..."}));
    // Both texts pass through the same parser, file first. A later definition replaces the GUID
    // entry but is added behind the earlier one in the vendor and product list, so the two
    // look-ups disagree on which comes first.
    EXPECT_EQ(Text(At(Member(Database("by_guid"), "03000000aaaa0000bbbb000000000000"), 1)), "From environment");
    EXPECT_EQ(Text(At(At(Member(Database("by_vendor_product"), "aaaabbbb"), 0), 1)), "From file");
    EXPECT_TRUE(h->MessageBoxes().empty());
}

// It has the form of a native script function, so MethodOf can wrap it as a script value. Whatever
// the arguments, it raises a script error.
void RaisingParser(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) { zsc::Throw(str("no parse")); }

// A parse that raises is shown once, loudly; the caller goes on.
TEST_F(ControllerDataTest, EnvironmentParseFailure) {
    // The runner starts with the variable unset, so start-up reads no environment text. The
    // variable is set afterwards and the environment loader is called by hand, once the failing
    // parser is in place.
    Start();
    Lines();
    setenv("SDL_GAMECONTROLLERCONFIG", "anything", 1);
    // The loader finds its parser through this global name when it runs, so replacing the global
    // is enough to make the parse fail. The harness is made anew for each test, and the change
    // goes with it.
    h->CallBuiltin("variable_global_set", {str("__input_load_sdl2_from_string"), MethodOf(RaisingParser)});
    h->CallScript("__input_load_sdl2_environment");
    const std::string message =
        "Error!\n\n%SDL_GAMECONTROLLERCONFIG% could not be parsed.\nYou may see unexpected behaviour when using "
        "gamepads.\n\nTo remove this error, clear %SDL_GAMECONTROLLERCONFIG%\n\nRozoz 6.0.1 Beta   the Zanther "
        "developers 2023-05-11";
    EXPECT_EQ(h->MessageBoxes(), std::vector<std::string>{message});
    // The loud line's text runs over several lines of output.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"External SDL2 string found", "LOUD Error!"}));
    // One more frame shows that the error was caught by the loader and does not end the runner
    // later.
    h->Step();
    EXPECT_TRUE(h->Running()) << h->ErrorOutput();
}

// A raw slot mapped by its database line: buttons, trigger range and hat drive the constants.
TEST_F(ControllerDataTest, RawSlotMappedByItsLine) {
    // The stick is attached after Start, so the line is already in the database when the slot is
    // discovered.
    Write("sdl2.txt", std::string(kTestPadLine) + "\n");
    Start();
    const int32_t stick = AttachJoystick(0xf000, 0x0001);
    ASSERT_GE(stick, 0);
    const RValue pad = Discover(4);
    ASSERT_TRUE(IsStruct(pad));
    EXPECT_EQ(Text(Member(pad, "guid")), kTestPadGuid);
    EXPECT_EQ(Text(Member(pad, "description")) + " " + Text(Member(pad, "custom_mapping")), "Test Pad 1");
    // The trigger shows "ext" although the line does not ask for it: the builder adds extended
    // range to a trigger on an axis when the pad's axis count is at least the raw number, here 6
    // against 2.
    EXPECT_EQ(Entries(pad), "a:b1, b:b2, leftx:a0, lefty:a1, lefttrigger:a2 ext, dpup:h0.1");
    // The result is text, "0" or "1", so two checks can be joined and compared in one go: "11"
    // means that both are held.
    const auto check = [&](double constant) {
        return Text(h->CallScript("input_gamepad_check", {RValue(4), RValue(constant)}));
    };
    EXPECT_EQ(check(gp_face1) + check(gp_padu), "00");
    PadDevices_SetVirtualButton(stick, 1, true);
    PadDevices_SetVirtualHat(stick, 0, PAD_HAT_UP);
    // Changes to the virtual stick reach the library when a frame runs, so each change needs a
    // step before it can be checked.
    h->Step();
    EXPECT_EQ(check(gp_face1) + check(gp_padu), "11");
    PadDevices_SetVirtualButton(stick, 1, false);
    // The hat moves to another direction and does not return to the centre. This shows that dpup
    // tests its own bit (h0.1) and not merely whether the hat is pressed.
    PadDevices_SetVirtualHat(stick, 0, PAD_HAT_RIGHT);
    h->Step();
    EXPECT_EQ(check(gp_face1) + check(gp_padu), "00");
}

// Without sdl2.txt no definition matches the stick. The builder then leaves the engine's mapping
// in place, says so in a line that quotes it, and custom_mapping stays false.
TEST_F(ControllerDataTest, RawSlotWithoutALineKeepsTheEngineMapping) {
    Start();
    ASSERT_GE(AttachJoystick(0xf000, 0x0001), 0);
    const RValue pad = Discover(4);
    ASSERT_TRUE(IsStruct(pad));
    const std::vector<std::string> lines = Lines();
    // The mapping text is asked from the engine instead of being written out here, so the test
    // does not depend on its exact content.
    const std::string expected = "No SDL2 remapping available, falling back to Zanther's mapping (" +
                                 Text(h->CallBuiltin("gamepad_get_mapping", {RValue(4)})) + ")";
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
    EXPECT_EQ(Text(Member(pad, "custom_mapping")), "0");
}

TEST_F(ControllerDataTest, DefinitionElements) {
    Start();
    // The stick has 4 axes, and the two trigger cases for a5 and a4 depend on that number: 4 is
    // enough for a4 to get extended range, but not for a5.
    ASSERT_GE(AttachJoystick(0xf000, 0x0001, 4, 4, 1), 0);
    const RValue pad = Discover(4);
    ASSERT_TRUE(IsStruct(pad));
    const std::string parse = "Warning! Mapping entry could not be parsed (full string was \"";
    struct Case {
        std::vector<const char*> elements;  // followed by "platform:Windows" unless `bare`
        // Without the closing platform field, the builder still skips the last element. With
        // "a:b1" and "b:b2" just the first becomes an entry.
        bool bare;
        const char* entries;
        std::vector<std::string> lines;
    };
    // A "~" reverses a stick axis but inverts a trigger or button. A sign before the raw part
    // clamps an axis to one half, and a sign before the name makes one half of a pair. A repeated
    // name warns and keeps the first raw input, yet its "~" still applies: "a:b1" then "a:b3~"
    // gives "a:b1 inv". "a:xb1" warns but is read as b1, while the forms in the last case add no
    // entry. Names are matched with their case, so "A" is unknown.
    const std::vector<Case> cases = {
        {{"a:b1", "b:b2"}, false, "a:b1, b:b2", {}},
        {{"a:b1", "b:b2"}, true, "a:b1", {}},  // the last element is never read, platform field or not
        {{"righty:a3~"}, false, "righty:a3 rev", {}},
        {{"lefttrigger:a2~"}, false, "lefttrigger:a2 inv ext", {}},
        {{"lefttrigger:a5"}, false, "lefttrigger:a5", {}},
        {{"lefttrigger:a4"}, false, "lefttrigger:a4 ext", {}},  // an axis count of at least the raw number
        {{"leftx:a0", "dpdown:+a2"}, false, "leftx:a0, dpdown:a2 c+", {}},
        {{"righttrigger:-a2"}, false, "righttrigger:a2 c- ext", {}},
        {{"-leftx:h0.8", "+leftx:h0.2"}, false, "leftx:h0.8/h0.2", {}},
        {{"-lefty:-a1", "+lefty:+a2"}, false, "lefty:a1-/a2+", {}},
        {{"-rightx:b4", "+rightx:b9"}, false, "rightx:b4/b9", {}},
        {{"dpup:h1.4"}, false, "dpup:h1.4", {}},
        {{"a:b1", "a:b3~"}, false, "a:b1 inv",
         {"Warning! Mapping for \"a:b3~\" is a redefinition of entry name \"a\""}},
        {{"a:xb1"}, false, "a:b1", {parse + "a:xb1\")"}},
        {{"platform:Windows", "a:b1"}, false, "a:b1",
         {"Warning! Entry name \"platform\" not recognised (full string was \"platform:Windows\")"}},
        {{"-A:b1", "b1"}, false, "",
         {"Warning! Entry name \"A\" not recognised (full string was \"-A:b1\")",
          "Warning! Entry name \"\" not recognised (full string was \"b1\")"}},
        {{"a:bx", "b:", "x:-", "dpup:h0", "dpdown:h0.", "y:b123456", "start:b1.x", "back:a-1"}, false, "",
         {parse + "a:bx\")", parse + "b:\")", parse + "x:-\")", parse + "dpup:h0\")", parse + "dpdown:h0.\")",
          parse + "y:b123456\")", parse + "start:b1.x\")", parse + "back:a-1\")"}},
    };
    for (const Case& c : cases) {
        // A fresh array for every case, filled by hand because Definition takes an initializer
        // list and the case holds a vector.
        const RValue definition = Definition({});
        for (const char* e : c.elements) h->CallBuiltin("array_push", {definition, str(e)});
        if (!c.bare) h->CallBuiltin("array_push", {definition, str("platform:Windows")});
        Lines();
        // The raw and simple types are set to unknown values, so that entries added for particular
        // controllers do not mix with those of the definition.
        Build(pad, {{"sdl2_definition", definition}, {"raw_type", str("Unknown")}, {"simple_type", str("unknown")}});
        const std::string name = c.elements.empty() ? "" : c.elements.front();
        EXPECT_EQ(Entries(pad), c.entries) << name;
        EXPECT_EQ(BuilderLines(), c.lines) << name;
    }
    EXPECT_TRUE(h->Running()) << h->ErrorOutput();
}

TEST_F(ControllerDataTest, Supplements) {
    Start();
    ASSERT_GE(AttachJoystick(0xf000, 0x0001), 0);
    const RValue pad = Discover(4);
    ASSERT_TRUE(IsStruct(pad));
    // This is the face button layout that the PS4 supplement looks for. The cases below change one
    // thing at a time to show that the whole layout is required.
    const char* const faces[] = {"x:b0", "a:b1", "b:b2", "y:b3"};
    // Builds the pad from the given elements and returns the raw input of one mapping entry, or
    // "none" if there is no such entry. The mapping struct is keyed by the constant's number as
    // text. The last PS4 case shows which entry it is: "touchpad:b20" makes it 20.
    const auto ps4 = [&](const char* raw, std::initializer_list<const char*> elements) {
        const RValue d = Definition(elements);
        h->CallBuiltin("array_push", {d, str("platform:Windows")});
        Build(pad, {{"sdl2_definition", d}, {"raw_type", str(raw)}, {"simple_type", str("ps4")}});
        const RValue entry = Member(Member(pad, "mapping_zn_to_raw"), "32891");
        return IsStruct(entry) ? Text(Member(entry, "raw")) : std::string("none");
    };
    // With the full layout and this raw type, the builder adds the entry on button 13 though the
    // definition does not name it. A different button for a, a missing y or the XInput raw type
    // prevents that, and a touchpad in the definition takes precedence over it.
    EXPECT_EQ(ps4("PS4Controller", {faces[0], faces[1], faces[2], faces[3]}), "13");
    EXPECT_EQ(ps4("PS4Controller", {faces[0], "a:b0", faces[2], faces[3]}), "none");
    EXPECT_EQ(ps4("PS4Controller", {faces[0], faces[1], faces[2]}), "none");
    EXPECT_EQ(ps4("XInputPS4Controller", {faces[0], faces[1], faces[2], faces[3]}), "none");
    EXPECT_EQ(ps4("PS4Controller", {faces[0], faces[1], faces[2], faces[3], "touchpad:b20"}), "20");

    // The Ouya's guide button, even without a definition.
    Build(pad, {{"sdl2_definition", zsc::undefined()}, {"raw_type", str("CommunityOuya")}, {"simple_type", str("unknown")}});
    EXPECT_EQ(Entries(pad), "guide:b15");
    // A supplement alone, with no definition at all, is enough to mark the mapping as custom.
    EXPECT_EQ(Text(Member(pad, "custom_mapping")), "1");
}

// Each override traces its message and makes its table's entries, and the definition is not read.
TEST_F(ControllerDataTest, DeviceOverrides) {
    Start();
    // The real stick stays the same for the whole test. The cases change just the fields that
    // describe it, so one stick can pass for many controllers.
    const int32_t stick = AttachJoystick(0xf000, 0x0001, 4, 6, 1);
    ASSERT_GE(stick, 0);
    const RValue pad = Discover(4);
    ASSERT_TRUE(IsStruct(pad));
    // The name "nothing" is unknown to the builder, so reading this definition leaves a warning.
    // That makes it a probe: no warning means an override took over, and the warning means none
    // applied.
    const RValue unread = Definition({"nothing:b1", "platform:Windows"});
    struct Case {
        const char* vendor;
        const char* product;
        const char* raw;
        bool guessed;
        int buttons, axes, hats;
        const char* message;  // "" when no override applies
        const char* entries;
    };
    // Rows with an empty message are near misses that differ from a match in one or a few fields:
    // a guessed type for AppleController and CommunityN64, 24 buttons and 10 axes for
    // SwitchProController. They guard against conditions that are too wide.
    const Case cases[] = {
        {"5e04", "e002", "Unknown", true, 17, 6, 1,
         "Setting Xbox One Wireless controller to alternate mapping. Trigger data unavailable.",
         "a:b0, b:b1, x:b3, y:b4, leftshoulder:b6, rightshoulder:b7, back:b15, start:b11, leftstick:b13, "
         "rightstick:b14, leftx:a0, lefty:a1, rightx:a3, righty:a4, dpup:h0.1, dpright:h0.2, dpdown:h0.4, "
         "dpleft:h0.8, lefttrigger:none, righttrigger:none, guide:b16"},
        {"5e04", "fd02", "Unknown", true, 16, 6, 1, "", ""},
        {"", "", "CommunityStadia", true, 15, 6, 1, "Setting default Stadia controller mapping",
         "a:b0, b:b1, x:b2, y:b3, leftshoulder:b4, rightshoulder:b5, leftstick:b6, rightstick:b7, back:b8, "
         "start:b9, guide:b10, misc1:b14, dpup:h0.1, dpright:h0.2, dpdown:h0.4, dpleft:h0.8, leftx:a0, lefty:a1, "
         "righttrigger:b11, lefttrigger:b12, rightx:a3, righty:a4"},
        {"3412", "adbe", "CommunityGameCube", false, 12, 6, 0, "Setting GameCube adapter slot to alternate mapping",
         "a:b0, x:b1, b:b2, y:b3, rightshoulder:b4, start:b7, dpup:b8, dpdown:b9, dpleft:b10, dpright:b11, "
         "lefttrigger:a2 c+, righttrigger:a5 c+, leftx:a0, lefty:a1, rightx:a3, righty:a4"},
        {"", "", "AppleController", false, 15, 4, 0, "Setting MFi controller mapping",
         "dpleft:b0, dpdown:b1, dpright:b2, dpup:b3, a:b4, b:b5, x:b6, y:b7, leftshoulder:b8, rightshoulder:b9, "
         "rightstick:b10, leftstick:b11, back:b13, start:b14, leftx:a0, lefty:a1 rev, rightx:a2, righty:a3 rev, "
         "lefttrigger:none, righttrigger:none, guide:b12"},
        {"", "", "AppleController", true, 15, 4, 0, "", ""},
        {"7e05", "0920", "SwitchProController", false, 16, 4, 1, "Overriding mapping from Switch Pro to Joy-Con",
         "a:b0, b:b1, x:b2, y:b3, leftshoulder:b4, rightshoulder:b5, back:b8, start:b9, leftstick:b10, "
         "rightstick:b11, guide:b12, misc1:b13, leftx:h0.8/h0.2 raw=0, lefty:h0.1/h0.4 raw=0"},
        {"7e05", "0920", "SwitchProController", false, 24, 10, 1, "", ""},
        {"", "", "CommunityNeoGeoMini", false, 17, 6, 0, "Overriding mapping to NeoGeo Mini",
         "a:b1, b:b0, x:b2, y:b3, back:b8, start:b9, dpup:h0.1, dpright:h0.2, dpdown:h0.4, dpleft:h0.8"},
        {"6325", "7505", "CommunityN64", false, 13, 6, 1, "Overriding mapping to N64",
         "a:b1, b:b2, start:b12, leftshoulder:b4, rightshoulder:b5, lefttrigger:b6, righttrigger:b7, dpup:h0.1, "
         "dpright:h0.2, dpdown:h0.4, dpleft:h0.8, leftx:a0, lefty:a1, rightx:b3/b8, righty:b9/b0"},
        {"6325", "7505", "CommunityN64", true, 13, 6, 1, "", ""},
    };
    for (const Case& c : cases) {
        Lines();
        // Every field the cases vary is set each time, because the pad would otherwise keep the
        // values of the case before.
        Build(pad, {{"vendor", str(c.vendor)},
                    {"product", str(c.product)},
                    {"raw_type", str(c.raw)},
                    {"guessed_type", RValue(c.guessed)},
                    {"simple_type", str("unknown")},
                    {"button_count", RValue(c.buttons)},
                    {"axis_count", RValue(c.axes)},
                    {"hat_count", RValue(c.hats)},
                    {"sdl2_definition", unread}});
        const std::vector<std::string> lines = BuilderLines();
        if (*c.message) {
            EXPECT_EQ(lines, std::vector<std::string>{c.message}) << c.raw;
            EXPECT_EQ(Entries(pad), c.entries) << c.raw;
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{
                                 "Warning! Entry name \"nothing\" not recognised (full string was \"nothing:b1\")"})
                << c.raw << " " << c.buttons;
        }
    }

    // Xbox One Wireless: the trigger entries read nothing; differing axes 1 and 2 skip the override.
    Build(pad, {{"vendor", str("5e04")}, {"product", str("e002")}, {"button_count", RValue(17)}, {"raw_type", str("x")}});
    PadDevices_SetVirtualAxis(stick, 2, 32767);
    PadDevices_SetVirtualAxis(stick, 5, 32767);
    // Both inputs stay at zero while axes 2 and 5 are at full deflection, which shows that the
    // "none" entries read no axis. These frames also bring the new axis values to the library, and
    // the next build depends on them.
    for (int i = 0; i < 2; ++i) {
        h->Step();
        EXPECT_EQ(Text(h->CallScript("input_gamepad_check", {RValue(4), RValue(32775)})) +
                      Text(h->CallScript("input_gamepad_value", {RValue(4), RValue(32776)})),
              "00");
    }
    Lines();
    // The same fields as before, but raw axis 2 is now at its end while axis 1 rests at 0. The
    // override is skipped and the definition is read, hence the warning. The definition and the
    // axis and hat counts are still those of the last case in the table.
    Build(pad, {{"vendor", str("5e04")}, {"product", str("e002")}, {"button_count", RValue(17)}, {"raw_type", str("x")}});
    EXPECT_EQ(BuilderLines(), std::vector<std::string>{
                                  "Warning! Entry name \"nothing\" not recognised (full string was \"nothing:b1\")"});

    // Stadia: analogue triggers once raw axes 1 and 2 differ.
    PadDevices_SetVirtualAxis(stick, 2, 0);
    PadDevices_SetVirtualAxis(stick, 5, 0);
    // The step makes the library see axes 1 and 2 as equal again before the build. Otherwise the
    // frame after it could switch the triggers at once.
    h->Step();
    Build(pad, {{"vendor", str("")}, {"product", str("")}, {"raw_type", str("CommunityStadia")}});
    // Build cleared this flag beforehand, so the builder has set it: the pad starts with button
    // triggers, and later frames watch the axes.
    EXPECT_TRUE(static_cast<bool>(Member(pad, "test_trigger")));
    Lines();
    // A frame with equal axes prints nothing and keeps the button triggers.
    h->Step();
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    PadDevices_SetVirtualAxis(stick, 2, 20000);
    h->Step();
    EXPECT_EQ(Lines(), std::vector<std::string>{"Setting Stadia controller to analogue trigger mapping for gamepad 4"});
    // The flag is cleared with the switch, so the axes are no longer tested in later frames.
    EXPECT_FALSE(static_cast<bool>(Member(pad, "test_trigger")));
    const std::string entries = Entries(pad);
    // The last 61 characters are exactly these four entries. The right stick has moved from axes 3
    // and 4 to 2 and 3, and the triggers from buttons 11 and 12 to axes 4 and 5, with extended
    // range.
    EXPECT_EQ(entries.substr(entries.size() - 61), "rightx:a2, righty:a3, righttrigger:a4 ext, lefttrigger:a5 ext");
}

// The built runner reads the files beside its game file (named with -game, away from the
// executable) and the environment's text at start-up.
TEST_F(ControllerDataTest, RunnerReadsTheFilesAndTheEnvironment) {
    Write("sdl2.txt", std::string(kTestPadLine) + "\n");
    Write("controllertypes.csv", "CommunityGameCube,3412adbe\n");
    Write("controllerblacklist.csv", "windows,guid,03000000000000000000000000000009\n");
    // The program runs as a process of its own and the harness is never started, so Lines() cannot
    // be used and the output is read from the finished run.
    testsupport::ProgramRun run(folder);
    // The variable is handed to the new process alone, so this process's environment stays
    // unchanged. Its text has no platform field, which accounts for the platform warning below,
    // and it shares the file's GUID, which accounts for the overwriting one.
    run.Start({"-game", (folder / "data.win").string(), "-headless"},
              {.environment = {{"SDL_GAMECONTROLLERCONFIG", "0300000000f000000100000000000000,Env Pad,a:b3"}}});
    const testsupport::RunResult r = run.Finish();
    // A failed run ends the test here and shows the program's error output, since comparing its
    // lines would tell little.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<std::string> lines;
    // Does the work of Lines() on the captured text: keeps lines with the prefix, cuts it off, and
    // leaves out the timing lines, which change from run to run.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Rozoz: ", 0) == 0 && line.rfind("Rozoz: Loaded in ", 0) != 0) lines.push_back(line.substr(7));
    // The order is part of the check: database file, environment, types, blacklist. The
    // environment has to follow the file for its line to replace the file's GUID entry.
    EXPECT_EQ(Between(lines, "Loading SDL2", "1 controller blacklist"),
              (std::vector<std::string>{
                  "Loading SDL2 database from \"sdl2.txt\"", "Unpacking SDL2 string...",
                  "1 controller definitions found, of which 1 are active for this platform",
                  "External SDL2 string found",
                  "Loading SDL2 database from string \"0300000000f000000100000000000000,Env Pad,a:b3\"",
                  "Unpacking SDL2 string...",
                  "Warning! Platform not found for [ \"0300000000f000000100000000000000\",\"Env Pad\",\"a:b3\" ]",
                  "Warning! Overwriting GUID \"0300000000f000000100000000000000\" with [ "
                  "\"0300000000f000000100000000000000\",\"Env Pad\",\"a:b3\" ] (old=[ "
                  "\"0300000000f000000100000000000000\",\"Test Pad\",\"a:b1\",\"b:b2\",\"leftx:a0\",\"lefty:a1\","
                  "\"lefttrigger:a2\",\"dpup:h0.1\",\"platform:Windows\" ])",
                  "1 controller definitions found, of which 1 are active for this platform",
                  "Loading controller type CSV from \"controllertypes.csv\"", "1 controller type definitions found",
                  "Loading controller blacklist CSV from \"controllerblacklist.csv\"",
                  "1 controller blacklist definitions found"}));
}

}  // namespace controller_data_test
