// The crash handler, in child processes that really fault.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/crash.h"
#include "platform/files.h"
#include "runtime/frame.h"
#include "support/refused_calls.h"

namespace {

namespace fs = std::filesystem;

// The death-test child runs the test again from the start, so names must come out the same
// there; the executable's path keeps test programs of different builds apart.
fs::path TempPath(const char* name) {
    const size_t program = std::hash<std::string>{}(fs::read_symlink("/proc/self/exe").string());
    return fs::temp_directory_path() / ("zanther_crash_" + std::string(name) + "_" + std::to_string(program));
}

std::string ReadFile(const fs::path& path) {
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

// Standard output goes to `out`; the report folder is set after installing, as the host does
// once the save folder is known.
void FaultInsideScripts(const fs::path& out, const std::string& folder, bool full) {
    if (!std::freopen(out.c_str(), "w", stdout)) std::abort();
    Install("");
    Crash_SetReportFolder(folder.c_str(), full);
    StackTraceFrame outer("zsc_GlobalScript_init", -1);  // no line: the name alone
    StackTraceFrame middle("zsc_Object_obj_player_Step_0", 12);
    StackTraceFrame inner("zsc_Script_approach", 40);
    std::printf("%d\n", ReadThrough());
}

const char kHead[] =
    "\nException detected during headless!\nZSC stack frame is!\n"
    "zsc_Script_approach:41\nzsc_Object_obj_player_Step_0:13\nzsc_GlobalScript_init\n";
const char kException[] = "Exception happened code=0000000b address=0x10\nSignal 11 (SIGSEGV)\nNative backtrace:\n";

std::string Escaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

TEST(CrashHandlerDeathTest, SegfaultWritesTheReportIntoANewFileOfTheFolderAndExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path root = TempPath("folder");
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "blocker") << "a file where a folder should be";

    struct Case {
        std::string folder;  // as given: missing folders, a trailing "/", an impossible folder
        bool full;
        fs::path expectedFolder;  // empty: the file cannot be made
    };
    const Case cases[] = {
        {(root / "made" / "on demand").string(), false, root / "made" / "on demand"},
        {(root / "slash").string() + "/", true, root / "slash"},
        {(root / "blocker" / "inside").string(), false, fs::path()},
    };
    for (const Case& c : cases) {
        const fs::path out = root / "stdout.txt";
        EXPECT_EXIT(FaultInsideScripts(out, c.folder, c.full), ::testing::ExitedWithCode(1), "") << c.folder;
        const std::string console = ReadFile(out);
        std::smatch m;
        if (c.expectedFolder.empty()) {
            const std::regex failed("^" + Escaped(kHead) + "CreateMiniDump called\\.\\.\\.\nminidump - [0-9a-f-]{36}\n" +
                                    "CreateFile " + Escaped(c.folder) + "/[0-9a-f-]{36}\\.txt failed\\. Error: 20 \n" +
                                    Escaped(kException));
            EXPECT_TRUE(std::regex_search(console, failed)) << console;
            continue;
        }
        // The file is named by the UUID the console announced; no doubled separator.
        const std::regex announced("^" + Escaped(kHead) +
                                   "CreateMiniDump called\\.\\.\\.\nminidump - ([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                   "[89ab][0-9a-f]{3}-[0-9a-f]{12})\nMinidump created\\.\nMinidump filepath is (.*)\\.\n" +
                                   Escaped(kException));
        // (No ASSERT here: the death-test child runs this loop again on its way to its own case.)
        if (!std::regex_search(console, m, announced)) {
            ADD_FAILURE() << console;
            continue;
        }
        const fs::path file = c.expectedFolder / (m[1].str() + ".txt");
        EXPECT_EQ(m[2].str(), file.string());
        const std::string report = ReadFile(file);
        EXPECT_EQ(report.rfind(std::string(kHead) + kException, 0), 0u) << report;
        EXPECT_NE(report.find("test_platform("), std::string::npos) << report;  // native frames follow
        EXPECT_EQ(report.find("Memory map:\n") != std::string::npos, c.full) << report;
        EXPECT_EQ(report.find("Threads:\n") != std::string::npos, c.full) << report;
        if (c.full) {
            EXPECT_NE(report.find("[stack]"), std::string::npos) << report;
            EXPECT_NE(report.find(" (crashed)\n"), std::string::npos) << report;
            // The thread list ends the report: a line "  <id> <name>" a thread, the crashed one marked.
            const size_t threads = report.find("Threads:\n");
            const std::string list = threads == std::string::npos ? "" : report.substr(threads + 9);
            EXPECT_TRUE(std::regex_match(list, std::regex("(  [0-9]+ [^\n]+\n)+"))) << list;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(c.expectedFolder), fs::directory_iterator()), 1);
    }
    fs::remove_all(root);
}

// From here on getrandom fails with ENOSYS in this process, as on a kernel without it, and with
// `noDevices` so does every open for reading alone (the random device's); a process that cannot
// have the filter ends with 2.
void RefuseRandomness(bool noDevices) {
    const bool refused = noDevices ? testsupport::RefuseCalls({{SYS_getrandom, ENOSYS},
                                                               {SYS_openat, EACCES, 2, O_WRONLY | O_RDWR, true}})
                                   : testsupport::RefuseCalls({{SYS_getrandom, ENOSYS}});
    if (!refused) std::_Exit(2);
}

// Where the system refuses getrandom (an old kernel, a sandbox's filter), and even the random
// device, each crash still gets a report file of its own, named by a version 4 UUID: two crashes
// into one folder are given two names.
TEST(CrashHandlerDeathTest, WithoutGetrandomEachCrashStillGetsItsOwnReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!testsupport::CanRefuseCalls()) GTEST_SKIP() << "this machine refuses a process its own seccomp filter";
    const fs::path root = TempPath("no_getrandom");
    for (const bool noDevices : {false, true}) {
        fs::remove_all(root);
        fs::create_directories(root);
        std::vector<std::string> names;
        for (int crash = 0; crash < 2; ++crash) {
            EXPECT_EXIT(
                {
                    RefuseRandomness(noDevices);
                    FaultInsideScripts(root / "stdout.txt", root.string(), false);
                },
                ::testing::ExitedWithCode(1), "")
                << noDevices << " " << crash;
            const std::string console = ReadFile(root / "stdout.txt");
            std::smatch m;
            if (!std::regex_search(console, m,
                                   std::regex("\nminidump - ([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})\n"
                                              "Minidump created\\.\n"))) {
                ADD_FAILURE() << noDevices << ": " << console;
                continue;
            }
            EXPECT_TRUE(fs::exists(root / (m[1].str() + ".txt"))) << m[1];
            names.push_back(m[1]);
        }
        // (No ASSERT here: the death-test child runs this loop again on its way to its own case.)
        EXPECT_EQ(names.size(), 2u) << noDevices;
        if (names.size() == 2) {
            EXPECT_NE(names[0], names[1]) << noDevices;
        }
    }
    fs::remove_all(root);
}

TEST(CrashHandlerDeathTest, EverySignalEndsWithOneAndABrokenFrameListCannotHang) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        const fs::path path = TempPath("signal");
        EXPECT_EXIT(
            {
                Install(path.string());
                StackTraceFrame frame("zsc_Script_loop", 3);
                frame.previous = &frame;  // a cycle: the report stops after a bounded count
                std::raise(sig);
            },
            ::testing::ExitedWithCode(1), "")
            << sig;
        const std::string report = ReadFile(path);
        fs::remove(path);
        std::string loop;
        for (int i = 0; i < CRASH_MAX_SCRIPT_FRAMES; ++i) loop += "zsc_Script_loop:4\n";
        EXPECT_NE(report.find("ZSC stack frame is!\n" + loop + "Exception happened code="), std::string::npos)
            << report;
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

// A mapped game file cut short on disk while it is in use: reading past its new end raises SIGBUS,
// and the report says what the address was.
TEST(CrashHandlerDeathTest, ReadingAMappedFileCutShortOnDiskIsNamedInTheReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path report = TempPath("mapped");
    const fs::path file = TempPath("mapped_file");
    EXPECT_EXIT(
        {
            std::ofstream(file, std::ios::binary) << std::string(2u << 20, 'x');
            FileImage image;
            if (!Files_MapRegular(file.c_str(), SIZE_MAX, &image) || !image.Mapped()) std::abort();
            fs::resize_file(file, 0);
            Install(report.string());
            std::printf("%d\n", static_cast<int>(*reinterpret_cast<volatile uint8_t*>(image.data() + (1u << 20))));
        },
        ::testing::ExitedWithCode(1), "");
    const std::string text = ReadFile(report);
    EXPECT_NE(text.find("Signal 7 (SIGBUS)\nThe address lies in a mapped file that was cut short on disk while it "
                        "was in use\nNative backtrace:\n"),
              std::string::npos)
        << text;
    fs::remove(report);
    fs::remove(file);
}

TEST(CrashHandlerDeathTest, FatalErrorPrintsAndExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path path = TempPath("fatal");
    EXPECT_EXIT(
        {
            if (!std::freopen(path.c_str(), "w", stdout)) std::abort();
            CrashHandler_FatalError(3, "memory.cpp", 88, "out of memory");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(ReadFile(path), "Error type 3 at memory.cpp line 88 in out of memory");
    fs::remove(path);
}

}  // namespace
