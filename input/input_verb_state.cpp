// The state of one verb of one player: what its bindings delivered on this tick and everything
// the checks derive from it (held, pressed and released with their times, long and double
// presses, quick presses of analogue inputs, hold-to-toggle and the cooldown, inactivity).
// The player empties it with __clear at the start of its tick, writes the values, then calls tick.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

INPUT_DECLARE_METHOD(__input_class_verb_state, __clear);
INPUT_DECLARE_METHOD(__input_class_verb_state, tick);

namespace {

ZSC_DEFINE_VARIABLE(m_held_change_time, "__held_change_time");

constexpr double kToggleThreshold = 0.1;
constexpr double kGamespeedFps = 0;  // game_get_speed's mode for frames per second

// A new history of the last four analogue raw values.
RValue EmptyHistory(const Frame& f) { return f.call(f_array_create, 4, 0); }

}  // namespace

// function __input_class_verb_state() constructor
INPUT_CONSTRUCTOR(__input_class_verb_state) {
    ZSC_LINE(2);
    ZSC_STATIC(v__global, script(zsc_Script___input_global));
    ZSC_STATIC(v__clear, method(zsc_Method___input_class_verb_state___clear, false));
    ZSC_STATIC(vtick, method(zsc_Method___input_class_verb_state_tick, false));
    ZSC_LINE(8);
    self(vname) = undefined();
    self(vtype) = undefined();
    self(v__player) = undefined();
    self(v__inactive) = false;
    self(v__group_inactive) = false;
    self(v__consumed) = false;
    self(vprevious_value) = 0;
    self(vprevious_raw_analogue) = false;
    self(vvalue) = 0;
    self(vraw) = 0;
    self(vanalogue) = false;
    self(vraw_analogue) = false;
    self(vmin_threshold) = 0;
    self(vmax_threshold) = 1;
    self(vforce_value) = undefined();
    self(vforce_analogue) = undefined();
    self(vprevious_held) = false;
    self(vpress) = false;
    self(vheld) = false;
    self(vrelease) = false;
    self(vpress_time) = -1;
    self(vheld_time) = -1;
    self(vrelease_time) = -1;
    self(vdouble_press) = false;
    self(vdouble_held) = false;
    self(vdouble_release) = false;
    self(vdouble_press_time) = -1;
    self(vdouble_held_time) = -1;
    self(vdouble_release_time) = -1;
    self(vlong_press) = false;
    self(vlong_held) = false;
    self(vlong_release) = false;
    self(vlong_press_time) = -1;
    self(vlong_held_time) = -1;
    self(vlong_release_time) = -1;
    self(v__quick_press) = false;
    self(v__quick_press_time) = -1;
    self(v__toggle_prev_value) = 0;
    self(v__toggle_value) = 0;
    self(v__toggle_state) = false;
    self(v__raw_history_array) = EmptyHistory(*this);
    self(v__virtual_value) = undefined();
    self(v__virtual_raw_value) = undefined();
    self(v__virtual_analogue) = undefined();
}

// Empties what one tick delivers; the held members, the times and the inactivity stay.
INPUT_METHOD(__input_class_verb_state, __clear) {
    ZSC_LINE(60);
    self(vprevious_value) = self(vvalue).get();
    self(vprevious_raw_analogue) = self(vraw_analogue).get();
    self(vvalue) = 0;
    self(vraw) = 0;
    ZSC_LINE(65);
    self(vpress) = false;
    self(vheld) = false;
    self(vrelease) = false;
    self(vdouble_press) = false;
    self(vdouble_release) = false;
    self(vlong_press) = false;
    self(vlong_release) = false;
    self(v__quick_press) = false;
    ZSC_LINE(74);
    self(v__toggle_prev_value) = self(v__toggle_value).get();
    self(v__toggle_value) = 0;
    result = undefined();
}

// Derives this tick's state from the value the player wrote. A time of -1 means that the event
// has not happened yet: no double press and no cooldown is measured from it.
INPUT_METHOD(__input_class_verb_state, tick) {
    const RValue _global = self(v__global).get();
    ZSC_LINE(82);
    const RValue _time = script(zsc_Script___input_get_time);
    bool _reset_history = false;
    const bool _basic = self(vtype) == RValue(int64_t{0});
    const RValue _name = self(vname).get();

    // 1. Hold-to-toggle: a push flips the state, which then stands for the value.
    ZSC_LINE(88);
    self(v__toggle_value) = self(vvalue).get();
    if (truth(on(_global, v__toggle_momentary_state)) && _basic &&
        truth(call(f_variable_struct_exists, on(_global, v__toggle_momentary_dict).get(), _name))) {
        ZSC_LINE(91);
        if (self(v__toggle_prev_value) < RValue(kToggleThreshold) &&
            self(v__toggle_value) > RValue(kToggleThreshold)) {
            self(v__toggle_state) = !truth(self(v__toggle_state));
        }
        self(vvalue) = self(v__toggle_state).get();
        self(vraw) = self(v__toggle_state).get();
    }

    // 2. Cooldown: silent for half a second after a release.
    ZSC_LINE(100);
    if (truth(on(_global, v__cooldown_state)) && _basic &&
        truth(call(f_variable_struct_exists, on(_global, v__cooldown_dict).get(), _name))) {
        const RValue _release_time = self(vrelease_time).get();
        const RValue _until = _release_time + RValue(0.5) * call(f_game_get_speed, kGamespeedFps);
        ZSC_LINE(104);
        if (_release_time >= RValue(0) && _time < _until) {
            self(vvalue) = 0;
            self(vraw) = 0;
        }
    }

    // 3. Held.
    ZSC_LINE(111);
    if (self(vvalue) > RValue(0)) {
        on(self(v__player).get(), v__last_input_time) = on(_global, v__current_time).get();
        self(vheld) = true;
        self(vheld_time) = _time;
    }

    // 4. Press and release. The player notes the time of the change (its chord step relies on
    //    the held verbs being those of the last frame when the time is older).
    ZSC_LINE(118);
    if (self(vprevious_held) != self(vheld).get()) {
        on(self(v__player).get(), m_held_change_time) = _time;
        if (truth(self(vheld))) {
            self(v__consumed) = false;
            const RValue _press_time = self(vpress_time).get();
            ZSC_LINE(123);
            if (_press_time >= RValue(0) && _time - _press_time < RValue(INPUT_DOUBLE_DELAY)) {
                self(vdouble_press) = true;
                self(vdouble_held) = true;
                self(vdouble_press_time) = _time;
                self(vdouble_held_time) = _time;
            }
            self(vpress) = true;
            self(vpress_time) = _time;
        } else {
            ZSC_LINE(133);
            self(vrelease) = true;
            self(vrelease_time) = _time;
            if (truth(self(vdouble_held))) {
                self(vdouble_held) = false;
                self(vdouble_release) = true;
                self(vdouble_release_time) = _time;
            }
        }
    }

    // 5. Long hold.
    ZSC_LINE(144);
    if (truth(self(vheld))) {
        if (_time - self(vpress_time).get() > RValue(INPUT_LONG_DELAY)) {
            if (!truth(self(vlong_held))) {
                self(vlong_press) = true;
                self(vlong_press_time) = _time;
            }
            self(vlong_held) = true;
            self(vlong_held_time) = _time;
        }
    } else {
        ZSC_LINE(155);
        if (truth(self(vlong_held))) {
            self(vlong_release) = true;
            self(vlong_release_time) = _time;
        }
        self(vlong_held) = false;
    }

    // 6. and 7.
    ZSC_LINE(163);
    self(vprevious_held) = self(vheld).get();
    if (truth(self(vdouble_held))) self(vdouble_held_time) = _time;
    if (truth(self(vlong_held))) self(vlong_held_time) = _time;

    // 8. Inactivity.
    ZSC_LINE(168);
    const bool _new_inactive = truth(self(v__group_inactive)) || truth(self(v__consumed));

    // 9. Quick presses: an analogue input that rose from at or below its lower threshold to its
    //    upper threshold within the last few analogue ticks.
    ZSC_LINE(172);
    if (_new_inactive && !truth(self(v__inactive))) {
        _reset_history = true;
    } else if (truth(self(vraw_analogue))) {
        const RValue _history = self(v__raw_history_array).get();
        call(f_array_insert, _history, 0, self(vraw).get());
        call(f_array_resize, _history, 4);
        ZSC_LINE(179);
        const RValue _max = self(vmax_threshold).get();
        if (self(vprevious_value) < _max && self(vvalue) >= _max) {
            for (int i = 1; i <= static_cast<int>(INPUT_QUICK_BUFFER); ++i) {
                ZSC_LINE(182);
                const RValue _past = self(v__raw_history_array, i).get();
                const RValue _min = self(vmin_threshold).get();
                const int32_t c = RValue_Compare(&_past, &_min, g_MathEpsilon, true);
                if (c <= 0 && c != -2) {
                    self(v__quick_press) = true;
                    self(v__quick_press_time) = _time;
                    break;
                }
            }
        }
    } else if (self(vraw_analogue) != self(vprevious_raw_analogue).get()) {
        _reset_history = true;
    }

    // 10. and 11.
    ZSC_LINE(196);
    self(v__inactive) = _new_inactive;
    if (_reset_history) self(v__raw_history_array) = EmptyHistory(*this);
    result = undefined();
}

INPUT_SCRIPT_FILE(__input_verb_state)
