// The vertex buffer that the unchecked (release-mode) writers are filling, open to compiled
// code so that a vertex_position or vertex_colour call on it writes its bytes inline instead of
// going through the built-in table. The render module owns the buffers: it opens the stream at
// vertex_begin in release mode and closes it whenever the buffer stops being writable (end,
// freeze, delete, a switch back to the checked writers). Anything the inline writer cannot do
// as the table's writer would (another buffer, an argument that is not a number, a block that
// must grow) goes through the table as before.
//
// Compiled writer statements write through the stream's cursor (VertexCursor): the write position
// of the open buffer, which consecutive statements keep in registers. While the cursor is taken,
// the buffer's VertexWriteState counters are behind it: whatever reads or changes a buffer's
// write state, or opens or closes the stream, first calls VertexStream_Sync, which stores the
// cursor back into the buffer and empties it (the next statement takes it again).
#pragma once

#include <cstdint>
#include <bit>


// The part of a vertex buffer that the unchecked writers change.
struct VertexWriteState {
    uint8_t* data = nullptr;  // null once frozen
    uint32_t capacity = 0;
    uint32_t length = 0;
    uint32_t elementIndex = 0;  // next element of the unchecked writers
    int32_t elementsPerVertex = 0;
    int32_t vertexCount = 0;
};

// The open buffer's write position as compiled writer statements advance it. Empty (no base, a
// zero limit) when not taken: then no write fits, and the statement's slow path takes it.
struct VertexCursor {
    // The end of what is written as an offset from base (low 32 bits), and in the high 32 bits the
    // elements written through the cursor since it was taken, as the 4-byte words written less
    // this count: the words past the first of each element (an element is 4, 8, 12 or 16 bytes).
    // One word, so that a write moves the end and counts its element with one add and one store
    // (a write of 4-byte elements, a colour, adds to the end only).
    uint64_t pos = 0;
    uint32_t limit = 0;        // writes end at this offset at the latest: a vertex's room stays free after them
    uint64_t id = ~0ull;       // the buffer: the bits of its id as the statements give it
    uint8_t* base = nullptr;   // the open buffer's data while taken
};
// A write of n bytes as it moves VertexCursor::pos.
constexpr uint64_t VertexCursor_Step(uint32_t n) {
    return (static_cast<uint64_t>(n / 4 - 1) << 32) | n;
}
// The cursor's limit stays below this offset, so that an end below the limit plus the bytes of one
// write (less than 64 KiB) never carries out of the low 32 bits.
constexpr uint32_t kVertexCursorLimitMax = 0xFFFF0000u;

struct VertexStream {
    VertexWriteState* state = nullptr;  // null: no buffer open
    double id = -1.0;                   // the open buffer's id, as a script value holds it
    uint32_t room = 0;                  // bytes that must be free past the end before a write
    VertexCursor cursor;                // ahead of state's counters while taken
};

extern VertexStream g_VertexStream;

// Stores the taken cursor back into the open buffer (length, element index, vertex count) and
// empties it. Only while it is taken.
void VertexStream_SyncCursor();
// Brings the open buffer's write state up to date: called before anything reads or changes it.
inline void VertexStream_Sync() {
    if (g_VertexStream.cursor.base) [[unlikely]]
        VertexStream_SyncCursor();
}

// Takes the cursor over `buffer` when it is the open buffer with room for a vertex past its end
// (and the element index inside the vertex, as every writer leaves it); false, and the cursor
// empty, otherwise.
inline bool VertexStream_Take(double buffer) {
    VertexStream_Sync();
    VertexWriteState* s = g_VertexStream.state;
    if (!s || buffer != g_VertexStream.id) return false;
    if (static_cast<uint64_t>(s->length) + g_VertexStream.room > s->capacity) return false;
    if (s->elementIndex >= static_cast<uint32_t>(s->elementsPerVertex)) return false;
    const uint32_t last = s->capacity - g_VertexStream.room;  // the end before a vertex's room
    const uint32_t limit = last < kVertexCursorLimitMax ? last : kVertexCursorLimitMax;
    if (s->length > limit) return false;
    g_VertexStream.cursor = {s->length, limit, std::bit_cast<uint64_t>(buffer), s->data};
    return true;
}

inline void VertexStream_Open(VertexWriteState* state, int32_t id, uint32_t stride) {
    VertexStream_Sync();
    g_VertexStream.state = state;
    g_VertexStream.id = static_cast<double>(id);
    // The widest element is 16 bytes; the table's writer makes room for a whole vertex.
    g_VertexStream.room = stride > 16 ? stride : 16;
}
inline void VertexStream_Close() {
    VertexStream_Sync();
    g_VertexStream.state = nullptr;
    g_VertexStream.id = -1.0;
}
inline void VertexStream_CloseIf(const VertexWriteState* state) {
    if (g_VertexStream.state == state) VertexStream_Close();
}

// The open buffer's state when `buffer` is its id and `bytes` more fit without growing (with room
// for a whole vertex after them, as the table's writer reserves), else null.
inline VertexWriteState* VertexStream_Target(double buffer, uint32_t bytes) {
    VertexWriteState* s = g_VertexStream.state;
    if (!s || buffer != g_VertexStream.id) return nullptr;
    if (static_cast<uint64_t>(s->length) + bytes + g_VertexStream.room > s->capacity) return nullptr;
    return s;
}

// Whether a colour number converts as the inline writer converts it (else the table's rules apply).
inline bool VertexStream_PlainColour(double colour) { return colour >= 0.0 && colour < 4294967296.0; }

// A colour (0xBBGGRR, see VertexStream_PlainColour) and an alpha (0-1) as one word.
inline uint32_t VertexStream_ColourWord(double colour, double alpha) {
    const float a = static_cast<float>(alpha) * 255.0f;
    // Truncated, then clamped (NaN gives 0).
    const float clamped = a >= 255.0f ? 255.0f : (a > 0.0f ? a : 0.0f);
    return (static_cast<uint32_t>(colour) & 0xFFFFFFu) | static_cast<uint32_t>(clamped) << 24;
}
