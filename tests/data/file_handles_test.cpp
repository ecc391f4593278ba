/*
 * Drives the text and binary file built-ins by name through the fixture's Call and checks the
 * returned handles, the error texts and the bytes that end up on disk. A handle is a slot number
 * from 1 to 31, counted separately for text and binary files, and an open that fails gives -1.
 * Written data stays with the handle until it is closed, rewritten or shut down, so the disk is
 * compared after that step. Shipped files are read from the program folder, while results land in
 * the save folder.
 */
#include <cmath>
#include <string>

#include "data/files_fixture.h"

namespace filetest {
namespace {

using FileHandles = FilesTest;

// Expects both slot tables to be empty at the start, since numbering must begin at 1. The
// fixture's TearDown closes what an earlier test left open.
TEST_F(FileHandles, ThirtyOneSlotsOfEachKind) {
    folders.WriteProgram("t.txt", "x");
    // The same file may be open many times: t.txt takes slots 1 to 31, and the 32nd open raises an
    // error instead of returning -1.
    for (int i = 1; i <= 31; ++i) EXPECT_EQ(Num(Call("file_text_open_read", {Str("t.txt")})), i);
    EXPECT_EQ(CallError("file_text_open_read", {Str("t.txt")}), "Cannot open another file (maximum exceeded).");
    // Binary slots are counted apart from text slots.
    for (int i = 1; i <= 31; ++i) EXPECT_EQ(Num(Call("file_bin_open", {Str("t.txt"), RValue(0.0)})), i);
    EXPECT_EQ(CallError("file_bin_open", {Str("t.txt"), RValue(0.0)}), "Cannot open another file (maximum exceeded).");
    // A closed slot is reused lowest first.
    Call("file_text_close", {RValue(7.0)});
    Call("file_text_close", {RValue(7.0)});  // a closed slot in range: silent
    // Opening from a string draws on the same text slots as opening a file. Slots 1 to 6 and 8 to
    // 31 are still taken, so 7 is the one it can get.
    EXPECT_EQ(Num(Call("file_text_open_from_string", {Str("s")})), 7);
}

TEST_F(FileHandles, TextWritingReachesDiskOnlyOnClose) {
    const double h = Num(Call("file_text_open_write", {Str("dir/out.txt")}));
    // A failed open would give -1, and the calls below would then raise errors of their own, so
    // the test stops here.
    ASSERT_GE(h, 1);
    Call("file_text_write_string", {RValue(h), Str("a\nb")});
    Call("file_text_writeln", {RValue(h)});
    Call("file_text_write_string", {RValue(h), Str("c\r\nd")});
    Call("file_text_write_real", {RValue(h), RValue(0.5)});
    Call("file_text_write_real", {RValue(h), RValue(100000000.0)});
    EXPECT_FALSE(Exists(folders.Save() + "dir/out.txt"));
    Call("file_text_close", {RValue(h)});
    // A lone "\n" in a written string becomes "\r\n", while a "\r\n" already there is not doubled.
    // A real is followed by one space and uses short notation, so 100000000 is written as "1e+08
    // ".
    EXPECT_EQ(ReadAll(folders.Save() + "dir/out.txt"), "a\r\nb\r\nc\r\nd0.5 1e+08 ");

    // Append to a shipped file: a private copy in the save area, the original untouched.
    folders.WriteProgram("log.txt", "one");
    // The save area has no log.txt yet, so the append starts from the shipped "one" and the close
    // stores "onetwo" as a new file.
    const double a = Num(Call("file_text_open_append", {Str("log.txt")}));
    Call("file_text_write_string", {RValue(a), Str("two")});
    Call("file_text_close", {RValue(a)});
    EXPECT_EQ(ReadAll(folders.Save() + "log.txt"), "onetwo");
    EXPECT_EQ(ReadAll(folders.Program() + "log.txt"), "one");
}

TEST_F(FileHandles, TextReading) {
    // Every call takes a text slot, so the blocks below close their handle before they open the
    // next one.
    auto open = [&](const std::string& text) {
        return RValue(Num(Call("file_text_open_from_string", {Str(text.c_str())})));
    };
    RValue h = open("12 x");
    EXPECT_EQ(Num(Call("file_text_read_real", {h})), 12.0);
    // The read passes the space, finds "x", gives 0 and stays there. A result of 0 alone therefore
    // does not tell a missing number from a real zero.
    EXPECT_EQ(Num(Call("file_text_read_real", {h})), 0.0);
    EXPECT_EQ(Text(Call("file_text_read_string", {h})), "x");  // the position stood at x
    Call("file_text_close", {h});

    h = open("ab\r\nc");
    // The returned line keeps its line end. The last line has none, and reading past the end gives
    // an empty string instead of an error.
    EXPECT_EQ(Text(Call("file_text_readln", {h})), "ab\r\n");
    EXPECT_EQ(Text(Call("file_text_readln", {h})), "c");
    EXPECT_EQ(Num(Call("file_text_eof", {h})), 1.0);
    EXPECT_EQ(Text(Call("file_text_readln", {h})), "");
    Call("file_text_close", {h});

    for (const char* text : {"ab\n", "ab\r\n"}) {  // either line end
        h = open(text);
        // Reading a string stops in front of the line end without consuming it, so end of line is
        // true while end of file is still false.
        EXPECT_EQ(Text(Call("file_text_read_string", {h})), "ab");
        EXPECT_EQ(Num(Call("file_text_eoln", {h})), 1.0) << text;
        EXPECT_EQ(Num(Call("file_text_eof", {h})), 0.0);
        Call("file_text_close", {h});
    }

    h = open("1.5");  // a number at the very end of the bytes
    EXPECT_EQ(Num(Call("file_text_read_real", {h})), 1.5);
    EXPECT_EQ(Num(Call("file_text_eof", {h})), 1.0);
    Call("file_text_close", {h});

    // A number is read whole however long its text; white space before it is passed over; what
    // is not a number is left where it stands for the next reader (file_text_read_string, which
    // leaves 0xFF bytes out).
    const struct {
        // Each row gives the bytes to open, the number expected from them, and what a string read
        // returns afterwards, which shows where the number read stopped.
        std::string text;
        double value;
        std::string rest;
    } reals[] = {
        {"5" + std::string(5000, '0') + " z", HUGE_VAL, " z"},
        {"0." + std::string(5000, '0') + "1 z", 0.0, " z"},
        {" \t\r\n -2.5e3x", -2500.0, "x"},
        {"  abc", 0.0, "abc"},
        {"\xFF" "1\xFF" "2", 0.0, "12"},
    };
    // A 5 with 5000 zeros overflows to HUGE_VAL and the tiny fraction underflows to 0, yet both
    // leave just " z", so all digits were consumed. In the last row the literal is split because
    // "\xFF1" would be read as one longer hex escape.
    for (const auto& row : reals) {
        h = open(row.text);
        EXPECT_EQ(Num(Call("file_text_read_real", {h})), row.value) << row.text.substr(0, 8);
        EXPECT_EQ(Text(Call("file_text_read_string", {h})), row.rest) << row.text.substr(0, 8);
        Call("file_text_close", {h});
    }

    // A byte-order mark is passed over by text reads, not by binary ones.
    folders.WriteSave("bom.txt", "\xEF\xBB\xBF" "abc");
    h = RValue(Num(Call("file_text_open_read", {Str("bom.txt")})));
    EXPECT_EQ(Text(Call("file_text_read_string", {h})), "abc");
    // Mode 0 opens for reading. The file is open as text and as binary at once, and the binary
    // handle starts at the first byte of the mark.
    const RValue b(Num(Call("file_bin_open", {Str("bom.txt"), RValue(0.0)})));
    EXPECT_EQ(Num(Call("file_bin_read_byte", {b})), 0xEF);
}

// Failed opens return -1 and leave a line on the debug console, whereas using a wrong handle
// raises a script error.
TEST_F(FileHandles, Errors) {
    EXPECT_EQ(Num(Call("file_text_open_read", {Str("missing.txt")})), -1);
    EXPECT_TRUE(debug.Has("ERROR!!! :: Failed to open file: missing.txt\n"));
    EXPECT_EQ(Num(Call("file_text_open_from_string", {RValue(3.0)})), -1);
    EXPECT_TRUE(debug.Has("ERROR!!! :: wrong type for filename\n"));
    EXPECT_EQ(Num(Call("file_bin_open", {Str("missing.bin"), RValue(0.0)})), -1);
    EXPECT_TRUE(debug.Has("Error opening binary file missing.bin\n"));

    const RValue r(Num(Call("file_text_open_from_string", {Str("abc")})));
    EXPECT_EQ(CallError("file_text_write_string", {r, Str("x")}), "File not opened for writing.");
    EXPECT_EQ(CallError("file_text_readln", {RValue(9.0)}), "File is not opened for reading.");
    // 32 lies outside the slot range and raises an error, while closing a free text slot inside
    // the range is silent. Binary slots differ: closing the unused slot 3 below is an error.
    EXPECT_EQ(CallError("file_text_close", {RValue(32.0)}), "Trying to close text file that has not been opened.");
    EXPECT_EQ(CallError("file_bin_close", {RValue(3.0)}), "Trying to close unopened file.");
    EXPECT_EQ(CallError("file_bin_rewrite", {RValue(0.0)}), "Trying to rewrite unopened file.");
    EXPECT_EQ(CallError("file_bin_size", {RValue(-1.0)}), "File is not opened.");

    // Mode 1 can write but not read. Mode 5 still yields a handle, but its write is dropped
    // without an error, so the size stays 0.
    const RValue w(Num(Call("file_bin_open", {Str("w.bin"), RValue(1.0)})));
    EXPECT_EQ(CallError("file_bin_read_byte", {w}), "Error reading byte.");
    const RValue odd(Num(Call("file_bin_open", {Str("w.bin"), RValue(5.0)})));
    Call("file_bin_write_byte", {odd, RValue(1.0)});  // neither writes nor reads
    EXPECT_EQ(Num(Call("file_bin_size", {odd})), 0);
    EXPECT_EQ(CallError("file_bin_read_byte", {odd}), "Error reading byte.");
}

TEST_F(FileHandles, BinaryReadWriteSeekAndRewrite) {
    const RValue h(Num(Call("file_bin_open", {Str("b/d.bin"), RValue(1.0)})));
    // A value is cut to its low byte: 258 is 0x102 and stores 2, and -1 stores 0xFF.
    for (double v : {1.0, 258.0, -1.0}) Call("file_bin_write_byte", {h, RValue(v)});
    EXPECT_EQ(Num(Call("file_bin_size", {h})), 3);
    Call("file_bin_seek", {h, RValue(1.0)});
    EXPECT_EQ(Num(Call("file_bin_size", {h})), 3);
    EXPECT_EQ(Num(Call("file_bin_position", {h})), 1);  // unchanged by the size
    EXPECT_FALSE(Exists(folders.Save() + "b/d.bin"));
    Call("file_bin_close", {h});
    EXPECT_EQ(ReadAll(folders.Save() + "b/d.bin"), std::string("\x01\x02\xFF", 3));

    // Read and write a shipped file: the result lands in the save area.
    folders.WriteProgram("p.bin", "xyz");
    const RValue rw(Num(Call("file_bin_open", {Str("p.bin"), RValue(2.0)})));
    // Reading and writing share one position. After 'x' is read it stands at 1, so 'Y' replaces
    // 'y' and the contents become "xYz".
    EXPECT_EQ(Num(Call("file_bin_read_byte", {rw})), 'x');
    Call("file_bin_write_byte", {rw, RValue('Y')});
    // Position 3 is the end of the three bytes. Seeking there is allowed, and the read that
    // follows fails.
    Call("file_bin_seek", {rw, RValue(3.0)});
    EXPECT_EQ(CallError("file_bin_read_byte", {rw}), "Error reading byte.");
    // Rewrite writes the old contents back, then starts empty.
    Call("file_bin_rewrite", {rw});
    EXPECT_EQ(ReadAll(folders.Save() + "p.bin"), "xYz");
    Call("file_bin_write_byte", {rw, RValue('q')});
    Call("file_bin_close", {rw});
    // The file holds "q" and not "qYz", because the rewrite dropped the old contents from the
    // handle after storing them.
    EXPECT_EQ(ReadAll(folders.Save() + "p.bin"), "q");
    EXPECT_EQ(ReadAll(folders.Program() + "p.bin"), "xyz");
}

TEST_F(FileHandles, ShutdownWritesBackEveryOpenHandle) {
    const RValue t(Num(Call("file_text_open_write", {Str("t.txt")})));
    Call("file_text_write_string", {t, Str("text")});
    const RValue b(Num(Call("file_bin_open", {Str("b.bin"), RValue(1.0)})));
    Call("file_bin_write_byte", {b, RValue(65.0)});
    // Despite its name this call also writes back and frees the text handles, as the checks below
    // show for both kinds.
    FileBin_CloseAll();
    EXPECT_EQ(ReadAll(folders.Save() + "t.txt"), "text");
    EXPECT_EQ(ReadAll(folders.Save() + "b.bin"), "A");
    EXPECT_EQ(Num(Call("file_text_open_from_string", {Str("")})), 1);  // every slot free again
}

}  // namespace
}  // namespace filetest
