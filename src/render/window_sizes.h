// The main window as the renderer measures it: its client size, the back buffer, the
// application surface's size and letterbox, and the GUI transform over them. The host owns the
// window and writes what it knows here when it changes: the window when it is made and
// destroyed, the back buffer at every display reset, the game header's window size when the
// header is read, and that these measures are in use at all once the runner starts. Main thread
// only.
#pragma once

#include <cstdint>

#include "render/views.h"

class PlatformWindow;

struct RenderWindowSizes {
    // Set by the runner at start-up. Before that (a renderer without the runner's window, as in
    // tests) the application surface's rectangle is measured in the screen target and the
    // application surface's own size.
    bool fromRunner = false;
    const PlatformWindow* window = nullptr;              // the main window; null without one
    int32_t backBufferWidth = 0, backBufferHeight = 0;   // the last display reset's size
    int32_t headerWidth = 0, headerHeight = 0;           // the game header's window size
};
RenderWindowSizes& GR_WindowSizes();

// The main window's client size; without a window they log "GetClientRect failed (%d)\n" and
// answer 0.
int32_t GR_Window_GetClientWidth();
int32_t GR_Window_GetClientHeight();
// The client size as the mapping reads it: 640 x 480 until a window exists.
void GR_Window_TrackedClientSize(int32_t* width, int32_t* height);
// The back buffer: the window's drawable size, else the header's window size, else 640 x 480.
void GR_BackBufferSize(int32_t* width, int32_t* height);
// The application surface's size while it is in use, else the screen target's (the image that
// is blitted to the window), else the back buffer's.
void GR_AppSurface_GetSize(int32_t* width, int32_t* height);
void GR_AppSurface_SizeFromSurfaces(int32_t* width, int32_t* height);
// Letterbox offsets of the application surface in the back buffer (0 without keep-aspect).
void GR_LetterboxOffsets(int32_t* ox, int32_t* oy);

// The GUI transform of the current back buffer, application surface and GUI settings.
GUITransform GR_CurrentGUITransform();
// A window point in GUI coordinates, through the inverse GUI matrix (no rounding).
void ConvertWindowToGUI(float* x, float* y);
// The GUI transform of a frame's back buffer (width x height) and, when it is in use, the
// application surface.
GUITransform GR_GUITransformFor(int32_t width, int32_t height, bool appInUse);
// The GUI pass of the frame being drawn: the room draw writes it as the GUI events start. A
// surface target set and reset inside the GUI events leaves the GUI's projection and view
// (GR_RestoreGUIPass).
struct GUIPassSizes {
    int32_t width = 0, height = 0;
    bool appInUse = false;
};
extern GUIPassSizes g_GUIPassSizes;
void GR_RestoreGUIPass();
