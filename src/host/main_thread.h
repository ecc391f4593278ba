// The runner's main thread: which thread it is, and its message pump.
#pragma once

// Marks the calling thread as the one that entered the runner.
void Runner_SetMainThread();
// True on the thread that entered the runner.
bool Runner_IsMainThread();

// The entry's message pump (main thread only; nothing elsewhere): the main window's events, then
// a quit the runtime's error display posted (Runtime_PostQuit) clears the game's running flag.
void Runner_PumpMessages();
