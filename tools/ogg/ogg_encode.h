// Ogg Vorbis files made from generated samples with libvorbisenc: the decoder tests' tones and
// the stand-in game's music.
#pragma once

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace audiotest {

// Samples as Ogg Vorbis bytes: `sample(channel, frame)` in -1..1 for `frames` frames.
template <class Sample>
std::vector<uint8_t> EncodeOggSamples(int channels, int rate, int frames, float quality, Sample sample) {
    // Stays empty if the encoder refuses this mix of channels, rate and quality; a successful run
    // holds at least the header pages.
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) return out;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    ogg_packet header, comments, codes;
    // A decoder needs these three packets first and in this order. The flush below ends their page
    // early, so that audio starts on a fresh one.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codes);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codes);
    ogg_page page;
    // The page points into the stream's own storage, which later calls reuse, so its bytes are
    // copied at once.
    auto append = [&out](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    while (ogg_stream_flush(&os, &page)) append(page);
    const int chunk = 1024;
    // The `<=` gives one extra pass to end the stream: 2500 frames go in as 1024, 1024 and 452,
    // then n is 0 and done becomes 2501.
    for (int done = 0; done <= frames;) {
        const int n = std::min(chunk, frames - done);
        if (n <= 0) {
            // A count of zero marks the end of input, so the encoder releases its remaining
            // blocks.
            vorbis_analysis_wrote(&vd, 0);
            done = frames + 1;
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer[c][i] = sample(c, done + i);
            vorbis_analysis_wrote(&vd, n);
            done += n;
        }
        // One chunk may complete no block or several, so this drains whatever is ready.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) append(page);
            }
        }
    }
    while (ogg_stream_flush(&os, &page)) append(page);
    ogg_stream_clear(&os);
    // The block and the DSP state refer to vi, so it is cleared last.
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// `frames` frames of a sine tone per channel (channel c at 440 (c + 1) Hz), as Ogg Vorbis bytes.
inline std::vector<uint8_t> EncodeOgg(int channels, int rate, int frames) {
    // The frame index runs on across chunks, which keeps the phase continuous.
    return EncodeOggSamples(channels, rate, frames, 0.4f, [rate](int c, int frame) {
        return 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(c + 1) * static_cast<float>(frame) /
                               static_cast<float>(rate));
    });
}

}  // namespace audiotest
