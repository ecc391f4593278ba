/*
 * Indexes the object table by event, so a pass can walk just the objects that have a given event,
 * their own or inherited. CreateObjectLists refills one list of object indices per type and
 * subtype, then has CreateColPairs flag the objects in collision events and, in pair mode, record
 * which objects collide. Both read the finished event maps, so inheritance must be done first. The
 * getters hand out views and counts of this shared state, and the version tells holders of a view
 * that it has gone stale.
 */
#include "world/object_lists.h"

#include <vector>

#include "runtime/console.h"
#include "runtime/timing.h"
#include "world/object.h"

namespace {

constexpr int32_t kSubtypeCount = 256;

// The last subtype listed for each event type; -1: the type has no lists (collision events
// go through the collision pass; Trigger and CleanUp are never walked).
constexpr int32_t kLastSubtype[EVENT_TYPE_COUNT] = {
    0,    // Create
    0,    // Destroy
    12,   // Alarm (the alarm pass walks 0-11; 12 is listed all the same)
    16,   // Step
    -1,   // Collision
    255,  // Keyboard
    128,  // Mouse
    128,  // Other
    77,   // Draw
    255,  // KeyPress
    255,  // KeyRelease
    -1,   // Trigger
    -1,   // CleanUp
    128,  // Gesture
    0,    // PreCreate
};

// One cell's object indices; the storage is kept across rebuilds.
std::vector<int32_t> s_cells[EVENT_TYPE_COUNT][kSubtypeCount];

// Read only when pairs are built, so it must be set before CreateObjectLists to have an effect.
// ObjectLists_Free leaves it alone.
uint64_t s_featureWord = 0;
// Used as a set: the keys carry the pairs and the value is a filler 1.
CInt64HashMap<uint8_t> s_pairs{8};
int32_t s_collisionObjects = 0;
uint64_t s_version = 0;

constexpr uint64_t kFeaturePairMode = uint64_t{1} << 57;

// Order does not matter: (3, 7) and (7, 3) both give 0x0000000700000003.
int64_t PairKey(int32_t a, int32_t b) {
    const int32_t larger = a > b ? a : b;
    const int32_t smaller = a > b ? b : a;
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(larger)) << 32) |
                                static_cast<uint32_t>(smaller));
}

}  // namespace

void CreateObjectLists() {
    ++s_version;
    for (auto& type : s_cells)
        for (std::vector<int32_t>& cell : type) cell.clear();
    // Walking objects in ascending order keeps every cell ascending.
    const int32_t count = Object_Count();
    for (int32_t index = 0; index < count; ++index) {
        const CObject* object = Object_Find(index);
        if (!object) continue;
        for (const auto& entry : object->events) {
            const int32_t type = Event_KeyType(entry.key);
            const int32_t subtype = Event_KeySubtype(entry.key);
            // The type is tested first because it indexes kLastSubtype. A limit of -1 turns away
            // every subtype; for Step, 16 is listed and 17 is not.
            if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0 || subtype > kLastSubtype[type]) continue;
            s_cells[type][subtype].push_back(index);
        }
    }
    CreateColPairs();
}

void CreateColPairs() {
    const int64_t start = Timer_GetMicros();
    const int32_t count = Object_Count();

    // Without pair mode the flags below are still set, but no pair is recorded.
    bool pairMode = (s_featureWord & kFeaturePairMode) != 0 || Object_AnyManaged();
    for (int32_t index = 0; index < count && !pairMode; ++index) {
        const CObject* object = Object_Find(index);
        if (object && object->usesPhysics) pairMode = true;
    }

    int32_t collisionObjects = 0;
    for (int32_t index = 0; index < count; ++index) {
        CObject* object = Object_Find(index);
        if (!object) continue;
        bool hasCollision = false;
        for (const auto& entry : object->events) {
            if (Event_KeyType(entry.key) != EVENT_COLLISION) continue;
            hasCollision = true;
            // Set even when the target does not exist; nothing here clears it again.
            object->flags |= OBJECT_FLAG_COLLISION_EVENTS;
            const int32_t targetIndex = Event_KeySubtype(entry.key);
            CObject* target = Object_Find(targetIndex);
            if (!target) continue;
            target->flags |= OBJECT_FLAG_COLLISION_EVENTS;
            if (pairMode) s_pairs.Insert(PairKey(index, targetIndex), 1);
        }
        if (pairMode && hasCollision) ++collisionObjects;
    }
    // The set is never emptied before a rebuild: keys accumulate until shutdown.
    if (pairMode) s_collisionObjects = collisionObjects;

    const int64_t elapsed = Timer_GetMicros() - start;
    // The integer division drops the part below a millisecond: 1234567 microseconds print as 1.234
    // seconds, with the exact count beside it.
    if (g_ReleaseConsole)
        g_ReleaseConsole->Output(
            "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d "
            "final size %d\n",
            static_cast<double>(elapsed / 1000) / 1000.0, static_cast<long long>(elapsed), count, 0,
            collisionObjects, 0, s_pairs.Count());
}

// The view points into the cell's own storage, so it holds only until the next rebuild or free.
ObjectList ObjectLists_Get(int32_t type, int32_t subtype) {
    if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0 || subtype >= kSubtypeCount) return {0, nullptr};
    const std::vector<int32_t>& cell = s_cells[type][subtype];
    return {static_cast<int32_t>(cell.size()), cell.data()};
}

void ObjectLists_Free() {
    ++s_version;
    // Swapping with an empty vector gives the memory back, which clear() would not.
    for (auto& type : s_cells)
        for (std::vector<int32_t>& cell : type) std::vector<int32_t>().swap(cell);
    s_pairs.Clear();
    s_collisionObjects = 0;
}

uint64_t ObjectLists_Version() { return s_version; }

void ObjectLists_SetHeaderFeatures(uint64_t featureWord) { s_featureWord = featureWord; }

bool ObjectLists_HasColPair(int32_t objectA, int32_t objectB) { return s_pairs.Contains(PairKey(objectA, objectB)); }
int32_t ObjectLists_ColPairCount() { return s_pairs.Count(); }
void ObjectLists_ForEachColPair(void (*visit)(int32_t a, int32_t b, void* user), void* user) {
    s_pairs.ForEach([&](int64_t key, uint8_t) {
        // The low half goes first, so visit gets the smaller index as a.
        visit(static_cast<int32_t>(static_cast<uint32_t>(key)), static_cast<int32_t>(key >> 32), user);
    });
}
int32_t ObjectLists_CollisionObjectCount() { return s_collisionObjects; }
