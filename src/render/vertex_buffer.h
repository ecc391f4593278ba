// Script vertex buffers: growable CPU blocks written vertex by vertex in a vertex format's
// layout and drawn with vertex_submit, either through the batcher or, once frozen, from a
// device buffer of their own. Ids index one table; deleted ids are reused.
#pragma once

#include <cstdint>

#include "runtime/vertex_stream.h"

struct VertexFormat;
struct GPUVertexBuffer;

constexpr uint32_t VERTEX_BUFFER_NO_FORMAT = 0xFFFFFFFFu;

// data, capacity, length, element index, elements per vertex and vertex count are the
// VertexWriteState that compiled code's inline writers fill while the buffer is the open stream
// (VertexBuffer_Get brings them up to date first; see vertex_stream.h).
struct VertexBuffer : VertexWriteState {
    uint32_t writtenMask = 0;  // element bits of the current vertex (checked writers)
    bool frozen = false;
    uint32_t writingFormat = VERTEX_BUFFER_NO_FORMAT;
    uint32_t contentsFormat = VERTEX_BUFFER_NO_FORMAT;
    VertexFormat* format = nullptr;  // while writing
    GPUVertexBuffer* gpu = nullptr;  // frozen copy
};

VertexBuffer* VertexBuffer_Get(int32_t id);
// A new buffer of the capacity; -1 when the memory cannot be had.
int32_t VertexBuffer_Create(uint32_t capacity);
void VertexBuffer_Delete(int32_t id);
void VertexBuffer_DeleteAll();
// 0.0 on success, -1.0 on failure.
double VertexBuffer_Freeze(VertexBuffer* buffer);
void VertexBuffer_ReleaseAllGPU();
// Swaps the writers, vertex_submit and vertex_freeze between the checked and the unchecked forms.
void VertexBuffer_SetReleaseMode(bool release);

// vertex_* in the order the runner registers them.
void VertexBuffer_Register();
