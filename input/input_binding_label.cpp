// The canonical label of a binding: a short English name of the physical input, without any
// device brand. Icons are looked up by it and bindings carry it as their name.
#include "input/input_binding_vars.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

namespace {

struct Label {
    double value;
    const char* label;
};

// Gamepad buttons and axes share one table; the four stick axes name a direction by their half.
constexpr Label kGamepadLabels[] = {
    {32769, "gamepad face south"},     {32770, "gamepad face east"},          {32771, "gamepad face west"},
    {32772, "gamepad face north"},     {32773, "gamepad shoulder l"},         {32774, "gamepad shoulder r"},
    {32775, "gamepad trigger l"},      {32776, "gamepad trigger r"},          {32777, "gamepad select"},
    {32778, "gamepad start"},          {32779, "gamepad thumbstick l click"}, {32780, "gamepad thumbstick r click"},
    {32781, "gamepad dpad up"},        {32782, "gamepad dpad down"},          {32783, "gamepad dpad left"},
    {32784, "gamepad dpad right"},     {32889, "gamepad guide"},              {32890, "gamepad misc 1"},
    {32891, "gamepad touchpad click"}, {32892, "gamepad paddle 1"},           {32893, "gamepad paddle 2"},
    {32894, "gamepad paddle 3"},       {32895, "gamepad paddle 4"},
};

struct AxisLabel {
    double value;
    const char* negative;
    const char* positive;
};
constexpr AxisLabel kAxisLabels[] = {
    {32785, "gamepad thumbstick l left", "gamepad thumbstick l right"},
    {32786, "gamepad thumbstick l up", "gamepad thumbstick l down"},
    {32787, "gamepad thumbstick r left", "gamepad thumbstick r right"},
    {32788, "gamepad thumbstick r up", "gamepad thumbstick r down"},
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
        if (const char* label = LabelOf(kGamepadLabels, _value)) {
            result = str(label);
            return;
        }
        for (const AxisLabel& a : kAxisLabels) {
            if (_value == RValue(a.value)) {
                result = str(_axis_negative() ? a.negative : a.positive);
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

// The script file's top level: binds the function's name.
ZSC_GLOBAL_SCRIPT(__input_binding_label) {
    BindFileFunctions(*this);
}
