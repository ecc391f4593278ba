// Output devices: the real SDL device (SDL's dummy driver in CI), the fallback to the silent
// output, the silent output's pacing, the loss of a device, and the spatialisation.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_effect_struct.h"
#include "audio_world.h"
#include "runtime/console.h"
#include "support/capture_console.h"

using audiotest::AudioWorld;

namespace {

// The match is on the whole text, the double space and the final newline included. If the
// program's wording changes, the tests that expect one or two hits fail, but the one that expects
// none would still pass, so keep both in step.
constexpr const char* kFallback = "Could not initialize audio output device.  Falling back to use dummy output.\n";

// Replaces the warning console for a test.
struct ConsoleCapture {
    testsupport::CaptureConsole console;
    // Default member initialisers run before the constructor body, so this holds the previous
    // console by the time the global is replaced. The destructor puts it back before console
    // itself is destroyed, so the global never points at a dead object.
    tagIConsole* saved = g_ReleaseConsole;
    ConsoleCapture() { g_ReleaseConsole = &console; }
    ~ConsoleCapture() { g_ReleaseConsole = saved; }
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int32_t Count(const std::string& text, const std::string& part) {
    int32_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Runs a context on the device alcOpenDevice gives, with the bus manager and the real clock.
struct OpenedWorld {
    ALCdevice_struct* device;
    ALCcontext* context;
    OpenedWorld() {
        device = alcOpenDevice();
        context = alcCreateContext(device);
        alcMakeContextCurrent(context);
        AudioBusManager_Create();
    }
    // The device is closed first, so it no longer mixes while the buses and the context go away.
    // The main bus pointer has to be read before the manager is destroyed, because the bus is
    // freed separately afterwards. The context stops being current before it is destroyed, which
    // leaves no current pointer to freed memory.
    ~OpenedWorld() {
        Audio_CloseOutputDevice(device);
        VXObjectBase* main = g_AudioBusManager ? g_AudioBusManager->mainBus : nullptr;
        AudioBusManager_Destroy();
        if (main) VXObjectBase::Free(main, false);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
    // Plays a short buffer of 2400 frames (50 ms) and waits (at most 5 s) until it has ended.
    bool PlaysToTheEnd() {
        data.assign(2400, 1000);
        ALuint b = 0, s = 0;
        alGenBuffers(1, &b);
        // The size is in bytes, not samples: 2400 samples of 16 bits make 4800.
        alBufferData(b, AL_FORMAT_MONO16, data.data(), static_cast<int32_t>(data.size() * 2), 48000);
        alGenSources(1, &s);
        alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
        alSourcePlay(s);
        // This thread just polls; AL_STOPPED can appear only if something else drives the mixing.
        // The bound turns a device that never advances into a false result instead of a test that
        // hangs.
        for (int i = 0; i < 500; ++i) {
            ALint state = 0;
            alGetSourcei(s, AL_SOURCE_STATE, &state);
            if (state == AL_STOPPED) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Members are built before the constructor body and destroyed after the destructor body, so
    // the variable tables exist for as long as the bus manager does.
    testsupport::VariableTablesScope tables;
    std::vector<int16_t> data;  // freed after the device is closed
};

TEST(AudioDevices, RealDevicePlaysAShortBufferToItsEnd) {
    ConsoleCapture capture;
    OpenedWorld world;
    auto* device = dynamic_cast<ALCdevice_output*>(world.device);
    ASSERT_NE(device, nullptr) << capture.console.Text();
    // NullAudioOutput is the program's own fallback class. SDL's dummy driver still counts as the
    // system's output here, so the check also holds on a machine without sound hardware.
    EXPECT_EQ(dynamic_cast<NullAudioOutput*>(device->output), nullptr) << "the system's output opened";
    EXPECT_EQ(world.device->format, AL_FORMAT_STEREO_FLOAT32);
    EXPECT_GT(world.device->frequency, 0);
    EXPECT_TRUE(world.PlaysToTheEnd());
    EXPECT_EQ(Count(capture.console.Text(), kFallback), 0);
}

// The silent output of a device, or null.
NullAudioOutput* SilentOutputOf(ALCdevice_struct* device) {
    // Null stands for two cases, a device of another class and a device whose output is not the
    // silent one. Callers that need the silent output therefore need a single check.
    auto* over = dynamic_cast<ALCdevice_output*>(device);
    return over ? dynamic_cast<NullAudioOutput*>(over->output) : nullptr;
}

TEST(AudioDevices, UnknownDriverFallsBackToTheSilentOutput) {
    ConsoleCapture capture;
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the same variable.
    const std::string keep = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        // The inner scope closes the device while the variable still names the unknown driver; the
        // environment is put back after that.
        OpenedWorld world;
        ASSERT_NE(SilentOutputOf(world.device), nullptr);
        EXPECT_EQ(world.device->format, AL_FORMAT_STEREO_FLOAT32);
        EXPECT_EQ(world.device->frequency, 48000);
        // 1600 frames at 48000 Hz last 1/30 s, the same period that the pacing test below steps
        // through.
        EXPECT_EQ(world.device->updateSize, 1600);
        EXPECT_EQ(Count(capture.console.Text(), kFallback), 1);
        EXPECT_TRUE(world.PlaysToTheEnd()) << "sources still play and end";
    }
    if (saved) setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
}

// Time is passed in by hand, so nothing here depends on the real clock. One period of 1600 frames
// at 48000 Hz is 33333 whole microseconds: 33332 after the start is too early for a period, and
// 33334 is enough for one.
TEST(AudioDevices, SilentOutputAsksForWholePeriodsOnTheClock) {
    struct Counting : IAudioOutputClient {
        int32_t calls = 0, frames = 0;
        void FillOutput(float* out, int32_t n) override {
            ++calls;
            frames = n;
            // A marker in the first sample, read back through LastPeriod to show that the client
            // was handed the output's own buffer.
            out[0] = 1.0f;
        }
        void OutputLost() override {}
    } client;
    // Static storage lets the lambda read the variable without a capture.
    static int64_t now = 1000000;
    NullAudioOutput output(&client, [] { return now; });
    const int64_t t0 = output.PeriodStart();
    EXPECT_EQ(t0, now);
    EXPECT_EQ(output.Pump(t0 + 33332), 0);
    EXPECT_EQ(output.Pump(t0 + 33334), 1);
    EXPECT_EQ(output.PeriodStart(), t0 + 33333);
    // The start now stands at t0 + 33333. Three periods take 99999 of the 100000 microseconds that
    // passed, and a fourth does not fit. The start moves on by whole periods, to t0 + 133332, so
    // the odd microsecond stays in the account and the pacing does not drift.
    EXPECT_EQ(output.Pump(t0 + 33333 + 100000), 3) << "catching up after a stall";
    EXPECT_EQ(output.PeriodStart(), t0 + 4 * 33333);
    EXPECT_EQ(client.calls, 4);
    EXPECT_EQ(client.frames, 1600);
    EXPECT_EQ(output.LastPeriod()[0], 1.0f) << "the client wrote into the period";
}

// An output that opens with a chosen format and reports loss when the test says so.
struct FakeOutput : IAudioOutput {
    // Static, because the device creates the output through the opener and the tests hold no
    // pointer to it. The client is the one from the latest opening; channels has to be set before
    // alcOpenDevice to have an effect.
    static inline IAudioOutputClient* client = nullptr;
    static inline int32_t channels = 2;
    // The rate differs from the silent output's 48000, so a check of the frequency also tells
    // which of the two outputs is in use.
    AudioOutputFormat Format() const override { return {44100, channels, 256}; }
    // No thread is started. A test calls FillOutput or OutputLost on the client itself and so
    // decides when each happens.
    void Start() override {}
    void Stop() override {}
};
IAudioOutput* OpenFake(IAudioOutputClient* client, const char**) {
    FakeOutput::client = client;
    return new FakeOutput;
}
// Stands for a system without a device: a null result together with a reason.
IAudioOutput* OpenNothing(IAudioOutputClient*, const char** error) {
    *error = "no device";
    return nullptr;
}

// Sets how devices open for one test and restores the system device after it, failed or not.
struct OpenerScope {
    explicit OpenerScope(AudioOutputOpener opener) { alcSetOutputOpener(opener); }
    ~OpenerScope() {
        alcSetOutputOpener(nullptr);
        // The count is static and would otherwise carry over into the next test that opens a fake
        // output.
        FakeOutput::channels = 2;
    }
    // A copy would reset the opener when it is destroyed, while the original scope is still meant
    // to be active.
    OpenerScope(const OpenerScope&) = delete;
    OpenerScope& operator=(const OpenerScope&) = delete;
};

TEST(AudioDevices, GrantedChannelsChooseTheFloatFormatAndLayout) {
    struct Case { int32_t channels; ALenum format; std::vector<int32_t> order; };
    // Each order row has exactly as many entries as the case has channels, which keeps the index
    // in the loop below within bounds. The entries are not simply 0, 1, 2 and so on: mono expects
    // 2, seven channels skip 4 and 5, and eight skip 6.
    const Case cases[] = {
        {1, AL_FORMAT_MONO_FLOAT32, {2}},
        {2, AL_FORMAT_STEREO_FLOAT32, {0, 1}},
        {4, AL_FORMAT_QUAD32, {0, 1, 4, 5}},
        {6, AL_FORMAT_51CHN32, {0, 1, 2, 3, 4, 5}},
        {7, AL_FORMAT_61CHN32, {0, 1, 2, 3, 6, 7, 8}},
        {8, AL_FORMAT_71CHN32, {0, 1, 2, 3, 4, 5, 7, 8}},
    };
    OpenerScope opener(OpenFake);
    for (const Case& c : cases) {
        FakeOutput::channels = c.channels;
        ALCdevice_struct* device = alcOpenDevice();
        EXPECT_EQ(device->format, c.format) << c.channels;
        EXPECT_EQ(device->frequency, 44100);
        ASSERT_EQ(device->outputChannels, c.channels);
        for (int32_t i = 0; i < c.channels; ++i) EXPECT_EQ(device->channelOrder[i], c.order[i]) << c.channels;
        Audio_CloseOutputDevice(device);
    }
    FakeOutput::channels = 3;  // no layout: refused, so the silent output runs
    // Capturing starts after the loop, so the count of two at the end covers just the refused
    // channel count and the opener that returns null.
    ConsoleCapture capture;
    ALCdevice_struct* device = alcOpenDevice();
    EXPECT_NE(SilentOutputOf(device), nullptr);
    Audio_CloseOutputDevice(device);
    alcSetOutputOpener(OpenNothing);
    device = alcOpenDevice();
    EXPECT_NE(SilentOutputOf(device), nullptr);
    Audio_CloseOutputDevice(device);
    EXPECT_EQ(Count(capture.console.Text(), kFallback), 2);
}

TEST(AudioDevices, LostDeviceHandsOverToTheNullPacing) {
    ConsoleCapture capture;
    OpenerScope opener(OpenFake);
    {
        OpenedWorld world;
        ASSERT_NE(dynamic_cast<ALCdevice_output*>(world.device), nullptr);
        // 256 stereo frames make 512 floats. They are filled with 9 so that a call that leaves the
        // buffer untouched cannot pass for silence.
        std::vector<float> block(512, 9.0f);
        FakeOutput::client->FillOutput(block.data(), 256);
        EXPECT_EQ(block[0], 0.0f) << "silence while nothing plays";
        FakeOutput::client->OutputLost();
        // The second report must change nothing: the message is expected once, not twice.
        FakeOutput::client->OutputLost();
        EXPECT_EQ(Count(capture.console.Text(), "Audio output device lost"), 1);
        // Nobody calls FillOutput from here on, so the buffer can reach its end only if the device
        // has taken up a pacing of its own.
        EXPECT_TRUE(world.PlaysToTheEnd()) << "voices still end after the loss";
    }
}

TEST(AudioDevices, DeviceWithoutBusManagerDeliversSilence) {
    OpenerScope opener(OpenFake);
    // Built by hand instead of with OpenedWorld, whose constructor would create the bus manager
    // that has to be absent here.
    ALCdevice_struct* device = alcOpenDevice();
    ALCcontext* context = alcCreateContext(device);
    alcMakeContextCurrent(context);
    std::vector<float> block(512, 9.0f);
    FakeOutput::client->FillOutput(block.data(), 256);
    for (float v : block) ASSERT_EQ(v, 0.0f);
    Audio_CloseOutputDevice(device);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

// ---- spatialisation ----

struct Spatial {
    ALCdevice_struct device;
    ALCcontext context;
    ALsource source;
    explicit Spatial(ALenum format = AL_FORMAT_STEREO16) {
        // The format has to be in place first, since SetupPanning is given nothing but the device.
        device.format = format;
        SetupPanning(&device);
    }
    ALmixParams Mix() {
        // Starting from a fresh value each time keeps gains of an earlier call out of the result.
        ALmixParams p{};
        ComputeSourceMixParams(&source, &context, &device, source.gain, true, &p);
        return p;
    }
};

TEST(AudioSpatial, SourceAheadSplitsEvenly) {
    Spatial s;
    s.source.position[2] = -1.0f;  // ahead of the default listener
    const ALmixParams p = s.Mix();
    // Equal power: 0.7071 squared is 0.5, so the two channels together carry the full power of the
    // source.
    EXPECT_NEAR(p.gains[0], 0.70710677f, 1e-6f);
    EXPECT_NEAR(p.gains[1], 0.70710677f, 1e-6f);
    EXPECT_EQ(p.dopplerFactor, 1.0f);
    s.source.position[2] = 0.0f;
    s.source.position[0] = 5.0f;  // to the right
    const ALmixParams right = s.Mix();
    EXPECT_NEAR(right.gains[0], 0.0f, 1e-6f);
    // At distance 5 an inverse falloff leaves 1/5, and all of it goes to the right channel: 0.2,
    // just above the bound.
    EXPECT_GT(right.gains[1], 0.19f);
    // The arguments act as the cosine and sine of an angle, and a quarter turn is 128 steps: 90
    // degrees gives 128, 180 gives 256 and 270 gives 384.
    EXPECT_EQ(PanningTablePosition(0.0f, 1.0f), 128);
    EXPECT_EQ(PanningTablePosition(-1.0f, 0.0f), 256);
    EXPECT_EQ(PanningTablePosition(0.0f, -1.0f), 384);
}

TEST(AudioSpatial, DistanceModels) {
    struct Case { ALint model; float reference; float maxDistance; float distance; float gain; float rolloff = 1.0f; };
    // Inverse rows follow reference / (reference + rolloff x (distance - reference)): 100 / (100 +
    // 100) = 0.5 at 200. At 50 the clamped model uses the reference distance and gives 1, the
    // unclamped one gives 100 / 50 = 2. Linear rows follow 1 - rolloff x (distance - reference) /
    // (maximum - reference): 1 - 50 / 100 = 0.5. The exponent row is 4 to the power of -1. The
    // scaled models reach 0 at the maximum distance and stay there beyond it. The maximum of
    // 3.4e38 is close to the largest float, so it sets no practical limit.
    const Case cases[] = {
        {AL_INVERSE_DISTANCE_CLAMPED, 100, 3.4e38f, 50, 1.0f},
        {AL_INVERSE_DISTANCE_CLAMPED, 100, 3.4e38f, 200, 0.5f},
        {AL_INVERSE_DISTANCE, 100, 3.4e38f, 50, 2.0f / 1.0f},
        {AL_LINEAR_DISTANCE_CLAMPED, 10, 110, 60, 0.5f},
        // Past the maximum distance the linear model holds at its value there: 1 - 0.5 x 100 / 100.
        {AL_LINEAR_DISTANCE, 10, 110, 160, 0.5f, 0.5f},
        {AL_LINEAR_DISTANCE, 10, 110, 60, 0.75f, 0.5f},
        {AL_EXPONENT_DISTANCE, 1, 100, 4, 0.25f},
        {AL_INVERSE_DISTANCE_SCALED, 1, 100, 100, 0.0f},
        {AL_EXPONENT_DISTANCE_SCALED, 1, 100, 150, 0.0f},
        {AL_NONE, 1, 100, 1000, 1.0f},
    };
    for (const Case& c : cases) {
        Spatial s;
        s.source.relative = 1;
        // Without panning the first channel carries the whole distance gain, so it can be compared
        // with the table directly.
        s.source.unpanned = 1;
        s.source.maxGain = 1.0f;
        s.source.distanceModel = c.model;
        s.source.referenceDistance = c.reference;
        s.source.maxDistance = c.maxDistance;
        s.source.rolloffFactor = c.rolloff;
        s.source.position[2] = -c.distance;
        // The cap mirrors maxGain, set to 1 above: the row that expects 2 must come out as 1.
        EXPECT_NEAR(s.Mix().gains[0], std::min(c.gain, 1.0f), 1e-5f) << std::hex << c.model << std::dec << " " << c.distance;
    }
}

TEST(AudioSpatial, ConeAndDoppler) {
    Spatial s;
    s.source.relative = 1;
    s.source.unpanned = 1;
    s.source.distanceModel = AL_NONE;
    s.source.position[2] = -10.0f;
    s.source.coneInnerAngle = 90.0f;
    s.source.coneOuterAngle = 180.0f;
    s.source.coneOuterGain = 0.5f;
    s.source.direction[0] = 0.70710677f;  // 135 degrees away from the listener
    s.source.direction[2] = -0.70710677f;
    // The cone angles are compared with the angle off the axis as it is. 135 lies halfway between
    // 90 and 180, so the gain is halfway between 1 and the outer gain of 0.5.
    EXPECT_NEAR(s.Mix().gains[0], 0.75f, 1e-5f);
    s.source.direction[0] = 0.0f;
    s.source.direction[2] = -1.0f;  // facing away
    EXPECT_NEAR(s.Mix().gains[0], 0.5f, 1e-5f);

    s.source.unpanned = 0;
    s.source.direction[2] = 0.0f;
    // Dividing 343.3 by 343.3 minus the speed would give a division by zero for the first value
    // and a negative factor for the second. The expected 343.3 is 343.3 / 1, which means the
    // difference is held at no less than 1.
    for (float speed : {343.3f, 500.0f}) {
        s.source.velocity[2] = speed;  // straight at the listener
        EXPECT_NEAR(s.Mix().dopplerFactor, 343.3f, 0.01f) << speed;
    }
    s.source.unpanned = 1;
    EXPECT_EQ(s.Mix().dopplerFactor, 1.0f) << "unpanned sources get no shift";
}

TEST(AudioSpatial, SourceOverheadIsAmbient) {
    Spatial quad(AL_FORMAT_QUAD16);
    quad.source.relative = 1;
    quad.source.position[1] = 3.0f;
    const ALmixParams p = quad.Mix();
    // With no horizontal direction the sound is spread over all four channels at equal power, 4 x
    // 0.5 squared = 1, and is then scaled by 1/3 for the distance of 3.
    for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(p.gains[i], 0.5f * (1.0f / 3.0f), 1e-6f) << i;
}

}  // namespace

namespace {

struct StressEmitter : IAudioBusEmitter {
    AudioBus* bus = nullptr;
    ALuint source = 0;
    AudioBus* GetBus() const override { return bus; }
    // The bus manager calls this for each move, also when the emitter's bus is freed and it
    // returns to the main bus. The source id must therefore be set before the emitter is attached.
    void SetBus(AudioBus* b) override {
        bus = b;
        alSourceSetBus(source, b);  // takes "ALC" under the mixer lock: the allowed order
    }
};

// The device thread mixes while the main thread writes gains, bypass and effect parameters,
// moves an emitter between buses and lets buses and effects go.
TEST(AudioDevices, MainThreadWritesWhileTheDeviceMixes) {
    ConsoleCapture capture;
    std::vector<int16_t> data(4800);  // outlives the device that reads it
    // The subtraction is done in size_t and wraps below zero; the cast keeps the low 16 bits, so i
    // = 0 gives -10000. Values stay between -10000 and 9999.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
    OpenedWorld world;
    ALuint b = 0;
    alGenBuffers(1, &b);
    alBufferData(b, AL_FORMAT_MONO16, data.data(), static_cast<int32_t>(data.size() * 2), 44100);
    StressEmitter emitter;
    ALuint sources[4] = {};
    alGenSources(4, sources);
    for (ALuint s : sources) {
        alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
        // The buffer lasts about 109 ms, less than the 300 ms of the run. Without looping the
        // sources would end, and the last check for AL_PLAYING would fail.
        alSourcei(s, AL_LOOPING, 1);
        alSourcePlay(s);
    }
    emitter.source = sources[0];
    g_AudioBusManager->AttachToMainBus(&emitter);
    AudioEffectStruct* reverb = AudioEffectStruct_Create(AUDIO_EFFECT_REVERB1, nullptr);
    AudioEffectStruct* delay = AudioEffectStruct_Create(AUDIO_EFFECT_DELAY, nullptr);
    g_AudioBusManager->mainBus->SetEffect(0, reverb);
    // Read before the loop, so violations counted by earlier tests do not matter; the comparison
    // is for equality and not with zero.
    const int32_t violations = AudioMixer_LockOrderViolations();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
        AudioBus* bus = g_AudioBusManager->CreateBus();
        // Walks through slots 0 to 7. The same delay struct is put on a new bus every round, so
        // its instances come and go while the device mixes.
        bus->SetEffect(round % 8, delay);
        g_AudioBusManager->SetEmitterBus(&emitter, bus);
        reverb->SetParam(1, static_cast<float>(round % 10) / 10.0f);
        delay->SetParam(1, static_cast<float>(round % 5) / 10.0f);
        g_AudioBusManager->mainBus->gain.SetGain(0.5f);
        alSourcef(sources[1], AL_GAIN, static_cast<float>(round % 3) / 2.0f);
        alSource3f(sources[2], AL_POSITION, static_cast<float>(round % 7), 0.0f, -1.0f);
        // Gives the device thread time to mix with this round's bus before it is freed.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        VXObjectBase::Free(bus, false);  // the emitter falls back to the main bus
        ASSERT_EQ(emitter.bus, g_AudioBusManager->mainBus);
    }
    VXObjectBase::Free(delay, false);
    VXObjectBase::Free(reverb, false);
    EXPECT_EQ(AudioMixer_LockOrderViolations(), violations) << "the mixer lock was never taken under ALC";
    // The reverb was freed while it still sat in this slot, so freeing an effect must also clear
    // the slots that refer to it.
    EXPECT_EQ(g_AudioBusManager->mainBus->slots[0].effect, nullptr);
    ALint state = 0;
    alGetSourcei(sources[3], AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
}

}  // namespace

namespace {

TEST(AudioDevices, OutputDeviceOpensOncePerProcess) {
    // Static, so that a repeated run in the same process skips the test: the second opening would
    // be refused and the assertion below would fail.
    static bool s_ran = false;
    if (s_ran) GTEST_SKIP() << "the output device opens once per process";
    s_ran = true;
    const int32_t attributes[1] = {0};
    // The two refused calls come first on purpose. They must not use up the one opening that the
    // process has, or the valid call after them would fail.
    EXPECT_FALSE(Audio_OpenOutputDevice("name", nullptr)) << "exactly one argument given";
    EXPECT_FALSE(Audio_OpenOutputDevice(nullptr, attributes));
    OpenerScope opener(OpenFake);
    ASSERT_TRUE(Audio_OpenOutputDevice(nullptr, nullptr));
    ALCcontext* context = alcGetCurrentContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->device->frequency, 44100);
    EXPECT_EQ(alcGetOutputFrequency(), 44100);
    EXPECT_FALSE(Audio_OpenOutputDevice(nullptr, nullptr)) << "never a second time";
    Audio_CloseOutputDevice(context->device);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    EXPECT_EQ(alcGetOutputFrequency(), 48000) << "no device: the default rate";
}

}  // namespace
