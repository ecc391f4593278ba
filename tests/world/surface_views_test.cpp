// Surface targets with cameras on: the stack saves the active camera with its matrices, draws
// into the surface through the default camera, and gives a destroyed camera's view back through
// the active camera instead (also when a new camera has taken the destroyed one's id).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render/display.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"
#include "world/camera.h"
#include "world/camera_views.h"
#include "world/commands.h"
#include "world/surface_views.h"

namespace {

TEST(SurfaceCameras, TheStackSavesTheActiveCameraAndForgetsDestroyedOnes) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 64, 64)) GTEST_SKIP() << error;
    testsupport::VariableTablesScope tables;
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    ASSERT_TRUE(Start_Frame());
    World_GameFlags().newFormat = true;
    g_CameraManager.ClearAll();
    g_CameraManager.SetFirstDynamicSlot(0);
    Camera_CreateDefault();
    SurfaceViews_Install();

    CCamera* camera = g_CameraManager.CreateCamera();
    ASSERT_NE(camera, nullptr);
    const int32_t id = camera->GetID();
    camera->SetViewX(10);
    camera->SetViewY(20);
    camera->SetViewWidth(40);
    camera->SetViewHeight(30);
    camera->BuildOrthoMatrices(30, 35);
    g_CameraManager.SetActiveCamera(id);
    camera->Apply();
    float view[16];
    for (int i = 0; i < 16; ++i) view[i] = camera->GetViewMat()[i];

    const int32_t s = GR_Surface_Create(16, 16, -1, eSurfaceFormat_RGBA8Unorm);
    ASSERT_TRUE(GR_Surface_SetTarget(0, s));
    CCamera* active = g_CameraManager.GetActiveCamera();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetID(), g_DefaultCameraId);
    EXPECT_FLOAT_EQ(active->GetViewWidth(), 16);
    camera->SetViewMat(active->GetViewMat());  // changed while the surface is the target
    ASSERT_TRUE(GR_Surface_ResetTarget());
    ASSERT_EQ(g_CameraManager.GetActiveCamera(), camera);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(camera->GetViewMat()[i], view[i]) << i;

    ASSERT_TRUE(GR_Surface_SetTarget(0, s));
    g_CameraManager.DestroyCamera(id);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    active = g_CameraManager.GetActiveCamera();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetID(), g_DefaultCameraId);
    EXPECT_FLOAT_EQ(active->GetViewX(), 10);
    EXPECT_FLOAT_EQ(active->GetViewWidth(), 40);

    // A camera made in the destroyed one's slot, under its id, is not the one the stack saved.
    camera = g_CameraManager.CreateCamera();
    ASSERT_NE(camera, nullptr);
    const int32_t again = camera->GetID();
    g_CameraManager.SetActiveCamera(again);
    ASSERT_TRUE(GR_Surface_SetTarget(0, s));
    g_CameraManager.DestroyCamera(again);
    CCamera* reused = g_CameraManager.CreateCamera();
    ASSERT_NE(reused, nullptr);
    ASSERT_EQ(reused->GetID(), again);
    reused->SetViewX(70);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    active = g_CameraManager.GetActiveCamera();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetID(), g_DefaultCameraId);
    EXPECT_FLOAT_EQ(reused->GetViewX(), 70);

    End_Frame(false);
    GR_Surface_FreeAll();
    g_CameraManager.ClearAll();
    g_DefaultCameraId = -1;
    World_GameFlags().newFormat = false;
    g_DisplayState = DisplayState();
}

}  // namespace
