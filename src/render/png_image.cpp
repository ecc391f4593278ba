/*
 * Decodes a PNG held in memory with libpng's low-level reader. PngImage_Decode checks the
 * arguments and the signature, then hands one ReadState to ReadWithRecovery, which sets up the
 * conversions and reads the pixels. The callbacks reach that same state through libpng's I/O and
 * error pointers, so nothing is global. Errors raised by libpng or by the checks in the read go
 * through OnError, which keeps the text and jumps back. The caller's image receives size and
 * pixels only once the read has succeeded.
 */
#include "render/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Everything a read touches lives here, in the caller's frame, so that libpng's long jump back
// into ReadWithRecovery skips no C++ object with a destructor.
struct ReadState {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Never passes size: ReadFromMemory checks before it advances, so size - offset cannot wrap.
    size_t offset = 0;
    char message[256] = {};
    png_structp png = nullptr;
    png_infop info = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<uint8_t[]> pixels;
    std::vector<png_bytep> rows;
};

void OnError(png_structp png, png_const_charp message) {
    // Only the first message is kept. libpng does not allow an error handler to return, hence the
    // jump, which makes setjmp in ReadWithRecovery return 1.
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    if (state && state->message[0] == '\0')
        std::snprintf(state->message, sizeof state->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {
    // Damaged ancillary chunks are skipped; the image itself is still good.
}

void ReadFromMemory(png_structp png, png_bytep destination, size_t length) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    // Compares with what is left rather than adding to offset, which a huge length could overflow.
    // With size 100 and offset 90, a request for 20 exceeds the remaining 10 and fails.
    if (length > state->size - state->offset) png_error(png, "the data ends early");
    std::memcpy(destination, state->data + state->offset, length);
    state->offset += length;
}

// The whole libpng read. The only function with a jump target; it keeps no local objects,
// everything it fills is in *s. Allocation failures are reported through *s too.
bool ReadWithRecovery(ReadState* s) {
    if (setjmp(png_jmpbuf(s->png))) return false;

    png_set_read_fn(s->png, s, ReadFromMemory);
    png_set_user_limits(s->png, PNG_MAX_SIDE, PNG_MAX_SIDE);
    png_read_info(s->png, s->info);

    // The side limits alone admit 32768 x 32768, four times PNG_MAX_PIXELS, so the area needs its
    // own check.
    if (static_cast<int64_t>(png_get_image_width(s->png, s->info)) *
            static_cast<int64_t>(png_get_image_height(s->png, s->info)) >
        PNG_MAX_PIXELS)
        png_error(s->png, "the image is too large");

    const int colourType = png_get_color_type(s->png, s->info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s->png);
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(s->png, s->info) < 8)
        png_set_expand_gray_1_2_4_to_8(s->png);
    if (png_get_valid(s->png, s->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s->png);
    if (png_get_bit_depth(s->png, s->info) == 16) png_set_strip_16(s->png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s->png);
    // Supplies the fourth byte where neither an alpha channel nor transparency does; without it
    // rows would have three bytes per pixel and fail the stride check.
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(s->png, s->info, PNG_INFO_tRNS))
        png_set_filler(s->png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(s->png);
    // Must follow every conversion request: it updates info, so the row size read below is that of
    // the converted rows.
    png_read_update_info(s->png, s->info);

    s->width = static_cast<int32_t>(png_get_image_width(s->png, s->info));
    s->height = static_cast<int32_t>(png_get_image_height(s->png, s->info));
    const size_t stride = static_cast<size_t>(s->width) * 4;
    if (png_get_rowbytes(s->png, s->info) != stride) png_error(s->png, "unexpected row layout after conversion");

    s->pixels.reset(new (std::nothrow) uint8_t[stride * static_cast<size_t>(s->height)]);
    if (!s->pixels) png_error(s->png, "not enough memory for the image");
    // May throw std::bad_alloc, which PngImage_Decode catches.
    s->rows.resize(static_cast<size_t>(s->height));
    for (int32_t y = 0; y < s->height; ++y) s->rows[static_cast<size_t>(y)] = s->pixels.get() + stride * static_cast<size_t>(y);
    png_read_image(s->png, s->rows.data());
    return true;
}

bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

}  // namespace

bool PngImage_Decode(const uint8_t* data, size_t size, PngImage* image, std::string* error) {
    if (image) *image = PngImage{};
    if (!image) return Fail(error, "no image to decode into");
    if (!data || size == 0) return Fail(error, "no data");
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return Fail(error, "not a PNG image");

    ReadState state;
    state.data = data;
    state.size = size;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (!state.png) return Fail(error, "cannot start the PNG reader");
    state.info = png_create_info_struct(state.png);
    bool ok = false;
    if (!state.info) {
        std::snprintf(state.message, sizeof state.message, "cannot start the PNG reader");
    } else {
        try {
            ok = ReadWithRecovery(&state);
        } catch (const std::bad_alloc&) {
            std::snprintf(state.message, sizeof state.message, "not enough memory for the image");
            ok = false;
        }
    }
    // Runs after success and failure alike; the pixels belong to state, not to libpng, and outlive
    // this.
    png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
    if (!ok) return Fail(error, std::string("cannot decode the PNG image: ") + (state.message[0] ? state.message : "unknown error"));

    image->width = state.width;
    image->height = state.height;
    image->pixels = std::move(state.pixels);
    return true;
}
