// Which device the user is using, and whether a device is free: a source is available while no
// player holds it (ghosts included); input here is the coarse kind that wakes a device up (a key
// or gamepad button going down, a mouse button held, the wheel, a touch), not a reading of the
// game's bindings.
#include "input/input_source_detect.h"

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(__input_keyboard_key);
ZSC_DECLARE_SCRIPT(input_mouse_check);
ZSC_DECLARE_SCRIPT(input_gamepad_is_connected);
ZSC_DECLARE_SCRIPT(input_gamepad_check_pressed);
ZSC_DECLARE_SCRIPT(input_gamepad_is_axis);
ZSC_DECLARE_SCRIPT(input_source_is_available);
ZSC_DECLARE_SCRIPT(input_source_detect_input);

namespace {

ZSC_DEFINE_FUNCTION(b_mouse_wheel_up, "mouse_wheel_up");
ZSC_DEFINE_FUNCTION(b_mouse_wheel_down, "mouse_wheel_down");
ZSC_DEFINE_FUNCTION(b_device_mouse_check_button, "device_mouse_check_button");

namespace KIND = __INPUT_SOURCE_KIND;
constexpr double kAll = -3;
constexpr double vk_anykey = 1;
constexpr double mb_any = -1;
constexpr double mb_left = 1;

// The gamepad inputs whose press counts as input, in the order they are tried; the triggers count
// only where the gamepad maps them as buttons.
constexpr double kPressInputs[] = {32769, 32770, 32771, 32772, 32781, 32782, 32783, 32784, 32773, 32774, 32775, 32776,
                                   32778, 32777, 32779, 32780, 32889, 32890, 32891, 32892, 32893, 32894, 32895};

bool IsTrigger(double input) {
    return input == gp_shoulderlb || input == gp_shoulderrb;
}

bool Available(const ScriptFrame& f, bool useFlag, const RValue& source) {
    return !useFlag || truth(f.script(zsc_Script_input_source_is_available, source));
}

bool MouseInput(const Frame& f) {
    return truth(f.script(zsc_Script_input_mouse_check, mb_any)) || truth(f.call(b_mouse_wheel_up)) ||
           truth(f.call(b_mouse_wheel_down));
}

bool GamepadInput(const Frame& f, const RValue& slot) {
    for (double input : kPressInputs) {
        if (IsTrigger(input) && truth(f.script(zsc_Script_input_gamepad_is_axis, slot, input))) continue;
        if (truth(f.script(zsc_Script_input_gamepad_check_pressed, slot, input))) return true;
    }
    return false;
}

}  // namespace

namespace input {

bool GamepadsFromLastSlot(const Frame& f, const RValue& global) {
    const RValue os = f.global(v_os_type).get();
    if (os == RValue(24)) return false;
    const bool steam = truth(f.on(global, v__using_steamworks));
    return os == RValue(1) || (os == RValue(0) && !steam) || (os == RValue(6) && steam);
}

bool TouchIsPointer(const Frame& f) {
    const RValue os = f.global(v_os_type).get();
    return os == RValue(4) || os == RValue(3) || os == RValue(20) || os == RValue(21) ||
           (os == RValue(0) && INPUT_WINDOWS_TOUCH_PRIMARY);
}

}  // namespace input

// function input_source_is_available(_source): no player holds the source.
INPUT_FUNCTION(input_source_is_available) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    for (int p = 0; p < static_cast<int>(INPUT_MAX_PLAYERS); ++p) {
        if (truth(callMember(on(statics(v_global).get(), v__players, p).get(), v__source_contains, arg(0)))) {
            result = false;
            return;
        }
    }
    result = true;
}

// function input_source_detect_input(_source, _available_only = true)
INPUT_FUNCTION(input_source_detect_input) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& source = arg(0);
    const RValue flag = arg(1).Kind() == KIND_UNDEFINED || arg(1).Kind() == KIND_UNSET ? RValue(true) : arg(1);
    const bool useFlag = truth(flag);
    result = false;
    ZSC_LINE(5);
    if (truth(call(f_is_numeric, source)) && source == RValue(kAll)) {
        const RValue every = NewArray({on(_global, v__source_keyboard).get(), on(_global, v__source_mouse).get(),
                                       on(_global, v__source_touch).get(), on(_global, v__source_gamepad).get()});
        result = script(zsc_Script_input_source_detect_input, every, flag);
        return;
    }
    ZSC_LINE(9);
    if (truth(call(f_is_array, source))) {
        const int count = static_cast<int>(real(call(f_array_length, source)));
        for (int i = 0; i < count; ++i) {
            if (truth(script(zsc_Script_input_source_detect_input, At(*this, source, i), flag))) {
                result = true;
                return;
            }
        }
        return;
    }
    if (!truth(call(f_is_struct, source))) return;
    ZSC_LINE(16);
    const RValue kind = on(source, v__source).get();
    if (kind == RValue(KIND::KEYBOARD)) {
        // The keyboard is the mouse too: a click counts as input on it.
        if (truth(on(_global, v__any_keyboard_binding_defined)) && Available(*this, useFlag, source) &&
            truth(call(f_keyboard_check_pressed, vk_anykey)) &&
            !truth(script(zsc_Script___input_key_is_ignored, script(zsc_Script___input_keyboard_key)))) {
            result = true;
            return;
        }
        result = Available(*this, useFlag, source) && MouseInput(*this);
    } else if (kind == RValue(KIND::MOUSE)) {
        result = Available(*this, useFlag, source) && MouseInput(*this);
    } else if (kind == RValue(KIND::TOUCH)) {
        result = Available(*this, useFlag, source) &&
                 truth(call(b_device_mouse_check_button, on(_global, v__pointer_index).get(), mb_left));
    } else if (kind == RValue(KIND::GAMEPAD)) {
        ZSC_LINE(30);
        const RValue slot = on(source, v__gamepad).get();
        result = truth(on(_global, v__any_gamepad_binding_defined)) &&
                 truth(script(zsc_Script_input_gamepad_is_connected, slot)) && Available(*this, useFlag, source) &&
                 GamepadInput(*this, slot);
    }
}

// function input_source_detect_new(): the first free source with input this frame: a gamepad, then
// the keyboard, then the pointer; undefined when none.
INPUT_FUNCTION(input_source_detect_new) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(3);
    const RValue gamepads = on(_global, v__source_gamepad).get();
    const int n = static_cast<int>(real(call(f_array_length, gamepads)));
    const bool fromLast = GamepadsFromLastSlot(*this, _global);
    for (int i = 0; i < n; ++i) {
        const RValue source = At(*this, gamepads, fromLast ? n - 1 - i : i);
        if (truth(script(zsc_Script_input_source_detect_input, source))) {
            result = source;
            return;
        }
    }
    ZSC_LINE(10);
    const RValue keyboard = on(_global, v__source_keyboard).get();
    if (truth(script(zsc_Script_input_source_detect_input, keyboard))) {
        result = keyboard;
        return;
    }
    ZSC_LINE(14);
    const RValue pointer = on(_global, TouchIsPointer(*this) ? v__source_touch : v__source_mouse).get();
    if (truth(script(zsc_Script_input_source_detect_input, pointer))) {
        result = pointer;
        return;
    }
    result = undefined();
}

INPUT_SCRIPT_FILE(__input_source_detect)
