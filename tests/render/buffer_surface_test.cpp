// Buffers copied from and into surfaces (on the real device, Mesa offscreen) and made from the
// vertices of vertex buffers: the rows that fit, the sizes that must fit, and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/builtins_buffer.h"
#include "render/buffer_surface.h"
#include "render/builtins_graphics.h"
#include "render/display.h"
#include "render/draw_state.h"
#include "render/graphics.h"
#include "render/primitives.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "render/surface_transfer.h"
#include "render/targets.h"
#include "render/vertex_buffer.h"
#include "render/vertex_format.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"

namespace buffer_transfer_test {

RValue Call(const char* name, std::vector<RValue> args = {}) {
    return testsupport::CallBuiltin(name, std::move(args));
}
// The arguments are moved into the one call made inside the lambda, so the script error that call
// raises comes back as text to compare with the expected message.
std::string CallError(const char* name, std::vector<RValue> args) {
    return testsupport::ErrorOf([&] { Call(name, std::move(args)); });
}
int32_t Int(const RValue& v) { return static_cast<int32_t>(RValue_ToReal(&v)); }
int32_t NewBuffer(int size, int type) { return Int(Call("buffer_create", {size, type, 1})); }
// Takes a snapshot of the whole allocation, m_size bytes, whatever the buffer's current position
// is. The index must be that of a live buffer, because the pointer is used without a check.
std::vector<uint8_t> Bytes(int32_t index) {
    IBuffer* b = Buffer_Get(index);
    return std::vector<uint8_t>(b->m_pData, b->m_pData + b->m_size);
}

// One name stands for each group: if it is already in the function table the group is left alone,
// so this can run before every test. The ids written by the lookups are not used.
// vertex_create_buffer answers for the vertex formats as well.
void RegisterOnce() {
    int32_t id;
    if (!Function_Find("buffer_create", &id)) Buffer_RegisterBuiltins();
    if (!Function_Find("buffer_get_surface", &id)) BufferSurface_RegisterBuiltins();
    if (!Function_Find("surface_create", &id)) SurfaceBuiltins_Register();
    if (!Function_Find("vertex_create_buffer", &id)) {
        VertexBuffer_Register();
        VertexFormat_Register();
    }
}

class BufferTransfers : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOnce();
        m_saved = g_DebugConsole;
        // The global console now points into this fixture, so TearDown has to put the old one back
        // before the fixture is destroyed.
        g_DebugConsole = &m_debug;
    }
    // Buffers and vertex buffers live in tables outside the fixture, so they are emptied here to
    // keep one test's handles out of the next.
    void TearDown() override {
        Buffer_FreeAll();
        VertexBuffer_DeleteAll();
        g_DebugConsole = m_saved;
    }
    testsupport::VariableTablesScope m_tables;
    testsupport::CaptureConsole m_debug;
    tagIConsole* m_saved = nullptr;
};

// Four vertices of one colour each (4 bytes a vertex): vertex i is {10i, 10i+1, 10i+2, 255}.
int32_t FourColours() {
    // The format holds nothing but a colour, which is what makes a vertex 4 bytes. It has to be
    // ended first, since vertex_begin needs the finished format's handle.
    Call("vertex_format_begin");
    Call("vertex_format_add_colour");
    const RValue format = Call("vertex_format_end");
    const RValue vb = Call("vertex_create_buffer");
    Call("vertex_begin", {vb, format});
    for (int i = 0; i < 4; ++i) {
        const int c = 10 * i;
        // Red sits in the low byte. For i = 1 the value is 10 | 11 << 8 | 12 << 16, which is
        // stored as the bytes 10, 11, 12, and the alpha of 1.0 becomes 255.
        Call("vertex_colour", {vb, RValue(static_cast<double>(c | (c + 1) << 8 | (c + 2) << 16)), RValue(1.0)});
    }
    Call("vertex_end", {vb});
    return Int(vb);
}

TEST_F(BufferTransfers, BuffersFromTheVerticesOfAVertexBuffer) {
    const int32_t vb = FourColours();
    const std::vector<uint8_t> v = {0, 1, 2, 255, 10, 11, 12, 255, 20, 21, 22, 255, 30, 31, 32, 255};
    // The raw vertex bytes are checked first, so a mismatch further down points at the copying and
    // not at the way the vertices were built.
    ASSERT_EQ(std::vector<uint8_t>(VertexBuffer_Get(vb)->data, VertexBuffer_Get(vb)->data + 16), v);

    const int32_t whole = Int(Call("buffer_create_from_vertex_buffer", {vb, eBuffer_Fixed, 1}));
    ASSERT_GE(whole, 0);
    EXPECT_EQ(Bytes(whole), v);
    // Nine vertices are asked for from vertex 2, but only 4 - 2 = 2 remain, so the buffer gets 8
    // bytes starting at byte 8.
    const int32_t part = Int(Call("buffer_create_from_vertex_buffer_ext", {vb, eBuffer_Grow, 1, 2, 9}));
    ASSERT_GE(part, 0);
    EXPECT_EQ(Bytes(part), std::vector<uint8_t>(v.begin() + 8, v.end()));  // the count is clipped
    const int32_t wrap = NewBuffer(4, eBuffer_Wrap);
    // Vertex 1 is {10, 11, 12, 255}: its first two bytes land at offsets 2 and 3, the other two at
    // 0 and 1.
    Call("buffer_copy_from_vertex_buffer", {vb, 1, 1, wrap, 2});
    EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{12, 255, 10, 11}));  // wraps round from offset 2

    const int32_t frozen = FourColours();
    // Set directly on a buffer that still has its four vertices, so the refusal comes from the
    // flag and not from a lack of data.
    VertexBuffer_Get(frozen)->frozen = true;
    const int32_t empty = Int(Call("vertex_create_buffer"));
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    } errors[] = {
        {"buffer_create_from_vertex_buffer", {99, 0, 1}, "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer", {frozen, 0, 1}, "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
        {"buffer_create_from_vertex_buffer", {empty, 0, 1}, "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer", {vb, 0, 0}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", {99, 0, 1, 0, 1}, "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer_ext", {vb, 0, 2000, 0, 1}, "buffer_create_from_vertex_buffer_ext: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 0, 0}, "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 4, 1}, "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer", {99, 0, 1, wrap, 0}, "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {"buffer_copy_from_vertex_buffer", {vb, 0, 1, 99, 0}, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
    };
    // Each row has a single bad argument, so its message can come from one check only. Start
    // vertex 4, for example, is one past the last index, 3.
    for (const auto& e : errors) EXPECT_EQ(CallError(e.name, e.args), e.message) << e.name;
}

class SurfaceTransfers : public BufferTransfers {
protected:
    // One window serves the whole suite; whether it opened is looked at in each SetUp, which skips
    // the test if not.
    static void SetUpTestSuite() { s_window.Open(64, 64); }
    static void TearDownTestSuite() { s_window.Close(); }
    void SetUp() override {
        if (!s_window.IsOpen()) GTEST_SKIP() << s_window.SkipReason();
        BufferTransfers::SetUp();
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        DrawState_Reset();
        ASSERT_TRUE(Start_Frame());
    }
    void TearDown() override {
        // TearDown runs even after a skipped SetUp. Without this return the base class would set
        // the global console to m_saved, still null because nothing was saved.
        if (!s_window.IsOpen()) return;
        End_Frame(false);
        GR_Surface_FreeAll();
        BufferTransfers::TearDown();
    }
    static testsupport::SuiteWindow s_window;
};
testsupport::SuiteWindow SurfaceTransfers::s_window;

TEST_F(SurfaceTransfers, RowsThatFitAndWholeImagesOnly) {
    // A 2 x 3 rgba8 surface: 8 bytes a row, 24 in all.
    const int32_t surface = Int(Call("surface_create", {2, 3}));
    ASSERT_GE(surface, 0);
    // The clear below fills whichever target is set, so the surface is bound for it and released
    // again before its pixels are read.
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
    GR_Draw_ClearAlpha(0x302010, 1.0f);  // red 0x10, green 0x20, blue 0x30
    ASSERT_TRUE(GR_Surface_ResetTarget());

    const int32_t small = NewBuffer(16, eBuffer_Fixed);  // two rows fit, not three
    Call("buffer_get_surface", {small, surface, 0});
    // The position ends after the two rows written, 2 x 8 = 16.
    EXPECT_EQ(Int(Call("buffer_tell", {small})), 16);
    std::vector<uint8_t> rows(16, 0);
    for (int i = 0; i < 16; i += 4) rows[i] = 0x10, rows[i + 1] = 0x20, rows[i + 2] = 0x30, rows[i + 3] = 0xFF;
    EXPECT_EQ(Bytes(small), rows);
    EXPECT_EQ(CallError("buffer_get_surface", {small, surface + 1, 0}),
              "surface does not exist " + std::to_string(surface + 1));

    // 25 bytes is one more than the image needs, so offset 1 is the last that leaves all 24 and
    // offset 2 leaves only 23.
    const int32_t source = NewBuffer(25, eBuffer_Fixed);
    // Every byte differs, so a copy that starts one byte off would show.
    for (int i = 0; i < 25; ++i) Buffer_Get(source)->m_pData[i] = static_cast<uint8_t>(i);
    Call("buffer_set_surface", {source, surface, 2});  // 24 bytes from 2 do not fit in 25
    uint8_t* before = GR_Surface_ReadPixels(surface);
    ASSERT_NE(before, nullptr);
    // Still the red of the clear; a copy from offset 2 would have put 2 here.
    EXPECT_EQ(before[0], 0x10);
    // The pixels come back in a block that the caller releases with free.
    std::free(before);
    Call("buffer_set_surface", {source, surface, 1});
    uint8_t* after = GR_Surface_ReadPixels(surface);
    ASSERT_NE(after, nullptr);
    const std::vector<uint8_t> written = Bytes(source);
    // The surface now holds bytes 1 to 24 of the source, so its first pixel is {1, 2, 3, 4}.
    EXPECT_EQ(std::vector<uint8_t>(after, after + 24), std::vector<uint8_t>(written.begin() + 1, written.end()));
    std::free(after);
    EXPECT_EQ(CallError("buffer_set_surface", {source, -1, 0}), "surface does not exist -1");
    // Four channels of 4 bytes each, against one channel of a single byte below.
    EXPECT_EQ(SurfaceFormat_BytesPerPixel(eSurfaceFormat_RGBA32Float), 16);
    EXPECT_EQ(SurfaceFormat_BytesPerPixel(eSurfaceFormat_R8Unorm), 1);
}

}  // namespace buffer_transfer_test
