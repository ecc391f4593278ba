// Script file checkPlatGuide: the ground test of moving platforms, against the platform guides.
#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {
ZSC_DEFINE_GLOBAL(g_checkPlatGuide, "checkPlatGuide");
}  // namespace

// function checkPlatGuide(): what place_meeting one pixel lower gives (the number 1 or 0).
ZSC_SCRIPT(checkPlatGuide) {
    ZSC_LINE(1);
    result = call(f_place_meeting, self(v_x).get(), self(v_y) + RValue(1.0), asset::obj_platform_guide);
}

ZSC_GLOBAL_SCRIPT(__checkPlatGuide) { global(g_checkPlatGuide) = method(zsc_Script_checkPlatGuide, false); }
