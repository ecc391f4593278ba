#include "host/window_metrics.h"

#include <algorithm>
#include <cmath>

#include "devices/dialogs.h"
#include "devices/io_state.h"
#include "host/command_line.h"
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

namespace {

WindowState s_window;

PlatformWindow* Window() { return MainWindow_Get(); }

int32_t& Countdown() {
    return s_window.displayResetCountdown;
}
// Live-wallpaper mode: the window is not moved.
bool Wallpaper() { return g_RunnerSwitches.wallpaper; }

bool ClientRect(int32_t* width, int32_t* height) {
    PlatformWindow* window = Window();
    if (!window) {
        g_DebugConsole->Output("GetClientRect failed (%d)\n", 1400);
        return false;
    }
    window->GetClientSize(width, height);
    return true;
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

const WindowState& GR_Window_State() {
    return s_window;
}

void GR_Window_ResetDisplayIn(int32_t frames) {
    Countdown() = frames;
}

void GR_Window_Resized(int32_t width, int32_t height) {
    s_window.pendingWidth = width;
    s_window.pendingHeight = height;
    Countdown() = 10;
}

void GR_Window_FullscreenShown(bool on) {
    s_window.fullscreen = on;
}

void GR_Window_DisplayResetTick() {
    int32_t& countdown = Countdown();
    if (countdown > 1) {
        GR_Window_ApplyRequestedSize(s_window.pendingWidth, s_window.pendingHeight);
        --countdown;
    } else if (countdown == 1) {
        MainWindow_ResetDisplay();
        countdown = 0;
    }
}

void GR_Window_ResetState() {
    GR_ViewPorts_Reset();
    s_window = WindowState();
    MainWindow_ResetPacing();
}

void GR_Window_InitFromHeader() {
    const uint32_t flags = g_GameHeader.optionFlags;
    const int32_t mode = static_cast<int32_t>((flags >> 9) & 7u);
    s_window.windowMode = mode != 0 ? mode : 3;
    AppSurface().keepAspect = (flags & HEADER_KEEP_ASPECT) != 0;
    AppSurface().interpolate = (flags & HEADER_INTERPOLATE) != 0;
    s_window.fullscreen = (flags & HEADER_FULLSCREEN) != 0;
    s_window.bordered = (flags & HEADER_BORDERLESS) == 0;
    s_window.cursor = (flags & HEADER_SHOW_CURSOR) ? 0 : -1;
}

bool GR_Window_GetFullscreen() {
    return s_window.fullscreen;
}

void GR_Window_SetFullscreen(bool on) {
    if (on == s_window.fullscreen) return;
    if (on) GR_BackBufferSize(&s_window.savedWidth, &s_window.savedHeight);
    s_window.fullscreen = on;
    Countdown() = 10;
    MainWindow_RequestFullscreen(on);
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
    if (s_window.fullscreen || Wallpaper()) return;
    if (PlatformWindow* w = Window()) w->SetPosition(x, y);
    s_window.moved = true;
}

void GR_Window_SetSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    int32_t cw = 0, ch = 0;
    const bool known = ClientRect(&cw, &ch);
    s_window.requestedWidth = width;
    s_window.requestedHeight = height;
    if ((known && cw == width && ch == height) || s_window.fullscreen) return;
    int32_t& countdown = Countdown();
    if (countdown <= 10 && countdown != 1) countdown = 10;
    s_window.moved = true;
    // Each frame of the countdown applies the pending size: it is this one now.
    s_window.pendingWidth = width;
    s_window.pendingHeight = height;
    GR_Window_ApplyRequestedSize(width, height);
}

void GR_Window_ApplyRequestedSize(int32_t width, int32_t height) {
    PlatformWindow* w = Window();
    if (!w || width <= 0 || height <= 0 || s_window.fullscreen) return;
    int32_t cw = 0, ch = 0;
    w->GetClientSize(&cw, &ch);
    if (cw != width || ch != height) w->SetClientSize(width, height);
}

void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    GR_Window_SetPosition(x, y);
    GR_Window_SetSize(width, height);
    s_window.moved = true;
}

void GR_Window_Center() {
    if (s_window.fullscreen || Wallpaper()) return;
    PlatformWindow* w = Window();
    int32_t dw = 0, dh = 0;
    if (!w || !Platform_ScreenSize(&dw, &dh)) return;
    int32_t ww = 0, wh = 0;
    w->GetClientSize(&ww, &wh);
    w->SetPosition((dw - ww) / 2, (dh - wh) / 2);
    s_window.moved = true;
}

bool GR_Window_GetShowBorder() {
    return s_window.bordered;
}

void GR_Window_SetShowBorder(bool show) {
    if (show == s_window.bordered) return;
    s_window.bordered = show;
    if (s_window.fullscreen) return;
    Countdown() = 10;
    if (PlatformWindow* w = Window()) {
        // The client area stays where it is: the frame is added or taken around it.
        int32_t x = 0, y = 0;
        w->GetPosition(&x, &y);
        w->SetBordered(show);
        w->SetPosition(x, y);
    }
}

const char* GR_Window_GetCaption() {
    return s_window.caption.c_str();
}

void GR_Window_SetCaption(const char* text) {
    if (s_window.windowMode != 2 && s_window.windowMode != 3) return;
    s_window.caption = text ? text : "";
    if (PlatformWindow* w = Window()) w->SetTitle(s_window.caption.c_str());
    Dialogs_SetCaption(s_window.caption.c_str());  // every dialog's title is the window caption
}

uint32_t GR_Window_GetColour() {
    return s_window.colour & 0xFFFFFFu;
}
void GR_Window_SetColour(uint32_t colour) {
    s_window.colour = colour | 0xFF000000u;
}

namespace {
void ApplyLimits() {
    const WindowState& s = s_window;
    MainWindow_SetSizeLimits(s.minWidth, s.minHeight, s.maxWidth, s.maxHeight);
}
}  // namespace

void GR_Window_SetMinWidth(int32_t v) { s_window.minWidth = v; ApplyLimits(); }
void GR_Window_SetMaxWidth(int32_t v) { s_window.maxWidth = v; ApplyLimits(); }
void GR_Window_SetMinHeight(int32_t v) { s_window.minHeight = v; ApplyLimits(); }
void GR_Window_SetMaxHeight(int32_t v) { s_window.maxHeight = v; ApplyLimits(); }

int32_t GR_Window_GetCursor() {
    return s_window.cursor;
}

void GR_Window_SetCursor(int32_t kind) {
    s_window.cursor = kind;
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
    if (!w || s_window.fullscreen || Wallpaper()) return;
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
    s_window.moved = true;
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

