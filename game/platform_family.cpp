// The moving-platform family's shared rules.
#include "game/platform_family.h"

#include "game/movers.h"
#include "game/records.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

namespace game::platform {

void KeepDirection(Frame& f) {
    f.self(v_hspd) = f.call(f_sign, f.self(v_hspd).get());
    // An `hspd` of 0.4 has become 1 above; one of 0 takes the last direction, say -1. With both at
    // 0 the platform stays at rest.
    if (f.self(v_hspd).get() == RValue(0.0)) f.self(v_hspd) = f.self(v_phspd).get();
    f.self(v_phspd) = f.self(v_hspd).get();
}

void ClearSlopeFlags(Frame& f) {
    f.self(v_touching_slope) = false;
    f.self(v_touching_slope_left) = false;
    f.self(v_touching_slope_right) = false;
}

// Rewrites both side flags on each call but leaves `touching_slope` as it was; only
// ClearSlopeFlags here resets that.
void TellSlopeSides(Frame& f) {
    f.self(v_touching_slope_right) = MoverMeets(f, 2, 2, asset::obj_slope_marker_right);
    f.self(v_touching_slope_left) = MoverMeets(f, -2, 2, asset::obj_slope_marker_left);
}

}  // namespace game::platform
