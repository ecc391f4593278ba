// The runtime's view of the world over the current room's active list, the objects' instance
// lists, the pending lists and the instance-id map.
#include "world/layer_instances.h"
#include "runtime/world_view.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

// The cast is unchecked, and the flag, id and object index queries below pass their argument
// straight to it, so that argument must be a CInstance and not null.
const CInstance* AsInstance(const VXObjectBase* object) {
    return static_cast<const CInstance*>(object);
}

class RoomWorldView final : public IWorldView {
public:
    bool HasRoom() const override { return g_CurrentRoom != nullptr; }

    // The next instance is taken before the visit, which may remove the visited one.
    void ForEachActive(Visit visit, void* user) const override {
        if (!g_CurrentRoom) return;
        for (CInstance* i = g_CurrentRoom->active.Head(); i;) {
            CInstance* next = i->roomNext;
            visit(i, user);
            i = next;
        }
    }
    // An index with no object visits nothing. The following node is read before the visit, so a
    // visit that takes its own instance off the list does not break the walk.
    void ForEachObjectInstance(int32_t objectIndex, Visit visit, void* user) const override {
        CObject* object = Object_Find(objectIndex);
        if (!object) return;
        for (auto* node = object->allInstances.First(); node;) {
            auto* next = node->next;
            visit(node->item, user);
            node = next;
        }
    }
    void ForEachPending(PendingList list, Visit visit, void* user) const override {
        // A value other than Activation selects the object-change list. The count and the items
        // are read again at each step, so an entry the visit appends is visited in the same pass.
        const InstancePtrArray& array = list == PendingList::Activation ? g_PendingActivation : g_PendingObjectChange;
        for (int32_t i = 0; i < array.count; ++i) visit(array.items[i], user);
    }
    bool ObjectExists(int32_t objectIndex) const override { return Object_Exists(objectIndex); }
    bool ObjectIsOrDescends(int32_t instanceObjectIndex, int32_t objectIndex) const override {
        // The equal index is tested first, so an object counts as its own kind without an ancestor
        // lookup.
        return instanceObjectIndex == objectIndex || Object_IsAncestor(Object_Find(instanceObjectIndex), objectIndex);
    }
    VXObjectBase* FindInstance(int32_t instanceId) const override { return CInstance_FindById(instanceId); }
    uint32_t InstanceFlags(const VXObjectBase* instance) const override { return AsInstance(instance)->instanceFlags; }
    int32_t InstanceId(const VXObjectBase* instance) const override { return AsInstance(instance)->id; }
    int32_t InstanceObjectIndex(const VXObjectBase* instance) const override {
        return AsInstance(instance)->objectIndex;
    }
};

// It has no fields and static storage, so the pointer installed below stays valid while the
// program runs.
RoomWorldView s_view;

}  // namespace

void World_Install() {
    World_SetView(&s_view);
}

void World_Uninstall() {
    World_SetView(nullptr);
}
