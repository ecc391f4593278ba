// What source detection and hot-swapping share: the order gamepad slots are looked at, and whether
// the pointer is the touch screen rather than the mouse.
#pragma once

#include "runtime/zsc.h"

namespace input {
// Gamepad slots are tried from the last down to 0 (else from 0 up): on macOS, on Windows without
// Steam Input and on Linux with it, never on platform code 24.
bool GamepadsFromLastSlot(const zsc::Frame& f, const RValue& global);
// The pointer is the touch source on the touch platforms (and on Windows only when touch is made
// primary), else the mouse source.
bool TouchIsPointer(const zsc::Frame& f);
}  // namespace input
