// A player: the unit through which the game reads its controls. One struct per player slot (and
// the default player, which holds the configured default bindings), with its sources, profiles,
// verb states, thresholds, vibration, colour, cursor and gyro settings. This file holds the
// constructor, the profiles and the source set; the bindings, verbs and reset are in
// input_player_bindings.cpp, the haptics and switches in input_player_haptics.cpp.
#include <limits>

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"

using namespace zsc;
using namespace input;

// Declared here rather than defined: this is the global through which the player constructor
// reaches the cursor's constructor, and it is read when a player is built.
ZSC_DECLARE_VARIABLE(g___input_class_cursor);

// The single list of the player's methods. It is expanded twice, once to declare each method and
// once in the constructor to store each as a static, so a name added here needs a matching
// INPUT_METHOD definition, and a method left out cannot be reached through callMember.
#define INPUT_PLAYER_METHODS(X)                                                                              \
    X(__trigger_effect_set) X(__trigger_effect_pause)                                                        \
    X(__profile_create) X(__profile_destroy) X(__profile_exists) X(__profile_get_array) X(__profile_set)     \
    X(__profile_get) X(__profile_get_auto) X(__profile_set_auto) X(__profile_ensure)                         \
    X(__profile_reset_bindings) X(__sources_clear) X(__source_add) X(__source_remove) X(__source_contains)  \
    X(__source_get_gamepad) X(__sources_validate_binding) X(__binding_get) X(__binding_set)                 \
    X(__binding_remove) X(__binding_reset) X(__verb_ensure) X(__axis_threshold_set) X(__axis_threshold_get) \
    X(__verb_set_from_virtual) X(__reset) X(__vibration_add_event) X(__gyro_enabled_set) X(__tick_vibration) \
    X(__color_set) X(tick) X(tick_basic_verbs) X(tick_chord_verbs) X(__motion_data_get) X(__add_chord) X(__mouse_enabled_set) \
    X(__verb_group_ensure) X(__verb_group_active) X(__verb_group_is_active) X(__verb_set) X(__profile_export)     \
    X(__profile_import) X(__export) X(__import) X(__get_invalid_gamepad_bindings)                           \
    X(__tick_binding_scan) X(__binding_scan_success) X(__binding_scan_failure) X(__sources_any_input)

#define INPUT_PLAYER_DECLARE(name) INPUT_DECLARE_METHOD(__input_class_player, name);
INPUT_PLAYER_METHODS(INPUT_PLAYER_DECLARE)
#undef INPUT_PLAYER_DECLARE

namespace {

namespace KIND = __INPUT_SOURCE_KIND;
// Start value for the last input time. Every finite time is greater, so a player that has had no
// input compares as older than one that has.
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
// Reason code handed to __binding_scan_failure when the source set changes under a running scan,
// both on adding a source and on clearing them.
constexpr double kScanSourcesEdited = -11;

// Reads a member whose name is known only at run time, such as a profile or verb name; fixed
// members go through on() and self() instead.
RValue Get(const Frame& f, const RValue& s, const RValue& name) { return f.call(f_variable_struct_get, s, name); }
bool Has(const Frame& f, const RValue& s, const RValue& name) {
    return truth(f.call(f_variable_struct_exists, s, name));
}
int Length(const Frame& f, const RValue& array) { return static_cast<int>(real(f.call(f_array_length, array))); }

// The source a pointer source stands for on this platform: on a touch platform the mouse source
// is the touch source; elsewhere the touch source is the mouse (keyboard-and-mouse) source.
RValue PointerSource(const Frame& f, const RValue& global, const RValue& source) {
    // Sources are compared by identity, and one that is neither the mouse nor the touch source
    // comes back unchanged. The methods that add, remove or look up a source pass it through here
    // first, so they agree on which object is stored: on a touch platform, adding the mouse source
    // stores the touch source, and removing the mouse source later finds it.
    const RValue os = f.global(v_os_type).get();
    bool touchPlatform = os == RValue(4) || os == RValue(3) || os == RValue(20) || os == RValue(21);
    if (INPUT_WINDOWS_TOUCH_PRIMARY && os == RValue(0)) touchPlatform = true;
    const RValue mouse = f.on(global, v__source_mouse).get();
    const RValue touch = f.on(global, v__source_touch).get();
    if (touchPlatform && SameObject(source, mouse)) return touch;
    if (!touchPlatform && SameObject(source, touch)) return mouse;
    return source;
}

// Whether holding this source makes a player the library's touch player. The touch source does on
// every platform; the mouse source does only when the settings let it drive virtual buttons.
// Callers pass the source after PointerSource has substituted it.
bool IsPointerSource(const Frame& f, const RValue& global, const RValue& source) {
    return SameObject(source, f.on(global, v__source_touch).get()) ||
           (INPUT_MOUSE_ALLOW_VIRTUAL_BUTTONS && SameObject(source, f.on(global, v__source_mouse).get()));
}

}  // namespace

// function __input_class_player() constructor
INPUT_CONSTRUCTOR(__input_class_player) {
    // 1. The shared state and methods, made on the first construction.
    ZSC_LINE(2);
    // The methods read this as self(v__global), though no field of that name is set on the
    // instance: the lookup reaches the static. It must therefore exist before any method runs.
    ZSC_STATIC(v__global, script(zsc_Script___input_global));
// The pasted name gives the record used in calls: __profile_set is stored under v__profile_set,
// and tick under vtick. All are in place before the constructor calls __gyro_enabled_set further
// down.
#define INPUT_PLAYER_STATIC(name) ZSC_STATIC(v##name, method(zsc_Method___input_class_player_##name, false));
    INPUT_PLAYER_METHODS(INPUT_PLAYER_STATIC)
#undef INPUT_PLAYER_STATIC
    const RValue _global = statics(v__global).get();

    // 2. Index, sources, verb and chord states, last input.
    ZSC_LINE(60);
    // No slot is assigned yet. Until the index is set, messages show it as undefined and the test
    // for player 0 in __profile_get_auto does not match.
    self(v__index) = undefined();
    // Arrays and structs are made anew for each instance rather than as statics, so players do not
    // share sources, verb states or profiles.
    self(v__source_array) = NewArray();
    self(v__verb_state_dict) = NewStruct();
    self(v__chord_state_dict) = NewStruct();
    self(v__last_input_time) = kMinusInfinity;
    self(v__verb_group_state_dict) = NewStruct();

    // 3. Vibration, trigger effects, colour.
    ZSC_LINE(68);
    self(v__vibration_paused) = false;
    self(v__vibration_strength) = INPUT_VIBRATION_DEFAULT_STRENGTH;
    self(v__vibration_event_array) = NewArray();
    self(v__vibration_overflow) = false;
    self(v__trigger_effect_paused) = false;
    self(v__trigger_effect_strength) = INPUT_TRIGGER_EFFECT_DEFAULT_STRENGTH;
    self(v__trigger_intercepted_left) = false;
    self(v__trigger_intercepted_right) = false;
    self(v__trigger_effect_left) = undefined();
    self(v__trigger_effect_right) = undefined();
    self(v__color) = undefined();

    // 4. Binding scan.
    ZSC_LINE(80);
    // Zero means no scan is running. The source methods treat a value above zero as a scan in
    // progress and end it before they change the set.
    self(v__rebind_state) = 0;
    self(v__rebind_start_time) = on(_global, v__current_time).get();
    self(v__rebind_success_callback) = undefined();
    self(v__rebind_failure_callback) = undefined();
    self(v__rebind_source_filter) = undefined();
    self(v__rebind_ignore_struct) = undefined();
    self(v__rebind_allow_struct) = undefined();

    // 5. Thresholds, profiles, ghost, gamepad type, connection.
    ZSC_LINE(89);
    self(v__axis_thresholds_dict) = NewStruct();
    self(v__profiles_dict) = NewStruct();
    // Undefined means no profile is selected. __profile_destroy returns to this state when the
    // selected profile is removed, then tries to choose another.
    self(v__profile_name) = undefined();
    self(v__ghost) = false;
    self(v__gamepad_type_override) = undefined();
    // This flag, not the length of the source array, is what input_player_connected and
    // input_player_connected_count report, so a new player counts as disconnected.
    self(v__connected) = false;
    self(v__post_disconnection_tick) = false;

    // 6. The cursor, which refers back to this player.
    ZSC_LINE(98);
    // The back reference is stored only after the cursor's constructor has returned, so that
    // constructor cannot rely on it. Player and cursor refer to each other from here on.
    self(v__cursor) = construct(global(g___input_class_cursor).get());
    on(self(v__cursor).get(), v__player) = ObjectValue(self_ptr);

    // 7. Cursor switches and gyro settings.
    ZSC_LINE(102);
    self(v__cursor_inverted) = false;
    self(v__mouse_enabled) = true;
    self(v__gyro_gamepad) = undefined();
    self(v__gyro_axis_x) = RValue(int64_t{1});
    self(v__gyro_axis_y) = RValue(int64_t{0});
    self(v__gyro_sensitivity_x) = INPUT_GYRO_DEFAULT_SENSITIVITY_X;
    self(v__gyro_sensitivity_y) = INPUT_GYRO_DEFAULT_SENSITIVITY_Y;

    // 8-9. The gyro's screen size is recorded, the gyro left off.
    ZSC_LINE(111);
    // The order matters: the assignment after the call leaves the field false whatever the call
    // stored in it. The gyro sensitivities and axes are set beforehand, so the call finds them
    // filled in.
    callMember(ObjectValue(self_ptr), v__gyro_enabled_set, true);
    self(v__gyro_enabled) = false;
    RValue_SetUndefined(&result);
}

// ---- Profiles ---------------------------------------------------------------------------------

INPUT_METHOD(__input_class_player, __profile_create) {
    // Builds a complete profile, with a full row of empty slots for each basic verb, and stores it
    // in the dictionary only at the end. A name already in use is an error, unlike in
    // __profile_ensure, which accepts it.
    const RValue& name = arg(0);
    const RValue profiles = self(v__profiles_dict).get();
    ZSC_LINE(120);
    if (Has(*this, profiles, name))
        script(zsc_Script___input_error, ZSC_STR("Profile \""), name, ZSC_STR("\" already exists for player "),
               self(v__index).get());
    const RValue profile = NewStruct();
    const RValue verbs = on(self(v__global).get(), v__basic_verb_array).get();
    const int count = Length(*this, verbs);
    ZSC_LINE(126);
    for (int i = 0; i < count; ++i) {
        // Each verb gets its own array, and the empty binding is requested once per slot. With 3
        // verbs and 2 alternates that makes 3 arrays and 6 requests. The undefined fill is
        // overwritten at once.
        const RValue slots = call(f_array_create, static_cast<int>(INPUT_MAX_ALTERNATE_BINDINGS), undefined());
        for (int k = 0; k < static_cast<int>(INPUT_MAX_ALTERNATE_BINDINGS); ++k)
            call(f_array_set, slots, k, script(zsc_Script_input_binding_empty));
        call(f_variable_struct_set, profile, At(*this, verbs, i), slots);
    }
    call(f_variable_struct_set, profiles, name, profile);
}

// Removes a profile from this player. Names in the default profile dictionary are refused. A name
// the player lacks removes nothing, but the automatic choice at the end may still run.
INPUT_METHOD(__input_class_player, __profile_destroy) {
    const RValue& name = arg(0);
    ZSC_LINE(136);
    if (Has(*this, on(self(v__global).get(), v__default_profile_dict).get(), name))
        script(zsc_Script___input_error, ZSC_STR("Cannot remove profile \""), name,
               ZSC_STR("\" as it is a default profile"));
    // The selection is dropped before the profile goes, so the name never points at a removed
    // entry, and the undefined name then triggers the automatic choice.
    if (self(v__profile_name).get() == name) self(v__profile_name) = undefined();
    ZSC_LINE(141);
    if (Has(*this, self(v__profiles_dict).get(), name))
        call(f_variable_struct_remove, self(v__profiles_dict).get(), name);
    // Also true when no profile was selected before the call. If the automatic choice yields no
    // name, __profile_set logs a warning and the selection stays undefined.
    if (self(v__profile_name).get().Kind() == KIND_UNDEFINED)
        callMember(Self(), v__profile_set, callMember(Self(), v__profile_get_auto));
}

// A missing or undefined name counts as existing because __profile_get reads it as the current
// profile. This holds even when no profile is selected.
INPUT_METHOD(__input_class_player, __profile_exists) {
    const RValue& name = arg(0);
    ZSC_LINE(149);
    result = name.Kind() == KIND_UNDEFINED || name.Kind() == KIND_UNSET || Has(*this, self(v__profiles_dict).get(), name);
}

INPUT_METHOD(__input_class_player, __profile_get_array) {
    ZSC_LINE(154);
    result = call(f_variable_struct_get_names, self(v__profiles_dict).get());
}

INPUT_METHOD(__input_class_player, __profile_set) {
    // A missing argument and an explicit undefined take the same path: a warning is logged and the
    // current profile stays selected. This method therefore cannot clear the selection.
    const RValue name = arg(0).Kind() == KIND_UNSET ? undefined() : arg(0);
    ZSC_LINE(159);
    if (name.Kind() == KIND_UNDEFINED) {
        script(zsc_Script___input_trace, ZSC_STR("Warning! Failed to set profile for player "), self(v__index).get(),
               ZSC_STR(" (was "), name, ZSC_STR(")"));
        return;
    }
    ZSC_LINE(164);
    if (!Has(*this, self(v__profiles_dict).get(), name))
        script(zsc_Script___input_error, ZSC_STR("Profile \""), name, ZSC_STR("\" doesn't exist for player "),
               self(v__index).get());
    // Logged only on a change, so repeated calls with the same name, as from __profile_set_auto,
    // do not fill the log.
    if (self(v__profile_name).get() != name)
        script(zsc_Script___input_trace, ZSC_STR("Setting player "), self(v__index).get(), ZSC_STR(" profile to \""),
               name, ZSC_STR("\""));
    self(v__profile_name) = name;
}

// Resolves a name rather than returning the profile struct: undefined becomes the selected name,
// which may itself be undefined, and any other name must exist in the dictionary.
INPUT_METHOD(__input_class_player, __profile_get) {
    const RValue& name = arg(0);
    ZSC_LINE(175);
    if (name.Kind() == KIND_UNDEFINED || name.Kind() == KIND_UNSET) {
        result = self(v__profile_name).get();
        return;
    }
    if (!Has(*this, self(v__profiles_dict).get(), name))
        script(zsc_Script___input_error, ZSC_STR("Profile \""), name, ZSC_STR("\" doesn't exist for player "),
               self(v__index).get());
    result = name;
}

// Chooses a profile name from the sources held and changes nothing. It assigns no result for a
// ghost or a player without sources. It does not check that the name exists; __profile_set does
// that.
INPUT_METHOD(__input_class_player, __profile_get_auto) {
    const RValue _global = self(v__global).get();
    ZSC_LINE(187);
    if (truth(self(v__ghost))) return;
    // Tested before the sources are counted, so in this mode player 0 gets the multidevice profile
    // even with no source or just one.
    if (on(_global, v__source_mode).get() == RValue(INPUT_SOURCE_MODE::MULTIDEVICE) &&
        self(v__index).get() == RValue(0)) {
        result = str(INPUT_AUTO_PROFILE_FOR_MULTIDEVICE);
        return;
    }
    const RValue sources = self(v__source_array).get();
    const int count = Length(*this, sources);
    ZSC_LINE(195);
    if (count == 0) return;
    // Only the number counts, not the kinds: two gamepads give the mixed profile just as a
    // keyboard with a gamepad does. The kind decides only when there is exactly one source.
    if (count >= 2) {
        result = str(INPUT_AUTO_PROFILE_FOR_MIXED);
        return;
    }
    const RValue kind = on(At(*this, sources, 0), v__source).get();
    if (kind == RValue(KIND::KEYBOARD) || kind == RValue(KIND::MOUSE)) {
        result = str(INPUT_AUTO_PROFILE_FOR_KEYBOARD);
    } else if (kind == RValue(KIND::TOUCH)) {
        result = str(INPUT_AUTO_PROFILE_FOR_TOUCH);
    } else if (kind == RValue(KIND::GAMEPAD)) {
        result = str(INPUT_AUTO_PROFILE_FOR_GAMEPAD);
    } else {
        ZSC_LINE(209);
        script(zsc_Script___input_error, ZSC_STR("Invalid source ("), kind, ZSC_STR(")"));
    }
}

INPUT_METHOD(__input_class_player, __profile_set_auto) {
    ZSC_LINE(214);
    const RValue profile = callMember(Self(), v__profile_get_auto);
    // With no name to offer, the current profile is kept and the warning in __profile_set is
    // avoided.
    if (profile.Kind() != KIND_UNDEFINED) callMember(Self(), v__profile_set, profile);
}

INPUT_METHOD(__input_class_player, __profile_ensure) {
    const RValue& name = arg(0);
    ZSC_LINE(220);
    if (name == ZSC_STR("")) script(zsc_Script___input_error, ZSC_STR("Profile name cannot be an empty string"));
    const RValue profiles = self(v__profiles_dict).get();
    // An existing profile is left as it is; its verbs are not checked or filled in here.
    if (truth(call(f_is_struct, Get(*this, profiles, name)))) return;
    ZSC_LINE(225);
    // The empty struct is stored first because __verb_ensure is given the profile's name, not the
    // struct, and has to find it through the dictionary.
    call(f_variable_struct_set, profiles, name, NewStruct());
    const RValue verbs = on(self(v__global).get(), v__basic_verb_array).get();
    const int count = Length(*this, verbs);
    for (int i = 0; i < count; ++i) callMember(Self(), v__verb_ensure, name, At(*this, verbs, i));
}

INPUT_METHOD(__input_class_player, __profile_reset_bindings) {
    const RValue& name = arg(0);
    const RValue verbs = on(self(v__global).get(), v__basic_verb_array).get();
    const int count = Length(*this, verbs);
    ZSC_LINE(235);
    // Resets every alternate of every basic verb, one call each: 10 verbs with 2 alternates make
    // 20 calls. The name is passed on as given, without a check here.
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < static_cast<int>(INPUT_MAX_ALTERNATE_BINDINGS); ++k)
            callMember(Self(), v__binding_reset, name, At(*this, verbs, i), k);
}

// ---- Source set -------------------------------------------------------------------------------

INPUT_METHOD(__input_class_player, __sources_clear) {
    const RValue _global = self(v__global).get();
    const RValue sources = self(v__source_array).get();
    ZSC_LINE(245);
    // A scan is ended only if there is something to clear, so clearing an already empty player
    // leaves its scan running.
    if (self(v__rebind_state).get() > 0 && Length(*this, sources) > 0)
        callMember(Self(), v__binding_scan_failure, kScanSourcesEdited);
    // Counted after the scan's failure call, so the loop works with the length that call left
    // behind.
    const int count = Length(*this, sources);
    for (int i = 0; i < count; ++i) {
        const RValue source = At(*this, sources, i);
        // Colour and trigger effects live on the device, so they are reset while the array still
        // holds the gamepad's number; after the resize it could no longer be looked up.
        if (on(source, v__source).get() == RValue(KIND::GAMEPAD)) {
            ZSC_LINE(251);
            script(zsc_Script___input_gamepad_reset_color, on(source, v__gamepad).get());
            script(zsc_Script___input_gamepad_stop_trigger_effects, on(source, v__gamepad).get());
        }
    }
    ZSC_LINE(256);
    // The touch role is given up only if this player holds it; otherwise clearing one player would
    // take it from another.
    if (SameObject(on(_global, v__touch_player).get(), Self())) script(zsc_Script___input_virtual_player_set, undefined());
    // The local refers to the player's own array, so the resize empties the set in place and
    // nothing is written back to the field.
    call(f_array_resize, sources, 0);
    self(v__last_input_time) = on(_global, v__current_time).get();
}

INPUT_METHOD(__input_class_player, __source_add) {
    const RValue _global = self(v__global).get();
    const RValue source = PointerSource(*this, _global, arg(0));
    const RValue sources = self(v__source_array).get();
    const int count = Length(*this, sources);
    ZSC_LINE(266);
    // The duplicate test uses the substituted source and comes before any side effect. On a touch
    // platform, a player holding touch who is given the mouse source returns here, with scan,
    // input time and colour untouched.
    for (int i = 0; i < count; ++i)
        if (SameObject(At(*this, sources, i), source)) return;
    if (self(v__rebind_state).get() > 0) callMember(Self(), v__binding_scan_failure, kScanSourcesEdited);
    ZSC_LINE(270);
    call(f_array_push, sources, source);
    self(v__last_input_time) = on(_global, v__current_time).get();
    // The stored colour and the trigger effects are applied again to take in the new device. Both
    // calls come after the push because neither is handed the new source.
    callMember(Self(), v__color_set, self(v__color).get());
    script(zsc_Script___input_player_apply_trigger_effects, self(v__index).get());
    ZSC_LINE(275);
    if (IsPointerSource(*this, _global, source)) script(zsc_Script___input_virtual_player_set, Self());
}

// Removes every occurrence of the source, compared by identity after substitution. A source that
// is not held leaves the set unchanged.
INPUT_METHOD(__input_class_player, __source_remove) {
    const RValue _global = self(v__global).get();
    const RValue source = PointerSource(*this, _global, arg(0));
    const RValue sources = self(v__source_array).get();
    const int steps = Length(*this, sources);
    ZSC_LINE(284);
    int i = 0;
    // The index stays put after a deletion because the next element slides into its place.
    // Removing A from [A, B, A]: step 0 deletes the first A, step 1 passes B and moves the index
    // to 1, step 2 deletes the last A, leaving [B].
    for (int step = 0; step < steps; ++step) {
        if (i >= Length(*this, sources)) break;
        const RValue element = At(*this, sources, i);
        if (!SameObject(element, source)) {
            ++i;
            continue;
        }
        ZSC_LINE(291);
        if (on(element, v__source).get() == RValue(KIND::GAMEPAD)) {
            script(zsc_Script___input_gamepad_reset_color, on(element, v__gamepad).get());
            script(zsc_Script___input_gamepad_stop_trigger_effects, on(element, v__gamepad).get());
        }
        if (IsPointerSource(*this, _global, source) && SameObject(on(_global, v__touch_player).get(), Self()))
            script(zsc_Script___input_virtual_player_set, undefined());
        call(f_array_delete, sources, i, 1);
    }
}

INPUT_METHOD(__input_class_player, __source_contains) {
    const RValue _global = self(v__global).get();
    // Substitution is on unless the second argument is given and false. Off a touch platform,
    // asking for the touch source is thus answered for the mouse source by default, but for touch
    // itself when it is false.
    const bool substitute = argc < 2 || arg(1).Kind() == KIND_UNDEFINED || truth(arg(1));
    const RValue source = substitute ? PointerSource(*this, _global, arg(0)) : arg(0);
    const RValue sources = self(v__source_array).get();
    const int count = Length(*this, sources);
    ZSC_LINE(306);
    // The general gamepad source stands for any gamepad, so it matches by kind. Other sources,
    // including a particular gamepad, are left to __equal_to below.
    if (SameObject(source, on(_global, v__source_gamepad).get())) {
        for (int i = 0; i < count; ++i)
            if (on(At(*this, sources, i), v__source).get() == RValue(KIND::GAMEPAD)) {
                result = true;
                return;
            }
        result = false;
        return;
    }
    ZSC_LINE(315);
    for (int i = 0; i < count; ++i)
        if (truth(callMember(At(*this, sources, i), v__equal_to, source))) {
            result = true;
            return;
        }
    result = false;
}

// Returns the first connected gamepad in the order the sources were added, or -1 when there is
// none. Callers must test for -1 before using it as a device number.
INPUT_METHOD(__input_class_player, __source_get_gamepad) {
    const RValue sources = self(v__source_array).get();
    const int count = Length(*this, sources);
    ZSC_LINE(326);
    for (int i = 0; i < count; ++i) {
        const RValue gamepad = on(At(*this, sources, i), v__gamepad).get();
        if (truth(script(zsc_Script_input_gamepad_is_connected, gamepad))) {
            result = gamepad;
            return;
        }
    }
    result = -1;
}

// A binding is accepted as soon as one source accepts it, so a player without sources accepts
// none.
INPUT_METHOD(__input_class_player, __sources_validate_binding) {
    const RValue sources = self(v__source_array).get();
    const int count = Length(*this, sources);
    ZSC_LINE(339);
    for (int i = 0; i < count; ++i)
        if (truth(callMember(At(*this, sources, i), v__validate_binding, arg(0)))) {
            result = true;
            return;
        }
    result = false;
}

INPUT_SCRIPT_FILE(__input_player)
