/*
 * Resolves a variable id on an object, or on whatever a numeric target names, and reads or writes
 * it there. The target forms first pick instances through the world view, then most hand each one
 * to Variable_GetValue or Variable_SetValue, which choose between built-in accessors, own cells
 * and the prototype chain. Failures travel through shared globals: a pending array index error and
 * g_InstanceNotFound are left by the lookup and turned into messages by the reporting forms. Those
 * forms therefore clear the state before they start, and check it before anything else can
 * overwrite it.
 */
#include "runtime/variable_access.h"

#include <cstring>

#include "runtime/array.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "runtime/world_view.h"

VXObjectBase* g_AccessedObject = nullptr;
bool g_InstanceNotFound = false;
bool g_RollbackMultiplayerActive = false;
int32_t g_ManagedWriteLock = 0;
char g_RollbackErrorText[ROLLBACK_ERROR_TEXT_SIZE] = "No error";

namespace {

constexpr uint32_t kInstanceManaged = 0x200000;  // instance flag: instance of a managed object



using variable_access::HoldsProperty;
using variable_access::IsInstanceBuiltin;
using variable_access::OwnCell;

// Decides which values may be turned into a target number with RValue_ToInt32. A real 3.0 names
// object index 3, and a KIND_REF value counts because it carries an instance id. All other kinds
// are refused before conversion.
inline bool IsNumericKind(uint32_t kind) {
    return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL || kind == KIND_REF;
}

// Reads can nest, since a getter may itself read variables. The previous object is therefore saved
// and put back on every way out of the scope, rather than reset to null.
struct AccessedObjectScope {
    VXObjectBase* saved;
    explicit AccessedObjectScope(VXObjectBase* object) : saved(g_AccessedObject) { g_AccessedObject = object; }
    ~AccessedObjectScope() { g_AccessedObject = saved; }
};

// A write to an instance built-in: through its setter, or refused for a read-only one.
bool SetInstanceBuiltin(VXObjectBase* instance, int32_t id, int32_t arrayIndex, const RValue* value) {
    // The table is indexed without a range check, so callers must have passed IsInstanceBuiltin
    // with a non-negative id first.
    const BuiltinVariableEntry& entry = g_BuiltinVariables[id];
    if (!entry.setter) {
        Runtime_ReportError("unable to set built in variable %s\n", entry.name ? entry.name : "");
        return false;
    }
    // The setter type takes a mutable value, hence the cast. The same value pointer is handed on
    // for each instance of a multi-instance write, so a setter that altered it would change what
    // the following instances receive.
    return entry.setter(instance, arrayIndex, const_cast<RValue*>(value));
}

// True when a rollback game forbids this write (it has been reported and must be dropped).
bool RollbackRefusesWrite(VXObjectBase* object, int32_t id, const RValue* value) {
    // Structs and other non-instances are not subject to the check, and without a managedObject
    // service no object counts as managed.
    if (object->objectKind != OBJECT_KIND_INSTANCE || !Runtime_Services().managedObject) return false;
    IWorldView& view = World_View();
    const int32_t objectIndex = view.InstanceObjectIndex(object);
    if (!Runtime_Services().managedObject(objectIndex)) return false;
    // The lock is tested first and refuses the write whatever the value is. The reference test
    // below matters only while the lock is at zero.
    if (g_ManagedWriteLock > 0) {
        Runtime_ReportError("Writing to variable '%s' in managed object '%s' which is read-only. %s",
                            Variable_GetName(id), Runtime_ObjectName(objectIndex), g_RollbackErrorText);
        return true;
    }
    // A managed instance may not hold a reference to an instance that lacks the managed flag. A
    // reference whose id finds no instance passes, as there is nothing to inspect.
    if (value->Kind() == KIND_REF) {
        VXObjectBase* referenced = view.FindInstance(value->i32);
        if (referenced && !(view.InstanceFlags(referenced) & kInstanceManaged)) {
            Runtime_ReportError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                                Runtime_ObjectName(view.InstanceObjectIndex(referenced)), Variable_GetName(id),
                                Runtime_ObjectName(objectIndex));
            return true;
        }
    }
    return false;
}

// The plain write of the target forms: the instance's slot or member, made when absent. An
// instance built-in still goes through its setter, so that a write through an object index
// or an instance id behaves as one through self.
void WriteOnInstance(VXObjectBase* instance, int32_t id, int32_t arrayIndex, const RValue* value) {
    // Callers must have rejected negative ids: IsInstanceBuiltin tests only upper bounds, so -1
    // would pass it and index the table before its start. Unlike Variable_SetValue, this path
    // consults neither the rollback state nor a property on the prototype.
    if (IsInstanceBuiltin(instance, id)) {
        SetInstanceBuiltin(instance, id, arrayIndex, value);
        return;
    }
    ContextStackScope context(instance);
    RValue* cell = instance->FindOrAddMember(id);
    RValue_SetIndexed(cell, value, instance, arrayIndex);
}

// ---- instances of the world -------------------------------------------------------------------

inline bool Alive(const IWorldView& view, const VXObjectBase* instance) {
    // Tests a different mask from InstanceById. Walks over lists use this one, while lookups by id
    // use WORLD_IFLAG_GONE_BY_ID, so the two can disagree about the same instance.
    return (view.InstanceFlags(instance) & WORLD_IFLAG_NOT_ALIVE) == 0;
}

// An instance addressed by id: null when missing, dead or destroy-pending (a deactivated one
// can still be read and written).
VXObjectBase* InstanceById(const IWorldView& view, int32_t instanceId, bool* missing = nullptr) {
    // The missing flag separates an id that finds nothing from an instance that exists but is
    // gone. Both return null, yet Variable_SetOnIdChecked reports only the first.
    VXObjectBase* instance = view.FindInstance(instanceId);
    if (missing) *missing = instance == nullptr;
    if (!instance || (view.InstanceFlags(instance) & WORLD_IFLAG_GONE_BY_ID)) return nullptr;
    return instance;
}

// The walk's callback returns nothing and so cannot stop the walk. Later instances still arrive
// and are ignored once found is set, which keeps the first one in list order.
struct FirstLive {
    const IWorldView& view;
    VXObjectBase* found = nullptr;
    void operator()(VXObjectBase* instance) {
        if (!found && Alive(view, instance)) found = instance;
    }
};

VXObjectBase* FirstLiveActive(const IWorldView& view) {
    if (!view.HasRoom()) return nullptr;
    FirstLive first{view};
    // The world view takes a plain function and a user pointer, so the lambda captures nothing and
    // the state travels through the pointer. The state must outlive the call, which a local does
    // because the result is read right after it.
    view.ForEachActive([](VXObjectBase* instance, void* user) { (*static_cast<FirstLive*>(user))(instance); }, &first);
    return first.found;
}

// Live instances of a pending list whose object is the object index or descends from it.
struct PendingMatch {
    // The pending lists are not sorted by object, so each entry has to be tested against the
    // wanted index. The walk of an object's own instance list needs only the Alive test.
    const IWorldView& view;
    int32_t objectIndex;
    bool Matches(const VXObjectBase* instance) const {
        return Alive(view, instance) && view.ObjectIsOrDescends(view.InstanceObjectIndex(instance), objectIndex);
    }
};

// The first live instance of an object (its instance list, then the object-changed list, then
// the activation list).
VXObjectBase* FirstLiveOfObject(const IWorldView& view, int32_t objectIndex) {
    FirstLive first{view};
    view.ForEachObjectInstance(
        objectIndex, [](VXObjectBase* instance, void* user) { (*static_cast<FirstLive*>(user))(instance); }, &first);
    if (first.found) return first.found;
    struct Pending {
        PendingMatch match;
        VXObjectBase* found = nullptr;
    } pending{{view, objectIndex}};
    // The order decides which instance answers a read: an entry in the object-changed list wins
    // over one in the activation list, and both are consulted only when the object's own list gave
    // no live instance.
    for (PendingList list : {PendingList::ObjectChanged, PendingList::Activation}) {
        view.ForEachPending(
            list,
            [](VXObjectBase* instance, void* user) {
                auto* p = static_cast<Pending*>(user);
                if (!p->found && p->match.Matches(instance)) p->found = instance;
            },
            &pending);
        if (pending.found) return pending.found;
    }
    return nullptr;
}

// A list of instances collected before writing, so that a setter that changes the world's
// lists does not disturb the walk.
class InstanceList {
public:
    // The first 16 pointers live inside the object, so small writes need no allocation. The list
    // holds borrowed pointers and does not keep instances alive, which is why the write loops test
    // each one again. Copying is disabled because m_items may point into the object's own
    // m_inline, and a copied heap pointer would be deleted twice.
    InstanceList() = default;
    ~InstanceList() {
        if (m_items != m_inline) delete[] m_items;
    }
    InstanceList(const InstanceList&) = delete;
    InstanceList& operator=(const InstanceList&) = delete;

    void Add(VXObjectBase* instance) {
        // Capacity doubles when full: the 17th instance moves the 16 inline pointers to a heap
        // block of 32, and the 33rd moves those to one of 64. Only a heap block is deleted, never
        // m_inline. Duplicates are not filtered, so an instance added twice is written twice.
        if (m_count == m_capacity) {
            auto* grown = new VXObjectBase*[static_cast<size_t>(m_capacity) * 2];
            std::memcpy(grown, m_items, sizeof(VXObjectBase*) * static_cast<size_t>(m_count));
            if (m_items != m_inline) delete[] m_items;
            m_items = grown;
            m_capacity *= 2;
        }
        m_items[m_count++] = instance;
    }
    int32_t Count() const { return m_count; }
    VXObjectBase* operator[](int32_t i) const { return m_items[i]; }

private:
    static constexpr int32_t kInline = 16;
    VXObjectBase* m_inline[kInline];
    VXObjectBase** m_items = m_inline;
    int32_t m_count = 0;
    int32_t m_capacity = kInline;
};

struct Collector {
    const IWorldView& view;
    InstanceList& list;
    int32_t objectIndex = -1;  // >= 0: pending-list entries must match it
};

// Callers check HasRoom before calling, as this function does not.
void CollectLiveActive(const IWorldView& view, InstanceList& list) {
    Collector c{view, list};
    view.ForEachActive(
        [](VXObjectBase* instance, void* user) {
            auto* c = static_cast<Collector*>(user);
            if (Alive(c->view, instance)) c->list.Add(instance);
        },
        &c);
}

// Gathers from the same lists FirstLiveOfObject searches, but takes all matches instead of
// stopping at the first list that has one. The activation list is optional: the checked writes
// include it and the silent ones leave it out.
void CollectLiveOfObject(const IWorldView& view, int32_t objectIndex, bool withActivationList, InstanceList& list) {
    Collector c{view, list, objectIndex};
    view.ForEachObjectInstance(
        objectIndex,
        [](VXObjectBase* instance, void* user) {
            auto* c = static_cast<Collector*>(user);
            if (Alive(c->view, instance)) c->list.Add(instance);
        },
        &c);
    auto pending = [](VXObjectBase* instance, void* user) {
        auto* c = static_cast<Collector*>(user);
        if (PendingMatch{c->view, c->objectIndex}.Matches(instance)) c->list.Add(instance);
    };
    view.ForEachPending(PendingList::ObjectChanged, pending, &c);
    if (withActivationList) view.ForEachPending(PendingList::Activation, pending, &c);
}

// ---- error reports ----------------------------------------------------------------------------

// Starts a reporting read: failures of earlier accesses must not colour its message.
inline void ClearLookupState() {
    g_ArrayIndexError.pending = 0;
    g_InstanceNotFound = false;
}

// The index and instance-not-found reports shared by the reading forms; false when neither
// applies.
bool ReportIndexOrNotFound(int32_t indexOrTarget, int32_t target, int32_t id, int32_t arrayIndex) {
    // An index error takes precedence over a missing instance. Reading index 7 of a 3-element
    // array in variable 12 of target 5 gives "Variable Index [7] out of range [3] - 5.12(12,7)".
    if (g_ArrayIndexError.pending) {
        Runtime_ReportError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_ArrayIndexError.index,
                            g_ArrayIndexError.length, indexOrTarget, id, id, arrayIndex);
        return true;
    }
    if (g_InstanceNotFound) {
        Runtime_ReportError("Unable to find any instance for object index '%d' name '%s'", target,
                            Runtime_ObjectName(target));
        return true;
    }
    return false;
}

void ReportGetFromId(int32_t target, int32_t id, int32_t arrayIndex) {
    if (ReportIndexOrNotFound(target, target, id, arrayIndex)) return;
    // GetFromIdCore has no branch for TARGET_SELF, so such a read ends here. The message then
    // shows the running instance's id in place of -1, to tell the user which instance was meant.
    int32_t shown = target;
    if (target == TARGET_SELF && g_CurrentSelf && g_CurrentSelf->objectKind == OBJECT_KIND_INSTANCE)
        shown = World_View().InstanceId(g_CurrentSelf);
    Runtime_ReportError("Variable Get %d (%d, %d)", shown, id, arrayIndex);
}

// Variable_GetFromId without the clearing of the lookup state; `reported` tells whether a
// failure has been reported already.
bool GetFromIdCore(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWriting, bool grow,
                   bool* reported) {
    *reported = false;
    IWorldView& view = World_View();
    bool ok = false;
    if (target == TARGET_ALL) {
        if (!view.HasRoom()) return false;
        VXObjectBase* instance = FirstLiveActive(view);
        // This result is returned directly, so a failed read leaves reported false. The same holds
        // when there is no room. Variable_GetFromTarget relies on that to add its own message,
        // whereas a room without live instances falls through to the report below.
        if (instance) return Variable_GetValue(instance, id, arrayIndex, out, forWriting, grow);
    } else if (target == TARGET_GLOBAL) {
        ok = g_GlobalObject && Variable_GetValue(g_GlobalObject, id, arrayIndex, out, forWriting, grow);
    } else if (target == TARGET_NOONE) {
        // Reading from noone succeeds with undefined, which differs from the gone instance below,
        // where out is not written at all.
        RValue_SetUndefined(out);
        return true;
    } else if (target >= 0 && target < TARGET_INSTANCE_ID_BASE) {
        ok = Variable_GetFromObjectIndex(target, id, arrayIndex, out, forWriting, grow);
    } else if (target >= TARGET_INSTANCE_ID_BASE) {
        VXObjectBase* instance = InstanceById(view, target);
        if (!instance) return true;  // gone this step: nothing to read, and not an error
        ok = Variable_GetValue(instance, id, arrayIndex, out, forWriting, grow);
    }
    if (ok) return true;
    ReportGetFromId(target, id, arrayIndex);
    *reported = true;
    return false;
}

// Writes with the full write path on every instance of the list; the result of the last.
bool SetValueOnEach(const InstanceList& list, int32_t id, int32_t arrayIndex, const RValue* value) {
    const IWorldView& view = World_View();
    // Only the last write decides the result: false followed by true returns true. If no instance
    // in the list is still alive when its turn comes, the result stays false.
    bool result = false;
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (!Alive(view, list[i])) continue;  // destroyed by an earlier write of this loop
        result = Variable_SetValue(list[i], id, arrayIndex, value);
    }
    return result;
}

void WriteOnEach(const InstanceList& list, int32_t id, int32_t arrayIndex, const RValue* value) {
    const IWorldView& view = World_View();
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (Alive(view, list[i])) WriteOnInstance(list[i], id, arrayIndex, value);
    }
}

// The first object the selector names, without regard to its flags.
VXObjectBase* FirstOfSelector(const IWorldView& view, VXObjectBase* self, VXObjectBase* other, int32_t selector) {
    // Self, other and global are returned as they are and may be null. Liveness is not tested in
    // any branch, because the result serves only to find a name, and a dead instance still has
    // one.
    switch (selector) {
        case TARGET_SELF:
            return self;
        case TARGET_OTHER:
            return other;
        case TARGET_GLOBAL:
            return g_GlobalObject;
        default:
            break;
    }
    VXObjectBase* found = nullptr;
    auto first = [](VXObjectBase* instance, void* user) {
        auto** found = static_cast<VXObjectBase**>(user);
        if (!*found) *found = instance;
    };
    if (selector == TARGET_ALL) {
        if (view.HasRoom()) view.ForEachActive(first, &found);
        return found;
    }
    if (selector >= TARGET_INSTANCE_ID_BASE) return view.FindInstance(selector);
    // The remaining negative selectors, such as TARGET_NOONE, name nothing. This must come before
    // the object walk, which expects an index from 0 up.
    if (selector < 0) return nullptr;
    view.ForEachObjectInstance(selector, first, &found);
    if (found) return found;
    struct Pending {
        const IWorldView& view;
        int32_t objectIndex;
        VXObjectBase* found = nullptr;
    } pending{view, selector};
    for (PendingList list : {PendingList::ObjectChanged, PendingList::Activation}) {
        view.ForEachPending(
            list,
            [](VXObjectBase* instance, void* user) {
                auto* p = static_cast<Pending*>(user);
                if (!p->found && p->view.ObjectIsOrDescends(p->view.InstanceObjectIndex(instance), p->objectIndex))
                    p->found = instance;
            },
            &pending);
        if (pending.found) return pending.found;
    }
    return nullptr;
}

}  // namespace


// ---- by object ----------------------------------------------------------------------------------

bool Variable_GetBuiltIn(VXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* out) {
    // out is reset before the range check, so every failure before the getter runs leaves it unset
    // instead of holding the caller's old value.
    RValue_SetUnset(out);
    if (id < 0 || id >= BUILTIN_ID_LIMIT || id >= Variable_BuiltIn_Count()) return false;
    const BuiltinVarGetter getter = g_BuiltinVariables[id].getter;
    return getter ? getter(self, arrayIndex, out) : false;
}

// Goes straight to the setter without looking at the kind of self, and without the rollback check
// that Variable_SetValue makes. A missing setter fails silently here, while SetInstanceBuiltin
// reports it.
bool Variable_SetBuiltIn(VXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* value) {
    if (id < 0 || id >= BUILTIN_ID_LIMIT || id >= Variable_BuiltIn_Count()) return false;
    const BuiltinVarSetter setter = g_BuiltinVariables[id].setter;
    return setter ? setter(self, arrayIndex, value) : false;
}

// Tries the instance built-ins, then the object's own cell, then the prototype chain. A failed
// plain read leaves out unset. With forWriting set, an absent member is created instead, so such a
// read changes the object.
bool Variable_GetValue(VXObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool forWriting, bool grow) {
    RValue_SetUnset(out);
    // A negative id names no variable (an unbound record).
    if (!object || id < 0) return false;
    if (IsInstanceBuiltin(object, id)) {
        const BuiltinVarGetter getter = g_BuiltinVariables[id].getter;
        return getter ? getter(object, arrayIndex, out) : false;
    }

    RValue* cell = OwnCell(object, id);
    // The common read: the whole of an own member that is neither an array (whose read claims
    // it) nor a property (read through its getter) is a copy.
    if (cell && arrayIndex == ARRAY_INDEX_NONE && cell->Kind() != KIND_ARRAY && !HoldsProperty(cell)) [[likely]] {
        *out = *cell;
        return true;
    }
    // Tracks where the cell was found, which may be a prototype. It is recorded as the accessed
    // object, while the original object is still passed to RValue_GetIndexed.
    VXObjectBase* holder = object;
    if (!cell) {
        // The function object is a starting point only for an object with no prototype at all. A
        // chain that exists but runs out without a match does not continue there.
        VXObjectBase* p = object->prototype;
        // Reads continue at the function object of the running bytecode.
        if (!p) p = VM_CurrentFunctionObject();
        for (; p; p = p->prototype) {
            if ((cell = OwnCell(p, id))) {
                holder = p;
                break;
            }
        }
        if (!cell) {
            if (!forWriting) return false;
            // Written through an index: the member starts as an empty array.
            cell = object->LookupForWrite(id);
            RefDynamicArrayOfRValue* array = Array_CreateEmpty(cell);
            // The cell now refers to a new array, so the collector is told about the edge from
            // object to array before the read goes on.
            GC_WriteBarrier(object, array);
        }
    }

    AccessedObjectScope accessed(holder);
    return RValue_GetIndexed(out, cell, object, arrayIndex, forWriting, grow);
}

// True means the write was dealt with, not that it was stored: a write refused by rollback also
// returns true, having been reported already. That check stands before both the built-in setter
// and the plain copy, so neither can bypass it.
bool Variable_SetValue(VXObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value) {
    if (!object || id < 0) return false;
    if (g_RollbackMultiplayerActive && RollbackRefusesWrite(object, id, value)) [[unlikely]]
        return true;
    if (IsInstanceBuiltin(object, id)) return SetInstanceBuiltin(object, id, arrayIndex, value);

    RValue* cell = OwnCell(object, id);
    // The common store, a value without references over an own member's value without
    // references (so neither an array nor a property): a plain copy, with nothing to release,
    // claim or mark.
    if (cell && arrayIndex == ARRAY_INDEX_NONE && !RValue_KindNeedsRelease(cell->kind) &&
        !RValue_KindNeedsRelease(value->kind)) [[likely]] {
        *cell = *value;
        return true;
    }
    ContextStackScope context(object);  // the object being stored into, for the store
    // Only the immediate prototype is examined, unlike reads, which follow the whole chain. An
    // ordinary value found there is left alone and the object gets its own member, which from then
    // on hides the inherited one.
    if (!cell) {
        // A property on the prototype takes the write through its setter.
        RValue* inherited = object->prototype ? OwnCell(object->prototype, id) : nullptr;
        cell = inherited && HoldsProperty(inherited) ? inherited : object->LookupForWrite(id);
    }
    RValue_SetIndexed(cell, value, object, arrayIndex);
    return true;
}

// ---- reads through targets ----------------------------------------------------------------------

bool Variable_GetFromTarget(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, bool forWriting,
                            bool grow) {
    ClearLookupState();
    const uint32_t kind = target->Kind();
    if (kind == KIND_OBJECT) {
        VXObjectBase* object = target->obj;
        if (Variable_GetValue(object, id, arrayIndex, out, forWriting, grow)) return true;
        // Only instances have an object index; structs and a null object are shown as -1.
        const int32_t index =
            object && object->objectKind == OBJECT_KIND_INSTANCE ? World_View().InstanceObjectIndex(object) : -1;
        if (!ReportIndexOrNotFound(index, index, id, arrayIndex))
            Runtime_ReportError("Unable to get variable %s from object %p\n", Variable_GetName(id),
                                static_cast<void*>(object));
        return false;
    }
    // Other kinds than numbers name no target (undefined must not stand for object 0).
    if (IsNumericKind(kind)) {
        const int32_t n = RValue_ToInt32(target);
        // Three outcomes are kept apart: success, a failure already reported, and a silent
        // failure. Without the flag, a failure reported inside GetFromIdCore would produce a
        // second message here.
        bool reported = false;
        if (GetFromIdCore(n, id, arrayIndex, out, forWriting, grow, &reported)) return true;
        if (reported) return false;
        if (ReportIndexOrNotFound(n, n, id, arrayIndex)) return false;
    }
    Runtime_ReportError("Unable to get variable %s from object %p\n", Variable_GetName(id),
                        static_cast<void*>(g_CurrentSelf));
    return false;
}

bool Variable_GetFromId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWriting, bool grow) {
    ClearLookupState();
    bool reported = false;
    return GetFromIdCore(target, id, arrayIndex, out, forWriting, grow, &reported);
}

bool Variable_GetFromObjectIndex(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out, bool forWriting,
                                 bool grow) {
    VXObjectBase* instance = FirstLiveOfObject(World_View(), objectIndex);
    // An object without instances has nothing to read; that is not an error.
    if (!instance) return true;
    return Variable_GetValue(instance, id, arrayIndex, out, forWriting, grow);
}

bool Variable_GetFromInstanceRef(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, VXObjectBase* self,
                                 VXObjectBase* other) {
    const uint32_t kind = target->Kind();
    if (kind == KIND_OBJECT) return Variable_GetValue(target->obj, id, arrayIndex, out, false, false);
    if (!IsNumericKind(kind)) return false;
    int32_t n = RValue_ToInt32(target);
    // Self and other come from the arguments, not from globals. An instance is converted to its id
    // and looked up again, so one that is gone by id fails as not found. If the object is null, n
    // stays -1 or -2, for which the VM form has no branch, and that too is reported as not found.
    if (n == TARGET_SELF || n == TARGET_OTHER) {
        VXObjectBase* object = n == TARGET_SELF ? self : other;
        // A struct standing as self or other is read directly: it has no instance id.
        if (object && object->objectKind != OBJECT_KIND_INSTANCE)
            return Variable_GetValue(object, id, arrayIndex, out, false, false);
        if (object) n = World_View().InstanceId(object);
    }
    return Variable_ReportGetError(n, id, arrayIndex, out);
}

// ---- writes through targets ---------------------------------------------------------------------

bool Variable_SetOnTarget(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value) {
    const uint32_t kind = target->Kind();
    // An object target takes the full write path, including the rollback check. A number goes to
    // Variable_SetOnId, whose plain writes do not.
    if (kind == KIND_OBJECT) return Variable_SetValue(target->obj, id, arrayIndex, value);
    // Other kinds than numbers name no target (undefined must not stand for object 0).
    if (!IsNumericKind(kind)) return false;
    return Variable_SetOnId(RValue_ToInt32(target), id, arrayIndex, value);
}

bool Variable_SetOnId(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
    // Needed here because WriteOnInstance does not test the sign of the id.
    // Variable_SetOnIdChecked can do without it, since Variable_SetValue rejects negative ids
    // itself.
    if (id < 0) return false;
    IWorldView& view = World_View();
    if (target == TARGET_ALL) {
        if (!view.HasRoom()) return true;
        InstanceList list;
        CollectLiveActive(view, list);
        WriteOnEach(list, id, arrayIndex, value);
        return true;
    }
    // All was handled above, so self, other, noone and global are refused here without a message.
    // Callers must resolve them to an object or an id beforehand.
    if (target < 0) return false;
    if (target >= TARGET_INSTANCE_ID_BASE) {
        // A missing or gone instance still returns true, and so does an object index without
        // instances below: the write is simply skipped.
        if (VXObjectBase* instance = InstanceById(view, target)) WriteOnInstance(instance, id, arrayIndex, value);
        return true;
    }
    InstanceList list;
    CollectLiveOfObject(view, target, false, list);
    WriteOnEach(list, id, arrayIndex, value);
    return true;
}

bool Variable_SetOnTargetChecked(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value) {
    const uint32_t kind = target->Kind();
    if (kind == KIND_OBJECT) return Variable_SetValue(target->obj, id, arrayIndex, value);
    if (!IsNumericKind(kind)) return false;
    return Variable_SetOnIdChecked(RValue_ToInt32(target), id, arrayIndex, value);
}

bool Variable_SetOnIdChecked(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
    IWorldView& view = World_View();
    if (target == TARGET_ALL) {
        if (!view.HasRoom()) return false;
        InstanceList list;
        CollectLiveActive(view, list);
        if (list.Count() == 0) {
            Runtime_ReportError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        return SetValueOnEach(list, id, arrayIndex, value);
    }
    if (target < 0) return false;
    if (target >= TARGET_INSTANCE_ID_BASE) {
        // An id that finds no instance is reported. One whose instance is gone returns false
        // without a message.
        bool missing = false;
        VXObjectBase* instance = InstanceById(view, target, &missing);
        if (missing) {
            Runtime_ReportError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        return instance ? Variable_SetValue(instance, id, arrayIndex, value) : false;
    }
    InstanceList list;
    CollectLiveOfObject(view, target, true, list);
    if (list.Count() == 0) {
        Runtime_ReportError("Unable to find any instance for object index '%d' name '%s'", target,
                            view.ObjectExists(target) ? Runtime_ObjectName(target) : "(null)");
        return false;
    }
    return SetValueOnEach(list, id, arrayIndex, value);
}

// ---- the bytecode machine's forms ----------------------------------------------------------------

bool Variable_VM_GetFromId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWriting, bool grow) {
    g_InstanceNotFound = false;
    IWorldView& view = World_View();
    VXObjectBase* instance = nullptr;
    if (target == TARGET_ALL) {
        instance = FirstLiveActive(view);
    } else if (target >= 0 && target < TARGET_INSTANCE_ID_BASE) {
        return Variable_VM_GetFromObjectIndex(target, id, arrayIndex, out, forWriting, grow);
    } else if (target >= TARGET_INSTANCE_ID_BASE) {
        instance = InstanceById(view, target);
    }
    // Self, other, noone and global match no branch above, so they arrive here with a null
    // instance and count as not found, as does an id that is gone.
    if (!instance) {
        g_InstanceNotFound = true;
        return false;
    }
    return Variable_GetValue(instance, id, arrayIndex, out, forWriting, grow);
}

// Only ever sets g_InstanceNotFound. Variable_VM_GetFromId clears it before forwarding here, and a
// direct caller that inspects the flag has to clear it itself.
bool Variable_VM_GetFromObjectIndex(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out, bool forWriting,
                                    bool grow) {
    VXObjectBase* instance = FirstLiveOfObject(World_View(), objectIndex);
    if (!instance) {
        g_InstanceNotFound = true;
        return false;
    }
    return Variable_GetValue(instance, id, arrayIndex, out, forWriting, grow);
}

// The returned text is borrowed and must not be freed. For a struct it may point into the middle
// of the object's className, so it is usable only as long as that string is.
const char* Variable_VM_ObjectName(VXObjectBase* self, VXObjectBase* other, int32_t selector) {
    static constexpr char kUnknown[] = "<unknown_object>";
    IWorldView& view = World_View();
    VXObjectBase* object = FirstOfSelector(view, self, other, selector);
    const char* name = nullptr;
    if (object) {
        switch (object->objectKind) {
            case OBJECT_KIND_INSTANCE:
                name = Runtime_ObjectName(view.InstanceObjectIndex(object));
                break;
            case OBJECT_KIND_ACCESSOR:
                name = "accessor";
                break;
            case OBJECT_KIND_METHOD:
                name = "function";
                break;
            default:
                name = object->className;
                // The two tests run in this order because the prefixes can be stacked:
                // "zsc_Script_Door" becomes "Door", while "zsc_Script____struct___4" first becomes
                // "___struct___4" and then plain "struct". The lengths 11 and 12 must match the
                // literals.
                if (name && std::strncmp(name, "zsc_Script_", 11) == 0) name += 11;
                if (name && std::strncmp(name, "___struct___", 12) == 0) name = "struct";
                break;
        }
    }
    // Reached when the selector names nothing, and also when an object is found but has no name.
    // Either way the caller gets printable text, never null, and the flag is raised.
    if (!name) {
        g_InstanceNotFound = true;
        return kUnknown;
    }
    return name;
}

bool Variable_ReportGetError(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) {
    // Only the index error is cleared here, because the VM form resets g_InstanceNotFound itself.
    // Without this, an index error left by an earlier access would be blamed on this read.
    g_ArrayIndexError.pending = 0;
    if (Variable_VM_GetFromId(target, id, arrayIndex, out)) return true;
    if (ReportIndexOrNotFound(target, target, id, arrayIndex)) return false;
    int32_t shown = target;
    if (target == TARGET_SELF && g_CurrentSelf && g_CurrentSelf->objectKind == OBJECT_KIND_INSTANCE)
        shown = World_View().InstanceObjectIndex(g_CurrentSelf);
    Runtime_ReportError("Variable Get %d (%d, %d)", shown, id, arrayIndex);
    return false;
}
