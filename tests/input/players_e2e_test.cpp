// The default profiles in the built runner: a headless start on the stand-in game writes the
// binding and warning lines of the players' start-up, and the game runs on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/runner_process.h"

namespace {

namespace fs = std::filesystem;

// Runs the built runner through the process fixture and searches the text it printed, so the
// library's start-up lines are checked from outside, without the harness the player tests call
// into.
class InputPlayersE2E : public testsupport::RunnerProcessTest {
protected:
    InputPlayersE2E() : RunnerProcessTest("zanther_input_players_e2e_") {}
};

TEST_F(InputPlayersE2E, HeadlessStartInstallsTheDefaultProfiles) {
    const testsupport::RunResult r = Run({"-game", ZANTHER_STANDIN_GAME, "-headless"});
    // The process's error text is attached to the failure message, so a start that broke off shows
    // its cause.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string& output = r.out;
    // The search ignores whatever is printed around the line, but the closing quote and newline
    // pin the label to exactly "gamepad face south".
    EXPECT_NE(output.find("Rozoz: Binding for profile \"gamepad\" verb \"jump\" alternate 0 set to \"gamepad face "
                          "south\"\n"),
              std::string::npos)
        << output;
    // One search covers six lines, so they must come in this order with nothing printed between
    // them.
    EXPECT_NE(output.find("Rozoz: Warning! Default profile for mixed \"mixed\" has not been defined in "
                          "__input_config_verbs()\n"
                          "Rozoz: Warning! Default profile for multidevice \"multidevice\" has not been defined in "
                          "__input_config_verbs()\n"
                          "Rozoz: Warning! Default cursor up verb \"aim_up\" has not been defined for any profile\n"
                          "Rozoz: Warning! Default cursor down verb \"aim_down\" has not been defined for any profile\n"
                          "Rozoz: Warning! Default cursor left verb \"aim_left\" has not been defined for any profile\n"
                          "Rozoz: Warning! Default cursor right verb \"aim_right\" has not been defined for any "
                          "profile\n"),
              std::string::npos)
        << output;
    // One missing verb stands in for the rest; players_test.cpp compares the full set.
    EXPECT_NE(output.find("Rozoz: Warning! Default profile \"touch\" does not include a definition for basic verb "
                          "\"jump\"\n"),
              std::string::npos)
        << output;
}

}  // namespace
