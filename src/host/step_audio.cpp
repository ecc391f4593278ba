#include "host/step_audio.h"

#include <cstdio>
#include <cstdlib>

#include "platform/audio_output.h"

namespace {

constexpr int32_t kFrequency = 48000;
constexpr int32_t kChannels = 2;
constexpr int32_t kPeriod = 512;

std::FILE* s_file = nullptr;
// The one device of the seam: the platform's silent output without a clock, opened by the audio
// layer and pulled by the frame loop.
NullAudioOutput* s_output = nullptr;
double s_due = 0;  // frames owed to the file

IAudioOutput* OpenStepOutput(IAudioOutputClient* client, const char**) {
    s_output = new NullAudioOutput(client, nullptr, {kFrequency, kChannels, kPeriod});
    return s_output;
}

}  // namespace

void StepAudio_Open() {
    const char* path = std::getenv("ZANTHER_STEP_AUDIO");
    if (!path || !*path || s_file) return;
    s_file = std::fopen(path, "wb");
    if (!s_file) std::fprintf(stderr, "zanther: ZANTHER_STEP_AUDIO: cannot write \"%s\"\n", path);
}

AudioOutputOpener StepAudio_Opener() {
    return s_file ? OpenStepOutput : nullptr;
}

void StepAudio_AfterFrame(double framesPerSecond) {
    if (!s_file || !s_output || !s_output->Started() || framesPerSecond <= 0) return;
    s_due += kFrequency / framesPerSecond;
    while (s_due >= kPeriod) {
        s_output->Pull(1);
        std::fwrite(s_output->LastPeriod(), sizeof(float), static_cast<size_t>(kPeriod) * kChannels, s_file);
        s_due -= kPeriod;
    }
    std::fflush(s_file);
}
