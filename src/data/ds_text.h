// The text form of the data structures: the upper-case hexadecimal form of a little-endian
// byte stream holding a version word, a small header and kind-tagged values.
//
// Versions: stack 10x, queue 20x, list 30x, map 40x, priority 50x, grid 60x; writers write
// x = 3, readers accept 1 to 3 (x = 2 and 1 read arrays as rows, x = 1 carries payloads only
// for reals, strings and arrays). Legacy values (on request) are kind, real and string always.
#pragma once

#include <cstdint>

#include "runtime/value.h"

class CStream;

enum class DsValueForm {
    Current,  // x = 3
    Rows,     // x = 2
    Plain,    // x = 1
    Legacy,
};

// Appends one value (the kind's low 24 bits, then its payload). Kinds without a text form
// write their kind alone and say so on the output console; an array already being written
// further up (one that holds itself) is written as undefined.
void RValue_WriteToStream(CStream& stream, const RValue& value);
// Reads one value in the given form into value (its old content released). False when the
// stream cannot be read safely: an array count larger than the bytes left could hold, or
// arrays nested deeper than DS_TEXT_MAX_DEPTH.
bool RValue_ReadFromStream(RValue& value, CStream& stream, DsValueForm form);

constexpr int32_t DS_TEXT_MAX_DEPTH = 64;

// Turns the text into a stream and reads its version: the form for a version base + 1..3
// (legacy when asked), false for any other version.
bool DsText_Open(CStream& stream, const char* text, int32_t base, bool legacy, DsValueForm* form);
// A count read from the stream is plausible when each of its items could take 4 bytes.
bool DsText_CountFits(const CStream& stream, int64_t count);
