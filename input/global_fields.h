// The variable records of the global state's fields and of the members of its records; each
// `v<field>` names the field `<field>` (so `v__frame` is `__frame`).
#pragma once

#include "runtime/zsc.h"

// Keeps the field names in one list that takes a macro as X and applies it to each entry, so a
// single new entry reaches every expansion of the list. The expansion below turns the entries into
// record declarations in namespace input. A record names a member and not the object holding it:
// code pairs the two at the point of use, as the binding class does with `on(_global,
// v__gamepads)`. The list is one logical line, so each row but the last must end in a backslash,
// and notes inside it must be block comments, since `//` would swallow the rows after it.
#define INPUT_GLOBAL_FIELDS(X)                                                                              \
    X(__use_is_instanceof) X(__use_legacy_strings) X(__time_source) X(__frame) X(__current_time)            \
    X(__previous_current_time) X(__cleared) X(__window_focus) X(__toggle_momentary_dict)                     \
    X(__toggle_momentary_state) X(__cooldown_dict) X(__cooldown_state) X(__tap_presses) X(__tap_releases)    \
    X(__tap_click) X(__pointer_index) X(__pointer_index_previous) X(__pointer_pressed) X(__pointer_released)  \
    X(__pointer_pressed_index) X(__pointer_durations) X(__pointer_coord_space) X(__pointer_x) X(__pointer_y)  \
    X(__pointer_dx) X(__pointer_dy) X(__pointer_moved) X(__mouse_capture) X(__mouse_capture_blocked)          \
    X(__mouse_capture_sensitivity) X(__mouse_capture_frame) X(__strict_binding_check)                         \
    X(__any_keyboard_binding_defined) X(__any_mouse_binding_defined) X(__any_touch_binding_defined)          \
    X(__any_gamepad_binding_defined) X(__keyboard_allowed) X(__mouse_allowed_on_platform)                     \
    X(__vibration_allowed_on_platform) X(__window_focus_block_mouse) X(__window_focus_frame)                   \
    X(__cursor_verbs_valid) X(__swap_ab) X(__all_verb_dict) X(__all_verb_array) X(__basic_verb_dict)          \
    X(__basic_verb_array) X(__chord_verb_dict) X(__chord_verb_array) X(__key_name_dict) X(__ignore_key_dict)  \
    X(__ignore_gamepad_types) X(__players_status) X(__gamepads_status) X(__source_mode)                        \
    X(__previous_source_mode) X(__hotswap_callback) X(__join_player_min) X(__join_player_max)                  \
    X(__join_leave_verb) X(__join_abort_callback) X(__join_drop_down) X(__gamepads) X(__sdl2_database)         \
    X(__sdl2_look_up_table) X(__raw_type_dictionary) X(__blacklist_dictionary) X(__gamepad_led_pattern_dict)    \
    X(__steam_switch_labels) X(__using_steamworks) X(__on_steam_deck) X(__on_wine) X(__steam_handles)           \
    X(__steam_type_to_raw) X(__steam_type_to_name) X(__steam_trigger_mode) X(__gamepad_motion_support)          \
    X(__profile_array) X(__profile_dict) X(__default_profile_dict) X(__verb_to_group_dict)                     \
    X(__group_to_verbs_dict) X(__verb_group_array) X(__icons)                                                \
    X(__virtual_array) X(__virtual_background) X(__virtual_order_dirty) X(__touch_player) X(__players)         \
    X(__source_keyboard) X(__source_mouse) X(__source_touch) X(__source_gamepad)                              \
    /* members of the records inside the state */                                                          \
    X(any_changed) X(new_connections) X(new_disconnections) X(players) X(gamepads) X(by_guid)                 \
    X(by_vendor_product) X(by_description) X(ps5) X(xbox_360)                                               \
    /* function statics */                                                                                  \
    X(_global) X(_struct) X(_initialized) X(_created)

namespace input {
// The prefix is pasted on as it stands, so the underscores of an entry decide its record:
// `__players` gives `v__players`, `players` gives `vplayers` and `_global` gives `v_global`.
// Entries that differ only in underscores are thus separate records. Macros ignore namespaces,
// which is why this one is undefined again right after its use.
#define INPUT_DECLARE_FIELD(name) ZSC_DECLARE_VARIABLE(v##name);
// Expanded inside the namespace, so files that say `using namespace input` can write `v__frame`
// unqualified.
INPUT_GLOBAL_FIELDS(INPUT_DECLARE_FIELD)
#undef INPUT_DECLARE_FIELD
// `switch` is a keyword of C++: its record has a name of its own.
ZSC_DECLARE_VARIABLE(v_switch);
}  // namespace input
