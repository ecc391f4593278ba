// The keyboard, mouse, high-score and dialog built-ins.
#pragma once

#include <cstdint>

// Sets the dialog caption (the game's display name; null or empty: "Made with Zanther"), then
// registers the group; the on-screen keyboard entries only for version-2 game data.
void Interaction_Register(bool version2, const char* displayName);

// Entry points for compiled code.
bool Keyboard_Check(int32_t key);
bool Keyboard_CheckDirect(int32_t key);

struct RValue;
// The mouse-button tests shared with the device_mouse_check_button* built-ins: button 0 none
// of 1-5, -1 any of 1-5, 1-5 that button, anything else 0.
void Mouse_CheckButton(RValue& result, int32_t button, int32_t device);
void Mouse_CheckButtonPressed(RValue& result, int32_t button, int32_t device);
void Mouse_CheckButtonReleased(RValue& result, int32_t button, int32_t device);

// The double-click setting of device_mouse_dbclick_enable.
bool Interaction_DoubleClickEnabled();
