// Collision queries through the collision tree against a brute-force Collision_Instance loop over
// the same instances (16x16 boxes, 1,000 in a 4096x4096 room and the same density at 10,000 and
// 100,000), and the per-pixel sprite test of two full 32x32 masks overlapping 16x16 against a
// plain loop testing the same mask bits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "assets/sprite.h"
#include "runtime/code.h"
#include "runtime/globals.h"
#include "runtime/variables.h"
#include "support/bare_world.h"
#include "world/collision.h"
#include "world/collision_queries.h"
#include "world/collision_tree.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

CSprite* MakeSquare(int32_t size, bool precise) {
    auto* s = new CSprite();
    s->width = s->height = size;
    s->bbox_right = s->bbox_bottom = static_cast<float>(size - 1);
    s->num_subimages = 1;
    s->use_mask = precise;
    if (precise) {
        s->generatedMasks.emplace_back(static_cast<size_t>(Mask_Size(size, size)), 0xFF);
        s->masksOwned = true;
    }
    return s;
}

// A live room of n 16x16 instances spread over a square room of constant density.
struct World {
    testsupport::BareWorld bare;
    CRoom* room = nullptr;
    std::vector<CInstance*> instances;
    CInstance* self = nullptr;
    float side = 0;
    int32_t object = 0;

    explicit World(int32_t n) {
        Variable_InitTables(0, 0);
        Variable_Global_CreateObject(1);
        Sprite_Init();
        int32_t sprite = Sprite_Add(MakeSquare(16, false), "spr_box");
        object = Object_Add();
        Object_Find(object)->spriteIndex = sprite;
        int32_t player = Object_Add();
        Object_Find(player)->spriteIndex = sprite;
        room = bare.Enter();
        CollisionTree_Reset();
        side = 4096.0f * std::sqrt(n / 1000.0f);
        uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        for (int32_t i = 0; i < n; ++i) instances.push_back(room->CreateInstance(next() * side, next() * side, object));
        self = room->CreateInstance(0, 0, player);
        Compute_BoundingBox(self, false);
        // Index the object once, as the first query of a game does.
        Command_PlaceMeeting(self, 1, 1, object);
    }
    ~World() {
        CollisionTree_Reset();
        bare.Close();
        Sprite_Free();
        Variable_FreeTables();
    }
    std::vector<std::pair<float, float>> Probes() const {
        std::vector<std::pair<float, float>> out;
        uint32_t seed = 99;
        for (int k = 0; k < 256; ++k) {
            seed = seed * 1664525u + 1013904223u;
            float x = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * side;
            seed = seed * 1664525u + 1013904223u;
            float y = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * side;
            out.emplace_back(x, y);
        }
        return out;
    }
};

void BM_PlaceMeeting_Tree(benchmark::State& state) {
    World world(static_cast<int32_t>(state.range(0)));
    auto probes = world.Probes();
    size_t k = 0, hits = 0;
    for (auto _ : state) {
        auto [x, y] = probes[k++ & 255];
        hits += Command_PlaceMeeting(world.self, x, y, world.object);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_PlaceMeeting_Tree)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_InstancePlace_Tree(benchmark::State& state) {
    World world(static_cast<int32_t>(state.range(0)));
    auto probes = world.Probes();
    size_t k = 0;
    for (auto _ : state) {
        auto [x, y] = probes[k++ & 255];
        benchmark::DoNotOptimize(Command_InstancePlace(world.self, x, y, world.object, nullptr));
    }
}
BENCHMARK(BM_InstancePlace_Tree)->Arg(1000)->Arg(10000)->Arg(100000);

// The same question by testing every instance.
void BM_PlaceMeeting_BruteForce(benchmark::State& state) {
    World world(static_cast<int32_t>(state.range(0)));
    auto probes = world.Probes();
    size_t k = 0, hits = 0;
    for (auto _ : state) {
        auto [x, y] = probes[k++ & 255];
        float ox = world.self->x, oy = world.self->y;
        world.self->SetPosition(x, y);
        Compute_BoundingBox(world.self, false);
        bool hit = false;
        for (CInstance* i : world.instances)
            if (Collision_Instance(i, world.self, false)) {
                hit = true;
                break;
            }
        hits += hit;
        world.self->SetPosition(ox, oy);
        Compute_BoundingBox(world.self, false);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_PlaceMeeting_BruteForce)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_CollideSprite(benchmark::State& state) {
    CSprite* a = MakeSquare(32, true);
    CSprite* b = MakeSquare(32, true);
    float boxA[4] = {0, 0, 32, 32}, boxB[4] = {16, 16, 48, 48};
    for (auto _ : state)
        benchmark::DoNotOptimize(a->CollideSprite(0, boxA, 0, 0, 1, 1, 0, b, 0, boxB, 16, 16, 1, 1, 0));
    delete a;
    delete b;
}
BENCHMARK(BM_CollideSprite);

// The floor: the same bits of the overlap read in a plain loop (both masks empty in the overlap,
// so the walk covers the whole 16x16 area in both).
void BM_CollideSprite_PlainLoop(benchmark::State& state) {
    CSprite* a = MakeSquare(32, true);
    CSprite* b = MakeSquare(32, true);
    for (auto _ : state) {
        bool hit = false;
        for (int y = 16; y < 32 && !hit; ++y)
            for (int x = 16; x < 32 && !hit; ++x)
                hit = a->MaskPixelSet(x, y, a->GetMaskData(0)) && b->MaskPixelSet(x - 16, y - 16, b->GetMaskData(0));
        benchmark::DoNotOptimize(hit);
    }
    delete a;
    delete b;
}
BENCHMARK(BM_CollideSprite_PlainLoop);

// Full masks hit at the first sample; the worst case is masks that never overlap: both walk all
// 256 samples.
void BM_CollideSprite_NoHit(benchmark::State& state) {
    CSprite* a = MakeSquare(32, true);
    CSprite* b = MakeSquare(32, true);
    std::fill(b->generatedMasks[0].begin(), b->generatedMasks[0].end(), 0);
    float boxA[4] = {0, 0, 32, 32}, boxB[4] = {16, 16, 48, 48};
    for (auto _ : state)
        benchmark::DoNotOptimize(a->CollideSprite(0, boxA, 0, 0, 1, 1, 0, b, 0, boxB, 16, 16, 1, 1, 0));
    delete a;
    delete b;
}
BENCHMARK(BM_CollideSprite_NoHit);

void BM_CollideSprite_NoHitPlainLoop(benchmark::State& state) {
    CSprite* a = MakeSquare(32, true);
    CSprite* b = MakeSquare(32, true);
    std::fill(b->generatedMasks[0].begin(), b->generatedMasks[0].end(), 0);
    for (auto _ : state) {
        bool hit = false;
        const uint8_t* ma = a->GetMaskData(0);
        const uint8_t* mb = b->GetMaskData(0);
        for (int y = 16; y < 32 && !hit; ++y)
            for (int x = 16; x < 32 && !hit; ++x) hit = a->MaskPixelSet(x, y, ma) && b->MaskPixelSet(x - 16, y - 16, mb);
        benchmark::DoNotOptimize(hit);
    }
    delete a;
    delete b;
}
BENCHMARK(BM_CollideSprite_NoHitPlainLoop);

}  // namespace

BENCHMARK_MAIN();
