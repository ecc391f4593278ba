// The script-object protocol: prototype chains, member hooks with attributes, property and
// accessor objects, native function objects, and the primitive conversions and equalities.
#pragma once

#include <cstdint>

#include "runtime/object.h"
#include "runtime/value.h"

// Result codes of conversions: 0 done, 1 failed, 2 an exception is travelling.
constexpr int JS_DONE = 0;
constexpr int JS_FAILED = 1;
constexpr int JS_THROWING = 2;

// Hints of F_JS_ToPrimitive.
constexpr int JS_HINT_STRING = 1;
constexpr int JS_HINT_NUMBER = 0;
constexpr int JS_HINT_DEFAULT = 3;

VXObjectBase* JS_GetObjectPrototype();  // the shared "Object" prototype, made on first use
// The shared "[[Method]]" prototype of method and function objects, made on first use.
VXObjectBase* Method_GetPrototype();
void JS_NewObject(RValue* out);
VXObjectBase* JS_NewNativeFunction(BuiltinFunction function, int32_t length, bool constructible);
VXObjectBase* Property_Create(VXObjectBase* owner, BuiltinFunction getter, BuiltinFunction setter);
bool JS_IsCallable(const RValue* value);
bool Object_IsMethod(const VXObjectBase* object);
int JS_HasInstance(VXObjectBase* function, const RValue* value);

// Method-flags bit of a native function object made constructible: `new` on it makes a plain
// object (JS_NewObject) through its construct hook.
constexpr uint32_t METHOD_FLAG_NATIVE_CONSTRUCT = 0x100;
// The construct hook of a function object (null when it has none): called as
// hook(result, function, other, count, arguments).
BuiltinFunction JS_GetConstructHook(const VXObjectBase* function);
// The has-instance hook of function objects.
using HasInstanceHook = int (*)(VXObjectBase* function, const RValue* value);
HasInstanceHook JS_GetHasInstanceHook(const VXObjectBase* function);

// The number conversion of an instance is its instance id, read through the world's view
// (without one, instances convert like other objects).

// Native accessor functions without a built-in keep this signature in their member
// "[[Call_Cpp_Builtin]]" (a ptr value): (object, 0, result or value).
using CppBuiltinCall = void (*)(VXObjectBase* object, int flag, RValue* value);

// Standard hooks.
void JS_GetOwnProperty(VXObjectBase* object, RValue* out, const char* name);
void JS_DeleteProperty(VXObjectBase* object, RValue* out, const char* name, bool strict);
int JS_DefineOwnProperty(VXObjectBase* object, const char* name, RValue* value, bool throwOnRefuse);

void JS_GetProperty(VXObjectBase* object, RValue* out, const char* name);
void JS_GetPropertyResolved(VXObjectBase* object, RValue* out, const char* name);
void JS_GetOwnPropertyHook(VXObjectBase* object, RValue* out, const char* name);
bool JS_HasProperty(VXObjectBase* object, const char* name);
bool JS_CanPut(VXObjectBase* object, const char* name);
void JS_Put(VXObjectBase* object, const RValue* value, const char* name, bool throwOnRefuse);
void JS_AccessorGet(VXObjectBase* object, RValue* out, const RValue* accessor);
void JS_AccessorSet(VXObjectBase* object, const RValue* value, const RValue* accessor);
bool JSArray_GetElement(const RValue* arrayObject, const RValue* key, RValue* out);
void JSArray_Put(VXObjectBase* object, const RValue* value, const char* name);
void JSArguments_GetOwnProperty(VXObjectBase* object, RValue* out, const char* name);
void JSArguments_Put(VXObjectBase* object, const RValue* value, const char* name);
void VXObjectBase_PutElement(VXObjectBase* holder, int32_t index, const RValue* value);

int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint);
int JS_ObjectToPrimitive(VXObjectBase* object, RValue* out, int hint);
int JS_ToNumber(RValue* out, const RValue* value, bool mode64);
int JS_ToString(RValue* out, const RValue* value);
bool JS_ToBoolean(const RValue* value);
int JS_ToInt32(RValue* out, const RValue* value);
int JS_ToUint32(RValue* out, const RValue* value);
int JS_AbstractEquals(double* out, const RValue* x, const RValue* y);
bool JS_StrictEquals(const RValue* x, const RValue* y);
int JS_LessThan(RValue* out, const RValue* x, const RValue* y, bool leftFirst);
bool JS_SameValue(const RValue* x, const RValue* y);
bool Number_ToText(char* buffer, double x, int digits, int bufferSize);
uint32_t Utf8_Decode(const char** position);
bool IsWhiteSpace(uint32_t codePoint);
