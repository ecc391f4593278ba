/*
 * Turns a selector number into a walk over instances. Init picks the starting state; Current
 * returns the object under the cursor and, when a pending list runs out, moves on to the next
 * source itself, while Next only steps the cursor. An object selector passes through the object's
 * own list, the pending changes, the pending activations and, on request, the deactivated list;
 * other selectors stay with one source. Callers run Init once, then alternate Current and Next
 * until Current gives null.
 */
#include "world/selectors.h"

#include "runtime/globals.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

using Node = SLinkedList<CInstance*>::Node;

// STATE_DONE has the value m_state starts with, so an iterator that was never initialised yields
// nothing.
enum State : int32_t {
    STATE_SINGLE = -1,
    STATE_ACTIVE = -2,
    STATE_OBJECT = 0,
    STATE_PENDING_CHANGE = 1,
    STATE_PENDING_ACTIVATION = 2,
    STATE_DEACTIVATED = 3,
    STATE_DONE = 4,
};

}  // namespace

void Value_SetInstanceRef(RValue& out, int32_t id) {
    RValue_SetUndefined(&out);
    // The step through uint32_t keeps a negative id from sign-extending over the marker: -4
    // becomes 0xFFFFFFFC, and the payload 0x7FF80000FFFFFFFC.
    out.i64 = static_cast<int64_t>(INSTANCE_REF_MARKER | static_cast<uint64_t>(static_cast<uint32_t>(id)));
    out.flags = 0;
    out.kind = KIND_REF;
}

void Value_SetInstanceOrNoone(RValue& out, const CInstance* instance) {
    if (instance) {
        Value_SetInstanceRef(out, instance->id);
    } else {
        RValue_SetUndefined(&out);
        out = static_cast<double>(SELECTOR_NOONE);
    }
}

bool Instance_BelongsTo(const CInstance* instance, int32_t objectIndex) {
    if (!instance) return false;
    if (instance->objectIndex == objectIndex) return true;
    // The depth bound guards against a parent cycle made at run time.
    int32_t guard = 0;
    for (const CObject* o = instance->object; o && guard < 100000; o = o->parent, ++guard) {
        if (o->index == objectIndex) return true;
    }
    return false;
}

CInstance* InstanceIterator::AsInstance(VXObjectBase* object) {
    // The kind is tested before the cast because self, other and global may be objects of another
    // kind.
    return object && object->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

void InstanceIterator::Init(int32_t selector, VXObjectBase* self, VXObjectBase* other, bool includeDeactivated) {
    m_node = nullptr;
    m_active = nullptr;
    m_deactivated = nullptr;
    m_object = nullptr;
    m_single = nullptr;
    m_selector = selector;
    m_state = STATE_SINGLE;
    m_index = 0;
    m_includeDeactivated = includeDeactivated;

    switch (selector) {
        case SELECTOR_SELF: m_single = self; return;
        case SELECTOR_OTHER: m_single = other; return;
        case SELECTOR_GLOBAL: m_single = g_GlobalObject; return;
        case SELECTOR_ALL:
            // Without a current room the state stays STATE_SINGLE with no object, so the walk is
            // empty.
            if (g_CurrentRoom) {
                m_state = STATE_ACTIVE;
                m_active = g_CurrentRoom->active.Head();
            }
            return;
        default: break;
    }
    if (selector >= INSTANCE_ID_BASE) {
        m_single = CInstance_FindById(selector);
        return;
    }
    m_state = STATE_OBJECT;
    m_object = Object_Find(selector);
    if (!m_object) {
        m_state = STATE_DONE;  // no object: nothing, not even from the pending lists
        return;
    }
    m_node = m_object->allInstances.First();
    // In STATE_OBJECT, Current answers null for a null node instead of moving on, so an empty list
    // has to enter the pending stage here; Next does the same at the list's end.
    if (!m_node) m_state = STATE_PENDING_CHANGE;
}

VXObjectBase* InstanceIterator::Current() {
    for (;;) {
        switch (m_state) {
            case STATE_SINGLE: return m_single;
            case STATE_ACTIVE: return m_active;
            case STATE_OBJECT: return m_node ? static_cast<Node*>(m_node)->item : nullptr;
            case STATE_PENDING_CHANGE: {
                const InstancePtrArray& list = g_PendingObjectChange;
                // The index stays on the match, so repeated calls return the same instance until
                // Next steps past it.
                for (; m_index < list.count; ++m_index) {
                    if (Instance_BelongsTo(list.items[m_index], m_selector)) return list.items[m_index];
                }
                // Both pending lists share the index, so it restarts for the second one.
                m_index = 0;
                m_state = STATE_PENDING_ACTIVATION;
                continue;
            }
            case STATE_PENDING_ACTIVATION: {
                const InstancePtrArray& list = g_PendingActivation;
                for (; m_index < list.count; ++m_index) {
                    CInstance* instance = list.items[m_index];
                    // Entries no longer flagged as being on the deactivated list are passed over.
                    if ((instance->instanceFlags & IFLAG_ON_DEACTIVATED_LIST) && Instance_BelongsTo(instance, m_selector))
                        return instance;
                }
                m_index = 0;
                if (!m_includeDeactivated || !g_CurrentRoom) {
                    m_state = STATE_DONE;
                    return nullptr;
                }
                m_deactivated = g_CurrentRoom->deactivated.Head();
                m_state = STATE_DEACTIVATED;
                continue;
            }
            case STATE_DEACTIVATED: {
                for (; m_deactivated; m_deactivated = m_deactivated->roomNext) {
                    if (Instance_BelongsTo(m_deactivated, m_selector)) return m_deactivated;
                }
                return nullptr;
            }
            default: return nullptr;
        }
    }
}

void InstanceIterator::Next() {
    switch (m_state) {
        case STATE_SINGLE: m_single = nullptr; break;
        case STATE_ACTIVE: m_active = m_active ? m_active->roomNext : nullptr; break;
        case STATE_OBJECT: {
            Node* next = m_node ? static_cast<Node*>(m_node)->next : nullptr;
            m_node = next;
            if (!next || !next->item) {
                m_node = nullptr;
                m_state = STATE_PENDING_CHANGE;
                m_index = 0;
            }
            break;
        }
        case STATE_PENDING_CHANGE:
        case STATE_PENDING_ACTIVATION: {
            const InstancePtrArray& list =
                m_state == STATE_PENDING_CHANGE ? g_PendingObjectChange : g_PendingActivation;
            // With a count of 3 and the index at 2, the index becomes 3, and the scan in Current
            // then finds nothing left and leaves this list.
            if (m_index + 1 < list.count) {
                ++m_index;
            } else {
                // Past the end: Current moves on to the next state.
                m_index = list.count;
            }
            break;
        }
        case STATE_DEACTIVATED: m_deactivated = m_deactivated ? m_deactivated->roomNext : nullptr; break;
        default: break;
    }
}
