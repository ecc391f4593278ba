// The renderer on the real OpenGL device (Mesa off-screen): orientation, the batcher, the fixed
// pipeline, textures, stages and targets, read-back. Everything draws into a 64 x 64 target and
// reads it back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "render/batcher.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/image_decode.h"
#include "render/lights.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/state_block.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/vertex_format.h"
#include "runtime/console.h"
#include "runtime/services.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"

namespace {

using Graphics::Texture;

// Side of the square target. A clip coordinate c falls on column (c + 1) * 32, so clip 0 lies
// between pixels 31 and 32, and the tests sample well inside the halves except where the edge
// itself is under test.
constexpr int32_t kSize = 64;

// Channels widened to int, so EXPECT_NEAR can form signed differences and failures print as
// numbers instead of characters.
struct Rgba {
    int r, g, b, a;
};

// The message box service is a plain function pointer without user data, so the captured texts
// have to live outside the fixture. SetUp empties the list for each test.
std::vector<std::string> s_boxes;
void CaptureBox(const char* text) {
    s_boxes.emplace_back(text);
}

// Every case runs on a device with clip control and on one without (the path of drivers that
// lack it: the programs flip y, remap depth and swap the front face).
class GpuTest : public ::testing::TestWithParam<bool> {
protected:
    // Replaces the shared window. The clip control switch must be set before the device is opened,
    // and it goes back to true straight afterwards so that devices opened elsewhere are not
    // affected. A failure is only recorded here, and SetUp reports it.
    static void Open(bool clipControl) {
        delete s_window;
        GpuDevice::AllowClipControl(clipControl);
        s_window = new testsupport::GpuWindow();
        std::string error;
        s_open = s_window->Open(&error);
        GpuDevice::AllowClipControl(true);
        if (!s_open) s_error = error;
        s_clipControl = clipControl;
    }
    static void TearDownTestSuite() {
        delete s_window;
        // Clearing the pointer makes the next SetUp open a window again if the suite is run more
        // than once in one process.
        s_window = nullptr;
    }

    void SetUp() override {
        // The window is shared between tests and reopened only when the parameter differs from the
        // one it was opened for. After a failed attempt s_window stays set, so the same failure is
        // reported from s_error without another try.
        if (!s_window || s_clipControl != GetParam()) Open(GetParam());
        ASSERT_TRUE(s_open) << s_error;
        // Confirms that the request took effect. Without this check both halves of the suite could
        // run the same path unnoticed.
        ASSERT_EQ(s_window->Device()->HasClipControl(), GetParam());
        m_savedDebug = g_DebugConsole;
        g_DebugConsole = &m_log;
        m_savedBox = Runtime_Services().messageBox;
        Runtime_Services().messageBox = CaptureBox;
        s_boxes.clear();
        g_RenderStateManager.Reset();
        Lights_Reset();
        g_NewFormatGame = true;
        g_TextureGlobalScale = 1;
        // Vertices still pending from earlier work are drawn now, before the target changes, so
        // they cannot land in this test's picture.
        Graphics::FlushBatch();
        // Format 6 reads back as four bytes per pixel in the order red, green, blue, alpha, which
        // At depends on. The depth buffer is there for the depth tests.
        m_target = Graphics::CreateTexture(kSize, kSize, 0, TEXCREATE_RENDER_TARGET | TEXCREATE_DEPTH, 6);
        Graphics::SetRenderTarget(0, m_target);
        GR_D3D_SetViewPort(0, 0, kSize, kSize);
        float identity[16];
        Matrix_Identity(identity);
        // With world, view and projection all identity, vertex positions are clip coordinates and
        // z is the depth, which is what lets the tests place their quads directly.
        for (int32_t i = 0; i < 3; ++i) Graphics::SetMatrix(i, identity);
        // Plain drawing: no blending unless a test asks, point sampling.
        g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 0);
        g_RenderStateManager.SetInterpolation(false);
        Graphics::FlushBatch();
    }

    void TearDown() override {
        // When the device could not be opened, SetUp stopped before saving the console and message
        // box pointers. Going on would put nulls into the globals.
        if (!s_open) return;
        Graphics::FlushBatch();
        while (Graphics::RenderTargetTop() > 0) Graphics::PopRenderTargets();
        // The stack is emptied and the target unbound before anything is freed, because
        // FreeTexture refuses a texture that is in use as a target.
        Graphics::SetRenderTarget(0, nullptr);
        Graphics::FreeTexture(m_target);
        for (Texture* t : m_textures) Graphics::FreeTexture(t);
        g_DebugConsole = m_savedDebug;
        Runtime_Services().messageBox = m_savedBox;
    }

    // Returns the whole target, four bytes per pixel, top row first. Tests call it right after
    // drawing without a flush and rely on the read to include the pending batch. The block that
    // ReadTextureRect returns is the caller's to free, hence the copy into a vector.
    std::vector<uint8_t> Read() {
        uint8_t* p = Graphics::ReadTextureRect(m_target, 0, 0, kSize, kSize);
        EXPECT_NE(p, nullptr);
        std::vector<uint8_t> out;
        if (p) out.assign(p, p + kSize * kSize * 4);
        std::free(p);
        return out;
    }
    static Rgba At(const std::vector<uint8_t>& px, int x, int y) {
        // Rows follow each other without padding. Pixel (40, 31), for example, starts at byte (31
        // * 64 + 40) * 4 = 8096.
        const uint8_t* p = px.data() + (static_cast<size_t>(y) * kSize + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // The colour holds red in its lowest byte and alpha in its highest. The last argument is a
    // mask: 1 clears colour alone and 3 clears colour and depth.
    static void Clear(uint32_t abgr) { Graphics::Clear(abgr, 1.0f, 0, 3); }

    // An untextured quad (two triangles) over clip x0..x1, y0..y1 at depth z.
    static void Quad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.0f) {
        // A vertex of this format is 16 bytes: three position floats, then the packed colour at
        // offset 12. The reservation may be joined to the pending batch, so the draw itself
        // happens later.
        auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_POS_COLOUR, 6));
        // Both triangles run clockwise on screen, top-left, top-right, bottom-right and then
        // bottom-right, bottom-left, top-left, so cull mode 2 keeps them.
        const float c[6][2] = {{x0, y1}, {x1, y1}, {x1, y0}, {x1, y0}, {x0, y0}, {x0, y1}};
        for (int i = 0; i < 6; ++i) {
            const float xyz[3] = {c[i][0], c[i][1], z};
            std::memcpy(v + i * 16, xyz, 12);
            std::memcpy(v + i * 16 + 12, &colour, 4);
        }
    }
    // A textured quad over the whole target, u and v 0..1 from the top-left corner.
    static void TexturedQuad(Texture* t, uint32_t colour = 0xFFFFFFFFu) {
        // This format is 24 bytes with the texture coordinate first: u and v at 0, the colour at
        // 8, the position at 12. Passing a null texture is allowed and samples white.
        auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, t, VERTEX_TEX_COLOUR_POS, 6));
        // Each row is clip x, clip y, u, v. Clip y 1 goes with v 0, so the first row of the
        // texture ends up at the top of the target.
        const float c[6][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {1, -1, 1, 1}, {-1, -1, 0, 1}, {-1, 1, 0, 0}};
        for (int i = 0; i < 6; ++i) {
            const float uv[2] = {c[i][2], c[i][3]};
            const float xyz[3] = {c[i][0], c[i][1], 0.0f};
            std::memcpy(v + i * 24, uv, 8);
            std::memcpy(v + i * 24 + 8, &colour, 4);
            std::memcpy(v + i * 24 + 12, xyz, 12);
        }
    }
    // Hands the texture over to TearDown and returns it, so creation and registration fit in one
    // expression. TearDown also runs after a failed ASSERT, so an early exit does not leak the
    // texture.
    Texture* Keep(Texture* t) {
        m_textures.push_back(t);
        return t;
    }

    // Static because opening a window and device is shared work. s_clipControl records which kind
    // the window was opened for, and SetUp compares it with the current parameter.
    static testsupport::GpuWindow* s_window;
    static bool s_open;
    static bool s_clipControl;
    static std::string s_error;
    testsupport::CaptureConsole m_log;
    tagIConsole* m_savedDebug = nullptr;
    void (*m_savedBox)(const char*) = nullptr;
    Texture* m_target = nullptr;
    std::vector<Texture*> m_textures;
};

testsupport::GpuWindow* GpuTest::s_window = nullptr;
bool GpuTest::s_open = false;
bool GpuTest::s_clipControl = false;
std::string GpuTest::s_error;

TEST_P(GpuTest, TargetsKeepRowZeroOnTop) {
    // Red 0x11, green 0x22 and blue 0x33 all differ, so a swapped channel order would show as well
    // as a pixel the clear missed.
    Clear(0xFF332211u);
    std::vector<uint8_t> px = Read();
    for (int y : {0, 31, 63})
        for (int x : {0, 40, 63}) {
            const Rgba c = At(px, x, y);
            EXPECT_EQ(c.r, 0x11);
            EXPECT_EQ(c.g, 0x22);
            EXPECT_EQ(c.b, 0x33);
            EXPECT_EQ(c.a, 0xFF);
        }
    // Clip y 0..1 is the upper half.
    Clear(0xFF000000u);
    Quad(-1, 0, 1, 1, 0xFF0000FFu);
    px = Read();
    // Rows 0 to 31 must be red and 32 to 63 black. Checking each row catches a flipped image and
    // also an edge that is off by one row.
    for (int y = 0; y < kSize; ++y) EXPECT_EQ(At(px, 20, y).r, y < 32 ? 255 : 0) << "row " << y;

    // A texture whose top row is red samples red at v = 0.
    uint8_t pixels[4 * 4 * 4];
    // Pixels 0 to 3 are the first row in memory, so i < 4 colours just that row red and the other
    // twelve pixels green.
    for (int i = 0; i < 16; ++i) {
        const bool top = i < 4;
        pixels[i * 4 + 0] = top ? 255 : 0;
        pixels[i * 4 + 1] = top ? 0 : 255;
        pixels[i * 4 + 2] = 0;
        pixels[i * 4 + 3] = 255;
    }
    Texture* t = Keep(Graphics::CreateTextureFromPixels(pixels, sizeof pixels, 4, 4, nullptr, 6));
    TexturedQuad(t);
    px = Read();
    EXPECT_EQ(At(px, 10, 0).r, 255);
    // Four texture rows over 64 pixels give 16 pixels each, so the red row covers 0 to 15 and
    // green starts at exactly 16. This relies on the point sampling chosen in SetUp.
    EXPECT_EQ(At(px, 10, 15).r, 255);
    EXPECT_EQ(At(px, 10, 16).g, 255);
    EXPECT_EQ(At(px, 10, 63).g, 255);
}

TEST_P(GpuTest, CullModeTwoRemovesCounterClockwiseTriangles) {
    g_RenderStateManager.SetRenderState(RS_CULLMODE, 2);
    Clear(0xFF000000u);
    auto triangle = [](const float (*c)[2], uint32_t colour) {
        auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_POS_COLOUR, 3));
        for (int i = 0; i < 3; ++i) {
            const float xyz[3] = {c[i][0], c[i][1], 0.0f};
            std::memcpy(v + i * 16, xyz, 12);
            std::memcpy(v + i * 16 + 12, &colour, 4);
        }
    };
    // Upper-left triangle clockwise on screen (top-left, top-right, bottom-left).
    const float clockwise[3][2] = {{-1, 1}, {1, 1}, {-1, -1}};
    // Lower-right triangle counter-clockwise on screen (top-right, bottom-left, bottom-right).
    const float counter[3][2] = {{1, 1}, {-1, -1}, {1, -1}};
    // Both triangles go into the same batch, so the cull has to decide by winding for each
    // triangle. Pixel (5, 5) lies in the clockwise one and turns green; (58, 58) lies in the other
    // and keeps the cleared black.
    triangle(clockwise, 0xFF00FF00u);
    triangle(counter, 0xFF0000FFu);
    const std::vector<uint8_t> px = Read();
    EXPECT_EQ(At(px, 5, 5).g, 255);
    EXPECT_EQ(At(px, 58, 58).r, 0);
}

TEST_P(GpuTest, SameTextureQuadsAreOneDraw) {
    Clear(0xFF000000u);
    // The staging buffer grows to hold a batch that overflowed it; make room first.
    Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_POS_COLOUR, 64);
    // Giving back all 64 vertices leaves nothing to draw and keeps just the enlarged buffer.
    // Otherwise an overflow between the two quads below could split them into two draws.
    Graphics::ReturnVerts(64);
    Graphics::FlushBatch();
    BatchStats& stats = VertexBuilder_Stats();
    // The counters run on across tests, so the checks work with differences from these starting
    // values.
    const int32_t draws = stats.draws, vertices = stats.verticesThisFrame;
    // Same primitive, no texture and the same format, so the second quad joins the first: one draw
    // with 6 + 6 = 12 vertices.
    Quad(-1, -1, 0, 0, 0xFF0000FFu);
    Quad(0, 0, 1, 1, 0xFF0000FFu);
    Graphics::FlushBatch();
    EXPECT_EQ(stats.draws - draws, 1);
    EXPECT_EQ(stats.verticesThisFrame - vertices, 12);
    // Strips never merge.
    for (int i = 0; i < 2; ++i) {
        auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLESTRIP, nullptr, VERTEX_POS_COLOUR, 4));
        // Zeroed vertices collapse to a single point and paint nothing, yet each strip still
        // counts as a draw. With the merged quads that makes 1 + 2 = 3.
        std::memset(v, 0, 64);
    }
    Graphics::FlushBatch();
    EXPECT_EQ(stats.draws - draws, 3);
    // A quad of another texture starts a batch of its own: each is drawn with its own texture.
    const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    Texture* redTexture = Keep(Graphics::CreateTextureFromPixels(red, 4, 1, 1, nullptr, 6));
    Texture* greenTexture = Keep(Graphics::CreateTextureFromPixels(green, 4, 1, 1, nullptr, 6));
    // Red is drawn and flushed first, so the count starts with it as the last texture used. Green,
    // red, green must then be three draws even though the last goes back to the first one's
    // texture.
    TexturedQuad(redTexture);
    Graphics::FlushBatch();
    const int32_t before = stats.draws;
    TexturedQuad(greenTexture);
    TexturedQuad(redTexture);
    TexturedQuad(greenTexture);
    Graphics::FlushBatch();
    EXPECT_EQ(stats.draws - before, 3);
    // The three quads cover the same area, so the colour left is that of the last one. Green
    // proves that the batches were drawn in the order they were reserved.
    const Rgba last = At(Read(), 30, 30);
    EXPECT_EQ(last.r, 0);
    EXPECT_EQ(last.g, 255);
}

// Linear fog from 0.25 to 0.75 of view depth, green over red vertices: none at the start, half
// way at 0.5, all fog at the end.
TEST_P(GpuTest, FogMixesTowardsItsColourBetweenStartAndEnd) {
    Clear(0xFF000000u);
    // The quads are drawn from near to far over one another, so with a depth test on, the later
    // ones could be hidden behind the first.
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_FOGENABLE, 1);
    g_RenderStateManager.SetRenderState(RS_FOGCOLOR, 0xFF00FF00u);
    // Render states are 32-bit integers, so the fog range is passed as the bit pattern of the
    // floats and not as a converted number.
    g_RenderStateManager.SetRenderState(RS_FOGSTART, RS_FloatBits(0.25f));
    g_RenderStateManager.SetRenderState(RS_FOGEND, RS_FloatBits(0.75f));
    // The vertex keeps the share (end - z) / (end - start). At 0.5 that is 0.25 / 0.5 = 0.5, so
    // red 255 falls to 127.5 and green rises by the same amount. The half is why the comparison
    // allows a difference of 1.
    const struct {
        float z;
        int red, green;
    } kDepths[] = {{0.25f, 255, 0}, {0.5f, 128, 128}, {0.75f, 0, 255}};
    for (const auto& d : kDepths) {
        Quad(-1, -1, 1, 1, 0xFF0000FFu, d.z);
        Graphics::FlushBatch();
        const Rgba c = At(Read(), 30, 30);
        EXPECT_NEAR(c.r, d.red, 1) << d.z;
        EXPECT_NEAR(c.g, d.green, 1) << d.z;
        EXPECT_EQ(c.b, 0) << d.z;
    }
    g_RenderStateManager.SetRenderState(RS_FOGENABLE, 0);
    Graphics::FlushBatch();
}

TEST_P(GpuTest, StateChangeBetweenReservationsSplitsTheBatch) {
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 1);
    Clear(0xFF000000u);
    Graphics::FlushBatch();
    const int32_t draws = VertexBuilder_Stats().draws;
    Quad(-1, -1, 0, 1, 0x800000FFu);  // left half, half-transparent red, blended
    // The first quad is still pending at this point. It has to be drawn with the state it was
    // reserved under, or the left half would also be written unblended and read 255 instead of
    // 128.
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 0);
    Quad(0, -1, 1, 1, 0x800000FFu);  // right half, written as it is
    Graphics::FlushBatch();
    EXPECT_EQ(VertexBuilder_Stats().draws - draws, 2);
    const std::vector<uint8_t> px = Read();
    // Alpha 0x80 over black gives 255 * 128 / 255 = 128. The right half has the same colour but
    // keeps its full 255 because blending is off there.
    EXPECT_NEAR(At(px, 10, 30).r, 128, 1);
    EXPECT_EQ(At(px, 50, 30).r, 255);
}

TEST_P(GpuTest, FansBecomeTriangleLists) {
    Clear(0xFF000000u);
    Graphics::FlushBatch();
    BatchStats& stats = VertexBuilder_Stats();
    const int32_t draws = stats.draws, vertices = stats.verticesThisFrame;
    auto fan = [](int n) {
        auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLEFAN, nullptr, VERTEX_POS_COLOUR, n));
        const float c[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        const uint32_t colour = 0xFF00FF00u;
        for (int i = 0; i < n; ++i) {
            const float xyz[3] = {c[i][0], c[i][1], 0.0f};
            std::memcpy(v + i * 16, xyz, 12);
            std::memcpy(v + i * 16 + 12, &colour, 4);
        }
    };
    // Four corners in order around the target. The triangle 0, 1, 2 covers the upper right and 0,
    // 2, 3 the lower left, so the two pixels read below test one triangle each.
    fan(4);
    Graphics::FlushBatch();
    EXPECT_EQ(stats.verticesThisFrame - vertices, 6);  // 0,1,2 and 0,2,3
    const std::vector<uint8_t> px = Read();
    EXPECT_EQ(At(px, 2, 60).g, 255);
    EXPECT_EQ(At(px, 60, 2).g, 255);
    // Two vertices make no triangle. The fan must vanish without a draw and without adding to the
    // vertex count, so both differences stay at their earlier values.
    fan(2);
    Graphics::FlushBatch();
    EXPECT_EQ(stats.draws - draws, 1);
    EXPECT_EQ(stats.verticesThisFrame - vertices, 6);
}

TEST_P(GpuTest, RingNodesAreSizedAndNeverRestartedInTheirFrame) {
    // A user format of 20 bytes: position 2D, colour, texture coordinate.
    ASSERT_TRUE(VertexFormat_Begin());
    // Two floats, a packed colour and two more floats: 8 + 4 + 8 = 20 bytes. The size is chosen
    // because it does not divide the usual node size evenly.
    VertexFormat_AddElement(2, VU_POSITION);
    VertexFormat_AddElement(5, VU_COLOR);
    VertexFormat_AddElement(2, VU_TEXCOORD);
    const uint32_t format = VertexFormat_End();
    // Releasing the ring and starting a frame makes the next batch create the first node, so its
    // size can be seen at the head.
    VertexBuilder_Release();
    VertexBuilder_NewFrame();
    std::memset(Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, format, 3), 0, 60);
    Graphics::FlushBatch();
    const GPUVertexBuffer* head = VertexBuilder_RingHead();
    ASSERT_NE(head, nullptr);
    // A node holds a whole number of vertices. 589824 is not a multiple of 20, so the size drops
    // to 29491 * 20 = 589820. The 24-byte format further down divides 589824 exactly and gets it
    // in full.
    EXPECT_EQ(head->size, 589820);

    // A batch larger than a node gets a node of its own size; in the same frame a batch that no
    // longer fits the current node gets a new one although the first is large enough.
    VertexBuilder_Release();
    VertexBuilder_NewFrame();
    // 30000 vertices of 24 bytes are 720000 bytes, more than the usual 589824, so the node is made
    // exactly as large as the batch.
    const int32_t big = 30000;
    std::memset(Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, big), 0, big * 24);
    Graphics::FlushBatch();
    ASSERT_NE(VertexBuilder_RingHead(), nullptr);
    EXPECT_EQ(VertexBuilder_RingHead()->size, big * 24);
    std::memset(Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 600), 0, 600 * 24);
    Graphics::FlushBatch();
    const GPUVertexBuffer* second = VertexBuilder_RingHead()->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->size, 589824);
    // The first node stays filled to its end. Starting it over within the frame would overwrite
    // vertices that a draw of the same frame may still be reading.
    EXPECT_EQ(VertexBuilder_RingHead()->writeOffset, big * 24);
    // In the next frame the first node is started over.
    VertexBuilder_NewFrame();
    // 25000 vertices take 600000 bytes, which fits the first node of 720000 but not one of 589824.
    // An offset of exactly 600000 shows that writing began at 0 again, and the missing third node
    // shows that the ring did not grow.
    std::memset(Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 25000), 0, 25000 * 24);
    Graphics::FlushBatch();
    EXPECT_EQ(VertexBuilder_RingHead()->writeOffset, 25000 * 24);
    EXPECT_EQ(VertexBuilder_RingHead()->next->next, nullptr);
    VertexFormat_Delete(format);
}

TEST_P(GpuTest, EmptyFormatDrawsNothingAndSaysSo) {
    ASSERT_TRUE(VertexFormat_Begin());
    // Ended without any element, so the format has no vertex size. It still gets an id with the
    // user flag, which means the mistake surfaces only at the draw.
    const uint32_t format = VertexFormat_End();
    EXPECT_EQ(format & VERTEX_FORMAT_USER, VERTEX_FORMAT_USER);
    Graphics::FlushBatch();
    const int32_t draws = VertexBuilder_Stats().draws;
    Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, format, 3);
    Graphics::FlushBatch();
    // The batch is dropped and the draw counter must not move. The message names the format's id
    // in hex, so the expected line is built from the id just received.
    EXPECT_EQ(VertexBuilder_Stats().draws, draws);
    char line[64];
    std::snprintf(line, sizeof line, "Invalid vertex format: 0x%x\n", format);
    EXPECT_TRUE(m_log.Has(line));
    VertexFormat_Delete(format);

    // Position, colour and normal without a texture coordinate: no fixed-function program reads it.
    ASSERT_TRUE(VertexFormat_Begin());
    VertexFormat_AddElement(3, VU_POSITION);
    VertexFormat_AddElement(5, VU_COLOR);
    VertexFormat_AddElement(3, VU_NORMAL);
    const uint32_t lit = VertexFormat_End();
    // 12 bytes of position, 4 of colour and 12 of normal make 28 per vertex. Unlike the empty
    // format, this one has a size and is refused only when no program fits its layout.
    std::memset(Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, lit, 3), 0, 3 * 28);
    Graphics::FlushBatch();
    EXPECT_TRUE(m_log.Has("Draw failed due to invalid input layout\n"));
    VertexFormat_Delete(lit);
}

TEST_P(GpuTest, AlphaReferenceZeroDiscardsOnlyAlphaZero) {
    Clear(0xFF000000u);
    // With a reference of 0 the comparison has to be strictly greater: alpha 0 is discarded and
    // alpha 1, the smallest value above it, is kept. Blending is off, so the kept pixel shows its
    // full red of 255.
    g_RenderStateManager.SetRenderState(RS_ALPHATESTENABLE, 1);
    g_RenderStateManager.SetRenderState(RS_ALPHAREF, 0);
    Quad(-1, -1, 0, 1, 0x000000FFu);  // alpha 0
    Quad(0, -1, 1, 1, 0x010000FFu);   // alpha 1
    const std::vector<uint8_t> px = Read();
    EXPECT_EQ(At(px, 10, 30).r, 0);
    EXPECT_EQ(At(px, 50, 30).r, 255);
}

TEST_P(GpuTest, FogAtHalfTheRangeGivesTheMidpointColour) {
    // View depth 50 at clip depth 0.5.
    float world[16], projection[16];
    Matrix_Identity(world);
    // Element 14 moves z, so vertices at z 0 lie at view depth 50. The projection scales that by
    // 0.01 to clip depth 0.5, inside the visible range, so fog taken from clip depth instead of
    // view depth would come out wrong.
    world[14] = 50.0f;
    Matrix_Identity(projection);
    projection[10] = 0.01f;
    Graphics::SetMatrix(MATRIX_WORLD, world);
    Graphics::SetMatrix(MATRIX_PROJECTION, projection);
    g_RenderStateManager.SetRenderState(RS_FOGENABLE, 1);
    g_RenderStateManager.SetRenderState(RS_FOGCOLOR, 0xFFFFFF);
    g_RenderStateManager.SetRenderState(RS_FOGSTART, RS_FloatBits(0.0f));
    g_RenderStateManager.SetRenderState(RS_FOGEND, RS_FloatBits(100.0f));
    // Cleared to red, so a pixel that no quad reached reads 255 in red and 0 in blue, and cannot
    // pass for the expected grey.
    Clear(0xFF0000FFu);
    Quad(-1, -1, 0, 1, 0xFF000000u);  // untextured black
    Graphics::FlushBatch();
    auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 3));
    const float c[3][2] = {{0, 1}, {1, 1}, {1, -1}};  // textured (white) black, upper right
    const uint32_t black = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const float uv[2] = {0, 0};
        const float xyz[3] = {c[i][0], c[i][1], 0.0f};
        std::memcpy(v + i * 24, uv, 8);
        std::memcpy(v + i * 24 + 8, &black, 4);
        std::memcpy(v + i * 24 + 12, xyz, 12);
    }
    const std::vector<uint8_t> px = Read();
    // Column 10 lies in the untextured quad and column 60 in the textured triangle. Halfway
    // between 0 and 100 black turns into 127.5 of white in both, so the two programs must mix fog
    // alike.
    for (int x : {10, 60}) {
        const Rgba p = At(px, x, 2);
        EXPECT_NEAR(p.r, 128, 1) << x;
        EXPECT_NEAR(p.g, 128, 1) << x;
        EXPECT_NEAR(p.b, 128, 1) << x;
    }
}

TEST_P(GpuTest, LitColourIsLightTimesVertexPlusAmbientClamped) {
    // Format 36, and a script's format with the same elements in the same order: its normal
    // feeds the lighting as format 36's does.
    ASSERT_TRUE(VertexFormat_Begin());
    for (const auto& [type, usage] : {std::pair{3, VU_POSITION}, {3, VU_NORMAL}, {5, VU_COLOR}, {2, VU_TEXCOORD}})
        VertexFormat_AddElement(type, usage);
    const uint32_t user = VertexFormat_End();
    // The writes in draw use fixed offsets of 0, 24 and 28 in steps of 36, so another stride would
    // put data in the wrong elements. The assertion stops the test before that.
    ASSERT_EQ(VertexFormat_Stride(user), 36);
    for (const uint32_t format : {VERTEX_POS_NORM_COLOUR_TEX, user}) {
        SCOPED_TRACE(format);
        // The second format would otherwise start with the light and ambient values that the first
        // pass ended with.
        Lights_Reset();
        g_RenderStateManager.SetRenderState(RS_LIGHTING, 1);
        // A grey light shining along +z onto a normal facing -z.
        GR_Light_SetDirectional(0, 0.0f, 0.0f, 1.0f, 0xFF808080u);
        GR_Light_Enable(0, 1);
        auto draw = [format] {
            auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLESTRIP, nullptr, format, 4));
            const float c[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
            const uint32_t colour = 0xFF00FFFFu;  // yellow
            for (int i = 0; i < 4; ++i) {
                const float f[6] = {c[i][0], c[i][1], 0.0f, 0.0f, 0.0f, -1.0f};
                const float uv[2] = {0, 0};
                std::memcpy(v + i * 36, f, 24);
                std::memcpy(v + i * 36 + 24, &colour, 4);
                std::memcpy(v + i * 36 + 28, uv, 8);
            }
        };
        Clear(0xFF000000u);
        draw();
        std::vector<uint8_t> px = Read();
        EXPECT_NEAR(At(px, 30, 30).r, 128, 1);
        EXPECT_NEAR(At(px, 30, 30).g, 128, 1);
        EXPECT_NEAR(At(px, 30, 30).b, 0, 1);
        // Ambient is added after the multiplication by the vertex colour: blue is 0 in the yellow
        // vertices and still reaches 255. Red would be 128 + 255 and has to be clamped, not
        // wrapped round.
        GR_Light_SetAmbient(0xFFFFFFu);
        draw();
        px = Read();
        EXPECT_EQ(At(px, 30, 30).r, 255);
        EXPECT_EQ(At(px, 30, 30).b, 255);
        // A zero-length direction lights nothing.
        GR_Light_SetAmbient(0);
        // The light is full white here, so any contribution would show clearly. Scaling a zero
        // vector to unit length would divide by zero, and the result must still be a clean 0.
        GR_Light_SetDirectional(0, 0.0f, 0.0f, 0.0f, 0xFFFFFFFFu);
        draw();
        px = Read();
        EXPECT_EQ(At(px, 30, 30).r, 0);
    }
    Graphics::FlushBatch();
    VertexFormat_Delete(user);
}

TEST_P(GpuTest, RawSixteenBitTexturesShowTheirColours) {
    // "RAW " 2 x 1, selector 1: B4G4R4A4 words, blue then red.
    std::vector<uint8_t> blob = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x0F, 0xF0, 0x00, 0xFF};
    Graphics::TextureInfo info;
    Texture* t = Keep(Graphics::CreateTextureFromBlob(blob.data(), static_cast<int32_t>(blob.size()), &info, true));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info.format, 11u);
    EXPECT_EQ(info.bitsPerPixel, 16);
    TexturedQuad(t);
    const std::vector<uint8_t> px = Read();
    // Two texels over 64 columns give 32 columns each, so columns 10 and 50 lie well inside the
    // first and the second.
    const Rgba left = At(px, 10, 10), right = At(px, 50, 10);
    EXPECT_EQ(left.b, 255);
    EXPECT_EQ(left.r, 0);
    EXPECT_EQ(right.r, 255);
    EXPECT_EQ(right.b, 0);
}

TEST_P(GpuTest, BlobKindsAndTheSizeLimit) {
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Bytes that match no known kind of image give no texture at all. The damaged PNG below is
    // recognised by its start and yields a 1 x 1 texture with a console message instead, so
    // callers have to expect both outcomes.
    EXPECT_EQ(Graphics::CreateTextureFromBlob(junk, sizeof junk, nullptr, true), nullptr);
    const uint8_t badPng[] = {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0};
    Texture* bad = Keep(Graphics::CreateTextureFromBlob(badPng, sizeof badPng, nullptr, true));
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->width, 1);
    EXPECT_EQ(bad->height, 1);
    EXPECT_TRUE(m_log.Has("an error occured"));

    // Builds a blob with a 16-byte header and four bytes per pixel, all 0xFF. The size is worked
    // out in size_t before the header is copied in.
    auto raw = [](int32_t w, int32_t h) {
        std::vector<uint8_t> b(16 + static_cast<size_t>(w) * h * 4, 0xFF);
        std::memcpy(b.data(), "RAW ", 4);
        std::memcpy(b.data() + 4, &w, 4);
        std::memcpy(b.data() + 8, &h, 4);
        const int32_t selector = 0;
        std::memcpy(b.data() + 12, &selector, 4);
        return b;
    };
    // One pixel past the limit and exactly on it. A single row keeps the blobs small while still
    // reaching the largest width.
    std::vector<uint8_t> wide = raw(16385, 1), fits = raw(16384, 1);
    Texture* refused = Graphics::CreateTextureFromBlob(wide.data(), static_cast<int32_t>(wide.size()), nullptr, true);
    // Creating the texture from the blob succeeds even when it is too wide. The limit is met only
    // when the device object is made, which the prefetch forces here, so the box appears now and
    // gpu stays null.
    Graphics::PrefetchTexture(refused);
    EXPECT_EQ(refused->gpu, nullptr);
    ASSERT_EQ(s_boxes.size(), 1u);
    EXPECT_NE(s_boxes[0].find("16385 x 1 in SetupD3DTexture"), std::string::npos) << s_boxes[0];
    Texture* accepted = Graphics::CreateTextureFromBlob(fits.data(), static_cast<int32_t>(fits.size()), nullptr, true);
    Graphics::PrefetchTexture(accepted);
    EXPECT_NE(accepted->gpu, nullptr);
    EXPECT_EQ(s_boxes.size(), 1u);
    Graphics::FreeTexture(refused);
    Graphics::FreeTexture(accepted);
}

TEST_P(GpuTest, MipChainsFollowTheLimitAndAverage) {
    std::vector<uint8_t> pixels(256 * 64 * 4, 0x80);
    Texture* t = Keep(Graphics::CreateTextureFromPixels(pixels.data(), pixels.size(), 256, 64, nullptr, 6));
    Graphics::PrepareTexture(t, true, 1, nullptr, 0, 0);
    ASSERT_NE(t->gpu, nullptr);
    // The longer side decides the count: 256, 128, 64 and so on down to 1 are nine sizes, with the
    // shorter side staying at 1 once it gets there.
    EXPECT_EQ(t->gpu->levels, 9);
    EXPECT_TRUE(t->gpu->flags & TEXGPU_MIPS_BUILT);
    // The device copy is released so that the next prepare builds the chain under the new limit. A
    // limit of 3 allows three levels below the base, four in all.
    Graphics::ReleaseTextureGPU(t);
    t->mipLimit = 3;
    Graphics::PrepareTexture(t, true, 1, nullptr, 0, 0);
    EXPECT_EQ(t->gpu->levels, 4);
    // Mode 0 drops the chain again.
    Graphics::PrepareTexture(t, true, 0, nullptr, 0, 0);
    EXPECT_EQ(t->gpu->levels, 1);

    // 8 x 2 -> 4 x 1 by 2 x 2 averages -> 2 x 1 and 1 x 1 by pairs.
    uint8_t src[8 * 2 * 4];
    // Red rises by 10 per pixel up to 150 and the other channels are 0, so the expected averages
    // can be worked out by hand.
    for (int i = 0; i < 16; ++i) src[i * 4] = static_cast<uint8_t>(i * 10), src[i * 4 + 1] = src[i * 4 + 2] = src[i * 4 + 3] = 0;
    uint8_t a[4 * 4], b[2 * 4], c[4];
    Graphics::MakeMipLevel(src, 8, 2, a, 4, 1);
    // 180 / 4 = 45 for the first pixel and 420 / 4 = 105 for the last. The whole first level is
    // 45, 65, 85, 105, then 55 and 95, then 75, with no remainder on the way that could hide a
    // rounding difference.
    EXPECT_EQ(a[0], (0 + 10 + 80 + 90) / 4);
    EXPECT_EQ(a[12], (60 + 70 + 140 + 150) / 4);
    Graphics::MakeMipLevel(a, 4, 1, b, 2, 1);
    EXPECT_EQ(b[0], (a[0] + a[4]) / 2);
    EXPECT_EQ(b[4], (a[8] + a[12]) / 2);
    Graphics::MakeMipLevel(b, 2, 1, c, 1, 1);
    EXPECT_EQ(c[0], (b[0] + b[4]) / 2);
}

TEST_P(GpuTest, CopySurfaceRepeatsTheEdgeOnce) {
    Texture* t = Keep(Graphics::CreateTexture(32, 32, 0, 0, 6));
    // Zeroed first so that texels the copy leaves alone can be told from written ones, which have
    // alpha 1.
    std::memset(t->cpu, 0, 32 * 32 * 4);
    std::vector<uint8_t> src(30 * 30 * 4);
    // Red is x + 3 * y, at most 29 + 87 = 116, so it fits a byte and neighbouring texels always
    // differ.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) src[(y * 30 + x) * 4] = static_cast<uint8_t>(x + y * 3), src[(y * 30 + x) * 4 + 3] = 1;
    ASSERT_TRUE(Graphics::CopySurface(t, 30, 30, src.data(), src.size(), 6));
    auto red = [t](int x, int y) { return t->cpu[(y * 32 + x) * 4]; };
    auto alpha = [t](int x, int y) { return t->cpu[(y * 32 + x) * 4 + 3]; };
    // Column 30 repeats column 29, here 29 + 15 = 44, so filtering at the image's edge meets its
    // own colour and not the empty padding. The copy goes one texel out and no further: column and
    // row 31 stay zero.
    EXPECT_EQ(red(30, 5), red(29, 5));
    EXPECT_EQ(red(5, 30), red(5, 29));
    EXPECT_EQ(red(30, 30), red(29, 29));
    EXPECT_EQ(alpha(31, 5), 0);
    EXPECT_EQ(alpha(5, 31), 0);
    EXPECT_EQ(alpha(31, 31), 0);
    // 30 x 30 texels need 3600 bytes, so 100 is refused with a message. The last call has enough
    // data but a format other than the texture's, and that is refused too.
    EXPECT_FALSE(Graphics::CopySurface(t, 30, 30, src.data(), 100, 6));
    EXPECT_TRUE(m_log.Has("does not have enough data"));
    EXPECT_FALSE(Graphics::CopySurface(t, 30, 30, src.data(), src.size(), 11));
}

TEST_P(GpuTest, StagesAndTargetStack) {
    // An empty stage samples white: the vertex colour shows.
    Clear(0xFF000000u);
    TexturedQuad(nullptr, 0xFF0000FFu);
    std::vector<uint8_t> px = Read();
    EXPECT_EQ(At(px, 30, 30).r, 255);
    Graphics::FlushBatch();

    Texture* surface = Keep(Graphics::CreateTexture(16, 16, 0, TEXCREATE_RENDER_TARGET, 6));
    ASSERT_TRUE(Graphics::PushRenderTargets());
    Graphics::SetRenderTarget(0, surface);
    // The surface is the current target, and drawing into a texture while sampling from it is
    // undefined in OpenGL. The bind is refused with a console line and the stage stays empty.
    Graphics::BindTexture(1, surface, false);
    EXPECT_TRUE(m_log.Has("Trying to set texture that is also bound as surface - bailing...\n")) << m_log.Text();
    EXPECT_EQ(Graphics::StageTexture(1), nullptr);
    // Freeing it while pushed is refused.
    {
        testsupport::VariableTablesScope tables;
        EXPECT_EQ(testsupport::ErrorOf([&] { Graphics::FreeTexture(surface); }),
                  "Cannot free this surface - call surface_reset_target before calling surface_free\n");
    }
    Graphics::PopRenderTargets();
    // After the pop the surface is no longer a target, so the same call now succeeds.
    Graphics::BindTexture(1, surface, false);
    EXPECT_EQ(Graphics::StageTexture(1), surface);
    // Made a target while a stage holds it: the stage lets go (it shows white again).
    ASSERT_TRUE(Graphics::PushRenderTargets());
    // Here the conflict comes from the other side. Setting the target takes priority, so the stage
    // is emptied instead of the target being refused.
    Graphics::SetRenderTarget(0, surface);
    EXPECT_EQ(Graphics::StageTexture(1), nullptr);
    Graphics::PopRenderTargets();
    Graphics::BindTexture(1, nullptr, false);

    // Eight pushes succeed, the ninth fails.
    int pushed = 0;
    while (Graphics::PushRenderTargets()) ++pushed;
    // The loop stops at the first refused push, so the count is the depth of the stack. It is
    // right only because the pushes above have all been popped again.
    EXPECT_EQ(pushed, 8);
    while (Graphics::RenderTargetTop() > 0) Graphics::PopRenderTargets();
}

TEST_P(GpuTest, PartialClearDrawsAQuadAndLeavesDepth) {
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 1);
    g_RenderStateManager.SetRenderState(RS_ZFUNC, 2);  // less
    Graphics::Clear(0xFF000000u, 0.25f, 0, 3);
    // A viewport over the left half means the clear must not touch the rest of the target, which a
    // plain device clear of the whole buffer would do.
    GR_D3D_SetViewPort(0, 0, 32, kSize);
    // Mask 1 selects colour alone. The depth of 1.0 is passed on purpose: if it were written, the
    // quad at 0.5 below would show on the left half.
    Graphics::Clear(0xFF00FF00u, 1.0f, 0, 1);
    GR_D3D_SetViewPort(0, 0, kSize, kSize);
    std::vector<uint8_t> px = Read();
    EXPECT_EQ(At(px, 10, 10).g, 255);
    EXPECT_EQ(At(px, 50, 10).g, 0);
    // Depth is still 0.25 on both halves: a quad at 0.5 fails the test everywhere.
    Quad(-1, -1, 1, 1, 0xFF0000FFu, 0.5f);
    px = Read();
    EXPECT_EQ(At(px, 10, 10).r, 0);
    EXPECT_EQ(At(px, 50, 10).r, 0);
    // 0.1 is less than 0.25, so this quad passes on both halves. It shows that the failure at 0.5
    // came from the depth test and not from a quad that never draws.
    Quad(-1, -1, 1, 1, 0xFF0000FFu, 0.1f);
    px = Read();
    EXPECT_EQ(At(px, 10, 10).r, 255);
    // A partial clear of colour and depth writes both whatever the depth there: the left half
    // goes blue at depth 0.75, behind the red, and a green quad at 0.5 then shows on it alone.
    GR_D3D_SetViewPort(0, 0, 32, kSize);
    // The left half holds 0.1 from the red quad, and 0.75 would fail the depth function that is
    // set. The clear has to write regardless of it, and put the state back for the quad that
    // follows.
    Graphics::Clear(0xFFFF0000u, 0.75f, 0, 3);
    GR_D3D_SetViewPort(0, 0, kSize, kSize);
    px = Read();
    EXPECT_EQ(At(px, 10, 10).b, 255);
    EXPECT_EQ(At(px, 50, 10).b, 0);
    Quad(-1, -1, 1, 1, 0xFF00FF00u, 0.5f);
    px = Read();
    EXPECT_EQ(At(px, 10, 10).g, 255);
    // On the right the stored depth is still 0.1, so green at 0.5 fails there and the red stays.
    EXPECT_EQ(At(px, 50, 10).r, 255);
}

TEST_P(GpuTest, TextureTimesVertexColourHoldsWhetherOrNotEveryColourIsWhite) {
    // Batches whose colours are all opaque white are drawn without the multiply by them; one
    // other colour anywhere in the batch brings it back for the whole batch.
    uint8_t pixels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        pixels[i * 4 + 0] = 200;
        pixels[i * 4 + 1] = 100;
        pixels[i * 4 + 2] = 50;
        pixels[i * 4 + 3] = 255;
    }
    Texture* t = Keep(Graphics::CreateTextureFromPixels(pixels, sizeof pixels, 4, 4, nullptr, 6));
    // Covers one side of the target with its own colour. Both halves use the same texture and
    // format, so they join one batch and the choice about its colours covers both.
    auto half = [t](float x0, float x1, uint32_t colour) {
        auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, t, VERTEX_TEX_COLOUR_POS, 6));
        const float c[6][2] = {{x0, 1}, {x1, 1}, {x1, -1}, {x1, -1}, {x0, -1}, {x0, 1}};
        for (int i = 0; i < 6; ++i) {
            const float uv[2] = {0.5f, 0.5f};
            const float xyz[3] = {c[i][0], c[i][1], 0.0f};
            std::memcpy(v + i * 24, uv, 8);
            std::memcpy(v + i * 24 + 8, &colour, 4);
            std::memcpy(v + i * 24 + 12, xyz, 12);
        }
    };
    struct Case {
        uint32_t left, right;
        Rgba expectLeft, expectRight;
    };
    // The second and third rows put the odd colour in the last and then the first half, so a check
    // of a single vertex would not do. In the fourth row all channels but alpha are full, which is
    // not opaque white: the multiply has to stay to bring alpha down to 0.
    const Case cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {0xFFFFFFFFu, 0xFF0000FFu, {200, 100, 50, 255}, {200, 0, 0, 255}},
        {0xFFFF00FFu, 0xFFFFFFFFu, {200, 0, 50, 255}, {200, 100, 50, 255}},
        {0x00FFFFFFu, 0x00FFFFFFu, {200, 100, 50, 0}, {200, 100, 50, 0}},
    };
    for (const Case& k : cases) {
        Clear(0xFF000000u);
        half(-1, 0, k.left);
        half(0, 1, k.right);
        const std::vector<uint8_t> px = Read();
        for (const auto& [x, want] : {std::pair{10, k.expectLeft}, std::pair{50, k.expectRight}}) {
            const Rgba c = At(px, x, 20);
            EXPECT_EQ(c.r, want.r) << std::hex << k.left << " " << k.right << " x " << std::dec << x;
            EXPECT_EQ(c.g, want.g) << std::hex << k.left << " " << k.right << " x " << std::dec << x;
            EXPECT_EQ(c.b, want.b) << std::hex << k.left << " " << k.right << " x " << std::dec << x;
            EXPECT_EQ(c.a, want.a) << std::hex << k.left << " " << k.right << " x " << std::dec << x;
        }
    }
}

TEST_P(GpuTest, SamplingFollowsTheSamplerStateAsItChangesAndComesBack) {
    // A 2 x 1 texture, black then white, over the whole target: point sampling shows two halves,
    // filtering a ramp between them; repeating the texture twice over shows four bands. Each
    // setting is met again after another one, so a sampler kept from before must not stand in.
    const uint8_t pixels[2 * 4] = {0, 0, 0, 255, 255, 255, 255, 255};
    Texture* t = Keep(Graphics::CreateTextureFromPixels(pixels, sizeof pixels, 2, 1, nullptr, 6));
    auto quad = [t](float uMax) {
        auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, t, VERTEX_TEX_COLOUR_POS, 6));
        const float c[6][4] = {{-1, 1, 0, 0},    {1, 1, uMax, 0},  {1, -1, uMax, 1},
                               {1, -1, uMax, 1}, {-1, -1, 0, 1}, {-1, 1, 0, 0}};
        const uint32_t white = 0xFFFFFFFFu;
        for (int i = 0; i < 6; ++i) {
            const float uv[2] = {c[i][2], c[i][3]};
            const float xyz[3] = {c[i][0], c[i][1], 0.0f};
            std::memcpy(v + i * 24, uv, 8);
            std::memcpy(v + i * 24 + 8, &white, 4);
            std::memcpy(v + i * 24 + 12, xyz, 12);
        }
    };
    struct Case {
        const char* name;
        bool interpolate, repeat;
        // Filtering blends between the texel centres at u 0.25 and 0.75. Column 36 has u = 36.5 /
        // 64 = 0.570, so red is (0.570 - 0.25) / 0.5 * 255, about 163, while columns 12 and 52 lie
        // beyond the centres and stay pure. Repeated, the bands are 16 columns wide, so the four
        // columns alternate.
        int red[4];  // at columns 12, 20, 36 and 52
    } const cases[] = {
        {"point", false, false, {0, 0, 255, 255}},       {"filtered", true, false, {0, 35, 163, 255}},
        {"point again", false, false, {0, 0, 255, 255}}, {"repeated", false, true, {0, 255, 0, 255}},
        {"clamped", false, false, {0, 0, 255, 255}},     {"filtered again", true, false, {0, 35, 163, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_RenderStateManager.SetInterpolation(c.interpolate);
        g_RenderStateManager.SetSamplerState(0, SS_ADDRESSU, c.repeat ? 0 : 1);
        // The clear leaves red at 0x80, a value that none of the expected columns has, so an
        // undrawn quad cannot pass.
        Clear(0xFF000080u);
        // With u running to 2 the texture fits twice across the target, which shows repeating. The
        // other cases stop at 1, where wrapping would matter just at the outer edges.
        quad(c.repeat ? 2.0f : 1.0f);
        const std::vector<uint8_t> px = Read();
        const int columns[4] = {12, 20, 36, 52};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(At(px, columns[k], 30).r, c.red[k]) << "column " << columns[k];
    }
    g_RenderStateManager.SetInterpolation(false);
    g_RenderStateManager.SetSamplerState(0, SS_ADDRESSU, 1);
}

TEST_P(GpuTest, DepthOutlivesDrawsThatDoNotTestIt) {
    // The depth buffer is set aside while nothing tests depth; what it holds must not change.
    g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, 1);
    g_RenderStateManager.SetRenderState(RS_ZFUNC, 2);  // less
    Graphics::Clear(0xFF000000u, 1.0f, 0, 3);         // reaches depth with the test off
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 1);
    Quad(-1, -1, 0, 1, 0xFF0000FFu, 0.3f);             // left half: depth 0.3
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 0);
    // This quad covers the red on the left as well. Had it written its depth of 0.9, the blue quad
    // at 0.5 would pass there and the left half would not stay green.
    Quad(-1, -1, 1, 1, 0xFF00FF00u, 0.9f);             // untested, writes no depth
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 1);
    Quad(-1, -1, 1, 1, 0xFFFF0000u, 0.5f);             // passes only where depth is still 1
    std::vector<uint8_t> px = Read();
    // Left: 0.5 is not less than 0.3, so the green of the untested quad stays. Right: 0.5 is less
    // than the cleared 1, so blue shows. Both need the depth from before the untested draw.
    EXPECT_EQ(At(px, 10, 10).g, 255);
    EXPECT_EQ(At(px, 10, 10).b, 0);
    EXPECT_EQ(At(px, 50, 10).b, 255);
    EXPECT_EQ(At(px, 50, 10).g, 0);
    // A depth clear with the test off reaches the buffer too.
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 0);
    // The test is off while clearing, yet 0.2 must arrive in the buffer. If the clear were lost,
    // the right half would still hold 0.5 or more from before.
    Graphics::Clear(0xFF000000u, 0.2f, 0, 3);
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 1);
    Quad(-1, -1, 1, 1, 0xFF0000FFu, 0.5f);
    px = Read();
    EXPECT_EQ(At(px, 10, 10).r, 0);
    EXPECT_EQ(At(px, 50, 10).r, 0);
}

TEST_P(GpuTest, ReadBackClipsToTheTexture) {
    Clear(0xFFFFFFFFu);
    // The block comes back in the size asked for, with zeros where it lies outside the texture.
    // The rectangle starts at -2, so the pixels with x and y of 2 or more hold the texture's first
    // white ones.
    uint8_t* p = Graphics::ReadTextureRect(m_target, -2, -2, 4, 4);
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(p[(y * 4 + x) * 4], (x >= 2 && y >= 2) ? 255 : 0) << x << "," << y;
    std::free(p);
    // A rectangle without any overlap gives null and not a block of zeros. Starting at 64 is just
    // past the last column, and -10 with a size of 5 ends before the first.
    EXPECT_EQ(Graphics::ReadTextureRect(m_target, 64, 0, 4, 4), nullptr);
    EXPECT_EQ(Graphics::ReadTextureRect(m_target, -10, -10, 5, 5), nullptr);
    // A write sticking out puts only its inside part, each pixel where it belongs: red = x + 10 y
    // of the written block.
    uint8_t block[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        block[i * 4 + 0] = static_cast<uint8_t>((i % 4) + 10 * (i / 4));
        block[i * 4 + 1] = block[i * 4 + 2] = 0;
        block[i * 4 + 3] = 255;
    }
    const struct {
        int32_t at, read;
        // Written at -2, the block loses two columns and rows, so target pixel (0, 0) gets block
        // pixel (2, 2) with red 2 + 20 = 22. Written at 62, the block's own corner lands at (62,
        // 62), and reading there gives 0, 1, 10, 11.
        uint8_t red[4];  // the 2 x 2 pixels read at (read, read), row by row
    } kWrites[] = {{-2, 0, {22, 23, 32, 33}}, {kSize - 2, kSize - 2, {0, 1, 10, 11}}};
    for (const auto& w : kWrites) {
        Graphics::WriteTextureRect(block, m_target, w.at, w.at, 4, 4);
        uint8_t* q = Graphics::ReadTextureRect(m_target, w.read, w.read, 2, 2);
        ASSERT_NE(q, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(q[i * 4], w.red[i]) << w.at << " " << i;
        std::free(q);
    }
}

TEST_P(GpuTest, CopyTextureRectDrawsTheSourceRectangle) {
    uint8_t pixels[8 * 8 * 4];
    for (int i = 0; i < 64; ++i) {
        pixels[i * 4 + 0] = static_cast<uint8_t>((i % 8) < 4 ? 255 : 0);
        pixels[i * 4 + 1] = static_cast<uint8_t>((i % 8) < 4 ? 0 : 255);
        pixels[i * 4 + 2] = 0;
        pixels[i * 4 + 3] = 255;
    }
    Texture* source = Keep(Graphics::CreateTextureFromPixels(pixels, sizeof pixels, 8, 8, nullptr, 6));
    Clear(0xFF000000u);
    // Target x 10 and y 20, then source x 4, y 0, width 4 and height 8. The copy keeps its size,
    // so it covers columns 10 to 13 and rows 20 to 27.
    Graphics::CopyTextureRect(m_target, 10, 20, source, 4, 0, 4, 8);  // the green right half
    const std::vector<uint8_t> px = Read();
    EXPECT_EQ(At(px, 11, 21).g, 255);
    EXPECT_EQ(At(px, 13, 27).g, 255);
    // No red may appear, because the red half lies outside the source rectangle. The checks after
    // it sit one pixel beyond the left, right and bottom edges.
    EXPECT_EQ(At(px, 11, 21).r, 0);
    EXPECT_EQ(At(px, 9, 21).g, 0);
    EXPECT_EQ(At(px, 14, 21).g, 0);
    EXPECT_EQ(At(px, 11, 28).g, 0);
}

TEST_P(GpuTest, TexturesComeBackFromTheirSourcesOnANewDevice) {
    std::vector<uint8_t> blob = {'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x80, 0xF0, 0xFF};
    Texture* fromBlob = Keep(Graphics::CreateTextureFromBlob(blob.data(), static_cast<int32_t>(blob.size()), nullptr, true));
    const uint8_t pixel[4] = {0x20, 0x40, 0x60, 0xFF};
    Texture* fromPixels = Keep(Graphics::CreateTextureFromPixels(pixel, 4, 1, 1, nullptr, 6));
    auto draw = [&](Texture* t) {
        Clear(0xFF000000u);
        TexturedQuad(t);
        const std::vector<uint8_t> px = Read();
        return At(px, 30, 30);
    };
    const Rgba a = draw(fromBlob), b = draw(fromPixels);
    EXPECT_EQ(a.r, 0x10);
    EXPECT_EQ(a.b, 0xF0);
    EXPECT_EQ(b.g, 0x40);
    // The device goes and comes back: the renderer releases everything and makes it again.
    Graphics_SetDevice(nullptr);
    EXPECT_EQ(fromBlob->gpu, nullptr);
    EXPECT_EQ(m_target->gpu, nullptr);
    Graphics_SetDevice(s_window->Device());
    // Target, viewport and the two settings from SetUp are applied again before drawing. The
    // target's old picture is not relied on, since draw clears it first.
    Graphics::SetRenderTarget(0, m_target);
    GR_D3D_SetViewPort(0, 0, kSize, kSize);
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 0);
    g_RenderStateManager.SetInterpolation(false);
    const Rgba c = draw(fromBlob), d = draw(fromPixels);
    EXPECT_EQ(c.r, a.r);
    EXPECT_EQ(c.b, a.b);
    EXPECT_EQ(d.g, b.g);
}

TEST_P(GpuTest, AFlushedTextureIsMadeAgainWhenDrawn) {
    const uint8_t pixel[4] = {0x20, 0x40, 0x60, 0xFF};
    Texture* t = Keep(Graphics::CreateTextureFromPixels(pixel, 4, 1, 1, nullptr, 6));
    Clear(0xFF000000u);
    TexturedQuad(t);
    EXPECT_EQ(At(Read(), 30, 30).g, 0x40);
    Graphics::FlushTexture(t);
    EXPECT_EQ(t->gpu, nullptr);
    // The target is cleared before the second draw, so the 0x40 read afterwards can only come from
    // the texture made anew.
    Clear(0xFF000000u);
    TexturedQuad(t);
    EXPECT_EQ(At(Read(), 30, 30).g, 0x40);
    EXPECT_NE(t->gpu, nullptr);
}

TEST_P(GpuTest, MultisampledTargetsAreResolvedForReading) {
    // The setting applies when the target's device objects are made.
    g_MultisampleCount = 4;
    Texture* target = Keep(Graphics::CreateTexture(kSize, kSize, 0, TEXCREATE_RENDER_TARGET | TEXCREATE_DEPTH, 6));
    Graphics::SetRenderTarget(0, target);
    g_MultisampleCount = 0;
    ASSERT_NE(target->gpu, nullptr);
    EXPECT_TRUE(target->gpu->flags & TEXGPU_MULTISAMPLED);
    Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
    Quad(-1, 0, 1, 1, 0xFF00FF00u);
    uint8_t* p = Graphics::ReadTextureRect(target, 0, 0, kSize, kSize);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[(10 * kSize + 10) * 4 + 1], 255);
    EXPECT_EQ(p[(50 * kSize + 10) * 4 + 1], 0);
    std::free(p);
    // Drawing leaves the samples unresolved, and the read has to resolve them first. The cleared
    // flag records that this happened, so another read need not repeat it.
    EXPECT_FALSE(target->gpu->flags & TEXGPU_UNRESOLVED);
    Graphics::SetRenderTarget(0, m_target);
}

TEST_P(GpuTest, BlockCompressedTexturesDecodeOnTheDevice) {
    // One 4 x 4 block each: BC1 with both colours red (565) and BC3 opaque blue.
    const uint8_t bc1[16] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const uint8_t bc3[16] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    struct Case {
        uint32_t format;
        const uint8_t* block;
        Rgba expected;
    } const cases[] = {{1, bc1, {255, 0, 0, 255}}, {5, bc3, {0, 0, 255, 255}}};
    for (const Case& c : cases) {
        Texture* t = Keep(Graphics::CreateTexture(4, 4, 0, 0, c.format));
        ASSERT_TRUE(Graphics::CopySurface(t, 4, 4, c.block, 16, c.format));
        Clear(0xFF000000u);
        TexturedQuad(t);
        const std::vector<uint8_t> px = Read();
        const Rgba got = At(px, 30, 30);
        EXPECT_EQ(got.r, c.expected.r) << c.format;
        EXPECT_EQ(got.b, c.expected.b) << c.format;
        EXPECT_EQ(got.a, c.expected.a) << c.format;
    }
}

TEST_P(GpuTest, WritingARectangleIsClippedToTheTexture) {
    Clear(0xFF000000u);
    std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
    // At x -2 and y 62 the block sticks out on the left and at the bottom, leaving columns 0 and 1
    // of rows 62 and 63. The black pixels checked last are the direct neighbours of that area.
    Graphics::WriteTextureRect(white.data(), m_target, -2, 62, 4, 4);
    const std::vector<uint8_t> px = Read();
    EXPECT_EQ(At(px, 0, 62).r, 255);
    EXPECT_EQ(At(px, 1, 63).r, 255);
    EXPECT_EQ(At(px, 2, 62).r, 0);
    EXPECT_EQ(At(px, 0, 61).r, 0);
}

TEST_P(GpuTest, ATextureTheDeviceCannotHoldShowsWhite) {
    // 16384 x 16384 of four floats (4 GiB): the driver runs out of memory.
    Texture* huge = Keep(Graphics::CreateTexture(16384, 16384, 0, TEXCREATE_RENDER_TARGET, 15));
    Graphics::PrefetchTexture(huge);
    EXPECT_EQ(huge->gpu, nullptr);
    ASSERT_EQ(s_boxes.size(), 1u);
    // rfind with position 0 tests for a prefix. The rest of the message holds the line and file of
    // the failing call, which would break an exact comparison with each edit there.
    EXPECT_EQ(s_boxes[0].rfind("Win32 function failed: HRESULT: 0x505\n\nCall: GR_D3D_Device->CreateTexture2D", 0), 0u)
        << s_boxes[0];
    Clear(0xFF000000u);
    // The texture has no device object, so the stage samples white and the vertex colour shows
    // unchanged. A failed texture must not stop the draw.
    TexturedQuad(huge, 0xFF00FF00u);
    EXPECT_EQ(At(Read(), 30, 30).g, 255);
}

TEST_P(GpuTest, AFrameDrawsIntoTheScreenTargetAndPresentsTopRowFirst) {
    Graphics::StartFrame();
    Texture* screen = Graphics::ScreenTarget();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Graphics::RenderTargetColour(0, 0), screen);
    // The screen target has the window's size and not 64 x 64, so the viewport is set from it, and
    // the positions read below are worked out from its width and height.
    GR_D3D_SetViewPort(0, 0, screen->width, screen->height);
    Graphics::Clear(0xFF00FF00u, 1.0f, 0, 3);
    Quad(-1, 0, 1, 1, 0xFF0000FFu);  // upper half red
    Graphics::EndFrame();
    uint32_t format = 0;
    uint8_t* p = Graphics::ReadScreenRect(0, 0, screen->width, screen->height, &format);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(format, 6u);
    EXPECT_EQ(p[0], 255);
    // First pixel of the last row, green channel. Together with p[0], the red of the top-left
    // pixel, it shows that the screen target also keeps its top row first.
    EXPECT_EQ(p[(static_cast<size_t>(screen->height - 1) * screen->width) * 4 + 1], 255);
    std::free(p);
    s_window->Device()->PresentTexture(screen->gpu->texture, screen->width, screen->height);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> back = s_window->Device()->ReadBackBuffer(&w, &h);
    // The width must match because the index of the last row is built from it. The height only has
    // to exceed 1, so that top and bottom are different rows.
    ASSERT_EQ(w, screen->width);
    ASSERT_GT(h, 1);
    EXPECT_EQ(back[0], 255);                                        // top row red
    EXPECT_EQ(back[(static_cast<size_t>(h - 1) * w) * 4 + 1], 255);  // bottom row green
    Graphics::SetRenderTarget(0, m_target);
}

TEST_P(GpuTest, TheCallCheckShowsTheDeviceError) {
    // Code 0 means success and must stay silent, so the single box counted below belongs to the
    // second call.
    GR_D3D_CheckResult(0, "GR_D3D_Device->CreateTexture2D", "/src/render/texture.cpp", 10);
    EXPECT_TRUE(s_boxes.empty());
    GR_D3D_CheckResult(0x505, "GR_D3D_Device->CreateTexture2D", "/src/render/texture.cpp", 42);
    ASSERT_EQ(s_boxes.size(), 1u);
    // The code is printed in hex, and the path is cut down to its last part with the slash kept,
    // so the text does not depend on where the sources were built.
    EXPECT_EQ(s_boxes[0],
              "Win32 function failed: HRESULT: 0x505\n\nCall: GR_D3D_Device->CreateTexture2D at line 42 in file "
              "/texture.cpp");
}

// Runs each test once without and once with clip control. The name function adds Off or On to the
// test's name, so a failure shows which path it took.
INSTANTIATE_TEST_SUITE_P(ClipControl, GpuTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

}  // namespace
