#include "host/splash.h"

#include <string>

#include "data/file_locations.h"
#include "host/command_line.h"
#include "host/main_window.h"
#include "platform/gl/gpu_device.h"
#include "render/image_decode.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/timing.h"

namespace {

constexpr const char* kSplashFile = "splash.png";
constexpr int32_t kStartupFrames = 5;

struct SplashState {
    GpuDevice* device = nullptr;  // the device that holds the texture
    uint32_t texture = 0;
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
    // A texture of a device that has gone went with its context.
    if (s_splash.texture && s_splash.device && s_splash.device == MainWindow_Device())
        s_splash.device->DestroyTexture(s_splash.texture);
    s_splash.texture = 0;
    s_splash.device = nullptr;
    s_splash.width = s_splash.height = 0;
    s_splash.failed = false;
}

// The texture of the splash image on the device, read and made once; false when there is none.
bool Load(GpuDevice* device) {
    if (s_splash.texture && s_splash.device == device) return true;
    if (s_splash.texture) {  // made on a device that has since been replaced
        s_splash.texture = 0;
        s_splash.device = nullptr;
        s_splash.failed = false;
    }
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
    const uint32_t texture = device->CreateTexture(width, height, pixels, true, &error);
    ReadPNG_Free(pixels);
    if (!texture) {
        ReportFailure(error);
        return false;
    }
    s_splash.device = device;
    s_splash.texture = texture;
    s_splash.width = width;
    s_splash.height = height;
    return true;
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
    if (!device || !Load(device)) return;

    int32_t windowWidth = 0, windowHeight = 0;
    device->DrawableSize(&windowWidth, &windowHeight);
    const SplashRect rect = Splash_Letterbox(windowWidth, windowHeight, s_splash.width, s_splash.height);
    std::string error;
    if (!device->DrawTexturedQuad(s_splash.texture, rect.x, rect.y, rect.width, rect.height, &error)) {
        device->DestroyTexture(s_splash.texture);
        s_splash.texture = 0;
        s_splash.device = nullptr;
        ReportFailure(error);
        return;
    }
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
    if (!device || !Splash_IsAvailable()) return false;
    // An image that cannot be used shows no frames at all, not five black ones.
    if (!Load(device)) {
        Release();
        return false;
    }
    for (int32_t frame = 0; frame < kStartupFrames; ++frame) {
        device->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        ShowSplash(frame);
        device->Present();
        Window_ProcessMessages();
    }
    ShowSplash(-1);
    return true;
}
