/*
 * Checks how INI text is parsed, stored, changed and written back, partly through the ini_*
 * built-ins called by name and partly through IniFile itself. Text enters by a file, a string or
 * ParseText, becomes a list of sections that each hold a list of keys, and leaves as the text that
 * Flush and ini_close return. Both lists run newest first, so expected trees and files read
 * backwards compared with their input. The built-ins share one open INI, so the order of open,
 * write, flush and close matters in each test. Reads may find a file in the program folder, but
 * writes land in the save folder.
 */
#include <cstdlib>
#include <string>

#include "data/files_fixture.h"
#include "platform/files.h"

namespace filetest {
namespace {

using Ini = FilesTest;

// Sections in list order, each "[name]" then "key=value;" for its keys in list order.
std::string Tree(const IniFile& ini) {
    std::string out;
    for (const IniSection& s : ini.Sections()) {
        out += "[" + s.name + "]";
        for (const IniKey& k : s.keys) out += k.key + "=" + k.value + ";";
    }
    return out;
}

// The length goes in separately, so a text cut at an odd place is parsed up to exactly that byte.
std::string ParseTree(const std::string& text) {
    IniFile ini;
    ini.ParseText(text.c_str(), static_cast<int32_t>(text.size()));
    return Tree(ini);
}

TEST_F(Ini, SavedSettingLandsInTheGamesDataFolderExactly) {
    // The save folder the host derives from XDG_DATA_HOME and the game name.
    const std::string oldXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    // Kept apart from the copied text because an unset variable and an empty one must be restored
    // differently. Both are taken before setenv, which may invalidate the pointer getenv gave.
    const bool hadXdg = std::getenv("XDG_DATA_HOME") != nullptr;
    setenv("XDG_DATA_HOME", (folders.Root() + "xdg").c_str(), 1);
    const std::string saveFolder = Files_DefaultSaveFolder("G");
    // Restored before the first ASSERT, since a failing ASSERT leaves the test at once and would
    // let the changed variable reach later tests.
    if (hadXdg) setenv("XDG_DATA_HOME", oldXdg.c_str(), 1); else unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(saveFolder, folders.Root() + "xdg/G/");
    Files_SetSaveFolder(saveFolder.c_str());

    Call("ini_open", {Str("savedata.ini")});
    Call("ini_write_real", {Str("options"), Str("last_sslot"), RValue(2.0)});
    EXPECT_FALSE(Exists(saveFolder + "savedata.ini"));  // nothing before close
    // A real is stored as text with six decimals, so 2.0 becomes 2.000000. The string read below
    // sees that text, while the real read turns it back into 2.
    const std::string expected = "[options]\r\nlast_sslot=\"2.000000\"\r\n";
    EXPECT_EQ(Text(Call("ini_close")), expected);
    EXPECT_EQ(ReadAll(saveFolder + "savedata.ini"), expected);

    // Read back through a new open.
    Call("ini_open", {Str("savedata.ini")});
    EXPECT_EQ(Num(Call("ini_read_real", {Str("options"), Str("last_sslot"), RValue(0.0)})), 2.0);
    EXPECT_EQ(Text(Call("ini_read_string", {Str("options"), Str("last_sslot"), Str("")})), "2.000000");
    EXPECT_EQ(Num(Call("ini_key_exists", {Str("options"), Str("last_sslot")})), 1.0);
    EXPECT_EQ(Num(Call("ini_section_exists", {Str("nope")})), 0.0);
}

TEST_F(Ini, FiveLineExampleParsesAndIsRewrittenInListOrder) {
    const std::string crlf = "[a]\r\nx=1\r\ny = two words ;c\r\n[b]\r\nz=\"  q \"\r\n";
    std::string lf = crlf;
    // Each replace removes one CR, so searching again from the start ends once no CRLF pair is
    // left.
    for (size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.replace(p, 2, "\n");
    // Section b was met last and comes first; within a, y comes before x for the same reason. The
    // quoted z keeps its blanks, while the unquoted y loses the blank before its comment.
    const std::string tree = "[b]z=  q ;[a]y=two words;x=1;";
    EXPECT_EQ(ParseTree(crlf), tree);
    EXPECT_EQ(ParseTree(lf), tree);
    // A UTF-8 byte order mark in front must not hide the first section header.
    EXPECT_EQ(ParseTree("\xEF\xBB\xBF" + crlf), tree);

    folders.WriteProgram("lang.ini", crlf);  // ships with the game
    Call("ini_open", {Str("lang.ini")});
    Call("ini_write_string", {Str("SYSTEM_COMMAND"), Str("other"), Str("x")});  // marks changed only
    // Every value comes out in double quotes, the comment is gone, and no SYSTEM_COMMAND section
    // appears, so the pair written above was not stored.
    const std::string rewritten = "[b]\r\nz=\"  q \"\r\n[a]\r\ny=\"two words\"\r\nx=\"1\"\r\n";
    EXPECT_EQ(Text(Call("ini_close")), rewritten);
    EXPECT_EQ(ReadAll(folders.Save() + "lang.ini"), rewritten);
    EXPECT_EQ(ReadAll(folders.Program() + "lang.ini"), crlf);  // the shipped file stays
}

// Each case gives a text and its tree. With keys put in front, k then n in the text reads as n
// then k in the tree.
TEST_F(Ini, ParserCases) {
    struct Case {
        std::string text, tree;
    } cases[] = {
        {"[s]\nkey=\nnext=1\n", "[s]next=1;"},            // empty unquoted value at line end: not stored
        {"[s]\r\nkey=\r\nnext=1\r\n", "[s]next=1;"},
        {"[s]\nkey=\"\"\n", "[s]key=;"},                   // two quotes: the empty value
        {"[s]\nkey=", "[s]key=;"},                         // at the very end: the empty value
        {"[s]\rkey=\rv\n", "[s]key=v;"},                   // a lone CR passes no line
        {"[s]\n# note\nkey=v\n", "[s]key=v;"},             // a comment line loses no byte
        {"[s]\nk=a b # note\nn=2 ;x\n", "[s]n=2;k=a b;"},  // a comment ends an unquoted value
        {"[s]\nk='it\"s' rest\n", "[s]k=it\"s;"},          // single quotes carry a double quote
        {"[s]\nk=\"ab\"cd\" e\nn=2", "[s]n=2;k=ab;"},      // a quoted value ends at its quote
        {"x=1\n[s]\ny=2\n", "[s]y=2;"},                    // before the first section: ignored
        {"[s]\nline\nk=v\n", "[s]line\nk=v;"},             // a line without "=" joins the next key
        {"[s]\n=v\n", "[s]=v;"},
        {"", ""},
        {"[s", ""},
        {"[s]\nk=v\n[t", "[s]k=v;"},                       // unclosed header after a section ends the parse
        {"[s]\nk=\"abc", "[s]k=abc;"},
        {"[s]k=v\n[s]k=w\n", "[s]k=w;[s]k=v;"},            // a repeated section stays separate
    };
    for (const Case& c : cases) EXPECT_EQ(ParseTree(c.text), c.tree) << c.text;

    // Every cut of a text parses safely.
    const std::string text = "\xEF\xBB\xBF[a]\r\nx=1 ;c\r\ny='q\"'\r\n# c\r\n[b]\nz=\"v\"\n";
    // Results are dropped on purpose: the loop only shows that parsing returns for each length
    // from 0 to the full text, including cuts inside the byte order mark, a CRLF pair or a quoted
    // value.
    for (size_t n = 0; n <= text.size(); ++n) ParseTree(text.substr(0, n));

    IniFile ini;
    const std::string two = "[S1]\na=1\nb=2\n[S2]\nc=3\n";
    ini.ParseText(two.c_str(), static_cast<int32_t>(two.size()));
    // An IniFile without a name still returns its full text from Flush.
    EXPECT_EQ(ini.Flush(), "[S2]\r\nc=\"3\"\r\n[S1]\r\nb=\"2\"\r\na=\"1\"\r\n");
}

TEST_F(Ini, ValuesThatQuotesCannotCarryAreCutAndLogged) {
    Call("ini_open", {Str("q.ini")});
    Call("ini_write_string", {Str("s"), Str("dq"), Str("say \"hi\"")});
    Call("ini_write_string", {Str("s"), Str("both"), Str("a'b\"c'd")});
    Call("ini_write_string", {Str("s"), Str("nl"), Str("one\ntwo")});
    Call("ini_write_string", {Str("t"), Str("next"), Str("ok")});
    const std::string text = Text(Call("ini_close"));
    // The quote sign is chosen by value. One with only double quotes is wrapped in single ones;
    // one with both kinds is wrapped in double quotes and cut before its first double quote, so
    // a'b"c'd leaves a'b. A line break also cuts, or the rest would be read as a new line.
    EXPECT_EQ(text, "[t]\r\nnext=\"ok\"\r\n[s]\r\nnl=\"one\"\r\nboth=\"a'b\"\r\ndq='say \"hi\"'\r\n");
    EXPECT_TRUE(debug.Has("[s] nl"));
    EXPECT_TRUE(debug.Has("[s] both"));
    // Switching to single quotes loses nothing, so it is not logged.
    EXPECT_FALSE(debug.Has("[s] dq"));

    Call("ini_open", {Str("q.ini")});
    EXPECT_EQ(Text(Call("ini_read_string", {Str("s"), Str("dq"), Str("")})), "say \"hi\"");
    EXPECT_EQ(Text(Call("ini_read_string", {Str("s"), Str("nl"), Str("")})), "one");
    EXPECT_EQ(Text(Call("ini_read_string", {Str("t"), Str("next"), Str("")})), "ok");
}

TEST_F(Ini, DefaultsFlushAndDeletes) {
    Call("ini_open", {Str("d.ini")});
    // A numeric default comes back as text: two decimals for a fraction, none for a whole number.
    EXPECT_EQ(Text(Call("ini_read_string", {Str("s"), Str("k"), RValue(1.5)})), "1.50");
    EXPECT_EQ(Text(Call("ini_read_string", {Str("s"), Str("k"), RValue(5.0)})), "5");
    EXPECT_EQ(Num(Call("ini_read_real", {Str("s"), Str("k"), RValue(7.0)})), 7.0);
    Call("ini_write_string", {Str("s"), Str("k"), Str("abc")});
    // The key exists now, so the default 7 no longer applies and text that is no number reads as
    // 0.
    EXPECT_EQ(Num(Call("ini_read_real", {Str("s"), Str("k"), RValue(7.0)})), 0.0);
    Call("ini_write_real", {Str("s"), Str("n"), RValue(3.0)});
    EXPECT_FALSE(Exists(folders.Save() + "d.ini"));
    // This pair is a command: it writes the file at once and is not stored as a section.
    Call("ini_write_string", {Str("SYSTEM_COMMAND"), Str("INI_FILE_FLUSH"), Str("NOW")});
    EXPECT_EQ(ReadAll(folders.Save() + "d.ini"), "[s]\r\nn=\"3.000000\"\r\nk=\"abc\"\r\n");
    EXPECT_EQ(Num(Call("ini_key_exists", {Str("s"), Str("n")})), 1.0);  // still open

    Call("ini_key_delete", {Str("s"), Str("k")});
    Call("ini_section_delete", {Str("nope")});
    EXPECT_EQ(Text(Call("ini_close")), "[s]\r\nn=\"3.000000\"\r\n");
    Call("ini_open", {Str("d.ini")});
    Call("ini_section_delete", {Str("s")});
    // Removing the last section empties the file on disk but does not delete it.
    EXPECT_EQ(Text(Call("ini_close")), "");
    EXPECT_EQ(ReadAll(folders.Save() + "d.ini"), "");

    // A string INI is never written; an empty name keeps the open file.
    Call("ini_open_from_string", {Str("[a]\nb=c\n")});
    Call("ini_open", {Str("")});
    EXPECT_EQ(Text(Call("ini_read_string", {Str("a"), Str("b"), Str("")})), "c");
    Call("ini_write_string", {Str("a"), Str("b"), Str("d")});
    EXPECT_EQ(Text(Call("ini_close")), "[a]\r\nb=\"d\"\r\n");
    // With nothing open, a close returns empty text instead of raising an error.
    EXPECT_EQ(Text(Call("ini_close")), "");
}

TEST_F(Ini, FailedWriteKeepsTheChangesForTheNextFlush) {
    IniFile ini("sub/x.ini");
    ini.SetValue("s", "k", "v");
    // A plain file named sub blocks the folder that sub/x.ini needs, so the first Flush cannot
    // write. The changes must stay marked until a later Flush succeeds, which also creates the
    // folder.
    TempFolders::Write(folders.Save() + "sub", "a file where the folder should be");
    ini.Flush();
    EXPECT_TRUE(ini.Dirty());
    std::filesystem::remove(folders.Save() + "sub");
    ini.Flush();
    EXPECT_FALSE(ini.Dirty());
    EXPECT_EQ(ReadAll(folders.Save() + "sub/x.ini"), "[s]\r\nk=\"v\"\r\n");
}

// Needs a start with no INI open. Some tests above end with one still open, so that state must not
// carry over. The message depends on whether the call reads, writes or deletes.
TEST_F(Ini, UndefinedFileErrors) {
    EXPECT_EQ(CallError("ini_read_string", {Str("s"), Str("k"), Str("")}), "Trying to read from undefined INI file");
    EXPECT_EQ(CallError("ini_read_real", {Str("s"), Str("k"), RValue(1.0)}), "Trying to read from undefined INI file");
    EXPECT_EQ(CallError("ini_section_exists", {Str("s")}), "Trying to read from undefined INI file");
    EXPECT_EQ(CallError("ini_write_real", {Str("s"), Str("k"), RValue(1.0)}), "Trying to write to undefined INI file");
    EXPECT_EQ(CallError("ini_write_string", {Str("s"), Str("k"), Str("")}), "Trying to write to undefined INI file");
    EXPECT_EQ(CallError("ini_key_delete", {Str("s"), Str("k")}), "Trying to change undefined INI file");
    EXPECT_EQ(CallError("ini_section_delete", {Str("s")}), "Trying to change undefined INI file");
}

}  // namespace
}  // namespace filetest
