// Instances of game objects as script objects: the game fields the runtime reads and
// writes, their defaults, and the object-side life of an instance (registration, the shared
// "[[Instance]]" prototype, detaching from the world and destruction).
#pragma once

#include <cstdint>

#include "runtime/object.h"

struct CObject;
struct CPhysicsObject;
struct CSkeletonInstance;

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
constexpr uint32_t IFLAG_SIMPLE_DRAW = 0x4000;
constexpr uint32_t IFLAG_IN_COLLISION_TREE = 0x8000;
constexpr uint32_t IFLAG_IN_SEQUENCE = 0x20000;
constexpr uint32_t IFLAG_PENDING = 0x40000;
constexpr uint32_t IFLAG_ON_DEACTIVATED_LIST = 0x80000;
constexpr uint32_t IFLAG_DESTROY_PENDING = 0x100000;
constexpr uint32_t IFLAG_MANAGED = 0x200000;
constexpr uint32_t IFLAG_DESTROY_WITH_EVENT = 0x400000;
constexpr uint32_t IFLAG_DRAWN_BY_SEQUENCE = 0x1000000;
// Dead, deactivated or waiting for a deferred destroy: not alive for event passes and `with`.
constexpr uint32_t IFLAG_NOT_ALIVE = IFLAG_DEAD | IFLAG_DEACTIVATED | IFLAG_DESTROY_PENDING;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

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
    CObject* object = nullptr;
    CPhysicsObject* physics = nullptr;
    CSkeletonInstance* skeleton = nullptr;
    uint32_t instanceFlags = IFLAG_DRAWN_BY_SEQUENCE;
    int32_t id = 0;
    int32_t objectIndex = 0;
    int32_t spriteIndex = -1;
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
    InstancePathTimeline* pathTimeline = nullptr;
    int32_t layerId = -1;
    int32_t maskIndex = -1;
    float depth = 0.0f;
    CInstance* nextActive = nullptr;  // the room's active list
    InstanceListNode withNode;
    VXObjectBase* sequenceInstance = nullptr;  // the sequence instance that drives or made it

    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);
    ~CInstance() override;

    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    void Release(bool keepMemberTable) override;
    void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) override;
    void Detach() override;

    // Leaves the pending lists, the collision tree and the object's lists (instance sweep).
    void RemoveFromWorld();
    // Forgets the previous object and stores the index (-1 is stored as 0).
    void SetObjectIndex(int32_t index, bool addToObjectLists);

    bool IsAlive() const { return (instanceFlags & IFLAG_NOT_ALIVE) == 0; }
    int32_t GetAlarm(int32_t index) const;
    void SetAlarm(int32_t index, int32_t value);
    InstancePathTimeline* PathTimeline();

    // motion_add: adds a velocity given as direction (degrees) and speed.
    void AddMotion(float directionDegrees, float amount);
    // Direction and speed from hspeed and vspeed, snapped to whole numbers within 0.0001.
    void ComputeDirectionAndSpeed();
};

// The shared "[[Instance]]" prototype of every instance (made on first use).
VXObjectBase* Instance_GetPrototype();

// World hooks: the instance lists, the collision tree and the physics and skeleton
// bindings belong to modules that come later.
void PendingLists_RemoveInstance(CInstance* instance);
void CollisionTree_RemoveInstance(CInstance* instance);
void Collision_MarkMoved(CInstance* instance);
void Object_RemoveInstance(CObject* object, CInstance* instance);
void PhysicsObject_Destroy(CPhysicsObject* physics);
void SkeletonInstance_Destroy(CSkeletonInstance* skeleton);
