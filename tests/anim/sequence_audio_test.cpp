// Audio tracks on the null output device: each channel gets an emitter at the first update, its
// sound plays while its key is under the head and stops when the head leaves it or the sequence
// finishes, a key naming no sound is skipped, and the element's end frees the emitters.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "anim/sequence_model.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_tables.h"
#include "world/room_layers.h"
#include "audio/al.h"
#include "audio/audio_bus.h"
#include "audio/audio_core.h"
#include "audio/audio_test_support.h"
#include "gamedata/gamedata_view.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "tools/gamedata/audio_chunks.h"
#include "runtime/timing.h"

namespace {

class SequenceAudio : public ::testing::Test {
protected:
    void SetUp() override {
        savedDebug = g_DebugConsole;
        g_DebugConsole = &log;
        wasEnabled = GC_IsEnabled();
        GC_SetEnabled(false);
        audiotest::g_clock = 1000000;
        Timer_SetSource(audiotest::ReadClock);
        alcSetOutputOpener(audiotest::OpenHandOutput);
        Audio_SetEnabled(true);
        Audio_SetNoAudioOption(false);
        std::vector<std::optional<gamedata::SoundDef>> sounds = {gamedata::SoundDef{.name = "snd_tone", .audoIndex = 0}};
        std::vector<int16_t> samples(48000 * 4, 1000);
        std::vector<std::vector<uint8_t>> audo = {gamedata::MakeWave(1, 16, 48000, gamedata::PcmBytes(samples))};
        gamedata::GameDataWriter writer;
        gamedata::AddAudioChunks(writer, {}, sounds, audo);
        std::string why;
        auto built = writer.Build(&why);
        ASSERT_TRUE(built) << why;
        image = std::move(*built);
        GameDataView view(image.bytes.data(), image.bytes.size());
        for (const gamedata::ChunkInfo& c : image.chunks) {
            GameDataChunk chunk;
            chunk.offset = c.offset;
            chunk.payloadOffset = c.payloadOffset;
            chunk.size = c.size;
            if (c.tag == "SOND") {
                ASSERT_TRUE(Audio_Load(view, chunk));
            }
            if (c.tag == "AUDO") {
                ASSERT_TRUE(Audio_WAVs(view, chunk));
            }
        }
        Audio_Init();
        Audio_PrepareSounds();
    }
    void TearDown() override {
        SequenceInstances_Clear();
        SequenceTables_ClearSequences();
        VXObjectBase* main = g_AudioBusManager ? g_AudioBusManager->mainBus : nullptr;
        Audio_Shutdown();
        if (main) VXObjectBase::Free(main, false);
        alcSetOutputOpener(nullptr);
        Timer_SetSource(nullptr);
        audiotest::g_events.clear();  // what the voices posted
        GC_SetEnabled(wasEnabled);
        g_DebugConsole = savedDebug;
    }

    testsupport::VariableTablesScope tables;
    testsupport::CaptureConsole log;
    tagIConsole* savedDebug = nullptr;
    bool wasEnabled = true;
    gamedata::GameDataImage image;
};

TEST_F(SequenceAudio, KeysPlayTheirSoundsOnEmittersWhileTheHeadIsOverThem) {
    CSequence* s = SequenceTables_CreateSequence();
    s->length = 30;
    s->playbackSpeed = 1;
    s->playbackSpeedType = 1;  // a frame a step
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_AUDIO);
    const int32_t sounds[2] = {0, 99};  // 99 names no sound
    for (int32_t k = 0; k < 2; ++k) {
        track->GetKeyframeStore()->AddKeyframe(static_cast<float>(k * 20), 10, false, false, nullptr);
        auto* key = new CAudioTrackKey();
        key->soundIndex = sounds[k];
        key->playbackMode = 1;
        track->GetKeyframeStore()->keyframes[k]->SetChannelKey(0, key);
    }
    s->AppendTrack(track);
    CSequenceInstance* instance = SequenceInstances_Add();
    instance->sequenceIndex = s->index;
    SequenceElement element;
    element.kind = ELEM_SEQUENCE;
    element.instanceId = instance->instanceIndex;
    element.sequence = s->index;

    Sequence_UpdateElement(&element, false);
    ASSERT_EQ(instance->audio.size(), 2u);  // an emitter per channel, the missing sound's too
    std::vector<int32_t> emitters;
    for (const auto& [path, entry] : instance->audio) {
        EXPECT_TRUE(Audio_EmitterExists(entry.emitter));
        emitters.push_back(entry.emitter);
    }
    ASSERT_NE(instance->firstNode, nullptr);
    const int32_t voice = instance->firstNode->values.soundIndex;
    EXPECT_GE(voice, 0);
    EXPECT_TRUE(Audio_IsPlaying(voice));
    EXPECT_EQ(instance->firstNode->values.emitterIndex >= 0, true);

    for (int32_t i = 0; i < 12; ++i) Sequence_UpdateElement(&element, false);  // past the first key
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_EQ(instance->firstNode->values.soundIndex, -1);
    for (int32_t i = 0; i < 10; ++i) Sequence_UpdateElement(&element, false);  // over the missing sound
    EXPECT_EQ(instance->firstNode->values.soundIndex, -1);

    // A script frees one emitter; the end of the instance stops the rest and frees what is left.
    Audio_FreeEmitter(emitters[0]);
    SequenceInstances_Destroy(instance);
    for (int32_t e : emitters) EXPECT_FALSE(Audio_EmitterExists(e));
}

// A key whose emitter a script frees while its sound plays stops reporting that sound: the sound
// cannot start again without the emitter.
TEST_F(SequenceAudio, AKeyWhoseEmitterWasFreedReportsNoSound) {
    CSequence* s = SequenceTables_CreateSequence();
    s->length = 30;
    s->playbackSpeed = 1;
    s->playbackSpeedType = 1;
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_AUDIO);
    track->GetKeyframeStore()->AddKeyframe(0, 20, false, false, nullptr);
    auto* key = new CAudioTrackKey();
    key->soundIndex = 0;
    key->playbackMode = 1;
    track->GetKeyframeStore()->keyframes[0]->SetChannelKey(0, key);
    s->AppendTrack(track);
    CSequenceInstance* instance = SequenceInstances_Add();
    instance->sequenceIndex = s->index;
    SequenceElement element;
    element.kind = ELEM_SEQUENCE;
    element.instanceId = instance->instanceIndex;
    element.sequence = s->index;

    Sequence_UpdateElement(&element, false);
    ASSERT_EQ(instance->audio.size(), 1u);
    const int32_t voice = instance->firstNode->values.soundIndex;
    ASSERT_TRUE(Audio_IsPlaying(voice));
    Audio_FreeEmitter(instance->audio.begin()->second.emitter);
    Sequence_UpdateElement(&element, false);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_EQ(instance->firstNode->values.soundIndex, -1);
    EXPECT_EQ(instance->audio.begin()->second.soundInstance, -1);
}

}  // namespace
