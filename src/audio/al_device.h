// Output devices of the audio layer: the base record with the speaker arrangement and the
// panning table, the SDL device (the system's default playback device through the platform
// layer) and the null device, which paces the mixer with the clock and discards its output.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/al.h"
#include "platform/audio_output.h"
#include "runtime/thread.h"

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
    ThreadRecord* thread = nullptr;
    void* scratch = nullptr;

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

// The null device: every updateSize frames of the clock it mixes one period into its scratch
// block and advances the sources. Tests step it by hand without starting its thread.
struct ALCdevice_null : ALCdevice_struct {
    int64_t periodStart = 0;  // clock time the next period is due from

    ALCdevice_null();
    ~ALCdevice_null() override;
    void StartPlayback() override;
    void StopPlayback() override;

    // Mixes `periods` periods at once, each followed by the advance of the sources.
    void Step(int32_t periods);
    // Runs every whole period due by `now` (catching up after a stall); returns how many ran.
    int32_t Pump(int64_t now);
    // The last mixed period: updateSize frames of the device format.
    const int16_t* Block16() const { return static_cast<const int16_t*>(scratch); }
    int32_t BlockBytes() const;

private:
    int32_t m_blockCapacity = 0;
    void EnsureBlock();  // a block for one period of the current format
};

// The system's playback device. The device's callback thread is the device thread; when the
// device is lost it logs the loss and the null device's pacing takes over in this record.
struct ALCdevice_sdl : ALCdevice_struct, IAudioOutputClient {
    IAudioOutput* output = nullptr;
    std::atomic<bool> lost{false};

    ALCdevice_sdl();
    ~ALCdevice_sdl() override;
    void OpenPlayback() override;
    void ClosePlayback() override;
    void StartPlayback() override;
    void StopPlayback() override;

    void FillOutput(float* out, int32_t frames) override;
    void OutputLost() override;

private:
    int64_t m_pacerStart = 0;
    void* m_pacerBlock = nullptr;
    static int64_t PacerThread(ThreadRecord* record);
};

// How alcOpenDevice reaches the system device (the platform's default output unless a test
// sets another; null restores it).
using AudioOutputOpener = IAudioOutput* (*)(IAudioOutputClient* client, const char** error);
void alcSetOutputOpener(AudioOutputOpener opener);
AudioOutputOpener alcGetOutputOpener();  // the opener in use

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
