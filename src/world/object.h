// Game objects: the templates instances are made from. Each holds its default sprite, mask,
// depth and switches, its parent, and its event map, which carries its own events and those
// copied down from its ancestors. Objects live in one table keyed by object index, filled from
// the game data's object chunk, followed by one internal object; scripts may add more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/hash_map.h"

struct CCode;
struct CInstance;
struct VXObjectBase;
class GameDataView;
struct GameDataChunk;

// ---- Event keys and the event map ---------------------------------------------------------------

enum EventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_TRIGGER = 11,
    EVENT_CLEANUP = 12,
    EVENT_GESTURE = 13,
    EVENT_PRECREATE = 14,
};
constexpr int32_t EVENT_TYPE_COUNT = 15;

// The type in the high 32 bits, or-ed with the subtype sign-extended to 64 bits.
inline int64_t Event_MakeKey(int32_t type, int32_t subtype) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) |
                                static_cast<uint64_t>(static_cast<int64_t>(subtype)));
}
inline int32_t Event_KeyType(int64_t key) { return static_cast<int32_t>(static_cast<uint64_t>(key) >> 32); }
inline int32_t Event_KeySubtype(int64_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key)); }

// Stored hash of a 64-bit key: the key times 0x9E3779B97F4A7C55, bits 32-63, plus 1, low 31
// bits. A result of 0 (which would read as an empty slot) is stored under the shared stand-in.
inline int32_t CInt64HashMap_Hash(int64_t key) {
    const uint64_t mixed = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C55ull;
    return hashmap_detail::FinishHash(static_cast<uint32_t>(mixed >> 32) + 1u);
}

// Robin Hood map from a 64-bit key to a pointer-sized value (the table of hash_map.h).
template <typename V>
class CInt64HashMap : public CRobinHoodMap<CInt64HashMap<V>, int64_t, V> {
    using Base = CRobinHoodMap<CInt64HashMap<V>, int64_t, V>;
    friend Base;

public:
    using Entry = typename Base::Entry;

    explicit CInt64HashMap(int32_t initialCapacity = 8) : Base(initialCapacity) {}
    ~CInt64HashMap() { this->Release(); }

    V* Find(int64_t key) {
        Entry* e = this->Lookup(key, CInt64HashMap_Hash(key));
        return e ? &e->value : nullptr;
    }
    const V* Find(int64_t key) const {
        const Entry* e = this->Lookup(key, CInt64HashMap_Hash(key));
        return e ? &e->value : nullptr;
    }
    bool Contains(int64_t key) const { return Find(key) != nullptr; }
    void Insert(int64_t key, V value) {
        this->InsertHashed(key, CInt64HashMap_Hash(key), value, [](int64_t k) { return k; });
    }
    bool Remove(int64_t key) { return this->RemoveEntry(this->Lookup(key, CInt64HashMap_Hash(key))); }

private:
    static bool KeyEquals(int64_t stored, int64_t probe) { return stored == probe; }
    bool OwnsKeys() const { return false; }
    void ReleaseKey(int64_t) {}
    void AssignReplacedKey(Entry& e, int64_t key) { e.key = key; }
};

// One event of an object: its code and the index of the object that defined it. An inherited
// entry in a child's map points at the ancestor's record, so its owner is the ancestor.
struct CEvent {
    CCode* code = nullptr;  // null when the game carries no code
    int32_t owner = -1;
    // The plain compiled event function behind the code, taken when the event is made (the code
    // does not change after), or null when running it needs Run's general path: bytecode, a
    // compiled script body, a constant, no registered function or no code.
    void (*direct)(VXObjectBase* self, VXObjectBase* other) = nullptr;

    CEvent(CCode* eventCode, int32_t ownerIndex);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Runs the code with self and other; argument_relative reads false meanwhile.
    void Run(VXObjectBase* self, VXObjectBase* other);
};

using CEventMap = CInt64HashMap<CEvent*>;

// Moves whenever an object is added to or taken from the table or any event map changes, so a
// pass that resolved objects and events once can tell when to look them up again.
extern uint64_t g_ObjectEventsStamp;
// Moves with every change an event pass over the objects' instance arrays must notice: an
// object's instance list, the object table or an event map (g_ObjectEventsStamp), an instance's
// pass gate (g_InstanceRunStamp, CObject::instanceGateStamp). One test after each event tells the
// pass nothing changed.
extern uint64_t g_PassChangeStamp;

// ---- Instance lists -------------------------------------------------------------------------------

// Doubly linked list of pointers, oldest first. Removal takes out the first node holding the item.
template <typename T>
class SLinkedList {
public:
    struct Node {
        Node* next;
        Node* previous;
        T item;
    };

    SLinkedList() = default;
    ~SLinkedList() { Clear(); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    void Append(T item) {
        Node* node = new Node{nullptr, m_last, item};
        if (m_last)
            m_last->next = node;
        else
            m_first = node;
        m_last = node;
        ++m_count;
        ++m_version;
        ++g_PassChangeStamp;
    }
    bool Remove(T item) {
        for (Node* node = m_first; node; node = node->next) {
            if (node->item != item) continue;
            (node->previous ? node->previous->next : m_first) = node->next;
            (node->next ? node->next->previous : m_last) = node->previous;
            delete node;
            --m_count;
            ++m_version;
            ++g_PassChangeStamp;
            return true;
        }
        return false;
    }
    // Frees the nodes; the items are not touched.
    void Clear() {
        while (m_first) {
            Node* next = m_first->next;
            delete m_first;
            m_first = next;
        }
        m_last = nullptr;
        m_count = 0;
        ++m_version;
        ++g_PassChangeStamp;
    }
    bool Contains(T item) const {
        for (Node* node = m_first; node; node = node->next)
            if (node->item == item) return true;
        return false;
    }
    Node* First() const { return m_first; }
    int32_t Count() const { return m_count; }
    // Moves at every change of the list.
    uint64_t Version() const { return m_version; }

private:
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int32_t m_count = 0;
    uint64_t m_version = 0;
};

// ---- Objects ----------------------------------------------------------------------------------------

constexpr uint32_t OBJECT_FLAG_SOLID = 0x1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 0x2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 0x4;
constexpr uint32_t OBJECT_FLAG_COLLISION_EVENTS = 0x8;   // has a collision event or is the target of one
constexpr uint32_t OBJECT_FLAG_IN_COLLISION_TREE = 0x10;  // instances may enter the collision tree
constexpr uint32_t OBJECT_FLAG_COLLISION_TARGET = 0x20;   // a collision query names it
constexpr uint32_t OBJECT_FLAG_COLLISIONS_SPREAD = 0x40;  // collision events copied to targets' descendants
constexpr uint32_t OBJECT_FLAG_MANAGED = 0x80;            // rollback-managed
constexpr uint32_t OBJECT_FLAGS_DEFAULT = OBJECT_FLAG_VISIBLE | OBJECT_FLAG_IN_COLLISION_TREE;

// Parent indices at or above this name no parent.
constexpr int32_t OBJECT_PARENT_LIMIT = 100000;

struct PhysicsPoint {
    float x, y;
};

struct alignas(64) CObject {
    // directInstances as an array (and a last entry with no node or instance, gate End), kept
    // by the event passes: rebuilt when the list's version differs from passOrderVersion. Each
    // entry's gate (whether a pass skips the instance, runs this object's event on it, or hands
    // it to the general path) holds while g_InstanceRunStamp equals passOrderRunStamp and
    // instanceGateStamp equals passOrderGateStamp; while they hold, a flag change of one of the
    // instances sets that instance's entry anew (EventPass_UpdateGate) instead of moving
    // instanceGateStamp.
    // An entry is one word: the instance's address with the gate in its two low bits, Run being
    // 0, so that the common entry is the address itself and the array is a third of the size it
    // would be with the gate and node beside the address. passNodes holds each entry's node.
    enum class PassGate : uint8_t { Run = 0, Skip = 1, General = 2, End = 3 };
    struct PassEntry {
        static constexpr uintptr_t kGateBits = 3;
        uintptr_t word;

        static PassEntry Of(CInstance* instance, PassGate gate) {
            return {reinterpret_cast<uintptr_t>(instance) | static_cast<uintptr_t>(gate)};
        }
        CInstance* Instance() const { return reinterpret_cast<CInstance*>(word & ~kGateBits); }
        PassGate Gate() const { return static_cast<PassGate>(word & kGateBits); }
        void SetGate(PassGate gate) { word = (word & ~kGateBits) | static_cast<uintptr_t>(gate); }
    };

    // What an event pass reads of each object it runs comes first, in two cache lines.
    SLinkedList<CInstance*> directInstances;  // instances of exactly this object
    std::vector<PassEntry> passOrder;
    uint64_t passOrderVersion = UINT64_MAX;
    uint64_t passOrderRunStamp = UINT64_MAX;
    uint64_t passOrderGateStamp = UINT64_MAX;
    uint64_t instanceGateStamp = 0;  // moves when a flag an event pass tests changes on one of its instances
    int64_t passOrderNewest = INT64_MIN;  // the newest creation stamp in passOrder
    int32_t passOrderGateIndex = -1;  // the object index the gates were taken against
    int32_t passOrderUsers = 0;       // runs of event passes walking the array now
    bool passOrderSlotsHeld = false;  // every instance of the array is there once, at its passSlot
    std::vector<SLinkedList<CInstance*>::Node*> passNodes;  // beside passOrder (null for the End entry)

    char* name = nullptr;  // memory-manager text, or null
    CObject* parent = nullptr;
    CIdHashMap<CObject*> children{4};
    CEventMap events{8};
    std::vector<PhysicsPoint> physicsVertices;
    bool usesPhysics = false;
    bool physicsSensor = false;
    bool physicsAwake = false;
    bool physicsKinematic = false;
    int32_t physicsShape = 0;  // 0 circle, 1 and 2 outlines from the vertices
    int32_t physicsGroup = 0;
    float physicsDensity = 0.0f;
    float physicsRestitution = 0.0f;
    float physicsLinearDamping = 0.0f;
    float physicsAngularDamping = 0.0f;
    float physicsFriction = 0.0f;
    int32_t physicsVertexCount = 0;
    SLinkedList<CInstance*> allInstances;     // instances of this object and of every descendant
    uint32_t flags = OBJECT_FLAGS_DEFAULT;
    int32_t spriteIndex = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    int32_t maskIndex = -1;  // -1: the sprite's
    int32_t index = 0;

    explicit CObject(int32_t ownIndex) : index(ownIndex) {}
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

// An instance of the object changed a flag its pass gate reads: its entry in passOrder takes the
// gate of its new state when the array is current (the list unchanged since it was built, the
// gates holding, the instance at its passSlot); false when it is not, and the caller moves
// instanceGateStamp instead (event_dispatch.cpp).
bool EventPass_UpdateGate(CObject* object, const CInstance* instance);

// ---- Table and loading -----------------------------------------------------------------------------

// An empty table with count 0 (before the object chunk is read).
void Object_Init();
// Reads the object chunk ("OBJT"); `formatVersion` is the game data's format version (physics
// fields from 6; friction, awake and kinematic from 9). Binds parents, inherits events, spreads
// collision events and appends the internal object. Every offset and count is checked against
// the image: a corrupt chunk or a cycle of parents fails the load (false, the view's error says
// why) and leaves the table empty. Holes and missing parents are fine.
bool Object_Load(GameDataView& file, const GameDataChunk& chunk, int32_t formatVersion);
bool Object_Prepare();
void Object_FreeAll();

int32_t Object_Count();          // one more than the highest index handed out (holes included)
int32_t Object_InternalIndex();  // the internal object's index
// Bit 31 markers of the loaded sprite fields, or-ed together; the overlay banner shows them.
uint32_t Object_MarkerWord();
// Some loaded object is rollback-managed (collision pairs are then kept).
bool Object_AnyManaged();

// ---- Queries ---------------------------------------------------------------------------------------

CObject* Object_Find(int32_t index);
bool Object_Exists(int32_t index);
const char* Object_GetName(int32_t index);  // "<undefined>" without an object
int32_t Object_FindByName(const char* name);
CEvent* Object_GetEvent(const CObject* object, int32_t type, int32_t subtype);
CEvent* Object_GetOwnEvent(const CObject* object, int32_t type, int32_t subtype);
bool Object_HasEvent(const CObject* object, int32_t type, int32_t subtype);
// Whether `index` is among the object's ancestors (the object itself not counted).
bool Object_IsAncestor(const CObject* object, int32_t index);

// ---- Instance lists ----------------------------------------------------------------------------------

void Object_AddInstance(CObject* object, CInstance* instance);
void Object_RemoveInstance(CObject* object, CInstance* instance);
void Object_ClearAllInstanceLists();

namespace object_detail {
// One byte per index below the table's direct range, for the object Object_Find gives for it
// (object.cpp keeps them with the table and the lists): whether it has direct instances, and
// whether it has instances at all (its own or its descendants').
constexpr uint8_t kHasDirectInstances = 1;
constexpr uint8_t kHasInstances = 2;
extern const uint8_t* g_populated;
extern uint32_t g_populatedSize;
inline bool MayHave(int32_t index, uint8_t bit) {
    const uint32_t i = static_cast<uint32_t>(index);
    return i >= g_populatedSize || (g_populated[i] & bit) != 0;
}
}  // namespace object_detail

// False when the object of that index (Object_Find) has no direct instances, or there is none;
// true when it has, or when the index lies outside the dense range (ask the object then). A pass
// over a long list of objects passes over the empty ones without reading each object.
inline bool Object_MayHaveDirectInstances(int32_t index) {
    return object_detail::MayHave(index, object_detail::kHasDirectInstances);
}
// The same for its all-instances list (its instances and its descendants').
inline bool Object_MayHaveInstances(int32_t index) { return object_detail::MayHave(index, object_detail::kHasInstances); }

// ---- Run-time changes --------------------------------------------------------------------------------

// A new object at index = the count, named "__VXInternalObject__<index>"; returns the index.
int32_t Object_Add();
void Object_Delete(int32_t index);
void Object_Free(CObject* object);
void Object_Reset(CObject* object);
void Object_SetName(CObject* object, const char* text);
void Object_TakeName(CObject* object, char* text);  // adopts a memory-manager text
void Object_RemoveInheritedEvents(CObject* object);
void Object_InheritEvents(CObject* object);
void Object_SpreadCollisionEvents(CObject* object);
void Object_MarkCollisionTarget(CObject* object);
// Adds an event of the object's own with the given code (owned by the event from then on).
CEvent* Object_AddEvent(CObject* object, int32_t type, int32_t subtype, CCode* code);
