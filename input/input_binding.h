// What the bindings, verbs and virtual buttons offer the rest of the library: the kinds of source,
// the source modes, the virtual buttons' kinds and release behaviours, and the scripts other files
// call directly.
#pragma once

#include <cstdint>

#include "runtime/zsc.h"

// The kind of source that delivers a binding.
namespace __INPUT_SOURCE_KIND {
constexpr int64_t KEYBOARD = 0;
constexpr int64_t MOUSE = 1;
constexpr int64_t GAMEPAD = 2;
constexpr int64_t TOUCH = 3;
}  // namespace __INPUT_SOURCE_KIND

// How sources go to players (input_source_mode_set).
namespace INPUT_SOURCE_MODE {
constexpr int64_t JOIN = 1;
constexpr int64_t HOTSWAP = 2;
constexpr int64_t MIXED = 3;
constexpr int64_t MULTIDEVICE = 4;
}  // namespace INPUT_SOURCE_MODE

// What a virtual button acts as, and what clearing its state does after it let go of its touch.
namespace INPUT_VIRTUAL_KIND {
constexpr int64_t BUTTON = 0;
constexpr int64_t DPAD_4WAY = 1;
constexpr int64_t DPAD_8WAY = 2;
constexpr int64_t THUMBSTICK = 3;
}  // namespace INPUT_VIRTUAL_KIND

namespace INPUT_VIRTUAL_ON_RELEASE {
constexpr int64_t KEEP = 0;
constexpr int64_t DESTROY = 1;
constexpr int64_t RETURN_TO_START = 2;
}  // namespace INPUT_VIRTUAL_ON_RELEASE

namespace input {
// Gamepad inputs the makers name.
constexpr double gp_select = 32777;
constexpr double gp_touchpad = 32891;
}  // namespace input

ZSC_DECLARE_SCRIPT(__input_class_binding);
ZSC_DECLARE_SCRIPT(__input_binding_get_label);
ZSC_DECLARE_SCRIPT(input_binding_key);
ZSC_DECLARE_SCRIPT(input_binding_mouse_button);
ZSC_DECLARE_SCRIPT(input_binding_mouse_wheel_up);
ZSC_DECLARE_SCRIPT(input_binding_mouse_wheel_down);
ZSC_DECLARE_SCRIPT(input_binding_gamepad_button);
ZSC_DECLARE_SCRIPT(input_binding_gamepad_axis);
ZSC_DECLARE_SCRIPT(input_binding_empty);
ZSC_DECLARE_SCRIPT(input_value_is_binding);
ZSC_DECLARE_SCRIPT(input_binding_get_source_type);
ZSC_DECLARE_SCRIPT(input_gamepad_is_connected);
ZSC_DECLARE_SCRIPT(__input_class_verb_state);
ZSC_DECLARE_SCRIPT(input_check);
ZSC_DECLARE_SCRIPT(input_check_pressed);
ZSC_DECLARE_SCRIPT(input_check_released);
ZSC_DECLARE_SCRIPT(input_check_repeat);
ZSC_DECLARE_SCRIPT(input_source_mode_set);
ZSC_DECLARE_SCRIPT(__input_config_verbs);
ZSC_DECLARE_SCRIPT(__input_config_verb_groups);
ZSC_DECLARE_SCRIPT(__input_class_virtual);
ZSC_DECLARE_SCRIPT(input_virtual_create);
ZSC_DECLARE_SCRIPT(input_binding_virtual_button);
ZSC_DECLARE_SCRIPT(__input_virtual_player_set);
