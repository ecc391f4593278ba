// Command-line parameters, environment variables and load_csv as scripts call them.
#include "host/builtins_parameter.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/ds_grid.h"
#include "data/ds_pool.h"
#include "data/temp_folders.h"
#include "host/command_line.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/function_table.h"
#include "runtime/text.h"
#include "support/capture_console.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

using testsupport::Str;

// Calls the registered built-ins by name, as a script would. The function table outlives a single
// test, so SetUp registers the group only when its first name is missing and does not enter it
// again for every test.
class ParameterBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        if (!Function_Find("parameter_count", &id)) ParameterBuiltins_Register();
    }

    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    // A result of the wrong kind is recorded as a failure and then read as text anyway, so the
    // caller's comparison still runs.
    static std::string Text(const RValue& value) {
        EXPECT_EQ(value.Kind(), KIND_STRING);
        return value.AsCStringOrEmpty();
    }

    testsupport::VariableTablesScope m_tables;  // errors become exceptions
};

TEST_F(ParameterBuiltins, ParametersAreTheTokensOfTheLastCommandLine) {
    // Parsing a command line is taken to change these two globals as well, so they are kept and
    // put back at the end.
    const RunnerSwitches savedSwitches = g_RunnerSwitches;
    const bool savedCodeExecution = g_CodeExecutionEnabled;
    const std::vector<std::string> tokens = {"/opt/game/zanther", "-game", "my game.win", "--level=3"};
    ParseCommandLine(tokens);

    // The program's own path counts as parameter 0, so four tokens give a count of 4.
    EXPECT_EQ(Call("parameter_count").real, 4.0);
    EXPECT_EQ(Parameter_GetCount(), 4);
    struct Case {
        double n;
        const char* expected;
    };
    // The index is cut to a whole number, so 3.7 reads parameter 3. Anything outside 0 to 3 gives
    // an empty text, even 1e12, which does not fit a 32-bit integer.
    const Case cases[] = {{0, "/opt/game/zanther"}, {1, "-game"}, {2, "my game.win"}, {3, "--level=3"},
                          {3.7, "--level=3"},       {4, ""},       {-1, ""},           {1e12, ""}};
    for (const Case& c : cases) EXPECT_EQ(Text(Call("parameter_string", {RValue(c.n)})), c.expected) << c.n;

    char* copy = Parameter_GetString(2);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "my game.win");
    // The routine returns a copy that the caller must release with MemFree, not a pointer into the
    // stored command line. Outside the range it returns null, where the built-in gives an empty
    // text.
    EXPECT_NE(copy, CommandLine_Argument(2));
    MemFree(copy);
    EXPECT_EQ(Parameter_GetString(4), nullptr);
    EXPECT_EQ(Parameter_GetString(-1), nullptr);

    // An empty list replaces the earlier tokens completely, so even parameter 0 is gone.
    ParseCommandLine(std::vector<std::string>{});
    EXPECT_EQ(Call("parameter_count").real, 0.0);
    EXPECT_EQ(Text(Call("parameter_string", {RValue(0.0)})), "");
    g_RunnerSwitches = savedSwitches;
    g_CodeExecutionEnabled = savedCodeExecution;
}

TEST_F(ParameterBuiltins, EnvironmentVariablesSetAndUnset) {
    setenv("ZANTHER_PARAM_TEST", "caf\xC3\xA9 au lait", 1);
    setenv("ZANTHER_PARAM_EMPTY", "", 1);
    unsetenv("ZANTHER_PARAM_UNSET");
    EXPECT_EQ(Text(Call("environment_get_variable", {Str("ZANTHER_PARAM_TEST")})), "caf\xC3\xA9 au lait");
    // A variable that is empty and one that is not set look the same to a script.
    EXPECT_EQ(Text(Call("environment_get_variable", {Str("ZANTHER_PARAM_EMPTY")})), "");
    EXPECT_EQ(Text(Call("environment_get_variable", {Str("ZANTHER_PARAM_UNSET")})), "");
    unsetenv("ZANTHER_PARAM_TEST");
    // The variable was readable a moment ago, so the empty answer shows that the environment is
    // read at each call.
    EXPECT_EQ(Text(Call("environment_get_variable", {Str("ZANTHER_PARAM_TEST")})), "");
    unsetenv("ZANTHER_PARAM_EMPTY");
}

TEST_F(ParameterBuiltins, LoadCsvReadsAFileIntoANewGrid) {
    TempFolders folders;
    // The text mixes both kinds of line ending, holds a comma inside quotes and has a blank line
    // in the middle. The blank line makes no row, so the grid is 2 wide and 3 high.
    folders.WriteProgram("levels/scores.csv", "name,score\n\"Smith, J\",10\r\n\r\nAda,12\n");

    const RValue loaded = Call("load_csv", {Str("levels/scores.csv")});
    ASSERT_EQ(loaded.Kind(), KIND_REAL);
    const int32_t index = static_cast<int32_t>(loaded.real);
    CDS_Grid* grid = DsGrid_Get(index);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->m_width, 2);
    ASSERT_EQ(grid->m_height, 3);
    const char* expected[3][2] = {{"name", "score"}, {"Smith, J", "10"}, {"Ada", "12"}};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(Text(*grid->Cell(x, y)), expected[y][x]) << x << "," << y;

    int32_t slotCount = 0;
    CDS_Grid** slots = DsGrid_GetPool(&slotCount);
    // The grid belongs to the pool and outlives the call, so the test deletes it and clears the
    // slot. A slot left filled would point at freed memory.
    delete slots[index];
    slots[index] = nullptr;
}

TEST_F(ParameterBuiltins, LoadCsvOfANumberIsAnErrorAndOfAMissingFileIsMinusOne) {
    TempFolders folders;
    folders.WriteSave("empty.csv", "");
    EXPECT_EQ(Call("load_csv", {Str("missing.csv")}).real, -1.0);
    // A file that exists but is empty answers like a missing one: -1 and no grid.
    EXPECT_EQ(Call("load_csv", {Str("empty.csv")}).real, -1.0);
    for (RValue notAName : {RValue(3.0), RValue(true)}) {
        EXPECT_EQ(testsupport::ErrorOf([&] { Call("load_csv", {notAName}); }),
                  "load_csv - parameter should be a filename");
    }
    // A call without arguments gets the message for a wrong kind, not one about the argument
    // count.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("load_csv"); }), "load_csv - parameter should be a filename");
}

TEST_F(ParameterBuiltins, ZipUnzipUnpacksAShippedArchiveIntoTheSaveArea) {
    TempFolders folders;
    const std::string archive = folders.Program() + "pack.zip";
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    // libzip does not copy these buffers and reads them when the archive is closed, so the strings
    // must live until zip_close has returned.
    const std::pair<const char*, std::string> entries[] = {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}};
    for (const auto& [name, data] : entries)
        ASSERT_GE(zip_file_add(z, name, zip_source_buffer(z, data.data(), data.size(), 0), 0), 0);
    ASSERT_GE(zip_dir_add(z, "empty/", 0), 0);
    ASSERT_EQ(zip_close(z), 0);

    testsupport::CaptureConsole console;
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &console;
    // Two files and one directory entry make 3. The folder "sub" has no entry of its own and does
    // not count.
    EXPECT_EQ(Call("zip_unzip", {Str("pack.zip"), Str("out")}).real, 3.0);
    // The archive is read from the program folder, but its contents go to the save area only.
    EXPECT_FALSE(std::filesystem::exists(folders.Program() + "out"));
    for (const auto& [name, data] : entries) {
        std::ifstream in(folders.Save() + "out/" + name, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, data) << name;
    }

    EXPECT_EQ(Call("zip_unzip", {Str("missing.zip"), Str("out")}).real, 0.0);
    // The whole console text is compared, so this also shows that the successful run above printed
    // nothing. The path named for a missing archive is the one in the save area.
    EXPECT_EQ(console.Text(), "Unable to open " + folders.Save() + "missing.zip for decompression\n");
    // The capturing console is local to this test, so the global pointer has to leave it before
    // the end.
    g_DebugConsole = saved;
}

}  // namespace
