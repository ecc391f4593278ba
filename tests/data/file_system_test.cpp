/*
 * Runs the built-ins that look up, delete, rename, copy and list files, handle folders and take
 * file names apart. Lookups consult the save area and the program folder, while changes reach only
 * the save area, so the tests plant files in either folder and check both afterwards. A search
 * keeps its state between calls: file_find_first starts it, file_find_next goes on, and an empty
 * string marks the end.
 */
#include <filesystem>
#include <string>

#include "data/file_system.h"
#include "data/files_fixture.h"

namespace filetest {
namespace {

using FileSystem = FilesTest;

TEST_F(FileSystem, ShippedFilesAreFoundButNeverChanged) {
    folders.WriteProgram("ship.txt", "s");
    EXPECT_EQ(Num(Call("file_exists", {Str("ship.txt")})), 1);
    EXPECT_EQ(Num(Call("file_delete", {Str("ship.txt")})), 0);
    EXPECT_TRUE(Exists(folders.Program() + "ship.txt"));
    // A rename that finds no file in the save area gives undefined instead of a number, so the
    // kind is checked here; Num would report a failure.
    EXPECT_EQ(Call("file_rename", {Str("ship.txt"), Str("moved.txt")}).Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(Exists(folders.Program() + "ship.txt"));
    EXPECT_FALSE(Exists(folders.Save() + "moved.txt"));

    folders.WriteSave("mine.txt", "m");
    // The target is resolved by name, so "sub" does not have to exist.
    EXPECT_EQ(Num(Call("file_rename", {Str("mine.txt"), Str("sub/../renamed.txt")})), 1);
    EXPECT_EQ(ReadAll(folders.Save() + "renamed.txt"), "m");
    EXPECT_EQ(Num(Call("file_delete", {Str("renamed.txt")})), 1);
    EXPECT_EQ(Num(Call("file_exists", {Str("renamed.txt")})), 0);
    EXPECT_EQ(Num(Call("file_exists", {Str("../outside.txt")})), 0);  // refused names are missing

    // Copying returns 0 for success and -1 for failure, unlike delete and rename, where 1 means
    // success. The missing folder d is created on the way.
    EXPECT_EQ(Num(Call("file_copy", {Str("ship.txt"), Str("d/copy.txt")})), 0);
    EXPECT_EQ(ReadAll(folders.Save() + "d/copy.txt"), "s");
    EXPECT_EQ(Num(Call("file_copy", {Str("none.txt"), Str("x.txt")})), -1);
    EXPECT_TRUE(debug.Has("Unable to open source file none.txt\n"));
    EXPECT_EQ(Num(Call("file_copy", {Str("ship.txt"), Str("../x.txt")})), -1);
    EXPECT_TRUE(debug.Has("Unable to open destination file ../x.txt\n"));

    // The second argument is a mask over the attributes: 32 & 255 is 32, and 32 & 1 is 0.
    EXPECT_EQ(Num(Call("file_attributes", {Str("ship.txt"), RValue(255.0)})), 32);
    EXPECT_EQ(Num(Call("file_attributes", {Str("ship.txt"), RValue(1.0)})), 0);
}

TEST_F(FileSystem, FindListsEachNameOnceSaveAreaFirst) {
    folders.WriteSave("a.txt", "1");
    folders.WriteProgram("a.txt", "2");
    folders.WriteProgram("B.TXT", "3");
    folders.WriteProgram("c.png", "4");
    std::filesystem::create_directories(folders.Program() + "sub.txt");
    // a.txt lies in both folders but is listed once. B.TXT matches despite its letter case, c.png
    // fails the pattern, and sub.txt is left out because it is a folder.
    EXPECT_EQ(Text(Call("file_find_first", {Str("*.txt"), RValue(0.0)})), "a.txt");
    EXPECT_EQ(Text(Call("file_find_next")), "B.TXT");
    EXPECT_EQ(Text(Call("file_find_next")), "");
    EXPECT_EQ(Text(Call("file_find_next")), "");

    // Folders only when asked for; never "." or "..".
    std::string names = Text(Call("file_find_first", {Str("*"), RValue(16.0)}));
    // The name is assigned inside the condition, so the loop ends at the first empty one.
    for (std::string n; !(n = Text(Call("file_find_next"))).empty();) names += "," + n;
    EXPECT_NE(names.find("sub.txt"), std::string::npos) << names;
    EXPECT_EQ(names.find(".."), std::string::npos) << names;
    // Read-only asks for read-only files only.
    EXPECT_EQ(Text(Call("file_find_first", {Str("*.*"), RValue(1.0)})), "");
    Call("file_find_close");
    // After the close, asking for the next name gives an empty string, not an error.
    EXPECT_EQ(Text(Call("file_find_next")), "");
    EXPECT_EQ(Text(Call("file_find_first", {Str("nothing*"), RValue(0.0)})), "");
}

TEST_F(FileSystem, WildcardMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.txt", "A.TXT", true}, {"*.*", "noext", true}, {"*.*", "a.b.c", true}, {"a?c", "abc", true},
        {"a?c", "ac", false},     {"*.txt", "a.txt2", false}, {"save*.ini", "save3.ini", true},
        {"x.*", "x", true},       {"x.*", "xy", false},   {"", "", true},
    };
    // "*.*" also matches names without a dot, and "x.*" matches a bare "x" but not "xy". A "?"
    // stands for exactly one character, so "a?c" rejects "ac".
    for (const Case& c : cases) EXPECT_EQ(FileFind_Match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(FileSystem, Directories) {
    EXPECT_EQ(Num(Call("directory_create", {Str("a/b/c")})), 1);
    EXPECT_TRUE(std::filesystem::is_directory(folders.Save() + "a/b/c"));
    EXPECT_EQ(Num(Call("directory_exists", {Str("a/b")})), 1);
    std::filesystem::create_directories(folders.Program() + "shipped");
    EXPECT_EQ(Num(Call("directory_exists", {Str("shipped")})), 1);
    // Removes the folder together with b/c inside it.
    Call("directory_destroy", {Str("a")});
    EXPECT_EQ(Num(Call("directory_exists", {Str("a")})), 0);
    Call("directory_destroy", {Str("shipped")});  // only the save area changes
    EXPECT_TRUE(std::filesystem::is_directory(folders.Program() + "shipped"));
    EXPECT_EQ(Num(Call("directory_create", {Str("../escape")})), 0);
}

TEST_F(FileSystem, FileNames) {
    // Both kinds of slash separate. The path keeps its last separator and the dir drops it, except
    // for a lone "/". The extension starts at the last dot of the whole string, even one in a
    // folder name, hence ".old\file".
    struct Case {
        const char* builtin;
        const char* name;
        const char* expected;
    } cases[] = {
        {"filename_name", "C:\\x\\y.txt", "y.txt"},   {"filename_name", "a/b\\c", "c"},
        {"filename_name", "plain", "plain"},           {"filename_path", "C:\\x\\y.txt", "C:\\x\\"},
        {"filename_dir", "C:\\x\\y.txt", "C:\\x"},     {"filename_dir", "/", "/"},
        {"filename_path", "", ""},                     {"filename_dir", "missing.txt", ""},
        {"filename_drive", "C:\\x", "C:"},             {"filename_drive", "/x", ""},
        {"filename_ext", "C:\\dir.old\\file", ".old\\file"}, {"filename_ext", "file", ""},
        {"filename_ext", "a.tar.gz", ".gz"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(Call(c.builtin, {Str(c.name)})), c.expected) << c.builtin << " " << c.name;

    // With an extension present, everything from the dot is replaced by the new text as it stands,
    // so "png" gives "apng". Without one, a missing dot is supplied, and an empty extension adds
    // nothing.
    struct Ext {
        const char *name, *ext, *expected;
    } exts[] = {{"a.txt", ".png", "a.png"}, {"a.txt", "png", "apng"}, {"a", "png", "a.png"}, {"a", ".png", "a.png"},
                {"a", "", "a"}};
    for (const Ext& e : exts)
        EXPECT_EQ(Text(Call("filename_change_ext", {Str(e.name), Str(e.ext)})), e.expected) << e.name << " " << e.ext;

    folders.WriteSave("here.txt", "x");
    std::string save = folders.Save();
    // A bare name of an existing file yields its real folder, while missing.txt above yields an
    // empty string.
    EXPECT_EQ(Text(Call("filename_path", {Str("here.txt")})), save);
    save.pop_back();
    EXPECT_EQ(Text(Call("filename_dir", {Str("here.txt")})), save);

}

}  // namespace
}  // namespace filetest
