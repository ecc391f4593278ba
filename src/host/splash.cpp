#include "host/splash.h"

#include <cstring>
#include <string>

#include "data/file_locations.h"
#include "host/command_line.h"
#include "host/main_window.h"
#include "platform/gl/gpu_device.h"
#include "render/batcher.h"
#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/image_decode.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/vertex_format.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/timing.h"

namespace {

constexpr const char* kSplashFile = "splash.png";
constexpr int32_t kStartupFrames = 5;

struct SplashState {
    Graphics::Texture* texture = nullptr;  // the image as a renderer texture
    int32_t width = 0;
    int32_t height = 0;
    bool failed = false;  // the image could not be used; reported once, not tried again until freed
    int64_t pauseMicros = 500000;
    int32_t framesShown = 0;
};
SplashState s_splash;

void ReportFailure(const std::string& reason) {
    g_DebugConsole->Output("%s cannot be shown: %s\n", kSplashFile, reason.c_str());
    s_splash.failed = true;
}

void Release() {
    if (s_splash.texture) {
        Graphics::FlushBatch();
        Graphics::FreeTexture(s_splash.texture);
    }
    s_splash.texture = nullptr;
    s_splash.width = s_splash.height = 0;
    s_splash.failed = false;
}

// The splash image as a texture of the renderer, read and made once; false when there is none.
bool Load() {
    if (s_splash.texture) return true;
    if (s_splash.failed) return false;

    int32_t size = 0;
    uint8_t* data = LoadSave_ReadBundleFile(kSplashFile, &size);
    if (!data) {
        if (LoadSave_BundleFileExists(kSplashFile))
            ReportFailure("the file cannot be read");
        else
            s_splash.failed = true;  // no splash: nothing to say
        return false;
    }
    std::string error;
    int32_t width = 0, height = 0;
    uint8_t* pixels = ReadPNG_DecodeImage(data, static_cast<size_t>(size), &width, &height, &error);
    // The texture holds the pixels from here on; the file's bytes are not needed again.
    MemoryManager::Free(data);
    if (!pixels) {
        ReportFailure(error);
        return false;
    }
    if (width > Graphics::MaxTextureSize() || height > Graphics::MaxTextureSize()) {
        ReadPNG_Free(pixels);
        ReportFailure("the image is larger than the device's textures");
        return false;
    }
    Graphics::Texture* texture = Graphics::CreateTextureFromPixels(
        pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4, width, height, nullptr, 6);
    ReadPNG_Free(pixels);
    if (!texture) {
        ReportFailure("the texture cannot be made");
        return false;
    }
    s_splash.texture = texture;
    s_splash.width = width;
    s_splash.height = height;
    return true;
}

// The image over the rectangle (window pixels) as a fan of four white vertices.
void DrawImage(const SplashRect& rect, int32_t windowWidth, int32_t windowHeight) {
    GR_D3D_SetViewPort(0, 0, windowWidth, windowHeight);
    GR_D3D_SetViewArea(0.0f, 0.0f, static_cast<float>(windowWidth), static_cast<float>(windowHeight), 0.0f);
    const float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    // Top-left, top-right, bottom-right, bottom-left.
    const float corners[4][5] = {{x0, y0, 0.0f, 0.0f, 0.0f}, {x1, y0, 0.0f, 1.0f, 0.0f},
                                 {x1, y1, 0.0f, 1.0f, 1.0f}, {x0, y1, 0.0f, 0.0f, 1.0f}};
    auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLEFAN, s_splash.texture, VERTEX_TEX_COLOUR_POS, 4));
    const uint32_t white = 0xFFFFFFFFu;
    for (int32_t i = 0; i < 4; ++i) {
        std::memcpy(v + i * 24, &corners[i][3], 8);
        std::memcpy(v + i * 24 + 8, &white, 4);
        std::memcpy(v + i * 24 + 12, corners[i], 12);
    }
}

}  // namespace

bool Splash_IsAvailable() {
    return LoadSave_BundleFileExists(kSplashFile);
}

SplashRect Splash_Letterbox(int32_t windowWidth, int32_t windowHeight, int32_t imageWidth, int32_t imageHeight) {
    SplashRect rect;
    rect.width = static_cast<float>(windowWidth > 0 ? windowWidth : 0);
    rect.height = static_cast<float>(windowHeight > 0 ? windowHeight : 0);
    if (windowWidth <= 0 || windowHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return rect;
    // Window aspect W/H against image aspect w/h, compared exactly as W*h against w*H.
    const int64_t window = int64_t{windowWidth} * imageHeight;
    const int64_t image = int64_t{imageWidth} * windowHeight;
    if (window > image) {
        // Wider window: full height, bars left and right.
        const double width = static_cast<double>(windowHeight) * imageWidth / imageHeight;
        rect.x = static_cast<float>((windowWidth - width) / 2.0);
        rect.width = static_cast<float>(width);
    } else if (window < image) {
        // Taller window: full width, bars above and below.
        const double height = static_cast<double>(windowWidth) * imageHeight / imageWidth;
        rect.y = static_cast<float>((windowHeight - height) / 2.0);
        rect.height = static_cast<float>(height);
    }
    return rect;
}

void ShowSplash(int32_t frame) {
    if (frame < 0) {
        Release();
        return;
    }
    GpuDevice* device = MainWindow_Device();
    if (!device || !Graphics_Device() || !Load()) return;

    int32_t windowWidth = 0, windowHeight = 0;
    device->DrawableSize(&windowWidth, &windowHeight);
    const SplashRect rect = Splash_Letterbox(windowWidth, windowHeight, s_splash.width, s_splash.height);
    DrawImage(rect, windowWidth, windowHeight);
    if (frame > 0) Timing_Sleep(s_splash.pauseMicros, true);  // pumps the window's messages meanwhile
    ++s_splash.framesShown;
}

void Splash_SetPause(int64_t micros) {
    s_splash.pauseMicros = micros > 0 ? micros : 0;
}

int32_t Splash_FramesShown() {
    return s_splash.framesShown;
}

bool Splash_ShowStartup() {
    if (g_Headless || g_RunnerSwitches.noSplash) return false;
    GpuDevice* device = MainWindow_Device();
    if (!device || !Graphics_Device() || !Splash_IsAvailable()) return false;
    // An image that cannot be used shows no frames at all, not five black ones.
    if (!Load()) {
        Release();
        return false;
    }
    const bool interpolated = GR_GetInterpolation();
    g_RenderStateManager.SetInterpolation(true);
    for (int32_t frame = 0; frame < kStartupFrames; ++frame) {
        Start_Frame();
        Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
        ShowSplash(frame);
        End_Frame(true);
        Window_ProcessMessages();
        Graphics::FlushBatch();
    }
    g_RenderStateManager.SetInterpolation(interpolated);
    ShowSplash(-1);
    return true;
}
