// The crash report field by field: what the console and the report file say for each signal and
// address, for frames without a name or with an over-long one, for a report file that cannot be
// made or written, and for a full report's thread list.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/crash.h"
#include "platform/files.h"
#include "runtime/frame.h"

namespace crash_report_fields {
namespace {

namespace fs = std::filesystem;

// The death-test child runs the test again from the start, so names must come out the same
// there; the executable's path keeps test programs of different builds apart.
fs::path TempPath(const char* name) {
    const size_t program = std::hash<std::string>{}(fs::read_symlink("/proc/self/exe").string());
    return fs::temp_directory_path() / ("zanther_crashfields_" + std::string(name) + "_" + std::to_string(program));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

CrashOptions Options(const std::string& reportPath, const std::string& folder = "", bool full = false) {
    CrashOptions options;
    options.scriptStack.top = reinterpret_cast<const void* const*>(&g_StackTraceTop);
    options.scriptStack.previousOffset = offsetof(StackTraceFrame, previous);
    options.scriptStack.nameOffset = offsetof(StackTraceFrame, name);
    options.scriptStack.lineOffset = offsetof(StackTraceFrame, line);
    options.reportPath = reportPath;
    options.reportFolder = folder;
    options.fullReport = full;
    return options;
}

// In the child: standard output goes to `out` and starts with the process id on a line of its own.
void StartChild(const fs::path& out, const CrashOptions& options) {
    if (!std::freopen(out.c_str(), "w", stdout)) std::abort();
    std::printf("%d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    if (!Crash_Install(options)) std::abort();
}

// The console after the process-id line, and the id.
std::string ConsoleAfterPid(const std::string& console, long* pid) {
    const size_t end = console.find('\n');
    if (end == std::string::npos) return console;
    *pid = std::stol(console.substr(0, end));
    return console.substr(end + 1);
}

volatile uintptr_t g_faultAddress = 16;
// (Unchecked by the sanitizers, which would stop the sanitizer build at a null load before it
// faults.)
__attribute__((no_sanitize("address", "undefined"))) int ReadAt() {
    return *reinterpret_cast<volatile int*>(g_faultAddress);
}

std::string HexOf(unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", value);
    return text;
}

std::string Tail(int sig, const char* name, const std::string& address) {
    char code[16];
    std::snprintf(code, sizeof code, "%08x", static_cast<unsigned>(sig));
    return "Exception happened code=" + std::string(code) + " address=" + address + "\nSignal " +
           std::to_string(sig) + " (" + name + ")\nNative backtrace:\n";
}

const char kHeadStart[] = "\nException detected during headless!\nZSC stack frame is!\n";
// backtrace_symbols_fd's lines: "<object>(<symbol>+<offset>) [<address>]".
const char kNativeFrames[] = R"((?:[^\n]*\[0x[0-9a-f]+\]\n)+)";

std::string Escaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// A frame with no name, one with an empty name and one whose name is longer than the report shows
// (512 bytes), the last at line 0, and below them one at the highest line: every signal the
// handler takes, named with its number.
TEST(CrashReportFieldsDeathTest, EachSignalIsNamedAndItsSenderIsTheAddress) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path out = TempPath("signal_console");
    const fs::path report = TempPath("signal_report");
    const std::string longName = "zsc_" + std::string(600, 'n');
    const struct {
        int sig;
        const char* name;
    } cases[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                StartChild(out, Options(report.string()));
                StackTraceFrame outermost("zsc_Script_far", INT32_MAX);  // its line counted from 1 still fits
                StackTraceFrame outer(longName.c_str(), 0);
                StackTraceFrame empty("", 2);
                StackTraceFrame inner(StackTraceFrame::kUnlinked, 6);
                inner.Push();
                std::raise(c.sig);
            },
            ::testing::ExitedWithCode(1), "")
            << c.name;
        long pid = 0;
        const std::string console = ConsoleAfterPid(ReadFile(out), &pid);
        // A signal sent by raise() carries the sender's process and user ids where a fault's
        // address would be.
        const std::string address = HexOf(static_cast<unsigned long long>(getuid()) << 32 | static_cast<unsigned long long>(pid));
        const std::string head = kHeadStart + std::string("<unnamed>:7\n:3\n") + longName.substr(0, 512) + ":1\n" +
                                 "zsc_Script_far:2147483648\n";
        const std::string tail = Tail(c.sig, c.name, address);
        EXPECT_TRUE(std::regex_match(console, std::regex(Escaped(head) + "CreateMiniDump called\\.\\.\\.\nMinidump created\\.\n" +
                                                             "Minidump filepath is " + Escaped(report.string()) +
                                                             "\\.\n" + Escaped(tail) + kNativeFrames)))
            << console;
        const std::string text = ReadFile(report);
        EXPECT_TRUE(std::regex_match(text, std::regex(Escaped(head + tail) + kNativeFrames))) << text;
        fs::remove(report);
    }
    fs::remove(out);
}

// The fault's address as printf's %p shows it, nil included; the report file reached through a
// linked folder is announced by the name it really has, whatever descriptor it was given.
TEST(CrashReportFieldsDeathTest, TheFaultAddressAndTheReportsRealNameAreShown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path root = TempPath("address");
    fs::remove_all(root);
    fs::create_directories(root / "real");
    fs::create_directory_symlink(root / "real", root / "link");
    const struct {
        uintptr_t address;
        const char* shown;
        int descriptorsBefore;  // the report file's descriptor comes after this many taken ones
    } cases[] = {
        {0, "(nil)", 0},
        {16, "0x10", 12},
        {0x10abcdef0000ull, "0x10abcdef0000", 120},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                StartChild(root / "console.txt", Options((root / "link" / "report.txt").string()));
                while (dup(0) < c.descriptorsBefore) {
                }
                g_faultAddress = c.address;
                std::printf("%d\n", ReadAt());
            },
            ::testing::ExitedWithCode(1), "")
            << c.shown;
        long pid = 0;
        const std::string console = ConsoleAfterPid(ReadFile(root / "console.txt"), &pid);
        const std::string tail = Tail(SIGSEGV, "SIGSEGV", c.shown);
        EXPECT_TRUE(std::regex_match(console, std::regex(Escaped(kHeadStart) + "CreateMiniDump called\\.\\.\\.\nMinidump created\\.\n" +
                                                             "Minidump filepath is " + Escaped((root / "real" / "report.txt").string()) +
                                                             "\\.\n" + Escaped(tail) + kNativeFrames)))
            << console;
        const std::string text = ReadFile(root / "real" / "report.txt");
        EXPECT_TRUE(std::regex_match(text, std::regex(Escaped(kHeadStart + tail) + kNativeFrames))) << text;
    }
    fs::remove_all(root);
}

// What the console says when the report file cannot be made or written, or when there is nowhere
// to write one (a folder or file name too long for the handler is dropped, not cut short).
TEST(CrashReportFieldsDeathTest, AReportThatCannotBeWrittenIsExplainedOnTheConsole) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path root = TempPath("unwritable");
    fs::remove_all(root);
    fs::create_directories(root);
    // With its "/" and the first 20 characters of the file's name the folder fills the 4095 the
    // handler's path holds.
    const std::string longFolder = (root / std::string(4095 - 21 - root.string().size() - 1, 'f')).string();
    const std::string tooLong = "/" + std::string(5000, 'x');
    const std::string missing = (root / "missing" / "report.txt").string();
    const std::string tail = Tail(SIGSEGV, "SIGSEGV", "0x10");
    const struct {
        std::string reportPath;
        std::string folder;
        std::string expected;  // a pattern for the console between the frames and the tail
    } cases[] = {
        // /dev/full opens, and every write to it fails with ENOSPC.
        {"/dev/full", "", "CreateMiniDump called\\.\\.\\.\nMiniDumpWriteDump failed\\. Error: 28 \nMinidump filepath is /dev/full\\.\n"},
        {missing, "", "CreateMiniDump called\\.\\.\\.\nCreateFile " + Escaped(missing) + " failed\\. Error: 2 \n"},
        // The folder fits, its file's name does not: the name is cut at the buffer's end (4095).
        {"", longFolder,
         "CreateMiniDump called\\.\\.\\.\nminidump - ([0-9a-f-]{36})\nCreateFile (" + Escaped(longFolder) +
             "/[0-9a-f-]{20}) failed\\. Error: 36 \n"},
        {tooLong, "", ""},
        {"", tooLong, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                StartChild(root / "console.txt", Options(c.reportPath, c.folder));
                StackTraceFrame frame("zsc_Script_save", 2);
                std::printf("%d\n", ReadAt());
            },
            ::testing::ExitedWithCode(1), "")
            << c.reportPath.substr(0, 40) << " " << c.folder.substr(0, 40);
        long pid = 0;
        const std::string console = ConsoleAfterPid(ReadFile(root / "console.txt"), &pid);
        std::smatch m;
        EXPECT_TRUE(std::regex_match(console, m, std::regex(Escaped(kHeadStart) + "zsc_Script_save:3\n" + c.expected +
                                                                Escaped(tail) + kNativeFrames)))
            << console;
        if (m.size() == 3) {
            EXPECT_EQ(m[2].str(), (longFolder + "/" + m[1].str()).substr(0, 4095));
        }
    }
    fs::remove_all(root);
}

// A full report: the memory map as the system gives it, then every thread on a line of its own,
// "  <id> <name>", the one that faulted marked.
TEST(CrashReportFieldsDeathTest, AFullReportListsTheMemoryMapAndMarksTheThreadThatFaulted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path out = TempPath("threads_console");
    const fs::path report = TempPath("threads_report");
    EXPECT_EXIT(
        {
            StartChild(out, Options(report.string(), "", true));
            std::thread worker([] {
                pthread_setname_np(pthread_self(), "zanther_worker");
                std::printf("%ld\n", static_cast<long>(syscall(SYS_gettid)));
                std::fflush(stdout);
                std::printf("%d\n", ReadAt());
            });
            worker.join();
        },
        ::testing::ExitedWithCode(1), "");
    long pid = 0;
    const std::string console = ConsoleAfterPid(ReadFile(out), &pid);
    long tid = 0;
    ConsoleAfterPid(console, &tid);
    const std::string text = ReadFile(report);
    fs::remove(report);
    fs::remove(out);
    // (Line by line: std::regex recurses once a character and cannot take the whole map at once.)
    const std::string start = kHeadStart + Tail(SIGSEGV, "SIGSEGV", "0x10");
    ASSERT_EQ(text.substr(0, start.size()), start) << text;
    const size_t map = text.find("Memory map:\n");
    const size_t threads = text.find("Threads:\n");
    ASSERT_NE(map, std::string::npos) << text;
    ASSERT_NE(threads, std::string::npos) << text;
    EXPECT_TRUE(std::regex_match(text.substr(start.size(), map - start.size()), std::regex(kNativeFrames))) << text;
    const std::string maps = text.substr(map + 12, threads - map - 12);
    std::istringstream lines(maps);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(std::regex_match(line, std::regex("[0-9a-f]+-[0-9a-f]+ [-r][-w][-x][ps] [0-9a-f]+ [0-9a-f]+:[0-9a-f]+ [0-9]+ *[^ ]*")))
            << line;
    EXPECT_NE(maps.find("[stack]\n"), std::string::npos) << maps;
    EXPECT_NE(maps.find(fs::read_symlink("/proc/self/exe").string() + "\n"), std::string::npos) << maps;
    EXPECT_EQ(maps.back(), '\n');
    EXPECT_EQ(text.substr(threads + 9), "  " + std::to_string(pid) + " test_platform\n  " + std::to_string(tid) +
                                            " zanther_worker (crashed)\n");
}

// A fault while the report is written (a frame list into unreadable memory) cuts the report short
// with a line saying so.
TEST(CrashReportFieldsDeathTest, ASecondFaultWhileReportingCutsTheReportShort) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path out = TempPath("second_console");
    EXPECT_EXIT(
        {
            StartChild(out, Options(""));
            StackTraceFrame frame("zsc_Script_bad", 1);
            frame.previous = reinterpret_cast<StackTraceFrame*>(8);
            std::raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(1), "");
    long pid = 0;
    EXPECT_EQ(ConsoleAfterPid(ReadFile(out), &pid),
              std::string(kHeadStart) + "zsc_Script_bad:2\n\nThe crash report was cut short by a second fault.\n");
    fs::remove(out);
}

// A fault inside a mapped file's pages that is no SIGBUS (the pages were made unreadable) is not
// taken for a file cut short on disk.
TEST(CrashReportFieldsDeathTest, OnlyABusErrorInAMappedFileIsBlamedOnTheFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path report = TempPath("mapped_report");
    const fs::path file = TempPath("mapped_file");
    EXPECT_EXIT(
        {
            if (!std::freopen("/dev/null", "w", stdout)) std::abort();
            std::ofstream(file, std::ios::binary) << std::string(2u << 20, 'x');
            FileImage image;
            if (!Files_MapRegular(file.c_str(), SIZE_MAX, &image) || !image.Mapped()) std::abort();
            if (mprotect(image.data(), 4096, PROT_NONE) != 0) std::abort();
            if (!Crash_Install(Options(report.string()))) std::abort();
            g_faultAddress = reinterpret_cast<uintptr_t>(image.data()) + 8;
            std::printf("%d\n", ReadAt());
        },
        ::testing::ExitedWithCode(1), "");
    const std::string text = ReadFile(report);
    EXPECT_TRUE(std::regex_match(text, std::regex(Escaped(kHeadStart) + "Exception happened code=0000000b address=0x[0-9a-f]+8\n"
                                                                         "Signal 11 \\(SIGSEGV\\)\nNative backtrace:\n" +
                                                  kNativeFrames)))
        << text;
    fs::remove(report);
    fs::remove(file);
}

// Installing again, or setting the folder again, replaces what was set before, a longer name
// included, and so does a full report's setting; setting no folder leaves the console alone.
TEST(CrashReportFieldsDeathTest, LaterSettingsReplaceEarlierOnes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path root = TempPath("replaced");
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string longPath = (root / "a_report_of_a_longer_name.txt").string();
    const std::string shortPath = (root / "b.txt").string();
    EXPECT_EXIT(
        {
            StartChild(root / "console.txt", Options(longPath));
            if (!Crash_Install(Options(shortPath))) std::abort();
            std::printf("%d\n", ReadAt());
        },
        ::testing::ExitedWithCode(1), "");
    long pid = 0;
    std::string console = ConsoleAfterPid(ReadFile(root / "console.txt"), &pid);
    EXPECT_NE(console.find("\nMinidump filepath is " + shortPath + ".\n"), std::string::npos) << console;
    EXPECT_TRUE(fs::exists(shortPath));
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);  // and the console's

    // No folder at all: the report goes to the console alone.
    const fs::path none = root / "none";
    EXPECT_EXIT(
        {
            StartChild(root / "console.txt", Options("", none.string(), true));
            Crash_SetReportFolder(nullptr, true);
            std::printf("%d\n", ReadAt());
        },
        ::testing::ExitedWithCode(1), "");
    console = ConsoleAfterPid(ReadFile(root / "console.txt"), &pid);
    EXPECT_TRUE(std::regex_match(console, std::regex(Escaped(kHeadStart + Tail(SIGSEGV, "SIGSEGV", "0x10")) + kNativeFrames)))
        << console;
    EXPECT_FALSE(fs::exists(none));

    // The folder setting is double-buffered: the third setting lands where the first was.
    const fs::path folders = root / "folders";
    EXPECT_EXIT(
        {
            StartChild(root / "console.txt", Options("", (folders / "first_of_a_longer_name").string(), true));
            Crash_SetReportFolder((folders / "second_of_a_longer_name").c_str(), true);
            Crash_SetReportFolder((folders / "t").c_str(), false);
            std::printf("%d\n", ReadAt());
        },
        ::testing::ExitedWithCode(1), "");
    console = ConsoleAfterPid(ReadFile(root / "console.txt"), &pid);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(console, m, std::regex("\nMinidump filepath is (.*)\\.\n"))) << console;
    EXPECT_EQ(fs::path(m[1].str()).parent_path(), folders / "t");
    const std::string text = ReadFile(m[1].str());
    EXPECT_TRUE(std::regex_match(text, std::regex(Escaped(kHeadStart + Tail(SIGSEGV, "SIGSEGV", "0x10")) + kNativeFrames)))
        << text;
    EXPECT_EQ(std::distance(fs::directory_iterator(folders), fs::directory_iterator()), 1);
    fs::remove_all(root);
}

TEST(CrashReportFieldsDeathTest, AFatalErrorWithoutAFileOrTextLeavesThoseEmpty) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path path = TempPath("fatal");
    EXPECT_EXIT(
        {
            if (!std::freopen(path.c_str(), "w", stdout)) std::abort();
            CrashHandler_FatalError(-2, nullptr, 0, nullptr);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(ReadFile(path), "Error type -2 at  line 0 in ");
    fs::remove(path);
}

}  // namespace
}  // namespace crash_report_fields
