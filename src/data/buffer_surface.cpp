/*
 * Copies pixel data between buffers and surfaces through function pointers that are installed from
 * elsewhere. Both directions first ask describe for the size and format, and do nothing when a
 * service or the surface is missing. Reading goes row by row at the buffer's position, while
 * writing passes the whole image in one call.
 */
#include "data/buffer_surface.h"

#include <cstdlib>

#include "data/buffer.h"

BufferSurfaceServices& BufferSurface_Services() {
    static BufferSurfaceServices services;
    return services;
}

int32_t SurfaceFormat_BytesPerPixel(int32_t format) {
    switch (format) {
        case eSurfaceFormat_RGBA8Unorm:
        case eSurfaceFormat_R32Float: return 4;
        case eSurfaceFormat_R16Float:
        case eSurfaceFormat_RGBA4Unorm:
        case eSurfaceFormat_RG8Unorm: return 2;
        case eSurfaceFormat_RGBA16Float: return 8;
        case eSurfaceFormat_RGBA32Float: return 16;
        // Single-byte formats such as eSurfaceFormat_R8Unorm end up here along with unknown codes.
        default: return 1;
    }
}

bool BufferSurface_Exists(int32_t surface) {
    const BufferSurfaceServices& s = BufferSurface_Services();
    int32_t w = 0, h = 0, format = 0;
    return s.describe && s.describe(surface, &w, &h, &format);
}

void Buffer_GetSurface(IBuffer* buffer, int32_t surface) {
    const BufferSurfaceServices& s = BufferSurface_Services();
    int32_t w = 0, h = 0, format = 0;
    if (!buffer || !s.describe || !s.readPixels || !s.describe(surface, &w, &h, &format) || w <= 0 || h <= 0) return;
    const int64_t row = static_cast<int64_t>(w) * SurfaceFormat_BytesPerPixel(format);
    // Checked in 64 bits before the row length is narrowed for WriteArray.
    if (row > BUFFER_MAX_SIZE) return;
    uint8_t* pixels = s.readPixels(surface);
    if (!pixels) return;
    for (int32_t y = 0; y < h; ++y) {
        // A nonzero result ends the copy, and the pixel block is still freed below.
        if (buffer->WriteArray(eBuffer_U8, pixels + y * row, static_cast<int32_t>(row)) != 0) break;
    }
    std::free(pixels);
}

void Buffer_SetSurface(IBuffer* buffer, int32_t surface, int32_t offset) {
    const BufferSurfaceServices& s = BufferSurface_Services();
    int32_t w = 0, h = 0, format = 0;
    if (!buffer || !s.describe || !s.writePixels || !s.describe(surface, &w, &h, &format) || w <= 0 || h <= 0) return;
    const int64_t bytes = static_cast<int64_t>(w) * h * SurfaceFormat_BytesPerPixel(format);
    // The whole image must lie inside the buffer: 64 x 64 pixels of 4 bytes are 16384, so offset
    // 100 needs an m_size of at least 16484.
    if (offset < 0 || static_cast<int64_t>(buffer->m_size) < offset + bytes) return;
    s.writePixels(surface, buffer->m_pData + offset);
}

BufferVertexServices& BufferVertex_Services() {
    static BufferVertexServices services;
    return services;
}
