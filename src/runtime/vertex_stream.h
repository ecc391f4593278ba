// The vertex buffer that the unchecked (release-mode) writers are filling, open to compiled
// code so that a vertex_position or vertex_colour call on it writes its bytes inline instead of
// going through the built-in table. The render module owns the buffers: it opens the stream at
// vertex_begin in release mode and closes it whenever the buffer stops being writable (end,
// freeze, delete, a switch back to the checked writers). Anything the inline writer cannot do
// as the table's writer would (another buffer, an argument that is not a number, a block that
// must grow) goes through the table as before.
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

struct VertexStream {
    VertexWriteState* state = nullptr;  // null: no buffer open
    double id = -1.0;                   // the open buffer's id, as a script value holds it
    uint32_t room = 0;                  // bytes that must be free past the end before a write
};

extern VertexStream g_VertexStream;

inline void VertexStream_Open(VertexWriteState* state, int32_t id, uint32_t stride) {
    g_VertexStream.state = state;
    g_VertexStream.id = static_cast<double>(id);
    // The widest element is 16 bytes; the table's writer makes room for a whole vertex.
    g_VertexStream.room = stride > 16 ? stride : 16;
}
inline void VertexStream_Close() {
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

// Where the next element goes. Every element is a whole number of 4-byte words and the block is
// 4-byte aligned, so it is written as floats (a colour word by its bits: a float store keeps
// them as they are). Stores of float cannot change the stream's own counters, so the compiler
// need not reload those after every element.
inline float* VertexStream_At(VertexWriteState* s) { return reinterpret_cast<float*>(s->data + s->length); }

// Counts `Elements` elements of `bytes` bytes in all, as that many calls of the table's writers do:
// each steps the element index and, past the vertex's last element, starts the next vertex.
template <int Elements>
inline void VertexStream_Advance(VertexWriteState* s, uint32_t bytes) {
    s->length += bytes;
    const uint32_t index = s->elementIndex;
    const uint32_t per = static_cast<uint32_t>(s->elementsPerVertex);
    if (index < per && Elements <= per) [[likely]] {
        // At most one vertex ends on the way.
        const uint32_t next = index + Elements;
        const bool wraps = next >= per;
        s->elementIndex = wraps ? next - per : next;
        s->vertexCount += wraps;
        return;
    }
    uint32_t at = index;
    int32_t vertices = s->vertexCount;
    for (int i = 0; i < Elements; ++i) {
        const uint32_t next = at + 1;
        const bool wraps = next >= per;
        at = wraps ? 0 : next;
        vertices += wraps;
    }
    s->elementIndex = at;
    s->vertexCount = vertices;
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
