#include "host/entry.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "host/command_line.h"
#include "host/event_names.h"
#include "host/frame_loop.h"
#include "host/gamedata_loader.h"
#include "host/header_chunk.h"
#include "host/main_window.h"
#include "host/builtin_groups.h"
#include "host/builtins_platform.h"
#include "host/splash.h"
#include "host/profiler.h"
#include "stdlib/builtins_misc.h"
#include "stdlib/world_vars.h"
#include "platform/crash.h"
#include "platform/files.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/crc32.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/internal_ops.h"
#include "runtime/job_manager.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "runtime/timing.h"
#include "runtime/variables.h"
#include "world/instance.h"
#include "world/instance_vars.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/step_handlers.h"
#include "world/timeline.h"

namespace {

thread_local bool t_mainThread = false;

// What the entry keeps between turns.
struct EntryState {
    std::vector<std::string> nextArguments;
    std::optional<std::string> requestGame;    // a pending game change
    std::optional<std::string> requestSecond;  // its -exit game
    std::string launchFolder;                  // the working folder the process started in
    bool crashHandlerInstalled = false;
};
EntryState s_entry;

std::atomic<bool> s_quitPosted{false};

// The kernel's timers need no period of their own; the period is the runner's setting, which
// the sleep margin follows and the built-ins read. Any period in this range is granted.
constexpr int32_t kMinimumTimerPeriod = 1;
constexpr int32_t kMaximumTimerPeriod = 1000000;

struct SchedulerResolution {
    bool inForce = false;
    int32_t period = 0;
    int32_t savedSleepMargin = 0;  // the margin before the period was set
};
SchedulerResolution s_resolution;

void ReleaseSchedulerResolution() {
    if (!s_resolution.inForce) return;
    s_resolution.inForce = false;
    g_DebugConsole->Output("Unsetting previous scheduler resolution of %d\n", s_resolution.period);
    Timing_SetSleepMargin(s_resolution.savedSleepMargin);
}

// The folder crash reports go to: -minidumpdir, else the save folder (once known).
void UpdateCrashReportFolder() {
    if (!s_entry.crashHandlerInstalled) return;
    const std::string& dir = g_RunnerSwitches.minidumpDir;
    const std::string folder = dir.empty() ? Files_SaveFolder() : dir;
    Crash_SetReportFolder(folder.c_str(), g_RunnerSwitches.fullMinidump);
}

// Tells the game that audio is available, as an asynchronous system event. The event carries
// its values in a map, so it needs the data module's maps.
void PostAudioStatusEvent() {
    constexpr int32_t kSystemEvent = 75;
    const AsyncServices& services = Async_Services();
    if (!services.mapCreate || !services.mapAddString) return;
    const int32_t map = services.mapCreate();
    services.mapAddString(map, "event_type", "audio_system_status");
    services.mapAddString(map, "status", "available");
    Async_PostEvent(kSystemEvent, map);
}

// Cuts the memory manager's (message, flag) failure report down to the runtime's reporter.
void MemoryFailure(const char* message, int flag) {
    MemoryError_Report(message, flag);
}


// Makes a path of the command line absolute against the folder the process was started in.
std::string AbsoluteLaunchPath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    std::error_code error;
    std::filesystem::path base = s_entry.launchFolder.empty() ? std::filesystem::current_path(error)
                                                               : std::filesystem::path(s_entry.launchFolder);
    return (base / path).lexically_normal().string();
}

// Files the command line names are taken from the folder the process was started in, not from
// the program folder the runner works in.
void MakeCommandLinePathsAbsolute() {
    RunnerSwitches& s = g_RunnerSwitches;
    if (s.gameFile) s.gameFile = AbsoluteLaunchPath(*s.gameFile);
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

// A load failure ends the run with exit code 1 (nothing else runs this turn).
void LoadFailed() {
    g_ExitCode = 1;
}

void StartUpSteps() {
    t_mainThread = true;

    g_StartupConsole->Output("Create Error Form\n");
    g_ErrorForm = ErrorForm{};

    JobManager* jobs = JobManager_Get();
    jobs->Init();
    jobs->Start();
    // The texture-load manager belongs to the renderer, which does not exist yet.

    MemoryManager::Init();
    // A headless run takes no automatic collector steps.
    GC_SetHeadless(g_Headless);
    g_StartupConsole->Output(
        "\n***************************************\n*     Vantry Games Runner v%d.%d(%d)[r%d]    *\n"
        "***************************************\t \n",
        2023, 4, 0, 113);
    SharedString_InitLock();

    const std::string gameFile = g_RunnerSwitches.gameFile.value_or(std::string());
    if (!RunnerLoadGame(gameFile)) {
        // No file chooser exists yet: with a window the player is told, then the run ends.
        if (!g_Headless) {
            const std::string text = "Unable to find game!!: " + gameFile;
            MessageBoxUTF8(text.c_str());
        }
        g_DebugConsole->Output("Failed to load the game\n");
        LoadFailed();
        return;
    }

    g_StartupConsole->Output("Get Resolution\n");
    GameDataView file(g_GameData.bytes.data(), g_GameData.bytes.size());
    if (!GameData_PrePass(file)) {
        if (!file.Ok()) g_DebugConsole->Output("%s\n", file.Error().c_str());
        g_DebugConsole->Output("Failed to load the game\n");
        LoadFailed();
        return;
    }
    // The header has named the game: its save folder is known, and crash reports go there
    // unless -minidumpdir named a folder.
    GetSavePrePend();
    UpdateCrashReportFolder();

    if (!g_Headless) {  // a headless run makes no window and no graphics device
        std::string error;
        g_StartupConsole->Output("Create Window\n");
        if (!Window_Create(&error)) {
            g_DebugConsole->Output("Failed to create the window: %s\n", error.c_str());
            LoadFailed();
            return;
        }
        g_StartupConsole->Output("Init Graphics\n");
        if (!MainWindow_InitGraphics(&error)) {
            g_DebugConsole->Output("Failed to start graphics: %s\n", error.c_str());
            LoadFailed();
            return;
        }
    }
    g_StartupConsole->Output("IO Init\n");  // no input module yet
    g_StartupConsole->Output("Process Messages\n");
    Runner_PumpMessages();
    g_StartupConsole->Output("Splash!\n");
    Splash_ShowStartup();  // never under -headless
    g_StartupConsole->Output("Start Frame\n");  // the renderer's frame start: no renderer yet
    g_StartupConsole->Output("Part Create Textures\n");  // no particle module yet
    g_StartupConsole->Output("Debug Init Remote Interface\n");
    g_StartupConsole->Output("VM Init\n");  // the bytecode machine's tables: no VM module yet
    if (g_RunnerSwitches.wallpaper) {
        g_StartupConsole->Output("Wallpaper Network\n");  // the host connection: no wallpaper module yet
    }
    g_StartupConsole->Output("Create Load Form\n");
    g_StartupConsole->Output("Do The Work\n");

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    CRC32_InitTable();

    // The loader logs the reason and "Failed to load the game", and names code entries that
    // have no compiled function.
    if (!LoadGameData()) {
        LoadFailed();
        return;
    }

    g_ReleaseConsole->Output("Variable_Global_Init()\n");
    Variable_Global_Init();
    g_ReleaseConsole->Output("PrepareGame()\n");
    if (!PrepareGame()) {
        g_DebugConsole->Output("Failed to prepare the game\n");
        LoadFailed();
        return;
    }
    g_ReleaseConsole->Output("Run_Start\n");
    Run_Start();
    PostAudioStatusEvent();
    // Errors the skeletal-animation kit counted while loading are reported here once it exists.
}

void EndRunSteps() {
    // Input end: no input module yet.
    g_Profiler.DumpAtExit();
}

// What the room, game and time variables read from the runner's own state.
void InstallWorldVarHooks() {
    WorldVarHooks& h = WorldVars_Hooks();
    h.version2 = [] { return g_GameHeader.version2; };
    h.getFps = [] { return g_FrameTimer.GetFPS(); };
    h.setFps = [](double fps) { g_FrameTimer.SetFPS(fps); };
    h.measuredFps = [] { return static_cast<double>(g_FrameLoop.measuredFps); };
    h.realFps = [] {
        const int64_t frame = g_FrameLoop.frameStart - g_FrameLoop.previousFrameStart;
        return frame > 0 ? 1000000.0 / static_cast<double>(frame) : 0.0;
    };
    h.gameId = [] { return static_cast<double>(g_GameHeader.gameId); };
    h.displayName = [] { return std::string(g_GameHeader.displayName ? g_GameHeader.displayName : ""); };
    h.projectName = [] { return std::string(g_GameHeader.name ? g_GameHeader.name : ""); };
    h.savePrefix = [] { return GetSavePrePend(); };
    h.workingDirectory = [] { return GameData_WorkingFolder(); };
    h.tempFolder = [] {
        std::error_code error;
        return std::filesystem::temp_directory_path(error).string();
    };
    WorldVars_ResetDefaults();
    MiscBuiltinHooks& m = MiscBuiltins_Hooks();
    m.setVmTrace = [](bool on) { g_RunnerSwitches.vmTrace = on; };
    m.setOutputDebug = [](bool on) { g_OutputDebugOn = on; };
    m.setBreakOnError = [](bool on) { ErrorForm_SetBreakOnError(on); };
}

void ShutdownSteps() {
    // Touch gestures, input hook, sockets, animation curves, high scores: no modules yet.
    Async_FreeRequests();  // work of this game is never delivered to the next one
    Function_Clear();
    // Motion-planning grids: no module yet.
    Room_FreeAll();
    CInstance_DeleteAll();
    ObjectLists_Free();
    Object_FreeAll();
    TimeLine_FreeAll();
    Room_FreeCarryList();
    // Particles, sprites, vertex buffers, backgrounds, textures: no modules yet.
    Script_Free();
    Code_ClearTable();
    Variable_BuiltIn_Clear();
    // Fonts, open files, sequences, interaction state, profiler, audio, graphics: none yet.
    Window_Destroy();  // nothing to do in a headless run
    DebugInfo_Free();
    // Buffers and data structures: no modules yet. The collector lets go of its roots and
    // frees what is left.
    GC_DropRoots();
    GC_CollectAll();
    GC_Reset();
    g_Profiler.Free();
}

}  // namespace

// ---- entry state -------------------------------------------------------------------------------------

void Runner_RequestGameChange(const char* game, const char* second) {
    if (!game) return;
    s_entry.requestGame = game;
    if (second)
        s_entry.requestSecond = second;
    else
        s_entry.requestSecond.reset();
    g_FrameLoop.gameChangePending = true;
}

const std::vector<std::string>& Runner_NextArguments() {
    return s_entry.nextArguments;
}

bool Runner_IsMainThread() {
    return t_mainThread;
}

void SetSchedulerResolution(int32_t period) {
    ReleaseSchedulerResolution();
    if (period <= 0) return;
    period = std::clamp(period, kMinimumTimerPeriod, kMaximumTimerPeriod);
    s_resolution.inForce = true;
    s_resolution.period = period;
    g_DebugConsole->Output("Setting scheduler resolution to %d\n", period);
    s_resolution.savedSleepMargin = Timing_GetSleepMargin();
    if (s_resolution.savedSleepMargin > period) Timing_SetSleepMargin(period);
}

int32_t GetSchedulerResolution() {
    return s_resolution.inForce ? s_resolution.period : -1;
}

std::string GetSavePrePend() {
    const std::string prefix = Files_SaveFolder();
    const char* name = g_GameHeader.name;
    if (!prefix.empty() || !name || !*name) return prefix;
    // Local and roaming saves (HEADER_ROAMING_SAVES) share the one per-user data folder here.
    const std::string folder = Files_DefaultSaveFolder(name);
    if (folder.empty()) return prefix;
    g_StartupConsole->Output("SavePrePend = %s\n", folder.c_str());
    Files_SetSaveFolder(folder.c_str());
    return folder;
}

void Window_PostQuit() {
    s_quitPosted.store(true);
}

void Runner_PumpMessages() {
    if (!Runner_IsMainThread()) return;
    Window_ProcessMessages();
    if (s_quitPosted.exchange(false)) g_FrameLoop.running = false;
}

std::string Runner_UnhandledReport() {
    return Error_LastText();
}

void Runner_ExitAfterUnhandled(int code) {
    const std::string report = Runner_UnhandledReport();
    if (!report.empty()) {
        std::fputs(report.c_str(), stderr);
        if (report.back() != '\n') std::fputc('\n', stderr);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

void Runner_RunGuarded(void (*step)()) {
    try {
        step();
    } catch (const VXZSCException& e) {
        Exception_HandleUnhandled(e.value);
    }
}

// ---- the turn's steps ---------------------------------------------------------------------------------

bool Runner_EarlyInit() {
    Runner_RunGuarded([] {
        MemoryManager::SetFailureCallback(MemoryFailure);
        // The built-in particle images belong to the particle module, which does not exist yet.
        Timer_Init();
        CRC32_InitTable();
        // Temporary folder, circle tables, drawing and particle defaults: no readers yet.
        EventNames_Install();
        Platform_InitServices();
        World_Install();
        World_InstallRuntimeHooks();
        InstanceVars_Install();
        ContextVars_Install();
        WorldVars_Install();
        InstallWorldVarHooks();
        Variable_BuiltIn_Init();
        Variable_FreeTables();  // the user variable names of a previous game
        Runtime_Services().postQuit = Window_PostQuit;
        // High-score table: no module yet.
        PendingLists_Clear();
        // The camera group registers nothing: no camera module yet.
        GameData_SetBuiltinRegistration(InitZSCFunctions);
        Runner_PumpMessages();
    });
    return true;
}

void Runner_StartUp() {
    Runner_RunGuarded(StartUpSteps);
}

bool PrepareGame() {
    // A step that fails tells the player in a message box; the game does not start.
    auto failed = [](const char* text) {
        MessageBoxUTF8(text);
        return false;
    };
    g_ReleaseConsole->Output("Audio_Init()\n");  // no audio module yet
    g_ReleaseConsole->Output("Game_Prepare()\n");
    Game_Prepare();
    g_ReleaseConsole->Output("Script_Prepare() \n");
    const std::vector<int32_t>& globals = g_GameDataLists.globalInit;
    if (!Script_Prepare(globals.data(), static_cast<int32_t>(globals.size())))
        return failed("Failed to compile the scripts.");
    g_ReleaseConsole->Output("TimeLine_Prepare() \n");
    if (!TimeLine_Prepare()) return failed("Failed to compile the actions in the time lines.");
    g_ReleaseConsole->Output("Object_Prepare() \n");
    if (!Object_Prepare()) return failed("Failed to compile the actions in the objects.");
    g_ReleaseConsole->Output("Room_Prepare() \n");
    // Sequences, audio groups and the GPU render state: no modules yet.
    g_ReleaseConsole->Output("Finished PrepareGame() \n");
    return true;
}

void Runner_EndRun() {
    Runner_RunGuarded(EndRunSteps);
}

void Runner_Shutdown() {
    Runner_RunGuarded(ShutdownSteps);
}

bool BuildRestartCommandLine() {
    const std::optional<std::string>& exitGame = g_RunnerSwitches.exitGame;
    RestartCommandLine next =
        BuildRestartCommandLine(s_entry.requestGame ? s_entry.requestGame->c_str() : nullptr,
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
        g_RunnerSwitches.exitGame.reset();
    }
    s_entry.nextArguments = std::move(next.arguments);
    return true;
}

void Runner_ResetState() {
    g_RunnerSwitches.gameFile.reset();
    GameData_SetImage({});
    GC_CollectAll();
    ObjectPool_FreeAll();
    g_FrameLoop = FrameLoopState{};
    g_ErrorAbort = false;
}

// ---- the restart loop ----------------------------------------------------------------------------------

int Zanther_Main(int argc, char** argv) {
    g_ExitCode = 0;
    t_mainThread = true;
    Exception_SetExitFunction(Runner_ExitAfterUnhandled);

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

    bool restart = true;
    while (restart) {
        restart = false;
        const std::string defaultGame = programFolder + "data.win";
        if (!programFolder.empty() && Files_IsReadableFile(defaultGame.c_str()))
            g_RunnerSwitches.gameFile = defaultGame;
        else
            g_RunnerSwitches.gameFile.reset();
        ParseCommandLine(arguments);
        MakeCommandLinePathsAbsolute();

        if (g_RunnerSwitches.minidump || g_RunnerSwitches.headless) {
            // A handler the system refused leaves the others in place.
            Platform_InstallCrashHandler(std::string());
            s_entry.crashHandlerInstalled = true;
            UpdateCrashReportFolder();
        }

        if (!Runner_EarlyInit()) return 0;
        SetSchedulerResolution(kMinimumTimerPeriod);
        Runner_StartUp();
        // The main window would take the keyboard focus here; a new window has it already.

        if (!g_RunnerSwitches.skipFrameLoop) {
            // The main window (made by the start-up) clears to the room colour and presents each frame.
            while (g_FrameLoop.running) {
                // The input module's per-frame copy of the touch-pointer table goes here.
                Runner_RunGuarded([] { Run_Frame(); });
                Runner_PumpMessages();
            }
        }
        if (!g_FrameLoop.running) Run_EndGame();

        Runner_EndRun();
        Runner_Shutdown();
        if (BuildRestartCommandLine()) {
            restart = true;
            arguments = Runner_NextArguments();
            arguments.insert(arguments.begin(), argc > 0 && argv[0] ? argv[0] : "zanther");
            g_ExitCode = 0;
        }
        Runner_ResetState();
    }
    ReleaseSchedulerResolution();
    GC_StopThread();  // the collector's thread lives as long as the process runs games
    std::fflush(stdout);
    return g_ExitCode;
}
