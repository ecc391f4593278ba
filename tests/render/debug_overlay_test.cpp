// The overlay's frame timing: markers, their cap, "Total" closing at the draw, fps_real.
#include <gtest/gtest.h>

#include <thread>

#include "render/debug_overlay.h"

namespace {

TEST(DebugOverlay, MarkersAndFpsReal) {
    g_DebugOverlay = DebugOverlayState();
    DebugOverlay_PushMarker(0xFF00FF00u, "Step");  // begins the frame first: "Total" is marker 0
    ASSERT_EQ(g_DebugOverlay.used, 2);
    EXPECT_STREQ(g_DebugOverlay.markers[0].name, "Total");
    EXPECT_STREQ(g_DebugOverlay.markers[1].name, "Step");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DebugOverlay_PopMarker();
    EXPECT_EQ(g_DebugOverlay.depth, 1);
    EXPECT_GE(g_DebugOverlay.markers[1].end - g_DebugOverlay.markers[1].start, 20000);
    DebugOverlay_Draw();
    EXPECT_EQ(g_DebugOverlay.depth, 0);
    EXPECT_FALSE(g_DebugOverlay.begun);
    const DebugMarker& total = g_DebugOverlay.markers[0];
    EXPECT_DOUBLE_EQ(g_DebugOverlay.fpsReal, 1000000.0 / static_cast<double>(total.end - total.start));
    EXPECT_LT(g_DebugOverlay.fpsReal, 50.0);
    EXPECT_EQ(g_DebugOverlay.drawnFrames, 1u);
    const double first = g_DebugOverlay.fpsReal;
    DebugOverlay_Draw();  // a frame never begun is begun and measured
    EXPECT_EQ(g_DebugOverlay.previousFpsReal, first);
    EXPECT_EQ(g_DebugOverlay.drawnFrames, 2u);

    DebugOverlay_BeginFrame();
    for (int i = 0; i < 2000; ++i) DebugOverlay_PushMarker(0, "deep");
    EXPECT_EQ(g_DebugOverlay.used, DEBUG_OVERLAY_MARKERS);  // only the first 1,024 are kept
    EXPECT_EQ(g_DebugOverlay.depth, DEBUG_OVERLAY_MARKERS);
    DebugOverlay_Draw();
    EXPECT_EQ(g_DebugOverlay.depth, 0);
}

}  // namespace
