/*
 * Plays several Ogg Vorbis tracks in step by decoding them into one mix, which a single OpenAL
 * source streams through two buffers. Callers add sounds and post commands under the group's
 * mutex; the group's thread, or the caller through SyncGroup_ServiceAll, takes them up in passes
 * of Service, which opens the decoders, mixes and refills played buffers. A pass reports trouble
 * through an error text and a failed flag; SyncGroup_Update prints the text and destroys a failed
 * group. Destroying sets the quit flag and waits for the thread before the source, buffers and
 * tracks go.
 */
#include "audio/sync_group.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/audio_core.h"
#include "audio/audio_ogg.h"
#include "audio/ogg_stream.h"
#include "runtime/console.h"
#include "runtime/named_mutex.h"
#include "runtime/thread.h"
#include "runtime/timing.h"

namespace {

// Bytes of one mix half and of the buffer filled from it: 8192 samples, so 8192 mono or 4096
// stereo frames, about 186 ms or 93 ms at 44100 Hz.
constexpr int32_t kHalfBytes = 16384;
constexpr int32_t kHalfSamples = kHalfBytes / 2;  // 16-bit samples in one mix half
constexpr int32_t kTableStep = 8;

enum : uint32_t { TRACK_IDLE = 0, TRACK_ONCE = 3, TRACK_LOOPED = 4 };
enum : uint32_t { STATE_STOPPED = 0, STATE_PLAYING = 1, STATE_PAUSED = 2 };
enum : uint32_t { CMD_NONE = 0, CMD_STOP = 1, CMD_START = 2, CMD_PAUSE = 3, CMD_RESUME = 4 };

// One sound of the group with its decoder. The group holds it through unique_ptr, so its address
// stays put while the decoder keeps a pointer to reader.
struct SyncTrack {
    OggVorbis_File vf{};
    bool open = false;
    OggMemoryReader reader;
    cAudio_Sound* sound = nullptr;
    // Set under the mutex when the track is added; the next pass moves it to sound at its
    // beginning, so a sound does not change in the middle of a pass.
    cAudio_Sound* pendingSound = nullptr;
    uint32_t state = TRACK_IDLE;
    // Set as soon as the track is added, before any decoder is open, so the mixing has to test
    // open as well.
    uint8_t playing = 0;
    uint8_t command = 0;
    int32_t listenerMask = 1;
    int32_t channels = 1;
    int32_t rate = 0;
    int32_t buffersPlayed = 0;
    int64_t seekTarget = 0;
    // Two decode halves, each large enough for a stereo track feeding a mono group.
    int16_t decode[2][2 * kHalfSamples]{};
    int32_t decodeHalf = 0;
    float previousGain = 1.0f;
    int64_t position = 0;
    int64_t length = 0;
};

// The mutex covers what callers and passes share, such as commands, flags, play state, sync
// position and error text. Decoding and mixing run without it, so callers do not wait for a whole
// chunk to be decoded.
struct CAudioSyncGroup {
    std::string errorText;  // at most 2047 characters
    uint8_t failed = 0;
    uint8_t quit = 0;
    uint8_t created = 0;  // has its thread, mutex, source and buffers
    std::vector<std::unique_ptr<SyncTrack>> tracks;
    int32_t maxTracks = 0;
    int32_t trackCount = 0;
    int32_t index = 0;
    int64_t syncPosition = 0;
    std::atomic<int32_t> failCount{0};
    int32_t rate = 0;
    ALenum format = AL_FORMAT_STEREO16;
    std::vector<uint8_t> snapshot;
    CNamedMutex mutex{"OggMutex"};
    ThreadRecord record;
    std::atomic<bool> running{false};
    bool drivenByCaller = false;  // no thread: SyncGroup_ServiceAll runs its passes
    uint32_t playState = STATE_STOPPED;
    uint32_t command = CMD_NONE;
    uint32_t serving = CMD_NONE;  // the command the thread is carrying out (under the mutex)
    uint8_t loop = 0;
    std::vector<int16_t> mix;  // two halves
    int32_t currentMix = 0;
    ALuint buffers[2] = {0, 0};
    ALuint source = 0;
    bool playCallArmed = true;  // the next restart of the source is not counted as a failure

    int32_t Channels() const { return format == AL_FORMAT_MONO16 ? 1 : 2; }
    int16_t* Half(int32_t k) { return mix.data() + static_cast<size_t>(k) * kHalfSamples; }

    // Takes the mutex itself; the passes call it without holding it. A line is cut at 511
    // characters, and dropped whole if the text would grow past 2047.
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        CNamedMutexLock hold(mutex);
        if (errorText.size() + std::strlen(line) <= 2047) errorText += line;
    }
};

std::vector<CAudioSyncGroup*> s_groups(kTableStep, nullptr);
int32_t s_usedCount = 0;
bool s_threadStartFails = false;
bool s_drivenByCaller = false;

CAudioSyncGroup* GroupAt(int32_t index) {
    if (index < 0 || index >= s_usedCount) return nullptr;
    return s_groups[static_cast<size_t>(index)];
}

// A group that has its thread and source (not one emptied after its thread failed to start).
CAudioSyncGroup* LiveGroup(int32_t index) {
    CAudioSyncGroup* g = GroupAt(index);
    return g && g->created ? g : nullptr;
}

// ov_clear also closes the file that ov_open took over. The playing flag is left alone, so callers
// that end a track clear it themselves under the mutex.
void CloseTrack(SyncTrack* t) {
    if (t->open) ov_clear(&t->vf);
    t->open = false;
    t->state = TRACK_IDLE;
    t->buffersPlayed = 0;
}

bool OpenTrack(CAudioSyncGroup* g, SyncTrack* t) {
    CloseTrack(t);
    cAudio_Sound* s = t->sound;
    if (!s) return false;
    if (s->streamed) {
        FILE* f = std::fopen(s->filePath.c_str(), "rb");
        if (!f) return false;
        if (ov_open(f, &t->vf, nullptr, 0) < 0) {
            std::fclose(f);
            return false;
        }
    } else {
        t->reader = OggMemoryReader{s->compressedData, s->compressedData ? s->compressedSize : 0, 0};
        if (ov_open_callbacks(&t->reader, &t->vf, nullptr, 0, Ogg_MemoryCallbacks()) < 0) return false;
    }
    vorbis_info* info = ov_info(&t->vf, -1);
    // The mix handles one or two channels, so other layouts are refused. open is still false here,
    // so ov_clear is called directly: CloseTrack would skip it.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0) {
        ov_clear(&t->vf);
        return false;
    }
    t->channels = info->channels;
    t->rate = static_cast<int32_t>(info->rate);
    t->open = true;
    (void)g;
    return true;
}

// The group's position is that of the track furthest on, held to the longest length: tracks at
// 4096 of 10000 and 3000 of 3000 give 4096.
void UpdateSyncPosition(CAudioSyncGroup* g) {
    int64_t position = 0, length = 0;
    for (int32_t i = 0; i < g->trackCount; ++i) {
        position = std::max(position, g->tracks[static_cast<size_t>(i)]->position);
        length = std::max(length, g->tracks[static_cast<size_t>(i)]->length);
    }
    CNamedMutexLock hold(g->mutex);
    g->syncPosition = std::min(position, length);
}

// Decodes one chunk of the track (the frames of one mix half) and adds it into the current mix
// half with a gain moving from the track's previous gain to its sound's gain. The frames decoded.
int32_t DecodeAndMix(CAudioSyncGroup* g, SyncTrack* t) {
    const int32_t groupChannels = g->Channels();
    // Every track supplies the same number of frames, so the byte count follows its channels: in a
    // stereo group 4096 frames are 16384 bytes of a stereo track or 8192 of a mono one.
    const int32_t frames = kHalfSamples / groupChannels;
    const int32_t frameBytes = t->channels * 2;
    int16_t* decoded = t->decode[t->decodeHalf];
    char* bytes = reinterpret_cast<char*>(decoded);
    const int32_t wantBytes = frames * frameBytes;
    int32_t filled = 0;
    int section = 0;
    bool seekedWithoutData = false;
    while (filled < wantBytes) {
        const long got = ov_read(&t->vf, bytes + filled, wantBytes - filled, &section);
        if (got < 0) {
            g->Error("ov_read returned %d -> %s\n", static_cast<int32_t>(got), Ogg_ErrorName(static_cast<int32_t>(got)));
            return 0;
        }
        if (got == 0) {
            // The end of the data: a looping track goes on from its start.
            if (t->state != TRACK_LOOPED || seekedWithoutData || t->length <= 0) break;
            const int r = ov_pcm_seek(&t->vf, 0);
            if (r != 0) {
                g->Error("ov_pcm_seek returned %d -> %s\n", r, Ogg_ErrorName(r));
                break;
            }
            // A second end of data straight after a seek means the track yields nothing; the flag
            // then ends the loop, which would otherwise spin forever.
            seekedWithoutData = true;
            continue;
        }
        seekedWithoutData = false;
        filled += static_cast<int32_t>(got);
    }
    const int32_t got = filled / frameBytes;
    if (got <= 0) return 0;

    const float from = t->previousGain;
    const float to = t->sound ? t->sound->gain.current : 0.0f;
    int16_t* out = g->Half(g->currentMix);
    for (int32_t f = 0; f < got; ++f) {
        // The gain moves gradually over a full chunk to avoid a jump: from 1.0 to 0.5 over 4096
        // frames, frame 2048 gets 0.75. The next chunk starts from the target.
        const float gain = from + (to - from) * static_cast<float>(f) / static_cast<float>(frames);
        for (int32_t c = 0; c < groupChannels; ++c) {
            int32_t sample;
            if (t->channels == groupChannels)
                sample = decoded[f * groupChannels + c];
            else if (t->channels == 1)
                sample = decoded[f];  // mono into stereo: both sides
            else
                sample = (decoded[2 * f] + decoded[2 * f + 1]) / 2;  // stereo into mono
            int16_t& slot = out[f * groupChannels + c];
            // Tracks add up in the same slot, so each sum is held to the 16-bit range: 30000 +
            // 10000 at gain 1 becomes 32767 instead of wrapping.
            const float sum = static_cast<float>(slot) + static_cast<float>(sample) * gain;
            slot = static_cast<int16_t>(std::clamp(sum, -32767.0f, 32767.0f));
        }
    }
    t->previousGain = to;
    t->position += got;
    if (t->state == TRACK_LOOPED && t->length > 0) t->position %= t->length;
    t->decodeHalf ^= 1;
    return got;
}

// One chunk of every playing track into the current mix half.
void MixPlayingTracks(CAudioSyncGroup* g) {
    for (int32_t i = 0; i < g->trackCount; ++i) {
        SyncTrack* t = g->tracks[static_cast<size_t>(i)].get();
        if (!t->playing || !t->open) continue;
        ++t->buffersPlayed;
        // Moves the decoder to the counted position when the two differ, as when a looping track
        // ends exactly on a chunk: the position has wrapped to 0 while the decoder still stands at
        // the end.
        if (ov_pcm_tell(&t->vf) != t->position && t->position < t->length) ov_pcm_seek(&t->vf, t->position);
        // A short last chunk still counts as decoded, so a track that plays once is closed one
        // chunk later, when nothing comes at all. A decoding error that returns 0 closes it too.
        if (DecodeAndMix(g, t) == 0) {
            CloseTrack(t);
            CNamedMutexLock hold(g->mutex);
            t->playing = 0;
        }
        UpdateSyncPosition(g);
    }
}

void ClearHalf(CAudioSyncGroup* g, int32_t k) { std::fill(g->Half(k), g->Half(k) + kHalfSamples, int16_t{0}); }

void UploadHalf(CAudioSyncGroup* g, ALuint buffer, int32_t k) {
    alBufferData(buffer, g->format, g->Half(k), kHalfBytes, g->rate);
}

// Rewinds the group, opens a decoder for each track that has a sound, fills both halves ahead,
// then queues both buffers and plays. One track that fails to open fails the whole group: the next
// pass sees the flag and ends.
void Start(CAudioSyncGroup* g) {
    ClearHalf(g, 0);
    ClearHalf(g, 1);
    for (int32_t i = 0; i < g->trackCount; ++i) g->tracks[static_cast<size_t>(i)]->position = 0;
    {
        CNamedMutexLock hold(g->mutex);
        g->syncPosition = 0;
    }
    g->currentMix = 0;
    bool formatTaken = false;
    for (int32_t i = 0; i < g->trackCount; ++i) {
        SyncTrack* t = g->tracks[static_cast<size_t>(i)].get();
        if (!t->sound) continue;
        t->previousGain = t->sound->gain.current;
        if (!OpenTrack(g, t)) {
            g->Error("failed to open stream file!");
            CNamedMutexLock hold(g->mutex);
            g->failed = 1;
            return;
        }
        if (!formatTaken) {
            // Rate and format come from the first track.
            CNamedMutexLock hold(g->mutex);
            g->rate = t->rate;
            // Set before the track decodes, because DecodeAndMix sizes its chunk and lays out the
            // mix by the group's channels.
            g->format = t->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
            formatTaken = true;
        }
        {
            CNamedMutexLock hold(g->mutex);
            t->playing = 1;
            t->length = ov_pcm_total(&t->vf, -1);
        }
        t->state = g->loop ? TRACK_LOOPED : TRACK_ONCE;
        t->buffersPlayed = 0;
        t->decodeHalf = 0;
        if (DecodeAndMix(g, t) == 0) {
            CloseTrack(t);
            CNamedMutexLock hold(g->mutex);
            t->playing = 0;
        }
    }
    UpdateSyncPosition(g);
    if (!formatTaken || g->rate <= 0) return;
    UploadHalf(g, g->buffers[0], 0);
    // The loop above put the first chunks into half 0; the second ones go into half 1, so playback
    // begins with two buffers in hand.
    g->currentMix = 1;
    MixPlayingTracks(g);
    UploadHalf(g, g->buffers[1], 1);
    alSourceQueueBuffers(g->source, 2, g->buffers);
    alSourcef(g->source, AL_GAIN, 1.0f);
    alSourcePlay(g->source);
    // buffers[0] is played out first, so half 0 is the next one to refill.
    g->currentMix = 0;
    CNamedMutexLock hold(g->mutex);
    g->playState = STATE_PLAYING;
}

void StopSource(CAudioSyncGroup* g) {
    alSourceStop(g->source);
    alSourcei(g->source, AL_BUFFER, 0);  // unqueues every buffer
}

// One pass of the group's thread; false when the thread is to end.
bool Service(CAudioSyncGroup* g) {
    uint32_t command;
    bool quit, failed;
    {
        // Takes up what callers posted in one hold of the mutex. The command slot is emptied for
        // the next post, while serving keeps the command visible to SyncGroup_DecodesSound until
        // it has been carried out.
        CNamedMutexLock hold(g->mutex);
        command = g->command;
        g->command = CMD_NONE;
        g->serving = command;
        quit = g->quit != 0;
        failed = g->failed != 0;
        for (int32_t i = 0; i < g->trackCount; ++i) {
            SyncTrack* t = g->tracks[static_cast<size_t>(i)].get();
            if (t->pendingSound) {
                t->sound = t->pendingSound;
                t->pendingSound = nullptr;
            }
            g->snapshot[static_cast<size_t>(i)] = t->command;
            t->command = 0;
        }
    }
    ALint state = AL_INITIAL;
    alGetSourcei(g->source, AL_SOURCE_STATE, &state);
    if (quit || failed) return false;

    switch (command) {
        case CMD_STOP: {
            // Takes the buffers off the queue, so a later start can fill and queue them again. The
            // decoders stay open until that start reopens them or the group ends.
            StopSource(g);
            for (int32_t i = 0; i < g->trackCount; ++i) g->tracks[static_cast<size_t>(i)]->position = 0;
            CNamedMutexLock hold(g->mutex);
            g->syncPosition = 0;
            g->playState = STATE_STOPPED;
            break;
        }
        case CMD_PAUSE: {
            if (state == AL_PLAYING) alSourcePause(g->source);
            CNamedMutexLock hold(g->mutex);
            g->playState = STATE_PAUSED;
            break;
        }
        case CMD_RESUME: {
            if (state == AL_PAUSED) alSourcePlay(g->source);
            CNamedMutexLock hold(g->mutex);
            g->playState = STATE_PLAYING;
            break;
        }
        case CMD_START:
            // A start is dropped while the source plays; a running group must be stopped first to
            // begin again.
            if (state != AL_PLAYING) Start(g);
            break;
        default: break;
    }

    uint32_t playState;
    {
        // Start sets the play state before serving is cleared here, so a group that starts has no
        // moment in which it looks idle to SyncGroup_DecodesSound.
        CNamedMutexLock hold(g->mutex);
        playState = g->playState;
        g->serving = CMD_NONE;
    }
    if (playState != STATE_PLAYING) {
        g->playCallArmed = true;
        return true;
    }
    // Once every track is idle, nothing more is mixed: played buffers are only taken off, and the
    // group counts as stopped when the queue is empty, so the last sound is still heard.
    bool anyOpen = false;
    for (int32_t i = 0; i < g->trackCount; ++i) {
        const uint32_t s = g->tracks[static_cast<size_t>(i)]->state;
        if (s >= 1 && s <= 4) anyOpen = true;
    }
    ALint processed = 0;
    alGetSourcei(g->source, AL_BUFFERS_PROCESSED, &processed);
    if (anyOpen) {
        // Each played buffer is refilled with the next chunk. The half is cleared first because
        // tracks add into it, and the halves take turns.
        for (ALint k = 0; k < processed; ++k) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(g->source, 1, &buffer);
            ClearHalf(g, g->currentMix);
            MixPlayingTracks(g);
            UploadHalf(g, buffer, g->currentMix);
            alSourceQueueBuffers(g->source, 1, &buffer);
            g->currentMix ^= 1;
        }
        // A source that ran out of buffers has stopped by itself; it is played again and counted
        // in failCount. state was read before the command, so a pass that carried out a start or
        // resume also comes here, and the armed flag keeps that call out of the count.
        if (state != AL_PLAYING) {
            alSourcePlay(g->source);
            if (!g->playCallArmed) ++g->failCount;
            g->playCallArmed = false;
        }
    } else {
        for (ALint k = 0; k < processed; ++k) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(g->source, 1, &buffer);
        }
        ALint queued = 0;
        alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
        if (queued == 0) {
            CNamedMutexLock hold(g->mutex);
            g->playState = STATE_STOPPED;
        }
    }
    return true;
}

// What the group's thread does once its passes end: the source stops and every track closes.
void EndService(CAudioSyncGroup* g) {
    ALint state = AL_INITIAL;
    alGetSourcei(g->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) alSourceStop(g->source);
    alSourcei(g->source, AL_BUFFER, 0);
    {
        CNamedMutexLock hold(g->mutex);
        for (auto& t : g->tracks) {
            CloseTrack(t.get());
            t->playing = 0;
        }
    }
    g->running = false;
}

int64_t SyncThread(ThreadRecord* record) {
    auto* g = static_cast<CAudioSyncGroup*>(record->userData);
    int64_t start = Timer_GetMicros();
    while (Service(g)) {
        // Passes begin about 16 ms apart: one that took 5000 microseconds sleeps for 11000, and
        // one that took longer is followed at once by the next.
        const int64_t wait = 16000 - (Timer_GetMicros() - start);
        if (wait > 0) Timing_Sleep(wait, false);
        start = Timer_GetMicros();
    }
    EndService(g);
    return 0;
}

// Call this only when no pass can run any more, as it frees what a pass works on. The source goes
// before the buffers, because OpenAL refuses to delete a buffer still attached to one. Zero ids
// are skipped, so an emptied group can come through again.
void ReleaseDeviceObjects(CAudioSyncGroup* g) {
    if (g->source) alDeleteSources(1, &g->source);
    if (g->buffers[0] || g->buffers[1]) alDeleteBuffers(2, g->buffers);
    g->source = 0;
    g->buffers[0] = g->buffers[1] = 0;
    for (auto& t : g->tracks) CloseTrack(t.get());
    g->tracks.clear();
    g->snapshot.clear();
    g->mix.clear();
    g->mix.shrink_to_fit();
    g->maxTracks = 0;
    g->trackCount = 0;
}

void DestroyGroup(int32_t index) {
    CAudioSyncGroup* g = GroupAt(index);
    if (!g) return;
    if (g->created) {
        {
            // The mutex must be let go before the join: the thread needs it to see quit, so
            // joining while holding it would never end.
            CNamedMutexLock hold(g->mutex);
            g->quit = 1;
        }
        if (g->drivenByCaller) {
            if (g->running) EndService(g);
        } else {
            Thread_Join(&g->record);
        }
    }
    if (!g->errorText.empty()) {
        g_DebugConsole->Output("%s", g->errorText.c_str());
        g->errorText.clear();
    }
    ReleaseDeviceObjects(g);
    delete g;
    s_groups[static_cast<size_t>(index)] = nullptr;
}

}  // namespace

// Takes the first free index, growing the table by 8 when it is full. The index is returned even
// when audio is off or the thread fails to start; such a group keeps its slot with created at 0,
// and LiveGroup hides it until it is destroyed.
int32_t Audio_CreateSyncGroup(bool loop) {
    int32_t index = 0;
    while (index < s_usedCount && s_groups[static_cast<size_t>(index)]) ++index;
    if (index >= static_cast<int32_t>(s_groups.size())) s_groups.resize(s_groups.size() + kTableStep, nullptr);
    s_usedCount = std::max(s_usedCount, index + 1);

    auto* g = new CAudioSyncGroup;
    s_groups[static_cast<size_t>(index)] = g;
    g->index = index;
    g->loop = loop ? 1 : 0;
    if (!Audio_IsEnabled()) return index;  // no device: an emptied group
    // A quarter of the sources, so 128 would give 32 tracks. They are all made now, so the list
    // does not grow while passes read it.
    g->maxTracks = Audio_SourceCount() / 4;
    for (int32_t i = 0; i < g->maxTracks; ++i) g->tracks.push_back(std::make_unique<SyncTrack>());
    g->snapshot.assign(static_cast<size_t>(g->maxTracks), 0);
    g->mix.assign(2 * static_cast<size_t>(kHalfSamples), 0);
    alGenSources(1, &g->source);
    alSourcef(g->source, AL_GAIN, 0.0f);
    alSourcei(g->source, AL_DISTANCE_MODEL, 0);
    alSourcei(g->source, AL_SOURCE_UNPANNED, 1);
    alGenBuffers(2, g->buffers);
    g->currentMix = 0;
    // Set before the thread starts, because the thread clears it at its end, which may come before
    // Thread_Start returns.
    g->running = true;
    g->record.userData = g;
    if (!s_threadStartFails && s_drivenByCaller) {
        g->created = 1;
        g->drivenByCaller = true;
    } else if (!s_threadStartFails && Thread_Start(&g->record, SyncThread, g, "Ogg Sync Thread", 0)) {
        g->created = 1;
    } else {
        g->running = false;
        g_DebugConsole->Output("Error %d creating ogg thread\n", s_threadStartFails ? -1 : g->record.lastError);
        ReleaseDeviceObjects(g);
    }
    Audio_CheckALError("Audio_CreateSyncGroup");
    return index;
}

void Audio_DestroySyncGroup(int32_t group) { DestroyGroup(group); }

// Adds the sound as the group's next track and returns the track's number. Only a start opens the
// track, so one added to a playing group stays silent until the group has stopped and is started
// again.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
    if (Audio_NoAudioOption() || !Audio_IsEnabled()) return -1;
    cAudio_Sound* s = Audio_GetSound(soundId);
    if (!s) {
        g_DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!s->IsOgg()) {
        g_DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(s->group)) {
        g_DebugConsole->Output("%s: Audio Group %d is not loaded\n", s->name.c_str(), s->group);
        return -1;
    }
    if (s->streamed && !Ogg_ResolveStreamPath(s)) {
        g_DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", s->name.c_str());
        return -1;
    }
    CAudioSyncGroup* g = GroupAt(group);
    if (!g) return 0;
    // An emptied group (its thread never started) takes no tracks, as a full one.
    if (!g->created) return -1;
    CNamedMutexLock hold(g->mutex);
    if (g->trackCount >= g->maxTracks) {
        g_DebugConsole->Output("Warning: Audio sync groups cannot contain more than %d tracks.\n", g->maxTracks);
        return -1;
    }
    const int32_t track = g->trackCount++;
    SyncTrack* t = g->tracks[static_cast<size_t>(track)].get();
    t->pendingSound = s;
    t->playing = 1;
    t->command = 1;  // start
    t->listenerMask = 1;
    t->seekTarget = 0;
    return track;
}

namespace {
// A group has one command slot, so a command posted before the previous one was taken up replaces
// it. A start for a group without tracks is dropped and leaves the slot as it was.
void Post(int32_t group, uint32_t command) {
    CAudioSyncGroup* g = LiveGroup(group);
    if (!g) return;
    CNamedMutexLock hold(g->mutex);
    if (command == CMD_START && g->trackCount == 0) return;
    g->command = command;
}
}  // namespace

void Audio_StartSyncGroup(int32_t group) { Post(group, CMD_START); }
void Audio_StopSyncGroup(int32_t group) { Post(group, CMD_STOP); }
void Audio_PauseSyncGroup(int32_t group) { Post(group, CMD_PAUSE); }
void Audio_ResumeSyncGroup(int32_t group) { Post(group, CMD_RESUME); }

bool Audio_SyncGroupIsPlaying(int32_t group) {
    if (!Audio_IsEnabled()) return false;
    CAudioSyncGroup* g = LiveGroup(group);
    if (!g) return false;
    CNamedMutexLock hold(g->mutex);
    // A paused group counts as playing too; Audio_SyncGroupIsPaused tells the two apart.
    return g->playState == STATE_PLAYING || g->playState == STATE_PAUSED;
}

bool Audio_SyncGroupIsPaused(int32_t group) {
    if (!Audio_IsEnabled()) return false;
    CAudioSyncGroup* g = LiveGroup(group);
    if (!g) return false;
    CNamedMutexLock hold(g->mutex);
    return g->playState == STATE_PAUSED;
}

double Audio_SyncGroupTrackPosition(int32_t group) {
    CAudioSyncGroup* g = LiveGroup(group);
    if (!g) return -1.0;
    int32_t rate, channels;
    int64_t sync, length = 0;
    {
        CNamedMutexLock hold(g->mutex);
        rate = g->rate;
        channels = g->Channels();
        sync = g->syncPosition;
        for (int32_t i = 0; i < g->trackCount; ++i) length = std::max(length, g->tracks[static_cast<size_t>(i)]->length);
    }
    if (rate <= 0 || channels <= 0) return -1.0;
    ALint offset = 0, queued = 0, processed = 0;
    alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(g->source, AL_BUFFERS_PROCESSED, &processed);
    // The sync position is where the mixing has got to: the buffers still queued lie before it.
    const int64_t waiting = queued - processed >= 1 ? queued - processed : 0;
    // A buffer holds 8192 / channels frames. Right after the start of a long mono track, sync
    // 16384, offset 0 and two waiting buffers give 16384 + 0 - 2 * 8192 = 0.
    int64_t position = sync + offset - waiting * (8192 / channels);
    // The mixing may have wrapped a looping group past its end while the queued audio is from
    // before: the position read back lies inside the tracks.
    if (g->loop && length > 0)
        position = (position % length + length) % length;
    else if (position < 0)
        position = 0;
    // For a looping stereo group of 20000 frames, sync 1000, offset 500 and two waiting buffers
    // give -6692, which the modulo above turns into 13308; at 44100 Hz that is about 0.3 s.
    return static_cast<double>(position) / rate;
}

void SyncGroup_Update() {
    for (int32_t i = 0; i < s_usedCount; ++i) {
        CAudioSyncGroup* g = s_groups[static_cast<size_t>(i)];
        if (!g) continue;
        std::string error;
        bool failed;
        {
            // The text is swapped out under the mutex and printed after its release, so console
            // output does not hold up the passes.
            CNamedMutexLock hold(g->mutex);
            error.swap(g->errorText);
            failed = g->failed != 0;
        }
        if (!error.empty()) g_DebugConsole->Output("Error (thread index %d): %s", i, error.c_str());
        if (failed) DestroyGroup(i);
    }
}

void SyncGroup_DestroyAll() {
    for (int32_t i = 0; i < s_usedCount; ++i) DestroyGroup(i);
    s_usedCount = 0;
}

// Broader than SyncGroup_DecodesSound: a track keeps its sound until the group is destroyed, so
// stopped and finished tracks count too.
bool SyncGroup_HoldsSound(const cAudio_Sound* sound) {
    for (int32_t i = 0; i < s_usedCount; ++i) {
        CAudioSyncGroup* g = s_groups[static_cast<size_t>(i)];
        if (!g || !g->created) continue;
        CNamedMutexLock hold(g->mutex);
        for (int32_t k = 0; k < g->trackCount; ++k) {
            const SyncTrack* t = g->tracks[static_cast<size_t>(k)].get();
            if (t->sound == sound || t->pendingSound == sound) return true;
        }
    }
    return false;
}

// A sound waiting to be taken up counts as in use. One already taken up counts while its track
// plays in a group that is not stopped, and during any command, since a start reopens finished
// tracks as well.
bool SyncGroup_DecodesSound(const cAudio_Sound* sound) {
    for (int32_t i = 0; i < s_usedCount; ++i) {
        CAudioSyncGroup* g = s_groups[static_cast<size_t>(i)];
        if (!g || !g->created) continue;
        CNamedMutexLock hold(g->mutex);
        // A command waiting or being carried out may open the track (a start) at any moment.
        const bool busy = g->command != CMD_NONE || g->serving != CMD_NONE;
        for (int32_t k = 0; k < g->trackCount; ++k) {
            const SyncTrack* t = g->tracks[static_cast<size_t>(k)].get();
            if (t->pendingSound == sound) return true;
            if (t->sound == sound && (busy || (g->playState != STATE_STOPPED && t->playing))) return true;
        }
    }
    return false;
}

// A missing group returns only usedCount and an emptied one adds exists; the rest needs a live
// group, whose source can be asked.
SyncGroupDebugInfo SyncGroup_DebugInfo(int32_t group) {
    SyncGroupDebugInfo info;
    info.usedCount = s_usedCount;
    CAudioSyncGroup* g = GroupAt(group);
    if (!g) return info;
    info.exists = true;
    if (!g->created) return info;
    CNamedMutexLock hold(g->mutex);
    info.trackCount = g->trackCount;
    info.failCount = g->failCount;
    info.playState = static_cast<int32_t>(g->playState);
    info.syncPosition = g->syncPosition;
    ALint queued = 0;
    alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
    info.queuedBuffers = queued;
    alGetSourcei(g->source, AL_SOURCE_STATE, &info.sourceState);
    alGetSourcei(g->source, AL_SAMPLE_OFFSET, &info.sampleOffset);
    for (int32_t i = 0; i < g->trackCount && i < static_cast<int32_t>(g->tracks.size()); ++i) {
        const SyncTrack& t = *g->tracks[static_cast<size_t>(i)];
        const cAudio_Sound* sound = t.sound ? t.sound : t.pendingSound;
        SyncGroupDebugInfo::Track out;
        if (sound) {
            out.hasSound = true;
            out.soundName = sound->name;
            out.totalSamples = sound->totalSamples;
            out.channels = sound->channels;
            out.rate = sound->sampleRate;
            out.gain = sound->gain.current;
        }
        out.length = t.length;
        info.tracks.push_back(std::move(out));
    }
    return info;
}

// Makes groups created from now on fail as if their thread had not started; it takes precedence
// over the caller-driven mode.
void SyncGroup_SetThreadStartFails(bool fails) { s_threadStartFails = fails; }

// Read only when a group is created, so each group keeps its mode for life.
void SyncGroup_SetDrivenByCaller(bool driven) { s_drivenByCaller = driven; }

void SyncGroup_ServiceAll() {
    for (int32_t i = 0; i < s_usedCount; ++i) {
        CAudioSyncGroup* g = GroupAt(i);
        // EndService clears running, so a group that has ended gets no more passes, though its
        // slot stays taken until it is destroyed.
        if (g && g->drivenByCaller && g->running && !Service(g)) EndService(g);
    }
}
