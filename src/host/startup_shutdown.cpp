#include "host/startup_shutdown.h"
#include "fx/embedded_images.h"
#include "fx/particle_assets.h"
#include "fx/particles.h"
#include "host/debugger.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "anim/sequence_playback.h"
#include "anim/anim_curve.h"
#include "anim/sequence_tables.h"
#include "assets/skeleton_anim_data.h"
#include "audio/audio_core.h"
#include "data/ds_pool.h"
#include "host/game_save.h"
#include "devices/dialogs.h"
#include "devices/gestures.h"
#include "devices/high_score.h"
#include "devices/input_recorder.h"
#include "devices/input_events.h"
#include "devices/io_state.h"
#include "data/buffer_table.h"
#include "data/file_locations.h"
#include "data/file_handles.h"
#include "host/audio_status.h"
#include "host/profiler.h"
#include "skeleton/skeleton.h"
#include "stdlib/world_vars.h"
#include "render/debug_overlay.h"
#include "render/texture_load.h"
#include "render/background.h"
#include "render/surface.h"
#include "render/texture_page.h"
#include "render/vertex_buffer.h"
#include "render/vertex_format.h"
#include "assets/sprite.h"
#include "world/motion_planning.h"
#include "render/font.h"
#include "render/text.h"
#include "runtime/gc.h"
#include "host/builtin_groups.h"
#include "host/builtins_os.h"
#include "host/rollback_session.h"
#include "host/wallpaper.h"
#include "host/window_metrics.h"
#include "host/builtins_platform.h"
#include "host/command_line.h"
#include "host/event_names.h"
#include "host/frame_loop.h"
#include "host/game_run.h"
#include "host/gamedata_loader.h"
#include "host/guarded_steps.h"
#include "host/header_chunk.h"
#include "host/main_thread.h"
#include "host/main_window.h"
#include "host/options.h"
#include "host/runner_folders.h"
#include "host/runner_hooks.h"
#include "host/splash.h"
#include "render/draw_state.h"
#include "stdlib/builtins_gif.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "host/extensions.h"
#include "host/external_calls.h"
#include "runtime/crc32.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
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
#include "runtime/context_vars.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "world/builtins_camera.h"
#include "world/runner_state.h"
#include "world/instance.h"
#include "world/instance_vars.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/step_handlers.h"
#include "world/time_source.h"
#include "world/timeline.h"
#include "video/video_player.h"
#include "net/network.h"
#include "physics/physics_world.h"

namespace {

// What the runner's first pass does besides reading: the built-in functions are registered once
// the header is read, and the extension packages are read and bound.
constexpr FirstPassSteps kStartupFirstPass{true, true, true};

// A load failure ends the run with exit code 1 (nothing else runs this turn).
void LoadFailed() {
    g_ExitCode = 1;
}

void StartUpSteps(GameStartup& game) {
    Runner_SetMainThread();

    g_StartupConsole->Output("Create Error Form\n");
    g_ErrorForm = ErrorForm{};

    JobManager* jobs = JobManager_Get();
    jobs->Init();
    jobs->Start();
    // Page files are read and decoded on the workers from now on.
    g_TextureLoadAsync = jobs->WorkerCount() > 0;

    MemoryManager::Init();
    // A headless run takes no automatic collector steps.
    GC_SetHeadless(g_Headless);
    g_StartupConsole->Output(
        "\n***************************************\n*     Vantry Games Runner v%d.%d(%d)[r%d]    *\n"
        "***************************************\t \n",
        2023, 4, 0, 113);
    SharedString_InitLock();

    GameData_Release(game);  // the header and lists of a game an earlier start left
    if (!RunnerLoadGame(game)) {
        // No file chooser exists yet: the loader has told the player, and the run ends.
        g_DebugConsole->Output("Failed to load the game\n");
        LoadFailed();
        return;
    }

    g_StartupConsole->Output("Get Resolution\n");
    GameDataView file(game.bytes.data(), game.bytes.size());
    game.firstPassDone = GameData_PrePass(file, kStartupFirstPass);
    if (!game.firstPassDone) {
        if (!file.Ok()) g_DebugConsole->Output("%s\n", file.Error().c_str());
        const std::string reason = file.Ok() ? "its first chunks could not be read" : file.Error();
        GameData_ReportLoadFailure(game.path, reason);
        g_DebugConsole->Output("Failed to load the game\n");
        GameData_TellUnusable(game.path, GameData_PlainReason(file.Data(), file.Size(), reason));
        LoadFailed();
        return;
    }
    // The header has named the game: its save folder is known, and crash reports go there
    // unless -minidumpdir named a folder.
    GetSavePrePend();
    CrashReports_UpdateFolder();

    GR_Window_InitFromHeader();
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
    g_StartupConsole->Output("IO Init\n");
    Joystick_Reset();
    InputRecorder::Reset();
    IO_SetCommandLineFile(g_RunnerSwitches.inputFile.c_str(), g_RunnerSwitches.recording, g_RunnerSwitches.playback);
    IO_Start();
    g_StartupConsole->Output("Process Messages\n");
    Runner_PumpMessages();
    g_StartupConsole->Output("Splash!\n");
    Splash_ShowStartup();                                // never under -headless
    g_StartupConsole->Output("Start Frame\n");           // the renderer's frame start: no renderer yet
    g_StartupConsole->Output("Part Create Textures\n");
    ParticleShapes_Init();
    g_StartupConsole->Output("Debug Init Remote Interface\n");
    if (g_RunnerSwitches.debugger && !Debug_ServerExists()) {
        const uint16_t port = Debug_ChoosePort(g_RunnerSwitches.debuggerPort, g_GameHeader.bytecodeVersion,
                                               g_GameHeader.debuggerPort);
        Debug_OpenServer(port, g_RunnerSwitches.debuggerWait);
    }
    g_StartupConsole->Output("VM Init\n");  // the machine needs no set-up of its own
    VM_SetTrace(Options_Trace(), g_RunnerSwitches.vmTrace);
    if (g_RunnerSwitches.wallpaper) {
        g_StartupConsole->Output("Wallpaper Network\n");
        NetworkManager_Start();
    }
    g_StartupConsole->Output("Create Load Form\n");
    g_StartupConsole->Output("Do The Work\n");

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    CRC32_InitTable();

    // The loader logs the reason and "Failed to load the game", and names code entries that
    // have no compiled function.
    // The skeletal kit poses every skeleton with its y axis pointing down the screen, as rooms draw.
    skel::SetYDown(true);
    Skeleton_ResetErrors();  // the skeletal sprites' errors of this load are counted afresh
    if (!LoadGameData(game, kStartupFirstPass)) {
        LoadFailed();
        return;
    }
    // The overlay's banner names the loaded game.
    {
        char line[512];
        std::snprintf(line, sizeof line, "Game : %s v%d.%d", g_GameHeader.displayName ? g_GameHeader.displayName : "",
                      g_RunnerOptions.versionMajor, g_RunnerOptions.versionMinor);
        g_DebugOverlayPanels.gameLine = line;
        g_DebugOverlayPanels.markedObjects = Object_MarkerWord() != 0;
    }

    g_ReleaseConsole->Output("Variable_Global_Init()\n");
    Variable_Global_Init();
    g_ReleaseConsole->Output("PrepareGame()\n");
    if (!PrepareGame()) {
        g_DebugConsole->Output("Failed to prepare the game\n");
        LoadFailed();
        return;
    }
    g_Profiler.SetGameFile(game.gameFile);
    g_ReleaseConsole->Output("Run_Start\n");
    Run_Start();
    PostAudioStatusEvent();
    if (Skeleton_ErrorCount() > 0)
        Runtime_ReportError("Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
                            Skeleton_ErrorCount(), Skeleton_LastError().c_str());
}

void EndRunSteps() {
    IO_End();
    GR_Text_Reset();
    g_Profiler.DumpAtExit();
}

// The start values of the game's counters and captions, and the switch on native calls.
void ResetScriptDefaults() {
    WorldVars_ResetDefaults();
    DLL_SetCallsSuppressed(g_RunnerSwitches.extCallsDisabled);
}

void ShutdownSteps() {
    // Audio first: its buffers point into the game data, the group files and buffers, so the
    // device is closed and every voice stopped before any of them is released.
    Audio_Shutdown();
    Video_Shutdown();
    Gesture_Shutdown();
    NetworkManager_Stop();
    Wallpaper_Reset();
    Network_Shutdown();  // script sockets and servers close before the function table goes
    AnimCurveTable::Clear();
    HighScore_Save();
    Dialogs_FreePending();
    Async_FreeRequests();  // work of this game is never delivered to the next one
    Game_ClearPendingLoad();  // a queued saved game is not loaded into the next one
    Function_Clear();
    MpGrid_FreeAll();
    Room_FreeAll();
    CInstance_DeleteAll();
    ObjectLists_Free();
    Object_FreeAll();
    FileBin_CloseAll();  // files still open are written back
    Gif_CloseAll();      // recordings never saved are dropped
    TimeLine_FreeAll();
    SequenceInstances_Clear();
    SequenceTables_ClearSequences();
    TimeSources_DestroyAll();  // a source of this game never calls back into the next one
    Room_FreeCarryList();
    Particles_Shutdown();
    Sprite_Free();
    VertexBuffer_DeleteAll();
    VertexFormat_FreeAll();
    Background_FreeAll();
    // Surfaces first: their render targets are unhooked before the texture table goes.
    GR_Surface_FreeAll();
    GR_Texture_FreeAll();
    Script_Free();
    Code_ClearTable();
    Variable_BuiltIn_Clear();
    Font_Free();
    GR_Text_Free();
    // Open files, sequences, interaction state, profiler, audio, graphics: none yet.
    Window_Destroy();  // nothing to do in a headless run
    Debug_CloseServer();
    DebugInfo_Free();
    DsPools_DestroyAll();
    // Audio has stopped its device above, so no buffer sound reads the buffers any more.
    Buffer_FreeAll();
    // The collector lets go of its roots and frees what is left. The unhandled-exception handler
    // goes first: its object is held only by those roots or by the call caches emptied above.
    Debug_ForgetEvaluationSelf();
    Exception_ForgetUnhandledHandler();
    GC_DropRoots();
    GC_CollectAll();
    GC_Reset();
    g_Profiler.Free();
}

}  // namespace

void Runner_RegisterBuiltinVariables() {
    ResetScriptDefaults();
    // Each module adds its own groups, in the order of their ids.
    Variable_BuiltIn_Begin();
    InstanceVars_RegisterPosition();
    InstanceVars_RegisterSprite();
    ContextVars_RegisterInstanceContext();
    PhysicsVars_Register();
    ContextVars_RegisterInstanceMisc();
    InstanceVars_RegisterLayer();
    Variable_BuiltIn_EndInstanceGroups();
    ContextVars_RegisterScriptContext();
    WorldVars_RegisterRoomToTime();
    ContextVars_RegisterEventAndSystem();
    OSVariables_Register();
    RollbackVariables_Register();
    WallpaperVariables_Register();
}

bool Runner_EarlyInit() {
    Runner_RunGuarded([] {
        EmbeddedImages_SetTable(kEmbeddedImageTable, kEmbeddedImageTableSize);
        Particles_EarlyInit();
        Timer_Init();
        CRC32_InitTable();
        TempDirectory_Init();
        Runner_InitState();
        // Drawing defaults (colour, circle tables, switches).
        DrawState_Reset();
        Runner_InstallHooks();
        GR_WindowSizes().fromRunner = true;  // the renderer measures the main window from now on
        g_DebugOverlayPanels.showClearTime = true;  // the room draw measures its clears
        g_DebugOverlay.flags = g_RunnerSwitches.debugOverlayFlags;  // -debug, -audiodebug
        GR_Window_ResetState();
        Runner_RegisterBuiltinVariables();
        Variable_FreeTables();  // the user variable names of a previous game
        PendingLists_Clear();
        Camera_RegisterBuiltins();
        Runner_PumpMessages();
    });
    return true;
}

void Runner_StartUp(GameStartup& game) {
    Runner_RunGuarded([&game] { StartUpSteps(game); });
}

bool PrepareGame() {
    // A step that fails tells the player in a message box; the game does not start.
    auto failed = [](const char* text) {
        MessageBoxUTF8(text);
        return false;
    };
    // Debug mode (-debug or the options file's "Debug" key) reports the physics kit's failed checks.
    Physics_InstallAssertHandler(Options_DebugMode());
    g_ReleaseConsole->Output("Audio_Init()\n");
    Audio_SetEnabled(g_RunnerOptions.audioSystem);
    Audio_SetNoAudioOption(g_RunnerSwitches.noAudio);
    Audio_Init();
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
    // The event scripts of the game data's sequences become their methods.
    Sequence_Prepare();
    // Audio groups and the GPU render state: no modules yet.
    Audio_PrepareSounds();
    g_ReleaseConsole->Output("Finished PrepareGame() \n");
    return true;
}

void Runner_EndRun() {
    Runner_RunGuarded(EndRunSteps);
}

void Runner_Shutdown() {
    Runner_RunGuarded(ShutdownSteps);
}
