// Which instances a rollback state holds and what a load does to the room: managed instances
// are written in list order beside an id list; a load removes the managed instances the state
// does not hold (without their Destroy event) and brings the others back under their own ids.
#pragma once

#include <cstdint>
#include <vector>

#include "rollback/state_codec.h"

// Whether the object with that index is managed (instances of it are captured in states).
bool Rollback_IsManagedObject(int32_t objectIndex);

// Managed, neither dead nor waiting for a deferred destroy.
bool Rollback_IsCaptured(const CInstance* instance);

// Writes the count and one record per captured instance; fills the id list (count, then ids).
bool Rollback_WriteManagedInstances(StateWriter& out, std::vector<int32_t>* idList, int32_t* count);
// Restores the room's managed instances from the instance part at the reader's position. With no
// id list (null), the ids are those of the records' order only when the count is 0.
bool Rollback_ReadManagedInstances(StateReader& in, const std::vector<int32_t>* idList);
// Reads the instance part into new instances that belong to no room; the caller deletes them.
bool Rollback_ReadInstanceCopies(StateReader& in, std::vector<CInstance*>* copies);
void Rollback_DeleteCopies(std::vector<CInstance*>* copies);

// After a room change: warns once per value of a persistent managed instance that refers to an
// instance the state will not hold.
class RollbackRefCheck {
public:
    explicit RollbackRefCheck(const std::vector<CInstance*>& captured);
    void CheckInstance(CInstance* instance);

private:
    void Examine(CInstance* instance, int32_t nameId, const RValue& value);
    void WalkMembers(CInstance* instance, VXObjectBase* object);
    std::vector<int32_t> m_ids;
    std::vector<const void*> m_visited;
};
