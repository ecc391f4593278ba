// With no device (-headless): setters store, draws do nothing, read-backs give null.
#include <gtest/gtest.h>

#include <cstring>

#include "render/batcher.h"
#include "render/graphics.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/vertex_format.h"

namespace {

TEST(Headless, SettersStoreDrawsDoNothingReadsGiveNull) {
    ASSERT_EQ(Graphics_Device(), nullptr);
    g_RenderStateManager.Reset();
    g_RenderStateManager.SetRenderState(RS_CULLMODE, 2);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_CULLMODE), 2u);

    Graphics::FlushBatch();
    const int32_t draws = VertexBuilder_Stats().draws;
    void* v = Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_POS_COLOUR, 6);
    ASSERT_NE(v, nullptr);
    std::memset(v, 0, 6 * 16);
    Graphics::FlushBatch();
    EXPECT_EQ(VertexBuilder_Stats().draws, draws);
    EXPECT_FALSE(g_RenderStateManager.Pending());

    Graphics::Texture* t = Graphics::CreateTexture(4, 4, 0, 0, 6);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->cpu, nullptr);
    Graphics::PrefetchTexture(t);
    EXPECT_EQ(t->gpu, nullptr);
    EXPECT_EQ(Graphics::ReadTextureRect(t, 0, 0, 4, 4), nullptr);
    Graphics::Clear(0xFFFFFFFFu, 1.0f, 0, 3);
    Graphics::SetTexture(0, t);
    EXPECT_EQ(g_RenderStateManager.GetStageTexture(0), t);
    Graphics::FreeTexture(t);
    EXPECT_EQ(g_RenderStateManager.GetStageTexture(0), nullptr);

    // Without a device the surface formats answer from the fixed list.
    EXPECT_TRUE(Graphics::SurfaceFormatSupported(6));
    EXPECT_FALSE(Graphics::SurfaceFormatSupported(11));
    g_RenderStateManager.Reset();
}

// A staging block grown by a narrow format holds fewer vertices of a wider one: every
// reservation of the wider batch stays inside the block.
TEST(Headless, ReservationsStayInsideTheStagingBlockAfterTheFormatWidens) {
    ASSERT_EQ(Graphics_Device(), nullptr);
    Graphics::FlushBatch();
    std::memset(Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_POS_COLOUR, 30000), 0, 30000 * 16);
    Graphics::FlushBatch();
    const int32_t stride = VertexFormat_Stride(VERTEX_TEX_COLOUR_POS);
    for (int32_t i = 0; i < 30000 / 6; ++i) {
        auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 6));
        const uint8_t* block = Graphics::g_PendingBatch.staging;
        ASSERT_LE(v + 6 * stride, block + VertexBuilder_StagingBytes()) << "reservation " << i;
        std::memset(v, 0, static_cast<size_t>(6 * stride));
    }
    Graphics::FlushBatch();
}

}  // namespace
