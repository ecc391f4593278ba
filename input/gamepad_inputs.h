// The gamepad input constants: each one's value, its name, and the label a binding of it carries.
#pragma once

namespace input {

struct GamepadInput {
    double value;
    const char* name;
    const char* label;  // for a stick axis, the label of its positive half
    const char* negativeLabel = nullptr;  // a stick axis's negative half; null for the rest
};

inline constexpr GamepadInput kGamepadInputs[] = {
    {32769, "gp_face1", "gamepad face south"},
    {32770, "gp_face2", "gamepad face east"},
    {32771, "gp_face3", "gamepad face west"},
    {32772, "gp_face4", "gamepad face north"},
    {32773, "gp_shoulderl", "gamepad shoulder l"},
    {32774, "gp_shoulderr", "gamepad shoulder r"},
    {32775, "gp_shoulderlb", "gamepad trigger l"},
    {32776, "gp_shoulderrb", "gamepad trigger r"},
    {32777, "gp_select", "gamepad select"},
    {32778, "gp_start", "gamepad start"},
    {32779, "gp_stickl", "gamepad thumbstick l click"},
    {32780, "gp_stickr", "gamepad thumbstick r click"},
    {32781, "gp_padu", "gamepad dpad up"},
    {32782, "gp_padd", "gamepad dpad down"},
    {32783, "gp_padl", "gamepad dpad left"},
    {32784, "gp_padr", "gamepad dpad right"},
    {32785, "gp_axislh", "gamepad thumbstick l right", "gamepad thumbstick l left"},
    {32786, "gp_axislv", "gamepad thumbstick l down", "gamepad thumbstick l up"},
    {32787, "gp_axisrh", "gamepad thumbstick r right", "gamepad thumbstick r left"},
    {32788, "gp_axisrv", "gamepad thumbstick r down", "gamepad thumbstick r up"},
    {32889, "gp_guide", "gamepad guide"},
    {32890, "gp_misc1", "gamepad misc 1"},
    {32891, "gp_touchpad", "gamepad touchpad click"},
    {32892, "gp_paddle1", "gamepad paddle 1"},
    {32893, "gp_paddle2", "gamepad paddle 2"},
    {32894, "gp_paddle3", "gamepad paddle 3"},
    {32895, "gp_paddle4", "gamepad paddle 4"},
};

}  // namespace input
