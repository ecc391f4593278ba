// A player's frame: its connection, the clear of its verbs, the reading of its sources into verb
// values, the verbs' and chords' ticks, its cursor and vibration. With what the reading needs: the
// gamepad reads by slot, the players' axis thresholds and the mouse buttons.
#include <cmath>

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

// Runs one player's frame. The tick settles the connection, clears the verb states, lets the
// source reader fill them and only then ticks the verbs and chords, so that they work on values of
// the same frame. The reader runs with the player as self and gets at the devices through the
// gamepad and mouse functions further down, which scripts can also call on their own. The gamepad
// functions share one lookup by slot, and the mouse checks share one rule for a blocked mouse and
// for the primary button. The player's verb states carry the results from step to step, while
// pointer, tap and focus flags come from the global struct.
INPUT_DECLARE_METHOD(__input_class_player, tick);
INPUT_DECLARE_METHOD(__input_class_player, tick_basic_verbs);

ZSC_DECLARE_SCRIPT(__input_player_tick_sources);
ZSC_DECLARE_SCRIPT(input_gamepad_check);
ZSC_DECLARE_SCRIPT(input_gamepad_value);
ZSC_DECLARE_SCRIPT(input_mouse_check);

namespace {

// Members and built-ins only this file reads.
ZSC_DEFINE_VARIABLE(m_get_held, "get_held");
ZSC_DEFINE_VARIABLE(m_get_pressed, "get_pressed");
ZSC_DEFINE_VARIABLE(m_get_value, "get_value");
ZSC_DEFINE_VARIABLE(m_get_delta, "get_delta");
ZSC_DEFINE_VARIABLE(m_is_axis, "is_axis");
ZSC_DEFINE_VARIABLE(m_tick_binding_scan, "__tick_binding_scan");
ZSC_DEFINE_VARIABLE(m_mouse_button, "mouse_button");
ZSC_DEFINE_FUNCTION(b_mouse_wheel_up, "mouse_wheel_up");
ZSC_DEFINE_FUNCTION(b_mouse_wheel_down, "mouse_wheel_down");
ZSC_DEFINE_FUNCTION(b_device_mouse_check_button, "device_mouse_check_button");
ZSC_DEFINE_FUNCTION(b_device_mouse_check_button_pressed, "device_mouse_check_button_pressed");
ZSC_DEFINE_FUNCTION(b_device_mouse_check_button_released, "device_mouse_check_button_released");

namespace KIND = __INPUT_SOURCE_KIND;
constexpr double kEpsilon = 0.00001;
constexpr double mb_any = -1;
constexpr double mb_none = 0;

bool Missing(const RValue& v) {
    return v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET;
}

// a > b by the runtime's comparison, with its epsilon.
bool Greater(const RValue& a, const RValue& b) {
    // Values within the epsilon count as equal, so in the source reader a later reading of the
    // same size does not displace an earlier one.
    return RValue_Compare(&a, &b, g_MathEpsilon, true) == 1;
}

int Length(const Frame& f, const RValue& array) {
    return static_cast<int>(real(f.call(f_array_length, array)));
}

// One reading of a slot's gamepad: its method's answer, or without a gamepad the fallback (or
// `outOfRange` for a slot outside the gamepad array).
RValue GamepadRead(const ScriptFrame& f, const VariableRecord& method, const RValue& fallback,
                   const RValue& outOfRange) {
    // Tells the two empty cases apart after the lookup: a slot inside the array without a gamepad,
    // and a slot outside it. Only input_gamepad_value answers them differently.
    bool inRange = false;
    const RValue gamepad = pad::GamepadInSlot(f, f.script(zsc_Script___input_global), f.arg(0), &inRange);
    if (Missing(gamepad)) return inRange ? fallback : outOfRange;
    // The frame is that of the public function, so argument 0 is the slot and argument 1 the
    // button or axis.
    return f.callMember(gamepad, method, f.arg(1));
}
RValue GamepadRead(const ScriptFrame& f, const VariableRecord& method, const RValue& fallback) {
    return GamepadRead(f, method, fallback, fallback);
}

// What one verb gathers from its sources in a frame.
struct Reading {
    // Starts at rest, so a verb that no source touches ends as zero. Raw and value are separate
    // maxima that may come from different axes, which is why each has its own analogue flag; min
    // and max go with the raw one.
    RValue raw = RValue(0.0);
    RValue value = RValue(0.0);
    bool analogue = false;
    bool rawAnalogue = false;
    RValue min = RValue(0.0);
    RValue max = RValue(1.0);

    // A press is the full value, so a rescaled axis, at most 1, cannot displace it whichever of
    // the two is read first. The thresholds are left as they are.
    void Digital() {
        raw = RValue(1.0);
        value = RValue(1.0);
        analogue = false;
        rawAnalogue = false;
    }
};

// An axis reading rescaled between the thresholds, clamped to 0..1. Thresholds closer than the
// runtime's epsilon make the axis a switch at min.
double Rescale(double raw, double min, double max) {
    // This case also keeps the division below from dividing by zero or by almost nothing.
    if (std::fabs(max - min) <= kEpsilon) return raw > min ? 1.0 : 0.0;
    // With thresholds 0.3 and 0.9, a raw 0.6 gives 0.5. A raw 0.2 comes out negative and becomes
    // 0, and a raw 1.0 comes out near 1.17 and becomes 1.
    const double v = (raw - min) / (max - min);
    return v < 0 ? 0.0 : (v > 1 ? 1.0 : v);
}

}  // namespace

// ---- The player's tick -------------------------------------------------------------------------

INPUT_METHOD(__input_class_player, tick) {
    const RValue _global = self(v__global).get();
    // 1. Connection.
    ZSC_LINE(2);
    // A ghost counts as connected without any source. Clearing the other flag wakes a player that
    // was already dormant when it became a ghost.
    if (truth(self(v__ghost))) {
        self(v__connected) = true;
        self(v__post_disconnection_tick) = false;
    } else {
        // Assumed unconnected until a source says otherwise; the first connected one settles it.
        // When none is, the post-disconnection flag is left alone, because the test after this
        // step needs its value from the previous tick.
        self(v__connected) = false;
        const RValue sources = self(v__source_array).get();
        const int count = Length(*this, sources);
        for (int i = 0; i < count; ++i) {
            if (truth(callMember(At(*this, sources, i), v__is_connected))) {
                self(v__connected) = true;
                self(v__post_disconnection_tick) = false;
                break;
            }
        }
    }
    // 2. A dormant player stands still.
    ZSC_LINE(16);
    // The first tick without a connection still runs to the end, so verbs can settle on cleared
    // values, and sets the flag there. From the second on the tick stops here. A reconnection
    // clears the flag above, so the player resumes in that same tick.
    if (truth(self(v__post_disconnection_tick))) return;
    // 3. A running binding scan.
    if (self(v__rebind_state).get() > RValue(0)) callMember(Self(), m_tick_binding_scan);
    // 4. Clear every basic verb (each chord's verb is cleared by the chord step, which alone reads
    //    and writes it: with nothing in between, the clear goes where the step can skip it).
    ZSC_LINE(21);
    const RValue states = self(v__verb_state_dict).get();
    const RValue verbs = on(_global, v__basic_verb_array).get();
    const int count = Length(*this, verbs);
    // Has to come before the sources are read, or it would wipe the values they have just written.
    for (int i = 0; i < count; ++i) callMember(VerbStateOf(*this, states, At(*this, verbs, i)), v__clear);
    // 5-7. Sources, basic verbs, chords.
    ZSC_LINE(26);
    // Called with this player as self, which the script relies on for the profile, sources and
    // verb states.
    script(zsc_Script___input_player_tick_sources);
    callMember(Self(), vtick_basic_verbs);
    callMember(Self(), vtick_chord_verbs);
    // 8-9. Cursor and vibration.
    ZSC_LINE(30);
    // Placed after the verbs and chords, so that verb states read from here on are those of this
    // frame.
    callMember(self(v__cursor).get(), v__tick);
    callMember(Self(), v__tick_vibration);
    // 10. A disconnected player has had its last tick.
    if (!truth(self(v__connected))) self(v__post_disconnection_tick) = true;
}

INPUT_METHOD(__input_class_player, tick_basic_verbs) {
    const RValue states = self(v__verb_state_dict).get();
    const RValue verbs = on(self(v__global).get(), v__basic_verb_array).get();
    const int count = Length(*this, verbs);
    ZSC_LINE(37);
    // A loop of its own, run when all values have been written, so no verb ticks while another
    // still lacks its input for the frame.
    for (int i = 0; i < count; ++i) callMember(VerbStateOf(*this, states, At(*this, verbs, i)), vtick);
}

// ---- Sources into verb values ------------------------------------------------------------------

// function __input_player_tick_sources(), with a player as self
INPUT_FUNCTION(__input_player_tick_sources) {
    ZSC_STATIC(v__global, script(zsc_Script___input_global));
    const RValue _global = statics(v__global).get();
    ZSC_LINE(2);
    const RValue profileName = self(v__profile_name).get();
    // Without a profile there is nothing to read, so the verbs stay as the clear left them.
    // Virtual and forced values are not used up either and wait for a later tick.
    if (Missing(profileName)) return;
    const RValue profile = call(f_variable_struct_get, self(v__profiles_dict).get(), profileName);
    const RValue mode = on(_global, v__source_mode).get();
    // Under these modes a profile may hold bindings for several kinds of device, so one that does
    // not suit the source at hand is passed over. In the other modes it is an error: a keyboard
    // source that meets a gamepad binding raises one.
    const bool lenient = mode == RValue(INPUT_SOURCE_MODE::MIXED) || mode == RValue(INPUT_SOURCE_MODE::MULTIDEVICE);
    // Only player 0 applies the test of which gamepad a binding is tied to; for other players the
    // tie is not looked at here.
    const bool multidevice = mode == RValue(INPUT_SOURCE_MODE::MULTIDEVICE) && self(v__index).get() == RValue(0);
    const RValue os = global(v_os_type).get();
    const RValue states = self(v__verb_state_dict).get();
    const RValue sources = self(v__source_array).get();
    const RValue verbs = on(_global, v__basic_verb_array).get();
    const int verbCount = Length(*this, verbs);
    const int sourceCount = Length(*this, sources);
    const RValue player = ObjectValue(self_ptr);

    ZSC_LINE(14);
    for (int v = 0; v < verbCount; ++v) {
        const RValue verb = At(*this, verbs, v);
        const RValue state = VerbStateOf(*this, states, verb);
        // Made anew for each verb, so nothing carries over from the verb before.
        Reading r;

        // Values a virtual button left, then a forced value, which wins.
        ZSC_LINE(19);
        // All three parts must be there, or none is used. They are reset once taken, so they count
        // for one tick unless set again.
        if (!Missing(on(state, v__virtual_value).get()) && !Missing(on(state, v__virtual_raw_value).get()) &&
            !Missing(on(state, v__virtual_analogue).get())) {
            r.raw = on(state, v__virtual_raw_value).get();
            r.value = on(state, v__virtual_value).get();
            r.analogue = r.rawAnalogue = truth(on(state, v__virtual_analogue));
            on(state, v__virtual_value) = undefined();
            on(state, v__virtual_raw_value) = undefined();
            on(state, v__virtual_analogue) = undefined();
        }
        // Replaces the virtual values but not what follows: the sources are still read and may
        // raise it. Forced to 0.4, the verb still ends at 1 if one of its buttons is held.
        if (!Missing(on(state, vforce_value).get()) && !Missing(on(state, vforce_analogue).get())) {
            r.raw = r.value = on(state, vforce_value).get();
            r.analogue = r.rawAnalogue = truth(on(state, vforce_analogue));
            r.min = RValue(0.0);
            r.max = RValue(1.0);
            on(state, vforce_value) = undefined();
            on(state, vforce_analogue) = undefined();
        }

        ZSC_LINE(36);
        for (int s = 0; s < sourceCount; ++s) {
            const RValue source = At(*this, sources, s);
            const RValue kind = on(source, v__source).get();
            const RValue slot = on(source, v__gamepad).get();
            const bool keyboard = kind == RValue(KIND::KEYBOARD);
            const bool mouse = kind == RValue(KIND::MOUSE);
            const bool gamepad = kind == RValue(KIND::GAMEPAD);
            if (!keyboard && !mouse && !gamepad) continue;
            // An unplugged gamepad is passed over before its bindings are looked at, so its reads
            // do not happen and it cannot raise the unsupported-binding error.
            if (gamepad && !truth(script(zsc_Script_input_gamepad_is_connected, slot))) continue;
            const RValue bindings = call(f_variable_struct_get, profile, verb);
            for (int alt = 0; alt < static_cast<int>(INPUT_MAX_ALTERNATE_BINDINGS); ++alt) {
                const RValue binding = At(*this, bindings, alt);
                // The multidevice player reads on each gamepad only what is not tied to another.
                if (gamepad && multidevice) {
                    const RValue tied = on(binding, v__gamepad_index).get();
                    // A binding tied to slot 1 is skipped while the source for slot 0 is read, and
                    // an untied one is read on each connected gamepad.
                    if (!Missing(tied) && tied != slot) continue;
                }
                const RValue type = on(binding, vtype).get();
                // An empty alternate has no type, so it must be skipped here or the strict modes
                // would report it as unsupported.
                if (Missing(type)) continue;
                ZSC_LINE(50);
                if (keyboard && type == ZSC_STR("key")) {
                    if (truth(call(f_keyboard_check, on(binding, vvalue).get()))) r.Digital();
                    // A second key code that some bindings carry. It is tested besides the first,
                    // and either one held counts as a press.
                    const RValue lower = on(binding, v__android_lowercase).get();
                    if (IsOs(os, {4}) && !Missing(lower) && truth(call(f_keyboard_check, lower))) r.Digital();
                } else if ((keyboard || mouse) && type == ZSC_STR("mouse button")) {
                    // Mouse bindings answer to a keyboard source as well as a mouse one. A player
                    // with both reads them twice, which changes nothing because a press sets fixed
                    // values.
                    if (truth(script(zsc_Script_input_mouse_check, on(binding, vvalue).get()))) r.Digital();
                } else if ((keyboard || mouse) && type == ZSC_STR("mouse wheel up")) {
                    if (truth(call(b_mouse_wheel_up))) r.Digital();
                } else if ((keyboard || mouse) && type == ZSC_STR("mouse wheel down")) {
                    if (truth(call(b_mouse_wheel_down))) r.Digital();
                } else if (gamepad && (type == ZSC_STR("gamepad button") || type == ZSC_STR("gamepad axis"))) {
                    ZSC_LINE(62);
                    const RValue input = on(binding, vvalue).get();
                    if (type == ZSC_STR("gamepad button")) {
                        if (truth(script(zsc_Script_input_gamepad_check, slot, input))) r.Digital();
                        // Goes on to the next alternate; the rest of this branch is for axes only.
                        continue;
                    }
                    RValue reading = script(zsc_Script_input_gamepad_value, slot, input);
                    RValue min = on(binding, v__threshold_min).get();
                    RValue max = on(binding, v__threshold_max).get();
                    // The binding's own thresholds count only as a pair. If either is missing,
                    // both come from the player's setting for this axis, so that a pair is not
                    // mixed from two places.
                    if (Missing(min) || Missing(max)) {
                        const RValue own = callMember(player, v__axis_threshold_get, input);
                        min = on(own, vmini).get();
                        max = on(own, vmaxi).get();
                    }
                    // Turned round before rescaling, so the thresholds stay positive for both
                    // directions. With 0.2 and 1.0, a reading of -0.8 becomes 0.8 and gives 0.75,
                    // while a reading of 0.8 becomes -0.8 and gives 0.
                    if (truth(on(binding, vaxis_negative))) reading = RValue(-real(reading));
                    const RValue scaled = RValue(Rescale(real(reading), real(min), real(max)));
                    // The largest raw reading and the largest rescaled one are sought apart. Axis
                    // A at 0.5 with thresholds 0.4 and 1.0 gives about 0.17; axis B at 0.45 with
                    // 0.1 and 0.8 gives 0.5. Raw then stays 0.5 with A's thresholds, while the
                    // value 0.5 is B's.
                    if (Greater(reading, r.raw)) {
                        r.raw = reading;
                        r.rawAnalogue = true;
                        r.min = min;
                        r.max = max;
                    }
                    if (Greater(scaled, r.value)) {
                        r.value = scaled;
                        r.analogue = true;
                    }
                } else if (!lenient) {
                    ZSC_LINE(88);
                    // Reached when neither the device kind nor the binding type matched a branch
                    // above, and only in the strict modes.
                    script(zsc_Script___input_error, ZSC_STR("Binding unsupported for "), source, ZSC_STR("\n"),
                           binding);
                }
            }
        }

        ZSC_LINE(95);
        // Written for every basic verb, with or without a source, so the verb's tick finds a
        // complete set of fields. A verb without input gets zeros and the thresholds 0 and 1.
        on(state, vvalue) = r.value;
        on(state, vraw) = r.raw;
        on(state, vraw_analogue) = r.rawAnalogue;
        on(state, vanalogue) = r.analogue;
        on(state, vmin_threshold) = r.min;
        on(state, vmax_threshold) = r.max;
    }
}

// ---- Gamepads by slot --------------------------------------------------------------------------

INPUT_FUNCTION(input_gamepad_check) {
    result = truth(GamepadRead(*this, m_get_held, RValue(false)));
}
// Momentary answers are false in a frame whose momentary input was cleared.
INPUT_FUNCTION(input_gamepad_check_pressed) {
    // Answered before the gamepad is looked up, so the slot plays no part in such a frame. Held
    // checks and axis values are not gated this way.
    if (truth(on(script(zsc_Script___input_global), v__cleared))) {
        result = false;
        return;
    }
    result = truth(GamepadRead(*this, m_get_pressed, RValue(false)));
}
// A slot outside the array reads the number 0, an empty slot false.
INPUT_FUNCTION(input_gamepad_value) { result = GamepadRead(*this, m_get_value, RValue(false), RValue(0)); }
INPUT_FUNCTION(input_gamepad_delta) {
    if (truth(on(script(zsc_Script___input_global), v__cleared))) {
        result = false;
        return;
    }
    // Passed on as it comes, since a delta is a number and a conversion to bool would lose its
    // size.
    result = GamepadRead(*this, m_get_delta, RValue(false));
}
INPUT_FUNCTION(input_gamepad_is_axis) {
    result = truth(GamepadRead(*this, m_is_axis, RValue(false)));
}

// ---- Axis thresholds ---------------------------------------------------------------------------

// function input_axis_threshold_set(_axis, _min, _max, _player_index = 0)
INPUT_FUNCTION(input_axis_threshold_set) {
    ZSC_STATIC(v__global, script(zsc_Script___input_global));
    const RValue index = ArgOr(*this, 3, RValue(0));
    ZSC_LINE(3);
    VerifyPlayerIndex(*this, index);
    // The index is cast only after the check, so the array is read with a verified slot.
    const RValue player = on(statics(v__global).get(), v__players, static_cast<int>(index)).get();
    result = callMember(player, v__axis_threshold_set, arg(0), arg(1), arg(2));
}

// function input_axis_threshold_get(_axis, _player_index = 0)
INPUT_FUNCTION(input_axis_threshold_get) {
    ZSC_STATIC(v__global, script(zsc_Script___input_global));
    const RValue index = ArgOr(*this, 1, RValue(0));
    ZSC_LINE(10);
    VerifyPlayerIndex(*this, index);
    const RValue player = on(statics(v__global).get(), v__players, static_cast<int>(index)).get();
    // The same player method that the source reader falls back on, so a script sees the thresholds
    // used for bindings without their own.
    result = callMember(player, v__axis_threshold_get, arg(0));
}

// ---- Mouse buttons -----------------------------------------------------------------------------

namespace {

bool MouseBlocked(const Frame& f, const RValue& global) {
    return !truth(f.on(global, v__mouse_allowed_on_platform)) || truth(f.on(global, v__window_focus_block_mouse));
}

// The three checks: held, pressed or released, each with its own device test and primary button.
enum class Edge { Held, Pressed, Released };

RValue MouseCheck(const ScriptFrame& f, Edge edge) {
    const RValue global = f.script(zsc_Script___input_global);
    const RValue& button = f.arg(0);
    // A blocked mouse holds no button, so the question for "none" is answered true and each other
    // one false, for pressed and released as well as held.
    if (MouseBlocked(f, global)) return RValue(button == RValue(mb_none));
    const FunctionRecord& test = edge == Edge::Held      ? b_device_mouse_check_button
                                 : edge == Edge::Pressed ? b_device_mouse_check_button_pressed
                                                         : b_device_mouse_check_button_released;
    // Buttons other than the primary one go straight to device 0. Pointers and tap clicks concern
    // only the primary button and the two answers that depend on it, any and none.
    if (button != RValue(1) && button != RValue(mb_any) && button != RValue(mb_none)) return f.call(test, 0, button);
    // A release is judged by the previous pointer index, the other two checks by the current one.
    const RValue pointer = f.on(global, edge == Edge::Released ? v__pointer_index_previous : v__pointer_index).get();
    bool primary;
    if (edge == Edge::Held) {
        // With a pointer above 0 only that pointer is asked. Otherwise device 0 decides, and a tap
        // click counts as a press of the primary button.
        primary = pointer > RValue(0) ? truth(f.call(test, pointer, 1))
                                      : truth(f.call(test, 0, 1)) || truth(f.on(global, v__tap_click));
    } else {
        const RValue os = f.global(v_os_type).get();
        const bool windows = os == RValue(0);
        // On the listed systems the pointer flags in the global struct decide. Windows with
        // pointer 0 is the exception and asks the device, as the systems outside the list do.
        if (IsOs(os, {3, 4, 20, 0}) && !(windows && pointer == RValue(0)))
            primary = truth(f.on(global, edge == Edge::Pressed ? v__pointer_pressed : v__pointer_released));
        else
            primary = truth(f.call(test, 0, 1)) || truth(f.on(global, v__tap_click));
    }
    if (button == RValue(1)) return RValue(primary);
    // The primary result may come from a tap or a pointer that device 0 knows nothing of, so it is
    // taken first. Only without it is the device asked about the other buttons.
    if (button == RValue(mb_any)) return primary ? RValue(true) : f.call(test, 0, mb_any);
    // The same reason in reverse: during a tap click device 0 may report no button at all, yet
    // "none" must be false.
    return primary ? RValue(false) : f.call(test, 0, mb_none);
}

}  // namespace

// function __input_mouse_button(): the button held now, 0 for none.
INPUT_FUNCTION(__input_mouse_button) {
    ZSC_STATIC(v__global, script(zsc_Script___input_global));
    const RValue _global = statics(v__global).get();
    ZSC_LINE(2);
    if (MouseBlocked(*this, _global)) {
        result = 0;
        return;
    }
    const RValue pointer = on(_global, v__pointer_index).get();
    // A pointer above 0 is asked only about the primary button, so the answer there is 1 or 0.
    if (pointer > RValue(0)) {
        result = truth(call(b_device_mouse_check_button, pointer, 1)) ? 1 : 0;
        return;
    }
    ZSC_LINE(10);
    if (IsOs(global(v_os_type).get(), {0, 1, 6})) {
        const RValue held = global(m_mouse_button).get();
        // The runtime's own button wins. Only when it is 0 does a tap click stand in, as button 1.
        result = held != RValue(0) ? held : RValue(truth(on(_global, v__tap_click)) ? 1 : 0);
        return;
    }
    // Counts down, so the highest button wins when several are held: with 1 and 3 down the answer
    // is 3.
    for (int button = 5; button >= 1; --button)
        if (truth(call(b_device_mouse_check_button, 0, button))) {
            result = button;
            return;
        }
    result = 0;
}

INPUT_FUNCTION(input_mouse_check) {
    result = MouseCheck(*this, Edge::Held);
}
INPUT_FUNCTION(input_mouse_check_pressed) {
    result = MouseCheck(*this, Edge::Pressed);
}
INPUT_FUNCTION(input_mouse_check_released) {
    result = MouseCheck(*this, Edge::Released);
}

INPUT_SCRIPT_FILE(__input_player_tick)
