// The gamepad layer of the library: one gamepad struct per connected slot, with its identity,
// type, blacklist decision and mapping entries, and the records of the members, built-ins and
// Steamworks names its files share. Each `m_<member>` names the member `<member>`.
#pragma once

#include "runtime/zsc.h"

#define INPUT_GAMEPAD_MEMBERS(X)                                                                          \
    /* the gamepad struct */                                                                              \
    X(index) X(description) X(guid) X(xinput) X(raw_type) X(simple_type) X(sdl2_definition) X(guessed_type)   \
    X(blacklisted) X(scale_trigger) X(test_trigger) X(vendor) X(product) X(custom_mapping)                  \
    X(mac_cleared_mapping) X(button_count) X(axis_count) X(hat_count) X(__steam_handle_index)                \
    X(__steam_handle) X(__vibration_support) X(__vibration_scale) X(__vibration_left) X(__vibration_right)   \
    X(__vibration_received_this_frame) X(__led_pattern) X(__motion) X(mapping_zn_to_raw)                     \
    X(mapping_raw_to_zn) X(mapping_array) X(__connection_time) X(__scan_start_time) X(__engine_values)       \
    X(__engine_deltas) X(__global)                                                                        \
    /* its methods */                                                                                     \
    X(discover) X(get_held) X(get_pressed) X(get_released) X(get_value) X(get_delta) X(is_axis)              \
    X(set_mapping) X(tick) X(virtual_set) X(led_set) X(__color_set) X(__vibration_set)                       \
    X(__trigger_effect_apply)                                                                             \
    /* a mapping entry */                                                                                 \
    X(zn) X(raw) X(type) X(sdl_name) X(invert) X(clamp_negative) X(clamp_positive) X(reverse)                 \
    X(limited_range) X(extended_range) X(hat_mask) X(scale) X(raw_negative) X(raw_positive)                  \
    X(hat_mask_negative) X(hat_mask_positive) X(positive_clamp_negative) X(positive_clamp_positive)          \
    X(negative_clamp_negative) X(negative_clamp_positive) X(held_previous) X(value) X(held) X(press)         \
    X(release) X(__value_previous) X(__value_delta)                                                       \
    /* the GUID parser's result, light patterns, trigger effects and commands */                          \
    X(pattern) X(layout) X(__mode_name) X(__mode) X(__params) X(__apply_ps5) X(strength) X(amplitude)       \
    X(command) X(command_data) X(mode) X(trigger_mask)                                                    \
    /* the blacklist file's filters */                                                                    \
    X(windows) X(macos) X(android) X(linux)                                                               \
    /* the player's motion reading */                                                                     \
    X(__gyro_gamepad) X(__mixed_motion) X(acceleration_x) X(acceleration_y) X(acceleration_z)               \
    X(angular_velocity_x) X(angular_velocity_y) X(angular_velocity_z) X(__motion_data_get) X(__tick)                  \
    X(__source_get_gamepad) X(__source_contains) X(__source_remove) X(__source_add) X(__source_mode)        \
    X(__source_gamepad) X(__players) X(__gamepads) X(__sdl2_database) X(by_guid) X(by_vendor_product)        \
    X(by_description) X(__raw_type_dictionary) X(__simple_type_lookup) X(__blacklist_dictionary)             \
    X(__ignore_gamepad_types) X(__on_steam_deck) X(__window_focus) X(__cleared) X(__using_steamworks)         \
    X(__on_wine) X(__steam_trigger_mode) X(__steam_type_to_name) X(__steam_type_to_raw)                      \
    X(__gamepad_led_pattern_dict) X(__vibration_allowed_on_platform) X(__gamepad_motion_support)             \
    X(__sdl2_look_up_table) X(__frame) X(__gamepads_status) X(ps5) X(xbox_360)

#define INPUT_GAMEPAD_BUILTINS(X)                                                                          \
    X(gamepad_get_device_count) X(gamepad_is_connected) X(gamepad_get_description) X(gamepad_get_guid)       \
    X(gamepad_button_count) X(gamepad_axis_count) X(gamepad_hat_count) X(gamepad_button_check)              \
    X(gamepad_button_check_pressed) X(gamepad_button_check_released) X(gamepad_axis_value)                   \
    X(gamepad_hat_value) X(gamepad_set_axis_deadzone) X(gamepad_get_mapping) X(gamepad_test_mapping)         \
    X(gamepad_remove_mapping) X(gamepad_set_vibration) X(gamepad_set_color) X(ps4_gamepad_reset_color)       \
    X(ps5_gamepad_reset_color) X(ps5_gamepad_set_vibration_mode) X(switch_controller_vibrate_hd)             \
    X(string_lower) X(string_copy) X(string_pos) X(string_replace_all) X(variable_struct_get)                 \
    X(variable_struct_set) X(variable_struct_exists) X(variable_struct_get_names) X(is_struct) X(is_array)    \
    X(is_numeric) X(array_length) X(array_push) X(array_get) X(array_set) X(array_resize)                     \
    X(os_is_paused)

// Names of the Steamworks extension, looked up as globals: unset in a game without it.
#define INPUT_GAMEPAD_STEAM_NAMES(X)                                                                       \
    X(steam_input_get_controller_for_gamepad_index) X(steam_input_get_gamepad_index_for_controller)          \
    X(steam_input_get_input_type_for_handle) X(steam_input_set_led_color)                                   \
    X(steam_input_set_dualsense_trigger_effect) X(steam_input_led_flag_set_color)                            \
    X(steam_input_led_flag_restore_user_default) X(steam_input_sce_pad_trigger_effect_mode_off)              \
    X(steam_input_sce_pad_trigger_effect_trigger_mask_l2)                                                    \
    X(steam_input_sce_pad_trigger_effect_trigger_mask_r2)

namespace input::pad {
#define INPUT_PAD_DECLARE_MEMBER(name) ZSC_DECLARE_VARIABLE(m_##name);
INPUT_GAMEPAD_MEMBERS(INPUT_PAD_DECLARE_MEMBER)
#undef INPUT_PAD_DECLARE_MEMBER
// `switch` is a keyword of C++: the light-pattern record's member has a name of its own.
ZSC_DECLARE_VARIABLE(m_switch);
#define INPUT_PAD_DECLARE_BUILTIN(name) ZSC_DECLARE_FUNCTION(b_##name);
INPUT_GAMEPAD_BUILTINS(INPUT_PAD_DECLARE_BUILTIN)
#undef INPUT_PAD_DECLARE_BUILTIN
#define INPUT_PAD_DECLARE_STEAM(name) ZSC_DECLARE_VARIABLE(g_##name);
INPUT_GAMEPAD_STEAM_NAMES(INPUT_PAD_DECLARE_STEAM)
#undef INPUT_PAD_DECLARE_STEAM

// Engine gamepad constants.
constexpr double gp_face1 = 32769, gp_face2 = 32770, gp_face3 = 32771, gp_face4 = 32772;
constexpr double gp_shoulderl = 32773, gp_shoulderr = 32774, gp_shoulderlb = 32775, gp_shoulderrb = 32776;
constexpr double gp_select = 32777, gp_start = 32778, gp_stickl = 32779, gp_stickr = 32780;
constexpr double gp_padu = 32781, gp_padd = 32782, gp_padl = 32783, gp_padr = 32784;
constexpr double gp_axislh = 32785, gp_axislv = 32786, gp_axisrh = 32787, gp_axisrv = 32788;
constexpr double gp_guide = 32889, gp_misc1 = 32890, gp_touchpad = 32891;

// The raw kinds of a mapping entry.
constexpr int64_t MAPPING_KIND_BUTTON = 0;
constexpr int64_t MAPPING_KIND_AXIS = 1;
constexpr int64_t MAPPING_KIND_HAT = 2;
constexpr int64_t MAPPING_KIND_HAT_ON_AXIS = 3;
constexpr int64_t MAPPING_KIND_BUTTON_TO_AXIS = 4;
constexpr int64_t MAPPING_KIND_SPLIT_AXIS = 5;

// The constants a gamepad on the engine's own mapping answers for, in the order the map lists them.
constexpr double kEngineMapConstants[20] = {gp_face1,     gp_face2,     gp_face3,      gp_face4,      gp_padd,
                                            gp_padu,      gp_padl,      gp_padr,       gp_shoulderl,  gp_shoulderr,
                                            gp_shoulderlb, gp_shoulderrb, gp_axislh,   gp_axislv,     gp_axisrh,
                                            gp_axisrv,    gp_start,     gp_stickl,     gp_stickr,     gp_select};

inline bool IsMissing(const RValue& v) { return v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET; }
inline int LengthOf(const zsc::Frame& f, const RValue& array) {
    return static_cast<int>(zsc::real(f.call(b_array_length, array)));
}
inline RValue ElementOf(const zsc::Frame& f, const RValue& array, int i) { return f.call(b_array_get, array, i); }
// A struct member by name (a number is named by its text): undefined when missing.
inline RValue MemberOf(const zsc::Frame& f, const RValue& s, const RValue& name) {
    return f.call(b_variable_struct_get, s, name);
}
// The gamepad struct of a slot, or undefined for a slot that is no number, out of range or empty.
// A fractional slot selects the element of its whole part; a NaN slot is out of range. With
// `inRange`, whether the slot is a number within the library's gamepad array.
RValue GamepadInSlot(const zsc::Frame& f, const RValue& global, const RValue& slot, bool* inRange = nullptr);

}  // namespace input::pad

ZSC_DECLARE_SCRIPT(__input_class_gamepad);
ZSC_DECLARE_SCRIPT(__input_class_gamepad_mapping);
ZSC_DECLARE_SCRIPT(__input_gamepad_guid_parse);
ZSC_DECLARE_SCRIPT(__input_gamepad_set_vid_pid);
ZSC_DECLARE_SCRIPT(__input_gamepad_set_description);
ZSC_DECLARE_SCRIPT(__input_gamepad_find_in_sdl2_database);
ZSC_DECLARE_SCRIPT(__input_define_gamepad_types);
ZSC_DECLARE_SCRIPT(__input_gamepad_set_type);
ZSC_DECLARE_SCRIPT(__input_gamepad_set_blacklist);
ZSC_DECLARE_SCRIPT(__input_gamepad_set_mapping);
ZSC_DECLARE_SCRIPT(__input_gamepads_tick);
