// The id of this process (log file names, assertion reports).
#pragma once

#include <cstdint>

int32_t Platform_ProcessId();
