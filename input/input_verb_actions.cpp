// Scripts that act on verb states instead of reading them: consuming a verb until its next press,
// clearing the frame's momentary checks, forcing a value for the next tick, the check that keeps
// verb names unique, and the accessibility options (hold-to-toggle and the cooldown).
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(input_verb_consume);
ZSC_DECLARE_SCRIPT(input_accessibility_verb_toggle_set);
ZSC_DECLARE_SCRIPT(input_accessibility_verb_cooldown_set);

namespace {

constexpr double kAllVerbs = -3;

int Length(const Frame& f, const RValue& array) {
    return static_cast<int>(real(f.call(f_array_length, array)));
}

// Marks (state true) or unmarks a basic verb, or each verb of an array, in one option's set.
void MarkVerb(ScriptFrame& f, ScriptFunction self, const VariableRecord& set) {
    const RValue _global = f.script(zsc_Script___input_global);
    const RValue& verb = f.arg(0);
    const RValue& state = f.arg(1);
    if (truth(f.call(f_is_array, verb))) {
        const int count = Length(f, verb);
        for (int i = 0; i < count; ++i) f.script(self, At(f, verb, i), state);
        return;
    }
    VerifyBasicVerb(f, _global, verb);
    const RValue dict = f.on(_global, set).get();
    if (state.Kind() != KIND_UNDEFINED && state.Kind() != KIND_UNSET && truth(state)) {
        f.call(f_variable_struct_set, dict, verb, true);
    } else if (truth(f.call(f_variable_struct_exists, dict, verb))) {
        f.call(f_variable_struct_remove, dict, verb);
    }
}

// The switches that the library's tick and checks take as booleans are refused at the call when
// they cannot be taken so: a text or an array there would stop every later tick.
void VerifySwitch(const Frame& f, const RValue& value, const char* what) {
    if (value.Kind() == KIND_STRING || value.Kind() == KIND_ARRAY)
        f.script(zsc_Script___input_error, str(what), ZSC_STR(" must be true or false (was "), value, ZSC_STR(")"));
}

RValue VerbMarked(const ScriptFrame& f, const VariableRecord& set) {
    const RValue _global = f.script(zsc_Script___input_global);
    VerifyBasicVerb(f, _global, f.arg(0));
    return f.call(f_variable_struct_exists, f.on(_global, set).get(), f.arg(0));
}

}  // namespace

// function input_verb_consume(_verb, _player_index = 0): the verb reads as untouched until its
// next press; -3 consumes every verb of the player, chords included.
INPUT_FUNCTION(input_verb_consume) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& verb = arg(0);
    const RValue index = ArgOr(*this, 1, RValue(0));
    ZSC_LINE(3);
    VerifyPlayerIndex(*this, index);
    if (verb == RValue(kAllVerbs)) {
        const RValue player = on(_global, v__players, static_cast<int>(index)).get();
        const RValue names = call(f_variable_struct_get_names, on(player, v__verb_state_dict).get());
        const int count = Length(*this, names);
        for (int i = 0; i < count; ++i) script(zsc_Script_input_verb_consume, At(*this, names, i), index);
        return;
    }
    if (truth(call(f_is_array, verb))) {
        ZSC_LINE(12);
        const int count = Length(*this, verb);
        for (int i = 0; i < count; ++i) script(zsc_Script_input_verb_consume, At(*this, verb, i), index);
        return;
    }
    ZSC_LINE(17);
    const RValue state = VerbStateGet(*this, _global, index, verb);
    on(state, v__consumed) = true;
    on(state, vprevious_held) = true;
    on(state, v__inactive) = true;
    on(state, v__toggle_state) = false;
    ChordVerbDisturbed(*this, state);
}

// function input_clear_momentary(_state): until the next library tick the momentary checks
// answer false when asked without a buffer.
INPUT_FUNCTION(input_clear_momentary) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(26);
    VerifySwitch(*this, arg(0), "Momentary clear state");
    on(statics(v_global).get(), v__cleared) = arg(0);
}

// function input_verb_set(_verb, _value, _player_index = 0, _analogue = true): the value the
// verb starts from on the next library tick. A value that is no number is refused here: the tick
// that reads it could not compare it.
INPUT_FUNCTION(input_verb_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue index = ArgOr(*this, 2, RValue(0));
    const RValue analogue = ArgOr(*this, 3, RValue(true));
    ZSC_LINE(32);
    VerifyPlayerIndex(*this, index);
    if (!IsNumber(arg(1)) && arg(1).Kind() != KIND_BOOL)
        script(zsc_Script___input_error, ZSC_STR("Value of verb \""), arg(0), ZSC_STR("\" must be a number (was "),
               arg(1), ZSC_STR(")"));
    VerifySwitch(*this, analogue, "Analogue flag");
    callMember(on(statics(v_global).get(), v__players, static_cast<int>(index)).get(), v__verb_set, arg(0), arg(1),
               analogue);
}

// function __input_ensure_unique_verb_name(_name): refuses a name that a basic verb or a chord has.
INPUT_FUNCTION(__input_ensure_unique_verb_name) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& name = arg(0);
    ZSC_LINE(39);
    if (truth(call(f_variable_struct_exists, on(_global, v__basic_verb_dict).get(), name))) {
        script(zsc_Script___input_error, ZSC_STR("A basic verb named \""), name, ZSC_STR("\" already exists"));
    } else if (truth(call(f_variable_struct_exists, on(_global, v__chord_verb_dict).get(), name))) {
        script(zsc_Script___input_error, ZSC_STR("A chord named \""), name, ZSC_STR("\" already exists"));
    }
}

// ---- Accessibility ------------------------------------------------------------------------------

INPUT_FUNCTION(input_accessibility_verb_toggle_set) {
    ZSC_LINE(50);
    MarkVerb(*this, zsc_Script_input_accessibility_verb_toggle_set, v__toggle_momentary_dict);
}

INPUT_FUNCTION(input_accessibility_verb_toggle_get) {
    ZSC_LINE(55);
    result = VerbMarked(*this, v__toggle_momentary_dict);
}

INPUT_FUNCTION(input_accessibility_verb_cooldown_set) {
    ZSC_LINE(60);
    MarkVerb(*this, zsc_Script_input_accessibility_verb_cooldown_set, v__cooldown_dict);
}

INPUT_FUNCTION(input_accessibility_verb_cooldown_get) {
    ZSC_LINE(65);
    result = VerbMarked(*this, v__cooldown_dict);
}

// The switches are stored as given.
INPUT_FUNCTION(input_accessibility_global_toggle_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(71);
    VerifySwitch(*this, arg(0), "Hold-to-toggle state");
    on(statics(v_global).get(), v__toggle_momentary_state) = arg(0);
}

INPUT_FUNCTION(input_accessibility_global_toggle_get) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(77);
    result = on(statics(v_global).get(), v__toggle_momentary_state).get();
}

INPUT_FUNCTION(input_accessibility_global_cooldown_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(83);
    VerifySwitch(*this, arg(0), "Cooldown state");
    on(statics(v_global).get(), v__cooldown_state) = arg(0);
}

INPUT_FUNCTION(input_accessibility_global_cooldown_get) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(89);
    result = on(statics(v_global).get(), v__cooldown_state).get();
}

INPUT_SCRIPT_FILE(__input_verb_actions)
