// Effect instances: gain, bitcrusher, delay, two-pole filters, reverb and tremolo.
#include "audio/audio_effect.h"

#include <cmath>
#include <cstring>

#include "audio/al.h"
#include "runtime/memory_manager.h"

namespace {

// Processes interleaved float audio in place, one effect object per stage. AudioEffect_Create
// checks the parameter count and builds the effect from a flat float array; SetParam later changes
// one value by its index in that array, index 0 being the bypass flag. Process walks a block frame
// by frame, steps the smoothed values once a frame, then works channel by channel on state kept
// between calls. A bypassed effect leaves the samples as they are but goes on advancing its ramps,
// filter history, delay line or oscillators, so switching it back on resumes from current state.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Param(const float* params, int32_t i, float fallback) { return params ? params[i] : fallback; }

// Raised to the 720th power this is e^(-2 pi), about 0.0019, so a difference scaled by k at each
// step has all but vanished after 720 steps.
const float kSmootherK = std::exp(-0.0087266462f);  // e^(-2 pi / 720)

}  // namespace

// The two weights add up to 1 (about 0.0087 and 0.9913).
OnePoleSmoother::OnePoleSmoother() : oneMinusK(1.0f - kSmootherK), k(kSmootherK) {}

// ---- buffers ------------------------------------------------------------------------------------

AudioBuffer::~AudioBuffer() { MM_Free(samples); }

// Leaves the buffer silent whatever it held: old samples are neither kept nor moved. A size of 0
// becomes 1, so there is at least one sample to address.
void AudioBuffer::Resize(uint64_t newChannels, uint64_t newFrames) {
    if (newChannels < 1) newChannels = 1;
    if (newFrames < 1) newFrames = 1;
    // Each dimension is compared on its own, not the product. A 2 x 100 buffer asked for 1 x 200
    // is allocated again although both need 200 floats, and the capacity then becomes 1 x 200.
    if (capacityChannels < newChannels || capacityFrames < newFrames) {
        MM_Free(samples);
        samples = static_cast<float*>(MM_AllocNoClear(sizeof(float) * newChannels * newFrames));
        capacityChannels = newChannels;
        capacityFrames = newFrames;
    }
    channels = newChannels;
    frames = newFrames;
    // Needed on both paths: the new block comes uncleared, and a reused one still holds earlier
    // audio.
    std::memset(samples, 0, sizeof(float) * channels * frames);
}

DelayLine::~DelayLine() { MM_Free(positions); }

void DelayLine::Resize(uint64_t newChannels, uint64_t newFrames) {
    if (!positions) positions = static_cast<uint64_t*>(MM_Alloc(sizeof(uint64_t) * (newChannels < 1 ? 1 : newChannels)));
    AudioBuffer::Resize(newChannels, newFrames);
}

// ---- gain ---------------------------------------------------------------------------------------

GainEffect::GainEffect(const float* params) {
    bypass = Param(params, 0, 0.0f) != 0.0f ? 1 : 0;
    gain.SetBoth(Clamp(Param(params, 1, 1.0f), 0.0f, kAudioMaxGain));
}

void GainEffect::SetGain(float value) { gain.SetBoth(Clamp(value, 0.0f, kAudioMaxGain)); }

// Scales every channel of the frame, with no channel limit as in the other effects, since it keeps
// no state per channel.
void GainEffect::Process(float* samples, int32_t channels, int32_t frames) {
    for (int32_t f = 0; f < frames; ++f) {
        // Stepped before the bypass test so that a gain change keeps moving while bypassed, and
        // once a frame so that all channels get the same factor.
        const float g = gain.Step();
        if (bypass) continue;
        float* frame = samples + static_cast<int64_t>(f) * channels;
        int32_t c = 0;
        for (; c + 4 <= channels; c += 4) {
            frame[c] *= g;
            frame[c + 1] *= g;
            frame[c + 2] *= g;
            frame[c + 3] *= g;
        }
        // Takes the channels left over from the groups of four: with 6 channels, the last 2.
        for (; c < channels; ++c) frame[c] *= g;
    }
}

void GainEffect::SetParam(int32_t index, float value) {
    if (index == 0) SetBypass(value);
    else if (index == 1) SetGain(value);
}

// ---- bitcrusher ---------------------------------------------------------------------------------

BitcrusherEffect::BitcrusherEffect(const float* p) {
    SetBypass(p[0]);
    gain.SetBoth(Clamp(p[1], 0.0f, kAudioMaxGain));
    // The lower bound of 1 matters: Process takes the counter modulo this value.
    factor = static_cast<int32_t>(Clamp(p[2], 1.0f, 100.0f));
    // At least 2 bits, so the positive scale in Process, 2^(bits - 1) - 1, is never 0 when it
    // divides.
    resolution = static_cast<int32_t>(Clamp(p[3], 2.0f, 16.0f));
    mix.SetNow(Clamp(p[4], 0.0f, 1.0f));
}

void BitcrusherEffect::SetParam(int32_t index, float value) {
    switch (index) {
        case 0: SetBypass(value); break;
        // Moves only the target, where the constructor sets both values.
        case 1: gain.target = Clamp(value, 0.0f, kAudioMaxGain); break;
        case 2: factor = static_cast<int32_t>(Clamp(value, 1.0f, 100.0f)); break;
        case 3: resolution = static_cast<int32_t>(Clamp(value, 2.0f, 16.0f)); break;
        case 4: mix.SetTarget(Clamp(value, 0.0f, 1.0f)); break;
        default: break;
    }
}

// Lowers the sample rate by holding one input for `factor` frames, and the bit depth by rounding
// the held value. The gain acts on the held (wet) signal only; the dry share of the mix is the
// untouched input.
void BitcrusherEffect::Process(float* samples, int32_t channels, int32_t frames) {
    const int32_t used = channels < kAudioEffectChannels ? channels : kAudioEffectChannels;
    for (int32_t f = 0; f < frames; ++f) {
        const float g = gain.Step();
        const float m = mix.Step();
        const int32_t e = 1 << (resolution - 1);
        float* frame = samples + static_cast<int64_t>(f) * channels;
        for (int32_t c = 0; c < used; ++c) {
            const float x = frame[c];
            // With a factor of 4, frames 0, 4, 8 and so on are captured and the frames between
            // repeat them. The clamp keeps the value within the integer range used below.
            if (counter == 0) held[c] = Clamp(g * x, -1.0f, 1.0f);
            if (bypass) continue;
            // Mirrors signed integers, which reach one step further below zero. At 8 bits e is
            // 128: positives scale by 127 and negatives by 128, so 0.5 becomes 63.5, rounds to 64
            // and comes out as 64 / 127, about 0.504.
            const float h = static_cast<float>(held[c] > 0.0f ? e - 1 : e);
            held[c] = std::round(h * held[c]) / h;
            frame[c] = (1.0f - m) * x + m * held[c];
        }
        // Advances once a frame, after all channels, so that they capture on the same frame.
        counter = (counter + 1) % static_cast<uint64_t>(factor);
    }
}

// ---- delay --------------------------------------------------------------------------------------

DelayEffect::DelayEffect(const float* p) {
    sampleRate = static_cast<uint64_t>(alcGetOutputFrequency());
    SetBypass(p[0]);
    SetParam(1, p[1]);
    SetParam(2, p[2]);
    SetParam(3, p[3]);
    // SetParam only set the targets, already clamped. Jumping to them here makes the effect start
    // at its settings instead of gliding from the defaults.
    time.SetNow(time.target);
    feedback.SetNow(feedback.target);
    mix.SetNow(mix.target);
    // Room for the longest delay, 5 seconds, plus one frame: 240001 frames at 48000 Hz.
    line.Resize(static_cast<uint64_t>(alcGetOutputChannels()),
                static_cast<uint64_t>(static_cast<float>(sampleRate) * 5.0f + 1.0f));
}

void DelayEffect::SetParam(int32_t index, float value) {
    switch (index) {
        case 0: SetBypass(value); break;
        case 1: time.SetTarget(Clamp(value, 0.0f, 5.0f)); break;
        case 2: feedback.SetTarget(Clamp(value, 0.0f, 1.0f)); break;
        case 3: mix.SetTarget(Clamp(value, 0.0f, 1.0f)); break;
        default: break;
    }
}

// Each channel has its own write position in a circular line. The delayed sample is read first,
// then the input plus its feedback share is written, so an echo is fed back into later echoes. A
// feedback of 1 repeats without fading.
void DelayEffect::Process(float* samples, int32_t channels, int32_t frames) {
    const uint64_t L = line.frames;
    const int32_t used = channels < static_cast<int32_t>(line.channels) ? channels : static_cast<int32_t>(line.channels);
    for (int32_t f = 0; f < frames; ++f) {
        const float t = time.Step();
        const float fb = feedback.Step();
        float m = mix.Step();
        // Only the mix is forced to dry; the line is still written, so the echoes are current when
        // bypass ends.
        if (bypass) m = 0.0f;
        const float d = static_cast<float>(sampleRate) * t;
        const int64_t D = static_cast<int64_t>(d);
        // The part of the delay between two whole frames; it weights the older neighbour. For d =
        // 100.25 the result is 75% of the sample 100 back from p and 25% of the one 101 back.
        const float frac = d - static_cast<float>(D);
        float* frame = samples + static_cast<int64_t>(f) * channels;
        for (int32_t c = 0; c < used; ++c) {
            const float x = frame[c];
            uint64_t& p = line.positions[c];
            // p is where the previous frame was written, so a time of 0 reads that frame. The
            // subtraction is signed because it may fall below 0 and is then wrapped by adding L.
            int64_t r0 = static_cast<int64_t>(p) - D;
            int64_t r1 = r0 - 1;
            while (r0 < 0) r0 += static_cast<int64_t>(L);
            while (r1 < 0) r1 += static_cast<int64_t>(L);
            const float a = line.Get(static_cast<uint64_t>(c), static_cast<uint64_t>(r0));
            const float b = line.Get(static_cast<uint64_t>(c), static_cast<uint64_t>(r1));
            const float delayed = a + (b - a) * frac;
            // Moves on before writing, which leaves p on the newest sample for the next frame's
            // read.
            p = (p + 1) % L;
            line.Set(static_cast<uint64_t>(c), p, x + fb * delayed);
            frame[c] = (1.0f - m) * x + m * delayed;
        }
    }
}

// ---- filters ------------------------------------------------------------------------------------

float AudioFilter_MaxCutoff() {
    const float half = static_cast<float>(alcGetOutputFrequency()) * 0.5f;
    return half < 20000.0f ? half : 20000.0f;
}

BiquadFilterEffect::BiquadFilterEffect(const float* p, bool isHighPass) : highPass(isHighPass) {
    SetBypass(p[0]);
    cutoff = Clamp(p[1], 10.0f, AudioFilter_MaxCutoff());
    ComputeCoefficients();
    q = Clamp(p[2], 1.0f, 100.0f);
    ComputeCoefficients();
}

// Must run after each change of cutoff or q. All coefficients are divided by a0, so Process needs
// no division. For a low pass at 12000 Hz, 48000 Hz output and q = 1: c = 0, s = 1, a0 = 1.5,
// giving b0 = b2 = a2 = 1/3, b1 = 2/3 and a1 = 0. A constant input then keeps its level: (4/3) /
// (4/3) = 1.
void BiquadFilterEffect::ComputeCoefficients() {
    const float fs = static_cast<float>(alcGetOutputFrequency());
    const float w0 = cutoff * 6.2831855f / fs;
    const float c = static_cast<float>(std::cos(static_cast<double>(w0)));
    const float s = static_cast<float>(std::sin(static_cast<double>(w0)));
    const float alpha = s / (2.0f * q);
    const float a0 = 1.0f + alpha;
    a1 = -2.0f * c / a0;
    a2 = (1.0f - alpha) / a0;
    if (highPass) {
        b0 = (1.0f + c) * 0.5f / a0;
        // The negative sign makes b0 + b1 + b2 equal 0, so a constant input is removed.
        b1 = -(1.0f + c) / a0;
    } else {
        b0 = (1.0f - c) * 0.5f / a0;
        b1 = (1.0f - c) / a0;
    }
    b2 = b0;
}

void BiquadFilterEffect::SetParam(int32_t index, float value) {
    switch (index) {
        case 0: SetBypass(value); break;
        case 1: cutoff = Clamp(value, 10.0f, AudioFilter_MaxCutoff()); ComputeCoefficients(); break;
        case 2: q = Clamp(value, 1.0f, 100.0f); ComputeCoefficients(); break;
        default: break;
    }
}

void BiquadFilterEffect::Process(float* samples, int32_t channels, int32_t frames) {
    const int32_t used = channels < kAudioEffectChannels ? channels : kAudioEffectChannels;
    for (int32_t f = 0; f < frames; ++f) {
        float* frame = samples + static_cast<int64_t>(f) * channels;
        for (int32_t ch = 0; ch < used; ++ch) {
            const float x = frame[ch];
            const float y = b0 * x + b1 * x1[ch] + b2 * x2[ch] - a1 * y1[ch] - a2 * y2[ch];
            // The older value must be moved before the newer one is overwritten. The history holds
            // the filter's own output even when bypassed, not what is left in the frame.
            x2[ch] = x1[ch];
            x1[ch] = x;
            y2[ch] = y1[ch];
            y1[ch] = y;
            if (!bypass) frame[ch] = y;
        }
    }
}

// ---- reverb -------------------------------------------------------------------------------------

namespace {
const uint64_t kCombEven[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const uint64_t kAllPassEven[4] = {556, 441, 341, 225};
// Added to the delay lengths of odd channels so that the two channels of a pair do not echo alike.
constexpr uint64_t kOddSpread = 23;
}  // namespace

// Channel c = group * 2 + odd owns combs 8c to 8c + 7 and all-passes 4c to 4c + 3. Channel 3
// (group 1, odd) has combs 24 to 31, the first 1116 + 23 = 1139 samples long. The tables cover
// eight channels, so kAudioEffectChannels must not exceed 8.
Reverb1Effect::Reverb1Effect(const float* p) {
    combs.resize(64);
    allPasses.resize(32);
    for (int32_t group = 0; group < 4; ++group) {
        for (int32_t odd = 0; odd < 2; ++odd) {
            for (int32_t i = 0; i < 8; ++i) {
                ReverbComb& comb = combs[static_cast<size_t>(group * 16 + odd * 8 + i)];
                comb.size = kCombEven[i] + (odd ? kOddSpread : 0);
                comb.buffer = static_cast<float*>(MM_Alloc(sizeof(float) * comb.size));
            }
            for (int32_t i = 0; i < 4; ++i) {
                ReverbAllPass& pass = allPasses[static_cast<size_t>(group * 8 + odd * 4 + i)];
                pass.size = kAllPassEven[i] + (odd ? kOddSpread : 0);
                pass.buffer = static_cast<float*>(MM_Alloc(sizeof(float) * pass.size));
                pass.feedback = 0.5f;
            }
        }
    }
    SetBypass(p[0]);
    SetSize(p[1]);
    SetDamp(p[2]);
    mix.SetNow(Clamp(p[3], 0.0f, 1.0f));
}

Reverb1Effect::~Reverb1Effect() {
    for (ReverbComb& comb : combs) MM_Free(comb.buffer);
    for (ReverbAllPass& pass : allPasses) MM_Free(pass.buffer);
}

void Reverb1Effect::SetSize(float value) {
    // Maps 0 to 1 onto 0.70 to 0.98, so 0.5 gives 0.84. The feedback stays below 1 even at full
    // size.
    roomFeedback = Clamp(value, 0.0f, 1.0f) * 0.28f + 0.7f;
    for (ReverbComb& comb : combs) comb.feedback = Clamp(roomFeedback, 0.0f, 1.0f);
}

void Reverb1Effect::SetDamp(float value) {
    // Full damping reaches only 0.4. A value of 0.5 gives damp1 = 0.2 and damp2 = 0.8; the two add
    // up to 1.
    damping = Clamp(value, 0.0f, 1.0f) * 0.4f;
    for (ReverbComb& comb : combs) {
        comb.damp1 = Clamp(damping, 0.0f, 1.0f);
        comb.damp2 = 1.0f - comb.damp1;
    }
}

void Reverb1Effect::SetParam(int32_t index, float value) {
    switch (index) {
        case 0: SetBypass(value); break;
        case 1: SetSize(value); break;
        case 2: SetDamp(value); break;
        case 3: mix.SetTarget(Clamp(value, 0.0f, 1.0f)); break;
        default: break;
    }
}

// The eight combs of a channel run in parallel on the same input and are summed; the sum then
// passes through its four all-passes one after another.
void Reverb1Effect::Process(float* samples, int32_t channels, int32_t frames) {
    const int32_t used = channels < kAudioEffectChannels ? channels : kAudioEffectChannels;
    for (int32_t f = 0; f < frames; ++f) {
        float m = mix.Step();
        if (bypass) m = 0.0f;
        float* frame = samples + static_cast<int64_t>(f) * channels;
        for (int32_t c = 0; c < used; ++c) {
            const float x = frame[c];
            // Scaled down first because eight comb outputs are added up.
            const float in = x * 0.015f;
            float w = 0.0f;
            ReverbComb* comb = &combs[static_cast<size_t>(8 * c)];
            for (int32_t i = 0; i < 8; ++i) w += comb[i].Step(in);
            ReverbAllPass* pass = &allPasses[static_cast<size_t>(4 * c)];
            for (int32_t i = 0; i < 4; ++i) w = pass[i].Step(w);
            frame[c] = (1.0f - m) * x + m * w;
        }
    }
}

// ---- tremolo ------------------------------------------------------------------------------------

namespace {

struct WaveTables {
    float values[5][512];
    // One cycle of each shape, all within 0 to 1: falling ramp, rising ramp, sine starting at its
    // lowest point, square (low half first) and triangle.
    WaveTables() {
        for (int32_t j = 0; j < 512; ++j) {
            const float x = static_cast<float>(j) / 512.0f;
            values[0][j] = 1.0f - x;
            values[1][j] = x;
            values[2][j] = (std::sin(x * 6.2831855f - 1.5707964f) + 1.0f) * 0.5f;
            values[3][j] = x < 0.5f ? 0.0f : 1.0f;
            values[4][j] = x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x;
        }
    }
};

const WaveTables& Tables() {
    static const WaveTables tables;  // made by the first oscillator, kept for the run
    return tables;
}

}  // namespace

// The mask wraps j, so 512 reads entry 0. The shape is not checked and must be 0 to 4.
float WavetableLFO_TableValue(int32_t shape, int32_t j) { return Tables().values[shape][j & 511]; }

// Builds the shared tables now, so that no Sample call has to compute them.
WavetableLFO::WavetableLFO() { (void)Tables(); }

// Returns the value at the current phase, then advances it by one frame. Between entries it
// interpolates, and the last entry blends into the first: the rising ramp at phase 0.999 is at
// position 511.488 and gives about 0.51.
float WavetableLFO::Sample() {
    const float* table = Tables().values[shape < 0 ? 0 : (shape > 4 ? 4 : shape)];
    const float p = Clamp(phase, 0.0f, 1.0f);
    const float position = p * 512.0f;
    int32_t i = static_cast<int32_t>(position);
    const float fr = position - static_cast<float>(i);
    const float a = table[i >= 512 ? i - 512 : i];
    const float b = table[i + 1 >= 512 ? i + 1 - 512 : i + 1];
    phase += increment;
    while (phase >= 1.0f) phase -= 1.0f;
    return a + (b - a) * fr;
}

// The frequency is kept apart from the increment, so it may be set before the sample rate is
// known; SetSampleRate then works the increment out. At 5 Hz and 48000 Hz a cycle takes 9600
// frames.
void WavetableLFO::SetFrequency(float hz) {
    frequency = Clamp(hz, 0.0f, 20.0f);
    increment = sampleRate > 0 ? frequency / static_cast<float>(sampleRate) : 0.0f;
}

void WavetableLFO::SetSampleRate(uint64_t rate) {
    sampleRate = rate;
    increment = rate > 0 ? frequency / static_cast<float>(rate) : 0.0f;
}

void WavetableLFO::SetPhaseOffset(float offset) {
    offset = Clamp(offset, 0.0f, 1.0f);
    // Shifts the running phase by the change only, so setting the same offset again does nothing.
    // Going from 0.25 to 0.5 at phase 0.9 gives 1.15, wrapped to 0.15.
    phase += offset - phaseOffset;
    while (phase >= 1.0f) phase -= 1.0f;
    while (phase < 0.0f) phase += 1.0f;
    phaseOffset = offset;
}

void WavetableLFO::SetShape(int32_t value) { shape = value < 0 ? 0 : (value > 4 ? 4 : value); }

TremoloEffect::TremoloEffect(const float* p) {
    SetBypass(p[0]);
    for (WavetableLFO& lfo : lfos) lfo.SetFrequency(p[1]);
    const float offset = Clamp(p[3], 0.0f, 1.0f);
    // Only odd channels are shifted; at 0.5 the two channels of a pair run half a cycle apart.
    for (int32_t c = 1; c < kAudioEffectChannels; c += 2) lfos[c].SetPhaseOffset(offset);
    // The fraction is cut off, so 2.9 selects shape 2.
    const int32_t shape = static_cast<int32_t>(Clamp(p[4], 0.0f, 4.0f));
    for (WavetableLFO& lfo : lfos) lfo.SetShape(shape);
    intensity.SetBoth(Clamp(p[2], 0.0f, 1.0f));
    const uint64_t rate = static_cast<uint64_t>(alcGetOutputFrequency());
    for (WavetableLFO& lfo : lfos) lfo.SetSampleRate(rate);
}

void TremoloEffect::SetParam(int32_t index, float value) {
    switch (index) {
        case 0: SetBypass(value); break;
        case 1: for (WavetableLFO& lfo : lfos) lfo.SetFrequency(value); break;
        case 2: intensity.target = Clamp(value, 0.0f, 1.0f); break;
        case 3: for (int32_t c = 1; c < kAudioEffectChannels; c += 2) lfos[c].SetPhaseOffset(value); break;
        case 4: {
            const int32_t shape = static_cast<int32_t>(Clamp(value, 0.0f, 4.0f));
            for (WavetableLFO& lfo : lfos) lfo.SetShape(shape);
            break;
        }
        default: break;
    }
}

void TremoloEffect::Process(float* samples, int32_t channels, int32_t frames) {
    const int32_t used = channels < kAudioEffectChannels ? channels : kAudioEffectChannels;
    for (int32_t f = 0; f < frames; ++f) {
        const float I = intensity.Step();
        float* frame = samples + static_cast<int64_t>(f) * channels;
        for (int32_t c = 0; c < used; ++c) {
            // Sampled even when bypassed, as this call is what advances the oscillator.
            const float l = lfos[c].Sample();
            if (!bypass) frame[c] = frame[c] * (1.0f - I * (1.0f - l));
        }
    }
}

// ---- factory ------------------------------------------------------------------------------------

AudioEffect* AudioEffect_Create(int32_t type, const std::vector<float>& params) {
    // Indexed by the effect type, so the order must follow the type values. The constructors index
    // their parameters without a check, so a short list has to be turned away here; surplus values
    // are ignored.
    static const size_t kCounts[] = {5, 4, 2, 3, 3, 4, 5};
    if (type < 0 || type > 6 || params.size() < kCounts[type]) return nullptr;
    const float* p = params.data();
    switch (type) {
        case AUDIO_EFFECT_BITCRUSHER: return new BitcrusherEffect(p);
        case AUDIO_EFFECT_DELAY: return new DelayEffect(p);
        case AUDIO_EFFECT_GAIN: return new GainEffect(p);
        case AUDIO_EFFECT_HPF2: return new HPF2Effect(p);
        case AUDIO_EFFECT_LPF2: return new LPF2Effect(p);
        case AUDIO_EFFECT_REVERB1: return new Reverb1Effect(p);
        case AUDIO_EFFECT_TREMOLO: return new TremoloEffect(p);
        default: return nullptr;
    }
}
