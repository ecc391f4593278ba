// The engine's own OpenAL-style audio layer: integer handles for sources and buffers in one
// context, al* calls with enumerated parameters, alc* calls for the device and the context,
// and a per-thread error word read by alGetError.
//
// Every call on sources, buffers or the listener holds the context's "ALC" lock for its
// whole run; the device thread's mixer holds it for a whole period.
#pragma once

#include <cstdint>

#include "runtime/named_mutex.h"

using ALuint = uint32_t;
using ALint = int32_t;
using ALenum = int32_t;

// Errors.
constexpr ALenum AL_NO_ERROR = 0;
constexpr ALenum AL_INVALID_NAME = 0xA001;
constexpr ALenum AL_INVALID_ENUM = 0xA002;
constexpr ALenum AL_INVALID_VALUE = 0xA003;

// Source states and type.
constexpr ALint AL_INITIAL = 0x1011;
constexpr ALint AL_PLAYING = 0x1012;
constexpr ALint AL_PAUSED = 0x1013;
constexpr ALint AL_STOPPED = 0x1014;
constexpr ALint AL_UNDETERMINED = 0x1030;

// Distance models.
constexpr ALint AL_NONE = 0;
constexpr ALint AL_INVERSE_DISTANCE = 0xD001;
constexpr ALint AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr ALint AL_LINEAR_DISTANCE = 0xD003;
constexpr ALint AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr ALint AL_EXPONENT_DISTANCE = 0xD005;
constexpr ALint AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr ALint AL_INVERSE_DISTANCE_SCALED = 0xD007;
constexpr ALint AL_EXPONENT_DISTANCE_SCALED = 0xD008;

// Formats.
constexpr ALenum AL_FORMAT_MONO8 = 0x1100;
constexpr ALenum AL_FORMAT_MONO16 = 0x1101;
constexpr ALenum AL_FORMAT_STEREO8 = 0x1102;
constexpr ALenum AL_FORMAT_STEREO16 = 0x1103;
constexpr ALenum AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr ALenum AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr ALenum AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr ALenum AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;
constexpr ALenum AL_FORMAT_QUAD8 = 0x1204;
constexpr ALenum AL_FORMAT_QUAD16 = 0x1205;
constexpr ALenum AL_FORMAT_QUAD32 = 0x1206;
constexpr ALenum AL_FORMAT_51CHN8 = 0x120A;
constexpr ALenum AL_FORMAT_51CHN16 = 0x120B;
constexpr ALenum AL_FORMAT_51CHN32 = 0x120C;
constexpr ALenum AL_FORMAT_61CHN8 = 0x120D;
constexpr ALenum AL_FORMAT_61CHN16 = 0x120E;
constexpr ALenum AL_FORMAT_61CHN32 = 0x120F;
constexpr ALenum AL_FORMAT_71CHN8 = 0x1210;
constexpr ALenum AL_FORMAT_71CHN16 = 0x1211;
constexpr ALenum AL_FORMAT_71CHN32 = 0x1212;

// Source parameters.
constexpr ALenum AL_SOURCE_RELATIVE = 0x202;
constexpr ALenum AL_CONE_INNER_ANGLE = 0x1001;
constexpr ALenum AL_CONE_OUTER_ANGLE = 0x1002;
constexpr ALenum AL_PITCH = 0x1003;
constexpr ALenum AL_POSITION = 0x1004;
constexpr ALenum AL_DIRECTION = 0x1005;
constexpr ALenum AL_VELOCITY = 0x1006;
constexpr ALenum AL_LOOPING = 0x1007;
constexpr ALenum AL_BUFFER = 0x1009;
constexpr ALenum AL_GAIN = 0x100A;
constexpr ALenum AL_MIN_GAIN = 0x100D;
constexpr ALenum AL_MAX_GAIN = 0x100E;
constexpr ALenum AL_ORIENTATION = 0x100F;
constexpr ALenum AL_SOURCE_STATE = 0x1010;
constexpr ALenum AL_BUFFERS_QUEUED = 0x1015;
constexpr ALenum AL_BUFFERS_PROCESSED = 0x1016;
constexpr ALenum AL_LOOP_START = 0x1018;
constexpr ALenum AL_LOOP_END = 0x1019;
constexpr ALenum AL_REFERENCE_DISTANCE = 0x1020;
constexpr ALenum AL_ROLLOFF_FACTOR = 0x1021;
constexpr ALenum AL_CONE_OUTER_GAIN = 0x1022;
constexpr ALenum AL_MAX_DISTANCE = 0x1023;
constexpr ALenum AL_SEC_OFFSET = 0x1024;
constexpr ALenum AL_SAMPLE_OFFSET = 0x1025;
constexpr ALenum AL_BYTE_OFFSET = 0x1026;
constexpr ALenum AL_SOURCE_TYPE = 0x1027;
constexpr ALenum AL_DOPPLER_FACTOR = 0xC000;
constexpr ALenum AL_DISTANCE_MODEL = 0xD000;
constexpr ALenum AL_SOURCE_UNPANNED = 0xE000;

// Buffer parameters.
constexpr ALenum AL_FREQUENCY = 0x2001;
constexpr ALenum AL_BITS = 0x2002;
constexpr ALenum AL_CHANNELS = 0x2003;
constexpr ALenum AL_SIZE = 0x2004;

// Device and context parameters.
constexpr ALenum ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr ALenum ALC_CAPTURE_SAMPLES = 0x312;
constexpr ALenum ALC_DEVICE_SPECIFIER = 0x1005;

struct AudioBus;
struct ALCdevice_struct;

constexpr int32_t AL_OUTPUT_SLOTS = 9;

// What one mix used for a source: a gain per output slot and the Doppler pitch factor.
struct ALmixParams {
    float gains[AL_OUTPUT_SLOTS];
    float dopplerFactor;
};

struct ALbuffer {
    ALbuffer* next = nullptr;
    ALbuffer* previous = nullptr;
    ALbuffer* queueNext = nullptr;
    ALbuffer* queuePrevious = nullptr;
    const uint8_t* data = nullptr;  // the caller's samples (owned only with flag bit 0)
    int32_t size = 0;
    int32_t format = 0;
    int32_t frequency = 0;
    int32_t mixFormat = 0;
    int32_t mixSize = 0;
    int32_t frameSize = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t frameCount = 0;
    int32_t inUse = 0;             // sources that hold it queued or current
    uint32_t flags = 0;            // bit 0: the layer frees the data
    ALuint handle = 0;
    char* name = nullptr;
    bool deletePending = false;    // deleted while in use: freed when the last source lets go
};

struct ALsource {
    ALsource* next = nullptr;
    ALsource* previous = nullptr;
    ALbuffer* queueFirst = nullptr;
    ALbuffer* queueLast = nullptr;
    int32_t queuedCount = 0;
    int32_t processedCount = 0;
    uint32_t listenerMask = 1;
    ALuint handle = 0;
    ALint state = AL_INITIAL;
    uint8_t justStarted = 0;
    uint8_t unpanned = 0;
    ALmixParams previousParams{};
    int64_t playTime = 0;
    int32_t framesToMix = 0;
    float pitch = 1.0f;
    float appliedGain = 1.0f;
    float gain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f;
    float rolloffFactor = 1.0f;
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
    uint8_t relative = 0;
    uint8_t looping = 0;
    ALint distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t samplePosition = 0;
    uint32_t fraction = 0;  // 14-bit fixed-point part of the position
    float dopplerFactor = 1.0f;
    ALbuffer* current = nullptr;
    ALint sourceType = AL_UNDETERMINED;
    float dopplerPitch = 0.0f;
    AudioBus* bus = nullptr;  // none: the main bus
};

struct ALCcontext {
    float listenerPosition[3] = {0, 0, 0};
    float listenerVelocity[3] = {0, 0, 0};
    float listenerUp[3] = {0, 1, 0};
    float listenerAt[3] = {0, 0, -1};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    uint32_t playListenerMask = 1;  // a play's mask on a thread that has set none (alSetPlayListenerMask)
    ALint distanceModel = 0;
    CNamedMutex lock{"ALC"};
    ALsource* sourceFirst = nullptr;
    ALsource* sourceLast = nullptr;
    ALsource* freeSources = nullptr;  // one-way, through `next`
    ALuint nextSource = 1;
    ALbuffer* bufferFirst = nullptr;
    ALbuffer* bufferLast = nullptr;
    ALuint nextBuffer = 1;
    ALCdevice_struct* device = nullptr;  // not owned
};

// Bytes per sample and channel count of any format value (0 for values it does not know).
int32_t alFormatBytesPerSample(ALenum format);
int32_t alFormatChannels(ALenum format);

// Sources.
void alGenSources(int32_t n, ALuint* handles);
void alDeleteSources(int32_t n, const ALuint* handles);
void alSourcePlay(ALuint source);
void alSourcePause(ALuint source);
void alSourceStop(ALuint source);
void alSourceQueueBuffers(ALuint source, int32_t n, const ALuint* buffers);
void alSourceUnqueueBuffers(ALuint source, int32_t n, ALuint* buffers);
void alSourcef(ALuint source, ALenum param, float value);
void alSource3f(ALuint source, ALenum param, float x, float y, float z);
void alSourcei(ALuint source, ALenum param, ALint value);
void alSourceSetLoopPoint(ALuint source, ALenum param, double seconds);
void alGetSourcef(ALuint source, ALenum param, float* out);
void alGetSourcei(ALuint source, ALenum param, ALint* out);
void alSourceSetBus(ALuint source, AudioBus* bus);
void alSourceSetListenerMask(ALuint source, uint32_t mask);
void alSetPlayListenerMask(uint32_t mask);

// Buffers.
void alGenBuffers(int32_t n, ALuint* handles);
void alDeleteBuffers(int32_t n, const ALuint* handles);
void alBufferData(ALuint buffer, ALenum format, const void* data, int32_t size, int32_t frequency);
void alGetBufferi(ALuint buffer, ALenum param, ALint* out);
bool alIsBuffer(ALuint buffer);
void alBufferSetOwnsData(ALuint buffer);
void alBufferSetName(ALuint buffer, const char* name);
ALuint alCreateBufferFromPCM(const void* data, int32_t size, int32_t channels, int32_t bits, float frequency);
ALuint alCreateBufferFromWAV(const void* image, int32_t size);

// Listener and context parameters.
void alListener3f(ALenum param, float x, float y, float z);
void alListenerf(ALenum param, float value);
void alListenerfv(ALenum param, const float* values);
void alDistanceModel(ALint model);
// Returns the calling thread's error word and clears it. Each thread has its own word, so
// a worker's failures never reach the main thread's checks and the reverse.
ALenum alGetError();
// Sets the calling thread's error word (the layer's calls and the devices use it).
void alSetError(ALenum error);

// The time of the current audio frame (microseconds of the audio clock): what alSourcePlay
// records as a source's play time. The per-frame audio tick sets it; until it is first set,
// alSourcePlay reads the audio clock itself.
void alSetAudioFrameTime(int64_t micros);

// The audio clock: Timer_GetMicros (tests step it with Timer_SetSource).
int64_t AudioClock_Now();

// Device and context.
bool Audio_OpenOutputDevice(const char* deviceName, const int32_t* attributes);
void Audio_CloseOutputDevice(ALCdevice_struct* device);
ALCdevice_struct* alcOpenDevice();
ALCcontext* alcCreateContext(ALCdevice_struct* device);
// Frees the context with every source and buffer record still in it.
void alcDestroyContext(ALCcontext* context);
void alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
const char* alcGetString(ALCdevice_struct* device, ALenum param);
void alcGetIntegerv(ALCdevice_struct* device, ALenum param, int32_t size, int32_t* out);

// Output rate and channel count of the current context's device (48000 and 2 without one).
int32_t alcGetOutputFrequency();
int32_t alcGetOutputChannels();

// Capture: the devices of audio/capture.cpp (a name from the ALC_CAPTURE_DEVICE_SPECIFIER list).
ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t frequency, ALenum format, int32_t bufferSize);
void alcCaptureCloseDevice(ALCdevice_struct* device);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* out, int32_t count);

// The context's "ALC" lock, counted per thread so that the mixer lock can check its order
// (the "Audio Mixer Mutex" is never taken by a thread that holds "ALC").
void ALC_Lock(ALCcontext* context);
void ALC_Unlock(ALCcontext* context);
int32_t ALC_HeldByThisThread();

// For the mixer: the buffer a source's position has moved into lets the previous one go.
// Both must be called with "ALC" held.
ALsource* AL_FindSource(ALCcontext* context, ALuint handle);
void AL_SetCurrentBuffer(ALCcontext* context, ALsource* source, ALbuffer* buffer);
