// The input library's rows of the asset table: its controller object, the game object it keeps
// active, and its script files in start-up order (the file that starts the library comes last).
#include "tools/assets/asset_table.h"

namespace assets {

void AddInputRows(AssetTable& table) {
    using namespace gamedata;
    table.objects.push_back({.index = 387,
                             .name = "input_controller_object",
                             .persistent = true,
                             .events = {{EV_CREATE, 0, "zsc_Object_input_controller_object_Create_0"},
                                        {EV_STEP, 1, "zsc_Object_input_controller_object_Step_1"},
                                        {EV_STEP, 0, "zsc_Object_input_controller_object_Step_0"}}});
    // The game's controls object: its code is the game's.
    table.objects.push_back({.index = 74, .name = "obj_controls", .byNameOnly = true});

    table.scripts.push_back({.name = "__input_diagnostics",
                             .functions = {{"__input_trace"},
                                           {"__input_trace_loud"},
                                           {"__input_error"},
                                           {"__input_exception_handler"},
                                           {"__input_string_contains"}}});
    table.scripts.push_back({.name = "__input_validate", .functions = {{"__input_validate_macros"}}});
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
    table.scripts.push_back({.name = "__input_system",
                             .functions = {{"__input_global"},
                                           {"__input_initialize"},
                                           {"__input_get_time"},
                                           {"__input_get_previous_time"},
                                           {"__input_ensure_controller_object"},
                                           {"__input_system_tick"}}});
}

}  // namespace assets
