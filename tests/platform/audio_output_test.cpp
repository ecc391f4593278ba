// The default playback device: a device that cannot open says why, and the sound library's own
// error lines come back with that reason (for the runner's log) instead of reaching stderr; a sound
// system that cannot start at all names the driver it lacks.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/audio_output.h"
#include "support/scoped_variable.h"

namespace {

using testsupport::ScopedVariable;

class SilentClient final : public IAudioOutputClient {
public:
    void FillOutput(float*, int32_t) override {}
    void OutputLost() override {}
};

// ALSA asked for a device that no configuration defines fails alike on every machine, sound card
// or not; the library then reports the unknown device in a line of its own.
TEST(AudioOutput, AFailedOpenReturnsTheSoundLibrarysLinesAndLeavesStderrAlone) {
    const ScopedVariable driver("SDL_AUDIODRIVER", "alsa");
    const ScopedVariable device("AUDIODEV", "zanther_no_such_pcm");
    SilentClient client;
    const char* error = nullptr;
    ::testing::internal::CaptureStderr();
    IAudioOutput* output = AudioOutput_OpenDefault(&client, &error);
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    delete output;
    ASSERT_EQ(output, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(std::regex_match(std::string(error),
                                 std::regex("ALSA: Couldn't open audio device: No such file or directory\n"
                                            "ALSA lib pcm\\.c:[0-9]+:\\(snd_pcm_open_noupdate\\) Unknown PCM "
                                            "zanther_no_such_pcm")))
        << error;
    EXPECT_EQ(stderrText, "");
}

// A sound system that cannot start at all (no such driver) says so in the error.
TEST(AudioOutput, ASoundSystemThatCannotStartSaysWhy) {
    const ScopedVariable driver("SDL_AUDIODRIVER", "zanther_no_such_driver");
    SilentClient client;
    const char* error = nullptr;
    IAudioOutput* output = AudioOutput_OpenDefault(&client, &error);
    delete output;
    ASSERT_EQ(output, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error), "Audio target 'zanther_no_such_driver' not available");
}

}  // namespace
