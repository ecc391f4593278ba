// A source: one device the library can hand to a player (the keyboard together with the mouse, the
// touch screen, or one gamepad slot). It knows its kind, its slot and its name, whether it is
// connected, whether it is the same device as another source, and whether a binding can be read
// from it.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(__input_source_scan_for_binding);

INPUT_DECLARE_METHOD(__input_class_source, toString);
INPUT_DECLARE_METHOD(__input_class_source, __is_connected);
INPUT_DECLARE_METHOD(__input_class_source, __equal_to);
INPUT_DECLARE_METHOD(__input_class_source, __validate_binding);
INPUT_DECLARE_METHOD(__input_class_source, __scan_for_binding);

namespace {

namespace KIND = __INPUT_SOURCE_KIND;

bool IsKind(const RValue& kind, int64_t k) { return kind == RValue(k); }

// A member a mapping entry does not have reads as unset: both count as undefined.
bool Missing(const RValue& v) { return v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET; }

void NotRecognised(const Frame& f, const RValue& kind) {
    f.script(zsc_Script___input_error, ZSC_STR("Source \""), kind, ZSC_STR("\" not recognised"));
}

}  // namespace

// function __input_class_source(_source, _gamepad = undefined) constructor
INPUT_CONSTRUCTOR(__input_class_source) {
    ZSC_LINE(2);
    ZSC_STATIC(v__global, script(zsc_Script___input_global));
    ZSC_STATIC(vtoString, method(zsc_Method___input_class_source_toString, false));
    ZSC_STATIC(v__is_connected, method(zsc_Method___input_class_source___is_connected, false));
    ZSC_STATIC(v__equal_to, method(zsc_Method___input_class_source___equal_to, false));
    ZSC_STATIC(v__validate_binding, method(zsc_Method___input_class_source___validate_binding, false));
    ZSC_STATIC(v__scan_for_binding, method(zsc_Method___input_class_source___scan_for_binding, false));
    const RValue& kind = arg(0);
    ZSC_LINE(10);
    self(v__source) = kind;
    self(v__gamepad) = arg(1).Kind() == KIND_UNSET ? undefined() : arg(1);
    ZSC_LINE(13);
    if (IsKind(kind, KIND::KEYBOARD) || IsKind(kind, KIND::MOUSE)) {
        self(v__name) = ZSC_STR("keyboard and mouse");
    } else if (IsKind(kind, KIND::TOUCH)) {
        self(v__name) = ZSC_STR("touch");
    } else if (IsKind(kind, KIND::GAMEPAD)) {
        self(v__name) = ZSC_STR("gamepad ") + text(self(v__gamepad).get());
    } else {
        ZSC_LINE(21);
        NotRecognised(*this, kind);
    }
    RValue_SetUndefined(&result);
}

// Defined with the source scan (input_source_scan.cpp).
INPUT_FUNCTION_ELSEWHERE(__input_source_scan_for_binding);

INPUT_METHOD(__input_class_source, toString) {
    ZSC_LINE(26);
    result = self(v__name).get();
}

INPUT_METHOD(__input_class_source, __is_connected) {
    const RValue kind = self(v__source).get();
    ZSC_LINE(31);
    if (IsKind(kind, KIND::KEYBOARD) || IsKind(kind, KIND::MOUSE) || IsKind(kind, KIND::TOUCH)) {
        result = true;
    } else if (IsKind(kind, KIND::GAMEPAD)) {
        result = script(zsc_Script_input_gamepad_is_connected, self(v__gamepad).get());
    } else {
        ZSC_LINE(37);
        NotRecognised(*this, kind);
    }
}

// The same device: the same kind, and for gamepads the same slot.
INPUT_METHOD(__input_class_source, __equal_to) {
    const RValue& other = arg(0);
    ZSC_LINE(43);
    if (!truth(call(f_is_struct, other))) {
        result = false;
        return;
    }
    const RValue kind = on(other, v__source).get();
    if (IsKind(kind, KIND::KEYBOARD) || IsKind(kind, KIND::MOUSE) || IsKind(kind, KIND::TOUCH)) {
        result = self(v__source).get() == kind;
    } else if (IsKind(kind, KIND::GAMEPAD)) {
        result = IsKind(self(v__source).get(), KIND::GAMEPAD) && self(v__gamepad).get() == on(other, v__gamepad).get();
    } else {
        result = false;
    }
}

// Whether the binding can be read from this source.
INPUT_METHOD(__input_class_source, __validate_binding) {
    const RValue _global = self(v__global).get();
    const RValue& binding = arg(0);
    const RValue type = on(binding, vtype).get();
    const RValue value = on(binding, vvalue).get();
    const RValue kind = self(v__source).get();
    const RValue slot = self(v__gamepad).get();
    const RValue os = global(v_os_type).get();
    const bool isGamepad = IsKind(kind, KIND::GAMEPAD);
    const bool gamepadType = type == ZSC_STR("gamepad button") || type == ZSC_STR("gamepad axis");

    // The gamepad's mapping gives the raw index the binding reads.
    RValue rawIndex = undefined();
    if (gamepadType && isGamepad) {
        ZSC_LINE(60);
        const RValue gamepads = on(_global, v__gamepads).get();
        RValue gamepad = undefined();
        if (truth(call(f_is_numeric, slot)) && real(slot) >= 0 && real(slot) < real(call(f_array_length, gamepads)))
            gamepad = on(_global, v__gamepads, static_cast<int>(real(slot))).get();
        if (!truth(call(f_is_struct, gamepad))) {
            result = false;
            return;
        }
        const RValue mapping = on(gamepad, vmapping_zn_to_raw).get();
        const RValue entry = truth(call(f_is_struct, mapping)) ? call(f_variable_struct_get, mapping, text(value))
                                                               : undefined();
        if (!truth(call(f_is_struct, entry))) {
            result = false;
            return;
        }
        ZSC_LINE(70);
        rawIndex = on(entry, vraw).get();
        if (Missing(rawIndex)) rawIndex = on(entry, vraw_negative).get();
        if (Missing(rawIndex)) {
            result = false;
            return;
        }
        if (truth(on(gamepad, vxinput)) && (rawIndex == RValue(4106) || rawIndex == RValue(4107))) {
            result = true;
            return;
        }
        if (rawIndex == RValue(0)) {
            RValue mask = on(entry, vhat_mask).get();
            if (Missing(mask)) mask = on(entry, vhat_mask_negative).get();
            if (!Missing(mask)) {
                result = mask == RValue(1) || mask == RValue(2) || mask == RValue(4) || mask == RValue(8);
                return;
            }
        }
    }

    ZSC_LINE(90);
    if (type == ZSC_STR("gamepad button")) {
        result = isGamepad && rawIndex < call(f_gamepad_button_count, slot);
    } else if (type == ZSC_STR("gamepad axis")) {
        result = isGamepad && rawIndex < call(f_gamepad_axis_count, slot);
    } else if (type == ZSC_STR("key")) {
        ZSC_LINE(96);
        if (!truth(on(_global, v__keyboard_allowed)) ||
            !(IsKind(kind, KIND::KEYBOARD) || (IsKind(kind, KIND::MOUSE) && INPUT_ASSIGN_KEYBOARD_AND_MOUSE_TOGETHER))) {
            result = false;
            return;
        }
        const auto inRange = [&] {
            return !truth(script(zsc_Script___input_key_is_ignored, value)) && value >= RValue(8) &&
                   LessOrEqual(value, RValue(57343));
        };
        if (IsOs(os, {4})) {
            if ((value >= RValue(16) && LessOrEqual(value, RValue(19))) || (value >= RValue(96) && LessOrEqual(value, RValue(122)))) {
                result = false;
                return;
            }
            if (!Missing(on(binding, v__android_lowercase).get()) && inRange()) {
                result = true;
                return;
            }
        }
        result = inRange();
    } else if (type == ZSC_STR("mouse button") || type == ZSC_STR("mouse wheel up") ||
               type == ZSC_STR("mouse wheel down")) {
        ZSC_LINE(115);
        if (!truth(on(_global, v__mouse_allowed_on_platform)) ||
            !(IsKind(kind, KIND::MOUSE) || (IsKind(kind, KIND::KEYBOARD) && INPUT_ASSIGN_KEYBOARD_AND_MOUSE_TOGETHER))) {
            result = false;
            return;
        }
        if (type != ZSC_STR("mouse button")) {
            result = !IsOs(os, {15, 23, 14, 22, 21, 4, 3, 20});
        } else if (value == RValue(1)) {
            result = !IsOs(os, {15, 23});
        } else if (value == RValue(2)) {
            result = !IsOs(os, {15, 23, 14, 22, 4, 3, 20});
        } else if (value == RValue(3)) {
            result = !IsOs(os, {15, 23, 14, 22, 21, 4, 3, 20});
        } else if (value == RValue(4) || value == RValue(5)) {
            result = !IsOs(os, {15, 23, 14, 22, 21, 24, 4, 3, 20});
        } else {
            result = false;
        }
    } else if (type == ZSC_STR("virtual button")) {
        result = IsKind(kind, KIND::TOUCH);
    } else {
        ZSC_LINE(135);
        script(zsc_Script___input_error, ZSC_STR("Binding validity unhandled"));
    }
}

INPUT_SCRIPT_FILE(__input_source)
