#include "platform/zenity.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"

extern char** environ;

bool Zenity_Available() {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string paths = path;
    size_t start = 0;
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        const std::string folder = paths.substr(start, end - start);
        if (!folder.empty() && access((folder + "/zenity").c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

ZenityResult Zenity_Run(const std::vector<std::string>& arguments, std::string* output) {
    if (output) output->clear();
    if (!Zenity_Available()) return ZenityResult::Missing;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return ZenityResult::Missing;
    std::vector<char*> argv;
    static char program[] = "zenity";
    argv.push_back(program);
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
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
