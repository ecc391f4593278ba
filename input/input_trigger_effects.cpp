// Adaptive-trigger effects: the four kinds of effect (off, feedback, weapon, vibration), the
// player's methods that send an effect to its gamepad and pause its effects, and the public
// functions that set a trigger's effect, read its state and set the player's trigger-effect
// strength and pause. A player keeps the last effect of each trigger, so that effects can be sent
// again (a new source, focus regained, a new strength, the pause lifted); switching a gamepad's
// triggers off leaves what the players keep in place.
#include "input/input_class.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;

ZSC_DECLARE_SCRIPT(input_gamepad_value);
ZSC_DECLARE_SCRIPT(input_player_get_gamepad);

namespace {

ZSC_DEFINE_FUNCTION(t_clamp, "clamp");
ZSC_DEFINE_FUNCTION(t_max, "max");
ZSC_DEFINE_FUNCTION(t_min, "min");
ZSC_DEFINE_FUNCTION(t_is_struct, "is_struct");
ZSC_DEFINE_FUNCTION(t_array_length, "array_length");
ZSC_DEFINE_FUNCTION(t_ps5_off, "ps5_gamepad_set_trigger_effect_off");
ZSC_DEFINE_FUNCTION(t_ps5_feedback, "ps5_gamepad_set_trigger_effect_feedback");
ZSC_DEFINE_FUNCTION(t_ps5_weapon, "ps5_gamepad_set_trigger_effect_weapon");
ZSC_DEFINE_FUNCTION(t_ps5_vibration, "ps5_gamepad_set_trigger_effect_vibration");
ZSC_DEFINE_FUNCTION(t_ps5_state, "ps5_gamepad_get_trigger_effect_state");

ZSC_DEFINE_VARIABLE(t__steam_get_state, "__steam_get_state");
ZSC_DEFINE_VARIABLE(t_position, "position");
ZSC_DEFINE_VARIABLE(t_start_position, "start_position");
ZSC_DEFINE_VARIABLE(t_end_position, "end_position");
ZSC_DEFINE_VARIABLE(t_frequency, "frequency");
ZSC_DEFINE_VARIABLE(t_global, "_global");

constexpr double kLeft = input::gp_shoulderlb;
constexpr double kRight = input::gp_shoulderrb;
constexpr int kAll = -3;

void NotATrigger(const Frame& f, const RValue& trigger) {
    f.script(zsc_Script___input_error, ZSC_STR("Value "), trigger, ZSC_STR(" not a gamepad trigger"));
}

// The trigger's value as the effects compare it: 0 for a slot without a gamepad.
RValue TriggerValue(const Frame& f, const RValue& gamepad, const RValue& trigger) {
    return f.script(zsc_Script_input_gamepad_value, gamepad, trigger);
}

}  // namespace

// ---- Effects ------------------------------------------------------------------------------------

#define INPUT_TRIGGER_EFFECT_KINDS(X) X(off) X(feedback) X(weapon) X(vibration)
#define INPUT_TRIGGER_EFFECT_DECLARE(kind)                                      \
    INPUT_DECLARE_METHOD(__input_class_trigger_effect_##kind, __apply_ps5);     \
    INPUT_DECLARE_METHOD(__input_class_trigger_effect_##kind, __steam_get_state);
INPUT_TRIGGER_EFFECT_KINDS(INPUT_TRIGGER_EFFECT_DECLARE)
#undef INPUT_TRIGGER_EFFECT_DECLARE

// The members every effect of a kind shares, made with its first effect.
#define INPUT_TRIGGER_EFFECT_SHARED(kind, number)                                                             \
    ZSC_STATIC(input::pad::m___mode_name, ZSC_STR(#kind));                                                    \
    ZSC_STATIC(input::pad::m___mode, RValue(int64_t{number}));                                                \
    ZSC_STATIC(input::pad::m___apply_ps5, method(zsc_Method___input_class_trigger_effect_##kind##___apply_ps5, false)); \
    ZSC_STATIC(t__steam_get_state, method(zsc_Method___input_class_trigger_effect_##kind##___steam_get_state, false))

// function __input_class_trigger_effect_off() constructor
INPUT_CONSTRUCTOR(__input_class_trigger_effect_off) {
    ZSC_LINE(2);
    INPUT_TRIGGER_EFFECT_SHARED(off, 0);
    self(input::pad::m___params) = NewStruct();
    RValue_SetUndefined(&result);
}
INPUT_METHOD(__input_class_trigger_effect_off, __apply_ps5) {
    ZSC_LINE(9);
    result = call(t_ps5_off, arg(0), arg(1));
}
INPUT_METHOD(__input_class_trigger_effect_off, __steam_get_state) { result = RValue(int64_t{0}); }

// function __input_class_trigger_effect_feedback(position, strength) constructor
INPUT_CONSTRUCTOR(__input_class_trigger_effect_feedback) {
    ZSC_LINE(2);
    INPUT_TRIGGER_EFFECT_SHARED(feedback, 1);
    const RValue params = NewStruct();
    on(params, t_position) = call(t_clamp, arg(0) * RValue(10), 0, 9);
    on(params, input::pad::m_strength) = call(t_clamp, arg(1) * RValue(8), 0, 8);
    self(input::pad::m___params) = params;
    RValue_SetUndefined(&result);
}
INPUT_METHOD(__input_class_trigger_effect_feedback, __apply_ps5) {
    const RValue params = self(input::pad::m___params).get();
    ZSC_LINE(12);
    result = call(t_ps5_feedback, arg(0), arg(1), on(params, t_position).get(),
                  on(params, input::pad::m_strength) * arg(2));
}
INPUT_METHOD(__input_class_trigger_effect_feedback, __steam_get_state) {
    const RValue params = self(input::pad::m___params).get();
    ZSC_LINE(16);
    const RValue value = TriggerValue(*this, arg(0), arg(1));
    result = RValue(int64_t{value >= on(params, t_position) / 10.0 ? 2 : 1});
}

// function __input_class_trigger_effect_weapon(start, end, strength) constructor
INPUT_CONSTRUCTOR(__input_class_trigger_effect_weapon) {
    ZSC_LINE(2);
    INPUT_TRIGGER_EFFECT_SHARED(weapon, 2);
    const RValue params = NewStruct();
    const RValue start = arg(0) * RValue(10);
    const RValue end = arg(1) * RValue(10);
    on(params, t_start_position) = call(t_clamp, start, 2, 7);
    // The end is raised to the start as given, not to the start as limited.
    on(params, t_end_position) = call(t_clamp, end, call(t_max, end, start), 8);
    on(params, input::pad::m_strength) = call(t_clamp, arg(2) * RValue(8), 0, 8);
    self(input::pad::m___params) = params;
    RValue_SetUndefined(&result);
}
INPUT_METHOD(__input_class_trigger_effect_weapon, __apply_ps5) {
    const RValue params = self(input::pad::m___params).get();
    ZSC_LINE(15);
    result = call(t_ps5_weapon, arg(0), arg(1), on(params, t_start_position).get(), on(params, t_end_position).get(),
                  on(params, input::pad::m_strength) * arg(2));
}
// The trigger breaks two tenths past the end of the resistance, at most at 0.99 of its travel.
INPUT_METHOD(__input_class_trigger_effect_weapon, __steam_get_state) {
    const RValue params = self(input::pad::m___params).get();
    ZSC_LINE(20);
    const RValue value = TriggerValue(*this, arg(0), arg(1));
    const RValue breaking = call(t_min, 9.9, on(params, t_end_position) + RValue(2)) / 10.0;
    int64_t state = 3;
    if (value > breaking) {
        state = 5;
    } else if (value >= on(params, t_start_position) / 10.0) {
        state = 4;
    }
    result = RValue(state);
}

// function __input_class_trigger_effect_vibration(position, amplitude, frequency) constructor
INPUT_CONSTRUCTOR(__input_class_trigger_effect_vibration) {
    ZSC_LINE(2);
    INPUT_TRIGGER_EFFECT_SHARED(vibration, 3);
    const RValue params = NewStruct();
    on(params, t_position) = call(t_clamp, arg(0) * RValue(10), 0, 9);
    on(params, input::pad::m_amplitude) = call(t_clamp, arg(1) * RValue(8), 0, 8);
    on(params, t_frequency) = call(t_clamp, arg(2) * RValue(255), 0, 255);
    self(input::pad::m___params) = params;
    RValue_SetUndefined(&result);
}
INPUT_METHOD(__input_class_trigger_effect_vibration, __apply_ps5) {
    const RValue params = self(input::pad::m___params).get();
    ZSC_LINE(14);
    result = call(t_ps5_vibration, arg(0), arg(1), on(params, t_position).get(),
                  on(params, input::pad::m_amplitude) * arg(2), on(params, t_frequency).get());
}
INPUT_METHOD(__input_class_trigger_effect_vibration, __steam_get_state) {
    const RValue params = self(input::pad::m___params).get();
    ZSC_LINE(18);
    const RValue value = TriggerValue(*this, arg(0), arg(1));
    result = RValue(int64_t{value >= on(params, t_position) / 10.0 ? 7 : 6});
}

#undef INPUT_TRIGGER_EFFECT_SHARED

// ---- The player's methods -------------------------------------------------------------------------

// __trigger_effect_set(trigger, effect, record): sends the effect to the player's gamepad with the
// player's strength and, when recording, keeps it with whether the gamepad refused it.
INPUT_METHOD(__input_class_player, __trigger_effect_set) {
    const RValue& trigger = arg(0);
    const RValue& effect = arg(1);
    const bool record = truth(arg(2));
    ZSC_LINE(2);
    const RValue slot = callMember(Self(), input::v__source_get_gamepad);
    if (slot < 0 || !truth(call(t_is_struct, effect))) return;
    if (truth(self(input::v__trigger_effect_paused))) {
        ZSC_LINE(5);
        script(zsc_Script___input_trace, ZSC_STR("Warning! New trigger effect ignored, player "),
               self(input::v__index).get(), ZSC_STR(" trigger effect is paused"));
        return;
    }
    ZSC_LINE(9);
    // A gamepad connected in the runner but not yet found by the library takes nothing.
    const RValue gamepad = input::pad::GamepadInSlot(*this, self(input::v__global).get(), slot);
    RValue applied = RValue(false);
    if (!input::pad::IsMissing(gamepad))
        applied = callMember(gamepad, input::pad::m___trigger_effect_apply, trigger, effect,
                             self(input::v__trigger_effect_strength).get());
    const bool intercepted = applied == RValue(false);
    if (!record) return;
    ZSC_LINE(15);
    if (trigger == RValue(kLeft)) {
        self(input::v__trigger_intercepted_left) = intercepted;
        self(input::v__trigger_effect_left) = effect;
    } else if (trigger == RValue(kRight)) {
        self(input::v__trigger_intercepted_right) = intercepted;
        self(input::v__trigger_effect_right) = effect;
    } else {
        NotATrigger(*this, trigger);
        result = false;
    }
}

// Pausing switches the gamepad's triggers off; resuming sends the kept effects again.
INPUT_METHOD(__input_class_player, __trigger_effect_pause) {
    const RValue& state = arg(0);
    ZSC_LINE(2);
    self(input::v__trigger_effect_paused) = state;
    if (truth(state)) {
        const RValue slot = callMember(Self(), input::v__source_get_gamepad);
        if (!(slot < 0)) script(zsc_Script___input_gamepad_stop_trigger_effects, slot);
    } else {
        ZSC_LINE(8);
        script(zsc_Script___input_player_apply_trigger_effects, self(input::v__index).get());
    }
}

// ---- Functions --------------------------------------------------------------------------------

namespace {

// The four setters: the player checked, the effect made, then sent and kept.
template <class Make>
void SetEffect(ScriptFrame& f, const RValue& global, int indexArg, Make&& make) {
    const RValue index = input::ArgOr(f, indexArg, RValue(0));
    const RValue player = input::VerifiedPlayer(f, global, index);
    const RValue effect = make();
    f.callMember(player, input::v__trigger_effect_set, f.arg(0), effect, true);
}

}  // namespace

// function input_trigger_effect_off(trigger, player_index = 0)
INPUT_FUNCTION(input_trigger_effect_off) {
    ZSC_STATIC(t_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    SetEffect(*this, statics(t_global).get(), 1,
              [&] { return construct(method(zsc_Script___input_class_trigger_effect_off, false)); });
}

// function input_trigger_effect_feedback(trigger, position, strength, player_index = 0)
INPUT_FUNCTION(input_trigger_effect_feedback) {
    ZSC_STATIC(t_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    SetEffect(*this, statics(t_global).get(), 3, [&] {
        return construct(method(zsc_Script___input_class_trigger_effect_feedback, false), arg(1), arg(2));
    });
}

// function input_trigger_effect_weapon(trigger, start, end, strength, player_index = 0)
INPUT_FUNCTION(input_trigger_effect_weapon) {
    ZSC_STATIC(t_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    SetEffect(*this, statics(t_global).get(), 4, [&] {
        return construct(method(zsc_Script___input_class_trigger_effect_weapon, false), arg(1), arg(2), arg(3));
    });
}

// function input_trigger_effect_vibration(trigger, position, amplitude, frequency, player_index = 0)
INPUT_FUNCTION(input_trigger_effect_vibration) {
    ZSC_STATIC(t_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    SetEffect(*this, statics(t_global).get(), 4, [&] {
        return construct(method(zsc_Script___input_class_trigger_effect_vibration, false), arg(1), arg(2), arg(3));
    });
}

// function input_trigger_effect_get_state(trigger, player_index = 0): undefined without a gamepad,
// -1 while paused or where the gamepad refused the effect, 0 without an effect, else the state
// the effect reads from the trigger's position.
INPUT_FUNCTION(input_trigger_effect_get_state) {
    const RValue& trigger = arg(0);
    const RValue index = input::ArgOr(*this, 1, RValue(0));
    ZSC_STATIC(t_global, script(zsc_Script___input_global));
    ZSC_LINE(4);
    const RValue player = input::VerifiedPlayer(*this, statics(t_global).get(), index);
    if (trigger != RValue(kLeft) && trigger != RValue(kRight)) NotATrigger(*this, trigger);
    const RValue gamepad = script(zsc_Script_input_player_get_gamepad, index);
    if (gamepad < 0) return;
    ZSC_LINE(9);
    if (truth(on(player, input::v__trigger_effect_paused))) {
        result = -1;
        return;
    }
    if (global(input::v_os_type).get() == RValue(22)) {
        result = call(t_ps5_state, gamepad, trigger);
        return;
    }
    ZSC_LINE(16);
    RValue effect;
    if (trigger == RValue(kLeft)) {
        if (truth(on(player, input::v__trigger_intercepted_left))) {
            result = -1;
            return;
        }
        effect = on(player, input::v__trigger_effect_left).get();
    } else if (trigger == RValue(kRight)) {
        if (truth(on(player, input::v__trigger_intercepted_right))) {
            result = -1;
            return;
        }
        effect = on(player, input::v__trigger_effect_right).get();
    } else {
        NotATrigger(*this, trigger);
        result = false;
        return;
    }
    ZSC_LINE(32);
    if (!truth(call(t_is_struct, effect))) {
        result = 0;
        return;
    }
    result = callMember(effect, t__steam_get_state, gamepad, trigger);
}

// function input_trigger_effect_set_strength(strength, player_index = 0); -3 sets every player.
// A changed strength sends the kept effects again.
INPUT_FUNCTION(input_trigger_effect_set_strength) {
    const RValue& strength = arg(0);
    const RValue index = input::ArgOr(*this, 1, RValue(0));
    ZSC_STATIC(t_global, script(zsc_Script___input_global));
    if (index == RValue(kAll)) {
        ZSC_LINE(5);
        input::ForEachPlayer(*this, zsc_Script_input_trigger_effect_set_strength, strength);
        return;
    }
    ZSC_LINE(9);
    const RValue player = input::VerifiedPlayer(*this, statics(t_global).get(), index);
    const RValue clamped = call(t_clamp, strength, 0, 1);
    if (on(player, input::v__trigger_effect_strength).get() != clamped) {
        on(player, input::v__trigger_effect_strength) = clamped;
        script(zsc_Script___input_player_apply_trigger_effects, index);
    }
}

INPUT_FUNCTION(input_trigger_effect_get_strength) {
    ZSC_STATIC(t_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    result = on(input::CheckedPlayerAt(*this, statics(t_global).get(), 0), input::v__trigger_effect_strength).get();
}

// function input_trigger_effect_set_pause(state, player_index = 0); -3 for every player.
INPUT_FUNCTION(input_trigger_effect_set_pause) {
    const RValue& state = arg(0);
    const RValue index = input::ArgOr(*this, 1, RValue(0));
    ZSC_STATIC(t_global, script(zsc_Script___input_global));
    if (index == RValue(kAll)) {
        ZSC_LINE(5);
        input::ForEachPlayer(*this, zsc_Script_input_trigger_effect_set_pause, state);
        return;
    }
    ZSC_LINE(9);
    callMember(input::VerifiedPlayer(*this, statics(t_global).get(), index), input::v__trigger_effect_pause, state);
}

INPUT_FUNCTION(input_trigger_effect_get_pause) {
    ZSC_STATIC(t_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    result = on(input::CheckedPlayerAt(*this, statics(t_global).get(), 0), input::v__trigger_effect_paused).get();
}

// Switches both triggers of a gamepad off; -3 for every slot. A slot without a gamepad (one
// emptied when its pad was lost, before its source left the players) is passed over.
INPUT_FUNCTION(__input_gamepad_stop_trigger_effects) {
    const RValue& slot = arg(0);
    ZSC_STATIC(t_global, script(zsc_Script___input_global));
    const RValue global = statics(t_global).get();
    if (slot == RValue(kAll)) {
        ZSC_LINE(5);
        const int count = static_cast<int>(real(call(t_array_length, on(global, input::v__gamepads).get())));
        for (int g = 0; g < count; ++g) script(zsc_Script___input_gamepad_stop_trigger_effects, g);
        return;
    }
    if (slot < 0) return;
    ZSC_LINE(11);
    const RValue gamepad = input::pad::GamepadInSlot(*this, global, slot);
    if (input::pad::IsMissing(gamepad)) return;
    const RValue off = method(zsc_Script___input_class_trigger_effect_off, false);
    callMember(gamepad, input::pad::m___trigger_effect_apply, kLeft, construct(off));
    callMember(gamepad, input::pad::m___trigger_effect_apply, kRight, construct(off));
}

// Sends a player's kept effects to its gamepad again, with its strength now; -3 for every player.
INPUT_FUNCTION(__input_player_apply_trigger_effects) {
    const RValue& index = arg(0);
    ZSC_STATIC(t_global, script(zsc_Script___input_global));
    if (index == RValue(kAll)) {
        ZSC_LINE(4);
        input::ForEachPlayer(*this, zsc_Script___input_player_apply_trigger_effects);
        return;
    }
    // A player outside the slots (the default player, whose index is undefined) has no gamepad.
    if (input::pad::IsMissing(index)) return;
    ZSC_LINE(8);
    const RValue player = input::VerifiedPlayer(*this, statics(t_global).get(), index);
    if (truth(on(player, input::v__trigger_effect_paused))) return;
    callMember(player, input::v__trigger_effect_set, kLeft, on(player, input::v__trigger_effect_left).get(), false);
    callMember(player, input::v__trigger_effect_set, kRight, on(player, input::v__trigger_effect_right).get(), false);
}

INPUT_SCRIPT_FILE(__input_trigger_effects)
