// The room draw pass: one frame of the current room. Keeps the application surface in step,
// runs Pre-Draw, draws the room once per visible view (or once over the whole room) into the
// application surface, runs Post-Draw, copies the application surface onto the window
// (letterboxed), then draws the GUI events and the cursor sprite on top. Main thread only.
#pragma once

#include <cstdint>

#include "render/views.h"

// Draw sub-events.
constexpr int32_t DRAW_NORMAL = 0;
constexpr int32_t DRAW_GUI = 64;
constexpr int32_t DRAW_BEGIN = 72;
constexpr int32_t DRAW_END = 73;
constexpr int32_t DRAW_GUI_BEGIN = 74;
constexpr int32_t DRAW_GUI_END = 75;
constexpr int32_t DRAW_PRE = 76;
constexpr int32_t DRAW_POST = 77;

// Nothing without a device's screen target or a room. The frame loop times it as "DrawRoom".
void DrawRoom();
// One view: the room's clears, Draw Begin, the layers, Draw End.
void DrawTheRoom(const ViewClipRect& clip);

// The microseconds spent in clears and the final pop of the application surface add up in the
// debug overlay's clearTimeTotal (render/debug_overlay.h).
