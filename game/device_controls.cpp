// Script files keyboard_controls, gamepad_controls, custom_controls_kb, custom_controls_gp and
// gp_anykey: the control flags read straight from the keyboard or a gamepad, from fixed keys and
// buttons or from those stored in "controls.ini", without the input library. Nothing in the game
// calls them (its controls run through the controls object); they are registered like every
// script, each with a global of its name.
#include "game/records.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_GLOBAL(g_keyboard_controls, "keyboard_controls");
ZSC_DEFINE_GLOBAL(g_gamepad_controls, "gamepad_controls");
ZSC_DEFINE_GLOBAL(g_custom_controls_kb, "custom_controls_kb");
ZSC_DEFINE_GLOBAL(g_custom_controls_gp, "custom_controls_gp");
ZSC_DEFINE_GLOBAL(g_gp_anykey, "gp_anykey");

ZSC_DEFINE_FUNCTION(f_keyboard_check, "keyboard_check");
ZSC_DEFINE_FUNCTION(f_keyboard_check_direct, "keyboard_check_direct");
ZSC_DEFINE_FUNCTION(f_gamepad_button_check_released, "gamepad_button_check_released");
ZSC_DEFINE_FUNCTION(f_gamepad_set_vibration, "gamepad_set_vibration");

// Keyboard codes.
constexpr double vk_shift = 16, vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40, vk_c = 67, vk_v = 86, vk_x = 88,
                 vk_z = 90;
// Gamepad codes.
constexpr double gp_face1 = 32769, gp_face2 = 32770, gp_face3 = 32771, gp_face4 = 32772, gp_select = 32777,
                 gp_padu = 32781, gp_padd = 32782, gp_padl = 32783, gp_padr = 32784, gp_axislh = 32785,
                 gp_axislv = 32786;
constexpr double kDeadZone = 0.5, kThreshold = 0.5;
constexpr double kLastDeviceButton = 15;

// The four direction keys and the five action keys of the keyboard, with the name each has in
// "controls.ini" and its default code.
struct KeyLine {
    VariableRecord& held;  // set from the key held (right and left: its direct state)
    VariableRecord& menu;  // set from the key pressed
    const char* name;
    double code;
    bool direct;
};
const KeyLine kDirectionKeys[] = {
    {g_key_right, g_menu_key_right, "key_right", vk_right, true},
    {g_key_left, g_menu_key_left, "key_left", vk_left, true},
    {g_key_up, g_menu_key_up, "key_up", vk_up, false},
    {g_key_down, g_menu_key_down, "key_down", vk_down, false},
};
struct ActionLine {
    VariableRecord& flag;
    const char* name;
    double key;     // keyboard code
    double button;  // gamepad code
};
const ActionLine kActions[] = {
    {g_key_jump, "key_jump", vk_z, gp_face1},      {g_key_attack, "key_attack", vk_x, gp_face3},
    {g_key_use, "key_use", vk_v, gp_face2},        {g_key_menu, "key_menu", vk_c, gp_face4},
    {g_key_hint, "key_hint", vk_shift, gp_select},
};

// A direction of the gamepad: its button, else the stick pushed that way (sign +1 or -1).
struct PadDirection {
    VariableRecord& held;
    VariableRecord& menu;
    double button, axis, sign;
};
const PadDirection kPadDirections[] = {
    {g_key_right, g_menu_key_right, gp_padr, gp_axislh, 1},
    {g_key_left, g_menu_key_left, gp_padl, gp_axislh, -1},
    {g_key_up, g_menu_key_up, gp_padu, gp_axislv, -1},
    {g_key_down, g_menu_key_down, gp_padd, gp_axislv, 1},
};

constexpr const char* kControlsFile = "controls.ini";

RValue Stick(Frame& f, const RValue& pad, const PadDirection& d) {
    const RValue value = f.call(f_gamepad_axis_value, pad, d.axis);
    return d.sign > 0 ? RValue(value > RValue(0.0)) : RValue(value < RValue(0.0));
}

// The eight direction flags from slot `pad`'s buttons, else its left stick (which has no edge, so
// a stick held over keeps its menu flag up).
void PadDirections(Frame& f) {
    for (const PadDirection& d : kPadDirections) {
        const RValue pad = f.global(g_pad).get();
        const RValue held = f.call(f_gamepad_button_check, pad, d.button);
        f.global(d.held) = truth(held) ? held : Stick(f, pad, d);
    }
    for (const PadDirection& d : kPadDirections) {
        const RValue pad = f.global(g_pad).get();
        const RValue pressed = f.call(f_gamepad_button_check_pressed, pad, d.button);
        f.global(d.menu) = truth(pressed) ? pressed : Stick(f, pad, d);
    }
}

void PadSetUp(Frame& f) {
    f.call(f_gamepad_set_axis_deadzone, f.global(g_pad).get(), kDeadZone);
    f.call(f_gamepad_set_button_threshold, f.global(g_pad).get(), kThreshold);
}

void Vibrate(Frame& f, const RValue& slot) {
    const double strength = truth(f.global(g_rumble)) ? 1.0 : 0.0;
    f.call(f_gamepad_set_vibration, slot, strength, strength);
}

RValue Read(Frame& f, const char* section, const char* key, const RValue& fallback) {
    return f.call(f_ini_read_string, str(section), str(key), fallback);
}

}  // namespace

// function keyboard_controls()
ZSC_SCRIPT(keyboard_controls) {
    ZSC_LINE(1);
    for (const KeyLine& k : kDirectionKeys)
        global(k.held) = call(k.direct ? f_keyboard_check_direct : f_keyboard_check, k.code);
    for (const KeyLine& k : kDirectionKeys) global(k.menu) = call(f_keyboard_check_pressed, k.code);
    ZSC_LINE(9);
    for (const ActionLine& a : kActions) global(a.flag) = call(f_keyboard_check_pressed, a.key);
}

// function gamepad_controls()
ZSC_SCRIPT(gamepad_controls) {
    ZSC_LINE(1);
    PadSetUp(*this);
    ZSC_LINE(3);
    PadDirections(*this);
    ZSC_LINE(11);
    for (const ActionLine& a : kActions)
        global(a.flag) = call(f_gamepad_button_check_pressed, global(g_pad).get(), a.button);
    // The motors of the first slot, whichever slot the flags came from.
    ZSC_LINE(16);
    Vibrate(*this, RValue(0.0));
}

// function custom_controls_kb(): the keys of section "keyboard" of "controls.ini". A held flag
// takes the stored text as a number; a pressed one hands the text itself to the check.
ZSC_SCRIPT(custom_controls_kb) {
    ZSC_LINE(1);
    call(f_ini_open, ZSC_STR(kControlsFile));
    ZSC_LINE(2);
    for (const KeyLine& k : kDirectionKeys) {
        const RValue code(real(Read(*this, "keyboard", k.name, RValue(k.code))));
        global(k.held) = call(k.direct ? f_keyboard_check_direct : f_keyboard_check, code);
    }
    for (const KeyLine& k : kDirectionKeys)
        global(k.menu) = call(f_keyboard_check_pressed, Read(*this, "keyboard", k.name, RValue(k.code)));
    ZSC_LINE(10);
    for (const ActionLine& a : kActions)
        global(a.flag) = call(f_keyboard_check_pressed, Read(*this, "keyboard", a.name, RValue(a.key)));
    ZSC_LINE(15);
    call(f_ini_close);
}

// function custom_controls_gp(): the fixed directions, the action buttons of section "gamepad"
// and the vibration option of "controls.ini".
ZSC_SCRIPT(custom_controls_gp) {
    ZSC_LINE(1);
    PadSetUp(*this);
    ZSC_LINE(3);
    call(f_ini_open, ZSC_STR(kControlsFile));
    global(g_rumble_enabled) = Read(*this, "options", "vibration", RValue(false));
    ZSC_LINE(5);
    PadDirections(*this);
    ZSC_LINE(13);
    for (const ActionLine& a : kActions)
        global(a.flag) =
            call(f_gamepad_button_check_pressed, global(g_pad).get(), Read(*this, "gamepad", a.name, RValue(a.button)));
    ZSC_LINE(18);
    call(f_ini_close);
    // Text read from the file compares with true as the runtime compares them.
    ZSC_LINE(19);
    if (global(g_rumble_enabled) == RValue(true)) Vibrate(*this, global(g_pad).get());
}

// function gp_anykey(): whether any of the first slot's sixteen device buttons went up this step.
ZSC_SCRIPT(gp_anykey) {
    ZSC_LINE(1);
    bool released = false;
    for (double button = 0; button <= kLastDeviceButton; ++button)
        if (truth(call(f_gamepad_button_check_released, 0.0, button))) released = true;
    result = released;
}

ZSC_GLOBAL_SCRIPT(__keyboard_controls) {
    global(g_keyboard_controls) = method(zsc_Script_keyboard_controls, false);
}
ZSC_GLOBAL_SCRIPT(__gamepad_controls) {
    global(g_gamepad_controls) = method(zsc_Script_gamepad_controls, false);
}
ZSC_GLOBAL_SCRIPT(__custom_controls_kb) {
    global(g_custom_controls_kb) = method(zsc_Script_custom_controls_kb, false);
}
ZSC_GLOBAL_SCRIPT(__custom_controls_gp) {
    global(g_custom_controls_gp) = method(zsc_Script_custom_controls_gp, false);
}
ZSC_GLOBAL_SCRIPT(__gp_anykey) {
    global(g_gp_anykey) = method(zsc_Script_gp_anykey, false);
}
