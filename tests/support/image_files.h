// Small image files for tests of decoding, written with the libraries the runner decodes them with
// (giflib, libjpeg).
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace testimages {

using Bytes = std::vector<uint8_t>;

// A one-image GIF; the screen is the image's size unless given, the image at (left, top) on it.
inline Bytes Gif(int w, int h, const std::vector<GifColorType>& colours, const Bytes& raster, int transparent,
                 bool flagSet, int screenW = 0, int screenH = 0, int left = 0, int top = 0) {
    Bytes out;
    int error = 0;
    // giflib passes each encoded piece here with &out as UserData, so out must stay in place until
    // EGifCloseFile has written the trailer; returning n reports the whole piece as taken.
    GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* data, int n) {
        auto* o = static_cast<Bytes*>(g->UserData);
        o->insert(o->end(), data, data + n);
        return n;
    }, &error);
    EGifSetGifVersion(gif, true);
    // A GIF colour map holds a power of two of entries, so 5 colours give size 8 and the three
    // added entries are zero (black).
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    std::vector<GifColorType> padded = colours;
    padded.resize(static_cast<size_t>(size));
    ColorMapObject* map = GifMakeMapObject(size, padded.data());
    EGifPutScreenDesc(gif, screenW > 0 ? screenW : w, screenH > 0 ? screenH : h, 8, 0, map);
    if (transparent >= 0) {
        // Bit 0 of the first byte says whether the index in the last byte counts; with flagSet
        // false the index is still written but marked unused.
        const GifByteType gcb[4] = {static_cast<GifByteType>(flagSet ? 1 : 0), 0, 0, static_cast<GifByteType>(transparent)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gcb);
    }
    EGifPutImageDesc(gif, left, top, w, h, false, nullptr);
    Bytes line = raster;
    EGifPutLine(gif, line.data(), w * h);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Samples are interleaved rows without padding, w * h * components bytes in all; even at quality
// 100 the decoded values may differ slightly.
inline Bytes Jpeg(int w, int h, int components, const Bytes& samples) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer and may replace it as it grows, so buffer and size are
    // final only after jpeg_finish_compress, and the caller frees it.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < h; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(y) * w * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace testimages
