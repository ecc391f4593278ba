// The default profiles in the built runner: a headless start on the stand-in game writes the
// binding and warning lines of the players' start-up, and the game runs on.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(InputPlayersE2E, HeadlessStartInstallsTheDefaultProfiles) {
    // The process id keeps two runs of this test at once (another build's, say) apart.
    const fs::path folder = fs::temp_directory_path() / ("zanther_input_players_e2e_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string command = "XDG_DATA_HOME='" + (folder / "data").string() + "' '" + ZANTHER_BINARY +
                                "' -game '" + ZANTHER_STANDIN_GAME + "' -headless >'" + out.string() + "' 2>'" +
                                err.string() + "'";
    const int status = std::system(command.c_str());
    std::stringstream text, errors;
    text << std::ifstream(out).rdbuf();
    errors << std::ifstream(err).rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors.str();
    const std::string output = text.str();
    EXPECT_NE(output.find("Rozoz: Binding for profile \"gamepad\" verb \"jump\" alternate 0 set to \"gamepad face "
                          "south\"\n"),
              std::string::npos)
        << output;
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
    EXPECT_NE(output.find("Rozoz: Warning! Default profile \"touch\" does not include a definition for basic verb "
                          "\"jump\"\n"),
              std::string::npos)
        << output;
    fs::remove_all(folder);
}

}  // namespace
