// The skeleton animation of an instance: frames turned into animation time, mixes and restarts,
// events reaching the instance with their map, skins, custom attachments, slot colours, bones for
// scripts, copies, bounds and the collision tests, slots at a point, and the triangles the
// skeleton gives the batcher (colours, rotation about the drawing position, per-slot blends, the
// tint-black uniform).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/skeleton_anim_data.h"
#include "assets/sprite.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/temp_folders.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/png_writer.h"
#include "render/render_state.h"
#include "render/state_block.h"
#include "render/texture_page.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/frame_timer.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "runtime/zsc.h"
#include "skeleton/animation_state.h"
#include "skeleton/atlas.h"
#include "skeleton/bounds.h"
#include "skeleton/skeleton.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "support/skeleton_rig.h"
#include "world/builtins_draw_sprite.h"
#include "world/collision.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/instance_draw.h"
#include "world/layer_instances.h"
#include "world/skeleton_draw.h"
#include "world/skeleton_instance.h"

namespace {

// What the rig's instances heard: the Other 58 count and each Other 59's map; what Other 58 does
// besides counting; who heard what, in order ("update" or the event's name).
struct Heard {
    int updates = 0;
    std::vector<std::string> events;
    std::function<void()> onUpdate;
    std::vector<std::pair<const VXObjectBase*, std::string>> by;
};
Heard& Log() {
    static Heard heard;
    return heard;
}

std::string MapText(int32_t map) {
    CDS_Map* m = DsMap_Get(map);
    if (!m) return "no map";
    std::string out;
    for (const char* key : {"name", "track", "integer", "float", "string"}) {
        RValue k;
        RValue_SetString(&k, key);
        const DsMapEntry* e = m->Find(k);
        RValue_Free(&k);
        out += std::string(out.empty() ? "" : " ") + key + "=";
        if (!e) out += "?";
        else if (e->value.Kind() == KIND_STRING) out += e->value.AsCStringOrEmpty();
        else out += std::to_string(static_cast<double>(e->value.real)).substr(0, 4);
    }
    return out;
}

int32_t g_drawerSprite = -1;  // the sprite the Draw event below draws

}  // namespace

ZSC_EVENT(skel_obj, Other, 58) {
    ++Log().updates;
    Log().by.emplace_back(self_ptr, "update");
    if (Log().onUpdate) Log().onUpdate();
}
ZSC_EVENT(skel_obj, Other, 59) {
    const std::string map = MapText(g_EventDataMap);
    Log().events.push_back(map);
    Log().by.emplace_back(self_ptr, map.substr(5, map.find(' ') - 5));
}
// Draws the sprite at the caller's image index and place.
ZSC_EVENT(skel_obj, Draw, 0) {
    auto* i = static_cast<CInstance*>(self_ptr);
    testsupport::CallBuiltin(
        "draw_sprite",
        {static_cast<double>(g_drawerSprite), -1.0, static_cast<double>(i->x), static_cast<double>(i->y)}, self_ptr);
}

namespace {

const char* const kCode[] = {"zsc_Object_skel_obj_Other_58", "zsc_Object_skel_obj_Other_59",
                             "zsc_Object_skel_obj_Draw_0"};

class SkeletonInstance : public ::testing::Test {
protected:
    void SetUp() override {
        savedDebug = g_DebugConsole;
        g_DebugConsole = &debug;
        skel::SetYDown(true);  // as the runner's start-up sets it
        Log() = Heard{};
        sprite = testrig::AddSprite(folders);
        ASSERT_GE(sprite, 0);
        data = Sprite_Get(sprite)->skeleton;
        ASSERT_NE(data, nullptr);
        object = Object_Add();
        Object_AddEvent(Object_Find(object), EVENT_OTHER, 58, new CCode(0));
        Object_AddEvent(Object_Find(object), EVENT_OTHER, 59, new CCode(1));
        instance = Make(100, 100);
        Graphics::FlushBatch();
        DrawState_Reset();
    }
    void TearDown() override {
        Graphics::FlushBatch();
        Log().onUpdate = nullptr;
        Draw_Switches().skeletonBlendModes = false;
        DsPools_DestroyAll();
        Sprite_Free();
        GR_Texture_FreeAll();
        g_DebugConsole = savedDebug;
    }
    CInstance* Make(float x, float y) {
        CInstance* i = live.room->CreateInstance(x, y, object);
        i->SetSpriteIndex(sprite);
        return i;
    }
    SkeletonAnimInstance& Anim(CInstance* i = nullptr) { return *(i ? i : instance)->GetSkeletonAnim(); }
    float ArmRotation(SkeletonAnimInstance& a) { return a.skeleton->FindBone("arm")->rotation; }
    float TrackTime(SkeletonAnimInstance& a) { return a.state->GetCurrent(0)->trackTime; }

    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCode};
    TempFolders folders;
    testsupport::CaptureConsole debug;
    tagIConsole* savedDebug = nullptr;
    int32_t sprite = -1, object = -1;
    SkeletonAnimData* data = nullptr;
    CInstance* instance = nullptr;
};

// 30 frames a second (the room's speed): frames step the animation by their difference, a wrap
// continues the way the frames went, and an unchanged pose is not made again.
TEST_F(SkeletonInstance, FramesBecomeAnimationTime) {
    SkeletonAnimInstance& a = Anim();
    ASSERT_EQ(a.GetAnimationFrameCount(Sprite_Get(sprite), 0), 30.0);
    struct Case {
        std::vector<double> frames;
        double trackTime;
        int32_t direction;
    } const cases[] = {
        {{0, 10, 20, 29, 30}, 30 / 30.0, 0},  // 29 to 30 (0 again) goes on by a frame
        {{0, 10, 20, 29, 0}, 30 / 30.0, 0},   // the same from 29 to 0
        {{0, 5, 4, 0, 29}, 29 / 30.0, 0},     // after a step back, 0 to 29 goes back by a frame (to -1)
        {{0, 7.5}, 7.5 / 30.0, 1},
        {{0, 10, 20, 0}, 30 / 30.0, 0},       // going forward, 20 to 0 is 10 frames on
        {{0, 20, 3}, 3 / 30.0, 0},            // 20 frames on, 17 back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.frames));
        a.SetAnimation("walk", true, nullptr);
        a.Pose({0, 0, 0, 1, 1, 0}, nullptr, nullptr);
        for (double f : c.frames) a.Pose({f, 0, 0, 1, 1, 0}, nullptr, nullptr);
        EXPECT_NEAR(TrackTime(a), c.trackTime, 1e-5);
        EXPECT_EQ(a.direction, c.direction);
    }
    // Nothing changed: the state is not stepped (the update event still runs for an instance).
    a.SetAnimation("walk", true, nullptr);
    a.Pose({6, 0, 0, 1, 1, 0}, instance, nullptr);
    const float time = TrackTime(a);
    a.Pose({6, 0, 0, 1, 1, 0}, instance, nullptr);
    EXPECT_EQ(TrackTime(a), time);
    EXPECT_EQ(Log().updates, 2);
    EXPECT_NEAR(ArmRotation(a), 90 * 6 / 30.0, 1e-3);
    // An instance's image index keeps its place in the animation when the frame count changes.
    instance->imageIndex = 15;
    EXPECT_EQ(instance->GetImageIndex(), 15);
    Anim().SetAnimation("rest", true, nullptr);  // 60 frames
    EXPECT_EQ(instance->GetImageIndex(), 30);
    EXPECT_EQ(instance->GetImageNumber(), 60);
    // A layer's sprite element wraps at the default animation's frames.
    EXPECT_EQ(Sprite_GetFrameCount(sprite), 30);
    EXPECT_EQ(Sprite_GetFrameCount(sprite + 1), 0);
}

// Setting an animation with no mix restarts it at frame 0; with a mix the old one fades out.
TEST_F(SkeletonInstance, AnimationsRestartOrMix) {
    SkeletonAnimInstance& a = Anim();
    a.Pose({0, 0, 0, 1, 1, 0}, nullptr, nullptr);
    a.Pose({12, 0, 0, 1, 1, 0}, nullptr, nullptr);
    EXPECT_FALSE(a.SetAnimation("walk", true, nullptr));
    EXPECT_EQ(a.lastFrame, 0);
    EXPECT_TRUE(a.poseNeeded);
    EXPECT_EQ(TrackTime(a), 0);
    a.Pose({3, 0, 0, 1, 1, 0}, nullptr, nullptr);
    EXPECT_NEAR(ArmRotation(a), 9.0f, 1e-3);  // posed from frame 0 again
    // walk at frame 15 (0.5 s), then a mix of 1 s into rest (2 s, 60 frames, the arm at 0): five
    // frames of rest later (1/6 s), walk is at 0.667 s (60 degrees) and 1/6 of the way out.
    a.Pose({15, 0, 0, 1, 1, 0}, nullptr, nullptr);
    a.SetMix("walk", "rest", 1.0f);
    EXPECT_TRUE(a.SetAnimation("rest", true, nullptr));
    EXPECT_EQ(a.GetTrackAnimationName(0), "rest");
    a.Pose({20, 0, 0, 1, 1, 0}, nullptr, nullptr);
    EXPECT_NEAR(ArmRotation(a), 60 * (1 - 1 / 6.0), 0.1);
    EXPECT_FALSE(a.SetAnimation("nothing", true, nullptr));
    EXPECT_FALSE(a.SetTrackAnimation("walk", -1, true, nullptr));
    EXPECT_FALSE(a.SetTrackAnimation("walk", SKELETON_TRACK_LIMIT, true, nullptr));
    EXPECT_EQ(a.GetTrackAnimationName(7), "");
}

// Durations, frames and event frames at 30 frames a second, with the warnings when a name is not
// found.
TEST_F(SkeletonInstance, DurationsAndEventFrames) {
    SkeletonAnimInstance& a = Anim();
    EXPECT_EQ(a.GetAnimationDuration("rest"), 2.0);
    EXPECT_EQ(a.GetAnimationFrames("walk"), 30);
    std::vector<float> frames;
    ASSERT_TRUE(a.GetEventFrames("walk", "step", &frames));
    EXPECT_EQ(frames, std::vector<float>{15.0f});
    debug.Take();
    struct Case {
        const char* animation;
        const char* event;
        const char* warning;
    } const cases[] = {
        {"run", "step", "WARNING: Could not find animation \"run\"\n"},
        {"rest", "step", "WARNING: Could not find any events in animation \"rest\"\n"},
        {"walk", "jump", "WARNING: Could not find event with name \"jump\" in animation \"walk\"\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(a.GetEventFrames(c.animation, c.event, &frames));
        EXPECT_EQ(debug.Take(), c.warning);
    }
    EXPECT_EQ(a.GetAnimationDuration("run"), 0.0);
    EXPECT_EQ(debug.Take(), "WARNING: Could not find animation \"run\"\n");
}

// The kit's event keys reach the instance a pose is made for as its Other 59 event: its draw and
// its collision tests; a key without a string of its own gives its data's; the map goes
// afterwards. A pose for no instance delivers nothing.
TEST_F(SkeletonInstance, EventsReachTheInstanceWithTheirMap) {
    SkeletonAnimInstance& a = Anim();
    a.Pose({0, 100, 100, 1, 1, 0}, nullptr, nullptr);
    a.Pose({12, 100, 100, 1, 1, 0}, nullptr, nullptr);  // over the hop (frame 7.5) for no instance
    EXPECT_TRUE(Log().events.empty());
    a.SetAnimation("walk", true, nullptr);  // from frame 0 again
    instance->imageIndex = 12;
    EXPECT_TRUE(CInstance_CollisionPoint(instance, 100, 100, true));  // over the hop
    Skeleton_DrawSprite(Sprite_Get(sprite), instance, 20, true, 100, 100, 1, 1, 0, 0xFFFFFF, 1);  // the step (15)
    EXPECT_EQ(Log().events, (std::vector<std::string>{"name=hop track=0.00 integer=3.00 float=1.50 string=up",
                                                       "name=step track=0.00 integer=0.00 float=0.00 string=stomp"}));
    EXPECT_EQ(Log().updates, 1);  // the draw's; the collision test's pose runs no update event
    EXPECT_EQ(g_EventDataMap, -1);
    int32_t highest = 0, slots = 0;
    EXPECT_EQ(DsMap_CountLive(&highest, &slots), 0);
    // Drawn for no instance, a skeleton of its own passes both keys: nobody hears them.
    Skeleton_DrawSprite(Sprite_Get(sprite), nullptr, 20, true, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Log().events.size(), 2u);
}

// The room draws three instances of one skeleton sprite: two of an object whose Draw event draws
// it with draw_sprite at their own image index, one without a Draw event. Each is posed at its
// own frame, hears the keys its own walk passes and then its own update event; none hears
// another's.
TEST_F(SkeletonInstance, EachInstanceDrawnHearsItsOwnSkeleton) {
    Function_Clear();
    SpriteDraw_RegisterBuiltins();
    const SpriteSkeletonDraw savedHook = Sprite_GetSkeletonDrawHook();
    Sprite_SetSkeletonDrawHook(Skeleton_DrawSprite);
    g_drawerSprite = sprite;
    const int32_t drawing = Object_Add();
    Object_AddEvent(Object_Find(drawing), EVENT_OTHER, 58, new CCode(0));
    Object_AddEvent(Object_Find(drawing), EVENT_OTHER, 59, new CCode(1));
    Object_AddEvent(Object_Find(drawing), EVENT_DRAW, 0, new CCode(2));
    CInstance* hopper = live.room->CreateInstance(100, 100, drawing);
    CInstance* still = live.room->CreateInstance(200, 100, drawing);
    for (CInstance* i : {hopper, still}) i->SetSpriteIndex(sprite);
    hopper->imageIndex = 12;    // over the hop (7.5)
    still->imageIndex = 5;      // before it
    instance->imageIndex = 20;  // over the hop and the step (15)
    for (CInstance* i : {hopper, still, instance}) Layer_DrawInstance(i);
    using By = std::pair<const VXObjectBase*, std::string>;
    EXPECT_EQ(Log().by, (std::vector<By>{{hopper, "hop"}, {hopper, "update"}, {still, "update"}, {instance, "hop"},
                                         {instance, "step"}, {instance, "update"}}));
    for (CInstance* i : {hopper, still, instance}) EXPECT_NEAR(Anim(i).GetTrackFrame(0), i->imageIndex, 1e-3);
    Sprite_SetSkeletonDrawHook(savedHook);
}

// Slot colours as colour words (white opaque reads the same as a slot not found), set from BGR
// colours keeping the alpha.
TEST_F(SkeletonInstance, SlotColoursAndAlphas) {
    SkeletonAnimInstance& a = Anim();
    EXPECT_EQ(a.GetSlotColour("body"), 0xFFFFFFFFu);
    EXPECT_EQ(a.GetSlotColour("none"), 0xFFFFFFFFu);
    EXPECT_EQ(a.GetSlotColour("arm"), 0xFF4080FFu);  // "ff8040c0"
    EXPECT_NEAR(a.GetSlotAlpha("arm"), 192 / 255.0, 1e-6);
    EXPECT_EQ(a.GetSlotAlpha("none"), 1.0f);
    a.SetSlotColour("arm", 0x102030);
    EXPECT_EQ(a.GetSlotColour("arm"), 0xFF102030u);
    EXPECT_NEAR(a.GetSlotAlpha("arm"), 192 / 255.0, 1e-6);
    a.SetSlotAlpha("arm", 0.5f);
    EXPECT_EQ(a.GetSlotColour("arm"), 0xFF102030u);
    EXPECT_EQ(a.GetSlotAlpha("arm"), 0.5f);
}

// Skins by name or as objects; a skin made of the data's skins; attachments by name from the
// skins, then the custom ones; a custom attachment made twice without replacing is an error.
TEST_F(SkeletonInstance, SkinsAndAttachments) {
    SkeletonAnimInstance& a = Anim();
    EXPECT_EQ(a.GetSkinName(), "default");
    a.SetSkinByName("red");
    EXPECT_EQ(a.GetSkinName(), "red");
    EXPECT_EQ(a.GetSlotAttachmentName("body"), "body_red");
    debug.Take();
    CSkeletonSkin* made = a.CreateSkin("mix", {"red", "blue"});
    EXPECT_EQ(debug.Take(), "Skin blue not found in skeleton\n");
    a.SetSkin(made);
    EXPECT_EQ(made->references, 1);
    EXPECT_EQ(a.GetSkinName(), "mix");
    a.SetSkinByName(nullptr);  // the default skin, letting go of the object
    EXPECT_EQ(made->references, 0);
    EXPECT_EQ(a.GetSkinName(), "default");
    EXPECT_EQ(a.GetSlotAttachmentName("body"), "body");

    a.SetAttachment("arm", "claw", false);  // found in another skin
    EXPECT_EQ(a.GetSlotAttachmentName("arm"), "claw");
    a.SetAttachment("arm", "body", false);  // in no skin under the arm: left as it is
    EXPECT_EQ(a.GetSlotAttachmentName("arm"), "claw");
    a.SetAttachment("body", nullptr, false);
    EXPECT_EQ(a.GetSlotAttachmentName("body"), "");
    const skel::Color white;
    a.AddCustomAttachment("patch", "page", -1, 4, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0, white, false);
    a.SetAttachment("body", "patch", false);
    EXPECT_EQ(a.GetSlotAttachmentName("body"), "patch");
    EXPECT_TRUE(a.FindAttachment("", "patch", true));
    EXPECT_TRUE(a.FindAttachment("arm", "arm", false));
    EXPECT_FALSE(a.FindAttachment("arm", "body", false));
    EXPECT_EQ(testsupport::ErrorOf([&] {
                  a.AddCustomAttachment("patch", "page", -1, 4, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0, white, false);
              }),
              "Custom attachment with name 'patch' already exists");
    const skel::Attachment* first = a.skeleton->FindSlot("body")->attachment;
    a.AddCustomAttachment("patch", "page", -1, 6, 6, 0, 0, 1, 1, 0, 0, 1, 1, 0, white, true);
    const skel::Attachment* second = a.skeleton->FindSlot("body")->attachment;
    EXPECT_NE(second, first);
    EXPECT_EQ(static_cast<const skel::RegionAttachment*>(second)->width, 6);
    EXPECT_TRUE(a.DestroyCustomAttachment("patch"));
    EXPECT_EQ(a.skeleton->FindSlot("body")->attachment, nullptr);
    EXPECT_FALSE(a.DestroyCustomAttachment("patch"));
}

// Bone data and state through ds_maps; a state with only x and y moves the bone locally, one with
// a world point 5 pixels away puts the bone there through its parent.
TEST_F(SkeletonInstance, BonesForScripts) {
    SkeletonAnimInstance& a = Anim();
    a.Pose({0, 100, 100, 1, 1, 0}, nullptr, nullptr);
    const int32_t map = DsMap_CreateWithPairs(0);
    ASSERT_TRUE(a.GetBoneData("arm", map));
    auto get = [&](const char* key) {
        RValue k;
        RValue_SetString(&k, key);
        const DsMapEntry* e = DsMap_Get(map)->Find(k);
        RValue_Free(&k);
        return e ? e->value.Kind() == KIND_STRING ? std::string(e->value.AsCStringOrEmpty())
                                                  : std::to_string(static_cast<int>(std::lround(e->value.real)))
                 : std::string("?");
    };
    EXPECT_EQ(get("length") + " " + get("xscale") + " " + get("parent"), "10 1 root");
    ASSERT_TRUE(a.GetBoneState("arm", map));
    EXPECT_EQ(get("worldX") + "," + get("worldY") + " " + get("parent"), "100,100 root");
    ASSERT_TRUE(a.GetBoneState("root", map));
    EXPECT_EQ(get("parent"), "?");
    EXPECT_FALSE(a.GetBoneState("tail", map));
    EXPECT_FALSE(a.GetBoneState("arm", 12345));

    skel::Bone* arm = a.skeleton->FindBone("arm");
    DsMap_ClearLocked(map);
    DsMap_AddRealLocked(map, "x", 3);
    DsMap_AddRealLocked(map, "y", 4);
    ASSERT_TRUE(a.SetBoneState("arm", map));
    EXPECT_EQ(arm->x, 3);
    EXPECT_EQ(arm->y, 4);
    DsMap_AddRealLocked(map, "worldX", arm->worldX + 5);
    DsMap_AddRealLocked(map, "worldY", arm->worldY);
    const float worldX = arm->worldX;
    ASSERT_TRUE(a.SetBoneState("arm", map));
    a.skeleton->UpdateWorldTransform();
    EXPECT_NEAR(arm->worldX, worldX + 5, 1e-3);
}

// The placement of most collision tests: frame 0 at (100, 100), unscaled, unturned.
constexpr ImagePlacement kAt100{0, 100, 100, 1, 1, 0};

// The bounding square (20 x 20 about the root) posed at (100, 100), turned by -last angle, and the
// tests against it: a line or rectangle wholly inside it meets it, as does a rectangle holding it
// whole away from the rectangle's diagonal.
TEST_F(SkeletonInstance, BoundsAndCollisionTests) {
    SkeletonAnimInstance& a = Anim();
    float box[4];
    EXPECT_FALSE(a.GetBoundingBox(box, kAt100)) << "no polygons before the first pose";
    a.Pose({0, 100, 100, 1, 1, 0}, nullptr, nullptr);
    ASSERT_TRUE(a.GetBoundingBox(box, kAt100));
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{90, 90, 110, 110}));
    struct Case {
        const char* name;
        bool (*test)(SkeletonAnimInstance&);
        bool hit;
    } const cases[] = {
        {"point inside", [](SkeletonAnimInstance& s) { return s.CollidePoint(kAt100, 105, 95); }, true},
        {"point outside", [](SkeletonAnimInstance& s) { return s.CollidePoint(kAt100, 111, 100); }, false},
        {"line across", [](SkeletonAnimInstance& s) { return s.CollideLine(kAt100, 80, 100, 95, 100); }, true},
        {"line inside", [](SkeletonAnimInstance& s) { return s.CollideLine(kAt100, 95, 100, 105, 102); }, true},
        {"line inside, reversed", [](SkeletonAnimInstance& s) { return s.CollideLine(kAt100, 105, 102, 95, 100); },
         true},
        {"line beside", [](SkeletonAnimInstance& s) { return s.CollideLine(kAt100, 112, 80, 112, 120); }, false},
        {"rectangle over an edge",
         [](SkeletonAnimInstance& s) { return s.CollideRectangle(kAt100, 105, 105, 120, 120); }, true},
        {"rectangle inside", [](SkeletonAnimInstance& s) { return s.CollideRectangle(kAt100, 95, 95, 105, 105); },
         true},
        {"rectangle holding it off its diagonal",
         [](SkeletonAnimInstance& s) { return s.CollideRectangle(kAt100, 85, 50, 200, 112); }, true},
        {"rectangle beside", [](SkeletonAnimInstance& s) { return s.CollideRectangle(kAt100, 111, 85, 130, 115); },
         false},
        {"ellipse over a corner", [](SkeletonAnimInstance& s) { return s.CollideEllipse(kAt100, 106, 106, 120, 120); },
         true},
        {"ellipse beside", [](SkeletonAnimInstance& s) { return s.CollideEllipse(kAt100, 112, 90, 130, 110); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.test(a), c.hit);
    }
    // Turned by 45 degrees: the corner that stuck out now lies in the square's middle band.
    a.Pose({0, 100, 100, 1, 1, 45}, nullptr, nullptr);
    EXPECT_FALSE(a.CollidePoint({0, 100, 100, 1, 1, 45}, 109, 109));
    EXPECT_TRUE(a.CollidePoint({0, 100, 100, 1, 1, 45}, 113, 100));
    // A mirrored skeleton turns the other way: its last angle is negated.
    a.Pose({0, 100, 100, -1, 1, 30}, nullptr, nullptr);
    EXPECT_EQ(a.lastAngle, -30);
    const std::vector<float> mirrored = a.bounds->polygons[0].vertices;
    a.Pose({0, 100, 100, 1, 1, -30}, nullptr, nullptr);
    const std::vector<float> plain = a.bounds->polygons[0].vertices;
    std::vector<float> plainSorted = plain, mirroredSorted = mirrored;
    std::sort(plainSorted.begin(), plainSorted.end());
    std::sort(mirroredSorted.begin(), mirroredSorted.end());
    for (size_t i = 0; i < plainSorted.size(); ++i) EXPECT_NEAR(mirroredSorted[i], plainSorted[i], 1e-3);

    // Against another skeleton's square, placed and scaled: the edges meet at corners, only the
    // other's closing edge (its last vertex to its first: the left side, x 95) crosses this square,
    // one square lies wholly inside the other, or they are apart.
    SkeletonAnimInstance& other = Anim(Make(0, 0));
    struct Meeting {
        const char* name;
        float x, y, xscale, yscale;
        bool hit;
    } const meetings[] = {
        {"corners", 115, 100, 1, 1, true},
        {"the closing edge only", 105, 100, 1, 2, true},
        {"inside", 101, 99, 0.5f, 0.5f, true},
        {"around", 103, 98, 3, 3, true},
        {"apart", 125, 100, 1, 1, false},
        {"apart, tall", 125, 100, 1, 4, false},
    };
    for (const Meeting& m : meetings) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(a.CollideSkeleton(kAt100, other, {0, m.x, m.y, m.xscale, m.yscale, 0}), m.hit);
        EXPECT_EQ(other.CollideSkeleton({0, m.x, m.y, m.xscale, m.yscale, 0}, a, kAt100), m.hit);
    }
    // Against a sprite's mask (a 4 x 4 mask, only its left column set).
    CSprite mask;
    mask.width = mask.height = 4;
    mask.num_subimages = 1;
    mask.generatedMasks = {std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80}};
    const float near[4] = {108, 100, 112, 104}, far[4] = {109, 100, 113, 104};
    EXPECT_TRUE(a.CollideSprite(kAt100, &mask, near, {0, 108, 100, 1, 1, 0}));
    EXPECT_FALSE(a.CollideSprite(kAt100, &mask, far, {0, 111, 100, 1, 1, 0}));

    // A row of four pixels without a mask meets the polygon exactly where the point test finds
    // one of them inside, on and beside the edges, upright and turned.
    CSprite row;
    row.width = 4;
    row.height = 1;
    row.num_subimages = 1;
    for (float angle : {0.0f, 30.0f}) {
        a.Pose({0, 100, 100, 1, 1, angle}, nullptr, nullptr);
        for (int32_t j : {88, 90, 91, 100, 110, 111})
            for (int32_t i = 82; i <= 116; ++i) {
                const float fi = static_cast<float>(i), fj = static_cast<float>(j);
                const float at[4] = {fi, fj, fi + 3, fj};
                bool inside = false;
                for (int32_t k = 0; k < 4; ++k)
                    inside = inside || a.CollidePoint({0, 100, 100, 1, 1, angle}, fi + static_cast<float>(k), fj);
                ASSERT_EQ(a.CollideSprite({0, 100, 100, 1, 1, angle}, &row, at, {0, fi, fj, 1, 1, 0}), inside)
                    << angle << " at " << i << ", " << j;
            }
    }
    // A column of nine pixels against the square turned into a diamond: near its corners one
    // slanted edge passes between the column's top and bottom while the column's middle lies
    // outside.
    CSprite column;
    column.width = 1;
    column.height = 9;
    column.num_subimages = 1;
    a.Pose({0, 100, 100, 1, 1, 45}, nullptr, nullptr);
    for (int32_t j : {82, 86, 90, 96, 102, 106})
        for (int32_t i = 82; i <= 118; ++i) {
            const float fi = static_cast<float>(i), fj = static_cast<float>(j);
            const float at[4] = {fi, fj, fi, fj + 8};
            bool inside = false;
            for (int32_t k = 0; k < 9; ++k)
                inside = inside || a.CollidePoint({0, 100, 100, 1, 1, 45}, fi, fj + static_cast<float>(k));
            ASSERT_EQ(a.CollideSprite({0, 100, 100, 1, 1, 45}, &column, at, {0, fi, fj, 1, 1, 0}), inside)
                << "at " << i << ", " << j;
        }

    // Moved without a new pose, the polygons and their box go along.
    a.Pose({0, 100, 100, 1, 1, 0}, nullptr, nullptr);
    ASSERT_TRUE(a.GetBoundingBox(box, {0, 150, 130, 1, 1, 0}));
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{140, 120, 160, 140}));
    EXPECT_TRUE(a.CollidePoint({0, 150, 130, 1, 1, 0}, 159, 139));
    EXPECT_FALSE(a.CollidePoint({0, 150, 130, 1, 1, 0}, 109, 109));
}

// The instance collision code asks the skeleton: its polygons' box is the instance's, precise.
TEST_F(SkeletonInstance, InstanceCollisionGoesThroughThePolygons) {
    SkeletonAnimInstance& a = Anim();
    a.Pose({0, 100, 100, 1, 1, 0}, nullptr, nullptr);
    EXPECT_TRUE(CInstance_CollisionPoint(instance, 105, 95, true));
    EXPECT_FALSE(CInstance_CollisionPoint(instance, 111, 95, true));
    EXPECT_EQ(instance->bboxLeft, 90);
    EXPECT_EQ(instance->bboxBottom, 110);
    EXPECT_TRUE(instance->instanceFlags & IFLAG_PRECISE_MASK);
    // A rectangle or line wholly inside the square.
    EXPECT_TRUE(CInstance_CollisionRectangle(instance, 95, 95, 105, 105, true));
    EXPECT_TRUE(CInstance_CollisionLine(instance, 95, 96, 104, 105, true));
    CInstance* near = Make(115, 100);
    CInstance* far = Make(125, 100);
    // Posed as their draws pose them.
    Anim(near).Pose({0, 115, 100, 1, 1, 0}, nullptr, nullptr);
    Anim(far).Pose({0, 125, 100, 1, 1, 0}, nullptr, nullptr);
    EXPECT_TRUE(Collision_Instance(instance, near, true));
    EXPECT_FALSE(Collision_Instance(instance, far, true));
}

// Two skeletal instances tested against each other are each posed at their own sprite's rate:
// here the other's sprite plays 15 frames a second in a 30-step game, so its frame 7.5 is half-way
// through its walk.
TEST_F(SkeletonInstance, EachOfTwoSkeletonsIsPosedAtItsOwnRate) {
    const CFrameTimer savedTimer = g_FrameTimer;
    const WorldGameFlags savedFlags = World_GameFlags();
    World_GameFlags().newFormat = true;  // the game's timing: each sprite's own rate
    g_FrameTimer.SetFPS(30);
    const int32_t slow = testrig::AddSprite(folders);
    ASSERT_GE(slow, 0);
    Sprite_SetPlaybackSpeed(Sprite_Get(slow), 15, 0);
    CInstance* other = Make(110, 100);
    other->SetSpriteIndex(slow);
    Anim().Pose({0, 100, 100, 1, 1, 0}, nullptr, nullptr);
    Anim(other).Pose({0, 110, 100, 1, 1, 0}, nullptr, nullptr);
    EXPECT_TRUE(Anim().CollideSkeleton(kAt100, Anim(other), {7.5, 110, 100, 1, 1, 0}, instance, other));
    EXPECT_NEAR(TrackTime(Anim(other)), 0.5, 1e-5);
    // So through the collision of instances.
    other->imageIndex = 3.75f;
    EXPECT_TRUE(Collision_Instance(instance, other, true));
    EXPECT_NEAR(TrackTime(Anim(other)), 0.25, 1e-5);
    EXPECT_NEAR(TrackTime(Anim()), 0, 1e-5);
    World_GameFlags() = savedFlags;
    g_FrameTimer = savedTimer;
}

// A bone a script sets in the update event stays as set through the collision tests and draws of
// that frame, here and elsewhere; a bone set outside any pose moves the polygons the next test
// sees; the animation takes its bone back when it next moves.
TEST_F(SkeletonInstance, BonesSetByAScriptStayUntilTheAnimationMoves) {
    const int32_t map = DsMap_CreateWithPairs(0);
    DsMap_AddRealLocked(map, "angle", 45);
    Log().onUpdate = [&] { Anim().SetBoneState("arm", map); };
    instance->imageIndex = 6;
    Skeleton_DrawSprite(Sprite_Get(sprite), instance, 6, true, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
    Log().onUpdate = nullptr;
    ASSERT_EQ(ArmRotation(Anim()), 45);
    EXPECT_TRUE(CInstance_CollisionPoint(instance, 100, 100, true));
    EXPECT_EQ(ArmRotation(Anim()), 45);
    instance->SetPosition(150, 100);
    EXPECT_TRUE(CInstance_CollisionPoint(instance, 150, 100, true));
    EXPECT_EQ(ArmRotation(Anim()), 45);
    // Drawn again by draw_skeleton with its own animation and skin, named or not.
    Skeleton_DrawAnimation(*data, nullptr, nullptr, {6, 150, 100, 1, 1, 0}, 0xFFFFFF, 1, instance);
    Skeleton_DrawAnimation(*data, "walk", "default", {6, 150, 100, 1, 1, 0}, 0xFFFFFF, 1, instance);
    EXPECT_EQ(ArmRotation(Anim()), 45);

    DsMap_ClearLocked(map);
    DsMap_AddRealLocked(map, "x", 30);
    ASSERT_TRUE(Anim().SetBoneState("root", map));
    EXPECT_TRUE(CInstance_CollisionPoint(instance, 175, 100, true));
    EXPECT_FALSE(CInstance_CollisionPoint(instance, 150, 100, true));
    EXPECT_EQ(instance->bboxLeft, 170);

    instance->imageIndex = 9;
    EXPECT_TRUE(CInstance_CollisionPoint(instance, 175, 100, true));
    EXPECT_NEAR(ArmRotation(Anim()), 90 * 9 / 30.0, 1e-3);
}

// Copies show what the source showed: its animation and frame, skin, custom attachments, slot
// attachments, mixes and the draw-collision switch.
TEST_F(SkeletonInstance, ClonesShowWhatTheSourceShows) {
    SkeletonAnimInstance& a = Anim();
    a.SetSkinByName("red");
    a.SetMix("walk", "rest", 0.25f);
    a.AddCustomAttachment("patch", "page", 5, 4, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0, skel::Color{}, false);
    a.SetAttachment("arm", "patch", false);
    a.drawCollision = true;
    a.Pose({0, 100, 100, 1, 1, 0}, nullptr, nullptr);
    a.Pose({9, 100, 100, 1, 1, 0}, nullptr, nullptr);
    SkeletonAnimInstance clone(nullptr);
    clone.Clone(a);
    EXPECT_EQ(clone.GetTrackAnimationName(0), "walk");
    EXPECT_EQ(clone.GetSkinName(), "red");
    EXPECT_EQ(clone.GetSlotAttachmentName("arm"), "patch");
    EXPECT_NE(clone.skeleton->FindSlot("arm")->attachment, a.skeleton->FindSlot("arm")->attachment);
    EXPECT_EQ(clone.stateData->GetMix(data->skeletonData->FindAnimation("walk"),
                                      data->skeletonData->FindAnimation("rest")),
              0.25f);
    EXPECT_TRUE(clone.drawCollision);
    EXPECT_EQ(clone.lastFrame, 9);
    EXPECT_NEAR(ArmRotation(clone), ArmRotation(a), 1e-3);
    EXPECT_EQ(clone.skeleton->x, 100);
    EXPECT_FALSE(clone.poseNeeded);
    // An instance copy takes a copy of the skeleton animation.
    CInstance* copy = Make(0, 0);
    copy->CopyFrom(instance, false);
    ASSERT_NE(copy->skeleton, nullptr);
    EXPECT_NE(copy->skeleton, instance->skeleton);
    EXPECT_EQ(copy->skeleton->GetSkinName(), "red");
}

// The slots whose attachments cover a point, topmost first: the region corners' edges, the
// bounding polygon's.
TEST_F(SkeletonInstance, SlotsAtAPoint) {
    auto at = [&](float px, float py) {
        const int32_t list = DsList_CreateIndex();
        Skeleton_FindSlotsAt(*data, instance, nullptr, nullptr, {0, 100, 100, 1, 1, 0}, px, py, list);
        std::vector<std::string> names;
        CDS_List* l = DsList_Get(list);
        for (int32_t i = 0; i < l->Size(); ++i) names.push_back(l->Get(i)->AsCStringOrEmpty());
        DsList_DestroyIndex(list);
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(at(102, 101), (Names{"hitbox", "arm", "body"}));
    EXPECT_EQ(at(107, 95), (Names{"hitbox"}));
    EXPECT_EQ(at(97, 103), (Names{"hitbox", "body"}));
    EXPECT_EQ(at(150, 150), Names{});
}

// ---- drawing ----

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
std::vector<Vertex> Pending() {
    const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
    std::vector<Vertex> out(static_cast<size_t>(b.count));
    if (b.count > 0) std::memcpy(out.data(), b.staging, out.size() * sizeof(Vertex));
    return out;
}

// A region's triangles, packed colours (red low), and the rotation about the drawing position:
// at 90 degrees a vertex one unit right of it ends one unit above.
TEST_F(SkeletonInstance, TrianglesForTheBatcher) {
    SkeletonAnimInstance& a = Anim();
    a.SetAttachment("body", nullptr, false);  // the arm alone
    a.Pose({0, 100, 100, 1, 1, 0}, nullptr, nullptr);
    Graphics::FlushBatch();
    Skeleton_DrawSkeleton(*data, *a.skeleton, 0xFFFFFF, 1, 0, 100, 100);
    const std::vector<Vertex> upright = Pending();
    ASSERT_EQ(upright.size(), 6u);
    for (const Vertex& v : upright) EXPECT_EQ(v.colour, 0xC04080FFu);
    Graphics::FlushBatch();
    Skeleton_DrawSkeleton(*data, *a.skeleton, 0x808080, 0.5f, 90, 100, 100);
    const std::vector<Vertex> turned = Pending();
    ASSERT_EQ(turned.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(turned[i].x - 100, upright[i].y - 100, 1e-4);
        EXPECT_NEAR(turned[i].y - 100, -(upright[i].x - 100), 1e-4);
        EXPECT_EQ(turned[i].u, upright[i].u);
    }
    EXPECT_EQ(turned[0].colour, 0x60204080u);  // grey and half the alpha
    Graphics::FlushBatch();
}

// A skeleton sprite drawn with no instance of its own and its frame wrapped: with its speed in
// frames a game frame, the first animation (the 1 s walk) lasts the game speed's frames (30), so
// that frame 37.5 draws as frame 7.5 drawn unwrapped (and not as frame 0.5, one frame a second).
TEST_F(SkeletonInstance, ASpriteFrameWrapsAtTheAnimationsLengthInGameFrames) {
    CSprite* s = Sprite_Get(sprite);
    Sprite_SetPlaybackSpeed(s, 1, 1);
    const CFrameTimer saved = g_FrameTimer;
    g_FrameTimer.SetFPS(30);
    auto drawn = [&](double frame, bool wrap) {
        Graphics::FlushBatch();
        Skeleton_DrawSprite(s, nullptr, frame, wrap, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
        std::vector<float> xy;
        for (const Vertex& v : Pending()) xy.insert(xy.end(), {v.x, v.y});
        return xy;
    };
    drawn(0, false);  // after a first draw, the batch holds every slot of each draw
    const std::vector<float> wrapped = drawn(37.5, true);
    ASSERT_FALSE(wrapped.empty());
    EXPECT_EQ(wrapped, drawn(7.5, false));
    EXPECT_NE(wrapped, drawn(0.5, false));
    Graphics::FlushBatch();
    g_FrameTimer = saved;
}

// With blend modes on, each slot draws with its mode's factors (those its batch is drawn with)
// and the states come back after; off, the states are left as they are.
TEST_F(SkeletonInstance, SlotBlendModes) {
    SkeletonAnimInstance& a = Anim();
    a.SetAttachment("body", nullptr, false);  // the arm alone
    a.Pose({0, 100, 100, 1, 1, 0}, nullptr, nullptr);
    auto& arm = const_cast<skel::SlotData&>(*a.skeleton->FindSlot("arm")->data);
    RenderStateManager& states = g_RenderStateManager;
    auto drawn = [&](bool blendModes) {
        Graphics::FlushBatch();
        for (int32_t id : {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA}) states.SetRenderState(id, 1);
        states.Flush();
        Draw_Switches().skeletonBlendModes = blendModes;
        Skeleton_DrawSkeleton(*data, *a.skeleton, 0xFFFFFF, 1, 0, 100, 100);
        EXPECT_EQ(Graphics::g_PendingBatch.count, 6);
        EXPECT_EQ(states.GetRenderState(RS_SRCBLEND), 1u);
        EXPECT_EQ(states.GetRenderState(RS_DESTBLENDALPHA), 1u);
        // The arm's batch is pending, drawn with the states applied when it began.
        return std::pair{g_StateBlock.srcBlend, g_StateBlock.destBlend};
    };
    struct Case {
        skel::BlendMode mode;
        bool premultiplied;
        uint32_t source, destination;
    } const cases[] = {
        {skel::BlendMode::Normal, false, 5, 6},   {skel::BlendMode::Normal, true, 2, 6},
        {skel::BlendMode::Additive, false, 5, 2}, {skel::BlendMode::Additive, true, 2, 2},
        {skel::BlendMode::Multiply, false, 9, 6}, {skel::BlendMode::Multiply, true, 9, 6},
        {skel::BlendMode::Screen, false, 2, 4},   {static_cast<skel::BlendMode>(7), true, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.premultiplied);
        arm.blend = c.mode;
        data->premultiplied = c.premultiplied;
        EXPECT_EQ(drawn(true), (std::pair{c.source, c.destination}));
    }
    arm.blend = skel::BlendMode::Multiply;
    data->premultiplied = false;
    EXPECT_EQ(drawn(false), (std::pair{1u, 1u}));
    Graphics::FlushBatch();
}

}  // namespace
