/*
 * Plays one video at a time. A decode thread reads packets through FFmpeg, turns them into RGBA
 * pictures and float samples, and queues both; Tick and CopyFrame show the pictures that a clock
 * says are due, while the sound output pulls samples through FillOutput. The decode thread does
 * not touch the player's state: it queues reports, and Tick turns them into state changes, log
 * lines and events. Tick therefore has to run regularly, both for playback to start and for a
 * closed player to be released. The Video_ functions at the end act on the single g_player.
 */
#include "video/video_player.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/al_device.h"
#include "data/ds_map.h"
#include "data/async_requests.h"
#include "runtime/console.h"
#include "runtime/named_mutex.h"
#include "runtime/thread.h"
#include "runtime/timing.h"
#include "video/ffmpeg_library.h"
#include "video/yuv_to_rgba.h"

namespace {

constexpr int32_t kAsyncSubtypeVideo = 70;
// How many pictures are decoded ahead of the clock. Six at 1280 x 720 take about 22 MB (6 x
// 3,686,656 bytes). The limit is tested before a packet is read, not for each picture, so a
// decoder that gives back several at once can take the queue past it.
constexpr size_t kMaxPictures = 6;
constexpr int64_t kMaxAudioSeconds = 2;
// The scaler's flags. Accurate rounding keeps 4:2:0 and 4:2:2 pictures of an even height off its
// vectorised YUV-to-RGB shortcut, which converts whole runs of 8 or 16 pixels: into rows packed at
// the picture's width it left the last pixels of each row unwritten when the width was not a
// multiple of 8, and wrote up to 60 bytes past the last row.
constexpr int kScaleFlags = SWS_FAST_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND;
// Room after a picture's bytes all the same, should another build of the scaler write past a row.
constexpr size_t kPictureSlack = 256;

// Video_GetState hands these numbers out as they are. Their order counts too: tests for kStarting
// to kPaused take that whole range as an active player, and the values from kFinished up are the
// steps of closing.
enum VideoState : int32_t {
    kNeverOpened = 0,
    kStarting = 1,
    kPlaying = 2,
    kStopped = 4,
    kPaused = 5,
    kFinished = 6,
    kClosing = 7,
    kClosed = 8,
    kShutDown = 9,
};

// What the decode thread tells the main thread: playback started (or started again after a seek),
// playback failed, the player closed, or a line for the log.
enum class Report { Started, Failed, Closed, Log };

// One converted picture: its time in microseconds from the container's start, and its rows without
// padding between them, followed by kPictureSlack spare bytes.
struct Picture {
    int64_t ptsUs = 0;
    std::vector<uint8_t> rgba;
};

int64_t Now() { return Timer_GetMicros(); }

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Ffmpeg().av_strerror(code, text, sizeof text);
    return text;
}

// The mutex is never deleted: g_player is destroyed at program exit, and its Release still locks
// this one then.
CNamedMutex& VideoMutex() {
    static CNamedMutex* mutex = new CNamedMutex("VIDEOMutex");
    return *mutex;
}

void PostVideoEvent(const char* type) {
    const int32_t map = DsMap_CreateWithPairs(0);
    DsMap_AddStringLocked(map, "type", type);
    Async_PostMapEvent(map, kAsyncSubtypeVideo);
}

// The state, the clock and the public fields belong to the main thread; the decode thread only
// reads width and height, which are set before it starts. m_mutex, m_soundMutex and VIDEOMutex are
// taken one after the other and never nested, so there is no lock order to keep.
class CVideoPlayer final : public IAudioOutputClient {
public:
    ~CVideoPlayer() override { Release(); }

    // Opens the file and starts the decode thread; false (with one log line) when the file
    // cannot be played.
    bool Open(const char* path);
    // Stops the decode thread and frees the decoders, the output and the frame buffer.
    void Release();
    void Tick();

    bool CopyFrame(uint8_t* destination, int32_t width, int32_t height);
    void Pause();
    void Resume();
    // False when the input cannot seek (logged).
    bool SeekTo(double milliseconds);
    void SetVolume(double volume);
    // Gives 1.0 until a volume has reached an output. The value comes back as it was set, even
    // outside 0 to 1; only the gain is clamped.
    double Volume() const { return m_output && m_appliedVolume >= 0.0 ? m_appliedVolume : 1.0; }
    double PositionMs();
    bool WaitForDecoder(int32_t timeoutMs);

    void FillOutput(float* out, int32_t frames) override;
    void OutputLost() override { m_outputLost = true; }
    // Queues a report for the next Tick (the decode thread's way of telling the main thread).
    void PostReport(Report report, const std::string& message = {});

    int32_t state = kNeverOpened;
    bool loop = false;
    int64_t durationUs = 0;
    // Video_Open puts these values back before each opening, and a file with sound only keeps
    // them.
    int32_t width = 1280, height = 720;
    double requestedVolume = 1.0;

private:
    static int64_t DecodeThread(ThreadRecord* record);
    void DecodeLoop();
    // One packet (null: drain) through its decoder; false on a decoding error.
    bool Decode(AVCodecContext* decoder, const AVPacket* packet, bool video);
    bool QueuePicture(const AVFrame* frame);
    void QueueSound(const AVFrame* frame);
    void StopThread();
    // Moves the newest picture due into the frame buffer.
    void PresentDue();
    int64_t ClockUs();
    void ClockSet(int64_t positionUs, bool running);
    void ApplyVolume(double volume);

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    int m_videoStream = -1, m_audioStream = -1;
    int64_t m_startUs = 0;  // the container's start time: presentation times count from it
    bool m_seekable = false;
    SwsContext* m_sws = nullptr;
    SwrContext* m_swr = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;

    ThreadRecord m_thread;
    bool m_threadStarted = false;

    // Shared with the decode thread, under m_mutex.
    std::mutex m_mutex;
    // Signals both ways: the decode thread sleeps on it for room, a seek or a stop, and
    // WaitForDecoder sleeps on it for results. Hence notify_all everywhere.
    std::condition_variable m_wake;
    std::deque<Picture> m_pictures;
    std::vector<std::vector<uint8_t>> m_spare;  // picture blocks shown and given back, reused
    std::vector<std::pair<Report, std::string>> m_reports;
    bool m_stop = false;
    // Set once the input is drained, and also after a failure; a seek clears it.
    bool m_eof = false;
    // Keeps Started to one report for each opening or seek.
    bool m_startReported = false;
    int64_t m_seekRequestUs = -1;  // a seek waiting for the decode thread
    int64_t m_dropBeforeUs = 0;    // pictures and sound before this time are skipped after a seek
    int64_t m_endUs = 0;           // end of the last picture or sound decoded
    int64_t m_frameUs = 33333;

    // Sound: interleaved floats of the output's format, under m_soundMutex.
    std::mutex m_soundMutex;
    std::deque<float> m_sound;
    // Null when the video plays without sound.
    std::unique_ptr<IAudioOutput> m_output;
    AudioOutputFormat m_outputFormat;
    std::atomic<bool> m_outputLost{false};
    // While false, FillOutput gives silence and leaves the queued sound where it is, so a pause
    // loses none.
    std::atomic<bool> m_soundRunning{false};
    std::atomic<float> m_gain{1.0f};
    // Below zero: nothing applied yet, so the next Tick with an output applies requestedVolume.
    double m_appliedVolume = -1.0;

    // The presentation clock (main thread).
    int64_t m_clockBaseUs = 0;
    // Timer value at the last ClockSet; it counts only while the clock runs.
    int64_t m_clockStartedAt = 0;
    bool m_clockRunning = false;

    // The current picture, under "VIDEOMutex".
    std::vector<uint8_t> m_frameBuffer;
    bool m_haveFrame = false;
};

std::unique_ptr<CVideoPlayer> g_player;

// A false return leaves in the members whatever was made so far; Video_Open then destroys the
// player, and Release frees it. The FFmpeg pointers must be null on entry, as they are in a new
// player and after Release.
bool CVideoPlayer::Open(const char* path) {
    std::string failure;
    if (!Ffmpeg_Load(&failure)) {
        g_DebugConsole->Output("Error opening video %s: cannot load FFmpeg: %s\n", path, failure.c_str());
        return false;
    }
    const FfmpegFunctions& av = Ffmpeg();
    // Errors reach the log through the player's own lines, not FFmpeg's.
    av.av_log_set_level(AV_LOG_QUIET);
    requestedVolume = 1.0;
    m_appliedVolume = -1.0;
    m_stop = m_eof = m_startReported = false;
    m_seekRequestUs = -1;
    m_dropBeforeUs = m_endUs = 0;
    m_frameUs = 33333;
    m_outputLost = false;
    int rc = av.avformat_open_input(&m_format, path, nullptr, nullptr);
    if (rc < 0) {
        g_DebugConsole->Output("Error opening video %s: %s\n", path, AvError(rc).c_str());
        return false;
    }
    rc = av.avformat_find_stream_info(m_format, nullptr);
    if (rc < 0) {
        g_DebugConsole->Output("Error reading video %s: %s\n", path, AvError(rc).c_str());
        return false;
    }
    m_videoStream = av.av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_audioStream = av.av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_videoStream < 0 && m_audioStream < 0) {
        g_DebugConsole->Output("Error reading video %s: no picture or sound stream\n", path);
        return false;
    }
    // A failure may leave a context in *out, which the caller or Release frees.
    auto openDecoder = [&](int index, AVCodecContext** out) -> bool {
        const AVStream* stream = m_format->streams[index];
        const AVCodec* codec = av.avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) return false;
        *out = av.avcodec_alloc_context3(codec);
        if (!*out || av.avcodec_parameters_to_context(*out, stream->codecpar) < 0) return false;
        (*out)->thread_count = 1;
        return av.avcodec_open2(*out, codec, nullptr) >= 0;
    };
    if (m_videoStream >= 0) {
        const AVCodecParameters* par = m_format->streams[m_videoStream]->codecpar;
        if (par->width <= 0 || par->height <= 0 || par->width > VIDEO_MAX_SIDE || par->height > VIDEO_MAX_SIDE) {
            g_DebugConsole->Output("Error opening video %s: picture size %d x %d is outside 1-%d\n", path, par->width,
                                   par->height, VIDEO_MAX_SIDE);
            return false;
        }
        if (!openDecoder(m_videoStream, &m_video)) {
            g_DebugConsole->Output("Error opening video %s: no decoder for its pictures\n", path);
            return false;
        }
        width = par->width;
        height = par->height;
        const AVRational rate = av.av_guess_frame_rate(m_format, m_format->streams[m_videoStream], nullptr);
        // One picture's length in microseconds: 25/1 gives 1000000 x 1 / 25 = 40000. Without a
        // known rate the 33333 set above stays, about 30 pictures a second.
        if (rate.num > 0 && rate.den > 0) m_frameUs = av.av_rescale(1000000, rate.den, rate.num);
    }
    if (m_audioStream >= 0 && !openDecoder(m_audioStream, &m_audio)) {
        // Pictures without their sound are still worth showing.
        av.avcodec_free_context(&m_audio);
        m_audioStream = -1;
    }
    m_startUs = m_format->start_time != AV_NOPTS_VALUE ? m_format->start_time : 0;
    // Seeking needs an input with byte access that can be repositioned; some formats have no pb at
    // all.
    m_seekable = m_format->pb && (m_format->pb->seekable & AVIO_SEEKABLE_NORMAL) &&
                 !(m_format->ctx_flags & AVFMTCTX_UNSEEKABLE);
    // 0 stands for an unknown length, and the code that clamps to the duration tests for it first.
    durationUs = m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0 ? m_format->duration : 0;

    if (m_audio) {
        const char* error = nullptr;
        IAudioOutput* output = alcGetOutputOpener()(this, &error);
        if (output) {
            m_output.reset(output);
            m_outputFormat = output->Format();
            AVChannelLayout layout;
            av.av_channel_layout_default(&layout, m_outputFormat.channels);
            // The resampler brings the decoder's sample format, rate and channels to interleaved
            // floats at the output's rate and channel count, which is what FillOutput hands over.
            rc = av.swr_alloc_set_opts2(&m_swr, &layout, AV_SAMPLE_FMT_FLT, m_outputFormat.frequency,
                                        &m_audio->ch_layout, m_audio->sample_fmt, m_audio->sample_rate, 0, nullptr);
            av.av_channel_layout_uninit(&layout);
            if (rc < 0 || av.swr_init(m_swr) < 0) {
                g_DebugConsole->Output("Video sound cannot be converted for the output; playing without sound\n");
                m_output.reset();
                av.swr_free(&m_swr);
            }
        } else {
            g_DebugConsole->Output("No sound output for the video (%s); playing without sound\n",
                                   error ? error : "no device");
        }
        // With the stream index at -1 no packet matches the sound stream, so the decode loop
        // passes its packets by.
        if (!m_output) {
            av.avcodec_free_context(&m_audio);
            m_audioStream = -1;
        }
    }

    m_frame = av.av_frame_alloc();
    m_packet = av.av_packet_alloc();
    if (!m_frame || !m_packet) return false;
    // The output may start asking for samples at once. It gets silence until the clock runs,
    // because m_soundRunning is still false.
    if (m_output) {
        m_gain = 1.0f;
        m_output->Start();
    }
    if (!Thread_Start(&m_thread, DecodeThread, this, "Video decode", 1)) {
        g_DebugConsole->Output("Error opening video %s: the decode thread could not start\n", path);
        return false;
    }
    m_threadStarted = true;
    // The clock stands at 0 until Tick sees the Started report, so the time spent on opening and
    // first decoding does not count as playback.
    ClockSet(0, false);
    state = kStarting;
    return true;
}

void CVideoPlayer::StopThread() {
    if (!m_threadStarted) return;
    {
        // Setting the flag under the mutex keeps the decode thread from missing the wake-up
        // between testing its condition and going to sleep.
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    Thread_Stop(&m_thread);
    m_threadStarted = false;
}

// The order matters: the decode thread uses the decoders, the resampler and the queues, and the
// output calls back into this object, so both end before anything is freed. A second call finds
// null pointers and empty queues and does no harm, which the destructor relies on after Tick has
// released the player.
void CVideoPlayer::Release() {
    StopThread();
    m_soundRunning = false;
    m_output.reset();  // stops the device: no callback runs after this
    // Nothing of FFmpeg's is made before its libraries have loaded.
    if (Ffmpeg_Loaded()) {
        const FfmpegFunctions& av = Ffmpeg();
        av.sws_freeContext(m_sws);
        // sws_freeContext takes the pointer by value, unlike the calls below, which set theirs to
        // null themselves.
        m_sws = nullptr;
        av.swr_free(&m_swr);
        av.avcodec_free_context(&m_video);
        av.avcodec_free_context(&m_audio);
        av.avformat_close_input(&m_format);
        av.av_frame_free(&m_frame);
        av.av_packet_free(&m_packet);
    }
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_pictures.clear();
        m_reports.clear();
        m_spare.clear();
    }
    {
        std::lock_guard<std::mutex> hold(m_soundMutex);
        m_sound.clear();
    }
    CNamedMutexLock hold(VideoMutex());
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(m_frameBuffer);
    m_haveFrame = false;
}

int64_t CVideoPlayer::DecodeThread(ThreadRecord* record) {
    static_cast<CVideoPlayer*>(record->userData)->DecodeLoop();
    return 0;
}

void CVideoPlayer::PostReport(Report report, const std::string& message) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_reports.emplace_back(report, message);
    m_wake.notify_all();
}

// Each round waits until there is something to do, then serves a stop first, a seek second, and
// otherwise reads one packet. The mutex is held only for the shared fields, not while reading or
// decoding, so the main thread does not wait for the file.
void CVideoPlayer::DecodeLoop() {
    const FfmpegFunctions& av = Ffmpeg();
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(m_mutex);
            // With the queue full or the input at its end the thread sleeps, but a seek still
            // wakes it; this is how a clip that has been read to its end can loop.
            m_wake.wait(hold, [&] {
                return m_stop || m_seekRequestUs >= 0 || (!m_eof && m_pictures.size() < kMaxPictures);
            });
            if (m_stop) return;
            if (m_seekRequestUs >= 0) {
                // Taking the request, emptying the queue and clearing m_eof happen under one lock,
                // so Tick cannot see the old end of input with the request already gone. A newer
                // seek that arrives during the work below is picked up by the next round.
                const int64_t target = m_seekRequestUs;
                m_seekRequestUs = -1;
                m_pictures.clear();
                m_eof = false;
                m_startReported = false;
                m_dropBeforeUs = target;
                hold.unlock();
                {
                    std::lock_guard<std::mutex> sound(m_soundMutex);
                    m_sound.clear();
                }
                // Queued times count from the container's start, so m_startUs is added back here.
                // The range ends at the target: the input lands on or before it, and the decoded
                // pictures in between are dropped through m_dropBeforeUs.
                const int rc = av.avformat_seek_file(m_format, -1, INT64_MIN, target + m_startUs, target + m_startUs,
                                                     AVSEEK_FLAG_BACKWARD);
                if (rc < 0) {
                    char line[64];
                    std::snprintf(line, sizeof line, "Error seeking video 0x%x\n", static_cast<unsigned>(rc));
                    PostReport(Report::Log, line);  // playback goes on from wherever the input stands
                }
                // The decoders still hold data from the old position, and one that was drained at
                // the end of the input takes no packets until it is flushed.
                if (m_video) av.avcodec_flush_buffers(m_video);
                if (m_audio) av.avcodec_flush_buffers(m_audio);
                continue;
            }
        }
        const int rc = av.av_read_frame(m_format, m_packet);
        bool ok = true;
        if (rc == AVERROR_EOF) {
            // Null packets make the decoders give up the frames they still hold back; without this
            // the last pictures would be lost.
            if (m_video) ok = Decode(m_video, nullptr, true);
            if (ok && m_audio) ok = Decode(m_audio, nullptr, false);
            std::lock_guard<std::mutex> hold(m_mutex);
            m_eof = true;
            // No picture was queued since the opening or the last seek, as with a file that has
            // only sound, so Started is reported here. Without it the state would stay at
            // kStarting.
            if (!m_startReported && ok) {
                m_startReported = true;
                m_reports.emplace_back(Report::Started, std::string());
            }
            m_wake.notify_all();
        } else if (rc < 0) {
            PostReport(Report::Failed, "Error reading video: " + AvError(rc));
            ok = false;
        } else {
            if (m_packet->stream_index == m_videoStream)
                ok = Decode(m_video, m_packet, true);
            else if (m_packet->stream_index == m_audioStream)
                ok = Decode(m_audio, m_packet, false);
            av.av_packet_unref(m_packet);
        }
        if (!ok) {
            // The main thread ends playback; wait for the stop.
            std::unique_lock<std::mutex> hold(m_mutex);
            // Lets WaitForDecoder return, as nothing more will be decoded. From here the thread
            // answers only to a stop, not to a seek.
            m_eof = true;
            m_wake.wait(hold, [&] { return m_stop; });
            return;
        }
    }
}

// Sends one packet, then takes frames until the decoder wants more input or has none left. Since
// it is emptied each time, the next packet finds room. Both callers pass m_frame's content on
// before it is unreferenced for the next frame.
bool CVideoPlayer::Decode(AVCodecContext* decoder, const AVPacket* packet, bool video) {
    const FfmpegFunctions& av = Ffmpeg();
    int rc = av.avcodec_send_packet(decoder, packet);
    if (rc < 0 && rc != AVERROR_EOF && rc != AVERROR(EAGAIN)) {
        PostReport(Report::Failed, "Error decoding video: " + AvError(rc));
        return false;
    }
    for (;;) {
        rc = av.avcodec_receive_frame(decoder, m_frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            PostReport(Report::Failed, "Error decoding video: " + AvError(rc));
            return false;
        }
        bool ok = true;
        if (video)
            ok = QueuePicture(m_frame);
        else
            QueueSound(m_frame);
        av.av_frame_unref(m_frame);
        if (!ok) return false;
    }
}

bool CVideoPlayer::QueuePicture(const AVFrame* frame) {
    // Picture blocks, the frame buffer and the size given to callers all rest on one width and
    // height, so a change in mid-stream ends playback.
    if (frame->width != width || frame->height != height) {
        PostReport(Report::Failed, "Error decoding video: the picture size changed");
        return false;
    }
    const FfmpegFunctions& av = Ffmpeg();
    const AVRational base = m_format->streams[m_videoStream]->time_base;
    const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    // The stream's time base is turned into microseconds from the container's start: 90000 in
    // units of 1/90000 is 1000000, and with a start time of 500000 the picture is due at 500000.
    // One without a timestamp goes where the latest decoded picture or sound ended.
    const int64_t ptsUs =
        ts == AV_NOPTS_VALUE ? m_endUs : av.av_rescale_q(ts, base, AVRational{1, 1000000}) - m_startUs;
    const int64_t endUs = ptsUs + m_frameUs;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_endUs = std::max(m_endUs, endUs);
        // After a seek, pictures that end before the target are not shown.
        if (endUs <= m_dropBeforeUs) return true;
    }
    Picture picture;
    picture.ptsUs = ptsUs;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // A reused block already has the right size, so the resize below neither allocates nor
        // clears it.
        if (!m_spare.empty()) {
            picture.rgba.swap(m_spare.back());
            m_spare.pop_back();
        }
    }
    picture.rgba.resize(Video_PictureBlockBytes(width, height));
    if (!Video_ConvertPicture(&m_sws, frame, picture.rgba.data())) {
        PostReport(Report::Failed, "Error decoding video: its pictures cannot be converted");
        return false;
    }

    std::lock_guard<std::mutex> hold(m_mutex);
    // The picture belongs to the position before the seek. Queuing it would show a stale picture
    // and report Started too early; it is no error, so the loop goes on.
    if (m_seekRequestUs >= 0 || m_stop) return true;  // a seek or stop came in while converting
    m_pictures.push_back(std::move(picture));
    if (!m_startReported) {
        m_startReported = true;
        m_reports.emplace_back(Report::Started, std::string());
    }
    m_wake.notify_all();
    return true;
}

// Converts one decoded frame to the output's format and appends it to m_sound. It has no failure
// result: sound that cannot be converted is left out and the pictures go on.
void CVideoPlayer::QueueSound(const AVFrame* frame) {
    if (!m_swr) return;
    const FfmpegFunctions& av = Ffmpeg();
    const AVRational base = m_format->streams[m_audioStream]->time_base;
    const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    // -1 marks sound without a timestamp, which is queued without the test against the seek
    // target.
    int64_t startUs = ts == AV_NOPTS_VALUE ? -1 : av.av_rescale_q(ts, base, AVRational{1, 1000000}) - m_startUs;
    // 1024 samples at 48000 a second last 21333 microseconds.
    const int64_t lengthUs =
        frame->sample_rate > 0 ? static_cast<int64_t>(frame->nb_samples) * 1000000 / frame->sample_rate : 0;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (startUs >= 0) m_endUs = std::max(m_endUs, startUs + lengthUs);
        if (startUs >= 0 && startUs + lengthUs <= m_dropBeforeUs) return;
    }
    const int channels = m_outputFormat.channels;
    // An upper bound that includes samples the resampler still holds; the count really made comes
    // from swr_convert. Both count samples per channel, so 1024 made in stereo are 2048 floats.
    const int capacity = av.swr_get_out_samples(m_swr, frame->nb_samples);
    if (capacity <= 0) return;
    std::vector<float> out(static_cast<size_t>(capacity) * static_cast<size_t>(channels));
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const int made =
        av.swr_convert(m_swr, planes, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (made <= 0) return;
    std::lock_guard<std::mutex> hold(m_soundMutex);
    m_sound.insert(m_sound.end(), out.begin(), out.begin() + static_cast<ptrdiff_t>(made) * channels);
    // Sound nobody takes (a stalled device) is dropped from the front rather than kept forever.
    const size_t limit = static_cast<size_t>(m_outputFormat.frequency) * channels * kMaxAudioSeconds;
    // Two seconds of stereo at 48000 are 192000 floats. Queue and limit are both whole multiples
    // of the channel count, so the cut falls between samples and the channels stay in their
    // places.
    if (m_sound.size() > limit) m_sound.erase(m_sound.begin(), m_sound.begin() + (m_sound.size() - limit));
}

// Called by the output for its next frames. Whatever the queue cannot supply is filled with
// silence, so the whole of out is written on every call.
void CVideoPlayer::FillOutput(float* out, int32_t frames) {
    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(std::max(1, m_outputFormat.channels));
    size_t taken = 0;
    if (m_soundRunning) {
        const float gain = m_gain;
        std::lock_guard<std::mutex> hold(m_soundMutex);
        taken = std::min(count, m_sound.size());
        for (size_t i = 0; i < taken; ++i) out[i] = m_sound[i] * gain;
        m_sound.erase(m_sound.begin(), m_sound.begin() + static_cast<ptrdiff_t>(taken));
    }
    std::fill(out + taken, out + count, 0.0f);
}

int64_t CVideoPlayer::ClockUs() {
    // With a base of 2000000 and 250000 microseconds since the start, a running clock reads
    // 2250000; a stopped one stays at 2000000.
    return m_clockRunning ? m_clockBaseUs + (Now() - m_clockStartedAt) : m_clockBaseUs;
}

void CVideoPlayer::ClockSet(int64_t positionUs, bool running) {
    m_clockBaseUs = positionUs;
    m_clockStartedAt = Now();
    m_clockRunning = running;
    // Sound follows the clock: each start, pause and seek switches both in one place.
    m_soundRunning = running;
}

double CVideoPlayer::PositionMs() {
    int64_t us = ClockUs();
    // The clock runs on past the end until Tick notices, so the position given out is held to the
    // duration when that is known.
    if (durationUs > 0) us = std::min(us, durationUs);
    return static_cast<double>(std::max<int64_t>(0, us)) / 1000.0;
}

// Runs from Tick and again from CopyFrame, so that a draw gets the picture due at that moment and
// not the one due at the last Tick.
void CVideoPlayer::PresentDue() {
    const int64_t now = ClockUs();
    Picture due;
    bool found = false;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // With the clock at 100000 and pictures at 40000, 80000 and 120000, the second is shown,
        // the first is skipped and the third stays queued.
        while (!m_pictures.empty() && m_pictures.front().ptsUs <= now) {
            due = std::move(m_pictures.front());
            m_pictures.pop_front();
            found = true;
        }
        if (found) m_wake.notify_all();
    }
    if (!found) return;
    {
        CNamedMutexLock hold(VideoMutex());
        m_frameBuffer.swap(due.rgba);
        m_haveFrame = true;
    }
    std::lock_guard<std::mutex> hold(m_mutex);
    // After the swap due holds the block shown before, which goes back for reuse; for the first
    // picture it is empty. Two spares at most are kept.
    if (m_spare.size() < 2 && !due.rgba.empty()) m_spare.push_back(std::move(due.rgba));
}

// Copies the current picture's bytes without scaling. The rows are packed at the picture's own
// width, so the destination looks right only with that same width.
bool CVideoPlayer::CopyFrame(uint8_t* destination, int32_t w, int32_t h) {
    if (state >= kStarting && state <= kPaused) PresentDue();
    CNamedMutexLock hold(VideoMutex());
    if (!m_haveFrame || !destination || w <= 0 || h <= 0) return false;
    const uint64_t wanted = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u;
    // The spare bytes at the block's end are not picture data. The smaller of both sizes is
    // copied, so neither the destination of w x h x 4 bytes nor the frame buffer is overrun.
    const size_t pictureBytes = m_frameBuffer.size() > kPictureSlack ? m_frameBuffer.size() - kPictureSlack : 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(wanted, pictureBytes));
    std::memcpy(destination, m_frameBuffer.data(), n);
    return true;
}

// Pausing during kStarting works as well: Tick then ignores the Started report, and only Resume
// sets the clock going.
void CVideoPlayer::Pause() {
    if (state != kPlaying && state != kStarting) return;
    // The position is read while the clock still runs, then frozen at that value.
    ClockSet(ClockUs(), false);
    state = kPaused;
}

void CVideoPlayer::Resume() {
    if (state != kPlaying && state != kPaused && state != kStopped) return;
    ClockSet(ClockUs(), true);
    state = kPlaying;
    PostVideoEvent("video_start");
}

// Only places the request; the decode thread does the seeking. Tick uses it for looping too, and
// ends the clip when it returns false.
bool CVideoPlayer::SeekTo(double milliseconds) {
    if (state < kStarting || state > kPaused) return false;
    if (!m_seekable) {
        g_DebugConsole->Output("Error seeking video (No capability)\n");
        return false;
    }
    // Negative and non-finite times become 0; 1.5 ms becomes 1500 microseconds.
    int64_t target = std::isfinite(milliseconds) ? static_cast<int64_t>(std::max(0.0, milliseconds) * 1000.0) : 0;
    if (durationUs > 0) target = std::min(target, durationUs);
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_seekRequestUs = target;
        // A Started report from before this seek would set the clock going before the first
        // picture at the target is decoded.
        m_reports.erase(std::remove_if(m_reports.begin(), m_reports.end(),
                                       [](const auto& r) { return r.first == Report::Started; }),
                        m_reports.end());
    }
    m_wake.notify_all();
    // The clock waits at the target until the decode thread has the first picture there.
    ClockSet(target, false);
    state = kStarting;
    return true;
}

void CVideoPlayer::ApplyVolume(double volume) {
    m_appliedVolume = volume;
    m_gain = static_cast<float>(std::clamp(volume, 0.0, 1.0));
}

void CVideoPlayer::SetVolume(double volume) {
    // Without an output only requestedVolume is kept, and nothing is applied.
    if (volume == m_appliedVolume) return;
    requestedVolume = volume;
    if (m_output) ApplyVolume(volume);
}

// Waits until the decoder has nothing more to offer for the current clock time: the input has
// ended, a report is waiting, the queue is full, or its last picture lies in the future. An
// untaken seek holds it back, since the queue still has the old position's pictures. False means
// the time ran out.
bool CVideoPlayer::WaitForDecoder(int32_t timeoutMs) {
    if (state < kStarting || state > kPaused) return true;  // nothing is decoding
    const int64_t now = ClockUs();
    std::unique_lock<std::mutex> hold(m_mutex);
    return m_wake.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        if (m_seekRequestUs >= 0) return false;
        return m_eof || !m_reports.empty() || m_pictures.size() >= kMaxPictures ||
               (!m_pictures.empty() && m_pictures.back().ptsUs > now);
    });
}

// Takes the steps in a fixed order: reports, then the picture due, then the test for the end, then
// closing. A failure reported in this call therefore starts the closing in the same call.
void CVideoPlayer::Tick() {
    if (requestedVolume != m_appliedVolume && m_output) ApplyVolume(requestedVolume);

    std::vector<std::pair<Report, std::string>> reports;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The reports are taken out first and handled without the lock, so logging and posting
        // events do not hold up the decode thread.
        reports.swap(m_reports);
    }
    for (const auto& [report, message] : reports) {
        switch (report) {
            case Report::Started:
                // A player paused or closed in the meantime stays as it is.
                if (state == kStarting) {
                    state = kPlaying;
                    // The base is 0 after opening or the target after a seek, so playback starts
                    // there however long decoding took.
                    ClockSet(m_clockBaseUs, true);
                    PostVideoEvent("video_start");
                }
                break;
            case Report::Failed:
                g_DebugConsole->Output("%s\n", message.c_str());
                if (state >= kStarting && state <= kPaused) state = kFinished;
                break;
            case Report::Closed:
                if (state == kClosing) state = kClosed;
                break;
            case Report::Log:
                g_DebugConsole->Output("%s", message.c_str());
                break;
        }
    }
    if (m_outputLost.exchange(false)) g_DebugConsole->Output("Video sound output lost; playing without sound\n");

    if (state >= kStarting && state <= kPaused) PresentDue();
    if (state == kPlaying) {
        bool ended = false;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            // Without any decoded stream the container's duration times the clip.
            const int64_t endUs = m_endUs > 0 ? m_endUs : durationUs;
            // An empty queue is not yet the end: a last picture at 9960000 with a length of 40000
            // stays up until the clock reaches 10000000.
            ended = m_eof && m_pictures.empty() && m_seekRequestUs < 0 && ClockUs() >= endUs;
        }
        if (ended) {
            // A loop goes back through kStarting, so each round posts video_start again. An input
            // that cannot seek plays once.
            if (!loop || !SeekTo(0)) state = kFinished;
        }
    }
    // Closing takes two Ticks. This one stops the decode thread and queues Closed; the next turns
    // that into kClosed, frees everything and posts video_end. The last picture can still be
    // copied in between.
    if (state == kFinished) {
        state = kClosing;
        m_soundRunning = false;
        StopThread();
        std::lock_guard<std::mutex> hold(m_mutex);
        m_reports.emplace_back(Report::Closed, std::string());
    } else if (state == kClosed) {
        state = kShutDown;
        Release();
        PostVideoEvent("video_end");
    }
}

}  // namespace

// The size of the block that Video_ConvertPicture's rgba must have: 1280 x 720 gives 3686400 bytes
// and 256 spare ones.
size_t Video_PictureBlockBytes(int32_t width, int32_t height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4 + kPictureSlack;
}

// Converts one frame to RGBA at its own size. The caller owns *cache, which may start as null, is
// replaced when size or format change and is left untouched for 8-bit 4:2:0.
bool Video_ConvertPicture(SwsContext** cache, const AVFrame* frame, uint8_t* rgba) {
    // A picture may be converted before any video was opened, so the libraries are loaded here
    // too.
    if (!Ffmpeg_Load(nullptr)) return false;
    const FfmpegFunctions& av = Ffmpeg();
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    // BT.601 with limited-range input (full-range JPEG formats keep their range), full-range RGB.
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                           format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
    // 8-bit 4:2:0, what nearly every clip decodes to, is converted here (vectorised); the scaler
    // takes every other format.
    if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
        const Yuv420View view = {{frame->data[0], frame->data[1], frame->data[2]},
                                 {frame->linesize[0], frame->linesize[1], frame->linesize[2]},
                                 frame->width,
                                 frame->height};
        Yuv420_ToRgba(view, fullRange, rgba);
        return true;
    }
    // The picture keeps its size; full chroma interpolation keeps saturated colours within 2 of the
    // integer BT.601 formula.
    *cache = av.sws_getCachedContext(*cache, frame->width, frame->height, format, frame->width, frame->height,
                                     AV_PIX_FMT_RGBA, kScaleFlags, nullptr, nullptr, nullptr);
    if (!*cache) return false;
    const int* matrix = av.sws_getCoefficients(SWS_CS_ITU601);
    // The zero leaves brightness alone, and 1 << 16 is 1.0 in 16.16 fixed point for contrast and
    // saturation.
    av.sws_setColorspaceDetails(*cache, matrix, fullRange ? 1 : 0, matrix, 1, 0, 1 << 16, 1 << 16);
    uint8_t* planes[4] = {rgba, nullptr, nullptr, nullptr};
    int strides[4] = {frame->width * 4, 0, 0, 0};
    av.sws_scale(*cache, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return true;
}

void Video_Open(const char* path) {
    // A player that is still closing also refuses a new file; one that has reached kShutDown is
    // used again.
    if (g_player && g_player->state != kShutDown) {
        g_DebugConsole->Output("Please close video player before attempting to play a new one\n");
        return;
    }
    if (!g_player) g_player = std::make_unique<CVideoPlayer>();
    g_player->durationUs = 0;
    g_player->loop = false;
    g_player->width = 1280;
    g_player->height = 720;
    // Destroying the player frees what a failed opening left behind and makes Video_GetOpenState
    // give -1.
    if (!g_player->Open(path ? path : "")) {
        g_DebugConsole->Output("Video player being freed\n");
        g_player.reset();
    }
}

void Video_Tick() {
    if (g_player) g_player->Tick();
}

bool Video_CopyFrame(uint8_t* destination, int32_t width, int32_t height) {
    return g_player && g_player->CopyFrame(destination, width, height);
}

int32_t Video_GetWidth() { return g_player ? g_player->width : 0; }
int32_t Video_GetHeight() { return g_player ? g_player->height : 0; }

// 0 means open, and stays so through the closing steps until Release has its turn in Tick.
int32_t Video_GetOpenState() { return !g_player || g_player->state == kShutDown ? -1 : 0; }

// Only marks the player as finished; the following Ticks stop it and post video_end.
void Video_Close() {
    if (g_player && g_player->state >= kStarting && g_player->state <= kPaused) g_player->state = kFinished;
}

void Video_Pause() {
    if (g_player) g_player->Pause();
}

void Video_Resume() {
    if (g_player) g_player->Resume();
}

void Video_SeekTo(double milliseconds) {
    if (g_player) g_player->SeekTo(milliseconds);
}

void Video_SetVolume(double volume) {
    if (g_player) g_player->SetVolume(volume);
}

void Video_SetLoop(bool loop) {
    if (g_player) g_player->loop = loop;
}

double Video_GetDuration() { return g_player ? static_cast<double>(g_player->durationUs) / 1000.0 : 0.0; }

double Video_GetPosition() {
    if (!g_player || g_player->state < kStarting || g_player->state == kShutDown) return 0.0;
    return g_player->PositionMs();
}

// Gives 0 for a player that is closing or shut down as well as for none at all.
double Video_GetStatus() {
    if (!g_player) return 0.0;
    switch (g_player->state) {
        case kStarting: return 1.0;
        case kPlaying: return 2.0;
        case kPaused: return 3.0;
        default: return 0.0;
    }
}

double Video_GetVolume() { return g_player ? g_player->Volume() : 1.0; }
bool Video_IsLooping() { return g_player && g_player->loop; }
int32_t Video_GetState() { return g_player ? g_player->state : kNeverOpened; }

// Ends playback at once through the destructor, without further Ticks and without a video_end
// event.
void Video_Shutdown() { g_player.reset(); }


bool Video_WaitForDecoder(int32_t timeoutMs) { return g_player && g_player->WaitForDecoder(timeoutMs); }

// Takes the same way as a real decoding failure: the next Tick logs the message and ends playback.
void Video_ReportDecodeFailureForTest(const char* message) {
    if (g_player) g_player->PostReport(Report::Failed, message ? message : "");
}
