// The settings as the validation sees them: one row per setting, in the order they are checked,
// each with its value, the test it must pass and the text its error gives after its name.
// __input_validate_macros checks this build's rows; tests check rows of their own.
#pragma once

#include <string>
#include <vector>

#include "runtime/zsc.h"

namespace input {

enum class SettingTest {
    Bool,               // true or false
    StringOrUndefined,  // a string, or undefined
    Number,             // any number
    NumberAtLeast,      // a number >= bound
    NumberAbove,        // a number > bound
    IntegerAtLeast,     // a whole number >= bound
    NumberUnit,         // a number from 0 to 1, both included
    MinimumOf,          // a number >= 0 and below the setting named by `pair`
    MaximumOf,          // a number >= 0 and above the setting named by `pair`
    UnitMaximumOf,      // a number <= 1 and above the setting named by `pair`
};

struct SettingRow {
    std::string name;
    RValue value;
    SettingTest test;
    double bound = 0;
    std::string pair{};
    std::string message{};  // follows the name in the error
};

// This build's settings, in the order they are checked.
std::vector<SettingRow> SettingRows();

// Checks the rows in order; the first that fails raises the library's error with its name and
// message (the library's error never returns).
void ValidateSettings(const zsc::Frame& frame, const std::vector<SettingRow>& rows);

}  // namespace input
