#include "host/step_audio.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/al_device.h"
#include "platform/audio_output.h"

namespace {

constexpr int32_t kFrequency = 48000;
constexpr int32_t kChannels = 2;
constexpr int32_t kPeriod = 512;

// The one device of the seam: opened by the audio layer, pulled by the frame loop.
class StepOutput : public IAudioOutput {
public:
    explicit StepOutput(IAudioOutputClient* client) : m_client(client) {}
    AudioOutputFormat Format() const override { return {kFrequency, kChannels, kPeriod}; }
    void Start() override { m_started = true; }
    void Stop() override { m_started = false; }

    bool Started() const { return m_started; }
    IAudioOutputClient* Client() const { return m_client; }

private:
    IAudioOutputClient* m_client;
    bool m_started = false;
};

std::FILE* s_file = nullptr;
StepOutput* s_output = nullptr;
double s_due = 0;  // frames owed to the file
std::vector<float> s_block(static_cast<size_t>(kPeriod) * kChannels);

IAudioOutput* OpenStepOutput(IAudioOutputClient* client, const char**) {
    s_output = new StepOutput(client);
    return s_output;
}

}  // namespace

void StepAudio_Install() {
    const char* path = std::getenv("ZANTHER_STEP_AUDIO");
    if (!path || !*path || s_file) return;
    s_file = std::fopen(path, "wb");
    if (!s_file) {
        std::fprintf(stderr, "zanther: ZANTHER_STEP_AUDIO: cannot write \"%s\"\n", path);
        return;
    }
    alcSetOutputOpener(OpenStepOutput);
}

void StepAudio_AfterFrame(double framesPerSecond) {
    if (!s_file || !s_output || !s_output->Started() || framesPerSecond <= 0) return;
    s_due += kFrequency / framesPerSecond;
    while (s_due >= kPeriod) {
        s_output->Client()->FillOutput(s_block.data(), kPeriod);
        std::fwrite(s_block.data(), sizeof(float), s_block.size(), s_file);
        s_due -= kPeriod;
    }
    std::fflush(s_file);
}
