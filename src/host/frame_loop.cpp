#include "host/frame_loop.h"

#include <algorithm>
#include <cmath>

#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/job_manager.h"
#include "runtime/named_mutex.h"
#include "runtime/services.h"
#include "runtime/timing.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/step.h"
#include "world/time_source.h"

CFrameTimer g_FrameTimer;
FrameLoopState g_FrameLoop;

namespace {
FrameLoopHooks s_hooks;

template <typename F, typename... A>
void Call(F* function, A... args) {
    if (function) function(args...);
}
}  // namespace

FrameLoopHooks& FrameLoop_Hooks() { return s_hooks; }

CNamedMutex& FrameLoop_Lock() {
    static CNamedMutex lock("g_pBufferMutex");
    return lock;
}

// ---------------------------------------------------------------------------------------------
// CFrameTimer

double CFrameTimer::GetFPS() const {
    if (framesPerSecond > 0.0) return framesPerSecond;
    if (lastDuration > 0) return 1000000.0 / static_cast<double>(lastDuration);
    return 30.0;
}

void CFrameTimer::SetFPS(double rate) {
    framesPerSecond = rate;
    Reset();
}

void CFrameTimer::Reset() {
    total = 0;
    lastDuration = 0;
    paused = false;
    lastTick = framesPerSecond > 0.0 ? Timer_GetMicros() : 0;
}

void CFrameTimer::Update() {
    const int64_t tick = framesPerSecond > 0.0
                             ? lastTick + static_cast<int64_t>(1000000.0 / framesPerSecond)
                             : Timer_GetMicros();
    lastDuration = tick - lastTick;
    lastTick = tick;
    if (!paused) total += lastDuration;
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
// Game start and end

void Run_StartGame() {
    if (g_FrameLoop.waitingForDebugger) return;
    int32_t code = g_PendingRoom;
    if (code == ROOM_CODE_END_GAME || code == ROOM_CODE_ERROR_END) {
        g_DebugConsole->Output("Game ended before loading first room\n");
        g_FrameLoop.running = false;
        return;
    }
    if (code == ROOM_CODE_RESTART || code == ROOM_CODE_NONE || code == ROOM_CODE_LOAD_GAME) code = RoomOrder_First();
    g_ReleaseConsole->Output("About to startroom\n");
    if (!Room_Start(code, true)) {
        // No first room to enter: there is nothing to run.
        g_ReleaseConsole->Output("Room %d does not exist: the game cannot start\n", code);
        g_PendingRoom = ROOM_CODE_NONE;
        g_FrameLoop.running = false;
        return;
    }
    // A room change the start requested is followed at once.
    if (g_PendingRoom >= 0) Room_HandlePendingRoom();
}

void Run_EndGame() {
    try {
        Room_End(true);
        Room_DeleteAllLive();
        Room_SetCurrent(nullptr, -1);
    } catch (const VXZSCException& e) {
        Exception_HandleUnhandled(e.value);
    }
}

bool Run_HandlePendingRoom() {
    const int32_t code = g_PendingRoom;
    switch (code) {
        case ROOM_CODE_NONE: return false;
        case ROOM_CODE_END_GAME:
        case ROOM_CODE_ERROR_END:
            g_FrameLoop.running = false;
            return true;
        case ROOM_CODE_RESTART:
            Run_EndGame();
            Call(s_hooks.onRestart);
            g_PendingRoom = ROOM_CODE_RESTART;
            Run_StartGame();
            return !g_FrameLoop.running;
        case ROOM_CODE_LOAD_GAME:
            g_PendingRoom = ROOM_CODE_NONE;
            if (Runtime_Services().clearInput) Runtime_Services().clearInput();
            if (s_hooks.loadGame)
                s_hooks.loadGame();
            else
                g_DebugConsole->Output("Loading a saved game is not supported: the request is ignored\n");
            return false;
        default:
            if (code < 0) {
                // Not a code the loop knows: dropped so that it is not acted on every frame.
                g_DebugConsole->Output("Unknown room code %d ignored\n", code);
                g_PendingRoom = ROOM_CODE_NONE;
                return false;
            }
            Room_HandlePendingRoom();
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The loop

void Run_Start() {
    if (!g_FrameLoop.running) {
        g_FrameLoop.running = true;
        Run_StartGame();
    }
    const int64_t now = Timer_GetMicros();
    g_FrameLoop.waitEnd = g_FrameLoop.secondStart = now;
    g_FrameLoop.frameStart = g_FrameLoop.previousFrameStart = now;
    g_FrameLoop.measuredFps = 0;
    g_FrameLoop.framesInSecond = 0;
    g_ReleaseConsole->Output("**********************************.\n");
    g_ReleaseConsole->Output("Entering main loop.\n");
    g_ReleaseConsole->Output("**********************************.\n");
    g_FrameLoop.previousStepTime = Timer_GetMicros();
}

void Run_Step() {
    if (s_hooks.stepOverride) {
        s_hooks.stepOverride(s_hooks.stepContext);
        return;
    }
    const int64_t now = Timer_GetMicros();
    g_DeltaTime = now - g_FrameLoop.previousStepTime;
    g_FrameLoop.previousStepTime = now;
    Call(s_hooks.flushRenderState);
    Call(s_hooks.inputUpdate);
    if (g_FrameLoop.pauseWhenInactive && s_hooks.windowInactive && s_hooks.windowInactive()) return;

    DoAStep();

    if (g_PendingRoom != ROOM_CODE_NONE) return;
    Call(s_hooks.textureLoadUpdate);
    if (g_CurrentRoom) g_CurrentRoom->RemoveDeadInstances(false);
    if (g_FrameLoop.drawingEnabled) {
        Call(s_hooks.drawRoom);
        UpdateActiveLists();
    }
    if (g_CurrentRoom) g_CurrentRoom->ScrollBackgrounds();
    Call(s_hooks.videoUpdate);
    UpdateActiveLists();
    ++g_FrameLoop.drawnFrames;
    if (g_PendingRoom == ROOM_CODE_NONE) Call(s_hooks.collectorStep);
}

int32_t Run_Frame() {
    FrameLoopState& loop = g_FrameLoop;
    Scratch_Reset();

    const int64_t frameStart = Timer_GetMicros();
    loop.previousFrameStart = loop.frameStart;
    loop.frameStart = frameStart;
    loop.waitEnd = std::min(loop.waitEnd, frameStart);
    TimeSources_FrameTick(frameStart - loop.previousFrameStart);

    if (loop.version2) g_FrameTimer.Update();
    if (!loop.version2 && g_CurrentRoom && g_CurrentRoom->speed < 1) g_CurrentRoom->speed = 1;
    const FrameSpeed speed =
        FrameLoop_ChooseSpeed(loop.version2, g_FrameTimer, g_CurrentRoom != nullptr, g_CurrentRoom ? g_CurrentRoom->speed : 0);
    loop.targetSpeed = speed.speed;

    int64_t wait = FrameLoop_ComputeWait(speed, frameStart - loop.waitEnd);
    if (loop.framePacing) {
        const SwapDecision swap =
            FrameLoop_SwapInterval(speed.speed, speed.pacingBySpeed, loop.refreshRate, loop.vsyncWanted,
                                   loop.timingMethodSleep, loop.vsyncFallback, loop.swapInterval, wait);
        loop.swapInterval = swap.swapInterval;
        wait = swap.wait;
        if (JobManager* jobs = JobManager_Get()) wait = jobs->AdjustWait(wait);
        if (wait > 0 && s_hooks.freePooledWithin) wait = std::max<int64_t>(s_hooks.freePooledWithin(wait), 0);
        loop.lastWait = wait;
        Timing_Sleep(wait, true);
    } else {
        loop.lastWait = 0;
    }
    if (!loop.running) return 60;

    const int64_t now = Timer_GetMicros();
    loop.waitEnd = now;
    if (now / 1000000 > loop.secondStart / 1000000) {
        loop.measuredFps = loop.framesInSecond;
        loop.secondStart = now;
        loop.framesInSecond = 0;
    }
    ++loop.framesInSecond;

    {
        CNamedMutexLock lock(FrameLoop_Lock());
        Call(s_hooks.audioTick);
        if (!loop.waitingForDebugger) {
            try {
                if (loop.displayResetCountdown > 1) {
                    if (s_hooks.applyPendingWindowSize)
                        s_hooks.applyPendingWindowSize(loop.pendingWidth, loop.pendingHeight);
                    --loop.displayResetCountdown;
                } else if (loop.displayResetCountdown == 1) {
                    Call(s_hooks.resetDisplay);
                    loop.displayResetCountdown = 0;
                }
                Call(s_hooks.startFrame);
                Run_Step();
                Call(s_hooks.postFrameInput);
                Call(s_hooks.endFrame, g_PendingRoom < 0 && loop.drawingEnabled);
                if (loop.gameChangePending) g_PendingRoom = ROOM_CODE_ERROR_END;
                if (Run_HandlePendingRoom()) return 60;
            } catch (const VXZSCException& e) {
                Exception_HandleUnhandled(e.value);
            }
        }
        Call(s_hooks.debugTick);
    }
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
