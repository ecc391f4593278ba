// The argument checks that the public scripts of the verbs and bindings share: the player index,
// the verb argument and its verb state, basic verbs, and the buffer of the momentary checks.
// Every refusal goes through __input_error, which raises: the calling script ends there.
#pragma once

#include "input/input_settings.h"
#include "runtime/zsc.h"

namespace input {

// Reports a value below 0 (`invalid`, the value, ")") or not below the limit (`tooLarge`, the value,
// " must be less than ", the limit, then `advice`).
void VerifyBelow(const zsc::Frame& f, const RValue& value, const RValue& limit, const char* invalid,
                 const char* tooLarge, const char* advice);

// Reports an index below 0 or not below INPUT_MAX_PLAYERS.
void VerifyPlayerIndex(const zsc::Frame& f, const RValue& playerIndex);

// The player of an index that VerifyPlayerIndex has passed (its fractional part dropped).
RValue VerifiedPlayer(const zsc::Frame& f, const RValue& global, const RValue& playerIndex);
// The player that argument `argument` names, player 0 when it is left out; checked as above.
RValue CheckedPlayerAt(const zsc::ScriptFrame& f, const RValue& global, int argument);

// The player index -3 stands for every player: the setters given it call themselves once for each
// player, with these arguments before the index.
template <class... A>
void ForEachPlayer(const zsc::Frame& f, ScriptFunction setter, const A&... before) {
    for (int p = 0; p < static_cast<int>(INPUT_MAX_PLAYERS); ++p) f.script(setter, before..., p);
}

// The verb state of the verb for the player of that (checked) index; reports a verb that has none.
RValue VerbStateGet(const zsc::Frame& f, const RValue& global, const RValue& playerIndex, const RValue& verb);

// The member of a player's verb-state dictionary named by the verb (what variable_struct_get
// answers), found quickly for the string values that name verbs.
RValue VerbStateOf(const zsc::Frame& f, const RValue& dict, const RValue& verb);

// To be called by whatever writes a verb state's held or inactivity members outside its player's
// tick (consuming, verb groups): lifts the player's mark that lets its chord step skip every
// chord, and for a chord's verb state the chord's own mark.
void ChordVerbDisturbed(const zsc::Frame& f, const RValue& verbState);

// Reports a chord, then anything that is not a basic verb.
void VerifyBasicVerb(const zsc::Frame& f, const RValue& global, const RValue& verb);

// A momentary state read with a buffer above 0: whether its time is 0 or more and at most `buffer`
// library ticks ago.
bool BufferedTimeCheck(const zsc::Frame& f, const RValue& time, const RValue& buffer);

// a <= b and a / b as the runtime computes them.
inline bool LessOrEqual(const RValue& a, const RValue& b) {
    const int32_t c = RValue_Compare(&a, &b, g_MathEpsilon, true);
    return c <= 0 && c != -2;
}
inline RValue Divide(RValue a, const RValue& b) {
    a /= b;
    return a;
}

// Whether a value is a number of any kind (the verb -3 is compared as a number only).
inline bool IsNumber(const RValue& v) {
    return v.Kind() == KIND_REAL || v.Kind() == KIND_INT32 || v.Kind() == KIND_INT64;
}

// Whether an argument is left out: absent, undefined or unset.
inline bool ArgMissing(const zsc::ScriptFrame& f, int i) {
    const uint32_t kind = f.arg(i).Kind();
    return kind == KIND_UNDEFINED || kind == KIND_UNSET;
}

// An argument, or its default when it is left out.
inline RValue ArgOr(const zsc::ScriptFrame& f, int i, const RValue& fallback) {
    return ArgMissing(f, i) ? fallback : f.arg(i);
}

}  // namespace input
