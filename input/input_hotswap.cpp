// Hot-swapping: player 0 follows the device the user touched last. Whichever device shows input
// (player 0's own gamepad while held, another free gamepad, the keyboard, the mouse) becomes
// player 0's only source, its profile chosen to suit it, and the game's callback is told. Another
// device may take over only when more than INPUT_HOTSWAP_DELAY ms passed since player 0's last
// input; the library tick runs this last, so a swap is read by the players' ticks of the next frame.
#include <cmath>

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_source_claim.h"
#include "input/input_source_detect.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(__input_hotswap_tick_input);
ZSC_DECLARE_SCRIPT(__input_keyboard_key);
ZSC_DECLARE_SCRIPT(input_mouse_check);
ZSC_DECLARE_SCRIPT(input_gamepad_check);
ZSC_DECLARE_SCRIPT(input_gamepad_check_pressed);
ZSC_DECLARE_SCRIPT(input_gamepad_value);
ZSC_DECLARE_SCRIPT(input_gamepad_delta);
ZSC_DECLARE_SCRIPT(input_gamepad_is_axis);
ZSC_DECLARE_SCRIPT(input_axis_threshold_get);
ZSC_DECLARE_SCRIPT(input_source_is_available);
ZSC_DECLARE_SCRIPT(input_source_using);
ZSC_DECLARE_SCRIPT(input_source_set);

namespace {

ZSC_DEFINE_FUNCTION(b_gamepad_is_connected, "gamepad_is_connected");
ZSC_DEFINE_FUNCTION(b_mouse_wheel_up, "mouse_wheel_up");
ZSC_DEFINE_FUNCTION(b_mouse_wheel_down, "mouse_wheel_down");
ZSC_DEFINE_FUNCTION(b_device_mouse_check_button, "device_mouse_check_button");
ZSC_DEFINE_FUNCTION(b_is_method, "is_method");
ZSC_DEFINE_FUNCTION(b_script_exists, "script_exists");
ZSC_DEFINE_FUNCTION(b_script_execute, "script_execute");
ZSC_DEFINE_VARIABLE(m_callback, "callback");

constexpr double vk_anykey = 1;
constexpr double mb_any = -1;
constexpr double mb_left = 1;
// Input in the frame the window gains focus and in the frame after it is not taken from another
// gamepad.
constexpr double kFocusSettleFrames = 2;
// How far an axis must move in one frame to count as fresh input on another gamepad.
constexpr double kAxisMoveThreshold = 0.1;

// The detector's groups of gamepad inputs.
constexpr double kMainButtons[] = {32769, 32770, 32771, 32772, 32773, 32774, 32778, 32777, 32779, 32780};
constexpr double kDpad[] = {32781, 32782, 32783, 32784};
constexpr double kTriggers[] = {gp_shoulderlb, gp_shoulderrb};
constexpr double kAxes[] = {gp_shoulderlb, gp_shoulderrb, 32785, 32786, 32787, 32788};
constexpr double kExtraButtons[] = {32889, 32890, 32891, 32892, 32893, 32894, 32895};

// a > b by the runtime's comparison, with its tolerance.
bool Greater(const RValue& a, const RValue& b) {
    return RValue_Compare(&a, &b, g_MathEpsilon, true) == 1;
}

// |value of the axis| beyond player 0's lower threshold for it.
bool AxisBeyondThreshold(const Frame& f, const RValue& slot, double axis) {
    const RValue value = RValue(std::fabs(real(f.script(zsc_Script_input_gamepad_value, slot, axis))));
    const RValue threshold = f.script(zsc_Script_input_axis_threshold_get, axis, 0);
    return Greater(value, f.on(threshold, vmini).get());
}

// Whether the check (held or pressed) is true of any of the buttons.
template <size_t N>
bool AnyButton(const Frame& f, const RValue& slot, ScriptFunction check, const double (&buttons)[N]) {
    for (double b : buttons)
        if (truth(f.script(check, slot, b))) return true;
    return false;
}

// The triggers that read as buttons (not as axes), by the check.
bool AnyDigitalTrigger(const Frame& f, const RValue& slot, ScriptFunction check) {
    for (double t : kTriggers)
        if (!truth(f.script(zsc_Script_input_gamepad_is_axis, slot, t)) && truth(f.script(check, slot, t))) return true;
    return false;
}

// Player 0's own gamepad: anything held, or an axis past its threshold.
bool OwnGamepadInput(const Frame& f, const RValue& slot) {
    const ScriptFunction held = zsc_Script_input_gamepad_check;
    if (AnyButton(f, slot, held, kMainButtons) || AnyButton(f, slot, held, kDpad) || AnyDigitalTrigger(f, slot, held))
        return true;
    if (INPUT_HOTSWAP_ON_GAMEPAD_AXIS)
        for (double a : kAxes)
            if (AxisBeyondThreshold(f, slot, a)) return true;
    return AnyButton(f, slot, held, kExtraButtons);
}

// Another gamepad: only fresh input counts (a press this frame, an axis that moved).
bool NewGamepadInput(const Frame& f, const RValue& slot) {
    const ScriptFunction pressed = zsc_Script_input_gamepad_check_pressed;
    if (AnyButton(f, slot, pressed, kMainButtons)) return true;
    for (double b : kDpad)
        if (truth(f.script(pressed, slot, b)) &&
            f.script(zsc_Script_input_gamepad_delta, slot, b) != RValue(0))
            return true;
    if (AnyDigitalTrigger(f, slot, pressed)) return true;
    if (INPUT_HOTSWAP_ON_GAMEPAD_AXIS)
        for (double a : kAxes)
            if (AxisBeyondThreshold(f, slot, a) &&
                Greater(RValue(std::fabs(real(f.script(zsc_Script_input_gamepad_delta, slot, a)))),
                        RValue(kAxisMoveThreshold)))
                return true;
    return AnyButton(f, slot, pressed, kExtraButtons);
}

// A source may be offered only where input_source_set would accept it: a configuration without
// keyboard, mouse or touch bindings never swaps to those devices.
bool Claimable(const Frame& f, const RValue& global, const RValue& source) {
    return ClaimRefusal(f, global, source) == nullptr;
}

RValue Detect(const Frame& f, const RValue& g) {
    const RValue player = f.on(g, v__players, 0).get();
    const RValue gamepads = f.on(g, v__source_gamepad).get();
    const int n = static_cast<int>(real(f.call(f_array_length, gamepads)));
    const bool anyGamepadBinding = truth(f.on(g, v__any_gamepad_binding_defined));

    // 1. Player 0's own gamepads, while used: they keep the other devices out.
    if (anyGamepadBinding) {
        for (int slot = 0; slot < n; ++slot) {
            if (!truth(f.call(b_gamepad_is_connected, slot))) continue;
            const RValue source = At(f, gamepads, slot);
            if (!truth(f.script(zsc_Script_input_source_using, source, 0))) continue;
            if (OwnGamepadInput(f, RValue(slot))) {
                f.on(player, v__last_input_time) = f.on(g, v__current_time).get();
                return source;
            }
        }
    }

    // 2. Free gamepads, once the window has had focus for a moment.
    if (anyGamepadBinding &&
        f.on(g, v__frame).get() - f.on(g, v__window_focus_frame).get() >= RValue(kFocusSettleFrames)) {
        const bool fromLast = GamepadsFromLastSlot(f, g);
        for (int i = 0; i < n; ++i) {
            const int slot = fromLast ? n - 1 - i : i;
            if (!truth(f.call(b_gamepad_is_connected, slot))) continue;
            const RValue source = At(f, gamepads, slot);
            if (!truth(f.script(zsc_Script_input_source_is_available, source))) continue;
            if (NewGamepadInput(f, RValue(slot))) return source;
        }
    }

    // 3. The keyboard: a key held counts, not only a new press; ignored keys never do.
    const RValue keyboard = f.on(g, v__source_keyboard).get();
    if (truth(f.on(g, v__any_keyboard_binding_defined)) &&
        truth(f.script(zsc_Script_input_source_is_available, keyboard)) && truth(f.call(f_keyboard_check, vk_anykey)) &&
        !truth(f.script(zsc_Script___input_key_is_ignored, f.script(zsc_Script___input_keyboard_key)))) {
        return keyboard;
    }

    // 4. The pointer: touch on touch platforms, else the mouse, by button or wheel (movement only
    //    when so configured). A mouse blocked after focus returns never takes over.
    if (TouchIsPointer(f)) {
        const RValue touch = f.on(g, v__source_touch).get();
        if (Claimable(f, g, touch) && truth(f.script(zsc_Script_input_source_is_available, touch)) &&
            truth(f.call(b_device_mouse_check_button, f.on(g, v__pointer_index).get(), mb_left)))
            return touch;
    } else {
        const RValue mouse = f.on(g, v__source_mouse).get();
        if (Claimable(f, g, mouse) && truth(f.script(zsc_Script_input_source_is_available, mouse))) {
            const bool moved = INPUT_HOTSWAP_ON_MOUSE_MOVEMENT && truth(f.on(g, v__pointer_moved));
            const bool button =
                INPUT_HOTSWAP_ON_MOUSE_BUTTON && (truth(f.script(zsc_Script_input_mouse_check, mb_any)) ||
                                                  truth(f.call(b_mouse_wheel_up)) || truth(f.call(b_mouse_wheel_down)));
            if (moved || button) return mouse;
        }
    }
    return undefined();
}

}  // namespace

// function __input_hotswap_tick(): false while player 0 is a ghost.
INPUT_FUNCTION(__input_hotswap_tick) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue player = on(_global, v__players, 0).get();
    ZSC_LINE(3);
    if (truth(on(player, v__ghost))) {
        script(zsc_Script___input_trace, ZSC_STR("Warning! Cannot hotswap because player 0 is a ghost"));
        result = false;
        return;
    }
    ZSC_LINE(8);
    const RValue last = on(player, v__last_input_time).get();
    if (!(last < RValue(0) || Greater(on(_global, v__current_time).get() - last, RValue(INPUT_HOTSWAP_DELAY)))) return;
    // A binding scan limited to some sources keeps player 0 where it is.
    const RValue filter = on(player, v__rebind_source_filter).get();
    if (on(player, v__rebind_state).get() > RValue(0) && truth(call(f_is_array, filter)) &&
        call(f_array_length, filter) > RValue(0))
        return;
    ZSC_LINE(14);
    const RValue source = script(zsc_Script___input_hotswap_tick_input);
    if (source.Kind() == KIND_UNDEFINED || truth(callMember(player, v__source_contains, source))) return;
    ZSC_LINE(17);
    script(zsc_Script_input_source_set, source, 0, INPUT_HOTSWAP_AUTO_PROFILE);
    ZSC_LINE(19);
    const RValue callback = on(_global, v__hotswap_callback).get();
    if (truth(call(b_is_method, callback))) {
        callValue(callback);
    } else if (truth(call(f_is_numeric, callback)) && truth(call(b_script_exists, callback))) {
        call(b_script_execute, callback);
    } else if (callback.Kind() != KIND_UNDEFINED) {
        ZSC_LINE(25);
        script(zsc_Script___input_error, ZSC_STR("Hotswap callback set to an illegal value (typeof="),
               call(f_typeof, callback), ZSC_STR(")"));
    }
}

// function __input_hotswap_tick_input(): the source with qualifying input this frame, or undefined.
INPUT_FUNCTION(__input_hotswap_tick_input) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(2);
    result = Detect(*this, statics(v_global).get());
}

// function input_hotswap_params_set(_callback): a method, a script, or undefined.
INPUT_FUNCTION(input_hotswap_params_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue callback = arg(0).Kind() == KIND_UNSET ? undefined() : arg(0);
    ZSC_LINE(3);
    if (!truth(call(b_is_method, callback)) &&
        !(truth(call(f_is_numeric, callback)) && truth(call(b_script_exists, callback))) &&
        callback.Kind() != KIND_UNDEFINED) {
        script(zsc_Script___input_error, ZSC_STR("Hotswap callback must be a function, a script, or <undefined>"));
    }
    ZSC_LINE(7);
    on(statics(v_global).get(), v__hotswap_callback) = callback;
}

// function input_hotswap_params_get(): one struct, shared by every call.
INPUT_FUNCTION(input_hotswap_params_get) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_STATIC(v_struct, NewStruct());
    ZSC_LINE(4);
    const RValue params = statics(v_struct).get();
    on(params, m_callback) = on(statics(v_global).get(), v__hotswap_callback).get();
    result = params;
}

INPUT_SCRIPT_FILE(__input_hotswap)
