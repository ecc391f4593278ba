// What the pixel movers share: the walking mover of the player (par_moveable), the
// moving-platform mover (par_moving_platform), the enemy parents' mover and the townsfolk's
// (par_npc).
#pragma once

#include <cstdint>

#include "runtime/zsc.h"

namespace game {

// The number of whole pixels an End Step moves on one axis: the instance's speed variable
// rounded (halves to even). A speed that is not finite would never end the pass: that axis does
// not move this step, with a debug line naming the instance and `name`. A finite count is cut to
// the room's width plus height, so a runaway speed costs one crossing of the room at most.
double MoverPixelCount(zsc::Frame& f, const VariableRecord& speed, const char* name);

// The instance's mask meets a live instance of the object (or of a descendant) dx, dy away.
bool MoverMeets(zsc::Frame& f, double dx, double dy, int32_t object);
// One pixel on an axis; and one up and one on in direction s, a climb (`climbed` set).
void MoverMoveBy(zsc::Frame& f, const VariableRecord& axis, double d);
void MoverClimb(zsc::Frame& f, double s, bool& climbed);

// The Create of the enemies' and the townsfolk's mover parents: the slowdown after a climb 0.5,
// the speeds and the pixel counters 0, not on the ground, not turned.
void MoverParentCreate(zsc::Frame& f);
// The sideways pass of the enemies' and the townsfolk's mover over |h| columns; true when a wall
// stopped it. A one-pixel rise of solid block or of the slope object is climbed, a slope too
// steep to climb holds that pixel (the rest of the pass meets it again), and on the ground a slope
// that falls away ahead is followed down by one pixel.
bool MoverGroundPass(zsc::Frame& f, double h, bool& climbed);
// The vertical pass over |v| rows; true when it was stopped: rising (while `vspd` is 0 or less)
// by `risingStop` in the next row, falling by what the below test (a script) finds.
bool MoverVerticalPass(zsc::Frame& f, double v, int32_t risingStop, ScriptFunction below);

}  // namespace game
