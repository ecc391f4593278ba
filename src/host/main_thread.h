// The runner's main thread: which thread it is, and its message pump.
#pragma once

// Marks the calling thread as the one that entered the runner.
void Runner_SetMainThread();
// True on the thread that entered the runner.
bool Runner_IsMainThread();

// Asks the frame loop to stop: the entry's next pump clears the running flag. The runtime's
// error display uses it when an error aborts the game.
void Window_PostQuit();
// The entry's message pump (main thread only; nothing elsewhere): the main window's events, then
// a posted quit.
void Runner_PumpMessages();
