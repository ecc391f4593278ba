// The public profile functions: each checks its player index and hands the work to the player's
// profile methods; verify tries an import and restores the profile, copy goes through the
// profile's document so the two players share no binding.
#include "input/input_binding_vars.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_settings_docs.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

namespace {

// The player of the index argument (a missing or undefined one is player 0).
RValue PlayerOf(const ScriptFrame& f, const RValue& global, int argument) {
    return CheckedPlayer(f, global, ArgOr(f, argument, RValue(0)));
}

}  // namespace

// function input_profile_create(_profile_name, _player_index = 0)
INPUT_FUNCTION(input_profile_create) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    callMember(PlayerOf(*this, statics(v_global).get(), 1), v__profile_create, arg(0));
}

// function input_profile_destroy(_profile_name, _player_index = 0)
INPUT_FUNCTION(input_profile_destroy) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(9);
    callMember(PlayerOf(*this, statics(v_global).get(), 1), v__profile_destroy, arg(0));
}

// function input_profile_exists(_profile_name, _player_index = 0): "default" asks the default player.
INPUT_FUNCTION(input_profile_exists) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(16);
    if (arg(1) == ZSC_STR("default")) {
        result = callMember(on(_global, v__default_player).get(), v__profile_exists, arg(0));
        return;
    }
    result = callMember(PlayerOf(*this, _global, 1), v__profile_exists, arg(0));
}

// function input_profile_get(_player_index = 0)
INPUT_FUNCTION(input_profile_get) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(26);
    result = callMember(PlayerOf(*this, statics(v_global).get(), 0), v__profile_get);
}

// function input_profile_get_array(_player_index = 0)
INPUT_FUNCTION(input_profile_get_array) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(32);
    result = callMember(PlayerOf(*this, statics(v_global).get(), 0), v__profile_get_array);
}

// function input_profile_set(_profile_name, _player_index = 0)
INPUT_FUNCTION(input_profile_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(38);
    callMember(PlayerOf(*this, statics(v_global).get(), 1), v__profile_set, arg(0));
}

// function input_profile_auto(_player_index = 0)
INPUT_FUNCTION(input_profile_auto) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(44);
    callMember(PlayerOf(*this, statics(v_global).get(), 0), v__profile_set_auto);
}

// function input_profile_reset_bindings(_profile_name, _player_index = 0)
INPUT_FUNCTION(input_profile_reset_bindings) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(50);
    callMember(PlayerOf(*this, statics(v_global).get(), 1), v__profile_reset_bindings, arg(0));
}

// function input_profile_export(_profile_name, _player_index = 0, _output_string = true, _prettify = false)
INPUT_FUNCTION(input_profile_export) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(56);
    result = callMember(PlayerOf(*this, statics(v_global).get(), 1), v__profile_export, arg(0),
                        ArgOr(*this, 2, RValue(true)), ArgOr(*this, 3, RValue(false)));
}

// function input_profile_import(_data, _profile_name, _player_index = 0)
INPUT_FUNCTION(input_profile_import) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(63);
    callMember(PlayerOf(*this, statics(v_global).get(), 2), v__profile_import, arg(0), arg(1));
}

// function input_profile_verify(_data, _profile_name, _player_index = 0): the import tried and the
// profile's own document imported back.
INPUT_FUNCTION(input_profile_verify) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(70);
    const RValue player = PlayerOf(*this, statics(v_global).get(), 2);
    const RValue& name = arg(1);
    const RValue backup = callMember(player, v__profile_export, name, false, undefined());
    bool failed = false;
    Try([&] { callMember(player, v__profile_import, arg(0), name); },
        [&](const RValue& caught) {
            failed = true;
            script(zsc_Script___input_trace, ZSC_STR("input_profile_verify() failed with the following error: "),
                   CaughtMessage(*this, caught));
        });
    ZSC_LINE(81);
    callMember(player, v__profile_import, backup, name);
    result = !failed;
}

// function input_profile_copy(_player_index_src, _profile_name_src, _player_index_dst, _profile_name_dst)
INPUT_FUNCTION(input_profile_copy) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(89);
    const RValue source = CheckedPlayer(*this, _global, ArgOr(*this, 0, RValue(0)),
                                        "Invalid source player index provided (", "Source player index too large (");
    const RValue destination =
        CheckedPlayer(*this, _global, ArgOr(*this, 2, RValue(0)), "Invalid destination player index provided (",
                      "Destination player index too large (");
    ZSC_LINE(95);
    const RValue document = callMember(source, v__profile_export, arg(1), false, false);
    callMember(destination, v__profile_import, document, arg(3));
}

INPUT_SCRIPT_FILE(__input_profiles)
