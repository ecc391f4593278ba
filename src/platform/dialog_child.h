// Dialogs shown by a child process: SDL's message boxes on X11 fork one, and zenity is one. While
// such a dialog shows, the runner waits for the child, so without help SIGINT and SIGTERM would
// wait with it and a runner killed outright would leave the dialog behind.
#pragma once

// Held by the thread that shows a dialog, for as long as the dialog shows:
// - every child that thread forks meanwhile gets SIGKILL when that thread ends (so a dialog
//   never outlives its runner, however the runner ends) and takes SIGINT and SIGTERM as a
//   plain process does;
// - SIGINT and SIGTERM sent to the runner close the dialog (its child is killed, so the wait
//   ends) and, once the guard is gone, reach the runner's own handling of them, as they would
//   have without a dialog.
class DialogChildGuard {
public:
    DialogChildGuard();
    ~DialogChildGuard();
    DialogChildGuard(const DialogChildGuard&) = delete;
    DialogChildGuard& operator=(const DialogChildGuard&) = delete;

private:
    bool m_active = false;  // false for a guard inside another one on the same thread
};
