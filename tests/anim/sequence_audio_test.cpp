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
#include "anim/track_sampling.h"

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
    ASSERT_NE(Audio_GetVoice(voice), nullptr);
    EXPECT_EQ(Audio_GetVoice(voice)->loop, 0);  // playback mode 1 plays the sound once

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

// A sequence used by two keys of a sequence track gets an emitter per use (their paths differ):
// each use plays its sound on its own emitter; an audio key naming no sound (-1) and a sequence
// key naming no sequence get none.
TEST_F(SequenceAudio, EachUseOfANestedSequenceHasItsOwnEmitter) {
    CSequence* inner = SequenceTables_CreateSequence();
    inner->length = 10;
    inner->playbackSpeed = 1;
    inner->playbackSpeedType = 1;
    CSequenceBaseTrack* audio = SequenceTrack_Create(SEQ_TRACK_AUDIO);
    const int32_t sounds[2] = {0, -1};
    for (int32_t k = 0; k < 2; ++k) {
        audio->GetKeyframeStore()->AddKeyframe(static_cast<float>(k * 5), 5, false, false, nullptr);
        auto* key = new CAudioTrackKey();
        key->soundIndex = sounds[k];
        key->playbackMode = 1;
        audio->GetKeyframeStore()->keyframes[k]->SetChannelKey(0, key);
    }
    inner->AppendTrack(audio);
    CSequence* outer = SequenceTables_CreateSequence();
    outer->length = 30;
    outer->playbackSpeed = 1;
    outer->playbackSpeedType = 1;
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_SEQUENCE);
    const int32_t uses[3] = {inner->index, inner->index, -1};
    for (int32_t k = 0; k < 3; ++k) {
        track->GetKeyframeStore()->AddKeyframe(static_cast<float>(k * 10), 10, false, false, nullptr);
        auto* key = new CSequenceTrackKey();
        key->sequenceIndex = uses[k];
        track->GetKeyframeStore()->keyframes[k]->SetChannelKey(0, key);
    }
    outer->AppendTrack(track);
    CSequenceInstance* instance = SequenceInstances_Add();
    instance->sequenceIndex = outer->index;
    SequenceElement element;
    element.kind = ELEM_SEQUENCE;
    element.instanceId = instance->instanceIndex;
    element.sequence = outer->index;

    Sequence_UpdateElement(&element, false);
    ASSERT_EQ(instance->audio.size(), 2u);
    std::vector<int32_t> emitters;
    for (const auto& [path, entry] : instance->audio) {
        EXPECT_TRUE(Audio_EmitterExists(entry.emitter));
        EXPECT_EQ(entry.soundInstance == -1 || Audio_IsPlaying(entry.soundInstance), true);
        emitters.push_back(entry.emitter);
    }
    EXPECT_NE(emitters[0], emitters[1]);
    // Heads 1 and 11: the first use, then the second, plays on its own emitter.
    ASSERT_NE(instance->firstNode, nullptr);
    ASSERT_NE(instance->firstNode->firstChild, nullptr);
    const TrackEvalValues& v = instance->firstNode->firstChild->values;
    const int32_t first = v.emitterIndex;
    EXPECT_GE(v.soundIndex, 0);
    for (int32_t i = 0; i < 10; ++i) Sequence_UpdateElement(&element, false);
    EXPECT_EQ(instance->headPosition, 11.0f);
    EXPECT_GE(v.soundIndex, 0);
    EXPECT_TRUE(Audio_IsPlaying(v.soundIndex));
    EXPECT_NE(v.emitterIndex, first);
    EXPECT_TRUE(v.emitterIndex == emitters[0] || v.emitterIndex == emitters[1]);
    EXPECT_TRUE(first == emitters[0] || first == emitters[1]);
}

// Audio tracks of a playing sequence: pausing and playing the instance, the emitter's gain, pitch
// and place, where a sound starts into its key going either way, and a finished sequence's sounds.
class SequenceAudioPlay : public SequenceAudio {
protected:
    // A sequence of `length` frames played a frame a step in `mode`, with one audio track whose
    // key at 0 of `keyLength` frames plays sound 0 looping; parameter tracks of (name, value)
    // under the audio track.
    CSequence* OneSound(float length, int32_t mode, float keyLength,
                        std::vector<std::pair<const char*, float>> parameters = {}) {
        CSequence* s = SequenceTables_CreateSequence();
        s->length = length;
        s->loopMode = mode;
        s->playbackSpeed = 1;
        s->playbackSpeedType = 1;
        CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_AUDIO);
        track->GetKeyframeStore()->AddKeyframe(0, keyLength, false, false, nullptr);
        auto* key = new CAudioTrackKey();
        key->soundIndex = 0;
        key->playbackMode = 0;
        track->GetKeyframeStore()->keyframes[0]->SetChannelKey(0, key);
        for (const auto& [name, value] : parameters) {
            CSequenceBaseTrack* p = SequenceTrack_Create(SEQ_TRACK_REAL);
            p->name.Set(name);
            SequenceTrack_ResolveParameter(p);
            p->GetKeyframeStore()->AddKeyframe(0, 1, true, false, nullptr);
            auto* v = new CRealTrackKey();
            v->value = value;
            p->GetKeyframeStore()->keyframes[0]->SetChannelKey(0, v);
            track->AppendChild(p);
        }
        s->AppendTrack(track);
        return s;
    }
    SequenceElement ElementOf(CSequence* s, CSequenceInstance** made) {
        CSequenceInstance* instance = SequenceInstances_Add();
        instance->sequenceIndex = s->index;
        SequenceElement element;
        element.kind = ELEM_SEQUENCE;
        element.instanceId = instance->instanceIndex;
        element.sequence = s->index;
        *made = instance;
        return element;
    }
};

// Pausing an instance pauses the sounds it plays (a later update leaves them alone); playing it
// again resumes them where they were.
TEST_F(SequenceAudioPlay, PauseAndPlayPauseAndResumeTheInstancesSounds) {
    CSequenceInstance* instance = nullptr;
    SequenceElement element = ElementOf(OneSound(30, 1, 20), &instance);
    Sequence_UpdateElement(&element, false);
    const int32_t voice = instance->firstNode->values.soundIndex;
    ASSERT_GE(voice, 0);
    ASSERT_TRUE(Audio_IsPlaying(voice));
    EXPECT_FALSE(Audio_IsPaused(voice));
    SequenceInstance_Pause(instance);
    EXPECT_TRUE(Audio_IsPaused(voice));
    Sequence_UpdateElement(&element, false);
    EXPECT_TRUE(Audio_IsPaused(voice));
    EXPECT_EQ(instance->headPosition, 1.0f);
    SequenceInstance_Play(instance);
    EXPECT_FALSE(Audio_IsPaused(voice));
    EXPECT_TRUE(Audio_IsPlaying(voice));
    Sequence_UpdateElement(&element, false);
    EXPECT_EQ(instance->firstNode->values.soundIndex, voice);  // the same sound goes on
    EXPECT_EQ(instance->headPosition, 2.0f);
}

// The emitter of a playing key takes the gain of the instance, the node and the sequence
// multiplied, the node's pitch, and the place of the track in the room.
TEST_F(SequenceAudioPlay, TheEmitterTakesTheGainPitchAndPlaceOfTheTrack) {
    CSequence* s = OneSound(30, 1, 20, {{"gain", 0.5f}, {"pitch", 1.5f}, {"position", 4}});
    s->volume = 0.5f;
    CSequenceInstance* instance = nullptr;
    SequenceElement element = ElementOf(s, &instance);
    instance->volume = 0.25f;
    element.x = 7;
    element.y = 9;
    Sequence_UpdateElement(&element, false);
    ASSERT_EQ(instance->audio.size(), 1u);
    const int32_t emitter = instance->audio.begin()->second.emitter;
    ASSERT_GE(instance->firstNode->values.soundIndex, 0);
    EXPECT_EQ(instance->firstNode->values.emitterIndex, emitter);
    ASSERT_NE(Audio_GetVoice(instance->firstNode->values.soundIndex), nullptr);
    EXPECT_EQ(Audio_GetVoice(instance->firstNode->values.soundIndex)->loop, 1);  // playback mode 0 loops
    EXPECT_FLOAT_EQ(Audio_EmitterGetGain(emitter), 0.0625f);
    EXPECT_FLOAT_EQ(Audio_EmitterGetPitch(emitter), 1.5f);
    float at[3] = {-1, -1, -1};
    ASSERT_TRUE(Audio_EmitterGetPosition(emitter, at));
    EXPECT_EQ(std::vector<float>(at, at + 3), (std::vector<float>{11, 9, 0}));
}

// A sound started going forward starts that far into the key; when the head turns back it stops
// and starts again from as far before the key's end, both in seconds of the sequence's speed.
TEST_F(SequenceAudioPlay, ASoundStartsAsFarIntoItsKeyAsTheHeadAndRestartsWhenTheHeadTurns) {
    CSequenceInstance* instance = nullptr;
    SequenceElement element = ElementOf(OneSound(30, 1, 20), &instance);
    instance->speedScale = 4;
    instance->headPosition = 2;  // -> 6 on the first update
    Sequence_UpdateElement(&element, false);
    const int32_t forward = instance->firstNode->values.soundIndex;
    ASSERT_GE(forward, 0);
    EXPECT_FLOAT_EQ(Audio_GetTrackPosition(forward), 1.5f);  // 6 frames at 4 a second
    Sequence_UpdateElement(&element, false);  // 10: the same sound plays on
    EXPECT_EQ(instance->firstNode->values.soundIndex, forward);

    instance->headDirection = -1;
    Sequence_UpdateElement(&element, false);  // 10 -> 6, backward
    const int32_t backward = instance->firstNode->values.soundIndex;
    ASSERT_GE(backward, 0);
    EXPECT_NE(backward, forward);
    EXPECT_FALSE(Audio_IsPlaying(forward));
    EXPECT_TRUE(Audio_IsPlaying(backward));
    EXPECT_EQ(instance->audio.begin()->second.direction, -1);
    EXPECT_FLOAT_EQ(Audio_GetTrackPosition(backward), 3.25f);  // 0 + 20 - 1 - 6 = 13 frames at 4 a second
}

// A sequence played once stops its sounds on the step it finishes, even with the key still under
// the head; the finished instance starts none again.
TEST_F(SequenceAudioPlay, ASequenceThatFinishesStopsItsSounds) {
    CSequenceInstance* instance = nullptr;
    SequenceElement element = ElementOf(OneSound(30, 0, 30), &instance);
    instance->headPosition = 28;
    Sequence_UpdateElement(&element, false);  // 29
    const int32_t voice = instance->firstNode->values.soundIndex;
    ASSERT_GE(voice, 0);
    ASSERT_TRUE(Audio_IsPlaying(voice));
    Sequence_UpdateElement(&element, false);  // 30: finished
    EXPECT_TRUE(instance->finished);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_EQ(instance->audio.begin()->second.soundInstance, -1);
    Sequence_UpdateElement(&element, false);
    EXPECT_EQ(instance->audio.begin()->second.soundInstance, -1);
}

}  // namespace
