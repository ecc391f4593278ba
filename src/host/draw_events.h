// The Draw events of a frame, until the renderer's room draw pass exists: Pre-Draw, Draw Begin,
// Draw, Draw End, Post-Draw, then Draw GUI Begin, Draw GUI and Draw GUI End. Each pass runs the
// event on the room's visible, live instances whose object has it, deepest first (instances of
// equal depth in the room's list order), and flushes the pending list changes after it.
#pragma once

#include <cstdint>

// Draw sub-events.
constexpr int32_t DRAW_NORMAL = 0;
constexpr int32_t DRAW_GUI = 64;
constexpr int32_t DRAW_BEGIN = 72;
constexpr int32_t DRAW_END = 73;
constexpr int32_t DRAW_GUI_BEGIN = 74;
constexpr int32_t DRAW_GUI_END = 75;
constexpr int32_t DRAW_PRE = 76;
constexpr int32_t DRAW_POST = 77;

// One pass of one Draw sub-event over the current room (nothing without a room).
void DrawEvents_Pass(int32_t subtype);
// Every pass of a frame, in order.
void DrawEvents_RunFrame();
