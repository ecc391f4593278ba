// What the pixel movers share: the walking mover of the player (par_moveable), the
// moving-platform mover (par_moving_platform), the enemy parents' mover and the townsfolk's
// (par_npc).
#pragma once

#include "runtime/zsc.h"

namespace game {

// The number of whole pixels an End Step moves on one axis: the instance's speed variable
// rounded (halves to even). A speed that is not finite would never end the pass: that axis does
// not move this step, with a debug line naming the instance and `name`. A finite count is cut to
// the room's width plus height, so a runaway speed costs one crossing of the room at most.
double MoverPixelCount(zsc::Frame& f, const VariableRecord& speed, const char* name);

}  // namespace game
