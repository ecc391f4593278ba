#include "render/views.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "render/batcher.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"

ViewClipRect g_ViewClipRect;
ViewRecord g_ViewRecord;

namespace {
int32_t s_gameWidth = 640, s_gameHeight = 480;
int32_t s_maxWidth = INT32_MAX, s_maxHeight = INT32_MAX;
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
