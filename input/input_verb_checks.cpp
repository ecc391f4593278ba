// The basic checks game code calls most: whether a verb of a player is held, was pressed or
// released (each optionally with a buffer of ticks), and whether a held verb repeats; with the
// argument checks that every public script of the verbs shares.
#include "input/input_verb_checks.h"

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"
#include "runtime/array.h"
#include "runtime/element.h"
#include "runtime/object.h"
#include "runtime/variable_access.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(__input_get_previous_time);

namespace input {

void VerifyBelow(const Frame& f, const RValue& value, const RValue& limit, const char* invalid, const char* tooLarge,
                 const char* advice) {
    if (value < RValue(0)) {
        f.script(zsc_Script___input_error, str(invalid), value, ZSC_STR(")"));
    } else if (value >= limit) {
        f.script(zsc_Script___input_error, str(tooLarge), value, ZSC_STR(" must be less than "), limit, str(advice));
    }
}

void VerifyPlayerIndex(const Frame& f, const RValue& playerIndex) {
    VerifyBelow(f, playerIndex, RValue(INPUT_MAX_PLAYERS), "Invalid player index provided (", "Player index too large (",
                ")\nIncrease INPUT_MAX_PLAYERS to support more players");
}

RValue VerifiedPlayer(const Frame& f, const RValue& global, const RValue& playerIndex) {
    VerifyPlayerIndex(f, playerIndex);
    return f.on(global, v__players, static_cast<int>(real(playerIndex))).get();
}

RValue CheckedPlayerAt(const ScriptFrame& f, const RValue& global, int argument) {
    return VerifiedPlayer(f, global, ArgOr(f, argument, RValue(0)));
}

namespace {

// Every check looks its verb up by name, and game code passes the same string values (its
// literals) every frame: the member ids of the names last seen are kept, keyed by the string
// itself, which the cache holds so that its address cannot be reused. A new game starts afresh.
int32_t VerbNameId(const RValue& verb) {
    struct Entry {
        RValue key;
        int32_t id = -1;
    };
    // Strings sit in blocks of a few fixed sizes, so their addresses share their low bits: the
    // slot comes from all the bits, mixed.
    constexpr int kSlots = 256;
    static Entry* const s_cache = new Entry[kSlots];  // kept to the end: no release at exit
    static uint32_t s_generation = 0;
    if (s_generation != Compiled_Generation()) {
        for (int i = 0; i < kSlots; ++i) s_cache[i] = Entry{};
        s_generation = Compiled_Generation();
    }
    const uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(verb.str)) * 0x9E3779B97F4A7C15ull;
    Entry& e = s_cache[mixed >> 56];
    if (e.key.Kind() == KIND_STRING && e.key.str == verb.str) return e.id;
    const char* name = verb.AsCStringOrEmpty();
    const int32_t builtin = Variable_BuiltIn_Find(name);
    const int32_t id = builtin >= 0 ? builtin : Variable_Find(name);
    if (id >= 0) e = Entry{verb, id};  // a name not seen yet may become a member later
    return id;
}

}  // namespace

RValue VerbStateOf(const Frame& f, const RValue& dict, const RValue& verb) {
    if (verb.Kind() != KIND_STRING || dict.Kind() != KIND_OBJECT) return f.call(f_variable_struct_get, dict, verb);
    const int32_t id = VerbNameId(verb);
    if (id < 0) return undefined();
    RValue state = VarRef(dict.AsObject(), id, ARRAY_INDEX_NONE).get();
    return state.Kind() == KIND_UNSET ? undefined() : state;
}

RValue VerbStateGet(const Frame& f, const RValue& global, const RValue& playerIndex, const RValue& verb) {
    const RValue player = f.on(global, v__players, static_cast<int>(playerIndex)).get();
    const RValue state = VerbStateOf(f, f.on(player, v__verb_state_dict).get(), verb);
    if (state.Kind() != KIND_OBJECT)
        f.script(zsc_Script___input_error, ZSC_STR("Verb not recognised ("), verb, ZSC_STR(")"));
    return state;
}

void VerifyBasicVerb(const Frame& f, const RValue& global, const RValue& verb) {
    if (truth(f.call(f_variable_struct_exists, f.on(global, v__chord_verb_dict).get(), verb))) {
        f.script(zsc_Script___input_error, ZSC_STR("\""), verb,
                 ZSC_STR("\" is a chord verb. Verbs passed to this function must be basic verb"));
    } else if (!truth(f.call(f_variable_struct_exists, f.on(global, v__basic_verb_dict).get(), verb))) {
        f.script(zsc_Script___input_error, ZSC_STR("Verb \""), verb, ZSC_STR("\" not recognised"));
    }
}

bool BufferedTimeCheck(const Frame& f, const RValue& time, const RValue& buffer) {
    return time >= RValue(0) && LessOrEqual(f.script(zsc_Script___input_get_time) - time, buffer);
}

}  // namespace input

namespace {

constexpr double kAllBasicVerbs = -3;

// A flag member whose truth is its number above one half (a real or a bool).
[[gnu::always_inline]] inline const RValue* PlainFlag(const VXObjectBase* object, int32_t id) {
    const RValue* cell = Variable_PeekOwn(object, id);
    return cell && (cell->Kind() == KIND_REAL || cell->Kind() == KIND_BOOL) ? cell : nullptr;
}

// The check as game code calls it nearly always (one verb by name, the player index a whole number
// in range or left out, no buffer), read in place along global.__players[index].__verb_state_dict
// and the verb's state: the same members BasicCheck reads, without a copy of each. False (nothing
// done) when any step is not the plain case; BasicCheck then takes its own way, errors included.
bool PlainCheck(ScriptFrame& f, const RValue& _global, const VariableRecord& flag, bool momentary) {
    const RValue& _verb = f.arg(0);
    if (_verb.Kind() != KIND_STRING || _global.Kind() != KIND_OBJECT) return false;
    int32_t index = 0;
    if (!ArgMissing(f, 1)) {
        const RValue& a = f.arg(1);
        if (a.Kind() != KIND_REAL || !(a.real >= 0) || a.real >= INPUT_MAX_PLAYERS) return false;
        index = static_cast<int32_t>(a.real);
        if (static_cast<double>(index) != a.real) return false;
    }
    if (!ArgMissing(f, 2) && !(f.arg(2).Kind() == KIND_REAL && f.arg(2).real <= 0)) return false;

    VXObjectBase* const global = _global.obj;
    const RValue* players = Variable_PeekOwn(global, v__players.id);
    if (!players || players->Kind() != KIND_ARRAY || !players->arr || index >= players->arr->Length()) return false;
    const RValue* player = players->arr->At(index);
    if (player->Kind() != KIND_OBJECT || !player->obj || variable_access::HoldsProperty(player)) return false;
    const RValue* dict = Variable_PeekOwn(player->obj, v__verb_state_dict.id);
    if (!dict || dict->Kind() != KIND_OBJECT || !dict->obj) return false;
    const int32_t verbId = VerbNameId(_verb);
    const RValue* state = verbId >= 0 ? Variable_PeekOwn(dict->obj, verbId) : nullptr;
    if (!state || state->Kind() != KIND_OBJECT || !state->obj) return false;
    const RValue* inactive = PlainFlag(state->obj, v__inactive.id);
    const RValue* value = Variable_PeekOwn(state->obj, flag.id);
    const RValue* cleared = momentary ? PlainFlag(global, v__cleared.id) : nullptr;
    if (!inactive || !value || (momentary && !cleared)) return false;

    // The element read of the players array, as an indexed read leaves it.
    players->arr->ClaimOwner();
    g_ArrayLastWritten = nullptr;
    if (inactive->real > 0.5 || (momentary && cleared->real > 0.5)) {
        f.result = false;
    } else {
        f.result = *value;
    }
    return true;
}

// input_check, input_check_pressed and input_check_released: one procedure over the member
// `flag` (held, press, release) and its time. A momentary flag reads false while the frame's
// momentary input is cleared; a buffered read goes by the time alone.
void BasicCheck(ScriptFrame& f, ScriptFunction check, VXObjectBase* statics, const VariableRecord& flag,
                const VariableRecord& time, bool momentary) {
    // The library's global struct, held by the script's static.
    const RValue* held = Variable_PeekOwn(statics, v_global.id);
    if (held && PlainCheck(f, *held, flag, momentary)) return;
    const RValue _global = VarRef(statics, v_global.id, ARRAY_INDEX_NONE).get();
    const RValue& _verb = f.arg(0);
    const RValue _player_index = ArgOr(f, 1, RValue(0));
    const RValue _buffer = ArgOr(f, 2, RValue(0));

    f.line(5);
    VerifyPlayerIndex(f, _player_index);

    f.line(7);
    if (IsNumber(_verb) && _verb == RValue(kAllBasicVerbs)) {
        f.result = f.script(check, f.on(_global, v__basic_verb_array).get(), _player_index, _buffer);
        return;
    }
    if (_verb.Kind() == KIND_ARRAY) {
        f.line(12);
        for (int i = 0; RValue(i) < f.call(f_array_length, _verb); ++i) {
            const RValue element = *_verb.arr->At(i);
            if (truth(f.script(check, element, _player_index, _buffer))) {
                f.result = true;
                return;
            }
        }
        f.result = false;
        return;
    }

    f.line(20);
    const RValue _verb_struct = VerbStateGet(f, _global, _player_index, _verb);
    if (truth(f.on(_verb_struct, v__inactive))) {
        f.result = false;
        return;
    }
    f.line(24);
    if (_buffer <= 0) {
        f.result = momentary && truth(f.on(_global, v__cleared)) ? RValue(false) : f.on(_verb_struct, flag).get();
        return;
    }
    f.line(28);
    f.result = BufferedTimeCheck(f, f.on(_verb_struct, time).get(), _buffer);
}

}  // namespace

INPUT_FUNCTION(input_check) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    BasicCheck(*this, zsc_Script_input_check, Statics().Holder(), vheld, vheld_time, false);
}

INPUT_FUNCTION(input_check_pressed) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    BasicCheck(*this, zsc_Script_input_check_pressed, Statics().Holder(), vpress, vpress_time, true);
}

INPUT_FUNCTION(input_check_released) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    BasicCheck(*this, zsc_Script_input_check_released, Statics().Holder(), vrelease, vrelease_time, true);
}

// True on the ticks on which a held verb repeats: `predelay` ticks after its press, then every
// `delay` ticks. A delay of 0 or less counts as 1.
INPUT_FUNCTION(input_check_repeat) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& _verb = arg(0);
    const RValue _player_index = ArgOr(*this, 1, RValue(0));
    RValue _delay = ArgOr(*this, 2, RValue(INPUT_REPEAT_DEFAULT_DELAY));
    const RValue _predelay = ArgOr(*this, 3, RValue(INPUT_REPEAT_DEFAULT_PREDELAY));
    if (_delay <= 0) _delay = 1;

    ZSC_LINE(48);
    VerifyPlayerIndex(*this, _player_index);
    ZSC_LINE(50);
    const RValue _verb_struct = VerbStateGet(*this, _global, _player_index, _verb);

    ZSC_LINE(52);
    if (truth(on(_global, v__cleared)) || truth(on(_verb_struct, v__inactive)) || !truth(on(_verb_struct, vheld))) {
        result = false;
        return;
    }
    ZSC_LINE(56);
    const RValue _press_time = on(_verb_struct, vpress_time).get();
    const RValue _time = script(zsc_Script___input_get_time) - _press_time - _predelay;
    if (_time < RValue(0)) {
        result = false;
        return;
    }
    ZSC_LINE(61);
    const RValue _previous = script(zsc_Script___input_get_previous_time) - _press_time - _predelay;
    result = call(f_floor, Divide(_time, _delay)) > call(f_floor, Divide(_previous, _delay));
}

INPUT_SCRIPT_FILE(__input_verb_checks)
