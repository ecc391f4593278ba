// Per-event object lists: for each (event type, subtype) the indices of the objects whose event
// map (own or inherited) holds that event, so the step passes walk only those objects' instances.
// Also the marking of the objects that take part in collision events, and the set of colliding
// object pairs that rollback-managed and physics games keep.
#pragma once

#include <cstdint>

struct ObjectList {
    int32_t count;
    const int32_t* items;  // ascending object indices
};

// Rebuilds every list, then CreateColPairs. Run before the first room and whenever an object's
// events change at run time.
void CreateObjectLists();
void CreateColPairs();
// The list of a cell; empty outside the 15 types x 256 subtypes and for unfilled cells.
ObjectList ObjectLists_Get(int32_t type, int32_t subtype);
void ObjectLists_Free();
// Moves at every rebuild and at ObjectLists_Free: what was taken from the lists holds while it stays.
uint64_t ObjectLists_Version();

// The game header's 64-bit feature word; bit 57 asks for the collision-pair set.
void ObjectLists_SetHeaderFeatures(uint64_t featureWord);
// Pair keys are (larger index << 32) | smaller index.
bool ObjectLists_HasColPair(int32_t objectA, int32_t objectB);
int32_t ObjectLists_ColPairCount();
// Every pair of the set, in the set's own order: (smaller index, larger index).
void ObjectLists_ForEachColPair(void (*visit)(int32_t a, int32_t b, void* user), void* user);
// Objects with at least one collision event (counted in pair mode only).
int32_t ObjectLists_CollisionObjectCount();
