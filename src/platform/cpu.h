// Processor facts from the operating system, and the debugger trap.
#pragma once

// Number of online processors (at least 1).
int Platform_ProcessorCount();

// A debugger is tracing this process.
bool Platform_DebuggerAttached();
// Stops in the attached debugger (a trap signal); does nothing when no debugger is attached,
// since the trap would otherwise end the process.
void Platform_DebuggerBreak();
