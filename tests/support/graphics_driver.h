// Test helpers for the host's main window over the OpenGL driver.
#pragma once

#include <string>

#include "host/main_window.h"
#include "support/gl_driver_pin.h"

namespace testsupport {

// The main window with its OpenGL device, as the start-up makes them. False, with nothing left
// open and the reason in *error, when the driver gives no 3.3 core context (the window is made
// for OpenGL, so that shows already at its creation).
inline bool OpenMainWindow(std::string* error) {
    const bool graphics = Window_Create(error) && MainWindow_InitGraphics(error);
    PinGraphicsDriver();
    if (!graphics) Window_Destroy();
    return graphics;
}

}  // namespace testsupport
