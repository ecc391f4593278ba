// The program folder nobody set is the executable's folder as it was when first asked: a copy of
// this program, run from a folder of its own, moves its executable elsewhere between two asks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "support/scoped_variable.h"

namespace {

namespace fs = std::filesystem;

constexpr char kMoveTo[] = "ZANTHER_TEST_MOVE_EXECUTABLE_TO";

TEST(ProgramFolder, StaysTheExecutablesFolderAsItWasWhenFirstAsked) {
    if (const char* target = std::getenv(kMoveTo)) {
        // The copy: ask, move the executable, ask again.
        const std::string first = Files_ProgramFolder();
        const fs::path self = fs::read_symlink("/proc/self/exe");
        ASSERT_EQ(std::rename(self.c_str(), target), 0);
        const std::string second = Files_ProgramFolder();
        std::printf("folder: %s\nfolder: %s\n", first.c_str(), second.c_str());
        std::fflush(stdout);
        return;
    }
    const fs::path root = fs::temp_directory_path() / ("zanther_program_folder_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "first");
    fs::create_directories(root / "second");
    const fs::path copy = root / "first" / "test_platform";
    fs::copy_file("/proc/self/exe", copy);
    const testsupport::ScopedVariable moveTo(kMoveTo, (root / "second" / "test_platform").c_str());
    const std::string command = "'" + copy.string() + "' --gtest_filter=ProgramFolder.* 2>&1";
    FILE* run = popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string output;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, run)) > 0;) output.append(chunk, n);
    EXPECT_EQ(pclose(run), 0) << output;
    const std::string folder = (root / "first").string() + "/";
    EXPECT_NE(output.find("folder: " + folder + "\nfolder: " + folder + "\n"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(root / "second" / "test_platform"));
    fs::remove_all(root);
}

}  // namespace
