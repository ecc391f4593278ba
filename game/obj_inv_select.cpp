// The inventory cursor: it names the slot it stands on in `invSelect` and `last_item`, and moves
// over the slots one step per press of a direction, latched until the input is released.
#include "game/inventory.h"
#include "game_assets.h"

using namespace zsc;

namespace {

ZSC_DEFINE_GLOBAL(g_key_menu, "key_menu");
ZSC_DEFINE_GLOBAL(g_menu_key_down, "menu_key_down");
ZSC_DEFINE_GLOBAL(g_menu_key_up, "menu_key_up");
ZSC_DEFINE_GLOBAL(g_menu_key_left, "menu_key_left");
ZSC_DEFINE_GLOBAL(g_menu_key_right, "menu_key_right");
ZSC_DEFINE_GLOBAL(g_invSelect, "invSelect");
ZSC_DEFINE_GLOBAL(g_last_item, "last_item");

ZSC_DEFINE_VARIABLE(v_x, "x");
ZSC_DEFINE_VARIABLE(v_y, "y");
ZSC_DEFINE_VARIABLE(v_vspeed, "vspeed");
ZSC_DEFINE_VARIABLE(v_alarm, "alarm");
ZSC_DEFINE_VARIABLE(v_image_alpha, "image_alpha");
ZSC_DEFINE_VARIABLE(v_pressed, "pressed");
ZSC_DEFINE_VARIABLE(v_can_control, "can_control");
ZSC_DEFINE_VARIABLE(v_control, "control");

ZSC_DEFINE_FUNCTION(f_instance_exists, "instance_exists");
ZSC_DEFINE_FUNCTION(f_instance_destroy, "instance_destroy");
ZSC_DEFINE_FUNCTION(f_place_meeting, "place_meeting");
ZSC_DEFINE_FUNCTION(f_gamepad_is_connected, "gamepad_is_connected");
ZSC_DEFINE_FUNCTION(f_gamepad_set_axis_deadzone, "gamepad_set_axis_deadzone");
ZSC_DEFINE_FUNCTION(f_gamepad_axis_value, "gamepad_axis_value");
ZSC_DEFINE_FUNCTION(f_keyboard_check_released, "keyboard_check_released");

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
