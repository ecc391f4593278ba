// One instance as its layer (or a sequence that binds it) draws it.
#pragma once

#include <cstdint>

#include "world/instance.h"
#include "world/object.h"

// Visible, and neither dead, deactivated nor waiting for a deferred destroy.
inline bool Instance_Drawable(const CInstance* instance) {
    constexpr uint32_t kDrawMask = IFLAG_DEAD | IFLAG_DEACTIVATED | IFLAG_VISIBLE | IFLAG_DESTROY_PENDING;
    return (instance->instanceFlags & kDrawMask) == IFLAG_VISIBLE;
}
// Whether the instance's object (or, before it is bound, the object of its index) has the event.
inline bool Instance_HasEvent(const CInstance* instance, int32_t type, int32_t subtype) {
    const CObject* object = instance->object ? instance->object : Object_Find(instance->objectIndex);
    return object && Object_HasEvent(object, type, subtype);
}
// The event Instance_HasEvent tells of, or null.
inline CEvent* Instance_FindEvent(const CInstance* instance, int32_t type, int32_t subtype) {
    const CObject* object = instance->object ? instance->object : Object_Find(instance->objectIndex);
    return object ? Object_GetEvent(object, type, subtype) : nullptr;
}
// PerformInstanceEvent(instance, instance, type, subtype) after Instance_FindEvent gave `event`:
// the event is not looked up again when the instance's object is the one of its index, whose
// event the dispatch would find.
void Instance_PerformFoundEvent(CInstance* instance, CEvent* event, int32_t type, int32_t subtype);

// The instance's Draw event, else its sprite (nothing when it is not visible, not alive or has no
// object).
void Layer_DrawInstance(CInstance* instance);
