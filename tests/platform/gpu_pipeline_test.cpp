// The OpenGL device's drawing pipeline (Mesa off-screen), on a device with clip control and on
// one without: every blend factor, the colour write mask, depth and stencil compares and stencil
// operations, the targets a draw reaches (several colour buffers, depth set aside and cleared
// later, copies that leave the targets bound), and the topologies. Everything is drawn into
// small textures and read back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/gpu_device.h"
#include "platform/window.h"
#include "support/gl_driver_pin.h"

namespace gpu_pipeline_test {

constexpr int32_t kSide = 16;

struct Colour {
    float r, g, b, a;
    bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& out, const Colour& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// A position in pixels of the 16 x 16 view (row 0 at the top), a float colour and a texture
// coordinate.
struct Vertex {
    float x, y, z;
    Colour colour;
    float u, v;
};

// A hidden 16 x 16 window with the device; the parameter says whether the device uses clip
// control.
class GpuPipeline : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(Platform_VideoInit(&error)) << error;
        m_videoStarted = true;
        ASSERT_TRUE(GpuDevice_PrepareWindowAttributes(&error)) << error;
        WindowDesc desc;
        desc.width = kSide;
        desc.height = kSide;
        desc.flags = WINDOW_OPENGL | WINDOW_HIDDEN;
        m_window = Window_CreatePlatform(desc, &error);
        ASSERT_TRUE(m_window) << error;
        GpuDevice::AllowClipControl(GetParam());
        device = GpuDevice::Create(*m_window, &error);
        GpuDevice::AllowClipControl(true);
        testsupport::PinGraphicsDriver();
        ASSERT_TRUE(device) << error;
        ASSERT_EQ(device->HasClipControl(), GetParam());
        device->SetViewport(0, 0, kSide, kSide);
        const float identity[48] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0,
                                    0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->UpdateConstants(GPU_CB_TRANSFORMS, identity, sizeof identity);
    }
    void TearDown() override {
        if (device) {
            device->SetRenderTargets(GpuTargetSet());
            for (uint32_t t : m_textures) device->DeleteTexture(t);
            for (uint32_t r : m_renderbuffers) device->DeleteRenderbuffer(r);
            for (uint32_t p : m_programs) device->DeleteUserProgram(p);
        }
        device.reset();
        m_window.reset();
        if (m_videoStarted) Platform_VideoQuit();
    }

    // A 16 x 16 texture of a format, deleted with the fixture.
    uint32_t Texture(uint32_t format = 15, int32_t side = kSide) {
        const uint32_t t = device->CreateTexture2D(side, side, 1, format);
        EXPECT_NE(t, 0u);
        m_textures.push_back(t);
        return t;
    }
    uint32_t DepthBuffer() {
        const uint32_t r = device->CreateDepthRenderbuffer(kSide, kSide, 0);
        EXPECT_NE(r, 0u);
        m_renderbuffers.push_back(r);
        return r;
    }
    static GpuTargetSet Set(uint32_t colour, uint32_t depth = 0) {
        GpuTargetSet set;
        set.colourTexture[0] = colour;
        set.depthRenderbuffer = depth;
        return set;
    }
    static GpuVertexLayout Layout() {
        GpuVertexLayout layout;
        layout.formatCode = 7001;
        layout.stride = sizeof(Vertex);
        layout.count = 3;
        layout.attribs[0] = {0, 3, 0};
        layout.attribs[1] = {1, 4, 12};
        layout.attribs[2] = {2, 2, 28};
        return layout;
    }
    // The vertices in clip space: pixel x 0..16 to -1..1, pixel row 0..16 to 1..-1.
    static std::vector<Vertex> ToClip(std::vector<Vertex> vertices) {
        for (Vertex& v : vertices) {
            v.x = v.x * 2.0f / kSide - 1.0f;
            v.y = 1.0f - v.y * 2.0f / kSide;
        }
        return vertices;
    }
    // Two triangles covering pixels x0..x1, y0..y1 (exclusive ends) at a depth.
    static std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, float z, Colour c) {
        return {{x0, y0, z, c, 0, 0}, {x1, y0, z, c, 1, 0}, {x0, y1, z, c, 0, 1},
                {x1, y0, z, c, 1, 0}, {x1, y1, z, c, 1, 1}, {x0, y1, z, c, 0, 1}};
    }
    uint32_t Buffer(const std::vector<Vertex>& pixels) {
        const std::vector<Vertex> clip = ToClip(pixels);
        const size_t bytes = clip.size() * sizeof(Vertex);
        const uint32_t buffer = device->CreateVertexBuffer(bytes, false);
        EXPECT_NE(buffer, 0u);
        EXPECT_TRUE(device->WriteVertexBuffer(buffer, 0, clip.data(), bytes, true));
        return buffer;
    }
    // Draws vertices (in pixels) with a fixed-function program.
    bool Draw(const std::vector<Vertex>& pixels, GpuTopology topology = GpuTopology::Triangles,
              GpuProgram program = GpuProgram::PosColour, bool opaqueSource = false) {
        const uint32_t buffer = Buffer(pixels);
        const bool drawn = device->Draw(program, Layout(), buffer, 0, topology, static_cast<int32_t>(pixels.size()),
                                        false, false, opaqueSource);
        device->DeleteVertexBuffer(buffer);
        return drawn;
    }
    bool DrawFull(Colour c, float z = 0.5f, GpuProgram program = GpuProgram::PosColour, bool opaqueSource = false) {
        return Draw(Quad(0, 0, kSide, kSide, z, c), GpuTopology::Triangles, program, opaqueSource);
    }
    void Clear(Colour c) {
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        device->ClearTargets(rgba, true, false, 0.0f);
    }
    // Every pixel of a float texture.
    std::vector<Colour> Floats(uint32_t texture, int32_t side = kSide) {
        std::vector<Colour> out(static_cast<size_t>(side * side), Colour{-1, -1, -1, -1});
        EXPECT_TRUE(device->ReadTexture(texture, 15, 0, 0, side, side, out.data()));
        return out;
    }
    Colour At(uint32_t texture, int32_t x, int32_t y) {
        Colour c{-1, -1, -1, -1};
        EXPECT_TRUE(device->ReadTexture(texture, 15, x, y, 1, 1, &c));
        return c;
    }
    static std::vector<Colour> All(Colour c, int32_t side = kSide) {
        return std::vector<Colour>(static_cast<size_t>(side * side), c);
    }

    std::unique_ptr<GpuDevice> device;

private:
    std::unique_ptr<PlatformWindow> m_window;
    bool m_videoStarted = false;
    std::vector<uint32_t> m_textures, m_renderbuffers, m_programs;

protected:
    void Keep(uint32_t program) { m_programs.push_back(program); }
};

constexpr Colour kBlack{0, 0, 0, 1};
constexpr Colour kRed{1, 0, 0, 1};
constexpr Colour kGreen{0, 1, 0, 1};
constexpr Colour kBlue{0, 0, 1, 1};

INSTANTIATE_TEST_SUITE_P(ClipControl, GpuPipeline, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

// Each blend factor, as the factor of the source and as that of the target, in float targets
// where every product is exact: source (0.5, 0.25, 1, 0.75) over target (0.25, 1, 0.5, 0.375).
// The constant blend colour is 0.
TEST_P(GpuPipeline, EveryBlendFactorWeighsItsTerm) {
    const Colour s{0.5f, 0.25f, 1.0f, 0.75f};
    const Colour d{0.25f, 1.0f, 0.5f, 0.375f};
    using B = GpuBlend;
    struct Case {
        B src, dst, srcAlpha, dstAlpha;
        Colour expected;
    };
    const Case cases[] = {
        // The factor on the source, the target weighed 0; alpha kept as the source's.
        {B::Zero, B::Zero, B::One, B::Zero, {0, 0, 0, 0.75f}},
        {B::One, B::Zero, B::One, B::Zero, {0.5f, 0.25f, 1, 0.75f}},
        {B::SrcColor, B::Zero, B::One, B::Zero, {0.25f, 0.0625f, 1, 0.75f}},
        {B::InvSrcColor, B::Zero, B::One, B::Zero, {0.25f, 0.1875f, 0, 0.75f}},
        {B::SrcAlpha, B::Zero, B::One, B::Zero, {0.375f, 0.1875f, 0.75f, 0.75f}},
        {B::InvSrcAlpha, B::Zero, B::One, B::Zero, {0.125f, 0.0625f, 0.25f, 0.75f}},
        {B::DestAlpha, B::Zero, B::One, B::Zero, {0.1875f, 0.09375f, 0.375f, 0.75f}},
        {B::InvDestAlpha, B::Zero, B::One, B::Zero, {0.3125f, 0.15625f, 0.625f, 0.75f}},
        {B::DestColor, B::Zero, B::One, B::Zero, {0.125f, 0.25f, 0.5f, 0.75f}},
        {B::InvDestColor, B::Zero, B::One, B::Zero, {0.375f, 0, 0.5f, 0.75f}},
        {B::SrcAlphaSat, B::Zero, B::One, B::Zero, {0.3125f, 0.15625f, 0.625f, 0.75f}},
        {B::BlendFactor, B::Zero, B::One, B::Zero, {0, 0, 0, 0.75f}},
        {B::InvBlendFactor, B::Zero, B::One, B::Zero, {0.5f, 0.25f, 1, 0.75f}},
        // The factor on the target.
        {B::Zero, B::SrcColor, B::One, B::Zero, {0.125f, 0.25f, 0.5f, 0.75f}},
        {B::Zero, B::InvSrcAlpha, B::One, B::Zero, {0.0625f, 0.25f, 0.125f, 0.75f}},
        {B::One, B::One, B::One, B::Zero, {0.75f, 1.25f, 1.5f, 0.75f}},
        // The alpha factors, apart from the colour's.
        {B::One, B::Zero, B::Zero, B::One, {0.5f, 0.25f, 1, 0.375f}},
        {B::Zero, B::One, B::One, B::Zero, {0.25f, 1, 0.5f, 0.75f}},
        {B::Zero, B::One, B::SrcAlpha, B::DestAlpha, {0.25f, 1, 0.5f, 0.703125f}},
        {B::Zero, B::One, B::InvDestAlpha, B::InvSrcAlpha, {0.25f, 1, 0.5f, 0.5625f}},
    };
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "factors " << int(c.src) << " " << int(c.dst) << " " << int(c.srcAlpha)
                                        << " " << int(c.dstAlpha));
        device->SetBlendState(GpuBlendDesc());
        Clear(d);
        GpuBlendDesc blend;
        blend.enable = true;
        blend.src = c.src;
        blend.dst = c.dst;
        blend.srcAlpha = c.srcAlpha;
        blend.dstAlpha = c.dstAlpha;
        device->SetBlendState(blend);
        ASSERT_TRUE(DrawFull(s));
        EXPECT_EQ(Floats(target), All(c.expected));
    }
    EXPECT_EQ(device->TakeError(), 0u);
}

// Blending off, the source replaces the target; the write mask keeps the channels it leaves out,
// in draws and not in clears, and a clear leaves the mask in force for the draws after it.
TEST_P(GpuPipeline, TheWriteMaskKeepsTheChannelsItLeavesOut) {
    const Colour s{0.5f, 0.25f, 1.0f, 0.75f};
    const Colour d{0.25f, 1.0f, 0.5f, 0.375f};
    struct Case {
        uint8_t mask;
        Colour expected;
    };
    const Case cases[] = {
        {15, s}, {0, d}, {1, {0.5f, 1, 0.5f, 0.375f}}, {2, {0.25f, 0.25f, 0.5f, 0.375f}},
        {4, {0.25f, 1, 1, 0.375f}}, {8, {0.25f, 1, 0.5f, 0.75f}}, {9, {0.5f, 1, 0.5f, 0.75f}},
    };
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mask));
        GpuBlendDesc blend;
        blend.writeMask = c.mask;
        device->SetBlendState(blend);
        Clear(d);
        EXPECT_EQ(Floats(target), All(d));
        ASSERT_TRUE(DrawFull(s));
        EXPECT_EQ(Floats(target), All(c.expected));
    }
}

// A draw said to put out only opaque pixels skips a blend that keeps such a source as it is; a
// blend that does not (adding the target, weighing the source by the target) is still done, and
// the draws after it blend as before.
TEST_P(GpuPipeline, AnOpaqueSourceIsStillBlendedWhereTheBlendWouldChangeIt) {
    using B = GpuBlend;
    const Colour s{0.5f, 0.25f, 0.0f, 1.0f};
    const Colour d{0.25f, 0.5f, 0.5f, 0.5f};
    struct Case {
        B src, dst, srcAlpha, dstAlpha;
        Colour expected;
    };
    const Case cases[] = {
        {B::SrcAlpha, B::InvSrcAlpha, B::SrcAlpha, B::InvSrcAlpha, s},
        {B::One, B::Zero, B::One, B::Zero, s},
        {B::One, B::One, B::One, B::Zero, {0.75f, 0.75f, 0.5f, 1}},
        {B::DestColor, B::Zero, B::One, B::Zero, {0.125f, 0.125f, 0, 1}},
        {B::SrcAlpha, B::InvSrcAlpha, B::One, B::One, {0.5f, 0.25f, 0, 1.5f}},
        {B::SrcAlpha, B::InvSrcAlpha, B::DestAlpha, B::Zero, {0.5f, 0.25f, 0, 0.5f}},
    };
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "factors " << int(c.src) << " " << int(c.dst) << " " << int(c.srcAlpha)
                                        << " " << int(c.dstAlpha));
        device->SetBlendState(GpuBlendDesc());
        Clear(d);
        GpuBlendDesc blend;
        blend.enable = true;
        blend.src = c.src;
        blend.dst = c.dst;
        blend.srcAlpha = c.srcAlpha;
        blend.dstAlpha = c.dstAlpha;
        device->SetBlendState(blend);
        ASSERT_TRUE(DrawFull(s, 0.5f, GpuProgram::PosColour, true));
        EXPECT_EQ(Floats(target), All(c.expected));
        // A translucent draw after it blends: half of (0, 0, 1, 0.5) over what is there.
        if (c.src == B::SrcAlpha && c.dst == B::InvSrcAlpha && c.srcAlpha == B::SrcAlpha) {
            ASSERT_TRUE(DrawFull({0, 0, 1, 0.5f}));
            EXPECT_EQ(Floats(target), All({0.25f, 0.125f, 0.5f, 0.75f}));
        }
    }
}


// Depth tests: a target cleared to depth 0.5, drawn at 0.25, 0.5 and 0.75 under each compare.
// A draw that tests depth without writing it leaves the depth as it was.
TEST_P(GpuPipeline, EveryDepthCompareOrdersTheDrawAgainstTheBuffer) {
    using C = GpuCompare;
    struct Case {
        C func;
        bool nearer, same, farther;  // drawn at 0.25, 0.5, 0.75
    };
    const Case cases[] = {
        {C::Never, false, false, false},     {C::Less, true, false, false},
        {C::Equal, false, true, false},      {C::LessEqual, true, true, false},
        {C::Greater, false, false, true},    {C::NotEqual, true, false, true},
        {C::GreaterEqual, false, true, true}, {C::Always, true, true, true},
    };
    const uint32_t target = Texture();
    const uint32_t depth = DepthBuffer();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.func));
        GpuDepthStencilDesc desc;
        desc.depthEnable = true;
        desc.depthWrite = false;
        desc.depthFunc = c.func;
        device->SetDepthStencilState(desc);
        device->SetRenderTargets(Set(target, depth));
        const bool expected[3] = {c.nearer, c.same, c.farther};
        const float z[3] = {0.25f, 0.5f, 0.75f};
        for (int32_t i = 0; i < 3; ++i) {
            const float black[4] = {0, 0, 0, 1};
            device->ClearTargets(black, true, i == 0, 0.5f);
            ASSERT_TRUE(DrawFull(kGreen, z[i]));
            EXPECT_EQ(Floats(target), All(expected[i] ? kGreen : kBlack)) << "at " << z[i];
        }
    }
    // Written, the depth of the nearer draw keeps a farther one out.
    GpuDepthStencilDesc written;
    written.depthEnable = true;
    written.depthFunc = GpuCompare::Less;
    device->SetDepthStencilState(written);
    const float black[4] = {0, 0, 0, 1};
    device->ClearTargets(black, true, true, 1.0f);
    ASSERT_TRUE(DrawFull(kRed, 0.25f));
    ASSERT_TRUE(DrawFull(kGreen, 0.5f));
    EXPECT_EQ(Floats(target), All(kRed));
    EXPECT_EQ(device->TakeError(), 0u);
}

// The stencil of every pixel set to a value by a draw that replaces it.
void SetStencil(GpuDevice& device, const std::function<bool()>& draw, uint32_t value) {
    GpuDepthStencilDesc desc;
    desc.stencilEnable = true;
    desc.stencilFunc = GpuCompare::Always;
    desc.pass = GpuStencilOp::Replace;
    desc.stencilRef = value;
    device.SetDepthStencilState(desc);
    ASSERT_TRUE(draw());
}

// Stencil tests compare the reference with what the buffer holds (5), through the read mask.
TEST_P(GpuPipeline, EveryStencilCompareOrdersTheReferenceAgainstTheBuffer) {
    using C = GpuCompare;
    struct Case {
        C func;
        bool below, same, above;  // drawn with reference 4, 5, 6
    };
    const Case cases[] = {
        {C::Never, false, false, false},     {C::Less, true, false, false},
        {C::Equal, false, true, false},      {C::LessEqual, true, true, false},
        {C::Greater, false, false, true},    {C::NotEqual, true, false, true},
        {C::GreaterEqual, false, true, true}, {C::Always, true, true, true},
    };
    const uint32_t target = Texture();
    const uint32_t depth = DepthBuffer();
    device->SetRenderTargets(Set(target, depth));
    const float black[4] = {0, 0, 0, 1};
    device->ClearTargets(black, true, true, 1.0f);
    SetStencil(*device, [&] { return DrawFull(kBlue); }, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.func));
        const bool expected[3] = {c.below, c.same, c.above};
        for (uint32_t ref = 4; ref <= 6; ++ref) {
            GpuDepthStencilDesc desc;
            desc.stencilEnable = true;
            desc.stencilFunc = c.func;
            desc.stencilRef = ref;
            device->SetDepthStencilState(desc);
            Clear(kBlack);
            ASSERT_TRUE(DrawFull(kGreen));
            EXPECT_EQ(Floats(target), All(expected[ref - 4] ? kGreen : kBlack)) << "reference " << ref;
        }
    }
    // The read mask: 0x15 & 0x0F is 5.
    GpuDepthStencilDesc masked;
    masked.stencilEnable = true;
    masked.stencilFunc = GpuCompare::Equal;
    masked.stencilRef = 0x15;
    masked.readMask = 0x0F;
    device->SetDepthStencilState(masked);
    Clear(kBlack);
    ASSERT_TRUE(DrawFull(kGreen));
    EXPECT_EQ(Floats(target), All(kGreen));
    EXPECT_EQ(device->TakeError(), 0u);
}

// Each stencil operation, on the pass of a draw that always passes, from a value it was given;
// read back by which reference an equal test then passes with.
TEST_P(GpuPipeline, EveryStencilOperationLeavesItsValue) {
    using O = GpuStencilOp;
    struct Case {
        O op;
        uint32_t from, expected;
    };
    const Case cases[] = {
        {O::Keep, 7, 7},          {O::Zero, 7, 0},       {O::Replace, 7, 9},
        {O::IncrSat, 7, 8},       {O::IncrSat, 255, 255}, {O::DecrSat, 7, 6},
        {O::DecrSat, 0, 0},       {O::Invert, 0x0F, 0xF0}, {O::Incr, 255, 0},
        {O::Incr, 7, 8},          {O::Decr, 0, 255},      {O::Decr, 7, 6},
    };
    const uint32_t target = Texture();
    const uint32_t depth = DepthBuffer();
    device->SetRenderTargets(Set(target, depth));
    const auto passesWith = [&](uint32_t ref) {
        GpuDepthStencilDesc probe;
        probe.stencilEnable = true;
        probe.stencilFunc = GpuCompare::Equal;
        probe.stencilRef = ref;
        device->SetDepthStencilState(probe);
        Clear(kBlack);
        EXPECT_TRUE(DrawFull(kGreen));
        return Floats(target) == All(kGreen);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << int(c.op) << " from " << c.from);
        SetStencil(*device, [&] { return DrawFull(kBlue); }, c.from);
        GpuDepthStencilDesc desc;
        desc.stencilEnable = true;
        desc.stencilFunc = GpuCompare::Always;
        desc.stencilRef = 9;
        desc.pass = c.op;
        device->SetDepthStencilState(desc);
        ASSERT_TRUE(DrawFull(kBlue));
        EXPECT_TRUE(passesWith(c.expected));
    }
    // The write mask keeps the bits it leaves out: 0xFF replaced through 0x0F over 0x30.
    SetStencil(*device, [&] { return DrawFull(kBlue); }, 0x30);
    GpuDepthStencilDesc masked;
    masked.stencilEnable = true;
    masked.stencilFunc = GpuCompare::Always;
    masked.stencilRef = 0xFF;
    masked.writeMask = 0x0F;
    masked.pass = O::Replace;
    device->SetDepthStencilState(masked);
    ASSERT_TRUE(DrawFull(kBlue));
    EXPECT_TRUE(passesWith(0x3F));
    EXPECT_EQ(device->TakeError(), 0u);
}

// The three operations apply each on its own outcome: the stencil test failing, the depth test
// failing after the stencil test passed, and both passing.
TEST_P(GpuPipeline, TheStencilOperationsFollowTheOutcomeOfTheTests) {
    using O = GpuStencilOp;
    struct Case {
        O fail, depthFail, pass;
        GpuCompare stencilFunc;
        float z;  // the depth buffer holds 0.5, the test is "less"
        uint32_t expected;  // from 3, with reference 9
    };
    const Case cases[] = {
        {O::Replace, O::Keep, O::Keep, GpuCompare::Never, 0.25f, 9},
        {O::Keep, O::Replace, O::Keep, GpuCompare::Never, 0.25f, 3},
        {O::Keep, O::Replace, O::Keep, GpuCompare::Always, 0.75f, 9},
        {O::Replace, O::Keep, O::Zero, GpuCompare::Always, 0.75f, 3},
        {O::Keep, O::Keep, O::Replace, GpuCompare::Always, 0.25f, 9},
        {O::Zero, O::Zero, O::Replace, GpuCompare::Always, 0.75f, 0},
    };
    const uint32_t target = Texture();
    const uint32_t depth = DepthBuffer();
    device->SetRenderTargets(Set(target, depth));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ops " << int(c.fail) << " " << int(c.depthFail) << " " << int(c.pass));
        const float black[4] = {0, 0, 0, 1};
        device->ClearTargets(black, true, true, 0.5f);
        SetStencil(*device, [&] { return DrawFull(kBlue, 0.25f); }, 3);
        GpuDepthStencilDesc desc;
        desc.depthEnable = true;
        desc.depthWrite = false;
        desc.depthFunc = GpuCompare::Less;
        desc.stencilEnable = true;
        desc.stencilFunc = c.stencilFunc;
        desc.stencilRef = 9;
        desc.fail = c.fail;
        desc.depthFail = c.depthFail;
        desc.pass = c.pass;
        device->SetDepthStencilState(desc);
        ASSERT_TRUE(DrawFull(kBlue, c.z));
        GpuDepthStencilDesc probe;
        probe.stencilEnable = true;
        probe.stencilFunc = GpuCompare::Equal;
        probe.stencilRef = c.expected;
        device->SetDepthStencilState(probe);
        Clear(kBlack);
        ASSERT_TRUE(DrawFull(kGreen));
        EXPECT_EQ(Floats(target), All(kGreen));
    }
}

}  // namespace gpu_pipeline_test
