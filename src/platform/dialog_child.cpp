#include "platform/dialog_child.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <new>

namespace {

// What the runner and the dialog's child tell each other, on a page shared across the fork: the
// child's process (written by the child as it starts) and the signal that closes the dialog.
// Each writes its own first and then reads the other's, so a signal that comes while the child
// starts is seen by one of them.
struct Shared {
    std::atomic<pid_t> child;
    std::atomic<int> signal;
};
Shared* s_shared = nullptr;
pid_t s_runner = 0;
// Whether this thread shows a dialog. A forked child is a copy of the thread that forked, so it
// sees that thread's own copy.
thread_local bool t_showing = false;
struct sigaction s_savedInt {}, s_savedTerm {};

// In a child forked by the dialog's thread: bound to that thread's life, and a plain process
// for SIGINT and SIGTERM (the runner's handlers would only queue them). Only calls that are safe
// between fork and exec.
void ChildStarts() {
    if (!t_showing) return;
    t_showing = false;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != s_runner) _exit(1);  // the runner ended before the line above
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(SIGINT, &plain, nullptr);
    sigaction(SIGTERM, &plain, nullptr);
    s_shared->child.store(getpid());
    if (s_shared->signal.load() != 0) _exit(1);
}

void CloseDialog(int signal) {
    s_shared->signal.store(signal);
    const pid_t child = s_shared->child.load();
    if (child > 0) kill(child, SIGKILL);
}

bool Ready() {
    static const bool ready = [] {
        void* page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return false;
        s_shared = new (page) Shared{};
        return pthread_atfork(nullptr, nullptr, ChildStarts) == 0;
    }();
    return ready;
}

}  // namespace

DialogChildGuard::DialogChildGuard() {
    if (!Ready() || t_showing) return;
    m_active = true;
    s_runner = getpid();
    s_shared->signal.store(0);
    s_shared->child.store(0);
    struct sigaction close {};
    close.sa_handler = CloseDialog;
    sigemptyset(&close.sa_mask);
    sigaction(SIGINT, &close, &s_savedInt);
    sigaction(SIGTERM, &close, &s_savedTerm);
    t_showing = true;
}

DialogChildGuard::~DialogChildGuard() {
    if (!m_active) return;
    t_showing = false;
    sigaction(SIGINT, &s_savedInt, nullptr);
    sigaction(SIGTERM, &s_savedTerm, nullptr);
    s_shared->child.store(0);
    // The signal goes on to what the runner does with it: SDL's handler asks the game to end,
    // a plain disposition ends the process.
    if (const int signal = s_shared->signal.exchange(0)) raise(signal);
}
