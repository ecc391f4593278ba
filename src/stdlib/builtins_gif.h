// GIF recording built-ins of the "Misc.." group: gif_open, gif_add_surface, gif_save and
// gif_save_buffer. Surfaces and buffers belong to other modules; the built-ins reach them
// through the two services below, which answer "not present" until their owners install them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Surfaces as the recorder reads them.
class IGifSurfaceSource {
public:
    virtual ~IGifSurfaceSource() = default;
    virtual bool SurfaceExists(int32_t surface) = 0;
    // The name of the surface texture's format ("surface_rgba8unorm" for the readable one).
    virtual const char* SurfaceFormatName(int32_t surface) = 0;
    // The whole surface read back, rows top first, one little-endian word per pixel (red lowest,
    // alpha highest). False when nothing could be read.
    virtual bool ReadSurface(int32_t surface, int32_t* width, int32_t* height, std::vector<uint32_t>* pixels) = 0;
};

// Buffers as the recorder writes them.
class IGifBufferSink {
public:
    virtual ~IGifBufferSink() = default;
    // A new growable buffer of the given initial size and alignment 1; its index, or -1.
    virtual int32_t Create(size_t initialSize) = 0;
    virtual bool Write(int32_t buffer, const uint8_t* bytes, size_t count) = 0;
    // Saves the buffer to a file (temporary file, then rename); false when it was not written.
    virtual bool Save(int32_t buffer, const char* path) = 0;
    virtual void Delete(int32_t buffer) = 0;
};

// Installs the services (null: not present).
void Gif_SetSurfaceSource(IGifSurfaceSource* source);
IGifSurfaceSource* Gif_GetSurfaceSource();
void Gif_SetBufferSink(IGifBufferSink* sink);
IGifBufferSink* Gif_GetBufferSink();

// The format name surfaces must have to be recorded.
constexpr const char* GIF_SURFACE_FORMAT = "surface_rgba8unorm";

void GifBuiltins_Register();

// Closes every open recording (restart and shutdown, and tests).
void Gif_CloseAll();
