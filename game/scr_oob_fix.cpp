// Script file scr_oob_fix: a player who has left the room's bounds goes back to the world map
// through a fade, with the cursor on the area last entered, and nothing of a death or a boss
// encounter follows there.
#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {
ZSC_DEFINE_GLOBAL(g_scr_oob_fix, "scr_oob_fix");

constexpr double kFadeDepth = -100;
}  // namespace

// function scr_oob_fix(), with the player as self
ZSC_SCRIPT(scr_oob_fix) {
    ZSC_LINE(1);
    call(f_draw_set_alpha, 0.0);
    call(f_instance_create_depth, self(v_x).get(), self(v_y).get(), kFadeDepth, asset::obj_fade);
    global(g_room_destination) = static_cast<double>(asset::main_menu);
    global(g_cursor_spawn_x) = global(g_last_area_x).get();
    global(g_cursor_spawn_y) = global(g_last_area_y).get();
    global(g_game_over) = false;
    global(g_health_amt) = global(g_max_health).get();
    global(g_continues) = 3.0;
    global(g_ishtavel_trap_active) = true;
    global(g_scripted_cs_trigger) = false;
    ZSC_LINE(12);
    call(f_instance_destroy, asset::obj_game_over);
}

ZSC_GLOBAL_SCRIPT(__scr_oob_fix) { global(g_scr_oob_fix) = method(zsc_Script_scr_oob_fix, false); }
