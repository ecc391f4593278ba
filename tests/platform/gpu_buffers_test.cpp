// Buffers of the OpenGL device (Mesa off-screen): a deleted vertex buffer is given back to the
// driver, so that a long run that makes and drops buffers holds only the ones it uses; a target
// set the driver cannot draw into is reported once, by the next error the device is asked for.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/gl/gpu_device.h"
#include "platform/window.h"
#include "support/gl_driver_pin.h"

namespace {

// A hidden 16 x 16 window with the device and its drawing state made.
class GpuBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(Platform_VideoInit(&error)) << error;
        m_videoStarted = true;
        ASSERT_TRUE(GpuDevice_PrepareWindowAttributes(&error)) << error;
        WindowDesc desc;
        desc.width = 16;
        desc.height = 16;
        desc.flags = WINDOW_OPENGL | WINDOW_HIDDEN;
        m_window = Window_CreatePlatform(desc, &error);
        ASSERT_TRUE(m_window) << error;
        device = GpuDevice::Create(*m_window, &error);
        testsupport::PinGraphicsDriver();
        ASSERT_TRUE(device) << error;
        device->SetViewport(0, 0, 16, 16);
    }
    void TearDown() override {
        device.reset();
        m_window.reset();
        if (m_videoStarted) Platform_VideoQuit();
    }
    std::unique_ptr<GpuDevice> device;

private:
    std::unique_ptr<PlatformWindow> m_window;
    bool m_videoStarted = false;
};

TEST_F(GpuBuffers, DeletedVertexBuffersLeaveTheDriver) {
    using IsBuffer = unsigned char (*)(unsigned int);
    const auto isBuffer = reinterpret_cast<IsBuffer>(SDL_GL_GetProcAddress("glIsBuffer"));
    ASSERT_NE(isBuffer, nullptr);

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
}

// A compressed texture cannot be drawn into: its framebuffer is incomplete, and the next error
// taken is that status (0x8CD6, an incomplete attachment), once.
TEST_F(GpuBuffers, AnIncompleteTargetIsReportedOnce) {
    const uint32_t colour = device->CreateTexture2D(16, 16, 1, 6);
    const uint32_t compressed = device->CreateTexture2D(16, 16, 1, 1);
    ASSERT_NE(colour, 0u);
    ASSERT_NE(compressed, 0u);
    ASSERT_EQ(device->TakeError(), 0u);
    GpuTargetSet drawable;
    drawable.colourTexture[0] = colour;
    device->SetRenderTargets(drawable);
    EXPECT_EQ(device->TakeError(), 0u);
    GpuTargetSet incomplete;
    incomplete.colourTexture[0] = compressed;
    device->SetRenderTargets(incomplete);
    EXPECT_EQ(device->TakeError(), 0x8CD6u);
    EXPECT_EQ(device->TakeError(), 0u);
    device->SetRenderTargets(GpuTargetSet());
    device->DeleteTexture(compressed);
    device->DeleteTexture(colour);
}

}  // namespace
