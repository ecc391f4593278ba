// Test fixtures: PNG files of any colour type written in memory with libpng, and chunk surgery
// for damaged files.
#pragma once

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace testpng {

struct PngDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = PNG_COLOR_TYPE_RGBA;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> rows;  // packed rows in the file's own layout (16-bit samples big-endian)
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;                // tRNS for a palette image
    std::optional<png_color_16> transparentColour;    // tRNS for a grey or RGB image
    std::optional<double> gamma;                      // gAMA
};

namespace detail {

struct WriteState {
    const PngDesc* desc = nullptr;
    std::vector<uint8_t> bytes;
    std::vector<png_bytep> rows;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

inline void Append(png_structp png, png_bytep data, size_t length) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    state->bytes.insert(state->bytes.end(), data, data + length);
}

inline void Flush(png_structp) {}

// Holds the only jump target; no local objects.
inline bool Write(WriteState* s) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    const PngDesc& desc = *s->desc;
    png_set_write_fn(s->png, s, Append, Flush);
    png_set_IHDR(s->png, s->info, desc.width, desc.height, desc.bitDepth, desc.colourType,
                 desc.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!desc.palette.empty())
        png_set_PLTE(s->png, s->info, desc.palette.data(), static_cast<int>(desc.palette.size()));
    if (!desc.paletteAlpha.empty())
        png_set_tRNS(s->png, s->info, desc.paletteAlpha.data(), static_cast<int>(desc.paletteAlpha.size()), nullptr);
    if (desc.transparentColour) {
        png_color_16 colour = *desc.transparentColour;
        png_set_tRNS(s->png, s->info, nullptr, 0, &colour);
    }
    if (desc.gamma) png_set_gAMA(s->png, s->info, *desc.gamma);
    png_write_info(s->png, s->info);
    png_write_image(s->png, s->rows.data());
    png_write_end(s->png, nullptr);
    return true;
}

}  // namespace detail

// The encoded file; empty when libpng refused the description.
inline std::vector<uint8_t> WritePng(const PngDesc& desc) {
    detail::WriteState state;
    state.desc = &desc;
    const size_t stride = desc.height ? desc.rows.size() / desc.height : 0;
    for (uint32_t y = 0; y < desc.height; ++y)
        state.rows.push_back(const_cast<png_bytep>(desc.rows.data()) + stride * y);
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!state.png) return {};
    state.info = png_create_info_struct(state.png);
    const bool ok = state.info && detail::Write(&state);
    png_destroy_write_struct(&state.png, &state.info);
    return ok ? state.bytes : std::vector<uint8_t>{};
}

// An 8-bit RGBA file of the pixels (rows top to bottom).
inline std::vector<uint8_t> WriteRgba(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    PngDesc desc;
    desc.width = width;
    desc.height = height;
    desc.rows = rgba;
    return WritePng(desc);
}

// Offset of the first chunk of the type (its length field), or 0 when there is none.
inline size_t FindChunk(const std::vector<uint8_t>& file, const char type[4]) {
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const uint32_t length = (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) |
                                (uint32_t{file[at + 2]} << 8) | file[at + 3];
        if (std::memcmp(&file[at + 4], type, 4) == 0) return at;
        at += 12 + static_cast<size_t>(length);
    }
    return 0;
}

// Sets the chunk's CRC to match its type and data again.
inline void FixCrc(std::vector<uint8_t>& file, size_t chunk) {
    const uint32_t length = (uint32_t{file[chunk]} << 24) | (uint32_t{file[chunk + 1]} << 16) |
                            (uint32_t{file[chunk + 2]} << 8) | file[chunk + 3];
    const uLong crc = crc32(0L, &file[chunk + 4], 4 + length);
    const size_t at = chunk + 8 + length;
    file[at] = static_cast<uint8_t>(crc >> 24);
    file[at + 1] = static_cast<uint8_t>(crc >> 16);
    file[at + 2] = static_cast<uint8_t>(crc >> 8);
    file[at + 3] = static_cast<uint8_t>(crc);
}

// Writes a big-endian 32-bit value at the offset.
inline void PutU32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
    file[at] = static_cast<uint8_t>(value >> 24);
    file[at + 1] = static_cast<uint8_t>(value >> 16);
    file[at + 2] = static_cast<uint8_t>(value >> 8);
    file[at + 3] = static_cast<uint8_t>(value);
}

}  // namespace testpng
