// The main window of a windowed run: made from the header's window size and option flags, with
// the OpenGL device on it. While it exists the frame loop's calls into it pump the window's
// events at the frame's start, clear the window to the room's background colour and run the Draw
// events (MainWindow_DrawRoom), and present at the frame's end; the events are pumped during the
// frame wait too. Closing the window (or Alt+F4) ends the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

class GpuDevice;

// Start-up step "Create Window": the window sized from the header (640 x 480 when the header has
// no size) and fitted to the screen (MainWindow_FitToScreen), centred, resizable, borderless and
// full screen per its option flags, with the display name as its caption; the cursor is the
// arrow when the header's show-cursor bit and the options' cursor setting are both on, else
// none. A failed creation writes "Failed to create mainwindow" on the release console and
// returns false with the reason in *error.
bool Window_Create(std::string* error);
// Shrinks a window size that does not fit the screen: a width wider than the screen becomes the
// screen width, then a height taller than the screen height less the frame (title bar and
// borders) becomes that height; with keepAspect the other side follows in proportion.
void MainWindow_FitToScreen(int32_t* width, int32_t* height, int32_t screenWidth, int32_t screenHeight,
                            int32_t frameHeight, bool keepAspect);
// Start-up step "Init Graphics": the OpenGL device on the window; from then on the frame loop's
// calls below reach the window. False with the reason in *error (no window, no context).
bool MainWindow_InitGraphics(std::string* error);
// Releases the device and the window; nothing happens when none exists.
void Window_Destroy();
// The frame loop's calls into the window, each nothing without one (a headless run): the frame's
// start (events pumped), the room draw, the frame's end (presented when asked), the display reset
// and whether another window has the focus.
void MainWindow_StartFrame();
void MainWindow_DrawRoom();
void MainWindow_EndFrame(bool present);
void MainWindow_ResetDisplay();
bool MainWindow_Inactive();

// Presenting: the refresh rate of the window's display, the swap interval the frame loop last
// chose (FrameLoop_SwapInterval), vertical sync as display_reset asked for it, sleep timing
// (display_set_timing_method 0) and the fallback to sleep timing a present found necessary.
struct PresentPacing {
    float refreshRate = 60.0f;
    int32_t swapInterval = 0;
    bool vsyncWanted = false;
    bool timingMethodSleep = false;
    bool vsyncFallback = false;
};
const PresentPacing& MainWindow_Pacing();
void MainWindow_SetVsyncWanted(bool on);
void MainWindow_SetSleepTiming(bool on);
void MainWindow_SetSwapInterval(int32_t interval);
// Back to the start-up pacing (with the window record, GR_Window_ResetState).
void MainWindow_ResetPacing();
// Pause events: the window records a deactivation in favour of another program; the next frame
// body registers it for exactly that frame ("os_is_paused").
void PauseEvent_SetPending();
void PauseEvent_Tick();
bool PauseEvent_IsRegistered();
// The full-screen state the game asks for (window_set_fullscreen); the next frame applies it.
void MainWindow_RequestFullscreen(bool on);
bool MainWindow_FullscreenRequested();

PlatformWindow* MainWindow_Get();
// Shows the main window and brings it to the front (the debugger connection asks for it);
// nothing without a window.
void Window_BringToFront();
GpuDevice* MainWindow_Device();

// Reads the window's waiting events and acts on them; returns how many there were.
int32_t Window_ProcessMessages();
// Acts on one window event: closing ends the game; focus changes are kept (a game that pauses
// when inactive skips its steps without the focus), a full-screen window is minimised when it
// loses the focus and restored when it regains it, and regaining it while full screen is
// wanted but not in effect resets the display in ten frames; a resize of a window that is not
// full screen takes the new size as the pending size and (re)starts the display-reset
// countdown (ten frames), so the last size of a drag wins; Alt+Enter switches full screen when
// the options allow it; touches fill the touch-pointer table; a mouse move puts the game's
// cursor back. Keys (logged too) and typed characters go to the input module.
void MainWindow_HandleEvent(const WindowEvent& event);
bool MainWindow_HasFocus();

// The game's cursor over the window (the arrow or none from start-up); it shows only while the
// options' cursor setting is on.
void MainWindow_SetCursor(WindowCursor cursor);
WindowCursor MainWindow_GetCursor();
// The limits of resizing the window that the window built-ins set, as client sizes; 0 = none.
// Kept for a window made later; cleared when the window is destroyed.
void MainWindow_SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);

// The touch-pointer table: one slot per finger on the window, taken by the first free slot
// when it touches and freed when it lifts. The first ten slots are the input layer's touch
// devices 0-9; a finger in a later slot is tracked here only.
constexpr int32_t TOUCH_POINTER_SLOTS = 128;
constexpr uint32_t TOUCH_POINTER_FREE = 0;
constexpr uint32_t TOUCH_POINTER_DOWN = 0x80000003u;
constexpr uint32_t TOUCH_POINTER_MOVED = 0x80000002u;
struct TouchPointer {
    uint32_t state = TOUCH_POINTER_FREE;
    int32_t x = 0;  // client position
    int32_t y = 0;
    int64_t id = 0;  // the system's finger id; 0 once freed
};
// The table (TOUCH_POINTER_SLOTS entries), cleared when the window is made and destroyed.
const TouchPointer* MainWindow_TouchPointers();
// Copies the table into the input layer's frame copy (once a frame, before the frame runs).
void MainWindow_CopyPointersToInput();
// The back-buffer size of the last display reset (at first the size the device was made with).
void MainWindow_BackBufferSize(int32_t* width, int32_t* height);

// The colour a frame is cleared to: the current room's background colour when it shows it,
// black otherwise (and without a room). RGBA, each part in 0..1.
void MainWindow_ClearColour(float rgba[4]);

// Keeps the next drawn frame's pixels (RGBA, row 0 at the top), read just before it is presented.
void MainWindow_CaptureNextFrame();
// The captured frame; empty until a frame was captured.
const std::vector<uint8_t>& MainWindow_CapturedFrame(int32_t* width, int32_t* height);
