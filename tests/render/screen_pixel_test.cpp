// One pixel of the screen target read back as its colour word, and the GUI projection restored
// over the whole back buffer. Drawn on Mesa's software renderer under the off-screen driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/surface.h"
#include "render/views.h"
#include "render/window_sizes.h"
#include "runtime/value.h"
#include "support/gpu_window.h"

namespace {

constexpr int32_t kSize = 32;

class ScreenPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        if (!window.Open(&error, kSize, kSize)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << error;
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 0);
    }
    void TearDown() override {
        window.Close();
        g_DisplayState = DisplayState();
    }
    testsupport::GpuWindow window;
};

TEST_F(ScreenPixelTest, ReadsTheColourWordOfOnePixel) {
    ASSERT_TRUE(Start_Frame());
    Graphics::Clear(0xFFFF0000u, 1.0f, 0, 3);  // blue
    const float corners[8] = {0, 0, kSize, 0, kSize, kSize / 2, 0, kSize / 2};
    const uint32_t red[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    GR_Texture_EmitQuad(nullptr, corners, 0, 0, 1, 1, red);
    struct Case {
        int32_t x, y;
        bool read;
        double word;
    } cases[] = {
        {3, 2, true, double(0xFF0000FFu)},
        {3, kSize - 1, true, double(0xFFFF0000u)},
        {kSize + 5, 0, false, 0.0},
        {-4, -4, false, 0.0},
    };
    for (const Case& c : cases) {
        RValue pixel(123.0);
        EXPECT_EQ(GR_Screen_GetPixel(c.x, c.y, &pixel), c.read) << c.x << "," << c.y;
        EXPECT_EQ(pixel.real, c.word) << c.x << "," << c.y;
    }
    End_Frame(false);
}

// A new game size sets the viewport and the view over it; the size it already has touches neither.
TEST_F(ScreenPixelTest, GameSizeResetsTheViewOnlyWhenItChanges) {
    GR_SetGameSize(20, 10);
    int32_t v[4];
    GR_GetViewport(&v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ((std::vector<int32_t>{v[0], v[1], v[2], v[3]}), (std::vector<int32_t>{0, 0, 20, 10}));
    EXPECT_EQ(g_ViewRecord.width, 20.0f);
    GR_SetViewport(4, 4, 8, 8);
    GR_SetView(1, 2, 3, 4, 0);
    GR_SetGameSize(20, 10);
    GR_GetViewport(&v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ((std::vector<int32_t>{v[0], v[1], v[2], v[3]}), (std::vector<int32_t>{4, 4, 8, 8}));
    EXPECT_EQ(g_ViewRecord.x, 1.0f);
    EXPECT_EQ(g_ViewRecord.width, 3.0f);
    GR_SetGameSize(640, 480);
}

TEST_F(ScreenPixelTest, GuiProjectionCoversTheBackBuffer) {
    GR_SetViewport(4, 4, 8, 8);
    GUISettings gui;
    const float rect[4] = {0, 0, kSize, kSize};
    const GUITransform t = GR_BuildGUIMatrices(gui, kSize, kSize, rect, kSize, kSize);
    GR_RestoreGUIProjection(t, kSize, kSize);
    int32_t v[4];
    GR_GetViewport(&v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[2], kSize);
    EXPECT_EQ(v[3], kSize);
    float projection[16], expected[16];
    Graphics::GetMatrix(MATRIX_PROJECTION, projection);
    Matrix_BuildOrtho(expected, float(kSize), -float(kSize), 1.0f, 32000.0f);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(projection[i], expected[i]) << i;
    EXPECT_EQ(g_ViewClipRect.left, 0.0f);
    EXPECT_EQ(g_ViewClipRect.right, float(kSize));
}

// The rectangle culling reads: a plain view grown by 0.999 on each side, a turned one the box
// around the turned view.
TEST(ViewClipRectangle, PlainAndTurnedViews) {
    const struct {
        float x, y, w, h, angle;
        float left, top, right, bottom;
    } kCases[] = {
        {10, 20, 100, 50, 0, 9.001f, 19.001f, 110.999f, 70.999f},
        {0, 0, 100, 50, 90, 25, -25, 75, 75},
        {0, 0, 100, 50, -90, 25, -25, 75, 75},
        {0, 0, 40, 40, 45, 20 - 20 * 1.4142135f, 20 - 20 * 1.4142135f, 20 + 20 * 1.4142135f, 20 + 20 * 1.4142135f},
    };
    for (const auto& c : kCases) {
        GR_ComputeClipRect(c.x, c.y, c.w, c.h, c.angle);
        EXPECT_NEAR(g_ViewClipRect.left, c.left, 1e-3) << c.angle;
        EXPECT_NEAR(g_ViewClipRect.top, c.top, 1e-3) << c.angle;
        EXPECT_NEAR(g_ViewClipRect.right, c.right, 1e-3) << c.angle;
        EXPECT_NEAR(g_ViewClipRect.bottom, c.bottom, 1e-3) << c.angle;
    }
}

// A 320 x 90 GUI over an application surface letterboxed to (0, 60)-(640, 420) of a 640 x 480
// window: the GUI's corners land on the letterbox's corners (centred window units in the view,
// window pixels through the inverse), two window pixels a GUI unit across and four down.
TEST(GuiTransform, LetterboxedCornersBothWays) {
    GUISettings gui;
    gui.width = 320;
    gui.height = 90;
    const float rect[4] = {0, 60, 640, 420};
    const GUITransform t = GR_BuildGUIMatrices(gui, 640, 360, rect, 640, 480);
    EXPECT_FLOAT_EQ(t.scaleX, 2.0f);
    EXPECT_FLOAT_EQ(t.scaleY, 4.0f);
    const struct {
        float gx, gy, cx, cy, wx, wy;
    } kCorners[] = {{0, 0, -320, -180, 0, 60}, {320, 90, 320, 180, 640, 420}, {160, 45, 0, 0, 320, 240}};
    for (const auto& c : kCorners) {
        EXPECT_FLOAT_EQ(c.gx * t.view[0] + c.gy * t.view[4] + t.view[12], c.cx) << c.gx;
        EXPECT_FLOAT_EQ(c.gx * t.view[1] + c.gy * t.view[5] + t.view[13], c.cy) << c.gy;
        EXPECT_FLOAT_EQ(c.wx * t.inverse[0] + c.wy * t.inverse[4] + t.inverse[12], c.gx) << c.wx;
        EXPECT_FLOAT_EQ(c.wx * t.inverse[1] + c.wy * t.inverse[5] + t.inverse[13], c.gy) << c.wy;
    }
    // The same window through the runner's sizes: a 640 x 360 application surface kept in
    // aspect in a 640 x 480 back buffer, window points turned into GUI points.
    const RenderWindowSizes savedSizes = GR_WindowSizes();
    const AppSurfaceSettings savedApp = AppSurface();
    const GUISettings savedGui = g_GUISettings;
    GR_WindowSizes().fromRunner = true;
    GR_WindowSizes().backBufferWidth = 640;
    GR_WindowSizes().backBufferHeight = 480;
    AppSurface().inUse = true;
    AppSurface().width = 640;
    AppSurface().height = 360;
    AppSurface().keepAspect = true;
    g_GUISettings = gui;
    for (const auto& c : kCorners) {
        float x = c.wx, y = c.wy;
        ConvertWindowToGUI(&x, &y);
        EXPECT_FLOAT_EQ(x, c.gx) << c.wx;
        EXPECT_FLOAT_EQ(y, c.gy) << c.wy;
    }
    GR_WindowSizes() = savedSizes;
    AppSurface() = savedApp;
    g_GUISettings = savedGui;
}

// The back buffer's size before the display is set up: the game header's window size, else
// 640 x 480; once set, its own.
TEST(BackBufferSize, FallsBackToTheHeaderThenTheDefault) {
    const RenderWindowSizes saved = GR_WindowSizes();
    const struct {
        int32_t backW, backH, headerW, headerH, w, h;
    } kCases[] = {{0, 0, 0, 0, 640, 480}, {0, 0, 800, 600, 800, 600}, {1024, 0, 800, 600, 800, 600},
                  {1024, 768, 800, 600, 1024, 768}};
    for (const auto& c : kCases) {
        GR_WindowSizes().backBufferWidth = c.backW;
        GR_WindowSizes().backBufferHeight = c.backH;
        GR_WindowSizes().headerWidth = c.headerW;
        GR_WindowSizes().headerHeight = c.headerH;
        int32_t w = 0, h = 0;
        GR_BackBufferSize(&w, &h);
        EXPECT_EQ(w, c.w) << c.backW << " " << c.headerW;
        EXPECT_EQ(h, c.h) << c.backW << " " << c.headerW;
    }
    GR_WindowSizes() = saved;
}

}  // namespace
