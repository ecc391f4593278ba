// Output devices: the shared record, the null device and the system device, and how
// alcOpenDevice picks one.
#include "audio/al_device.h"

#include <cstring>

#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/timing.h"

namespace {

AudioOutputOpener s_opener = nullptr;

constexpr const char* kFallbackMessage = "Could not initialize audio output device.  Falling back to use dummy output.\n";

int32_t FrameBytes(const ALCdevice_struct* d) { return alFormatBytesPerSample(d->format) * alFormatChannels(d->format); }

// One null-device period: silence, then the mix and the advance.
void MixPeriod(ALCdevice_struct* d, void* block) {
    std::memset(block, 0, static_cast<size_t>(FrameBytes(d)) * static_cast<size_t>(d->updateSize));
    MixSources(d, block, d->updateSize, true);
    AdvanceSources(d, d->updateSize);
}

// Runs every whole period due by `now`, moving the period start on by each.
int32_t Pace(ALCdevice_struct* d, void* block, int64_t* periodStart, int64_t now) {
    if (d->frequency <= 0 || d->updateSize <= 0) return 0;
    int64_t due = (now - *periodStart) * d->frequency / 1000000;
    int32_t ran = 0;
    while (due >= d->updateSize) {
        MixPeriod(d, block);
        *periodStart += static_cast<int64_t>(d->updateSize) * 1000000 / d->frequency;
        due -= d->updateSize;
        ++ran;
    }
    return ran;
}

void StartThread(ALCdevice_struct* d, ThreadFunction function, const char* name) {
    if (!d->thread) d->thread = new ThreadRecord;
    if (d->thread->running.load()) return;
    Thread_Start(d->thread, function, d, name, 1);
}

void StopThread(ALCdevice_struct* d) {
    if (d->thread) Thread_RequestStop(d->thread);
}

int64_t NullThread(ThreadRecord* record) {
    auto* d = static_cast<ALCdevice_null*>(record->userData);
    d->periodStart = AudioClock_Now();
    while (!Thread_StopRequested(record)) {
        if (d->Pump(AudioClock_Now()) == 0) Timing_Sleep(1000, false);
    }
    return 0;
}

}  // namespace

// ---- base ---------------------------------------------------------------------------------------

ALCdevice_struct::ALCdevice_struct() {
    channelOrder[0] = AL_CH_FRONT_LEFT;
    channelOrder[1] = AL_CH_FRONT_RIGHT;
}

ALCdevice_struct::~ALCdevice_struct() {
    if (thread) {
        Thread_Join(thread);
        delete thread;
        thread = nullptr;
    }
    MM_Free(scratch);
    scratch = nullptr;
}

ALenum ALC_FloatFormatForChannels(int32_t channels) {
    switch (channels) {
        case 1: return AL_FORMAT_MONO_FLOAT32;
        case 2: return AL_FORMAT_STEREO_FLOAT32;
        case 4: return AL_FORMAT_QUAD32;
        case 6: return AL_FORMAT_51CHN32;
        case 7: return AL_FORMAT_61CHN32;
        case 8: return AL_FORMAT_71CHN32;
        default: return 0;
    }
}

// ---- null device --------------------------------------------------------------------------------

ALCdevice_null::ALCdevice_null() {
    EnsureBlock();
    periodStart = AudioClock_Now();
}

void ALCdevice_null::EnsureBlock() {
    const int32_t bytes = BlockBytes();
    if (scratch && bytes <= m_blockCapacity) return;
    MM_Free(scratch);
    scratch = MM_Alloc(static_cast<size_t>(bytes > 0 ? bytes : 1));
    m_blockCapacity = bytes;
}

ALCdevice_null::~ALCdevice_null() {
    StopThread(this);
    if (thread) Thread_Join(thread);
}

int32_t ALCdevice_null::BlockBytes() const { return FrameBytes(this) * updateSize; }

void ALCdevice_null::StartPlayback() { StartThread(this, NullThread, "ALCdevice_null thread"); }

void ALCdevice_null::StopPlayback() { StopThread(this); }

void ALCdevice_null::Step(int32_t periods) {
    EnsureBlock();
    for (int32_t i = 0; i < periods; ++i) MixPeriod(this, scratch);
}

int32_t ALCdevice_null::Pump(int64_t now) {
    EnsureBlock();
    return Pace(this, scratch, &periodStart, now);
}

// ---- system device ------------------------------------------------------------------------------

void alcSetOutputOpener(AudioOutputOpener opener) { s_opener = opener; }
AudioOutputOpener alcGetOutputOpener() { return s_opener ? s_opener : AudioOutput_OpenDefault; }

ALCdevice_sdl::ALCdevice_sdl() = default;

ALCdevice_sdl::~ALCdevice_sdl() {
    StopPlayback();
    delete output;
    output = nullptr;
    if (thread) Thread_Join(thread);
    MM_Free(m_pacerBlock);
    m_pacerBlock = nullptr;
}

void ALCdevice_sdl::OpenPlayback() {
    const char* error = nullptr;
    AudioOutputOpener open = s_opener ? s_opener : AudioOutput_OpenDefault;
    output = open(this, &error);
    if (!output) {
        if (error && *error) g_DebugConsole->Output("Audio output: %s\n", error);
        alSetError(AL_INVALID_VALUE);
        return;
    }
    const AudioOutputFormat granted = output->Format();
    const ALenum format = ALC_FloatFormatForChannels(granted.channels);
    if (format == 0 || granted.frequency <= 0) {
        delete output;
        output = nullptr;
        alSetError(AL_INVALID_VALUE);
        return;
    }
    this->format = format;
    frequency = granted.frequency;
    if (granted.periodFrames > 0) updateSize = granted.periodFrames;
}

void ALCdevice_sdl::ClosePlayback() {
    if (output) output->Stop();
}

void ALCdevice_sdl::StartPlayback() {
    if (output) output->Start();
}

void ALCdevice_sdl::StopPlayback() {
    if (output) output->Stop();
    StopThread(this);
}

void ALCdevice_sdl::FillOutput(float* out, int32_t frames) {
    std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames) * static_cast<size_t>(outputChannels));
    if (lost.load()) return;
    MixSources(this, out, frames, true);
    AdvanceSources(this, frames);
}

void ALCdevice_sdl::OutputLost() {
    if (lost.exchange(true)) return;
    g_ReleaseConsole->Output("Audio output device lost.  Falling back to use dummy output.\n");
    if (!m_pacerBlock)
        m_pacerBlock = MM_Alloc(static_cast<size_t>(FrameBytes(this)) * static_cast<size_t>(updateSize));
    StartThread(this, PacerThread, "ALCdevice_null thread");
}

int64_t ALCdevice_sdl::PacerThread(ThreadRecord* record) {
    auto* d = static_cast<ALCdevice_sdl*>(record->userData);
    d->m_pacerStart = AudioClock_Now();
    while (!Thread_StopRequested(record)) {
        if (Pace(d, d->m_pacerBlock, &d->m_pacerStart, AudioClock_Now()) == 0) Timing_Sleep(1000, false);
    }
    return 0;
}

// ---- opening ------------------------------------------------------------------------------------

ALCdevice_struct* alcOpenDevice() {
    alGetError();
    ALCdevice_struct* device = new ALCdevice_sdl;
    bool failed = false;
    device->OpenPlayback();
    failed = alGetError() != AL_NO_ERROR;
    if (!failed) {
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
    delete device;
    g_ReleaseConsole->Output("%s", kFallbackMessage);
    device = new ALCdevice_null;
    device->OpenPlayback();
    SetupPanning(device);
    device->ResetPlayback();
    device->StartPlayback();
    return device;
}
