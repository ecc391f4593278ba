// The crash handler, in child processes that really fault.
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/crash.h"
#include "runtime/frame.h"

namespace {

// The death-test child runs the test again from the start, so the name must come out the same
// there; the executable's path keeps test programs of different builds apart.
std::string ReportPath(const char* name) {
    const size_t program = std::hash<std::string>{}(std::filesystem::read_symlink("/proc/self/exe").string());
    return (std::filesystem::temp_directory_path() /
            ("zanther_crash_" + std::string(name) + "_" + std::to_string(program) + ".txt"))
        .string();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Install(const std::string& reportPath) {
    CrashOptions options;
    options.scriptStack.top = reinterpret_cast<const void* const*>(&g_StackTraceTop);
    options.scriptStack.previousOffset = offsetof(StackTraceFrame, previous);
    options.scriptStack.nameOffset = offsetof(StackTraceFrame, name);
    options.scriptStack.lineOffset = offsetof(StackTraceFrame, line);
    options.reportPath = reportPath;
    if (!Crash_Install(options)) std::abort();
}

// Volatile so the compiler keeps the faulting access and cannot see the address.
volatile uintptr_t g_badAddress = 16;
int ReadThrough() { return *reinterpret_cast<volatile int*>(g_badAddress); }

void FaultInsideScripts(const std::string& reportPath) {
    Install(reportPath);
    StackTraceFrame outer("zsc_Object_obj_player_Step_0", 12);
    StackTraceFrame inner("zsc_Script_approach", 40);
    std::printf("%d\n", ReadThrough());
}

TEST(CrashHandlerDeathTest, SegfaultWritesTheScriptStackAndExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = ReportPath("segv");
    std::remove(path.c_str());
    EXPECT_EXIT(FaultInsideScripts(path), ::testing::ExitedWithCode(1), "");
    const std::string report = ReadFile(path);
    std::remove(path.c_str());
    EXPECT_NE(report.find("Exception detected during headless!\nZSC stack frame is!\n"
                          "zsc_Script_approach (line 40)\n"
                          "zsc_Object_obj_player_Step_0 (line 12)\n"
                          "Exception happened code=0000000b address=0x0000000000000010\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Native backtrace:\n"), std::string::npos) << report;
    EXPECT_NE(report.find("test_platform("), std::string::npos) << report;  // native frames follow
}

TEST(CrashHandlerDeathTest, EverySignalEndsWithOneAndABrokenFrameListCannotHang) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        const std::string path = ReportPath("signal");
        EXPECT_EXIT(
            {
                Install(path);
                StackTraceFrame frame("zsc_Script_loop", 3);
                frame.previous = &frame;  // a cycle: the report stops after a bounded count
                std::raise(sig);
            },
            ::testing::ExitedWithCode(1), "")
            << sig;
        const std::string report = ReadFile(path);
        std::remove(path.c_str());
        EXPECT_NE(report.find("zsc_Script_loop (line 3)\n...\nException happened code="), std::string::npos) << report;
    }
    // A frame pointing at unreadable memory: the report is cut short, the exit code stays 1.
    EXPECT_EXIT(
        {
            Install("");
            StackTraceFrame frame("zsc_Script_bad", 1);
            frame.previous = reinterpret_cast<StackTraceFrame*>(8);
            std::raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(CrashHandlerDeathTest, FatalErrorPrintsAndExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = ReportPath("fatal");
    EXPECT_EXIT(
        {
            if (!std::freopen(path.c_str(), "w", stdout)) std::abort();
            CrashHandler_FatalError(3, "memory.cpp", 88, "out of memory");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(ReadFile(path), "Error type 3 at memory.cpp line 88 in out of memory");
    std::remove(path.c_str());
}

}  // namespace
