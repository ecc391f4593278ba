// Encoded images in memory (PNG, GIF, JPEG) decoded to 32-bit pixels: rows top to bottom, bytes
// R, G, B, A, in a new buffer (malloc) that the caller frees. Each format has a size probe, a
// decode and a decode run as a job on a job worker. No input is read past its length, and an
// image of more than 16384 x 16384 pixels is refused before anything is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint64_t IMAGE_MAX_PIXELS = uint64_t{16384} * 16384;

// Called on the worker: pixels (the callback's to free) or null with -1 x -1.
using ImageDecodeCallback = void (*)(uint8_t* pixels, int32_t width, int32_t height, void* userData);

// The texture global scale (a power of two, 1 at start) PNG decodes for textures apply.
extern int32_t g_TextureGlobalScale;

bool ReadPNG_GetSize(const uint8_t* source, int32_t length, int32_t* width, int32_t* height);
// Each call returns a buffer of its own; applyScale halves it while the global scale allows.
uint8_t* ReadPNG_Decode(const uint8_t* source, int32_t length, int32_t* width, int32_t* height, bool applyScale);
void ReadPNG_Free(uint8_t* pixels);
// The same decode (no scale) without console lines: a failure is described in *reason.
uint8_t* ReadPNG_DecodeImage(const uint8_t* source, size_t length, int32_t* width, int32_t* height,
                             std::string* reason);
bool ReadPNG_DecodeAsync(const uint8_t* source, int32_t length, ImageDecodeCallback callback, void* userData,
                         int32_t jobArgument, bool scale);

bool ReadGIF_GetSize(const uint8_t* source, int32_t length, int32_t* width, int32_t* height);
// bleed: transparent pixels take the average colour of their opaque neighbours (alpha stays 0).
uint8_t* ReadGIF(const uint8_t* source, int32_t length, int32_t* width, int32_t* height, bool scale, bool bleed);
bool ReadGIF_DecodeAsync(const uint8_t* source, int32_t length, ImageDecodeCallback callback, void* userData,
                         int32_t jobArgument, bool scale);

bool ReadJPEG_GetSize(const uint8_t* source, int32_t length, int32_t* width, int32_t* height);
// A decoder failure raises libjpeg's message as a runtime error (null when the runtime
// captures errors); on a job worker it is logged and the result is null.
uint8_t* ReadJPEG(const uint8_t* source, int32_t length, int32_t* width, int32_t* height);
bool ReadJPEG_DecodeAsync(const uint8_t* source, int32_t length, ImageDecodeCallback callback, void* userData,
                          int32_t jobArgument, bool scale);

// Encoded image formats, told apart by their first bytes.
enum : int32_t {
    IMAGE_FORMAT_NONE = -1,
    IMAGE_FORMAT_PNG = 1,   // the PNG signature
    IMAGE_FORMAT_QOI = 2,   // "fioq" or "2zoq", the runner's own compressed format
    IMAGE_FORMAT_GIF = 3,   // "GIF8"
    IMAGE_FORMAT_JPEG = 4,  // FF D8 FF
};
int32_t Image_FormatOf(const uint8_t* source, int32_t length);
// Decodes an image of that format as a job on a job worker (onWorker) or on the calling thread,
// the callback getting the pixels (or null) either way: the same decode both ways, failures
// logged, never raised. False, and no callback, for an unknown format or a job no worker took.
// The source must stay alive until the callback has run.
bool Image_Decode(int32_t format, const uint8_t* source, int32_t length, ImageDecodeCallback callback, void* userData,
                  int32_t jobArgument, bool scale, bool onWorker);

// (width / 2) x (height / 2) of 2 x 2 averages; dst may be src.
void Image_Halve(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst);
