// The frame loop: one Run_Frame is one frame of the game. It chooses the speed the frame is
// paced for, waits out the rest of the previous frame's slot, then under the frame lock runs
// the frame body (input, the game step, the room draw, background scrolling, a collector step)
// and acts on a pending room code. It drives the rate timer that version-2 games pace by
// (runtime/frame_timer.h) and writes the rates it measures there.
#pragma once

#include <cstdint>

#include "runtime/frame_timer.h"
#include "runtime/gc.h"
#include "world/game_speed.h"

class CNamedMutex;

// The speed a frame is paced for.
struct FrameSpeed {
    int32_t speed;
    bool pacingBySpeed;  // false: no wait at all (a version-2 game whose timer has no rate)
};
// Version-2 games pace by the timer (a rate > 0 gives its integer fps; otherwise 60 without
// pacing); older games by the room speed (at least 1; 60 without a room).
FrameSpeed FrameLoop_ChooseSpeed(bool version2, const CFrameTimer& timer, bool haveRoom, int32_t roomSpeed);
// The wait before the next frame: 1,000,000 / speed less the work time, within [0, 1,000,000]
// (single precision, truncated); 0 when not pacing by speed.
int64_t FrameLoop_ComputeWait(const FrameSpeed& speed, int64_t workMicros);

// The present interval and the wait left after it. Unless the timing method is sleep or the
// vsync fallback is on, the interval is 1 with vertical sync wanted, else 0; and when the display
// refresh rate is within 0.1 of a whole multiple n < 5 of the speed, the interval becomes at
// least n and the wait 0 (the vertical blank paces the frame).
struct SwapDecision {
    int32_t swapInterval;
    int64_t wait;
};
SwapDecision FrameLoop_SwapInterval(int32_t speed, bool pacingBySpeed, float refreshRate, bool vsyncWanted,
                                    bool timingMethodSleep, bool vsyncFallback, int32_t currentInterval,
                                    int64_t wait);

// Frame-loop state and switches.
struct FrameLoopState {
    bool running = false;
    bool version2 = false;
    int32_t targetSpeed = 60;
    int64_t frameStart = 0;
    int64_t previousFrameStart = 0;
    int64_t waitEnd = 0;
    int64_t secondStart = 0;
    int32_t framesInSecond = 0;
    int32_t measuredFps = 0;
    uint64_t frameNumber = 0;
    int64_t previousStepTime = 0;  // the previous frame-delta time stamp of the frame body
    int32_t swapInterval = 0;
    int64_t lastWait = 0;          // the wait computed for the last frame (before sleeping)
    uint64_t drawnFrames = 0;
    uint64_t roomDraws = 0;        // frames whose body drew the room (not skipped by a switch or a room change)
    uint64_t endedFrames = 0;      // frames that reached their end (shown or not)
    bool lastPresent = false;      // whether the last ended frame was shown
    bool waitingForDebugger = false;
    bool framePacing = true;       // off: frames run back to back
    bool vsyncWanted = false;
    bool timingMethodSleep = false;
    bool vsyncFallback = false;
    bool drawingEnabled = true;
    bool gameChangePending = false;  // forces the error-end code after the frame
    float refreshRate = 60.0f;
    // Display reset: the window sets 10 after a resize (display_reset sets 1). Above 1 each
    // frame applies the pending window size and counts down; at 1 the display is reset.
    int32_t displayResetCountdown = 0;
    int32_t pendingWidth = -1;  // the client size to apply; -1 unknown
    int32_t pendingHeight = -1;
};
extern FrameLoopState g_FrameLoop;

// The frame lock ("g_pBufferMutex"): held around every frame body; the buffer access of other
// threads takes it too.
CNamedMutex& FrameLoop_Lock();

// Deletes released script objects from the per-kind pools, kind by kind from the head of each
// list, checking the clock after every 8 deletions in a list; stops when the budget
// (microseconds) is spent and returns what is left of it (never below 0).
int64_t PooledObjects_FreeWithin(int64_t budget);

// The game's preparation step: in version-2 games the frame timer runs at the header's rate;
// the transition kind and the drawn-frame counter start again.
void Game_Prepare();

// Pause events: the window records a deactivation in favour of another program; the next frame
// body registers it for exactly that frame ("os_is_paused").
void PauseEvent_SetPending();
void PauseEvent_Tick();
bool PauseEvent_IsRegistered();

// Starts the game (first room of the order, or the end when the room code says so) and enters
// the main loop: running set, counters and time stamps reset.
void Run_Start();
// One frame; returns the speed the next frame will be paced for.
int32_t Run_Frame();
// The frame body: prologue, input, the step (unless frozen while inactive), draw and collect;
// while a rollback session runs, the session's frame in its place. The frame still paces, locks,
// presents and acts on room codes.
void Run_Step();
// The pieces of the frame body, for a rollback session's frame, which runs the body its own way.
void Run_StepPrologue();  // frame delta, render-state flush
void Run_StepInput();     // input update and the pause-event bookkeeping
void Run_StepDraw();      // sweep, room draw, background scroll: only with no room change pending
void Run_StepCollect();   // one collector step: only with no room change pending
void Rollback_StepThunk();  // one DoAStep
bool Run_DispatchRoomCodeThunk();

// The dispatcher of a room change after a frame, for every pending room code: -1 nothing; a room
// index switches (Room_SwitchToPendingRoom does that half); -100 and -400 end the game (true: the
// running flag is cleared); -200 restarts; -300 loads a save.
bool Run_DispatchRoomCode();
// The start of the game after loading or a restart: the object lists, the persistent instances
// a restart left behind dropped, then the first room of the order (or the room code's room),
// with Game Start. A code of -100 or -400 ends the game before any room.
void Run_StartGame();
// Ends the game: room end with Game End, every live room deleted, no current room, the
// collision tree reset and a collection of the oldest generation.
void Run_EndGame();
// Runs up to `count` frames, or fewer when the game ends; returns the frames run.
int32_t Run_Frames(int32_t count);
