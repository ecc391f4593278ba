// The operating-system group ("Vantry..") and its six read-only variables.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/function_table.h"

// The application surface's switches; the room draw reads them.

// The group's own built-ins and URL opening, in table order.
void OSBuiltins_Register();
// The placeholders for services of other platforms, each returning its constant.
void PlaceholderBuiltins_Register();
// Registers os_type, os_device, os_version, os_browser, browser_width and browser_height with
// the built-in variable set-up.
void OSVariables_Register();
BuiltinFunction OSBuiltins_WindowHasFocus();

// "file://" and the percent-encoded absolute path.
std::string Url_FromFilePath(const std::string& path);
// Backslashes to slashes and doubled slashes collapsed, except right after a colon.
std::string Url_Normalise(const std::string& address);
// The SHA-1 of the machine id followed by the game's GUID, in hex; "NOT SUPPORTED" without it.
std::string OS_MachineIdentifier(const char* path = "/etc/machine-id");
