// How the entry runs its steps: an uncaught script exception ends the process with its report.
#pragma once

#include <functional>
#include <string>

// Runs one step with the entry's handling of an uncaught script exception: the exception goes to
// Exception_HandleUnhandled, which reports it and ends the process. Returns normally otherwise.
void Runner_RunGuarded(const std::function<void()>& step);

// What the process prints on standard error when an uncaught script error ends it: the error text
// the runtime displayed (message and call stack). Empty when no error was displayed.
std::string Runner_UnhandledReport();
// The process end the entry installs for Exception_HandleUnhandled: writes Runner_UnhandledReport()
// on standard error, then exits with the code.
[[noreturn]] void Runner_ExitAfterUnhandled(int code);
