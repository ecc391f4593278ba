// Instance selectors: the number a built-in takes to name one or many instances (a keyword,
// an object index meaning that object and its descendants, or an instance id), turned into a
// sequence of instances; and the reference values through which single instances are answered.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct CInstance;
struct CObject;
struct VXObjectBase;
template <typename T>
class SLinkedList;

constexpr int32_t SELECTOR_SELF = -1;
constexpr int32_t SELECTOR_OTHER = -2;
constexpr int32_t SELECTOR_ALL = -3;
constexpr int32_t SELECTOR_NOONE = -4;
constexpr int32_t SELECTOR_GLOBAL = -5;
constexpr int32_t INSTANCE_ID_BASE = 100000;  // selectors at or above this are instance ids

// Payload marker of an instance reference: the id sits in the low 32 bits.
constexpr uint64_t INSTANCE_REF_MARKER = 0x7FF8000000000000ull;

// A KIND_REF value naming instance `id` (any id, -1 and -4 included: failures are references too).
void Value_SetInstanceRef(RValue& out, int32_t id);
// The single-instance answer: a reference to the instance, or the real -4 when there is none.
void Value_SetInstanceOrNoone(RValue& out, const CInstance* instance);

// Whether the instance's object is `objectIndex` or descends from it.
bool Instance_BelongsTo(const CInstance* instance, int32_t objectIndex);

// Walks the instances a selector names. Self, other and global yield that one object (which need
// not be an instance); -3 the current room's active list; an object index the object's
// all-instances list, then the instances changed into it or (re)activated during this step that
// the room's lists do not show yet, then, with includeDeactivated, its deactivated instances;
// an instance id that instance. Flags are not looked at: callers skip dead or deactivated ones.
// The iterator reads the next entry lazily, so the current instance may be destroyed (flagged)
// while walking; it must not be unlinked from its lists until the walk moves on.
class InstanceIterator {
public:
    void Init(int32_t selector, VXObjectBase* self, VXObjectBase* other, bool includeDeactivated);
    VXObjectBase* Current();  // null when exhausted
    void Next();

    // Convenience: every instance (CInstance only) the selector yields, in order.
    template <typename Visit>
    static void ForEach(int32_t selector, VXObjectBase* self, VXObjectBase* other, bool includeDeactivated,
                        Visit visit) {
        InstanceIterator it;
        it.Init(selector, self, other, includeDeactivated);
        for (VXObjectBase* o = it.Current(); o; it.Next(), o = it.Current()) {
            if (CInstance* instance = AsInstance(o)) visit(instance);
        }
    }
    static CInstance* AsInstance(VXObjectBase* object);

private:
    void* m_node = nullptr;              // object all-instances list node
    CInstance* m_active = nullptr;       // room active-list cursor
    CInstance* m_deactivated = nullptr;  // room deactivated-list cursor
    CObject* m_object = nullptr;
    VXObjectBase* m_single = nullptr;
    int32_t m_selector = 0;
    int32_t m_state = 4;
    int32_t m_index = 0;
    bool m_includeDeactivated = false;
};
