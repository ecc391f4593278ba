// Effect structs and their instances: parameters, clamping, and each type's processing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/audio_effect_struct.h"
#include "audio_world.h"
#include "runtime/registry.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"

using audiotest::AudioWorld;
using testsupport::ErrorOf;

namespace {

// Goes through the runtime's variable lookup and not through the C++ fields, so the tests see the
// kind and the value that the member access delivers.
RValue Member(VXObjectBase* o, const char* name) {
    RValue out;
    Variable_GetValue(o, Variable_FindOrAdd(name), ARRAY_INDEX_NONE, &out);
    return out;
}
// Takes the same path as a member assignment, which is how clamping, rounding and the read-only
// error come into play.
void SetMember(VXObjectBase* o, const char* name, const RValue& v) {
    Variable_SetValue(o, Variable_FindOrAdd(name), ARRAY_INDEX_NONE, &v);
}

// Runs an instance over a mono (or n-channel) block.
std::vector<float> Process(AudioEffect* fx, std::vector<float> block, int32_t channels = 1) {
    // The effect works in place, but on a copy, since the block is passed by value. Ten samples
    // over two channels are five frames; the length should be a multiple of the channel count,
    // because the division drops a remainder.
    fx->Process(block.data(), channels, static_cast<int32_t>(block.size()) / channels);
    return block;
}

TEST(AudioEffects, StructsTakeDefaultsOrTheInitialStruct) {
    AudioWorld world;
    AudioEffectStruct* gain = AudioEffectStruct_Create(AUDIO_EFFECT_GAIN, nullptr);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->objectKind, OBJECT_KIND_AUDIO_EFFECT);
    EXPECT_STREQ(gain->className, "GainEffect");
    EXPECT_EQ(Member(gain, "type").i32, 2);
    EXPECT_EQ(Member(gain, "bypass").Kind(), KIND_BOOL);
    EXPECT_EQ(Member(gain, "bypass").real, 0.0);
    EXPECT_EQ(Member(gain, "gain").real, 0.5);
    // One past the last type, as types run from 0 to 6. The answer is null, not an error.
    EXPECT_EQ(AudioEffectStruct_Create(7, nullptr), nullptr);

    VXObjectBase* initial = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue holder;
    holder.obj = initial;
    holder.kind = KIND_OBJECT;
    // The object has to be set up as a struct before members are put into it.
    Struct_InitObject(&holder);  // a script struct
    initial->PutReal("time", 9.0);
    initial->PutReal("mix", 0.25);
    AudioEffectStruct* delay = AudioEffectStruct_Create(AUDIO_EFFECT_DELAY, initial);
    // 9 lies above the upper limit of 5 seconds. The initial struct has no feedback member at this
    // point, so that one comes from the default.
    EXPECT_EQ(Member(delay, "time").real, 5.0) << "clamped";
    EXPECT_EQ(Member(delay, "mix").real, 0.25);
    EXPECT_FLOAT_EQ(static_cast<float>(Member(delay, "feedback").real), 0.5f) << "default";
    // A member that is no number: its conversion error, and no struct made.
    RValue text;
    RValue_InitString(&text, "loud");
    initial->PutValue("feedback", text);
    // Counts the live effect structs in the object registry and skips empty slots. Equal counts
    // before and after the failed creation show that no half-made struct is left behind.
    auto effectStructs = [] {
        int32_t n = 0;
        const ObjectRegistryState& r = ObjectRegistry();
        for (int32_t i = 0; i < r.capacity; ++i) n += r.slots[i] && r.slots[i]->objectKind == OBJECT_KIND_AUDIO_EFFECT;
        return n;
    };
    const int32_t made = effectStructs();
    EXPECT_NE(ErrorOf([&] { AudioEffectStruct_Create(AUDIO_EFFECT_DELAY, initial); }), "");
    EXPECT_EQ(effectStructs(), made);
    for (VXObjectBase* o : {static_cast<VXObjectBase*>(gain), static_cast<VXObjectBase*>(delay), initial})
        VXObjectBase::Free(o, false);
}

// Every type made without an initial struct: its class and each parameter at its default.
TEST(AudioEffects, EveryTypeStartsFromItsDefaults) {
    AudioWorld world;
    // The parameters are listed in index order from 1 on, since index 0 is bypass. Other tests
    // rely on the same order when they pass raw parameter arrays to the instances.
    const struct {
        int32_t type;
        const char* className;
        std::vector<std::pair<const char*, float>> params;  // after bypass
    } cases[] = {
        {0, "BitcrusherEffect", {{"gain", 1}, {"factor", 20}, {"resolution", 8}, {"mix", 0.8f}}},
        {1, "DelayEffect", {{"time", 0.2f}, {"feedback", 0.5f}, {"mix", 0.35f}}},
        {2, "GainEffect", {{"gain", 0.5f}}},
        {3, "HPF2Effect", {{"cutoff", 1500}, {"q", 1.5f}}},
        {4, "LPF2Effect", {{"cutoff", 500}, {"q", 1.5f}}},
        {5, "Reverb1Effect", {{"size", 0.7f}, {"damp", 0.1f}, {"mix", 0.35f}}},
        {6, "TremoloEffect", {{"rate", 5}, {"intensity", 1}, {"offset", 0}, {"shape", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        AudioEffectStruct* fx = AudioEffectStruct_Create(c.type, nullptr);
        ASSERT_NE(fx, nullptr);
        EXPECT_STREQ(fx->className, c.className);
        EXPECT_EQ(Member(fx, "type").i32, c.type);
        EXPECT_EQ(Member(fx, "bypass").Kind(), KIND_BOOL);
        EXPECT_EQ(Member(fx, "bypass").real, 0.0);
        for (const auto& [name, value] : c.params) {
            SCOPED_TRACE(name);
            const RValue v = Member(fx, name);
            EXPECT_EQ(v.Kind(), KIND_REAL);
            // Compared as float because the expected defaults are floats: 0.2f widened to double
            // is not the double 0.2.
            EXPECT_EQ(static_cast<float>(v.real), value);
        }
        VXObjectBase::Free(fx, false);
    }
}

TEST(AudioEffects, WritesAreClampedRoundedAndCheckedForReadOnly) {
    AudioWorld world;
    AudioEffectStruct* crusher = AudioEffectStruct_Create(AUDIO_EFFECT_BITCRUSHER, nullptr);
    struct Case { const char* name; double written; double stored; };
    // Whole-number parameters are cut off, not rounded to the nearest: 2.7 becomes 2. Values
    // outside the range move to its nearest end, so 40 becomes 16 and -1 becomes 0. The gain of
    // 7.5 is kept as written.
    for (const Case& c : {Case{"factor", 2.7, 2.0}, {"factor", 0.0, 1.0}, {"resolution", 40.0, 16.0},
                          {"mix", -1.0, 0.0}, {"gain", 7.5, 7.5}}) {
        SetMember(crusher, c.name, RValue(c.written));
        EXPECT_EQ(Member(crusher, c.name).real, c.stored) << c.name << " " << c.written;
    }
    SetMember(crusher, "bypass", RValue(true));
    EXPECT_EQ(crusher->GetParam(0), 1.0f);
    EXPECT_EQ(Member(crusher, "bypass").real, 1.0);
    EXPECT_EQ(ErrorOf([&] { SetMember(crusher, "type", RValue(3.0)); }), "Unable to set property");

    AudioEffectStruct* tremolo = AudioEffectStruct_Create(AUDIO_EFFECT_TREMOLO, nullptr);
    SetMember(tremolo, "shape", RValue(7.0));
    EXPECT_EQ(Member(tremolo, "shape").real, 4.0);
    SetMember(tremolo, "shape", RValue(2.9));
    EXPECT_EQ(Member(tremolo, "shape").real, 2.0);
    VXObjectBase::Free(crusher, false);
    VXObjectBase::Free(tremolo, false);
}

TEST(AudioEffects, FilterCutoffFollowsTheOutputRate) {
    // The upper limit is the smaller of 20000 and half the output rate. The first two rates give
    // 20000, and 32000 gives 16000, so both branches are covered.
    for (int32_t rate : {44100, 48000, 32000}) {
        AudioWorld world(true, rate);
        AudioEffectStruct* lpf = AudioEffectStruct_Create(AUDIO_EFFECT_LPF2, nullptr);
        SetMember(lpf, "cutoff", RValue(30000.0));
        EXPECT_EQ(Member(lpf, "cutoff").real, std::min(20000.0, rate / 2.0)) << rate;
        SetMember(lpf, "cutoff", RValue(5.0));
        EXPECT_EQ(Member(lpf, "cutoff").real, 10.0);
        VXObjectBase::Free(lpf, false);
    }
}

TEST(AudioEffects, NanParameterIsStoredButNeverReachesAnInstance) {
    AudioWorld world;
    AudioEffectStruct* lpf = AudioEffectStruct_Create(AUDIO_EFFECT_LPF2, nullptr);
    // The effect goes onto a bus before the write, so that an instance exists which could receive
    // the NaN.
    g_AudioBusManager->mainBus->SetEffect(0, lpf);
    auto* instance = static_cast<LPF2Effect*>(lpf->instances.at(0));
    SetMember(lpf, "cutoff", RValue(std::nan("")));
    EXPECT_TRUE(std::isnan(Member(lpf, "cutoff").real)) << "the struct reads back what was written";
    EXPECT_EQ(instance->cutoff, 500.0f) << "the instance keeps its value";
    std::vector<float> block(256, 0.3f);
    // The filter feeds its earlier results back into itself, so a single NaN would spoil every
    // later sample. That is why the whole block is checked.
    for (float v : Process(instance, block)) ASSERT_TRUE(std::isfinite(v));
    // A new instance made while the struct holds NaN starts from the default.
    g_AudioBusManager->mainBus->SetEffect(1, lpf);
    // Each slot gets an instance of its own, and the second one is built from the struct's current
    // values. The NaN has to be replaced at this point as well.
    EXPECT_EQ(static_cast<LPF2Effect*>(lpf->instances.at(1))->cutoff, 500.0f);
}

TEST(AudioEffects, GainAndBitcrusher) {
    AudioWorld world;
    GainEffect gain;
    gain.SetParam(1, 0.0f);
    // The product is -0, which compares equal to 0.
    EXPECT_EQ(Process(&gain, {0.5f, -0.25f})[1], 0.0f);
    gain.SetParam(0, 1.0f);
    EXPECT_EQ(Process(&gain, {0.5f, -0.25f})[1], -0.25f) << "bypassed";

    std::vector<float> params = {0, 1, 1, 16, 1};  // factor 1, 16 bits, mix 1
    BitcrusherEffect crusher(params.data());
    const std::vector<float> out = Process(&crusher, {-0.5f, 0.5f, 3.0f});
    EXPECT_EQ(out[0], -0.5f);
    // The scale differs on the two sides of zero: -0.5 comes back exactly, as -16384 / 32768,
    // while 0.5 comes back as 16384 / 32767, slightly more than went in.
    EXPECT_EQ(out[1], 16384.0f / 32767.0f);
    EXPECT_EQ(out[2], 1.0f) << "clamped before quantising";

    std::vector<float> dryParams = {0, 1, 4, 2, 0};  // mix 0: dry exactly
    BitcrusherEffect dry(dryParams.data());
    EXPECT_EQ(Process(&dry, {0.123f, -0.77f}), (std::vector<float>{0.123f, -0.77f}));

    std::vector<float> holdParams = {0, 1, 3, 16, 1};  // each sample held for 3 frames
    BitcrusherEffect hold(holdParams.data());
    // Frames 0 to 2 repeat the first sample, so 0.25 and 0.75 are never heard. Frame 3 starts the
    // next hold with -0.25.
    const std::vector<float> held = Process(&hold, {-0.5f, 0.25f, 0.75f, -0.25f});
    EXPECT_EQ(held[1], -0.5f);
    EXPECT_EQ(held[2], -0.5f);
    EXPECT_EQ(held[3], -0.25f);
}

TEST(AudioEffects, DelayLine) {
    AudioWorld world;
    std::vector<float> params = {0, 0, 0, 1};  // time 0, feedback 0, mix 1
    DelayEffect delay(params.data());
    // The longest time of 5 s at 48000 Hz, plus one frame: 240001.
    EXPECT_EQ(delay.line.frames, 48000u * 5 + 1);
    // The input holds 1 and 2 in the left channel of frames 0 and 2, and the output has them in
    // frames 1 and 3. A time of 0 thus still means a delay of one frame. The right channel stays
    // at zero, so the channels do not leak into each other.
    const std::vector<float> out = Process(&delay, {1, 0, 0, 0, 2, 0, 0, 0, 0, 0}, 2);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 1, 0, 0, 0, 2, 0, 0, 0})) << "one frame later, per channel";

    std::vector<float> echoParams = {0, 0, 1, 1};  // feedback 1: the echo never decays
    DelayEffect echo(echoParams.data());
    std::vector<float> impulse(12, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> echoes = Process(&echo, impulse, 2);  // 6 stereo frames
    // With a delay of one frame the impulse returns in each following frame, and a feedback of 1
    // keeps it at full height.
    for (size_t f = 1; f < 6; ++f) EXPECT_EQ(echoes[f * 2], 1.0f) << f;
}

TEST(AudioEffects, FiltersPassAndStopTheirBands) {
    AudioWorld world;
    // Feeds 0.2 s of a sine and takes the peak of the second half, so the filter's settling at the
    // start does not count. Even at 100 Hz that half holds ten full cycles.
    auto level = [](AudioEffect* fx, float hz) {
        std::vector<float> sine(9600);
        for (size_t i = 0; i < sine.size(); ++i) sine[i] = std::sin(6.2831853f * hz * static_cast<float>(i) / 48000.0f);
        const std::vector<float> out = Process(fx, sine);
        float peak = 0;
        for (size_t i = 4800; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
        return peak;
    };
    std::vector<float> lowParams = {0, 500, 1.5f}, highParams = {0, 1500, 1.5f};
    // Every measurement gets a new instance, because a filter keeps its state from the block
    // before and would begin the next one with it.
    LPF2Effect low1(lowParams.data()), low2(lowParams.data());
    HPF2Effect high1(highParams.data()), high2(highParams.data());
    EXPECT_GT(level(&low1, 100), 0.9f);
    EXPECT_LT(level(&low2, 5000), 0.05f);
    EXPECT_GT(level(&high1, 8000), 0.9f);
    EXPECT_LT(level(&high2, 100), 0.05f);
    // At the cutoff both two-pole filters scale a sine by their q (the resonance of 1 / (s^2 +
    // s / q + 1) and of s^2 / (s^2 + s / q + 1) at s = j).
    for (float q : {1.0f, 4.0f}) {
        SCOPED_TRACE(q);
        std::vector<float> params = {0, 1000, q};
        LPF2Effect low(params.data());
        HPF2Effect high(params.data());
        // The tolerance is 2 percent of q. At 1000 Hz a cycle has 48 samples, so the highest
        // sample is well within that of the true crest.
        EXPECT_NEAR(level(&low, 1000), q, 0.02f * q);
        EXPECT_NEAR(level(&high, 1000), q, 0.02f * q);
    }
}

TEST(AudioEffects, ReverbImpulseAppearsAfterTheShortestComb) {
    AudioWorld world;
    std::vector<float> params = {0, 0.7f, 0.1f, 1};  // all wet
    Reverb1Effect reverb(params.data());
    // The size of 0.7 is scaled by 0.28 and raised by 0.7, which gives 0.896.
    EXPECT_FLOAT_EQ(reverb.combs[0].feedback, 0.7f * 0.28f + 0.7f);
    std::vector<float> block(2 * 2000, 0.0f);
    block[0] = 1.0f;
    block[1] = 1.0f;
    const std::vector<float> out = Process(&reverb, block, 2);
    // Finds the first frame in which a channel is not silent, or -1 if there is none within the
    // block. Its 2000 frames are long enough for both expected positions.
    auto first = [&](int32_t channel) {
        for (int32_t f = 0; f < 2000; ++f)
            if (out[static_cast<size_t>(f * 2 + channel)] != 0.0f) return f;
        return -1;
    };
    EXPECT_EQ(first(0), 1116);
    // Both channels get the same impulse, yet the right one answers 23 frames later, so the two
    // sides of the reverb differ.
    EXPECT_EQ(first(1), 1139);
    std::vector<float> dryParams = {0, 0.7f, 0.1f, 0};
    Reverb1Effect dry(dryParams.data());
    EXPECT_EQ(Process(&dry, {0.5f, 0.25f}, 2), (std::vector<float>{0.5f, 0.25f}));
}

TEST(AudioEffects, TremoloFollowsItsWave) {
    AudioWorld world;
    // The sine wave of the table starts at its lowest point and reaches the top at entry 256,
    // which is half a cycle.
    EXPECT_FLOAT_EQ(WavetableLFO_TableValue(2, 0), 0.0f);
    EXPECT_FLOAT_EQ(WavetableLFO_TableValue(2, 256), 1.0f);
    EXPECT_EQ(WavetableLFO_TableValue(4, 128), 0.5f);

    std::vector<float> params = {0, 5, 1, 0, 3};  // 5 Hz square, full depth
    TremoloEffect gate(params.data());
    EXPECT_FLOAT_EQ(gate.lfos[0].increment, 5.0f / 48000.0f);
    // At 5 Hz a cycle takes 48000 / 5 = 9600 samples, so the block is one full cycle. Sample 100
    // lies before the middle at 4800 and sample 7000 after it.
    const std::vector<float> out = Process(&gate, std::vector<float>(9600, 1.0f));
    EXPECT_EQ(out[100], 0.0f) << "silent in the first half of the cycle";
    EXPECT_NEAR(out[7000], 1.0f, 1e-6f) << "full in the second";

    std::vector<float> stereoParams = {0, 5, 1, 0.5f, 2};  // sine, pair offset by half a cycle
    TremoloEffect pair(stereoParams.data());
    const std::vector<float> both = Process(&pair, std::vector<float>(2, 1.0f), 2);
    // The left channel starts at phase 0, the bottom of the sine. The right one starts half a
    // cycle on, at its top, so the very first frame shows the offset.
    EXPECT_NEAR(both[0], 0.0f, 1e-6f);
    EXPECT_NEAR(both[1], 1.0f, 1e-6f);

    WavetableLFO lfo;
    lfo.SetPhaseOffset(0.25f);
    // A new offset replaces the old one and is not added to it: the phase moves by the difference,
    // 0.5, and lands on 0.75. Going back to 0.25 moves it by -0.5.
    lfo.SetPhaseOffset(0.75f);
    EXPECT_FLOAT_EQ(lfo.phase, 0.75f);
    lfo.SetPhaseOffset(0.25f);
    EXPECT_FLOAT_EQ(lfo.phase, 0.25f);
}

}  // namespace

namespace {

TEST(AudioEffects, RampsAndSmoothersGlideToNewValues) {
    AudioWorld world;
    std::vector<float> params = {0, 1, 1, 16, 0.8f};
    BitcrusherEffect crusher(params.data());
    crusher.SetParam(4, 0.0f);  // the wet part fades out over 720 frames
    // Half of the 720 frames takes the mix halfway from 0.8 to 0, to 0.4.
    Process(&crusher, std::vector<float>(360, 0.0f));
    EXPECT_NEAR(crusher.mix.current, 0.4f, 1e-4f);
    Process(&crusher, std::vector<float>(360, 0.0f));
    EXPECT_NEAR(crusher.mix.current, 0.0f, 1e-5f);
    // After 720 small steps a rounding error may remain, hence the tolerance above. One more frame
    // must set the exact target, or a mix of 0 would never be fully dry.
    Process(&crusher, std::vector<float>(1, 0.0f));
    EXPECT_EQ(crusher.mix.current, 0.0f) << "lands on the target";

    crusher.SetParam(1, 0.0f);  // the gain glides through the one-pole smoother
    Process(&crusher, std::vector<float>(80, 0.0f));
    // Each frame multiplies the distance to the target by the same factor. The gain starts at 1
    // and heads for 0, so after 80 frames about 0.498 is left.
    EXPECT_NEAR(crusher.gain.current, std::pow(std::exp(-0.0087266462f), 80.0f), 1e-4f);

    std::vector<float> reverbParams = {0, 1, 0, 0.35f};
    Reverb1Effect reverb(reverbParams.data());
    // The largest size gives 0.28 + 0.7 = 0.98. The value stays below 1, so the tail still dies
    // away.
    EXPECT_FLOAT_EQ(reverb.combs[63].feedback, 0.98f);
    EXPECT_EQ(reverb.combs[0].damp1, 0.0f);
    EXPECT_EQ(reverb.combs[0].damp2, 1.0f);
    reverb.SetParam(2, 1.0f);
    // The damping is scaled by 0.4, so even the full setting of 1 gives 0.4. At 0 it gives 0 for
    // damp1 and 1 for damp2.
    EXPECT_FLOAT_EQ(reverb.combs[5].damp1, 0.4f);
    // Size 0 leaves the fixed part of the feedback, 0.7.
    reverb.SetParam(1, 0.0f);
    EXPECT_FLOAT_EQ(reverb.combs[5].feedback, 0.7f);

    std::vector<float> frozenParams = {0, 0, 1, 0, 2};  // rate 0: the level holds
    TremoloEffect frozen(frozenParams.data());
    // The phase is set by hand to a point between the bottom and the top of the sine. With a rate
    // of 0 the increment is 0, so the phase must still read 0.25 after 100 frames and the first
    // and last output must be equal.
    frozen.lfos[0].phase = 0.25f;
    const std::vector<float> out = Process(&frozen, std::vector<float>(100, 1.0f));
    EXPECT_EQ(out[0], out[99]);
    EXPECT_EQ(frozen.lfos[0].phase, 0.25f);
}

}  // namespace
