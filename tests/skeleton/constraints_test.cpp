#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pose_fixture.h"
#include "skeleton/skeleton.h"

namespace skel {
namespace {

using test::AngleDiff;
using test::DataBuilder;
using test::Pose;
using test::Tip;

float Direction(const Bone& b) {
    float x, y;
    Tip(b, x, y);
    return std::atan2(y - b.worldY, x - b.worldX) * 180 / 3.14159265f;
}

// One bone of length 10 at the origin, under a parent turned and scaled as given, turned toward
// the target: its tip points at it in every mode, with the local rotation that takes.
TEST(SkeletonIk, OneBonePointsAtTheTarget) {
    struct Case {
        float parentRotation, parentScaleX, parentScaleY;
        Inherit inherit;
        float scaleX, mix, targetX, targetY;
        float direction, rotation;  // rotation NAN: not checked
        float boneRotation = 0, boneShearX = 0;
    } cases[] = {
        {0, 1, 1, Inherit::Normal, 1, 1, 0, 10, 90, 90},
        {30, 1, 1, Inherit::Normal, 1, 1, 0, 10, 90, 60},
        {0, 1, 1, Inherit::Normal, 1, 0.5f, 0, 10, 45, 45},
        {0, 1, 1, Inherit::Normal, -1, 1, 0, 10, 90, -90},
        {0, 1, -1, Inherit::Normal, 1, 1, 0, 10, 90, -90},
        {30, 2, 1, Inherit::Normal, 1, 1, 10, 10, 45, NAN},
        {30, 2, 1, Inherit::OnlyTranslation, 1, 1, 10, 10, 45, 45},
        {30, 2, 1, Inherit::NoRotationOrReflection, 1, 1, 10, 10, 45, NAN},
        {30, 2, 1, Inherit::NoScale, 1, 1, 10, 10, 45, NAN},
        {30, 2, -1, Inherit::NoScaleOrReflection, 1, 1, -10, 10, 135, NAN},
        // The bone's own rotation and shear x are taken off the turn; a partial mix turns from its
        // own rotation.
        {0, 1, 1, Inherit::Normal, 1, 1, 0, 10, 90, 90, 20},
        {0, 1, 1, Inherit::Normal, 1, 0.5f, 0, 10, 55, 55, 20},
        {30, 1, 1, Inherit::Normal, 1, 1, 0, 10, 90, 45, 20, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "parent " << c.parentRotation << " (" << c.parentScaleX << ", "
                                        << c.parentScaleY << ") mode " << static_cast<int>(c.inherit) << " scaleX "
                                        << c.scaleX << " mix " << c.mix << " rotation " << c.boneRotation
                                        << " shear " << c.boneShearX);
        DataBuilder db;
        db.Bone("root", "")
            .Bone("parent", "root", {.rotation = c.parentRotation, .scaleX = c.parentScaleX, .scaleY = c.parentScaleY})
            .Bone("bone", "parent",
                  {.rotation = c.boneRotation, .scaleX = c.scaleX, .shearX = c.boneShearX, .length = 10, .inherit = c.inherit})
            .Bone("target", "root", {.x = c.targetX, .y = c.targetY});
        db.Ik("ik", {"bone"}, "target").mix = c.mix;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.UpdateWorldTransform();
        const Bone& bone = *sk.FindBone("bone");
        EXPECT_NEAR(AngleDiff(Direction(bone), c.direction), 0, 1e-3);
        if (!std::isnan(c.rotation)) {
            EXPECT_NEAR(AngleDiff(bone.arotation, c.rotation), 0, 1e-3);
        }
    }
}

// Length 10, target straight up at distance d: stretch lengthens, compress shortens, uniform
// scales both axes, the mix takes part of it; a scaled parent counts in the bone's length unless
// the bone does not inherit scale.
TEST(SkeletonIk, OneBoneStretchAndCompress) {
    struct Case {
        bool stretch, compress, uniform;
        float distance, mix, parentScale;
        float scaleX, scaleY;
        Inherit inherit = Inherit::Normal;
    } cases[] = {
        {true, false, false, 20, 1, 1, 2, 1},   {true, false, true, 20, 1, 1, 2, 2},
        {true, false, false, 5, 1, 1, 1, 1},    {false, true, false, 5, 1, 1, 0.5f, 1},
        {false, true, false, 20, 1, 1, 1, 1},   {true, false, false, 20, 0.5f, 1, 1.5f, 1},
        {true, false, false, 20, 1, 2, 1, 1},   {true, false, false, 30, 1, 2, 1.5f, 1},
        {true, true, false, 5, 1, 1, 0.5f, 1},
        {true, false, false, 20, 1, 2, 2, 1, Inherit::NoScale},  // its length is its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stretch " << c.stretch << " compress " << c.compress << " uniform "
                                        << c.uniform << " distance " << c.distance << " mix " << c.mix);
        DataBuilder db;
        db.Bone("root", "")
            .Bone("parent", "root", {.scaleX = c.parentScale, .scaleY = c.parentScale})
            .Bone("bone", "parent", {.length = 10, .inherit = c.inherit})
            .Bone("target", "root", {.y = c.distance});
        auto& ik = db.Ik("ik", {"bone"}, "target");
        ik.stretch = c.stretch, ik.compress = c.compress, ik.uniform = c.uniform, ik.mix = c.mix;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.UpdateWorldTransform();
        const Bone& bone = *sk.FindBone("bone");
        EXPECT_NEAR(bone.ascaleX, c.scaleX, 1e-4);
        EXPECT_NEAR(bone.ascaleY, c.scaleY, 1e-4);
        if (c.mix == 1 && c.scaleX != 1) {
            float x, y;
            Tip(bone, x, y);
            EXPECT_NEAR(x, 0, 1e-3);
            EXPECT_NEAR(y, c.distance, 1e-3);
        }
    }
}

// The 3-4-5 chain: parent length 3, child at x 3 with length 4, target at distance 5 on the
// parent's axis. cos(child turn) = (25 - 9 - 16) / 24 = 0: the child turns 90 (by the bend
// direction) and the parent atan2(4, 3) = 53.13 the other way; the tip lands on the target.
TEST(SkeletonIk, TwoBonesSolveTheTriangle) {
    struct Case {
        int bend;
        float mix, targetX, skeletonScaleX, startRotation;
        float parentRotation, childRotation;
        bool onTarget;
    } cases[] = {
        {1, 1, 5, 1, 0, -53.1301f, 90, true},
        {-1, 1, 5, 1, 0, 53.1301f, -90, true},
        {1, 0.5f, 5, 1, 0, -26.5651f, 45, false},
        {1, 1, 5, -1, 0, -53.1301f, 90, true},  // mirrored: the same local pose, mirrored in the world
        {-1, 1, 5, 1, 20, 53.1301f, -90, true},
        {1, 1, 10, 1, 0, 0, 0, false},  // out of reach: straight at it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bend " << c.bend << " mix " << c.mix << " target " << c.targetX
                                        << " skeleton scaleX " << c.skeletonScaleX);
        DataBuilder db;
        db.Bone("root", "")
            .Bone("upper", "root", {.rotation = c.startRotation, .length = 3})
            .Bone("lower", "upper", {.x = 3, .length = 4})
            .Bone("target", "root", {.x = c.targetX});
        auto& ik = db.Ik("leg", {"upper", "lower"}, "target");
        ik.bendDirection = c.bend, ik.mix = c.mix;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.scaleX = c.skeletonScaleX;
        sk.UpdateWorldTransform();
        EXPECT_NEAR(AngleDiff(sk.FindBone("upper")->arotation, c.parentRotation), 0, 1e-3);
        EXPECT_NEAR(AngleDiff(sk.FindBone("lower")->arotation, c.childRotation), 0, 1e-3);
        float x, y;
        Tip(*sk.FindBone("lower"), x, y);
        if (c.onTarget) {
            EXPECT_NEAR(x, c.targetX * c.skeletonScaleX, 1e-3);
            EXPECT_NEAR(y, 0, 1e-3);
        }
    }
}

// Stretch and softness on the 3-4-5 chain (reach 7), target at distance d on the x axis. Softness
// s eases the last s of the reach: the tip stops at 7 - s e^-(d - (7 - s)) / s; with stretch
// the parent lengthens instead by d over that eased reach and the tip lands on the target.
// A parent scaled unevenly or sheared bends the child's reach into an ellipse; the tip still
// lands on the target, or, out of reach, as near as the ellipse comes (for parent scale (1, 2)
// and the target at 20: sqrt(max (3 + 4 cos a)^2 + 64 sin^2 a) = sqrt(76) at cos a = 1/4).
TEST(SkeletonIk, TwoBonesStretchSoftnessAndUnevenParents) {
    struct Case {
        float distance, softness;
        bool stretch, uniform;
        Pose upper, lower;
        int bend;
        float scaleX, scaleY, tipX, mix = 1;
    } cases[] = {
        {14, 0, true, false, {.length = 3}, {.x = 3, .length = 4}, 1, 2, 1, 14},
        {14, 0, true, true, {.length = 3}, {.x = 3, .length = 4}, 1, 2, 2, 14},
        {7, 1, false, false, {.length = 3}, {.x = 3, .length = 4}, 1, 1, 1, 6.63212f},
        {5, 1, false, false, {.length = 3}, {.x = 3, .length = 4}, 1, 1, 1, 5},
        {7, 2, true, false, {.length = 3}, {.x = 3, .length = 4}, 1, 1.11745f, 1, 7},
        {7, 2, true, true, {.length = 3}, {.x = 3, .length = 4}, -1, 1.11745f, 1.11745f, 7},
        {5, 0, false, false, {.scaleY = 2, .length = 3}, {.x = 3, .length = 4}, 1, 1, 2, 5},
        {5, 0, false, false, {.scaleY = 2, .length = 3}, {.x = 3, .length = 4}, -1, 1, 2, 5},
        {6, 0, false, false, {.scaleX = 1.5f, .shearY = 20, .length = 3}, {.x = 2, .length = 4}, 1, 1.5f, 1, 6},
        {5, 0, false, false, {.length = 3}, {.x = 3, .y = 1, .length = 4}, 1, 1, 1, 5},
        {20, 0, false, false, {.scaleY = 2, .length = 3}, {.x = 3, .length = 4}, 1, 1, 2, 8.71780f},
        // A child without length: the parent points it at the target; a child on the parent's
        // origin turns alone.
        {5, 0, false, false, {.rotation = 40, .length = 3}, {.x = 3}, 1, 1, 1, 3},
        {5, 0, false, false, {.rotation = 40, .length = 3}, {.length = 4}, 1, 1, 1, 4},
        {5, 0, false, false, {.scaleY = -1, .length = 3}, {.x = 3, .y = 1, .length = 4}, 1, 1, -1, 5},
        // A child whose x axis is flipped reaches with its length the other way.
        {5, 0, false, false, {.length = 3}, {.x = 3, .scaleX = -1, .length = 4}, 1, 1, 1, 5},
        // A parent away from its own parent's origin reaches from where it stands.
        {7, 0, false, false, {.x = 2, .y = 1, .length = 3}, {.x = 3, .length = 4}, 1, 1, 1, 7},
        // A chain shorter than 1 stretches alike.
        {1.4f, 0, true, false, {.length = 0.3f}, {.x = 0.3f, .length = 0.4f}, 1, 2, 1, 1.4f},
        // Half the stretch: the parent at 1.5, reaching 4.5 + 6 straight toward the target.
        {14, 0, true, false, {.length = 3}, {.x = 3, .length = 4}, 1, 1.5f, 1, 10.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << " softness " << c.softness << " stretch "
                                        << c.stretch << " uniform " << c.uniform << " bend " << c.bend);
        DataBuilder db;
        db.Bone("root", "").Bone("upper", "root", c.upper).Bone("lower", "upper", c.lower);
        db.Bone("target", "root", {.x = c.distance});
        auto& ik = db.Ik("leg", {"upper", "lower"}, "target");
        ik.softness = c.softness, ik.stretch = c.stretch, ik.uniform = c.uniform, ik.bendDirection = c.bend;
        ik.mix = c.mix;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.UpdateWorldTransform();
        const Bone& upper = *sk.FindBone("upper");
        EXPECT_NEAR(upper.ascaleX, c.scaleX, 1e-4);
        EXPECT_NEAR(upper.ascaleY, c.scaleY, 1e-4);
        float x, y;
        Tip(*sk.FindBone("lower"), x, y);
        EXPECT_NEAR(x, c.tipX, 2e-3);
        EXPECT_NEAR(y, 0, 2e-3);
    }
    // The bend direction picks the side of the knee as it shows, uneven or reflected parent or
    // not, and the tip lands on the target.
    for (auto [parentScaleX, parentScaleY] : {std::pair{1.0f, 1.0f}, {1.0f, 2.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "parent scale " << parentScaleX << ", " << parentScaleY);
        float knee[2];
        for (int bend : {1, -1}) {
            DataBuilder db;
            db.Bone("root", "")
                .Bone("upper", "root", {.scaleX = parentScaleX, .scaleY = parentScaleY, .length = 3})
                .Bone("lower", "upper", {.x = 3, .length = 4})
                .Bone("target", "root", {.x = 5});
            db.Ik("leg", {"upper", "lower"}, "target").bendDirection = bend;
            auto data = db.Take();
            Skeleton sk(*data);
            sk.UpdateWorldTransform();
            knee[bend > 0 ? 0 : 1] = sk.FindBone("lower")->worldY;
            float x, y;
            Tip(*sk.FindBone("lower"), x, y);
            EXPECT_NEAR(x, 5, 2e-3);
            EXPECT_NEAR(y, 0, 2e-3);
        }
        EXPECT_LT(knee[0], -0.5f);
        EXPECT_GT(knee[1], 0.5f);
    }
    // Squashed to a tenth across, with the child off the parent's axis, the chain reaches the
    // target at 3 only with its knee on one side (both ways of reaching it bend alike): asked for
    // the other side, it takes the first of those poses all the same, as it does when asked for
    // that side.
    for (int bend : {1, -1}) {
        SCOPED_TRACE(testing::Message() << "squashed parent, bend " << bend);
        DataBuilder db;
        db.Bone("root", "")
            .Bone("upper", "root", {.scaleY = 0.1f, .length = 3})
            .Bone("lower", "upper", {.x = 10, .y = 10, .length = 8})
            .Bone("target", "root", {.x = 3});
        db.Ik("leg", {"upper", "lower"}, "target").bendDirection = bend;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.UpdateWorldTransform();
        const Bone& lower = *sk.FindBone("lower");
        EXPECT_NEAR(lower.worldX, 9.41303f, 2e-3);
        EXPECT_NEAR(lower.worldY, -3.52064f, 2e-3);
        float x, y;
        Tip(lower, x, y);
        EXPECT_NEAR(x, 3, 2e-3);
        EXPECT_NEAR(y, 0, 2e-3);
    }
}

// Bone B (at (1, 2), rotation 10, scale y 2) takes from target T, a child of a bone turned 90, at
// (10, 5), rotation 30, scale (2, 1.5), shear y 10: in the world T is at (-5, 10), its x axis at
// 120 with length 2, its y axis at 220 with length 1.5. Offsets: rotation 5, x 1, scale x 0.5,
// scale y 0.25; mixes 1 but y 0.5. T's point (1, 0) is at (-6, 11.732) in the world.
TEST(SkeletonTransform, TheFourVariants) {
    struct Case {
        bool local, relative;
        float targetScaleY, skeletonScaleX, mixRotate;
        float rotationX, rotationY, x, y, scaleX, scaleY;
    } cases[] = {
        {false, false, 1.5f, 1, 1, 125, 225, -6, 6.866f, 2.5f, 1.75f},
        {false, false, 1.5f, 1, 0.5f, 67.5f, 167.5f, -6, 6.866f, 2.5f, 1.75f},
        {false, true, 1.5f, 1, 1, 135, 235, -5, 7.866f, 2.5f, 3.5f},
        {true, false, 1.5f, 1, 1, 35, 135, 11, 3.5f, 2.5f, 1.75f},
        {true, true, 1.5f, 1, 1, 45, 145, 12, 4.5f, 2.5f, 3.5f},
        // Mirrored skeleton: the mirror image of the first row.
        {false, false, 1.5f, -1, 1, 55, -45, 6, 6.866f, 2.5f, 1.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "local " << c.local << " relative " << c.relative << " skeleton scaleX "
                                        << c.skeletonScaleX << " mixRotate " << c.mixRotate);
        DataBuilder db;
        db.Bone("root", "")
            .Bone("holder", "root", {.rotation = 90})
            .Bone("target", "holder", {.x = 10, .y = 5, .rotation = 30, .scaleX = 2, .scaleY = c.targetScaleY, .shearY = 10})
            .Bone("bone", "root", {.x = 1, .y = 2, .rotation = 10, .scaleY = 2});
        auto& t = db.Transform("t", {"bone"}, "target");
        t.local = c.local, t.relative = c.relative;
        t.offsetRotation = 5, t.offsetX = 1, t.offsetScaleX = 0.5f, t.offsetScaleY = 0.25f;
        t.mixRotate = c.mixRotate, t.mixY = 0.5f;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.scaleX = c.skeletonScaleX;
        sk.UpdateWorldTransform();
        const Bone& b = *sk.FindBone("bone");
        EXPECT_NEAR(AngleDiff(b.WorldRotationX(), c.rotationX), 0, 1e-3);
        EXPECT_NEAR(AngleDiff(b.WorldRotationY(), c.rotationY), 0, 1e-3);
        EXPECT_NEAR(b.worldX, c.x, 1e-3);
        EXPECT_NEAR(b.worldY, c.y, 1e-3);
        EXPECT_NEAR(b.WorldScaleX(), c.scaleX, 1e-4);
        EXPECT_NEAR(b.WorldScaleY(), c.scaleY, 1e-4);
    }
}

// Each mix alone moves its own property only, halfway, in each variant (the bone and target of
// the test above, without the y mix: unconstrained the bone's axes are at 10 and 100 with lengths
// 1 and 2 at (1, 2); the target's shear is 10).
TEST(SkeletonTransform, EachMixAloneMovesOnlyItsProperty) {
    enum Mix { Rotate, X, Y, ScaleX, ScaleY, ShearY };
    struct Case {
        bool local, relative;
        Mix mix;
        float rotationX, rotationY, x, y, scaleX, scaleY;
    } cases[] = {
        {false, false, Rotate, 67.5f, 157.5f, 1, 2, 1, 2},
        {false, false, X, 10, 100, -2.5f, 2, 1, 2},
        {false, false, Y, 10, 100, 1, 6.866f, 1, 2},
        {false, false, ScaleX, 10, 100, 1, 2, 1.75f, 2},
        {false, false, ScaleY, 10, 100, 1, 2, 1, 1.875f},
        {false, false, ShearY, 10, 105, 1, 2, 1, 2},
        {false, true, Rotate, 72.5f, 162.5f, 1, 2, 1, 2},
        {false, true, X, 10, 100, -2, 2, 1, 2},
        {false, true, Y, 10, 100, 1, 7.866f, 1, 2},
        {false, true, ScaleX, 10, 100, 1, 2, 1.75f, 2},
        {false, true, ScaleY, 10, 100, 1, 2, 1, 2.75f},
        {false, true, ShearY, 10, 105, 1, 2, 1, 2},
        {true, false, Rotate, 22.5f, 112.5f, 1, 2, 1, 2},
        {true, false, X, 10, 100, 6, 2, 1, 2},
        {true, false, Y, 10, 100, 1, 3.5f, 1, 2},
        {true, false, ScaleX, 10, 100, 1, 2, 1.75f, 2},
        {true, false, ScaleY, 10, 100, 1, 2, 1, 1.875f},
        {true, false, ShearY, 10, 105, 1, 2, 1, 2},
        {true, true, Rotate, 27.5f, 117.5f, 1, 2, 1, 2},
        {true, true, X, 10, 100, 6.5f, 2, 1, 2},
        {true, true, Y, 10, 100, 1, 4.5f, 1, 2},
        {true, true, ScaleX, 10, 100, 1, 2, 1.75f, 2},
        {true, true, ScaleY, 10, 100, 1, 2, 1, 2.75f},
        {true, true, ShearY, 10, 105, 1, 2, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "local " << c.local << " relative " << c.relative << " mix " << c.mix);
        DataBuilder db;
        db.Bone("root", "")
            .Bone("holder", "root", {.rotation = 90})
            .Bone("target", "holder", {.x = 10, .y = 5, .rotation = 30, .scaleX = 2, .scaleY = 1.5f, .shearY = 10})
            .Bone("bone", "root", {.x = 1, .y = 2, .rotation = 10, .scaleY = 2});
        auto& t = db.Transform("t", {"bone"}, "target");
        t.local = c.local, t.relative = c.relative;
        t.offsetRotation = 5, t.offsetX = 1, t.offsetScaleX = 0.5f, t.offsetScaleY = 0.25f;
        float* mixes[] = {&t.mixRotate, &t.mixX, &t.mixY, &t.mixScaleX, &t.mixScaleY, &t.mixShearY};
        for (float* m : mixes) *m = 0;
        *mixes[c.mix] = 0.5f;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.UpdateWorldTransform();
        const Bone& b = *sk.FindBone("bone");
        EXPECT_NEAR(AngleDiff(b.WorldRotationX(), c.rotationX), 0, 1e-3);
        EXPECT_NEAR(AngleDiff(b.WorldRotationY(), c.rotationY), 0, 1e-3);
        EXPECT_NEAR(b.worldX, c.x, 1e-3);
        EXPECT_NEAR(b.worldY, c.y, 1e-3);
        EXPECT_NEAR(b.WorldScaleX(), c.scaleX, 1e-4);
        EXPECT_NEAR(b.WorldScaleY(), c.scaleY, 1e-4);
    }
}

// A constraint that does not rotate leaves the bone's axes as they were, down to the sign of a
// zero: a bone hidden by a zero x scale while turned 135 reads as turned 180 (its axis is a zero
// pointing left), as it does with no constraint at all, never as turned 0.
TEST(SkeletonTransform, AConstraintThatDoesNotRotateLeavesTheAxesAlone) {
    struct Case {
        const char* what;
        Pose pose;
    } cases[] = {
        {"hidden, turned 135", {.rotation = 135, .scaleX = 0}},
        {"hidden both ways, turned 135", {.rotation = 135, .scaleX = 0, .scaleY = 0}},
        {"sheared", {.rotation = 30, .scaleX = 2, .shearX = 20, .shearY = -15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float rotationX[2], rotationY[2], worldX[2];
        for (int constrained = 0; constrained < 2; ++constrained) {
            DataBuilder db;
            db.Bone("root", "").Bone("target", "root", {.x = 10, .rotation = 45}).Bone("bone", "root", c.pose);
            if (constrained) {
                auto& t = db.Transform("t", {"bone"}, "target");
                t.mixRotate = t.mixY = t.mixScaleX = t.mixScaleY = t.mixShearY = 0;
                t.mixX = 0.5f;
            }
            auto data = db.Take();
            Skeleton sk(*data);
            sk.UpdateWorldTransform();
            const Bone& b = *sk.FindBone("bone");
            rotationX[constrained] = b.WorldRotationX(), rotationY[constrained] = b.WorldRotationY();
            worldX[constrained] = b.worldX;
        }
        EXPECT_EQ(rotationX[1], rotationX[0]);
        EXPECT_EQ(rotationY[1], rotationY[0]);
        EXPECT_FLOAT_EQ(worldX[1], 5);  // the constraint did move it
    }
}

// A reflected target turns the rotation offset the other way: T's x axis still points at 120,
// the bone takes 120 - 5.
TEST(SkeletonTransform, AReflectedTargetMirrorsTheOffsets) {
    DataBuilder db;
    db.Bone("root", "")
        .Bone("holder", "root", {.rotation = 90})
        .Bone("target", "holder", {.rotation = 30, .scaleY = -1})
        .Bone("bone", "root", {.rotation = 10});
    auto& t = db.Transform("t", {"bone"}, "target");
    t.offsetRotation = 5;
    t.offsetShearY = 10;
    t.mixX = t.mixY = t.mixScaleX = t.mixScaleY = 0;
    auto data = db.Take();
    Skeleton sk(*data);
    sk.UpdateWorldTransform();
    const Bone& b = *sk.FindBone("bone");
    EXPECT_NEAR(b.WorldRotationX(), 115, 1e-3);
    // T's y axis is at 120 - 90 = 30: its axes are -90 apart; less the offset, -100.
    EXPECT_NEAR(AngleDiff(b.WorldRotationY(), b.WorldRotationX()), -100, 1e-3);
}

// A partial rotate mix turns the bone the short way round towards the target: by half of a
// difference just inside -180 or 180, never by half of the long way.
TEST(SkeletonTransform, APartialMixTurnsTheShortWayRound) {
    const struct {
        float target, rotation;
    } cases[] = {{-179.5f, -89.75f}, {179.5f, 89.75f}, {-170, -85}, {170, 85}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        DataBuilder db;
        db.Bone("root", "").Bone("target", "root", {.rotation = c.target}).Bone("bone", "root");
        auto& t = db.Transform("t", {"bone"}, "target");
        t.mixRotate = 0.5f;
        t.mixX = t.mixY = t.mixScaleX = t.mixScaleY = t.mixShearY = 0;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.UpdateWorldTransform();
        EXPECT_NEAR(sk.FindBone("bone")->WorldRotationX(), c.rotation, 1e-3);
    }
}

// ---- path ------------------------------------------------------------------------------------

// A path through `points` given as (in handle, point, out handle) x, y triples.
PathAttachment& AddPath(DataBuilder& db, const std::vector<float>& vertices, bool closed, bool constantSpeed,
                        std::vector<float> lengths) {
    PathAttachment& path = db.Attach<PathAttachment>("default", "rail", "rail");
    path.vertices = vertices;
    path.worldVerticesLength = static_cast<int>(vertices.size());
    path.closed = closed;
    path.constantSpeed = constantSpeed;
    path.lengths = std::move(lengths);
    return path;
}

// A straight path from (0, 0) to (100, 0), handles on the line a third of the way in; three
// bones of lengths 10, 20, 10.
TEST(SkeletonPath, PositionAndSpacingAlongAStraightPath) {
    struct Case {
        PositionMode positionMode;
        float position;
        SpacingMode spacingMode;
        float spacing;
        float x[3];
    } cases[] = {
        {PositionMode::Fixed, 20, SpacingMode::Length, 0, {20, 30, 50}},
        {PositionMode::Percent, 0.5f, SpacingMode::Length, 5, {50, 65, 90}},
        {PositionMode::Fixed, 0, SpacingMode::Fixed, 25, {0, 25, 50}},
        {PositionMode::Percent, 0, SpacingMode::Percent, 0.1f, {0, 10, 20}},
        {PositionMode::Fixed, 0, SpacingMode::Proportional, 1, {0, 25, 75}},
        {PositionMode::Percent, 0.2f, SpacingMode::Proportional, 0.5f, {20, 32.5f, 57.5f}},
        {PositionMode::Fixed, 90, SpacingMode::Length, 0, {90, 100, 120}},  // past the end: straight on
        {PositionMode::Percent, -0.15f, SpacingMode::Length, 0, {-15, -5, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " spacing mode "
                                        << static_cast<int>(c.spacingMode) << " spacing " << c.spacing);
        DataBuilder db;
        db.Bone("root", "").Bone("b1", "root", {.length = 10});
        db.Bone("b2", "root", {.y = 7, .scaleX = 0.5f, .length = 40});  // 20 long in the world
        db.Bone("b3", "root", {.rotation = 45, .length = 10}).Slot("rail", "root", "rail");
        AddPath(db, {-10, 0, 0, 0, 33.33333f, 0, 66.66667f, 0, 100, 0, 110, 0}, false, true, {100});
        auto& p = db.Path("p", {"b1", "b2", "b3"}, "rail");
        p.positionMode = c.positionMode, p.position = c.position, p.spacingMode = c.spacingMode;
        p.spacing = c.spacing;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.UpdateWorldTransform();
        for (int i = 0; i < 3; ++i) {
            const Bone& b = *sk.FindBone("b" + std::to_string(i + 1));
            EXPECT_NEAR(b.worldX, c.x[i], 0.05f) << b.data->name;
            EXPECT_NEAR(b.worldY, 0, 1e-3) << b.data->name;
            EXPECT_NEAR(AngleDiff(b.WorldRotationX(), 0), 0, 1e-2) << b.data->name;
        }
    }
}

// Handles bunched at the start ((10, 0) and (20, 0) on a curve to (100, 0)), then a straight
// curve up to (100, 100): 25 along (an eighth of the path), by the curve parameter, is x(0.25) =
// 3 0.75^2 0.25 10 + 3 0.75 0.25^2 20 + 0.25^3 100 = 8.59375; at constant speed, 25. Three
// quarters of the path is half way up the second curve either way (the lengths pick the curve).
TEST(SkeletonPath, ConstantSpeedMeasuresAlongTheCurve) {
    struct Case {
        bool constantSpeed;
        float position, x, y, tolerance;
    } cases[] = {{false, 0.125f, 8.59375f, 0, 1e-3f}, {true, 0.125f, 25, 0, 0.5f}, {false, 0.75f, 100, 50, 1e-3f},
                 {true, 0.75f, 100, 50, 1e-2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.constantSpeed << " " << c.position);
        DataBuilder db;
        db.Bone("root", "").Bone("b", "root", {.length = 10}).Slot("rail", "root", "rail");
        AddPath(db, {-10, 0, 0, 0, 10, 0, 20, 0, 100, 0, 100, 33.33333f, 100, 66.66667f, 100, 100, 100, 110},
                false, c.constantSpeed, {100, 200, 200});
        db.Path("p", {"b"}, "rail").position = c.position;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.UpdateWorldTransform();
        EXPECT_NEAR(sk.FindBone("b")->worldX, c.x, c.tolerance);
        EXPECT_NEAR(sk.FindBone("b")->worldY, c.y, c.tolerance);
    }
}

// A handle on its point gives no direction there: the curve leaves toward the next control point.
// Curves (0, 0) (0, 0) (50, 50) (100, 0) and (0, 0) (50, 50) (100, 0) (100, 0).
TEST(SkeletonPath, EndTangentsWithAHandleOnItsPoint) {
    struct Case {
        bool handleAtStart;
        PositionMode mode;
        float position, x, y, rotation;
    } cases[] = {
        {true, PositionMode::Percent, 0, 0, 0, 45},
        {true, PositionMode::Fixed, -10, -7.0711f, -7.0711f, 45},
        {false, PositionMode::Percent, 1, 100, 0, -45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.handleAtStart << " " << c.position);
        DataBuilder db;
        db.Bone("root", "").Bone("b", "root", {.length = 10}).Slot("rail", "root", "rail");
        if (c.handleAtStart) AddPath(db, {0, 0, 0, 0, 0, 0, 50, 50, 100, 0, 110, 0}, false, true, {});
        else AddPath(db, {-10, 0, 0, 0, 50, 50, 100, 0, 100, 0, 100, 0}, false, true, {});
        auto& p = db.Path("p", {"b"}, "rail");
        p.positionMode = c.mode, p.position = c.position;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.UpdateWorldTransform();
        const Bone& b = *sk.FindBone("b");
        EXPECT_NEAR(b.worldX, c.x, 1e-3);
        EXPECT_NEAR(b.worldY, c.y, 1e-3);
        EXPECT_NEAR(AngleDiff(b.WorldRotationX(), c.rotation), 0, 1e-3);
    }
}

// A path weighted to a bone that comes after the constrained bones: the list poses that bone
// first, so the bones follow it in the same update, also when the slot shows the path only
// after the list was made. The path runs from the handle bone's origin 100 along its x axis.
TEST(SkeletonPath, AWeightedPathIsPosedBeforeItsBones) {
    DataBuilder db;
    db.Bone("root", "").Bone("b1", "root", {.length = 10}).Bone("b2", "root", {.length = 10});
    db.Bone("handle", "root", {.x = 50}).Slot("rail", "root");
    const int handle = db.Data().FindBone("handle");
    PathAttachment& path = AddPath(db, {}, false, true, {});
    const float line[] = {0, 0, 0, 0, 0, 0, 100, 0, 100, 0, 100, 0};
    for (int v = 0; v < 6; ++v) {
        path.bones.insert(path.bones.end(), {1, handle});
        path.vertices.insert(path.vertices.end(), {line[v * 2], line[v * 2 + 1], 1});
    }
    path.worldVerticesLength = 12;
    auto& p = db.Path("p", {"b1", "b2"}, "rail");
    p.positionMode = PositionMode::Fixed, p.position = -10;
    p.spacingMode = SpacingMode::Fixed, p.spacing = 60;
    auto data = db.Take();
    Skeleton sk(*data);
    ASSERT_TRUE(sk.SetAttachment("rail", "rail"));

    struct Case {
        float handleRotation;
        float x1, y1, x2, y2, rotation;
    } cases[] = {{0, 40, 0, 100, 0, 0}, {90, 50, -10, 50, 50, 90}, {180, 60, 0, 0, 0, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handleRotation);
        sk.FindBone("handle")->rotation = c.handleRotation;
        sk.UpdateWorldTransform();
        const Bone& b1 = *sk.FindBone("b1");
        const Bone& b2 = *sk.FindBone("b2");
        EXPECT_NEAR(b1.worldX, c.x1, 1e-3);
        EXPECT_NEAR(b1.worldY, c.y1, 1e-3);
        EXPECT_NEAR(b2.worldX, c.x2, 0.5f);
        EXPECT_NEAR(b2.worldY, c.y2, 0.5f);
        EXPECT_NEAR(AngleDiff(b1.WorldRotationX(), c.rotation), 0, 1e-2);
        EXPECT_NEAR(AngleDiff(b2.WorldRotationX(), c.rotation), 0, 1e-2);
    }
}

// A closed path of four curves close to a circle of radius 100 about the origin, run
// counter-clockwise from (100, 0); each quarter is as long as the others, so places a quarter
// apart are the four points, and an eighth is at 45 degrees.
TEST(SkeletonPath, ClosedPathRotateModesAndMixes) {
    const float k = 55.22847f;
    const std::vector<float> circle = {100, -k, 100, 0, 100, k,  k, 100, 0, 100, -k, 100,
                                       -100, k, -100, 0, -100, -k, -k, -100, 0, -100, k, -100};
    struct Case {
        RotateMode rotateMode;
        float position, offsetRotation, skeletonScaleX, mixRotate, mixX;
        float x[4], y[4], rotation[4], scaleX0;
    } cases[] = {
        {RotateMode::Tangent, 0, 0, 1, 1, 1, {100, 0, -100, 0}, {0, 100, 0, -100}, {90, 180, -90, 0}, 1},
        {RotateMode::Tangent, 1.125f, 0, 1, 1, 1, {70.711f, -70.711f, -70.711f, 70.711f},
         {70.711f, 70.711f, -70.711f, -70.711f}, {135, -135, -45, 45}, 1},
        {RotateMode::Tangent, -0.875f, 0, 1, 1, 1, {70.711f, -70.711f, -70.711f, 70.711f},
         {70.711f, 70.711f, -70.711f, -70.711f}, {135, -135, -45, 45}, 1},
        {RotateMode::Chain, 0, 0, 1, 1, 1, {100, 0, -100, 0}, {0, 100, 0, -100}, {135, -135, -45, 45}, 1},
        {RotateMode::ChainScale, 0, 0, 1, 1, 1, {100, 0, -100, 0}, {0, 100, 0, -100}, {135, -135, -45, 45}, 14.1421f},
        {RotateMode::Tangent, 0, 10, 1, 1, 1, {100, 0, -100, 0}, {0, 100, 0, -100}, {100, -170, -80, 10}, 1},
        // Mirrored: the mirror image, the offset turning the other way.
        {RotateMode::Tangent, 0, 10, -1, 1, 1, {-100, 0, 100, 0}, {0, 100, 0, -100}, {80, -10, -100, 170}, 1},
        // Half mixes from the bones' own pose (at the origin, unturned).
        {RotateMode::Tangent, 0, 0, 1, 0.5f, 0.5f, {50, 0, -50, 0}, {0, 50, 0, -50}, {45, 90, -45, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotate mode " << static_cast<int>(c.rotateMode) << " position "
                                        << c.position << " offset " << c.offsetRotation << " skeleton scaleX "
                                        << c.skeletonScaleX);
        DataBuilder db;
        db.Bone("root", "");
        for (int i = 1; i <= 4; ++i) db.Bone("b" + std::to_string(i), "root", {.length = 10});
        db.Slot("rail", "root", "rail");
        AddPath(db, circle, true, true, {});
        auto& p = db.Path("p", {"b1", "b2", "b3", "b4"}, "rail");
        p.position = c.position, p.spacingMode = SpacingMode::Percent, p.spacing = 0.25f;
        p.rotateMode = c.rotateMode, p.offsetRotation = c.offsetRotation;
        p.mixRotate = c.mixRotate, p.mixX = p.mixY = c.mixX;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.scaleX = c.skeletonScaleX;
        sk.UpdateWorldTransform();
        for (int i = 0; i < 4; ++i) {
            const Bone& b = *sk.FindBone("b" + std::to_string(i + 1));
            EXPECT_NEAR(b.worldX, c.x[i], 0.05f) << b.data->name;
            EXPECT_NEAR(b.worldY, c.y[i], 0.05f) << b.data->name;
            EXPECT_NEAR(AngleDiff(b.WorldRotationX(), c.rotation[i]), 0, 0.05f) << b.data->name;
        }
        EXPECT_NEAR(sk.FindBone("b1")->WorldScaleX(), c.scaleX0, 0.01f);
    }
}

// Without constant speed a closed path's stored lengths (one a curve) place the bones: stored as
// 100 a quarter, places 100 apart from 50 are the quarters' middles, at 45 degrees and each
// quarter turn on, though each quarter of the circle is about 157 long.
TEST(SkeletonPath, AClosedPathPlacesByItsStoredLengths) {
    const float k = 55.22847f;
    DataBuilder db;
    db.Bone("root", "");
    for (int i = 1; i <= 4; ++i) db.Bone("b" + std::to_string(i), "root", {.length = 10});
    db.Slot("rail", "root", "rail");
    AddPath(db, {100, -k, 100, 0, 100, k, k, 100, 0, 100, -k, 100, -100, k, -100, 0, -100, -k, -k, -100, 0, -100, k, -100},
            true, false, {100, 200, 300, 400});
    auto& p = db.Path("p", {"b1", "b2", "b3", "b4"}, "rail");
    p.positionMode = PositionMode::Fixed, p.position = 50, p.spacingMode = SpacingMode::Fixed, p.spacing = 100;
    auto data = db.Take();
    Skeleton sk(*data);
    sk.UpdateWorldTransform();
    const float x[] = {70.711f, -70.711f, -70.711f, 70.711f}, y[] = {70.711f, 70.711f, -70.711f, -70.711f};
    for (int i = 0; i < 4; ++i) {
        const Bone& b = *sk.FindBone("b" + std::to_string(i + 1));
        EXPECT_NEAR(b.worldX, x[i], 0.01f) << b.data->name;
        EXPECT_NEAR(b.worldY, y[i], 0.01f) << b.data->name;
    }
}

}  // namespace
}  // namespace skel

namespace skel {
namespace {

// A path collapsed onto one point has no direction: its bones turn to 0. Closed, a bone is held
// on the point; open, a position past the end goes on from it along that direction.
TEST(SkeletonPath, APathOnOnePointHoldsItsBonesThere) {
    for (bool closed : {false, true}) {
        SCOPED_TRACE(testing::Message() << "closed " << closed);
        DataBuilder db;
        db.Bone("root", "").Bone("b", "root", {.rotation = 30, .length = 10}).Slot("rail", "root", "rail");
        if (closed) AddPath(db, {5, 5, 5, 5, 5, 5}, true, false, {0});
        else AddPath(db, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, false, false, {0});
        auto& p = db.Path("p", {"b"}, "rail");
        p.positionMode = PositionMode::Fixed, p.position = 3;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.UpdateWorldTransform();
        const Bone& b = *sk.FindBone("b");
        EXPECT_NEAR(b.worldX, closed ? 5 : 8, 1e-4);
        EXPECT_NEAR(b.worldY, 5, 1e-4);
        EXPECT_NEAR(b.WorldRotationX(), 0, 1e-4);
    }
}

}  // namespace
}  // namespace skel

namespace skel {
namespace {

// The bones of every path the target slot may show (in the skeleton's skin or the default one)
// are posed before the path's bones, so a path shown later by an animation, without a new
// update order, still follows its bones in the same update.
TEST(SkeletonPath, ThePathsASlotMayShowArePosedBeforeTheirBones) {
    for (const char* skinOfPath : {"alt", "default"}) {
        SCOPED_TRACE(skinOfPath);
        DataBuilder db;
        db.Bone("root", "").Bone("b1", "root", {.length = 10}).Bone("b2", "root", {.length = 10});
        db.Bone("handle", "root", {.x = 50}).Slot("rail", "root");
        db.Skin("default");
        db.Skin("alt");
        const int handle = db.Data().FindBone("handle");
        PathAttachment& path = db.Attach<PathAttachment>(skinOfPath, "rail", "rail");
        path.constantSpeed = true;
        const float line[] = {0, 0, 0, 0, 0, 0, 100, 0, 100, 0, 100, 0};
        for (int v = 0; v < 6; ++v) {
            path.bones.insert(path.bones.end(), {1, handle});
            path.vertices.insert(path.vertices.end(), {line[v * 2], line[v * 2 + 1], 1});
        }
        path.worldVerticesLength = 12;
        auto& p = db.Path("p", {"b1", "b2"}, "rail");
        p.positionMode = PositionMode::Fixed, p.position = -10;
        p.spacingMode = SpacingMode::Fixed, p.spacing = 60;
        auto data = db.Take();
        Skeleton sk(*data);
        sk.SetSkin("alt");
        Slot& rail = *sk.FindSlot("rail");
        ASSERT_EQ(rail.attachment, nullptr);
        rail.SetAttachment(sk.GetAttachment(sk.FindSlotIndex("rail"), "rail"));
        ASSERT_NE(rail.attachment, nullptr);
        sk.FindBone("handle")->rotation = 90;
        sk.UpdateWorldTransform();
        const Bone& b1 = *sk.FindBone("b1");
        EXPECT_NEAR(b1.worldX, 50, 1e-3);
        EXPECT_NEAR(b1.worldY, -10, 1e-3);
        EXPECT_NEAR(AngleDiff(b1.WorldRotationX(), 90), 0, 1e-2);
    }
}

}  // namespace
}  // namespace skel

namespace skel {
namespace {

// At a cusp inside a curve (no direction of travel) a bone takes the direction from the cusp's
// side toward the curve's end: from the second half, the last handle to the end point.
TEST(SkeletonPath, ACuspTakesTheDirectionTowardTheEnd) {
    DataBuilder db;
    db.Bone("root", "").Bone("b", "root", {.length = 10}).Slot("rail", "root", "rail");
    // (0, 0) to (150, 0) through handles (100, 50) and (-50, 50): the derivative is 0 half way.
    AddPath(db, {-10, 0, 0, 0, 100, 50, -50, 50, 150, 0, 160, 0}, false, false, {100});
    auto& p = db.Path("p", {"b"}, "rail");
    p.positionMode = PositionMode::Fixed, p.position = 50;
    auto data = db.Take();
    Skeleton sk(*data);
    sk.UpdateWorldTransform();
    const Bone& b = *sk.FindBone("b");
    EXPECT_NEAR(b.worldX, 37.5f, 1e-3);
    EXPECT_NEAR(b.worldY, 37.5f, 1e-3);
    EXPECT_NEAR(AngleDiff(b.WorldRotationX(), std::atan2(-50.0f, 200.0f) * 180 / 3.14159265f), 0, 1e-3);
}

}  // namespace
}  // namespace skel
