// The main window of a windowed run: made from the header's window size and option flags, with
// the OpenGL device on it. While it exists the frame loop's draw hook clears the window to the
// room's background colour and runs the Draw events, its end-of-frame hook presents, and the
// window's events are pumped once per frame and during the frame wait. Closing the window (or
// Alt+F4) ends the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GpuDevice;
class PlatformWindow;

// Start-up step "Create Window": the window sized from the header (640 x 480 when the header has
// no size), resizable and borderless per its option flags. False with the reason in *error.
bool Window_Create(std::string* error);
// Start-up step "Init Graphics": the OpenGL device on the window, the frame loop's draw and
// present hooks and the message pump. False with the reason in *error (no window, no context).
bool MainWindow_InitGraphics(std::string* error);
// Releases the device, the hooks, the pump and the window; nothing happens when none exists.
void Window_Destroy();

PlatformWindow* MainWindow_Get();
GpuDevice* MainWindow_Device();

// Reads the window's waiting events and acts on them; returns how many there were.
int32_t Window_ProcessMessages();
// Acts on one window event: closing ends the game; focus changes are kept (a game that pauses
// when inactive skips its steps without the focus); a resize starts the display-reset countdown
// (ten frames) unless one is pending or the window is full screen; Alt+Enter switches full
// screen when the options allow it. Keys are only logged until the input module exists.
struct WindowEvent;
void MainWindow_HandleEvent(const WindowEvent& event);
bool MainWindow_HasFocus();
// The back-buffer size of the last display reset (at first the size the device was made with).
void MainWindow_BackBufferSize(int32_t* width, int32_t* height);

// The colour a frame is cleared to: the current room's background colour when it shows it,
// black otherwise (and without a room). RGBA, each part in 0..1.
void MainWindow_ClearColour(float rgba[4]);

// Keeps the next drawn frame's pixels (RGBA, row 0 at the top), read just before it is presented.
void MainWindow_CaptureNextFrame();
// The captured frame; empty until a frame was captured.
const std::vector<uint8_t>& MainWindow_CapturedFrame(int32_t* width, int32_t* height);
