// The vertex batcher: every primitive goes through one CPU-side batch, which is drawn in one
// draw when anything that changes how it is drawn comes along (texture, primitive kind, vertex
// format, pending GPU state, strips and fans, capacity). Flushed batches go into a ring of
// dynamic vertex buffers that are only appended to within a frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/render_state.h"

namespace Graphics {
struct Texture;
}

// Primitive kinds.
enum PrimitiveKind : int32_t {
    PR_POINTLIST = 1, PR_LINELIST = 2, PR_LINESTRIP = 3, PR_TRIANGLELIST = 4, PR_TRIANGLESTRIP = 5, PR_TRIANGLEFAN = 6,
};

constexpr int32_t VERTEX_RING_NODE_BYTES = 0x90000;
constexpr int32_t VERTEX_CARRY_LIMIT = 0x4000;

// One device vertex buffer: a ring node (dynamic) or the GPU copy of a frozen vertex buffer.
struct GPUVertexBuffer {
    GPUVertexBuffer* next = nullptr;
    uint32_t flags = 0;  // 2 = dynamic
    uint32_t buffer = 0;
    uint32_t format = 0;
    int32_t stride = 0;
    int32_t writeOffset = 0;
    int32_t size = 0;
    uint64_t lastFrame = 0;

    bool Create(uint32_t format, int32_t vertexCount, uint32_t flags);
    void Upload(const void* data, int32_t bytes);
    void Release();
};

struct BatchStats {
    int32_t reservations = 0;
    int32_t draws = 0;
    int32_t verticesThisFrame = 0;
    int32_t largestBatch = 0;
    int32_t mostVerticesInFrame = 0;
    int32_t longestSearch = 0;
};

namespace Graphics {

// The pending batch as the reservation fast path reads it (the batcher's own state).
struct PendingBatch {
    uint8_t* staging = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;  // vertices
    int32_t kind = -1;     // -1: nothing pending
    int32_t stride = 0;
    Texture* texture = nullptr;
    uint32_t format = 0;
    bool noAppend = false;
    int32_t reservations = 0;
};
extern PendingBatch g_PendingBatch;

// Starts a new batch (flushing the pending one) and reserves in it.
void* AllocVertsNewBatch(int32_t kind, Texture* texture, uint32_t format, int32_t n);

// Room for n vertices of the format at the end of the batch, writable until the next call of
// any batcher operation.
inline void* AllocVerts(int32_t kind, Texture* texture, uint32_t format, int32_t n) {
    PendingBatch& b = g_PendingBatch;
    if (texture == b.texture && kind == b.kind && format == b.format && !b.noAppend && n >= 0 &&
        b.count + n <= b.capacity && !g_RenderStateManager.Pending()) {
        ++b.reservations;
        uint8_t* at = b.staging + static_cast<size_t>(b.count) * static_cast<size_t>(b.stride);
        b.count += n;
        return at;
    }
    return AllocVertsNewBatch(kind, texture, format, n);
}
void FlushBatch();
void ReturnVerts(int32_t n);
inline int32_t GetMaxBatchBytes() { return VERTEX_RING_NODE_BYTES; }
// Draws n vertices of a device buffer from a byte offset; staged: a copy of those vertices on
// the CPU when there is one (lets the draw see that every colour is opaque white). rectangleRuns:
// drawing the vertices' quads as rectangles leaves the same pixels (the device may then cut the
// list into runs its rasteriser draws as rectangles).
void DrawVertexBuffer(int32_t kind, int32_t n, int32_t byteOffset, uint32_t format, uint32_t buffer,
                      const uint8_t* staged = nullptr, bool rectangleRuns = false);
void SubmitVertexBuffer(int32_t kind, int32_t n, int32_t byteOffset, uint32_t format, Texture* texture,
                        GPUVertexBuffer* gpuBuffer);
// The texture of the pending batch; a texture going away is forgotten by it.
Texture* BatchTexture();
void ForgetBatchTexture(Texture* texture);
}  // namespace Graphics

void VertexBuilder_CreateDeviceObjects();
void VertexBuilder_Release();
void VertexBuilder_NewFrame();
BatchStats& VertexBuilder_Stats();
const GPUVertexBuffer* VertexBuilder_RingHead();
uint64_t VertexBuilder_FrameNumber();
int32_t VertexBuilder_StagingBytes();
