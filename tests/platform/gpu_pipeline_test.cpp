// The OpenGL device's drawing pipeline (Mesa off-screen), on a device with clip control and on
// one without: every blend factor, the colour write mask, depth and stencil compares and stencil
// operations, the targets a draw reaches (several colour buffers, depth set aside and cleared
// later, copies that leave the targets bound), and the topologies. Everything is drawn into
// small textures and read back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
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
        // Software GL hands out the names of deleted objects again, as hardware drivers do.
        setenv("force_gl_names_reuse", "true", 0);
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
        // The mask set after the clear.
        device->SetBlendState(GpuBlendDesc());
        Clear(d);
        device->SetBlendState(blend);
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
    const uint32_t off = Texture();
    device->SetRenderTargets(Set(off));
    // Blending off (with factors that would blend): it stays off after an opaque draw.
    GpuBlendDesc disabled;
    disabled.src = disabled.srcAlpha = B::SrcAlpha;
    disabled.dst = disabled.dstAlpha = B::InvSrcAlpha;
    device->SetBlendState(disabled);
    Clear(d);
    ASSERT_TRUE(DrawFull(s, 0.5f, GpuProgram::PosColour, true));
    ASSERT_TRUE(DrawFull({0, 0, 1, 0.5f}));
    EXPECT_EQ(Floats(off), All({0, 0, 1, 0.5f}));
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
    // Unwritten again, set on its own: a nearer draw leaves a farther one in.
    device->ClearTargets(black, true, true, 1.0f);
    GpuDepthStencilDesc unwritten = written;
    unwritten.depthWrite = false;
    device->SetDepthStencilState(unwritten);
    ASSERT_TRUE(DrawFull(kRed, 0.25f));
    ASSERT_TRUE(DrawFull(kGreen, 0.5f));
    EXPECT_EQ(Floats(target), All(kGreen));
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


// ---- Game programs ----

const char* const kPlainVertex = R"(#version 330 core
in vec2 pos;
void main() { gl_Position = vec4(pos, 0.0, 1.0); }
)";

// Every uniform type the device uploads, each put out whole by its own value of "which".
const char* const kUniformsFragment = R"(#version 330 core
uniform float uf; uniform vec2 u2; uniform vec3 u3; uniform vec4 u4;
uniform int ui; uniform ivec2 ui2; uniform ivec3 ui3; uniform ivec4 ui4;
uniform bool ub; uniform bvec2 ub2; uniform bvec3 ub3; uniform bvec4 ub4;
uniform mat2 m2; uniform mat3 m3; uniform mat4 m4;
uniform vec2 a[3];
uniform sampler2D tex;
uniform Block { vec4 inBlock; };
uniform int which;
out vec4 o;
void main() {
    switch (which) {
        case 0: o = vec4(uf, 0, 0, 0); break;
        case 1: o = vec4(u2, 0, 0); break;
        case 2: o = vec4(u3, 0); break;
        case 3: o = u4; break;
        case 4: o = vec4(ui, 0, 0, 0); break;
        case 5: o = vec4(ui2, 0, 0); break;
        case 6: o = vec4(ui3, 0); break;
        case 7: o = vec4(ui4); break;
        case 8: o = vec4(float(ub), 0, 0, 0); break;
        case 9: o = vec4(vec2(ub2), 0, 0); break;
        case 10: o = vec4(vec3(ub3), 0); break;
        case 11: o = vec4(ub4); break;
        case 12: o = vec4(m2[0][0], m2[0][1], m2[1][0], m2[1][1]); break;
        case 13: o = vec4(m3[0][1], m3[1][0], m3[2][2], m3[2][0]); break;
        case 14: o = vec4(m4[0][1], m4[1][0], m4[3][2], m4[2][3]); break;
        case 15: o = vec4(a[0], a[2]); break;
        case 16: o = texture(tex, vec2(0.5)) + inBlock; break;
    }
}
)";

const GpuDevice::UniformInfo* Find(const std::vector<GpuDevice::UniformInfo>& list, const std::string& name) {
    for (const auto& u : list)
        if (u.name == name) return &u;
    return nullptr;
}

// A program's uniforms come with their GL types, their element counts (an array's name without
// its "[0]") and their locations; a uniform block's members are left out. Each type's shape
// tells the kind of its components and its columns and rows.
TEST_P(GpuPipeline, AProgramListsItsUniformsWithTheirShapes) {
    std::string log = "before";
    int32_t stage = -1;
    const uint32_t program = device->CreateUserProgram(kPlainVertex, kUniformsFragment, {"pos"}, &log, &stage);
    ASSERT_NE(program, 0u) << log;
    Keep(program);
    EXPECT_EQ(log, "");
    struct Case {
        const char* name;
        uint32_t glType;
        int32_t elements, kind, columns, rows;
    };
    const Case cases[] = {
        {"uf", 0x1406, 1, 0, 1, 1},  {"u2", 0x8B50, 1, 0, 2, 1},  {"u3", 0x8B51, 1, 0, 3, 1},
        {"u4", 0x8B52, 1, 0, 4, 1},  {"ui", 0x1404, 1, 1, 1, 1},  {"ui2", 0x8B53, 1, 1, 2, 1},
        {"ui3", 0x8B54, 1, 1, 3, 1}, {"ui4", 0x8B55, 1, 1, 4, 1}, {"ub", 0x8B56, 1, 1, 1, 1},
        {"ub2", 0x8B57, 1, 1, 2, 1}, {"ub3", 0x8B58, 1, 1, 3, 1}, {"ub4", 0x8B59, 1, 1, 4, 1},
        {"m2", 0x8B5A, 1, 0, 2, 2},  {"m3", 0x8B5B, 1, 0, 3, 3},  {"m4", 0x8B5C, 1, 0, 4, 4},
        {"a", 0x8B50, 3, 0, 2, 1},   {"tex", 0x8B5E, 1, 2, 1, 1}, {"which", 0x1404, 1, 1, 1, 1},
    };
    const std::vector<GpuDevice::UniformInfo> uniforms = device->ProgramUniforms(program);
    EXPECT_EQ(uniforms.size(), std::size(cases));
    std::vector<int32_t> locations;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GpuDevice::UniformInfo* u = Find(uniforms, c.name);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->glType, c.glType);
        EXPECT_EQ(u->elements, c.elements);
        EXPECT_GE(u->location, 0);
        for (int32_t seen : locations) EXPECT_NE(u->location, seen);
        locations.push_back(u->location);
        int32_t columns = -1, rows = -1;
        EXPECT_EQ(GpuDevice::UniformTypeShape(u->glType, &columns, &rows), c.kind);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
    }
    EXPECT_EQ(Find(uniforms, "inBlock"), nullptr);
    // The other sampler kinds; a type the device does not upload.
    int32_t columns = -1, rows = -1;
    for (uint32_t sampler : {0x8B60u, 0x8B5Fu}) {
        EXPECT_EQ(GpuDevice::UniformTypeShape(sampler, &columns, &rows), 2);
        EXPECT_EQ(columns, 1);
        EXPECT_EQ(rows, 1);
    }
    EXPECT_EQ(GpuDevice::UniformTypeShape(0x8B65 /* mat2x3 */, &columns, &rows), -1);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(device->ProgramUniforms(0).empty());
}

// Each uniform type goes up as the program reads it: vectors whole, integers and booleans as
// integers, matrices in element order as GLSL's columns, arrays element after element.
TEST_P(GpuPipeline, EveryUniformTypeIsUploadedWhole) {
    std::string log;
    int32_t stage = -1;
    const uint32_t program = device->CreateUserProgram(kPlainVertex, kUniformsFragment, {"pos"}, &log, &stage);
    ASSERT_NE(program, 0u) << log;
    Keep(program);
    const std::vector<GpuDevice::UniformInfo> uniforms = device->ProgramUniforms(program);
    const float m[16] = {0.0625f, 0.125f, 0.1875f, 0.25f, 0.3125f, 0.375f, 0.4375f, 0.5f,
                         0.5625f, 0.625f, 0.6875f, 0.75f, 0.8125f, 0.875f, 0.9375f, 1.0f};
    const float v[6] = {0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
    const int32_t iv[4] = {3, -2, 5, 7};
    const int32_t bv[4] = {0, 1, 1, 0};
    struct Case {
        const char* name;
        int32_t which, elements;
        const void* data;
        Colour expected;
    };
    const Case cases[] = {
        {"uf", 0, 1, v, {0.25f, 0, 0, 0}},
        {"u2", 1, 1, v, {0.25f, 0.5f, 0, 0}},
        {"u3", 2, 1, v, {0.25f, 0.5f, 1, 0}},
        {"u4", 3, 1, v, {0.25f, 0.5f, 1, 2}},
        {"ui", 4, 1, iv, {3, 0, 0, 0}},
        {"ui2", 5, 1, iv, {3, -2, 0, 0}},
        {"ui3", 6, 1, iv, {3, -2, 5, 0}},
        {"ui4", 7, 1, iv, {3, -2, 5, 7}},
        {"ub", 8, 1, bv + 1, {1, 0, 0, 0}},
        {"ub2", 9, 1, bv, {0, 1, 0, 0}},
        {"ub3", 10, 1, bv + 1, {1, 1, 0, 0}},
        {"ub4", 11, 1, bv, {0, 1, 1, 0}},
        {"m2", 12, 1, m, {0.0625f, 0.125f, 0.1875f, 0.25f}},
        {"m3", 13, 1, m, {0.125f, 0.25f, 0.5625f, 0.4375f}},
        {"m4", 14, 1, m, {0.125f, 0.3125f, 0.9375f, 0.75f}},
        {"a", 15, 3, v, {0.25f, 0.5f, 3, 4}},
    };
    const GpuDevice::UniformInfo* which = Find(uniforms, "which");
    ASSERT_NE(which, nullptr);
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    GpuVertexLayout layout;
    layout.formatCode = 7002;
    layout.stride = sizeof(Vertex);
    layout.count = 1;
    layout.attribs[0] = {0, 2, 0};
    const uint32_t buffer = Buffer(Quad(0, 0, kSide, kSide, 0, kBlack));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GpuDevice::UniformInfo* u = Find(uniforms, c.name);
        ASSERT_NE(u, nullptr);
        device->SetUserUniform(program, u->location, u->glType, c.elements, c.data);
        device->SetUserUniform(program, which->location, which->glType, 1, &c.which);
        // Nothing goes up without a program, a location, an element or data, nor of a type
        // the device does not know.
        const float other[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        device->SetUserUniform(0, u->location, u->glType, c.elements, other);
        device->SetUserUniform(program, u->location, u->glType, 0, other);
        device->SetUserUniform(program, u->location, 0x8B65, 1, other);
        device->SetUserUniform(program, u->location, u->glType, 1, nullptr);
        Clear({-1, -1, -1, -1});
        ASSERT_TRUE(device->DrawUser(program, layout, buffer, 0, GpuTopology::Triangles, 6));
        EXPECT_EQ(Floats(target), All(c.expected));
    }
    device->DeleteVertexBuffer(buffer);
    EXPECT_EQ(device->TakeError(), 0u);
}

// A text that does not compile or link gives no program, the log of the compiler or linker, and
// the stage it failed at: 0 the vertex text, 1 the fragment text or the link.
TEST_P(GpuPipeline, AProgramThatCannotBeBuiltSaysWhereAndWhy) {
    const char* const goodFragment = "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";
    const char* const badText = "#version 330 core\nvoid main() { undeclared = 1.0; }\n";
    // Compiles, but the function it calls is defined nowhere.
    const char* const unlinkable =
        "#version 330 core\nout vec4 o;\nvec4 elsewhere();\nvoid main() { o = elsewhere(); }\n";
    struct Case {
        const char* vertex;
        const char* fragment;
        int32_t stage;
        bool logged;
    };
    const Case cases[] = {
        {nullptr, goodFragment, 0, false}, {kPlainVertex, nullptr, 0, false}, {badText, goodFragment, 0, true},
        {kPlainVertex, badText, 1, true},  {kPlainVertex, unlinkable, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << (c.logged ? " logged" : ""));
        std::string log = "left over";
        int32_t stage = -1;
        EXPECT_EQ(device->CreateUserProgram(c.vertex, c.fragment, {"pos"}, &log, &stage), 0u);
        EXPECT_EQ(stage, c.stage);
        if (c.logged) {
            EXPECT_NE(log.find("error"), std::string::npos) << log;
            EXPECT_EQ(log.find('\0'), std::string::npos);
        } else {
            EXPECT_EQ(log, "");
        }
    }
    std::string log;
    int32_t stage = -1;
    const uint32_t program = device->CreateUserProgram(kPlainVertex, goodFragment, {"pos"}, &log, &stage);
    EXPECT_NE(program, 0u);
    EXPECT_EQ(stage, 1);
    Keep(program);
    EXPECT_EQ(device->TakeError(), 0u);
}

// A program's shaders live as long as it does: deleting the program gives them back to the
// driver, so that a game that makes and drops programs holds only the ones it uses.
TEST_P(GpuPipeline, ADeletedProgramTakesItsShadersWithIt) {
    using IsShader = unsigned char (*)(unsigned int);
    using AttachedShaders = void (*)(unsigned int, int, int*, unsigned int*);
    const auto isShader = reinterpret_cast<IsShader>(SDL_GL_GetProcAddress("glIsShader"));
    const auto attachedShaders = reinterpret_cast<AttachedShaders>(SDL_GL_GetProcAddress("glGetAttachedShaders"));
    ASSERT_NE(isShader, nullptr);
    ASSERT_NE(attachedShaders, nullptr);
    const char* const fragment = "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";
    std::string log;
    int32_t stage = -1;
    const uint32_t program = device->CreateUserProgram(kPlainVertex, fragment, {"pos"}, &log, &stage);
    ASSERT_NE(program, 0u) << log;
    int count = -1;
    unsigned int shaders[4] = {};
    attachedShaders(program, 4, &count, shaders);
    ASSERT_EQ(count, 2);
    for (unsigned int shader : {shaders[0], shaders[1]}) EXPECT_TRUE(isShader(shader)) << shader;
    device->DeleteUserProgram(program);
    for (unsigned int shader : {shaders[0], shaders[1]}) EXPECT_FALSE(isShader(shader)) << shader;
    EXPECT_EQ(device->TakeError(), 0u);
}

// Attribute i of the list is bound to location i, whatever order the text declares them in.
TEST_P(GpuPipeline, AttributesTakeTheLocationsOfTheirPlaceInTheList) {
    const char* const vertex = R"(#version 330 core
in vec2 pos;
in vec4 col;
out vec4 c;
void main() { c = col; gl_Position = vec4(pos, 0.0, 1.0); }
)";
    const char* const fragment = "#version 330 core\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n";
    std::string log;
    int32_t stage = -1;
    const uint32_t program = device->CreateUserProgram(vertex, fragment, {"col", "pos"}, &log, &stage);
    ASSERT_NE(program, 0u) << log;
    Keep(program);
    GpuVertexLayout layout;
    layout.formatCode = 7003;
    layout.stride = sizeof(Vertex);
    layout.count = 3;
    layout.attribs[0] = {0, 4, 12};
    layout.attribs[1] = {-1, 3, 0};  // feeds nothing
    layout.attribs[2] = {1, 2, 0};
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    Clear(kBlack);
    const Colour c{0.25f, 0.5f, 0.75f, 1.0f};
    std::vector<Vertex> vertices = Quad(0, 0, kSide, kSide, 0, kRed);
    const std::vector<Vertex> second = Quad(0, 0, kSide, kSide, 0, c);
    vertices.insert(vertices.end(), second.begin(), second.end());
    const uint32_t buffer = Buffer(vertices);
    // From the seventh vertex on: the second quad's colour.
    ASSERT_TRUE(device->DrawUser(program, layout, buffer, 6 * sizeof(Vertex), GpuTopology::Triangles, 6));
    EXPECT_EQ(Floats(target), All(c));
    device->DeleteVertexBuffer(buffer);
    EXPECT_EQ(device->TakeError(), 0u);
}


// ---- Targets ----

// Each colour buffer of a set, a texture's or a render buffer's, takes the output of its own
// place; a place left empty takes none, and a clear reaches every buffer the set has.
TEST_P(GpuPipeline, EachColourBufferOfASetTakesTheOutputOfItsPlace) {
    const char* const fragment = R"(#version 330 core
layout(location = 0) out vec4 o0;
layout(location = 1) out vec4 o1;
layout(location = 2) out vec4 o2;
layout(location = 3) out vec4 o3;
void main() {
    o0 = vec4(1.0, 0.0, 0.0, 1.0);
    o1 = vec4(0.0, 1.0, 0.0, 1.0);
    o2 = vec4(0.0, 0.0, 1.0, 1.0);
    o3 = vec4(0.25, 0.5, 0.75, 1.0);
}
)";
    std::string log;
    int32_t stage = -1;
    const uint32_t program = device->CreateUserProgram(kPlainVertex, fragment, {"pos"}, &log, &stage);
    ASSERT_NE(program, 0u) << log;
    Keep(program);
    const Colour outputs[4] = {kRed, kGreen, kBlue, {0.25f, 0.5f, 0.75f, 1.0f}};
    const Colour grey{0.5f, 0.5f, 0.5f, 0.5f};
    GpuVertexLayout layout;
    layout.formatCode = 7004;
    layout.stride = sizeof(Vertex);
    layout.count = 1;
    layout.attribs[0] = {0, 2, 0};
    const uint32_t buffer = Buffer(Quad(0, 0, kSide, kSide, 0, kBlack));
    // 't' a texture, 'r' a render buffer, '-' nothing.
    for (const char* kinds : {"tttt", "r-tr", "-t-r"}) {
        SCOPED_TRACE(kinds);
        GpuTargetSet set;
        uint32_t read[4] = {};  // what each place is read from
        for (int32_t i = 0; i < 4; ++i) {
            if (kinds[i] == 't') {
                set.colourTexture[i] = read[i] = Texture();
            } else if (kinds[i] == 'r') {
                set.colourRenderbuffer[i] = device->CreateColourRenderbuffer(kSide, kSide, 15, 0);
                ASSERT_NE(set.colourRenderbuffer[i], 0u);
                read[i] = Texture();
            }
        }
        const auto check = [&](const char* what, const Colour* expected) {
            for (int32_t i = 0; i < 4; ++i) {
                if (!read[i]) continue;
                if (set.colourRenderbuffer[i]) device->Resolve(set.colourRenderbuffer[i], read[i], kSide, kSide);
                EXPECT_EQ(Floats(read[i]), All(expected ? expected[i] : grey)) << what << " place " << i;
            }
        };
        device->SetRenderTargets(set);
        Clear(grey);
        check("cleared", nullptr);
        ASSERT_TRUE(device->DrawUser(program, layout, buffer, 0, GpuTopology::Triangles, 6));
        check("drawn", outputs);
        EXPECT_EQ(device->TakeError(), 0u);
        device->SetRenderTargets(GpuTargetSet());
        for (uint32_t rb : set.colourRenderbuffer) device->DeleteRenderbuffer(rb);
    }
    device->DeleteVertexBuffer(buffer);
}

// A set of a depth buffer alone can be drawn into (its depth is attached whatever the state),
// and what is cleared there is what a set with colour finds in the same buffer. A set that
// takes the buffer for its stencil alone has no depth test.
TEST_P(GpuPipeline, ADepthBufferAloneOrForItsStencilIsATargetOfItsOwn) {
    const uint32_t colour = Texture();
    const uint32_t depth = DepthBuffer();
    GpuTargetSet depthOnly;
    depthOnly.depthRenderbuffer = depth;
    device->SetRenderTargets(depthOnly);
    const float black[4] = {0, 0, 0, 1};
    device->ClearTargets(black, false, true, 0.25f);
    EXPECT_EQ(device->TakeError(), 0u);
    GpuDepthStencilDesc less;
    less.depthEnable = true;
    less.depthWrite = false;
    less.depthFunc = GpuCompare::Less;
    device->SetDepthStencilState(less);
    device->SetRenderTargets(Set(colour, depth));
    Clear(kBlack);
    ASSERT_TRUE(DrawFull(kRed, 0.5f));
    EXPECT_EQ(Floats(colour), All(kBlack));
    ASSERT_TRUE(DrawFull(kGreen, 0.125f));
    EXPECT_EQ(Floats(colour), All(kGreen));

    // For its stencil alone: the depth of 0.25 keeps nothing out, and the stencil still works.
    GpuTargetSet stencilOnly = Set(colour, depth);
    stencilOnly.stencilOnly = 1;
    device->SetRenderTargets(stencilOnly);
    Clear(kBlack);
    ASSERT_TRUE(DrawFull(kRed, 0.5f));
    EXPECT_EQ(Floats(colour), All(kRed));
    SetStencil(*device, [&] { return DrawFull(kBlue); }, 6);
    GpuDepthStencilDesc probe = less;
    probe.stencilEnable = true;
    probe.stencilFunc = GpuCompare::Equal;
    probe.stencilRef = 6;
    device->SetDepthStencilState(probe);
    Clear(kBlack);
    ASSERT_TRUE(DrawFull(kGreen, 0.75f));
    EXPECT_EQ(Floats(colour), All(kGreen));
    EXPECT_EQ(device->TakeError(), 0u);
}

// A depth buffer smaller than its colour target bounds the draws that go through it (the top-left
// 8 x 8 texels): a draw that tests no depth is drawn without it and reaches the whole target, and
// the next draw that tests depth is bound with it again.
TEST_P(GpuPipeline, OnlyDrawsThatTestDepthAreBoundedByASmallerDepthBuffer) {
    const uint32_t colour = Texture();
    const uint32_t depth = device->CreateDepthRenderbuffer(kSide / 2, kSide / 2, 0);
    ASSERT_NE(depth, 0u);
    GpuDepthStencilDesc tested;
    tested.depthEnable = true;
    tested.depthFunc = GpuCompare::Always;
    device->SetRenderTargets(Set(colour));
    Clear(kBlack);
    device->SetDepthStencilState(tested);
    device->SetRenderTargets(Set(colour, depth));
    const float black[4] = {0, 0, 0, 1};
    device->ClearTargets(black, false, true, 1.0f);
    const auto corner = [](Colour inside, Colour outside) {
        std::vector<Colour> expected = All(outside);
        for (int32_t y = 0; y < kSide / 2; ++y)
            for (int32_t x = 0; x < kSide / 2; ++x) expected[static_cast<size_t>(y * kSide + x)] = inside;
        return expected;
    };
    ASSERT_TRUE(DrawFull(kRed));
    EXPECT_EQ(Floats(colour), corner(kRed, kBlack));
    device->SetDepthStencilState(GpuDepthStencilDesc());
    ASSERT_TRUE(DrawFull(kGreen));
    EXPECT_EQ(Floats(colour), All(kGreen));
    device->SetDepthStencilState(tested);
    ASSERT_TRUE(DrawFull(kBlue));
    EXPECT_EQ(Floats(colour), corner(kBlue, kGreen));
    EXPECT_EQ(device->TakeError(), 0u);
    device->SetRenderTargets(GpuTargetSet());
    device->DeleteRenderbuffer(depth);
}

// A depth clear asked while the targets are bound without their depth buffer is done when a
// draw next tests depth: the last one asked, over the whole buffer whatever the view at that
// draw, with its stencil cleared to 0, and leaving the draw's own depth and stencil write masks
// in force.
TEST_P(GpuPipeline, ADepthClearSetAsideIsDoneWholeWhenADrawNeedsIt) {
    const uint32_t colour = Texture();
    const uint32_t depth = DepthBuffer();
    const float black[4] = {0, 0, 0, 1};
    GpuDepthStencilDesc tested;
    tested.depthEnable = true;
    tested.depthFunc = GpuCompare::Less;
    device->SetDepthStencilState(tested);
    device->SetRenderTargets(Set(colour, depth));
    device->ClearTargets(black, true, true, 0.0f);  // done at once: nothing is less than 0
    SetStencil(*device, [&] { return DrawFull(kBlue); }, 3);

    device->SetDepthStencilState(GpuDepthStencilDesc());
    device->SetRenderTargets(Set(colour, depth));
    device->ClearTargets(black, true, true, 0.0f);
    device->ClearTargets(black, true, true, 1.0f);  // set aside; the later one counts
    ASSERT_TRUE(DrawFull(kBlue, 0.5f));             // no depth test: does not do it
    device->SetViewport(0, 0, kSide / 2, kSide / 2);
    GpuDepthStencilDesc unwritten = tested;
    unwritten.depthWrite = false;
    unwritten.stencilEnable = true;
    unwritten.stencilFunc = GpuCompare::Equal;
    unwritten.stencilRef = 0;
    unwritten.pass = GpuStencilOp::Invert;
    unwritten.writeMask = 0;
    device->SetDepthStencilState(unwritten);
    ASSERT_TRUE(DrawFull(kGreen, 0.5f));
    device->SetViewport(0, 0, kSide, kSide);
    ASSERT_TRUE(DrawFull(kRed, 0.75f));
    EXPECT_EQ(Floats(colour), All(kRed));
    EXPECT_EQ(device->TakeError(), 0u);
}

// A copy between two textures leaves the targets bound as they were: the window's back buffer
// stays the target of the next depth-tested draw, and so does a set bound before the copy.
TEST_P(GpuPipeline, ACopyLeavesTheTargetsAsTheyWere) {
    const uint32_t colour = Texture();
    const uint32_t depth = DepthBuffer();
    const uint32_t source = Texture();
    const uint32_t destination = Texture();
    const float black[4] = {0, 0, 0, 1};
    device->SetRenderTargets(Set(source));
    Clear(kBlue);
    device->SetRenderTargets(Set(destination));
    Clear(kBlack);
    // Bound without its depth buffer (no depth tests), its depth clear set aside.
    device->SetRenderTargets(Set(colour, depth));
    device->ClearTargets(black, true, true, 1.0f);
    GpuDepthStencilDesc tested;
    tested.depthEnable = true;
    tested.depthFunc = GpuCompare::Less;
    device->SetDepthStencilState(tested);

    // The back buffer.
    device->SetRenderTargets(GpuTargetSet());
    device->ClearTargets(black, true, true, 1.0f);
    device->CopyTexture(source, destination, kSide / 2, kSide / 4);
    ASSERT_TRUE(DrawFull(kRed));
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> window = device->ReadBackBuffer(&w, &h);
    ASSERT_EQ(w, kSide);
    ASSERT_EQ(h, kSide);
    std::vector<uint8_t> red;
    for (int32_t i = 0; i < kSide * kSide; ++i) red.insert(red.end(), {255, 0, 0, 255});
    EXPECT_EQ(window, red);
    EXPECT_EQ(Floats(colour), All(kBlack));
    // The top-left 8 x 4 texels, and nothing else.
    std::vector<Colour> copied = All(kBlack);
    for (int32_t y = 0; y < kSide / 4; ++y)
        for (int32_t x = 0; x < kSide / 2; ++x) copied[static_cast<size_t>(y * kSide + x)] = kBlue;
    EXPECT_EQ(Floats(destination), copied);

    // A set with its depth buffer.
    device->SetRenderTargets(Set(colour, depth));
    device->CopyTexture(source, destination, kSide, kSide);
    ASSERT_TRUE(DrawFull(kGreen, 0.5f));
    ASSERT_TRUE(DrawFull(kRed, 0.75f));
    EXPECT_EQ(Floats(colour), All(kGreen));
    EXPECT_EQ(Floats(destination), All(kBlue));
    // Nothing is copied onto itself, nor an empty rectangle.
    device->CopyTexture(colour, colour, kSide, kSide);
    device->CopyTexture(source, colour, 0, kSide);
    device->CopyTexture(source, colour, kSide, 0);
    device->CopyTexture(0, colour, kSide, kSide);
    device->CopyTexture(source, 0, kSide, kSide);
    // Nor resolved from no buffer (what the window holds stays there).
    device->Resolve(0, colour, kSide, kSide);
    EXPECT_EQ(Floats(colour), All(kGreen));
    EXPECT_EQ(device->TakeError(), 0u);
}

// A copy of w x h texels from a texture whose every texel differs lands at the same places of the
// destination, each texel its own, and leaves the rest of the destination as it was: for a single
// texel, a row, a column, odd sizes, the whole texture and nothing.
TEST_P(GpuPipeline, ACopyOfARectangleMovesEachTexelToItsOwnPlace) {
    std::vector<Colour> texels;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            texels.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(x * kSide + y), 1});
    const uint32_t source = Texture();
    device->UploadTexture(source, 0, 0, 0, kSide, kSide, 15, texels.data(), texels.size() * sizeof(Colour));
    const uint32_t destination = Texture();
    const Colour marker{-2, -2, -2, -2};
    struct Size {
        int32_t w, h;
    };
    for (const Size size : {Size{1, 1}, Size{kSide, 1}, Size{1, kSide}, Size{3, 5}, Size{kSide - 1, kSide},
                            Size{kSide, kSide}, Size{0, 5}, Size{5, 0}}) {
        SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
        device->SetRenderTargets(Set(destination));
        Clear(marker);
        device->SetRenderTargets(GpuTargetSet());
        device->CopyTexture(source, destination, size.w, size.h);
        std::vector<Colour> expected = All(marker);
        for (int32_t y = 0; y < size.h; ++y)
            for (int32_t x = 0; x < size.w; ++x) {
                const size_t i = static_cast<size_t>(y * kSide + x);
                expected[i] = texels[i];
            }
        EXPECT_EQ(Floats(destination), expected);
    }
    EXPECT_EQ(Floats(source), texels) << "the source is left as it was";
    EXPECT_EQ(device->TakeError(), 0u);
}

// Presenting a texture or reading the back buffer leaves the back buffer bound: the next draw,
// depth-tested or not, goes there and not into the set bound before.
TEST_P(GpuPipeline, APresentOrAReadOfTheWindowLeavesTheWindowBound) {
    const uint32_t colour = Texture();
    const uint32_t depth = DepthBuffer();
    const uint32_t shown = Texture(6);
    std::vector<uint8_t> red, blue;
    for (int32_t i = 0; i < kSide * kSide; ++i) red.insert(red.end(), {255, 0, 0, 255});
    for (int32_t i = 0; i < kSide * kSide; ++i) blue.insert(blue.end(), {0, 0, 255, 255});
    device->UploadTexture(shown, 0, 0, 0, kSide, kSide, 6, blue.data(), blue.size());
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "present" : "read");
        const float black[4] = {0, 0, 0, 1};
        device->SetDepthStencilState(GpuDepthStencilDesc());
        device->SetRenderTargets(Set(colour, depth));
        device->ClearTargets(black, true, true, 1.0f);
        int32_t w = 0, h = 0;
        if (present) {
            device->PresentTexture(shown, kSide, kSide);
        } else {
            device->ReadBackBuffer(&w, &h);
        }
        GpuDepthStencilDesc tested;
        tested.depthEnable = true;
        tested.depthFunc = GpuCompare::Always;
        device->SetDepthStencilState(tested);
        ASSERT_TRUE(DrawFull(kRed));
        EXPECT_EQ(device->ReadBackBuffer(&w, &h), red);
        EXPECT_EQ(Floats(colour), All(kBlack));
    }
    EXPECT_EQ(device->TakeError(), 0u);
}

// Targets deleted while bound leave the device drawing into the ones made after them, a clear
// reaching each of their buffers.
TEST_P(GpuPipeline, TargetsMadeAfterOthersWereDeletedWhileBoundAreDrawnInto) {
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const uint32_t colour = device->CreateTexture2D(kSide, kSide, 1, 15);
        const uint32_t depth = device->CreateDepthRenderbuffer(kSide, kSide, 0);
        const uint32_t extra = device->CreateColourRenderbuffer(kSide, kSide, 15, 0);
        GpuTargetSet set = Set(colour, depth);
        set.colourRenderbuffer[1] = extra;
        GpuDepthStencilDesc tested;
        tested.depthEnable = true;
        tested.depthFunc = GpuCompare::Less;
        device->SetDepthStencilState(tested);
        device->SetRenderTargets(set);
        const float blue[4] = {0, 0, 1, 1};
        device->ClearTargets(blue, true, true, round == 1 ? 0.0f : 1.0f);
        const uint32_t resolved = Texture();
        device->Resolve(extra, resolved, kSide, kSide);
        EXPECT_EQ(Floats(resolved), All(kBlue));
        ASSERT_TRUE(DrawFull(kGreen));
        EXPECT_EQ(Floats(colour), All(round == 1 ? kBlue : kGreen));
        EXPECT_EQ(device->TakeError(), 0u);
        // Deleted while bound, in this order and the other.
        if (round == 0) {
            device->DeleteTexture(colour);
            device->DeleteRenderbuffer(depth);
        } else {
            device->DeleteRenderbuffer(depth);
            device->DeleteTexture(colour);
        }
        device->DeleteRenderbuffer(extra);
    }
}


// A depth buffer deleted while its targets are not bound takes their framebuffer with it: the
// depth buffer made after it (the name comes back) is the one a clear through the same colour
// target reaches, as a draw into another colour target with it then shows.
TEST_P(GpuPipeline, ADepthBufferDeletedWhileUnboundIsNotReachedThroughItsOldTargets) {
    const uint32_t colour = Texture();
    const uint32_t other = Texture();
    GpuDepthStencilDesc tested;
    tested.depthEnable = true;
    tested.depthFunc = GpuCompare::Less;
    device->SetDepthStencilState(tested);
    const float black[4] = {0, 0, 0, 1};
    const uint32_t old = device->CreateDepthRenderbuffer(kSide, kSide, 0);
    device->SetRenderTargets(Set(colour, old));
    device->ClearTargets(black, true, true, 1.0f);
    ASSERT_TRUE(DrawFull(kRed));
    device->SetRenderTargets(Set(other));
    device->DeleteRenderbuffer(old);

    const uint32_t depth = DepthBuffer();
    device->SetRenderTargets(Set(other, depth));
    device->ClearTargets(black, true, true, 1.0f);
    device->SetRenderTargets(Set(colour, depth));
    device->ClearTargets(black, true, true, 0.0f);  // nothing is nearer than 0
    device->SetRenderTargets(Set(other, depth));
    ASSERT_TRUE(DrawFull(kRed));
    EXPECT_EQ(Floats(other), All(kBlack));
    EXPECT_EQ(device->TakeError(), 0u);
}

// A depth buffer deleted while another set holds it leaves the bound target bound: the draw after
// the deletion reaches the bound texture, for each of the first textures the device makes.
TEST_P(GpuPipeline, ADepthBufferOfAnotherSetDeletedLeavesTheBoundTargetBound) {
    const uint32_t other = Texture();
    const uint32_t targets[] = {Texture(), Texture(), other};
    const float black[4] = {0, 0, 0, 1};
    for (uint32_t target : targets) {
        SCOPED_TRACE(target);
        const uint32_t depth = device->CreateDepthRenderbuffer(kSide, kSide, 0);
        ASSERT_NE(depth, 0u);
        device->SetRenderTargets(Set(target == other ? targets[0] : other, depth));
        device->ClearTargets(black, true, true, 1.0f);
        device->SetRenderTargets(Set(target));
        device->ClearTargets(black, true, false, 1.0f);
        device->DeleteRenderbuffer(depth);
        ASSERT_TRUE(DrawFull(kGreen));
        EXPECT_EQ(Floats(target), All(kGreen));
    }
    EXPECT_EQ(device->TakeError(), 0u);
}

// ---- Textures and samplers ----

// A float texture of the given texels (rows of `width`), deleted with the fixture.
uint32_t FloatTexture(GpuDevice& device, int32_t width, int32_t height, const std::vector<Colour>& texels,
                      std::vector<uint32_t>* keep) {
    const uint32_t t = device.CreateTexture2D(width, height, 1, 15);
    EXPECT_NE(t, 0u);
    device.UploadTexture(t, 0, 0, 0, width, height, 15, texels.data(), texels.size() * sizeof(Colour));
    keep->push_back(t);
    return t;
}

// Magnified, a texture is filtered as the stage's sampler says; coordinates past the edge are
// clamped or repeated; the levels of detail pick the level. Each case changes the sampler of the
// one before in one field, and the stage samples with the new one.
TEST_P(GpuPipeline, SamplingFollowsTheSamplerOfTheStage) {
    std::vector<uint32_t> textures;
    // Two texels side by side, and a second level of one green texel.
    const uint32_t pair = device->CreateTexture2D(2, 2, 2, 15);
    ASSERT_NE(pair, 0u);
    textures.push_back(pair);
    const std::vector<Colour> level0 = {kRed, kBlue, kRed, kBlue};
    device->UploadTexture(pair, 0, 0, 0, 2, 2, 15, level0.data(), level0.size() * sizeof(Colour));
    device->UploadTexture(pair, 1, 0, 0, 1, 1, 15, &kGreen, sizeof kGreen);
    enum Look { Hard, Soft, Repeated, Level1, Between };
    struct Case {
        const char* what;
        GpuSamplerDesc desc;
        float uvScale;
        Look look;
    };
    GpuSamplerDesc nearest;
    nearest.magLinear = nearest.minLinear = nearest.mipLinear = false;
    std::vector<Case> cases;
    const auto add = [&](const char* what, float scale, Look look, const std::function<void(GpuSamplerDesc&)>& change) {
        GpuSamplerDesc d = cases.empty() ? nearest : cases.back().desc;
        change(d);
        cases.push_back({what, d, scale, look});
    };
    add("nearest", 1, Hard, [](GpuSamplerDesc&) {});
    add("linear", 1, Soft, [](GpuSamplerDesc& d) { d.magLinear = true; });
    add("nearest again", 1, Hard, [](GpuSamplerDesc& d) { d.magLinear = false; });
    // Anisotropic filtering of at most one sample (0 counts as 1) is plain linear filtering.
    add("anisotropic, 0", 1, Soft, [](GpuSamplerDesc& d) { d.anisotropic = true, d.maxAnisotropy = 0; });
    add("anisotropic, 4", 1, Soft, [](GpuSamplerDesc& d) { d.maxAnisotropy = 4; });
    add("not anisotropic", 1, Hard, [](GpuSamplerDesc& d) { d.anisotropic = false; });
    add("clamped past the edge", 2, Hard, [](GpuSamplerDesc&) {});
    add("repeated across", 2, Repeated, [](GpuSamplerDesc& d) { d.clampU = false; });
    add("clamped across", 2, Hard, [](GpuSamplerDesc& d) { d.clampU = true; });
    add("biased to level 1", 1, Level1, [](GpuSamplerDesc& d) { d.lodBias = 8.0f; });
    add("biased, kept at level 0", 1, Hard, [](GpuSamplerDesc& d) { d.maxLod = 0.0f; });
    add("unbiased", 1, Hard, [](GpuSamplerDesc& d) { d.maxLod = 16.0f, d.lodBias = 0.0f; });
    add("at least level 1", 1, Level1, [](GpuSamplerDesc& d) { d.minLod = 1.0f; });
    add("half a level, nearest level", 1, Hard, [](GpuSamplerDesc& d) { d.minLod = 0.25f; });
    add("half a level, between levels", 1, Between, [](GpuSamplerDesc& d) { d.mipLinear = true; });
    add("level 0", 1, Hard, [](GpuSamplerDesc& d) { d.minLod = 0.0f; });
    add("the default description", 1, Soft, [](GpuSamplerDesc& d) { d = GpuSamplerDesc(); });

    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    device->SetBlendState(GpuBlendDesc());
    device->BindTexture(0, pair);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->SetSamplerState(0, c.desc);
        std::vector<Vertex> quad = Quad(0, 0, kSide, kSide, 0.5f, {1, 1, 1, 1});
        for (Vertex& v : quad) v.u *= c.uvScale, v.v *= c.uvScale;
        Clear(kBlack);
        ASSERT_TRUE(Draw(quad, GpuTopology::Triangles, GpuProgram::PosColourTex));
        const std::vector<Colour> pixels = Floats(target);
        const Colour left = pixels[8 * kSide + 3], edgeLeft = pixels[8 * kSide + 7], edgeRight = pixels[8 * kSide + 8];
        const Colour farRight = pixels[8 * kSide + 13];
        switch (c.look) {
            case Hard:
                EXPECT_EQ(edgeLeft, c.uvScale == 1 ? kRed : kBlue);
                EXPECT_EQ(edgeRight, kBlue);
                EXPECT_EQ(left, kRed);
                EXPECT_EQ(farRight, kBlue);
                break;
            case Soft:
                EXPECT_GT(edgeLeft.r, 0.5f);
                EXPECT_LT(edgeLeft.r, 1.0f);
                EXPECT_GT(edgeLeft.b, 0.0f);
                EXPECT_LT(edgeLeft.b, 0.5f);
                break;
            case Repeated:  // red, blue, red, blue in quarters
                EXPECT_EQ(left, kRed);
                EXPECT_EQ(edgeLeft, kBlue);
                EXPECT_EQ(pixels[8 * kSide + 1], kRed);
                EXPECT_EQ(edgeRight, kRed);
                EXPECT_EQ(farRight, kBlue);
                break;
            case Level1:
                EXPECT_EQ(edgeLeft, kGreen);
                EXPECT_EQ(farRight, kGreen);
                break;
            case Between:
                EXPECT_GT(farRight.g, 0.0f);
                EXPECT_LT(farRight.g, 1.0f);
                EXPECT_GT(farRight.b, 0.0f);
                EXPECT_LT(farRight.b, 1.0f);
                break;
        }
    }
    EXPECT_EQ(device->TakeError(), 0u);
    for (uint32_t t : textures) device->DeleteTexture(t);
}

// Making and filling other textures leaves the one bound to a stage in place; stages past the
// eighth are neither bound nor given a sampler.
TEST_P(GpuPipeline, TheTexturesOfTheStagesStayBound) {
    std::vector<uint32_t> textures;
    const uint32_t green = FloatTexture(*device, 1, 1, {kGreen}, &textures);
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    GpuSamplerDesc desc;
    desc.magLinear = false;
    device->SetSamplerState(0, desc);
    device->BindTexture(0, green);
    const uint32_t other = FloatTexture(*device, 1, 1, {kRed}, &textures);
    device->UploadTexture(other, 0, 0, 0, 1, 1, 15, &kBlue, sizeof kBlue);
    device->BindTexture(8, other);
    device->BindTexture(-1, other);
    device->SetSamplerState(8, desc);
    device->SetSamplerState(-1, desc);
    Clear(kBlack);
    ASSERT_TRUE(DrawFull({1, 1, 1, 1}, 0.5f, GpuProgram::PosColourTex));
    EXPECT_EQ(Floats(target), All(kGreen));

    // A game program sampling units 0, 7 and 8.
    const char* const fragment = R"(#version 330 core
uniform sampler2D first;
uniform sampler2D last;
uniform sampler2D beyond;
uniform int which;
out vec4 o;
void main() {
    o = which == 0 ? texture(first, vec2(0.5)) : which == 7 ? texture(last, vec2(0.5)) : texture(beyond, vec2(0.5));
}
)";
    std::string log;
    int32_t stage = -1;
    const uint32_t program = device->CreateUserProgram(kPlainVertex, fragment, {"pos"}, &log, &stage);
    ASSERT_NE(program, 0u) << log;
    Keep(program);
    const auto uniforms = device->ProgramUniforms(program);
    ASSERT_NE(Find(uniforms, "first"), nullptr);
    ASSERT_NE(Find(uniforms, "last"), nullptr);
    ASSERT_NE(Find(uniforms, "beyond"), nullptr);
    ASSERT_NE(Find(uniforms, "which"), nullptr);
    device->SetUserSampler(program, Find(uniforms, "first")->location, 0);
    device->SetUserSampler(program, Find(uniforms, "last")->location, 7);
    device->SetUserSampler(program, Find(uniforms, "beyond")->location, 8);
    device->SetUserSampler(0, Find(uniforms, "first")->location, 7);
    device->SetUserSampler(program, -1, 7);
    device->BindTexture(7, other);
    device->SetSamplerState(7, desc);
    // Made and filled while the last unit holds a texture.
    const uint32_t later = FloatTexture(*device, 1, 1, {kRed}, &textures);
    device->UploadTexture(later, 0, 0, 0, 1, 1, 15, &kRed, sizeof kRed);
    GpuVertexLayout layout;
    layout.formatCode = 7005;
    layout.stride = sizeof(Vertex);
    layout.count = 1;
    layout.attribs[0] = {0, 2, 0};
    const uint32_t buffer = Buffer(Quad(0, 0, kSide, kSide, 0, kBlack));
    struct Case {
        int32_t which;
        Colour expected;
    };
    for (const Case c : {Case{0, kGreen}, Case{7, kBlue}, Case{8, {0, 0, 0, 1}}}) {
        SCOPED_TRACE(c.which);
        device->SetUserUniform(program, Find(uniforms, "which")->location, 0x1404, 1, &c.which);
        Clear({1, 1, 1, 1});
        ASSERT_TRUE(device->DrawUser(program, layout, buffer, 0, GpuTopology::Triangles, 6));
        EXPECT_EQ(Floats(target), All(c.expected));
    }
    device->DeleteVertexBuffer(buffer);
    EXPECT_EQ(device->TakeError(), 0u);
    for (uint32_t t : textures) device->DeleteTexture(t);
}

// Block-compressed textures hold their blocks: one 4 x 4 block of each kind, drawn, shows red
// with the block's alphas (the second kind's explicit, the third's interpolated).
TEST_P(GpuPipeline, EachKindOfCompressedBlockDecodes) {
    struct Case {
        uint32_t format;
        std::vector<uint8_t> block;
        float rowAlpha[4];
    };
    // Colour endpoints both red (0xF800), every index 0.
    const std::vector<uint8_t> red = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    std::vector<uint8_t> explicitAlpha = {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};  // rows 0 and 2 opaque
    explicitAlpha.insert(explicitAlpha.end(), red.begin(), red.end());
    std::vector<uint8_t> interpolated = {0xFF, 0x00, 0, 0, 0, 0x49, 0x92, 0x24};  // rows 0, 1 alpha 1; 2, 3 alpha 0
    interpolated.insert(interpolated.end(), red.begin(), red.end());
    const Case cases[] = {
        {1, red, {1, 1, 1, 1}},
        {2, red, {1, 1, 1, 1}},
        {3, explicitAlpha, {1, 0, 1, 0}},
        {4, explicitAlpha, {1, 0, 1, 0}},
        {5, interpolated, {1, 1, 0, 0}},
    };
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    GpuSamplerDesc nearest;
    nearest.magLinear = nearest.minLinear = nearest.mipLinear = false;
    device->SetSamplerState(0, nearest);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_TRUE(GpuDevice::FormatKnown(c.format));
        const uint32_t texture = device->CreateTexture2D(4, 4, 1, c.format);
        ASSERT_NE(texture, 0u);
        // Fewer bytes than a block: nothing goes up.
        device->UploadTexture(texture, 0, 0, 0, 4, 4, c.format, c.block.data(), c.block.size() - 1);
        device->UploadTexture(texture, 0, 0, 0, 4, 4, c.format, c.block.data(), c.block.size());
        EXPECT_EQ(device->TakeError(), 0u);
        device->BindTexture(0, texture);
        Clear(kBlack);
        ASSERT_TRUE(DrawFull({1, 1, 1, 1}, 0.5f, GpuProgram::PosColourTex));
        const std::vector<Colour> pixels = Floats(target);
        for (int32_t row = 0; row < 4; ++row)
            EXPECT_EQ(pixels[static_cast<size_t>((row * 4 + 1) * kSide + 9)], (Colour{1, 0, 0, c.rowAlpha[row]}))
                << "row " << row;
        EXPECT_FALSE(device->ReadTexture(texture, c.format, 0, 0, 4, 4, std::vector<uint8_t>(64).data()));
        device->BindTexture(0, 0);
        device->DeleteTexture(texture);
    }
    EXPECT_EQ(device->TakeError(), 0u);
}

// The formats the device holds, and their texels read back as uploaded, packed.
TEST_P(GpuPipeline, EveryUncompressedFormatReadsBackAsUploaded) {
    struct Case {
        uint32_t format;
        int32_t bytesPerPixel;
    };
    const Case cases[] = {{6, 4}, {9, 2}, {10, 4}, {11, 2}, {12, 1}, {13, 2}, {14, 8}, {15, 16}};
    for (uint32_t format : {0u, 7u, 8u, 16u, 100u}) {
        EXPECT_FALSE(GpuDevice::FormatKnown(format)) << format;
        EXPECT_EQ(device->CreateTexture2D(4, 4, 1, format), 0u) << format;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_TRUE(GpuDevice::FormatKnown(c.format));
        const int32_t w = 3, h = 2;
        const size_t bytes = static_cast<size_t>(w * h * c.bytesPerPixel);
        // Half floats and floats of small whole numbers, bytes counting up otherwise.
        std::vector<uint8_t> texels(bytes);
        for (size_t i = 0; i < bytes; ++i) texels[i] = static_cast<uint8_t>(i * 7 + 1);
        if (c.format == 9 || c.format == 14)
            for (size_t i = 0; i < bytes; i += 2) texels[i] = 0, texels[i + 1] = static_cast<uint8_t>(0x3C + i / 2 % 3);
        if (c.format == 10 || c.format == 15)
            for (size_t i = 0; i < bytes; i += 4) {
                const float f = static_cast<float>(i / 4) * 0.5f;
                std::memcpy(&texels[i], &f, 4);
            }
        const uint32_t texture = device->CreateTexture2D(w, h, 1, c.format);
        ASSERT_NE(texture, 0u);
        device->UploadTexture(texture, 0, 0, 0, w, h, c.format, texels.data(), bytes);
        std::vector<uint8_t> out(bytes + 4, 0xEE);
        ASSERT_TRUE(device->ReadTexture(texture, c.format, 0, 0, w, h, out.data()));
        std::vector<uint8_t> expected = texels;
        expected.resize(bytes + 4, 0xEE);
        EXPECT_EQ(out, expected);
        // One texel from inside; then that texel written anew, the others kept.
        std::vector<uint8_t> one(static_cast<size_t>(c.bytesPerPixel));
        ASSERT_TRUE(device->ReadTexture(texture, c.format, 2, 1, 1, 1, one.data()));
        EXPECT_EQ(one, std::vector<uint8_t>(texels.end() - c.bytesPerPixel, texels.end()));
        const std::vector<uint8_t> first(texels.begin(), texels.begin() + c.bytesPerPixel);
        device->UploadTexture(texture, 0, 2, 1, 1, 1, c.format, first.data(), first.size());
        std::copy(first.begin(), first.end(), texels.end() - c.bytesPerPixel);
        ASSERT_TRUE(device->ReadTexture(texture, c.format, 0, 0, w, h, out.data()));
        expected = texels;
        expected.resize(bytes + 4, 0xEE);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(device->TakeError(), 0u);
        device->DeleteTexture(texture);
    }
}


// ---- Draws ----

// Four corners of a square, drawn as each topology by a fixed-function program and by a game
// program: which of the probes each leaves coloured.
TEST_P(GpuPipeline, EachTopologyJoinsTheVerticesItsOwnWay) {
    const std::vector<Vertex> corners = {{2.5f, 2.5f, 0.5f, kGreen, 0, 0}, {12.5f, 2.5f, 0.5f, kGreen, 0, 0},
                                         {12.5f, 12.5f, 0.5f, kGreen, 0, 0}, {2.5f, 12.5f, 0.5f, kGreen, 0, 0}};
    struct Probe {
        int32_t x, y;
    };
    // A corner; the top, right, bottom and left sides; inside the upper-right and the
    // lower-right halves.
    const Probe probes[] = {{2, 2}, {7, 2}, {12, 7}, {7, 12}, {2, 7}, {9, 4}, {9, 11}};
    struct Case {
        GpuTopology topology;
        const char* expected;  // per probe: 1 coloured, 0 not, - either
    };
    const Case cases[] = {
        {GpuTopology::Points, "1000000"},    {GpuTopology::Lines, "-1010000"},
        {GpuTopology::LineStrip, "-111000"}, {GpuTopology::Triangles, "-----10"},
        {GpuTopology::TriangleStrip, "-----11"},
    };
    const char* const vertex = R"(#version 330 core
uniform float flip;
in vec2 pos;
void main() { gl_Position = vec4(pos.x, pos.y * flip, 0.0, 1.0); }
)";
    const char* const fragment = "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    std::string log;
    int32_t stage = -1;
    const uint32_t program = device->CreateUserProgram(vertex, fragment, {"pos"}, &log, &stage);
    ASSERT_NE(program, 0u) << log;
    Keep(program);
    const auto uniforms = device->ProgramUniforms(program);
    ASSERT_NE(Find(uniforms, "flip"), nullptr);
    // Without clip control the device's own programs turn y over; the game program does too.
    const float flip = device->HasClipControl() ? 1.0f : -1.0f;
    device->SetUserUniform(program, Find(uniforms, "flip")->location, 0x1406, 1, &flip);
    GpuVertexLayout layout;
    layout.formatCode = 7006;
    layout.stride = sizeof(Vertex);
    layout.count = 1;
    layout.attribs[0] = {0, 2, 0};
    const uint32_t buffer = Buffer(corners);
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    for (bool user : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (user ? "game program, " : "own program, ") << int(c.topology));
            Clear(kBlack);
            if (user)
                ASSERT_TRUE(device->DrawUser(program, layout, buffer, 0, c.topology, 4));
            else
                ASSERT_TRUE(device->Draw(GpuProgram::PosColour, Layout(), buffer, 0, c.topology, 4));
            const std::vector<Colour> pixels = Floats(target);
            for (size_t i = 0; i < std::size(probes); ++i) {
                if (c.expected[i] == '-') continue;
                EXPECT_EQ(pixels[static_cast<size_t>(probes[i].y * kSide + probes[i].x)],
                          c.expected[i] == '1' ? kGreen : kBlack)
                    << "probe " << probes[i].x << ", " << probes[i].y;
            }
        }
    }
    device->DeleteVertexBuffer(buffer);
    EXPECT_EQ(device->TakeError(), 0u);
}

// A layout's elements: one for an input the program lacks or a second for the same input is
// passed over; bytes feed the colour normalised (type 5) or as whole numbers (type 6).
TEST_P(GpuPipeline, LayoutElementsFeedTheirInputs) {
    struct Case {
        GpuVertexAttrib colour;
        Colour expected;
    };
    const Case cases[] = {
        {{1, 4, 12}, {0.25f, 0.5f, 0.75f, 1}},
        {{1, 5, 28}, {1, 0, 0, 1}},
        {{1, 6, 28}, {255, 0, 0, 255}},
    };
    std::vector<Vertex> quad = Quad(0, 0, kSide, kSide, 0.5f, {0.25f, 0.5f, 0.75f, 1});
    const uint8_t bytes[4] = {255, 0, 0, 255};
    for (Vertex& v : quad) std::memcpy(&v.u, bytes, 4);
    const uint32_t buffer = Buffer(quad);
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    uint32_t code = 7100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour.type);
        GpuVertexLayout layout;
        layout.formatCode = ++code;
        layout.stride = sizeof(Vertex);
        layout.count = 5;
        layout.attribs[0] = {4, 3, 0};   // no such input
        layout.attribs[1] = {-1, 4, 12};  // none
        layout.attribs[2] = {0, 3, 0};
        layout.attribs[3] = c.colour;
        layout.attribs[4] = {1, 4, 0};  // the colour again: passed over
        Clear(kBlack);
        ASSERT_TRUE(device->Draw(GpuProgram::PosColour, layout, buffer, 0, GpuTopology::Triangles, 6));
        EXPECT_EQ(Floats(target), All(c.expected));
    }
    // Nothing to draw: no buffer, no vertices, no stride; nor for a game program.
    Clear(kBlack);
    GpuVertexLayout none = Layout();
    none.stride = 0;
    EXPECT_FALSE(device->Draw(GpuProgram::PosColour, Layout(), 0, 0, GpuTopology::Triangles, 6));
    EXPECT_FALSE(device->Draw(GpuProgram::PosColour, Layout(), buffer, 0, GpuTopology::Triangles, 0));
    EXPECT_FALSE(device->Draw(GpuProgram::PosColour, none, buffer, 0, GpuTopology::Triangles, 6));
    std::string log;
    int32_t stage = -1;
    const uint32_t program = device->CreateUserProgram(
        kPlainVertex, "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n", {"pos"}, &log, &stage);
    ASSERT_NE(program, 0u) << log;
    Keep(program);
    EXPECT_FALSE(device->DrawUser(0, Layout(), buffer, 0, GpuTopology::Triangles, 6));
    EXPECT_FALSE(device->DrawUser(program, Layout(), 0, 0, GpuTopology::Triangles, 6));
    EXPECT_FALSE(device->DrawUser(program, Layout(), buffer, 0, GpuTopology::Triangles, 0));
    EXPECT_FALSE(device->DrawUser(program, none, buffer, 0, GpuTopology::Triangles, 6));
    EXPECT_EQ(Floats(target), All(kBlack));
    device->DeleteVertexBuffer(buffer);
    EXPECT_EQ(device->TakeError(), 0u);
}

// Each width of float element, and bytes normalised or whole, feed a four-component input as GL
// widens them (missing components 0, the last 1): through a fixed-function program's colour and a
// game program's attribute alike.
TEST_P(GpuPipeline, EveryElementTypeFillsItsInputAsGlWidensIt) {
    struct Case {
        int32_t type;
        int32_t offset;
        Colour expected;
    };
    const Case cases[] = {
        {1, 12, {0.25f, 0, 0, 1}},
        {2, 12, {0.25f, 0.5f, 0, 1}},
        {3, 12, {0.25f, 0.5f, 0.75f, 1}},
        {4, 12, {0.25f, 0.5f, 0.75f, 0.5f}},
        {5, 28, {1, 0, 1, 0}},
        {6, 28, {255, 0, 255, 0}},
    };
    std::vector<Vertex> quad = Quad(0, 0, kSide, kSide, 0.5f, {0.25f, 0.5f, 0.75f, 0.5f});
    const uint8_t bytes[4] = {255, 0, 255, 0};
    for (Vertex& v : quad) std::memcpy(&v.u, bytes, 4);
    const uint32_t buffer = Buffer(quad);
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    const char* const vertex = R"(#version 330 core
in vec3 pos;
in vec4 val;
out vec4 c;
void main() { c = val; gl_Position = vec4(pos, 1.0); }
)";
    const char* const fragment = "#version 330 core\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n";
    std::string log;
    int32_t stage = -1;
    const uint32_t program = device->CreateUserProgram(vertex, fragment, {"pos", "val"}, &log, &stage);
    ASSERT_NE(program, 0u) << log;
    Keep(program);
    uint32_t code = 7300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        GpuVertexLayout layout;
        layout.formatCode = ++code;
        layout.stride = sizeof(Vertex);
        layout.count = 2;
        layout.attribs[0] = {0, 3, 0};
        layout.attribs[1] = {1, c.type, c.offset};
        Clear(kBlack);
        ASSERT_TRUE(device->Draw(GpuProgram::PosColour, layout, buffer, 0, GpuTopology::Triangles, 6));
        EXPECT_EQ(Floats(target), All(c.expected)) << "fixed-function";
        Clear(kBlack);
        ASSERT_TRUE(device->DrawUser(program, layout, buffer, 0, GpuTopology::Triangles, 6));
        EXPECT_EQ(Floats(target), All(c.expected)) << "game program";
    }
    device->DeleteVertexBuffer(buffer);
    EXPECT_EQ(device->TakeError(), 0u);
}

// A game program's layout GL refuses (an input past the last location) draws nothing and is
// refused; an error left queued before does not make a good layout refused.
TEST_P(GpuPipeline, ALayoutGlRefusesDrawsNothing) {
    std::string log;
    int32_t stage = -1;
    const uint32_t program = device->CreateUserProgram(
        kPlainVertex, "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(0.0, 1.0, 0.0, 1.0); }\n", {"pos"},
        &log, &stage);
    ASSERT_NE(program, 0u) << log;
    Keep(program);
    const uint32_t buffer = Buffer(Quad(0, 0, kSide, kSide, 0, kBlack));
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    Clear(kBlack);
    GpuVertexLayout refused;
    refused.formatCode = 7201;
    refused.stride = sizeof(Vertex);
    refused.count = 2;
    refused.attribs[0] = {0, 2, 0};
    refused.attribs[1] = {1000, 4, 12};
    EXPECT_FALSE(device->DrawUser(program, refused, buffer, 0, GpuTopology::Triangles, 6));
    EXPECT_EQ(Floats(target), All(kBlack));
    EXPECT_EQ(device->TakeError(), 0u);

    // An error queued: a write past the end of a buffer, refused.
    const uint32_t small = device->CreateVertexBuffer(64, true);
    ASSERT_NE(small, 0u);
    const uint8_t data[16] = {};
    EXPECT_FALSE(device->WriteVertexBuffer(small, 56, data, sizeof data, false));
    GpuVertexLayout good = refused;
    good.formatCode = 7202;
    good.count = 1;
    EXPECT_TRUE(device->DrawUser(program, good, buffer, 0, GpuTopology::Triangles, 6));
    EXPECT_EQ(Floats(target), All(kGreen));
    device->DeleteVertexBuffer(small);
    device->DeleteVertexBuffer(buffer);
}

// Writes into a vertex buffer: past its end refused with nothing written; into a part of it
// without discarding, the rest kept.
TEST_P(GpuPipeline, AVertexBufferWriteReachesItsOwnBytes) {
    std::vector<Vertex> quads = Quad(0, 0, kSide / 2, kSide, 0.5f, kRed);
    const std::vector<Vertex> right = Quad(kSide / 2, 0, kSide, kSide, 0.5f, kRed);
    quads.insert(quads.end(), right.begin(), right.end());
    const uint32_t buffer = Buffer(quads);
    const std::vector<Vertex> green = ToClip(Quad(kSide / 2, 0, kSide, kSide, 0.5f, kGreen));
    const size_t half = green.size() * sizeof(Vertex);
    EXPECT_FALSE(device->WriteVertexBuffer(buffer, half + 1, green.data(), half, false));
    EXPECT_NE(device->TakeError(), 0u);
    EXPECT_FALSE(device->WriteVertexBuffer(0, 0, green.data(), half, false));
    EXPECT_FALSE(device->WriteVertexBuffer(buffer, 0, nullptr, half, false));
    EXPECT_FALSE(device->WriteVertexBuffer(buffer, 0, green.data(), 0, false));
    EXPECT_EQ(device->CreateVertexBuffer(0, false), 0u);
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    Clear(kBlack);
    ASSERT_TRUE(device->Draw(GpuProgram::PosColour, Layout(), buffer, 0, GpuTopology::Triangles, 12));
    EXPECT_EQ(Floats(target), All(kRed));
    ASSERT_TRUE(device->WriteVertexBuffer(buffer, half, green.data(), half, false));
    ASSERT_TRUE(device->Draw(GpuProgram::PosColour, Layout(), buffer, 0, GpuTopology::Triangles, 12));
    std::vector<Colour> expected = All(kRed);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = kSide / 2; x < kSide; ++x) expected[static_cast<size_t>(y * kSide + x)] = kGreen;
    EXPECT_EQ(Floats(target), expected);
    // From a byte offset: the second quad's vertices alone.
    Clear(kBlack);
    ASSERT_TRUE(device->Draw(GpuProgram::PosColour, Layout(), buffer, static_cast<int32_t>(half),
                             GpuTopology::Triangles, 6));
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide / 2; ++x) expected[static_cast<size_t>(y * kSide + x)] = kBlack;
    EXPECT_EQ(Floats(target), expected);
    device->DeleteVertexBuffer(buffer);
    EXPECT_EQ(device->TakeError(), 0u);
}

// The first error queued comes before the status of a target set that cannot be drawn into;
// each is taken once.
TEST_P(GpuPipeline, AQueuedErrorComesBeforeAnIncompleteTarget) {
    const uint32_t compressed = device->CreateTexture2D(16, 16, 1, 1);
    ASSERT_NE(compressed, 0u);
    GpuTargetSet incomplete;
    incomplete.colourTexture[0] = compressed;
    device->SetRenderTargets(incomplete);
    const uint32_t buffer = device->CreateVertexBuffer(64, true);
    const uint8_t data[16] = {};
    EXPECT_FALSE(device->WriteVertexBuffer(buffer, 60, data, sizeof data, false));
    EXPECT_EQ(device->TakeError(), 0x501u);  // GL_INVALID_VALUE
    EXPECT_EQ(device->TakeError(), 0x8CD6u);
    EXPECT_EQ(device->TakeError(), 0u);
    device->SetRenderTargets(GpuTargetSet());
    device->DeleteVertexBuffer(buffer);
    device->DeleteTexture(compressed);
}

// On software GL a long list of quads drawn as rectangles is cut into pieces of whole quads;
// every quad of it is drawn, in the pieces' seams too.
TEST_P(GpuPipeline, ALongRunOfRectanglesDrawsEveryQuad) {
    const bool software = device->Renderer().find("llvmpipe") != std::string::npos ||
                          device->Renderer().find("softpipe") != std::string::npos;
    EXPECT_EQ(device->RectangleRun(), software ? 4092 : 0);
    constexpr int32_t kWide = 64, kQuads = 1400;  // 8,400 vertices: pieces of 4,092, 4,092 and 216
    const uint32_t target = device->CreateTexture2D(kWide, kWide, 1, 15);
    ASSERT_NE(target, 0u);
    device->SetRenderTargets(Set(target));
    device->SetViewport(0, 0, kWide, kWide);
    std::vector<Vertex> quads;
    const float scale = static_cast<float>(kSide) / kWide;  // pixels of the 64 x 64 view
    for (int32_t i = 0; i < kQuads; ++i) {
        const float x = static_cast<float>(i % kWide) * scale, y = static_cast<float>(i / kWide) * scale;
        const std::vector<Vertex> q = Quad(x, y, x + scale, y + scale, 0.5f, kGreen);
        quads.insert(quads.end(), q.begin(), q.end());
    }
    const uint32_t buffer = Buffer(quads);
    Clear(kBlack);
    ASSERT_TRUE(device->Draw(GpuProgram::PosColour, Layout(), buffer, 0, GpuTopology::Triangles,
                             static_cast<int32_t>(quads.size()), false, true));
    std::vector<Colour> pixels(kWide * kWide);
    ASSERT_TRUE(device->ReadTexture(target, 15, 0, 0, kWide, kWide, pixels.data()));
    std::vector<Colour> expected(kWide * kWide, kBlack);
    for (int32_t i = 0; i < kQuads; ++i) expected[static_cast<size_t>(i)] = kGreen;
    EXPECT_EQ(pixels, expected);
    device->SetRenderTargets(GpuTargetSet());
    device->DeleteVertexBuffer(buffer);
    device->DeleteTexture(target);
    EXPECT_EQ(device->TakeError(), 0u);
}

// The pixel material's switches: a write too short to hold the alpha test's switch leaves it
// on; one that holds it turns it off; a write past the block's size is cut to it.
TEST_P(GpuPipeline, AConstantWriteChangesOnlyTheSwitchesItHolds) {
    struct PixelMaterial {
        int32_t fog;
        float fogColour[3];
        int32_t alphaTest;
        float alphaRef;
        float pad[2];
    };
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    const Colour faint{0, 1, 0, 0.25f};
    struct Step {
        size_t bytes;
        int32_t alphaTest;
        bool drawn;
    };
    const Step steps[] = {{32, 1, false}, {19, 0, false}, {20, 0, true}, {20, 1, false}, {64, 0, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.bytes << " bytes");
        PixelMaterial m[2] = {};
        m[0].alphaTest = step.alphaTest;
        m[0].alphaRef = 0.5f;
        device->UpdateConstants(GPU_CB_PIXEL_MATERIAL, m, step.bytes);
        device->UpdateConstants(static_cast<GpuConstantSlot>(GPU_CB_COUNT), m, sizeof m);
        device->UpdateConstants(GPU_CB_PIXEL_MATERIAL, nullptr, 32);
        Clear(kBlack);
        ASSERT_TRUE(DrawFull(faint));
        EXPECT_EQ(Floats(target), All(step.drawn ? faint : kBlack));
        EXPECT_EQ(device->TakeError(), 0u);
    }
}

// Fog: the factor is the view depth past the fog's start times the reciprocal of its range,
// clamped to 0..1, and the colour moves that far toward the fog colour. The vertex material's
// switch makes the factor, the pixel material's applies it; either alone leaves the colour. The
// alpha test then keeps only alphas above the reference.
TEST_P(GpuPipeline, FogBlendsTowardItsColourByTheClampedDepthPastItsStart) {
    struct VertexMaterial {
        int32_t lighting, fog;
        float fogStart, rcpFogRange;
    };
    struct PixelMaterial {
        int32_t fog;
        float fogColour[3];
        int32_t alphaTest;
        float alphaRef;
        float pad[2];
    };
    struct Case {
        int32_t vertexFog, pixelFog;
        float start, rcpRange, z;
        Colour expected;
    };
    const Case cases[] = {
        {1, 1, 0.0f, 1.0f, 0.5f, {0.5f, 0, 0.5f, 1}},
        {1, 1, 0.25f, 2.0f, 0.5f, {0.5f, 0, 0.5f, 1}},
        {1, 1, 0.0f, 1.0f, 0.25f, {0.75f, 0, 0.25f, 1}},
        {1, 1, 0.0f, 4.0f, 0.5f, {0, 0, 1, 1}},     // past the end: all fog
        {1, 1, 0.75f, 1.0f, 0.5f, {1, 0, 0, 1}},    // before the start: none
        {0, 1, 0.0f, 1.0f, 0.5f, {1, 0, 0, 1}},
        {1, 0, 0.0f, 1.0f, 0.5f, {1, 0, 0, 1}},
        {0, 0, 0.0f, 1.0f, 0.5f, {1, 0, 0, 1}},
    };
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertexFog << c.pixelFog << " " << c.start << " " << c.rcpRange << " "
                                        << c.z);
        const VertexMaterial vm{0, c.vertexFog, c.start, c.rcpRange};
        const PixelMaterial pm{c.pixelFog, {0, 0, 1}, 0, 0, {0, 0}};
        device->UpdateConstants(GPU_CB_VERTEX_MATERIAL, &vm, sizeof vm);
        device->UpdateConstants(GPU_CB_PIXEL_MATERIAL, &pm, sizeof pm);
        Clear(kBlack);
        ASSERT_TRUE(DrawFull(kRed, c.z));
        EXPECT_EQ(Floats(target), All(c.expected));
    }
    const VertexMaterial noFog{0, 0, 0, 1};
    device->UpdateConstants(GPU_CB_VERTEX_MATERIAL, &noFog, sizeof noFog);
    struct AlphaCase {
        float alpha, ref;
        bool drawn;
    };
    for (const AlphaCase a : {AlphaCase{0.5f, 0.25f, true}, AlphaCase{0.25f, 0.25f, false}, AlphaCase{0.0f, 0.0f, false},
                              AlphaCase{1.0f, 0.75f, true}}) {
        SCOPED_TRACE(testing::Message() << "alpha " << a.alpha << " against " << a.ref);
        const PixelMaterial pm{0, {0, 0, 0}, 1, a.ref, {0, 0}};
        device->UpdateConstants(GPU_CB_PIXEL_MATERIAL, &pm, sizeof pm);
        Clear(kBlack);
        const Colour source{0, 1, 0, a.alpha};
        ASSERT_TRUE(DrawFull(source));
        EXPECT_EQ(Floats(target), All(a.drawn ? source : kBlack));
    }
    const PixelMaterial off{};
    device->UpdateConstants(GPU_CB_PIXEL_MATERIAL, &off, sizeof off);
    EXPECT_EQ(device->TakeError(), 0u);
}

// The lit program's vertex lighting: without its switch the vertex colour as it is; with it the
// ambient colour plus the vertex colour times the light falling on the front of the normal, from
// each of the eight directional lights and from each point light within its range, at most 1.
TEST_P(GpuPipeline, LitVerticesTakeTheAmbientAndTheLightOnTheirFront) {
    struct Lighting {
        float ambient[4];
        float directional[16][4];
        float point[16][4];
    };
    struct Case {
        const char* what;
        int32_t enabled;
        std::function<void(Lighting&)> set;
        Colour expected;
    };
    const auto directional = [](Lighting& l, int32_t i, float z, Colour c) {
        l.directional[2 * i][2] = z;
        l.directional[2 * i + 1][0] = c.r, l.directional[2 * i + 1][1] = c.g, l.directional[2 * i + 1][2] = c.b;
    };
    const auto point = [](Lighting& l, int32_t i, float range, float strength) {
        l.point[2 * i][2] = -0.5f;  // behind the view, on the normal's front side
        l.point[2 * i][3] = range;
        l.point[2 * i + 1][0] = l.point[2 * i + 1][1] = l.point[2 * i + 1][2] = strength;
    };
    const Case cases[] = {
        {"switched off", 0, [&](Lighting& l) { directional(l, 0, 1, {1, 1, 1, 1}); }, {0.5f, 0.5f, 0.5f, 1}},
        {"ambient alone", 1, [](Lighting&) {}, {0.25f, 0, 0, 1}},
        {"a light on the front", 1, [&](Lighting& l) { directional(l, 0, 1, {0.5f, 1, 0, 1}); }, {0.5f, 0.5f, 0, 1}},
        {"a light on the back", 1, [&](Lighting& l) { directional(l, 0, -1, {0.5f, 1, 0, 1}); }, {0.25f, 0, 0, 1}},
        {"the eighth light", 1, [&](Lighting& l) { directional(l, 7, 1, {0, 0, 1, 1}); }, {0.25f, 0, 0.5f, 1}},
        {"two lights, saturated", 1,
         [&](Lighting& l) {
             directional(l, 2, 1, {2, 0, 0, 1});
             directional(l, 5, 1, {0, 0.5f, 0.5f, 1});
         },
         {1, 0.25f, 0.25f, 1}},
        {"a point light in range", 1, [&](Lighting& l) { point(l, 3, 10, 4); }, {1, 1, 1, 1}},
        {"a point light out of range", 1, [&](Lighting& l) { point(l, 3, 0.5f, 4); }, {0.25f, 0, 0, 1}},
    };
    struct LitVertex {
        float x, y, z;
        Colour colour;
        float u, v;
        float nx, ny, nz;
    };
    std::vector<LitVertex> vertices;
    for (const Vertex& v : ToClip(Quad(0, 0, kSide, kSide, 0.5f, {0.5f, 0.5f, 0.5f, 1})))
        vertices.push_back({v.x, v.y, v.z, v.colour, v.u, v.v, 0, 0, -1});
    const size_t bytes = vertices.size() * sizeof(LitVertex);
    const uint32_t buffer = device->CreateVertexBuffer(bytes, false);
    ASSERT_TRUE(device->WriteVertexBuffer(buffer, 0, vertices.data(), bytes, true));
    GpuVertexLayout layout = Layout();
    layout.formatCode = 7400;
    layout.stride = sizeof(LitVertex);
    layout.count = 4;
    layout.attribs[3] = {3, 3, 36};
    std::vector<uint32_t> textures;
    device->BindTexture(0, FloatTexture(*device, 1, 1, {{1, 1, 1, 1}}, &textures));
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lighting lighting = {};
        lighting.ambient[0] = 0.25f;
        c.set(lighting);
        device->UpdateConstants(GPU_CB_LIGHTING, &lighting, sizeof lighting);
        const int32_t material[4] = {c.enabled, 0, 0, 0};
        device->UpdateConstants(GPU_CB_VERTEX_MATERIAL, material, sizeof material);
        Clear(kBlack);
        ASSERT_TRUE(device->Draw(GpuProgram::Lit3D, layout, buffer, 0, GpuTopology::Triangles, 6, true));
        EXPECT_EQ(Floats(target), All(c.expected));
    }
    device->DeleteVertexBuffer(buffer);
    EXPECT_EQ(device->TakeError(), 0u);
    for (uint32_t t : textures) device->DeleteTexture(t);
}

// Positions go through the third matrix of the transforms as row vectors times the matrix: a
// translation in its last row moves the drawing, in view pixels, by half the view per unit.
TEST_P(GpuPipeline, PositionsAreRowVectorsTimesTheProjectionMatrix) {
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    float transforms[48] = {};
    for (int32_t m = 0; m < 3; ++m)
        for (int32_t i = 0; i < 4; ++i) transforms[m * 16 + i * 5] = 1;
    transforms[32 + 12] = 0.5f;   // x by a quarter of the view: 4 pixels
    transforms[32 + 13] = -0.25f;  // y by an eighth, down the texture rows: 2 pixels
    device->UpdateConstants(GPU_CB_TRANSFORMS, transforms, sizeof transforms);
    Clear(kBlack);
    ASSERT_TRUE(Draw(Quad(0, 0, 8, 8, 0.5f, kRed)));
    std::vector<Colour> expected = All(kBlack);
    for (int32_t y = 2; y < 10; ++y)
        for (int32_t x = 4; x < 12; ++x) expected[static_cast<size_t>(y * kSide + x)] = kRed;
    EXPECT_EQ(Floats(target), expected);
    for (int32_t m = 0; m < 3; ++m) transforms[32 + 12 + m] = 0;
    device->UpdateConstants(GPU_CB_TRANSFORMS, transforms, sizeof transforms);
    EXPECT_EQ(device->TakeError(), 0u);
}

// After the back end is released, everything it made is made again as it is used.
TEST_P(GpuPipeline, DrawingGoesOnAfterTheBackEndIsReleased) {
    const uint32_t target = Texture();
    const uint32_t depth = DepthBuffer();
    std::vector<uint32_t> textures;
    const uint32_t white = FloatTexture(*device, 1, 1, {{1, 1, 1, 1}}, &textures);
    GpuDepthStencilDesc tested;
    tested.depthEnable = true;
    tested.depthFunc = GpuCompare::Less;
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const float identity[48] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0,
                                    0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->UpdateConstants(GPU_CB_TRANSFORMS, identity, sizeof identity);
        device->SetDepthStencilState(tested);
        device->SetSamplerState(0, GpuSamplerDesc());
        device->SetRenderTargets(Set(target, depth));
        const float black[4] = {0, 0, 0, 1};
        device->ClearTargets(black, true, true, 1.0f);
        // Two programs: the one not in use when the back end goes is gone with it.
        device->BindTexture(0, white);
        ASSERT_TRUE(DrawFull(kGreen, 0.5f, GpuProgram::PosColourTex));
        ASSERT_TRUE(DrawFull(kRed, 0.75f));
        EXPECT_EQ(Floats(target), All(kGreen));
        EXPECT_EQ(device->TakeError(), 0u);
        device->ReleaseBackEnd();
    }
    for (uint32_t t : textures) device->DeleteTexture(t);
}

// A window not made for OpenGL gets no device, and says so.
TEST(GpuDeviceCreate, AWindowNotMadeForOpenGlGetsNoDevice) {
    std::string error;
    ASSERT_TRUE(Platform_VideoInit(&error)) << error;
    WindowDesc desc;
    desc.width = 8;
    desc.height = 8;
    desc.flags = WINDOW_HIDDEN;
    std::unique_ptr<PlatformWindow> window = Window_CreatePlatform(desc, &error);
    ASSERT_TRUE(window) << error;
    error = "unchanged";
    EXPECT_EQ(GpuDevice::Create(*window, &error), nullptr);
    EXPECT_EQ(error, "the window was not made for OpenGL");
    EXPECT_EQ(GpuDevice::Create(*window, nullptr), nullptr);
    window.reset();
    Platform_VideoQuit();
}


// What a device made in a process of its own reports, under driver settings given to that
// process: exit code = (major - 3) * 100 + minor * 10, plus 1 with clip control, plus 2 when
// drawn quads are cut into rectangle runs; 255 when no device could be had.
[[noreturn]] void ReportDevice(const std::vector<std::pair<const char*, const char*>>& settings) {
    for (const auto& [variable, value] : settings) setenv(variable, value, 1);
    std::string error;
    if (!Platform_VideoInit(&error) || !GpuDevice_PrepareWindowAttributes(&error)) std::_Exit(255);
    WindowDesc desc;
    desc.width = 8;
    desc.height = 8;
    desc.flags = WINDOW_OPENGL | WINDOW_HIDDEN;
    std::unique_ptr<PlatformWindow> window = Window_CreatePlatform(desc, &error);
    if (!window) std::_Exit(255);
    std::unique_ptr<GpuDevice> device = GpuDevice::Create(*window, &error);
    if (!device) std::_Exit(255);
    device->SetViewport(0, 0, 8, 8);
    std::_Exit((device->MajorVersion() - 3) * 100 + device->MinorVersion() * 10 + (device->HasClipControl() ? 1 : 0) +
               (device->RectangleRun() > 0 ? 2 : 0));
}

// A driver below 4.5 gives clip control through its extension (Mesa's at 4.3, and its other
// software driver, at 3.3); software GL of either kind cuts rectangle runs.
TEST(GpuDeviceCreate, ClipControlComesFromTheExtensionBelowFourFive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportDevice({{"MESA_GL_VERSION_OVERRIDE", "4.3"}}), ::testing::ExitedWithCode(133), "");
    EXPECT_EXIT(ReportDevice({{"GALLIUM_DRIVER", "softpipe"}}), ::testing::ExitedWithCode(33), "");
    // Without the extension, no clip control.
    EXPECT_EXIT(ReportDevice({{"MESA_GL_VERSION_OVERRIDE", "4.3"}, {"MESA_EXTENSION_OVERRIDE", "-GL_ARB_clip_control"}}),
                ::testing::ExitedWithCode(132), "");
}


// The view: a draw over the whole of it reaches its rectangle alone (row 0 on top), and a clear
// reaches the whole target whatever the view; a clear of depth alone leaves the colour.
TEST_P(GpuPipeline, ADrawReachesTheViewAndAClearTheWholeTarget) {
    const uint32_t target = Texture();
    const uint32_t depth = DepthBuffer();
    device->SetRenderTargets(Set(target, depth));
    device->SetViewport(4, 2, 8, 4);
    Clear(kBlue);
    EXPECT_EQ(Floats(target), All(kBlue));
    const float red[4] = {1, 0, 0, 1};
    device->ClearTargets(red, false, true, 1.0f);
    EXPECT_EQ(Floats(target), All(kBlue));
    ASSERT_TRUE(DrawFull(kGreen));
    std::vector<Colour> expected = All(kBlue);
    for (int32_t y = 2; y < 6; ++y)
        for (int32_t x = 4; x < 12; ++x) expected[static_cast<size_t>(y * kSide + x)] = kGreen;
    EXPECT_EQ(Floats(target), expected);
    EXPECT_EQ(device->TakeError(), 0u);
}

// Culling: front faces run clockwise on screen, whatever the device's orientation; wireframe
// draws the edges and leaves the inside.
TEST_P(GpuPipeline, CullingAndWireframeFollowTheRasterState) {
    // Clockwise on screen (row 0 on top), and the same turned the other way.
    const std::vector<Vertex> clockwise = {{0, 0, 0.5f, kGreen, 0, 0}, {32, 0, 0.5f, kGreen, 0, 0},
                                           {0, 32, 0.5f, kGreen, 0, 0}};
    const std::vector<Vertex> anticlockwise = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case {
        GpuCull cull;
        bool clockwiseDrawn, anticlockwiseDrawn;
    };
    const Case cases[] = {{GpuCull::None, true, true}, {GpuCull::Front, false, true}, {GpuCull::Back, true, false}};
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.cull));
        GpuRasterDesc raster;
        raster.cull = c.cull;
        device->SetRasterState(raster);
        Clear(kBlack);
        ASSERT_TRUE(Draw(clockwise));
        EXPECT_EQ(Floats(target), All(c.clockwiseDrawn ? kGreen : kBlack)) << "clockwise";
        Clear(kBlack);
        ASSERT_TRUE(Draw(anticlockwise));
        EXPECT_EQ(Floats(target), All(c.anticlockwiseDrawn ? kGreen : kBlack)) << "anticlockwise";
    }
    GpuRasterDesc wire;
    wire.wireframe = true;
    device->SetRasterState(wire);
    Clear(kBlack);
    ASSERT_TRUE(Draw(Quad(2.5f, 2.5f, 12.5f, 12.5f, 0.5f, kGreen)));
    EXPECT_EQ(At(target, 7, 2), kGreen);
    EXPECT_EQ(At(target, 4, 6), kBlack);
    device->SetRasterState(GpuRasterDesc());
    Clear(kBlack);
    ASSERT_TRUE(Draw(Quad(2.5f, 2.5f, 12.5f, 12.5f, 0.5f, kGreen)));
    EXPECT_EQ(At(target, 4, 6), kGreen);
    EXPECT_EQ(device->TakeError(), 0u);
}

// A texture's levels halve each side down to 1 (a side of 1 stays 1), each level sampled on its
// own; a texture asked for no levels has one.
TEST_P(GpuPipeline, EveryLevelOfATextureHoldsItsOwnTexels) {
    const uint32_t target = Texture();
    device->SetRenderTargets(Set(target));
    const Colour colours[3] = {kRed, kGreen, kBlue};
    const uint32_t texture = device->CreateTexture2D(4, 2, 3, 15);  // 4 x 2, 2 x 1, 1 x 1
    ASSERT_NE(texture, 0u);
    int32_t w = 4, h = 2;
    for (int32_t level = 0; level < 3; ++level) {
        const std::vector<Colour> texels(static_cast<size_t>(w * h), colours[level]);
        device->UploadTexture(texture, level, 0, 0, w, h, 15, texels.data(), texels.size() * sizeof(Colour));
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    EXPECT_EQ(device->TakeError(), 0u);
    device->BindTexture(0, texture);
    for (int32_t level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        GpuSamplerDesc desc;
        desc.mipLinear = false;
        desc.minLod = desc.maxLod = static_cast<float>(level);
        device->SetSamplerState(0, desc);
        Clear(kBlack);
        ASSERT_TRUE(DrawFull({1, 1, 1, 1}, 0.5f, GpuProgram::PosColourTex));
        EXPECT_EQ(Floats(target), All(colours[level]));
    }
    const uint32_t single = device->CreateTexture2D(1, 1, 0, 15);
    ASSERT_NE(single, 0u);
    device->UploadTexture(single, 0, 0, 0, 1, 1, 15, &kGreen, sizeof kGreen);
    device->BindTexture(0, single);
    device->SetSamplerState(0, GpuSamplerDesc());
    Clear(kBlack);
    ASSERT_TRUE(DrawFull({1, 1, 1, 1}, 0.5f, GpuProgram::PosColourTex));
    EXPECT_EQ(Floats(target), All(kGreen));
    EXPECT_EQ(device->TakeError(), 0u);
    device->BindTexture(0, 0);
    device->DeleteTexture(single);
    device->DeleteTexture(texture);
    // Nothing is made of a side of 0, nor a render buffer of a compressed or unknown format.
    EXPECT_EQ(device->CreateTexture2D(0, 4, 1, 15), 0u);
    EXPECT_EQ(device->CreateTexture2D(4, 0, 1, 15), 0u);
    EXPECT_EQ(device->CreateColourRenderbuffer(4, 4, 1, 0), 0u);
    EXPECT_EQ(device->CreateColourRenderbuffer(4, 4, 7, 0), 0u);
    EXPECT_EQ(device->CreateColourRenderbuffer(0, 4, 15, 0), 0u);
    EXPECT_EQ(device->CreateColourRenderbuffer(4, 0, 15, 0), 0u);
    EXPECT_EQ(device->CreateDepthRenderbuffer(0, 4, 0), 0u);
    EXPECT_EQ(device->CreateDepthRenderbuffer(4, 0, 0), 0u);
    EXPECT_EQ(device->TakeError(), 0u);
}

// A texture presented at another size than the window's is filtered on the way: between a black
// and a white texel the window shows grey. At the window's size each texel shows as it is.
TEST_P(GpuPipeline, APresentAtAnotherSizeIsFiltered) {
    const uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    const uint32_t small = device->CreateTexture2D(2, 1, 1, 6);
    ASSERT_NE(small, 0u);
    device->UploadTexture(small, 0, 0, 0, 2, 1, 6, texels, sizeof texels);
    device->PresentTexture(small, 2, 1);
    int32_t w = 0, h = 0;
    std::vector<uint8_t> window = device->ReadBackBuffer(&w, &h);
    ASSERT_EQ(window.size(), static_cast<size_t>(kSide * kSide * 4));
    const uint8_t middle = window[static_cast<size_t>((8 * kSide + 7) * 4)];
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, 255);
    EXPECT_EQ(window[static_cast<size_t>((8 * kSide + 0) * 4)], 0);
    EXPECT_EQ(window[static_cast<size_t>((8 * kSide + 15) * 4)], 255);

    // As wide as the window, of two rows: filtered from top to bottom.
    std::vector<uint8_t> rows;
    for (int32_t i = 0; i < kSide * 2; ++i) {
        const uint8_t v = i < kSide ? 0 : 255;
        rows.insert(rows.end(), {v, v, v, 255});
    }
    const uint32_t wide = device->CreateTexture2D(kSide, 2, 1, 6);
    ASSERT_NE(wide, 0u);
    device->UploadTexture(wide, 0, 0, 0, kSide, 2, 6, rows.data(), rows.size());
    device->PresentTexture(wide, kSide, 2);
    window = device->ReadBackBuffer(&w, &h);
    EXPECT_EQ(window[static_cast<size_t>((0 * kSide + 3) * 4)], 0);
    EXPECT_GT(window[static_cast<size_t>((7 * kSide + 3) * 4)], 0);
    EXPECT_LT(window[static_cast<size_t>((7 * kSide + 3) * 4)], 255);
    EXPECT_EQ(window[static_cast<size_t>((15 * kSide + 3) * 4)], 255);
    device->DeleteTexture(wide);

    // As high as the window, of two columns: filtered from left to right.
    std::vector<uint8_t> columns;
    for (int32_t i = 0; i < kSide * 2; ++i) {
        const uint8_t v = i % 2 == 0 ? 0 : 255;
        columns.insert(columns.end(), {v, v, v, 255});
    }
    const uint32_t tall = device->CreateTexture2D(2, kSide, 1, 6);
    ASSERT_NE(tall, 0u);
    device->UploadTexture(tall, 0, 0, 0, 2, kSide, 6, columns.data(), columns.size());
    device->PresentTexture(tall, 2, kSide);
    window = device->ReadBackBuffer(&w, &h);
    EXPECT_EQ(window[static_cast<size_t>((3 * kSide + 0) * 4)], 0);
    EXPECT_GT(window[static_cast<size_t>((3 * kSide + 7) * 4)], 0);
    EXPECT_LT(window[static_cast<size_t>((3 * kSide + 7) * 4)], 255);
    EXPECT_EQ(window[static_cast<size_t>((3 * kSide + 15) * 4)], 255);
    device->DeleteTexture(tall);

    // Each texel its own: red counts the rows down, green the columns across.
    std::vector<uint8_t> full;
    for (int32_t i = 0; i < kSide * kSide; ++i)
        full.insert(full.end(), {static_cast<uint8_t>(i / kSide * 16), static_cast<uint8_t>(i % kSide * 16), 0, 255});
    const uint32_t same = Texture(6);
    device->UploadTexture(same, 0, 0, 0, kSide, kSide, 6, full.data(), full.size());
    device->PresentTexture(same, kSide, kSide);
    EXPECT_EQ(device->ReadBackBuffer(&w, &h), full);
    device->PresentTexture(0, kSide, kSide);
    device->PresentTexture(small, 0, kSide);
    EXPECT_EQ(device->ReadBackBuffer(&w, &h), full);
    device->DeleteTexture(small);
    EXPECT_EQ(device->TakeError(), 0u);
}


// A depth clear set aside is done once: the depth a draw writes after it stays when the
// targets are bound again.
TEST_P(GpuPipeline, ADepthClearSetAsideIsDoneOnce) {
    const uint32_t colour = Texture();
    const uint32_t depth = DepthBuffer();
    GpuDepthStencilDesc tested;
    tested.depthEnable = true;
    tested.depthFunc = GpuCompare::Less;
    device->SetRenderTargets(Set(colour, depth));
    const float black[4] = {0, 0, 0, 1};
    device->ClearTargets(black, true, true, 1.0f);
    device->SetDepthStencilState(tested);
    ASSERT_TRUE(DrawFull(kGreen, 0.5f));
    device->SetDepthStencilState(GpuDepthStencilDesc());
    device->SetRenderTargets(Set(colour, depth));
    device->SetDepthStencilState(tested);
    ASSERT_TRUE(DrawFull(kRed, 0.75f));
    EXPECT_EQ(Floats(colour), All(kGreen));
    EXPECT_EQ(device->TakeError(), 0u);
}

// Copies and presents reach their whole rectangle whatever the view.
TEST_P(GpuPipeline, CopiesAndPresentsIgnoreTheView) {
    const uint32_t source = Texture();
    const uint32_t destination = Texture();
    device->SetRenderTargets(Set(source));
    Clear(kGreen);
    device->SetRenderTargets(Set(destination));
    Clear(kBlack);
    device->SetViewport(0, 0, 2, 2);
    device->CopyTexture(source, destination, kSide, kSide);
    EXPECT_EQ(Floats(destination), All(kGreen));
    std::vector<uint8_t> texels, window;
    for (int32_t i = 0; i < kSide * kSide; ++i) texels.insert(texels.end(), {0, 0, 255, 255});
    const uint32_t shown = Texture(6);
    device->UploadTexture(shown, 0, 0, 0, kSide, kSide, 6, texels.data(), texels.size());
    device->PresentTexture(shown, kSide, kSide);
    int32_t w = 0, h = 0;
    EXPECT_EQ(device->ReadBackBuffer(&w, &h), texels);
    EXPECT_EQ(device->TakeError(), 0u);
}

// The device's limits: a texture side of at most 16,384 that the driver takes; a swap interval
// below 0 is taken as 0. And the driver's version and context it reports.
TEST_P(GpuPipeline, TheDeviceKeepsToTheDriversLimits) {
    EXPECT_GT(device->MaxTextureSize(), 0);
    EXPECT_LE(device->MaxTextureSize(), 16384);
    const uint32_t widest = device->CreateTexture2D(device->MaxTextureSize(), 1, 1, 12);
    EXPECT_NE(widest, 0u);
    EXPECT_EQ(device->TakeError(), 0u);
    device->DeleteTexture(widest);
    // A new device does not wait for the display; (the off-screen driver takes 0 and 1, and
    // refuses -1, adaptive swaps).
    EXPECT_EQ(device->SwapInterval(), 0);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    ASSERT_TRUE(device->SetSwapInterval(1));
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);
    EXPECT_EQ(device->SwapInterval(), 1);
    ASSERT_TRUE(device->SetSwapInterval(-1));
    EXPECT_EQ(device->SwapInterval(), 0);
    int32_t w = 0, h = 0;
    device->DrawableSize(&w, &h);
    EXPECT_EQ(w, kSide);
    EXPECT_EQ(h, kSide);
    // The version is the driver's own ("4.5 (Core Profile) Mesa ..."), the context the current one.
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    ASSERT_NE(getString, nullptr);
    const std::string version = reinterpret_cast<const char*>(getString(0x1F02));  // GL_VERSION
    EXPECT_EQ(version.substr(0, version.find(' ')),
              std::to_string(device->MajorVersion()) + "." + std::to_string(device->MinorVersion()));
    EXPECT_NE(device->NativeContext(), nullptr);
    EXPECT_EQ(device->NativeContext(), SDL_GL_GetCurrentContext());
}

}  // namespace gpu_pipeline_test
