// The variable records of players, sources and cursors, of the gamepad and vibration-event members
// they reach, and of the built-ins and built-in variables they call besides those of input_lib.h
// and input_binding_vars.h; each `v<member>` names the member `<member>`.
#pragma once

#include "input/global_fields.h"
#include "input/input_binding_vars.h"
#include "runtime/zsc.h"

// Turns three name lists into variable and function records through a macro passed in as X. Here
// each list is expanded with a declaring macro, and input_player_vars.cpp expands the same lists
// with a defining one, so the two sides cannot drift apart. At and SameObject sit on top as small
// helpers for values, and the script declarations follow outside the namespace. A name added to a
// list therefore gets both its declaration and its definition, while a repeated name would be
// defined twice. Notes inside a list must be block comments, because a line comment would swallow
// the lines joined by the backslashes.
#define INPUT_PLAYER_MEMBERS(X)                                                                            \
    /* player fields */                                                                                   \
    X(__index) X(__source_array) X(__chord_state_dict) X(__verb_group_state_dict) X(__vibration_paused)     \
    X(__vibration_strength) X(__vibration_event_array) X(__vibration_overflow) X(__trigger_effect_paused)   \
    X(__trigger_effect_strength) X(__trigger_intercepted_left) X(__trigger_intercepted_right)                \
    X(__trigger_effect_left) X(__trigger_effect_right) X(__color) X(__rebind_state) X(__rebind_start_time)  \
    X(__rebind_success_callback) X(__rebind_failure_callback) X(__rebind_source_filter)                     \
    X(__rebind_ignore_struct) X(__rebind_allow_struct) X(__axis_thresholds_dict) X(__profiles_dict)          \
    X(__profile_name) X(__ghost) X(__gamepad_type_override) X(__connected) X(__post_disconnection_tick)      \
    X(__cursor) X(__cursor_inverted) X(__mouse_enabled) X(__gyro_gamepad) X(__gyro_axis_x) X(__gyro_axis_y)  \
    X(__gyro_sensitivity_x) X(__gyro_sensitivity_y) X(__gyro_screen_width) X(__gyro_screen_height)           \
    X(__gyro_enabled) X(__mouse_enabled_set)                                                              \
    /* player methods */                                                                                  \
    X(__profile_create) X(__profile_destroy) X(__profile_exists) X(__profile_get_array) X(__profile_set)     \
    X(__profile_get) X(__profile_get_auto) X(__profile_set_auto) X(__profile_ensure)                         \
    X(__profile_reset_bindings) X(__sources_clear) X(__source_add) X(__source_remove) X(__source_contains)  \
    X(__source_get_gamepad) X(__sources_validate_binding) X(__binding_get) X(__binding_set)                 \
    X(__binding_remove) X(__binding_reset) X(__verb_ensure) X(__axis_threshold_set) X(__axis_threshold_get) \
    X(__verb_set_from_virtual) X(__reset) X(__vibration_add_event) X(__tick_vibration) X(__gyro_enabled_set) \
    X(__color_set) X(tick_basic_verbs) X(tick_chord_verbs) X(__binding_scan_failure) X(__verb_group_ensure) X(__trigger_effect_set) X(__trigger_effect_pause) X(__motion_data_get)                 \
    X(__add_chord) X(__verb_group_active) X(__verb_group_is_active) X(__verb_set)                          \
    X(__profile_export) X(__profile_import) X(__get_invalid_gamepad_bindings)                              \
    X(__tick_binding_scan) X(__binding_scan_success) X(__sources_any_input)                                 \
    /* sources */                                                                                         \
    X(__source) X(__gamepad) X(__name) X(__is_connected) X(__equal_to) X(__validate_binding) X(__scan_for_binding)                \
    /* gamepads and vibration events */                                                                   \
    X(mapping_zn_to_raw) X(raw_negative) X(xinput) X(hat_mask) X(hat_mask_negative)                  \
    X(__vibration_set) X(__force) X(__output_left) X(__output_right) X(__tick)                              \
    /* cursors */                                                                                         \
    X(__prev_x) X(__prev_y) X(__limit_l) X(__limit_t) X(__limit_r) X(__limit_b) X(__limit_x) X(__limit_y)    \
    X(__limit_radius) X(__limit_boundary_margin) X(__elastic_x) X(__elastic_y) X(__elastic_strength)        \
    X(__translation_active) X(__translation_start_x) X(__translation_start_y) X(__translation_start_time)   \
    X(__translation_end_x) X(__translation_end_y) X(__translation_end_time) X(__using_mouse) X(__speed)     \
    X(__coord_space)                                                                                      \
    /* global state */                                                                                    \
    X(__default_player)

// Built-in functions, each spelled exactly as the runtime knows it: the defining macro turns the
// entry into both an identifier and a string, so array_get yields f_array_get and "array_get". A
// misspelled entry that is used with the same misspelling still compiles, since the text is only a
// string to the compiler. Entries have no separators, as the macro passed in supplies its own
// semicolon.
#define INPUT_PLAYER_BUILTINS(X)                                                                           \
    X(display_get_width) X(display_get_height) X(display_get_gui_width) X(display_get_gui_height)           \
    X(window_get_width) X(window_get_height) X(camera_get_view_width) X(camera_get_view_height)             \
    X(variable_struct_get_names) X(gamepad_button_count) X(gamepad_axis_count) X(array_delete)         \
    X(array_get) X(array_set)

// These records take the prefix v_ where members take a bare v, so room_width becomes
// v_room_width, while the member xinput becomes vxinput and __index becomes v__index. The extra
// underscore keeps a built-in variable apart from a member of the same name.
#define INPUT_PLAYER_BUILTIN_VARIABLES(X) X(view_enabled) X(view_visible) X(view_camera) X(room_width) X(room_height)

namespace input {
// Has to be expanded inside namespace input, where the definitions are also made; elsewhere it
// would declare different entities. It is undefined right after use, whereas the list itself stays
// defined for the .cpp to expand again.
#define INPUT_DECLARE_BUILTIN(name) ZSC_DECLARE_FUNCTION(f_##name);
// Must come before At, whose body calls f_array_get, one of the records declared here.
INPUT_PLAYER_BUILTINS(INPUT_DECLARE_BUILTIN)
#undef INPUT_DECLARE_BUILTIN
#define INPUT_DECLARE_MEMBER(name) ZSC_DECLARE_VARIABLE(v##name);
INPUT_PLAYER_MEMBERS(INPUT_DECLARE_MEMBER)
#undef INPUT_DECLARE_MEMBER
#define INPUT_DECLARE_BUILTIN_VARIABLE(name) ZSC_DECLARE_VARIABLE(v_##name);
INPUT_PLAYER_BUILTIN_VARIABLES(INPUT_DECLARE_BUILTIN_VARIABLE)
#undef INPUT_DECLARE_BUILTIN_VARIABLE

// The two triggers.
constexpr double gp_shoulderlb = 32775;
constexpr double gp_shoulderrb = 32776;
// How many vibration events a player keeps waiting; beyond it the oldest is dropped.
constexpr int kVibrationQueueLimit = 256;

// Element i of an array value.
inline RValue At(const zsc::Frame& f, const RValue& array, int i) { return f.call(f_array_get, array, i); }

// Whether two values are the same struct (or the same array).
inline bool SameObject(const RValue& a, const RValue& b) {
    // The kinds are tested first, so == is reached only for two structs or two arrays. Equal plain
    // values do not count: 5 and 5 give false, and so do two undefined values or a struct and an
    // array.
    return a.Kind() == b.Kind() && (a.Kind() == KIND_OBJECT || a.Kind() == KIND_ARRAY) && a == b;
}
}  // namespace input

// The scripts are declared at global scope, after the namespace has closed, and one by one instead
// of through a list. input_player_vars.cpp defines nothing for them, so a new line here needs its
// definition made elsewhere.
ZSC_DECLARE_SCRIPT(__input_class_player);
ZSC_DECLARE_SCRIPT(__input_class_source);
ZSC_DECLARE_SCRIPT(__input_class_cursor);
ZSC_DECLARE_SCRIPT(__input_finalize_default_profiles);
ZSC_DECLARE_SCRIPT(__input_finalize_verb_groups);
ZSC_DECLARE_SCRIPT(input_system_reset);
ZSC_DECLARE_SCRIPT(input_player_reset);
ZSC_DECLARE_SCRIPT(__input_gamepad_reset_color);
ZSC_DECLARE_SCRIPT(__input_gamepad_stop_trigger_effects);
ZSC_DECLARE_SCRIPT(__input_player_apply_trigger_effects);
ZSC_DECLARE_SCRIPT(__input_axis_is_directional);
ZSC_DECLARE_SCRIPT(input_gamepad_constant_get_name);
ZSC_DECLARE_SCRIPT(__input_key_is_ignored);
