// What the virtual buttons' files share: their methods, the records of the members only they use,
// and the tick's two passes over them (order, then touch capture and update).
#pragma once

#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_player_vars.h"
#include "runtime/zsc.h"

// The methods a virtual button holds that the rest of the library has no member records for
// (all but `__tick` and `__set_as_background`).
#define INPUT_VIRTUAL_OWN_METHODS(X)                                                                         \
    X(rectangle) X(circle) X(button) X(dpad) X(thumbstick) X(threshold) X(active) X(priority) X(follow)      \
    X(release_behavior) X(first_touch_only) X(record_history) X(get_type) X(get_verbs) X(get_threshold)      \
    X(get_position) X(get_active) X(get_priority) X(get_follow) X(get_release_behavior)                      \
    X(get_first_touch_only) X(pressed) X(check) X(released) X(get_x) X(get_y) X(get_touch_x) X(get_touch_y)  \
    X(get_touch_start_x) X(get_touch_start_y) X(get_history) X(get_history_direction)                       \
    X(get_history_distance) X(get_history_speed) X(destroy) X(debug_draw) X(__clear_state)                   \
    X(__capture_touchpoint)

// Every method a virtual button holds, by name.
#define INPUT_VIRTUAL_METHODS(X) INPUT_VIRTUAL_OWN_METHODS(X) X(__tick) X(__set_as_background)

// Member records the rest of the library does not have yet (those methods, the result structs'
// members, and the statics holding those structs).
#define INPUT_VIRTUAL_MEMBERS(X)                                                                             \
    INPUT_VIRTUAL_OWN_METHODS(X)                                                                             \
    X(x) X(y) X(top) X(bottom) X(width) X(height) X(radius) X(click) X(__position_struct) X(__verbs_struct)  \
    X(__threshold_struct)

#define INPUT_VIRTUAL_DECLARE_METHOD(name) INPUT_DECLARE_METHOD(__input_class_virtual, name);
INPUT_VIRTUAL_METHODS(INPUT_VIRTUAL_DECLARE_METHOD)
#undef INPUT_VIRTUAL_DECLARE_METHOD

namespace input::virtual_buttons {

#define INPUT_VIRTUAL_DECLARE_MEMBER(name) ZSC_DECLARE_VARIABLE(v##name);
INPUT_VIRTUAL_MEMBERS(INPUT_VIRTUAL_DECLARE_MEMBER)
#undef INPUT_VIRTUAL_DECLARE_MEMBER

// Tick phase 10: when the order is dirty, drops the destroyed buttons and sorts the rest by
// ascending priority (a stable sort on the priorities as numbers, minus infinity first).
void SortVirtualButtons(const zsc::Frame& f, const RValue& global);
// Tick phase 11, only while a player owns touch input: every touch point that went down this
// frame is offered to the buttons in order until one takes it, then every button updates.
void CaptureAndTickVirtualButtons(const zsc::Frame& f, const RValue& global);
// A button holds no touch: no device, not pressed, held or released, and no positions.
void ForgetTouch(const zsc::Frame& f);

}  // namespace input::virtual_buttons
