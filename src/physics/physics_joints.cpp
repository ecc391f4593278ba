// Joints between instance bodies: the program-wide joint table, the creation built-ins, values
// read and written by kind, motors and deletion.
//
// Box2D has no rope joint: a distance joint held between minimum 0 and maximum L stands in and is
// reported as a rope. A distance joint holds its distance through its minimum and maximum, so at
// frequency 0 all three equal the length and a frequency above 0 opens them for the spring.
// Springs take stiffness and damping: the frequency and damping ratio are kept as the script gave
// them and converted.
#include <cmath>
#include <map>

#include "physics/physics_world.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/selectors.h"

namespace {

// Keeps the joints scripts make in one table keyed by id and turns script arguments into Box2D
// definitions and back. A creation built-in finds and wakes both bodies, checks the numbers, fills
// a definition and passes it to Enter, which creates the joint, stores it and applies its spring.
// Later calls look the entry up by id and branch on JointType, so a rope is told apart from a
// distance joint. Entries hold raw Box2D pointers, so a joint must leave the table when it is
// destroyed, and gears must go before the joints they connect.
constexpr int32_t kTypeRope = 10;
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoJoint = "A joint does not exist";

struct CPhysicsJoint {
    CPhysicsWorld* world = nullptr;
    b2Joint* joint = nullptr;
    int32_t id = 0;
    // Set only by the rope built-in. Box2D sees a plain distance joint, so this flag is the one
    // thing that tells the two apart.
    bool rope = false;
    // Kept because Box2D holds just the converted stiffness and damping: GetValue reports these
    // two, and changing one of them needs the other to convert again.
    float frequency = 0, dampingRatio = 0;
};

// Raised before use, so the first id is 1. Deleting a joint does not lower it, so an old id held
// by a script does not come to mean a newer joint.
int32_t s_lastJointId = 0;
// Built on first use and shared by all physics worlds, which is why each entry carries its own
// world.
std::map<int32_t, CPhysicsJoint>& Joints() {
    static std::map<int32_t, CPhysicsJoint> table;
    return table;
}

// The pointer stays good while other joints are added or removed, as std::map does not move its
// entries, but not once this joint itself is deleted.
CPhysicsJoint* FindJoint(int32_t id) {
    auto it = Joints().find(id);
    return it == Joints().end() ? nullptr : &it->second;
}

// The rope flag is tested first. A rope therefore misses the distance cases of GetValue and
// SetValue: kinds 15, 17 and 18 read as 0 and are ignored when set, and kind 22 takes their place.
int32_t JointType(const CPhysicsJoint& j) { return j.rope ? kTypeRope : static_cast<int32_t>(j.joint->GetType()); }

// Gear joints hold pointers to their two joints: they go first.
void DeleteGearsOf(b2Joint* joint) {
    // Box2D gears connect revolute and prismatic joints only, so for another type there is nothing
    // to search for.
    if (joint->GetType() != e_revoluteJoint && joint->GetType() != e_prismaticJoint) return;
    for (auto it = Joints().begin(); it != Joints().end();) {
        b2Joint* g = it->second.joint;
        if (g->GetType() == e_gearJoint) {
            auto* gear = static_cast<b2GearJoint*>(g);
            if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) {
                it->second.world->kit()->DestroyJoint(g);
                // erase returns the entry after the removed one, so the continue must skip the
                // ++it below or that entry would go unchecked.
                it = Joints().erase(it);
                continue;
            }
        }
        ++it;
    }
}

bool DeleteJoint(int32_t id) {
    auto it = Joints().find(id);
    if (it == Joints().end()) return false;
    // A copy, because the erase on the next line destroys the entry while its world and joint
    // pointers are still needed. Then the gears go, and the joint itself last.
    CPhysicsJoint entry = it->second;
    Joints().erase(it);
    DeleteGearsOf(entry.joint);
    entry.world->kit()->DestroyJoint(entry.joint);
    return true;
}

// Springs: Box2D takes stiffness and damping.
void ApplySpring(CPhysicsJoint& j) {
    b2Joint* k = j.joint;
    float stiffness = 0, damping = 0;
    switch (k->GetType()) {
        case e_distanceJoint: {
            auto* d = static_cast<b2DistanceJoint*>(k);
            // A rope keeps the limits it was made with and has no stiffness, so it pulls only when
            // stretched to its maximum.
            if (j.rope) break;
            if (j.frequency > 0) {
                // The conversion uses the bodies' masses at this moment. Two dynamic bodies of
                // mass 2 act as a mass of 1, so frequency 1 and ratio 0.5 give a stiffness of
                // about 39.5 and a damping of about 6.28.
                b2LinearStiffness(stiffness, damping, j.frequency, j.dampingRatio, k->GetBodyA(), k->GetBodyB());
                d->SetMinLength(0);
                d->SetMaxLength(FLT_MAX);
            } else {
                // Box2D keeps the minimum at or below the maximum as each is set: open the minimum
                // first, so that a shorter length also lowers the maximum.
                d->SetMinLength(0);
                // Shortening from 5 to 3: with the minimum still at 5 the maximum would stay at 5.
                // With the minimum opened, the maximum drops to 3 and the next line brings the
                // minimum up to 3, which makes the joint rigid again.
                d->SetMaxLength(d->GetLength());
                d->SetMinLength(d->GetLength());
            }
            // Reached with both values still 0 when the frequency is 0, which clears a spring set
            // earlier.
            d->SetStiffness(stiffness);
            d->SetDamping(damping);
            break;
        }
        case e_wheelJoint:
            b2LinearStiffness(stiffness, damping, j.frequency, j.dampingRatio, k->GetBodyA(), k->GetBodyB());
            static_cast<b2WheelJoint*>(k)->SetStiffness(stiffness);
            static_cast<b2WheelJoint*>(k)->SetDamping(damping);
            break;
        case e_weldJoint:
            // The angular version works from rotational inertia instead of mass, since a weld's
            // spring acts on the angle. Frequency 0 gives stiffness 0, which Box2D treats as a
            // rigid weld.
            b2AngularStiffness(stiffness, damping, j.frequency, j.dampingRatio, k->GetBodyA(), k->GetBodyB());
            static_cast<b2WeldJoint*>(k)->SetStiffness(stiffness);
            static_cast<b2WeldJoint*>(k)->SetDamping(damping);
            break;
        default: break;
    }
}

// -1 self, -2 other, below 100000 the object's first instance, else the instance with that id.
CInstance* InstanceFromArgument(int32_t value, VXObjectBase* self, VXObjectBase* other) {
    auto asInstance = [](VXObjectBase* o) {
        return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
    };
    // The two special values must be tested before the check for negatives, which turns the
    // remaining ones, such as -3, into null. Self or other also gives null when it is not an
    // instance.
    if (value == -1) return asInstance(self);
    if (value == -2) return asInstance(other);
    if (value >= 100000) return CInstance_FindById(value);
    if (value < 0) return nullptr;
    CInstance* first = nullptr;
    InstanceIterator::ForEach(value, self, other, false, [&](CInstance* i) {
        // The iterator visits further matches too; only the first is kept, and it stays null when
        // there is none.
        if (!first) first = i;
    });
    return first;
}

// The checks shared by the creation built-ins; the two bodies, woken, or false.
bool JointBodies(const char* name, VXObjectBase* self, VXObjectBase* other, RValue* args, b2Body** a, b2Body** b,
                 CPhysicsWorld** world, bool wake = true) {
    // Checks run in a fixed order: first instance, second instance, then physics bodies and world.
    // Each failure reports one error, and the bodies are written out and woken only after all of
    // them pass.
    const int32_t first = Arg_GetInt32(args, 0), second = Arg_GetInt32(args, 1);
    CInstance* ia = InstanceFromArgument(first, self, other);
    if (!ia) {
        Runtime_ReportError("Unable to find instance: %d", first);
        return false;
    }
    CInstance* ib = InstanceFromArgument(second, self, other);
    if (!ib) {
        Runtime_ReportError("Unable to find instance: %d", second);
        return false;
    }
    *world = Physics_CurrentWorld();
    if (!ia->physics || !ib->physics) {
        // The world is fetched before this test so that, in a room without one, the script hears
        // about the missing world and not about an instance that could have no body there.
        if (!*world) Runtime_ReportError("%s", kNoWorld);
        else Runtime_ReportError("%s: An instance does not have an associated physics representation", name);
        return false;
    }
    if (!*world) {
        Runtime_ReportError("%s", kNoWorld);
        return false;
    }
    *a = ia->physics->body;
    *b = ib->physics->body;
    if (wake) {
        (*a)->SetAwake(true);
        (*b)->SetAwake(true);
    }
    return true;
}

int32_t Enter(CPhysicsWorld* world, const b2JointDef& def, bool rope = false, float frequency = 0, float ratio = 0) {
    // The id is taken and the Box2D joint made in the same step; the definition's values are used
    // at once, so callers can pass a local one.
    CPhysicsJoint entry{world, world->kit()->CreateJoint(&def), ++s_lastJointId, rope, frequency, ratio};
    CPhysicsJoint& stored = Joints()[entry.id] = entry;
    // Must run on the stored entry, after the joint exists, since it reads the joint's bodies and
    // the kept frequency. Joints without a spring pass through it unchanged.
    ApplySpring(stored);
    return entry.id;
}

// Reads two arguments in a row, x at n and y at n + 1, and takes them from room pixels to Box2D
// units: (320, 160) at a scale of 0.1 becomes (32, 16).
b2Vec2 Point(RValue* args, int n, float scale) { return {Arg_GetFloat(args, n) * scale, Arg_GetFloat(args, n + 1) * scale}; }
b2Vec2 Axis(RValue* args, int n) {
    b2Vec2 v(Arg_GetFloat(args, n), Arg_GetFloat(args, n + 1));
    // Written as a negated test so that NaN fails it as well as zero length, while IsValid catches
    // infinities. The axis is a direction, so it is not scaled.
    if (!(v.LengthSquared() > 0) || !v.IsValid()) v.Set(1, 0);  // Box2D normalises the axis
    return v;
}
float Radians(float degrees) { return degrees * kPhysicsPi / 180.0f; }

// Non-finite anchors, limits or rates would carry the bodies out of Box2D's broad phase.
bool FiniteArguments(RValue* args, int first, int argc) {
    // Starts after the two instance arguments, at index 2. The creation built-ins stop without an
    // error message when this fails, and the script gets -1.
    for (int n = first; n < argc; ++n)
        if (!std::isfinite(Arg_GetFloat(args, n))) return false;
    return true;
}

// Builds one creation built-in around a function named Make plus the built-in's own name, so
// F_Rope calls MakeF_Rope. The result is set to -1 first and replaced by the new id only when the
// bodies and numbers pass. The name argument appears only in error text.
#define JOINT_BUILTIN(Function, Name)                                                                    \
    void Function(RValue& r, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {          \
        r = -1.0;                                                                                        \
        b2Body *a = nullptr, *b = nullptr;                                                               \
        CPhysicsWorld* w = nullptr;                                                                      \
        if (!JointBodies(Name, self, other, args, &a, &b, &w)) return;                                   \
        if (!FiniteArguments(args, 2, argc)) return;                                                     \
        const float s = w->scale;                                                                        \
        (void)s;                                                                                         \
        r = static_cast<double>(Make##Function(a, b, w, args));                                         \
    }

int32_t MakeF_Distance(b2Body* a, b2Body* b, CPhysicsWorld* w, RValue* args) {
    b2DistanceJointDef d;
    // Initialize measures the length between the two anchors as they stand now. Enter is given no
    // frequency, so the joint starts rigid at that length until a script sets kind 18.
    d.Initialize(a, b, Point(args, 2, w->scale), Point(args, 4, w->scale));
    d.collideConnected = Arg_GetBool(args, 6);
    return Enter(w, d);
}
int32_t MakeF_Rope(b2Body* a, b2Body* b, CPhysicsWorld* w, RValue* args) {
    b2DistanceJointDef d;
    d.bodyA = a;
    d.bodyB = b;
    // The anchors are converted by hand because Initialize would take the length from their
    // present distance, while a rope's length comes from argument 6.
    d.localAnchorA = a->GetLocalPoint(Point(args, 2, w->scale));
    d.localAnchorB = b->GetLocalPoint(Point(args, 4, w->scale));
    // The floor keeps a zero or negative length from reaching Box2D, which needs a small positive
    // one. A length of 100 at a scale of 0.1 gives a maximum of 10.
    const float maximum = std::max(Arg_GetFloat(args, 6) * w->scale, b2_linearSlop);
    d.length = maximum;
    d.minLength = 0;
    d.maxLength = maximum;
    d.collideConnected = Arg_GetBool(args, 7);
    return Enter(w, d, true);
}
int32_t MakeF_Revolute(b2Body* a, b2Body* b, CPhysicsWorld* w, RValue* args) {
    b2RevoluteJointDef d;
    d.Initialize(a, b, Point(args, 2, w->scale));
    // Scripts give degrees in either order: 45 and -45 are sorted to about -0.785 and 0.785
    // radians.
    const float lower = Radians(Arg_GetFloat(args, 4)), upper = Radians(Arg_GetFloat(args, 5));
    d.lowerAngle = std::min(lower, upper);  // Box2D asserts lower <= upper
    d.upperAngle = std::max(lower, upper);
    d.enableLimit = Arg_GetBool(args, 6);
    d.maxMotorTorque = Arg_GetFloat(args, 7);
    d.motorSpeed = Arg_GetFloat(args, 8);
    d.enableMotor = Arg_GetBool(args, 9);
    d.collideConnected = Arg_GetBool(args, 10);
    return Enter(w, d);
}
int32_t MakeF_Prismatic(b2Body* a, b2Body* b, CPhysicsWorld* w, RValue* args) {
    b2PrismaticJointDef d;
    d.Initialize(a, b, Point(args, 2, w->scale), Axis(args, 4));
    // These limits are distances along the axis, so they are scaled like positions and not
    // converted as angles.
    const float lower = Arg_GetFloat(args, 6) * w->scale, upper = Arg_GetFloat(args, 7) * w->scale;
    d.lowerTranslation = std::min(lower, upper);
    d.upperTranslation = std::max(lower, upper);
    d.enableLimit = Arg_GetBool(args, 8);
    d.maxMotorForce = Arg_GetFloat(args, 9);
    d.motorSpeed = Arg_GetFloat(args, 10);
    d.enableMotor = Arg_GetBool(args, 11);
    d.collideConnected = Arg_GetBool(args, 12);
    return Enter(w, d);
}
int32_t MakeF_Pulley(b2Body* a, b2Body* b, CPhysicsWorld* w, RValue* args) {
    b2PulleyJointDef d;
    const b2Vec2 anchorA = a->GetWorldPoint({Arg_GetFloat(args, 6), Arg_GetFloat(args, 7)});
    const b2Vec2 anchorB = b->GetWorldPoint({Arg_GetFloat(args, 8), Arg_GetFloat(args, 9)});
    float ratio = Arg_GetFloat(args, 10);
    // The negated test also catches zero and negative ratios; twice b2_epsilon is the replacement
    // because the value must be strictly above b2_epsilon.
    if (!(ratio > b2_epsilon)) ratio = b2_epsilon * 2;  // Box2D asserts a positive ratio
    d.Initialize(a, b, Point(args, 2, w->scale), Point(args, 4, w->scale), anchorA, anchorB, ratio);
    d.collideConnected = Arg_GetBool(args, 11);
    return Enter(w, d);
}
int32_t MakeF_Wheel(b2Body* a, b2Body* b, CPhysicsWorld* w, RValue* args) {
    b2WheelJointDef d;
    d.Initialize(a, b, Point(args, 2, w->scale), Axis(args, 4));
    d.enableMotor = Arg_GetBool(args, 6);
    d.maxMotorTorque = Arg_GetFloat(args, 7);
    d.motorSpeed = Arg_GetFloat(args, 8);
    d.collideConnected = Arg_GetBool(args, 11);
    // The definition's own stiffness and damping stay at 0. Enter keeps the frequency (argument 9)
    // and ratio (argument 10) and ApplySpring converts them once the joint exists.
    return Enter(w, d, false, Arg_GetFloat(args, 9), Arg_GetFloat(args, 10));
}
int32_t MakeF_Weld(b2Body* a, b2Body* b, CPhysicsWorld* w, RValue* args) {
    b2WeldJointDef d;
    d.Initialize(a, b, Point(args, 2, w->scale));
    // Replaces the angle Initialize took from the bodies' present rotation. The sign is turned, so
    // 90 degrees is stored as about -1.57 radians.
    d.referenceAngle = -Radians(Arg_GetFloat(args, 4));
    d.collideConnected = Arg_GetBool(args, 7);
    return Enter(w, d, false, Arg_GetFloat(args, 5), Arg_GetFloat(args, 6));
}
int32_t MakeF_Friction(b2Body* a, b2Body* b, CPhysicsWorld* w, RValue* args) {
    b2FrictionJointDef d;
    d.Initialize(a, b, Point(args, 2, w->scale));
    d.maxForce = std::max(0.0f, Arg_GetFloat(args, 4));  // Box2D asserts non-negative limits
    d.maxTorque = std::max(0.0f, Arg_GetFloat(args, 5));
    d.collideConnected = Arg_GetBool(args, 6);
    return Enter(w, d);
}

JOINT_BUILTIN(F_Distance, "physics_joint_distance_create")
JOINT_BUILTIN(F_Rope, "physics_rope_distance_create")
JOINT_BUILTIN(F_Revolute, "physics_joint_revolute_create")
JOINT_BUILTIN(F_Prismatic, "physics_joint_prismatic_create")
JOINT_BUILTIN(F_Pulley, "physics_joint_pulley_create")
JOINT_BUILTIN(F_Wheel, "physics_joint_wheel_create")
JOINT_BUILTIN(F_Weld, "physics_joint_weld_create")
JOINT_BUILTIN(F_Friction, "physics_joint_friction_create")

void F_Gear(RValue& r, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
    // Written out instead of using the macro because the joint ids must be checked before the
    // bodies are woken. The result stays -1 on each early return.
    r = -1.0;
    b2Body *a = nullptr, *b = nullptr;
    CPhysicsWorld* w = nullptr;
    const int32_t first = Arg_GetInt32(args, 0), second = Arg_GetInt32(args, 1);
    CInstance* ia = InstanceFromArgument(first, self, other);
    CInstance* ib = ia ? InstanceFromArgument(second, self, other) : nullptr;
    if (ia && ib && ia->physics && ib->physics) {
        // The bodies are woken after the type check.
        CPhysicsJoint* j1 = FindJoint(Arg_GetInt32(args, 2));
        CPhysicsJoint* j2 = FindJoint(Arg_GetInt32(args, 3));
        if (!j1 || !j2) {
            Runtime_ReportError("%s", kNoJoint);
            return;
        }
        auto gearable = [](const CPhysicsJoint* j) {
            // Box2D asserts on gears made from other joint types. A joint that fails this gives -1
            // without an error message, unlike an unknown id.
            return !j->rope && (j->joint->GetType() == e_revoluteJoint || j->joint->GetType() == e_prismaticJoint);
        };
        if (!gearable(j1) || !gearable(j2)) return;
        if (!JointBodies("physics_joint_gear_create", self, other, args, &a, &b, &w)) return;
        b2GearJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.joint1 = j1->joint;
        d.joint2 = j2->joint;
        const float ratio = Arg_GetFloat(args, 4);
        // The macro's check on finite arguments does not run here, so a NaN or infinite ratio is
        // replaced by 1.
        d.ratio = std::isfinite(ratio) ? ratio : 1.0f;
        d.collideConnected = false;
        r = static_cast<double>(Enter(w, d));
        return;
    }
    // Reached when an instance or its physics is missing; called only so that JointBodies reports
    // which, with the same messages as the other built-ins.
    JointBodies("physics_joint_gear_create", self, other, args, &a, &b, &w);
}

CPhysicsJoint* JointOrReport(RValue* args) {
    CPhysicsJoint* j = FindJoint(Arg_GetInt32(args, 0));
    if (!j) Runtime_ReportError("%s", kNoJoint);
    return j;
}

double GetValue(CPhysicsJoint& j, int32_t kind) {
    b2Joint* k = j.joint;
    const float s = j.world->scale;
    const float invDt = j.world->updateSpeed != 0 ? 1.0f / static_cast<float>(j.world->updateSpeed) : 0.0f;
    const int32_t type = JointType(j);
    // Kinds 0 to 6 are answered for every joint type and return here; higher numbers mean
    // something only for certain types, and a type gives 0 for a kind it lacks. Positions are
    // divided by the scale to come back in room pixels.
    switch (kind) {
        case 0: return k->GetAnchorA().x / s;
        case 1: return k->GetAnchorA().y / s;
        case 2: return k->GetAnchorB().x / s;
        case 3: return k->GetAnchorB().y / s;
        case 4: return k->GetReactionForce(invDt).x;
        case 5: return k->GetReactionForce(invDt).y;
        case 6: return k->GetReactionTorque(invDt);
        default: break;
    }
    switch (type) {
        case e_revoluteJoint: {
            auto* r = static_cast<b2RevoluteJoint*>(k);
            switch (kind) {
                case 7: return r->GetMotorSpeed();
                case 8: return r->GetJointAngle();
                case 9: return r->GetMotorTorque(invDt);
                case 10: return r->GetMaxMotorTorque();
                // Limits are held in radians and go back to the degrees the creation call takes:
                // 0.785 reads as about 45.
                case 19: return r->GetLowerLimit() * 180.0f / kPhysicsPi;
                case 20: return r->GetUpperLimit() * 180.0f / kPhysicsPi;
                case 21: return r->IsLimitEnabled() ? 1 : 0;
                default: return 0;
            }
        }
        case e_prismaticJoint: {
            auto* p = static_cast<b2PrismaticJoint*>(k);
            switch (kind) {
                case 7: return p->GetMotorSpeed();
                case 11: return p->GetJointTranslation() / s;
                case 12: return p->GetJointSpeed();
                case 13: return p->GetMotorForce(invDt);
                case 14: return p->GetMaxMotorForce();
                default: return 0;
            }
        }
        case e_wheelJoint: {
            auto* wj = static_cast<b2WheelJoint*>(k);
            switch (kind) {
                case 7: return wj->GetMotorSpeed();
                case 9: return wj->GetMotorTorque(invDt);
                case 10: return wj->GetMaxMotorTorque();
                case 11: return wj->GetJointTranslation() / s;
                case 12: return wj->GetJointLinearSpeed();
                // Comes from the table entry, as Box2D has only the converted damping.
                case 17: return j.dampingRatio;
                case 18: return j.frequency;
                default: return 0;
            }
        }
        case e_distanceJoint:
            if (kind == 15) return static_cast<b2DistanceJoint*>(k)->GetLength() / s;
            if (kind == 17) return j.dampingRatio;
            if (kind == 18) return j.frequency;
            return 0;
        case e_weldJoint:
            if (kind == 8) return static_cast<b2WeldJoint*>(k)->GetReferenceAngle();
            if (kind == 17) return j.dampingRatio;
            if (kind == 18) return j.frequency;
            return 0;
        case e_pulleyJoint:
            if (kind == 15) return static_cast<b2PulleyJoint*>(k)->GetLengthA() / s;
            if (kind == 16) return static_cast<b2PulleyJoint*>(k)->GetLengthB() / s;
            return 0;
        case kTypeRope:
            return kind == 22 ? static_cast<b2DistanceJoint*>(k)->GetMaxLength() / s : 0;
        case e_frictionJoint:
            if (kind == 23) return static_cast<b2FrictionJoint*>(k)->GetMaxTorque();
            if (kind == 24) return static_cast<b2FrictionJoint*>(k)->GetMaxForce();
            return 0;
        default: return 0;
    }
}

void SetValue(CPhysicsJoint& j, int32_t kind, float v) {
    b2Joint* k = j.joint;
    const int32_t type = JointType(j);
    if (!std::isfinite(v)) return;  // Box2D asserts on invalid lengths and limits
    switch (type) {
        case e_revoluteJoint: {
            auto* r = static_cast<b2RevoluteJoint*>(k);
            if (kind == 7) {
                // Both bodies are woken even if the speed is the one already set, so a resting
                // pair starts to move.
                k->GetBodyA()->SetAwake(true);
                k->GetBodyB()->SetAwake(true);
                r->SetMotorSpeed(v);
            } else if (kind == 10) {
                r->SetMaxMotorTorque(v);
            } else if (kind == 19) {
                // A limit is stopped at the other one and not swapped with it. With limits of -45
                // and 45, setting the lower to 90 gives 45; to move the range to 90 and 120, set
                // the upper first.
                r->SetLimits(std::min(Radians(v), r->GetUpperLimit()), r->GetUpperLimit());
            } else if (kind == 20) {
                r->SetLimits(r->GetLowerLimit(), std::max(Radians(v), r->GetLowerLimit()));
            } else if (kind == 21) {
                r->EnableLimit(v > 0.5f);
            }
            break;
        }
        case e_prismaticJoint: {
            auto* p = static_cast<b2PrismaticJoint*>(k);
            if (kind == 7) {
                k->GetBodyA()->SetAwake(true);
                k->GetBodyB()->SetAwake(true);
                p->SetMotorSpeed(v);
            } else if (kind == 14) {
                p->SetMaxMotorForce(v);
            }
            break;
        }
        case e_wheelJoint: {
            auto* wj = static_cast<b2WheelJoint*>(k);
            if (kind == 7) {
                k->GetBodyA()->SetAwake(true);
                k->GetBodyB()->SetAwake(true);
                wj->SetMotorSpeed(v);
            } else if (kind == 10) {
                wj->SetMaxMotorTorque(v);
            } else if (kind == 17 || kind == 18) {
                (kind == 17 ? j.dampingRatio : j.frequency) = v;
                ApplySpring(j);
            }
            break;
        }
        case e_distanceJoint: {
            auto* d = static_cast<b2DistanceJoint*>(k);
            if (kind == 15) {
                d->SetLength(v);
                // Needed after the length changes: a rigid joint is held by its minimum and
                // maximum, which would otherwise stay at the old length.
                ApplySpring(j);
            } else if (kind == 17 || kind == 18) {
                (kind == 17 ? j.dampingRatio : j.frequency) = v;
                ApplySpring(j);
            }
            break;
        }
        case e_weldJoint:
            if (kind == 17 || kind == 18) {
                (kind == 17 ? j.dampingRatio : j.frequency) = v;
                ApplySpring(j);
            }
            break;
        case kTypeRope:
            if (kind == 22) {
                auto* d = static_cast<b2DistanceJoint*>(k);
                d->SetLength(v);
                // The minimum is near 0 already, so the maximum can go down as well as up; the
                // length follows it to stay inside the range.
                d->SetMaxLength(v);
                d->SetMinLength(0);
            }
            break;
        case e_frictionJoint:
            if (kind == 23) static_cast<b2FrictionJoint*>(k)->SetMaxTorque(std::max(0.0f, v));
            if (kind == 24) static_cast<b2FrictionJoint*>(k)->SetMaxForce(std::max(0.0f, v));
            break;
        default: break;
    }
}

void F_GetValue(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    CPhysicsJoint* j = JointOrReport(args);
    if (j) r = GetValue(*j, Arg_GetInt32(args, 1));
}
void F_SetValue(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    CPhysicsJoint* j = JointOrReport(args);
    if (j) SetValue(*j, Arg_GetInt32(args, 1), Arg_GetFloat(args, 2));
}
void F_EnableMotor(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    CPhysicsJoint* j = JointOrReport(args);
    if (!j || j->rope) return;
    const bool on = Arg_GetBool(args, 1);
    b2Joint* k = j->joint;
    const b2JointType type = k->GetType();
    // Types without a motor are ignored without an error and before the bodies are woken.
    if (type != e_revoluteJoint && type != e_prismaticJoint && type != e_wheelJoint) return;
    k->GetBodyA()->SetAwake(true);
    k->GetBodyB()->SetAwake(true);
    if (type == e_revoluteJoint) static_cast<b2RevoluteJoint*>(k)->EnableMotor(on);
    else if (type == e_prismaticJoint) static_cast<b2PrismaticJoint*>(k)->EnableMotor(on);
    else static_cast<b2WheelJoint*>(k)->EnableMotor(on);
}
void F_Delete(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    // The joint is destroyed through the world in its own entry; the current world is only
    // required to exist. An unknown id is ignored.
    if (!Physics_CurrentWorld()) {
        Runtime_ReportError("%s", kNoWorld);
        return;
    }
    DeleteJoint(id);
}

}  // namespace

void Physics_DeleteBodyJoints(b2Body* body) {
    for (;;) {
        // The list head is read again each round because deleting one joint can take gears with
        // it, so a saved next edge might already be gone. Each round destroys the head joint,
        // which ends the loop.
        b2JointEdge* edge = body->GetJointList();
        if (!edge) return;
        b2Joint* joint = edge->joint;
        int32_t id = -1;
        for (auto& [key, entry] : Joints())
            if (entry.joint == joint) id = key;
        if (id >= 0) {
            DeleteJoint(id);
        } else {
            // For a joint that is not in the table; gears from the table may still connect to it
            // and must go first.
            DeleteGearsOf(joint);
            body->GetWorld()->DestroyJoint(joint);
        }
    }
}

void Physics_ForgetWorldJoints(CPhysicsWorld* world) {
    for (auto it = Joints().begin(); it != Joints().end();)
        it = it->second.world == world ? Joints().erase(it) : std::next(it);
}

void Physics_RegisterJointBuiltins() {
    // The number in each entry is one more than the highest argument index its function reads: the
    // prismatic joint reads up to args[12] and has 13. Change both together.
    static const BuiltinDef kDefs[] = {
        {"physics_joint_distance_create", F_Distance, 7},
        {"physics_joint_rope_create", F_Rope, 8},
        {"physics_joint_revolute_create", F_Revolute, 11},
        {"physics_joint_prismatic_create", F_Prismatic, 13},
        {"physics_joint_pulley_create", F_Pulley, 12},
        {"physics_joint_wheel_create", F_Wheel, 12},
        {"physics_joint_gear_create", F_Gear, 5},
        {"physics_joint_weld_create", F_Weld, 8},
        {"physics_joint_friction_create", F_Friction, 7},
        {"physics_joint_enable_motor", F_EnableMotor, 2},
        {"physics_joint_get_value", F_GetValue, 2},
        {"physics_joint_set_value", F_SetValue, 3},
        {"physics_joint_delete", F_Delete, 1},
    };
    Function_AddGroup(kDefs, static_cast<int32_t>(sizeof kDefs / sizeof kDefs[0]));
}
