// The step's input phases: the frame's keyboard and mouse state (and the two legacy joysticks)
// turned into Keyboard, KeyPress, KeyRelease and Mouse events of the objects that have them.
#pragma once

#include <cstdint>

// Mouse event subtypes.
enum : int32_t {
    MOUSE_LEFT_BUTTON = 0,
    MOUSE_NO_BUTTON = 3,
    MOUSE_LEFT_PRESSED = 4,
    MOUSE_LEFT_RELEASED = 7,
    MOUSE_ENTER = 10,
    MOUSE_LEAVE = 11,
    MOUSE_ANY_PRESSED = 12,
    MOUSE_ANY_RELEASED = 13,
    MOUSE_JOYSTICK1_LEFT = 16,
    MOUSE_JOYSTICK2_LEFT = 31,
    MOUSE_GLOBAL_LEFT_BUTTON = 50,
    MOUSE_GLOBAL_LEFT_PRESSED = 53,
    MOUSE_GLOBAL_LEFT_RELEASED = 56,
    MOUSE_WHEEL_UP = 60,
    MOUSE_WHEEL_DOWN = 61,
};

void HandleKeyboard();
// enabled false (-nodirectinput): nothing happens.
void HandleJoystick(bool enabled);
// version2: the gesture recognisers run first, and the held block runs after the pressed block.
void HandleMouse(bool version2);
// Probes the joysticks again (a device came or went), when some object has a joystick event.
void Joystick_Probe();
// Forgets the joystick answers (the next phase asks again); for a new game.
void Joystick_Reset();
