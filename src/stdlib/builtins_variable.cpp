/*
 * Lets scripts reach variables by name or by id: read, write, list, remove, walk and deep-copy
 * them on globals, structs and instances. Most handlers turn their first argument into an object
 * with FirstTarget and the name into an id with IdForRead or IdForWrite, then go through
 * Variable_GetValue and Variable_SetValue. Reads that find nothing leave result as it came in.
 * Cloner copies nested data with a work stack, and Variable_Clone, Variable_SetByName and
 * Variable_RemoveByName offer the same operations to C++ callers.
 */
#include "stdlib/builtins_variable.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/convert.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/registry.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "world/instance.h"
#include "world/selectors.h"

namespace {

// Instance flags of instances that no longer take part.
constexpr uint32_t kNotAliveFlags = 0x100003;

// RValue_SetUndefined runs before the pointer is stored, so the old content is dropped while kind
// and payload still match. The kind is written last.
void SetObject(RValue& result, VXObjectBase* object) {
    RValue_SetUndefined(&result);
    result.obj = object;
    result.kind = KIND_OBJECT;
}

// The first object a target names: a struct value's own object, else the first instance the
// selector yields.
VXObjectBase* FirstTarget(RValue* target, VXObjectBase* self, VXObjectBase* other) {
    // The object may be null here, and the iterator may yield nothing, so callers test the result
    // before using it.
    if (target->Kind() == KIND_OBJECT) return target->obj;
    InstanceIterator it;
    it.Init(Arg_GetInt32(target, 0), self, other, false);
    // No liveness test is made on the instance found, unlike the loop in F_VariableExists.
    return it.Current();
}

// The id of a name: a built-in variable's, else the user variable's (made for writing).
int32_t IdForRead(const char* name) {
    const int32_t builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Variable_Find(name);
}
// Differs from IdForRead in that an unknown name gets an id. Built-in names win in both, so a name
// that is built in resolves to the built-in id.
int32_t IdForWrite(const char* name) {
    const int32_t builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Variable_FindOrAdd(name);
}

// The second character is read just when the first is '@', so an empty name stops at its
// terminator.
bool IsInternalName(const char* name) { return name[0] == '@' && name[1] == '@'; }

// True means the error has been reported and the caller must stop without writing.
bool RefuseInternalName(const char* name) {
    if (!IsInternalName(name)) return false;
    Runtime_ReportError("illegal to use internal names (names that start with @@)");
    return true;
}

// The object's own cell of an id, without making one.
const RValue* OwnCell(const VXObjectBase* object, int32_t id) {
    // The cast turns a negative id into a huge number, which fails the range test. With a capacity
    // of 64, id 10 gives its slot and id 70 goes to the member lookup. A slot in range is returned
    // even if it is unset, so callers must check the kind.
    if (object->slots && static_cast<uint32_t>(id) < object->slotCapacity) return &object->slots[id];
    return object->FindMember(id);
}

// Whether the object has the variable: instances through the variable read, other objects by
// their own cells and their prototypes'.
bool ObjectHasVariable(VXObjectBase* object, int32_t id) {
    if (object->objectKind == OBJECT_KIND_INSTANCE) {
        RValue value;
        // A successful read can still deliver an unset value, which counts as not having the
        // variable.
        return Variable_GetValue(object, id, ARRAY_INDEX_NONE, &value) && value.Kind() != KIND_UNSET;
    }
    // The first set cell on the prototype chain decides, so inherited members and statics count as
    // present.
    for (const VXObjectBase* o = object; o; o = o->prototype) {
        const RValue* cell = OwnCell(o, id);
        if (cell && cell->Kind() != KIND_UNSET) return true;
    }
    return false;
}

// ---- globals --------------------------------------------------------------------------------

// Reads global `id` into out (unset when it has none).
bool ReadGlobal(int32_t id, RValue* out) {
    // Ids under BUILTIN_ID_LIMIT go through the global accessor; the rest are members of the
    // global object.
    if (id < BUILTIN_ID_LIMIT) return Variable_Global_Get(id, ARRAY_INDEX_NONE, out);
    return Variable_GetValue(g_GlobalObject, id, ARRAY_INDEX_NONE, out);
}

void F_VariableGlobalExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t id = IdForRead(Arg_GetString(Arg_OrUndefined(args, argc, 0), 0));
    result = false;
    // Built-in ids below g_InstanceVariableCount belong to instances and are no globals. If that
    // count is 100, id 40 is refused and a built-in id of 120 is read.
    if (id < 0 || (id < BUILTIN_ID_LIMIT && id < g_InstanceVariableCount)) return;
    RValue value;
    result = ReadGlobal(id, &value) && value.Kind() != KIND_UNSET;
}

void F_VariableGlobalGet(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t id = IdForRead(Arg_GetString(Arg_OrUndefined(args, argc, 0), 0));
    if (id < 0 || (id < BUILTIN_ID_LIMIT && id < g_InstanceVariableCount)) return;
    RValue value;
    // The value is read into a local first, so result changes just when a set value was found.
    if (ReadGlobal(id, &value) && value.Kind() != KIND_UNSET) result = std::move(value);
}

void F_VariableGlobalSet(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const char* name = Arg_GetString(Arg_OrUndefined(args, argc, 0), 0);
    const RValue value = *Arg_OrUndefined(args, argc, 1);
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) {
        // The name of a per-instance built-in is dropped without an error, and no user variable of
        // that name is made in its place.
        if (builtin >= g_InstanceVariableCount) Variable_Global_Set(builtin, ARRAY_INDEX_NONE, &value);
        return;
    }
    Variable_Global_Set(Variable_FindOrAdd(name), ARRAY_INDEX_NONE, &value);
}

// ---- members by name ------------------------------------------------------------------------

void F_VariableExists(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    result = false;
    RValue* target = Arg_OrUndefined(args, argc, 0);
    // The name is resolved once, ahead of the loop. A name without an id cannot be on any target,
    // so the answer stays false.
    const int32_t id = IdForRead(Arg_GetString(Arg_OrUndefined(args, argc, 1), 0));
    if (id < 0) return;
    if (target->Kind() == KIND_OBJECT) {
        result = target->obj && ObjectHasVariable(target->obj, id);
        return;
    }
    InstanceIterator it;
    it.Init(Arg_GetInt32(target, 0), self, other, false);
    for (VXObjectBase* o = it.Current(); o; it.Next(), o = it.Current()) {
        const CInstance* instance = InstanceIterator::AsInstance(o);
        // The mask covers bits 0, 1 and 20, and one of them is enough to skip the instance.
        if (!instance || (instance->instanceFlags & kNotAliveFlags) != 0) continue;
        // One instance with the variable is enough; the rest are not visited.
        if (ObjectHasVariable(o, id)) {
            result = true;
            return;
        }
    }
}

void F_VariableGet(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    VXObjectBase* object = FirstTarget(Arg_OrUndefined(args, argc, 0), self, other);
    if (!object) return;
    const int32_t id = IdForRead(Arg_GetString(Arg_OrUndefined(args, argc, 1), 0));
    if (id < 0) return;
    RValue value;
    // A missing or unset variable leaves result alone and raises no error here.
    if (Variable_GetValue(object, id, ARRAY_INDEX_NONE, &value) && value.Kind() != KIND_UNSET) result = std::move(value);
}

// The set forms: 0 plain, 1 returns the new value, 2 returns the previous value.
void SetByName(int mode, RValue& result, VXObjectBase* self, VXObjectBase* other, RValue* target, const char* name,
               const RValue& value) {
    // Refused before IdForWrite runs, so an internal name never gets an id through this path.
    if (RefuseInternalName(name)) return;
    VXObjectBase* object = FirstTarget(target, self, other);
    // With no target the name is not registered either, since the id is made after this test.
    if (!object) return;
    const int32_t id = IdForWrite(name);
    if (id < 0) return;
    // The returning modes work on the member cell itself. The global object, and ids up to and
    // including g_InstanceVariableCount, take the general accessor instead.
    if (mode != 0 && object != g_GlobalObject && id > g_InstanceVariableCount) {
        // The object being written is the current context while its cell changes, and the scope
        // ends with this block.
        ContextStackScope context(object);
        RValue* cell = object->LookupForWrite(id);
        // Must come before the store, which overwrites this same cell.
        if (mode == 2) result = *cell;
        RValue_SetIndexed(cell, &value, object, WHOLE_VALUE_INDEX);
    } else {
        if (mode == 2) {
            RValue previous;
            // The old value is fetched before Variable_SetValue replaces it. If there was none,
            // result keeps what it held.
            if (Variable_GetValue(object, id, ARRAY_INDEX_NONE, &previous) && previous.Kind() != KIND_UNSET)
                result = std::move(previous);
        }
        Variable_SetValue(object, id, ARRAY_INDEX_NONE, &value);
    }
    // Returns the value as passed in, not one read back from the object.
    if (mode == 1) result = value;
}

void SetForm(int mode, RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    const char* name = Arg_GetString(Arg_OrUndefined(args, argc, 1), 0);
    const RValue value = *Arg_OrUndefined(args, argc, 2);
    SetByName(mode, result, self, other, Arg_OrUndefined(args, argc, 0), name, value);
}

void F_VariableSet(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    SetForm(0, result, self, other, argc, args);
}
// Works like a pre-increment: a member at 5 that is set to 6 gives 6.
void F_VariableStructSetPre(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    SetForm(1, result, self, other, argc, args);
}
// Works like a post-increment: a member at 5 that is set to 6 gives 5.
void F_VariableStructSetPost(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    SetForm(2, result, self, other, argc, args);
}

void F_VariableGetNames(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    RValue made;
    // The array is made before the target is looked up, so a missing target or one without members
    // gives an empty array, not undefined.
    RefDynamicArrayOfRValue* names = Array_CreateEmpty(&made);
    names->owner = g_CurrentSelf;
    VXObjectBase* object = FirstTarget(Arg_OrUndefined(args, argc, 0), self, other);
    // The object's own member map is what gets listed; slots and prototype members are not added.
    if (object && object->members) {
        std::vector<int32_t> ids;
        for (const auto& entry : *object->members) ids.push_back(entry.key);
        // Collecting the ids first gives the length, so the array is sized once and then filled by
        // index.
        names->SetLength(static_cast<int32_t>(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i) {
            const char* name = Variable_GetName(ids[i]);
            // An id without a name still takes its place as empty text, which keeps the length
            // equal to the member count.
            RValue_InitString(&names->elements[i], name ? name : "");
        }
    }
    result = std::move(made);
}

void F_VariableNamesCount(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    const VXObjectBase* object = FirstTarget(Arg_OrUndefined(args, argc, 0), self, other);
    // -1 means no target was found, and 0 means the target has no members.
    result = object ? static_cast<double>(object->members ? object->members->Count() : 0) : -1.0;
}

// Removes the member of that name: its value and cell are released and its entry goes.
void RemoveByName(VXObjectBase* self, VXObjectBase* other, RValue* target, const char* name) {
    VXObjectBase* object = FirstTarget(target, self, other);
    if (!object || !object->members) return;
    int32_t id = IdForRead(name);
    if (id < 0) return;
    // Find gives a pointer to the map's entry, which in turn points to the cell.
    RValue** cell = object->members->Find(id);
    if (!cell) {
        // IdForRead prefers a built-in id, but the member may be stored under the user id of the
        // same name. The second lookup covers that, and id is updated so that Remove takes out the
        // right entry.
        id = Variable_Find(name);
        cell = id >= 0 ? object->members->Find(id) : nullptr;
    }
    if (!cell) return;
    // The cell pointer is taken out before Remove, because cell points at the entry that is about
    // to go.
    RValue* value = *cell;
    object->members->Remove(id);
    // The value is cleared before the cell goes back to the pool, so the next user of the cell
    // does not inherit it.
    RValue_SetUndefined(value);
    MemberCellPool_Return(value, nullptr);
}

void F_VariableStructRemove(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    RemoveByName(self, other, Arg_OrUndefined(args, argc, 0), Arg_GetString(Arg_OrUndefined(args, argc, 1), 0));
}

void F_VariableGetHash(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // The hash is the user variable id itself, and a new name is registered by asking for it.
    // Built-in ids are not consulted, so a built-in name gives its user id here.
    result = static_cast<double>(Variable_FindOrAdd(Arg_GetString(Arg_OrUndefined(args, argc, 0), 0)));
}

void F_StructGetFromHash(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    VXObjectBase* object = FirstTarget(Arg_OrUndefined(args, argc, 0), self, other);
    // The id is taken as given, with no name lookup, so a hash kept by the script skips the string
    // search.
    const int32_t id = Arg_GetInt32(Arg_OrUndefined(args, argc, 1), 0);
    if (!object) return;
    RValue value;
    if (Variable_GetValue(object, id, ARRAY_INDEX_NONE, &value) && value.Kind() != KIND_UNSET) result = std::move(value);
}

void F_StructSetFromHash(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    VXObjectBase* object = FirstTarget(Arg_OrUndefined(args, argc, 0), self, other);
    const int32_t id = Arg_GetInt32(Arg_OrUndefined(args, argc, 1), 0);
    const RValue value = *Arg_OrUndefined(args, argc, 2);
    if (object) Variable_SetValue(object, id, ARRAY_INDEX_NONE, &value);
}

void F_StructForeach(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    RValue* target = Arg_OrUndefined(args, argc, 0);
    // This one accepts struct values alone; numbers and selectors are an error, not a lookup
    // through FirstTarget.
    if (target->Kind() != KIND_OBJECT || !target->obj) {
        Runtime_ReportError("struct_foreach :: argument 0 should be of type struct");
        return;
    }
    RValue* function = Arg_GetMethod(Arg_OrUndefined(args, argc, 1), 0, self, other);
    if (!function) return;
    const RValue callee = *function;
    VXObjectBase* object = target->obj;
    if (!object->members) return;
    // The ids are taken first; each member is looked up again before its call, so members the
    // callback removes are skipped and the map never changes under a walk.
    std::vector<int32_t> ids;
    for (const auto& entry : *object->members) ids.push_back(entry.key);
    for (int32_t id : ids) {
        // Checked again on each round because the callback may have changed the object. Members it
        // adds are not visited, as their ids are not in the list.
        if (!object->members) return;
        RValue** cell = object->members->Find(id);
        if (!cell) continue;
        RValue pair[2];
        const char* name = Variable_GetName(id);
        RValue_InitString(&pair[0], name ? name : "");
        // The callback gets the name and a copy of the value, so assigning to its argument does
        // not replace the member.
        pair[1] = **cell;
        RValue out;
        // The callback's return value lands in out and is dropped, so it cannot end the walk
        // early.
        Method_CallIfMethod(self, other, out, callee, 2, pair);
    }
}

// ---- cloning --------------------------------------------------------------------------------

class Cloner {
public:
    // Makes the outermost clone, then fills containers until the stack is empty. Fill pushes the
    // containers it meets in place of recursing, so deeply nested data does not use up the call
    // stack.
    RValue Run(const RValue& value, int64_t depth) {
        RValue root = CloneValue(value, depth);
        while (!m_work.empty()) {
            // The entry is moved out and popped before Fill, which may push to m_work and so
            // invalidate a reference into it.
            Work work = std::move(m_work.back());
            m_work.pop_back();
            Fill(work);
        }
        return root;
    }

private:
    // One container still to be filled; depth is what was left when it was reached, and its
    // contents get one less.
    struct Work {
        RValue source;
        RValue clone;
        int64_t depth;
    };

    // Strings get text of their own, and arrays and structs are cloned while depth is above 0. At
    // 0 the container itself is returned and stays shared: cloning [[1]] with depth 1 makes a new
    // outer array that holds the original inner one.
    RValue CloneValue(const RValue& v, int64_t depth) {
        switch (v.Kind()) {
            case KIND_STRING: {
                RValue copy;
                RValue_InitString(&copy, v.AsCStringOrEmpty());
                return copy;
            }
            case KIND_UNSET:
                Runtime_ReportError("STRING argument is unset");
                return RValue();
            case KIND_ARRAY:
                if (depth > 0 && v.arr) return Shallow(v, depth);
                return v;
            case KIND_OBJECT:
                // Instances, methods, accessors and weak references are handed back as they are,
                // whatever the depth.
                if (depth > 0 && v.obj && v.obj->objectKind == OBJECT_KIND_STRUCT) return Shallow(v, depth);
                return v;
            default:
                return v;
        }
    }

    // The clone of an array or struct made earlier in this call, or a new empty one whose
    // contents are filled from the work stack.
    RValue Shallow(const RValue& v, int64_t depth) {
        // Containers are recognised by address, so two equal but separate arrays get separate
        // clones.
        const void* key = v.Kind() == KIND_ARRAY ? static_cast<const void*>(v.arr) : static_cast<const void*>(v.obj);
        // Shared containers stay shared in the copy, and a cycle ends here. The first meeting
        // fixes the depth; a later one gets the same clone even if its own depth differs.
        if (auto it = m_seen.find(key); it != m_seen.end()) return it->second;
        RValue clone;
        if (v.Kind() == KIND_ARRAY) {
            RefDynamicArrayOfRValue* array = Array_Create(&clone, v.arr->length);
            array->owner = g_CurrentSelf;
        } else {
            Struct_New(&clone);
            clone.obj->className = v.obj->className;
            // The prototype is shared with the source and not cloned, so clones keep the same
            // statics.
            VXObjectBase_SetPrototype(clone.obj, v.obj->prototype);
        }
        // Registered before it is filled, so a struct that contains itself finds its own clone
        // when its members are copied.
        m_seen.emplace(key, clone);
        m_work.push_back({v, clone, depth});
        return clone;
    }

    void Fill(const Work& work) {
        if (work.source.Kind() == KIND_ARRAY) {
            RefDynamicArrayOfRValue* from = work.source.arr;
            RefDynamicArrayOfRValue* to = work.clone.arr;
            // An empty array starts at -1 and the loop does not run. The shorter of the two
            // lengths bounds the index.
            for (int32_t i = std::min(from->length, to->length) - 1; i >= 0; --i) {
                // The element is cloned before the context scope opens, so just the store runs
                // with the new array as context.
                RValue element = CloneValue(from->elements[i], work.depth - 1);
                ContextStackScope context(to);
                to->elements[i] = element;
            }
            return;
        }
        VXObjectBase* from = work.source.obj;
        VXObjectBase* to = work.clone.obj;
        if (!from->members) return;
        std::vector<std::pair<int32_t, RValue>> members;
        // Ids and values are copied out first, so the walk over the map is over before anything is
        // cloned or stored.
        for (const auto& entry : *from->members) members.emplace_back(entry.key, *entry.value);
        for (auto& [id, value] : members) {
            RValue copy;
            if (value.Kind() == KIND_OBJECT && value.obj && value.obj->objectKind == OBJECT_KIND_METHOD) {
                const auto* method = static_cast<const CScriptRef*>(value.obj);
                // A method bound to the source struct is rebound to the clone, otherwise calling
                // it on the copy would act on the original. A method bound elsewhere is shared
                // unchanged, and depth plays no part in either case.
                copy = method->boundSelf.AsObject() == from ? Rebind(method, to) : value;
            } else {
                copy = CloneValue(value, work.depth - 1);
            }
            Variable_SetValue(to, id, ARRAY_INDEX_NONE, &copy);
        }
    }

    // A copy of a method bound to the clone.
    static RValue Rebind(const CScriptRef* method, VXObjectBase* clone) {
        RValue made;
        CScriptRef_New(&made);
        auto* copy = static_cast<CScriptRef*>(made.obj);
        ContextStackScope context(copy);
        copy->script = method->script;
        copy->builtin = method->builtin;
        copy->builtinArgumentCount = method->builtinArgumentCount;
        copy->compiledFunction = method->compiledFunction;
        // The captured scope and static object are shared with the source method; boundSelf is the
        // one field set differently.
        copy->capturedScope = method->capturedScope;
        copy->staticObject = method->staticObject;
        copy->methodFlags = method->methodFlags;
        copy->className = method->className;
        VXObjectBase_SetPrototype(copy, method->prototype);
        RValue bound;
        SetObject(bound, clone);
        copy->boundSelf = bound;
        return made;
    }

    // Maps the address of a source container to its clone, for the length of one Run.
    std::unordered_map<const void*, RValue> m_seen;
    // Used last in, first out, and empty again when Run returns.
    std::vector<Work> m_work;
};

void F_VariableClone(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // The second argument is read just when it was passed; without it, nesting is followed 128
    // levels down.
    const double depth = argc >= 2 ? Arg_GetReal(args, 1) : 128.0;
    Variable_Clone(&result, *Arg_OrUndefined(args, argc, 0), depth);
}

// ---- statics --------------------------------------------------------------------------------

void F_StaticGet(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue* v = Arg_OrUndefined(args, argc, 0);
    if (v->Kind() == KIND_OBJECT && v->obj && v->obj->objectKind != OBJECT_KIND_INSTANCE) {
        // For objects other than instances the statics are the prototype. If there is none, result
        // is left alone.
        if (v->obj->prototype) SetObject(result, v->obj->prototype);
        return;
    }
    // Instances, null objects and undefined stop here, before the value would be read as a
    // function id.
    if (v->Kind() == KIND_OBJECT || v->Kind() == KIND_UNDEFINED || v->Kind() == KIND_NULL) return;
    if (VXObjectBase* statics = Script_GetFunctionObject(Arg_GetInt32(v, 0))) SetObject(result, statics);
}

void F_StaticSet(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    VXObjectBase* object = Arg_GetStruct(Arg_OrUndefined(args, argc, 0), 0);
    if (!object) return;
    VXObjectBase* statics = argc >= 2 ? Arg_GetStruct(args, 1) : nullptr;
    if (!statics) return;
    // Statics are the prototype, so replacing it changes what static_get returns and which
    // inherited members variable_struct_exists finds. Both arguments must yield a struct, or
    // nothing changes.
    VXObjectBase_SetPrototype(object, statics);
}

// Several names share one handler, so a change to F_VariableGet reaches the instance, struct and
// short forms at once. The -1 for variable_clone goes with its optional second argument.
const BuiltinDef kVariableBuiltins[] = {
    {"variable_global_exists", F_VariableGlobalExists, 1},
    {"variable_global_get", F_VariableGlobalGet, 1},
    {"variable_global_set", F_VariableGlobalSet, 2},
    {"variable_instance_exists", F_VariableExists, 2},
    {"variable_struct_exists", F_VariableExists, 2},
    {"struct_exists", F_VariableExists, 2},
    {"variable_instance_get", F_VariableGet, 2},
    {"variable_struct_get", F_VariableGet, 2},
    {"struct_get", F_VariableGet, 2},
    {"variable_instance_set", F_VariableSet, 3},
    {"variable_struct_set", F_VariableSet, 3},
    {"struct_set", F_VariableSet, 3},
    {"variable_struct_set_pre", F_VariableStructSetPre, 3},
    {"variable_struct_set_post", F_VariableStructSetPost, 3},
    {"variable_instance_get_names", F_VariableGetNames, 1},
    {"variable_struct_get_names", F_VariableGetNames, 1},
    {"struct_get_names", F_VariableGetNames, 1},
    {"variable_instance_names_count", F_VariableNamesCount, 1},
    {"variable_struct_names_count", F_VariableNamesCount, 1},
    {"struct_names_count", F_VariableNamesCount, 1},
    {"variable_struct_remove", F_VariableStructRemove, 2},
    {"struct_remove", F_VariableStructRemove, 2},
    {"variable_get_hash", F_VariableGetHash, 1},
    {"struct_get_from_hash", F_StructGetFromHash, 2},
    {"struct_set_from_hash", F_StructSetFromHash, 3},
    {"struct_foreach", F_StructForeach, 2},
    {"variable_clone", F_VariableClone, -1},
    {"static_get", F_StaticGet, 1},
    {"static_set", F_StaticSet, 2},
};

}  // namespace

void Variable_Clone(RValue* out, const RValue& value, double depth) {
    // NaN fails each comparison, so it needs its own test, and casting it to an integer would be
    // undefined.
    if (std::isnan(depth) || depth < 0) depth = 0;
    // INT64_MAX is about 9.2e18, and casting a larger double is undefined, so values above 4e18
    // are clamped first. Infinity becomes INT64_MAX and 2.7 becomes 2.
    const int64_t d = depth > 4e18 ? INT64_MAX : static_cast<int64_t>(depth);
    // A fresh Cloner for each call means clones are shared within one copy and not between two.
    Cloner cloner;
    RValue clone = cloner.Run(value, d);
    *out = std::move(clone);
}

void Variable_SetByName(VXObjectBase* self, VXObjectBase* other, const RValue* target, const char* name,
                        const RValue* value) {
    RValue result;
    // SetByName takes a target it could modify, so it gets a copy and the caller's value stays
    // const. Mode 0 never writes to result, which is discarded.
    RValue targetCopy = *target;
    SetByName(0, result, self, other, &targetCopy, name ? name : "", *value);
}

void Variable_RemoveByName(VXObjectBase* self, VXObjectBase* other, const RValue* target, const char* name) {
    RValue targetCopy = *target;
    // A null name is passed on as empty text, because the lookups work on a string pointer.
    RemoveByName(self, other, &targetCopy, name ? name : "");
}

// Hands the table over with its size taken from the array, so rows can be added without touching
// this call.
void VariableBuiltins_Register() {
    Function_AddGroup(kVariableBuiltins, static_cast<int32_t>(std::size(kVariableBuiltins)));
}
