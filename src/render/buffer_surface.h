// Buffer transfers to and from surfaces, and the buffer built-ins that read surfaces and vertex
// buffers.
#pragma once

#include <cstdint>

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
// The surface exists and its texture is resident.
bool BufferSurface_Exists(int32_t surface);

// buffer_get_surface, buffer_set_surface and the transfers from vertex buffers, registered
// between the buffer table's own built-ins and its asynchronous ones.
void BufferSurface_RegisterBuiltins();
