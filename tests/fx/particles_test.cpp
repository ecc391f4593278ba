// The particle model and its simulation on a seeded generator: table reuse, emitters, direct
// creation, console messages, death and step spawning (including types that spawn themselves),
// region shapes, gravity and alpha over the life; systems on the layers of live rooms across
// room changes and depth flushes; effect bursts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "world/room_layers.h"
#include "fx/effect_bursts.h"
#include "runtime/frame_timer.h"
#include "fx/particle_assets.h"
#include "fx/particles.h"
#include "render/graphics.h"
#include "runtime/console.h"
#include "runtime/random.h"
#include "support/capture_console.h"
#include "world/layer_instances.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        savedConsole = g_DebugConsole;
        g_DebugConsole = &console;
        savedFormat = g_NewFormatGame;
        g_NewFormatGame = true;
        Random_SetSeed(12345);
        Layer_ResetCounters();
    }
    void TearDown() override {
        ParticleSystem_DestroyAll();
        ParticleType_FreeAll();
        ParticleAssets_Clear();
        SetRoom(nullptr);
        for (CRoom* r : rooms) {
            Layer_FreeRoomLayers(&r->layers);
            delete r;
        }
        g_NewFormatGame = savedFormat;
        g_DebugConsole = savedConsole;
    }
    CRoom* NewRoom() {
        rooms.push_back(new CRoom());
        return rooms.back();
    }
    void SetRoom(CRoom* room) { Room_SetCurrent(room, room ? 0 : -1); }
    ParticleEmitter* Emitter(int32_t system, int32_t index) {
        return ParticleSystem_Get(system)->emitters[static_cast<size_t>(index)];
    }
    RoomLayer* LayerOfSystem(int32_t system) {
        RoomLayer* layer = nullptr;
        Layer_FindElementById(Layer_CurrentState(), ParticleSystem_Get(system)->elementId, &layer);
        return layer;
    }

    testsupport::CaptureConsole console;
    tagIConsole* savedConsole = nullptr;
    bool savedFormat = false;
    std::vector<CRoom*> rooms;
};

TEST_F(Particles, TablesReuseFreeSlotsAndKeepWhatClearKeeps) {
    for (int k = 0; k < 5; ++k) ParticleType_Create();
    ParticleType_Get(3)->speedMax = 9;
    ParticleType_Destroy(3);
    EXPECT_FALSE(ParticleType_Exists(3));
    ASSERT_EQ(ParticleType_Create(), 3);
    EXPECT_EQ(ParticleType_Get(3)->speedMax, 0);
    EXPECT_EQ(ParticleType_Get(3)->lifeMin, 100);
    EXPECT_EQ(ParticleType_Get(3)->gravDir, 270);

    ParticleType_Get(1)->additive = true;
    ParticleType_Get(1)->shape = 7;
    ParticleType_Clear(1);
    EXPECT_TRUE(ParticleType_Get(1)->additive);
    EXPECT_EQ(ParticleType_Get(1)->shape, 0);

    const int32_t s = ParticleSystem_Create(-1, true);
    ASSERT_EQ(ParticleEmitter_Create(s), 0);
    ASSERT_EQ(ParticleEmitter_Create(s), 1);
    ParticleEmitter_Destroy(s, 0);
    EXPECT_EQ(ParticleEmitter_LiveCount(), 1);
    EXPECT_EQ(ParticleEmitter_Create(s), 0);
    EXPECT_EQ(ParticleEmitter_LiveCount(), 2);
}

// A new particle takes each minimum when its range is empty or reversed (by any amount), and a
// lifetime is the whole part of its draw, bounded to the int32 range (NaN: 0).
TEST_F(Particles, ReversedRangesGiveTheMinimumAndLivesAreWholeNumbers) {
    const int32_t type = ParticleType_Create();
    ParticleType* t = ParticleType_Get(type);
    t->speedMin = 5, t->speedMax = 4.5f;
    t->dirMin = 90, t->dirMax = 89.75f;
    t->angMin = 30, t->angMax = 29.5f;
    t->sizeMin = 2, t->sizeMax = 1.5f;
    t->lifeMin = 40, t->lifeMax = 39;
    const int32_t s = ParticleSystem_Create(-1, true);
    Particles_Create(s, 0, 0, type, 20);
    for (const Particle& p : Emitter(s, 0)->particles) {
        EXPECT_EQ(p.speed, 5);
        EXPECT_EQ(p.direction, 90);
        EXPECT_EQ(p.orientation, 30);
        EXPECT_EQ(p.size, 2);
        EXPECT_EQ(p.lifetime, 40);
    }
    struct Whole {
        double v;
        int32_t whole;
    };
    for (const Whole& c : {Whole{std::nan(""), 0}, Whole{2.9, 2}, Whole{-2.9, -2}, Whole{1e10, INT32_MAX},
                           Whole{-1e10, INT32_MIN}, Whole{2147483647.0, INT32_MAX}, Whole{-2147483648.0, INT32_MIN}})
        EXPECT_EQ(Particle_WholeOf(c.v), c.whole) << c.v;
}

// part_type_clear puts back a new type's settings but keeps the blend and the last three colour
// values (the ranges of the rgb and hsv modes); a reused emitter slot starts as a new emitter.
TEST_F(Particles, ClearingKeepsTheBlendAndTheColourRangesAndReusedEmittersStartAfresh) {
    const int32_t type = ParticleType_Create();
    ParticleType* t = ParticleType_Get(type);
    for (int k = 0; k < 6; ++k) t->colour[k] = 10 + k;
    t->colourMode = 3;
    t->additive = true;
    t->sprite = 4;
    ParticleType_Clear(type);
    EXPECT_EQ(std::vector<int32_t>(t->colour, t->colour + 6),
              std::vector<int32_t>({0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 13, 14, 15}));
    EXPECT_EQ(t->colourMode, 0);
    EXPECT_EQ(t->sprite, -1);
    EXPECT_TRUE(t->additive);

    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t e = ParticleEmitter_Create(s);
    ParticleEmitter_SetRegion(s, e, 1, 2, 3, 4, 2, 1);
    ParticleEmitter_SetStream(s, e, type, 5);
    ParticleEmitter_Destroy(s, e);
    ASSERT_EQ(ParticleEmitter_Create(s), e);
    const ParticleEmitter* fresh = Emitter(s, e);
    EXPECT_EQ(std::vector<float>({fresh->xmin, fresh->xmax, fresh->ymin, fresh->ymax}), std::vector<float>({0, 0, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>({fresh->shape, fresh->distribution, fresh->mode, fresh->number, fresh->type}),
              std::vector<int32_t>({0, 0, -1, 0, 0}));
    EXPECT_TRUE(fresh->inUse);
}

// The counts the resource report shows: live records, the highest live slot, the table's size.
TEST_F(Particles, StatsCountLiveRecordsTheHighestAndTheTable) {
    const auto stats = [](int32_t (*of)(int32_t*, int32_t*)) {
        int32_t highest = 99, allocated = 99;
        const int32_t live = of(&highest, &allocated);
        return std::to_string(live) + " " + std::to_string(highest) + " " + std::to_string(allocated);
    };
    EXPECT_EQ(stats(ParticleSystem_Stats), "0 -1 0");
    EXPECT_EQ(stats(ParticleType_Stats), "0 -1 0");
    for (int k = 0; k < 3; ++k) {
        ParticleSystem_Create(-1, true);
        ParticleType_Create();
    }
    ParticleSystem_Destroy(1);
    ParticleType_Destroy(1);
    EXPECT_EQ(stats(ParticleSystem_Stats), "2 2 3");
    EXPECT_EQ(stats(ParticleType_Stats), "2 2 3");
    ParticleSystem_Destroy(2);
    ParticleType_Destroy(2);
    EXPECT_EQ(stats(ParticleSystem_Stats), "1 0 3");
    EXPECT_EQ(stats(ParticleType_Stats), "1 0 3");
    EXPECT_EQ(ParticleSystem_Stats(nullptr, nullptr), 1);
}

TEST_F(Particles, DirectCreationMakesEmitterZeroAndCountsDestroyedSlots) {
    const int32_t type = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    Particles_Create(s, 5, 6, type, 3);
    ASSERT_EQ(ParticleSystem_Get(s)->emitters.size(), 1u);
    const ParticleEmitter* e = Emitter(s, 0);
    EXPECT_TRUE(e->inUse);
    EXPECT_EQ(e->mode, -1);
    EXPECT_EQ(e->number, 0);
    EXPECT_EQ(e->particles.size(), 3u);
    EXPECT_EQ(e->particles[0].x, 5);
    ParticleEmitter_Destroy(s, 0);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 3);
    Particles_CreateColour(s, 0, 0, type, 0x123456, 2);
    EXPECT_EQ(Emitter(s, 0)->particles.back().colour, 0x123456);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 5);
}

TEST_F(Particles, MissingIdsPrintTheirLines) {
    const int32_t s = ParticleSystem_Create(-1, true);
    struct Case {
        void (*call)(int32_t system);
        const char* printed;
    };
    const Case cases[] = {
        {[](int32_t) { ParticleEmitter_SetStream(99, 0, 0, 1); },
         "part_emitter_stream :: particle system does not exist!\n"},
        {[](int32_t sys) { ParticleEmitter_SetStream(sys, 4, 0, 1); },
         "part_emitter_stream :: specified emitter does not exist\n"},
        {[](int32_t) { Particles_Create(99, 0, 0, 0, 1); }, "part_particles_create :: particle system does not exist!\n"},
        {[](int32_t sys) { Particles_Create(sys, 0, 0, 7, 1); },
         "part_particles_create :: particle type does not exist!\n"},
        {[](int32_t) { ParticleEmitter_Burst(99, 0, 0, 5); }, ""},
        // Death spawning makes particles as part_particles_create does, with its messages.
        {[](int32_t sys) {
             const int32_t t = ParticleType_Create();
             ParticleType_Get(t)->lifeMin = ParticleType_Get(t)->lifeMax = 1;
             ParticleType_Get(t)->deathType = 99;
             ParticleType_Get(t)->deathNumber = 2;
             Particles_Create(sys, 0, 0, t, 1);
             ParticleSystem_Update(sys);
         },
         "part_particles_create :: particle type does not exist!\n"},
        // Bursts and creations past what an emitter can hold make nothing and say so once.
        {[](int32_t sys) { ParticleEmitter_Burst(sys, ParticleEmitter_Create(sys), 0, 0x7FFFFFFF); },
         "particles: 2147483647 more particles would pass the largest count of an emitter\n"},
        {[](int32_t sys) { Particles_Create(sys, 0, 0, ParticleType_Create(), 1 << 25); },
         "particles: 33554432 more particles would pass the largest count of an emitter\n"},
    };
    for (const Case& c : cases) {
        c.call(s);
        EXPECT_EQ(console.Take(), c.printed);
    }
    EXPECT_EQ(ParticleSystem_CountParticles(s), 0);
    EXPECT_EQ(ParticleEmitter_Create(99), -1);  // no such system
}

TEST_F(Particles, LifeDeathAndStepSpawning) {
    // A life 1-1 type dies in the next step, after making its death particles.
    const int32_t spark = ParticleType_Create(), ember = ParticleType_Create();
    ParticleType_Get(spark)->lifeMin = ParticleType_Get(spark)->lifeMax = 1;
    ParticleType_Get(spark)->deathType = ember;
    ParticleType_Get(spark)->deathNumber = 4;
    const int32_t s = ParticleSystem_Create(-1, true);
    Particles_Create(s, 10, 20, spark, 2);
    ParticleSystem_Update(s);
    const auto& ps = Emitter(s, 0)->particles;
    ASSERT_EQ(ps.size(), 8u);
    for (const Particle& p : ps) {
        EXPECT_EQ(p.type, ember);
        EXPECT_EQ(p.age, 1);  // spawned in the pass, they take their turn in it
        EXPECT_EQ(p.x, 10);
    }

    // Death number -1: one every time.
    ParticleType_Get(spark)->deathNumber = -1;
    ParticleSystem_ClearParticles(s);
    Particles_Create(s, 0, 0, spark, 50);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 50);
}

TEST_F(Particles, AStepMovesTheLivingAndWhatTheySpawned) {
    // Movers go 1 pixel right a step and step-spawn a dot where they stood; dots go 2 right;
    // sparks live one step.
    const int32_t mover = ParticleType_Create(), dot = ParticleType_Create(), spark = ParticleType_Create();
    ParticleType_Get(mover)->speedMin = ParticleType_Get(mover)->speedMax = 1;
    ParticleType_Get(mover)->stepType = dot;
    ParticleType_Get(mover)->stepNumber = 1;
    ParticleType_Get(dot)->speedMin = ParticleType_Get(dot)->speedMax = 2;
    ParticleType_Get(spark)->lifeMin = ParticleType_Get(spark)->lifeMax = 1;
    const int32_t s = ParticleSystem_Create(-1, true);
    Particles_Create(s, 0, 0, spark, 1);
    Particles_Create(s, 10, 0, mover, 1);
    Particles_Create(s, 0, 0, spark, 1);
    Particles_Create(s, 20, 0, mover, 1);
    ParticleSystem_Update(s);

    // The sparks are gone, the rest keep their order, and the dots spawned this step took their
    // turn in it from where their movers stood: aged and moved.
    struct Expected {
        int32_t type;
        float x, xprev;
        int32_t age;
    };
    const Expected expected[] = {{mover, 11, 10, 1}, {mover, 21, 20, 1}, {dot, 12, 10, 1}, {dot, 22, 20, 1}};
    const auto& ps = Emitter(s, 0)->particles;
    ASSERT_EQ(ps.size(), std::size(expected));
    for (size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ps[i].type, expected[i].type);
        EXPECT_FLOAT_EQ(ps[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(ps[i].xprev, expected[i].xprev);
        EXPECT_EQ(ps[i].age, expected[i].age);
    }
}

TEST_F(Particles, ColourOverTheLifeAndWiggleTakeTheirStep) {
    // Colour from black towards white over a life of 4, in both two- and three-colour modes; a
    // direction wiggle bends paths that would run straight along the x axis.
    const int32_t s = ParticleSystem_Create(-1, true);
    for (int32_t mode : {1, 2}) {
        const int32_t t = ParticleType_Create();
        ParticleType* type = ParticleType_Get(t);
        type->lifeMin = type->lifeMax = 4;
        type->colourMode = mode;
        type->colour[0] = 0x000000;
        type->colour[1] = 0xFFFFFF;
        type->colour[2] = 0xFFFFFF;
        Particles_Create(s, 0, 0, t, 1);
    }
    const int32_t wiggly = ParticleType_Create();
    ParticleType_Get(wiggly)->speedMin = ParticleType_Get(wiggly)->speedMax = 1;
    ParticleType_Get(wiggly)->dirWiggle = 30;
    Particles_Create(s, 0, 0, wiggly, 8);
    ParticleSystem_Update(s);

    const auto& ps = Emitter(s, 0)->particles;
    ASSERT_EQ(ps.size(), 10u);
    EXPECT_NE(ps[0].colour, 0x000000);
    EXPECT_NE(ps[1].colour, 0x000000);
    int bent = 0;
    for (size_t i = 2; i < ps.size(); ++i) bent += ps[i].y != 0;
    EXPECT_GT(bent, 0);
}

// Spawns of spawns made in a pass only move in it: types that spawn each other end the step.
TEST_F(Particles, TypesThatSpawnThemselvesEndTheStep) {
    // Dying at once into itself with death number 1: each particle's spawn dies in the same pass
    // into one that waits for the next; the step ends and the count stays.
    const int32_t self = ParticleType_Create();
    ParticleType_Get(self)->lifeMin = ParticleType_Get(self)->lifeMax = 1;
    ParticleType_Get(self)->deathType = self;
    ParticleType_Get(self)->deathNumber = 1;
    const int32_t s = ParticleSystem_Create(-1, true);
    Particles_Create(s, 0, 0, self, 5);
    for (int k = 0; k < 3; ++k) ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 5);

    // A and B step-spawn each other: each particle held spawns one, which spawns one more.
    const int32_t a = ParticleType_Create(), b = ParticleType_Create();
    ParticleType_Get(a)->stepType = b;
    ParticleType_Get(a)->stepNumber = 1;
    ParticleType_Get(b)->stepType = a;
    ParticleType_Get(b)->stepNumber = 1;
    const int32_t t = ParticleSystem_Create(-1, true);
    Particles_Create(t, 0, 0, a, 1);
    ParticleSystem_Update(t);
    EXPECT_EQ(ParticleSystem_CountParticles(t), 3);
    ParticleSystem_Update(t);
    EXPECT_EQ(ParticleSystem_CountParticles(t), 9);
    const auto& ps = Emitter(t, 0)->particles;
    const int32_t ages[] = {2, 2, 1, 1, 1, 1, 0, 0, 0};  // held, spawned by them, spawned by those
    for (size_t i = 0; i < ps.size(); ++i) EXPECT_EQ(ps[i].age, ages[i]) << i;
}

TEST_F(Particles, RegionShapesGravityAndAlpha) {
    const int32_t type = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t e = ParticleEmitter_Create(s);
    // An ellipse of zero width still yields particles, all at x min.
    ParticleEmitter_SetRegion(s, e, 30, 30, 0, 100, 1, 0);
    ParticleEmitter_Burst(s, e, type, 40);
    ASSERT_EQ(Emitter(s, e)->particles.size(), 40u);
    for (const Particle& p : Emitter(s, e)->particles) {
        EXPECT_EQ(p.x, 30);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 100);
    }
    // Negative numbers make at most one particle: -n one with a chance of 1 in n, so -1 always one.
    ParticleEmitter_Burst(s, e, type, -3);
    EXPECT_LE(Emitter(s, e)->particles.size(), 41u);
    const size_t before = Emitter(s, e)->particles.size();
    ParticleEmitter_Burst(s, e, type, -1);
    EXPECT_EQ(Emitter(s, e)->particles.size(), before + 1);
    size_t made = 0;
    for (int k = 0; k < 400; ++k) {
        const size_t had = Emitter(s, e)->particles.size();
        ParticleEmitter_Burst(s, e, type, -4);
        made += Emitter(s, e)->particles.size() - had;
    }
    EXPECT_GT(made, 60u);  // about 100 of 400
    EXPECT_LT(made, 140u);

    // Gravity 1 towards 270 on a particle at rest.
    ParticleType* t = ParticleType_Get(type);
    t->gravAmount = 1;
    t->gravDir = 270;
    t->lifeMin = t->lifeMax = 4;
    t->alpha1 = 1, t->alpha2 = 0.5f, t->alpha3 = 0;  // as part_type_alpha2(t, 1, 0) sets them
    ParticleSystem_ClearParticles(s);
    Particles_Create(s, 50, 50, type, 1);
    ParticleSystem_Update(s);
    const Particle& p = Emitter(s, 0)->particles[0];
    EXPECT_NEAR(p.direction, 270, 1e-3);
    EXPECT_FLOAT_EQ(p.speed, 1);
    EXPECT_NEAR(p.y, 51, 1e-4);
    EXPECT_NEAR(p.x, 50, 1e-4);
    EXPECT_FLOAT_EQ(p.alpha, 0.75f);  // age 1 of 4: half way from alpha 1 to alpha 2
    ParticleSystem_Update(s);
    EXPECT_FLOAT_EQ(Emitter(s, 0)->particles[0].alpha, 0.5f);
    ParticleSystem_Update(s);
    EXPECT_FLOAT_EQ(Emitter(s, 0)->particles[0].alpha, 0.25f);
    // A new particle shows its type's first alpha before its first step.
    t->alpha1 = 0.4f;
    Particles_Create(s, 0, 0, type, 1);
    EXPECT_FLOAT_EQ(Emitter(s, 0)->particles.back().alpha, 0.4f);
}

// Gravity that cancels a particle's own horizontal motion exactly leaves it heading straight up or
// down, by the sign of what remains of its vertical motion (here only the rounding of sin 180 and
// sin 360 degrees), at that remaining speed.
TEST_F(Particles, GravityCancellingTheHorizontalMotionPointsStraightUpOrDown) {
    struct Case {
        float direction, gravityDirection;
        float turned;
    };
    for (const Case& c : {Case{0, 180, 90}, Case{360, 180, 270}, Case{180, 0, 90}}) {
        const int32_t type = ParticleType_Create();
        ParticleType* t = ParticleType_Get(type);
        t->gravAmount = 1;
        t->gravDir = c.gravityDirection;
        t->speedMin = t->speedMax = 1;
        t->dirMin = t->dirMax = c.direction;
        const int32_t s = ParticleSystem_Create(-1, true);
        Particles_Create(s, 50, 50, type, 1);
        ParticleSystem_Update(s);
        const Particle& p = Emitter(s, 0)->particles[0];
        EXPECT_EQ(p.direction, c.turned) << c.direction << " " << c.gravityDirection;
        EXPECT_LT(p.speed, 1e-12f);
        EXPECT_GT(p.speed, 0.0f);
        EXPECT_NEAR(p.x, 50, 1e-6);
        EXPECT_NEAR(p.y, 50, 1e-6);
    }
}

// Speed, direction and size increments act once a step, before the move; speed stops at 0.
TEST_F(Particles, IncrementsTurnSlowAndGrowEveryStep) {
    const int32_t type = ParticleType_Create();
    ParticleType* t = ParticleType_Get(type);
    t->speedMin = t->speedMax = 2;
    t->speedIncr = -0.5f;
    t->dirIncr = 90;
    t->sizeIncr = 0.25f;
    const int32_t s = ParticleSystem_Create(-1, true);
    Particles_Create(s, 10, 10, type, 1);
    struct Step {
        float speed, direction, x, y, size;
    };
    // Up the screen (direction 90 is y decreasing), then left, then down, then still.
    const Step steps[] = {{1.5f, 90, 10, 8.5f, 1.25f}, {1, 180, 9, 8.5f, 1.5f}, {0.5f, 270, 9, 9, 1.75f},
                          {0, 360, 9, 9, 2}, {0, 450, 9, 9, 2.25f}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        ParticleSystem_Update(s);
        const Particle& p = Emitter(s, 0)->particles[0];
        EXPECT_FLOAT_EQ(p.speed, steps[i].speed) << i;
        EXPECT_FLOAT_EQ(p.direction, steps[i].direction) << i;
        EXPECT_NEAR(p.x, steps[i].x, 1e-4) << i;
        EXPECT_NEAR(p.y, steps[i].y, 1e-4) << i;
        EXPECT_FLOAT_EQ(p.size, steps[i].size) << i;
    }
}

TEST_F(Particles, StreamsBurstEveryUpdate) {
    const int32_t type = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t e = ParticleEmitter_Create(s);
    ParticleEmitter_SetStream(s, e, type, 3);
    ParticleSystem_Update(s);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 6);
    Emitter(s, e)->mode = 1;  // a burst emitter does not stream
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 6);
}

// A system made for a layer of the layer built-ins' target room stands in the current room at
// depth 0 when that room is another one; a layer the target room lacks makes no system.
TEST_F(Particles, ALayerOfAnotherTargetRoomPlacesTheSystemInTheCurrentRoom) {
    Room_Init();
    CRoom* here = NewRoom();
    SetRoom(here);
    RoomLayer* near = Layer_Create(&here->layers, 60, "Near");
    const int32_t index = Room_Add();
    CRoom* other = Room_Get(index);
    ASSERT_NE(other, nullptr);
    RoomLayer* far = Layer_Create(&other->layers, 40, "Far");
    g_LayerTargetRoom = index;
    const int32_t s = ParticleSystem_Create(far->id, false);
    ASSERT_GE(s, 0);
    RoomLayer* placed = LayerOfSystem(s);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->managed);
    EXPECT_EQ(placed->depth, 0);
    EXPECT_EQ(ParticleSystem_Get(s)->depth, 0);
    EXPECT_EQ(ParticleSystem_Create(near->id, true), -1);  // not a layer of the target room
    EXPECT_EQ(ParticleSystem_Stats(nullptr, nullptr), 1);
    g_LayerTargetRoom = -1;
    const int32_t onNear = ParticleSystem_Create(near->id, true);
    EXPECT_EQ(LayerOfSystem(onNear), near);
    EXPECT_EQ(ParticleSystem_Get(onNear)->depth, 60);
    EXPECT_EQ(ParticleSystem_Create(far->id, true), -1);
    ParticleSystem_DestroyAll();
    Layer_FreeRoomLayers(&other->layers);
    Room_Init();
}

// The first element after a restart of the counters has id 0: a system joining the named layer
// with it stays there alone (no managed layer is made for it as well).
TEST_F(Particles, ASystemJoiningItsLayerWithElementZeroStaysOnIt) {
    CRoom* a = NewRoom();
    CRoom* b = NewRoom();
    SetRoom(a);
    const int32_t s = ParticleSystem_Create(Layer_Create(&a->layers, 40, "Effects")->id, true);
    RoomLayer* fxB = Layer_Create(&b->layers, 5, "effects");
    Particles_RoomEnd();
    SetRoom(b);
    Layer_ResetCounters();
    Particles_RoomStart();
    EXPECT_EQ(ParticleSystem_Get(s)->elementId, 0);
    EXPECT_EQ(LayerOfSystem(s), fxB);
    int32_t layers = 0;
    for (RoomLayer* l = b->layers.head; l; l = l->next) ++layers;
    EXPECT_EQ(layers, 1);
}

TEST_F(Particles, SystemsFollowTheirLayersAcrossRooms) {
    CRoom* a = NewRoom();
    CRoom* b = NewRoom();
    SetRoom(a);
    RoomLayer* fxA = Layer_Create(&a->layers, 40, "Effects");
    RoomLayer* onlyA = Layer_Create(&a->layers, 70, "OnlyHere");
    const int32_t named = ParticleSystem_Create(fxA->id, true);
    const int32_t missing = ParticleSystem_Create(onlyA->id, true);
    const int32_t managed = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(managed, 25);
    Particles_FlushAllDepthChanges();
    const int32_t temporary = ParticleSystem_Create(fxA->id, false);
    ASSERT_EQ(LayerOfSystem(named), fxA);
    EXPECT_EQ(ParticleSystem_Get(missing)->depth, 70);

    RoomLayer* fxB = Layer_Create(&b->layers, 5, "effects");
    Particles_RoomEnd();
    EXPECT_FALSE(ParticleSystem_Exists(temporary));
    SetRoom(b);
    Particles_RoomStart();
    EXPECT_EQ(LayerOfSystem(named), fxB);
    RoomLayer* made = LayerOfSystem(missing);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->name, "OnlyHere");
    EXPECT_EQ(made->depth, 70);
    EXPECT_FALSE(made->managed);
    RoomLayer* m = LayerOfSystem(managed);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->managed);
    EXPECT_EQ(m->depth, 25);
}

TEST_F(Particles, DepthChangesMoveTheElementOnceToTheLastDepth) {
    SetRoom(NewRoom());
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t first = ParticleSystem_Get(s)->elementId;
    ParticleSystem_SetDepth(s, 10);
    ParticleSystem_SetDepth(s, -20);
    EXPECT_EQ(ParticleSystem_PendingDepths().size(), 1u);
    const int32_t before = Layer_NextElementId();
    Particles_FlushAllDepthChanges();
    EXPECT_EQ(ParticleSystem_Get(s)->elementId, before + 1);  // one new element
    EXPECT_NE(ParticleSystem_Get(s)->elementId, first);
    EXPECT_EQ(LayerOfSystem(s)->depth, -20);
    EXPECT_EQ(ParticleSystem_GetLayer(s), LayerOfSystem(s)->id);
    // Moved to a layer of the room: the system is drawn on it, at its depth.
    RoomLayer* sparks = Layer_Create(Layer_CurrentState(), 35, "Sparks");
    ParticleSystem_MoveToLayer(s, sparks->id);
    EXPECT_EQ(LayerOfSystem(s), sparks);
    EXPECT_EQ(ParticleSystem_GetLayer(s), sparks->id);
    EXPECT_EQ(ParticleSystem_Get(s)->depth, 35);
    ParticleSystem_SetDepth(s, -20);
    Particles_FlushAllDepthChanges();
    // A layer missing when moving: the system keeps to a managed layer at its depth.
    ParticleSystem_MoveToLayer(s, 424242);
    ASSERT_NE(LayerOfSystem(s), nullptr);
    EXPECT_TRUE(LayerOfSystem(s)->managed);
    EXPECT_EQ(LayerOfSystem(s)->depth, -20);
    // Destroying the system takes its element and the emptied managed layer with it.
    const int32_t layerId = LayerOfSystem(s)->id;
    ParticleSystem_Destroy(s);
    EXPECT_EQ(Layer_FindById(Layer_CurrentState(), layerId), nullptr);
}

// The flush destroys the queued systems before it applies depth changes: a queued system whose
// depth changed meanwhile is gone, not moved.
TEST_F(Particles, FlushDestroysQueuedSystemsBeforeMovingDepths) {
    SetRoom(NewRoom());
    const int32_t queued = ParticleSystem_Create(-1, true), kept = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(queued, 10);
    ParticleSystem_SetDepth(kept, 10);
    ParticleSystem_QueueDestroy(queued);
    EXPECT_TRUE(ParticleSystem_Exists(queued));
    const int32_t before = Layer_NextElementId();
    Particles_FlushPending();
    EXPECT_FALSE(ParticleSystem_Exists(queued));
    ASSERT_TRUE(ParticleSystem_Exists(kept));
    EXPECT_EQ(LayerOfSystem(kept)->depth, 10);
    // The layer at depth 10 and the kept system's element are all that was made.
    EXPECT_EQ(ParticleSystem_Get(kept)->elementId, before + 1);
    EXPECT_EQ(Layer_NextElementId(), before + 2);
    EXPECT_TRUE(ParticleSystem_DestroyQueue().empty());
    EXPECT_TRUE(ParticleSystem_PendingDepths().empty());
}

// At 30 frames per second (a factor of 1) every burst makes its number of particles, each with a
// life in its type's range and the built-in shape its kind draws with: kind 0's second particle
// lives as long as the first type's longest; the weather kinds take theirs from the room's height
// (480 here).
TEST_F(Particles, EveryBurstMakesItsParticlesWithTheirLives) {
    SetRoom(NewRoom());
    const CFrameTimer savedTimer = g_FrameTimer;
    g_FrameTimer.SetFPS(30);
    struct Case {
        int32_t kind, size, count, lifeMin, lifeMax, lastLife;  // lastLife: the last particle's, or -1
        float alpha;                                             // the first particle's as made
        int32_t shape;                                           // the first particle's type's
    };
    const Case cases[] = {
        {0, 0, 21, 10, 15, 15, 0.6f, 10},   {0, 1, 21, 12, 17, 17, 0.6f, 10},   {0, 2, 21, 15, 20, 20, 0.6f, 10},
        {1, 0, 1, 10, 12, -1, 1, 6},        {1, 1, 1, 13, 15, -1, 1, 6},        {1, 2, 1, 18, 20, -1, 1, 6},
        {2, 1, 1, 13, 15, -1, 1, 6},        {3, 0, 75, 15, 25, -1, 1, 8},       {3, 1, 150, 20, 30, -1, 1, 8},
        {3, 2, 250, 30, 40, -1, 1, 8},      {4, 0, 6, 25, 25, -1, 0.4f, 10},    {4, 2, 16, 50, 50, -1, 0.4f, 10},
        {5, 1, 11, 30, 30, -1, 0.4f, 10},   {6, 0, 1, 20, 20, -1, 1, 4},        {7, 1, 1, 25, 25, -1, 1, 9},
        {8, 2, 1, 30, 30, -1, 1, 8},        {9, 1, 1, 100, 100, -1, 0, 10},     {10, 2, 9, 96, 96, -1, 0.4f, 3},
        {11, 1, 3, 240, 240, -1, 0.6f, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.size);
        EffectBurst_Create(false, c.kind, 100, 100, c.size, 0xFF);
        const ParticleSystem* below = ParticleSystem_Get(EffectBursts_System(false));
        ASSERT_NE(below, nullptr);
        ASSERT_FALSE(below->emitters.empty());
        const std::vector<Particle>& made = below->emitters[0]->particles;
        ASSERT_EQ(made.size(), static_cast<size_t>(c.count));
        EXPECT_FLOAT_EQ(made[0].alpha, c.alpha);
        ASSERT_NE(ParticleType_Get(made[0].type), nullptr);
        EXPECT_EQ(ParticleType_Get(made[0].type)->shape, c.shape);
        for (size_t i = 0; i < made.size(); ++i) {
            const int32_t want = c.lastLife >= 0 && i + 1 == made.size() ? c.lastLife : -1;
            if (want >= 0) {
                EXPECT_EQ(made[i].lifetime, want);
            } else {
                EXPECT_GE(made[i].lifetime, c.lifeMin) << i;
                EXPECT_LE(made[i].lifetime, c.lifeMax) << i;
            }
        }
        EffectBursts_Clear();
    }
    g_FrameTimer = savedTimer;
}

// Systems live on layers only in games whose data has the newer header: older ones get none.
TEST_F(Particles, OlderGamesMakeNoSystems) {
    SetRoom(NewRoom());
    g_NewFormatGame = false;
    EXPECT_EQ(ParticleSystem_Create(-1, true), -1);
    EXPECT_EQ(ParticleSystem_Create(-1, false), -1);
    EXPECT_FALSE(ParticleSystem_Exists(0));
}

TEST_F(Particles, EffectBurstsScaleByTheFrameRates) {
    const CFrameTimer savedTimer = g_FrameTimer;
    const MeasuredFrameRates savedRates = g_MeasuredFrameRates;
    struct Case {
        double speed, measured, factor;
    };
    for (const Case& c : {Case{60, 60, 0.5}, Case{60, 40, 30.0 / 40.0}, Case{30, 60, 1}, Case{60, 20, 1}}) {
        g_FrameTimer.SetFPS(c.speed);
        g_MeasuredFrameRates.fps = c.measured;
        EXPECT_DOUBLE_EQ(EffectBurst_SpeedFactor(), c.factor) << c.speed << " " << c.measured;
    }
    SetRoom(NewRoom());
    g_FrameTimer.SetFPS(60);
    g_MeasuredFrameRates.fps = 60;
    EffectBurst_Create(true, 12, 0, 0, 1, 0);
    EXPECT_TRUE(ParticleSystem_Exists(EffectBursts_System(true)));
    EXPECT_TRUE(ParticleSystem_Exists(EffectBursts_System(false)));
    EXPECT_EQ(ParticleType_Stats(nullptr, nullptr), 35);
    EXPECT_EQ(ParticleSystem_CountParticles(EffectBursts_System(true)), 0);

    EffectBurst_Create(false, 3, 100, 100, 2, 0xFF);
    const int32_t below = EffectBursts_System(false);
    EXPECT_EQ(ParticleSystem_CountParticles(below), 250);
    const ParticleType* t = ParticleType_Get(EffectBursts_Type(6 + 2 * 3 + 1));
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->speedMin, 0.25f);
    EXPECT_FLOAT_EQ(t->speedMax, 4.0f);
    EXPECT_EQ(t->lifeMin, 60);
    EXPECT_EQ(t->lifeMax, 80);
    EffectBursts_Clear();
    EXPECT_EQ(ParticleSystem_CountParticles(below), 0);
    g_FrameTimer = savedTimer;
    g_MeasuredFrameRates = savedRates;
}

}  // namespace

namespace bursts {

std::string Fields(const ParticleType& t) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "shape %d size %g..%g%+g~%g scale %g,%g life %d..%d speed %g..%g%+g~%g dir %g..%g%+g~%g"
                  " grav %g@%g ang %g..%g%+g~%g%s alpha %g,%g,%g",
                  t.shape, t.sizeMin, t.sizeMax, t.sizeIncr, t.sizeWiggle, t.xscale, t.yscale, t.lifeMin, t.lifeMax,
                  t.speedMin, t.speedMax, t.speedIncr, t.speedWiggle, t.dirMin, t.dirMax, t.dirIncr, t.dirWiggle,
                  t.gravAmount, t.gravDir, t.angMin, t.angMax, t.angIncr, t.angWiggle, t.angRelative ? " rel" : "",
                  t.alpha1, t.alpha2, t.alpha3);
    return text;
}

// Every setting a burst may write, set to a value no burst writes: what a burst leaves shows.
void Dirty(ParticleType* t) {
    t->shape = 99;
    t->sizeMin = t->sizeMax = t->sizeIncr = t->sizeWiggle = 9;
    t->xscale = t->yscale = 9;
    t->lifeMin = t->lifeMax = 999;
    t->speedMin = t->speedMax = t->speedIncr = t->speedWiggle = 9;
    t->dirMin = t->dirMax = t->dirIncr = t->dirWiggle = 9;
    t->gravAmount = t->gravDir = 9;
    t->angMin = t->angMax = t->angIncr = t->angWiggle = 9;
    t->angRelative = true;
    t->alpha1 = t->alpha2 = t->alpha3 = 0.125f;
}

std::string Where(const Particle& p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.1f,%.1f #%06x life %d)", p.x, p.y, p.colour, p.lifetime);
    return text;
}

}  // namespace bursts

// Every kind of burst at every size: how many particles it makes, where and of which colour, and
// the settings it gives the types it uses (at 60 steps a second, measured alike: factor 0.5);
// each type's settings are spoilt first, so that those a burst leaves alone show as 9.
TEST_F(Particles, EveryBurstKindAndSizeSetsItsTypesAndParticles) {
    const CFrameTimer savedTimer = g_FrameTimer;
    const MeasuredFrameRates savedRates = g_MeasuredFrameRates;
    g_FrameTimer.SetFPS(60);
    g_MeasuredFrameRates.fps = 60;
    CRoom* room = NewRoom();
    room->width = 200;
    room->height = 100;
    SetRoom(room);
    EXPECT_EQ(EffectBursts_Type(0), -1);  // none made yet
    EffectBursts_Init();
    EXPECT_EQ(ParticleSystem_Get(EffectBursts_System(false))->depth, 50);
    EXPECT_EQ(ParticleSystem_Get(EffectBursts_System(true))->depth, -15000);
    EXPECT_GE(EffectBursts_Type(34), 0);
    EXPECT_EQ(EffectBursts_Type(35), -1);
    EXPECT_EQ(EffectBursts_Type(-1), -1);
    std::vector<std::string> shown;
    for (int32_t kind = 0; kind <= 12; ++kind)
        for (int32_t size = 0; size <= 3; ++size) {
            EffectBursts_Init();
            EffectBursts_Clear();
            for (int32_t k = 0; k < 35; ++k) bursts::Dirty(ParticleType_Get(EffectBursts_Type(k)));
            Random_SetSeed(777);
            EffectBurst_Create(kind % 2 == 0, kind, 40, 30, size, 0x102030);
            const ParticleSystem* s = ParticleSystem_Get(EffectBursts_System(kind % 2 == 0));
            std::string line = "kind " + std::to_string(kind) + " size " + std::to_string(size) + ":";
            int32_t count = 0;
            for (const ParticleEmitter* e : s->emitters)
                if (e && !e->particles.empty()) {
                    count += static_cast<int32_t>(e->particles.size());
                    line += " " + bursts::Where(e->particles.front()) + ".." + bursts::Where(e->particles.back());
                    std::vector<int32_t> types;
                    for (const Particle& p : e->particles)
                        if (std::find(types.begin(), types.end(), p.type) == types.end()) types.push_back(p.type);
                    for (int32_t type : types) line += " [" + bursts::Fields(*ParticleType_Get(type)) + "]";
                }
            line += " count " + std::to_string(count);
            EXPECT_EQ(ParticleSystem_CountParticles(EffectBursts_System(kind % 2 != 0)), 0) << line;
            if (size == 3) {  // any size but 0 and 2 is the medium one
                std::string medium = line;
                medium.replace(medium.find(" size 3:"), 8, " size 1:");
                EXPECT_EQ(medium, shown[shown.size() - 2]) << line;
                continue;
            }
            shown.push_back(line);
        }
    const std::vector<std::string> expected = {
        "kind 0 size 0: (40.0,30.0 #102030 life 25)..(40.0,30.0 #000000 life 30) [shape 10 size 0.1..0.1+0.025~0 scale 9,9 life 20..30 speed 1..1-0.05~9 dir 0..360+9~9 grav 9@9 ang 0..360+0~0 alpha 0.6,0.3,0] [shape 10 size 0.1..0.1+0.05~0 scale 9,9 life 30..30 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 0..360+0~0 alpha 0.8,0.4,0] count 21",
        "kind 0 size 1: (40.0,30.0 #102030 life 29)..(40.0,30.0 #000000 life 34) [shape 10 size 0.3..0.3+0.05~0 scale 9,9 life 24..34 speed 2..2-0.09~9 dir 0..360+9~9 grav 9@9 ang 0..360+0~0 alpha 0.6,0.3,0] [shape 10 size 0.3..0.3+0.1~0 scale 9,9 life 34..34 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 0..360+0~0 alpha 0.8,0.4,0] count 21",
        "kind 0 size 2: (40.0,30.0 #102030 life 35)..(40.0,30.0 #000000 life 40) [shape 10 size 0.4..0.4+0.1~0 scale 9,9 life 30..40 speed 3.5..3.5-0.1~9 dir 0..360+9~9 grav 9@9 ang 0..360+0~0 alpha 0.6,0.3,0] [shape 10 size 0.4..0.4+0.2~0 scale 9,9 life 40..40 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 0..360+0~0 alpha 0.8,0.4,0] count 21",
        "kind 1 size 0: (40.0,30.0 #102030 life 22)..(40.0,30.0 #102030 life 22) [shape 6 size 0..0+0.075~0 scale 9,9 life 20..24 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 9..9+9~9 rel alpha 1,0.5,0] count 1",
        "kind 1 size 1: (40.0,30.0 #102030 life 28)..(40.0,30.0 #102030 life 28) [shape 6 size 0..0+0.125~0 scale 9,9 life 26..30 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 9..9+9~9 rel alpha 1,0.5,0] count 1",
        "kind 1 size 2: (40.0,30.0 #102030 life 38)..(40.0,30.0 #102030 life 38) [shape 6 size 0..0+0.2~0 scale 9,9 life 36..40 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 9..9+9~9 rel alpha 1,0.5,0] count 1",
        "kind 2 size 0: (40.0,30.0 #102030 life 22)..(40.0,30.0 #102030 life 22) [shape 6 size 0..0+0.1~0 scale 1,0.5 life 20..24 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 9..9+9~9 rel alpha 1,0.5,0] count 1",
        "kind 2 size 1: (40.0,30.0 #102030 life 28)..(40.0,30.0 #102030 life 28) [shape 6 size 0..0+0.175~0 scale 1,0.5 life 26..30 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 9..9+9~9 rel alpha 1,0.5,0] count 1",
        "kind 2 size 2: (40.0,30.0 #102030 life 38)..(40.0,30.0 #102030 life 38) [shape 6 size 0..0+0.3~0 scale 1,0.5 life 36..40 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 9..9+9~9 rel alpha 1,0.5,0] count 1",
        "kind 3 size 0: (40.0,30.0 #102030 life 40)..(40.0,30.0 #102030 life 33) [shape 8 size 0.1..0.2+0~0 scale 9,9 life 30..50 speed 0.25..1.5+0~9 dir 0..360+9~9 grav 0.05@270 ang 9..9+9~9 rel alpha 1,0.7,0.4] count 75",
        "kind 3 size 1: (40.0,30.0 #102030 life 50)..(40.0,30.0 #102030 life 52) [shape 8 size 0.1..0.2+0~0 scale 9,9 life 40..60 speed 0.25..3+0~9 dir 0..360+9~9 grav 0.075@270 ang 9..9+9~9 rel alpha 1,0.7,0.4] count 150",
        "kind 3 size 2: (40.0,30.0 #102030 life 70)..(40.0,30.0 #102030 life 60) [shape 8 size 0.1..0.2+0~0 scale 9,9 life 60..80 speed 0.25..4+0~9 dir 0..360+9~9 grav 0.085@270 ang 9..9+9~9 rel alpha 1,0.7,0.4] count 250",
        "kind 4 size 0: (41.0,27.0 #102030 life 50)..(43.0,33.0 #102030 life 50) [shape 10 size 0.2..0.4-0.005~0 scale 9,9 life 50..50 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 9..9+9~9 rel alpha 0.4,0.2,0] count 6",
        "kind 4 size 1: (41.0,17.0 #102030 life 60)..(45.0,34.0 #102030 life 60) [shape 10 size 0.4..0.7-0.005~0 scale 9,9 life 60..60 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 9..9+9~9 rel alpha 0.4,0.2,0] count 11",
        "kind 4 size 2: (26.0,2.0 #102030 life 100)..(19.0,31.0 #102030 life 100) [shape 10 size 0.4..1-0.005~0 scale 9,9 life 100..100 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 9..9+9~9 rel alpha 0.4,0.2,0] count 16",
        "kind 5 size 0: (41.0,27.0 #102030 life 50)..(35.0,30.0 #102030 life 50) [shape 10 size 0.2..0.4-0.005~0 scale 9,9 life 50..50 speed 1.5..2+9~9 dir 90..90+9~9 grav 9@9 ang 9..9+9~9 rel alpha 0.4,0.2,0] count 6",
        "kind 5 size 1: (41.0,17.0 #102030 life 60)..(26.0,17.0 #102030 life 60) [shape 10 size 0.4..0.7-0.005~0 scale 9,9 life 60..60 speed 2.5..3+9~9 dir 90..90+9~9 grav 9@9 ang 9..9+9~9 rel alpha 0.4,0.2,0] count 11",
        "kind 5 size 2: (26.0,2.0 #102030 life 100)..(47.0,45.0 #102030 life 100) [shape 10 size 0.4..1-0.005~0 scale 9,9 life 100..100 speed 3..3.5+9~9 dir 90..90+9~9 grav 9@9 ang 9..9+9~9 rel alpha 0.4,0.2,0] count 16",
        "kind 6 size 0: (40.0,30.0 #102030 life 40)..(40.0,30.0 #102030 life 40) [shape 4 size 0.4..0.3-0.01~0 scale 9,9 life 40..40 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 0..360+0~0 alpha 0.125,0.125,0.125] count 1",
        "kind 6 size 1: (40.0,30.0 #102030 life 50)..(40.0,30.0 #102030 life 50) [shape 4 size 0.75..0.75-0.015~0 scale 9,9 life 50..50 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 0..360+0~0 alpha 0.125,0.125,0.125] count 1",
        "kind 6 size 2: (40.0,30.0 #102030 life 60)..(40.0,30.0 #102030 life 60) [shape 4 size 1.2..1.2-0.02~0 scale 9,9 life 60..60 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 0..360+0~0 alpha 0.125,0.125,0.125] count 1",
        "kind 7 size 0: (40.0,30.0 #102030 life 40)..(40.0,30.0 #102030 life 40) [shape 9 size 0.4..0.4-0.01~0 scale 9,9 life 40..40 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 0..360+0~0 alpha 0.125,0.125,0.125] count 1",
        "kind 7 size 1: (40.0,30.0 #102030 life 50)..(40.0,30.0 #102030 life 50) [shape 9 size 0.75..0.75-0.015~0 scale 9,9 life 50..50 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 0..360+0~0 alpha 0.125,0.125,0.125] count 1",
        "kind 7 size 2: (40.0,30.0 #102030 life 60)..(40.0,30.0 #102030 life 60) [shape 9 size 1.2..1.2-0.02~0 scale 9,9 life 60..60 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 0..360+0~0 alpha 0.125,0.125,0.125] count 1",
        "kind 8 size 0: (40.0,30.0 #102030 life 40)..(40.0,30.0 #102030 life 40) [shape 8 size 0.4..0.4-0.01~0 scale 9,9 life 40..40 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 0..360+0~0 alpha 0.125,0.125,0.125] count 1",
        "kind 8 size 1: (40.0,30.0 #102030 life 50)..(40.0,30.0 #102030 life 50) [shape 8 size 0.75..0.75-0.015~0 scale 9,9 life 50..50 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 0..360+0~0 alpha 0.125,0.125,0.125] count 1",
        "kind 8 size 2: (40.0,30.0 #102030 life 60)..(40.0,30.0 #102030 life 60) [shape 8 size 1.2..1.2-0.02~0 scale 9,9 life 60..60 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 0..360+0~0 alpha 0.125,0.125,0.125] count 1",
        "kind 9 size 0: (40.0,30.0 #102030 life 200)..(40.0,30.0 #102030 life 200) [shape 10 size 2..2+0~0 scale 1,0.5 life 200..200 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 9..9+9~9 rel alpha 0,0.3,0] count 1",
        "kind 9 size 1: (40.0,30.0 #102030 life 200)..(40.0,30.0 #102030 life 200) [shape 10 size 4..4+0~0 scale 1,0.5 life 200..200 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 9..9+9~9 rel alpha 0,0.3,0] count 1",
        "kind 9 size 2: (40.0,30.0 #102030 life 200)..(40.0,30.0 #102030 life 200) [shape 10 size 8..8+0~0 scale 1,0.5 life 200..200 speed 9..9+9~9 dir 9..9+9~9 grav 9@9 ang 9..9+9~9 rel alpha 0,0.3,0] count 1",
        "kind 10 size 0: (160.1,-10.3 #102030 life 40)..(132.6,-15.9 #102030 life 40) [shape 3 size 0.2..0.3+0~0 scale 9,9 life 40..40 speed 3.5..3.5+9~9 dir 260..260+9~9 grav 9@9 ang 0..0+9~9 rel alpha 0.4,0.4,0.4] count 2",
        "kind 10 size 1: (160.1,-10.3 #102030 life 40)..(4.1,-24.5 #102030 life 40) [shape 3 size 0.2..0.3+0~0 scale 9,9 life 40..40 speed 3.5..3.5+9~9 dir 260..260+9~9 grav 9@9 ang 0..0+9~9 rel alpha 0.4,0.4,0.4] count 5",
        "kind 10 size 2: (160.1,-10.3 #102030 life 40)..(162.9,-24.9 #102030 life 40) [shape 3 size 0.2..0.3+0~0 scale 9,9 life 40..40 speed 3.5..3.5+9~9 dir 260..260+9~9 grav 9@9 ang 0..0+9~9 rel alpha 0.4,0.4,0.4] count 9",
        "kind 11 size 0: (100.1,-10.3 #102030 life 100)..(100.1,-10.3 #102030 life 100) [shape 13 size 0.1..0.25+0~0 scale 9,9 life 100..100 speed 1.25..1.5+9~9 dir 240..300+9~20 grav 9@9 ang 0..360+0~0 alpha 0.6,0.6,0.6] count 1",
        "kind 11 size 1: (100.1,-10.3 #102030 life 100)..(7.9,-19.5 #102030 life 100) [shape 13 size 0.1..0.25+0~0 scale 9,9 life 100..100 speed 1.25..1.5+9~9 dir 240..300+9~20 grav 9@9 ang 0..360+0~0 alpha 0.6,0.6,0.6] count 3",
        "kind 11 size 2: (100.1,-10.3 #102030 life 100)..(52.3,-18.3 #102030 life 100) [shape 13 size 0.1..0.25+0~0 scale 9,9 life 100..100 speed 1.25..1.5+9~9 dir 240..300+9~20 grav 9@9 ang 0..360+0~0 alpha 0.6,0.6,0.6] count 7",
        "kind 12 size 0: count 0",
        "kind 12 size 1: count 0",
        "kind 12 size 2: count 0",
    };
    EXPECT_EQ(shown, expected);
    // The two kinds that cover the room make nothing without one.
    SetRoom(nullptr);
    for (int32_t kind : {10, 11}) {
        EffectBurst_Create(false, kind, 40, 30, 1, 0);
        EXPECT_EQ(ParticleSystem_CountParticles(EffectBursts_System(false)), 0) << kind;
    }
    // A game of the older format takes the room's speed for the game's: no room, no scaling.
    g_NewFormatGame = false;
    g_MeasuredFrameRates.fps = 40;
    EXPECT_DOUBLE_EQ(EffectBurst_SpeedFactor(), 1.0);
    room->speed = 60;
    SetRoom(room);
    EXPECT_DOUBLE_EQ(EffectBurst_SpeedFactor(), 30.0 / 40.0);
    room->speed = 30;
    EXPECT_DOUBLE_EQ(EffectBurst_SpeedFactor(), 1.0);
    g_FrameTimer = savedTimer;
    g_MeasuredFrameRates = savedRates;
}
