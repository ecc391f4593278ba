// Maps stored so that only the machine that wrote them reads them back: an 80-character
// identifier of the machine, then the base64 of the map's JSON text and its terminating zero.
#pragma once

#include <string>

#include "runtime/value.h"

struct VXObjectBase;

constexpr int DS_SECURE_ID_LENGTH = 80;

// Eighty lowercase hexadecimal digits derived from the machine's identifier text: the same on
// one machine, different on machines with other identifiers.
std::string DsSecure_MachineId();
// The first 80 characters of text equal this machine's identifier.
bool DsSecure_CheckMachineId(const char* text);

// The record for a map index (the text "{ }" for an index that names no map).
std::string DsSecure_MakeRecord(int32_t mapIndex);
// A new map from a record's bytes, or -1 (another machine, too short, not JSON).
int32_t DsSecure_ReadRecord(const uint8_t* bytes, size_t size);

// The built-ins of the map family.
void F_DsMapSecureSave(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_DsMapSecureLoad(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_DsMapSecureSaveBuffer(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_DsMapSecureLoadBuffer(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
