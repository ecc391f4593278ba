// The runner with the demo's code, run through its own entry for the demo's end-to-end test, with
// two test instruments around it:
//   ZANTHER_PROBE_AUDIO=<file>  every block the mixer hands to the sound device (the SDL device,
//                               the dummy driver in tests) is also kept and written to the file
//                               at exit: the frequency and channel count as two int32 values,
//                               then the interleaved float samples
//   ZANTHER_PROBE_PAD_X=<value> a virtual standard pad is attached before start-up with its left
//                               stick held at that x value (-32768..32767)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "audio/al_device.h"
#include "host/restart_loop.h"
#include "platform/audio_output.h"
#include "platform/gamepad.h"

namespace {

std::mutex s_lock;
std::vector<float> s_samples;
AudioOutputFormat s_format;

// Passes the device's requests on to the mixer and keeps what the mixer wrote.
class TeeClient : public IAudioOutputClient {
public:
    explicit TeeClient(IAudioOutputClient* mixer) : m_mixer(mixer) {}
    void FillOutput(float* out, int32_t frames) override {
        m_mixer->FillOutput(out, frames);
        std::lock_guard<std::mutex> hold(s_lock);
        s_samples.insert(s_samples.end(), out, out + static_cast<size_t>(frames) * s_format.channels);
    }
    void OutputLost() override { m_mixer->OutputLost(); }

private:
    IAudioOutputClient* m_mixer;
};

class TeeOutput : public IAudioOutput {
public:
    explicit TeeOutput(IAudioOutputClient* mixer) : m_tee(mixer) {}
    ~TeeOutput() override { delete m_device; }
    bool Open(const char** error) {
        m_device = AudioOutput_OpenDefault(&m_tee, error);
        if (m_device) s_format = m_device->Format();
        return m_device != nullptr;
    }
    AudioOutputFormat Format() const override { return m_device->Format(); }
    void Start() override { m_device->Start(); }
    void Stop() override { m_device->Stop(); }

private:
    TeeClient m_tee;
    IAudioOutput* m_device = nullptr;
};

IAudioOutput* OpenTee(IAudioOutputClient* mixer, const char** error) {
    auto* output = new TeeOutput(mixer);
    if (output->Open(error)) return output;
    delete output;
    return nullptr;
}

void WriteSamples() {
    const char* path = std::getenv("ZANTHER_PROBE_AUDIO");
    if (!path) return;
    std::lock_guard<std::mutex> hold(s_lock);
    FILE* f = std::fopen(path, "wb");
    if (!f) return;
    const int32_t header[2] = {s_format.frequency, s_format.channels};
    std::fwrite(header, sizeof header, 1, f);
    std::fwrite(s_samples.data(), sizeof(float), s_samples.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("ZANTHER_PROBE_AUDIO")) {
        alcSetOutputOpener(OpenTee);
        std::atexit(WriteSamples);
    }
    if (const char* x = std::getenv("ZANTHER_PROBE_PAD_X")) {
        // An offscreen window never has the keyboard focus, without which SDL drops pad input.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 0);
        if (!PadDevices_Init()) {
            std::fprintf(stderr, "demo_probe: no joystick subsystem\n");
            return 2;
        }
        const int32_t pad = PadDevices_AttachVirtual({.name = "Probe pad"});
        if (pad < 0 || !PadDevices_SetVirtualAxis(pad, 0, static_cast<int16_t>(std::atoi(x)))) {
            std::fprintf(stderr, "demo_probe: the virtual pad could not be attached\n");
            return 2;
        }
    }
    return Zanther_Main(argc, argv);
}
