// The game speed the world's timed work runs at (animation per second, layer scrolling,
// sequences, the physics world's step).
#pragma once

#include "runtime/frame_timer.h"

// In new-format games the frame timer's rate, else the current room's speed (60 without a room).
float World_GameSpeed();
