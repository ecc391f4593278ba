// A signal to end the runner while a dialog's child process shows: the child is closed at once,
// and the runner's own handler sees the signal once the dialog is gone. A dialog leaves no
// descriptor of the runner's open behind it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/dialog_child.h"
#include "platform/zenity.h"

namespace {

volatile sig_atomic_t s_terms = 0;
void CountTerm(int) { s_terms = s_terms + 1; }

TEST(DialogSignals, TermClosesTheDialogsChildAndReachesTheRunnerAfterIt) {
    struct sigaction count {}, saved {};
    count.sa_handler = CountTerm;
    sigemptyset(&count.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &count, &saved), 0);
    s_terms = 0;
    int status = 0;
    {
        const DialogChildGuard guard;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The dialog: shows for ten seconds at most, then ends by itself.
            for (int i = 0; i < 100; ++i) usleep(100000);
            _exit(0);
        }
        raise(SIGTERM);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(s_terms, 0);
    }
    // Closed by the guard: killed, or ended at its start when the signal came first.
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) || (WIFEXITED(status) && WEXITSTATUS(status) == 1))
        << status;
    EXPECT_EQ(s_terms, 1);
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &CountTerm);
    sigaction(SIGTERM, &saved, nullptr);
}

// The exit status of a child forked now that ends by itself at once with 0.
int StatusOfAChild() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
}

// A signal that comes before the dialog's child starts ends the child as it starts (with 1); the
// runner sees the signal once, after the dialog. The next dialog starts afresh.
TEST(DialogSignals, ATermBeforeTheDialogsChildStartsEndsItAtItsStart) {
    struct sigaction count {}, saved {};
    count.sa_handler = CountTerm;
    sigemptyset(&count.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &count, &saved), 0);
    s_terms = 0;
    int status = -1;
    {
        const DialogChildGuard guard;
        raise(SIGTERM);
        status = StatusOfAChild();
        EXPECT_EQ(s_terms, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(s_terms, 1);
    {
        const DialogChildGuard guard;
        status = StatusOfAChild();
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(s_terms, 1);
    sigaction(SIGTERM, &saved, nullptr);
}

// The descriptors the process has open.
std::set<std::string> OpenDescriptors() {
    std::set<std::string> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) fds.insert(entry.path().filename());
    return fds;
}

// Dialogs answered by the tests' zenity stand-in (every one cancelled): however many a game asks
// for, the runner's descriptors stay as they were.
TEST(DialogSignals, ADialogLeavesNoDescriptorOpen) {
    const std::set<std::string> before = OpenDescriptors();
    for (int i = 0; i < 3; ++i) {
        std::string answer = "left over";
        EXPECT_EQ(Zenity_Run({"--entry", "--text=Name?"}, &answer), ZenityResult::Cancelled);
        EXPECT_EQ(answer, "");
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
