// A hidden window with the OpenGL device, handed to the renderer (Graphics_SetDevice), for
// tests that draw and read pixels back. Under SDL_VIDEODRIVER=offscreen it is Mesa's software
// renderer with no X server.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gl/gpu_device.h"
#include "platform/window.h"
#include "render/graphics.h"
#include "support/gl_driver_pin.h"

namespace testsupport {

class GpuWindow {
public:
    // False with the reason in *error when no 3.3 core context can be had.
    bool Open(std::string* error, int32_t width = 64, int32_t height = 64) {
        if (!Platform_VideoInit(error)) return false;
        if (!GpuDevice_PrepareWindowAttributes(error)) return Fail();
        WindowDesc desc;
        desc.width = width;
        desc.height = height;
        desc.flags = WINDOW_OPENGL | WINDOW_HIDDEN;
        m_window = Window_CreatePlatform(desc, error);
        if (!m_window) return Fail();
        m_device = GpuDevice::Create(*m_window, error);
        PinGraphicsDriver();
        if (!m_device) return Fail();
        Graphics_SetDevice(m_device.get());
        return true;
    }
    void Close() {
        if (m_device) Graphics_SetDevice(nullptr);
        m_device.reset();
        m_window.reset();
        if (m_videoStarted) Platform_VideoQuit();
        m_videoStarted = false;
    }
    ~GpuWindow() { Close(); }
    GpuDevice* Device() const { return m_device.get(); }
    PlatformWindow* Window() const { return m_window.get(); }

private:
    bool Fail() {
        m_device.reset();
        m_window.reset();
        Platform_VideoQuit();
        return false;
    }
    std::unique_ptr<PlatformWindow> m_window;
    std::unique_ptr<GpuDevice> m_device;
    bool m_videoStarted = true;
};

// The window of a test suite: opened once by the suite's set-up (offscreen unless a video driver
// is chosen), closed by its tear-down; each test skips, with the reason, where none could be made.
class SuiteWindow {
public:
    void Open(int32_t width, int32_t height) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        m_window = std::make_unique<GpuWindow>();
        if (!m_window->Open(&m_skipReason, width, height)) m_window.reset();
    }
    void Close() { m_window.reset(); }
    bool IsOpen() const { return m_window != nullptr; }
    const std::string& SkipReason() const { return m_skipReason; }

private:
    std::unique_ptr<GpuWindow> m_window;
    std::string m_skipReason;
};

}  // namespace testsupport
