#include "skeleton/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pose_fixture.h"

namespace skel {
namespace {

using test::DataBuilder;
using test::ExpectWorld;
using test::Pose;
using test::World;
using test::WorldOf;

TEST(SkeletonPose, ChainWithRotationSkeletonScaleAndYDown) {
    DataBuilder db;
    db.Bone("root", "").Bone("a", "root", {.x = 10, .rotation = 90, .length = 20}).Bone("b", "a", {.x = 20});
    auto data = db.Take();
    Skeleton sk(*data);
    sk.UpdateWorldTransform();
    ExpectWorld(*sk.FindBone("a"), {0, -1, 1, 0, 10, 0});
    ExpectWorld(*sk.FindBone("b"), {0, -1, 1, 0, 10, 20});

    // Skeleton position, scale and flip map every world value; y-down flips the y axis.
    sk.x = 5, sk.y = -3, sk.scaleX = -2;
    sk.UpdateWorldTransform();
    ExpectWorld(*sk.FindBone("b"), {0, 2, 1, 0, -15, 17});
    sk.x = sk.y = 0, sk.scaleX = 1;
    {
        test::YDownScope yDown(true);
        sk.UpdateWorldTransform();
        ExpectWorld(*sk.FindBone("a"), {0, -1, -1, 0, 10, 0});
        ExpectWorld(*sk.FindBone("b"), {0, -1, -1, 0, 10, -20});
    }

    // A scaled root stretches what hangs below it, but not a bone that does not inherit scale.
    sk.FindBone("root")->scaleX = 2;
    sk.UpdateWorldTransform();
    ExpectWorld(*sk.FindBone("a"), {0, -2, 1, 0, 20, 0});
    ExpectWorld(*sk.FindBone("b"), {0, -2, 1, 0, 20, 20});
    DataBuilder noScale;
    noScale.Bone("root", "", {.scaleX = 2}).Bone("a", "root", {.x = 10, .rotation = 90, .inherit = Inherit::NoScale});
    auto noScaleData = noScale.Take();
    Skeleton sk2(*noScaleData);
    sk2.UpdateWorldTransform();
    ExpectWorld(*sk2.FindBone("a"), {0, -1, 1, 0, 20, 0});
}

// A child of a parent rotated 30 at scale (2, 1) or (2, -1), at x 10, in each mode. Worked by
// hand: the parent is R(30) diag(2, +-1); noRotationOrReflection sees R(30) diag(2, 1) and turns
// the child by its own rotation less 30 inside it; the noScale modes take the unit direction of
// the parent's image of the child's rotation, with the y axis across it (flipped by noScale
// under the reflected parent). A parent without x scale still has its rotation in its y axis.
TEST(SkeletonPose, EachInheritanceModeUnderAScaledRotatedParent) {
    struct Case {
        Inherit inherit;
        float parentScaleX, parentScaleY, rotation, scaleX;
        float a, b, c, d;
    } cases[] = {
        {Inherit::Normal, 2, 1, 0, 1, 1.7321f, -0.5f, 1, 0.8660f},
        {Inherit::OnlyTranslation, 2, 1, 0, 1, 1, 0, 0, 1},
        {Inherit::NoRotationOrReflection, 2, 1, 0, 1, 1.75f, 0.4330f, 0.4330f, 1.25f},
        {Inherit::NoScale, 2, 1, 0, 1, 0.8660f, -0.5f, 0.5f, 0.8660f},
        {Inherit::NoScaleOrReflection, 2, 1, 0, 1, 0.8660f, -0.5f, 0.5f, 0.8660f},
        {Inherit::Normal, 2, 1, 90, 1, -0.5f, -1.7321f, 0.8660f, -1},
        {Inherit::OnlyTranslation, 2, 1, 90, 3, 0, -1, 3, 0},
        {Inherit::NoRotationOrReflection, 2, 1, 90, 1, 0.4330f, -1.75f, 1.25f, -0.4330f},
        {Inherit::NoScale, 2, 1, 90, 1, -0.5f, -0.8660f, 0.8660f, -0.5f},
        {Inherit::NoScale, 2, 1, 0, 3, 2.5981f, -0.5f, 1.5f, 0.8660f},
        {Inherit::Normal, 2, -1, 0, 1, 1.7321f, 0.5f, 1, -0.8660f},
        {Inherit::OnlyTranslation, 2, -1, 0, 1, 1, 0, 0, 1},
        {Inherit::NoRotationOrReflection, 2, -1, 0, 1, 1.75f, 0.4330f, 0.4330f, 1.25f},
        {Inherit::NoScale, 2, -1, 0, 1, 0.8660f, 0.5f, 0.5f, -0.8660f},
        {Inherit::NoScaleOrReflection, 2, -1, 0, 1, 0.8660f, -0.5f, 0.5f, 0.8660f},
        {Inherit::NoRotationOrReflection, 0, 1, 0, 1, 0.25f, -0.4330f, -0.4330f, 0.75f},
        {Inherit::NoScale, 0, 1, 90, 1, -0.5f, -0.8660f, 0.8660f, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.inherit) << " parent scale "
                                        << c.parentScaleX << ", " << c.parentScaleY << " rotation " << c.rotation);
        DataBuilder db;
        db.Bone("root", "")
            .Bone("parent", "root", {.rotation = 30, .scaleX = c.parentScaleX, .scaleY = c.parentScaleY})
            .Bone("child", "parent", {.x = 10, .rotation = c.rotation, .scaleX = c.scaleX, .inherit = c.inherit});
        auto data = db.Take();
        Skeleton sk(*data);
        sk.UpdateWorldTransform();
        ExpectWorld(*sk.FindBone("child"), {c.a, c.b, c.c, c.d, 8.66025f * c.parentScaleX, 5 * c.parentScaleX});
    }
}

// Every bone of every mode, scaled, flipped, moved or turned y-down as a whole skeleton, is the
// unscaled pose mapped by that scale: a mirrored character is the mirror image of itself.
TEST(SkeletonPose, SkeletonScaleFlipAndYDownMapTheWholePose) {
    DataBuilder db;
    db.Bone("root", "", {.x = 3, .rotation = 10});
    for (float parentScaleY : {1.0f, -1.0f}) {
        const std::string p = parentScaleY > 0 ? "up" : "down";
        db.Bone(p, "root", {.x = 4, .y = 1, .rotation = 30, .scaleX = 2, .scaleY = parentScaleY, .shearY = 15});
        int i = 0;
        for (Inherit mode : {Inherit::Normal, Inherit::OnlyTranslation, Inherit::NoRotationOrReflection,
                             Inherit::NoScale, Inherit::NoScaleOrReflection}) {
            const std::string name = p + std::to_string(i++);
            db.Bone(name, p, {.x = 10, .y = -2, .rotation = 40, .scaleX = 1.5f, .scaleY = 0.5f, .shearX = 5, .inherit = mode});
            db.Bone(name + "tip", name, {.x = 6, .rotation = -20});
        }
    }
    auto data = db.Take();
    Skeleton sk(*data);
    sk.UpdateWorldTransform();
    std::vector<World> unit;
    for (const Bone& b : sk.bones) unit.push_back(WorldOf(b));

    struct Case {
        float x, y, scaleX, scaleY;
        bool yDown;
    } cases[] = {{5, -3, -1, 1, false}, {0, 0, 1, -1, false}, {2, 7, -2, 0.5f, false}, {0, 0, 1, 1, true},
                 {1, 1, -1, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scaleX << ", " << c.scaleY << " y-down " << c.yDown);
        test::YDownScope yDown(c.yDown);
        sk.x = c.x, sk.y = c.y, sk.scaleX = c.scaleX, sk.scaleY = c.scaleY;
        sk.UpdateWorldTransform();
        const float sy = c.yDown ? -c.scaleY : c.scaleY;
        for (size_t i = 0; i < sk.bones.size(); ++i) {
            const World& u = unit[i];
            ExpectWorld(sk.bones[i], {u.a * c.scaleX, u.b * c.scaleX, u.c * sy, u.d * sy, u.x * c.scaleX + c.x,
                                      u.y * sy + c.y});
        }
    }
}

// The applied values re-derived from a world transform give it back in every mode, and for a
// plain bone they are its own values (x shear folded into 0 only when there is none).
TEST(SkeletonPose, AppliedValuesFromTheWorldGiveItBack) {
    DataBuilder db;
    db.Bone("root", "", {.rotation = 15, .scaleX = 1.2f})
        .Bone("parent", "root", {.x = 4, .rotation = 30, .scaleX = 2, .scaleY = -0.7f, .shearX = 8, .shearY = 12});
    int i = 0;
    for (Inherit mode : {Inherit::Normal, Inherit::OnlyTranslation, Inherit::NoRotationOrReflection, Inherit::NoScale,
                         Inherit::NoScaleOrReflection})
        db.Bone("child" + std::to_string(i++), "parent",
                {.x = 10, .y = -3, .rotation = 40, .scaleX = 1.5f, .scaleY = -0.5f, .shearX = 10, .shearY = 20,
                 .inherit = mode});
    db.Bone("flat", "parent", {.x = 1, .rotation = 30, .scaleX = 0, .scaleY = 2});
    db.Bone("plain", "", {.x = 2, .y = 3, .rotation = 40, .scaleX = 1.5f, .scaleY = -0.5f, .shearY = 25});
    auto data = db.Take();
    Skeleton sk(*data);
    sk.x = 3, sk.scaleX = -1.5f, sk.scaleY = 0.8f;
    sk.UpdateWorldTransform();
    for (Bone& b : sk.bones) {
        SCOPED_TRACE(b.data->name);
        const World before = WorldOf(b);
        b.ax = b.ay = b.arotation = b.ascaleX = b.ascaleY = b.ashearX = b.ashearY = 99;
        b.UpdateAppliedTransform();
        EXPECT_EQ(b.ashearX, 0);
        b.UpdateWorldTransformWith(b.ax, b.ay, b.arotation, b.ascaleX, b.ascaleY, b.ashearX, b.ashearY);
        ExpectWorld(b, before);
    }
    sk.scaleX = 1, sk.scaleY = 1, sk.x = 0;
    Bone& plain = *sk.FindBone("plain");
    plain.UpdateWorldTransform();
    plain.UpdateAppliedTransform();
    EXPECT_NEAR(plain.ax, 2, 1e-4);
    EXPECT_NEAR(plain.ay, 3, 1e-4);
    EXPECT_NEAR(plain.arotation, 40, 1e-3);
    EXPECT_NEAR(plain.ascaleX, 1.5f, 1e-4);
    EXPECT_NEAR(plain.ascaleY, -0.5f, 1e-4);
    EXPECT_NEAR(plain.ashearY, 25, 1e-3);
}

TEST(SkeletonPose, WorldAndLocalPointsAndRotations) {
    DataBuilder db;
    db.Bone("root", "").Bone("a", "root", {.x = 10, .rotation = 90}).Bone("flipped", "root", {.scaleY = -1});
    auto data = db.Take();
    Skeleton sk(*data);
    sk.UpdateWorldTransform();
    Bone& a = *sk.FindBone("a");
    float lx, ly, wx, wy;
    a.WorldToLocal(10, 25, lx, ly);
    EXPECT_NEAR(lx, 25, 1e-4);
    EXPECT_NEAR(ly, 0, 1e-4);
    a.LocalToWorld(3, 4, wx, wy);
    EXPECT_NEAR(wx, 6, 1e-4);
    EXPECT_NEAR(wy, 3, 1e-4);
    a.WorldToLocal(wx, wy, lx, ly);
    EXPECT_NEAR(lx, 3, 1e-4);
    EXPECT_NEAR(ly, 4, 1e-4);

    struct Case {
        const char* bone;
        float world, local;
    } cases[] = {{"a", 180, 90}, {"a", 90, 0}, {"a", -90, 180}, {"flipped", 90, -90}, {"flipped", 30, -30}};
    for (const Case& c : cases) {
        const Bone& b = *sk.FindBone(c.bone);
        EXPECT_NEAR(test::AngleDiff(b.WorldToLocalRotation(c.world), c.local), 0, 1e-3) << c.bone << " " << c.world;
        EXPECT_NEAR(test::AngleDiff(b.LocalToWorldRotation(c.local), c.world), 0, 1e-3) << c.bone << " " << c.local;
    }
    EXPECT_NEAR(a.WorldRotationX(), 90, 1e-4);
    EXPECT_NEAR(a.WorldScaleX(), 1, 1e-6);

    a.RotateWorld(90);
    ExpectWorld(a, {-1, 0, 0, -1, 10, 0});
}

// Constraints run in their order, each after its target and bones; what hangs below a constrained
// bone is updated again after the constraint, so a later constraint (and the final pose) sees it
// moved. Markers copy the hand's world position through transform constraints placed before and
// after the arm's IK.
TEST(SkeletonPose, UpdateOrderFollowsTheConstraintOrder) {
    struct Case {
        int beforeOrder, ikOrder, afterOrder;
        float beforeX, beforeY, afterX, afterY;
    } cases[] = {
        {0, 1, 2, 10, 0, 0, 10},
        {2, 1, 0, 0, 10, 10, 0},
        {1, 0, 2, 0, 10, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.beforeOrder << " " << c.ikOrder << " " << c.afterOrder);
        DataBuilder db;
        db.Bone("root", "")
            .Bone("upper", "root", {.length = 10})
            .Bone("hand", "upper", {.x = 10})
            .Bone("target", "root", {.y = 10})
            .Bone("before", "root")
            .Bone("after", "root");
        auto& first = db.Transform("copyBefore", {"before"}, "hand", c.beforeOrder);
        first.mixRotate = first.mixScaleX = first.mixScaleY = first.mixShearY = 0;
        auto& second = db.Transform("copyAfter", {"after"}, "hand", c.afterOrder);
        second.mixRotate = second.mixScaleX = second.mixScaleY = second.mixShearY = 0;
        db.Ik("aim", {"upper"}, "target", c.ikOrder);
        auto data = db.Take();
        Skeleton sk(*data);
        sk.UpdateWorldTransform();
        EXPECT_NEAR(sk.FindBone("before")->worldX, c.beforeX, 1e-4);
        EXPECT_NEAR(sk.FindBone("before")->worldY, c.beforeY, 1e-4);
        EXPECT_NEAR(sk.FindBone("after")->worldX, c.afterX, 1e-4);
        EXPECT_NEAR(sk.FindBone("after")->worldY, c.afterY, 1e-4);
        // Whatever read it, the hand ends where the turned arm puts it.
        EXPECT_NEAR(sk.FindBone("hand")->worldX, 0, 1e-4);
        EXPECT_NEAR(sk.FindBone("hand")->worldY, 10, 1e-4);
    }
}

// A constraint's result lives on in the applied values: the arm, placed at (2, 3) by one
// constraint and turned toward (0, 10) by the IK (atan2(7, -2) = 105.945), keeps both when a
// later constraint moves its parent to (5, 0) and it is updated again.
TEST(SkeletonPose, AConstrainedBoneUpdatedAgainKeepsTheConstraintsResult) {
    DataBuilder db;
    db.Bone("root", "")
        .Bone("shoulder", "root")
        .Bone("arm", "shoulder", {.length = 10})
        .Bone("target", "root", {.y = 10})
        .Bone("spot", "root", {.x = 2, .y = 3})
        .Bone("mover", "root", {.x = 5});
    auto& place = db.Transform("place", {"arm"}, "spot", 0);
    place.mixRotate = place.mixScaleX = place.mixScaleY = place.mixShearY = 0;
    db.Ik("aim", {"arm"}, "target", 1);
    auto& move = db.Transform("move", {"shoulder"}, "mover", 2);
    move.mixRotate = move.mixScaleX = move.mixScaleY = move.mixShearY = 0;
    auto data = db.Take();
    Skeleton sk(*data);
    sk.UpdateWorldTransform();
    const Bone& arm = *sk.FindBone("arm");
    EXPECT_NEAR(arm.worldX, 7, 1e-4);
    EXPECT_NEAR(arm.worldY, 3, 1e-4);
    EXPECT_NEAR(arm.WorldRotationX(), 105.9454f, 1e-3);
}

TEST(SkeletonPose, SkinsActivateTheirBonesAndConstraints) {
    DataBuilder db;
    db.Bone("root", "")
        .SkinBone("cape", "root", {.x = 5})
        .Bone("capeTip", "cape", {.x = 2})
        .Bone("arm", "root")
        .Bone("aim", "root", {.rotation = 45});
    auto& follow = db.Transform("follow", {"arm"}, "aim");
    follow.skinRequired = true;
    follow.mixX = follow.mixY = follow.mixScaleX = follow.mixScaleY = follow.mixShearY = 0;
    skel::Skin& hero = db.Skin("hero");
    hero.bones.push_back(db.Data().FindBone("cape"));
    hero.constraints.push_back({ConstraintKind::Transform, 0});
    db.Skin("plain");
    auto data = db.Take();
    Skeleton sk(*data);

    struct Case {
        const char* skin;
        bool capeActive;
        float armRotation;
    } cases[] = {{nullptr, false, 0}, {"hero", true, 45}, {"plain", false, 0}, {"hero", true, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin ? c.skin : "none");
        if (c.skin) ASSERT_TRUE(sk.SetSkin(c.skin));
        else sk.SetSkin(nullptr);
        for (Bone& b : sk.bones) b.worldX = -99;  // what an update leaves alone stays so
        sk.UpdateWorldTransform();
        EXPECT_EQ(sk.FindBone("cape")->active, c.capeActive);
        EXPECT_EQ(sk.FindBone("capeTip")->active, c.capeActive);  // below an inactive bone
        EXPECT_EQ(sk.FindTransformConstraint("follow")->active, c.capeActive);
        EXPECT_EQ(sk.FindBone("capeTip")->worldX, c.capeActive ? 7 : -99);
        EXPECT_NEAR(sk.FindBone("arm")->WorldRotationX(), c.armRotation, 1e-3);
    }

    // A skin made at run time from others activates what they list.
    sk.SetSkin("plain");
    skel::Skin combined("combined");
    combined.AddSkin(*data->FindSkin("plain"));
    combined.AddSkin(*data->FindSkin("hero"));
    sk.SetSkin(&combined);
    sk.UpdateWorldTransform();
    EXPECT_TRUE(sk.FindBone("capeTip")->active);
    EXPECT_NEAR(sk.FindBone("arm")->WorldRotationX(), 45, 1e-3);
}

// Slots body (setup "body"), hat (setup "hat"), weapon (setup "sword"), shield (none). The
// default skin has weapon/sword and shield/shield; skin A body/body and hat/hat; skin B
// body/body and weapon/sword.
TEST(SkeletonPose, SkinSwitchCarriesAttachmentsOverByPlaceholder) {
    DataBuilder db;
    db.Bone("root", "").Slot("body", "root", "body").Slot("hat", "root", "hat").Slot("weapon", "root", "sword");
    db.Slot("shield", "root");
    Attachment* swordD = &db.Attach("default", "weapon", "sword", "swordD");
    Attachment* shieldD = &db.Attach("default", "shield", "shield", "shieldD");
    Attachment* bodyA = &db.Attach("A", "body", "body", "bodyA");
    Attachment* hatA = &db.Attach("A", "hat", "hat", "hatA");
    Attachment* bodyB = &db.Attach("B", "body", "body", "bodyB");
    Attachment* swordB = &db.Attach("B", "weapon", "sword", "swordB");
    auto data = db.Take();
    Skeleton sk(*data);
    auto shown = [&](const char* slot) { return sk.FindSlot(slot)->attachment; };

    // No skin: the setup attachments the default skin has.
    EXPECT_EQ(shown("body"), nullptr);
    EXPECT_EQ(shown("weapon"), swordD);

    // From no skin: setup names looked up in the new skin; slots it lacks keep theirs.
    ASSERT_TRUE(sk.SetSkin("A"));
    EXPECT_EQ(shown("body"), bodyA);
    EXPECT_EQ(shown("hat"), hatA);
    EXPECT_EQ(shown("weapon"), swordD);

    EXPECT_TRUE(sk.SetAttachment("shield", "shield"));  // from the default skin
    EXPECT_EQ(shown("shield"), shieldD);
    EXPECT_FALSE(sk.SetAttachment("shield", "nothing"));
    EXPECT_FALSE(sk.SetAttachment("nothing", "shield"));
    EXPECT_EQ(shown("shield"), shieldD);

    // From skin A: what A showed is replaced under the same placeholder where B has it; what
    // came from elsewhere (the default skin) stays.
    sk.SetSkin(data->FindSkin("B"));
    EXPECT_EQ(shown("body"), bodyB);
    EXPECT_EQ(shown("hat"), hatA);
    EXPECT_EQ(shown("weapon"), swordD);
    EXPECT_EQ(shown("shield"), shieldD);
    EXPECT_EQ(sk.GetAttachment(sk.FindSlotIndex("weapon"), "sword"), swordB);  // the skin before the default
    EXPECT_EQ(sk.GetAttachment(sk.FindSlotIndex("shield"), "shield"), shieldD);
    EXPECT_EQ(sk.GetAttachment(sk.FindSlotIndex("hat"), "hat"), nullptr);

    EXPECT_FALSE(sk.SetSkin("missing"));
    EXPECT_EQ(sk.skin, data->FindSkin("B"));

    EXPECT_TRUE(sk.SetAttachment("shield", ""));
    EXPECT_EQ(shown("shield"), nullptr);
    sk.SetSlotsToSetupPose();
    EXPECT_EQ(shown("body"), bodyB);
    EXPECT_EQ(shown("hat"), nullptr);
    EXPECT_EQ(shown("weapon"), swordB);
}

TEST(SkeletonPose, DeformOffsetsStayOnlyWithTheSameKeys) {
    DataBuilder db;
    db.Bone("root", "").Slot("s", "root");
    MeshAttachment& mesh = db.Attach<MeshAttachment>("default", "s", "mesh");
    MeshAttachment& linked = db.Attach<MeshAttachment>("default", "s", "linked");
    linked.timelineAttachment = &mesh;
    MeshAttachment& other = db.Attach<MeshAttachment>("default", "s", "other");
    RegionAttachment& region = db.Attach("default", "s", "region");
    auto data = db.Take();
    Skeleton sk(*data);
    Slot& slot = *sk.FindSlot("s");

    struct Step {
        Attachment* next;
        bool kept;
    } steps[] = {{&mesh, false}, {&linked, true}, {&mesh, true}, {&other, false}, {&region, false}, {nullptr, false}};
    for (const Step& s : steps) {
        slot.deform = {1, 2};
        slot.SetAttachment(s.next);
        EXPECT_EQ(slot.attachment, s.next);
        EXPECT_EQ(slot.deform.size(), s.kept ? 2u : 0u) << (s.next ? s.next->name : "none");
    }
    slot.SetAttachment(&mesh);
    slot.deform = {1, 2};
    slot.SetToSetupPose();
    EXPECT_TRUE(slot.deform.empty());
}

TEST(SkeletonPose, SetupPoseRestoresBonesSlotsConstraintsAndDrawOrder) {
    DataBuilder db;
    db.Bone("root", "", {.x = 1, .rotation = 20, .scaleY = 2}).Bone("t", "root");
    db.Slot("a", "root").Slot("b", "root");
    db.Data().slots[1].color = {0.5f, 0.25f, 1, 0.75f};
    db.Data().slots[1].hasDark = true;
    db.Data().slots[1].dark = {0.1f, 0.2f, 0.3f, 1};
    auto& ik = db.Ik("ik", {"root"}, "t");
    ik.mix = 0.4f;
    ik.bendDirection = -1;
    auto data = db.Take();
    Skeleton sk(*data);
    EXPECT_EQ(sk.FindSlot("b")->color, (Color{0.5f, 0.25f, 1, 0.75f}));
    Bone& root = *sk.RootBone();
    root.x = 9, root.rotation = 0, root.scaleY = 1, root.shearX = 3;
    sk.slots[1].color = {};
    sk.slots[1].dark = {};
    std::swap(sk.drawOrder[0], sk.drawOrder[1]);
    sk.ikConstraints[0].mix = 1;
    sk.ikConstraints[0].bendDirection = 1;
    sk.SetToSetupPose();
    EXPECT_EQ(root.x, 1);
    EXPECT_EQ(root.rotation, 20);
    EXPECT_EQ(root.scaleY, 2);
    EXPECT_EQ(root.shearX, 0);
    EXPECT_EQ(sk.slots[1].color, (Color{0.5f, 0.25f, 1, 0.75f}));
    EXPECT_EQ(sk.slots[1].dark, (Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(sk.drawOrder[0], &sk.slots[0]);
    EXPECT_EQ(sk.ikConstraints[0].mix, 0.4f);
    EXPECT_EQ(sk.ikConstraints[0].bendDirection, -1);
    EXPECT_EQ(sk.FindIkConstraint("ik"), &sk.ikConstraints[0]);
    EXPECT_EQ(sk.FindBone("none"), nullptr);
    EXPECT_EQ(sk.FindSlot("none"), nullptr);
    EXPECT_EQ(sk.FindSlotIndex("b"), 1);
}

}  // namespace
}  // namespace skel

#include "skeleton/anim_fixture.h"

namespace skel {
namespace {

// Every kind of part is found by its exact name, in the data and in a skeleton posed from it;
// an unknown name finds nothing.
TEST(SkeletonLookup, PartsAreFoundByName) {
    test::Rig rig;
    rig.Add("wave", {});
    rig.Add("jump", {});
    rig.data.ikConstraints.push_back(rig.data.ikConstraints[0]);
    rig.data.ikConstraints[1].name = "ik2";
    rig.data.transformConstraints.push_back(rig.data.transformConstraints[0]);
    rig.data.transformConstraints[1].name = "tc2";
    rig.data.pathConstraints.push_back(rig.data.pathConstraints[0]);
    rig.data.pathConstraints[1].name = "pc2";
    const SkeletonData& d = rig.data;
    EXPECT_EQ(d.FindBone("hand"), 2);
    EXPECT_EQ(d.FindSlot("top"), 2);
    EXPECT_EQ(d.FindIkConstraint("ik2"), 1);
    EXPECT_EQ(d.FindTransformConstraint("tc2"), 1);
    EXPECT_EQ(d.FindPathConstraint("pc2"), 1);
    EXPECT_EQ(d.FindPathConstraint("pc"), 0);
    EXPECT_EQ(d.FindEvent("hit"), &d.events[1]);
    EXPECT_EQ(d.FindAnimation("jump"), &d.animations[1]);
    EXPECT_EQ(d.FindSkin("default"), d.defaultSkin);
    for (const char* none : {"", "Hand", "pc3", "hi"}) {
        EXPECT_EQ(d.FindBone(none), -1) << none;
        EXPECT_EQ(d.FindSlot(none), -1) << none;
        EXPECT_EQ(d.FindIkConstraint(none), -1) << none;
        EXPECT_EQ(d.FindTransformConstraint(none), -1) << none;
        EXPECT_EQ(d.FindPathConstraint(none), -1) << none;
        EXPECT_EQ(d.FindEvent(none), nullptr) << none;
        EXPECT_EQ(d.FindAnimation(none), nullptr) << none;
        EXPECT_EQ(d.FindSkin(none), nullptr) << none;
    }
    Skeleton sk(rig.data);
    EXPECT_EQ(sk.FindBone("arm"), &sk.bones[1]);
    EXPECT_EQ(sk.FindSlot("mesh"), &sk.slots[1]);
    EXPECT_EQ(sk.FindIkConstraint("ik2"), &sk.ikConstraints[1]);
    EXPECT_EQ(sk.FindTransformConstraint("tc2"), &sk.transformConstraints[1]);
    EXPECT_EQ(sk.FindPathConstraint("pc2"), &sk.pathConstraints[1]);
    EXPECT_EQ(sk.FindPathConstraint("pc"), &sk.pathConstraints[0]);
    EXPECT_EQ(sk.FindBone("none"), nullptr);
    EXPECT_EQ(sk.FindSlot("none"), nullptr);
    EXPECT_EQ(sk.FindIkConstraint("none"), nullptr);
    EXPECT_EQ(sk.FindTransformConstraint("none"), nullptr);
    EXPECT_EQ(sk.FindPathConstraint("none"), nullptr);
}

// A skin holds one attachment per slot and placeholder: setting one again replaces it, removing
// one takes only that placeholder away, and slots out of range are ignored.
TEST(SkeletonLookup, SkinEntriesBySlotAndPlaceholder) {
    Skin skin("s");
    auto a = std::make_shared<RegionAttachment>("a");
    auto b = std::make_shared<RegionAttachment>("b");
    auto c = std::make_shared<RegionAttachment>("c");
    skin.SetAttachment(1, "x", a);
    skin.SetAttachment(1, "y", b);
    skin.SetAttachment(1, "x", c);
    skin.SetAttachment(-1, "x", a);
    ASSERT_EQ(skin.Entries(1).size(), 2u);
    EXPECT_EQ(skin.GetAttachment(1, "x"), c.get());
    EXPECT_EQ(skin.GetAttachment(1, "y"), b.get());
    EXPECT_EQ(skin.GetAttachment(0, "x"), nullptr);
    EXPECT_EQ(skin.GetAttachment(2, "x"), nullptr);
    EXPECT_EQ(skin.GetAttachment(-1, "x"), nullptr);
    skin.RemoveAttachment(1, "x");
    skin.RemoveAttachment(5, "y");
    skin.RemoveAttachment(-1, "y");
    EXPECT_EQ(skin.GetAttachment(1, "x"), nullptr);
    EXPECT_EQ(skin.GetAttachment(1, "y"), b.get());
    EXPECT_EQ(skin.Entries(1).size(), 1u);
    EXPECT_TRUE(skin.Entries(7).empty());
    EXPECT_TRUE(skin.Entries(-1).empty());
}

}  // namespace
}  // namespace skel

namespace skel {
namespace {

// The setup pose restores every posed value of the bones and of each kind of constraint, and
// each slot's colours and attachment with its deform dropped.
TEST(SkeletonLookup, TheSetupPoseRestoresEveryPosedValue) {
    test::Rig rig;
    BoneData& arm = rig.data.bones[test::Rig::Arm];
    arm.y = 2, arm.scaleY = 3, arm.shearX = 4, arm.shearY = 5;
    IkConstraintData& ikData = rig.data.ikConstraints[0];
    ikData.bendDirection = -1, ikData.compress = true;
    TransformConstraintData& tcData = rig.data.transformConstraints[0];
    tcData.mixY = 0.1f, tcData.mixScaleX = 0.2f, tcData.mixScaleY = 0.3f, tcData.mixShearY = 0.4f;
    PathConstraintData& pcData = rig.data.pathConstraints[0];
    pcData.mixX = 0.6f, pcData.mixY = 0.7f;
    Skeleton sk(rig.data);
    Bone& b = sk.bones[test::Rig::Arm];
    for (float* f : {&b.x, &b.y, &b.rotation, &b.scaleX, &b.scaleY, &b.shearX, &b.shearY}) *f = 77;
    IkConstraint& ik = sk.ikConstraints[0];
    ik.mix = ik.softness = 77, ik.bendDirection = 1, ik.compress = false, ik.stretch = true;
    TransformConstraint& tc = sk.transformConstraints[0];
    for (float* f : {&tc.mixRotate, &tc.mixX, &tc.mixY, &tc.mixScaleX, &tc.mixScaleY, &tc.mixShearY}) *f = 77;
    PathConstraint& pc = sk.pathConstraints[0];
    for (float* f : {&pc.position, &pc.spacing, &pc.mixRotate, &pc.mixX, &pc.mixY}) *f = 77;
    Slot& body = sk.slots[test::Rig::Body];
    body.color = {};
    body.dark = {};
    body.SetAttachment(sk.GetAttachment(test::Rig::Body, "b"));
    Slot& mesh = sk.slots[test::Rig::MeshSlot];
    mesh.deform = {1, 2, 3, 4};
    sk.SetToSetupPose();
    const std::vector<float> bone = {b.x, b.y, b.rotation, b.scaleX, b.scaleY, b.shearX, b.shearY};
    EXPECT_EQ(bone, (std::vector<float>{5, 2, 10, 2, 3, 4, 5}));
    EXPECT_EQ(ik.mix, 0.5f);
    EXPECT_EQ(ik.softness, 2);
    EXPECT_EQ(ik.bendDirection, -1);
    EXPECT_TRUE(ik.compress);
    EXPECT_FALSE(ik.stretch);
    const std::vector<float> tcMixes = {tc.mixRotate, tc.mixX, tc.mixY, tc.mixScaleX, tc.mixScaleY, tc.mixShearY};
    EXPECT_EQ(tcMixes, (std::vector<float>{0.5f, 0.25f, 0.1f, 0.2f, 0.3f, 0.4f}));
    const std::vector<float> pcValues = {pc.position, pc.spacing, pc.mixRotate, pc.mixX, pc.mixY};
    EXPECT_EQ(pcValues, (std::vector<float>{3, 4, 0.5f, 0.6f, 0.7f}));
    EXPECT_EQ(body.color, (Color{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(body.dark, (Color{0.1f, 0.2f, 0.3f, 1}));
    ASSERT_NE(body.attachment, nullptr);
    EXPECT_EQ(body.attachment->name, "a");
    EXPECT_TRUE(mesh.deform.empty());
    EXPECT_EQ(sk.slots[test::Rig::Top].attachment, nullptr);
}

}  // namespace
}  // namespace skel
