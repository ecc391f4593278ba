/*
 * Connects the GIF recorder to the renderer and the buffer table through two small adapters.
 * Surface pixels are copied out of a block the renderer allocates, and output bytes go into a
 * growing buffer addressed by id. The two accessors at the end hand out one shared instance each,
 * and neither adapter holds state of its own.
 */
#include "host/gif_services.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "data/buffer_table.h"
#include "render/surface.h"
#include "render/surface_transfer.h"

namespace {

class RunnerSurfaces final : public IGifSurfaceSource {
public:
    bool SurfaceExists(int32_t surface) override { return GR_Surface_Exists(surface); }
    const char* SurfaceFormatName(int32_t surface) override {
        int32_t width = 0, height = 0, format = -1;
        if (!GR_Surface_Describe(surface, &width, &height, &format)) return "surface_unknown";
        return GR_Surface_FormatName(format);
    }
    // The outputs are written only on success; after false the caller's width, height and pixels
    // are as they were.
    bool ReadSurface(int32_t surface, int32_t* width, int32_t* height, std::vector<uint32_t>* pixels) override {
        int32_t w = 0, h = 0, format = -1;
        // Only four-byte pixels are read as words.
        if (!GR_Surface_Describe(surface, &w, &h, &format) || format != eSurfaceFormat_RGBA8Unorm || w <= 0 || h <= 0)
            return false;
        uint8_t* bytes = GR_Surface_ReadPixels(surface);
        if (!bytes) return false;
        // Four bytes a pixel, red first: one little-endian word each.
        pixels->resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        std::memcpy(pixels->data(), bytes, pixels->size() * 4);
        // The block from the renderer belongs to this function, so it is freed once copied.
        std::free(bytes);
        *width = w;
        *height = h;
        return true;
    }
};

class RunnerBuffers final : public IGifBufferSink {
public:
    int32_t Create(size_t initialSize) override {
        // Buffer_Create takes a signed 32-bit size, so a larger request is cut to INT32_MAX.
        const int32_t size = static_cast<int32_t>(std::min<size_t>(initialSize, INT32_MAX));
        return Buffer_Create(size, eBuffer_Grow, 1);
    }
    bool Write(int32_t buffer, const uint8_t* bytes, size_t count) override {
        IBuffer* b = Buffer_Get(buffer);
        if (!b) return false;
        // WriteArray counts in int32_t, so a longer run goes in several parts; a count of 0
        // succeeds once the buffer is found.
        while (count > 0) {
            const int32_t part = static_cast<int32_t>(std::min<size_t>(count, INT32_MAX));
            if (b->WriteArray(eBuffer_U8, bytes, part) != 0) return false;
            bytes += part;
            count -= static_cast<size_t>(part);
        }
        return true;
    }
    bool Save(int32_t buffer, const char* path) override {
        IBuffer* b = Buffer_Get(buffer);
        return b && path && b->Save(path, 0, -1);
    }
    void Delete(int32_t buffer) override { Buffer_Free(buffer); }
};

}  // namespace

IGifSurfaceSource& Gif_RunnerSurfaces() {
    static RunnerSurfaces surfaces;
    return surfaces;
}

IGifBufferSink& Gif_RunnerBuffers() {
    static RunnerBuffers buffers;
    return buffers;
}
