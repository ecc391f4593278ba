#include "host/entry.h"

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
#include "host/main_window.h"
#include "host/parameter_builtins.h"
#include "host/platform_builtins.h"
#include "host/splash.h"
#include "platform/files.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/crc32.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/internal_ops.h"
#include "runtime/job_manager.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "runtime/script.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "runtime/timing.h"
#include "runtime/variables.h"
#include "stdlib/debug_builtins.h"
#include "world/builtins_game.h"
#include "world/builtins_time.h"
#include "world/instance.h"
#include "world/instance_vars.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/timeline.h"

namespace {

thread_local bool t_mainThread = false;

// What the entry keeps between turns.
struct EntryState {
    std::vector<std::string> nextArguments;
    std::optional<std::string> requestGame;    // a pending game change
    std::optional<std::string> requestSecond;  // its -exit game
    std::string launchFolder;                  // the working folder the process started in
};
EntryState s_entry;

// Cuts the memory manager's (message, flag) failure report down to the runtime's reporter.
void MemoryFailure(const char* message, int flag) {
    MemoryError_Report(message, flag);
}

// Built-in groups in their fixed order, each label on the start-up console before its group.
// Groups whose module does not exist yet have no registrar; their labels are still written so
// the log keeps its shape.
void InitZSCFunctions() {
    struct Group {
        const char* label;
        void (*registrars[2])();
    };
    static const Group kGroups[] = {
        {"HighScore..", {}},  // the high-score table is loaded by the data module
        {"Game..", {Game_Register}},
        {"Math..", {}},
        {"Graphic..", {}},
        {"Action..", {}},
        {"File..", {ParameterBuiltins_Register}},
        {"Resource..", {}},
        {"Interaction..", {}},
        {"3D..", {}},
        {"Particle..", {}},
        {"Misc..", {DebugBuiltins_Register}},
        {"Time..", {TimeSource_Register}},
        {"DS..", {}},
        {"Sound..", {}},
        {"Physics..", {}},
        {"Gamepad..", {}},
        {"Buffers..", {}},
        {"Networking..", {}},
        {"Shaders..", {}},
        // The operating-system group ends with the internal functions, registered once.
        {"Vantry..", {Platform_Register, JS_RegisterInternalFunctions}},
        {"Multiplayer..", {}},
    };
    for (const Group& group : kGroups) {
        g_StartupConsole->Output("%s", group.label);
        for (void (*registrar)() : group.registrars)
            if (registrar) registrar();
    }
    g_StartupConsole->Output("Fini\n");
}

// Makes a game path absolute against the folder the process was started in.
std::string AbsoluteGamePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    std::error_code error;
    std::filesystem::path base = s_entry.launchFolder.empty() ? std::filesystem::current_path(error)
                                                               : std::filesystem::path(s_entry.launchFolder);
    return (base / path).lexically_normal().string();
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
    for (const std::string& name : GameData_MissingCompiledCode())
        g_DebugConsole->Output("No compiled code for %s\n", name.c_str());

    if (!g_Headless) {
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
        g_StartupConsole->Output("IO Init\n");  // no input module yet
        g_StartupConsole->Output("Process Messages\n");
        Window_ProcessMessages();
        g_StartupConsole->Output("Splash!\n");
        Splash_ShowStartup();
        g_StartupConsole->Output("Start Frame\n");  // the renderer's frame start: no renderer yet
        g_StartupConsole->Output("Part Create Textures\n");  // no particle module yet
    }
    g_StartupConsole->Output("Debug Init Remote Interface\n");
    g_StartupConsole->Output("VM Init\n");  // the bytecode machine's tables: no VM module yet
    // Live-wallpaper host connection: no wallpaper module yet.
    g_StartupConsole->Output("Create Load Form\n");
    g_StartupConsole->Output("Do The Work\n");

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    CRC32_InitTable();

    if (!LoadGameData()) {  // the loader has logged the reason and "Failed to load the game"
        LoadFailed();
        return;
    }
    for (const std::string& name : GameData_MissingCompiledCode())
        g_DebugConsole->Output("No compiled code for %s\n", name.c_str());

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
    // The audio-system status event goes out once an audio module and asynchronous events exist.
}

void EndRunSteps() {
    // Input end and the profile dump: no input or profiler module yet.
}

void ShutdownSteps() {
    // Touch gestures, input hook, sockets, animation curves, high scores: no modules yet.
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
    // Buffers, collector roots, data structures, full collection: no collector entry points yet.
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
        Variable_BuiltIn_Init();
        PendingLists_Clear();
        // The camera group registers nothing: no camera module yet.
        GameData_SetBuiltinRegistration(InitZSCFunctions);
    });
    return true;
}

void Runner_StartUp() {
    Runner_RunGuarded(StartUpSteps);
}

bool PrepareGame() {
    if (!TimeLine_Prepare()) return false;
    if (!Object_Prepare()) return false;
    const std::vector<int32_t>& globals = g_GameDataLists.globalInit;
    if (!Script_Prepare(globals.data(), static_cast<int32_t>(globals.size()))) return false;
    CreateObjectLists();
    g_StartupConsole->Output("Done ObjectLists\n");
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
    if (next.fromRequest) {
        if (s_entry.requestSecond) std::printf("%s\n", next.line.c_str());
        s_entry.requestGame.reset();
        s_entry.requestSecond.reset();
    } else {
        g_ErrorAbort = false;
        g_RunnerSwitches.exitGame.reset();
    }
    // The save folder is made again from the next game's name when it loads.
    Files_SetSaveFolder("");
    s_entry.nextArguments = std::move(next.arguments);
    return true;
}

void Runner_ResetState() {
    g_RunnerSwitches.gameFile.reset();
    GameData_SetImage({});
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

        if (g_RunnerSwitches.minidump || g_RunnerSwitches.headless) {
            const std::string& dir = g_RunnerSwitches.minidumpDir;
            Platform_InstallCrashHandler(dir.empty() ? std::string() : dir + "/zanther_crash.txt");
        }
        if (g_RunnerSwitches.gameFile) g_RunnerSwitches.gameFile = AbsoluteGamePath(*g_RunnerSwitches.gameFile);

        if (!Runner_EarlyInit()) return 0;
        // The scheduler resolution is a Windows timer setting; the clock here needs none.
        Runner_StartUp();

        if (!g_RunnerSwitches.skipFrameLoop) {
            // The main window (made by the start-up) clears to the room colour and presents each frame.
            while (g_FrameLoop.running) Runner_RunGuarded([] { Run_Frame(); });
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
    std::fflush(stdout);
    return g_ExitCode;
}
