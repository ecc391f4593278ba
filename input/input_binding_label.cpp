// The canonical label of a binding: a short English name of the physical input, without any
// device brand. Icons are looked up by it and bindings carry it as their name.
#include "input/gamepad_inputs.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

namespace {

struct Label {
    double value;
    const char* label;
};

constexpr Label kMouseLabels[] = {
    {1, "mouse button left"}, {2, "mouse button right"}, {3, "mouse button middle"},
    {4, "mouse button back"}, {5, "mouse button forward"},
};

// The label a table gives the value, or null.
template <size_t N>
const char* LabelOf(const Label (&labels)[N], const RValue& value) {
    for (const Label& l : labels)
        if (value == RValue(l.value)) return l.label;
    return nullptr;
}

}  // namespace

// function __input_binding_get_label(_type, _value, _axis_negative)
INPUT_FUNCTION(__input_binding_get_label) {
    const RValue& _type = arg(0);
    const RValue& _value = arg(1);
    // The axis half is read only for the stick axes.
    const auto _axis_negative = [&] { return truth(arg(2)); };
    const RValue os = global(v_os_type).get();

    ZSC_LINE(3);
    if ((os == RValue(3) || os == RValue(4) || os == RValue(20)) && _type == ZSC_STR("mouse button") &&
        _value == RValue(1)) {
        result = ZSC_STR("touchscreen press");
        return;
    }

    ZSC_LINE(9);
    if (_type == ZSC_STR("key")) {
        result = script(zsc_Script___input_key_get_name, _value);
        return;
    }
    if (_type == ZSC_STR("mouse button")) {
        ZSC_LINE(14);
        const char* label = LabelOf(kMouseLabels, _value);
        result = label ? str(label) : ZSC_STR("mouse button unknown");
        return;
    }
    if (_type == ZSC_STR("mouse wheel up")) {
        result = ZSC_STR("mouse wheel up");
        return;
    }
    if (_type == ZSC_STR("mouse wheel down")) {
        result = ZSC_STR("mouse wheel down");
        return;
    }
    if (_type == ZSC_STR("gamepad button") || _type == ZSC_STR("gamepad axis")) {
        ZSC_LINE(30);
        if (_value == RValue(32777) && (os == RValue(14) || os == RValue(22))) {
            result = ZSC_STR("gamepad touchpad click");
            return;
        }
        // A stick axis names a direction by its half.
        for (const GamepadInput& g : kGamepadInputs) {
            if (_value == RValue(g.value)) {
                result = str(g.negativeLabel && _axis_negative() ? g.negativeLabel : g.label);
                return;
            }
        }
        result = ZSC_STR("gamepad input unknown");
        return;
    }
    if (_type == ZSC_STR("virtual button")) {
        result = ZSC_STR("virtual button");
        return;
    }
    ZSC_LINE(50);
    result = ZSC_STR("binding unknown");
}

INPUT_SCRIPT_FILE(__input_binding_label)
