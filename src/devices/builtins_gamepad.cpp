// The gamepad_* built-ins over the pad table, and their registrar, which also loads the
// controller mappings and the standard controller support.
#include "devices/builtins_gamepad.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "devices/controller_db.h"
#include "devices/gamepad.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

namespace {

// Goes by argc, so the functions below can ask for an argument without checking the count
// themselves.
RValue* ArgN(RValue* args, int argc, int n) { return Arg_OrUndefined(args, argc, n); }
// The 0 is an index, not a default: ArgN already points at the wanted argument, so it is element 0
// from there. FloatArg works the same way.
int32_t IntArg(RValue* args, int argc, int n) { return Arg_GetInt32(ArgN(args, argc, n), 0); }
float FloatArg(RValue* args, int argc, int n) { return Arg_GetFloat(ArgN(args, argc, n), 0); }

// Null when the table has no pad for argument 0. Each caller tests for that and gives its own
// neutral answer.
CGamepad* PadArg(RValue* args, int argc) { return Gamepad_Get(IntArg(args, argc, 0)); }
// The yes/no answers go to scripts as the reals 1 and 0; gamepad_set_option is the exception and
// assigns a bool.
double Truth(bool v) { return v ? 1.0 : 0.0; }

void F_GamepadIsSupported(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // Tells whether XInput is loaded, which says nothing about a controller being plugged in.
    result = Truth(XInput_IsLoaded());
}

void F_GamepadGetDeviceCount(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = static_cast<double>(Gamepad_Count());
}

void F_GamepadIsConnected(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CGamepad* pad = PadArg(args, argc);
    // A pad in the table is not enough, as its object can exist while no controller is connected.
    result = Truth(pad && pad->Connected());
}

void F_GamepadGetDescription(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CGamepad* pad = PadArg(args, argc);
    RValue_SetString(&result, pad ? pad->Description() : "");
}

void F_GamepadGetButtonThreshold(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CGamepad* pad = PadArg(args, argc);
    // A missing pad gives 0, which a script cannot tell from a threshold that was set to 0.
    result = pad ? double(pad->ButtonThreshold()) : 0.0;
}

void F_GamepadSetButtonThreshold(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    CGamepad* pad = PadArg(args, argc);
    // The pad is looked up before the value is checked, so a bad value for a missing pad reports
    // no error.
    if (!pad) return;
    const float value = FloatArg(args, argc, 1);
    // The range test is negated on purpose: with NaN both comparisons are false, so the negation
    // is true and NaN is reported as well. A plain "value < 0 || value > 1" would let it through.
    // The ends 0 and 1 are accepted; 1.5 is reported and the old threshold stays.
    if (!(value >= 0.0f && value <= 1.0f)) {
        Runtime_ReportError("Button threshold is outside the accepted range");
        return;
    }
    pad->SetButtonThreshold(value);
}

void F_GamepadGetAxisDeadzone(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CGamepad* pad = PadArg(args, argc);
    result = pad ? double(pad->AxisDeadzone()) : 0.0;
}

void F_GamepadSetAxisDeadzone(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    CGamepad* pad = PadArg(args, argc);
    if (!pad) return;
    const float value = FloatArg(args, argc, 1);
    // The same negated form as for the button threshold, so NaN is refused here too and the old
    // dead zone stays.
    if (!(value >= 0.0f && value <= 1.0f)) {
        Runtime_ReportError("Axis dead zone is outside the accepted range");
        return;
    }
    pad->SetAxisDeadzone(value);
}

void F_GamepadButtonCount(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CGamepad* pad = PadArg(args, argc);
    result = pad ? double(pad->ButtonCount()) : 0.0;
}

void F_GamepadAxisCount(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CGamepad* pad = PadArg(args, argc);
    result = pad ? double(pad->AxisCount()) : 0.0;
}

void F_GamepadHatCount(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CGamepad* pad = PadArg(args, argc);
    result = pad ? double(pad->HatCount()) : 0.0;
}

// The pad of argument 0 after the one-time warning; null outside the table.
CGamepad* CheckedPad(RValue* args, int argc) {
    // The warning comes before the lookup, so it is given even when the index has no pad. The
    // plain getters use PadArg directly and do not warn.
    XInput_WarnMissing();
    return PadArg(args, argc);
}

// Check is a template argument rather than a parameter, so each instance has the plain signature
// that the function table needs. Down, pressed and released share this body and differ only in the
// pad method they call.
template <bool (CGamepad::*Check)(int32_t) const>
void F_ButtonCheck(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    CGamepad* pad = CheckedPad(args, argc);
    if (!pad) return;
    // The script's button number is translated for this pad first; the pad's own methods take the
    // translated code. The pad index is passed along with the number, so the two arguments must
    // keep this order.
    const int32_t code = Gamepad_MapButton(IntArg(args, argc, 0), IntArg(args, argc, 1));
    result = Truth((pad->*Check)(code));
}

void F_GamepadButtonValue(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    CGamepad* pad = CheckedPad(args, argc);
    if (!pad) return;
    // Uses the same translation as the button checks, so one script number means the same button
    // in both.
    result = double(pad->ButtonValue(Gamepad_MapButton(IntArg(args, argc, 0), IntArg(args, argc, 1))));
}

void F_GamepadAxisValue(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    CGamepad* pad = CheckedPad(args, argc);
    if (!pad) return;
    // Axes have a translation of their own; a button code must not be sent through it.
    result = double(pad->AxisValue(Gamepad_MapAxis(IntArg(args, argc, 0), IntArg(args, argc, 1))));
}

void F_GamepadHatValue(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    CGamepad* pad = CheckedPad(args, argc);
    if (!pad) return;
    // The hat index goes to the pad as it is, without a mapping step.
    result = double(pad->HatValue(IntArg(args, argc, 1)));
}

void F_GamepadSetVibration(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    CGamepad* pad = CheckedPad(args, argc);
    if (!pad) return;
    pad->SetVibration(FloatArg(args, argc, 1), FloatArg(args, argc, 2));
}

// The colour goes to the controller's light, where it has one.
void F_GamepadSetColour(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    // The pad is only tested for here. The light itself is set by index, not through the pad
    // object.
    if (!CheckedPad(args, argc)) return;
    Gamepad_SetLight(IntArg(args, argc, 0), IntArg(args, argc, 1));
}

void F_GamepadGetGuid(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CGamepad* pad = PadArg(args, argc);
    // This text tells a bad index from a pad that exists but has no GUID, which gives "none".
    if (!pad) {
        RValue_SetString(&result, "device index out of range");
        return;
    }
    // The character pointer is used within the same full expression, so it stays valid even if
    // GetGUID returns a temporary string.
    RValue_SetString(&result, pad->GetGUID().empty() ? "none" : pad->GetGUID().c_str());
}

void F_GamepadGetMapping(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CGamepad* pad = PadArg(args, argc);
    if (!pad) {
        RValue_SetString(&result, "device index out of range");
        return;
    }
    std::string text;
    // The condition is evaluated before either branch, so text is filled by the time its
    // characters are taken.
    RValue_SetString(&result, pad->GetMappingString(&text) ? text.c_str() : "no mapping");
}

void F_GamepadTestMapping(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    CGamepad* pad = PadArg(args, argc);
    if (!pad) return;
    // Acts on this one pad through its own method. The two add_hardware_mapping functions work on
    // the mapping list instead and take no pad index.
    pad->SetMapping(Arg_GetString(ArgN(args, argc, 1), 0));
}

void F_GamepadRemoveMapping(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    CGamepad* pad = PadArg(args, argc);
    if (pad) pad->RemoveMapping();
}

void F_GamepadAddHardwareMappingFromString(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    const char* text = Arg_GetString(ArgN(args, argc, 0), 0);
    // A parsed mapping is handed to the list and no pointer to it is kept here. Text that does not
    // parse adds nothing and gives one console line.
    if (GamepadMapping* mapping = Mapping_Parse(text)) Mapping_AddListed(mapping);
    else g_DebugConsole->Output("Unable to parse mapping string - %s\n", text ? text : "");
}

void F_GamepadAddHardwareMappingFromFile(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = static_cast<double>(Mapping_LoadFile(Arg_GetString(ArgN(args, argc, 0), 0)));
}

void F_GamepadGetHardwareMappings(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    std::string all;
    // Walks the list from its head, so the text keeps the list's order. Each mapping ends with a
    // line break, the last one included, and an empty list gives an empty text.
    for (const GamepadMapping* m = Mapping_ListHead(); m; m = m->next) {
        all += Mapping_ToString(m);
        all += "\n";
    }
    // The length is known already and is passed along.
    RValue_SetString(&result, all.c_str(), static_cast<int32_t>(all.size()));
}

// Null when argument 1 is not a string: a number is not turned into a name. Both option functions
// hand that null on to the pad, and print it as an empty name if the option is not found.
const char* OptionName(RValue* args, int argc) {
    const RValue* name = ArgN(args, argc, 1);
    return name->Kind() == KIND_STRING ? name->AsCStringOrEmpty() : nullptr;
}

void F_GamepadSetOption(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = false;
    // Kept only for the console line at the end; the pad is found through the arguments again.
    const int32_t index = IntArg(args, argc, 0);
    CGamepad* pad = CheckedPad(args, argc);
    if (!pad) return;
    const char* name = OptionName(args, argc);
    // The value is passed as it came, whatever its kind; judging it is left to the pad.
    if (pad->SetOption(name, *ArgN(args, argc, 2))) {
        result = true;
        return;
    }
    g_DebugConsole->Output("Failed to set option '%s' for gamepad %d.\n", name ? name : "", index);
}

void F_GamepadGetOption(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    const int32_t index = IntArg(args, argc, 0);
    CGamepad* pad = CheckedPad(args, argc);
    // A missing pad gives undefined without a console line; only an unknown option on an existing
    // pad is logged.
    if (!pad) return;
    const char* name = OptionName(args, argc);
    if (GamepadOption* option = pad->FindOption(name)) {
        result = option->value;
        return;
    }
    g_DebugConsole->Output("Could not get option '%s' for gamepad %d.\n", name ? name : "", index);
}

// Each row holds the script name, the function and its argument count. The color and colour
// spellings share one function, and the three button checks are instances of one template.
const BuiltinDef kGamepadBuiltins[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadIsConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_hat_count", F_GamepadHatCount, 1},
    {"gamepad_button_check", F_ButtonCheck<&CGamepad::ButtonDown>, 2},
    {"gamepad_button_check_pressed", F_ButtonCheck<&CGamepad::ButtonPressed>, 2},
    {"gamepad_button_check_released", F_ButtonCheck<&CGamepad::ButtonReleased>, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_hat_value", F_GamepadHatValue, 2},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
    {"gamepad_get_guid", F_GamepadGetGuid, 1},
    {"gamepad_get_mapping", F_GamepadGetMapping, 1},
    {"gamepad_test_mapping", F_GamepadTestMapping, 2},
    {"gamepad_remove_mapping", F_GamepadRemoveMapping, 1},
    {"gamepad_add_hardware_mapping_from_string", F_GamepadAddHardwareMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_GamepadAddHardwareMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GamepadGetHardwareMappings, 0},
    {"gamepad_set_option", F_GamepadSetOption, 3},
    {"gamepad_get_option", F_GamepadGetOption, 2},
};

}  // namespace

// The order of the sources decides their order in the list, so moving a call changes which mapping
// comes first. The built-in database goes in first, the environment variable last.
void Gamepad_LoadMappings() {
    Mapping_ParseText(g_BuiltinMappingDatabase, static_cast<int32_t>(std::strlen(g_BuiltinMappingDatabase)));
    Mapping_LoadFile("gamecontrollerdb.txt");
    // An unset variable is passed over silently; one that is set but does not parse is logged. Its
    // whole value is parsed as a single mapping, unlike the database text.
    if (const char* value = std::getenv("SDL_GAMECONTROLLERCONFIG")) {
        if (GamepadMapping* mapping = Mapping_Parse(value)) Mapping_AddListed(mapping);
        else g_DebugConsole->Output("Unable to parse mapping string - %s\n", value);
    }
}

void Gamepad_RegisterBuiltins() {
    Function_AddGroup(kGamepadBuiltins, static_cast<int32_t>(std::size(kGamepadBuiltins)));
    // Each start of the runner loads the list afresh; while a pad table exists its pads point
    // into the list, which then stays as it is.
    if (Gamepad_Count() == 0) {
        // Cleared before loading, so that a later start does not build on the entries of an
        // earlier one.
        Mapping_ClearList();
        Gamepad_LoadMappings();
    }
    // Runs on each registration, also when the mapping list was kept.
    XInput_Load();
}
