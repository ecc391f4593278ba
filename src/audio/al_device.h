// Output devices of the audio layer: the base record with the speaker arrangement and the
// panning table, and the device over an output of the platform layer, the system's default
// playback device or, when none opens, the silent output (NullAudioOutput), which paces the mixer
// with the clock and discards what it mixes.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/al.h"
#include "platform/audio_output.h"

// Internal channels: the index used by the channel order, the panning table and routing.
enum : int32_t {
    AL_CH_FRONT_LEFT = 0,
    AL_CH_FRONT_RIGHT = 1,
    AL_CH_FRONT_CENTRE = 2,
    AL_CH_LFE = 3,
    AL_CH_BACK_LEFT = 4,
    AL_CH_BACK_RIGHT = 5,
    AL_CH_BACK_CENTRE = 6,
    AL_CH_SIDE_LEFT = 7,
    AL_CH_SIDE_RIGHT = 8,
};

constexpr int32_t AL_PANNING_POSITIONS = 512;

struct ALCdevice_struct {
    int32_t format = AL_FORMAT_STEREO16;
    int32_t frequency = 48000;
    int32_t updateSize = 1600;
    uint32_t listenerMask = 1;
    int32_t outputChannels = 2;
    int32_t channelOrder[AL_OUTPUT_SLOTS] = {};
    float panning[AL_PANNING_POSITIONS][AL_OUTPUT_SLOTS] = {};

    ALCdevice_struct();
    virtual ~ALCdevice_struct();
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    virtual void SetChannelLayout();
    virtual void OpenPlayback() {}
    virtual void ClosePlayback() {}
    virtual void ResetPlayback() {}
    virtual void StartPlayback() {}
    virtual void StopPlayback() {}
};

// How the runner opens its sound output, the one audio-output seam: the platform's default
// playback device unless a test sets another opener (null restores it). The audio layer's device
// and the video player's sound both open through it.
using AudioOutputOpener = IAudioOutput* (*)(IAudioOutputClient* client, const char** error);
void alcSetOutputOpener(AudioOutputOpener opener);
AudioOutputOpener alcGetOutputOpener();  // the opener in use
// The silent output paced by the audio clock: what alcOpenDevice falls back to.
IAudioOutput* alcOpenSilentOutput(IAudioOutputClient* client, const char** error);

// The device over a platform output, which mixes into the output's float frames on the output's
// thread (the device thread). When the output is lost it logs the loss, and a silent output of
// the same format paces the mixer from then on.
struct ALCdevice_output : ALCdevice_struct, IAudioOutputClient {
    IAudioOutput* output = nullptr;
    std::atomic<bool> lost{false};

    explicit ALCdevice_output(AudioOutputOpener open);
    ~ALCdevice_output() override;
    void OpenPlayback() override;
    void ClosePlayback() override;
    void StartPlayback() override;
    void StopPlayback() override;

    void FillOutput(float* out, int32_t frames) override;
    void OutputLost() override;

private:
    // The silent output's client after a loss: it mixes as the lost output's callback did.
    struct Pacer : IAudioOutputClient {
        ALCdevice_output* device = nullptr;
        void FillOutput(float* out, int32_t frames) override;
        void OutputLost() override {}
    };
    AudioOutputOpener m_open;
    Pacer m_pacer;
    IAudioOutput* m_pacing = nullptr;
    void Mix(float* out, int32_t frames);
};

// The device format for a float device of `channels` channels.
ALenum ALC_FloatFormatForChannels(int32_t channels);

// Panning set-up: fills the panning table, the output channel count and the speaker order
// from the device format, then calls SetChannelLayout.
void SetupPanning(ALCdevice_struct* device);
// Position 0-511 in the panning table of a direction (forward and rightward components).
int32_t PanningTablePosition(float forward, float right);
// The spatialisation of one source for one period. Parameters that come out non-finite (NaN
// positions, infinite gains) are replaced by silence with pitch factor 1, and the result is false.
bool ComputeSourceMixParams(const ALsource* source, const ALCcontext* context, const ALCdevice_struct* device,
                            float sourceGain, bool panning, ALmixParams* out);

// The mixer: n frames of the device format into `out`, then the advance of every playing
// source by n frames. Both run on the device thread.
void MixSources(ALCdevice_struct* device, void* out, int32_t frames, bool ramp);
void AdvanceSources(ALCdevice_struct* device, int32_t frames);
// The routing gain of source channel j into output slot k.
float MixerRouteGain(const ALCdevice_struct* device, int32_t sourceChannels, int32_t j, int32_t k);
// Time of the last mix (0 before the first); tests reset it.
int64_t Mixer_LastMixTime();
void Mixer_SetLastMixTime(int64_t micros);
