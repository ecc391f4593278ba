// Variable, struct and static built-ins of the "Misc.." group: globals by name, members of
// instances and structs by name or by hash, member lists, removal, iteration, deep cloning and
// the static (prototype) objects.
#pragma once

#include "runtime/value.h"

struct VXObjectBase;

void VariableBuiltins_Register();

// Compiled forms of struct_set and struct_remove.
void Variable_SetByName(VXObjectBase* self, VXObjectBase* other, const RValue* target, const char* name,
                        const RValue* value);
void Variable_RemoveByName(VXObjectBase* self, VXObjectBase* other, const RValue* target, const char* name);

// variable_clone's core: a deep copy to the given depth that keeps shared references and
// cycles. Works with an explicit stack, so long chains never deepen the native stack.
void Variable_Clone(RValue* out, const RValue& value, double depth);
