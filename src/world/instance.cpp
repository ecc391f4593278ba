/*
 * Keeps the state of the world's instances and the records that refer to them: the id map, the
 * objects' instance lists, the collision tree and the lists of postponed work. Setters store a
 * value and then mark what depends on it, such as the bounding box, the draw flag or the stamps
 * that event passes compare. An object change takes effect in two steps, ChangeObject at once and
 * ApplyObjectChange later for the lists. An instance ends through deletion or through the
 * collector, and on both ways it leaves those records before its memory goes.
 */
#include "world/instance.h"

#include "runtime/services.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "assets/skeleton_anim_data.h"
#include "runtime/call.h"
#include "runtime/gc.h"
#include "runtime/hash_map.h"
#include "runtime/method.h"
#include "runtime/protocol.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "world/object.h"
#include "assets/sprite.h"
#include "world/skeleton_instance.h"

// ---- Modules not present yet ----------------------------------------------------------------------

InstancePhysicsHooks& Instance_PhysicsHooks() {
    // Built on the first call, so a hook can be installed during static initialisation whatever
    // the order of the source files.
    static InstancePhysicsHooks hooks;
    return hooks;
}
void PhysicsObject_Destroy(CPhysicsObject* physics) {
    if (physics && Instance_PhysicsHooks().destroy) Instance_PhysicsHooks().destroy(physics);
}

namespace {

// The frame count of a sprite; false when no sprite has that index.
bool SpriteFrameCount(int32_t sprite, int32_t* frames) {
    const CSprite* s = Sprite_Get(sprite);
    *frames = s ? s->num_subimages : 0;
    // The result tells a missing sprite from one with no frames; *frames is 0 in both cases.
    return s != nullptr;
}
void PhysicsBody_CreateFor(CInstance* instance) {
    if (Instance_PhysicsHooks().setup) Instance_PhysicsHooks().setup(instance);
}

bool s_roomsHaveLayers = false;
int32_t s_lastInstanceId = 0;
CIdHashMap<CInstance*>* s_instanceMap = nullptr;
VXObjectBase* s_instancePrototype = nullptr;

}  // namespace

int64_t g_EventPassCounter = 0;
uint64_t g_InstanceRunStamp = 0;
InstancePtrArray g_PendingActivation;
InstancePtrArray g_PendingObjectChange;
InstancePtrArray g_DepthChangedInstances;
bool g_ActiveListDirty = false;
bool g_DeactivatedListDirty = false;

void InstanceFlagWord::RunBitsChanged() const {
    // The word is always an instance's member (its constructors are CInstance's alone).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr size_t kOffset = offsetof(CInstance, instanceFlags);
#pragma GCC diagnostic pop
    const auto* instance = reinterpret_cast<const CInstance*>(reinterpret_cast<const char*>(this) - kOffset);
    // Moves in every case and before anything else: EventPass_RunStretch compares this stamp after
    // each event and stops when it differs.
    ++g_PassChangeStamp;
    // Waiting for an object change, it sits in its first object's list as well: every cache goes.
    if (instance->firstObject) {
        // This stamp counts for all objects at once, whereas the instanceGateStamp below makes
        // just one object's cached states stale.
        ++g_InstanceRunStamp;
        return;
    }
    // Otherwise only its object's list holds it (the object by index, so never a freed one: a
    // pass finds its objects by index too).
    if (CObject* object = Object_Find(instance->objectIndex))
        if (!EventPass_UpdateGate(object, instance)) ++object->instanceGateStamp;
}

void Instance_SetRoomsHaveLayers(bool on) { s_roomsHaveLayers = on; }
bool Instance_RoomsHaveLayers() { return s_roomsHaveLayers; }

// ---- Pointer arrays and the pending lists ---------------------------------------------------------

void InstancePtrArray::Add(CInstance* instance) {
    // Capacity runs 16, 32, 64 and so on. The result of realloc goes to a separate pointer first,
    // because on failure the old block is still the list's own.
    if (count == capacity) {
        const int32_t grown = capacity > 0 ? capacity * 2 : 16;
        auto** bigger = static_cast<CInstance**>(std::realloc(items, sizeof(CInstance*) * static_cast<size_t>(grown)));
        if (!bigger) return;  // out of memory: the request is dropped, the list stays intact
        items = bigger;
        capacity = grown;
    }
    items[count++] = instance;
}

bool InstancePtrArray::AddUnique(CInstance* instance) {
    if (Contains(instance)) return false;
    Add(instance);
    return true;
}

bool InstancePtrArray::Contains(const CInstance* instance) const {
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == instance) return true;
    return false;
}

bool InstancePtrArray::Remove(const CInstance* instance) {
    // Compacts in place: the order of the others stays and every duplicate goes. Removing A from A
    // B A C leaves B C with a count of 2. An index held across this call may name another instance
    // afterwards.
    bool removed = false;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (items[i] == instance) {
            removed = true;
            continue;
        }
        items[kept++] = items[i];
    }
    count = kept;
    return removed;
}

void InstancePtrArray::Free() {
    std::free(items);
    items = nullptr;
    // Zero capacity makes the next Add start again with a fresh block of 16.
    count = capacity = 0;
}

void PendingLists_Clear() {
    g_PendingActivation.Clear();
    g_PendingObjectChange.Clear();
    g_DepthChangedInstances.Clear();
}

// A deleted instance must not stay behind on any list (the depth sort would read freed memory).
void PendingLists_RemoveInstance(CInstance* instance) {
    if (!instance) return;
    g_PendingActivation.Remove(instance);
    // The flag mirrors membership of this list, as ChangeObject sets both, so it is cleared only
    // when the instance was really listed.
    if (g_PendingObjectChange.Remove(instance)) instance->instanceFlags &= ~IFLAG_PENDING;
    g_DepthChangedInstances.Remove(instance);
}

// ---- Ids and the id map ---------------------------------------------------------------------------

int32_t Instance_LastId() { return s_lastInstanceId; }
void Instance_SetLastId(int32_t id) { s_lastInstanceId = id; }
// Increments first: after Instance_SetLastId(500) the next id is 501.
int32_t Instance_NextId() { return ++s_lastInstanceId; }

void InstanceMap_Add(CInstance* instance) {
    if (!instance || instance->id < 0) return;  // negative ids are never looked up
    if (!s_instanceMap) s_instanceMap = new CIdHashMap<CInstance*>(64);
    s_instanceMap->Insert(instance->id, instance);
}

void InstanceMap_Remove(CInstance* instance) {
    if (!instance || !s_instanceMap) return;
    CInstance** found = s_instanceMap->Find(instance->id);
    // CopyFrom can give two instances the same id. The entry goes only if it names this very
    // instance, or removing a copy would make the other one impossible to find by id.
    if (found && *found == instance) s_instanceMap->Remove(instance->id);
}

CInstance* CInstance_FindById(int32_t id) {
    if (id < 0 || !s_instanceMap) return nullptr;
    CInstance** found = s_instanceMap->Find(id);
    return found ? *found : nullptr;
}

int32_t InstanceMap_Count() { return s_instanceMap ? s_instanceMap->Count() : 0; }

void InstanceMap_ForEach(void (*visit)(CInstance* instance, void* user), void* user) {
    if (!s_instanceMap || !visit) return;
    s_instanceMap->ForEach([&](int32_t, CInstance*& instance) { visit(instance, user); });
}

void CInstance_DeleteAll() {
    if (s_instanceMap) {
        // Take the instances out first: deleting one must not walk a map that is being emptied.
        InstancePtrArray doomed;
        s_instanceMap->ForEach([&](int32_t, CInstance*& instance) { doomed.Add(instance); });
        delete s_instanceMap;
        // With the pointer null, the InstanceMap_Remove that each instance runs on its way out
        // returns at once.
        s_instanceMap = nullptr;
        for (int32_t i = 0; i < doomed.count; ++i) Instance_LetGo(doomed.items[i]);
        doomed.Free();
    }
    PendingLists_Clear();
}

// ---- Construction and destruction ---------------------------------------------------------------

// New variable tables (a game restart) give members new ids: the prototype made with the old
// ones is dropped (left to the collector, like the runtime's shared prototypes) and made again
// on next use.
static void ForgetInstancePrototype() {
    s_instancePrototype = nullptr;
}

VXObjectBase* Instance_GetPrototype() {
    // Made on first use and shared by the instances. It is marked as a shared object through the
    // reset handler, so a restart brings the code back here for a new one.
    if (!s_instancePrototype) {
        Runtime_AddSharedObjectsResetHandler(ForgetInstancePrototype);
        s_instancePrototype = Code_NewFunctionObject();
        if (s_instancePrototype) s_instancePrototype->className = "[[Instance]]";
    }
    return s_instancePrototype;
}

CInstance::CInstance(float x_, float y_, int32_t id_, int32_t objectIndex_, bool addToObjectLists)
    : VXObjectBase(static_cast<uint32_t>(g_InstanceVariableCount > 0 ? g_InstanceVariableCount : 0), KIND_UNSET) {
    // Passes run only instances made no later than themselves, and this stamp is what they
    // compare, so an instance created by an event is not drawn into the pass that is already
    // running.
    creationStamp = g_EventPassCounter;
    id = id_;
    x = xstart = xprevious = x_;
    y = ystart = yprevious = y_;
    for (int32_t& alarm : alarms) alarm = -1;
    // Takes mask, depth, sprite and switches from the object, so it needs the position and id
    // above to be in place and comes before the draw flag is worked out.
    SetObjectIndex(objectIndex_, addToObjectLists);
    UpdateSimpleDrawFlag();
    Register();
    objectKind = OBJECT_KIND_INSTANCE;
    prototype = Instance_GetPrototype();
    GC_WriteBarrier(this, prototype);
    // A collected instance has to be a root while it lives in the world, since the world's lists
    // alone would not keep it. The pinned flag records that this was done, and Instance_LetGo and
    // the destructor go by it.
    if (g_InstancesCollected && GC_IsEnabled() && GCRoots_Get()) {
        GCRoots_Add(this);
        pinned = true;
    }
}

// Read only while an instance is constructed. Later changes leave existing instances alone,
// because their own pinned flag decides how they end.
bool g_InstancesCollected = true;

void Instance_LetGo(CInstance* instance) {
    if (!instance) return;
    // An instance that is not a root belongs to the caller's side and is deleted here. A pinned
    // one only leaves the world and the root set; script values may still refer to it, and the
    // collector frees it once nothing does.
    if (!instance->pinned) {
        delete instance;
        return;
    }
    instance->RemoveFromWorld();
    InstanceMap_Remove(instance);
    instance->pinned = false;
    PhysicsObject_Destroy(instance->physics);  // its physics binding goes first
    GCRoots_Remove(instance);
}

// Everything that can still point at the instance lets go of it.
static void LeaveWorld(CInstance* instance) {
    PendingLists_RemoveInstance(instance);
    CollisionTree_RemoveInstance(instance);
    // During an object change the instance still sits in the list of firstObject while object
    // already names the new one, so both are asked to drop it.
    if (instance->firstObject) {
        Object_RemoveInstance(instance->firstObject, instance);
        instance->firstObject = nullptr;
    }
    if (instance->object) {
        Object_RemoveInstance(instance->object, instance);
        instance->object = nullptr;
    }
}

CInstance::~CInstance() {
    if (physics) {
        PhysicsObject_Destroy(physics);
        physics = nullptr;
    }
    // After Detach the lists, the id map and the collision tree have already let go, and this part
    // must not run again. What follows runs either way, since Detach leaves the path record and
    // the registry slot to the destructor.
    if (!collectorDetached) {
        LeaveWorld(this);
        InstanceMap_Remove(this);
        if (pinned) {
            pinned = false;
            if (GCObjectContainer* roots = GCRoots_Get()) roots->Remove(this);
        }
    }
    delete pathTimeline;
    pathTimeline = nullptr;
    delete skeleton;
    skeleton = nullptr;
    // Only the reference is dropped: the sequence is the collector's, kept alive through
    // MarkAndQueue, and deleting it here would free it twice.
    sequenceInstance = nullptr;
    if (registrySlot >= 0) {
        // The slot is given up only while it still holds this object; another object may have
        // taken it.
        if (ObjectRegistry_Get(registrySlot) == this) ObjectRegistry_Remove(registrySlot);
        registrySlot = -1;
    }
}

void CInstance::Detach() {
    if (physics) {
        PhysicsObject_Destroy(physics);
        physics = nullptr;
    }
    LeaveWorld(this);
    InstanceMap_Remove(this);
    // Tells the destructor that the instance has left the world, so that it does not touch the
    // objects' lists a second time.
    collectorDetached = true;
    delete skeleton;
    skeleton = nullptr;
    VXObjectBase::Detach();
}

void CInstance::RemoveFromWorld() { LeaveWorld(this); }

bool CInstance::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    // The base marking knows nothing of this field. Without queueing it here, a sequence referred
    // to by nothing else could be collected while the instance still uses it.
    if (sequenceInstance) GC_QueueForMark(sequenceInstance, false);
    return true;
}

void CInstance::Release(bool keepMemberTable) {
    // Members go before the object, while keepMemberTable can still be honoured. The instance
    // deletes itself, so the caller must not touch it after the call.
    ClearMembers(keepMemberTable, nullptr);
    delete this;
}

void CInstance::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    // Same steps as Release, except that the clearing of members is given the caller's deferred
    // list.
    ClearMembers(keepMemberTable, list);
    delete this;
}

// ---- Object binding -------------------------------------------------------------------------------

namespace {
// Solid, visible and persistent from the object; a non-solid instance of an object that takes
// no part in collisions leaves the collision tree unless the tree holds every instance.
void TakeObjectSwitches(CInstance* instance, const CObject* object) {
    if (object->flags & OBJECT_FLAG_SOLID) {
        instance->instanceFlags |= IFLAG_SOLID | IFLAG_BBOX_DIRTY;
        Collision_MarkMoved(instance);
    } else {
        instance->instanceFlags &= ~IFLAG_SOLID;
        if (!(object->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) && !g_CollisionTreeHoldsAll)
            CollisionTree_RemoveInstance(instance);
    }
    const auto setFlag = [instance](uint32_t bit, bool on) {
        instance->instanceFlags = on ? (instance->instanceFlags | bit) : (instance->instanceFlags & ~bit);
    };
    setFlag(IFLAG_VISIBLE, (object->flags & OBJECT_FLAG_VISIBLE) != 0);
    setFlag(IFLAG_PERSISTENT, (object->flags & OBJECT_FLAG_PERSISTENT) != 0);
}
}  // namespace

void CInstance::SetObjectIndex(int32_t index, bool addToObjectLists) {
    if (object) {
        Object_RemoveInstance(object, this);
        object = nullptr;
    }
    objectIndex = index == -1 ? 0 : index;
    // Raised before the lookup, because the stored index has changed even if it names no object.
    ++g_InstanceRunStamp;
    ++g_PassChangeStamp;
    // The given index is looked up: -1 names no object even though 0 is stored.
    CObject* found = Object_Find(index);
    // Without such an object the instance ends up in no object's list and keeps its mask, depth,
    // sprite and switches.
    if (!found) return;
    // Set even when addToObjectLists is false, so a non-null object does not prove that the
    // instance is in that object's list.
    object = found;
    if (addToObjectLists) Object_AddInstance(found, this);
    maskIndex = found->maskIndex;
    depth = static_cast<float>(found->depth);
    TakeObjectSwitches(this, found);
    SetSpriteIndex(found->spriteIndex);
    instanceFlags = (found->flags & OBJECT_FLAG_MANAGED) ? (instanceFlags | IFLAG_MANAGED) : (instanceFlags & ~IFLAG_MANAGED);
    instanceFlags |= IFLAG_BBOX_DIRTY;
    Collision_MarkMoved(this);
}

void CInstance::ChangeObject(int32_t index) {
    // The object's properties apply at once, but the instance stays in its old object's list until
    // ApplyObjectChange, so a walk over either list during the event is not disturbed.
    g_PendingObjectChange.AddUnique(this);
    instanceFlags |= IFLAG_PENDING;
    // Only the first change is remembered. For A to B to C before the lists are brought up to
    // date, firstObject stays A, the one list that really holds the instance.
    if (!firstObject) firstObject = object;
    objectIndex = index;
    ++g_InstanceRunStamp;
    ++g_PassChangeStamp;
    object = Object_Find(index);
    // For an unknown index the change stays pending with a null object; ApplyObjectChange then
    // takes the instance out of its old list and adds it to none.
    if (!object) return;
    maskIndex = object->maskIndex;
    // With room layers the depth is left as it is, and for the same reason the instance is not put
    // on the depth list below.
    if (!s_roomsHaveLayers) depth = static_cast<float>(object->depth);
    TakeObjectSwitches(this, object);
    SetSpriteIndex(object->spriteIndex);
    if (!s_roomsHaveLayers) g_DepthChangedInstances.AddUnique(this);
    // The old body goes before a new one is set up, and an object without physics leaves the
    // instance with none.
    if (physics) {
        PhysicsObject_Destroy(physics);
        physics = nullptr;
    }
    if (object->usesPhysics) PhysicsBody_CreateFor(this);
    instanceFlags |= IFLAG_BBOX_DIRTY;
    Collision_MarkMoved(this);
}

void CInstance::ApplyObjectChange() {
    if (firstObject) {
        Object_RemoveInstance(firstObject, this);
        firstObject = nullptr;
    }
    // Not twice in one list when the object did not really change.
    if (object) {
        // For a change from A to B and back to A, the removal above already emptied the place;
        // with no firstObject this removal does it. Either way the add that follows leaves exactly
        // one entry.
        Object_RemoveInstance(object, this);
        Object_AddInstance(object, this);
    }
    instanceFlags &= ~IFLAG_PENDING;
}

void CInstance::CopyFrom(const CInstance* source, bool addToObjectLists) {
    // Copying an instance onto itself would clear its members before they were read.
    if (!source || source == this) return;
    if (object) {
        Object_RemoveInstance(object, this);
        object = nullptr;
    }
    skeletonFramesSeen = -1.0f;
    id = source->id;
    // Fields are written directly. SetSpriteIndex could reset the image index, and the motion
    // setters would recompute direction and speed from hspeed and vspeed, or the reverse, in the
    // middle of the copy.
    spriteIndex = source->spriteIndex;
    sequencePosition = source->sequencePosition;
    sequencePositionPrevious = source->sequencePositionPrevious;
    sequenceSpeedFactor = source->sequenceSpeedFactor;
    imageIndex = source->imageIndex;
    imageSpeed = source->imageSpeed;
    imageXScale = source->imageXScale;
    imageYScale = source->imageYScale;
    imageAngle = source->imageAngle;
    imageAlpha = source->imageAlpha;
    imageBlend = source->imageBlend;
    maskIndex = source->maskIndex;
    depth = source->depth;
    x = source->x;
    y = source->y;
    xstart = source->xstart;
    ystart = source->ystart;
    xprevious = source->xprevious;
    yprevious = source->yprevious;
    direction = source->direction;
    speed = source->speed;
    friction = source->friction;
    gravityDirection = source->gravityDirection;
    gravity = source->gravity;
    hspeed = source->hspeed;
    vspeed = source->vspeed;
    // The box is copied below together with its state: a stale box stays marked for recomputing, a
    // valid one is used as it is.
    if (source->instanceFlags & IFLAG_BBOX_DIRTY) {
        instanceFlags |= IFLAG_BBOX_DIRTY;
        Collision_MarkMoved(this);
    } else {
        instanceFlags &= ~IFLAG_BBOX_DIRTY;
    }
    bboxLeft = source->bboxLeft;
    bboxTop = source->bboxTop;
    bboxRight = source->bboxRight;
    bboxBottom = source->bboxBottom;
    objectIndex = source->objectIndex;
    ++g_InstanceRunStamp;
    ++g_PassChangeStamp;
    object = source->object;
    if (addToObjectLists && object) Object_AddInstance(object, this);
    std::memcpy(alarms, source->alarms, sizeof(alarms));
    if (source->members) {
        // Clears first, so that no member of the old state survives beside the copied ones.
        ClearMembers(false, nullptr);
        for (const auto& entry : *static_cast<const CIdHashMap<RValue*>*>(source->members)) {
            RValue* target = FindOrAddMember(entry.key);
            if (!target || !entry.value) continue;
            *target = *entry.value;
            // The collector has to learn of each object this instance newly refers to; plain
            // values need no barrier.
            if (target->Kind() == KIND_OBJECT) GC_WriteBarrier(this, target->obj);
        }
    }
    instanceFlags = source->instanceFlags;
    if (source->pathTimeline) {
        const InstancePathTimeline& from = *source->pathTimeline;
        // Creates the record if this instance has none, so each instance owns its own and the
        // destructor can delete it.
        InstancePathTimeline* to = PathTimeline();
        to->pathIndex = from.pathIndex;
        SetPathPosition(from.pathPosition);
        to->pathSpeed = from.pathSpeed;
        to->pathScale = from.pathScale;
        to->pathOrientation = from.pathOrientation;
        to->pathEndAction = from.pathEndAction;
        SetPathPositionPrevious(from.pathPositionPrevious);
        to->pathStartX = from.pathStartX;
        to->pathStartY = from.pathStartY;
        to->timelineIndex = from.timelineIndex;
        to->timelinePositionPrevious = from.timelinePositionPrevious;
        to->timelinePosition = from.timelinePosition;
        to->timelineSpeed = from.timelineSpeed;
    }
    // Only a skeleton that is still its sprite's is copied (a replaced sprite drops it). Whatever
    // animation this instance had is for a sprite it may no longer show: it goes either way.
    delete skeleton;
    skeleton = nullptr;
    if (source->skeleton && source->skeleton->data) {
        const CSprite* sprite = Sprite_Get(source->spriteIndex);
        if (sprite && sprite->skeleton == source->skeleton->data) {
            // A separate animation over the same sprite data: each instance deletes its own, so
            // the pointer itself must not be shared.
            skeleton = new SkeletonAnimInstance(nullptr);
            skeleton->Clone(*source->skeleton);
        }
    }
    layerId = source->layerId;
}

// ---- Activation ---------------------------------------------------------------------------------------

void CInstance::Activate() {
    const bool wasDeactivated = (instanceFlags & IFLAG_DEACTIVATED) != 0;
    // Two flags are at work: IFLAG_DEACTIVATED is the state wanted, IFLAG_ON_DEACTIVATED_LIST the
    // list the instance sits on. It is queued only when that list is the wrong one. After
    // Deactivate and then Activate on an active instance it is queued once, with the state back at
    // active.
    if (instanceFlags & IFLAG_ON_DEACTIVATED_LIST) g_PendingActivation.AddUnique(this);
    if (wasDeactivated) {
        Collision_MarkMoved(this);
        instanceFlags &= ~IFLAG_DEACTIVATED;
        g_ActiveListDirty = g_DeactivatedListDirty = true;
    }
}

void CInstance::Deactivate() {
    const bool wasDeactivated = (instanceFlags & IFLAG_DEACTIVATED) != 0;
    // The mirror of Activate: an instance already on the deactivated list needs no move, so it is
    // not queued.
    if (!(instanceFlags & IFLAG_ON_DEACTIVATED_LIST)) g_PendingActivation.AddUnique(this);
    if (!wasDeactivated) {
        instanceFlags |= IFLAG_DEACTIVATED;
        g_ActiveListDirty = g_DeactivatedListDirty = true;
    }
}

void CInstance::SetDeactivated(bool on) {
    const bool wasDeactivated = (instanceFlags & IFLAG_DEACTIVATED) != 0;
    // Unlike Activate and Deactivate this does not queue the instance on g_PendingActivation; it
    // changes the state and marks both lists dirty.
    if (wasDeactivated == on) return;
    if (on) {
        instanceFlags |= IFLAG_DEACTIVATED;
    } else {
        instanceFlags &= ~IFLAG_DEACTIVATED;
        Collision_MarkMoved(this);
    }
    g_ActiveListDirty = g_DeactivatedListDirty = true;
}

// ---- Alarms and the path record -------------------------------------------------------------------

int32_t CInstance::GetAlarm(int32_t index) const {
    // An index out of range reads as -1, the value the constructor gives every alarm.
    return index >= 0 && index < INSTANCE_ALARM_COUNT ? alarms[index] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value) {
    if (index >= 0 && index < INSTANCE_ALARM_COUNT) alarms[index] = value;
}

InstancePathTimeline* CInstance::PathTimeline() {
    // Made on first need, so merely asking for it allocates. The instance owns the record and
    // keeps it until it is destroyed.
    if (!pathTimeline) pathTimeline = new InstancePathTimeline();
    return pathTimeline;
}

namespace {
// NaN stays NaN; everything else into 0..1.
inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
}  // namespace

void CInstance::SetPathPosition(float value) { PathTimeline()->pathPosition = Clamp01(value); }
void CInstance::SetPathPositionPrevious(float value) { PathTimeline()->pathPositionPrevious = Clamp01(value); }

// ---- Position and motion --------------------------------------------------------------------------

void CInstance::SetPosition(float newX, float newY) {
    // The shortcut for an unchanged position is not taken with a skeleton: there the box is marked
    // stale on every call.
    if (!skeleton && newX == x && newY == y) return;
    instanceFlags |= IFLAG_BBOX_DIRTY;
    x = newX;
    y = newY;
    Collision_MarkMoved(this);
}

void CInstance::SetHSpeed(float value) {
    if (value == hspeed) return;
    hspeed = value;
    ComputeDirectionAndSpeed();
}

void CInstance::SetVSpeed(float value) {
    if (value == vspeed) return;
    vspeed = value;
    ComputeDirectionAndSpeed();
}

void CInstance::SetDirection(float value) {
    // fmod keeps the sign of its argument, hence the step up for negatives: -90 becomes 270, and
    // 450 becomes 90.
    float d = std::fmod(value, 360.0f);
    if (d < 0.0f) d += 360.0f;
    // A tiny negative value wraps up to exactly 360 in float: that is direction 0.
    if (d >= 360.0f) d = 0.0f;
    direction = d;
    ComputeHVSpeed();
}

void CInstance::SetSpeed(float value) {
    if (value == speed) return;
    speed = value;
    ComputeHVSpeed();
}

namespace {
constexpr double kPi = 3.1415927;
// The nearest whole number (halves to even) when v lies within 0.0001 of it.
inline double Snap(double v) {
    // 4.99995 becomes 5, while 4.9998 is too far off and stays.
    const double n = std::nearbyint(v);
    return std::fabs(v - n) < 0.0001 ? n : v;
}
}  // namespace

void CInstance::ComputeHVSpeed() {
    // For direction 90 and speed 5, hspeed comes out near -0.0000001 and is snapped to 0, and
    // vspeed becomes -5, as y grows downwards. The direction field is not touched, so a speed of 0
    // keeps it.
    const double radians = static_cast<double>(direction) * kPi / 180.0;
    hspeed = static_cast<float>(Snap(std::cos(radians) * speed));
    vspeed = static_cast<float>(Snap(-std::sin(radians) * speed));
    // No negative zero from the sine of 0 or 180 times a speed.
    if (hspeed == 0.0f) hspeed = 0.0f;
    if (vspeed == 0.0f) vspeed = 0.0f;
    instanceFlags |= IFLAG_BBOX_DIRTY;
    Collision_MarkMoved(this);
}

void CInstance::ComputeDirectionAndSpeed() {
    const double h = hspeed;
    const double v = vspeed;
    double d;
    if (h != 0.0) {
        const double a = std::atan2(v, h) * 180.0 / 3.141592653589793;
        d = a <= 0.0 ? 0.0 - a : 360.0 - a;  // 0 - a: no negative zero
    } else {
        // With both parts zero the direction becomes 0, so stopping through SetHSpeed or SetVSpeed
        // loses the old direction, while SetSpeed(0) keeps it.
        d = v > 0.0 ? 270.0 : (v < 0.0 ? 90.0 : 0.0);
    }
    // Snapping can lift 359.99995 to 360, so the fold back to 0 has to come after it. As a whole,
    // hspeed 3 and vspeed 4 give speed 5 and direction about 306.87.
    d = std::fmod(Snap(d), 360.0);
    direction = static_cast<float>(d);
    speed = static_cast<float>(Snap(std::sqrt(h * h + v * v)));
    instanceFlags |= IFLAG_BBOX_DIRTY;
    Collision_MarkMoved(this);
}

void CInstance::AddMotion(float directionDegrees, float amount) {
    const float radians = directionDegrees * 3.1415927f / 180.0f;
    // Adds to the two components, so the pushes of several calls sum as vectors; direction and
    // speed are then derived from the total.
    hspeed += std::cos(radians) * amount;
    vspeed -= std::sin(radians) * amount;
    ComputeDirectionAndSpeed();
}

void CInstance::ApplyFrictionGravity() {
    if (friction != 0.0f && speed != 0.0f) {
        const float s = speed;
        const float next = s > 0.0f ? s - friction : s + friction;
        // Friction may stop the motion but not reverse it: speed 0.3 with friction 0.5 would give
        // -0.2 and becomes 0. A negative speed is treated the same way from the other side.
        if ((s > 0.0f && next < 0.0f) || (s < 0.0f && next > 0.0f)) {
            speed = 0.0f;
            ComputeHVSpeed();
        } else if (next != s) {
            speed = next;
            ComputeHVSpeed();
        }
    }
    // Comes after friction, whose ComputeHVSpeed rewrites both components and would wipe out a
    // pull added earlier. With gravityDirection 270 the sine is -1, so vspeed grows by gravity.
    if (gravity != 0.0f) {
        const double radians = static_cast<double>(gravityDirection) * kPi / 180.0;
        hspeed = static_cast<float>(hspeed + std::cos(radians) * gravity);
        vspeed = static_cast<float>(vspeed - std::sin(radians) * gravity);
        ComputeDirectionAndSpeed();
    }
}

// ---- Drawing state ------------------------------------------------------------------------------------

void CInstance::UpdateSimpleDrawFlag() {
    // The comparisons are exact: an angle of 360 looks the same as 0 but does not count as simple.
    const bool simple = imageXScale == 1.0f && imageYScale == 1.0f && imageAngle == 0.0f &&
                        imageBlend == 0xFFFFFFu && imageAlpha == 1.0f;
    instanceFlags = simple ? (instanceFlags | IFLAG_SIMPLE_DRAW) : (instanceFlags & ~IFLAG_SIMPLE_DRAW);
}

namespace {
void SetTransformField(CInstance* instance, float* field, float value) {
    if (*field == value) return;
    *field = value;
    // Reads the fields again, so it must follow the store above.
    instance->UpdateSimpleDrawFlag();
    instance->instanceFlags |= IFLAG_BBOX_DIRTY;
    Collision_MarkMoved(instance);
}
}  // namespace

void CInstance::SetImageXScale(float value) { SetTransformField(this, &imageXScale, value); }
void CInstance::SetImageYScale(float value) { SetTransformField(this, &imageYScale, value); }
void CInstance::SetImageAngle(float value) { SetTransformField(this, &imageAngle, value); }

void CInstance::SetImageAlpha(float value) {
    // Alpha and blend do not alter the shape, so the bounding box and the collision entry stay as
    // they are.
    imageAlpha = value;
    UpdateSimpleDrawFlag();
}

void CInstance::SetImageBlend(uint32_t value) {
    imageBlend = value;
    UpdateSimpleDrawFlag();
}

void CInstance::SetSpriteIndex(int32_t sprite) {
    if (sprite == spriteIndex) return;
    skeletonFramesSeen = -1.0f;
    spriteIndex = sprite;
    delete skeleton;
    skeleton = nullptr;
    // Stays 0 for a missing sprite. With 4 frames an image index of 3.7 is kept and 4.2 goes back
    // to 0.
    int32_t frames = 0;
    // GetSkeletonAnim goes by spriteIndex, so the new index has to be stored before this call.
    if (SpriteFrameCount(sprite, &frames)) GetSkeletonAnim();
    // NaN is not below any count either.
    if (!(std::trunc(imageIndex) < static_cast<float>(frames))) imageIndex = 0.0f;
    instanceFlags |= IFLAG_BBOX_DIRTY;
    Collision_MarkMoved(this);
}

void CInstance::SetMaskIndex(int32_t mask) {
    if (mask == maskIndex) return;
    instanceFlags |= IFLAG_BBOX_DIRTY;
    maskIndex = mask;
    Collision_MarkMoved(this);
}

float CInstance::GetImageIndex() {
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (!sprite || sprite->type != 2) return imageIndex;
    SkeletonAnimInstance* animation = GetSkeletonAnim();
    if (!animation) return imageIndex;
    const float frames = static_cast<float>(animation->GetAnimationFrameCount(sprite, 0));
    // The count is -1 until one has been seen, so the first call only records it. Going from 20
    // frames to 40, index 5 becomes 10.
    if (skeletonFramesSeen > 0 && frames != skeletonFramesSeen) {
        // The same place in the animation at the new count (the game's speed changed, or the
        // animation): the index and the pose's own frame alike.
        const float ratio = frames / skeletonFramesSeen;
        imageIndex *= ratio;
        animation->lastFrame *= ratio;
    }
    skeletonFramesSeen = frames;
    return imageIndex;
}

int32_t CInstance::GetImageNumber() {
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (!sprite) return 0;
    if (sprite->type == 2) {
        SkeletonAnimInstance* animation = GetSkeletonAnim();
        // A skeleton sprite whose animation cannot be made counts as having no frames.
        return animation ? static_cast<int32_t>(animation->GetAnimationFrameCount(sprite, 0)) : 0;
    }
    return sprite->num_subimages;
}

SkeletonAnimInstance* CInstance::GetSkeletonAnim() {
    const CSprite* sprite = Sprite_Get(spriteIndex);
    SkeletonAnimData* data = sprite && sprite->type == 2 ? sprite->skeleton : nullptr;
    // An animation over other data than the sprite's current data is dropped, also when the sprite
    // has no skeleton at all. A pointer from an earlier call must therefore not be kept across a
    // sprite change.
    if (skeleton && skeleton->data != data) {
        delete skeleton;
        skeleton = nullptr;
    }
    if (!skeleton && data && data->skeletonData) skeleton = new SkeletonAnimInstance(data);
    return skeleton;
}

void CInstance::SetDepth(float value) {
    if (value == depth) return;
    depth = value;
    // The depth sort works from this list; a depth written directly to the field would not reach
    // it.
    g_DepthChangedInstances.AddUnique(this);
}

void CInstance::SetSolid(bool on) {
    if (on) {
        instanceFlags |= IFLAG_SOLID | IFLAG_BBOX_DIRTY;
        Collision_MarkMoved(this);
        return;
    }
    instanceFlags &= ~IFLAG_SOLID;
    const bool objectCollides =
        object && (object->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) != 0;
    // A non-solid instance stays in the tree while its object takes part in collision events or
    // the tree holds every instance; otherwise nothing would look for it there.
    if (!g_CollisionTreeHoldsAll && !objectCollides) CollisionTree_RemoveInstance(this);
}
