// Verb groups: sets of basic verbs, fixed at start-up by the configuration table, that game code
// switches off and on per player; with the player's group methods and its forced verb values.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_VARIABLE(g___input_config_verb_groups);

INPUT_DECLARE_METHOD(__input_class_player, __verb_group_ensure);
INPUT_DECLARE_METHOD(__input_class_player, __verb_group_active);
INPUT_DECLARE_METHOD(__input_class_player, __verb_group_is_active);
INPUT_DECLARE_METHOD(__input_class_player, __verb_set);

namespace {

int Length(const Frame& f, const RValue& array) {
    return static_cast<int>(real(f.call(f_array_length, array)));
}

// Reports a group that the configuration table does not define.
void VerifyGroup(const Frame& f, const RValue& global, const RValue& group) {
    if (!truth(f.call(f_variable_struct_exists, f.on(global, v__group_to_verbs_dict).get(), group)))
        f.script(zsc_Script___input_error, ZSC_STR("Verb group \""), group,
                 ZSC_STR("\" doesn't exist\nPlease make sure it has been defined in __input_config_verbs()"));
}

RValue PlayerAt(const Frame& f, const RValue& global, const RValue& index) {
    return f.on(global, v__players, static_cast<int>(index)).get();
}

}  // namespace

// Reads the configuration table into the group indexes; each group starts active on every player.
ZSC_SCRIPT(__input_finalize_verb_groups) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(2);
    const RValue table = callGlobal(g___input_config_verb_groups);
    on(_global, v__group_to_verbs_dict) = table;
    if (!truth(call(f_is_struct, table)))
        script(zsc_Script___input_error, ZSC_STR("__input_config_verb_groups() must contain a struct (was "),
               call(f_typeof, table),
               ZSC_STR(")\nDocumentation on __input_config_verb_groups() can be found offline in "
                       "__input_config_verbs()\nOnline documentation can be found at docs/input.md"));
    ZSC_LINE(9);
    const RValue groups = call(f_variable_struct_get_names, table);
    on(_global, v__verb_group_array) = groups;
    const RValue players = on(_global, v__players).get();
    const RValue basic = on(_global, v__basic_verb_dict).get();
    const RValue verbToGroup = on(_global, v__verb_to_group_dict).get();
    const int count = Length(*this, groups);
    for (int g = 0; g < count; ++g) {
        ZSC_LINE(16);
        const RValue group = At(*this, groups, g);
        const RValue verbs = call(f_variable_struct_get, table, group);
        callMember(on(_global, v__default_player).get(), v__verb_group_ensure, group);
        for (int p = 0; p < static_cast<int>(INPUT_MAX_PLAYERS); ++p)
            callMember(At(*this, players, p), v__verb_group_ensure, group);
        const int verbCount = truth(call(f_is_array, verbs)) ? Length(*this, verbs) : 0;
        for (int i = 0; i < verbCount; ++i) {
            ZSC_LINE(23);
            const RValue verb = At(*this, verbs, i);
            if (!truth(call(f_variable_struct_exists, basic, verb)))
                script(zsc_Script___input_error, ZSC_STR("Verb \""), verb,
                       ZSC_STR("\" doesn't exist\nPlease check __input_config_verb_groups() matches "
                               "__input_config_verbs()"));
            if (truth(call(f_variable_struct_exists, verbToGroup, verb)))
                script(zsc_Script___input_error, ZSC_STR("Verb \""), verb, ZSC_STR("\" already has a group ("), group,
                       ZSC_STR(")"));
            call(f_variable_struct_set, verbToGroup, verb, group);
        }
    }
}

// ---- The player's groups ------------------------------------------------------------------------

INPUT_METHOD(__input_class_player, __verb_group_ensure) {
    const RValue states = self(v__verb_group_state_dict).get();
    ZSC_LINE(2);
    if (!truth(call(f_variable_struct_exists, states, arg(0)))) call(f_variable_struct_set, states, arg(0), true);
}

// Switching a group off makes its verbs inactive at once, drops their hold-to-toggle latch, and
// counts them as held so that an input kept down through the switch is no new press. Switching it
// on only lifts the mark: the verb's next tick recomputes its inactivity.
INPUT_METHOD(__input_class_player, __verb_group_active) {
    const RValue& group = arg(0);
    const RValue& state = arg(1);
    const RValue _global = self(v__global).get();
    const RValue groupStates = self(v__verb_group_state_dict).get();
    ZSC_LINE(8);
    const RValue stored = call(f_variable_struct_get, groupStates, group);
    if (stored.Kind() == KIND_UNDEFINED || stored != state) {
        call(f_variable_struct_set, groupStates, group, state);
        const RValue verbs = call(f_variable_struct_get, on(_global, v__group_to_verbs_dict).get(), group);
        const RValue verbStates = self(v__verb_state_dict).get();
        const int count = truth(call(f_is_array, verbs)) ? Length(*this, verbs) : 0;
        const bool active = truth(state);
        for (int i = 0; i < count; ++i) {
            ZSC_LINE(16);
            const RValue verbState = call(f_variable_struct_get, verbStates, At(*this, verbs, i));
            if (active) {
                on(verbState, v__group_inactive) = false;
            } else {
                on(verbState, v__group_inactive) = true;
                on(verbState, vprevious_held) = true;
                on(verbState, v__inactive) = true;
                on(verbState, v__toggle_state) = false;
            }
            ChordVerbDisturbed(*this, verbState);
        }
    }
    ZSC_LINE(27);
    if (truth(state) && truth(arg(2))) {
        const RValue groups = on(_global, v__verb_group_array).get();
        const int count = Length(*this, groups);
        for (int i = 0; i < count; ++i) {
            const RValue other = At(*this, groups, i);
            if (other != group) callMember(Self(), v__verb_group_active, other, false, false);
        }
    }
}

INPUT_METHOD(__input_class_player, __verb_group_is_active) {
    ZSC_LINE(37);
    result = call(f_variable_struct_get, self(v__verb_group_state_dict).get(), arg(0));
}

// The value (and whether it counts as analogue) that the next source pass starts the verb from. A
// name without a verb state is ignored.
INPUT_METHOD(__input_class_player, __verb_set) {
    ZSC_LINE(43);
    const RValue state = call(f_variable_struct_get, self(v__verb_state_dict).get(), arg(0));
    if (!truth(call(f_is_struct, state))) return;
    on(state, vforce_value) = arg(1);
    on(state, vforce_analogue) = arg(2);
}

// ---- Public scripts -----------------------------------------------------------------------------

// function input_verb_group_active(_group, _state, _player_index = 0, _exclusive = false)
INPUT_FUNCTION(input_verb_group_active) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue index = ArgOr(*this, 2, RValue(0));
    const RValue exclusive = ArgOr(*this, 3, RValue(false));
    ZSC_LINE(3);
    VerifyPlayerIndex(*this, index);
    VerifyGroup(*this, _global, arg(0));
    callMember(PlayerAt(*this, _global, index), v__verb_group_active, arg(0), arg(1), exclusive);
}

// function input_verb_group_is_active(_group, _player_index = 0)
INPUT_FUNCTION(input_verb_group_is_active) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue index = ArgOr(*this, 1, RValue(0));
    ZSC_LINE(10);
    VerifyPlayerIndex(*this, index);
    VerifyGroup(*this, _global, arg(0));
    result = callMember(PlayerAt(*this, _global, index), v__verb_group_is_active, arg(0));
}

// function input_verb_get_group(_verb): the verb's group, undefined for none.
INPUT_FUNCTION(input_verb_get_group) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(17);
    VerifyBasicVerb(*this, _global, arg(0));
    result = call(f_variable_struct_get, on(_global, v__verb_to_group_dict).get(), arg(0));
}

// function input_verb_groups_get(): a new array of the group names.
INPUT_FUNCTION(input_verb_groups_get) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(23);
    result = call(f_variable_struct_get_names, on(statics(v_global).get(), v__group_to_verbs_dict).get());
}

// function input_verb_group_get_verbs(_group): the table's own array of the group's verbs.
INPUT_FUNCTION(input_verb_group_get_verbs) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(29);
    VerifyGroup(*this, _global, arg(0));
    result = call(f_variable_struct_get, on(_global, v__group_to_verbs_dict).get(), arg(0));
}

INPUT_SCRIPT_FILE(__input_verb_groups)
