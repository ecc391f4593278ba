// Sequence playback: the play modes, the keyframe searches, parameter sampling and links, and, in
// a live room, elements advancing, finishing and raising their message events, and the layer
// built-ins that steer them.
#include "anim/sequence_playback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/builtins_layer_sequence.h"
#include "anim/builtins_sequence.h"
#include "anim/keyframe_search.h"
#include "anim/sequence_draw.h"
#include "anim/sequence_model.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_view.h"
#include "anim/sprite_animation.h"
#include "anim/track_sampling.h"
#include "assets/sprite.h"
#include "fx/particle_assets.h"
#include "fx/particles.h"
#include "gamedata/gamedata_view.h"
#include "tools/gamedata/particle_chunks.h"
#include "data/ds_map.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/convert.h"
#include "runtime/call.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/registry.h"
#include "runtime/array.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"
#include "support/builtin_cases.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "support/sequence_room.h"
#include "world/builtins_layer.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/game_speed.h"
#include "world/commands.h"
#include "render/draw_state.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/render_state.h"

namespace {
std::vector<std::string> g_messages;
std::vector<int32_t> g_messageElements;  // event_data's element_id of each broadcast (-99: none)
int32_t g_animationEnds = 0;
CRoom* g_spawnRoom = nullptr;  // set: the first "a" message makes another listener
}  // namespace

ZSC_EVENT(sp_listener, Other, 7) { ++g_animationEnds; }
namespace {
int32_t g_draws = 0;
// The render states of clipping (write masks, alpha test, stencil) and the drawing instance's id
// at each Draw event, while g_recordStates is set.
constexpr int32_t kClipStates[] = {RS_COLORWRITEENABLE, RS_ZWRITEENABLE, RS_ALPHATESTENABLE, RS_ALPHAREF,
                                   RS_ALPHAFUNC,        RS_STENCILENABLE, RS_STENCILFUNC,     RS_STENCILREF,
                                   RS_STENCILPASS};
using ClipStates = std::vector<uint32_t>;
bool g_recordStates = false;
std::vector<std::pair<int32_t, ClipStates>> g_drawStates;
std::vector<std::vector<float>> g_drawWorlds;  // the world matrix at each recorded Draw event
ClipStates CurrentClipStates() {
    ClipStates states;
    for (int32_t id : kClipStates) states.push_back(g_RenderStateManager.GetRenderState(id));
    return states;
}
std::vector<VXObjectBase*> g_eventSelves;  // self of each sequence event method call
void F_RecordSelf(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) { g_eventSelves.push_back(self); }
}  // namespace
ZSC_EVENT(sp_listener, Draw, 0) {
    ++g_draws;
    if (g_recordStates) {
        g_drawStates.push_back({static_cast<CInstance*>(self_ptr)->id, CurrentClipStates()});
        float world[16];
        Graphics::GetMatrix(MATRIX_WORLD, world);
        g_drawWorlds.emplace_back(world, world + 16);
    }
}

// Records the message of each broadcast and whether event_data named a map.
ZSC_EVENT(sp_listener, Other, 76) {
    std::string text = "<no map>";
    if (CDS_Map* map = DsMap_Get(g_EventDataMap)) {
        RValue key;
        RValue_SetString(&key, "message");
        RValue type;
        RValue_SetString(&type, "event_type");
        const DsMapEntry* m = map->Find(key);
        const DsMapEntry* t = map->Find(type);
        text = std::string(t ? t->value.AsCStringOrEmpty() : "?") + ":" + (m ? m->value.AsCStringOrEmpty() : "?");
        RValue id;
        RValue_SetString(&id, "element_id");
        const DsMapEntry* e = map->Find(id);
        g_messageElements.push_back(e ? static_cast<int32_t>(static_cast<double>(e->value)) : -99);
    }
    g_messages.push_back(text);
    if (g_spawnRoom && text == "sequence event:a") {
        CRoom* room = g_spawnRoom;
        g_spawnRoom = nullptr;
        room->CreateInstance(0, 0, static_cast<CInstance*>(self_ptr)->objectIndex);
    }
}

namespace {

using testsupport::CallBuiltin;
using testsupport::InstanceTrack;
using testsupport::SpriteFramesTrack;
using testsupport::TrackWithKey;

// ---- pure parts ----------------------------------------------------------------------------------

class SequenceSearch : public ::testing::Test {
protected:
    void SetUp() override {
        m_wasEnabled = GC_IsEnabled();
        GC_SetEnabled(false);
        savedConsole = g_DebugConsole;
        g_DebugConsole = &console;
    }
    void TearDown() override {
        for (VXObjectBase* o : owned) SequenceObject_Destroy(o);
        g_DebugConsole = savedConsole;
        GC_SetEnabled(m_wasEnabled);
    }
    // A real track holding (position, length, stretch, value) keys.
    struct Key {
        float position, length;
        bool stretch;
        float value;
    };
    CSequenceRealTrack* RealTrack(std::initializer_list<Key> keys, int32_t interpolation = 1) {
        auto* track = static_cast<CSequenceRealTrack*>(SequenceTrack_Create(SEQ_TRACK_REAL));
        track->interpolation = interpolation;
        CKeyFrameStore* store = track->GetKeyframeStore();
        for (const Key& k : keys) {
            store->AddKeyframe(k.position, k.length, k.stretch, false, nullptr);
            auto* data = new CRealTrackKey();
            data->value = k.value;
            for (int32_t i = 0; i < store->count; ++i)
                if (store->keyframes[i]->position == k.position) store->keyframes[i]->SetChannelKey(0, data);
        }
        owned.push_back(track);
        return track;
    }

    testsupport::VariableTablesScope tables;
    testsupport::CaptureConsole console;
    tagIConsole* savedConsole = nullptr;
    std::vector<VXObjectBase*> owned;
    bool m_wasEnabled = true;
};

TEST(SequencePlayModes, FoldTheHeadByModeAndReportEndsAndWraps) {
    struct Case {
        int32_t mode;
        float length, head, direction;
        float wantHead, wantDirection;
        bool finished, wrapped;
    };
    const Case cases[] = {
        {0, 60, 60.5f, 1, 60, 1, true, true},   {0, 60, -1, -1, 0, -1, true, true},
        {0, 60, 60, 0, 60, 0, false, false},    {0, 60, -2, 1, 0, 1, false, false},
        {1, 10, -0.5f, 1, 9.5f, 1, false, true}, {1, 10, 10, 1, 0, 1, false, true},
        {1, 10, 5, 1, 5, 1, false, false},      {2, 10, 12, 1, 8, -1, false, true},
        {2, 10, 20, -1, 0, 1, false, true},     {2, 10, -3, -1, 3, 1, false, true},
        {2, 10, 10, 1, 10, -1, false, true},    {7, 10, 50, 1, 50, 1, false, false},
    };
    for (const Case& c : cases) {
        float head = c.head, direction = c.direction;
        bool finished = true, wrapped = false;
        Sequence_FoldHead(c.mode, c.length, &head, &direction, &finished, &wrapped);
        EXPECT_FLOAT_EQ(head, c.wantHead) << "mode " << c.mode << " head " << c.head;
        EXPECT_EQ(direction, c.wantDirection) << "mode " << c.mode << " head " << c.head;
        EXPECT_EQ(finished, c.finished) << "mode " << c.mode << " head " << c.head;
        EXPECT_EQ(wrapped, c.wrapped) << "mode " << c.mode << " head " << c.head;
    }
}

TEST_F(SequenceSearch, KeyUnderTheHeadHonoursStretchAndTheEndOfTheSequence) {
    CKeyFrameStore* stretched = RealTrack({{0, 1, true, 0}, {10, 1, true, 0}})->GetKeyframeStore();
    CKeyFrameStore* exact = RealTrack({{0, 20, false, 0}})->GetKeyframeStore();
    CKeyFrameStore* shorter = RealTrack({{0, 19, false, 0}})->GetKeyframeStore();
    struct Case {
        CKeyFrameStore* store;
        float head;
        int32_t want;
    };
    // A key of length 19 at 0 covers frames up to, not including, 19.
    const Case cases[] = {{stretched, 15, 1}, {stretched, 5, 0},   {stretched, 25, 1},    {exact, 20, 0},
                          {shorter, 20, -1},  {exact, 19.9f, 0},   {shorter, 18.9f, 0},   {shorter, 19, -1}};
    for (const Case& c : cases) EXPECT_EQ(KeyStore_FindKeyAt(c.store, c.head, 20), c.want) << c.head;
    EXPECT_EQ(KeyStore_FindKeyAt(nullptr, 1, 20), -1);
}

// The span a key's sprite plays over (its sprite's own frames are clamped to it): a stretched key
// ends a frame before the next key, or before the end of the sequence; any other key has its
// own length.
TEST_F(SequenceSearch, AStretchedKeyEndsAFrameBeforeWhatFollowsIt) {
    CKeyFrameStore* stretched = RealTrack({{0, 1, true, 0}, {10, 1, true, 0}})->GetKeyframeStore();
    CKeyFrameStore* plain = RealTrack({{0, 4, false, 0}, {10, 3, false, 0}})->GetKeyframeStore();
    struct Case {
        CKeyFrameStore* store;
        int32_t key;
        float want;
    };
    const Case cases[] = {{stretched, 0, 9}, {stretched, 1, 9}, {plain, 0, 4}, {plain, 1, 3}};
    for (const Case& c : cases) EXPECT_EQ(KeyStore_GetKeyLength(c.store, c.key, 20), c.want) << c.key;
}

TEST_F(SequenceSearch, RealTracksHoldOrBlendBetweenKeys) {
    CSequenceRealTrack* linear = RealTrack({{0, 5, false, 1.0f}, {10, 1, false, 3.0f}}, 1);
    CSequenceRealTrack* step = RealTrack({{0, 5, false, 1.0f}, {10, 1, false, 3.0f}}, 0);
    struct Case {
        CSequenceRealTrack* track;
        float head, want;
    };
    const Case cases[] = {{linear, 3, 1.0f}, {linear, 7.5f, 2.0f}, {linear, 10, 3.0f}, {linear, 30, 3.0f},
                          {step, 9.9f, 1.0f}, {step, 10, 3.0f}};
    for (const Case& c : cases) {
        float v = -1;
        ASSERT_TRUE(SequenceTrack_EvaluateReal(c.track, 0, c.head, 20, &v));
        EXPECT_FLOAT_EQ(v, c.want) << c.head;
    }
    // A changed key reaches the samples; a disabled track yields nothing.
    static_cast<CRealTrackKey*>(Keyframe_GetFirstChannelData(linear->GetKeyframeStore()->keyframes[1]))->value = 5.0f;
    linear->GetKeyframeStore()->keyframes[1]->MarkChanged();
    float v = 0;
    ASSERT_TRUE(SequenceTrack_EvaluateReal(linear, 0, 10, 20, &v));
    EXPECT_FLOAT_EQ(v, 5.0f);
    linear->SetTag(new TagDisable());
    EXPECT_FALSE(SequenceTrack_EvaluateReal(linear, 0, 10, 20, &v));
}

TEST_F(SequenceSearch, IntegralsFollowTheSampledShape) {
    CSequenceRealTrack* linear = RealTrack({{0, 5, false, 1.0f}, {10, 1, false, 3.0f}}, 1);
    CSequenceRealTrack* step = RealTrack({{0, 5, false, 1.0f}, {10, 1, false, 3.0f}}, 0);
    float v = 0;
    ASSERT_TRUE(SequenceTrack_EvaluateReal(linear, 0, 0, 20, &v));  // builds the rows
    ASSERT_TRUE(SequenceTrack_EvaluateReal(step, 0, 0, 20, &v));
    struct Case {
        CSequenceRealTrack* track;
        float from, to, want;
    };
    const Case cases[] = {{linear, 0, 10, 15.0f}, {linear, 5, 10, 10.0f}, {linear, 10, 12, 6.0f},
                          {step, 0, 10, 10.0f},   {step, -2, 0, 2.0f},    {linear, 4, 4, 0.0f}};
    for (const Case& c : cases) {
        float out = -1;
        ASSERT_TRUE(ParameterTrack_IntegrateChannel(c.track, 0, c.from, c.to, &out));
        EXPECT_FLOAT_EQ(out, c.want) << c.from << " .. " << c.to;
    }
}

// A key that names a curve takes the curve's shape over its length (here from 0 to 2 over ten
// frames) in place of its own value, also after its end.
TEST_F(SequenceSearch, AKeyWithACurveFollowsTheCurveOverItsLength) {
    CSequenceRealTrack* track = RealTrack({{0, 10, false, 7.0f}});
    CAnimCurve* curve = AnimCurveTable::AddCurve();
    auto* channel = new CAnimCurveChannel;
    channel->points.assign(2, nullptr);
    for (int32_t i = 0; i < 2; ++i) {
        auto* point = new CCurvePoint;
        point->x = static_cast<float>(i);
        point->value = 2.0f * static_cast<float>(i);
        channel->SetPoint(i, point);
    }
    curve->channels.assign(1, nullptr);
    curve->SetChannel(0, channel);
    static_cast<CRealTrackKey*>(Keyframe_GetFirstChannelData(track->GetKeyframeStore()->keyframes[0]))->curveIndex =
        curve->index;
    for (const auto& [head, want] : {std::pair{0.0f, 0.0f}, {5.0f, 1.0f}, {10.0f, 2.0f}, {15.0f, 2.0f}}) {
        float v = -1;
        ASSERT_TRUE(SequenceTrack_EvaluateReal(track, 0, head, 20, &v));
        EXPECT_FLOAT_EQ(v, want) << head;
    }
    for (CCurvePoint* p : channel->points) SequenceObject_Destroy(p);
    SequenceObject_Destroy(channel);
    AnimCurveTable::RemoveCurve(curve);
}

TEST_F(SequenceSearch, AMissingCurveIsReportedOncePerRebuiltChannelAndSkipped) {
    CSequenceRealTrack* track = RealTrack({{0, 5, false, 1.0f}, {10, 1, false, 3.0f}});
    auto* curved = static_cast<CRealTrackKey*>(Keyframe_GetFirstChannelData(track->GetKeyframeStore()->keyframes[0]));
    curved->curveIndex = 4242;
    float v = 0;
    ASSERT_TRUE(SequenceTrack_EvaluateReal(track, 0, 2, 20, &v));
    EXPECT_FLOAT_EQ(v, 3.0f);  // only the second key's samples remain
    ASSERT_TRUE(SequenceTrack_EvaluateReal(track, 0, 3, 20, &v));
    EXPECT_EQ(console.Take(), "Could not find anim curve.\n");
}

// Keys overlapping the interval between two heads, first and last in the order of travel; none
// once the last key ends before the interval, also when a script gave that key a negative length
// (it then ends before a key it follows).
TEST_F(SequenceSearch, KeysBetweenTwoHeadsEndWithTheLastKey) {
    CKeyFrameStore* plain = RealTrack({{0, 1, false, 0}, {5, 2, false, 0}})->GetKeyframeStore();
    CKeyFrameStore* backwards = RealTrack({{0, 1, false, 0}, {5, -4, false, 0}})->GetKeyframeStore();
    struct Case {
        CKeyFrameStore* store;
        float p0, p1;
        bool found;
        int32_t first, last;
    };
    const Case cases[] = {{plain, 0.5f, 6, true, 0, 1},    {plain, 6, 0.5f, true, 1, 0}, {plain, 1.5f, 6, true, 1, 1},
                          {plain, 7.5f, 9, false, -1, -1}, {backwards, 1.5f, 6, false, -1, -1}};
    for (const Case& c : cases) {
        int32_t first = -1, last = -1;
        EXPECT_EQ(KeyStore_FindKeysBetween(c.store, c.p0, c.p1, &first, &last, c.p1 >= c.p0 ? 1.0f : -1.0f, false, 30),
                  c.found)
            << c.p0 << " -> " << c.p1;
        if (c.found) {
            EXPECT_EQ(std::pair(first, last), std::pair(c.first, c.last)) << c.p0 << " -> " << c.p1;
        }
    }
}

TEST_F(SequenceSearch, KeysPassedInOneStepComeInTheOrderTheHeadTravelled) {
    CKeyFrameStore* store = RealTrack({{0, 0, false, 0}, {1, 0, false, 0}, {30, 0, false, 0}, {58, 0, false, 0},
                                       {59, 0, false, 0}})
                                ->GetKeyframeStore();
    int32_t first[2], last[2];
    ASSERT_TRUE(KeyStore_FindKeysInRange(store, 1, 1, 60, 58, 2, 1, first, last, true, true));
    EXPECT_EQ(std::vector<int32_t>({first[0], last[0], first[1], last[1]}), std::vector<int32_t>({3, 4, 0, 1}));
    // Backward through the middle: the indices run downward.
    ASSERT_TRUE(KeyStore_FindKeysInRange(store, 0, 1, 60, 40, 0.5f, -1, first, last, true, false));
    EXPECT_EQ(std::vector<int32_t>({first[0], last[0], first[1]}), std::vector<int32_t>({2, 1, -1}));

    // A key of length 1 is met on both half-frame steps through it; one of length 0 only on the first.
    CKeyFrameStore* one = RealTrack({{10, 1, false, 0}})->GetKeyframeStore();
    CKeyFrameStore* zero = RealTrack({{10, 0, false, 0}})->GetKeyframeStore();
    struct Case {
        CKeyFrameStore* store;
        float from, to;
        bool found;
    };
    const Case cases[] = {{one, 10, 10.5f, true}, {one, 10.5f, 11, true}, {zero, 10, 10.5f, true}, {zero, 10.5f, 11, false}};
    for (const Case& c : cases)
        EXPECT_EQ(KeyStore_FindKeysInRange(c.store, 0, 2, 60, c.from, c.to, 1, first, last, true, false), c.found)
            << c.from << " -> " << c.to;
}

// Ping-pong: a step shorter than the frames a step should cover, or a wrapped one, turned at an
// end of the sequence; the keys are met on the way to the end and again on the way back.
TEST_F(SequenceSearch, APingPongStepThatTurnsReportsTheKeysOnBothLegs) {
    CKeyFrameStore* store =
        RealTrack({{0.2f, 0, false, 0}, {30, 0, false, 0}, {59.7f, 0, false, 0}, {59.9f, 0, false, 0}})
            ->GetKeyframeStore();
    // A key of five frames at the start and one at the very end.
    CKeyFrameStore* ends = RealTrack({{0, 5, false, 0}, {60, 0, false, 0}})->GetKeyframeStore();
    struct Case {
        float stepsPerFrame, from, to, direction;
        bool wrapped, found;
        std::vector<int32_t> want;       // first[0], last[0], first[1], last[1]
        CKeyFrameStore* keys = nullptr;  // the first store when not given
    };
    const Case cases[] = {
        // Turned at the end: up to 60 in key order, then back down from 60.
        {1, 59.5f, 59.5f, -1, true, true, {2, 3, 3, 2}},
        // From a key: the leg toward the end starts at it, the leg back stops short of it.
        {1, 59.7f, 59.7f, -1, true, true, {2, 3, 3, 3}},
        // Turned at the start: down to 0, then up from 0; the key at 0.2 both times.
        {1, 0.5f, 0.5f, 1, true, true, {0, 0, 0, 0}},
        {1, 0.2f, 0.2f, 1, true, true, {0, 0, -1, -1}},
        // A whole step forward (30 frames at a thirtieth of a step per frame) is one range.
        {1.0f / 30, 10, 40, 1, false, true, {1, 1, -1, -1}},
        // A step of 10 frames where 30 were due is taken as a turn at the start.
        {1.0f / 30, 10, 20, 1, false, true, {0, 0, 0, 0}},
        // Backward: a whole step is one range; 5 frames where 30 were due turn at the end.
        {1.0f / 30, 50, 20, -1, false, true, {1, 1, -1, -1}},
        {1.0f / 30, 50, 45, -1, false, true, {2, 3, 3, 2}},
        // 25 frames where 30 were due, either way, are still a turn.
        {1.0f / 30, 10, 35, 1, false, true, {0, 0, 0, 1}},
        {1.0f / 30, 50, 25, -1, false, true, {2, 3, 3, 1}},
        // Turned right at the start: the key there is met once, on the leg away from it.
        {1, 0, 10, 1, true, true, {-1, -1, 0, 0}, ends},
        // The leg away from the start reaches the end of the sequence and meets the key there.
        {1, 50, 60, 1, true, true, {0, 0, 0, 1}, ends},
    };
    for (const Case& c : cases) {
        int32_t first[2], last[2];
        EXPECT_EQ(KeyStore_FindKeysInRange(c.keys ? c.keys : store, 2, c.stepsPerFrame, 60, c.from, c.to, c.direction,
                                           first, last, true, c.wrapped),
                  c.found)
            << c.from << " -> " << c.to;
        EXPECT_EQ(std::vector<int32_t>({first[0], last[0], first[1], last[1]}), c.want) << c.from << " -> " << c.to;
    }
}

// A colour key's 0xAABBGGRR colour is taken apart into alpha, red, green and blue and put back in
// that layout: held up to a frame before the next key, then blended over that last frame.
TEST_F(SequenceSearch, ColourTracksGiveBackTheKeysColourAndBlendOverTheLastFrame) {
    auto* track = static_cast<CSequenceParameterTrack*>(SequenceTrack_Create(SEQ_TRACK_COLOR));
    owned.push_back(track);
    track->interpolation = 1;
    CKeyFrameStore* store = track->GetKeyframeStore();
    const struct {
        float position;
        uint32_t colour;
    } keys[] = {{0, 0x80402010u}, {10, 0xFF0080F0u}};
    for (const auto& k : keys) {
        ASSERT_TRUE(store->AddKeyframe(k.position, 5, true, false, nullptr));
        auto* data = new CColorTrackKey();
        data->colour = k.colour;
        store->keyframes[store->count - 1]->SetChannelKey(0, data);
    }
    struct Case {
        float head;
        uint32_t want;
    };
    // Between 9 and 10: alpha 0x80 -> 0xFF, blue 0x40 -> 0x00, green 0x20 -> 0x80, red 0x10 -> 0xF0.
    const Case cases[] = {{0, 0x80402010u}, {5, 0x80402010u}, {9, 0x80402010u}, {9.5f, 0xBF205080u},
                          {10, 0xFF0080F0u}, {30, 0xFF0080F0u}};
    for (const Case& c : cases) {
        uint32_t colour = 0;
        ASSERT_TRUE(SequenceTrack_EvaluateColour(track, c.head, 20, &colour)) << c.head;
        EXPECT_EQ(colour, c.want) << std::hex << c.head << ": " << colour;
    }
}

TEST_F(SequenceSearch, ALinkThatComesBackToItsTrackPlaysTheLinkingTracksOwnKeys) {
    CSequenceRealTrack* self = RealTrack({{0, 1, true, 7.0f}});
    auto* selfLink = new TagLink();
    selfLink->linkedTrackId = self->id;
    self->SetTag(selfLink);

    CSequenceRealTrack* a = RealTrack({{0, 1, true, 1.0f}});
    CSequenceRealTrack* b = RealTrack({{0, 1, true, 2.0f}});
    CSequenceRealTrack* c = RealTrack({{0, 1, true, 3.0f}});
    auto link = [](CSequenceBaseTrack* from, CSequenceBaseTrack* to) {
        auto* tag = new TagLink();
        tag->linkedTrackId = to->id;
        from->SetTag(tag);
    };
    link(a, b);
    link(b, a);
    link(c, b);  // c -> b -> a -> b: loops without coming back to c

    struct Case {
        CSequenceBaseTrack* track;
        float want;
    };
    for (const Case& k : {Case{self, 7.0f}, Case{a, 1.0f}, Case{b, 2.0f}, Case{c, 3.0f}}) {
        EXPECT_EQ(SequenceTrack_GetKeyframeStore(k.track), k.track->GetKeyframeStore());
        float v = 0;
        ASSERT_TRUE(SequenceTrack_EvaluateReal(k.track, 0, 0.5f, 10, &v));
        EXPECT_FLOAT_EQ(v, k.want);
    }
    // An unbroken chain plays the keys of its end; so does one whose last link names no track
    // (the track before that link is its end), however many tracks it passes.
    CSequenceRealTrack* d = RealTrack({{0, 1, true, 4.0f}});
    CSequenceRealTrack* e = RealTrack({{0, 1, true, 5.0f}});
    link(d, e);
    EXPECT_EQ(SequenceTrack_GetKeyframeStore(d), e->GetKeyframeStore());
    auto* dangling = new TagLink();
    dangling->linkedTrackId = SequenceTrackRegistry::NextId() + 1000;
    e->SetTag(dangling);
    CSequenceRealTrack* head = RealTrack({{0, 1, true, 6.0f}});
    link(head, d);
    for (CSequenceBaseTrack* t : {static_cast<CSequenceBaseTrack*>(head), static_cast<CSequenceBaseTrack*>(d)}) {
        EXPECT_EQ(SequenceTrack_ResolveLink(t), e);
        float v = 0;
        ASSERT_TRUE(SequenceTrack_EvaluateReal(t, 0, 0.5f, 10, &v));
        EXPECT_FLOAT_EQ(v, 5.0f);
    }
}

// With the collector off, an instance that goes takes every evaluation node with it: those of
// the tracks below a track hang under the track's node and name it as their parent, so none may
// stay registered after it.
TEST(SequenceNodes, AnInstanceFreedWithTheCollectorOffLeavesNoNodeInTheRegistry) {
    testsupport::VariableTablesScope tables;
    const bool wasEnabled = GC_IsEnabled();
    GC_SetEnabled(false);
    auto nodesRegistered = [] {
        int32_t n = 0;
        const ObjectRegistryState& r = ObjectRegistry();
        for (int32_t s = 0; s < r.capacity; ++s)
            if (r.slots[s] && r.slots[s]->objectKind == OBJECT_KIND_TRACK_EVAL_NODE) ++n;
        return n;
    };
    const int32_t before = nodesRegistered();
    CSequence* s = SequenceTables_CreateSequence();
    s->length = 10;
    CSequenceBaseTrack* top = SequenceTrack_Create(SEQ_TRACK_GROUP);
    CSequenceBaseTrack* middle = SequenceTrack_Create(SEQ_TRACK_GROUP);
    middle->AppendChild(SequenceTrack_Create(SEQ_TRACK_GROUP));
    middle->AppendChild(SequenceTrack_Create(SEQ_TRACK_GROUP));
    top->AppendChild(middle);
    s->AppendTrack(top);
    s->AppendTrack(SequenceTrack_Create(SEQ_TRACK_GROUP));
    CSequenceInstance* instance = SequenceInstances_Add();
    instance->sequenceIndex = s->index;
    SequenceElement element;
    element.kind = ELEM_SEQUENCE;
    element.instanceId = instance->instanceIndex;
    element.sequence = s->index;
    element.changed = 0x4000000;
    Sequence_UpdateElement(&element, false);
    EXPECT_EQ(nodesRegistered(), before + 5);

    SequenceInstances_Destroy(instance);
    EXPECT_EQ(nodesRegistered(), before);
    SequenceInstances_Clear();
    SequenceTables_ClearSequences();
    GC_SetEnabled(wasEnabled);
}

// ---- a live room ---------------------------------------------------------------------------------

const char* const kCode[] = {"zsc_Object_sp_listener_Other_76", "zsc_Object_sp_listener_Other_7",
                             "zsc_Object_sp_listener_Draw_0"};

class SequenceRoom : public testsupport::SequenceRoomFixture<kCode, 2, 30> {
protected:
    void SetUp() override {
        SequenceRoomFixture::SetUp();
        g_messages.clear();
    }
    static RValue Prop(VXObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
        RValue out;
        Variable_GetValue(o, Variable_FindOrAdd(name), index, &out);
        return out;
    }
    static void SetProp(VXObjectBase* o, const char* name, const RValue& v, int32_t index = ARRAY_INDEX_NONE) {
        Variable_SetValue(o, Variable_FindOrAdd(name), index, &v);
    }
    static CSequenceBaseTrack* RealChild(CSequenceBaseTrack* parent, const char* name, float x, float y, bool creation) {
        CSequenceBaseTrack* t = SequenceTrack_Create(SEQ_TRACK_REAL);
        t->name.Set(name);
        SequenceTrack_ResolveParameter(t);
        t->creationFlag = creation ? 1 : 0;
        CKeyFrameStore* store = t->GetKeyframeStore();
        store->AddKeyframe(0, 1, true, false, nullptr);
        auto* kx = new CRealTrackKey();
        kx->value = x;
        auto* ky = new CRealTrackKey();
        ky->value = y;
        store->keyframes[0]->SetChannelKey(0, kx);
        store->keyframes[0]->SetChannelKey(1, ky);
        parent->AppendChild(t);
        return t;
    }
    // Loads particle emitter and system assets from writer-made chunks.
    static ::testing::AssertionResult LoadParticleAssets(const std::vector<gamedata::ParticleEmitterDef>& emitters,
                                                         const std::vector<gamedata::ParticleSystemDef>& systems) {
        gamedata::GameDataWriter w;
        gamedata::AddParticleChunks(w, emitters, systems);
        std::string error;
        auto image = w.Build(&error);
        if (!image) return ::testing::AssertionFailure() << error;
        GameDataView view(image->bytes.data(), image->bytes.size());
        auto chunk = [&](const char* tag) {
            const gamedata::ChunkInfo* info = image->Chunk(tag);
            GameDataChunk c;
            c.offset = info->offset;
            c.payloadOffset = info->payloadOffset;
            c.size = info->size;
            std::copy_n(tag, 4, c.tagText);
            return c;
        };
        if (!ParticleEmitterAssets_LoadChunk(view, chunk("PSEM")) || !ParticleSystemAssets_LoadChunk(view, chunk("PSYS")))
            return ::testing::AssertionFailure() << view.Error();
        return ::testing::AssertionSuccess();
    }
};

TEST_F(SequenceRoom, PlayOnceAdvancesByTheFrameRateAndFinishesOnTheStepItReachesTheEnd) {
    CSequence* s = NewSequence(60, 0);
    const int32_t element = Create(s);
    CSequenceInstance* instance = InstanceOf(element);
    ASSERT_NE(instance, nullptr);
    int32_t steps = 0;
    while (!instance->finished && steps < 500) {
        Sequence_UpdateRoom(live.room);
        ++steps;
        if (steps == 1) {
            EXPECT_FLOAT_EQ(instance->headPosition, 0.5f);
        }
    }
    EXPECT_EQ(steps, 120);
    EXPECT_FLOAT_EQ(instance->headPosition, 60.0f);
    EXPECT_EQ(static_cast<double>(Call("layer_sequence_is_finished", {RValue(element)})), 1.0);

    // Backward it finishes at 0; with no direction it never finishes; speed type 1 is a frame a step.
    struct Case {
        float direction, speedScale;
        int32_t speedType;
        float start, wantHead;
        bool finished;
    };
    const Case cases[] = {{-1, 1, 0, 1, 0, true}, {0, 1, 0, 30, 30, false}, {1, 1, 1, 0, 10, false},
                          {1, 0, 0, 5, 5, false}};
    for (const Case& c : cases) {
        CSequence* q = NewSequence(60, 0, c.speedType ? 1.0f : 30.0f, c.speedType);
        CSequenceInstance* i = InstanceOf(Create(q));
        ASSERT_NE(i, nullptr);
        i->headDirection = c.direction;
        i->speedScale = c.speedScale;
        i->headPosition = c.start;
        for (int32_t k = 0; k < 10; ++k) Sequence_UpdateRoom(live.room);
        EXPECT_FLOAT_EQ(i->headPosition, c.wantHead) << c.direction << " " << c.speedType;
        EXPECT_EQ(i->finished != 0, c.finished) << c.direction << " " << c.speedType;
    }
}

TEST_F(SequenceRoom, MessageKeysBroadcastEachStringInOrderAndWrapAroundTheLoop) {
    const int32_t object = Object_Add();
    Object_AddEvent(Object_Find(object), EVENT_OTHER, 76, new CCode(0));
    CreateObjectLists();
    live.room->CreateInstance(0, 0, object);

    CSequence* s = NewSequence(60, 1, 120);  // two frames a step
    auto addMessages = [&](float at, std::vector<std::string> texts) {
        s->messageEvents->AddKeyframe(at, 0, false, false, nullptr);
        auto* key = new CMessageEventKey();
        key->events = std::move(texts);
        for (int32_t i = 0; i < s->messageEvents->count; ++i)
            if (s->messageEvents->keyframes[i]->position == at) s->messageEvents->keyframes[i]->SetChannelKey(0, key);
    };
    addMessages(0, {"zero"});
    addMessages(3, {"a", "b", "c"});
    addMessages(59, {"end"});
    CSequenceInstance* instance = InstanceOf(Create(s));
    ASSERT_NE(instance, nullptr);
    instance->headPosition = 2.5f;
    Sequence_UpdateRoom(live.room);  // 2.5 -> 4.5
    EXPECT_EQ(g_messages, (std::vector<std::string>{"sequence event:a", "sequence event:b", "sequence event:c"}));
    EXPECT_EQ(g_EventDataMap, -1);

    // A listener made by the first message hears the next ones, not that one.
    g_messages.clear();
    g_spawnRoom = live.room;
    instance->headPosition = 2.5f;
    Sequence_UpdateRoom(live.room);
    EXPECT_EQ(g_messages, (std::vector<std::string>{"sequence event:a", "sequence event:b", "sequence event:b",
                                                    "sequence event:c", "sequence event:c"}));

    g_messages.clear();
    instance->headPosition = 59;
    Sequence_UpdateRoom(live.room);  // 59 -> 1 across the end
    EXPECT_FLOAT_EQ(instance->headPosition, 1.0f);
    EXPECT_EQ(g_messages, (std::vector<std::string>{"sequence event:end", "sequence event:end", "sequence event:zero",
                                                    "sequence event:zero"}));  // two listeners now

    // Paused: nothing is queued.
    g_messages.clear();
    SequenceInstance_Pause(instance);
    instance->headPosition = 2;
    Sequence_UpdateRoom(live.room);
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(SequenceRoom, LayerBuiltinsFindLayersByNameAndSteerTheHead) {
    CSequence* s = NewSequence(60, 0);
    const int32_t element = Create(s, "STAGE");
    ASSERT_GE(element, 0);
    CSequenceInstance* instance = InstanceOf(element);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(static_cast<bool>(Call("sequence_instance_exists", {RValue(s->index)})));

    struct HeadCase {
        double set, want;
    };
    for (const HeadCase& c : {HeadCase{-5, 0}, HeadCase{75, 60}, HeadCase{12.5, 12.5}}) {
        Call("layer_sequence_headpos", {RValue(element), RValue(c.set)});
        EXPECT_EQ(static_cast<double>(Call("layer_sequence_get_headpos", {RValue(element)})), c.want) << c.set;
        EXPECT_EQ(instance->previousHeadPosition, static_cast<float>(c.want));
    }
    Call("layer_sequence_headdir", {RValue(element), RValue(0.0)});
    EXPECT_EQ(instance->headDirection, 1.0f);
    Call("layer_sequence_headdir", {RValue(element), RValue(-0.001)});
    EXPECT_EQ(instance->headDirection, -1.0f);

    // Play restarts a finished instance at its start in its direction.
    instance->finished = 1;
    Call("layer_sequence_play", {RValue(element)});
    EXPECT_FLOAT_EQ(instance->headPosition, 59.0f);
    instance->headDirection = 1;
    instance->finished = 1;
    Call("layer_sequence_play", {RValue(element)});
    EXPECT_FLOAT_EQ(instance->headPosition, 0.0f);
    EXPECT_EQ(instance->finished, 0);

    // Placement setters mark the element; a sprite element is not a sequence element.
    Call("layer_sequence_x", {RValue(element), RValue(40.0)});
    EXPECT_EQ(static_cast<double>(Call("layer_sequence_get_x", {RValue(element)})), 40.0);
    auto* sprite = static_cast<SpriteElement*>(LayerPool_TakeElement(ELEM_SPRITE));
    const int32_t spriteId = Layer_AddElement(state, layer, sprite, true);
    EXPECT_EQ(static_cast<double>(Call("layer_sequence_x", {RValue(spriteId), RValue(1.0)})), -1.0);
    EXPECT_EQ(console.Take(), "layer_sequence_x() - invalid sequence element specified\n");
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("layer_sequence_get_x", {}); }),
              "layer_sequence_get_x() - wrong number of arguments");

    // Destroying the element frees its instance.
    const int32_t id = instance->instanceIndex;
    Call("layer_sequence_destroy", {RValue(element)});
    EXPECT_EQ(SequenceTables::GetInstance(id), nullptr);
    EXPECT_FALSE(static_cast<bool>(Call("sequence_instance_exists", {RValue(s->index)})));
}

// The placement and playback values of a sequence element in one table: each setter answers -1
// and its getter reads the value back (placement setters also mark the element's changed bit);
// on an id that names no sequence element the getters give their defaults, the placement setters
// print their line and the playback setters stay silent; a wrong count is the built-in's message.
TEST_F(SequenceRoom, ElementValuesReadBackAndMissingElementsGiveDefaults) {
    CSequence* s = NewSequence(60, 0);
    const int32_t element = static_cast<int32_t>(
        static_cast<double>(Call("layer_sequence_create", {S("stage"), RValue(3.0), RValue(4.0), RValue(s->index)})));
    ASSERT_GE(element, 0);
    auto* e = static_cast<SequenceElement*>(Layer_FindElementById(state, element));
    ASSERT_NE(e, nullptr);
    auto* sprite = static_cast<SpriteElement*>(LayerPool_TakeElement(ELEM_SPRITE));
    const double spriteId = Layer_AddElement(state, layer, sprite, true);
    const struct {
        const char* setter;  // null: a getter alone
        std::vector<RValue> args;
        const char* getter;
        double before, after, missing;
        uint32_t bit;  // the changed bit a placement setter sets; 0 for the playback values
    } kValues[] = {
        {"layer_sequence_x", {RValue(-12.5)}, "layer_sequence_get_x", 3, -12.5, -1, 0x4000},
        {"layer_sequence_y", {RValue(40.0)}, "layer_sequence_get_y", 4, 40, -1, 0x4000},
        {"layer_sequence_angle", {RValue(400.0)}, "layer_sequence_get_angle", 0, 400, -1, 0x100},
        {"layer_sequence_xscale", {RValue(2.0)}, "layer_sequence_get_xscale", 1, 2, -1, 0x8000},
        {"layer_sequence_yscale", {RValue(-0.5)}, "layer_sequence_get_yscale", 1, -0.5, -1, 0x8000},
        {"layer_sequence_speedscale", {RValue(2.5)}, "layer_sequence_get_speedscale", 1, 2.5, -1, 0},
        {"layer_sequence_headdir", {RValue(-3.0)}, "layer_sequence_get_headdir", 1, -1, 1, 0},
        {"layer_sequence_pause", {}, "layer_sequence_is_paused", 0, 1, -1, 0},
        {"layer_sequence_play", {}, "layer_sequence_is_paused", 1, 0, -1, 0},
        {nullptr, {}, "layer_sequence_get_length", 60, 60, -1, 0},
    };
    for (const auto& v : kValues) {
        SCOPED_TRACE(v.getter);
        EXPECT_EQ(static_cast<double>(Call(v.getter, {RValue(element)})), v.before);
        if (v.setter) {
            e->changed = 0;
            std::vector<RValue> args = v.args;
            args.insert(args.begin(), RValue(element));
            EXPECT_EQ(static_cast<double>(Call(v.setter, args)), -1.0);
            EXPECT_EQ(e->changed, v.bit);
        }
        EXPECT_EQ(static_cast<double>(Call(v.getter, {RValue(element)})), v.after);
        for (double absent : {spriteId, 4242.0}) {
            console.Take();
            EXPECT_EQ(static_cast<double>(Call(v.getter, {RValue(absent)})), v.missing) << absent;
            if (!v.setter) continue;
            std::vector<RValue> args = v.args;
            args.insert(args.begin(), RValue(absent));
            EXPECT_EQ(static_cast<double>(Call(v.setter, args)), -1.0);
            EXPECT_EQ(console.Take(), v.bit ? std::string(v.setter) + "() - invalid sequence element specified\n" : "");
        }
        EXPECT_EQ(testsupport::ErrorOf([&] { Call(v.getter, {}); }), std::string(v.getter) + "() - wrong number of arguments");
        if (v.setter) {
            EXPECT_EQ(testsupport::ErrorOf([&] { Call(v.setter, {RValue(element), RValue(1.0), RValue(2.0)}); }),
                      std::string(v.setter) + "() - wrong number of arguments");
        }
    }
    // The sequence it plays, as an object; -1 for what is not a sequence element.
    const RValue played = Call("layer_sequence_get_sequence", {RValue(element)});
    ASSERT_EQ(played.Kind(), KIND_OBJECT);
    EXPECT_EQ(played.obj, static_cast<VXObjectBase*>(s));
    EXPECT_EQ(static_cast<double>(Call("layer_sequence_get_sequence", {RValue(spriteId)})), -1.0);
    // Which layer holds which element.
    RoomLayer* other = Layer_Create(state, 5, "Other");
    const struct {
        RValue layer;
        double element, result;
    } kExists[] = {{S("STAGE"), double(element), 1}, {RValue(layer->id), spriteId, 0},
                   {RValue(other->id), double(element), 0}, {RValue(4242.0), double(element), 0}};
    for (const auto& x : kExists)
        EXPECT_EQ(static_cast<double>(Call("layer_sequence_exists", {x.layer, RValue(x.element)})), x.result) << x.element;
    EXPECT_EQ(console.Text(), "");
}

TEST_F(SequenceRoom, InstanceAndNodePropertiesCheckWhatScriptsWrite) {
    for (int i = 0; i < 2; ++i) NewSequence(10, 0);
    CSequence* s = NewSequence(60, 0);
    auto* spriteKey = new CGraphicTrackKey();
    spriteKey->spriteIndex = 0;
    s->AppendTrack(TrackWithKey(SEQ_TRACK_GRAPHIC, spriteKey, 0, 60));
    const int32_t element = Create(s);
    CSequenceInstance* instance = InstanceOf(element);
    ASSERT_NE(instance, nullptr);
    Sequence_UpdateRoom(live.room);

    struct HeadCase {
        const char* property;
        double set, want;
    };
    const HeadCase heads[] = {{"headPosition", -5, 0},  {"headPosition", 99, 60}, {"headDirection", 0, 1},
                              {"headDirection", -0.001, -1}, {"volume", -1, 0}, {"volume", 3, 3}};
    for (const HeadCase& c : heads) {
        SetProp(instance, c.property, RValue(c.set));
        EXPECT_EQ(static_cast<double>(Prop(instance, c.property)), c.want) << c.property << " " << c.set;
    }
    EXPECT_EQ(instance->previousHeadPosition, 60.0f);
    console.Take();
    SetProp(instance, "sequence", RValue(9999));
    EXPECT_EQ(console.Take(), "sequence property - specified sequence does not exist\n");
    EXPECT_EQ(instance->sequenceIndex, s->index);
    EXPECT_EQ(static_cast<double>(Prop(instance, "elementID")), static_cast<double>(element));

    RValue nodes = Prop(instance, "activeTracks");
    ASSERT_EQ(nodes.Kind(), KIND_ARRAY);
    ASSERT_EQ(nodes.arr->length, 1);
    VXObjectBase* node = nodes.arr->elements[0].obj;
    EXPECT_EQ(static_cast<double>(Prop(node, "instanceID")), -4.0);
    EXPECT_EQ(static_cast<double>(Prop(node, "soundIndex")), -1.0);
    SetProp(node, "characterSpacing", RValue(3.0));
    EXPECT_EQ(static_cast<double>(Prop(node, "characterSpacing")), -1.0);

    RValue fifteen;
    Array_Create(&fifteen, 15);
    for (int i = 0; i < 15; ++i) fifteen.arr->elements[i] = 1.0;
    const float before = static_cast<TrackEvalNode*>(node)->values.matrix[0];
    EXPECT_EQ(testsupport::ErrorOf([&] { SetProp(node, "matrix", fifteen); }), "Invalid array passed to matrix property");
    EXPECT_EQ(static_cast<TrackEvalNode*>(node)->values.matrix[0], before);

    RValue colour;
    Array_Create(&colour, 4);
    const double parts[4] = {0.5, 1, 0, 0};
    for (int i = 0; i < 4; ++i) colour.arr->elements[i] = parts[i];
    SetProp(node, "coloradd", colour);
    RValue back = Prop(node, "coloradd");
    ASSERT_EQ(back.Kind(), KIND_ARRAY);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<double>(back.arr->elements[i]), parts[i]);
    SetProp(node, "posx", RValue(7.0));
    EXPECT_FLOAT_EQ(static_cast<TrackEvalNode*>(node)->values.matrix[12], 7.0f);
}

TEST_F(SequenceRoom, APausedInstanceMovedByABuiltinIsEvaluatedOnceByTheDraw) {
    CSequence* s = NewSequence(60, 0);
    auto* spriteKey = new CGraphicTrackKey();
    spriteKey->spriteIndex = 0;
    CSequenceBaseTrack* graphic = TrackWithKey(SEQ_TRACK_GRAPHIC, spriteKey, 0, 60);
    RealChild(graphic, "position", 0, 0, false);
    s->AppendTrack(graphic);
    const int32_t elementId = Create(s);
    auto* element = Layer_FindElementOfKind<SequenceElement>(state, elementId, ELEM_SEQUENCE);
    CSequenceInstance* instance = InstanceOf(elementId);
    ASSERT_NE(instance, nullptr);
    Sequence_UpdateRoom(live.room);
    Call("layer_sequence_pause", {RValue(elementId)});
    Sequence_UpdateRoom(live.room);
    const float head = instance->headPosition;
    Call("layer_sequence_headpos", {RValue(elementId), RValue(10.0)});
    Sequence_UpdateRoom(live.room);  // paused: the changed element is evaluated, not advanced
    EXPECT_EQ(instance->headPosition, 10.0f);
    EXPECT_EQ(instance->firstNode->values.lastHead, 10.0f);
    Call("layer_sequence_headpos", {RValue(elementId), RValue(20.0)});
    Sequence_UpdateElement(element, true);  // the draw's update
    EXPECT_EQ(instance->firstNode->values.lastHead, 20.0f);
    instance->firstNode->values.posx = 99;  // a script's override stays until the head moves
    Sequence_UpdateElement(element, true);
    EXPECT_EQ(instance->firstNode->values.posx, 99.0f);
    EXPECT_NE(head, 20.0f);
}

TEST_F(SequenceRoom, InstanceTracksPlaceShowAndHideTheInstancesTheyMake) {
    const int32_t object = Object_Add();
    CreateObjectLists();
    CSequence* s = NewSequence(60, 0, 60);  // a frame a step
    CSequenceBaseTrack* track = InstanceTrack(object, 5);
    RealChild(track, "position", 10, 20, true);
    s->AppendTrack(track);
    const auto [elementId, instance, made] = PlayInstanceTrack(s);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->x, 10.0f);
    EXPECT_EQ(made->y, 20.0f);
    EXPECT_TRUE(made->instanceFlags & IFLAG_VISIBLE);
    made->SetPosition(50, 60);  // a script moves it: the creation-only track leaves it there
    Sequence_UpdateRoom(live.room);
    EXPECT_EQ(made->x, 50.0f);
    for (int i = 0; i < 6; ++i) Sequence_UpdateRoom(live.room);
    EXPECT_FALSE(made->instanceFlags & IFLAG_VISIBLE);  // its key ended: hidden, not destroyed
    EXPECT_TRUE(made->IsAlive());

    // Given to the sequence to draw, the instance is drawn by the element while its key is active.
    Object_AddEvent(Object_Find(object), EVENT_DRAW, 0, new CCode(2));
    made->instanceFlags |= IFLAG_DRAWN_BY_SEQUENCE;
    g_draws = 0;
    Call("layer_sequence_headpos", {RValue(elementId), RValue(2.0)});
    Sequence_DrawElement(Layer_FindElementById(state, elementId));
    EXPECT_EQ(g_draws, 1);
    made->instanceFlags &= ~IFLAG_DRAWN_BY_SEQUENCE;
    Sequence_DrawElement(Layer_FindElementById(state, elementId));
    EXPECT_EQ(g_draws, 1);  // its layer draws it

    Call("layer_sequence_destroy", {RValue(elementId)});
    EXPECT_FALSE(made->IsAlive());
}

TEST_F(SequenceRoom, AnInstanceTrackOfANestedSequenceDrawsTheInstanceItMade) {
    const int32_t object = Object_Add();
    Object_AddEvent(Object_Find(object), EVENT_DRAW, 0, new CCode(2));
    CreateObjectLists();
    CSequence* inner = NewSequence(60, 0, 60);
    inner->AppendTrack(InstanceTrack(object));
    CSequence* outer = NewSequence(60, 0, 60);
    auto* nested = new CSequenceTrackKey();
    nested->sequenceIndex = inner->index;
    outer->AppendTrack(TrackWithKey(SEQ_TRACK_SEQUENCE, nested, 0, 60));
    const auto [elementId, instance, made] = PlayInstanceTrack(outer);
    ASSERT_NE(made, nullptr);
    made->instanceFlags |= IFLAG_DRAWN_BY_SEQUENCE;
    g_draws = 0;
    Sequence_DrawElement(Layer_FindElementById(state, elementId));
    EXPECT_EQ(g_draws, 1);
}

TEST_F(SequenceRoom, ASpritePlayedByASequenceFollowsItsFramesRaisesSpriteEventsAndEnds) {
    const int32_t object = Object_Add();
    Object_AddEvent(Object_Find(object), EVENT_OTHER, 76, new CCode(0));
    Object_AddEvent(Object_Find(object), EVENT_OTHER, 7, new CCode(1));
    CreateObjectLists();
    CSequence* frames = NewSequence(4, 0, 1, 1);  // a frame a step, played once
    CSequenceBaseTrack* track = SpriteFramesTrack(4);
    frames->AppendTrack(track);
    frames->messageEvents->AddKeyframe(2, 0, false, false, nullptr);
    auto* message = new CMessageEventKey();
    message->events = {"step"};
    frames->messageEvents->keyframes[0]->SetChannelKey(0, message);
    auto* sprite = new CSprite();
    sprite->num_subimages = 4;
    sprite->sequence = frames;
    const int32_t spriteIndex = Sprite_Add(sprite, "spr_frames");

    const bool wasNew = g_NewFormatGame;
    g_NewFormatGame = true;
    CInstance* instance = live.room->CreateInstance(0, 0, object);
    instance->spriteIndex = spriteIndex;
    instance->imageSpeed = 1;
    g_animationEnds = 0;
    g_messageElements.clear();
    std::vector<float> images;
    for (int32_t k = 0; k < 4; ++k) {
        Instance_AdvanceAnimation(instance);
        images.push_back(instance->imageIndex);
        Sequence_BroadcastSpriteEvents();
        Sequence_ClearSpriteEvents();
    }
    EXPECT_EQ(images, (std::vector<float>{1, 2, 3, 3}));  // the last key holds at the end
    EXPECT_EQ(g_messages, (std::vector<std::string>{"sprite event:step"}));
    EXPECT_EQ(g_messageElements, (std::vector<int32_t>{-1}));  // the instance is on no layer
    EXPECT_EQ(g_animationEnds, 1);
    // A head put back on the first key shows its image 0.
    Sequence_SetSpriteHead(instance, 0.0f, true);
    EXPECT_EQ(instance->imageIndex, 0.0f);

    // A plain sprite wraps and ends its animation by its own speed.
    auto* plain = new CSprite();
    plain->num_subimages = 2;
    plain->playbackSpeed = 1;
    plain->speedType = 1;
    instance->spriteIndex = Sprite_Add(plain, "spr_plain");
    instance->imageIndex = 1.5f;
    g_animationEnds = 0;
    Instance_AdvanceAnimation(instance);
    EXPECT_FLOAT_EQ(instance->imageIndex, 0.5f);
    EXPECT_EQ(g_animationEnds, 1);

    // A layer's sprite element of the same sprite walks its frame track in the layer step.
    Layer_SequenceHooks().advanceSprite = Sequence_AdvanceSpriteElement;
    const bool cameras = World_GameFlags().newFormat;
    World_GameFlags().newFormat = true;
    // Version-2 games run at the frame timer's rate: the room's speed here.
    const CFrameTimer savedTimer = g_FrameTimer;
    g_FrameTimer.framesPerSecond = static_cast<double>(live.room->speed);
    auto* element = static_cast<SpriteElement*>(LayerPool_TakeElement(ELEM_SPRITE));
    element->sprite = spriteIndex;
    const int32_t elementId = Layer_AddElement(state, layer, element, true);
    g_messages.clear();
    std::vector<float> elementImages;
    for (int32_t k = 0; k < 3; ++k) {
        Room_UpdateLayers(live.room);
        elementImages.push_back(element->imageIndex);
    }
    Sequence_BroadcastSpriteEvents();
    Sequence_ClearSpriteEvents();
    EXPECT_EQ(elementImages, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(element->frameTrackPosition, 3.0f);
    EXPECT_EQ(g_messages, (std::vector<std::string>{"sprite event:step"}));
    (void)elementId;
    World_GameFlags().newFormat = cameras;
    g_FrameTimer = savedTimer;
    g_NewFormatGame = wasNew;
    sprite->sequence = nullptr;
}

// layer_sprite_index on an element whose sprite's frames are a sequence wraps the index into the
// frame track's keyframes and puts the track's position that far into the keyframe it names; on
// a plain sprite the index is kept as given and the position left alone.
TEST_F(SequenceRoom, ASpriteElementsIndexMovesItsFrameTrackWithinTheKeyframeItNames) {
    Layer_SequenceHooks().setSpriteIndex = Sequence_SetSpriteElementIndex;
    CSequence* frames = NewSequence(10, 0);
    CSequenceBaseTrack* track = SpriteFramesTrack({{0, 2}, {2, 3}, {5, 1}, {6, 4}});  // key, length
    frames->AppendTrack(track);
    auto* sprite = new CSprite();
    sprite->num_subimages = 4;
    sprite->sequence = frames;
    const int32_t withFrames = Sprite_Add(sprite, "spr_frames");
    auto* plainSprite = new CSprite();
    plainSprite->num_subimages = 4;
    const int32_t plain = Sprite_Add(plainSprite, "spr_plain");

    const double layerId = layer->id;
    struct Case {
        int32_t sprite;
        double given, index;
        float position;  // the frame-track position after
    };
    const Case cases[] = {
        {withFrames, 5.25, 1.25, 2.75f},  // keyframe 1: key 2 plus a quarter of 3
        {withFrames, -1, 3, 6},           // keyframe 3 from its start
        {withFrames, 2.5, 2.5, 5.5f},     // inside already
        {withFrames, 4, 0, 0},
        {plain, 5.25, 5.25, 0},  // no frame track: as given, position untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const double id = static_cast<double>(Call("layer_sprite_create", {RValue(layerId), RValue(0), RValue(0), RValue(c.sprite)}));
        ASSERT_GE(id, 0);
        EXPECT_EQ(static_cast<double>(Call("layer_sprite_index", {RValue(id), RValue(c.given)})), 0.0);
        EXPECT_EQ(static_cast<double>(Call("layer_sprite_get_index", {RValue(id)})), c.index);
        auto* element = static_cast<SpriteElement*>(Layer_FindElementById(state, static_cast<int32_t>(id)));
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->frameTrackPosition, c.position);
    }
    sprite->sequence = nullptr;
}

TEST_F(SequenceRoom, OverridesSwapTheInstancesAnInstanceTrackDrives) {
    const int32_t object = Object_Add();
    const int32_t other = Object_Add();
    CreateObjectLists();
    CSequence* s = NewSequence(60, 1);
    CSequenceBaseTrack* track = InstanceTrack(object, 10);
    track->GetKeyframeStore()->AddKeyframe(20, 10, false, false, nullptr);
    auto* second = new CInstanceTrackKey();
    second->objectIndex = object;
    track->GetKeyframeStore()->keyframes[1]->SetChannelKey(0, second);
    s->AppendTrack(track);
    CSequenceInstance* instance = InstanceOf(Create(s));
    ASSERT_NE(instance, nullptr);
    Sequence_UpdateRoom(live.room);
    ASSERT_EQ(instance->bindings.size(), 2u);  // one instance per keyframe channel
    std::vector<CInstance*> made;
    for (auto& [path, binding] : instance->bindings) made.push_back(CInstance_FindById(binding.instanceId));
    ASSERT_NE(made[0], nullptr);
    ASSERT_NE(made[1], nullptr);
    EXPECT_NE(made[0], made[1]);

    CInstance* given = live.room->CreateInstance(5, 5, other);
    RValue seqInstance;
    RValue_SetObject(&seqInstance, instance);
    Call("sequence_instance_override_object", {seqInstance, RValue(object), RValue(given->id)});
    EXPECT_FALSE(made[0]->IsAlive());
    EXPECT_FALSE(made[1]->IsAlive());
    for (auto& [path, binding] : instance->bindings) {
        EXPECT_EQ(binding.instanceId, given->id);
        EXPECT_FALSE(binding.createdBySequence);
    }
    // -3 rebinds every channel to instances of the given object, made on the next update.
    Call("sequence_instance_override_object", {seqInstance, RValue(-3), RValue(other)});
    Sequence_UpdateRoom(live.room);
    for (auto& [path, binding] : instance->bindings) {
        CInstance* bound = CInstance_FindById(binding.instanceId);
        ASSERT_NE(bound, nullptr);
        EXPECT_EQ(bound->objectIndex, other);
        EXPECT_NE(bound, given);
    }
    EXPECT_TRUE(given->IsAlive());  // borrowed, never destroyed
}

TEST_F(SequenceRoom, ASequencePlayingItselfStopsAtTheNestingLimitWithOneLine) {
    CSequence* s = NewSequence(60, 1);
    auto* self = new CSequenceTrackKey();
    self->sequenceIndex = s->index;
    s->AppendTrack(TrackWithKey(SEQ_TRACK_SEQUENCE, self, 0, 60));
    const int32_t elementId = Create(s);
    ASSERT_GE(elementId, 0);
    console.Take();
    for (int i = 0; i < 3; ++i) Sequence_UpdateRoom(live.room);
    Sequence_DrawElement(Layer_FindElementById(state, elementId));
    const std::string text = console.Take();
    EXPECT_EQ(text, "Sequence nesting too deep: a sequence track plays its own sequence\n");
    // The table holds one sequence, so it nests one level deep: its track's node holds the nested
    // copy's track node, which holds none.
    int32_t levels = 0;
    for (const TrackEvalNode* node = InstanceOf(elementId)->firstNode; node; node = node->firstChild) ++levels;
    EXPECT_EQ(levels, 2);
}

TEST_F(SequenceRoom, AParticleTrackMakesASystemFromItsKeysAssetAndReplacesItWhenTheAssetChanges) {
    gamedata::ParticleEmitterDef burst;
    burst.name = "burst";
    burst.mode = 1;
    burst.number = 3;
    ASSERT_TRUE(LoadParticleAssets({burst}, {{"ps_a", 0, 0, 0, {0}}, {"ps_b", 0, 0, 0, {0}}}));

    CSequence* s = NewSequence(30, 0);
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_PARTICLE);
    for (int32_t asset = 0; asset < 2; ++asset) {
        track->GetKeyframeStore()->AddKeyframe(static_cast<float>(asset * 10), 10, false, false, nullptr);
        auto* key = new CParticleTrackKey();
        key->particleSystemIndex = asset;
        track->GetKeyframeStore()->keyframes[asset]->SetChannelKey(0, key);
    }
    s->AppendTrack(track);
    const int32_t elementId = Create(s);
    CSequenceInstance* instance = InstanceOf(elementId);
    ASSERT_NE(instance, nullptr);
    LayerElement* element = Layer_FindElementById(state, elementId);
    auto systemNow = [&] {
        const int32_t* system = instance->particles.Find(track->id);
        return system ? *system : -1;
    };
    Sequence_UpdateRoom(live.room);
    Sequence_DrawElement(element);
    const int32_t first = systemNow();
    ASSERT_GE(first, 0);
    EXPECT_TRUE(ParticleSystem_Exists(first));
    EXPECT_EQ(*instance->particleAssets.Find(track->id), 0);

    Call("layer_sequence_headpos", {RValue(elementId), RValue(12.0)});
    Sequence_DrawElement(element);
    const int32_t second = systemNow();
    int32_t highest = 0, allocated = 0;
    EXPECT_EQ(ParticleSystem_Stats(&highest, &allocated), 1);  // the old system went
    ASSERT_GE(second, 0);
    EXPECT_TRUE(ParticleSystem_Exists(second));
    EXPECT_EQ(*instance->particleAssets.Find(track->id), 1);

    Call("layer_sequence_headpos", {RValue(elementId), RValue(25.0)});
    Sequence_DrawElement(element);  // no key: no system
    EXPECT_EQ(systemNow(), -1);
    EXPECT_EQ(ParticleSystem_Stats(&highest, &allocated), 0);
    ParticleSystem_DestroyAll();
    ParticleAssets_Clear();
    ParticleType_FreeAll();
}

TEST_F(SequenceRoom, MirroredElementsFlipTheirInstancesAndFalloffMultipliesDownTheTree) {
    const int32_t object = Object_Add();
    CreateObjectLists();
    struct Case {
        double xscale, yscale;
        float wantX, wantY, wantAngle;
    };
    // The mirror goes to y while the angle matches the track's own rotation, else to x with the
    // angle turned half way (the mirror's own half turn and this one make a whole turn).
    for (const Case& c : {Case{1, -1, 1, -1, 0}, Case{-1, 1, -1, 1, -360}, Case{2, 3, 2, 3, 0}}) {
        CSequence* s = NewSequence(60, 1);
        s->AppendTrack(InstanceTrack(object));
        const auto [elementId, instance, made] = PlayInstanceTrack(s, [&](int32_t element) {
            Call("layer_sequence_xscale", {RValue(element), RValue(c.xscale)});
            Call("layer_sequence_yscale", {RValue(element), RValue(c.yscale)});
            Call("layer_sequence_angle", {RValue(element), RValue(0.0)});
        });
        ASSERT_NE(made, nullptr);
        EXPECT_FLOAT_EQ(made->imageXScale, c.wantX) << c.xscale << "," << c.yscale;
        EXPECT_FLOAT_EQ(made->imageYScale, c.wantY) << c.xscale << "," << c.yscale;
        EXPECT_FLOAT_EQ(made->imageAngle, c.wantAngle) << c.xscale << "," << c.yscale;
        Call("layer_sequence_destroy", {RValue(elementId)});
    }

    CSequence* s = NewSequence(60, 1);
    CSequenceBaseTrack* group = SequenceTrack_Create(SEQ_TRACK_GROUP);
    auto* sound = new CAudioTrackKey();
    CSequenceBaseTrack* audio = TrackWithKey(SEQ_TRACK_AUDIO, sound, 0, 60);
    RealChild(audio, "falloff", 0.5f, 0, false);
    RealChild(audio, "gain", 0.5f, 0, false);
    group->AppendChild(audio);
    s->AppendTrack(group);
    CSequenceInstance* instance = InstanceOf(Create(s));
    ASSERT_NE(instance, nullptr);
    Sequence_UpdateRoom(live.room);
    ASSERT_NE(instance->firstNode, nullptr);
    ASSERT_NE(instance->firstNode->firstChild, nullptr);
    const TrackEvalValues& v = instance->firstNode->firstChild->values;
    EXPECT_EQ(v.falloff, 0.0f);  // the group has no falloff: 0.5 x 0
    EXPECT_EQ(v.gain, 0.5f);     // its gain is 1: 0.5 x 1
}

// A track's node as a script reads it: its origin moves what the tracks below it place, and
// their image speed and index combine with its own (speeds multiply, indices add), also past a
// parameter of the parent's that the child does not set.
TEST_F(SequenceRoom, ChildNodesCombineTheirImageSpeedIndexAndPlacementWithTheirParents) {
    CSequence* s = NewSequence(60, 1);
    CSequenceBaseTrack* parent = SequenceTrack_Create(SEQ_TRACK_GROUP);
    RealChild(parent, "origin", 10, 5, false);
    RealChild(parent, "image_speed", 0.5f, 0, false);
    RealChild(parent, "image_index", 3, 0, false);
    CSequenceBaseTrack* child = SequenceTrack_Create(SEQ_TRACK_GROUP);
    RealChild(child, "image_speed", 2, 0, false);
    RealChild(child, "image_index", 1, 0, false);
    parent->AppendChild(child);
    s->AppendTrack(parent);
    CSequenceInstance* instance = InstanceOf(Create(s));
    ASSERT_NE(instance, nullptr);
    Sequence_UpdateRoom(live.room);

    const RValue top = Prop(instance, "activeTracks");
    ASSERT_EQ(top.Kind(), KIND_ARRAY);
    ASSERT_EQ(top.arr->length, 1);
    const RValue below = Prop(top.arr->elements[0].obj, "activeTracks");
    ASSERT_EQ(below.Kind(), KIND_ARRAY);
    ASSERT_EQ(below.arr->length, 1);
    VXObjectBase* node = below.arr->elements[0].obj;
    EXPECT_EQ(static_cast<double>(Prop(node, "imagespeed")), 1.0);  // 2 x 0.5
    EXPECT_EQ(static_cast<double>(Prop(node, "imageindex")), 4.0);  // 1 + 3
    const RValue matrix = Prop(node, "matrix");
    ASSERT_EQ(matrix.Kind(), KIND_ARRAY);
    ASSERT_EQ(matrix.arr->length, 16);
    std::vector<double> got;
    for (int i = 0; i < 16; ++i) got.push_back(static_cast<double>(matrix.arr->elements[i]));
    EXPECT_EQ(got, (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 5, 0, 1}));
    const RValue parentMatrix = Prop(top.arr->elements[0].obj, "matrix");
    EXPECT_EQ(static_cast<double>(parentMatrix.arr->elements[12]), -10.0);
    EXPECT_EQ(static_cast<double>(parentMatrix.arr->elements[13]), -5.0);
}

TEST_F(SequenceRoom, EventMethodsRunOnPlayingInstancesWithTheInstanceAsSelf) {
    Function_Add("test_record_self", F_RecordSelf, 0);
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("test_record_self", &index));
    RValue method;
    ASSERT_TRUE(Method_CreateForFunctionIndex(&method, index, nullptr));
    CSequence* s = NewSequence(60, 1);
    s->PutValue("event_step", method);
    s->PutValue("event_create", method);
    g_eventSelves.clear();
    CSequenceInstance* a = InstanceOf(Create(s));
    CSequenceInstance* b = InstanceOf(Create(s));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(g_eventSelves, (std::vector<VXObjectBase*>{a, b}));  // their create events
    // A played-once sequence with the same method, run to its end.
    CSequence* once = NewSequence(1, 0, 60);
    once->PutValue("event_step", method);
    CSequenceInstance* c = InstanceOf(Create(once));
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 3 && !c->finished; ++i) Sequence_UpdateRoom(live.room);
    ASSERT_TRUE(c->finished);
    g_eventSelves.clear();
    SequenceInstance_Pause(b);
    Sequence_CallEventForRoom(live.room, EVENT_STEP, 0);
    Sequence_CallEventForRoom(live.room, EVENT_STEP, 1);  // no "event_step_begin": nothing
    EXPECT_EQ(g_eventSelves, (std::vector<VXObjectBase*>{a}));  // the paused and the finished are skipped
}

// An element the room's data made (not the built-in) starts its instance at the element's own
// head and speed scale.
TEST_F(SequenceRoom, AnElementsInstanceStartsAtItsHeadAndSpeedScale) {
    CSequence* s = NewSequence(60, 0);  // half a frame a step
    auto* element = static_cast<SequenceElement*>(LayerPool_TakeElement(ELEM_SEQUENCE));
    element->sequence = s->index;
    element->headPosition = 12;
    element->speedScale = 2;
    const int32_t elementId = Layer_AddElement(state, layer, element, true);
    ASSERT_GE(elementId, 0);
    CSequenceInstance* instance = InstanceOf(elementId);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->headPosition, 12.0f);
    EXPECT_EQ(instance->previousHeadPosition, 12.0f);
    EXPECT_EQ(instance->speedScale, 2.0f);
    EXPECT_EQ(instance->elementId, elementId);
    Sequence_UpdateRoom(live.room);
    EXPECT_EQ(static_cast<double>(Call("layer_sequence_get_headpos", {RValue(elementId)})), 13.0);
    EXPECT_EQ(static_cast<double>(Call("layer_sequence_get_speedscale", {RValue(elementId)})), 2.0);
}

TEST_F(SequenceRoom, AnElementMadeForAnotherRoomWaitsForItsStart) {
    Layer_Create(&Room_Get(1)->layers, 0, "Far");
    g_LayerTargetRoom = 1;
    CSequence* s = NewSequence(60, 0);
    const int32_t element = Create(s, "far");
    ASSERT_GE(element, 0);
    EXPECT_EQ(static_cast<double>(Call("layer_sequence_get_instance", {RValue(element)})), -1.0);
    Call("layer_sequence_x", {RValue(element), RValue(33.0)});
    EXPECT_EQ(static_cast<double>(Call("layer_sequence_get_x", {RValue(element)})), 33.0);
    g_LayerTargetRoom = -1;
    Layer_FreeRoomLayers(&Room_Get(1)->layers);
}

// What an instance track writes into the instance its key made, on the update that made it (the
// element's own changes of that update count) and on the next one (only what the node applied
// or a layer offset): the world matrix is the node's placement T(-origin) S R T(position) times the
// element's (its sequence's origin, scale, angle, position and the layer's offset), taken apart
// into position, angle and scales; a mirror goes to y while the angle matches the node's own
// rotation, else to x with the angle turned half way. Fields nobody writes keep the script's.
TEST_F(SequenceRoom, InstanceTracksWriteTheWorldPlacementTheirNodeAndElementGiveThem) {
    const int32_t object = Object_Add();
    CreateObjectLists();
    struct Xy {
        bool set;
        float x, y;
    };
    struct Case {
        const char* what;
        Xy position, scale, origin;  // the instance track's parameter tracks
        bool rotates;
        float rotation;
        double ex, ey, angle, xscale, yscale;  // the element, by its built-ins (defaults: untouched)
        Xy layerOffset, sequenceOrigin;
        float x, y, imageAngle, xs, ys;  // the instance after the first update
        bool movesAgain, turnsAgain, scalesAgain;
    };
    const Xy no{false, 0, 0};
    const Case cases[] = {
        {"node position", {true, 10, 20}, no, no, false, 0, 0, 0, 0, 1, 1, no, no, 10, 20, 0, 1, 1, true, false, false},
        {"element position", no, no, no, false, 0, 100, 50, 0, 1, 1, no, no, 100, 50, 0, 1, 1, false, false, false},
        // (10, 20) turned a quarter: (20, -10), then moved by (100, 50).
        {"node position on a turned element", {true, 10, 20}, no, no, false, 0, 100, 50, 90, 1, 1, no, no, 120, 40, 90,
         1, 1, true, false, false},
        {"layer offset in x", no, no, no, false, 0, 0, 0, 0, 1, 1, {true, 30, 0}, no, 30, 0, 0, 1, 1, true, false, false},
        {"layer offset in y", no, no, no, false, 0, 0, 0, 0, 1, 1, {true, 0, 40}, no, 0, 40, 0, 1, 1, true, false, false},
        {"sequence origin", no, no, no, false, 0, 100, 50, 0, 1, 1, no, {true, 4, 6}, 96, 44, 0, 1, 1, false, false,
         false},
        {"node origin", {true, 10, 20}, no, {true, 5, 8}, false, 0, 0, 0, 0, 1, 1, no, no, 5, 12, 0, 1, 1, true, false,
         false},
        {"sequence's y origin alone", {true, 10, 20}, no, no, false, 0, 0, 0, 0, 1, 1, no, {true, 0, 6}, 10, 14, 0, 1, 1,
         true, false, false},
        {"node rotation and scale", no, {true, 2, 3}, no, true, 90, 0, 0, 0, 1, 1, no, no, 0, 0, 90, 2, 3, false, true,
         true},
        {"node and element rotation", no, no, no, true, 30, 0, 0, 60, 1, 1, no, no, 0, 0, 90, 1, 1, false, true, false},
        {"element mirrored in y", no, no, no, false, 0, 0, 0, 0, 1, -1, no, no, 0, 0, 0, 1, -1, false, false, false},
        // The world angle is -180 against the node's 0: the mirror goes to x, and no rotation is
        // written (neither the node nor the element changed one).
        {"element mirrored in x", no, no, no, false, 0, 0, 0, 0, -1, 1, no, no, 0, 0, 0, -1, 1, false, false, false},
        // The world angle is -30 against the node's 30: turned half way, the mirror goes to x.
        {"mirrored under a turned node", no, no, no, true, 30, 0, 0, 0, 1, -1, no, no, 0, 0, -210, -1, 1, false, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSequence* s = NewSequence(60, 1);
        s->xOrigin = c.sequenceOrigin.x;
        s->yOrigin = c.sequenceOrigin.y;
        CSequenceBaseTrack* track = InstanceTrack(object);
        if (c.position.set) RealChild(track, "position", c.position.x, c.position.y, false);
        if (c.scale.set) RealChild(track, "scale", c.scale.x, c.scale.y, false);
        if (c.origin.set) RealChild(track, "origin", c.origin.x, c.origin.y, false);
        if (c.rotates) RealChild(track, "rotation", c.rotation, 0, false);
        s->AppendTrack(track);
        layer->x = c.layerOffset.x;
        layer->y = c.layerOffset.y;
        const std::pair<const char*, double> steer[] = {{"layer_sequence_x", c.ex},         {"layer_sequence_y", c.ey},
                                                        {"layer_sequence_angle", c.angle},  {"layer_sequence_xscale", c.xscale},
                                                        {"layer_sequence_yscale", c.yscale}};
        const double untouched[] = {0, 0, 0, 1, 1};
        const auto [elementId, instance, made] = PlayInstanceTrack(s, [&](int32_t element) {
            for (int i = 0; i < 5; ++i)
                if (steer[i].second != untouched[i]) Call(steer[i].first, {RValue(element), RValue(steer[i].second)});
        });
        ASSERT_NE(made, nullptr);
        EXPECT_NEAR(made->x, c.x, 1e-4);
        EXPECT_NEAR(made->y, c.y, 1e-4);
        EXPECT_NEAR(made->imageAngle, c.imageAngle, 1e-3);
        EXPECT_NEAR(made->imageXScale, c.xs, 1e-5);
        EXPECT_NEAR(made->imageYScale, c.ys, 1e-5);
        EXPECT_EQ(made->imageBlend, 0xFFFFFFu);  // untinted
        EXPECT_EQ(made->imageAlpha, 1.0f);
        EXPECT_EQ(made->imageSpeed, 1.0f);
        EXPECT_EQ(made->imageIndex, 0.0f);
        EXPECT_TRUE(made->instanceFlags & IFLAG_VISIBLE);
        EXPECT_TRUE(made->instanceFlags & IFLAG_IN_SEQUENCE);
        EXPECT_EQ(made->sequenceInstance, instance);
        EXPECT_EQ(instance->firstNode->values.instanceId, made->id);

        // A script moves, turns and scales it; the next update writes back only what the node
        // applies (or the layer's offset places).
        made->SetPosition(-7, -7);
        made->SetImageAngle(7);
        made->SetImageXScale(5);
        made->SetImageYScale(5);
        Sequence_UpdateRoom(live.room);
        EXPECT_NEAR(made->x, c.movesAgain ? c.x : -7, 1e-4);
        EXPECT_NEAR(made->y, c.movesAgain ? c.y : -7, 1e-4);
        EXPECT_NEAR(made->imageAngle, c.turnsAgain ? c.imageAngle : 7, 1e-3);
        EXPECT_NEAR(made->imageXScale, c.scalesAgain ? c.xs : 5, 1e-5);
        EXPECT_NEAR(made->imageYScale, c.scalesAgain ? c.ys : 5, 1e-5);
        Call("layer_sequence_destroy", {RValue(elementId)});
    }
    layer->x = layer->y = 0;
}

// A sequence track plays the nested sequence of the key under the head at the nested head
// (clamp(head, key, key + span) - key) x f, f being the nested speed over the containing one
// (per second) or the nested speed itself (per frame), folded by the nested sequence's mode;
// keys whose sequence is gone, and heads outside every key, play nothing.
TEST_F(SequenceRoom, SequenceTracksPlayTheirKeysSequenceAtTheNestedHead) {
    struct Case {
        const char* what;
        float outerSpeed;
        int32_t outerType;
        float innerSpeed, innerLength;
        int32_t innerMode;
        float keyAt, keyLength;
        bool stretch;
        double head;
        float nestedHead;  // -1: nothing plays
    };
    const Case cases[] = {
        {"same speed", 30, 0, 30, 100, 0, 10, 20, false, 15, 5},
        {"twice as fast", 30, 0, 60, 100, 0, 10, 20, false, 15, 10},
        {"per frame", 30, 1, 2, 100, 0, 10, 20, false, 15, 10},
        {"clamped to its length", 30, 0, 90, 8, 0, 10, 20, false, 15, 8},
        {"looping", 30, 0, 90, 8, 1, 10, 20, false, 15, 7},
        {"ping-pong, on its way back", 30, 0, 90, 8, 2, 10, 20, false, 14.5, 2.5},
        {"held", 30, 0, 30, 100, 0, 10, 1, true, 25.5, 15.5},
        {"before the key", 30, 0, 30, 100, 0, 10, 20, false, 9.5, -1},
        {"after the key", 30, 0, 30, 100, 0, 10, 20, false, 30, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSequence* inner = NewSequence(c.innerLength, c.innerMode, c.innerSpeed);
        inner->AppendTrack(SequenceTrack_Create(SEQ_TRACK_GROUP));
        CSequence* outer = NewSequence(40, 0, c.outerSpeed, c.outerType);
        auto* key = new CSequenceTrackKey();
        key->sequenceIndex = inner->index;
        CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_SEQUENCE);
        track->GetKeyframeStore()->AddKeyframe(c.keyAt, c.keyLength, c.stretch, false, nullptr);
        track->GetKeyframeStore()->keyframes[0]->SetChannelKey(0, key);
        outer->AppendTrack(track);
        const int32_t elementId = Create(outer);
        CSequenceInstance* instance = InstanceOf(elementId);
        ASSERT_NE(instance, nullptr);
        Call("layer_sequence_headpos", {RValue(elementId), RValue(c.head)});
        Sequence_UpdateElement(static_cast<SequenceElement*>(Layer_FindElementById(state, elementId)), true);
        const TrackEvalNode* node = instance->firstNode;
        ASSERT_NE(node, nullptr);
        if (c.nestedHead < 0) {
            EXPECT_EQ(node->values.sequenceId, -1);
            EXPECT_EQ(node->sequence, nullptr);
            EXPECT_EQ(node->firstChild, nullptr);
        } else {
            EXPECT_EQ(node->values.sequenceId, inner->index);
            EXPECT_EQ(node->sequence, inner);
            ASSERT_NE(node->firstChild, nullptr);
            EXPECT_FLOAT_EQ(node->firstChild->values.lastHead, c.nestedHead);
        }
        Call("layer_sequence_destroy", {RValue(elementId)});
    }
}

// A particle track steps its system once per update; each update on which a looping instance
// wraps bursts its burst emitters again (stream emitters go on by the step alone).
TEST_F(SequenceRoom, AParticleTrackBurstsItsSystemAgainEachTimeTheSequenceWraps) {
    gamedata::ParticleEmitterDef burst;
    burst.name = "burst";
    burst.mode = 1;
    burst.number = 3;
    burst.lifeMin = burst.lifeMax = 1000;
    gamedata::ParticleEmitterDef stream = burst;
    stream.name = "stream";
    stream.mode = 0;
    stream.number = 2;
    ASSERT_TRUE(LoadParticleAssets({burst, stream}, {{"ps_a", 0, 0, 0, {0, 1}}}));

    CSequence* s = NewSequence(3, 1, 60);  // a frame a step: wraps on every third update
    auto* key = new CParticleTrackKey();
    key->particleSystemIndex = 0;
    CSequenceBaseTrack* track = TrackWithKey(SEQ_TRACK_PARTICLE, key, 0, 3);
    s->AppendTrack(track);
    const int32_t elementId = Create(s);
    CSequenceInstance* instance = InstanceOf(elementId);
    ASSERT_NE(instance, nullptr);
    Sequence_UpdateRoom(live.room);
    Sequence_DrawElement(Layer_FindElementById(state, elementId));
    const int32_t* system = instance->particles.Find(track->id);
    ASSERT_NE(system, nullptr);
    std::vector<int32_t> counts;
    std::vector<bool> wraps;
    for (int i = 0; i < 7; ++i) {
        Sequence_UpdateRoom(live.room);
        counts.push_back(ParticleSystem_CountParticles(*system));
        wraps.push_back(instance->wrapped != 0);
    }
    EXPECT_EQ(wraps, (std::vector<bool>{false, true, false, false, true, false, false}));
    // 3 from the first burst, 2 more at every update, 3 more at every wrap.
    EXPECT_EQ(counts, (std::vector<int32_t>{5, 10, 12, 14, 19, 21, 23}));
    ParticleSystem_DestroyAll();
    ParticleAssets_Clear();
    ParticleType_FreeAll();
}

// A clip mask draws its mask raising the stencil where it covers (colour and depth writes off,
// alpha test keeping only opaque pixels, comparison equal to the nesting level), its subject
// where the stencil equals the level plus one with the writes and alpha test of the drawing
// around it, and its mask again taking the count back off; a mask inside the subject counts one
// level further. Afterwards every state is as it was.
TEST_F(SequenceRoom, ClipMasksDrawMaskSubjectAndMaskAgainUnderTheirOwnStencilAndWriteStates) {
    const int32_t object = Object_Add();
    Object_AddEvent(Object_Find(object), EVENT_DRAW, 0, new CCode(2));
    CreateObjectLists();
    CSequence* s = NewSequence(60, 1);
    auto drawnInstance = [&](CSequenceBaseTrack* parent) {
        parent->AppendChild(InstanceTrack(object));
    };
    // outer mask: instance M; outer subject: instance S and an inner clip mask (mask m, subject s).
    CSequenceBaseTrack* outer = SequenceTrack_Create(SEQ_TRACK_CLIPMASK);
    CSequenceBaseTrack* outerMask = SequenceTrack_Create(SEQ_TRACK_CLIPMASK_MASK);
    CSequenceBaseTrack* outerSubject = SequenceTrack_Create(SEQ_TRACK_CLIPMASK_SUBJECT);
    CSequenceBaseTrack* inner = SequenceTrack_Create(SEQ_TRACK_CLIPMASK);
    CSequenceBaseTrack* innerMask = SequenceTrack_Create(SEQ_TRACK_CLIPMASK_MASK);
    CSequenceBaseTrack* innerSubject = SequenceTrack_Create(SEQ_TRACK_CLIPMASK_SUBJECT);
    drawnInstance(outerMask);
    drawnInstance(outerSubject);
    drawnInstance(innerMask);
    drawnInstance(innerSubject);
    inner->AppendChild(innerMask);
    inner->AppendChild(innerSubject);
    outerSubject->AppendChild(inner);
    outer->AppendChild(outerMask);
    outer->AppendChild(outerSubject);
    s->AppendTrack(outer);
    // A clip mask with a mask and no subject draws nothing, not even its mask.
    CSequenceBaseTrack* lonely = SequenceTrack_Create(SEQ_TRACK_CLIPMASK);
    CSequenceBaseTrack* lonelyMask = SequenceTrack_Create(SEQ_TRACK_CLIPMASK_MASK);
    drawnInstance(lonelyMask);
    lonely->AppendChild(lonelyMask);
    s->AppendTrack(lonely);
    const int32_t elementId = Create(s);
    CSequenceInstance* instance = InstanceOf(elementId);
    ASSERT_NE(instance, nullptr);
    Sequence_UpdateRoom(live.room);
    ASSERT_EQ(instance->bindings.size(), 5u);
    for (auto& [path, binding] : instance->bindings) {
        CInstance* made = CInstance_FindById(binding.instanceId);
        ASSERT_NE(made, nullptr);
        made->instanceFlags |= IFLAG_DRAWN_BY_SEQUENCE;
    }
    // Which instance each track drew: the node of its instance track names it.
    const TrackEvalNode* maskNode = instance->firstNode->firstChild;
    const TrackEvalNode* subjectNode = maskNode->next;
    const TrackEvalNode* innerNode = subjectNode->firstChild->next;
    const int32_t M = maskNode->firstChild->values.instanceId;
    const int32_t S = subjectNode->firstChild->values.instanceId;
    const int32_t m = innerNode->firstChild->firstChild->values.instanceId;
    const int32_t sub = innerNode->firstChild->next->firstChild->values.instanceId;
    ASSERT_TRUE(M > 0 && S > 0 && m > 0 && sub > 0);

    RenderStateManager& rs = g_RenderStateManager;
    rs.Reset();
    const std::pair<int32_t, uint32_t> around[] = {{RS_COLORWRITEENABLE, 0xF}, {RS_ZWRITEENABLE, 1},
                                                   {RS_ALPHATESTENABLE, 0},    {RS_ALPHAREF, 7},
                                                   {RS_ALPHAFUNC, 8},          {RS_STENCILENABLE, 0},
                                                   {RS_STENCILFUNC, 8},        {RS_STENCILREF, 0},
                                                   {RS_STENCILPASS, 1}};
    for (const auto& [id, value] : around) rs.SetRenderState(id, value);
    const ClipStates before = CurrentClipStates();
    g_drawStates.clear();
    g_recordStates = true;
    Sequence_DrawElement(Layer_FindElementById(state, elementId));
    g_recordStates = false;
    //                   colour z  test ref func stencil func ref pass
    const ClipStates mask0 = {0, 0, 1, 0, 5, 1, 3, 0, 7};
    const ClipStates subject1 = {0xF, 1, 0, 7, 8, 1, 3, 1, 1};
    const ClipStates mask1 = {0, 0, 1, 0, 5, 1, 3, 1, 7};
    const ClipStates subject2 = {0xF, 1, 0, 7, 8, 1, 3, 2, 1};
    const ClipStates unmask1 = {0, 0, 1, 0, 5, 1, 3, 2, 8};
    const ClipStates unmask0 = {0, 0, 1, 0, 5, 1, 3, 1, 8};
    const std::vector<std::pair<int32_t, ClipStates>> want = {
        {M, mask0}, {S, subject1}, {m, mask1}, {sub, subject2}, {m, unmask1}, {M, unmask0}};
    EXPECT_EQ(g_drawStates, want);
    EXPECT_EQ(CurrentClipStates(), before);
    rs.Reset();
}

// The layer-sequence built-ins' refusals and defaults in one table, one row per call in order:
// the result (the test's objects by name), the error (a refused call is made again with errors
// captured and gives what it leaves then) and the line printed; a refused or missed call changes
// neither the layer nor the element it names.
TEST_F(SequenceRoom, LayerSequenceBuiltinsRefuseMissAndDestroyAsTheirRulesSay) {
    CSequence* s = NewSequence(60, 0);
    s->name.Set("seq_walk");
    SequenceTables_PublishName(s);
    const RValue element = Call("layer_sequence_create", {S("STAGE"), RValue(5.5), RValue(6.25), S("seq_walk")});
    ASSERT_EQ(element.Kind(), KIND_REAL);
    auto* e = static_cast<SequenceElement*>(Layer_FindElementById(state, static_cast<int32_t>(element.real)));
    ASSERT_NE(e, nullptr);
    CSequenceInstance* instance = InstanceOf(static_cast<int32_t>(element.real));
    ASSERT_NE(instance, nullptr);
    const double spriteId = Layer_AddElement(state, layer, LayerPool_TakeElement(ELEM_SPRITE), true);
    const RValue none(4242.0), sprite(spriteId), index(static_cast<double>(s->index));
    auto show = [&](const RValue& v) -> std::string {
        if (v.Kind() != KIND_OBJECT) return testsupport::Shown(v);
        return v.obj == s ? "seq" : v.obj == instance ? "instance" : "object";
    };
    auto elements = [&] {
        int32_t n = 0;
        for (LayerElement* x = layer->head; x; x = x->next) ++n;
        return n;
    };
    const std::string kNoLayer = "layer_sequence_create() - could not find specified layer in current room";
    const struct Row {
        const char* name;
        std::vector<RValue> args;
        testsupport::Outcome want;
        const char* printed;
    } kRows[] = {
        {"layer_sequence_create", {S("backstage"), RValue(0.0), RValue(0.0), index}, {"-1", kNoLayer}, ""},
        {"layer_sequence_create", {RValue(4242.0), RValue(0.0), RValue(0.0), index}, {"-1", kNoLayer}, ""},
        {"layer_sequence_create", {S("stage"), RValue(0.0), RValue(0.0), RValue(99.0)},
         {"-1", "layer_sequence_create() - couldn't find specified sequence\n"}, ""},
        {"layer_sequence_create", {S("stage"), RValue(0.0), RValue(0.0), S("seq_run")},
         {"-1", "layer_sequence_create() - couldn't find specified sequence\n"}, ""},
        {"layer_sequence_create", {S("stage"), RValue(0.0), RValue(0.0)},
         {"-1", "layer_sequence_create() - wrong number of arguments"}, ""},

        // What the new element holds, read back.
        {"layer_sequence_get_x", {element}, {"5.5", ""}, ""},
        {"layer_sequence_get_y", {element}, {"6.25", ""}, ""},
        {"layer_sequence_get_angle", {element}, {"0", ""}, ""},
        {"layer_sequence_get_xscale", {element}, {"1", ""}, ""},
        {"layer_sequence_get_yscale", {element}, {"1", ""}, ""},
        {"layer_sequence_get_headpos", {element}, {"0", ""}, ""},
        {"layer_sequence_get_headdir", {element}, {"1", ""}, ""},
        {"layer_sequence_get_speedscale", {element}, {"1", ""}, ""},
        {"layer_sequence_is_paused", {element}, {"0", ""}, ""},
        {"layer_sequence_is_finished", {element}, {"0", ""}, ""},
        {"layer_sequence_get_length", {element}, {"60", ""}, ""},
        {"layer_sequence_get_sequence", {element}, {"seq", ""}, ""},
        {"layer_sequence_get_instance", {element}, {"instance", ""}, ""},
        {"sequence_instance_exists", {index}, {"true", ""}, ""},
        {"sequence_instance_exists", {RValue(s->index + 1.0)}, {"false", ""}, ""},

        // Ids that name no sequence element: defaults, and only the placement setters say so.
        {"layer_sequence_get_instance", {none}, {"-1", ""}, ""},
        {"layer_sequence_get_instance", {sprite}, {"-1", ""}, ""},
        {"layer_sequence_is_finished", {none}, {"-1", ""}, ""},
        {"layer_sequence_get_headdir", {sprite}, {"1", ""}, ""},
        {"layer_sequence_get_length", {sprite}, {"-1", ""}, ""},
        {"layer_sequence_headpos", {none, RValue(10.0)}, {"-1", ""}, ""},
        {"layer_sequence_headdir", {sprite, RValue(-1.0)}, {"-1", ""}, ""},
        {"layer_sequence_pause", {none}, {"-1", ""}, ""},
        {"layer_sequence_play", {sprite}, {"-1", ""}, ""},
        {"layer_sequence_speedscale", {none, RValue(3.0)}, {"-1", ""}, ""},
        {"layer_sequence_angle", {none, RValue(3.0)}, {"-1", ""}, "layer_sequence_angle() - invalid sequence element specified\n"},
        {"layer_sequence_yscale", {sprite, RValue(3.0)}, {"-1", ""}, "layer_sequence_yscale() - invalid sequence element specified\n"},
        {"layer_sequence_exists", {S("backstage"), element}, {"0", ""}, ""},
        {"layer_sequence_exists", {S("stage"), none}, {"0", ""}, ""},
        {"layer_sequence_exists", {S("stage"), sprite}, {"0", ""}, ""},
        {"layer_sequence_exists", {RValue(layer->id), element}, {"1", ""}, ""},

        // Wrong counts: the built-in's message, and nothing done.
        {"layer_sequence_x", {element}, {"-1", "layer_sequence_x() - wrong number of arguments"}, ""},
        {"layer_sequence_headpos", {element}, {"-1", "layer_sequence_headpos() - wrong number of arguments"}, ""},
        {"layer_sequence_headdir", {element}, {"-1", "layer_sequence_headdir() - wrong number of arguments"}, ""},
        {"layer_sequence_speedscale", {element}, {"-1", "layer_sequence_speedscale() - wrong number of arguments"}, ""},
        {"layer_sequence_pause", {element, element}, {"-1", "layer_sequence_pause() - wrong number of arguments"}, ""},
        {"layer_sequence_play", {}, {"-1", "layer_sequence_play() - wrong number of arguments"}, ""},
        {"layer_sequence_get_instance", {}, {"-1", "layer_sequence_get_instance() - wrong number of arguments"}, ""},
        {"layer_sequence_get_headdir", {}, {"1", "layer_sequence_get_headdir() - wrong number of arguments"}, ""},
        {"layer_sequence_exists", {S("stage")}, {"0", "layer_sequence_exists() - wrong number of arguments"}, ""},
        {"sequence_instance_exists", {}, {"false", "sequence_instance_exists() - wrong number of arguments"}, ""},
        {"layer_sequence_destroy", {}, {"-1", "layer_sequence_destroy() - wrong number of arguments"}, ""},
        {"layer_sequence_destroy", {element, element}, {"-1", "layer_sequence_destroy() - wrong number of arguments"}, ""},
        {"layer_sequence_destroy", {none}, {"-1", ""}, ""},
    };
    for (const Row& r : kRows) {
        SCOPED_TRACE(std::string(r.name) + " of " + std::to_string(r.args.size()) + " arguments, row " +
                     std::to_string(&r - kRows));
        EXPECT_EQ(testsupport::CallCase(r.name, r.args, nullptr, show), r.want);
        EXPECT_EQ(console.Take(), r.printed);
        EXPECT_EQ(elements(), 2);
    }
    // Nothing refused or missed moved the element or its instance.
    EXPECT_EQ(e->changed, 0u);
    EXPECT_EQ(e->angle, 0.0f);
    EXPECT_EQ(e->yscale, 1.0f);
    EXPECT_EQ(instance->headPosition, 0.0f);
    EXPECT_EQ(instance->headDirection, 1.0f);
    EXPECT_EQ(instance->speedScale, 1.0f);
    EXPECT_EQ(instance->paused, 0);
    // The head: clamped to 0 .. length; a move marks the element, a head already there does not.
    // (A step leaves the previous head behind the head: the head alone being there is not enough.)
    const struct {
        double set;
        float head;
        uint32_t changed;
        float previousBefore = -1;  // when set: the previous head before the call
    } kHeads[] = {{0, 0, 0}, {12, 12, 0x4000000}, {12, 12, 0}, {12, 12, 0x4000000, 11}, {100, 60, 0x4000000},
                  {std::nan(""), 0, 0x4000000}, {-3, 0, 0}};
    for (const auto& h : kHeads) {
        e->changed = 0;
        if (h.previousBefore >= 0) instance->previousHeadPosition = h.previousBefore;
        EXPECT_EQ(testsupport::CallCase("layer_sequence_headpos", {element, RValue(h.set)}),
                  (testsupport::Outcome{"-1", ""})) << h.set;
        EXPECT_EQ(instance->headPosition, h.head) << h.set;
        EXPECT_EQ(instance->previousHeadPosition, h.head) << h.set;
        EXPECT_EQ(e->changed, h.changed) << h.set;
    }
    // Destroy takes an element of any kind; a sequence element's instance goes with it.
    const int32_t instanceId = instance->instanceIndex;
    EXPECT_EQ(testsupport::CallCase("layer_sequence_destroy", {sprite}), (testsupport::Outcome{"-1", ""}));
    EXPECT_EQ(Layer_FindElementById(state, static_cast<int32_t>(spriteId)), nullptr);
    EXPECT_EQ(testsupport::CallCase("layer_sequence_destroy", {element}), (testsupport::Outcome{"-1", ""}));
    EXPECT_EQ(Layer_FindElementById(state, static_cast<int32_t>(element.real)), nullptr);
    EXPECT_EQ(SequenceTables::GetInstance(instanceId), nullptr);
    EXPECT_EQ(testsupport::CallCase("sequence_instance_exists", {index}), (testsupport::Outcome{"false", ""}));
    EXPECT_EQ(testsupport::CallCase("layer_sequence_get_x", {element}), (testsupport::Outcome{"-1", ""}));
}

// A graphic track's node takes the sprite of its key under the head, and its origin is the
// origin parameter plus the sprite's origin; a sequence track's node adds its nested sequence's
// origin instead. With no sprite (none under the head, or the key names none) only the parameter
// is left. The node's placement moves by minus the origin.
TEST_F(SequenceRoom, GraphicAndSequenceTracksAddTheirSpritesOrSequencesOriginToTheNodes) {
    auto* sprite = new CSprite();
    sprite->xoffset = 3;
    sprite->yoffset = 4;
    const int32_t spriteIndex = Sprite_Add(sprite, "spr_origin");
    CSequence* nested = NewSequence(10, 1);
    nested->xOrigin = 6;
    nested->yOrigin = 7;
    struct Case {
        const char* what;
        int32_t type;
        int32_t index;  // the key's sprite or sequence
        bool origin, position;  // parameters: origin (10, 5), position (20, 30)
        double head;
        int32_t wantSprite;
        float wantX, wantY;
    };
    const Case cases[] = {
        {"sprite alone", SEQ_TRACK_GRAPHIC, spriteIndex, false, false, 2, spriteIndex, 3, 4},
        {"sprite and parameter", SEQ_TRACK_GRAPHIC, spriteIndex, true, true, 2, spriteIndex, 13, 9},
        {"no such sprite", SEQ_TRACK_GRAPHIC, spriteIndex + 5, true, false, 2, -1, 10, 5},
        {"past the key", SEQ_TRACK_GRAPHIC, spriteIndex, true, true, 25, -1, 10, 5},
        {"nested sequence", SEQ_TRACK_SEQUENCE, nested->index, false, false, 2, -1, 6, 7},
        {"nested sequence and parameter", SEQ_TRACK_SEQUENCE, nested->index, true, true, 2, -1, 16, 12},
        {"past the nested key", SEQ_TRACK_SEQUENCE, nested->index, true, false, 25, -1, 10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSequence* s = NewSequence(40, 0);
        CTrackKeyBase* key = nullptr;
        if (c.type == SEQ_TRACK_GRAPHIC) {
            auto* graphic = new CGraphicTrackKey();
            graphic->spriteIndex = c.index;
            key = graphic;
        } else {
            auto* sequence = new CSequenceTrackKey();
            sequence->sequenceIndex = c.index;
            key = sequence;
        }
        CSequenceBaseTrack* track = TrackWithKey(c.type, key, 0, 20);
        if (c.origin) RealChild(track, "origin", 10, 5, false);
        if (c.position) RealChild(track, "position", 20, 30, false);
        s->AppendTrack(track);
        const int32_t elementId = Create(s);
        CSequenceInstance* instance = InstanceOf(elementId);
        ASSERT_NE(instance, nullptr);
        auto* element = static_cast<SequenceElement*>(Layer_FindElementById(state, elementId));
        Call("layer_sequence_headpos", {RValue(elementId), RValue(c.head)});
        // The second evaluation at the same head recomputes nothing: the origins are not added twice.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            element->changed |= 0x4000000;
            Sequence_UpdateElement(element, true);
            const TrackEvalNode* node = instance->firstNode;
            ASSERT_NE(node, nullptr);
            if (c.type == SEQ_TRACK_GRAPHIC) { EXPECT_EQ(node->values.spriteIndex, c.wantSprite); }
            EXPECT_EQ(node->values.xorigin, c.wantX);
            EXPECT_EQ(node->values.yorigin, c.wantY);
            EXPECT_EQ(node->values.matrix[12], (c.position ? 20 : 0) - c.wantX);
            EXPECT_EQ(node->values.matrix[13], (c.position ? 30 : 0) - c.wantY);
        }
        Call("layer_sequence_destroy", {RValue(elementId)});
    }
}

// Sequence tracks nest as deep as the table's sequences chain without a loop: every level is
// evaluated, the instance track at the bottom makes, places and draws its instance, and no
// nesting line is printed.
TEST_F(SequenceRoom, AChainOfNestedSequencesThroughTheWholeTableIsPlayedToItsBottom) {
    const int32_t object = Object_Add();
    Object_AddEvent(Object_Find(object), EVENT_DRAW, 0, new CCode(2));
    CreateObjectLists();
    CSequence* chain[4];
    for (CSequence*& s : chain) s = NewSequence(60, 1, 60);
    ASSERT_EQ(g_SequenceTables.sequenceCapacity, 4);
    CSequenceBaseTrack* bottom = InstanceTrack(object);
    RealChild(bottom, "position", 3, 4, false);
    chain[3]->AppendTrack(bottom);
    for (int32_t i = 2; i >= 0; --i) {
        auto* nested = new CSequenceTrackKey();
        nested->sequenceIndex = chain[i + 1]->index;
        CSequenceBaseTrack* track = TrackWithKey(SEQ_TRACK_SEQUENCE, nested, 0, 60);
        RealChild(track, "position", 10, 20, false);  // each level moves what it plays
        chain[i]->AppendTrack(track);
    }
    const int32_t elementId = Create(chain[0]);
    CSequenceInstance* instance = InstanceOf(elementId);
    ASSERT_NE(instance, nullptr);
    console.Take();
    Sequence_UpdateRoom(live.room);
    std::vector<int32_t> sequences;
    const TrackEvalNode* node = instance->firstNode;
    for (; node && node->firstChild; node = node->firstChild) sequences.push_back(node->values.sequenceId);
    EXPECT_EQ(sequences, (std::vector<int32_t>{chain[1]->index, chain[2]->index, chain[3]->index}));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(instance->bindings.size(), 1u);
    CInstance* made = CInstance_FindById(instance->bindings.begin()->second.instanceId);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(node->values.instanceId, made->id);
    EXPECT_EQ(made->x, 33.0f);
    EXPECT_EQ(made->y, 64.0f);
    made->instanceFlags |= IFLAG_DRAWN_BY_SEQUENCE;
    g_draws = 0;
    Sequence_DrawElement(Layer_FindElementById(state, elementId));
    EXPECT_EQ(g_draws, 1);
    EXPECT_EQ(console.Take(), "");
}

// A sequence lets go of the instances it drives when it is paused, when it finishes and when its
// element goes: they leave the sequence (no in-sequence or drawn-by-sequence flag, no sequence
// instance) and stay alive, except that the element's end destroys the ones it made; played
// again, the sequence takes its instances back on its next update.
TEST_F(SequenceRoom, PausedFinishedAndDestroyedSequencesLetGoOfTheirInstances) {
    const int32_t object = Object_Add();
    const int32_t other = Object_Add();
    CreateObjectLists();
    auto inSequence = [](CInstance* i) { return (i->instanceFlags & IFLAG_IN_SEQUENCE) != 0; };
    auto drawnBySequence = [](CInstance* i) { return (i->instanceFlags & IFLAG_DRAWN_BY_SEQUENCE) != 0; };
    CSequence* s = NewSequence(6, 0, 60);  // played once, a frame a step
    CSequenceBaseTrack* track = InstanceTrack(object, 6);
    s->AppendTrack(track);
    s->AppendTrack(InstanceTrack(other, 6));
    const int32_t elementId = Create(s);
    CSequenceInstance* instance = InstanceOf(elementId);
    ASSERT_NE(instance, nullptr);
    Sequence_UpdateRoom(live.room);
    ASSERT_EQ(instance->bindings.size(), 2u);
    // The second channel is given an existing instance to drive.
    CInstance* borrowed = live.room->CreateInstance(0, 0, other);
    RValue seqInstance;
    RValue_SetObject(&seqInstance, instance);
    Call("sequence_instance_override_object", {seqInstance, RValue(other), RValue(borrowed->id)});
    CInstance* made = nullptr;
    for (auto& [path, binding] : instance->bindings)
        if (CInstance* bound = CInstance_FindById(binding.instanceId); bound && bound->objectIndex == object)
            made = bound;
    ASSERT_NE(made, nullptr);
    Sequence_UpdateRoom(live.room);
    for (CInstance* i : {made, borrowed}) {
        EXPECT_TRUE(inSequence(i));
        EXPECT_EQ(i->sequenceInstance, instance);
        i->instanceFlags |= IFLAG_DRAWN_BY_SEQUENCE;
    }

    auto expectLetGo = [&](const char* when) {
        SCOPED_TRACE(when);
        for (CInstance* i : {made, borrowed}) {
            EXPECT_TRUE(i->IsAlive());
            EXPECT_FALSE(inSequence(i));
            EXPECT_FALSE(drawnBySequence(i));
            EXPECT_EQ(i->sequenceInstance, nullptr);
        }
    };
    Call("layer_sequence_pause", {RValue(elementId)});
    expectLetGo("paused");
    Sequence_UpdateRoom(live.room);
    expectLetGo("paused, a step on");
    Call("layer_sequence_play", {RValue(elementId)});
    Sequence_UpdateRoom(live.room);
    for (CInstance* i : {made, borrowed}) {
        EXPECT_TRUE(inSequence(i));
        EXPECT_EQ(i->sequenceInstance, instance);
        i->instanceFlags |= IFLAG_DRAWN_BY_SEQUENCE;
    }
    while (!instance->finished && instance->headPosition < 10) Sequence_UpdateRoom(live.room);
    EXPECT_TRUE(instance->finished);
    expectLetGo("finished");

    Call("layer_sequence_headpos", {RValue(elementId), RValue(1.0)});
    Sequence_UpdateRoom(live.room);
    EXPECT_TRUE(inSequence(made));
    Call("layer_sequence_destroy", {RValue(elementId)});
    EXPECT_FALSE(made->IsAlive());
    EXPECT_TRUE(borrowed->IsAlive());
    EXPECT_FALSE(inSequence(borrowed));
    EXPECT_EQ(borrowed->sequenceInstance, nullptr);
}

// A sequence whose speed is negative plays backwards: its message keys and moments come in the
// order the head passes them going down, across the wrap from 0 to the end, and the moments run
// with the instance as self whatever their method was bound to.
TEST_F(SequenceRoom, ANegativeSpeedPlaysBackwardsAndRaisesItsKeysInThatOrder) {
    const int32_t object = Object_Add();
    Object_AddEvent(Object_Find(object), EVENT_OTHER, 76, new CCode(0));
    CreateObjectLists();
    live.room->CreateInstance(0, 0, object);
    Function_Add("test_record_self", F_RecordSelf, 0);
    int32_t function = -1;
    ASSERT_TRUE(Function_Find("test_record_self", &function));
    CSequence* s = NewSequence(10, 1, -60);  // a frame a step, backwards
    for (const auto& [at, text] : std::vector<std::pair<float, const char*>>{{2, "two"}, {5, "five"}, {9, "nine"}}) {
        s->messageEvents->AddKeyframe(at, 0, false, false, nullptr);
        auto* key = new CMessageEventKey();
        key->events = {text};
        for (int32_t i = 0; i < s->messageEvents->count; ++i)
            if (s->messageEvents->keyframes[i]->position == at) s->messageEvents->keyframes[i]->SetChannelKey(0, key);
    }
    s->moments->AddKeyframe(4, 0, false, false, nullptr);
    auto* moment = new CMomentEventKey();
    RValue method;
    ASSERT_TRUE(Method_CreateForFunctionIndex(&method, function, s));  // bound elsewhere: run on the instance
    moment->PutValue("event", method);
    s->moments->keyframes[0]->SetChannelKey(0, moment);
    const int32_t elementId = Create(s);
    CSequenceInstance* instance = InstanceOf(elementId);
    ASSERT_NE(instance, nullptr);
    Call("layer_sequence_headpos", {RValue(elementId), RValue(7.5)});
    g_messages.clear();
    g_eventSelves.clear();
    std::vector<float> heads;
    std::vector<size_t> momentsAt;  // the step of each moment call
    for (int step = 0; step < 10; ++step) {
        Sequence_UpdateRoom(live.room);
        heads.push_back(instance->headPosition);
        while (momentsAt.size() < g_eventSelves.size()) momentsAt.push_back(static_cast<size_t>(step));
    }
    EXPECT_EQ(heads, (std::vector<float>{6.5f, 5.5f, 4.5f, 3.5f, 2.5f, 1.5f, 0.5f, 9.5f, 8.5f, 7.5f}));
    EXPECT_EQ(g_messages, (std::vector<std::string>{"sequence event:five", "sequence event:two", "sequence event:nine"}));
    EXPECT_EQ(momentsAt, (std::vector<size_t>{3}));  // 4.5 -> 3.5 passes 4
    EXPECT_EQ(g_eventSelves, (std::vector<VXObjectBase*>{instance}));
}

// A ping-pong sequence's moments fire once as the head passes them, whichever way its speed is
// given: 30 frames a second at 60 steps a second and half a frame a step both move the head by
// half a frame a step, so the moment at frame 1 fires on the step from 1 to 1.5 (the third) and
// on no other before the turn.
TEST_F(SequenceRoom, PingPongMomentsFireOnceWhateverTheSpeedType) {
    Function_Add("test_record_self", F_RecordSelf, 0);
    int32_t function = -1;
    ASSERT_TRUE(Function_Find("test_record_self", &function));
    struct Case {
        float speed;
        int32_t speedType;
    };
    for (const Case c : {Case{30, 0}, Case{0.5f, 1}}) {
        CSequence* s = NewSequence(8, 2, c.speed, c.speedType);
        s->moments->AddKeyframe(1, 0, false, false, nullptr);
        auto* moment = new CMomentEventKey();
        RValue method;
        ASSERT_TRUE(Method_CreateForFunctionIndex(&method, function, nullptr));
        moment->PutValue("event", method);
        s->moments->keyframes[0]->SetChannelKey(0, moment);
        const int32_t element = Create(s);
        CSequenceInstance* instance = InstanceOf(element);
        ASSERT_NE(instance, nullptr);
        g_eventSelves.clear();
        std::vector<float> heads;
        std::vector<int> momentsAt;  // the step of each moment call
        for (int step = 0; step < 8; ++step) {
            Sequence_UpdateRoom(live.room);
            heads.push_back(instance->headPosition);
            while (momentsAt.size() < g_eventSelves.size()) momentsAt.push_back(step);
        }
        EXPECT_EQ(heads, (std::vector<float>{0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4})) << c.speedType;
        EXPECT_EQ(momentsAt, (std::vector<int>{2})) << c.speedType;
        Call("layer_sequence_destroy", {RValue(element)});
    }
}

// A layer's sprite element whose sprite's frames are a ping-pong sequence walks its frame track
// up to the end, turns, walks down to 0 and turns again, showing the frame under its position;
// a plain sprite is left to the layer.
TEST_F(SequenceRoom, ASpriteElementWalksAPingPongFrameTrackBothWays) {
    CSequence* frames = NewSequence(4, 2, 1, 1);  // a frame a step, ping-pong
    CSequenceBaseTrack* track = SpriteFramesTrack(4, 10);
    frames->AppendTrack(track);
    auto* sprite = new CSprite();
    sprite->num_subimages = 4;
    sprite->sequence = frames;
    const int32_t spriteIndex = Sprite_Add(sprite, "spr_pingpong");
    auto* element = static_cast<SpriteElement*>(LayerPool_TakeElement(ELEM_SPRITE));
    element->sprite = spriteIndex;
    ASSERT_GE(Layer_AddElement(state, layer, element, true), 0);
    std::vector<float> positions, directions, images;
    for (int step = 0; step < 10; ++step) {
        ASSERT_TRUE(Sequence_AdvanceSpriteElement(element));
        positions.push_back(element->frameTrackPosition);
        directions.push_back(element->frameTrackDirection);
        images.push_back(element->imageIndex);
    }
    EXPECT_EQ(positions, (std::vector<float>{1, 2, 3, 4, 3, 2, 1, 0, 1, 2}));
    EXPECT_EQ(directions, (std::vector<float>{1, 1, 1, -1, -1, -1, -1, -1, 1, 1}));
    EXPECT_EQ(images, (std::vector<float>{11, 12, 13, 13, 13, 12, 11, 10, 11, 12}));
    element->sprite = Sprite_Add(new CSprite(), "spr_flat");
    EXPECT_FALSE(Sequence_AdvanceSpriteElement(element));
    sprite->sequence = nullptr;
}

// Drawing an element leaves the world matrix, the draw colour and alpha as they were: an
// instance it draws is drawn with the world matrix reset, and a text track's colour is its own.
TEST_F(SequenceRoom, DrawingAnElementLeavesTheWorldMatrixColourAndAlphaAsTheyWere) {
    const int32_t object = Object_Add();
    Object_AddEvent(Object_Find(object), EVENT_DRAW, 0, new CCode(2));
    CreateObjectLists();
    CSequence* s = NewSequence(60, 1);
    auto* text = new CTextTrackKey();
    text->text.Set("Hi");
    CSequenceBaseTrack* textTrack = TrackWithKey(SEQ_TRACK_TEXT, text, 0, 60);
    RealChild(textTrack, "position", 3, 4, false);  // drawn under a matrix of its own
    s->AppendTrack(textTrack);
    CSequenceBaseTrack* track = InstanceTrack(object);
    RealChild(track, "position", 10, 20, false);
    s->AppendTrack(track);
    SequenceElement* element = nullptr;
    const auto [elementId, instance, made] = PlayInstanceTrack(s, [&](int32_t id) {
        element = static_cast<SequenceElement*>(Layer_FindElementById(state, id));
        element->colour = 0x00FF00;
    });
    ASSERT_NE(made, nullptr);
    made->instanceFlags |= IFLAG_DRAWN_BY_SEQUENCE;

    float before[16], identity[16], after[16];
    Matrix_Identity(identity);
    Matrix_Identity(before);
    before[12] = 5;
    before[13] = 6;
    Graphics::SetMatrix(MATRIX_WORLD, before);
    GR_Draw_SetColour(0x123456);
    GR_Draw_SetAlpha(0.25f);
    const uint32_t colour = GR_Draw_GetColour();
    const float alpha = GR_Draw_GetAlpha();
    g_drawWorlds.clear();
    g_drawStates.clear();
    g_recordStates = true;
    Sequence_DrawElement(element);
    g_recordStates = false;
    EXPECT_EQ(g_drawWorlds, (std::vector<std::vector<float>>{std::vector<float>(identity, identity + 16)}));
    Graphics::GetMatrix(MATRIX_WORLD, after);
    EXPECT_EQ(std::vector<float>(after, after + 16), std::vector<float>(before, before + 16));
    EXPECT_EQ(GR_Draw_GetColour(), colour);
    EXPECT_EQ(GR_Draw_GetAlpha(), alpha);
    Graphics::SetMatrix(MATRIX_WORLD, identity);
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1.0f);
}

// Creation-only tracks at two levels: a group's creation-only position and its instance track's
// own each apply once, so the instance is placed at their sum on the first update and left where
// a script then moves it while the sequence plays on.
TEST_F(SequenceRoom, CreationOnlyPositionsOfAGroupAndItsInstanceTrackPlaceTheInstanceOnce) {
    const int32_t object = Object_Add();
    CreateObjectLists();
    CSequence* s = NewSequence(60, 1, 60);  // a frame a step
    CSequenceBaseTrack* group = SequenceTrack_Create(SEQ_TRACK_GROUP);
    RealChild(group, "position", 10, 20, true);
    CSequenceBaseTrack* track = InstanceTrack(object);
    RealChild(track, "position", 1, 2, true);
    group->AppendChild(track);
    s->AppendTrack(group);
    const auto [element, instance, made] = PlayInstanceTrack(s);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->x, 11.0f);
    EXPECT_EQ(made->y, 22.0f);
    made->SetPosition(50, 60);
    for (int step = 0; step < 3; ++step) {
        Sequence_UpdateRoom(live.room);
        EXPECT_EQ(made->x, 50.0f) << step;
        EXPECT_EQ(made->y, 60.0f) << step;
    }
    EXPECT_EQ(instance->headPosition, 4.0f);
}

}  // namespace
