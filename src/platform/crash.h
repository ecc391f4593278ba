// The crash handler: on SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT it writes a text report
// (the script call stack, the signal and address, a native backtrace) to standard output and
// into a new report file, then ends the process with exit code 1.
//
// The report file is "<folder>/<uuid>.txt" in the report folder (made when missing; no extra
// "/" when the folder already ends in "/" or "\"). A full report also lists the process's
// memory map and its threads. Without a folder the report goes to standard output only.
//
// The report is written from the signal handler with system calls only: nothing is allocated
// and nothing throws there. A fault while writing it ends the process at once, still with 1.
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

// The script call stack lists at most this many frames, innermost first.
constexpr int CRASH_MAX_SCRIPT_FRAMES = 100;

struct CrashOptions {
    CrashScriptStack scriptStack;
    std::string reportFolder;  // "" for standard output only
    bool fullReport = false;   // adds the memory map and the thread list to the report file
    // When set, the report file's full name in place of a new one in reportFolder.
    std::string reportPath;
};

// Installs the handlers (on an alternate stack, so a stack overflow is reported too).
// Calling it again replaces the options. False when the system refused a handler.
bool Crash_Install(const CrashOptions& options);
// Changes where later reports are written (the save folder is known only once the game's
// header is read). Safe while another thread may crash: the handler reads one whole folder.
void Crash_SetReportFolder(const char* folder, bool fullReport);

// The run time's fatal-error exit: prints "Error type %d at %s line %d in %s" to standard
// output and ends the process with exit code 1.
[[noreturn]] void CrashHandler_FatalError(int errorType, const char* file, int line, const char* text);
