// Touch gestures: the button-1 state of devices 0-9 turned into Gesture events (type 13) with
// an event_data map: taps, double taps, drags, flicks, pinches and rotations. Runs at the start
// of the mouse phase for version-2 games whose objects have Gesture events.
#pragma once

#include <cstdint>

enum : int32_t {
    GESTURE_TAP = 0,
    GESTURE_DOUBLE_TAP = 1,
    GESTURE_DRAG_START = 2,
    GESTURE_DRAGGING = 3,
    GESTURE_DRAG_END = 4,
    GESTURE_FLICK = 5,
    GESTURE_PINCH_START = 6,
    GESTURE_PINCH_IN = 7,
    GESTURE_PINCH_OUT = 8,
    GESTURE_PINCH_END = 9,
    GESTURE_ROTATE_START = 10,
    GESTURE_ROTATING = 11,
    GESTURE_ROTATE_END = 12,
    GESTURE_GLOBAL = 64,  // the global variant of kind k is 64 + k
};

void Gesture_Update();
// Deletes every gesture, tracker and pending event (their maps destroyed).
void Gesture_Shutdown();
// The gesture built-ins (registered only for version-2 games).
void Gesture_Register();

// The display's resolution as the recognisers read it; each optional (96 pixels per inch). A test
// seam: tests give the display a resolution where there is none. The recognisers time taps and
// drags with Timer_GetMicros (tests step it with Timer_SetSource), and points reach the room
// through the world's view ports and the GUI through the renderer's GUI transform.
struct GestureHooks {
    // Test seam over the platform's display resolution (null: Platform_DisplayDpi): tests give
    // the display a resolution without one.
    void (*displayDpi)(float* x, float* y) = nullptr;
};
GestureHooks& Gesture_Hooks();
// Forgets the cached answer whether any object has a Gesture event (a new game).
void Gesture_ResetObjectCache();
