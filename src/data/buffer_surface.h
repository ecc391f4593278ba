// Buffer transfers to and from surfaces. The renderer installs the surface service; until it
// does, every surface counts as missing.
#pragma once

#include <cstdint>

struct BufferSurfaceServices {
    // The surface exists and its texture is resident; w, h and the texture format through the
    // pointers.
    bool (*describe)(int32_t surface, int32_t* width, int32_t* height, int32_t* format) = nullptr;
    // The w x h pixels (rows top first) in a new block the caller frees with std::free; null
    // when they cannot be read.
    uint8_t* (*readPixels)(int32_t surface) = nullptr;
    // Writes w x h pixels (rows top first) into the surface's texture.
    void (*writePixels)(int32_t surface, const uint8_t* pixels) = nullptr;
};
BufferSurfaceServices& BufferSurface_Services();

// Surface texture format codes (those of the surface_* constants).
enum SurfaceFormat : int32_t {
    eSurfaceFormat_RGBA8Unorm = 6,
    eSurfaceFormat_R16Float = 9,
    eSurfaceFormat_R32Float = 10,
    eSurfaceFormat_RGBA4Unorm = 11,
    eSurfaceFormat_R8Unorm = 12,
    eSurfaceFormat_RG8Unorm = 13,
    eSurfaceFormat_RGBA16Float = 14,
    eSurfaceFormat_RGBA32Float = 15,
};
// rgba8unorm and r32float 4; r16float, rgba4unorm and rg8unorm 2; rgba16float 8; rgba32float
// 16; anything else 1.
int32_t SurfaceFormat_BytesPerPixel(int32_t format);

class IBuffer;
// Appends the surface's rows at the buffer's position (a fixed buffer takes the rows that fit).
void Buffer_GetSurface(IBuffer* buffer, int32_t surface);
// Writes the buffer's bytes from offset into the surface when the whole image fits.
void Buffer_SetSurface(IBuffer* buffer, int32_t surface, int32_t offset);
// The surface exists as far as the installed service knows.
bool BufferSurface_Exists(int32_t surface);

// Vertex buffers as the buffer built-ins see them; the renderer installs the service.
struct VertexBufferView {
    const uint8_t* bytes = nullptr;
    int32_t vertexCount = 0;
    bool frozen = false;
    int32_t formatId = -1;  // -1: no format set
};
struct BufferVertexServices {
    // False when no vertex buffer has the index.
    bool (*get)(int32_t vbuffer, VertexBufferView* out) = nullptr;
    // Bytes per vertex of a format; -1 when no format has the id.
    int32_t (*formatBytes)(int32_t formatId) = nullptr;
};
BufferVertexServices& BufferVertex_Services();
