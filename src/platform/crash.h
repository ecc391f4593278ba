// The crash handler: on SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT it writes a text report
// (the script call stack, the signal and address, a native backtrace) to standard output and,
// when one was named, to a report file, then ends the process with exit code 1.
//
// The report is written from the signal handler with write() only: nothing is allocated and
// nothing throws there. A fault while writing it ends the process at once, still with code 1.
#pragma once

#include <cstddef>
#include <string>

// Where the script call stack is: the variable that holds the innermost frame, and where a
// frame keeps its link outwards (a pointer), its name (a C string) and its line (int32).
// Frames are read with plain loads, so the handler needs no runtime types.
struct CrashScriptStack {
    const void* const* top = nullptr;
    size_t previousOffset = 0;
    size_t nameOffset = 0;
    size_t lineOffset = 0;
};

struct CrashOptions {
    CrashScriptStack scriptStack;
    std::string reportPath;  // "" for standard output only
};

// Installs the handlers (on an alternate stack, so a stack overflow is reported too).
// Calling it again replaces the options. False when the system refused a handler.
bool Crash_Install(const CrashOptions& options);

// The run time's fatal-error exit: prints "Error type %d at %s line %d in %s" to standard
// output and ends the process with exit code 1.
[[noreturn]] void CrashHandler_FatalError(int errorType, const char* file, int line, const char* text);
