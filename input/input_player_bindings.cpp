// A player's binding slots (read, set with the device check of the automatic profiles, remove,
// reset to the default player's), its verb states and binding arrays, its axis thresholds, the
// offers of virtual buttons, and the reset of its settings.
#include <string>

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"

using namespace zsc;
using namespace input;

// Keeps one player's bindings as nested data: profile name to verb name to an array of slots, each
// slot holding one binding. The slot methods first resolve the caller's profile argument through
// __profile_get, then index that data with the floored alternate. Setting, removing and resetting
// write into an array that must already exist, and __verb_ensure is what makes it, together with
// the verb's state. Virtual button offers land in those same states. Axis thresholds sit in a
// separate dictionary that fills as axes are asked for, and __reset replaces it with an empty one.
ZSC_DECLARE_VARIABLE(g___input_class_verb_state);

namespace {

namespace KIND = __INPUT_SOURCE_KIND;

// Anything that is not a struct yields undefined instead of an error, so lookups can be nested:
// with a missing profile, the inner Get gives undefined and the outer one passes undefined on for
// the verb.
RValue Get(const Frame& f, const RValue& s, const RValue& name) {
    if (!truth(f.call(f_is_struct, s))) return undefined();
    return f.call(f_variable_struct_get, s, name);
}
bool Has(const Frame& f, const RValue& s, const RValue& name) {
    return truth(f.call(f_is_struct, s)) && truth(f.call(f_variable_struct_exists, s, name));
}
// Fractions go to the slot below, so 1.9 means slot 1. The range is not checked here; callers must
// pass an alternate below INPUT_MAX_ALTERNATE_BINDINGS.
int Slot(const Frame& f, const RValue& alternate) { return static_cast<int>(real(f.call(f_floor, alternate))); }

// The name a binding shows in messages: its label.
RValue BindingName(const Frame& f, const RValue& binding) {
    if (!truth(f.script(zsc_Script_input_value_is_binding, binding))) return ZSC_STR("not a binding");
    return f.on(binding, v__label).get();
}

// The empty binding script runs once per slot. Passing a single result to array_create would put
// the same reference into each slot, and a change made through one slot could then show in the
// others.
RValue NewSlots(const Frame& f) {
    const RValue slots = f.call(f_array_create, static_cast<int>(INPUT_MAX_ALTERNATE_BINDINGS), undefined());
    for (int k = 0; k < static_cast<int>(INPUT_MAX_ALTERNATE_BINDINGS); ++k)
        f.call(f_array_set, slots, k, f.script(zsc_Script_input_binding_empty));
    return slots;
}

}  // namespace

// The binding in a slot; without a profile the shared empty binding, or with fallback the slot of
// the profile the platform's devices suggest.
INPUT_METHOD(__input_class_player, __binding_get) {
    // The empty binding is made on the first call and kept in the method's statics; the Has test
    // stops later calls from building it again. Callers receive that same struct, so it must be
    // treated as read-only.
    static StaticStruct shared(reinterpret_cast<const void*>(&zsc_Method___input_class_player___binding_get));
    ZSC_LINE(2);
    if (!shared.Has(v__binding_get)) shared.Init(v__binding_get, script(zsc_Script_input_binding_empty));
    const RValue empty = shared.Ref(v__binding_get).get();
    const RValue _global = self(v__global).get();
    const RValue& verb = arg(1);
    ZSC_LINE(6);
    RValue profile = callMember(Self(), v__profile_get, arg(0));
    if (profile.Kind() == KIND_UNDEFINED) {
        const RValue os = global(v_os_type).get();
        if (!truth(arg(3))) {
            result = empty;
            return;
        }
        ZSC_LINE(13);
        // Keyboard is preferred, but only on the listed platforms and only when it is both allowed
        // and bound somewhere. With os 0, keyboard allowed, no keyboard binding defined and a
        // gamepad binding defined, the first test fails and the gamepad profile is chosen.
        if ((os == RValue(0) || os == RValue(1) || os == RValue(6)) && truth(on(_global, v__keyboard_allowed)) &&
            truth(on(_global, v__any_keyboard_binding_defined))) {
            profile = str(INPUT_AUTO_PROFILE_FOR_KEYBOARD);
        } else if (truth(on(_global, v__any_gamepad_binding_defined))) {
            profile = str(INPUT_AUTO_PROFILE_FOR_GAMEPAD);
        } else {
            result = empty;
            return;
        }
    }
    ZSC_LINE(24);
    const RValue slots = Get(*this, Get(*this, self(v__profiles_dict).get(), profile), verb);
    // A profile without this verb ends here with no result assigned. Unlike the exits above, this
    // one does not hand back the shared empty binding, so callers must cope with both outcomes.
    if (!truth(call(f_is_array, slots))) return;
    result = At(*this, slots, Slot(*this, arg(2)));
}

// The slot is written only after the device checks have passed. A refusal is reported through
// __input_error under strict checking and as a trace warning otherwise, and the old binding stays
// in place.
INPUT_METHOD(__input_class_player, __binding_set) {
    const RValue _global = self(v__global).get();
    const RValue& verb = arg(1);
    const RValue& alternate = arg(2);
    const RValue& binding = arg(3);
    ZSC_LINE(33);
    const RValue profile = callMember(Self(), v__profile_get, arg(0));
    if (profile.Kind() == KIND_UNDEFINED) {
        script(zsc_Script___input_trace, ZSC_STR("Warning! Cannot set binding, profile was "), profile);
        return;
    }
    const RValue name = BindingName(*this, binding);
    const RValue keyboardProfile = str(INPUT_AUTO_PROFILE_FOR_KEYBOARD);
    const RValue touchProfile = str(INPUT_AUTO_PROFILE_FOR_TOUCH);
    const RValue gamepadProfile = str(INPUT_AUTO_PROFILE_FOR_GAMEPAD);
    ZSC_LINE(42);
    // Only the three single-device profiles are checked. The two inequality tests matter when the
    // configured names coincide: if the mixed profile carries the same name as the keyboard one,
    // it must accept bindings of every device, so the check is skipped.
    if ((profile == keyboardProfile || profile == touchProfile || profile == gamepadProfile) &&
        profile != str(INPUT_AUTO_PROFILE_FOR_MIXED) && profile != str(INPUT_AUTO_PROFILE_FOR_MULTIDEVICE)) {
        const bool strict = truth(on(_global, v__strict_binding_check));
        const RValue warning = ZSC_STR("Warning! ");
        const RValue sourceType = callMember(binding, v__get_source_type);
        // The refusal's pieces: the first piece goes after "Warning! " when it only warns.
        const auto refuse = [&](const char* device) {
            const RValue first = str((std::string(device) + " binding \"").c_str());
            if (strict) {
                script(zsc_Script___input_error, first, name, ZSC_STR("\" not supported for profile \""), profile,
                       ZSC_STR("\""));
            } else {
                script(zsc_Script___input_trace, warning + first, name, ZSC_STR("\" not supported for profile \""),
                       profile, ZSC_STR("\""));
            }
        };
        ZSC_LINE(57);
        // The lookup only selects the message. The label's character code is matched against the
        // gamepad constants, which reveals a gamepad constant that was passed where a key was
        // expected; "unknown" means no match and leads to the ordinary refusal.
        if (sourceType == RValue(KIND::KEYBOARD) && profile != keyboardProfile) {
            const RValue constant =
                script(zsc_Script_input_gamepad_constant_get_name, call(f_ord, text(name)));
            if (constant != ZSC_STR("unknown")) {
                const RValue first = ZSC_STR("Gamepad constant value ");
                if (strict) {
                    script(zsc_Script___input_error, first, constant,
                           ZSC_STR(" cannot be used as keyboard binding for verb "), verb, ZSC_STR(" in profile "),
                           profile);
                } else {
                    script(zsc_Script___input_trace, warning + first, constant,
                           ZSC_STR(" cannot be used as keyboard binding for verb "), verb, ZSC_STR(" in profile "),
                           profile);
                }
            } else {
                refuse("Keyboard");
            }
            // Leaves in the non-strict case too: a warning still means the binding is not stored.
            return;
        }
        ZSC_LINE(75);
        // Mouse bindings belong to the keyboard profile, there being no profile of their own. They
        // pass there and are refused in the touch and gamepad profiles.
        if (sourceType == RValue(KIND::MOUSE) && profile != keyboardProfile) {
            refuse("Mouse");
            return;
        }
        if (sourceType == RValue(KIND::TOUCH) && profile != touchProfile) {
            refuse("Touchscreen");
            return;
        }
        if (sourceType == RValue(KIND::GAMEPAD) && profile != gamepadProfile) {
            refuse("Gamepad");
            return;
        }
    }
    ZSC_LINE(88);
    // Reached by bindings that fit their profile, by source types other than the four tested
    // above, and by profiles outside the check. The write changes the profile's own array in
    // place, so nothing has to be stored back into the dictionary.
    call(f_array_set, Get(*this, Get(*this, self(v__profiles_dict).get(), profile), verb), Slot(*this, alternate),
         binding);
    script(zsc_Script___input_trace, ZSC_STR("Binding for profile \""), profile, ZSC_STR("\" verb \""), verb,
           ZSC_STR("\" alternate "), alternate, ZSC_STR(" set to \""), name, ZSC_STR("\""));
}

INPUT_METHOD(__input_class_player, __binding_remove) {
    ZSC_LINE(96);
    const RValue profile = callMember(Self(), v__profile_get, arg(0));
    if (profile.Kind() == KIND_UNDEFINED) {
        script(zsc_Script___input_trace, ZSC_STR("Warning! Cannot remove binding, profile was "), profile);
        return;
    }
    // The slot is overwritten with an empty binding and the array keeps its length, so other
    // alternates keep their numbers: after removing alternate 0, the binding at 1 is still at 1.
    call(f_array_set, Get(*this, Get(*this, self(v__profiles_dict).get(), profile), arg(1)), Slot(*this, arg(2)),
         script(zsc_Script_input_binding_empty));
}

// The slot takes a copy of the default player's binding of the same profile, verb and alternate.
INPUT_METHOD(__input_class_player, __binding_reset) {
    const RValue _global = self(v__global).get();
    ZSC_LINE(108);
    const RValue profile = callMember(Self(), v__profile_get, arg(0));
    if (profile.Kind() == KIND_UNDEFINED) {
        script(zsc_Script___input_trace, ZSC_STR("Warning! Cannot reset binding, profile was "), profile);
        return;
    }
    const RValue defaults = Get(*this, on(on(_global, v__default_player).get(), v__profiles_dict).get(), profile);
    ZSC_LINE(115);
    if (!truth(call(f_is_struct, defaults)))
        script(zsc_Script___input_error, ZSC_STR("Profile \""), profile,
               ZSC_STR("\" doesn't exist as a default profile"));
    const int slot = Slot(*this, arg(2));
    RValue binding = At(*this, Get(*this, defaults, arg(1)), slot);
    // Duplicating keeps the player's binding separate from the default player's; with a shared
    // struct, a later change to one would alter the other. A value that is not a struct is stored
    // as it is.
    if (truth(call(f_is_struct, binding))) binding = callMember(binding, v__duplicate);
    ZSC_LINE(121);
    call(f_array_set, Get(*this, Get(*this, self(v__profiles_dict).get(), profile), arg(1)), slot, binding);
}

// Makes the verb's state on the player and its slots in the profile, each only when missing.
INPUT_METHOD(__input_class_player, __verb_ensure) {
    const RValue& profileName = arg(0);
    const RValue& verb = arg(1);
    ZSC_LINE(128);
    if (verb == ZSC_STR("")) script(zsc_Script___input_error, ZSC_STR("Verb name cannot be an empty string"));
    const RValue profile = Get(*this, self(v__profiles_dict).get(), profileName);
    if (!truth(call(f_is_struct, profile)))
        script(zsc_Script___input_error, ZSC_STR("Profile \""), profileName, ZSC_STR("\" does not exist for player "),
               self(v__index).get());
    ZSC_LINE(134);
    const RValue states = self(v__verb_state_dict).get();
    // An existing state is kept, so repeated calls do not wipe what it holds. States belong to the
    // player and verb, slots to the profile and verb: ensuring one verb in two profiles gives one
    // state and two slot arrays.
    if (!truth(call(f_is_struct, Get(*this, states, verb)))) {
        const RValue state = construct(global(g___input_class_verb_state).get());
        on(state, v__player) = Self();
        on(state, vname) = verb;
        on(state, vtype) = 0;
        call(f_variable_struct_set, states, verb, state);
    }
    ZSC_LINE(143);
    if (!truth(call(f_is_array, Get(*this, profile, verb)))) call(f_variable_struct_set, profile, verb, NewSlots(*this));
}

INPUT_METHOD(__input_class_player, __axis_threshold_set) {
    const RValue dict = self(v__axis_thresholds_dict).get();
    const RValue axis = text(arg(0));
    ZSC_LINE(150);
    // An existing record is updated in place, so code already holding it sees the new limits. The
    // key is the axis as text, and __axis_threshold_get must convert it the same way to find the
    // record.
    RValue record = Get(*this, dict, axis);
    if (!truth(call(f_is_struct, record))) {
        record = NewStruct();
        call(f_variable_struct_set, dict, axis, record);
    }
    on(record, vmini) = arg(1);
    on(record, vmaxi) = arg(2);
    result = record;
}

// The axis's record; a missing one is made with the defaults of directional axes or triggers.
INPUT_METHOD(__input_class_player, __axis_threshold_get) {
    const RValue& axis = arg(0);
    ZSC_LINE(163);
    const RValue record = Get(*this, self(v__axis_thresholds_dict).get(), text(axis));
    if (truth(call(f_is_struct, record))) {
        result = record;
    } else if (truth(script(zsc_Script___input_axis_is_directional, axis))) {
        // Going through the setter stores the new record, so this read also writes: the next call
        // for the axis returns the same record instead of making another.
        result = callMember(Self(), v__axis_threshold_set, axis, INPUT_DEFAULT_AXIS_MIN_THRESHOLD,
                            INPUT_DEFAULT_AXIS_MAX_THRESHOLD);
    } else {
        result = callMember(Self(), v__axis_threshold_set, axis, INPUT_DEFAULT_TRIGGER_MIN_THRESHOLD,
                            INPUT_DEFAULT_TRIGGER_MAX_THRESHOLD);
    }
}

// A virtual button's offer for a verb: the greatest value of the frame wins, the first of equals.
INPUT_METHOD(__input_class_player, __verb_set_from_virtual) {
    const RValue& verb = arg(0);
    const RValue& value = arg(2);
    ZSC_LINE(180);
    if (!truth(call(f_is_string, verb))) return;
    const RValue state = Get(*this, self(v__verb_state_dict).get(), verb);
    if (!truth(call(f_is_struct, state))) return;
    const RValue best = on(state, v__virtual_value).get();
    // The undefined test comes first because the first offer has nothing to be compared with.
    // Offers of 0.4, 0.7 and 0.7 store the first, replace it with the second and ignore the third.
    // The three fields are written together, so the raw value and analogue flag always come from
    // the winning offer. Nothing here clears them; a new round needs v__virtual_value to be
    // undefined again.
    if (best.Kind() == KIND_UNDEFINED || value > best) {
        on(state, v__virtual_value) = value;
        on(state, v__virtual_raw_value) = arg(1);
        on(state, v__virtual_analogue) = arg(3);
    }
}

// Default profiles back to the default bindings, the player's own profiles removed, thresholds
// and settings back to their defaults. The trigger-effect strength stays.
INPUT_METHOD(__input_class_player, __reset) {
    const RValue _global = self(v__global).get();
    // The names are collected before the loop, so destroying profiles on the way does not disturb
    // the iteration.
    const RValue names = call(f_variable_struct_get_names, self(v__profiles_dict).get());
    const int count = static_cast<int>(real(call(f_array_length, names)));
    ZSC_LINE(197);
    for (int i = 0; i < count; ++i) {
        const RValue name = At(*this, names, i);
        if (Has(*this, on(_global, v__default_profile_dict).get(), name)) {
            callMember(Self(), v__profile_reset_bindings, name);
        } else {
            callMember(Self(), v__profile_destroy, name);
        }
    }
    ZSC_LINE(206);
    // Starting from an empty dictionary is enough, since __axis_threshold_get creates default
    // records on demand. Records fetched before the reset are no longer the player's, so they must
    // be fetched again.
    self(v__axis_thresholds_dict) = NewStruct();
    self(v__gamepad_type_override) = undefined();
    self(v__vibration_strength) = 1;
    self(v__gyro_axis_x) = RValue(int64_t{1});
    self(v__gyro_axis_y) = RValue(int64_t{0});
    self(v__gyro_sensitivity_x) = 2;
    self(v__gyro_sensitivity_y) = -2;
    self(v__cursor_inverted) = false;
}
