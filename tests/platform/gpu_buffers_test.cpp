// Buffers of the OpenGL device (Mesa off-screen): a deleted vertex buffer is given back to the
// driver, so that a long run that makes and drops buffers holds only the ones it uses; a target
// set the driver cannot draw into is reported once, by the next error the device is asked for;
// every colour buffer of a set is drawn into, and a depth-tested draw finds the set's depth buffer
// however the set was bound before; software GL is handed drawn work every 16,384 vertices, not
// only at the frame's end; pixels read back come packed row after row whatever their width; a
// draw whose program the driver cannot build is refused.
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

// A set of four multisampled colour buffers is drawn into whole: a clear reaches each of them,
// and each resolves to the cleared colour.
TEST_F(GpuBuffers, EveryMultisampledColourBufferOfASetIsDrawnInto) {
    const int32_t samples = device->MaxSamples() >= 4 ? 4 : 0;
    GpuTargetSet set;
    uint32_t textures[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
        set.colourRenderbuffer[i] = device->CreateColourRenderbuffer(16, 16, 6, samples);
        textures[i] = device->CreateTexture2D(16, 16, 1, 6);
        ASSERT_NE(set.colourRenderbuffer[i], 0u);
        ASSERT_NE(textures[i], 0u);
    }
    ASSERT_EQ(device->TakeError(), 0u);
    device->SetRenderTargets(set);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    device->ClearTargets(green, true, false, 0.0f);
    std::vector<uint8_t> expected;
    for (int32_t p = 0; p < 16 * 16; ++p) expected.insert(expected.end(), {0, 255, 0, 255});
    for (int32_t i = 0; i < 4; ++i) {
        device->Resolve(set.colourRenderbuffer[i], textures[i], 16, 16);
        std::vector<uint8_t> pixels(expected.size());
        ASSERT_TRUE(device->ReadTexture(textures[i], 6, 0, 0, 16, 16, pixels.data()));
        EXPECT_EQ(pixels, expected) << "buffer " << i;
    }
    EXPECT_EQ(device->TakeError(), 0u);
    device->SetRenderTargets(GpuTargetSet());
    for (int32_t i = 0; i < 4; ++i) {
        device->DeleteRenderbuffer(set.colourRenderbuffer[i]);
        device->DeleteTexture(textures[i]);
    }
}

// Targets that a depth-tested draw has drawn into and that are set again while depth tests are
// off are bound without their depth buffer; the next depth-tested draw attaches it again and is
// tested against the buffer's clear.
TEST_F(GpuBuffers, ADepthTestedDrawAfterTheTargetsWereSetAgainWithoutDepthTestsSeesTheDepthBuffer) {
    const uint32_t colour = device->CreateTexture2D(16, 16, 1, 6);
    const uint32_t depth = device->CreateDepthRenderbuffer(16, 16, 0);
    ASSERT_NE(colour, 0u);
    ASSERT_NE(depth, 0u);
    const float identity[48] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0,
                                0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->UpdateConstants(GPU_CB_TRANSFORMS, identity, sizeof identity);
    const uint32_t buffer = VertexBuffer(
        {{-1, -1, 0.5f, {255, 0, 0, 255}}, {3, -1, 0.5f, {255, 0, 0, 255}}, {-1, 3, 0.5f, {255, 0, 0, 255}}});
    ASSERT_NE(buffer, 0u);
    GpuTargetSet set;
    set.colourTexture[0] = colour;
    set.depthRenderbuffer = depth;
    GpuDepthStencilDesc tested;
    tested.depthEnable = true;
    tested.depthFunc = GpuCompare::Less;

    const auto draw = [&] {
        return device->Draw(GpuProgram::PosColour, VertexLayout(), buffer, 0, GpuTopology::Triangles, 3);
    };

    device->SetRenderTargets(set);
    device->SetDepthStencilState(tested);
    ASSERT_TRUE(draw());  // the depth buffer attached for the draw
    device->SetDepthStencilState(GpuDepthStencilDesc());
    device->SetRenderTargets(set);  // bound again, without it
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device->ClearTargets(black, true, true, 0.0f);  // no depth is less than 0
    device->SetDepthStencilState(tested);
    ASSERT_TRUE(draw());

    std::vector<uint8_t> expected;
    for (int32_t p = 0; p < 16 * 16; ++p) expected.insert(expected.end(), {0, 0, 0, 255});
    std::vector<uint8_t> pixels(expected.size());
    ASSERT_TRUE(device->ReadTexture(colour, 6, 0, 0, 16, 16, pixels.data()));
    EXPECT_EQ(pixels, expected);
    EXPECT_EQ(device->TakeError(), 0u);
    device->SetRenderTargets(GpuTargetSet());
    device->DeleteVertexBuffer(buffer);
    device->DeleteRenderbuffer(depth);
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
