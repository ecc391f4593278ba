// The main window's metrics: the back ends of the window built-ins (size, position, full screen,
// border, caption, colour, cursor, limits) and the displays the window can lie on. The window's
// sizes are the renderer's (render/window_sizes.h), the table of view ports and the mapping of
// points between the window and the room the world's (world/view_ports.h). Without a window
// (-headless) the setters only store.
// Main thread only. The window record is written here only; other files read it (GR_Window_State)
// and change it through the functions below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/window_sizes.h"
#include "world/view_ports.h"

struct WindowState {
    bool fullscreen = false;
    bool bordered = true;
    std::string caption;
    int32_t cursor = 0;              // the constant last set, whatever it was
    uint32_t colour = 0xFF000000u;   // kept with alpha 255: the letterbox colour
    int32_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    int32_t requestedWidth = -1, requestedHeight = -1;
    int32_t savedWidth = -1, savedHeight = -1;  // the back buffer when full screen was entered
    bool moved = false;                         // set whenever the window is moved or resized here
    int32_t windowMode = 3;                     // captions change only in modes 2 and 3
    // The display reset: a resize of the window (re)starts a countdown of ten frames with its
    // size as the pending size; display_reset and a full-screen switch set it to 1. Each frame
    // above 1 applies the pending client size and counts down; at 1 the display is reset
    // (GR_Window_DisplayResetTick).
    int32_t displayResetCountdown = 0;
    int32_t pendingWidth = -1;  // the client size to apply; -1 unknown
    int32_t pendingHeight = -1;
};
const WindowState& GR_Window_State();

// Back to the start-up state: no view port registered, the window record and the main window's
// pacing (MainWindow_ResetPacing) cleared.
void GR_Window_ResetState();
// The display is reset in `frames` frames: 1 the next frame (display_reset, a full-screen switch),
// 10 once a resize has settled; 0 takes back a reset not yet made.
void GR_Window_ResetDisplayIn(int32_t frames);
// The window was resized (not by the game): its client size becomes the pending size and the
// display is reset ten frames after the last resize.
void GR_Window_Resized(int32_t width, int32_t height);
// The window went into full screen or left it by itself (Alt+Enter, or made so): what
// window_get_fullscreen answers.
void GR_Window_FullscreenShown(bool on);
// Reads the header's window mode, keep-aspect and show-cursor settings.
void GR_Window_InitFromHeader();

bool GR_Window_GetFullscreen();
void GR_Window_SetFullscreen(bool on);
int32_t GR_Window_GetX();
int32_t GR_Window_GetY();
void GR_Window_SetPosition(int32_t x, int32_t y);
void GR_Window_SetSize(int32_t width, int32_t height);
// Resizes the window's client area to the requested size unless it has it (or is full screen).
void GR_Window_ApplyRequestedSize(int32_t width, int32_t height);
void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_Window_Center();
bool GR_Window_GetShowBorder();
void GR_Window_SetShowBorder(bool show);
const char* GR_Window_GetCaption();
void GR_Window_SetCaption(const char* text);
uint32_t GR_Window_GetColour();
void GR_Window_SetColour(uint32_t colour);
void GR_Window_SetMinWidth(int32_t v);
void GR_Window_SetMaxWidth(int32_t v);
void GR_Window_SetMinHeight(int32_t v);
void GR_Window_SetMaxHeight(int32_t v);
int32_t GR_Window_GetCursor();
void GR_Window_SetCursor(int32_t kind);
void GR_Window_SetMousePosition(int32_t x, int32_t y);
int32_t GR_Window_GetMouseX();
int32_t GR_Window_GetMouseY();
// Eight values per display: the part of (x1, y1, x2, y2) on it (zeros when they do not meet),
// then the display's own rectangle. Returns the number of displays.
int32_t GR_Display_GetRects(double x1, double y1, double x2, double y2, std::vector<double>* out);

// The display (index into the eight-value records of GR_Display_GetRects) that shares the most
// area with the rectangle (the first on ties); with allowNearest and none sharing any, the one
// nearest to it; else -1.
int32_t GR_Display_FindForRect(int32_t x, int32_t y, int32_t width, int32_t height, const std::vector<double>& records,
                               bool allowNearest);
// Brings a window that lies off every display back onto the nearest one (after a display reset).
void GR_Window_KeepOnDisplay();

// The mouse through one view (a view that cannot be used maps it as if there were no views).
int32_t GR_View_GetMouseX(int32_t view);
int32_t GR_View_GetMouseY(int32_t view);

// The frame's part of the display reset (see WindowState): the pending size applied while the
// countdown is above 1, the display reset at 1.
void GR_Window_DisplayResetTick();
