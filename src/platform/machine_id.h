// The machine's identifier text, read from the system's machine-id file.
#pragma once

#include <string>

// The first line of the machine-id file (/etc/machine-id), or "NOT SUPPORTED" when it cannot
// be read or is empty.
std::string OS_GetMachineGuid();
// Reads the identifier from another file from now on (tests); null restores /etc/machine-id.
void OS_SetMachineIdFile(const char* path);
