// The frame timer version-2 games pace by, and the game speed the world's timed work runs at
// (animation per second, layer scrolling, sequences, the physics world's step).
#pragma once

#include <cstdint>

// All times are microseconds of Timer_GetMicros.
class CFrameTimer {
public:
    int64_t total = 0;         // accumulated frame time while not paused
    int64_t lastTick = 0;
    bool paused = false;
    double framesPerSecond = 0.0;  // 0 or less: measured
    int64_t lastDuration = 0;

    // The configured rate when > 0; else 1,000,000 / last duration when that is > 0; else 30.
    double GetFPS() const;
    void SetFPS(double rate);  // stores the rate and resets
    void Reset();
    // With a rate the tick advances by a fixed 1,000,000 / rate (whole microseconds), whatever
    // the clock says; without one the tick is the clock.
    void Update();
};
extern CFrameTimer g_FrameTimer;

// The speed the game runs at: in version-2 games the frame timer's rate, else the current room's
// speed (60 without a room).
float World_GameSpeed();
