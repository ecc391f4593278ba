// Text prompts and file pickers through the `zenity` program, started with an argument vector
// (never through a shell).
#pragma once

#include <string>
#include <vector>

enum class ZenityResult { Ok, Cancelled, Missing };

// Runs zenity with the arguments (without the program name) and collects its standard output
// with the final line feed removed. Missing: zenity is not on the PATH or could not start; a
// killed zenity or any non-zero exit is a cancel.
ZenityResult Zenity_Run(const std::vector<std::string>& arguments, std::string* output);
// Whether a zenity program is on the PATH.
bool Zenity_Available();
