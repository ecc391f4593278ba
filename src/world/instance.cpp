#include "world/instance.h"

#include <cmath>

#include "runtime/call.h"
#include "runtime/gc.h"
#include "runtime/registry.h"
#include "runtime/variables.h"

// ---- World hooks --------------------------------------------------------------------------------

// The pending instance lists do not exist yet.
void PendingLists_RemoveInstance(CInstance*) {}
// The collision tree does not exist yet.
void CollisionTree_RemoveInstance(CInstance*) {}
// The collision tree's moved list does not exist yet.
void Collision_MarkMoved(CInstance*) {}
// The physics world does not exist yet, so no instance has a binding to destroy.
void PhysicsObject_Destroy(CPhysicsObject*) {}
// Skeleton animation does not exist yet, so no instance has an animation to destroy.
void SkeletonInstance_Destroy(CSkeletonInstance*) {}

// ---- Construction and destruction ---------------------------------------------------------------

namespace {
VXObjectBase* s_instancePrototype = nullptr;
}

VXObjectBase* Instance_GetPrototype() {
    if (!s_instancePrototype) {
        s_instancePrototype = Code_NewFunctionObject();
        if (s_instancePrototype) s_instancePrototype->className = "[[Instance]]";
    }
    return s_instancePrototype;
}

CInstance::CInstance(float x_, float y_, int32_t id_, int32_t objectIndex_, bool addToObjectLists)
    : VXObjectBase(static_cast<uint32_t>(g_InstanceVariableCount > 0 ? g_InstanceVariableCount : 0), KIND_UNSET) {
    id = id_;
    x = xstart = xprevious = x_;
    y = ystart = yprevious = y_;
    for (int32_t& alarm : alarms) alarm = -1;
    SetObjectIndex(objectIndex_, addToObjectLists);
    Register();
    objectKind = OBJECT_KIND_INSTANCE;
    prototype = Instance_GetPrototype();
    GC_WriteBarrier(this, prototype);
}

CInstance::~CInstance() {
    PendingLists_RemoveInstance(this);
    if (physics) {
        PhysicsObject_Destroy(physics);
        physics = nullptr;
    }
    delete pathTimeline;
    pathTimeline = nullptr;
    CollisionTree_RemoveInstance(this);
    if (object) {
        Object_RemoveInstance(object, this);
        object = nullptr;
    }
    if (skeleton) {
        SkeletonInstance_Destroy(skeleton);
        skeleton = nullptr;
    }
    sequenceInstance = nullptr;
    if (registrySlot >= 0) {
        if (ObjectRegistry_Get(registrySlot) == this) ObjectRegistry_Remove(registrySlot);
        registrySlot = -1;
    }
    CollisionTree_RemoveInstance(this);
}

void CInstance::Detach() {
    PendingLists_RemoveInstance(this);
    if (physics) {
        PhysicsObject_Destroy(physics);
        physics = nullptr;
    }
    CollisionTree_RemoveInstance(this);
    if (object) {
        Object_RemoveInstance(object, this);
        object = nullptr;
    }
    if (skeleton) {
        SkeletonInstance_Destroy(skeleton);
        skeleton = nullptr;
    }
    CollisionTree_RemoveInstance(this);
    VXObjectBase::Detach();
}

void CInstance::RemoveFromWorld() {
    PendingLists_RemoveInstance(this);
    CollisionTree_RemoveInstance(this);
    if (object) {
        Object_RemoveInstance(object, this);
        object = nullptr;
    }
}

bool CInstance::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    if (sequenceInstance) GC_QueueForMark(sequenceInstance, false);
    return true;
}

void CInstance::Release(bool keepMemberTable) {
    ClearMembers(keepMemberTable, nullptr);
    delete this;
}

void CInstance::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    ClearMembers(keepMemberTable, list);
    delete this;
}

void CInstance::SetObjectIndex(int32_t index, bool) {
    if (object) {
        Object_RemoveInstance(object, this);
        object = nullptr;
    }
    objectIndex = index == -1 ? 0 : index;
    // Binding to the object's definition (sprite, mask, depth, flags, lists) comes with the
    // object table; until then the instance has no object.
    instanceFlags |= IFLAG_BBOX_DIRTY;
    Collision_MarkMoved(this);
}

// ---- Game fields ----------------------------------------------------------------------------------

int32_t CInstance::GetAlarm(int32_t index) const {
    return index >= 0 && index < INSTANCE_ALARM_COUNT ? alarms[index] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value) {
    if (index >= 0 && index < INSTANCE_ALARM_COUNT) alarms[index] = value;
}

InstancePathTimeline* CInstance::PathTimeline() {
    if (!pathTimeline) pathTimeline = new InstancePathTimeline();
    return pathTimeline;
}

namespace {
// The nearest whole number (halves to even) when v lies within 0.0001 of it.
inline double Snap(double v) {
    const double n = std::nearbyint(v);
    return std::fabs(v - n) < 0.0001 ? n : v;
}
}  // namespace

void CInstance::ComputeDirectionAndSpeed() {
    const double h = hspeed;
    const double v = vspeed;
    double d;
    if (h != 0.0) {
        const double a = std::atan2(v, h) * 180.0 / 3.141592653589793;
        d = a <= 0.0 ? 0.0 - a : 360.0 - a;  // 0 - a: no negative zero
    } else {
        d = v > 0.0 ? 270.0 : (v < 0.0 ? 90.0 : 0.0);
    }
    d = std::fmod(Snap(d), 360.0);
    direction = static_cast<float>(d);
    speed = static_cast<float>(Snap(std::sqrt(h * h + v * v)));
    instanceFlags |= IFLAG_BBOX_DIRTY;
    Collision_MarkMoved(this);
}

void CInstance::AddMotion(float directionDegrees, float amount) {
    const float radians = directionDegrees * 3.1415927f / 180.0f;
    hspeed += std::cos(radians) * amount;
    vspeed -= std::sin(radians) * amount;
    ComputeDirectionAndSpeed();
}
