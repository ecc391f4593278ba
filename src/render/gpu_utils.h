// Device services the renderer leans on: the call check every device result goes through,
// format support, reading and writing texture rectangles, copying a texture rectangle into the
// current target, and the viewport with its scissor rectangle.
#pragma once

#include <cstdint>

namespace Graphics {
struct Texture;
}

// Device results are GL error codes (or the status of an incomplete framebuffer); 0 is success.
// A failure shows "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s" in a
// message box (a lost context only in the debug output, once).
void GR_D3D_CheckResult(uint32_t result, const char* call, const char* file, int32_t line);
extern bool g_DeviceLostReported;

void GR_D3D_SetViewPort(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_GetViewPort(int32_t* x, int32_t* y, int32_t* width, int32_t* height);

// One quad of the 24-byte format: corners TL, TR, BR, BL (x, y pairs), UVs, corner colours.
void GR_Texture_EmitQuad(Graphics::Texture* texture, const float corners[8], float u0, float v0, float u1, float v1,
                         const uint32_t colours[4]);

namespace Graphics {
bool SurfaceFormatSupported(uint32_t format);
// A new block (malloc) of width x height x bytes-per-pixel bytes, the pixels outside the texture
// zero; null for an empty or wholly outside rectangle, a texture without GPU texture, no device
// or a failed read.
uint8_t* ReadTextureRect(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
inline uint8_t* ReadTexturePixels(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    return ReadTextureRect(texture, x, y, width, height);
}
uint8_t* ReadScreenRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* format);
void WriteTextureRect(const void* pixels, Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
void CopyTextureRect(Texture* destination, int32_t x, int32_t y, Texture* source, int32_t sx, int32_t sy,
                     int32_t width, int32_t height);
}  // namespace Graphics
