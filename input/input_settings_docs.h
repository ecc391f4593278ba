// What the settings documents share: the player an index selects, and members read from a
// document that may be an array (read as having no members) or hold JSON null.
#pragma once

#include "runtime/zsc.h"

namespace input {

// Checks a player index (missing or undefined already replaced by its default) and returns the
// player it selects, its fractional part dropped. The two texts start the errors of an index below
// 0 (or no number) and of one not below INPUT_MAX_PLAYERS.
RValue CheckedPlayer(const zsc::Frame& f, const RValue& global, const RValue& index,
                     const char* invalid = "Invalid player index provided (",
                     const char* tooLarge = "Player index too large (");

// Whether a document value has the member, and its value (undefined when it has none).
bool DocumentHas(const zsc::Frame& f, const RValue& document, const RValue& name);
RValue DocumentGet(const zsc::Frame& f, const RValue& document, const RValue& name);

// What a verify traces for an error it caught: the message of an error struct, else the value.
RValue CaughtMessage(const zsc::Frame& f, const RValue& caught);

// A struct that is not a method.
bool IsPlainStruct(const zsc::Frame& f, const RValue& v);

// JSON null (a null pointer from json_parse), undefined or unset.
inline bool IsNullish(const RValue& v) {
    return v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET || (v.Kind() == KIND_PTR && v.ptr == nullptr);
}

}  // namespace input
