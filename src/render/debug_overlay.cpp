#include "render/debug_overlay.h"

#include "runtime/timing.h"

DebugOverlayState g_DebugOverlay;

void DebugOverlay_BeginFrame() {
    DebugOverlayState& o = g_DebugOverlay;
    o.begun = true;
    o.depth = 0;
    o.frameStart = Timer_GetMicros();
    o.used = 0;
    // The binding and batch counters of the fps line are the renderer's per-frame counters.
    DebugOverlay_PushMarker(0xFF000080u, "Total");
}

void DebugOverlay_PushMarker(uint32_t colour, const char* name) {
    DebugOverlayState& o = g_DebugOverlay;
    if (!o.begun) DebugOverlay_BeginFrame();
    if (o.used >= DEBUG_OVERLAY_MARKERS) return;
    DebugMarker& m = o.markers[o.used];
    m.start = Timer_GetMicros();
    m.end = m.start;
    m.colour = colour;
    m.name = name ? name : "";
    o.stack[o.depth++] = o.used++;
}

void DebugOverlay_PopMarker() {
    DebugOverlayState& o = g_DebugOverlay;
    if (o.depth <= 0) return;
    o.markers[o.stack[--o.depth]].end = Timer_GetMicros();
}

void DebugOverlay_Draw() {
    DebugOverlayState& o = g_DebugOverlay;
    if (!o.begun) DebugOverlay_BeginFrame();
    if (o.depth > 0) {
        o.markers[o.stack[o.depth - 1]].end = Timer_GetMicros();
        o.depth = 0;
    }
    o.previousFpsReal = o.fpsReal;
    const DebugMarker& total = o.markers[0];
    const int64_t span = total.end - total.start;
    o.fpsReal = 1000000.0 / static_cast<double>(span > 0 ? span : 1);
    ++o.drawnFrames;
    // The timing bars, the fps line, the banner and the panels draw here with the debug font.
    o.begun = false;
}
