#include "render/window_sizes.h"

#include "platform/window.h"
#include "render/surface.h"
#include "render/targets.h"
#include "render/texture.h"
#include "runtime/console.h"

namespace {

RenderWindowSizes s_sizes;

bool ClientRect(int32_t* width, int32_t* height) {
    const PlatformWindow* window = s_sizes.window;
    if (!window) {
        g_DebugConsole->Output("GetClientRect failed (%d)\n", 1400);
        return false;
    }
    window->GetClientSize(width, height);
    return true;
}

}  // namespace

RenderWindowSizes& GR_WindowSizes() { return s_sizes; }

int32_t GR_Window_GetClientWidth() {
    int32_t w = 0, h = 0;
    return ClientRect(&w, &h) ? w : 0;
}

int32_t GR_Window_GetClientHeight() {
    int32_t w = 0, h = 0;
    return ClientRect(&w, &h) ? h : 0;
}

void GR_Window_TrackedClientSize(int32_t* width, int32_t* height) {
    *width = 640;
    *height = 480;
    if (const PlatformWindow* w = s_sizes.window) w->GetClientSize(width, height);
}

void GR_BackBufferSize(int32_t* width, int32_t* height) {
    int32_t w = s_sizes.backBufferWidth, h = s_sizes.backBufferHeight;
    if (w <= 0 || h <= 0) {
        w = s_sizes.headerWidth;
        h = s_sizes.headerHeight;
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

GUITransform GR_CurrentGUITransform() {
    int32_t aw = 0, ah = 0, bw = 0, bh = 0, r[4];
    GR_AppSurface_GetSize(&aw, &ah);
    GR_BackBufferSize(&bw, &bh);
    GR_AppSurface_GetPosition(&r[0], &r[1], &r[2], &r[3]);
    const float rect[4] = {float(r[0]), float(r[1]), float(r[2]), float(r[3])};
    return GR_BuildGUIMatrices(g_GUISettings, aw, ah, rect, bw, bh);
}

void ConvertWindowToGUI(float* x, float* y) {
    const GUITransform t = GR_CurrentGUITransform();
    const float* m = t.inverse;
    const float wx = *x, wy = *y;
    *x = wx * m[0] + wy * m[4] + m[12];
    *y = wx * m[1] + wy * m[5] + m[13];
}

GUIPassSizes g_GUIPassSizes;

GUITransform GR_GUITransformFor(int32_t width, int32_t height, bool appInUse) {
    int32_t appW = 0, appH = 0;
    float appRect[4] = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    if (appInUse) {
        appW = AppSurface().width;
        appH = AppSurface().height;
        int32_t x1, y1, x2, y2;
        GR_AppSurface_GetPosition(&x1, &y1, &x2, &y2);
        appRect[0] = static_cast<float>(x1);
        appRect[1] = static_cast<float>(y1);
        appRect[2] = static_cast<float>(x2);
        appRect[3] = static_cast<float>(y2);
    }
    return GR_BuildGUIMatrices(g_GUISettings, appW, appH, appRect, width, height);
}

void GR_RestoreGUIPass() {
    const GUIPassSizes& g = g_GUIPassSizes;
    GR_RestoreGUIProjection(GR_GUITransformFor(g.width, g.height, g.appInUse), g.width, g.height);
}
