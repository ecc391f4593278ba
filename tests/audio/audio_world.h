// A live audio layer for tests: a context on a device record that the test mixes by hand, the
// bus manager, and an audio clock the test sets.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/al.h"
#include "audio/al_device.h"
#include "audio/audio_bus.h"
#include "audio/audio_test_support.h"
#include "runtime/object.h"
#include "support/script_errors.h"
#include "runtime/timing.h"

namespace audiotest {

inline int64_t g_now = 1000000;
inline int64_t ReadTestClock() { return g_now; }

class AudioWorld {
public:
    explicit AudioWorld(bool withManager = true, int32_t frequency = 48000, ALenum format = AL_FORMAT_STEREO16) {
        g_now = 1000000;
        Timer_SetSource(ReadTestClock);
        alSetAudioFrameTime(g_now);
        Mixer_SetLastMixTime(0);
        device = new HandMixedDevice;
        device->frequency = frequency;
        device->format = format;
        SetupPanning(device);
        context = alcCreateContext(device);
        alcMakeContextCurrent(context);
        if (withManager) AudioBusManager_Create();
        alGetError();
    }
    ~AudioWorld() {
        VXObjectBase* main = g_AudioBusManager ? g_AudioBusManager->mainBus : nullptr;
        AudioBusManager_Destroy();
        if (main) VXObjectBase::Free(main, false);  // unpinned: what the collector would do
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        delete device;
        Timer_SetSource(nullptr);
        alGetError();
    }
    AudioWorld(const AudioWorld&) = delete;
    AudioWorld& operator=(const AudioWorld&) = delete;

    // A buffer over the samples (kept alive by the caller).
    template <typename T>
    ALuint Buffer(const std::vector<T>& samples, ALenum format, int32_t frequency = 48000) {
        ALuint b = 0;
        alGenBuffers(1, &b);
        alBufferData(b, format, samples.data(), static_cast<int32_t>(samples.size() * sizeof(T)), frequency);
        return b;
    }
    // A source playing the buffer: relative at the origin, optionally unpanned (gain 1 on
    // every output slot), looping or not.
    ALuint Play(ALuint buffer, bool unpanned = true, bool looping = false) {
        ALuint s = 0;
        alGenSources(1, &s);
        alSourcei(s, AL_SOURCE_RELATIVE, 1);
        alSourcei(s, AL_SOURCE_UNPANNED, unpanned ? 1 : 0);
        alSourcei(s, AL_LOOPING, looping ? 1 : 0);
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcePlay(s);
        return s;
    }
    ALsource* Source(ALuint handle) { return AL_FindSource(context, handle); }
    // Output sample of frame f, channel c, of the last period.
    int16_t Out(int32_t frame, int32_t channel = 0) const {
        return device->Block16()[frame * alFormatChannels(device->format) + channel];
    }

    // The same for a float device format.
    float OutF(int32_t frame, int32_t channel = 0) const {
        return device->BlockF()[frame * alFormatChannels(device->format) + channel];
    }

    testsupport::VariableTablesScope tables;  // errors become exceptions
    HandMixedDevice* device;
    ALCcontext* context;
};

}  // namespace audiotest
