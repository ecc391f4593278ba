#include "devices/event_fire.h"

#include <deque>
#include <vector>

#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"

namespace {

// One copy per nesting level: an event may start another walk (a gesture event that fires
// while the keyboard's walk is running, say).
std::deque<std::vector<int32_t>> s_copies;  // growing keeps the outer levels in place
size_t s_depth = 0;

}  // namespace

void Devices_ForEachListed(int32_t type, int32_t subtype, int64_t pass, void (*fire)(CInstance*, void*), void* user) {
    const ObjectList list = ObjectLists_Get(type, subtype);
    if (list.count <= 0) return;
    if (s_copies.size() <= s_depth) s_copies.resize(s_depth + 1);
    std::vector<int32_t>& objects = s_copies[s_depth];
    // The list is copied: an event may rebuild the object lists.
    objects.assign(list.items, list.items + list.count);
    ++s_depth;
    for (size_t k = 0; k < objects.size(); ++k) {
        const int32_t index = objects[k];
        CObject* object = Object_Find(index);
        if (!object) continue;
        for (auto* node = object->directInstances.First(); node;) {
            auto* next = node->next;
            CInstance* instance = node->item;
            if (instance->IsAlive() && instance->creationStamp <= pass) fire(instance, user);
            if (Object_Find(index) != object) break;  // an event deleted the object with its list
            node = next;
        }
    }
    --s_depth;
}
