// The software mixer: 512 positioned voices (looping mono 16-bit 44100 Hz buffers at
// distinct positions, inverse distance clamped) mixed through MixSources and AdvanceSources
// into a 48000 Hz stereo device in 1024-frame periods, main bus only. Against it, the floor:
// a plain multiply-add of the same samples into a stereo block.
//
// "voice_second" reads as CPU time per second of one voice's audio; the mix keeps up with
// real time for all 512 voices while it stays below 1 / 512 s (1953 us).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/al.h"
#include "audio/al_device.h"
#include "audio/audio_bus.h"
#include "runtime/variables.h"

namespace {

constexpr int32_t kVoices = 512;
constexpr int32_t kPeriod = 1024;
constexpr int32_t kBufferFrames = 44100;  // one second, looping

std::vector<int16_t> Tone(int32_t voice) {
    std::vector<int16_t> samples(kBufferFrames);
    const float hz = 110.0f + static_cast<float>(voice);
    for (int32_t i = 0; i < kBufferFrames; ++i)
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(8000.0f * std::sin(6.2831853f * hz * static_cast<float>(i) / 44100.0f));
    return samples;
}

struct MixWorld {
    std::vector<std::vector<int16_t>> tones;
    ALCdevice_struct device;
    ALCcontext* context = nullptr;
    std::vector<float> out;

    MixWorld() {
        if (!Variable_TablesExist()) Variable_InitTables(0, 0);
        device.format = AL_FORMAT_STEREO_FLOAT32;
        device.updateSize = kPeriod;
        SetupPanning(&device);
        context = alcCreateContext(&device);
        alcMakeContextCurrent(context);
        AudioBusManager_Create();
        out.resize(2 * kPeriod);
        for (int32_t v = 0; v < kVoices; ++v) {
            tones.push_back(Tone(v));
            ALuint b = 0, s = 0;
            alGenBuffers(1, &b);
            alBufferData(b, AL_FORMAT_MONO16, tones.back().data(), kBufferFrames * 2, 44100);
            alGenSources(1, &s);
            alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
            alSourcei(s, AL_LOOPING, 1);
            alSourcei(s, AL_DISTANCE_MODEL, AL_INVERSE_DISTANCE_CLAMPED);
            const float angle = 6.2831853f * static_cast<float>(v) / kVoices;
            const float distance = 1.0f + static_cast<float>(v % 32);
            alSource3f(s, AL_POSITION, distance * std::sin(angle), 0.0f, -distance * std::cos(angle));
            alSourcePlay(s);
        }
    }
    ~MixWorld() {
        AudioBusManager_Destroy();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
};

void SetVoiceSecondCounter(benchmark::State& state) {
    const double voiceSeconds = static_cast<double>(kVoices) * kPeriod / 48000.0;
    state.counters["voice_second"] =
        benchmark::Counter(voiceSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(kPeriod) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Mixer_512PositionedVoices(benchmark::State& state) {
    MixWorld world;
    for (auto _ : state) {
        MixSources(&world.device, world.out.data(), kPeriod, true);
        AdvanceSources(&world.device, kPeriod);
        benchmark::DoNotOptimize(world.out.data());
    }
    SetVoiceSecondCounter(state);
}
BENCHMARK(BM_Mixer_512PositionedVoices)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The floor: each voice's samples for one period (1024 x 44100 / 48000 of them, stepped by
// the same ratio), converted and multiply-added into the stereo block with two gains.
void BM_Mixer_PlainMultiplyAddFloor(benchmark::State& state) {
    std::vector<std::vector<int16_t>> tones;
    for (int32_t v = 0; v < kVoices; ++v) tones.push_back(Tone(v));
    std::vector<float> out(2 * kPeriod);
    std::vector<uint32_t> positions(kVoices, 0);
    const uint32_t step = static_cast<uint32_t>(44100.0 / 48000.0 * 16384.0);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int32_t v = 0; v < kVoices; ++v) {
            const int16_t* src = tones[static_cast<size_t>(v)].data();
            const float left = 0.5f + 0.0001f * static_cast<float>(v), right = 0.5f - 0.0001f * static_cast<float>(v);
            uint32_t pos = positions[static_cast<size_t>(v)];
            for (int32_t f = 0; f < kPeriod; ++f) {
                const float x = static_cast<float>(src[pos >> 14]) * (1.0f / 32768.0f);
                out[static_cast<size_t>(2 * f)] += left * x;
                out[static_cast<size_t>(2 * f + 1)] += right * x;
                pos += step;
                if ((pos >> 14) >= static_cast<uint32_t>(kBufferFrames)) pos -= static_cast<uint32_t>(kBufferFrames) << 14;
            }
            positions[static_cast<size_t>(v)] = pos;
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetVoiceSecondCounter(state);
}
BENCHMARK(BM_Mixer_PlainMultiplyAddFloor)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
