// Running the dialog program: found on the PATH (the first executable one), given its arguments as
// they are, its answer read whole with the last line feed taken off, and a cancel or a kill told
// from an answer; without a pipe or a process for it there is no dialog. The program here is a
// script the test writes in a folder of its own, put alone on the PATH. And what a child forked
// while a dialog shows inherits from the guard.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog_child.h"
#include "platform/zenity.h"
#include "support/refused_calls.h"
#include "support/scoped_variable.h"

namespace zenity_run {
namespace {

namespace fs = std::filesystem;

// An environment variable set (or unset) for one scope.
using ScopedEnv = testsupport::ScopedVariable;

class ZenityRun : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("zanther_zenity_run_" + std::to_string(std::hash<std::string>{}(fs::read_symlink("/proc/self/exe"))));
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        fs::create_directories(root / "other");
    }
    void TearDown() override { fs::remove_all(root); }
    // A zenity in the folder that runs the shell script body.
    void Script(const std::string& folder, const std::string& body, bool executable = true) const {
        const fs::path path = root / folder / "zenity";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }
    std::string Folder(const char* name) const { return (root / name).string(); }

    fs::path root;
};

TEST_F(ZenityRun, TheAnswerIsTheProgramsOutputWithoutItsLastLineFeed) {
    ScopedEnv path("PATH", Folder("bin").c_str());
    const struct {
        std::string body;
        ZenityResult result;
        std::string output;
    } cases[] = {
        {"printf 'Hero\\n'", ZenityResult::Ok, "Hero"},
        {"printf 'two lines\\n\\n'", ZenityResult::Ok, "two lines\n"},
        {"printf 'no line feed'", ZenityResult::Ok, "no line feed"},
        {"exit 0", ZenityResult::Ok, ""},
        {"i=0; while [ $i -lt 100 ]; do printf '%0100d' 0; i=$((i+1)); done", ZenityResult::Ok, std::string(10000, '0')},
        {"printf 'typed'; exit 1", ZenityResult::Cancelled, ""},
        {"printf 'typed'; exit 5", ZenityResult::Cancelled, ""},
        {"printf 'typed'; kill -9 $$", ZenityResult::Cancelled, ""},
    };
    for (const auto& c : cases) {
        Script("bin", c.body);
        std::string output = "left over";
        EXPECT_EQ(Zenity_Run({}, &output), c.result) << c.body;
        EXPECT_EQ(output, c.output) << c.body;
        EXPECT_EQ(Zenity_Run({}, nullptr), c.result) << c.body;
    }
}

TEST_F(ZenityRun, TheArgumentsArriveAsGivenWithoutAShell) {
    ScopedEnv path("PATH", (Folder("bin") + ":/usr/bin:/bin").c_str());
    Script("bin", "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    std::string output;
    ASSERT_EQ(Zenity_Run({"--entry", "--text=Your name?", "$HOME", "a;b", ""}, &output), ZenityResult::Ok);
    EXPECT_EQ(output, "[--entry][--text=Your name?][$HOME][a;b][]");
}

// The first folder of the PATH with an executable zenity; empty entries and a zenity that cannot be
// run are passed over.
TEST_F(ZenityRun, TheProgramIsTheFirstExecutableOneOnThePath) {
    Script("bin", "printf bin");
    Script("other", "printf other", false);
    {
        ScopedEnv path("PATH", ("::" + Folder("other") + ":" + Folder("missing") + ":" + Folder("bin")).c_str());
        EXPECT_TRUE(Zenity_Available());
        std::string output;
        EXPECT_EQ(Zenity_Run({}, &output), ZenityResult::Ok);
        EXPECT_EQ(output, "bin");
    }
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(Folder("other")), std::optional<std::string>(""), std::optional<std::string>()}) {
        ScopedEnv path("PATH", value ? value->c_str() : nullptr);
        EXPECT_FALSE(Zenity_Available()) << value.value_or("(unset)");
        std::string output = "left over";
        EXPECT_EQ(Zenity_Run({"--entry"}, &output), ZenityResult::Missing) << value.value_or("(unset)");
        EXPECT_EQ(output, "");
    }
}

// Where the runner can have no pipe (no descriptor left) or no process for the dialog, there is no
// dialog: the answer is emptied and no descriptor is left open. In a child; the exit code is 0, or
// 10 + what went wrong.
std::vector<int> OpenFds() {
    std::vector<int> open;
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1) open.push_back(fd);
    return open;
}

void RunWithout(bool descriptors) {
    const std::vector<int> before = OpenFds();
    if (descriptors) {
        const int lowest = dup(0);
        close(lowest);
        const rlimit limit{static_cast<rlim_t>(lowest + 1), static_cast<rlim_t>(lowest + 1)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
    } else if (!testsupport::RefuseCalls({{SYS_clone, EAGAIN}, {SYS_clone3, EAGAIN}})) {
        _exit(2);
    }
    std::string output = "left over";
    const ZenityResult result = Zenity_Run({"--entry"}, &output);
    _exit(result != ZenityResult::Missing ? 11 : !output.empty() ? 12 : OpenFds() != before ? 13 : 0);
}

TEST_F(ZenityRun, WithoutAPipeOrAProcessThereIsNoDialog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnv path("PATH", Folder("bin").c_str());
    Script("bin", "printf 'an answer'");
    EXPECT_EXIT(RunWithout(true), ::testing::ExitedWithCode(0), "") << "no descriptors";
    if (!testsupport::CanRefuseCalls()) GTEST_SKIP() << "this machine refuses a process its own seccomp filter";
    EXPECT_EXIT(RunWithout(false), ::testing::ExitedWithCode(0), "") << "no processes";
}

// What a child forked while a dialog shows has: bit 0 a plain SIGTERM, bit 1 a plain SIGINT, bit 2
// SIGKILL when its parent's thread ends, bit 3 a grandchild without that binding.
int ChildState() {
    struct sigaction now {};
    int state = 0;
    sigaction(SIGTERM, nullptr, &now);
    if (now.sa_handler == SIG_DFL) state |= 1;
    sigaction(SIGINT, nullptr, &now);
    if (now.sa_handler == SIG_DFL) state |= 2;
    int death = 0;
    if (prctl(PR_GET_PDEATHSIG, &death) == 0 && death == SIGKILL) state |= 4;
    const pid_t grandchild = fork();
    if (grandchild == 0) {
        int d = -1;
        _exit(prctl(PR_GET_PDEATHSIG, &d) == 0 && d == 0 ? 0 : 1);
    }
    int status = 0;
    if (grandchild > 0 && waitpid(grandchild, &status, 0) == grandchild && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        state |= 8;
    return state;
}

int ForkedState() {
    const pid_t child = fork();
    if (child == 0) _exit(ChildState());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void Ignore(int) {}

// Only the children of the thread that holds the guard are bound to it; a guard inside another is
// none of its own, and the runner's handlers come back when the outer one goes.
TEST(DialogChild, OnlyTheDialogThreadsChildrenAreBoundToIt) {
    struct sigaction own {}, savedTerm {}, savedInt {};
    own.sa_handler = Ignore;
    sigemptyset(&own.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &own, &savedTerm), 0);
    ASSERT_EQ(sigaction(SIGINT, &own, &savedInt), 0);
    EXPECT_EQ(ForkedState(), 8);  // no dialog: the runner's handlers, no binding
    {
        const DialogChildGuard guard;
        EXPECT_EQ(ForkedState(), 1 | 2 | 4 | 8);
        int other = -2;
        std::thread([&] { other = ForkedState(); }).join();
        EXPECT_EQ(other, 8) << "a child of another thread is not the dialog";
        {
            const DialogChildGuard inner;
            EXPECT_EQ(ForkedState(), 1 | 2 | 4 | 8);
        }
        EXPECT_EQ(ForkedState(), 1 | 2 | 4 | 8);
    }
    EXPECT_EQ(ForkedState(), 8);
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &Ignore);
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &Ignore);
    sigaction(SIGTERM, &savedTerm, nullptr);
    sigaction(SIGINT, &savedInt, nullptr);
}

}  // namespace
}  // namespace zenity_run
