#include "runtime/error.h"

#include <cstdarg>
#include <cstdio>

void Runtime_ReportError(const char* format, ...) {
    char message[1025];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    throw ZSCRuntimeError(message);
}
