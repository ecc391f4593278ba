// The instance physics variables (phy_*): the body's state converted between the physics
// world's units (metres, radians, seconds) and the game's (pixels, degrees, steps).
#include <cmath>

#include "physics/physics_world.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/frame_timer.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "stdlib/world_vars.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

// About 57.29578, so a body angle of 1.5707964 radians reads as 90 degrees. The sign is kept,
// whereas the world update negates the angle when it writes an instance's image angle.
constexpr float kDegreesPerRadian = 180.0f / 3.1415927f;

// The object kind is checked before the downcast, so null and objects of other kinds both come out
// as null.
inline CInstance* AsInstance(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}
inline double ToReal(const RValue* v) { return v->Kind() == KIND_REAL ? v->real : RValue_ToReal(v); }

// The current room's world scale (metres per pixel); false without a world.
bool WorldScale(double* scale) {
    // Asking for the current world can create it, when the room has physics enabled and no world
    // has been made yet. On false the caller's scale is left as it was.
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (!w) return false;
    *scale = w->scale;
    return true;
}

// The body behind self and the world's scale; false (the read gives undefined) without either.
bool Body(VXObjectBase* self, PhysicsBodyState* state, double* scale) {
    CInstance* instance = AsInstance(self);
    // The instance test has to come first, because Physics_BodyState dereferences the instance
    // without checking it.
    if (!instance || !g_CurrentRoom) return false;
    // Written as a negated comparison so that NaN is refused along with zero and negative scales:
    // the getters divide by this value.
    if (!WorldScale(scale) || !(*scale > 0)) return false;
    return Physics_BodyState(instance, state);
}

// Steps per second, used to turn metres per second into pixels per step. Depending on the game's
// version2 flag it comes from the frame timer or from the current room, with 0 when there is no
// room.
double GameSpeed() {
    if (WorldVars_Game().version2) return g_FrameTimer.GetFPS();
    return g_CurrentRoom ? g_CurrentRoom->speed : 0.0;
}

// The setters below run once CheckWrite has found the body.
void SetDamping(CPhysicsObject* p, float angular, float linear) {
    // The two values are tested separately, so a non-finite one is dropped while the other is
    // still written. Each damping setter passes the body's present value for the one it does not
    // change.
    if (std::isfinite(angular)) p->body->SetAngularDamping(angular);
    if (std::isfinite(linear)) p->body->SetLinearDamping(linear);
}

// Writes need a body; those that use the scale also need a room with a physics world.
enum class WriteCheck { Ok, Skip, Fail };
// Unlike reads, which quietly give undefined, a write to something without a body is reported. The
// setter macro turns Skip into a true result with nothing written, and Fail, which has already
// been reported, into false.
WriteCheck CheckWrite(VXObjectBase* self, bool needsScale, double* scale) {
    CInstance* instance = AsInstance(self);
    PhysicsBodyState state;
    // The state read here is thrown away; the call serves only to learn whether there is a body.
    const bool hasBody = instance && Physics_BodyState(instance, &state);
    if (!hasBody) {
        Runtime_ReportError(
            "Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
            Runtime_ObjectName(instance ? instance->objectIndex : -1));
        return WriteCheck::Fail;
    }
    // Properties such as rotation or damping stop here, so they can be written without a current
    // room, and the caller's scale stays 0.
    if (!needsScale) return WriteCheck::Ok;
    if (!g_CurrentRoom) return WriteCheck::Skip;
    if (!WorldScale(scale)) {
        Runtime_ReportError("Can not set any physics properties as physics has not been in this room.");
        return WriteCheck::Fail;
    }
    return WriteCheck::Ok;
}

// The result is set to undefined before the body is looked up, so a read without a body, room or
// usable scale still succeeds and yields undefined. The expression may use b, the state in world
// units, and scale.
#define PHY_GETTER(Name, expression)                          \
    bool GV_##Name(VXObjectBase* self, int32_t, RValue* out) { \
        PhysicsBodyState b;                                    \
        double scale = 0;                                      \
        RValue_SetUndefined(out);                              \
        if (!Body(self, &b, &scale)) return true;              \
        *out = static_cast<double>(expression);                \
        return true;                                           \
    }
// The cast and the use of p rely on CheckWrite having returned Ok, which proves that self is an
// instance with a body. The state is read afresh into b so that a statement can change one
// component and hand the other back unchanged. The void casts silence unused-variable warnings for
// statements that leave out scale, v or p.
#define PHY_SETTER(Name, needsScale, statement)                                 \
    bool SV_##Name(VXObjectBase* self, int32_t, RValue* value) {               \
        double scale = 0;                                                       \
        const WriteCheck check = CheckWrite(self, needsScale, &scale);          \
        if (check != WriteCheck::Ok) return check == WriteCheck::Skip;          \
        CInstance* instance = static_cast<CInstance*>(self);                    \
        PhysicsBodyState b;                                                     \
        Physics_BodyState(instance, &b);                                        \
        CPhysicsObject* p = instance->physics;                                  \
        const double v = ToReal(value);                                         \
        statement;                                                              \
        (void)scale;                                                            \
        (void)v;                                                                \
        (void)p;                                                                \
        return true;                                                            \
    }

// Lengths are divided by the scale on a read and multiplied on a write: at scale 0.1 a body x of
// 20 reads as 200 pixels. The speed variables also divide by the game speed, so 6 metres per
// second at 0.1 and 30 steps per second reads as 2 pixels per step. Setters for one axis pass the
// other from b. Flags read as 1 or 0 and are switched on by values above 0.5. Types 1 and 2 are
// Box2D's kinematic and dynamic bodies.
PHY_GETTER(Rotation, b.angle* kDegreesPerRadian)
PHY_SETTER(Rotation, false, p->SetRotation(static_cast<float>(v) / kDegreesPerRadian))
PHY_GETTER(PositionX, b.x / scale)
PHY_SETTER(PositionX, true, p->SetPosition(static_cast<float>(v * scale), b.y))
PHY_GETTER(PositionY, b.y / scale)
PHY_SETTER(PositionY, true, p->SetPosition(b.x, static_cast<float>(v * scale)))
PHY_GETTER(AngularVelocity, b.angularVelocity* kDegreesPerRadian)
PHY_SETTER(AngularVelocity, false,
           p->SetAngularVelocity(static_cast<float>(v) / kDegreesPerRadian))
PHY_GETTER(LinearVelocityX, b.velocityX / scale)
PHY_SETTER(LinearVelocityX, true,
           p->SetLinearVelocity(static_cast<float>(v * scale), b.velocityY))
PHY_GETTER(LinearVelocityY, b.velocityY / scale)
PHY_SETTER(LinearVelocityY, true,
           p->SetLinearVelocity(b.velocityX, static_cast<float>(v * scale)))
PHY_GETTER(SpeedX, b.velocityX / scale / GameSpeed())
PHY_SETTER(SpeedX, true,
           p->SetLinearVelocity(static_cast<float>(v * scale * GameSpeed()), b.velocityY))
PHY_GETTER(SpeedY, b.velocityY / scale / GameSpeed())
PHY_SETTER(SpeedY, true,
           p->SetLinearVelocity(b.velocityX, static_cast<float>(v * scale * GameSpeed())))
PHY_GETTER(AngularDamping, b.angularDamping)
PHY_SETTER(AngularDamping, false, SetDamping(p, static_cast<float>(v), b.linearDamping))
PHY_GETTER(LinearDamping, b.linearDamping)
PHY_SETTER(LinearDamping, false, SetDamping(p, b.angularDamping, static_cast<float>(v)))
PHY_GETTER(Bullet, b.bullet ? 1 : 0)
PHY_SETTER(Bullet, false, p->body->SetBullet(v > 0.5))
PHY_GETTER(FixedRotation, b.fixedRotation ? 1 : 0)
PHY_SETTER(FixedRotation, false, p->body->SetFixedRotation(v > 0.5))
PHY_GETTER(Active, b.active ? 1 : 0)
PHY_SETTER(Active, false, p->body->SetEnabled(v > 0.5))
PHY_GETTER(Mass, b.mass)
PHY_GETTER(Inertia, b.inertia + b.mass * (b.localCentreX * b.localCentreX + b.localCentreY * b.localCentreY))
PHY_GETTER(ComX, b.worldCentreX / scale)
PHY_GETTER(ComY, b.worldCentreY / scale)
PHY_GETTER(Speed, std::sqrt(std::pow(b.velocityX / scale / GameSpeed(), 2) + std::pow(b.velocityY / scale / GameSpeed(), 2)))
PHY_GETTER(Dynamic, b.type == 2 ? 1 : 0)
PHY_GETTER(Kinematic, b.type == 1 ? 1 : 0)
PHY_GETTER(Sleeping, b.awake ? 0 : 1)
PHY_GETTER(PositionXprevious, b.previousX / scale)
PHY_GETTER(PositionYprevious, b.previousY / scale)

bool GV_CollisionPoints(VXObjectBase* self, int32_t, RValue* out) {
    PhysicsBodyState b;
    double scale = 0;
    // Without a body the count is undefined; with a body but no collision event running for it,
    // the count is 0.
    RValue_SetUndefined(out);
    if (!Body(self, &b, &scale)) return true;
    CPhysicsWorld* w = Physics_CurrentWorld();
    *out = static_cast<double>(w ? w->CollisionPointCount(static_cast<CInstance*>(self)) : 0);
    return true;
}

// Indexed contact reads: a negative index is reported; a missing contact leaves the result unset.
bool ContactRead(VXObjectBase* self, int32_t index, RValue* out, const char* name, bool normal, bool wantY) {
    // Checked before the body is looked up, so a negative index fails even for an instance that
    // has no physics.
    if (index < 0) {
        Runtime_ReportError("Invalid index passed to %s %d", name, index);
        return false;
    }
    PhysicsBodyState b;
    double scale = 0;
    RValue_SetUndefined(out);
    // Neither the state nor the scale is used below; the call only establishes that there is a
    // body to ask about.
    if (!Body(self, &b, &scale)) return true;
    CPhysicsWorld* w = Physics_CurrentWorld();
    float x = 0, y = 0;
    // ContactPoint already gives positions in pixels and normals as plain directions, so nothing
    // is converted here.
    if (w && w->ContactPoint(static_cast<CInstance*>(self), index, normal, &x, &y))
        *out = static_cast<double>(wantY ? y : x);
    return true;
}
// The first flag selects the contact normal instead of the contact point, the second selects y
// instead of x. The name is used only in the report of a bad index.
bool GV_CollisionX(VXObjectBase* s, int32_t i, RValue* o) { return ContactRead(s, i, o, "phy_collision_x", false, false); }
bool GV_CollisionY(VXObjectBase* s, int32_t i, RValue* o) { return ContactRead(s, i, o, "phy_collision_y", false, true); }
bool GV_ColNormalX(VXObjectBase* s, int32_t i, RValue* o) { return ContactRead(s, i, o, "phy_col_normal_x", true, false); }
bool GV_ColNormalY(VXObjectBase* s, int32_t i, RValue* o) { return ContactRead(s, i, o, "phy_col_normal_y", true, true); }

}  // namespace

// Copies the body's state in metres, radians and seconds. The instance must not be null; without a
// binding or a body the result is false and the output is left untouched.
bool Physics_BodyState(CInstance* instance, PhysicsBodyState* s) {
    if (!instance->physics || !instance->physics->body) return false;
    const b2Body* b = instance->physics->body;
    s->angle = b->GetAngle();
    s->x = b->GetPosition().x;
    s->y = b->GetPosition().y;
    s->angularVelocity = b->GetAngularVelocity();
    s->velocityX = b->GetLinearVelocity().x;
    s->velocityY = b->GetLinearVelocity().y;
    s->angularDamping = b->GetAngularDamping();
    s->linearDamping = b->GetLinearDamping();
    s->mass = b->GetMass();
    // Box2D's inertia is already about the origin; the variable adds the offset itself.
    s->localCentreX = b->GetLocalCenter().x;
    s->localCentreY = b->GetLocalCenter().y;
    // Taking mass times squared distance off leaves the inertia about the centre of mass. With
    // mass 2, a centre at (3, 4) and a Box2D inertia of 60, the stored value is 60 - 2 * 25 = 10,
    // and the phy_inertia getter adds the 50 back.
    s->inertia = b->GetInertia() - s->mass * (s->localCentreX * s->localCentreX + s->localCentreY * s->localCentreY);
    s->worldCentreX = b->GetWorldCenter().x;
    s->worldCentreY = b->GetWorldCenter().y;
    // Kept on the binding, not in Box2D: the world update stores the position there before it
    // steps, so these hold the place before the last update that was not paused.
    s->previousX = instance->physics->previousX;
    s->previousY = instance->physics->previousY;
    s->bullet = b->IsBullet();
    s->fixedRotation = b->IsFixedRotation();
    s->active = b->IsEnabled();
    s->awake = b->IsAwake();
    s->type = static_cast<int32_t>(b->GetType());
    return true;
}

// Each name is registered with its getter and setter. The variables from phy_mass onwards have a
// null setter, as this code defines no write for them.
void PhysicsVars_Register() {
    struct Entry {
        const char* name;
        BuiltinVarGetter getter;
        BuiltinVarSetter setter;
    };
    static const Entry kEntries[] = {
        {"phy_rotation", GV_Rotation, SV_Rotation},  // 55
        {"phy_position_x", GV_PositionX, SV_PositionX},
        {"phy_position_y", GV_PositionY, SV_PositionY},
        {"phy_angular_velocity", GV_AngularVelocity, SV_AngularVelocity},
        {"phy_linear_velocity_x", GV_LinearVelocityX, SV_LinearVelocityX},
        {"phy_linear_velocity_y", GV_LinearVelocityY, SV_LinearVelocityY},
        {"phy_speed_x", GV_SpeedX, SV_SpeedX},
        {"phy_speed_y", GV_SpeedY, SV_SpeedY},
        {"phy_angular_damping", GV_AngularDamping, SV_AngularDamping},
        {"phy_linear_damping", GV_LinearDamping, SV_LinearDamping},
        {"phy_bullet", GV_Bullet, SV_Bullet},
        {"phy_fixed_rotation", GV_FixedRotation, SV_FixedRotation},
        {"phy_active", GV_Active, SV_Active},
        {"phy_mass", GV_Mass, nullptr},
        {"phy_inertia", GV_Inertia, nullptr},
        {"phy_com_x", GV_ComX, nullptr},
        {"phy_com_y", GV_ComY, nullptr},
        {"phy_speed", GV_Speed, nullptr},
        {"phy_dynamic", GV_Dynamic, nullptr},
        {"phy_kinematic", GV_Kinematic, nullptr},
        {"phy_sleeping", GV_Sleeping, nullptr},
        {"phy_position_xprevious", GV_PositionXprevious, nullptr},
        {"phy_position_yprevious", GV_PositionYprevious, nullptr},
        {"phy_collision_points", GV_CollisionPoints, nullptr},
        {"phy_collision_x", GV_CollisionX, nullptr},
        {"phy_collision_y", GV_CollisionY, nullptr},
        {"phy_col_normal_x", GV_ColNormalX, nullptr},
        {"phy_col_normal_y", GV_ColNormalY, nullptr},  // 82
    };
    for (const Entry& e : kEntries) Variable_BuiltIn_Add(e.name, e.getter, e.setter);
}

