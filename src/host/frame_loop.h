// The frame loop: one Run_Frame is one frame of the game. It chooses the speed the frame is
// paced for, waits out the rest of the previous frame's slot, then under the frame lock runs
// the frame body (input, the game step, the room draw, background scrolling, a collector step:
// host/frame_body.h) and acts on a pending room code (host/game_run.h). It drives the rate timer
// that version-2 games pace by (runtime/frame_timer.h) and writes the rates it measures there.
#pragma once

#include <cstdint>

#include "runtime/frame_timer.h"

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

// The loop's own state: its pacing switch, its time stamps and what it counted. The loop writes
// it alone (tests switch the pacing off to run frames back to back).
struct FrameLoopState {
    bool framePacing = true;  // off: frames run back to back
    int32_t targetSpeed = 60;
    int64_t frameStart = 0;
    int64_t previousFrameStart = 0;
    int64_t waitEnd = 0;
    int64_t secondStart = 0;
    int32_t framesInSecond = 0;
    int32_t measuredFps = 0;
    uint64_t frameNumber = 0;
    int64_t lastWait = 0;      // the wait computed for the last frame (before sleeping)
    uint64_t endedFrames = 0;  // frames that reached their end (shown or not)
    bool lastPresent = false;  // whether the last ended frame was shown
};
extern FrameLoopState g_FrameLoop;

// The frame lock ("g_pBufferMutex"): held around every frame body; the buffer access of other
// threads takes it too.
CNamedMutex& FrameLoop_Lock();

// Deletes released script objects from the per-kind pools, kind by kind from the head of each
// list, checking the clock after every 8 deletions in a list; stops when the budget
// (microseconds) is spent and returns what is left of it (never below 0).
int64_t PooledObjects_FreeWithin(int64_t budget);

// Starts the game (first room of the order, or the end when the room code says so) and enters
// the main loop: running set, counters and time stamps reset.
void Run_Start();
// One frame; returns the speed the next frame will be paced for.
int32_t Run_Frame();
// The frame body: prologue, input, the step (unless frozen while inactive), draw and collect;
// while a rollback session runs, the session's frame in its place. The frame still paces, locks,
// presents and acts on room codes.
void Run_Step();
// Runs up to `count` frames, or fewer when the game ends; returns the frames run.
int32_t Run_Frames(int32_t count);
// Back to the state of a new process: the loop's state, the frame body's counters and the run's
// (a new turn of the entry, and tests).
void FrameLoop_Reset();
