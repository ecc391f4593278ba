#include "runtime/method.h"

#include <algorithm>
#include <vector>

#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/protocol.h"
#include "runtime/script.h"
#include "runtime/variables.h"

// ---- Method values ----------------------------------------------------------------------------

CScriptRef::CScriptRef(uint32_t slotCount_, uint32_t initialMemberKind_) : VXObjectBase(slotCount_, initialMemberKind_) {
    objectKind = OBJECT_KIND_METHOD;
    prototype = Method_GetPrototype();
    Register();
}

CScriptRef::~CScriptRef() = default;

void CScriptRef::Release(bool keepMemberTable) {
    Detach();
    ClearMembers(keepMemberTable, nullptr);
    delete this;
}

void CScriptRef::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    ClearMembers(keepMemberTable, list);
    delete this;
}

// ---- Weak references --------------------------------------------------------------------------

namespace {
// Takes the weak reference out of its target's array: the last entry fills the gap.
void LeaveTarget(CWeakRef* ref) {
    VXObjectBase* target = ref->target;
    if (!target) return;
    for (uint32_t i = 0; i < target->weakRefCount; ++i) {
        if (target->weakRefs[i] == ref) {
            target->weakRefs[i] = target->weakRefs[target->weakRefCount - 1];
            --target->weakRefCount;
            break;
        }
    }
    ref->target = nullptr;
}
}  // namespace

CWeakRef::CWeakRef() : VXObjectBase(0, KIND_UNSET) {
    Register();
    objectKind = OBJECT_KIND_WEAKREF;
    RValue self;
    self.obj = this;
    self.kind = KIND_OBJECT;
    Struct_InitObject(&self);
    self.kind = KIND_UNSET;
    className = "WeakRef";
    if (IsExtensible()) {
        if (VXObjectBase* property = Property_Create(this, CWeakRef_GetRef, nullptr)) PutObject("ref", property, 0);
    }
}

// A weak reference deleted while its target lives leaves the target's array, so the target
// never holds a pointer to freed memory.
CWeakRef::~CWeakRef() { LeaveTarget(this); }

void CWeakRef::Detach() {
    LeaveTarget(this);
    VXObjectBase::Detach();
}

void CWeakRef::Release(bool keepMemberTable) {
    Detach();
    ClearMembers(keepMemberTable, nullptr);
    delete this;
}

void CWeakRef::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    ClearMembers(keepMemberTable, list);
    delete this;
}

void CWeakRef::SetTarget(VXObjectBase* newTarget) {
    LeaveTarget(this);
    target = newTarget;
}

void CWeakRef_GetRef(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    bool whole = false;
    if (argc >= 1 && args) {
        switch (args[0].Kind()) {
            case KIND_INT64: whole = args[0].i64 == INT32_MIN; break;
            case KIND_INT32: whole = args[0].i32 == INT32_MIN; break;
            case KIND_REAL: whole = args[0].real == static_cast<double>(INT32_MIN); break;
            default: break;
        }
    }
    if (!whole) {
        Runtime_ReportError("trying to index a property which is not an array");
        return;
    }
    VXObjectBase* target = nullptr;
    if (self && self->objectKind == OBJECT_KIND_WEAKREF) target = static_cast<CWeakRef*>(self)->target;
    if (target) {
        RValue_SetObject(&result, target);
    } else {
        RValue_SetUndefined(&result);
    }
}

CWeakRef* WeakRef_Create(VXObjectBase* target) {
    auto* ref = new CWeakRef();
    if (target) {
        ref->SetTarget(target);
        target->AddWeakRef(ref);
    }
    return ref;
}

// ---- Object containers and the root set -------------------------------------------------------

GCObjectContainer::GCObjectContainer() : VXObjectBase(static_cast<uint32_t>(g_InstanceVariableCount), KIND_UNSET) {
    objects = new CPtrHashMap<VXObjectBase*>(8);
    Register();
    objectKind = OBJECT_KIND_CONTAINER;
}

GCObjectContainer::~GCObjectContainer() {
    delete objects;
    objects = nullptr;
}

bool GCObjectContainer::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    for (auto& entry : *objects) GC_QueueForMark(entry.value, false);
    return true;
}

void GCObjectContainer::Release(bool keepMemberTable) {
    ClearMembers(keepMemberTable, nullptr);
    delete this;
}

void GCObjectContainer::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    ClearMembers(keepMemberTable, list);
    delete this;
}

void GCObjectContainer::Add(VXObjectBase* object) {
    if (object) objects->Insert(object, object);
}

void GCObjectContainer::Remove(VXObjectBase* object) {
    if (object) objects->Remove(object);
}

namespace {
GCObjectContainer* s_roots = nullptr;

// After a removal: a set under a quarter full moves to the smallest power of two that holds
// at least 8 and 5/3 of its entries, when that is not larger than the table it has.
void ShrinkRootSet(CPtrHashMap<VXObjectBase*>& set) {
    const int32_t used = set.Count();
    const int32_t capacity = set.Capacity();
    if (used * 4 >= capacity) return;
    int32_t wanted = static_cast<int32_t>(static_cast<float>(used) * 1.6666666f);
    if (wanted < 8) wanted = 8;
    int32_t n = 1;
    while (n < wanted) n <<= 1;
    if (n > capacity) return;
    set.Rehash(n);
}

// Objects pinned while there is no root container (shared prototypes made by the first struct
// of a program that has not loaded a game yet, and the like), in the order they were pinned.
std::vector<VXObjectBase*>& PinnedBeforeRoots() {
    static std::vector<VXObjectBase*> pinned;
    return pinned;
}

void AddToRoots(VXObjectBase* object) {
    s_roots->Add(object);
    GC_WriteBarrier(s_roots, object);
}

// The objects pinned before there was a container join the one there is now.
void TakePinnedBeforeRoots() {
    std::vector<VXObjectBase*>& pinned = PinnedBeforeRoots();
    if (!s_roots || pinned.empty()) return;
    for (VXObjectBase* object : pinned) {
        object->flags &= ~OBJFLAG_PINNED_BEFORE_ROOTS;
        AddToRoots(object);
    }
    pinned.clear();
}
}  // namespace

GCObjectContainer* GCRoots_Get() { return s_roots; }
void GCRoots_SetContainer(GCObjectContainer* container) {
    s_roots = container;
    TakePinnedBeforeRoots();
}
void GCRoots_HoldInGlobal(VXObjectBase* global) {
    if (!s_roots) s_roots = new GCObjectContainer();
    global->PutObject("ObjectContainer", s_roots);
    TakePinnedBeforeRoots();
}

void GCRoots_Add(VXObjectBase* object) {
    if (!object) return;
    if (!s_roots) {
        // Dropping the pin would let the first collection free an object its maker still uses.
        if (!(object->flags & OBJFLAG_PINNED_BEFORE_ROOTS)) {
            PinnedBeforeRoots().push_back(object);
            object->flags |= OBJFLAG_PINNED_BEFORE_ROOTS;
        }
        return;
    }
    AddToRoots(object);
}

void GCRoots_ForgetPinBeforeRoots(VXObjectBase* object) {
    std::vector<VXObjectBase*>& pinned = PinnedBeforeRoots();
    pinned.erase(std::remove(pinned.begin(), pinned.end(), object), pinned.end());
    object->flags &= ~OBJFLAG_PINNED_BEFORE_ROOTS;
}

void GCRoots_Remove(VXObjectBase* object) {
    if (!object) return;
    if (!s_roots) {
        if (object->flags & OBJFLAG_PINNED_BEFORE_ROOTS) GCRoots_ForgetPinBeforeRoots(object);
        return;
    }
    s_roots->Remove(object);
    ShrinkRootSet(*s_roots->objects);
}

// ---- Callable values --------------------------------------------------------------------------

bool RValue_GetCallable(const RValue* value) {
    switch (value->kind) {
        case KIND_OBJECT:
            return value->obj && value->obj->objectKind == OBJECT_KIND_METHOD;
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL: {
            const int32_t n = RValue_ToInt32(value);
            if (n < 0) return false;
            if (n < Function_GetCount()) return true;
            return n >= SCRIPT_ID_BASE && Script_IsValidIndex(n);
        }
        default:
            return false;
    }
}
