// The crash-safe whole-file write: the content replaced as a whole, failures reported with the
// old file kept, and temporary names never left behind. (The kill test is in the robustness
// tests.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SafeWrite : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("zanther_safe_write_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        chmod(folder.c_str(), 0755);
        fs::remove_all(folder);
    }
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {})); }
    fs::path folder;
};

TEST_F(SafeWrite, ReplacesTheWholeFileAndLeavesOnlyTheTarget) {
    const fs::path target = folder / "save.ini";
    std::string error;
    ASSERT_TRUE(Files_WriteWholeSafely(target.c_str(), "a much longer first content", 27, &error)) << error;
    ASSERT_TRUE(Files_WriteWholeSafely(target.c_str(), "short", 5, &error)) << error;
    EXPECT_EQ(Read(target), "short");
    ASSERT_TRUE(Files_WriteWholeSafely(target.c_str(), "", 0, &error)) << error;
    EXPECT_EQ(Read(target), "");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(SafeWrite, AnInterruptedWritesLeftoverNameGoesWithTheNextWrite) {
    const fs::path target = folder / "game.sav";
    const std::string leftover = Files_TempNameFor(target.string());
    EXPECT_EQ(fs::path(leftover).filename(), ".game.sav.zanther-new");
    std::ofstream(leftover) << "half a save";
    ASSERT_TRUE(Files_WriteWholeSafely(target.c_str(), "whole", 5));
    EXPECT_EQ(Read(target), "whole");
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(SafeWrite, FailuresAreReportedAndKeepTheOldFile) {
    const fs::path target = folder / "keep.dat";
    ASSERT_TRUE(Files_WriteWholeSafely(target.c_str(), "old", 3));
    std::string error;
    // Missing folders are made; a file standing where a folder must go is a failure.
    EXPECT_TRUE(Files_WriteWholeSafely((folder / "missing" / "x.dat").c_str(), "new", 3, &error)) << error;
    EXPECT_EQ(Read(folder / "missing" / "x.dat"), "new");
    EXPECT_FALSE(Files_WriteWholeSafely((target / "x.dat").c_str(), "new", 3, &error));
    EXPECT_EQ(error, target.string() + " is not a folder: Not a directory");
    EXPECT_FALSE(Files_WriteWholeSafely((target / "deeper" / "x.dat").c_str(), "new", 3, &error));
    EXPECT_EQ(error, "cannot make folder " + (target / "deeper").string() + ": Not a directory");
    EXPECT_FALSE(Files_WriteWholeSafely("", "new", 3, &error));
    EXPECT_EQ(error, "no file name: Invalid argument");
    EXPECT_FALSE(Files_WriteWholeSafely((folder.string() + "/").c_str(), "new", 3, &error));
    EXPECT_EQ(error, "no file name: Invalid argument");
    // A folder that cannot be written (meaningless for root, who may write anyway).
    if (geteuid() != 0) {
        chmod(folder.c_str(), 0555);
        EXPECT_FALSE(Files_WriteWholeSafely(target.c_str(), "new", 3, &error));
        EXPECT_NE(error, "");
        chmod(folder.c_str(), 0755);
    }
    // A directory in the target's place is not replaced.
    fs::create_directories(folder / "dir");
    EXPECT_FALSE(Files_WriteWholeSafely((folder / "dir").c_str(), "new", 3, &error));
    EXPECT_EQ(error, "cannot replace " + (folder / "dir").string() + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(folder / "dir"));
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Entries(), 3u);
}

}  // namespace
