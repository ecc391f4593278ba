/*
 * Opens FFmpeg's five libraries at run time and fills one shared table of function pointers from
 * them. Ffmpeg_Load does this through an import list built on first use, and callers then fetch
 * the table with Ffmpeg(), whose pointers start out null, so a load has to succeed before the
 * first call through it.
 */
#include "video/ffmpeg_library.h"

#include "platform/dynamic_imports.h"

// The runtime files of the libraries (their SONAME names), found when the build is configured.
#if !defined(ZANTHER_LIBAVUTIL_PATH) || !defined(ZANTHER_LIBSWRESAMPLE_PATH) || !defined(ZANTHER_LIBSWSCALE_PATH) || \
    !defined(ZANTHER_LIBAVCODEC_PATH) || !defined(ZANTHER_LIBAVFORMAT_PATH)
#error "the build names the FFmpeg libraries' runtime files (ZANTHER_LIB*_PATH)"
#endif

namespace {

FfmpegFunctions g_functions;

// The index of libavformat in the list below.
constexpr size_t kFormatLibrary = 4;

CDynamicImports& Imports() {
// Pairs a function's name as text with the address of its slot, so the header's lists give both
// the struct's members and the names looked up.
#define ZANTHER_FFMPEG_SYMBOL(name) DynamicSymbol{#name, &g_functions.name},
    static CDynamicImports imports({
        {ZANTHER_LIBAVUTIL_PATH, {ZANTHER_AVUTIL_FUNCTIONS(ZANTHER_FFMPEG_SYMBOL)}},
        {ZANTHER_LIBSWRESAMPLE_PATH, {ZANTHER_SWRESAMPLE_FUNCTIONS(ZANTHER_FFMPEG_SYMBOL)}},
        {ZANTHER_LIBSWSCALE_PATH, {ZANTHER_SWSCALE_FUNCTIONS(ZANTHER_FFMPEG_SYMBOL)}},
        {ZANTHER_LIBAVCODEC_PATH, {ZANTHER_AVCODEC_FUNCTIONS(ZANTHER_FFMPEG_SYMBOL)}},
        {ZANTHER_LIBAVFORMAT_PATH, {ZANTHER_AVFORMAT_FUNCTIONS(ZANTHER_FFMPEG_SYMBOL)}},
    });
#undef ZANTHER_FFMPEG_SYMBOL
    return imports;
}

}  // namespace

bool Ffmpeg_Load(std::string* failure) { return Imports().Load(failure); }

bool Ffmpeg_Loaded() { return Imports().Loaded(); }

const FfmpegFunctions& Ffmpeg() { return g_functions; }

void Ffmpeg_SetFormatLibraryPathForTest(const char* path) { Imports().SetPathForTest(kFormatLibrary, path); }
