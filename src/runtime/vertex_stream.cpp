#include "runtime/vertex_stream.h"

VertexStream g_VertexStream;

void VertexStream_SyncCursor() {
    VertexCursor& c = g_VertexStream.cursor;
    VertexWriteState* s = g_VertexStream.state;  // the cursor is taken only while its buffer is open
    const uint32_t taken = s->length;  // unchanged while the cursor is taken
    s->length = static_cast<uint32_t>(c.pos);
    const uint32_t elements = (s->length - taken) / 4 - static_cast<uint32_t>(c.pos >> 32);
    // As that many calls of the table's writers count: each steps the element index and, past
    // the vertex's last element, starts the next vertex (the cursor was taken with the index
    // inside the vertex, so per is at least 1).
    const uint32_t per = static_cast<uint32_t>(s->elementsPerVertex);
    const uint32_t total = s->elementIndex + elements;
    s->elementIndex = total % per;
    s->vertexCount += static_cast<int32_t>(total / per);
    c = VertexCursor{};
}
