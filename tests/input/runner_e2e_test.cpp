// The input library in the built runner: start-up on the stand-in game data, and a room placing
// a second controller, which ends the run with the library's error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/runner_process.h"
#include "tools/assets/asset_table.h"

namespace {

namespace fs = std::filesystem;

// Both tests go through RunGame, which starts the runner on one game file with -headless and gets
// back the exit code and the two output texts. The first runs the game at ZANTHER_STANDIN_GAME and
// searches its normal output. The second writes a changed game into the fixture's folder first,
// then searches the error output. The checks use find, so other text may stand before and after
// the expected lines.
class InputRunnerE2E : public testsupport::RunnerProcessTest {
protected:
    InputRunnerE2E() : RunnerProcessTest("zanther_input_") {}
    testsupport::RunResult RunGame(const std::string& game) { return Run({"-game", game, "-headless"}); }
};

TEST_F(InputRunnerE2E, StartsOnTheStandInGame) {
    const testsupport::RunResult r = RunGame(ZANTHER_STANDIN_GAME);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // These four lines are joined into one string, so they must come out in this order with
    // nothing between them. The lines in the loop below are searched one by one and may stand
    // anywhere.
    const std::string lines =
        "Rozoz: Welcome to Rozoz by the Zanther developers! This is version 6.0.1 Beta, 2023-05-11\n"
        "Rozoz: On runtime 2023.4.0.113, using is_instanceof()\n"
        "Rozoz: Using new string functions\n"
        "Rozoz: Loading SDL2 database from \"sdl2.txt\"\n";
    EXPECT_NE(r.out.find(lines), std::string::npos) << r.out;
    // The controller data files are included beside the stand-in game's data.
    for (const char* line : {"Rozoz: 0 controller definitions found, of which 0 are active for this platform\n",
                             "Rozoz: 0 controller type definitions found\n",
                             "Rozoz: 0 controller blacklist definitions found\n",
                             "Rozoz: Steamworks extension unavailable\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // Here npos is the wanted result: the text must not appear at all.
    EXPECT_EQ(r.out.find("not found in Included Files"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("No compiled function"), std::string::npos) << r.out;
}

TEST_F(InputRunnerE2E, SecondControllerInARoomEndsTheRunWithCodeOne) {
    assets::AssetTable table = assets::BuildAssetTable();
    // The first room (the game's rooms keep their indices) places two controllers.
    table.rooms.front().instances = {{.x = 0, .y = 0, .object = "input_controller_object"},
                                     {.x = 8, .y = 0, .object = "input_controller_object"}};
    // The changed table is checked before it is written, so a bad edit stops the test here and is
    // not mistaken for a failure of the run.
    ASSERT_TRUE(assets::ValidateAssetTable(table).empty());
    std::string error;
    const std::string game = (folder / "data.win").string();
    ASSERT_TRUE(assets::BuildStandInGame(table).WriteFile(game, &error)) << error;
    const testsupport::RunResult r = RunGame(game);
    EXPECT_EQ(r.exitCode, 1);
    const std::string rule(92, '#');
    // One match covers the whole report, from the upper rule to the two stack lines. The script
    // positions 19 and 5 are part of it, so moving code in those scripts means changing this text.
    EXPECT_NE(r.err.find(rule + "\nERROR in\naction number 1\nof Create Event\nfor object input_controller_object:\n\n\n"
                                "Rozoz 6.0.1 Beta:\nMore than one instance of input_controller_object has been created\n"
                                "Please ensure that input_controller_object is never manually created\n \n" +
                         rule + "\nzsc_Script___input_error (line 19)\nzsc_Object_input_controller_object_Create_0 (line 5)\n"),
              std::string::npos)
        << r.err;
}

}  // namespace
