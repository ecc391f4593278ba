// Method values, weak references, object containers and the root set.
#pragma once

#include <cstdint>

#include "runtime/hash_map.h"
#include "runtime/object.h"
#include "runtime/value.h"

struct CScript;

// Compiled scripts and compiled method functions.
using ScriptFunction = void (*)(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

constexpr uint32_t METHOD_FLAG_CONSTRUCTOR = 4;

struct CScriptRef : VXObjectBase {
    CScript* script = nullptr;
    BuiltinFunction builtin = nullptr;
    int32_t builtinArgumentCount = 0;  // arguments the built-in reads (its fixed count), 0: as given
    ScriptFunction compiledFunction = nullptr;
    RValue capturedScope;
    RValue boundSelf;
    VXObjectBase* staticObject = nullptr;
    uint32_t methodFlags = 0;

    CScriptRef(uint32_t slotCount = 0, uint32_t initialMemberKind = KIND_UNSET);
    ~CScriptRef() override;
    void Release(bool keepMemberTable) override;
    void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) override;
};

struct CWeakRef : VXObjectBase {
    VXObjectBase* target = nullptr;

    CWeakRef();
    ~CWeakRef() override;
    void Detach() override;
    void Release(bool keepMemberTable) override;
    void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) override;
    // Leaves the old target's weak-reference array (if any) and stores the new target; the
    // caller adds it to the new target's array with VXObjectBase::AddWeakRef.
    void SetTarget(VXObjectBase* newTarget);
};

// Getter of a weak reference's "ref" member.
void CWeakRef_GetRef(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
// weak_ref_create's core: a new weak reference to the target.
CWeakRef* WeakRef_Create(VXObjectBase* target);

struct GCObjectContainer : VXObjectBase {
    CPtrHashMap<VXObjectBase*>* objects;

    GCObjectContainer();
    ~GCObjectContainer() override;
    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    void Release(bool keepMemberTable) override;
    void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) override;
    void Add(VXObjectBase* object);
    void Remove(VXObjectBase* object);
};

// The root container (made while the game data is processed; null before).
GCObjectContainer* GCRoots_Get();
// Makes `container` the root container; objects pinned while there was none join it.
void GCRoots_SetContainer(GCObjectContainer* container);
// Puts the root container (made first if there is none) into a new global object: one container
// for the process, held by every global object so that it lives as long as they do. Objects
// pinned while there was no container join it.
void GCRoots_HoldInGlobal(VXObjectBase* global);
// Pins an object (a root of every collection until GCRoots_Remove). Pinned before the root
// container exists, it waits in a list of its own and joins the container when one is made (no
// collection runs before then).
void GCRoots_Add(VXObjectBase* object);
void GCRoots_Remove(VXObjectBase* object);
// An object pinned before the root container existed goes: it leaves the list of those pins.
void GCRoots_ForgetPinBeforeRoots(VXObjectBase* object);

// True for a method object, or a number naming a built-in or a loaded script.
bool RValue_GetCallable(const RValue* value);
