/*
 * Plays Ogg Vorbis sounds by decoding them piece by piece into two AL buffers per source. Sources
 * are dealt out over four service threads: source i belongs to thread i % 4 and is channel i / 4
 * there, so source 6 is channel 1 of thread 2. The public calls mostly leave command bits and
 * values in the channel under the thread's mutex; a service pass takes them, then opens, seeks,
 * refills or stops outside that lock. A channel's end comes back through its playing flag, which
 * Ogg_Update reads to release the voice. If a thread cannot start, its passes run from Ogg_Update
 * and Ogg_Poll instead.
 */
#include "audio/ogg_stream.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_core.h"
#include "audio/audio_core_internal.h"
#include "audio/audio_ogg.h"
#include "audio/sync_group.h"
#include "data/file_locations.h"
#include "runtime/console.h"
#include "runtime/named_mutex.h"
#include "runtime/thread.h"
#include "runtime/timing.h"

namespace {

constexpr int32_t kThreads = 4;
// Bytes aimed at per buffer. In 44100 Hz stereo this is 4096 frames, about 93 ms, so two queued
// buffers outlast several 16 ms service passes.
constexpr int32_t kHalfBytes = 16384;

// The order matters: Service treats values from CH_ONCE upward as running, and it computes CH_ONCE
// + loop, which gives CH_LOOPED (4) when loop is 1.
enum : uint32_t { CH_IDLE = 0, CH_OPENING = 1, CH_OPENED = 2, CH_ONCE = 3, CH_LOOPED = 4, CH_ENDED = 5 };
// Bits that can be combined in one command byte. CMD_SEEK together with CMD_START means "start at
// this offset"; alone it moves a channel that is already running.
enum : uint8_t { CMD_START = 1, CMD_LOOP = 2, CMD_START_PAUSED = 4, CMD_STOP = 8, CMD_SEEK = 16 };

using MarkerList = std::vector<std::pair<int64_t, int64_t>>;  // {frame in buffer, decoder position}

// One source's decoder, buffers and playback state. The decoder is used by the service pass alone,
// so it needs no lock; the command, the pending pointers, the markers and the playing flag are
// shared with callers and go through the thread's mutex.
struct SOggChannel {
    OggVorbis_File vf{};
    bool open = false;
    int32_t channels = 1;
    int32_t rate = 0;
    uint8_t pcm[2][kHalfBytes + 8192]{};
    ALuint buffers[2] = {0, 0};
    ALuint source = 0;
    int32_t sourceIndex = 0;
    cAudio_Sound* sound = nullptr;
    CNoise* voice = nullptr;
    // Lives in the channel because the decoder keeps a pointer to it for as long as it is open.
    OggMemoryReader reader;
    uint32_t state = CH_IDLE;
    uint8_t loop = 0;
    // In milliseconds, like seekTarget; seekSeconds is the caller's value before conversion.
    int32_t startOffset = 0;
    // Decoder position, in frames, where the next buffer begins; it becomes that buffer's first
    // marker.
    int64_t pcmPosition = 0;
    int64_t pcmTotal = 0;
    int64_t loopStart = 0;
    // Loop bounds are frames of the stream. An end of 0 stands for the end of the stream.
    int64_t loopEnd = 0;
    std::deque<std::pair<ALuint, MarkerList>> markers;  // one list per queued buffer
    // Set by Ogg_Play at once, before the worker has seen the start, and cleared when the sound
    // ends, stops or fails to open. Without the early set, Ogg_Update would release the voice
    // while its start was still waiting.
    uint8_t playing = 0;
    uint8_t command = 0;
    uint8_t startPaused = 0;
    // A pause asked for after the worker took the start but before the source played (guarded by
    // the thread's mutex): the worker pauses the source as soon as it plays.
    uint8_t pauseRequested = 0;
    // The sound and voice of a start not yet taken. Service moves them to sound and voice under
    // one lock, so Ogg_Update finds a sound in use in one place or the other.
    cAudio_Sound* pendingSound = nullptr;
    CNoise* pendingVoice = nullptr;
    int32_t listenerMask = 1;
    int32_t buffersPlayed = 0;
    int32_t seekTarget = 0;
    float seekSeconds = 0.0f;
    // The voice's loop bounds in seconds, kept until the decoder is open and its rate can turn
    // them into frames.
    double voiceLoopStart = 0.0;
    double voiceLoopEnd = 0.0;
};

struct COggChannelThread {
    int64_t lastService = 0;
    std::string errorText;
    uint8_t quit = 0;
    uint8_t created = 0;
    std::vector<SOggChannel*> channels;
    int32_t residue = 0;
    // The commands taken at the beginning of a pass, one per channel and in the same order; it
    // must stay as long as channels.
    std::vector<uint8_t> snapshot;
    CNamedMutex mutex{"OggMutex"};
    ThreadRecord record;
    bool workerRunning = false;

    // Gathers text for Ogg_Update to print, so a worker does not write to the console itself. It
    // takes the mutex, and its callers here have released it first. A message that would bring the
    // total above 2047 characters is dropped whole.
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        CNamedMutexLock hold(mutex);
        if (errorText.size() + std::strlen(line) <= 2047) errorText += line;
    }
};

COggChannelThread* s_threads[kThreads] = {};
int32_t s_channelTotal = 0;
bool s_polling = false;
bool s_threadStartFails = false;

// ---- decoder sources -----------------------------------------------------------------------------

// Opens the sound's data on the decoder; false with the reason in the thread's error text.
bool OpenSound(COggChannelThread* t, SOggChannel* c, cAudio_Sound* s) {
    if (s->streamed) {
        FILE* f = std::fopen(s->filePath.c_str(), "rb");
        if (!f) {
            t->Error("Could not open Ogg file %s\n", s->filePath.c_str());
            return false;
        }
        // A successful ov_open hands the FILE to the decoder, and ov_clear closes it. On failure
        // it still belongs to this function, hence the fclose below.
        const int r = ov_open(f, &c->vf, nullptr, 0);
        if (r < 0) {
            std::fclose(f);
            t->Error("ov_open returned %d -> %s\n", r, Ogg_ErrorName(r));
            return false;
        }
    } else {
        c->reader = OggMemoryReader{s->compressedData, s->compressedData ? s->compressedSize : 0, 0};
        const int r = ov_open_callbacks(&c->reader, &c->vf, nullptr, 0, Ogg_MemoryCallbacks());
        if (r < 0) {
            t->Error("ov_open_callbacks returned %d -> %s\n", r, Ogg_ErrorName(r));
            return false;
        }
    }
    vorbis_info* info = ov_info(&c->vf, -1);
    // Only mono and stereo streams become 16-bit buffers.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0) {
        t->Error("Ogg stream of %d channels cannot be played\n", info ? info->channels : 0);
        ov_clear(&c->vf);
        return false;
    }
    c->channels = info->channels;
    c->rate = static_cast<int32_t>(info->rate);
    c->open = true;
    return true;
}

// Takes all buffers off the source and drops their markers, so the list and the queue stay in
// step. AL refuses to detach buffers from a playing or paused source, so callers stop it first.
void ClearQueue(COggChannelThread* t, SOggChannel* c) {
    ALint queued = 0;
    alGetSourcei(c->source, AL_BUFFERS_QUEUED, &queued);
    alSourcei(c->source, AL_BUFFER, 0);
    (void)queued;
    CNamedMutexLock hold(t->mutex);
    c->markers.clear();
}

// Returns a channel to idle, with the decoder closed and the queue empty. It leaves the playing
// flag to the caller, because a restart also passes through here while the flag already stands for
// the new sound. Call it without the mutex, which ClearQueue takes.
void StopChannel(COggChannelThread* t, SOggChannel* c) {
    if (c->state == CH_IDLE) return;
    alSourceStop(c->source);
    ClearQueue(t, c);
    if (c->open) ov_clear(&c->vf);
    c->open = false;
    c->state = CH_IDLE;
    c->buffersPlayed = 0;
}

// Converts seconds to a frame and keeps it between 0 and one frame before the loop end. At 44100
// Hz, 1.5 seconds is frame 66150; in a stream of 44100 frames with no loop end set it becomes
// 44099. With no open decoder there is no rate to convert with, and the call does nothing. Callers
// hold the mutex.
void SetLoopStartFrames(SOggChannel* c, double x) {
    if (!c->open || c->rate <= 0) return;
    const int64_t top = (c->loopEnd > 0 ? c->loopEnd : c->pcmTotal) - 1;
    int64_t v = static_cast<int64_t>(std::floor(c->rate * x));
    v = std::max<int64_t>(v, 0);
    c->loopStart = std::max<int64_t>(std::min(v, top), 0);
}

// Zero, or less than one frame, selects the end of the stream. Other values are held between
// loopStart + 1 and the stream's length, so the region has at least one frame: with loopStart 500
// in a long 44100 Hz stream, 0.005 seconds is frame 220 and is raised to 501.
void SetLoopEndFrames(SOggChannel* c, double x) {
    if (!c->open || c->rate <= 0) return;
    const int64_t v = static_cast<int64_t>(std::floor(c->rate * x));
    if (v == 0) {
        c->loopEnd = c->pcmTotal;
        return;
    }
    c->loopEnd = std::min(c->pcmTotal, std::max(v, std::min(c->pcmTotal, c->loopStart + 1)));
}

// Decodes up to 16 KB into buffer k; the byte count (0 when nothing was decoded).
int32_t FillBuffer(COggChannelThread* t, SOggChannel* c, int32_t k) {
    int64_t loopStart, loopEnd;
    {
        // The bounds are copied once, so a change made by Ogg_SetLoopStart or Ogg_SetLoopEnd
        // during this fill counts from the next buffer on.
        CNamedMutexLock hold(t->mutex);
        loopStart = c->loopStart;
        loopEnd = c->loopEnd > 0 ? c->loopEnd : c->pcmTotal;
    }
    const int32_t frameBytes = c->channels * 2;
    MarkerList markers{{0, c->pcmPosition}};
    int32_t filled = 0;
    int32_t wrappedAt = -1;  // what was filled when the decoder last went back to the loop start
    int section = 0;
    const bool looping = c->state == CH_LOOPED;
    while (filled < kHalfBytes) {
        const int64_t position = ov_pcm_tell(&c->vf);
        int32_t want = kHalfBytes - filled;
        const bool inRegion = looping && position >= loopStart && position < loopEnd;
        // Stops the read exactly at the loop end: in stereo, at position 900 with the end at 1000,
        // at most 100 * 4 = 400 bytes are asked for. ov_read may return less, which is why this is
        // a loop.
        if (inRegion) want = static_cast<int32_t>(std::min<int64_t>(want, (loopEnd - position) * frameBytes));
        if (want <= 0) want = frameBytes;
        const long got = ov_read(&c->vf, reinterpret_cast<char*>(c->pcm[k]) + filled, want, &section);
        // An error gives up what this call had filled. The callers take the 0 as the end of the
        // data.
        if (got < 0) {
            t->Error("ov_read returned %d -> %s\n", static_cast<int32_t>(got), Ogg_ErrorName(static_cast<int32_t>(got)));
            return 0;
        }
        if (got == 0) {
            // The data ran out while looping, either inside the region or beyond its end, as when
            // playback began after the loop end. A stream that runs out before the loop start is
            // not sent back.
            if (inRegion || (looping && position >= loopEnd)) {
                // Nothing decoded since the last jump back: the stream ends before the loop
                // start (its header claims more than it holds), and jumping again would never end.
                if (wrappedAt == filled) {
                    t->Error("the loop of the stream decodes nothing from its start at %lld\n",
                             static_cast<long long>(loopStart));
                    break;
                }
                const int r = ov_pcm_seek(&c->vf, loopStart);
                if (r != 0) {
                    t->Error("ov_raw_seek returned %d -> %s\n", r, Ogg_ErrorName(r));
                    break;
                }
                wrappedAt = filled;
                markers.push_back({filled / frameBytes, loopStart});
                continue;
            }
            break;
        }
        filled += static_cast<int32_t>(got);
        // Marks the jump in buffer frames: if those 400 bytes were the first in the buffer and the
        // loop starts at 200, the marker is {100, 200}, meaning that buffer frame 100 is stream
        // frame 200.
        if (looping && ov_pcm_tell(&c->vf) >= loopEnd && position < loopEnd) {
            const int r = ov_pcm_seek(&c->vf, loopStart);
            if (r != 0) {
                t->Error("ov_pcm_seek returned %d -> %s\n", r, Ogg_ErrorName(r));
                break;
            }
            markers.push_back({filled / frameBytes, loopStart});
        }
    }
    // AL accepts whole frames only, so a partial one at the end is cut off.
    filled = filled / frameBytes * frameBytes;
    if (filled > 0) {
        // Position and marker list change under one lock, and the list is added in the order in
        // which the buffers will be queued.
        CNamedMutexLock hold(t->mutex);
        alBufferData(c->buffers[k], c->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, c->pcm[k], filled,
                     c->rate);
        c->pcmPosition = ov_pcm_tell(&c->vf);
        c->markers.push_back({c->buffers[k], std::move(markers)});
    }
    return filled;
}

// Fills both buffers from the decoder's position and starts the source.
bool QueueAndPlay(COggChannelThread* t, SOggChannel* c, bool pausedAfter) {
    if (FillBuffer(t, c, 0) == 0) return false;
    const int32_t second = FillBuffer(t, c, 1);
    alSourceQueueBuffers(c->source, second > 0 ? 2 : 1, c->buffers);
    alSetPlayListenerMask(static_cast<uint32_t>(c->listenerMask));
    alSourcePlay(c->source);
    // The source is played and then paused, rather than left unplayed, because Ogg_Resume restarts
    // a source only from AL_PAUSED.
    if (pausedAfter) alSourcePause(c->source);
    return true;
}

// Runs once the decoder is open: applies the start offset, works out the loop frames, then fills
// and plays. If nothing can be decoded, the channel goes back to idle and its playing flag is
// cleared.
void StartPlayback(COggChannelThread* t, SOggChannel* c) {
    {
        CNamedMutexLock hold(t->mutex);  // the loop switch is written under it
        c->state = c->loop ? CH_LOOPED : CH_ONCE;
    }
    c->buffersPlayed = 0;
    alSourcei(c->source, AL_BUFFER, 0);
    if (ALenum e = alGetError()) t->Error("AL Error %x detaching buffer", e);
    alSourcei(c->source, AL_LOOPING, 0);
    if (ALenum e = alGetError()) t->Error("AL Error %x set looping to false", e);
    if (c->startOffset > 0) {
        // Tremor counts time in whole milliseconds, the unit of startOffset, so a start at 2.5
        // seconds compares 2500 with the total. An offset at or past the end moves the decoder to
        // the end of the data.
        const ogg_int64_t total = ov_time_total(&c->vf, -1);
        if (c->startOffset < total)
            ov_time_seek(&c->vf, c->startOffset);
        else
            ov_raw_seek(&c->vf, ov_raw_total(&c->vf, -1));
    }
    // Read after the seek, since it is the first marker of the first buffer. The length has to be
    // known before the loop bounds, which are clamped to it.
    c->pcmPosition = ov_pcm_tell(&c->vf);
    c->pcmTotal = ov_pcm_total(&c->vf, -1);
    {
        CNamedMutexLock hold(t->mutex);
        // Bounds of the previous sound are dropped first, or its loop end would limit the new loop
        // start. The start is set before the end because the end is held above it.
        c->loopStart = 0;
        c->loopEnd = 0;
        SetLoopStartFrames(c, c->voiceLoopStart);
        SetLoopEndFrames(c, c->voiceLoopEnd);
    }
    {
        CNamedMutexLock hold(t->mutex);
        c->markers.clear();
    }
    if (!QueueAndPlay(t, c, c->startPaused)) {
        StopChannel(t, c);
        CNamedMutexLock hold(t->mutex);
        c->playing = 0;
        return;
    }
    CNamedMutexLock hold(t->mutex);
    // Looked at after the source plays. Since Ogg_Pause checks the source under the same mutex, it
    // either finds it playing and pauses it itself, or leaves a request that is seen here.
    if (c->pauseRequested) alSourcePause(c->source);
    c->pauseRequested = 0;
}

// Refills the buffers that have been played and requeues them, then handles a source that has
// stopped. After CH_ENDED, buffers are still taken off but no longer refilled, so what is queued
// plays out before the channel closes.
void ServiceRunning(COggChannelThread* t, SOggChannel* c) {
    ALint processed = 0;
    alGetSourcei(c->source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        {
            // Buffer and marker list leave together; otherwise Ogg_TrackPosition could pair the
            // processed count with the wrong list.
            CNamedMutexLock hold(t->mutex);
            alSourceUnqueueBuffers(c->source, 1, &buffer);
            if (!c->markers.empty()) c->markers.pop_front();
        }
        ++c->buffersPlayed;
        if (c->state == CH_ENDED) continue;
        const int32_t k = buffer == c->buffers[1] ? 1 : 0;
        if (FillBuffer(t, c, k) == 0)
            c->state = CH_ENDED;
        else
            alSourceQueueBuffers(c->source, 1, &buffer);
    }
    ALint state = AL_INITIAL;
    alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        // Stopped without having ended means that the queue ran dry before this pass came. The
        // buffers have been refilled above, so playing again carries on from there.
        if (c->state != CH_ENDED) {
            alSetPlayListenerMask(static_cast<uint32_t>(c->listenerMask));
            alSourcePlay(c->source);
        } else {
            StopChannel(t, c);
            CNamedMutexLock hold(t->mutex);
            c->playing = 0;
        }
    }
}

// The start gate (a test seam: nothing else can stop a worker between taking a start and playing
// it, where a pause may arrive): while held, a worker that took a start waits there.
std::mutex s_gateMutex;
std::condition_variable s_gateChange;
bool s_holdStarts = false;
int32_t s_startsHeld = 0;

void WaitAtStartGate() {
    std::unique_lock<std::mutex> lock(s_gateMutex);
    if (!s_holdStarts) return;
    ++s_startsHeld;
    s_gateChange.notify_all();
    // The thread's mutex is not held while waiting here, so Ogg_Pause can get through to the
    // channel.
    s_gateChange.wait(lock, [] { return !s_holdStarts; });
}

// One service pass; false when the thread was told to end.
bool Service(COggChannelThread* t) {
    bool quit;
    {
        CNamedMutexLock hold(t->mutex);
        quit = t->quit;
        for (size_t i = 0; i < t->channels.size(); ++i) {
            SOggChannel* c = t->channels[i];
            t->snapshot[i] = c->command;
            // Cleared in the same lock that copied it, so a command given from now on is kept for
            // the next pass.
            c->command = 0;
            if (t->snapshot[i] & CMD_START) {
                c->loop = (t->snapshot[i] & CMD_LOOP) ? 1 : 0;
                c->pauseRequested = 0;
                c->sound = c->pendingSound;
                c->voice = c->pendingVoice;
                c->pendingSound = nullptr;
                c->pendingVoice = nullptr;
            }
            c->seekTarget = static_cast<int32_t>(c->seekSeconds * 1000.0f);
            // The loop switch of a running channel; the state is the worker's alone to write.
            if (c->state == CH_ONCE || c->state == CH_LOOPED) c->state = CH_ONCE + c->loop;
        }
    }
    if (!quit && std::any_of(t->snapshot.begin(), t->snapshot.end(), [](uint8_t cmd) { return cmd & CMD_START; }))
        WaitAtStartGate();
    // Quitting comes before any command just taken. The channels are stopped here because the
    // decoders and sources must be at rest before Ogg_Shutdown frees them.
    if (quit) {
        for (SOggChannel* c : t->channels) {
            StopChannel(t, c);
            CNamedMutexLock hold(t->mutex);
            c->playing = 0;
        }
        return false;
    }
    for (size_t i = 0; i < t->channels.size(); ++i) {
        SOggChannel* c = t->channels[i];
        const uint8_t cmd = t->snapshot[i];
        if (c->state == CH_OPENING) continue;
        if (c->state == CH_OPENED) {
            StartPlayback(t, c);
            continue;
        }
        if (cmd == 0 && c->state == CH_IDLE) continue;
        // A start also tears down whatever the channel was playing, so the decoder is closed
        // before OpenSound reuses it.
        if (cmd & (CMD_START | CMD_STOP)) {
            StopChannel(t, c);
            // A stop given before a start was taken has replaced that start, so this also clears
            // the flag Ogg_Play had set on an idle channel. For a start the flag stays up.
            if (cmd == CMD_STOP) {
                CNamedMutexLock hold(t->mutex);
                c->playing = 0;
            }
        }
        if (cmd & CMD_START) {
            c->state = CH_OPENING;
            c->startOffset = (cmd & CMD_SEEK) ? c->seekTarget : 0;
            c->startPaused = (cmd & CMD_START_PAUSED) ? 1 : 0;
            if (c->sound && OpenSound(t, c, c->sound)) {
                c->state = CH_OPENED;
                StartPlayback(t, c);
            } else {
                c->state = CH_IDLE;
                CNamedMutexLock hold(t->mutex);
                c->playing = 0;
            }
        } else if ((cmd & CMD_SEEK) && c->state != CH_IDLE) {
            ALint before = AL_INITIAL;
            alGetSourcei(c->source, AL_SOURCE_STATE, &before);
            alSourceStop(c->source);
            ClearQueue(t, c);
            c->buffersPlayed = 0;
            ov_time_seek(&c->vf, c->seekTarget);
            c->pcmPosition = ov_pcm_tell(&c->vf);
            if (!QueueAndPlay(t, c, before == AL_PAUSED)) {
                StopChannel(t, c);
                CNamedMutexLock hold(t->mutex);
                c->playing = 0;
                continue;
            }
        }
        if (c->state >= CH_ONCE) ServiceRunning(t, c);
    }
    return true;
}

int64_t Worker(ThreadRecord* record) {
    auto* t = static_cast<COggChannelThread*>(record->userData);
    int64_t start = Timer_GetMicros();
    bool running = Service(t);
    while (running) {
        // Keeps passes 16 ms apart from start to start, with the time already spent cut to whole
        // milliseconds: a pass of 3700 microseconds leaves 16000 - 3000 = 13000. A pass longer
        // than that is followed by the next one without sleeping.
        const int64_t wait = 16000 - (Timer_GetMicros() - start) / 1000 * 1000;
        if (wait > 0) Timing_Sleep(wait, false);
        start = Timer_GetMicros();
        running = Service(t);
    }
    return 0;
}

// Finds the thread that serves a source and, with create set, builds it on first use. Returns null
// for an index outside the layout. The table has no lock of its own, so calls that may create a
// thread must not overlap.
COggChannelThread* ThreadOf(int32_t sourceIndex, bool create) {
    if (sourceIndex < 0 || sourceIndex >= s_channelTotal) return nullptr;
    const int32_t r = sourceIndex % kThreads;
    COggChannelThread*& t = s_threads[r];
    if (!t && create) {
        t = new COggChannelThread;
        t->residue = r;
        for (int32_t k = 0; k < s_channelTotal / kThreads; ++k) {
            auto* c = new SOggChannel;
            // The inverse of the i % 4 and i / 4 split used by the callers: thread 2, channel 1 is
            // source 2 + 4 * 1 = 6.
            c->sourceIndex = r + kThreads * k;
            c->source = Audio_SourceHandle(c->sourceIndex);
            Audio_CheckALError("SOggChannel before alGenBuffers");
            alGenBuffers(2, c->buffers);
            Audio_CheckALError("SOggChannel alGenBuffers");
            t->channels.push_back(c);
        }
        // Channels and snapshot are complete before the thread starts, because its first pass
        // walks both at once.
        t->snapshot.assign(t->channels.size(), 0);
        t->record.userData = t;
        if (!s_threadStartFails && Thread_Start(&t->record, Worker, t, "OggThread", 2)) {
            t->workerRunning = true;
        } else {
            g_DebugConsole->Output("Error %d creating ogg thread, swapping to main thread polling\n",
                                   s_threadStartFails ? -1 : t->record.lastError);
            s_polling = true;
        }
        t->created = 1;
    }
    return t;
}

// Runs the passes of threads without a worker on the caller's thread. Threads whose worker did
// start are skipped, so a channel is not serviced from two sides.
void PollThreads(bool force) {
    const int64_t now = AudioClock_Now();
    for (COggChannelThread* t : s_threads) {
        if (!t || t->workerRunning) continue;
        if (!force && now - t->lastService <= 15000) continue;
        t->lastService = now;
        Service(t);
    }
}

}  // namespace

// Rounds down to a multiple of four, so the threads get equal shares: of 30 sources, 28 are used
// and ThreadOf turns down 28 and 29. Set it before the first ThreadOf that creates, because a
// thread's channel list is sized then and not changed later.
void Ogg_Layout(int32_t sourceCount) { s_channelTotal = sourceCount - sourceCount % kThreads; }

void Ogg_SetThreadStartFails(bool fails) { s_threadStartFails = fails; }

void Ogg_HoldStarts(bool hold) {
    {
        std::lock_guard<std::mutex> lock(s_gateMutex);
        s_holdStarts = hold;
        // A new hold counts from zero, so Ogg_WaitForAHeldStart does not answer for a start held
        // earlier.
        s_startsHeld = 0;
    }
    s_gateChange.notify_all();
}

// Returns false if no worker has reached the gate within ten seconds.
bool Ogg_WaitForAHeldStart() {
    std::unique_lock<std::mutex> lock(s_gateMutex);
    return s_gateChange.wait_for(lock, std::chrono::seconds(10), [] { return s_startsHeld > 0; });
}
bool Ogg_PollingMode() { return s_polling; }

// Fills in filePath from the sound's name once; later calls return at the first test. On failure
// the path stays empty, which makes Ogg_Play refuse a streamed sound.
bool Ogg_ResolveStreamPath(cAudio_Sound* s) {
    if (!s->filePath.empty()) return true;
    char path[LOADSAVE_MAX_PATH];
    if (LoadSave_BundlePath(path, sizeof path, s->name.c_str()) != 0 || !path[0] || !LoadSave_FileExists(path))
        return false;
    s->filePath = path;
    return true;
}

// Leaves a start for the worker and returns the channel number within its thread, or -1. Opening
// happens later, so a decoder failure shows up as error text and a cleared playing flag, not in
// this result.
int32_t Ogg_Play(cAudio_Sound* s, CNoise* v) {
    if (s->streamed && (s->filePath.empty() || !LoadSave_FileExists(s->filePath.c_str()))) {
        g_DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", s->name.c_str());
        return -1;
    }
    COggChannelThread* t = ThreadOf(v->sourceIndex, true);
    if (!t) return -1;
    SOggChannel* c = t->channels[static_cast<size_t>(v->sourceIndex / kThreads)];
    CNamedMutexLock hold(t->mutex);
    // Assigned, not added: a stop, seek or older start that was not yet taken is dropped.
    c->command = CMD_START;
    c->listenerMask = v->listenerMask;
    // An offset of -1 means that the voice has none of its own and the sound's position is used.
    // An offset of 0 does count, and starts from the beginning without a seek.
    const float start = v->offset != -1.0f ? v->offset : s->trackPosition;
    if (start > 0) {
        c->command |= CMD_SEEK;
        c->seekSeconds = start;
    }
    if (v->loop) c->command |= CMD_LOOP;
    c->pendingSound = s;
    c->pendingVoice = v;
    c->voiceLoopStart = v->loopStart;
    c->voiceLoopEnd = v->loopEnd;
    c->playing = 1;
    c->buffersPlayed = 0;
    alBufferSetName(c->buffers[0], s->name.c_str());
    alBufferSetName(c->buffers[1], s->name.c_str());
    return v->sourceIndex / kThreads;
}

void Ogg_Stop(int32_t sourceIndex) {
    COggChannelThread* t = ThreadOf(sourceIndex, true);
    if (!t) return;
    CNamedMutexLock hold(t->mutex);
    // Replaces a waiting start as well, so that one never plays. The source goes quiet at the next
    // service pass, not on return.
    t->channels[static_cast<size_t>(sourceIndex / kThreads)]->command = CMD_STOP;
}

// Pauses the source directly if it is playing. Otherwise the pause is attached to a start still on
// its way, as a command bit before the worker takes it and as pauseRequested after that. A request
// that meets no start lapses when the next one is taken.
void Ogg_Pause(int32_t sourceIndex) {
    COggChannelThread* t = ThreadOf(sourceIndex, true);
    if (!t) return;
    SOggChannel* c = t->channels[static_cast<size_t>(sourceIndex / kThreads)];
    ALint state = AL_INITIAL;
    alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) {
        alSourcePause(c->source);
        return;
    }
    if (state == AL_PAUSED) return;
    CNamedMutexLock hold(t->mutex);
    if (c->command & CMD_START) {
        c->command |= CMD_START_PAUSED;  // the start begins paused
        return;
    }
    // The worker may have taken the start already: it pauses the source once it plays, or it
    // played before this lock was taken and the source is paused here.
    alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        alSourcePause(c->source);
    else if (state != AL_PAUSED)
        c->pauseRequested = 1;
}

void Ogg_Resume(int32_t sourceIndex, CNoise* v) {
    COggChannelThread* t = ThreadOf(sourceIndex, true);
    if (!t) return;
    SOggChannel* c = t->channels[static_cast<size_t>(sourceIndex / kThreads)];
    ALint state = AL_INITIAL;
    alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) {
        alSetPlayListenerMask(static_cast<uint32_t>(v->listenerMask));
        alSourcePlay(c->source);
        return;
    }
    if (state == AL_PLAYING) return;
    CNamedMutexLock hold(t->mutex);
    // Withdraws a pause that has not reached the source yet, in both of its forms.
    c->pauseRequested = 0;
    if (c->command & CMD_START) c->command &= static_cast<uint8_t>(~CMD_START_PAUSED);
}

void Ogg_Seek(int32_t sourceIndex, float seconds) {
    COggChannelThread* t = ThreadOf(sourceIndex, true);
    if (!t) return;
    CNamedMutexLock hold(t->mutex);
    SOggChannel* c = t->channels[static_cast<size_t>(sourceIndex / kThreads)];
    // Added to what is waiting, so a seek right after Ogg_Play becomes that start's offset:
    // CMD_START | CMD_SEEK is 17, and 2.5 seconds begins at 2500 ms.
    c->command |= CMD_SEEK;
    c->seekSeconds = seconds;
}

void Ogg_SetLoop(int32_t sourceIndex, bool on) {
    COggChannelThread* t = ThreadOf(sourceIndex, true);
    if (!t) return;
    CNamedMutexLock hold(t->mutex);
    SOggChannel* c = t->channels[static_cast<size_t>(sourceIndex / kThreads)];
    // The worker applies the switch at its next service: to the start it has not taken yet, or
    // to the channel's state, which only it writes (written here, it could bring back a channel
    // the worker had just ended or stopped).
    c->loop = on ? 1 : 0;
    // When the start is taken, loop is overwritten from this bit, so setting loop alone would be
    // lost.
    if (c->command & CMD_START) {
        if (on) c->command |= CMD_LOOP;
        else c->command &= static_cast<uint8_t>(~CMD_LOOP);
    }
}

// Takes effect at the next buffer filled; audio already queued still follows the old region.
void Ogg_SetLoopStart(int32_t sourceIndex, double seconds) {
    COggChannelThread* t = ThreadOf(sourceIndex, true);
    if (!t) return;
    CNamedMutexLock hold(t->mutex);
    SetLoopStartFrames(t->channels[static_cast<size_t>(sourceIndex / kThreads)], seconds);
}

void Ogg_SetLoopEnd(int32_t sourceIndex, double seconds) {
    COggChannelThread* t = ThreadOf(sourceIndex, true);
    if (!t) return;
    CNamedMutexLock hold(t->mutex);
    SetLoopEndFrames(t->channels[static_cast<size_t>(sourceIndex / kThreads)], seconds);
}

// Gives the bounds in frames, and returns whether the decoder is open. Like the other queries it
// does not create a thread, so an unused source just answers false.
bool Ogg_ChannelLoop(int32_t sourceIndex, int64_t* loopStart, int64_t* loopEnd) {
    COggChannelThread* t = ThreadOf(sourceIndex, false);
    if (!t) return false;
    CNamedMutexLock hold(t->mutex);
    SOggChannel* c = t->channels[static_cast<size_t>(sourceIndex / kThreads)];
    *loopStart = c->loopStart;
    *loopEnd = c->loopEnd;
    return c->open;
}

bool Ogg_ChannelPlaying(int32_t sourceIndex) {
    COggChannelThread* t = ThreadOf(sourceIndex, false);
    if (!t) return false;
    CNamedMutexLock hold(t->mutex);
    return t->channels[static_cast<size_t>(sourceIndex / kThreads)]->playing != 0;
}

// Position in seconds of what is being heard, not of the decoder, which runs ahead by the queued
// buffers. It returns 0 when the sound is gone, its rate is unknown or nothing is queued.
float Ogg_TrackPosition(CNoise* v) {
    cAudio_Sound* s = Audio_GetSound(static_cast<int32_t>(v->soundId));
    if (!s) return 0.0f;
    if (s->sampleRate <= 0) Ogg_SoundInformation(s);
    if (s->sampleRate <= 0) return 0.0f;
    COggChannelThread* t = ThreadOf(v->sourceIndex, false);
    if (!t) return 0.0f;
    SOggChannel* c = t->channels[static_cast<size_t>(v->sourceIndex / kThreads)];
    CNamedMutexLock hold(t->mutex);
    if (c->markers.empty()) return 0.0f;
    float offset = 0;
    ALint processed = 0;
    alGetSourcef(c->source, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(c->source, AL_BUFFERS_PROCESSED, &processed);
    // Played buffers keep their lists until the worker unqueues them, so they are skipped by
    // count. The limit covers the moment when all of them have been played.
    const size_t index = std::min(static_cast<size_t>(std::max(processed, 0)), c->markers.size() - 1);
    const MarkerList& list = c->markers[index].second;
    std::pair<int64_t, int64_t> m = list.front();
    // The last marker at or before the offset applies. With {0, 900} and {100, 200}, offset 50
    // gives 900 + 50 = 950, and offset 150 gives 200 + (150 - 100) = 250.
    for (const auto& candidate : list)
        if (candidate.first <= static_cast<int64_t>(offset)) m = candidate;
    const int64_t position = m.second + (static_cast<int64_t>(offset) - m.first);
    return static_cast<float>(static_cast<double>(position) / s->sampleRate);
}

bool Ogg_SoundInformation(cAudio_Sound* s) {
    if (s->streamed && !Ogg_ResolveStreamPath(s)) {
        char path[LOADSAVE_MAX_PATH] = "";
        LoadSave_BundlePath(path, sizeof path, s->name.c_str());
        g_DebugConsole->Output("can't find file for %s at %s\n", s->name.c_str(), path);
        return false;
    }
    COggChannelThread scratch;
    // On the heap because the two PCM arrays alone take 48 KB.
    auto* c = new SOggChannel;
    const bool opened = OpenSound(&scratch, c, s);
    if (opened) {
        const ogg_int64_t total = ov_pcm_total(&c->vf, -1);
        s->sampleRate = c->rate;
        s->channels = c->channels;
        s->totalSamples = total > 0 ? total : 0;
        s->length = total > 0 ? static_cast<float>(static_cast<double>(total) / c->rate) : 0.0f;
        ov_clear(&c->vf);
    }
    delete c;
    if (!scratch.errorText.empty()) g_DebugConsole->Output("%s", scratch.errorText.c_str());
    return opened;
}

void Ogg_Update() {
    for (COggChannelThread* t : s_threads) {
        if (!t) continue;
        std::string error;
        {
            CNamedMutexLock hold(t->mutex);
            // Moved out under the lock and printed after it, so console output does not hold up
            // the worker.
            error.swap(t->errorText);
        }
        if (!error.empty()) g_DebugConsole->Output("Error (thread index %d): %s", t->residue, error.c_str());
    }
    if (s_polling) PollThreads(false);
    for (COggChannelThread* t : s_threads) {
        if (!t) continue;
        for (SOggChannel* c : t->channels) {
            CNoise* v = Audio_VoiceAt(c->sourceIndex);
            if (!v || !v->active || !v->ogg) continue;
            bool playing;
            {
                CNamedMutexLock hold(t->mutex);
                playing = c->playing != 0;
            }
            // Releasing the voice is left to this call, not done by the worker, which only clears
            // the flag. The mutex is free again by now.
            if (!playing) Audio_ReleaseVoice(v);
        }
    }
    // Frees streams that Audio_DestroyStream has marked, once no playing channel or sync group
    // holds them. The slot is emptied rather than erased, so the ids of the other streams stay
    // valid.
    for (size_t i = g_Audio.streams.size(); i-- > 0;) {
        cAudio_Sound* s = g_Audio.streams[i];
        if (!s || !s->destroyed) continue;
        bool held = false;
        for (COggChannelThread* t : s_threads) {
            if (!t) continue;
            CNamedMutexLock hold(t->mutex);
            for (SOggChannel* c : t->channels)
                if (c->playing && (c->sound == s || c->pendingSound == s)) held = true;
        }
        if (held || SyncGroup_HoldsSound(s)) continue;
        delete s;
        g_Audio.streams[i] = nullptr;
    }
}

void Ogg_Poll() {
    if (s_polling) PollThreads(false);
}

void Ogg_Shutdown() {
    for (COggChannelThread*& t : s_threads) {
        if (!t) continue;
        {
            CNamedMutexLock hold(t->mutex);
            t->quit = 1;
        }
        // Either way one last pass sees quit and stops the channels. The buffers can be deleted
        // only after that, since AL refuses to delete buffers still attached to a source, and the
        // thread object must outlive its worker.
        if (t->workerRunning)
            Thread_Join(&t->record);
        else
            Service(t);
        for (SOggChannel* c : t->channels) {
            if (c->open) ov_clear(&c->vf);
            alDeleteBuffers(2, c->buffers);
            delete c;
        }
        delete t;
        // An empty entry lets ThreadOf build the thread anew after a shutdown.
        t = nullptr;
    }
}

void Ogg_ResetPollingMode() { s_polling = false; }

// Looks in the save area first and then in the bundle, so a saved file hides a bundled one of the
// same name. The file is not opened here; its rate and length are read when first needed.
int32_t Audio_CreateStream(const char* fileName) {
    if (!fileName) return -1;
    char path[LOADSAVE_MAX_PATH] = "";
    bool found = LoadSave_SavePath(path, sizeof path, fileName) == 0 && path[0] && LoadSave_FileExists(path);
    if (!found) found = LoadSave_BundlePath(path, sizeof path, fileName) == 0 && path[0] && LoadSave_FileExists(path);
    if (!found) {
        g_DebugConsole->Output("audio_create_stream : could not file file '%s'\n", fileName);
        return -1;
    }
    auto* s = new cAudio_Sound;
    s->alBuffer = 0;
    s->channels = 1;
    s->length = 0;
    s->streamed = s->compressed = 1;
    s->name = path;
    s->filePath = path;
    // The id is the base plus the slot, and the first empty slot is reused: with slots 0 and 2
    // taken, the new stream gets slot 1.
    for (size_t i = 0; i < g_Audio.streams.size(); ++i)
        if (!g_Audio.streams[i]) {
            g_Audio.streams[i] = s;
            return AUDIO_STREAM_BASE + static_cast<int32_t>(i);
        }
    g_Audio.streams.push_back(s);
    return AUDIO_STREAM_BASE + static_cast<int32_t>(g_Audio.streams.size() - 1);
}

// Stops the stream's voices and marks it, but does not free it, because a service thread may still
// be using the sound. Ogg_Update deletes it later. Destroying the same id again before then
// returns -1.
int32_t Audio_DestroyStream(int32_t id) {
    if (id < AUDIO_STREAM_BASE || id >= AUDIO_VOICE_BASE) {
        g_DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    const size_t i = static_cast<size_t>(id - AUDIO_STREAM_BASE);
    cAudio_Sound* s = i < g_Audio.streams.size() ? g_Audio.streams[i] : nullptr;
    if (!s || s->destroyed) return -1;
    for (CNoise* v : g_Audio.voices)
        if (v->active && v->soundId == static_cast<uint32_t>(id)) Audio_StopVoice(v, true);
    s->destroyed = 1;
    return 1;
}
