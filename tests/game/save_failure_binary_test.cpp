// The stand-in game's saves into a save folder on a read-only mount, from the built runner itself:
// `zanther` plays the checked-in recording of the first area (a new game, the world map, the first
// area, the map again and its game menu) with its save area mounted read-only, in a mount
// namespace of its own (`unshare`: a read-only mount refuses every write, root's too).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "support/runner_process.h"

namespace savefailuregame {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnshare = "/usr/bin/unshare";
// Mounts the folder $1 read-only over itself, then runs the rest of the arguments.
constexpr const char* kReadOnly = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"";

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class SaveFailureBinary : public testsupport::RunnerProcessTest {
protected:
    SaveFailureBinary() : RunnerProcessTest("zanther_save_ro_", {.leakCheck = false}) {}

    // The arguments of unshare that run `program` with the run's save area read-only.
    std::vector<std::string> ReadOnly(const std::vector<std::string>& program) const {
        std::vector<std::string> arguments = {"-rm", "sh", "-c", kReadOnly, "sh", (folder / "data").string()};
        arguments.insert(arguments.end(), program.begin(), program.end());
        return arguments;
    }
};

// Saving fails: the player is told in the message box (offscreen it falls back to standard error,
// under the game's name) once for each file, though the map saves the slot again later; the game
// plays on to the recording's end, and the save file there before is byte for byte as it was.
TEST_F(SaveFailureBinary, SavesIntoAReadOnlyFolderAreToldOnceAndKeepTheOldFile) {
    const fs::path area = folder / "data" / "zanther_standin", save = area / "savedata.ini";
    fs::create_directories(area);
    // A file the game reads as it reads none: a new game starts, as the recording expects.
    const std::string old = "[notes]\r\nkept=\"yes\"\r\n";
    std::ofstream(save, std::ios::binary) << old;
    if (!fs::exists(kUnshare) || Run(ReadOnly({"/bin/true"}), {.program = kUnshare}).exitCode != 0)
        GTEST_SKIP() << "no mount namespace can be made here";

    const fs::path recording = folder / "first_area.rec";
    ASSERT_TRUE(gametest::Gunzip(std::string(ZANTHER_PLAYTHROUGH_DIR) + "/first_area.rec.gz", recording));
    constexpr int32_t kSteps = 5300;  // past the map's second save and back in the first area
    const testsupport::RunResult r =
        Run(ReadOnly({ZANTHER_BINARY, "-game", ZANTHER_STANDIN_GAME, "-playback", recording.string(), "-steps",
                      std::to_string(kSteps)}),
            {.program = kUnshare, .leakCheck = false});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    auto told = [&](const std::string& name) {
        return "Zanther stand-in: Could not save \"" + (area / name).string() + "\": cannot create a file in " +
               area.string() + ": Read-only file system.\nAnything saved there before is kept; the game goes on.\n";
    };
    EXPECT_EQ(r.err, told("language.ini") + told("savedata.ini"));
    EXPECT_GE(Count(r.out, "Failed to write file '" + save.string() + "'"), 2u) << r.out;
    EXPECT_EQ(testsupport::ReadText(save), old);
    EXPECT_FALSE(fs::exists(area / "language.ini"));
}

}  // namespace
}  // namespace savefailuregame
