// The text form of values and the shared value and C-string routines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/value.h"

struct VXObjectBase;

// Whether two C strings are equal ignoring ASCII letter case (null equals nothing).
bool Text_EqualsNoCase(const char* a, const char* b);

// The deepest nesting of arrays and structs the text form converts; a deeper value raises a
// script error (the conversion nests one call per level).
constexpr int32_t TEXT_MAX_NESTING = 512;

// Growable text buffer owned by the caller: position, start and capacity passed by address.
void RValue_AppendString(char** position, char** start, int32_t* capacity, const RValue* value);
void String_AppendText(char** position, char** start, int32_t* capacity, const char* text);
// The whole text form of a value as a tracked C string (caller frees with MemFree).
char* RValue_ToText(const RValue* value);

void Struct_ToString(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void Method_ToString(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);

struct SharedString;
void RValue_SetStringRecordCopy(RValue* value, const SharedString* record);
void RValue_RepeatString(RValue* countValue, const RValue* stringValue);

// Reads one typed slot of the VM's memory into `out` (its old content released) and returns the
// address after it. Types 5 (a whole value) and 6 (a string record) are taken bitwise: `out`
// then holds no reference of its own, as on the VM's stack.
const uint8_t* RValue_FromTypedMemory(RValue* out, int32_t dataType, const uint8_t* address);

char* String_Concat(const char* a, const char* b);
char* MemStrDup(const char* text);
void* MemAlloc(size_t size);
void* MemRealloc(void* block, size_t size);
void MemFree(void* block);
int32_t String_LengthBounded(const char* text, int32_t maximum);
const char* String_Empty();
char* Int_ToString(int value, char* buffer, int radix);

void Console_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Runtime_ReportText(const char* text);
int MemoryError_Report(const char* text, int abort);
