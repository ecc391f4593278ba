// The records of the built-ins and built-in variables the library calls, bound when the game loads.
#include "input/input_lib.h"

namespace input {

// The quoted text is the name in the runtime; the identifier is the C++ handle handed to a call,
// as in call(f_array_create, n, value). Changing the text changes which built-in is meant, while
// the identifier matters to C++ code alone.
ZSC_DEFINE_FUNCTION(f_show_debug_message, "show_debug_message");
ZSC_DEFINE_FUNCTION(f_show_message, "show_message");
ZSC_DEFINE_FUNCTION(f_show_question, "show_question");
ZSC_DEFINE_FUNCTION(f_show_error, "show_error");
ZSC_DEFINE_FUNCTION(f_clipboard_set_text, "clipboard_set_text");
ZSC_DEFINE_FUNCTION(f_string_pos, "string_pos");
ZSC_DEFINE_FUNCTION(f_string_upper, "string_upper");
ZSC_DEFINE_FUNCTION(f_string_copy, "string_copy");
ZSC_DEFINE_FUNCTION(f_ord, "ord");
ZSC_DEFINE_FUNCTION(f_chr, "chr");
ZSC_DEFINE_FUNCTION(f_floor, "floor");
ZSC_DEFINE_FUNCTION(f_is_string, "is_string");
ZSC_DEFINE_FUNCTION(f_is_numeric, "is_numeric");
ZSC_DEFINE_FUNCTION(f_is_bool, "is_bool");
ZSC_DEFINE_FUNCTION(f_is_undefined, "is_undefined");
ZSC_DEFINE_FUNCTION(f_array_create, "array_create");
ZSC_DEFINE_FUNCTION(f_variable_struct_exists, "variable_struct_exists");
ZSC_DEFINE_FUNCTION(f_variable_struct_get, "variable_struct_get");
ZSC_DEFINE_FUNCTION(f_variable_struct_set, "variable_struct_set");
ZSC_DEFINE_FUNCTION(f_variable_struct_remove, "variable_struct_remove");
ZSC_DEFINE_FUNCTION(f_instance_exists, "instance_exists");
ZSC_DEFINE_FUNCTION(f_instance_number, "instance_number");
ZSC_DEFINE_FUNCTION(f_instance_activate_object, "instance_activate_object");
ZSC_DEFINE_FUNCTION(f_instance_create_depth, "instance_create_depth");
ZSC_DEFINE_FUNCTION(f_instance_destroy, "instance_destroy");
ZSC_DEFINE_FUNCTION(f_object_get_name, "object_get_name");
ZSC_DEFINE_FUNCTION(f_time_source_create, "time_source_create");
ZSC_DEFINE_FUNCTION(f_time_source_start, "time_source_start");
ZSC_DEFINE_FUNCTION(f_keyboard_check, "keyboard_check");
ZSC_DEFINE_FUNCTION(f_keyboard_check_pressed, "keyboard_check_pressed");
ZSC_DEFINE_FUNCTION(f_keyboard_check_released, "keyboard_check_released");
ZSC_DEFINE_FUNCTION(f_device_mouse_dbclick_enable, "device_mouse_dbclick_enable");

// Variable records do not say whose variable they mean. The use decides that: global(v_os_type)
// reads a global value, dot(object, v_persistent) one of an instance, and on(struct, record) a
// field.
ZSC_DEFINE_VARIABLE(v_current_time, "current_time");
ZSC_DEFINE_VARIABLE(v_os_type, "os_type");
ZSC_DEFINE_VARIABLE(v_keyboard_key, "keyboard_key");
ZSC_DEFINE_VARIABLE(v_keyboard_lastchar, "keyboard_lastchar");
ZSC_DEFINE_VARIABLE(v_object_index, "object_index");
ZSC_DEFINE_VARIABLE(v_persistent, "persistent");
ZSC_DEFINE_VARIABLE(v_longMessage, "longMessage");

}  // namespace input

#include "input/global_fields.h"

namespace input {
// The prefix is pasted on without an underscore of its own: the entry __frame gives the record
// v__frame with the text "__frame", and any_changed gives vany_changed.
#define INPUT_DEFINE_FIELD(name) ZSC_DEFINE_VARIABLE(v##name, #name);
// The record for "switch" is written by hand after the list, because the macro would have named it
// vswitch, while the light patterns in system.cpp use v_switch.
INPUT_GLOBAL_FIELDS(INPUT_DEFINE_FIELD)
#undef INPUT_DEFINE_FIELD
ZSC_DEFINE_VARIABLE(v_switch, "switch");
}  // namespace input
