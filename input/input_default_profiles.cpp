// The default profiles: the verb configuration checked and turned into the default player's
// profiles and the verb tables, every player given the same profiles, and the players reset to
// the defaults. Also the resets of one player and of all, the verb-group set-up, and the reset of
// a gamepad's light when it leaves a player.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_swap_ab.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

// Validates the configured verb struct, writes its bindings to the default player, and then gives
// the real players the same profiles and verbs. The path runs one way: configuration to default
// player, then input_system_reset, which runs input_player_reset for the players. The verb tables
// fill up as the profiles are walked, so the later steps, which look for cursor verbs and for gaps
// between profiles, depend on that walk having finished. The strict binding check is a shared flag
// that stays on from before the first binding is written until after the reset.
ZSC_DECLARE_VARIABLE(g___input_config_verbs);
ZSC_DECLARE_VARIABLE(g___input_config_verb_groups);

namespace {

namespace KIND = __INPUT_SOURCE_KIND;

// This has to be a macro holding a string literal: the error text below joins it to the literals
// beside it at compile time, which a constant variable could not do.
#define INPUT_DOCUMENTATION_ADDRESS "https://zanther.example/docs/input"

// Array lengths come back as script numbers. They are converted to int once here so that the loops
// below can count with plain integers.
int Length(const Frame& f, const RValue& array) { return static_cast<int>(real(f.call(f_array_length, array))); }
RValue Get(const Frame& f, const RValue& s, const RValue& name) { return f.call(f_variable_struct_get, s, name); }
bool Has(const Frame& f, const RValue& s, const RValue& name) {
    return truth(f.call(f_variable_struct_exists, s, name));
}

// A configured name the checks below expect, and the word their warning calls it by.
struct Expected {
    const char* word;
    // The name looked up in the profile or verb tables. It comes from an INPUT_ constant, so a
    // project can rename it while the word in the warning stays the same.
    const char* name;
};

}  // namespace

INPUT_FUNCTION(__input_finalize_default_profiles) {
    // 1-2. The configuration.
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(3);
    const RValue config = callGlobal(g___input_config_verbs);
    on(_global, v__default_profile_dict) = config;

    // 3-4. A struct of at least one profile.
    ZSC_LINE(7);
    if (!truth(call(f_is_struct, config)))
        script(zsc_Script___input_error, ZSC_STR("__input_config_verbs() must contain a struct (was "),
               call(f_typeof, config),
               ZSC_STR(")\nDocumentation on __input_config_verbs() can be found offline in "
                       "__input_config_verbs_and_bindings()\nOnline documentation can be found at " INPUT_DOCUMENTATION_ADDRESS));
    if (call(f_variable_struct_names_count, config) <= 0)
        script(zsc_Script___input_error, ZSC_STR("__input_config_verbs() must contain at least one profile"));

    // 5-7. Strict device checks while the defaults are written; the profile tables.
    ZSC_LINE(15);
    // Switched on before the first binding_set below and off again after the final reset, so both
    // the default bindings and the players' copies are made under the strict check.
    on(_global, v__strict_binding_check) = true;
    const RValue profileNames = call(f_variable_struct_get_names, config);
    on(_global, v__profile_array) = profileNames;
    const RValue profileDict = NewStruct();
    on(_global, v__profile_dict) = profileDict;
    const RValue defaultPlayer = on(_global, v__default_player).get();
    // These two hold the same verbs in two forms: the array keeps the order in which verbs were
    // met, the struct answers membership. They must grow together, because the walk tests the
    // struct and the later steps loop over the array.
    const RValue basicVerbs = on(_global, v__basic_verb_array).get();
    const RValue basicDict = on(_global, v__basic_verb_dict).get();

    // 8. Each profile on the default player, with its configured bindings.
    const int profileCount = Length(*this, profileNames);
    for (int p = 0; p < profileCount; ++p) {
        const RValue profile = At(*this, profileNames, p);
        const RValue definition = Get(*this, config, profile);
        ZSC_LINE(28);
        if (!truth(call(f_is_struct, definition)))
            script(zsc_Script___input_error, ZSC_STR("Profile \""), profile, ZSC_STR("\" definition must be a struct (was "),
                   call(f_typeof, definition), ZSC_STR(")"));
        call(f_variable_struct_set, profileDict, profile, definition);
        // The profile has to exist on the default player before the verb_ensure and binding_set
        // calls below name it.
        callMember(defaultPlayer, v__profile_ensure, profile);

        const RValue verbNames = call(f_variable_struct_get_names, definition);
        const int verbCount = Length(*this, verbNames);
        for (int v = 0; v < verbCount; ++v) {
            const RValue verb = At(*this, verbNames, v);
            ZSC_LINE(38);
            // A verb usually appears in several profiles but may enter the tables just once. If
            // "jump" is in two profiles, the first adds it to the four tables and the second finds
            // it here and skips them. Without the test the verb would be repeated in the arrays
            // and handled twice per profile in step 11.
            if (!Has(*this, basicDict, verb)) {
                call(f_array_push, basicVerbs, verb);
                call(f_variable_struct_set, basicDict, verb, true);
                call(f_array_push, on(_global, v__all_verb_array).get(), verb);
                call(f_variable_struct_set, on(_global, v__all_verb_dict).get(), verb, true);
            }
            RValue alternates = Get(*this, definition, verb);
            // A verb may be configured with one bare binding instead of an array. Wrapping it lets
            // the code below treat both forms alike, the bare binding becoming alternate 0.
            if (!truth(call(f_is_array, alternates))) alternates = NewArray({alternates});
            const int alternateCount = Length(*this, alternates);
            ZSC_LINE(47);
            // The limit itself is allowed: with a maximum of 2, two alternates pass and a third
            // raises the error.
            if (alternateCount > static_cast<int>(INPUT_MAX_ALTERNATE_BINDINGS))
                script(zsc_Script___input_error, ZSC_STR("Verb \""), verb, ZSC_STR("\" for default profile \""), profile,
                       ZSC_STR("\" has too many alternate bindings ("), alternateCount, ZSC_STR(" versus max "),
                       INPUT_MAX_ALTERNATE_BINDINGS,
                       ZSC_STR(")\nPlease increase INPUT_MAX_ALTERNATE_BINDINGS if you'd like to use more alternate "
                               "bindings"));
            callMember(defaultPlayer, v__verb_ensure, profile, verb);
            for (int k = 0; k < alternateCount; ++k) {
                RValue binding = At(*this, alternates, k);
                ZSC_LINE(57);
                // An undefined alternate is a deliberate gap, not a mistake. It becomes an empty
                // binding, keeps its alternate index, and leaves the device flags below untouched.
                if (binding.Kind() == KIND_UNDEFINED || binding.Kind() == KIND_UNSET) {
                    binding = script(zsc_Script_input_binding_empty);
                } else if (!truth(script(zsc_Script_input_value_is_binding, binding))) {
                    script(zsc_Script___input_error, ZSC_STR("Binding for profile \""), profile, ZSC_STR("\", verb \""),
                           verb, ZSC_STR("\", alternate "), k,
                           ZSC_STR(" is not a binding\nPlease use one of the input_binding_*() functions to create "
                                   "bindings"));
                } else {
                    // The flags record which kinds of device the defaults use at all. They are
                    // only ever raised here, so one keyboard binding in one profile is enough to
                    // set the keyboard flag, and later bindings cannot clear it.
                    const RValue device = callMember(binding, v__get_source_type);
                    if (device == RValue(KIND::KEYBOARD)) on(_global, v__any_keyboard_binding_defined) = true;
                    if (device == RValue(KIND::MOUSE)) on(_global, v__any_mouse_binding_defined) = true;
                    if (device == RValue(KIND::TOUCH)) on(_global, v__any_touch_binding_defined) = true;
                    if (device == RValue(KIND::GAMEPAD)) on(_global, v__any_gamepad_binding_defined) = true;
                }
                ZSC_LINE(72);
                // The swap has to come before binding_set, which hands the binding to the default
                // player. It runs for empty bindings too, since both branches meet here.
                if (truth(on(_global, v__swap_ab))) SwapFaceButtons(*this, binding, profile, verb, RValue(k));
                callMember(defaultPlayer, v__binding_set, profile, verb, k, binding);
            }
        }
    }

    // 9. The automatic profiles the configuration lacks (touch has no warning).
    ZSC_LINE(79);
    const Expected kAuto[] = {{"keyboard", INPUT_AUTO_PROFILE_FOR_KEYBOARD},
                              {"mouse", INPUT_AUTO_PROFILE_FOR_MOUSE},
                              {"gamepad", INPUT_AUTO_PROFILE_FOR_GAMEPAD},
                              {"mixed", INPUT_AUTO_PROFILE_FOR_MIXED},
                              {"multidevice", INPUT_AUTO_PROFILE_FOR_MULTIDEVICE}};
    // A missing automatic profile gives a warning and not an error, so a game that supports only
    // some devices can still start.
    for (const auto& a : kAuto)
        if (!Has(*this, profileDict, str(a.name)))
            script(zsc_Script___input_trace, ZSC_STR("Warning! Default profile for "), str(a.word), ZSC_STR(" \""),
                   str(a.name), ZSC_STR("\" has not been defined in __input_config_verbs()"));

    // 10. The cursor verbs.
    ZSC_LINE(93);
    // Starts true and drops to false at the first missing direction. The test uses the table of
    // verbs from all profiles, so a cursor verb defined in a single profile counts as present.
    on(_global, v__cursor_verbs_valid) = true;
    const Expected kCursor[] = {{"up", INPUT_CURSOR_VERB_UP},
                                {"down", INPUT_CURSOR_VERB_DOWN},
                                {"left", INPUT_CURSOR_VERB_LEFT},
                                {"right", INPUT_CURSOR_VERB_RIGHT}};
    for (const auto& c : kCursor) {
        if (Has(*this, basicDict, str(c.name))) continue;
        script(zsc_Script___input_trace, ZSC_STR("Warning! Default cursor "), str(c.word), ZSC_STR(" verb \""),
               str(c.name), ZSC_STR("\" has not been defined for any profile"));
        on(_global, v__cursor_verbs_valid) = false;
    }

    // 11. Every player gets every profile with every basic verb; a profile lacking a verb gets it
    //     without a binding.
    ZSC_LINE(110);
    const RValue players = on(_global, v__players).get();
    const int playerCount = static_cast<int>(INPUT_MAX_PLAYERS);
    for (int p = 0; p < profileCount; ++p) {
        const RValue profile = At(*this, profileNames, p);
        const RValue definition = Get(*this, config, profile);
        // Players need the profile before the verb loop below can add verbs to it.
        for (int i = 0; i < playerCount; ++i) callMember(At(*this, players, i), v__profile_ensure, profile);
        // The array now holds the verbs of all profiles together, which is what exposes the gaps.
        // If "keyboard" defines jump and "gamepad" defines jump and aim, the list is jump, aim,
        // and the "keyboard" pass warns about aim.
        const int verbCount = Length(*this, basicVerbs);
        for (int v = 0; v < verbCount; ++v) {
            const RValue verb = At(*this, basicVerbs, v);
            ZSC_LINE(119);
            if (!Has(*this, definition, verb)) {
                script(zsc_Script___input_trace, ZSC_STR("Warning! Default profile \""), profile,
                       ZSC_STR("\" does not include a definition for basic verb \""), verb, ZSC_STR("\""));
                // The default player needs this for missing verbs alone, as step 8 already ensured
                // the configured ones. The other players have had no verbs ensured here yet, so
                // the call below runs for them either way.
                callMember(defaultPlayer, v__verb_ensure, profile, verb);
            }
            for (int i = 0; i < playerCount; ++i) callMember(At(*this, players, i), v__verb_ensure, profile, verb);
        }
    }

    // 12-13. The players take copies of the defaults; later rebinding only warns.
    ZSC_LINE(130);
    // Must come after the loops above, so that players and default player have the same profiles
    // and verbs when the defaults are taken over, and before the strict check is switched off.
    script(zsc_Script_input_system_reset);
    on(_global, v__strict_binding_check) = false;
}

// Defined with the verb groups (input_verb_groups.cpp).
INPUT_FUNCTION_ELSEWHERE(__input_finalize_verb_groups);

// Every player back to the defaults; the accessibility options and the mouse capture stay.
INPUT_FUNCTION(input_system_reset) {
    ZSC_LINE(152);
    // Goes through the same script that resets a single player, so anything added to
    // input_player_reset applies to a full reset as well, including the one that ends the default
    // set-up.
    ForEachPlayer(*this, zsc_Script_input_player_reset);
}

INPUT_FUNCTION(input_player_reset) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(158);
    callMember(CheckedPlayerAt(*this, statics(v_global).get(), 0), v__reset);
}

// A gamepad's light back to its default; a slot without a gamepad is passed over.
INPUT_FUNCTION(__input_gamepad_reset_color) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue& slot = arg(0);
    ZSC_LINE(166);
    const RValue gamepad = pad::GamepadInSlot(*this, statics(v_global).get(), slot);
    // Passing undefined is how __color_set is asked for the default colour. The test comes first
    // because there is no struct to call it on when the slot is empty.
    if (!pad::IsMissing(gamepad)) callMember(gamepad, v__color_set, undefined());
}

INPUT_SCRIPT_FILE(__input_default_profiles)
