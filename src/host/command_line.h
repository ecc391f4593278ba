// The runner's command line: the options in their fixed comparison order, the switches and texts
// they set, the argument list that parameter_count and parameter_string answer from, and the
// restart line that hands the next game file to the next turn of the entry's restart loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which monitor the wallpaper window covers.
enum class MonitorChoice : int32_t {
    Main = 0,      // the primary monitor (default)
    Numbered = 1,  // the monitor in monitorNumber
    Span = 2,      // all monitors
};

// Switches and texts of the command line that belong to modules outside the runtime. Each field
// names the module that gives it its effect; "stored" means nothing reads it. Switches the
// runtime owns (g_CodeExecutionEnabled, g_Headless, g_ErrorDisplayOn, g_OutputDebugOn, the
// console files and the sleep margin) are set there directly.
//
// ParseCommandLine resets only debugMode, debugOverlayFlags, extCallsDisabled, recording,
// playback, stepLimit, noAudio and inAWindow; every other field keeps the value an earlier turn
// gave it.
struct RunnerSwitches {
    bool debugMode = false;          // -debug; stored
    uint32_t debugOverlayFlags = 0;  // debug overlay: 2 timing bars (-debug), 0x10 audio panel (-audiodebug)
    bool physicsAssertHook = false;  // -debug: the physics kit installs its assertion hook
    bool trace = false;              // -trace: the VM and the loader log every script they run
    bool vmTrace = false;            // -vmtrace; stored (debug_event "VMTraceOn" sets it too)
    bool extCallsDisabled = false;   // -ext: external library calls return the real 0 (native calls)
    bool noAudio = false;            // -noaudio: the audio system does not start (audio)
    bool inAWindow = false;          // -inawindow: windowed start; the options chunk's fullScreen stays 0

    bool minidump = false;      // -minidump, -fullminidump, -headless: the crash handler is installed
    bool fullMinidump = false;  // -fullminidump: the crash report takes the full memory
    std::string minidumpDir;    // -minidumpdir: the crash handler's folder

    std::string dir;         // -dir; stored
    std::string vxDebugPath;  // -vxdebugpath; stored

    bool recording = false;  // -record: input recording (devices)
    bool playback = false;   // -playback: input playback (devices)
    std::string inputFile;   // -record / -playback share this file; the later option wins
    int64_t stepLimit = 0;   // -steps N (N >= 1): the game ends after N steps (0: no limit)

    bool steam = false;             // -steam: external_define/_call/_free are not registered (built-in registration)
    bool noSteamRestart = false;    // -nosteamrestart; stored
    bool software = false;          // -software; stored
    bool intel = false;             // -intel; stored (two switches)
    bool intelSecond = false;
    bool networkDebug = false;      // -networkdebug: sockets dump their traffic (net)
    bool vanillaGfx = false;        // -vanillaGFX; stored

    std::string outputFile;       // -output (also handed to Console_SetOutputFile)
    std::string debugOutputFile;  // -debugoutput (also handed to Console_SetDebugOutputFile)

    bool headless = false;       // -headless (g_Headless is set too)
    bool skipFrameLoop = false;  // -headless: the entry runs no frame loop after start-up
    bool noSplash = false;       // -headless: the window shows no splash screen
    bool gcAutoCollect = true;   // -headless turns it off: the frame loop starts no collections

    std::string profileFile;     // -profiledump: the profiler's report file ...
    int32_t profilePeriod = 0;   // ... written every this many seconds (0: only at the end of the run)

    bool sleepMarginFromCommandLine = false;  // -sleepmargin: "options.ini" leaves the margin alone

    bool vbMethodFromCommandLine = false;  // -multivb / -novb: "options.ini" leaves its key alone
    bool vbMethod = false;                 // stored (the options file's: g_RunnerIniWindows)
    bool vbSecond = false;                 // stored
    bool compressTextures = false;         // -compresstextures; stored
    bool alternateSync = false;            // -manualvsync; stored (the options file's: g_RunnerIniWindows)
    bool alternateSyncFromCommandLine = false;
    bool noDirectInput = false;            // -nodirectinput: gamepads skip the DirectInput-style path (devices)
    bool runTest = false;                  // -runTest; stored
    // -debugger [port]: the debug server listens on 127.0.0.1 (0 or no number: the header's port,
    // else the default); -debuggerwait: the game waits for the debugger before it starts.
    bool debugger = false;
    int32_t debuggerPort = 0;
    bool debuggerWait = false;

    bool wallpaper = false;                        // -wallpaper: live-wallpaper mode (window, wallpaper link)
    MonitorChoice monitor = MonitorChoice::Main;   // -monitor (window)
    int32_t monitorNumber = 0;
};

extern RunnerSwitches g_RunnerSwitches;

// The argument list holds at most this many tokens; later tokens still act as options.
constexpr int32_t COMMAND_LINE_MAX_ARGUMENTS = 100;

// Splits a UTF-8 command line into tokens: bytes 1-32 separate tokens outside double quotes; a
// double quote toggles quoting and is dropped, so a"b c"d is the one token ab cd. Null or empty
// gives no tokens; trailing separators add no empty token. Tokens have no length limit.
std::vector<std::string> CommandLine_Split(const char* line);

// What one parse gives: the switches, the game files the line names and the refusal, if any.
struct CommandLine {
    RunnerSwitches switches;
    // The game file: the default the entry passed in ("data.win" beside the executable when that
    // file exists), replaced by -game. -debug acts only while it is nullopt.
    std::optional<std::string> gameFile;
    // -exit: the game to run when this one ends (nullopt when the line has no -exit).
    std::optional<std::string> exitGame;
    // The message for the first malformed value of one of the runner's own options; empty when
    // every value was good. The entry prints it and exits with 1.
    std::string refused;
    // The tokens that look like options ("-" and a non-digit) but are none of the runner's, in
    // line order; the entry warns of each and runs on (a game may read them with parameter_string).
    std::vector<std::string> unknown;
};

// Parses one turn's command line into a CommandLine. The switches start from `previous` (the
// switches of the turn before) with the per-turn ones reset (see RunnerSwitches), and code
// execution is turned back on; a null line stops there. Then the argument list is emptied, every
// token (option arguments included) appended, and each token that equals an option exactly acts;
// other tokens are ignored. A missing option argument reads as "" (a number as 0, read leniently
// as its leading digits). The runner's own numeric options (-steps, the -debugger port) are
// strict: a malformed or missing value is refused (CommandLine::refused).
CommandLine ParseCommandLine(const char* line, const RunnerSwitches& previous = {},
                             const std::optional<std::string>& defaultGame = std::nullopt);
// The same over tokens that are already split (the process's argv, or a restart line's
// arguments); argv[0] is the program path when the tokens come from the process.
CommandLine ParseCommandLine(const std::vector<std::string>& tokens, const RunnerSwitches& previous = {},
                             const std::optional<std::string>& defaultGame = std::nullopt);
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The argument list of the last parse (parameter_count, parameter_string).
int32_t CommandLine_ArgumentCount();
const char* CommandLine_Argument(int32_t index);  // null outside 0..count-1

// The next turn's command line. `line` is the text form (logged); `arguments` holds the same
// tokens unsplit, so a path containing a double quote reaches the next turn intact.
struct RestartCommandLine {
    bool restart = false;      // the loop turns again
    bool fromRequest = false;  // built from a game-change request (else from -exit)
    std::string line;
    std::vector<std::string> arguments;
};
// Decides the restart: a game-change request (requestGame non-null) gives -game "<game>" and,
// with a second file, -exit "<second>"; otherwise a non-empty -exit game gives -game "<exit>"; otherwise
// no restart. Pure: the caller clears what was consumed (the request, or the -exit text with the
// error-pending flag) and remakes the save prefix.
RestartCommandLine BuildRestartCommandLine(const char* requestGame, const char* requestSecond, const char* exitGame);
