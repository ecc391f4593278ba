// Output devices: the shared record, the device over a platform output, and how alcOpenDevice
// opens one (the silent output when the system's does not open).
#include "audio/al_device.h"

#include <cstring>

#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/timing.h"

namespace {

// Null stands for the platform default; alcGetOutputOpener substitutes AudioOutput_OpenDefault
// when it is read.
AudioOutputOpener s_opener = nullptr;

constexpr const char* kFallbackMessage = "Could not initialize audio output device.  Falling back to use dummy output.\n";

}  // namespace

// ---- base ---------------------------------------------------------------------------------------

ALCdevice_struct::ALCdevice_struct() {
    // Matches the default of two output channels; the remaining slots stay zero from the member
    // initialiser.
    channelOrder[0] = AL_CH_FRONT_LEFT;
    channelOrder[1] = AL_CH_FRONT_RIGHT;
}

ALCdevice_struct::~ALCdevice_struct() = default;

ALenum ALC_FloatFormatForChannels(int32_t channels) {
    switch (channels) {
        case 1: return AL_FORMAT_MONO_FLOAT32;
        case 2: return AL_FORMAT_STEREO_FLOAT32;
        case 4: return AL_FORMAT_QUAD32;
        case 6: return AL_FORMAT_51CHN32;
        case 7: return AL_FORMAT_61CHN32;
        case 8: return AL_FORMAT_71CHN32;
        // Zero means no format fits, for example with 3 or 5 channels, and OpenPlayback then
        // rejects the output.
        default: return 0;
    }
}

// ---- the device over an output --------------------------------------------------------------------

void alcSetOutputOpener(AudioOutputOpener opener) { s_opener = opener; }
AudioOutputOpener alcGetOutputOpener() { return s_opener ? s_opener : AudioOutput_OpenDefault; }

IAudioOutput* alcOpenSilentOutput(IAudioOutputClient* client, const char**) {
    return new NullAudioOutput(client, AudioClock_Now);
}

ALCdevice_output::ALCdevice_output(AudioOutputOpener open) : m_open(open) { m_pacer.device = this; }

ALCdevice_output::~ALCdevice_output() {
    // Both outputs are stopped before either is deleted, because they call back into this object
    // and its pacer.
    StopPlayback();
    delete m_pacing;
    m_pacing = nullptr;
    delete output;
    output = nullptr;
}

void ALCdevice_output::OpenPlayback() {
    const char* error = nullptr;
    output = m_open(this, &error);
    if (!output) {
        if (error && *error) g_DebugConsole->Output("Audio output: %s\n", error);
        alSetError(AL_INVALID_VALUE);
        return;
    }
    // The format the output grants replaces the record's defaults, so the mix follows the output's
    // channel count and rate.
    const AudioOutputFormat granted = output->Format();
    const ALenum format = ALC_FloatFormatForChannels(granted.channels);
    if (format == 0 || granted.frequency <= 0) {
        delete output;
        // Cleared so that the destructor does not delete the output a second time.
        output = nullptr;
        alSetError(AL_INVALID_VALUE);
        return;
    }
    this->format = format;
    frequency = granted.frequency;
    // A granted period of zero or less keeps the default of 1600 frames.
    if (granted.periodFrames > 0) updateSize = granted.periodFrames;
}

void ALCdevice_output::ClosePlayback() {
    if (output) output->Stop();
}

void ALCdevice_output::StartPlayback() {
    if (output) output->Start();
}

void ALCdevice_output::StopPlayback() {
    if (output) output->Stop();
    if (m_pacing) m_pacing->Stop();
}

void ALCdevice_output::Mix(float* out, int32_t frames) {
    // The length counts samples, not frames: 480 frames of 2 channels clear 960 floats.
    std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames) * static_cast<size_t>(outputChannels));
    MixSources(this, out, frames, true);
    AdvanceSources(this, frames);
}

void ALCdevice_output::FillOutput(float* out, int32_t frames) {
    // After a loss the pacer drives Mix, so a late callback from the lost output gets silence and
    // does not advance the sources a second time.
    if (lost.load()) {
        std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames) * static_cast<size_t>(outputChannels));
        return;
    }
    Mix(out, frames);
}

void ALCdevice_output::Pacer::FillOutput(float* out, int32_t frames) { device->Mix(out, frames); }

void ALCdevice_output::OutputLost() {
    // The exchange lets only the first report through, so a repeated one cannot create a second
    // pacing output.
    if (lost.exchange(true)) return;
    g_ReleaseConsole->Output("Audio output device lost.  Falling back to use dummy output.\n");
    // Keeping the rate and period keeps the sources' pace: 1600 frames at 48000 Hz last a
    // thirtieth of a second.
    m_pacing = new NullAudioOutput(&m_pacer, AudioClock_Now, {frequency, outputChannels, updateSize});
    m_pacing->Start();
}

// ---- opening ------------------------------------------------------------------------------------

namespace {

// The device over the output `open` gives, started; null when it does not open or start.
ALCdevice_struct* OpenOver(AudioOutputOpener open) {
    // The opening steps return nothing and report through the thread's error word, so a stale
    // error is cleared first. Each later read also clears the word, which ties a failure to the
    // step just run.
    alGetError();
    ALCdevice_struct* device = new ALCdevice_output(open);
    bool failed = false;
    device->OpenPlayback();
    failed = alGetError() != AL_NO_ERROR;
    if (!failed) {
        // Must follow OpenPlayback, which sets the format it reads, and precede StartPlayback,
        // since Mix sizes its clear by the channel count set here.
        SetupPanning(device);
        failed = alGetError() != AL_NO_ERROR;
    }
    if (!failed) {
        device->ResetPlayback();
        failed = alGetError() != AL_NO_ERROR;
    }
    if (!failed) {
        device->StartPlayback();
        failed = alGetError() != AL_NO_ERROR;
    }
    if (!failed) return device;
    // The virtual destructor also stops and frees any output already opened.
    delete device;
    return nullptr;
}

}  // namespace

ALCdevice_struct* alcOpenDevice() {
    if (ALCdevice_struct* device = OpenOver(alcGetOutputOpener())) return device;
    g_ReleaseConsole->Output("%s", kFallbackMessage);
    // The fallback goes through the same steps and can also return null.
    return OpenOver(alcOpenSilentOutput);
}
