// The default playback device and the capture devices on SDL's dummy sound driver: the format
// each opens with, the periods the playback device asks for from Start to Stop and none outside,
// the silent packets a capture device delivers until it is closed, and the reasons of the opens
// that fail.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_capture.h"
#include "platform/audio_output.h"
#include "support/scoped_variable.h"

// Named, not anonymous: the unity build puts this file beside others whose helpers share names.
namespace audio_devices_test {

using testsupport::ScopedVariable;

// Waits (bounded) until the condition holds.
template <typename F>
bool Eventually(F condition) {
    for (int i = 0; i < 5000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

class CountingOutput final : public IAudioOutputClient {
public:
    void FillOutput(float* out, int32_t frames) override {
        out[0] = 0.25f;  // the buffer is the client's to write
        lastFrames = frames;
        ++calls;
    }
    void OutputLost() override { ++lost; }
    std::atomic<int> calls{0};
    std::atomic<int> lastFrames{0};
    std::atomic<int> lost{0};
};

TEST(AudioDevices, ThePlaybackDeviceAsksForPeriodsFromStartToStop) {
    const ScopedVariable driver("SDL_AUDIODRIVER", "dummy");
    CountingOutput client;
    const char* error = nullptr;
    IAudioOutput* output = AudioOutput_OpenDefault(&client, &error);
    ASSERT_NE(output, nullptr) << (error ? error : "");
    const AudioOutputFormat format = output->Format();
    EXPECT_EQ(format.frequency, 48000);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.periodFrames, 512);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(client.calls, 0) << "asked before Start";

    output->Start();
    output->Start();  // a second start changes nothing
    ASSERT_TRUE(Eventually([&] { return client.calls >= 3; })) << client.calls;
    EXPECT_EQ(client.lastFrames, 512) << "a period of stereo float frames";
    output->Stop();
    const int stopped = client.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(client.calls, stopped) << "asked after Stop";
    output->Stop();  // twice is harmless

    // Started again, it asks again.
    output->Start();
    ASSERT_TRUE(Eventually([&] { return client.calls >= stopped + 2; }));
    delete output;  // stops
    const int closed = client.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(client.calls, closed);
    EXPECT_EQ(client.lost, 0) << "the device never went";
}

class CountingCapture final : public IAudioCaptureClient {
public:
    void CapturePacket(const void* data, int32_t frames, const AudioCaptureFormat& format) override {
        const auto* samples = static_cast<const float*>(data);
        for (int32_t i = 0; i < frames * format.channels; ++i)
            if (samples[i] != 0.0f) ++loud;
        lastFrames = frames;
        lastRate = format.rate;
        lastChannels = format.channels;
        ++packets;
    }
    std::atomic<int> packets{0};
    std::atomic<int> lastFrames{0};
    std::atomic<int> lastRate{0};
    std::atomic<int> lastChannels{0};
    std::atomic<int> loud{0};
};

TEST(AudioDevices, ACaptureDeviceDeliversPacketsInItsFormatUntilClosed) {
    const ScopedVariable driver("SDL_AUDIODRIVER", "dummy");
    for (const int rate : {16000, 44100}) {
        CountingCapture client;
        const char* error = nullptr;
        IAudioCapture* capture = AudioCapture_Open(nullptr, rate, &client, &error);
        ASSERT_NE(capture, nullptr) << (error ? error : "");
        const AudioCaptureFormat format = capture->Format();
        EXPECT_EQ(format.rate, rate);
        EXPECT_EQ(format.channels, 1);
        EXPECT_EQ(format.bitsPerSample, 32);
        ASSERT_TRUE(Eventually([&] { return client.packets >= 2; })) << rate;
        EXPECT_EQ(client.lastFrames, 512) << rate;
        EXPECT_EQ(client.lastRate, rate);
        EXPECT_EQ(client.lastChannels, 1);
        EXPECT_EQ(client.loud, 0) << "the dummy driver records silence";
        delete capture;
        const int closed = client.packets;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_EQ(client.packets, closed) << "a packet after the close";
    }
}

// What the client writes is what the device plays: SDL's disk driver writes each period to a file,
// so the file holds, in the opened format, a period of the client's samples for each period asked
// for, and silence for those played while stopped.
class PatternOutput final : public IAudioOutputClient {
public:
    explicit PatternOutput(int32_t channels) : m_channels(channels) {}
    void FillOutput(float* out, int32_t frames) override {
        for (int32_t i = 0; i < frames * m_channels; ++i) out[i] = 0.125f * static_cast<float>(i % 7 + 1);
        ++calls;
    }
    void OutputLost() override { ++lost; }
    std::atomic<int> calls{0};
    std::atomic<int> lost{0};

private:
    int32_t m_channels;
};

TEST(AudioDevices, ThePlaybackDevicePlaysWhatTheClientWrites) {
    const std::string path = ::testing::TempDir() + "zanther_disk_audio.raw";
    std::remove(path.c_str());
    const ScopedVariable driver("SDL_AUDIODRIVER", "disk");
    const ScopedVariable file("SDL_DISKAUDIOFILE", path.c_str());
    PatternOutput client(2);
    const char* error = nullptr;
    IAudioOutput* output = AudioOutput_OpenDefault(&client, &error);
    ASSERT_NE(output, nullptr) << (error ? error : "");
    const AudioOutputFormat format = output->Format();
    EXPECT_EQ(format.frequency, 48000);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.periodFrames, 512);
    output->Start();
    ASSERT_TRUE(Eventually([&] { return client.calls >= 3; }));
    output->Stop();
    delete output;  // the device's last period is written before it closes
    const int calls = client.calls;

    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr) << path;
    const size_t samples = static_cast<size_t>(format.periodFrames * format.channels);
    std::vector<float> period(samples), pattern(samples), silence(samples, 0.0f);
    for (size_t i = 0; i < samples; ++i) pattern[i] = 0.125f * static_cast<float>(i % 7 + 1);
    int played = 0, other = 0;
    size_t got = 0;
    while ((got = std::fread(period.data(), sizeof(float), samples, in)) == samples) {
        if (period == pattern) ++played;
        else if (period != silence) ++other;
    }
    std::fclose(in);
    std::remove(path.c_str());
    EXPECT_EQ(got, 0u) << "whole periods only";
    EXPECT_EQ(played, calls);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(client.lost, 0);
}

// A capture device hands over what it records: SDL's disk driver records from a file, so the
// packets carry the file's samples in order, a frame per sample of the mono format.
class KeepingCapture final : public IAudioCaptureClient {
public:
    void CapturePacket(const void* data, int32_t frames, const AudioCaptureFormat& format) override {
        const auto* samples = static_cast<const float*>(data);
        std::lock_guard<std::mutex> lock(mutex);
        kept.insert(kept.end(), samples, samples + frames * format.channels);
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return kept.size();
    }
    std::mutex mutex;
    std::vector<float> kept;
};

TEST(AudioDevices, ACaptureDeviceHandsOverWhatItRecords) {
    const std::string path = ::testing::TempDir() + "zanther_disk_audio_in.raw";
    std::vector<float> recorded(2048);
    for (size_t i = 0; i < recorded.size(); ++i) recorded[i] = static_cast<float>(i % 101) / 128.0f - 0.25f;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    ASSERT_EQ(std::fwrite(recorded.data(), sizeof(float), recorded.size(), out), recorded.size());
    std::fclose(out);
    const ScopedVariable driver("SDL_AUDIODRIVER", "disk");
    const ScopedVariable file("SDL_DISKAUDIOFILEIN", path.c_str());
    KeepingCapture client;
    const char* error = nullptr;
    IAudioCapture* capture = AudioCapture_Open(nullptr, 16000, &client, &error);
    ASSERT_NE(capture, nullptr) << (error ? error : "");
    EXPECT_EQ(capture->Format().channels, 1);
    ASSERT_TRUE(Eventually([&] { return client.Count() >= recorded.size(); }));
    delete capture;
    std::remove(path.c_str());
    std::lock_guard<std::mutex> lock(client.mutex);
    ASSERT_GE(client.kept.size(), recorded.size());
    EXPECT_EQ(std::vector<float>(client.kept.begin(), client.kept.begin() + static_cast<std::ptrdiff_t>(recorded.size())),
              recorded);
}

// The dummy driver lists its one capture device (and not its playback device) under the name it
// opens by, and that name opens as the default does.
TEST(AudioDevices, TheCaptureDevicesListedAreTheOnesThatOpen) {
    const ScopedVariable driver("SDL_AUDIODRIVER", "dummy");
    const std::vector<std::string> names = AudioCapture_DeviceNames();
    ASSERT_EQ(names, std::vector<std::string>{"System audio capture device"});
    CountingCapture client;
    const char* error = nullptr;
    IAudioCapture* capture = AudioCapture_Open(names[0].c_str(), 22050, &client, &error);
    ASSERT_NE(capture, nullptr) << (error ? error : "");
    EXPECT_EQ(capture->Format().rate, 22050);
    EXPECT_TRUE(Eventually([&] { return client.packets >= 1; }));
    delete capture;
    EXPECT_EQ(AudioCapture_DeviceNames(), names) << "listing again, with no device open";
}

TEST(AudioDevices, OpensThatFailSayWhy) {
    {
        const ScopedVariable driver("SDL_AUDIODRIVER", "zanther_no_such_driver");
        CountingCapture client;
        const char* error = nullptr;
        EXPECT_EQ(AudioCapture_Open(nullptr, 48000, &client, &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, "Audio target 'zanther_no_such_driver' not available");
        EXPECT_TRUE(AudioCapture_DeviceNames().empty());
    }
    const ScopedVariable driver("SDL_AUDIODRIVER", "dummy");
    CountingCapture client;
    const char* error = nullptr;
    EXPECT_EQ(AudioCapture_Open("zanther no such microphone", 48000, &client, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STRNE(error, "Audio target 'zanther_no_such_driver' not available") << "the reason of the open before";
    EXPECT_STRNE(error, "");
    EXPECT_EQ(client.packets, 0);
}

}  // namespace audio_devices_test
