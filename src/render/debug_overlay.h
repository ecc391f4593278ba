// The developer overlay: named markers opened and closed during the frame, the "Total" marker
// spanning it, fps_real from its length, and, drawn in window pixels with the built-in debug font
// at the frame's end, the timing bars, the fps line, the banner and other subsystems' panels.
#pragma once

#include <cstdint>
#include <string>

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
    int32_t bindsAtStart = 0;    // the renderer's counters when the frame began
    int32_t batchesAtStart = 0;
    int32_t fontTexture = -1;    // texture page of the debug font
    int64_t clearAtStart = 0;    // the room draw's clear-time total when the frame began
};
extern DebugOverlayState g_DebugOverlay;

void DebugOverlay_BeginFrame();
void DebugOverlay_PushMarker(uint32_t colour, const char* name);
void DebugOverlay_PopMarker();
// A marker open for the scope: the overlay's bars show the frame's phases.
struct DebugOverlayMarker {
    DebugOverlayMarker(uint32_t colour, const char* name) { DebugOverlay_PushMarker(colour, name); }
    ~DebugOverlayMarker() { DebugOverlay_PopMarker(); }
    DebugOverlayMarker(const DebugOverlayMarker&) = delete;
    DebugOverlayMarker& operator=(const DebugOverlayMarker&) = delete;
};
// Once per frame from the frame's end: closes the open marker, takes fps_real and counts the frame.
void DebugOverlay_Draw();

// Overlay flag bits.
constexpr uint32_t DEBUG_OVERLAY_BANNER = 1, DEBUG_OVERLAY_TIMING = 2, DEBUG_OVERLAY_BUTTONS = 8,
                   DEBUG_OVERLAY_AUDIO = 0x10, DEBUG_OVERLAY_SYNC_GROUP = 0x20, DEBUG_OVERLAY_TEXTURE_GROUPS = 0x80;

// Makes the font texture (once; needs the device) and resets the markers.
void DebugOverlay_Init();
// The font's line height: the blank's glyph height + 2.
int32_t DebugOverlay_LineHeight();

// What the host gives the overlay. (The audio panels of bits 0x10 and 0x20 are in
// render/audio_debug_overlay.h.)
struct DebugOverlayPanels {
    // The banner's game line ("Game : %s v%d.%d") once the game is loaded, and whether any object
    // definition carried the marker bit.
    std::string gameLine;
    bool markedObjects = false;
    // A left-button press of this frame on device 0, its position scaled into the room: the host
    // reads the input and writes it just before the frame's end draws the overlay, which takes it.
    bool clickPending = false;
    int32_t clickX = 0, clickY = 0;
    // The room draw's running total of microseconds spent clearing, which it adds to here; once
    // the runner measures it (showClearTime) the timing section shows this frame's share below
    // the timing bars.
    bool showClearTime = false;
    int64_t clearTimeTotal = 0;
};

// A tap sequence: the screen cut into 10 x 10 cells; each entry a cell and how far off a tap may be.
struct DebugTap {
    int32_t column, row, tolerance;
};
// Feeds a tap at (x, y) of a width x height drawing area to the sequence at *position; true when
// the tap completes it (the position returns to 0). Taps outside the area are ignored.
bool DebugOverlay_TapSequence(int32_t* position, const DebugTap* table, int32_t length, int32_t x, int32_t y,
                              int32_t width, int32_t height);
// The overlay's reaction to a click: the taps that open the banner and its buttons, CLOSE, FPS and AUDIO.
void DebugOverlay_Click(int32_t x, int32_t y, int32_t width, int32_t height);
extern DebugOverlayPanels g_DebugOverlayPanels;

// Window-pixel projection, overlay states and the font texture for another drawer, and back.
void DebugOverlay_SetupState();
void DebugOverlay_RestoreState();

// Text in the debug font (bytes 32-136; a tab moves x to the next multiple of 64). Returns the advance.
int32_t DebugOverlay_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                              int32_t maxBytes);
int32_t DebugOverlay_DrawTextPlain(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t DebugOverlay_DrawTextCentred(float y, int32_t width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The text at the four diagonal one-pixel offsets in the outline colour, then in the colour; the advance + 2.
int32_t DebugOverlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int32_t DebugOverlay_TextWidth(const char* text, int32_t maxBytes);
void DebugOverlay_DrawRect(float x, float y, float width, float height, uint32_t colour);

// What the overlay drew, for anyone watching (tests): every outlined text, plain text and rectangle.
struct DebugOverlayCall {
    enum Kind { TEXT, OUTLINED_TEXT, RECT } kind = TEXT;
    float x = 0, y = 0, width = 0, height = 0;
    uint32_t colour = 0, outline = 0;
    std::string text;
};
using DebugOverlayRecorder = void (*)(const DebugOverlayCall& call);
void DebugOverlay_SetRecorder(DebugOverlayRecorder recorder);
