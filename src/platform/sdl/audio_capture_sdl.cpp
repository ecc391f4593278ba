// Capture devices through SDL2's audio capture callback.
#include <SDL.h>

#include <string>
#include <vector>

#include "platform/audio_capture.h"

namespace {

// Backs the text that AudioCapture_Open hands out, so it outlives the capture deleted on failure;
// the next failed open overwrites it.
std::string s_error;

// Keeps SDL's audio subsystem up for its lifetime.
struct AudioSubsystem {
    // SDL counts the starts of a subsystem, so each successful start needs exactly one quit; a
    // failed one must not be paired, or it would take away another holder's count.
    bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    AudioSubsystem() = default;
    AudioSubsystem(const AudioSubsystem&) = delete;
    AudioSubsystem& operator=(const AudioSubsystem&) = delete;
    ~AudioSubsystem() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

class SdlAudioCapture final : public IAudioCapture {
public:
    explicit SdlAudioCapture(IAudioCaptureClient* client) : m_client(client) {}
    ~SdlAudioCapture() override {
        // m_device stays 0 when Open failed. This body runs before m_audio is destroyed, so the
        // device closes while the subsystem is still up.
        if (m_device) {
            SDL_PauseAudioDevice(m_device, 1);
            SDL_CloseAudioDevice(m_device);  // returns once no callback runs
        }
    }
    SdlAudioCapture(const SdlAudioCapture&) = delete;
    SdlAudioCapture& operator=(const SdlAudioCapture&) = delete;

    bool Open(const char* name, int32_t rate) {
        if (!m_audio.ok) {
            s_error = SDL_GetError();
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = &SdlAudioCapture::Callback;
        want.userdata = this;
        SDL_AudioSpec got{};
        // The 1 asks for a capture device, and a null name means the default one. Rate and channel
        // count may differ from the request, but the sample format may not, so the callback can
        // rely on 32-bit floats.
        m_device = SDL_OpenAudioDevice(name, 1, &want, &got,
                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (m_device == 0) {
            s_error = SDL_GetError();
            return false;
        }
        // The device opens paused. The format has to be filled in before the unpause below,
        // because the callback reads it on SDL's audio thread.
        m_format.rate = got.freq;
        m_format.channels = got.channels;
        m_format.bitsPerSample = 32;
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    AudioCaptureFormat Format() const override { return m_format; }

private:
    static void Callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlAudioCapture*>(user);
        // Four bytes per float sample: with 2 channels a frame is 8 bytes, so a 4096-byte buffer
        // is 512 frames. The check below keeps a zero channel count out of the division.
        const int32_t frameBytes = self->m_format.channels * 4;
        if (frameBytes <= 0) return;
        self->m_client->CapturePacket(stream, len / frameBytes, self->m_format);
    }

    AudioSubsystem m_audio;
    IAudioCaptureClient* m_client;
    SDL_AudioDeviceID m_device = 0;
    AudioCaptureFormat m_format;
};

}  // namespace

std::vector<std::string> AudioCapture_DeviceNames() {
    std::vector<std::string> names;
    AudioSubsystem audio;
    if (!audio.ok) return names;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        // The name is copied while the local AudioSubsystem still holds SDL's audio up; devices
        // without a name are skipped.
        if (name) names.emplace_back(name);
    }
    return names;
}

IAudioCapture* AudioCapture_Open(const char* name, int32_t rate, IAudioCaptureClient* client, const char** error) {
    auto* capture = new SdlAudioCapture(client);
    if (!capture->Open(name, rate)) {
        delete capture;
        if (error) *error = s_error.c_str();
        return nullptr;
    }
    return capture;
}
