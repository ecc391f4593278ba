// On-screen virtual buttons: the object every virtual button is made from, the function that
// creates one, the binding that marks a verb as driven by virtual buttons, and the switch of the
// player that owns touch input.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_VARIABLE(g___input_class_binding);

ZSC_DEFINE_GLOBAL(g___input_class_virtual, "__input_class_virtual");
ZSC_DEFINE_GLOBAL(g_input_virtual_create, "input_virtual_create");
ZSC_DEFINE_GLOBAL(g_input_binding_virtual_button, "input_binding_virtual_button");
ZSC_DEFINE_GLOBAL(g___input_virtual_player_set, "__input_virtual_player_set");

INPUT_DECLARE_METHOD(__input_class_virtual, __set_as_background);

// function __input_class_virtual() constructor: appends itself to the list of virtual buttons,
// whose order is then settled again before the next capture.
ZSC_CONSTRUCTOR(__input_class_virtual) {
    ZSC_LINE(2);
    ZSC_STATIC(v__global, script(zsc_Script___input_global));
    ZSC_STATIC(v__set_as_background, method(zsc_Method___input_class_virtual___set_as_background, false));
    const RValue _global = statics(v__global).get();

    ZSC_LINE(8);
    call(f_array_push, on(_global, v__virtual_array).get(), ObjectValue(self_ptr));
    on(_global, v__virtual_order_dirty) = true;

    ZSC_LINE(12);
    self(v__destroyed) = false;
    self(v__background) = false;
    self(v__circular) = undefined();
    self(v__left) = undefined();
    self(v__top) = undefined();
    self(v__right) = undefined();
    self(v__bottom) = undefined();
    self(v__width) = undefined();
    self(v__height) = undefined();
    self(v__x) = undefined();
    self(v__y) = undefined();
    self(v__radius) = undefined();
    self(v__start_x) = undefined();
    self(v__start_y) = undefined();
    self(v__type) = RValue(INPUT_VIRTUAL_KIND::BUTTON);
    self(v__verb_click) = undefined();
    self(v__verb_left) = undefined();
    self(v__verb_right) = undefined();
    self(v__verb_up) = undefined();
    self(v__verb_down) = undefined();
    self(v__threshold_min) = INPUT_VIRTUAL_BUTTON_MIN_THRESHOLD;
    self(v__threshold_max) = INPUT_VIRTUAL_BUTTON_MAX_THRESHOLD;
    self(v__release_behavior) = RValue(INPUT_VIRTUAL_ON_RELEASE::KEEP);
    self(v__active) = true;
    self(v__priority) = 0;
    self(v__follow) = false;
    self(v__record_history) = false;
    self(v__first_touch_only) = false;
    self(v__touch_device) = undefined();
    self(v__pressed) = false;
    self(v__held) = false;
    self(v__released) = false;
    self(v__normalized_x) = 0;
    self(v__normalized_y) = 0;
    self(v__touch_x) = undefined();
    self(v__touch_y) = undefined();
    self(v__touch_start_x) = undefined();
    self(v__touch_start_y) = undefined();
    self(v__history_array) = undefined();
    self(v__captured_this_frame) = false;
}

// The library's background button: shape and kind methods leave it as it is.
INPUT_METHOD(__input_class_virtual, __set_as_background) {
    ZSC_LINE(60);
    self(v__background) = true;
    result = Self();
}

// return new __input_class_virtual(); the library exists already (its start-up makes the first).
ZSC_SCRIPT(input_virtual_create) {
    ZSC_LINE(66);
    result = construct(global(g___input_class_virtual).get());
}

// A binding of the virtual-button kind, tied to no button yet.
ZSC_SCRIPT(input_binding_virtual_button) {
    ZSC_LINE(71);
    script(zsc_Script___input_initialize);
    ZSC_LINE(72);
    result = callMember(construct(global(g___input_class_binding).get()), v__set_virtual_button);
}

// Hands touch input to another player (or to none).
ZSC_SCRIPT(__input_virtual_player_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& _player = arg(0);
    ZSC_LINE(79);
    if (on(_global, v__touch_player) == _player) return;
    ZSC_LINE(81);
    on(_global, v__touch_player) = _player;
}

// The script file's top level: binds the functions' names.
ZSC_GLOBAL_SCRIPT(__input_virtual) {
    global(g___input_class_virtual) = method(zsc_Script___input_class_virtual, false);
    global(g_input_virtual_create) = method(zsc_Script_input_virtual_create);
    global(g_input_binding_virtual_button) = method(zsc_Script_input_binding_virtual_button);
    global(g___input_virtual_player_set) = method(zsc_Script___input_virtual_player_set);
}
