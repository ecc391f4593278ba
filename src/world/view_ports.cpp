#include "world/view_ports.h"

#include <cmath>

#include "render/surface.h"
#include "render/window_sizes.h"
#include "runtime/context_vars.h"
#include "world/camera.h"
#include "world/camera_views.h"
#include "world/commands.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/runner_state.h"

namespace {

ViewPortRecord s_ports[VIEW_PORT_RECORDS];
int32_t s_portCount = 0;

bool CamerasOn() { return World_GameFlags().newFormat; }

// A quotient that is usable as a mapping factor.
bool Usable(double v) { return std::isfinite(v) && std::fabs(v) < 2147483647.0; }

int32_t Truncate(double v) { return static_cast<int32_t>(v); }

// A window point in the space of the ports (before a port's own offset). False when the client
// area minus the letterbox is empty or the factors are not finite.
bool WindowToPortSpace(int32_t x, int32_t y, double* px, double* py) {
    int32_t ox = 0, oy = 0, cw = 0, ch = 0, aw = 0, ah = 0;
    GR_LetterboxOffsets(&ox, &oy);
    GR_Window_TrackedClientSize(&cw, &ch);
    GR_AppSurface_GetSize(&aw, &ah);
    const float dw = float(cw - 2 * ox), dh = float(ch - 2 * oy);
    if (dw == 0.0f || dh == 0.0f || g_PortScaleX == 0.0f || g_PortScaleY == 0.0f) return false;
    const double fx = double(float(aw) / dw / g_PortScaleX) * double(x - ox);
    const double fy = double(y - oy) * double(float(ah) / dh / g_PortScaleY);
    if (!Usable(fx) || !Usable(fy)) return false;
    *px = std::trunc(fx);
    *py = std::trunc(fy);
    return true;
}

bool Nearest(double v, int32_t* out) {
    if (!Usable(v)) return false;
    *out = static_cast<int32_t>(std::nearbyint(v));
    return true;
}

bool UsableRecord(int32_t i) {
    CRoom* room = g_CurrentRoom;
    if (!room || i < 0 || i >= 8 || !s_ports[i].registered) return false;
    const RoomView* view = room->views[i];
    return view && view->visible && view->surfaceId == -1;
}

// A script changed a view's region, port or angle since the ports were recorded (the view
// transforms are marked dirty): the mapping takes the room's views as they are now.
void RefreshChangedPorts() {
    if (g_ViewsDirty) GR_ViewPorts_FromRoom();
}

// Step 1 of the window-to-room mapping: the hit view's index, or -1 (outputs then hold the
// conversion through the last record tried). -2 when no record is usable.
int32_t MapThroughViews(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    if (!g_CurrentRoom) return -2;
    RefreshChangedPorts();
    bool any = false;
    for (int32_t i = VIEW_PORT_RECORDS - 1; i >= 0; --i) {
        if (!UsableRecord(i)) continue;
        any = true;
        const ViewPortRecord& r = s_ports[i];
        GR_View_WindowToRoom(i, x, y, roomX, roomY);
        bool hit = false;
        if (CamerasOn()) {
            double px = 0, py = 0;
            hit = WindowToPortSpace(x, y, &px, &py) && px >= r.portX && px < r.portX + r.portWidth && py >= r.portY &&
                  py < r.portY + r.portHeight;
        } else {
            hit = *roomX >= r.viewX && *roomX < r.viewX + r.viewWidth && *roomY >= r.viewY &&
                  *roomY < r.viewY + r.viewHeight;
        }
        if (hit) return i;
    }
    return any ? -1 : -2;
}

}  // namespace

void GR_ViewPorts_Reset() {
    for (ViewPortRecord& r : s_ports) r = ViewPortRecord();
    s_portCount = 0;
}

void GR_ViewPort_Register(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                          float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                          int32_t cameraId) {
    if (index < 0 || index >= VIEW_PORT_RECORDS) return;
    ViewPortRecord& r = s_ports[index];
    if (!r.registered) ++s_portCount;
    r = {true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surfaceId, cameraId};
}

void GR_ViewPort_Unregister(int32_t index) {
    if (index < 0 || index >= VIEW_PORT_RECORDS) return;
    if (s_ports[index].registered) --s_portCount;
    s_ports[index].registered = false;
}

int32_t GR_ViewPort_Count() { return s_portCount; }

const ViewPortRecord* GR_ViewPort_Get(int32_t index) {
    return index >= 0 && index < VIEW_PORT_RECORDS ? &s_ports[index] : nullptr;
}

void GR_ViewPorts_FromRoom() {
    CRoom* room = g_CurrentRoom;
    g_ViewsDirty = false;
    for (int32_t i = 0; i < VIEW_PORT_RECORDS; ++i) {
        const RoomView* v = room && room->viewsEnabled && i < ROOM_VIEW_SLOTS ? room->views[i] : nullptr;
        if (!v || !v->visible) {
            GR_ViewPort_Unregister(i);
            continue;
        }
        float vx = v->viewX, vy = v->viewY, vw = v->viewWidth, vh = v->viewHeight, angle = v->angle;
        if (CamerasOn()) {
            if (CCamera* c = g_CameraManager.GetCamera(v->cameraId)) {
                vx = c->GetViewX();
                vy = c->GetViewY();
                vw = c->GetViewWidth();
                vh = c->GetViewHeight();
                angle = c->GetViewAngle();
            }
        }
        GR_ViewPort_Register(i, float(v->portX), float(v->portY), float(v->portWidth), float(v->portHeight), vx, vy, vw,
                             vh, angle, v->surfaceId, v->cameraId);
    }
}

bool GR_View_WindowToRoom(int32_t i, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    if (i < 0 || i >= VIEW_PORT_RECORDS) return false;
    RefreshChangedPorts();
    const ViewPortRecord& r = s_ports[i];
    if (!r.registered || r.portWidth == 0.0f || r.portHeight == 0.0f) return false;
    double px = 0, py = 0;
    if (!WindowToPortSpace(x, y, &px, &py)) return false;
    px -= std::trunc(r.portX);
    py -= std::trunc(r.portY);
    if (CamerasOn()) {
        CCamera* c = g_CameraManager.GetCamera(r.cameraId);
        if (!c) {
            *roomX = static_cast<int32_t>(px);
            *roomY = static_cast<int32_t>(py);
            return true;
        }
        if (c->IsViewDirty()) c->RebuildMatrices();
        const float nx = float(px) / r.portWidth * 2.0f - 1.0f, ny = float(py) / r.portHeight * 2.0f - 1.0f;
        const float* M = c->GetInvViewProjMat();
        const float fx = M[4] * ny + M[0] * nx + M[12] + 0.5f, fy = M[5] * ny + M[1] * nx + M[13] + 0.5f;
        if (!Usable(fx) || !Usable(fy)) return false;
        *roomX = Truncate(fx);
        *roomY = Truncate(fy);
        return true;
    }
    const float fpx = float(px), fpy = float(py);
    double fx, fy;
    if (std::fabs(r.angle) < 0.0001f) {
        fx = double(r.viewX + fpx * r.viewWidth / r.portWidth);
        fy = double(fpy * r.viewHeight / r.portHeight + r.viewY);
    } else {
        const float t = -r.angle * 3.1415927f / 180.0f;
        const float dx = fpx * r.viewWidth / r.portWidth - r.viewWidth / 2;
        const float dy = fpy * r.viewHeight / r.portHeight - r.viewHeight / 2;
        fx = double(std::cos(t) * dx + r.viewX + r.viewWidth / 2 + std::sin(t) * dy);
        fy = double(r.viewHeight / 2 + r.viewY - std::sin(t) * dx + std::cos(t) * dy);
    }
    int32_t ox = 0, oy = 0;
    if (!Nearest(fx, &ox) || !Nearest(fy, &oy)) return false;
    *roomX = ox;
    *roomY = oy;
    return true;
}

bool GR_WindowToRoomNoViews(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    int32_t ox = 0, oy = 0, cw = 0, ch = 0;
    GR_LetterboxOffsets(&ox, &oy);
    const CRoom* room = g_CurrentRoom;
    if (!room) {
        *roomX = x - ox;
        *roomY = y - oy;
        return true;
    }
    GR_Window_TrackedClientSize(&cw, &ch);
    const int32_t dw = cw - 2 * ox, dh = ch - 2 * oy;
    if (dw == 0 || dh == 0) return false;
    const double fx = double(x - ox) * room->width / dw, fy = double(y - oy) * room->height / dh;
    if (!Usable(fx) || !Usable(fy)) return false;
    *roomX = Truncate(fx);
    *roomY = Truncate(fy);
    return true;
}

void GR_WindowToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    if (MapThroughViews(x, y, roomX, roomY) != -2) return;
    GR_WindowToRoomNoViews(x, y, roomX, roomY);
}

int32_t GR_View_FindAtWindowPoint(int32_t x, int32_t y) {
    int32_t rx = 0, ry = 0;
    const int32_t hit = MapThroughViews(x, y, &rx, &ry);
    return hit >= 0 ? hit : -1;
}

bool GR_View_RoomToPort(int32_t i, float x, float y, int32_t* portX, int32_t* portY) {
    int32_t sx = 0, sy = 0;
    if (!Nearest(x, &sx) || !Nearest(y, &sy)) return false;
    *portX = sx;
    *portY = sy;
    if (i < 0 || i >= VIEW_PORT_RECORDS) return false;
    RefreshChangedPorts();
    const ViewPortRecord& r = s_ports[i];
    if (!r.registered || r.viewWidth == 0.0f || r.viewHeight == 0.0f) return false;
    // A view without a camera is drawn through its own rectangle and angle (GR_SetView), and
    // maps the same way.
    if (CCamera* c = CamerasOn() ? g_CameraManager.GetCamera(r.cameraId) : nullptr) {
        if (c->IsViewDirty()) c->RebuildMatrices();
        const float* V = c->GetViewProjMat();
        const float w = V[3] * x + V[7] * y + V[15];
        if (w == 0.0f || !Usable(w)) return false;
        const float fx = ((V[0] * x + V[4] * y + V[12]) / w * 0.5f + 0.5f) * r.portWidth + r.portX;
        const float fy = ((V[1] * x + V[5] * y + V[13]) / w * 0.5f + 0.5f) * r.portHeight + r.portY;
        if (!Usable(fx) || !Usable(fy)) return false;
        *portX = Truncate(fx);
        *portY = Truncate(fy);
        return true;
    }
    const float fx = (x - r.viewX) * r.portWidth / r.viewWidth, fy = (y - r.viewY) * r.portHeight / r.viewHeight;
    double ox, oy;
    if (std::fabs(r.angle) < 0.01f) {
        ox = double(r.portX + fx);
        oy = double(fy + r.portY);
    } else {
        const float t = r.angle * 3.1415927f / 180.0f;
        const float dx = fx - r.portWidth / 2, dy = fy - r.portHeight / 2;
        ox = double(std::cos(t) * dx + r.portWidth / 2 + r.portX + std::sin(t) * dy);
        oy = double(r.portHeight / 2 + r.portY - std::sin(t) * dx + std::cos(t) * dy);
    }
    int32_t a = 0, b = 0;
    if (!Nearest(ox, &a) || !Nearest(oy, &b)) return false;
    *portX = a;
    *portY = b;
    return true;
}

bool GR_View_RoomToWindow(float x, float y, int32_t* windowX, int32_t* windowY) {
    const int32_t target = GR_Surface_GetTarget();
    if (target != -1 && target != g_ApplicationSurface) return false;
    int32_t px = 0, py = 0;
    if (!GR_View_RoomToPort(g_RunnerState.viewCurrent, x, y, &px, &py)) return false;
    *windowX = static_cast<int32_t>(std::floor(static_cast<float>(px) * g_PortScaleX));
    *windowY = static_cast<int32_t>(std::floor(static_cast<float>(py) * g_PortScaleY));
    return true;
}
