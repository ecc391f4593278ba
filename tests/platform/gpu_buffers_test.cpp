// Buffers of the OpenGL device (Mesa off-screen): a deleted vertex buffer is given back to the
// driver, so that a long run that makes and drops buffers holds only the ones it uses; a target
// set the driver cannot draw into is reported once, by the next error the device is asked for;
// software GL is handed drawn work every 16,384 vertices, not only at the frame's end; pixels read
// back come packed row after row whatever their width; a draw whose program the driver cannot
// build is refused.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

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
    // A position and a colour, as the fixed-function colour program reads them.
    struct Vertex {
        float x, y, z;
        uint8_t rgba[4];
    };
    // A static vertex buffer holding the vertices (0 when it cannot be made).
    uint32_t VertexBuffer(const std::vector<Vertex>& vertices) {
        const size_t bytes = vertices.size() * sizeof(Vertex);
        const uint32_t buffer = device->CreateVertexBuffer(bytes, false);
        if (buffer && !device->WriteVertexBuffer(buffer, 0, vertices.data(), bytes, true)) {
            device->DeleteVertexBuffer(buffer);
            return 0;
        }
        return buffer;
    }
    static GpuVertexLayout VertexLayout() {
        GpuVertexLayout layout;
        layout.formatCode = 1;
        layout.stride = sizeof(Vertex);
        layout.count = 2;
        layout.attribs[0] = {0, 3, 0};
        layout.attribs[1] = {1, 5, 12};
        return layout;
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

// Software GL starts rasterising only what it has been flushed, so the device flushes after
// every 16,384 vertices drawn since the last flush; a hardware driver is left to its own queue.
TEST_F(GpuBuffers, SoftwareGlIsFlushedEverySixteenThousandVertices) {
    constexpr int32_t kRun = 16384;
    const uint32_t buffer = VertexBuffer(std::vector<Vertex>(kRun, Vertex{0.0f, 0.0f, 0.0f, {255, 255, 255, 255}}));
    ASSERT_NE(buffer, 0u);
    const GpuVertexLayout layout = VertexLayout();
    const bool software = device->RectangleRun() > 0;
    const auto draw = [&](int32_t count) {
        return device->Draw(GpuProgram::PosColour, layout, buffer, 0, GpuTopology::Points, count);
    };

    EXPECT_EQ(device->EarlyFlushes(), 0);
    ASSERT_TRUE(draw(kRun - 1));
    EXPECT_EQ(device->EarlyFlushes(), 0);
    ASSERT_TRUE(draw(1));
    EXPECT_EQ(device->EarlyFlushes(), software ? 1 : 0);
    ASSERT_TRUE(draw(kRun - 1));
    EXPECT_EQ(device->EarlyFlushes(), software ? 1 : 0);
    ASSERT_TRUE(draw(kRun));
    EXPECT_EQ(device->EarlyFlushes(), software ? 2 : 0);
    device->Finish();
    EXPECT_EQ(device->TakeError(), 0u);
    device->DeleteVertexBuffer(buffer);
}

// Rows of one- and two-byte pixels whose width is no multiple of four bytes are read back
// packed, with nothing written past the last one (a fresh context pads rows to four bytes).
TEST_F(GpuBuffers, NarrowPixelsAreReadBackRowAfterRow) {
    struct Case {
        uint32_t format;  // 12: one byte a pixel, 13: two
        int32_t bytesPerPixel;
    };
    for (const Case c : {Case{12, 1}, Case{13, 2}}) {
        SCOPED_TRACE(c.format);
        constexpr int32_t kWidth = 3, kHeight = 2;
        const size_t bytes = static_cast<size_t>(kWidth * kHeight * c.bytesPerPixel);
        std::vector<uint8_t> pixels(bytes);
        for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>(10 + i);
        const uint32_t texture = device->CreateTexture2D(kWidth, kHeight, 1, c.format);
        ASSERT_NE(texture, 0u);
        device->UploadTexture(texture, 0, 0, 0, kWidth, kHeight, c.format, pixels.data(), bytes);
        std::vector<uint8_t> out(bytes + 8, 0xEE);
        ASSERT_TRUE(device->ReadTexture(texture, c.format, 0, 0, kWidth, kHeight, out.data()));
        std::vector<uint8_t> expected = pixels;
        expected.resize(bytes + 8, 0xEE);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(device->TakeError(), 0u);
        device->DeleteTexture(texture);
    }
}

// A driver that cannot build one of the device's own programs gets no draw with it: every draw
// that needs the program is refused, the first and the ones after.
TEST_F(GpuBuffers, ADrawWhoseProgramTheDriverCannotBuildIsRefused) {
    const uint32_t buffer =
        VertexBuffer({{-1, -1, 0, {255, 0, 0, 255}}, {3, -1, 0, {255, 0, 0, 255}}, {-1, 3, 0, {255, 0, 0, 255}}});
    ASSERT_NE(buffer, 0u);
    const GpuVertexLayout layout = VertexLayout();
    device->RefuseShadersForTest();
    EXPECT_FALSE(device->Draw(GpuProgram::PosColour, layout, buffer, 0, GpuTopology::Triangles, 3));
    EXPECT_FALSE(device->Draw(GpuProgram::PosColour, layout, buffer, 0, GpuTopology::Triangles, 3));
    device->Finish();
    EXPECT_EQ(device->TakeError(), 0u);
    device->DeleteVertexBuffer(buffer);
}

}  // namespace
