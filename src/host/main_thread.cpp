/*
 * A thread-local flag gates the message pump, so calls from unmarked threads do nothing.
 */
#include "host/main_thread.h"

#include "host/main_window.h"
#include "runtime/services.h"

namespace {
thread_local bool t_mainThread = false;
}  // namespace

void Runner_SetMainThread() {
    t_mainThread = true;
}

bool Runner_IsMainThread() {
    return t_mainThread;
}

void Runner_PumpMessages() {
    if (!Runner_IsMainThread()) return;
    Window_ProcessMessages();
    // Comes after the events, so a quit posted while handling them takes effect in this call.
    if (Runtime_TakeQuitRequest()) Runtime_SetGameRunning(false);
}
