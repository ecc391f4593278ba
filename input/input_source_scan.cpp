// Looking at the devices for an input that could become a binding: the search of one kind of
// device that a rebinding scan and the sources' activity test run (`__input_source_scan_for_binding`,
// bound by the source's script file), the source's own `__scan_for_binding`, and the two debug
// dumps that list every input active now as bindings.
#include <cmath>

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(__input_keyboard_key);
ZSC_DECLARE_SCRIPT(__input_mouse_button);
ZSC_DECLARE_SCRIPT(__input_source_scan_for_binding);
ZSC_DECLARE_SCRIPT(input_gamepad_is_axis);
ZSC_DECLARE_SCRIPT(input_gamepad_value);
ZSC_DECLARE_SCRIPT(input_gamepad_check);
ZSC_DECLARE_SCRIPT(input_axis_threshold_get);
ZSC_DECLARE_VARIABLE(g___input_class_source);
ZSC_DECLARE_VARIABLE(g___input_class_binding);

INPUT_DECLARE_METHOD(__input_class_source, __scan_for_binding);

namespace {

ZSC_DEFINE_FUNCTION(s_mouse_wheel_up, "mouse_wheel_up");
ZSC_DEFINE_FUNCTION(s_mouse_wheel_down, "mouse_wheel_down");
ZSC_DEFINE_FUNCTION(s_mouse_check_button, "mouse_check_button");

namespace KIND = __INPUT_SOURCE_KIND;

// The gamepad inputs in the order a search tries them.
constexpr double kGamepadOrder[] = {32769, 32770, 32771, 32772, 32781, 32782, 32783, 32784, 32773,
                                    32774, 32775, 32776, 32778, 32777, 32779, 32780, 32785, 32786,
                                    32787, 32788, 32889, 32890, 32891, 32892, 32893, 32894, 32895};
// The mouse buttons in the order the debug dump tries them: left, middle, right, back, forward.
constexpr double kMouseOrder[] = {1, 3, 2, 4, 5};

bool IsStruct(const Frame& f, const RValue& v) { return truth(f.call(f_is_struct, v)); }
bool Missing(const RValue& v) { return v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET; }
int Length(const Frame& f, const RValue& array) { return static_cast<int>(real(f.call(f_array_length, array))); }

// a > b by the runtime's comparison, with its epsilon.
bool Greater(const RValue& a, const RValue& b) { return RValue_Compare(&a, &b, g_MathEpsilon, true) == 1; }

// Whether the filter lets an input through: not named in the ignore set, and named in the allow
// set when there is one. The key is the text of the input's value.
bool Permitted(const Frame& f, const RValue& value, const RValue& ignore, const RValue& allow) {
    const RValue key = text(value);
    if (IsStruct(f, ignore) && truth(f.call(f_variable_struct_exists, ignore, key))) return false;
    if (IsStruct(f, allow) && !truth(f.call(f_variable_struct_exists, allow, key))) return false;
    return true;
}

bool KeyAccepted(const Frame& f, const RValue& code, const RValue& ignore, const RValue& allow) {
    return code >= RValue(8) && LessOrEqual(code, RValue(57343)) &&
           !truth(f.script(zsc_Script___input_key_is_ignored, code)) && Permitted(f, code, ignore, allow);
}

// A key binding of the code as the device reports it.
RValue RawKeyBinding(const Frame& f, const RValue& code) {
    return f.callMember(f.construct(f.global(g___input_class_binding).get()), v__set_key, code, true);
}

bool MouseButtonsAllowed(const Frame& f, const RValue& global) {
    return truth(f.on(global, v__mouse_allowed_on_platform)) && !truth(f.on(global, v__window_focus_block_mouse));
}

// A gamepad binding of the input; in the multidevice mode it is tied to its gamepad.
RValue GamepadBinding(const Frame& f, const RValue& global, const RValue& slot, double input, bool axis,
                      const RValue& reading) {
    const RValue binding = axis ? f.script(zsc_Script_input_binding_gamepad_axis, input, RValue(reading < RValue(0)))
                                : f.script(zsc_Script_input_binding_gamepad_button, input);
    if (f.on(global, v__source_mode).get() == RValue(INPUT_SOURCE_MODE::MULTIDEVICE))
        f.callMember(binding, v__gamepad_set, slot);
    return binding;
}

bool IsSource(const Frame& f, const RValue& global, const RValue& value) {
    if (truth(f.on(global, v__use_is_instanceof)))
        return IsStruct(f, value) && truth(f.call(f_is_instanceof, value, f.global(g___input_class_source).get()));
    return IsStruct(f, value) && f.call(f_instanceof, value) == ZSC_STR("__input_class_source");
}

// The walk of the debug dumps: every active input of every listed source, in list order. The axis
// thresholds are the player's (an index) or, without a player, 0.3 for directional axes and 0.02
// for the others.
RValue WalkSources(const ScriptFrame& f, const RValue& global, const RValue& sources, const RValue& ignore,
                   const RValue& allow, const RValue& playerIndex) {
    const RValue found = NewArray();
    const RValue keyboard = f.on(global, v__source_keyboard).get();
    const RValue mouse = f.on(global, v__source_mouse).get();
    const int count = Length(f, sources);
    for (int i = 0; i < count; ++i) {
        const RValue source = At(f, sources, i);
        if (!IsSource(f, global, source))
            f.script(zsc_Script___input_error, ZSC_STR("Value in filter array is not a source (index "), RValue(int64_t{i}),
                     ZSC_STR(", "), source, ZSC_STR(")"));
        if (SameObject(source, keyboard) && truth(f.on(global, v__any_keyboard_binding_defined))) {
            for (int code = 8; code <= 256; ++code) {
                RValue tested = RValue(code);
                if (code == 256) {
                    tested = f.script(zsc_Script___input_keyboard_key);
                    if (LessOrEqual(tested, RValue(256))) break;
                }
                if (truth(f.call(f_keyboard_check, tested)) && KeyAccepted(f, tested, ignore, allow))
                    f.call(f_array_push, found, RawKeyBinding(f, tested));
            }
        }
        if (SameObject(source, mouse)) {
            if (MouseButtonsAllowed(f, global))
                for (double button : kMouseOrder)
                    if (Permitted(f, RValue(button), ignore, allow) && truth(f.call(s_mouse_check_button, button)))
                        f.call(f_array_push, found, f.script(zsc_Script_input_binding_mouse_button, button));
            if (truth(f.call(s_mouse_wheel_up)) && Permitted(f, ZSC_STR("mouse wheel up"), ignore, allow))
                f.call(f_array_push, found, f.script(zsc_Script_input_binding_mouse_wheel_up));
            if (truth(f.call(s_mouse_wheel_down)) && Permitted(f, ZSC_STR("mouse wheel down"), ignore, allow))
                f.call(f_array_push, found, f.script(zsc_Script_input_binding_mouse_wheel_down));
        }
        if (f.on(source, v__source).get() == RValue(KIND::GAMEPAD) && truth(f.on(global, v__any_gamepad_binding_defined))) {
            const RValue slot = f.on(source, v__gamepad).get();
            for (double input : kGamepadOrder) {
                if (truth(f.script(zsc_Script_input_gamepad_is_axis, slot, input))) {
                    const RValue reading = f.script(zsc_Script_input_gamepad_value, slot, input);
                    RValue threshold;
                    if (Missing(playerIndex)) {
                        threshold = truth(f.script(zsc_Script___input_axis_is_directional, input)) ? 0.3 : 0.02;
                    } else {
                        threshold = f.on(f.script(zsc_Script_input_axis_threshold_get, input, playerIndex), vmini).get();
                    }
                    if (Greater(RValue(std::fabs(real(reading))), threshold) && Permitted(f, RValue(input), ignore, allow))
                        f.call(f_array_push, found, GamepadBinding(f, global, slot, input, true, reading));
                } else if (truth(f.script(zsc_Script_input_gamepad_check, slot, input)) &&
                           Permitted(f, RValue(input), ignore, allow)) {
                    f.call(f_array_push, found, GamepadBinding(f, global, slot, input, false, undefined()));
                }
            }
        }
    }
    return found;
}

}  // namespace

RValue input::ScanFilterStruct(const Frame& f, RValue list) {
    if (Missing(list)) return undefined();
    if (!truth(f.call(f_is_array, list))) list = NewArray({list});
    const RValue filter = NewStruct();
    const int count = Length(f, list);
    for (int i = 0; i < count; ++i) {
        RValue value = At(f, list, i);
        if (truth(f.call(f_is_string, value)) && value != ZSC_STR("mouse wheel up") && value != ZSC_STR("mouse wheel down"))
            value = f.call(f_ord, value);
        f.call(f_variable_struct_set, filter, text(value), true);
    }
    return filter;
}

// function __input_source_scan_for_binding(_source, _gamepad, _player_index, _return_boolean,
// _ignore_struct, _allow_struct): the first input of that kind of device that may become a binding:
// the binding, true when only asked whether there is one, or undefined.
ZSC_SCRIPT(__input_source_scan_for_binding) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& kind = arg(0);
    const RValue& slot = arg(1);
    const RValue& playerIndex = arg(2);
    const bool boolean = truth(arg(3));
    const RValue& ignore = arg(4);
    const RValue& allow = arg(5);
    const RValue os = global(v_os_type).get();
    ZSC_LINE(8);
    if (kind == RValue(KIND::KEYBOARD)) {
        if (!truth(on(_global, v__any_keyboard_binding_defined))) return;
        const RValue code = script(zsc_Script___input_keyboard_key);
        if (!KeyAccepted(*this, code, ignore, allow)) return;
        if (boolean) {
            result = true;
            return;
        }
        ZSC_LINE(16);
        const RValue binding = RawKeyBinding(*this, code);
        if (os == RValue(1)) {
            const RValue label = on(binding, v__label).get();
            script(zsc_Script___input_trace, ZSC_STR("Binding label for keycode "), call(f_ord, label),
                   ZSC_STR(", initially set to \""), label, ZSC_STR("\""));
            const RValue letter = call(f_string_upper, global(v_keyboard_lastchar).get());
            const RValue ord = call(f_ord, letter);
            if (ord >= RValue(65) && LessOrEqual(ord, RValue(90))) {
                callMember(binding, v__set_label, letter);
                script(zsc_Script___input_key_name_set, code, letter);
            }
        }
        result = binding;
    } else if (kind == RValue(KIND::MOUSE)) {
        ZSC_LINE(30);
        const RValue button = script(zsc_Script___input_mouse_button);
        if (MouseButtonsAllowed(*this, _global) && button != RValue(0) && Permitted(*this, button, ignore, allow) &&
            !(IsOs(os, {3, 4, 20}) && button == RValue(1))) {
            result = boolean ? RValue(true) : script(zsc_Script_input_binding_mouse_button, button);
            return;
        }
        ZSC_LINE(36);
        if (truth(call(s_mouse_wheel_up)) && Permitted(*this, ZSC_STR("mouse wheel up"), ignore, allow)) {
            result = boolean ? RValue(true) : script(zsc_Script_input_binding_mouse_wheel_up);
            return;
        }
        if (truth(call(s_mouse_wheel_down)) && Permitted(*this, ZSC_STR("mouse wheel down"), ignore, allow)) {
            result = boolean ? RValue(true) : script(zsc_Script_input_binding_mouse_wheel_down);
            return;
        }
    } else if (kind == RValue(KIND::GAMEPAD)) {
        ZSC_LINE(46);
        if (!truth(on(_global, v__any_gamepad_binding_defined))) return;
        for (double input : kGamepadOrder) {
            if (truth(script(zsc_Script_input_gamepad_is_axis, slot, input))) {
                const RValue reading = script(zsc_Script_input_gamepad_value, slot, input);
                const RValue mini = on(script(zsc_Script_input_axis_threshold_get, input, playerIndex), vmini).get();
                const RValue over = RValue(std::fabs(real(reading))) - mini;
                if (!Greater(over, RValue(0.00001)) || !Permitted(*this, RValue(input), ignore, allow)) continue;
                result = boolean ? RValue(true) : GamepadBinding(*this, _global, slot, input, true, reading);
                return;
            }
            if (truth(script(zsc_Script_input_gamepad_check, slot, input)) && Permitted(*this, RValue(input), ignore, allow)) {
                result = boolean ? RValue(true) : GamepadBinding(*this, _global, slot, input, false, undefined());
                return;
            }
        }
    }
}

// The source's search: a touch source finds nothing; the keyboard-and-mouse source tries the keys
// first and the mouse only when no key passes; a gamepad source its own slot.
INPUT_METHOD(__input_class_source, __scan_for_binding) {
    const RValue kind = self(v__source).get();
    const RValue slot = self(v__gamepad).get();
    ZSC_LINE(2);
    if (kind == RValue(KIND::TOUCH)) return;
    if (kind == RValue(KIND::KEYBOARD) || kind == RValue(KIND::MOUSE)) {
        result = script(zsc_Script___input_source_scan_for_binding, KIND::KEYBOARD, slot, arg(0), arg(1), arg(2), arg(3));
        if (!Missing(result)) return;
        ZSC_LINE(7);
        result = script(zsc_Script___input_source_scan_for_binding, KIND::MOUSE, slot, arg(0), arg(1), arg(2), arg(3));
        return;
    }
    ZSC_LINE(10);
    result = script(zsc_Script___input_source_scan_for_binding, kind, slot, arg(0), arg(1), arg(2), arg(3));
}

// function input_debug_player_input(_player_index = 0): the inputs the player's binding scan would
// see now, with its scan filter and its thresholds.
INPUT_FUNCTION(input_debug_player_input) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue index = ArgOr(*this, 0, RValue(0));
    ZSC_LINE(3);
    const RValue player = VerifiedPlayer(*this, _global, index);
    result = NewArray();
    RValue sources = on(player, v__rebind_source_filter).get();
    if (Missing(sources) || sources.Kind() == KIND_PTR) sources = on(player, v__source_array).get();
    ZSC_LINE(9);
    if (truth(callMember(player, v__source_contains, on(_global, v__source_touch).get(), false)) ||
        Length(*this, on(player, v__source_array).get()) == 0 || Length(*this, sources) == 0 ||
        truth(on(player, v__ghost)) || !truth(on(player, v__connected)))
        return;
    ZSC_LINE(13);
    result = WalkSources(*this, _global, sources, on(player, v__rebind_ignore_struct).get(),
                         on(player, v__rebind_allow_struct).get(), index);
}

// function input_debug_all_input(_ignore_array = undefined, _allow_array = undefined, _source_array = undefined):
// every input active now on the sources (by default the keyboard and mouse and every gamepad). A
// single source stands for a list of one.
INPUT_FUNCTION(input_debug_all_input) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue ignore = ScanFilterStruct(*this, ArgOr(*this, 0, undefined()));
    const RValue allow = ScanFilterStruct(*this, ArgOr(*this, 1, undefined()));
    RValue sources = ArgOr(*this, 2, undefined());
    ZSC_LINE(6);
    if (Missing(sources)) {
        sources = NewArray({on(_global, v__source_keyboard).get()});
        const RValue pads = on(_global, v__source_gamepad).get();
        const int count = Length(*this, pads);
        for (int i = 0; i < count; ++i) call(f_array_push, sources, At(*this, pads, i));
    } else if (!truth(call(f_is_array, sources))) {
        sources = NewArray({sources});
    }
    ZSC_LINE(14);
    result = WalkSources(*this, _global, sources, ignore, allow, undefined());
}

INPUT_SCRIPT_FILE(__input_debug)
