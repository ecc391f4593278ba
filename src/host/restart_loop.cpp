#include "host/restart_loop.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "host/command_line.h"
#include "host/frame_loop.h"
#include "host/game_run.h"
#include "host/gamedata_loader.h"
#include "host/guarded_steps.h"
#include "host/header_chunk.h"
#include "host/main_thread.h"
#include "host/main_window.h"
#include "host/runner_folders.h"
#include "host/startup_shutdown.h"
#include "host/step_audio.h"
#include "platform/files.h"
#include "render/shader.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/registry.h"
#include "runtime/scheduler_resolution.h"
#include "runtime/services.h"
#include "runtime/vm.h"
#include "world/room_switch.h"
#include "world/runner_state.h"

namespace {

// What the entry keeps between turns.
struct EntryState {
    std::vector<std::string> nextArguments;
    std::optional<std::string> requestGame;    // a pending game change
    std::optional<std::string> requestSecond;  // its -exit game
    std::string launchFolder;                  // the working folder the process started in
};
EntryState s_entry;

// Makes a path of the command line absolute against the folder the process was started in.
std::string AbsoluteLaunchPath(const std::string& path) { return Files_AbsoluteFrom(s_entry.launchFolder, path); }

// Files the command line names are taken from the folder the process was started in, not from
// the program folder the runner works in (the game file's own resolution does the same).
void MakeCommandLinePathsAbsolute(RunnerSwitches& s) {
    if (!s.minidumpDir.empty()) s.minidumpDir = AbsoluteLaunchPath(s.minidumpDir);
    if (!s.outputFile.empty()) {
        s.outputFile = AbsoluteLaunchPath(s.outputFile);
        Console_SetOutputFile(s.outputFile.c_str());
    }
    if (!s.debugOutputFile.empty()) {
        s.debugOutputFile = AbsoluteLaunchPath(s.debugOutputFile);
        Console_SetDebugOutputFile(s.debugOutputFile.c_str());
    }
}

}  // namespace

void Runner_RequestGameChange(const char* game, const char* second) {
    if (!game) return;
    s_entry.requestGame = game;
    if (second)
        s_entry.requestSecond = second;
    else
        s_entry.requestSecond.reset();
    Run_EndForGameChange();
}

const std::vector<std::string>& Runner_NextArguments() {
    return s_entry.nextArguments;
}

bool BuildRestartCommandLine(std::optional<std::string>& exitGame) {
    RestartCommandLine next = BuildRestartCommandLine(s_entry.requestGame ? s_entry.requestGame->c_str() : nullptr,
                                                      s_entry.requestSecond ? s_entry.requestSecond->c_str() : nullptr,
                                                      exitGame ? exitGame->c_str() : nullptr);
    if (!next.restart) return false;
    Files_SetSaveFolder("");
    if (next.fromRequest) {
        if (s_entry.requestSecond) std::printf("%s\n", next.line.c_str());
        s_entry.requestGame.reset();
        s_entry.requestSecond.reset();
        // Made again from this game's name: the game it changes to keeps its save folder.
        GetSavePrePend();
    } else {
        // The -exit game gets its own save folder, made from its name when it loads.
        g_ErrorAbort = false;
        exitGame.reset();
    }
    s_entry.nextArguments = std::move(next.arguments);
    return true;
}

void Runner_ResetState(GameStartup& game) {
    // Shader records point into the image: they go with it, or the next game's new device would
    // build them from freed texts before its own shaders are read.
    Shader_FreeAll();
    GameData_Release(game);
    GC_CollectAll();
    ObjectPool_FreeAll();
    FrameLoop_Reset();
    // The room code that ended this game (game_end) must not end the next turn's game too.
    g_PendingRoom = ROOM_CODE_NONE;
    g_ErrorAbort = false;
    RunnerState_Reset();
}

// ---- the restart loop ----------------------------------------------------------------------------------

namespace {

// The switches a turn ends with: the next turn's parse starts from them. What the turn changed
// goes on with them: the VM's code listing (debug_event), the options file's "Trace", a header's
// platform service.
RunnerSwitches TurnEndSwitches() {
    RunnerSwitches s = g_RunnerSwitches;
    s.vmTrace = VM_VmTraceOn();
    s.trace = Options_Trace();
    s.steam = Header_PlatformService();
    return s;
}

}  // namespace

int Zanther_Main(int argc, char** argv) {
    g_ExitCode = 0;
    Runner_SetMainThread();
    StepAudio_Open();

    std::error_code error;
    s_entry.launchFolder = std::filesystem::current_path(error).string();
    const std::string programFolder = Files_ExecutableFolder();
    if (!programFolder.empty()) {
        Files_SetProgramFolder(programFolder.c_str());
        GameData_UnflattenFiles(programFolder);
        std::filesystem::current_path(programFolder, error);  // reads resolve against it
    }

    // The first turn parses the process's arguments; later turns the restart line.
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");

    // -exit: the game to run when the current one ends, until a turn takes it.
    std::optional<std::string> exitGame;
    RunnerSwitches previous = g_RunnerSwitches;
    bool restart = true;
    while (restart) {
        restart = false;
        // The default game file is "data.win" beside the executable, when it is there.
        std::optional<std::string> defaultGame = programFolder + "data.win";
        if (programFolder.empty() || !Files_IsReadableFile(defaultGame->c_str())) defaultGame.reset();
        CommandLine line = ParseCommandLine(arguments, previous, defaultGame);
        // A malformed value of one of the runner's own options ends the run before anything starts.
        if (!line.refused.empty()) {
            std::fprintf(stderr, "zanther: %s\n", line.refused.c_str());
            return 1;
        }
        for (const std::string& option : line.unknown)
            std::fprintf(stderr, "Warning: unknown option \"%s\" ignored (a game can still read it with parameter_string)\n",
                         option.c_str());
        if (!line.unknown.empty()) std::fflush(stderr);
        MakeCommandLinePathsAbsolute(line.switches);
        g_RunnerSwitches = std::move(line.switches);
        VM_SetTrace(Options_Trace(), g_RunnerSwitches.vmTrace);
        if (line.exitGame) exitGame = std::move(line.exitGame);
        GameStartup game = GameStartup_Resolve(s_entry.launchFolder, programFolder, line.gameFile);
        if (!game.bundleFolder.empty()) Files_SetProgramFolder(game.bundleFolder.c_str());

        if (g_RunnerSwitches.minidump || g_RunnerSwitches.headless) {
            CrashReports_Install();
        }

        if (!Runner_EarlyInit()) return 0;
        SetSchedulerResolution(kMinimumTimerPeriod);
        Runner_StartUp(game);
        // The main window would take the keyboard focus here; a new window has it already.

        if (!g_RunnerSwitches.skipFrameLoop) {
            // The main window (made by the start-up) clears to the room colour and presents each frame.
            while (Runtime_GameRunning()) {
                MainWindow_CopyPointersToInput();
                Runner_RunGuarded([] { Run_Frame(); });
                Runner_PumpMessages();
            }
        }
        if (!Runtime_GameRunning()) Run_EndGame();

        Runner_EndRun();
        Runner_Shutdown();
        if (BuildRestartCommandLine(exitGame)) {
            restart = true;
            arguments = Runner_NextArguments();
            arguments.insert(arguments.begin(), argc > 0 && argv[0] ? argv[0] : "zanther");
            g_ExitCode = 0;
        }
        previous = TurnEndSwitches();  // before the reset lets go of the game's header
        Runner_ResetState(game);
    }
    ReleaseSchedulerResolution();
    GC_StopThread();  // the collector's thread lives as long as the process runs games
    std::fflush(stdout);
    return g_ExitCode;
}
