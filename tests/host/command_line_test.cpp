// The command line: tokens, the option table with its effects, the argument list, what survives
// from one turn of the restart loop to the next, and the restart line.
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/timing.h"

namespace {

// Every test starts from the switches a fresh process has and leaves the runtime's globals as it
// found them; the parse hands its switches back.
class CommandLineTest : public ::testing::Test {
protected:
    // Saves each global before overwriting it, so TearDown can put back what it held. One test
    // also calls the pair by hand between its table rows, so both must work any number of times in
    // turn.
    void SetUp() override {
        m_codeExecution = g_CodeExecutionEnabled;
        m_headless = g_Headless;
        m_errorDisplay = g_ErrorDisplayOn;
        m_outputDebug = g_OutputDebugOn;
        m_sleepMargin = Timing_GetSleepMargin();
        g_CodeExecutionEnabled = true;
        g_Headless = false;
        g_ErrorDisplayOn = true;
        g_OutputDebugOn = false;
        Timing_SetSleepMargin(10);
    }
    void TearDown() override {
        g_CodeExecutionEnabled = m_codeExecution;
        g_Headless = m_headless;
        g_ErrorDisplayOn = m_errorDisplay;
        g_OutputDebugOn = m_outputDebug;
        Timing_SetSleepMargin(m_sleepMargin);
        // SetUp saves no value for the two console files, so they go back to none rather than to
        // an earlier setting.
        Console_SetOutputFile(nullptr);
        Console_SetDebugOutputFile(nullptr);
    }

    // Copies the process-wide argument list into strings, so a test can compare it whole and a
    // later parse can't change what was read. The count bounds the loop because
    // CommandLine_Argument gives null past the end, which a std::string can't be built from.
    static std::vector<std::string> Arguments() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < CommandLine_ArgumentCount(); ++i) out.emplace_back(CommandLine_Argument(i));
        return out;
    }

private:
    // These initial values are only placeholders: SetUp overwrites all five before a test body
    // runs.
    bool m_codeExecution = true, m_headless = false, m_errorDisplay = true, m_outputDebug = false;
    int32_t m_sleepMargin = 10;
};

using Tokens = std::vector<std::string>;

// A quote switches blank-splitting off and on without ending the token, so a"b c"d comes out as
// the single token "ab cd".
TEST_F(CommandLineTest, SplitsOnBlanksAndControlBytesAndDropsQuotes) {
    struct Case {
        const char* line;
        Tokens tokens;
    };
    // In the accented path the letter e is written \x65, because a hex escape takes every hex
    // digit after it and would swallow a plain e. An empty pair of quotes yields an empty token,
    // whereas blanks alone yield none.
    const Case cases[] = {
        {"zanther -game \"/home/a b/My Game.win\"", {"zanther", "-game", "/home/a b/My Game.win"}},
        {"a\"b c\"d", {"ab cd"}},
        {"  x\t\ty\r\n\x01z   ", {"x", "y", "z"}},
        {"-game /jeux/\xC3\xA9t\xC3\xA9/donn\xC3\xA9\x65s.win", {"-game", "/jeux/\xC3\xA9t\xC3\xA9/donn\xC3\xA9\x65s.win"}},
        {"\"\" x", {"", "x"}},
        {"\"unterminated  quote", {"unterminated  quote"}},
        {"   ", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLine_Split(c.line), c.tokens) << c.line;
    // A null line splits like an empty one.
    EXPECT_TRUE(CommandLine_Split(nullptr).empty());
    // The path of 10,000 characters must come back whole, so a shorter limit on token length would
    // fail here.
    std::string longPath(10000, 'p');
    EXPECT_EQ(CommandLine_Split(("-game " + longPath).c_str()), (Tokens{"-game", longPath}));
}

TEST_F(CommandLineTest, EachOptionHasItsEffect) {
    struct Case {
        const char* line;
        // Evaluated after the row's parse, since an effect may show in the switches, in a runtime
        // global or in both.
        std::function<bool()> effect;
    };
    // Declared ahead of the table because the lambdas capture it by reference. The loop assigns
    // each result into this same object, so s keeps referring to the current row's switches.
    CommandLine out;
    const RunnerSwitches& s = out.switches;
    // The overlay flags combine as bits: -debug gives 2 and -audiodebug 0x10, together 0x12, and a
    // repeated -audiodebug changes nothing. Of -fullminidump and a later -minidump, the later
    // decides the kind of dump. Numbers are read from their leading digits, so "4ms" is 4, and a
    // missing number reads as 0.
    const Case cases[] = {
        {"-debug", [&] { return s.debugMode && s.debugOverlayFlags == 2 && s.physicsAssertHook; }},
        {"-trace", [&] { return s.trace; }},
        {"-vmtrace", [&] { return s.vmTrace; }},
        {"-ext", [&] { return s.extCallsDisabled; }},
        {"-noerrors", [&] { return !g_ErrorDisplayOn; }},
        {"-oldexec", [&] { return !g_CodeExecutionEnabled; }},
        {"-noaudio", [&] { return s.noAudio; }},
        {"-inawindow", [&] { return s.inAWindow; }},
        {"-minidump", [&] { return s.minidump && !s.fullMinidump; }},
        {"-fullminidump", [&] { return s.minidump && s.fullMinidump; }},
        {"-fullminidump -minidump", [&] { return s.minidump && !s.fullMinidump; }},
        {"-outputdebugstring", [&] { return g_OutputDebugOn; }},
        {"-minidumpdir /tmp/dumps", [&] { return s.minidumpDir == "/tmp/dumps"; }},
        {"-game g.win", [&] { return out.gameFile == "g.win"; }},
        {"-exit next.win", [&] { return out.exitGame == "next.win"; }},
        {"-dir d", [&] { return s.dir == "d"; }},
        {"-vxdebugpath v", [&] { return s.vxDebugPath == "v"; }},
        {"-record in.rec", [&] { return s.recording && !s.playback && s.inputFile == "in.rec"; }},
        {"-steam", [&] { return s.steam; }},
        {"-nosteamrestart", [&] { return s.noSteamRestart; }},
        {"-software", [&] { return s.software; }},
        {"-intel", [&] { return s.intel && s.intelSecond; }},
        {"-audiodebug", [&] { return s.debugOverlayFlags == 0x10; }},
        {"-debug -audiodebug -audiodebug", [&] { return s.debugOverlayFlags == 0x12; }},
        {"-networkdebug", [&] { return s.networkDebug; }},
        {"-vanillaGFX", [&] { return s.vanillaGfx; }},
        {"-playback in.rec", [&] { return s.playback && !s.recording && s.inputFile == "in.rec"; }},
        {"-steps 600", [&] { return s.stepLimit == 600; }},
        {"-steps 0007", [&] { return s.stepLimit == 7; }},
        {"-steps 9223372036854775807", [&] { return s.stepLimit == INT64_MAX; }},
        {"-output out.log", [&] { return s.outputFile == "out.log"; }},
        {"-debugoutput dbg.log", [&] { return s.debugOutputFile == "dbg.log"; }},
        {"-profiledump prof.txt 120", [&] { return s.profileFile == "prof.txt" && s.profilePeriod == 120; }},
        {"-sleepmargin 3", [&] { return Timing_GetSleepMargin() == 3 && s.sleepMarginFromCommandLine; }},
        {"-sleepmargin 4ms", [&] { return Timing_GetSleepMargin() == 4; }},
        {"-sleepmargin", [&] { return Timing_GetSleepMargin() == 0 && s.sleepMarginFromCommandLine; }},
        {"-multivb", [&] { return s.vbMethodFromCommandLine && !s.vbMethod; }},
        {"-novb", [&] { return s.vbMethodFromCommandLine && s.vbSecond; }},
        {"-compresstextures", [&] { return s.compressTextures; }},
        {"-manualvsync", [&] { return s.alternateSync && s.alternateSyncFromCommandLine; }},
        {"-nodirectinput", [&] { return s.noDirectInput; }},
        {"-runTest", [&] { return s.runTest; }},
        {"-wallpaper", [&] { return s.wallpaper; }},
        {"-monitor span", [&] { return s.monitor == MonitorChoice::Span; }},
        {"-monitor main", [&] { return s.monitor == MonitorChoice::Main; }},
        {"-monitor 2", [&] { return s.monitor == MonitorChoice::Numbered && s.monitorNumber == 2; }},
        {"-monitor", [&] { return s.monitor == MonitorChoice::Numbered && s.monitorNumber == 0; }},
        {"-debugger 7001", [&] { return s.debugger && s.debuggerPort == 7001 && !s.debuggerWait; }},
        {"-debugger 65535", [&] { return s.debugger && s.debuggerPort == 65535; }},
        {"-debugger 0", [&] { return s.debugger && s.debuggerPort == 0; }},
        {"-debugger", [&] { return s.debugger && s.debuggerPort == 0; }},
        // A port left out before another option: that option still acts.
        {"-debugger -debuggerwait", [&] { return s.debugger && s.debuggerPort == 0 && s.debuggerWait; }},
        {"-debuggerwait", [&] { return s.debuggerWait && !s.debugger; }},
    };
    for (const Case& c : cases) {
        // gtest runs the fixture once per test, not per row, so globals changed by rows such as
        // -noerrors or -sleepmargin are put back here. TearDown has to come first: SetUp alone
        // would save the changed values as the ones to restore.
        TearDown();
        SetUp();
        // No earlier switches are passed in, so a row can't pass on the strength of a switch an
        // earlier row set.
        out = ParseCommandLine((std::string("zanther ") + c.line).c_str());
        EXPECT_EQ(out.refused, "") << c.line;
        EXPECT_TRUE(c.effect()) << c.line;
    }
}

TEST_F(CommandLineTest, ValueOptionsConsumeTheNextTokenAndOnlyExactTokensMatch) {
    // -game takes the next token without looking at it, so "-debug" becomes the file name and
    // never acts as an option.
    CommandLine out = ParseCommandLine("zanther -game -debug");
    EXPECT_EQ(out.gameFile, "-debug");
    EXPECT_FALSE(out.switches.debugMode);

    // Near misses: -debugx merely begins with an option's name, while -GAME and -Headless differ
    // from one in case alone.
    out = ParseCommandLine("zanther -debugx -GAME x -Headless -game");
    EXPECT_EQ(out.gameFile, "");  // the last -game reads its missing argument as ""
    EXPECT_FALSE(out.switches.debugMode);
    EXPECT_FALSE(g_Headless);
    EXPECT_EQ(Arguments(), (Tokens{"zanther", "-debugx", "-GAME", "x", "-Headless", "-game"}));
}

// A token that looks like an option and is none of the runner's is named for the entry's warning,
// and stays in the argument list for the game; option arguments, values ("-5") and other tokens
// are not named.
TEST_F(CommandLineTest, TokensThatLookLikeOptionsButAreNoneAreNamed) {
    // -looks is not named because -game consumes it, and a lone dash is not taken for an option.
    const CommandLine out = ParseCommandLine("zanther -game -looks -debugx x -5 -demo-steps 20 -GAME -headless - -");
    EXPECT_EQ(out.unknown, (Tokens{"-debugx", "-demo-steps", "-GAME"}));
    EXPECT_EQ(out.gameFile, "-looks");
    EXPECT_TRUE(g_Headless);
    EXPECT_EQ(Arguments(),
              (Tokens{"zanther", "-game", "-looks", "-debugx", "x", "-5", "-demo-steps", "20", "-GAME", "-headless", "-", "-"}));
    // -profiledump consumes two tokens, the file and the period.
    EXPECT_TRUE(ParseCommandLine("zanther -game a.win -steps 3 -monitor span -profiledump p.txt 5").unknown.empty());
}

TEST_F(CommandLineTest, DebugActsOnlyWhileNoGameFileIsKnown) {
    struct Case {
        // The game file known before the first token is read; nullopt means there is none.
        std::optional<std::string> defaultGame;
        const char* line;
        bool debug;
    };
    // Options act from left to right. The second and third rows hold the same tokens, but -debug
    // acts only where it is reached before -game has supplied a file.
    const Case cases[] = {
        {std::nullopt, "zanther -debug", true},
        {std::nullopt, "zanther -debug -game a.win", true},
        {std::nullopt, "zanther -game a.win -debug", false},
        {std::string("/opt/game/data.win"), "zanther -debug", false},
    };
    for (const Case& c : cases) {
        const CommandLine out = ParseCommandLine(c.line, RunnerSwitches(), c.defaultGame);
        EXPECT_EQ(out.switches.debugMode, c.debug) << c.line;
        EXPECT_EQ(out.switches.debugOverlayFlags, c.debug ? 2u : 0u) << c.line;
    }
}

TEST_F(CommandLineTest, RepeatedOptionsKeepTheLaterText) {
    // The two literals join into one line, so the blank ending the first keeps d2 and -profiledump
    // apart.
    const CommandLine out = ParseCommandLine(
        "z -game a -game b -record r1 -playback p2 -output o1 -output o2 -debugoutput d1 -debugoutput d2 "
        "-profiledump f1 5 -profiledump f2 6 -minidumpdir m1 -minidumpdir m2");
    const RunnerSwitches& s = out.switches;
    EXPECT_EQ(out.gameFile, "b");
    // -record and -playback share one input file: the later name replaces the earlier, yet both
    // switches stay on.
    EXPECT_EQ(s.inputFile, "p2");
    EXPECT_TRUE(s.recording && s.playback);
    EXPECT_EQ(s.outputFile, "o2");
    EXPECT_EQ(s.debugOutputFile, "d2");
    EXPECT_EQ(s.profileFile, "f2");
    EXPECT_EQ(s.profilePeriod, 6);
    EXPECT_EQ(s.minidumpDir, "m2");
}

TEST_F(CommandLineTest, HeadlessTurnsOffEverythingInteractive) {
    // -fullminidump comes first so that -headless has something to clear: the dump itself stays on
    // and only its full form is dropped.
    const CommandLine out = ParseCommandLine("zanther -fullminidump -headless");
    const RunnerSwitches& s = out.switches;
    EXPECT_TRUE(g_Headless);
    EXPECT_TRUE(s.headless && s.skipFrameLoop && s.noSplash);
    EXPECT_TRUE(s.minidump);
    EXPECT_FALSE(s.fullMinidump);
    EXPECT_FALSE(s.gcAutoCollect);
    EXPECT_TRUE(g_ErrorDisplayOn);  // the error display itself tests g_Headless
}

TEST_F(CommandLineTest, ANewTurnResetsOnlyThePerTurnSwitches) {
    const CommandLine first = ParseCommandLine(
        "zanther -debug -ext -record r -noaudio -inawindow -oldexec -headless -sleepmargin 3 -noerrors -steam "
        "-audiodebug -steps 9");
    // The first turn's switches are handed over explicitly, while the g_ globals and the sleep
    // margin carry over because the parse leaves them in the process.
    const CommandLine next = ParseCommandLine("-game \"next.win\"", first.switches);
    const RunnerSwitches& s = next.switches;
    EXPECT_TRUE(g_CodeExecutionEnabled);
    EXPECT_FALSE(s.debugMode || s.extCallsDisabled || s.recording || s.playback || s.noAudio || s.inAWindow);
    // The first turn had left 0x12 here, from -debug and -audiodebug.
    EXPECT_EQ(s.debugOverlayFlags, 0u);
    EXPECT_EQ(s.stepLimit, 0);
    // The rest carries over: a restart line holds only -game (and -exit).
    EXPECT_TRUE(g_Headless);
    // Neither reset to SetUp's 10 nor read as 0, since the new line has no -sleepmargin.
    EXPECT_EQ(Timing_GetSleepMargin(), 3);
    EXPECT_FALSE(g_ErrorDisplayOn);
    EXPECT_TRUE(s.steam);
    EXPECT_EQ(s.inputFile, "r");
    // The new line's tokens replace the old list instead of being added to it.
    EXPECT_EQ(Arguments(), (Tokens{"-game", "next.win"}));

    // A null line resets the same switches and keeps the argument list.
    g_CodeExecutionEnabled = false;
    // Turned on again so that the parse of a null line has a per-turn switch to reset.
    RunnerSwitches noAudio = s;
    noAudio.noAudio = true;
    // The cast names the overload that takes text; others take a token list or argc with argv.
    const CommandLine none = ParseCommandLine(static_cast<const char*>(nullptr), noAudio);
    EXPECT_TRUE(g_CodeExecutionEnabled);
    EXPECT_FALSE(none.switches.noAudio);
    EXPECT_TRUE(none.switches.steam);
    EXPECT_EQ(CommandLine_ArgumentCount(), 2);
}

TEST_F(CommandLineTest, ArgumentListHoldsEveryTokenUpToItsCapacity) {
    ParseCommandLine("/usr/bin/zanther -game \"a b.win\" -extra  ");
    EXPECT_EQ(Arguments(), (Tokens{"/usr/bin/zanther", "-game", "a b.win", "-extra"}));
    EXPECT_EQ(CommandLine_Argument(-1), nullptr);
    // Four tokens occupy indices 0 to 3, so 4 is the first index past the end and gives null, as
    // -1 does.
    EXPECT_EQ(CommandLine_Argument(4), nullptr);

    // Tokens beyond the list's capacity still act as options.
    std::string line = "zanther";
    // With the program name and the -game pair this makes 153 tokens, which puts -game past the
    // end of the list.
    for (int i = 0; i < 150; ++i) line += " t" + std::to_string(i);
    line += " -game late.win";
    const CommandLine out = ParseCommandLine(line.c_str());
    EXPECT_EQ(CommandLine_ArgumentCount(), COMMAND_LINE_MAX_ARGUMENTS);
    // The program name holds index 0, so each t token sits one place after its number.
    EXPECT_STREQ(CommandLine_Argument(99), "t98");
    EXPECT_EQ(out.gameFile, "late.win");

    // An empty line clears the list, unlike a null one, which keeps it.
    ParseCommandLine("");
    EXPECT_EQ(CommandLine_ArgumentCount(), 0);
}

TEST_F(CommandLineTest, ArgvIsTakenTokenForToken) {
    // Split as a line, the third element would lose its quotes and break at the blank into
    // "/games/say" and "hi.win".
    const char* argv[] = {"/usr/bin/zanther", "-game", "/games/say \"hi\".win", "-headless"};
    const CommandLine out = ParseCommandLine(4, argv);
    EXPECT_EQ(out.gameFile, "/games/say \"hi\".win");
    EXPECT_TRUE(g_Headless);
    EXPECT_EQ(CommandLine_ArgumentCount(), 4);
}

TEST_F(CommandLineTest, RestartLine) {
    struct Case {
        const char *game, *second, *exit;
        bool restart, fromRequest;
        const char* line;
    };
    // A requested game goes before the exit game, which the first row drops altogether. Without a
    // request the exit game becomes the -game of the next turn, and an empty exit name counts as
    // none.
    const Case cases[] = {
        {"/g/two.win", nullptr, "/g/exit.win", true, true, "-game \"/g/two.win\""},
        {"/g/two.win", "/g/three.win", nullptr, true, true, "-game \"/g/two.win\" -exit \"/g/three.win\""},
        {nullptr, nullptr, "/g/my exit.win", true, false, "-game \"/g/my exit.win\""},
        {nullptr, nullptr, "", false, false, ""},
        {nullptr, nullptr, nullptr, false, false, ""},
    };
    for (const Case& c : cases) {
        RestartCommandLine r = BuildRestartCommandLine(c.game, c.second, c.exit);
        EXPECT_EQ(r.restart, c.restart) << c.line;
        EXPECT_EQ(r.fromRequest, c.fromRequest) << c.line;
        EXPECT_EQ(r.line, c.line);
        // The line parses back to the same tokens the argument form carries.
        EXPECT_EQ(CommandLine_Split(r.line.c_str()), r.arguments) << c.line;
    }

    // The next turn: -game replaces the default game file; a quote in a path survives the
    // argument form.
    RestartCommandLine r = BuildRestartCommandLine("/g/say \"hi\".win", nullptr, nullptr);
    // Parses the token form, not r.line, because splitting the line would remove the quotes that
    // belong to the path.
    EXPECT_EQ(ParseCommandLine(r.arguments, RunnerSwitches(), std::string("/opt/data.win")).gameFile,
              "/g/say \"hi\".win");
}

}  // namespace
