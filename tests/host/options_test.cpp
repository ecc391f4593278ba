// Runner options: "options.ini" and its precedence below the command line, the options chunk in
// both layouts with its constants, the language chunk, and refusal of damaged chunks.
#include "host/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "gamedata/gamedata_view.h"
#include "host/ini_reader.h"
#include "host/window_metrics.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/timing.h"
#include "support/capture_console.h"
#include "tools/gamedata/gamedata_writer.h"

using namespace gamedata;

namespace {

// Option loading writes to process-wide globals, so this fixture saves the ones it touches, gives
// each test the same starting values and puts the saved ones back. A test that calls
// Options_ReadRunner, Option_Load or Language_Load outside it would leak settings into the tests
// that run after it.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_switches = g_RunnerSwitches;
        m_sleepMargin = Timing_GetSleepMargin();
        m_abort = g_AbortOnAllErrors;
        m_copyOnWrite = g_ArrayCopyOnWrite;
        g_RunnerSwitches = RunnerSwitches();
        g_RunnerIniWindows = RunnerIniWindows();
        // RefusedAndDamagedOptionChunksChangeNothing expects to find this 10 untouched, so the two
        // have to change together.
        Timing_SetSleepMargin(10);
        RunnerOptions_Reset();
    }
    void TearDown() override {
        // The reset runs first, so the saved globals written below win over anything it sets. The
        // ini values have no saved copy and simply go back to their defaults.
        RunnerOptions_Reset();
        g_RunnerSwitches = m_switches;
        g_RunnerIniWindows = RunnerIniWindows();
        Timing_SetSleepMargin(m_sleepMargin);
        g_AbortOnAllErrors = m_abort;
        g_ArrayCopyOnWrite = m_copyOnWrite;
    }

private:
    RunnerSwitches m_switches;
    int32_t m_sleepMargin = 10;
    bool m_abort = false, m_copyOnWrite = true;
};

// A built file and a view over it.
struct Built {
    // The view reads the bytes held by image and does not own them. That is why the constructor
    // fills image before making the view, and why a test can patch image afterwards and see the
    // change through view. A copied Built would still have a view on the first one's bytes.
    GameDataImage image;
    GameDataView view;
    explicit Built(const GameDataWriter& writer) {
        std::string error;
        std::optional<GameDataImage> built = writer.Build(&error);
        // GoogleTest's ASSERT macros return from the function and cannot be used in a constructor.
        // A failed build is therefore only recorded, and the view then covers an empty image.
        EXPECT_TRUE(built) << error;
        if (built) image = std::move(*built);
        view = GameDataView(image.bytes.data(), image.bytes.size());
    }
    const ChunkInfo& Chunk(const char* tag) const {
        // Being static, the empty entry outlives the call, so a missing tag gives a valid
        // reference and a recorded failure instead of a null dereference.
        static const ChunkInfo none;
        const ChunkInfo* chunk = image.Chunk(tag);
        EXPECT_NE(chunk, nullptr) << tag;
        return chunk ? *chunk : none;
    }
    // The default version is above 5, the lowest at which flag bit 23 is kept. Tests of that limit
    // pass 4 or 5 themselves.
    bool LoadOptions(int32_t formatVersion = 17) {
        const ChunkInfo& c = Chunk("OPTN");
        return Option_Load(view, c.payloadOffset, c.size, formatVersion);
    }
    bool LoadLanguages() {
        const ChunkInfo& c = Chunk("LANG");
        return Language_Load(view, c.payloadOffset, c.size);
    }
};

// ---- options.ini -----------------------------------------------------------------------------

TEST(RunnerIniTest, ParsesSectionsKeysQuotesAndComments) {
    for (const char* eol : {"\r\n", "\n"}) {
        std::string e = eol;
        // The text opens with a UTF-8 byte order mark and a key that stands before any section.
        // Neither may add a section, so only the three headers count.
        std::string text = "\xEF\xBB\xBF" "ignored=1" + e + "[a]" + e + "x=1" + e + "; note" + e + "y = two words ;c" + e +
                           "[b]" + e + "z=\"  q \" rest" + e + "empty=" + e + "quoted=''" + e + "[a]" + e + "x=2" + e +
                           "last=";
        RunnerIni ini = RunnerIni::Parse(text);
        ASSERT_EQ(ini.Sections().size(), 3u) << "eol " << (e.size() == 2 ? "CRLF" : "LF");
        EXPECT_EQ(ini.Sections()[0].name, "a");  // list order: the reverse of file order
        EXPECT_EQ(ini.Sections()[1].name, "b");
        // The first section of a name in list order answers, and only it.
        EXPECT_EQ(*ini.FindKey("a", "x"), "2");
        // This key ends the text with no line end after it, and is kept with an empty value. The
        // key "empty" has the same form but is followed by a line end, and is dropped.
        EXPECT_EQ(*ini.FindKey("a", "last"), "");
        // y exists only in the first [a] of the file, which is last in the list. The search stops
        // at the other [a], so the key is not found although the file has it.
        EXPECT_EQ(ini.FindKey("a", "y"), nullptr);
        EXPECT_EQ(ini.FindSection("b"), &ini.Sections()[1]);
        // Quotes keep the spaces inside them, and what follows the closing quote is ignored.
        EXPECT_EQ(*ini.FindKey("b", "z"), "  q ");
        EXPECT_EQ(ini.FindKey("b", "empty"), nullptr);  // an empty value at a line end is dropped
        // Quotes are how an empty value survives at a line end.
        EXPECT_EQ(*ini.FindKey("b", "quoted"), "");
        EXPECT_EQ(ini.FindKey("A", "x"), nullptr);  // exact, case-sensitive
        const RunnerIni::Section& a2 = ini.Sections()[2];
        ASSERT_EQ(a2.keys.size(), 2u);
        // Keys are listed in reverse too: the file has x before y, the list has y first.
        EXPECT_EQ(a2.keys[0].name, "y");
        // An unquoted value stops at the semicolon and loses the space before it, so "two words
        // ;c" gives "two words".
        EXPECT_EQ(a2.keys[0].value, "two words");
        EXPECT_EQ(a2.keys[1].value, "1");
    }
    EXPECT_TRUE(RunnerIni::Parse("no sections=1\n").Sections().empty());
    EXPECT_TRUE(RunnerIni::Parse("").Sections().empty());
    // A header without its closing bracket opens no section, so the key below it has nowhere to go
    // and is lost as well.
    EXPECT_EQ(RunnerIni::Parse("[unclosed\nk=v").Sections().size(), 0u);
}

TEST_F(OptionsTest, IniKeysYieldToTheCommandLine) {
    RunnerIni ini = RunnerIni::Parse("[Windows]\nSleepMargin=-5\nVertexBufferMethod=2\nAlternateSyncMethod=1\n");
    const RunnerSwitches parsed = g_RunnerSwitches;
    Options_ReadRunner(&ini);
    // A negative margin reads back as 0, not as -5 and not as the 10 set before.
    EXPECT_EQ(Timing_GetSleepMargin(), 0);
    EXPECT_EQ(g_RunnerIniWindows.vertexBufferMethod, 2);
    EXPECT_EQ(g_RunnerIniWindows.alternateSync, true);
    // The switches stay the command line's.
    EXPECT_EQ(g_RunnerSwitches.vbSecond, parsed.vbSecond);
    EXPECT_EQ(g_RunnerSwitches.alternateSync, parsed.alternateSync);

    g_RunnerSwitches = ParseCommandLine("zanther -sleepmargin 3 -multivb -manualvsync", g_RunnerSwitches).switches;
    // Clears what the first half stored. Without this the 2 and true from above would still be
    // there, and the nullopt checks below could not tell an ignored key from a taken one.
    g_RunnerIniWindows = RunnerIniWindows();
    RunnerIni other = RunnerIni::Parse("[Windows]\nSleepMargin=7\nVertexBufferMethod=0\nAlternateSyncMethod=0\n");
    Options_ReadRunner(&other);
    EXPECT_EQ(Timing_GetSleepMargin(), 3);
    // An unset optional means that the ini gave no value, because the command line had already
    // settled the matter.
    EXPECT_EQ(g_RunnerIniWindows.vertexBufferMethod, std::nullopt);
    EXPECT_EQ(g_RunnerIniWindows.alternateSync, std::nullopt);
    EXPECT_TRUE(g_RunnerSwitches.alternateSync);

    // A margin constant in the options chunk still overrides the command line's.
    GameDataWriter writer;
    writer.options.constants = {{"@@SleepMargin", "6"}};
    Built built(writer);
    ASSERT_TRUE(built.LoadOptions()) << built.view.Error();
    EXPECT_EQ(Timing_GetSleepMargin(), 6);

    // A null ini is what Options_LoadIni returns when there is no file, so it has to be accepted
    // here. It also leaves the margin alone: the command line's 3 is not applied again over the
    // chunk's 6.
    Options_ReadRunner(nullptr);
    EXPECT_EQ(Timing_GetSleepMargin(), 6);
}

// A value outside 0-2 is not taken: the method read before stays.
TEST_F(OptionsTest, VertexBufferMethodValues) {
    struct Case {
        const char* value;
        int32_t method;
    };
    const Case cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"7", 5}, {"-1", 5}};
    for (const Case& c : cases) {
        // Five lies outside the accepted range, so finding it afterwards proves that the key was
        // ignored. The values 7 and -1 must both leave it in place.
        g_RunnerIniWindows.vertexBufferMethod = 5;
        RunnerIni ini = RunnerIni::Parse(std::string("[Windows]\nVertexBufferMethod=") + c.value + "\n");
        Options_ReadRunner(&ini);
        EXPECT_EQ(g_RunnerIniWindows.vertexBufferMethod, c.method) << c.value;
    }
}

// Every section with a "PreGraphicsInitFile" entry has its libraries tried (the call itself, with
// its argument, is the extension tests'); with none of them there, each walk says so once.
TEST_F(OptionsTest, PreGraphicsInitEntriesOfEverySection) {
    testsupport::CaptureConsole console;
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &console;
    // Names joined by a bar belong to one walk and share one message. Section three has an
    // argument but no file entry, so it must print nothing.
    RunnerIni ini = RunnerIni::Parse(
        "[one]\nPreGraphicsInitFile=zanther_absent_a.so|zanther_absent_b.so\nPreGraphicsInitArg=fast\n"
        "[two]\nPreGraphicsInitFile=zanther_absent_c.so\n[three]\nPreGraphicsInitArg=unused\n");
    Options_ReadRunner(&ini);
    // The console is a local object, so the global pointer has to be put back before the test
    // returns.
    g_DebugConsole = saved;
    EXPECT_EQ(console.Text(),
              "Failed to initialized extension, tried files: zanther_absent_c.so.\n"  // list order
              "Failed to initialized extension, tried files: zanther_absent_a.so|zanther_absent_b.so.\n");
}

TEST_F(OptionsTest, OptionsIniIsReadFromTheGivenFolderOnly) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("zanther_options_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                  std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(folder);
    // The folder exists but is still empty, and a missing file gives null.
    EXPECT_EQ(Options_LoadIni(folder.string()), nullptr);
    { std::ofstream(folder / "Options.INI") << "[Windows]\r\nSleepMargin=4\r\n"; }
    // The temporary stream above closes at the end of its statement, so the text is on disk by
    // now. The file is named Options.INI, so where file names are case-sensitive this succeeds
    // only if the lookup ignores case.
    std::unique_ptr<RunnerIni> ini = Options_LoadIni(folder.string());
    ASSERT_NE(ini, nullptr);
    Options_ReadRunner(ini.get());
    EXPECT_EQ(Timing_GetSleepMargin(), 4);
    EXPECT_EQ(Options_LoadIni(""), nullptr);
    fs::remove_all(folder);
}

// ---- OPTN ------------------------------------------------------------------------------------

TEST_F(OptionsTest, NewLayoutFlagsAndFields) {
    GameDataWriter writer;
    // Named flags are expected in fields of their own. Of the four bare bits, 1 and 23 must come
    // back in storedFlags, while 7 and 40 must be dropped.
    writer.options.flags = OPTN_FULLSCREEN | OPTN_AUDIO | OPTN_PAUSE_WHEN_INACTIVE | OPTN_ABORT_ON_ALL_ERRORS |
                           OPTN_COMPATIBILITY_COLLISION | OPTN_DISABLE_SANDBOX | (1ull << 1) | (1ull << 23) |
                           (1ull << 7) | (1ull << 40);
    writer.options.scale = -1;
    writer.options.windowColour = 0x123456;
    writer.options.number36 = 36;
    writer.options.number40 = 40;
    writer.options.caption = "Caption";
    writer.options.word56 = 9;
    Built built(writer);
    ASSERT_TRUE(built.LoadOptions()) << built.view.Error();
    const RunnerOptions& o = g_RunnerOptions;
    EXPECT_TRUE(o.fullScreen && o.audioSystem && o.pauseWhenInactive && o.abortOnAllErrors);
    EXPECT_TRUE(o.compatibilityCollision && o.disableSandbox);
    // These three flags were left out above. Their absence has to switch the fields off, even
    // though the defaults checked at the end of this test have all three on.
    EXPECT_FALSE(o.showCursor || o.altEnterFullScreen || o.arrayCopyOnWrite);
    EXPECT_TRUE(g_AbortOnAllErrors);
    EXPECT_FALSE(g_ArrayCopyOnWrite);
    // Bits 1 and 23 together make 0x800002, and none of the named flags may show up in this value.
    EXPECT_EQ(o.storedFlags, (1u << 1) | (1u << 23));
    EXPECT_EQ(o.scale, -1);
    EXPECT_EQ(o.windowColour, 0x123456u);
    EXPECT_EQ(GR_Window_GetColour(), 0x123456u);  // the room draw clears the window with it
    EXPECT_EQ(o.number36, 36u);
    EXPECT_EQ(o.number40, 40u);
    EXPECT_EQ(o.caption, "Caption");
    // The file holds 9 and the field reads 1, so the loader reduces the word instead of copying
    // it.
    EXPECT_EQ(o.word56, 1u);

    // Bit 23 needs format version 5; -inawindow keeps full screen off.
    RunnerOptions_Reset();
    g_RunnerSwitches.inAWindow = true;
    // The bytes are the same as before and still ask for full screen and bit 23. Only the version
    // argument and the switch differ, so they alone explain the two changed results.
    ASSERT_TRUE(built.LoadOptions(4));
    EXPECT_FALSE(g_RunnerOptions.fullScreen);
    EXPECT_EQ(g_RunnerOptions.storedFlags, 1u << 1);

    // Defaults written back read as the defaults.
    RunnerOptions_Reset();
    // The braces matter: with parentheses, this line would declare a function that returns a
    // Built.
    Built defaults{GameDataWriter()};
    ASSERT_TRUE(defaults.LoadOptions());
    EXPECT_TRUE(g_RunnerOptions.showCursor && g_RunnerOptions.altEnterFullScreen && g_ArrayCopyOnWrite);
    EXPECT_EQ(g_RunnerOptions.storedFlags, RunnerOptions::OPTIONS_STORED_DEFAULT);
    EXPECT_EQ(g_RunnerOptions.word56, 0u);
}

TEST_F(OptionsTest, OptionConstants) {
    GameDataWriter writer;
    // The names starting with @@ are mixed in between the ordinary ones. They act as settings and
    // stay out of the lists, while the rest keep their file order, with name and value at the same
    // index.
    writer.options.constants = {{"@@DrawColour", "0x80FF0000"}, {"VersionMajor", "3"}, {"@@SleepMargin", "2"},
                                {"VersionMinor", "14"}, {"Other", ""}};
    Built built(writer);
    ASSERT_TRUE(built.LoadOptions()) << built.view.Error();
    // This is a reference to the global, so the checks after the second load see the new values
    // through it.
    const RunnerOptions& o = g_RunnerOptions;
    EXPECT_EQ(o.drawColour, 0x80FF0000u);
    EXPECT_EQ(Timing_GetSleepMargin(), 2);
    EXPECT_EQ(o.constantNames, (std::vector<std::string>{"VersionMajor", "VersionMinor", "Other"}));
    EXPECT_EQ(o.constantValues, (std::vector<std::string>{"3", "14", ""}));
    // The version constants are used twice: they stay in the lists as text and are also read as
    // numbers.
    EXPECT_EQ(o.versionMajor, 3);
    EXPECT_EQ(o.versionMinor, 14);

    GameDataWriter only;
    only.options.constants = {{"@@SleepMargin", "7"}, {"@@DrawColour", "255"}};
    Built onlyBuilt(only);
    ASSERT_TRUE(onlyBuilt.LoadOptions());
    // There is no reset between the two loads. Empty lists therefore show that a load replaces the
    // earlier constants and does not add to them.
    EXPECT_TRUE(o.constantNames.empty() && o.constantValues.empty());
    EXPECT_EQ(o.drawColour, 255u);
    EXPECT_EQ(Timing_GetSleepMargin(), 7);
}

TEST_F(OptionsTest, DrawColourReadsCNotation) {
    struct Case {
        const char* value;
        uint32_t colour;
    };
    // The prefix picks the base, so "010" is octal and gives 8, and a leading space is skipped. A
    // value too large for 32 bits becomes all ones: cutting 0x1FF0000FF to its low 32 bits would
    // give 0xFF0000FF instead. Text that is not a number gives 0.
    const Case cases[] = {
        {"0xFF00FF00", 0xFF00FF00u}, {"4278190335", 0xFF0000FFu}, {"010", 8u},         {" 0X1f", 0x1Fu},
        {"-1", 0xFFFFFFFFu},         {"0x1FF0000FF", 0xFFFFFFFFu}, {"blue", 0u},      {"", 0u},
    };
    for (const Case& c : cases) {
        GameDataWriter writer;
        writer.options.constants = {{"@@DrawColour", c.value}};
        Built built(writer);
        // Without the reset, the colour of the case before could pass for this one's.
        RunnerOptions_Reset();
        ASSERT_TRUE(built.LoadOptions()) << built.view.Error();
        EXPECT_EQ(g_RunnerOptions.drawColour, c.colour) << c.value;
    }
}

// An old-layout chunk: 35 words, then the constants.
PayloadBuilder OldLayout(const std::vector<std::pair<uint32_t, uint32_t>>& words, const std::string& caption,
                         const std::vector<std::pair<std::string, std::string>>& constants) {
    uint32_t w[35] = {};
    // Fields are given by byte offset, so offset 56 fills word 14. Words that are not listed stay
    // 0.
    for (auto [offset, value] : words) w[offset / 4] = value;
    PayloadBuilder b;
    for (int i = 0; i < 35; ++i) {
        // Word 26, at byte 104, is the caption reference. A number listed for that offset would be
        // ignored.
        if (i == 26)
            b.String(caption);
        else
            b.U32(w[i]);
    }
    // The count follows the 35 words, at byte 140, and each constant then adds a name and a value.
    b.U32(static_cast<uint32_t>(constants.size()));
    for (const auto& [name, value] : constants) {
        b.String(name);
        b.String(value);
    }
    return b;
}

TEST_F(OptionsTest, OldLayoutFieldsAndWhatItLeavesAlone) {
    GameDataWriter writer;
    // The writer's own options chunk is left out so that the file has a single OPTN, the one built
    // by hand.
    writer.Omit("OPTN");
    writer.AddChunk("OPTN", OldLayout({{0, 1},
                                       {4, 1},
                                       {8, 1},
                                       {16, 0},
                                       {20, 150},
                                       {32, 0xABCDEF},
                                       {56, 5},
                                       {60, 0},
                                       {64, 0},
                                       {84, 6},
                                       {88, 1},
                                       {112, 3},
                                       {128, 1},
                                       {136, 1}},
                                      "Old", {{"@@SleepMargin", "1"}, {"k", "v"}}));
    Built built(writer);
    // Set to the opposite of the default on purpose. After the load the option field holds its
    // default of true while this global is still false, which shows that the old layout does not
    // write the global.
    g_ArrayCopyOnWrite = false;  // the old layout has no copy-on-write field
    ASSERT_TRUE(built.LoadOptions(4)) << built.view.Error();
    const RunnerOptions& o = g_RunnerOptions;
    EXPECT_TRUE(o.fullScreen && o.audioSystem && o.pauseWhenInactive && o.abortOnAllErrors);
    EXPECT_FALSE(o.showCursor || o.altEnterFullScreen);
    EXPECT_TRUE(g_AbortOnAllErrors);
    EXPECT_FALSE(g_ArrayCopyOnWrite);
    EXPECT_TRUE(o.arrayCopyOnWrite && !o.disableSandbox && !o.compatibilityCollision);
    EXPECT_EQ(o.scale, 150);
    EXPECT_EQ(o.windowColour, 0xABCDEFu);
    EXPECT_EQ(o.number36, 5u);
    EXPECT_EQ(o.number40, 6u);
    EXPECT_EQ(o.word56, 1u);
    EXPECT_EQ(o.caption, "Old");
    EXPECT_EQ(o.storedFlags, 1u << 1);  // bit 23 ignored below format version 5; others off
    EXPECT_EQ(Timing_GetSleepMargin(), 1);
    EXPECT_EQ(o.constantNames, (std::vector<std::string>{"k"}));

    RunnerOptions_Reset();
    // The same bytes at version 5 now keep bit 23, so the limit lies between 4 and 5.
    ASSERT_TRUE(built.LoadOptions(5));
    EXPECT_EQ(g_RunnerOptions.storedFlags, (1u << 1) | (1u << 23));
}

TEST_F(OptionsTest, RefusedAndDamagedOptionChunksChangeNothing) {
    GameDataWriter writer;
    writer.options.flags = OPTN_ABORT_ON_ALL_ERRORS;
    writer.options.constants = {{"@@SleepMargin", "1"}, {"Name", "Value"}};
    Built good(writer);
    // Every file built from this writer has the same layout, so offsets taken from this one are
    // valid for patching the others.
    const ChunkInfo chunk = good.Chunk("OPTN");
    uint32_t p = chunk.payloadOffset;

    struct Case {
        const char* what;
        uint32_t patchOffset;  // 0: none
        uint32_t patchValue;
        uint32_t size;
    };
    // The constant count is at byte 60 and the first name at 64. A size of 40 ends inside the
    // fixed fields, and 68 ends after the first name, before its value. Each constant takes 8
    // bytes, so a count of 0x20000000 needs 2^32 bytes, a product that wraps to 0 in 32 bits and
    // would pass a check done at that width.
    const Case cases[] = {
        {"version 3", p + 4, 3, chunk.size},
        {"constant count past the chunk", p + 60, 0x20000000, chunk.size},
        {"constant name outside the file", p + 64, 0xFFFFFF00, chunk.size},
        {"chunk cut inside the fixed fields", 0, 0, 40},
        {"chunk cut inside the constants", 0, 0, 68},
        {"chunk shorter than its first word", 0, 0, 2},
    };
    for (const Case& c : cases) {
        Built built(writer);
        if (c.patchOffset) built.image.PutU32(c.patchOffset, c.patchValue);
        RunnerOptions_Reset();
        // Calls the loader directly, because LoadOptions would pass the chunk's real size and the
        // cut cases need a smaller one.
        EXPECT_FALSE(Option_Load(built.view, chunk.payloadOffset, c.size, 17)) << c.what;
        EXPECT_FALSE(built.view.Error().empty()) << c.what;
        // The chunk turns this flag on, and its flags come before its constants. The flag must
        // stay off even when the damage is among the constants, so nothing may be applied until
        // the whole chunk has been read.
        EXPECT_FALSE(g_AbortOnAllErrors) << c.what;
        EXPECT_EQ(Timing_GetSleepMargin(), 10) << c.what;
        EXPECT_TRUE(g_RunnerOptions.constantNames.empty()) << c.what;
    }
    // A payload that runs past the file.
    GameDataView view = good.view;
    // The length of the whole file, counted from p, ends p bytes after the last one.
    EXPECT_FALSE(Option_Load(view, p, static_cast<uint32_t>(good.image.bytes.size()), 17));
}

// ---- LANG ------------------------------------------------------------------------------------

TEST_F(OptionsTest, LanguageTables) {
    GameDataWriter writer;
    writer.languages.entries = {"hello", "bye"};
    writer.languages.languages = {{"English", "en", {"Hello", "Bye"}}, {"Deutsch", "de", {"Hallo"}}};
    Built built(writer);
    ASSERT_TRUE(built.LoadLanguages()) << built.view.Error();
    EXPECT_EQ(g_Languages.current, 0);
    EXPECT_EQ(g_Languages.entryNames, (std::vector<std::string>{"hello", "bye"}));
    ASSERT_EQ(g_Languages.languages.size(), 2u);
    EXPECT_EQ(g_Languages.languages[1].name, "Deutsch");
    EXPECT_EQ(g_Languages.languages[1].region, "de");
    // German has one text for two entries. The second reads as an empty string, so texts and
    // entryNames still match by index.
    EXPECT_EQ(g_Languages.languages[1].texts, (std::vector<std::string>{"Hallo", ""}));

    GameDataWriter none;
    none.languages.entries = {"unused"};
    Built noneBuilt(none);
    ASSERT_TRUE(noneBuilt.LoadLanguages());
    // Without languages there is nothing to select, so current is -1. The entry name in the chunk
    // is dropped, and the tables of the first load are gone too.
    EXPECT_EQ(g_Languages.current, -1);
    EXPECT_TRUE(g_Languages.entryNames.empty() && g_Languages.languages.empty());
}

TEST_F(OptionsTest, DamagedLanguageChunksChangeNothing) {
    GameDataWriter writer;
    writer.languages.entries = {"a"};
    writer.languages.languages = {{"English", "en", {"A"}}};
    Built good(writer);
    // A good load comes first, so that there are tables for the failing loads to leave in place.
    ASSERT_TRUE(good.LoadLanguages());
    uint32_t p = good.Chunk("LANG").payloadOffset;
    struct Case {
        const char* what;
        uint32_t offset, value;
    };
    // With one entry and one language, the entry name is at byte 12 and the text at 24, after the
    // two words for the language's name and region. An entry count of 0x40000000 at 4 bytes each
    // is 2^32, which wraps to 0 in 32 bits.
    const Case cases[] = {
        {"language count past the chunk", p + 4, 0x7FFFFFFF},
        {"entry count past the chunk", p + 8, 0x40000000},
        {"entry name outside the file", p + 12, 0xFFFFFFF0},
        {"text outside the file", p + 24, 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        Built built(writer);
        built.image.PutU32(c.offset, c.value);
        EXPECT_FALSE(built.LoadLanguages()) << c.what;
        EXPECT_FALSE(built.view.Error().empty()) << c.what;
        // Stops the test here if the table was emptied, since the next line indexes it.
        ASSERT_EQ(g_Languages.languages.size(), 1u) << c.what;
        EXPECT_EQ(g_Languages.languages[0].texts[0], "A") << c.what;
    }
    Built cut(writer);
    // Eight bytes end just before the entry count, so the header itself is cut.
    EXPECT_FALSE(Language_Load(cut.view, p, 8));
}

}  // namespace
