// The physics built-ins through the registered table, as a game's events call them, family by
// family: the world's settings, the fixture definitions as the bodies made from them show them,
// a body's materials, forces and impulses (the velocities after a step), the prismatic, wheel and
// weld joints with their motors, and the particles' settings, region deletes, flags and groups;
// each with its result and the message for a missing world, fixture, body, joint or list.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_list.h"
#include "physics/physics_world.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/vertex_format.h"
#include "runtime/code.h"
#include "runtime/compiled.h"
#include "runtime/function_table.h"
#include "runtime/zsc.h"
#include "support/builtin_cases.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"

ZSC_EVENT(phb_obj, Step, 0) {}

namespace physics_builtins {

using testsupport::CallCase;
using testsupport::Outcome;

const char* const kCode[] = {"zsc_Object_phb_obj_Step_0"};
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";

// A number as the tables write it: rounded to 1/1000, without a trailing zero or a minus zero.
std::string Fixed(double v) {
    double r = std::round(v * 1000.0) / 1000.0;
    if (r == 0.0) r = 0.0;
    char text[32];
    std::snprintf(text, sizeof text, "%g", r);
    return text;
}

double Real(const Outcome& o) { return std::stod(o.result); }

class PhysicsBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        int32_t id = -1;
        if (!Function_Find("physics_world_create", &id)) Physics_RegisterBuiltins();
        Physics_InstallHooks();
        object = Object_Add();
        live.room->speed = 60;
    }
    void TearDown() override {
        Physics_FreeRoomWorld(live.room);
        Instance_PhysicsHooks() = InstancePhysicsHooks{};
        Buffer_FreeAll();
        g_CompiledCodeMode = savedCompiled;
    }
    CPhysicsWorld* World(float scale = 0.1f) {
        EXPECT_EQ(CallCase("physics_world_create", {RValue(scale)}), (Outcome{"undefined", ""}));
        CallCase("physics_world_gravity", {RValue(0), RValue(0)});
        return Physics_CurrentWorld();
    }
    // A definition of a box of the half-extent (pixels) and density.
    double BoxFixture(double half, double density) {
        const double f = Real(CallCase("physics_fixture_create", {}));
        CallCase("physics_fixture_set_box_shape", {RValue(f), RValue(half), RValue(half)});
        CallCase("physics_fixture_set_density", {RValue(f), RValue(density)});
        return f;
    }
    CInstance* Instance(float x, float y, float angle = 0) {
        CInstance* i = live.room->CreateInstance(x, y, object);
        i->imageAngle = angle;
        return i;
    }
    CInstance* Body(float x, float y, double half, double density, float angle = 0) {
        CInstance* i = Instance(x, y, angle);
        const double f = BoxFixture(half, density);
        EXPECT_EQ(CallCase("physics_fixture_bind", {RValue(f), RValue(double(i->id))}).result, "0");
        CallCase("physics_fixture_delete", {RValue(f)});
        return i;
    }
    void Step(int frames = 1) {
        for (int k = 0; k < frames; ++k) Physics_WorldUpdate(60, false);
    }
    static PhysicsBodyState State(CInstance* i) {
        PhysicsBodyState s;
        EXPECT_TRUE(Physics_BodyState(i, &s));
        return s;
    }
    // Linear velocity (m/s) and angular velocity (rad/s) of the instance's body.
    static std::string Motion(CInstance* i) {
        const PhysicsBodyState s = State(i);
        return "v " + Fixed(s.velocityX) + " " + Fixed(s.velocityY) + " w " + Fixed(s.angularVelocity);
    }

    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCode};
    int32_t object = -1;
    bool savedCompiled = true;
};

// The world: made for the current room with the room speed as its update speed, settings that
// need a room and a world, and a second physics_world_create that changes only the scale and the
// update speed.
TEST_F(PhysicsBuiltins, WorldFamily) {
    CRoom* room = g_CurrentRoom;
    g_CurrentRoom = nullptr;
    const char* kNoRoom = "No room is available to create a physics world for";
    for (const char* name : {"physics_world_create", "physics_world_update_iterations", "physics_world_update_speed"})
        EXPECT_EQ(CallCase(name, {RValue(4)}), (Outcome{"undefined", kNoRoom})) << name;
    EXPECT_EQ(CallCase("physics_world_gravity", {RValue(0), RValue(1)}), (Outcome{"undefined", kNoRoom}));
    g_CurrentRoom = room;
    for (const char* name : {"physics_world_update_iterations", "physics_world_update_speed"})
        EXPECT_EQ(CallCase(name, {RValue(4)}), (Outcome{"undefined", kNoWorld})) << name;
    EXPECT_EQ(Physics_CurrentWorld(), nullptr);

    ASSERT_EQ(CallCase("physics_world_create", {RValue(0.25)}), (Outcome{"undefined", ""}));
    CPhysicsWorld* w = Physics_CurrentWorld();
    ASSERT_NE(w, nullptr);
    auto settings = [&] {
        const b2Vec2 g = w->kit()->GetGravity();
        return Fixed(w->scale) + " " + std::to_string(w->updateSpeed) + " " + std::to_string(w->iterations) + " " +
               Fixed(g.x) + " " + Fixed(g.y);
    };
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* settings;  // scale, update speed, iterations, gravity
    } cases[] = {
        {nullptr, {}, "0.25 60 10 0 10"},
        {"physics_world_update_iterations", {RValue(3)}, "0.25 60 3 0 10"},
        {"physics_world_update_speed", {RValue(120)}, "0.25 120 3 0 10"},
        {"physics_world_gravity", {RValue(1.5), RValue(-2)}, "0.25 120 3 1.5 -2"},
        {"physics_world_create", {RValue(0.5)}, "0.5 60 3 1.5 -2"},
        {"physics_world_update_iterations", {RValue(25)}, "0.5 60 25 1.5 -2"},
    };
    for (const auto& c : cases) {
        if (c.name) {
            EXPECT_EQ(CallCase(c.name, c.args), (Outcome{"undefined", ""})) << c.name;
        }
        EXPECT_EQ(settings(), c.settings) << (c.name ? c.name : "made");
    }
    EXPECT_EQ(Physics_CurrentWorld(), w) << "the same world";
}

// Each setter of a definition, seen in the body and kit fixture that a bind makes from it (all
// else as a plain definition makes it: friction 0.2, group 0); a missing definition, and a shape
// that needs the world's scale without a world. (A static body is never awake.)
TEST_F(PhysicsBuiltins, FixtureDefinitionSetters) {
    auto describe = [](CInstance* i) -> std::string {
        if (!i->physics) return "no body";
        b2Body* b = i->physics->body;
        b2Fixture* f = i->physics->FindFixture(0);
        if (!f) return "no fixture";
        std::string shape;
        const b2Shape* s = f->GetShape();
        if (s->GetType() == b2Shape::e_circle) {
            const auto* c = static_cast<const b2CircleShape*>(s);
            shape = "circle " + Fixed(c->m_radius) + " at " + Fixed(c->m_p.x) + " " + Fixed(c->m_p.y);
        } else if (s->GetType() == b2Shape::e_edge) {
            const auto* e = static_cast<const b2EdgeShape*>(s);
            shape = "edge " + Fixed(e->m_vertex1.x) + " " + Fixed(e->m_vertex1.y) + " " + Fixed(e->m_vertex2.x) + " " +
                    Fixed(e->m_vertex2.y);
        } else {
            shape = "polygon " + std::to_string(static_cast<const b2PolygonShape*>(s)->m_count);
        }
        const auto* filter = reinterpret_cast<const PhysicsFilter*>(f->GetUserData().pointer);
        return shape + ", type " + std::to_string(b->GetType()) + ", damping " + Fixed(b->GetLinearDamping()) + " " +
               Fixed(b->GetAngularDamping()) + ", awake " + std::to_string(b->IsAwake()) + ", density " +
               Fixed(f->GetDensity()) + ", friction " + Fixed(f->GetFriction()) + ", restitution " +
               Fixed(f->GetRestitution()) + ", sensor " + std::to_string(f->IsSensor()) + ", group " +
               std::to_string(filter->group);
    };
    // Dynamic boxes (density 1), unless the row says otherwise.
    const std::string rest = ", type 2, damping 0 0, awake 1, density 1, friction 0.2, restitution 0, sensor 0, group 0";
    const std::string box = "polygon 4";
    const struct {
        const char* setter;
        std::vector<RValue> args;  // after the definition
        std::string body;
        double density = 1;
    } cases[] = {
        {"physics_fixture_set_circle_shape", {RValue(8)}, "circle 0.8 at 0 0" + rest},
        {"physics_fixture_set_edge_shape", {RValue(0), RValue(-10), RValue(20), RValue(5)},
         "edge 0 -1 2 0.5, type 0, damping 0 0, awake 0, density 0, friction 0.2, restitution 0, sensor 0, group 0", 0},
        {"physics_fixture_set_kinematic", {}, box + ", type 1, damping 0 0, awake 1, density 0, friction 0.2, restitution 0, sensor 0, group 0", 0},
        {"physics_fixture_set_kinematic", {}, box + rest},  // a density makes it dynamic all the same
        {"physics_fixture_set_density", {RValue(2)}, box + ", type 2, damping 0 0, awake 1, density 2, friction 0.2, restitution 0, sensor 0, group 0"},
        {"physics_fixture_set_density", {RValue(0)}, box + ", type 0, damping 0 0, awake 0, density 0, friction 0.2, restitution 0, sensor 0, group 0"},
        {"physics_fixture_set_linear_damping", {RValue(0.25)}, box + ", type 2, damping 0.25 0, awake 1, density 1, friction 0.2, restitution 0, sensor 0, group 0"},
        {"physics_fixture_set_angular_damping", {RValue(0.5)}, box + ", type 2, damping 0 0.5, awake 1, density 1, friction 0.2, restitution 0, sensor 0, group 0"},
        {"physics_fixture_set_awake", {RValue(0)}, box + ", type 2, damping 0 0, awake 0, density 1, friction 0.2, restitution 0, sensor 0, group 0"},
        {"physics_fixture_set_friction", {RValue(-1)}, box + ", type 2, damping 0 0, awake 1, density 1, friction 0, restitution 0, sensor 0, group 0"},
        {"physics_fixture_set_friction", {RValue(0.75)}, box + ", type 2, damping 0 0, awake 1, density 1, friction 0.75, restitution 0, sensor 0, group 0"},
        {"physics_fixture_set_restitution", {RValue(0.5)}, box + ", type 2, damping 0 0, awake 1, density 1, friction 0.2, restitution 0.5, sensor 0, group 0"},
        {"physics_fixture_set_sensor", {RValue(1)}, box + ", type 2, damping 0 0, awake 1, density 1, friction 0.2, restitution 0, sensor 1, group 0"},
        {"physics_fixture_set_collision_group", {RValue(-3)}, box + rest.substr(0, rest.size() - 1) + "-3"},
        {"physics_fixture_set_collision_group", {RValue(70000)}, box + rest.substr(0, rest.size() - 1) + "4464"},
    };
    World();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setter);
        const double f = BoxFixture(8, c.density);
        std::vector<RValue> args{RValue(f)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(CallCase(c.setter, args), (Outcome{"undefined", ""}));
        CInstance* i = Instance(100, 100);
        EXPECT_EQ(CallCase("physics_fixture_bind", {RValue(f), RValue(double(i->id))}), (Outcome{"0", ""}));
        EXPECT_EQ(describe(i), c.body);
        // The definition's id names nothing once deleted.
        CallCase("physics_fixture_delete", {RValue(f)});
        args[0] = RValue(f);
        EXPECT_EQ(CallCase(c.setter, args), (Outcome{"undefined", "The physics fixture does not exist"}));
    }
    // The shapes sized by the world's scale need the world; a missing definition is told first.
    Physics_FreeRoomWorld(live.room);
    live.room->physicsWorldEnabled = false;
    const double f = Real(CallCase("physics_fixture_create", {}));
    EXPECT_EQ(CallCase("physics_fixture_set_circle_shape", {RValue(f), RValue(4)}), (Outcome{"undefined", kNoWorld}));
    EXPECT_EQ(CallCase("physics_fixture_set_edge_shape", {RValue(f), RValue(0), RValue(0), RValue(1), RValue(1)}),
              (Outcome{"undefined", kNoWorld}));
    EXPECT_EQ(CallCase("physics_fixture_set_circle_shape", {RValue(-5), RValue(4)}),
              (Outcome{"undefined", "The physics fixture does not exist"}));
    EXPECT_EQ(CallCase("physics_fixture_set_kinematic", {RValue(-5)}),
              (Outcome{"undefined", "The physics fixture does not exist"}));
    CallCase("physics_fixture_delete", {RValue(f)});
}

// The material of the caller's own kit fixture by its id: read back after a set, the mass
// following the density; an id that is not the caller's reads 0 and sets nothing; a caller
// without a body is told so.
TEST_F(PhysicsBuiltins, BodyMaterials) {
    World();
    CInstance* i = Body(100, 100, 8, 1);
    CInstance* other = Body(300, 100, 8, 1);
    CInstance* plain = Instance(200, 200);
    const struct {
        const char* name;
        std::vector<RValue> args;
        Outcome outcome;
    } cases[] = {
        {"physics_get_density", {RValue(0)}, {"1", ""}},
        {"physics_set_density", {RValue(0), RValue(2)}, {"0", ""}},
        {"physics_get_density", {RValue(0)}, {"2", ""}},
        {"physics_set_density", {RValue(3), RValue(5)}, {"0", ""}},
        {"physics_get_density", {RValue(3)}, {"0", ""}},
        {"physics_get_density", {RValue(0)}, {"2", ""}},
        {"physics_get_friction", {RValue(0)}, {"0.20000000298023224", ""}},
        {"physics_set_friction", {RValue(0), RValue(-1)}, {"0", ""}},
        {"physics_get_friction", {RValue(0)}, {"0", ""}},
        {"physics_set_friction", {RValue(0), RValue(0.5)}, {"0", ""}},
        {"physics_get_friction", {RValue(0)}, {"0.5", ""}},
        {"physics_set_restitution", {RValue(0), RValue(0.25)}, {"0", ""}},
        {"physics_get_restitution", {RValue(0)}, {"0.25", ""}},
        {"physics_get_restitution", {RValue(1)}, {"0", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(CallCase(c.name, c.args, i), c.outcome) << c.name;
    EXPECT_EQ(Fixed(State(i).mass), "5.12");  // 1.6 m x 1.6 m at density 2
    EXPECT_EQ(Fixed(State(other).mass), "2.56");
    EXPECT_EQ(CallCase("physics_get_density", {RValue(0)}, other), (Outcome{"1", ""}));
    EXPECT_EQ(CallCase("physics_get_friction", {RValue(0)}, other).result, "0.20000000298023224");
    for (const char* name : {"physics_get_density", "physics_get_friction", "physics_get_restitution"})
        EXPECT_EQ(CallCase(name, {RValue(0)}, plain), (Outcome{"-1", kNoBody})) << name;
    for (const char* name : {"physics_set_density", "physics_set_friction", "physics_set_restitution"})
        EXPECT_EQ(CallCase(name, {RValue(0), RValue(1)}, plain), (Outcome{"undefined", kNoBody})) << name;
}

// Forces, impulses and torque on a sleeping dynamic 16 x 16 box (mass 2.56 kg, inertia
// 1.0923 kg m^2) turned by image_angle 90 (kit angle -90 degrees): every one wakes it; local
// points and vectors turn with the body, points are pixels, vectors unscaled. The velocities
// after one step of 1/60 s: a force of 153.6 N gives 1 m/s, an impulse of 2.56 N s at once.
TEST_F(PhysicsBuiltins, ForcesAndImpulses) {
    World();
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* motion;  // linear (m/s) and angular (rad/s) velocity after the step
    } cases[] = {
        {"physics_apply_local_impulse", {RValue(0), RValue(0), RValue(2.56), RValue(0)}, "v 0 -1 w 0"},
        {"physics_apply_local_impulse", {RValue(0), RValue(8), RValue(2.56), RValue(0)}, "v 0 -1 w -1.875"},
        {"physics_apply_local_force", {RValue(0), RValue(0), RValue(153.6), RValue(0)}, "v 0 -1 w 0"},
        {"physics_apply_local_force", {RValue(0), RValue(8), RValue(0), RValue(-153.6)}, "v -1 0 w 0"},
        {"physics_apply_impulse", {RValue(108), RValue(100), RValue(0), RValue(2.56)}, "v 0 1 w 1.875"},
        {"physics_apply_force", {RValue(108), RValue(100), RValue(0), RValue(153.6)}, "v 0 1 w 1.875"},
        {"physics_apply_angular_impulse", {RValue(2.048)}, "v 0 0 w 1.875"},
        {"physics_apply_angular_impulse", {RValue(-2.048)}, "v 0 0 w -1.875"},
        {"physics_apply_torque", {RValue(122.88)}, "v 0 0 w 1.875"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.args[0].real);
        CInstance* i = Instance(100, 100, 90);
        const double f = BoxFixture(8, 1);
        CallCase("physics_fixture_set_awake", {RValue(f), RValue(0)});
        ASSERT_EQ(CallCase("physics_fixture_bind", {RValue(f), RValue(double(i->id))}).result, "0");
        CallCase("physics_fixture_delete", {RValue(f)});
        ASSERT_FALSE(State(i).awake);
        EXPECT_EQ(CallCase(c.name, c.args, i), (Outcome{"undefined", ""}));
        EXPECT_TRUE(State(i).awake);
        Step();
        EXPECT_EQ(Motion(i), c.motion);
        // The forces are cleared after the step: the next step keeps the velocity.
        Step();
        EXPECT_EQ(Motion(i), c.motion);
    }
    CInstance* plain = Instance(300, 300);
    for (const auto& c : cases) EXPECT_EQ(CallCase(c.name, c.args, plain), (Outcome{"undefined", kNoBody})) << c.name;
}

// Prismatic, wheel and weld joints between a static and a dynamic box: the values they were made
// with read back by kind; a motor runs only once enabled (the prismatic one to its upper limit of
// 5 pixels, the wheel's turning its body); the weld keeps its reference angle, negated. Missing
// and unbound instances and joints give their messages.
TEST_F(PhysicsBuiltins, PrismaticWheelAndWeldJoints) {
    World();
    auto value = [](double joint, int kind) { return Fixed(Real(CallCase("physics_joint_get_value", {RValue(joint), RValue(kind)}))); };
    CInstance* a = Body(100, 100, 8, 0);
    CInstance* b = Body(200, 100, 8, 1);
    const double aid = a->id, bid = b->id;
    auto args = [&](std::vector<double> rest) {
        std::vector<RValue> all{RValue(aid), RValue(bid)};
        for (double v : rest) all.push_back(RValue(v));
        return all;
    };
    // Anchor (200, 100), axis (1, 0), translation -10 .. 5 pixels with the limit on, motor 1000 N
    // at 2 m/s, off.
    const double prismatic =
        Real(CallCase("physics_joint_prismatic_create", args({200, 100, 1, 0, -10, 5, 1, 1000, 2, 0, 0})));
    ASSERT_GT(prismatic, 0);
    EXPECT_EQ(value(prismatic, 14) + " " + value(prismatic, 7) + " " + value(prismatic, 11), "1000 2 0");
    Step(30);
    EXPECT_EQ(value(prismatic, 11), "0") << "the motor is off";
    EXPECT_EQ(CallCase("physics_joint_enable_motor", {RValue(prismatic), RValue(1)}), (Outcome{"undefined", ""}));
    Step(10);
    EXPECT_NEAR(Real(CallCase("physics_joint_get_value", {RValue(prismatic), RValue(12)})), 2.0, 0.01);
    Step(30);
    EXPECT_NEAR(Real(CallCase("physics_joint_get_value", {RValue(prismatic), RValue(11)})), 5.0, 0.1);
    EXPECT_NEAR(b->x, 205.0, 0.1);
    CallCase("physics_joint_enable_motor", {RValue(prismatic), RValue(0)});
    CallCase("physics_joint_delete", {RValue(prismatic)});

    // A wheel on the axis (0, 1): motor 50 N m at 3 rad/s, off; spring 4 Hz, damping ratio 0.7.
    const double wheel = Real(CallCase("physics_joint_wheel_create", args({200, 100, 0, 1, 0, 50, 3, 4, 0.7, 0})));
    EXPECT_EQ(wheel, prismatic + 1);
    EXPECT_EQ(value(wheel, 10) + " " + value(wheel, 7) + " " + value(wheel, 18) + " " + value(wheel, 17), "50 3 4 0.7");
    Step(10);
    EXPECT_EQ(Fixed(State(b).angularVelocity), "0");
    CallCase("physics_joint_enable_motor", {RValue(wheel), RValue(true)});
    Step(30);
    EXPECT_NEAR(State(b).angularVelocity, 3.0, 0.01);
    CallCase("physics_joint_delete", {RValue(wheel)});

    // A weld at (150, 100) with reference angle 30 degrees, 2 Hz, damping ratio 0.5.
    const double weld = Real(CallCase("physics_joint_weld_create", args({150, 100, 30, 2, 0.5, 0})));
    EXPECT_EQ(weld, wheel + 1);
    EXPECT_EQ(value(weld, 8) + " " + value(weld, 18) + " " + value(weld, 17), "-0.524 2 0.5");
    EXPECT_EQ(CallCase("physics_joint_enable_motor", {RValue(weld), RValue(1)}), (Outcome{"undefined", ""}));
    EXPECT_EQ(CallCase("physics_joint_enable_motor", {RValue(weld + 50), RValue(1)}),
              (Outcome{"undefined", "A joint does not exist"}));

    CInstance* plain = Instance(300, 300);
    const struct {
        const char* name;
        std::vector<double> rest;
    } makers[] = {
        {"physics_joint_prismatic_create", {200, 100, 1, 0, -10, 5, 1, 1000, 2, 0, 0}},
        {"physics_joint_wheel_create", {200, 100, 0, 1, 0, 50, 3, 4, 0.7, 0}},
        {"physics_joint_weld_create", {150, 100, 30, 2, 0.5, 0}},
    };
    for (const auto& m : makers) {
        SCOPED_TRACE(m.name);
        std::vector<RValue> call = args(m.rest);
        call[1] = RValue(123456);
        EXPECT_EQ(CallCase(m.name, call), (Outcome{"-1", "Unable to find instance: 123456"}));
        call[1] = RValue(double(plain->id));
        EXPECT_EQ(CallCase(m.name, call),
                  (Outcome{"-1", std::string(m.name) + ": An instance does not have an associated physics representation"}));
    }
    // Without a world no instance has a body.
    Physics_FreeRoomWorld(live.room);
    live.room->physicsWorldEnabled = false;
    EXPECT_EQ(CallCase("physics_joint_weld_create", args({150, 100, 30, 2, 0.5, 0})), (Outcome{"-1", kNoWorld}));
}

// The particle system's settings: the defaults, values read back after their setters (the radius
// in pixels), and the messages without a world, some under their own names.
TEST_F(PhysicsBuiltins, ParticleSettings) {
    World(0.5f);
    const struct {
        const char* getter;
        const char* setter;
        const char* before;
        double value;
        const char* after;
        const char* getterText;  // the getter's name in its message
    } cases[] = {
        {"physics_particle_get_max_count", "physics_particle_set_max_count", "0", 100, "100", "physics_particle_max_count"},
        {"physics_particle_get_radius", "physics_particle_set_radius", "2", 3, "3", "physics_particle_radius"},
        {"physics_particle_get_density", "physics_particle_set_density", "1", 2.5, "2.5", "physics_particle_density"},
        {"physics_particle_get_damping", "physics_particle_set_damping", "1", 0.25, "0.25", "physics_particle_damping"},
        {"physics_particle_get_gravity_scale", "physics_particle_set_gravity_scale", "1", 0.5, "0.5",
         "physics_particle_gravity_scale"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setter);
        EXPECT_EQ(CallCase(c.getter, {}), (Outcome{c.before, ""}));
        EXPECT_EQ(CallCase(c.setter, {RValue(c.value)}), (Outcome{"undefined", ""}));
        EXPECT_EQ(CallCase(c.getter, {}), (Outcome{c.after, ""}));
    }
    // A maximum count bounds the particles made.
    CallCase("physics_particle_set_max_count", {RValue(2)});
    for (int k = 0; k < 3; ++k)
        CallCase("physics_particle_create", {RValue(0), RValue(10 * k), RValue(0), RValue(0), RValue(0), RValue(0),
                                             RValue(1), RValue(0)});
    EXPECT_EQ(CallCase("physics_particle_count", {}), (Outcome{"2", ""}));
    Physics_FreeRoomWorld(live.room);
    live.room->physicsWorldEnabled = false;
    for (const auto& c : cases) {
        EXPECT_EQ(CallCase(c.getter, {}), (Outcome{"-1", std::string(c.getterText) + "() " + kNoWorld})) << c.getter;
        EXPECT_EQ(CallCase(c.setter, {RValue(c.value)}), (Outcome{"undefined", std::string(c.setter) + "() " + kNoWorld}))
            << c.setter;
    }
    EXPECT_EQ(CallCase("physics_particle_count", {}), (Outcome{"-1", std::string("physics_particle_count() ") + kNoWorld}));
}

class PhysicsParticles : public PhysicsBuiltins {
protected:
    // Particles' positions in pixels, read through physics_particle_get_data (flag 2).
    std::string Positions() {
        const int32_t buffer = Buffer_Create(1024, eBuffer_Grow, 1);
        CallCase("physics_particle_get_data", {RValue(buffer), RValue(2)});
        const int32_t count = static_cast<int32_t>(Real(CallCase("physics_particle_count", {})));
        IBuffer* b = Buffer_Get(buffer);
        std::string out;
        for (int32_t k = 0; k < count; ++k) {
            float xy[2];
            std::memcpy(xy, b->m_pData + 8 * k, 8);
            out += (k ? ", " : "") + Fixed(xy[0]) + " " + Fixed(xy[1]);
        }
        Buffer_Free(buffer);
        return out;
    }
    void Particle(double x, double y, double flags = 0) {
        CallCase("physics_particle_create",
                 {RValue(flags), RValue(x), RValue(y), RValue(0), RValue(0), RValue(0xFFFFFF), RValue(1), RValue(0)});
    }
};

// Region deletes and flags, seen after the next step: four particles at (10, 10), (50, 10),
// (10, 50) and (50, 50); a circle, a box or a list's polygon takes those inside it; a zombie
// flag takes its particle; gravity moves particles by their gravity scale.
TEST_F(PhysicsParticles, RegionsAndFlags) {
    const int32_t list = DsList_CreateIndex();
    for (double v : {0, 40, 20, 40, 20, 60, 0, 60, 99}) DsList_Get(list)->Add(RValue(v));  // the 99 has no pair
    const int32_t empty = DsList_CreateIndex();
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* left;
    } cases[] = {
        {"physics_particle_delete_region_circle", {RValue(10), RValue(10), RValue(3)}, "50 10, 10 50, 50 50"},
        {"physics_particle_delete_region_circle", {RValue(30), RValue(30), RValue(28.2)}, "10 10, 50 10, 10 50, 50 50"},
        {"physics_particle_delete_region_circle", {RValue(30), RValue(30), RValue(28.4)}, ""},
        {"physics_particle_delete_region_box", {RValue(50), RValue(10), RValue(3), RValue(3)}, "10 10, 10 50, 50 50"},
        {"physics_particle_delete_region_box", {RValue(30), RValue(50), RValue(21), RValue(1)}, "10 10, 50 10"},
        {"physics_particle_delete_region_box", {RValue(30), RValue(30), RValue(21), RValue(1)}, "10 10, 50 10, 10 50, 50 50"},
        {"physics_particle_delete_region_box", {RValue(30), RValue(30), RValue(1), RValue(21)}, "10 10, 50 10, 10 50, 50 50"},
        {"physics_particle_delete_region_poly", {RValue(list)}, "10 10, 50 10, 50 50"},
        {"physics_particle_delete_region_poly", {RValue(empty)}, "10 10, 50 10, 10 50, 50 50"},
        {"physics_particle_set_flags", {RValue(1), RValue(2)}, "10 10, 10 50, 50 50"},
        {"physics_particle_set_flags", {RValue(4), RValue(2)}, "10 10, 50 10, 10 50, 50 50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.args[0].real);
        World(0.5f);
        for (auto [x, y] : {std::pair{10, 10}, {50, 10}, {10, 50}, {50, 50}}) Particle(x, y);
        EXPECT_EQ(CallCase(c.name, c.args), (Outcome{"undefined", ""}));
        Step();
        EXPECT_EQ(Positions(), c.left);
        Physics_FreeRoomWorld(live.room);
    }
    World(0.5f);
    EXPECT_EQ(CallCase("physics_particle_delete_region_poly", {RValue(999)}),
              (Outcome{"undefined", "Data structure with index does not exist."}));
    // The flags a particle carries, as its data reads them.
    Particle(10, 10, 0);
    CallCase("physics_particle_set_flags", {RValue(0), RValue(4)});
    const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
    CallCase("physics_particle_get_data_particle", {RValue(0), RValue(buffer), RValue(1)});
    uint32_t flags = 0;
    std::memcpy(&flags, Buffer_Get(buffer)->m_pData, 4);
    EXPECT_EQ(flags, 4u);
    // Under gravity 10 m/s^2 a particle of gravity scale 0 stays; one of scale 1 falls.
    CallCase("physics_world_gravity", {RValue(0), RValue(10)});
    CallCase("physics_particle_set_gravity_scale", {RValue(0)});
    Particle(100, 10);
    Step(5);
    EXPECT_EQ(Positions(), "10 10, 100 10");
    CallCase("physics_particle_set_gravity_scale", {RValue(1)});
    Step(5);
    EXPECT_GT(std::stod(Positions().substr(Positions().rfind(' ') + 1)), 10.0);
    Physics_FreeRoomWorld(live.room);
    live.room->physicsWorldEnabled = false;
    for (const char* name : {"physics_particle_delete_region_circle", "physics_particle_delete_region_box",
                             "physics_particle_delete_region_poly", "physics_particle_set_flags"})
        EXPECT_EQ(CallCase(name, {RValue(1), RValue(1), RValue(1), RValue(1)}),
                  (Outcome{"undefined", std::string(name) + "() " + kNoWorld}))
            << name;
    DsList_Get(list)->Clear();
}

// A group from a polygon: a square of 6 x 6 pixels (3 x 3 m) on the grid of the 1 m diameter
// holds 9 particles of mass 1 (density 1 x diameter^2); the group reads back its place, centre,
// velocity, turning, inertia (12 kg m^2 about its centre), flags and data; joined with a second
// group it holds both; an empty slot reads 0, and without a world each reads -1 with its message.
// A box half-extent of 0 is taken as 1 pixel. At scale 0.5 with particles 0.25 pixels across
// (a grid step of 0.25 m), a box of half-extents 3 and 0 is 3 m by 1 m: 13 columns by 5 rows.
TEST_F(PhysicsParticles, ABoxGroupsZeroHalfExtentIsOne) {
    World(0.5f);
    CallCase("physics_particle_set_radius", {RValue(0.25)});
    for (auto [hw, hh] : {std::pair{3.0, 0.0}, {0.0, 3.0}}) {
        CallCase("physics_particle_group_begin", {RValue(0), RValue(0), RValue(100), RValue(100), RValue(0), RValue(0),
                                                  RValue(0), RValue(0), RValue(0xFF), RValue(1), RValue(1), RValue(0)});
        CallCase("physics_particle_group_box", {RValue(hw), RValue(hh)});
        const double g = Real(CallCase("physics_particle_group_end", {}));
        EXPECT_EQ(Real(CallCase("physics_particle_group_count", {RValue(g)})), 65) << hw << " x " << hh;
    }
}

TEST_F(PhysicsParticles, PolygonGroupsAndTheirMeasures) {
    World(0.5f);
    CallCase("physics_particle_set_radius", {RValue(1)});
    auto group = [&](double x, double y) {
        EXPECT_EQ(CallCase("physics_particle_group_begin",
                           {RValue(0), RValue(0), RValue(x), RValue(y), RValue(0), RValue(0), RValue(5), RValue(90),
                            RValue(0xFF), RValue(1), RValue(1), RValue(3)}),
                  (Outcome{"undefined", ""}));
        EXPECT_EQ(CallCase("physics_particle_group_polygon", {}), (Outcome{"undefined", ""}));
        for (auto [px, py] : {std::pair{-3, -3}, {3, -3}, {3, 3}, {-3, 3}})
            EXPECT_EQ(CallCase("physics_particle_group_add_point", {RValue(px), RValue(py)}), (Outcome{"undefined", ""}));
        return Real(CallCase("physics_particle_group_end", {}));
    };
    const double g = group(300, 100);
    ASSERT_EQ(g, 0);
    const struct {
        const char* name;
        const char* value;
    } measures[] = {
        {"physics_particle_group_count", "9"},
        {"physics_particle_group_get_x", "300"},
        {"physics_particle_group_get_y", "100"},
        {"physics_particle_group_get_centre_x", "300"},
        {"physics_particle_group_get_centre_y", "100"},
        {"physics_particle_group_get_vel_x", "0"},
        {"physics_particle_group_get_vel_y", "5"},
        {"physics_particle_group_get_ang_vel", "90"},
        {"physics_particle_group_get_mass", "9"},
        {"physics_particle_group_get_inertia", "12"},
        {"physics_particle_get_group_flags", "0"},
    };
    for (const auto& m : measures) {
        EXPECT_EQ(Fixed(Real(CallCase(m.name, {RValue(g)}))), m.value) << m.name;
        EXPECT_EQ(CallCase(m.name, {RValue(5)}), (Outcome{"0", ""})) << m.name;
        EXPECT_EQ(CallCase(m.name, {RValue(-1)}), (Outcome{"0", ""})) << m.name;
    }
    EXPECT_EQ(CallCase("physics_particle_set_group_flags", {RValue(g), RValue(3)}), (Outcome{"undefined", ""}));
    EXPECT_EQ(CallCase("physics_particle_get_group_flags", {RValue(g)}), (Outcome{"3", ""}));
    CallCase("physics_particle_set_group_flags", {RValue(5), RValue(3)});
    CallCase("physics_particle_set_group_flags", {RValue(g), RValue(0)});
    // The group's particles into a buffer at its position, which stays: the first (-1, -1) m
    // from the centre, in pixels. The buffer's index is not the group's, so each argument counts.
    Buffer_Create(16, eBuffer_Grow, 1);
    const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
    ASSERT_NE(buffer, g);
    IBuffer* b = Buffer_Get(buffer);
    b->Seek(0, 4);
    EXPECT_EQ(CallCase("physics_particle_group_get_data", {RValue(g), RValue(buffer), RValue(2)}), (Outcome{"-1", ""}));
    EXPECT_EQ(b->m_position, 4);
    float first[2];
    std::memcpy(first, b->m_pData + 4, 8);
    EXPECT_EQ(Fixed(first[0]) + " " + Fixed(first[1]), "298 98");
    float last[2];
    std::memcpy(last, b->m_pData + 4 + 8 * 8, 8);
    EXPECT_EQ(Fixed(last[0]) + " " + Fixed(last[1]), "302 102");
    EXPECT_EQ(CallCase("physics_particle_group_get_data", {RValue(g), RValue(77), RValue(2)}),
              (Outcome{"-1", "Illegal Buffer Index"}));
    // A point only goes into a polygon.
    CallCase("physics_particle_group_box", {RValue(2), RValue(2)});
    CallCase("physics_particle_group_add_point", {RValue(50), RValue(50)});
    const double box = Real(CallCase("physics_particle_group_end", {}));
    EXPECT_EQ(box, 1);
    EXPECT_EQ(CallCase("physics_particle_group_count", {RValue(box)}).result, "9");
    CallCase("physics_particle_group_delete", {RValue(box)});

    const double h = group(400, 100);
    EXPECT_EQ(h, 1) << "the deleted group's slot";
    EXPECT_EQ(CallCase("physics_particle_group_join", {RValue(g), RValue(h)}), (Outcome{"undefined", ""}));
    EXPECT_EQ(CallCase("physics_particle_group_count", {RValue(g)}), (Outcome{"18", ""}));
    EXPECT_EQ(CallCase("physics_particle_group_count", {RValue(h)}), (Outcome{"0", ""}));
    EXPECT_EQ(Fixed(Real(CallCase("physics_particle_group_get_centre_x", {RValue(g)}))), "350");
    EXPECT_EQ(Fixed(Real(CallCase("physics_particle_group_get_x", {RValue(g)}))), "300") << "its own transform";
    CallCase("physics_particle_group_join", {RValue(g), RValue(9)});
    CallCase("physics_particle_group_join", {RValue(g), RValue(g)});
    EXPECT_EQ(CallCase("physics_particle_group_count", {RValue(g)}), (Outcome{"18", ""}));
    EXPECT_EQ(group(0, 0), 1) << "the joined group's slot";

    Physics_FreeRoomWorld(live.room);
    live.room->physicsWorldEnabled = false;
    for (const auto& m : measures)
        EXPECT_EQ(CallCase(m.name, {RValue(0)}), (Outcome{"-1", std::string(m.name) + "() " + kNoWorld})) << m.name;
    for (const char* name : {"physics_particle_group_polygon", "physics_particle_group_add_point",
                             "physics_particle_group_join", "physics_particle_set_group_flags"})
        EXPECT_EQ(CallCase(name, {RValue(0), RValue(0)}), (Outcome{"undefined", std::string(name) + "() " + kNoWorld}))
            << name;
}


// Joints, each kind between boxes of 16 x 16 pixels at scale 0.1: a static one at (100, 100), a
// dynamic one at (200, 100) and another at (300, 100). A joint shows as its row: the 25 value
// kinds, then both bodies' wakefulness, the kit's spring stiffness and damping, the distance
// limits (metres), the motor switch and collide-connected ("-" where the kind has none).
class PhysicsJoints : public PhysicsBuiltins {
protected:
    enum Column { kAwakeA = 25, kAwakeB, kStiffness, kDamping, kMinLength, kMaxLength, kMotor, kCollide, kColumns };
    void Scene(bool dynamicA = false) {
        World();
        a = Body(100, 100, 8, dynamicA ? 1 : 0);
        b = Body(200, 100, 8, 1);
        c = Body(300, 100, 8, 1);
    }
    std::vector<RValue> Args(CInstance* first, CInstance* second, std::vector<double> rest) {
        std::vector<RValue> all{RValue(double(first->id)), RValue(double(second->id))};
        for (double v : rest) all.push_back(RValue(v));
        return all;
    }
    static double Value(double joint, int kind) {
        return Real(CallCase("physics_joint_get_value", {RValue(joint), RValue(kind)}));
    }
    // Six significant digits: the reactions and motor forces are small (impulses x 1/60).
    static std::string Sig(double v) {
        if (std::fabs(v) < 1e-6) return "0";
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", v);
        return text;
    }
    // The kit joint on b (c for the pulley) made last.
    static b2Joint* Kit(CInstance* i) {
        b2JointEdge* edge = i->physics->body->GetJointList();
        return edge ? edge->joint : nullptr;
    }
    std::vector<std::string> Row(double joint, b2Joint* k) {
        std::vector<std::string> row;
        for (int kind = 0; kind < 25; ++kind) row.push_back(Sig(Value(joint, kind)));
        row.push_back(std::to_string(k->GetBodyA()->IsAwake()));
        row.push_back(std::to_string(k->GetBodyB()->IsAwake()));
        std::string stiffness = "-", damping = "-", minimum = "-", maximum = "-", motor = "-";
        switch (k->GetType()) {
            case e_distanceJoint: {
                auto* d = static_cast<b2DistanceJoint*>(k);
                stiffness = Fixed(d->GetStiffness()), damping = Fixed(d->GetDamping());
                minimum = Fixed(d->GetMinLength());
                maximum = d->GetMaxLength() == FLT_MAX ? "max" : Fixed(d->GetMaxLength());
                break;
            }
            case e_wheelJoint: {
                auto* w = static_cast<b2WheelJoint*>(k);
                stiffness = Fixed(w->GetStiffness()), damping = Fixed(w->GetDamping());
                motor = std::to_string(w->IsMotorEnabled());
                break;
            }
            case e_weldJoint:
                stiffness = Fixed(static_cast<b2WeldJoint*>(k)->GetStiffness());
                damping = Fixed(static_cast<b2WeldJoint*>(k)->GetDamping());
                break;
            case e_revoluteJoint: motor = std::to_string(static_cast<b2RevoluteJoint*>(k)->IsMotorEnabled()); break;
            case e_prismaticJoint: motor = std::to_string(static_cast<b2PrismaticJoint*>(k)->IsMotorEnabled()); break;
            default: break;
        }
        for (const std::string& v : {stiffness, damping, minimum, maximum, motor}) row.push_back(v);
        row.push_back(std::to_string(k->GetCollideConnected()));
        return row;
    }
    static std::string Text(const std::vector<std::string>& row) {
        std::string out;
        for (size_t n = 0; n < row.size(); ++n) out += (n ? " " : "") + row[n];
        return out;
    }

    struct Maker {
        const char* name;
        std::vector<double> rest;  // after the two instances
        bool pulley = false;       // between b and c, else between a and b
    };
    // Every argument distinct, the limits given upper first, collide connected on.
    const std::vector<Maker> makers = {
        {"physics_joint_distance_create", {100, 100, 200, 110, 1}},
        {"physics_joint_rope_create", {100, 100, 200, 100, 150, 1}},
        {"physics_joint_revolute_create", {150, 100, 45, -30, 1, 20, 1.5, 1, 1}},
        {"physics_joint_prismatic_create", {200, 100, 0, 1, 5, -10, 1, 30, -0.5, 1, 1}},
        {"physics_joint_pulley_create", {200, 50, 300, 40, 0.1, 0.3, 0.4, 0, 2, 1}, true},
        {"physics_joint_wheel_create", {200, 100, 0, 1, 1, 5, 2, 3, 0.4, 1}},
        {"physics_joint_weld_create", {150, 100, 30, 2, 0.5, 1}},
        {"physics_joint_friction_create", {200, 100, 4, 6, 1}},
    };
    double Make(const Maker& m) {
        return Real(CallCase(m.name, m.pulley ? Args(b, c, m.rest) : Args(a, b, m.rest)));
    }

    CInstance *a = nullptr, *b = nullptr, *c = nullptr;
};

// Each kind as made and after ten steps under gravity 10 m/s^2: every value kind reads what the
// joint's type holds (0 elsewhere); the arguments land where they belong, collide connected
// among them. A revolute joint's limits -30 .. 45 degrees, a prismatic one's -10 .. 5 pixels;
// the pulley's lengths 53.01 and 60.13 pixels, its local anchors (0.1, 0.3) and (0.4, 0) taken in
// metres.
TEST_F(PhysicsJoints, EveryKindReadsItsOwnValues) {
    const char* made[] = {
        // 0-3 anchors, 4-6 reaction, 7 speed, 8 angle, 9 torque, 10 max torque, 11 translation,
        // 12 joint speed, 13 motor force, 14 max force, 15-16 lengths, 17 ratio, 18 frequency,
        // 19-21 limits, 22 rope, 23-24 friction; then the kit's columns
        "100 100 200 110 0 0 0 0 0 0 0 0 0 0 0 100.499 0 0 0 0 0 0 0 0 0 0 1 0 0 10.05 10.05 - 1",
        "100 100 200 100 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 150 0 0 0 1 0 0 0.005 15 - 1",
        "150 100 150 100 0 0 0 1.5 0 0 20 0 0 0 0 0 0 0 0 -30 45 1 0 0 0 0 1 - - - - 1 1",
        "200 100 200 100 0 0 0 -0.5 0 0 0 0 0 0 30 0 0 0 0 0 0 0 0 0 0 0 1 - - - - 1 1",
        "201 103 304 100 0 0 0 0 0 0 0 0 0 0 0 53.0094 60.1332 0 0 0 0 0 0 0 0 1 1 - - - - - 1",
        "200 100 200 100 0 0 0 2 0 0 5 0 0 0 0 0 0 0.4 3 0 0 0 0 0 0 0 1 909.583 38.604 - - 1 1",
        "150 100 150 100 0 0 0 0 -0.523599 0 0 0 0 0 0 0 0 0.5 2 0 0 0 0 0 0 0 1 172.484 13.726 - - - 1",
        "200 100 200 100 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 6 4 0 1 - - - - - 1",
    };
    const char* stepped[] = {
        "100 100 199.836 111.522 -0.000285802 -3.21825e-05 0 0 0 0 0 0 0 0 0 100.499 0 0 0 0 0 0 0 0 0 0 1 0 0 10.05 10.05 - 1",
        "100 100 200 101.528 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 150 0 0 0 1 0 0 0.005 15 - 1",
        "150 100 150 100 -0.000642978 0.000955323 0.00555556 1.5 0.0347354 0.00555556 20 0 0 0 0 0 0 0 0 -30 45 1 0 0 0 0 1 - - - - 1 1",
        "200 100 200 99.7374 0 -0.00833333 0 -0.5 0 0 0 -0.262585 -0.286458 -0.00833333 30 0 0 0 0 0 0 0 0 0 0 0 1 - - - - 1 1",
        "201.034 103.81 303.872 99.6024 0.000213388 0.00326451 0 0 0 0 0 0 0 0 0 53.0094 60.1332 0 0 0 0 0 0 0 0 1 1 - - - - - 1",
        "200 100 200 100.316 0 -0.00879732 0.00138889 2 0 0.00138889 5 0.31558 0.0768145 0 0 0 0 0.4 3 0 0 0 0 0 0 0 1 909.583 38.604 - - 1 1",
        "150 100 150 100 -3.87202e-05 -0.00520412 -0.0258558 0 -0.523599 0 0 0 0 0 0 0 0 0.5 2 0 0 0 0 0 0 0 1 172.484 13.726 - - - 1",
        "200 100 200 101.289 0 -0.00111111 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 6 4 0 1 - - - - - 1",
    };
    for (size_t n = 0; n < makers.size(); ++n) {
        SCOPED_TRACE(makers[n].name);
        Scene();
        CallCase("physics_world_gravity", {RValue(0), RValue(10)});
        const double joint = Make(makers[n]);
        ASSERT_GT(joint, 0);
        CInstance* on = makers[n].pulley ? c : b;
        EXPECT_EQ(Text(Row(joint, Kit(on))), made[n]);
        Step(10);
        EXPECT_EQ(Text(Row(joint, Kit(on))), stepped[n]);
        Physics_FreeRoomWorld(live.room);
    }
}


// With its last argument 0, each kind is made with collide connected off, whatever its other
// arguments hold.
TEST_F(PhysicsJoints, CollideConnectedIsTheLastArgument) {
    for (Maker m : makers) {
        SCOPED_TRACE(m.name);
        Scene();
        m.rest.back() = 0;
        const double joint = Make(m);
        ASSERT_GT(joint, 0);
        EXPECT_EQ(Row(joint, Kit(m.pulley ? c : b))[kCollide], "0");
        Physics_FreeRoomWorld(live.room);
    }
}

// Writes, each to a fresh joint of each kind between the two dynamic boxes put to sleep (no step
// between): every kind is written 2.5 and the row changes only where the table says (the writes
// the type takes, in metres for the lengths, which read in pixels), a motor speed waking both
// bodies; the limits keep lower <= upper, friction limits stay non-negative, a value that is not
// finite is ignored. Creation woke both bodies.
TEST_F(PhysicsJoints, WritesChangeOnlyTheirOwnKinds) {
    struct Change {
        int column;
        const char* text;
    };
    struct Write {
        size_t maker;
        int kind;
        double value;
        std::vector<Change> changes;
    };
    const std::vector<Write> takes = {
        {0, 15, 2.5, {{15, "25"}, {kMinLength, "2.5"}, {kMaxLength, "2.5"}}},
        {0, 15, 20, {{15, "200"}, {kMinLength, "20"}, {kMaxLength, "20"}}},
        {0, 17, 2.5, {{17, "2.5"}}},  // no spring at frequency 0
        {0, 18, 2.5, {{18, "2.5"}, {kStiffness, "315.827"}, {kMinLength, "0.005"}, {kMaxLength, "max"}}},
        {1, 22, 2.5, {{22, "25"}, {kMaxLength, "2.5"}}},
        {2, 7, 2.5, {{7, "2.5"}, {kAwakeA, "1"}, {kAwakeB, "1"}}},
        {2, 7, 1.5, {{kAwakeA, "1"}, {kAwakeB, "1"}}},  // the speed it has
        {2, 10, 2.5, {{10, "2.5"}, {kAwakeA, "1"}, {kAwakeB, "1"}}},
        {2, 19, 2.5, {{19, "2.5"}, {kAwakeA, "1"}, {kAwakeB, "1"}}},
        {2, 19, 60, {{19, "45"}, {kAwakeA, "1"}, {kAwakeB, "1"}}},
        {2, 20, 2.5, {{20, "2.5"}, {kAwakeA, "1"}, {kAwakeB, "1"}}},
        {2, 20, -60, {{20, "-30"}, {kAwakeA, "1"}, {kAwakeB, "1"}}},
        {2, 21, 2.5, {}},  // made with the limit on
        {2, 21, 0.5, {{21, "0"}, {kAwakeA, "1"}, {kAwakeB, "1"}}},
        {2, 7, NAN, {}},
        {3, 7, 2.5, {{7, "2.5"}, {kAwakeA, "1"}, {kAwakeB, "1"}}},
        {3, 7, -0.5, {{kAwakeA, "1"}, {kAwakeB, "1"}}},
        {3, 14, 2.5, {{14, "2.5"}, {kAwakeA, "1"}, {kAwakeB, "1"}}},
        {5, 7, 2.5, {{7, "2.5"}, {kAwakeA, "1"}, {kAwakeB, "1"}}},
        {5, 7, 2, {{kAwakeA, "1"}, {kAwakeB, "1"}}},
        {5, 10, 2.5, {{10, "2.5"}, {kAwakeA, "1"}, {kAwakeB, "1"}}},
        {5, 17, 2.5, {{17, "2.5"}, {kDamping, "120.637"}}},
        {5, 18, 2.5, {{18, "2.5"}, {kStiffness, "315.827"}, {kDamping, "16.085"}}},
        {6, 17, 2.5, {{17, "2.5"}, {kDamping, "34.315"}}},
        {6, 18, 2.5, {{18, "2.5"}, {kStiffness, "134.753"}, {kDamping, "8.579"}}},
        {7, 23, 2.5, {{23, "2.5"}}},
        {7, 23, -3, {{23, "0"}}},
        {7, 24, 2.5, {{24, "2.5"}}},
        {7, 24, -3, {{24, "0"}}},
    };
    std::vector<Write> all = takes;
    for (size_t m = 0; m < makers.size(); ++m)
        for (int kind = 0; kind < 25; ++kind) {
            bool listed = false;
            for (const Write& w : takes) listed = listed || (w.maker == m && w.kind == kind);
            if (!listed) all.push_back({m, kind, 2.5, {}});
        }
    for (const Write& w : all) {
        SCOPED_TRACE(testing::Message() << makers[w.maker].name << " kind " << w.kind << " := " << w.value);
        Scene(true);
        for (CInstance* i : {a, b, c}) i->physics->body->SetAwake(false);
        const double joint = Make(makers[w.maker]);
        ASSERT_GT(joint, 0);
        b2Joint* k = Kit(makers[w.maker].pulley ? c : b);
        EXPECT_TRUE(k->GetBodyA()->IsAwake() && k->GetBodyB()->IsAwake());
        k->GetBodyA()->SetAwake(false);
        k->GetBodyB()->SetAwake(false);
        std::vector<std::string> expected = Row(joint, k);
        for (const Change& change : w.changes) expected[change.column] = change.text;
        EXPECT_EQ(CallCase("physics_joint_set_value", {RValue(joint), RValue(w.kind), RValue(w.value)}),
                  (Outcome{"undefined", ""}));
        EXPECT_EQ(Text(Row(joint, k)), Text(expected));
        Physics_FreeRoomWorld(live.room);
    }
    // A distance joint's spring switched off again holds its length once more.
    Scene(true);
    const double distance = Make(makers[0]);
    CallCase("physics_joint_set_value", {RValue(distance), RValue(18), RValue(2.5)});
    CallCase("physics_joint_set_value", {RValue(distance), RValue(15), RValue(3)});
    CallCase("physics_joint_set_value", {RValue(distance), RValue(18), RValue(0)});
    const std::vector<std::string> row = Row(distance, Kit(b));
    EXPECT_EQ(row[15] + " " + row[kStiffness] + " " + row[kMinLength] + " " + row[kMaxLength], "30 0 3 3");
}


// A joint's instances by argument: -1 the caller, -2 the other instance, an object index its
// first instance, an id that instance; anything else (an object without instances, -3, -1 with
// no caller) is reported with the argument.
TEST_F(PhysicsJoints, InstancesByArgument) {
    Scene();
    auto bodies = [&](int32_t first, int32_t second, VXObjectBase* self, VXObjectBase* other) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find("physics_joint_distance_create", &id));
        std::vector<RValue> args{RValue(first), RValue(second), RValue(100), RValue(100), RValue(200), RValue(100), RValue(0)};
        std::vector<RValue*> pointers;
        for (RValue& v : args) pointers.push_back(&v);
        RValue result;
        std::string shown;
        const std::string error = testsupport::ErrorOf(
            [&] { Builtin_CallByIndex(self, other, result, static_cast<int>(pointers.size()), id, pointers.data()); });
        if (!error.empty()) return error;
        b2Joint* k = Physics_CurrentWorld()->kit()->GetJointList();
        for (CInstance* i : {a, b, c})
            if (k->GetBodyA() == i->physics->body) shown += i == a ? "a" : i == b ? "b" : "c";
        for (CInstance* i : {a, b, c})
            if (k->GetBodyB() == i->physics->body) shown += i == a ? "a" : i == b ? "b" : "c";
        CallCase("physics_joint_delete", {result});
        return shown;
    };
    const int32_t empty = Object_Add();
    EXPECT_EQ(bodies(-1, -2, b, c), "bc");
    EXPECT_EQ(bodies(-2, -1, b, c), "cb");
    EXPECT_EQ(bodies(object, c->id, nullptr, nullptr), "ac") << "the object's first instance";
    EXPECT_EQ(bodies(c->id, b->id, nullptr, nullptr), "cb");
    EXPECT_EQ(bodies(empty, b->id, nullptr, nullptr), "Unable to find instance: " + std::to_string(empty));
    EXPECT_EQ(bodies(b->id, -3, nullptr, nullptr), "Unable to find instance: -3");
    EXPECT_EQ(bodies(-1, b->id, nullptr, nullptr), "Unable to find instance: -1");
    EXPECT_EQ(bodies(b->id, -2, b, nullptr), "Unable to find instance: -2");
}

// Motors: physics_joint_enable_motor switches the motor of a revolute, prismatic or wheel joint
// and wakes both bodies even when the switch stays; other kinds keep sleeping. An unknown joint
// is reported by each joint built-in; a delete needs the world but ignores an unknown id.
TEST_F(PhysicsJoints, MotorsAndUnknownJoints) {
    const char* rows[] = {"- 0 0", "- 0 0", "1 1 1", "1 1 1", "- 0 0", "1 1 1", "- 0 0", "- 0 0"};
    const char* off[] = {"- 0 0", "- 0 0", "0 1 1", "0 1 1", "- 0 0", "0 1 1", "- 0 0", "- 0 0"};
    for (size_t n = 0; n < makers.size(); ++n) {
        SCOPED_TRACE(makers[n].name);
        Scene(true);
        const double joint = Make(makers[n]);
        b2Joint* k = Kit(makers[n].pulley ? c : b);
        auto motor = [&](bool on) {
            k->GetBodyA()->SetAwake(false);
            k->GetBodyB()->SetAwake(false);
            EXPECT_EQ(CallCase("physics_joint_enable_motor", {RValue(joint), RValue(on)}), (Outcome{"undefined", ""}));
            const std::vector<std::string> row = Row(joint, k);
            return row[kMotor] + " " + row[kAwakeA] + " " + row[kAwakeB];
        };
        EXPECT_EQ(motor(true), rows[n]) << "made with its motor on";
        EXPECT_EQ(motor(false), off[n]);
        Physics_FreeRoomWorld(live.room);
    }
    Scene();
    const double joint = Make(makers[2]);
    const Outcome unknown{"undefined", "A joint does not exist"};
    EXPECT_EQ(CallCase("physics_joint_get_value", {RValue(joint + 1), RValue(0)}), unknown);
    EXPECT_EQ(CallCase("physics_joint_set_value", {RValue(joint + 1), RValue(7), RValue(1)}), unknown);
    EXPECT_EQ(CallCase("physics_joint_enable_motor", {RValue(joint + 1), RValue(1)}), unknown);
    EXPECT_EQ(CallCase("physics_joint_delete", {RValue(joint + 1)}), (Outcome{"undefined", ""}));
    EXPECT_EQ(Value(joint, 7), 1.5) << "the joint stays";
    EXPECT_EQ(CallCase("physics_joint_delete", {RValue(joint)}), (Outcome{"undefined", ""}));
    EXPECT_EQ(b->physics->body->GetJointList(), nullptr);
    EXPECT_EQ(CallCase("physics_joint_get_value", {RValue(joint), RValue(0)}), unknown);
    const double next = Make(makers[2]);
    EXPECT_EQ(next, joint + 1) << "ids are not reused";
    Physics_FreeRoomWorld(live.room);
    live.room->physicsWorldEnabled = false;
    EXPECT_EQ(CallCase("physics_joint_delete", {RValue(next)}), (Outcome{"undefined", kNoWorld}));
}

// Gear joints: over two revolute joints, or a revolute and a prismatic one, with the ratio given
// (1 when it is not finite) and collide connected off; refused without a message over any other
// kind, with one for an unknown joint or instance. A gear goes with either joint it gears, by a
// delete or with the body; the other joint stays.
TEST_F(PhysicsJoints, GearsGoWithTheirJoints) {
    Scene();
    auto id = [](const Outcome& o) { return Real(o); };
    const double rv1 = id(CallCase("physics_joint_revolute_create",
                                   Args(a, b, {200, 100, 0, 0, 0, 0, 0, 0, 0})));
    const double rv2 = id(CallCase("physics_joint_revolute_create",
                                   Args(a, c, {300, 100, 0, 0, 0, 0, 0, 0, 0})));
    const double distance = id(CallCase("physics_joint_distance_create", Args(a, c, {100, 100, 300, 100, 0})));
    const double rope = id(CallCase("physics_joint_rope_create", Args(a, c, {100, 100, 300, 100, 300, 0})));
    auto gear = [&](std::vector<double> rest, CInstance* first = nullptr, CInstance* second = nullptr) {
        return CallCase("physics_joint_gear_create", Args(first ? first : b, second ? second : c, rest));
    };
    auto gearOn = [](CInstance* i) -> b2GearJoint* {
        for (b2JointEdge* e = i->physics->body->GetJointList(); e; e = e->next)
            if (e->joint->GetType() == e_gearJoint) return static_cast<b2GearJoint*>(e->joint);
        return nullptr;
    };
    CInstance* plain = Instance(400, 400);
    EXPECT_EQ(gear({rv1, distance, 1}), (Outcome{"-1", ""}));
    EXPECT_EQ(gear({rope, rv2, 1}), (Outcome{"-1", ""}));
    EXPECT_EQ(gear({rv1, 999, 1}), (Outcome{"-1", "A joint does not exist"}));
    EXPECT_EQ(gear({999, rv2, 1}), (Outcome{"-1", "A joint does not exist"}));
    EXPECT_EQ(CallCase("physics_joint_gear_create", {RValue(123456), RValue(double(c->id)), RValue(rv1), RValue(rv2), RValue(1)}),
              (Outcome{"-1", "Unable to find instance: 123456"}));
    EXPECT_EQ(CallCase("physics_joint_gear_create", {RValue(double(b->id)), RValue(123457), RValue(rv1), RValue(rv2), RValue(1)}),
              (Outcome{"-1", "Unable to find instance: 123457"}));
    EXPECT_EQ(gear({rv1, rv2, 1}, plain),
              (Outcome{"-1", "physics_joint_gear_create: An instance does not have an associated physics representation"}));
    EXPECT_EQ(gearOn(b), nullptr);

    b->physics->body->SetAwake(false);
    c->physics->body->SetAwake(false);
    const double g = id(gear({rv1, rv2, 2}));
    EXPECT_EQ(g, rope + 1);
    b2GearJoint* kit = gearOn(b);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(gearOn(c), kit);
    EXPECT_EQ(Fixed(kit->GetRatio()) + " " + std::to_string(kit->GetCollideConnected()) + " " +
                  std::to_string(b->physics->body->IsAwake()) + std::to_string(c->physics->body->IsAwake()),
              "2 0 11");
    EXPECT_EQ(Fixed(Value(g, 0)) + " " + Fixed(Value(g, 1)) + " " + Fixed(Value(g, 2)) + " " + Fixed(Value(g, 3)) + " " +
                  Fixed(Value(g, 7)) + " " + Fixed(Value(g, 8)),
              "200 100 300 100 0 0");
    // Turning b turns c the other way at half the rate.
    b->physics->body->SetAngularVelocity(2);
    Step();
    EXPECT_EQ(Fixed(State(b).angularVelocity * -0.5 - State(c).angularVelocity), "0");
    EXPECT_NE(Fixed(State(c).angularVelocity), "0");

    CallCase("physics_joint_delete", {RValue(rv1)});
    EXPECT_EQ(CallCase("physics_joint_get_value", {RValue(g), RValue(0)}), (Outcome{"undefined", "A joint does not exist"}));
    EXPECT_EQ(gearOn(c), nullptr);
    EXPECT_EQ(Fixed(Value(rv2, 0)), "300");

    // A prismatic joint second, its gear going with its body.
    const double prismatic = id(CallCase("physics_joint_prismatic_create", Args(a, b, {200, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0})));
    const double h = id(gear({rv2, prismatic, NAN}, c, b));
    ASSERT_EQ(h, prismatic + 1);
    ASSERT_NE(gearOn(c), nullptr);
    EXPECT_EQ(Fixed(gearOn(c)->GetRatio()), "1");
    PhysicsObject_Free(b->physics);
    EXPECT_EQ(CallCase("physics_joint_get_value", {RValue(h), RValue(0)}), (Outcome{"undefined", "A joint does not exist"}));
    EXPECT_EQ(CallCase("physics_joint_get_value", {RValue(prismatic), RValue(0)}), (Outcome{"undefined", "A joint does not exist"}));
    EXPECT_EQ(gearOn(c), nullptr);
    EXPECT_EQ(Fixed(Value(rv2, 0)), "300");
    // And a gear that goes when its second joint is deleted.
    CInstance* d = Body(400, 100, 8, 1);
    const double rv3 = id(CallCase("physics_joint_revolute_create", Args(a, d, {400, 100, 0, 0, 0, 0, 0, 0, 0})));
    const double k = id(gear({rv2, rv3, 1}, c, d));
    ASSERT_GT(k, 0);
    CallCase("physics_joint_delete", {RValue(rv3)});
    EXPECT_EQ(CallCase("physics_joint_get_value", {RValue(k), RValue(0)}), (Outcome{"undefined", "A joint does not exist"}));
    EXPECT_EQ(gearOn(c), nullptr);
}


// A creation with any number argument that is not finite, the first or the last, makes no joint;
// a pulley of ratio 0 or below is made all the same.
TEST_F(PhysicsJoints, ArgumentsThatAreNotFiniteMakeNoJoint) {
    Scene();
    for (const Maker& m : makers)
        for (size_t at : {size_t{0}, m.rest.size() - 1}) {
            SCOPED_TRACE(testing::Message() << m.name << " argument " << at + 2);
            Maker bad = m;
            bad.rest[at] = at ? INFINITY : NAN;
            EXPECT_EQ(CallCase(m.name, bad.pulley ? Args(b, c, bad.rest) : Args(a, b, bad.rest)), (Outcome{"-1", ""}));
            EXPECT_EQ(Physics_CurrentWorld()->kit()->GetJointCount(), 0);
        }
    for (double ratio : {0.0, -2.0}) {
        Maker pulley = makers[4];
        pulley.rest[8] = ratio;
        EXPECT_GT(Make(pulley), 0) << ratio;
    }
    EXPECT_EQ(Physics_CurrentWorld()->kit()->GetJointCount(), 2);
}


// The phy_* variables of a dynamic 16 x 16 box bound 30 pixels right and 40 down of its instance
// at (200, 100) (centre of mass 5 m from the body's origin) at scale 0.1 and room speed 60: each reads the body's
// state in pixels, degrees and steps; each setter changes its own part of the body alone. Without
// a body a read is undefined and a write reported; an index below 0 of a contact read is reported.
class PhysicsVariables : public PhysicsBuiltins {
protected:
    void SetUp() override {
        PhysicsBuiltins::SetUp();
        Variable_BuiltIn_Begin();
        PhysicsVars_Register();
    }
    void TearDown() override {
        Variable_BuiltIn_Begin();
        PhysicsBuiltins::TearDown();
    }
    static const BuiltinVariableEntry* Entry(const char* name) {
        const BuiltinVariableEntry* e = Variable_BuiltIn_Get(Variable_BuiltIn_Find(name));
        EXPECT_NE(e, nullptr) << name;
        return e;
    }
    static std::string Read(const char* name, VXObjectBase* self, int32_t index = 0) {
        RValue out;
        Entry(name)->getter(self, index, &out);
        return out.Kind() == KIND_UNDEFINED ? "undefined" : Fixed(out.real);
    }
    // The message a write reports, and " (failed)" when it tells the runtime the store failed.
    static std::string Write(const char* name, VXObjectBase* self, double value) {
        RValue v(value);
        bool stored = false;
        const std::string error = testsupport::ErrorOf([&] { stored = Entry(name)->setter(self, 0, &v); });
        return error + (stored ? "" : " (failed)");
    }
    CInstance* Moving() {
        CInstance* i = Instance(200, 100);
        const double f = BoxFixture(8, 1);
        EXPECT_EQ(CallCase("physics_fixture_bind_ext", {RValue(f), RValue(double(i->id)), RValue(30), RValue(40)}).result, "0");
        CallCase("physics_fixture_delete", {RValue(f)});
        b2Body* body = i->physics->body;
        body->SetTransform({20, 10}, 0.5f);
        body->SetLinearVelocity({3, -4});
        body->SetAngularVelocity(2);
        body->SetAngularDamping(0.25f);
        body->SetLinearDamping(0.5f);
        i->physics->previousX = 1.5f;
        i->physics->previousY = 2.5f;
        return i;
    }
    // The body: position (m), angle (rad), velocity (m/s), turning (rad/s), damping angular and
    // linear, bullet, fixed rotation, enabled, awake.
    static std::string Kit(CInstance* i) {
        b2Body* k = i->physics->body;
        return Fixed(k->GetPosition().x) + " " + Fixed(k->GetPosition().y) + " " + Fixed(k->GetAngle()) + " " +
               Fixed(k->GetLinearVelocity().x) + " " + Fixed(k->GetLinearVelocity().y) + " " +
               Fixed(k->GetAngularVelocity()) + " " + Fixed(k->GetAngularDamping()) + " " +
               Fixed(k->GetLinearDamping()) + " " + std::to_string(k->IsBullet()) + std::to_string(k->IsFixedRotation()) +
               std::to_string(k->IsEnabled()) + std::to_string(k->IsAwake());
    }
};

TEST_F(PhysicsVariables, ReadTheBodyInTheGamesUnits) {
    World();
    CInstance* i = Moving();
    i->physics->body->SetBullet(true);
    const struct {
        const char* name;
        const char* value;
    } reads[] = {
        {"phy_rotation", "28.648"},
        {"phy_position_x", "200"},
        {"phy_position_y", "100"},
        {"phy_angular_velocity", "114.592"},
        {"phy_linear_velocity_x", "30"},
        {"phy_linear_velocity_y", "-40"},
        {"phy_speed_x", "0.5"},
        {"phy_speed_y", "-0.667"},
        {"phy_angular_damping", "0.25"},
        {"phy_linear_damping", "0.5"},
        {"phy_bullet", "1"},
        {"phy_fixed_rotation", "0"},
        {"phy_active", "1"},
        {"phy_mass", "2.56"},
        {"phy_inertia", "65.092"},  // 1.092 about the centre + 2.56 x 25 m^2
        {"phy_com_x", "207.15"},    // (3, 4) m turned by 0.5 rad from (20, 10) m
        {"phy_com_y", "149.486"},
        {"phy_speed", "0.833"},
        {"phy_dynamic", "1"},
        {"phy_kinematic", "0"},
        {"phy_sleeping", "0"},
        {"phy_position_xprevious", "15"},
        {"phy_position_yprevious", "25"},
        {"phy_collision_points", "0"},
        {"phy_collision_x", "undefined"},
        {"phy_collision_y", "undefined"},
        {"phy_col_normal_x", "undefined"},
        {"phy_col_normal_y", "undefined"},
    };
    CInstance* plain = Instance(10, 10);
    for (const auto& r : reads) {
        EXPECT_EQ(Read(r.name, i), r.value) << r.name;
        EXPECT_EQ(Read(r.name, plain), "undefined") << r.name;
        EXPECT_EQ(Read(r.name, nullptr), "undefined") << r.name;
    }
    i->physics->body->SetFixedRotation(true);
    i->physics->body->SetEnabled(false);
    i->physics->body->SetBullet(false);
    EXPECT_EQ(Read("phy_fixed_rotation", i) + Read("phy_active", i) + Read("phy_bullet", i), "100");
    i->physics->body->SetEnabled(true);
    i->physics->body->SetAwake(false);
    EXPECT_EQ(Read("phy_sleeping", i), "1");
    i->physics->body->SetType(b2_kinematicBody);
    EXPECT_EQ(Read("phy_dynamic", i) + Read("phy_kinematic", i), "01");
    i->physics->body->SetType(b2_staticBody);
    EXPECT_EQ(Read("phy_dynamic", i) + Read("phy_kinematic", i), "00");
    for (const char* name : {"phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y"})
        EXPECT_EQ(testsupport::ErrorOf([&] { Read(name, i, -1); }), std::string("Invalid index passed to ") + name + " -1");
    // The world's scale: at 0.5 the same body reads a fifth of the pixels.
    Physics_FreeRoomWorld(live.room);
    World(0.5f);
    EXPECT_EQ(Read("phy_position_x", Moving()), "40");
    // A world made again at scale 0 keeps its bodies, which read nothing in pixels.
    CInstance* kept = Moving();
    CallCase("physics_world_create", {RValue(0)});
    EXPECT_EQ(Read("phy_position_x", kept) + " " + Read("phy_mass", kept), "undefined undefined");
    Physics_FreeRoomWorld(live.room);
    EXPECT_EQ(Read("phy_position_x", i), "undefined") << "no world";
}

// The previous position is where the body stood before the last step: where it was bound until
// the first step, then what phy_position_x and _y read before each step.
TEST_F(PhysicsVariables, PreviousPositionIsWhereTheBodyStoodBeforeTheStep) {
    World();
    CInstance* i = Body(50, 80, 8, 1);
    EXPECT_EQ(Write("phy_linear_velocity_x", i, 60), "");
    EXPECT_EQ(Write("phy_linear_velocity_y", i, -120), "");
    EXPECT_EQ(Read("phy_position_xprevious", i) + " " + Read("phy_position_yprevious", i), "50 80");
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const std::string before = Read("phy_position_x", i) + " " + Read("phy_position_y", i);
        Step();
        EXPECT_NE(Read("phy_position_x", i) + " " + Read("phy_position_y", i), before);  // it moved
        EXPECT_EQ(Read("phy_position_xprevious", i) + " " + Read("phy_position_yprevious", i), before);
    }
}

TEST_F(PhysicsVariables, WritesChangeTheirOwnPartOfTheBody) {
    const std::string before = "20 10 0.5 3 -4 2 0.25 0.5 0011";
    const struct {
        const char* name;
        double value;
        const char* body;
    } writes[] = {
        {"phy_rotation", 90, "20 10 1.571 3 -4 2 0.25 0.5 0011"},
        {"phy_position_x", 250, "25 10 0.5 3 -4 2 0.25 0.5 0011"},
        {"phy_position_y", 250, "20 25 0.5 3 -4 2 0.25 0.5 0011"},
        {"phy_angular_velocity", -90, "20 10 0.5 3 -4 -1.571 0.25 0.5 0011"},
        {"phy_linear_velocity_x", 70, "20 10 0.5 7 -4 2 0.25 0.5 0011"},
        {"phy_linear_velocity_y", 70, "20 10 0.5 3 7 2 0.25 0.5 0011"},
        {"phy_speed_x", 2, "20 10 0.5 12 -4 2 0.25 0.5 0011"},
        {"phy_speed_y", 2, "20 10 0.5 3 12 2 0.25 0.5 0011"},
        {"phy_angular_damping", 3, "20 10 0.5 3 -4 2 3 0.5 0011"},
        {"phy_angular_damping", NAN, before.c_str()},
        {"phy_linear_damping", 3, "20 10 0.5 3 -4 2 0.25 3 0011"},
        {"phy_linear_damping", INFINITY, before.c_str()},
        {"phy_bullet", 0.6, "20 10 0.5 3 -4 2 0.25 0.5 1011"},
        {"phy_bullet", 0.5, before.c_str()},
        {"phy_fixed_rotation", 0.6, "20 10 0.5 3 -4 0 0.25 0.5 0111"},
        {"phy_fixed_rotation", 0.5, before.c_str()},
        {"phy_active", 0.5, "20 10 0.5 3 -4 2 0.25 0.5 0001"},
        {"phy_active", 0.6, before.c_str()},
    };
    World();
    CInstance* plain = Instance(10, 10);
    for (const auto& w : writes) {
        SCOPED_TRACE(testing::Message() << w.name << " := " << w.value);
        CInstance* i = Moving();
        ASSERT_EQ(Kit(i), before);
        EXPECT_EQ(Write(w.name, i, w.value), "");
        EXPECT_EQ(Kit(i), w.body);
        PhysicsObject_Free(i->physics);
        EXPECT_EQ(Write(w.name, plain, w.value),
                  std::string("Can not set the physics property for object \"") + Runtime_ObjectName(object) +
                      "\", as physics have not been enabled for this object. (failed)");
    }
    // A static body set moving becomes kinematic; set still it stays static.
    CInstance* still = Body(300, 300, 8, 0);
    EXPECT_EQ(Write("phy_linear_velocity_x", still, 0), "");
    EXPECT_EQ(still->physics->body->GetType(), b2_staticBody);
    EXPECT_EQ(Write("phy_linear_velocity_y", still, 10), "");
    EXPECT_EQ(still->physics->body->GetType(), b2_kinematicBody);
    EXPECT_EQ(Fixed(still->physics->body->GetLinearVelocity().y), "1");
    // Without a room the writes in pixels are skipped, the others made.
    CInstance* i = Moving();
    CRoom* room = g_CurrentRoom;
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Write("phy_position_x", i, 500) + Write("phy_rotation", i, 90), "");
    g_CurrentRoom = room;
    EXPECT_EQ(Kit(i), "20 10 1.571 3 -4 2 0.25 0.5 0011");
}


// Debug drawing as the batcher receives it (lines only, so that one batch holds all of a call's).
class PhysicsDebugDrawing : public PhysicsJoints {
protected:
    void SetUp() override {
        PhysicsJoints::SetUp();
        DrawState_Reset();
        // Room enough in the staging block for a whole drawing in one batch.
        Graphics::AllocVertsNewBatch(PR_POINTLIST, nullptr, VERTEX_POS_COLOUR, 1024);
        Graphics::FlushBatch();
    }
    void TearDown() override {
        Graphics::FlushBatch();
        DrawState_Reset();
        PhysicsJoints::TearDown();
    }
    // The pending batch's vertices in room pixels (less the primitives' offset), as segments
    // "x1 y1 x2 y2" for a line list, else "kind n" and the box round them; the colour of the
    // first vertex as "rgb" when asked.
    static std::string Pending(bool colour = false) {
        const Graphics::PendingBatch& p = Graphics::g_PendingBatch;
        if (p.kind < 0 || p.count == 0) return "nothing";
        std::vector<float> xy;
        uint32_t first = 0;
        for (int32_t n = 0; n < p.count; ++n) {
            const uint8_t* v = p.staging + static_cast<size_t>(n) * static_cast<size_t>(p.stride);
            float x, y;
            std::memcpy(&x, v, 4);
            std::memcpy(&y, v + 4, 4);
            if (n == 0) std::memcpy(&first, v + 12, 4);
            xy.push_back(x - kPrimitivePixelOffsetX);
            xy.push_back(y - kPrimitivePixelOffsetY);
        }
        std::string out = colour ? "rgb " + std::to_string(first & 0xFFFFFF) + ": " : "";
        if (p.kind == PR_LINELIST) {
            for (size_t n = 0; n < xy.size(); n += 4)
                out += (n ? ", " : "") + Fixed(xy[n]) + " " + Fixed(xy[n + 1]) + " " + Fixed(xy[n + 2]) + " " + Fixed(xy[n + 3]);
            return out;
        }
        float x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
        for (size_t n = 0; n < xy.size(); n += 2) {
            x0 = std::min(x0, xy[n]), x1 = std::max(x1, xy[n]);
            y0 = std::min(y0, xy[n + 1]), y1 = std::max(y1, xy[n + 1]);
        }
        return out + "kind " + std::to_string(p.kind) + " box " + Fixed(x0) + " " + Fixed(y0) + " " + Fixed(x1) + " " + Fixed(y1);
    }
    std::string Draw(CInstance* i) {
        Graphics::FlushBatch();
        EXPECT_EQ(CallCase("physics_draw_debug", {}, i), (Outcome{"undefined", ""}));
        return Pending();
    }
};

// An instance's own drawing: its box's outline, then each joint on its body, newest first: a
// distance joint the line between its anchors, a pulley from the end on this body to its ground
// anchor and across to the other ground anchor, a prismatic joint from its first anchor to the
// body, a revolute joint a cross of 2 pixels each way at its anchor, a weld nothing; a circle
// round the body's position. A caller without a body draws nothing.
TEST_F(PhysicsDebugDrawing, AnInstancesFixturesAndJoints) {
    Scene();
    CInstance* d = Body(200, 200, 8, 1);
    CallCase("physics_joint_weld_create", Args(a, b, {150, 100, 0, 0, 0, 0}));
    CallCase("physics_joint_prismatic_create", Args(a, b, {150, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    CallCase("physics_joint_pulley_create", Args(b, c, {200, 50, 300, 40, 0, 0, 0, 0, 1, 0}));
    CallCase("physics_joint_distance_create", Args(b, d, {200, 100, 200, 200, 0}));
    CallCase("physics_joint_revolute_create", Args(a, c, {300, 100, 0, 0, 0, 0, 0, 0, 0}));
    const std::string box = "192 92 208 92, 208 92 208 108, 208 108 192 108, 192 108 192 92";
    EXPECT_EQ(Draw(b), box + ", 200 100 200 200, 200 100 200 50, 200 50 300 40, 150 100 200 100");
    EXPECT_EQ(Draw(c), "292 92 308 92, 308 92 308 108, 308 108 292 108, 292 108 292 92, 298 98 302 102, 298 102 302 98, "
                       "300 100 300 40, 200 50 300 40");
    CInstance* ring = Instance(400, 100);
    const double f = Real(CallCase("physics_fixture_create", {}));
    CallCase("physics_fixture_set_circle_shape", {RValue(f), RValue(5)});
    CallCase("physics_fixture_bind_ext", {RValue(f), RValue(double(ring->id)), RValue(40), RValue(0)});
    CallCase("physics_fixture_delete", {RValue(f)});
    const std::string circle = Draw(ring);
    EXPECT_EQ(circle.substr(0, circle.find(" box")), "kind " + std::to_string(PR_LINESTRIP));
    EXPECT_EQ(circle.substr(circle.find(" box")), " box 395 95 405 105") << "round the body, not the circle";
    EXPECT_EQ(Draw(Instance(10, 10)), "nothing");
    EXPECT_EQ(Draw(nullptr), "nothing");
    Physics_FreeRoomWorld(live.room);
    live.room->physicsWorldEnabled = false;
    EXPECT_EQ(CallCase("physics_draw_debug", {}, b), (Outcome{"undefined", kNoWorld}));
    EXPECT_EQ(CallCase("physics_world_draw_debug", {RValue(1)}), (Outcome{"undefined", kNoWorld}));
}

// The world's drawing by flags, of a static edge from (100, 200) to (300, 200) alone: 1 its
// segment in the static colour, 8 its bounding box in the box colour, 4 its body's axes (x red,
// y blue, 4 pixels) at its origin (100, 100); 16, 32 and 64 nothing. Flag 2 draws the joints.
TEST_F(PhysicsDebugDrawing, TheWorldByFlags) {
    World();
    CInstance* edge = Instance(100, 100);
    const double f = Real(CallCase("physics_fixture_create", {}));
    CallCase("physics_fixture_set_edge_shape", {RValue(f), RValue(0), RValue(100), RValue(200), RValue(100)});
    CallCase("physics_fixture_bind", {RValue(f), RValue(double(edge->id))});
    CallCase("physics_fixture_delete", {RValue(f)});
    auto draw = [](int flags) {
        Graphics::FlushBatch();
        EXPECT_EQ(CallCase("physics_world_draw_debug", {RValue(flags)}), (Outcome{"undefined", ""}));
        return Pending(true);
    };
    // The segment, then a point at either end of the two-sided edge.
    EXPECT_EQ(draw(1), "rgb " + std::to_string(128 | 230 << 8 | 128 << 16) + ": kind 1 box 100 200 300 200");
    EXPECT_EQ(draw(8).substr(0, draw(8).find(':')), "rgb " + std::to_string(230 | 76 << 8 | 230 << 16));
    EXPECT_EQ(draw(4), "rgb 255: 100 100 104 100, 100 100 100 104");
    EXPECT_EQ(draw(16), "nothing");
    EXPECT_EQ(draw(32 + 64), "nothing");
    EXPECT_EQ(draw(2), "nothing") << "no joint yet";
    // A weld as three segments: from body A to its anchor, between the anchors, from body B.
    CInstance* other = Body(200, 120, 8, 1);
    CallCase("physics_joint_weld_create", Args(edge, other, {150, 110, 0, 0, 0, 0}));
    EXPECT_EQ(draw(2), "rgb " + std::to_string(128 | 204 << 8 | 204 << 16) +
                           ": 100 100 150 110, 150 110 150 110, 200 120 150 110");
}


// physics_fixture_bind_ext places each kind of shape at the offset (30, 40) pixels turned with the
// instance (image_angle 90: kit angle -90 degrees, so (3, 4) m lies at (4, -3) in the body); the
// definition keeps its own place for the next bind (the kit orders a polygon's points). A second
// definition bound to a body left
// without fixtures sets its type.
TEST_F(PhysicsBuiltins, BindExtMovesEveryShapeKind) {
    World();
    auto shape = [](const b2Shape* s) {
        auto point = [](b2Vec2 v) { return Fixed(v.x) + " " + Fixed(v.y); };
        switch (s->GetType()) {
            case b2Shape::e_circle: return "circle " + point(static_cast<const b2CircleShape*>(s)->m_p);
            case b2Shape::e_edge: {
                const auto* e = static_cast<const b2EdgeShape*>(s);
                return "edge " + point(e->m_vertex1) + ", " + point(e->m_vertex2);
            }
            default: {
                const auto* p = static_cast<const b2PolygonShape*>(s);
                std::string out = "polygon";
                for (int32 k = 0; k < p->m_count; ++k) out += (k ? ", " : " ") + point(p->m_vertices[k]);
                return out;
            }
        }
    };
    auto fixtures = [&](CInstance* i) {
        std::string out;
        for (b2Fixture* f = i->physics->body->GetFixtureList(); f; f = f->GetNext())
            out = shape(f->GetShape()) + (out.empty() ? "" : "; ") + out;  // the kit lists the newest first
        return out;
    };
    const struct {
        const char* name;
        std::function<void(double)> make;
        const char* placed;
        const char* plain;
    } cases[] = {
        {"circle", [](double f) { CallCase("physics_fixture_set_circle_shape", {RValue(f), RValue(5)}); },
         "circle 4 -3", "circle 0 0"},
        {"edge", [](double f) { CallCase("physics_fixture_set_edge_shape", {RValue(f), RValue(0), RValue(0), RValue(10), RValue(0)}); },
         "edge 4 -3, 5 -3", "edge 0 0, 1 0"},
        {"box", [](double f) { CallCase("physics_fixture_set_box_shape", {RValue(f), RValue(10), RValue(5)}); },
         "polygon 3 -3.5, 5 -3.5, 5 -2.5, 3 -2.5", "polygon -1 -0.5, 1 -0.5, 1 0.5, -1 0.5"},
        {"polygon",
         [](double f) {
             CallCase("physics_fixture_set_polygon_shape", {RValue(f)});
             for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {0, 10}})
                 CallCase("physics_fixture_add_point", {RValue(f), RValue(x), RValue(y)});
         },
         "polygon 5 -3, 4 -2, 4 -3", "polygon 1 0, 0 1, 0 0"},
        {"chain",
         [](double f) {
             CallCase("physics_fixture_set_chain_shape", {RValue(f), RValue(0)});
             for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {10, 10}})
                 CallCase("physics_fixture_add_point", {RValue(f), RValue(x), RValue(y)});
         },
         "edge 4 -3, 5 -3; edge 5 -3, 5 -2", "edge 0 0, 1 0; edge 1 0, 1 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double f = Real(CallCase("physics_fixture_create", {}));
        c.make(f);
        CInstance* placed = Instance(100, 100, 90);
        EXPECT_EQ(CallCase("physics_fixture_bind_ext", {RValue(f), RValue(double(placed->id)), RValue(30), RValue(40)}),
                  (Outcome{"0", ""}));
        EXPECT_EQ(fixtures(placed), c.placed);
        CInstance* plain = Instance(100, 100, 90);
        EXPECT_EQ(CallCase("physics_fixture_bind", {RValue(f), RValue(double(plain->id))}), (Outcome{"0", ""}));
        EXPECT_EQ(fixtures(plain), c.plain);
        CallCase("physics_fixture_delete", {RValue(f)});
    }
    // Too few points for a polygon.
    const double few = Real(CallCase("physics_fixture_create", {}));
    CallCase("physics_fixture_set_polygon_shape", {RValue(few)});
    CallCase("physics_fixture_add_point", {RValue(few), RValue(0), RValue(0)});
    CallCase("physics_fixture_add_point", {RValue(few), RValue(10), RValue(0)});
    CInstance* i = Instance(200, 200);
    EXPECT_EQ(CallCase("physics_fixture_bind", {RValue(few), RValue(double(i->id))}),
              (Outcome{"-1", std::string("Too few vertices in polygon shape fixture for ") + Object_GetName(object)}));
    EXPECT_EQ(i->physics, nullptr);
    CallCase("physics_fixture_delete", {RValue(few)});
    // A static body whose only fixture went takes the type of the next definition bound.
    CInstance* body = Body(300, 300, 8, 0);
    EXPECT_EQ(body->physics->body->GetType(), b2_staticBody);
    EXPECT_EQ(CallCase("physics_remove_fixture", {RValue(double(body->id)), RValue(0)}, body), (Outcome{"1", ""}));
    const double dense = BoxFixture(8, 1);
    CallCase("physics_fixture_bind", {RValue(dense), RValue(double(body->id))});
    EXPECT_EQ(body->physics->body->GetType(), b2_dynamicBody);
    const double light = BoxFixture(4, 0);
    CallCase("physics_fixture_bind", {RValue(light), RValue(double(body->id))});
    EXPECT_EQ(body->physics->body->GetType(), b2_dynamicBody) << "a body with a fixture keeps its type";
}


// Points of a definition: none before a shape, none onto a circle or a box, none that would make a
// polygon concave or anti-clockwise or give it a ninth; a shape set again starts without points.
// Without a world a bind, a fixture's removal and the pause are refused with their messages.
TEST_F(PhysicsBuiltins, PointsAndWorldlessBodyCalls) {
    World();
    const std::string refused = "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
    auto point = [](double f, double x, double y) {
        return CallCase("physics_fixture_add_point", {RValue(f), RValue(x), RValue(y)}).error;
    };
    const double f = Real(CallCase("physics_fixture_create", {}));
    EXPECT_EQ(point(f, 0, 0), "physics_fixture_add_point called without shape having been set");
    CallCase("physics_fixture_set_circle_shape", {RValue(f), RValue(5)});
    EXPECT_EQ(point(f, 0, 0), refused);
    CallCase("physics_fixture_set_box_shape", {RValue(f), RValue(5), RValue(5)});
    EXPECT_EQ(point(f, 0, 0), refused);
    CallCase("physics_fixture_set_polygon_shape", {RValue(f)});
    EXPECT_EQ(point(f, 0, 0), "");
    EXPECT_EQ(point(f, 0, 10), "");
    EXPECT_EQ(point(f, 10, 0), "ERROR: The polygon shape for fixture " + std::to_string(int(f)) +
                                   " is concave or ordered anti-clockwise");
    CallCase("physics_fixture_set_polygon_shape", {RValue(f)});
    for (int k = 0; k < 8; ++k) {
        const double angle = k * kPhysicsPi / 4;  // clockwise on the screen
        EXPECT_EQ(point(f, 10 * std::cos(angle), 10 * std::sin(angle)), "") << k;
    }
    EXPECT_EQ(point(f, 5, 5), refused) << "a ninth point";
    CallCase("physics_fixture_set_polygon_shape", {RValue(f)});
    for (auto [x, y] : {std::pair{0, 0}, {20, 0}, {0, 20}}) EXPECT_EQ(point(f, x, y), "");
    CInstance* i = Instance(100, 100);
    ASSERT_EQ(CallCase("physics_fixture_bind", {RValue(f), RValue(double(i->id))}), (Outcome{"0", ""}));
    const auto* polygon = static_cast<const b2PolygonShape*>(i->physics->FindFixture(0)->GetShape());
    EXPECT_EQ(polygon->m_count, 3) << "only the points given since the shape was set";
    EXPECT_EQ(Fixed(polygon->m_vertices[0].x) + " " + Fixed(polygon->m_vertices[1].y), "2 2");
    // The body's first place is its previous place until it steps.
    CInstance* j = Body(250, 150, 8, 1);
    EXPECT_EQ(Fixed(j->physics->previousX) + " " + Fixed(j->physics->previousY), "25 15");
    // The pause holds every body where it is.
    EXPECT_EQ(CallCase("physics_pause_enable", {RValue(1)}), (Outcome{"undefined", ""}));
    j->physics->body->SetLinearVelocity({6, 0});
    Step(2);
    EXPECT_EQ(Fixed(j->x), "250");
    CallCase("physics_pause_enable", {RValue(0)});
    Step(1);
    EXPECT_EQ(Fixed(j->x), "251");

    Physics_FreeRoomWorld(live.room);
    live.room->physicsWorldEnabled = false;
    const std::string noBind = "Cannot bind a fixture if no physics world exists for the current room";
    EXPECT_EQ(CallCase("physics_fixture_bind", {RValue(f), RValue(double(i->id))}), (Outcome{"-1", noBind}));
    EXPECT_EQ(CallCase("physics_fixture_bind_ext", {RValue(f), RValue(double(i->id)), RValue(1), RValue(1)}),
              (Outcome{"-1", noBind}));
    EXPECT_EQ(CallCase("physics_remove_fixture", {RValue(double(i->id)), RValue(0)}).error, noBind);
    EXPECT_EQ(CallCase("physics_pause_enable", {RValue(1)}),
              (Outcome{"undefined", std::string("physics_pause_enable() ") + kNoWorld}));
    CallCase("physics_fixture_delete", {RValue(f)});
}

// physics_mass_properties sets the caller's mass, centre (pixels) and inertia about its origin;
// an inertia not above the mass times the centre's squared distance becomes that product, a
// value that is not finite changes nothing. physics_test_overlap with -1 tries the caller's own
// fixtures against its body where it is.
TEST_F(PhysicsBuiltins, MassPropertiesAndOverlapWithItself) {
    World();
    CInstance* i = Body(100, 100, 8, 1);
    auto mass = [&] {
        const b2Body* b = i->physics->body;
        return Fixed(b->GetMass()) + " " + Fixed(b->GetLocalCenter().x) + " " + Fixed(b->GetLocalCenter().y) + " " +
               Fixed(b->GetInertia());
    };
    EXPECT_EQ(mass(), "2.56 0 0 1.092");
    const struct {
        std::vector<double> args;
        const char* after;
    } cases[] = {
        {{5, 10, 20, 40}, "5 1 2 40"},
        {{5, 10, 20, 20}, "5 1 2 25"},  // at most 5 x 5 m^2: no inertia of its own
        {{NAN, 10, 20, 40}, "2.56 0 0 1.092"},
        {{5, 10, 20, INFINITY}, "2.56 0 0 1.092"},
        {{5, NAN, 0, 40}, "5 0 0 40"},
    };
    for (const auto& c : cases) {
        i->physics->body->ResetMassData();
        std::vector<RValue> args;
        for (double v : c.args) args.push_back(RValue(v));
        EXPECT_EQ(CallCase("physics_mass_properties", args, i), (Outcome{"undefined", ""}));
        EXPECT_EQ(mass(), c.after) << c.args[0] << " " << c.args[1] << " " << c.args[3];
    }
    auto overlap = [&](double x, double y) {
        return CallCase("physics_test_overlap", {RValue(x), RValue(y), RValue(0), RValue(-1)}, i).result;
    };
    EXPECT_EQ(overlap(110, 100) + overlap(120, 100), "10");
}

// physics_test_overlap turns the caller's shapes by the angle as phy_rotation counts it: a bar 40
// pixels long turned by 45 reaches a post 10 right and 10 below its centre, turned by -45 it
// points away from it. physics_remove_fixture with an object takes the fixture from each of its
// instances.
TEST_F(PhysicsBuiltins, OverlapAtAnAngleAndRemovalFromEveryInstance) {
    World();
    CInstance* bar = Instance(100, 100);
    const double f = Real(CallCase("physics_fixture_create", {}));
    CallCase("physics_fixture_set_box_shape", {RValue(f), RValue(20), RValue(2)});
    CallCase("physics_fixture_bind", {RValue(f), RValue(double(bar->id))});
    CallCase("physics_fixture_delete", {RValue(f)});
    CInstance* post = Body(110, 110, 2, 0);
    auto overlap = [&](double angle) {
        return CallCase("physics_test_overlap", {RValue(100), RValue(100), RValue(angle), RValue(double(post->id))}, bar)
            .result;
    };
    EXPECT_EQ(overlap(45), "1");
    EXPECT_EQ(overlap(-45), "0");
    EXPECT_EQ(overlap(0), "0");

    EXPECT_EQ(CallCase("physics_remove_fixture", {RValue(double(object)), RValue(0)}, bar), (Outcome{"1", ""}));
    EXPECT_EQ(bar->physics->body->GetFixtureList(), nullptr);
    EXPECT_EQ(post->physics->body->GetFixtureList(), nullptr);
    EXPECT_EQ(CallCase("physics_remove_fixture", {RValue(double(object)), RValue(0)}, bar), (Outcome{"0", ""}));
}


// Particle data by flag: velocity (4) in pixels per second, after a step slowed by the damping
// (1 / (1 + damping x dt / 10) a step), and the category (16) a single particle or a group's
// particles carry.
TEST_F(PhysicsParticles, VelocityAndCategoryData) {
    World(0.5f);
    CallCase("physics_particle_create", {RValue(0), RValue(10), RValue(10), RValue(60), RValue(-30), RValue(0), RValue(1), RValue(7)});
    CallCase("physics_particle_set_radius", {RValue(1)});
    auto data = [](int flags, int n) {
        const int32_t buffer = Buffer_Create(64, eBuffer_Grow, 1);
        CallCase("physics_particle_get_data", {RValue(buffer), RValue(flags)});
        IBuffer* b = Buffer_Get(buffer);
        std::string out;
        for (int k = 0; k < n; ++k) {
            float f;
            int32_t i;
            std::memcpy(&f, b->m_pData + 4 * k, 4);
            std::memcpy(&i, b->m_pData + 4 * k, 4);
            out += (k ? " " : "") + (flags == 16 ? std::to_string(i) : Fixed(f));
        }
        Buffer_Free(buffer);
        return out;
    };
    EXPECT_EQ(data(4, 2), "60 -30");
    EXPECT_EQ(data(16, 1), "7");
    CallCase("physics_particle_set_damping", {RValue(6)});
    Step();
    EXPECT_EQ(data(4, 2), "59.406 -29.703");  // x 1 / (1 + 6 / 600)
    // A group shaped without a begin carries category 0, one of strength 2 and category 5 its own.
    CallCase("physics_particle_group_circle", {RValue(1)});
    EXPECT_EQ(CallCase("physics_particle_group_end", {}).result, "0");
    EXPECT_EQ(data(16, 2), "7 0");
    CallCase("physics_particle_group_begin", {RValue(0), RValue(0), RValue(300), RValue(100), RValue(0), RValue(0), RValue(0),
                                              RValue(0), RValue(0xFF), RValue(1), RValue(2), RValue(5)});
    CallCase("physics_particle_group_circle", {RValue(1)});
    EXPECT_EQ(CallCase("physics_particle_group_end", {}).result, "1");
    EXPECT_EQ(data(16, 3), "7 0 5");
}

}  // namespace physics_builtins

namespace physics_builtins {

// A group begun with every argument distinct (scale 0.5, particles 0.5 m in radius): a circle of
// 3 pixels (1.5 m) fills its nine grid points turned by -30 degrees about (300, 100), each moving
// at the group's speed plus its turning (90 degrees a second) about that place, in the begun flags,
// colour, alpha and category; the group reads back its own place, angle, speeds and flags.
TEST_F(PhysicsParticles, AGroupCarriesEveryArgumentOfItsBegin) {
    World(0.5f);
    CallCase("physics_particle_set_radius", {RValue(1)});
    EXPECT_EQ(CallCase("physics_particle_group_begin", {RValue(257), RValue(1), RValue(300), RValue(100), RValue(30), RValue(4),
                                                        RValue(6), RValue(90), RValue(0x102030), RValue(0.5), RValue(2),
                                                        RValue(9)}),
              (Outcome{"undefined", ""}));
    CallCase("physics_particle_group_circle", {RValue(-3)});
    const double g = Real(CallCase("physics_particle_group_end", {}));
    ASSERT_EQ(g, 0);
    const struct {
        const char* name;
        const char* value;
    } reads[] = {
        {"physics_particle_group_count", "9"},           {"physics_particle_group_get_x", "300"},
        {"physics_particle_group_get_y", "100"},         {"physics_particle_group_get_angle", "-30"},
        {"physics_particle_group_get_centre_x", "300"},  {"physics_particle_group_get_centre_y", "100"},
        {"physics_particle_group_get_vel_x", "4"},       {"physics_particle_group_get_vel_y", "6"},
        {"physics_particle_group_get_ang_vel", "90"},    {"physics_particle_get_group_flags", "1"},
    };
    for (const auto& r : reads) EXPECT_EQ(Fixed(Real(CallCase(r.name, {RValue(g)}))), r.value) << r.name;
    // The first particle: grid point (-1, -1) m turned by -30 degrees is (-1.366, -0.366) m, so
    // (297.268, 99.268) pixels; its speed (2, 3) m/s plus 1.5708 rad/s x (0.366, -1.366) m, in
    // pixels a second.
    const int32_t buffer = Buffer_Create(64, eBuffer_Grow, 1);
    CallCase("physics_particle_get_data_particle", {RValue(0), RValue(buffer), RValue(1 + 2 + 4 + 8 + 16)});
    const uint8_t* data = Buffer_Get(buffer)->m_pData;
    uint32_t flags = 0, colour = 0;
    int32_t category = 0;
    float xy[4];
    std::memcpy(&flags, data, 4);
    std::memcpy(xy, data + 4, 16);
    std::memcpy(&colour, data + 20, 4);
    std::memcpy(&category, data + 24, 4);
    EXPECT_EQ(flags, 257u);
    EXPECT_EQ(Fixed(xy[0]) + " " + Fixed(xy[1]), "297.268 99.268");
    EXPECT_NEAR(xy[2], 5.14990f, 1e-3f);
    EXPECT_NEAR(xy[3], 1.70849f, 1e-3f);
    EXPECT_EQ(colour, 0x7F302010u);  // alpha 127, red 0x30, green 0x20, blue 0x10
    EXPECT_EQ(category, 9);
}

// The strength a group is begun with scales its springs: a bond of two spring particles (grid
// points (0, 0) and (1, 0) m of a thin polygon) turning at 90 degrees a second about the first
// stretches in a step, and the first is drawn towards the second in proportion to the strength.
TEST_F(PhysicsParticles, AGroupsStrengthScalesItsSprings) {
    auto pull = [&](double strength) {
        World(0.5f);
        CallCase("physics_particle_set_radius", {RValue(1)});
        CallCase("physics_particle_set_damping", {RValue(0)});
        CallCase("physics_particle_group_begin", {RValue(8), RValue(0), RValue(0), RValue(0), RValue(0), RValue(0),
                                                      RValue(0), RValue(90), RValue(0), RValue(1), RValue(strength),
                                                      RValue(0)});
        CallCase("physics_particle_group_polygon", {});
        for (auto [x, y] : {std::pair{-0.2, -0.2}, {2.2, -0.2}, {2.2, 0.2}, {-0.2, 0.2}})
            CallCase("physics_particle_group_add_point", {RValue(x), RValue(y)});
        CallCase("physics_particle_group_end", {});
        EXPECT_EQ(CallCase("physics_particle_count", {}).result, "2");
        Step();
        const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
        CallCase("physics_particle_get_data_particle", {RValue(0), RValue(buffer), RValue(4)});
        float v[2];
        std::memcpy(v, Buffer_Get(buffer)->m_pData, 8);
        Buffer_Free(buffer);
        Physics_FreeRoomWorld(live.room);
        return v[0];
    };
    // 0.25 x 60 x strength x (1 - L) / L, L = sqrt(1 + (pi / 2 / 60)^2), in pixels a second.
    const float length = std::sqrt(1 + std::pow(kPhysicsPi / 2 / 60, 2.0f));
    const float each = -0.25f * 60 * (1 - length) / length * 2;
    EXPECT_NEAR(pull(1), each, 1e-5f);
    EXPECT_NEAR(pull(2), 2 * each, 1e-5f);
    EXPECT_NEAR(pull(0.5), 0.5f * each, 1e-5f);
}

}  // namespace physics_builtins

#include "assets/sprite.h"
#include "runtime/console.h"
#include "support/capture_console.h"

namespace physics_builtins {

// Starts the sprite table with one 16 by 16 sprite of one image, named `name`; returns its index.
static int32_t AddSixteenSquareSprite(const char* name) {
    Sprite_Init();
    auto* sprite = new CSprite();
    sprite->width = sprite->height = 16;
    sprite->num_subimages = 1;
    return Sprite_Add(sprite, name);
}

// An instance set up from its object's physics data (scale 0.1): a circle needs a centre and a
// radius and an even image scale, and its body sits at the circle's centre with the radius
// scaled; an outline flipped on one axis takes its points in reverse order, so it stays clockwise;
// data without points binds nothing. What is refused is said on the debug console, and binds
// nothing.
TEST_F(PhysicsBuiltins, BodiesFromObjectData) {
    World();
    const int32_t spriteIndex = AddSixteenSquareSprite("phb_sprite");
    testsupport::CaptureConsole console;
    tagIConsole* previous = g_DebugConsole;
    g_DebugConsole = &console;
    CObject* o = Object_Find(object);
    Object_SetName(o, "obj_phys");
    o->spriteIndex = spriteIndex;
    const struct {
        const char* name;
        int32_t shape;
        std::vector<PhysicsPoint> points;
        float xscale, yscale;
        const char* body;  // the kit's fixture, or "none"
        const char* said;
    } cases[] = {
        {"no points", 0, {}, 1, 1, "none", "Physics data with no vertices found, ignoring\n"},
        {"a circle without its radius", 0, {{4, 2}}, 1, 1, "none", "Corrupt shape data for obj_phys\n"},
        {"a circle stretched", 0, {{4, 2}, {5, 0}}, 2, 1.5f, "none",
         "Image scale for physics object using circle collision should not vary across axes: obj_phys\n"},
        {"a circle", 0, {{4, 2}, {5, 0}}, 2, 2, "at 10.8 10.4 circle 1 at 0 0", ""},
        {"a box", 1, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, 1, "at 10 10 polygon 4 from 0 0 to 1 1", ""},
        {"a box flipped", 1, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, -1, 1, "at 10 10 polygon 4 from -1 0 to 0 1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        o->usesPhysics = false;
        CInstance* i = Instance(100, 100);
        o->usesPhysics = true;
        o->physicsShape = c.shape;
        o->physicsVertices = c.points;
        o->physicsVertexCount = static_cast<int32_t>(c.points.size());
        i->spriteIndex = spriteIndex;
        i->imageXScale = c.xscale;
        i->imageYScale = c.yscale;
        console.Take();
        Physics_SetupInstance(i);
        EXPECT_EQ(console.Take(), c.said);
        std::string body = "none";
        if (i->physics) {
            b2Body* k = i->physics->body;
            body = "at " + Fixed(k->GetPosition().x) + " " + Fixed(k->GetPosition().y);
            const b2Shape* s = k->GetFixtureList()->GetShape();
            if (s->GetType() == b2Shape::e_circle) {
                const auto* circle = static_cast<const b2CircleShape*>(s);
                body += " circle " + Fixed(circle->m_radius) + " at " + Fixed(circle->m_p.x) + " " + Fixed(circle->m_p.y);
            } else {
                const auto* polygon = static_cast<const b2PolygonShape*>(s);
                b2AABB box;
                polygon->ComputeAABB(&box, b2Transform(b2Vec2(0, 0), b2Rot(0)), 0);
                body += " polygon " + std::to_string(polygon->m_count) + " from " + Fixed(box.lowerBound.x + polygon->m_radius) +
                        " " + Fixed(box.lowerBound.y + polygon->m_radius) + " to " +
                        Fixed(box.upperBound.x - polygon->m_radius) + " " + Fixed(box.upperBound.y - polygon->m_radius);
            }
        }
        EXPECT_EQ(body, c.body);
    }
    g_DebugConsole = previous;
    o->usesPhysics = false;
    o->physicsVertices.clear();
    Physics_FreeRoomWorld(live.room);
    Sprite_Free();
}

// The body made from object data takes the object's material: damping, density, friction,
// restitution and collision group (two bodies of one positive group collide even without
// collision events between them).
TEST_F(PhysicsBuiltins, BodiesFromObjectDataTakeTheObjectsMaterial) {
    CPhysicsWorld* w = World();
    const int32_t spriteIndex = AddSixteenSquareSprite("phb_material");
    CObject* o = Object_Find(object);
    o->spriteIndex = spriteIndex;
    o->physicsShape = 1;
    o->physicsVertices = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    o->physicsVertexCount = 4;
    o->physicsLinearDamping = 0.25f;
    o->physicsAngularDamping = 0.5f;
    o->physicsDensity = 0.75f;
    o->physicsFriction = 0.125f;
    o->physicsRestitution = 0.375f;
    o->physicsGroup = 3;
    std::vector<CInstance*> made;
    for (float x : {100.0f, 200.0f}) {
        o->usesPhysics = false;
        CInstance* i = Instance(x, 100);
        o->usesPhysics = true;
        i->spriteIndex = spriteIndex;
        Physics_SetupInstance(i);
        ASSERT_NE(i->physics, nullptr);
        made.push_back(i);
    }
    b2Body* k = made[0]->physics->body;
    EXPECT_EQ(k->GetType(), b2_dynamicBody);
    EXPECT_EQ(k->GetLinearDamping(), 0.25f);
    EXPECT_EQ(k->GetAngularDamping(), 0.5f);
    b2Fixture* f = k->GetFixtureList();
    EXPECT_EQ(f->GetDensity(), 0.75f);
    EXPECT_EQ(f->GetFriction(), 0.125f);
    EXPECT_EQ(f->GetRestitution(), 0.375f);
    EXPECT_TRUE(w->ShouldCollide(f, made[1]->physics->body->GetFixtureList()));
    o->usesPhysics = false;
    o->physicsVertices.clear();
    Physics_FreeRoomWorld(live.room);
    Sprite_Free();
}

// An instance whose body sits at its circle's centre (8, 8) from the sprite origin follows the
// body round that centre: with the body turned a quarter (kit angle pi / 2) the offset (-8, -8)
// turns to (8, -8), so the instance stands at (116, 100) and its image angle reads -90.
TEST_F(PhysicsBuiltins, ATurnedBodyCarriesItsInstanceRoundTheCentre) {
    CPhysicsWorld* w = World();
    const int32_t spriteIndex = AddSixteenSquareSprite("phb_turned");
    CObject* o = Object_Find(object);
    o->spriteIndex = spriteIndex;
    o->physicsShape = 0;
    o->physicsVertices = {{8, 8}, {8, 0}};
    o->physicsVertexCount = 2;
    o->usesPhysics = false;
    CInstance* i = Instance(100, 100);
    o->usesPhysics = true;
    i->spriteIndex = spriteIndex;
    Physics_SetupInstance(i);
    ASSERT_NE(i->physics, nullptr);
    b2Body* k = i->physics->body;
    EXPECT_NEAR(k->GetPosition().x, 10.8f, 1e-5);
    EXPECT_NEAR(k->GetPosition().y, 10.8f, 1e-5);
    w->Update(60, false, live.room);
    EXPECT_NEAR(i->x, 100, 1e-3);
    EXPECT_NEAR(i->y, 100, 1e-3);
    k->SetTransform(k->GetPosition(), kPhysicsPi / 2);
    w->Update(60, false, live.room);
    EXPECT_NEAR(i->x, 116, 1e-3);
    EXPECT_NEAR(i->y, 100, 1e-3);
    EXPECT_NEAR(i->imageAngle, -90, 1e-3);
    o->usesPhysics = false;
    o->physicsVertices.clear();
    Physics_FreeRoomWorld(live.room);
    Sprite_Free();
}

}  // namespace physics_builtins

namespace physics_builtins {

// Without a world each particle built-in reports its own text before the world message and
// gives -1 where it has a result.
TEST_F(PhysicsParticles, EachParticleBuiltInNeedsAWorld) {
    live.room->physicsWorldEnabled = false;
    const struct {
        const char* name;
        int args;
        const char* result;
        const char* text;  // in the message, where it is not the name
    } cases[] = {
        {"physics_particle_create", 8, "-1", nullptr},
        {"physics_particle_delete", 1, "undefined", nullptr},
        {"physics_particle_set_category_flags", 2, "undefined", nullptr},
        {"physics_particle_draw", 4, "undefined", "physics_particles_draw"},
        {"physics_particle_draw_ext", 9, "undefined", "physics_particles_draw"},
        {"physics_particle_get_data", 2, "-1", "physics_particle_data"},
        {"physics_particle_get_data_particle", 3, "-1", nullptr},
        {"physics_particle_group_begin", 12, "undefined", nullptr},
        {"physics_particle_group_circle", 2, "undefined", nullptr},
        {"physics_particle_group_box", 3, "undefined", nullptr},
        {"physics_particle_group_end", 0, "-1", nullptr},
        {"physics_particle_group_delete", 1, "undefined", nullptr},
        {"physics_particle_group_get_data", 3, "-1", nullptr},
    };
    const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
    for (const auto& c : cases) {
        std::vector<RValue> args(static_cast<size_t>(c.args), RValue(0));
        if (c.name == std::string("physics_particle_get_data")) args[0] = RValue(buffer);
        EXPECT_EQ(CallCase(c.name, args), (Outcome{c.result, std::string(c.text ? c.text : c.name) + "() " + kNoWorld}))
            << c.name;
    }
}

// Particle data of a single particle or a group into a buffer at its position 2, over bytes of
// 0xAA: an index outside the particles, an empty or unknown group slot, or no flags (the flags
// argument left out) write nothing; a buffer that is not one is reported; the particle's flags
// and category land at the position, which stays.
TEST_F(PhysicsParticles, DataOfOneParticleOrGroupByIndex) {
    World(0.5f);
    Particle(10, 10, 0);
    Particle(20, 10, 1);
    CallCase("physics_particle_set_category_flags", {RValue(0), RValue(1)});
    CallCase("physics_particle_create", {RValue(256), RValue(30), RValue(10), RValue(0), RValue(0), RValue(0), RValue(1), RValue(6)});
    const int32_t buffer = Buffer_Create(16, eBuffer_Fixed, 1);
    IBuffer* b = Buffer_Get(buffer);
    auto bytes = [&](const std::vector<RValue>& args, const char* name) {
        std::memset(b->m_pData, 0xAA, 16);
        b->m_position = 2;
        const Outcome o = CallCase(name, args);
        char text[64];
        std::string out = o.result + (o.error.empty() ? "" : " " + o.error) + ":";
        for (int k = 0; k < 16; ++k) {
            std::snprintf(text, sizeof text, " %02x", b->m_pData[k]);
            out += text;
        }
        return out + " at " + std::to_string(b->m_position);
    };
    const std::string untouched = "-1: aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa at 2";
    const struct {
        const char* name;
        std::vector<RValue> args;
        std::string wrote;
    } cases[] = {
        {"physics_particle_get_data_particle", {RValue(-1), RValue(buffer), RValue(1)}, untouched},
        {"physics_particle_get_data_particle", {RValue(3), RValue(buffer), RValue(1)}, untouched},
        {"physics_particle_get_data_particle", {RValue(2), RValue(buffer)}, untouched},
        {"physics_particle_get_data_particle", {RValue(2), RValue(buffer), RValue(1 + 16)},
         "-1: aa aa 00 01 00 00 06 00 00 00 aa aa aa aa aa aa at 2"},
        {"physics_particle_get_data_particle", {RValue(0), RValue(buffer), RValue(1)}, "-1: aa aa 01 00 00 00 aa aa aa aa aa aa aa aa aa aa at 2"},
        {"physics_particle_get_data_particle", {RValue(0), RValue(buffer + 1), RValue(1)},
         "-1 Illegal Buffer Index: aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa at 2"},
        {"physics_particle_group_get_data", {RValue(0), RValue(buffer), RValue(1)}, untouched},
        {"physics_particle_group_get_data", {RValue(-1), RValue(buffer), RValue(1)}, untouched},
        {"physics_particle_group_get_data", {RValue(0), RValue(buffer + 1), RValue(1)},
         "-1 Illegal Buffer Index: aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa at 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytes(c.args, c.name), c.wrote) << c.name << " " << c.args[0].real << " " << c.args.size();
    // A bad index sets no particle's flags.
    CallCase("physics_particle_set_flags", {RValue(-1), RValue(2)});
    CallCase("physics_particle_set_flags", {RValue(3), RValue(2)});
    EXPECT_EQ(bytes({RValue(buffer), RValue(1)}, "physics_particle_get_data"), "-1: aa aa 01 00 00 00 01 00 00 00 00 01 00 00 aa aa at 2");
    // Flags by category: only the particles of that category.
    CallCase("physics_particle_set_category_flags", {RValue(6), RValue(64)});
    EXPECT_EQ(bytes({RValue(buffer), RValue(1)}, "physics_particle_get_data"), "-1: aa aa 01 00 00 00 01 00 00 00 40 00 00 00 aa aa at 2");
}

}  // namespace physics_builtins
