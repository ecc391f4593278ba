// Checks that look past the current tick's held flag: which verb was pressed last, quick presses of
// analogue inputs, long and double presses, how long a verb has been held, and a verb's value and
// whether it is analogue. They only read verb states.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(input_check);
ZSC_DECLARE_SCRIPT(input_check_quick_pressed);
ZSC_DECLARE_SCRIPT(input_check_long);
ZSC_DECLARE_SCRIPT(input_check_long_pressed);
ZSC_DECLARE_SCRIPT(input_check_long_released);
ZSC_DECLARE_SCRIPT(input_check_double);
ZSC_DECLARE_SCRIPT(input_check_double_pressed);
ZSC_DECLARE_SCRIPT(input_check_double_released);
ZSC_DECLARE_SCRIPT(input_value);
ZSC_DECLARE_SCRIPT(input_is_analogue);

namespace {

int Length(const Frame& f, const RValue& array) {
    return static_cast<int>(real(f.call(f_array_length, array)));
}

// A boolean check of one state flag: an array is walked (the first true element wins), -3 is an
// ordinary verb; an inactive verb answers false; a buffer above 0 reads the flag's time. Flags
// of a moment (`momentary`) read false while the frame's momentary input is cleared.
// (BasicCheck in input_verb_checks.cpp stays apart: there -3 means every basic verb and the flag
// is answered as stored, not as a boolean.)
void FlagCheck(ScriptFrame& f, ScriptFunction self, const RValue& _global, const VariableRecord& flag,
               const VariableRecord& time, bool momentary) {
    const RValue& verb = f.arg(0);
    const RValue index = ArgOr(f, 1, RValue(0));
    const RValue buffer = ArgOr(f, 2, RValue(0));
    f.line(4);
    VerifyPlayerIndex(f, index);
    if (truth(f.call(f_is_array, verb))) {
        const int count = Length(f, verb);
        for (int i = 0; i < count; ++i) {
            if (truth(f.script(self, At(f, verb, i), index, buffer))) {
                f.result = true;
                return;
            }
        }
        f.result = false;
        return;
    }
    f.line(15);
    const RValue state = VerbStateGet(f, _global, index, verb);
    if (truth(f.on(state, v__inactive))) {
        f.result = false;
        return;
    }
    if (buffer <= 0) {
        f.result = momentary && truth(f.on(_global, v__cleared)) ? RValue(false) : RValue(truth(f.on(state, flag)));
        return;
    }
    f.line(24);
    f.result = BufferedTimeCheck(f, f.on(state, time).get(), buffer);
}

}  // namespace

// function input_check_press_most_recent(_verbs = -3, _player_index = 0): of the verbs held now,
// the one pressed last; ties go to the earlier element. Anything but an array means every basic
// verb. A name without a verb state fails when its press time is read.
INPUT_FUNCTION(input_check_press_most_recent) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue index = ArgOr(*this, 1, RValue(0));
    ZSC_LINE(3);
    VerifyPlayerIndex(*this, index);
    const RValue states = on(on(_global, v__players, static_cast<int>(index)).get(), v__verb_state_dict).get();
    const RValue verbs = truth(call(f_is_array, arg(0))) ? arg(0) : on(_global, v__basic_verb_array).get();
    RValue bestTime = RValue(-1);
    RValue best = undefined();
    const int count = Length(*this, verbs);
    for (int i = 0; i < count; ++i) {
        ZSC_LINE(10);
        const RValue verb = At(*this, verbs, i);
        const RValue pressTime = on(VerbStateOf(*this, states, verb), vpress_time).get();
        if (pressTime > bestTime && truth(script(zsc_Script_input_check, verb, index))) {
            best = verb;
            bestTime = pressTime;
        }
    }
    result = best;
}

INPUT_FUNCTION(input_check_quick_pressed) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    FlagCheck(*this, zsc_Script_input_check_quick_pressed, statics(v_global).get(), v__quick_press, v__quick_press_time,
              true);
}

INPUT_FUNCTION(input_check_long) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    FlagCheck(*this, zsc_Script_input_check_long, statics(v_global).get(), vlong_held, vlong_held_time, false);
}

INPUT_FUNCTION(input_check_long_pressed) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    FlagCheck(*this, zsc_Script_input_check_long_pressed, statics(v_global).get(), vlong_press, vlong_press_time, true);
}

INPUT_FUNCTION(input_check_long_released) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    FlagCheck(*this, zsc_Script_input_check_long_released, statics(v_global).get(), vlong_release, vlong_release_time,
              false);
}

INPUT_FUNCTION(input_check_double) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    FlagCheck(*this, zsc_Script_input_check_double, statics(v_global).get(), vdouble_held, vdouble_held_time, false);
}

INPUT_FUNCTION(input_check_double_pressed) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    FlagCheck(*this, zsc_Script_input_check_double_pressed, statics(v_global).get(), vdouble_press, vdouble_press_time,
              true);
}

INPUT_FUNCTION(input_check_double_released) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    FlagCheck(*this, zsc_Script_input_check_double_released, statics(v_global).get(), vdouble_release,
              vdouble_release_time, true);
}

// function input_held_time(_verb, _player_index = 0): ticks since the press while held, else -1.
INPUT_FUNCTION(input_held_time) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue index = ArgOr(*this, 1, RValue(0));
    ZSC_LINE(40);
    VerifyPlayerIndex(*this, index);
    const RValue state = VerbStateGet(*this, statics(v_global).get(), index, arg(0));
    if (!truth(on(state, v__inactive)) && truth(on(state, vheld))) {
        result = script(zsc_Script___input_get_time) - on(state, vpress_time).get();
    } else {
        result = -1;
    }
}

// function input_held_time_released(_verb, _player_index = 0): on the tick of a release, how long
// the verb was held (its last held tick minus its press); else -1.
INPUT_FUNCTION(input_held_time_released) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue index = ArgOr(*this, 1, RValue(0));
    ZSC_LINE(52);
    VerifyPlayerIndex(*this, index);
    const RValue state = VerbStateGet(*this, _global, index, arg(0));
    if (!truth(on(state, v__inactive)) && !truth(on(_global, v__cleared)) && truth(on(state, vrelease))) {
        const RValue held = on(_global, v__frame).get() - RValue(1) - on(state, vpress_time).get();
        result = held > RValue(0) ? held : RValue(0);
    } else {
        result = -1;
    }
}

// function input_value(_verb, _player_index = 0): the verb's value; an array sums its elements'.
// An inactive verb gives false.
INPUT_FUNCTION(input_value) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue& verb = arg(0);
    const RValue index = ArgOr(*this, 1, RValue(0));
    ZSC_LINE(65);
    VerifyPlayerIndex(*this, index);
    if (truth(call(f_is_array, verb))) {
        double sum = 0;
        const int count = Length(*this, verb);
        for (int i = 0; i < count; ++i) sum += real(script(zsc_Script_input_value, At(*this, verb, i), index));
        result = sum;
        return;
    }
    ZSC_LINE(73);
    const RValue state = VerbStateGet(*this, statics(v_global).get(), index, verb);
    result = truth(on(state, v__inactive)) ? RValue(false) : on(state, vvalue).get();
}

// function input_is_analogue(_verb, _player_index = 0): whether the verb's value came from an
// analogue input, inactive or not.
INPUT_FUNCTION(input_is_analogue) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue& verb = arg(0);
    const RValue index = ArgOr(*this, 1, RValue(0));
    ZSC_LINE(81);
    VerifyPlayerIndex(*this, index);
    if (truth(call(f_is_array, verb))) {
        const int count = Length(*this, verb);
        for (int i = 0; i < count; ++i) {
            if (truth(script(zsc_Script_input_is_analogue, At(*this, verb, i), index))) {
                result = true;
                return;
            }
        }
        result = false;
        return;
    }
    ZSC_LINE(93);
    result = on(VerbStateGet(*this, statics(v_global).get(), index, verb), vanalogue).get();
}

INPUT_SCRIPT_FILE(__input_verb_timing)
