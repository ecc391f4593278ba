// Reading and writing variables by id on objects: built-in ids go to their accessors on
// instances, other ids to the object's slots or members (through the prototype chain for
// reads), with array indexing. The target forms find the object first: self, other, all,
// noone, the global object, the instances of an object index, or one instance by id.
#pragma once

#include <cstdint>

#include "runtime/object.h"
#include "runtime/value.h"
#include "runtime/variables.h"

// Numeric targets.
constexpr int32_t TARGET_SELF = -1;
constexpr int32_t TARGET_OTHER = -2;
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NOONE = -4;
constexpr int32_t TARGET_GLOBAL = -5;
constexpr int32_t TARGET_INSTANCE_ID_BASE = 100000;  // below it (from 0): object indices

// The object whose variable is being read (arrays made while reading are recorded against it).
extern VXObjectBase* g_AccessedObject;
// Set when the last target lookup of the VM forms found no instance.
extern bool g_InstanceNotFound;

// Rollback state that writes to instances consult. The multiplayer-active flag is set from the
// creation (or joining) of a rollback game until it is left; while it is clear, writes skip the checks.
extern bool g_RollbackMultiplayerActive;
extern int32_t g_ManagedWriteLock;  // > 0: managed instances are read-only
constexpr int32_t ROLLBACK_ERROR_TEXT_SIZE = 512;
extern char g_RollbackErrorText[ROLLBACK_ERROR_TEXT_SIZE];  // "No error" until the layer stores one
// Whether an object is managed comes from Runtime_Services().managedObject (the rollback layer's).

// The steps of a read that the full read (variable_access.cpp) and the in-place read share.
namespace variable_access {

// Built-in ids route to accessors only on instances, and only for the instance built-ins.
inline bool IsInstanceBuiltin(const VXObjectBase* object, int32_t id) {
    return id < BUILTIN_ID_LIMIT && id < g_InstanceVariableCount && object->objectKind == OBJECT_KIND_INSTANCE;
}

// The object's own cell for id: its slot when it has a slot array, else its member (never made).
inline RValue* OwnCell(const VXObjectBase* object, int32_t id) {
    if (object->slots && static_cast<uint32_t>(id) < object->slotCapacity) return &object->slots[id];
    return object->FindMember(id);
}

inline bool HoldsProperty(const RValue* cell) {
    return cell->kind == KIND_OBJECT && cell->obj && cell->obj->objectKind == OBJECT_KIND_PROPERTY;
}

}  // namespace variable_access

// The value an own member of an object holds, to be read in place (no copy): null when reading
// it takes more than a look at its cell (no own member, an instance's built-in, a property, whose
// read goes through its getter). Reading the cell is then what Variable_GetValue would copy.
// Always inlined: a caller walks a path of members (a struct's member struct's member), each
// read waiting on the one before, and two reads off the same struct overlap only when neither
// is a call.
[[gnu::always_inline]] inline const RValue* Variable_PeekOwn(const VXObjectBase* object, int32_t id) {
    if (!object || id < 0 || variable_access::IsInstanceBuiltin(object, id)) return nullptr;
    const RValue* cell = variable_access::OwnCell(object, id);
    return cell && !variable_access::HoldsProperty(cell) ? cell : nullptr;
}

bool Variable_GetBuiltIn(VXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_SetBuiltIn(VXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_GetValue(VXObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool forWriting = false,
                       bool grow = false);
bool Variable_SetValue(VXObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value);

// Reads through a target value (an object, or a number naming a target) and reports failures.
bool Variable_GetFromTarget(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, bool forWriting = false,
                            bool grow = false);
// Reads through a numeric target and reports failures. A missing or dead instance id and an
// object without instances read as success with out untouched.
bool Variable_GetFromId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWriting = false,
                        bool grow = false);
bool Variable_GetFromObjectIndex(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out,
                                 bool forWriting = false, bool grow = false);
// Compiled code's read through other, an instance id or an object index: -1 and -2 stand for
// self and other; numeric targets read through the VM form and report its failures.
bool Variable_GetFromInstanceRef(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, VXObjectBase* self,
                                 VXObjectBase* other);

// Writes that skip missing targets silently.
bool Variable_SetOnTarget(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value);
bool Variable_SetOnId(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
// Writes that report missing targets and take the full write path (built-ins, rollback).
bool Variable_SetOnTargetChecked(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value);
bool Variable_SetOnIdChecked(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);

// The bytecode machine's reads: no instance sets g_InstanceNotFound and fails.
bool Variable_VM_GetFromId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWriting = false,
                           bool grow = false);
bool Variable_VM_GetFromObjectIndex(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out,
                                    bool forWriting = false, bool grow = false);
// The display name of the first object the selector names, for error texts.
const char* Variable_VM_ObjectName(VXObjectBase* self, VXObjectBase* other, int32_t selector);
// Reads through the VM form and turns a failure into its runtime error.
bool Variable_ReportGetError(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);
