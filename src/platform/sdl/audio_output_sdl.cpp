// The default playback device through SDL2's audio callback.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/audio_output.h"

namespace {

std::string s_error;

class SdlAudioOutput final : public IAudioOutput {
public:
    SdlAudioOutput(IAudioOutputClient* client) : m_client(client) {}
    ~SdlAudioOutput() override {
        Stop();
        if (m_device) SDL_CloseAudioDevice(m_device);
        if (m_inited) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            s_error = SDL_GetError();
            return false;
        }
        m_inited = true;
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 512;
        want.callback = &SdlAudioOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec got{};
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &got,
                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (m_device != 0 && (got.channels == 3 || got.channels == 5)) {
            // No speaker layout for these counts: stereo instead.
            SDL_CloseAudioDevice(m_device);
            m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        }
        if (m_device == 0) {
            s_error = SDL_GetError();
            return false;
        }
        m_format.frequency = got.freq;
        m_format.channels = got.channels;
        m_format.periodFrames = got.samples;
        return true;
    }

    AudioOutputFormat Format() const override { return m_format; }

    void Start() override {
        if (m_started) return;
        m_started = true;
        m_watchStop = false;
        SDL_PauseAudioDevice(m_device, 0);
        m_watcher = std::thread([this] { Watch(); });
    }

    void Stop() override {
        if (!m_started) return;
        m_started = false;
        m_watchStop = true;
        if (m_watcher.joinable()) m_watcher.join();
        SDL_PauseAudioDevice(m_device, 1);
        // Pausing takes the device lock, so no callback runs past this point.
        SDL_LockAudioDevice(m_device);
        SDL_UnlockAudioDevice(m_device);
    }

private:
    static void SDLCALL Callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlAudioOutput*>(user);
        const int32_t frameBytes = static_cast<int32_t>(sizeof(float)) * self->m_format.channels;
        if (frameBytes <= 0) return;
        self->m_client->FillOutput(reinterpret_cast<float*>(stream), len / frameBytes);
    }

    // SDL marks a removed device stopped; the loss is reported once.
    void Watch() {
        while (!m_watchStop) {
            if (SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED) {
                m_client->OutputLost();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    IAudioOutputClient* m_client;
    SDL_AudioDeviceID m_device = 0;
    AudioOutputFormat m_format;
    bool m_inited = false;
    bool m_started = false;
    std::atomic<bool> m_watchStop{false};
    std::thread m_watcher;
};

}  // namespace

IAudioOutput* AudioOutput_OpenDefault(IAudioOutputClient* client, const char** error) {
    auto* output = new SdlAudioOutput(client);
    if (!output->Open()) {
        delete output;
        if (error) *error = s_error.c_str();
        return nullptr;
    }
    return output;
}
