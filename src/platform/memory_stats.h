// Process memory figures: the C library's heap and the process's private bytes.
#pragma once

#include <cstdint>

// Bytes of the C library's heap in use and free (false when the library gives no figures).
bool Platform_HeapStats(int64_t* used, int64_t* free);
// Private (clean + dirty) bytes of the process; -1 when they cannot be read.
int64_t Platform_PrivateBytes();
