/*
 * Checks how file names are mapped to full paths in the save or the program folder, which names
 * are refused, and how reads, folder operations and background reads behave on the mapped paths.
 * The tests create a pair of temporary folders, pass names to the LoadSave functions and compare
 * the resulting path or bytes. The allow-lists, the sandbox switch, the debug console, the
 * environment and the current folder are shared by the whole process, so whatever a test changes
 * there has to be put back before the next one runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <filesystem>
#include <string>

#include "data/file_locations.h"
#include "data/temp_folders.h"
#include "platform/files.h"
#include "runtime/console.h"
#include "runtime/job_manager.h"
#include "runtime/memory_manager.h"
#include "support/capture_console.h"

namespace {

// One row of a mapping table. The result does not tell an accepted name from one that leads
// outside, as both give 0; the refusal shows in the empty path. An empty name gives -1.
struct MapCase {
    std::string name;
    std::string expected;  // "" refused; a leading "P:" or "S:" stands for the folder
    int32_t result;
};

// Puts the real folder in place of the prefix, because the temporary paths are known only at run
// time. Both folder strings end in a slash, so "S:x.ini" becomes the save folder followed by
// "x.ini". Text without a prefix comes back unchanged.
std::string Expand(const TempFolders& folders, const std::string& text) {
    if (text.rfind("P:", 0) == 0) return folders.Program() + text.substr(2);
    if (text.rfind("S:", 0) == 0) return folders.Save() + text.substr(2);
    return text;
}

TEST(LoadSave, SavePathStaysInsideTheSaveArea) {
    TempFolders folders;
    // Backslashes count as separators, and "." parts and doubled slashes vanish. "sub\..\..\x.txt"
    // goes down one level and up two, so it ends outside and is refused.
    const MapCase cases[] = {
        {"save.txt", "S:save.txt", 0},
        {"sub\\a.txt", "S:sub/a.txt", 0},
        {"./sub//a.txt", "S:sub/a.txt", 0},
        {"S:x.ini", "S:x.ini", 0},  // a full path in the save area is itself
        {"P:x.ini", "S:x.ini", 0},  // a path under the program folder lands in the save area
        {"../x.txt", "", 0},
        {"sub/../x.txt", "S:x.txt", 0},  // ".." resolved by name; only names ending up outside are refused
        {"sub\\..\\..\\x.txt", "", 0},
        {"S:../x.txt", "", 0},
        {"/etc/passwd", "", 0},
        {"", "", -1},
    };
    for (const MapCase& c : cases) {
        // The buffer starts with "junk" so that an empty result proves the function cleared it and
        // did not merely leave it alone.
        char out[LOADSAVE_MAX_PATH] = "junk";
        std::string name = Expand(folders, c.name);
        EXPECT_EQ(LoadSave_SavePath(out, sizeof out, name.c_str()), c.result) << name;
        EXPECT_EQ(std::string(out), Expand(folders, c.expected)) << name;
    }
    // With eight bytes, "a.txt" alone would fit, but not with the save folder in front of it. Both
    // failures must leave an empty string, so that no half path can be used by mistake.
    char out[8] = "junk";
    EXPECT_EQ(LoadSave_SavePath(out, sizeof out, nullptr), -1);
    EXPECT_STREQ(out, "");
    // A mapped path that does not fit is refused, not cut.
    EXPECT_EQ(LoadSave_SavePath(out, sizeof out, "a.txt"), -1);
    EXPECT_STREQ(out, "");
}

TEST(LoadSave, BundlePathResolvesInsideTheProgramFolder) {
    TempFolders folders;
    // Unlike the save mapping, this one moves nothing across: a full path in the save folder is
    // refused here, while a program path given to the save mapping is redirected.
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

// Needs a file system that tells letter case apart, since a.txt and A.TXT have to exist side by
// side.
TEST(LoadSave, ProgramFolderReadsIgnoreLetterCase) {
    TempFolders folders;
    folders.WriteProgram("Levels/World1.CSV", "w1");
    folders.WriteProgram("a.txt", "lower");
    folders.WriteProgram("A.TXT", "upper");

    struct Case {
        const char* name;
        const char* expected;  // contents; null: not found
    };
    // "A.txt" has no exact match, so the variants compete: 'A' (0x41) sorts before 'a' (0x61), and
    // A.TXT with "upper" is chosen. Letter case is ignored in folder names as well as in the file
    // name.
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
        // Starting at -1 shows that a failed read sets the size to 0 itself.
        int32_t size = -1;
        uint8_t* bytes = LoadSave_ReadBundleFile(c.name, &size);
        if (!c.expected) {
            EXPECT_EQ(bytes, nullptr) << c.name;
            EXPECT_EQ(size, 0);
            continue;
        }
        ASSERT_NE(bytes, nullptr) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)), c.expected);
        // The caller owns the returned bytes and must hand them back to MemoryManager.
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
    // The explicit length keeps the zero byte in the middle; built from the literal alone, the
    // string would end after "a".
    folders.WriteSave("nul.bin", std::string("a\0b", 3));
    std::filesystem::create_directories(folders.Save() + "folder");

    int32_t size = -1;
    uint8_t* empty = LoadSave_ReadSaveFile("empty.bin", &size);
    // Null is reserved for failure, so callers can tell an empty file from a missing one by the
    // pointer, though the size is 0 in both cases.
    ASSERT_NE(empty, nullptr);  // an empty file is one zero byte of memory
    EXPECT_EQ(size, 0);
    EXPECT_EQ(empty[0], 0);
    MemoryManager::Free(empty);

    uint8_t* nul = LoadSave_ReadSaveFile("nul.bin", &size);
    ASSERT_NE(nul, nullptr);
    EXPECT_EQ(size, 3);
    // Compares four bytes although the size is 3: one zero byte follows the contents, so text can
    // be used as a C string.
    EXPECT_EQ(std::memcmp(nul, "a\0b\0", 4), 0);
    MemoryManager::Free(nul);

    // A missing file, a folder and a name that climbs out of the save folder all fail alike: null,
    // size 0 and reported as not existing.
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
    // The value is copied because setenv may invalidate the pointer from getenv. The pointer
    // itself is kept only to tell an unset variable from an empty one when restoring.
    std::string saved = oldData ? oldData : "";
    setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(Files_DefaultSaveFolder("Demo Game"), "/tmp/xdg/Demo Game/");
    // The game data names the folder, never a path out of the data folder.
    EXPECT_EQ(Files_DefaultSaveFolder("../../.ssh"), "/tmp/xdg/.._.._.ssh/");
    // A name that is just ".." would mean the parent folder, so it becomes "_". Separators and
    // control characters turn into "_" too, which keeps the result a single folder name: "a\b"
    // plus a line feed gives "a_b_".
    EXPECT_EQ(Files_DefaultSaveFolder(".."), "/tmp/xdg/_/");
    EXPECT_EQ(Files_DefaultSaveFolder("a\\b\n"), "/tmp/xdg/a_b_/");
    setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // The fallback is built from HOME, so it is checked only when HOME is an absolute path. The
    // slash is added because HOME usually lacks one.
    if (!home.empty() && home[0] == '/') {
        if (home.back() != '/') home.push_back('/');
        EXPECT_EQ(Files_DefaultSaveFolder("Demo"), home + ".local/share/Demo/");
    }
    // Without a name there is no folder at all, not the bare data folder.
    EXPECT_EQ(Files_DefaultSaveFolder(""), "");
    if (oldData) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

// ---- Sandbox, allow-lists and the current folder ---------------------------------------------

class CurrentFolder {
public:
    // The old folder is stored in the initialiser, before the body changes it. The destructor puts
    // it back on every way out of the scope, including the early return of a failed ASSERT.
    explicit CurrentFolder(const std::string& folder) : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(m_old); }

private:
    std::filesystem::path m_old;
};

// Clears the allow-lists and turns the sandbox on both before and after each test, so that a name
// admitted by one test is not accepted in the next.
class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_DebugConsole;
        g_DebugConsole = &debug;
        FileAccess_Clear();
        LoadSave_SetSandboxOff(false);
    }
    void TearDown() override {
        FileAccess_Clear();
        LoadSave_SetSandboxOff(false);
        // The global must stop pointing at the member before the fixture is destroyed, or later
        // output would go to a dead object.
        g_DebugConsole = m_saved;
    }
    // Returns the mapped path, or an empty string for a refused name. The result code is dropped
    // and the buffer is not initialised, so this relies on the mapping ending the string in every
    // case.
    static std::string Save(const std::string& name) {
        char out[LOADSAVE_MAX_PATH];
        LoadSave_SavePath(out, sizeof out, name.c_str());
        return out;
    }
    static std::string Bundle(const std::string& name) {
        char out[LOADSAVE_MAX_PATH];
        LoadSave_BundlePath(out, sizeof out, name.c_str());
        return out;
    }
    testsupport::CaptureConsole debug;
    tagIConsole* m_saved = nullptr;
};

TEST_F(Sandbox, SaveFolderUnderTheCurrentFolderIsNotReRooted) {
    TempFolders folders;
    // Declared after the folders, so it is destroyed first and the process leaves the temporary
    // folder before that object goes away.
    CurrentFolder here(folders.Root());
    EXPECT_EQ(Save("save.txt"), folders.Save() + "save.txt");
    EXPECT_EQ(Bundle("save.txt"), folders.Program() + "save.txt");
    EXPECT_EQ(Save(folders.Save() + "a/b.txt"), folders.Save() + "a/b.txt");
    // The name is resolved against the current folder and already lies in the save area, so
    // "save/" is not added a second time.
    EXPECT_EQ(Save("save/a.txt"), folders.Save() + "a.txt");  // relative to the current folder: "save" moves too
}

TEST_F(Sandbox, OutsideNamesAreRefusedUnlessAdmitted) {
    TempFolders folders;
    EXPECT_EQ(Save("/etc/x.ini"), "");
    EXPECT_TRUE(debug.Has("Error! not allowing file operation with filename '/etc/x.ini'."));
    EXPECT_EQ(Bundle("/etc/x.ini"), "");
    LoadSave_SetSandboxOff(true);
    EXPECT_EQ(Save("/etc/x.ini"), "/etc/x.ini");
    // With the sandbox off, outside names pass, but ".." is still resolved by name.
    EXPECT_EQ(Bundle("/etc/../etc/x.ini"), "/etc/x.ini");
    LoadSave_SetSandboxOff(false);

    FileAccess_AddAllowed(FileAccessList::Read, "/Data/A.txt", false);
    // List entries match without regard to letter case, and the path keeps the spelling that was
    // asked for.
    EXPECT_EQ(Bundle("/data/a.TXT"), "/data/a.TXT");
    FileAccess_AddAllowed(FileAccessList::Read, "\\data", true);
    EXPECT_EQ(Bundle("/data/b/c.txt"), "/data/b/c.txt");
    EXPECT_EQ(Bundle("/data"), "/data");
    // A folder entry admits the folder itself and what lies below it. The match has to end at a
    // separator, so "/data" does not admit "/database.txt".
    EXPECT_EQ(Bundle("/database.txt"), "");
    EXPECT_FALSE(FileAccess_IsAllowedDirectory(FileAccessList::Read, "/Data/A.txt"));
    // The once variants return false when the list already covers the path: "/data" includes
    // "/data/b", and the second file differs from the first only in letter case.
    EXPECT_FALSE(FileAccess_AddFolderOnce(FileAccessList::Read, "/data/b"));
    EXPECT_TRUE(FileAccess_AddFileOnce(FileAccessList::Read, "/other/f.txt"));
    EXPECT_FALSE(FileAccess_AddFileOnce(FileAccessList::Read, "/OTHER/F.TXT"));

    // The write list admits outside names, and a listed name under the current folder is still
    // redirected into the save area, with a warning.
    FileAccess_AddAllowed(FileAccessList::Write, "/var/game", true);
    EXPECT_EQ(Save("/var/game/s.dat"), "/var/game/s.dat");
    CurrentFolder here(folders.Program());
    FileAccess_AddAllowed(FileAccessList::Write, (folders.Program() + "cfg.ini").c_str(), false);
    EXPECT_EQ(Save("cfg.ini"), folders.Save() + "cfg.ini");
    EXPECT_TRUE(debug.Has("Warning! Save location - redirected to: '" + folders.Save() + "cfg.ini'"));
}

TEST_F(Sandbox, OverLongPathsAreRefusedNotCut) {
    TempFolders folders;
    // The name alone fills the whole buffer and leaves no room for the terminating zero, even
    // before a folder is added.
    const std::string longName(LOADSAVE_MAX_PATH, 'a');
    char out[LOADSAVE_MAX_PATH] = "junk";
    EXPECT_EQ(LoadSave_SavePath(out, sizeof out, longName.c_str()), -1);
    EXPECT_STREQ(out, "");
}

TEST_F(Sandbox, FolderOperationsAndAttributes) {
    TempFolders folders;
    const std::string tree = folders.Save() + "a/b/c/";
    EXPECT_TRUE(LoadSave_CreateDirectoryTree(tree.c_str()));
    EXPECT_TRUE(LoadSave_DirectoryExists((folders.Save() + "a/b/c").c_str()));
    // The last part is taken as a file name, so this creates p/q and not a folder called file.txt.
    LoadSave_CreateParentDirectory((folders.Save() + "p/q/file.txt").c_str());
    EXPECT_TRUE(LoadSave_DirectoryExists((folders.Save() + "p/q").c_str()));

    folders.WriteSave("a/b/file.txt", "x");
    folders.WriteSave(".hidden", "x");
    folders.WriteProgram("bundled.txt", "x");
    // A file gives 32, a folder 16 and a missing name 0. A leading dot adds 2, hence 34. The
    // bundled file shows that the program folder is looked up too.
    EXPECT_EQ(LoadSave_FileAttributes("a/b/file.txt"), 32u);
    EXPECT_EQ(LoadSave_FileAttributes("a"), 16u);
    EXPECT_EQ(LoadSave_FileAttributes(".hidden"), 34u);
    EXPECT_EQ(LoadSave_FileAttributes("bundled.txt"), 32u);
    EXPECT_EQ(LoadSave_FileAttributes("missing.txt"), 0u);
    EXPECT_TRUE(LoadSave_IsRegularFile((folders.Save() + "a/b/file.txt").c_str()));

    // Removal deletes a link inside the tree, never what it points at.
    folders.WriteProgram("keep/precious.txt", "keep me");
    std::filesystem::create_directory_symlink(folders.Program() + "keep", folders.Save() + "a/b/link");
    // A read-only file inside the tree must not stop the removal.
    std::filesystem::permissions(folders.Save() + "a/b/file.txt", std::filesystem::perms::owner_read);
    EXPECT_TRUE(LoadSave_DeleteDirectory((folders.Save() + "a").c_str()));
    EXPECT_FALSE(std::filesystem::exists(folders.Save() + "a"));
    EXPECT_TRUE(std::filesystem::exists(folders.Program() + "keep/precious.txt"));

    EXPECT_TRUE(LoadSave_DeleteSaveFile(".hidden"));
    // The second deletion reports false because nothing is left to delete.
    EXPECT_FALSE(LoadSave_DeleteSaveFile(".hidden"));
}

TEST_F(Sandbox, TemporaryFolderComesFromTheEnvironment) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", "/var/tmp/zt", 1);
    // Init has to follow the change of the variable, as it is what picks up the new value. With
    // TMPDIR unset the folder falls back to /tmp.
    TempDirectory_Init();
    EXPECT_EQ(TempDirectory_Get(), "/var/tmp/zt");
    ::unsetenv("TMPDIR");
    TempDirectory_Init();
    EXPECT_EQ(TempDirectory_Get(), "/tmp");
    if (old) ::setenv("TMPDIR", saved.c_str(), 1);
}

TEST_F(Sandbox, BundleFilesReadOnAWorker) {
    TempFolders folders;
    folders.WriteProgram("level.dat", "level bytes");
    JobManager* jobs = JobManager_Get();
    jobs->Init(2);
    jobs->Start();
    // Shared between the callbacks and the test, with the mutex guarding all fields. It lives on
    // this stack frame, so the test waits until both calls are counted before it leaves.
    struct Result {
        std::mutex mutex;
        std::condition_variable done;
        int calls = 0;
        std::string bytes;
        bool null = false;
    } result;
    // The callback captures nothing and reaches the result through the user pointer. It receives
    // ownership of the bytes and must free them; null stands for a file that could not be read.
    auto callback = [](uint8_t* bytes, int32_t size, void* user) {
        auto* r = static_cast<Result*>(user);
        std::lock_guard<std::mutex> hold(r->mutex);
        if (bytes) {
            r->bytes.assign(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
            MemoryManager::Free(bytes);
        } else {
            r->null = true;
        }
        ++r->calls;
        r->done.notify_all();
    };
    ASSERT_TRUE(LoadSave_ReadBundleFileAsync("level.dat", callback, &result));
    ASSERT_TRUE(LoadSave_ReadBundleFileAsync("missing.dat", callback, &result));
    // A null name or a null callback is refused at once and leads to no call, which is why exactly
    // two calls are awaited below.
    EXPECT_FALSE(LoadSave_ReadBundleFileAsync(nullptr, callback, &result));
    EXPECT_FALSE(LoadSave_ReadBundleFileAsync("level.dat", nullptr, &result));
    std::unique_lock<std::mutex> hold(result.mutex);
    // The wait releases the mutex while it sleeps, so the callbacks can enter. The condition is
    // tested first, which covers callbacks that finished before the wait began, and their order
    // does not matter.
    ASSERT_TRUE(result.done.wait_for(hold, std::chrono::seconds(10), [&] { return result.calls == 2; }));
    EXPECT_EQ(result.bytes, "level bytes");
    EXPECT_TRUE(result.null);
}

}  // namespace
