// Vibration: the four kinds of vibration event (a constant rumble, a sine pulse, a rumble that
// follows an animation curve, and an attack-decay-sustain-release envelope) and the public
// functions that start them on a player, stop them, and set and read the player's vibration
// strength and pause. An event asks for a left and a right motor strength on every library tick
// while it lives; the player's vibration step (input_player_haptics.cpp) sums what its events ask
// for and hands the sums to its gamepad.
#include <cmath>
#include <limits>

#include "input/input_class.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;

namespace {

ZSC_DEFINE_FUNCTION(h_clamp, "clamp");
ZSC_DEFINE_FUNCTION(h_max, "max");
ZSC_DEFINE_FUNCTION(h_dsin, "dsin");
ZSC_DEFINE_FUNCTION(h_array_length, "array_length");
ZSC_DEFINE_FUNCTION(h_array_resize, "array_resize");
ZSC_DEFINE_FUNCTION(h_animcurve_exists, "animcurve_exists");
ZSC_DEFINE_FUNCTION(h_animcurve_get, "animcurve_get");
ZSC_DEFINE_FUNCTION(h_animcurve_get_channel, "animcurve_get_channel");
ZSC_DEFINE_FUNCTION(h_animcurve_channel_evaluate, "animcurve_channel_evaluate");

ZSC_DEFINE_VARIABLE(h__time, "__time");
ZSC_DEFINE_VARIABLE(h__duration, "__duration");
ZSC_DEFINE_VARIABLE(h__strength_left, "__strength_left");
ZSC_DEFINE_VARIABLE(h__strength_right, "__strength_right");
ZSC_DEFINE_VARIABLE(h__repeats, "__repeats");
ZSC_DEFINE_VARIABLE(h__curve, "__curve");
ZSC_DEFINE_VARIABLE(h__sustain_level, "__sustain_level");
ZSC_DEFINE_VARIABLE(h__pan, "__pan");
ZSC_DEFINE_VARIABLE(h__attack, "__attack");
ZSC_DEFINE_VARIABLE(h__decay, "__decay");
ZSC_DEFINE_VARIABLE(h__sustain, "__sustain");
ZSC_DEFINE_VARIABLE(h__release, "__release");
ZSC_DEFINE_VARIABLE(h__phase, "__phase");
ZSC_DEFINE_VARIABLE(h__time_in_phase, "__time_in_phase");
ZSC_DEFINE_VARIABLE(h_channels, "channels");
ZSC_DEFINE_VARIABLE(h_global, "_global");

// The weights of one side: strength on the side the pan leans to, less on the other.
RValue LeftWeight(const Frame& f, const RValue& strength, const RValue& pan) {
    return strength * f.call(h_clamp, RValue(1) - pan, 0, 1);
}
RValue RightWeight(const Frame& f, const RValue& strength, const RValue& pan) {
    return strength * f.call(h_clamp, RValue(1) + pan, 0, 1);
}

// How far along its duration an event is. An event of duration 0 lives one tick, at its end.
RValue Position(const RValue& time, const RValue& duration) {
    if (static_cast<double>(duration) == 0) return RValue(1.0);
    RValue t = time;
    t /= duration;
    return t;
}

// The start of an event whose level changes as it runs: silent at first, each motor's strength its
// share of the strength by the pan.
void StartChanging(const Frame& f, const RValue& force, const RValue& strength, const RValue& pan) {
    f.self(input::v__force) = force;
    f.self(input::v__output_left) = 0;
    f.self(input::v__output_right) = 0;
    f.self(h__strength_left) = LeftWeight(f, strength, pan);
    f.self(h__strength_right) = RightWeight(f, strength, pan);
}

// An event's clock moved on by the tick's step: the time, the duration and how far along it is.
struct Clock {
    RValue time, duration, t;
};
Clock Advance(const ScriptFrame& f) {
    f.self(h__time) += f.arg(0);
    Clock clock{f.self(h__time).get(), f.self(h__duration).get(), RValue()};
    clock.t = Position(clock.time, clock.duration);
    return clock;
}

// Each motor's output: the level on its side times the motor's strength.
void Drive(const Frame& f, const RValue& left, const RValue& right) {
    f.self(input::v__output_left) = left * f.self(h__strength_left).get();
    f.self(input::v__output_right) = right * f.self(h__strength_right).get();
}

}  // namespace

// ---- Events -----------------------------------------------------------------------------------

INPUT_DECLARE_METHOD(__input_class_vibration_constant, __tick);
INPUT_DECLARE_METHOD(__input_class_vibration_pulse, __tick);
INPUT_DECLARE_METHOD(__input_class_vibration_curve, __tick);
INPUT_DECLARE_METHOD(__input_class_vibration_adsr, __tick);

// function __input_class_vibration_constant(strength, pan, duration, force) constructor
INPUT_CONSTRUCTOR(__input_class_vibration_constant) {
    ZSC_LINE(2);
    ZSC_STATIC(input::v__tick, method(zsc_Method___input_class_vibration_constant___tick, false));
    self(input::v__force) = arg(3);
    self(input::v__output_left) = LeftWeight(*this, arg(0), arg(1));
    self(input::v__output_right) = RightWeight(*this, arg(0), arg(1));
    self(h__time) = 0;
    self(h__duration) = arg(2);
    RValue_SetUndefined(&result);
}

INPUT_METHOD(__input_class_vibration_constant, __tick) {
    ZSC_LINE(12);
    self(h__time) += arg(0);
    result = self(h__time).get() < self(h__duration).get();
}

// function __input_class_vibration_pulse(strength, pan, repeats, duration, force) constructor
INPUT_CONSTRUCTOR(__input_class_vibration_pulse) {
    ZSC_LINE(2);
    ZSC_STATIC(input::v__tick, method(zsc_Method___input_class_vibration_pulse___tick, false));
    StartChanging(*this, arg(4), arg(0), arg(1));
    self(h__repeats) = arg(2);
    self(h__time) = 0;
    self(h__duration) = arg(3);
    RValue_SetUndefined(&result);
}

// With one repeat the level rises from 0.5 to 1 at the middle and falls back to 0.5 at the end.
INPUT_METHOD(__input_class_vibration_pulse, __tick) {
    ZSC_LINE(16);
    const Clock clock = Advance(*this);
    const RValue angle = clock.t * (RValue(360) * self(h__repeats).get() - 180);
    const RValue v = RValue(0.5) + RValue(0.5) * call(h_dsin, angle);
    Drive(*this, v, v);
    result = clock.time < clock.duration;
}

// function __input_class_vibration_curve(strength, curve, pan, duration, force) constructor
INPUT_CONSTRUCTOR(__input_class_vibration_curve) {
    ZSC_LINE(2);
    ZSC_STATIC(input::v__tick, method(zsc_Method___input_class_vibration_curve___tick, false));
    StartChanging(*this, arg(4), arg(0), arg(2));
    self(h__curve) = arg(1);
    self(h__time) = 0;
    self(h__duration) = arg(3);
    RValue_SetUndefined(&result);
}

// One channel drives both motors; with two or more, channel 0 the left and channel 1 the right.
INPUT_METHOD(__input_class_vibration_curve, __tick) {
    ZSC_LINE(16);
    const Clock clock = Advance(*this);
    const RValue curve = self(h__curve).get();
    const RValue channels = on(curve, h_channels).get();
    const auto level = [&](int channel) {
        const RValue c = call(h_animcurve_get_channel, curve, channel);
        return call(h_clamp, call(h_animcurve_channel_evaluate, c, clock.t), 0, 1);
    };
    ZSC_LINE(22);
    RValue left = level(0);
    RValue right = call(h_array_length, channels) == RValue(1) ? left : level(1);
    Drive(*this, left, right);
    result = clock.time < clock.duration;
}

// function __input_class_vibration_adsr(strength, sustain_level, pan, attack, decay, sustain,
//                                       release, force) constructor
INPUT_CONSTRUCTOR(__input_class_vibration_adsr) {
    ZSC_LINE(2);
    ZSC_STATIC(input::v__tick, method(zsc_Method___input_class_vibration_adsr___tick, false));
    StartChanging(*this, arg(7), arg(0), arg(2));
    self(h__sustain_level) = arg(1);
    self(h__pan) = arg(2);
    self(h__attack) = arg(3);
    self(h__decay) = arg(4);
    self(h__sustain) = arg(5);
    self(h__release) = arg(6);
    self(h__phase) = 0;
    self(h__time_in_phase) = 0;
    RValue_SetUndefined(&result);
}

// Phases 0 attack (0 to 1), 1 decay (1 to the sustain level), 2 sustain, 3 release (to 0); 4 is
// over. At most one phase ends per tick, the excess time carried into the next.
INPUT_METHOD(__input_class_vibration_adsr, __tick) {
    ZSC_LINE(20);
    self(h__time_in_phase) += arg(0);
    const RValue phase = self(h__phase).get();
    const RValue level = self(h__sustain_level).get();
    RValue start = RValue(0), end = RValue(0), length = RValue(std::numeric_limits<double>::infinity());
    if (phase == RValue(0)) {
        end = RValue(1);
        length = self(h__attack).get();
    } else if (phase == RValue(1)) {
        start = RValue(1);
        end = level;
        length = self(h__decay).get();
    } else if (phase == RValue(2)) {
        start = level;
        end = level;
        length = self(h__sustain).get();
    } else if (phase == RValue(3)) {
        start = level;
        length = self(h__release).get();
    }
    ZSC_LINE(38);
    const RValue inPhase = self(h__time_in_phase).get();
    // A phase of length 0 is at its end at once.
    const RValue fraction = static_cast<double>(length) == 0 ? RValue(1.0) : call(h_clamp, Position(inPhase, length), 0, 1);
    const RValue v = start + (end - start) * fraction;
    Drive(*this, v, v);
    if (inPhase > length) {
        self(h__time_in_phase) -= length;
        self(h__phase) += RValue(1);
    }
    result = self(h__phase).get() <= 3;
}

// ---- Functions --------------------------------------------------------------------------------

// function input_vibrate_constant(strength, pan, duration, player_index = 0, force = false)
INPUT_FUNCTION(input_vibrate_constant) {
    const RValue index = input::ArgOr(*this, 3, RValue(0));
    const RValue force = input::ArgOr(*this, 4, RValue(false));
    ZSC_STATIC(h_global, script(zsc_Script___input_global));
    ZSC_LINE(4);
    const RValue player = input::VerifiedPlayer(*this, statics(h_global).get(), index);
    const RValue strength = call(h_clamp, arg(0), 0, 1);
    const RValue pan = call(h_clamp, arg(1), -1, 1);
    const RValue duration = call(h_max, arg(2), 0);
    ZSC_LINE(9);
    const RValue event = construct(method(zsc_Script___input_class_vibration_constant, false), strength, pan,
                                   duration, force);
    callMember(player, input::v__vibration_add_event, event);
}

// function input_vibrate_pulse(strength, pan, repeats, duration, player_index = 0, force = false)
INPUT_FUNCTION(input_vibrate_pulse) {
    const RValue index = input::ArgOr(*this, 4, RValue(0));
    const RValue force = input::ArgOr(*this, 5, RValue(false));
    ZSC_STATIC(h_global, script(zsc_Script___input_global));
    ZSC_LINE(4);
    const RValue player = input::VerifiedPlayer(*this, statics(h_global).get(), index);
    const RValue strength = call(h_clamp, arg(0), 0, 1);
    const RValue pan = call(h_clamp, arg(1), -1, 1);
    const RValue repeats = call(h_max, arg(2), 0);
    const RValue duration = call(h_max, arg(3), 0);
    ZSC_LINE(10);
    const RValue event = construct(method(zsc_Script___input_class_vibration_pulse, false), strength, pan, repeats,
                                   duration, force);
    callMember(player, input::v__vibration_add_event, event);
}

// function input_vibrate_curve(strength, curve, pan, duration, player_index = 0, force = false)
INPUT_FUNCTION(input_vibrate_curve) {
    const RValue index = input::ArgOr(*this, 4, RValue(0));
    const RValue force = input::ArgOr(*this, 5, RValue(false));
    ZSC_STATIC(h_global, script(zsc_Script___input_global));
    ZSC_LINE(4);
    const RValue player = input::VerifiedPlayer(*this, statics(h_global).get(), index);
    const RValue strength = call(h_clamp, arg(0), 0, 1);
    const RValue& curve = arg(1);
    if (!truth(call(h_animcurve_exists, curve))) {
        ZSC_LINE(9);
        script(zsc_Script___input_error, ZSC_STR("Animation curve doesn't exist ("), curve, ZSC_STR(")"));
        return;
    }
    const RValue pan = call(h_clamp, arg(2), -1, 1);
    const RValue duration = call(h_max, arg(3), 0);
    ZSC_LINE(14);
    const RValue event = construct(method(zsc_Script___input_class_vibration_curve, false), strength,
                                   call(h_animcurve_get, curve), pan, duration, force);
    callMember(player, input::v__vibration_add_event, event);
}

// function input_vibrate_adsr(strength, sustain_level, pan, attack, decay, sustain, release,
//                             player_index = 0, force = false)
INPUT_FUNCTION(input_vibrate_adsr) {
    const RValue index = input::ArgOr(*this, 7, RValue(0));
    const RValue force = input::ArgOr(*this, 8, RValue(false));
    ZSC_STATIC(h_global, script(zsc_Script___input_global));
    ZSC_LINE(4);
    const RValue player = input::VerifiedPlayer(*this, statics(h_global).get(), index);
    const RValue strength = call(h_clamp, arg(0), 0, 1);
    const RValue level = call(h_clamp, arg(1), 0, 1);
    const RValue pan = call(h_clamp, arg(2), -1, 1);
    const RValue attack = call(h_max, arg(3), 0);
    const RValue decay = call(h_max, arg(4), 0);
    const RValue sustain = call(h_max, arg(5), 0);
    const RValue release = call(h_max, arg(6), 0);
    ZSC_LINE(14);
    const RValue event = construct(method(zsc_Script___input_class_vibration_adsr, false), strength, level, pan,
                                   attack, decay, sustain, release, force);
    callMember(player, input::v__vibration_add_event, event);
}

// Every event of the player ends at once, forced ones too.
INPUT_FUNCTION(input_vibrate_stop) {
    ZSC_STATIC(h_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    const RValue player = input::CheckedPlayerAt(*this, statics(h_global).get(), 0);
    call(h_array_resize, on(player, input::v__vibration_event_array).get(), 0);
}

INPUT_FUNCTION(input_vibrate_set_strength) {
    ZSC_STATIC(h_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    const RValue player = input::CheckedPlayerAt(*this, statics(h_global).get(), 1);
    on(player, input::v__vibration_strength) = call(h_clamp, arg(0), 0, 1);
}

INPUT_FUNCTION(input_vibrate_get_strength) {
    ZSC_STATIC(h_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    result = on(input::CheckedPlayerAt(*this, statics(h_global).get(), 0), input::v__vibration_strength).get();
}

// The player index -3 pauses or resumes every player. The state is kept as given.
INPUT_FUNCTION(input_vibrate_set_pause) {
    const RValue& state = arg(0);
    const RValue index = input::ArgOr(*this, 1, RValue(0));
    ZSC_STATIC(h_global, script(zsc_Script___input_global));
    if (index == RValue(-3)) {
        ZSC_LINE(4);
        input::ForEachPlayer(*this, zsc_Script_input_vibrate_set_pause, state);
        return;
    }
    ZSC_LINE(8);
    on(input::VerifiedPlayer(*this, statics(h_global).get(), index), input::v__vibration_paused) = state;
}

INPUT_FUNCTION(input_vibrate_get_pause) {
    ZSC_STATIC(h_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    result = on(input::CheckedPlayerAt(*this, statics(h_global).get(), 0), input::v__vibration_paused).get();
}

INPUT_SCRIPT_FILE(__input_vibration)
