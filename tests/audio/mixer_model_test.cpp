// A reference model of the mixer's sum of a few voices, written out plainly from what a period
// must do: each voice's frames decoded by format, read at its pitch with 14-bit linear
// interpolation (looping back to its loop start, or ending with its data), routed from its
// channels to the device's, scaled by its gain (ramped over a period when the gain changed), summed
// and converted to the device's format; then every voice moved on by the period. Compared with
// the mixer over seeded random voices and gain changes, period after period.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audio_world.h"
#include "audio/audio_core.h"
#include "audio/audio_core_internal.h"
#include "audio/audio_test_support.h"
#include "support/model_rng.h"

using audiotest::AudioWorld;

// Named, not anonymous: the unity build puts this file beside others whose helpers share names.
namespace mixer_model {

struct Voice {
    ALenum format;
    int channels;
    int bytes;
    int frequency;
    std::vector<uint8_t> data;  // the buffer's bytes
    uint32_t frames;
    bool looping;
    uint32_t loopStart, loopEnd;
    float pitch, gain, previousGain;
    // Play state.
    bool playing = true, started = true;
    uint64_t position = 0;
    uint32_t fraction = 0;
};

double Sample(const Voice& v, uint64_t frame, int channel) {
    const size_t at = (static_cast<size_t>(frame) * v.channels + channel) * v.bytes;
    if (v.bytes == 1) return (static_cast<int>(v.data[at]) - 128) / 128.0;
    if (v.bytes == 2) {
        int16_t s;
        std::memcpy(&s, &v.data[at], 2);
        return s / 32768.0;
    }
    float f;
    std::memcpy(&f, &v.data[at], 4);
    return f;
}

uint32_t StepOf(const Voice& v, int deviceFrequency) {
    return static_cast<uint32_t>(static_cast<int32_t>(1.0f * v.pitch * static_cast<float>(v.frequency) /
                                                      static_cast<float>(deviceFrequency) * 16384.0f));
}

// The gain of a voice's channel j in the device's slot k: a mono voice reaches every slot; a
// stereo one goes left to left and right to right, or to a mono device at 0.707 from both.
double Route(int voiceChannels, int deviceChannels, int j, int k) {
    if (voiceChannels == 1) return 1;
    if (deviceChannels == 1) return 0.707f;
    return j == k ? 1 : 0;
}

// One period of n frames: the sum of the voices into out (n x device channels), then each voice
// moved on.
void ModelPeriod(std::vector<Voice>& voices, int deviceChannels, int deviceFrequency, int n, std::vector<double>& out) {
    out.assign(static_cast<size_t>(n) * deviceChannels, 0.0);
    for (Voice& v : voices) {
        if (!v.playing) continue;
        const uint32_t step = StepOf(v, deviceFrequency);
        // Read: the frames the voice gives this period, each between two of its frames.
        std::vector<double> s;
        uint64_t pos = v.position;
        uint32_t fraction = v.fraction;
        int produced = 0;
        for (int i = 0; i < n; ++i) {
            const uint64_t next = v.looping && pos + 1 == v.loopEnd ? v.loopStart : pos + 1 < v.frames ? pos + 1 : pos;
            for (int j = 0; j < v.channels; ++j)
                s.push_back(Sample(v, pos, j) * (1 - fraction / 16384.0) + Sample(v, next, j) * (fraction / 16384.0));
            fraction += step;
            const uint64_t before = pos;
            pos += fraction >> 14;
            fraction &= 16383;
            if (v.looping && before < v.loopEnd && pos >= v.loopEnd) {
                pos -= v.loopEnd - v.loopStart;
            } else if (pos >= v.frames) {
                break;
            }
            produced = i + 1;
        }
        // Sum: from the last period's gain to this one's over the period, or flat when the voice
        // has just started.
        const double g0 = v.started ? v.gain : v.previousGain, g1 = v.gain;
        const double rampStep = v.started ? 0.0 : (g1 - g0) / n;
        for (int k = 0; k < deviceChannels; ++k)
            for (int j = 0; j < v.channels; ++j) {
                const double r = Route(v.channels, deviceChannels, j, k);
                const bool ramp = std::fabs(rampStep * r) > 1.1920929e-7;
                for (int i = 0; i < produced; ++i) {
                    // A flat gain this small is left out; a ramp is summed all the way.
                    const double g = ramp ? r * g0 + r * rampStep * i : r * g0;
                    if (!ramp && std::fabs(static_cast<float>(g)) <= 0.001f) continue;
                    out[static_cast<size_t>(i) * deviceChannels + k] += g * s[static_cast<size_t>(i) * v.channels + j];
                }
            }
        v.started = false;
        v.previousGain = v.gain;
        // Advance by the period.
        const uint64_t acc = static_cast<uint64_t>(n) * step + v.fraction;
        const uint64_t advance = acc >> 14;
        v.position += advance;
        v.fraction = static_cast<uint32_t>(acc & 16383);
        if (v.looping && v.position >= v.loopEnd && v.position - advance < v.loopEnd) {
            v.position = (v.position - v.loopEnd) % (v.loopEnd - v.loopStart) + v.loopStart;
        } else if (v.position >= v.frames) {
            v.playing = false;
            v.position = 0;
        }
    }
}

using testsupport::Rng;

Voice RandomVoice(Rng& rng) {
    static const struct {
        ALenum format;
        int channels, bytes;
    } kFormats[] = {{AL_FORMAT_MONO8, 1, 1},        {AL_FORMAT_STEREO8, 2, 1},        {AL_FORMAT_MONO16, 1, 2},
                    {AL_FORMAT_STEREO16, 2, 2},      {AL_FORMAT_MONO_FLOAT32, 1, 4}, {AL_FORMAT_STEREO_FLOAT32, 2, 4}};
    const auto& f = kFormats[rng.Int(0, 5)];
    Voice v;
    v.format = f.format, v.channels = f.channels, v.bytes = f.bytes;
    v.frequency = rng.Pick({48000, 44100, 32000, 24000, 22050, 11025});
    // Some voices end inside the first periods, some last longer than the run.
    v.frames = static_cast<uint32_t>(rng.Pick({rng.Int(50, 1500), rng.Int(1500, 6000), 20000}));
    v.data.resize(static_cast<size_t>(v.frames) * v.channels * v.bytes);
    for (size_t i = 0; i < v.data.size(); i += v.bytes) {
        if (v.bytes == 4) {
            const float x = rng.Real(-1, 1);
            std::memcpy(&v.data[i], &x, 4);
        } else {
            for (int b = 0; b < v.bytes; ++b) v.data[i + b] = static_cast<uint8_t>(rng.engine());
        }
    }
    v.looping = rng.Chance(40);
    v.loopStart = 0, v.loopEnd = v.frames;
    v.pitch = rng.Pick({1.0f, 2.0f, 0.5f, rng.Real(0.3f, 2.0f)});
    v.gain = v.previousGain = rng.Pick({1.0f, 0.0f, 0.0005f, 0.001f, rng.Real(0, 1)});
    return v;
}

TEST(MixerModel, TheSumOfAFewVoicesIsTheirFramesAtPitchRoutedAndScaled) {
    Rng rng(0x3172a0d1);
    for (int round = 0; round < 40; ++round) {
        const ALenum deviceFormat = rng.Pick({AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_MONO_FLOAT32, AL_FORMAT_STEREO16});
        const bool sixteen = deviceFormat == AL_FORMAT_STEREO16;
        AudioWorld world(true, 48000, deviceFormat);
        const int deviceChannels = alFormatChannels(deviceFormat);
        const int n = world.device->updateSize;
        std::vector<Voice> voices(static_cast<size_t>(rng.Int(1, 4)));
        std::vector<ALuint> handles;
        for (Voice& v : voices) {
            v = RandomVoice(rng);
            ALuint b = 0;
            alGenBuffers(1, &b);
            alBufferData(b, v.format, v.data.data(), static_cast<int32_t>(v.data.size()), v.frequency);
            const ALuint s = world.Play(b, /*unpanned=*/true, v.looping);
            alSourcef(s, AL_PITCH, v.pitch);
            alSourcef(s, AL_GAIN, v.gain);
            if (v.looping && rng.Chance(60)) {
                // Loop points a few frames apart at least (the buffer keeps them in frames).
                const uint32_t start = static_cast<uint32_t>(rng.Int(0, static_cast<int>(v.frames) / 2));
                const uint32_t end = static_cast<uint32_t>(rng.Int(static_cast<int>(start) + 8, static_cast<int>(v.frames)));
                alSourceSetLoopPoint(s, AL_LOOP_END, (end + 0.5) / v.frequency);
                alSourceSetLoopPoint(s, AL_LOOP_START, (start + 0.5) / v.frequency);
                v.loopStart = world.Source(s)->current->loopStart;
                v.loopEnd = world.Source(s)->current->loopEnd;
                ASSERT_EQ(std::pair(v.loopStart, v.loopEnd), std::pair(start, end));
            }
            handles.push_back(s);
        }
        std::vector<double> want;
        for (int period = 0; period < 5; ++period) {
            if (period > 0)
                for (size_t i = 0; i < voices.size(); ++i)
                    if (rng.Chance(40)) {
                        voices[i].gain = rng.Pick({0.0f, 1.0f, 0.001f, rng.Real(0, 1)});
                        alSourcef(handles[i], AL_GAIN, voices[i].gain);
                    }
            world.device->Step(1);
            ModelPeriod(voices, deviceChannels, 48000, n, want);
            const std::string what = "round " + std::to_string(round) + " period " + std::to_string(period);
            for (int i = 0; i < n * deviceChannels; ++i) {
                const int frame = i / deviceChannels, slot = i % deviceChannels;
                if (sixteen) {
                    const double scaled = std::clamp(want[static_cast<size_t>(i)] * 32768.0, -32768.0, 32767.0);
                    ASSERT_NEAR(world.Out(frame, slot), std::trunc(scaled), 1.0) << what << " frame " << frame << " slot " << slot;
                } else {
                    // A ramped gain grows frame by frame in single precision.
                    ASSERT_NEAR(world.OutF(frame, slot), want[static_cast<size_t>(i)], 1e-4)
                        << what << " frame " << frame << " slot " << slot;
                }
            }
            for (size_t i = 0; i < voices.size(); ++i) {
                ALint state = 0;
                alGetSourcei(handles[i], AL_SOURCE_STATE, &state);
                ASSERT_EQ(state == AL_PLAYING, voices[i].playing) << what << " voice " << i;
                EXPECT_EQ(world.Source(handles[i])->samplePosition, voices[i].position) << what << " voice " << i;
                EXPECT_EQ(world.Source(handles[i])->fraction, voices[i].fraction) << what << " voice " << i;
            }
        }
    }
}

}  // namespace mixer_model
