// Drawing pages and page entries: the vertices each member hands the batcher (positions, UVs,
// colours, orders), the crop and size fixes written back, rotation thresholds, alpha bytes, and
// exact pixel coverage on the real device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "render/batcher.h"
#include "render/display.h"
#include "render/draw_state.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "render/texture_page_draw.h"
#include "render/vertex_format.h"
#include "support/gpu_window.h"

namespace {

struct Vert {
    float u, v;
    uint32_t colour;
    float x, y;
};

// The last n vertices of the pending batch.
std::vector<Vert> Pending(int32_t n) {
    const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
    std::vector<Vert> out;
    for (int32_t i = b.count - n; i < b.count; ++i) {
        const uint8_t* p = b.staging + static_cast<size_t>(i) * 24;
        Vert v{};
        std::memcpy(&v.u, p, 4);
        std::memcpy(&v.v, p + 4, 4);
        std::memcpy(&v.colour, p + 8, 4);
        std::memcpy(&v.x, p + 12, 4);
        std::memcpy(&v.y, p + 16, 4);
        out.push_back(v);
    }
    return out;
}

class PageDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        Graphics::FlushBatch();
        std::vector<uint8_t> pixels(32 * 32 * 4, 0xFF);
        page = GR_Texture_AddFromData(32, 32, pixels.data(), static_cast<int32_t>(pixels.size()));
        ASSERT_GE(page, 0);
        entry.x = 8, entry.y = 4, entry.width = 4, entry.height = 4;
        entry.xOffset = 1, entry.yOffset = 2, entry.croppedWidth = 4, entry.croppedHeight = 4;
        entry.frameWidth = 6, entry.frameHeight = 8;
        entry.texturePage = static_cast<int16_t>(page);
    }
    void TearDown() override {
        Graphics::FlushBatch();
        GR_Texture_FreeAll();
    }
    int32_t page = -1;
    TPageEntry entry;
};

TEST_F(PageDrawTest, VertexOrdersAndUVs) {
    struct Expect {
        float x, y, u, v;
    };
    // Corners TL (101,52) TR (105,52) BR (105,56) BL (101,56); UVs 8/32..12/32, 4/32..8/32.
    const Expect tl{101, 52, 0.25f, 0.125f}, tr{105, 52, 0.375f, 0.125f}, br{105, 56, 0.375f, 0.25f},
        bl{101, 56, 0.25f, 0.25f};
    ASSERT_TRUE(GR_TPageEntry_Draw(&entry, 0, 0, 100, 50, 1, 1, 0, 0x0000FF, 1.0f));
    std::vector<Vert> v = Pending(6);
    const Expect draw[6] = {tl, tr, br, br, bl, tl};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].x, draw[i].x);
        EXPECT_FLOAT_EQ(v[i].y, draw[i].y);
        EXPECT_FLOAT_EQ(v[i].u, draw[i].u);
        EXPECT_FLOAT_EQ(v[i].v, draw[i].v);
        EXPECT_EQ(v[i].colour, 0xFF0000FFu);
    }
    // A part of the whole frame: the same rectangle, in the order TL, TR, BL, TR, BR, BL.
    ASSERT_TRUE(GR_TPageEntry_DrawPart(&entry, 0, 0, 6, 8, 100, 50, 1, 1, 0, 0xFFFFFF, 1.0f));
    v = Pending(6);
    const Expect part[6] = {tl, tr, bl, tr, br, bl};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].x, part[i].x);
        EXPECT_FLOAT_EQ(v[i].y, part[i].y);
        EXPECT_FLOAT_EQ(v[i].u, part[i].u);
        EXPECT_FLOAT_EQ(v[i].v, part[i].v);
    }
    // Turned a quarter anticlockwise: the trimmed column on the left moves the corner one pixel
    // along the part's x axis (up the screen), the two trimmed rows two along its y axis (right).
    ASSERT_TRUE(GR_TPageEntry_DrawPart(&entry, 0, 0, 6, 8, 100, 50, 1, 1, 1.5707964f, 0xFFFFFF, 1.0f));
    v = Pending(6);
    EXPECT_NEAR(v[0].x, 102, 1e-4f);
    EXPECT_NEAR(v[0].y, 49, 1e-4f);
    // The whole page with its origin: (-4,-4) .. (28,28) about (10,10), UVs 0..1.
    ASSERT_TRUE(GR_Texture_Draw(page, 4, 4, 10, 10, 1, 1, 0, 0xFFFFFF, 0.5f));
    v = Pending(6);
    EXPECT_FLOAT_EQ(v[0].x, 6);
    EXPECT_FLOAT_EQ(v[2].x, 38);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    EXPECT_EQ(v[0].colour >> 24, 127u);  // 127.5 truncated
}

TEST_F(PageDrawTest, FixesWrittenBackAndEmptyParts) {
    entry.croppedWidth = 0;
    ASSERT_TRUE(GR_TPageEntry_Draw(&entry, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f));
    EXPECT_EQ(entry.croppedWidth, 1);
    std::vector<Vert> v = Pending(6);
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 1.0f);

    GR_Texture_Lookup(page)->width = 0;
    ASSERT_TRUE(GR_Texture_Draw(page, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f));
    const TexturePage* record = GR_Texture_Lookup(page);
    EXPECT_EQ(record->width, 8);
    EXPECT_EQ(record->height, 8);
    EXPECT_FLOAT_EQ(record->inverseTextureWidth, 0.125f);
    v = Pending(6);
    EXPECT_FLOAT_EQ(v[2].x, 8.0f);

    // A part wholly inside the cropped-away border: nothing drawn, success.
    const int32_t before = Graphics::g_PendingBatch.count;
    EXPECT_TRUE(GR_TPageEntry_DrawPart(&entry, 0, 0, 1, 2, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f));
    EXPECT_TRUE(GR_TPageEntry_DrawGeneral(&entry, 0, 0, 6, 2, 0, 0, 1, 1, 0, 1, 2, 3, 4, 1.0f));
    EXPECT_EQ(Graphics::g_PendingBatch.count, before);
    // No page: false.
    EXPECT_FALSE(GR_TPageEntry_Draw(nullptr, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_FALSE(GR_Texture_Draw(page + 50, 0, 0, 0, 0, 1, 1, 0, 0, 1));
}

TEST_F(PageDrawTest, RotationThresholdsAndAlphaBytes) {
    ASSERT_TRUE(GR_TPageEntry_Draw(&entry, 0, 0, 0, 0, 10, 10, 0.0005f, 0xFFFFFF, 1.0f));
    std::vector<Vert> v = Pending(6);
    EXPECT_FLOAT_EQ(v[0].y, v[1].y);  // Draw: not rotated
    ASSERT_TRUE(GR_Texture_DrawGeneral(page, 0, 0, 32, 32, 0, 0, 10, 10, 0.0005f, 1, 2, 3, 4, 1.0f));
    v = Pending(6);
    EXPECT_NE(v[0].y, v[1].y);  // General: rotated
    EXPECT_EQ(v[0].colour, 0xFF000001u);
    EXPECT_EQ(v[2].colour, 0xFF000003u);
    EXPECT_EQ(v[4].colour, 0xFF000004u);

    struct Case {
        float alpha;
        uint32_t truncated, rounded;
    } const cases[] = {{256.0f / 255.0f, 255, 255}, {0.5f, 127, 128}, {-0.2f, 0, 0}, {3.0f, 255, 255}, {1.0f, 255, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(GR_AlphaByteTruncated(c.alpha), c.truncated) << c.alpha;
        EXPECT_EQ(GR_AlphaByteRounded(c.alpha), c.rounded) << c.alpha;
    }
}

// On the device: a 4 x 4 entry at (10,10) with origin (2,2) covers pixels 8-11 exactly; cropped
// to 2 x 2 at offset (1,1) it covers 9-10.
// What the drawing state gives every member: each vertex at the draw depth; the members that take
// their colours from it carry the corner ids (TL none, TR red's low bit, BR blue's, BL both, on
// the vertices TL, TR, BR, BR, BL, TL of the batch) and the plain draws take the draw alpha.
TEST_F(PageDrawTest, DrawDepthCornerIdsAndTheDrawAlpha) {
    struct Member {
        const char* name;
        std::function<bool()> draw;
        bool cornerIds;  // its colours come from the drawing state
        uint32_t alpha;  // its alpha byte with a draw alpha of 0.5 and an argument alpha of 1
    };
    const Member kMembers[] = {
        {"entry draw", [&] { return GR_TPageEntry_Draw(&entry, 0, 0, 10, 10, 1, 1, 0, 0x404040, 1.0f); }, true, 255},
        {"entry part", [&] { return GR_TPageEntry_DrawPart(&entry, 0, 0, 4, 4, 10, 10, 1, 1, 0, 0x404040, 1.0f); },
         true, 255},
        {"entry four points",
         [&] { return GR_TPageEntry_DrawPos(&entry, 0, 0, 4, 0, 4, 4, 0, 4, 0x404040, 1.0f); }, true, 255},
        {"entry general",
         [&] {
             return GR_TPageEntry_DrawGeneral(&entry, 0, 0, 4, 4, 10, 10, 1, 1, 0, 0x404040, 0x404040, 0x404040,
                                              0x404040, 1.0f);
         },
         true, 255},
        {"entry simple", [&] { return GR_TPageEntry_DrawSimple(&entry, 10, 10); }, true, 127},
        {"page simple", [&] { return GR_Texture_DrawSimple(page, 10, 10); }, true, 127},
        {"page draw", [&] { return GR_Texture_Draw(page, 0, 0, 10, 10, 1, 1, 0, 0x404040, 1.0f); }, false, 255},
        {"page part", [&] { return GR_Texture_DrawPart(page, 0, 0, 4, 4, 10, 10, 1, 1, 0, 0x404040, 1.0f); }, false,
         255},
        {"page general",
         [&] {
             return GR_Texture_DrawGeneral(page, 0, 0, 4, 4, 10, 10, 1, 1, 0, 0x404040, 0x404040, 0x404040, 0x404040,
                                           1.0f);
         },
         false, 255},
    };
    const uint32_t kCornerBits[6] = {0, 1, 0x10000u, 0x10000u, 0x10001u, 0};
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        SetDrawDepth(250.0f);
        GR_Draw_SetAlpha(0.5f);
        Draw_Switches().cornerId = true;
        Graphics::FlushBatch();
        ASSERT_TRUE(m.draw());
        const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
        ASSERT_EQ(b.count, 6);
        for (int32_t i = 0; i < 6; ++i) {
            const uint8_t* p = b.staging + static_cast<size_t>(i) * 24;
            uint32_t colour;
            float z;
            std::memcpy(&colour, p + 8, 4);
            std::memcpy(&z, p + 20, 4);
            EXPECT_EQ(z, 250.0f) << i;
            EXPECT_EQ(colour >> 24, m.alpha) << i;
            EXPECT_EQ(colour & 0x10001u, m.cornerIds ? kCornerBits[i] : 0u) << i;
        }
        Draw_Switches().cornerId = false;
        DrawState_Reset();
        Graphics::FlushBatch();
    }
}

TEST(PageDrawPixels, EntriesCoverExactlyTheirPixels) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 32, 32)) GTEST_SKIP() << error;
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    g_RenderStateManager.SetInterpolation(false);
    std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
    const int32_t page = GR_Texture_AddFromData(4, 4, pixels.data(), static_cast<int32_t>(pixels.size()));
    TPageEntry full{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)};
    TPageEntry cropped{0, 0, 2, 2, 1, 1, 2, 2, 4, 4, static_cast<int16_t>(page)};
    struct Case {
        TPageEntry* entry;
        int first, last;
    } const cases[] = {{&full, 8, 11}, {&cropped, 9, 10}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Start_Frame());
        Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
        ASSERT_TRUE(GR_TPageEntry_Draw(c.entry, 2, 2, 10, 10, 1, 1, 0, 0xFFFFFF, 1.0f));
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 32, 32);
        ASSERT_NE(px, nullptr);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= c.first && x <= c.last && y >= c.first && y <= c.last;
                ASSERT_EQ(px[(y * 32 + x) * 4], inside ? 255 : 0) << x << "," << y;
            }
        std::free(px);
    }
    GR_Texture_FreeAll();
}

// A long batch (2,000 overlapping half-transparent 8 x 8 sprites, 12,000 vertices) leaves the
// pixels of its triangles: software GL may draw it in runs whose quads become rectangles, which
// only happens where that changes no pixel. The reference frame is the same batch after one
// triangle off the screen, which leaves no six vertices in a row that make one quad.
TEST(PageDrawPixels, LongBatchesLeaveThePixelsOfTheirTriangles) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 96, 64)) GTEST_SKIP() << error;
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13 + 7);
    const int32_t page = GR_Texture_AddFromData(16, 16, pixels.data(), static_cast<int32_t>(pixels.size()));
    TPageEntry entry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, static_cast<int16_t>(page)};
    struct Case {
        const char* name;
        float offset, xScale, yScale;
        bool interpolate;
    } const cases[] = {
        {"whole pixels", 0.0f, 1, 1, false},      {"fractions", 0.3f, 1, 1, false},
        {"mirrored", 0.0f, -1, 1, false},         {"half pixels", 0.5f, 1, 1, false},
        {"scaled", 0.0f, 1.5f, 0.75f, false},     {"interpolated", 0.0f, 1, 1, true},
        {"edges a hair before the pixel centres", 0.5f - 1.0f / 16384, 1, 1, false},
        {"edges a hair past the pixel centres", 0.5f + 1.0f / 16384, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_RenderStateManager.SetInterpolation(c.interpolate);
        auto frame = [&](bool extraTriangle) {
            EXPECT_TRUE(Start_Frame());
            Graphics::Clear(0xFF204060u, 1.0f, 0, 3);
            if (extraTriangle) {
                auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, GR_Texture_Get(page)->texture,
                                                                     VERTEX_TEX_COLOUR_POS, 3));
                const float corners[3][2] = {{-50, -50}, {-40, -50}, {-50, -40}};
                for (int k = 0; k < 3; ++k) {
                    const float f[5] = {0, 0, corners[k][0], corners[k][1], 0};
                    const uint32_t white = 0xFFFFFFFFu;
                    std::memcpy(v + k * 24, f, 8);
                    std::memcpy(v + k * 24 + 8, &white, 4);
                    std::memcpy(v + k * 24 + 12, f + 2, 12);
                }
            }
            for (int32_t i = 0; i < 2000; ++i) {
                entry.x = static_cast<int16_t>((i % 3) * 4);
                const uint32_t colour = i % 5 == 0 ? 0xFFFFFFu : static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
                EXPECT_TRUE(GR_TPageEntry_Draw(&entry, 0, 0, static_cast<float>((i * 7) % 90) + c.offset,
                                               static_cast<float>((i * 11) % 58) + c.offset, c.xScale, c.yScale, 0,
                                               colour, 0.5f));
            }
            EXPECT_TRUE(End_Frame(false));
            uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 96, 64);
            std::vector<uint8_t> out(px, px + 96 * 64 * 4);
            std::free(px);
            return out;
        };
        const std::vector<uint8_t> drawn = frame(false), triangles = frame(true);
        ASSERT_EQ(drawn.size(), triangles.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            ASSERT_EQ(drawn[i], triangles[i]) << "pixel " << i / 4 % 96 << "," << i / 4 / 96 << " channel " << i % 4;
    }
    g_RenderStateManager.SetInterpolation(false);
    GR_Texture_FreeAll();
}

}  // namespace

namespace {

// Tiles of a 32 x 32 page at scale 0.5 (16 x 16) from x = 21 over the region 0..40: the first
// column starts at 21 mod 16 - 16 = -11, then 5, 21, 37; one row at y = 3 when not tiled down.
TEST_F(PageDrawTest, TiledPagesCoverTheRegion) {
    ASSERT_TRUE(GR_Texture_DrawTiled(page, 0, 0, 21.4f, 3, 0.5f, 0.5f, true, false, 0, 0, 40, 40, 0x00FF00, 0.5f));
    EXPECT_EQ(Graphics::g_PendingBatch.kind, PR_TRIANGLEFAN);
    // Each fan is its own batch: the last one is pending.
    const std::vector<Vert> v = Pending(4);
    EXPECT_FLOAT_EQ(v[0].x, 37);
    EXPECT_FLOAT_EQ(v[0].y, 3);
    EXPECT_FLOAT_EQ(v[2].x, 53);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    EXPECT_EQ(v[0].colour, 0x8000FF00u);  // 127.5 rounded
    // A region 4 wide holds only the first column.
    ASSERT_TRUE(GR_Texture_DrawTiled(page, 0, 0, 21.4f, 3, 0.5f, 0.5f, true, false, 0, 0, 4, 40, 0x00FF00, 0.5f));
    EXPECT_FLOAT_EQ(Pending(4)[0].x, -11);
    EXPECT_FALSE(GR_Texture_DrawTiled(page, 0, 0, 0, 0, 0.0f, 1, true, true, 0, 0, 40, 40, 0, 1));
    EXPECT_FALSE(GR_Texture_DrawTiled(page + 40, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 40, 40, 0, 1));
}

}  // namespace

namespace {

// The frame (6 x 8, its 4 x 4 image at (1,2)) tiled over the view area 0..40: from x = 3, the
// first column starts at fmod(3, 6) - 6 = -3 and 9 columns are drawn; from y = 5, 7 rows from -3.
TEST_F(PageDrawTest, TiledEntriesCoverTheViewArea) {
    GR_D3D_SetViewArea(0, 0, 40, 40, 0);
    Graphics::FlushBatch();
    ASSERT_TRUE(GR_TPageEntry_DrawTiled(&entry, 0, 0, 3, 5, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1.0f));
    ASSERT_EQ(Graphics::g_PendingBatch.count, 9 * 7 * 6);
    const std::vector<Vert> v = Pending(9 * 7 * 6);
    // BL, TL, TR, TR, BR, BL of the first tile.
    EXPECT_FLOAT_EQ(v[0].x, -2);
    EXPECT_FLOAT_EQ(v[0].y, 3);
    EXPECT_FLOAT_EQ(v[1].y, -1);
    EXPECT_FLOAT_EQ(v[2].x, 2);
    EXPECT_FLOAT_EQ(v[0].v, 0.25f);
    EXPECT_FLOAT_EQ(v[1].v, 0.125f);
    // The last tile: column 8, row 6.
    EXPECT_FLOAT_EQ(v.back().x, -3 + 8 * 6 + 1);
    EXPECT_FLOAT_EQ(v.back().y, -3 + 6 * 8 + 2 + 4);

    Graphics::FlushBatch();
    ASSERT_TRUE(GR_TPageEntry_DrawTiled(&entry, 0, 0, 3, 5, 1, 1, false, false, 0, 0, 0, 0, 0xFFFFFF, 1.0f));
    EXPECT_EQ(Graphics::g_PendingBatch.count, 6);  // one copy
    EXPECT_FALSE(GR_TPageEntry_DrawTiled(&entry, 0, 0, 3, 5, 0.00001f, 1, true, true, 0, 0, 0, 0, 0, 1.0f));
    EXPECT_FALSE(GR_TPageEntry_DrawTiled(nullptr, 0, 0, 3, 5, 1, 1, true, true, 0, 0, 0, 0, 0, 1.0f));
}

}  // namespace
