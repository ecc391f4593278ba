#include "host/frame_loop.h"

#include "host/extensions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_core.h"
#include "fx/effects_manager.h"
#include "host/debugger.h"
#include "host/game_save.h"
#include "host/gamedata_loader.h"
#include "host/header_chunk.h"
#include "host/main_window.h"
#include "host/options.h"
#include "host/rollback_session.h"
#include "host/startup_shutdown.h"
#include "host/window_metrics.h"
#include "devices/dialogs.h"
#include "devices/gamepad.h"
#include "devices/io_state.h"
#include "devices/virtual_keys.h"
#include "render/batcher.h"
#include "render/texture_load.h"
#include "video/video_player.h"
#include "render/debug_overlay.h"
#include "render/draw_state.h"
#include "render/display.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "render/text.h"
#include "render/write_png.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "host/profiler.h"
#include "host/command_line.h"
#include "runtime/context_vars.h"
#include "runtime/job_manager.h"
#include "runtime/memory_manager.h"
#include "runtime/named_mutex.h"
#include "runtime/object.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/timing.h"
#include "world/commands.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "host/game_step.h"
#include "world/step.h"
#include "world/time_source.h"

FrameLoopState g_FrameLoop;

namespace {

struct PauseEventState {
    bool pending = false;
    bool registered = false;
};
PauseEventState s_pause;

}  // namespace

CNamedMutex& FrameLoop_Lock() {
    static CNamedMutex* lock = new CNamedMutex("g_pBufferMutex");  // never destroyed: threads outlive exit handlers
    return *lock;
}

// ---------------------------------------------------------------------------------------------
// Pacing rules

FrameSpeed FrameLoop_ChooseSpeed(bool version2, const CFrameTimer& timer, bool haveRoom, int32_t roomSpeed) {
    if (version2) {
        if (timer.framesPerSecond > 0.0) return {static_cast<int32_t>(timer.GetFPS()), true};
        return {60, false};
    }
    if (!haveRoom) return {60, true};
    return {std::max(roomSpeed, 1), true};
}

int64_t FrameLoop_ComputeWait(const FrameSpeed& speed, int64_t workMicros) {
    if (!speed.pacingBySpeed || speed.speed < 1) return 0;
    float wait = 1000000.0f / static_cast<float>(speed.speed) - static_cast<float>(workMicros);
    wait = std::min(std::max(wait, 0.0f), 1000000.0f);
    return static_cast<int64_t>(wait);
}

SwapDecision FrameLoop_SwapInterval(int32_t speed, bool pacingBySpeed, float refreshRate, bool vsyncWanted,
                                    bool timingMethodSleep, bool vsyncFallback, int32_t currentInterval,
                                    int64_t wait) {
    SwapDecision decision{currentInterval, wait};
    if (timingMethodSleep || vsyncFallback) return decision;
    decision.swapInterval = vsyncWanted ? 1 : 0;
    if (pacingBySpeed && speed > 0) {
        if (!(refreshRate > 0.0f)) refreshRate = 60.0f;
        const float ratio = refreshRate / static_cast<float>(speed);
        const float below = std::floor(ratio);
        const float n = (ratio - below > 0.5f) ? std::ceil(ratio) : below;
        const float distance = std::fabs(ratio - n);
        if (distance < 0.1f && n < 5.0f) {
            decision.swapInterval = std::max(static_cast<int32_t>(n), decision.swapInterval);
            decision.wait = 0;
        }
    }
    return decision;
}

// ---------------------------------------------------------------------------------------------
// Pooled objects, preparation, pause events

int64_t PooledObjects_FreeWithin(int64_t budget) {
    const int64_t start = Timer_GetMicros();
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        int32_t deleted = 0;
        while (VXObjectBase* object = ObjectPool_Take(kind)) {
            delete object;
            if (++deleted % 8 == 0 && Timer_GetMicros() - start > budget)
                return std::max<int64_t>(budget + start - Timer_GetMicros(), 0);
        }
    }
    return std::max<int64_t>(budget + start - Timer_GetMicros(), 0);
}

void Game_Prepare() {
    g_FrameLoop.version2 = g_GameHeader.version2;
    if (g_FrameLoop.version2) {
        // The default draw colour from the options is the renderer's to take.
        g_FrameTimer.SetFPS(g_GameHeader.framesPerSecond);
    }
    // lives, score and cursor_sprite start at -1, 0 and -1 once those variables exist; the
    // window cursor follows the options in the window.
    g_RenderStateManager.SetInterpolation(AppSurface().interpolate);
    g_TransitionKind = 0;
    g_FrameLoop.drawnFrames = 0;
}

void PauseEvent_SetPending() { s_pause.pending = true; }

void PauseEvent_Tick() {
    if (s_pause.pending) {
        g_DebugConsole->Output("Pause event has been registered for this frame\n");
        s_pause.registered = true;
        s_pause.pending = false;
    } else if (s_pause.registered) {
        g_DebugConsole->Output("Pause event has been unregistered\n");
        s_pause.registered = false;
    }
}

bool PauseEvent_IsRegistered() { return s_pause.registered; }

// ---------------------------------------------------------------------------------------------
// Game start and end

namespace {

// The running flag; script objects' dispose methods are looked for only while it is set.
void SetRunning(bool running) {
    g_FrameLoop.running = running;
    GC_SetGameRunning(running);
}

// Steps run since the game started (for -steps).
int64_t s_stepsRun = 0;

// Test seam: ZANTHER_SAVE_FRAMES="<step>,<step>,..." saves the window's picture of those steps
// as "step<N>.png" in the save area, as screen_save does (tests check the binary's own frames).
std::set<int64_t>& FramesToSave() {
    static std::set<int64_t> steps = [] {
        std::set<int64_t> read;
        const char* list = std::getenv("ZANTHER_SAVE_FRAMES");
        for (const char* at = list; at && *at != '\0';) {
            char* end = nullptr;
            const long long step = std::strtoll(at, &end, 10);
            if (end == at) break;
            if (step > 0) read.insert(step);
            at = *end == ',' ? end + 1 : end;
        }
        return read;
    }();
    return steps;
}

}  // namespace

void Run_StartGame() {
    s_stepsRun = 0;
    g_EffectsManager.Init();
    g_ReleaseConsole->Output("Done g_EffectsManager.Init()\n");
    g_ReleaseConsole->Output("Done RenderStateManager\n");
    CreateObjectLists();
    g_ReleaseConsole->Output("Done ObjectLists\n");
    // Newer games start drawing in the options' draw colour (opaque white unless set).
    if (g_GameHeader.version2) {
        DrawState_Reset();
        GR_Draw_SetColour(static_cast<int32_t>(g_RunnerOptions.drawColour & 0xFFFFFFu));
    }
    // A missing init function ends the start: no room is entered.
    if (!Extension_Initialize()) {
        SetRunning(false);
        return;
    }
    g_ReleaseConsole->Output("Done Extension_Initialize\n");

    if (!Room_CarriedOver().empty()) {
        // The persistent instances of the game that ended do not enter the new one.
        g_ReleaseConsole->Output("Doing Persistent Instances\n");
        Room_FreeCarryList();
        g_ReleaseConsole->Output("Done Persistent Instances\n");
    }

    if (!g_FrameLoop.waitingForDebugger) {
        int32_t code = g_PendingRoom;
        if (code == ROOM_CODE_END_GAME || code == ROOM_CODE_ERROR_END) {
            g_DebugConsole->Output("Game ended before loading first room\n");
            SetRunning(false);
            return;
        }
        if (code == ROOM_CODE_RESTART || code == ROOM_CODE_NONE || code == ROOM_CODE_LOAD_GAME) code = RoomOrder_First();
        g_ReleaseConsole->Output("About to startroom\n");
        if (!Room_Start(code, true)) {
            // No first room to enter: there is nothing to run.
            g_ReleaseConsole->Output("Room %d does not exist: the game cannot start\n", code);
            g_PendingRoom = ROOM_CODE_NONE;
            SetRunning(false);
            return;
        }
        // A room change the start requested is followed at once.
        if (g_PendingRoom >= 0) Room_SwitchToPendingRoom();
    }
    MemoryManager::DumpMemory(nullptr, nullptr, false);
}

void Run_EndGame() {
    try {
        Room_End(true);
        Room_DeleteAllLive();
        Room_SetCurrent(nullptr, -1);
        // A missing final function skips the resets that follow: the sounds, the text-drawing
        // and GPU state back to their defaults (a restarted or next game starts from them, not
        // from what this one set), the collision tree and the rooms' layer effects.
        if (!Extension_Finalize()) return;
        Audio_StopAll(true);
        GR_Text_Reset();
        GR_ResetRenderState();
        Room_DropCollisionTree();
        g_EffectsManager.Clear();
        GC_Collect(4);
    } catch (const VXZSCException& e) {
        Exception_HandleUnhandled(e.value);
    }
}

bool Run_DispatchRoomCode() {
    const int32_t code = g_PendingRoom;
    switch (code) {
        case ROOM_CODE_NONE: return false;
        case ROOM_CODE_END_GAME:
        case ROOM_CODE_ERROR_END:
            SetRunning(false);
            return true;
        case ROOM_CODE_RESTART:
            Run_EndGame();
            // What the ended game left is collected, and the pools of freed objects emptied.
            GC_CollectAll();
            ObjectPool_FreeAll();
            // Gamepads are announced again; breakpoints the restart suspended go back in before
            // the restarted game's start-up code runs.
            Gamepad_PostDiscoveredAll();
            Debug_ReinsertAfterRestart();
            g_PendingRoom = ROOM_CODE_RESTART;
            Run_StartGame();
            return !g_FrameLoop.running;
        case ROOM_CODE_LOAD_GAME:
            g_PendingRoom = ROOM_CODE_NONE;
            if (Runtime_Services().clearInput) Runtime_Services().clearInput();
            Game_LoadFromRoomCode();
            return false;
        default:
            if (code < 0) {
                // Not a code the loop knows: dropped so that it is not acted on every frame.
                g_DebugConsole->Output("Unknown room code %d ignored\n", code);
                g_PendingRoom = ROOM_CODE_NONE;
                return false;
            }
            Room_SwitchToPendingRoom();
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The loop

void Run_Start() {
    if (!g_FrameLoop.running) {
        SetRunning(true);
        Run_StartGame();
    }
    const int64_t now = Timer_GetMicros();
    g_FrameLoop.waitingForDebugger = false;
    g_FrameLoop.waitEnd = g_FrameLoop.secondStart = now;
    g_FrameLoop.frameStart = g_FrameLoop.previousFrameStart = now;
    g_FrameLoop.measuredFps = 0;
    g_FrameLoop.framesInSecond = 0;
    g_MeasuredFrameRates = MeasuredFrameRates{};
    Window_ProcessMessages();
    g_ReleaseConsole->Output("**********************************.\n");
    g_ReleaseConsole->Output("Entering main loop.\n");
    g_ReleaseConsole->Output("**********************************.\n");
    g_FrameLoop.previousStepTime = Timer_GetMicros();
    // The profiler starts here (enabled at once with -profiledump); a game that waits for its
    // debugger logs "...Waiting for debugger to connect...\n" once that module exists.
    if (!g_DebugModeDisabled) {
        const std::string& file = g_RunnerSwitches.profileFile;
        g_Profiler.Init(file.empty() ? nullptr : file.c_str(), g_RunnerSwitches.profilePeriod, g_FrameLoop.version2);
        g_Profiler.SetGameFile(Runner_Startup().gameFile);
    }
}

namespace {

// A debug-overlay timing marker open for the scope: the overlay's bars show the frame's phases.
struct OverlayMarker {
    OverlayMarker(uint32_t colour, const char* name) { DebugOverlay_PushMarker(colour, name); }
    ~OverlayMarker() { DebugOverlay_PopMarker(); }
    OverlayMarker(const OverlayMarker&) = delete;
    OverlayMarker& operator=(const OverlayMarker&) = delete;
};

constexpr uint32_t kMarkerCollector = 0xFFFF0000u, kMarkerInput = 0xFF00FF00u, kMarkerDraw = 0xFF00FFFFu,
                   kMarkerScroll = 0xFF008080u, kMarkerTimingWait = 0xFF804040u;

}  // namespace

void Run_StepPrologue() {
    const int64_t now = Timer_GetMicros();
    g_DeltaTime = now - g_FrameLoop.previousStepTime;
    g_FrameLoop.previousStepTime = now;
    // An empty collector marker: the collector's own step comes at the frame's end.
    DebugOverlay_PushMarker(kMarkerCollector, "Garbage Collector");
    DebugOverlay_PopMarker();
    // What is still batched is drawn and the render states scripts set since go to the device.
    Graphics::FlushBatch();
    // A queued game load replaces the game before the input update and the step's events.
    Game_RunPendingLoad();
}

void Run_StepInput() {
    OverlayMarker marker(kMarkerInput, "IO&Vantry");
    IO_Update();
    Dialogs_ServiceAsync();
    PauseEvent_Tick();
}

void Run_StepDraw() {
    if (g_PendingRoom != ROOM_CODE_NONE) return;
    {
        OverlayMarker marker(kMarkerDraw, "Draw");
        TextureLoadManager_Update();
        if (g_CurrentRoom) g_CurrentRoom->RemoveDeadInstances(false);
        // draw_enable_drawevent(false) skips the room draw pass.
        if (g_FrameLoop.drawingEnabled && Draw_Switches().drawEvent) {
            {
                ProfileSectionScope section(PROFILE_DRAW_ROOM);
                ++g_FrameLoop.roomDraws;
                MainWindow_DrawRoom();
            }
            ProfileSectionScope section(PROFILE_UPDATE_ACTIVE_LISTS);
            UpdateActiveLists();
        }
    }
    OverlayMarker marker(kMarkerScroll, "Scroll");
    if (g_CurrentRoom) g_CurrentRoom->ScrollBackgrounds();
    Video_Tick();
    UpdateActiveLists();
    ++g_FrameLoop.drawnFrames;
}

void Run_StepCollect() {
    if (g_PendingRoom != ROOM_CODE_NONE) return;
    OverlayMarker marker(kMarkerCollector, "Garbage Collector");
    GC_Collect(-1);
}

void Rollback_StepThunk() { DoAStep(); }

bool Run_DispatchRoomCodeThunk() { return Run_DispatchRoomCode(); }

void Run_Step() {
    // A rollback session runs the body's pieces its own way.
    if (Rollback_RunsFrames()) {
        Rollback_Frame(Rollback_GetStepContext());
        return;
    }
    Run_StepPrologue();
    Run_StepInput();
    if (g_RunnerOptions.pauseWhenInactive && MainWindow_Inactive()) return;
    DoAStep();
    Run_StepDraw();
    Run_StepCollect();
    // -steps N: the game ends as game_end ends it once N steps have run.
    ++s_stepsRun;
    if (g_RunnerSwitches.stepLimit > 0 && s_stepsRun == g_RunnerSwitches.stepLimit) Command_GameEnd();
}

int32_t Run_Frame() {
    FrameLoopState& loop = g_FrameLoop;
    Scratch_Reset();
    if (g_Profiler.Initialised()) g_Profiler.BeginFrame();

    const int64_t frameStart = Timer_GetMicros();
    loop.previousFrameStart = loop.frameStart;
    loop.frameStart = frameStart;
    const int64_t frameTime = loop.frameStart - loop.previousFrameStart;
    g_MeasuredFrameRates.real = frameTime > 0 ? 1000000.0 / static_cast<double>(frameTime) : 0.0;
    loop.waitEnd = std::min(loop.waitEnd, frameStart);
    TimeSources_FrameTick(frameStart - loop.previousFrameStart);

    if (loop.version2) g_FrameTimer.Update();
    if (!loop.version2 && g_CurrentRoom && g_CurrentRoom->speed < 1) g_CurrentRoom->speed = 1;
    const FrameSpeed speed =
        FrameLoop_ChooseSpeed(loop.version2, g_FrameTimer, g_CurrentRoom != nullptr, g_CurrentRoom ? g_CurrentRoom->speed : 0);
    loop.targetSpeed = speed.speed;
    GC_SetTargetFrameRate(static_cast<float>(speed.speed));

    // The profiler's own time of the previous frame is not work of the game.
    const int64_t profilerTime = g_Profiling ? g_Profiler.TakeOverheadForFrameLoop() : 0;
    int64_t wait = FrameLoop_ComputeWait(speed, frameStart - loop.waitEnd - profilerTime);
    if (loop.framePacing) {
        const SwapDecision swap =
            FrameLoop_SwapInterval(speed.speed, speed.pacingBySpeed, loop.refreshRate, loop.vsyncWanted,
                                   loop.timingMethodSleep, loop.vsyncFallback, loop.swapInterval, wait);
        loop.swapInterval = swap.swapInterval;
        wait = swap.wait;
        OverlayMarker marker(kMarkerTimingWait, "TimingWait");
        if (JobManager* jobs = JobManager_Get()) wait = jobs->AdjustWait(wait);
        // The wait is spent deleting pooled objects first; the sleep takes what is left.
        if (wait > 0) wait = PooledObjects_FreeWithin(wait);
        loop.lastWait = wait;
        ProfileSectionScope section(PROFILE_ROOM_SPEED_SYNC);
        Timing_Sleep(wait, true);
    } else {
        loop.lastWait = 0;
    }
    if (!loop.running) {
        if (g_Profiler.Initialised()) g_Profiler.EndFrame();
        return 60;
    }

    const int64_t now = Timer_GetMicros();
    loop.waitEnd = now;
    if (now / 1000000 > loop.secondStart / 1000000) {
        loop.measuredFps = loop.framesInSecond;
        g_MeasuredFrameRates.fps = loop.measuredFps;
        loop.secondStart = now;
        loop.framesInSecond = 0;
    }
    ++loop.framesInSecond;

    {
        // Released on every way out, an exception the handler lets through included.
        CNamedMutexLock lock(FrameLoop_Lock());
        try {
            Audio_Tick();
            if (!loop.waitingForDebugger) {
                if (loop.displayResetCountdown > 1) {
                    GR_Window_ApplyRequestedSize(loop.pendingWidth, loop.pendingHeight);
                    --loop.displayResetCountdown;
                } else if (loop.displayResetCountdown == 1) {
                    MainWindow_ResetDisplay();
                    loop.displayResetCountdown = 0;
                }
                {
                    ProfileSectionScope section(PROFILE_START_FRAME);
                    MainWindow_StartFrame();
                }
                if (g_Profiling) g_Profiler.BeginRoot();
                Run_Step();
                if (g_Profiling) g_Profiler.EndRoot();
                IO_DrawVirtualKeys();
                const bool present = g_PendingRoom < 0 && loop.drawingEnabled;
                const bool saveFrame = present && FramesToSave().erase(s_stepsRun) != 0;
                if (saveFrame) MainWindow_CaptureNextFrame();
                {
                    ProfileSectionScope section(PROFILE_END_FRAME);
                    ++loop.endedFrames;
                    loop.lastPresent = present;
                    MainWindow_EndFrame(present);
                }
                if (saveFrame) {
                    int32_t width = 0, height = 0;
                    const std::vector<uint8_t>& pixels = MainWindow_CapturedFrame(&width, &height);
                    if (!pixels.empty())
                        write_png_file(("step" + std::to_string(s_stepsRun) + ".png").c_str(), pixels.data(), width, height);
                }
                if (loop.gameChangePending) g_PendingRoom = ROOM_CODE_ERROR_END;
                // The game ends in this frame: no profiler frame end, no debugger service and
                // the frame is not counted.
                if (Run_DispatchRoomCode()) return 60;
            }
            Debug_Tick();
        } catch (const VXZSCException& e) {
            Exception_HandleUnhandled(e.value);
        }
    }
    if (g_Profiler.Initialised()) g_Profiler.EndFrame();
    ++loop.frameNumber;
    if (loop.version2) return static_cast<int32_t>(g_FrameTimer.GetFPS());
    if (g_CurrentRoom) return std::max(g_CurrentRoom->speed, 1);
    return 60;
}

int32_t Run_Frames(int32_t count) {
    int32_t done = 0;
    while (done < count && g_FrameLoop.running) {
        Run_Frame();
        ++done;
    }
    return done;
}
