// A room for sequence tests: the layer and sequence built-ins registered, compiled code on, the
// debug console captured, a layer "Stage" in the live room (60 steps a second), and the element
// hooks of the sequence module installed; torn down after. `kCode` names the compiled events of
// the test program's objects, `kRooms` how many rooms the world has and `kSpeed` the playback
// speed a new sequence gets unless told otherwise. Also the builders the tests share: a track
// with one key, an instance track, a sprite-frames track, and the play of an instance track that
// hands back the instance it drives.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "anim/builtins_layer_sequence.h"
#include "anim/builtins_sequence.h"
#include "anim/sequence_model.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_view.h"
#include "assets/sprite.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/variables.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "world/builtins_layer.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/room.h"
#include "world/room_layers.h"

namespace testsupport {

// A track of the type with one keyframe (at `at`, `length` long) whose channel 0 holds the key.
inline CSequenceBaseTrack* TrackWithKey(int32_t type, CTrackKeyBase* key, float at, float length) {
    CSequenceBaseTrack* t = SequenceTrack_Create(type);
    t->GetKeyframeStore()->AddKeyframe(at, length, false, false, nullptr);
    t->GetKeyframeStore()->keyframes[0]->SetChannelKey(0, key);
    return t;
}

// An instance track that makes and drives an instance of the object, its one key from 0 on.
inline CSequenceBaseTrack* InstanceTrack(int32_t object, float length = 60) {
    auto* key = new CInstanceTrackKey();
    key->objectIndex = object;
    return TrackWithKey(SEQ_TRACK_INSTANCE, key, 0, length);
}

// A sprite-frames track whose key i shows image firstImage + i over its span (position, length).
inline CSequenceBaseTrack* SpriteFramesTrack(const std::vector<std::pair<float, float>>& spans, int32_t firstImage = 0) {
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_SPRITE_FRAMES);
    for (size_t i = 0; i < spans.size(); ++i) {
        track->GetKeyframeStore()->AddKeyframe(spans[i].first, spans[i].second, false, false, nullptr);
        auto* key = new CSpriteFramesTrackKey();
        key->imageIndex = firstImage + static_cast<int32_t>(i);
        track->GetKeyframeStore()->keyframes[i]->SetChannelKey(0, key);
    }
    return track;
}
// The same with `frames` keys a frame long each, key i at i.
inline CSequenceBaseTrack* SpriteFramesTrack(int32_t frames, int32_t firstImage = 0) {
    std::vector<std::pair<float, float>> spans;
    for (int32_t i = 0; i < frames; ++i) spans.push_back({static_cast<float>(i), 1.0f});
    return SpriteFramesTrack(spans, firstImage);
}

template <const auto& kCode, int32_t kRooms = 1, int kSpeed = 60>
class SequenceRoomFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Layer_ResetCounters();
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        Function_Clear();
        Layer_RegisterBuiltins();
        LayerSequence_RegisterBuiltins();
        SequenceResource_Register();
        savedConsole = g_DebugConsole;
        g_DebugConsole = &console;
        g_LayerTargetRoom = -1;
        SequenceScriptViews_Install();
        Layer_SequenceHooks().build = Sequence_BuildElement;
        Layer_SequenceHooks().teardown = Sequence_TeardownElement;
        live.room->speed = 60;
        state = &live.room->layers;
        layer = Layer_Create(state, 0, "Stage");
    }
    void TearDown() override {
        Layer_FreeRoomLayers(state);
        SequenceInstances_Clear();
        SequenceTables_ClearSequences();
        Layer_SequenceHooks() = LayerSequenceHooks{};
        g_DebugConsole = savedConsole;
        g_CompiledCodeMode = savedCompiled;
        Sprite_Free();
        Function_Clear();
    }
    CSequence* NewSequence(float length, int32_t mode, float speed = kSpeed, int32_t speedType = 0) {
        CSequence* s = SequenceTables_CreateSequence();
        s->length = length;
        s->loopMode = mode;
        s->playbackSpeed = speed;
        s->playbackSpeedType = speedType;
        return s;
    }
    RValue Call(const char* name, std::vector<RValue> args = {}) { return CallBuiltin(name, std::move(args)); }
    static RValue S(const char* text) { return Str(text); }
    // A sequence element on the named layer at (0, 0); its id.
    int32_t Create(CSequence* s, const char* layerName = "stage") {
        return static_cast<int32_t>(static_cast<double>(
            Call("layer_sequence_create", {S(layerName), RValue(0.0), RValue(0.0), RValue(s->index)})));
    }
    CSequenceInstance* InstanceOf(int32_t element) {
        RValue v = Call("layer_sequence_get_instance", {RValue(element)});
        return v.Kind() == KIND_OBJECT ? static_cast<CSequenceInstance*>(v.obj) : nullptr;
    }
    // What a play of a sequence with an instance track made: its element, the sequence instance
    // and the one instance the track drives (null, with a failure, when there is not one).
    struct Played {
        int32_t element = -1;
        CSequenceInstance* instance = nullptr;
        CInstance* driven = nullptr;
    };
    // Creates an element of `s`, runs `steer(element)` on it, and updates the room once.
    template <class Steer>
    Played PlayInstanceTrack(CSequence* s, Steer&& steer) {
        Played p;
        p.element = Create(s);
        p.instance = InstanceOf(p.element);
        EXPECT_NE(p.instance, nullptr);
        if (!p.instance) return p;
        steer(p.element);
        Sequence_UpdateRoom(live.room);
        EXPECT_EQ(p.instance->bindings.size(), 1u);
        if (p.instance->bindings.size() != 1) return p;
        p.driven = CInstance_FindById(p.instance->bindings.begin()->second.instanceId);
        EXPECT_NE(p.driven, nullptr);
        return p;
    }
    Played PlayInstanceTrack(CSequence* s) {
        return PlayInstanceTrack(s, [](int32_t) {});
    }

    VariableTablesScope tables;
    LiveRoom live{kCode, kRooms, 0};
    CaptureConsole console;
    tagIConsole* savedConsole = nullptr;
    bool savedCompiled = true;
    RoomLayerState* state = nullptr;
    RoomLayer* layer = nullptr;
};

}  // namespace testsupport
