// Chords: verbs of their own, held while several basic verbs are held together after all of them
// became held within a short window of frames. One definition per chord, one chord state per
// player and chord; the player's chord step evaluates them after its basic verbs every frame.
#include <limits>

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_VARIABLE(g___input_class_verb_state);

ZSC_DECLARE_SCRIPT(__input_ensure_unique_verb_name);
ZSC_DECLARE_SCRIPT(__input_class_chord_state);
ZSC_DECLARE_SCRIPT(__input_class_chord_definition);

INPUT_DECLARE_METHOD(__input_class_chord_state, __evaluate);
INPUT_DECLARE_METHOD(__input_class_player, __add_chord);
INPUT_DECLARE_METHOD(__input_class_player, tick_chord_verbs);

namespace {

ZSC_DEFINE_VARIABLE(m_max_time_between_presses, "__max_time_between_presses");
ZSC_DEFINE_VARIABLE(m_verb_array, "__verb_array");
ZSC_DEFINE_VARIABLE(m_definition_struct, "__definition_struct");
ZSC_DEFINE_VARIABLE(m_start_time, "__start_time");
ZSC_DEFINE_VARIABLE(m_state, "__state");
ZSC_DEFINE_VARIABLE(m_evaluate, "__evaluate");
ZSC_DEFINE_VARIABLE(m_settled, "__settled");
ZSC_DEFINE_VARIABLE(m_chords_idle, "__chords_idle");
ZSC_DEFINE_VARIABLE(m_held_change_time, "__held_change_time");

constexpr double kInfinity = std::numeric_limits<double>::infinity();

int Length(const Frame& f, const RValue& array) {
    return static_cast<int>(real(f.call(f_array_length, array)));
}

// Whether the verb's state in the dictionary is held on this frame. Consumed verbs and verbs of an
// inactive group count: the chord reads the input, not the checks.
bool Held(const Frame& f, const RValue& states, const RValue& verb) {
    return truth(f.on(VerbStateOf(f, states, verb), vheld));
}

bool AllHeld(const Frame& f, const RValue& states, const RValue& verbs) {
    const int count = Length(f, verbs);
    for (int i = 0; i < count; ++i)
        if (!Held(f, states, At(f, verbs, i))) return false;
    return true;
}

bool AnyHeld(const Frame& f, const RValue& states, const RValue& verbs) {
    const int count = Length(f, verbs);
    for (int i = 0; i < count; ++i)
        if (Held(f, states, At(f, verbs, i))) return true;
    return false;
}

// Whether two values are the same value of the same kind (what a copy of one into the other
// would leave unchanged), for the plain values a verb state's clear writes.
bool Same(const RValue& a, const RValue& b) {
    return a.Kind() == b.Kind() && a == b;
}

// A chord's verb state that is not held this frame and was not on the last, with nothing long or
// double held and its inactivity up to date: its tick would leave every member as it is.
bool ChordAtRest(const Frame& f, const RValue& state) {
    return !truth(f.on(state, vprevious_held)) && !truth(f.on(state, vlong_held)) &&
           !truth(f.on(state, vdouble_held)) && !truth(f.on(state, vraw_analogue)) &&
           truth(f.on(state, v__inactive)) ==
               (truth(f.on(state, v__group_inactive)) || truth(f.on(state, v__consumed)));
}

// Whether evaluating the chord would answer false and change nothing: no attempt and none of its
// verbs held, or over and one of them still held. `anyHeld` is false when the player is known to
// hold no basic verb on this frame.
bool EvaluationIdle(const Frame& f, const RValue& chord, const RValue& states, bool anyHeld) {
    const RValue state = f.on(chord, m_state).get();
    const bool resting = state == RValue(0);
    if (!resting && state != RValue(3)) return false;
    if (!anyHeld) return resting;
    const RValue verbs = f.on(f.on(chord, m_definition_struct).get(), m_verb_array).get();
    return AnyHeld(f, states, verbs) != resting;
}

// A mark that may not have been made yet (a player that never had a chord).
bool Marked(const RValue& mark) {
    return mark.Kind() != KIND_UNSET && truth(mark);
}

bool IsNullPointer(const RValue& v) {
    return v.Kind() == KIND_PTR && v.ptr == nullptr;
}

}  // namespace

// function __input_class_chord_definition(_name, _max_time_between_presses, _verb_array) constructor
INPUT_CONSTRUCTOR(__input_class_chord_definition) {
    ZSC_LINE(2);
    self(v__name) = arg(0);
    self(m_max_time_between_presses) = arg(1);
    self(m_verb_array) = arg(2);
}

// function __input_class_chord_state(_name, _definition_struct) constructor
INPUT_CONSTRUCTOR(__input_class_chord_state) {
    ZSC_LINE(2);
    ZSC_STATIC(m_evaluate, method(zsc_Method___input_class_chord_state___evaluate, false));
    self(v__name) = arg(0);
    self(m_definition_struct) = arg(1);
    self(m_start_time) = kInfinity;
    self(m_state) = 0;
    self(m_settled) = false;
}

// Whether the chord is held on this frame, given the player's verb states. 0: no attempt; 1: an
// attempt runs since __start_time; 2: held; 3: over, until every verb is released on one frame.
INPUT_METHOD(__input_class_chord_state, __evaluate) {
    const RValue& states = arg(0);
    const RValue definition = self(m_definition_struct).get();
    const RValue verbs = on(definition, m_verb_array).get();
    const RValue now = script(zsc_Script___input_get_time);
    const RValue state = self(m_state).get();
    ZSC_LINE(10);
    if (state == RValue(0)) {
        const int count = Length(*this, verbs);
        for (int i = 0; i < count; ++i) {
            if (Held(*this, states, At(*this, verbs, i))) {
                self(m_start_time) = now;
                self(m_state) = 1;
                result = callMember(Self(), m_evaluate, states);
                return;
            }
        }
        result = false;
    } else if (state == RValue(1)) {
        ZSC_LINE(22);
        if (now - self(m_start_time).get() > on(definition, m_max_time_between_presses).get()) {
            self(m_state) = 3;
            result = false;
        } else if (AllHeld(*this, states, verbs)) {
            self(m_state) = 2;
            result = true;
        } else {
            result = false;
        }
    } else if (state == RValue(2)) {
        ZSC_LINE(33);
        if (AllHeld(*this, states, verbs)) {
            result = true;
        } else {
            self(m_state) = 3;
            result = false;
        }
    } else if (state == RValue(3)) {
        ZSC_LINE(40);
        if (!AnyHeld(*this, states, verbs)) {
            self(m_start_time) = kInfinity;
            self(m_state) = 0;
        }
        result = false;
    } else {
        ZSC_LINE(47);
        script(zsc_Script___input_error, ZSC_STR("State \""), state, ZSC_STR("\" not recognised"));
    }
}

// The player's chord step, after its basic verbs' ticks: each chord's verb state is cleared, the
// chord evaluated against the basic verbs' states, and the verb state ticked. A chord at rest
// whose verb state's tick would change nothing is not ticked. Once such a chord's clear has also
// reached what it writes (the previous value equal to the value it zeroes), the chord state is
// marked __settled: while its evaluation stays idle and its verb state at rest, the next frames
// skip the clear, the evaluation and the tick, none of which would change anything. Any frame
// that does the work sets the mark again from what it left. When every chord is settled with an
// idle evaluation, the player is marked __chords_idle: on a frame on which none of its verbs was
// pressed or released (the verb ticks note the time of those in __held_change_time) the held
// verbs are those its chords were evaluated against, and the whole step is skipped. Consuming a
// verb or switching a group, which write members of the verb states that this depends on (the
// previous held flag, the inactivity), lift the player's mark, and a chord's own (ChordVerbDisturbed).
INPUT_METHOD(__input_class_player, tick_chord_verbs) {
    const RValue states = self(v__verb_state_dict).get();
    const RValue chords = self(v__chord_state_dict).get();
    const RValue names = on(self(v__global).get(), v__chord_verb_array).get();
    const int count = Length(*this, names);
    if (count == 0) return;
    ZSC_LINE(44);
    if (Marked(self(m_chords_idle).get())) {
        // The same held verbs as on the last frame, against which every chord was idle.
        const RValue changed = self(m_held_change_time).get();
        if (changed.Kind() == KIND_UNSET || changed != script(zsc_Script___input_get_time)) return;
    }
    // A basic verb is held on this frame only if its tick has just set the player's last input
    // time to the current time.
    const bool anyHeld = self(v__last_input_time).get() == on(self(v__global).get(), v__current_time).get();
    bool idle = true;
    for (int i = 0; i < count; ++i) {
        const RValue name = At(*this, names, i);
        const RValue chord = VerbStateOf(*this, chords, name);
        if (truth(on(chord, m_settled)) && EvaluationIdle(*this, chord, states, anyHeld)) continue;
        const RValue state = VerbStateOf(*this, states, name);
        callMember(state, v__clear);
        bool tick = true;
        bool settled = false;
        if (truth(callMember(chord, m_evaluate, states))) {
            on(state, vvalue) = 1.0;
            on(state, vraw) = 1.0;
        } else if (ChordAtRest(*this, state)) {
            tick = false;  // its tick would change nothing
            settled = Same(on(state, vprevious_value).get(), on(state, vvalue).get()) &&
                      Same(on(state, v__toggle_prev_value).get(), on(state, v__toggle_value).get());
        }
        if (settled != truth(on(chord, m_settled))) on(chord, m_settled) = settled;
        idle = idle && settled && EvaluationIdle(*this, chord, states, anyHeld);
        if (tick) callMember(state, vtick);
    }
    if (idle != truth(self(m_chords_idle))) self(m_chords_idle) = idle;
}

namespace input {

void ChordVerbDisturbed(const Frame& f, const RValue& verbState) {
    const RValue player = f.on(verbState, v__player).get();
    if (player.Kind() != KIND_OBJECT) return;
    if (f.on(verbState, vtype).get() == RValue(int64_t{1})) {
        const RValue chord = VerbStateOf(f, f.on(player, v__chord_state_dict).get(), f.on(verbState, vname).get());
        if (chord.Kind() == KIND_OBJECT) f.on(chord, m_settled) = false;
    }
    if (Marked(f.on(player, m_chords_idle).get())) f.on(player, m_chords_idle) = false;
}

}  // namespace input

// Gives the player the verb state and the chord state of a chord.
INPUT_METHOD(__input_class_player, __add_chord) {
    const RValue& name = arg(0);
    const RValue states = self(v__verb_state_dict).get();
    ZSC_LINE(2);
    if (truth(call(f_is_struct, call(f_variable_struct_get, states, name))))
        script(zsc_Script___input_error, ZSC_STR("Chord \""), name, ZSC_STR("\" has already been added to player "),
               self(v__index).get());
    ZSC_LINE(6);
    const RValue verbState = construct(global(g___input_class_verb_state).get());
    on(verbState, v__player) = Self();
    on(verbState, vname) = name;
    on(verbState, vtype) = RValue(int64_t{1});
    on(verbState, vanalogue) = false;
    call(f_variable_struct_set, states, name, verbState);
    ZSC_LINE(12);
    const RValue definition = call(f_variable_struct_get, on(self(v__global).get(), v__chord_verb_dict).get(), name);
    call(f_variable_struct_set, self(v__chord_state_dict).get(), name,
         construct(global(g___input_class_chord_state).get(), name, definition));
    self(m_chords_idle) = false;
}

// function input_chord_create(_name, _max_time_between_presses = INPUT_CHORD_DEFAULT_TIME, ...verbs)
// Everything is checked before anything is registered: the name, the window (a number) and every
// verb (a basic verb), so that no player ever evaluates a chord over a verb it has no state for.
INPUT_FUNCTION(input_chord_create) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& name = arg(0);
    RValue window = arg(1);
    if (window.Kind() == KIND_UNDEFINED || window.Kind() == KIND_UNSET || IsNullPointer(window))
        window = RValue(INPUT_CHORD_DEFAULT_TIME);
    ZSC_LINE(5);
    script(zsc_Script___input_ensure_unique_verb_name, name);
    if (!truth(call(f_is_numeric, window)))
        script(zsc_Script___input_error, ZSC_STR("Chord \""), name, ZSC_STR("\" window must be a number (was "), window,
               ZSC_STR(")"));
    ZSC_LINE(9);
    const int verbCount = argc > 2 ? argc - 2 : 0;
    const RValue verbs = call(f_array_create, verbCount, undefined());
    for (int i = 0; i < verbCount; ++i) {
        VerifyBasicVerb(*this, _global, arg(i + 2));
        call(f_array_set, verbs, i, arg(i + 2));
    }
    ZSC_LINE(15);
    const RValue definition = construct(global(g___input_class_chord_definition).get(), name, window, verbs);
    call(f_variable_struct_set, on(_global, v__all_verb_dict).get(), name, true);
    call(f_array_push, on(_global, v__all_verb_array).get(), name);
    call(f_variable_struct_set, on(_global, v__chord_verb_dict).get(), name, definition);
    call(f_array_push, on(_global, v__chord_verb_array).get(), name);
    ZSC_LINE(21);
    for (int p = 0; p < static_cast<int>(INPUT_MAX_PLAYERS); ++p)
        callMember(on(_global, v__players, p).get(), v__add_chord, name);
}

INPUT_SCRIPT_FILE(__input_chords)
