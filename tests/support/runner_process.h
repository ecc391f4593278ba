// The end-to-end tests' runs of the built runner (or of another program of the build): a folder
// of the test's own, the game file written there, the program started without a shell in the
// test environment (test_environment.h: no display of the user's, offscreen video and dummy
// audio, the stand-ins first on PATH) with its save area in the folder, and its output read back.
//
//     class MyE2E : public testsupport::RunnerProcessTest {};
//     const RunResult r = Run({"-game", Write(writer), "-headless"});  // r.exitCode, r.out, r.err
//
// Start / WaitForOutput / WaitForExit / Signal run it in the background instead.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_environment.h"
#include "tools/gamedata/gamedata_writer.h"

extern char** environ;

namespace testsupport {

// The whole file; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RunResult {
    int exitCode = -1;      // -1 when a signal ended the program
    int signal = 0;         // that signal
    bool timedOut = false;  // still running at the time limit, and stopped then
    std::string out{}, err{};  // standard output and error (with merged output, all of it in out)
    std::string All() const { return out + err; }
};

// Environment variables, each with its value (none: the variable is removed).
using Variables = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct RunOptions {
    // Variables of this run, set after the harness's own: a test that wants another video
    // driver, or none, says so here.
    Variables environment{};
    std::filesystem::path workingFolder{};  // empty: the test process's own
    std::string program{};                  // empty: the built runner
    bool mergeOutput = false;               // standard error into standard output, in the order written
    // false: the sanitizer build's leak check is off (the GL driver of some windowed runs keeps
    // blocks of its own past exit).
    bool leakCheck = true;
    // Then the program gets SIGTERM (a windowed runner ends its game), and SIGKILL 5 s later.
    int timeLimitSeconds = 600;
};

// The environment of a run in `folder`: the test process's own with the test environment put
// back over it and the save area in folder/data, then the run's own variables.
inline std::vector<std::string> RunEnvironment(const std::filesystem::path& folder, const RunOptions& options) {
    Variables changes = {
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"SDL_VIDEODRIVER", "offscreen"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"PATH", PathWithStandIns(std::getenv("PATH"))},
        {"XDG_DATA_HOME", (folder / "data").string()},
    };
    if (!options.leakCheck) changes.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    changes.insert(changes.end(), options.environment.begin(), options.environment.end());
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) result.emplace_back(*e);
    for (const auto& [name, value] : changes) {
        std::erase_if(result, [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
        if (value) result.push_back(name + "=" + *value);
    }
    return result;
}

// One run of a program in a folder: its output goes to stdout.txt and stderr.txt there, its
// standard input is empty. A run still going when the object goes is killed.
class ProgramRun {
public:
    explicit ProgramRun(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    ~ProgramRun() { Kill(); }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    void Start(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
        Kill();
        m_options = options;
        m_result = {};
        std::string program = options.program;
#ifdef ZANTHER_BINARY
        if (program.empty()) program = ZANTHER_BINARY;
#endif
        ASSERT_FALSE(program.empty()) << "no program to run";
        const std::string out = OutPath().string(), err = ErrPath().string();
        // A run started again in the same folder must not be read through the last run's output
        // (a wait for a line would see it at once, before this run has even started).
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        std::filesystem::create_directories(m_folder / "data");
        // Everything the child needs is made before the fork: between fork and exec a process
        // with threads may only make plain system calls.
        const std::vector<std::string> environment = RunEnvironment(m_folder, options);
        std::vector<char*> envp, argv;
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        argv.push_back(program.data());
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string workingFolder = options.workingFolder.string();
        m_start = std::chrono::steady_clock::now();
        m_pid = fork();
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = options.mergeOutput ? o : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0) _exit(126);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    void Signal(int signal) {
        if (m_pid > 0) kill(m_pid, signal);
    }
    // Waits for the end, at most `seconds` (0: the run's time limit, after which it is stopped).
    // The exit code; -1 after a signal or while it still runs.
    int WaitForExit(int seconds = 0) {
        const bool limit = seconds <= 0;
        const auto until = limit ? m_start + std::chrono::seconds(m_options.timeLimitSeconds)
                                 : std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (m_pid > 0 && !Reaped()) {
            if (std::chrono::steady_clock::now() >= until) {
                if (!limit) return -1;
                m_result.timedOut = true;
                Stop();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_result.exitCode;
    }
    // Whether the output so far holds the text, waiting for it at most `seconds`.
    bool WaitForOutput(const std::string& text, int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            if (Output().find(text) != std::string::npos) return true;
            if (m_pid <= 0 || std::chrono::steady_clock::now() >= until) return Output().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Reaped();
        }
    }
    // Waits for the end (up to the time limit) and reads the output.
    RunResult Finish() {
        WaitForExit();
        m_result.out = ReadText(OutPath());
        m_result.err = m_options.mergeOutput ? std::string() : ReadText(ErrPath());
        if (m_result.timedOut)
            std::fprintf(stderr, "the run was stopped after %d s\n", m_options.timeLimitSeconds);
        return m_result;
    }
    // Standard output, then standard error, as written so far.
    std::string Output() const { return ReadText(OutPath()) + ReadText(ErrPath()); }
    std::filesystem::path OutPath() const { return m_folder / "stdout.txt"; }
    std::filesystem::path ErrPath() const { return m_folder / "stderr.txt"; }

private:
    // Whether the run has ended (it is reaped and its result kept).
    bool Reaped() {
        int status = 0;
        if (m_pid <= 0) return true;
        const pid_t ended = waitpid(m_pid, &status, WNOHANG);
        if (ended == 0 || (ended < 0 && errno == EINTR)) return false;
        m_pid = -1;
        if (ended < 0) {  // reaped by the test itself
            m_result.exitCode = -1;
            return true;
        }
        m_result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        if (m_result.signal) std::fprintf(stderr, "the run ended by signal %d\n", m_result.signal);
        return true;
    }
    // SIGTERM, and SIGKILL when it is still there 5 s later.
    void Stop() {
        Signal(SIGTERM);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!Reaped() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Kill();
    }
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_result.exitCode = -1;
        m_result.signal = SIGKILL;
    }

    std::filesystem::path m_folder;
    RunOptions m_options;
    RunResult m_result;
    pid_t m_pid = -1;
    std::chrono::steady_clock::time_point m_start;
};

// The folder of the running test, made empty: <temporary folder>/<prefix><process>_<test name>.
inline std::filesystem::path TestFolder(const std::string& prefix) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         (prefix + std::to_string(getpid()) + "_" + (info ? info->name() : "run"));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A fixture whose tests run the built runner (or another program of the build) in a folder of
// their own (made by SetUp from the deriving fixture's prefix, the process and the test's name);
// TearDown kills a run still going and removes the folder. A run given no options of its own
// takes the fixture's.
class RunnerProcessTest : public ::testing::Test {
protected:
    explicit RunnerProcessTest(std::string prefix = "zanther_run_", RunOptions options = {})
        : m_prefix(std::move(prefix)), m_options(std::move(options)) {}

    void SetUp() override { folder = TestFolder(m_prefix); }
    // A failed test's folder stays, with the run's output, for a look afterwards.
    void TearDown() override {
        m_run.reset();
        if (HasFailure()) std::fprintf(stderr, "the run's folder is kept: %s\n", folder.c_str());
        else std::filesystem::remove_all(folder);
    }

    // Writes the game in the folder; its path.
    std::string Write(const gamedata::GameDataWriter& writer, const std::string& name = "game.win") {
        std::string error;
        const std::filesystem::path path = folder / name;
        EXPECT_TRUE(writer.WriteFile(path.string(), &error)) << error;
        return path.string();
    }
    std::string Write(const gamedata::GameDataImage& image, const std::string& name = "game.win") {
        const std::filesystem::path path = folder / name;
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
        EXPECT_TRUE(file.good()) << path;
        return path.string();
    }

    // Runs the program to its end (or its time limit).
    RunResult Run(const std::vector<std::string>& arguments) { return Run(arguments, m_options); }
    RunResult Run(const std::vector<std::string>& arguments, const RunOptions& options) {
        Start(arguments, options);
        return Current().Finish();
    }
    // Starts it and leaves it running.
    void Start(const std::vector<std::string>& arguments) { Start(arguments, m_options); }
    void Start(const std::vector<std::string>& arguments, const RunOptions& options) {
        Current().Start(arguments, options);
        pid = Current().Pid();
    }
    // The exit code, or -1 when the run is still going after `seconds` (or ended by a signal).
    int WaitForExit(int seconds) {
        const int code = Current().WaitForExit(seconds);
        pid = Current().Pid();
        return code;
    }
    bool WaitForOutput(const std::string& text, int seconds) { return Current().WaitForOutput(text, seconds); }
    std::string Output() { return Current().Output(); }

    std::filesystem::path folder;
    pid_t pid = -1;  // the background run, while it goes

private:
    ProgramRun& Current() {
        if (!m_run) m_run.emplace(folder);
        return *m_run;
    }
    std::string m_prefix;
    RunOptions m_options;
    std::optional<ProgramRun> m_run;
};

// The lines a test game printed with the mark "> " (the mark dropped), in order; every other
// line goes to *log.
inline std::vector<std::string> ShownLines(const std::string& output, std::string* log = nullptr) {
    std::vector<std::string> shown;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("> ", 0) == 0) shown.push_back(line.substr(2));
        else if (log) *log += line + "\n";
    }
    return shown;
}

}  // namespace testsupport
