// Script file checkMovPlatform: whether the instance stands on a moving platform (met one pixel
// lower and not one pixel higher).
#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {
ZSC_DEFINE_GLOBAL(g_checkMovPlatform, "checkMovPlatform");
}  // namespace

// function checkMovPlatform(): true or false.
ZSC_SCRIPT(checkMovPlatform) {
    ZSC_LINE(1);
    const RValue x = self(v_x).get();
    const RValue y = self(v_y).get();
    const int32_t platform = asset::par_moving_platform;
    result = RValue(truth(call(f_place_meeting, x, y + 1, platform)) &&
                    !truth(call(f_place_meeting, x, y - 1, platform)));
}

ZSC_GLOBAL_SCRIPT(__checkMovPlatform) { global(g_checkMovPlatform) = method(zsc_Script_checkMovPlatform, false); }
