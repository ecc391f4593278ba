#include "platform/cpu.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

int Platform_ProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// Reads the tracer's id from /proc/self/status with plain system calls (no allocation), so it
// is safe in any thread and in a freshly forked child.
bool Platform_DebuggerAttached() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    size_t length = 0;
    for (;;) {
        const ssize_t n = ::read(fd, text + length, sizeof text - 1 - length);
        if (n <= 0) break;
        length += static_cast<size_t>(n);
        if (length == sizeof text - 1) break;
    }
    ::close(fd);
    text[length] = '\0';
    const char* field = std::strstr(text, "TracerPid:");
    if (!field) return false;
    for (field += 10; *field == ' ' || *field == '\t'; ++field) {
    }
    return *field >= '1' && *field <= '9';
}

void Platform_DebuggerBreak() {
    if (Platform_DebuggerAttached()) ::raise(SIGTRAP);
}
