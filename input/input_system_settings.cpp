// The system settings document: the accessibility options with their verbs, the mouse capture,
// and one player settings document per player slot. Export, import (every player reset first)
// and verify, which tries a document and puts everything back.
#include "input/input_binding_vars.h"
#include "input/input_cursor.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_settings_docs.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(__input_snap_to_json);

namespace {

ZSC_DEFINE_FUNCTION(y_json_parse, "json_parse");
ZSC_DEFINE_FUNCTION(y_json_stringify, "json_stringify");

ZSC_DEFINE_VARIABLE(y_accessibility, "accessibility");
ZSC_DEFINE_VARIABLE(y_mouse, "mouse");
ZSC_DEFINE_VARIABLE(y_momentary_state, "momentary_state");
ZSC_DEFINE_VARIABLE(y_momentary_verbs, "momentary_verbs");
ZSC_DEFINE_VARIABLE(y_cooldown_state, "cooldown_state");
ZSC_DEFINE_VARIABLE(y_cooldown_verbs, "cooldown_verbs");
ZSC_DEFINE_VARIABLE(y_capture, "capture");
ZSC_DEFINE_VARIABLE(y_sensitivity, "sensitivity");

int Length(const Frame& f, const RValue& array) {
    return static_cast<int>(real(f.call(f_array_length, array)));
}
RValue Names(const Frame& f, const RValue& s) {
    return f.call(f_variable_struct_get_names, s);
}

// A switch of the document (accessibility, mouse capture): JSON text brings true and false as 1 and 0, which are
// kept as the bools they were exported from; anything else is stored as it stands.
RValue Switch(const Frame& f, const RValue& record, const RValue& name) {
    const RValue v = DocumentGet(f, record, name);
    const bool number = v.Kind() == KIND_REAL || v.Kind() == KIND_INT32 || v.Kind() == KIND_INT64;
    return number ? RValue(truth(v)) : v;
}

// A verb list of the document as a new struct of one member (true) per name.
RValue VerbSet(const Frame& f, const RValue& verbs) {
    const RValue set = NewStruct();
    const int count = Length(f, verbs);
    for (int i = 0; i < count; ++i) f.call(f_variable_struct_set, set, text(At(f, verbs, i)), true);
    return set;
}

}  // namespace

// function input_system_export(_output_string = true, _prettify = false)
INPUT_FUNCTION(input_system_export) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(3);
    const int playerCount = static_cast<int>(INPUT_MAX_PLAYERS);
    const RValue players = call(f_array_create, playerCount, undefined());
    const RValue accessibility =
        NewStruct({{y_momentary_state, on(_global, v__toggle_momentary_state).get()},
                   {y_momentary_verbs, Names(*this, on(_global, v__toggle_momentary_dict).get())},
                   {y_cooldown_state, on(_global, v__cooldown_state).get()},
                   {y_cooldown_verbs, Names(*this, on(_global, v__cooldown_dict).get())}});
    const RValue mouse = NewStruct({{y_capture, on(_global, v__mouse_capture).get()},
                                    {y_sensitivity, on(_global, v__mouse_capture_sensitivity).get()}});
    const RValue document = NewStruct({{y_accessibility, accessibility}, {y_mouse, mouse}, {vplayers, players}});
    ZSC_LINE(15);
    for (int p = 0; p < playerCount; ++p)
        call(f_array_set, players, p, callMember(on(_global, v__players, p).get(), v__export));
    if (!truth(ArgOr(*this, 0, RValue(true)))) {
        result = document;
    } else if (truth(ArgOr(*this, 1, RValue(false)))) {
        result = script(zsc_Script___input_snap_to_json, document, true, true);
    } else {
        result = call(y_json_stringify, document);
    }
}

// function input_system_import(_data): every player reset, then the document read in order; an
// error ends it with what was done before kept.
INPUT_FUNCTION(input_system_import) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& data = arg(0);
    ZSC_LINE(30);
    const RValue document = truth(call(f_is_string, data)) ? call(y_json_parse, data) : data;
    if (!IsPlainStruct(*this, document))
        script(zsc_Script___input_error, ZSC_STR("Rozoz must be valid JSON (typeof="), call(f_typeof, data),
               ZSC_STR(")"));
    script(zsc_Script_input_system_reset);

    // Accessibility: the states as they stand, the verb lists as new sets.
    ZSC_LINE(38);
    const RValue accessibility = DocumentGet(*this, document, ZSC_STR("accessibility"));
    if (!IsPlainStruct(*this, accessibility))
        script(zsc_Script___input_error, ZSC_STR("Accessibility settings are missing from JSON"));
    on(_global, v__toggle_momentary_state) = Switch(*this, accessibility, ZSC_STR("momentary_state"));
    on(_global, v__toggle_momentary_dict) = NewStruct();
    const RValue momentary = DocumentGet(*this, accessibility, ZSC_STR("momentary_verbs"));
    if (!truth(call(f_is_array, momentary)))
        script(zsc_Script___input_error, ZSC_STR("Momentary toggle verbs are corrupted"));
    on(_global, v__toggle_momentary_dict) = VerbSet(*this, momentary);
    ZSC_LINE(48);
    on(_global, v__cooldown_state) = Switch(*this, accessibility, ZSC_STR("cooldown_state"));
    on(_global, v__cooldown_dict) = NewStruct();
    const RValue cooldown = DocumentGet(*this, accessibility, ZSC_STR("cooldown_verbs"));
    if (!truth(call(f_is_array, cooldown))) script(zsc_Script___input_error, ZSC_STR("Cooldown verbs are corrupted"));
    on(_global, v__cooldown_dict) = VerbSet(*this, cooldown);

    // Mouse capture, through the cursor's own switch.
    ZSC_LINE(56);
    const RValue mouse = DocumentGet(*this, document, ZSC_STR("mouse"));
    if (!IsPlainStruct(*this, mouse)) script(zsc_Script___input_error, ZSC_STR("Mouse settings are missing from JSON"));
    script(zsc_Script_input_mouse_capture_set, Switch(*this, mouse, ZSC_STR("capture")),
           DocumentGet(*this, mouse, ZSC_STR("sensitivity")));

    // Players.
    ZSC_LINE(63);
    const RValue players = DocumentGet(*this, document, ZSC_STR("players"));
    if (!truth(call(f_is_array, players)))
        script(zsc_Script___input_error, ZSC_STR("Player settings are missing from JSON"));
    const RValue ourPlayers = on(_global, v__players).get();
    const int expected = Length(*this, ourPlayers);
    const int found = Length(*this, players);
    if (found != expected)
        script(zsc_Script___input_error, ZSC_STR("Player settings length mismatch\nFound "), found,
               ZSC_STR(" players in JSON but we are expecting "), expected, ZSC_STR(" players"));
    ZSC_LINE(73);
    for (int p = 0; p < expected; ++p) callMember(At(*this, ourPlayers, p), v__import, At(*this, players, p));
}

// function input_system_verify(_data): the import tried, then the exported document imported back
// and each player's current profile kept (the restore's reset would drop a game profile).
INPUT_FUNCTION(input_system_verify) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(81);
    const RValue backup = script(zsc_Script_input_system_export, false);
    const RValue players = on(_global, v__players).get();
    const int playerCount = Length(*this, players);
    const RValue current = call(f_array_create, playerCount, undefined());
    for (int p = 0; p < playerCount; ++p)
        call(f_array_set, current, p, on(At(*this, players, p), v__profile_name).get());
    bool failed = false;
    Try([&] { script(zsc_Script_input_system_import, arg(0)); },
        [&](const RValue& caught) {
            failed = true;
            script(zsc_Script___input_trace, ZSC_STR("input_system_verify() failed with the following error: "),
                   CaughtMessage(*this, caught));
        });
    ZSC_LINE(94);
    script(zsc_Script_input_system_import, backup);
    for (int p = 0; p < playerCount; ++p) {
        const RValue player = At(*this, players, p);
        const RValue name = At(*this, current, p);
        if (name.Kind() == KIND_UNDEFINED ||
            truth(call(f_variable_struct_exists, on(player, v__profiles_dict).get(), name)))
            on(player, v__profile_name) = name;
    }
    result = !failed;
}

INPUT_SCRIPT_FILE(__input_system_settings)
