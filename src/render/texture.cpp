/*
 * Keeps a linked list of textures, each holding either a CPU copy of its pixels or an encoded
 * blob, and makes its GPU objects on demand. Creation touches no GPU: PrepareTexture later calls
 * SetupD3DTexture, which finds or decodes the pixels, uploads them and hangs a TextureGPU record
 * on the texture. That record is disposable, being dropped and rebuilt when the device generation
 * or the mip mode no longer fits, while the Texture itself lives until FreeTexture. A blob is
 * borrowed unless blobOwned is set, so its memory must outlast the texture.
 */
#include "render/texture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gl/gpu_device.h"
#include "render/batcher.h"
#include "render/graphics.h"
#include "render/gpu_utils.h"
#include "render/image_decode.h"
#include "render/qiof.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/services.h"

// Samples wanted for render targets, 0 for none. It is read when a target's GPU record is made, so
// a new value leaves existing records as they are until they are rebuilt.
int32_t g_MultisampleCount = 0;

namespace {

// Head of the list that NewTexture pushes onto and FreeTexture unlinks from; FlushAllTextures
// walks it.
Graphics::Texture* s_textures = nullptr;
// Limit that MakeTexture clamps ordinary textures to. Changing it does not resize textures that
// already exist.
int32_t s_maxTextureSize = 2048;

// Reads a little-endian word byte by byte, so p needs no alignment: 00 01 00 00 gives 256. The
// caller must make sure that four bytes are there.
uint32_t ReadWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

enum BlobKind { BLOB_NONE, BLOB_RAW, BLOB_PNG, BLOB_GIF, BLOB_JPEG, BLOB_QIOF };

// Tells the blob's kind from its leading bytes alone. The length test comes first because the
// comparisons read four bytes; null or shorter blobs count as BLOB_NONE.
BlobKind KindOf(const uint8_t* blob, int32_t length) {
    if (!blob || length < 4) return BLOB_NONE;
    if (std::memcmp(blob, "RAW ", 4) == 0) return BLOB_RAW;
    if (std::memcmp(blob, "\x89PNG", 4) == 0) return BLOB_PNG;
    if (std::memcmp(blob, "GIF8", 4) == 0) return BLOB_GIF;
    if (std::memcmp(blob, "fioq", 4) == 0 || std::memcmp(blob, "2zoq", 4) == 0) return BLOB_QIOF;
    if (blob[0] == 0xFF && blob[1] == 0xD8 && blob[2] == 0xFF) return BLOB_JPEG;
    return BLOB_NONE;
}

// Both creation routes come through here, so a texture is in the list from its first moment,
// before its size or pixels are set.
Graphics::Texture* NewTexture() {
    auto* t = new Graphics::Texture();
    t->next = s_textures;
    s_textures = t;
    return t;
}

}  // namespace

// Halves 32-bit pixels: 2 x 2 averages, or pairs along the side that is not yet 1.
void Graphics::MakeMipLevel(const uint8_t* src, int32_t pw, int32_t ph, uint8_t* dst, int32_t nw, int32_t nh) {
    // The caller passes nw and nh as half of pw and ph, rounded down but at least 1. An odd last
    // column or row is therefore left out: from pw = 5, nw is 2 and columns 0 to 3 are read, which
    // also keeps the reads inside src.
    for (int32_t y = 0; y < nh; ++y)
        for (int32_t x = 0; x < nw; ++x) {
            uint8_t* out = dst + (static_cast<size_t>(y) * nw + x) * 4;
            for (int32_t c = 0; c < 4; ++c) {
                if (pw > 1 && ph > 1) {
                    const uint8_t* r0 = src + (static_cast<size_t>(2 * y) * pw + 2 * x) * 4;
                    const uint8_t* r1 = r0 + static_cast<size_t>(pw) * 4;
                    out[c] = static_cast<uint8_t>((r0[c] + r0[4 + c] + r1[c] + r1[4 + c]) / 4);
                } else {
                    // One side is already 1, so the pixels lie in a single run whichever side that
                    // is, and the index along the longer side is enough. A 2 x 1 level gives its
                    // one pixel from src pixels 0 and 1.
                    const int32_t i = pw > 1 ? x : y;
                    const uint8_t* p = src + static_cast<size_t>(2 * i) * 4;
                    out[c] = static_cast<uint8_t>((p[c] + p[4 + c]) / 2);
                }
            }
        }
}

namespace {

// Takes the device's pending error and reports it under the given call name; without a device it
// does nothing.
void CheckDevice(const char* call, int line) {
    if (GpuDevice* device = Graphics_Device()) GR_D3D_CheckResult(device->TakeError(), call, __FILE__, line);
}

}  // namespace

namespace Graphics {

// Sizes of CPU copies, blob checks and uploads all rest on this figure. A format not listed counts
// as one byte per pixel.
int32_t FormatBytesPerPixel(uint32_t format) {
    switch (format) {
        case 6:
        case 10: return 4;
        case 9:
        case 11:
        case 13: return 2;
        case 14: return 8;
        case 15: return 16;
        default: return 1;
    }
}

Texture* TextureList() {
    return s_textures;
}

int32_t MaxTextureSize() {
    return s_maxTextureSize;
}

// Without a device the limit falls back to 2048. Textures created before this call keep the size
// they were clamped to.
void UpdateMaxTextureSize() {
    GpuDevice* device = Graphics_Device();
    s_maxTextureSize = device ? device->MaxTextureSize() : 2048;
}

namespace {

// A texture of the given size; its CPU copy is zeroed unless the caller fills every byte itself.
Texture* MakeTexture(int32_t width, int32_t height, int32_t mipLimit, uint32_t flags, uint32_t format, bool zeroed) {
    // An empty size still yields a listed texture with its format set and no pixel memory, so the
    // caller gets an object and not null.
    if (width <= 0 || height <= 0) {
        Texture* t = NewTexture();
        t->format = format;
        return t;
    }
    Texture* t = NewTexture();
    t->format = format;
    if (flags & TEXCREATE_MIPS) t->flags |= TEXTURE_WANTS_MIPS;
    if (flags & TEXCREATE_KEPT) t->flags |= TEXTURE_KEPT;
    // A target gets no CPU copy, is not clamped to s_maxTextureSize and ignores the mipLimit
    // argument. Its picture exists only on the GPU, so releasing the GPU record loses it.
    if (flags & TEXCREATE_RENDER_TARGET) {
        t->renderTarget = true;
        t->width = width;
        t->height = height;
        t->mipLimit = 0;
        if (flags & TEXCREATE_DEPTH) t->flags |= TEXTURE_DEPTH;
        return t;
    }
    // Clamping crops and does not scale: CopySurface later copies just the top left part that
    // fits. An image 3000 wide under a limit of 2048 loses its last 952 columns.
    t->width = width < s_maxTextureSize ? width : s_maxTextureSize;
    t->height = height < s_maxTextureSize ? height : s_maxTextureSize;
    t->mipLimit = mipLimit;
    const size_t pixels = static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
    const auto bpp = static_cast<size_t>(FormatBytesPerPixel(format));
    t->cpu = static_cast<uint8_t*>(zeroed ? std::calloc(pixels, bpp) : std::malloc(pixels * bpp));
    return t;
}

}  // namespace

Texture* CreateTexture(int32_t width, int32_t height, int32_t mipLimit, uint32_t flags, uint32_t format) {
    return MakeTexture(width, height, mipLimit, flags, format, true);
}

Texture* CreateTextureFromPixels(const void* pixels, size_t length, int32_t width, int32_t height, TextureInfo* info,
                                 uint32_t format) {
    // The clamp repeats the one in MakeTexture, so that info gives the size of the texture and not
    // that of the source image.
    if (info) {
        info->width = width < s_maxTextureSize ? width : s_maxTextureSize;
        info->height = height < s_maxTextureSize ? height : s_maxTextureSize;
        info->bitsPerPixel = 8 * FormatBytesPerPixel(format);
        info->zero = 0;
        info->format = format;
    }
    // When the copy below will succeed it writes every byte of the CPU copy (the texture is at
    // most the image's size), so the copy is not zeroed first.
    const bool fills = pixels && width > 0 && height > 0 &&
                       static_cast<size_t>(height) * static_cast<size_t>(width) *
                               static_cast<size_t>(FormatBytesPerPixel(format)) <=
                           length;
    Texture* t = MakeTexture(width, height, 0, 0, format, !fills);
    // The result is not passed on. If the data is missing or too short the copy is refused, and
    // the texture comes back with its zeroed pixels.
    CopySurface(t, width, height, pixels, length, format);
    return t;
}

// Reads just the header to learn the size; SetupD3DTexture decodes the pixels when the texture is
// first needed. The blob pointer is kept, not copied.
Texture* CreateTextureFromBlob(const uint8_t* blob, int32_t length, TextureInfo* info, bool scalable) {
    const BlobKind kind = KindOf(blob, length);
    // Tested before NewTexture, so an unknown blob leaves nothing in the list.
    if (kind == BLOB_NONE) return nullptr;
    Texture* t = NewTexture();
    t->blob = blob;
    t->blobLength = length;
    t->mipLimit = 0;
    if (kind == BLOB_RAW) {
        // The RAW header is 16 bytes: the tag, width, height and a format word. A format word of 1
        // selects format 11 with two bytes per pixel, and other values select format 6 with four.
        if (length >= 16) {
            t->width = static_cast<int32_t>(ReadWord(blob + 4));
            t->height = static_cast<int32_t>(ReadWord(blob + 8));
            t->format = ReadWord(blob + 12) == 1 ? 11 : 6;
        } else {
            t->format = 6;
        }
    } else {
        // The size stays 1 x 1 if the header cannot be read, so the texture still has a non-zero
        // size.
        t->width = t->height = 1;
        if (!scalable) t->flags |= TEXTURE_FULL_SIZE;
        int32_t w = -1, h = -1;
        bool ok = false;
        switch (kind) {
            case BLOB_PNG: ok = ReadPNG_GetSize(blob, length, &w, &h); break;
            case BLOB_GIF: ok = ReadGIF_GetSize(blob, length, &w, &h); break;
            case BLOB_JPEG: ok = ReadJPEG_GetSize(blob, length, &w, &h); break;
            case BLOB_QIOF: ok = QIOF_GetSize(blob, length, &w, &h); break;
            default: break;
        }
        if (ok && w > 0 && h > 0) {
            t->width = w;
            t->height = h;
            t->format = 6;
        } else {
            g_DebugConsole->Output("an error occured");
        }
    }
    if (info) {
        info->width = t->width;
        info->height = t->height;
        info->bitsPerPixel = t->format == 6 ? 32 : 16;
        info->zero = 0;
        info->format = t->format;
    }
    return t;
}

bool CopySurface(Texture* t, int32_t width, int32_t height, const void* data, size_t length, uint32_t format) {
    // Nothing to copy counts as success, so empty textures made by MakeTexture pass through
    // without a message.
    if (!t || t->width == 0 || t->height == 0 || width <= 0 || height <= 0) return true;
    if (format != t->format) {
        g_DebugConsole->Output("Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    const size_t bpp = static_cast<size_t>(FormatBytesPerPixel(format));
    // Just the rows that fit the texture are demanded of the source. The full source width still
    // counts in the length check, since each row is stepped over at that pitch.
    const int32_t rows = height < t->height ? height : t->height;
    if (!data || static_cast<size_t>(rows) * bpp * static_cast<size_t>(width) > length) {
        g_DebugConsole->Output(
            "Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
        return false;
    }
    // Render targets and blob textures made here have no CPU copy, so they end up at this test.
    if (!t->cpu) return false;
    const int32_t cols = width < t->width ? width : t->width;
    // The two pitches differ when the image was cropped or is smaller than the texture. A 3-pixel
    // row going into a 4-pixel texture at 4 bytes each steps 12 bytes in the source and 16 in the
    // copy.
    const size_t srcPitch = static_cast<size_t>(width) * bpp, dstPitch = static_cast<size_t>(t->width) * bpp;
    const auto* src = static_cast<const uint8_t*>(data);
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = t->cpu + static_cast<size_t>(y) * dstPitch;
        std::memcpy(row, src + static_cast<size_t>(y) * srcPitch, static_cast<size_t>(cols) * bpp);
        // The pixel right of the image repeats its edge, so filtering at the edge reads its own border.
        if (width < t->width) std::memcpy(row + static_cast<size_t>(width) * bpp, row + static_cast<size_t>(width - 1) * bpp, bpp);
    }
    // The row under the image repeats its last row, and the corner pixel repeats the image's
    // corner. With a 3 x 3 image in a 4 x 4 texture, row 3 becomes a copy of row 2, including its
    // repeated column 3. Further rows keep what they held.
    if (height < t->height) {
        uint8_t* below = t->cpu + static_cast<size_t>(height) * dstPitch;
        const uint8_t* last = t->cpu + static_cast<size_t>(height - 1) * dstPitch;
        std::memcpy(below, last, static_cast<size_t>(cols) * bpp);
        if (width < t->width)
            std::memcpy(below + static_cast<size_t>(width) * bpp, last + static_cast<size_t>(width - 1) * bpp, bpp);
    }
    // An existing GPU texture gets the whole CPU copy, border pixels included. Without one nothing
    // is lost, because SetupD3DTexture uploads the CPU copy when it makes the record.
    if (t->gpu && t->gpu->texture)
        if (GpuDevice* device = Graphics_Device())
            device->UploadTexture(t->gpu->texture, 0, 0, 0, t->width, t->height, t->format, t->cpu,
                                  dstPitch * static_cast<size_t>(t->height));
    return true;
}

// Sends a changed rectangle of the CPU copy to level 0 of the GPU texture. The caller changes the
// CPU copy first; lower mip levels are not rebuilt here.
bool UpdateTextureRegion(Texture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!t || !t->cpu) return false;
    GpuDevice* device = Graphics_Device();
    // With no GPU texture yet this is still a success, as the later upload takes the whole CPU
    // copy with the change in it.
    if (!t->gpu || !t->gpu->texture || !device) return true;
    // The rectangle is clipped to the texture, keeping its far edge: x = -2 with w = 5 becomes
    // columns 0 to 2, not 0 to 4.
    const int32_t x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
    if (x0 >= t->width || y0 >= t->height || x + w < 0 || y + h < 0) return true;
    const int32_t x1 = x + w < t->width ? x + w : t->width, y1 = y + h < t->height ? y + h : t->height;
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return true;
    const size_t bpp = static_cast<size_t>(FormatBytesPerPixel(t->format));
    const size_t rowBytes = static_cast<size_t>(x1 - x0) * bpp;
    // Rows in the CPU copy are a full texture width apart, and the upload call takes no pitch, so
    // the rectangle is packed into tight rows first.
    std::vector<uint8_t> gathered(rowBytes * static_cast<size_t>(y1 - y0));
    for (int32_t row = y0; row < y1; ++row)
        std::memcpy(gathered.data() + static_cast<size_t>(row - y0) * rowBytes,
                    t->cpu + (static_cast<size_t>(row) * t->width + x0) * bpp, rowBytes);
    device->UploadTexture(t->gpu->texture, 0, x0, y0, x1 - x0, y1 - y0, t->format, gathered.data(), gathered.size());
    return true;
}

// Builds the GPU record from the CPU copy, the caller's pixels or the decoded blob. It overwrites
// t->gpu, so an old record must be released beforehand, as PrepareTexture does. On failure t->gpu
// stays as it was, and after such a release that is null, so the next PrepareTexture tries again.
void SetupD3DTexture(Texture* t, int32_t mipMode, const uint8_t* given, int32_t gw, int32_t gh) {
    GpuDevice* device = Graphics_Device();
    if (!t || !device) return;
    // 1. The pixel source.
    const uint8_t* pixels = nullptr;
    // Owned here and freed on each way out, whereas pixels may point into t->cpu, the blob or the
    // caller's buffer and must not be freed.
    uint8_t* decoded = nullptr;
    int32_t w = t->width, h = t->height;
    bool failed = false;
    // Pixels given by the caller replace the decoding of a blob; a texture without a blob ignores
    // them. A render target has no CPU copy either, so its texture is created with nothing
    // uploaded.
    if (!t->blob) {
        pixels = t->cpu;
    } else if (given) {
        pixels = given, w = gw, h = gh;
    } else {
        switch (KindOf(t->blob, t->blobLength)) {
            case BLOB_RAW: {
                w = t->blobLength >= 16 ? static_cast<int32_t>(ReadWord(t->blob + 4)) : 0;
                h = t->blobLength >= 16 ? static_cast<int32_t>(ReadWord(t->blob + 8)) : 0;
                // Worked out in 64 bits so that large header sizes do not wrap in 32. A 64 x 64
                // image in format 6 needs 16 + 64 * 64 * 4 = 16400 bytes.
                const uint64_t need = 16 + static_cast<uint64_t>(w < 0 ? 0 : w) * static_cast<uint64_t>(h < 0 ? 0 : h) *
                                               static_cast<uint64_t>(FormatBytesPerPixel(t->format));
                if (w > 0 && h > 0 && need <= static_cast<uint64_t>(t->blobLength))
                    pixels = t->blob + 16;
                else
                    failed = true;
                break;
            }
            case BLOB_PNG: decoded = ReadPNG_Decode(t->blob, t->blobLength, &w, &h, !(t->flags & TEXTURE_FULL_SIZE)); break;
            case BLOB_QIOF: decoded = QIOF_Decode(t->blob, t->blobLength, &w, &h); break;
            case BLOB_GIF: decoded = ReadGIF(t->blob, t->blobLength, &w, &h, false, true); break;
            case BLOB_JPEG: decoded = ReadJPEG(t->blob, t->blobLength, &w, &h); break;
            default: break;
        }
        if (KindOf(t->blob, t->blobLength) != BLOB_RAW) {
            if (decoded)
                pixels = decoded;
            else
                failed = true;
        }
    }
    // A blob that no longer decodes leaves the texture without a GPU record (it shows white).
    if (failed || w <= 0 || h <= 0) {
        std::free(decoded);
        return;
    }
    // 2. The size limit.
    if (w > TEXTURE_MAX_SIDE || h > TEXTURE_MAX_SIDE) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the "
                      "maximum allowable dimension (%d)\n",
                      t->width, t->height, TEXTURE_MAX_SIDE);
        Runtime_MessageBox(text);
        std::free(decoded);
        return;
    }
    auto* gpu = new TextureGPU();
    // The record keeps the size of the pixels really used, which can differ from t->width and
    // t->height when the caller gave its own.
    gpu->width = w;
    gpu->height = h;
    gpu->format = t->format;
    gpu->renderTarget = t->renderTarget;
    gpu->generation = Graphics_DeviceGeneration();
    // 3-4. Mip levels.
    if (t->format == 6 && !t->renderTarget) gpu->flags |= TEXGPU_MIP_CAPABLE;
    int32_t levels = 1;
    // Mode 1 builds mips for any capable texture, mode 2 just for those created with
    // TEXCREATE_MIPS; other modes give a single level.
    if ((gpu->flags & TEXGPU_MIP_CAPABLE) && (mipMode == 1 || (mipMode == 2 && (t->flags & TEXTURE_WANTS_MIPS)))) {
        levels = 1;
        // Counts the halvings of the longer side down to 1: 8 x 4 gives four levels, 8 x 4, 4 x 2,
        // 2 x 1 and 1 x 1. A positive mipLimit is the number of levels allowed below level 0, so a
        // limit of 2 keeps three of them.
        for (int32_t m = w > h ? w : h; m > 1; m /= 2) ++levels;
        if (t->mipLimit > 0 && levels >= t->mipLimit + 1) levels = t->mipLimit + 1;
    }
    gpu->levels = levels;
    // 5-7. The texture, and for a target its multisampled colour.
    if (t->renderTarget && g_MultisampleCount > 0 && device->MaxSamples() > 0) {
        const int32_t samples = g_MultisampleCount < device->MaxSamples() ? g_MultisampleCount : device->MaxSamples();
        // If no multisampled buffer comes back, the flag stays unset and the target works with its
        // plain texture.
        gpu->multisampled = device->CreateColourRenderbuffer(w, h, t->format, samples);
        if (gpu->multisampled) gpu->flags |= TEXGPU_MULTISAMPLED, gpu->samples = samples;
    }
    gpu->texture = device->CreateTexture2D(w, h, levels, t->format);
    const uint32_t error = device->TakeError();
    GR_D3D_CheckResult(error, "GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
    if (error || !gpu->texture) {
        // Out of memory and the like: no GPU record, so the texture shows white.
        if (gpu->texture) device->DeleteTexture(gpu->texture);
        if (gpu->multisampled) device->DeleteRenderbuffer(gpu->multisampled);
        delete gpu;
        std::free(decoded);
        return;
    }
    if (pixels) {
        const size_t bpp = static_cast<size_t>(FormatBytesPerPixel(t->format));
        device->UploadTexture(gpu->texture, 0, 0, 0, w, h, t->format, pixels, bpp * static_cast<size_t>(w) * h);
        // 8. The mip chain, from the 32-bit level 0.
        if (levels >= 2) {
            // Level 1 is the largest level built here, so two buffers of its size serve the whole
            // chain. They alternate because each level is averaged from the one before, which must
            // stay intact while the next is written.
            const size_t half = static_cast<size_t>(w / 2 > 0 ? w / 2 : 1) * static_cast<size_t>(h / 2 > 0 ? h / 2 : 1) * 4;
            std::vector<uint8_t> a(half), b(half);
            const uint8_t* src = pixels;
            int32_t pw = w, ph = h;
            for (int32_t level = 1; level < levels; ++level) {
                const int32_t nw = pw / 2 > 0 ? pw / 2 : 1, nh = ph / 2 > 0 ? ph / 2 : 1;
                uint8_t* dst = (level & 1) ? a.data() : b.data();
                MakeMipLevel(src, pw, ph, dst, nw, nh);
                device->UploadTexture(gpu->texture, level, 0, 0, nw, nh, t->format, dst, static_cast<size_t>(nw) * nh * 4);
                src = dst, pw = nw, ph = nh;
                if (nw == 1 && nh == 1) break;
            }
            gpu->flags |= TEXGPU_MIPS_BUILT;
        }
    }
    // 10. Depth for targets that ask for it; the others get a stencil (clip masks and clipped text
    // draw through it) with no depth attached.
    if (t->renderTarget) {
        // The sample count has to match that of the colour buffer, as attachments with different
        // counts do not make a complete framebuffer.
        gpu->depth = device->CreateDepthRenderbuffer(w, h, (gpu->flags & TEXGPU_MULTISAMPLED) ? gpu->samples : 0);
        if (!(t->flags & TEXTURE_DEPTH)) gpu->flags |= TEXGPU_STENCIL_ONLY;
        CheckDevice("GR_D3D_Device->CreateTexture2D", __LINE__);
    }
    CheckDevice("GR_D3D_Device->CreateShaderResourceView", __LINE__);
    t->gpu = gpu;
    std::free(decoded);
    // The flag limits the debug report to one for each upload; ReleaseTextureGPU clears it again.
    if (!(t->flags & TEXTURE_UPLOADED)) {
        t->flags |= TEXTURE_UPLOADED;
        if (g_TextureDebugMessages != 0) GR_Texture_ReportUnpacked(t);
    }
}

// Makes sure the texture has a GPU record that fits the present device and mip mode, then resolves
// it if asked. A mode of -1 accepts an existing record whatever its mips; pixels, w and h matter
// only if the record has to be rebuilt.
void PrepareTexture(Texture* t, bool resolve, int32_t mode, const uint8_t* pixels, int32_t w, int32_t h) {
    if (!t || !Graphics_Device()) return;
    TextureGPU* r = t->gpu;
    // A missing record counts as stale, which is how a texture gets its first one.
    const bool stale = !r || r->generation != Graphics_DeviceGeneration();
    bool mismatch = false;
    if (r && mode != -1) {
        const bool wants = mode == 1 || (mode == 2 && (t->flags & TEXTURE_WANTS_MIPS));
        // Mips that are present but unwanted force a rebuild just as missing ones do, since the
        // level count is fixed when the GPU texture is made.
        if (mode == 0 && (r->flags & TEXGPU_MIPS_BUILT)) mismatch = true;
        if (wants && (r->flags & TEXGPU_MIP_CAPABLE) && !(r->flags & TEXGPU_MIPS_BUILT)) mismatch = true;
        if (mode == 2 && !(t->flags & TEXTURE_WANTS_MIPS) && (r->flags & TEXGPU_MIPS_BUILT)) mismatch = true;
    }
    if (mismatch || stale) {
        if (r) ReleaseTextureGPU(t);
        SetupD3DTexture(t, mode, pixels, w, h);
    }
    // Read again because the rebuild replaced the record, or left none if it failed.
    r = t->gpu;
    if (resolve && r && (r->flags & TEXGPU_UNRESOLVED) && (r->flags & TEXGPU_MULTISAMPLED)) {
        Graphics_Device()->Resolve(r->multisampled, r->texture, r->width, r->height);
        // Cleared so that further calls do not repeat the resolve.
        r->flags &= ~TEXGPU_UNRESOLVED;
    }
}

void PrefetchTexture(Texture* t) {
    // Uses the mip setting of sampler 0 as the mode, so that a later call with the same setting
    // finds the record fitting and does not build it twice.
    if (t) PrepareTexture(t, true, static_cast<int32_t>(g_RenderStateManager.GetSamplerState(0, SS_MIPENABLE)), nullptr, 0, 0);
}

// Supplies already decoded pixels to spare the decoding of a blob. They are used only if the
// record is missing or no longer fits; a current record is left alone.
void UploadTexturePixels(Texture* t, const uint8_t* pixels, int32_t w, int32_t h) {
    if (!t || !pixels) return;
    PrepareTexture(t, true, static_cast<int32_t>(g_RenderStateManager.GetSamplerState(0, SS_MIPENABLE)), pixels, w, h);
}

// Drops the GPU side and keeps the CPU copy or blob, from which the record can be made again.
void ReleaseTextureGPU(Texture* t) {
    if (!t || !t->gpu) return;
    const bool wasUploaded = (t->flags & TEXTURE_UPLOADED) != 0;
    t->flags &= ~TEXTURE_UPLOADED;
    if (wasUploaded && g_TextureDebugMessages != 0) GR_Texture_ReportFlushed(t);
    // Stages showing it show white until it is bound again (and made again then).
    for (int32_t stage = 0; stage < 8; ++stage)
        if (StageTexture(stage) == t) BindTexture(stage, nullptr, true);
    TextureGPU* r = t->gpu;
    // A device of another generation took its objects with it.
    if (GpuDevice* device = Graphics_Device(); device && r->generation == Graphics_DeviceGeneration()) {
        device->DeleteTexture(r->texture);
        device->DeleteRenderbuffer(r->depth);
        device->DeleteRenderbuffer(r->multisampled);
    }
    delete r;
    t->gpu = nullptr;
}

// The batcher and the render targets must let go of the texture before its GPU objects are
// deleted. The Texture stays in the list and usable.
void FlushTexture(Texture* t) {
    ForgetBatchTexture(t);
    if (t) UnhookRenderTarget(t);
    ReleaseTextureGPU(t);
}

// Destroys the texture for good, so each place that holds its pointer is cleared first. The caller
// must not use t afterwards, except when the call is refused.
void FreeTexture(Texture* t) {
    if (!t) return;
    g_RenderStateManager.ForgetTexture(t);
    ForgetBatchTexture(t);
    // A target still on the stack would be returned to later, so it is not freed: the error is
    // reported and the texture stays alive and listed.
    if (t != ScreenTarget() && TextureIsPushedTarget(t)) {
        Runtime_ReportError("Cannot free this surface - call surface_reset_target before calling surface_free\n");
        return;
    }
    UnhookRenderTarget(t);
    for (int32_t stage = 0; stage < 8; ++stage)
        if (StageTexture(stage) == t) {
            // The render state's stage entry is cleared along with the binding, as it would
            // otherwise keep a pointer to deleted memory.
            g_RenderStateManager.SetStageTexture(stage, nullptr);
            BindTexture(stage, nullptr, false);
        }
    ReleaseTextureGPU(t);
    if (t->blobOwned) std::free(const_cast<uint8_t*>(t->blob));
    std::free(t->cpu);
    // Walking the links rather than the nodes lets the head be unlinked in the same way as any
    // later texture.
    for (Texture** link = &s_textures; *link; link = &(*link)->next)
        if (*link == t) {
            *link = t->next;
            break;
        }
    delete t;
}

// Textures marked TEXTURE_KEPT are passed over unless force is set. Flushing does not unlink a
// texture, so t->next is still valid after each call.
void FlushAllTextures(bool force) {
    for (Texture* t = s_textures; t; t = t->next)
        if (force || !(t->flags & TEXTURE_KEPT)) FlushTexture(t);
}

}  // namespace Graphics
