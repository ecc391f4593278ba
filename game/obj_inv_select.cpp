// The inventory cursor: it names the slot it stands on in `invSelect` and `last_item`, and moves
// over the slots one step per press of a direction, latched until the input is released.
#include "game/inventory.h"
#include "game/records.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_VARIABLE(v_can_control, "can_control");

constexpr double kLeftStickVertical = 32786, kAnyKey = 1, kDeadZone = 0.5;
constexpr double kRowStep = 30, kColumnStep = 69;

bool Meets(Frame& f, double dx, double dy, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get() + RValue(dx), f.self(v_y).get() + RValue(dy),
                        static_cast<double>(object)));
}

// One direction: when a slot stands at the test point, the verb was pressed and the latch is
// open, the cursor moves and latches.
void Move(Frame& f, VariableRecord& verb, double testX, double testY, VariableRecord& axis, double by) {
    if (!Meets(f, testX, testY, asset::par_inv_slot)) return;
    if (!truth(f.global(verb)) || !game::Equals(f.self(v_pressed).get(), 0)) return;
    f.self(axis) += RValue(by);
    f.self(v_pressed) = true;
}

}  // namespace

ZSC_EVENT(obj_inv_select, Create, 0) {
    self(v_can_control) = true;
    self(v_vspeed) = 6.0;
    self(v_alarm, 0) = 37.0;
    self(v_pressed) = false;
}

ZSC_EVENT(obj_inv_select, Alarm, 0) { self(v_vspeed) = 0.0; }

ZSC_EVENT(obj_inv_select, Step, 0) {
    // The latch opens when the pad's left stick is back inside its dead zone, or, without a
    // pad, when any key goes up.
    ZSC_LINE(1);
    if (game::IsTrueFlag(call(f_gamepad_is_connected, 0.0))) {
        call(f_gamepad_set_axis_deadzone, 0.0, kDeadZone);
        if (game::Equals(call(f_gamepad_axis_value, 0.0, kLeftStickVertical), 0)) self(v_pressed) = false;
    } else if (truth(call(f_keyboard_check_released, kAnyKey))) {
        self(v_pressed) = false;
    }
    // The slot under the cursor, before any move of this step.
    ZSC_LINE(10);
    if (Meets(*this, 0, 0, game::kNoItem)) global(g_invSelect) = 0.0;
    self(v_image_alpha) = Meets(*this, 30, 0, asset::par_inv_slot) ? 1.0 : 0.0;
    for (size_t i = 0; i < game::kInventoryItemCount; ++i) {
        const game::InventoryItem& item = game::kInventoryItems[i];
        if (!Meets(*this, 30, 0, item.slotCode)) continue;
        global(g_invSelect) = static_cast<double>(item.selection);
        global(g_last_item) = static_cast<double>(item.slotCode);
    }
    ZSC_LINE(40);
    const RValue screen = static_cast<double>(asset::obj_magic_pouch);
    if (truth(call(f_instance_exists, screen)) && game::IsTrueFlag(dot(screen, v_control).get()) &&
        game::IsTrueFlag(self(v_can_control).get())) {
        Move(*this, g_menu_key_down, 30, kRowStep, v_y, kRowStep);
        Move(*this, g_menu_key_up, 30, -kRowStep, v_y, -kRowStep);
        Move(*this, g_menu_key_left, -30, 0, v_x, -kColumnStep);
        Move(*this, g_menu_key_right, 80, 0, v_x, kColumnStep);
    }
    ZSC_LINE(60);
    if (truth(global(g_key_menu))) call(f_instance_destroy);
    if (!truth(call(f_instance_exists, screen))) call(f_instance_destroy);
}
