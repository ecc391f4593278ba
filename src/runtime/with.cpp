#include "runtime/with.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/world_view.h"

namespace {

constexpr int32_t kFirstCapacity = 16;

bool IsAlive(const IWorldView& view, VXObjectBase* instance) {
    return instance && (view.InstanceFlags(instance) & WORLD_IFLAG_NOT_ALIVE) == 0;
}

// Builds a target list in one growing tracked block: slot 0 null, then the targets in the
// order met. The last target met becomes self; Next walks back from the one before it.
struct TargetList {
    const IWorldView* view;
    VXObjectBase** slots = nullptr;
    int32_t count = 0;  // targets, not counting the null slot
    int32_t capacity = 0;
    int32_t objectIndex = -1;  // pending lists: only instances of this object or its descendants
    bool failed = false;

    explicit TargetList(const IWorldView* v) : view(v) {}
    ~TargetList() {
        if (slots) MM_Free(slots);
    }
    TargetList(const TargetList&) = delete;
    TargetList& operator=(const TargetList&) = delete;

    void Add(VXObjectBase* instance) {
        if (failed) return;
        if (count + 1 >= capacity) {
            const int32_t grown = capacity ? capacity * 2 : kFirstCapacity;
            void* block = MM_ReAlloc(slots, static_cast<size_t>(grown) * sizeof(VXObjectBase*));
            if (!block) {
                failed = true;  // the memory manager has reported it; the loop visits nothing
                return;
            }
            slots = static_cast<VXObjectBase**>(block);
            capacity = grown;
            slots[0] = nullptr;
        }
        slots[++count] = instance;
    }
    VXObjectBase** Release() {
        VXObjectBase** taken = slots;
        slots = nullptr;
        return taken;
    }

    // Keeps the last occurrence of every target, in order (a target met again moves to the end).
    void RemoveEarlierDuplicates() {
        if (count < 2) return;
        std::vector<std::pair<VXObjectBase*, int32_t>> keyed;
        keyed.reserve(static_cast<size_t>(count));
        for (int32_t i = 1; i <= count; ++i) keyed.emplace_back(slots[i], i);
        std::sort(keyed.begin(), keyed.end());
        std::vector<bool> keep(static_cast<size_t>(count) + 1, false);
        for (size_t i = 0; i < keyed.size(); ++i) {
            if (i + 1 == keyed.size() || keyed[i + 1].first != keyed[i].first) keep[keyed[i].second] = true;
        }
        int32_t kept = 0;
        for (int32_t i = 1; i <= count; ++i)
            if (keep[i]) slots[++kept] = slots[i];
        count = kept;
    }

    static void AddAlive(VXObjectBase* instance, void* user) {
        auto* list = static_cast<TargetList*>(user);
        if (IsAlive(*list->view, instance)) list->Add(instance);
    }
    static void AddAliveOfObject(VXObjectBase* instance, void* user) {
        auto* list = static_cast<TargetList*>(user);
        const IWorldView& view = *list->view;
        if (IsAlive(view, instance) && view.ObjectIsOrDescends(view.InstanceObjectIndex(instance), list->objectIndex))
            list->Add(instance);
    }
};

}  // namespace

void WithIterator::FreeList() { MM_Free(targets); }

int WithIterator::BeginTargets(VXObjectBase** self, VXObjectBase** other, const RValue* target) {
    FreeTargets();
    switch (target->Kind()) {
        case KIND_REAL:
        case KIND_STRING:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF:
            return BeginCode(self, other, RValue_ToInt32(target));
        case KIND_UNDEFINED:
            return -1;
        case KIND_OBJECT:
            // An object value with no object (a null object) names nothing.
            return target->obj ? BeginSingle(self, other, target->obj) : 0;
        default:
            Runtime_ReportError("invalid with reference");
            return 0;
    }
}

int WithIterator::BeginCode(VXObjectBase** self, VXObjectBase** other, int32_t code) {
    if (code >= WITH_INSTANCE_ID_BASE) return BeginInstance(self, other, code);
    if (code >= 0) return BeginObject(self, other, code);
    switch (code) {
        case WITH_SELF:
        case -6:
            return BeginSingle(self, other, savedSelf);
        case WITH_OTHER:
            return BeginSingle(self, other, savedOther);
        case WITH_ALL:
            return BeginAll(self, other);
        case WITH_NOONE:
        case WITH_GLOBAL:
        case -7:
            return -1;
        default:
            // -8 and below name nothing; so does -9, which would need an object a number
            // does not carry.
            return 0;
    }
}

int WithIterator::BeginSingle(VXObjectBase** self, VXObjectBase** other, VXObjectBase* object) {
    // A loop over a missing self or other would run its body without an object.
    if (!object) return 0;
    single = nullptr;
    targets = &single;
    cursor = targets + 1;
    *self = object;
    *other = savedSelf;
    return 1;
}

int WithIterator::BeginAll(VXObjectBase** self, VXObjectBase** other) {
    const IWorldView& view = World_View();
    if (!view.HasRoom()) return 0;
    TargetList list(&view);
    view.ForEachActive(TargetList::AddAlive, &list);
    if (list.failed || list.count == 0) return 0;
    const int32_t count = list.count;
    targets = list.Release();
    cursor = targets + count;
    *self = targets[count];
    *other = savedSelf;
    return count;
}

int WithIterator::BeginObject(VXObjectBase** self, VXObjectBase** other, int32_t objectIndex) {
    const IWorldView& view = World_View();
    if (!view.ObjectExists(objectIndex)) return 0;
    TargetList list(&view);
    list.objectIndex = objectIndex;
    view.ForEachObjectInstance(objectIndex, TargetList::AddAlive, &list);
    const int32_t own = list.count;
    view.ForEachPending(PendingList::Activation, TargetList::AddAliveOfObject, &list);
    view.ForEachPending(PendingList::ObjectChanged, TargetList::AddAliveOfObject, &list);
    if (list.failed || list.count == 0) return 0;
    if (list.count > own) list.RemoveEarlierDuplicates();
    const int32_t count = list.count;
    targets = list.Release();
    cursor = targets + count;
    *self = targets[count];
    *other = savedSelf;
    return count;
}

int WithIterator::BeginInstance(VXObjectBase** self, VXObjectBase** other, int32_t instanceId) {
    const IWorldView& view = World_View();
    VXObjectBase* instance = view.FindInstance(instanceId);
    if (!IsAlive(view, instance)) return 0;
    return BeginSingle(self, other, instance);
}
