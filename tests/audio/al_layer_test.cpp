// The audio layer's sources, buffers, errors and WAVE images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/al.h"
#include "audio_world.h"
#include "runtime/memory_manager.h"

using audiotest::AudioWorld;

namespace {

// Checks the audio layer through its al* calls, reading results back both with the getters and
// straight from the context's records. Each test builds its own AudioWorld, so sources, buffers
// and handles are not carried from one test to the next. The device mixes when a test calls Step,
// which lets a test look at a source before and after a period. Reading the error also clears it,
// so one check after a run of calls covers the whole run and leaves the word empty for the next.
// The Wave builder near the end puts together images, sound and damaged, for the WAVE reader.
int32_t BufferRecords(ALCcontext* c) {
    int32_t n = 0;
    // Counts records, not usable handles: a deleted buffer that a source still holds is counted
    // until the source lets go.
    for (ALbuffer* b = c->bufferFirst; b; b = b->next) ++n;
    return n;
}

TEST(AudioLayer, NewSourceStartsWithItsDefaults) {
    AudioWorld world;
    ALuint s = 0;
    alGenSources(1, &s);
    EXPECT_EQ(world.context->listenerGain, 1.0f);
    EXPECT_EQ(world.context->speedOfSound, 343.3f);
    EXPECT_EQ(world.context->playListenerMask, 1u);

    struct IntCase { ALenum param; ALint expected; };
    // Only the first element names IntCase: the list's element type is deduced from it, and the
    // bare braces after it convert to that type.
    for (const IntCase& c : {IntCase{AL_SOURCE_STATE, AL_INITIAL}, {AL_DISTANCE_MODEL, 0xD002},
                             {AL_SOURCE_TYPE, AL_UNDETERMINED}, {AL_BUFFERS_QUEUED, 0}, {AL_BUFFERS_PROCESSED, 0},
                             {AL_CONE_INNER_ANGLE, 360}, {AL_REFERENCE_DISTANCE, 1}, {AL_ROLLOFF_FACTOR, 1}}) {
        // No expected value is -99, so a getter that writes nothing fails the comparison.
        ALint v = -99;
        alGetSourcei(s, c.param, &v);
        EXPECT_EQ(v, c.expected) << std::hex << c.param;
    }
    struct FloatCase { ALenum param; float expected; };
    // Reference distance and roll-off stand in both tables, so the integer and the float getter
    // must agree on them.
    for (const FloatCase& c : {FloatCase{AL_PITCH, 1.0f}, {AL_GAIN, 1.0f}, {AL_REFERENCE_DISTANCE, 1.0f},
                               {AL_ROLLOFF_FACTOR, 1.0f}, {AL_CONE_OUTER_ANGLE, 360.0f}}) {
        float v = -99;
        alGetSourcef(s, c.param, &v);
        EXPECT_EQ(v, c.expected) << std::hex << c.param;
    }
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(AudioLayer, FloatParametersAreCheckedAndStored) {
    AudioWorld world;
    ALuint s = 0;
    alGenSources(1, &s);
    struct Case { ALenum param; float value; ALenum error; float stored; };
    // The rows run in order on one source, and stored is what must be there after the call,
    // refused or not. Pitch 0 is raised to 0.001, the refused -1 leaves that 0.001, then 2.5
    // replaces it. The NaN row matters because every ordered comparison with NaN is false, so a
    // check written only as value < 0 would let it through.
    const Case cases[] = {
        {AL_PITCH, 0.0f, AL_NO_ERROR, 0.001f},     {AL_PITCH, -1.0f, AL_INVALID_VALUE, 0.001f},
        {AL_PITCH, 2.5f, AL_NO_ERROR, 2.5f},       {AL_MIN_GAIN, 1.5f, AL_INVALID_VALUE, 0.0f},
        {AL_CONE_INNER_ANGLE, 360.0f, AL_NO_ERROR, 360.0f}, {AL_CONE_INNER_ANGLE, 361.0f, AL_INVALID_VALUE, 360.0f},
        {AL_ROLLOFF_FACTOR, std::nanf(""), AL_INVALID_VALUE, 1.0f},
        {0x1234, 1.0f, AL_INVALID_ENUM, 0.0f},
    };
    for (const Case& c : cases) {
        alSourcef(s, c.param, c.value);
        EXPECT_EQ(alGetError(), c.error) << std::hex << c.param << " " << c.value;
        // An unknown parameter has nothing stored to compare; the last field of its row is a
        // filler.
        if (c.error == AL_INVALID_ENUM) continue;
        float v = 0;
        alGetSourcef(s, c.param, &v);
        EXPECT_EQ(v, c.stored) << std::hex << c.param << " " << c.value;
    }
}

TEST(AudioLayer, GainIsReadBackOnlyOnceAPeriodHasUsedIt) {
    AudioWorld world;
    std::vector<int16_t> data(48000, 1000);
    ALuint s = world.Play(world.Buffer(data, AL_FORMAT_MONO16));
    alSourcef(s, AL_GAIN, 2.0f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    float gain = 0;
    alGetSourcef(s, AL_GAIN, &gain);
    // The getter reports the gain the mixer last used, not the one just requested: still 1 here,
    // and 2 after the step below.
    EXPECT_EQ(gain, 1.0f);
    world.device->Step(1);
    alGetSourcef(s, AL_GAIN, &gain);
    EXPECT_EQ(gain, 2.0f);
}

TEST(AudioLayer, DeletedSourceComesBackWithItsHandleAndSettings) {
    AudioWorld world;
    ALuint s[2] = {};
    alGenSources(2, s);
    alSourcef(s[0], AL_PITCH, 1.75f);
    // Deletes s[0] only. The surviving s[1] gives the check on sourceLast its meaning: with an
    // empty list, any place would be the end.
    alDeleteSources(1, s);
    ALint state = 0;
    alGetSourcei(s[0], AL_SOURCE_STATE, &state);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME) << "a deleted handle names nothing";
    ALuint again = 0;
    alGenSources(1, &again);
    EXPECT_EQ(again, s[0]);
    float pitch = 0;
    alGetSourcef(again, AL_PITCH, &pitch);
    // A reused source is not reset to its defaults, so code that generates sources cannot count on
    // pitch being 1.
    EXPECT_EQ(pitch, 1.75f);
    EXPECT_EQ(world.context->sourceLast->handle, again) << "appended at the end of the list";
}

TEST(AudioLayer, ErrorWordKeepsTheLastErrorPerThread) {
    AudioWorld world;
    ALuint s = 0;
    alGenSources(1, &s);
    alSourcef(s, 0x9999, 1.0f);            // invalid enum
    alSourcef(s, AL_GAIN, -1.0f);          // invalid value
    std::thread worker([] {
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << "another thread's word";
        // Left pending on purpose: with one word shared by all threads, the main thread would read
        // this error instead of its own invalid value.
        alSetError(AL_INVALID_NAME);
    });
    worker.join();
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// The main thread and the streaming threads each set a mask and then play: a mask set on one
// thread between another's set and play must not reach the other's source.
TEST(AudioLayer, PlayTakesTheListenerMaskItsOwnThreadSet) {
    AudioWorld world;
    ALuint mine = 0, theirs = 0, unset = 0;
    alGenSources(1, &mine);
    alGenSources(1, &theirs);
    alGenSources(1, &unset);
    alSetPlayListenerMask(2);
    std::thread stream([&] {
        alSetPlayListenerMask(4);
        alSourcePlay(theirs);
    });
    // Joining fixes the order: this thread sets 2, the other sets 4 and plays, and then this
    // thread plays. A shared mask would give mine 4 instead of 2.
    stream.join();
    alSourcePlay(mine);
    std::thread quiet([&] { alSourcePlay(unset); });
    quiet.join();
    const auto maskOf = [&](ALuint handle) { return AL_FindSource(world.context, handle)->listenerMask; };
    EXPECT_EQ(maskOf(mine), 2u);
    EXPECT_EQ(maskOf(theirs), 4u);
    EXPECT_EQ(maskOf(unset), 1u) << "a thread that set no mask plays to the first listener";
}

TEST(AudioLayer, HandlesNamingNothing) {
    AudioWorld world;
    alSourcef(77, AL_GAIN, 0.5f);
    // Both the handle and the parameter are wrong, and still no error is raised: the handle is
    // looked up before the parameter is judged.
    alSourcef(77, 0x9999, 0.5f);
    alSourcei(77, AL_LOOPING, 5);
    alSource3f(77, AL_POSITION, 1, 2, 3);
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << "setters do nothing and raise nothing";
    float f = 0;
    alGetSourcef(77, AL_GAIN, &f);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    ALint i = 0;
    alGetBufferi(77, AL_SIZE, &i);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    // Handle 77 is unknown as well, so the error value tells which test comes first.
    alGetSourcei(77, AL_SOURCE_STATE, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << "the null result is tested first";
}

TEST(AudioLayer, BufferDataChecksSizeAndFormat) {
    AudioWorld world;
    std::vector<uint8_t> bytes(64, 0);
    ALuint b = 0;
    alGenBuffers(1, &b);
    struct Case { ALuint buffer; ALenum format; int32_t size; ALenum error; };
    // A STEREO16 frame is 4 bytes, so 6 bytes are one and a half frames and are refused. The
    // QUAD16 row has exactly one frame of 4 * 2 = 8 bytes, so only the format can be at fault. An
    // unknown buffer gives an invalid value here, where alGetBufferi gives an invalid name. The
    // accepted row comes last because the getters below read what it stored.
    const Case cases[] = {
        {b, AL_FORMAT_STEREO16, 6, AL_INVALID_VALUE},   {b, AL_FORMAT_QUAD16, 8, AL_INVALID_ENUM},
        {b, AL_FORMAT_MONO16, 0, AL_INVALID_VALUE},     {0, AL_FORMAT_MONO16, 8, AL_INVALID_VALUE},
        {b + 9, AL_FORMAT_MONO16, 8, AL_INVALID_VALUE}, {b, AL_FORMAT_STEREO16, 8, AL_NO_ERROR},
    };
    for (const Case& c : cases) {
        alBufferData(c.buffer, c.format, bytes.data(), c.size, 22050);
        EXPECT_EQ(alGetError(), c.error) << std::hex << c.format << " " << std::dec << c.size;
    }
    ALint v = 0;
    alGetBufferi(b, AL_CHANNELS, &v);
    EXPECT_EQ(v, 2);
    alGetBufferi(b, AL_BITS, &v);
    EXPECT_EQ(v, 16);
    alGetBufferi(b, AL_FREQUENCY, &v);
    EXPECT_EQ(v, 22050);
    // 8 bytes at 4 bytes a frame.
    EXPECT_EQ(world.context->bufferFirst->frameCount, 2u);
    EXPECT_STREQ(alcGetString(world.device, ALC_DEVICE_SPECIFIER), "VXOpenAL Device");
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
}

TEST(AudioLayer, QueueAndUnqueue) {
    AudioWorld world;
    std::vector<int16_t> data(100, 0);
    ALuint buffers[2] = {world.Buffer(data, AL_FORMAT_MONO16), world.Buffer(data, AL_FORMAT_MONO16)};
    ALuint s = 0;
    alGenSources(1, &s);
    alSourceQueueBuffers(s, 2, buffers);
    ALint queued = 0, hasBuffer = 0;
    alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(s, AL_BUFFER, &hasBuffer);
    EXPECT_EQ(queued, 2);
    EXPECT_EQ(hasBuffer, 1) << "1, not the handle";
    ALuint out[2] = {};
    // Only processed buffers can be taken off, and a refused call leaves the whole queue in place.
    alSourceUnqueueBuffers(s, 1, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << "nothing is processed yet";
    alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 2) << "nothing removed";
    // Stopping counts every queued buffer as processed, even on a source that never played, so
    // both can now be unqueued, in the order they were queued.
    alSourceStop(s);
    alSourceUnqueueBuffers(s, 2, out);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(out[0], buffers[0]);
    EXPECT_EQ(out[1], buffers[1]);
    alGetSourcei(s, AL_BUFFER, &hasBuffer);
    EXPECT_EQ(hasBuffer, 0);
}

// Detaching the buffer of a stopped source empties its queue: a stream fills the same buffers
// again for its next playback.
TEST(AudioLayer, DetachingEmptiesTheQueueAndFreesItsBuffers) {
    AudioWorld world;
    std::vector<int16_t> data(100, 0);
    ALuint buffers[2] = {world.Buffer(data, AL_FORMAT_MONO16), world.Buffer(data, AL_FORMAT_MONO16)};
    ALuint s = 0;
    alGenSources(1, &s);
    alSourceQueueBuffers(s, 2, buffers);
    alSourcePlay(s);
    alSourcei(s, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << "not while it plays";
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // Starting at -1 shows that each getter really wrote its 0.
    ALint queued = -1, processed = -1, hasBuffer = -1;
    alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
    alGetSourcei(s, AL_BUFFER, &hasBuffer);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(processed, 0);
    EXPECT_EQ(hasBuffer, 0);
    // 200 bytes are the 100 16-bit samples of data. The error is read once after the loop, so a
    // refusal of either buffer shows.
    for (ALuint b : buffers) alBufferData(b, AL_FORMAT_MONO16, data.data(), 200, 22050);
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << "the buffers are free to fill";
    alSourceQueueBuffers(s, 2, buffers);
    alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 2);
}

TEST(AudioLayer, OffsetsAndLoopPointsStayInsideTheBuffer) {
    AudioWorld world;
    std::vector<int16_t> data(1000, 0);
    // 1000 frames at 1000 Hz make a second equal to 1000 frames: 0.25 s is frame 250.
    ALuint b = world.Buffer(data, AL_FORMAT_MONO16, 1000);
    ALuint s = 0;
    alGenSources(1, &s);
    alSourcef(s, AL_SAMPLE_OFFSET, 5.0f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << "no buffer: no effect";
    alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
    alSourcef(s, AL_SAMPLE_OFFSET, 5000.0f);
    // Clamped to the frame count, which is one past the last frame.
    EXPECT_EQ(world.Source(s)->samplePosition, 1000u);
    alSourcef(s, AL_SEC_OFFSET, 0.25f);
    EXPECT_EQ(world.Source(s)->samplePosition, 250u);
    // The loop points are kept in the buffer's record, not in the source.
    ALbuffer* rec = world.Source(s)->current;
    alSourceSetLoopPoint(s, AL_LOOP_END, 0.0);
    EXPECT_EQ(rec->loopEnd, 1000u) << "0 seconds: the buffer's end";
    // The rule kept is loopStart < loopEnd, by moving the point being set. The end goes to 500; a
    // start of 900 is pulled back to 499; an end of 100 would lie below that start and becomes
    // 500.
    alSourceSetLoopPoint(s, AL_LOOP_END, 0.5);
    alSourceSetLoopPoint(s, AL_LOOP_START, 0.9);
    EXPECT_EQ(rec->loopStart, 499u) << "past the end: one before it";
    alSourceSetLoopPoint(s, AL_LOOP_END, 0.1);
    EXPECT_EQ(rec->loopEnd, 500u) << "never at or below the start";
}

TEST(AudioLayer, BufferInUseIsFreedWhenTheLastSourceLetsGo) {
    AudioWorld world;
    constexpr int32_t kFrames = 4000;
    // Taken from MM_Alloc because alBufferSetOwnsData hands the block to the buffer, which frees
    // it; the test must not free it too.
    auto* samples = static_cast<int16_t*>(MM_Alloc(kFrames * sizeof(int16_t)));
    for (int32_t i = 0; i < kFrames; ++i) samples[i] = 8192;
    ALuint b = 0;
    alGenBuffers(1, &b);
    alBufferData(b, AL_FORMAT_MONO16, samples, kFrames * 2, 48000);
    alBufferSetOwnsData(b);
    ALuint s = world.Play(b);
    alDeleteBuffers(1, &b);
    EXPECT_FALSE(alIsBuffer(b)) << "gone for the caller";
    EXPECT_EQ(BufferRecords(world.context), 1) << "kept while the source plays it";
    world.device->Step(1);  // reads the samples (freed memory would show under ASan)
    EXPECT_EQ(world.Out(100), 8192);
    // Stop comes first, because a playing source refuses to have its buffer detached.
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
    EXPECT_EQ(BufferRecords(world.context), 0) << "freed with its data once no source holds it";
}

TEST(AudioLayer, FailedBufferFromPcmLeavesNoBuffer) {
    AudioWorld world;
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(alCreateBufferFromPCM(bytes, 3, 2, 16, 44100.0f), 0u);
    // Three bytes are one whole frame of three 8-bit channels, so the channel count is what gets
    // refused, not the size.
    EXPECT_EQ(alCreateBufferFromPCM(bytes, 3, 3, 8, 44100.0f), 0u);
    EXPECT_EQ(BufferRecords(world.context), 0);
    const ALuint ok = alCreateBufferFromPCM(bytes, 2, 1, 8, 44100.9f);
    ASSERT_NE(ok, 0u);
    ALint rate = 0;
    alGetBufferi(ok, AL_FREQUENCY, &rate);
    // The fractional rate is cut off, not rounded to 44101.
    EXPECT_EQ(rate, 44100);
}

// A RIFF WAVE image built chunk by chunk.
struct Wave {
    std::vector<uint8_t> bytes;
    // The RIFF size stays 0 and is never filled in; images built this way still load, so the
    // reader does not depend on it.
    Wave() { Raw("RIFF"); U32(0); Raw("WAVE"); }
    void Raw(const char* text) {
        // Copies exactly four characters without a terminator, so a tag needs at least four, as
        // the space in "fmt " provides.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(text[i]));
    }
    // Low byte first, as RIFF stores numbers; U32 builds on this by writing its low half first.
    void U16(uint32_t v) { bytes.push_back(v & 0xFF); bytes.push_back((v >> 8) & 0xFF); }
    void U32(uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
    Wave& Fmt(uint32_t tag = 1, uint32_t channels = 1, uint32_t bits = 16, uint32_t size = 16) {
        // The byte rate and block alignment are written as 0, so a reader has to work out the
        // frame size from channels and bits. All 16 field bytes are written even when size is
        // smaller: a size of 14 makes the header understate what follows.
        Raw("fmt "); U32(size); U16(tag); U16(channels); U32(22050); U32(0); U16(0); U16(bits);
        for (uint32_t i = 16; i < size; ++i) bytes.push_back(0);
        return *this;
    }
    // declared lets the header claim another size than the bytes present; 0xFFFFFFFF stands for
    // "same as size" and so cannot itself be declared.
    Wave& Chunk(const char* tag, uint32_t size, uint32_t declared = 0xFFFFFFFF) {
        Raw(tag); U32(declared == 0xFFFFFFFF ? size : declared);
        for (uint32_t i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(i));
        // The pad byte keeps the next chunk at an even offset and is not counted in the size: a
        // chunk of 3 takes up 4 bytes.
        if (size & 1) bytes.push_back(0);
        return *this;
    }
};

TEST(AudioLayer, WaveImages) {
    AudioWorld world;
    struct Case { const char* what; Wave wave; bool ok; };
    std::vector<Case> cases;
    // The chained calls return a reference to a temporary, so Case must hold its Wave by value:
    // the copy is made before the temporary dies.
    cases.push_back({"plain", Wave().Fmt().Chunk("data", 8), true});
    cases.push_back({"odd chunk before, with its pad byte", Wave().Chunk("LIST", 3).Fmt(1, 1, 16, 18).Chunk("data", 8), true});
    cases.push_back({"float tag", Wave().Fmt(3).Chunk("data", 8), false});
    cases.push_back({"data before fmt", Wave().Chunk("data", 8).Fmt(), false});
    cases.push_back({"short fmt", Wave().Fmt(1, 1, 16, 14).Chunk("data", 8), false});
    // 12 bytes are two whole 6-byte frames, so only the channel count can be refused; the 24-bit
    // row likewise has whole frames.
    cases.push_back({"3 channels", Wave().Fmt(1, 3).Chunk("data", 12), false});
    cases.push_back({"24 bits", Wave().Fmt(1, 1, 24).Chunk("data", 6), false});
    cases.push_back({"partial frame", Wave().Fmt(1, 2).Chunk("data", 6), false});
    cases.push_back({"chunk past the end", Wave().Fmt().Chunk("data", 8, 4000), false});
    cases.push_back({"no data chunk", Wave().Fmt(), false});
    for (Case& c : cases) {
        const ALuint b = alCreateBufferFromWAV(c.wave.bytes.data(), static_cast<int32_t>(c.wave.bytes.size()));
        EXPECT_EQ(b != 0, c.ok) << c.what;
        // Deleting the accepted buffer lets the count below be 0 for every row, so a refused image
        // that left a record behind would show.
        if (b) alDeleteBuffers(1, &b);
        EXPECT_EQ(BufferRecords(world.context), 0) << c.what;
    }
    // Truncated anywhere: never a buffer, never a read outside the image.
    const Wave good = Wave().Fmt().Chunk("data", 8);
    for (size_t n = 0; n < good.bytes.size(); ++n) {
        // The good image is 12 + 24 + 16 = 52 bytes, cut here to 0 through 51. Each cut gets its
        // own vector of exactly that length, so a memory checker can catch a read past its end.
        std::vector<uint8_t> cut(good.bytes.begin(), good.bytes.begin() + static_cast<long>(n));
        EXPECT_EQ(alCreateBufferFromWAV(cut.data(), static_cast<int32_t>(n)), 0u) << n;
    }
    EXPECT_EQ(alCreateBufferFromWAV(nullptr, 40), 0u);
}

}  // namespace
