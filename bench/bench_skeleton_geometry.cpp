// World vertices of a weighted mesh against a plain loop: a 500-vertex mesh, each vertex on two of
// 20 bones, through the kit's VertexAttachment_ComputeWorldVertices, and the same multiply-adds
// written out over the same arrays (the mesh's bone lists and weighted vertices, the skeleton's
// bone matrices). The ratio is what the kit's walk of the vertex layout costs over the sums.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "skeleton/geometry.h"
#include "skeleton/skeleton.h"

namespace {

constexpr int kVertices = 500;
constexpr int kBones = 20;

struct WeightedMesh {
    skel::SkeletonData data;
    std::unique_ptr<skel::Skeleton> skeleton;
    skel::MeshAttachment mesh{"mesh"};
    std::vector<float> out = std::vector<float>(2 * kVertices);

    WeightedMesh() {
        for (int i = 0; i < kBones; ++i) {
            skel::BoneData bone;
            bone.index = i;
            bone.name = "bone" + std::to_string(i);
            bone.parent = i - 1;
            data.bones.push_back(bone);
        }
        skel::SlotData slot;
        slot.name = "slot";
        data.slots.push_back(slot);
        skeleton = std::make_unique<skel::Skeleton>(data);
        // A posed look: each bone turned and scaled a little, spread along x.
        for (int i = 0; i < kBones; ++i) {
            skel::Bone& b = skeleton->bones[i];
            const float angle = 0.3f * static_cast<float>(i), scale = 1 + 0.01f * static_cast<float>(i);
            b.a = std::cos(angle) * scale, b.b = -std::sin(angle) * scale;
            b.c = std::sin(angle) * scale, b.d = std::cos(angle) * scale;
            b.worldX = 10.0f * static_cast<float>(i), b.worldY = 3.0f * static_cast<float>(i % 5);
        }
        skeleton->slots[0].bone = &skeleton->bones[0];
        for (int v = 0; v < kVertices; ++v) {
            const int first = (v * 7) % kBones, second = (v * 7 + 3) % kBones;
            const float weight = 0.25f + 0.5f * static_cast<float>(v % 11) / 10;
            mesh.bones.insert(mesh.bones.end(), {2, first, second});
            mesh.vertices.insert(mesh.vertices.end(), {static_cast<float>(v % 13), static_cast<float>(v % 17), weight,
                                                       -static_cast<float>(v % 7), static_cast<float>(v % 5), 1 - weight});
        }
        mesh.worldVerticesLength = 2 * kVertices;
    }
};

void BM_WeightedMeshWorldVertices(benchmark::State& state) {
    WeightedMesh m;
    const skel::Slot& slot = m.skeleton->slots[0];
    for (auto _ : state) {
        skel::VertexAttachment_ComputeWorldVertices(m.mesh, slot, 0, m.mesh.worldVerticesLength, m.out.data(), 0, 2);
        benchmark::DoNotOptimize(m.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

// The peer: the same sums, with the layout known (two influences a vertex, no deform, all vertices).
void BM_PlainWeightedLoop(benchmark::State& state) {
    WeightedMesh m;
    const std::vector<skel::Bone>& bones = m.skeleton->bones;
    for (auto _ : state) {
        const int* bi = m.mesh.bones.data();
        const float* v = m.mesh.vertices.data();
        float* out = m.out.data();
        for (int i = 0; i < kVertices; ++i, bi += 3, v += 6, out += 2) {
            const skel::Bone& b0 = bones[bi[1]];
            const skel::Bone& b1 = bones[bi[2]];
            out[0] = (v[0] * b0.a + v[1] * b0.b + b0.worldX) * v[2] + (v[3] * b1.a + v[4] * b1.b + b1.worldX) * v[5];
            out[1] = (v[0] * b0.c + v[1] * b0.d + b0.worldY) * v[2] + (v[3] * b1.c + v[4] * b1.d + b1.worldY) * v[5];
        }
        benchmark::DoNotOptimize(m.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

BENCHMARK(BM_WeightedMeshWorldVertices);
BENCHMARK(BM_PlainWeightedLoop);

}  // namespace

BENCHMARK_MAIN();
