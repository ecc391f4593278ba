// Script file checkBelow: the ground test of every walking mover. The instance stands on a floor
// object when its mask one pixel lower meets it and one pixel higher does not, so a floor it is
// partly inside does not hold it.
#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {
ZSC_DEFINE_GLOBAL(g_checkBelow, "checkBelow");

// The floor kinds, in the order they are tried.
constexpr int32_t kFloors[] = {asset::obj_solid,          asset::obj_slope_b, asset::obj_platform,
                               asset::obj_slope,          asset::par_moving_platform,
                               asset::obj_ladder_end};
}  // namespace

// function checkBelow(): true or false.
ZSC_SCRIPT(checkBelow) {
    ZSC_LINE(1);
    const RValue x = self(v_x).get();
    const RValue y = self(v_y).get();
    for (int32_t floor : kFloors) {
        if (truth(call(f_place_meeting, x, y + 1, floor)) && !truth(call(f_place_meeting, x, y - 1, floor))) {
            result = RValue(true);
            return;
        }
    }
    result = RValue(false);
}

ZSC_GLOBAL_SCRIPT(__checkBelow) { global(g_checkBelow) = method(zsc_Script_checkBelow, false); }
