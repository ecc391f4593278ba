// Rebinding by doing: a scan waits until the player lets go of everything, then takes the next
// input of one of the player's sources as a new binding and hands it to the game's callback; a
// scan that cannot go on reports a failure code instead. The player's scan step and its ends, the
// player's activity test, the public scripts that start, abort and query a scan, and the scan's
// filter (inputs ignored, inputs allowed, sources listened to).
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

// A scan is a small state machine kept on the player in v__rebind_state: 0 is idle, 1 waits for
// release, 2 listens. The start script writes 1 with the start time and callbacks, the tick moves
// 1 to 2, and the success and failure methods put back 0 and then deliver to a callback. The tick
// has no test for 0, so it must run only while a scan is in progress. The filter fields are set
// apart from the start and outlive a scan until they are set again or cleared.
ZSC_DECLARE_VARIABLE(g___input_class_source);
ZSC_DECLARE_SCRIPT(input_binding_scan_abort);

INPUT_DECLARE_METHOD(__input_class_player, __tick_binding_scan);
INPUT_DECLARE_METHOD(__input_class_player, __binding_scan_success);
INPUT_DECLARE_METHOD(__input_class_player, __binding_scan_failure);
INPUT_DECLARE_METHOD(__input_class_player, __sources_any_input);

namespace {

ZSC_DEFINE_FUNCTION(s_is_method, "is_method");
ZSC_DEFINE_FUNCTION(s_script_exists, "script_exists");
ZSC_DEFINE_FUNCTION(s_script_execute, "script_execute");
ZSC_DEFINE_VARIABLE(m_ignore_array, "ignore_array");
ZSC_DEFINE_VARIABLE(m_allow_array, "allow_array");
ZSC_DEFINE_VARIABLE(m_source_filter, "source_filter");

// Why a scan failed, as its failure callback receives it.
constexpr int64_t kUnusableSource = -10;
constexpr int64_t kNothingPermitted = -15;
constexpr int64_t kDeviceLost = -16;
constexpr int64_t kExpired = -20;
constexpr int64_t kCancelled = -30;
constexpr double kAllPlayers = -3;

// An empty array or a 0 is not missing, which keeps "no filter given" apart from "a filter that
// permits nothing".
bool Missing(const RValue& v) { return v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET; }
int Length(const Frame& f, const RValue& array) { return static_cast<int>(real(f.call(f_array_length, array))); }

// A callback is a method, or the index of a script that exists.
bool IsCallback(const Frame& f, const RValue& callback) {
    return truth(f.call(s_is_method, callback)) ||
           (truth(f.call(f_is_numeric, callback)) && truth(f.call(s_script_exists, callback)));
}

void RefuseCallback(const Frame& f, const char* which, const RValue& callback) {
    f.script(zsc_Script___input_error, ZSC_STR("Binding scan ") + str(which) + ZSC_STR(" callback set to an illegal value (typeof="),
             f.call(f_typeof, callback), ZSC_STR(")"));
}

// Runs a stored callback with its one argument; undefined is skipped.
void Deliver(const Frame& f, const char* which, const RValue& callback, const RValue& argument) {
    // A scan started without a failure callback stores undefined, so a failure then leaves only
    // its trace line.
    if (Missing(callback)) return;
    if (truth(f.call(s_is_method, callback))) {
        f.callValue(callback, argument);
    } else if (truth(f.call(f_is_numeric, callback)) && truth(f.call(s_script_exists, callback))) {
        f.call(s_script_execute, callback, argument);
    } else {
        RefuseCallback(f, which, callback);
    }
}

// The same two-way test as input_value_is_binding, for sources. The struct test comes first, so
// the constructor checks run only on structs.
bool IsSource(const Frame& f, const RValue& global, const RValue& value) {
    if (truth(f.on(global, v__use_is_instanceof)))
        return truth(f.call(f_is_struct, value)) &&
               truth(f.call(f_is_instanceof, value, f.global(g___input_class_source).get()));
    return truth(f.call(f_is_struct, value)) && f.call(f_instanceof, value) == ZSC_STR("__input_class_source");
}

}  // namespace

// ---- The player's side -------------------------------------------------------------------------

// Whether any of the player's sources shows an input a scan could take (no filter applies).
INPUT_METHOD(__input_class_player, __sources_any_input) {
    // The player's own sources are read here even when a source filter is set, so an input held on
    // a source outside the filter still holds up the wait for release.
    const RValue sources = self(v__source_array).get();
    const RValue index = self(v__index).get();
    const int count = Length(*this, sources);
    ZSC_LINE(3);
    for (int i = 0; i < count; ++i)
        if (truth(callMember(At(*this, sources, i), v__scan_for_binding, index, true, 0, undefined()))) {
            result = true;
            return;
        }
    result = false;
}

// One step of a running scan: the checks that end it, the wait for release, then listening.
INPUT_METHOD(__input_class_player, __tick_binding_scan) {
    const RValue _global = self(v__global).get();
    const RValue index = self(v__index).get();
    const RValue filter = self(v__rebind_source_filter).get();
    // A filter replaces the player's sources instead of narrowing them, so a scan can listen to a
    // source the player does not own.
    const RValue sources = Missing(filter) ? self(v__source_array).get() : filter;
    // Ends the scan through the failure method but does not leave the tick. Each use needs its own
    // return, or a later check could deliver a second failure for the same scan.
    const auto fail = [&](int64_t code, std::initializer_list<RValue> pieces) {
        RValue line = ZSC_STR("Binding scan failed: ");
        for (const RValue& piece : pieces) line = line + text(piece);
        script(zsc_Script___input_trace, line);
        callMember(Self(), v__binding_scan_failure, code);
    };
    ZSC_LINE(10);
    // This looks at the player's own sources, not the filtered list, so touch ends the scan even
    // when the filter names other sources.
    if (truth(callMember(Self(), v__source_contains, on(_global, v__source_touch).get(), false))) {
        fail(kUnusableSource, {ZSC_STR("Player "), index, ZSC_STR(" is using INPUT_TOUCH which cannot be rebound")});
        return;
    }
    // Tested with or without a filter: a filter cannot stand in for a player who has no source.
    if (Length(*this, self(v__source_array).get()) == 0) {
        fail(kUnusableSource, {ZSC_STR("Source array for player "), index,
                               ZSC_STR(" is empty (the player has no source assigned)")});
        return;
    }
    ZSC_LINE(19);
    // The player's own array is known to be non-empty by now, so an empty list here can only be an
    // empty filter array.
    if (Length(*this, sources) == 0) {
        fail(kNothingPermitted, {ZSC_STR("Source filter array for player "), index,
                                 ZSC_STR(" is empty (no sources are permitted)")});
        return;
    }
    // A ghost is tested before the connection, so a player who is both a ghost and disconnected
    // gets -15, not -16.
    if (truth(self(v__ghost))) {
        fail(kNothingPermitted, {ZSC_STR("Player "), index, ZSC_STR(" is a ghost")});
        return;
    }
    if (!truth(self(v__connected))) {
        fail(kDeviceLost, {ZSC_STR("Player "), index, ZSC_STR(" disconnected")});
        return;
    }
    ZSC_LINE(31);
    // The start time is not renewed when listening begins, so the time spent waiting for release
    // counts towards the timeout as well.
    const RValue elapsed = on(_global, v__current_time).get() - self(v__rebind_start_time).get();
    const RValue timeout = RValue(INPUT_BINDING_SCAN_TIMEOUT);
    // Only a strictly greater time expires. With a timeout of 5000, say, and a start at 1000, the
    // scan still runs at 6000 and fails at 6001.
    if (RValue_Compare(&elapsed, &timeout, g_MathEpsilon, true) == 1) {
        fail(kExpired, {ZSC_STR("Timed out")});
        return;
    }

    ZSC_LINE(37);
    if (self(v__rebind_state).get() == RValue(1)) {
        // Without this wait, the press that opened the scan could itself be taken as the new
        // binding.
        if (!truth(callMember(Self(), v__sources_any_input))) {
            script(zsc_Script___input_trace, ZSC_STR("Now scanning for a new binding from player "), index);
            self(v__rebind_state) = 2;
        }
        // Returns even on the step that switches to 2, so listening begins on the next tick at the
        // earliest.
        return;
    }

    // Listening: the last source in the list that delivers wins.
    ZSC_LINE(46);
    RValue found = undefined();
    const RValue ignore = self(v__rebind_ignore_struct).get();
    const RValue allow = self(v__rebind_allow_struct).get();
    const int count = Length(*this, sources);
    for (int i = 0; i < count; ++i) {
        const RValue source = At(*this, sources, i);
        // input_binding_scan_params_set stores the elements of a filter array unchecked, so a
        // wrong value first shows up here, reported with its position.
        if (!IsSource(*this, _global, source))
            script(zsc_Script___input_error, ZSC_STR("Value in filter array is not a source (index "), RValue(int64_t{i}),
                   ZSC_STR(", "), source, ZSC_STR(")"));
        const RValue binding = callMember(source, v__scan_for_binding, index, false, ignore, allow);
        // A source with nothing to give leaves an earlier find in place: a binding followed by
        // undefined keeps the binding, while two bindings keep the second.
        if (!Missing(binding)) found = binding;
    }
    ZSC_LINE(58);
    // When nothing was found, undefined fails this test, the state stays 2 and the next tick
    // listens again.
    if (truth(script(zsc_Script_input_value_is_binding, found))) callMember(Self(), v__binding_scan_success, found);
}

// The scan ends before the callback runs, so the callback may start the next one.
INPUT_METHOD(__input_class_player, __binding_scan_success) {
    const RValue& binding = arg(0);
    ZSC_LINE(63);
    script(zsc_Script___input_trace, ZSC_STR("Binding found for player "), self(v__index).get(), ZSC_STR(": \""), binding,
           ZSC_STR("\""));
    self(v__rebind_state) = 0;
    // The callback fields are not emptied afterwards; they stay on the player until the next start
    // overwrites them.
    Deliver(*this, "success", self(v__rebind_success_callback).get(), binding);
}

// Both the tick's checks and input_binding_scan_abort end here, and the callback receives the code
// unchanged, for example -30 after an abort.
INPUT_METHOD(__input_class_player, __binding_scan_failure) {
    const RValue code = arg(0);
    ZSC_LINE(70);
    script(zsc_Script___input_trace, ZSC_STR("Binding scan for player "), self(v__index).get(), ZSC_STR(" failed (error="),
           code, ZSC_STR(")"));
    // Clearing this after the callback would wipe out the 1 written by a new scan started inside
    // it. An abort called from the callback finds 0 and does nothing.
    self(v__rebind_state) = 0;
    Deliver(*this, "failure", self(v__rebind_failure_callback).get(), code);
}

// ---- Public scripts ----------------------------------------------------------------------------

// function input_binding_scan_start(_success_callback, _failure_callback = undefined, _player_index = 0)
INPUT_FUNCTION(input_binding_scan_start) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& success = arg(0);
    const RValue failure = ArgOr(*this, 1, undefined());
    const RValue index = ArgOr(*this, 2, RValue(0));
    ZSC_LINE(5);
    // Tested ahead of VerifyPlayerIndex, so a non-numeric third argument is reported as a usage
    // error.
    if (!truth(call(f_is_numeric, index)))
        script(zsc_Script___input_error,
               ZSC_STR("Usage of input_binding_scan_start() has changed. Please refer to documentation for details"));
    VerifyPlayerIndex(*this, index);
    ZSC_LINE(10);
    // The success callback is required: undefined is neither a method nor a number and is refused,
    // while the failure callback may be left out.
    if (!IsCallback(*this, success)) RefuseCallback(*this, "success", success);
    if (!Missing(failure) && !IsCallback(*this, failure)) RefuseCallback(*this, "failure", failure);
    ZSC_LINE(13);
    const RValue player = on(_global, v__players, static_cast<int>(real(index))).get();
    // A running scan is not checked for. Starting again sends it back to the wait for release with
    // a new start time and new callbacks, and the old failure callback is not told.
    on(player, v__rebind_state) = 1;
    // Taken from the same library clock that the tick subtracts it from; another clock would make
    // the elapsed time meaningless.
    on(player, v__rebind_start_time) = on(_global, v__current_time).get();
    on(player, v__rebind_success_callback) = success;
    on(player, v__rebind_failure_callback) = failure;
    script(zsc_Script___input_trace, ZSC_STR("Binding scan started for player "), index);
}

// function input_binding_scan_abort(_player_index = 0): -3 aborts every player's scan.
INPUT_FUNCTION(input_binding_scan_abort) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue index = ArgOr(*this, 0, RValue(0));
    ZSC_LINE(24);
    // Handled before CheckedPlayerAt, because -3 stands for all players and is not the index of
    // one.
    if (index == RValue(kAllPlayers)) {
        ForEachPlayer(*this, zsc_Script_input_binding_scan_abort);
        return;
    }
    const RValue player = CheckedPlayerAt(*this, statics(v_global).get(), 0);
    ZSC_LINE(30);
    // States 1 and 2 both count as running. An idle player is left alone, so its old failure
    // callback is not called again with -30.
    if (on(player, v__rebind_state).get() > RValue(0)) callMember(player, v__binding_scan_failure, kCancelled);
}

// function input_binding_scan_in_progress(_player_index = 0)
INPUT_FUNCTION(input_binding_scan_in_progress) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(35);
    const RValue player = CheckedPlayerAt(*this, statics(v_global).get(), 0);
    // True during the wait for release as well as while listening. Inside a callback it is false,
    // unless that callback has already started another scan.
    result = on(player, v__rebind_state).get() > RValue(0);
}

// function input_binding_scan_params_set(_ignore_array = undefined, _allow_array = undefined,
// _source_filter = undefined, _player_index = 0): every call writes all three parts.
INPUT_FUNCTION(input_binding_scan_params_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    RValue filter = ArgOr(*this, 2, undefined());
    const RValue index = ArgOr(*this, 3, RValue(0));
    ZSC_LINE(44);
    VerifyPlayerIndex(*this, index);
    // This has to precede the wrapping below, which would turn a number into a one-element array
    // that passes for a filter.
    if (truth(call(f_is_numeric, filter)))
        script(zsc_Script___input_error,
               ZSC_STR("Usage of input_binding_scan_params_set() has changed. Please refer to documentation for details"));
    ZSC_LINE(49);
    // Both lists are kept as structs; input_binding_scan_params_get reads their member names to
    // give arrays back.
    const RValue allow = ScanFilterStruct(*this, ArgOr(*this, 1, undefined()));
    const RValue ignore = ScanFilterStruct(*this, ArgOr(*this, 0, undefined()));
    const RValue player = on(_global, v__players, static_cast<int>(real(index))).get();
    // A single source S becomes [S], so the tick can always count and loop. Undefined stays as it
    // is and means the player's own sources, while an empty array is kept and makes the scan fail
    // with -15.
    if (!Missing(filter) && !truth(call(f_is_array, filter))) filter = NewArray({filter});
    ZSC_LINE(54);
    // The tick reads these fields afresh on each step, so a change made during a scan takes effect
    // on the next one.
    on(player, v__rebind_ignore_struct) = ignore;
    on(player, v__rebind_allow_struct) = allow;
    on(player, v__rebind_source_filter) = filter;
}

// function input_binding_scan_params_get(_player_index = 0): {ignore_array, allow_array, source_filter}
INPUT_FUNCTION(input_binding_scan_params_get) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(61);
    const RValue player = CheckedPlayerAt(*this, statics(v_global).get(), 0);
    // The arrays are rebuilt from member names, so entries come back as strings, without
    // duplicates and not necessarily in the order given. A part with no struct gives undefined.
    const auto names = [&](const RValue& set) {
        return truth(call(f_is_struct, set)) ? call(f_variable_struct_get_names, set) : undefined();
    };
    result = NewStruct({{m_ignore_array, names(on(player, v__rebind_ignore_struct).get())},
                        {m_allow_array, names(on(player, v__rebind_allow_struct).get())},
                        {m_source_filter, on(player, v__rebind_source_filter).get()}});
}

// function input_binding_scan_params_clear(_player_index = 0)
INPUT_FUNCTION(input_binding_scan_params_clear) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(71);
    const RValue player = CheckedPlayerAt(*this, statics(v_global).get(), 0);
    // Only the filter is reset. The state, start time and callbacks are untouched, so a running
    // scan goes on, now over the player's own sources.
    on(player, v__rebind_ignore_struct) = undefined();
    on(player, v__rebind_allow_struct) = undefined();
    on(player, v__rebind_source_filter) = undefined();
}

INPUT_SCRIPT_FILE(__input_binding_scan)
