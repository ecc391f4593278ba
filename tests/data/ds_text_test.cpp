// The memory stream and the text form of every structure.
#include <gtest/gtest.h>

#include <zlib.h>

#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_text.h"
#include "data/stream.h"
#include "ds_fixture.h"
#include "runtime/array.h"
#include "runtime/object.h"

namespace {

using namespace dstest;

class DsText : public DsTest {};

TEST(Stream, ValuesHexAndShortReads) {
    CStream s(0);
    s.WriteInt32(1);
    EXPECT_EQ(s.Size(), 4);
    EXPECT_EQ(s.ConvertToString(), "01000000");
    s.WriteString(nullptr);
    s.WriteReal(1.0);
    s.WriteString("hi");
    s.Seek(0, 0);
    EXPECT_EQ(s.ReadInt32(), 1);
    std::string text;
    EXPECT_FALSE(s.ReadString(text));
    EXPECT_EQ(s.ReadReal(), 1.0);
    EXPECT_TRUE(s.ReadString(text));
    EXPECT_EQ(text, "hi");

    CStream h;
    h.ConvertFromString("0a0Bzz12");
    EXPECT_EQ(h.Size(), 2);
    EXPECT_EQ(h.Data()[0], 0x0A);
    EXPECT_EQ(h.Data()[1], 0x0B);
    h.Seek(0, 0);
    EXPECT_EQ(h.ReadInt32(), 0);  // two bytes left: 0, position kept
    EXPECT_EQ(h.Position(), 0);
    h.ConvertFromString("");
    EXPECT_EQ(h.Size(), 2);
    // A string whose bytes run past the end is cut there.
    CStream cut;
    cut.ConvertFromString("0A000000414243");
    EXPECT_TRUE(cut.ReadString(text));
    EXPECT_EQ(text, "ABC");
    // Seeks from the start, from the position and from the end (7 bytes).
    const struct {
        int64_t offset;
        int32_t origin;
        int64_t position;
        const char* bytes;  // what two bytes read from there give
    } seeks[] = {{1, 0, 1, "\0\0"}, {3, 1, 3, "\0A"}, {-2, 2, 5, "BC"}, {-7, 2, 0, "\x0A\0"}, {4, 9, 0, "\x0A\0"}};
    for (const auto& c : seeks) {
        SCOPED_TRACE(std::to_string(c.offset) + " from " + std::to_string(c.origin));
        cut.Seek(0, 0);
        EXPECT_EQ(cut.Seek(c.offset, c.origin), c.position);
        char two[2] = {};
        EXPECT_EQ(cut.ReadBytes(two, 2), 2);
        EXPECT_EQ(std::string(two, 2), std::string(c.bytes, 2));
    }
}

TEST_F(DsText, StreamInflateAndZDecompress) {
    const std::string plain(100000, 'z');
    uLongf packedSize = compressBound(plain.size());
    std::vector<Bytef> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(plain.data()), plain.size()), Z_OK);
    CStream source;
    source.WriteInt32(static_cast<int32_t>(packedSize));
    source.WriteBytes(packed.data(), static_cast<int64_t>(packedSize));
    source.WriteInt32(77);
    source.Seek(0, 0);
    CStream* out = ZDecompressStream(source);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Size() >= 100000, true);
    EXPECT_EQ(out->Position(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out->Data()), 100000), plain);
    EXPECT_EQ(source.ReadInt32(), 77);  // the source moved past the compressed bytes
    EXPECT_TRUE(debug.Has("ZDecompressStream " + std::to_string(packedSize) + "\n"));
    EXPECT_TRUE(debug.Has("Done ZDecompressStream\n"));
    delete out;

    CStream broken;
    broken.WriteInt32(4);
    broken.WriteInt32(0x12345678);
    broken.Seek(0, 0);
    EXPECT_EQ(ZDecompressStream(broken), nullptr);
    CStream truncated(packed.data(), static_cast<int64_t>(packedSize / 2), true);
    CStream sink;
    EXPECT_EQ(truncated.Inflate(sink), Z_DATA_ERROR);
}

TEST_F(DsText, ListWritesTheDocumentedBytesAndReadsBack) {
    const double l = Num(Call("ds_list_create"));
    RValue undefined;
    undefined.kind = KIND_UNDEFINED;
    Call("ds_list_add", {R(l), R(1), Str("a"), undefined});
    const std::string text = Text(Call("ds_list_write", {R(l)}));
    EXPECT_EQ(text, "2F0100000300000000000000000000000000F03F01000000010000006105000000");
    const double back = Num(Call("ds_list_create"));
    Call("ds_list_read", {R(back), Str(text.c_str())});
    ASSERT_EQ(Num(Call("ds_list_size", {R(back)})), 3);
    EXPECT_EQ(Text(Call("ds_list_find_value", {R(back), R(1)})), "a");
    EXPECT_EQ(Call("ds_list_find_value", {R(back), R(2)}).Kind(), KIND_UNDEFINED);
    // Not a list text: the list stays as it was.
    Call("ds_list_read", {R(back), Str("F4010000")});
    EXPECT_EQ(Num(Call("ds_list_size", {R(back)})), 3);
}

TEST_F(DsText, UnsupportedKindsWriteTheirKindAloneAndReadAsUndefined) {
    const double l = Num(Call("ds_list_create"));
    VXObjectBase object;
    Call("ds_list_add", {R(l), testsupport::Obj(&object), R(2)});
    const std::string text = Text(Call("ds_list_write", {R(l)}));
    EXPECT_TRUE(output.Has("Attempting to WriteValue for unsupported type 6\n"));
    const double back = Num(Call("ds_list_create"));
    Call("ds_list_read", {R(back), Str(text.c_str())});
    EXPECT_TRUE(output.Has("Attempting to ReadValue for unsupported type 6\n"));
    EXPECT_EQ(Call("ds_list_find_value", {R(back), R(0)}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Num(Call("ds_list_find_value", {R(back), R(1)})), 2);
}

TEST_F(DsText, OlderVersionsReadArraysAsRows) {
    // Version 302, one value of kind 2: one row of two reals reads flat, two rows as rows.
    auto listText = [](int32_t rows) {
        CStream s;
        s.WriteInt32(302);
        s.WriteInt32(1);
        s.WriteInt32(KIND_ARRAY);
        s.WriteInt32(rows);
        for (int r = 0; r < rows; ++r) {
            s.WriteInt32(2);
            for (int i = 0; i < 2; ++i) {
                s.WriteInt32(KIND_REAL);
                s.WriteReal(r * 10 + i);
            }
        }
        return s.ConvertToString();
    };
    CDS_List list;
    ASSERT_TRUE(list.ReadFromString(listText(1).c_str(), false));
    RValue* flat = list.Get(0);
    ASSERT_EQ(flat->Kind(), KIND_ARRAY);
    ASSERT_EQ(flat->arr->length, 2);
    EXPECT_EQ(flat->arr->elements[1].real, 1);
    ASSERT_TRUE(list.ReadFromString(listText(2).c_str(), false));
    RValue* rows = list.Get(0);
    ASSERT_EQ(rows->arr->length, 2);
    ASSERT_EQ(rows->arr->elements[1].Kind(), KIND_ARRAY);
    EXPECT_EQ(rows->arr->elements[1].arr->elements[0].real, 10);
}

// Version 301: only reals, strings and arrays carry a payload, arrays are always rows, and every
// other kind takes its zero value (or undefined where zero is no value) without reading a byte.
TEST_F(DsText, FirstVersionReadsOnlyRealsStringsAndRows) {
    CStream s;
    s.WriteInt32(301);
    s.WriteInt32(7);
    s.WriteInt32(KIND_REAL);
    s.WriteReal(1.5);
    s.WriteInt32(KIND_STRING);
    s.WriteString("a");
    s.WriteInt32(KIND_BOOL);
    s.WriteInt32(KIND_INT32);
    s.WriteInt32(KIND_OBJECT);
    s.WriteInt32(KIND_ARRAY);
    s.WriteInt32(1);  // one row
    s.WriteInt32(1);  // of one value
    s.WriteInt32(KIND_REAL);
    s.WriteReal(4);
    s.WriteInt32(KIND_REAL);
    s.WriteReal(2);
    CDS_List list;
    ASSERT_TRUE(list.ReadFromString(s.ConvertToString().c_str(), false));
    ASSERT_EQ(list.Size(), 7);
    EXPECT_EQ(list.Get(0)->real, 1.5);
    EXPECT_STREQ(list.Get(1)->AsCStringOrEmpty(), "a");
    EXPECT_EQ(list.Get(2)->Kind(), KIND_BOOL);
    EXPECT_EQ(list.Get(2)->real, 0.0);
    EXPECT_EQ(list.Get(3)->Kind(), KIND_INT32);
    EXPECT_EQ(list.Get(3)->i32, 0);
    EXPECT_EQ(list.Get(4)->Kind(), KIND_UNDEFINED);
    const RValue* rows = list.Get(5);
    ASSERT_EQ(rows->Kind(), KIND_ARRAY);
    ASSERT_EQ(rows->arr->length, 1);
    ASSERT_EQ(rows->arr->elements[0].Kind(), KIND_ARRAY);
    EXPECT_EQ(rows->arr->elements[0].arr->elements[0].real, 4);
    EXPECT_EQ(list.Get(6)->real, 2);  // nothing read for the kinds without a payload
}

TEST_F(DsText, MapTextsOldAndNew) {
    const double m = Num(Call("ds_map_create"));
    Call("ds_map_read", {R(m), Str("1:61:3FF0000000000000")});
    EXPECT_EQ(Num(Call("ds_map_size", {R(m)})), 1);
    EXPECT_EQ(Num(Call("ds_map_find_value", {R(m), Str("a")})), 1);
    Call("ds_map_add", {R(m), R(2), Str("two")});
    const std::string text = Text(Call("ds_map_write", {R(m)}));
    EXPECT_EQ(text.substr(0, 8), "93010000");
    const double n = Num(Call("ds_map_create"));
    Call("ds_map_read", {R(n), Str(text.c_str())});
    EXPECT_EQ(Text(Call("ds_map_find_value", {R(n), R(2)})), "two");
    Call("ds_map_read", {R(n), Str("9")});
    EXPECT_EQ(Num(Call("ds_map_size", {R(n)})), 0);
    CDS_Map map;
    EXPECT_FALSE(map.ReadFromString("9"));
}

TEST_F(DsText, EveryStructureRoundTrips) {
    const double q = Num(Call("ds_queue_create"));
    Call("ds_queue_enqueue", {R(q), R(1), R(2), R(3)});
    Call("ds_queue_dequeue", {R(q)});
    const std::string qt = Text(Call("ds_queue_write", {R(q)}));
    // Tail 3, head 1, 16 slots, slot 0 holding the real 0.
    EXPECT_EQ(qt.substr(0, 40), "CB00000003000000010000001000000000000000");
    const double q2 = Num(Call("ds_queue_create"));
    Call("ds_queue_read", {R(q2), Str(qt.c_str())});
    EXPECT_EQ(Num(Call("ds_queue_head", {R(q2)})), 2);
    EXPECT_EQ(Num(Call("ds_queue_size", {R(q2)})), 2);
    Call("ds_queue_clear", {R(q)});
    EXPECT_EQ(Text(Call("ds_queue_write", {R(q)})), "CB000000000000000000000000000000");

    const double g = Num(Call("ds_grid_create", {R(2), R(3)}));
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 3; ++y) Call("ds_grid_set", {R(g), R(x), R(y), R(x * 10 + y)});
    const std::string gt = Text(Call("ds_grid_write", {R(g)}));
    CStream gs;
    gs.ConvertFromString(gt.c_str());
    EXPECT_EQ(gs.ReadInt32(), 603);
    gs.Seek(8, 1);
    std::vector<double> order;
    for (int i = 0; i < 6; ++i) {
        gs.ReadInt32();
        order.push_back(gs.ReadReal());
    }
    EXPECT_EQ(order, (std::vector<double>{0, 1, 2, 10, 11, 12}));
    const double g2 = Num(Call("ds_grid_create", {R(1), R(1)}));
    Call("ds_grid_read", {R(g2), Str(gt.c_str())});
    EXPECT_EQ(Num(Call("ds_grid_get", {R(g2), R(1), R(2)})), 12);

    const double s = Num(Call("ds_stack_create"));
    Call("ds_stack_push", {R(s), R(1), Str("top")});
    const double s2 = Num(Call("ds_stack_create"));
    Call("ds_stack_read", {R(s2), Call("ds_stack_write", {R(s)})});
    EXPECT_EQ(Text(Call("ds_stack_pop", {R(s2)})), "top");

    const double p = Num(Call("ds_priority_create"));
    Call("ds_priority_add", {R(p), Str("v"), R(4)});
    const double p2 = Num(Call("ds_priority_create"));
    Call("ds_priority_read", {R(p2), Call("ds_priority_write", {R(p)})});
    EXPECT_EQ(Num(Call("ds_priority_find_priority", {R(p2), Str("v")})), 4);
}

TEST_F(DsText, LegacyValuesOnRequest) {
    CStream s;
    s.WriteInt32(301);
    s.WriteInt32(2);
    s.WriteInt32(KIND_REAL);
    s.WriteReal(7);
    s.WriteString("ignored");
    s.WriteInt32(KIND_STRING);
    s.WriteReal(0);
    s.WriteString("word");
    const double l = Num(Call("ds_list_create"));
    Call("ds_list_read", {R(l), Str(s.ConvertToString().c_str()), R(1)});
    EXPECT_EQ(Num(Call("ds_list_find_value", {R(l), R(0)})), 7);
    EXPECT_EQ(Text(Call("ds_list_find_value", {R(l), R(1)})), "word");
    // The priority queue's flag is a bool (0.7 counts), the queue's an integer (0.7 is 0).
    CStream p;
    p.WriteInt32(501);
    p.WriteInt32(1);
    for (int i = 0; i < 2; ++i) {
        p.WriteInt32(KIND_STRING);
        p.WriteReal(0);
        p.WriteString(i == 0 ? "prio" : "value");
    }
    const double pq = Num(Call("ds_priority_create"));
    Call("ds_priority_read", {R(pq), Str(p.ConvertToString().c_str()), R(0.7)});
    EXPECT_EQ(Text(Call("ds_priority_find_priority", {R(pq), Str("value")})), "prio");
    CStream q;
    q.WriteInt32(201);
    q.WriteInt32(1);
    q.WriteInt32(0);
    q.WriteInt32(1);
    q.WriteInt32(KIND_REAL);
    q.WriteReal(6);
    q.WriteString("x");
    const double qq = Num(Call("ds_queue_create"));
    Call("ds_queue_read", {R(qq), Str(q.ConvertToString().c_str()), R(0.7)});
    EXPECT_EQ(Num(Call("ds_queue_head", {R(qq)})), 6);  // read by its version: no legacy fields
}

// Bad texts never size storage beyond what the text could hold, and cut-short texts read
// their values followed by zeros.
TEST_F(DsText, HostileTextsFailOrReadWhatTheyHold) {
    CDS_List list;
    list.Add(R(5));
    EXPECT_FALSE(list.ReadFromString("2F010000FFFFFF7F", false));  // count 2^31-1 in 4 bytes
    EXPECT_EQ(list.Size(), 1);
    CStream cut;
    cut.WriteInt32(303);
    cut.WriteInt32(2);
    cut.WriteInt32(KIND_REAL);
    cut.WriteReal(3);
    cut.WriteInt32(KIND_REAL);
    cut.WriteInt32(0);  // cut inside the second real
    EXPECT_TRUE(list.ReadFromString(cut.ConvertToString().c_str(), false));
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(list.Get(0)->real, 3);
    EXPECT_EQ(list.Get(1)->real, 0);

    CStream grid;
    grid.WriteInt32(603);
    grid.WriteInt32(100000);
    grid.WriteInt32(100000);
    const double g = Num(Call("ds_grid_create", {R(1), R(1)}));
    Call("ds_grid_read", {R(g), Str(grid.ConvertToString().c_str())});
    EXPECT_EQ(Num(Call("ds_grid_width", {R(g)})), 1);
    // A negative side fails the read; a zero side reads as an empty grid without walking the
    // other side's 2^29 columns.
    struct Sides {
        int32_t w, h;
        double width, height;
    };
    for (const Sides& c : {Sides{0x20000012, -1, 1, 1}, Sides{-3, 2, 1, 1}, Sides{0x20000012, 0, 0x20000012, 0},
                           Sides{0, 7, 0, 7}}) {
        const double fresh = Num(Call("ds_grid_create", {R(1), R(1)}));
        CStream sides;
        sides.WriteInt32(603);
        sides.WriteInt32(c.w);
        sides.WriteInt32(c.h);
        Call("ds_grid_read", {R(fresh), Str(sides.ConvertToString().c_str())});
        EXPECT_EQ(Num(Call("ds_grid_width", {R(fresh)})), c.width) << c.w << " x " << c.h;
        EXPECT_EQ(Num(Call("ds_grid_height", {R(fresh)})), c.height) << c.w << " x " << c.h;
        // ... and writes back as it was read, without a walk either.
        if (c.height >= 0 && c.width != 1) {
            CStream back;
            back.ConvertFromString(Text(Call("ds_grid_write", {R(fresh)})).c_str());
            EXPECT_EQ(back.ReadInt32(), 603);
            EXPECT_EQ(back.ReadInt32(), c.w);
            EXPECT_EQ(back.ReadInt32(), c.h);
        }
        Call("ds_grid_destroy", {R(fresh)});
    }

    CStream queue;
    queue.WriteInt32(203);
    queue.WriteInt32(9);  // tail beyond the one slot
    queue.WriteInt32(0);
    queue.WriteInt32(1);
    queue.WriteInt32(KIND_REAL);
    queue.WriteReal(1);
    const double q = Num(Call("ds_queue_create"));
    Call("ds_queue_enqueue", {R(q), R(4)});
    Call("ds_queue_read", {R(q), Str(queue.ConvertToString().c_str())});
    EXPECT_EQ(Num(Call("ds_queue_head", {R(q)})), 4);

    // Arrays nested beyond the depth limit fail the read instead of recursing on.
    CStream deep;
    deep.WriteInt32(303);
    deep.WriteInt32(1);
    for (int i = 0; i < 10000; ++i) {
        deep.WriteInt32(KIND_ARRAY);
        deep.WriteInt32(1);
    }
    deep.WriteInt32(KIND_REAL);
    deep.WriteReal(1);
    EXPECT_FALSE(list.ReadFromString(deep.ConvertToString().c_str(), false));
}

// An array that holds itself is written once, its inner reference as undefined.
TEST_F(DsText, SelfHoldingArraysAreWrittenOnce) {
    RValue array;
    Array_Create(&array, 2);
    array.arr->elements[0] = 1.0;
    array.arr->elements[1] = array;
    CStream s;
    RValue_WriteToStream(s, array);
    s.Seek(0, 0);
    RValue back;
    ASSERT_TRUE(RValue_ReadFromStream(back, s, DsValueForm::Current));
    ASSERT_EQ(back.Kind(), KIND_ARRAY);
    EXPECT_EQ(back.arr->elements[0].real, 1);
    EXPECT_EQ(back.arr->elements[1].Kind(), KIND_UNDEFINED);
    array.arr->elements[1] = 0.0;  // break the cycle
}

}  // namespace
