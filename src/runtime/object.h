// Script objects: the base of every object a script value can hold (structs, instances,
// methods, weak references, arrays, property objects and the engine's proxies).
//
// Members are value cells addressed by variable id in a member map; lookups for reading walk
// the prototype chain; three hooks carry the script-object protocol (own-property read,
// delete, define).
#pragma once

#include <cstdint>

#include "runtime/hash_map.h"
#include "runtime/value.h"

enum OBJECT_KIND : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
    OBJECT_KIND_METHOD = 3,
    OBJECT_KIND_PROPERTY = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_SEQUENCE_TRACK = 10,
    OBJECT_KIND_ANIM_CURVE = 11,
    OBJECT_KIND_ANIM_CURVE_CHANNEL = 12,
    OBJECT_KIND_CURVE_POINT = 13,
    OBJECT_KIND_KEYFRAME_STORE = 14,
    OBJECT_KIND_KEYFRAME = 15,
    OBJECT_KIND_TRACK_KEY = 16,
    OBJECT_KIND_TRACK_EVAL_NODE = 18,
    OBJECT_KIND_NINE_SLICE = 20,
    OBJECT_KIND_FILTER_HOST = 21,
    OBJECT_KIND_EFFECT_INSTANCE = 22,
    OBJECT_KIND_SKELETON_SKIN = 23,
    OBJECT_KIND_AUDIO_BUS = 24,
    OBJECT_KIND_AUDIO_EFFECT = 25,
};
constexpr int32_t OBJECT_KIND_COUNT = 26;

// Object flags.
constexpr uint32_t OBJFLAG_EXTENSIBLE = 0x1;
constexpr uint32_t OBJFLAG_DISPOSED = 0x2;
constexpr uint32_t OBJFLAG_QUEUED = 0x10;
constexpr uint32_t OBJFLAG_REMEMBERED = 0x20;
// Pinned while there was no root container: in the list that joins the container once it is
// made (GCRoots_Add). An object that goes while in that list leaves it (GC_ForgetObject).
constexpr uint32_t OBJFLAG_PINNED_BEFORE_ROOTS = 0x40;
// In the remembered set of generation g: bit 0x100 << g. Changed only by the collector, which
// then calls NoteCollectorState (the write barrier's bits follow them).
constexpr uint32_t OBJFLAG_IN_REMEMBERED_SET0 = 0x100;
constexpr uint32_t OBJFLAG_IN_REMEMBERED_SETS = 0x1F00;

// Member attribute bits, kept in the flags word of a member cell.
constexpr uint32_t ATTR_ENUMERABLE = 1;
constexpr uint32_t ATTR_CONFIGURABLE = 2;
constexpr uint32_t ATTR_WRITABLE = 4;

struct VXObjectBase;
struct CWeakRef;
struct DeferredFreeList;

// Own-property read, delete and define hooks (name based).
using ObjGetOwnHook = void (*)(VXObjectBase* object, RValue* out, const char* name);
using ObjDeleteHook = void (*)(VXObjectBase* object, RValue* out, const char* name, bool strict);
using ObjDefineHook = int (*)(VXObjectBase* object, const char* name, RValue* value, bool throwOnRefuse);

// A native property exposed by an engine class: reading or writing the member calls these.
using BuiltinFunction = void (*)(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
struct NativePropertyRecord {
    const char* name;
    BuiltinFunction getter;
    BuiltinFunction setter;
};

struct CInstanceBase {
    virtual ~CInstanceBase() = default;
    virtual RValue* LookupForRead(int32_t id) = 0;
    virtual RValue* LookupForWrite(int32_t id) = 0;
};

struct VXObjectBase : CInstanceBase {
    RValue* slots = nullptr;
    // The member map is part of the object, beside the slots, so that a member read finds the
    // map's table in the object itself: a path of reads (a struct's member struct's member)
    // waits on one load fewer at each step. `members` points at it once the object has taken
    // a member map and is null before (the map is then empty and never allocated).
    CIdHashMap<RValue*> memberMap;
    VXObjectBase* poolNext = nullptr;
    VXObjectBase* poolPrevious = nullptr;
    VXObjectBase* prototype = nullptr;
    const char* className = nullptr;
    ObjGetOwnHook getOwnHook = nullptr;
    ObjDeleteHook deleteHook = nullptr;
    ObjDefineHook defineHook = nullptr;
    CIdHashMap<RValue*>* members = nullptr;  // &memberMap or null, see memberMap
    CWeakRef** weakRefs = nullptr;
    uint32_t weakRefCount = 0;
    uint32_t slotCount = 0;
    uint32_t flags = OBJFLAG_EXTENSIBLE;
    uint32_t slotCapacity = 0;
    uint32_t markStamp = 0;
    // The write barrier's test outside a marking, in two words made from the generation and the
    // remembered-set flags (NoteCollectorState): a store of a target into this holder has nothing
    // to record when barrierAsHolder & the target's barrierAsTarget is not 0. As a holder, bit k
    // for a target of generation k at or above this one's, bit 8 + k when this object is in the
    // sets of every generation between k and its own; as a target, bit g of its generation g and
    // bit 8 + g when it is in that generation's set. Both 0 outside generations 0..4 (the full
    // barrier decides).
    uint32_t barrierAsHolder = 0x1F;
    uint32_t barrierAsTarget = 0x1;
    uint32_t creationCycle = 0;
    int32_t registrySlot = -1;
    int32_t objectKind = OBJECT_KIND_STRUCT;
    uint32_t initialMemberKind = KIND_UNSET;

    VXObjectBase(uint32_t slotCount = 0, uint32_t initialMemberKind = KIND_UNSET);
    ~VXObjectBase() override;
    VXObjectBase(const VXObjectBase&) = delete;
    VXObjectBase& operator=(const VXObjectBase&) = delete;

    // Virtual operations.
    RValue* LookupForRead(int32_t id) final;
    RValue* LookupForWrite(int32_t id) final;
    virtual bool MarkAndQueue(uint32_t* markBits, int32_t bitCount);
    virtual bool MarkSelfBit(uint32_t* markBits, int32_t bitCount);
    virtual void MarkDirectChildren(uint32_t* markBits, int32_t bitCount);
    virtual void Release(bool keepMemberTable);
    virtual void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list);
    virtual void Detach();
    virtual RValue* FindDisposeMethod();

    // Member access used by compiled code. The common case (an own member that is not an
    // object, so not a property) is answered inline; everything else takes the full lookup.
    RValue* GetMember(int32_t id) {
        if (RValue** own = memberMap.Find(id)) {
            if ((*own)->kind != KIND_OBJECT) return *own;
        }
        return LookupForRead(id);
    }
    RValue* GetMemberRef(int32_t id) { return LookupForWrite(id); }
    RValue* FindOrAddMember(int32_t id);
    RValue* GetMemberRefByName(const char* name);
    RValue* FindMemberByName(const char* name);
    RValue* FindMember(int32_t id) const {
        RValue* const* cell = memberMap.Find(id);
        return cell ? *cell : nullptr;
    }
    bool HasMember(const char* name) const;
    void CreateMemberMap();

    // Adders: do nothing unless the object is extensible.
    void PutString(const char* name, const char* text, uint32_t attributes = 0);
    void PutValue(const char* name, const RValue& value, uint32_t attributes = 0);
    void PutInt(const char* name, int value, uint32_t attributes = 0);
    void PutReal(const char* name, double value, uint32_t attributes = 0);
    void PutObject(const char* name, VXObjectBase* object, uint32_t attributes = 0);
    void PutPointer(const char* name, void* pointer, uint32_t attributes = 0);
    void PutInt64(const char* name, int64_t value, uint32_t attributes = 0);
    void PutBool(const char* name, bool value, uint32_t attributes = 0);

    void AddWeakRef(CWeakRef* ref);
    void ClearMembers(bool keepMemberTable, DeferredFreeList* list);
    void SetupNativeClass(VXObjectBase** prototypeHolder, const char* className, const char* prototypeClassName,
                          const NativePropertyRecord* records, int32_t recordCount);

    bool IsExtensible() const { return (flags & OBJFLAG_EXTENSIBLE) != 0; }

    // The collector's generation, 0 (young) to 4 (made while the game data was processed).
    int32_t Generation() const { return m_generation; }
    void SetGeneration(int32_t generation) {
        m_generation = generation;
        NoteCollectorState();
    }
    // Makes the write barrier's bits from the generation and the remembered-set flags again: called
    // after every change of either.
    void NoteCollectorState() {
        const int32_t g = m_generation;
        if (g < 0 || g >= 5) {
            barrierAsHolder = g < 0 ? 0x1Fu : 0u;  // no target is younger than a negative generation
            barrierAsTarget = 0;
            return;
        }
        const uint32_t sets = (flags & OBJFLAG_IN_REMEMBERED_SETS) / OBJFLAG_IN_REMEMBERED_SET0;
        uint32_t holder = 0x1Fu & ~((1u << g) - 1u);
        for (int32_t k = 0; k < g; ++k) {
            const uint32_t between = ((1u << g) - 1u) & ~((2u << k) - 1u);
            if ((sets & between) == between) holder |= 0x100u << k;
        }
        barrierAsHolder = holder;
        barrierAsTarget = (1u << g) | ((sets >> g & 1u) << (8 + g));
    }

    // Pools (kinds 0, 2 and 4 are reused) and immediate freeing.
    static VXObjectBase* Obtain(uint32_t slotCount, uint32_t initialMemberKind, int32_t objectKind, bool withSlots);
    static void Free(VXObjectBase* object, bool keepMemberTable);

protected:
    // Registry slot, collector generation and creation cycle for a new object.
    void Register();

private:
    int32_t m_generation = 0;
};

void VXObjectBase_SetPrototype(VXObjectBase* object, VXObjectBase* prototype);

// Makes the object in a value a plain script struct ("Object", shared "[[Object]]" prototype).
void Struct_InitObject(RValue* value);

// Growable pointer array: returns the pointer's index, appending when it is not there yet.
struct PtrArray {
    int32_t capacity = 0;
    int32_t count = 0;
    void** items = nullptr;
};
int32_t PtrArray_AddUnique(PtrArray* array, void* pointer);
