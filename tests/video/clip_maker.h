// Test clips made with FFmpeg's own encoders: by default Matroska files of MPEG-4 Part 2 pictures,
// each picture one solid colour given as Y, U, V, and optionally a 440 Hz sine tone in 16-bit PCM.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace videotest {

struct Yuv {
    uint8_t y, u, v;
};

// The defaults make a clip of three seconds (90 pictures at 30 a second). The colours have no
// default and must not be empty, since Write takes the picture number modulo their count.
struct ClipSpec {
    int width = 64, height = 48;
    int fps = 30;
    int frames = 90;
    std::vector<Yuv> colours;  // picture i has colours[i % size]
    bool sound = false;
    double amplitude = 0.5;  // of the tone, full scale 1
    AVCodecID codec = AV_CODEC_ID_MPEG4;
    const char* container = "matroska";
    bool pattern = false;    // moving noise over the colour, for pictures that cost what real ones do
};

// RGB of a YUV colour by the integer BT.601 limited-range formula.
inline void ExpectedRgb(Yuv c, int rgb[3]) {
    // Red as Y, U, V = 81, 90, 240 gives C = 65, D = -38, E = 112. The sums shifted down are 255,
    // 0 and -1, and the clamp turns the -1 into 0. Adding 128 before the shift by 8 rounds to
    // nearest.
    const int C = c.y - 16, D = c.u - 128, E = c.v - 128;
    auto clamp = [](int x) { return std::clamp(x, 0, 255); };
    rgb[0] = clamp((298 * C + 409 * E + 128) >> 8);
    rgb[1] = clamp((298 * C - 100 * D - 208 * E + 128) >> 8);
    rgb[2] = clamp((298 * C + 516 * D + 128) >> 8);
}

// One object writes one clip: Write stores its contexts in the members without releasing earlier
// ones, and the destructor frees them.
class ClipWriter {
public:
    // Cleans up after every early return of Write too, when some of the contexts may still be
    // null. The file is closed first because freeing the format context does not close it.
    ~ClipWriter() {
        avcodec_free_context(&m_video);
        avcodec_free_context(&m_audio);
        if (m_out) {
            if (m_out->pb) avio_closep(&m_out->pb);
            avformat_free_context(m_out);
        }
    }

    bool Write(const std::string& path, const ClipSpec& spec) {
        if (avformat_alloc_output_context2(&m_out, nullptr, spec.container, path.c_str()) < 0) return false;
        const AVCodec* vcodec = avcodec_find_encoder(spec.codec);
        if (!vcodec) return false;
        AVStream* vs = avformat_new_stream(m_out, nullptr);
        m_video = avcodec_alloc_context3(vcodec);
        m_video->width = spec.width;
        m_video->height = spec.height;
        m_video->time_base = AVRational{1, spec.fps};
        m_video->framerate = AVRational{spec.fps, 1};
        m_video->pix_fmt = AV_PIX_FMT_YUV420P;
        // A key picture comes at least every 10 pictures, and without B-frames the packets leave
        // the encoder in display order.
        m_video->gop_size = 10;
        m_video->max_b_frames = 0;
        // Fixed quantiser 2 instead of a target bit rate, which keeps lossy colours close to those
        // asked for.
        m_video->flags |= AV_CODEC_FLAG_QSCALE;
        m_video->global_quality = FF_QP2LAMBDA * 2;
        // Must be set before the encoder opens: such containers keep the codec headers in the file
        // header, and the parameters copied after opening carry them there.
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER) m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_video, vcodec, nullptr) < 0) return false;
        avcodec_parameters_from_context(vs->codecpar, m_video);
        vs->time_base = m_video->time_base;
        AVStream* as = nullptr;
        if (spec.sound) {
            const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
            as = avformat_new_stream(m_out, nullptr);
            m_audio = avcodec_alloc_context3(acodec);
            m_audio->sample_fmt = AV_SAMPLE_FMT_S16;
            m_audio->sample_rate = 48000;
            av_channel_layout_default(&m_audio->ch_layout, 2);
            m_audio->time_base = AVRational{1, 48000};
            if (avcodec_open2(m_audio, acodec, nullptr) < 0) return false;
            avcodec_parameters_from_context(as->codecpar, m_audio);
            as->time_base = m_audio->time_base;
        }
        if (avio_open(&m_out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
        // Needs the parameters of both streams, and may replace their time bases with the
        // container's own.
        if (avformat_write_header(m_out, nullptr) < 0) return false;

        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = spec.width;
        frame->height = spec.height;
        av_frame_get_buffer(frame, 0);
        AVFrame* sound = av_frame_alloc();
        // At 30 pictures a second this is 1600 samples, so each picture is followed by the sound
        // of its own duration.
        const int samplesPerPicture = 48000 / spec.fps;
        if (spec.sound) {
            sound->format = AV_SAMPLE_FMT_S16;
            sound->sample_rate = 48000;
            av_channel_layout_default(&sound->ch_layout, 2);
            sound->nb_samples = samplesPerPicture;
            av_frame_get_buffer(sound, 0);
        }
        bool ok = true;
        int64_t sample = 0;
        for (int i = 0; i < spec.frames && ok; ++i) {
            const Yuv c = spec.colours[static_cast<size_t>(i) % spec.colours.size()];
            // The encoder may still hold a reference to the last picture. This may move the data
            // to a new buffer, so the row pointers are taken afterwards.
            av_frame_make_writable(frame);
            for (int y = 0; y < spec.height; ++y) {
                uint8_t* row = frame->data[0] + y * frame->linesize[0];
                std::fill_n(row, spec.width, c.y);
                // The product wraps at 32 bits and its top 4 bits remain, adding 0 to 15 to the
                // luma.
                if (spec.pattern)
                    for (int x = 0; x < spec.width; ++x)
                        row[x] = static_cast<uint8_t>(c.y + ((x * 7 + y * 13 + i * 5) * 2654435761u >> 28));
            }
            // Chroma is halved both ways in 4:2:0: a 64 x 48 picture has 32 x 24 samples in each
            // of these planes.
            for (int y = 0; y < spec.height / 2; ++y) {
                std::fill_n(frame->data[1] + y * frame->linesize[1], spec.width / 2, c.u);
                std::fill_n(frame->data[2] + y * frame->linesize[2], spec.width / 2, c.v);
            }
            frame->pts = i;
            frame->quality = m_video->global_quality;
            ok = Encode(m_video, frame, vs);
            if (spec.sound && ok) {
                av_frame_make_writable(sound);
                auto* s16 = reinterpret_cast<int16_t*>(sound->data[0]);
                // The sample count runs on across pictures, so the tone has no jump in phase
                // between blocks.
                for (int k = 0; k < samplesPerPicture; ++k, ++sample) {
                    const double v = spec.amplitude * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(sample) / 48000.0);
                    s16[2 * k] = s16[2 * k + 1] = static_cast<int16_t>(std::lround(v * 32767.0));
                }
                // The count has already passed this block, so its start lies one block back: 3200
                // - 1600 = 1600 for the second.
                sound->pts = sample - samplesPerPicture;
                ok = Encode(m_audio, sound, as);
            }
        }
        // A null frame drains what the encoder still holds, which must reach the file before the
        // trailer.
        ok = ok && Encode(m_video, nullptr, vs) && (!spec.sound || Encode(m_audio, nullptr, as));
        av_frame_free(&frame);
        av_frame_free(&sound);
        return ok && av_write_trailer(m_out) == 0;
    }

private:
    bool Encode(AVCodecContext* codec, const AVFrame* frame, AVStream* stream) {
        if (avcodec_send_frame(codec, frame) < 0) return false;
        AVPacket* packet = av_packet_alloc();
        int rc;
        while ((rc = avcodec_receive_packet(codec, packet)) == 0) {
            // The encoder counts in pictures or samples, the stream in the container's units: in
            // milliseconds, picture 1 at 30 a second becomes 33.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves it blank for the next round, and orders the
            // packets of both streams by time.
            if (av_interleaved_write_frame(m_out, packet) < 0) {
                av_packet_free(&packet);
                return false;
            }
        }
        av_packet_free(&packet);
        // Wanting more input and being fully drained are the two normal ways for the loop to end.
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
    }

    AVFormatContext* m_out = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
};

// The writer is destroyed on return, so the file is closed before the caller reads it.
inline bool MakeClip(const std::string& path, const ClipSpec& spec) {
    ClipWriter writer;
    return writer.Write(path, spec);
}

}  // namespace videotest
