// What the runtime core needs of the game world to iterate instances: the current room's
// active list, the instances of an object and its descendants, the pending lists, instances by
// id, and the identity fields of an instance. The world module installs its implementation at
// start-up; until then (and in runtime tests) a view with no room and no instances stands in.
#pragma once

#include <cstdint>

struct VXObjectBase;

// Instance flags that iteration tests.
constexpr uint32_t WORLD_IFLAG_DEAD = 0x1;
constexpr uint32_t WORLD_IFLAG_DEACTIVATED = 0x2;
constexpr uint32_t WORLD_IFLAG_DESTROY_PENDING = 0x100000;
constexpr uint32_t WORLD_IFLAG_NOT_ALIVE = 0x100003;      // skipped by lists and `with`
constexpr uint32_t WORLD_IFLAG_GONE_BY_ID = 0x100001;     // skipped when addressed by id

enum class PendingList { Activation, ObjectChanged };

class IWorldView {
public:
    virtual ~IWorldView() = default;
    using Visit = void (*)(VXObjectBase* instance, void* user);

    virtual bool HasRoom() const = 0;
    // The current room's active instances, in list order.
    virtual void ForEachActive(Visit visit, void* user) const = 0;
    // The all-descendants instance list of an object (oldest first).
    virtual void ForEachObjectInstance(int32_t objectIndex, Visit visit, void* user) const = 0;
    virtual void ForEachPending(PendingList list, Visit visit, void* user) const = 0;
    virtual bool ObjectExists(int32_t objectIndex) const = 0;
    // True when the object index equals `objectIndex` or one of its ancestors does.
    virtual bool ObjectIsOrDescends(int32_t instanceObjectIndex, int32_t objectIndex) const = 0;
    virtual VXObjectBase* FindInstance(int32_t instanceId) const = 0;
    virtual uint32_t InstanceFlags(const VXObjectBase* instance) const = 0;
    virtual int32_t InstanceId(const VXObjectBase* instance) const = 0;
    virtual int32_t InstanceObjectIndex(const VXObjectBase* instance) const = 0;
};

IWorldView& World_View();
void World_SetView(IWorldView* view);  // null restores the empty view
bool World_HasView();                  // the world's view is installed (not the empty one)
