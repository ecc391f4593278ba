// The variable records of the members of bindings, verb states and virtual buttons, of the
// default profiles' names, and of the player members the verbs reach; each `v<member>` names the
// member `<member>` (so `v__label` is `__label`, `vtype` is `type`).
#pragma once

#include "input/global_fields.h"
#include "runtime/zsc.h"

#define INPUT_BINDING_MEMBERS(X)                                                                             \
    /* bindings and their export records */                                                                 \
    X(type) X(value) X(axis_negative) X(__label) X(__gamepad_index) X(__gamepad_description)                  \
    X(__android_lowercase) X(__threshold_min) X(__threshold_max) X(mini) X(maxi) X(gamepad_description)       \
    X(threshold_min) X(threshold_max) X(description) X(__global)                                              \
    X(__set_empty) X(toString) X(__source_type_get) X(__gamepad_set) X(__gamepad_get) X(__threshold_set)       \
    X(__threshold_get) X(__export) X(__import) X(__set_android_lowercase) X(__duplicate) X(__set_key)          \
    X(__set_gamepad_axis) X(__set_gamepad_button) X(__set_mouse_button) X(__set_mouse_wheel_down)              \
    X(__set_mouse_wheel_up) X(__set_virtual_button) X(__set_label) X(__get_source_type)                       \
    /* verb states, and the members of their player */                                                      \
    X(name) X(__player) X(__inactive) X(__group_inactive) X(__consumed) X(previous_value)                     \
    X(previous_raw_analogue) X(raw) X(analogue) X(raw_analogue) X(min_threshold) X(max_threshold)             \
    X(force_value) X(force_analogue) X(previous_held) X(press) X(held) X(release) X(press_time) X(held_time)  \
    X(release_time) X(double_press) X(double_held) X(double_release) X(double_press_time) X(double_held_time) \
    X(double_release_time) X(long_press) X(long_held) X(long_release) X(long_press_time) X(long_held_time)    \
    X(long_release_time) X(__quick_press) X(__quick_press_time) X(__toggle_prev_value) X(__toggle_value)      \
    X(__toggle_state) X(__raw_history_array) X(__virtual_value) X(__virtual_raw_value) X(__virtual_analogue)  \
    X(__clear) X(tick) X(__verb_state_dict) X(__last_input_time)                                              \
    /* virtual buttons */                                                                                   \
    X(__destroyed) X(__background) X(__circular) X(__left) X(__top) X(__right) X(__bottom) X(__width)         \
    X(__height) X(__x) X(__y) X(__radius) X(__start_x) X(__start_y) X(__type) X(__verb_click) X(__verb_left)  \
    X(__verb_right) X(__verb_up) X(__verb_down) X(__release_behavior) X(__active) X(__priority) X(__follow)    \
    X(__record_history) X(__first_touch_only) X(__touch_device) X(__pressed) X(__held) X(__released)          \
    X(__normalized_x) X(__normalized_y) X(__touch_x) X(__touch_y) X(__touch_start_x) X(__touch_start_y)       \
    X(__history_array) X(__captured_this_frame) X(__set_as_background)                                        \
    /* the default profiles and their verbs */                                                              \
    X(keyboard_and_mouse) X(gamepad) X(touch) X(up) X(down) X(left) X(right) X(jump) X(attack) X(menu) X(use)   \
    X(hint) X(accept) X(cancel) X(action) X(special) X(pause)

// The built-ins the bindings, verbs and virtual buttons call besides those of input_lib.h.
#define INPUT_BINDING_BUILTINS(X)                                                                            \
    X(is_struct) X(is_array) X(is_instanceof) X(instanceof) X(typeof) X(string_lower) X(game_get_speed)       \
    X(gamepad_is_connected) X(gamepad_get_description) X(array_insert) X(array_resize) X(array_length)        \
    X(array_push) X(variable_struct_names_count)

namespace input {
#define INPUT_DECLARE_BUILTIN(name) ZSC_DECLARE_FUNCTION(f_##name);
INPUT_BINDING_BUILTINS(INPUT_DECLARE_BUILTIN)
#undef INPUT_DECLARE_BUILTIN
#define INPUT_DECLARE_MEMBER(name) ZSC_DECLARE_VARIABLE(v##name);
INPUT_BINDING_MEMBERS(INPUT_DECLARE_MEMBER)
#undef INPUT_DECLARE_MEMBER
}  // namespace input
