// The check of the library's settings at the end of initialisation: each must have a usable kind
// and range, or the game stops with the setting's name and what it must be.
#include "input/input_lib.h"
#include "input/settings_table.h"

using namespace zsc;
using namespace input;

namespace input {

namespace {

// The texts begin with a space because they are joined directly to the setting's name:
// "INPUT_2D_CLAMP must be either <true> or <false>".
const char* const kBool = " must be either <true> or <false>";
const char* const kProfile = " must be a string (or <undefined> if the profile is to be unavailable)";
// Serves the cursor verb settings as well as the file paths. It differs from the profile text in
// wording alone; both go with the same test.
const char* const kPath = " must be a string or <undefined>";
const char* const kNumber = " must be a number";
const char* const kUnit = " must be a number between 0.0 and 1.0 (inclusive)";

// A null pointer becomes undefined, which lets an optional text setting pass its test.
RValue Text(const char* text) { return text ? str(text) : undefined(); }

// Builds the text from the bound, so the message and the test cannot drift apart. With bound 1000
// and integer false it gives " must be a number that is greater than or equal to 1000"; %g prints
// such a bound without a decimal part.
std::string AtLeast(double bound, bool integer) {
    char number[32];
    std::snprintf(number, sizeof number, "%g", bound);
    return std::string(integer ? " must be an integer" : " must be a number") + " that is greater than or equal to " +
           number;
}

// These small builders fill a row in the order of its members: name, value, test, bound, pair,
// message. The empty string is therefore the pair, which these tests do not use.
SettingRow B(const char* name, bool value) { return {name, RValue(value), SettingTest::Bool, 0, "", kBool}; }
// Takes the message from the caller, because profiles and paths share a test but not a wording.
SettingRow S(const char* name, const char* value, const char* message) {
    return {name, Text(value), SettingTest::StringOrUndefined, 0, "", message};
}
SettingRow N(const char* name, double value, double bound) {
    return {name, RValue(value), SettingTest::NumberAtLeast, bound, "", AtLeast(bound, false)};
}
// The value is received as a double so that a fraction survives until the check: 1.5 arrives as
// 1.5 and fails, where an int parameter would have cut it to 1.
SettingRow I(const char* name, double value, double bound) {
    return {name, RValue(value), SettingTest::IntegerAtLeast, bound, "", AtLeast(bound, true)};
}
SettingRow U(const char* name, double value) { return {name, RValue(value), SettingTest::NumberUnit, 0, "", kUnit}; }

// Returns the first row of that name, or null. The pointer leads into the caller's vector and
// holds as long as that vector is not changed.
const SettingRow* Find(const std::vector<SettingRow>& rows, const std::string& name) {
    for (const SettingRow& r : rows)
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace

// Turns one argument into two, the setting's name as text and its value. The # operator takes the
// argument before expansion, so the text is the name even where the setting is itself a macro.
#define INPUT_SETTING_NAME(x) #x, x
// The order decides which error is seen when several settings are wrong, since the check ends at
// the first. Settings that limit each other name their partner by text, so renaming one means
// changing its partner's pair and message too.
std::vector<SettingRow> SettingRows() {
    return {
        B(INPUT_SETTING_NAME(INPUT_ALLOW_OUT_OF_FOCUS)),
        B(INPUT_SETTING_NAME(INPUT_TIMER_MILLISECONDS)),
        B(INPUT_SETTING_NAME(INPUT_ALLOW_STEAMWORKS)),
        N(INPUT_SETTING_NAME(INPUT_BINDING_SCAN_TIMEOUT), 1000),
        I(INPUT_SETTING_NAME(INPUT_MAX_ALTERNATE_BINDINGS), 1),
        B(INPUT_SETTING_NAME(INPUT_FLEXIBLE_ALTERNATE_BINDING_IMPORT)),
        N(INPUT_SETTING_NAME(INPUT_REPEAT_DEFAULT_DELAY), 1),
        N(INPUT_SETTING_NAME(INPUT_REPEAT_DEFAULT_PREDELAY), 1),
        N(INPUT_SETTING_NAME(INPUT_LONG_DELAY), 1),
        N(INPUT_SETTING_NAME(INPUT_DOUBLE_DELAY), 1),
        N(INPUT_SETTING_NAME(INPUT_QUICK_BUFFER), 1),
        N(INPUT_SETTING_NAME(INPUT_CHORD_DEFAULT_TIME), 1),
        B(INPUT_SETTING_NAME(INPUT_2D_CLAMP)),
        B(INPUT_SETTING_NAME(INPUT_2D_XY_AXIS_BIAS_DIAGONALS)),
        S(INPUT_SETTING_NAME(INPUT_AUTO_PROFILE_FOR_KEYBOARD), kProfile),
        S(INPUT_SETTING_NAME(INPUT_AUTO_PROFILE_FOR_MOUSE), kProfile),
        S(INPUT_SETTING_NAME(INPUT_AUTO_PROFILE_FOR_GAMEPAD), kProfile),
        S(INPUT_SETTING_NAME(INPUT_AUTO_PROFILE_FOR_TOUCH), kProfile),
        S(INPUT_SETTING_NAME(INPUT_AUTO_PROFILE_FOR_MIXED), kProfile),
        S(INPUT_SETTING_NAME(INPUT_AUTO_PROFILE_FOR_MULTIDEVICE), kProfile),
        B(INPUT_SETTING_NAME(INPUT_ASSIGN_KEYBOARD_AND_MOUSE_TOGETHER)),
        B(INPUT_SETTING_NAME(INPUT_ALLOW_ASSYMMETRIC_DEFAULT_PROFILES)),
        N(INPUT_SETTING_NAME(INPUT_HOTSWAP_DELAY), 1),
        B(INPUT_SETTING_NAME(INPUT_HOTSWAP_ON_GAMEPAD_AXIS)),
        B(INPUT_SETTING_NAME(INPUT_HOTSWAP_ON_MOUSE_BUTTON)),
        B(INPUT_SETTING_NAME(INPUT_HOTSWAP_ON_MOUSE_MOVEMENT)),
        B(INPUT_SETTING_NAME(INPUT_HOTSWAP_AUTO_PROFILE)),
        I(INPUT_SETTING_NAME(INPUT_MAX_PLAYERS), 1),
        B(INPUT_SETTING_NAME(INPUT_SDL2_REMAPPING)),
        B(INPUT_SETTING_NAME(INPUT_SDL2_ALLOW_EXTERNAL)),
        B(INPUT_SETTING_NAME(INPUT_SDL2_ALLOW_EXTENDED)),
        S(INPUT_SETTING_NAME(INPUT_SDL2_DATABASE_PATH), kPath),
        S(INPUT_SETTING_NAME(INPUT_CONTROLLER_TYPE_PATH), kPath),
        S(INPUT_SETTING_NAME(INPUT_BLACKLIST_PATH), kPath),
        B(INPUT_SETTING_NAME(INPUT_ANDROID_KEYBOARD_ALLOWED)),
        B(INPUT_SETTING_NAME(INPUT_SWITCH_KEYBOARD_ALLOWED)),
        B(INPUT_SETTING_NAME(INPUT_MERGE_CONTROL_KEYS)),
        B(INPUT_SETTING_NAME(INPUT_MOUSE_ALLOW_SCANNING)),
        N(INPUT_SETTING_NAME(INPUT_MOUSE_MOVE_DEADZONE), 0),
        B(INPUT_SETTING_NAME(INPUT_MOUSE_ALLOW_VIRTUAL_BUTTONS)),
        B(INPUT_SETTING_NAME(INPUT_TOUCHSCREEN_USES_MOUSE_SOURCE)),
        I(INPUT_SETTING_NAME(INPUT_MAX_TOUCHPOINTS), 1),
        N(INPUT_SETTING_NAME(INPUT_TOUCH_EDGE_DEADZONE), 0),
        B(INPUT_SETTING_NAME(INPUT_SWITCH_TOUCHSCREEN_ALLOWED)),
        B(INPUT_SETTING_NAME(INPUT_WINDOWS_TOUCH_ALLOWED)),
        B(INPUT_SETTING_NAME(INPUT_WINDOWS_TOUCH_PRIMARY)),
        B(INPUT_SETTING_NAME(INPUT_PS_TOUCHPAD_ALLOWED)),
        I(INPUT_SETTING_NAME(INPUT_TOUCH_HISTORY_FRAMES), 1),
        {"INPUT_VIRTUAL_BUTTON_MIN_THRESHOLD", RValue(INPUT_VIRTUAL_BUTTON_MIN_THRESHOLD), SettingTest::MinimumOf, 0,
         "INPUT_VIRTUAL_BUTTON_MAX_THRESHOLD",
         " must be a number greater than or equal to 0, and less than INPUT_VIRTUAL_BUTTON_MAX_THRESHOLD"},
        {"INPUT_VIRTUAL_BUTTON_MAX_THRESHOLD", RValue(INPUT_VIRTUAL_BUTTON_MAX_THRESHOLD), SettingTest::MaximumOf, 0,
         "INPUT_VIRTUAL_BUTTON_MIN_THRESHOLD",
         " must be a number greater than or equal to 0, and greater than INPUT_VIRTUAL_BUTTON_MIN_THRESHOLD"},
        {"INPUT_DEFAULT_AXIS_MIN_THRESHOLD", RValue(INPUT_DEFAULT_AXIS_MIN_THRESHOLD), SettingTest::MinimumOf, 0,
         "INPUT_DEFAULT_AXIS_MAX_THRESHOLD",
         " must be a number greater than or equal to 0, and lesser than INPUT_DEFAULT_AXIS_MAX_THRESHOLD"},
        {"INPUT_DEFAULT_AXIS_MAX_THRESHOLD", RValue(INPUT_DEFAULT_AXIS_MAX_THRESHOLD), SettingTest::UnitMaximumOf, 0,
         "INPUT_DEFAULT_AXIS_MIN_THRESHOLD",
         " must be a number less than or equal to 1, and greater than INPUT_DEFAULT_AXIS_MIN_THRESHOLD"},
        {"INPUT_DEFAULT_TRIGGER_MIN_THRESHOLD", RValue(INPUT_DEFAULT_TRIGGER_MIN_THRESHOLD), SettingTest::MinimumOf, 0,
         "INPUT_DEFAULT_TRIGGER_MAX_THRESHOLD",
         " must be a number greater than or equal to 0, and lesser than INPUT_DEFAULT_TRIGGER_MAX_THRESHOLD"},
        {"INPUT_DEFAULT_TRIGGER_MAX_THRESHOLD", RValue(INPUT_DEFAULT_TRIGGER_MAX_THRESHOLD), SettingTest::UnitMaximumOf, 0,
         "INPUT_DEFAULT_TRIGGER_MIN_THRESHOLD",
         " must be a number less than or equal to 1, and greater than INPUT_DEFAULT_TRIGGER_MIN_THRESHOLD"},
        B(INPUT_SETTING_NAME(INPUT_SWITCH_HORIZONTAL_HOLDTYPE)),
        B(INPUT_SETTING_NAME(INPUT_SWITCH_JOYCON_MOTION_RIGHT_HAND)),
        {"INPUT_GYRO_DEFAULT_SENSITIVITY_X", RValue(INPUT_GYRO_DEFAULT_SENSITIVITY_X), SettingTest::Number, 0, "", kNumber},
        {"INPUT_GYRO_DEFAULT_SENSITIVITY_Y", RValue(INPUT_GYRO_DEFAULT_SENSITIVITY_Y), SettingTest::Number, 0, "", kNumber},
        S(INPUT_SETTING_NAME(INPUT_CURSOR_VERB_UP), kPath),
        S(INPUT_SETTING_NAME(INPUT_CURSOR_VERB_DOWN), kPath),
        S(INPUT_SETTING_NAME(INPUT_CURSOR_VERB_LEFT), kPath),
        S(INPUT_SETTING_NAME(INPUT_CURSOR_VERB_RIGHT), kPath),
        {"INPUT_CURSOR_START_SPEED", RValue(INPUT_CURSOR_START_SPEED), SettingTest::NumberAbove, 0, "",
         " must be a number that is greater than 0"},
        {"INPUT_CURSOR_EXPONENT", RValue(INPUT_CURSOR_EXPONENT), SettingTest::Number, 0, "", kNumber},
        B(INPUT_SETTING_NAME(INPUT_VIBRATION_ALLOWED)),
        B(INPUT_SETTING_NAME(INPUT_PS5_USE_LEGACY_VIBRATION)),
        B(INPUT_SETTING_NAME(INPUT_SWITCH_USE_LEGACY_VIBRATION)),
        U(INPUT_SETTING_NAME(INPUT_VIBRATION_DEFAULT_STRENGTH)),
        U(INPUT_SETTING_NAME(INPUT_VIBRATION_JOYCON_STRENGTH)),
        U(INPUT_SETTING_NAME(INPUT_TRIGGER_EFFECT_DEFAULT_STRENGTH)),
    };
}
#undef INPUT_SETTING_NAME

// Works on whatever rows it is given and takes partners from that same list, so a list that holds
// a MinimumOf or MaximumOf row should hold its partner as well.
void ValidateSettings(const Frame& f, const std::vector<SettingRow>& rows) {
    const auto numeric = [&](const RValue& v) { return truth(f.call(f_is_numeric, v)); };
    for (const SettingRow& row : rows) {
        const RValue& v = row.value;
        // Starts as a failure, so a case that leaves early without setting it is reported.
        bool ok = false;
        switch (row.test) {
            case SettingTest::Bool:
                ok = truth(f.call(f_is_bool, v));
                break;
            case SettingTest::StringOrUndefined:
                ok = truth(f.call(f_is_string, v)) || truth(f.call(f_is_undefined, v));
                break;
            case SettingTest::Number:
                ok = numeric(v);
                break;
            case SettingTest::NumberAtLeast:
                // The kind is tested first, and && stops there for anything that is not a number,
                // so a string is never compared with the bound.
                ok = numeric(v) && v >= RValue(row.bound);
                break;
            case SettingTest::NumberAbove:
                ok = numeric(v) && v > RValue(row.bound);
                break;
            case SettingTest::IntegerAtLeast:
                // A whole number equals its own floor. With bound 1, 3 passes, 2.5 fails because
                // its floor is 2, and 0 is whole but fails the bound.
                ok = numeric(v) && f.call(f_floor, v) == v && v >= RValue(row.bound);
                break;
            case SettingTest::NumberUnit:
                // Both ends count as valid: 0 and 1 pass, 1.01 fails.
                ok = numeric(v) && v >= RValue(0) && !(v > RValue(1));
                break;
            case SettingTest::MinimumOf:
            case SettingTest::MaximumOf:
            case SettingTest::UnitMaximumOf: {
                // If no row has the partner's name, undefined takes its place in the comparison.
                const SettingRow* other = Find(rows, row.pair);
                const RValue partner = other ? other->value : undefined();
                // Leaves the switch with ok still false, so a value that is not a number fails
                // before it is compared with its partner.
                if (!numeric(v)) break;
                // The comparison with the partner is strict. A minimum of 0.3 with a maximum of
                // 0.7 passes both rows; 0.3 with 0.3 fails at whichever row comes first. MaximumOf
                // has no upper limit, while UnitMaximumOf stops at 1 and leaves the lower limit of
                // 0 to its partner's row.
                if (row.test == SettingTest::MinimumOf)
                    ok = v >= RValue(0) && v < partner;
                else if (row.test == SettingTest::MaximumOf)
                    ok = v >= RValue(0) && v > partner;
                else
                    ok = !(v > RValue(1)) && v > partner;
                break;
            }
        }
        // The error call does not return, so the loop ends here at the first failing row and later
        // rows are not examined.
        if (!ok) f.script(zsc_Script___input_error, str((row.name + row.message).c_str()));
    }
}

}  // namespace input

// Checks this build's settings.
INPUT_FUNCTION(__input_validate_macros) {
    ZSC_LINE(1);
    // The temporary list lives until the call is over, so the references and row pointers used
    // inside stay valid.
    ValidateSettings(*this, SettingRows());
}

// Binds __input_validate_macros to its global name. The initializer calls the function directly
// and does not depend on this binding having happened.
INPUT_SCRIPT_FILE(__input_validate)
