// The mixer, stepped through the null device by hand: resampling, loops, queues, ends,
// start offsets, gains and the conversion to 16-bit output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio_world.h"
#include "audio/audio_core.h"
#include "audio/audio_core_internal.h"
#include "audio/audio_test_support.h"

using audiotest::AudioWorld;

namespace {

// Frame k of a ramp holds k * 8 (16-bit), so output k of an unpanned source is exact.
std::vector<int16_t> Ramp(int32_t frames, int32_t scale = 8) {
    std::vector<int16_t> v(static_cast<size_t>(frames));
    // The wrap comes before the cast, so samples stay between 0 and 32767 and the ramp repeats:
    // scale 8 starts over at frame 4096, scale 1024 at frame 32. Tests that compare against a
    // plain product have to stay below that frame or apply the same modulus.
    for (int32_t i = 0; i < frames; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>((i * scale) % 32768);
    return v;
}

// Half of full scale is 16384 in 16 bits. The ambient gain for two channels is 1 / sqrt(2), which
// gives 11585.2, cut to 11585. The frames checked include the first and last of the 1600-frame
// period, so a ramp at the start or a short mix would show.
TEST(Mixer, PlainSourceAtTheOriginGetsTheAmbientGainInBothChannels) {
    AudioWorld world;
    std::vector<float> half(48000, 0.5f);
    world.Play(world.Buffer(half, AL_FORMAT_MONO_FLOAT32), /*unpanned=*/false);
    world.device->Step(1);
    for (int32_t frame : {0, 1, 800, 1599}) {
        EXPECT_EQ(world.Out(frame, 0), 11585) << frame;
        EXPECT_EQ(world.Out(frame, 1), 11585) << frame;
    }
}

TEST(Mixer, HalfRateSourceUsesEachFrameTwiceAndInterpolatesBetween) {
    AudioWorld world;
    std::vector<int16_t> ramp = Ramp(24000, 1024);
    const ALuint s = world.Play(world.Buffer(ramp, AL_FORMAT_MONO16, 24000));
    world.device->Step(1);
    // The midpoint is half a ramp step (512) above its left neighbour only while the ramp does not
    // wrap between the two. At k = 31 the next source frame is back at 0, so the loop ends well
    // before it.
    for (int32_t k = 0; k < 20; ++k) {
        EXPECT_EQ(world.Out(2 * k), k * 1024 % 32768) << k;
        EXPECT_EQ(world.Out(2 * k + 1), k * 1024 % 32768 + 512) << k;
    }
    EXPECT_EQ(world.Source(s)->samplePosition, 800u) << "1600 output frames at step 8192";
    EXPECT_EQ(world.Source(s)->fraction, 0u);
}

TEST(Mixer, OddPitchBlendsNeighbouringFramesExactly) {
    AudioWorld world(true, 48000, AL_FORMAT_STEREO_FLOAT32);
    std::vector<int16_t> samples(48000);
    // The multiplier scatters neighbouring samples over the whole 16-bit range, so a blend of the
    // wrong pair, or with the weights swapped, cannot pass by being close.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    const ALuint s = world.Play(world.Buffer(samples, AL_FORMAT_MONO16));
    alSourcef(s, AL_PITCH, 0.7f);
    world.device->Step(1);
    // The step is a 14-bit fixed-point number cut to an integer: 0.7 * 16384 = 11468.8 becomes
    // 11468. The expected positions have to use the cut value, since the lost 0.8 adds up over the
    // period.
    const uint64_t step = static_cast<uint64_t>(0.7f * 1.0f * 48000.0f / 48000.0f * 16384.0f);
    for (uint64_t i = 0; i < 1600; ++i) {
        // Position and fraction both come from one product: frame 2 gives 22936, which is source
        // frame 1 with 6552 / 16384 of the way to frame 2. The last output, 1599, reads source
        // frames 1119 and 1120, far inside the data.
        const uint64_t acc = i * step;
        const int32_t a = samples[acc >> 14], b = samples[(acc >> 14) + 1];
        const int32_t part = static_cast<int32_t>(acc & 16383);
        // The blend is done in integers, where its size is at most 32768 * 16384 = 2^29 and so
        // fits in 32 bits. It is rounded once on conversion to float, and the scale is a power of
        // two that adds no rounding. That is why the comparison can be exact.
        const float expected = static_cast<float>(a * (16384 - part) + b * part) * (1.0f / (32768.0f * 16384.0f));
        ASSERT_EQ(world.OutF(static_cast<int32_t>(i), 0), expected) << i;
        ASSERT_EQ(world.OutF(static_cast<int32_t>(i), 1), expected) << i;
    }
}

TEST(Mixer, DoublePitchTakesEverySecondFrame) {
    AudioWorld world;
    std::vector<int16_t> ramp = Ramp(48000);
    const ALuint s = world.Play(world.Buffer(ramp, AL_FORMAT_MONO16));
    alSourcef(s, AL_PITCH, 2.0f);
    world.device->Step(1);
    // At double pitch every step is a whole number of frames, so nothing is interpolated: output 7
    // is source frame 14, value 112. The largest index, 500, reads frame 1000, before the ramp
    // wraps.
    for (int32_t k : {0, 1, 7, 500}) EXPECT_EQ(world.Out(k), 2 * k * 8) << k;
    EXPECT_EQ(world.Source(s)->samplePosition, 3200u);
}

TEST(Mixer, LoopNeverReachesItsEndAndWrapsWithTheOvershoot) {
    AudioWorld world;
    std::vector<int16_t> ramp = Ramp(300);
    const ALuint s = world.Play(world.Buffer(ramp, AL_FORMAT_MONO16), true, /*looping=*/true);
    // Loop points are given in seconds. The extra half frame keeps the conversion back to frames
    // away from a whole number, where floating-point error could land on 199 instead of 200.
    alSourceSetLoopPoint(s, AL_LOOP_END, 200.5 / 48000.0);
    alSourceSetLoopPoint(s, AL_LOOP_START, 100.5 / 48000.0);
    ASSERT_EQ(world.Source(s)->current->loopEnd, 200u);
    ASSERT_EQ(world.Source(s)->current->loopStart, 100u);
    world.device->Step(1);
    EXPECT_EQ(world.Out(199), 199 * 8);
    EXPECT_EQ(world.Out(200), 100 * 8) << "wraps to the loop start";
    // The first 200 outputs play frames 0 to 199, and after that the loop repeats every 100.
    // Output 1599 is 1399 frames past the first wrap, so it reads frame 100 + 99 = 199.
    EXPECT_EQ(world.Out(1599), (100 + (1599 - 200) % 100) * 8);
    for (int period = 0; period < 5; ++period) {
        const uint32_t pos = world.Source(s)->samplePosition;
        EXPECT_GE(pos, 100u);
        EXPECT_LT(pos, 200u);
        world.device->Step(1);
    }
    // One period before the loop and five inside it make 9600 frames. Taking off the first 200
    // leaves 9400, a whole number of 100-frame loops, so the position is exactly the loop start.
    EXPECT_EQ(world.Source(s)->samplePosition, (6 * 1600 - 200) % 100 + 100);
    ALint state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
}

// The ended source reaches the end-of-playback queue, which posts its event at the next update.
TEST(Mixer, SourceThatRunsOutStopsAtZeroAndEndsItsVoiceOnce) {
    AudioWorld world;
    audiotest::g_events.clear();
    std::vector<int16_t> ramp = Ramp(1000);
    const ALuint s = world.Play(world.Buffer(ramp, AL_FORMAT_MONO16));
    // The end-of-playback queue is given a slot number rather than a source handle, so the source
    // has to stand in this list at that index before the voice is added.
    g_Audio.sources = {s};  // voice slot 0
    EndOfPlayback_AddVoice(0, 100007, 3);
    world.device->Step(1);
    // The reference model counts no output for the step that carries a voice onto the end of its
    // data, so with 1000 frames at pitch 1 the last output it expects is 998.
    EXPECT_EQ(world.Out(998), 998 * 8);
    EXPECT_EQ(world.Out(1000), 0) << "nothing past the data";
    ALint state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    // Running out also rewinds the source, so the position reads 0 and not 1000.
    EXPECT_EQ(world.Source(s)->samplePosition, 0u);
    EndOfPlayback_Update();
    ASSERT_EQ(audiotest::g_events.size(), 1u);
    EXPECT_EQ(audiotest::g_events[0].subtype, 80);
    EXPECT_EQ(audiotest::g_events[0].reals["sound_id"], 100007);
    EXPECT_EQ(audiotest::g_events[0].reals["asset_id"], 3);
    EXPECT_EQ(audiotest::g_events[0].reals["was_stopped"], 0);
    // A later voice on the same slot is not ended by the stopped source.
    EndOfPlayback_AddVoice(0, 100008, 3);
    // The source is still stopped here, so this period has no new end to report, and voice 100008
    // must stay without an event.
    world.device->Step(1);
    EndOfPlayback_Update();
    EXPECT_EQ(audiotest::g_events.size(), 1u) << "ended once";
    // The queue, the source list and the event log are globals that outlive the local world. They
    // are emptied here because voice 100008 is still waiting and would otherwise carry over into
    // later tests.
    EndOfPlayback_Reset();
    EndOfPlayback_Update();
    g_Audio.sources.clear();
    audiotest::g_events.clear();
}

TEST(Mixer, QueueContinuesIntoTheNextBuffer) {
    AudioWorld world;
    std::vector<int16_t> first(1000, 800), second(1000, 1600);
    ALuint buffers[2] = {world.Buffer(first, AL_FORMAT_MONO16), world.Buffer(second, AL_FORMAT_MONO16)};
    ALuint s = 0;
    // The source is built by hand because it needs two queued buffers and an offset in place
    // before it starts.
    alGenSources(1, &s);
    alSourcei(s, AL_SOURCE_UNPANNED, 1);
    alSourceQueueBuffers(s, 2, buffers);
    alSourcef(s, AL_PITCH, 0.5f);  // the last frame of the first buffer interpolates into the second
    // Starting on the first buffer's last frame puts the crossing between buffers at output 1: at
    // half pitch it lies midway between 800 and 1600.
    alSourcef(s, AL_SAMPLE_OFFSET, 999.0f);
    alSourcePlay(s);
    world.device->Step(1);
    EXPECT_EQ(world.Out(0), 800);
    EXPECT_EQ(world.Out(1), 1200) << "halfway into the next buffer's first frame";
    EXPECT_EQ(world.Out(2), 1600);
    ALint processed = 0;
    alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
    // The period moves 800 source frames on from 999, to 1799, which is frame 799 of the second
    // buffer. Just the first buffer is finished.
    EXPECT_EQ(processed, 1);
    // Two more periods would take the position to 3399, past the 2000 frames queued, so both
    // buffers count as processed and the source stops.
    world.device->Step(2);
    alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
    EXPECT_EQ(processed, 2);
    ALint state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
}

TEST(Mixer, SourceAtTheEndOfItsDataReadsNothing) {
    AudioWorld world;
    std::vector<int16_t> data(64, 1000);  // heap-exact, so an over-read shows under ASan
    const ALuint b = world.Buffer(data, AL_FORMAT_MONO16);
    ALuint s = 0;
    alGenSources(1, &s);
    alSourcei(s, AL_SOURCE_UNPANNED, 1);
    alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
    alSourcef(s, AL_SAMPLE_OFFSET, 1000.0f);
    // An offset beyond the data is held at 64, one past the last frame. Playing from there is
    // allowed, but the first read would already be outside the buffer.
    ASSERT_EQ(world.Source(s)->samplePosition, 64u);
    alSourcePlay(s);
    world.device->Step(1);
    EXPECT_EQ(world.Out(0), 0);
    ALint state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
}

TEST(Mixer, OutputConversion) {
    AudioWorld world;
    // Each value tests one rule of the conversion: 1.0 scales to 32768 and is clamped to 32767,
    // -0.00001 scales to about -0.33 and is cut toward zero, and 2.0 and -7.0 clamp at either end.
    // The two trailing zeros keep the values under test clear of the end of the data.
    std::vector<float> values = {1.0f, -1.0f, 0.5f, -0.00001f, 2.0f, -7.0f, 0.0f, 0.0f};
    world.Play(world.Buffer(values, AL_FORMAT_MONO_FLOAT32));
    world.device->Step(1);
    const int16_t expected[] = {32767, -32768, 16384, 0, 32767, -32768};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(world.Out(i, 0), expected[i]) << i;
        EXPECT_EQ(world.Out(i, 1), expected[i]) << i;
    }
}

TEST(Mixer, HugeListenerGainClipsAtFullScale) {
    AudioWorld world;
    std::vector<float> values(4800);
    // Alternating signs make both limits appear. At gain 260 and the ambient share of about 0.707,
    // a sample comes to some 92 times full scale, which would wrap to an arbitrary value if it
    // were cast to 16 bits without a clamp.
    for (size_t i = 0; i < values.size(); ++i) values[i] = (i % 2 ? -0.5f : 0.5f);
    world.Play(world.Buffer(values, AL_FORMAT_MONO_FLOAT32), false);
    alListenerf(AL_GAIN, 260.0f);
    world.device->Step(1);
    for (int32_t i = 0; i < 1600; ++i) ASSERT_EQ(world.Out(i, 0), i % 2 ? -32768 : 32767) << i;
}

TEST(Mixer, StereoSourceGoesLeftToLeftAndRightToRight) {
    AudioWorld world;
    std::vector<int16_t> stereo;
    for (int i = 0; i < 4000; ++i) {
        stereo.push_back(1000);
        stereo.push_back(-3000);
    }
    world.Play(world.Buffer(stereo, AL_FORMAT_STEREO16));
    world.device->Step(1);
    EXPECT_EQ(world.Out(10, 0), 1000);
    EXPECT_EQ(world.Out(10, 1), -3000);

    // The arguments after the device are the source's channel count, the source channel and the
    // output slot.
    EXPECT_EQ(MixerRouteGain(world.device, 2, 0, 0), 1.0f);
    EXPECT_EQ(MixerRouteGain(world.device, 2, 0, 1), 0.0f);
    audiotest::HandMixedDevice mono;
    mono.format = AL_FORMAT_MONO16;
    // The panning table is filled from the device's format, so the format has to be set first.
    SetupPanning(&mono);
    EXPECT_EQ(MixerRouteGain(&mono, 2, 1, 0), 0.707f) << "0.707 exactly";
    EXPECT_EQ(mono.panning[300][AL_CH_FRONT_CENTRE], 1.0f) << "a mono device takes every direction in front";
}

TEST(Mixer, SourceStartedBetweenMixesStartsAtTheMatchingDeviceFrame) {
    // The delay is counted in device frames: 5 ms at 48000 is 240 for both source rates. The data
    // is constant, so resampling the slower source does not change the level being checked.
    for (int32_t rate : {48000, 22050}) {
        AudioWorld world;
        std::vector<int16_t> data(48000, 4000);
        Mixer_SetLastMixTime(audiotest::g_now);
        alSetAudioFrameTime(audiotest::g_now + 5000);  // played 5 ms after the last mix
        world.Play(world.Buffer(data, AL_FORMAT_MONO16, rate));
        world.device->Step(1);
        EXPECT_EQ(world.Out(239), 0) << rate;
        EXPECT_EQ(world.Out(240), 4000) << rate << ": 240 device frames in";
    }
}

TEST(Mixer, GainChangeRampsOverThePeriod) {
    AudioWorld world;
    std::vector<float> ones(48000, 0.25f);
    const ALuint s = world.Play(world.Buffer(ones, AL_FORMAT_MONO_FLOAT32));
    // A voice that has just started is mixed at a flat gain. This period gives it a previous gain
    // to ramp from; without it the change below would apply at once.
    world.device->Step(1);
    alSourcef(s, AL_GAIN, 0.5f);  // capped by the maximum gain 1, but halves the level
    alSourcef(s, AL_MAX_GAIN, 1.0f);
    world.device->Step(1);
    EXPECT_NEAR(world.Out(0), 8192, 2) << "starts from the previous gain";
    // The level falls by 4096 over 1600 frames, about 2.56 a frame, so this allows an error of
    // roughly three frames. The last frame is still one step short of the target, near 4098, which
    // the tolerance of 2 there allows for.
    EXPECT_NEAR(world.Out(800), 6144, 8) << "halfway";
    EXPECT_NEAR(world.Out(1599), 4096, 2);
}

TEST(Mixer, NonFiniteParametersMixSilentAndReachNoBus) {
    AudioWorld world;
    std::vector<float> ones(48000, 0.5f);
    const ALuint s = world.Play(world.Buffer(ones, AL_FORMAT_MONO_FLOAT32), false);
    alSourcei(s, AL_SOURCE_RELATIVE, 0);
    alSource3f(s, AL_POSITION, std::nanf(""), 0.0f, 0.0f);
    world.device->Step(1);
    for (int32_t i = 0; i < 1600; i += 97) EXPECT_EQ(world.Out(i), 0) << i;
    const AudioBuffer& main = g_AudioBusManager->mainBus->buffer;
    // The 16-bit output could read 0 even if the mix held NaN, depending on the conversion, so the
    // bus's own float samples are checked as well.
    for (uint64_t i = 0; i < main.channels * main.frames; ++i) ASSERT_FALSE(std::isnan(main.samples[i]));
    // Back to a finite position: audible again.
    alSource3f(s, AL_POSITION, 0.0f, 0.0f, -1.0f);
    // A NaN kept in the source's state, such as its previous gain, would spoil this mix too, so
    // hearing the source again shows that none remained.
    world.device->Step(2);
    EXPECT_GT(world.Out(1000), 0);
}

TEST(Mixer, SteadyPlaybackKeepsItsBuffers) {
    AudioWorld world;
    std::vector<int16_t> data(48000, 100);
    world.Play(world.Buffer(data, AL_FORMAT_MONO16), false, true);
    world.device->Step(1);
    // The pointers are taken after one period because the first mix may still have to size the
    // buffers. From then on an unchanged period length should need no new memory.
    const float* scratch = g_AudioBusManager->scratch.samples;
    const float* main = g_AudioBusManager->mainBus->buffer.samples;
    world.device->Step(10);
    EXPECT_EQ(g_AudioBusManager->scratch.samples, scratch) << "no reallocation between periods";
    EXPECT_EQ(g_AudioBusManager->mainBus->buffer.samples, main);
}

TEST(Mixer, ListenerMaskKeepsSourcesOutOfTheMix) {
    AudioWorld world;
    std::vector<int16_t> data(48000, 1000);
    const ALuint s = world.Play(world.Buffer(data, AL_FORMAT_MONO16));
    alSourceSetListenerMask(s, 2);
    world.device->Step(1);
    // This source is unpanned at full gain, so it would read 1000 here if the mask let it through.
    EXPECT_EQ(world.Out(5), 0);
}

}  // namespace

// Every output slot of the multi-channel devices: a stereo source (left 1000, right -3000) and
// a mono one (800), both unpanned (gain 1 on every slot), through the routing of each layout;
// then a mono source panned at the listener.
TEST(Mixer, MultiChannelDevicesRouteEverySlot) {
    struct Layout {
        ALenum format;
        std::vector<int32_t> order;     // internal channel of each output slot
        std::vector<double> fromStereo;  // expected output per slot
    };
    // The centre takes both sides at 0.707: 707 - 2121 = -1414.
    const double centre = 0.707 * 1000 + 0.707 * -3000;
    // Back pairs repeat the front pair at full gain, a back centre gets the same sum as the front
    // centre, and the 7.1 sides get half of their own side. The 6.1 sides and the low-frequency
    // slot get nothing from a stereo source.
    const Layout layouts[] = {
        {AL_FORMAT_QUAD16, {AL_CH_FRONT_LEFT, AL_CH_FRONT_RIGHT, AL_CH_BACK_LEFT, AL_CH_BACK_RIGHT}, {1000, -3000, 1000, -3000}},
        {AL_FORMAT_51CHN16,
         {AL_CH_FRONT_LEFT, AL_CH_FRONT_RIGHT, AL_CH_FRONT_CENTRE, AL_CH_LFE, AL_CH_BACK_LEFT, AL_CH_BACK_RIGHT},
         {1000, -3000, centre, 0, 1000, -3000}},
        {AL_FORMAT_61CHN16,
         {AL_CH_FRONT_LEFT, AL_CH_FRONT_RIGHT, AL_CH_FRONT_CENTRE, AL_CH_LFE, AL_CH_BACK_CENTRE, AL_CH_SIDE_LEFT,
          AL_CH_SIDE_RIGHT},
         {1000, -3000, centre, 0, centre, 0, 0}},
        {AL_FORMAT_71CHN16,
         {AL_CH_FRONT_LEFT, AL_CH_FRONT_RIGHT, AL_CH_FRONT_CENTRE, AL_CH_LFE, AL_CH_BACK_LEFT, AL_CH_BACK_RIGHT,
          AL_CH_SIDE_LEFT, AL_CH_SIDE_RIGHT},
         {1000, -3000, centre, 0, 1000, -3000, 500, -1500}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.format);
        const int32_t slots = static_cast<int32_t>(layout.order.size());
        {
            // Each block opens its own world, so a source from the block before cannot add to the
            // sums.
            AudioWorld world(true, 48000, layout.format);
            // This stops the test on a mismatch, because the loops below index the device's slots
            // by the layout's count.
            ASSERT_EQ(world.device->outputChannels, slots);
            for (int32_t k = 0; k < slots; ++k) EXPECT_EQ(world.device->channelOrder[k], layout.order[k]) << k;
            std::vector<int16_t> stereo;
            for (int i = 0; i < 4000; ++i) {
                stereo.push_back(1000);
                stereo.push_back(-3000);
            }
            world.Play(world.Buffer(stereo, AL_FORMAT_STEREO16));
            world.device->Step(1);
            for (int32_t frame : {0, 10, 1599})
                for (int32_t k = 0; k < slots; ++k)
                    EXPECT_NEAR(world.Out(frame, k), layout.fromStereo[k], 1.0) << "frame " << frame << " slot " << k;
        }
        {
            AudioWorld world(true, 48000, layout.format);
            std::vector<int16_t> mono(4000, 800);
            world.Play(world.Buffer(mono, AL_FORMAT_MONO16));
            world.device->Step(1);
            for (int32_t k = 0; k < slots; ++k) EXPECT_EQ(world.Out(10, k), 800) << "slot " << k;
        }
        {
            // Panned at the listener: the ambient weight 1 / sqrt(output channels) on every
            // speaker, the whole gain on the low-frequency channel.
            AudioWorld world(true, 48000, layout.format);
            std::vector<int16_t> mono(4000, 8000);
            world.Play(world.Buffer(mono, AL_FORMAT_MONO16), /*unpanned=*/false);
            world.device->Step(1);
            for (int32_t k = 0; k < slots; ++k) {
                // The low-frequency slot is counted among the channels although it does not use
                // the shared weight: 5.1 divides by sqrt(6), giving about 3266 on each other
                // speaker.
                const double gain = layout.order[k] == AL_CH_LFE ? 1.0 : 1.0 / std::sqrt(static_cast<double>(slots));
                EXPECT_NEAR(world.Out(10, k), 8000 * gain, 1.0) << "slot " << k;
            }
        }
    }
}

// A mono source (8000) at unit distance in a direction: the two speakers around it share it by
// cos and sin of its place between them; the low-frequency channel keeps the whole gain.
TEST(Mixer, MultiChannelDevicesPanBetweenTheNeighbouringSpeakers) {
    // The direction's place between two speakers is stretched to a quarter turn. Right is 90
    // degrees, and between speakers at 30 and 110 that is 60 / 80 = 0.75 of the way, or 67.5
    // degrees: about 3061 for the front speaker and 7391 for the back one.
    const double c675 = 8000 * std::cos(3.14159265 * 0.375), s675 = 8000 * std::sin(3.14159265 * 0.375);
    // Midway between two speakers, cos and sin are equal, so each gets about 5657 and the summed
    // power stays that of one speaker at 8000.
    const double half = 8000 * std::sqrt(0.5);
    struct Case {
        const char* what;
        ALenum format;
        // The direction lies in the horizontal plane: positive x is right and negative z is ahead.
        float x, z;
        std::vector<double> slots;
    };
    const Case cases[] = {
        // slots: FL, FR, FC, LFE, BL, BR
        {"5.1 ahead", AL_FORMAT_51CHN16, 0, -1, {0, 0, 8000, 8000, 0, 0}},
        {"5.1 right: between front right (30) and back right (110)", AL_FORMAT_51CHN16, 1, 0, {0, c675, 0, 8000, 0, s675}},
        {"5.1 behind: between back right and back left", AL_FORMAT_51CHN16, 0, 1, {0, 0, 0, 8000, half, half}},
        // slots: FL, FR, BL, BR
        {"quad right", AL_FORMAT_QUAD16, 1, 0, {0, half, 0, half}},
        {"quad left", AL_FORMAT_QUAD16, -1, 0, {half, 0, half, 0}},
        // slots: FL, FR, FC, LFE, BL, BR, SL, SR
        {"7.1 right: the side right speaker", AL_FORMAT_71CHN16, 1, 0, {0, 0, 0, 8000, 0, 0, 0, 8000}},
        {"7.1 ahead", AL_FORMAT_71CHN16, 0, -1, {0, 0, 8000, 8000, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioWorld world(true, 48000, c.format);
        std::vector<int16_t> mono(4000, 8000);
        const ALuint source = world.Play(world.Buffer(mono, AL_FORMAT_MONO16), /*unpanned=*/false);
        // The position is set before the first mix, so the voice starts at its panned gains. After
        // a mix, frame 10 would still be near the start of a ramp from the old ones.
        alSource3f(source, AL_POSITION, c.x, 0, c.z);
        world.device->Step(1);
        ASSERT_EQ(world.device->outputChannels, static_cast<int32_t>(c.slots.size()));
        for (size_t k = 0; k < c.slots.size(); ++k)
            EXPECT_NEAR(world.Out(10, static_cast<int32_t>(k)), c.slots[k], 1.0) << "slot " << k;
    }
}
