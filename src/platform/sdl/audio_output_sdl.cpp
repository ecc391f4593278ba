// The default playback device through SDL2's audio callback.
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/audio_output.h"

namespace {

std::string s_error;

// ALSA's library writes its own errors straight to stderr ("ALSA lib confmisc.c:855:(parse_card)
// cannot find card '0'" on a machine without a sound card). While the output opens, the lines are
// collected instead, and a failed open returns them after SDL's reason, so that the runner logs
// them with the rest; the lines of an open that succeeds, and a line from elsewhere (another
// thread, or after the open), go to stderr as ALSA would write them.
namespace alsa {

using ErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* format, ...);
using LocalHandler = void (*)(const char* file, int line, const char* function, int err, const char* format,
                              va_list arguments);
using SetErrorHandler = int (*)(ErrorHandler);
using SetLocalHandler = LocalHandler (*)(LocalHandler);
using StrError = const char* (*)(int);

SetLocalHandler s_setLocal = nullptr;
StrError s_strerror = nullptr;
thread_local std::string* t_lines = nullptr;

void Collect(const char* file, int line, const char* function, int err, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The library silences its expected errors (while it lists the devices, say) through a
    // handler of the thread's own, which its default handler defers to: so does this one.
    if (s_setLocal) {
        const LocalHandler local = s_setLocal(nullptr);
        s_setLocal(local);
        if (local) {
            local(file, line, function, err, format, arguments);
            va_end(arguments);
            return;
        }
    }
    char text[1024] = "";
    if (format) std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::string message = std::string("ALSA lib ") + (file ? file : "?") + ":" + std::to_string(line) + ":(" +
                          (function ? function : "?") + ") " + text;
    if (err != 0 && s_strerror) message += std::string(": ") + s_strerror(err);
    if (t_lines) {
        *t_lines += message;
        *t_lines += '\n';
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

// Once per process, before SDL first starts its audio: a process without ALSA's library has
// nothing to catch. SDL's ALSA driver, linked or loaded, shares this one copy of the library.
void InstallHandler() {
    static const bool installed = [] {
        void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) return false;
        const auto set = reinterpret_cast<SetErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
        s_setLocal = reinterpret_cast<SetLocalHandler>(dlsym(library, "snd_lib_error_set_local"));
        s_strerror = reinterpret_cast<StrError>(dlsym(library, "snd_strerror"));
        return set && set(&Collect) == 0;
    }();
    (void)installed;
}

// Collects the ALSA lines of this thread for its lifetime.
class Lines {
public:
    Lines() {
        InstallHandler();
        t_lines = &m_text;
    }
    ~Lines() {
        t_lines = nullptr;
        if (!m_taken && !m_text.empty()) std::fputs(m_text.c_str(), stderr);
    }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;
    // SDL's reason, then the collected lines (without the last line break).
    std::string After(const char* reason) {
        m_taken = true;
        std::string text = reason ? reason : "";
        if (!m_text.empty()) text += "\n" + m_text.substr(0, m_text.size() - 1);
        return text;
    }

private:
    std::string m_text;
    bool m_taken = false;
};

}  // namespace alsa

class SdlAudioOutput final : public IAudioOutput {
public:
    SdlAudioOutput(IAudioOutputClient* client) : m_client(client) {}
    ~SdlAudioOutput() override {
        Stop();
        if (m_device) SDL_CloseAudioDevice(m_device);
        if (m_inited) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open() {
        alsa::Lines alsaLines;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            s_error = alsaLines.After(SDL_GetError());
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
            s_error = alsaLines.After(SDL_GetError());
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
