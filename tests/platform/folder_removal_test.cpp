// Removing a folder tree: every folder under it and every file, read-only ones included, while a
// link inside is removed itself and what it points to stays.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/file_ops.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderRemoval, RemovesNestedFoldersAndReadOnlyFilesButNotWhatALinkPointsTo) {
    const fs::path base = fs::temp_directory_path() /
                          ("zanther_folder_removal_" +
                           std::to_string(std::hash<std::string>{}(fs::read_symlink("/proc/self/exe"))));
    fs::remove_all(base);
    const fs::path tree = base / "tree";
    fs::create_directories(tree / "a" / "b" / "c");
    fs::create_directories(tree / "empty");
    std::ofstream(tree / "top.txt") << "top";
    std::ofstream(tree / "a" / "b" / "deep.txt") << "deep";
    std::ofstream(tree / "a" / "b" / "c" / "locked.txt") << "locked";
    fs::permissions(tree / "a" / "b" / "c" / "locked.txt", fs::perms::owner_read);
    const fs::path outside = base / "outside.txt";
    std::ofstream(outside) << "kept";
    fs::create_symlink(outside, tree / "a" / "link");
    fs::create_directory_symlink(base, tree / "a" / "b" / "up");

    EXPECT_TRUE(Files_RemoveTree(tree.c_str()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    std::ifstream kept(outside);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "kept");
    // What is no folder is refused.
    EXPECT_FALSE(Files_RemoveTree(outside.c_str()));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_FALSE(Files_RemoveTree(tree.c_str()));
    fs::remove_all(base);
}

}  // namespace
