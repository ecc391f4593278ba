/*
 * Runs the zenity program as a child process with its standard output on a pipe and turns its exit
 * into a ZenityResult. Zenity_Run looks the program up anew, forks, reads the pipe until it closes
 * and only then reaps the child, so the caller blocks while the dialog is open. *output is cleared
 * first and filled only on Ok.
 */
#include "platform/zenity.h"

#include <cerrno>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dialog_child.h"
#include "platform/files.h"

extern char** environ;

namespace {

// The zenity program found on the PATH; empty when there is none.
std::string ZenityPath() {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string paths = path;
    size_t start = 0;
    // Empty entries, as in a::b, are skipped. A last folder without a colon runs to the end of the
    // string, after which start is size + 1 and the loop ends.
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        const std::string folder = paths.substr(start, end - start);
        if (!folder.empty() && access((folder + "/zenity").c_str(), X_OK) == 0) return folder + "/zenity";
        start = end + 1;
    }
    return {};
}

}  // namespace

bool Zenity_Available() { return !ZenityPath().empty(); }

ZenityResult Zenity_Run(const std::vector<std::string>& arguments, std::string* output) {
    if (output) output->clear();
    const std::string program = ZenityPath();
    if (program.empty()) return ZenityResult::Missing;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return ZenityResult::Missing;
    std::vector<char*> argv;
    static char name[] = "zenity";
    argv.push_back(name);
    // argv borrows the strings' own storage, so the arguments must stay unchanged until the fork.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Forked (not spawned), so that the guard binds the dialog to the runner; the child does
    // only what is safe between fork and exec.
    const DialogChildGuard guard;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execve(program.c_str(), argv.data(), environ);
        _exit(127);
    }
    // The parent must drop its write end, since read reports end of file only when no writer is
    // left.
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        return ZenityResult::Missing;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ZenityResult::Cancelled;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (output) *output = text;
    return ZenityResult::Ok;
}
