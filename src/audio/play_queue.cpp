// Buffer sounds (PCM bytes of a script buffer in one AL buffer, ids 100000 + slot) and play
// queues (a voice whose source plays buffer sounds one after another, ids 200000 + slot).
#include <algorithm>

#include "audio/audio_core.h"
#include "audio/audio_core_internal.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "runtime/console.h"
#include "runtime/error.h"

namespace {

// Keeps two slot tables, one of buffer sounds and one of play queues, whose ids are a base plus
// the slot. Audio_QueueSound makes a buffer sound from script data and appends its AL buffer to
// the source of the voice bound to the queue. Audio_DrainPlayQueues later takes finished buffers
// off that source, frees their sounds and posts a playback event for each. Freeing a sound or a
// queue also stops the voices that use it, so the order of marking, unqueueing and deleting
// matters throughout.
constexpr int32_t kFormatU8 = 1;
constexpr int32_t kFormatS16 = 4;
constexpr int32_t kPlaybackEvent = 74;

// Queue ids end where stream ids begin.
bool IsQueueId(uint32_t id) {
    return id >= static_cast<uint32_t>(AUDIO_QUEUE_BASE) && id < static_cast<uint32_t>(AUDIO_STREAM_BASE);
}

// Returns null for an id below the base, past the table or in a freed slot, so a failed id of -1
// can be passed in.
cAudio_Sound* SlotOf(std::vector<cAudio_Sound*>& table, int32_t id, int32_t base) {
    if (id < base) return nullptr;
    const size_t i = static_cast<size_t>(id - base);
    return i < table.size() ? table[i] : nullptr;
}

// Only channels value 1 is stereo; 0 (mono) and 2 (3D) both use a mono format.
ALenum ALFormat(int32_t format, int32_t channels) {
    const bool stereo = channels == 1;
    if (format == kFormatU8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// The buffer sound whose AL buffer this is (one being freed included), its slot, or -1.
int32_t FindByALBuffer(ALuint handle) {
    for (size_t i = 0; i < g_Audio.bufferSounds.size(); ++i) {
        const cAudio_Sound* s = g_Audio.bufferSounds[i];
        if (s && s->HasBuffer() && s->alBuffer == handle) return static_cast<int32_t>(i);
    }
    return -1;
}

// Unqueues one finished buffer of the source and frees its buffer sound: the buffer index the
// sound was made from, or -1. False when the source had nothing to give back.
bool ReturnOneBuffer(ALuint source, int32_t* bufferIndex) {
    ALuint handle = 0;
    // The buffer has to leave the source before its sound is freed: Audio_FreeBufferSound stops a
    // queue voice whose source still holds the buffer, which would end the whole queue after one
    // finished piece.
    alSourceUnqueueBuffers(source, 1, &handle);
    // The handle stays 0 when the call fails, which ends the caller's loop.
    if (handle == 0) return false;
    *bufferIndex = -1;
    const int32_t slot = FindByALBuffer(handle);
    if (slot >= 0) {
        cAudio_Sound* s = g_Audio.bufferSounds[static_cast<size_t>(slot)];
        *bufferIndex = s->bufferIndex;
        // Freeing deletes the record, so the buffer index is read first. A sound already marked
        // destroyed belongs to the Audio_FreeBufferSound call in progress, and a second free would
        // work on the same record.
        if (!s->destroyed) Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + slot);
    }
    return true;
}

// Tells the script that one queued buffer has been given back; queue_shutdown is 1 when
// Audio_FreePlayQueue returns it.
void PostPlayback(int32_t queueId, int32_t bufferIndex, int32_t shutdown) {
    const int32_t map = DsMap_CreateWithPairs(3, "queue_id", static_cast<double>(queueId), nullptr, "buffer_id",
                                              static_cast<double>(bufferIndex), nullptr, "queue_shutdown",
                                              static_cast<double>(shutdown), nullptr);
    Audio_PostMapEvent(kPlaybackEvent, map);
}

// The slot is emptied and not erased, so the ids of later slots stay valid and the gap can be
// reused.
void DeleteRecord(std::vector<cAudio_Sound*>& table, size_t slot) {
    delete table[slot];
    table[slot] = nullptr;
}

}  // namespace

// Validates the request, loads the chosen bytes into a new AL buffer and returns the sound's id,
// or -1. Rates are clamped to 8000..48000 and a negative offset becomes 0, while a bad format,
// channel value or range is refused.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
    if (format != kFormatU8 && format != kFormatS16) {
        Runtime_ReportError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    IBuffer* b = Buffer_Get(buffer);
    if (!b) {
        g_DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
        return -1;
    }
    if (b->m_type == eBuffer_Grow) {
        g_DebugConsole->Output("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    if (b->m_usedSize == 0) {
        g_DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
        return -1;
    }
    rate = std::clamp(rate, 8000, 48000);
    if (channels < 0 || channels > 2) {
        Runtime_ReportError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    offset = std::max(offset, 0);
    // The sum is taken in 64 bits so that a large offset plus length cannot overflow and pass the
    // check.
    if (length < 0 || static_cast<int64_t>(offset) + length > b->m_usedSize) {
        g_DebugConsole->Output(
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
            length);
        return -1;
    }
    // Length 0 means everything after the offset: 1000 used bytes with offset 200 give 800. An
    // offset at the very end leaves 0 and is refused below.
    if (length == 0) length = b->m_usedSize - offset;
    if (length <= 0) {
        g_DebugConsole->Output(
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
            length);
        return -1;
    }

    auto& table = g_Audio.bufferSounds;
    size_t slot = std::find(table.begin(), table.end(), nullptr) - table.begin();
    // With no free slot, slot equals the old size and becomes the first of 16 new empty entries. A
    // full table of 16 therefore yields slot 16.
    if (slot == table.size()) table.resize(table.size() + 16, nullptr);
    auto* s = new cAudio_Sound;
    table[slot] = s;
    ALuint handle = 0;
    alGenBuffers(1, &handle);
    if (Audio_CheckALError("Audio_CreateBufferSound(1)")) {
        DeleteRecord(table, slot);
        return -1;
    }
    s->alBuffer = handle;
    alBufferData(handle, ALFormat(format, channels), b->m_pData + offset, length, rate);
    if (Audio_CheckALError("Audio_CreateBufferSound(2)")) {
        DeleteRecord(table, slot);
        g_DebugConsole->Output(
            "audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        return -1;
    }
    s->channels = channels == 1 ? 2 : 1;
    s->sampleRate = rate;
    const int32_t bytesPerSample = format == kFormatS16 ? 2 : 1;
    // Seconds are bytes over bytes per second: 88200 bytes of 16-bit stereo at 44100 Hz last 88200
    // / (44100 * 2 * 2) = 0.5.
    s->length = static_cast<float>(static_cast<double>(length) / (static_cast<double>(rate) * s->channels * bytesPerSample));
    s->bufferIndex = buffer;
    // Counts this sound as a user of the script buffer. It comes after the last failure exit, so
    // each use taken here has a live record whose Audio_FreeBufferSound gives it back.
    b->AddUse();
    return AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(slot);
}

// Stops the voices that use the sound, releases the script buffer and deletes the record. Returns
// 0 for an unknown sound or one already being freed.
int32_t Audio_FreeBufferSound(int32_t id) {
    cAudio_Sound* s = SlotOf(g_Audio.bufferSounds, id, AUDIO_BUFFER_SOUND_BASE);
    if (!s || s->destroyed) return 0;
    // Marked first: the drains of the voices stopped below find it and leave it to us.
    s->destroyed = 1;
    for (CNoise* v : g_Audio.voices) {
        if (v->soundId == static_cast<uint32_t>(id)) {
            Audio_StopVoice(v, true);
            continue;
        }
        // A queue voice whose source still holds this sound's buffer stops with it.
        if (!IsQueueId(v->soundId) || !s->HasBuffer()) continue;
        ALCcontext* context = alcGetCurrentContext();
        if (!context) continue;
        bool holds = false;
        // The source's queue is walked under the context lock, and the voice is stopped only after
        // the lock is released.
        ALC_Lock(context);
        if (ALsource* source = AL_FindSource(context, VoiceSource(v)))
            for (const ALbuffer* q = source->queueFirst; q && !holds; q = q->queueNext) holds = q->handle == s->alBuffer;
        ALC_Unlock(context);
        if (holds) Audio_StopVoice(v, true);
    }
    // The script buffer may be gone by now, in which case there is no use to give back.
    if (IBuffer* b = Buffer_Get(s->bufferIndex)) {
        if (b->m_pendingUses - 1 < 0)
            g_DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
        else
            b->ReleaseUse();
    }
    // Deleted last, because the loop above and the drains it sets off still read this record
    // through the table.
    DeleteRecord(g_Audio.bufferSounds, static_cast<size_t>(id - AUDIO_BUFFER_SOUND_BASE));
    return 1;
}

// Creates only the record. A voice is bound by the first Audio_QueueSound, and the format, rate
// and channels kept here apply to each buffer queued later.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
    if (channels < 0 || channels > 2) {
        Runtime_ReportError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    rate = std::clamp(rate, 1000, 48000);
    if (format != kFormatU8 && format != kFormatS16) {
        Runtime_ReportError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    auto& table = g_Audio.queues;
    size_t slot = std::find(table.begin(), table.end(), nullptr) - table.begin();
    if (slot == table.size()) table.push_back(nullptr);
    auto* q = new cAudio_Sound;
    q->isQueue = true;
    // A queue has no AL buffer of its own; its sound comes from the buffers queued on the voice's
    // source.
    q->alBuffer = static_cast<ALuint>(-1);
    q->channels = 1;
    q->length = 0;
    q->sampleRate = rate;
    q->queueFormat = format;
    q->queueChannels = channels;
    table[slot] = q;
    const int32_t id = AUDIO_QUEUE_BASE + static_cast<int32_t>(slot);
    g_DebugConsole->Output("create queue %d\n", id);
    return id;
}

// Appends a piece of a script buffer to the queue and returns the id of the voice playing it, or
// -1. The first call, or one after the voice was lost, allocates and begins a new voice.
int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length) {
    if (Audio_NoAudioOption() || !Audio_IsEnabled()) return -1;
    cAudio_Sound* q = SlotOf(g_Audio.queues, queueId, AUDIO_QUEUE_BASE);
    if (!q) {
        g_DebugConsole->Output("audio_queue_buffer_sound: Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int32_t soundId = Audio_CreateBufferSound(buffer, q->queueFormat, q->sampleRate, offset, length, q->queueChannels);
    cAudio_Sound* sound = Audio_GetSound(soundId);
    if (soundId < AUDIO_BUFFER_SOUND_BASE || !sound) {
        g_DebugConsole->Output("audio_queue_buffer_sound: Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    // The bound voice counts only while it still carries this queue (a stolen one does not).
    if (q->queueVoice && q->queueVoice->soundId != static_cast<uint32_t>(queueId)) q->queueVoice = nullptr;
    if (!q->queueVoice) {
        SAudioPlayRequest request = SAudioPlayRequest::Plain(queueId, 10.0f, false);
        request.sound = q;
        request.soundId = static_cast<uint32_t>(queueId);
        CNoise* v = Audio_AllocateVoice(queueId, request.priority);
        if (!v) {
            g_DebugConsole->Output("audio_queue_buffer_sound: Failed to find free voice\n");
            return -1;
        }
        Audio_BeginVoice(v, request);
        q->queueVoice = v;
    }
    const ALuint source = VoiceSource(q->queueVoice);
    alSourceQueueBuffers(source, 1, &sound->alBuffer);
    Audio_CheckALError("audio_queue_buffer_sound (queueing buffer)");
    // A looping source does not report buffers as processed, so with looping on the queue would
    // never give any back.
    alSourcei(source, AL_LOOPING, 0);
    return static_cast<int32_t>(q->queueVoice->voiceId);
}

// Gives back the buffers the source has finished. With three queued and two finished, two sounds
// are freed and the third stays. Events are posted only for queue voices; other voices are drained
// silently.
void Audio_DrainQueue(CNoise* v, int32_t queueId, int32_t shutdown) {
    // Ogg voices hand their own stream buffers back.
    if (!v || v->sourceIndex < 0 || v->ogg) return;
    const ALuint source = VoiceSource(v);
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        int32_t bufferIndex = -1;
        if (!ReturnOneBuffer(source, &bufferIndex)) break;
        if (IsQueueId(v->soundId)) PostPlayback(queueId, bufferIndex, shutdown);
    }
}

// Gives back every buffer still queued, played or not, with a shutdown event for each, then stops
// the voice and deletes the queue. Returns 0 for an unknown id.
int32_t Audio_FreePlayQueue(int32_t id) {
    cAudio_Sound* q = SlotOf(g_Audio.queues, id, AUDIO_QUEUE_BASE);
    if (!q) return 0;
    CNoise* v = q->queueVoice;
    // A voice taken over by another sound is left alone.
    if (v && v->soundId == static_cast<uint32_t>(id)) {
        const ALuint source = VoiceSource(v);
        // Stopping a source that has never played does nothing in OpenAL and would leave its
        // buffers unprocessed, hence the play first.
        alSourcePlay(source);
        alSourceStop(source);  // every queued buffer is processed now
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        for (ALint i = 0; i < processed; ++i) {
            int32_t bufferIndex = -1;
            if (!ReturnOneBuffer(source, &bufferIndex)) break;
            if (IsQueueId(v->soundId)) PostPlayback(id, bufferIndex, 1);
        }
        // Stopped only after the loop, so the buffers have already been reported with the shutdown
        // flag set.
        Audio_StopVoice(v, true);
    }
    DeleteRecord(g_Audio.queues, static_cast<size_t>(id - AUDIO_QUEUE_BASE));
    return 1;
}

// Drains the bound source of each queue; voices that are stopping are skipped.
void Audio_DrainPlayQueues() {
    for (size_t i = 0; i < g_Audio.queues.size(); ++i) {
        if (!g_Audio.queues[i]) continue;
        const uint32_t id = static_cast<uint32_t>(AUDIO_QUEUE_BASE) + static_cast<uint32_t>(i);
        for (CNoise* v : g_Audio.voices) {
            if (v->stopCountdown != 0 || v->stopRequested || v->soundId != id) continue;
            Audio_DrainQueue(v, static_cast<int32_t>(id), 0);
            // A queue plays through one voice at a time, so the search ends at the first match.
            break;
        }
    }
}

// Queues go first: freeing one posts its shutdown events and frees the sounds it holds, while
// freeing the sounds first would stop the queue voices from under them. The second loop takes the
// sounds that were in no queue, and clearing the tables makes new ids start from the bases again.
void Audio_FreeBufferSoundsAndQueues() {
    for (size_t i = 0; i < g_Audio.queues.size(); ++i)
        if (g_Audio.queues[i]) Audio_FreePlayQueue(AUDIO_QUEUE_BASE + static_cast<int32_t>(i));
    for (size_t i = 0; i < g_Audio.bufferSounds.size(); ++i)
        if (g_Audio.bufferSounds[i]) Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(i));
    g_Audio.queues.clear();
    g_Audio.bufferSounds.clear();
}
