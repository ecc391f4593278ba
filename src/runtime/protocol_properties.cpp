/*
 * Reads, writes, defines and deletes named members of script objects, with attribute flags carried
 * on each value. Reads go up the prototype chain and ask the nearest own-property hook for each
 * object in it. Writes ask JS_CanPut first, then call a setter, store an element or define a
 * member. "Array" and "Arguments" objects keep their indexed elements in a separate holder object,
 * whose storage VXObjectBase_PutElement grows as needed.
 */
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/memory_manager.h"
#include "runtime/protocol.h"
#include "runtime/protocol_internal.h"
#include "runtime/variables.h"

using namespace protocol_detail;

namespace {

// The search starts at the object itself, so a hook set on a prototype serves the objects below it
// that have no nearer one.
ObjGetOwnHook NearestGetOwnHook(VXObjectBase* o) {
    for (; o; o = o->prototype)
        if (o->getOwnHook) return o->getOwnHook;
    return nullptr;
}
ObjDefineHook NearestDefineHook(VXObjectBase* o) {
    for (; o; o = o->prototype)
        if (o->defineHook) return o->defineHook;
    return nullptr;
}

int DefineThroughHook(VXObjectBase* object, const char* name, RValue* value, bool throwOnRefuse) {
    ObjDefineHook hook = NearestDefineHook(object);
    return hook ? hook(object, name, value, throwOnRefuse) : JS_DefineOwnProperty(object, name, value, throwOnRefuse);
}

// A name made only of decimal digits; its value saturates at INT64_MAX.
bool ParseIndexName(const char* name, int64_t* index) {
    // Leading zeros are accepted, so "07" names element 7, while "-1", "1.5" and an empty name are
    // no index.
    if (!name || !*name) return false;
    int64_t v = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Below this limit v * 10 + 9 still fits in an int64. Once v reaches INT64_MAX it stays
        // there, which is above INT32_MAX and so is turned away by JSArray_Put and
        // JSArguments_Put.
        if (v < (INT64_MAX - 9) / 10)
            v = v * 10 + (*p - '0');
        else
            v = INT64_MAX;
    }
    *index = v;
    return true;
}

// The element holder of an "Array" or "Arguments" object: the object in its slot 1.
VXObjectBase* HolderOf(VXObjectBase* o) {
    if (!o || !o->slots || o->slotCapacity < 2) return nullptr;
    const RValue& s = o->slots[1];
    return s.Kind() == KIND_OBJECT ? s.obj : nullptr;
}
inline int64_t HolderLength(const VXObjectBase* h) {
    if (!h->slots) return 0;
    // Taking the smaller of the two keeps an index below the length inside the allocated slots.
    return h->slotCount < h->slotCapacity ? h->slotCount : h->slotCapacity;
}

// Keeps an object on the context stack while a value is stored into it.
struct ContextPush {
    explicit ContextPush(VXObjectBase* o) { ContextStack_Push(o); }
    ~ContextPush() { ContextStack_Pop(1); }
    ContextPush(const ContextPush&) = delete;
    ContextPush& operator=(const ContextPush&) = delete;
};

// Stores a copy of the value with the given attributes in the object's own member.
void StoreMember(VXObjectBase* object, const char* name, const RValue* value, uint32_t attributes) {
    const int32_t id = Variable_FindOrAdd(name);
    if (id < 0) return;
    ContextPush push(object);
    RValue* cell = object->LookupForWrite(id);
    // The value may already be the cell itself. The attributes are set after the copy, so the ones
    // given here win over flags that came with the value.
    if (cell != value) *cell = *value;
    cell->flags = attributes;
}

}  // namespace

// ---- properties --------------------------------------------------------------------------------

void JS_GetOwnProperty(VXObjectBase* object, RValue* out, const char* name) {
    RValue_SetUnset(out);
    if (!object || !object->members) return;
    const int32_t id = Variable_FindOrAdd(name);
    if (id < 0) return;
    RValue* const* cell = object->members->Find(id);
    if (!cell || !*cell) return;
    // A counted copy: the caller owns what it receives.
    *out = **cell;
    // The attributes travel in the copy's flags, where JS_CanPut and JS_DefineOwnProperty read
    // them.
    out->flags = (*cell)->flags;
}

void JS_GetOwnPropertyHook(VXObjectBase* object, RValue* out, const char* name) {
    ObjGetOwnHook hook = NearestGetOwnHook(object);
    if (!hook) {
        RValue_SetUnset(out);
        return;
    }
    hook(object, out, name);
}

void JS_GetProperty(VXObjectBase* object, RValue* out, const char* name) {
    RValue_SetUnset(out);
    for (VXObjectBase* o = object; o; o = o->prototype) {
        ObjGetOwnHook hook = NearestGetOwnHook(o);
        if (!hook) return;  // nothing further up has one either
        // The hook may belong to a prototype, but it is given o, the object whose own property is
        // wanted at this step. Only unset lets the walk go on; a stored undefined ends it.
        hook(o, out, name);
        if (out->Kind() != KIND_UNSET) return;
    }
}

void JS_GetPropertyResolved(VXObjectBase* object, RValue* out, const char* name) {
    JS_GetProperty(object, out, name);
    if (!AccessorOf(*out)) return;
    // The accessor is moved aside so that out can take the getter's answer. The getter runs on the
    // object first asked, not on the prototype that may hold the accessor.
    RValue accessor = std::move(*out);
    RValue_SetUnset(out);
    JS_AccessorGet(object, out, &accessor);
}

bool JS_HasProperty(VXObjectBase* object, const char* name) {
    RValue v;
    JS_GetOwnPropertyHook(object, &v, name);
    if (v.Kind() != KIND_UNSET) return true;
    if (!object || !object->prototype) return false;
    JS_GetProperty(object->prototype, &v, name);
    return v.Kind() != KIND_UNSET;
}

bool JS_CanPut(VXObjectBase* object, const char* name) {
    if (!object) return false;
    RValue own;
    JS_GetOwnPropertyHook(object, &own, name);
    if (AccessorOf(own)) return AccessorHasSetter(own);
    if (!IsAbsent(own)) return (own.flags & ATTR_WRITABLE) != 0;
    if (object->prototype) {
        RValue inherited;
        JS_GetProperty(object->prototype, &inherited, name);
        // An inherited read-only value blocks the write although the object has no such member
        // itself. An inherited accessor does not decide here; JS_Put looks it up again.
        if (!IsAbsent(inherited) && !AccessorOf(inherited)) return (inherited.flags & ATTR_WRITABLE) != 0;
    }
    return object->IsExtensible();
}

void JS_Put(VXObjectBase* object, const RValue* value, const char* name, bool throwOnRefuse) {
    if (!object) return;
    if (!JS_CanPut(object, name)) {
        if (throwOnRefuse) Runtime_ReportError("NoMessage");
        return;
    }
    RValue own;
    JS_GetOwnPropertyHook(object, &own, name);
    if (IsAbsent(own) || AccessorOf(own)) {
        RValue found;
        // Searches the whole chain, so an inherited setter runs with this object as its target
        // instead of being hidden by a new own member.
        JS_GetProperty(object, &found, name);
        if (AccessorOf(found)) {
            JS_AccessorSet(object, value, &found);
            return;
        }
        RValue v(*value);
        v.flags = ATTR_ALL;
        DefineThroughHook(object, name, &v, throwOnRefuse);
        return;
    }
    RValue v(*value);
    // Assignment keeps the attributes an existing member has; only a new member, as above, gets
    // all three.
    v.flags = own.flags & ATTR_MASK;
    if (ClassIs(object, "Array"))
        JSArray_Put(object, &v, name);
    else if (ClassIs(object, "Arguments"))
        JSArguments_Put(object, &v, name);
    else
        DefineThroughHook(object, name, &v, throwOnRefuse);
}

int JS_DefineOwnProperty(VXObjectBase* object, const char* name, RValue* value, bool throwOnRefuse) {
    // Result codes: 1 for stored or nothing to do, 0 for a refusal, 2 for a refusal when
    // throwOnRefuse is set.
    const int refused = throwOnRefuse ? 2 : 0;
    if (!object) return refused;
    RValue current;
    JS_GetOwnPropertyHook(object, &current, name);
    uint32_t attributes = value->flags & ATTR_MASK;
    if (IsAbsent(current)) {
        if (!object->IsExtensible()) return refused;
        StoreMember(object, name, value, attributes);
        return 1;
    }
    const uint32_t currentAttributes = current.flags & ATTR_MASK;
    if (value->Kind() == KIND_UNSET) return 1;
    // Repeating the same value and attributes succeeds even on a locked member, so this comes
    // before the refusals.
    if (JS_SameValue(&current, value) && attributes == currentAttributes) return 1;
    const bool currentConfigurable = (currentAttributes & ATTR_CONFIGURABLE) != 0;
    if (!currentConfigurable) {
        if (attributes & ATTR_CONFIGURABLE) return refused;
        if ((attributes & ATTR_ENUMERABLE) && !(currentAttributes & ATTR_ENUMERABLE)) return refused;
    }
    const bool currentAccessor = AccessorOf(current) != nullptr;
    const bool newAccessor = AccessorOf(*value) != nullptr;
    if (currentAccessor != newAccessor) {
        if (!currentConfigurable) return refused;
        // The mask lets through all bits but these two, which survive only if the current member
        // has them. Replacing a configurable, non-enumerable value by an accessor with all three
        // attributes thus leaves it configurable and writable.
        const uint32_t kept = currentAttributes | ~(ATTR_CONFIGURABLE | ATTR_ENUMERABLE);
        attributes &= kept;
    } else if (currentAccessor) {
        Runtime_ReportError("these are both accessors i guess??");
    } else if (!currentConfigurable && !(currentAttributes & ATTR_WRITABLE)) {
        // A read-only, non-configurable member accepts only the value it already has, and writable
        // cannot be turned back on.
        if ((attributes & ATTR_WRITABLE) || !JS_SameValue(&current, value)) return refused;
    }
    StoreMember(object, name, value, attributes);
    return 1;
}

void JS_DeleteProperty(VXObjectBase* object, RValue* out, const char* name, bool strict) {
    if (!object) {
        SetBoolValue(out, false);
        return;
    }
    int64_t index;
    if ((ClassIs(object, "Array") || ClassIs(object, "Arguments")) && ParseIndexName(name, &index)) {
        VXObjectBase* holder = HolderOf(object);
        if (holder && index < HolderLength(holder)) {
            // Elements are blanked, not removed: deleting index 1 of three leaves a length of
            // three with undefined in the middle.
            RValue_SetUndefined(&holder->slots[index]);
            SetBoolValue(out, true);
        } else {
            SetBoolValue(out, false);
        }
        return;
    }
    const int32_t id = Variable_Find(name);
    RValue* cell = id >= 0 ? object->FindMember(id) : nullptr;
    if (!cell || cell->Kind() == KIND_UNSET) {
        SetBoolValue(out, true);
        return;
    }
    if (!(cell->flags & ATTR_CONFIGURABLE)) {
        if (strict) Runtime_ReportError("Trying to delete a non-configurable variable in a strict mode script.");
        SetBoolValue(out, false);
        return;
    }
    // The cell itself stays among the members; unset makes it read as absent from then on.
    RValue_SetUnset(cell);
    SetBoolValue(out, true);
}
bool JSArray_GetElement(const RValue* arrayObject, const RValue* key, RValue* out) {
    VXObjectBase* object = arrayObject->AsObject();
    if (!object) return false;
    if (ClassIs(object, "Array")) {
        // Undefined would convert to NaN and then to index 0, so it is answered before the
        // conversion.
        if (key->Kind() == KIND_UNDEFINED) {
            RValue_SetUndefined(out);
            return true;
        }
        RValue n;
        VXObjectBase* holder = HolderOf(object);
        // The key goes through its number, so 1.7 and "1" both address index 1, while -1 is out of
        // range and gives undefined.
        if (JS_ToInt32(&n, key) == JS_DONE && holder) {
            const double index = n.real;
            if (index >= 0 && index < static_cast<double>(HolderLength(holder))) {
                *out = holder->slots[static_cast<int64_t>(index)];
                return true;
            }
        }
        RValue_SetUndefined(out);
        return true;
    }
    RValue name;
    if (JS_ToString(&name, key) != JS_DONE) return false;
    RValue found;
    JS_GetProperty(object, &found, TextOf(name));
    if (found.Kind() == KIND_UNSET) return false;
    *out = std::move(found);
    return true;
}

void JSArray_Put(VXObjectBase* object, const RValue* value, const char* name) {
    int64_t index;
    // Elements are addressed by int32, so a digit-only name above INT32_MAX is defined as a named
    // member.
    if (!ClassIs(object, "Array") || !ParseIndexName(name, &index) || index > INT32_MAX) {
        RValue v(*value);
        DefineThroughHook(object, name, &v, false);
        return;
    }
    if (VXObjectBase* holder = HolderOf(object)) VXObjectBase_PutElement(holder, static_cast<int32_t>(index), value);
}

void JSArguments_GetOwnProperty(VXObjectBase* object, RValue* out, const char* name) {
    int64_t index;
    if (ParseIndexName(name, &index)) {
        VXObjectBase* holder = HolderOf(object);
        if (holder && index < HolderLength(holder)) {
            *out = holder->slots[index];
            out->flags = holder->slots[index].flags;
            return;
        }
    }
    JS_GetOwnProperty(object, out, name);
}

void JSArguments_Put(VXObjectBase* object, const RValue* value, const char* name) {
    int64_t index;
    VXObjectBase* holder = HolderOf(object);
    if (!holder || !ParseIndexName(name, &index) || index > INT32_MAX) {
        RValue v(*value);
        DefineThroughHook(object, name, &v, false);
        return;
    }
    if (index < HolderLength(holder)) {
        ContextPush push(holder);
        RValue& cell = holder->slots[index];
        // An existing element keeps its own attributes, unlike one stored through
        // VXObjectBase_PutElement, which gets ATTR_ELEMENT.
        const uint32_t attributes = cell.flags;
        if (&cell != value) cell = *value;
        cell.flags = attributes;
        return;
    }
    VXObjectBase_PutElement(holder, static_cast<int32_t>(index), value);
}

void VXObjectBase_PutElement(VXObjectBase* holder, int32_t index, const RValue* value) {
    if (!holder || index < 0) return;
    const uint32_t i = static_cast<uint32_t>(index);
    if (!holder->slots || i >= holder->slotCapacity) {
        const uint32_t capacity = holder->slots ? holder->slotCapacity : 0;
        // Grows by half, or up to the index if that is more: capacity 10 and index 10 give 15,
        // capacity 4 and index 9 give 10. The product is formed in 64 bits so that the
        // multiplication cannot overflow.
        uint32_t grown = static_cast<uint32_t>(static_cast<uint64_t>(capacity) * 3 / 2);
        if (grown < i + 1) grown = i + 1;
        // The value may live in the storage that moves.
        RValue copy(*value);
        RValue* slots =
            static_cast<RValue*>(MemoryManager::ReAlloc(holder->slots, sizeof(RValue) * grown, __FILE__, __LINE__));
        if (!slots) return;
        // The added memory holds no valid values yet, so the fields are set directly; a normal
        // assignment could try to release whatever the old bytes seem to hold.
        for (uint32_t j = capacity; j < grown; ++j) {
            slots[j].bits = 0;
            slots[j].flags = 0;
            slots[j].kind = KIND_UNSET;
        }
        holder->slots = slots;
        holder->slotCapacity = grown;
        VXObjectBase_PutElement(holder, index, &copy);
        return;
    }
    if (i >= holder->slotCount) {
        // Unset slots below the new element become undefined: with count 3 and index 6 these are
        // slots 3 to 5, and the count rises to 7.
        for (uint32_t j = holder->slotCount; j < i; ++j)
            if (holder->slots[j].Kind() == KIND_UNSET) RValue_SetUndefined(&holder->slots[j]);
        holder->slotCount = i + 1;
    }
    ContextPush push(holder);
    RValue& cell = holder->slots[i];
    if (&cell != value) cell = *value;
    cell.flags = ATTR_ELEMENT;
}
