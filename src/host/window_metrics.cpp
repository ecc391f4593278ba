#include "host/window_metrics.h"

#include <algorithm>
#include <cmath>

#include "devices/io_state.h"
#include "host/command_line.h"
#include "host/frame_loop.h"
#include "host/header_chunk.h"
#include "host/main_window.h"
#include "platform/window.h"
#include "render/surface.h"
#include "render/targets.h"
#include "render/texture.h"
#include "runtime/console.h"
#include "world/camera.h"
#include "world/camera_views.h"
#include "world/commands.h"
#include "world/room.h"
#include "world/room_list.h"

WindowState g_WindowState;

namespace {

ViewPortRecord s_ports[VIEW_PORT_RECORDS];
int32_t s_portCount = 0;

PlatformWindow* Window() { return MainWindow_Get(); }

// The frame loop's display-reset countdown.
int32_t& Countdown() { return g_FrameLoop.displayResetCountdown; }
// Live-wallpaper mode: the window is not moved.
bool Wallpaper() { return g_RunnerSwitches.wallpaper; }

bool CamerasOn() { return Command_Hooks().camerasEnabled; }

// A quotient that is usable as a mapping factor.
bool Usable(double v) { return std::isfinite(v) && std::fabs(v) < 2147483647.0; }

int32_t Truncate(double v) { return static_cast<int32_t>(v); }

bool ClientRect(int32_t* width, int32_t* height) {
    PlatformWindow* window = Window();
    if (!window) {
        g_DebugConsole->Output("GetClientRect failed (%d)\n", 1400);
        return false;
    }
    window->GetClientSize(width, height);
    return true;
}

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

constexpr WindowCursor kCursorTable[16] = {
    WindowCursor::Arrow,  WindowCursor::None,     WindowCursor::Cross,  WindowCursor::IBeam,
    WindowCursor::SizeNESW, WindowCursor::SizeNS, WindowCursor::SizeNWSE, WindowCursor::SizeWE,
    WindowCursor::UpArrow, WindowCursor::Wait,    WindowCursor::Hand,   WindowCursor::No,
    WindowCursor::AppStarting, WindowCursor::Help, WindowCursor::SizeAll, WindowCursor::None,
};

// The cursor table index of a cursor constant; -1 for an unknown constant.
int32_t CursorIndex(int32_t kind) {
    switch (kind) {
        case 0: case -2: return 0;
        case -1: case -5: return 1;
        case -3: return 2;
        case -4: return 3;
        case -6: return 4;
        case -7: return 5;
        case -8: return 6;
        case -9: return 7;
        case -10: return 8;
        case -11: return 9;
        case -12: case -21: return 10;
        case -13: case -14: case -15: case -16: case -17: case -18: return 11;
        case -19: return 12;
        case -22: return 14;
        default: return -1;
    }
}

}  // namespace

int32_t GR_Window_ResetCountdown() { return Countdown(); }

void GR_Window_ResetState() {
    for (ViewPortRecord& r : s_ports) r = ViewPortRecord();
    s_portCount = 0;
    g_WindowState = WindowState();
}

void GR_Window_InitFromHeader() {
    const uint32_t flags = g_GameHeader.optionFlags;
    const int32_t mode = static_cast<int32_t>((flags >> 9) & 7u);
    g_WindowState.windowMode = mode != 0 ? mode : 3;
    AppSurface().keepAspect = (flags & HEADER_KEEP_ASPECT) != 0;
    AppSurface().interpolate = (flags & HEADER_INTERPOLATE) != 0;
    g_WindowState.fullscreen = (flags & HEADER_FULLSCREEN) != 0;
    g_WindowState.bordered = (flags & HEADER_BORDERLESS) == 0;
    g_WindowState.cursor = (flags & HEADER_SHOW_CURSOR) ? 0 : -1;
}

bool GR_Window_GetFullscreen() { return g_WindowState.fullscreen; }

void GR_Window_SetFullscreen(bool on) {
    if (on == g_WindowState.fullscreen) return;
    if (on) GR_BackBufferSize(&g_WindowState.savedWidth, &g_WindowState.savedHeight);
    g_WindowState.fullscreen = on;
    Countdown() = 10;
    MainWindow_RequestFullscreen(on);
}

int32_t GR_Window_GetClientWidth() {
    int32_t w = 0, h = 0;
    return ClientRect(&w, &h) ? w : 0;
}

int32_t GR_Window_GetClientHeight() {
    int32_t w = 0, h = 0;
    return ClientRect(&w, &h) ? h : 0;
}

int32_t GR_Window_GetX() {
    int32_t x = 0, y = 0;
    if (PlatformWindow* w = Window()) w->GetPosition(&x, &y);
    return x;
}

int32_t GR_Window_GetY() {
    int32_t x = 0, y = 0;
    if (PlatformWindow* w = Window()) w->GetPosition(&x, &y);
    return y;
}

// The system reports and takes client positions, so the client area's top-left lands on x, y.
void GR_Window_SetPosition(int32_t x, int32_t y) {
    if (g_WindowState.fullscreen || Wallpaper()) return;
    if (PlatformWindow* w = Window()) w->SetPosition(x, y);
    g_WindowState.moved = true;
}

void GR_Window_SetSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    int32_t cw = 0, ch = 0;
    const bool known = ClientRect(&cw, &ch);
    g_WindowState.requestedWidth = width;
    g_WindowState.requestedHeight = height;
    if ((known && cw == width && ch == height) || g_WindowState.fullscreen) return;
    int32_t& countdown = Countdown();
    if (countdown <= 10 && countdown != 1) countdown = 10;
    g_WindowState.moved = true;
    // The frame loop applies the pending size while it counts down: it is this one now.
    g_FrameLoop.pendingWidth = width;
    g_FrameLoop.pendingHeight = height;
    GR_Window_ApplyRequestedSize(width, height);
}

void GR_Window_ApplyRequestedSize(int32_t width, int32_t height) {
    PlatformWindow* w = Window();
    if (!w || width <= 0 || height <= 0 || g_WindowState.fullscreen) return;
    int32_t cw = 0, ch = 0;
    w->GetClientSize(&cw, &ch);
    if (cw != width || ch != height) w->SetClientSize(width, height);
}

void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    GR_Window_SetPosition(x, y);
    GR_Window_SetSize(width, height);
    g_WindowState.moved = true;
}

void GR_Window_Center() {
    if (g_WindowState.fullscreen || Wallpaper()) return;
    PlatformWindow* w = Window();
    int32_t dw = 0, dh = 0;
    if (!w || !Platform_ScreenSize(&dw, &dh)) return;
    int32_t ww = 0, wh = 0;
    w->GetClientSize(&ww, &wh);
    w->SetPosition((dw - ww) / 2, (dh - wh) / 2);
    g_WindowState.moved = true;
}

bool GR_Window_GetShowBorder() { return g_WindowState.bordered; }

void GR_Window_SetShowBorder(bool show) {
    if (show == g_WindowState.bordered) return;
    g_WindowState.bordered = show;
    if (g_WindowState.fullscreen) return;
    Countdown() = 10;
    if (PlatformWindow* w = Window()) {
        // The client area stays where it is: the frame is added or taken around it.
        int32_t x = 0, y = 0;
        w->GetPosition(&x, &y);
        w->SetBordered(show);
        w->SetPosition(x, y);
    }
}

const char* GR_Window_GetCaption() { return g_WindowState.caption.c_str(); }

void GR_Window_SetCaption(const char* text) {
    if (g_WindowState.windowMode != 2 && g_WindowState.windowMode != 3) return;
    g_WindowState.caption = text ? text : "";
    if (PlatformWindow* w = Window()) w->SetTitle(g_WindowState.caption.c_str());
}

uint32_t GR_Window_GetColour() { return g_WindowState.colour & 0xFFFFFFu; }
void GR_Window_SetColour(uint32_t colour) { g_WindowState.colour = colour | 0xFF000000u; }

namespace {
void ApplyLimits() {
    const WindowState& s = g_WindowState;
    MainWindow_SetSizeLimits(s.minWidth, s.minHeight, s.maxWidth, s.maxHeight);
}
}  // namespace

void GR_Window_SetMinWidth(int32_t v) { g_WindowState.minWidth = v; ApplyLimits(); }
void GR_Window_SetMaxWidth(int32_t v) { g_WindowState.maxWidth = v; ApplyLimits(); }
void GR_Window_SetMinHeight(int32_t v) { g_WindowState.minHeight = v; ApplyLimits(); }
void GR_Window_SetMaxHeight(int32_t v) { g_WindowState.maxHeight = v; ApplyLimits(); }

int32_t GR_Window_GetCursor() { return g_WindowState.cursor; }

void GR_Window_SetCursor(int32_t kind) {
    g_WindowState.cursor = kind;
    const int32_t index = CursorIndex(kind);
    if (index < 0) return;
    MainWindow_SetCursor(kCursorTable[index]);
}

void GR_Window_SetMousePosition(int32_t x, int32_t y) {
    PlatformWindow* w = Window();
    if (!w || !MainWindow_HasFocus()) return;
    w->WarpMouse(x, y);
}

int32_t GR_Window_GetMouseX() { return IO_DeviceMouseRawX(0); }
int32_t GR_Window_GetMouseY() { return IO_DeviceMouseRawY(0); }

int32_t GR_Display_GetRects(double x1, double y1, double x2, double y2, std::vector<double>* out) {
    PlatformRect rects[16];
    const int32_t count = Platform_DisplayRects(rects, 16);
    out->assign(static_cast<size_t>(count) * 8, 0.0);
    for (int32_t i = 0; i < count; ++i) {
        const PlatformRect& d = rects[i];
        double* rec = out->data() + static_cast<size_t>(i) * 8;
        if (x2 > d.left && x1 < d.right && y2 > d.top && y1 < d.bottom) {
            rec[0] = std::max(x1, double(d.left));
            rec[1] = std::max(y1, double(d.top));
            rec[2] = std::min(x2, double(d.right));
            rec[3] = std::min(y2, double(d.bottom));
        }
        rec[4] = d.left;
        rec[5] = d.top;
        rec[6] = d.right;
        rec[7] = d.bottom;
    }
    return count;
}

int32_t GR_Display_FindForRect(int32_t x, int32_t y, int32_t width, int32_t height, const std::vector<double>& records,
                               bool allowNearest) {
    const double x1 = x, y1 = y, x2 = double(x) + width, y2 = double(y) + height;
    const int32_t count = static_cast<int32_t>(records.size() / 8);
    int32_t best = -1;
    double bestArea = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const double* d = records.data() + static_cast<size_t>(i) * 8 + 4;
        if (!(x2 > d[0] && x1 < d[2] && y2 > d[1] && y1 < d[3])) continue;
        const double area = (std::min(x2, d[2]) - std::max(x1, d[0])) * (std::min(y2, d[3]) - std::max(y1, d[1]));
        if (best < 0 || area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best >= 0 || !allowNearest) return best;
    double bestDistance = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const double* d = records.data() + static_cast<size_t>(i) * 8 + 4;
        // The gap between the closest points of the two rectangles, per axis.
        const double dx = std::max({0.0, d[0] - x2, x1 - d[2]});
        const double dy = std::max({0.0, d[1] - y2, y1 - d[3]});
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void GR_Window_KeepOnDisplay() {
    PlatformWindow* w = Window();
    if (!w || g_WindowState.fullscreen || Wallpaper()) return;
    int32_t x = 0, y = 0, cw = 0, ch = 0;
    w->GetPosition(&x, &y);
    GR_Window_TrackedClientSize(&cw, &ch);
    std::vector<double> records;
    if (GR_Display_GetRects(x, y, double(x) + cw, double(y) + ch, &records) == 0) return;
    if (GR_Display_FindForRect(x, y, cw, ch, records, false) >= 0) return;
    const int32_t n = GR_Display_FindForRect(x, y, cw, ch, records, true);
    if (n < 0) return;
    const double* d = records.data() + static_cast<size_t>(n) * 8 + 4;
    if (x + cw < d[0])
        x = int32_t(d[0]);
    else if (x > d[2])
        x = int32_t(d[2]) - cw;
    if (y + ch < d[1])
        y = int32_t(d[1]);
    else if (y > d[3])
        y = int32_t(d[3]) - ch;
    GR_Window_SetPosition(x, y);
    GR_Window_SetSize(cw, ch);
    g_WindowState.moved = true;
}

void GR_Window_TrackedClientSize(int32_t* width, int32_t* height) {
    *width = 640;
    *height = 480;
    if (PlatformWindow* w = Window()) w->GetClientSize(width, height);
}

void GR_BackBufferSize(int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    MainWindow_BackBufferSize(&w, &h);
    if (w <= 0 || h <= 0) {
        w = g_GameHeader.windowWidth;
        h = g_GameHeader.windowHeight;
    }
    if (w <= 0 || h <= 0) {
        w = 640;
        h = 480;
    }
    *width = w;
    *height = h;
}

void GR_AppSurface_GetSize(int32_t* width, int32_t* height) {
    GR_AppSurface_SizeFromSurfaces(width, height);
}

void GR_AppSurface_SizeFromSurfaces(int32_t* width, int32_t* height) {
    const AppSurfaceSettings& app = AppSurface();
    if (app.inUse && app.width > 0 && app.height > 0) {
        *width = app.width;
        *height = app.height;
        return;
    }
    if (Graphics::Texture* screen = Graphics::ScreenTarget()) {
        *width = screen->width;
        *height = screen->height;
        return;
    }
    GR_BackBufferSize(width, height);
}

void GR_LetterboxOffsets(int32_t* ox, int32_t* oy) {
    int32_t x2 = 0, y2 = 0;
    GR_AppSurface_GetPosition(ox, oy, &x2, &y2);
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

int32_t GR_Mouse_GetRoomX(int32_t device) {
    if (device < 0 || device >= IO_DEVICE_COUNT) return 0;
    const int32_t x = IO_DeviceMouseRawX(device), y = IO_DeviceMouseRawY(device);
    if (!g_CurrentRoom) return x;
    int32_t rx = 0, ry = 0;
    GR_WindowToRoom(x, y, &rx, &ry);
    return rx;
}

int32_t GR_Mouse_GetRoomY(int32_t device) {
    if (device < 0 || device >= IO_DEVICE_COUNT) return 0;
    const int32_t x = IO_DeviceMouseRawX(device), y = IO_DeviceMouseRawY(device);
    if (!g_CurrentRoom) return y;
    int32_t rx = 0, ry = 0;
    GR_WindowToRoom(x, y, &rx, &ry);
    return ry;
}

// A view that cannot be used maps the mouse as if there were no views.
namespace {
void ViewMouse(int32_t view, int32_t* rx, int32_t* ry) {
    const int32_t x = IO_DeviceMouseRawX(0), y = IO_DeviceMouseRawY(0);
    *rx = 0;
    *ry = 0;
    if (!GR_View_WindowToRoom(view, x, y, rx, ry)) GR_WindowToRoomNoViews(x, y, rx, ry);
}
}  // namespace

int32_t GR_View_GetMouseX(int32_t view) {
    int32_t rx = 0, ry = 0;
    ViewMouse(view, &rx, &ry);
    return rx;
}

int32_t GR_View_GetMouseY(int32_t view) {
    int32_t rx = 0, ry = 0;
    ViewMouse(view, &rx, &ry);
    return ry;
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
