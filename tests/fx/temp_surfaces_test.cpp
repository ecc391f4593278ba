// The surfaces filters borrow: lent again within a frame and in the next step, freed once they
// have stood unused for more than a step, and a release of one not lent only warns.
#include <gtest/gtest.h>

#include <string>

#include "fx/effects_manager.h"
#include "render/display.h"
#include "render/draw_state.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "runtime/console.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"

namespace {

class TempSurfaces : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_window.Open(64, 64); }
    static void TearDownTestSuite() { s_window.Close(); }
    void SetUp() override {
        if (!s_window.IsOpen()) GTEST_SKIP() << s_window.SkipReason();
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        DrawState_Reset();
        saved = g_DebugConsole;
        g_DebugConsole = &console;
    }
    void TearDown() override {
        if (!s_window.IsOpen()) return;
        g_EffectsManager.Clear();
        GR_Surface_FreeAll();
        g_DebugConsole = saved;
    }
    static testsupport::SuiteWindow s_window;
    testsupport::CaptureConsole console;
    tagIConsole* saved = nullptr;
};
testsupport::SuiteWindow TempSurfaces::s_window;

TEST_F(TempSurfaces, LentReusedAndFreed) {
    EffectsManager& m = g_EffectsManager;
    const int32_t a = m.GetTempSurface(32, 16);
    ASSERT_GE(a, 0);
    const int32_t other = m.GetTempSurface(32, 16);  // a is in use: a second surface
    EXPECT_NE(other, a);
    m.ReleaseTempSurface(a);
    m.ReleaseTempSurface(other);
    // Two filtered layers of one size in one frame share one surface.
    EXPECT_EQ(m.GetTempSurface(32, 16), a);
    m.ReleaseTempSurface(a);
    EXPECT_NE(m.GetTempSurface(16, 32), a);  // another size is another surface
    m.Step(nullptr);
    // Released in the step before: lent again without being made again.
    EXPECT_EQ(m.GetTempSurface(32, 16), a);
    m.ReleaseTempSurface(a);
    EXPECT_EQ(m.TempSurfaceCount(), 3);
    m.Step(nullptr);
    m.Step(nullptr);
    m.Step(nullptr);
    // Unused for more than a step: freed, except the one still lent.
    EXPECT_EQ(m.TempSurfaceCount(), 1);
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_FALSE(GR_Surface_Exists(other));
}

TEST_F(TempSurfaces, ReleasingASurfaceNotLentOnlyWarns) {
    EffectsManager& m = g_EffectsManager;
    const int32_t a = m.GetTempSurface(8, 8);
    m.ReleaseTempSurface(a);
    m.ReleaseTempSurface(a);
    EXPECT_EQ(console.Text(), "Temporary surface " + std::to_string(a) + " released while not in use\n");
    EXPECT_EQ(m.GetTempSurface(8, 8), a);
    // A surface freed behind the manager's back is never lent again.
    m.ReleaseTempSurface(a);
    GR_Surface_Free(a, false);
    const int32_t b = m.GetTempSurface(8, 8);
    EXPECT_TRUE(GR_Surface_Exists(b));
}

}  // namespace
