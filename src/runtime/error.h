// Runtime errors and script exceptions.
#pragma once

#include <cstdint>
#include <exception>

#include "runtime/event_run_state.h"
#include "runtime/value.h"

// The native exception that carries a thrown script value (a VXZSCException struct, or any
// value a script throws).
struct VXZSCException : std::exception {
    RValue value;
    explicit VXZSCException(const RValue& v) : value(v) {}
    const char* Message() const;  // the "message" member, or "" when absent
    // The message, so that handlers of any native exception can log it.
    const char* what() const noexcept override;
};

extern bool g_ErrorsCaptured;
extern bool g_ErrorOccurred;
extern bool g_ErrorAbort;
extern bool g_ErrorDisplayOn;      // off with -noerrors
extern bool g_AbortOnAllErrors;    // the options chunk's flag
extern bool g_Headless;
extern int32_t g_ExitCode;
// The last displayed error text (null when none); the pointer holds one reference. The
// error_last variable reads it and stores a script's text here (retaining the new record).
struct SharedString;
extern SharedString* g_LastErrorText;
const char* Error_LastText();       // "" when none
void Error_SetLastText(SharedString* record);  // retains the record, releases the old one
RValue* Exception_UnhandledHandler();

void Runtime_ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error_Report(const char* text, bool abort, bool noThrow);
void Error_Display(const char* text, bool abort);
bool Error_ShowDialog(const char* text, bool ignorable);
// Lays the text out as the error dialog shows it.
char* Error_FormatForDialog(const char* text);  // tracked block; caller frees
// Builds the exception struct in out. The stack-line texts are tracked blocks that this
// frees; the array holding them stays the caller's.
void Exception_Create(RValue* out, const char* message, const char* longMessage, const char* script, double line,
                      char** stackLines, int32_t stackLineCount);
[[noreturn]] void Exception_HandleUnhandled(const RValue& exception);

// Where the running bytecode stands, for error texts (VM_ErrorLocation fills it).
struct VMErrorLocation {
    const char* codeName = nullptr;    // the running code object's name
    bool hasDebugTable = false;        // the fields below are valid
    const char* scriptName = nullptr;  // from the debug line table
    int32_t line = 0;
    const char* sourceLine = nullptr;  // that line's source text
};

// The unhandled-exception path ends the process through Runtime_Services().exitAfterUnhandled
// (std::exit without one).
