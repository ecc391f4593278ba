// The folders the runner writes to: the per-user save folder and the crash-report folder.
#pragma once

#include <string>

// The per-user save folder of this game, made on first use once the game's header has named
// the game ("" before that). It stays for the rest of the run.
std::string GetSavePrePend();

// Installs the crash handler (-minidump, -headless) and sends its reports to the crash-report
// folder. A handler the system refused leaves the others in place.
void CrashReports_Install();
// Points the installed crash handler at its folder: -minidumpdir, else the save folder (once
// known). Nothing before CrashReports_Install.
void CrashReports_UpdateFolder();
