// The public makers of bindings, and the two queries that tell a binding and its source. Every
// maker starts the library first, so a binding is never made before the library exists.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_VARIABLE(g___input_class_binding);

namespace {

// new __input_class_binding()
RValue NewBinding(const Frame& f) { return f.construct(f.global(g___input_class_binding).get()); }

}  // namespace

// return (new __input_class_binding()).__set_key(_key, false);
INPUT_FUNCTION(input_binding_key) {
    ZSC_LINE(3);
    script(zsc_Script___input_initialize);
    ZSC_LINE(4);
    result = callMember(NewBinding(*this), v__set_key, arg(0), false);
}

INPUT_FUNCTION(input_binding_mouse_button) {
    ZSC_LINE(9);
    script(zsc_Script___input_initialize);
    ZSC_LINE(10);
    result = callMember(NewBinding(*this), v__set_mouse_button, arg(0));
}

INPUT_FUNCTION(input_binding_mouse_wheel_up) {
    ZSC_LINE(15);
    script(zsc_Script___input_initialize);
    ZSC_LINE(16);
    result = callMember(NewBinding(*this), v__set_mouse_wheel_up);
}

INPUT_FUNCTION(input_binding_mouse_wheel_down) {
    ZSC_LINE(21);
    script(zsc_Script___input_initialize);
    ZSC_LINE(22);
    result = callMember(NewBinding(*this), v__set_mouse_wheel_down);
}

// The touchpad click stands in for the select button on the two platforms whose pads have no
// select button of their own.
INPUT_FUNCTION(input_binding_gamepad_button) {
    ZSC_LINE(27);
    script(zsc_Script___input_initialize);
    RValue button = arg(0);
    const RValue os = global(v_os_type).get();
    ZSC_LINE(30);
    if ((os == RValue(14) || os == RValue(22)) && button == RValue(gp_touchpad)) button = gp_select;
    ZSC_LINE(32);
    result = callMember(NewBinding(*this), v__set_gamepad_button, button);
}

INPUT_FUNCTION(input_binding_gamepad_axis) {
    ZSC_LINE(37);
    script(zsc_Script___input_initialize);
    ZSC_LINE(38);
    result = callMember(NewBinding(*this), v__set_gamepad_axis, arg(0), arg(1));
}

INPUT_FUNCTION(input_binding_empty) {
    ZSC_LINE(43);
    script(zsc_Script___input_initialize);
    ZSC_LINE(44);
    result = NewBinding(*this);
}

// Whether the value is a struct made by the binding constructor: by is_instanceof where the
// runtime has it, else by the constructor's name.
INPUT_FUNCTION(input_value_is_binding) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue& value = arg(0);
    ZSC_LINE(51);
    if (truth(on(statics(v_global), v__use_is_instanceof))) {
        result = truth(call(f_is_struct, value)) &&
                 truth(call(f_is_instanceof, value, global(g___input_class_binding).get()));
    } else {
        result = truth(call(f_is_struct, value)) && call(f_instanceof, value) == ZSC_STR("__input_class_binding");
    }
}

INPUT_FUNCTION(input_binding_get_source_type) {
    const RValue& binding = arg(0);
    ZSC_LINE(61);
    if (!truth(script(zsc_Script_input_value_is_binding, binding))) {
        result = undefined();
        return;
    }
    ZSC_LINE(62);
    result = callMember(binding, v__source_type_get);
}

INPUT_SCRIPT_FILE(__input_binding_makers)
