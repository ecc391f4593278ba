// Posing skeletal sprites for one frame: 200 instances of a 60-bone character (two legs with
// two-bone IK, a cape following the spine through a transform constraint) with a 400-vertex mesh
// weighted to two bones a vertex. Each instance has its own skeleton and animation state with two
// tracks playing (a walk on track 0 and an aim layered over it at half weight); a frame of one
// instance is what drawing it needs: the state advanced and applied, the world transforms
// updated, the mesh's world vertices computed. The row holds the frame against a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "skeleton/animation.h"
#include "skeleton/animation_state.h"
#include "skeleton/curves.h"
#include "skeleton/geometry.h"
#include "skeleton/skeleton.h"

namespace {

using namespace skel;

constexpr int kInstances = 200;
constexpr int kVertices = 400;

int AddBone(SkeletonData& data, const char* name, int parent, float x, float y, float rotation, float length) {
    BoneData b;
    b.index = static_cast<int>(data.bones.size());
    b.name = name;
    b.parent = parent;
    b.x = x, b.y = y, b.rotation = rotation, b.length = length;
    data.bones.push_back(b);
    return b.index;
}

// A rotate timeline of five keys over a second, swinging by `amplitude` from `phase`, with the
// middle keys eased.
Timeline Swing(int bone, float amplitude, float phase) {
    Timeline t;
    t.kind = TimelineKind::Rotate;
    t.target = bone;
    t.entries = 2;
    for (int k = 0; k < 5; ++k) {
        t.frames.push_back(k * 0.25f);
        t.frames.push_back(amplitude * std::sin(phase + k * 1.5707963f));
    }
    Timeline_InitCurves(t, 5);
    for (int k = 1; k < 3; ++k) {
        const float t0 = t.frames[k * 2], v0 = t.frames[k * 2 + 1], t1 = t.frames[k * 2 + 2], v1 = t.frames[k * 2 + 3];
        Timeline_SetBezier(t, k, 0, t0, v0, t0 + 0.1f, v0, t1 - 0.1f, v1, t1, v1);
    }
    return t;
}

Timeline Move(int bone, float dx, float dy) {
    Timeline t;
    t.kind = TimelineKind::Translate;
    t.target = bone;
    t.entries = 3;
    t.frames = {0, 0, 0, 0.5f, dx, dy, 1, 0, 0};
    Timeline_InitCurves(t, 3);
    return t;
}

struct Character {
    SkeletonData data;
    MeshAttachment* mesh = nullptr;

    Character() {
        const int root = AddBone(data, "root", -1, 0, 0, 0, 0);
        const int hip = AddBone(data, "hip", root, 0, 80, 0, 10);
        const int targetL = AddBone(data, "target-l", root, -15, 5, 0, 0);
        const int targetR = AddBone(data, "target-r", root, 15, 5, 0, 0);
        int legs[2][2];
        for (int side = 0; side < 2; ++side) {
            const float sx = side ? 10 : -10;
            legs[side][0] = AddBone(data, side ? "thigh-r" : "thigh-l", hip, sx, 0, -90, 40);
            legs[side][1] = AddBone(data, side ? "shin-r" : "shin-l", legs[side][0], 40, 0, 0, 40);
            AddBone(data, side ? "foot-r" : "foot-l", legs[side][1], 40, 0, 90, 12);
        }
        int spine[10];
        for (int i = 0; i < 10; ++i) spine[i] = AddBone(data, ("spine" + std::to_string(i)).c_str(), i ? spine[i - 1] : hip, i ? 8 : 0, 0, i ? 0 : 90, 8);
        const int cape = AddBone(data, "cape", spine[3], 0, -6, 180, 30);
        for (int side = 0; side < 2; ++side) {
            const int upper = AddBone(data, side ? "upper-r" : "upper-l", spine[9], 0, side ? -12 : 12, side ? -100 : 100, 25);
            const int lower = AddBone(data, side ? "lower-r" : "lower-l", upper, 25, 0, 10, 22);
            const int hand = AddBone(data, side ? "hand-r" : "hand-l", lower, 22, 0, 0, 6);
            for (int f = 0; f < 5; ++f) {
                const int first = AddBone(data, "finger", hand, 6, f * 1.5f - 3, f * 8 - 16, 3);
                AddBone(data, "finger-tip", first, 3, 0, 0, 2);
            }
        }
        int hair = AddBone(data, "head", spine[9], 8, 0, 0, 15);
        while (data.bones.size() < 60) hair = AddBone(data, "hair", hair, 4, 0, -8, 4);

        data.ikConstraints.resize(2);
        for (int side = 0; side < 2; ++side) {
            IkConstraintData& ik = data.ikConstraints[side];
            ik.name = side ? "leg-r" : "leg-l";
            ik.order = side;
            ik.bones = {legs[side][0], legs[side][1]};
            ik.target = side ? targetR : targetL;
            ik.bendDirection = -1;
        }
        TransformConstraintData tc;
        tc.name = "cape";
        tc.order = 2;
        tc.bones = {cape};
        tc.target = spine[8];
        tc.mixRotate = 0.5f, tc.mixX = tc.mixY = 0.25f, tc.mixScaleX = tc.mixScaleY = tc.mixShearY = 0;
        data.transformConstraints.push_back(tc);

        // The body mesh: each vertex on two neighbouring spine bones.
        auto body = std::make_shared<MeshAttachment>("body");
        for (int v = 0; v < kVertices; ++v) {
            const int a = v % 10, b = (v + 1) % 10;
            const float x = static_cast<float>(v % 20) - 10, y = static_cast<float>(v / 20) - 10;
            body->bones.insert(body->bones.end(), {2, spine[a], spine[b]});
            body->vertices.insert(body->vertices.end(), {x, y, 0.6f, x * 0.5f, y + 2, 0.4f});
        }
        body->worldVerticesLength = kVertices * 2;
        mesh = body.get();
        SlotData slot;
        slot.name = "body";
        slot.bone = root;
        slot.attachmentName = "body";
        data.slots.push_back(slot);
        auto skin = std::make_unique<Skin>("default");
        skin->SetAttachment(0, "body", body);
        data.defaultSkin = skin.get();
        data.skins.push_back(std::move(skin));

        // Walk: every bone but the root and the targets swings; the hip bobs and the targets step.
        Animation walk;
        walk.name = "walk";
        for (int b = 1; b < 60; ++b)
            if (b != targetL && b != targetR) walk.timelines.push_back(Swing(b, 10 + b % 7, b * 0.3f));
        walk.timelines.push_back(Move(hip, 0, -4));
        walk.timelines.push_back(Move(targetL, 20, 8));
        walk.timelines.push_back(Move(targetR, -20, 8));
        Animation_Index(walk);
        Animation aim;
        aim.name = "aim";
        for (int i = 5; i < 10; ++i) aim.timelines.push_back(Swing(spine[i], 6, i));
        for (int b = 21; b < 47; ++b) aim.timelines.push_back(Swing(b, 20, b * 0.5f));
        Animation_Index(aim);
        data.animations.push_back(std::move(walk));
        data.animations.push_back(std::move(aim));
    }
};

struct Instance {
    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<AnimationState> state;
};

void BM_PoseSkeletons(benchmark::State& bench) {
    Character character;
    AnimationStateData stateData(&character.data);
    std::vector<Instance> instances(kInstances);
    std::vector<float> world(kVertices * 2);
    for (int i = 0; i < kInstances; ++i) {
        Instance& in = instances[i];
        in.skeleton = std::make_unique<Skeleton>(character.data);
        in.skeleton->x = static_cast<float>(i % 20) * 40;
        in.state = std::make_unique<AnimationState>(&stateData);
        in.state->SetAnimation(0, "walk", true);
        in.state->SetAnimation(1, "aim", true)->alpha = 0.5f;
        in.state->Update(i * 0.013f);  // instances at different points of their loops
    }
    float sink = 0;
    for (auto _ : bench) {
        for (Instance& in : instances) {
            in.state->Update(1.0f / 60);
            in.state->Apply(*in.skeleton);
            in.skeleton->UpdateWorldTransform();
            VertexAttachment_ComputeWorldVertices(*character.mesh, in.skeleton->slots[0], 0, kVertices * 2,
                                                  world.data(), 0, 2);
            sink += world[kVertices];
        }
        benchmark::DoNotOptimize(sink);
    }
    bench.counters["instances"] = kInstances;
}
BENCHMARK(BM_PoseSkeletons)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
