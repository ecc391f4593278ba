#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "data/file_locations.h"
#include "data/temp_folders.h"
#include "platform/files.h"
#include "runtime/memory_manager.h"

namespace {

struct MapCase {
    std::string name;
    std::string expected;  // "" refused; a leading "P:" or "S:" stands for the folder
    int32_t result;
};

std::string Expand(const TempFolders& folders, const std::string& text) {
    if (text.rfind("P:", 0) == 0) return folders.Program() + text.substr(2);
    if (text.rfind("S:", 0) == 0) return folders.Save() + text.substr(2);
    return text;
}

TEST(LoadSave, SavePathStaysInsideTheSaveArea) {
    TempFolders folders;
    const MapCase cases[] = {
        {"save.txt", "S:save.txt", 0},
        {"sub\\a.txt", "S:sub/a.txt", 0},
        {"./sub//a.txt", "S:sub/a.txt", 0},
        {"S:x.ini", "S:x.ini", 0},  // a full path in the save area is itself
        {"P:x.ini", "S:x.ini", 0},  // a path under the program folder lands in the save area
        {"../x.txt", "", 0},
        {"sub/../x.txt", "", 0},
        {"sub\\..\\..\\x.txt", "", 0},
        {"S:../x.txt", "", 0},
        {"/etc/passwd", "", 0},
        {"", "", -1},
    };
    for (const MapCase& c : cases) {
        char out[LOADSAVE_MAX_PATH] = "junk";
        std::string name = Expand(folders, c.name);
        EXPECT_EQ(LoadSave_SavePath(out, sizeof out, name.c_str()), c.result) << name;
        EXPECT_EQ(std::string(out), Expand(folders, c.expected)) << name;
    }
    char out[8] = "junk";
    EXPECT_EQ(LoadSave_SavePath(out, sizeof out, nullptr), -1);
    EXPECT_STREQ(out, "");
    // A mapped path that does not fit is refused, not cut.
    EXPECT_EQ(LoadSave_SavePath(out, sizeof out, "a.txt"), -1);
    EXPECT_STREQ(out, "");
}

TEST(LoadSave, BundlePathResolvesInsideTheProgramFolder) {
    TempFolders folders;
    const MapCase cases[] = {
        {"data.win", "P:data.win", 0},
        {"sub\\a.txt", "P:sub/a.txt", 0},
        {"sub/../a.txt", "P:a.txt", 0},
        {"P:a.txt", "P:a.txt", 0},
        {"../a.txt", "", 0},
        {"sub/../../a.txt", "", 0},
        {"S:a.txt", "", 0},
        {"/etc/passwd", "", 0},
        {"", "", -1},
    };
    for (const MapCase& c : cases) {
        char out[LOADSAVE_MAX_PATH] = "junk";
        std::string name = Expand(folders, c.name);
        EXPECT_EQ(LoadSave_BundlePath(out, sizeof out, name.c_str()), c.result) << name;
        EXPECT_EQ(std::string(out), Expand(folders, c.expected)) << name;
    }
}

TEST(LoadSave, ProgramFolderReadsIgnoreLetterCase) {
    TempFolders folders;
    folders.WriteProgram("Levels/World1.CSV", "w1");
    folders.WriteProgram("a.txt", "lower");
    folders.WriteProgram("A.TXT", "upper");

    struct Case {
        const char* name;
        const char* expected;  // contents; null: not found
    };
    const Case cases[] = {
        {"Levels/World1.CSV", "w1"},
        {"levels\\world1.csv", "w1"},
        {"LEVELS/world1.Csv", "w1"},
        {"a.txt", "lower"},   // the exact name wins
        {"A.TXT", "upper"},
        {"A.txt", "upper"},   // among case variants, the first in byte order
        {"levels/world2.csv", nullptr},
        {"nothere/world1.csv", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadSave_BundleFileExists(c.name), c.expected != nullptr) << c.name;
        int32_t size = -1;
        uint8_t* bytes = LoadSave_ReadBundleFile(c.name, &size);
        if (!c.expected) {
            EXPECT_EQ(bytes, nullptr) << c.name;
            EXPECT_EQ(size, 0);
            continue;
        }
        ASSERT_NE(bytes, nullptr) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)), c.expected);
        MemoryManager::Free(bytes);
    }
    // The save area is written with exact names and read the same way.
    folders.WriteSave("Notes.txt", "n");
    EXPECT_TRUE(LoadSave_SaveFileExists("Notes.txt"));
    EXPECT_FALSE(LoadSave_SaveFileExists("notes.txt"));
}

TEST(LoadSave, WholeFileReads) {
    TempFolders folders;
    folders.WriteSave("empty.bin", "");
    folders.WriteSave("nul.bin", std::string("a\0b", 3));
    std::filesystem::create_directories(folders.Save() + "folder");

    int32_t size = -1;
    uint8_t* empty = LoadSave_ReadSaveFile("empty.bin", &size);
    ASSERT_NE(empty, nullptr);  // an empty file is one zero byte of memory
    EXPECT_EQ(size, 0);
    EXPECT_EQ(empty[0], 0);
    MemoryManager::Free(empty);

    uint8_t* nul = LoadSave_ReadSaveFile("nul.bin", &size);
    ASSERT_NE(nul, nullptr);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(std::memcmp(nul, "a\0b\0", 4), 0);
    MemoryManager::Free(nul);

    for (const char* name : {"missing.bin", "folder", "../save/empty.bin"}) {
        size = -1;
        EXPECT_EQ(LoadSave_ReadSaveFile(name, &size), nullptr) << name;
        EXPECT_EQ(size, 0);
        EXPECT_FALSE(LoadSave_SaveFileExists(name)) << name;
    }
    EXPECT_TRUE(LoadSave_SaveFileExists("empty.bin"));
    EXPECT_FALSE(LoadSave_BundleFileExists("empty.bin"));  // the two folders are separate
    EXPECT_FALSE(LoadSave_FileExists(nullptr));
    EXPECT_FALSE(LoadSave_FileExists(""));
}

TEST(Files, DefaultFolders) {
    std::string exe = Files_ExecutableFolder();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.back(), '/');
    EXPECT_TRUE(Files_IsDirectory(exe.c_str()));

    const char* oldData = std::getenv("XDG_DATA_HOME");
    std::string saved = oldData ? oldData : "";
    setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(Files_DefaultSaveFolder("Demo Game"), "/tmp/xdg/Demo Game/");
    // The game data names the folder, never a path out of the data folder.
    EXPECT_EQ(Files_DefaultSaveFolder("../../.ssh"), "/tmp/xdg/.._.._.ssh/");
    EXPECT_EQ(Files_DefaultSaveFolder(".."), "/tmp/xdg/_/");
    EXPECT_EQ(Files_DefaultSaveFolder("a\\b\n"), "/tmp/xdg/a_b_/");
    setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (!home.empty() && home[0] == '/') {
        if (home.back() != '/') home.push_back('/');
        EXPECT_EQ(Files_DefaultSaveFolder("Demo"), home + ".local/share/Demo/");
    }
    EXPECT_EQ(Files_DefaultSaveFolder(""), "");
    if (oldData) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
