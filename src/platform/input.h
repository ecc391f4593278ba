// What the input layer reads of the system directly: the keyboard's physical state, the cursor
// on the screen, synthesised key events, and the two legacy joysticks.
#pragma once

#include <cstdint>

// Whether the key with this virtual-key code is down now, from the system's keyboard state.
// The state follows the window's events, so it is valid only while the window has the
// keyboard focus. False when no video system runs or the code has no key.
bool Platform_KeyHeld(int32_t vk);
// The cursor in screen pixels; false (0, 0) when no video system runs.
bool Platform_CursorScreen(int32_t* x, int32_t* y);
// Queues a key-down or key-up event for the code; it reaches the window as a later event.
// False when no video system runs or the code has no key.
bool Platform_PushKeyEvent(int32_t vk, bool down);
// Num Lock's toggle state as the system reports it.
bool Platform_NumLockOn();

// The legacy joysticks: slots 0 and 1 are the first two joysticks the system lists. Axes are
// unsigned 0..65535 (centre 32768); buttons bit k-1 = button k held.
struct PlatformJoystickState {
    uint32_t x;
    uint32_t y;
    uint32_t buttons;
};
// Whether a joystick is in the slot (opens it on first use).
bool PlatformJoystick_Present(int32_t slot);
// Reads the slot's joystick; false when none is there.
bool PlatformJoystick_Read(int32_t slot, PlatformJoystickState* state);
// Replaces the system's joysticks for tests (null restores them).
using PlatformJoystickReader = bool (*)(int32_t slot, PlatformJoystickState* state);
void PlatformJoystick_SetReader(PlatformJoystickReader reader);
