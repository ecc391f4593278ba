#include "host/runner_folders.h"

#include "host/builtins_platform.h"
#include "host/command_line.h"
#include "host/header_chunk.h"
#include "platform/crash.h"
#include "platform/files.h"
#include "runtime/console.h"

namespace {
bool s_crashHandlerInstalled = false;
}  // namespace

std::string GetSavePrePend() {
    const std::string prefix = Files_SaveFolder();
    const char* name = g_GameHeader.name;
    if (!prefix.empty() || !name || !*name) return prefix;
    // Local and roaming saves (HEADER_ROAMING_SAVES) share the one per-user data folder here.
    const std::string folder = Files_DefaultSaveFolder(name);
    if (folder.empty()) return prefix;
    g_StartupConsole->Output("SavePrePend = %s\n", folder.c_str());
    Files_SetSaveFolder(folder.c_str());
    return folder;
}

void CrashReports_Install() {
    Platform_InstallCrashHandler(std::string());
    s_crashHandlerInstalled = true;
    CrashReports_UpdateFolder();
}

void CrashReports_UpdateFolder() {
    if (!s_crashHandlerInstalled) return;
    const std::string& dir = g_RunnerSwitches.minidumpDir;
    const std::string folder = dir.empty() ? Files_SaveFolder() : dir;
    Crash_SetReportFolder(folder.c_str(), g_RunnerSwitches.fullMinidump);
}
