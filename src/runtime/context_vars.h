// The script-context and constant built-in variables: the running script's arguments, the
// running event, the value constants (undefined, NaN, infinity, the pointer constants), the
// error state, and values that other modules keep (the asynchronous-event map, the frame delta,
// the application surface, the font page size, the main audio bus).
#pragma once

#include <cstdint>

#include "runtime/event_run_state.h"
#include "runtime/variables.h"

struct VXObjectBase;

// State read by these variables whose owners set it (argument_relative is in g_EventRun): the
// event dispatcher (the event-data and asynchronous maps), the game header reader (debug mode), the renderer
// (application surface, display_aa, font page size), the frame loop (delta_time) and the
// audio module (main bus).
extern bool g_DebugModeDisabled;       // the header's debug-disabled flag
extern int32_t g_AsyncLoadMap;         // map of the asynchronous event being delivered, -1 outside one
extern int32_t g_EventDataMap;         // map of the current sequence, animation or gesture event, -1
extern int32_t g_ApplicationSurface;   // surface id, -1 until the renderer makes it
extern int32_t g_FontTexturePageSize;  // 1024 at start
extern int32_t g_DisplayAA;            // anti-aliasing levels the display supports, 0 at start
extern int64_t g_DeltaTime;            // microseconds between the starts of the last two frames
extern VXObjectBase* g_AudioBusMain;   // the main audio bus object (null: reads undefined)

// The runtime's own groups, added at their places in id order (see Variable_BuiltIn_Begin). The
// instance groups: async_load and event_data (ids 53-54), and display_aa, delta_time and
// webgl_enabled (83-85).
void ContextVars_RegisterInstanceContext();
void ContextVars_RegisterInstanceMisc();
// The global part is split around the room, background, view, game, input and time variables:
// argument_relative .. infinity first (90-114), event_type .. audio_bus_main after them (200-208).
void ContextVars_RegisterScriptContext();
void ContextVars_RegisterEventAndSystem();

