// Folder and file operations as the script built-ins use them: the current folder (also past the
// length of a stack buffer), folders and folder trees, deleting, renaming, the attribute mask,
// folder listings, appending text, the temporary folder, the default save folder when only the
// user database knows the home folder, and the reasons a whole-file read gives for what it refuses.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/files.h"
#include "support/scoped_variable.h"

namespace file_operations {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An environment variable set (or unset) for one scope.
using ScopedEnv = testsupport::ScopedVariable;

class FileOperations : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("zanther_file_ops_" + std::to_string(std::hash<std::string>{}(fs::read_symlink("/proc/self/exe"))));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
    }
    std::string At(const std::string& name) const { return (root / name).string(); }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(root / name) << text; }

    fs::path root;
};

// The current folder as the system has it, also when it is longer than the stack buffer (4096)
// and than the first heap buffer (8192).
TEST_F(FileOperations, TheCurrentFolderIsGivenWhateverItsLength) {
    const fs::path before = fs::current_path();
    EXPECT_EQ(Files_CurrentFolder(), before.string());
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_EQ(Files_CurrentFolder(), "/");
    ASSERT_EQ(::chdir(root.c_str()), 0);
    std::string expected = fs::current_path().string();
    const std::string component(200, 'd');
    for (int depth = 1; depth <= 50; ++depth) {
        ASSERT_EQ(::mkdir(component.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(component.c_str()), 0);
        expected += "/" + component;
        if (depth == 10 || depth == 25 || depth == 50) {
            EXPECT_EQ(Files_CurrentFolder(), expected) << depth;
        }
    }
    ASSERT_GT(expected.size(), 8192u);
    ASSERT_EQ(::chdir(before.c_str()), 0);
    EXPECT_EQ(Files_CurrentFolder(), before.string());
}

TEST_F(FileOperations, FoldersAndFolderTreesAreMadeOnlyWhereTheyCanBe) {
    Write("file", "x");
    EXPECT_TRUE(Files_MakeFolder(At("one").c_str()));
    EXPECT_TRUE(fs::is_directory(root / "one"));
    EXPECT_FALSE(Files_MakeFolder(At("one").c_str()));  // already there
    EXPECT_FALSE(Files_MakeFolder(At("missing/two").c_str()));
    EXPECT_FALSE(Files_MakeFolder(""));
    EXPECT_FALSE(Files_MakeFolder(nullptr));

    const struct {
        std::string path;
        bool made;
        std::string folder;  // what exists afterwards as a folder ("" for nothing new)
    } trees[] = {
        {At("a/b/c"), true, At("a/b/c")},
        {At("d/e//"), true, At("d/e")},  // trailing separators
        {At("a/b"), true, At("a/b")},    // already there
        {At("file"), false, ""},
        {At("file/under"), false, ""},
        {"/", true, "/"},
        {"", false, ""},
    };
    for (const auto& t : trees) {
        EXPECT_EQ(Files_MakeFolderTree(t.path.c_str()), t.made) << t.path;
        if (!t.folder.empty()) {
            EXPECT_TRUE(fs::is_directory(t.folder)) << t.path;
        }
    }
    EXPECT_FALSE(Files_MakeFolderTree(nullptr));
    EXPECT_TRUE(fs::is_regular_file(root / "file"));
}

TEST_F(FileOperations, DeletingRenamingAndTellingRegularFiles) {
    Write("old", "the text");
    fs::create_directories(root / "folder");
    EXPECT_EQ(Files_Rename(At("old").c_str(), At("new").c_str()), 0);
    EXPECT_FALSE(fs::exists(root / "old"));
    EXPECT_EQ(ReadFile(root / "new"), "the text");
    EXPECT_EQ(Files_Rename(At("old").c_str(), At("other").c_str()), -1);
    EXPECT_EQ(Files_Rename(nullptr, At("other").c_str()), -1);
    EXPECT_EQ(Files_Rename(At("new").c_str(), nullptr), -1);
    EXPECT_TRUE(fs::exists(root / "new"));

    const struct {
        const char* path;
        bool regular;
    } kinds[] = {{"new", true}, {"folder", false}, {"missing", false}};
    for (const auto& k : kinds) EXPECT_EQ(Files_IsRegular(At(k.path).c_str()), k.regular) << k.path;
    EXPECT_FALSE(Files_IsRegular("/dev/null"));
    EXPECT_FALSE(Files_IsRegular(nullptr));

    EXPECT_FALSE(Files_DeleteFile(At("folder").c_str()));
    EXPECT_TRUE(Files_DeleteFile(At("new").c_str()));
    EXPECT_FALSE(fs::exists(root / "new"));
    EXPECT_FALSE(Files_DeleteFile(At("new").c_str()));
    EXPECT_FALSE(Files_DeleteFile(""));
    EXPECT_FALSE(Files_DeleteFile(nullptr));
}

// Read-only 1, hidden 2, folder 16, archive 32; nothing for what is not there.
TEST_F(FileOperations, TheAttributeMaskOfEachKindOfEntry) {
    Write("plain.txt", "x");
    Write(".hidden", "x");
    fs::create_directories(root / ".config");
    fs::create_directories(root / "folder");
    const struct {
        std::string path;
        uint32_t mask;
    } cases[] = {
        {At("plain.txt"), 32},
        {At(".hidden"), 2 | 32},
        {At(".config/"), 2 | 16},
        {At("folder"), 16},
        {At("folder/."), 16},
        {At("folder/.."), 16},
        {".", 16},
        {At("missing"), 0},
        {"/dev/null", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Files_Attributes(c.path.c_str()), c.mask) << c.path;
    EXPECT_EQ(Files_Attributes(nullptr), 0u);
    // A file this process cannot write; the superuser can write any, so a read-only system folder
    // stands in for it there.
    if (geteuid() != 0) {
        fs::permissions(root / "plain.txt", fs::perms::owner_read);
        EXPECT_EQ(Files_Attributes(At("plain.txt").c_str()), 1u | 32u);
    } else if (::access("/proc/self/stat", W_OK) != 0) {
        EXPECT_EQ(Files_Attributes("/proc/self/stat"), 1u | 32u);
    }
}

TEST_F(FileOperations, AFolderListsEveryNameItHolds) {
    Write("a", "");
    Write(".b", "");
    fs::create_directories(root / "c");
    std::vector<std::string> names = {"kept"};
    ASSERT_TRUE(Files_ListFolder(root.c_str(), &names));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "kept");  // the names are added to what the list held
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".b", "a", "c", "kept"}));
    std::vector<std::string> none;
    EXPECT_FALSE(Files_ListFolder(At("missing").c_str(), &none));
    EXPECT_FALSE(Files_ListFolder(At("a").c_str(), &none));
    EXPECT_FALSE(Files_ListFolder("", &none));
    EXPECT_FALSE(Files_ListFolder(root.c_str(), nullptr));
    EXPECT_TRUE(none.empty());
}

TEST_F(FileOperations, OpeningAFileNeedsAPathAndAMode) {
    Write("text", "abc");
    std::FILE* file = Files_Open(At("text").c_str(), "r");
    ASSERT_NE(file, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 3u);
    EXPECT_STREQ(buffer, "abc");
    std::fclose(file);
    EXPECT_EQ(Files_Open(At("text").c_str(), nullptr), nullptr);
    EXPECT_EQ(Files_Open("", "r"), nullptr);
    EXPECT_EQ(Files_Open(nullptr, "r"), nullptr);
    EXPECT_EQ(Files_Open(At("missing").c_str(), "r"), nullptr);
}

// Text is appended whole, to a file made when missing; a failure gives the errno of its step.
TEST_F(FileOperations, AppendingTextAddsItWholeOrSaysWhyNot) {
    const std::string big(3u << 20, 'z');
    EXPECT_EQ(Files_AppendText(At("log").c_str(), "first\n", 6), 0);
    EXPECT_EQ(Files_AppendText(At("log").c_str(), "second\n", 7), 0);
    EXPECT_EQ(Files_AppendText(At("log").c_str(), big.data(), big.size()), 0);
    EXPECT_EQ(Files_AppendText(At("log").c_str(), "never", 0), 0);
    EXPECT_EQ(ReadFile(root / "log"), "first\nsecond\n" + big);
    fs::create_directories(root / "folder");
    const struct {
        std::string path;
        int error;
    } failures[] = {
        {At("missing/log"), ENOENT},
        {At("folder"), EISDIR},
        {"/dev/full", ENOSPC},
        {"", ENOENT},
    };
    for (const auto& f : failures) EXPECT_EQ(Files_AppendText(f.path.c_str(), "x", 1), f.error) << f.path;
    EXPECT_EQ(Files_AppendText(nullptr, "x", 1), ENOENT);
}

// A write the system cuts short (here at the file size limit) is followed by another, which then
// gives the reason; what fitted stays.
TEST_F(FileOperations, AnAppendCutShortAtTheFileSizeLimitSaysWhy) {
    const std::string path = At("limited");
    const pid_t child = fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
        _exit(Files_AppendText(path.c_str(), "0123456789abcdefghij", 20));
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EFBIG);
    EXPECT_EQ(ReadFile(path), "0123456789");
}

// Each part of the path may differ from the name on disk in letter case: the exact name wins, and
// among case variants the first in byte order ("M" before "m").
TEST_F(FileOperations, FindingAPathWhoseLetterCaseDiffersFromTheDisk) {
    fs::create_directories(root / "Data" / "Levels");
    Write("Data/Levels/One.txt", "");
    Write("mIXED", "");
    Write("Mixed", "");
    Write("exact", "");
    Write("EXACT", "");
    const struct {
        std::string relative;
        std::string found;  // "" when nothing is found
    } cases[] = {
        {"data/levels/one.TXT", "Data/Levels/One.txt"},
        {"Data//./levels/One.txt", "Data/Levels/One.txt"},
        {"DATA/LEVELS", "Data/Levels"},
        {"mixed", "Mixed"},
        {"exact", "exact"},
        {"EXACT", "EXACT"},
        {"Exact", "EXACT"},
        {"data/../Data", ""},
        {"data/missing", ""},
        {"missing", ""},
        {"./", ""},
        {"", ""},
    };
    for (const std::string& folder : {root.string(), root.string() + "/"}) {
        for (const auto& c : cases) {
            std::string found = "unchanged";
            EXPECT_EQ(Files_FindNoCase(folder, c.relative, &found), !c.found.empty()) << folder << " " << c.relative;
            EXPECT_EQ(found, c.found.empty() ? "unchanged" : (root / c.found).string()) << folder << " " << c.relative;
        }
    }
}

// A path naming a folder, not a file, is refused before anything is written.
TEST_F(FileOperations, ASafeWriteToAFolderNameSaysThereIsNoFileName) {
    fs::create_directories(root / "folder");
    std::string error;
    EXPECT_FALSE(Files_WriteWholeSafely(At("folder/").c_str(), "x", 1, &error));
    EXPECT_EQ(error, "no file name: Invalid argument");
    EXPECT_FALSE(Files_WriteWholeSafely(nullptr, "x", 1, &error));
    EXPECT_EQ(error, "no file name: Invalid argument");
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "folder"), fs::directory_iterator()), 0);
}

TEST_F(FileOperations, TheTemporaryFolderComesFromTheEnvironmentOrIsTmp) {
    {
        ScopedEnv tmp("TMPDIR", "/var/scratch");
        EXPECT_EQ(Files_TempFolder(), "/var/scratch");
    }
    {
        ScopedEnv tmp("TMPDIR", "");
        EXPECT_EQ(Files_TempFolder(), "/tmp");
    }
    ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(Files_TempFolder(), "/tmp");
}

// An absolute data-home folder holds the save folder, with or without its trailing "/"; one that
// is not absolute counts as unset.
TEST_F(FileOperations, TheSaveFolderIsInAnAbsoluteDataHome) {
    ScopedEnv env("HOME", "/home/player");
    const struct {
        const char* dataHome;
        const char* folder;
    } cases[] = {
        {"/srv/saves", "/srv/saves/Demo/"},
        {"/srv/saves/", "/srv/saves/Demo/"},
        {"/", "/Demo/"},
        {"relative/data", "/home/player/.local/share/Demo/"},
        {"", "/home/player/.local/share/Demo/"},
    };
    for (const auto& c : cases) {
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(Files_DefaultSaveFolder("Demo"), c.folder) << c.dataHome;
    }
}

// Without an absolute HOME the user database gives the home folder.
TEST_F(FileOperations, TheSaveFolderFallsBackToTheUsersHomeFromTheUserDatabase) {
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    std::string home = user->pw_dir;
    if (home.back() != '/') home += '/';
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        ScopedEnv env("HOME", value);
        EXPECT_EQ(Files_DefaultSaveFolder("Demo"), home + ".local/share/Demo/") << (value ? value : "(unset)");
    }
    ScopedEnv env("HOME", "/home/player");
    EXPECT_EQ(Files_DefaultSaveFolder("Demo"), "/home/player/.local/share/Demo/");
}

// Each kind of entry that is no regular file is refused with its own reason, by the plain read and
// by the image alike.
TEST_F(FileOperations, WholeFileReadsNameTheKindOfWhatTheyRefuse) {
    const std::string socketPath = At("socket");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Bound by a name relative to the folder: a socket's full path may be longer than its address holds.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket");
    const fs::path before = fs::current_path();
    fs::current_path(root);
    const int bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fs::current_path(before);
    ASSERT_EQ(bound, 0);
    ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {"/dev/null", "it is a device, not a regular file"},
        {socketPath, "it is a socket, not a regular file"},
        {At("pipe"), "it is a named pipe, not a regular file"},
    };
    for (const auto& c : cases) {
        FileBytes bytes;
        std::string error;
        EXPECT_FALSE(Files_ReadRegular(c.path.c_str(), SIZE_MAX, &bytes, &error)) << c.path;
        EXPECT_EQ(error, c.reason);
        FileImage image;
        error.clear();
        EXPECT_FALSE(Files_MapRegular(c.path.c_str(), SIZE_MAX, &image, &error)) << c.path;
        EXPECT_EQ(error, c.reason);
    }
    ::close(listener);
}

// A block that cannot be had ends the whole-file read with nothing.
TEST_F(FileOperations, AWholeFileReadWithoutABlockGivesNothing) {
    Write("small", "12345");
    size_t size = 7;
    EXPECT_EQ(Files_ReadWhole(At("small").c_str(), SIZE_MAX, &size, [](size_t) -> void* { return nullptr; }, std::free),
              nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(Files_ReadWhole(At("small").c_str(), SIZE_MAX, &size, nullptr, std::free), nullptr);
}

// The program and save folders always end in "/"; none set is "".
TEST_F(FileOperations, TheProgramAndSaveFoldersEndInASlash) {
    const std::string program = Files_ProgramFolder();
    const std::string save = Files_SaveFolder();
    const struct {
        const char* set;
        const char* folder;
    } cases[] = {{"/games/demo", "/games/demo/"}, {"/games/demo/", "/games/demo/"}, {"", ""}, {nullptr, ""}};
    for (const auto& c : cases) {
        Files_SetProgramFolder(c.set);
        EXPECT_EQ(Files_ProgramFolder(), c.folder) << (c.set ? c.set : "(null)");
        Files_SetSaveFolder(c.set);
        EXPECT_EQ(Files_SaveFolder(), c.folder) << (c.set ? c.set : "(null)");
    }
    Files_SetProgramFolder(program.c_str());
    Files_SetSaveFolder(save.c_str());
    EXPECT_EQ(Files_ProgramFolder(), program);
}

// What exists, what is a folder, what may be read, and the real path behind links.
TEST_F(FileOperations, EntriesAreToldApartAndLinksResolved) {
    Write("file", "x");
    fs::create_directories(root / "folder");
    fs::create_symlink(root / "folder", root / "link");
    const struct {
        std::string path;
        bool exists, folder, readable;
    } cases[] = {
        {At("file"), true, false, true},     {At("folder"), true, true, false}, {At("link"), true, true, false},
        {At("link/../file"), true, false, true}, {At("missing"), false, false, false}, {"/dev/null", true, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Files_Exists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(Files_IsDirectory(c.path.c_str()), c.folder) << c.path;
        EXPECT_EQ(Files_IsReadableFile(c.path.c_str()), c.readable) << c.path;
    }
    EXPECT_FALSE(Files_Exists(nullptr));
    EXPECT_FALSE(Files_IsDirectory(nullptr));
    EXPECT_FALSE(Files_IsReadableFile(nullptr));
    const std::string real = fs::canonical(root).string();
    std::string out = "unchanged";
    EXPECT_TRUE(Files_RealPath(At("link/./../folder"), &out));
    EXPECT_EQ(out, real + "/folder");
    EXPECT_TRUE(Files_RealPath(At("link"), &out));
    EXPECT_EQ(out, real + "/folder");
    out = "unchanged";
    EXPECT_FALSE(Files_RealPath(At("missing/x"), &out));
    EXPECT_EQ(out, "unchanged");
    const struct {
        const char* folder;
        const char* path;
        const char* absolute;
    } joins[] = {
        {"/games/demo", "saves/../data/./a.txt", "/games/demo/data/a.txt"},
        {"/games/demo/", "a.txt", "/games/demo/a.txt"},
        {"/games", "/etc/x", "/etc/x"},
        {"/games", "", ""},
    };
    for (const auto& j : joins) EXPECT_EQ(Files_AbsoluteFrom(j.folder, j.path), j.absolute) << j.path;
    EXPECT_EQ(Files_AbsoluteFrom("", "a/b"), (fs::current_path() / "a/b").string());
}

// Reading files, as plain bytes, as images or as blocks, leaves no descriptor open.
TEST_F(FileOperations, WholeFileReadsLeaveNoDescriptorOpen) {
    Write("small", "12345");
    fs::create_directories(root / "folder");
    auto descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = descriptors();
    for (int i = 0; i < 3; ++i) {
        for (const std::string& path : {At("small"), At("folder"), At("missing")}) {
            FileBytes bytes;
            Files_ReadRegular(path.c_str(), SIZE_MAX, &bytes);
            Files_ReadRegular(path.c_str(), 2, &bytes);
            FileImage image;
            Files_MapRegular(path.c_str(), SIZE_MAX, &image);
            size_t size = 0;
            std::free(Files_ReadWhole(path.c_str(), SIZE_MAX, &size, std::malloc, std::free));
            std::free(Files_ReadWhole(path.c_str(), 2, &size, std::malloc, std::free));
        }
    }
    EXPECT_EQ(descriptors(), before);
}

}  // namespace
}  // namespace file_operations
