/*
 * Narrows the system's pid_t to the fixed-width int32_t, asking afresh on each call.
 */
#include "platform/process_id.h"

#include <unistd.h>

int32_t Platform_ProcessId() { return static_cast<int32_t>(getpid()); }
