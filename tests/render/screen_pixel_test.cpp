// One pixel of the screen target read back as its colour word, and the GUI projection restored
// over the whole back buffer. Drawn on Mesa's software renderer under the off-screen driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/views.h"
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

}  // namespace
