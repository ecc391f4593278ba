// Global variables: the global object that holds them as members keyed by variable id, the
// flag byte of every user variable that the bytecode machine consults, and the entry points
// of global reads and writes.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct VXObjectBase;

extern VXObjectBase* g_GlobalObject;

// Flag bytes made by Variable_Global_Init, one per user variable id from 100000.
constexpr int32_t GLOBAL_FLAG_COUNT = 10000;

// Makes the global object for the loader: a plain script object that declares `slotCount`
// slots but keeps every global in its member map, pinned as a root. It replaces (and unpins)
// any previous one; a slot count of 0 gives an object on which global access does nothing.
VXObjectBase* Variable_Global_CreateObject(int32_t slotCount);
// The slot count the global object was made with (the game's global variable count; 0 before).
int32_t Variable_Global_SlotCount();

// (Re)makes the flag bytes, all 0.
void Variable_Global_Init();
// The flag of user id `id`; 0 outside the flag bytes.
uint8_t Variable_Global_GetFlag(int32_t id);
int32_t Variable_Global_FlagCount();
void Variable_Global_FreeFlags();
// Replaces the flag bytes with count bytes (freed when count is 0); each becomes 0 or 1.
void Variable_Global_SetFlags(const uint8_t* flags, int32_t count);

// Reads global `id`. A global built-in variable (not an instance one) is read through its
// getter; an unset global named like a built-in function reads as a method of it.
bool Variable_Global_Get(int32_t id, int32_t arrayIndex, RValue* out, bool forWriting = false, bool grow = false);
// Writes global `id`: a new cell gets the flags word 7, an existing one keeps its own. A global
// built-in variable is written through its setter (refused without one). False when nothing
// was written.
bool Variable_Global_Set(int32_t id, int32_t arrayIndex, const RValue* value);
