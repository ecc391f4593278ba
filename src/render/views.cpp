#include "render/views.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "render/batcher.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"
#include "render/texture.h"
#include "runtime/value.h"

ViewClipRect g_ViewClipRect;
GUISettings g_GUISettings;
ViewRecord g_ViewRecord;

namespace {
int32_t s_gameWidth = 640, s_gameHeight = 480;
int32_t s_maxWidth = INT32_MAX, s_maxHeight = INT32_MAX;
int32_t s_screenWidth = 0, s_screenHeight = 0;
int32_t s_viewport[4] = {0, 0, 640, 480};
}  // namespace

void GR_GetGameSize(int32_t* width, int32_t* height) {
    *width = s_gameWidth;
    *height = s_gameHeight;
}

void GR_SetWindowMaxSize(int32_t width, int32_t height) {
    s_maxWidth = width > 0 ? width : INT32_MAX;
    s_maxHeight = height > 0 ? height : INT32_MAX;
}

void GR_Screen_SetSize(int32_t width, int32_t height) {
    s_screenWidth = width;
    s_screenHeight = height;
}
int32_t GR_Screen_GetWidth() { return s_screenWidth; }
int32_t GR_Screen_GetHeight() { return s_screenHeight; }

void GR_FitGameSize(int32_t width, int32_t height) {
    width = std::min(width, s_maxWidth);
    height = std::min(height, s_maxHeight);
    if (width == s_screenWidth && height == s_screenHeight) return;
    GR_SetGameSize(width, height);
}

void GR_SetGameSize(int32_t width, int32_t height) {
    width = std::min(width, s_maxWidth);
    height = std::min(height, s_maxHeight);
    if (width == s_gameWidth && height == s_gameHeight) return;
    s_gameWidth = width;
    s_gameHeight = height;
    GR_SetViewport(0, 0, width, height);
    GR_SetView(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    Graphics::FlushBatch();
    s_viewport[0] = x;
    s_viewport[1] = y;
    s_viewport[2] = width;
    s_viewport[3] = height;
    GR_D3D_SetViewPort(x, y, width, height);
}

void GR_GetViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    *x = s_viewport[0];
    *y = s_viewport[1];
    *width = s_viewport[2];
    *height = s_viewport[3];
}

void GR_ComputeClipRect(float x, float y, float w, float h, float angle) {
    if (std::fabs(angle) < 0.001f) {
        g_ViewClipRect = {x - 0.999f, y - 0.999f, x + w + 0.999f, y + h + 0.999f};
        return;
    }
    const float a = angle * 0.017453292f;
    const float c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    const float W = c * w + s * h, H = s * w + c * h;
    g_ViewClipRect = {x + (w - W) / 2, y + (h - H) / 2, x + (W + w) / 2, y + (H + h) / 2};
}

void GR_SetView(float x, float y, float w, float h, float angle) {
    g_ViewRecord = {x, y, w, h, angle, 1.0f, 32000.0f};
    GR_ComputeClipRect(x, y, w, h, angle);
    GR_D3D_SetViewArea(x, y, w, h, angle);
}

void Frustum_FromMatrix(const float m[16], float planes[6][4]) {
    auto col = [m](int c, int r) { return m[r * 4 + c]; };
    const int sign[6][2] = {{0, 1}, {0, -1}, {1, -1}, {1, 1}, {2, 0}, {2, -1}};
    for (int p = 0; p < 6; ++p) {
        for (int r = 0; r < 4; ++r) {
            const float c3 = col(3, r), ci = col(sign[p][0], r);
            planes[p][r] = p == 4 ? ci : c3 + sign[p][1] * ci;
        }
        const float len = std::sqrt(planes[p][0] * planes[p][0] + planes[p][1] * planes[p][1] + planes[p][2] * planes[p][2]);
        if (len != 0.0f && std::isfinite(len))
            for (float& v : planes[p]) v /= len;
    }
}

GUITransform GR_BuildGUIMatrices(const GUISettings& gui, int32_t appWidth, int32_t appHeight, const float appRect[4],
                                 int32_t backWidth, int32_t backHeight) {
    GUITransform t;
    Matrix_Identity(t.view);
    Matrix_Identity(t.inverse);
    const float gw = gui.width >= 0.0f ? gui.width : float(appWidth > 0 ? appWidth : backWidth);
    const float gh = gui.height >= 0.0f ? gui.height : float(appHeight > 0 ? appHeight : backHeight);
    const float dw = appRect[2] - appRect[0], dh = appRect[3] - appRect[1];
    if (gui.maximise) {
        t.offsetX = -std::floor(backWidth * 0.5f) + (gui.maxOffsetX != 2147483648.0f ? gui.maxOffsetX : 0.0f);
        t.offsetY = -std::floor(backHeight * 0.5f) + (gui.maxOffsetY != 2147483648.0f ? gui.maxOffsetY : 0.0f);
        t.scaleX = gui.maxScaleX;
        t.scaleY = gui.maxScaleY;
    } else {
        // An empty GUI size keeps the scale at 1 rather than dividing by zero.
        const float sx = dw / gw, sy = dh / gh;
        t.scaleX = std::isfinite(sx) && sx != 0.0f ? sx : 1.0f;
        t.scaleY = std::isfinite(sy) && sy != 0.0f ? sy : 1.0f;
        t.offsetX = -(dw * 0.5f);
        t.offsetY = -(dh * 0.5f);
    }
    for (int r = 0; r < 3; ++r) {
        t.view[r * 4 + 0] *= t.scaleX;
        t.view[r * 4 + 1] *= t.scaleY;
        t.inverse[r * 4 + 0] /= t.scaleX;
        t.inverse[r * 4 + 1] /= t.scaleY;
    }
    t.view[12] = t.offsetX;
    t.view[13] = t.offsetY;
    t.view[14] = 16000.0f;
    t.inverse[12] = -(backWidth * 0.5f + t.offsetX) / t.scaleX;
    t.inverse[13] = -(backHeight * 0.5f + t.offsetY) / t.scaleY;
    t.inverse[14] = -1.0f;
    return t;
}

void GR_SetGUIView(const GUITransform& t, int32_t backWidth, int32_t backHeight) {
    Graphics::SetMatrices(nullptr, t.view, nullptr);
    const float W = float(backWidth), H = float(backHeight);
    g_ViewClipRect = {std::floor((-W / 2 - t.offsetX) / t.scaleX), std::floor((-H / 2 - t.offsetY) / t.scaleY),
                      std::ceil((W / 2 - t.offsetX) / t.scaleX), std::ceil((H / 2 - t.offsetY) / t.scaleY)};
}

void GR_RestoreGUIProjection(const GUITransform& t, int32_t backWidth, int32_t backHeight) {
    GR_SetViewport(0, 0, backWidth, backHeight);
    float projection[16];
    Matrix_BuildOrtho(projection, float(backWidth), -float(backHeight), 1.0f, 32000.0f);
    Graphics::SetMatrices(nullptr, nullptr, projection);
    GR_SetGUIView(t, backWidth, backHeight);
}

bool GR_Screen_GetPixel(int32_t x, int32_t y, RValue* result) {
    *result = 0.0;
    uint32_t format = 0;
    uint8_t* pixel = Graphics::ReadScreenRect(x, y, 1, 1, &format);
    if (!pixel) return false;
    const int32_t bytes = Graphics::FormatBytesPerPixel(format);
    if (bytes == 4) {
        const uint32_t word = uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 |
                              uint32_t(pixel[3]) << 24;
        *result = double(word);
    } else {
        *result = double(pixel[0]);
    }
    std::free(pixel);
    return true;
}
