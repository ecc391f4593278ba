/*
 * Moves the current room's managed instances into a state's byte stream and back, leaving the
 * record format to RollbackSerializer and RollbackDeserializer. Saving writes a count and the
 * records and lists the ids in the same order; loading walks that id list in step with the
 * records, overwriting survivors in place and remaking the missing ones, and calls ResolvePending
 * last. The same block can also be read into detached copies. A separate checker walks instance
 * variables, nested arrays and structs for references to ids outside a captured set.
 */
#include "rollback/capture.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/variables.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/selectors.h"
#include "world/step.h"

namespace {

// Collects into a vector first, so that a caller can destroy instances in its loop without
// following roomNext through a changing list. Dead and pending instances are included; callers
// filter them.
std::vector<CInstance*> RoomManagedInstances() {
    std::vector<CInstance*> out;
    if (!g_CurrentRoom) return out;
    for (CInstance* i = g_CurrentRoom->active.Head(); i; i = i->roomNext)
        if (i->instanceFlags & IFLAG_MANAGED) out.push_back(i);
    return out;
}

// The object index of the record at the reader's position (record item 2), or -1.
int32_t PeekObjectIndex(const StateReader& in) {
    // Peeks without consuming: the instance must be created with its object index before
    // ReadInstance reads the whole record, this item included.
    int32_t index = -1;
    return in.PeekI32(4, &index) ? index : -1;
}

}  // namespace

bool Rollback_IsManagedObject(int32_t objectIndex) {
    const CObject* object = Object_Find(objectIndex);
    return object && (object->flags & OBJECT_FLAG_MANAGED);
}

bool Rollback_IsCaptured(const CInstance* i) {
    return (i->instanceFlags & IFLAG_MANAGED) && !(i->instanceFlags & (IFLAG_DEAD | IFLAG_DESTROY_PENDING));
}

// Filtering comes first so that count, id list and records agree: instances 100007 and 100009 give
// the list {2, 100007, 100009}. On false the writer already holds a partial block, so the caller
// must drop it.
bool Rollback_WriteManagedInstances(StateWriter& out, std::vector<int32_t>* idList, int32_t* count) {
    std::vector<CInstance*> kept;
    for (CInstance* i : RoomManagedInstances())
        if (Rollback_IsCaptured(i)) kept.push_back(i);
    if (idList) {
        idList->clear();
        idList->push_back(static_cast<int32_t>(kept.size()));
        for (CInstance* i : kept) idList->push_back(i->id);
    }
    if (count) *count = static_cast<int32_t>(kept.size());
    RollbackSerializer serializer(kept);
    out.I32(static_cast<int32_t>(kept.size()));
    for (CInstance* i : kept)
        if (!serializer.WriteInstance(out, i)) return false;
    return true;
}

bool Rollback_ReadManagedInstances(StateReader& in, const std::vector<int32_t>* idList) {
    std::vector<int32_t> saved;
    if (idList && !idList->empty()) {
        const int32_t n = (*idList)[0];
        // The leading count needs that many ids behind it: a list of 3 entries passes with n = 2
        // (3 > 3 is false) and fails with n = 3.
        if (n < 0 || static_cast<size_t>(n) + 1 > idList->size()) {
            Rollback_SetError("Rollback id list is malformed.");
            return false;
        }
        saved.assign(idList->begin() + 1, idList->begin() + 1 + n);
    }
    std::unordered_set<int32_t> savedSet(saved.begin(), saved.end());
    std::unordered_map<int32_t, CInstance*> remembered;
    // LoadState sets the current frame from the state before it calls here, so destroy stamps are
    // compared with the frame being restored.
    const int64_t frame = Rollback_GetCurrentFrame();
    for (CInstance* i : RoomManagedInstances()) {
        if (i->instanceFlags & IFLAG_DEAD) continue;
        if (savedSet.count(i->id)) {
            // Alive in the state: a destroy still waiting for confirmation is taken back (the
            // re-simulation destroys it again when it should), and the record is read into it.
            if (i->instanceFlags & IFLAG_DESTROY_PENDING) {
                i->instanceFlags &= ~(IFLAG_DESTROY_PENDING | IFLAG_DESTROY_WITH_EVENT);
                --g_PendingDestroyCount;
            }
            remembered[i->id] = i;
            continue;
        }
        // A destroy requested by the restored frame still stands there and goes on waiting.
        // Loading frame 50, a stamp of 48 stays pending, while a stamp of 53 falls through and the
        // instance is removed now.
        if ((i->instanceFlags & IFLAG_DESTROY_PENDING) && i->destroyStamp <= frame) continue;
        if (i->instanceFlags & IFLAG_DESTROY_PENDING) {
            // The pending count must drop with the flag, or it would go on counting an instance
            // that no longer waits.
            i->instanceFlags &= ~(IFLAG_DESTROY_PENDING | IFLAG_DESTROY_WITH_EVENT);
            --g_PendingDestroyCount;
        }
        Instance_Destroy(i, i, SELECTOR_SELF, false, true);
    }
    RollbackDeserializer reader(saved);
    int32_t count = 0;
    if (!in.I32(&count) || count < 0) return false;
    // Records are matched to ids by position alone, so unequal counts would load data into the
    // wrong instances.
    if (idList && count != static_cast<int32_t>(saved.size())) {
        Rollback_SetError("Rollback state holds %d instances but its id list %d.", count,
                          static_cast<int32_t>(saved.size()));
        return false;
    }
    // Without an id list the records make new instances under fresh ids.
    if (!idList && count > 0) {
        for (int32_t k = 0; k < count; ++k) {
            if (!g_CurrentRoom) return false;
            CInstance* made = g_CurrentRoom->CreateInstance(0.0f, 0.0f, PeekObjectIndex(in));
            if (!made || !reader.ReadInstance(in, made, false)) return false;
            Layer_PlaceInstance(g_CurrentRoom, made);  // by its restored depth
        }
        return reader.ResolvePending();
    }
    // Follows the saved order, not the room's, because each ReadInstance takes the next record
    // from the stream.
    for (int32_t id : saved) {
        auto found = remembered.find(id);
        if (found != remembered.end()) {
            if (!reader.ReadInstance(in, found->second, true)) return false;
            continue;
        }
        // Gone since the saved frame: made again under its saved id, so references by id hold.
        if (!g_CurrentRoom) return false;
        // The id may still be mapped, for example to a dead instance the loop above skipped. That
        // entry goes first so that lookups find the new instance.
        CInstance* old = CInstance_FindById(id);
        if (old) InstanceMap_Remove(old);
        CInstance* made = g_CurrentRoom->CreateInstanceWithId(0.0f, 0.0f, PeekObjectIndex(in), id);
        if (!made || !reader.ReadInstance(in, made, false)) return false;
        Layer_PlaceInstance(g_CurrentRoom, made);  // by its restored depth
    }
    // Runs after the last record, since a record may refer to an instance that only a later record
    // brings back.
    return reader.ResolvePending();
}

bool Rollback_ReadInstanceCopies(StateReader& in, std::vector<CInstance*>* copies) {
    int32_t count = 0;
    if (!in.I32(&count) || count < 0) return false;
    // Bounds the count by the bytes present before anything is allocated: 10 records need at least
    // 10 times the fixed record size.
    if (static_cast<size_t>(count) > in.Remaining() / ROLLBACK_RECORD_FIXED_SIZE) return false;
    RollbackDeserializer reader({});
    for (int32_t k = 0; k < count; ++k) {
        auto* copy = new CInstance(0.0f, 0.0f, 0, 0, false);
        // Stored before the read, so that a copy whose record fails is still in the list for
        // Rollback_DeleteCopies to free.
        copies->push_back(copy);
        // Read without binding: a copy joins no object's lists (its object index is stored as read).
        if (!reader.ReadInstance(in, copy, false)) return false;
    }
    return true;
}

void Rollback_DeleteCopies(std::vector<CInstance*>* copies) {
    for (CInstance* c : *copies) delete c;
    copies->clear();
}

// ---- Reference check --------------------------------------------------------------------------------

RollbackRefCheck::RollbackRefCheck(const std::vector<CInstance*>& captured) {
    for (CInstance* i : captured) m_ids.push_back(i->id);
}

void RollbackRefCheck::WalkMembers(CInstance* instance, VXObjectBase* object) {
    if (!object->members) return;
    object->members->ForEach([&](int32_t id, RValue*& cell) {
        if (cell && cell->Kind() != KIND_UNSET) Examine(instance, id, *cell);
    });
}

// Arrays and structs are entered once per checker, which stops cycles and keeps a value shared by
// two instances from being reported twice. Array elements keep the name of the variable holding
// the array; struct members go by their own names.
void RollbackRefCheck::Examine(CInstance* instance, int32_t nameId, const RValue& value) {
    switch (value.Kind()) {
    case KIND_ARRAY: {
        RefDynamicArrayOfRValue* a = value.arr;
        if (!a || static_cast<VXObjectBase*>(a) == instance) return;
        if (std::find(m_visited.begin(), m_visited.end(), a) != m_visited.end()) return;
        m_visited.push_back(a);
        for (int32_t k = 0; k < a->length; ++k) Examine(instance, nameId, a->elements[k]);
        return;
    }
    case KIND_OBJECT: {
        VXObjectBase* o = value.obj;
        // The walk stops at instances: their variables are checked only when CheckInstance is
        // called for them.
        if (!o || o->objectKind == OBJECT_KIND_INSTANCE || o == instance) return;
        if (std::find(m_visited.begin(), m_visited.end(), o) != m_visited.end()) return;
        m_visited.push_back(o);
        WalkMembers(instance, o);
        return;
    }
    case KIND_REF: {
        // The id is the low half of the value: bits ending in 000186A7 give 100007.
        const int32_t id = static_cast<int32_t>(value.bits & 0xFFFFFFFFu);
        if (std::find(m_ids.begin(), m_ids.end(), id) == m_ids.end() && g_DebugConsole)
            g_DebugConsole->Output(
                "Warning! Object referenced in variable '%s' does not exist in the current room. Likely caused by "
                "creating the object in a different room. This reference will be replaced with 'undefined' in "
                "Rollback state.\n",
                Variable_GetName(nameId));
        return;
    }
    default:
        return;
    }
}

void RollbackRefCheck::CheckInstance(CInstance* instance) { WalkMembers(instance, instance); }
