// PNG images held in memory decoded to 8-bit RGBA: rows top to bottom, bytes R, G, B, A.
// The stored sample values are kept as they are (no gamma or colour-space conversion), so a
// texture shows the bytes its author wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The largest image the decoder accepts: each side, and width x height (a 1 GiB buffer).
constexpr int32_t PNG_MAX_SIDE = 32768;
constexpr int64_t PNG_MAX_PIXELS = int64_t{16384} * 16384;

struct PngImage {
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<uint8_t[]> pixels;  // width x height x 4 bytes

    size_t ByteCount() const { return static_cast<size_t>(width) * static_cast<size_t>(height) * 4; }
};

// Decodes every colour type and bit depth: palette and grey images are expanded to RGB, a
// transparency chunk becomes alpha, 16-bit samples keep their high byte, images without alpha
// get 255, interlaced images are assembled. The file's end chunk is not required.
// False with the reason in *error (when given) for an empty, corrupt, truncated or oversized
// image; *image is then left empty.
bool PngImage_Decode(const uint8_t* data, size_t size, PngImage* image, std::string* error);
