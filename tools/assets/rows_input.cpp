// The input library's rows of the asset table: its controller object, the game object it keeps
// active, and its script files in start-up order (the file that starts the library comes last).
#include "tools/assets/asset_table.h"

namespace assets {

// Appends two object rows and then the library's script rows to the caller's table, in the order
// written here. Nothing is looked up or replaced first, so a second call on the same table would
// add a second copy of each row. The using-directive stays inside the body: the EV_ names are
// needed for the controller's events and are not spread over the rest of the namespace. The
// initialisers name their fields, so their order has to follow the order in which the row structs
// declare them, or the code no longer compiles.
void AddInputRows(AssetTable& table) {
    using namespace gamedata;
    // The object's number is given by index and not by its place in the table: 387 is pushed
    // before 74. Each event is a type, a subtype and the full name of its handler, and the suffix
    // repeats the type and subtype, so {EV_STEP, 1} goes with Step_1. In GameMaker, step subtype 1
    // is the begin step, which runs before the normal step, subtype 0, in the same frame; swapping
    // the two handlers would change when their code runs. A persistent object's instance outlives
    // a change of room.
    table.objects.push_back({.index = 387,
                             .name = "input_controller_object",
                             .persistent = true,
                             .events = {{EV_CREATE, 0, "zsc_Object_input_controller_object_Create_0"},
                                        {EV_STEP, 1, "zsc_Object_input_controller_object_Step_1"},
                                        {EV_STEP, 0, "zsc_Object_input_controller_object_Step_0"}}});
    // The game's controls object: its code is the game's.
    table.objects.push_back({.index = 74, .name = "obj_controls", .byNameOnly = true});

    // Script rows have no index, so their place in this sequence is the only order they carry.
    // This one comes first; moving a push_back moves that script file in the start-up order. A
    // function is tied to its file by being listed in that file's row, not by its name.
    table.scripts.push_back({.name = "__input_diagnostics",
                             .functions = {{"__input_trace"},
                                           {"__input_trace_loud"},
                                           {"__input_error"},
                                           {"__input_exception_handler"},
                                           {"__input_string_contains"}}});
    // A single function still takes two pairs of braces: the outer pair is the list, the inner
    // pair is one function entry, which has room for a second value after the name.
    table.scripts.push_back({.name = "__input_validate", .functions = {{"__input_validate_macros"}}});
    // Script names in this table start with two underscores, while function names keep their own
    // spelling: input_keyboard_check has none and __input_keyboard_key has two, in the same row.
    // The two kinds of name are separate and are not made to agree.
    table.scripts.push_back({.name = "__input_keyboard",
                             .functions = {{"__input_keyboard_key"},
                                           {"input_keyboard_check"},
                                           {"input_keyboard_check_pressed"},
                                           {"input_keyboard_check_released"},
                                           {"__input_key_name_set"},
                                           {"__input_key_get_name"},
                                           {"input_ignore_key_add"},
                                           {"input_ignore_key_remove"},
                                           {"__input_key_is_ignored"}}});
    // [script files of the library]
    table.scripts.push_back({.name = "__input_gamepad_constants",
                             .functions = {{"input_gamepad_constant_get_name"}, {"__input_axis_is_directional"}}});
    // The second value, true, belongs to one function and not to the row: __input_class_source has
    // it, and __input_source_scan_for_binding beside it takes the default. The __input_class_
    // functions in this table all carry it, so a new one of that kind has to be given it by hand;
    // nothing here derives it from the name.
    table.scripts.push_back({.name = "__input_source",
                             .functions = {{"__input_class_source", true}, {"__input_source_scan_for_binding"}}});
    // The functions with the input_source stem are split over this row and the next, and
    // __input_source_relinquish sits among the unprefixed ones. The stem alone therefore does not
    // tell which script file a function belongs to.
    table.scripts.push_back({.name = "__input_source_assign",
                             .functions = {{"input_source_set"},
                                           {"input_source_add"},
                                           {"input_source_clear"},
                                           {"input_source_share"},
                                           {"input_source_using"},
                                           {"input_source_get_array"},
                                           {"__input_source_relinquish"},
                                           {"input_source_mode_set"},
                                           {"input_source_mode_get"}}});
    // The rest of the input_source family. It is a row of its own because a row stands for one
    // script file, so joining it to the row above would leave one file fewer in the order.
    table.scripts.push_back({.name = "__input_source_detect",
                             .functions = {{"input_source_is_available"},
                                           {"input_source_detect_input"},
                                           {"input_source_detect_new"}}});
    // Two names here differ only by an ending, __input_hotswap_tick and
    // __input_hotswap_tick_input. They are separate entries, and neither stands for the other.
    table.scripts.push_back({.name = "__input_hotswap",
                             .functions = {{"__input_hotswap_tick"},
                                           {"__input_hotswap_tick_input"},
                                           {"input_hotswap_params_set"},
                                           {"input_hotswap_params_get"}}});
    // Only part of the input_player_ family. input_player_connected is in the next row,
    // input_player_reset is with the default profiles, and input_player_export and its companions
    // are in __input_player_settings.
    table.scripts.push_back({.name = "__input_player_queries",
                             .functions = {{"input_player_get_gamepad"},
                                           {"input_player_get_gamepad_type"},
                                           {"input_player_gamepad_type_override_set"},
                                           {"input_player_gamepad_type_override_get"},
                                           {"input_player_swap"},
                                           {"input_player_ghost_set"},
                                           {"input_player_ghost_get"}}});
    // One row with three stems, __input_multiplayer_, input_join_ and input_player_. A search by
    // function name finds the entry, but a guess at the row from its stem may not.
    table.scripts.push_back({.name = "__input_multiplayer",
                             .functions = {{"__input_multiplayer_assignment_tick"},
                                           {"input_join_params_set"},
                                           {"input_join_params_get"},
                                           {"input_join_is_finished"},
                                           {"input_player_connected"},
                                           {"input_player_connected_count"},
                                           {"input_players_get_status"}}});
    table.scripts.push_back({.name = "__input_swap_ab", .functions = {{"input_swap_gamepad_ab"}}});
    // Holds the focus query only. __input_window_changed, despite its name, is listed in the
    // __input_mouse row.
    table.scripts.push_back({.name = "__input_window", .functions = {{"input_window_has_focus"}}});
    // The direct gamepad and mouse button checks share this row with the player's source tick. The
    // families are not whole here: input_gamepad_check_released is in __input_gamepad_queries, and
    // the mouse position functions are in __input_mouse. The axis threshold pair is also distinct
    // from the input_binding_threshold_ pair in __input_binding_slots.
    table.scripts.push_back({.name = "__input_player_tick",
                             .functions = {{"__input_player_tick_sources"},
                                           {"input_gamepad_check"},
                                           {"input_gamepad_check_pressed"},
                                           {"input_gamepad_value"},
                                           {"input_gamepad_delta"},
                                           {"input_gamepad_is_axis"},
                                           {"input_axis_threshold_set"},
                                           {"input_axis_threshold_get"},
                                           {"__input_mouse_button"},
                                           {"input_mouse_check"},
                                           {"input_mouse_check_pressed"},
                                           {"input_mouse_check_released"}}});
    table.scripts.push_back({.name = "__input_coord",
                             .functions = {{"__input_transform_coordinate"}}});
    // The flagged cursor function has a script file to itself, ahead of the file with the
    // functions that players of the library call on a cursor.
    table.scripts.push_back({.name = "__input_cursor", .functions = {{"__input_class_cursor", true}}});
    // Most settings here come as a _set and _get pair, but the limit does not: it has three forms,
    // aabb, circle and boundary, with one shared remove and one shared get, so five entries in
    // all. The elastic setting has a pair and a remove, three entries.
    table.scripts.push_back({.name = "__input_cursor_functions",
                             .functions = {{"input_cursor_x"},
                                           {"input_cursor_y"},
                                           {"input_cursor_dx"},
                                           {"input_cursor_dy"},
                                           {"input_cursor_set"},
                                           {"input_cursor_translate"},
                                           {"input_cursor_speed_set"},
                                           {"input_cursor_speed_get"},
                                           {"input_cursor_coord_space_set"},
                                           {"input_cursor_coord_space_get"},
                                           {"input_cursor_limit_aabb"},
                                           {"input_cursor_limit_circle"},
                                           {"input_cursor_limit_boundary"},
                                           {"input_cursor_limit_remove"},
                                           {"input_cursor_limit_get"},
                                           {"input_cursor_elastic_set"},
                                           {"input_cursor_elastic_get"},
                                           {"input_cursor_elastic_remove"},
                                           {"input_cursor_gyro_enabled_set"},
                                           {"input_cursor_gyro_enabled_get"},
                                           {"input_cursor_gyro_params_set"},
                                           {"input_cursor_gyro_params_get"},
                                           {"input_cursor_inverted_set"},
                                           {"input_cursor_inverted_get"},
                                           {"input_cursor_mouse_enabled_set"},
                                           {"input_cursor_mouse_enabled_get"}}});
    // The button checks are absent from this list because they belong to __input_player_tick; this
    // row has position, movement, bounds, coordinate space and capture, and also
    // __input_window_changed.
    table.scripts.push_back({.name = "__input_mouse",
                             .functions = {{"input_mouse_x"},
                                           {"input_mouse_y"},
                                           {"input_mouse_dx"},
                                           {"input_mouse_dy"},
                                           {"input_mouse_moved"},
                                           {"input_mouse_in_bounds"},
                                           {"input_mouse_coord_space_set"},
                                           {"input_mouse_coord_space_get"},
                                           {"input_mouse_capture_set"},
                                           {"input_mouse_capture_get"},
                                           {"__input_window_changed"}}});
    // Placed before the default profiles and the player settings rows, so the order puts the
    // flagged player function's file ahead of theirs.
    table.scripts.push_back({.name = "__input_player", .functions = {{"__input_class_player", true}}});
    // The row's name covers only part of what it lists: both input_system_reset and
    // input_player_reset live here, not with the export and import functions.
    // __input_gamepad_reset_color is here too, while input_color_reset is in __input_color.
    table.scripts.push_back({.name = "__input_default_profiles",
                             .functions = {{"__input_finalize_default_profiles"},
                                           {"__input_finalize_verb_groups"},
                                           {"input_system_reset"},
                                           {"input_player_reset"},
                                           {"__input_gamepad_reset_color"}}});
    // Four flagged functions come first, and the four input_vibrate_ functions follow with the
    // same endings in the same order: constant, pulse, curve, adsr. A new kind of vibration in
    // this pattern takes two entries, one with the flag and one without. The other five entries
    // are not tied to one kind.
    table.scripts.push_back({.name = "__input_vibration",
                             .functions = {{"__input_class_vibration_constant", true},
                                           {"__input_class_vibration_pulse", true},
                                           {"__input_class_vibration_curve", true},
                                           {"__input_class_vibration_adsr", true},
                                           {"input_vibrate_constant"},
                                           {"input_vibrate_pulse"},
                                           {"input_vibrate_curve"},
                                           {"input_vibrate_adsr"},
                                           {"input_vibrate_stop"},
                                           {"input_vibrate_set_strength"},
                                           {"input_vibrate_get_strength"},
                                           {"input_vibrate_set_pause"},
                                           {"input_vibrate_get_pause"}}});
    // Laid out like the vibration row: four flagged functions, then four plain ones ending in off,
    // feedback, weapon and vibration. The vibration ending here belongs to trigger effects and is
    // a different function from those in the row above. The last two entries have the leading
    // underscores, though only the first four are flagged.
    table.scripts.push_back({.name = "__input_trigger_effects",
                             .functions = {{"__input_class_trigger_effect_off", true},
                                           {"__input_class_trigger_effect_feedback", true},
                                           {"__input_class_trigger_effect_weapon", true},
                                           {"__input_class_trigger_effect_vibration", true},
                                           {"input_trigger_effect_off"},
                                           {"input_trigger_effect_feedback"},
                                           {"input_trigger_effect_weapon"},
                                           {"input_trigger_effect_vibration"},
                                           {"input_trigger_effect_get_state"},
                                           {"input_trigger_effect_set_strength"},
                                           {"input_trigger_effect_get_strength"},
                                           {"input_trigger_effect_set_pause"},
                                           {"input_trigger_effect_get_pause"},
                                           {"__input_gamepad_stop_trigger_effects"},
                                           {"__input_player_apply_trigger_effects"}}});
    // input_led_pattern_get is kept with the colour functions, so a search for it under the
    // gamepad rows finds nothing.
    table.scripts.push_back({.name = "__input_color",
                             .functions = {{"input_color_get"},
                                           {"input_color_set"},
                                           {"input_color_reset"},
                                           {"input_led_pattern_get"}}});
    // The flagged function comes last here, not first as in the rows above: the flag goes with its
    // entry, whatever its place in the list. input_motion_data_get, which has a related name, is
    // in __input_gamepad_queries.
    table.scripts.push_back({.name = "__input_steam",
                             .functions = {{"__input_steam_type_set"},
                                           {"__input_steam_handles_changed"},
                                           {"__input_steam_start"},
                                           {"__input_class_gamepad_motion", true}}});
    table.scripts.push_back({.name = "__input_binding_label", .functions = {{"__input_binding_get_label"}}});
    // Bindings are spread over several script files: the label, this flagged function, the makers,
    // the slots and the scan each have a row. Two more binding functions are outside them,
    // input_binding_get_icon in __input_icons and input_binding_virtual_button in __input_virtual.
    table.scripts.push_back({.name = "__input_binding_class", .functions = {{"__input_class_binding", true}}});
    table.scripts.push_back({.name = "__input_binding_makers",
                             .functions = {{"input_binding_key"},
                                           {"input_binding_mouse_button"},
                                           {"input_binding_mouse_wheel_up"},
                                           {"input_binding_mouse_wheel_down"},
                                           {"input_binding_gamepad_button"},
                                           {"input_binding_gamepad_axis"},
                                           {"input_binding_empty"},
                                           {"input_value_is_binding"},
                                           {"input_binding_get_source_type"}}});
    // input_binding_set and input_binding_set_safe are both listed, as separate functions. The
    // gamepad and threshold pairs here have the binding stem, which keeps them apart from
    // input_gamepad_ and input_axis_threshold_ names in other rows.
    table.scripts.push_back({.name = "__input_binding_slots",
                             .functions = {{"input_binding_get"},
                                           {"input_binding_set"},
                                           {"input_binding_remove"},
                                           {"input_binding_set_safe"},
                                           {"input_binding_swap"},
                                           {"input_binding_test_collisions"},
                                           {"input_binding_get_verbs"},
                                           {"input_binding_is_valid"},
                                           {"input_binding_gamepad_set"},
                                           {"input_binding_gamepad_get"},
                                           {"input_binding_threshold_set"},
                                           {"input_binding_threshold_get"},
                                           {"input_binding_get_name"}}});
    // Start, abort and the progress query make up one half of this row. The other half is the
    // scan's parameters, which have a clear beside set and get, unlike the hotswap and join
    // parameters.
    table.scripts.push_back({.name = "__input_binding_scan",
                             .functions = {{"input_binding_scan_start"},
                                           {"input_binding_scan_abort"},
                                           {"input_binding_scan_in_progress"},
                                           {"input_binding_scan_params_set"},
                                           {"input_binding_scan_params_get"},
                                           {"input_binding_scan_params_clear"}}});
    table.scripts.push_back({.name = "__input_debug",
                             .functions = {{"input_debug_player_input"}, {"input_debug_all_input"}}});
    // The icon functions only; the icon tables come from __input_config_icons, the last row of
    // all. Functions with binding and verb stems are listed here because they are in this script
    // file, not in those of bindings or verbs.
    table.scripts.push_back({.name = "__input_icons",
                             .functions = {{"__input_class_icon_category", true},
                                           {"input_icons_keyboard_and_mouse"},
                                           {"input_icons_gamepad"},
                                           {"input_icon_not_a_binding"},
                                           {"input_icon_empty"},
                                           {"input_icons"},
                                           {"input_binding_get_icon"},
                                           {"input_verb_get_icon"}}});
    table.scripts.push_back({.name = "__input_gamepad_connection", .functions = {{"input_gamepad_is_connected"}}});
    // The flagged verb state comes before the rows of checks and actions on verbs.
    table.scripts.push_back({.name = "__input_verb_state", .functions = {{"__input_class_verb_state", true}}});
    // The four basic checks. Other names starting with input_check_ are in __input_verb_timing
    // (long, double, quick) and __input_verb_2d (opposing, and the 2d form of quick).
    table.scripts.push_back({.name = "__input_verb_checks",
                             .functions = {{"input_check"},
                                           {"input_check_pressed"},
                                           {"input_check_released"},
                                           {"input_check_repeat"}}});
    // The accessibility names are a full grid: verb or global, toggle or cooldown, set or get, so
    // 2 x 2 x 2 = 8 entries. With the four entries before them the row has 12.
    table.scripts.push_back({.name = "__input_verb_actions",
                             .functions = {{"input_verb_consume"},
                                           {"input_clear_momentary"},
                                           {"input_verb_set"},
                                           {"__input_ensure_unique_verb_name"},
                                           {"input_accessibility_verb_toggle_set"},
                                           {"input_accessibility_verb_toggle_get"},
                                           {"input_accessibility_verb_cooldown_set"},
                                           {"input_accessibility_verb_cooldown_get"},
                                           {"input_accessibility_global_toggle_set"},
                                           {"input_accessibility_global_toggle_get"},
                                           {"input_accessibility_global_cooldown_set"},
                                           {"input_accessibility_global_cooldown_get"}}});
    // Long and double each have three forms: the bare name, _pressed and _released. Quick has only
    // _pressed here, and its _2d variant is in the next row.
    table.scripts.push_back({.name = "__input_verb_timing",
                             .functions = {{"input_check_press_most_recent"},
                                           {"input_check_quick_pressed"},
                                           {"input_check_long"},
                                           {"input_check_long_pressed"},
                                           {"input_check_long_released"},
                                           {"input_check_double"},
                                           {"input_check_double_pressed"},
                                           {"input_check_double_released"},
                                           {"input_held_time"},
                                           {"input_held_time_released"},
                                           {"input_value"},
                                           {"input_is_analogue"}}});
    table.scripts.push_back({.name = "__input_verb_2d",
                             .functions = {{"input_check_opposing"},
                                           {"input_check_opposing_pressed"},
                                           {"input_check_opposing_repeat"},
                                           {"input_xy"},
                                           {"input_x"},
                                           {"input_y"},
                                           {"input_distance"},
                                           {"input_direction"},
                                           {"input_radial_sector"},
                                           {"input_check_quick_pressed_2d"}}});
    // Two flagged functions, the definition and the state, and one plain function. The flag has to
    // be repeated on each; the second would not take it from the first.
    table.scripts.push_back({.name = "__input_chords",
                             .functions = {{"__input_class_chord_definition", true},
                                           {"__input_class_chord_state", true},
                                           {"input_chord_create"}}});
    table.scripts.push_back({.name = "__input_verb_groups",
                             .functions = {{"input_verb_group_active"},
                                           {"input_verb_group_is_active"},
                                           {"input_verb_get_group"},
                                           {"input_verb_groups_get"},
                                           {"input_verb_group_get_verbs"}}});
    // input_binding_virtual_button is listed here and not among the makers of the other bindings,
    // since its code is in this file.
    table.scripts.push_back({.name = "__input_virtual",
                             .functions = {{"__input_class_virtual", true},
                                           {"input_virtual_create"},
                                           {"input_binding_virtual_button"},
                                           {"__input_virtual_player_set"},
                                           {"input_virtual_destroy_all"},
                                           {"input_virtual_debug_draw"},
                                           {"input_is_virtual"}}});
    // The verb configuration has its functions listed here, well before the library starts. The
    // icon configuration is a separate row and is kept for the end.
    table.scripts.push_back(
        {.name = "__input_config", .functions = {{"__input_config_verbs"}, {"__input_config_verb_groups"}}});
    table.scripts.push_back({.name = "__input_gamepad", .functions = {{"__input_class_gamepad", true}}});
    // Two files about gamepads follow the flagged gamepad function's own: this one for the
    // mapping, and the next for identity. input_gamepad_map_contains is in the identity row in
    // spite of its name.
    table.scripts.push_back({.name = "__input_gamepad_mapping",
                             .functions = {{"__input_class_gamepad_mapping", true}, {"__input_gamepad_set_mapping"}}});
    // The lookup __input_gamepad_find_in_sdl2_database is here, but the functions that load that
    // database are in __input_sdl2_database, two rows on.
    table.scripts.push_back({.name = "__input_gamepad_identity",
                             .functions = {{"__input_gamepad_guid_parse"},
                                           {"__input_gamepad_set_vid_pid"},
                                           {"__input_gamepad_set_description"},
                                           {"__input_gamepad_find_in_sdl2_database"},
                                           {"__input_define_gamepad_types"},
                                           {"__input_gamepad_set_type"},
                                           {"__input_gamepad_set_blacklist"},
                                           {"input_gamepad_map_contains"}}});
    // The type and blacklist loaders have names that match two of the files InputIncludedFiles
    // returns, controllertypes.csv and controllerblacklist.csv.
    table.scripts.push_back({.name = "__input_csv",
                             .functions = {{"__input_csv_to_array"},
                                           {"__input_load_type_csv"},
                                           {"__input_load_blacklist_csv"}}});
    table.scripts.push_back({.name = "__input_sdl2_database",
                             .functions = {{"__input_load_sdl2_from_file"},
                                           {"__input_load_sdl2_from_buffer_legacy"},
                                           {"__input_load_sdl2_from_string_internal"},
                                           {"__input_load_sdl2_from_string"},
                                           {"__input_load_sdl2_environment"}}});
    // Completes the gamepad functions begun elsewhere: input_gamepad_check_released is here, while
    // its check and check_pressed companions are in __input_player_tick.
    table.scripts.push_back({.name = "__input_gamepad_queries",
                             .functions = {{"__input_gamepads_tick"},
                                           {"input_gamepads_get_status"},
                                           {"input_gamepad_check_released"},
                                           {"input_gamepad_get_description"},
                                           {"input_gamepad_get_map"},
                                           {"input_gamepad_get_type"},
                                           {"input_motion_data_get"}}});
    // __input_snap_to_json_parser is the one flagged function whose name does not start with
    // __input_class_. A rule that set the flag from that prefix would leave it out.
    table.scripts.push_back({.name = "__input_snap_json",
                             .functions = {{"__input_snap_to_json"}, {"__input_snap_to_json_parser", true}}});
    table.scripts.push_back({.name = "__input_player_settings",
                             .functions = {{"input_player_export"},
                                           {"input_player_import"},
                                           {"input_player_verify"},
                                           {"input_player_copy"},
                                           {"input_player_get_invalid_gamepad_bindings"}}});
    // Export, import and verify, as for players and profiles, but with no copy: those two rows
    // each list a fourth function for that.
    table.scripts.push_back({.name = "__input_system_settings",
                             .functions = {{"input_system_export"}, {"input_system_import"}, {"input_system_verify"}}});
    table.scripts.push_back({.name = "__input_profiles",
                             .functions = {{"input_profile_create"},
                                           {"input_profile_destroy"},
                                           {"input_profile_exists"},
                                           {"input_profile_get"},
                                           {"input_profile_get_array"},
                                           {"input_profile_set"},
                                           {"input_profile_auto"},
                                           {"input_profile_reset_bindings"},
                                           {"input_profile_export"},
                                           {"input_profile_import"},
                                           {"input_profile_verify"},
                                           {"input_profile_copy"}}});
    // The start-up code's row, with __input_initialize in it, comes after the rows of the
    // library's other functions. Only __input_config_icons follows, and it has to stay behind this
    // row because its tables are made after the library has started. That last row gives no
    // functions, so its list is empty; it is in the table for its place in the order. A new
    // library file with functions goes above this row.
    table.scripts.push_back({.name = "__input_system",
                             .functions = {{"__input_global"},
                                           {"__input_initialize"},
                                           {"__input_get_time"},
                                           {"__input_get_previous_time"},
                                           {"__input_ensure_controller_object"},
                                           {"__input_system_tick"}}});
    // The default icon tables, made once the library has started.
    table.scripts.push_back({.name = "__input_config_icons"});
}

// Returns the included files as pairs of file name and contents, built afresh on each call and
// independent of the asset table. The string literals for sdl2.txt have no comma between them, so
// they join into one text of two lines, each ended by its own newline; a comma there would break
// the pair. Each of the two lines begins with #, so a line added to the note needs one as well to
// stay a comment and not read as a mapping.
std::vector<std::pair<std::string, std::string>> InputIncludedFiles() {
    // The runner opens every controller that SDL itself maps as an XInput-shaped gamepad, so the
    // stand-in game ships no mappings, controller types or blacklist entries of its own: only
    // the files, as the game does, the mapping file with a note of its format.
    return {{"sdl2.txt",
             "# Controller mappings, in SDL's game controller format: one controller a line, its GUID,\n"
             "# name, mapping fields and platform. The stand-in game adds none to SDL's own.\n"},
            {"controllertypes.csv", ""},
            {"controllerblacklist.csv", ""}};
}

}  // namespace assets
