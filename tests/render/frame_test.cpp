// Frames on the window: Start_Frame binds the screen target, End_Frame flushes, blits it onto the
// window's back buffer (row 0 at the top) and swaps; a waiting display reset draws without
// swapping; a resize makes the screen target again at the window's new size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/batcher.h"
#include "render/debug_overlay.h"
#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "render/views.h"
#include "runtime/console.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr const char* kSleepTiming =
    "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n";

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        saved = g_DebugConsole;
        g_DebugConsole = &log;
        std::string error;
        if (!window.Open(&error, kWidth, kHeight)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << error;
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 0);
    }
    void TearDown() override {
        window.Close();
        g_DisplayState = DisplayState();
        g_DebugConsole = saved;
    }

    // A frame cleared to blue with its top half red.
    void DrawRedOverBlue() {
        ASSERT_TRUE(Start_Frame());
        EXPECT_EQ(Graphics::RenderTargetColour(0, 0), Graphics::ScreenTarget());
        Graphics::Clear(0xFFFF0000u, 1.0f, 0, 3);
        int32_t w = 0, h = 0;
        window.Device()->DrawableSize(&w, &h);
        const float half = static_cast<float>(h) / 2.0f;
        const float corners[8] = {0, 0, static_cast<float>(w), 0, static_cast<float>(w), half, 0, half};
        const uint32_t red[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
        GR_Texture_EmitQuad(nullptr, corners, 0, 0, 1, 1, red);
    }
    // The window's back buffer, top row first, as 0xAABBGGRR words.
    std::vector<uint32_t> Window(int32_t* w, int32_t* h) {
        const std::vector<uint8_t> bytes = window.Device()->ReadBackBuffer(w, h);
        std::vector<uint32_t> out(bytes.size() / 4);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = bytes[i * 4] | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2] << 16 | uint32_t{bytes[i * 4 + 3]} << 24;
        return out;
    }

    testsupport::GpuWindow window;
    testsupport::CaptureConsole log;
    tagIConsole* saved = nullptr;
};

// While a display reset waits the frame is blitted but not swapped, so the back buffer still
// holds exactly what the blit put there: red on the top half of the window, blue below.
TEST_F(FrameTest, TheTopOfTheFrameIsTheTopOfTheWindow) {
    ASSERT_NO_FATAL_FAILURE(DrawRedOverBlue());
    ASSERT_TRUE(End_Frame(true, 1, 0));
    EXPECT_TRUE(g_DisplayState.framePresented);
    EXPECT_EQ(g_DisplayState.frameOpen, 0);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = Window(&w, &h);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    for (int32_t y : {0, h / 2 - 1}) EXPECT_EQ(px[static_cast<size_t>(y) * w + w / 2], 0xFF0000FFu) << "row " << y;
    for (int32_t y : {h / 2, h - 1}) EXPECT_EQ(px[static_cast<size_t>(y) * w], 0xFFFF0000u) << "row " << y;
    // Nothing was presented: no frame timing was asked for.
    EXPECT_EQ(log.Text().find(kSleepTiming), std::string::npos);
}

// The overlay draws over the finished frame in window pixels: with flags 2 the timing bar's white
// quarter ticks (down to y 19) and the white fps text from the top-left corner; with flags 0 nothing.
// The frame's matrices come back unchanged.
TEST_F(FrameTest, TheOverlayDrawsTicksAndTheFpsLineOverTheFrame) {
    for (uint32_t flags : {0u, 2u}) {
        g_DebugOverlay.flags = flags;
        ASSERT_NO_FATAL_FAILURE(DrawRedOverBlue());
        float view[16], projection[16], after[16];
        Graphics::GetMatrix(MATRIX_VIEW, view);
        Graphics::GetMatrix(MATRIX_PROJECTION, projection);
        ASSERT_TRUE(End_Frame(true, 1, 0));
        Graphics::GetMatrix(MATRIX_VIEW, after);
        EXPECT_EQ(std::memcmp(view, after, sizeof view), 0);
        Graphics::GetMatrix(MATRIX_PROJECTION, after);
        EXPECT_EQ(std::memcmp(projection, after, sizeof after), 0);
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = Window(&w, &h);
        ASSERT_EQ(w, kWidth);
        auto at = [&](int32_t x, int32_t y) { return px[static_cast<size_t>(y) * w + x]; };
        const uint32_t tick = flags ? 0xFFFFFFFFu : 0xFF0000FFu;
        // Below the outlined fps text (15 rows with the descenders, one more of outline).
        for (int32_t y : {16, 19}) EXPECT_EQ(at(3 * w / 4, y), tick) << flags << " row " << y;
        EXPECT_EQ(at(3 * w / 4, 21), 0xFF0000FFu);      // the bars end at 20
        // The glyphs' edges blend into the red frame: count the pixels with much green in them,
        // over the glyphs' whole height (the leading digits change with the frame rate, and
        // some, like "1000", show little white in their top rows).
        int32_t white = 0;
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < w / 2; ++x) white += ((at(x, y) >> 8) & 0xFFu) > 0xC0u;
        if (flags) {
            EXPECT_GT(white, 10);  // the fps text
        } else {
            EXPECT_EQ(white, 0);
        }
    }
    g_DebugOverlay = DebugOverlayState();
}

// A game's texture pages replace the table the overlay's font was made in (its slot goes to a
// game page): the fps text still comes out white from the overlay's own font.
TEST_F(FrameTest, TheOverlayFontSurvivesTheTextureTableBeingReplaced) {
    g_DebugOverlay.flags = 2;
    ASSERT_NO_FATAL_FAILURE(DrawRedOverBlue());
    ASSERT_TRUE(End_Frame(true, 1, 0));
    const int32_t fontSlot = g_DebugOverlay.fontTexture;
    ASSERT_GE(fontSlot, 0);
    GR_Texture_FreeAll();
    const std::vector<uint8_t> clear(256 * 128, 0x00);  // resident pages with nothing on them
    for (int32_t id = 0; id <= fontSlot; ++id) ASSERT_EQ(GR_Texture_AddFromAlpha(256, 128, clear.data()), id);
    ASSERT_NO_FATAL_FAILURE(DrawRedOverBlue());
    ASSERT_TRUE(End_Frame(true, 1, 0));
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = Window(&w, &h);
    int32_t white = 0;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < w / 2; ++x) white += ((px[static_cast<size_t>(y) * w + x] >> 8) & 0xFFu) > 0xC0u;
    EXPECT_GT(white, 10);
    GR_Texture_FreeAll();
    g_DebugOverlay = DebugOverlayState();
}

// The first presented frame reports that the blank wait is missing, once; a display change
// brings the report back. The renderer's targets are its own again after the blit.
TEST_F(FrameTest, PresentingReportsSleepTimingOncePerDisplayChange) {
    for (int32_t frame = 0; frame < 3; ++frame) {
        ASSERT_NO_FATAL_FAILURE(DrawRedOverBlue());
        ASSERT_TRUE(End_Frame(true, 0, 0));
        EXPECT_EQ(Graphics::RenderTargetColour(0, 0), Graphics::ScreenTarget());
    }
    EXPECT_EQ(log.Take(), kSleepTiming);
    EXPECT_TRUE(g_DisplayState.timingFallback);

    window.Window()->SetClientSize(80, 40);
    GR_D3D_ResizeSwapChain();
    int32_t w = 0, h = 0;
    window.Device()->DrawableSize(&w, &h);
    Graphics::Texture* screen = Graphics::ScreenTarget();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->width, w);
    EXPECT_EQ(screen->height, h);
    EXPECT_EQ(log.Take(), "Resizing swap chain...\n");
    // The new target is drawn into whole (the viewport followed it).
    ASSERT_NO_FATAL_FAILURE(DrawRedOverBlue());
    Graphics::FlushBatch();
    uint8_t* pixels = Graphics::ReadTextureRect(screen, 0, 0, w, h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[(static_cast<size_t>(w) - 1) * 4], 255);                       // top right red
    EXPECT_EQ(pixels[(static_cast<size_t>(w) * h - 1) * 4 + 2], 255);                 // bottom right blue
    std::free(pixels);
    ASSERT_TRUE(End_Frame(true, 0, 0));
    EXPECT_EQ(log.Take(), kSleepTiming);
}

// A resize in the middle of a frame finishes what was drawn so far into the screen it was drawn
// for: none of it lands on the window or on the new screen.
TEST_F(FrameTest, DrawsMadeBeforeAResizeStayInTheOldScreen) {
    ASSERT_NO_FATAL_FAILURE(DrawRedOverBlue());  // the red quad is still batched
    window.Window()->SetClientSize(80, 40);
    GR_D3D_ResizeSwapChain();
    EXPECT_EQ(log.Take(), "Resizing swap chain...\n");
    // A resized window's back buffer holds whatever the driver left there (old frames' pixels,
    // at times), so the flush is judged by what it changes: nothing.
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> before = Window(&w, &h);
    Graphics::FlushBatch();
    const std::vector<uint32_t> shown = Window(&w, &h);
    ASSERT_EQ(shown.size(), static_cast<size_t>(w) * h);
    EXPECT_EQ(shown, before);
    uint8_t* pixels = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, w, h);
    ASSERT_NE(pixels, nullptr);
    std::vector<uint32_t> screen(static_cast<size_t>(w) * h);
    std::memcpy(screen.data(), pixels, screen.size() * 4);
    std::free(pixels);
    EXPECT_EQ(std::count(screen.begin(), screen.end(), 0xFF0000FFu), 0);
    ASSERT_TRUE(End_Frame(false));
}

// The blit leaves the renderer's viewport, matrices and states as they were.
TEST_F(FrameTest, TheBlitRestoresViewportMatricesAndStates) {
    ASSERT_NO_FATAL_FAILURE(DrawRedOverBlue());
    GR_D3D_SetViewPort(3, 4, 20, 10);
    GR_D3D_SetViewArea(5.0f, 6.0f, 30.0f, 20.0f, 15.0f);
    float before[3][16];
    for (int32_t i = 0; i < 3; ++i) Graphics::GetMatrix(i, before[i]);
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 1);
    ASSERT_TRUE(End_Frame(true, 1, 0));
    int32_t x, y, w, h;
    GR_D3D_GetViewPort(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{3, 4, 20, 10}));
    for (int32_t i = 0; i < 3; ++i) {
        float after[16];
        Graphics::GetMatrix(i, after);
        EXPECT_EQ(std::memcmp(after, before[i], sizeof after), 0) << "matrix " << i;
    }
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_ALPHABLENDENABLE), 1u);
}

TEST_F(FrameTest, WithoutADeviceFramesAnswerFalse) {
    window.Close();
    EXPECT_FALSE(Start_Frame());
    EXPECT_FALSE(End_Frame(true));
    EXPECT_FALSE(g_DisplayState.framePresented);
    EXPECT_EQ(g_DisplayState.frameOpen, 0);
}

TEST(DeviceLine, TheSoftwareRasteriserIsTheWarpDevice) {
    EXPECT_STREQ(GR_D3D_DeviceLine("llvmpipe (LLVM 15.0.6, 256 bits)"), "DirectX11: Using warp device\n");
    EXPECT_STREQ(GR_D3D_DeviceLine("softpipe"), "DirectX11: Using warp device\n");
    EXPECT_STREQ(GR_D3D_DeviceLine("AMD Radeon RX 6600 (radeonsi)"), "DirectX11: Using hardware device\n");
    EXPECT_STREQ(GR_D3D_DeviceLine(nullptr), "DirectX11: Using hardware device\n");
}

// A view without a camera turns with its angle: looking at the view's centre, the world's up
// becomes (sin(-angle), cos(-angle)). At 90 degrees a point 10 pixels left of the centre stands
// 10 up in view space and one 10 above the centre stands 10 to its left; at 0 they stay put.
TEST(PlainViews, TheViewTurnsWithItsAngle) {
    const struct {
        float angle;
        float left[2], above[2];  // view-space (x, y) of (160, 140) and of (170, 130)
    } kCases[] = {{0, {-10, 0}, {0, -10}}, {90, {0, 10}, {-10, 0}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.angle);
        GR_SetView(10, 20, 320, 240, c.angle);  // centre (170, 140)
        float view[16];
        Graphics::GetMatrix(MATRIX_VIEW, view);
        const auto toView = [&view](float x, float y) {
            return std::vector<float>{x * view[0] + y * view[4] + view[12], x * view[1] + y * view[5] + view[13]};
        };
        const std::vector<float> left = toView(160, 140), above = toView(170, 130);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(left[k], c.left[k], 1e-3f) << k;
            EXPECT_NEAR(above[k], c.above[k], 1e-3f) << k;
        }
    }
    GR_SetView(0, 0, 640, 480, 0);
}

}  // namespace
