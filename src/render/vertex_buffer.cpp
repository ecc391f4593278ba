/*
 * Builds vertex data for scripts: buffers sit in a table indexed by id, are filled between
 * vertex_begin and vertex_end, and are then submitted to the batcher or frozen into a GPU copy.
 * There are two sets of writers. The checked set tracks a vertex in writtenMask and places
 * elements by their format offset; the unchecked set appends bytes and counts elements, through
 * the shared stream cursor where it can. That cursor runs ahead of the buffer's own counters, so
 * lookups sync it first. VertexBuffer_SetReleaseMode picks the set by replacing functions by name.
 */
#include "render/vertex_buffer.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "render/batcher.h"
#include "render/shader.h"
#include "render/texture_ref.h"
#include "render/vertex_format.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"

namespace {

// The index is the script's id and a null slot is free. Buffers are allocated one by one, so
// pointers to them stay valid when the table grows.
std::vector<VertexBuffer*> s_table;
// Read by vertex_begin to decide whether the stream cursor opens on the buffer.
bool s_releaseMode = false;

// Byte counts of a buffer stay inside int32: the batcher and the submit arithmetic count in it.
constexpr uint64_t kMaxBytes = 0x7FFFFFFFull;

// The buffer's block grown to hold at least `needed` bytes as the writers grow it (half the
// capacity plus one vertex); false after reporting a size past what a buffer can hold.
bool Reserve(VertexBuffer* b, uint64_t needed, uint32_t stride) {
    if (needed <= b->capacity) return true;
    // Computed in 64 bits so the sum cannot wrap. With stride 24, a 32768-byte block grows to
    // 32768 + 16384 + 24 = 49176 bytes, and a block of capacity 0 to 24.
    uint64_t grown = static_cast<uint64_t>(b->capacity) + b->capacity / 2 + stride;
    if (grown < needed) grown = needed;
    if (grown > kMaxBytes) {
        Runtime_ReportError("VERTEX BUILDER: vertex buffer cannot grow past 2 GiB");
        return false;
    }
    // The block may move here, so a pointer into b->data taken before the call must not be used
    // after it. The bytes past the old capacity start as zero.
    auto* data = static_cast<uint8_t*>(MemoryManager::ReAlloc(b->data, static_cast<size_t>(grown), __FILE__, __LINE__));
    std::memset(data + b->capacity, 0, static_cast<size_t>(grown - b->capacity));
    b->data = data;
    b->capacity = static_cast<uint32_t>(grown);
    return true;
}

// A frozen buffer has given up its CPU block, so callers get null for it just as for an id without
// a buffer.
VertexBuffer* Writable(int32_t id) {
    VertexBuffer* b = VertexBuffer_Get(id);
    return b && !b->frozen ? b : nullptr;
}

// ---- Creation and deletion ----

void F_VertexCreateBuffer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    result = -1.0;
    if (argc != 0) Runtime_ReportError("vertex_create_buffer: Illegal argument count");
    result = static_cast<double>(VertexBuffer_Create(32768));
}

void F_VertexCreateBufferExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 1) Runtime_ReportError("vertex_create_buffer_ext: Illegal argument count");
    const int64_t size = Arg_GetInt64(args, 0);
    if (size < 0 || static_cast<uint64_t>(size) > kMaxBytes)
        Runtime_ReportError("vertex_create_buffer_ext: Illegal buffer size %lld", static_cast<long long>(size));
    // Sizes below 256 are raised, so requests for 0 and for 100 bytes both give 256.
    result = static_cast<double>(VertexBuffer_Create(size < 256 ? 256u : static_cast<uint32_t>(size)));
}

// The source buffer and the format of the from-buffer creators, after their checks.
IBuffer* FromBufferArgs(const char* prefix, int argc, int wanted, RValue* args, VertexFormat** format) {
    if (argc != wanted) Runtime_ReportError("%s: Illegal argument count", prefix);
    IBuffer* source = Buffer_Get(Arg_GetInt32(args, 0));
    if (!source) Runtime_ReportError("%s: specified buffer doesn't exists", prefix);
    *format = VertexFormat_Get(Arg_GetUInt32(args, 1));
    // A format without bytes cannot divide the data into vertices.
    if (!*format || (*format)->stride <= 0) Runtime_ReportError("%s: specified vertex format doesn't exist", prefix);
    return source;
}

void F_VertexCreateBufferFromBuffer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    const char* prefix = "vertex_create_buffer_from_buffer";
    VertexFormat* format = nullptr;
    IBuffer* source = FromBufferArgs(prefix, argc, 2, args, &format);
    const uint32_t used = source->m_usedSize > 0 ? static_cast<uint32_t>(source->m_usedSize) : 0u;
    const int32_t id = VertexBuffer_Create(used < 256 ? 256u : used);
    VertexBuffer* b = VertexBuffer_Get(id);
    if (!b) Runtime_ReportError("%s: could not create vertex buffer", prefix);
    if (used > 0 && source->m_pData) std::memcpy(b->data, source->m_pData, used);
    b->length = used;
    // Counts whole vertices: 100 used bytes at stride 24 make 4 vertices, while length keeps all
    // 100 bytes.
    b->vertexCount = static_cast<int32_t>(used / static_cast<uint32_t>(format->stride));
    b->elementsPerVertex = format->count;
    // With contentsFormat set, the buffer can be submitted or frozen without a vertex_begin and
    // vertex_end pair.
    b->contentsFormat = format->id;
    result = static_cast<double>(id);
}

void F_VertexCreateBufferFromBufferExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    const char* prefix = "vertex_create_buffer_from_buffer_ext";
    VertexFormat* format = nullptr;
    IBuffer* source = FromBufferArgs(prefix, argc, 4, args, &format);
    const int32_t offset = Arg_GetInt32(args, 2);
    const int32_t count = Arg_GetInt32(args, 3);
    // Multiplied in 64 bits so that the limit test sees the true size: 200 million vertices of 24
    // bytes are 4.8 billion bytes, more than 32 bits hold. A count of zero or less makes an empty
    // buffer.
    const uint64_t bytes = count > 0 ? static_cast<uint64_t>(count) * static_cast<uint32_t>(format->stride) : 0;
    if (bytes > kMaxBytes) Runtime_ReportError("%s: could not create vertex buffer", prefix);
    const int32_t id = VertexBuffer_Create(static_cast<uint32_t>(bytes));
    VertexBuffer* b = VertexBuffer_Get(id);
    if (!b) Runtime_ReportError("%s: could not create vertex buffer", prefix);
    if (bytes > 0 && source->m_pData)
        Buffer_CopyMemoryToMemory(b->data, static_cast<int32_t>(bytes), source->m_pData, source->m_size, offset,
                                  static_cast<int32_t>(bytes), 0, false, source->m_type == eBuffer_Wrap);
    b->length = static_cast<uint32_t>(bytes);
    b->vertexCount = count > 0 ? count : 0;
    b->elementsPerVertex = format->count;
    b->contentsFormat = format->id;
    result = static_cast<double>(id);
}

void F_VertexDeleteBuffer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 1) Runtime_ReportError("vertex_delete_buffer: Illegal argument count");
    const uint32_t id = Arg_GetUInt32(args, 0);
    // Tested here because VertexBuffer_Delete returns silently for an id without a buffer.
    if (id >= s_table.size() || !s_table[id]) Runtime_ReportError("vertex_delete_buffer: Invalid vertex buffer specified");
    VertexBuffer_Delete(static_cast<int32_t>(id));
}

void F_VertexBegin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    VertexBuffer* b = Writable(Arg_GetInt32(args, 0));
    if (!b) Runtime_ReportError("Illegal vertex buffer specified");
    const uint32_t id = Arg_GetUInt32(args, 1);
    VertexFormat* format = VertexFormat_Get(id);
    if (!format) Runtime_ReportError("Illegal vertex format specified");
    b->writingFormat = id;
    b->format = format;
    b->elementsPerVertex = format->count;
    // The buffer starts over but keeps its block and capacity for reuse. Both ways of tracking a
    // vertex are reset, elementIndex for the unchecked writers and writtenMask for the checked
    // ones.
    b->length = 0;
    b->vertexCount = 0;
    b->elementIndex = 0;
    b->writtenMask = 0;
    // In release mode compiled code writes this buffer's elements inline until it stops being
    // writable; the checked writers always go through the table.
    if (s_releaseMode)
        VertexStream_Open(b, Arg_GetInt32(args, 0), static_cast<uint32_t>(format->stride));
    else
        VertexStream_CloseIf(b);
}

void F_VertexEnd(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    VertexBuffer* b = Writable(Arg_GetInt32(args, 0));
    if (!b) Runtime_ReportError("Illegal vertex buffer specified.");
    // Only the checked writers set bits in writtenMask. Elements of an unfinished vertex from the
    // unchecked writers show in elementIndex instead, and are left out at submit because
    // vertexCount holds finished vertices.
    if (b->writtenMask != 0) Runtime_ReportError("Must finish writing vertex before end.");
    VertexStream_CloseIf(b);
    // The format moves to contentsFormat, the field submit and freeze read. Clearing writingFormat
    // makes the checked writers refuse further elements, and clearing format does the same for the
    // unchecked lookup.
    b->contentsFormat = b->writingFormat;
    b->writingFormat = VERTEX_BUFFER_NO_FORMAT;
    b->format = nullptr;
    b->writtenMask = 0;
    b->elementIndex = 0;
}

// ---- Checked writers ----

struct Writer {
    const char* name;  // null: chosen by type alone
    int32_t usage;
    int32_t type;
    int32_t argc;  // registered argument count
};

// The element a writer fills in the current vertex, after every check of the checked writers;
// grows the block when a vertex starts. Null after an error was reported.
uint8_t* CheckedTarget(const Writer& w, int argc, RValue* args) {
    if (argc != w.argc) Runtime_ReportError("VERTEX BUILDER: Illegal argument count");
    VertexBuffer* b = Writable(Arg_GetInt32(args, 0));
    if (!b) Runtime_ReportError("VERTEX BUILDER: Illegal vertex buffer specified.");
    if (b->writingFormat == VERTEX_BUFFER_NO_FORMAT) Runtime_ReportError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    VertexFormat* format = VertexFormat_Get(b->writingFormat);
    if (!format) Runtime_ReportError("VERTEX BUILDER: vertex format invalid\n\n");
    b->format = format;
    // Room is made at the start of a vertex for its whole stride, so the remaining elements of
    // that vertex need no test of their own.
    if (b->writtenMask == 0) Reserve(b, static_cast<uint64_t>(b->length) + format->stride, static_cast<uint32_t>(format->stride));
    int32_t chosen = -1;
    bool anyMatch = false;
    // Takes the first matching element, in declaration order, that this vertex has not filled yet.
    // With two elements of type 2, the first vertex_float2 fills one and the second the other; a
    // third before the vertex is complete is an error. anyMatch separates that case from a format
    // that lacks the type altogether.
    for (int32_t i = 0; i < format->count; ++i) {
        const VertexElement& e = format->elements[i];
        const bool match = e.type == w.type && (!w.name || e.usage == w.usage);
        if (!match) continue;
        anyMatch = true;
        if (!(b->writtenMask & e.bit)) {
            chosen = i;
            break;
        }
    }
    if (!anyMatch) Runtime_ReportError("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    if (chosen < 0) Runtime_ReportError("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    const VertexElement& e = format->elements[chosen];
    b->writtenMask |= e.bit;
    // Filling out of order only warns, since the element still lands at its own offset. Writers
    // without a name skip this test.
    if (w.name)
        for (int32_t i = 0; i < chosen; ++i)
            if (!(b->writtenMask & format->elements[i].bit))
                g_ReleaseConsole->Output("warning - %s - vertex buffer is being filled out of order, should be filled "
                                         "in same order as format declaration\n",
                                         w.name);
    // Reserve made room for the whole vertex at length, and every element lies inside the stride.
    return b->data + b->length + e.offset;
}

void FinishElement(RValue* args) {
    VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
    // If a format's element bits are 1, 2 and 4, the mask passes through values such as 1, 3 and 7
    // in whatever order the script writes, and 7 ends the vertex. Only then does length move, by a
    // full stride, so until then every element is addressed from the same vertex start. Relies on
    // CheckedTarget having set b->format.
    if (b->writtenMask == b->format->elementMask) {
        b->writtenMask = 0;
        ++b->vertexCount;
        b->length += static_cast<uint32_t>(b->format->stride);
    }
}

void WriteFloats(const Writer& w, RValue& result, int argc, RValue* args, int32_t n) {
    result = 0.0;
    uint8_t* at = CheckedTarget(w, argc, args);
    for (int32_t i = 0; i < n; ++i) {
        // Argument 0 is the buffer id, so the values begin at argument 1.
        const float f = Arg_GetFloat(args, i + 1);
        std::memcpy(at + 4 * i, &f, 4);
    }
    FinishElement(args);
}

void WriteWord(const Writer& w, RValue& result, int argc, RValue* args, uint32_t word) {
    result = 0.0;
    uint8_t* at = CheckedTarget(w, argc, args);
    std::memcpy(at, &word, 4);
    FinishElement(args);
}

// Packs alpha into the top byte over the low 24 bits of the colour. Alpha 0.5 gives 127.5,
// truncated to 127, so colour 0x0000FF becomes 0x7F0000FF; a top byte already in the colour
// argument is dropped.
inline uint32_t ColourWord(RValue* args) {
    const float alpha =
        (args[2].Kind() == KIND_REAL ? static_cast<float>(args[2].real) : Arg_GetFloat(args, 2)) * 255.0f;
    // Truncated, then clamped (NaN gives 0).
    const float clamped = alpha >= 255.0f ? 255.0f : (alpha > 0.0f ? alpha : 0.0f);
    const uint32_t a = static_cast<uint32_t>(clamped);
    const double c = args[1].real;
    // The range test guards the cast, because converting a negative or too large double to
    // uint32_t is undefined. NaN fails both comparisons and also goes to Arg_GetUInt32.
    const uint32_t colour = args[1].Kind() == KIND_REAL && c >= 0.0 && c < 4294967296.0 ? static_cast<uint32_t>(c)
                                                                                         : Arg_GetUInt32(args, 1);
    return (colour & 0xFFFFFFu) | a << 24;
}

// The first value takes the lowest byte: 1, 2, 3, 4 give 0x04030201. Each value keeps its low 8
// bits, so 300 is stored as 44.
uint32_t ByteWord(RValue* args) {
    uint32_t word = 0;
    for (int32_t i = 0; i < 4; ++i) word |= (Arg_GetUInt32(args, i + 1) & 0xFFu) << (8 * i);
    return word;
}

// The fields are name, usage, type and argument count. The count includes the buffer id, so
// vertex_position with id, x and y has 3. Types 1 to 4 are paired below with that many floats in
// WriteFloats.
const Writer kPosition{"vertex_position", 1, 2, 3};
const Writer kPosition3d{"vertex_position_3d", 1, 3, 4};
const Writer kColour{"vertex_colour", 2, 5, 3};
const Writer kArgb{"vertex_argb", 2, 5, 2};
const Writer kTexcoord{"vertex_texcoord", 4, 2, 3};
const Writer kNormal{"vertex_normal", 3, 3, 4};
// With a null name only the type is compared, so vertex_float2 can fill any two-float element,
// whatever its usage.
const Writer kFloat[4] = {{nullptr, 0, 1, 2}, {nullptr, 0, 2, 3}, {nullptr, 0, 3, 4}, {nullptr, 0, 4, 5}};
const Writer kUbyte4{nullptr, 0, 6, 5};

void F_VertexPosition(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    WriteFloats(kPosition, r, argc, args, 2);
}
void F_VertexPosition3d(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    WriteFloats(kPosition3d, r, argc, args, 3);
}
void F_VertexColour(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // CheckedTarget tests the count too, but ColourWord reads arguments 1 and 2 before WriteWord
    // gets that far.
    if (argc != kColour.argc) Runtime_ReportError("VERTEX BUILDER: Illegal argument count");
    WriteWord(kColour, r, argc, args, ColourWord(args));
}
void F_VertexArgb(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc != kArgb.argc) Runtime_ReportError("VERTEX BUILDER: Illegal argument count");
    WriteWord(kArgb, r, argc, args, Arg_GetUInt32(args, 1));
}
void F_VertexTexcoord(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    WriteFloats(kTexcoord, r, argc, args, 2);
}
void F_VertexNormal(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    WriteFloats(kNormal, r, argc, args, 3);
}
void F_VertexFloat1(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    WriteFloats(kFloat[0], r, argc, args, 1);
}
void F_VertexFloat2(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    WriteFloats(kFloat[1], r, argc, args, 2);
}
void F_VertexFloat3(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    WriteFloats(kFloat[2], r, argc, args, 3);
}
void F_VertexFloat4(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    WriteFloats(kFloat[3], r, argc, args, 4);
}
void F_VertexUbyte4(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // ByteWord reads arguments 1 to 4 ahead of the test in CheckedTarget, so the count has to be
    // right already here.
    if (argc != kUbyte4.argc) Runtime_ReportError("VERTEX BUILDER: Illegal argument count");
    WriteWord(kUbyte4, r, argc, args, ByteWord(args));
}

// ---- Unchecked writers (release mode) ----
// Elements go in declaration order at the end of the data. Misuse (no vertex_begin, a bad id)
// writes nothing, and the block always holds the bytes written.
//
// On the buffer release mode is filling, a writer writes through the stream's cursor, as compiled
// writer statements do (vertex_stream.h): it moves one pointer and counts one element, and the
// buffer's length, element index and vertex count catch up when anything reads them. Every other
// write (another buffer, an id that is not a plain number, a block that must grow) looks the
// buffer up, and takes the cursor afterwards when the buffer is the open one.

// Whether the next n bytes go through the cursor, and where (*at).
[[gnu::always_inline]] inline bool CursorTakes(const RValue* args, uint32_t n, uint8_t** at) {
    // Only reads the cursor, so a caller may still turn to the lookup after a true answer. The id
    // is compared bit by bit as a double: 1.5 does not match an open buffer 1 and takes the
    // lookup, which truncates it to 1.
    const VertexCursor& c = g_VertexStream.cursor;
    const uint32_t end = static_cast<uint32_t>(c.pos) + n;
    // An empty cursor takes nothing: n is past its zero limit.
    if (args[0].kind != KIND_REAL || std::bit_cast<uint64_t>(args[0].real) != c.id || end > c.limit) return false;
    *at = c.base + end - n;
    return true;
}
[[gnu::always_inline]] inline void CursorAdvance(uint32_t n) {
    // Called once per element, after its bytes are stored. The low 32 bits of pos are the byte
    // position, as CursorTakes reads them.
    g_VertexStream.cursor.pos += VertexCursor_Step(n);
}

// The buffer an element of n bytes goes to by its id (grown to hold a whole vertex past its end),
// or null when nothing may be written; Advance then counts the element.
VertexBuffer* TargetByLookup(RValue* args, uint32_t n) {
    VertexStream_Sync();  // the open buffer's counters as the cursor left them
    const int32_t id = args[0].Kind() == KIND_REAL ? Real_TruncateToInt32(args[0].real) : Arg_GetInt32(args, 0);
    if (static_cast<uint32_t>(id) >= s_table.size()) return nullptr;
    VertexBuffer* b = s_table[static_cast<uint32_t>(id)];
    // format is set by vertex_begin and cleared by vertex_end, so a write outside that pair ends
    // here without touching the data.
    if (!b || b->frozen || !b->format) return nullptr;
    const uint32_t stride = static_cast<uint32_t>(b->format->stride);
    // Asks for a whole stride past length even in the middle of a vertex: at length 100 with
    // stride 24, a 4-byte element needs a capacity of 124. An element larger than the stride asks
    // for its own size instead.
    const uint64_t end = static_cast<uint64_t>(b->length) + (n > stride ? n : stride);
    if (end > b->capacity && !Reserve(b, end, stride)) return nullptr;
    return b;
}

void Advance(VertexBuffer* b, uint32_t n) {
    b->length += n;
    // Counts elements, not bytes. With elementsPerVertex 3 the index goes 1, 2, 0, and the third
    // element adds a vertex even when the bytes written do not add up to a stride; SubmitBody
    // allows for that.
    const uint32_t next = b->elementIndex + 1;
    if (next >= static_cast<uint32_t>(b->elementsPerVertex)) {
        b->elementIndex = 0;
        ++b->vertexCount;
    } else {
        b->elementIndex = next;
    }
}

// After a write by lookup: the next writes on the open buffer go through the cursor.
void TakeCursor(const RValue* args) {
    // Ids of other kinds stay on the lookup path, since CursorTakes accepts reals only.
    if (args[0].kind == KIND_REAL) VertexStream_Take(args[0].real);
}

inline float Num(RValue* args, int n) {
    return args[n].Kind() == KIND_REAL ? static_cast<float>(args[n].real) : Arg_GetFloat(args, n);
}

template <int N>
[[gnu::noinline]] void WriteFloatsByLookup(RValue* args) {
    if (VertexBuffer* b = TargetByLookup(args, 4 * N)) {
        // Taken only after TargetByLookup, which brings length up to date and may move the block.
        uint8_t* at = b->data + b->length;
        for (int i = 0; i < N; ++i) {
            const float f = Num(args, i + 1);
            std::memcpy(at + 4 * i, &f, 4);
        }
        Advance(b, 4 * N);
    }
    TakeCursor(args);
}

// (Numbers that are not reals convert on the lookup's way, so that this way calls nothing.)
template <int N>
[[gnu::always_inline]] inline void WriteFloatsRelease(RValue* args) {
    uint8_t* at = nullptr;
    // The cursor has not moved yet, so when an argument proves not to be a real, the lookup starts
    // from the same position and writes the whole element itself.
    const bool taken = CursorTakes(args, 4 * N, &at);
    bool reals = true;
    for (int i = 1; i <= N; ++i) reals &= args[i].Kind() == KIND_REAL;
    if (!taken || !reals) [[unlikely]] {
        WriteFloatsByLookup<N>(args);
        return;
    }
    for (int i = 0; i < N; ++i) {
        const float f = static_cast<float>(args[i + 1].real);
        std::memcpy(at + 4 * i, &f, 4);
    }
    CursorAdvance(4 * N);
}

[[gnu::noinline]] void WriteWordByLookup(RValue* args, uint32_t word) {
    // When the lookup gives null the word is dropped without an error, and the buffer's counters
    // stay as they were.
    if (VertexBuffer* b = TargetByLookup(args, 4)) {
        std::memcpy(b->data + b->length, &word, 4);
        Advance(b, 4);
    }
    TakeCursor(args);
}

[[gnu::always_inline]] inline void WriteWordRelease(RValue* args, uint32_t word) {
    uint8_t* at = nullptr;
    if (!CursorTakes(args, 4, &at)) [[unlikely]] {
        WriteWordByLookup(args, word);
        return;
    }
    std::memcpy(at, &word, 4);
    CursorAdvance(4);
}

// Also serves vertex_position and vertex_texcoord: without a usage test, each of them appends two
// floats.
void F_VertexFloat2Release(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    WriteFloatsRelease<2>(args);
}
void F_VertexFloat3Release(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    WriteFloatsRelease<3>(args);
}
void F_VertexFloat1Release(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    WriteFloatsRelease<1>(args);
}
void F_VertexFloat4Release(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    WriteFloatsRelease<4>(args);
}
// vertex_colour when the cursor does not take the word or its numbers are not plain reals.
[[gnu::noinline]] void WriteColourByLookup(RValue* args) {
    WriteWordByLookup(args, ColourWord(args));
}

void F_VertexColourRelease(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    uint8_t* at = nullptr;
    // Nothing is stored until all four conditions hold. Other kinds of argument, and colours
    // outside the plain case, go through ColourWord, which can convert them.
    if (!CursorTakes(args, 4, &at) || args[1].Kind() != KIND_REAL || args[2].Kind() != KIND_REAL ||
        !VertexStream_PlainColour(args[1].real)) [[unlikely]] {
        WriteColourByLookup(args);
        return;
    }
    // ColourWord's conversion of two reals.
    const uint32_t word = VertexStream_ColourWord(args[1].real, args[2].real);
    std::memcpy(at, &word, 4);
    CursorAdvance(4);
}
void F_VertexArgbRelease(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    WriteWordRelease(args, Arg_GetUInt32(args, 1));
}
void F_VertexUbyte4Release(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    WriteWordRelease(args, ByteWord(args));
}

// ---- Freezing and submitting ----

void F_VertexFreeze(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc != 1) Runtime_ReportError("vertex_freeze: Illegal argument count");
    VertexBuffer* b = Writable(Arg_GetInt32(args, 0));
    if (!b) Runtime_ReportError("vertex_freeze: Illegal vertex buffer specified.");
    // vertex_end clears writingFormat, so a buffer still being built is stopped here.
    if (b->writingFormat != VERTEX_BUFFER_NO_FORMAT) Runtime_ReportError("vertex_freeze: must end the vertex builder first");
    result = VertexBuffer_Freeze(b);
}

void F_VertexFreezeRelease(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    VertexBuffer* b = Writable(Arg_GetInt32(args, 0));
    // Gives -1 without an error for an unknown or already frozen buffer and for one that has no
    // finished contents.
    result = b && b->contentsFormat != VERTEX_BUFFER_NO_FORMAT ? VertexBuffer_Freeze(b) : -1.0;
}

void SubmitBody(VertexBuffer* b, int32_t kind, int64_t textureArg) {
    Graphics::Texture* texture = TextureArg_Texture(textureArg);
    if (b->frozen) {
        // The release version of vertex_submit lets triangle fans through for any buffer, so the
        // narrower range of frozen buffers is tested here again.
        if (kind < PR_POINTLIST || kind > PR_TRIANGLESTRIP) return;
        if (!b->gpu) return;  // its copy was released with the device and its CPU data is gone
        Graphics::SubmitVertexBuffer(kind, b->vertexCount, 0, b->contentsFormat, texture, b->gpu);
        return;
    }
    const int32_t stride = VertexFormat_Stride(b->contentsFormat);
    if (stride <= 0) Runtime_ReportError("vertex_submit: vertex format invalid");
    // With no user shader applied, a user-declared format must supply both position and colour.
    // usageMask has one bit per usage, so both bits have to be present.
    if (!Shader_UserShaderApplied() && (b->contentsFormat & VERTEX_FORMAT_USER)) {
        const VertexFormat* f = VertexFormat_Get(b->contentsFormat);
        const uint32_t needed = (1u << VU_POSITION) | (1u << VU_COLOR);
        if (!f || (f->usageMask & needed) != needed)
            Runtime_ReportError("vertex_submit: vertex format not supported by fixed function emulation (at a minimum "
                                "you need position and colour)");
    }
    // Never read past what was written.
    int64_t count = b->vertexCount;
    // The unchecked writers can count a vertex that has fewer bytes than the stride. Ten counted
    // vertices at stride 24 with a length of 200 are cut to 200 / 24 = 8.
    if (count * stride > b->length) count = b->length / static_cast<uint32_t>(stride);
    if (count <= 0) return;
    const int64_t bytes = count * stride;
    // Data below both limits goes out in one batch. Strips and fans can be drawn only this way.
    if (bytes < Graphics::GetMaxBatchBytes() && count < 16384) {
        void* at = Graphics::AllocVerts(kind, texture, b->contentsFormat, static_cast<int32_t>(count));
        std::memcpy(at, b->data, static_cast<size_t>(bytes));
        return;
    }
    int32_t per = 0;
    // The number of vertices in one primitive. Neighbouring primitives of a strip or fan share
    // vertices, so those kinds cannot be cut into independent batches and are reported instead.
    switch (kind) {
        case PR_POINTLIST: per = 1; break;
        case PR_LINELIST: per = 2; break;
        case PR_TRIANGLELIST: per = 3; break;
        default:
            g_DebugConsole->Output("vertex_submit()::size exceeds maximum allowable size\n");
            return;
    }
    int32_t chunk = Graphics::GetMaxBatchBytes() / stride;
    if (chunk > 16384) chunk = 16384;
    // Rounded down so that no primitive is split between batches: with room for 16384 vertices, a
    // triangle list sends 16383 at a time. If not even one primitive fits, chunk becomes 0, and
    // the return below keeps the loop from running without progress.
    chunk -= chunk % per;
    if (chunk <= 0) return;
    // With a chunk of 16383, 39999 vertices go out as 16383, 16383 and 7233.
    for (int64_t done = 0; done < count;) {
        const int32_t n = static_cast<int32_t>(count - done < chunk ? count - done : chunk);
        void* at = Graphics::AllocVerts(kind, texture, b->contentsFormat, n);
        std::memcpy(at, b->data + done * stride, static_cast<size_t>(n) * static_cast<size_t>(stride));
        done += n;
    }
}

void F_VertexSubmit(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 3) Runtime_ReportError("vertex_submit: Illegal argument count");
    VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
    if (!b) Runtime_ReportError("vertex_submit: Illegal vertex buffer specified.");
    if (b->contentsFormat == VERTEX_BUFFER_NO_FORMAT) Runtime_ReportError("vertex_submit: Must finish with vertex_end() before submitting.");
    const int32_t kind = Arg_GetInt32(args, 1);
    // Frozen buffers accept kinds up to triangle strips, while others also accept triangle fans.
    if (kind < PR_POINTLIST || kind > (b->frozen ? PR_TRIANGLESTRIP : PR_TRIANGLEFAN))
        Runtime_ReportError("vertex_submit: Primitive type error.");
    SubmitBody(b, kind, Arg_GetPtrOrNumber(args, 2));
}

void F_VertexSubmitRelease(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = -1.0;
    VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
    const int32_t kind = Arg_GetInt32(args, 1);
    // Cases that the checked version reports as errors end here quietly, with -1 as the result.
    if (!b || b->contentsFormat == VERTEX_BUFFER_NO_FORMAT || kind < PR_POINTLIST || kind > PR_TRIANGLEFAN) return;
    if (!b->frozen) {
        // A partly written last vertex is not drawn.
        const int32_t stride = VertexFormat_Stride(b->contentsFormat);
        // SubmitBody would report an error for such a stride, so the call ends before reaching it.
        if (stride <= 0) return;
    }
    SubmitBody(b, kind, Arg_GetPtrOrNumber(args, 2));
}

void F_VertexGetNumber(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    if (argc != 1) Runtime_ReportError("vertex_get_number: Illegal argument count");
    VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
    if (!b) Runtime_ReportError("vertex_get_number: specified vertex buffer doesn't exists");
    // Holds finished vertices only, and stays available after freezing because vertexCount is
    // kept.
    result = static_cast<double>(b->vertexCount);
}

void F_VertexGetBufferSize(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = -1.0;
    VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
    if (!b) Runtime_ReportError("Vertex Buffer index is out of range");
    // Answers the allocated capacity, not the bytes written: a fresh buffer from
    // vertex_create_buffer gives 32768.
    result = static_cast<double>(b->capacity);
}

// ---- Release-mode switch ----

struct Swap {
    const char* name;
    BuiltinFunction checked;
    BuiltinFunction unchecked;
};
// Pairs each name with its function for either mode. Names must match those in kVertexBuiltins,
// and both spellings of colour need an entry. A builtin that is absent here, such as vertex_begin,
// runs the same code in both modes.
const Swap kSwaps[] = {
    {"vertex_position", F_VertexPosition, F_VertexFloat2Release},
    {"vertex_position_3d", F_VertexPosition3d, F_VertexFloat3Release},
    {"vertex_colour", F_VertexColour, F_VertexColourRelease},
    {"vertex_color", F_VertexColour, F_VertexColourRelease},
    {"vertex_argb", F_VertexArgb, F_VertexArgbRelease},
    {"vertex_texcoord", F_VertexTexcoord, F_VertexFloat2Release},
    {"vertex_normal", F_VertexNormal, F_VertexFloat3Release},
    {"vertex_float1", F_VertexFloat1, F_VertexFloat1Release},
    {"vertex_float2", F_VertexFloat2, F_VertexFloat2Release},
    {"vertex_float3", F_VertexFloat3, F_VertexFloat3Release},
    {"vertex_float4", F_VertexFloat4, F_VertexFloat4Release},
    {"vertex_ubyte4", F_VertexUbyte4, F_VertexUbyte4Release},
    {"vertex_submit", F_VertexSubmit, F_VertexSubmitRelease},
    {"vertex_freeze", F_VertexFreeze, F_VertexFreezeRelease},
};

// Lists the checked functions, so those are in use until VertexBuffer_SetReleaseMode(true)
// replaces them. The argument counts match the argc tests in the functions, and include the buffer
// id where there is one.
const BuiltinDef kVertexBuiltins[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
    {"vertex_begin", F_VertexBegin, 2},
    {"vertex_end", F_VertexEnd, 1},
    {"vertex_position", F_VertexPosition, 3},
    {"vertex_position_3d", F_VertexPosition3d, 4},
    {"vertex_colour", F_VertexColour, 3},
    {"vertex_color", F_VertexColour, 3},
    {"vertex_argb", F_VertexArgb, 2},
    {"vertex_texcoord", F_VertexTexcoord, 3},
    {"vertex_normal", F_VertexNormal, 4},
    {"vertex_float1", F_VertexFloat1, 2},
    {"vertex_float2", F_VertexFloat2, 3},
    {"vertex_float3", F_VertexFloat3, 4},
    {"vertex_float4", F_VertexFloat4, 5},
    {"vertex_ubyte4", F_VertexUbyte4, 5},
    {"vertex_submit", F_VertexSubmit, 3},
    {"vertex_freeze", F_VertexFreeze, 1},
    {"vertex_get_number", F_VertexGetNumber, 1},
    {"vertex_get_buffer_size", F_VertexGetBufferSize, 1},
};

}  // namespace

VertexBuffer* VertexBuffer_Get(int32_t id) {
    VertexStream_Sync();  // the open buffer's counters as its writers left them
    // The unsigned cast lets one comparison reject negative ids as well: -1 becomes 4294967295,
    // past the end of the table.
    return static_cast<uint32_t>(id) < s_table.size() ? s_table[static_cast<uint32_t>(id)] : nullptr;
}

int32_t VertexBuffer_Create(uint32_t capacity) {
    auto* b = new VertexBuffer();
    // At least one byte is requested even for capacity 0. The recorded capacity stays 0, so the
    // first write still grows the block.
    b->data = static_cast<uint8_t*>(MemoryManager::Alloc(capacity ? capacity : 1, __FILE__, __LINE__, true));
    b->capacity = capacity;
    // The lowest free slot is reused, so the id of a deleted buffer can later name a different
    // one.
    for (size_t i = 0; i < s_table.size(); ++i)
        if (!s_table[i]) {
            s_table[i] = b;
            return static_cast<int32_t>(i);
        }
    const size_t first = s_table.size();
    // Starts with 32 slots and doubles when full: the 33rd live buffer gets id 32 in a table of
    // 64.
    s_table.resize(first == 0 ? 32 : first * 2, nullptr);
    s_table[first] = b;
    return static_cast<int32_t>(first);
}

void VertexBuffer_Delete(int32_t id) {
    VertexBuffer* b = VertexBuffer_Get(id);
    if (!b) return;
    // Must come before the block is freed, or an open cursor would go on writing into released
    // memory.
    VertexStream_CloseIf(b);
    if (b->data) MemoryManager::Free(b->data);
    if (b->gpu) {
        b->gpu->Release();
        delete b->gpu;
    }
    delete b;
    s_table[static_cast<uint32_t>(id)] = nullptr;
}

void VertexBuffer_DeleteAll() {
    // Empty slots are passed over by VertexBuffer_Delete, and the table keeps its size.
    for (size_t i = 0; i < s_table.size(); ++i) VertexBuffer_Delete(static_cast<int32_t>(i));
}

double VertexBuffer_Freeze(VertexBuffer* b) {
    if (!b) return -1.0;
    VertexStream_CloseIf(b);
    auto* gpu = new GPUVertexBuffer();
    // The GPU buffer is created before anything is given up, so on failure the CPU data and any
    // earlier GPU copy stay in place and the buffer is not marked frozen.
    if (!gpu->Create(b->contentsFormat, b->vertexCount, 0)) {
        delete gpu;
        return -1.0;
    }
    if (b->data) {
        gpu->Upload(b->data, static_cast<int32_t>(b->length > 0x7FFFFFFFu ? 0x7FFFFFFFu : b->length));
        // The CPU block goes only after the upload. vertexCount and contentsFormat remain, because
        // SubmitBody needs them to draw the GPU copy.
        MemoryManager::Free(b->data);
        b->data = nullptr;
    }
    if (b->gpu) {
        b->gpu->Release();
        delete b->gpu;
    }
    b->gpu = gpu;
    b->frozen = true;
    return 0.0;
}

// The buffers stay marked as frozen with a null gpu, which SubmitBody takes as nothing to draw.
// Their CPU data is not rebuilt.
void VertexBuffer_ReleaseAllGPU() {
    for (VertexBuffer* b : s_table)
        if (b && b->gpu) {
            b->gpu->Release();
            delete b->gpu;
            b->gpu = nullptr;
        }
}

void VertexBuffer_SetReleaseMode(bool release) {
    s_releaseMode = release;
    // Closes the stream before the functions change, so no buffer stays open on the cursor across
    // the switch. In release mode the next vertex_begin opens it again.
    VertexStream_Close();
    for (const Swap& s : kSwaps) Function_Replace(s.name, release ? s.unchecked : s.checked);
}

void VertexBuffer_Register() {
    Function_AddGroup(kVertexBuiltins, static_cast<int32_t>(std::size(kVertexBuiltins)));
}
