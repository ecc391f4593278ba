// Exchanging the A/X and B/O face buttons in every gamepad-button binding of the default profiles,
// for games that follow the other convention of which face button confirms. The players are reset
// afterwards so that they take the exchanged defaults (their own rebindings are dropped).
#include "input/input_swap_ab.h"

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(input_system_reset);

namespace {

constexpr double kFace1 = 32769;  // gp_face1: A on one layout, X on the other
constexpr double kFace2 = 32770;  // gp_face2: B, or O

}  // namespace

namespace input {

void SwapFaceButtons(const Frame& f, const RValue& binding, const RValue& profile, const RValue& verb,
                     const RValue& alternate) {
    if (!truth(f.call(f_is_struct, binding)) || f.on(binding, vtype).get() != ZSC_STR("gamepad button")) return;
    const RValue value = f.on(binding, vvalue).get();
    const char* direction;
    double exchanged;
    if (value == RValue(kFace1)) {
        direction = "Swapping A/X -> B/O for profile \"";
        exchanged = kFace2;
    } else if (value == RValue(kFace2)) {
        direction = "Swapping B/O -> A/X for profile \"";
        exchanged = kFace1;
    } else {
        return;
    }
    f.script(zsc_Script___input_trace, str(direction), profile, ZSC_STR("\", verb \""), verb, ZSC_STR("\", alternate "),
             alternate);
    f.on(binding, vvalue) = exchanged;
}

}  // namespace input

// function input_swap_gamepad_ab(_state): true exchanges the face buttons relative to the
// configuration, false puts them back; asking for the state in force does nothing.
INPUT_FUNCTION(input_swap_gamepad_ab) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue state = arg(0).Kind() == KIND_UNSET ? undefined() : arg(0);
    ZSC_LINE(3);
    if (state == on(_global, v__swap_ab).get()) return;
    on(_global, v__swap_ab) = state;
    // Before the default profiles exist the flag alone is kept: they are built exchanged.
    const RValue defaults = on(_global, v__default_profile_dict).get();
    if (defaults.Kind() == KIND_UNDEFINED || defaults.Kind() == KIND_UNSET) return;

    ZSC_LINE(10);
    const RValue profiles = on(on(_global, v__default_player).get(), v__profiles_dict).get();
    const RValue names = call(f_variable_struct_get_names, defaults);
    const RValue verbs = on(_global, v__basic_verb_array).get();
    const int profileCount = static_cast<int>(real(call(f_array_length, names)));
    const int verbCount = static_cast<int>(real(call(f_array_length, verbs)));
    for (int p = 0; p < profileCount; ++p) {
        const RValue name = At(*this, names, p);
        const RValue profile = call(f_variable_struct_get, profiles, name);
        if (!truth(call(f_is_struct, profile))) continue;
        for (int v = 0; v < verbCount; ++v) {
            const RValue verb = At(*this, verbs, v);
            const RValue alternates = call(f_variable_struct_get, profile, verb);
            if (!truth(call(f_is_array, alternates))) continue;
            const int count = static_cast<int>(real(call(f_array_length, alternates)));
            ZSC_LINE(24);
            for (int k = 0; k < count; ++k) SwapFaceButtons(*this, At(*this, alternates, k), name, verb, RValue(k));
        }
    }
    ZSC_LINE(28);
    script(zsc_Script_input_system_reset);
}

INPUT_SCRIPT_FILE(__input_swap_ab)
