// What the input library's compiled scripts share: the script API, the asset constants, the
// library's settings, and the records of the built-ins, variables and scripts they call.
#pragma once

#include <initializer_list>

#include "game_assets.h"
#include "input/input_settings.h"
#include "input/script_names.h"
#include "runtime/zsc.h"

// The library's identity, as its messages give it.
#define INPUT_VERSION "6.0.1 Beta"
#define INPUT_DATE "2023-05-11"
#define INPUT_CREDIT "the Zanther developers"
// The runtime version the library checks its feature choices against.
#define INPUT_RUNTIME_VERSION "2023.4.0.113"

namespace input {

// Whether the runner's os_type value is one of the codes.
inline bool IsOs(const RValue& os, std::initializer_list<int> codes) {
    for (int code : codes)
        if (os == RValue(code)) return true;
    return false;
}

// Built-ins.
ZSC_DECLARE_FUNCTION(f_show_debug_message);
ZSC_DECLARE_FUNCTION(f_show_message);
ZSC_DECLARE_FUNCTION(f_show_question);
ZSC_DECLARE_FUNCTION(f_show_error);
ZSC_DECLARE_FUNCTION(f_clipboard_set_text);
ZSC_DECLARE_FUNCTION(f_string_pos);
ZSC_DECLARE_FUNCTION(f_string_upper);
ZSC_DECLARE_FUNCTION(f_string_copy);
ZSC_DECLARE_FUNCTION(f_ord);
ZSC_DECLARE_FUNCTION(f_chr);
ZSC_DECLARE_FUNCTION(f_floor);
ZSC_DECLARE_FUNCTION(f_is_string);
ZSC_DECLARE_FUNCTION(f_is_numeric);
ZSC_DECLARE_FUNCTION(f_is_bool);
ZSC_DECLARE_FUNCTION(f_is_undefined);
ZSC_DECLARE_FUNCTION(f_array_create);
ZSC_DECLARE_FUNCTION(f_variable_struct_exists);
ZSC_DECLARE_FUNCTION(f_variable_struct_get);
ZSC_DECLARE_FUNCTION(f_variable_struct_set);
ZSC_DECLARE_FUNCTION(f_variable_struct_remove);
ZSC_DECLARE_FUNCTION(f_instance_exists);
ZSC_DECLARE_FUNCTION(f_instance_number);
ZSC_DECLARE_FUNCTION(f_instance_activate_object);
ZSC_DECLARE_FUNCTION(f_instance_create_depth);
ZSC_DECLARE_FUNCTION(f_instance_destroy);
ZSC_DECLARE_FUNCTION(f_object_get_name);
ZSC_DECLARE_FUNCTION(f_time_source_create);
ZSC_DECLARE_FUNCTION(f_time_source_start);
ZSC_DECLARE_FUNCTION(f_keyboard_check);
ZSC_DECLARE_FUNCTION(f_keyboard_check_pressed);
ZSC_DECLARE_FUNCTION(f_keyboard_check_released);
ZSC_DECLARE_FUNCTION(f_device_mouse_dbclick_enable);

// Built-in variables.
ZSC_DECLARE_VARIABLE(v_current_time);
ZSC_DECLARE_VARIABLE(v_os_type);
ZSC_DECLARE_VARIABLE(v_keyboard_key);
ZSC_DECLARE_VARIABLE(v_keyboard_lastchar);
ZSC_DECLARE_VARIABLE(v_object_index);
ZSC_DECLARE_VARIABLE(v_persistent);
ZSC_DECLARE_VARIABLE(v_longMessage);

// The filter struct of a list of inputs (one value stands for a list of one; undefined for none),
// as the binding scan and its parameters keep it: a string other than the wheel words stands for
// its first character's code.
RValue ScanFilterStruct(const zsc::Frame& f, RValue list);

}  // namespace input

// The library's scripts that other files call directly.
ZSC_DECLARE_SCRIPT(__input_trace);
ZSC_DECLARE_SCRIPT(__input_trace_loud);
ZSC_DECLARE_SCRIPT(__input_error);
ZSC_DECLARE_SCRIPT(__input_string_contains);
ZSC_DECLARE_SCRIPT(__input_global);
ZSC_DECLARE_SCRIPT(__input_initialize);
ZSC_DECLARE_SCRIPT(__input_get_time);
ZSC_DECLARE_SCRIPT(__input_system_tick);
ZSC_DECLARE_SCRIPT(__input_ensure_controller_object);
ZSC_DECLARE_SCRIPT(__input_validate_macros);
ZSC_DECLARE_SCRIPT(__input_key_name_set);
ZSC_DECLARE_SCRIPT(__input_key_get_name);
ZSC_DECLARE_SCRIPT(input_ignore_key_add);
