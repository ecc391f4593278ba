// The overlay's frame timing: markers, their cap, "Total" closing at the draw, fps_real.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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

namespace {

std::vector<DebugOverlayCall> g_calls;
void RecordCall(const DebugOverlayCall& call) { g_calls.push_back(call); }

// Advances of the debug font: tab stops count from the window's left edge, bytes outside 32-136
// take no room, and maxBytes stops the text.
TEST(DebugOverlayText, AdvancesAndWidths) {
    const int32_t m = DebugOverlay_TextWidth("M", 1);
    ASSERT_GT(m, 0);
    struct Case {
        float x;
        const char* text;
        int32_t maxBytes;
        int32_t advance;
    };
    const Case cases[] = {
        {10, "\t", 100, 54},        // a tab at 10 moves to 64
        {64, "\t", 100, 0},         // at 64 it stays
        {10.9f, "\t", 100, 53},     // x starts truncated
        {0, "MM", 1, m},            // maxBytes
        {0, "M\x89M", 100, 2 * m},  // a byte from 137 takes no room
        {0, "M\tM", 100, 64 + m},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DebugOverlay_DrawText(c.x, 0, 1, 1, 0xFFFFFFFFu, c.text, c.maxBytes), c.advance) << c.text << " " << c.x;
    }
    EXPECT_EQ(DebugOverlay_DrawText(0, 0, 2, 1, 0xFFFFFFFFu, "MM", 100), 4 * m);
    EXPECT_EQ(DebugOverlay_TextWidth("M\x89M", 100), 2 * m);
    EXPECT_EQ(DebugOverlay_TextWidth("MMMMM", 3), 3 * m);
    DebugOverlay_SetRecorder(RecordCall);
    g_calls.clear();
    EXPECT_EQ(DebugOverlay_DrawTextOutlined(3, 4, 0xFF000000u, 0xFFFFFFFFu, "%d%s", 12, "M"),
              DebugOverlay_TextWidth("12M", 100) + 2);
    DebugOverlay_SetRecorder(nullptr);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].text, "12M");
}

// Which flags draw what: 0 nothing, 2 the fps line white outlined black at (0, 0), 1 the banner,
// 0x10 and 0x20 the audio panels (nothing without an audio context or a chosen sync group).
TEST(DebugOverlayText, FlagsChooseWhatIsDrawn) {
    g_DebugOverlayPanels.gameLine = "Game : Demo v1.2";
    DebugOverlay_SetRecorder(RecordCall);
    g_DebugOverlay = DebugOverlayState();
    g_DebugOverlay.fpsReal = 59.9;
    struct Case {
        uint32_t flags;
        size_t calls;
    };
    const Case cases[] = {{0, 0}, {2, 1}, {1, 3}, {1 | 8, 5}, {0x10, 0}, {0x20 | 2, 1}};
    for (const Case& c : cases) {
        g_calls.clear();
        g_DebugOverlay.flags = c.flags;
        DebugOverlay_BeginFrame();
        DebugOverlay_Draw();
        EXPECT_EQ(g_calls.size(), c.calls) << c.flags;
    }
    g_calls.clear();
    g_DebugOverlay.flags = 2;
    g_DebugOverlay.fpsReal = 59.9;
    DebugOverlay_Draw();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].kind, DebugOverlayCall::OUTLINED_TEXT);
    EXPECT_EQ(g_calls[0].text.rfind("59fps\t\t(", 0), 0u) << g_calls[0].text;  // the previous fps_real, truncated
    EXPECT_EQ(g_calls[0].x, 0.0f);
    EXPECT_EQ(g_calls[0].y, 0.0f);
    EXPECT_EQ(g_calls[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(g_calls[0].outline, 0xFF000000u);
    g_calls.clear();
    g_DebugOverlay.flags = 1 | 8;
    DebugOverlay_Draw();
    ASSERT_EQ(g_calls.size(), 5u);
    EXPECT_EQ(g_calls[0].text, "Vantry Games Runner v2023.4(0)[r113] ");
    g_DebugOverlayPanels.markedObjects = true;  // an object definition carried the marker bit
    g_calls.clear();
    DebugOverlay_Draw();
    EXPECT_EQ(g_calls[0].text, "Vantry Games Runner v2023.4(0)[r113]*");
    EXPECT_EQ(g_calls[1].text, "Game : Demo v1.2");
    EXPECT_EQ(g_calls[1].y, 54.0f);
    EXPECT_EQ(g_calls[2].text, "CLOSE");
    EXPECT_EQ(g_calls[3].text, "FPS : OFF");
    EXPECT_EQ(g_calls[4].text, "AUDIO : OFF");
    DebugOverlay_SetRecorder(nullptr);
    g_DebugOverlayPanels = DebugOverlayPanels();
    g_DebugOverlay = DebugOverlayState();
}

// Once the runner measures the room draw's clears, the timing section shows this frame's share
// of it below the timing bars.
TEST(DebugOverlayText, TimingShowsTheFramesClearTime) {
    g_DebugOverlayPanels.showClearTime = true;
    g_DebugOverlayPanels.clearTimeTotal = 5000;
    DebugOverlay_SetRecorder(RecordCall);
    g_DebugOverlay = DebugOverlayState();
    g_DebugOverlay.flags = 2;
    for (const int64_t spent : {int64_t{1234}, int64_t{0}}) {
        g_calls.clear();
        DebugOverlay_BeginFrame();
        g_DebugOverlayPanels.clearTimeTotal += spent;
        DebugOverlay_Draw();
        ASSERT_EQ(g_calls.size(), 2u);
        EXPECT_EQ(g_calls[1].kind, DebugOverlayCall::OUTLINED_TEXT);
        EXPECT_EQ(g_calls[1].text, "clear " + std::to_string(spent) + "us");
        EXPECT_EQ(g_calls[1].x, 0.0f);
        EXPECT_EQ(g_calls[1].y, 22.0f) << "below the timing bars";
    }
    g_DebugOverlay.flags = 1;  // the banner alone: no timing section, no clear time
    g_calls.clear();
    DebugOverlay_BeginFrame();
    DebugOverlay_Draw();
    for (const DebugOverlayCall& c : g_calls) EXPECT_EQ(c.text.rfind("clear ", 0), std::string::npos) << c.text;
    DebugOverlay_SetRecorder(nullptr);
    g_DebugOverlayPanels = DebugOverlayPanels();
    g_DebugOverlay = DebugOverlayState();
}

// Taps: a cell within the entry's tolerance advances the sequence, any other cell starts it again,
// a tap outside the drawing area is ignored; the last entry completes it.
TEST(DebugOverlayClicks, TapSequences) {
    const DebugTap table[3] = {{0, 0, 0}, {9, 9, 1}, {5, 0, 0}};
    struct Case {
        int32_t x, y;
        int32_t position;  // after the tap
        bool complete;
    };
    // A 100 x 200 area: column = x / 10, row = y / 20.
    const Case cases[] = {
        {5, 5, 1, false},     // (0, 0)
        {-15, 5, 1, false},   // column -1, outside: ignored
        {85, 170, 2, false},  // (8, 8): within 1 of (9, 9)
        {55, 5, 0, true},     // (5, 0): complete
        {5, 5, 1, false},
        {50, 50, 0, false},   // a wrong cell starts again
    };
    int32_t position = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(DebugOverlay_TapSequence(&position, table, 3, c.x, c.y, 100, 200), c.complete) << c.x << "," << c.y;
        EXPECT_EQ(position, c.position) << c.x << "," << c.y;
    }
    EXPECT_FALSE(DebugOverlay_TapSequence(&position, table, 3, 5, 5, 0, 0));  // no area
}

// With the banner open: CLOSE closes it and its buttons; with the buttons shown, FPS and AUDIO
// toggle their bits.
TEST(DebugOverlayClicks, BannerButtons) {
    g_DebugOverlay = DebugOverlayState();
    g_DebugOverlay.flags = 1 | 8;
    DebugOverlay_Click(20, 15, 640, 480);  // FPS
    EXPECT_EQ(g_DebugOverlay.flags, 1u | 8u | 2u);
    DebugOverlay_Click(20, 35, 640, 480);  // AUDIO
    EXPECT_EQ(g_DebugOverlay.flags, 1u | 8u | 2u | 0x10u);
    DebugOverlay_Click(20, 15, 640, 480);
    EXPECT_EQ(g_DebugOverlay.flags, 1u | 8u | 0x10u);
    DebugOverlay_Click(600, 90, 640, 480);  // CLOSE
    EXPECT_EQ(g_DebugOverlay.flags, 0x10u);
    g_DebugOverlay = DebugOverlayState();
}

}  // namespace
