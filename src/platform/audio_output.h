// Sound output: the system's default playback device, driven by a callback on the device's
// own thread that asks for interleaved float frames.
#pragma once

#include <cstdint>

struct AudioOutputFormat {
    int32_t frequency = 0;
    int32_t channels = 0;
    int32_t periodFrames = 0;
};

// What the device asks of its user.
class IAudioOutputClient {
public:
    virtual ~IAudioOutputClient() = default;
    // On the device thread: write `frames` frames of `channels` interleaved floats.
    virtual void FillOutput(float* out, int32_t frames) = 0;
    // The device went away (unplugged, server gone): no more FillOutput calls follow.
    // Called once, from a thread of the output's own.
    virtual void OutputLost() = 0;
};

class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;  // stops and closes the device
    virtual AudioOutputFormat Format() const = 0;
    virtual void Start() = 0;  // the callbacks begin
    virtual void Stop() = 0;   // the callbacks end; returns once none runs
};

// Opens the default playback device asking for 48000 Hz, 32-bit float, 2 channels and
// 512-frame periods, letting the device change the rate and the channel count (a device that
// offers 3 or 5 channels, which have no speaker layout, is opened again as stereo). Null
// when no device opens, with the reason in `error` (valid until the next call): SDL's reason,
// then one line per error that the sound library (ALSA) reported during the attempt, which
// then do not reach stderr.
IAudioOutput* AudioOutput_OpenDefault(IAudioOutputClient* client, const char** error);
