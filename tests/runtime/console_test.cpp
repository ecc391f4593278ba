/*
 * Checks what the runtime's consoles write to standard output and to files, and how the in-memory
 * error console grows and cuts its text. The stream tests capture standard output around the
 * Output calls, compare the whole captured text and read a log file back through ReadFile. Output
 * files and the version 2 switch are process-wide settings, so a test that turns one on turns it
 * off again before it ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/console.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A missing file gives an empty string, so the comparison with the expected text reports it.
    ss << in.rdbuf();
    return ss.str();
}

TEST(Console, StartupConsoleWritesOnlyUnderDebugOutput) {
    std::string path = testing::TempDir() + "console_debug_output.txt";
    std::remove(path.c_str());
    testing::internal::CaptureStdout();
    g_StartupConsole->Output("RunnerLoadGame: %s\n", "quiet");
    Console_SetDebugOutputFile(path.c_str());
    g_StartupConsole->Output("RunnerLoadGame: %s\n", "game.win");
    Console_SetDebugOutputFile(nullptr);
    g_StartupConsole->Output("RunnerLoadGame: %s\n", "quiet again");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "RunnerLoadGame: game.win\n");
    EXPECT_EQ(ReadFile(path), "RunnerLoadGame: game.win\n");
    std::remove(path.c_str());
}

TEST(Console, ReleaseConsoleAppendsToOutputFile) {
    std::string path = testing::TempDir() + "console_output.txt";
    // The console appends, so text left by an earlier run would end up in the comparison.
    std::remove(path.c_str());
    Console_SetOutputFile(path.c_str());
    testing::internal::CaptureStdout();
    g_ReleaseConsole->Output("one %d\n", 1);
    g_ReleaseConsole->Output("two\n");
    g_DebugConsole->Output("debug only\n");  // goes to standard output, not the -output file
    std::string out = testing::internal::GetCapturedStdout();
    Console_SetOutputFile(nullptr);
    EXPECT_EQ(out, "one 1\ntwo\ndebug only\n");
    EXPECT_EQ(ReadFile(path), "one 1\ntwo\n");
    std::remove(path.c_str());
}

TEST(Console, Version2FoldsLineEnds) {
    Console_SetVersion2(true);
    testing::internal::CaptureStdout();
    // Both "\r\n" and "\n\r" fold to one "\n"; the lone "\r" at the end has no partner and stays.
    g_DebugConsole->Output("a\r\nb\n\rc\r");
    std::string out = testing::internal::GetCapturedStdout();
    Console_SetVersion2(false);
    EXPECT_EQ(out, "a\nb\nc\r");
}

TEST(Console, ErrorStreamGrowsAndAppends) {
    TErrStreamConsole s;
    EXPECT_EQ(s.Capacity(), 102400u);
    std::string chunk(10000, 'x');
    for (int i = 0; i < 10; ++i) s.Output("%s", chunk.c_str());
    EXPECT_EQ(s.Capacity(), 102400u);
    std::string piece(3000, 'y');
    // The ten chunks hold 100000 characters and fit in 102400; these 3000 bring the text to
    // 103000, so the buffer has to grow.
    s.Output("%s", piece.c_str());
    EXPECT_EQ(s.Capacity(), 106424u);
    std::string text = s.Text();
    EXPECT_EQ(text.size(), 103000u);
    // The join lies at offset 100000, so this takes two characters from either side of it.
    EXPECT_EQ(text.substr(99998, 4), "xxyy");
}

TEST(Console, ErrorStreamCutsPiecesAtTheScratchSize) {
    TErrStreamConsole s;
    std::string huge(20000, 'z');
    s.Output("%s", huge.c_str());
    EXPECT_EQ(std::string(s.Text()).size(), 16383u);
}

}  // namespace
