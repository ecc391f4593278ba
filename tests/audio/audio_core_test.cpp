// The audio core on the null device: plays, voices and their stealing, soft stops and gain,
// emitters and the listener, sound chunks and audio groups, end-of-playback events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/al_device.h"
#include "audio/audio_bus.h"
#include "audio/audio_test_support.h"
#include "audio/audio_core.h"
#include "audio/audio_core_internal.h"
#include "audio/audio_ogg.h"
#include "audio/ogg_stream.h"
#include "audio/builtins_audio.h"
#include "audio/sync_group.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/temp_folders.h"
#include "gamedata/gamedata_view.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/object.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/ogg_pages.h"
#include "support/script_errors.h"
#include "tools/gamedata/audio_chunks.h"
#include "runtime/timing.h"

namespace {

using gamedata::SoundDef;

using audiotest::CollectEvent;
using audiotest::g_clock;
using audiotest::g_events;
using audiotest::OpenHandOutput;
using audiotest::ReadClock;
using audiotest::PostedEvent;

// An Ogg Vorbis tone made by the fixture encoder program.
std::vector<uint8_t> EncodeOgg(int channels, int rate, int frames) {
    const std::string path = std::filesystem::temp_directory_path() / ("zanther_ogg_" + std::to_string(channels) + "_" +
                                                                        std::to_string(rate) + "_" + std::to_string(frames) + ".ogg");
    const std::string command = std::string(OGG_FIXTURE_ENCODER) + " " + std::to_string(channels) + " " +
                                std::to_string(rate) + " " + std::to_string(frames) + " " + path;
    std::vector<uint8_t> bytes;
    if (std::system(command.c_str()) != 0) return bytes;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// 16-bit mono WAVE of `frames` frames at 48000 Hz.
std::vector<uint8_t> Wave(int32_t frames) {
    std::vector<int16_t> samples(static_cast<size_t>(frames), 1000);
    return gamedata::MakeWave(1, 16, 48000, gamedata::PcmBytes(samples));
}

class AudioCore : public ::testing::Test {
protected:
    void SetUp() override {
        savedDebug = g_DebugConsole;
        savedRelease = g_ReleaseConsole;
        g_DebugConsole = &log;
        g_ReleaseConsole = &output;
        g_clock = 1000000;
        Timer_SetSource(ReadClock);
        alcSetOutputOpener(OpenHandOutput);
        Audio_SetEnabled(true);
        Audio_SetNoAudioOption(false);
        AudioGroup_SetThreadStartFails(false);
        g_events.clear();
    }
    void TearDown() override {
        VXObjectBase* main = g_AudioBusManager ? g_AudioBusManager->mainBus : nullptr;
        Audio_Shutdown();
        if (main) VXObjectBase::Free(main, false);
        alcSetOutputOpener(nullptr);
        Timer_SetSource(nullptr);
        g_DebugConsole = savedDebug;
        g_ReleaseConsole = savedRelease;
    }

    // Reads the sound chunks of a fixture; false when a reader refuses it.
    bool Load(const std::vector<std::string>& groups, const std::vector<std::optional<SoundDef>>& sounds,
              const std::vector<std::vector<uint8_t>>& audo, std::string* error = nullptr) {
        gamedata::GameDataWriter writer;
        gamedata::AddAudioChunks(writer, groups, sounds, audo);
        std::string why;
        auto built = writer.Build(&why);
        if (!built) {
            ADD_FAILURE() << why;
            return false;
        }
        image = std::move(*built);
        return ReadChunks(error);
    }
    bool ReadChunks(std::string* error = nullptr) {
        GameDataView view(image.bytes.data(), image.bytes.size());
        for (const gamedata::ChunkInfo& c : image.chunks) {
            GameDataChunk chunk;
            chunk.offset = c.offset;
            chunk.payloadOffset = c.payloadOffset;
            chunk.size = c.size;
            bool ok = true;
            if (c.tag == "AGRP") ok = AudioGroup_Load(view, chunk);
            if (c.tag == "SOND") ok = Audio_Load(view, chunk);
            if (c.tag == "AUDO") ok = Audio_WAVs(view, chunk);
            if (!ok) {
                if (error) *error = view.Error();
                return false;
            }
        }
        return true;
    }
    // One sound of `frames` frames (group 0) and Audio_Init.
    void StartWithSounds(int32_t count = 1, int32_t frames = 4800) {
        std::vector<std::optional<SoundDef>> sounds;
        std::vector<std::vector<uint8_t>> audo;
        for (int32_t i = 0; i < count; ++i) {
            sounds.push_back(SoundDef{.name = "snd_" + std::to_string(i), .audoIndex = i});
            audo.push_back(Wave(frames));
        }
        ASSERT_TRUE(Load({}, sounds, audo));
        Start();
    }
    void Start() {
        Audio_Init();
        Audio_PrepareSounds();
    }
    NullAudioOutput* Device() { return audiotest::HandOutput(); }
    // One audio frame: the tick, then the device mixes `periods` periods.
    void Frame(int32_t periods = 0) {
        Audio_Tick();
        if (periods) Device()->Pull(periods);
        g_clock += 16667;
    }
    ALsource* SourceOf(int32_t voiceId) {
        for (CNoise* v : g_Audio.voices)
            if (v->voiceId == static_cast<uint32_t>(voiceId)) return AL_FindSource(alcGetCurrentContext(), VoiceSource(v));
        return nullptr;
    }
    CNoise* VoiceRecord(int32_t voiceId) {
        for (CNoise* v : g_Audio.voices)
            if (v->voiceId == static_cast<uint32_t>(voiceId)) return v;
        return nullptr;
    }

    testsupport::CaptureConsole log, output;
    tagIConsole* savedDebug = nullptr;
    tagIConsole* savedRelease = nullptr;
    gamedata::GameDataImage image;
};

// Shutdown takes the output context away under the mixer's lock: a bus freed on the collector's
// thread walks the context's sources under that lock, so shutdown waits for it rather than freeing
// the context under it. The test holds the lock as such a bus does while shutdown runs on another
// thread, and gives a shutdown that does not wait ample time to take the context away.
TEST_F(AudioCore, ShutdownWaitsForTheMixersLockToTakeTheContextAway) {
    StartWithSounds();
    ALCcontext* const context = alcGetCurrentContext();
    ASSERT_NE(context, nullptr);
    ALCcontext* seen = nullptr;
    std::thread shutdown;
    {
        AudioMixerLock hold;
        shutdown = std::thread([] { Audio_Shutdown(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        seen = alcGetCurrentContext();
        if (seen) {
            ALC_Lock(seen);
            ALC_Unlock(seen);
        }
    }
    shutdown.join();
    EXPECT_EQ(seen, context) << "the context went while a bus held the mixer's lock";
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
}

TEST_F(AudioCore, VoiceIdsCountOnAcrossReusedSlots) {
    StartWithSounds();
    EXPECT_EQ(Audio_SourceCount(), 128);
    const int32_t first = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    EXPECT_GE(first, 400001);  // the counter never resets, so earlier tests moved it on
    Audio_StopVoice(VoiceRecord(first), true);
    const int32_t second = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(VoiceRecord(second)->sourceIndex, 0);  // the first voice's slot
    EXPECT_EQ(Audio_GetVoice(400000), nullptr);
    EXPECT_FALSE(Audio_IsPlaying(400000));
    EXPECT_TRUE(Audio_IsPlaying(second));
    EXPECT_TRUE(Audio_IsPlaying(0));
    EXPECT_EQ(SourceOf(second)->state, AL_PLAYING);
}

TEST_F(AudioCore, FullTableStealsOnlyLowerPriorityAndSoftStoppingFirst) {
    StartWithSounds(1, 48000);
    std::vector<int32_t> ids;
    for (int i = 0; i < 128; ++i) ids.push_back(Audio_Play(SAudioPlayRequest::Plain(0, 5, false)));
    EXPECT_EQ(ids.back(), ids.front() + 127);
    log.Take();
    EXPECT_EQ(Audio_Play(SAudioPlayRequest::Plain(0, 5, false)), -1);
    EXPECT_EQ(log.Text(), "");
    const int32_t stolen = Audio_Play(SAudioPlayRequest::Plain(0, 6, false));
    EXPECT_EQ(stolen, ids.front() + 128);  // the refused play took no id
    EXPECT_EQ(VoiceRecord(stolen)->sourceIndex, 0);
    EXPECT_EQ(Audio_GetVoice(ids[0]), nullptr);
    // A soft-stopping voice is the first stolen, even by a lower priority.
    Audio_StopSound(ids[10]);
    const int32_t next = Audio_Play(SAudioPlayRequest::Plain(0, 0, false));
    ASSERT_GT(next, 0);
    EXPECT_EQ(VoiceRecord(next)->sourceIndex, 10);
}

TEST_F(AudioCore, RefusedPlaysLogAndReturnMinusOne) {
    ASSERT_TRUE(Load({"audiogroup_default", "music"},
                     {SoundDef{.name = "snd_a", .audoIndex = 0}, SoundDef{.name = "snd_b", .group = 1, .audoIndex = 0}},
                     {Wave(100)}));
    Start();
    const int32_t emitter = Audio_CreateEmitter();
    Audio_FreeEmitter(emitter);
    struct Case {
        SAudioPlayRequest request;
        std::string message;
    } cases[] = {
        {SAudioPlayRequest::Plain(7, 1, false), "Error: No sound found for asset index 7\n"},
        {SAudioPlayRequest::Plain(1, 1, false), "Error: Audio group for snd_b (1) is not loaded\n"},
        {SAudioPlayRequest::OnEmitter(5, 0, false, 1), "Error: No emitter found for index 5\n"},
        {SAudioPlayRequest::OnEmitter(-3, 0, false, 1), "Error: No emitter found for index -3\n"},
        {SAudioPlayRequest::OnEmitter(emitter, 0, false, 1), "Error: Emitter 0 is inactive\n"},
    };
    for (const Case& c : cases) {
        log.Take();
        EXPECT_EQ(Audio_Play(c.request), -1);
        EXPECT_EQ(log.Text(), c.message);
    }
    Audio_SetPitch(0, 1000);
    EXPECT_FLOAT_EQ(Audio_GetPitch(0), 256.0f);
    Audio_SetPitch(0, 0);
    EXPECT_FLOAT_EQ(Audio_GetPitch(0), 0.0039f);
}

TEST_F(AudioCore, SoftStopSilencesAtOnceAndStopsTwoTicksLater) {
    StartWithSounds(1, 48000);
    const int32_t id = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    ALsource* source = SourceOf(id);
    CNoise* voice = VoiceRecord(id);
    Frame();
    Audio_StopSound(id);  // frame F
    EXPECT_FLOAT_EQ(source->gain, 0.0f);
    EXPECT_FALSE(Audio_IsPlaying(id));
    Frame();  // F + 1
    EXPECT_TRUE(voice->active);
    EXPECT_EQ(source->state, AL_PLAYING);
    Frame();  // F + 2
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(source->state, AL_STOPPED);
}

// A resumed voice plays to its own listeners, not to those of the voice played last.
TEST_F(AudioCore, AResumedVoiceKeepsItsListenerMask) {
    StartWithSounds(2, 48000);
    const int32_t a = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    Audio_SetVoiceListenerMask(a, 2);
    Audio_PauseSound(a);
    EXPECT_EQ(SourceOf(a)->state, AL_PAUSED);
    SAudioPlayRequest other = SAudioPlayRequest::Plain(1, 1, false);
    other.listenerMask = 4;
    const int32_t b = Audio_Play(other);
    Audio_ResumeSound(a);
    EXPECT_EQ(SourceOf(a)->state, AL_PLAYING);
    EXPECT_EQ(SourceOf(a)->listenerMask, 2u);
    EXPECT_EQ(SourceOf(b)->listenerMask, 4u);
}

TEST_F(AudioCore, EveryTickSendsTheGainProductAndRampsFollowTheClock) {
    ASSERT_TRUE(Load({"audiogroup_default"}, {SoundDef{.name = "snd_a", .volume = 0.5f, .audoIndex = 0}},
                     {Wave(48000)}));
    Start();
    SAudioPlayRequest request = SAudioPlayRequest::Plain(0, 1, false);
    request.gain = 0.8f;
    const int32_t id = Audio_Play(request);
    ALsource* source = SourceOf(id);
    EXPECT_FLOAT_EQ(source->gain, 0.4f);
    source->gain = 0.123f;  // not changed by the core: still re-sent
    Frame();
    EXPECT_FLOAT_EQ(source->gain, 0.4f);
    AudioGroup_SetGain(0, 0.5f, 0);
    Audio_SetGain(0, 1.0f, 1000);  // the sound's ramp: 0.5 -> 1 over one second
    g_clock += 500000;
    Audio_Tick();
    EXPECT_NEAR(source->gain, 0.8f * 0.75f * 0.5f, 1e-4);
    g_clock += 600000;
    Audio_Tick();
    EXPECT_NEAR(source->gain, 0.8f * 1.0f * 0.5f, 1e-4);
    // The group's own ramp: 0.5 -> 1 over one second, half way after half of it.
    AudioGroup_SetGain(0, 1.0f, 1000);
    g_clock += 500000;
    Audio_Tick();
    EXPECT_NEAR(AudioGroup_GetGain(0), 0.75f, 1e-4);
    EXPECT_NEAR(source->gain, 0.8f * 1.0f * 0.75f, 1e-4);
}

TEST_F(AudioCore, ChannelCountRebuildsSourcesAndReportsPendingEndsAsStopped) {
    StartWithSounds(1, 48000);
    const int32_t id = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    log.Take();
    Audio_SetChannelCount(5);
    EXPECT_EQ(Audio_SourceCount(), 8);
    EXPECT_EQ(Audio_VoiceLimit(), 8);
    EXPECT_EQ(Audio_VoiceCount(), 0);
    EXPECT_TRUE(log.Has("Audio setting channel count to 8\n"));
    Audio_Tick();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].subtype, 80);
    EXPECT_EQ(g_events[0].reals["sound_id"], id);
    EXPECT_EQ(g_events[0].reals["was_stopped"], 1);
    Audio_SetChannelCount(1);
    EXPECT_EQ(Audio_SourceCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_GT(Audio_Play(SAudioPlayRequest::Plain(0, 1, false)), 0);
    EXPECT_EQ(Audio_Play(SAudioPlayRequest::Plain(0, 1, false)), -1);
}

TEST_F(AudioCore, EndEventsReportNaturalEndsAndScriptStopsOnce) {
    StartWithSounds(1, 3200);  // two periods of the null device
    const int32_t stopped = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    Audio_StopVoice(VoiceRecord(stopped), true);
    const int32_t ended = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    EXPECT_EQ(VoiceRecord(ended)->sourceIndex, 0);  // the same source in turn
    Frame(4);
    Frame();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].reals["sound_id"], stopped);
    EXPECT_EQ(g_events[0].reals["asset_id"], 0);
    EXPECT_EQ(g_events[0].reals["was_stopped"], 1);
    EXPECT_EQ(g_events[1].reals["sound_id"], ended);
    EXPECT_EQ(g_events[1].reals["was_stopped"], 0);
    // A soft stop reports once although the mixer stops the source later.
    const int32_t soft = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    Audio_StopSound(soft);
    for (int i = 0; i < 4; ++i) Frame(2);
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[2].reals["sound_id"], soft);
    EXPECT_EQ(g_events[2].reals["was_stopped"], 1);
    // An ending reported for a source with no record gives nothing.
    const ALuint handle = Audio_SourceHandle(5);
    EndOfPlayback_MarkEnded(&handle, 1);
    Frame();
    EXPECT_EQ(g_events.size(), 3u);
}

TEST_F(AudioCore, EmittersReuseSlotsAndDriveTheirVoices) {
    StartWithSounds(1, 48000);
    testsupport::VariableTablesScope tables;
    EXPECT_EQ(Audio_CreateEmitter(), 0);
    EXPECT_EQ(Audio_CreateEmitter(), 1);
    EXPECT_EQ(Audio_CreateEmitter(), 2);
    Audio_EmitterFalloff(1, 5, 50, 2);
    Audio_FreeEmitter(1);
    EXPECT_FALSE(Audio_EmitterExists(1));
    EXPECT_EQ(Audio_CreateEmitter(), 1);
    CEmitter* e = Audio_GetEmitter(1);
    EXPECT_EQ(e->falloffRef, 100.0f);
    EXPECT_EQ(e->falloffMax, 100000.0f);
    EXPECT_EQ(e->falloffFactor, 1.0f);
    EXPECT_EQ(e->bus, g_AudioBusManager->mainBus);

    const int32_t id = Audio_Play(SAudioPlayRequest::OnEmitter(1, 0, false, 1));
    ALsource* source = SourceOf(id);
    EXPECT_EQ(source->relative, 0);
    Audio_EmitterPosition(1, 10, 20, 30);
    EXPECT_EQ(source->position[0], 0.0f);  // moves in the next tick
    Audio_EmitterFalloff(1, 7, 70, 3);
    EXPECT_EQ(source->referenceDistance, 7.0f);  // at once
    Audio_EmitterGain(1, 0.5f);
    EXPECT_FLOAT_EQ(source->gain, 0.5f);
    Audio_EmitterPitch(1, -1);
    EXPECT_EQ(Audio_EmitterGetPitch(1), 1.0f);
    Audio_EmitterListenerMask(1, 6);
    EXPECT_EQ(source->listenerMask, 6u);
    Frame();
    EXPECT_EQ(source->position[0], 10.0f);
    EXPECT_EQ(source->position[2], 30.0f);
    EXPECT_EQ(testsupport::ErrorOf([] { Audio_EmitterPosition(9, 0, 0, 0); }),
              "Audio emitter with index 9 does not exist!\n");
    // Buses: a moved emitter takes its voice's source along; clearing the bus moves it back.
    AudioBus* bus = g_AudioBusManager->CreateBus();
    Audio_EmitterSetBus(1, bus);
    EXPECT_EQ(source->bus, bus);
    EXPECT_EQ(Audio_BusEmitters(bus), std::vector<int32_t>{1});
    Audio_BusClearEmitters(bus);
    EXPECT_EQ(Audio_EmitterGetBus(1), g_AudioBusManager->mainBus);
    EXPECT_TRUE(Audio_BusEmitters(bus).empty());
    Audio_FreeEmitter(1);  // soft-stops its voice
    EXPECT_FALSE(Audio_IsPlaying(id));
    int32_t records = 0, highest = 0, length = 0;
    Audio_EmitterStatistics(&records, &highest, &length);
    EXPECT_EQ(records, 3);
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(length, 8);
}

TEST_F(AudioCore, FalloffModelsAndTheListener) {
    StartWithSounds(1, 48000);
    Audio_SetFalloffModel(3);
    EXPECT_EQ(alcGetCurrentContext()->distanceModel, AL_LINEAR_DISTANCE);
    const int32_t a = Audio_Play(SAudioPlayRequest::AtPosition(0, false, 1, 1, 2, 3, 4, 5, 6));
    EXPECT_EQ(SourceOf(a)->distanceModel, AL_LINEAR_DISTANCE);
    EXPECT_EQ(SourceOf(a)->maxDistance, 5.0f);
    // A play at a position: that place, still, with its reference distance and roll-off.
    EXPECT_EQ(SourceOf(a)->relative, 0);
    EXPECT_EQ(std::vector<float>(SourceOf(a)->position, SourceOf(a)->position + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(SourceOf(a)->referenceDistance, 4.0f);
    EXPECT_EQ(SourceOf(a)->rolloffFactor, 6.0f);
    // A play on an emitter: the emitter's place, speed and falloff from the start.
    const int32_t emitter = Audio_CreateEmitter();
    Audio_EmitterPosition(emitter, 7, 8, 9);
    Audio_EmitterVelocity(emitter, -1, -2, -3);
    Audio_EmitterFalloff(emitter, 2, 20, 0.5f);
    const int32_t onEmitter = Audio_Play(SAudioPlayRequest::OnEmitter(emitter, 0, false, 1));
    ALsource* es = SourceOf(onEmitter);
    EXPECT_EQ(std::vector<float>(es->position, es->position + 3), (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(std::vector<float>(es->velocity, es->velocity + 3), (std::vector<float>{-1, -2, -3}));
    EXPECT_EQ(es->referenceDistance, 2.0f);
    EXPECT_EQ(es->maxDistance, 20.0f);
    EXPECT_EQ(es->rolloffFactor, 0.5f);
    EXPECT_EQ(es->distanceModel, AL_LINEAR_DISTANCE);
    Audio_StopVoice(VoiceRecord(onEmitter), true);
    Audio_FreeEmitter(emitter);
    log.Take();
    Audio_SetFalloffModel(9);
    EXPECT_EQ(log.Text(), "Attempting to set audio falloff to unknown model\n");
    EXPECT_EQ(Audio_GetFalloffModel(), 9);
    EXPECT_EQ(alcGetCurrentContext()->distanceModel, AL_LINEAR_DISTANCE);
    Audio_Play(SAudioPlayRequest::AtPosition(0, false, 1, 1, 2, 3, 4, 5, 6));
    EXPECT_TRUE(log.Has("Audio falloff is an unknown model\n"));
    // A plain play on a source keeps its reference distance but is made relative at 0.
    Audio_StopVoice(VoiceRecord(a), true);
    const int32_t b = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    ASSERT_EQ(VoiceRecord(b)->sourceIndex, 0);
    EXPECT_EQ(SourceOf(b)->relative, 1);
    EXPECT_EQ(SourceOf(b)->referenceDistance, 4.0f);
    EXPECT_EQ(SourceOf(b)->maxDistance, 100000.0f);

    Audio_ListenerPosition(0, 3, 4, 5);
    Audio_ListenerPosition(1, 9, 9, 9);  // only index 0 exists
    Frame();
    EXPECT_EQ(alcGetCurrentContext()->listenerPosition[0], 3.0f);
    const int32_t info = Audio_ListenerInfo(0);
    g_events.clear();
    CollectEvent(0, info);
    EXPECT_EQ(g_events.back().texts["name"], "default");
    EXPECT_EQ(g_events.back().reals["mask"], 1);
    EXPECT_EQ(Audio_ListenerGetData(1), -1);
}

TEST_F(AudioCore, SoundChunksWithoutGroupsMakeEverySoundGroupZero) {
    ASSERT_TRUE(Load({}, {SoundDef{.name = "snd_a", .group = 3, .audoIndex = 1}, std::nullopt,
                          SoundDef{.name = "snd_c", .kind = gamedata::SOUND_STREAMED, .fileName = "music.ogg"}},
                     {Wave(10), Wave(4800)}));
    EXPECT_EQ(Audio_AssetCount(), 3);
    EXPECT_EQ(Audio_GetSound(1), nullptr);
    EXPECT_EQ(Audio_FindAsset("snd_c"), 2);
    EXPECT_EQ(Audio_GetSound(0)->group, 0);
    EXPECT_EQ(Audio_GetSound(2)->name, "music.ogg");
    EXPECT_TRUE(output.Has("Audio_Load()\n"));
    Start();
    EXPECT_NEAR(Audio_GetLength(0), 0.1f, 1e-5);
    EXPECT_EQ(Audio_GetType(2), 1);
    EXPECT_EQ(Audio_GetType(0), 0);
    EXPECT_STREQ(Audio_GetName(0), "snd_a");
    EXPECT_STREQ(Audio_GetName(1), "<undefined>");
}

TEST_F(AudioCore, CorruptSoundChunksFailTheLoad) {
    std::string error;
    EXPECT_FALSE(Load({}, {SoundDef{.name = "snd_a", .audoIndex = 4}}, {Wave(10)}, &error));
    EXPECT_NE(error.find("outside the AUDO table"), std::string::npos) << error;
    ASSERT_TRUE(Load({}, {SoundDef{.name = "snd_a", .audoIndex = 0}}, {Wave(10)}));
    const gamedata::ChunkInfo* sond = image.Chunk("SOND");
    image.PutU32(sond->payloadOffset + 4, 0xFFFFFF00u);  // entry offset past the file
    EXPECT_FALSE(ReadChunks(&error));
    ASSERT_TRUE(Load({}, {SoundDef{.name = "snd_a", .audoIndex = 0}}, {Wave(10)}));
    const gamedata::ChunkInfo* audo = image.Chunk("AUDO");
    image.PutU32(image.U32(audo->payloadOffset + 4), 0x7FFFFFFFu);  // data size past the file
    EXPECT_FALSE(ReadChunks(&error));
    ASSERT_TRUE(Load({}, {SoundDef{.name = "snd_a", .audoIndex = 0}}, {Wave(10)}));
    image.PutU32(image.Chunk("SOND")->payloadOffset, 1000000);  // count past the chunk
    EXPECT_FALSE(ReadChunks(&error));
}

TEST_F(AudioCore, BadWaveDataLeavesTheSoundWithoutBuffer) {
    ASSERT_TRUE(Load({}, {SoundDef{.name = "snd_a", .audoIndex = 0}}, {{1, 2, 3, 4, 5, 6, 7, 8}}));
    Start();
    EXPECT_FALSE(Audio_GetSound(0)->HasBuffer());
    EXPECT_EQ(Audio_Play(SAudioPlayRequest::Plain(0, 1, false)), -1);
}

class AudioGroups : public AudioCore {
protected:
    void SetUp() override {
        AudioCore::SetUp();
        ASSERT_TRUE(Load({"audiogroup_default", "music", "empty"},
                         {SoundDef{.name = "snd_a", .audoIndex = 0},
                          SoundDef{.name = "snd_b", .group = 1, .audoIndex = 0},
                          SoundDef{.name = "snd_c", .group = 1, .audoIndex = 1}},
                         {Wave(100)}));
        Start();
    }
    void WriteGroupFile(const std::vector<uint8_t>& bytes) {
        std::ofstream(folders.Program() + "audiogroup1.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Ticks until the group is loaded (the load thread may still run).
    void TickUntilLoaded(int32_t group) {
        for (int i = 0; i < 200 && AudioGroup_GetState(group) != AGS_LOADED; ++i) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    TempFolders folders;
};

TEST_F(AudioGroups, RefusedLoadsChangeNothing) {
    WriteGroupFile(gamedata::BuildAudioGroupFile({Wave(4800), Wave(4800)}));
    EXPECT_FALSE(AudioGroup_LoadGroup(0));
    EXPECT_FALSE(AudioGroup_LoadGroup(3));
    EXPECT_FALSE(AudioGroup_LoadGroup(-1));
    EXPECT_FALSE(AudioGroup_LoadGroup(2));  // no sounds
    EXPECT_EQ(AudioGroup_LoadProgress(0), 100);
    EXPECT_TRUE(AudioGroup_IsLoaded(0));
    std::filesystem::remove(folders.Program() + "audiogroup1.dat");
    log.Take();
    EXPECT_FALSE(AudioGroup_LoadGroup(1));
    EXPECT_EQ(log.Text(), "Failed to load audiogroup1.dat\n");
    std::vector<uint8_t> untagged = gamedata::BuildAudioGroupFile({Wave(4800), Wave(4800)});
    untagged[8] = 'X';
    std::vector<uint8_t> empty = gamedata::BuildAudioGroupFile({Wave(4800), Wave(4800)});
    empty[12] = empty[13] = empty[14] = empty[15] = 0;
    std::vector<uint8_t> outside = gamedata::BuildAudioGroupFile({Wave(4800)});  // snd_c's index 1 is missing
    for (const auto& bytes : {untagged, empty, outside}) {
        WriteGroupFile(bytes);
        log.Take();
        EXPECT_FALSE(AudioGroup_LoadGroup(1));
        EXPECT_EQ(log.Text(), "Format error loading audiogroup1.dat\n");
        EXPECT_EQ(AudioGroup_GetState(1), AGS_UNLOADED);
        EXPECT_EQ(Audio_GetSound(1)->data, nullptr);
    }
}

TEST_F(AudioGroups, LoadPostsOneEventAndUnloadWaitsForItsVoices) {
    for (bool threadFails : {false, true}) {
        SCOPED_TRACE(threadFails);
        AudioGroup_SetThreadStartFails(threadFails);
        WriteGroupFile(gamedata::BuildAudioGroupFile({Wave(48000), Wave(4800)}));
        g_events.clear();
        log.Take();
        ASSERT_TRUE(AudioGroup_LoadGroup(1));
        EXPECT_FALSE(AudioGroup_LoadGroup(1));  // not Unloaded any more
        EXPECT_EQ(Audio_Play(SAudioPlayRequest::Plain(1, 1, false)), -1);
        TickUntilLoaded(1);
        ASSERT_EQ(AudioGroup_GetState(1), AGS_LOADED);
        Frame();
        ASSERT_EQ(g_events.size(), 1u);
        EXPECT_EQ(g_events[0].subtype, 72);
        EXPECT_EQ(g_events[0].texts["type"], "audiogroup_load");
        EXPECT_EQ(g_events[0].reals["group_id"], 1);
        EXPECT_TRUE(log.Has("Audio group 1 -> Loading...\n"));
        EXPECT_TRUE(log.Has("Audio group 1 -> Loaded\n"));
        EXPECT_EQ(AudioGroup_LoadProgress(1), 100);
        EXPECT_NEAR(Audio_GetLength(2), 0.1f, 1e-5);

        const int32_t id = Audio_Play(SAudioPlayRequest::Plain(1, 1, false));
        ASSERT_GT(id, 0);
        ASSERT_TRUE(AudioGroup_UnloadGroup(1));
        Frame();
        EXPECT_EQ(AudioGroup_GetState(1), AGS_UNLOADING);
        Frame();
        Frame();
        EXPECT_EQ(AudioGroup_GetState(1), AGS_UNLOADED);
        EXPECT_TRUE(log.Has("Audio group 1 -> Unloaded\n"));
        // The sounds no longer point into the freed file; a known length stays.
        EXPECT_EQ(Audio_GetSound(1)->data, nullptr);
        EXPECT_FALSE(Audio_GetSound(1)->HasBuffer());
        EXPECT_NEAR(Audio_GetLength(2), 0.1f, 1e-5);
    }
}

TEST_F(AudioCore, DisabledAudioKeepsTablesButMakesNoSources) {
    Audio_SetEnabled(false);
    ASSERT_TRUE(Load({"audiogroup_default"}, {SoundDef{.name = "snd_a", .audoIndex = 0}}, {Wave(100)}));
    Start();
    Audio_Tick();
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(Audio_SourceCount(), 0);
    EXPECT_EQ(Audio_GetListener(), nullptr);
    EXPECT_EQ(g_AudioBusManager, nullptr);
    EXPECT_EQ(Audio_FirstTickTime(), 0);
    EXPECT_EQ(Audio_Play(SAudioPlayRequest::Plain(0, 1, false)), -1);
    EXPECT_EQ(Audio_CreateEmitter(), -1);
    EXPECT_TRUE(Audio_Exists(0));
    EXPECT_EQ(Audio_FindAsset("snd_a"), 0);
    EXPECT_EQ(AudioGroup_Count(), 1);
    Audio_SetNoAudioOption(true);
    Audio_Init();
    EXPECT_FALSE(Audio_Exists(0));
    EXPECT_EQ(Audio_GetType(0), -1);
    Audio_SetNoAudioOption(false);
}

TEST_F(AudioCore, DecodeOnLoadOggBecomesAPcmBuffer) {
    const std::vector<uint8_t> mono = EncodeOgg(1, 44100, 44100);
    const std::vector<uint8_t> stereo = EncodeOgg(2, 22050, 11025);
    const std::vector<uint8_t> three = EncodeOgg(3, 44100, 4410);
    std::vector<uint8_t> truncated(stereo.begin(), stereo.begin() + static_cast<long>(stereo.size() / 2));
    std::vector<uint8_t> garbage = mono;
    garbage.insert(garbage.begin() + static_cast<long>(garbage.size() / 2), 300, 0x55);
    ASSERT_FALSE(mono.empty());
    auto def = [](int i) {
        return SoundDef{.name = "ogg_" + std::to_string(i), .kind = gamedata::SOUND_DECODE_ON_LOAD, .audoIndex = i};
    };
    ASSERT_TRUE(Load({}, {def(0), def(1), def(2), def(3), def(4), def(5)},
                     {mono, stereo, three, truncated, garbage, {9, 9, 9, 9}}));
    Start();
    EXPECT_NEAR(Audio_GetLength(0), 1.0f, 1e-3);
    EXPECT_NEAR(Audio_GetLength(1), 0.5f, 1e-3);
    ALint channels = 0;
    alGetBufferi(Audio_GetSound(1)->alBuffer, AL_CHANNELS, &channels);
    EXPECT_EQ(channels, 2);
    EXPECT_FALSE(Audio_GetSound(2)->HasBuffer());  // three channels are refused
    EXPECT_TRUE(log.Has("Ogg ogg_2 has 3 channels"));
    EXPECT_EQ(Audio_Play(SAudioPlayRequest::Plain(2, 1, false)), -1);
    EXPECT_FALSE(Audio_GetSound(5)->HasBuffer());
    EXPECT_TRUE(log.Has("Error -132 opening ogg stream for ogg_5\n") || log.Has("opening ogg stream for ogg_5"));
    // Damaged streams decode what they can without crashing; every buffer that exists plays.
    for (int i : {3, 4})
        if (Audio_GetSound(i)->HasBuffer()) {
            EXPECT_GT(Audio_Play(SAudioPlayRequest::Plain(i, 1, false)), 0);
        }
    const int32_t id = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    ASSERT_GT(id, 0);
    Frame(2);
    EXPECT_NE(Device()->LastPeriod()[100], 0);
}

// The decoder's reader over bytes in memory: seeks from the start, the position and the end;
// before the start it stops at the start, past the end it fails at the end; reads go on from
// where a seek left it and stop at the end.
TEST(OggMemoryReader, SeeksFromEachOriginAndReadsOnFromThere) {
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const ov_callbacks callbacks = Ogg_MemoryCallbacks();
    const struct {
        int whence;
        ogg_int64_t offset;
        uint32_t from;
        int result;
        uint32_t position;
    } cases[] = {
        {SEEK_SET, 6, 2, 0, 6},   {SEEK_CUR, 3, 4, 0, 7},    {SEEK_CUR, -3, 4, 0, 1}, {SEEK_END, -4, 0, 0, 6},
        {SEEK_END, 0, 0, 0, 10},  {SEEK_SET, -5, 3, 0, 0},   {SEEK_SET, 11, 3, -1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.whence << " " << c.offset << " from " << c.from);
        OggMemoryReader reader{bytes, 10, c.from};
        EXPECT_EQ(callbacks.seek_func(&reader, c.offset, c.whence), c.result);
        EXPECT_EQ(reader.position, c.position);
        EXPECT_EQ(callbacks.tell_func(&reader), static_cast<long>(c.position));
    }
    OggMemoryReader reader{bytes, 10, 0};
    ASSERT_EQ(callbacks.seek_func(&reader, 6, SEEK_SET), 0);
    uint8_t out[8] = {};
    EXPECT_EQ(callbacks.read_func(out, 1, 8, &reader), 4u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{6, 7, 8, 9}));
    EXPECT_EQ(callbacks.read_func(out, 1, 8, &reader), 0u);
}

}  // namespace

namespace {

// The channel workers run on their own 16 ms clock: waits for them allow thirty seconds in 5 ms
// steps, so that a loaded machine (the game tests beside them drawing in software) or a
// sanitizer build does not fail them. A wait ends as soon as its condition holds.
constexpr int kWaitSteps = 6000;

class OggVoices : public AudioCore {
protected:
    void SetUp() override {
        AudioCore::SetUp();
        tone = EncodeOgg(2, 44100, 3 * 44100);
        ASSERT_FALSE(tone.empty());
    }
    void TearDown() override {
        AudioCore::TearDown();
        Ogg_SetThreadStartFails(false);
    }
    void WriteProgramFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(folders.Program() + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A compressed (in-memory) sound and a streamed one read from "music.ogg".
    void StartOgg() {
        ASSERT_TRUE(Load({}, {SoundDef{.name = "snd_mem", .kind = gamedata::SOUND_COMPRESSED, .audoIndex = 0},
                              SoundDef{.name = "snd_disc", .kind = gamedata::SOUND_STREAMED, .fileName = "music.ogg"}},
                         {tone}));
        Start();
    }
    TempFolders folders;
    std::vector<uint8_t> tone;
};

TEST_F(OggVoices, PollingPlaysFromTheMainThreadToTheEnd) {
    Ogg_SetThreadStartFails(true);
    StartOgg();
    Audio_SetChannelCount(8);
    const int32_t id = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    ASSERT_GT(id, 0);
    EXPECT_TRUE(log.Has("creating ogg thread, swapping to main thread polling\n"));
    EXPECT_TRUE(Ogg_PollingMode());
    Frame();
    ALsource* source = SourceOf(id);
    EXPECT_EQ(source->state, AL_PLAYING);
    EXPECT_EQ(source->queuedCount, 2);
    EXPECT_TRUE(Audio_IsPlaying(id));
    // Three seconds at 48000 Hz output: 90 periods of 1600 frames; service between periods.
    bool heard = false;
    for (int i = 0; i < 200 && VoiceRecord(id)->active; ++i) {
        Device()->Pull(1);
        for (int f = 0; f < 1600 && !heard; ++f) heard = Device()->LastPeriod()[2 * f] != 0;
        if (i < 85) {
            EXPECT_NE(source->state, AL_STOPPED) << "ran dry at period " << i;
        }
        g_clock += 16667;
        Audio_Tick();
    }
    EXPECT_TRUE(heard);
    EXPECT_FALSE(VoiceRecord(id)->active);
    Frame();
    ASSERT_FALSE(g_events.empty());
    EXPECT_EQ(g_events.back().reals["sound_id"], id);
    EXPECT_EQ(g_events.back().reals["was_stopped"], 0);
}

// The loop switch reaches a stream whether or not its channel has taken the start yet: switched
// on right after the play it loops, switched off while it plays it ends.
TEST_F(OggVoices, LoopSwitchedBeforeOrAfterTheStreamStartsHolds) {
    Ogg_SetThreadStartFails(true);
    StartOgg();
    const int32_t looped = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    const int32_t ended = Audio_Play(SAudioPlayRequest::Plain(0, 1, true));
    ASSERT_GT(looped, 0);
    ASSERT_GT(ended, 0);
    Audio_SetLoop(looped, true);  // before the channel's next service takes the start
    Frame();
    Audio_SetLoop(ended, false);  // playing
    // Five seconds of a three-second tone.
    for (int i = 0; i < 300; ++i) {
        Device()->Pull(1);
        g_clock += 16667;
        Audio_Tick();
    }
    EXPECT_TRUE(VoiceRecord(looped)->active) << "the loop set before the start was lost";
    EXPECT_FALSE(VoiceRecord(ended)->active);
    // And it is heard: the last period of the mix is not silent.
    Device()->Pull(1);
    bool heard = false;
    for (int f = 0; f < 1600 && !heard; ++f) heard = Device()->LastPeriod()[2 * f] != 0;
    EXPECT_TRUE(heard) << "the looping stream is silent after its first pass";
}

TEST_F(OggVoices, LoopPointsBecomeSampleFrames) {
    Ogg_SetThreadStartFails(true);
    StartOgg();
    EXPECT_NEAR(Audio_GetLength(0), 3.0f, 1e-3);
    SAudioPlayRequest request = SAudioPlayRequest::Plain(0, 1, true);
    const int32_t id = Audio_Play(request);
    Frame();
    Audio_SetLoopStart(id, 1.0);
    Audio_SetLoopEnd(id, 2.0);
    int64_t start = 0, end = 0;
    const int32_t slot = VoiceRecord(id)->sourceIndex;
    ASSERT_TRUE(Ogg_ChannelLoop(slot, &start, &end));
    EXPECT_EQ(start, 44100);
    EXPECT_EQ(end, 88200);
    // Looping between the points: the position stays inside [0, 2 s) while it plays on. Each
    // period of 1600 frames at 48000 Hz plays 1470 frames of the 44100 Hz sound (step 15052 of
    // 16384 per frame, 1469.9 frames), so the position moves on by 1 / 30 s, or comes back by the
    // loop's second less that, also within the buffer that holds the loop's end.
    const float period = 1470.0f / 44100.0f;
    float previous = Audio_GetTrackPosition(id);
    int wraps = 0;
    for (int i = 0; i < 150; ++i) {
        Device()->Pull(1);
        g_clock += 16667;
        // Read before the service too, while a finished buffer may still be queued: the service
        // refills and unqueues, it does not move what is heard.
        const float played = Audio_GetTrackPosition(id);
        Audio_Tick();
        const float at = Audio_GetTrackPosition(id);
        ASSERT_NEAR(at, played, 1e-4f) << "period " << i;
        ASSERT_LT(at, 2.01f);
        const float moved = at - previous;
        if (moved < 0) ++wraps;
        EXPECT_NEAR(moved < 0 ? moved + 1.0f : moved, period, 1e-3f) << "period " << i << " at " << at;
        previous = at;
    }
    EXPECT_EQ(wraps, 3);  // at 2, 3 and 4 seconds
    EXPECT_TRUE(VoiceRecord(id)->active);
    EXPECT_GT(Audio_GetTrackPosition(id), 0.99f);
}

TEST_F(OggVoices, MissingStreamedFileRefusesThePlay) {
    StartOgg();
    // Only the sound read from its file is of the streamed type, found or not; the Ogg held in
    // memory is not.
    EXPECT_EQ(Audio_GetType(0), 0);
    EXPECT_EQ(Audio_GetType(1), 1);
    log.Take();
    EXPECT_EQ(Audio_Play(SAudioPlayRequest::Plain(1, 1, false)), -1);
    EXPECT_TRUE(log.Has("COggAudio::PlaySound- could not find audio file for sound music.ogg\n"));
    EXPECT_EQ(Audio_CreateStream("nothing.ogg"), -1);
    EXPECT_TRUE(log.Has("audio_create_stream : could not file file 'nothing.ogg'\n"));
}

TEST_F(OggVoices, WorkersStreamFilesAndPauseBeforeStartHolds) {
    WriteProgramFile("music.ogg", tone);
    StartOgg();
    const int32_t disc = Audio_Play(SAudioPlayRequest::Plain(1, 1, false));
    ASSERT_GT(disc, 0);
    EXPECT_FALSE(Ogg_PollingMode());
    // Paused before its pending start took effect: the channel starts paused.
    const int32_t paused = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    Audio_PauseSound(paused);
    for (int i = 0; i < kWaitSteps && (SourceOf(disc)->state != AL_PLAYING || SourceOf(paused)->state != AL_PAUSED); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(SourceOf(disc)->state, AL_PLAYING);
    EXPECT_EQ(SourceOf(paused)->state, AL_PAUSED);
    EXPECT_TRUE(Audio_IsPaused(paused));
    // Seeking the paused voice keeps it paused (the worker refills its queue, plays and pauses it
    // again: wait for both the position and the end of that).
    Audio_SetTrackPosition(paused, 1.5f);
    for (int i = 0; i < kWaitSteps && (std::fabs(Audio_GetTrackPosition(paused) - 1.5f) > 0.05f ||
                                       SourceOf(paused)->state != AL_PAUSED);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(SourceOf(paused)->state, AL_PAUSED);
    EXPECT_NEAR(Audio_GetTrackPosition(paused), 1.5f, 0.05f);
    Audio_StopVoice(VoiceRecord(disc), true);
    for (int i = 0; i < kWaitSteps && VoiceRecord(disc)->active; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Frame();
    }
    EXPECT_FALSE(VoiceRecord(disc)->active);
}

// A pause that comes after the worker took the start, before the source plays: the worker is held
// between the two, so this order is the one tested on every run.
TEST_F(OggVoices, APauseBetweenTheWorkersTakingTheStartAndPlayingHolds) {
    WriteProgramFile("music.ogg", tone);
    StartOgg();
    Ogg_HoldStarts(true);
    const int32_t voice = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    ASSERT_GT(voice, 0);
    const bool held = Ogg_WaitForAHeldStart();
    Audio_PauseSound(voice);
    Ogg_HoldStarts(false);
    ASSERT_TRUE(held) << "no worker took the start";
    for (int i = 0; i < kWaitSteps && SourceOf(voice)->state != AL_PAUSED; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(SourceOf(voice)->state, AL_PAUSED);
    EXPECT_TRUE(Audio_IsPaused(voice));
    // Resumed, it plays.
    Audio_ResumeSound(voice);
    for (int i = 0; i < kWaitSteps && SourceOf(voice)->state != AL_PLAYING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(SourceOf(voice)->state, AL_PLAYING);
}

TEST_F(OggVoices, StreamsTakeSlotsAndAreFreedAfterTheirChannelsStop) {
    Ogg_SetThreadStartFails(true);
    WriteProgramFile("voice.ogg", tone);
    std::ofstream(folders.Save() + "voice.ogg", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size()));
    StartOgg();
    const int32_t a = Audio_CreateStream("voice.ogg");
    const int32_t b = Audio_CreateStream("voice.ogg");
    EXPECT_EQ(a, 300000);
    EXPECT_EQ(b, 300001);
    EXPECT_EQ(Audio_GetSound(a)->filePath, folders.Save() + "voice.ogg");  // the save area first
    const int32_t id = Audio_Play(SAudioPlayRequest::Plain(b, 1, false));
    ASSERT_GT(id, 0);
    Frame();
    EXPECT_EQ(SourceOf(id)->state, AL_PLAYING);
    EXPECT_EQ(Audio_DestroyStream(b), 1);
    EXPECT_EQ(Audio_GetSound(b), nullptr);
    EXPECT_EQ(Audio_DestroyStream(b), -1);
    EXPECT_EQ(Audio_DestroyStream(12), -1);
    EXPECT_TRUE(log.Has("audio_destroy_stream : Invalid stream id: 12\n"));
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_FALSE(VoiceRecord(id)->active);
    EXPECT_EQ(g_Audio.streams[1], nullptr);
    const int32_t again = Audio_CreateStream("voice.ogg");
    EXPECT_EQ(again, 300001);  // the freed slot again, holding the new stream
    const cAudio_Sound* sound = Audio_GetSound(again);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->filePath, folders.Save() + "voice.ogg");
    EXPECT_GT(Audio_Play(SAudioPlayRequest::Plain(again, 1, false)), 0);
}

// A timed gain change moves the ramps of asset sounds, buffer sounds and play queues with the
// tick; a stream's ramp stays where it was, so its voice goes on sounding at the gain it had, and
// only a change at once reaches it.
TEST_F(OggVoices, TimedGainChangesMoveEverySoundButStreams) {
    Ogg_SetThreadStartFails(true);
    WriteProgramFile("music.ogg", tone);
    StartOgg();
    auto* bytes = static_cast<uint8_t*>(std::calloc(9600, 1));
    const int32_t buffer = Buffer_CreateFromMemory(bytes, 9600, true, eBuffer_Fixed, 1);
    const int32_t bufferSound = Audio_CreateBufferSound(buffer, 4, 48000, 0, 9600, 0);
    const int32_t queue = Audio_CreatePlayQueue(4, 48000, 0);
    const int32_t stream = Audio_CreateStream("music.ogg");
    ASSERT_GE(bufferSound, 100000);
    ASSERT_GE(queue, 200000);
    ASSERT_EQ(stream, 300000);
    const int32_t music = Audio_Play(SAudioPlayRequest::Plain(stream, 1, true));
    ASSERT_GT(music, 0);
    Frame();
    struct Case {
        const char* what;
        int32_t id;
        float after;
    };
    for (const Case& c : {Case{"asset sound", 0, 0}, Case{"buffer sound", bufferSound, 0}, Case{"play queue", queue, 0},
                          Case{"stream", stream, 1}}) {
        Audio_SetGain(c.id, 0, 400);
        Frame();
        g_clock += 500000;
        Frame();
        EXPECT_FLOAT_EQ(Audio_GetGain(c.id), c.after) << c.what;
    }
    // The stream's voice is still heard.
    EXPECT_FLOAT_EQ(SourceOf(music)->gain, 1);
    Device()->Pull(1);
    bool heard = false;
    for (int32_t f = 0; f < 1600 && !heard; ++f) heard = Device()->LastPeriod()[2 * f] != 0;
    EXPECT_TRUE(heard);
    Audio_SetGain(stream, 0.4f, 0);
    EXPECT_FLOAT_EQ(SourceOf(music)->gain, 0.4f);
    Audio_FreeBufferSound(bufferSound);
    Buffer_Free(buffer);
}

}  // namespace

namespace {

// A looping stream on SDL's dummy output device, fed by the "OggThread" workers in real time:
// its source never runs dry.
TEST_F(OggVoices, LoopingStreamNeverRunsDryOnTheSystemDevice) {
    Timer_SetSource(nullptr);
    alcSetOutputOpener(nullptr);
    WriteProgramFile("music.ogg", tone);
    StartOgg();
    const int32_t id = Audio_Play(SAudioPlayRequest::Plain(1, 1, true));
    ASSERT_GT(id, 0);
    EXPECT_FALSE(Ogg_PollingMode());
    ALsource* source = nullptr;
    for (int i = 0; i < 200 && (!source || source->state != AL_PLAYING); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        source = SourceOf(id);
    }
    ASSERT_EQ(source->state, AL_PLAYING);
    ALCcontext* context = alcGetCurrentContext();
    int32_t dry = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < end) {
        Audio_Tick();
        ALC_Lock(context);
        if (source->state != AL_PLAYING || source->queuedCount - source->processedCount < 1) ++dry;
        ALC_Unlock(context);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(dry, 0);
    EXPECT_TRUE(VoiceRecord(id)->active);
    EXPECT_GT(Audio_GetTrackPosition(id), 1.0f);  // it moved on in real time
}

}  // namespace

namespace {

// The stream with every audio packet's bytes set to 0xFF (a packet that is not audio, which the
// decoder skips) and the page checksums set right: the last page still claims the whole length.
std::vector<uint8_t> NothingDecodes(std::vector<uint8_t> bytes) {
    size_t at = 0;
    for (int page = 0;; ++page) {
        uint8_t* p = bytes.data() + at;
        const size_t length = testsupport::OggPageLength(p, bytes.size() - at);
        if (length == 0) break;
        const size_t segments = p[26];
        // Pages 0 and 1 hold the headers.
        if (page >= 2) std::memset(p + 27 + segments, 0xFF, length - 27 - segments);
        testsupport::SetOggPageChecksum(p, length);
        at += length;
    }
    return bytes;
}

// Damaged Ogg data: a stream that is not Ogg logs the decoder's message at the next update and
// its voice is released; a truncated one plays what it has and ends; a vanished file too.
TEST_F(OggVoices, DamagedOggDataLogsAndReleasesTheVoice) {
    Ogg_SetThreadStartFails(true);
    std::vector<uint8_t> truncated(tone.begin(), tone.begin() + static_cast<long>(tone.size() / 3));
    const std::vector<uint8_t> silent = NothingDecodes(tone);
    WriteProgramFile("music.ogg", tone);
    ASSERT_TRUE(Load({}, {SoundDef{.name = "snd_bad", .kind = gamedata::SOUND_COMPRESSED, .audoIndex = 0},
                          SoundDef{.name = "snd_cut", .kind = gamedata::SOUND_COMPRESSED, .audoIndex = 1},
                          SoundDef{.name = "snd_disc", .kind = gamedata::SOUND_STREAMED, .fileName = "music.ogg"},
                          SoundDef{.name = "snd_silent", .kind = gamedata::SOUND_COMPRESSED, .audoIndex = 2}},
                     {std::vector<uint8_t>(4000, 0x41), truncated, silent}));
    Start();
    const int32_t bad = Audio_Play(SAudioPlayRequest::Plain(0, 1, false));
    ASSERT_GT(bad, 0);  // accepted: the channel finds out when it opens the data
    Frame();
    Frame();
    EXPECT_FALSE(VoiceRecord(bad)->active);
    EXPECT_TRUE(log.Has("Error (thread index 0): ov_open_callbacks returned -132 -> Bitstream/page/packet is not Vorbis data.\n"))
        << log.Text();

    const int32_t cut = Audio_Play(SAudioPlayRequest::Plain(1, 1, false));
    ASSERT_GT(cut, 0);
    for (int i = 0; i < 200 && VoiceRecord(cut)->active; ++i) {
        Device()->Pull(1);
        g_clock += 16667;
        Audio_Tick();
    }
    EXPECT_FALSE(VoiceRecord(cut)->active);

    // Looped, with a length and nothing that decodes: jumping back to the loop start decodes
    // nothing either, so the voice ends with a message instead of jumping back for ever.
    const int32_t empty = Audio_Play(SAudioPlayRequest::Plain(3, 1, true));
    ASSERT_GT(empty, 0);
    for (int i = 0; i < 20 && VoiceRecord(empty)->active; ++i) {
        Device()->Pull(1);
        g_clock += 16667;
        Audio_Tick();
    }
    EXPECT_FALSE(VoiceRecord(empty)->active);
    Audio_Tick();  // a channel's message is written at the update after the one that ran it
    EXPECT_TRUE(log.Has("Error (thread index 0): the loop of the stream decodes nothing from its start at 0\n"))
        << log.Text();

    // The file vanishes after the path was resolved: the channel cannot open it.
    ASSERT_TRUE(Ogg_ResolveStreamPath(Audio_GetSound(2)));
    std::filesystem::remove(folders.Program() + "music.ogg");
    log.Take();
    EXPECT_EQ(Audio_Play(SAudioPlayRequest::Plain(2, 1, false)), -1);
    EXPECT_TRUE(log.Has("COggAudio::PlaySound- could not find audio file for sound music.ogg\n"));
}

}  // namespace

namespace {

VXObjectBase* NewOptions() {
    VXObjectBase* s = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue v;
    v.obj = s;
    v.kind = KIND_OBJECT;
    Struct_InitObject(&v);
    return s;
}

TEST_F(AudioCore, OptionStructFillsTheRequest) {
    StartWithSounds(1, 48000);
    testsupport::VariableTablesScope tables;
    VXObjectBase* position = NewOptions();
    position->PutReal("x", 3);
    position->PutInt("y", 4);
    position->PutReal("falloff_max", 50);
    VXObjectBase* options = NewOptions();
    options->PutReal("sound", 0);
    options->PutReal("emitter", -1);
    options->PutObject("position", position);
    options->PutBool("loop", true);
    options->PutReal("gain", -2);
    options->PutReal("offset", -5);
    options->PutReal("pitch", 0);
    options->PutString("priority", "high");  // not a number: stays 0
    SAudioPlayRequest r = SAudioPlayRequest::FromStruct(options);
    EXPECT_EQ(r.kind, 1u);
    EXPECT_EQ(r.x, 3.0f);
    EXPECT_EQ(r.y, 4.0f);
    EXPECT_EQ(r.falloffRef, 0.0f);
    EXPECT_EQ(r.falloffMax, 50.0f);
    EXPECT_EQ(r.falloffFactor, 1.0f);
    EXPECT_EQ(r.loop, 1);
    EXPECT_EQ(r.gain, 0.0f);
    EXPECT_EQ(r.offset, 0.0f);
    EXPECT_EQ(r.pitch, 0.0f);
    EXPECT_EQ(r.priority, 0.0f);
    EXPECT_EQ(r.listenerMask, 1);
    EXPECT_EQ(r.sound, Audio_GetSound(0));
    const int32_t emitter = Audio_CreateEmitter();
    Audio_EmitterListenerMask(emitter, 4);
    VXObjectBase* onEmitter = NewOptions();
    onEmitter->PutReal("sound", 0);
    onEmitter->PutReal("emitter", emitter);
    r = SAudioPlayRequest::FromStruct(onEmitter);
    EXPECT_EQ(r.kind, 2u);
    EXPECT_EQ(r.emitter, Audio_GetEmitter(emitter));
    EXPECT_EQ(r.listenerMask, 1);  // the struct's mask, not the emitter's
    // What the struct leaves out keeps its default: no loop, full gain, no offset, pitch 1.
    EXPECT_EQ(r.loop, 0);
    EXPECT_EQ(r.gain, 1.0f);
    EXPECT_EQ(r.offset, -1.0f);
    EXPECT_EQ(r.pitch, 1.0f);
    EXPECT_EQ(r.priority, 0.0f);
    EXPECT_GT(Audio_Play(r), 0);
    onEmitter->PutReal("emitter", -7);
    EXPECT_EQ(SAudioPlayRequest::FromStruct(onEmitter).emitter, nullptr);
}

}  // namespace

namespace {

// Sync groups: the tests run the group's passes themselves, one before each step of the device,
// so the decoding and the mixing interleave the same way on every run; one test keeps the group's
// own thread.
class SyncGroups : public OggVoices {
protected:
    void SetUp() override {
        OggVoices::SetUp();
        SyncGroup_SetDrivenByCaller(true);
    }
    void TearDown() override {
        SyncGroup_SetDrivenByCaller(false);
        OggVoices::TearDown();
    }
    // The group's pass, then the device's step.
    void Step() {
        SyncGroup_ServiceAll();
        Device()->Pull(1);
        if (threaded) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void StartGroupSounds() {
        short_tone = EncodeOgg(1, 44100, 44100 / 4);
        ASSERT_TRUE(Load({}, {SoundDef{.name = "snd_long", .kind = gamedata::SOUND_COMPRESSED, .audoIndex = 0},
                              SoundDef{.name = "snd_short", .kind = gamedata::SOUND_COMPRESSED, .audoIndex = 1},
                              SoundDef{.name = "snd_wave", .audoIndex = 2}},
                         {tone, short_tone, Wave(4800)}));
        Start();
    }
    // Steps until the condition holds (on the group's own thread, at most about ten seconds).
    template <typename Condition>
    bool StepUntil(Condition done) {
        for (int i = 0; i < kWaitSteps; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    std::vector<uint8_t> short_tone;
    bool threaded = false;  // the groups made next run on their own thread
};

TEST_F(SyncGroups, RefusedTracksAndUnknownGroups) {
    StartGroupSounds();
    const int32_t g = Audio_CreateSyncGroup(false);
    EXPECT_EQ(g, 0);
    log.Take();
    EXPECT_EQ(Audio_PlayInSyncGroup(g, 2), -1);
    EXPECT_TRUE(log.Has("Error: cannot play uncompressed sounds in a sync group\n"));
    EXPECT_EQ(Audio_PlayInSyncGroup(g, 99), -1);
    EXPECT_TRUE(log.Has("Error: no sound exists for soundid 99\n"));
    EXPECT_EQ(Audio_PlayInSyncGroup(7, 0), 0) << "no group: nothing added";
    EXPECT_EQ(Audio_PlayInSyncGroup(-1, 0), 0);
    // 128 sources give 32 tracks.
    for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(g, 0), i);
    EXPECT_EQ(Audio_PlayInSyncGroup(g, 0), -1);
    EXPECT_TRUE(log.Has("Warning: Audio sync groups cannot contain more than 32 tracks.\n"));
    // Start on a group without tracks does nothing; a freed slot is taken again.
    const int32_t empty = Audio_CreateSyncGroup(true);
    EXPECT_EQ(empty, 1);
    Audio_StartSyncGroup(empty);
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(empty));
    EXPECT_EQ(Audio_SyncGroupTrackPosition(empty), -1.0);
    Audio_DestroySyncGroup(g);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
    EXPECT_EQ(Audio_CreateSyncGroup(false), 0);
}

TEST_F(SyncGroups, TracksPlayInStepPauseAndDrain) {
    StartGroupSounds();
    const int32_t g = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, 0), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, 1), 1);
    Audio_StartSyncGroup(g);
    ASSERT_TRUE(StepUntil([&] { return Audio_SyncGroupIsPlaying(g); }));
    bool heard = false;
    ASSERT_TRUE(StepUntil([&] {
        for (int f = 0; f < 1600 && !heard; ++f) heard = Device()->LastPeriod()[2 * f] != 0;
        return heard;
    }));
    // The group's voice is mono, unpanned, on both sides.
    ASSERT_TRUE(StepUntil([&] { return Audio_SyncGroupTrackPosition(g) > 0.05; }));

    Audio_PauseSyncGroup(g);
    ASSERT_TRUE(StepUntil([&] { return Audio_SyncGroupIsPaused(g); }));
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(g)) << "a paused group counts as playing";
    const double paused_at = Audio_SyncGroupTrackPosition(g);
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_NEAR(Audio_SyncGroupTrackPosition(g), paused_at, 1e-9);
    Audio_ResumeSyncGroup(g);
    ASSERT_TRUE(StepUntil([&] { return !Audio_SyncGroupIsPaused(g); }));

    // Without looping the tracks end, the two buffers drain and the group stops.
    ASSERT_TRUE(StepUntil([&] { return !Audio_SyncGroupIsPlaying(g); }));
    EXPECT_EQ(SyncGroup_DebugInfo(g).queuedBuffers, 0);
    Frame();
    EXPECT_FALSE(log.Has("Error (thread index"));
}

// A group stopped in the middle and started again plays its tracks from their start, sample for
// sample as its first start did: nothing of the earlier mix is left in either mix half.
TEST_F(SyncGroups, ARestartedGroupSoundsAsItsFirstStartDid) {
    StartGroupSounds();
    const int32_t g = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, 0), 0);
    const AudioOutputFormat format = Device()->Format();
    const ptrdiff_t period = static_cast<ptrdiff_t>(format.periodFrames) * format.channels;
    const auto listen = [&] {
        Audio_StartSyncGroup(g);
        std::vector<float> heard;
        EXPECT_TRUE(StepUntil([&] { return Audio_SyncGroupIsPlaying(g); }));
        for (int i = 0; i < 40; ++i) {
            Step();
            heard.insert(heard.end(), Device()->LastPeriod(), Device()->LastPeriod() + period);
        }
        return heard;
    };
    const std::vector<float> first = listen();
    ASSERT_NE(std::count(first.begin(), first.end(), 0.0f), static_cast<std::ptrdiff_t>(first.size()));
    Audio_StopSyncGroup(g);
    ASSERT_TRUE(StepUntil([&] { return !Audio_SyncGroupIsPlaying(g); }));
    EXPECT_EQ(listen(), first);
}

// Each track is mixed with its sound's gain: the same group started again after its sound's gain
// went to a half sounds at half the level, sample for sample (within the mix's 16-bit step); a
// gain changed while it plays fades to the new level and never comes back.
TEST_F(SyncGroups, TracksAreMixedWithTheirSoundsGain) {
    StartGroupSounds();
    const int32_t g = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, 0), 0);
    const AudioOutputFormat format = Device()->Format();
    const ptrdiff_t period = static_cast<ptrdiff_t>(format.periodFrames) * format.channels;
    const auto listen = [&](int silenceAt = -1) {
        Audio_StartSyncGroup(g);
        std::vector<float> heard;
        EXPECT_TRUE(StepUntil([&] { return Audio_SyncGroupIsPlaying(g); }));
        for (int i = 0; i < 20; ++i) {
            if (i == silenceAt) Audio_SetGain(0, 0.0f, 0);
            Step();
            heard.insert(heard.end(), Device()->LastPeriod(), Device()->LastPeriod() + period);
        }
        Audio_StopSyncGroup(g);
        EXPECT_TRUE(StepUntil([&] { return !Audio_SyncGroupIsPlaying(g); }));
        return heard;
    };
    const std::vector<float> full = listen();
    Audio_SetGain(0, 0.5f, 0);
    const std::vector<float> half = listen();
    ASSERT_EQ(half.size(), full.size());
    float loudest = 0, worst = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        loudest = std::max(loudest, std::fabs(full[i]));
        worst = std::max(worst, std::fabs(half[i] - 0.5f * full[i]));
    }
    EXPECT_GT(loudest, 0.1f);
    EXPECT_LE(worst, 1.0f / 32768.0f);

    Audio_SetGain(0, 1.0f, 0);
    const std::vector<float> faded = listen(5);
    // The level against the full run, where that run is loud enough to tell: 1 at first, then
    // only falling, down to silence.
    std::vector<float> level;
    for (size_t i = 0; i < full.size(); ++i)
        if (std::fabs(full[i]) > 0.25f * loudest) level.push_back(faded[i] / full[i]);
    ASSERT_GT(level.size(), 100u);
    EXPECT_NEAR(level.front(), 1.0f, 1e-3f);
    EXPECT_NEAR(level.back(), 0.0f, 1e-3f);
    float lowest = level.front(), highestAfter = 0;
    for (float l : level) {
        lowest = std::min(lowest, l);
        highestAfter = std::max(highestAfter, l - lowest);
    }
    EXPECT_LT(highestAfter, 0.01f) << "the level came back up";
    // A fade over a chunk of 8192 frames, not a step: levels on the way down are heard.
    EXPECT_GT(std::count_if(level.begin(), level.end(), [](float l) { return l > 0.2f && l < 0.8f; }), 100);
}

// The group's position follows what has been heard: each step of 1600 frames at 48000 Hz plays
// 1470 frames of the 44100 Hz stereo track, 1 / 30 s, from its start on.
TEST_F(SyncGroups, TrackPositionMovesOnWithThePlay) {
    StartGroupSounds();
    const int32_t g = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, 0), 0);
    Audio_StartSyncGroup(g);
    ASSERT_TRUE(StepUntil([&] { return Audio_SyncGroupIsPlaying(g); }));
    double previous = Audio_SyncGroupTrackPosition(g);
    EXPECT_LT(previous, 0.04);
    for (int i = 0; i < 60; ++i) {
        Step();
        const double at = Audio_SyncGroupTrackPosition(g);
        EXPECT_NEAR(at - previous, 1470.0 / 44100.0, 1e-3) << "step " << i << " at " << at;
        previous = at;
    }
}

TEST_F(SyncGroups, LoopingGroupKeepsPlayingUntilStopped) {
    StartGroupSounds();
    const int32_t g = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, 1), 0);
    Audio_StartSyncGroup(g);
    ASSERT_TRUE(StepUntil([&] { return Audio_SyncGroupIsPlaying(g); }));
    // A quarter-second track played for longer than its length stays inside it.
    for (int i = 0; i < 60; ++i) Step();
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(g));
    EXPECT_LT(SyncGroup_DebugInfo(g).syncPosition, 44100 / 4 + 1);
    Audio_StopSyncGroup(g);
    ASSERT_TRUE(StepUntil([&] { return !Audio_SyncGroupIsPlaying(g); }));
}

TEST_F(SyncGroups, AGroupWithoutItsThreadTakesNoTracks) {
    StartGroupSounds();
    SyncGroup_SetThreadStartFails(true);
    log.Take();
    const int32_t g = Audio_CreateSyncGroup(false);
    SyncGroup_SetThreadStartFails(false);
    EXPECT_TRUE(log.Has("Error -1 creating ogg thread\n"));
    EXPECT_EQ(Audio_PlayInSyncGroup(g, 0), -1);
    Audio_StartSyncGroup(g);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
    EXPECT_EQ(Audio_SyncGroupTrackPosition(g), -1.0);
    EXPECT_TRUE(SyncGroup_DebugInfo(g).exists);
    Audio_DestroySyncGroup(g);
    EXPECT_FALSE(SyncGroup_DebugInfo(g).exists);
}

TEST_F(SyncGroups, BuiltInsReachTheGroups) {
    // This group runs on its own thread, as in the runner.
    threaded = true;
    SyncGroup_SetDrivenByCaller(false);
    StartGroupSounds();
    Function_Clear();
    Function_Sound_Init();
    using testsupport::CallBuiltin;
    const double g = static_cast<double>(CallBuiltin("audio_create_sync_group", {RValue(1.0)}));
    EXPECT_EQ(g, 0.0);
    EXPECT_EQ(static_cast<double>(CallBuiltin("audio_play_in_sync_group", {RValue(g), RValue(1.0)})), 0.0);
    EXPECT_EQ(static_cast<double>(CallBuiltin("audio_play_in_sync_group", {RValue(g), RValue(2.0)})), -1.0);
    EXPECT_EQ(static_cast<double>(CallBuiltin("audio_start_sync_group", {RValue(g)})), 0.0);
    ASSERT_TRUE(StepUntil([&] { return static_cast<double>(CallBuiltin("audio_sync_group_is_playing", {RValue(g)})) == 1.0; }));
    EXPECT_EQ(static_cast<double>(CallBuiltin("audio_pause_sync_group", {RValue(g)})), 0.0);
    ASSERT_TRUE(StepUntil([&] { return static_cast<double>(CallBuiltin("audio_sync_group_is_paused", {RValue(g)})) == 1.0; }));
    EXPECT_GE(static_cast<double>(CallBuiltin("audio_sync_group_get_track_pos", {RValue(g)})), 0.0);
    EXPECT_EQ(static_cast<double>(CallBuiltin("audio_destroy_sync_group", {RValue(g)})), 0.0);
    EXPECT_EQ(static_cast<double>(CallBuiltin("audio_sync_group_is_playing", {RValue(g)})), 0.0);
    // Under -noaudio the built-ins return at once with no result.
    Audio_SetNoAudioOption(true);
    EXPECT_EQ(CallBuiltin("audio_create_sync_group", {RValue(0.0)}).kind, KIND_UNDEFINED);
    Audio_SetNoAudioOption(false);
    Function_Clear();
}

}  // namespace

namespace {

// A group unloaded while a sync group's track decodes one of its sounds keeps its file until the
// track has ended; only then are the sounds' data let go (the track reads them on its thread).
TEST_F(SyncGroups, UnloadedGroupKeepsTheDataATrackDecodesUntilItEnds) {
    ASSERT_TRUE(Load({"audiogroup_default", "music"},
                     {SoundDef{.name = "snd_music", .kind = gamedata::SOUND_COMPRESSED, .group = 1, .audoIndex = 0}}, {}));
    Start();
    WriteProgramFile("audiogroup1.dat", gamedata::BuildAudioGroupFile({tone}));
    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    ASSERT_TRUE(StepUntil([&] {
        Frame();
        return AudioGroup_GetState(1) == AGS_LOADED;
    }));
    ASSERT_NE(Audio_GetSound(0)->compressedData, nullptr);

    const int32_t g = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, 0), 0);
    Audio_StartSyncGroup(g);
    ASSERT_TRUE(AudioGroup_UnloadGroup(1)) << "no voice plays the group";
    int32_t framesWhileDecoding = 0;
    ASSERT_TRUE(StepUntil([&] {
        const double position = Audio_SyncGroupTrackPosition(g);
        Frame();
        const int32_t state = AudioGroup_GetState(1);
        if (position < 2.5) {
            EXPECT_EQ(state, AGS_UNLOADING) << position;
            EXPECT_NE(Audio_GetSound(0)->compressedData, nullptr);
            ++framesWhileDecoding;
        }
        return state == AGS_UNLOADED;
    }));
    EXPECT_GT(framesWhileDecoding, 10);
    EXPECT_EQ(Audio_GetSound(0)->compressedData, nullptr);
    // The position is what has been heard: the decoding ran up to two mix buffers ahead of it.
    EXPECT_GT(Audio_SyncGroupTrackPosition(g), 2.5) << "the three-second track was decoded to its end";

    // Stopping the group lets an unload go at the next tick; a stopped track is never read again.
    // (A start while the ended group still drains its buffers is not taken: it is let run out first,
    // as the group's reload below takes a varying number of steps on the loader's thread.)
    ASSERT_TRUE(StepUntil([&] { return !Audio_SyncGroupIsPlaying(g); }));
    WriteProgramFile("audiogroup1.dat", gamedata::BuildAudioGroupFile({tone}));
    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    ASSERT_TRUE(StepUntil([&] {
        Frame();
        return AudioGroup_GetState(1) == AGS_LOADED;
    }));
    Audio_StartSyncGroup(g);
    ASSERT_TRUE(StepUntil([&] { return Audio_SyncGroupIsPlaying(g); }));
    ASSERT_TRUE(AudioGroup_UnloadGroup(1));
    for (int i = 0; i < 5; ++i) {
        Frame();
        Step();
    }
    EXPECT_EQ(AudioGroup_GetState(1), AGS_UNLOADING);
    Audio_StopSyncGroup(g);
    ASSERT_TRUE(StepUntil([&] {
        Frame();
        return AudioGroup_GetState(1) == AGS_UNLOADED;
    }));
    for (int i = 0; i < 20; ++i) Step();
    // Started again, the track finds no data any more: the group does not play.
    Audio_StartSyncGroup(g);
    for (int i = 0; i < 20; ++i) {
        Frame();
        Step();
    }
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
    Audio_DestroySyncGroup(g);
}

}  // namespace
