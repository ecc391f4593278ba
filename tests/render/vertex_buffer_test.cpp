// Script vertex buffers through the registered built-ins: writing order and checks, values,
// growth, ids, submission into the batcher, release mode and frozen drawing on the device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "render/batcher.h"
#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/vertex_buffer.h"
#include "render/vertex_format.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/vertex_stream.h"
#include "runtime/zsc.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"

namespace {

using testsupport::ErrorOf;

// Fixture for script-level tests: it drives the vertex built-ins by name and captures both
// consoles, so a test can check results, error text and warnings together. Tests share the
// process-wide function table, buffer table and pending batch, so setup and teardown bring these
// back to a known state.
class VertexBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        // The function table outlives a single test, so registration happens only when the lookup
        // fails; the first test to run registers both sets and later ones find them.
        if (!Function_Find("vertex_create_buffer", &id)) {
            VertexBuffer_Register();
            VertexFormat_Register();
        }
        // The global console pointers are saved before being pointed at members of this fixture;
        // without the restore in TearDown they would dangle once the fixture is destroyed.
        m_savedDebug = g_DebugConsole;
        m_savedRelease = g_ReleaseConsole;
        g_DebugConsole = &m_debug;
        g_ReleaseConsole = &m_output;
        // Starts with no pending vertices, so the tests that read g_PendingBatch.count see just
        // what they submitted.
        Graphics::FlushBatch();
    }
    void TearDown() override {
        // Release mode is a global switch. A test that turned it on would otherwise leave the next
        // one without the checks whose messages it expects.
        VertexBuffer_SetReleaseMode(false);
        VertexBuffer_DeleteAll();
        Graphics::FlushBatch();
        // The consoles go back last, so anything printed while buffers are deleted or the batch is
        // flushed still reaches the captures, which live until the fixture is destroyed.
        g_DebugConsole = m_savedDebug;
        g_ReleaseConsole = m_savedRelease;
    }
    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    // Position (2 floats) and colour: 12 bytes.
    static double PosColourFormat() {
        Call("vertex_format_begin");
        Call("vertex_format_add_position");
        Call("vertex_format_add_colour");
        return Call("vertex_format_end").real;
    }
    static double NewBuffer() { return Call("vertex_create_buffer").real; }
    testsupport::VariableTablesScope m_tables;
    // m_debug stands in for g_DebugConsole and m_output for g_ReleaseConsole. The out-of-order
    // warning is looked for in m_output, the oversized submit message in m_debug.
    testsupport::CaptureConsole m_debug, m_output;
    tagIConsole* m_savedDebug = nullptr;
    tagIConsole* m_savedRelease = nullptr;
};

// Every element writer in one vertex of a format holding each element type: each writer answers
// 0 and its bytes land at its element's offset; a writer whose type the format lacks, one
// written twice in a vertex and a wrong argument count are refused with their messages.
TEST_F(VertexBuffers, EachWriterFillsItsElementsBytes) {
    Call("vertex_format_begin");
    Call("vertex_format_add_position_3d");                  // 0: 3 floats
    Call("vertex_format_add_color");                        // 12: colour word
    Call("vertex_format_add_textcoord");                    // 16: 2 floats
    Call("vertex_format_add_custom", {RValue(1), RValue(5)});   // 24: float1 (a texture coordinate)
    Call("vertex_format_add_custom", {RValue(3), RValue(7)});   // 28: float3
    Call("vertex_format_add_custom", {RValue(4), RValue(8)});   // 40: float4
    Call("vertex_format_add_custom", {RValue(6), RValue(14)});  // 56: ubyte4
    const double f = Call("vertex_format_end").real;
    const double vb = NewBuffer();
    Call("vertex_begin", {RValue(vb), RValue(f)});
    // Turns floats into their in-memory bytes, so expected values of float and byte elements can
    // be compared in the same way.
    const auto floats = [](std::initializer_list<float> v) {
        std::vector<uint8_t> out(v.size() * 4);
        std::memcpy(out.data(), v.begin(), out.size());
        return out;
    };
    // Expected bytes per writer, with the offset the format above gives its element. For the
    // colour, 0x123456 is stored low byte first as 56 34 12, and alpha 0.5 gives 0.5 * 255 =
    // 127.5, cut to 127 (0x7F). For vertex_ubyte4, 258 is 0x102 and keeps 2, and -1 keeps 255.
    const struct {
        const char* writer;
        std::vector<RValue> args;
        size_t offset;
        std::vector<uint8_t> bytes;
    } kWriters[] = {
        {"vertex_position_3d", {RValue(1.5), RValue(-2), RValue(3)}, 0, floats({1.5f, -2, 3})},
        {"vertex_color", {RValue(0x123456), RValue(0.5)}, 12, {0x56, 0x34, 0x12, 0x7F}},
        {"vertex_texcoord", {RValue(0.25), RValue(0.75)}, 16, floats({0.25f, 0.75f})},
        {"vertex_float1", {RValue(9)}, 24, floats({9})},
        {"vertex_float3", {RValue(1), RValue(2), RValue(3)}, 28, floats({1, 2, 3})},
        {"vertex_float4", {RValue(4), RValue(5), RValue(6), RValue(7)}, 40, floats({4, 5, 6, 7})},
        {"vertex_ubyte4", {RValue(1), RValue(258), RValue(255), RValue(-1)}, 56, {1, 2, 255, 255}},  // low bytes
    };
    for (const auto& w : kWriters) {
        // The row's arguments are copied because the buffer id has to go in front, while the row
        // itself is read again below for its bytes.
        std::vector<RValue> args = w.args;
        args.insert(args.begin(), RValue(vb));
        EXPECT_EQ(Call(w.writer, args).real, 0) << w.writer;
    }
    const VertexBuffer* buffer = VertexBuffer_Get(static_cast<int32_t>(vb));
    ASSERT_NE(buffer, nullptr);
    // The seventh element completes the vertex by itself: the count is already 1 although
    // vertex_end has not been called.
    EXPECT_EQ(Call("vertex_get_number", {RValue(vb)}).real, 1);
    // 12 + 4 + 8 + 4 + 12 + 16 + 4 = 60 bytes, the stride of this format.
    ASSERT_EQ(buffer->length, 60u);
    for (const auto& w : kWriters)
        EXPECT_EQ(std::vector<uint8_t>(buffer->data + w.offset, buffer->data + w.offset + w.bytes.size()), w.bytes)
            << w.writer;
    EXPECT_EQ(m_output.Text(), "");  // written in declaration order: no warning

    // Opens a second vertex and fills just its position, so the identical call that follows hits
    // an element already written in the same vertex.
    Call("vertex_position_3d", {RValue(vb), RValue(0), RValue(0), RValue(0)});
    EXPECT_EQ(ErrorOf([&] { Call("vertex_position_3d", {RValue(vb), RValue(0), RValue(0), RValue(0)}); }),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    const double plain = NewBuffer();
    Call("vertex_begin", {RValue(plain), RValue(PosColourFormat())});
    EXPECT_EQ(ErrorOf([&] { Call("vertex_float3", {RValue(plain), RValue(0), RValue(0), RValue(0)}); }),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    // Only the buffer id is passed. The position of the current vertex in this buffer is already
    // written, yet vertex_position_3d reports the argument count, so the count is checked before
    // the element.
    for (const char* writer : {"vertex_float1", "vertex_float3", "vertex_float4", "vertex_ubyte4", "vertex_position_3d"})
        EXPECT_EQ(ErrorOf([&] { Call(writer, {RValue(vb)}); }), "VERTEX BUILDER: Illegal argument count") << writer;
    // vertex_format_add_position_3d needs a format under construction.
    EXPECT_EQ(ErrorOf([] { Call("vertex_format_add_position_3d"); }),
              "vertex_format_add_position_3d(): haven't started a new format.");
}

TEST_F(VertexBuffers, OutOfOrderWritesWarnOnceAndLandAtTheirElements) {
    const double f = PosColourFormat(), vb = NewBuffer();
    Call("vertex_begin", {RValue(vb), RValue(f)});
    // Colour is the second element of the format but is written first, which triggers the warning.
    // The position that follows completes the vertex without a second one.
    Call("vertex_colour", {RValue(vb), RValue(0x00FF00), RValue(1.0)});
    Call("vertex_position", {RValue(vb), RValue(3.0), RValue(4.0)});
    Call("vertex_end", {RValue(vb)});
    EXPECT_EQ(m_output.lines.size(), 1u);
    EXPECT_TRUE(m_output.Has("warning - vertex_colour - vertex buffer is being filled out of order"));
    const VertexBuffer* b = VertexBuffer_Get(static_cast<int32_t>(vb));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->length, 12u);
    EXPECT_EQ(Call("vertex_get_number", {RValue(vb)}).real, 1);
    float xy[2];
    uint32_t colour;
    // The position is read at offset 0 and the colour at offset 8: the format's order decides
    // where values land, not the order of the calls. Alpha 1.0 becomes the top byte 0xFF.
    std::memcpy(xy, b->data, 8);
    std::memcpy(&colour, b->data + 8, 4);
    EXPECT_EQ(xy[0], 3.0f);
    EXPECT_EQ(xy[1], 4.0f);
    EXPECT_EQ(colour, 0xFF00FF00u);
}

TEST_F(VertexBuffers, WriterChecks) {
    const double f = PosColourFormat(), vb = NewBuffer();
    EXPECT_EQ(ErrorOf([&] { Call("vertex_position", {RValue(vb), RValue(0), RValue(0)}); }),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    // A buffer that was never begun gets the same refusal as one still being written: submitting
    // needs a finished vertex_end.
    EXPECT_EQ(ErrorOf([&] { Call("vertex_submit", {RValue(vb), RValue(4), RValue(-1)}); }),
              "vertex_submit: Must finish with vertex_end() before submitting.");
    // From here the buffer is open with a position written and its colour missing. The checks down
    // to the freeze depend on that half vertex, so their order matters.
    Call("vertex_begin", {RValue(vb), RValue(f)});
    Call("vertex_position", {RValue(vb), RValue(0), RValue(0)});
    EXPECT_EQ(ErrorOf([&] { Call("vertex_position", {RValue(vb), RValue(1), RValue(1)}); }),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    EXPECT_EQ(ErrorOf([&] { Call("vertex_normal", {RValue(vb), RValue(0), RValue(0), RValue(1)}); }),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    EXPECT_EQ(ErrorOf([&] { Call("vertex_position", {RValue(vb), RValue(1)}); }), "VERTEX BUILDER: Illegal argument count");
    // The colour is still missing, so vertex_end refuses. The buffer stays open, which is why
    // vertex_freeze below still asks for the builder to be ended.
    EXPECT_EQ(ErrorOf([&] { Call("vertex_end", {RValue(vb)}); }), "Must finish writing vertex before end.");
    EXPECT_EQ(ErrorOf([&] { Call("vertex_begin", {RValue(vb), RValue(12345)}); }), "Illegal vertex format specified");
    EXPECT_EQ(ErrorOf([&] { Call("vertex_begin", {RValue(99), RValue(f)}); }), "Illegal vertex buffer specified");
    EXPECT_EQ(ErrorOf([&] { Call("vertex_get_buffer_size", {RValue(99)}); }), "Vertex Buffer index is out of range");
    // The sizes are negative, above the signed 32-bit maximum of 2147483647, and far beyond 32
    // bits. rfind with position 0 matches only at the start of the text, so this checks the
    // message prefix and leaves its wording free.
    for (double size : {-1.0, 3e9, 1e12})
        EXPECT_EQ(ErrorOf([&] { Call("vertex_create_buffer_ext", {RValue(size)}); }).rfind("vertex_create_buffer_ext:", 0), 0u);
    EXPECT_EQ(ErrorOf([&] { Call("vertex_freeze", {RValue(vb)}); }), "vertex_freeze: must end the vertex builder first");

    // Two float2 elements are filled by two vertex_float2 calls.
    Call("vertex_format_begin");
    Call("vertex_format_add_custom", {RValue(2), RValue(4)});
    Call("vertex_format_add_custom", {RValue(2), RValue(4)});
    const double twin = Call("vertex_format_end").real;
    // vertex_begin is accepted on a buffer that still holds half a vertex and starts over with the
    // new format; the abandoned position must not show up in the final count of 1.
    Call("vertex_begin", {RValue(vb), RValue(twin)});
    Call("vertex_float2", {RValue(vb), RValue(1), RValue(2)});
    // The second call goes to the second float2 element instead of being refused as already
    // written, because an element of the same type is still free. Together they make one vertex.
    Call("vertex_float2", {RValue(vb), RValue(3), RValue(4)});
    EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(vb))->vertexCount, 1);
}

TEST_F(VertexBuffers, ColourAlphaIsTruncatedAndClamped) {
    const double f = PosColourFormat(), vb = NewBuffer();
    // Alpha is scaled by 255, cut towards zero and limited to 0..255: 0.999 * 255 = 254.745 gives
    // 254, not 255, and 0.5 * 255 = 127.5 gives 127.
    const struct {
        double alpha;
        uint32_t byte;
    } cases[] = {{1.5, 255}, {-0.2, 0}, {0.999, 254}, {0.5, 127}};
    Call("vertex_begin", {RValue(vb), RValue(f)});
    for (const auto& c : cases) {
        Call("vertex_position", {RValue(vb), RValue(0), RValue(0)});
        Call("vertex_colour", {RValue(vb), RValue(0x123456), RValue(c.alpha)});
    }
    const VertexBuffer* b = VertexBuffer_Get(static_cast<int32_t>(vb));
    for (size_t i = 0; i < std::size(cases); ++i) {
        uint32_t word;
        // A vertex takes 12 bytes and its colour follows the 8-byte position, so the colour of
        // vertex 2 is at 12 * 2 + 8 = 32. The bytes are readable before vertex_end.
        std::memcpy(&word, b->data + 12 * i + 8, 4);
        EXPECT_EQ(word, cases[i].byte << 24 | 0x123456u) << cases[i].alpha;
    }
}

TEST_F(VertexBuffers, CapacityGrowthAndIdReuse) {
    const double f = PosColourFormat();
    const double vb = Call("vertex_create_buffer_ext", {RValue(10)}).real;
    // The request for 10 bytes is raised to the smallest block, 256.
    EXPECT_EQ(Call("vertex_get_buffer_size", {RValue(vb)}).real, 256);
    Call("vertex_begin", {RValue(vb), RValue(f)});
    // 21 vertices need 252 bytes and fit; 22 need 264, which forces exactly one growth, to 396.
    for (int i = 0; i < 22; ++i) {
        Call("vertex_position", {RValue(vb), RValue(i), RValue(i)});
        Call("vertex_colour", {RValue(vb), RValue(0), RValue(1)});
    }
    // 21 vertices fit in 256 bytes; the 22nd grows it by half plus one vertex.
    EXPECT_EQ(Call("vertex_get_buffer_size", {RValue(vb)}).real, 256 + 128 + 12);
    const double second = NewBuffer();
    // A freed id is handed out again before the table grows: the next buffer takes the slot of vb,
    // and the one after it gets a new id behind second.
    Call("vertex_delete_buffer", {RValue(vb)});
    EXPECT_EQ(NewBuffer(), vb);
    EXPECT_EQ(NewBuffer(), second + 1);
    EXPECT_EQ(ErrorOf([&] { Call("vertex_delete_buffer", {RValue(77)}); }),
              "vertex_delete_buffer: Invalid vertex buffer specified");
}

TEST_F(VertexBuffers, FromBufferTakesTheUsedBytesAndRefusesEmptyFormats) {
    const double f = PosColourFormat();
    const int32_t buffer = Buffer_Create(64, 1, 1);
    IBuffer* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr);
    // 30 of the 64 bytes are used. That is not a multiple of the 12-byte stride, so the test can
    // tell the used size from the capacity: 64 / 12 would give 5 vertices, 30 / 12 gives 2.
    std::vector<uint8_t> bytes(30, 7);
    Buffer_WriteBytes(buffer, bytes.data(), 30);
    const double vb = Call("vertex_create_buffer_from_buffer", {RValue(buffer), RValue(f)}).real;
    EXPECT_EQ(Call("vertex_get_number", {RValue(vb)}).real, 2);  // 30 / 12
    EXPECT_EQ(Call("vertex_get_buffer_size", {RValue(vb)}).real, 256);
    // Byte offset 6 and 2 vertices: 6 + 24 = 30 ends exactly at the last used byte. This variant
    // allocates just the 24 bytes it needs, without the 256-byte minimum of the plain call above.
    const double ext = Call("vertex_create_buffer_from_buffer_ext", {RValue(buffer), RValue(f), RValue(6), RValue(2)}).real;
    EXPECT_EQ(Call("vertex_get_buffer_size", {RValue(ext)}).real, 24);
    EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(ext))->data[0], 7);
    Call("vertex_format_begin");
    // Ending a format with no elements is allowed, but it has no stride to divide the data by, so
    // creating a buffer with it is refused as if the format did not exist.
    const double empty = Call("vertex_format_end").real;
    EXPECT_EQ(ErrorOf([&] { Call("vertex_create_buffer_from_buffer", {RValue(buffer), RValue(empty)}); }),
              "vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
    EXPECT_EQ(ErrorOf([&] { Call("vertex_create_buffer_from_buffer", {RValue(555), RValue(f)}); }),
              "vertex_create_buffer_from_buffer: specified buffer doesn't exists");
    // The fixture deletes vertex buffers only, so the test frees the data buffer it created.
    Buffer_Free(buffer);
}

// n vertices of a triangle list, written through the built-ins.
double FilledBuffer(double format, int n) {
    // A plain function cannot use the fixture's protected Call, so it goes to CallBuiltin
    // directly. The buffer is returned already ended, ready to submit or freeze, and it is written
    // in whichever mode, checked or release, is current.
    const double vb = testsupport::CallBuiltin("vertex_create_buffer").real;
    testsupport::CallBuiltin("vertex_begin", {RValue(vb), RValue(format)});
    for (int i = 0; i < n; ++i) {
        testsupport::CallBuiltin("vertex_position", {RValue(vb), RValue(i % 7), RValue(i % 5)});
        testsupport::CallBuiltin("vertex_colour", {RValue(vb), RValue(0xFFFFFF), RValue(1)});
    }
    testsupport::CallBuiltin("vertex_end", {RValue(vb)});
    return vb;
}

TEST_F(VertexBuffers, LargeSubmitsSplitIntoWholePrimitives) {
    const double f = PosColourFormat();
    const double vb = FilledBuffer(f, 20000);
    Graphics::FlushBatch();
    // The running count of reservations is compared before and after, because the submit splits
    // into several and the batch alone would not show how many were made.
    const int32_t before = Graphics::g_PendingBatch.reservations;
    Call("vertex_submit", {RValue(vb), RValue(PR_TRIANGLELIST), RValue(-1)});
    // 16383 (a multiple of 3 under both limits) then 3617.
    EXPECT_EQ(Graphics::g_PendingBatch.reservations - before, 2);
    EXPECT_EQ(Graphics::g_PendingBatch.kind, PR_TRIANGLELIST);
    Graphics::FlushBatch();
    const int32_t strip = Graphics::g_PendingBatch.reservations;
    // Triangles of a strip share vertices with their neighbours, so it is not cut up as the list
    // was. At this size nothing is reserved and the refusal goes to the debug console, without a
    // script error.
    Call("vertex_submit", {RValue(vb), RValue(PR_TRIANGLESTRIP), RValue(-1)});
    EXPECT_EQ(Graphics::g_PendingBatch.reservations, strip);
    EXPECT_TRUE(m_debug.Has("vertex_submit()::size exceeds maximum allowable size\n"));
    // Small buffers go in one reservation, fans included; a number that names no page is no texture.
    const double small = FilledBuffer(f, 5);
    Call("vertex_submit", {RValue(small), RValue(PR_TRIANGLEFAN), RValue(12345)});
    // The count is exactly 5 because the batch was flushed after the list and the strip added
    // nothing.
    EXPECT_EQ(Graphics::g_PendingBatch.count, 5);
    EXPECT_EQ(Graphics::g_PendingBatch.texture, nullptr);

    // Freezing narrows what the buffer can do: the fan that was just accepted is now a primitive
    // type error, and vertex_begin no longer accepts the buffer. The size it reports is 32768, not
    // the 60 bytes of its 5 vertices.
    Call("vertex_freeze", {RValue(small)});
    EXPECT_EQ(ErrorOf([&] { Call("vertex_submit", {RValue(small), RValue(PR_TRIANGLEFAN), RValue(-1)}); }),
              "vertex_submit: Primitive type error.");
    EXPECT_EQ(ErrorOf([&] { Call("vertex_begin", {RValue(small), RValue(f)}); }), "Illegal vertex buffer specified");
    EXPECT_EQ(Call("vertex_get_buffer_size", {RValue(small)}).real, 32768);
}

TEST_F(VertexBuffers, ReleaseModeWritesTheSameBytesAndNeverStrays) {
    const double f = PosColourFormat();
    const double checked = FilledBuffer(f, 30);
    // The first buffer was filled by the checked writers and the next is filled in release mode.
    // The mode must change before vertex_begin, which is where the release path opens its stream.
    VertexBuffer_SetReleaseMode(true);
    const double fast = FilledBuffer(f, 30);
    const VertexBuffer* a = VertexBuffer_Get(static_cast<int32_t>(checked));
    const VertexBuffer* b = VertexBuffer_Get(static_cast<int32_t>(fast));
    ASSERT_EQ(a->length, b->length);
    EXPECT_EQ(std::memcmp(a->data, b->data, a->length), 0);
    EXPECT_EQ(b->vertexCount, 30);
    // Without vertex_begin, after vertex_end, or with a bad id, nothing is written.
    Call("vertex_position", {RValue(fast), RValue(1), RValue(1)});
    // An id past the table and a negative one must be ignored quietly. The length of 360 checked
    // below is 30 vertices of 12 bytes, so none of the three calls reached the finished buffer.
    Call("vertex_position", {RValue(4000), RValue(1), RValue(1)});
    Call("vertex_colour", {RValue(-3), RValue(1), RValue(1)});
    EXPECT_EQ(b->length, 360u);
    const double fresh = NewBuffer();
    Call("vertex_argb", {RValue(fresh), RValue(1)});
    EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(fresh))->length, 0u);
    // Unchecked submits and freezes refuse what they cannot draw without a word.
    Graphics::FlushBatch();
    // A buffer that was never begun, a primitive number that is not accepted, and a negative
    // buffer id. Each is dropped, leaving the batch at kind -1, its state after a flush.
    for (const std::vector<RValue>& args : {std::vector<RValue>{RValue(fresh), RValue(4), RValue(-1)},
                                            std::vector<RValue>{RValue(fast), RValue(9), RValue(-1)},
                                            std::vector<RValue>{RValue(-7), RValue(4), RValue(-1)}})
        Call("vertex_submit", args);
    EXPECT_EQ(Graphics::g_PendingBatch.kind, -1);
    // In release mode a refused freeze is reported by the result alone: -1 here, against 0 for the
    // finished buffer below.
    EXPECT_EQ(Call("vertex_freeze", {RValue(fresh)}).real, -1);
    Call("vertex_submit", {RValue(fast), RValue(PR_TRIANGLELIST), RValue(-1)});
    EXPECT_EQ(Graphics::g_PendingBatch.count, 30);
    EXPECT_EQ(Call("vertex_freeze", {RValue(fast)}).real, 0);
    Call("vertex_position", {RValue(fast), RValue(1), RValue(1)});  // frozen: nothing written
    VertexBuffer_SetReleaseMode(false);
    // The fresh buffer, ignored silently above, raises the error again, so leaving release mode
    // brings the checks back at once.
    EXPECT_EQ(ErrorOf([&] { Call("vertex_position", {RValue(fresh), RValue(0), RValue(0)}); }),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
}

// In release mode the table's writers take plain reals on the open buffer through the stream's
// cursor and every other argument by lookup; mixed in between plain writes, other kinds convert
// as the checked writers convert them.
TEST_F(VertexBuffers, ReleaseWritersConvertOtherKindsAsTheCheckedOnes) {
    const double f = PosColourFormat();
    // Each row is x, y, colour and alpha. Rows made only of ordinary reals alternate with rows
    // holding a bool, an int64, a negative or huge colour or a NaN, so the writer has to switch
    // between the cursor and the lookup in the middle of a buffer.
    const std::vector<std::vector<RValue>> vertices = {
        {RValue(1.5), RValue(2.5), RValue(0x123456), RValue(0.5)},
        {RValue(true), RValue(int64_t{7}), RValue(-1.0), RValue(std::nan(""))},
        {RValue(3.0), RValue(4.0), RValue(0xABCDEF), RValue(int64_t{1})},
        {RValue(5.0), RValue(6.0), RValue(int64_t{0xFF}), RValue(2.0)},
        {RValue(7.0), RValue(8.0), RValue(-3e9), RValue(0.25)},  // a real colour past 32 bits
    };
    auto fill = [&](bool release) {
        VertexBuffer_SetReleaseMode(release);
        const double vb = NewBuffer();
        Call("vertex_begin", {RValue(vb), RValue(f)});
        for (const std::vector<RValue>& v : vertices) {
            Call("vertex_position", {RValue(vb), v[0], v[1]});
            Call("vertex_colour", {RValue(vb), v[2], v[3]});
        }
        Call("vertex_end", {RValue(vb)});
        return static_cast<int32_t>(vb);
    };
    // This pointer is still used after the second fill has added a buffer, so the test relies on
    // the table keeping VertexBuffer objects in place as it gains entries.
    const VertexBuffer* checked = VertexBuffer_Get(fill(false));
    const VertexBuffer* release = VertexBuffer_Get(fill(true));
    ASSERT_EQ(checked->length, 60u);
    ASSERT_EQ(release->length, checked->length);
    EXPECT_EQ(std::memcmp(release->data, checked->data, checked->length), 0);
    EXPECT_EQ(release->vertexCount, 5);
}

// Compiled code's vertex writers: the same program written inline into the buffer release mode
// is filling, and written through the table's writers (the stream closed), leave the same bytes
// and counts; arguments the inline path does not take, growth and vertices that end inside a run
// all go the table's way.
struct VertexRecords {
    FunctionRecord position{"vertex_position", -1}, colour{"vertex_colour", -1}, texcoord{"vertex_texcoord", -1},
        begin{"vertex_begin", -1};
    // Resolves the ids by name, so the built-ins must be registered first. Inside the fixture's
    // tests SetUp has already done that.
    VertexRecords() {
        Function_Find(begin.name, &begin.id);
        Function_Find(position.name, &position.id);
        Function_Find(colour.name, &colour.id);
        Function_Find(texcoord.name, &texcoord.id);
    }
};

void WriteAsCompiled(const zsc::Frame& f, const VertexRecords& r, const RValue& vb, double format, bool inlined) {
    using zsc::vx_colour;
    using zsc::vx_floats;
    // In release mode vertex_begin opens the stream on this buffer. Closing it right away in the
    // other variant sends the same statements through the table's writers, which makes the two
    // results comparable.
    testsupport::CallBuiltin("vertex_begin", {vb, RValue(format)});
    if (!inlined) VertexStream_Close();
    {
        // The block ends the run before the single statements below write to the same buffer; two
        // writers never hold its position at once.
        zsc::VertexRun run(f, vb);
        for (int v = 0; v < 40; ++v)  // 800 bytes: the 256-byte block grows under the run
            run.vertex(vx_floats(r.position, v, v * 0.5), vx_colour(r.colour, 0x123456 + v, v / 39.0),
                       vx_floats(r.texcoord, 0.25, 1.0 - v / 40.0));
    }
    // The table's conversions: a bool, an int64, a colour below zero, a NaN alpha.
    f.vertex(vb, vx_floats(r.position, RValue(true), RValue(int64_t{3})));
    f.vertex(vb, vx_colour(r.colour, -1.0, std::nan("")), vx_floats(r.texcoord, 2, 3.5f));
    // Leaves a position without colour and texture coordinate, so with the full format the next
    // run starts at the second element.
    f.vertex(vb, vx_floats(r.position, 1, 2));
    {
        // Each call writes colour, texture coordinate and position: the first two finish the open
        // vertex and the position starts the next. After three calls one position is left over.
        // The alphas cover below zero, NaN and above one.
        zsc::VertexRun run(f, vb);
        const double alphas[3] = {-0.5, std::nan(""), 2.0};
        for (int v = 0; v < 3; ++v)  // each run's vertex ends inside it
            run.vertex(vx_colour(r.colour, 0xFF, alphas[v]), vx_floats(r.texcoord, v, v), vx_floats(r.position, -v, 1e9));
    }
}

TEST_F(VertexBuffers, CompiledWritersLeaveWhatTheTableWritersLeave) {
    const VertexRecords records;
    StackTraceFrame trace("vertex_test");
    const zsc::Frame frame(trace, nullptr, nullptr);
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    const double positionOnly = Call("vertex_format_end").real;  // runs of three elements pass vertices
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    Call("vertex_format_add_texcoord");
    const double full = Call("vertex_format_end").real;
    VertexBuffer_SetReleaseMode(true);
    // With the second format the elements no longer match what is written. Release mode does not
    // check types, so both paths must still agree on the bytes and on how elements are counted.
    for (double format : {full, positionOnly}) {
        // Both blocks start small, so the inline path and the table path each have to grow.
        const RValue inlined(Call("vertex_create_buffer_ext", {RValue(64)}));
        const RValue table(Call("vertex_create_buffer_ext", {RValue(64)}));
        WriteAsCompiled(frame, records, inlined, format, true);
        WriteAsCompiled(frame, records, table, format, false);
        const VertexBuffer* a = VertexBuffer_Get(static_cast<int32_t>(inlined.real));
        const VertexBuffer* b = VertexBuffer_Get(static_cast<int32_t>(table.real));
        // 40 * 20 bytes from the first run, 8 + 12 + 8 from the statements and 3 * 20 from the
        // second run make 888. The length follows the values written, so it is the same for both
        // formats.
        ASSERT_EQ(a->length, 888u);
        ASSERT_EQ(a->length, b->length);
        EXPECT_EQ(std::memcmp(a->data, b->data, a->length), 0);
        EXPECT_EQ(a->vertexCount, b->vertexCount);
        EXPECT_EQ(a->elementIndex, b->elementIndex);
        // Elements: 40 * 3 + 4 + 3 * 3 = 133. With three per vertex that is 44 vertices and one
        // element over, hence index 1; with one per vertex it is 133 vertices and index 0.
        EXPECT_EQ(a->vertexCount, format == full ? 44 : 133);  // 133 elements
        EXPECT_EQ(a->elementIndex, format == full ? 1u : 0u);
    }
}

// The stream is the buffer vertex_begin opened in release mode until the buffer can no longer be
// written that way; compiled writes then go through the table, which writes what it would.
TEST_F(VertexBuffers, TheStreamClosesWhenItsBufferStopsBeingWritable) {
    const VertexRecords records;
    StackTraceFrame trace("vertex_test");
    const zsc::Frame frame(trace, nullptr, nullptr);
    const double f = PosColourFormat();
    // One way of ending the stream, and what the next compiled colour write then does to the old
    // buffer. Only a buffer that is still open in release mode grows by the 4 bytes.
    struct Case {
        const char* what;
        std::function<void(double)> end;
        int32_t grows;  // by the next colour write; -1: the buffer is gone
    };
    const Case cases[] = {
        {"vertex_end", [](double vb) { Call("vertex_end", {RValue(vb)}); }, 0},
        {"vertex_freeze", [](double vb) { Call("vertex_freeze", {RValue(vb)}); }, 0},
        {"vertex_delete_buffer", [](double vb) { Call("vertex_delete_buffer", {RValue(vb)}); }, -1},
        // The checked writer takes the colour into the vertex: the length moves with whole vertices.
        {"checked writers", [](double) { VertexBuffer_SetReleaseMode(false); }, 0},
        {"another buffer's vertex_begin", [f](double) { Call("vertex_begin", {RValue(NewBuffer()), RValue(f)}); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, because the checked-writers case turns it off.
        VertexBuffer_SetReleaseMode(true);
        const double vb = NewBuffer();
        Call("vertex_begin", {RValue(vb), RValue(f)});
        Call("vertex_end", {RValue(vb)});  // contents a freeze can take
        Call("vertex_begin", {RValue(vb), RValue(f)});
        ASSERT_EQ(g_VertexStream.state, VertexBuffer_Get(static_cast<int32_t>(vb)));
        // Leaves the vertex half written, 8 bytes in, so the step that follows has to cope with a
        // position the statement has just written.
        frame.vertex(vb, zsc::vx_floats(records.position, 1, 2));
        c.end(vb);
        // Looked up again after the step, since the deletion case leaves no object behind and this
        // has to be null there.
        const VertexBuffer* b = VertexBuffer_Get(static_cast<int32_t>(vb));
        EXPECT_TRUE(g_VertexStream.state == nullptr || g_VertexStream.state != b);
        ASSERT_EQ(b == nullptr, c.grows < 0);
        const uint32_t before = b ? b->length : 0;
        EXPECT_EQ(before, b ? 8u : 0u);
        // The statement still names the old buffer. With the stream closed or moved elsewhere it
        // must take the table's way, also when the id no longer exists.
        frame.vertex(vb, zsc::vx_colour(records.colour, 1, 1));
        if (b) {
            EXPECT_EQ(b->length, before + static_cast<uint32_t>(c.grows));
        }
    }
}

// A statement or a table writer on another buffer while the open one's cursor is taken goes the
// table's way: the other buffer gets what the table gives it and the open buffer nothing.
TEST_F(VertexBuffers, StatementsOnAnotherBufferLeaveTheOpenOneAlone) {
    const VertexRecords records;
    StackTraceFrame trace("vertex_test");
    const zsc::Frame frame(trace, nullptr, nullptr);
    const double f = PosColourFormat();
    VertexBuffer_SetReleaseMode(true);
    const double begun = NewBuffer();
    // Begun first, so each vertex_begin in the loop takes the stream away from it while it stays
    // open for table writes.
    Call("vertex_begin", {RValue(begun), RValue(f)});
    struct Case {
        const char* what;
        double other;
        uint32_t otherLength;  // what each write adds to it
    };
    const Case cases[] = {
        {"a buffer begun before the open one", begun, 8},
        {"no buffer", 4000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VertexBuffer* other = VertexBuffer_Get(static_cast<int32_t>(c.other));
        const uint32_t before = other ? other->length : 0;
        const double vb = Call("vertex_create_buffer_ext", {RValue(256)}).real;
        Call("vertex_begin", {RValue(vb), RValue(f)});
        frame.vertex(vb, zsc::vx_floats(records.position, 1, 2));
        ASSERT_NE(g_VertexStream.cursor.base, nullptr);  // taken
        Call("vertex_position", {RValue(c.other), RValue(5), RValue(6)});  // the table's writer
        // The same target again through a compiled statement: with a cursor held for vb, the
        // statement has to notice that its buffer is a different one.
        frame.vertex(c.other, zsc::vx_floats(records.position, 3, 4));
        frame.vertex(vb, zsc::vx_colour(records.colour, 0x10, 1));
        Call("vertex_end", {RValue(vb)});
        const VertexBuffer* b = VertexBuffer_Get(static_cast<int32_t>(vb));
        // 8 bytes of position and 4 of colour. Had one of the writes meant for the other buffer
        // landed here, the length would be 20 or more.
        ASSERT_EQ(b->length, 12u);
        const float position[2] = {1, 2};
        EXPECT_EQ(std::memcmp(b->data, position, 8), 0);
        EXPECT_EQ(b->vertexCount, 1);
        if (other) {
            // Two writes, one through the table and one compiled, each of two floats: 16 bytes for
            // the begun buffer. The id 4000 has no object to measure.
            EXPECT_EQ(other->length - before, 2 * c.otherLength);
        }
    }
}

// Compiled writer statements keep the buffer's write position to themselves between statements.
// Whatever runs between them (the table's writers, another frame's statements, built-ins that read
// the buffer) sees what the statements wrote and continues after it: the bytes, length, vertex
// count and element index are those of the same writes made through the table alone.
TEST_F(VertexBuffers, WhatRunsBetweenCompiledWritesSeesThem) {
    const VertexRecords records;
    const double f = PosColourFormat();
    using zsc::vx_colour;
    using zsc::vx_floats;
    // The step runs while the outer frame may still hold the write position. seen is the vertex
    // count a built-in reports straight after it, so it fails if the statements' writes have not
    // reached the buffer by then.
    struct Case {
        const char* what;
        std::function<void(const RValue&)> between;
        int extraVertices;  // vertices the step between writes
        double seen;        // vertex_get_number after it
    };
    const Case cases[] = {
        {"nothing", [](const RValue&) {}, 0, 1},
        {"table writers",
         [](const RValue& vb) {
             Call("vertex_position", {vb, RValue(5), RValue(6)});
             Call("vertex_colour", {vb, RValue(0x30), RValue(1)});
         },
         1, 2},
        {"another frame",
         [&](const RValue& vb) {
             StackTraceFrame trace("inner");
             const zsc::Frame inner(trace, nullptr, nullptr);
             inner.vertex(vb, vx_floats(records.position, 5, 6));
             inner.vertex(vb, vx_colour(records.colour, 0x30, 1));
         },
         1, 2},
        {"half a vertex, then the table",
         [&](const RValue& vb) {
             StackTraceFrame trace("inner");
             const zsc::Frame inner(trace, nullptr, nullptr);
             inner.vertex(vb, vx_floats(records.position, 5, 6));
             // Checked while the inner frame is still alive: its half vertex must already show in
             // the buffer, or the table's colour write below would start from the wrong element.
             EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(vb.real))->elementIndex, 1u);
             Call("vertex_colour", {vb, RValue(0x30), RValue(1)});
         },
         1, 2},
    };
    VertexBuffer_SetReleaseMode(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RValue reference(Call("vertex_create_buffer_ext", {RValue(256)}));
        Call("vertex_begin", {reference, RValue(f)});
        for (int v = 0; v < 2 + c.extraVertices; ++v) {
            // Reproduces the order of the compiled writes: vertex 1, then the extra ones as 5,
            // then 3. With one extra vertex the loop gives 1, 5, 3; with none it gives 1, 3. The
            // colour is 0x10 for the first and 0x30 for the others, hence the special case for 5.
            const int at = v == 0 ? 1 : v <= c.extraVertices ? 5 : 3;
            Call("vertex_position", {reference, RValue(at), RValue(at + 1)});
            Call("vertex_colour", {reference, RValue(at == 5 ? 0x30 : at * 0x10), RValue(1)});
        }
        Call("vertex_end", {reference});

        const RValue vb(Call("vertex_create_buffer_ext", {RValue(256)}));
        double seen = -1;
        {
            StackTraceFrame trace("outer");
            const zsc::Frame outer(trace, nullptr, nullptr);
            // vertex_begin is called through the frame as well, so the buffer is opened in the way
            // compiled code would do it.
            outer.call(records.begin, vb, f);
            outer.vertex(vb, vx_floats(records.position, 1, 2));
            outer.vertex(vb, vx_colour(records.colour, 0x10, 1));
            c.between(vb);
            seen = Call("vertex_get_number", {vb}).real;
            // These must continue after whatever the step wrote. A position remembered from before
            // it would overwrite the step's vertex.
            outer.vertex(vb, vx_floats(records.position, 3, 4));
            outer.vertex(vb, vx_colour(records.colour, 0x30, 1));
        }
        EXPECT_EQ(seen, c.seen);
        const VertexBuffer* b = VertexBuffer_Get(static_cast<int32_t>(vb.real));
        const VertexBuffer* a = VertexBuffer_Get(static_cast<int32_t>(reference.real));
        ASSERT_EQ(b->length, a->length);
        EXPECT_EQ(std::memcmp(a->data, b->data, a->length), 0);
        EXPECT_EQ(b->vertexCount, a->vertexCount);
        EXPECT_EQ(b->elementIndex, 0u);
        Call("vertex_end", {vb});
        // The last vertex adds one to the count seen in between, and vertex_end does not change
        // it.
        EXPECT_EQ(Call("vertex_get_number", {vb}).real, c.seen + 1);
    }
}

// Frozen and unfrozen copies of the same triangles cover the same pixels.
TEST(VertexBufferPixels, FrozenAndUnfrozenDrawTheSame) {
    // The last argument 0 keeps a driver already chosen in the environment. Where no window can be
    // opened the test is skipped, not failed.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 32, 32)) GTEST_SKIP() << error;
    testsupport::VariableTablesScope tables;
    int32_t id;
    // This test does not use the fixture, so it registers the built-ins itself when it runs first
    // or alone, and deletes its buffers at the end.
    if (!Function_Find("vertex_create_buffer", &id)) {
        VertexBuffer_Register();
        VertexFormat_Register();
    }
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    auto call = [](const char* name, std::vector<RValue> args) { return testsupport::CallBuiltin(name, std::move(args)); };
    call("vertex_format_begin", {});
    call("vertex_format_add_position", {});
    call("vertex_format_add_colour", {});
    const double f = call("vertex_format_end", {}).real;
    std::vector<uint8_t> images[2];
    // Pass 0 draws through the batcher and pass 1 from the frozen copy, with the same vertices and
    // a freshly cleared target each time.
    for (int frozen = 0; frozen < 2; ++frozen) {
        const double vb = call("vertex_create_buffer", {}).real;
        call("vertex_begin", {RValue(vb), RValue(f)});
        // Two separate triangles wholly inside the 32 x 32 target. Their areas are 16 * 16 / 2 =
        // 128 and 18 * 18 / 2 = 162 pixels.
        const float tri[6][2] = {{4, 4}, {20, 4}, {4, 20}, {20, 10}, {28, 28}, {10, 28}};
        for (const auto& p : tri) {
            call("vertex_position", {RValue(vb), RValue(static_cast<double>(p[0])), RValue(static_cast<double>(p[1]))});
            call("vertex_colour", {RValue(vb), RValue(0x00FF00), RValue(1)});
        }
        call("vertex_end", {RValue(vb)});
        // Freezing comes after vertex_end, since an open buffer is refused.
        if (frozen) {
            EXPECT_EQ(call("vertex_freeze", {RValue(vb)}).real, 0);
        }
        ASSERT_TRUE(Start_Frame());
        Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
        call("vertex_submit", {RValue(vb), RValue(PR_TRIANGLELIST), RValue(-1)});
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 32, 32);
        ASSERT_NE(px, nullptr);
        images[frozen].assign(px, px + 32 * 32 * 4);
        // The pixels come back in a block the caller owns, so it is copied into the vector and
        // released here.
        std::free(px);
    }
    int green = 0;
    // Starts at 1 and steps by 4 to read the green byte of each pixel. About 290 should be
    // covered; asking for more than 100 keeps two equally blank images from passing the comparison
    // below.
    for (size_t i = 1; i < images[0].size(); i += 4) green += images[0][i] == 255;
    EXPECT_GT(green, 100);
    EXPECT_EQ(images[0], images[1]);
    VertexBuffer_DeleteAll();
}

}  // namespace
