// Vertex buffers of the OpenGL device (Mesa off-screen): a deleted buffer is given back to the
// driver, so that a long run that makes and drops buffers holds only the ones it uses.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/gl/gpu_device.h"
#include "platform/window.h"
#include "support/gl_driver_pin.h"

namespace {

TEST(GpuBuffers, DeletedVertexBuffersLeaveTheDriver) {
    std::string error;
    ASSERT_TRUE(Platform_VideoInit(&error)) << error;
    ASSERT_TRUE(GpuDevice_PrepareWindowAttributes(&error)) << error;
    WindowDesc desc;
    desc.width = 16;
    desc.height = 16;
    desc.flags = WINDOW_OPENGL | WINDOW_HIDDEN;
    std::unique_ptr<PlatformWindow> window = Window_CreatePlatform(desc, &error);
    ASSERT_TRUE(window) << error;
    std::unique_ptr<GpuDevice> device = GpuDevice::Create(*window, &error);
    testsupport::PinGraphicsDriver();
    ASSERT_TRUE(device) << error;
    using IsBuffer = unsigned char (*)(unsigned int);
    const auto isBuffer = reinterpret_cast<IsBuffer>(SDL_GL_GetProcAddress("glIsBuffer"));
    ASSERT_NE(isBuffer, nullptr);

    device->SetViewport(0, 0, 16, 16);  // the device's drawing state is made
    const uint32_t kept = device->CreateVertexBuffer(256, false);
    const uint32_t dropped = device->CreateVertexBuffer(256, true);
    ASSERT_NE(kept, 0u);
    ASSERT_NE(dropped, 0u);
    EXPECT_TRUE(isBuffer(dropped));
    device->DeleteVertexBuffer(dropped);
    EXPECT_FALSE(isBuffer(dropped));
    EXPECT_TRUE(isBuffer(kept));
    device->DeleteVertexBuffer(kept);
    EXPECT_FALSE(isBuffer(kept));
    device.reset();
    window.reset();
    Platform_VideoQuit();
}

}  // namespace
