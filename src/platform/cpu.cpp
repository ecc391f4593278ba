#include "platform/cpu.h"

#include <unistd.h>

int Platform_ProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}
