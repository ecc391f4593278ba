/*
 * Opens, closes and presents frames on the graphics device, and sets device state again when the
 * device or window size changes. Start_Frame and End_Frame bracket the drawing; presenting then
 * copies the screen target to the window and swaps. g_DisplayState carries the open-frame mark,
 * the presented mark and the timing notice between calls. Without a device, frames are neither
 * opened nor presented.
 */
#include "render/display.h"

#include <cstring>

#include "platform/gl/gpu_device.h"
#include "render/batcher.h"
#include "render/debug_overlay.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "render/targets.h"
#include "render/texture.h"
#include "runtime/console.h"

DisplayState g_DisplayState;

namespace {

void ReportSleepTiming() {
    // Setting the fallback mark below makes the message appear once, until a device start or a
    // resize clears the mark.
    if (g_DisplayState.timingFallback || g_DisplayState.sleepTiming) return;
    // There is no vertical-blank wait to measure against: sleeping paces the frames.
    g_DebugConsole->Output("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
    g_DisplayState.timingFallback = true;
}

}  // namespace

void GR_ResetRenderState() {
    // Batched geometry has to be drawn under the old states before they are reset.
    Graphics::FlushBatch();
    g_RenderStateManager.Reset();
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 1);
    g_RenderStateManager.SetStageTexture(0, nullptr);
    g_RenderStateManager.SetInterpolation(AppSurface().interpolate);
    if (Graphics_Device()) g_RenderStateManager.Flush();
}

bool GR_D3D_InitGraphics() {
    // The state is reset even when there is no device and the function then fails.
    g_DisplayState = DisplayState();
    GpuDevice* device = Graphics_Device();
    if (!device) return false;
    GR_ResetRenderState();
    // A new device: the overlay makes its font texture again when it first draws.
    g_DebugOverlay.fontTexture = -1;
    float identity[16];
    Matrix_Identity(identity);
    Graphics::SetMatrix(MATRIX_WORLD, identity);
    int32_t w = 0, h = 0;
    device->DrawableSize(&w, &h);
    Graphics::FlushBatch();
    GR_D3D_SetViewPort(0, 0, w, h);
    GR_D3D_SetViewArea(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f);
    if (!Graphics::ScreenTarget()) Graphics::CreateScreenTarget();
    return true;
}

bool Start_Frame() {
    g_DisplayState.framePresented = false;
    GpuDevice* device = Graphics_Device();
    if (!device) return false;
    // A second call within an open frame succeeds without starting another, so the frame's target
    // and overlay markers are kept.
    if (g_DisplayState.frameOpen > 0) return true;
    if (!Graphics::ScreenTarget()) Graphics::CreateScreenTarget();
    Graphics::StartFrame();
    ++g_DisplayState.frameOpen;
    // The frame loop's first marker (its timing wait) may have begun the overlay's frame already.
    if (!g_DebugOverlay.begun) DebugOverlay_BeginFrame();
    return true;
}

bool End_Frame(bool present, int32_t displayResetCounter, int32_t swapInterval) {
    if (!Graphics_Device()) return false;
    if (g_DisplayState.frameOpen > 0) {
        // The overlay is drawn before Graphics::EndFrame so that it becomes part of the frame
        // being presented.
        DebugOverlay_Draw();
        Graphics::EndFrame();
        g_DisplayState.frameOpen = 0;
    }
    // Presenting does not depend on a frame having been open; the screen target is shown as it
    // stands.
    if (present) GR_D3D_Present(displayResetCounter, swapInterval);
    return true;
}

bool GR_D3D_Present(int32_t displayResetCounter, int32_t swapInterval) {
    GpuDevice* device = Graphics_Device();
    if (!device) return false;
    g_DisplayState.framePresented = true;
    Display_BlitScreenTexture();
    // A counter of exactly 1 stops after the copy, without a swap, though the frame already counts
    // as presented.
    if (displayResetCounter == 1) return true;
    ReportSleepTiming();
    // A negative interval leaves the device's setting alone, and an unchanged one is not set
    // again.
    if (swapInterval >= 0 && device->SwapInterval() != swapInterval) device->SetSwapInterval(swapInterval);
    device->Present();
    return true;
}

void Display_BlitScreenTexture() {
    GpuDevice* device = Graphics_Device();
    Graphics::Texture* screen = Graphics::ScreenTarget();
    if (!device || !screen) return;
    // Pending draws must reach the screen target before it is copied, or the window would lack
    // them.
    Graphics::FlushBatch();
    Graphics::PrepareTexture(screen, true, -1, nullptr, 0, 0);
    // The GPU texture can still be absent after the preparation, and then there is nothing to
    // copy.
    if (!screen->gpu || !screen->gpu->texture) return;
    // A framebuffer blit touches neither matrices, nor states, nor the viewport; it leaves the
    // window's framebuffer bound, so the renderer's own targets are bound again after it.
    device->PresentTexture(screen->gpu->texture, screen->gpu->width, screen->gpu->height);
    GR_D3D_CheckResult(device->TakeError(), "GR_D3D_Context->Draw", __FILE__, __LINE__);
    Graphics::ApplyRenderTargets();
}

void GR_D3D_ResizeSwapChain() {
    GpuDevice* device = Graphics_Device();
    if (!device) return;
    g_DebugConsole->Output("Resizing swap chain...\n");
    Graphics::FlushBatch();
    Graphics::RecreateScreenTarget();
    // An open frame was drawing into the old target, so the new one has to be bound in its place.
    if (g_DisplayState.frameOpen > 0) Graphics::SetRenderTarget(0, Graphics::ScreenTarget());
    int32_t w = 0, h = 0;
    device->DrawableSize(&w, &h);
    GR_D3D_SetViewPort(0, 0, w, h);
    // Lets the sleep-timing message appear again at the next present.
    g_DisplayState.timingFallback = false;
}

// Looks for known software renderer names anywhere in the string, case-sensitively. A null or
// unknown name counts as hardware. The result is a string literal, so the caller must not free it.
const char* GR_D3D_DeviceLine(const char* rendererName) {
    const char* name = rendererName ? rendererName : "";
    const bool software = std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                          std::strstr(name, "Software Rasterizer") || std::strstr(name, "swrast");
    return software ? "DirectX11: Using warp device\n" : "DirectX11: Using hardware device\n";
}
