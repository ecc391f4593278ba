// The save record of one instance: built-in fields, alarms, path and timeline state, layer and
// script variables, written to bytes and read back. Reading checks the whole record before any
// of it reaches the instance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CInstance;

// Appends the record (little-endian, packed) to out; a dirty box is recomputed first.
void CInstance_Serialise(CInstance* instance, std::vector<uint8_t>& out);

// Reads one record at *position into a newly constructed instance. On success *position moves
// past the record. A short record, a bad variable id or a value of an unknown kind fails with a
// message in *error and leaves the instance and *position as they were.
bool CInstance_Deserialise(CInstance* instance, const uint8_t* data, size_t size, size_t* position,
                           bool addToLists, std::string* error);

// Variable ids a record may name (slots and member maps use ids below this).
constexpr int32_t INSTANCE_RECORD_MAX_VARIABLE_ID = 1 << 24;
