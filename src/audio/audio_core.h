// The audio core: the game's sounds, the voices that play them on the layer's sources, emitters,
// the listener, audio groups and the end-of-playback events. Everything here runs on the main
// thread except the audio-group load thread and the device thread's ended-source sink.
//
// Ids share one space: 0-99999 asset sounds, 100000 + i buffer sounds, 200000 + i play queues,
// 300000 + i streams, 400001 and up voice ids (a counter that never resets). A value of at least
// 400000 is a voice id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/audio_bus.h"

struct ThreadRecord;
struct VXObjectBase;
class CNamedMutex;
class GameDataView;
struct GameDataChunk;

constexpr int32_t AUDIO_BUFFER_SOUND_BASE = 100000;
constexpr int32_t AUDIO_QUEUE_BASE = 200000;
constexpr int32_t AUDIO_STREAM_BASE = 300000;
constexpr int32_t AUDIO_VOICE_BASE = 400000;

// A value moving linearly to a target over a time, by the audio clock.
struct CAudioGainRamp {
    float current = 1.0f;
    float startValue = 1.0f;
    float target = 1.0f;
    float delta = 0.0f;
    int64_t startTime = 0;
    int64_t endTime = 0;
    float inverseDuration = 0.0f;

    CAudioGainRamp() = default;
    explicit CAudioGainRamp(float v) : current(v), startValue(v), target(v) {}
    void Set(float target, float milliseconds);
    void Update();
};

struct CEmitter;
struct CNoise;

struct cAudio_Sound {
    std::string name;
    CAudioGainRamp gain;
    float pitch = 1.0f;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    const uint8_t* data = nullptr;  // the sound's data bytes (after the entry's byte count)
    uint32_t dataSize = 0;
    int32_t bufferIndex = -1;
    int32_t audoIndex = -1;
    ALuint alBuffer = static_cast<ALuint>(-1);
    uint8_t streamed = 0;
    uint8_t compressed = 0;
    uint8_t decodeOnLoad = 0;
    uint8_t destroyed = 0;
    const uint8_t* compressedData = nullptr;
    uint32_t compressedSize = 0;
    std::string filePath;
    float length = 0.0f;
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float trackPosition = 0.0f;
    int32_t group = 0;
    bool isQueue = false;
    // Play queues: the sample format (buffer_u8 1 or buffer_s16 4), the channel layout and the
    // voice that carries the queued buffers (null until the first queueing).
    int32_t queueFormat = 0;
    int32_t queueChannels = 0;
    CNoise* queueVoice = nullptr;

    bool IsOgg() const { return streamed || compressed; }
    bool HasBuffer() const { return alBuffer != 0 && alBuffer != static_cast<ALuint>(-1); }
    ~cAudio_Sound();
};

struct CNoise {
    uint8_t active = 0;
    int32_t stopCountdown = 0;
    uint8_t ogg = 0;
    uint8_t stopRequested = 0;
    int32_t sourceIndex = -1;
    uint32_t voiceId = 0;
    uint32_t soundId = 0;
    float priority = 1.0f;
    uint8_t loop = 0;
    CAudioGainRamp gain{1.0f};
    float offset = -1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    CEmitter* emitter = nullptr;
    double loopStart = 0.0;
    double loopEnd = 0.0;
};

struct CEmitter : IAudioBusEmitter {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    uint8_t active = 0;
    float falloffRef = 100.0f;
    float falloffMax = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    std::vector<CNoise*> voices;  // not owned; a leaving voice empties its slot
    AudioBus* bus = nullptr;

    AudioBus* GetBus() const override { return bus; }
    void SetBus(AudioBus* bus) override;
    void Reset();
};

struct CAudioListener {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float at[3] = {0, 0, 1};
    float up[3] = {0, 1, 0};
    float gain = 1.0f;
    uint8_t changed = 0;
};

struct SAudioPlayRequest {
    uint32_t kind = 0;  // 0 plain, 1 at a position, 2 on an emitter
    float x = 0, y = 0, z = 0;
    float falloffRef = 0, falloffMax = 1, falloffFactor = 1;
    cAudio_Sound* sound = nullptr;
    uint32_t soundId = 0;
    CEmitter* emitter = nullptr;
    int32_t emitterIndex = -1;
    float priority = 0;
    uint8_t loop = 0;
    float gain = 1;
    float offset = -1;
    float pitch = 1;
    int32_t listenerMask = 1;

    static SAudioPlayRequest Plain(int32_t sound, float priority, bool loop);
    static SAudioPlayRequest OnEmitter(int32_t emitter, int32_t sound, bool loop, float priority);
    // From an option struct: "sound", "emitter" (or, with emitter -1, a "position" struct with
    // "x", "y", "z", "falloff_ref", "falloff_max", "falloff_factor"), "priority", "loop", "gain",
    // "offset", "pitch", "listener_mask"; members that are not numbers keep their defaults.
    static SAudioPlayRequest FromStruct(VXObjectBase* options);
    static SAudioPlayRequest AtPosition(int32_t sound, bool loop, float priority, float x, float y, float z,
                                        float reference, float maximum, float factor);
};

// ---- set-up and the frame ------------------------------------------------------------------------

// The options chunk's audio flag and the -noaudio switch (the host sets both before Audio_Init).
void Audio_SetEnabled(bool enabled);
void Audio_SetNoAudioOption(bool noAudio);
bool Audio_IsEnabled();
bool Audio_NoAudioOption();

void Audio_Init();
void Audio_PrepareSounds();
void Audio_Tick();
void Audio_Shutdown();
void Audio_AllocateSources(int32_t count);
int32_t Audio_CheckALError(const char* label);

cAudio_Sound* Audio_GetSound(int32_t id);
CNoise* Audio_GetVoice(int32_t voiceId);
CNoise* Audio_FindVoiceOfSound(int32_t soundId);
int32_t Audio_SourceCount();
int32_t Audio_VoiceCount();
int32_t Audio_VoiceLimit();
CNoise* Audio_VoiceAt(int32_t index);
ALuint Audio_SourceHandle(int32_t index);
CAudioListener* Audio_GetListener();
int64_t Audio_FirstTickTime();
int64_t Audio_LastTickTime();

// Asset names.
const char* Audio_GetAssetName(int32_t index);  // null outside the table
int32_t Audio_FindAsset(const char* name);
const char* Audio_GetName(int32_t id);           // "<undefined>" when there is none
int32_t Audio_AssetCount();

// ---- plays and voices ----------------------------------------------------------------------------

int32_t Audio_Play(SAudioPlayRequest request);
bool Audio_ValidatePlay(const SAudioPlayRequest& request);
CNoise* Audio_AllocateVoice(int32_t soundId, float priority);
void Audio_StopVoice(CNoise* voice, bool immediate);
void Audio_ReleaseVoice(CNoise* voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
void Audio_SetGain(int32_t id, float gain, float milliseconds);
float Audio_GetGain(int32_t id);
void Audio_SetPitch(int32_t id, float pitch);
float Audio_GetPitch(int32_t id);
void Audio_SetVoiceListenerMask(int32_t id, int32_t mask);
int32_t Audio_GetVoiceListenerMask(int32_t id);
float Audio_GetLength(int32_t id);
float Audio_GetTrackPosition(int32_t id);
void Audio_SetTrackPosition(int32_t id, float seconds);
void Audio_SetLoop(int32_t id, bool on);
bool Audio_GetLoop(int32_t id);
void Audio_SetLoopStart(int32_t id, double seconds);
void Audio_SetLoopEnd(int32_t id, double seconds);
double Audio_GetLoopStart(int32_t id);
double Audio_GetLoopEnd(int32_t id);
int32_t Audio_GetType(int32_t id);
void Audio_SetChannelCount(int32_t count);
double Audio_DbToLinear(double x);
double Audio_LinearToDb(double x);
float CNoise_ComputeGain(const CNoise* voice);
float CNoise_ComputePitch(const CNoise* voice);

// ---- emitters, listener, falloff -----------------------------------------------------------------

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t index);
bool Audio_EmitterExists(int32_t index);
CEmitter* Audio_GetEmitter(int32_t index);
// Live emitters; the highest live index (-1 when none) and the table's size.
int32_t Audio_EmitterCount(int32_t* highest, int32_t* allocated);  // the active emitter in that slot, or null
void Audio_EmitterPosition(int32_t index, float x, float y, float z);
void Audio_EmitterVelocity(int32_t index, float vx, float vy, float vz);
void Audio_EmitterFalloff(int32_t index, float reference, float maximum, float factor);
void Audio_EmitterGain(int32_t index, float gain);
void Audio_EmitterPitch(int32_t index, float pitch);
void Audio_EmitterListenerMask(int32_t index, uint32_t mask);
bool Audio_EmitterGetPosition(int32_t index, float out[3]);
bool Audio_EmitterGetVelocity(int32_t index, float out[3]);
float Audio_EmitterGetGain(int32_t index);
float Audio_EmitterGetPitch(int32_t index);
uint32_t Audio_EmitterGetListenerMask(int32_t index);
AudioBus* Audio_EmitterGetBus(int32_t index);
void Audio_EmitterSetBus(int32_t index, AudioBus* bus);
int32_t Audio_EmitterTableLength();
// Emitter records (active or not), the highest index holding one (-1 none), the table length.
void Audio_EmitterStatistics(int32_t* records, int32_t* highest, int32_t* length);
// The indices of the active emitters on a bus; moving all of them to the main bus.
std::vector<int32_t> Audio_BusEmitters(AudioBus* bus);
void Audio_BusClearEmitters(AudioBus* bus);

void Audio_ListenerPosition(int32_t index, float x, float y, float z);
void Audio_ListenerVelocity(int32_t index, float vx, float vy, float vz);
void Audio_ListenerOrientation(int32_t index, float ax, float ay, float az, float ux, float uy, float uz);
int32_t Audio_ListenerGetData(int32_t index);  // a new ds_map, or -1
int32_t Audio_ListenerInfo(int32_t index);     // a new ds_map, or -1
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);
void Audio_SetDefaultListenerMask(uint32_t mask);
uint32_t Audio_GetDefaultListenerMask();
void Audio_SetFalloffModel(int32_t model);
int32_t Audio_GetFalloffModel();

// ---- sound assets and audio groups ---------------------------------------------------------------

// Chunk readers (the host installs them with GameData_SetChunkReader).
bool AudioGroup_Load(GameDataView& file, const GameDataChunk& chunk);
bool Audio_Load(GameDataView& file, const GameDataChunk& chunk);
bool Audio_WAVs(GameDataView& file, const GameDataChunk& chunk);
void Audio_LoadSoundData(cAudio_Sound* sound, int32_t group);

enum AudioGroupState : int32_t { AGS_UNLOADED = 0, AGS_LOADING = 1, AGS_LOADED = 2, AGS_UNLOADING = 3 };

int32_t AudioGroup_Count();
bool AudioGroup_LoadGroup(int32_t group);
bool AudioGroup_UnloadGroup(int32_t group);
bool AudioGroup_IsLoaded(int32_t group);
int32_t AudioGroup_GetState(int32_t group);  // -1 for a missing group
int32_t AudioGroup_LoadProgress(int32_t group);
const char* AudioGroup_GetName(int32_t group);
void AudioGroup_SetGain(int32_t group, float gain, float milliseconds);
float AudioGroup_GetGain(int32_t group);
std::vector<int32_t> AudioGroup_Assets(int32_t group);
void AudioGroup_StopAll(int32_t group);
int32_t Audio_GetSoundGroup(int32_t id);
void AudioGroup_Tick();
// Tests: thread creation fails, so the load runs on the calling thread.
void AudioGroup_SetThreadStartFails(bool fails);

// Frees every record read from the game data (the shutdown and tests).
void Audio_FreeAssets();

// ---- buffer sounds and play queues -------------------------------------------------------------

// A sound over bytes of a buffer (format 1 = u8, 4 = s16; channels 0 mono, 1 stereo, 2 3D):
// its id (100000 and up) or -1. The buffer counts one more pending use while the sound lives.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
int32_t Audio_FreeBufferSound(int32_t id);  // 1, or 0 for no such sound
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
// Queues bytes of a buffer on the queue's voice: the voice id, or -1.
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t id);  // 1, or 0 for no such queue
// Returns the finished buffers of a voice's source, freeing their buffer sounds; a play-queue
// voice posts an "Audio Playback" event per buffer.
void Audio_DrainQueue(CNoise* voice, int32_t queueId, int32_t shutdown);
// The tick's step: drains the first live voice of every play queue.
void Audio_DrainPlayQueues();
// Frees every buffer sound and play queue (the shutdown).
void Audio_FreeBufferSoundsAndQueues();

// ---- end-of-playback events ----------------------------------------------------------------------

void EndOfPlayback_AddVoice(int32_t voiceSlot, int32_t voiceId, int32_t soundId);
void EndOfPlayback_MarkEnded(const ALuint* handles, int32_t count);
void EndOfPlayback_MarkStopped(int32_t voiceSlot);
void EndOfPlayback_Update();
void EndOfPlayback_Reset();

// Internal: how end-of-playback, group-load, queue, system and recording events reach the
// scripts: Other event `subtype` with its ds_map, on the asynchronous request list (a map below
// 0 posts nothing). The buffer of a buffer event is freed after its delivery.
void Audio_PostMapEvent(int32_t subtype, int32_t map);
void Audio_PostMapBufferEvent(int32_t subtype, int32_t map, int32_t buffer);
