// The frame body's pieces, which the frame loop runs in order each frame and a rollback session
// runs its own way: the prologue, the input update, the draw and the collector step, with the
// counters of what they did.
#pragma once

#include <cstdint>

// What the pieces counted. Written by the pieces alone (and Game_Prepare, which starts the drawn
// frames again); the loop and tests read it.
struct FrameBodyState {
    int64_t previousStepTime = 0;  // the time stamp of the last prologue (the frame delta's start)
    uint64_t drawnFrames = 0;      // draws run (no room change pending)
    uint64_t roomDraws = 0;        // draws that drew the room (the room draw not switched off)
};
extern FrameBodyState g_FrameBody;

// The frame delta starts at `now` (the loop's start).
void FrameBody_Start(int64_t now);

void Run_StepPrologue();  // frame delta, render-state flush, a queued game load
void Run_StepInput();     // input update and the pause-event bookkeeping
void Run_StepDraw();      // sweep, room draw, background scroll: only with no room change pending
void Run_StepCollect();   // one collector step: only with no room change pending
