/*
 * Checks what keyed timelines do to a skeleton: bones, slot colours, attachments, mesh deforms,
 * events, draw order and constraints, and at the end a whole looping animation. The tests mostly
 * run a table of cases: build a Rig, key a timeline, make a fresh Skeleton from the rig's data,
 * put the pose somewhere other than the expected result, apply at one time, and compare. Bone keys
 * are relative to the setup pose (scale multiplies it, the rest adds to it), while colour and
 * constraint keys are values in their own right. The blend picks what a key mixes from, the setup
 * or the current pose, and the alpha how far it goes.
 */
#include "skeleton/animation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "skeleton/anim_fixture.h"
#include "skeleton/geometry.h"
#include "skeleton/skeleton.h"

namespace skel {
namespace {

using test::Keys;
using test::Rig;
using test::Rotate;

// Shorthand for tests that look at the pose alone. The defaults, full weight with blend setup
// going in, make the result depend on the setup pose and the key, not on what the skeleton held
// before.
void Apply(const Timeline& t, Skeleton& s, float time, float alpha = 1, MixBlend blend = MixBlend::Setup,
           MixDirection direction = MixDirection::In) {
    // The previous time of -1 lies before all keys used here, and the null event list means no
    // events are collected. The event tests need both, so they call Timeline_Apply themselves.
    Timeline_Apply(t, s, -1, time, nullptr, alpha, blend, direction);
}

// Expected values are setup combined with the interpolated key. A quarter of the way from 0 to 90
// is 22.5, plus the setup rotation 10 gives 32.5; scale x half way from 1 to 3 is 2, times the
// setup 2 gives 4. Past the last key its value holds.
TEST(SkeletonTimelines, BoneKeysBetweenAndAfterKeys) {
    Rig rig;
    Timeline stepped = Rotate(Rig::Arm, {{0, 10}, {1, 90}});
    // Key 0 now holds its value until key 1: at 0.99 the arm is still at 10 + 10 = 20, and exactly
    // at 1 it jumps to 10 + 90 = 100.
    Timeline_SetStepped(stepped, 0);
    // Control points on the straight line from (0, 0) to (1, 60).
    Timeline bezier = Rotate(Rig::Arm, {{0, 0}, {1, 60}});
    // The last eight numbers are four points as time and value: the start key, two control points,
    // the end key. The end points repeat the keys' own times and values. With the controls on the
    // line the curve must give the linear result, 30 at time 0.5, so 40 with the setup.
    Timeline_SetBezier(bezier, 0, 0, 0, 0, 1.0f / 3, 20, 2.0f / 3, 40, 1, 60);
    // Eased in: both control values at the start value.
    Timeline eased = Rotate(Rig::Arm, {{0, 0}, {1, 60}});
    // The exact curve is at only about 2.5 at time 0.5, where a straight line would be at 30.
    Timeline_SetBezier(eased, 0, 0, 0, 0, 0.5f, 0, 1, 0, 1, 60);
    struct Case {
        const char* what;
        Timeline timeline;
        float time;
        // A pointer to member lets one table check a different bone field in each row.
        float Bone::*field;
        float expected;
    } cases[] = {
        // The arm's setup: x 5, y 0, rotation 10, scale 2 x 1, shear 0.
        {"rotate linear", Rotate(Rig::Arm, {{0, 0}, {1, 90}}), 0.25f, &Bone::rotation, 32.5f},
        {"rotate after the last key", Rotate(Rig::Arm, {{0, 0}, {1, 90}}), 2, &Bone::rotation, 100},
        {"rotate stepped", stepped, 0.99f, &Bone::rotation, 20},
        {"rotate stepped at the next key", stepped, 1, &Bone::rotation, 100},
        {"rotate bezier on the line", bezier, 0.5f, &Bone::rotation, 40},
        {"translate x", Keys(TimelineKind::Translate, Rig::Arm, 2, {{0, 0, 0}, {2, 4, -8}}), 1, &Bone::x, 7},
        {"translate y", Keys(TimelineKind::Translate, Rig::Arm, 2, {{0, 0, 0}, {2, 4, -8}}), 1, &Bone::y, -4},
        {"translatex", Keys(TimelineKind::TranslateX, Rig::Arm, 1, {{0, 10}}), 0, &Bone::x, 15},
        {"translatey", Keys(TimelineKind::TranslateY, Rig::Arm, 1, {{0, 3}}), 0, &Bone::y, 3},
        {"scale x multiplies setup", Keys(TimelineKind::Scale, Rig::Arm, 2, {{0, 1, 1}, {1, 3, 2}}), 0.5f,
         &Bone::scaleX, 4},
        {"scale y", Keys(TimelineKind::Scale, Rig::Arm, 2, {{0, 1, 1}, {1, 3, 2}}), 0.5f, &Bone::scaleY, 1.5f},
        {"scalex", Keys(TimelineKind::ScaleX, Rig::Arm, 1, {{0, 0.5f}}), 0, &Bone::scaleX, 1},
        {"scaley", Keys(TimelineKind::ScaleY, Rig::Arm, 1, {{0, 4}}), 0, &Bone::scaleY, 4},
        {"shear x", Keys(TimelineKind::Shear, Rig::Arm, 2, {{0, 10, 20}}), 0, &Bone::shearX, 10},
        {"shear y", Keys(TimelineKind::Shear, Rig::Arm, 2, {{0, 10, 20}}), 0, &Bone::shearY, 20},
        {"shearx", Keys(TimelineKind::ShearX, Rig::Arm, 1, {{0, 5}}), 0, &Bone::shearX, 5},
        {"sheary", Keys(TimelineKind::ShearY, Rig::Arm, 1, {{0, 7}}), 0, &Bone::shearY, 7},
        {"setup before the first key", Rotate(Rig::Arm, {{1, 90}}), 0.5f, &Bone::rotation, 10},
    };
    for (const Case& c : cases) {
        Skeleton s(rig.data);
        Bone& arm = s.bones[Rig::Arm];
        // 50 is not the expected value of any row, so a field that the timeline fails to write
        // shows up. It also proves that blend setup ignores the current pose, before the first key
        // as well.
        arm.rotation = arm.x = arm.y = arm.shearX = arm.shearY = 50;
        arm.scaleX = arm.scaleY = 50;
        Apply(c.timeline, s, c.time);
        EXPECT_NEAR(arm.*c.field, c.expected, 1e-3) << c.what;
    }
    // The eased curve lags the line and catches up at the end.
    Skeleton s(rig.data);
    Apply(eased, s, 0.5f);
    // A straight line would give 40 here and the bound is 35. The margin leaves room for a curve
    // evaluated approximately, while a curve treated as linear still fails.
    EXPECT_LT(s.bones[Rig::Arm].rotation, 10 + 30 - 5);
    Apply(eased, s, 1);
    EXPECT_FLOAT_EQ(s.bones[Rig::Arm].rotation, 70);
}

// Rotation with the pose at 50 and half weight: setup goes 10 + 30 / 2 = 25; first and replace go
// half way from 50 to the target 40, so 45; add puts half the key on the pose, 50 + 15 = 65. First
// and replace differ only before the first key, where first mixes toward the setup, 30, and
// replace does nothing.
TEST(SkeletonTimelines, BlendsAndDirections) {
    Rig rig;
    const Timeline rotate = Rotate(Rig::Arm, {{0, 30}});
    const Timeline later = Rotate(Rig::Arm, {{1, 30}});
    // Add uses the distance from setup to target, not the target: 3 + (4 - 2) / 2 = 4. With the
    // pose flipped to -3, mixing in heads for +4 and gets to 0.5, but mixing out heads for -4 and
    // gets to -3.5, so a flipped bone does not pass through zero while it fades. At full weight
    // the sign of the pose is not kept and the result is plain 4.
    const Timeline scale = Keys(TimelineKind::ScaleX, Rig::Arm, 1, {{0, 2}});  // 2 x setup 2 = 4
    struct Case {
        const char* what;
        const Timeline* timeline;
        float time, pose, alpha;
        MixBlend blend;
        MixDirection direction;
        float expected;
    } cases[] = {
        // Rotate: setup 10, the pose at 50, the key 30 above setup, half weight.
        {"setup", &rotate, 0, 50, 0.5f, MixBlend::Setup, MixDirection::In, 25},
        {"first", &rotate, 0, 50, 0.5f, MixBlend::First, MixDirection::In, 45},
        {"replace", &rotate, 0, 50, 0.5f, MixBlend::Replace, MixDirection::In, 45},
        {"add", &rotate, 0, 50, 0.5f, MixBlend::Add, MixDirection::In, 65},
        {"before the key: setup", &later, 0.5f, 50, 0.5f, MixBlend::Setup, MixDirection::In, 10},
        {"before the key: first", &later, 0.5f, 50, 0.5f, MixBlend::First, MixDirection::In, 30},
        {"before the key: replace", &later, 0.5f, 50, 0.5f, MixBlend::Replace, MixDirection::In, 50},
        {"before the key: add", &later, 0.5f, 50, 0.5f, MixBlend::Add, MixDirection::In, 50},
        // Scale x: setup 2, key target 4.
        {"scale setup", &scale, 0, 3, 0.5f, MixBlend::Setup, MixDirection::In, 3},
        {"scale replace", &scale, 0, 3, 0.5f, MixBlend::Replace, MixDirection::In, 3.5f},
        {"scale add", &scale, 0, 3, 0.5f, MixBlend::Add, MixDirection::In, 4},
        {"scale in through zero", &scale, 0, -3, 0.5f, MixBlend::Replace, MixDirection::In, 0.5f},
        {"scale out keeps the flip's sign", &scale, 0, -3, 0.5f, MixBlend::Replace, MixDirection::Out, -3.5f},
        {"scale out at full weight", &scale, 0, -3, 1, MixBlend::Replace, MixDirection::Out, 4},
    };
    for (const Case& c : cases) {
        Skeleton s(rig.data);
        Bone& arm = s.bones[Rig::Arm];
        // The field is chosen by the timeline's address, so a new scale row has to point at this
        // same scale object; a copy would be checked against the rotation.
        float& field = c.timeline == &scale ? arm.scaleX : arm.rotation;
        field = c.pose;
        Apply(*c.timeline, s, c.time, c.alpha, c.blend, c.direction);
        EXPECT_NEAR(field, c.expected, 1e-4) << c.what;
    }
}

// Before its first key every timeline takes its property to the setup value with blend setup,
// part of the way there with blend first (by the alpha), and leaves it with replace and add.
TEST(SkeletonTimelines, BeforeTheFirstKeyEachPropertyMixesToItsSetup) {
    // Each key is at time 1 and is applied at 0.5 with a weight of 0.25. For scale x, setup 2 and
    // pose 50, blend setup gives 2 whatever the weight, first gives 50 + (2 - 50) * 0.25 = 38, and
    // replace and add keep 50.
    Rig rig;
    using Field = float& (*)(Skeleton&);
    struct Case {
        const char* what;
        Timeline timeline;
        // Returns a reference, so the same accessor writes the pose before the apply and reads the
        // result after it. The lambdas must not capture anything, or they would not convert to
        // this function pointer.
        Field field;
        // Rows for channels that the timeline does not key have the same number in both, which
        // makes the expected value the pose under all four blends.
        float setup, pose;
    } cases[] = {
        {"scale x", Keys(TimelineKind::Scale, Rig::Arm, 2, {{1, 3, 3}}), [](Skeleton& s) -> float& { return s.bones[Rig::Arm].scaleX; }, 2, 50},
        {"scale y", Keys(TimelineKind::Scale, Rig::Arm, 2, {{1, 3, 3}}), [](Skeleton& s) -> float& { return s.bones[Rig::Arm].scaleY; }, 1, 50},
        {"scalex", Keys(TimelineKind::ScaleX, Rig::Arm, 1, {{1, 3}}), [](Skeleton& s) -> float& { return s.bones[Rig::Arm].scaleX; }, 2, 50},
        {"scaley", Keys(TimelineKind::ScaleY, Rig::Arm, 1, {{1, 3}}), [](Skeleton& s) -> float& { return s.bones[Rig::Arm].scaleY; }, 1, 50},
        {"translate y", Keys(TimelineKind::Translate, Rig::Arm, 2, {{1, 3, 3}}), [](Skeleton& s) -> float& { return s.bones[Rig::Arm].y; }, 0, 50},
        {"shear y", Keys(TimelineKind::Shear, Rig::Arm, 2, {{1, 3, 3}}), [](Skeleton& s) -> float& { return s.bones[Rig::Arm].shearY; }, 0, 50},
        {"light alpha", Keys(TimelineKind::Rgba2, Rig::Body, 7, {{1, 0, 0, 0, 0, 0, 0, 0}}), [](Skeleton& s) -> float& { return s.slots[Rig::Body].color.a; }, 1, 0.5f},
        {"rgba red", Keys(TimelineKind::Rgba, Rig::Body, 4, {{1, 0, 0, 0, 0}}), [](Skeleton& s) -> float& { return s.slots[Rig::Body].color.r; }, 1, 0.5f},
        {"rgb blue", Keys(TimelineKind::Rgb, Rig::Body, 3, {{1, 0, 0, 0}}), [](Skeleton& s) -> float& { return s.slots[Rig::Body].color.b; }, 0.25f, 0.75f},
        {"alpha", Keys(TimelineKind::Alpha, Rig::Body, 1, {{1, 0}}), [](Skeleton& s) -> float& { return s.slots[Rig::Body].color.a; }, 1, 0.5f},
        // Channels a timeline does not key stay as they are (their "setup" here is the pose).
        {"rgb leaves alpha", Keys(TimelineKind::Rgb, Rig::Body, 3, {{1, 0, 0, 0}}), [](Skeleton& s) -> float& { return s.slots[Rig::Body].color.a; }, 0.5f, 0.5f},
        {"alpha leaves red", Keys(TimelineKind::Alpha, Rig::Body, 1, {{1, 0}}), [](Skeleton& s) -> float& { return s.slots[Rig::Body].color.r; }, 0.5f, 0.5f},
        {"rgba leaves dark", Keys(TimelineKind::Rgba, Rig::Body, 4, {{1, 0, 0, 0, 0}}), [](Skeleton& s) -> float& { return s.slots[Rig::Body].dark.r; }, 0.5f, 0.5f},
        {"rgb2 light green", Keys(TimelineKind::Rgb2, Rig::Body, 6, {{1, 0, 0, 0, 0, 0, 0}}), [](Skeleton& s) -> float& { return s.slots[Rig::Body].color.g; }, 0.5f, 0.75f},
        {"rgb2 leaves alpha", Keys(TimelineKind::Rgb2, Rig::Body, 6, {{1, 0, 0, 0, 0, 0, 0}}), [](Skeleton& s) -> float& { return s.slots[Rig::Body].color.a; }, 0.5f, 0.5f},
        {"dark red", Keys(TimelineKind::Rgba2, Rig::Body, 7, {{1, 0, 0, 0, 0, 0, 0, 0}}), [](Skeleton& s) -> float& { return s.slots[Rig::Body].dark.r; }, 0.1f, 0.5f},
        {"dark blue", Keys(TimelineKind::Rgb2, Rig::Body, 6, {{1, 0, 0, 0, 0, 0, 0}}), [](Skeleton& s) -> float& { return s.slots[Rig::Body].dark.b; }, 0.3f, 0.5f},
        {"ik mix", Keys(TimelineKind::Ik, 0, 5, {{1, 1, 1, 1, 1, 1}}), [](Skeleton& s) -> float& { return s.ikConstraints[0].mix; }, 0.5f, 0},
        {"ik softness", Keys(TimelineKind::Ik, 0, 5, {{1, 1, 1, 1, 1, 1}}), [](Skeleton& s) -> float& { return s.ikConstraints[0].softness; }, 2, 0},
        {"transform rotate mix", Keys(TimelineKind::Transform, 0, 6, {{1, 0, 0, 0, 0, 0, 0}}), [](Skeleton& s) -> float& { return s.transformConstraints[0].mixRotate; }, 0.5f, 0},
        {"transform shear mix", Keys(TimelineKind::Transform, 0, 6, {{1, 0, 0, 0, 0, 0, 0}}), [](Skeleton& s) -> float& { return s.transformConstraints[0].mixShearY; }, 1, 0},
        {"path position", Keys(TimelineKind::PathPosition, 0, 1, {{1, 0}}), [](Skeleton& s) -> float& { return s.pathConstraints[0].position; }, 3, 50},
        {"path spacing", Keys(TimelineKind::PathSpacing, 0, 1, {{1, 0}}), [](Skeleton& s) -> float& { return s.pathConstraints[0].spacing; }, 4, 50},
        {"path rotate mix", Keys(TimelineKind::PathMix, 0, 3, {{1, 0, 0, 0}}), [](Skeleton& s) -> float& { return s.pathConstraints[0].mixRotate; }, 0.5f, 0},
        {"path y mix", Keys(TimelineKind::PathMix, 0, 3, {{1, 0, 0, 0}}), [](Skeleton& s) -> float& { return s.pathConstraints[0].mixY; }, 1, 0},
    };
    for (const Case& c : cases) {
        for (MixBlend blend : {MixBlend::Setup, MixBlend::First, MixBlend::Replace, MixBlend::Add}) {
            SCOPED_TRACE(testing::Message() << c.what << ", blend " << static_cast<int>(blend));
            Skeleton s(rig.data);
            c.field(s) = c.pose;
            IkConstraint& ik = s.ikConstraints[0];
            // The opposite of the setup switches, which are bend direction 1 with compress and
            // stretch off, so that taking the setup back can be told from leaving them alone.
            ik.bendDirection = -1, ik.compress = ik.stretch = true;
            Apply(c.timeline, s, 0.5f, 0.25f, blend);
            const float want = blend == MixBlend::Setup   ? c.setup
                               : blend == MixBlend::First ? c.pose + (c.setup - c.pose) * 0.25f
                                                          : c.pose;
            EXPECT_NEAR(c.field(s), want, 1e-5);
            // Only an ik timeline touches the switches; on the other rows they would still hold
            // the values set above and the checks below would fail for blends setup and first.
            if (c.timeline.kind != TimelineKind::Ik) continue;
            // The switches take their setup values with the blends that mix toward it.
            const bool back = blend == MixBlend::Setup || blend == MixBlend::First;
            // Switches cannot be mixed part way: even at a weight of 0.25, blend first takes the
            // setup value whole.
            EXPECT_EQ(ik.bendDirection, back ? 1 : -1);
            EXPECT_EQ(ik.compress, !back);
            EXPECT_EQ(ik.stretch, !back);
        }
    }
}

// The shortest-way rotation: before the first key setup takes the setup rotation, first turns
// toward it by the alpha, replace leaves the bone; after it the bone turns the short way to the
// key (from the setup with blend setup) and keeps its turns near the last ones.
TEST(SkeletonTimelines, ShortestRotationBeforeAndAfterTheFirstKey) {
    // At the key the target is 10 + 30 = 40. Replace at half weight turns from 50 to 45; setup
    // starts from 10 instead of the pose and gets to 25. From -150 the direct difference is 190,
    // more than half a turn, so the bone goes -170 instead, and half of that gives -235. The
    // result is not wrapped back into a single turn.
    Rig rig;
    const Timeline later = Rotate(Rig::Arm, {{1, 30}});  // the arm's setup rotation is 10
    const struct {
        float time, pose, alpha;
        MixBlend blend;
        float expected;
    } cases[] = {
        {0.5f, 50, 0.25f, MixBlend::Setup, 10},
        {0.5f, 50, 0.25f, MixBlend::First, 40},
        {0.5f, 50, 0.25f, MixBlend::Replace, 50},
        {0.5f, 50, 0.25f, MixBlend::Add, 50},
        {1, 50, 0.5f, MixBlend::Replace, 45},
        {1, 50, 0.5f, MixBlend::Setup, 25},
        {1, -150, 0.5f, MixBlend::Replace, -235},  // to 40 the short way: 170 down, not 190 up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " pose " << c.pose << " blend " << static_cast<int>(c.blend));
        Skeleton s(rig.data);
        s.bones[Rig::Arm].rotation = c.pose;
        // State that the call keeps about the turn between applies. It is zeroed for each case so
        // that no row continues the turn of the row before.
        float memory[2] = {0, 0};
        RotateTimeline_ApplyShortest(later, s, c.time, c.alpha, c.blend, memory);
        EXPECT_NEAR(s.bones[Rig::Arm].rotation, c.expected, 1e-4);
    }
}

// Colour keys hold the colour itself, not an offset. Red at half weight goes from setup 1 toward
// 0.2 and gives 0.6; with replace it starts from the pose 0 and gives 0.1. The two-colour kinds
// list the light channels first, then the dark ones, and the kinds without alpha leave it out of
// the key.
TEST(SkeletonTimelines, ColourKeysMixLightAndDarkChannels) {
    Rig rig;
    struct Case {
        const char* what;
        Timeline timeline;
        float alpha;
        MixBlend blend;
        Color light, dark;
    } cases[] = {
        // Setup light (1, 0.5, 0.25, 1), dark (0.1, 0.2, 0.3); the pose starts all 0.
        {"rgba setup half", Keys(TimelineKind::Rgba, Rig::Body, 4, {{0, 0.2f, 0.4f, 0.6f, 0.8f}}), 0.5f,
         MixBlend::Setup, {0.6f, 0.45f, 0.425f, 0.9f}, {0, 0, 0, 1}},
        {"rgba replace half", Keys(TimelineKind::Rgba, Rig::Body, 4, {{0, 0.2f, 0.4f, 0.6f, 0.8f}}), 0.5f,
         MixBlend::Replace, {0.1f, 0.2f, 0.3f, 0.4f}, {0, 0, 0, 1}},
        {"rgb leaves alpha", Keys(TimelineKind::Rgb, Rig::Body, 3, {{0, 0.2f, 0.4f, 0.6f}}), 1, MixBlend::Setup,
         {0.2f, 0.4f, 0.6f, 0}, {0, 0, 0, 1}},
        {"alpha alone", Keys(TimelineKind::Alpha, Rig::Body, 1, {{0, 0.5f}}), 1, MixBlend::Setup, {0, 0, 0, 0.5f},
         {0, 0, 0, 1}},
        {"rgba2", Keys(TimelineKind::Rgba2, Rig::Body, 7, {{0, 0.2f, 0.4f, 0.6f, 0.8f, 0.5f, 0.6f, 0.7f}}), 1,
         MixBlend::Setup, {0.2f, 0.4f, 0.6f, 0.8f}, {0.5f, 0.6f, 0.7f, 1}},
        {"rgb2 half from setup", Keys(TimelineKind::Rgb2, Rig::Body, 6, {{0, 0.2f, 0.4f, 0.6f, 0.5f, 0.6f, 0.7f}}),
         0.5f, MixBlend::Setup, {0.6f, 0.45f, 0.425f, 0}, {0.3f, 0.4f, 0.5f, 1}},
        {"overshooting curves are clamped", Keys(TimelineKind::Rgba, Rig::Body, 4, {{0, 1.5f, -0.5f, 0, 1}}), 1,
         MixBlend::Setup, {1, 0, 0, 1}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Skeleton s(rig.data);
        Slot& slot = s.slots[Rig::Body];
        // Zero differs from the setup alpha of 1, so a timeline without an alpha channel that
        // resets alpha to its setup is caught: the rgb row expects 0 even with blend setup.
        slot.color = {0, 0, 0, 0};
        slot.dark = {0, 0, 0, 1};
        Apply(c.timeline, s, 0, c.alpha, c.blend);
        // Seven channels, not eight: the dark colour's alpha is left out of the comparison,
        // because no timeline keys it.
        const float got[7] = {slot.color.r, slot.color.g, slot.color.b, slot.color.a, slot.dark.r, slot.dark.g, slot.dark.b};
        const float want[7] = {c.light.r, c.light.g, c.light.b, c.light.a, c.dark.r, c.dark.g, c.dark.b};
        for (int i = 0; i < 7; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << c.what << " channel " << i;
    }
}

// A bone only a skin brings is not there without that skin: its keys, and the keys of the
// slots on it, change nothing until the skin is set.
TEST(SkeletonTimelines, KeysOfABoneTheSkinLacksAndOfItsSlotsApplyNothing) {
    Rig rig;
    // Set on the data before any skeleton is built from it. The body slot's keys depend on this
    // bone as well, which is why the colour and attachment are expected to follow the skin.
    rig.data.bones[Rig::Arm].skinRequired = true;
    Skin withArm("with arm");
    // This skin is given the bone and no attachments, so "b" has to be found apart from it. It is
    // passed by address and therefore declared outside the loop, where it outlives the skeletons.
    withArm.bones.push_back(Rig::Arm);
    const Timeline rotate = Rotate(Rig::Arm, {{0, 30}});
    const Timeline colour = Keys(TimelineKind::Rgba, Rig::Body, 4, {{0, 0.2f, 0.4f, 0.6f, 0.8f}});
    const Timeline attachment = [] {
        // Attachment keys carry just a time; the names sit in a separate list, one entry per key
        // in the same order.
        Timeline t = Keys(TimelineKind::Attachment, Rig::Body, 0, {{0}});
        t.attachmentNames = {std::string("b")};
        return t;
    }();
    for (bool skinned : {false, true}) {
        SCOPED_TRACE(skinned ? "skin with the bone" : "no skin");
        Skeleton s(rig.data);
        s.SetSkin(skinned ? &withArm : nullptr);
        // Needed after the skin is set and before the keys are applied: the bone's active flag has
        // to match the new skin by then, since inactive bones and their slots are skipped. The
        // assert below confirms it, so that a failure here is not mistaken for one in the
        // timelines.
        s.UpdateCache();
        ASSERT_EQ(s.bones[Rig::Arm].active, skinned);
        Slot& slot = s.slots[Rig::Body];
        slot.color = {0, 0, 0, 0};
        for (const Timeline* t : {&rotate, &colour, &attachment}) Apply(*t, s, 0);
        // With the bone, 10 + 30 = 40; without it, the rotation stays at the setup value the
        // skeleton was built with.
        EXPECT_FLOAT_EQ(s.bones[Rig::Arm].rotation, skinned ? 40 : 10);
        EXPECT_FLOAT_EQ(slot.color.g, skinned ? 0.4f : 0);
        ASSERT_NE(slot.attachment, nullptr);
        EXPECT_EQ(slot.attachment->name, skinned ? "b" : "a");
    }
}

// Attachments are switched, never mixed, so the weight is 1 throughout. Setup and first bring back
// the setup attachment "a" before the first key. Mixing out ignores the key: setup gives "a" even
// though the key at 0.5 names "b", and replace leaves what is shown.
TEST(SkeletonTimelines, AttachmentKeysAndSetup) {
    Rig rig;
    Timeline t = Keys(TimelineKind::Attachment, Rig::Body, 0, {{0.5f}, {1}});
    // A key without a name hides the attachment, which is different from having no key yet.
    t.attachmentNames = {std::string("b"), std::nullopt};
    struct Case {
        const char* what;
        const char* shown;  // before the apply; null: none
        float time;
        MixBlend blend;
        MixDirection direction;
        const char* expected;
    } cases[] = {
        {"before the first key, setup", nullptr, 0.25f, MixBlend::Setup, MixDirection::In, "a"},
        {"before the first key, first", nullptr, 0.25f, MixBlend::First, MixDirection::In, "a"},
        {"before the first key, replace leaves it", nullptr, 0.25f, MixBlend::Replace, MixDirection::In, nullptr},
        {"a key", "a", 0.75f, MixBlend::Replace, MixDirection::In, "b"},
        {"a key of none", "a", 1.5f, MixBlend::Setup, MixDirection::In, nullptr},
        {"mixing out with setup", "b", 0.75f, MixBlend::Setup, MixDirection::Out, "a"},
        {"mixing out otherwise leaves it", "a", 0.75f, MixBlend::Replace, MixDirection::Out, "a"},
    };
    for (const Case& c : cases) {
        Skeleton s(rig.data);
        Slot& slot = s.slots[Rig::Body];
        slot.SetAttachment(c.shown ? s.GetAttachment(Rig::Body, c.shown) : nullptr);
        Apply(t, s, c.time, 1, c.blend, c.direction);
        // A missing attachment needs its own branch, because comparing a string with a null
        // pointer is undefined. The ASSERT ends the test before the name would be read through a
        // null attachment.
        if (c.expected) {
            ASSERT_NE(slot.attachment, nullptr) << c.what;
            EXPECT_EQ(slot.attachment->name, c.expected) << c.what;
        } else {
            EXPECT_EQ(slot.attachment, nullptr) << c.what;
        }
    }
}

// An unweighted key holds whole vertex positions, a weighted one offsets per influence, two floats
// each. That is why half weight from setup gives {0, 2, 10, 4} on the plain mesh, half way from
// its own vertices {0, 0, 10, 0}, but {1, 0, 0, 2} on the weighted one, half way from zero.
TEST(SkeletonTimelines, DeformUnweightedAndWeighted) {
    Rig rig;
    Timeline plain = Keys(TimelineKind::Deform, Rig::MeshSlot, 0, {{0}, {1}});
    plain.attachment = rig.mesh;
    plain.deformVertices = {{0, 0, 10, 0}, {0, 4, 10, 8}};  // setup plus offsets
    Timeline weighted = Keys(TimelineKind::Deform, Rig::MeshSlot, 0, {{0}, {1}});
    weighted.attachment = rig.weighted;
    weighted.deformVertices = {{0, 0, 0, 0}, {2, 0, 0, 4}};  // offsets of each influence

    struct Case {
        const char* what;
        const Timeline* timeline;
        // The attachment shown decides whether the keys apply at all: they reach their own mesh
        // and one linked to it, but leave the deform empty on an unrelated mesh.
        const char* shown;
        float time, alpha;
        MixBlend blend;
        std::vector<float> expected;  // empty: no deform
    } cases[] = {
        {"unweighted half way", &plain, "m", 0.5f, 1, MixBlend::Setup, {0, 2, 10, 4}},
        {"a linked mesh follows its parent's keys", &plain, "linked", 1, 1, MixBlend::Setup, {0, 4, 10, 8}},
        {"another mesh is left alone", &plain, "other", 1, 1, MixBlend::Setup, {}},
        {"unweighted at half weight from setup", &plain, "m", 1, 0.5f, MixBlend::Setup, {0, 2, 10, 4}},
        {"unweighted added", &plain, "m", 1, 0.5f, MixBlend::Add, {0, 2, 10, 4}},
        {"weighted half way", &weighted, "w", 0.5f, 1, MixBlend::Setup, {1, 0, 0, 2}},
        {"weighted added at half weight", &weighted, "w", 1, 0.5f, MixBlend::Add, {1, 0, 0, 2}},
        {"weighted at half weight from setup", &weighted, "w", 1, 0.5f, MixBlend::Setup, {1, 0, 0, 2}},
        // Without a deform yet, replace mixes from the setup vertices (offsets of 0 when weighted).
        {"unweighted replaced at half weight", &plain, "m", 1, 0.5f, MixBlend::Replace, {0, 2, 10, 4}},
        {"weighted replaced at half weight", &weighted, "w", 1, 0.5f, MixBlend::Replace, {1, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        Skeleton s(rig.data);
        Slot& slot = s.slots[Rig::MeshSlot];
        slot.SetAttachment(s.GetAttachment(Rig::MeshSlot, c.shown));
        Apply(*c.timeline, s, c.time, c.alpha, c.blend);
        EXPECT_EQ(slot.deform.size(), c.expected.size()) << c.what;
        // Bounded by both sizes, since the size check above does not stop the test and a deform
        // that is too short must not be read past its end.
        for (size_t i = 0; i < c.expected.size() && i < slot.deform.size(); ++i)
            EXPECT_NEAR(slot.deform[i], c.expected[i], 1e-5) << c.what << " at " << i;
    }

    // The weighted offsets move each influence in its own bone's space: (1, 0) on the arm and
    // (0, 2) on the hand, half each. The arm is at (5, 0) turned 10 degrees with scale 2 x 1; the
    // hand sits 10 along the arm with the arm's axes (no constraints moving them here).
    rig.data.ikConstraints.clear();
    // The constraints are removed from the data before the next skeleton is built, so that the arm
    // and hand stay where the hand calculation puts them.
    rig.data.transformConstraints.clear();
    rig.data.pathConstraints.clear();
    Skeleton s(rig.data);
    Slot& slot = s.slots[Rig::MeshSlot];
    slot.SetAttachment(rig.weighted);
    Apply(weighted, s, 0.5f);
    // The apply only fills the slot's deform. The vertices are placed through the bones' world
    // transforms, so these have to be up to date first.
    s.UpdateWorldTransform();
    float world[2];
    VertexAttachment_ComputeWorldVertices(*rig.weighted, slot, 0, 2, world, 0, 2);
    const float c10 = std::cos(10 * static_cast<float>(M_PI) / 180), s10 = std::sin(10 * static_cast<float>(M_PI) / 180);
    // Without the deform the vertex is 10 along the arm. The arm's offset (1, 0) is doubled by
    // scale x and halved by its weight, adding 1 along; the hand's (0, 2) is halved, adding 1
    // across. So 11 steps along (c10, s10) and one along (-s10, c10), starting from (5, 0).
    EXPECT_NEAR(world[0], 5 + 11 * c10 - s10, 1e-4);
    EXPECT_NEAR(world[1], 11 * s10 + c10, 1e-4);

    // Before the first key a first track at half weight moves the deform half way back to the
    // setup pose (offsets of 0 when weighted, the mesh's own vertices when not) and setup drops
    // it; keys of the wrong size are ignored.
    Timeline late = weighted;
    // The same keys moved later, which puts time 0.5 before the first one.
    late.frames = {1, 2};
    slot.deform = {2, 0, 0, 4};
    Apply(late, s, 0.5f, 0.5f, MixBlend::First);
    EXPECT_EQ(slot.deform, (std::vector<float>{1, 0, 0, 2}));
    Apply(late, s, 0.5f);
    EXPECT_TRUE(slot.deform.empty());
    // The rest uses the unweighted mesh, whose deform holds positions, so half way back from {0,
    // 4, 10, 8} is {0, 2, 10, 4} and not half of each number.
    slot.SetAttachment(rig.mesh);
    Timeline latePlain = plain;
    latePlain.frames = {1, 2};
    slot.deform = {0, 4, 10, 8};
    Apply(latePlain, s, 0.5f, 0.5f, MixBlend::First);
    EXPECT_EQ(slot.deform, (std::vector<float>{0, 2, 10, 4}));
    slot.deform.clear();
    Timeline broken = plain;
    // Two floats where the mesh needs four. Time 0.5 lies between the two keys and so needs this
    // one; the deform was cleared above, so staying empty shows that nothing was written.
    broken.deformVertices[1] = {1, 2};
    Apply(broken, s, 0.5f);
    EXPECT_TRUE(slot.deform.empty());
}

// A key fires when it is after the last time and at or before the new one. Starting at 0 therefore
// skips the key at 0, and a start of -1 is what lets it fire. A last time greater than the new one
// means a loop: from 0.6 to 0.2 fires the key at 1 and then the one at 0.
TEST(SkeletonTimelines, EventKeysBetweenTwoTimes) {
    Rig rig;
    const Timeline t = test::EventKeys(rig.data, {{0, 0}, {0.5f, 1}, {1, 0}});  // int values 0, 1, 2
    struct Case {
        const char* what;
        float last, time;
        std::vector<int> fired;
    } cases[] = {
        {"the first key from before the start", -1, 0.2f, {0}},
        {"after the last time up to the time", 0, 0.5f, {1}},
        {"no time passed", 0.5f, 0.5f, {}},
        {"to the end", 0.2f, 1, {1, 2}},
        {"wrapped: the rest, then from the start", 0.6f, 0.2f, {2, 0}},
    };
    for (const Case& c : cases) {
        std::vector<Event> events;
        // The skeleton is only there to satisfy the call and is gone when the statement ends; the
        // loop below reads just the integer from each event.
        Timeline_Apply(t, *std::make_unique<Skeleton>(rig.data), c.last, c.time, &events, 1, MixBlend::Setup,
                       MixDirection::In);
        std::vector<int> got;
        for (const Event& e : events) got.push_back(e.intValue);
        EXPECT_EQ(got, c.fired) << c.what;
    }
    // Playing backwards fires keys in falling order. The end time counts, so going from 1 to 0
    // fires the key at 0, but the start time counts only when the flag is set: from 0.5 to 0.4
    // fires the key at 0.5 with it and nothing without it.
    struct Back {
        float from, to;
        bool included;
        std::vector<int> fired;
    } back[] = {{0.6f, 0.4f, false, {1}}, {0.5f, 0.4f, false, {}}, {0.5f, 0.4f, true, {1}}, {1, 0, false, {1, 0}}};
    for (const Back& b : back) {
        std::vector<Event> events;
        EventTimeline_Backward(t, b.from, b.to, b.included, events);
        std::vector<int> got;
        for (const Event& e : events) got.push_back(e.intValue);
        EXPECT_EQ(got, b.fired) << b.from << " back to " << b.to;
    }
}

TEST(SkeletonTimelines, DrawOrderKeys) {
    Rig rig;
    Timeline t = Keys(TimelineKind::DrawOrder, -1, 0, {{0.5f}, {1}, {2}});
    // One list per key, naming slots by index from first drawn to last. An empty list stands for
    // the setup order, not for drawing nothing. One bad index discards the whole key, so the order
    // before the apply remains.
    t.drawOrders = {{2, 0, 1}, {}, {7, 0, 1}};
    const auto order = [](const Skeleton& s) {
        std::vector<int> o;
        for (const Slot* slot : s.drawOrder) o.push_back(slot->data->index);
        return o;
    };
    struct Case {
        const char* what;
        float time;
        MixBlend blend;
        MixDirection direction;
        std::vector<int> expected;
    } cases[] = {
        {"a key", 0.75f, MixBlend::Replace, MixDirection::In, {2, 0, 1}},
        {"an empty key is the setup order", 1.5f, MixBlend::Replace, MixDirection::In, {0, 1, 2}},
        {"a key naming a slot out of range is ignored", 2, MixBlend::Replace, MixDirection::In, {1, 2, 0}},
        {"before the first key, setup", 0.25f, MixBlend::Setup, MixDirection::In, {0, 1, 2}},
        {"before the first key, replace leaves it", 0.25f, MixBlend::Replace, MixDirection::In, {1, 2, 0}},
        {"mixing out with setup", 0.75f, MixBlend::Setup, MixDirection::Out, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        Skeleton s(rig.data);
        // This starting order differs from both the setup order {0, 1, 2} and the first key's {2,
        // 0, 1}, so leaving it, resetting it and applying the key give three different results.
        s.drawOrder = {&s.slots[1], &s.slots[2], &s.slots[0]};
        Apply(t, s, c.time, 1, c.blend, c.direction);
        EXPECT_EQ(order(s), c.expected) << c.what;
    }
}

// Constraint keys are absolute values mixed from the setup ones. The switches in an ik key are
// written as numbers and come from the last key reached, without interpolation.
TEST(SkeletonTimelines, ConstraintKeys) {
    Rig rig;
    // Ik: mix, softness (curved), bend direction, compress, stretch (stepped).
    const Timeline ik = Keys(TimelineKind::Ik, 0, 5, {{0, 1, 0, -1, 1, 0}, {1, 0, 4, 1, 0, 1}});
    {
        Skeleton s(rig.data);
        IkConstraint& c = s.ikConstraints[0];
        // Half way between the keys, mix goes from 1 to 0 and softness from 0 to 4, giving 0.5 and
        // 2, while the switches still hold the first key's values.
        Apply(ik, s, 0.5f);
        EXPECT_FLOAT_EQ(c.mix, 0.5f);
        EXPECT_FLOAT_EQ(c.softness, 2);
        EXPECT_EQ(c.bendDirection, -1);
        EXPECT_TRUE(c.compress);
        EXPECT_FALSE(c.stretch);
        // Half weight from the setup (mix 0.5, softness 2) at the first key.
        Apply(ik, s, 0, 0.5f);
        // 0.5 + (1 - 0.5) / 2 for the mix, and 2 + (0 - 2) / 2 for the softness. The previous
        // apply does not matter, because blend setup starts over from the setup.
        EXPECT_FLOAT_EQ(c.mix, 0.75f);
        EXPECT_FLOAT_EQ(c.softness, 1);
        // Mixing out with setup gives the setup switches back.
        Apply(ik, s, 0, 0.5f, MixBlend::Setup, MixDirection::Out);
        EXPECT_EQ(c.bendDirection, 1);
        EXPECT_FALSE(c.compress);
    }
    {
        Skeleton s(rig.data);
        Apply(Keys(TimelineKind::Transform, 0, 6, {{0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}}), s, 0, 0.5f);
        const TransformConstraint& c = s.transformConstraints[0];
        // From the setup mixes (0.5, 0.25, 1, 1, 1, 1) half way.
        const float got[6] = {c.mixRotate, c.mixX, c.mixY, c.mixScaleX, c.mixScaleY, c.mixShearY};
        // For example, rotate is 0.5 + (0.1 - 0.5) / 2 = 0.3 and x is 0.25 + (0.2 - 0.25) / 2 =
        // 0.225. The six keyed values are all different, so two mixes swapped by mistake would be
        // noticed.
        const float want[6] = {0.3f, 0.225f, 0.65f, 0.7f, 0.75f, 0.8f};
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
    }
    {
        Skeleton s(rig.data);
        PathConstraint& c = s.pathConstraints[0];
        // Position is replaced, not offset: the result is 5, half way from 0 to 10, although the
        // setup position is 3. The three timelines write separate fields, so one skeleton can take
        // them all.
        Apply(Keys(TimelineKind::PathPosition, 0, 1, {{0, 0}, {1, 10}}), s, 0.5f);
        Apply(Keys(TimelineKind::PathSpacing, 0, 1, {{0, 8}}), s, 0, 0.5f);  // from setup 4
        Apply(Keys(TimelineKind::PathMix, 0, 3, {{0, 0.1f, 0.2f, 0.3f}}), s, 0);
        EXPECT_FLOAT_EQ(c.position, 5);
        EXPECT_FLOAT_EQ(c.spacing, 6);
        EXPECT_FLOAT_EQ(c.mixRotate, 0.1f);
        EXPECT_FLOAT_EQ(c.mixX, 0.2f);
        EXPECT_FLOAT_EQ(c.mixY, 0.3f);
    }
}

TEST(SkeletonTimelines, AnimationWrapsLoopingTimes) {
    Rig rig;
    const Animation* a = rig.Add("turn", {Rotate(Rig::Arm, {{0, 0}, {1, 90}}), test::EventKeys(rig.data, {{0.5f, 1}})});
    // The longest timeline sets the length: the last rotation key is at 1, the event key at 0.5.
    EXPECT_FLOAT_EQ(a->duration, 1);
    Skeleton s(rig.data);
    std::vector<Event> events;
    // Looping wraps both times by the duration, 1.75 to 0.75 and 2.25 to 0.25. The rotation is
    // then 10 + 90 * 0.25 = 32.5.
    Animation_Apply(*a, s, 1.75f, 2.25f, true, &events, 1, MixBlend::Setup, MixDirection::In);
    EXPECT_FLOAT_EQ(s.bones[Rig::Arm].rotation, 32.5f);
    EXPECT_TRUE(events.empty());  // 0.75 round the loop's end to 0.25 does not pass the key at 0.5
    // Without looping, 2.25 stays past the last key and the arm holds 10 + 90 = 100.
    Animation_Apply(*a, s, 1.75f, 2.25f, false, &events, 1, MixBlend::Setup, MixDirection::In);
    EXPECT_FLOAT_EQ(s.bones[Rig::Arm].rotation, 100);
}

}  // namespace
}  // namespace skel
