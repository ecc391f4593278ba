// Binary buffers through the runner's own buffer built-ins and the IBuffer operations.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <cmath>
#include <random>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/builtins_buffer.h"
#include "data/file_locations.h"
#include "data/value_buffer.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/function_table.h"
#include "support/builtin_cases.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "temp_folders.h"

namespace {

using testsupport::ErrorOf;
using testsupport::Str;

// Runs the built-ins by name against an empty buffer table, with the debug console captured.
// Because the table is emptied around each test, indices start at 0, and several tests rely on
// that.
class BufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        // The function table outlives a single test, so the built-ins are registered only when the
        // lookup does not find them.
        if (!Function_Find("buffer_create", &id)) Buffer_RegisterBuiltins();
        Buffer_FreeAll();
        m_savedDebug = g_DebugConsole;
        g_DebugConsole = &debug;
    }
    void TearDown() override {
        // Buffers are freed while `debug` still receives messages; the saved console must be back
        // before the fixture, which owns `debug`, goes away.
        Buffer_FreeAll();
        g_DebugConsole = m_savedDebug;
    }
    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    // Gives the text of the script error raised by the call, so that a test can compare the
    // message.
    static std::string CallError(const char* name, std::vector<RValue> args = {}) {
        return ErrorOf([&] { Call(name, std::move(args)); });
    }
    // Reads the `real` member directly, which relies on buffer_create returning its index as a
    // real number.
    static int32_t Create(int size, int type, int alignment) {
        return static_cast<int32_t>(Call("buffer_create", {size, type, alignment}).real);
    }
    static double Num(const RValue& v) { return RValue_ToReal(&v); }
    // The kind check does not stop the test; a value that is no string then yields whatever
    // AsCStringOrEmpty gives for it.
    static std::string Text(const RValue& v) {
        EXPECT_EQ(v.Kind(), KIND_STRING);
        return v.AsCStringOrEmpty();
    }
    // Copies the whole block by `m_size`, including bytes past the used size. The index must name
    // an existing buffer, as the pointer is not checked.
    static std::vector<uint8_t> Bytes(int32_t index) {
        IBuffer* b = Buffer_Get(index);
        return std::vector<uint8_t>(b->m_pData, b->m_pData + b->m_size);
    }

    testsupport::VariableTablesScope m_tables;
    testsupport::CaptureConsole debug;

private:
    tagIConsole* m_savedDebug = nullptr;
};

TEST_F(BufferTest, FixedBufferAlignsAndRefusesWhatDoesNotFit) {
    const int32_t b = Create(4, eBuffer_Fixed, 4);
    EXPECT_EQ(Num(Call("buffer_write", {b, eBuffer_U8, 1})), 0);
    // The position is 1 after the first byte. Aligning it to 4 puts the value at the end of the
    // block, so it is refused with -2, yet the position stays at the aligned place.
    EXPECT_EQ(Num(Call("buffer_write", {b, eBuffer_U16, 2})), -2);
    EXPECT_EQ(Num(Call("buffer_tell", {b})), 4);
    EXPECT_EQ(Num(Call("buffer_write", {b, 99, 2})), -2);  // no room is found before the type
    Call("buffer_seek", {b, 0, 0});
    // At 0 there is room, so this time the unknown type is what gets reported, as -1.
    EXPECT_EQ(Num(Call("buffer_write", {b, 99, 2})), -1);
}

TEST_F(BufferTest, GrowBufferDoublesAndZeroFills) {
    const int32_t b = Create(0, eBuffer_Grow, 1);
    Call("buffer_write", {b, eBuffer_U32, 0x01020304});
    EXPECT_EQ(Num(Call("buffer_get_size", {b})), 4);
    std::vector<double> sizes;
    // The fifth byte overall doubles the block from 4 to 8. The next three fit, and the ninth
    // doubles it to 16, so the sizes are 8, 8, 8, 8 and 16.
    for (int i = 0; i < 5; ++i) {
        Call("buffer_write", {b, eBuffer_U8, 9});
        sizes.push_back(Num(Call("buffer_get_size", {b})));
    }
    EXPECT_EQ(sizes, (std::vector<double>{8, 8, 8, 8, 16}));
    // Nine bytes are in use, so seeking to 12 leaves a gap at 9 to 11 that must read as zero. The
    // used size then ends after the new byte, at 13.
    Call("buffer_seek", {b, 0, 12});
    Call("buffer_write", {b, eBuffer_U8, 7});
    const auto bytes = Bytes(b);
    EXPECT_EQ(bytes[9], 0);
    EXPECT_EQ(bytes[11], 0);
    EXPECT_EQ(bytes[12], 7);
    EXPECT_EQ(Buffer_Get(b)->m_usedSize, 13);
}

TEST_F(BufferTest, WrapBufferKeepsStreamAlignmentAcrossLaps) {
    const int32_t b = Create(6, eBuffer_Wrap, 4);
    Call("buffer_write", {b, eBuffer_U16, 0x1111});
    Call("buffer_write", {b, eBuffer_U16, 0x2222});
    IBuffer* buffer = Buffer_Get(b);
    EXPECT_EQ(buffer->m_position, 0);
    // The second value is aligned to 4 and ends at 6, the end of the block, so the position
    // returns to 0. Six bytes of stream have passed, and 6 mod 4 = 2 is kept as the phase.
    EXPECT_EQ(buffer->m_alignmentPhase, 2);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0x11, 0x11, 0, 0, 0x22, 0x22}));
    // With the phase of 2, position 0 counts as stream place 6. The next multiple of 4 is 8, so
    // the value lands at offset 2, not at 0.
    Call("buffer_write", {b, eBuffer_U32, static_cast<double>(0xAABBCCDDu)});
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0x11, 0x11, 0xDD, 0xCC, 0xBB, 0xAA}));
    // A value crossing the end continues at the start.
    Call("buffer_seek", {b, 0, 4});
    Call("buffer_write", {b, eBuffer_U32, static_cast<double>(0x44332211u)});
    // The value's low bytes 0x11 and 0x22 take offsets 4 and 5, and 0x33 and 0x44 go to 0 and 1,
    // which leaves the position at 2.
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0x33, 0x44, 0xDD, 0xCC, 0x11, 0x22}));
    EXPECT_EQ(buffer->m_position, 2);
}

TEST_F(BufferTest, ReadsDecodeEveryType) {
    const int32_t b = Create(4, eBuffer_Fixed, 1);
    Call("buffer_fill", {b, 0, eBuffer_U8, 255, 4});
    RValue u32 = Call("buffer_peek", {b, 0, eBuffer_U32});
    // An unsigned 32-bit value can exceed the int32 range, so it comes back as int64; the same
    // four bytes read as signed fit in an int32 and give -1.
    EXPECT_EQ(u32.Kind(), KIND_INT64);
    EXPECT_EQ(u32.i64, 4294967295LL);
    RValue s32 = Call("buffer_peek", {b, 0, eBuffer_S32});
    EXPECT_EQ(s32.Kind(), KIND_INT32);
    EXPECT_EQ(s32.i32, -1);

    // Starts with one byte, so the wider types also have to grow the buffer before they can be
    // read back.
    const int32_t g = Create(1, eBuffer_Grow, 1);
    struct Case {
        int type;
        RValue value;
        double back;
    } cases[] = {
        {eBuffer_S8, RValue(-5), -5},       {eBuffer_U16, RValue(65535), 65535}, {eBuffer_S16, RValue(-2), -2},
        {eBuffer_F32, RValue(1.5), 1.5},    {eBuffer_F64, RValue(0.1), 0.1},     {eBuffer_Bool, RValue(true), 1},
        {eBuffer_U64, RValue(int64_t{-7}), -7}, {eBuffer_F16, RValue(0.5), 0.5},
    };
    for (Case& c : cases) {
        Call("buffer_seek", {g, 0, 0});
        EXPECT_EQ(Num(Call("buffer_write", {g, c.type, c.value})), 0) << c.type;
        Call("buffer_seek", {g, 0, 0});
        EXPECT_EQ(Num(Call("buffer_read", {g, c.type})), c.back) << c.type;
    }
    Call("buffer_poke", {g, 0, eBuffer_U8, 7});
    // A bool read gives the stored byte unchanged, here 7, and does not reduce it to 0 or 1.
    EXPECT_EQ(Num(Call("buffer_peek", {g, 0, eBuffer_Bool})), 7);
}

// Typed values near the end of a wrap buffer of 8 bytes: a value ending before the end stays
// in place, one ending at the end sends the position to the start (a single byte leaves it at
// the end), one crossing the end continues at the start, and the used size follows the
// position; an aligned position at the end starts the value at the start.
TEST_F(BufferTest, TypedValuesNearTheEndOfAWrapBuffer) {
    // In the fifth row a 4-byte value at 6 fills 6, 7, 0 and 1 and leaves both the position and
    // the used size at 2, so the used size can fall. In the row with alignment 4 and start 5, 5 is
    // aligned to 8, which is the end, so the value goes to 0 and ends at 4.
    const struct {
        int32_t alignment, start, type, position, phase, used;
    } writes[] = {
        {1, 0, eBuffer_U32, 4, 0, 4}, {1, 3, eBuffer_U32, 7, 0, 7}, {1, 4, eBuffer_U32, 0, 0, 0},
        {1, 7, eBuffer_U8, 8, 0, 8},  {1, 6, eBuffer_U32, 2, 0, 2}, {4, 1, eBuffer_U16, 6, 0, 6},
        {4, 5, eBuffer_U32, 4, 0, 4}, {2, 7, eBuffer_S16, 2, 0, 2},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(testing::Message() << "write at " << w.start << " type " << w.type << " align " << w.alignment);
        Buffer_Standard buffer(8, eBuffer_Wrap, w.alignment);
        buffer.Seek(0, w.start);
        RValue value(0x01020304);
        EXPECT_EQ(buffer.Write(w.type, &value), 0);
        EXPECT_EQ(buffer.m_position, w.position);
        EXPECT_EQ(buffer.m_alignmentPhase, w.phase);
        EXPECT_EQ(buffer.m_usedSize, w.used);
    }

    Buffer_Standard buffer(8, eBuffer_Wrap, 1);
    for (uint8_t i = 0; i < 8; ++i) buffer.m_pData[i] = static_cast<uint8_t>(i + 1);
    // The block holds 1 to 8 and values are little-endian: reading 4 bytes at 6 takes 7, 8, 1, 2
    // and gives 0x02010807. The single byte read at 7 leaves the position at 8, as the write does.
    const struct {
        int32_t start, type, position;
        uint32_t kind;
        int64_t value;
    } reads[] = {
        {0, eBuffer_U32, 4, KIND_INT64, 0x04030201}, {3, eBuffer_S32, 7, KIND_INT32, 0x07060504},
        {4, eBuffer_U32, 0, KIND_INT64, 0x08070605}, {6, eBuffer_U32, 2, KIND_INT64, 0x02010807},
        {7, eBuffer_U8, 8, KIND_INT32, 8},           {5, eBuffer_S16, 7, KIND_INT32, 0x0706},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(testing::Message() << "read at " << r.start << " type " << r.type);
        buffer.Seek(0, r.start);
        RValue out;
        EXPECT_EQ(buffer.Read(r.type, &out), 0);
        EXPECT_EQ(buffer.m_position, r.position);
        EXPECT_EQ(out.Kind(), r.kind);
        EXPECT_EQ(RValue_ToInt64(&out), r.value);
    }
}

// Peeks of 8-byte buffers holding 1..8: a wrap buffer takes an offset past its end round to the
// start and reads a value across its end from the start; a fixed buffer reads nothing that does
// not fit, and the result stays undefined.
TEST_F(BufferTest, PeeksPastTheEndWrapOrReadNothing) {
    // Offset 10 in 8 bytes is offset 2, which holds 3. Offset 15 is offset 7, and a 2-byte value
    // there takes 8 and then 1, giving 0x0108.
    const struct {
        int type, offset, valueType;
        bool read;
        double value;
    } peeks[] = {
        {eBuffer_Wrap, 10, eBuffer_U8, true, 3},      {eBuffer_Wrap, 6, eBuffer_U32, true, 0x02010807},
        {eBuffer_Wrap, 15, eBuffer_U16, true, 0x0108}, {eBuffer_Fixed, 4, eBuffer_U32, true, 0x08070605},
        {eBuffer_Fixed, 8, eBuffer_U8, false, 0},     {eBuffer_Fixed, 6, eBuffer_U32, false, 0},
    };
    for (const auto& p : peeks) {
        SCOPED_TRACE(testing::Message() << "buffer type " << p.type << " offset " << p.offset << " type "
                                        << p.valueType);
        const int32_t b = Create(8, p.type, 1);
        for (uint8_t i = 0; i < 8; ++i) Buffer_Get(b)->m_pData[i] = static_cast<uint8_t>(i + 1);
        const RValue v = Call("buffer_peek", {b, p.offset, p.valueType});
        if (p.read) {
            EXPECT_NE(v.Kind(), KIND_UNDEFINED);
            // The kind check above does not stop the test, so this guard keeps an undefined result
            // from being converted to a number.
            if (v.Kind() != KIND_UNDEFINED) {
                EXPECT_EQ(Num(v), p.value);
            }
        } else {
            EXPECT_EQ(v.Kind(), KIND_UNDEFINED);
        }
        Call("buffer_delete", {b});
    }
}

// Typed values at the end of a fixed buffer of 8 bytes aligned to 4: what fits is written and
// read in place, what does not leaves the position at the aligned place with its status.
TEST_F(BufferTest, TypedValuesAtTheEndOfAFixedBuffer) {
    Buffer_Standard buffer(8, eBuffer_Fixed, 4);
    // Start 5 is aligned to 8, where nothing fits, so the status is -2 and the position 8. Start 3
    // is aligned to 4, where one byte fits and leaves the position at 5. An 8-byte value at 0
    // fills the block exactly.
    const struct {
        int32_t start, type, status, position;
    } writes[] = {
        {4, eBuffer_U32, 0, 8}, {5, eBuffer_U32, -2, 8}, {6, eBuffer_U16, -2, 8}, {0, eBuffer_F64, 0, 8},
        {3, eBuffer_S8, 0, 5},  {7, eBuffer_U8, -2, 8},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(testing::Message() << "write at " << w.start << " type " << w.type);
        buffer.Seek(0, w.start);
        RValue value(2.0);
        EXPECT_EQ(buffer.Write(w.type, &value), w.status);
        EXPECT_EQ(buffer.m_position, w.position);
    }
    // The rows above left other bytes in the block, so the value the reads expect is written once
    // more at offset 4.
    RValue four(4.0);
    buffer.Seek(0, 4);
    buffer.Write(eBuffer_U32, &four);
    // A failed read has status -1 and also replaces the result with the real number -3, so a
    // caller that looks only at the value still sees that something was refused.
    const struct {
        int32_t start, type, status, position;
        uint32_t kind;
        double value;
    } reads[] = {
        {4, eBuffer_U32, 0, 8, KIND_INT64, 4}, {4, eBuffer_S16, 0, 6, KIND_INT32, 4},
        {5, eBuffer_U32, -1, 8, KIND_REAL, -3}, {8, eBuffer_U8, -1, 8, KIND_REAL, -3},
    };
    for (const auto& r : reads) {
        // The output starts once unset and once holding a string, because a value that owns a
        // reference has to give it up before it is overwritten.
        for (const bool held : {false, true}) {
            SCOPED_TRACE(testing::Message() << "read at " << r.start << " type " << r.type << " held " << held);
            buffer.Seek(0, r.start);
            RValue out;
            if (held) RValue_SetString(&out, "held before the read");  // released by the read
            EXPECT_EQ(buffer.Read(r.type, &out), r.status);
            EXPECT_EQ(buffer.m_position, r.position);
            EXPECT_EQ(out.Kind(), r.kind);
            EXPECT_EQ(RValue_ToReal(&out), r.value);
        }
    }
}

// A read replaces whatever the value held, as the value's own assignments would: an int32 type
// leaves the flags 0 and the upper half of the payload clear, the other types keep the flags.
// The same through the in-place read, the general read (an unaligned position; a value that
// holds a string) and peek, into values of every kind, also one that already has the kind read.
TEST_F(BufferTest, ReadsReplaceThePriorValue) {
    // Each byte has its top bit set, so a wrong sign extension changes the expected bits for the
    // small signed types.
    const uint8_t bytes[8] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88};
    // The argument serves only to select the type; its value is overwritten with the leading bytes
    // of the pattern.
    const auto word = [&](auto v) {
        std::memcpy(&v, bytes, sizeof v);
        return v;
    };
    // For int32 kinds the payload is extended to 32 bits and no further: the signed byte 0x81
    // gives 0xFFFFFF81 with a clear upper half. Unsigned 32-bit values are int64 and so need no
    // sign.
    const struct {
        int32_t type;
        uint32_t kind;
        uint64_t bits;
    } types[] = {
        {eBuffer_U8, KIND_INT32, 0x81},
        {eBuffer_S8, KIND_INT32, 0xFFFFFF81},
        {eBuffer_Bool, KIND_INT32, 0x81},
        {eBuffer_U16, KIND_INT32, 0x8281},
        {eBuffer_S16, KIND_INT32, 0xFFFF8281},
        {eBuffer_S32, KIND_INT32, 0x84838281},
        {eBuffer_U32, KIND_INT64, 0x84838281},
        {eBuffer_U64, KIND_INT64, 0x8887868584838281},
        {eBuffer_F16, KIND_REAL, std::bit_cast<uint64_t>(static_cast<double>(Buffer_HalfToFloat(word(uint16_t{}))))},
        {eBuffer_F32, KIND_REAL, std::bit_cast<uint64_t>(static_cast<double>(word(float{})))},
        {eBuffer_F64, KIND_REAL, std::bit_cast<uint64_t>(word(double{}))},
    };
    RValue held;
    RValue_SetString(&held, "held before the read");
    // Gives the output a payload and a flag that no read would produce, so bits left over from the
    // earlier value can be told from newly stored ones.
    const auto prior = [&](uint32_t kind) {
        RValue v;
        if (kind == KIND_STRING) {
            v = held;
        } else {
            v.bits = 0x5555555555555555;
            v.kind = kind;
        }
        v.flags = 0x10;
        return v;
    };
    for (const auto& t : types) {
        for (const uint32_t kind : {KIND_UNSET, KIND_REAL, KIND_INT32, KIND_INT64, KIND_UNDEFINED, KIND_STRING}) {
            // Reads at 0 (in place unless the value holds a string), at 1 (aligned to 8 by the
            // general path), and a peek at 8.
            for (const int how : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << "type " << t.type << " prior kind " << kind << " how " << how);
                Buffer_Standard buffer(16, eBuffer_Fixed, 8);
                // The same 8 bytes stand at 0 and at 8, so the read at 0, the read at 1 that is
                // aligned up to 8, and the peek at 8 can share one table of expected results.
                std::memcpy(buffer.m_pData, bytes, 8);
                std::memcpy(buffer.m_pData + 8, bytes, 8);
                RValue out = prior(kind);
                if (how == 2) {
                    buffer.Peek(8, t.type, &out);
                } else {
                    buffer.Seek(0, how);
                    EXPECT_EQ(buffer.Read(t.type, &out), 0);
                    EXPECT_EQ(buffer.m_position, (how == 0 ? 0 : 8) + Buffer_SizeOfType(t.type));
                }
                EXPECT_EQ(out.kind, t.kind);
                // Int32 results clear the flags, while int64 and real results leave the earlier
                // 0x10 in place.
                EXPECT_EQ(out.flags, t.kind == KIND_INT32 ? 0u : 0x10u);
                EXPECT_EQ(out.bits, t.bits);
                // `out` is still alive at this point, so a count of 1 means that the read itself
                // dropped the reference, not the destructor.
                EXPECT_EQ(held.str->refCount, 1);  // the string the value held was released
            }
        }
    }
}

// Numbers written at the position (the inline path for plain numbers) give the same bytes as
// poking them (the general encoder), for every common type and every number kind, including
// values outside the type's range; the used size and the position follow the width.
TEST_F(BufferTest, SequentialWritesEncodeLikePokes) {
    RValue int32Value;
    // Sets a value of the int32 kind, so the list covers reals, a bool, an int32 and int64 values.
    Buffer_SetInt32(&int32Value, -7);
    const RValue values[] = {RValue(3.7),          RValue(-1.5),          RValue(3e9),
                             RValue(-3e9),         RValue(1e20),          RValue(-1e20),
                             RValue(true),         int32Value,            RValue(int64_t{-7}),
                             RValue(int64_t{1} << 40), RValue(int64_t{0x123456789}), RValue(16777217.0),
                             // Signalling-NaN bits as a u32 word and as a real: stored as they are.
                             RValue(int64_t{0x7F800001}), RValue(std::bit_cast<double>(uint64_t{0x7FF0000000000001}))};
    const int types[] = {eBuffer_U8,  eBuffer_S8,  eBuffer_U16, eBuffer_S16,
                         eBuffer_U32, eBuffer_S32, eBuffer_F32, eBuffer_F64};
    for (const int bufferType : {eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap}) {
        for (const int type : types) {
            for (const RValue& value : values) {
                SCOPED_TRACE(testing::Message() << "buffer type " << bufferType << " type " << type << " kind "
                                                << value.Kind() << " value " << RValue_ToReal(&value));
                // Two buffers of the same shape are compared byte for byte, so the test needs no
                // table of encodings: a difference between the two paths is the failure.
                Buffer_Standard written(16, bufferType, 1), poked(16, bufferType, 1);
                // Offset 3 is not a multiple of the wider types' sizes, and 3 + 8 = 11 stays
                // inside 16 bytes, so no case here wraps, grows or is refused.
                written.Seek(0, 3);
                RValue copy = value;
                EXPECT_EQ(written.Write(type, &copy), 0);
                poked.Poke(3, type, &copy);
                EXPECT_EQ(std::memcmp(written.m_pData, poked.m_pData, 16), 0);
                EXPECT_EQ(written.m_position, 3 + Buffer_SizeOfType(type));
                EXPECT_EQ(written.m_usedSize, 3 + Buffer_SizeOfType(type));
            }
        }
    }
}

// A call by index reads buffer_write's and buffer_read's arguments where the caller keeps them;
// a call on a value array reads them from the array. Both must end the same way: the result's
// payload, flags and kind (whatever the result held before), the message, the position, the
// used size and the bytes.
TEST_F(BufferTest, CallsByIndexAndOnValueArraysAgree) {
    int32_t writeId = -1, readId = -1;
    ASSERT_TRUE(Function_Find("buffer_write", &writeId));
    ASSERT_TRUE(Function_Find("buffer_read", &readId));
    // Collects what a call can change, both in the result and in the buffer. The defaulted
    // comparison covers each member, so a member added here is compared too.
    struct Outcome {
        uint64_t bits = 0;
        uint32_t flags = 0, kind = 0;
        std::string text, error;
        int32_t position = 0, used = 0;
        std::vector<uint8_t> bytes;
        bool operator==(const Outcome&) const = default;
    };
    const auto call = [](bool byIndex, int32_t id, std::vector<RValue> args, const RValue& prior, int32_t buffer) {
        RValue result = prior;
        // Marks a real prior value with a flag, so that a path which clears the flags differs from
        // one which keeps them.
        if (prior.Kind() == KIND_REAL) result.flags = 0x10;
        Outcome o;
        o.error = ErrorOf([&] {
            std::vector<RValue*> pointers;
            for (RValue& arg : args) pointers.push_back(&arg);
            const int argc = static_cast<int>(args.size());
            if (byIndex)
                Builtin_CallByIndex(nullptr, nullptr, result, argc, id, pointers.data());
            else
                Builtin_CallValuesByIndex(nullptr, nullptr, result, argc, id, args.data());
        });
        o.flags = result.flags;
        o.kind = result.kind;
        // A string's payload is a pointer, which can differ between two equal results, so strings
        // are compared by their text and the pointer is left out.
        if (result.Kind() == KIND_STRING)
            o.text = result.AsCStringOrEmpty();
        else
            o.bits = result.bits;
        // An index that names no buffer leaves the position, used size and bytes at their defaults
        // on both sides.
        if (IBuffer* b = Buffer_Get(buffer)) {
            o.position = b->m_position;
            o.used = b->m_usedSize;
            o.bytes.assign(b->m_pData, b->m_pData + b->m_size);
        }
        return o;
    };
    RValue int32Value, text = Str("ab"), old = Str("old");
    Buffer_SetInt32(&int32Value, -7);
    const std::pair<int32_t, RValue> values[] = {
        {eBuffer_U8, RValue(300.7)},  {eBuffer_S16, int32Value},           {eBuffer_U32, RValue(int64_t{-1})},
        {eBuffer_U32, RValue(-2.5)},  {eBuffer_F32, RValue(true)},         {eBuffer_F64, RValue(0.1)},
        {eBuffer_U64, RValue(5.0)},   {eBuffer_F16, RValue(1.5)},          {eBuffer_String, text},
        {99, RValue(1.0)},            {eBuffer_U16, text},
    };
    // The small sizes make the sequence of writes and reads reach the end quickly, so the
    // refusing, wrapping and growing paths are all met.
    const struct {
        int32_t size, type, alignment;
    } buffers[] = {{8, eBuffer_Fixed, 4}, {6, eBuffer_Wrap, 1}, {4, eBuffer_Grow, 2}, {8, eBuffer_Fast, 1}};
    // Index 0 is taken, so that an index read as the wrong kind (whose bits give a real near 0)
    // names a buffer other than the one the call meant.
    const int32_t spare = Create(8, eBuffer_Fixed, 1);
    ASSERT_EQ(spare, 0);
    for (const auto& shape : buffers) {
        for (const RValue& prior : {RValue(), RValue(2.0), old}) {
            SCOPED_TRACE(testing::Message() << "buffer type " << shape.type << " prior kind " << prior.Kind());
            // Each call path gets its own buffer of the same shape and runs the same sequence.
            // Sharing one buffer would let the first call move the position for the second.
            const int32_t a = Create(shape.size, shape.type, shape.alignment);
            const int32_t b = Create(shape.size, shape.type, shape.alignment);
            // Two laps of writes and reads: in place, at the end, wrapped, grown and refused.
            for (int lap = 0; lap < 2; ++lap) {
                for (const auto& [type, value] : values) {
                    SCOPED_TRACE(testing::Message() << "lap " << lap << " type " << type << " kind " << value.Kind());
                    EXPECT_EQ(call(true, writeId, {a, type, value}, prior, a), call(false, writeId, {b, type, value}, prior, b));
                    // There is no seek between write and read, so the read starts where the write
                    // ended and also moves on when it succeeds. A difference in one step therefore
                    // carries over into the following ones.
                    EXPECT_EQ(call(true, readId, {a, type}, prior, a), call(false, readId, {b, type}, prior, b));
                }
            }
            // Indices and types that are no real number, or name no buffer.
            const auto asIs = [](int32_t index) { return RValue(static_cast<double>(index)); };
            const auto asInt64 = [](int32_t index) { return RValue(int64_t{index}); };
            const auto asText = [](int32_t index) { return Str(std::to_string(index).c_str()); };
            const auto none = [](int32_t) { return RValue(1000.0); };
            // The unary plus turns each lambda into a plain function pointer; without it the three
            // have different types and cannot stand in one list.
            for (const auto& index : {+asInt64, +asText, +none}) {
                EXPECT_EQ(call(true, writeId, {index(a), eBuffer_U8, 1}, prior, a),
                          call(false, writeId, {index(b), eBuffer_U8, 1}, prior, b));
                EXPECT_EQ(call(true, readId, {index(a), eBuffer_U8}, prior, a),
                          call(false, readId, {index(b), eBuffer_U8}, prior, b));
            }
            // Here the index is a plain real and the value type is given as text, so the
            // conversion of the second argument is tested separately.
            EXPECT_EQ(call(true, writeId, {asIs(a), Str("1"), 1}, prior, a), call(false, writeId, {asIs(b), Str("1"), 1}, prior, b));
            EXPECT_EQ(call(true, readId, {asIs(a), Str("1")}, prior, a), call(false, readId, {asIs(b), Str("1")}, prior, b));
            Call("buffer_delete", {a});
            Call("buffer_delete", {b});
        }
    }
}

// The in-place test follows every change of size made without a seek: after shrinking, a value
// past the new end is refused (fixed) or grows the buffer (grow), and a read past it fails.
TEST_F(BufferTest, SequentialAccessFollowsResizes) {
    for (const int bufferType : {eBuffer_Fixed, eBuffer_Grow}) {
        SCOPED_TRACE(testing::Message() << "buffer type " << bufferType);
        Buffer_Standard buffer(16, bufferType, 4);
        RValue value(int64_t{0x11223344});
        EXPECT_EQ(buffer.Write(eBuffer_U32, &value), 0);
        buffer.Resize(6);
        // The position is 4 and the block now has 6 bytes, but the value needs 8. The fixed buffer
        // refuses and stays at 4; the grow buffer doubles from 6 to 12 and moves on to 8.
        EXPECT_EQ(buffer.Write(eBuffer_U32, &value), bufferType == eBuffer_Fixed ? -2 : 0);
        EXPECT_EQ(buffer.m_position, bufferType == eBuffer_Fixed ? 4 : 8);
        EXPECT_EQ(buffer.m_size, bufferType == eBuffer_Fixed ? 6 : 12);
        buffer.Seek(0, 0);
        buffer.Resize(2);
        RValue out;
        // Two bytes remain, so a 4-byte read at 0 fails for both types, even though the earlier
        // bytes were once there.
        EXPECT_EQ(buffer.Read(eBuffer_U32, &out), -1);
        EXPECT_EQ(RValue_ToReal(&out), -3);
    }
}

TEST_F(BufferTest, StringWithoutTerminatorReadsToTheEnd) {
    const int32_t b = Create(3, eBuffer_Fixed, 1);
    Call("buffer_write", {b, eBuffer_Text, Str("abc")});
    Call("buffer_seek", {b, 0, 0});
    EXPECT_EQ(Text(Call("buffer_read", {b, eBuffer_String})), "abc");
    // The read steps past a terminator that is not there, so the position is 4 in a block of 3
    // bytes, and the next read lies outside the buffer.
    EXPECT_EQ(Num(Call("buffer_tell", {b})), 4);
    EXPECT_EQ(CallError("buffer_read", {b, eBuffer_U8}), "Attempting to read from outside the buffer, returning 0");
    // A string written from a number stores its text; a text that does not fit writes nothing.
    const int32_t g = Create(8, eBuffer_Fixed, 1);
    Call("buffer_write", {g, eBuffer_String, 42});
    EXPECT_EQ(Text(Call("buffer_peek", {g, 0, eBuffer_String})), "42");
    // From 6, three bytes would end at 9, past the 8 available, so nothing is written, not even
    // the part that fits. From 5 they end exactly at 8.
    Call("buffer_poke", {g, 6, eBuffer_String, Str("xy")});  // 3 bytes with the terminator
    EXPECT_EQ(Bytes(g)[6], 0);
    Call("buffer_poke", {g, 5, eBuffer_String, Str("xy")});
    EXPECT_EQ(Text(Call("buffer_peek", {g, 5, eBuffer_String})), "xy");
}

TEST_F(BufferTest, PokeAndUsedSizeLimits) {
    for (int type : {eBuffer_Fixed, eBuffer_Grow}) {
        const int32_t b = Create(8, type, 1);
        // A 4-byte value at 5 would end at 9. A poke does not enlarge even a grow buffer, so both
        // types drop it whole.
        Call("buffer_poke", {b, 5, eBuffer_U32, 0x01010101});
        EXPECT_EQ(Bytes(b), std::vector<uint8_t>(8, 0)) << type;
        EXPECT_EQ(Num(Call("buffer_get_size", {b})), 8);
    }
    const int32_t b = Create(16, eBuffer_Fixed, 1);
    Call("buffer_set_used_size", {b, 10});
    // A smaller value does not lower the used size: it stays at 10. A larger one is limited to the
    // size of the block, so 100 becomes 16.
    Call("buffer_set_used_size", {b, 3});
    EXPECT_EQ(Buffer_Get(b)->m_usedSize, 10);
    Call("buffer_set_used_size", {b, 100});
    EXPECT_EQ(Buffer_Get(b)->m_usedSize, 16);
    EXPECT_EQ(CallError("buffer_set_used_size", {b, -1}), "Illegal size passed to buffer_set_used_size -1");
}

TEST_F(BufferTest, HalfPrecisionConversions) {
    // 65504 is the largest finite half. 65520 lies halfway to the next step, 65536, and rounds up
    // to infinity, 0x7C00. The last case is 2 to the power -24, the smallest half above zero, and
    // 1e-30 is far below it.
    struct {
        double in;
        uint16_t out;
    } cases[] = {{1.0, 0x3C00}, {65504, 0x7BFF}, {65520, 0x7C00}, {70000, 0x7C00},
                 {-0.0, 0x8000}, {1e-30, 0},     {-2.0, 0xC000},  {5.960464477539063e-08, 1}};
    for (auto& c : cases) EXPECT_EQ(Buffer_FloatToHalf(c.in), c.out) << c.in;
    // The mask removes the sign bit, so the check covers the quiet NaN pattern without fixing its
    // sign.
    EXPECT_EQ(Buffer_FloatToHalf(std::nan("")) & 0x7FFF, 0x7E00);
    // Goes through all 65536 bit patterns. NaNs are left out of the round trip and are checked by
    // their bits below.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const float f = Buffer_HalfToFloat(static_cast<uint16_t>(h));
        if (std::isnan(f)) continue;
        ASSERT_EQ(Buffer_FloatToHalf(f), h) << h;
    }
    // A NaN half keeps its sign and payload (quiet or signalling) in the float.
    const struct {
        uint16_t half;
        uint32_t bits;
    } nans[] = {{0x7C01, 0x7F802000}, {0x7E00, 0x7FC00000}, {0x7FFF, 0x7FFFE000}, {0xFD55, 0xFFAAA000}};
    // Compared as bits because a NaN is not equal to itself. The payload moves up by 13 bits:
    // 0x7C01 has payload 1, which becomes 0x2000 in 0x7F802000.
    for (const auto& n : nans) EXPECT_EQ(std::bit_cast<uint32_t>(Buffer_HalfToFloat(n.half)), n.bits) << n.half;
}

TEST_F(BufferTest, FillHonoursAlignmentAndZeroesGaps) {
    const int32_t a1 = Create(8, eBuffer_Fixed, 1);
    Call("buffer_fill", {a1, 0, eBuffer_U8, 0xEE, 8});
    // Seven bytes hold three 2-byte values; the fourth would need an eighth byte, so byte 6 keeps
    // its 0xEE.
    Call("buffer_fill", {a1, 0, eBuffer_U16, 0x0101, 7});
    EXPECT_EQ(Bytes(a1), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0xEE, 0xEE}));
    const int32_t a4 = Create(8, eBuffer_Fixed, 4);
    // Presets the block directly, so that a zeroed gap can be told from a byte that was not
    // touched.
    std::memset(Buffer_Get(a4)->m_pData, 0xEE, 8);
    Call("buffer_fill", {a4, 0, eBuffer_U16, 0x0101, 7});
    // Values start at 0 and 4. The gaps at 2, 3 and 6 are zeroed, while byte 7 is outside the 7
    // bytes of the range and keeps 0xEE.
    EXPECT_EQ(Bytes(a4), (std::vector<uint8_t>{1, 1, 0, 0, 1, 1, 0, 0xEE}));
}

TEST_F(BufferTest, TableGrowsReusesAndRefuses) {
    std::vector<int32_t> made;
    for (int i = 0; i < 33; ++i) made.push_back(Create(1, eBuffer_Fixed, 1));
    // The count starts from the empty table of the fixture, so 33 buffers take the indices 0 to
    // 32.
    EXPECT_EQ(made.back(), 32);
    int32_t highest = 0, capacity = 0;
    EXPECT_EQ(Buffer_Count(&highest, &capacity), 33);
    EXPECT_EQ(capacity, 64);
    Call("buffer_delete", {5});
    EXPECT_FALSE(Call("buffer_exists", {5}).real);
    // A freed index is handed out again before a new one is used, so a script that keeps an old
    // index may later reach a different buffer.
    EXPECT_EQ(Create(1, eBuffer_Fixed, 1), 5);

    EXPECT_EQ(CallError("buffer_create", {-1, 0, 1}), "buffer_create: Illegal size -1");
    EXPECT_EQ(CallError("buffer_create", {16, 0, 0}), "buffer_create: Illegal alignment size 0");
    EXPECT_NE(CallError("buffer_create", {16, 9, 1}).find("Unknown buffer type"), std::string::npos);
    // The three refused creations leave the count unchanged: 33 made, one deleted, one made again.
    EXPECT_EQ(Buffer_Count(nullptr, nullptr), 33);
    EXPECT_EQ(Create(1, eBuffer_Fixed, 1), 33);  // the unknown type took no index

    // A pending use blocks deletion and the buffer stays in the table. The use is not released
    // here; the fixture's tear-down empties the table.
    Buffer_Get(7)->AddUse();
    EXPECT_EQ(CallError("buffer_delete", {7}), "Cannot delete buffer, it's in use by 1 others");
    EXPECT_TRUE(Call("buffer_exists", {7}).real);
    EXPECT_EQ(CallError("buffer_get_size", {200}), "Illegal Buffer Index 200");
    EXPECT_EQ(CallError("buffer_delete", {200}), "");
    EXPECT_EQ(CallError("buffer_copy", {3, 0, 1, 3, 0}), "Source and Destination buffers can't be the same");
}

TEST_F(BufferTest, ResizeUnderPendingUseKeepsTheOldBlock) {
    const int32_t b = Create(4, eBuffer_Grow, 1);
    IBuffer* buffer = Buffer_Get(b);
    // The use stands for a holder of the raw pointer: while it is pending, a resize may move the
    // contents but must not free the block that pointer names.
    buffer->AddUse();
    const uint8_t* old = buffer->m_pData;
    Call("buffer_poke", {b, 0, eBuffer_U32, 0x04030201});
    Call("buffer_resize", {b, 4096});
    // The old bytes stay readable (valgrind/ASan would flag a freed block) until the use ends.
    EXPECT_EQ(old[0], 1);
    // The new block carries the old contents. The value is stored little-endian, so byte 3 holds
    // 4.
    EXPECT_EQ(buffer->m_pData[3], 4);
    buffer->ReleaseUse();
    EXPECT_EQ(Num(Call("buffer_get_size", {b})), 4096);
}

TEST_F(BufferTest, CopyBetweenWrapAndGrowBuffers) {
    const int32_t src = Create(4, eBuffer_Wrap, 1);
    for (int i = 1; i <= 4; ++i) Call("buffer_write", {src, eBuffer_U8, i});
    const int32_t dst = Create(0, eBuffer_Grow, 1);
    Call("buffer_copy", {src, 2, 4, dst, 1});
    // Four bytes from offset 2 of the wrap source are 3, 4, 1, 2. The empty target grows to 5, and
    // the byte before the target offset is zero.
    EXPECT_EQ(Bytes(dst), (std::vector<uint8_t>{0, 3, 4, 1, 2}));
    const int32_t wrap = Create(3, eBuffer_Wrap, 1);
    Call("buffer_copy", {src, 0, 4, wrap, 2});
    EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{2, 3, 4}));  // 1 at 2, then 2, 3, 4 round
    const int32_t fixed = Create(2, eBuffer_Fixed, 1);
    // A size of -1 takes the whole source, but the fixed target has one byte left at offset 1, so
    // the rest is dropped.
    Call("buffer_copy", {src, 0, -1, fixed, 1});
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 1}));
}

TEST_F(BufferTest, DigestsOverRanges) {
    const int32_t b = Create(3, eBuffer_Fixed, 1);
    Call("buffer_write", {b, eBuffer_Text, Str("abc")});
    // This is the bit complement of the usual CRC-32 of "abc": 4294967295 - 891568578 =
    // 3403398717. A caller that compares with other tools has to invert one of the two.
    EXPECT_EQ(Num(Call("buffer_crc32", {b, 0, -1})), 3403398717.0);
    EXPECT_EQ(Text(Call("buffer_sha1", {b, 0, 3})), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A negative size is the buffer's size, not the part written: "abc" and the zero after it.
    const int32_t part = Create(4, eBuffer_Fixed, 1);
    Call("buffer_write", {part, eBuffer_Text, Str("abc")});
    EXPECT_EQ(Text(Call("buffer_sha1", {part, 0, -1})), "686483805ac47ca14e03514f7481a7973b401762");

    const int32_t f = Create(8, eBuffer_Fixed, 1);
    Call("buffer_poke", {f, 7, eBuffer_U8, 'a'});
    // Offset 8 is past the end of a fixed buffer and is pulled back to the last byte, so the
    // digest covers the single "a" at 7.
    EXPECT_EQ(Text(Call("buffer_md5", {f, 8, 4})), "0cc175b9c0f1b6a831c399e269772661");  // MD5("a")

    const int32_t w = Create(4, eBuffer_Wrap, 1);
    for (int i = 1; i <= 4; ++i) Call("buffer_write", {w, eBuffer_U8, i});
    // A wrap range continues at the start, so the digest covers 3, 4, 1, 2.
    EXPECT_EQ(Text(Call("buffer_md5", {w, 2, 4})), "e94e7ee783c0aee87d19d87f071fa2fd");
    const int32_t empty = Create(0, eBuffer_Wrap, 1);
    // With no bytes to wrap over, the two digests differ: MD5 gives no value at all, while SHA-1
    // gives the digest of empty input.
    EXPECT_EQ(Call("buffer_md5", {empty, 0, 4}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Text(Call("buffer_sha1", {empty, 0, 4})), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(BufferTest, Base64RoundTrip) {
    const int32_t b = Create(5, eBuffer_Fixed, 1);
    Call("buffer_write", {b, eBuffer_Text, Str("hello")});
    EXPECT_EQ(Text(Call("buffer_base64_encode", {b, 0, -1})), "aGVsbG8=");
    const int32_t e = Create(5, eBuffer_Fixed, 1);
    EXPECT_EQ(Text(Call("buffer_base64_encode", {e, 0, -1})), "");
    const int32_t d = static_cast<int32_t>(Num(Call("buffer_base64_decode", {Str("aGVsbG8=")})));
    ASSERT_GE(d, 0);
    EXPECT_EQ(Text(Call("buffer_peek", {d, 0, eBuffer_Text})), "hello");
    EXPECT_EQ(Num(Call("buffer_base64_decode", {Str("")})), -1);
}

TEST_F(BufferTest, CompressRoundTripAndCorruptData) {
    const int32_t w = Create(64, eBuffer_Wrap, 1);
    for (int i = 0; i < 64; ++i) Call("buffer_write", {w, eBuffer_U8, i % 5});
    const int32_t c = static_cast<int32_t>(Num(Call("buffer_compress", {w, 0, -1})));
    ASSERT_GE(c, 0);
    // The compressed buffer has the same type as its source, here wrap.
    EXPECT_EQ(Num(Call("buffer_get_type", {c})), eBuffer_Wrap);
    const int32_t d = static_cast<int32_t>(Num(Call("buffer_decompress", {c})));
    ASSERT_GE(d, 0);
    EXPECT_EQ(Bytes(d), Bytes(w));

    // A stream that inflates to a thousand times its size: its block grows many times over.
    const int32_t big = Create(1 << 22, eBuffer_Fixed, 1);
    Call("buffer_fill", {big, 0, eBuffer_U8, 3, 1 << 22});
    // The last byte differs from the fill, so an output that stops early or repeats the run does
    // not compare equal.
    Call("buffer_poke", {big, (1 << 22) - 1, eBuffer_U8, 7});
    const int32_t packed = static_cast<int32_t>(Num(Call("buffer_compress", {big, 0, -1})));
    ASSERT_GE(packed, 0);
    EXPECT_LT(Num(Call("buffer_get_size", {packed})), 8192);
    const int32_t unpacked = static_cast<int32_t>(Num(Call("buffer_decompress", {packed})));
    ASSERT_GE(unpacked, 0);
    EXPECT_EQ(Bytes(unpacked), Bytes(big));

    // A truncated stream and plain garbage both fail with the inflate line.
    Buffer_Get(c)->m_usedSize /= 2;
    // Decompression takes its input length from the used size, so halving that cuts the stream
    // although the bytes are still in the block.
    EXPECT_EQ(Num(Call("buffer_decompress", {c})), -1);
    EXPECT_TRUE(debug.Has("inflate failed with error:"));
    const int32_t junk = Create(16, eBuffer_Fixed, 1);
    // A zlib header, read as a 16-bit number, must be a multiple of 31. 0x7878 is 30840, which
    // leaves 26, so these bytes are not a valid start.
    Call("buffer_fill", {junk, 0, eBuffer_U8, 0x78, 16});
    EXPECT_EQ(Num(Call("buffer_decompress", {junk})), -1);
}

TEST_F(BufferTest, SaveAndLoadThroughTheFileLayer) {
    TempFolders folders;
    const int32_t b = Create(10, eBuffer_Fixed, 1);
    for (int i = 0; i < 10; ++i) Call("buffer_write", {b, eBuffer_U8, i});
    // The folder "sub" is not there beforehand; the save has to make it.
    Call("buffer_save", {b, Str("sub/ten.bin")});
    std::ifstream in(folders.Save() + "sub/ten.bin", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 10u);
    EXPECT_EQ(bytes[9], 9);

    const int32_t p = Create(4, eBuffer_Fixed, 1);
    // Reads from file offset 3 to the end, seven bytes, into buffer offset 2. Two places are left,
    // so they receive 3 and 4.
    Call("buffer_load_partial", {p, Str("sub/ten.bin"), 3, -1, 2});
    EXPECT_EQ(Bytes(p), (std::vector<uint8_t>{0, 0, 3, 4}));
    const int32_t l = static_cast<int32_t>(Num(Call("buffer_load", {Str("sub/ten.bin")})));
    ASSERT_GE(l, 0);
    EXPECT_EQ(Num(Call("buffer_get_size", {l})), 10);
    EXPECT_EQ(Num(Call("buffer_load", {Str("missing.bin")})), -1);
    EXPECT_TRUE(debug.Has("ERROR!!! :: Failed to open file: missing.bin for buffer_load()"));
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Counts entries of every kind, which lets the save tests notice a temporary file left behind.
size_t EntriesIn(const std::string& folder) {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// The rest of the buffer family as tables: the fixed size of every value type, a buffer's
// alignment and address, a range saved, a file loaded at an offset and base64 text decoded at an
// offset (the bytes after each), and the results and messages for a buffer that does not exist.
TEST_F(BufferTest, SizesAddressesRangesAndDecodesAtAnOffset) {
    using testsupport::CallCase;
    using testsupport::Outcome;
    const struct {
        int type;
        const char* size;
    } sizes[] = {{1, "1"}, {2, "1"}, {3, "2"}, {4, "2"},  {5, "4"},  {6, "4"},  {7, "2"},
                 {8, "4"}, {9, "8"}, {10, "1"}, {11, "0"}, {12, "8"}, {13, "0"}, {0, "0"}, {99, "0"}};
    for (const auto& t : sizes) EXPECT_EQ(CallCase("buffer_sizeof", {t.type}), (Outcome{t.size, ""})) << t.type;

    const int32_t aligned = Create(8, eBuffer_Fixed, 8), plain = Create(8, eBuffer_Grow, 1);
    EXPECT_EQ(CallCase("buffer_get_alignment", {aligned}), (Outcome{"8", ""}));
    EXPECT_EQ(CallCase("buffer_get_alignment", {plain}), (Outcome{"1", ""}));
    EXPECT_EQ(CallCase("buffer_get_alignment", {99}), (Outcome{"-1", ""}));  // never reported
    const RValue address = Call("buffer_get_address", {aligned});
    ASSERT_EQ(address.Kind(), KIND_PTR);
    // The address is the buffer's own block, not a copy, so it holds only as long as that block is
    // not replaced.
    EXPECT_EQ(address.ptr, Buffer_Get(aligned)->m_pData);

    TempFolders folders;
    for (int i = 0; i < 8; ++i) Call("buffer_poke", {aligned, i, eBuffer_U8, 10 + i});
    // Saving is limited to the used bytes, so the used size is set to cover the eight values poked
    // above, 10 to 17.
    Call("buffer_set_used_size", {aligned, 8});
    // Opens the file again on each call, so the result is what the latest save left on disk.
    auto saved = [&] { return ReadAll(folders.Save() + "part.bin"); };
    const struct {
        int offset, size;
        std::string bytes;
    } ranges[] = {
        {2, 3, "\x0c\x0d\x0e"},
        {6, 9, "\x10\x11"},                             // clipped to the used bytes
        {-4, 2, "\x0a\x0b"},                            // an offset below 0 starts at 0
        {5, -1, "\x0f\x10\x11"},                        // a negative size: to the end
        {20, 2, "\x11"},                                // an offset beyond: the last byte
    };
    for (const auto& r : ranges) {
        EXPECT_EQ(CallCase("buffer_save_ext", {aligned, Str("part.bin"), r.offset, r.size}), (Outcome{"undefined", ""}));
        EXPECT_EQ(saved(), r.bytes) << r.offset << " " << r.size;
    }

    folders.WriteSave("three.bin", std::string("\x01\x02\x03", 3));
    // The file holds 1, 2, 3. Loaded at 3, a grow buffer of 2 bytes becomes 3 + 3 = 6 bytes long,
    // while a wrap buffer of 4 puts 1 at offset 3 and then 2 and 3 at 0 and 1.
    const struct {
        int type, size, offset;
        std::vector<uint8_t> after;
    } loads[] = {
        {eBuffer_Fixed, 4, 1, {0, 1, 2, 3}},
        {eBuffer_Fixed, 4, 2, {0, 0, 1, 2}},       // what does not fit is left out
        {eBuffer_Fixed, 4, 9, {0, 0, 0, 0}},       // beyond the end: nothing
        {eBuffer_Grow, 2, 3, {0, 0, 0, 1, 2, 3}},  // a grow buffer grows to hold it
        {eBuffer_Wrap, 4, 3, {2, 3, 0, 1}},        // a wrap buffer continues at its start
        {eBuffer_Fixed, 4, -2, {1, 2, 3, 0}},      // a negative offset is 0
    };
    for (const auto& l : loads) {
        const int32_t b = Create(l.size, l.type, 1);
        EXPECT_EQ(CallCase("buffer_load_ext", {b, Str("three.bin"), l.offset}), (Outcome{"undefined", ""}));
        EXPECT_EQ(Bytes(b), l.after) << l.type << " at " << l.offset;
        Call("buffer_delete", {b});
    }

    // "AQID" is the base64 text of the bytes 1, 2, 3, so the rows follow the same rules for
    // fitting, growing and wrapping as the file loads above.
    const struct {
        int type, size;
        const char* text;
        int offset;
        std::vector<uint8_t> after;
    } decodes[] = {
        {eBuffer_Fixed, 5, "AQID", 2, {0, 0, 1, 2, 3}},
        {eBuffer_Fixed, 4, "AQID", 2, {0, 0, 1, 2}},
        {eBuffer_Grow, 2, "AQID", 1, {0, 1, 2, 3}},
        {eBuffer_Wrap, 4, "AQID", 3, {2, 3, 0, 1}},
        {eBuffer_Fixed, 3, "", 0, {0, 0, 0}},  // no bytes in the text: nothing
    };
    for (const auto& d : decodes) {
        const int32_t b = Create(d.size, d.type, 1);
        EXPECT_EQ(CallCase("buffer_base64_decode_ext", {b, Str(d.text), d.offset}), (Outcome{"undefined", ""}));
        EXPECT_EQ(Bytes(b), d.after) << d.type << " " << d.text << " at " << d.offset;
        Call("buffer_delete", {b});
    }

    const struct {
        const char* builtin;
        std::vector<RValue> args;
    } missing[] = {
        {"buffer_get_address", {99}},
        {"buffer_save_ext", {99, Str("part.bin"), 0, 1}},
        {"buffer_load_ext", {99, Str("three.bin"), 0}},
        {"buffer_base64_decode_ext", {99, Str("AQID"), 0}},
    };
    for (const auto& m : missing) EXPECT_EQ(CallError(m.builtin, m.args), "Illegal Buffer Index 99") << m.builtin;
    // The refused save did not touch the file: it still holds 0x11, the one byte written by the
    // last row of the range table.
    EXPECT_EQ(saved(), "\x11");
}

TEST_F(BufferTest, FailedSaveLeavesTheOldFile) {
    TempFolders folders;
    folders.WriteSave("keep/old.bin", "old content");
    const std::string folder = folders.Save() + "keep";
    // A full disk: the child may write at most 4 bytes per file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The limit applies to the whole process, so it is set in a child. The child must leave
    // through _exit, or it would go on running the remaining tests.
    if (child == 0) {
        rlimit limit{4, 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string data(100, 'n');
        ::_exit(LoadSave_WriteSaveFile("keep/old.bin", data.data(), 100) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal also fails the test: the write has to return its failure to the
    // caller.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write under the size limit must fail";
    EXPECT_EQ(ReadAll(folder + "/old.bin"), "old content");
    // One entry means that the interrupted write left no partial file beside the old one.
    EXPECT_EQ(EntriesIn(folder), 1u);

    // A folder that cannot be made: a file stands where it should be.
    folders.WriteSave("blocker", "x");
    const int32_t b = Create(4, eBuffer_Fixed, 1);
    Call("buffer_fill", {b, 0, eBuffer_U8, 1, 4});
    EXPECT_FALSE(Buffer_Get(b)->Save("blocker/new.bin", 0, -1));
    EXPECT_EQ(debug.lines.size(), 1u);
    // The superuser is not held back by folder permissions, so this part runs only for other
    // users.
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0555);
        // Rewriting an existing file in place needs no write permission on its folder, but making
        // a new entry does. That the save fails here shows it goes through a new file, which is
        // what protects the old content.
        EXPECT_FALSE(Buffer_Get(b)->Save("keep/old.bin", 0, -1));
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(ReadAll(folder + "/old.bin"), "old content");
    }
    // With the permissions back, the same save succeeds, replaces the file and leaves no extra
    // entry.
    EXPECT_TRUE(Buffer_Get(b)->Save("keep/old.bin", 0, -1));
    EXPECT_EQ(ReadAll(folder + "/old.bin"), std::string(4, '\x01'));
    EXPECT_EQ(EntriesIn(folder), 1u);
}

TEST_F(BufferTest, KilledRewritesLeaveOldOrNewContent) {
    TempFolders folders;
    // The two contents differ in both letter and length, so a cut file and a mixture of the two
    // can each be told from a complete one.
    const std::string a(1000, 'a');
    const std::string b(3000, 'b');
    folders.WriteSave("slot.sav", a);
    // A fixed seed gives the same series of delays in each run, although the moment at which a
    // write is interrupted still varies with scheduling.
    std::mt19937 random(12345);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child rewrites the file without end, starting with the longer content, and is
            // stopped only by the kill signal. It can therefore be cut off at any step of a write,
            // with no chance to clean up.
            for (uint64_t i = 0;; ++i) {
                const std::string& next = (i & 1) ? a : b;
                LoadSave_WriteSaveFile("slot.sav", next.data(), static_cast<int32_t>(next.size()));
            }
        }
        ::usleep(static_cast<useconds_t>(random() % 4000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        int32_t size = 0;
        uint8_t* bytes = LoadSave_ReadSaveFile("slot.sav", &size);
        ASSERT_NE(bytes, nullptr) << "round " << round;
        const std::string got(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
        // The reader hands over a block from the memory manager, which the caller has to free the
        // same way.
        MemoryManager::Free(bytes);
        ASSERT_TRUE(got == a || got == b) << "round " << round << ": " << got.size() << " bytes";
    }
}

TEST_F(BufferTest, FastBufferTakesBytesOnly) {
    const int32_t b = Create(2, eBuffer_Fast, 1);
    // This type refuses even the signed byte, with -4; that status differs from -2, which means
    // the two bytes are full.
    EXPECT_EQ(Num(Call("buffer_write", {b, eBuffer_S8, 1})), -4);
    EXPECT_EQ(Num(Call("buffer_write", {b, eBuffer_U8, 200})), 0);
    EXPECT_EQ(Num(Call("buffer_write", {b, eBuffer_U8, 201})), 0);
    EXPECT_EQ(Num(Call("buffer_write", {b, eBuffer_U8, 202})), -2);
    Call("buffer_seek", {b, 0, 0});
    RValue v = Call("buffer_read", {b, eBuffer_U8});
    // A byte read from a fast buffer comes back as a real, whereas the other buffer types give an
    // int32 for it.
    EXPECT_EQ(v.Kind(), KIND_REAL);
    EXPECT_EQ(v.real, 200);
}

TEST_F(BufferTest, WrapBufferOfSizeZeroTouchesNothing) {
    IBuffer* b = Buffer_Get(Create(0, eBuffer_Wrap, 4));
    RValue v(1);
    // A block of 0 bytes has no start to wrap to, so writing and reading must fail, seeking must
    // stay at 0, and a raw write must store nothing. The peek and the fill are there to show that
    // they return.
    EXPECT_EQ(b->Write(eBuffer_U32, &v), -2);
    EXPECT_EQ(b->Read(eBuffer_U32, &v), -1);
    EXPECT_EQ(b->Seek(1, -5), 0);
    b->Peek(3, eBuffer_U8, &v);
    b->Fill(0, 4, eBuffer_U8, &v, -1, true);
    EXPECT_EQ(b->WriteRaw("ab", 2, 1), 0);
}

TEST_F(BufferTest, ValuesRoundTripThroughABuffer) {
    IBuffer* b = Buffer_Get(Create(0, eBuffer_Grow, 1));
    RValue list;
    RefDynamicArrayOfRValue* array = Array_Create(&list, 5);
    *array->At(0) = 2.5;
    *array->At(1) = Str("inner");
    // Kind and payload are set by hand to get an int32 element; the member written must be the one
    // that the kind selects.
    array->At(2)->kind = KIND_INT32;
    array->At(2)->i32 = -7;
    *array->At(3) = int64_t{1} << 40;
    // The address is made up and is only stored and compared, not followed.
    RValue_SetPointer(array->At(4), reinterpret_cast<void*>(uintptr_t{0x1234}));
    RValue values[] = {RValue(1.25), Str("text"), list, RValue(true)};
    // Values are written one after another with their kinds, so the reader gets them back in the
    // same order without being told what comes next.
    for (RValue& v : values) RValue_WriteToBuffer(&v, b);
    b->Seek(0, 0);
    for (RValue& v : values) {
        RValue back;
        ASSERT_TRUE(RValue_ReadFromBuffer(&back, b));
        ASSERT_EQ(back.Kind(), v.Kind());
        // The array that comes back is a new object, so it is checked by length and elements
        // instead of by one comparison.
        if (v.Kind() != KIND_ARRAY) {
            EXPECT_TRUE(back == v);
            continue;
        }
        ASSERT_EQ(back.arr->Length(), 5);
        EXPECT_EQ(back.arr->At(0)->real, 2.5);
        EXPECT_EQ(std::string(back.arr->At(1)->AsCStringOrEmpty()), "inner");
        EXPECT_EQ(back.arr->At(2)->Kind(), KIND_INT32);
        EXPECT_EQ(back.arr->At(2)->i32, -7);
        EXPECT_EQ(back.arr->At(3)->Kind(), KIND_INT64);
        EXPECT_EQ(back.arr->At(3)->i64, int64_t{1} << 40);
        EXPECT_EQ(back.arr->At(4)->Kind(), KIND_PTR);
        EXPECT_EQ(back.arr->At(4)->ptr, reinterpret_cast<void*>(uintptr_t{0x1234}));
    }
}

TEST_F(BufferTest, SelfContainingArraysAndCorruptCountsEnd) {
    IBuffer* b = Buffer_Get(Create(0, eBuffer_Grow, 1));
    RValue loop;
    RefDynamicArrayOfRValue* array = Array_Create(&loop, 2);
    *array->At(0) = 1.0;
    *array->At(1) = loop;  // the array holds itself
    // Writing must end although the array contains itself; the inner reference is read back as
    // undefined.
    RValue_WriteToBuffer(&loop, b);
    b->Seek(0, 0);
    RValue back;
    ASSERT_TRUE(RValue_ReadFromBuffer(&back, b));
    ASSERT_EQ(back.Kind(), KIND_ARRAY);
    EXPECT_EQ(back.arr->At(1)->Kind(), KIND_UNDEFINED);
    RValue_SetUndefined(array->At(1));  // break the cycle

    // An array claiming a billion elements in a few bytes is refused before it is made.
    IBuffer* bad = Buffer_Get(Create(0, eBuffer_Grow, 1));
    // These two values form an array's header as the reader expects it: a 32-bit kind followed by
    // a signed 32-bit count.
    RValue kind(static_cast<double>(KIND_ARRAY));
    RValue count(1e9);
    bad->Write(eBuffer_U32, &kind);
    bad->Write(eBuffer_S32, &count);
    bad->Seek(0, 0);
    EXPECT_FALSE(RValue_ReadFromBuffer(&back, bad));
    // Deep nesting is refused too.
    IBuffer* deep = Buffer_Get(Create(0, eBuffer_Grow, 1));
    RValue one(1.0);
    // Each header announces an array of one element, and that element is the next header, so 8000
    // bytes describe 1000 levels. A reader that recursed without a limit would use stack for each
    // of them.
    for (int i = 0; i < 1000; ++i) {
        deep->Write(eBuffer_U32, &kind);
        deep->Write(eBuffer_S32, &one);
    }
    deep->Seek(0, 0);
    EXPECT_FALSE(RValue_ReadFromBuffer(&back, deep));
    // Truncated input.
    IBuffer* cut = Buffer_Get(Create(6, eBuffer_Fixed, 1));
    RValue realKind(0.0);
    cut->Write(eBuffer_U32, &realKind);
    cut->Seek(0, 0);
    EXPECT_FALSE(RValue_ReadFromBuffer(&back, cut));
}

TEST_F(BufferTest, SizesPastTheLimitFailAndMissingMemoryIsAScriptError) {
    IBuffer* grow = Buffer_Get(Create(0, eBuffer_Grow, 1));
    // Four more bytes would end at 2147483650, beyond the largest int32, 2147483647. The sum has
    // to be checked before the buffer grows, or it would turn negative.
    grow->Seek(0, 0x7FFFFFFE);
    RValue v(1);
    EXPECT_EQ(grow->Write(eBuffer_U32, &v), -2);
    // The refused write must not have enlarged the block, which is still empty.
    EXPECT_EQ(grow->m_size, 0);
    EXPECT_EQ(grow->WriteRaw("abcd", 4, 1), 0);
    EXPECT_EQ(grow->m_size, 0);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(grow->WriteArray(eBuffer_U8, bytes, 4), -2);
    IBuffer* target = Buffer_Get(Create(0, eBuffer_Grow, 1));
    // The copy has the same limit but reports it as -1, where the writes above give -2 or a count
    // of 0.
    EXPECT_EQ(Buffer_CopyMemoryInto(target, bytes, 4, 0, 4, 0x7FFFFFFE, true, false, false), -1);
    EXPECT_EQ(target->m_size, 0);

    // In a child whose address space is capped, creating and growing big buffers report the size;
    // where errors are captured (an evaluation that reports them afterwards), the creation gives -1.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space cap";
#endif
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 256 << 20 is 268435456 bytes, far less than the 2000000000 requested below, while small
        // allocations still succeed. The cap holds for the whole process, hence the child.
        rlimit limit{256u << 20, 256u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        const std::string created = CallError("buffer_create", {2000000000, eBuffer_Fixed, 1});
        const int32_t small = Create(16, eBuffer_Grow, 1);
        const std::string resized = CallError("buffer_resize", {small, 2000000000});
        // A resize that fails must leave the old block and its size in place.
        const bool intact = Buffer_Get(small)->m_size == 16;
        // In this mode the error is recorded and the call returns, so the pending mark is cleared
        // first; finding it set afterwards shows that the creation set it.
        g_ErrorsCaptured = true;
        g_ErrorPending = false;
        const RValue captured = Call("buffer_create", {2000000000, eBuffer_Fixed, 1});
        const bool failed = captured.Kind() == KIND_REAL && captured.real == -1 && g_ErrorPending;
        const bool reported =
            created.find("2000000000") != std::string::npos && resized.find("2000000000") != std::string::npos;
        ::_exit(!reported ? 1 : !intact ? 2 : !failed ? 3 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // The status names the failing part: 1 for a message without the size, 2 for a resize that
    // changed the buffer, 3 for the captured creation.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
