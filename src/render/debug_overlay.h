// The developer overlay's frame timing: named markers opened and closed during the frame, the
// "Total" marker spanning it, and fps_real from its length. The overlay's drawing (timing bars,
// fps line, banner, panels) needs the runner's built-in debug font, which is not part of this
// build: with those flags set the frame is measured but nothing is drawn.
#pragma once

#include <cstdint>

constexpr int32_t DEBUG_OVERLAY_MARKERS = 1024;

struct DebugMarker {
    int64_t start = 0, end = 0;
    uint32_t colour = 0;
    const char* name = "";
};

struct DebugOverlayState {
    uint32_t flags = 0;  // bit 0 banner, bit 1 timing bars and fps line, ...
    DebugMarker markers[DEBUG_OVERLAY_MARKERS];
    int32_t used = 0;
    int32_t stack[DEBUG_OVERLAY_MARKERS] = {};
    int32_t depth = 0;
    bool begun = false;
    int64_t frameStart = 0;
    double fpsReal = 0.0;          // 1,000,000 over the last "Total" span
    double previousFpsReal = 0.0;  // what the fps line shows
    uint64_t drawnFrames = 0;
};
extern DebugOverlayState g_DebugOverlay;

void DebugOverlay_BeginFrame();
void DebugOverlay_PushMarker(uint32_t colour, const char* name);
void DebugOverlay_PopMarker();
// Once per frame from the frame's end: closes the open marker, takes fps_real and counts the frame.
void DebugOverlay_Draw();
