// The particle system's step on its own: what each behaviour flag does to touching particles,
// the bonds of spring and elastic groups, rigid groups and zombies, in a Box2D world without
// bodies (gravity 0 unless a case says otherwise; particle diameter 1 m).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "physics/particle_system.h"

using namespace physics;

namespace {

constexpr float kDt = 1.0f / 60.0f;

struct ParticleStep : ::testing::Test {
    b2World world{b2Vec2(0, 0)};
    ParticleSystem s;
    ParticleStep() { s.radius = 0.5f; }
    void Steps(int n) {
        for (int k = 0; k < n; ++k) s.Step(&world, kDt);
    }
    float Distance(int32_t a, int32_t b) const {
        return b2Distance(s.position[static_cast<size_t>(a)], s.position[static_cast<size_t>(b)]);
    }
    // A group of the definition's flags: a 3 x 3 box of particles one diameter apart.
    int32_t Box(uint32_t flags, uint32_t groupFlags = 0, b2Vec2 at = b2Vec2(0, 0)) {
        s.def = ParticleGroupDef{};
        s.def.flags = flags;
        s.def.groupFlags = groupFlags;
        s.def.position = at;
        s.def.shape = ParticleGroupDef::BOX;
        s.def.half = {1, 1};
        return s.CreateGroup();
    }
};

// Two particles 0.9 diameters apart for one step: how far apart they end and whether the first
// moved.
TEST_F(ParticleStep, TouchingPairsByFlags) {
    struct Case {
        const char* name;
        uint32_t a, b;
        int apart;  // +1 pushed apart, 0 kept, -1 drawn together
        bool firstMoves;
    };
    const Case cases[] = {
        {"water", PARTICLE_WATER, PARTICLE_WATER, +1, true},
        {"powder (too far for its repulsion)", PARTICLE_POWDER, PARTICLE_POWDER, 0, false},
        {"tensile", PARTICLE_TENSILE, PARTICLE_TENSILE, -1, true},
        {"wall and water", PARTICLE_WALL, PARTICLE_WATER, +1, false},
        {"two walls", PARTICLE_WALL, PARTICLE_WALL, 0, false},
    };
    for (const Case& c : cases) {
        ParticleSystem fresh;
        fresh.radius = 0.5f;
        fresh.Add(c.a, {0, 0}, {0, 0}, 0, 0, -1);
        fresh.Add(c.b, {0.9f, 0}, {0, 0}, 0, 0, -1);
        fresh.Step(&world, kDt);
        const float change = fresh.position[1].x - fresh.position[0].x - 0.9f;
        const int apart = change > 1e-6f ? 1 : change < -1e-6f ? -1 : 0;
        EXPECT_EQ(apart, c.apart) << c.name;
        EXPECT_EQ(fresh.position[0].x != 0.0f, c.firstMoves) << c.name;
    }
    // Closer than three quarters of a diameter, powder repels.
    s.Add(PARTICLE_POWDER, {0, 0}, {0, 0}, 0, 0, -1);
    s.Add(PARTICLE_POWDER, {0.5f, 0}, {0, 0}, 0, 0, -1);
    Steps(1);
    EXPECT_GT(Distance(0, 1), 0.5f);
}

// The push of a pair 0.9 diameters apart (a tenth deep in each other) for one step: a quarter of
// half the depth a step, w d / (8 dt) = 0.75 m/s, taken by each particle of the pair; powder
// brings no push of its own, so its pair is pushed half as hard; a wall takes none and its
// partner all of it.
TEST_F(ParticleStep, ThePushIsSharedByThePair) {
    struct Case {
        const char* name;
        uint32_t a, b;
        float va, vb;  // along the line from the first to the second
    };
    const Case cases[] = {
        {"water", PARTICLE_WATER, PARTICLE_WATER, -0.75f, 0.75f},
        {"powder and water", PARTICLE_POWDER, PARTICLE_WATER, -0.375f, 0.375f},
        {"wall and water", PARTICLE_WALL, PARTICLE_WATER, 0, 1.5f},
        {"water and wall", PARTICLE_WATER, PARTICLE_WALL, -1.5f, 0},
    };
    for (const Case& c : cases) {
        ParticleSystem fresh;
        fresh.radius = 0.5f;
        fresh.damping = 0;
        fresh.Add(c.a, {0, 0}, {0, 0}, 0, 0, -1);
        fresh.Add(c.b, {0.9f, 0}, {0, 0}, 0, 0, -1);
        fresh.Step(&world, kDt);
        EXPECT_NEAR(fresh.velocity[0].x, c.va, 1e-4f) << c.name;
        EXPECT_NEAR(fresh.velocity[1].x, c.vb, 1e-4f) << c.name;
        EXPECT_EQ(fresh.velocity[0].y, 0) << c.name;
    }
}

// A lone tensile pair w deep in each other is drawn together beyond the push water feels: by the
// pressure of its sparse neighbourhood, 0.2 of the critical speed 2 r / dt times (2 - 2 w), eased
// by its surface normals pointing apart, 0.2 of it times 2 (1 - w) w, the whole weighted by w.
TEST_F(ParticleStep, TensionDrawsALonePairTogether) {
    const float critical = 2 * 0.5f / kDt;
    for (float w : {0.1f, 0.4f}) {
        float va[2];
        int k = 0;
        for (uint32_t flags : {PARTICLE_WATER, PARTICLE_TENSILE}) {
            ParticleSystem fresh;
            fresh.radius = 0.5f;
            fresh.damping = 0;
            fresh.Add(flags, {0, 0}, {0, 0}, 0, 0, -1);
            fresh.Add(flags, {1 - w, 0}, {0, 0}, 0, 0, -1);
            fresh.Step(&world, kDt);
            EXPECT_NEAR(fresh.velocity[0].x, -fresh.velocity[1].x, 1e-5f) << w;
            va[k++] = fresh.velocity[0].x;
        }
        const float pull = w * 0.2f * critical * ((2 - 2 * w) - 2 * (1 - w) * w);
        EXPECT_NEAR(va[1] - va[0], pull, 1e-4f) << w;
    }
}

// Viscous neighbours lose part of their difference in velocity, across the normal too; water
// keeps it (its push acts along the normal only).
TEST_F(ParticleStep, ViscousNeighboursShareVelocity) {
    for (uint32_t flags : {PARTICLE_WATER, PARTICLE_VISCOUS}) {
        ParticleSystem fresh;
        fresh.radius = 0.5f;
        fresh.damping = 0;
        fresh.Add(flags, {0, 0}, {0, 1}, 0, 0, -1);
        fresh.Add(flags, {0.9f, 0}, {0, -1}, 0, 0, -1);
        fresh.Step(&world, kDt);
        const float relative = fresh.velocity[0].y - fresh.velocity[1].y;
        if (flags == PARTICLE_VISCOUS) EXPECT_NEAR(relative, 2 - 2 * 0.25f * 0.1f, 1e-4f);
        else EXPECT_FLOAT_EQ(relative, 2);
    }
}

// Touching mixing particles trade half their difference per channel; a particle without the
// flag keeps its colour.
TEST_F(ParticleStep, ColourMixing) {
    const uint32_t red = 0xFF0000FFu, blue = 0xFFFF0000u;
    s.Add(PARTICLE_COLOUR_MIXING, {0, 0}, {0, 0}, red, 0, -1);
    s.Add(PARTICLE_COLOUR_MIXING, {0.9f, 0}, {0, 0}, blue, 0, -1);
    s.Add(PARTICLE_WATER, {10, 0}, {0, 0}, red, 0, -1);
    s.Add(PARTICLE_COLOUR_MIXING, {10.9f, 0}, {0, 0}, blue, 0, -1);
    Steps(1);
    EXPECT_EQ(s.colour[0], 0xFF7F007Fu);
    EXPECT_EQ(s.colour[1], 0xFF800080u);
    EXPECT_EQ(s.colour[2], red);
    EXPECT_EQ(s.colour[3], blue);
}

// A corner pulled half a diameter out along both axes: spring and elastic groups draw it back
// to its neighbour, water leaves it where it is.
TEST_F(ParticleStep, SpringAndElasticGroupsKeepTheirShape) {
    struct Case {
        uint32_t flags;
        size_t pairs, triads;
        bool restored;
    };
    const Case cases[] = {{PARTICLE_SPRING, 12, 0, true}, {PARTICLE_ELASTIC, 0, 8, true}, {PARTICLE_WATER, 0, 0, false}};
    for (const Case& c : cases) {
        ParticleSystem fresh;
        fresh.radius = 0.5f;
        fresh.def.flags = c.flags;
        fresh.def.shape = ParticleGroupDef::BOX;
        fresh.def.half = {1, 1};
        fresh.CreateGroup();
        ASSERT_EQ(fresh.Count(), 9);
        EXPECT_EQ(fresh.pairs().size(), c.pairs);
        EXPECT_EQ(fresh.triads().size(), c.triads);
        fresh.position[0] += b2Vec2(-0.5f, -0.5f);  // particle 0 is the corner at (-1, -1); 1 is its right neighbour
        for (int k = 0; k < 180; ++k) fresh.Step(&world, kDt);
        const float d = b2Distance(fresh.position[0], fresh.position[1]);
        if (c.restored) EXPECT_NEAR(d, 1.0f, 0.05f) << c.flags;
        else EXPECT_NEAR(d, std::sqrt(1.5f * 1.5f + 0.5f * 0.5f), 1e-4f) << c.flags;
    }
}

// A group fills the grid points of the diameter (1 m) inside its shape, edges included, placed
// by the definition's turn and place; a polygon without area fills nothing but still takes its
// slot; the maximum count stops the filling.
TEST_F(ParticleStep, GroupsFillTheGridInsideTheirShape) {
    struct Case {
        const char* name;
        decltype(ParticleGroupDef{}.shape) shape;
        float radius;
        b2Vec2 half;
        std::vector<b2Vec2> points;
        int32_t maxCount;
        std::vector<b2Vec2> made;  // at angle 90 degrees about (10, 20)
    };
    using D = ParticleGroupDef;
    const Case cases[] = {
        {"circle of 1", D::CIRCLE, 1, {}, {}, 0, {{11, 20}, {10, 19}, {10, 20}, {10, 21}, {9, 20}}},
        {"box of 1 x 0", D::BOX, 0, {1, 0}, {}, 0, {{10, 19}, {10, 20}, {10, 21}}},
        {"box of 1.5 x 0.5", D::BOX, 0, {1.5f, 0.5f}, {}, 0, {{10, 19}, {10, 20}, {10, 21}}},
        {"triangle", D::POLYGON, 0, {}, {{-0.1f, -0.1f}, {1.3f, -0.1f}, {-0.1f, 1.3f}}, 0, {{10, 20}, {10, 21}, {9, 20}}},
        {"a line", D::POLYGON, 0, {}, {{0, 0}, {1, 1}, {2, 2}}, 0, {}},
        {"box of 1 x 1 at most 4", D::BOX, 0, {1, 1}, {}, 4, {{11, 19}, {11, 20}, {11, 21}, {10, 19}}},
    };
    for (const Case& c : cases) {
        ParticleSystem fresh;
        fresh.radius = 0.5f;
        fresh.maxCount = c.maxCount;
        fresh.def.shape = c.shape;
        fresh.def.radius = c.radius;
        fresh.def.half = c.half;
        fresh.def.points = c.points;
        fresh.def.position = {10, 20};
        fresh.def.angle = b2_pi / 2;
        EXPECT_EQ(fresh.CreateGroup(), 0) << c.name;
        std::vector<std::pair<float, float>> made, expected;
        for (const b2Vec2& p : fresh.position) made.push_back({std::round(p.x * 1000) / 1000, std::round(p.y * 1000) / 1000});
        for (const b2Vec2& p : c.made) expected.push_back({p.x, p.y});
        std::sort(made.begin(), made.end());
        std::sort(expected.begin(), expected.end());
        if (c.maxCount == 0) EXPECT_EQ(made, expected) << c.name;
        else EXPECT_EQ(made.size(), expected.size()) << c.name;
        for (int32_t g : fresh.group) EXPECT_EQ(g, 0) << c.name;
    }
}

// Bonds follow their particles when others die, and go with the dead; joining two spring
// groups bonds the particles where they touch.
TEST_F(ParticleStep, BondsFollowDeathsAndJoins) {
    const int32_t g = Box(PARTICLE_SPRING);
    s.dead[4] = 1;  // the middle particle: four of the twelve pairs are its
    Steps(1);
    ASSERT_EQ(s.Count(), 8);
    EXPECT_EQ(s.pairs().size(), 8u);
    for (const ParticleSystem::Pair& p : s.pairs()) {
        EXPECT_LT(p.a, 8);
        EXPECT_LT(p.b, 8);
        EXPECT_NEAR(Distance(p.a, p.b), p.distance, 1e-3f);
    }
    const int32_t other = Box(PARTICLE_SPRING, 0, {3, 0});  // its left column touches g's right one
    s.JoinGroups(g, other);
    EXPECT_EQ(s.pairs().size(), 8u + 12u + 3u);
    EXPECT_EQ(s.GroupAt(other), nullptr);
    int32_t first = 0, end = 0;
    ASSERT_TRUE(s.Range(g, &first, &end));
    EXPECT_EQ(end - first, 17);
}

// Three spring pairs in a row (grid points (0, 0) and (1, 0) of a thin polygon, placed 2 m
// apart, of strengths 2, 1 and 0.5): joining the third into the first bonds the touching ends at
// their distance with the weaker strength, moves the third's particles right after the first's
// (the second's after them), and every bond still joins the particles it joined.
TEST_F(ParticleStep, JoinsBondTheTouchingEndsAndKeepMembersTogether) {
    auto pair = [&](float x, float strength) {
        s.def = ParticleGroupDef{};
        s.def.flags = PARTICLE_SPRING;
        s.def.strength = strength;
        s.def.position = {x, 0};
        s.def.shape = ParticleGroupDef::POLYGON;
        s.def.points = {{-0.1f, -0.1f}, {1.1f, -0.1f}, {1.1f, 0.1f}, {-0.1f, 0.1f}};
        return s.CreateGroup();
    };
    const int32_t first = pair(0, 2), second = pair(4, 1), third = pair(2, 0.5f);
    ASSERT_EQ(s.Count(), 6);
    ASSERT_EQ(s.pairs().size(), 3u);
    s.JoinGroups(first, third);
    EXPECT_EQ(s.GroupAt(third), nullptr);
    std::vector<float> xs;
    for (const b2Vec2& p : s.position) xs.push_back(p.x);
    EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(s.group, (std::vector<int32_t>{first, first, first, first, second, second}));
    ASSERT_EQ(s.pairs().size(), 4u);
    std::vector<std::string> bonds;
    for (const ParticleSystem::Pair& p : s.pairs()) {
        EXPECT_NEAR(Distance(p.a, p.b), p.distance, 1e-6f);
        bonds.push_back(std::to_string(std::min(p.a, p.b)) + "-" + std::to_string(std::max(p.a, p.b)) + " " +
                        std::to_string(p.strength).substr(0, 3));
    }
    std::sort(bonds.begin(), bonds.end());
    EXPECT_EQ(bonds, (std::vector<std::string>{"0-1 2.0", "1-2 0.5", "2-3 0.5", "4-5 1.0"}));
}

// A rigid group turns as one body and its transform follows; a plain group's stays.
TEST_F(ParticleStep, RigidGroupsTurnAsOneBody) {
    const int32_t rigid = Box(PARTICLE_WATER, PARTICLE_GROUP_RIGID);
    const int32_t plain = Box(PARTICLE_WATER, 0, {10, 0});
    s.damping = 0;
    for (int32_t i = 0; i < s.Count(); ++i) {
        const b2Vec2 r = s.position[static_cast<size_t>(i)] - (i < 9 ? b2Vec2(0, 0) : b2Vec2(10, 0));
        s.velocity[static_cast<size_t>(i)] = b2Vec2(-r.y, r.x);  // 1 rad/s about each centre
    }
    const float diagonal = Distance(0, 8);
    Steps(60);
    EXPECT_NEAR(s.GroupAt(rigid)->angle, 1.0f, 0.01f);
    EXPECT_NEAR(Distance(0, 8), diagonal, 1e-3f);
    EXPECT_NEAR(s.GroupAt(rigid)->position.Length(), 0.0f, 1e-3f);
    EXPECT_EQ(s.GroupAt(plain)->angle, 0.0f);
}

// One step of a rigid 3 x 3 group at (5, 0) moving at (6, 0) m/s and turning at 1 rad/s about its
// centre (its particles a diameter apart, so none touch): each particle ends turned by 1/60 rad
// about the centre carried 0.1 m, with the velocity that takes it there; the group's transform
// follows; a plain group given the same velocities keeps its transform.
TEST_F(ParticleStep, ARigidGroupsStepWorkedByHand) {
    s.damping = 0;
    const int32_t rigid = Box(PARTICLE_WATER, PARTICLE_GROUP_RIGID, {5, 0});
    const int32_t plain = Box(PARTICLE_WATER, 0, {5, 10});
    for (int32_t i = 0; i < s.Count(); ++i) {
        const b2Vec2 r = s.position[static_cast<size_t>(i)] - (i < 9 ? b2Vec2(5, 0) : b2Vec2(5, 10));
        s.velocity[static_cast<size_t>(i)] = b2Vec2(6 - r.y, r.x);
    }
    std::vector<b2Vec2> offsets;
    for (int32_t i = 0; i < 9; ++i) offsets.push_back(s.position[static_cast<size_t>(i)] - b2Vec2(5, 0));
    Steps(1);
    const b2Rot turn(kDt);
    for (int32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const b2Vec2 r = offsets[static_cast<size_t>(i)];
        const b2Vec2 place = b2Vec2(5.1f, 0) + b2Mul(turn, r);
        const b2Vec2 v = b2Vec2(6, 0) + (1 / kDt) * (b2Mul(turn, r) - r);
        EXPECT_NEAR(s.position[static_cast<size_t>(i)].x, place.x, 1e-5f);
        EXPECT_NEAR(s.position[static_cast<size_t>(i)].y, place.y, 1e-5f);
        EXPECT_NEAR(s.velocity[static_cast<size_t>(i)].x, v.x, 1e-3f);
        EXPECT_NEAR(s.velocity[static_cast<size_t>(i)].y, v.y, 1e-3f);
    }
    EXPECT_NEAR(s.GroupAt(rigid)->position.x, 5.1f, 1e-5f);
    EXPECT_NEAR(s.GroupAt(rigid)->position.y, 0, 1e-5f);
    EXPECT_NEAR(s.GroupAt(rigid)->angle, kDt, 1e-6f);
    EXPECT_EQ(s.GroupAt(plain)->position, b2Vec2(5, 10));
    EXPECT_EQ(s.GroupAt(plain)->angle, 0);
    // The plain group's particles move straight on at their own velocities.
    EXPECT_NEAR(s.position[9].x, 4 + kDt * 7, 1e-5f);
    EXPECT_NEAR(s.position[9].y, 9 - kDt * 1, 1e-5f);
}

// Zombies are gone at the next step; walls neither fall nor move (not even away from a body's edge
// closer than their radius) and keep no speed; the others fall.
TEST_F(ParticleStep, ZombiesGoAndWallsStay) {
    world.SetGravity({0, 10});
    b2BodyDef blockDef;
    blockDef.position = {3.8f, 0};  // its right edge 0.2 m left of the wall particle
    b2PolygonShape block;
    block.SetAsBox(1, 1);
    world.CreateBody(&blockDef)->CreateFixture(&block, 0);
    s.Add(PARTICLE_ZOMBIE, {0, 0}, {0, 0}, 0, 1, -1);
    s.Add(PARTICLE_WALL, {5, 0}, {3, 0}, 0, 2, -1);
    s.Add(PARTICLE_WATER, {10, 0}, {0, 0}, 0, 3, -1);
    EXPECT_EQ(s.Count(), 3);
    Steps(10);
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(s.category[0], 2);
    EXPECT_EQ(s.position[0], b2Vec2(5, 0));
    EXPECT_EQ(s.velocity[0], b2Vec2(0, 0));
    EXPECT_GT(s.position[1].y, 0.0f);
}

// Particles of another group inside a solid group are thrown out harder than from a plain one,
// by a measure of the diameter.
TEST_F(ParticleStep, SolidGroupsEjectOthers) {
    float separation[2] = {};
    for (int solid = 0; solid < 2; ++solid) {
        ParticleSystem fresh;
        fresh.radius = 0.5f;
        fresh.groups.push_back(new ParticleGroup{solid ? PARTICLE_GROUP_SOLID : 0u});
        fresh.Add(PARTICLE_WATER, {0, 0}, {0, 0}, 0, 0, 0);
        fresh.Add(PARTICLE_WATER, {0.5f, 0}, {0, 0}, 0, 0, -1);
        fresh.Step(&world, kDt);
        separation[solid] = b2Distance(fresh.position[0], fresh.position[1]);
    }
    // The push alone leaves them 0.625 m apart; the ejection, scaled by the diameter of 1 m,
    // adds about a quarter of a metre more in the step.
    EXPECT_NEAR(separation[0], 0.625f, 1e-6f);
    EXPECT_NEAR(separation[1], 0.874584f, 1e-5f);
}

// One step of a pair w = 0.5 deep in each other (0.5 m apart), worked by hand with damping 0:
// powder repels by 0.5 x the critical speed 2 r / dt = 60 m/s times (w - 1/4), shared by the
// pair's inverse masses (a wall's is 0), and brings no push; water's push is w d / (8 dt) = 3.75
// m/s split by its share. Viscous pairs lose a quarter of their difference x w, weighted the same
// way; a wall beside a viscous particle gives it the whole.
TEST_F(ParticleStep, OneStepOfAPairWorkedByHand) {
    struct Case {
        const char* name;
        uint32_t a, b;
        float distance;
        b2Vec2 va0, vb0;  // velocities before the step
        b2Vec2 va, vb;    // after
    };
    const Case cases[] = {
        {"powder", PARTICLE_POWDER, PARTICLE_POWDER, 0.5f, {0, 0}, {0, 0}, {-3.75f, 0}, {3.75f, 0}},
        {"powder and water", PARTICLE_POWDER, PARTICLE_WATER, 0.5f, {0, 0}, {0, 0}, {-3.75f - 1.875f, 0}, {3.75f + 1.875f, 0}},
        {"powder against a wall", PARTICLE_WALL | PARTICLE_POWDER, PARTICLE_POWDER, 0.5f, {0, 0}, {0, 0}, {0, 0}, {7.5f, 0}},
        {"powder before a wall", PARTICLE_POWDER, PARTICLE_WALL | PARTICLE_POWDER, 0.5f, {0, 0}, {0, 0}, {-7.5f, 0}, {0, 0}},
        {"powder at the edge of its repulsion", PARTICLE_POWDER, PARTICLE_POWDER, 0.75f, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {"viscous", PARTICLE_VISCOUS, PARTICLE_VISCOUS, 0.9f, {0, 1}, {0, -1}, {-0.75f, 0.975f}, {0.75f, -0.975f}},
        {"viscous beside water", PARTICLE_WATER, PARTICLE_VISCOUS, 0.9f, {0, 1}, {0, -1}, {-0.75f, 0.975f}, {0.75f, -0.975f}},
        {"viscous beside a wall", PARTICLE_WALL, PARTICLE_VISCOUS, 0.9f, {0, 0}, {0, -1}, {0, 0}, {1.5f, -0.975f}},
        {"a wall beside viscous", PARTICLE_VISCOUS, PARTICLE_WALL, 0.9f, {0, -1}, {0, 0}, {-1.5f, -0.975f}, {0, 0}},
    };
    for (const Case& c : cases) {
        ParticleSystem fresh;
        fresh.radius = 0.5f;
        fresh.damping = 0;
        fresh.Add(c.a, {0, 0}, c.va0, 0, 0, -1);
        fresh.Add(c.b, {c.distance, 0}, c.vb0, 0, 0, -1);
        fresh.Step(&world, kDt);
        EXPECT_NEAR(fresh.velocity[0].x, c.va.x, 1e-4f) << c.name;
        EXPECT_NEAR(fresh.velocity[0].y, c.va.y, 1e-4f) << c.name;
        EXPECT_NEAR(fresh.velocity[1].x, c.vb.x, 1e-4f) << c.name;
        EXPECT_NEAR(fresh.velocity[1].y, c.vb.y, 1e-4f) << c.name;
        // Each moved by its velocity over the step; a wall not at all.
        const b2Vec2 a = (c.a & PARTICLE_WALL) ? b2Vec2(0, 0) : kDt * fresh.velocity[0];
        EXPECT_NEAR(fresh.position[0].x, a.x, 1e-6f) << c.name;
        EXPECT_NEAR(fresh.position[0].y, a.y, 1e-6f) << c.name;
        if (!(c.b & PARTICLE_WALL)) {
            EXPECT_NEAR(fresh.position[1].x, c.distance + kDt * fresh.velocity[1].x, 1e-6f) << c.name;
        }
    }
}

// Three tensile particles in a row, 0.9 m apart (w = 0.1 for each neighbouring pair; the ends do
// not touch): the middle one sums the weight 0.2, the ends 0.1, so each pair feels the pressure
// 0.2 x 60 x (0.3 - 2) eased by the difference of its ends' surface normals, weighted by w; the
// middle particle is pulled both ways and stays. A wall end takes nothing.
TEST_F(ParticleStep, TensionOfARowWorkedByHand) {
    // Surfaces: the ends -0.09 and +0.09 along x (w (1 - w) = 0.09), the middle 0; so each pair's
    // normal term is 0.2 x 60 x 0.09.
    const float pull = 0.1f * (0.2f * 60 * (0.3f - 2) + 0.2f * 60 * 0.09f);  // -1.932 m/s along a pair's normal
    const float push = 0.75f;                                               // water's, per particle
    struct Case {
        const char* name;
        uint32_t end;  // the first particle's flags
        float v0, v1, v2;
    };
    const Case cases[] = {
        {"all tensile", PARTICLE_TENSILE, -pull - push, 0, pull + push},
        // A wall end takes nothing: the middle is still pulled both ways, and pushed off the
        // wall by the whole of that pair's push less its half of the other's.
        {"a wall at the start", PARTICLE_WALL, 0, 2 * push - push, pull + push},
    };
    for (const Case& c : cases) {
        ParticleSystem fresh;
        fresh.radius = 0.5f;
        fresh.damping = 0;
        fresh.Add(c.end, {0, 0}, {0, 0}, 0, 0, -1);
        fresh.Add(PARTICLE_TENSILE, {0.9f, 0}, {0, 0}, 0, 0, -1);
        fresh.Add(PARTICLE_TENSILE, {1.8f, 0}, {0, 0}, 0, 0, -1);
        fresh.Step(&world, kDt);
        EXPECT_NEAR(fresh.velocity[0].x, c.v0, 1e-4f) << c.name;
        EXPECT_NEAR(fresh.velocity[1].x, c.v1, 1e-4f) << c.name;
        EXPECT_NEAR(fresh.velocity[2].x, c.v2, 1e-4f) << c.name;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(fresh.velocity[static_cast<size_t>(k)].y, 0) << c.name;
    }
}

// Gravity times the gravity scale, then damping 1 / (1 + damping dt / 10), for one step of a lone
// particle; a negative damping keeps the whole velocity.
TEST_F(ParticleStep, GravityAndDampingOfOneStep) {
    world.SetGravity({0, 10});
    struct Case {
        float gravityScale, damping;
        b2Vec2 v0, v;
    };
    const Case cases[] = {
        {1, 0, {0, 0}, {0, 10 * kDt}},
        {0.5f, 0, {2, 0}, {2, 5 * kDt}},
        {0, 6, {6, 3}, {6 / 1.01f, 3 / 1.01f}},
        {2, 6, {0, 0}, {0, 20 * kDt / 1.01f}},
        {1, -5, {1, 0}, {1, 10 * kDt}},
    };
    for (const Case& c : cases) {
        ParticleSystem fresh;
        fresh.radius = 0.5f;
        fresh.gravityScale = c.gravityScale;
        fresh.damping = c.damping;
        fresh.Add(PARTICLE_WATER, {0, 0}, c.v0, 0, 0, -1);
        fresh.Step(&world, kDt);
        EXPECT_NEAR(fresh.velocity[0].x, c.v.x, 1e-6f) << c.gravityScale << " " << c.damping;
        EXPECT_NEAR(fresh.velocity[0].y, c.v.y, 1e-6f) << c.gravityScale << " " << c.damping;
        EXPECT_NEAR(fresh.position[0].y, kDt * c.v.y, 1e-7f) << c.gravityScale << " " << c.damping;
    }
}

// One spring bond of two particles (a thin polygon holding grid points (0, 0) and (1, 0)) pulled
// to 1.2 m, beyond touching: a quarter a step of the stretch, 0.25 x 60 x strength x -0.2 along
// the bond, taken by each end the opposite way. The group definition's strength is 1 unless set.
// An elastic triangle (grid points (0, 0), (1, 0), (0, 1)) turned half a radian about its centre
// and grown by a fifth is drawn back a quarter a step towards its shape turned as it now is:
// each corner's velocity is -0.25 x 60 x strength x 0.2 x its turned offset from the centre.
TEST_F(ParticleStep, SpringAndElasticBondsOfOneStepWorkedByHand) {
    for (float strength : {1.0f, 0.5f}) {
        SCOPED_TRACE(strength);
        ParticleSystem spring;
        spring.radius = 0.5f;
        spring.damping = 0;
        spring.def.flags = PARTICLE_SPRING;
        if (strength != 1) spring.def.strength = strength;
        spring.def.shape = ParticleGroupDef::POLYGON;
        spring.def.points = {{-0.1f, -0.1f}, {1.1f, -0.1f}, {1.1f, 0.1f}, {-0.1f, 0.1f}};
        spring.CreateGroup();
        ASSERT_EQ(spring.Count(), 2);
        ASSERT_EQ(spring.pairs().size(), 1u);
        EXPECT_FLOAT_EQ(spring.pairs()[0].distance, 1);
        EXPECT_EQ(spring.pairs()[0].strength, strength);
        spring.position[1].x = 1.2f;
        spring.Step(&world, kDt);
        EXPECT_NEAR(spring.velocity[0].x, 3 * strength, 1e-4f);
        EXPECT_NEAR(spring.velocity[1].x, -3 * strength, 1e-4f);
        EXPECT_EQ(spring.velocity[0].y, 0);
        EXPECT_NEAR(spring.position[0].x, 3 * strength * kDt, 1e-6f);

        ParticleSystem elastic;
        elastic.radius = 0.5f;
        elastic.damping = 0;
        elastic.def.flags = PARTICLE_ELASTIC;
        if (strength != 1) elastic.def.strength = strength;
        elastic.def.shape = ParticleGroupDef::POLYGON;
        elastic.def.points = {{-0.1f, -0.1f}, {1.3f, -0.1f}, {-0.1f, 1.3f}};
        elastic.CreateGroup();
        ASSERT_EQ(elastic.Count(), 3);
        ASSERT_EQ(elastic.triads().size(), 1u);
        const b2Vec2 mid(1.0f / 3, 1.0f / 3);
        const b2Vec2 offsets[3] = {{-1.0f / 3, -1.0f / 3}, {2.0f / 3, -1.0f / 3}, {-1.0f / 3, 2.0f / 3}};
        const b2Rot turn(0.5f);
        for (int k = 0; k < 3; ++k) {
            const b2Vec2 o = offsets[k];
            EXPECT_NEAR(elastic.position[static_cast<size_t>(k)].x, mid.x + o.x, 1e-6f);
            EXPECT_NEAR(elastic.position[static_cast<size_t>(k)].y, mid.y + o.y, 1e-6f);
            elastic.position[static_cast<size_t>(k)] = mid + 1.2f * b2Mul(turn, o);
        }
        elastic.Step(&world, kDt);
        for (int k = 0; k < 3; ++k) {
            const b2Vec2 turned = b2Mul(turn, offsets[k]);
            EXPECT_NEAR(elastic.velocity[static_cast<size_t>(k)].x, -3 * strength * turned.x, 1e-4f) << k;
            EXPECT_NEAR(elastic.velocity[static_cast<size_t>(k)].y, -3 * strength * turned.y, 1e-4f) << k;
        }
    }
}

// A particle that a step would carry inside a body's fixture, or past the largest float, goes
// back to where it was and stops; one that ends closer to a fixture than its radius is set on
// the fixture's edge at its radius and loses its speed into the fixture.
TEST_F(ParticleStep, ParticlesStopAtFixturesAndAtTheEdgeOfTheFloats) {
    b2BodyDef blockDef;
    blockDef.position = {0, 10};
    b2PolygonShape block;
    block.SetAsBox(5, 1);  // its top at y 9
    world.CreateBody(&blockDef)->CreateFixture(&block, 0);
    s.damping = 0;
    s.Add(PARTICLE_WATER, {0, 8}, {0, 120}, 0, 0, -1);     // 2 m a step: into the block's middle
    s.Add(PARTICLE_WATER, {3, 8}, {6, 30}, 0, 0, -1);      // 0.5 m down: 0.5 m over the top, within its radius
    s.Add(PARTICLE_WATER, {3.4e38f, 20}, {3.4e38f, 0}, 0, 0, -1);  // past the largest float
    s.Add(PARTICLE_WATER, {20, 20}, {60, 0}, 0, 0, -1);    // free
    Steps(1);
    EXPECT_EQ(s.position[0], b2Vec2(0, 8));
    EXPECT_EQ(s.velocity[0], b2Vec2(0, 0));
    EXPECT_NEAR(s.position[1].x, 3.1f, 1e-5f);
    EXPECT_NEAR(s.position[1].y, 9 - b2_polygonRadius - 0.5f, 1e-5f);
    EXPECT_NEAR(s.velocity[1].x, 6, 1e-4f);
    EXPECT_NEAR(s.velocity[1].y, 0, 1e-5f);
    EXPECT_EQ(s.position[2], b2Vec2(3.4e38f, 20));
    EXPECT_EQ(s.velocity[2], b2Vec2(0, 0));
    EXPECT_EQ(s.position[3], b2Vec2(21, 20));
}

// One step of a pair half a diameter apart, worked by hand with damping 0: the push is 3.75 m/s
// each; a solid group throws out a particle of another group (either one solid) by a further
// 0.5 x w x d / dt = 15 m/s shared by the pair, nothing between particles of the same group;
// a wall takes none of either, its partner the whole.
TEST_F(ParticleStep, EjectionFromSolidGroupsWorkedByHand) {
    struct Case {
        const char* name;
        uint32_t groupA, groupB;  // 0: none, 1: a plain group, 2: a solid group
        uint32_t flagsA;
        float va, vb;
        uint32_t flagsB = PARTICLE_WATER;
    };
    const Case cases[] = {
        {"no groups", 0, 0, PARTICLE_WATER, -3.75f, 3.75f},
        {"the first in a solid group", 2, 0, PARTICLE_WATER, -11.25f, 11.25f},
        {"the second in a solid group", 1, 2, PARTICLE_WATER, -11.25f, 11.25f},
        {"both in one solid group", 2, 2, PARTICLE_WATER, -3.75f, 3.75f},
        {"a wall in a solid group", 2, 1, PARTICLE_WALL, 0, 22.5f},
        {"beside a wall in a solid group", 1, 2, PARTICLE_WATER, -22.5f, 0, PARTICLE_WALL},
    };
    for (const Case& c : cases) {
        ParticleSystem fresh;
        fresh.radius = 0.5f;
        fresh.damping = 0;
        fresh.groups.push_back(new ParticleGroup{0u});                     // slot 0: plain
        fresh.groups.push_back(new ParticleGroup{PARTICLE_GROUP_SOLID});  // slot 1: solid
        auto slot = [](uint32_t g) { return g == 0 ? -1 : static_cast<int32_t>(g) - 1; };
        fresh.Add(c.flagsA, {0, 0}, {0, 0}, 0, 0, slot(c.groupA));
        fresh.Add(c.flagsB, {0.5f, 0}, {0, 0}, 0, 0, slot(c.groupB));
        fresh.Step(&world, kDt);
        EXPECT_NEAR(fresh.velocity[0].x, c.va, 1e-4f) << c.name;
        EXPECT_NEAR(fresh.velocity[1].x, c.vb, 1e-4f) << c.name;
    }
}

// A crowd far closer than a diameter steps without asking for every pair: it spreads out and
// every particle stays finite.
TEST_F(ParticleStep, CrowdsStepWithinBounds) {
    for (int k = 0; k < 20000; ++k)
        s.Add(PARTICLE_WATER, {0.001f * static_cast<float>(k % 100), 0.001f * static_cast<float>(k / 100)}, {0, 0}, 0, 0, -1);
    Steps(2);
    ASSERT_EQ(s.Count(), 20000);
    float spread = 0;
    for (const b2Vec2& p : s.position) {
        ASSERT_TRUE(p.IsValid());
        spread = std::max(spread, p.Length());
    }
    EXPECT_GT(spread, 0.3f);
}

}  // namespace
