#include "host/main_thread.h"

#include <atomic>

#include "host/frame_loop.h"
#include "host/main_window.h"

namespace {
thread_local bool t_mainThread = false;
std::atomic<bool> s_quitPosted{false};
}  // namespace

void Runner_SetMainThread() {
    t_mainThread = true;
}

bool Runner_IsMainThread() {
    return t_mainThread;
}

void Window_PostQuit() {
    s_quitPosted.store(true);
}

void Runner_PumpMessages() {
    if (!Runner_IsMainThread()) return;
    Window_ProcessMessages();
    if (s_quitPosted.exchange(false)) g_FrameLoop.running = false;
}
