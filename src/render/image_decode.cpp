/*
 * Turns PNG, GIF, JPEG and QOI data in memory into blocks of four bytes per pixel, either at once
 * or as a job that hands the result to a callback. PngRun, ReadGIF and JpegRun each wrap one
 * library and check the claimed size against IMAGE_MAX_PIXELS before they allocate pixels. libpng
 * and libjpeg report errors by a long jump back into the running function, which frees what it
 * holds there, while the GIF path checks return codes. Jobs go through Submit to RunDecodeJob,
 * which picks the decoder, calls the callback and deletes the job. The source bytes are not
 * copied, so they must stay valid until a decode has finished.
 */
#include "render/image_decode.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "render/qiof.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/job_manager.h"

// Divisor for image sizes, used by ApplyScale in repeated halvings: 4 gives a quarter of each
// side, while 3 halves once because 3 / 2 is 1.
int32_t g_TextureGlobalScale = 1;

namespace {

// ---- PNG ----

struct PngSource {
    // Borrowed memory. PngRead keeps cursor at or below length, and its bounds check depends on
    // that.
    const uint8_t* data;
    size_t length;
    size_t cursor;
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // Comparing with what is left, rather than adding count to the cursor, cannot overflow.
    // png_error does not return, so the copy below is skipped.
    if (count > src->length - src->cursor) png_error(png, "read past the end of the data");
    std::memcpy(out, src->data + src->cursor, count);
    src->cursor += count;
}

// Keeps libpng's message for a caller that wants the reason.
struct PngErrorText {
    char text[256] = {};
};

// libpng requires that its error handler does not return. The message is copied first, cut to fit
// the buffer, because PngRun reads it after the jump.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    if (auto* e = static_cast<PngErrorText*>(png_get_error_ptr(png)); e && message)
        std::snprintf(e->text, sizeof e->text, "%s", message);
    png_longjmp(png, 1);
}

// An empty handler keeps libpng from printing warnings to stderr, as its default one does.
void PngWarning(png_structp, png_const_charp) {}

// Reads the header and sets the transformations; with `decode` reads the whole image into a new
// buffer. The end of the file is not read. Failures are logged, or only described in *reason
// when one is wanted.
uint8_t* PngRun(const uint8_t* source, size_t length, int32_t* width, int32_t* height, bool decode,
                std::string* reason = nullptr) {
    auto failed = [reason](const char* why) {
        if (reason)
            *reason = why;
        else
            g_DebugConsole->Output("ReadPNG :: a PNG error occured\n");
    };
    if (width) *width = -1;
    if (height) *height = -1;
    // The length test comes first because png_sig_cmp reads eight bytes.
    if (!source || length < 8 || png_sig_cmp(source, 0, 8) != 0) {
        if (!reason) g_DebugConsole->Output("Not a PNG\n");
        failed("not a PNG file");
        return nullptr;
    }
    PngErrorText errorText;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errorText, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
        failed("out of memory");
        return nullptr;
    }
    // The cursor starts behind the eight signature bytes already checked; png_set_sig_bytes below
    // tells libpng the same number, and the two must agree.
    PngSource src{source, length, 8};
    // Both pointers change after setjmp and are read after a longjmp; without volatile their
    // values would be indeterminate there and the frees could miss the blocks.
    uint8_t* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    // Every libpng error from here on, including the png_error calls below, lands in this branch.
    // free accepts null, so it works however far the decode got. The sizes are reset because they
    // may already hold the header's values.
    if (setjmp(png_jmpbuf(png))) {
        std::free(pixels);
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        if (width) *width = -1;
        if (height) *height = -1;
        failed(errorText.text[0] ? errorText.text : "a PNG error");
        return nullptr;
    }
    // Lifts libpng's own limits on width and height, which leaves the decision to the pixel count
    // test below.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_read_fn(png, &src, PngRead);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (static_cast<uint64_t>(w) * h > IMAGE_MAX_PIXELS || w == 0 || h == 0) png_error(png, "image too large");
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // These settings bring every colour type to 8-bit RGBA: 16-bit samples lose their low byte,
    // small grey samples and palettes are expanded, grey becomes RGB, and alpha comes from the
    // file, from tRNS or from the 0xFF filler.
    if (depth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
    if (trns) png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // The filler is for images without any alpha. With tRNS an alpha channel is already being
    // added, and a second extra byte must not be.
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !trns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (width) *width = static_cast<int32_t>(w);
    if (height) *height = static_cast<int32_t>(h);
    if (!decode) {
        png_destroy_read_struct(&png, &info, nullptr);
        // A non-null marker for "the header is good", not a pointer. It may only be compared with
        // null, never read or freed.
        return reinterpret_cast<uint8_t*>(1);
    }
    // Confirms that the transformations gave four bytes per pixel; the row pointers below are
    // spaced on that assumption.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected row size");
    {
        // Deflate packs at most 1032 bytes into one: the rest of the file must be able to hold
        // the rows the header claims before the image is allocated.
        const int channels = colourType == PNG_COLOR_TYPE_RGB         ? 3
                             : colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                             : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                       : 1;
        // Bytes in one unpacked row, rounded up, plus the filter byte that starts it: 100 RGB
        // pixels at depth 8 give (2400 + 7) / 8 + 1 = 301.
        const uint64_t rowBytes = (static_cast<uint64_t>(w) * channels * depth + 7) / 8 + 1;
        const uint64_t left = length - std::min(length, src.cursor);
        // Compares in 64 bits the unpacked size the header needs with the most the remaining bytes
        // can unpack to; the 64 adds some slack to what is left.
        if (rowBytes * h > (left + 64) * 1032) png_error(png, "image data too short for its size");
    }
    pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    // One of the two may have succeeded; the error branch frees both.
    if (!pixels || !rows) png_error(png, "out of memory");
    // All rows point into one block, so an interlaced image can be filled over several passes and
    // the caller has one pointer to free.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + static_cast<size_t>(y) * w * 4;
    png_read_image(png, rows);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

// Halves in place until the scale is used up or a side drops below 2. With scale 4, 100 x 60
// becomes 50 x 30 and then 25 x 15. The block keeps its first size; only the front of it is used.
void ApplyScale(uint8_t* pixels, int32_t* width, int32_t* height) {
    for (int32_t s = g_TextureGlobalScale; s >= 2 && *width >= 2 && *height >= 2; s /= 2) {
        Image_Halve(pixels, *width, *height, pixels);
        *width /= 2;
        *height /= 2;
    }
}

// ---- GIF ----

struct GifSource {
    const uint8_t* data;
    size_t length;
    size_t cursor;
};

// Returns 0 instead of a partial read when too little is left, which giflib takes as a read error.
// The cursor therefore stays within length.
int GifRead(GifFileType* gif, GifByteType* out, int count) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    if (count < 0 || static_cast<size_t>(count) > src->length - src->cursor) return 0;
    std::memcpy(out, src->data + src->cursor, static_cast<size_t>(count));
    src->cursor += static_cast<size_t>(count);
    return count;
}

// giflib keeps src as its UserData, so the source must outlive the returned handle. A successful
// open has already read the screen size.
GifFileType* GifOpen(GifSource* src) {
    int error = 0;
    return DGifOpen(src, GifRead, &error);
}

void GifClose(GifFileType* gif) {
    int error = 0;
    DGifCloseFile(gif, &error);
}

// Only pixels next to an opaque one change, so a caller that knows where the opaque pixels can be
// passes that rectangle ([x0, x1) x [y0, y1), grown here by the one-pixel border).
void Bleed(uint8_t* px, int32_t w, int32_t h, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0 = std::max(x0 - 1, 0), y0 = std::max(y0 - 1, 0);
    x1 = std::min(x1 + 1, w), y1 = std::min(y1 + 1, h);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            uint8_t* p = px + (static_cast<size_t>(y) * w + x) * 4;
            // A filled pixel keeps alpha 0, so it is skipped as a neighbour below. Colour
            // therefore spreads by one pixel only, and the order of the walk does not affect the
            // result.
            if (p[3] != 0) continue;
            int32_t sum[3] = {}, n = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t nx = x + dx, ny = y + dy;
                    // Neighbours are limited by the whole image, not by the rectangle being
                    // walked.
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const uint8_t* q = px + (static_cast<size_t>(ny) * w + nx) * 4;
                    if (q[3] == 0) continue;
                    sum[0] += q[0], sum[1] += q[1], sum[2] += q[2], ++n;
                }
            // The plain average of the visible neighbours: red values 200 and 100 give 150. A
            // pixel without such neighbours keeps its colour.
            if (n)
                for (int32_t c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sum[c] / n);
        }
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to it, and the handlers cast that
    // pointer to the whole JpegError.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated;
};

// Replaces libjpeg's default handler, which ends the process. It must not return, so it jumps to
// the setjmp in JpegRun.
[[noreturn]] void JpegExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Sees warnings as level -1 and traces as 0 and above. Running out of data raises a flag that
// JpegRun tests; other messages are dropped without being printed.
void JpegMessage(j_common_ptr cinfo, int level) {
    // Premature end of the data, or of a scan's data at a marker: the library would go on with
    // made-up rows (a few hundred bytes could make 16384 x 16384 of them).
    if (level == -1 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
        reinterpret_cast<JpegError*>(cinfo->err)->truncated = true;
}

// worker: report a decoder failure as a log line instead of a runtime error.
uint8_t* JpegRun(const uint8_t* source, int32_t length, int32_t* width, int32_t* height, bool decode, bool worker,
                 bool* ok) {
    *ok = false;
    if (!source || length <= 0) return nullptr;
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegExit;
    err.base.emit_message = JpegMessage;
    err.truncated = false;
    uint8_t* volatile row = nullptr;
    uint8_t* volatile out = nullptr;
    volatile bool started = false;  // past the header: failures are decoder errors, not bad headers
    // Set up before the first libjpeg call, since that one can fail as well. The message is
    // formatted before the decompressor it describes is destroyed.
    if (setjmp(err.jump)) {
        char message[JMSG_LENGTH_MAX] = {};
        cinfo.err->format_message(reinterpret_cast<j_common_ptr>(&cinfo), message);
        jpeg_destroy_decompress(&cinfo);
        std::free(row);
        std::free(out);
        // Size queries and bad headers fail silently; errors after the header are reported, on the
        // console for a worker and as a runtime error otherwise.
        if (decode && started) {
            if (worker)
                g_DebugConsole->Output("ReadJPEG :: %s\n", message);
            else
                Runtime_ReportError("%s", message);
        }
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(source), static_cast<unsigned long>(length));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || err.truncated) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    // Fills in the output size without starting the decompression, so a size query stops at the
    // header.
    jpeg_calc_output_dimensions(&cinfo);
    const uint32_t w = cinfo.output_width, h = cinfo.output_height;
    if (w == 0 || h == 0 || static_cast<uint64_t>(w) * h > IMAGE_MAX_PIXELS) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    // Written before any pixels are decoded and not reset here on a later failure; ReadJPEG and
    // RunDecodeJob set their own copies to -1 when they get null.
    if (width) *width = static_cast<int32_t>(w);
    if (height) *height = static_cast<int32_t>(h);
    if (!decode) {
        jpeg_destroy_decompress(&cinfo);
        *ok = true;
        return nullptr;
    }
    started = true;
    jpeg_start_decompress(&cinfo);
    const int components = cinfo.output_components;
    row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(components)));
    // The pixels grow with the rows decoded, so a file that claims a huge size but ends early
    // never has the whole image allocated.
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    // Starts with at most 64 rows and doubles up to the height: an image 200 rows high goes 64,
    // 128, 200.
    uint32_t capacity = std::min<uint32_t>(h, 64);
    out = static_cast<uint8_t*>(std::calloc(capacity, rowBytes));
    if (!row || !out) {
        jpeg_destroy_decompress(&cinfo);
        std::free(row);
        std::free(out);
        return nullptr;
    }
    while (cinfo.output_scanline < h && !err.truncated) {
        JSAMPROW rows[1] = {row};
        // Taken before the read, which moves output_scanline on to the next row.
        const uint32_t y = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
        // y rises by one per turn, so a single doubling makes enough room for it.
        if (y >= capacity) {
            const uint32_t grown = static_cast<uint32_t>(std::min<uint64_t>(h, uint64_t{capacity} * 2));
            auto* bigger = static_cast<uint8_t*>(std::realloc(out, grown * rowBytes));
            if (!bigger) break;  // an incomplete image, refused below
            // realloc leaves the added rows undefined; clearing them matches the calloc of the
            // first block.
            std::memset(bigger + capacity * rowBytes, 0, (grown - capacity) * rowBytes);
            out = bigger;
            capacity = grown;
        }
        uint8_t* dst = out + static_cast<size_t>(y) * w * 4;
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* s = row + static_cast<size_t>(x) * components;
            uint8_t* d = dst + static_cast<size_t>(x) * 4;
            // Grey is repeated into three channels, three components get an alpha of 255 and four
            // are copied as they are. Any other count leaves the row zero.
            if (components == 1)
                d[0] = d[1] = d[2] = s[0], d[3] = 255;
            else if (components == 3)
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
            else if (components == 4)
                std::memcpy(d, s, 4);
        }
    }
    const bool complete = cinfo.output_scanline == h && !err.truncated;
    // libjpeg treats finishing before all rows are read as an error, so an incomplete image goes
    // straight to destroy.
    if (complete) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::free(row);
    // Data that ran out (the end marker included: the decoder reads up to it) is a cut file.
    if (!complete) {
        std::free(out);
        return nullptr;
    }
    *ok = true;
    return out;
}

// ---- Jobs ----

enum DecodeKind { DECODE_PNG, DECODE_GIF, DECODE_JPEG, DECODE_QOI };

// Lives on the heap from Submit or Image_Decode until RunDecodeJob deletes it. It borrows source
// and userData, and both must last until the callback has run.
struct DecodeJob {
    DecodeKind kind;
    const uint8_t* source;
    int32_t length;
    bool scale;
    ImageDecodeCallback callback;
    void* userData;
};

// Calls the callback exactly once, also on failure, then with null and -1 for both sizes. The
// pixels are not freed here: they pass to the callback.
void RunDecodeJob(void* data) {
    auto* job = static_cast<DecodeJob*>(data);
    int32_t w = -1, h = -1;
    uint8_t* pixels = nullptr;
    switch (job->kind) {
        case DECODE_PNG:
            pixels = PngRun(job->source, static_cast<size_t>(job->length), &w, &h, true);
            // Scaling takes effect for PNG alone; the GIF reader ignores the flag, and the JPEG
            // and QOI cases do not use it.
            if (pixels && job->scale) ApplyScale(pixels, &w, &h);
            break;
        case DECODE_GIF: pixels = ReadGIF(job->source, job->length, &w, &h, job->scale, true); break;
        case DECODE_JPEG: {
            bool ok = false;
            pixels = JpegRun(job->source, job->length, &w, &h, true, true, &ok);
            break;
        }
        case DECODE_QOI: pixels = QIOF_Decode(job->source, job->length, &w, &h); break;
    }
    if (!pixels) w = h = -1;
    job->callback(pixels, w, h, job->userData);
    delete job;
}

// Returns false when the arguments are refused or the job manager gives a negative number;
// RunDecodeJob, and with it the callback, is then not expected to run.
bool Submit(DecodeKind kind, const uint8_t* source, int32_t length, ImageDecodeCallback callback, void* userData,
            int32_t jobArgument, bool scale) {
    if (!source || length <= 0 || !callback) return false;
    auto* job = new DecodeJob{kind, source, length, scale, callback, userData};
    // After an accepted submit the job belongs to RunDecodeJob, which may already have deleted it,
    // so it must not be touched here again. A refused one is deleted on the spot.
    if (JobManager_Get()->SubmitJob(RunDecodeJob, 0, job, jobArgument, nullptr, 0) < 0) {
        delete job;
        return false;
    }
    return true;
}

}  // namespace

// The result is compared with null and then dropped, because a header-only run returns a marker
// and not a buffer. The length test keeps a negative value from turning into a huge size_t.
bool ReadPNG_GetSize(const uint8_t* source, int32_t length, int32_t* width, int32_t* height) {
    return length > 0 && PngRun(source, static_cast<size_t>(length), width, height, false) != nullptr;
}

// Passes its own string to PngRun, so a failure is not logged even when the caller wants no
// reason. *reason is changed only on failure.
uint8_t* ReadPNG_DecodeImage(const uint8_t* source, size_t length, int32_t* width, int32_t* height,
                             std::string* reason) {
    std::string why;
    uint8_t* pixels = PngRun(source, length, width, height, true, &why);
    if (!pixels && reason) *reason = why;
    return pixels;
}

// Unlike ReadPNG_DecodeImage this logs failures and can scale. The sizes written are those after
// scaling, or -1 when decoding failed.
uint8_t* ReadPNG_Decode(const uint8_t* source, int32_t length, int32_t* width, int32_t* height, bool applyScale) {
    int32_t w = -1, h = -1;
    uint8_t* pixels = length > 0 ? PngRun(source, static_cast<size_t>(length), &w, &h, true) : nullptr;
    if (length <= 0) g_DebugConsole->Output("Not a PNG\nReadPNG :: a PNG error occured\n");
    if (pixels && applyScale) ApplyScale(pixels, &w, &h);
    if (!pixels) w = h = -1;
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
}

void ReadPNG_Free(uint8_t* pixels) {
    std::free(pixels);
}

bool ReadPNG_DecodeAsync(const uint8_t* source, int32_t length, ImageDecodeCallback callback, void* userData,
                         int32_t jobArgument, bool scale) {
    return Submit(DECODE_PNG, source, length, callback, userData, jobArgument, scale);
}

// Gives the size of the GIF's screen, which is also the size of the picture ReadGIF returns, not
// the size of its first image.
bool ReadGIF_GetSize(const uint8_t* source, int32_t length, int32_t* width, int32_t* height) {
    if (!source || length <= 0) return false;
    GifSource src{source, static_cast<size_t>(length), 0};
    GifFileType* gif = GifOpen(&src);
    if (!gif) return false;
    if (width) *width = gif->SWidth;
    if (height) *height = gif->SHeight;
    GifClose(gif);
    return true;
}

// Decodes the first image onto a canvas the size of the GIF's screen. The unnamed scale argument
// has no effect; bleed asks for colour to be spread into the transparent edge.
uint8_t* ReadGIF(const uint8_t* source, int32_t length, int32_t* width, int32_t* height, bool, bool bleed) {
    if (width) *width = -1;
    if (height) *height = -1;
    if (!source || length <= 0) return nullptr;
    GifSource src{source, static_cast<size_t>(length), 0};
    GifFileType* gif = GifOpen(&src);
    if (!gif) return nullptr;
    // Shared way out for errors once the file is open; null stands for a buffer not yet allocated.
    // Later exits must go through it, or the handle leaks.
    auto fail = [gif](uint8_t* a, uint8_t* b) -> uint8_t* {
        std::free(a);
        std::free(b);
        GifClose(gif);
        g_DebugConsole->Output("ReadGIF :: a GIF error occured\n");
        return nullptr;
    };
    const int32_t sw = gif->SWidth, sh = gif->SHeight;
    if (sw <= 0 || sh <= 0 || static_cast<uint64_t>(sw) * static_cast<uint64_t>(sh) > IMAGE_MAX_PIXELS)
        return fail(nullptr, nullptr);
    // The first image and the graphics-control blocks before it.
    int32_t transparent = -1;
    GifRecordType type;
    bool haveImage = false;
    while (!haveImage) {
        if (DGifGetRecordType(gif, &type) != GIF_OK) return fail(nullptr, nullptr);
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return fail(nullptr, nullptr);
            // 0xF9 is the graphics control extension. Its block has the length 4 first, then the
            // flags, whose lowest bit says whether the index in byte 4 is transparent. A later
            // block replaces the value of an earlier one.
            if (code == 0xF9 && ext && ext[0] == 4) transparent = (ext[1] & 1) ? ext[4] : -1;
            // All sub-blocks have to be read before giflib can deliver the next record.
            while (ext)
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return fail(nullptr, nullptr);
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            haveImage = true;
        } else {
            return fail(nullptr, nullptr);  // no image before the end
        }
    }
    if (DGifGetImageDesc(gif) != GIF_OK) return fail(nullptr, nullptr);
    // A reference into the open handle, filled by DGifGetImageDesc; it must not be used after
    // GifClose.
    const GifImageDesc& d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0 || static_cast<uint64_t>(d.Width) * static_cast<uint64_t>(d.Height) > IMAGE_MAX_PIXELS)
        return fail(nullptr, nullptr);
    {
        // An LZW code gives at most 4096 pixels, and the n-th code at most n + 1; a code takes at
        // least three bits. The rest of the file must be able to hold the image before it is
        // allocated.
        const uint64_t codes = (src.length - std::min(src.length, src.cursor)) * 8 / 3 + 2;
        const uint64_t most = std::min(codes * 4096, codes * (codes + 1) / 2);
        if (static_cast<uint64_t>(d.Width) * static_cast<uint64_t>(d.Height) > most) return fail(nullptr, nullptr);
    }
    // raster takes the colour indices of the image alone, while out is the whole screen, starting
    // as transparent black.
    auto* raster = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(d.Width) * d.Height));
    auto* out = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(sw) * sh, 4));
    if (!raster || !out) return fail(raster, out);
    if (d.Interlace) {
        // Interlaced rows arrive in four passes. With height 10 they are 0 and 8, then 4, then 2
        // and 6, then the odd rows, and each is stored at its final place.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < d.Height; y += kStep[pass])
                if (DGifGetLine(gif, raster + static_cast<size_t>(y) * d.Width, d.Width) != GIF_OK) return fail(raster, out);
    } else {
        for (int y = 0; y < d.Height; ++y)
            if (DGifGetLine(gif, raster + static_cast<size_t>(y) * d.Width, d.Width) != GIF_OK) return fail(raster, out);
    }
    const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : d.ColorMap;
    // Without a colour map the picture stays fully transparent.
    if (map) {
        // The image at its place on a transparent screen; an index outside the map is transparent black.
        for (int y = 0; y < d.Height; ++y) {
            const int sy = d.Top + y;
            // The image may reach beyond the screen on any side; pixels outside it are skipped
            // here and in the column test below.
            if (sy < 0 || sy >= sh) continue;
            for (int x = 0; x < d.Width; ++x) {
                const int sx = d.Left + x;
                if (sx < 0 || sx >= sw) continue;
                const int index = raster[static_cast<size_t>(y) * d.Width + x];
                uint8_t* p = out + (static_cast<size_t>(sy) * sw + sx) * 4;
                // transparent is -1 when no index was named and then matches nothing. A
                // transparent pixel keeps its map colour with alpha 0, until Bleed replaces it
                // next to an opaque one.
                if (index >= map->ColorCount || index == transparent) {
                    if (index >= map->ColorCount) p[0] = p[1] = p[2] = 0;
                    else p[0] = map->Colors[index].Red, p[1] = map->Colors[index].Green, p[2] = map->Colors[index].Blue;
                    p[3] = 0;
                    continue;
                }
                p[0] = map->Colors[index].Red;
                p[1] = map->Colors[index].Green;
                p[2] = map->Colors[index].Blue;
                p[3] = 255;
            }
        }
        // Only the image's own pixels can be opaque: the rest of a screen far larger than the image
        // (a few bytes can ask for 16384 x 16384) is not walked.
        if (bleed)
            Bleed(out, sw, sh, d.Left, d.Top, static_cast<int32_t>(std::min<int64_t>(int64_t{d.Left} + d.Width, sw)),
                  static_cast<int32_t>(std::min<int64_t>(int64_t{d.Top} + d.Height, sh)));
    }
    std::free(raster);
    GifClose(gif);
    if (width) *width = sw;
    if (height) *height = sh;
    return out;
}

bool ReadGIF_DecodeAsync(const uint8_t* source, int32_t length, ImageDecodeCallback callback, void* userData,
                         int32_t jobArgument, bool scale) {
    return Submit(DECODE_GIF, source, length, callback, userData, jobArgument, scale);
}

// JpegRun returns null here even on success, so the answer comes from ok. On failure the sizes may
// be left as they were.
bool ReadJPEG_GetSize(const uint8_t* source, int32_t length, int32_t* width, int32_t* height) {
    bool ok = false;
    JpegRun(source, length, width, height, false, false, &ok);
    return ok;
}

// Runs as a non-worker: an error past the header goes to Runtime_ReportError, while a bad header
// or cut data gives just null.
uint8_t* ReadJPEG(const uint8_t* source, int32_t length, int32_t* width, int32_t* height) {
    bool ok = false;
    int32_t w = -1, h = -1;
    uint8_t* pixels = JpegRun(source, length, &w, &h, true, false, &ok);
    if (!pixels) w = h = -1;
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
}

bool ReadJPEG_DecodeAsync(const uint8_t* source, int32_t length, ImageDecodeCallback callback, void* userData,
                          int32_t jobArgument, bool scale) {
    return Submit(DECODE_JPEG, source, length, callback, userData, jobArgument, scale);
}

// Looks at the first four bytes at most, so a match does not promise that the data decodes.
// Shorter input is refused before any byte is read.
int32_t Image_FormatOf(const uint8_t* b, int32_t length) {
    if (!b || length < 4) return IMAGE_FORMAT_NONE;
    if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return IMAGE_FORMAT_PNG;
    if (std::memcmp(b, "fioq", 4) == 0 || std::memcmp(b, "2zoq", 4) == 0) return IMAGE_FORMAT_QOI;
    if (std::memcmp(b, "GIF8", 4) == 0) return IMAGE_FORMAT_GIF;
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return IMAGE_FORMAT_JPEG;
    return IMAGE_FORMAT_NONE;
}

// True means the job was accepted or has run, not that the image was good; the callback learns
// that from its pixels.
bool Image_Decode(int32_t format, const uint8_t* source, int32_t length, ImageDecodeCallback callback, void* userData,
                  int32_t jobArgument, bool scale, bool onWorker) {
    DecodeKind kind;
    switch (format) {
        case IMAGE_FORMAT_PNG: kind = DECODE_PNG; break;
        case IMAGE_FORMAT_QOI: kind = DECODE_QOI; break;
        case IMAGE_FORMAT_GIF: kind = DECODE_GIF; break;
        case IMAGE_FORMAT_JPEG: kind = DECODE_JPEG; break;
        default: return false;
    }
    if (onWorker) return Submit(kind, source, length, callback, userData, jobArgument, scale);
    if (!source || length <= 0 || !callback) return false;
    // Runs the same job on the calling thread, so the callback has returned before this function
    // does, and source is free for other use afterwards.
    RunDecodeJob(new DecodeJob{kind, source, length, scale, callback, userData});
    return true;
}

// Averages each 2 x 2 block per channel, alpha included, rounding down: 10, 11, 11 and 11 give 43
// / 4 = 10. An odd last column or row is dropped, so 5 x 5 becomes 2 x 2.
void Image_Halve(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst) {
    const int32_t hw = width / 2, hh = height / 2;
    for (int32_t y = 0; y < hh; ++y)
        for (int32_t x = 0; x < hw; ++x) {
            const uint8_t* r0 = src + (static_cast<size_t>(2 * y) * width + 2 * x) * 4;
            const uint8_t* r1 = r0 + static_cast<size_t>(width) * 4;
            // dst may be src, as in ApplyScale. The four sums are finished before the pixel is
            // written, and the write position does not pass the pixels still to be read.
            uint8_t out[4];
            for (int32_t c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>((r0[c] + r0[4 + c] + r1[c] + r1[4 + c]) / 4);
            std::memcpy(dst + (static_cast<size_t>(y) * hw + x) * 4, out, 4);
        }
}
