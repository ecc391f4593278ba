// Reading and writing variables by id on objects: built-in ids go to their accessors on
// instances, other ids to the object's slots or members (through the prototype chain for
// reads), with array indexing.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct VXObjectBase;

// The object whose variable is being read (arrays made while reading are recorded against it).
extern VXObjectBase* g_AccessedObject;

bool Variable_GetBuiltIn(VXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_SetBuiltIn(VXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_GetValue(VXObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool forWriting = false,
                       bool grow = false);
bool Variable_SetValue(VXObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value);

// The function object of the code the bytecode machine is running (null when none); reads
// continue there after an object without prototype. Installed by the bytecode machine.
using VMFunctionObjectHook = VXObjectBase* (*)();
void Variable_SetVMFunctionObjectHook(VMFunctionObjectHook hook);
