// The render-state store, the state block it feeds and the fixed-function constant blocks, with
// no device: setters store, nothing is drawn.
#include <gtest/gtest.h>

#include <cstring>

#include "render/graphics.h"
#include "render/lights.h"
#include "render/render_state.h"
#include "render/state_block.h"
#include "runtime/console.h"
#include "support/capture_console.h"

namespace {

// Starts each test from a store whose current and applied values agree: Reset leaves every word to
// be sent and the Flush after it sends them, so a test sees only the dirt it makes itself. The
// capture console goes in first, so whatever the store logs lands in m_log, where tests can
// compare it exactly.
class RenderStates : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_DebugConsole;
        g_DebugConsole = &m_log;
        m_store.Reset();
        m_store.Flush();
        g_NewFormatGame = true;
    }
    // The global pointer has to go back before m_log dies with the fixture, or it would point at a
    // destroyed console.
    void TearDown() override { g_DebugConsole = m_saved; }

    RenderStateManager m_store;
    testsupport::CaptureConsole m_log;
    tagIConsole* m_saved = nullptr;
};

// Dirtiness is a comparison, not a record of calls: cull mode goes 0, 2, 0 and ends clean, so
// FlushDirty has 0 words to send.
TEST_F(RenderStates, DirtyExactlyWhileCurrentDiffersFromApplied) {
    EXPECT_FALSE(m_store.Pending());
    m_store.SetRenderState(RS_CULLMODE, 2);
    EXPECT_TRUE(m_store.RenderDirty(RS_CULLMODE));
    EXPECT_TRUE(m_store.Pending());
    m_store.SetRenderState(RS_CULLMODE, 0);  // back to the applied value
    EXPECT_FALSE(m_store.RenderDirty(RS_CULLMODE));
    EXPECT_FALSE(m_store.Pending());
    EXPECT_EQ(m_store.FlushDirty(), 0);

    // Sampler words on both sides of bit 64 keep their own bits.
    m_store.SetSamplerState(3, SS_ADDRESSU, 0);   // word 32
    // The two word numbers fit ten words a stage: 3 * 10 + 2 = 32 and 7 * 10 + 9 = 79.
    m_store.SetSamplerState(7, SS_MIPENABLE, 0);  // word 79
    EXPECT_TRUE(m_store.SamplerDirty(3, SS_ADDRESSU));
    EXPECT_TRUE(m_store.SamplerDirty(7, SS_MIPENABLE));
    // 1 is the applied value here, so this word turns clean while word 79 stays dirty; the flush
    // below therefore counts 1.
    m_store.SetSamplerState(3, SS_ADDRESSU, 1);
    EXPECT_FALSE(m_store.SamplerDirty(3, SS_ADDRESSU));
    EXPECT_TRUE(m_store.SamplerDirty(7, SS_MIPENABLE));
    EXPECT_TRUE(m_store.Pending());
    EXPECT_EQ(m_store.FlushDirty(), 1);
    EXPECT_EQ(m_store.GetAppliedSamplerState(7, SS_MIPENABLE), 0u);
    // Stages run from 0 to 7. A write to stage 8 must not spill into other words, and reading it
    // gives 0, not the 5.
    m_store.SetSamplerState(8, 0, 5);  // ignored
    EXPECT_EQ(m_store.GetSamplerState(8, 0), 0u);
    EXPECT_EQ(m_store.GetRenderState(36), 0u);
}

// FlushDirty sends what differs and then has nothing left, while Flush sends the full set even
// when all is clean. Reset is called again here because SetUp has already flushed.
TEST_F(RenderStates, AfterResetTheFirstFlushSendsEverything) {
    m_store.Reset();
    EXPECT_EQ(m_store.FlushDirty(), RS_RENDER_COUNT + RS_SAMPLER_COUNT);
    EXPECT_EQ(m_store.FlushDirty(), 0);
    EXPECT_EQ(m_store.Flush(), RS_RENDER_COUNT + RS_SAMPLER_COUNT);
}

// Saves 0 to 30 in 31 pushes, then tries one more with 99 current. That push logs and leaves the
// depth at 31, so 99 never comes back: the 31 pops give 30 down to 0. A pop at depth 0 logs too
// and keeps the depth at 0.
TEST_F(RenderStates, TheStateStackHasThirtyTwoEntries) {
    for (int32_t i = 0; i < 31; ++i) {
        m_store.SetRenderState(RS_ALPHAREF, static_cast<uint32_t>(i));
        m_store.PushState();
    }
    EXPECT_EQ(m_store.Depth(), 31);
    EXPECT_EQ(m_log.Text(), "");
    m_store.SetRenderState(RS_ALPHAREF, 99);
    m_store.PushState();  // the 32nd
    EXPECT_EQ(m_log.Take(), "GPU state stack has run out of space\n");
    EXPECT_EQ(m_store.Depth(), 31);
    EXPECT_EQ(m_store.PeekPrevState(RS_ALPHAREF), 30u);
    // Pops restore the levels in order; the top entry was overwritten by the 32nd push.
    m_store.PopState(false);
    EXPECT_EQ(m_store.GetRenderState(RS_ALPHAREF), 30u);
    for (int32_t i = 29; i >= 0; --i) {
        m_store.PopState(false);
        EXPECT_EQ(m_store.GetRenderState(RS_ALPHAREF), static_cast<uint32_t>(i));
    }
    EXPECT_EQ(m_log.Text(), "");
    m_store.PopState(false);
    EXPECT_EQ(m_log.Take(), "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(m_store.Depth(), 0);
    EXPECT_EQ(m_store.PeekPrevState(RS_ALPHAREF), 0u);
    EXPECT_TRUE(m_log.Has("PeekPrevState() - state stack is empty"));
}

// Uses the global store because the GR_ functions take none and write to that one. A mode sets the
// colour and alpha factors alike, and the unlisted mode 9 gives the same 5 and 6 as mode 0.
TEST_F(RenderStates, BlendModesAndInterpolation) {
    struct Case {
        int32_t mode;
        uint32_t src, dst;
    };
    for (const Case& c : {Case{0, 5, 6}, Case{1, 5, 2}, Case{2, 5, 4}, Case{3, 1, 4}, Case{9, 5, 6}}) {
        // Clears the factors of the preceding case, so they can't make this one pass.
        g_RenderStateManager.Reset();
        GR_SetBlendMode(c.mode);
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_SRCBLEND), c.src) << c.mode;
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_SRCBLENDALPHA), c.src) << c.mode;
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_DESTBLEND), c.dst) << c.mode;
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_DESTBLENDALPHA), c.dst) << c.mode;
    }
    g_RenderStateManager.SetInterpolation(false);
    EXPECT_FALSE(GR_GetInterpolation());
    // Stage 7 is the last one, so the switch has to reach beyond stage 0.
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(7, SS_MINFILTER), 0u);
    g_RenderStateManager.Reset();
    EXPECT_TRUE(GR_GetInterpolation());
}

// Alpha factors need their own translation: number 3 is source colour in the colour equation but
// source alpha in the alpha one, and 10 splits the same way. Comparison numbers outside the list
// fall back to Always.
TEST(StateBlock, EngineNumbersInDeviceTerms) {
    EXPECT_EQ(StateBlock_ColourFactor(3), GpuBlend::SrcColor);
    EXPECT_EQ(StateBlock_AlphaFactor(3), GpuBlend::SrcAlpha);
    EXPECT_EQ(StateBlock_ColourFactor(10), GpuBlend::InvDestColor);
    EXPECT_EQ(StateBlock_AlphaFactor(10), GpuBlend::InvDestAlpha);
    EXPECT_EQ(StateBlock_ColourFactor(12), GpuBlend::Zero);
    EXPECT_EQ(StateBlock_ColourFactor(14), GpuBlend::BlendFactor);
    for (uint32_t z : {0u, 8u, 9u, 100u}) EXPECT_EQ(StateBlock_Compare(z), GpuCompare::Always) << z;
    EXPECT_EQ(StateBlock_Compare(4), GpuCompare::LessEqual);
    EXPECT_EQ(StateBlock_StencilOp(1), GpuStencilOp::Keep);
    EXPECT_EQ(StateBlock_StencilOp(7), GpuStencilOp::Incr);
    StateBlock_ApplyRenderState(RS_CULLMODE, 2);
    EXPECT_EQ(StateBlock_RasterDesc().cull, GpuCull::Back);
    StateBlock_ApplyRenderState(RS_FILLMODE, 2);
    EXPECT_TRUE(StateBlock_RasterDesc().wireframe);
    // The state block is shared by the whole process, so the fill mode and, below, the mip filter
    // are moved off the values tested here.
    StateBlock_ApplyRenderState(RS_FILLMODE, 3);
    StateBlock_ApplySamplerState(0, SS_MIPFILTER, 2);
    EXPECT_TRUE(StateBlock_SamplerDesc(0).anisotropic);
    StateBlock_ApplySamplerState(0, SS_MIPFILTER, 1);
}

// Every stencil operation number a script can set, and numbers outside the list.
TEST(StateBlock, StencilOperationsByNumber) {
    const struct {
        uint32_t value;
        GpuStencilOp op;
    } kOps[] = {{0, GpuStencilOp::Keep},    {1, GpuStencilOp::Keep},    {2, GpuStencilOp::Zero},
                {3, GpuStencilOp::Replace}, {4, GpuStencilOp::IncrSat}, {5, GpuStencilOp::DecrSat},
                {6, GpuStencilOp::Invert},  {7, GpuStencilOp::Incr},    {8, GpuStencilOp::Decr},
                {9, GpuStencilOp::Keep}};
    for (const auto& c : kOps) EXPECT_EQ(StateBlock_StencilOp(c.value), c.op) << c.value;
}

// With depth writes on and the test off, an older game ends up writing no depth, while a
// new-format game still does.
TEST(StateBlock, OlderGamesTieDepthWritesToDepthTests) {
    for (bool newFormat : {false, true}) {
        g_NewFormatGame = newFormat;
        StateBlock_ApplyRenderState(RS_ZWRITEENABLE, 1);
        StateBlock_ApplyRenderState(RS_ZTESTENABLE, 0);
        EXPECT_EQ(StateBlock_DepthDesc().depthWrite, newFormat);
        EXPECT_FALSE(StateBlock_DepthDesc().depthEnable);
    }
    g_NewFormatGame = true;
}

TEST(StateBlock, ConstantBlocksAsTheProgramsReadThem) {
    // State words are 32-bit integers, so fog distances travel as the bits of a float.
    StateBlock_ApplyRenderState(RS_FOGSTART, RS_FloatBits(100.0f));
    StateBlock_ApplyRenderState(RS_FOGEND, RS_FloatBits(100.0f));
    StateBlock_ApplyRenderState(RS_FOGENABLE, 1);
    uint8_t vm[16];
    StateBlock_BuildVertexMaterial(vm);
    float rcp;
    std::memcpy(&rcp, vm + 12, 4);
    // Bytes 12 to 15 hold 1 / (end - start). From 100 to 100 that would divide by zero, so 1 is
    // stored; from 100 to 200 it is 1 / 100 = 0.01.
    EXPECT_EQ(rcp, 1.0f);  // an empty range
    StateBlock_ApplyRenderState(RS_FOGEND, RS_FloatBits(200.0f));
    StateBlock_BuildVertexMaterial(vm);
    std::memcpy(&rcp, vm + 12, 4);
    EXPECT_FLOAT_EQ(rcp, 0.01f);

    // Red sits in the low byte, so 0x0000FF must come out as 1, 0 in f[1] and f[2].
    StateBlock_ApplyRenderState(RS_FOGCOLOR, 0x0000FF);
    StateBlock_ApplyRenderState(RS_ALPHATESTENABLE, 1);
    StateBlock_ApplyRenderState(RS_ALPHAREF, 255);
    uint8_t pm[32];
    StateBlock_BuildPixelMaterial(pm);
    float f[6];
    std::memcpy(f, pm, sizeof f);
    // Words 0 and 4 of the block are integer flags among floats, so they are copied out as
    // integers instead of being read through f.
    int32_t fog, test;
    std::memcpy(&fog, pm, 4);
    std::memcpy(&test, pm + 16, 4);
    EXPECT_EQ(fog, 1);
    EXPECT_EQ(f[1], 1.0f);  // red
    EXPECT_EQ(f[2], 0.0f);
    EXPECT_EQ(test, 1);
    EXPECT_EQ(f[5], 1.0f);  // reference / 255
    StateBlock_ApplyRenderState(RS_FOGENABLE, 0);
    StateBlock_ApplyRenderState(RS_ALPHATESTENABLE, 0);

    // Lights: an enabled light fills its own kind's entry; everything else is (0,1,0,1) unlit.
    Lights_Reset();
    GR_Light_SetPoint(2, 10.0f, 20.0f, 30.0f, 100.0f, 0xFF0000FF);
    GR_Light_Enable(2, 1);
    // 132 floats: 4 of ambient, then 8 directional and 8 point entries of 8 floats each. Light 2
    // thus has its directional entry at 4 + 16 = 20 and its point entry at 4 + 64 + 16 = 84.
    float l[132];
    StateBlock_BuildLighting(l);
    const float* point = l + 4 + 64 + 2 * 8;
    const float* dir = l + 4 + 2 * 8;
    EXPECT_EQ(point[0], 10.0f);
    EXPECT_EQ(point[3], 100.0f);
    EXPECT_EQ(point[4], 1.0f);
    EXPECT_EQ(dir[1], 1.0f);
    // Light 2 is a point light, so its directional entry stays black although the light is
    // enabled.
    EXPECT_EQ(dir[4], 0.0f);
    EXPECT_EQ(l[3], 1.0f);  // ambient alpha; black until defined
    EXPECT_EQ(l[0], 0.0f);
    Lights_Reset();
}

}  // namespace
