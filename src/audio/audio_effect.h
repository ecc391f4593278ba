// Effect instances: the objects the mixer runs over a bus's buffer, in place, on frames of
// interleaved float channels. Each is made from the parameter values of an effect struct and
// follows that struct's later writes (SetParam).
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio_buffer.h"

enum AudioEffectType : int32_t {
    AUDIO_EFFECT_BITCRUSHER = 0,
    AUDIO_EFFECT_DELAY = 1,
    AUDIO_EFFECT_GAIN = 2,
    AUDIO_EFFECT_HPF2 = 3,
    AUDIO_EFFECT_LPF2 = 4,
    AUDIO_EFFECT_REVERB1 = 5,
    AUDIO_EFFECT_TREMOLO = 6,
};

constexpr float kAudioMaxGain = 3.4028235e38f;
constexpr int32_t kAudioEffectChannels = 8;  // instances process at most this many channels

struct AudioEffect {
    uint8_t bypass = 0;

    virtual ~AudioEffect() = default;
    virtual void Process(float* samples, int32_t channels, int32_t frames) = 0;
    virtual void SetParam(int32_t index, float value) = 0;
    // 1 for any value other than 0 (NaN counts as other).
    void SetBypass(float value) { bypass = value != 0.0f ? 1 : 0; }
};

// One-pole smoother: current = (1 - k) * target + k * current once per frame.
struct OnePoleSmoother {
    float target = 0.0f;
    float oneMinusK;
    float k;
    float current = 0.0f;
    OnePoleSmoother();
    float Step() { return current = oneMinusK * target + k * current; }
    void SetBoth(float v) { target = current = v; }
};

// Linear ramp over 720 frames towards a new target.
struct LinearRamp {
    float target = 0.0f;
    float current = 0.0f;
    float step = 0.0f;
    int64_t framesLeft = 0;
    int64_t length = 720;
    void SetTarget(float v) {
        target = v;
        framesLeft = length;
        step = (target - current) / static_cast<float>(length);
    }
    void SetNow(float v) {
        target = current = v;
        step = 0.0f;
        framesLeft = 0;
    }
    float Step() {
        if (framesLeft != 0) {
            --framesLeft;
            current += step;
        } else {
            current = target;
            step = 0.0f;
        }
        return current;
    }
};

struct GainEffect : AudioEffect {
    OnePoleSmoother gain;
    explicit GainEffect(const float* params = nullptr);
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void SetParam(int32_t index, float value) override;
    void SetGain(float value);  // clamped, at once
};

struct BitcrusherEffect : AudioEffect {
    OnePoleSmoother gain;
    int32_t factor = 20;
    int32_t resolution = 8;
    LinearRamp mix;
    float held[kAudioEffectChannels] = {};
    uint64_t counter = 0;
    explicit BitcrusherEffect(const float* params);
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void SetParam(int32_t index, float value) override;
};

// A delay line: an AudioBuffer with one write position per channel.
struct DelayLine : AudioBuffer {
    uint64_t* positions = nullptr;
    ~DelayLine() override;
    void Resize(uint64_t channels, uint64_t frames) override;
};

struct DelayEffect : AudioEffect {
    LinearRamp time;
    LinearRamp feedback;
    LinearRamp mix;
    DelayLine line;
    uint64_t sampleRate = 48000;
    explicit DelayEffect(const float* params);
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void SetParam(int32_t index, float value) override;
};

// Two-pole resonant filters (biquads in direct form I, state per channel).
struct BiquadFilterEffect : AudioEffect {
    float cutoff = 0.0f;
    float q = 1.0f;
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float x1[kAudioEffectChannels] = {}, x2[kAudioEffectChannels] = {};
    float y1[kAudioEffectChannels] = {}, y2[kAudioEffectChannels] = {};
    bool highPass;
    BiquadFilterEffect(const float* params, bool isHighPass);
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void SetParam(int32_t index, float value) override;
    void ComputeCoefficients();
};
struct HPF2Effect : BiquadFilterEffect {
    explicit HPF2Effect(const float* params) : BiquadFilterEffect(params, true) {}
};
struct LPF2Effect : BiquadFilterEffect {
    explicit LPF2Effect(const float* params) : BiquadFilterEffect(params, false) {}
};
// Highest cutoff a filter takes: 20000 Hz or half the output rate, whichever is lower.
float AudioFilter_MaxCutoff();

struct ReverbComb {
    float damp1 = 0, damp2 = 0, feedback = 0, store = 0;
    float* buffer = nullptr;
    uint64_t index = 0, size = 0;
    float Step(float in) {
        const float out = buffer[index];
        store = out * damp2 + store * damp1;
        buffer[index] = in + store * feedback;
        if (++index >= size) index = 0;
        return out;
    }
};
struct ReverbAllPass {
    float feedback = 0.5f;
    float* buffer = nullptr;
    uint64_t index = 0, size = 0;
    float Step(float v) {
        const float out = buffer[index];
        buffer[index] = v + out * feedback;
        if (++index >= size) index = 0;
        return out - v;
    }
};

struct Reverb1Effect : AudioEffect {
    float roomFeedback = 0.0f;
    float damping = 0.0f;
    LinearRamp mix;
    std::vector<ReverbComb> combs;       // 8 per channel
    std::vector<ReverbAllPass> allPasses;  // 4 per channel
    explicit Reverb1Effect(const float* params);
    ~Reverb1Effect() override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void SetParam(int32_t index, float value) override;
    void SetSize(float value);
    void SetDamp(float value);
};

struct WavetableLFO {
    uint64_t sampleRate = 48000;
    int32_t shape = 0;
    float frequency = 1.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    float phaseOffset = 0.0f;
    WavetableLFO();
    float Sample();
    void SetFrequency(float hz);
    void SetSampleRate(uint64_t rate);
    void SetPhaseOffset(float offset);
    void SetShape(int32_t value);
};
// Entry j of wave table `shape` (0-4); the tables are made by the first oscillator.
float WavetableLFO_TableValue(int32_t shape, int32_t j);

struct TremoloEffect : AudioEffect {
    OnePoleSmoother intensity;
    WavetableLFO lfos[kAudioEffectChannels];
    explicit TremoloEffect(const float* params);
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void SetParam(int32_t index, float value) override;
};

// A new instance of an effect type from its parameter values; null for unknown types.
AudioEffect* AudioEffect_Create(int32_t type, const std::vector<float>& params);
