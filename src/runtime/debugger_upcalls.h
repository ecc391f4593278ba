// The runtime's calls into the debugger, which lives in the host above it. The debug server
// installs them with the rest of the runner's hooks (the debug file's source texts and entries
// come from the game-data loader); each stays null until then, and a null call does nothing.
#pragma once

#include <cstdint>

struct DebuggerUpcalls {
    // Script_Prepare, once every script has its code and before the global scripts run (the
    // debugger may wait there for a connection).
    void (*beforeGlobalInit)() = nullptr;
    // The debug loop stopped: a step finished at this source line.
    void (*stop)(const char* text, int32_t line) = nullptr;
    // A break word met by the debug loop: true when the address holds a breakpoint, with the
    // instruction word it replaced in *saved (the debugger may wait meanwhile).
    bool (*breakpoint)(const uint8_t* address, uint32_t* saved) = nullptr;
    // Every 20,000 instructions of the debug loop: the debugger services its connection.
    void (*service)() = nullptr;
    // Every console line, forwarded to the connected debugger.
    void (*consoleLine)(const char* text) = nullptr;
    // The debug file's source text for a code index (its "SCPT" chunk) and its debug entry (a
    // count, then that many 32-bit words); null when there is none.
    const char* (*codeSource)(int32_t index) = nullptr;
    const uint32_t* (*codeDebugEntry)(int32_t index) = nullptr;
};
extern DebuggerUpcalls g_DebuggerUpcalls;
inline DebuggerUpcalls& Runtime_Debugger() { return g_DebuggerUpcalls; }
