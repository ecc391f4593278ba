// Command-line parameters, environment variables and CSV loading for scripts, from the "File.."
// built-in group.
#pragma once

#include <cstdint>

// Adds parameter_count, parameter_string, environment_get_variable, load_csv and zip_unzip to the
// function table.
void ParameterBuiltins_Register();

// The parameters are the tokens of the last parsed command line, in order.
int32_t Parameter_GetCount();
// A tracked copy of parameter n (caller frees with MemFree), or null outside 0..count-1.
char* Parameter_GetString(int32_t n);
