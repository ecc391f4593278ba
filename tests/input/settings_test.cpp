// The check of the library's settings: this build's values pass; a table with bad values raises
// the first failing setting's message under the library's banner.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "input/input_harness.h"
#include "input/settings_table.h"
#include "runtime/frame.h"
#include "runtime/globals.h"
#include "runtime/zsc.h"

namespace {

using zsc::str;

// Runs every case on its own list of setting rows: the named rows get new values, ValidateSettings
// checks the list, and the text of a thrown exception is compared in full. Changes cannot leak
// between cases, because SettingRows() is called again for each. The harness must be running
// before that, since the frame is built on the runtime's global object.
TEST(InputSettings, FirstBadSettingIsReported) {
    inputtest::InputHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    struct Case {
        // Setting names with the values to put in their place. An empty list tests the build's
        // values as they are.
        std::vector<std::pair<const char*, RValue>> changes;
        const char* message;  // "" when the table passes
    };
    // Many values sit just outside a limit: 999 where 1000 is the least, 1.01 where 1 still
    // passes. The number 1 is no substitute for true. Where two settings are compared, the message
    // names the one checked first, so a virtual button maximum of -1 is reported under the
    // minimum's name. The last case breaks two settings and expects only the INPUT_LONG_DELAY
    // message, because that one is checked earlier.
    const Case cases[] = {
        {{}, ""},
        {{{"INPUT_ALLOW_OUT_OF_FOCUS", RValue(1)}}, "INPUT_ALLOW_OUT_OF_FOCUS must be either <true> or <false>"},
        {{{"INPUT_MAX_PLAYERS", RValue(2.5)}}, "INPUT_MAX_PLAYERS must be an integer that is greater than or equal to 1"},
        {{{"INPUT_MAX_PLAYERS", RValue(0)}}, "INPUT_MAX_PLAYERS must be an integer that is greater than or equal to 1"},
        {{{"INPUT_BINDING_SCAN_TIMEOUT", RValue(999)}},
         "INPUT_BINDING_SCAN_TIMEOUT must be a number that is greater than or equal to 1000"},
        {{{"INPUT_SDL2_DATABASE_PATH", zsc::undefined()}}, ""},
        {{{"INPUT_SDL2_DATABASE_PATH", RValue(3)}}, "INPUT_SDL2_DATABASE_PATH must be a string or <undefined>"},
        {{{"INPUT_AUTO_PROFILE_FOR_MOUSE", RValue(true)}},
         "INPUT_AUTO_PROFILE_FOR_MOUSE must be a string (or <undefined> if the profile is to be unavailable)"},
        {{{"INPUT_DEFAULT_AXIS_MIN_THRESHOLD", RValue(0.95)}},
         "INPUT_DEFAULT_AXIS_MIN_THRESHOLD must be a number greater than or equal to 0, and lesser than "
         "INPUT_DEFAULT_AXIS_MAX_THRESHOLD"},
        {{{"INPUT_DEFAULT_TRIGGER_MAX_THRESHOLD", RValue(1.5)}},
         "INPUT_DEFAULT_TRIGGER_MAX_THRESHOLD must be a number less than or equal to 1, and greater than "
         "INPUT_DEFAULT_TRIGGER_MIN_THRESHOLD"},
        {{{"INPUT_VIRTUAL_BUTTON_MAX_THRESHOLD", RValue(-1)}},
         "INPUT_VIRTUAL_BUTTON_MIN_THRESHOLD must be a number greater than or equal to 0, and less than "
         "INPUT_VIRTUAL_BUTTON_MAX_THRESHOLD"},
        {{{"INPUT_CURSOR_START_SPEED", RValue(0)}}, "INPUT_CURSOR_START_SPEED must be a number that is greater than 0"},
        {{{"INPUT_CURSOR_EXPONENT", str("1")}}, "INPUT_CURSOR_EXPONENT must be a number"},
        {{{"INPUT_VIBRATION_DEFAULT_STRENGTH", RValue(0)}}, ""},
        {{{"INPUT_VIBRATION_DEFAULT_STRENGTH", RValue(1)}}, ""},
        {{{"INPUT_VIBRATION_DEFAULT_STRENGTH", RValue(1.01)}},
         "INPUT_VIBRATION_DEFAULT_STRENGTH must be a number between 0.0 and 1.0 (inclusive)"},
        {{{"INPUT_TRIGGER_EFFECT_DEFAULT_STRENGTH", RValue(-0.5)}, {"INPUT_LONG_DELAY", RValue(0)}},
         "INPUT_LONG_DELAY must be a number that is greater than or equal to 1"},
    };
    for (const Case& c : cases) {
        std::vector<input::SettingRow> rows = input::SettingRows();
        for (const auto& [name, value] : c.changes) {
            bool found = false;
            for (input::SettingRow& row : rows)
                if (row.name == name) {
                    row.value = value;
                    found = true;
                }
            // Without this a misspelt name would change nothing, and a case that expects no error
            // would pass without testing its setting.
            ASSERT_TRUE(found) << name;
        }
        StackTraceFrame trace("settings_test");
        const zsc::Frame frame(trace, g_GlobalObject, g_GlobalObject);
        std::string error;
        try {
            // A bad setting is reported by an exception, so the first one ends the check. If
            // nothing is thrown, error stays empty.
            input::ValidateSettings(frame, rows);
        } catch (const VXZSCException& e) {
            error = e.Message();
        }
        // The first character of the message tells the two kinds of case apart: an empty message
        // expects no error text, any other is put between the banner line and a closing line break
        // with a space.
        EXPECT_EQ(error, *c.message ? "Rozoz 6.0.1 Beta:\n" + std::string(c.message) + "\n " : "") << c.message;
    }
}

}  // namespace
