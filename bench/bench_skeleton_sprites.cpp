// Skeletal sprites in the runner, on the demo's hero (11 bones, a two-bone IK arm, ten regions and
// a clipped emblem), against what a script would pay for the same result (no device: batches are
// only staged, on one core):
//   DrawPosedSkeletons:   100 instances of the hero, each at a new frame of its walk, drawn through
//                         the sprite draw of instances (the pose included: animation state, world
//                         transforms, bounds, world vertices, clipping).
//   DrawPrimitivePeer:    the same triangles (captured from those draws) drawn by the built-ins
//                         draw_primitive_begin_texture, draw_vertex_texture_colour and
//                         draw_primitive_end through the function table, as a script draws them.
//   PlaceMeetingSkeleton: place_meeting of the hero (its bounding polygon against the others'
//                         boxes) among 1,000 16 x 16 instances with rectangle masks, at random
//                         places of a room of that density (bench_collision's).
//   PlaceMeetingRectangle: the same with a rectangle-mask instance of the hero's box instead.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/skeleton_anim_data.h"
#include "assets/sprite.h"
#include "data/file_locations.h"
#include "render/batcher.h"
#include "render/builtins_graphics.h"
#include "render/draw_state.h"
#include "render/texture_page.h"
#include "runtime/call.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/variables.h"
#include "skeleton/skeleton.h"
#include "support/bare_world.h"
#include "tools/demo/demo_game.h"
#include "world/collision.h"
#include "world/collision_queries.h"
#include "world/collision_tree.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/skeleton_draw.h"
#include "world/skeleton_instance.h"

namespace {

namespace fs = std::filesystem;

// The hero's files in a folder of their own, loaded as a sprite.
int32_t LoadHero() {
    const fs::path folder = fs::temp_directory_path() / "zanther_bench_hero";
    fs::create_directories(folder);
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    write("hero.json", demo::HeroJson());
    write("hero.atlas", demo::HeroAtlas());
    const std::vector<uint8_t> png = demo::HeroPagePng();
    write("hero.png", std::string(png.begin(), png.end()));
    LoadSave_SetSandboxOff(true);  // the files are outside the program folder
    const int32_t sprite = Sprite_Add((folder / "hero.json").c_str(), 1, false, false, false, 24, 156);
    if (sprite < 0) {
        std::fprintf(stderr, "the hero did not load from %s\n", folder.c_str());
        std::exit(1);
    }
    Sprite_Get(sprite)->use_mask = true;  // precise, as the demo's: the polygon decides
    return sprite;
}

// A live room holding the instances (the runner's tables, the hero's sprite, rectangles).
struct Room {
    testsupport::BareWorld bare;
    CRoom* room = nullptr;
    int32_t hero = -1, box = -1, heroBox = -1;
    int32_t object = 0, other = 0;

    Room() {
        Variable_InitTables(0, 0);
        Variable_Global_CreateObject(1);
        Sprite_Init();
        hero = LoadHero();
        box = Sprite_Add(Rectangle(16, 16), "spr_box");
        heroBox = Sprite_Add(Rectangle(48, 156), "spr_hero_box");
        object = Object_Add();
        other = Object_Add();
        Object_Find(other)->spriteIndex = box;
        room = bare.Enter();
        CollisionTree_Reset();
        // As the runner's start-up: the hook, and skeletons posed with y down the screen.
        Sprite_SetSkeletonDrawHook(Skeleton_DrawSprite);
        skel::SetYDown(true);
    }
    ~Room() {
        Graphics::FlushBatch();
        CollisionTree_Reset();
        bare.Close();
        Sprite_Free();
        GR_Texture_FreeAll();
        Variable_FreeTables();
    }
    static CSprite* Rectangle(int32_t w, int32_t h) {
        auto* s = new CSprite();
        s->width = w;
        s->height = h;
        s->bbox_right = static_cast<float>(w - 1);
        s->bbox_bottom = static_cast<float>(h - 1);
        s->num_subimages = 1;
        s->use_mask = false;
        return s;
    }
    CInstance* Make(float x, float y, int32_t sprite, int32_t on) {
        CInstance* i = room->CreateInstance(x, y, on);
        i->SetSpriteIndex(sprite);
        return i;
    }
};

// ---- drawing ----

constexpr int kHeroes = 100;

struct Heroes {
    Room world;
    std::vector<CInstance*> heroes;
    Heroes() {
        DrawState_Reset();
        for (int k = 0; k < kHeroes; ++k)
            heroes.push_back(world.Make(40.0f + 60.0f * (k % 10), 180.0f + 30.0f * (k / 10), world.hero, world.object));
    }
    // Every hero a frame on (half a frame of its 60 a second) and drawn.
    void DrawAll() {
        for (CInstance* i : heroes) {
            i->imageIndex = std::fmod(i->imageIndex + 0.5f, 60.0f);
            SpriteInstanceView view;
            view.instance = i;
            view.imageIndex = i->imageIndex;
            view.x = i->x;
            view.y = i->y;
            Sprite_Get(i->spriteIndex)->DrawInstance(view);
        }
    }
};

void BM_DrawPosedSkeletons(benchmark::State& state) {
    Heroes h;
    h.DrawAll();
    Graphics::FlushBatch();
    for (auto _ : state) {
        h.DrawAll();
        Graphics::FlushBatch();
    }
    state.SetItemsProcessed(state.iterations() * kHeroes);
}
BENCHMARK(BM_DrawPosedSkeletons)->Unit(benchmark::kMicrosecond);

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

void BM_DrawPrimitivePeer(benchmark::State& state) {
    // The triangles of each hero as its draw hands them to the batcher.
    Heroes h;
    h.DrawAll();
    std::vector<std::vector<Vertex>> triangles;
    for (CInstance* i : h.heroes) {
        Graphics::FlushBatch();
        SpriteInstanceView view;
        view.instance = i;
        view.imageIndex = i->imageIndex + 0.5f;
        view.x = i->x;
        view.y = i->y;
        Sprite_Get(i->spriteIndex)->DrawInstance(view);
        const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
        std::vector<Vertex> v(static_cast<size_t>(b.count));
        std::memcpy(v.data(), b.staging, v.size() * sizeof(Vertex));
        triangles.push_back(std::move(v));
    }
    Graphics::FlushBatch();
    const int32_t page = Sprite_Get(h.world.hero)->skeleton->GetPageTexture(0);
    int32_t begin = -1, vertex = -1, end = -1;
    Function_Find("draw_primitive_begin_texture", &begin);
    Function_Find("draw_vertex_texture_colour", &vertex);
    Function_Find("draw_primitive_end", &end);
    RValue result;
    RValue beginArgs[2] = {RValue(4.0), RValue(static_cast<double>(page))};
    RValue* beginPointers[2] = {&beginArgs[0], &beginArgs[1]};
    RValue vertexArgs[6];
    RValue* vertexPointers[6];
    for (int k = 0; k < 6; ++k) vertexPointers[k] = &vertexArgs[k];
    size_t count = 0;
    for (auto _ : state) {
        for (const std::vector<Vertex>& list : triangles) {
            Builtin_CallByIndex(nullptr, nullptr, result, 2, begin, beginPointers);
            for (const Vertex& v : list) {
                vertexArgs[0] = static_cast<double>(v.x);
                vertexArgs[1] = static_cast<double>(v.y);
                vertexArgs[2] = static_cast<double>(v.u);
                vertexArgs[3] = static_cast<double>(v.v);
                vertexArgs[4] = static_cast<double>(v.colour & 0xFFFFFF);
                vertexArgs[5] = static_cast<double>(v.colour >> 24) / 255.0;
                Builtin_CallByIndex(nullptr, nullptr, result, 6, vertex, vertexPointers);
            }
            Builtin_CallByIndex(nullptr, nullptr, result, 0, end, nullptr);
            count += list.size();
        }
        Graphics::FlushBatch();
    }
    benchmark::DoNotOptimize(count);
    state.SetItemsProcessed(state.iterations() * kHeroes);
}
BENCHMARK(BM_DrawPrimitivePeer)->Unit(benchmark::kMicrosecond);

// ---- collision ----

struct Crowd {
    Room world;
    CInstance* self = nullptr;
    std::vector<std::pair<float, float>> probes;
    explicit Crowd(int32_t n, bool skeleton) {
        const float side = 4096.0f * std::sqrt(n / 1000.0f);
        uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        for (int32_t i = 0; i < n; ++i) world.Make(next() * side, next() * side, world.box, world.other);
        self = world.Make(0, 0, skeleton ? world.hero : world.heroBox, world.object);
        if (skeleton) {
            // Posed as its draw poses it.
            self->GetSkeletonAnim()->Pose({0, 0, 0, 1, 1, 0}, nullptr, nullptr);
            // The rectangle stands where the hero's box does (the origin at its feet).
        } else {
            Sprite_Get(world.heroBox)->xoffset = 24;
            Sprite_Get(world.heroBox)->yoffset = 156;
        }
        Compute_BoundingBox(self, false);
        Command_PlaceMeeting(self, 1, 1, world.other);
        for (int k = 0; k < 256; ++k) probes.emplace_back(next() * side, next() * side);
    }
};

void PlaceMeeting(benchmark::State& state, bool skeleton) {
    Crowd crowd(static_cast<int32_t>(state.range(0)), skeleton);
    size_t k = 0, hits = 0;
    for (auto _ : state) {
        auto [x, y] = crowd.probes[k++ & 255];
        hits += Command_PlaceMeeting(crowd.self, x, y, crowd.world.other);
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
void BM_PlaceMeetingSkeleton(benchmark::State& state) { PlaceMeeting(state, true); }
void BM_PlaceMeetingRectangle(benchmark::State& state) { PlaceMeeting(state, false); }
BENCHMARK(BM_PlaceMeetingSkeleton)->Arg(1000);
BENCHMARK(BM_PlaceMeetingRectangle)->Arg(1000);

}  // namespace

int main(int argc, char** argv) {
    // The drawing built-ins the peer calls, as the runner registers them.
    Function_Clear();
    PrimitiveBuiltins_Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
