// Sound output: the system's default playback device, driven by a callback on the device's
// own thread that asks for interleaved float frames, and the silent output that stands in for it
// when no device opens.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

struct AudioOutputFormat {
    int32_t frequency = 0;
    int32_t channels = 0;
    int32_t periodFrames = 0;
};

// What the device asks of its user.
class IAudioOutputClient {
public:
    virtual ~IAudioOutputClient() = default;
    // On the device thread: write `frames` frames of `channels` interleaved floats.
    virtual void FillOutput(float* out, int32_t frames) = 0;
    // The device went away (unplugged, server gone): no more FillOutput calls follow.
    // Called once, from a thread of the output's own.
    virtual void OutputLost() = 0;
};

class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;  // stops and closes the device
    virtual AudioOutputFormat Format() const = 0;
    virtual void Start() = 0;  // the callbacks begin
    virtual void Stop() = 0;   // the callbacks end; returns once none runs
};

// Opens the default playback device asking for 48000 Hz, 32-bit float, 2 channels and
// 512-frame periods, letting the device change the rate and the channel count (a device that
// offers 3 or 5 channels, which have no speaker layout, is opened again as stereo). Null
// when no device opens, with the reason in `error` (valid until the next call): SDL's reason,
// then one line per error that the sound library (ALSA) reported during the attempt, which
// then do not reach stderr.
IAudioOutput* AudioOutput_OpenDefault(IAudioOutputClient* client, const char** error);

// The silent output: the runner's when no playback device opens, the one tests mix by hand and the
// one the frame loop drives (host/step_audio.h). It plays nothing. It asks its client for one
// period of frames at a time: on a thread of its own whenever a period's worth of the given clock
// (microseconds) has passed, from Start to Stop; or, given no clock, only when its owner pulls
// periods.
class NullAudioOutput final : public IAudioOutput {
public:
    // 48000 Hz stereo in periods of 1600 frames, unless a format is given.
    static constexpr AudioOutputFormat kFormat{48000, 2, 1600};
    NullAudioOutput(IAudioOutputClient* client, int64_t (*clock)(), const AudioOutputFormat& format = kFormat);
    ~NullAudioOutput() override;
    NullAudioOutput(const NullAudioOutput&) = delete;
    NullAudioOutput& operator=(const NullAudioOutput&) = delete;
    AudioOutputFormat Format() const override { return m_format; }
    void Start() override;
    void Stop() override;
    // Between Start and Stop (with or without a clock).
    bool Started() const { return m_started.load(); }

    // Asks for every whole period due by `now` since the last (catching up after a stall); returns
    // how many it asked for. The count starts at construction (and again at Start).
    int32_t Pump(int64_t now);
    // Asks for `periods` periods at once.
    void Pull(int32_t periods);
    // The last period the client wrote: periodFrames frames of `channels` floats.
    const float* LastPeriod() const { return m_block.data(); }
    int64_t PeriodStart() const { return m_periodStart; }

private:
    IAudioOutputClient* m_client;
    int64_t (*m_clock)();
    AudioOutputFormat m_format;
    std::vector<float> m_block;
    int64_t m_periodStart = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_started{false};
    std::thread m_thread;
};
