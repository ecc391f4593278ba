// The game's frame rate as scripts see it: the rate timer version-2 games pace by (room_speed and
// game_set_speed set its rate, effects and physics read it) and the rates the frame loop
// measured. The host's frame loop drives the timer and writes the measured rates every frame.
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

// What the frame loop measured (0 before the first frame): the frames counted in the previous
// whole second (fps) and 1,000,000 over the time between the starts of the last two frames
// (fps_real). Written by the frame loop only.
struct MeasuredFrameRates {
    double fps = 0;
    double real = 0;
};
extern MeasuredFrameRates g_MeasuredFrameRates;
