/*
 * Lets the surface code save, replace and restore the world's camera view through a table of
 * function hooks. Capture and Restore work as a pair around a change of target, passing the view
 * through a SurfaceViewSave. When the new camera format is off, the capture, restore and
 * target-view hooks return false and do nothing.
 */
#include "world/surface_views.h"

#include "render/builtins_graphics.h"
#include "render/surface.h"
#include "world/camera.h"
#include "world/camera_views.h"
#include "world/commands.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/view_ports.h"

namespace {

bool CamerasOn() {
    return World_GameFlags().newFormat;
}

// A false return leaves out unwritten. The plain rectangle is stored beside the matrices because
// Restore falls back on it when the camera can't be used.
bool Capture(SurfaceViewSave* out) {
    if (!CamerasOn()) return false;
    const CCamera* camera = g_CameraManager.GetActiveCamera();
    if (!camera) return false;
    out->x = camera->GetViewX();
    out->y = camera->GetViewY();
    out->width = camera->GetViewWidth();
    out->height = camera->GetViewHeight();
    out->angle = camera->GetViewAngle();
    for (int i = 0; i < 16; ++i) {
        out->view[i] = camera->GetViewMat()[i];
        out->projection[i] = camera->GetProjMat()[i];
    }
    out->cameraId = camera->GetID();
    return true;
}

// The camera is looked up again by id, since a pointer kept from Capture could dangle. The default
// camera also takes the rectangle path, even though its id resolves.
bool Restore(const SurfaceViewSave& saved) {
    if (!CamerasOn()) return false;
    CCamera* camera = saved.cameraId >= 0 ? g_CameraManager.GetCamera(saved.cameraId) : nullptr;
    if (camera && saved.cameraId != g_DefaultCameraId) {
        g_CameraManager.SetActiveCamera(saved.cameraId);
        camera->SetViewMat(saved.view);
        camera->SetProjMat(saved.projection);
        camera->Apply();
        return true;
    }
    // No camera of its own (or gone since): the saved rectangle through the active camera.
    if (CCamera* active = g_CameraManager.GetActiveCamera())
        GR_SetViewCamera(saved.x, saved.y, saved.width, saved.height, saved.angle, active);
    return true;
}

bool TargetView(float x, float y, float width, float height) {
    if (!CamerasOn()) return false;
    GR_SetViewCameraDefault(x, y, width, height, 0.0f);
    return true;
}

void DebugNote(const char* text) {
    Command_QueueDebugMessage(text, 4);
}

bool RoomSize(float* width, float* height) {
    if (!g_CurrentRoom) return false;
    *width = static_cast<float>(g_CurrentRoom->width);
    *height = static_cast<float>(g_CurrentRoom->height);
    return true;
}

}  // namespace

// Starts from the hooks already set, so a field not assigned here keeps its value.
void SurfaceViews_Install() {
    SurfaceViewHooks hooks = GR_Surface_ViewHooks();
    hooks.capture = Capture;
    hooks.restore = Restore;
    hooks.targetView = TargetView;
    hooks.debugNote = DebugNote;
    hooks.roomSize = RoomSize;
    hooks.roomToWindow = GR_View_RoomToWindow;
    GR_Surface_SetViewHooks(hooks);
}
