// Questions about one player and the settings that live outside its sources: which gamepad it uses
// and of what type, the gamepad type its icons are drawn for, exchanging two players between
// their slots, and ghost players (present without any device).
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(input_player_get_gamepad);
ZSC_DECLARE_SCRIPT(input_gamepad_get_type);
ZSC_DECLARE_SCRIPT(input_value_is_binding);
ZSC_DECLARE_SCRIPT(input_source_clear);

namespace {

// The gamepad types a player's icons may be forced to ("unknown" is no choice).
constexpr const char* kOverrideTypes[] = {
    "xbox one", "xbox 360", "ps5", "ps4", "psx", "switch", "switch joycon left", "switch joycon right", "gamecube"};

bool IsUndefined(const RValue& v) {
    return v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET;
}

RValue Player(const Frame& f, const RValue& global, const RValue& index) {
    return f.on(global, v__players, static_cast<int>(real(index))).get();
}

// The gamepad a binding is tied to (undefined when none); anything but a binding is refused.
RValue BindingGamepad(const Frame& f, const RValue& binding) {
    if (!truth(f.script(zsc_Script_input_value_is_binding, binding)))
        f.script(zsc_Script___input_error, ZSC_STR("Parameter is not a binding (typeof="), f.call(f_typeof, binding),
                 ZSC_STR(")"));
    return f.callMember(binding, v__gamepad_get);
}

// The two indexes of a swap are checked as player indexes, each named in its messages.
void VerifySwapIndex(const Frame& f, const RValue& index, const char* invalid, const char* tooLarge) {
    VerifyBelow(f, index, RValue(INPUT_MAX_PLAYERS), invalid, tooLarge,
                ")\nIncrease INPUT_MAX_PLAYERS to support more players");
}

}  // namespace

// function input_player_get_gamepad(_player_index = 0, _binding = undefined): the binding's own
// gamepad (outside the multidevice mode), else the player's first connected gamepad, else -1.
INPUT_FUNCTION(input_player_get_gamepad) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue index = ArgOr(*this, 0, RValue(0));
    RValue binding = ArgOr(*this, 1, undefined());
    ZSC_LINE(3);
    VerifyPlayerIndex(*this, index);
    if (on(_global, v__source_mode).get() == RValue(INPUT_SOURCE_MODE::MULTIDEVICE)) binding = undefined();
    if (!IsUndefined(binding)) {
        ZSC_LINE(7);
        const RValue gamepad = BindingGamepad(*this, binding);
        if (!IsUndefined(gamepad)) {
            result = gamepad;
            return;
        }
    }
    ZSC_LINE(11);
    result = callMember(Player(*this, _global, index), v__source_get_gamepad);
}

// function input_player_get_gamepad_type(_player_index = 0, _binding = undefined): the binding's
// gamepad decides only in the multidevice mode. The icon override plays no part here.
INPUT_FUNCTION(input_player_get_gamepad_type) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue index = ArgOr(*this, 0, RValue(0));
    RValue binding = ArgOr(*this, 1, undefined());
    ZSC_LINE(17);
    VerifyPlayerIndex(*this, index);
    if (on(_global, v__source_mode).get() != RValue(INPUT_SOURCE_MODE::MULTIDEVICE)) binding = undefined();
    if (!IsUndefined(binding)) {
        ZSC_LINE(21);
        const RValue gamepad = BindingGamepad(*this, binding);
        if (!IsUndefined(gamepad)) {
            result = script(zsc_Script_input_gamepad_get_type, gamepad);
            return;
        }
    }
    ZSC_LINE(25);
    result = script(zsc_Script_input_gamepad_get_type, script(zsc_Script_input_player_get_gamepad, index));
}

// function input_player_gamepad_type_override_set(_type, _player_index = 0): undefined clears it.
INPUT_FUNCTION(input_player_gamepad_type_override_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue type = IsUndefined(arg(0)) ? undefined() : arg(0);
    const RValue index = ArgOr(*this, 1, RValue(0));
    ZSC_LINE(31);
    VerifyPlayerIndex(*this, index);
    if (!IsUndefined(type)) {
        bool known = false;
        if (type.Kind() == KIND_STRING)
            for (const char* name : kOverrideTypes) known = known || type == str(name);
        if (!known) script(zsc_Script___input_error, ZSC_STR("Gamepad type \""), type, ZSC_STR("\" not supported"));
    }
    ZSC_LINE(38);
    on(Player(*this, statics(v_global).get(), index), v__gamepad_type_override) = type;
}

// function input_player_gamepad_type_override_get(_player_index = 0)
INPUT_FUNCTION(input_player_gamepad_type_override_get) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(43);
    result = on(CheckedPlayerAt(*this, statics(v_global).get(), 0), v__gamepad_type_override).get();
}

// function input_player_swap(_player_index_a, _player_index_b): the two player structs change
// slots and take everything they own with them; what works by slot number follows the slot.
INPUT_FUNCTION(input_player_swap) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue a = IsUndefined(arg(0)) ? undefined() : arg(0);
    const RValue b = IsUndefined(arg(1)) ? undefined() : arg(1);
    ZSC_LINE(49);
    VerifySwapIndex(*this, a, "Invalid player index A provided (", "Player index A too large (");
    VerifySwapIndex(*this, b, "Invalid player index B provided (", "Player index B too large (");
    // Both slots are read before anything changes: a slot that is no number stops the call here.
    const RValue players = on(statics(v_global).get(), v__players).get();
    const RValue playerA = call(f_array_get, players, a);
    const RValue playerB = call(f_array_get, players, b);
    ZSC_LINE(55);
    on(playerA, v__index) = b;
    on(playerB, v__index) = a;
    call(f_array_set, players, a, playerB);
    call(f_array_set, players, b, playerA);
}

// function input_player_ghost_set(_state, _player_index = 0): a ghost gives up its sources once,
// when it becomes one; ending ghost state gives nothing back.
INPUT_FUNCTION(input_player_ghost_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue state = IsUndefined(arg(0)) ? undefined() : arg(0);
    const RValue index = ArgOr(*this, 1, RValue(0));
    ZSC_LINE(63);
    const RValue player = VerifiedPlayer(*this, statics(v_global).get(), index);
    if (on(player, v__ghost).get() != state) {
        on(player, v__ghost) = state;
        ZSC_LINE(68);
        if (truth(state)) script(zsc_Script_input_source_clear, index);
    }
}

// function input_player_ghost_get(_player_index = 0): the value last stored, unconverted.
INPUT_FUNCTION(input_player_ghost_get) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(75);
    result = on(CheckedPlayerAt(*this, statics(v_global).get(), 0), v__ghost).get();
}

INPUT_SCRIPT_FILE(__input_player_queries)
