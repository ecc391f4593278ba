/*
 * Sits between the renderer and the GPU device: it reports failed device calls, keeps the current
 * viewport and moves rectangles of pixels between memory and textures. Work that touches the
 * device flushes the vertex batch first, so draws already queued finish under the state they were
 * queued with. Reads and writes clip the rectangle to the texture and then go through
 * PrepareTexture before they use its GPU record. Copying between textures is done by drawing, as
 * one quad through GR_Texture_EmitQuad under temporary matrices. The viewport rectangle and the
 * lost-device flag are shared state that outlives a single call.
 */
#include "render/gpu_utils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gl/gpu_device.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/vertex_format.h"
#include "runtime/console.h"
#include "runtime/services.h"

// Once set, GR_D3D_CheckResult ignores every further result; Graphics_SetDevice clears it when it
// is given a new device.
bool g_DeviceLostReported = false;

namespace {

// The last rectangle asked for as x, y, width, height, stored even when there is no device, so
// GR_D3D_GetViewPort answers in headless runs too.
int32_t s_viewport[4] = {0, 0, 0, 0};
constexpr uint32_t kContextLost = 0x0507;  // GL_CONTEXT_LOST

}  // namespace

void GR_D3D_CheckResult(uint32_t result, const char* call, const char* file, int32_t line) {
    if (result == 0 || g_DeviceLostReported) return;
    const char* name = file ? file : "";
    // Cuts the path at its last separator but keeps the separator itself: "src/render/a.cpp" is
    // reported as "/a.cpp".
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') name = p;
    char text[1024];
    int n = std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                          result, call ? call : "", line, name);
    if (result == kContextLost) {
        g_DeviceLostReported = true;
        // snprintf returns the length it wanted to write, so the reason is appended only when the
        // first text fitted; otherwise text + n would point past the buffer.
        if (n > 0 && static_cast<size_t>(n) < sizeof text)
            std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "\nDevice lost - reason: 0x%x\n", result);
        g_DebugConsole->Output("%s", text);
        return;
    }
    Runtime_MessageBox(text);
}

void GR_D3D_SetViewPort(int32_t x, int32_t y, int32_t width, int32_t height) {
    s_viewport[0] = x, s_viewport[1] = y, s_viewport[2] = width, s_viewport[3] = height;
    if (GpuDevice* device = Graphics_Device()) {
        // Queued vertices belong to the old viewport, so they have to be drawn before the device
        // gets the new one.
        Graphics::FlushBatch();
        device->SetViewport(x, y, width, height);
    }
}

void GR_D3D_GetViewPort(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    *x = s_viewport[0], *y = s_viewport[1], *width = s_viewport[2], *height = s_viewport[3];
}

// Writes two triangles of three vertices each straight into the batch. Nothing is drawn here: the
// quad appears at the next flush, under the matrices and viewport in force then.
void GR_Texture_EmitQuad(Graphics::Texture* texture, const float c[8], float u0, float v0, float u1, float v1,
                         const uint32_t colours[4]) {
    auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, texture, VERTEX_TEX_COLOUR_POS, 6));
    // TL, TR, BR, BR, BL, TL.
    const int corner[6] = {0, 1, 2, 2, 3, 0};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    // Each 24-byte vertex is UV at offset 0, colour at 8 and position at 12. For i = 4 the corner
    // is 3 (BL), which takes c[6], c[7], u0 and v1. The layout must stay in step with
    // VERTEX_TEX_COLOUR_POS.
    for (int i = 0; i < 6; ++i) {
        const int k = corner[i];
        const float uv[2] = {us[k], vs[k]};
        const float xyz[3] = {c[k * 2], c[k * 2 + 1], GR_Draw_GetDepth()};
        std::memcpy(v + i * 24, uv, 8);
        std::memcpy(v + i * 24 + 8, &colours[k], 4);
        std::memcpy(v + i * 24 + 12, xyz, 12);
    }
}

namespace Graphics {

bool SurfaceFormatSupported(uint32_t format) {
    // With a device the answer comes from its format table, less the numbers below 6 and 7 and 8;
    // without one a fixed list answers instead.
    if (Graphics_Device()) return GpuDevice::FormatKnown(format) && format >= 6 && format != 7 && format != 8;
    switch (format) {
        case 6:
        case 9:
        case 10:
        case 12:
        case 13:
        case 14:
        case 15: return true;
        default: return false;
    }
}

uint8_t* ReadTextureRect(Texture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
    FlushBatch();
    GpuDevice* device = Graphics_Device();
    if (!t || !device || width <= 0 || height <= 0) return nullptr;
    // Clips to the texture. With x = -2, width = 10 and a texture 100 wide, x0 is 0 and cw is
    // min(8, 100) - 0 = 8.
    const int32_t x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
    const int32_t cw = (x + width < t->width ? x + width : t->width) - x0;
    const int32_t ch = (y + height < t->height ? y + height : t->height) - y0;
    if (cw <= 0 || ch <= 0) return nullptr;
    PrepareTexture(t, true, -1, nullptr, 0, 0);
    if (!t->gpu || !t->gpu->texture) return nullptr;
    const size_t bpp = static_cast<size_t>(FormatBytesPerPixel(t->format));
    std::vector<uint8_t> part(static_cast<size_t>(cw) * static_cast<size_t>(ch) * bpp);
    // Any failed step gives null: nothing is copied from a read that did not happen.
    if (!device->ReadTexture(t->gpu->texture, t->format, x0, y0, cw, ch, part.data())) return nullptr;
    // A read that reported success is still refused if the device holds an error afterwards.
    if (device->TakeError() != 0) return nullptr;
    // The result has the size asked for, not the clipped size; calloc supplies the zeros for the
    // part outside the texture.
    auto* out = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), bpp));
    if (!out) return nullptr;
    // Where the clipped part starts in the result: x = -2 leaves two zero pixels at the left of
    // each row.
    const int32_t dx = x < 0 ? -x : 0, dy = y < 0 ? -y : 0;
    for (int32_t row = 0; row < ch; ++row)
        std::memcpy(out + (static_cast<size_t>(row + dy) * width + dx) * bpp, part.data() + static_cast<size_t>(row) * cw * bpp,
                    static_cast<size_t>(cw) * bpp);
    return out;
}

// The format is stored before the read, so it can be set even when the result is null; without a
// screen target it is left untouched.
uint8_t* ReadScreenRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* format) {
    FlushBatch();
    Texture* screen = ScreenTarget();
    if (format && screen) *format = screen->format;
    return ReadTextureRect(screen, x, y, width, height);
}

void WriteTextureRect(const void* pixels, Texture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
    FlushBatch();
    GpuDevice* device = Graphics_Device();
    if (!t || !device || !pixels || width <= 0 || height <= 0) return;
    const int32_t x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
    const int32_t cw = (x + width < t->width ? x + width : t->width) - x0;
    const int32_t ch = (y + height < t->height ? y + height : t->height) - y0;
    if (cw <= 0 || ch <= 0) return;
    PrepareTexture(t, true, -1, nullptr, 0, 0);
    if (!t->gpu || !t->gpu->texture) return;
    const size_t bpp = static_cast<size_t>(FormatBytesPerPixel(t->format));
    const auto* src = static_cast<const uint8_t*>(pixels);
    // Equal sizes mean nothing was clipped, hence x and y are not negative and the caller's
    // tightly packed rows can go up in one call.
    if (cw == width && ch == height) {
        device->UploadTexture(t->gpu->texture, 0, x, y, width, height, t->format, src, static_cast<size_t>(width) * height * bpp);
        return;
    }
    const int32_t sx = x < 0 ? -x : 0, sy = y < 0 ? -y : 0;
    // A clipped source keeps its full row stride of width pixels, so the visible part is sent row
    // by row. With x = -2 each row starts two pixels into the source.
    for (int32_t row = 0; row < ch; ++row)
        device->UploadTexture(t->gpu->texture, 0, x0, y0 + row, cw, 1, t->format,
                              src + (static_cast<size_t>(row + sy) * width + sx) * bpp, static_cast<size_t>(cw) * bpp);
}

// The destination gives only the size of the view area; the quad lands in whatever target is
// current, so the caller must have set the destination as target.
void CopyTextureRect(Texture* destination, int32_t x, int32_t y, Texture* source, int32_t sx, int32_t sy,
                     int32_t width, int32_t height) {
    if (!destination || !source || source->width <= 0 || source->height <= 0) return;
    FlushBatch();
    float saved[3][16];
    for (int32_t i = 0; i < 3; ++i) GetMatrix(i, saved[i]);
    GR_D3D_SetViewArea(0.0f, 0.0f, static_cast<float>(destination->width), static_cast<float>(destination->height), 0.0f);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    const float corners[8] = {fx, fy, fx + fw, fy, fx + fw, fy + fh, fx, fy + fh};
    const float tw = static_cast<float>(source->width), th = static_cast<float>(source->height);
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // Texture coordinates are fractions of the source: sx = 16 and width = 32 in a source 64 wide
    // give u from 0.25 to 0.75.
    GR_Texture_EmitQuad(source, corners, static_cast<float>(sx) / tw, static_cast<float>(sy) / th,
                        static_cast<float>(sx + width) / tw, static_cast<float>(sy + height) / th, white);
    // The quad must be drawn while the copy's view area is in force; restoring the matrices first
    // would place it with the caller's.
    FlushBatch();
    SetMatrix(MATRIX_VIEW, saved[0]);
    SetMatrix(MATRIX_PROJECTION, saved[1]);
    SetMatrix(MATRIX_WORLD, saved[2]);
    GR_D3D_SetViewPort(s_viewport[0], s_viewport[1], s_viewport[2], s_viewport[3]);
}

}  // namespace Graphics
