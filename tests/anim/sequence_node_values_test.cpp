// What one update of a playing sequence leaves in its evaluation nodes: each parameter kind in
// the value it drives, the node's placement with rotation and origin, how a child node takes
// or combines its parent's colours, gain, pitch, falloff, image speed and index, creation-only
// tracks, and what an instance track passes on to the instance it drives (tint, alpha, image
// speed and index); also moment events, a sprite's own frame sequence under a graphic track and
// a sprite whose image index a script moved.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "anim/builtins_layer_sequence.h"
#include "anim/builtins_sequence.h"
#include "anim/keyframe_search.h"
#include "anim/sequence_draw.h"
#include "anim/sequence_model.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_view.h"
#include "anim/sprite_animation.h"
#include "anim/track_sampling.h"
#include "assets/sprite.h"
#include "data/ds_map.h"
#include "render/graphics.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/method.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "support/sequence_room.h"
#include "world/builtins_layer.h"
#include "world/commands.h"
#include "world/game_speed.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"

namespace {
std::vector<std::string> g_heard;  // "type:message:element" of each broadcast
int32_t g_ends = 0;
std::vector<VXObjectBase*> g_momentSelves;
void F_Moment(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) { g_momentSelves.push_back(self); }
std::vector<std::string> g_called;  // the member each event method below was found under
template <int N>
void F_Member(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    static const char* const kNames[] = {"event_create",     "event_destroy",  "event_clean_up",
                                         "event_step",       "event_step_begin", "event_step_end",
                                         "event_async_system", "event_broadcast_message"};
    g_called.push_back(kNames[N]);
}
}  // namespace

ZSC_EVENT(sn_listener, Other, 76) {
    std::string text = "<no map>";
    if (CDS_Map* map = DsMap_Get(g_EventDataMap)) {
        auto field = [&](const char* name) -> std::string {
            RValue key;
            RValue_SetString(&key, name);
            const DsMapEntry* e = map->Find(key);
            if (!e) return "?";
            if (e->value.Kind() == KIND_STRING) return e->value.AsCStringOrEmpty();
            return std::to_string(static_cast<int>(static_cast<double>(e->value)));
        };
        text = field("event_type") + ":" + field("message") + ":" + field("element_id");
    }
    g_heard.push_back(text);
}
ZSC_EVENT(sn_listener, Other, 7) { ++g_ends; }

namespace {

using testsupport::CallBuiltin;
using testsupport::InstanceTrack;
using testsupport::SpriteFramesTrack;
using testsupport::TrackWithKey;

const char* const kCode[] = {"zsc_Object_sn_listener_Other_76", "zsc_Object_sn_listener_Other_7"};

class SequenceNodeValues : public testsupport::SequenceRoomFixture<kCode> {
protected:
    void SetUp() override {
        SequenceRoomFixture::SetUp();
        g_heard.clear();
        g_ends = 0;
    }
    // A real parameter track under `parent`: keys of (position, channel 0, channel 1), each held
    // (stretched) to the next.
    struct RealKey {
        float at, x, y;
    };
    static CSequenceBaseTrack* Real(CSequenceBaseTrack* parent, const char* name, std::vector<RealKey> keys,
                                    bool creation = false) {
        CSequenceBaseTrack* t = SequenceTrack_Create(SEQ_TRACK_REAL);
        t->name.Set(name);
        SequenceTrack_ResolveParameter(t);
        t->creationFlag = creation ? 1 : 0;
        static_cast<CSequenceParameterTrack*>(t)->interpolation = 0;
        CKeyFrameStore* store = t->GetKeyframeStore();
        for (const RealKey& k : keys) {
            store->AddKeyframe(k.at, 1, true, false, nullptr);
            auto* kx = new CRealTrackKey();
            kx->value = k.x;
            auto* ky = new CRealTrackKey();
            ky->value = k.y;
            store->keyframes[store->count - 1]->SetChannelKey(0, kx);
            store->keyframes[store->count - 1]->SetChannelKey(1, ky);
        }
        parent->AppendChild(t);
        return t;
    }
    static CSequenceBaseTrack* Real(CSequenceBaseTrack* parent, const char* name, float x, float y = 0,
                                    bool creation = false) {
        return Real(parent, name, std::vector<RealKey>{{0, x, y}}, creation);
    }
    // A colour parameter track under `parent` holding one 0xAABBGGRR colour (none: no keys).
    static CSequenceBaseTrack* Colour(CSequenceBaseTrack* parent, const char* name, std::vector<uint32_t> colours) {
        CSequenceBaseTrack* t = SequenceTrack_Create(SEQ_TRACK_COLOR);
        t->name.Set(name);
        SequenceTrack_ResolveParameter(t);
        CKeyFrameStore* store = t->GetKeyframeStore();
        for (uint32_t c : colours) {
            store->AddKeyframe(static_cast<float>(store->count * 10), 1, true, false, nullptr);
            auto* key = new CColorTrackKey();
            key->colour = c;
            store->keyframes[store->count - 1]->SetChannelKey(0, key);
        }
        parent->AppendChild(t);
        return t;
    }
    // One group track of a looping sequence, built by `fill`, played one update; its node.
    template <typename Fill>
    TrackEvalNode* PlayGroup(Fill&& fill, CSequenceInstance** out = nullptr) {
        CSequence* s = NewSequence(60, 1);
        CSequenceBaseTrack* group = SequenceTrack_Create(SEQ_TRACK_GROUP);
        fill(group);
        s->AppendTrack(group);
        CSequenceInstance* instance = InstanceOf(Create(s));
        EXPECT_NE(instance, nullptr);
        if (!instance) return nullptr;
        Sequence_UpdateRoom(live.room);
        if (out) *out = instance;
        return instance->firstNode;
    }
};


// Each parameter kind lands in its own value, channel 0 and channel 1 in that order; the mask
// bit of its kind is set, and only image speed and image index mark the node's overrides.
TEST_F(SequenceNodeValues, EachParameterKindDrivesItsOwnValue) {
    struct Case {
        const char* name;
        float x, y;
        std::vector<float> want;  // gain pitch falloff rotation posx posy scalex scaley imageindex imagespeed
                                  // frameX frameY characters lines paragraphs
        uint8_t overrides;
    };
    const std::vector<float> d = {1, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0};
    auto with = [&](std::initializer_list<std::pair<int, float>> changes) {
        std::vector<float> v = d;
        for (auto [i, value] : changes) v[i] = value;
        return v;
    };
    const Case cases[] = {
        {"gain", 0.25f, 9, with({{0, 0.25f}}), 0},
        {"pitch", 1.5f, 9, with({{1, 1.5f}}), 0},
        {"falloff", 0.75f, 9, with({{2, 0.75f}}), 0},
        {"rotation", 30, 9, with({{3, 30}}), 0},
        {"image_angle", 45, 9, with({{3, 45}}), 0},
        {"position", 3, 4, with({{4, 3}, {5, 4}}), 0},
        {"scale", 2, 5, with({{6, 2}, {7, 5}}), 0},
        {"image_index", 2.5f, 9, with({{8, 2.5f}}), 8},
        {"image_speed", 0.5f, 9, with({{9, 0.5f}}), 4},
        {"frame_size", 64, 32, with({{10, 64}, {11, 32}}), 0},
        {"characterSpacing", 1.5f, 9, with({{12, 1.5f}}), 0},
        {"line_spacing", 2.5f, 9, with({{13, 2.5f}}), 0},
        {"paragraph_spacing", 3.5f, 9, with({{14, 3.5f}}), 0},
        {"mask", 7, 7, d, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t id = -1;
        TrackEvalNode* node = PlayGroup([&](CSequenceBaseTrack* g) { id = Real(g, c.name, c.x, c.y)->parameterId; });
        ASSERT_NE(node, nullptr);
        const TrackEvalValues& v = node->values;
        const std::vector<float> got = {v.gain,       v.pitch,  v.falloff,    v.rotation,   v.posx,
                                        v.posy,       v.scalex, v.scaley,     v.imageIndex, v.imageSpeed,
                                        v.frameSizeX, v.frameSizeY, v.characterSpacing, v.lineSpacing,
                                        v.paragraphSpacing};
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(v.overrides, c.overrides);
        EXPECT_EQ(v.appliedMask, 1u << id);
    }

    // A track of no known kind only marks its bit, up to the mask's last; one past it does nothing.
    for (int32_t id : {31, 32, -1}) {
        SCOPED_TRACE(id);
        TrackEvalNode* node = PlayGroup([&](CSequenceBaseTrack* g) { Real(g, "gain", 0.5f)->parameterId = id; });
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->values.appliedMask, id == 31 ? 1u << 31 : 0u);
        EXPECT_EQ(node->values.gain, 1.0f);
    }

    // Origin: moves the node's own placement back by it (its matrix), and is reset each time.
    TrackEvalNode* node = PlayGroup([&](CSequenceBaseTrack* g) { Real(g, "origin", 6, 8); });
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->values.xorigin, 6.0f);
    EXPECT_EQ(node->values.yorigin, 8.0f);
    EXPECT_EQ(node->values.matrix[12], -6.0f);
    EXPECT_EQ(node->values.matrix[13], -8.0f);
}

// Colour parameters take a key's 0xAABBGGRR colour apart into r, g, b, a; a colour track with
// nothing to give resets its value (multiply to white, add to nothing) on every evaluation,
// rather than keeping what the last one combined with the parent.
TEST_F(SequenceNodeValues, ColourParametersSplitTheKeysColourAndAnEmptyTrackResetsTheValue) {
    TrackEvalNode* node = PlayGroup([&](CSequenceBaseTrack* g) {
        Colour(g, "blend_multiply", {0x336699CCu});
        Colour(g, "blend_add", {0xFF000033u});
    });
    ASSERT_NE(node, nullptr);
    const TrackEvalValues& v = node->values;
    EXPECT_EQ(std::vector<float>(v.colorMultiply, v.colorMultiply + 4),
              (std::vector<float>{0xCC / 255.0f, 0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f}));
    EXPECT_EQ(std::vector<float>(v.colorAdd, v.colorAdd + 4), (std::vector<float>{0x33 / 255.0f, 0, 0, 1}));
    EXPECT_EQ(v.appliedMask, (1u << 9) | (1u << 10));

    CSequenceInstance* instance = nullptr;
    TrackEvalNode* parent = PlayGroup(
        [&](CSequenceBaseTrack* g) {
            Colour(g, "image_blend", {0x80808080u});
            Colour(g, "blend_add", {0x40404040u});
            CSequenceBaseTrack* child = SequenceTrack_Create(SEQ_TRACK_GROUP);
            Colour(child, "blend_multiply", {});
            Colour(child, "blend_add", {});
            g->AppendChild(child);
        },
        &instance);
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(parent->firstChild, nullptr);
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const TrackEvalValues& c = parent->firstChild->values;
        EXPECT_EQ(std::vector<float>(c.colorMultiply, c.colorMultiply + 4),
                  std::vector<float>(4, 0x80 / 255.0f));
        EXPECT_EQ(std::vector<float>(c.colorAdd, c.colorAdd + 4), std::vector<float>(4, 0x40 / 255.0f));
        Sequence_UpdateRoom(live.room);
    }
}

// A node's matrix is T(-origin) . S(scale) . Rz(rotation) . T(position) in row vectors; the
// element's own angle, scale and place are applied the same way under it.
TEST_F(SequenceNodeValues, ThePlacementRotatesAndScalesAboutTheOriginBeforeMoving) {
    TrackEvalNode* node = PlayGroup([&](CSequenceBaseTrack* g) {
        Real(g, "rotation", 90);
        Real(g, "scale", 2, 3);
        Real(g, "origin", 1, 2);
        Real(g, "position", 10, 20);
    });
    ASSERT_NE(node, nullptr);
    // Row 0 = sx (cos, -sin) = (0, -2); row 1 = sy (sin, cos) = (3, 0).
    const float* m = node->values.matrix;
    const float want[16] = {0, -2, 0, 0, 3, 0, 0, 0, 0, 0, 1, 0, 10 - 1 * 0 - 2 * 3, 20 + 1 * 2 - 2 * 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], want[i], 1e-5f) << i;

    // The element at (100, 50) turned 90 and scaled 2 moves an instance track's instance there.
    const int32_t object = Object_Add();
    CreateObjectLists();
    CSequence* s = NewSequence(60, 1);
    CSequenceBaseTrack* track = InstanceTrack(object);
    Real(track, "position", 5, 0);
    s->AppendTrack(track);
    const auto [elementId, instance, made] = PlayInstanceTrack(s, [&](int32_t element) {
        Call("layer_sequence_x", {RValue(element), RValue(100.0)});
        Call("layer_sequence_y", {RValue(element), RValue(50.0)});
        Call("layer_sequence_angle", {RValue(element), RValue(90.0)});
        Call("layer_sequence_xscale", {RValue(element), RValue(2.0)});
        Call("layer_sequence_yscale", {RValue(element), RValue(2.0)});
    });
    ASSERT_NE(made, nullptr);
    // (5, 0) scaled 2 is (10, 0), turned 90 (row vectors) is (0, -10), moved to (100, 40).
    EXPECT_NEAR(made->x, 100.0f, 1e-4f);
    EXPECT_NEAR(made->y, 40.0f, 1e-4f);
    EXPECT_NEAR(made->imageAngle, 90.0f, 1e-3f);
    EXPECT_NEAR(made->imageXScale, 2.0f, 1e-5f);
    EXPECT_NEAR(made->imageYScale, 2.0f, 1e-5f);
}

// A child node takes the value of a kind only its parent set, and combines the kinds both set:
// colours and gain, pitch, falloff and image speed multiply, colour add and image index add.
TEST_F(SequenceNodeValues, AChildTakesWhatOnlyItsParentSetsAndCombinesWhatBothSet) {
    struct Case {
        const char* name;
        bool parentSets, childSets;
        float want;  // the child's value (channel 0; colours: red)
    };
    const Case cases[] = {
        {"gain", true, false, 0.5f},          {"gain", true, true, 0.25f},      {"gain", false, true, 0.5f},
        {"pitch", true, false, 0.5f},         {"pitch", true, true, 0.25f},
        {"falloff", true, false, 0.5f},       {"falloff", true, true, 0.25f},   {"falloff", false, true, 0.0f},
        {"image_speed", true, false, 0.5f},   {"image_speed", true, true, 0.25f},
        {"image_index", true, false, 0.5f},   {"image_index", true, true, 1.0f},
        {"blend_multiply", true, false, 0x80 / 255.0f},
        {"blend_multiply", true, true, (0x80 / 255.0f) * (0x80 / 255.0f)},
        {"blend_add", true, false, 0x80 / 255.0f},
        {"blend_add", true, true, 2 * (0x80 / 255.0f)},
        {"blend_add", false, true, 0x80 / 255.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.parentSets ? " parent" : "") + (c.childSets ? " child" : ""));
        const bool colour = std::string(c.name).rfind("blend", 0) == 0;
        auto set = [&](CSequenceBaseTrack* t) {
            if (colour)
                Colour(t, c.name, {0x80808080u});
            else
                Real(t, c.name, 0.5f);
        };
        TrackEvalNode* parent = PlayGroup([&](CSequenceBaseTrack* g) {
            if (c.parentSets) set(g);
            CSequenceBaseTrack* child = SequenceTrack_Create(SEQ_TRACK_GROUP);
            if (c.childSets) set(child);
            g->AppendChild(child);
        });
        ASSERT_NE(parent, nullptr);
        ASSERT_NE(parent->firstChild, nullptr);
        const TrackEvalValues& v = parent->firstChild->values;
        const float got = c.name == std::string("gain")             ? v.gain
                          : c.name == std::string("pitch")          ? v.pitch
                          : c.name == std::string("falloff")        ? v.falloff
                          : c.name == std::string("image_speed")    ? v.imageSpeed
                          : c.name == std::string("image_index")    ? v.imageIndex
                          : c.name == std::string("blend_multiply") ? v.colorMultiply[0]
                                                                    : v.colorAdd[0];
        EXPECT_FLOAT_EQ(got, c.want);
        // The child's applied mask holds its parent's kinds too.
        EXPECT_EQ(v.appliedMask, parent->values.appliedMask | (c.childSets ? parent->firstChild->values.appliedMask : 0));
        if (c.parentSets) {
            EXPECT_NE(v.appliedMask & parent->values.appliedMask, 0u);
        }
    }
}

// A parent's origin moves its children's placement unless the parent track's traits say its
// children stand on their own.
TEST_F(SequenceNodeValues, AParentsOriginMovesItsChildrenUnlessItsTraitsSayOtherwise) {
    for (int32_t traits : {0, 1}) {
        SCOPED_TRACE(traits);
        TrackEvalNode* parent = PlayGroup([&](CSequenceBaseTrack* g) {
            g->traits = traits;
            Real(g, "origin", 10, 5);
            CSequenceBaseTrack* child = SequenceTrack_Create(SEQ_TRACK_GROUP);
            Real(child, "position", 1, 2);
            g->AppendChild(child);
        });
        ASSERT_NE(parent, nullptr);
        ASSERT_NE(parent->firstChild, nullptr);
        const float* m = parent->firstChild->values.matrix;
        EXPECT_EQ(m[12], traits ? 1.0f : 11.0f);
        EXPECT_EQ(m[13], traits ? 2.0f : 7.0f);
        // The world matrix of the child: its own under its parent's (which is moved back by the origin).
        EXPECT_EQ(parent->firstChild->worldMatrix[12], traits ? -9.0f : 1.0f);
        EXPECT_EQ(parent->firstChild->worldMatrix[13], traits ? -3.0f : 2.0f);
    }
}

// A creation-only track gives its value on the first evaluation and is then silent while the
// head moves; a plain track of the same kind after it clears its claim, so that it applies
// again on the next evaluation, and a plain track before it wins.
TEST_F(SequenceNodeValues, CreationOnlyTracksApplyOnceUntilAPlainTrackOfTheirKindClearsThem) {
    // The first update moves the head to 1, the next ones to 2 and 3.
    const std::vector<RealKey> low = {{0, 0.5f, 0}, {1, 0.25f, 0}, {2, 0.125f, 0}, {3, 0.0625f, 0}};
    const std::vector<RealKey> high = {{0, 0.75f, 0}, {1, 0.875f, 0}, {2, 0.9375f, 0}, {3, 0.96875f, 0}};
    TrackEvalNode* node = PlayGroup([&](CSequenceBaseTrack* g) { Real(g, "gain", low, true); });
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->values.gain, 0.25f);
    EXPECT_EQ(node->values.appliedMask, 1u << 5);
    EXPECT_EQ(node->values.creationMask, 1u << 5);
    Sequence_UpdateRoom(live.room);  // head 2
    EXPECT_EQ(node->values.gain, 0.25f);
    EXPECT_EQ(node->values.appliedMask, 0u);
    EXPECT_EQ(node->values.creationMask, 1u << 5);

    // Plain after creation-only: both apply each time, the plain one last.
    node = PlayGroup([&](CSequenceBaseTrack* g) {
        Real(g, "gain", low, true);
        Real(g, "gain", high, false);
    });
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->values.gain, 0.875f);
    EXPECT_EQ(node->values.creationMask, 0u);
    Sequence_UpdateRoom(live.room);
    EXPECT_EQ(node->values.gain, 0.9375f);

    // Plain before creation-only: the creation-only one is skipped (its kind is applied already).
    node = PlayGroup([&](CSequenceBaseTrack* g) {
        Real(g, "gain", high, false);
        Real(g, "gain", low, true);
    });
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->values.gain, 0.875f);
    EXPECT_EQ(node->values.creationMask, 0u);
    Sequence_UpdateRoom(live.room);
    EXPECT_EQ(node->values.gain, 0.9375f);

    // Two creation-only tracks of a kind: the first gives the value, once.
    node = PlayGroup([&](CSequenceBaseTrack* g) {
        Real(g, "gain", low, true);
        Real(g, "gain", high, true);
    });
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->values.gain, 0.25f);
    Sequence_UpdateRoom(live.room);
    EXPECT_EQ(node->values.gain, 0.25f);

    // Below a parent that applied the kind itself, a creation-only track is not let off: it
    // applies on every evaluation, and so does one below it in turn.
    node = PlayGroup([&](CSequenceBaseTrack* g) {
        Real(g, "gain", high, false);
        CSequenceBaseTrack* child = SequenceTrack_Create(SEQ_TRACK_GROUP);
        Real(child, "gain", 0.5f, 0, true);
        CSequenceBaseTrack* grandchild = SequenceTrack_Create(SEQ_TRACK_GROUP);
        Real(grandchild, "gain", low, true);
        child->AppendChild(grandchild);
        g->AppendChild(child);
    });
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->firstChild, nullptr);
    ASSERT_NE(node->firstChild->firstChild, nullptr);
    EXPECT_EQ(node->firstChild->values.gain, 0.875f * 0.5f);
    EXPECT_EQ(node->firstChild->firstChild->values.gain, 0.875f * 0.5f * 0.25f);
    Sequence_UpdateRoom(live.room);  // head 2
    EXPECT_EQ(node->firstChild->values.gain, 0.9375f * 0.5f);
    EXPECT_EQ(node->firstChild->firstChild->values.gain, 0.9375f * 0.5f * 0.125f);

    // A disabled parameter track gives nothing.
    node = PlayGroup([&](CSequenceBaseTrack* g) { Real(g, "gain", 0.5f)->SetTag(new TagDisable()); });
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->values.gain, 1.0f);
    EXPECT_EQ(node->values.appliedMask, 0u);
}

// What an instance track's node passes on to its instance: a tint and alpha from its blend
// multiplied by the element's colour and alpha, and its image speed and index.
TEST_F(SequenceNodeValues, AnInstanceTrackTintsItsInstanceAndSetsItsImageSpeedAndIndex) {
    const int32_t object = Object_Add();
    CreateObjectLists();
    struct Case {
        uint32_t blend;        // 0: no blend track
        double colour, alpha;  // the element's
        uint32_t wantBlend;
        float wantAlpha;
    };
    const Case cases[] = {
        {0x80FF8040u, 0xFFFFFF, 1, 0xFF8040, 0x80 / 255.0f},
        {0, 0x0080FF, 1, 0x0080FF, 1},
        {0, 0xFFFFFF, 0.5, 0xFFFFFF, 0.5f},
        {0xFFFFFFFFu, 0x8080FF, 0.5, 0x8080FF, 0.5f},
        {0xFF808080u, 0x8080FF, 1, 0x404080, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        CSequence* s = NewSequence(60, 1);
        CSequenceBaseTrack* track = InstanceTrack(object);
        if (c.blend) Colour(track, "image_blend", {c.blend});
        s->AppendTrack(track);
        const auto [elementId, instance, made] = PlayInstanceTrack(s, [&](int32_t id) {
            auto* element = static_cast<SequenceElement*>(Layer_FindElementById(state, id));
            ASSERT_NE(element, nullptr);
            element->colour = static_cast<uint32_t>(c.colour);
            element->alpha = static_cast<float>(c.alpha);
        });
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->imageBlend, c.wantBlend);
        EXPECT_FLOAT_EQ(made->imageAlpha, c.wantAlpha);
        Call("layer_sequence_destroy", {RValue(elementId)});
    }

    // Untinted, the instance keeps its own blend; image speed and index come from the node.
    CSequence* s = NewSequence(60, 1);
    CSequenceBaseTrack* track = InstanceTrack(object);
    Real(track, "image_speed", 0.25f);
    Real(track, "image_index", 3);
    s->AppendTrack(track);
    const auto [element, instance, made] = PlayInstanceTrack(s);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->imageBlend, 0xFFFFFFu);
    EXPECT_EQ(made->imageAlpha, 1.0f);
    EXPECT_EQ(made->imageSpeed, 0.25f);
    EXPECT_EQ(made->imageIndex, 3.0f);
    EXPECT_EQ(instance->firstNode->values.instanceId, made->id);

    // Either alone sets only its own.
    for (const char* name : {"image_speed", "image_index"}) {
        SCOPED_TRACE(name);
        CSequence* q = NewSequence(60, 1);
        CSequenceBaseTrack* t = InstanceTrack(object);
        Real(t, name, 2);
        q->AppendTrack(t);
        const auto [element, i, driven] = PlayInstanceTrack(q);
        ASSERT_NE(driven, nullptr);
        const bool speed = name == std::string("image_speed");
        EXPECT_EQ(driven->imageSpeed, speed ? 2.0f : 1.0f);
        EXPECT_EQ(driven->imageIndex, speed ? 0.0f : 2.0f);
    }
}

// An instance track driving an instance at an image speed shows, when the instance's sprite has
// frames that are a sequence, the frame of the keyframe under the integrated image position on
// that sequence (at the rate of the two speeds, folded by its loop mode; -1 where no keyframe
// is); an image index given as well wins, and a plain sprite's index is left to the instance.
TEST_F(SequenceNodeValues, AnInstanceTracksImageSpeedWalksItsInstancesSpriteFrames) {
    const int32_t object = Object_Add();
    CreateObjectLists();
    CSequence* frames = NewSequence(4, 1, 30);  // looping, half the speed of the sequence showing it
    CSequenceBaseTrack* frameTrack = SpriteFramesTrack(3, 10);  // nothing from 3 to 4
    frames->AppendTrack(frameTrack);
    auto* sprite = new CSprite();
    sprite->num_subimages = 3;
    sprite->sequence = frames;
    const int32_t framed = Sprite_Add(sprite, "spr_driven_frames");
    const int32_t plain = Sprite_Add(new CSprite(), "spr_driven_plain");

    struct Case {
        int32_t sprite;
        bool withIndex;
        std::vector<float> want;  // the instance's image index at heads 2 to 7
    };
    // Image speed 1.5 over the head h: position 1.5 h x 30 / 60 = 0.75 h on the frames, wrapped at 4.
    const Case cases[] = {
        {framed, false, {11, 12, -1, -1, 10, 11}},  // 1.5, 2.25, 3, 3.75, 4.5 -> 0.5, 5.25 -> 1.25
        {framed, true, {7, 7, 7, 7, 7, 7}},
        {plain, false, {5, 5, 5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sprite) + (c.withIndex ? " with an index" : ""));
        CSequence* s = NewSequence(60, 0);
        CSequenceBaseTrack* track = InstanceTrack(object);
        Real(track, "image_speed", 1.5f);
        if (c.withIndex) Real(track, "image_index", 7);
        s->AppendTrack(track);
        const auto [elementId, instance, driven] = PlayInstanceTrack(s);  // the head moves to 1
        ASSERT_NE(driven, nullptr);
        driven->spriteIndex = c.sprite;
        driven->imageIndex = 5;
        std::vector<float> seen;
        for (size_t step = 0; step < c.want.size(); ++step) {
            Sequence_UpdateRoom(live.room);
            EXPECT_EQ(instance->headPosition, static_cast<float>(step + 2));
            seen.push_back(driven->imageIndex);
        }
        EXPECT_EQ(seen, c.want);
        EXPECT_EQ(driven->imageSpeed, 1.5f);
        Call("layer_sequence_destroy", {RValue(elementId)});
    }
    sprite->sequence = nullptr;
}

// A moment key's "event" method runs with the playing instance as self when the head passes it,
// once per pass; a key whose event is no method does nothing.
TEST_F(SequenceNodeValues, MomentKeysCallTheirEventMethodWhenTheHeadPassesThem) {
    Function_Add("test_moment", F_Moment, 0);
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("test_moment", &index));
    RValue method;
    ASSERT_TRUE(Method_CreateForFunctionIndex(&method, index, nullptr));
    CSequence* s = NewSequence(10, 1);
    for (float at : {2.0f, 5.0f}) {
        s->moments->AddKeyframe(at, 0, false, false, nullptr);
        auto* key = new CMomentEventKey();
        if (at == 2.0f) key->PutValue("event", method);
        s->moments->keyframes[s->moments->count - 1]->SetChannelKey(0, key);
    }
    CSequenceInstance* instance = InstanceOf(Create(s));
    ASSERT_NE(instance, nullptr);
    g_momentSelves.clear();
    for (int i = 0; i < 2; ++i) Sequence_UpdateRoom(live.room);  // 0 -> 2
    EXPECT_TRUE(g_momentSelves.empty());
    Sequence_UpdateRoom(live.room);  // 2 -> 3
    EXPECT_EQ(g_momentSelves, (std::vector<VXObjectBase*>{instance}));
    for (int i = 0; i < 6; ++i) Sequence_UpdateRoom(live.room);  // past 5 (no method)
    EXPECT_EQ(g_momentSelves.size(), 1u);
}

// A graphic track showing a sprite whose frames are a sequence of their own walks that sequence at
// the rate of the two speeds and raises its sprite events; an image index given by a parameter
// stops the walk.
TEST_F(SequenceNodeValues, AGraphicTracksSpriteWalksItsOwnFramesAndRaisesTheirEvents) {
    const int32_t object = Object_Add();
    Object_AddEvent(Object_Find(object), EVENT_OTHER, 76, new CCode(0));
    CreateObjectLists();
    live.room->CreateInstance(0, 0, object);
    CSequence* frames = NewSequence(4, 0, 30);  // half the speed of the sequence showing it
    CSequenceBaseTrack* frameTrack = SpriteFramesTrack(4);
    frames->AppendTrack(frameTrack);
    frames->messageEvents->AddKeyframe(1, 0, false, false, nullptr);
    auto* message = new CMessageEventKey();
    message->events = {"one"};
    frames->messageEvents->keyframes[0]->SetChannelKey(0, message);
    auto* sprite = new CSprite();
    sprite->num_subimages = 2;  // the fewest frames that walk
    sprite->xoffset = 3;
    sprite->yoffset = 4;
    sprite->sequence = frames;
    const int32_t spriteIndex = Sprite_Add(sprite, "spr_walk");

    // The parameter under the graphic track: none, an image index, an image speed of 0 (the sprite
    // stays at its first frame), or one of 1 (the sprite walks as without one, its events raised
    // from where the step before left it).
    struct Case {
        const char* parameter;
        float value;
        bool heard;
    };
    for (const Case& c : {Case{nullptr, 0, true}, Case{"image_index", 2, false}, Case{"image_speed", 0, false},
                        Case{"image_speed", 1, true}}) {
        SCOPED_TRACE(c.parameter ? c.parameter : "none");
        CSequence* s = NewSequence(60, 0);
        auto* key = new CGraphicTrackKey();
        key->spriteIndex = spriteIndex;
        CSequenceBaseTrack* track = TrackWithKey(SEQ_TRACK_GRAPHIC, key, 0, 60);
        if (c.parameter) Real(track, c.parameter, c.value);
        s->AppendTrack(track);
        const int32_t elementId = Create(s);
        CSequenceInstance* instance = InstanceOf(elementId);
        ASSERT_NE(instance, nullptr);
        std::vector<std::string> heard;
        for (int step = 0; step < 4; ++step) {
            Sequence_UpdateRoom(live.room);
            Sequence_BroadcastSpriteEvents();
            Sequence_ClearSpriteEvents();
            heard.insert(heard.end(), g_heard.begin(), g_heard.end());
            g_heard.clear();
            // The sprite's origin, on every evaluation anew.
            EXPECT_EQ(instance->firstNode->values.spriteIndex, spriteIndex);
            EXPECT_EQ(instance->firstNode->values.xorigin, 3.0f);
            EXPECT_EQ(instance->firstNode->values.yorigin, 4.0f);
        }
        // Head 4 is frame 2 of the sprite's own sequence: its event at 1 was passed once.
        if (!c.heard)
            EXPECT_TRUE(heard.empty());
        else
            EXPECT_EQ(heard, (std::vector<std::string>{"sprite event:one:" + std::to_string(instance->instanceIndex)}));
        Call("layer_sequence_destroy", {RValue(elementId)});
    }
    sprite->sequence = nullptr;
}

// An instance whose sprite's frames are a sequence and whose image index a script set picks up
// its frame track from that index's share of the keyframes before it advances.
TEST_F(SequenceNodeValues, ASpriteWhoseIndexAScriptMovedRestartsItsFramesFromThatIndex) {
    const int32_t object = Object_Add();
    Object_AddEvent(Object_Find(object), EVENT_OTHER, 7, new CCode(1));
    CreateObjectLists();
    CSequence* frames = NewSequence(8, 1, 1, 1);  // a frame a step, looping
    CSequenceBaseTrack* track = SpriteFramesTrack({{0, 2}, {2, 2}, {4, 2}, {6, 2}});
    frames->AppendTrack(track);
    auto* sprite = new CSprite();
    sprite->num_subimages = 4;
    sprite->sequence = frames;
    const int32_t spriteIndex = Sprite_Add(sprite, "spr_frames");
    const bool wasNew = g_NewFormatGame;
    g_NewFormatGame = true;
    CInstance* instance = live.room->CreateInstance(0, 0, object);
    instance->spriteIndex = spriteIndex;
    instance->imageSpeed = 1;
    struct Case {
        float index;
        float wantPosition, wantIndex;
    };
    // Index 2 is keyframe 2 from its start (position 4), then a frame on; 1.5 is half way into
    // keyframe 1; -1 wraps to keyframe 3; 6 wraps to keyframe 2; a hair short of 4 rounds up to
    // the last keyframe's start. The frame between two keys is between their indices. A quarter
    // frame off the frame under the head (1 at 2) still moves it.
    const Case cases[] = {{2, 5, 2.5f},        {1.5f, 4, 2}, {-1, 7, 3.5f},         {6, 5, 2.5f},
                          {3.99999f, 7, 3.5f}, {0.5f, 2, 1}, {1.25f, 3.5f, 1.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        instance->imageIndex = c.index;
        Instance_AdvanceAnimation(instance);
        EXPECT_FLOAT_EQ(instance->sequencePosition, c.wantPosition);
        EXPECT_FLOAT_EQ(instance->imageIndex, c.wantIndex);
    }
    g_NewFormatGame = wasNew;
    sprite->sequence = nullptr;
}

// A plain sprite's image index moves by the image speed, times the sprite's frames a step (speed
// type 1) or its frames a second over the game speed; it wraps into the frames either way, and
// each wrap ends the animation. An old-format game moves it by the image speed alone.
TEST_F(SequenceNodeValues, APlainSpritesIndexMovesByItsSpeedAndWrapsEitherWayEndingTheAnimation) {
    const int32_t object = Object_Add();
    Object_AddEvent(Object_Find(object), EVENT_OTHER, 7, new CCode(1));
    CreateObjectLists();
    const bool wasNew = g_NewFormatGame;
    CInstance* instance = live.room->CreateInstance(0, 0, object);
    struct Case {
        bool newFormat;
        int32_t speedType;
        float spriteSpeed, imageSpeed, index;
        float wantIndex;
        int32_t wantEnds;
    };
    const Case cases[] = {
        {true, 1, 2, 0.25f, 1, 1.5f, 0},   {true, 1, 2, 1, 3, 1, 1},      {true, 1, 2, -0.5f, 0.5f, 3.5f, 1},
        {true, 0, 30, 1, 1, 1.5f, 0},      {true, 0, 30, -2, 0.5f, 3.5f, 1}, {false, 1, 2, 0.25f, 1, 1.25f, 0},
        {false, 1, 2, -1.5f, 1, 3.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.newFormat << " type " << c.speedType << " speed " << c.imageSpeed
                                        << " from " << c.index);
        g_NewFormatGame = c.newFormat;
        auto* sprite = new CSprite();
        sprite->num_subimages = 4;
        sprite->playbackSpeed = c.spriteSpeed;
        sprite->speedType = c.speedType;
        instance->spriteIndex = Sprite_Add(sprite, "spr_plain");
        instance->imageSpeed = c.imageSpeed;
        instance->imageIndex = c.index;
        g_ends = 0;
        Instance_AdvanceAnimation(instance);
        EXPECT_FLOAT_EQ(instance->imageIndex, c.wantIndex);
        EXPECT_EQ(g_ends, c.wantEnds);
    }
    g_NewFormatGame = wasNew;
}

// A sequence's name is found under the slot that holds it, also when its index names another.
TEST_F(SequenceNodeValues, ASequencesNameIsPublishedUnderTheSlotThatHoldsIt) {
    CSequence* a = NewSequence(10, 0);
    CSequence* b = NewSequence(10, 0);
    b->name.Set("seq_b");
    SequenceTables_PublishName(b);
    EXPECT_EQ(SequenceTables_FindSequenceIndex("seq_b"), b->index);
    const int32_t slot = a->index;
    a->name.Set("seq_a");
    for (int32_t index : {b->index, 1000, -1}) {
        a->index = index;
        SequenceTables_PublishName(a);
        EXPECT_EQ(SequenceTables_FindSequenceIndex("seq_a"), slot) << index;
    }
    EXPECT_EQ(SequenceTables_FindSequenceIndex("seq_b"), b->index);
    a->index = slot;
}

// Each event a room raises for its sequences calls the method under its own member name of the
// playing instances' sequence (those finished or paused are skipped); events without a member
// name call nothing.
TEST_F(SequenceNodeValues, RoomEventsCallTheSequencesMethodOfTheirOwnName) {
    using Method = void (*)(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
    const Method methods[] = {F_Member<0>, F_Member<1>, F_Member<2>, F_Member<3>,
                              F_Member<4>, F_Member<5>, F_Member<6>, F_Member<7>};
    const char* const names[] = {"event_create",     "event_destroy",  "event_clean_up",
                                 "event_step",       "event_step_begin", "event_step_end",
                                 "event_async_system", "event_broadcast_message"};
    CSequence* s = NewSequence(10, 1);
    for (int i = 0; i < 8; ++i) {
        const std::string fn = std::string("test_member_") + std::to_string(i);
        Function_Add(fn.c_str(), methods[i], 0);
        int32_t index = -1;
        ASSERT_TRUE(Function_Find(fn.c_str(), &index));
        RValue method;
        ASSERT_TRUE(Method_CreateForFunctionIndex(&method, index, nullptr));
        s->PutValue(names[i], method);
    }
    g_called.clear();
    const int32_t element = Create(s);
    CSequenceInstance* instance = InstanceOf(element);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(g_called, (std::vector<std::string>{"event_create"}));
    struct Case {
        int32_t type, subtype;
        const char* want;  // nullptr: nothing
    };
    const Case cases[] = {
        {EVENT_DESTROY, 0, "event_destroy"},   {EVENT_CLEANUP, 0, "event_clean_up"},
        {EVENT_STEP, 0, "event_step"},         {EVENT_STEP, 1, "event_step_begin"},
        {EVENT_STEP, 2, "event_step_end"},     {EVENT_STEP, 3, nullptr},
        {EVENT_OTHER, 75, "event_async_system"}, {EVENT_OTHER, 76, "event_broadcast_message"},
        {EVENT_OTHER, 74, nullptr},            {EVENT_OTHER, 77, nullptr},
        {EVENT_DRAW, 0, nullptr},              {EVENT_CREATE, 0, "event_create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype);
        g_called.clear();
        Sequence_CallEventForRoom(live.room, c.type, c.subtype);
        EXPECT_EQ(g_called, c.want ? std::vector<std::string>{c.want} : std::vector<std::string>{});
    }
    g_called.clear();
    instance->finished = 1;
    Sequence_CallEventForRoom(live.room, EVENT_STEP, 0);
    EXPECT_TRUE(g_called.empty());
    instance->finished = 0;
    Call("layer_sequence_destroy", {RValue(element)});  // its destroy and clean-up events
    EXPECT_EQ(g_called, (std::vector<std::string>{"event_destroy", "event_clean_up"}));
}

// A sequence's message keys tell the listeners which element raised them.
TEST_F(SequenceNodeValues, SequenceEventsNameTheElementThatRaisedThem) {
    const int32_t object = Object_Add();
    Object_AddEvent(Object_Find(object), EVENT_OTHER, 76, new CCode(0));
    CreateObjectLists();
    live.room->CreateInstance(0, 0, object);
    CSequence* s = NewSequence(10, 1);
    s->messageEvents->AddKeyframe(1, 0, false, false, nullptr);
    auto* key = new CMessageEventKey();
    key->events = {"hello"};
    s->messageEvents->keyframes[0]->SetChannelKey(0, key);
    Create(NewSequence(10, 1));  // another element first
    const int32_t element = Create(s);
    for (int i = 0; i < 2; ++i) Sequence_UpdateRoom(live.room);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"sequence event:hello:" + std::to_string(element)}));
}

// Played once, a head that stands still at either end (no direction) is held there without
// finishing; moving past an end the way it goes finishes it.
TEST(SequenceHeadFold, AStillHeadAtAnEndOfAPlayOnceSequenceDoesNotFinish) {
    struct Case {
        float head, direction, want;
        bool finished;
    };
    const Case cases[] = {{-1, 0, 0, false}, {0, 0, 0, false}, {61, 0, 60, false},
                          {-1, -1, 0, true}, {61, 1, 60, true}, {-1, 1, 0, false}};
    for (const Case& c : cases) {
        float head = c.head, direction = c.direction;
        bool finished = false, wrapped = false;
        Sequence_FoldHead(0, 60, &head, &direction, &finished, &wrapped);
        EXPECT_EQ(head, c.want) << c.head << " " << c.direction;
        EXPECT_EQ(finished, c.finished) << c.head << " " << c.direction;
        EXPECT_EQ(wrapped, c.finished) << c.head << " " << c.direction;
    }
}

// A sequence track's stretched keys each play their sequence up to the next key (the last one
// to the end); the node names the sequence under the head.
TEST_F(SequenceNodeValues, StretchedSequenceKeysPlayTheirSequenceUpToTheNextKey) {
    CSequence* a = NewSequence(100, 0);
    CSequence* b = NewSequence(100, 0);
    CSequence* c = NewSequence(100, 0);
    CSequence* outer = NewSequence(30, 0);
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_SEQUENCE);
    const CSequence* nested[3] = {a, b, c};
    for (int32_t i = 0; i < 3; ++i) {
        track->GetKeyframeStore()->AddKeyframe(static_cast<float>(10 * i), 1, true, false, nullptr);
        auto* key = new CSequenceTrackKey();
        key->sequenceIndex = nested[i]->index;
        track->GetKeyframeStore()->keyframes[i]->SetChannelKey(0, key);
    }
    outer->AppendTrack(track);
    const int32_t element = Create(outer);
    CSequenceInstance* instance = InstanceOf(element);
    ASSERT_NE(instance, nullptr);
    struct Case {
        double head;
        const CSequence* want;
    };
    for (const Case& k : {Case{4, a}, Case{9.5, a}, Case{12, b}, Case{19, b}, Case{25, c}, Case{29, c}}) {
        Call("layer_sequence_headpos", {RValue(element), RValue(k.head)});
        Sequence_UpdateElement(static_cast<SequenceElement*>(Layer_FindElementById(state, element)), true);
        ASSERT_NE(instance->firstNode, nullptr);
        EXPECT_EQ(instance->firstNode->values.sequenceId, k.want->index) << k.head;
    }
}

// Where a sequence track's keys overlap, the earlier key that holds the head plays its sequence.
TEST_F(SequenceNodeValues, OverlappingSequenceKeysPlayTheEarlierKeysSequence) {
    CSequence* a = NewSequence(100, 0);
    CSequence* b = NewSequence(100, 0);
    CSequence* outer = NewSequence(40, 0);
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_SEQUENCE);
    const CSequence* nested[2] = {a, b};
    for (int32_t i = 0; i < 2; ++i) {
        track->GetKeyframeStore()->AddKeyframe(static_cast<float>(10 * i), 20, false, false, nullptr);  // 0-20, 10-30
        auto* key = new CSequenceTrackKey();
        key->sequenceIndex = nested[i]->index;
        track->GetKeyframeStore()->keyframes[i]->SetChannelKey(0, key);
    }
    outer->AppendTrack(track);
    const int32_t element = Create(outer);
    CSequenceInstance* instance = InstanceOf(element);
    ASSERT_NE(instance, nullptr);
    struct Case {
        double head;
        const CSequence* want;
    };
    for (const Case& k : {Case{5, a}, Case{15, a}, Case{25, b}}) {
        Call("layer_sequence_headpos", {RValue(element), RValue(k.head)});
        Sequence_UpdateElement(static_cast<SequenceElement*>(Layer_FindElementById(state, element)), true);
        ASSERT_NE(instance->firstNode, nullptr);
        EXPECT_EQ(instance->firstNode->values.sequenceId, k.want->index) << k.head;
    }
}

}  // namespace
