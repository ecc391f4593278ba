/*
 * Keeps one process-wide pointer to the current world view, which World_View can dereference
 * untested because it starts at the empty view and World_SetView turns null back into it.
 */
#include "runtime/world_view.h"

namespace {

// No room, no objects, no instances.
class EmptyWorldView final : public IWorldView {
public:
    bool HasRoom() const override { return false; }
    void ForEachActive(Visit, void*) const override {}
    void ForEachObjectInstance(int32_t, Visit, void*) const override {}
    void ForEachPending(PendingList, Visit, void*) const override {}
    bool ObjectExists(int32_t) const override { return false; }
    // Equality holds even with no objects: (5, 5) gives true and (5, 3) false, although
    // ObjectExists(5) is false.
    bool ObjectIsOrDescends(int32_t a, int32_t b) const override { return a == b; }
    VXObjectBase* FindInstance(int32_t) const override { return nullptr; }
    uint32_t InstanceFlags(const VXObjectBase*) const override { return 0; }
    int32_t InstanceId(const VXObjectBase*) const override { return -1; }
    int32_t InstanceObjectIndex(const VXObjectBase*) const override { return -1; }
};

EmptyWorldView g_emptyView;
IWorldView* g_view = &g_emptyView;

}  // namespace

IWorldView& World_View() { return *g_view; }
// The pointer is borrowed and never deleted here, so a view must outlive its time as the installed
// one.
void World_SetView(IWorldView* view) { g_view = view ? view : &g_emptyView; }
bool World_HasView() { return g_view != &g_emptyView; }
