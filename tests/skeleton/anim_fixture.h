// A small skeleton for the animation tests, built in code, and a way to write timelines as
// lists of keys.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "skeleton/animation.h"
#include "skeleton/curves.h"
#include "skeleton/skeleton_data.h"

namespace skel::test {

// Bones: root; arm (root's child at x 5, rotation 10, scale 2 x 1, shear 0); hand (arm's child).
// Slots: "body" on arm showing region "a" (also "b"), colour (1, 0.5, 0.25, 1), dark (0.1, 0.2,
// 0.3); "mesh" on root showing the unweighted mesh "m" (also its linked mesh "linked", another
// mesh "other" and the weighted mesh "w" on arm and hand, 50/50); "top" on root, no attachment.
// Constraints: ik "ik" (arm, hand to root), transform "tc" (hand to root), path "pc" (hand along
// slot "top").
struct Rig {
    SkeletonData data;
    MeshAttachment* mesh = nullptr;
    MeshAttachment* linked = nullptr;
    MeshAttachment* other = nullptr;
    MeshAttachment* weighted = nullptr;

    enum { Root = 0, Arm = 1, Hand = 2 };
    enum { Body = 0, MeshSlot = 1, Top = 2 };

    Rig() {
        data.bones.resize(3);
        const char* names[] = {"root", "arm", "hand"};
        for (int i = 0; i < 3; ++i) {
            data.bones[i].index = i;
            data.bones[i].name = names[i];
            data.bones[i].parent = i - 1;
        }
        BoneData& arm = data.bones[Arm];
        arm.x = 5, arm.rotation = 10, arm.scaleX = 2, arm.length = 10;
        data.bones[Hand].x = 10;

        data.slots.resize(3);
        SlotData& body = data.slots[Body];
        body.index = Body, body.name = "body", body.bone = Arm, body.attachmentName = "a";
        body.color = {1, 0.5f, 0.25f, 1};
        body.hasDark = true;
        body.dark = {0.1f, 0.2f, 0.3f, 1};
        SlotData& meshSlot = data.slots[MeshSlot];
        meshSlot.index = MeshSlot, meshSlot.name = "mesh", meshSlot.bone = Root, meshSlot.attachmentName = "m";
        data.slots[Top].index = Top, data.slots[Top].name = "top", data.slots[Top].bone = Root;

        auto skin = std::make_unique<Skin>("default");
        skin->SetAttachment(Body, "a", std::make_shared<RegionAttachment>("a"));
        skin->SetAttachment(Body, "b", std::make_shared<RegionAttachment>("b"));
        auto m = std::make_shared<MeshAttachment>("m");
        m->vertices = {0, 0, 10, 0};
        m->worldVerticesLength = 4;
        auto l = std::make_shared<MeshAttachment>("linked");
        l->vertices = m->vertices;
        l->worldVerticesLength = 4;
        l->parentMesh = m.get();
        l->timelineAttachment = m.get();
        auto o = std::make_shared<MeshAttachment>("other");
        o->vertices = m->vertices;
        o->worldVerticesLength = 4;
        // One vertex on arm and hand, half each, at (0, 0) in both.
        auto w = std::make_shared<MeshAttachment>("w");
        w->bones = {2, Arm, Hand};
        w->vertices = {0, 0, 0.5f, 0, 0, 0.5f};
        w->worldVerticesLength = 2;
        mesh = m.get(), linked = l.get(), other = o.get(), weighted = w.get();
        skin->SetAttachment(MeshSlot, "m", m);
        skin->SetAttachment(MeshSlot, "linked", l);
        skin->SetAttachment(MeshSlot, "other", o);
        skin->SetAttachment(MeshSlot, "w", w);
        data.defaultSkin = skin.get();
        data.skins.push_back(std::move(skin));

        IkConstraintData ik;
        ik.name = "ik", ik.bones = {Arm, Hand}, ik.target = Root, ik.mix = 0.5f, ik.softness = 2;
        data.ikConstraints.push_back(ik);
        TransformConstraintData tc;
        tc.name = "tc", tc.bones = {Hand}, tc.target = Root, tc.mixRotate = 0.5f, tc.mixX = 0.25f, tc.order = 1;
        data.transformConstraints.push_back(tc);
        PathConstraintData pc;
        pc.name = "pc", pc.bones = {Hand}, pc.target = Top, pc.position = 3, pc.spacing = 4, pc.mixRotate = 0.5f;
        pc.order = 2;
        data.pathConstraints.push_back(pc);

        data.events.resize(2);
        data.events[0].name = "step";
        data.events[0].stringValue = "from data";
        data.events[1].name = "hit";
    }

    // An animation of the given timelines, indexed, added to the data (keep the pointer only
    // until the next one is added: the list may move).
    // A duration above 0 replaces the last key time.
    const Animation* Add(std::string name, std::vector<Timeline> timelines, float duration = 0) {
        Animation a;
        a.name = std::move(name);
        a.timelines = std::move(timelines);
        Animation_Index(a);
        if (duration > 0) a.duration = duration;
        data.animations.push_back(std::move(a));
        return &data.animations.back();
    }
};

// A timeline of `kind` on `target` with keys of (time, values...), all linear.
inline Timeline Keys(TimelineKind kind, int target, int values, std::initializer_list<std::vector<float>> keys) {
    Timeline t;
    t.kind = kind;
    t.target = target;
    t.entries = 1 + values;
    for (const std::vector<float>& key : keys) t.frames.insert(t.frames.end(), key.begin(), key.end());
    Timeline_InitCurves(t, t.FrameCount());
    return t;
}

// A rotate timeline of (time, angle) keys.
inline Timeline Rotate(int bone, std::initializer_list<std::vector<float>> keys) {
    return Keys(TimelineKind::Rotate, bone, 1, keys);
}

inline Timeline EventKeys(const SkeletonData& data, std::initializer_list<std::pair<float, int>> keys) {
    Timeline t;
    t.kind = TimelineKind::Event;
    for (auto [time, which] : keys) {
        t.frames.push_back(time);
        Event e;
        e.data = &data.events[which];
        e.time = time;
        e.intValue = static_cast<int>(t.events.size());
        t.events.push_back(e);
    }
    Timeline_InitCurves(t, t.FrameCount());
    return t;
}

}  // namespace skel::test
