// The binding: one physical input that can drive a verb (a key, a mouse button or wheel
// direction, a gamepad button, half of a gamepad axis, an on-screen virtual button), or nothing.
// Profiles store them, the makers return them, scans produce them, labels name them and the
// player settings export and import them.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

namespace {

// The legacy codes of the library's extra gamepad inputs, 100 below their constants.
constexpr double kLegacyGamepadFirst = 32789, kLegacyGamepadLast = 32795;

bool IsNumberKind(const RValue& v) {
    return v.Kind() == KIND_REAL || v.Kind() == KIND_INT32 || v.Kind() == KIND_INT64;
}

// The end of each setter: the binding takes the label of what it now holds and is returned, so
// that setters chain.
RValue Relabelled(const Frame& f) {
    const RValue binding = ObjectValue(f.self_ptr);
    f.callMember(binding, v__set_label);
    return binding;
}

}  // namespace

INPUT_DECLARE_METHOD(__input_class_binding, __set_empty);
INPUT_DECLARE_METHOD(__input_class_binding, toString);
INPUT_DECLARE_METHOD(__input_class_binding, __source_type_get);
INPUT_DECLARE_METHOD(__input_class_binding, __gamepad_set);
INPUT_DECLARE_METHOD(__input_class_binding, __gamepad_get);
INPUT_DECLARE_METHOD(__input_class_binding, __threshold_set);
INPUT_DECLARE_METHOD(__input_class_binding, __threshold_get);
INPUT_DECLARE_METHOD(__input_class_binding, __export);
INPUT_DECLARE_METHOD(__input_class_binding, __import);
INPUT_DECLARE_METHOD(__input_class_binding, __set_android_lowercase);
INPUT_DECLARE_METHOD(__input_class_binding, __duplicate);
INPUT_DECLARE_METHOD(__input_class_binding, __set_key);
INPUT_DECLARE_METHOD(__input_class_binding, __set_gamepad_axis);
INPUT_DECLARE_METHOD(__input_class_binding, __set_gamepad_button);
INPUT_DECLARE_METHOD(__input_class_binding, __set_mouse_button);
INPUT_DECLARE_METHOD(__input_class_binding, __set_mouse_wheel_down);
INPUT_DECLARE_METHOD(__input_class_binding, __set_mouse_wheel_up);
INPUT_DECLARE_METHOD(__input_class_binding, __set_virtual_button);
INPUT_DECLARE_METHOD(__input_class_binding, __set_label);
INPUT_DECLARE_METHOD(__input_class_binding, __get_source_type);

// function __input_class_binding() constructor
INPUT_CONSTRUCTOR(__input_class_binding) {
    ZSC_LINE(2);
    ZSC_STATIC(v__global, script(zsc_Script___input_global));
#define INPUT_BINDING_METHOD(name) ZSC_STATIC(v##name, method(zsc_Method___input_class_binding_##name, false));
    INPUT_BINDING_METHOD(__set_empty)
    INPUT_BINDING_METHOD(toString)
    INPUT_BINDING_METHOD(__source_type_get)
    INPUT_BINDING_METHOD(__gamepad_set)
    INPUT_BINDING_METHOD(__gamepad_get)
    INPUT_BINDING_METHOD(__threshold_set)
    INPUT_BINDING_METHOD(__threshold_get)
    INPUT_BINDING_METHOD(__export)
    INPUT_BINDING_METHOD(__import)
    INPUT_BINDING_METHOD(__set_android_lowercase)
    INPUT_BINDING_METHOD(__duplicate)
    INPUT_BINDING_METHOD(__set_key)
    INPUT_BINDING_METHOD(__set_gamepad_axis)
    INPUT_BINDING_METHOD(__set_gamepad_button)
    INPUT_BINDING_METHOD(__set_mouse_button)
    INPUT_BINDING_METHOD(__set_mouse_wheel_down)
    INPUT_BINDING_METHOD(__set_mouse_wheel_up)
    INPUT_BINDING_METHOD(__set_virtual_button)
    INPUT_BINDING_METHOD(__set_label)
    INPUT_BINDING_METHOD(__get_source_type)
#undef INPUT_BINDING_METHOD
    ZSC_LINE(30);
    zsc_Method___input_class_binding___set_empty(self_ptr, other_ptr, result, 0, nullptr);
    RValue_SetUndefined(&result);
}

INPUT_METHOD(__input_class_binding, __set_empty) {
    ZSC_LINE(35);
    self(vtype) = undefined();
    self(vvalue) = undefined();
    self(vaxis_negative) = undefined();
    self(v__label) = ZSC_STR("empty binding");
    self(v__gamepad_index) = undefined();
    self(v__gamepad_description) = undefined();
    self(v__android_lowercase) = undefined();
    self(v__threshold_min) = undefined();
    self(v__threshold_max) = undefined();
    result = Self();
}

// The label, then the gamepad it is tied to, then its own thresholds.
INPUT_METHOD(__input_class_binding, toString) {
    ZSC_LINE(50);
    const RValue index = self(v__gamepad_index).get();
    const RValue description = self(v__gamepad_description).get();
    const RValue minimum = self(v__threshold_min).get();
    const RValue maximum = self(v__threshold_max).get();
    RValue string = text(self(v__label).get());
    if (index.Kind() != KIND_UNDEFINED) {
        ZSC_LINE(53);
        string = string + ZSC_STR(", gamepad=") + text(index);
        if (description.Kind() != KIND_UNDEFINED) string = string + ZSC_STR(" \"") + text(description) + ZSC_STR("\"");
    } else if (description.Kind() != KIND_UNDEFINED) {
        ZSC_LINE(58);
        string = string + ZSC_STR(", gamepad=\"") + text(description) + ZSC_STR("\"");
    }
    if (minimum.Kind() != KIND_UNDEFINED || maximum.Kind() != KIND_UNDEFINED) {
        ZSC_LINE(62);
        string = string + ZSC_STR(", threshold=") + text(minimum) + ZSC_STR("->") + text(maximum);
    }
    result = string;
}

// The source that delivers this kind of binding: the keyboard, mouse or touch source, or the
// whole array of gamepad sources.
INPUT_METHOD(__input_class_binding, __source_type_get) {
    const RValue _global = self(v__global).get();
    const RValue type = self(vtype).get();
    ZSC_LINE(70);
    if (type == ZSC_STR("key")) {
        result = on(_global, v__source_keyboard).get();
    } else if (type == ZSC_STR("mouse button") || type == ZSC_STR("mouse wheel up") ||
               type == ZSC_STR("mouse wheel down")) {
        result = on(_global, v__source_mouse).get();
    } else if (type == ZSC_STR("virtual button")) {
        result = on(_global, v__source_touch).get();
    } else if (type == ZSC_STR("gamepad button") || type == ZSC_STR("gamepad axis")) {
        result = on(_global, v__source_gamepad).get();
    } else if (type.Kind() == KIND_UNDEFINED) {
        ZSC_LINE(82);
        script(zsc_Script___input_trace, ZSC_STR("Warning! Binding type has not been defined"));
        result = undefined();
    } else {
        ZSC_LINE(86);
        script(zsc_Script___input_error, ZSC_STR("Unhandled binding type \""), type, ZSC_STR("\""));
    }
}

// Ties the binding to a connected gamepad; any other slot changes nothing.
INPUT_METHOD(__input_class_binding, __gamepad_set) {
    const RValue& gamepad = arg(0);
    ZSC_LINE(92);
    if (truth(script(zsc_Script_input_gamepad_is_connected, gamepad))) {
        self(v__gamepad_index) = gamepad;
        self(v__gamepad_description) = call(f_gamepad_get_description, gamepad);
    }
    result = Self();
}

INPUT_METHOD(__input_class_binding, __gamepad_get) {
    ZSC_LINE(100);
    result = self(v__gamepad_index).get();
}

INPUT_METHOD(__input_class_binding, __threshold_set) {
    ZSC_LINE(104);
    self(v__threshold_min) = arg(0);
    self(v__threshold_max) = arg(1);
    result = Self();
}

INPUT_METHOD(__input_class_binding, __threshold_get) {
    ZSC_LINE(110);
    result = NewStruct({{vmini, self(v__threshold_min).get()}, {vmaxi, self(v__threshold_max).get()}});
}

// The export record: each defined member under its key, in a fixed order.
INPUT_METHOD(__input_class_binding, __export) {
    ZSC_LINE(115);
    const RValue record = NewStruct();
    const struct {
        const VariableRecord& member;
        const VariableRecord& key;
    } kExported[] = {{vtype, vtype},
                     {vvalue, vvalue},
                     {vaxis_negative, vaxis_negative},
                     {v__gamepad_description, vgamepad_description},
                     {v__threshold_min, vthreshold_min},
                     {v__threshold_max, vthreshold_max}};
    for (const auto& e : kExported) {
        const RValue v = self(e.member).get();
        if (v.Kind() != KIND_UNDEFINED) on(record, e.key) = v;
    }
    result = record;
}

// Loads the binding from an export record. A record that is no struct clears the binding; one
// that lacks what its kind needs raises and leaves the binding as it was.
INPUT_METHOD(__input_class_binding, __import) {
    const RValue _global = self(v__global).get();
    RValue data = arg(0);
    ZSC_LINE(140);
    if (!truth(call(f_is_struct, data))) {
        script(zsc_Script___input_trace, ZSC_STR("Warning! Could not import binding, clearing this binding (typeof="),
               call(f_typeof, data), ZSC_STR(")"));
        data = NewStruct();
    }
    ZSC_LINE(146);
    if (call(f_variable_struct_names_count, data) == RValue(0)) {
        zsc_Method___input_class_binding___set_empty(self_ptr, other_ptr, result, 0, nullptr);
        result = undefined();
        return;
    }
    const auto has = [&](const char* key) { return truth(call(f_variable_struct_exists, data, str(key))); };
    const auto get = [&](const char* key) { return call(f_variable_struct_get, data, str(key)); };

    ZSC_LINE(152);
    if (!has("type")) script(zsc_Script___input_error, ZSC_STR("Binding \"type\" not found; binding is corrupted"));
    const RValue type = get("type");
    if (!has("value") && !(type == ZSC_STR("mouse wheel up") || type == ZSC_STR("mouse wheel down") ||
                           type == ZSC_STR("virtual button")))
        script(zsc_Script___input_error, ZSC_STR("Binding \"value\" not found; binding is corrupted"));
    if (type == ZSC_STR("gamepad axis") && !has("axis_negative"))
        script(zsc_Script___input_error, ZSC_STR("Binding \"axis_negative\" not found; binding is corrupted"));

    ZSC_LINE(162);
    RValue value = get("value");
    if (type == ZSC_STR("gamepad axis") || type == ZSC_STR("gamepad button")) {
        for (double legacy = kLegacyGamepadFirst; legacy <= kLegacyGamepadLast; ++legacy) {
            if (value == RValue(legacy)) {
                value = value + RValue(100);
                script(zsc_Script___input_trace,
                       ZSC_STR("Warning! Legacy gamepad constant found, updating value (= "), value, ZSC_STR(")"));
                break;
            }
        }
    }

    ZSC_LINE(174);
    self(vtype) = type;
    self(vvalue) = value;
    // JSON text brings the direction of an axis as 1 or 0: it is kept as the bool it was exported from.
    const RValue negative = get("axis_negative");
    self(vaxis_negative) = IsNumberKind(negative) ? RValue(truth(negative)) : negative;
    self(v__gamepad_description) = get("gamepad_description");
    self(v__threshold_min) = get("threshold_min");
    self(v__threshold_max) = get("threshold_max");

    // A description finds the slot of the gamepad that reported it.
    ZSC_LINE(182);
    const RValue description = self(v__gamepad_description).get();
    if (description.Kind() != KIND_UNDEFINED) {
        const RValue gamepads = on(_global, v__gamepads).get();
        const RValue count = call(f_array_length, gamepads);
        for (int i = 0; RValue(i) < count; ++i) {
            const RValue gamepad = on(_global, v__gamepads, i).get();
            if (truth(call(f_is_struct, gamepad)) && on(gamepad, vdescription).get() == description) {
                self(v__gamepad_index) = i;
                break;
            }
        }
    }

    ZSC_LINE(195);
    callMember(Self(), v__set_android_lowercase);
    callMember(Self(), v__set_label);
    result = undefined();
}

// On Android a letter key is stored as its upper case and its lower case drives it too; both line
// endings drive a return-key binding. Nothing elsewhere.
INPUT_METHOD(__input_class_binding, __set_android_lowercase) {
    ZSC_LINE(202);
    if (global(v_os_type) == RValue(4) && self(vtype) == ZSC_STR("key")) {
        self(vvalue) = call(f_ord, call(f_string_upper, call(f_chr, self(vvalue).get())));
        const RValue lower = call(f_ord, call(f_string_lower, call(f_chr, self(vvalue).get())));
        self(v__android_lowercase) = lower != self(vvalue).get() ? lower : undefined();
        if (self(vvalue) == RValue(10) || self(vvalue) == RValue(13)) {
            self(vvalue) = 10;
            self(v__android_lowercase) = 13;
        }
    }
    result = undefined();
}

// A new binding holding this one's members, the label copied as it is.
INPUT_METHOD(__input_class_binding, __duplicate) {
    ZSC_LINE(215);
    const RValue copy = construct(global(g___input_class_binding));
    for (const VariableRecord* member : {&vtype, &vvalue, &vaxis_negative, &v__label, &v__gamepad_index,
                                         &v__gamepad_description, &v__android_lowercase, &v__threshold_min,
                                         &v__threshold_max})
        on(copy, *member) = self(*member).get();
    result = copy;
}

// A key binding: a string names the key of its first character's upper case; unless `raw`, the
// code is adjusted to the platform's key codes.
INPUT_METHOD(__input_class_binding, __set_key) {
    RValue key = arg(0);
    const bool raw = truth(arg(1));
    const RValue os = global(v_os_type).get();
    ZSC_LINE(227);
    if (truth(call(f_is_string, key))) key = call(f_ord, call(f_string_upper, key));
    if (!raw) {
        ZSC_LINE(230);
        if (IsOs(os, {21, 6, 1})) {
            if (key == RValue(122)) {
                key = 128;
            } else if (key == RValue(123)) {
                key = 129;
            }
        }
        if (!IsOs(os, {0, 1, 6, 21, 24})) {
            ZSC_LINE(238);
            static constexpr double kPunctuation[][2] = {{188, 44}, {189, 45}, {190, 46}, {191, 47}, {186, 59},
                                                         {187, 61}, {219, 91}, {220, 92}, {221, 93}, {192, 96}};
            for (const auto& p : kPunctuation) {
                if (key == RValue(p[0])) {
                    key = p[1];
                    break;
                }
            }
        }
    }
    ZSC_LINE(248);
    self(vtype) = ZSC_STR("key");
    self(vvalue) = key;
    callMember(Self(), v__set_android_lowercase);
    result = Relabelled(*this);
}

INPUT_METHOD(__input_class_binding, __set_gamepad_axis) {
    ZSC_LINE(256);
    self(vtype) = ZSC_STR("gamepad axis");
    self(vvalue) = arg(0);
    self(vaxis_negative) = arg(1);
    result = Relabelled(*this);
}

INPUT_METHOD(__input_class_binding, __set_gamepad_button) {
    ZSC_LINE(264);
    self(vtype) = ZSC_STR("gamepad button");
    self(vvalue) = arg(0);
    result = Relabelled(*this);
}

INPUT_METHOD(__input_class_binding, __set_mouse_button) {
    const RValue& button = arg(0);
    ZSC_LINE(272);
    if (button == RValue(0))
        script(zsc_Script___input_error, ZSC_STR("Cannot use mb_none as a mouse button binding\nInstead please use "
                                                 "mb_any and then invert the result"));
    self(vtype) = ZSC_STR("mouse button");
    self(vvalue) = button;
    result = Relabelled(*this);
}

INPUT_METHOD(__input_class_binding, __set_mouse_wheel_down) {
    ZSC_LINE(282);
    self(vtype) = ZSC_STR("mouse wheel down");
    result = Relabelled(*this);
}

INPUT_METHOD(__input_class_binding, __set_mouse_wheel_up) {
    ZSC_LINE(288);
    self(vtype) = ZSC_STR("mouse wheel up");
    result = Relabelled(*this);
}

INPUT_METHOD(__input_class_binding, __set_virtual_button) {
    ZSC_LINE(294);
    self(vtype) = ZSC_STR("virtual button");
    result = Relabelled(*this);
}

// A given label is kept; without one the canonical label of the type, value and axis half.
INPUT_METHOD(__input_class_binding, __set_label) {
    const RValue& label = arg(0);
    ZSC_LINE(301);
    if (label.Kind() != KIND_UNDEFINED && label.Kind() != KIND_UNSET) {
        self(v__label) = label;
    } else {
        self(v__label) = script(zsc_Script___input_binding_get_label, self(vtype).get(), self(vvalue).get(),
                                self(vaxis_negative).get());
    }
    result = Self();
}

// The kind of source of this kind of binding, or undefined for an empty binding.
INPUT_METHOD(__input_class_binding, __get_source_type) {
    const RValue type = self(vtype).get();
    ZSC_LINE(312);
    if (type == ZSC_STR("key")) {
        result = RValue(__INPUT_SOURCE_KIND::KEYBOARD);
    } else if (type == ZSC_STR("mouse button") || type == ZSC_STR("mouse wheel up") ||
               type == ZSC_STR("mouse wheel down")) {
        result = RValue(__INPUT_SOURCE_KIND::MOUSE);
    } else if (type == ZSC_STR("gamepad button") || type == ZSC_STR("gamepad axis")) {
        result = RValue(__INPUT_SOURCE_KIND::GAMEPAD);
    } else if (type == ZSC_STR("virtual button")) {
        result = RValue(__INPUT_SOURCE_KIND::TOUCH);
    } else if (type.Kind() == KIND_UNDEFINED) {
        result = undefined();
    } else {
        ZSC_LINE(325);
        script(zsc_Script___input_error, ZSC_STR("Binding type \""), type, ZSC_STR("\" not recognised"));
    }
}

INPUT_SCRIPT_FILE(__input_binding_class)
