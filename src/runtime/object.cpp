/*
 * Implements the runtime's base object: its members, its marking by the collector and its way from
 * creation to reuse or deletion. Members live in pooled cells behind a hash map keyed by variable
 * id, with an optional flat slots array for low ids, and reads can fall back on the prototype
 * chain. Obtain and Free are the two ends for structs, accessors and properties, which return to a
 * pool, while other kinds are deleted. Registry slot, generation and mark stamp tie an object to
 * the collector, and new references to objects are reported through GC_WriteBarrier.
 */
#include "runtime/object.h"

#include <exception>
#include <type_traits>

#include "runtime/call.h"
#include "runtime/convert.h"
#include "runtime/element.h"
#include "runtime/frame.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/protocol.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "runtime/variables.h"

namespace {

bool s_firstConstruction = true;


// One bit per registry slot: slot 37 sets bit 5 of word 1. An unregistered object (slot -1), a
// slot beyond bitCount or a null bitmap is ignored.
inline void SetBit(uint32_t* markBits, int32_t bitCount, int32_t slot) {
    if (markBits && slot >= 0 && slot < bitCount) markBits[slot >> 5] |= 1u << (slot & 31);
}

// Queues what a value refers to (marking runs only while the collector is enabled, so the
// work list is used directly).
inline void QueueValue(const RValue* v) {
    // Arrays go on the same work list as objects, hence the cast. Numbers, strings and the like
    // refer to nothing the marker must follow.
    switch (v->Kind()) {
        case KIND_ARRAY:
            if (v->arr) GC_QueueForMark(reinterpret_cast<VXObjectBase*>(v->arr), false);
            break;
        case KIND_OBJECT:
        case KIND_ACCESSOR:
            if (v->obj) GC_QueueForMark(v->obj, false);
            break;
        default:
            break;
    }
}

// Release and ReleaseDeferred leave these kinds undeleted and Free puts them in the pool that
// Obtain takes from, so all four must agree on this one test.
inline bool PooledKind(int32_t kind) {
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}

// count values of the given kind, payload and flags 0.
void InitSlots(RValue* slots, uint32_t from, uint32_t count, uint32_t kind) {
    // count is the end index and not a length: from 2 and count 5 write slots 2, 3 and 4. Old
    // contents are overwritten without being released.
    for (uint32_t i = from; i < count; ++i) {
        slots[i].bits = 0;
        slots[i].flags = 0;
        slots[i].kind = kind;
    }
}

VXObjectBase* s_objectPrototype = nullptr;  // the shared "[[Object]]"

// Drops the pin and the pointer together, so the next Struct_InitObject builds and pins a new
// prototype.
void ForgetObjectPrototype() {
    if (s_objectPrototype) GCRoots_Remove(s_objectPrototype);
    s_objectPrototype = nullptr;
}

}  // namespace

static_assert(sizeof(RValue*) == sizeof(void*), "member map values are cell pointers");

// ---- Construction -----------------------------------------------------------------------------

VXObjectBase::VXObjectBase(uint32_t slotCount_, uint32_t initialMemberKind_)
    : slotCount(slotCount_), slotCapacity(slotCount_), initialMemberKind(initialMemberKind_) {
    // The cell pool is set up by the first object constructed, before any member can ask it for a
    // cell.
    if (s_firstConstruction) {
        s_firstConstruction = false;
        MemberCellPool_Init();
    }
    creationCycle = GC_GetCurrentCycle();
}

VXObjectBase::~VXObjectBase() {
    // An object deleted while still registered gives its slot back, so that no registry
    // entry points at freed memory.
    if (registrySlot >= 0) {
        // The entry is removed only if it still names this object; the slot may have passed to
        // another one.
        if (ObjectRegistry_Get(registrySlot) == this) ObjectRegistry_Remove(registrySlot);
        registrySlot = -1;
    }
    if (flags & (OBJFLAG_REMEMBERED | OBJFLAG_QUEUED | OBJFLAG_PINNED_BEFORE_ROOTS)) GC_ForgetObject(this);
    if (members) {
        for (auto& entry : *members) {
            RValue* cell = entry.value;
            // The value is released before its cell goes back, since the pool may hand the cell to
            // another object.
            RValue_SetUndefined(cell);
            MemberCellPool_Return(cell, nullptr);
        }
        members = nullptr;
    }
    if (slots) {
        for (uint32_t i = 0; i < slotCapacity; ++i) RValue_SetUndefined(&slots[i]);
        MM_Free(slots);
        slots = nullptr;
    }
    // Weak references to a deleted object read undefined from now on, instead of reading
    // freed memory.
    if (weakRefs) {
        for (uint32_t i = 0; i < weakRefCount; ++i) {
            if (weakRefs[i] && weakRefs[i]->target == this) weakRefs[i]->target = nullptr;
        }
        MM_Free(weakRefs);
        weakRefs = nullptr;
    }
    weakRefCount = 0;
    prototype = nullptr;
}

// Enters the object in the registry. Generation and creation cycle are set only while the
// collector is enabled; NoteSlot comes last because it needs both the slot and the generation.
void VXObjectBase::Register() {
    registrySlot = ObjectRegistry_Insert(this);
    if (GC_IsEnabled()) {
        SetGeneration(GC_GetNewObjectGeneration());
        creationCycle = GC_GetCurrentCycle();
        GC_Generation(m_generation).NoteSlot(registrySlot);
    }
}

// ---- Members ----------------------------------------------------------------------------------

void VXObjectBase::CreateMemberMap() {
    // The map is embedded in the object and members is either null or its address. Null means no
    // members yet, so other code tests members and not memberMap.
    if (!members) members = &memberMap;
}

namespace {
// Needs members to be set already, and an id that is not in the map. The kind comes from the
// object, so a fresh cell can read as unset or undefined depending on how the object was made.
inline RValue* NewCell(VXObjectBase* object, int32_t id) {
    RValue* cell = MemberCellPool_Alloc();
    cell->bits = 0;
    cell->flags = 0;
    cell->kind = object->initialMemberKind;
    object->members->Insert(id, cell);
    return cell;
}
}  // namespace

// Finds a member for reading: own map first, then each prototype in turn, the nearest hit winning.
// It never returns null: a miss adds an own cell of the initial kind, so even a read can grow the
// map. The slots array is not consulted.
RValue* VXObjectBase::LookupForRead(int32_t id) {
    if (!members) CreateMemberMap();
    RValue* cell = nullptr;
    if (RValue** own = members->Find(id)) {
        cell = *own;
    } else {
        for (VXObjectBase* p = prototype; p; p = p->prototype) {
            if (!p->members) continue;
            if (RValue** hit = p->members->Find(id)) {
                cell = *hit;
                break;
            }
        }
        if (!cell) cell = NewCell(this, id);
    }
    if (cell->kind == KIND_OBJECT && cell->obj && cell->obj->objectKind == OBJECT_KIND_PROPERTY) {
        // A property reads as its getter's result, in a cell of the frame's scratch memory.
        auto* result = static_cast<RValue*>(Scratch_Alloc(sizeof(RValue)));
        // Scratch memory is raw, so the cell is made a valid undefined value before the getter
        // writes to it. Writing to the returned cell does not reach the property.
        result->bits = 0;
        result->flags = 0;
        result->kind = KIND_UNDEFINED;
        RValue_GetIndexed(result, cell, this, WHOLE_VALUE_INDEX, false, false);
        return result;
    }
    return cell;
}

// Ignores the prototype chain, so a write creates an own member that hides an inherited one of the
// same id. A property comes back as its own cell, without a getter call.
RValue* VXObjectBase::LookupForWrite(int32_t id) {
    if (!members) CreateMemberMap();
    if (RValue** own = members->Find(id)) return *own;
    return NewCell(this, id);
}

RValue* VXObjectBase::FindOrAddMember(int32_t id) {
    // An id beyond the slots array goes to the member map instead of past the array's end.
    if (slots && static_cast<uint32_t>(id) < slotCapacity) return &slots[id];
    // Negative ids also arrive here, as the unsigned comparison above turns them into very large
    // numbers.
    if (!members) CreateMemberMap();
    if (RValue** own = members->Find(id)) return *own;
    return NewCell(this, id);
}

RValue* VXObjectBase::GetMemberRefByName(const char* name) { return FindOrAddMember(Variable_FindOrAdd(name)); }

// Null only when the name has no id at all. A name known to the program but missing on this object
// gets a new cell, so this is no test for presence; HasMember is.
RValue* VXObjectBase::FindMemberByName(const char* name) {
    const int32_t id = Variable_Find(name);
    return id < 0 ? nullptr : FindOrAddMember(id);
}

bool VXObjectBase::HasMember(const char* name) const {
    if (!members) return false;
    const int32_t id = Variable_Find(name);
    if (id < 0) return false;
    const RValue* cell = FindMember(id);
    // An unset cell does not count as a member, so the cell that a failed read leaves on an object
    // with initial kind KIND_UNSET does not make the name appear present.
    return cell && cell->Kind() != KIND_UNSET;
}

// ---- Adders -----------------------------------------------------------------------------------

namespace {
// The cell an adder writes, or null when the object takes no new members.
inline RValue* AdderCell(VXObjectBase* object, const char* name) {
    // The refusal covers existing members too: on an object that is not extensible the Put methods
    // change nothing and report nothing.
    if (!object->IsExtensible()) return nullptr;
    return object->FindOrAddMember(Variable_FindOrAdd(name));
}
// Writes the payload as raw bits after releasing the old value. It takes no reference and makes no
// barrier call, so a caller that stores an object has to do the latter itself.
inline void StorePlain(RValue* cell, uint64_t bits, uint32_t kind, uint32_t attributes) {
    if (RValue_KindNeedsRelease(cell->kind)) RValue_Free(cell);
    cell->bits = bits;
    cell->kind = kind;
    cell->flags = attributes;
}
// Gives the 64-bit payload of a double, an int64 or a pointer by writing the matching RValue field
// and reading bits back. The kind of tmp is never set to match.
template <typename T>
inline uint64_t Bits(T v) {
    RValue tmp;
    if constexpr (std::is_same_v<T, double>) tmp.real = v;
    else if constexpr (std::is_same_v<T, int64_t>) tmp.i64 = v;
    else tmp.ptr = v;
    return tmp.bits;
}
}  // namespace

void VXObjectBase::PutString(const char* name, const char* text, uint32_t attributes) {
    RValue* cell = AdderCell(this, name);
    if (!cell) return;
    // The new string first: the text may belong to the cell's current string.
    RValue fresh;
    RValue_InitString(&fresh, text);
    if (RValue_KindNeedsRelease(cell->kind)) RValue_Free(cell);
    cell->bits = fresh.bits;
    cell->kind = fresh.kind;
    cell->flags = attributes;
    fresh.kind = KIND_UNSET;  // the cell owns the string now
}

void VXObjectBase::PutValue(const char* name, const RValue& value, uint32_t attributes) {
    RValue* cell = AdderCell(this, name);
    if (!cell) return;
    // Sampled once, so that push and pop stay paired even if the collector is switched on or off
    // during the assignment.
    const bool pushed = GC_IsEnabled();
    if (pushed) ContextStack_Push(this);
    *cell = value;
    if (pushed) ContextStack_Pop(1);
    // Set after the assignment, so the member ends with the attributes asked for and not with
    // flags from the source value.
    cell->flags = attributes;
}

// Integers are stored as reals: 3 becomes 3.0 of kind KIND_REAL. PutInt64 is the one that keeps an
// integer kind.
void VXObjectBase::PutInt(const char* name, int value, uint32_t attributes) {
    if (RValue* cell = AdderCell(this, name)) StorePlain(cell, Bits(static_cast<double>(value)), KIND_REAL, attributes);
}

void VXObjectBase::PutReal(const char* name, double value, uint32_t attributes) {
    if (RValue* cell = AdderCell(this, name)) StorePlain(cell, Bits(value), KIND_REAL, attributes);
}

void VXObjectBase::PutObject(const char* name, VXObjectBase* object, uint32_t attributes) {
    RValue* cell = AdderCell(this, name);
    if (!cell) return;
    StorePlain(cell, Bits(static_cast<void*>(object)), KIND_OBJECT, attributes);
    // Needed because StorePlain wrote the pointer unseen by the collector. A null object is stored
    // as KIND_OBJECT with a null payload, which is why readers check obj as well as the kind.
    GC_WriteBarrier(this, object);
}

void VXObjectBase::PutPointer(const char* name, void* pointer, uint32_t attributes) {
    if (RValue* cell = AdderCell(this, name)) StorePlain(cell, Bits(pointer), KIND_PTR, attributes);
}

void VXObjectBase::PutInt64(const char* name, int64_t value, uint32_t attributes) {
    if (RValue* cell = AdderCell(this, name)) StorePlain(cell, Bits(value), KIND_INT64, attributes);
}

void VXObjectBase::PutBool(const char* name, bool value, uint32_t attributes) {
    // The payload is a double, 1.0 or 0.0, under KIND_BOOL.
    if (RValue* cell = AdderCell(this, name)) StorePlain(cell, Bits(value ? 1.0 : 0.0), KIND_BOOL, attributes);
}

// Grows the array by one entry per call and does not look for duplicates. It leaves ref->target
// alone; WeakRef_Create sets that first. The barrier is needed because marking an object also
// marks its weak references.
void VXObjectBase::AddWeakRef(CWeakRef* ref) {
    weakRefs = static_cast<CWeakRef**>(MM_ReAlloc(weakRefs, sizeof(CWeakRef*) * (weakRefCount + 1)));
    weakRefs[weakRefCount++] = ref;
    GC_WriteBarrier(this, ref);
}

// ---- Clearing ---------------------------------------------------------------------------------

void VXObjectBase::ClearMembers(bool keepMemberTable, DeferredFreeList* list) {
    // Empties the object for reuse or deletion. With a list, strings and arrays are handed to it
    // together with their cells; everything else is released here. Without a list all values are
    // released at once.
    if (slots) {
        for (uint32_t i = 0; i < slotCapacity; ++i) RValue_SetUndefined(&slots[i]);
        MM_Free(slots);
        slots = nullptr;
    }
    // With capacity 0 and no array, a reused object gets a fresh slots array from Obtain.
    slotCapacity = 0;
    slotCount = 0;
    if (members) {
        for (auto& entry : *members) {
            RValue* cell = entry.value;
            const uint32_t kind = cell->Kind();
            if (list && (kind == KIND_STRING || kind == KIND_ARRAY)) {
                // Strings and arrays are released on the main thread, which also returns the cell.
                list->PushValue(cell, true);
            } else {
                RValue_SetUndefined(cell);
                MemberCellPool_Return(cell, list);
            }
        }
        // Only a table of at most 8 entries is kept for reuse; a larger one is released even when
        // the caller asks to keep it, so one big struct does not leave its table with a pooled
        // object.
        if (keepMemberTable && members->Capacity() <= 8) {
            members->Clear();
        } else {
            // As before the first member: no table, and the next one is of 8 entries.
            memberMap.Release();
            memberMap.Rehash(8);
            members = nullptr;
        }
    }
    prototype = nullptr;
}

// ---- Native classes and plain structs -----------------------------------------------------------

void VXObjectBase::SetupNativeClass(VXObjectBase** prototypeHolder, const char* name, const char* prototypeClassName,
                                    const NativePropertyRecord* records, int32_t recordCount) {
    // Hooks and class name are set on every object, while the prototype is made once per holder
    // and shared. A null holder means the class has no prototype of its own.
    flags |= OBJFLAG_EXTENSIBLE;
    getOwnHook = JS_GetOwnProperty;
    deleteHook = JS_DeleteProperty;
    defineHook = JS_DefineOwnProperty;
    className = name;
    if (!prototypeHolder) return;
    if (!*prototypeHolder) {
        RValue made;
        Struct_New(&made);
        VXObjectBase* proto = made.AsObject();
        // The holder stays null here, so the next object of the class tries again.
        if (!proto) return;
        proto->flags |= OBJFLAG_EXTENSIBLE;
        proto->prototype = nullptr;
        proto->className = prototypeClassName;
        proto->getOwnHook = JS_GetOwnProperty;
        for (int32_t i = 0; records && i < recordCount; ++i) {
            // Built-in names keep their built-in id; only an unknown name goes through the general
            // variable table. A null record table gives a prototype without properties.
            int32_t id = Variable_BuiltIn_Find(records[i].name);
            if (id < 0) id = Variable_FindOrAdd(records[i].name);
            RValue* cell = proto->FindOrAddMember(id);
            RValue_SetUndefined(cell);
            if (VXObjectBase* property = Property_Create(nullptr, records[i].getter, records[i].setter))
                RValue_SetObjectIn(proto, cell, property);
        }
        // Pinned because the holder is a plain pointer that marking does not follow.
        GCRoots_Add(proto);
        *prototypeHolder = proto;
    }
    prototype = *prototypeHolder;
    GC_WriteBarrier(this, prototype);
}

void Struct_InitObject(RValue* value) {
    // A value that holds no object is left as it is.
    VXObjectBase* object = value ? value->AsObject() : nullptr;
    if (!object) return;
    object->flags |= OBJFLAG_EXTENSIBLE;
    object->className = "Object";
    object->getOwnHook = JS_GetOwnProperty;
    object->deleteHook = JS_DeleteProperty;
    object->defineHook = JS_DefineOwnProperty;
    if (!s_objectPrototype) {
        Runtime_AddSharedObjectsResetHandler(ForgetObjectPrototype);
        // Made with Obtain directly, since setting it up through this function would ask for the
        // very prototype being built.
        VXObjectBase* proto = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        proto->flags |= OBJFLAG_EXTENSIBLE;
        proto->prototype = nullptr;
        proto->className = "[[Object]]";
        proto->getOwnHook = JS_GetOwnProperty;
        s_objectPrototype = proto;  // kept before the function object is made, which may make structs
        proto->PutObject("toString", JS_NewNativeFunction(Struct_ToString, 0, false), ATTR_CONFIGURABLE | ATTR_WRITABLE);
        GCRoots_Add(proto);
    }
    object->prototype = s_objectPrototype;
    GC_WriteBarrier(object, s_objectPrototype);
}

// ---- Virtual operations -----------------------------------------------------------------------

bool VXObjectBase::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    // Objects older than the generation being collected are skipped: when collecting generation 0,
    // one in generation 1 returns false. g_GCForceMark overrides this for a single object and is
    // cleared by the next line.
    if (!g_GCForceMark && g_GCCollectingGeneration < m_generation) return false;
    g_GCForceMark = false;
    // The stamp ends cycles: a second visit in the same collection returns false. True therefore
    // means first visit, and overrides such as GCObjectContainer's queue their own references only
    // then.
    if (markStamp == g_GCCycle) return false;
    markStamp = g_GCCycle;
    ++g_GCMarkedCount;
    flags &= ~OBJFLAG_DISPOSED;
    // These three references live in CScriptRef fields outside the member map, so the loops below
    // would miss them.
    if (objectKind == OBJECT_KIND_METHOD) {
        if (auto* method = dynamic_cast<CScriptRef*>(this)) {
            QueueValue(&method->capturedScope);
            QueueValue(&method->boundSelf);
            if (method->staticObject) GC_QueueForMark(method->staticObject, false);
        }
    }
    SetBit(markBits, bitCount, registrySlot);
    if (prototype) GC_QueueForMark(prototype, false);
    if (members) {
        for (auto& entry : *members) QueueValue(entry.value);
    }
    if (slots) {
        for (uint32_t i = 0; i < slotCapacity; ++i) QueueValue(&slots[i]);
    }
    // A target keeps its weak references alive, but nothing here follows a weak reference to its
    // target, so it does not keep the target alive in turn.
    for (uint32_t i = 0; i < weakRefCount; ++i) {
        if (weakRefs[i]) GC_QueueForMark(weakRefs[i], false);
    }
    return true;
}

// Marks this object without queuing what it refers to. It shares markStamp with MarkAndQueue, so
// whichever reaches the object first in a cycle makes the other return false.
bool VXObjectBase::MarkSelfBit(uint32_t* markBits, int32_t bitCount) {
    if (markStamp == g_GCCycle) return false;
    markStamp = g_GCCycle;
    SetBit(markBits, bitCount, registrySlot);
    return true;
}

// Goes one level deep: the prototype and the objects held directly in members and slots. Arrays
// and weak references are passed over, and nothing is queued.
void VXObjectBase::MarkDirectChildren(uint32_t* markBits, int32_t bitCount) {
    if (prototype) prototype->MarkSelfBit(markBits, bitCount);
    auto markHeld = [&](const RValue* v) {
        const uint32_t kind = v->Kind();
        if ((kind == KIND_OBJECT || kind == KIND_ACCESSOR) && v->obj) v->obj->MarkSelfBit(markBits, bitCount);
    };
    if (members) {
        for (auto& entry : *members) markHeld(entry.value);
    }
    if (slots) {
        for (uint32_t i = 0; i < slotCapacity; ++i) markHeld(&slots[i]);
    }
}

// Objects of the pooled kinds are only cleared (their pool keeps them); every other object goes
// here, so that a class without its own release (a collector proxy) is never left behind.
void VXObjectBase::Release(bool keepMemberTable) {
    // Detach comes first, so weak references are cut before the members go. The kind is tested
    // after ClearMembers, which does not change it.
    Detach();
    ClearMembers(keepMemberTable, nullptr);
    if (!PooledKind(objectKind)) delete this;
}

// Unlike Release this does not call Detach. For a deleted object the destructor clears the weak
// references; a pooled one still has them afterwards.
void VXObjectBase::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    ClearMembers(keepMemberTable, list);
    if (!PooledKind(objectKind)) delete this;
}

// Clears each target directly instead of removing entries one by one, since the whole array is
// dropped. The second call on an object finds a count of 0 and a null array.
void VXObjectBase::Detach() {
    for (uint32_t i = 0; i < weakRefCount; ++i) {
        if (weakRefs[i]) weakRefs[i]->target = nullptr;
    }
    MM_Free(weakRefs);
    weakRefs = nullptr;
    weakRefCount = 0;
}

RValue* VXObjectBase::FindDisposeMethod() {
    if (!Runtime_GameRunning()) return nullptr;
    static int32_t s_disposeId = -1;  // kept once the name has an id
    // While the name has no id the search is repeated on each call; once found, the id is reused
    // for all objects.
    if (s_disposeId < 0) s_disposeId = Variable_Find("@@Dispose@@");
    if (s_disposeId < 0) return nullptr;
    RValue* value = slots && static_cast<uint32_t>(s_disposeId) < slotCapacity ? &slots[s_disposeId]
                                                                              : FindMember(s_disposeId);
    // Checks only that the member holds an object, not that it can be called.
    return value && value->Kind() == KIND_OBJECT ? value : nullptr;
}

// ---- Pools and immediate freeing ---------------------------------------------------------------

VXObjectBase* VXObjectBase::Obtain(uint32_t count, uint32_t initialKind, int32_t kind, bool withSlots) {
    // Null for a kind without a pool, or when the pool has nothing to give; either way a new
    // object is constructed below.
    VXObjectBase* object = PooledKind(kind) ? ObjectPool_Take(kind) : nullptr;
    if (object) {
        if (object->slotCapacity < count) {
            const uint32_t old = object->slots ? object->slotCapacity : 0;
            // The capacity is raised even when no slots are wanted, and the constructor does the
            // same. Code must therefore test slots before trusting slotCapacity.
            object->slotCapacity = count;
            if (withSlots) {
                object->slots = static_cast<RValue*>(MM_ReAlloc(object->slots, sizeof(RValue) * count));
                // Only the added part is initialised: growing from 2 to 4 fills slots 2 and 3.
                // With no earlier array old is 0 and all of it is filled.
                InitSlots(object->slots, old, count, initialKind);
            }
        }
        object->slotCount = count;
        object->initialMemberKind = initialKind;
        object->objectKind = kind;
        object->poolNext = nullptr;
        object->poolPrevious = nullptr;
        object->prototype = nullptr;
        // Rewrites only the kind, so anything the slots owned must have been released before the
        // object came back from the pool.
        if (initialKind != KIND_UNDEFINED && object->slots) {
            for (uint32_t i = 0; i < object->slotCapacity; ++i) object->slots[i].kind = initialKind;
        }
    } else {
        object = new VXObjectBase(count, initialKind);
        object->objectKind = kind;
    }
    if (withSlots && !object->slots && count > 0) {
        // Clearing the block would be wasted work, since InitSlots writes every cell.
        object->slots = static_cast<RValue*>(MM_AllocNoClear(sizeof(RValue) * count));
        object->slotCapacity = count;
        InitSlots(object->slots, 0, count, initialKind);
    }
    // Does the work of Register for pooled and new objects alike, but sets generation and creation
    // cycle even while the collector is disabled.
    object->registrySlot = ObjectRegistry_Insert(object);
    object->flags = OBJFLAG_EXTENSIBLE;
    object->SetGeneration(GC_GetNewObjectGeneration());
    object->creationCycle = GC_GetCurrentCycle();
    if (GC_IsEnabled()) GC_Generation(object->Generation()).NoteSlot(object->registrySlot);
    return object;
}

void VXObjectBase::Free(VXObjectBase* object, bool keepMemberTable) {
    if (!object) return;
    // The collector's lists and the early pins hold plain pointers, so the object has to leave
    // them before it is deleted or reused.
    if (object->flags & (OBJFLAG_REMEMBERED | OBJFLAG_QUEUED | OBJFLAG_PINNED_BEFORE_ROOTS)) GC_ForgetObject(object);
    auto releaseSlot = [object]() {
        if (object->registrySlot != -1) {
            if (ObjectRegistry_Get(object->registrySlot) == object) ObjectRegistry_Remove(object->registrySlot);
            object->registrySlot = -1;
        }
    };
    // Methods are never pooled and have no dispose step, so they are deleted outright; the
    // destructor releases their members and keepMemberTable has no effect.
    if (object->objectKind == OBJECT_KIND_METHOD) {
        releaseSlot();
        object->Detach();
        delete object;
        return;
    }
    if (object->registrySlot != -1) {
        releaseSlot();
        object->SetGeneration(0);
    }
    // A struct's "dispose" runs before its members go (a collector sweep made that call in its
    // dispose phase already). An exception from it is passed on once the object has been
    // freed, so the object is never left half released.
    std::exception_ptr pending;
    // Objects with a slots array are left out of the dispose call even when they are structs.
    if (object->objectKind == OBJECT_KIND_STRUCT && !object->slots && !GC_IsFreeingInSweep()) {
        RValue dispose;
        JS_GetProperty(object, &dispose, "dispose");
        const bool callable = dispose.Kind() == KIND_OBJECT && JS_IsCallable(&dispose);
        if (callable) {
            RValue result;
            try {
                Method_CallIfMethodOnSelf(object, result, dispose, 0, nullptr);
            } catch (...) {
                pending = std::current_exception();
            }
        }
        dispose.kind = KIND_UNSET;  // a bitwise copy of the member: owns nothing
    }
    object->className = nullptr;
    object->prototype = nullptr;
    object->flags = OBJFLAG_EXTENSIBLE;
    object->NoteCollectorState();
    // Read before Release, which deletes the other kinds and leaves object dangling for them.
    const bool pooled = PooledKind(object->objectKind);
    object->Release(keepMemberTable);  // deletes every kind but the pooled ones
    if (pooled) ObjectPool_Put(object);
    // Last, when the object is already in its pool or deleted; the caller sees the exception but
    // must not use or free the object again.
    if (pending) std::rethrow_exception(pending);
}

// ---- Pointer arrays ---------------------------------------------------------------------------

int32_t PtrArray_AddUnique(PtrArray* array, void* pointer) {
    for (int32_t i = 0; i < array->count; ++i) {
        if (array->items[i] == pointer) return i;
    }
    if (array->count >= array->capacity) {
        // Capacity goes 8, 16, 32 and so on: with 8 entries stored, a ninth grows the array to 16
        // and returns index 8.
        const int32_t capacity = array->capacity > 0 ? array->capacity * 2 : 8;
        array->items = static_cast<void**>(MM_ReAlloc(array->items, sizeof(void*) * static_cast<size_t>(capacity)));
        array->capacity = capacity;
    }
    array->items[array->count] = pointer;
    return array->count++;
}
