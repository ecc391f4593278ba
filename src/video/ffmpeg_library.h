// FFmpeg's functions that the video player calls. The runner does not link FFmpeg: its libraries
// are opened the first time a video is opened (or a picture converted), so that a start-up does not
// map and relocate the whole media stack for games that never play a video. The player compiles
// against FFmpeg's headers (types, constants, inline helpers) and calls through this table:
// `const FfmpegFunctions& av = Ffmpeg(); av.avformat_open_input(...)`.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The functions by library, each library after the ones it needs.
#define ZANTHER_AVUTIL_FUNCTIONS(X)                                                                               \
    X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) \
    X(av_log_set_level) X(av_rescale) X(av_rescale_q) X(av_strerror)
#define ZANTHER_SWRESAMPLE_FUNCTIONS(X) \
    X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init)
#define ZANTHER_SWSCALE_FUNCTIONS(X) \
    X(sws_freeContext) X(sws_getCachedContext) X(sws_getCoefficients) X(sws_scale) X(sws_setColorspaceDetails)
#define ZANTHER_AVCODEC_FUNCTIONS(X)                                                                       \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(avcodec_alloc_context3) X(avcodec_find_decoder) \
    X(avcodec_flush_buffers) X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_to_context)       \
    X(avcodec_receive_frame) X(avcodec_send_packet)
#define ZANTHER_AVFORMAT_FUNCTIONS(X)                                                                  \
    X(av_find_best_stream) X(av_guess_frame_rate) X(av_read_frame) X(avformat_close_input)               \
    X(avformat_find_stream_info) X(avformat_open_input) X(avformat_seek_file)

struct FfmpegFunctions {
#define ZANTHER_FFMPEG_SLOT(name) decltype(&::name) name = nullptr;
    ZANTHER_AVUTIL_FUNCTIONS(ZANTHER_FFMPEG_SLOT)
    ZANTHER_SWRESAMPLE_FUNCTIONS(ZANTHER_FFMPEG_SLOT)
    ZANTHER_SWSCALE_FUNCTIONS(ZANTHER_FFMPEG_SLOT)
    ZANTHER_AVCODEC_FUNCTIONS(ZANTHER_FFMPEG_SLOT)
    ZANTHER_AVFORMAT_FUNCTIONS(ZANTHER_FFMPEG_SLOT)
#undef ZANTHER_FFMPEG_SLOT
};

// Opens the libraries and fills the table the first time (on any thread). False when a library or
// one of the functions is missing, with "<library path>: <the loader's reason>" in *failure; the
// libraries are not looked for again.
bool Ffmpeg_Load(std::string* failure);
// True once Ffmpeg_Load has succeeded.
bool Ffmpeg_Loaded();
// The table: its functions are there once Ffmpeg_Load has returned true.
const FfmpegFunctions& Ffmpeg();

// Test seam (a test cannot take a system library away): libavformat is opened from `path` (null:
// its own again) and the next Ffmpeg_Load opens every library anew. Only while no video is open.
void Ffmpeg_SetFormatLibraryPathForTest(const char* path);
