/*
 * Runs the game frame by frame: each pass measures the previous frame, works out a wait from the
 * target speed, then updates, draws, presents and acts on the pending room code under one lock.
 * The pacing rules are pure functions of their arguments, so they can be checked without a window
 * or a clock. Run_Frame feeds them from the time stamps in g_FrameLoop, which Run_Start must set
 * first. The running flag and g_PendingRoom carry decisions between the step, the drawing and the
 * end of the frame.
 */
#include "host/frame_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_core.h"
#include "devices/io_state.h"
#include "devices/virtual_keys.h"
#include "host/command_line.h"
#include "host/debugger.h"
#include "host/frame_body.h"
#include "host/game_run.h"
#include "host/game_step.h"
#include "host/header_chunk.h"
#include "host/main_window.h"
#include "host/options.h"
#include "host/profiler.h"
#include "host/rollback_session.h"
#include "host/step_audio.h"
#include "host/window_metrics.h"
#include "render/debug_overlay.h"
#include "render/write_png.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/job_manager.h"
#include "runtime/named_mutex.h"
#include "runtime/object.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/timing.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/time_source.h"

FrameLoopState g_FrameLoop;

CNamedMutex& FrameLoop_Lock() {
    static CNamedMutex* lock = new CNamedMutex("g_pBufferMutex");  // never destroyed: threads outlive exit handlers
    return *lock;
}

// ---------------------------------------------------------------------------------------------
// Pacing rules

FrameSpeed FrameLoop_ChooseSpeed(bool version2, const CFrameTimer& timer, bool haveRoom, int32_t roomSpeed) {
    if (version2) {
        // The cast drops the fraction, so a rate below 1 gives speed 0 with pacing still on; both
        // functions below test for that before dividing.
        if (timer.framesPerSecond > 0.0) return {static_cast<int32_t>(timer.GetFPS()), true};
        return {60, false};
    }
    if (!haveRoom) return {60, true};
    return {std::max(roomSpeed, 1), true};
}

int64_t FrameLoop_ComputeWait(const FrameSpeed& speed, int64_t workMicros) {
    if (!speed.pacingBySpeed || speed.speed < 1) return 0;
    // At speed 60 with 10,000 microseconds of work, 16,666.67 - 10,000 leaves 6,666. Work of
    // 20,000 goes negative and is clamped to 0. The upper clamp matters when the work time itself
    // is negative, which the caller's profiler deduction can cause.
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
        // Written as a negated test so that NaN falls back to 60 as well as zero and negative
        // rates.
        if (!(refreshRate > 0.0f)) refreshRate = 60.0f;
        const float ratio = refreshRate / static_cast<float>(speed);
        const float below = std::floor(ratio);
        // Rounds to the nearest whole number, an exact half going down. 59.94 Hz at speed 30 gives
        // 1.998, so n is 2 and the distance 0.002: interval 2, no wait. 144 Hz at speed 60 gives
        // 2.4, a distance of 0.4, so the computed wait stays.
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
// Pooled objects

int64_t PooledObjects_FreeWithin(int64_t budget) {
    const int64_t start = Timer_GetMicros();
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        int32_t deleted = 0;
        while (VXObjectBase* object = ObjectPool_Take(kind)) {
            delete object;
            // The count starts again for each kind, so a pool of fewer than 8 objects is emptied
            // without a look at the clock. The time spent can therefore exceed the budget, and the
            // clamp then returns 0.
            if (++deleted % 8 == 0 && Timer_GetMicros() - start > budget)
                return std::max<int64_t>(budget + start - Timer_GetMicros(), 0);
        }
    }
    return std::max<int64_t>(budget + start - Timer_GetMicros(), 0);
}

// ---------------------------------------------------------------------------------------------
// The loop

void FrameLoop_Reset() {
    // A fresh state also turns framePacing back on. Run_Reset clears the running flag, so the next
    // Run_Start starts the game anew.
    g_FrameLoop = FrameLoopState{};
    g_FrameBody = FrameBodyState{};
    Run_Reset();
}

void Run_Start() {
    if (!Runtime_GameRunning()) {
        // Set before the start, because Run_StartGame clears the flag when no room can be entered;
        // the other order would hide that failure.
        Runtime_SetGameRunning(true);
        Run_StartGame();
    }
    // Read after the game has started, so that loading time does not count as work of the first
    // frame.
    const int64_t now = Timer_GetMicros();
    Debug_ClearPause();
    g_FrameLoop.waitEnd = g_FrameLoop.secondStart = now;
    g_FrameLoop.frameStart = g_FrameLoop.previousFrameStart = now;
    g_FrameLoop.measuredFps = 0;
    g_FrameLoop.framesInSecond = 0;
    g_MeasuredFrameRates = MeasuredFrameRates{};
    Window_ProcessMessages();
    g_ReleaseConsole->Output("**********************************.\n");
    g_ReleaseConsole->Output("Entering main loop.\n");
    g_ReleaseConsole->Output("**********************************.\n");
    FrameBody_Start(Timer_GetMicros());
    // The profiler starts here (enabled at once with -profiledump); a game that waits for its
    // debugger logs "...Waiting for debugger to connect...\n" once that module exists.
    if (!g_DebugModeDisabled) {
        const std::string& file = g_RunnerSwitches.profileFile;
        g_Profiler.Init(file.empty() ? nullptr : file.c_str(), g_RunnerSwitches.profilePeriod, g_GameHeader.version2);
    }
}

namespace {

constexpr uint32_t kMarkerTimingWait = 0xFF804040u;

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
            // Text that is not a number ends the list: "10,20,x" gives 10 and 20. Zero and
            // negative entries are dropped but reading goes on.
            at = *end == ',' ? end + 1 : end;
        }
        return read;
    }();
    return steps;
}

}  // namespace

void Run_Step() {
    // A rollback session runs the body's pieces its own way.
    if (Rollback_RunsFrames()) {
        Rollback_Frame();
        return;
    }
    Run_StepPrologue();
    Run_StepInput();
    // A frozen frame is not counted as a step. The prologue has already moved its time stamp, so
    // the first delta after the freeze covers one frame, not the whole pause.
    if (g_RunnerOptions.pauseWhenInactive && MainWindow_Inactive()) return;
    DoAStep();
    Run_StepDraw();
    Run_StepCollect();
    Run_CountStep();
}

int32_t Run_Frame() {
    FrameLoopState& loop = g_FrameLoop;
    const bool version2 = g_GameHeader.version2;
    Scratch_Reset();
    if (g_Profiler.Initialised()) g_Profiler.BeginFrame();

    const int64_t frameStart = Timer_GetMicros();
    loop.previousFrameStart = loop.frameStart;
    loop.frameStart = frameStart;
    const int64_t frameTime = loop.frameStart - loop.previousFrameStart;
    // Two equal time stamps give 0 instead of a division by zero.
    g_MeasuredFrameRates.real = frameTime > 0 ? 1000000.0 / static_cast<double>(frameTime) : 0.0;
    loop.waitEnd = std::min(loop.waitEnd, frameStart);
    TimeSources_FrameTick(frameStart - loop.previousFrameStart);

    if (version2) g_FrameTimer.Update();
    // Changes the room itself, not just a local copy, so later readers of its speed see at least 1
    // too.
    if (!version2 && g_CurrentRoom && g_CurrentRoom->speed < 1) g_CurrentRoom->speed = 1;
    const FrameSpeed speed =
        FrameLoop_ChooseSpeed(version2, g_FrameTimer, g_CurrentRoom != nullptr, g_CurrentRoom ? g_CurrentRoom->speed : 0);
    loop.targetSpeed = speed.speed;
    GC_SetTargetFrameRate(static_cast<float>(speed.speed));

    // The profiler's own time of the previous frame is not work of the game.
    const int64_t profilerTime = g_Profiling ? g_Profiler.TakeOverheadForFrameLoop() : 0;
    // Work is counted from the end of the last wait, not from the last frame's start, which would
    // include the sleep. If that wait ended at 6,000 and this frame starts at 16,000, the work is
    // 10,000.
    int64_t wait = FrameLoop_ComputeWait(speed, frameStart - loop.waitEnd - profilerTime);
    if (loop.framePacing && !Debug_WantsUnpacedFrames()) {
        const PresentPacing& pacing = MainWindow_Pacing();
        const SwapDecision swap =
            FrameLoop_SwapInterval(speed.speed, speed.pacingBySpeed, pacing.refreshRate, pacing.vsyncWanted,
                                   pacing.timingMethodSleep, pacing.vsyncFallback, pacing.swapInterval, wait);
        MainWindow_SetSwapInterval(swap.swapInterval);
        wait = swap.wait;
        DebugOverlayMarker marker(kMarkerTimingWait, "TimingWait");
        if (JobManager* jobs = JobManager_Get()) wait = jobs->AdjustWait(wait);
        // The wait is spent deleting pooled objects first; the sleep takes what is left.
        if (wait > 0) wait = PooledObjects_FreeWithin(wait);
        loop.lastWait = wait;
        ProfileSectionScope section(PROFILE_ROOM_SPEED_SYNC);
        Timing_Sleep(wait, true);
    } else {
        loop.lastWait = 0;
    }
    // The profiler frame opened at the top has to be closed on this early way out.
    if (!Runtime_GameRunning()) {
        if (g_Profiler.Initialised()) g_Profiler.EndFrame();
        return 60;
    }

    const int64_t now = Timer_GetMicros();
    loop.waitEnd = now;
    // Compares whole clock seconds, not elapsed time: going from 5,999,000 to 6,001,000 closes a
    // second after only 2,000 microseconds. The first count after the start can thus cover a
    // partial second.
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
            if (!Debug_IsPaused()) {
                GR_Window_DisplayResetTick();
                {
                    ProfileSectionScope section(PROFILE_START_FRAME);
                    MainWindow_StartFrame();
                }
                if (g_Profiling) g_Profiler.BeginRoot();
                Run_Step();
                if (g_Profiling) g_Profiler.EndRoot();
                StepAudio_AfterFrame(loop.targetSpeed);
                IO_DrawVirtualKeys();
                // A waiting room change keeps the frame off the screen; the negative codes, such
                // as a game end, still show it.
                const bool present = g_PendingRoom < 0;
                // The step was counted in Run_Step, so the first one is 1. Erasing the entry saves
                // each listed step once, even if the count later stands still or restarts. The
                // capture must be requested before MainWindow_EndFrame.
                const bool saveFrame = present && FramesToSave().erase(Run_StepsRun()) != 0;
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
                        write_png_file(("step" + std::to_string(Run_StepsRun()) + ".png").c_str(), pixels.data(), width, height);
                }
                // Overrides even a room change the step asked for, and must come before the
                // dispatch that reads the code.
                if (Run_GameChangePending()) g_PendingRoom = ROOM_CODE_ERROR_END;
                // The game ends in this frame: no profiler frame end, no debugger service and
                // the frame is not counted.
                if (Run_DispatchRoomCode()) return 60;
            }
            Debug_Tick();
        } catch (const VXZSCException& e) {
            // The throw skipped the rest of the body, the dispatch included. If the handler
            // returns, the frame is still counted and a pending room code waits for a later frame.
            Exception_HandleUnhandled(e.value);
        }
    }
    if (g_Profiler.Initialised()) g_Profiler.EndFrame();
    ++loop.frameNumber;
    // Read again because the step may have changed the rate or the room.
    if (version2) return static_cast<int32_t>(g_FrameTimer.GetFPS());
    if (g_CurrentRoom) return std::max(g_CurrentRoom->speed, 1);
    return 60;
}

int32_t Run_Frames(int32_t count) {
    int32_t done = 0;
    // The flag is tested before each frame, so the frame in which the game ends is still counted.
    while (done < count && Runtime_GameRunning()) {
        Run_Frame();
        ++done;
    }
    return done;
}
