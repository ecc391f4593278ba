#include "render/write_png.h"

#include <png.h>

#include <csetjmp>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/file_locations.h"
#include "platform/files.h"
#include "runtime/console.h"

namespace {

struct PngOutput {
    std::vector<uint8_t> bytes;
};

void WritePNG_FileCallback(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    out->bytes.insert(out->bytes.end(), data, data + length);
}

void WritePNG_Flush(png_structp) {}

// libpng's own messages go nowhere (each stage reports its own line); its errors jump back.
void Quiet(png_structp, png_const_charp) {}
[[noreturn]] void JumpBack(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// The encoding, each stage behind libpng's jump; the line of the failing stage in *failure.
bool Encode(PngOutput* out, const uint8_t* pixels, int32_t width, int32_t height, const char** failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpBack, Quiet);
    if (!png) {
        *failure = "[write_png_file] png_create_write_struct failed\n";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *failure = "[write_png_file] png_create_info_struct failed\n";
        return false;
    }
    // The rows are laid out before the jump point, so nothing the jump may skip owns memory.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int32_t r = 0; r < height; ++r) rows[static_cast<size_t>(r)] = const_cast<png_bytep>(pixels + stride * r);
    // Set before each stage; volatile so that it survives the jump back.
    const char* volatile stage = "[write_png_file] Error during init_io\n";
    if (setjmp(png_jmpbuf(png))) {
        *failure = stage;
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, WritePNG_FileCallback, WritePNG_Flush);
    stage = "[write_png_file] Error during writing header\n";
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = "[write_png_file] Error during writing bytes";
    png_write_image(png, rows.data());
    stage = "[write_png_file] Error during end of write";
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
    char path[LOADSAVE_MAX_PATH];
    if (LoadSave_SavePath(path, sizeof path, name) != 0 || !path[0]) return false;
    std::error_code ec;
    const std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    if (!pixels || width < 0 || height < 0) {
        g_DebugConsole->Output("[write_png_file] Error during writing header\n");
        return false;
    }
    PngOutput out;
    const char* failure = nullptr;
    if (!Encode(&out, pixels, width, height, &failure)) {
        g_DebugConsole->Output("%s", failure);
        return false;
    }
    std::string error;
    if (!Files_WriteWholeSafely(path, out.bytes.data(), out.bytes.size(), &error)) {
        g_DebugConsole->Output("[write_png_file] Error during end of write");
        return false;
    }
    return true;
}
