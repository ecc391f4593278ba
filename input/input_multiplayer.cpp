// Local multiplayer joining: while the source mode is JOIN, every empty player slot up to the
// maximum is offered to the first free device that shows new input, a player leaves with the leave
// verb, players move down to fill gaps, and the game may back out of its join screen through the
// abort callback. Also the connection queries that work in every mode.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(input_player_connected);
ZSC_DECLARE_SCRIPT(input_player_connected_count);
ZSC_DECLARE_SCRIPT(input_player_swap);
ZSC_DECLARE_SCRIPT(input_source_clear);
ZSC_DECLARE_SCRIPT(input_source_detect_new);
ZSC_DECLARE_SCRIPT(input_source_mode_set);
ZSC_DECLARE_SCRIPT(input_check_pressed);
ZSC_DECLARE_SCRIPT(input_verb_consume);

namespace {

ZSC_DEFINE_FUNCTION(b_is_method, "is_method");
ZSC_DEFINE_FUNCTION(b_script_exists, "script_exists");
ZSC_DEFINE_FUNCTION(b_script_execute, "script_execute");
ZSC_DEFINE_VARIABLE(m_min_players, "min_players");
ZSC_DEFINE_VARIABLE(m_max_players, "max_players");
ZSC_DEFINE_VARIABLE(m_leave_verb, "leave_verb");
ZSC_DEFINE_VARIABLE(m_abort_callback, "abort_callback");
ZSC_DEFINE_VARIABLE(m_drop_down, "drop_down");

constexpr double kAllVerbs = -3;
constexpr int kPlayers = static_cast<int>(INPUT_MAX_PLAYERS);

bool IsUndefined(const RValue& v) {
    return v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET;
}

bool Connected(const Frame& f, int p) {
    return truth(f.script(zsc_Script_input_player_connected, p));
}

// A method, or a number naming a script that exists (never called to find out).
bool IsCallable(const Frame& f, const RValue& callback) {
    return truth(f.call(b_is_method, callback)) ||
           (truth(f.call(f_is_numeric, callback)) && truth(f.call(b_script_exists, callback)));
}

// Slots from `from` up stay empty.
int ClampedSlotCount(const RValue& value) {
    const double n = real(value);
    return n < 0 ? 0 : n > kPlayers ? kPlayers : static_cast<int>(n);
}

// Connected players move down into empty lower slots, pass after pass until none moves.
void DropDown(const Frame& f) {
    bool moved = true;
    while (moved) {
        moved = false;
        for (int p = kPlayers - 1; p >= 1; --p) {
            if (!Connected(f, p) || Connected(f, p - 1)) continue;
            f.script(zsc_Script___input_trace, ZSC_STR("Assignment: Moving player "), p, ZSC_STR(" (connected) to "),
                     p - 1, ZSC_STR(" (disconnected)"));
            f.script(zsc_Script_input_player_swap, p, p - 1);
            moved = true;
        }
    }
}

}  // namespace

// function __input_multiplayer_assignment_tick(): run by the library tick in the JOIN mode; true
// when joining was aborted this frame.
INPUT_FUNCTION(__input_multiplayer_assignment_tick) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue leaveVerb = on(_global, v__join_leave_verb).get();
    const bool hasLeaveVerb = !IsUndefined(leaveVerb);
    ZSC_LINE(4);
    if (hasLeaveVerb && !truth(call(f_variable_struct_exists, on(_global, v__basic_verb_dict).get(), leaveVerb)))
        script(zsc_Script___input_error, ZSC_STR("Multiplayer leave verb \""), leaveVerb,
               ZSC_STR("\" doesn't exist\n(You should call input_join_params_set() to set the leave verb)"));
    bool abort = false;

    ZSC_LINE(9);
    if (truth(on(_global, v__join_drop_down))) DropDown(*this);

    ZSC_LINE(12);
    const int maxPlayers = ClampedSlotCount(on(_global, v__join_player_max).get());
    for (int p = maxPlayers; p < kPlayers; ++p) script(zsc_Script_input_source_clear, p);

    // Each empty slot may take one free device; the device's press is seen by the new player's
    // verbs at once, then consumed so that it does not also act in the game.
    ZSC_LINE(16);
    for (int p = 0; p < maxPlayers; ++p) {
        if (Connected(*this, p)) continue;
        const RValue source = script(zsc_Script_input_source_detect_new);
        if (IsUndefined(source)) continue;
        const RValue player = on(_global, v__players, p).get();
        ZSC_LINE(21);
        callMember(player, v__source_add, source);
        callMember(player, v__profile_set_auto);
        callMember(player, vtick);
        ZSC_LINE(25);
        // The press is read for player 0 whichever slot joined.
        if (hasLeaveVerb && truth(script(zsc_Script_input_check_pressed, leaveVerb)) &&
            script(zsc_Script_input_player_connected_count) < on(_global, v__join_player_min).get() &&
            on(_global, v__join_player_min).get() > RValue(1) &&
            !IsUndefined(on(_global, v__join_abort_callback).get())) {
            script(zsc_Script___input_trace, ZSC_STR("Assignment: Player "), p, ZSC_STR(" aborted source assignment"));
            abort = true;
        } else {
            script(zsc_Script___input_trace, ZSC_STR("Assignment: Player "), p, ZSC_STR(" joined"));
        }
        ZSC_LINE(33);
        script(zsc_Script_input_verb_consume, kAllVerbs, p);
    }

    ZSC_LINE(37);
    if (hasLeaveVerb) {
        for (int p = 0; p < maxPlayers; ++p) {
            if (!truth(script(zsc_Script_input_check_pressed, leaveVerb, p))) continue;
            script(zsc_Script___input_trace, ZSC_STR("Assignment: Player "), p, ZSC_STR(" left"));
            script(zsc_Script_input_source_clear, p);
        }
    }

    ZSC_LINE(45);
    const RValue callback = on(_global, v__join_abort_callback).get();
    if (abort && !IsUndefined(callback)) {
        script(zsc_Script___input_trace, ZSC_STR("Assignment: Restoring source mode "),
               on(_global, v__previous_source_mode).get());
        script(zsc_Script_input_source_mode_set, on(_global, v__previous_source_mode).get());
        on(_global, v__previous_source_mode) = on(_global, v__source_mode).get();
        ZSC_LINE(51);
        if (truth(call(b_is_method, callback))) {
            callValue(callback);
        } else if (truth(call(f_is_numeric, callback)) && truth(call(b_script_exists, callback))) {
            call(b_script_execute, callback);
        } else {
            script(zsc_Script___input_error, ZSC_STR("Multiplayer abort callback set to an illegal value (typeof="),
                   call(f_typeof, callback), ZSC_STR(")"));
        }
    }
    result = abort;
}

// function input_join_params_set(_min, _max, _leave_verb, _abort_callback, _drop_down = true):
// every check passes before anything is stored.
INPUT_FUNCTION(input_join_params_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(3);
    if (argc < 4)
        script(zsc_Script___input_error, ZSC_STR("input_join_params_set() must be given at least 4 arguments"));
    const RValue minPlayers = arg(0);
    const RValue maxPlayers = arg(1);
    const RValue leaveVerb = IsUndefined(arg(2)) ? undefined() : arg(2);
    const RValue callback = IsUndefined(arg(3)) ? undefined() : arg(3);
    const RValue dropDown = ArgOr(*this, 4, RValue(true));
    ZSC_LINE(9);
    if (maxPlayers < RValue(1))
        script(zsc_Script___input_error, ZSC_STR("Invalid maximum player count provided ("), maxPlayers, ZSC_STR(")"));
    if (maxPlayers > RValue(INPUT_MAX_PLAYERS))
        script(zsc_Script___input_error, ZSC_STR("Maximum player count too large ("), maxPlayers,
               ZSC_STR(" must not be greater than "), RValue(INPUT_MAX_PLAYERS),
               ZSC_STR(")\nIncrease INPUT_MAX_PLAYERS to support more players"));
    if (minPlayers < RValue(1))
        script(zsc_Script___input_error, ZSC_STR("Invalid minimum player count provided ("), minPlayers, ZSC_STR(")"));
    if (minPlayers > maxPlayers)
        script(zsc_Script___input_error, ZSC_STR("Minimum player count larger than maximum ("), minPlayers,
               ZSC_STR(" must be less than "), maxPlayers, ZSC_STR(")"));
    ZSC_LINE(19);
    if (leaveVerb.Kind() != KIND_STRING && !IsUndefined(leaveVerb))
        script(zsc_Script___input_error, ZSC_STR("Multiplayer leave verb must be a string or <undefined>"));
    if (!IsCallable(*this, callback) && !IsUndefined(callback))
        script(zsc_Script___input_error,
               ZSC_STR("Multiplayer abort callback must be a function, a script, or <undefined>"));
    ZSC_LINE(24);
    on(_global, v__join_player_min) = minPlayers;
    on(_global, v__join_player_max) = maxPlayers;
    on(_global, v__join_leave_verb) = leaveVerb;
    on(_global, v__join_abort_callback) = callback;
    on(_global, v__join_drop_down) = dropDown;
}

// function input_join_params_get(): one struct, shared by every call, refreshed on each.
INPUT_FUNCTION(input_join_params_get) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_STATIC(v_struct, NewStruct());
    const RValue _global = statics(v_global).get();
    ZSC_LINE(33);
    const RValue params = statics(v_struct).get();
    on(params, m_min_players) = on(_global, v__join_player_min).get();
    on(params, m_max_players) = on(_global, v__join_player_max).get();
    on(params, m_leave_verb) = on(_global, v__join_leave_verb).get();
    on(params, m_abort_callback) = on(_global, v__join_abort_callback).get();
    on(params, m_drop_down) = on(_global, v__join_drop_down).get();
    result = params;
}

// function input_join_is_finished(): enough players joined, and no more than the slots open.
INPUT_FUNCTION(input_join_is_finished) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(45);
    const RValue count = script(zsc_Script_input_player_connected_count);
    result =
        count >= on(_global, v__join_player_min).get() && LessOrEqual(count, on(_global, v__join_player_max).get());
}

// function input_player_connected(_player_index = 0)
INPUT_FUNCTION(input_player_connected) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(51);
    result = on(CheckedPlayerAt(*this, statics(v_global).get(), 0), v__connected).get();
}

// function input_player_connected_count()
INPUT_FUNCTION(input_player_connected_count) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(57);
    int count = 0;
    for (int p = 0; p < kPlayers; ++p)
        if (truth(on(on(_global, v__players, p).get(), v__connected))) ++count;
    result = count;
}

// function input_players_get_status(): the library's own record, refreshed by every tick.
INPUT_FUNCTION(input_players_get_status) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(64);
    result = on(statics(v_global).get(), v__players_status).get();
}

INPUT_SCRIPT_FILE(__input_multiplayer)
