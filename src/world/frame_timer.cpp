/*
 * Turns clock ticks or a fixed rate into frame durations: Update moves the tick, GetFPS reads the
 * rate or the last duration, and World_GameSpeed chooses between that figure and the room's speed.
 */
#include "world/frame_timer.h"

#include "runtime/timing.h"
#include "world/commands.h"
#include "world/room.h"
#include "world/room_list.h"

CFrameTimer g_FrameTimer;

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
    // At a rate of 60 the tick moves by 16666, the fraction dropped; GetFPS still answers 60.
    const int64_t tick = framesPerSecond > 0.0
                             ? lastTick + static_cast<int64_t>(1000000.0 / framesPerSecond)
                             : Timer_GetMicros();
    lastDuration = tick - lastTick;
    lastTick = tick;
    if (!paused) total += lastDuration;
}

float World_GameSpeed() {
    if (Command_Hooks().camerasEnabled) return static_cast<float>(g_FrameTimer.GetFPS());
    return g_CurrentRoom ? static_cast<float>(g_CurrentRoom->speed) : 60.0f;
}
