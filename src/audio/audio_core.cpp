/*
 * Plays sounds through a pool of voices, each tied to one AL source, and keeps listener, emitter,
 * gain, pitch and loop state in step with the AL layer. A play request is built, validated, given
 * a voice, copied onto its source and started; from then on the tick advances gain ramps, finishes
 * stops and moves emitters. One integer id space covers both sounds and running voices, so many
 * calls first test which of the two they were handed. Everything shares g_Audio, which start-up
 * must fill before use and shutdown empties in a fixed order. Ogg sounds run through a separate
 * channel layer addressed by the voice's source index.
 */
#include "audio/audio_core.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/al_device.h"
#include "audio/audio_core_internal.h"
#include "audio/ogg_stream.h"
#include "audio/recording.h"
#include "audio/sync_group.h"
#include "data/ds_map.h"
#include "data/async_requests.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/object.h"

AudioCoreState g_Audio;

namespace {

// Start-up, the tick and the play and control calls test s_enabled. s_noAudio is the stronger
// switch: it forces s_enabled off in Audio_Init, and calls such as Audio_Exists and Audio_GetType
// read it directly.
bool s_enabled = false;
bool s_noAudio = false;

// The model number is the index into the table, so the order of the entries is part of the
// contract. Model 0 gives AL_NONE and model 8 the scaled exponent; 9 or a negative number gives
// -1, which callers recognise by its sign.
ALint FalloffToAL(int32_t model) {
    static const ALint kModels[] = {AL_NONE,
                                    AL_INVERSE_DISTANCE,
                                    AL_INVERSE_DISTANCE_CLAMPED,
                                    AL_LINEAR_DISTANCE,
                                    AL_LINEAR_DISTANCE_CLAMPED,
                                    AL_EXPONENT_DISTANCE,
                                    AL_EXPONENT_DISTANCE_CLAMPED,
                                    AL_INVERSE_DISTANCE_SCALED,
                                    AL_EXPONENT_DISTANCE_SCALED};
    return model >= 0 && model <= 8 ? kModels[model] : -1;
}

// Voice ids occupy the top of the id space, so one comparison separates them from sound ids.
// Negative ids count as sound ids here and are turned away by Audio_GetSound.
bool IsVoiceId(int32_t id) { return id >= AUDIO_VOICE_BASE; }

// The voice is active, has no stop running and has a source.
bool Live(const CNoise* v) { return v && v->active && v->stopCountdown == 0 && !v->stopRequested && v->sourceIndex >= 0; }

ALint SourceState(const CNoise* v) {
    // The preset value means a query that writes nothing reads as a source that has not started.
    ALint state = AL_INITIAL;
    alGetSourcei(VoiceSource(v), AL_SOURCE_STATE, &state);
    return state;
}

// An ogg voice counts as playing for as long as its sound exists, without a look at the source, so
// for those the caller must test v->active as well. For other sounds a paused source still counts
// as playing, which keeps paused voices from being reclaimed.
bool VoicePlays(const CNoise* v) {
    cAudio_Sound* s = Audio_GetSound(static_cast<int32_t>(v->soundId));
    if (!s) return false;
    if (s->IsOgg()) return true;
    const ALint state = SourceState(v);
    return state == AL_PLAYING || state == AL_PAUSED;
}

void LeaveEmitter(CNoise* v) {
    if (!v->emitter) return;
    // Slots are set to null and not erased, so the vector keeps its length for anyone walking it.
    // Begin fills the empty slots again.
    for (CNoise*& slot : v->emitter->voices)
        if (slot == v) slot = nullptr;
    v->emitter = nullptr;
}

template <typename F>
void ForVoicesOf(int32_t id, F&& f) {
    // A voice id reaches at most one voice, and none once its stop has begun. A sound id reaches
    // each voice that last played that sound, including idle and stopping ones, so the callback
    // has to test v->active itself.
    if (IsVoiceId(id)) {
        if (CNoise* v = Audio_GetVoice(id)) f(v);
        return;
    }
    for (CNoise* v : g_Audio.voices)
        if (v->soundId == static_cast<uint32_t>(id)) f(v);
}

AudioBus* MainBus() { return g_AudioBusManager ? g_AudioBusManager->mainBus : nullptr; }

}  // namespace

// The index is checked against the source table, so a null voice, or one without a source, gives
// handle 0.
ALuint VoiceSource(const CNoise* v) {
    return v && v->sourceIndex >= 0 && v->sourceIndex < static_cast<int32_t>(g_Audio.sources.size())
               ? g_Audio.sources[static_cast<size_t>(v->sourceIndex)]
               : 0;
}

// ---- gain ramps ----------------------------------------------------------------------------------

void CAudioGainRamp::Set(float newTarget, float milliseconds) {
    // The clock counts microseconds, hence the factor of 1000 below. Going from 1.0 to 0.0 over
    // 400 ms stores delta -1 and a duration of 400000; an Update 100000 later finds t = 0.25 and
    // current = 0.75.
    const int64_t now = AudioClock_Now();
    target = newTarget;
    // A zero or negative time applies at once. Setting endTime to now also cancels a ramp in
    // progress, because Update then takes its finished branch and keeps the target.
    if (milliseconds <= 0.0f) {
        current = newTarget;
        endTime = now;
        return;
    }
    // The new ramp starts at the level last computed and not at the old target, so replacing a
    // ramp halfway causes no jump.
    startValue = current;
    delta = newTarget - current;
    startTime = now;
    const int64_t duration = static_cast<int64_t>(static_cast<double>(milliseconds) * 1000.0);
    // A positive time below one microsecond truncates to 0, and the substitute of 1 prevents a
    // division by zero.
    inverseDuration = 1.0f / static_cast<float>(duration > 0 ? duration : 1);
    endTime = now + duration;
}

void CAudioGainRamp::Update() {
    const int64_t now = AudioClock_Now();
    if (now < endTime) {
        float t = static_cast<float>(now - startTime) * inverseDuration;
        t = std::clamp(t, 0.0f, 1.0f);
        current = startValue + delta * t;
    } else {
        // Past the end the target is copied, so no rounding error from the interpolation stays in
        // the final level.
        current = target;
    }
}

cAudio_Sound::~cAudio_Sound() {
    // The sound owns its AL buffer, so deleting the sound deletes the buffer too. This needs a
    // live AL context, which is why Audio_Shutdown frees the assets before it destroys the
    // context.
    if (HasBuffer() && alIsBuffer(alBuffer)) alDeleteBuffers(1, &alBuffer);
}

// ---- switches ------------------------------------------------------------------------------------

void Audio_SetEnabled(bool enabled) { s_enabled = enabled; }
// Audio_Init acts on this by clearing s_enabled, so it has to be set before start-up to keep the
// device closed.
void Audio_SetNoAudioOption(bool noAudio) { s_noAudio = noAudio; }
bool Audio_IsEnabled() { return s_enabled; }
bool Audio_NoAudioOption() { return s_noAudio; }
void Audio_PostMapBufferEvent(int32_t subtype, int32_t map, int32_t buffer) {
    Async_PostMapBufferEvent(map, buffer, subtype);
}

void Audio_PostMapEvent(int32_t subtype, int32_t map) {
    // A negative map id means there is no map to report on, and no event is posted.
    if (map >= 0) Async_PostMapEvent(map, subtype);
}

int32_t Audio_CheckALError(const char* label) {
    // Reading the AL error also clears it. A call before a group of AL calls therefore discards
    // older errors, so the call after the group reports on that group alone.
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        if (label)
            g_DebugConsole->Output("OpenAL error: %d (%s)\n", error, label);
        else
            g_DebugConsole->Output("OpenAL error: %d\n", error);
    }
    return error;
}

// ---- start-up, tick, shutdown --------------------------------------------------------------------

void Audio_Init() {
    // The no-audio option wins over an earlier Audio_SetEnabled(true). With audio off nothing
    // below runs, and g_Audio keeps no context, listener or sources.
    if (s_noAudio) s_enabled = false;
    if (!s_enabled) return;
    ALCdevice_struct* device = alcOpenDevice();
    g_Audio.context = alcCreateContext(device);
    // The AL calls below act on the current context, so this must come before the sources are
    // generated and the distance model is set.
    alcMakeContextCurrent(g_Audio.context);
    Audio_CheckALError("Initialising AL");
    if (!g_AudioBusManager) AudioBusManager_Create();
    if (!g_Audio.listener) g_Audio.listener = new CAudioListener;
    Audio_AllocateSources(128);
    alDistanceModel(AL_INVERSE_DISTANCE);
    CAudioListener* l = g_Audio.listener;
    // The listener starts at the origin, looking along +z with +y up. The tick sends these values
    // to AL.
    std::fill(l->position, l->position + 3, 0.0f);
    l->at[0] = 0, l->at[1] = 0, l->at[2] = 1;
    l->up[0] = 0, l->up[1] = 1, l->up[2] = 0;
    l->changed = 1;
    Audio_CheckALError("Audio_Init");
}

// The count sets both the number of sources and the voice limit. The two must stay equal, because
// Audio_AllocateVoice uses a voice's position in the voice table as its source index. The old
// handles are overwritten here, so they must already have been deleted.
void Audio_AllocateSources(int32_t count) {
    // Groups take their track count from the channel total: a new total ends them.
    SyncGroup_DestroyAll();
    g_Audio.sources.assign(static_cast<size_t>(count), 0);
    alGenSources(count, g_Audio.sources.data());
    Audio_CheckALError("Generating AL sources");
    Ogg_Layout(count);
    g_Audio.voiceLimit = count;
}

namespace {

void ApplyListener() {
    CAudioListener* l = g_Audio.listener;
    // Without a current context the AL calls have nothing to act on.
    if (!l || !alcGetCurrentContext()) return;
    alListener3f(AL_POSITION, l->position[0], l->position[1], l->position[2]);
    // The error is read after each call so that the message can name the property that was
    // refused.
    if (ALenum e = alGetError()) g_DebugConsole->Output("Error setting listener position %d\n", e);
    alListener3f(AL_VELOCITY, l->velocity[0], l->velocity[1], l->velocity[2]);
    if (ALenum e = alGetError()) g_DebugConsole->Output("Error setting listener velocity %d\n", e);
    // AL takes the orientation as six floats in one array, the facing direction first and the up
    // vector after it.
    const float orientation[6] = {l->at[0], l->at[1], l->at[2], l->up[0], l->up[1], l->up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    if (ALenum e = alGetError()) g_DebugConsole->Output("Error setting listener orientation %d\n", e);
    l->changed = 0;
}

// Drops finished voices from active emitters and sends the emitter's position and velocity to
// those still playing. The emitter setters for both only store numbers, so a move is heard from
// the next tick.
void EmitterPass() {
    for (size_t i = 0; i < g_Audio.emitters.size(); ++i) {
        CEmitter* e = g_Audio.emitters[i];
        if (!e || !e->active) continue;
        for (CNoise*& slot : e->voices) {
            CNoise* v = slot;
            if (!v) continue;
            // This is also where a buffer voice that ran to its end is noticed: its source has
            // left the playing and paused states. Clearing active and the stop fields makes the
            // voice reusable, and both links between voice and emitter are cut together so that
            // neither side keeps a stale pointer.
            if (!v->active || !VoicePlays(v)) {
                v->active = 0;
                v->stopCountdown = 0;
                v->stopRequested = 0;
                v->emitter = nullptr;
                slot = nullptr;
                continue;
            }
            const ALuint source = VoiceSource(v);
            alSource3f(source, AL_POSITION, e->x, e->y, e->z);
            alSource3f(source, AL_VELOCITY, e->vx, e->vy, e->vz);
            if (ALenum err = alGetError()) g_DebugConsole->Output("Error updating audio emitter %d\n", err);
        }
    }
}

}  // namespace

void Audio_Tick() {
    // With audio off there may be no context, so nothing below may run.
    if (!s_enabled) return;
    EndOfPlayback_Update();
    const int64_t now = AudioClock_Now();
    // Zero stands for "no tick yet", so the first time is stored once and kept until shutdown
    // resets it.
    if (g_Audio.firstTickTime == 0) g_Audio.firstTickTime = now;
    g_Audio.lastTickTime = now;
    alSetAudioFrameTime(now);
    // Group gains are a factor in CNoise_ComputeGain, so groups advance before the voice loop
    // below.
    AudioGroup_Tick();
    ApplyListener();
    Audio_CheckALError("Audio_Tick Start");
    Ogg_Update();
    SyncGroup_Update();
    // Asset sounds, buffer sounds and play queues follow their gain ramps. Stream ramps are left
    // where they are: a timed change addressed to a stream never takes effect (one at once does,
    // through the voices). The game relies on it: the intro's fade asks the menu music's stream to
    // fall silent over 400 ms, and only ever raises the gain of the voice again, so a stream that
    // followed the ramp would keep that music silent for the rest of the run.
    for (const std::vector<cAudio_Sound*>* table : {&g_Audio.assets, &g_Audio.bufferSounds, &g_Audio.queues})
        for (cAudio_Sound* s : *table)
            if (s) s->gain.Update();
    // Comes after the sound ramps, so the product sent to each source uses the sound gains of this
    // same tick.
    for (CNoise* v : g_Audio.voices) {
        if (!v->active) continue;
        // A soft stop sets the counter to 1 with the gain at zero. The next tick makes it 2 and
        // the one after makes it 3, which performs the real stop, so the source has been silent
        // for a while before it is cut.
        if (v->stopCountdown != 0) {
            int32_t next = v->stopCountdown + 1;
            // An ogg voice can still be active after the real stop, because its channel ends
            // later. Its counter then goes from 3 to 0, and stopRequested is what keeps the voice
            // out of lookups.
            if (next > 3) next = 0;
            v->stopCountdown = next;
            if (next == 3) Audio_StopVoice(v, true);
            continue;
        }
        v->gain.Update();
        // The gain is sent on each tick, ramp or no ramp, so changes in the emitter's or group's
        // gain also reach the source this way. Pitch is not repeated here, so its setters must
        // send it themselves.
        if (Live(v)) alSourcef(VoiceSource(v), AL_GAIN, CNoise_ComputeGain(v));
    }
    EmitterPass();
    Recording_Deliver();
    Audio_DrainPlayQueues();
    Audio_CheckALError("Audio_Tick End");
}

void Audio_Shutdown() {
    // Runs even when audio is disabled, ahead of the early return.
    Recording_Shutdown();
    // With audio disabled, only the tables that can be filled without a device are emptied.
    if (!s_enabled) {
        SyncGroup_DestroyAll();
        Audio_FreeBufferSoundsAndQueues();
        Audio_FreeAssets();
        return;
    }
    // Voices are stopped while their sources and sounds still exist. The immediate form is needed
    // because no further tick will run to finish a soft stop.
    Audio_StopAll(true);
    Audio_FreeBufferSoundsAndQueues();
    SyncGroup_DestroyAll();
    Ogg_Shutdown();
    Ogg_ResetPollingMode();
    if (g_Audio.context && g_Audio.context->device) {
        Audio_CloseOutputDevice(g_Audio.context->device);
        g_Audio.context->device = nullptr;
    }
    if (!g_Audio.sources.empty()) {
        alDeleteSources(static_cast<int32_t>(g_Audio.sources.size()), g_Audio.sources.data());
        Audio_CheckALError("Deleting AL sources");
        g_Audio.sources.clear();
    }
    delete g_Audio.listener;
    g_Audio.listener = nullptr;
    for (CEmitter* e : g_Audio.emitters) {
        // The bus holds a plain pointer to the emitter, so it is taken off the bus's list before
        // it is deleted. The mixer lock covers the change to the list, and it is taken afresh for
        // each emitter so that it is not held throughout the loop.
        if (e && g_AudioBusManager && e->bus) {
            AudioMixerLock hold;
            auto& list = e->bus->emitters;
            list.erase(std::remove(list.begin(), list.end(), static_cast<IAudioBusEmitter*>(e)), list.end());
        }
        delete e;
    }
    g_Audio.emitters.clear();
    // Must come before the context is destroyed, since deleting a sound can delete its AL buffer.
    Audio_FreeAssets();
    for (CNoise* v : g_Audio.voices) delete v;
    g_Audio.voices.clear();
    EndOfPlayback_Reset();
    EndOfPlayback_Update();
    {
        // A bus freed on the collector's thread looks the current context up, and locks it, under
        // the mixer's lock; the context goes under that lock too, so no such lookup can find it
        // half destroyed.
        AudioMixerLock hold;
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(g_Audio.context);
    }
    g_Audio.context = nullptr;
    // Comes after the emitter loop, which needs the manager and its buses to take emitters off
    // their lists.
    AudioBusManager_Destroy();
    // These values go back to their starting state so that a later Audio_Init begins afresh; the
    // first tick time in particular is only stored while it is 0.
    g_Audio.firstTickTime = g_Audio.lastTickTime = 0;
    g_Audio.falloffModel = 0;
    g_Audio.defaultListenerMask = 1;
}

// ---- lookups -------------------------------------------------------------------------------------

cAudio_Sound* Audio_GetSound(int32_t id) {
    // The id space is cut into rising ranges: assets from 0, then buffer sounds, play queues,
    // streams and finally voices. The table index is the id minus the base of its range, so
    // AUDIO_QUEUE_BASE + 2 is queues[2]. Voice ids give null, and a caller holding one must go
    // through the voice's soundId.
    if (id < 0 || id >= AUDIO_VOICE_BASE) return nullptr;
    if (id < AUDIO_BUFFER_SOUND_BASE)
        return id < static_cast<int32_t>(g_Audio.assets.size()) ? g_Audio.assets[static_cast<size_t>(id)] : nullptr;
    if (id >= AUDIO_STREAM_BASE) {
        const size_t i = static_cast<size_t>(id - AUDIO_STREAM_BASE);
        cAudio_Sound* s = i < g_Audio.streams.size() ? g_Audio.streams[i] : nullptr;
        // A sound marked destroyed may still sit in its table, but it is hidden from lookups from
        // that moment.
        return s && !s->destroyed ? s : nullptr;
    }
    const size_t i = static_cast<size_t>(id < AUDIO_QUEUE_BASE ? id - AUDIO_BUFFER_SOUND_BASE : id - AUDIO_QUEUE_BASE);
    const std::vector<cAudio_Sound*>& table = id < AUDIO_QUEUE_BASE ? g_Audio.bufferSounds : g_Audio.queues;
    cAudio_Sound* s = i < table.size() ? table[i] : nullptr;
    return s && !s->destroyed ? s : nullptr;
}

CNoise* Audio_GetVoice(int32_t voiceId) {
    if (voiceId < AUDIO_VOICE_BASE) return nullptr;
    // A voice stops answering to its id as soon as a stop begins, soft or immediate, even though
    // it may still occupy its source. Code that has to reach stopping voices must walk
    // g_Audio.voices instead.
    for (CNoise* v : g_Audio.voices)
        if (v->active && v->stopCountdown == 0 && !v->stopRequested && v->voiceId == static_cast<uint32_t>(voiceId))
            return v;
    return nullptr;
}

// Unlike Audio_GetVoice this does not require the voice to be active. Audio_AllocateVoice relies
// on that to find the idle voice of a play queue again.
CNoise* Audio_FindVoiceOfSound(int32_t soundId) {
    for (CNoise* v : g_Audio.voices)
        if (v->stopCountdown == 0 && !v->stopRequested && v->soundId == static_cast<uint32_t>(soundId)) return v;
    return nullptr;
}

int32_t Audio_SourceCount() { return static_cast<int32_t>(g_Audio.sources.size()); }
int32_t Audio_VoiceCount() { return static_cast<int32_t>(g_Audio.voices.size()); }
int32_t Audio_VoiceLimit() { return g_Audio.voiceLimit; }
CNoise* Audio_VoiceAt(int32_t i) {
    return i >= 0 && i < Audio_VoiceCount() ? g_Audio.voices[static_cast<size_t>(i)] : nullptr;
}
ALuint Audio_SourceHandle(int32_t i) {
    return i >= 0 && i < Audio_SourceCount() ? g_Audio.sources[static_cast<size_t>(i)] : 0;
}
CAudioListener* Audio_GetListener() { return g_Audio.listener; }
int64_t Audio_FirstTickTime() { return g_Audio.firstTickTime; }
int64_t Audio_LastTickTime() { return g_Audio.lastTickTime; }

const char* Audio_GetAssetName(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_Audio.assetNames.size())) return nullptr;
    // assetNames and assets are parallel tables. A name whose asset slot is null is treated as
    // absent. The pointer returned belongs to the stored string and is valid only while that
    // string is unchanged.
    const std::string& n = g_Audio.assetNames[static_cast<size_t>(index)];
    return g_Audio.assets[static_cast<size_t>(index)] ? n.c_str() : nullptr;
}

// The search does not stop at the first hit, so the highest index wins when a name occurs twice:
// for "a", "b", "a" a search for "a" returns 2.
int32_t Audio_FindAsset(const char* name) {
    if (!name) return -1;
    int32_t found = -1;
    for (size_t i = 0; i < g_Audio.assetNames.size(); ++i)
        if (g_Audio.assets[i] && g_Audio.assetNames[i] == name) found = static_cast<int32_t>(i);
    return found;
}

// Never returns null, so the result can go straight into a message. A voice is named after the
// sound it plays, and an id outside the asset table gives the placeholder text.
const char* Audio_GetName(int32_t id) {
    if (!s_enabled) return "<undefined>";
    if (IsVoiceId(id)) {
        CNoise* v = Audio_GetVoice(id);
        if (!v) return "<undefined>";
        id = static_cast<int32_t>(v->soundId);
    }
    const char* n = Audio_GetAssetName(id);
    return n ? n : "<undefined>";
}

int32_t Audio_AssetCount() { return static_cast<int32_t>(g_Audio.assets.size()); }

// ---- play requests -------------------------------------------------------------------------------

namespace {

// Sound and emitter are looked up once, here, and the request carries plain pointers. It should be
// used promptly, before either can be freed. A failed lookup leaves null for Audio_ValidatePlay to
// report.
SAudioPlayRequest Common(int32_t sound, int32_t emitter, float priority, bool loop) {
    SAudioPlayRequest r;
    r.soundId = static_cast<uint32_t>(sound);
    r.sound = Audio_GetSound(sound);
    r.emitterIndex = emitter;
    // Any index outside the table names no emitter (a negative one included).
    r.emitter = emitter >= 0 && emitter < static_cast<int32_t>(g_Audio.emitters.size())
                    ? g_Audio.emitters[static_cast<size_t>(emitter)]
                    : nullptr;
    r.priority = priority;
    r.loop = loop ? 1 : 0;
    // A sound on an emitter takes the emitter's mask, and a sound without one uses mask 1.
    r.listenerMask = r.emitter ? static_cast<int32_t>(r.emitter->listenerMask) : 1;
    return r;
}

}  // namespace

SAudioPlayRequest SAudioPlayRequest::Plain(int32_t sound, float priority, bool loop) {
    SAudioPlayRequest r = Common(sound, -1, priority, loop);
    // The kind selects how ApplyToSource places the source: 0 is fixed to the listener, 1 is a
    // given position, 2 follows an emitter.
    r.kind = 0;
    return r;
}

SAudioPlayRequest SAudioPlayRequest::OnEmitter(int32_t emitter, int32_t sound, bool loop, float priority) {
    SAudioPlayRequest r = Common(sound, emitter, priority, loop);
    r.kind = 2;
    return r;
}

SAudioPlayRequest SAudioPlayRequest::AtPosition(int32_t sound, bool loop, float priority, float x, float y, float z,
                                                float reference, float maximum, float factor) {
    SAudioPlayRequest r = Common(sound, -1, priority, loop);
    r.kind = 1;
    r.x = x, r.y = y, r.z = z;
    r.falloffRef = reference, r.falloffMax = maximum, r.falloffFactor = factor;
    return r;
}

namespace {

// A member that is a number, an int32 or a bool.
bool NumberMember(VXObjectBase* o, const char* name, double* out) {
    // A null object is treated like a missing member. *out is written only on success, so a caller
    // that ignores a false result keeps its default.
    RValue* v = o ? o->FindMemberByName(name) : nullptr;
    if (!v) return false;
    switch (v->Kind()) {
        // Bools are stored in the real field, so both kinds are read the same way.
        case KIND_REAL:
        case KIND_BOOL: *out = v->real; return true;
        case KIND_INT32: *out = v->i32; return true;
        default: return false;
    }
}

}  // namespace

SAudioPlayRequest SAudioPlayRequest::FromStruct(VXObjectBase* o) {
    SAudioPlayRequest r;
    // If the struct has no usable "sound", the id stays -1 and the sound pointer null, and
    // Audio_ValidatePlay refuses the request.
    r.soundId = static_cast<uint32_t>(-1);
    double d = 0;
    if (NumberMember(o, "sound", &d)) {
        r.soundId = static_cast<uint32_t>(static_cast<int32_t>(d));
        r.sound = Audio_GetSound(static_cast<int32_t>(d));
    }
    if (NumberMember(o, "emitter", &d)) r.emitterIndex = static_cast<int32_t>(d);
    // The position is looked at only when no emitter is named. Any index other than -1 makes this
    // an emitter request, even one outside the table; that one ends with a null emitter and is
    // refused at validation.
    if (r.emitterIndex == -1) {
        RValue* position = o ? o->FindMemberByName("position") : nullptr;
        if (VXObjectBase* p = position ? position->AsObject() : nullptr) {
            r.kind = 1;
            if (NumberMember(p, "x", &d)) r.x = static_cast<float>(d);
            if (NumberMember(p, "y", &d)) r.y = static_cast<float>(d);
            if (NumberMember(p, "z", &d)) r.z = static_cast<float>(d);
            if (NumberMember(p, "falloff_ref", &d)) r.falloffRef = static_cast<float>(d);
            if (NumberMember(p, "falloff_max", &d)) r.falloffMax = static_cast<float>(d);
            if (NumberMember(p, "falloff_factor", &d)) r.falloffFactor = static_cast<float>(d);
        }
    } else {
        r.kind = 2;
        r.emitter = r.emitterIndex >= 0 && r.emitterIndex < static_cast<int32_t>(g_Audio.emitters.size())
                        ? g_Audio.emitters[static_cast<size_t>(r.emitterIndex)]
                        : nullptr;
    }
    if (NumberMember(o, "priority", &d)) r.priority = static_cast<float>(d);
    if (NumberMember(o, "loop", &d)) r.loop = d != 0 ? 1 : 0;
    if (NumberMember(o, "gain", &d)) r.gain = std::max(static_cast<float>(d), 0.0f);
    // An offset of exactly -1 is kept because ApplyToSource reads it as "start at the sound's own
    // track position". Other negatives become 0: -2 gives 0, while 1.5 stays 1.5.
    if (NumberMember(o, "offset", &d)) r.offset = d != -1 && d < 0 ? 0.0f : static_cast<float>(d);
    if (NumberMember(o, "pitch", &d)) r.pitch = d <= 0 ? 0.0f : static_cast<float>(d);
    if (NumberMember(o, "listener_mask", &d)) r.listenerMask = static_cast<int32_t>(d);
    return r;
}

// The level is the product of voice, sound, emitter and group gain: 0.5 * 0.8 * 0.5 * 1.0 = 0.2. A
// missing sound or emitter counts as 1. The master gain is left out because it is set on the AL
// listener.
float CNoise_ComputeGain(const CNoise* v) {
    cAudio_Sound* s = Audio_GetSound(static_cast<int32_t>(v->soundId));
    float g = v->gain.current * (s ? s->gain.current : 1.0f) * (v->emitter ? v->emitter->gain : 1.0f);
    if (s) g *= AudioGroup_GetGain(s->group);
    return g;
}

// Works like the gain product, but groups have no part in it.
float CNoise_ComputePitch(const CNoise* v) {
    cAudio_Sound* s = Audio_GetSound(static_cast<int32_t>(v->soundId));
    return (s ? s->pitch : 1.0f) * v->pitch * (v->emitter ? v->emitter->pitch : 1.0f);
}

// True means the request must be refused. With audio disabled the refusal is silent, and the other
// cases are logged. The sound is tested first because the group check reads through it, and
// passing this check is what lets ApplyToSource use r.emitter for kind 2 without a test.
bool Audio_ValidatePlay(const SAudioPlayRequest& r) {
    if (!s_enabled) return true;
    if (!r.sound) {
        g_DebugConsole->Output("Error: No sound found for asset index %d\n", static_cast<int32_t>(r.soundId));
        return true;
    }
    if (!AudioGroup_IsLoaded(r.sound->group)) {
        g_DebugConsole->Output("Error: Audio group for %s (%d) is not loaded\n",
                               Audio_GetName(static_cast<int32_t>(r.soundId)), r.sound->group);
        return true;
    }
    if (r.kind == 2) {
        if (!r.emitter) {
            g_DebugConsole->Output("Error: No emitter found for index %d\n", r.emitterIndex);
            return true;
        }
        if (!r.emitter->active) {
            g_DebugConsole->Output("Error: Emitter %d is inactive\n", r.emitterIndex);
            return true;
        }
    }
    return false;
}

// Looks for a voice in four steps: the queue's own idle voice, any finished voice, a new voice
// while the limit allows, and last the voice with the lowest priority. Null means that all voices
// are busy with sounds of equal or higher priority, or that only ogg voices could be given up to a
// sound that is not ogg.
CNoise* Audio_AllocateVoice(int32_t soundId, float priority) {
    cAudio_Sound* sound = Audio_GetSound(soundId);
    const bool newIsOgg = sound && sound->IsOgg();
    // A play queue goes back to the voice it had before, because its buffers are queued on that
    // voice's source. This applies only while the voice is not playing or paused.
    if (sound && sound->isQueue) {
        if (CNoise* v = Audio_FindVoiceOfSound(soundId)) {
            cAudio_Sound* held = Audio_GetSound(static_cast<int32_t>(v->soundId));
            if (!v->active || !held || (!held->IsOgg() && SourceState(v) != AL_PLAYING && SourceState(v) != AL_PAUSED))
                return v;
        }
    }
    for (CNoise* v : g_Audio.voices) {
        // A queue voice with buffers still attached is passed over even when inactive, so that
        // another sound does not take a source that holds the queue's data.
        if (v->soundId >= static_cast<uint32_t>(AUDIO_QUEUE_BASE) && v->soundId < static_cast<uint32_t>(AUDIO_STREAM_BASE)) {
            ALint queued = 0;
            alGetSourcei(VoiceSource(v), AL_BUFFERS_QUEUED, &queued);
            if (queued > 0) continue;
        }
        if (!v->active) return v;
        if (!v->ogg) {
            const ALint state = SourceState(v);
            // A buffer sound that ended by itself can still be marked active. Its source state
            // reveals the end, and the release cleans up the emitter link and the buffer before
            // reuse. Ogg voices are left out, as their source state is not used to judge them.
            if (state == AL_STOPPED || state == AL_INITIAL) {
                Audio_ReleaseVoice(v);
                return v;
            }
        }
    }
    if (static_cast<int32_t>(g_Audio.voices.size()) < g_Audio.voiceLimit) {
        auto* v = new CNoise;
        v->listenerMask = static_cast<int32_t>(g_Audio.defaultListenerMask);
        // Voice number i always plays on source number i. The limit equals the source count, so
        // the new index is in range.
        v->sourceIndex = static_cast<int32_t>(g_Audio.voices.size());
        g_Audio.voices.push_back(v);
        return v;
    }
    CNoise* best = nullptr;
    for (CNoise* v : g_Audio.voices) {
        // An ogg voice is given up only to another ogg sound; stopping one merely asks its channel
        // to end and returns before it has.
        if (v->ogg && !newIsOgg) continue;
        // Only a strictly lower priority can be displaced, and the first one found wins a tie.
        // With voices at 10, 5 and 5, a request at 8 takes the first 5, and a request at 5 gets
        // nothing. Softly stopped voices have a hugely negative priority and so go first.
        if (v->priority < priority && (!best || v->priority < best->priority)) best = v;
    }
    if (best) Audio_StopVoice(best, true);
    return best;
}

namespace {

void ApplyToSource(CNoise* v, const SAudioPlayRequest& r) {
    const ALuint src = VoiceSource(v);
    cAudio_Sound* s = r.sound;
    // Looping of ogg sounds is handled by the ogg layer, so the source itself must not loop. Play
    // queues get neither a buffer nor a loop setting here, since their buffers are queued on the
    // source.
    if (s->IsOgg()) {
        alSourcei(src, AL_LOOPING, 0);
    } else if (!s->isQueue) {
        // The buffer is attached first because the offset and the loop points refer to positions
        // inside it.
        alSourcei(src, AL_BUFFER, static_cast<ALint>(s->alBuffer));
        alSourcef(src, AL_SEC_OFFSET, v->offset != -1.0f ? v->offset : s->trackPosition);
        alSourcei(src, AL_LOOPING, v->loop);
        alSourceSetLoopPoint(src, AL_LOOP_START, v->loopStart);
        alSourceSetLoopPoint(src, AL_LOOP_END, v->loopEnd);
    }
    alSourcef(src, AL_GAIN, CNoise_ComputeGain(v));
    alSourcef(src, AL_PITCH, CNoise_ComputePitch(v));
    // An emitter's own bus takes precedence, and other voices go to the main bus.
    AudioBus* bus = v->emitter && v->emitter->bus ? v->emitter->bus : MainBus();
    alSourceSetBus(src, bus);
    // This call names no source, so it has to be made ahead of the play call it is meant for.
    // StartVoice repeats it for queues and ResumeVoice for resumed voices.
    alSetPlayListenerMask(static_cast<uint32_t>(v->listenerMask));
    // The distance model is set per source when a positioned sound starts. A later
    // Audio_SetFalloffModel changes the global model without touching sources already started.
    auto distanceModel = [src] {
        const ALint model = FalloffToAL(g_Audio.falloffModel);
        if (model < 0) g_DebugConsole->Output("Audio falloff is an unknown model\n");
        alSourcei(src, AL_DISTANCE_MODEL, model);
    };
    switch (r.kind) {
        case 0:
            alSourcef(src, AL_MAX_DISTANCE, 100000.0f);
            // Relative to the listener at position zero, the sound stays with the listener
            // wherever it moves.
            alSourcei(src, AL_SOURCE_RELATIVE, 1);
            alSource3f(src, AL_POSITION, 0, 0, 0);
            alSource3f(src, AL_VELOCITY, 0, 0, 0);
            break;
        case 1:
            alSourcef(src, AL_MAX_DISTANCE, r.falloffMax);
            alSourcei(src, AL_SOURCE_RELATIVE, 0);
            alSource3f(src, AL_POSITION, r.x, r.y, r.z);
            alSource3f(src, AL_VELOCITY, 0, 0, 0);
            alSourcef(src, AL_REFERENCE_DISTANCE, r.falloffRef);
            alSourcef(src, AL_ROLLOFF_FACTOR, r.falloffFactor);
            distanceModel();
            break;
        default: {
            // Kind 2 comes here, and the emitter is used without a test, so the request must have
            // passed Audio_ValidatePlay.
            CEmitter* e = r.emitter;
            alSourcef(src, AL_MAX_DISTANCE, e->falloffMax);
            alSourcei(src, AL_SOURCE_RELATIVE, 0);
            alSource3f(src, AL_POSITION, e->x, e->y, e->z);
            alSource3f(src, AL_VELOCITY, e->vx, e->vy, e->vz);
            alSourcef(src, AL_REFERENCE_DISTANCE, e->falloffRef);
            alSourcef(src, AL_ROLLOFF_FACTOR, e->falloffFactor);
            distanceModel();
            break;
        }
    }
}

// Copies the request into the voice, links it to its emitter and then writes the source. The
// fields must be complete before ApplyToSource, which reads most of its values from the voice.
void Begin(CNoise* v, const SAudioPlayRequest& r) {
    v->stopCountdown = 0;
    // Each play gets a new id, so an id kept from an earlier play on the same voice no longer
    // finds it.
    v->voiceId = g_Audio.nextVoiceId++;
    v->soundId = r.soundId;
    v->priority = r.priority;
    // A time of 0 also ends any ramp left over from the voice's previous sound.
    v->gain.Set(r.gain, 0);
    v->offset = r.offset;
    v->pitch = r.pitch;
    v->listenerMask = r.listenerMask;
    v->loop = r.sound->isQueue ? 0 : r.loop;
    v->emitter = r.emitter;
    // The loop points are copied, so changing them on this voice later leaves the sound's own
    // values alone.
    v->loopStart = r.sound->loopStart;
    v->loopEnd = r.sound->loopEnd;
    if (r.kind == 2 && r.emitter) {
        bool placed = false;
        for (CNoise*& slot : r.emitter->voices) {
            // An empty slot, or one whose voice has gone inactive, is used again before the list
            // grows.
            if (!slot || !slot->active) {
                slot = v;
                placed = true;
                break;
            }
        }
        if (!placed) r.emitter->voices.push_back(v);
    }
    ApplyToSource(v, r);
}

bool StartVoice(cAudio_Sound* s, CNoise* v) {
    bool started = false;
    if (s->isQueue) {
        alSetPlayListenerMask(static_cast<uint32_t>(v->listenerMask));
        alSourcePlay(VoiceSource(v));
        started = true;
    } else if (s->IsOgg()) {
        // The file path of a streamed sound is looked up at its first play and is then already
        // there for later ones.
        if (s->streamed && s->filePath.empty()) Ogg_ResolveStreamPath(s);
        started = Ogg_Play(s, v) != -1;
    } else if (s->HasBuffer()) {
        alBufferSetName(s->alBuffer, s->name.c_str());
        alSourcePlay(VoiceSource(v));
        started = true;
    }
    // The voice becomes active only once something has really started. On failure it is taken off
    // its emitter and left inactive, so the next allocation can use it.
    if (started) {
        v->stopRequested = 0;
        v->ogg = s->IsOgg() ? 1 : 0;
        v->active = 1;
    } else {
        LeaveEmitter(v);
    }
    return started;
}

}  // namespace

void Audio_BeginVoice(CNoise* v, const SAudioPlayRequest& r) { Begin(v, r); }

// Returns the id of the new voice, or -1 when the request is refused, no voice is available or the
// start fails. A caller must be ready for -1 in ordinary play, because a low priority can find all
// voices taken.
int32_t Audio_Play(SAudioPlayRequest r) {
    if (Audio_ValidatePlay(r)) return -1;
    CNoise* v = Audio_AllocateVoice(static_cast<int32_t>(r.soundId), r.priority);
    if (!v) return -1;
    // Clears errors from earlier calls so that the check after starting reports on this play
    // alone.
    Audio_CheckALError("Before playing sound");
    Begin(v, r);
    if (!StartVoice(r.sound, v)) return -1;
    Audio_CheckALError("After playing sound");
    // Play queues are not registered for the end-of-playback record. Audio_StopVoice makes the
    // same exception, and the two must agree.
    if (!r.sound->isQueue)
        EndOfPlayback_AddVoice(v->sourceIndex, static_cast<int32_t>(v->voiceId), static_cast<int32_t>(v->soundId));
    return static_cast<int32_t>(v->voiceId);
}

// Returns a voice to the free state and unhooks its source. The source should have stopped
// already, as AL refuses a buffer change on a playing or paused one.
void Audio_ReleaseVoice(CNoise* v) {
    if (!v) return;
    v->active = 0;
    v->stopCountdown = 0;
    v->stopRequested = 0;
    LeaveEmitter(v);
    // The queue is drained before the buffer is detached, while the source still holds the queued
    // buffers.
    Audio_DrainQueue(v, static_cast<int32_t>(v->soundId), 1);
    if (v->sourceIndex >= 0) alSourcei(VoiceSource(v), AL_BUFFER, 0);
}

// An immediate stop cuts the source and releases the voice now; otherwise the voice is silenced
// and the tick completes the stop. A queue's voice is handled even when inactive, because its
// source may still hold buffers.
void Audio_StopVoice(CNoise* v, bool immediate) {
    if (!v) return;
    cAudio_Sound* s = Audio_GetSound(static_cast<int32_t>(v->soundId));
    const bool queue = s && s->isQueue;
    if (!v->active && !queue) return;
    if (immediate) {
        // A nonzero countdown means a soft stop has already marked this playback as stopped, so it
        // is not marked twice.
        if (!queue && v->stopCountdown == 0) EndOfPlayback_MarkStopped(v->sourceIndex);
        v->stopRequested = 1;
        if (v->ogg) {
            Ogg_Stop(v->sourceIndex);  // the update frees the voice when its channel has ended
            return;
        }
        alSourceStop(VoiceSource(v));
        if (ALenum e = alGetError())
            g_DebugConsole->Output("Error stopping sound %d error code %d\n", static_cast<int32_t>(v->soundId), e);
        Audio_ReleaseVoice(v);
        return;
    }
    // A second soft stop must not set the counter back to 1, or repeated calls could put off the
    // real stop without end.
    if (v->stopCountdown != 0) return;
    v->stopCountdown = 1;
    v->gain.Set(0.0f, 0);
    // A voice on its way out becomes the first choice when Audio_AllocateVoice has to displace
    // one.
    v->priority = -1e9f;
    alSourcef(VoiceSource(v), AL_GAIN, CNoise_ComputeGain(v));
    if (!queue) EndOfPlayback_MarkStopped(v->sourceIndex);
}

void Audio_StopSound(int32_t id) {
    if (!s_enabled) return;
    if (IsVoiceId(id)) {
        Audio_StopVoice(Audio_GetVoice(id), false);
        return;
    }
    // A sound id stops each of its voices that has no immediate stop pending, and all of them fade
    // through the soft path.
    for (CNoise* v : g_Audio.voices)
        if (v->soundId == static_cast<uint32_t>(id) && !v->stopRequested) Audio_StopVoice(v, false);
}

void Audio_StopAll(bool immediate) {
    for (CNoise* v : g_Audio.voices) Audio_StopVoice(v, immediate);
}

namespace {

void PauseVoice(CNoise* v) {
    if (!v || !v->active || !Audio_GetSound(static_cast<int32_t>(v->soundId))) return;
    if (v->ogg) {
        Ogg_Pause(v->sourceIndex);
        return;
    }
    // Only a playing source is paused, so a finished one keeps its stopped state and can still be
    // reclaimed.
    if (SourceState(v) != AL_PLAYING) return;
    alSourcePause(VoiceSource(v));
    if (ALenum e = alGetError())
        g_DebugConsole->Output("Error pausing sound %d error code %d\n", static_cast<int32_t>(v->soundId), e);
}

void ResumeVoice(CNoise* v) {
    if (!v || !v->active || !Audio_GetSound(static_cast<int32_t>(v->soundId))) return;
    if (v->ogg) {
        Ogg_Resume(v->sourceIndex, v);
        return;
    }
    // AL restarts a source from the beginning when play is called while it is playing, so only a
    // paused source is resumed.
    if (SourceState(v) != AL_PAUSED) return;
    alSetPlayListenerMask(static_cast<uint32_t>(v->listenerMask));
    alSourcePlay(VoiceSource(v));
    if (ALenum e = alGetError())
        g_DebugConsole->Output("Error resuming sound %d error code %d\n", static_cast<int32_t>(v->soundId), e);
}

}  // namespace

void Audio_PauseSound(int32_t id) {
    if (s_enabled) ForVoicesOf(id, PauseVoice);
}
void Audio_ResumeSound(int32_t id) {
    if (s_enabled) ForVoicesOf(id, ResumeVoice);
}
void Audio_PauseAll() {
    if (!s_enabled) return;
    for (CNoise* v : g_Audio.voices)
        if (v->active) PauseVoice(v);
}
void Audio_ResumeAll() {
    if (!s_enabled) return;
    for (CNoise* v : g_Audio.voices)
        if (v->active) ResumeVoice(v);
}

bool Audio_IsPlaying(int32_t id) {
    if (!s_enabled) return false;
    if (IsVoiceId(id)) {
        CNoise* v = Audio_GetVoice(id);
        // Paused voices count as playing here, while voices with a stop under way do not.
        return v && VoicePlays(v);
    }
    for (CNoise* v : g_Audio.voices)
        if (v->active && v->stopCountdown == 0 && !v->stopRequested && v->soundId == static_cast<uint32_t>(id) &&
            VoicePlays(v))
            return true;
    return false;
}

bool Audio_IsPaused(int32_t id) {
    if (!s_enabled) return false;
    bool paused = false;
    // For a sound id, one paused voice is enough to answer true, even if others are playing.
    ForVoicesOf(id, [&](CNoise* v) {
        if (v->active && SourceState(v) == AL_PAUSED) paused = true;
    });
    return paused;
}

bool Audio_Exists(int32_t id) {
    // This tests the no-audio option and not s_enabled, so sounds in the tables are still reported
    // while audio is merely disabled. A voice id exists only as long as the voice plays.
    if (s_noAudio) return false;
    if (IsVoiceId(id)) {
        CNoise* v = Audio_GetVoice(id);
        return v && VoicePlays(v);
    }
    return Audio_GetSound(id) != nullptr;
}

// A voice id changes the factor of that voice, and a sound id changes the factor shared by all its
// voices. With a time of 0 the result is sent to the sources right away; a ramp is left to the
// tick.
void Audio_SetGain(int32_t id, float gain, float ms) {
    if (!s_enabled) return;
    gain = std::max(gain, 0.0f);
    if (IsVoiceId(id)) {
        CNoise* v = Audio_GetVoice(id);
        if (!v) return;
        v->gain.Set(gain, ms);
        if (ms == 0 && Live(v)) alSourcef(VoiceSource(v), AL_GAIN, CNoise_ComputeGain(v));
        return;
    }
    cAudio_Sound* s = Audio_GetSound(id);
    if (!s) return;
    s->gain.Set(gain, ms);
    if (ms != 0) return;
    for (CNoise* v : g_Audio.voices)
        if (v->soundId == static_cast<uint32_t>(id) && Live(v))
            alSourcef(VoiceSource(v), AL_GAIN, CNoise_ComputeGain(v));
}

// Returns the id's own factor at this moment, not the full product. During a ramp that is an
// in-between value, and an unknown id gives 0.
float Audio_GetGain(int32_t id) {
    if (!s_enabled) return 0.0f;
    if (IsVoiceId(id)) {
        CNoise* v = Audio_GetVoice(id);
        return v ? v->gain.current : 0.0f;
    }
    cAudio_Sound* s = Audio_GetSound(id);
    return s ? s->gain.current : 0.0f;
}

void Audio_SetPitch(int32_t id, float pitch) {
    if (!s_enabled) return;
    // The lower bound is roughly 1/256, which mirrors the upper one, so pitch can never reach zero
    // or go negative through this call.
    pitch = std::clamp(pitch, 0.0039f, 256.0f);
    if (IsVoiceId(id)) {
        CNoise* v = Audio_GetVoice(id);
        if (!v) return;
        v->pitch = pitch;
        if (v->sourceIndex >= 0) alSourcef(VoiceSource(v), AL_PITCH, CNoise_ComputePitch(v));
        return;
    }
    cAudio_Sound* s = Audio_GetSound(id);
    if (!s) return;
    s->pitch = pitch;
    // The tick does not resend pitch, so each live voice of the sound must be updated here.
    for (CNoise* v : g_Audio.voices)
        if (v->soundId == static_cast<uint32_t>(id) && Live(v))
            alSourcef(VoiceSource(v), AL_PITCH, CNoise_ComputePitch(v));
}

float Audio_GetPitch(int32_t id) {
    if (!s_enabled) return 1.0f;
    if (IsVoiceId(id)) {
        CNoise* v = Audio_GetVoice(id);
        return v ? v->pitch : 1.0f;
    }
    cAudio_Sound* s = Audio_GetSound(id);
    return s ? s->pitch : 1.0f;
}

void Audio_SetVoiceListenerMask(int32_t id, int32_t mask) {
    if (!s_enabled) return;
    CNoise* v = Audio_GetVoice(id);
    if (!v) return;
    // Stored as well as sent, because ResumeVoice applies the stored mask when the voice is
    // started again.
    v->listenerMask = mask;
    alSourceSetListenerMask(VoiceSource(v), static_cast<uint32_t>(mask));
}

int32_t Audio_GetVoiceListenerMask(int32_t id) {
    CNoise* v = s_enabled ? Audio_GetVoice(id) : nullptr;
    return v ? v->listenerMask : 1;
}

// Gives the length in seconds, or -1 when it is not known. A positive result is kept in the sound,
// so the AL or ogg query is normally made once.
float Audio_GetLength(int32_t id) {
    if (!s_enabled) return -1.0f;
    if (IsVoiceId(id)) {
        CNoise* v = Audio_GetVoice(id);
        if (!v) return -1.0f;
        id = static_cast<int32_t>(v->soundId);
    }
    cAudio_Sound* s = Audio_GetSound(id);
    if (!s) return -1.0f;
    if (s->length > 0) return s->length;
    if (s->IsOgg()) {
        Ogg_SoundInformation(s);
        return s->length;
    }
    if (!s->HasBuffer()) return -1.0f;
    ALint size = 0, channels = 1, bits = 16, frequency = 0;
    alGetBufferi(s->alBuffer, AL_SIZE, &size);
    alGetBufferi(s->alBuffer, AL_CHANNELS, &channels);
    alGetBufferi(s->alBuffer, AL_BITS, &bits);
    alGetBufferi(s->alBuffer, AL_FREQUENCY, &frequency);
    // The test guards the arithmetic below: fewer than 8 bits would make bits / 8 zero, and zero
    // channels or frequency would also divide by zero.
    if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || frequency <= 0) return -1.0f;
    // Bytes divided by channels and by bytes per sample give sample frames. 176400 bytes in 2
    // channels of 16 bits are 44100 frames, which is 1 second at 44100 Hz.
    s->length = static_cast<float>((size / channels) / (bits / 8)) / static_cast<float>(frequency);
    return s->length;
}

float Audio_GetTrackPosition(int32_t id) {
    if (!s_enabled) return 0.0f;
    if (!IsVoiceId(id)) {
        // For a sound id this is the position where its next play starts, and for a voice id it is
        // the current place in the playback.
        cAudio_Sound* s = Audio_GetSound(id);
        return s ? s->trackPosition : 0.0f;
    }
    CNoise* v = Audio_GetVoice(id);
    if (!v) return 0.0f;
    if (v->ogg) return v->stopRequested ? 0.0f : Ogg_TrackPosition(v);
    float offset = 0.0f;
    alGetSourcef(VoiceSource(v), AL_SEC_OFFSET, &offset);
    return offset;
}

void Audio_SetTrackPosition(int32_t id, float seconds) {
    if (!s_enabled) return;
    seconds = std::max(seconds, 0.0f);
    if (id >= AUDIO_QUEUE_BASE && id < AUDIO_STREAM_BASE) {
        g_DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (!IsVoiceId(id)) {
        cAudio_Sound* s = Audio_GetSound(id);
        // The position must lie before the end of the sound. If the length is unknown it is -1,
        // and since seconds is at least 0 the request is then ignored.
        if (s && seconds < Audio_GetLength(id)) s->trackPosition = seconds;
        return;
    }
    CNoise* v = Audio_GetVoice(id);
    if (!v) return;
    if (v->ogg) {
        Ogg_Seek(v->sourceIndex, seconds);
        return;
    }
    const ALint state = SourceState(v);
    // Only a playing or paused source is moved, so a voice that has just finished is left alone.
    if (state != AL_PLAYING && state != AL_PAUSED) return;
    alSourcef(VoiceSource(v), AL_SEC_OFFSET, seconds);
    Audio_CheckALError("Set track position failed");
}

void Audio_SetLoop(int32_t id, bool on) {
    if (!s_enabled) return;
    CNoise* v = Audio_GetVoice(id);
    if (!Live(v)) return;
    v->loop = on ? 1 : 0;
    if (v->ogg)
        Ogg_SetLoop(v->sourceIndex, on);
    else
        alSourcei(VoiceSource(v), AL_LOOPING, v->loop);
}

bool Audio_GetLoop(int32_t id) {
    CNoise* v = s_enabled ? Audio_GetVoice(id) : nullptr;
    return Live(v) && v->loop;
}

namespace {

double SoundLength(int32_t soundId) {
    // An unknown length of -1 becomes 0, so the loop limits computed from it never turn negative.
    const float len = Audio_GetLength(soundId);
    return len > 0 ? len : 0.0;
}

// Ogg voices take loop points through their channel and others directly on the source. A voice
// that is stopping or has no source is skipped.
void SendLoopStart(CNoise* v) {
    if (!Live(v)) return;
    if (v->ogg)
        Ogg_SetLoopStart(v->sourceIndex, v->loopStart);
    else
        alSourceSetLoopPoint(VoiceSource(v), AL_LOOP_START, v->loopStart);
}
void SendLoopEnd(CNoise* v) {
    if (!Live(v)) return;
    if (v->ogg)
        Ogg_SetLoopEnd(v->sourceIndex, v->loopEnd);
    else
        alSourceSetLoopPoint(VoiceSource(v), AL_LOOP_END, v->loopEnd);
}

}  // namespace

void Audio_SetLoopStart(int32_t id, double s) {
    if (!s_enabled) return;
    if (IsVoiceId(id)) {
        CNoise* v = Audio_GetVoice(id);
        if (!Live(v)) return;
        // The start may not pass the loop end, or the sound's length when no end is set. With
        // length 10 and no end, 12 becomes 10; with the end at 4, 12 becomes 4; -1 becomes 0. The
        // inner max keeps the upper bound from falling below the lower one, which std::clamp does
        // not allow.
        const double top = v->loopEnd > 0 ? v->loopEnd : SoundLength(static_cast<int32_t>(v->soundId));
        v->loopStart = std::clamp(s, 0.0, std::max(top, 0.0));
        SendLoopStart(v);
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (!sound || sound->isQueue) return;
    const double top = sound->loopEnd > 0 ? sound->loopEnd : SoundLength(id);
    sound->loopStart = std::clamp(s, 0.0, std::max(top, 0.0));
    for (CNoise* v : g_Audio.voices)
        if (v->soundId == static_cast<uint32_t>(id) && Live(v)) {
            // Setting the point on the sound also replaces any value a live voice was given on its
            // own.
            v->loopStart = sound->loopStart;
            SendLoopStart(v);
        }
}

void Audio_SetLoopEnd(int32_t id, double s) {
    if (!s_enabled) return;
    auto compute = [s](double loopStart, double length) {
        // With loopStart 2 and length 10, an end of 1 is raised to 2 and 12 is cut to 10. Zero or
        // less gives 0, which Audio_SetLoopStart treats as no loop end.
        return std::min(length, std::max(s, s > 0 ? loopStart : 0.0));
    };
    if (IsVoiceId(id)) {
        CNoise* v = Audio_GetVoice(id);
        if (!Live(v)) return;
        v->loopEnd = compute(v->loopStart, SoundLength(static_cast<int32_t>(v->soundId)));
        SendLoopEnd(v);
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (!sound || sound->isQueue) return;
    sound->loopEnd = compute(sound->loopStart, SoundLength(id));
    for (CNoise* v : g_Audio.voices)
        if (v->soundId == static_cast<uint32_t>(id) && Live(v)) {
            v->loopEnd = sound->loopEnd;
            SendLoopEnd(v);
        }
}

double Audio_GetLoopStart(int32_t id) {
    if (!s_enabled) return 0.0;
    if (IsVoiceId(id)) {
        CNoise* v = Audio_GetVoice(id);
        return Live(v) ? v->loopStart : 0.0;
    }
    cAudio_Sound* s = Audio_GetSound(id);
    return s ? s->loopStart : 0.0;
}

double Audio_GetLoopEnd(int32_t id) {
    if (!s_enabled) return 0.0;
    if (IsVoiceId(id)) {
        CNoise* v = Audio_GetVoice(id);
        return Live(v) ? v->loopEnd : 0.0;
    }
    cAudio_Sound* s = Audio_GetSound(id);
    return s ? s->loopEnd : 0.0;
}

int32_t Audio_GetType(int32_t id) {
    if (s_noAudio) return -1;
    // Voice ids give null here and so return -1; the type belongs to the sound and not to one
    // playback.
    cAudio_Sound* s = Audio_GetSound(id);
    if (!s) return -1;
    return s->streamed ? 1 : 0;
}

void Audio_SetChannelCount(int32_t n) {
    if (!s_enabled) return;
    if (n < 2) n = 2;
    // Rounds up to a multiple of four: 5 becomes 8, and 1 is first raised to 2 and then becomes 4.
    n = (n + 3) / 4 * 4;
    if (n == static_cast<int32_t>(g_Audio.sources.size())) return;
    // Make the new sources first: a count the layer refuses leaves the voices as they are.
    std::vector<ALuint> fresh(static_cast<size_t>(n), 0);
    // Discards any older error, so the test below judges alGenSources alone.
    alGetError();
    alGenSources(n, fresh.data());
    if (alGetError() != AL_NO_ERROR) {
        g_DebugConsole->Output("Audio could not make %d channels\n", n);
        return;
    }
    g_DebugConsole->Output("Audio setting channel count to %d\n", n);
    // The old set goes in dependent order: voices stop first, then the queues, groups and ogg
    // channels that use the sources are ended, and only then are the sources deleted.
    Audio_StopAll(true);
    Audio_FreeBufferSoundsAndQueues();
    SyncGroup_DestroyAll();
    Ogg_Shutdown();
    // Sources let go of their buffers before they are deleted; the buffers of asset sounds live on
    // and are used with the new sources.
    for (ALuint s : g_Audio.sources) alSourcei(s, AL_BUFFER, 0);
    alDeleteSources(static_cast<int32_t>(g_Audio.sources.size()), g_Audio.sources.data());
    g_Audio.sources.clear();
    // Emitters outlive the change but their voices do not, so the pointers are cleared before the
    // voices are deleted.
    for (CEmitter* e : g_Audio.emitters)
        if (e) std::fill(e->voices.begin(), e->voices.end(), nullptr);
    for (CNoise* v : g_Audio.voices) delete v;
    g_Audio.voices.clear();
    // The end-of-playback records are keyed by source index, and those indexes now belong to new
    // sources.
    EndOfPlayback_Reset();
    g_Audio.sources = std::move(fresh);
    Audio_CheckALError("Generating AL sources");
    Ogg_Layout(n);
    // Voices are not created here. Audio_AllocateVoice makes them one by one up to this limit,
    // which again matches the number of sources.
    g_Audio.voiceLimit = n;
}

// Uses the amplitude scale: 20 dB is a factor of 10, -20 dB is 0.1 and 0 dB is 1. In the other
// direction, a linear value of 0 gives minus infinity.
double Audio_DbToLinear(double x) { return std::pow(10.0, x / 20.0); }
double Audio_LinearToDb(double x) { return 20.0 * std::log10(x); }

// ---- emitters ------------------------------------------------------------------------------------

void CEmitter::SetBus(AudioBus* newBus) {
    bus = newBus;
    // ApplyToSource picks the bus only when a sound starts, so voices already playing have to be
    // moved here.
    for (CNoise* v : voices)
        if (v && v->active && v->sourceIndex >= 0) alSourceSetBus(VoiceSource(v), newBus);
}

// Emitter objects are reused after being freed, so each setting has to return to its default,
// including the bus.
void CEmitter::Reset() {
    x = y = z = vx = vy = vz = 0;
    falloffRef = 100.0f;
    falloffMax = 100000.0f;
    falloffFactor = 1.0f;
    gain = 1.0f;
    pitch = 1.0f;
    listenerMask = g_Audio.defaultListenerMask;
    voices.clear();
    if (g_AudioBusManager) g_AudioBusManager->AttachToMainBus(this);
}

int32_t Audio_CreateEmitter() {
    if (!s_enabled) return -1;
    for (size_t i = 0; i < g_Audio.emitters.size(); ++i) {
        CEmitter*& e = g_Audio.emitters[i];
        // The lowest slot that is null or inactive is used, so the index of a freed emitter can
        // soon belong to a new one.
        if (e && e->active) continue;
        if (!e) e = new CEmitter;
        e->Reset();
        e->active = 1;
        return static_cast<int32_t>(i);
    }
    const size_t index = g_Audio.emitters.size();
    // The table grows eight slots at a time. When eight are all in use it goes to sixteen, the new
    // emitter takes index 8, and the null slots after it serve the next calls.
    g_Audio.emitters.resize(index + 8, nullptr);
    auto* e = new CEmitter;
    e->Reset();
    e->active = 1;
    g_Audio.emitters[index] = e;
    return static_cast<int32_t>(index);
}

int32_t Audio_EmitterCount(int32_t* highest, int32_t* allocated) {
    int32_t live = 0, top = -1;
    for (size_t i = 0; i < g_Audio.emitters.size(); ++i) {
        if (g_Audio.emitters[i] && g_Audio.emitters[i]->active) {
            ++live;
            top = static_cast<int32_t>(i);
        }
    }
    if (highest) *highest = top;
    if (allocated) *allocated = static_cast<int32_t>(g_Audio.emitters.size());
    return live;
}

CEmitter* Audio_GetEmitter(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_Audio.emitters.size())) return nullptr;
    CEmitter* e = g_Audio.emitters[static_cast<size_t>(index)];
    // A freed emitter stays in the table but is inactive, and to callers it does not exist.
    return e && e->active ? e : nullptr;
}

namespace {

// The active emitter, or null after raising the script error (audio enabled) or silently.
CEmitter* Require(int32_t index) {
    if (!s_enabled) return nullptr;
    CEmitter* e = Audio_GetEmitter(index);
    if (!e) Runtime_ReportError("Audio emitter with index %d does not exist!\n", index);
    return e;
}

}  // namespace

// The emitter is only marked inactive. The object stays allocated because its stopping voices
// still point to it and CNoise_ComputeGain reads its gain.
void Audio_FreeEmitter(int32_t index) {
    CEmitter* e = Require(index);
    if (!e) return;
    for (CNoise* v : e->voices)
        if (Live(v)) Audio_StopSound(static_cast<int32_t>(v->voiceId));
    if (g_AudioBusManager) g_AudioBusManager->AttachToMainBus(e);
    e->active = 0;
}

bool Audio_EmitterExists(int32_t index) { return !s_noAudio && Audio_GetEmitter(index) != nullptr; }

void Audio_EmitterPosition(int32_t index, float x, float y, float z) {
    // Only stored here; EmitterPass sends it to the voices in the next tick.
    if (CEmitter* e = Require(index)) e->x = x, e->y = y, e->z = z;
}

void Audio_EmitterVelocity(int32_t index, float vx, float vy, float vz) {
    if (CEmitter* e = Require(index)) e->vx = vx, e->vy = vy, e->vz = vz;
}

void Audio_EmitterFalloff(int32_t index, float reference, float maximum, float factor) {
    CEmitter* e = Require(index);
    if (!e) return;
    // Falloff is not resent by the tick, so besides being stored for later plays it is written to
    // the live voices below.
    e->falloffRef = reference, e->falloffMax = maximum, e->falloffFactor = factor;
    for (CNoise* v : e->voices) {
        if (!Live(v)) continue;
        alSourcef(VoiceSource(v), AL_REFERENCE_DISTANCE, reference);
        alSourcef(VoiceSource(v), AL_MAX_DISTANCE, maximum);
        alSourcef(VoiceSource(v), AL_ROLLOFF_FACTOR, factor);
    }
}

void Audio_EmitterGain(int32_t index, float gain) {
    CEmitter* e = Require(index);
    if (!e) return;
    e->gain = std::max(gain, 0.0f);
    for (CNoise* v : e->voices)
        if (Live(v)) alSourcef(VoiceSource(v), AL_GAIN, CNoise_ComputeGain(v));
}

void Audio_EmitterPitch(int32_t index, float pitch) {
    CEmitter* e = Require(index);
    // A negative pitch is ignored and the old value stays, whereas a negative gain is raised to 0.
    if (!e || pitch < 0) return;
    e->pitch = pitch;
    for (CNoise* v : e->voices)
        if (Live(v)) alSourcef(VoiceSource(v), AL_PITCH, CNoise_ComputePitch(v));
}

void Audio_EmitterListenerMask(int32_t index, uint32_t mask) {
    CEmitter* e = Require(index);
    if (!e) return;
    e->listenerMask = mask;
    for (CNoise* v : e->voices) {
        if (!Live(v)) continue;
        // The voice's copy is updated too, so that pausing and resuming it does not bring the old
        // mask back.
        v->listenerMask = static_cast<int32_t>(mask);
        alSourceSetListenerMask(VoiceSource(v), mask);
    }
}

bool Audio_EmitterGetPosition(int32_t index, float out[3]) {
    // Cleared first, so a caller that ignores a false result reads zeros and not leftover data.
    out[0] = out[1] = out[2] = 0;
    CEmitter* e = Require(index);
    if (!e) return false;
    out[0] = e->x, out[1] = e->y, out[2] = e->z;
    return true;
}

bool Audio_EmitterGetVelocity(int32_t index, float out[3]) {
    out[0] = out[1] = out[2] = 0;
    CEmitter* e = Require(index);
    if (!e) return false;
    out[0] = e->vx, out[1] = e->vy, out[2] = e->vz;
    return true;
}

float Audio_EmitterGetGain(int32_t index) {
    CEmitter* e = Require(index);
    return e ? e->gain : 0.0f;
}
float Audio_EmitterGetPitch(int32_t index) {
    CEmitter* e = Require(index);
    return e ? e->pitch : 1.0f;
}
uint32_t Audio_EmitterGetListenerMask(int32_t index) {
    CEmitter* e = Require(index);
    return e ? e->listenerMask : 1;
}
AudioBus* Audio_EmitterGetBus(int32_t index) {
    CEmitter* e = Require(index);
    return e ? e->bus : nullptr;
}
void Audio_EmitterSetBus(int32_t index, AudioBus* bus) {
    CEmitter* e = Require(index);
    if (e && g_AudioBusManager) g_AudioBusManager->SetEmitterBus(e, bus);
}
int32_t Audio_EmitterTableLength() { return static_cast<int32_t>(g_Audio.emitters.size()); }

void Audio_EmitterStatistics(int32_t* records, int32_t* highest, int32_t* length) {
    *records = 0;
    *highest = -1;
    *length = Audio_EmitterTableLength();
    // Counts allocated emitters whether active or not, unlike Audio_EmitterCount, which counts the
    // active ones.
    for (size_t i = 0; i < g_Audio.emitters.size(); ++i)
        if (g_Audio.emitters[i]) {
            ++*records;
            *highest = static_cast<int32_t>(i);
        }
}

std::vector<int32_t> Audio_BusEmitters(AudioBus* bus) {
    std::vector<int32_t> out;
    for (size_t i = 0; i < g_Audio.emitters.size(); ++i) {
        CEmitter* e = g_Audio.emitters[i];
        // A null bus yields an empty list; it is not matched against emitters that have no bus.
        if (e && e->active && bus && e->bus == bus) out.push_back(static_cast<int32_t>(i));
    }
    return out;
}

void Audio_BusClearEmitters(AudioBus* bus) {
    if (!g_AudioBusManager || !bus) return;
    for (CEmitter* e : g_Audio.emitters)
        if (e && e->active && e->bus == bus) g_AudioBusManager->AttachToMainBus(e);
}

// ---- listener and falloff ------------------------------------------------------------------------

void Audio_ListenerPosition(int32_t index, float x, float y, float z) {
    // There is a single listener, at index 0, and other indexes are ignored. The value is stored
    // here and sent by ApplyListener in the next tick.
    CAudioListener* l = index == 0 ? g_Audio.listener : nullptr;
    if (!l) return;
    l->position[0] = x, l->position[1] = y, l->position[2] = z;
    l->changed = 1;
}

void Audio_ListenerVelocity(int32_t index, float vx, float vy, float vz) {
    CAudioListener* l = index == 0 ? g_Audio.listener : nullptr;
    if (!l) return;
    l->velocity[0] = vx, l->velocity[1] = vy, l->velocity[2] = vz;
    l->changed = 1;
}

void Audio_ListenerOrientation(int32_t index, float ax, float ay, float az, float ux, float uy, float uz) {
    CAudioListener* l = index == 0 ? g_Audio.listener : nullptr;
    if (!l) return;
    l->at[0] = ax, l->at[1] = ay, l->at[2] = az;
    l->up[0] = ux, l->up[1] = uy, l->up[2] = uz;
    l->changed = 1;
}

int32_t Audio_ListenerGetData(int32_t index) {
    CAudioListener* l = index == 0 ? g_Audio.listener : nullptr;
    if (!l) return -1;
    // Each entry is a name, a number and a string pointer, where null marks a numeric entry. The
    // leading count must match the number of entries when one is added or removed.
    return DsMap_CreateWithPairs(12, "x", double(l->position[0]), nullptr, "y", double(l->position[1]), nullptr, "z",
                                 double(l->position[2]), nullptr, "vx", double(l->velocity[0]), nullptr, "vy",
                                 double(l->velocity[1]), nullptr, "vz", double(l->velocity[2]), nullptr, "lookat_x",
                                 double(l->at[0]), nullptr, "lookat_y", double(l->at[1]), nullptr, "lookat_z",
                                 double(l->at[2]), nullptr, "up_x", double(l->up[0]), nullptr, "up_y",
                                 double(l->up[1]), nullptr, "up_z", double(l->up[2]), nullptr);
}

int32_t Audio_ListenerInfo(int32_t index) {
    if (index != 0) return -1;
    return DsMap_CreateWithPairs(3, "name", 0.0, "default", "mask", 1.0, nullptr, "index", 0.0, nullptr);
}

void Audio_SetMasterGain(int32_t index, float gain) {
    if (s_noAudio || !s_enabled || index != 0 || !g_Audio.listener) return;
    g_Audio.listener->gain = std::max(gain, 0.0f);
    // Sent at once, because ApplyListener does not include the gain. AL applies it on top of each
    // source's own gain.
    alListenerf(AL_GAIN, g_Audio.listener->gain);
}

float Audio_GetMasterGain(int32_t index) {
    return index == 0 && g_Audio.listener ? g_Audio.listener->gain : 0.0f;
}

// Used for emitters when they are created and for newly made voices; emitters already in use keep
// the mask they have.
void Audio_SetDefaultListenerMask(uint32_t mask) { g_Audio.defaultListenerMask = mask; }
uint32_t Audio_GetDefaultListenerMask() { return g_Audio.defaultListenerMask; }

void Audio_SetFalloffModel(int32_t model) {
    if (s_noAudio) return;
    // ApplyToSource reads this number each time a positioned sound starts, so a model chosen while
    // audio is disabled is still used for later plays.
    g_Audio.falloffModel = model;
    const ALint al = FalloffToAL(model);
    if (al < 0) {
        g_DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
        return;
    }
    if (s_enabled) alDistanceModel(al);
}

int32_t Audio_GetFalloffModel() { return g_Audio.falloffModel; }
