// A player's settings as one document: its profiles, axis thresholds, gyro parameters, gamepad
// type override, vibration and trigger-effect strengths and cursor inversion. The player's export
// and import of the document and of one profile, the bindings its gamepad cannot produce, and the
// public functions over them: export, import, verify, copy and the invalid-binding list.
#include <algorithm>
#include <cmath>

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_settings_docs.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

// Turns a player's settings into a document struct and back. Export copies the fields into freshly
// made structs and asks the profile export for each profile. Import walks the same members in the
// same order and writes into the player as it goes, so the player is changed before the whole
// document has been checked. The public functions find the player by index and lean on those two
// methods: copy feeds one player's export to another's import, and verify uses an export as its
// backup. Exported values find their way back by member name, so both directions must agree on the
// names.
ZSC_DECLARE_SCRIPT(__input_snap_to_json);
ZSC_DECLARE_SCRIPT(input_gamepad_get_map);
ZSC_DECLARE_SCRIPT(input_profile_exists);

INPUT_DECLARE_METHOD(__input_class_player, __profile_export);
INPUT_DECLARE_METHOD(__input_class_player, __profile_import);
INPUT_DECLARE_METHOD(__input_class_player, __export);
INPUT_DECLARE_METHOD(__input_class_player, __import);
INPUT_DECLARE_METHOD(__input_class_player, __get_invalid_gamepad_bindings);

namespace {

ZSC_DEFINE_FUNCTION(s_json_parse, "json_parse");
ZSC_DEFINE_FUNCTION(s_json_stringify, "json_stringify");
ZSC_DEFINE_FUNCTION(s_is_method, "is_method");

// Keys of the exported document. Export writes them through these records while import looks up
// the same names as string literals, so a rename must be made in both places. The last three are
// the members of an entry in the invalid-binding list.
ZSC_DEFINE_VARIABLE(s_profiles, "profiles");
ZSC_DEFINE_VARIABLE(s_axis_thresholds, "axis_thresholds");
ZSC_DEFINE_VARIABLE(s_gyro, "gyro");
ZSC_DEFINE_VARIABLE(s_gamepad_type_override, "gamepad_type_override");
ZSC_DEFINE_VARIABLE(s_vibration_strength, "vibration_strength");
ZSC_DEFINE_VARIABLE(s_trigger_effect_strength, "trigger_effect_strength");
ZSC_DEFINE_VARIABLE(s_cursor_inverted, "cursor_inverted");
ZSC_DEFINE_VARIABLE(s_axis_x, "axis_x");
ZSC_DEFINE_VARIABLE(s_axis_y, "axis_y");
ZSC_DEFINE_VARIABLE(s_sensitivity_x, "sensitivity_x");
ZSC_DEFINE_VARIABLE(s_sensitivity_y, "sensitivity_y");
ZSC_DEFINE_VARIABLE(s_verb, "verb");
ZSC_DEFINE_VARIABLE(s_alternate, "alternate");
ZSC_DEFINE_VARIABLE(s_zn, "zn");

// The length of a verb's slot array and also the exact number of records that import accepts for a
// verb.
constexpr int kAlternates = static_cast<int>(INPUT_MAX_ALTERNATE_BINDINGS);

int Length(const Frame& f, const RValue& array) {
    return static_cast<int>(real(f.call(f_array_length, array)));
}
RValue Names(const Frame& f, const RValue& s) {
    return f.call(f_variable_struct_get_names, s);
}
bool IsStruct(const Frame& f, const RValue& v) {
    return IsPlainStruct(f, v);
}

// Visits each member of a struct, by name and value, in the order its names come.
template <class Visit>
void EachMember(const Frame& f, const RValue& s, Visit&& visit) {
    // The names and their count are taken before the first visit, so a member that the visitor
    // adds to the struct is not visited in the same pass.
    const RValue names = Names(f, s);
    const int count = Length(f, names);
    for (int i = 0; i < count; ++i) {
        const RValue name = At(f, names, i);
        visit(name, f.call(f_variable_struct_get, s, name));
    }
}

// A document argument: JSON text parsed, anything else as it is; neither struct nor array refused
// with the type of the argument as passed.
RValue ReadDocument(const Frame& f, const RValue& data) {
    // The parsed result is what gets checked: the text "5" parses to a number and is refused, and
    // the message then gives the type of the argument, a string.
    const RValue document = truth(f.call(f_is_string, data)) ? f.call(s_json_parse, data) : data;
    if (!IsStruct(f, document) && !truth(f.call(f_is_array, document)))
        f.script(zsc_Script___input_error, ZSC_STR("Rozoz must be valid JSON (typeof="), f.call(f_typeof, data),
                 ZSC_STR(")"));
    // An array gets this far, but DocumentGet finds no member in it, so the player import then
    // stops at its profiles check and the profile import at its first verb.
    return document;
}

// The text of a document: the pretty writer's, or json_stringify's.
RValue DocumentText(const Frame& f, const RValue& document, const RValue& prettify) {
    if (truth(prettify)) return f.script(zsc_Script___input_snap_to_json, document, true, true);
    return f.call(s_json_stringify, document);
}

// The player of a public function's index argument (a missing or undefined one is player 0).
RValue PlayerOf(const ScriptFrame& f, const RValue& global, int argument) {
    // The message texts are CheckedPlayer's defaults here; input_player_copy passes its own to
    // tell its two indexes apart.
    return CheckedPlayer(f, global, ArgOr(f, argument, RValue(0)));
}

}  // namespace

namespace input {

RValue CheckedPlayer(const Frame& f, const RValue& global, const RValue& index, const char* invalid,
                     const char* tooLarge) {
    // A bool counts as an index, so true means slot 1. The kind is tested first because the
    // comparison and real() below need a number.
    const bool number = IsNumber(index) || index.Kind() == KIND_BOOL;
    // NaN gets a test of its own because ordinary comparisons with it are false, so the two range
    // tests could not be relied on to stop it.
    if (!number || index < RValue(0) || std::isnan(real(index))) {
        f.script(zsc_Script___input_error, str(invalid), index, ZSC_STR(")"));
    } else if (index >= RValue(INPUT_MAX_PLAYERS)) {
        f.script(zsc_Script___input_error, str(tooLarge), index, ZSC_STR(" must be less than "),
                 RValue(INPUT_MAX_PLAYERS), ZSC_STR(")\nIncrease INPUT_MAX_PLAYERS to support more players"));
    }
    // The cast cuts a fraction toward zero, so 1.7 reads slot 1. This is why negatives are refused
    // on the uncut value: -0.5 would otherwise turn into slot 0.
    return f.on(global, v__players, static_cast<int>(real(index))).get();
}

RValue CaughtMessage(const Frame& f, const RValue& caught) {
    // A thrown value need not be a struct. A plain string fails DocumentHas and is handed back
    // itself, while an exception struct gives up its message member.
    return DocumentHas(f, caught, ZSC_STR("message")) ? DocumentGet(f, caught, ZSC_STR("message")) : caught;
}

bool IsPlainStruct(const Frame& f, const RValue& v) {
    // A method value can pass is_struct as well, so it is ruled out separately; otherwise a
    // function could stand where a container of members is expected.
    return truth(f.call(f_is_struct, v)) && !truth(f.call(s_is_method, v));
}

bool DocumentHas(const Frame& f, const RValue& document, const RValue& name) {
    // The struct test comes first, so the existence call is not made on anything else. Callers may
    // therefore ask about undefined or an array and simply get false.
    return IsPlainStruct(f, document) && truth(f.call(f_variable_struct_exists, document, name));
}

RValue DocumentGet(const Frame& f, const RValue& document, const RValue& name) {
    // Undefined can mean a missing member or one that holds undefined. Where the difference
    // matters, as with the optional parts of the import, the caller asks DocumentHas first.
    return DocumentHas(f, document, name) ? f.call(f_variable_struct_get, document, name) : undefined();
}

}  // namespace input

// ---- One profile ------------------------------------------------------------------------------

// The profile's document: every basic verb with the export records of its two alternates.
INPUT_METHOD(__input_class_player, __profile_export) {
    const RValue& name = arg(0);
    ZSC_LINE(2);
    const RValue profiles = self(v__profiles_dict).get();
    // The name is checked before the lookup, so a misspelt profile gets a message naming the
    // player instead of failing later on a missing struct.
    if (!truth(call(f_variable_struct_exists, profiles, name)))
        script(zsc_Script___input_error, ZSC_STR("Profile \""), name, ZSC_STR("\" doesn't exist for player "),
               self(v__index).get());
    const RValue document = NewStruct();
    const RValue profile = call(f_variable_struct_get, profiles, name);
    // The global list of basic verbs drives the export, not the members of the profile, so the
    // document holds exactly the verbs that the profile import will ask for.
    const RValue verbs = on(self(v__global).get(), v__basic_verb_array).get();
    const int count = Length(*this, verbs);
    ZSC_LINE(11);
    for (int i = 0; i < count; ++i) {
        const RValue verb = At(*this, verbs, i);
        const RValue records = NewArray();
        // The list goes into the document while still empty; both refer to the same array, so the
        // pushes below appear in the document.
        call(f_variable_struct_set, document, verb, records);
        const RValue slots = call(f_variable_struct_get, profile, verb);
        // One record per slot in slot order, empty bindings included, because import matches
        // records to slots by position and refuses a list of any other length. Each slot must hold
        // a binding, since the method is called on it.
        for (int k = 0; k < kAlternates; ++k) call(f_array_push, records, callMember(At(*this, slots, k), v__export));
    }
    ZSC_LINE(19);
    // The third argument matters only when text is wanted; the player's own export asks for the
    // struct.
    result = truth(arg(1)) ? DocumentText(*this, document, arg(2)) : document;
}

// Replaces the profile's bindings from a document, verb by verb, making the profile when the
// player lacks it. A verb's old bindings go before its data is read.
INPUT_METHOD(__input_class_player, __profile_import) {
    const RValue& name = arg(1);
    ZSC_LINE(26);
    // Read before the profile is ensured, so data refused here neither creates a profile nor
    // clears a binding.
    const RValue document = ReadDocument(*this, arg(0));
    // Must precede the lookup below, which needs the profile to be present in the dictionary.
    callMember(Self(), v__profile_ensure, name);
    const RValue profile = call(f_variable_struct_get, self(v__profiles_dict).get(), name);
    const RValue verbs = on(self(v__global).get(), v__basic_verb_array).get();
    const int count = Length(*this, verbs);
    for (int i = 0; i < count; ++i) {
        const RValue verb = At(*this, verbs, i);
        ZSC_LINE(34);
        RValue slots = call(f_variable_struct_get, profile, verb);
        // A profile may have no slots for a verb yet. The new array is stored in the profile
        // straight away, and its undefined entries last only until the next loop fills them.
        if (!truth(call(f_is_array, slots))) {
            slots = call(f_array_create, kAlternates, undefined());
            call(f_variable_struct_set, profile, verb, slots);
        }
        // Every slot needs a binding before the records are read, because the import further down
        // is called on the slot's own binding. It also means that an error on this verb leaves it
        // with empty slots, not with its old bindings.
        for (int k = 0; k < kAlternates; ++k) call(f_array_set, slots, k, script(zsc_Script_input_binding_empty));
        ZSC_LINE(41);
        // The loop follows the verb list, so document members for other verbs are ignored, while a
        // listed verb that the document lacks is an error.
        const RValue records = DocumentGet(*this, document, verb);
        if (!truth(call(f_is_array, records)))
            script(zsc_Script___input_error, ZSC_STR("Player "), self(v__index).get(),
                   ZSC_STR(" data is missing verb \""), verb, ZSC_STR("\""));
        const int length = Length(*this, records);
        if (length != kAlternates)
            script(zsc_Script___input_error, ZSC_STR("JSON malformed, player "), self(v__index).get(),
                   ZSC_STR(" verb \""), verb, ZSC_STR("\" should have "), INPUT_MAX_ALTERNATE_BINDINGS,
                   ZSC_STR(" alternate bindings, but it had "), length);
        ZSC_LINE(50);
        // Matching is by position: record 0 goes into slot 0. The binding reads its own record,
        // the counterpart of the record that the export pushed.
        for (int k = 0; k < std::min(length, kAlternates); ++k)
            callMember(At(*this, slots, k), v__import, At(*this, records, k));
    }
}

// ---- The player's document --------------------------------------------------------------------

INPUT_METHOD(__input_class_player, __export) {
    ZSC_LINE(57);
    // These three are filled after the document is built. The handles and the document refer to
    // the same structs, so later writes through them show up in the document.
    const RValue profiles = NewStruct();
    const RValue thresholds = NewStruct();
    const RValue gyro = NewStruct();
    const RValue document = NewStruct({{s_profiles, profiles},
                                       {s_axis_thresholds, thresholds},
                                       {s_gyro, gyro},
                                       {s_gamepad_type_override, self(v__gamepad_type_override).get()},
                                       {s_vibration_strength, self(v__vibration_strength).get()},
                                       {s_trigger_effect_strength, self(v__trigger_effect_strength).get()},
                                       {s_cursor_inverted, self(v__cursor_inverted).get()}});
    ZSC_LINE(67);
    const RValue names = Names(*this, self(v__profiles_dict).get());
    const int profileCount = Length(*this, names);
    for (int i = 0; i < profileCount; ++i) {
        const RValue name = At(*this, names, i);
        // Asked for as a struct, since text here would end up as a JSON string nested inside the
        // JSON document.
        call(f_variable_struct_set, profiles, name, callMember(Self(), v__profile_export, name, false, false));
    }
    ZSC_LINE(74);
    EachMember(*this, self(v__axis_thresholds_dict).get(), [&](const RValue& axis, const RValue& entry) {
        // A new struct for each axis, so that the document does not share entries with the player.
        // The backup in input_player_verify depends on this: a trial import must not be able to
        // alter it.
        call(f_variable_struct_set, thresholds, axis,
             NewStruct({{vmini, DocumentGet(*this, entry, ZSC_STR("mini"))},
                        {vmaxi, DocumentGet(*this, entry, ZSC_STR("maxi"))}}));
    });
    ZSC_LINE(84);
    on(gyro, s_axis_x) = self(v__gyro_axis_x).get();
    on(gyro, s_axis_y) = self(v__gyro_axis_y).get();
    on(gyro, s_sensitivity_x) = self(v__gyro_sensitivity_x).get();
    on(gyro, s_sensitivity_y) = self(v__gyro_sensitivity_y).get();
    // Verify and copy take the struct and so skip a round trip through text; input_player_export
    // asks for text by default.
    result = truth(arg(0)) ? DocumentText(*this, document, arg(1)) : document;
}

// Reads a document into the player, member by member; an error ends the import with what was
// read before it kept. Missing optional members take their defaults with a note.
INPUT_METHOD(__input_class_player, __import) {
    const RValue index = self(v__index).get();
    ZSC_LINE(95);
    const RValue document = ReadDocument(*this, arg(0));
    // The two outcomes of a bad document: corrupted raises an error that ends the import, while
    // missing only writes a trace line and lets the caller store a default.
    const auto corrupted = [&](const char* what) {
        script(zsc_Script___input_error, ZSC_STR("Player "), index, str(what));
    };
    const auto missing = [&](const char* what) {
        script(zsc_Script___input_trace, ZSC_STR("Warning! Player "), index, str(what));
    };

    // Profiles.
    ZSC_LINE(104);
    const RValue profiles = DocumentGet(*this, document, ZSC_STR("profiles"));
    // Profiles are required. A document without them yields undefined here, fails the struct test
    // and is reported as corrupted, not as missing.
    if (!IsStruct(*this, profiles)) corrupted(" profiles are corrupted");
    // This adds and overwrites but does not remove: a profile that the document does not name
    // stays on the player. input_player_verify has to clean up after that itself.
    EachMember(*this, profiles, [&](const RValue& name, const RValue& profile) {
        // The data comes before the name here, the reverse of the order in which the visitor
        // receives them.
        callMember(Self(), v__profile_import, profile, name);
    });

    // Axis thresholds.
    ZSC_LINE(114);
    const RValue thresholds = DocumentGet(*this, document, ZSC_STR("axis_thresholds"));
    // Required in the same way as the profiles, so a document that lacks the thresholds is
    // refused.
    if (!IsStruct(*this, thresholds)) corrupted(" gamepad axis thresholds are corrupted");
    EachMember(*this, thresholds, [&](const RValue& axis, const RValue& entry) {
        if (!IsStruct(*this, entry)) corrupted(" gamepad axis thresholds are corrupted");
        // The entry is replaced by a new struct, so the player does not hold on to the document's
        // own. An axis that the document leaves out keeps its thresholds.
        call(f_variable_struct_set, self(v__axis_thresholds_dict).get(), axis,
             NewStruct({{vmini, DocumentGet(*this, entry, ZSC_STR("mini"))},
                        {vmaxi, DocumentGet(*this, entry, ZSC_STR("maxi"))}}));
    });

    // Gyro.
    ZSC_LINE(128);
    // Absence and damage are told apart: without the member the defaults apply, but a member that
    // is present and not a struct is an error.
    if (DocumentHas(*this, document, ZSC_STR("gyro"))) {
        const RValue gyro = DocumentGet(*this, document, ZSC_STR("gyro"));
        if (!IsStruct(*this, gyro)) corrupted(" gyro parameters are corrupted");
        self(v__gyro_axis_x) = DocumentGet(*this, gyro, ZSC_STR("axis_x"));
        self(v__gyro_axis_y) = DocumentGet(*this, gyro, ZSC_STR("axis_y"));
        self(v__gyro_sensitivity_x) = DocumentGet(*this, gyro, ZSC_STR("sensitivity_x"));
        self(v__gyro_sensitivity_y) = DocumentGet(*this, gyro, ZSC_STR("sensitivity_y"));
    } else {
        missing(" gyro parameters not found, using defaults");
        self(v__gyro_axis_x) = RValue(int64_t{1});
        self(v__gyro_axis_y) = RValue(int64_t{0});
        self(v__gyro_sensitivity_x) = INPUT_GYRO_DEFAULT_SENSITIVITY_X;
        self(v__gyro_sensitivity_y) = INPUT_GYRO_DEFAULT_SENSITIVITY_Y;
    }

    // Gamepad type override; JSON null is none.
    ZSC_LINE(145);
    if (DocumentHas(*this, document, ZSC_STR("gamepad_type_override"))) {
        RValue type = DocumentGet(*this, document, ZSC_STR("gamepad_type_override"));
        // Null from JSON is not the same value as undefined. Without this step a cleared override
        // that had been through text would fail the string test and be reported as corrupted.
        if (IsNullish(type)) type = undefined();
        if (type.Kind() != KIND_UNDEFINED && !truth(call(f_is_string, type)))
            corrupted(" gamepad type override is corrupted");
        self(v__gamepad_type_override) = type;
    } else {
        missing(" gamepad type override not found, defaulting to <undefined>");
        self(v__gamepad_type_override) = undefined();
    }

    // Strengths: any number (a bool counts), unbounded.
    ZSC_LINE(157);
    // One row per strength, so both go through the same checks. The absent texts end in a space
    // because the trace appends the fallback value to them.
    const struct {
        const char* key;
        const VariableRecord& field;
        const char* corrupt;
        const char* absent;
        double fallback;
    } kStrengths[] = {{"vibration_strength", v__vibration_strength, " vibration strength is corrupted",
                       " vibration strength not found, defaulting to ", INPUT_VIBRATION_DEFAULT_STRENGTH},
                      {"trigger_effect_strength", v__trigger_effect_strength, " trigger effect strength is corrupted",
                       " trigger effect strength not found, defaulting to ", INPUT_TRIGGER_EFFECT_DEFAULT_STRENGTH}};
    for (const auto& s : kStrengths) {
        if (DocumentHas(*this, document, str(s.key))) {
            const RValue value = DocumentGet(*this, document, str(s.key));
            // Numeric text is not numeric here: 0.5 is accepted, the string "0.5" is refused.
            if (!truth(call(f_is_numeric, value))) corrupted(s.corrupt);
            self(s.field) = value;
        } else {
            script(zsc_Script___input_trace, ZSC_STR("Warning! Player "), index, str(s.absent), s.fallback);
            self(s.field) = s.fallback;
        }
    }

    // Cursor inversion: a bool or a number (JSON text brings 1 or 0), stored as a bool.
    ZSC_LINE(178);
    if (DocumentHas(*this, document, ZSC_STR("cursor_inverted"))) {
        const RValue inverted = DocumentGet(*this, document, ZSC_STR("cursor_inverted"));
        if (!truth(call(f_is_numeric, inverted))) corrupted(" cursor inversion is corrupted");
        // Converted on the way in, so that code reading the field finds a bool whichever form the
        // document used.
        self(v__cursor_inverted) = truth(inverted);
    } else {
        missing(" cursor inversion not found, defaulting to <false>");
        self(v__cursor_inverted) = false;
    }
}

// The gamepad bindings of a profile that the player's connected gamepad cannot produce, each slot
// once; without a connected gamepad, none.
INPUT_METHOD(__input_class_player, __get_invalid_gamepad_bindings) {
    const RValue list = NewArray();
    // Set before any test, so each early return gives the caller an empty array, and the pushes at
    // the end reach the caller through the same array.
    result = list;
    ZSC_LINE(192);
    // What comes back serves as a key into the profiles dictionary below, so it is a profile name
    // and not the profile itself.
    const RValue profile = callMember(Self(), v__profile_get, arg(0));
    if (profile.Kind() == KIND_UNDEFINED) {
        script(zsc_Script___input_trace, ZSC_STR("Warning! Cannot get invaliid bindings, profile was <undefined>"));
        return;
    }
    const RValue slots = call(f_variable_struct_get, self(v__profiles_dict).get(), profile);
    if (!IsStruct(*this, slots)) return;
    const RValue gamepad = callMember(Self(), v__source_get_gamepad);
    // A negative answer, -1, means that no gamepad is connected. There is then no map to compare
    // with, so nothing is listed.
    if (!(gamepad >= RValue(0))) return;
    ZSC_LINE(202);
    const RValue map = script(zsc_Script_input_gamepad_get_map, gamepad);
    const int mapCount = Length(*this, map);
    const RValue verbs = on(self(v__global).get(), v__basic_verb_array).get();
    const int count = Length(*this, verbs);
    for (int i = 0; i < count; ++i) {
        const RValue verb = At(*this, verbs, i);
        const RValue alternates = call(f_variable_struct_get, slots, verb);
        if (!truth(call(f_is_array, alternates))) continue;
        // Bounded by the array's own length as well, so a shorter slot array is read only as far
        // as it goes.
        for (int k = 0; k < kAlternates && k < Length(*this, alternates); ++k) {
            const RValue binding = At(*this, alternates, k);
            if (!IsStruct(*this, binding)) continue;
            const RValue type = on(binding, vtype).get();
            // Keyboard, mouse and empty bindings drop out here, as they do not depend on the
            // gamepad.
            if (!(type == ZSC_STR("gamepad button") || type == ZSC_STR("gamepad axis"))) continue;
            ZSC_LINE(216);
            const RValue value = on(binding, vvalue).get();
            bool found = false;
            // Stops at the first match. The entries are made per slot and not per verb: if
            // alternates 0 and 1 of a verb both hold values outside the map, the list gets two
            // entries for it, with alternate 0 and 1.
            for (int m = 0; m < mapCount && !found; ++m) found = At(*this, map, m) == value;
            if (!found) call(f_array_push, list, NewStruct({{s_verb, verb}, {s_alternate, k}, {s_zn, value}}));
        }
    }
}

// ---- Public functions -------------------------------------------------------------------------

// function input_player_export(_player_index = 0, _output_string = true, _prettify = false)
INPUT_FUNCTION(input_player_export) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(230);
    const RValue player = PlayerOf(*this, statics(v_global).get(), 0);
    // The defaults are filled in here because the player's method reads its arguments as they
    // come.
    result = callMember(player, v__export, ArgOr(*this, 1, RValue(true)), ArgOr(*this, 2, RValue(false)));
}

// function input_player_import(_data, _player_index = 0)
INPUT_FUNCTION(input_player_import) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(237);
    // The index is the second argument here, after the data.
    const RValue player = PlayerOf(*this, statics(v_global).get(), 1);
    callMember(player, v__import, arg(0));
}

// Tries a document on the player and puts the player back as it was: the restore re-imports the
// player's own document and removes the profiles and axis entries that the trial added.
INPUT_FUNCTION(input_player_verify) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(245);
    const RValue player = PlayerOf(*this, statics(v_global).get(), 1);
    // Taken before the trial and as a struct built from new parts, so the trial import cannot
    // change it. A bad player index or a failing export lies outside the Try and reaches the
    // caller as an error, not as a false result.
    const RValue backup = callMember(player, v__export, false);
    bool failed = false;
    Try([&] { callMember(player, v__import, arg(0)); },
        [&](const RValue& caught) {
            failed = true;
            script(zsc_Script___input_trace, ZSC_STR("input_player_verify() failed with the following error: "),
                   CaughtMessage(*this, caught));
        });
    ZSC_LINE(255);
    // Runs after success as well as failure, because a document that passes has already replaced
    // the player's settings, and one that fails may have replaced some of them.
    callMember(player, v__import, backup);
    // Pairs a member of the backup with the player's dictionary that it was exported from.
    const struct {
        const VariableRecord& kept;
        const VariableRecord& field;
    } kRestored[] = {{s_profiles, v__profiles_dict}, {s_axis_thresholds, v__axis_thresholds_dict}};
    for (const auto& r : kRestored) {
        const RValue kept = on(backup, r.kept).get();
        const RValue dict = on(player, r.field).get();
        // The list of names is fixed before the loop, so removing members does not disturb the
        // walk.
        const RValue names = Names(*this, dict);
        const int count = Length(*this, names);
        for (int i = 0; i < count; ++i) {
            const RValue name = At(*this, names, i);
            // Import only adds and overwrites, so the trial's extras are still there. For a player
            // with profile "a" and a trial document with "a" and "b", the import of the backup
            // rewrites "a" and this line removes "b".
            if (!truth(call(f_variable_struct_exists, kept, name))) call(f_variable_struct_remove, dict, name);
        }
    }
    result = !failed;
}

// function input_player_copy(_player_index_src, _player_index_dst)
INPUT_FUNCTION(input_player_copy) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(275);
    // An undefined index passes the checks and then stands for player 0.
    const auto checked = [&](int i, const char* invalid, const char* tooLarge) {
        return CheckedPlayer(*this, _global, ArgOr(*this, i, RValue(0)), invalid, tooLarge);
    };
    const RValue source = checked(0, "Invalid source player index provided (", "Source player index too large (");
    // Both indexes are checked before anything is exported, so a bad destination leaves both
    // players unchanged.
    const RValue destination =
        checked(1, "Invalid destination player index provided (", "Destination player index too large (");
    // The destination is merged into, not wiped: profiles and axis entries that the source lacks
    // stay there.
    callMember(destination, v__import, callMember(source, v__export, false, false));
}

// function input_player_get_invalid_gamepad_bindings(_player_index = 0, _profile_name = undefined)
INPUT_FUNCTION(input_player_get_invalid_gamepad_bindings) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(289);
    // Kept besides the player because the profile check below takes an index.
    const RValue index = ArgOr(*this, 0, RValue(0));
    const RValue player = CheckedPlayer(*this, statics(v_global).get(), index);
    const RValue& name = arg(1);
    // Done after the player check, so a bad index is reported as such and not as a missing
    // profile.
    if (!truth(script(zsc_Script_input_profile_exists, name, index)))
        script(zsc_Script___input_error, ZSC_STR("Profile name \""), name, ZSC_STR("\" doesn't exist"));
    result = callMember(player, v__get_invalid_gamepad_bindings, name);
}

INPUT_SCRIPT_FILE(__input_player_settings)
