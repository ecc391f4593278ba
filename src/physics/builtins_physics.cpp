// The physics built-ins of worlds, fixture definitions and bodies, and the runner's hooks of the
// physics module (instance and room lives).
#include <cmath>

#include "physics/physics_world.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/value.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/selectors.h"

namespace {

// These texts are handed to Runtime_ReportError as arguments of a "%s" format, so a percent sign
// added to one of them would print as it stands.
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kNoBinding = "The instance does not have an associated physics representation";

// The kind tag is tested before the cast because a built-in can be called with a self that is null
// or some other kind of object. Both cases give null, which callers treat like an instance that is
// not there.
CInstance* AsInstance(VXObjectBase* o) {
    return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}
void SetReal(RValue& r, double v) { r = v; }

// The world of the current room, reporting the two messages of the world built-ins.
CPhysicsWorld* WorldOrReport() {
    // The room is tested first so that its absence gets its own message instead of the one about a
    // missing world.
    if (!g_CurrentRoom) {
        Runtime_ReportError("%s", kNoRoom);
        return nullptr;
    }
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (!w) Runtime_ReportError("%s", kNoWorld);
    return w;
}
// Leaves out the room test, so whatever makes the lookup return null is reported as kNoWorld. The
// built-ins that only need the scale, or only need a world to exist, use this one.
CPhysicsWorld* WorldOnlyOrReport() {
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (!w) Runtime_ReportError("%s", kNoWorld);
    return w;
}
// Looks up the definition whose id is in argument n. An unknown id is reported here, so callers
// just return on null.
CPhysicsFixture* FixtureOrReport(RValue* args, int n) {
    CPhysicsFixture* f = PhysicsFixture_Find(Arg_GetInt32(args, n));
    if (!f) Runtime_ReportError("%s", kNoFixture);
    return f;
}
// A self that is no instance and an instance without a body give the same message. After a
// non-null result the callers use the body without further tests.
CPhysicsObject* BindingOrReport(VXObjectBase* self) {
    CInstance* i = AsInstance(self);
    if (!i || !i->physics) {
        Runtime_ReportError("%s", kNoBinding);
        return nullptr;
    }
    return i->physics;
}
// Visits the live instances a target stands for. Dead, deactivated and soon to be destroyed ones
// are skipped, so the visitor may not run even once; callers must set their default result
// beforehand.
template <typename Visit>
void ForEachTarget(int32_t target, VXObjectBase* self, VXObjectBase* other, Visit visit) {
    InstanceIterator::ForEach(target, self, other, false, [&](CInstance* i) {
        if (i->instanceFlags & (IFLAG_DEAD | IFLAG_DEACTIVATED | IFLAG_DESTROY_PENDING)) return;
        visit(i);
    });
}

// ---- World ----

void F_WorldCreate(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const float scale = Arg_GetFloat(args, 0);
    if (!g_CurrentRoom) {
        Runtime_ReportError("%s", kNoRoom);
        return;
    }
    // The world is made for the current room. The room speed is cut to a whole number, so 59.9 is
    // passed on as 59.
    Physics_CreateWorld(g_CurrentRoom, scale, static_cast<int32_t>(Physics_RoomSpeed()));
}
void F_WorldGravity(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const float gx = Arg_GetFloat(args, 0), gy = Arg_GetFloat(args, 1);
    // Gravity is passed on as given; unlike shape sizes and points it is not multiplied by the
    // world's scale.
    if (CPhysicsWorld* w = WorldOrReport()) w->SetGravity(gx, gy);
}
void F_WorldUpdateSpeed(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const int32_t v = Arg_GetInt32(args, 0);
    if (CPhysicsWorld* w = WorldOrReport()) w->updateSpeed = v;
}
void F_WorldUpdateIterations(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const int32_t v = Arg_GetInt32(args, 0);
    if (CPhysicsWorld* w = WorldOrReport()) w->iterations = v;
}
void F_PauseEnable(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const bool v = Arg_GetBool(args, 0);
    // Looks the world up directly because its message carries the name of the built-in in front of
    // the shared text.
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (!w) {
        Runtime_ReportError("physics_pause_enable() %s", kNoWorld);
        return;
    }
    w->paused = v;
}

// ---- Fixture definitions ----

void F_FixtureCreate(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { SetReal(r, PhysicsFixture_Create()->id); }
// The id goes straight to PhysicsFixture_Delete without FixtureOrReport, so this function itself
// reports nothing for an unknown one.
void F_FixtureDelete(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    PhysicsFixture_Delete(Arg_GetInt32(args, 0));
}

// A setter on the definition: f(definition, value of argument 1).
#define FIXTURE_SETTER(Name, Reader, statement)                                  \
    void Name(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {        \
        CPhysicsFixture* f = FixtureOrReport(args, 0);                           \
        if (!f) return;                                                          \
        const auto v = Reader(args, 1);                                          \
        statement;                                                               \
    }
// The definition is found before argument 1 is read, so an unknown id ends the call at once. Two
// setters alter the value: friction is raised to at least 0, and the group is narrowed to 16 bits,
// where 40000 becomes -25536.
FIXTURE_SETTER(F_FixtureSetDensity, Arg_GetFloat, f->density = v)
FIXTURE_SETTER(F_FixtureSetRestitution, Arg_GetFloat, f->restitution = v)
FIXTURE_SETTER(F_FixtureSetFriction, Arg_GetFloat, f->friction = std::max(0.0f, v))
FIXTURE_SETTER(F_FixtureSetGroup, Arg_GetInt32, f->filter.group = static_cast<int16_t>(v))
FIXTURE_SETTER(F_FixtureSetSensor, Arg_GetBool, f->sensor = v)
FIXTURE_SETTER(F_FixtureSetLinearDamping, Arg_GetFloat, f->linearDamping = v)
FIXTURE_SETTER(F_FixtureSetAngularDamping, Arg_GetFloat, f->angularDamping = v)
FIXTURE_SETTER(F_FixtureSetAwake, Arg_GetBool, f->awake = v)
FIXTURE_SETTER(F_FixtureSetChainShape, Arg_GetBool, f->SetChainShape(v))

void F_FixtureSetKinematic(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // Takes no value and can only switch the flag on; no built-in in the table below switches it
    // off again.
    if (CPhysicsFixture* f = FixtureOrReport(args, 0)) f->kinematic = true;
}
void F_FixtureSetPolygonShape(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // Needs no world, because the polygon's points are scaled one at a time in F_FixtureAddPoint.
    if (CPhysicsFixture* f = FixtureOrReport(args, 0)) f->SetPolygonShape();
}
void F_FixtureSetCircleShape(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    CPhysicsFixture* f = FixtureOrReport(args, 0);
    if (!f) return;
    CPhysicsWorld* w = WorldOnlyOrReport();
    // The size is converted with the scale the world has now, so the world must exist before the
    // shape is set. With a scale of 0.1, a radius of 16 is stored as 1.6.
    if (w) f->SetCircleShape(Arg_GetFloat(args, 1) * w->scale);
}
void F_FixtureSetBoxShape(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    CPhysicsFixture* f = FixtureOrReport(args, 0);
    if (!f) return;
    CPhysicsWorld* w = WorldOnlyOrReport();
    if (w) f->SetBoxShape(Arg_GetFloat(args, 1) * w->scale, Arg_GetFloat(args, 2) * w->scale);
}
void F_FixtureSetEdgeShape(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    CPhysicsFixture* f = FixtureOrReport(args, 0);
    if (!f) return;
    CPhysicsWorld* w = WorldOnlyOrReport();
    if (w) {
        // Arguments 1 to 4 are coordinates, and each is scaled on its own.
        const float s = w->scale;
        f->SetEdgeShape(Arg_GetFloat(args, 1) * s, Arg_GetFloat(args, 2) * s, Arg_GetFloat(args, 3) * s,
                        Arg_GetFloat(args, 4) * s);
    }
}
void F_FixtureAddPoint(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    CPhysicsFixture* f = FixtureOrReport(args, 0);
    if (!f) return;
    CPhysicsWorld* w = WorldOnlyOrReport();
    if (!w) return;
    // Whether a point fits is decided inside AddPoint. Any refusal ends in the same message, which
    // lists the conditions together.
    if (!f->AddPoint(Arg_GetFloat(args, 1) * w->scale, Arg_GetFloat(args, 2) * w->scale))
        Runtime_ReportError(
            "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// Shared body of both bind built-ins. The result is set to -1 first, so every early return leaves
// a value the script can recognise as failure.
void Bind(RValue& r, VXObjectBase* self, VXObjectBase* other, RValue* args, float ox, float oy) {
    SetReal(r, -1);
    CPhysicsFixture* f = FixtureOrReport(args, 0);
    if (!f) return;
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (!w) {
        Runtime_ReportError("%s", kNoBindWorld);
        return;
    }
    // Each matching instance gets its own binding but only one id can be returned: with three
    // instances it is the third one's. If nothing matched it stays -1.
    int32_t last = -1;
    ForEachTarget(Arg_GetInt32(args, 1), self, other,
                  [&](CInstance* i) { last = w->BindFixture(f, i, ox, oy, false); });
    SetReal(r, last);
}
void F_FixtureBind(RValue& r, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
    Bind(r, self, other, args, 0, 0);
}
void F_FixtureBindExt(RValue& r, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
    // The offsets are read before Bind looks at the fixture, and they are handed on without
    // scaling.
    Bind(r, self, other, args, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}

// ---- Bodies ----

void F_RemoveFixture(RValue& r, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
    // Without a world the result is left as the caller passed it in; the -1 is written only after
    // the instances have been visited.
    if (!Physics_CurrentWorld()) {
        Runtime_ReportError("%s", kNoBindWorld);
        return;
    }
    // The order is the reverse of binding: the target comes first and the fixture id second.
    const int32_t id = Arg_GetInt32(args, 1);
    double result = -1;
    ForEachTarget(Arg_GetInt32(args, 0), self, other, [&](CInstance* i) {
        // Each instance with a body overwrites the result, and one without leaves it alone. If the
        // first removes its fixture (1) and the second has none of that id (0), the script gets 0;
        // if no instance had a body it gets -1.
        if (i->physics) result = i->physics->RemoveFixture(id) ? 1 : 0;
    });
    SetReal(r, result);
}

// Selects the property, so that one reader and one writer serve the three pairs of built-ins.
enum class Material { Density, Friction, Restitution };
void GetMaterial(RValue& r, VXObjectBase* self, RValue* args, Material m) {
    CPhysicsObject* b = BindingOrReport(self);
    if (!b) {
        SetReal(r, -1);
        return;
    }
    // Reads one kit fixture for the id, whereas SetMaterial writes to all parts of it. An unknown
    // id gives 0 and a missing body gives -1, so the script can tell them apart.
    b2Fixture* f = b->FindFixture(Arg_GetInt32(args, 0));
    double v = 0;
    if (f) v = m == Material::Density ? f->GetDensity() : m == Material::Friction ? f->GetFriction() : f->GetRestitution();
    SetReal(r, v);
}
void SetMaterial(RValue& r, VXObjectBase* self, RValue* args, Material m) {
    CPhysicsObject* b = BindingOrReport(self);
    if (!b) return;
    const float v = Arg_GetFloat(args, 1);
    // Every kit fixture of the id: a chain's edges together.
    if (const std::vector<b2Fixture*>* parts = b->FindFixtureParts(Arg_GetInt32(args, 0))) {
        for (b2Fixture* f : *parts) {
            // The comparison is false for NaN as well, so that also becomes 0. The friction line
            // gives 0 for NaN too, because std::max keeps its first argument then.
            if (m == Material::Density) f->SetDensity(v > 0 ? v : 0.0f);  // Box2D asserts on negatives
            else if (m == Material::Friction) f->SetFriction(std::max(0.0f, v));
            else f->SetRestitution(v);
        }
        // Box2D does not update a body's mass when a fixture's density changes. One call after the
        // loop covers all parts; it computes the mass anew from the fixtures and so replaces
        // values set by physics_mass_properties.
        if (m == Material::Density) b->body->ResetMassData();
    }
    // An id without fixtures also gives 0. Only a missing body leaves the result untouched.
    SetReal(r, 0);
}
void F_GetDensity(RValue& r, VXObjectBase* s, VXObjectBase*, int, RValue* a) { GetMaterial(r, s, a, Material::Density); }
void F_GetFriction(RValue& r, VXObjectBase* s, VXObjectBase*, int, RValue* a) { GetMaterial(r, s, a, Material::Friction); }
void F_GetRestitution(RValue& r, VXObjectBase* s, VXObjectBase*, int, RValue* a) { GetMaterial(r, s, a, Material::Restitution); }
void F_SetDensity(RValue& r, VXObjectBase* s, VXObjectBase*, int, RValue* a) { SetMaterial(r, s, a, Material::Density); }
void F_SetFriction(RValue& r, VXObjectBase* s, VXObjectBase*, int, RValue* a) { SetMaterial(r, s, a, Material::Friction); }
void F_SetRestitution(RValue& r, VXObjectBase* s, VXObjectBase*, int, RValue* a) { SetMaterial(r, s, a, Material::Restitution); }

// Forces and impulses: world points in pixels, vectors unscaled.
enum class Push { Force, Impulse };
// Common path of the four push built-ins: the body and the world must both exist, then the point
// is scaled and the vector taken as it is.
void Apply(VXObjectBase* self, RValue* args, Push kind, bool local) {
    CPhysicsObject* b = BindingOrReport(self);
    if (!b) return;
    CPhysicsWorld* w = WorldOnlyOrReport();
    if (!w) return;
    b2Vec2 point(Arg_GetFloat(args, 0) * w->scale, Arg_GetFloat(args, 1) * w->scale);
    b2Vec2 vector(Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
    if (!point.IsValid() || !vector.IsValid()) return;  // would carry the body out of the broad phase
    // A local point is turned and shifted by the body, a local vector only turned. For a body at
    // (2, 3) turned by 90 degrees, point (1, 0) becomes (2, 4) and vector (5, 0) becomes (0, 5).
    if (local) {
        point = b->body->GetWorldPoint(point);
        vector = b->body->GetWorldVector(vector);
    }
    // The true wakes a sleeping body; without it Box2D would ignore the push. A force acts over
    // the next step, an impulse changes the velocity immediately, and both also turn the body when
    // the point is off its centre of mass.
    if (kind == Push::Force) b->body->ApplyForce(vector, point, true);
    else b->body->ApplyLinearImpulse(vector, point, true);
}
void F_ApplyForce(RValue&, VXObjectBase* s, VXObjectBase*, int, RValue* a) { Apply(s, a, Push::Force, false); }
void F_ApplyImpulse(RValue&, VXObjectBase* s, VXObjectBase*, int, RValue* a) { Apply(s, a, Push::Impulse, false); }
void F_ApplyLocalForce(RValue&, VXObjectBase* s, VXObjectBase*, int, RValue* a) { Apply(s, a, Push::Force, true); }
void F_ApplyLocalImpulse(RValue&, VXObjectBase* s, VXObjectBase*, int, RValue* a) { Apply(s, a, Push::Impulse, true); }
void F_ApplyAngularImpulse(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
    CPhysicsObject* b = BindingOrReport(self);
    // The world is only required to exist; no length is involved, so its scale is not used.
    if (!b || !WorldOnlyOrReport()) return;
    const float impulse = Arg_GetFloat(args, 0);
    if (std::isfinite(impulse)) b->body->ApplyAngularImpulse(impulse, true);
}
void F_ApplyTorque(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
    CPhysicsObject* b = BindingOrReport(self);
    // The argument is read only when there is a body. A torque that is not finite is dropped
    // without a message.
    const float torque = b ? Arg_GetFloat(args, 0) : 0.0f;
    if (b && std::isfinite(torque)) b->body->ApplyTorque(torque, true);
}
void F_MassProperties(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
    CPhysicsObject* b = BindingOrReport(self);
    if (!b) return;
    CPhysicsWorld* w = WorldOnlyOrReport();
    if (!w) return;
    b2MassData m;
    m.mass = Arg_GetFloat(args, 0);
    m.center = {Arg_GetFloat(args, 1) * w->scale, Arg_GetFloat(args, 2) * w->scale};
    m.I = Arg_GetFloat(args, 3);
    // Box2D asserts unless the inertia exceeds mass x the centre's squared distance.
    // A centre that is not finite is the origin, before it is weighed against the inertia.
    if (!m.center.IsValid()) m.center.SetZero();
    // Box2D replaces a mass of zero or less by 1, so the test below has to weigh the inertia
    // against that same mass.
    const float mass = m.mass > 0 ? m.mass : 1.0f;
    // With mass 2 and centre (3, 4) the inertia must exceed 2 x 25 = 50, so 40 becomes 0, which
    // Box2D takes as no turning at all. The negated comparison also catches NaN.
    if (!(m.I - mass * b2Dot(m.center, m.center) > 0)) m.I = 0;
    // An infinite inertia passes the test above and is stopped here, as is a mass that is not
    // finite.
    if (!std::isfinite(m.mass) || !std::isfinite(m.I)) return;
    b->body->SetMassData(&m);
}

void F_TestOverlap(RValue& r, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
    SetReal(r, 0);
    CPhysicsObject* b = BindingOrReport(self);
    if (!b) return;
    CPhysicsWorld* w = WorldOnlyOrReport();
    if (!w) return;
    // The caller's fixtures are tested as if the body stood at this place and angle; the body
    // itself is never moved. The angle comes in degrees, so 90 becomes about 1.571.
    b2Transform trial({Arg_GetFloat(args, 0) * w->scale, Arg_GetFloat(args, 1) * w->scale},
                      b2Rot(Arg_GetFloat(args, 2) * kPhysicsPi / 180.0f));
    int32_t target = Arg_GetInt32(args, 3);
    bool hit = false;
    auto test = [&](CInstance* i) {
        // The iterator cannot be told to stop from here, so after the first hit the remaining
        // visits return at once.
        if (hit || !i->physics) return;
        const b2Transform& theirs = i->physics->body->GetTransform();
        for (b2Fixture* mine = b->body->GetFixtureList(); mine && !hit; mine = mine->GetNext())
            for (b2Fixture* f = i->physics->body->GetFixtureList(); f && !hit; f = f->GetNext())
                if (b2TestOverlap(mine->GetShape(), 0, f->GetShape(), 0, trial, theirs)) hit = true;
    };
    // The caller itself is handled without the iterator: its trial place is tested against where
    // its own body is now.
    if (target == -1) {
        if (CInstance* i = AsInstance(self)) test(i);
    } else {
        ForEachTarget(target, self, other, test);
    }
    if (hit) SetReal(r, 1);
}

// ---- Hooks ----

}  // namespace

// The slots are filled through a reference, so the hooks land in the shared table; with a copy the
// assignments would be lost on return.
void Physics_InstallHooks() {
    InstancePhysicsHooks& ih = Instance_PhysicsHooks();
    ih.destroy = PhysicsObject_Free;
    ih.setup = Physics_SetupInstance;
    ih.roomStart = Physics_RebuildRoom;
    ih.roomEnd = Physics_ReleaseRoom;
    ih.roomFreed = Physics_FreeRoomWorld;
}

void Physics_RegisterBuiltins() {
    // Each row is a script name, its function and an argument count. The functions ignore the
    // count they are passed and read args directly, so a row's number must cover the highest index
    // used: F_TestOverlap reads 0 to 3 and has 4.
    const BuiltinDef kDefs[] = {
        {"physics_world_create", F_WorldCreate, 1},
        {"physics_world_gravity", F_WorldGravity, 2},
        {"physics_world_update_speed", F_WorldUpdateSpeed, 1},
        {"physics_world_update_iterations", F_WorldUpdateIterations, 1},
        {"physics_world_draw_debug", PhysicsDebug_WorldDrawBuiltin(), 1},
        {"physics_pause_enable", F_PauseEnable, 1},
        {"physics_fixture_create", F_FixtureCreate, 0},
        {"physics_fixture_set_kinematic", F_FixtureSetKinematic, 1},
        {"physics_fixture_set_awake", F_FixtureSetAwake, 2},
        {"physics_fixture_set_density", F_FixtureSetDensity, 2},
        {"physics_fixture_set_restitution", F_FixtureSetRestitution, 2},
        {"physics_fixture_set_friction", F_FixtureSetFriction, 2},
        {"physics_fixture_set_collision_group", F_FixtureSetGroup, 2},
        {"physics_fixture_set_sensor", F_FixtureSetSensor, 2},
        {"physics_fixture_set_linear_damping", F_FixtureSetLinearDamping, 2},
        {"physics_fixture_set_angular_damping", F_FixtureSetAngularDamping, 2},
        {"physics_fixture_set_circle_shape", F_FixtureSetCircleShape, 2},
        {"physics_fixture_set_box_shape", F_FixtureSetBoxShape, 3},
        {"physics_fixture_set_edge_shape", F_FixtureSetEdgeShape, 5},
        {"physics_fixture_set_polygon_shape", F_FixtureSetPolygonShape, 1},
        {"physics_fixture_set_chain_shape", F_FixtureSetChainShape, 2},
        {"physics_fixture_add_point", F_FixtureAddPoint, 3},
        {"physics_fixture_bind", F_FixtureBind, 2},
        {"physics_fixture_bind_ext", F_FixtureBindExt, 4},
        {"physics_fixture_delete", F_FixtureDelete, 1},
        {"physics_apply_force", F_ApplyForce, 4},
        {"physics_apply_impulse", F_ApplyImpulse, 4},
        {"physics_apply_angular_impulse", F_ApplyAngularImpulse, 1},
        {"physics_apply_local_force", F_ApplyLocalForce, 4},
        {"physics_apply_local_impulse", F_ApplyLocalImpulse, 4},
        {"physics_apply_torque", F_ApplyTorque, 1},
        {"physics_mass_properties", F_MassProperties, 4},
        {"physics_draw_debug", PhysicsDebug_DrawBuiltin(), 0},
        {"physics_test_overlap", F_TestOverlap, 4},
        {"physics_remove_fixture", F_RemoveFixture, 2},
        {"physics_get_friction", F_GetFriction, 1},
        {"physics_get_density", F_GetDensity, 1},
        {"physics_get_restitution", F_GetRestitution, 1},
        {"physics_set_friction", F_SetFriction, 2},
        {"physics_set_density", F_SetDensity, 2},
        {"physics_set_restitution", F_SetRestitution, 2},
    };
    // The row count follows from the array size, so a new row needs no second change.
    Function_AddGroup(kDefs, static_cast<int32_t>(sizeof kDefs / sizeof kDefs[0]));
    Physics_RegisterJointBuiltins();
    Physics_RegisterParticleBuiltins();
}
