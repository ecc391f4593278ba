// Instances of game objects as script objects: the game fields the runtime reads and writes,
// their defaults, binding to an object definition (and rebinding by instance_change), copying,
// activation requests, the setters that keep derived state (bounding box, simple-draw flag,
// collision tree) in step, the instance-id map and the process-wide pending lists.
#pragma once

#include <cstdint>

#include "runtime/object.h"
#include "world/object.h"

struct CCode;
struct CObject;
struct CPhysicsObject;
struct CRoom;
class SkeletonAnimInstance;

constexpr uint32_t IFLAG_DEAD = 0x1;
constexpr uint32_t IFLAG_DEACTIVATED = 0x2;
constexpr uint32_t IFLAG_BBOX_DIRTY = 0x8;
constexpr uint32_t IFLAG_VISIBLE = 0x10;
constexpr uint32_t IFLAG_SOLID = 0x20;
constexpr uint32_t IFLAG_PERSISTENT = 0x40;
constexpr uint32_t IFLAG_CLEANED_UP = 0x80;
constexpr uint32_t IFLAG_CARRIED_OVER = 0x100;
constexpr uint32_t IFLAG_PRECISE_MASK = 0x200;
constexpr uint32_t IFLAG_ON_LAYER = 0x400;
constexpr uint32_t IFLAG_TIMELINE_RUNNING = 0x800;
constexpr uint32_t IFLAG_TIMELINE_LOOP = 0x1000;
constexpr uint32_t IFLAG_WAS_OUTSIDE_ROOM = 0x2000;  // outside the room at the last check
constexpr uint32_t IFLAG_SIMPLE_DRAW = 0x4000;
constexpr uint32_t IFLAG_IN_COLLISION_TREE = 0x8000;
constexpr uint32_t IFLAG_MADE_BY_SEQUENCE = 0x10000;  // with IFLAG_IN_SEQUENCE and IFLAG_SEQUENCE_HIDDEN
constexpr uint32_t IFLAG_IN_SEQUENCE = 0x20000;
constexpr uint32_t IFLAG_PENDING = 0x40000;
constexpr uint32_t IFLAG_ON_DEACTIVATED_LIST = 0x80000;
constexpr uint32_t IFLAG_DESTROY_PENDING = 0x100000;
constexpr uint32_t IFLAG_MANAGED = 0x200000;
constexpr uint32_t IFLAG_DESTROY_WITH_EVENT = 0x400000;
constexpr uint32_t IFLAG_SEQUENCE_HIDDEN = 0x800000;  // made by a sequence: its layer skips it while drawn by the sequence
constexpr uint32_t IFLAG_DRAWN_BY_SEQUENCE = 0x1000000;
// Dead, deactivated or waiting for a deferred destroy: not alive for event passes and `with`.
constexpr uint32_t IFLAG_NOT_ALIVE = IFLAG_DEAD | IFLAG_DEACTIVATED | IFLAG_DESTROY_PENDING;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

// Moves (with g_PassChangeStamp) whenever an instance's object index changes, or one of its flags
// that decide whether an event pass runs it (IFLAG_NOT_ALIVE, IFLAG_PENDING) changes while it
// waits for an object change (so sits in two objects' lists): state an event pass has cached
// about any object's instances holds while this stays. A flag change of any other instance sets
// its own entry in its object's pass array anew (EventPass_UpdateGate), or, when the array is
// not current, moves its object's CObject::instanceGateStamp, so one instance's change costs one
// entry, or one object's cache, not every object's.
extern uint64_t g_InstanceRunStamp;

// An instance's flag word: reads as a plain uint32_t; every write goes through one setter, which
// tells the event passes' caches when the bits they test change. It lives only inside CInstance
// (the setter finds its instance from its own address), so it cannot be made or copied elsewhere.
class InstanceFlagWord {
public:
    static constexpr uint32_t kRunBits = IFLAG_NOT_ALIVE | IFLAG_PENDING;

    InstanceFlagWord& operator=(const InstanceFlagWord& other) { return Set(other.m_value); }
    InstanceFlagWord& operator=(uint32_t value) { return Set(value); }
    InstanceFlagWord& operator|=(uint32_t bits) { return Set(m_value | bits); }
    InstanceFlagWord& operator&=(uint32_t bits) { return Set(m_value & bits); }
    InstanceFlagWord& operator^=(uint32_t bits) { return Set(m_value ^ bits); }
    operator uint32_t() const { return m_value; }

private:
    friend struct CInstance;
    constexpr InstanceFlagWord(uint32_t value = 0) : m_value(value) {}
    InstanceFlagWord(const InstanceFlagWord&) = default;

    InstanceFlagWord& Set(uint32_t value) {
        const uint32_t previous = m_value;
        m_value = value;
        if ((value ^ previous) & kRunBits) [[unlikely]]
            RunBitsChanged();
        return *this;
    }
    // Tells the caches that hold this instance's pass gate, from the word's new value: its
    // entry in its object's pass array is set anew, or the stamps of the caches move
    // (instance.cpp).
    void RunBitsChanged() const;
    uint32_t m_value;
};

// Per-instance path and timeline state, made on first use.
struct InstancePathTimeline {
    int32_t pathIndex = -1;
    float pathPosition = 0.0f;
    float pathPositionPrevious = 0.0f;
    float pathSpeed = 0.0f;
    float pathScale = 0.0f;
    float pathOrientation = 0.0f;
    int32_t pathEndAction = 0;
    float pathStartX = 0.0f;
    float pathStartY = 0.0f;
    int32_t timelineIndex = -1;
    float timelinePositionPrevious = 0.0f;
    float timelinePosition = 0.0f;
    float timelineSpeed = 1.0f;
};

struct CInstance;

// Temporary-list node that `with` uses to collect its targets.
struct InstanceListNode {
    CInstance* previous = nullptr;
    CInstance* next = nullptr;
    void* listHead = nullptr;
};

struct CInstance : VXObjectBase {
    int64_t creationStamp = 0;  // the event-pass counter at creation: passes skip newer instances
    CObject* object = nullptr;
    CPhysicsObject* physics = nullptr;
    SkeletonAnimInstance* skeleton = nullptr;  // owned; made on first use (GetSkeletonAnim)
    InstanceFlagWord instanceFlags = IFLAG_DRAWN_BY_SEQUENCE;
    int32_t id = 0;
    int32_t objectIndex = 0;  // written only by SetObjectIndex, ChangeObject and CopyFrom (they move g_InstanceRunStamp)
    int32_t spriteIndex = -1;
    float sequencePosition = 0.0f;  // playhead of a sprite animated by a sequence
    float sequencePositionPrevious = 0.0f;
    float sequenceSpeedFactor = 1.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    float imageXScale = 1.0f;
    float imageYScale = 1.0f;
    float imageAngle = 0.0f;
    float imageAlpha = 1.0f;
    uint32_t imageBlend = 0xFFFFFF;
    float x = 0.0f, y = 0.0f;
    float xstart = 0.0f, ystart = 0.0f;
    float xprevious = 0.0f, yprevious = 0.0f;
    float direction = 0.0f;
    float speed = 0.0f;
    float friction = 0.0f;
    float gravityDirection = 270.0f;
    float gravity = 0.0f;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    float bboxLeft = 0.0f, bboxTop = 0.0f, bboxRight = 0.0f, bboxBottom = 0.0f;
    int32_t alarms[INSTANCE_ALARM_COUNT];
    int64_t destroyStamp = -1;  // frame of a deferred destroy
    InstancePathTimeline* pathTimeline = nullptr;
    CCode* creationCode = nullptr;     // placed instance's creation code (not owned)
    CCode* preCreationCode = nullptr;  // placed instance's pre-creation code (not owned)
    CObject* firstObject = nullptr;    // whose lists still hold it after instance_change
    int32_t layerId = -1;
    int32_t maskIndex = -1;
    CInstance* roomNext = nullptr;  // room-list links (rooms module)
    CInstance* roomPrevious = nullptr;
    float depth = 0.0f;
    float skeletonFramesSeen = -1.0f;  // the skeleton animation's frame count at the last image index read
    int32_t collisionPassStamp = -1;
    // Its entry in its object's pass array (CObject::passOrder), as the array was last built;
    // read only after checking that the entry holds this instance.
    int32_t passSlot = -1;
    // The mouse test of Mouse Enter and Leave: bits 0-1 the latest result (1 under the mouse,
    // 2 not), bits 2-3 which of them changed at that test; the pass that last tested it.
    uint16_t mouseOverState = 2;
    int64_t mouseTestStamp = -1;
    InstanceListNode withNode;
    VXObjectBase* sequenceInstance = nullptr;  // the sequence instance that drives or made it

    // A new instance at (x, y) with the given id, bound to the object (added to its instance
    // lists when asked). The id map is not touched: the creator adds it (InstanceMap_Add).
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);
    ~CInstance() override;

    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    void Release(bool keepMemberTable) override;
    void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) override;
    void Detach() override;

    // Leaves the pending lists, the collision tree and the object's lists (instance sweep).
    void RemoveFromWorld();

    // Pinned as a collector root while a room holds it (instances are collected).
    bool pinned = false;
    // The collector has detached it on the main thread: its destruction (on the collector's
    // thread) touches only its own memory.
    bool collectorDetached = false;

    // ---- Object binding ----
    // Leaves the previous object's lists, stores the index (-1 as 0) and, when the object
    // exists, binds it (its lists when asked), taking mask, depth, solid, visible, persistent,
    // sprite and managed from it.
    void SetObjectIndex(int32_t index, bool addToObjectLists);
    // instance_change: rebinds now, but the object lists change only in ApplyObjectChange
    // (the instance waits on g_PendingObjectChange with IFLAG_PENDING).
    void ChangeObject(int32_t index);
    // Leaves the first object's lists and joins the current object's.
    void ApplyObjectChange();
    // instance_copy and room templates: the source's state into this instance (its id too:
    // the caller restores its own id afterwards).
    void CopyFrom(const CInstance* source, bool addToObjectLists);

    // ---- Activation ----
    void Activate();
    void Deactivate();
    void SetDeactivated(bool on);

    bool IsAlive() const { return (instanceFlags & IFLAG_NOT_ALIVE) == 0; }

    // ---- Alarms: indices 0..11; others read -1 and are not written ----
    int32_t GetAlarm(int32_t index) const;
    void SetAlarm(int32_t index, int32_t value);

    // ---- Path and timeline record ----
    InstancePathTimeline* PathTimeline();  // made on first use
    void SetPathPosition(float value);          // clamped to 0..1
    void SetPathPositionPrevious(float value);  // clamped to 0..1

    // ---- Position and motion ----
    // Nothing when both coordinates are unchanged (and no skeleton); else stores them, marks
    // the bounding box dirty and the instance moved.
    void SetPosition(float newX, float newY);
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    // direction wrapped into [0, 360); hspeed and vspeed follow.
    void SetDirection(float value);
    void SetSpeed(float value);
    // hspeed and vspeed from direction and speed, each snapped to a whole number within 0.0001.
    void ComputeHVSpeed();
    // Direction and speed from hspeed and vspeed, snapped to whole numbers within 0.0001.
    void ComputeDirectionAndSpeed();
    // motion_add: adds a velocity given as direction (degrees) and speed.
    void AddMotion(float directionDegrees, float amount);
    // One step of friction (towards speed 0, never past it) and gravity.
    void ApplyFrictionGravity();

    // ---- Drawing state ----
    void SetImageXScale(float value);
    void SetImageYScale(float value);
    void SetImageAngle(float value);
    void SetImageAlpha(float value);
    void SetImageBlend(uint32_t value);
    // IFLAG_SIMPLE_DRAW when scales 1, angle 0, blend 0xFFFFFF and alpha 1 (exact).
    void UpdateSimpleDrawFlag();
    void SetSpriteIndex(int32_t sprite);
    void SetMaskIndex(int32_t mask);
    // The image index; for a skeleton sprite, rescaled with the animation's own time when the
    // animation's frame count changed since the last read.
    float GetImageIndex();
    // 0 without a sprite; the animation's frame count for a skeleton sprite.
    int32_t GetImageNumber();
    // The skeleton animation, made on first use when the sprite is a skeleton sprite (one made
    // for a sprite that is no longer that skeleton is dropped first); null otherwise.
    SkeletonAnimInstance* GetSkeletonAnim();
    // The depth write of scripts: a change stores it and queues the instance for the depth sort.
    void SetDepth(float value);
    // Solid on: flag, dirty box, marked moved. Off: leaves the collision tree unless the tree
    // holds every instance or the object takes part in collisions.
    void SetSolid(bool on);
};

// Recomputes the bounding box (a point at x, y without a sprite), sets IFLAG_PRECISE_MASK from
// the sprite, clears IFLAG_BBOX_DIRTY; with updateTree, refreshes the instance's box in the
// collision tree.
void Compute_BoundingBox(CInstance* instance, bool updateTree);

// The shared "[[Instance]]" prototype of every instance (made on first use).
VXObjectBase* Instance_GetPrototype();

// ---- Instance ids -------------------------------------------------------------------------------

// The process-wide last instance id (set from the game header); a new instance takes last + 1.
int32_t Instance_LastId();
void Instance_SetLastId(int32_t id);
int32_t Instance_NextId();  // advances the counter and returns the new id

// The event-pass counter: each event pass notes and increments it; instances record it at
// creation so a pass can skip the instances made during it.
extern int64_t g_EventPassCounter;

// ---- Instance-id map ----------------------------------------------------------------------------

// Adds (or replaces) the instance under its id.
void InstanceMap_Add(CInstance* instance);
// Removes the entry of the instance's id when it names this instance.
void InstanceMap_Remove(CInstance* instance);
// The instance with that id, or null (negative ids give null). Callers test liveness.
CInstance* CInstance_FindById(int32_t id);
int32_t InstanceMap_Count();
// Calls visit for every instance of the map (order unspecified; the map must not change meanwhile).
void InstanceMap_ForEach(void (*visit)(CInstance* instance, void* user), void* user);
// Shutdown: deletes every instance of the map and empties it and the pending lists.
void CInstance_DeleteAll();

// Instances are collected: a room pins the instances it holds and, when one leaves, takes it
// out of the world and unpins it instead of deleting it; the collector frees it once nothing
// refers to it. On in this program; an instance made while no root set exists is deleted.
extern bool g_InstancesCollected;
// An instance leaves its room for good: unpinned (collected) or deleted.
void Instance_LetGo(CInstance* instance);

// ---- Pending lists ------------------------------------------------------------------------------

// Growable array of instance pointers (capacity doubles when full).
struct InstancePtrArray {
    CInstance** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    void Add(CInstance* instance);
    bool AddUnique(CInstance* instance);  // false when already there
    bool Contains(const CInstance* instance) const;
    bool Remove(const CInstance* instance);  // order kept
    void Clear() { count = 0; }
    void Free();
};

extern InstancePtrArray g_PendingActivation;    // activation state changed, lists not yet
extern InstancePtrArray g_PendingObjectChange;  // rebound by instance_change
extern InstancePtrArray g_DepthChangedInstances;  // depth changed, waiting for the depth sort
// Set whenever an instance's deactivated flag changes: the active and deactivated lists need
// rebuilding. The rooms module reads and clears them.
extern bool g_ActiveListDirty;
extern bool g_DeactivatedListDirty;

void PendingLists_Clear();  // the two pending lists and the depth list
void PendingLists_RemoveInstance(CInstance* instance);

// Rooms with layers (game data major version 2+): depth is not taken from the object by
// instance_change, and depth changes do not queue the depth sort. Set by the rooms module.
void Instance_SetRoomsHaveLayers(bool on);
bool Instance_RoomsHaveLayers();

// ---- Collision tree (collision_tree.cpp) and modules not present yet -----------------------------

// Set while an all-instances query has filled the collision tree.
extern bool g_CollisionTreeHoldsAll;
void CollisionTree_RemoveInstance(CInstance* instance);
void Collision_MarkMoved(CInstance* instance);
void CollisionTree_UpdateInstance(CInstance* instance);
void PhysicsObject_Destroy(CPhysicsObject* physics);
// The physics module's part in the lives of instances and rooms (installed by the runner).
struct InstancePhysicsHooks {
    void (*destroy)(CPhysicsObject* binding) = nullptr;  // frees the binding and its body
    void (*setup)(CInstance* instance) = nullptr;        // binds the object's physics data
    void (*roomStart)(CRoom* room) = nullptr;            // every instance's binding rebuilt
    void (*roomEnd)(CRoom* room) = nullptr;              // every instance loses its binding
    void (*roomFreed)(CRoom* room) = nullptr;            // the room's world goes
};
InstancePhysicsHooks& Instance_PhysicsHooks();

