// One step of an instance's sprite animation (the step's first pass runs it for every instance).
#pragma once

struct CInstance;

// In games of the newer format an instance with a sprite advances by its sprite's speed (per game
// step, or per second over the game speed) times image_speed, and a sprite whose frames are a
// sequence follows that sequence's head instead; otherwise image_index advances by image_speed.
// With a frame count it wraps once into [0, frames) and fires Animation End. Without a sprite (no
// frame count) it never wraps.
void Instance_AdvanceAnimation(CInstance* instance);
