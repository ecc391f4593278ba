// The physics world's update against a raw Box2D world: 500 dynamic circles and boxes falling onto
// a static floor for 600 steps, through CPhysicsWorld::Update (instances moved, collision events
// of the balls with the floor and one another fired) and through b2World::Step on the same bodies. The ratio of
// the two times is the glue's cost.
#include <benchmark/benchmark.h>

#include <iterator>
#include <vector>

#include "physics/physics_world.h"
#include "runtime/code.h"
#include "runtime/globals.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "support/bare_world.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step_handlers.h"

namespace {

constexpr int kBodies = 500;
constexpr int kSteps = 600;
constexpr float kScale = 0.1f;

int g_events = 0;
void CollisionEvent(VXObjectBase*, VXObjectBase*) { ++g_events; }
CompiledScriptEntry g_table[] = {{"zsc_Object_ball_Collision", reinterpret_cast<void*>(&CollisionEvent), nullptr}};

// Where body k starts, in pixels: rows of 25 over a 640-pixel floor at y 600.
b2Vec2 Start(int k) { return {20.0f + 24.0f * static_cast<float>(k % 25), 560.0f - 24.0f * static_cast<float>(k / 25)}; }

struct Game {
    testsupport::BareWorld bare;
    CRoom* room = nullptr;
    CPhysicsWorld* world = nullptr;

    Game() {
        Variable_InitTables(0, 0);
        g_CompiledCodeMode = true;
        Code_SetCompiledTable(g_table, static_cast<int32_t>(std::size(g_table)));
        Variable_Global_CreateObject(1);
        CObject* ball = Object_Find(Object_Add());   // 0
        CObject* floor = Object_Find(Object_Add());  // 1
        ball->usesPhysics = floor->usesPhysics = true;
        // Balls collide with the floor and with one another, as in the raw world.
        Object_AddEvent(ball, EVENT_COLLISION, 1, new CCode(0));
        Object_AddEvent(ball, EVENT_COLLISION, 0, new CCode(0));
        room = bare.Enter();
        Physics_InstallHooks();
        world = Physics_CreateWorld(room, kScale, 60);
        CPhysicsFixture* ground = PhysicsFixture_Create();
        ground->SetBoxShape(40.0f, 1.0f);
        world->BindFixture(ground, room->CreateInstance(320, 610, 1), 0, 0, false);
        CPhysicsFixture* circle = PhysicsFixture_Create();
        circle->SetCircleShape(1.0f);
        circle->density = 1;
        CPhysicsFixture* box = PhysicsFixture_Create();
        box->SetBoxShape(1.0f, 1.0f);
        box->density = 1;
        for (int k = 0; k < kBodies; ++k) {
            const b2Vec2 p = Start(k);
            world->BindFixture(k % 2 ? box : circle, room->CreateInstance(p.x, p.y, 0), 0, 0, false);
        }
    }
    ~Game() {
        bare.Close();
        PhysicsFixture_FreeAll();
        Code_SetCompiledTable(nullptr, 0);
        Variable_FreeTables();
    }
};

void BM_WorldUpdate(benchmark::State& state) {
    g_events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* game = new Game();
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) game->world->Update(60, false, game->room);
        state.PauseTiming();
        delete game;
        state.ResumeTiming();
    }
    state.counters["events"] = benchmark::Counter(g_events, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WorldUpdate)->Unit(benchmark::kMillisecond);

// The same bodies in a plain Box2D world.
void BM_RawBox2D(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto* world = new b2World({0, 10});
        b2BodyDef floorDef;
        floorDef.position = {32.0f, 61.0f};
        b2PolygonShape floorShape;
        floorShape.SetAsBox(40.0f, 1.0f);
        world->CreateBody(&floorDef)->CreateFixture(&floorShape, 0);
        b2CircleShape circle;
        circle.m_radius = 1.0f;
        b2PolygonShape box;
        box.SetAsBox(1.0f, 1.0f);
        for (int k = 0; k < kBodies; ++k) {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position = kScale * Start(k);
            world->CreateBody(&def)->CreateFixture(k % 2 ? static_cast<b2Shape*>(&box) : &circle, 1.0f);
        }
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) world->Step(1.0f / 60.0f, 10, 10);
        state.PauseTiming();
        delete world;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RawBox2D)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
