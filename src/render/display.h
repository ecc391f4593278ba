// The frame on the main window: every frame is drawn into the renderer's screen target, which
// the screen blit copies onto the window's back buffer (the one pass into the default
// framebuffer, and the one that turns the image for the window system) before it is presented.
// Everything here runs on the main thread; without a device nothing is drawn and the frame
// calls answer false.
#pragma once

#include <cstdint>

struct DisplayState {
    int32_t frameOpen = 0;        // the GPU frame open counter
    bool framePresented = false;  // the last frame went to the window
    // The blank-wait timing is unavailable on this platform: the first present after start-up or
    // a display change reports it and sleep-based timing runs until the next display change.
    bool timingFallback = false;
    bool sleepTiming = false;  // display_set_timing_method chose sleeping
};
extern DisplayState g_DisplayState;

// The display's start on a device just handed to the renderer: world matrix identity, the view
// over the whole back buffer, the viewport on it and a fresh display state. False without a device.
bool GR_D3D_InitGraphics();
// The GPU state a game starts from: every render and sampler state at its default, blending on,
// no stage texture, texture interpolation as the game's options ask, all of it sent to the
// device. Called when the display starts and when a game ends (a restarted or next game must not
// inherit what this one set).
void GR_ResetRenderState();
// Opens the frame: the texture stages back to white, the screen target bound in colour slot 0 of
// the base level. A frame already open stays open. False without a device.
bool Start_Frame();
// Closes the frame: the debug overlay's drawing, the last flush and the batcher's next frame;
// with present, the screen blit and the swap. While displayResetCounter is 1 the frame is blitted
// but not swapped. swapInterval is the frame loop's choice (negative: leave it). False without a
// device.
bool End_Frame(bool present, int32_t displayResetCounter = 0, int32_t swapInterval = -1);
// The present step alone: blit, then swap unless a display reset is waiting.
bool GR_D3D_Present(int32_t displayResetCounter, int32_t swapInterval);
// Copies the screen target onto the whole back buffer, row 0 at the top of the window. The
// renderer's matrices, states, targets and viewport are what they were before.
void Display_BlitScreenTexture();
// The window's drawable size changed: "Resizing swap chain...\n", the screen target made again
// at the new size, the viewport set to it and the timing fallback cleared.
void GR_D3D_ResizeSwapChain();
// The line logged once the device exists: the software rasteriser counts as the warp device.
const char* GR_D3D_DeviceLine(const char* rendererName);
