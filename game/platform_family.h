// What the moving-platform family shares (the track platform, the rafts and the pomberlins): the
// walk in whole pixels and the slope flags their rider reads.
#pragma once

#include "runtime/zsc.h"

namespace game::platform {

// Whole pixels in the last direction: `hspd` becomes -1 or 1, `phspd` where it was 0, and
// `phspd` keeps it (a climb's slowdown lasts one step).
void KeepDirection(zsc::Frame& f);
// The slope flags, all clear. The player reads those of whichever family member comes first.
void ClearSlopeFlags(zsc::Frame& f);
// The slope-side flags: a right slope marker 2 pixels right and below, a left one 2 left and below.
void TellSlopeSides(zsc::Frame& f);

}  // namespace game::platform
