// Texture objects: everything needed to (re)build a device texture at any time (an encoded blob,
// a CPU copy of the pixels, or nothing for a render target) and the device objects, made lazily
// on first use and released at any time.
#pragma once

#include <cstddef>
#include <cstdint>

// Texture flags.
constexpr uint32_t TEXTURE_FULL_SIZE = 0x2;
constexpr uint32_t TEXTURE_WANTS_MIPS = 0x10;
constexpr uint32_t TEXTURE_UPLOADED = 0x80;
constexpr uint32_t TEXTURE_KEPT = 0x100;
constexpr uint32_t TEXTURE_DEPTH = 0x200;
// Creation flags.
constexpr uint32_t TEXCREATE_RENDER_TARGET = 0x2;
constexpr uint32_t TEXCREATE_DEPTH = 0x4;
constexpr uint32_t TEXCREATE_MIPS = 0x20;
constexpr uint32_t TEXCREATE_KEPT = 0x40;
// GPU record flags.
constexpr uint32_t TEXGPU_UNRESOLVED = 0x1;
constexpr uint32_t TEXGPU_MULTISAMPLED = 0x2;
constexpr uint32_t TEXGPU_MIP_CAPABLE = 0x4;
constexpr uint32_t TEXGPU_MIPS_BUILT = 0x8;
// The depth-stencil buffer of a target made without depth: only its stencil is attached.
constexpr uint32_t TEXGPU_STENCIL_ONLY = 0x10;

constexpr int32_t TEXTURE_MAX_SIDE = 16384;

namespace Graphics {

struct TextureGPU {
    int32_t width = 0, height = 0, levels = 1, samples = 1;
    uint32_t format = 0;
    bool renderTarget = false;
    uint32_t texture = 0;       // device texture
    uint32_t multisampled = 0;  // multisampled colour render buffer
    uint32_t depth = 0;         // depth-stencil render buffer
    uint32_t generation = 0;
    uint32_t flags = 0;
};

struct Texture {
    uint32_t format = 0;
    int32_t width = 0, height = 0;
    int32_t mipLimit = 0;
    int32_t textureId = -1;
    uint32_t flags = 0;
    bool renderTarget = false;
    TextureGPU* gpu = nullptr;
    uint8_t* cpu = nullptr;
    const uint8_t* blob = nullptr;
    int32_t blobLength = 0;
    bool blobOwned = false;  // freed with the texture (blobs inside the game data are borrowed)
    Texture* next = nullptr;
};

struct TextureInfo {
    int32_t width = 0, height = 0, bitsPerPixel = 0, zero = 0;
    uint32_t format = 0;
};

int32_t FormatBytesPerPixel(uint32_t format);
Texture* TextureList();
int32_t MaxTextureSize();
void UpdateMaxTextureSize();

Texture* CreateTexture(int32_t width, int32_t height, int32_t mipLimit, uint32_t flags, uint32_t format);
Texture* CreateTextureFromPixels(const void* pixels, size_t length, int32_t width, int32_t height, TextureInfo* info,
                                 uint32_t format);
Texture* CreateTextureFromBlob(const uint8_t* blob, int32_t length, TextureInfo* info, bool scalable);
bool CopySurface(Texture* texture, int32_t width, int32_t height, const void* data, size_t length, uint32_t format);
bool UpdateTextureRegion(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
void SetupD3DTexture(Texture* texture, int32_t mipMode, const uint8_t* pixels, int32_t width, int32_t height);
void PrepareTexture(Texture* texture, bool resolve, int32_t mipMode, const uint8_t* pixels, int32_t width, int32_t height);
void PrefetchTexture(Texture* texture);
void UploadTexturePixels(Texture* texture, const uint8_t* pixels, int32_t width, int32_t height);
void ReleaseTextureGPU(Texture* texture);
void FlushTexture(Texture* texture);
void FreeTexture(Texture* texture);
// One level of a 32-bit mip chain from the previous one: 2 x 2 averages while both sides are
// above 1, pairs along the other side once one side is 1.
void MakeMipLevel(const uint8_t* src, int32_t pw, int32_t ph, uint8_t* dst, int32_t nw, int32_t nh);
// Releases the GPU record of every texture (kept ones only when forced).
void FlushAllTextures(bool force);

}  // namespace Graphics

// Multisample count for render targets (0 none).
extern int32_t g_MultisampleCount;
