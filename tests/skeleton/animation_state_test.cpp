#include "skeleton/animation_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skeleton/anim_fixture.h"
#include "skeleton/atlas.h"
#include "skeleton/skeleton.h"
#include "skeleton/skeleton_json.h"

namespace skel {
namespace {

using test::EventKeys;
using test::Keys;
using test::Rig;
using test::Rotate;

const char* TypeName(EventType type) {
    static const char* names[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
    return names[static_cast<int>(type)];
}

// Records what the listener is told, as "type animation" (events add their int value); the
// state's renderer object points at the log.
void Record(AnimationState& state, EventType type, TrackEntry* entry, const Event* event) {
    auto& log = *static_cast<std::vector<std::string>*>(state.rendererObject);
    std::string line = std::string(TypeName(type)) + " " + entry->animation->name;
    if (event) line += " " + event->data->name + " " + std::to_string(event->intValue);
    log.push_back(line);
}

struct Fixture {
    Rig rig;
    std::unique_ptr<AnimationStateData> data;
    std::unique_ptr<AnimationState> state;
    std::unique_ptr<Skeleton> skeleton;
    std::vector<std::string> log;

    // Call once every animation is added.
    void Start() {
        data = std::make_unique<AnimationStateData>(&rig.data);
        state = std::make_unique<AnimationState>(data.get());
        state->listener = Record;
        state->rendererObject = &log;
        skeleton = std::make_unique<Skeleton>(rig.data);
    }
    const Animation* Find(const char* name) { return rig.data.FindAnimation(name); }
    void Step(float delta) {
        state->Update(delta);
        state->Apply(*skeleton);
    }
    Bone& Hand() { return skeleton->bones[Rig::Hand]; }
    Bone& Arm() { return skeleton->bones[Rig::Arm]; }
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

TEST(SkeletonAnimationState, HalfWayMixOfWhatBothOneOrTheOtherKeys) {
    Fixture f;
    // Both key the hand's rotation (setup 0); only A keys the arm's x (setup 5), only B its y.
    f.rig.Add("A", {Rotate(Rig::Hand, {{0, 0}}), Keys(TimelineKind::TranslateX, Rig::Arm, 1, {{0, 10}})});
    f.rig.Add("B", {Rotate(Rig::Hand, {{0, 90}}), Keys(TimelineKind::TranslateY, Rig::Arm, 1, {{0, 20}})});
    f.Start();
    f.data->SetMix(f.Find("A"), f.Find("B"), 1);
    f.state->SetAnimation(0, f.Find("A"), true);
    f.Step(0);
    EXPECT_FLOAT_EQ(f.Arm().x, 15);
    const TrackEntry* b = f.state->SetAnimation(0, f.Find("B"), true);
    EXPECT_FLOAT_EQ(b->mixDuration, 1);
    struct Case {
        float at, rotation, x, y;
    } cases[] = {{0.25f, 22.5f, 12.5f, 5}, {0.5f, 45, 10, 10}, {0.75f, 67.5f, 7.5f, 15}, {1, 90, 5, 20}, {1.25f, 90, 5, 20}};
    float now = 0;
    for (const Case& c : cases) {
        f.Step(c.at - now);
        now = c.at;
        EXPECT_NEAR(f.Hand().rotation, c.rotation, 1e-3) << c.at;
        EXPECT_NEAR(f.Arm().x, c.x, 1e-3) << c.at;
        EXPECT_NEAR(f.Arm().y, c.y, 1e-3) << c.at;
    }
    EXPECT_EQ(f.state->GetCurrent(0)->mixingFrom, nullptr);  // A is gone once fully mixed out
}

TEST(SkeletonAnimationState, CrossfadedRotationTurnsTheShortWayAndKeepsIt) {
    Fixture f;
    f.rig.Add("A", {Rotate(Rig::Hand, {{0, 170}})});
    f.rig.Add("B", {Rotate(Rig::Hand, {{0, -170}})});
    f.rig.Add("still", {Rotate(Rig::Hand, {{0, 0}})});
    f.rig.Add("turning", {Rotate(Rig::Hand, {{0, 170}, {1, 200}})});
    f.Start();
    f.data->defaultMix = 1;
    // 170 to -170 is 20 degrees through 180, not 340 back through 0.
    f.state->SetAnimation(0, f.Find("A"), false);
    f.Step(0);
    f.state->SetAnimation(0, f.Find("B"), false);
    f.Step(0.5f);
    EXPECT_NEAR(f.Hand().rotation, 180, 1e-3);

    // A target that moves through 180 away from the pose (170 + 30 t) keeps turning the way it
    // started: the hand is at (170 + 30 t) x t, never flipping to the negative side.
    f.state->ClearTrack(0);
    f.state->SetAnimation(0, f.Find("still"), false);
    f.Step(0);
    f.state->SetAnimation(0, f.Find("turning"), false);
    for (int step = 1; step <= 9; ++step) {
        f.Step(0.1f);
        const float t = step * 0.1f;
        EXPECT_NEAR(f.Hand().rotation, (170 + 30 * t) * t, 1e-2) << t;
    }
}

TEST(SkeletonAnimationState, EventsFireOncePerKeyAcrossLoops) {
    Fixture f;
    f.rig.Add("walk", {EventKeys(f.rig.data, {{0.5f, 0}})}, 1);
    f.rig.Add("edges", {EventKeys(f.rig.data, {{0, 0}, {1, 1}})});
    f.Start();
    f.state->SetAnimation(0, f.Find("walk"), true);
    f.Take();
    struct Case {
        float delta;
        std::vector<std::string> log;
    } walk[] = {
        {0.4f, {}},
        {0.4f, {"event walk step 0"}},
        {0.4f, {"complete walk"}},
        {0.4f, {"event walk step 0"}},
        {0.4f, {"complete walk"}},
        // A step of several loops meets each key once: the last loop's end, then the key.
        {2.5f, {"complete walk", "event walk step 0"}},
    };
    for (const Case& c : walk) {
        f.Step(c.delta);
        EXPECT_EQ(f.Take(), c.log) << f.state->GetCurrent(0)->trackTime;
    }

    // Keys at the start and the end of a loop: both fire when a step lands on the loop's end.
    f.state->ClearTrack(0);
    f.state->SetAnimation(0, f.Find("edges"), true);
    f.Take();
    Case edges[] = {
        {0, {"event edges step 0"}},
        {0.5f, {}},
        {0.5f, {"event edges hit 1", "complete edges", "event edges step 0"}},
        {0.5f, {}},
    };
    for (const Case& c : edges) {
        f.Step(c.delta);
        EXPECT_EQ(f.Take(), c.log) << f.state->GetCurrent(0)->trackTime;
    }
}

TEST(SkeletonAnimationState, SteppingBack) {
    Fixture f;
    f.rig.Add("loop", {Rotate(Rig::Hand, {{0, 0}, {1, 90}}), EventKeys(f.rig.data, {{0.25f, 0}, {0.5f, 0}, {0.75f, 0}})});
    f.rig.Add("once", {Rotate(Rig::Hand, {{0, 0}, {1, 90}})});
    f.rig.Add("other", {Rotate(Rig::Hand, {{0, 90}})});
    f.Start();
    TrackEntry* e = f.state->SetAnimation(0, f.Find("loop"), true);
    f.Step(0.75f);
    EXPECT_EQ(f.Take(), (std::vector<std::string>{"start loop", "event loop step 0", "event loop step 1",
                                                   "event loop step 2"}));
    struct Case {
        float delta, trackTime, rotation;
        std::vector<std::string> log;
    } cases[] = {
        // Back from 0.75 to 0.25: the keys met, latest first; the one left (0.75) does not fire.
        {-0.5f, 0.25f, 22.5f, {"event loop step 1", "event loop step 0"}},
        // Back across the start to the key at 0.75 of the loop before; the track time stays
        // within the loop.
        {-0.5f, 0.75f, 67.5f, {"event loop step 2"}},
        {-0.25f, 0.5f, 45, {"event loop step 1"}},
        // Forward again across the loop's end.
        {0.625f, 1.125f, 11.25f, {"event loop step 2", "complete loop"}},
    };
    for (const Case& c : cases) {
        f.Step(c.delta);
        EXPECT_FLOAT_EQ(e->trackTime, c.trackTime) << c.delta;
        EXPECT_NEAR(f.Hand().rotation, c.rotation, 1e-3) << c.delta;
        EXPECT_EQ(f.Take(), c.log) << c.delta;
    }

    // A non-looping entry stops at its start; a crossfade goes on while stepping back.
    f.state->ClearTrack(0);
    e = f.state->SetAnimation(0, f.Find("once"), false);
    f.Step(0.5f);
    f.Step(-2);
    EXPECT_EQ(e->trackTime, 0);
    EXPECT_FLOAT_EQ(f.Hand().rotation, 0);
    f.data->SetMix(f.Find("once"), f.Find("other"), 1);
    f.state->SetAnimation(0, f.Find("other"), false);
    f.Step(-0.5f);
    EXPECT_NEAR(f.Hand().rotation, 45, 1e-3);
}

TEST(SkeletonAnimationState, AWrittenTrackTimeMovesTheShorterWay) {
    Fixture f;
    f.rig.Add("loop", {EventKeys(f.rig.data, {{0.25f, 0}, {0.5f, 0}})}, 1);
    f.Start();
    TrackEntry* e = f.state->SetAnimation(0, f.Find("loop"), true);
    for (int i = 0; i < 21; ++i) f.Step(0.25f);  // five loops and a quarter
    f.Take();
    struct Case {
        float written;
        std::vector<std::string> log;
    } cases[] = {
        {0.5f, {"event loop step 1"}},                   // from 0.25 forward
        {0.125f, {"event loop step 0"}},                 // back (leaving 0.5)
        {0.875f, {}},                                    // back across the start
        {0.3125f, {"complete loop", "event loop step 0"}},  // forward across the end
        {0.3125f, {}},
    };
    for (const Case& c : cases) {
        e->trackTime = c.written;
        f.Step(0);
        EXPECT_EQ(f.Take(), c.log) << c.written;
    }
}

// A negative track time written by the caller wraps into the loop before anything reads it: the
// animation time and the pose of the next apply are those of the same place a loop later; a
// non-looping entry holds its start.
TEST(SkeletonAnimationState, ANegativeTrackTimeWrapsIntoTheLoop) {
    Fixture f;
    f.rig.Add("spin", {Rotate(Rig::Hand, {{0, 0}, {1, 90}})});
    f.Start();
    struct Case {
        bool loop;
        float written, animationTime, rotation;
    } cases[] = {
        {true, -0.25f, 0.75f, 67.5f},
        {true, -1.75f, 0.25f, 22.5f},
        {false, -0.25f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "loop " << c.loop << " written " << c.written);
        TrackEntry* e = f.state->SetAnimation(0, f.Find("spin"), c.loop);
        f.Step(0.5f);
        e->trackTime = c.written;
        EXPECT_FLOAT_EQ(e->AnimationTime(), c.animationTime);
        f.state->Apply(*f.skeleton);
        EXPECT_NEAR(f.Hand().rotation, c.rotation, 1e-3);
        f.state->ClearTrack(0);
    }
}

TEST(SkeletonAnimationState, ListenerSeesTheEntriesLifeInOrder) {
    Fixture f;
    f.rig.Add("A", {Rotate(Rig::Hand, {{0, 0}, {1, 10}})});
    f.rig.Add("B", {Rotate(Rig::Hand, {{0, 20}, {1, 20}})});
    f.Start();
    f.data->SetMix(f.Find("A"), f.Find("B"), 0.5f);
    using Log = std::vector<std::string>;

    // Set twice before any apply: the first is replaced outright, nothing mixes.
    f.state->SetAnimation(0, f.Find("A"), false);
    TrackEntry* b = f.state->SetAnimation(0, f.Find("B"), false);
    EXPECT_EQ(f.Take(), (Log{"start A", "interrupt A", "end A", "dispose A", "start B"}));
    EXPECT_EQ(b->mixingFrom, nullptr);
    EXPECT_EQ(b->mixDuration, 0);
    f.state->ClearTrack(0);
    EXPECT_EQ(f.Take(), (Log{"end B", "dispose B"}));
    EXPECT_EQ(f.state->GetCurrent(0), nullptr);

    // A crossfade: the old entry ends once applied fully mixed out.
    f.state->SetAnimation(0, f.Find("A"), false);
    f.Step(0);
    f.state->SetAnimation(0, f.Find("B"), false);
    EXPECT_EQ(f.Take(), (Log{"start A", "interrupt A", "start B"}));
    f.Step(0.5f);
    EXPECT_EQ(f.Take(), Log{});
    f.Step(0);
    EXPECT_EQ(f.Take(), (Log{"end A", "dispose A"}));

    // Queued: B follows A at A's end, after A's completion.
    f.state->ClearTrack(0);
    f.data->SetMix(f.Find("A"), f.Find("B"), 0);
    f.state->SetAnimation(0, f.Find("A"), false);
    TrackEntry* queued = f.state->AddAnimation(0, f.Find("B"), false, 0);
    EXPECT_FLOAT_EQ(queued->delay, 1);
    f.Take();
    f.Step(0.5f);
    f.Step(0.5f);
    EXPECT_EQ(f.Take(), Log{"complete A"});
    f.Step(0.1f);
    EXPECT_EQ(f.Take(), (Log{"interrupt A", "start B"}));
    EXPECT_EQ(f.state->GetCurrent(0), queued);
    EXPECT_FLOAT_EQ(f.Hand().rotation, 20);
    f.Step(0);
    EXPECT_EQ(f.Take(), (Log{"end A", "dispose A"}));

    // Mixes copy between state data as pairs.
    AnimationStateData copy(&f.rig.data);
    EXPECT_TRUE(f.data->SetMix("B", "A", 0.25f));
    EXPECT_FALSE(f.data->SetMix("B", "none", 0.25f));
    for (const AnimationStateData::Mix& m : f.data->Mixes()) copy.SetMix(m.from, m.to, m.duration);
    EXPECT_FLOAT_EQ(copy.GetMix(f.Find("B"), f.Find("A")), 0.25f);
    EXPECT_FLOAT_EQ(copy.GetMix(f.Find("A"), f.Find("B")), 0);
    copy.defaultMix = 2;
    EXPECT_FLOAT_EQ(copy.GetMix(f.Find("A"), f.Find("A")), 2);
}

TEST(SkeletonAnimationState, AttachmentAndDrawOrderThresholdsWhileMixingOut) {
    struct Case {
        float attachmentThreshold, drawOrderThreshold, at;
        const char* attachment;
        int firstDrawn;
    } cases[] = {{0, 0, 0.25f, "a", 0},    {0.5f, 0.5f, 0.25f, "b", 2}, {0.5f, 0.5f, 0.75f, "a", 0},
                 {0.5f, 0, 0.25f, "b", 0}, {0, 0.5f, 0.25f, "a", 2}};
    for (const Case& c : cases) {
        Fixture f;
        Timeline show = Keys(TimelineKind::Attachment, Rig::Body, 0, {{0}});
        show.attachmentNames = {std::string("b")};
        Timeline order = Keys(TimelineKind::DrawOrder, -1, 0, {{0}});
        order.drawOrders = {{2, 0, 1}};
        f.rig.Add("A", {show, order});
        f.rig.Add("B", {Rotate(Rig::Hand, {{0, 90}})});
        f.Start();
        f.data->defaultMix = 1;
        TrackEntry* a = f.state->SetAnimation(0, f.Find("A"), true);
        a->attachmentThreshold = c.attachmentThreshold, a->drawOrderThreshold = c.drawOrderThreshold;
        f.Step(0);
        EXPECT_EQ(f.skeleton->slots[Rig::Body].attachment->name, "b");
        f.state->SetAnimation(0, f.Find("B"), true);
        f.Step(c.at);
        SCOPED_TRACE(testing::Message() << c.attachmentThreshold << " " << c.drawOrderThreshold << " " << c.at);
        EXPECT_EQ(f.skeleton->slots[Rig::Body].attachment->name, c.attachment);
        EXPECT_EQ(f.skeleton->drawOrder[0]->data->index, c.firstDrawn);
    }
}

TEST(SkeletonAnimationState, TracksLayerAndEmptyAnimationsMixOut) {
    Fixture f;
    f.rig.Add("base", {Rotate(Rig::Hand, {{0, 20}})});
    f.rig.Add("layer", {Rotate(Rig::Hand, {{0, 60}}), Keys(TimelineKind::TranslateX, Rig::Arm, 1, {{0, 10}})});
    f.Start();
    f.state->SetAnimation(0, f.Find("base"), true);
    struct Case {
        MixBlend blend;
        float rotation, x;
    } cases[] = {{MixBlend::Replace, 40, 10}, {MixBlend::Add, 50, 10}};
    for (const Case& c : cases) {
        f.skeleton->SetToSetupPose();
        TrackEntry* layer = f.state->SetAnimation(1, f.Find("layer"), true);
        layer->alpha = 0.5f;
        layer->mixBlend = c.blend;
        f.Step(0);
        // Over track 0's 20 at half weight; the arm's x, which only the layer keys, from setup 5.
        EXPECT_FLOAT_EQ(f.Hand().rotation, c.rotation);
        EXPECT_FLOAT_EQ(f.Arm().x, c.x);
        f.state->ClearTrack(1);
    }

    // An empty animation mixes the track back to the setup pose, then the track clears.
    f.state->ClearTrack(0);
    f.state->SetAnimation(0, f.Find("layer"), true);
    f.Step(0);
    f.state->SetEmptyAnimation(0, 1);
    f.Step(0.5f);
    EXPECT_FLOAT_EQ(f.Hand().rotation, 30);
    EXPECT_FLOAT_EQ(f.Arm().x, 10);
    for (int i = 0; i < 3; ++i) f.Step(0.5f);
    EXPECT_FLOAT_EQ(f.Hand().rotation, 0);
    EXPECT_FLOAT_EQ(f.Arm().x, 5);
    EXPECT_EQ(f.state->GetCurrent(0), nullptr);
    EXPECT_FALSE(f.state->Apply(*f.skeleton));
}

// In a crossfade each entry counts by its own alpha: A at alpha 0.5 over the setup pose puts the
// hand at 40; half way into B (alpha 1, at 0) what is left of A is 0.5 x (1 - 0.5), so the hand
// is at 20, not at the 40 that A weighed at B's alpha would give.
TEST(SkeletonAnimationState, EachEntryOfACrossfadeCountsByItsOwnAlpha) {
    Fixture f;
    f.rig.Add("A", {Rotate(Rig::Hand, {{0, 80}})});
    f.rig.Add("B", {Rotate(Rig::Hand, {{0, 0}})});
    f.Start();
    f.data->defaultMix = 1;
    f.state->SetAnimation(0, f.Find("A"), true)->alpha = 0.5f;
    f.Step(0);
    EXPECT_NEAR(f.Hand().rotation, 40, 1e-3);
    f.state->SetAnimation(0, f.Find("B"), true);
    f.Step(0.5f);
    EXPECT_NEAR(f.Hand().rotation, 20, 1e-3);
}

TEST(SkeletonAnimationState, InterruptingAMixIsContinuous) {
    Fixture f;
    f.rig.Add("A", {Rotate(Rig::Hand, {{0, 0}})});
    f.rig.Add("B", {Rotate(Rig::Hand, {{0, 90}})});
    f.rig.Add("C", {Rotate(Rig::Hand, {{0, 30}}), Keys(TimelineKind::TranslateX, Rig::Arm, 1, {{0, 10}})});
    f.Start();
    f.data->defaultMix = 1;
    f.state->SetAnimation(0, f.Find("A"), true);
    f.Step(0);
    f.state->SetAnimation(0, f.Find("B"), true);
    f.Step(0.5f);
    EXPECT_NEAR(f.Hand().rotation, 45, 1e-3);
    // C starts while B is half mixed in: nothing jumps, then C crossfades over B's pose (B has
    // meanwhile finished mixing in over A).
    f.state->SetAnimation(0, f.Find("C"), true);
    f.Step(0);
    EXPECT_NEAR(f.Hand().rotation, 45, 1e-3);
    EXPECT_NEAR(f.Arm().x, 5, 1e-3);
    f.Step(0.5f);
    EXPECT_NEAR(f.Hand().rotation, 60, 1e-3);  // lerp(90, 30, 0.5)
    EXPECT_NEAR(f.Arm().x, 10, 1e-3);
    f.Step(0);  // A leaves the chain; the pose stays
    EXPECT_NEAR(f.Hand().rotation, 60, 1e-3);
    EXPECT_EQ(f.state->GetCurrent(0)->mixingFrom->mixingFrom, nullptr);
    f.Step(0.5f);
    EXPECT_NEAR(f.Hand().rotation, 30, 1e-3);
    EXPECT_NEAR(f.Arm().x, 15, 1e-3);
}

// An exported skeleton read and played: the reader's keys as the timelines and the state take
// them (a bezier on the straight line, an attachment key, a colour with alpha, deform offsets
// from an index, an event, a draw order key).
TEST(SkeletonAnimationState, AnExportedSkeletonPlaysAsKeyed) {
    constexpr const char* kJson = R"({
      "skeleton": {"spine": "4.0.64"},
      "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 5, "rotation": 10}],
      "slots": [{"name": "body", "bone": "arm", "attachment": "square"},
                {"name": "mesh", "bone": "root", "attachment": "m"}],
      "skins": [{"name": "default", "attachments": {
        "body": {"square": {"width": 16, "height": 16}, "other": {"path": "square", "width": 16, "height": 16}},
        "mesh": {"m": {"type": "mesh", "path": "square", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                       "vertices": [0, 0, 10, 0, 10, 10], "hull": 3}}}}],
      "events": {"step": {"string": "left"}},
      "animations": {"walk": {
        "bones": {"arm": {"rotate": [{"value": 0, "curve": [0.25, 30, 0.5, 60]}, {"time": 0.75, "value": 90}]}},
        "slots": {"body": {"attachment": [{"time": 0.5, "name": "other"}], "rgba": [{"color": "ff000080"}]}},
        "deform": {"default": {"mesh": {"m": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [0, 4, 0, 4]}]}}},
        "events": [{"time": 0.5, "name": "step"}],
        "drawOrder": [{"time": 0.5, "offsets": [{"slot": "mesh", "offset": -1}]}]
      }}
    })";
    std::string error;
    auto atlas = Atlas_Read("page.png\nsize: 64, 64\nsquare\nbounds: 0, 0, 16, 16\n", "", AtlasCallbacks{}, nullptr,
                            &error);
    ASSERT_TRUE(atlas) << error;
    SkeletonJson reader(atlas.get());
    std::unique_ptr<SkeletonData> data = reader.Read(kJson);
    ASSERT_TRUE(data) << reader.Error();
    Skeleton skeleton(*data);
    AnimationStateData stateData(data.get());
    AnimationState state(&stateData);
    std::vector<std::string> log;
    state.rendererObject = &log;
    state.listener = [](AnimationState& s, EventType type, TrackEntry*, const Event* e) {
        if (type == EventType::Event)
            static_cast<std::vector<std::string>*>(s.rendererObject)
                ->push_back(e->data->name + " " + (e->stringValue.empty() ? e->data->stringValue : e->stringValue));
    };
    ASSERT_TRUE(state.SetAnimation(0, "walk", true));

    struct Case {
        float at, rotation;
        const char* attachment;
        float deformY1, deformY2;
        const char* firstDrawn;
        std::vector<std::string> events;
    } cases[] = {
        {0.25f, 40, "square", 1, 11, "body", {}},
        {0.5f, 70, "other", 2, 12, "mesh", {"step left"}},
        {0.75f, 100, "other", 3, 13, "mesh", {}},
    };
    float now = 0;
    for (const Case& c : cases) {
        state.Update(c.at - now);
        now = c.at;
        state.Apply(skeleton);
        EXPECT_NEAR(skeleton.bones[1].rotation, c.rotation, 1e-3) << c.at;
        const Slot& body = *skeleton.FindSlot("body");
        ASSERT_NE(body.attachment, nullptr);
        EXPECT_EQ(body.attachment->name, c.attachment) << c.at;
        EXPECT_FLOAT_EQ(body.color.r, 1);
        EXPECT_FLOAT_EQ(body.color.g, 0);
        EXPECT_NEAR(body.color.a, 128 / 255.0f, 1e-6);
        const std::vector<float>& deform = skeleton.FindSlot("mesh")->deform;
        ASSERT_EQ(deform.size(), 6u) << c.at;
        EXPECT_NEAR(deform[2], 10, 1e-5);
        EXPECT_NEAR(deform[3], c.deformY1, 1e-4) << c.at;
        EXPECT_NEAR(deform[5], c.deformY2, 1e-4) << c.at;
        EXPECT_EQ(skeleton.drawOrder[0]->data->name, c.firstDrawn) << c.at;
        EXPECT_EQ(std::exchange(log, {}), c.events) << c.at;
    }
}

}  // namespace
}  // namespace skel

namespace skel {
namespace {

// Clearing every track ends each track's entry, what it mixes from and what is queued after it;
// the tracks are then empty and an apply leaves the pose as it stands.
TEST(SkeletonAnimationState, ClearingAllTracksEndsEveryEntry) {
    Fixture f;
    f.rig.Add("A", {Rotate(Rig::Hand, {{0, 30}})});
    f.rig.Add("B", {Rotate(Rig::Arm, {{0, 40}})});
    f.Start();
    f.data->defaultMix = 1;
    f.state->SetAnimation(0, f.Find("A"), true);
    f.Step(0.1f);
    f.state->SetAnimation(0, f.Find("B"), true);
    f.state->AddAnimation(0, f.Find("A"), true, 5);
    f.state->SetAnimation(2, f.Find("B"), true);
    f.Step(0.1f);
    f.Take();
    f.state->ClearTracks();
    using Log = std::vector<std::string>;
    // The queued entry never started: it is only disposed.
    EXPECT_EQ(f.Take(), (Log{"dispose A", "end B", "dispose B", "end A", "dispose A", "end B", "dispose B"}));
    for (int track = 0; track < 3; ++track) EXPECT_EQ(f.state->GetCurrent(track), nullptr) << track;
    f.Hand().rotation = 5;
    f.Step(0.1f);
    EXPECT_EQ(f.Hand().rotation, 5);
    EXPECT_EQ(f.Take(), Log{});
}

// A track time written before the entry's first apply is where it starts: that apply fires the
// keys from the animation's start up to it, and from there it plays on as usual.
TEST(SkeletonAnimationState, ATrackTimeWrittenBeforeTheFirstApplyIsTheStart) {
    Fixture f;
    f.rig.Add("loop", {EventKeys(f.rig.data, {{0.25f, 0}, {0.5f, 0}})}, 1);
    f.Start();
    TrackEntry* e = f.state->SetAnimation(0, f.Find("loop"), true);
    f.Take();
    e->trackTime = 0.75f;
    f.Step(0);
    using Log = std::vector<std::string>;
    EXPECT_EQ(f.Take(), (Log{"event loop step 0", "event loop step 1"}));
    f.Step(0.5f);
    EXPECT_EQ(f.Take(), (Log{"complete loop", "event loop step 0"}));
    EXPECT_FLOAT_EQ(e->trackTime, 1.25f);
}

// Stepped back past its start, a looping entry that plays part of its animation wraps by the
// length of that part.
TEST(SkeletonAnimationState, SteppingBackWrapsByThePlayedPart) {
    Fixture f;
    f.rig.Add("loop", {Rotate(Rig::Hand, {{0, 0}, {1, 90}})}, 1);
    f.Start();
    TrackEntry* e = f.state->SetAnimation(0, f.Find("loop"), true);
    e->animationStart = 0.25f;
    e->animationEnd = 1;
    f.Step(0.5f);
    f.Step(-0.625f);
    EXPECT_FLOAT_EQ(e->trackTime, 0.625f);  // -0.125 + 0.75
}

// Crossfades interrupted again and again keep at most 32 entries mixing on a track: the oldest
// beyond are ended.
TEST(SkeletonAnimationState, AChainOfCrossfadesKeepsThirtyTwoEntries) {
    Fixture f;
    f.rig.Add("A", {Rotate(Rig::Hand, {{0, 30}})});
    f.rig.Add("B", {Rotate(Rig::Hand, {{0, 60}})});
    f.Start();
    f.data->defaultMix = 100;
    int ended = 0;
    for (int k = 1; k <= 40; ++k) {
        f.state->SetAnimation(0, f.Find(k % 2 ? "B" : "A"), true);
        f.Step(0.01f);
        int chain = 0;
        for (TrackEntry* e = f.state->GetCurrent(0); e; e = e->mixingFrom) ++chain;
        EXPECT_EQ(chain, std::min(k, 32)) << k;
        for (const std::string& line : f.Take()) ended += line.rfind("end ", 0) == 0;
        EXPECT_EQ(ended, std::max(k - 32, 0)) << k;
    }
}

}  // namespace
}  // namespace skel
