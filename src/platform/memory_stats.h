// Process memory: the C library's heap and the process's private bytes, and advice on how a
// block of it is read.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of the C library's heap in use and free (false when the library gives no figures).
bool Platform_HeapStats(int64_t* used, int64_t* free);
// Private (clean + dirty) bytes of the process; -1 when they cannot be read.
int64_t Platform_PrivateBytes();
// Asks the system to back the whole pages inside the block with huge pages where it grants them
// (a large table read at random places). Advice only: nothing changes when it is refused.
void Platform_AdviseHugePages(void* block, size_t bytes);
