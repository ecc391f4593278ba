// Safe whole-file writes where the system gives no unnamed files (as on some network and older file
// systems): the bytes go to the named temporary file, which a failed write removes again. Libraries
// loaded in sets of several: every function lands in its own slot, and a failure in any library
// hands out none.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "platform/dynamic_imports.h"
#include "platform/files.h"
#include "support/refused_calls.h"

namespace safe_write_named {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// From here on an open asking for an unnamed file fails with EOPNOTSUPP in this process; a process
// that cannot have the filter ends with 2.
void RefuseUnnamedFiles() {
    if (!testsupport::RefuseCalls({{SYS_openat, EOPNOTSUPP, 2, __O_TMPFILE}})) std::_Exit(2);
}

// In the child: a write that succeeds, then one cut short at the file size limit and one whose
// temporary file cannot be made, whose messages go to `report`.
void WriteWithoutUnnamedFiles(const fs::path& target, const fs::path& report) {
    RefuseUnnamedFiles();
    std::string error;
    if (!Files_WriteWholeSafely(target.c_str(), "the new text", 12, &error)) {
        std::ofstream(report) << "first: " << error;
        std::_Exit(3);
    }
    const rlimit limit{4, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(4);
    const bool written = Files_WriteWholeSafely(target.c_str(), "longer than four bytes", 22, &error);
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &none) != 0) std::_Exit(6);
    if (written) std::_Exit(5);
    // A folder in the temporary file's place: it cannot be made.
    const std::string temp = Files_TempNameFor(target.string());
    std::string createError;
    if (mkdir(temp.c_str(), 0755) != 0) std::_Exit(7);
    const bool created = Files_WriteWholeSafely(target.c_str(), "other text", 10, &createError);
    if (rmdir(temp.c_str()) != 0) std::_Exit(8);
    std::ofstream(report) << error << "\n" << createError;
    std::_Exit(created ? 9 : 0);
}

TEST(SafeWriteNamedDeathTest, WithoutUnnamedFilesTheNamedTemporaryIsUsedAndRemovedOnFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!testsupport::CanRefuseCalls()) GTEST_SKIP() << "this machine refuses a process its own seccomp filter";
    const fs::path folder = fs::temp_directory_path() /
                            ("zanther_safe_write_named_" + std::to_string(std::hash<std::string>{}(fs::read_symlink("/proc/self/exe"))));
    fs::remove_all(folder);
    fs::create_directories(folder / "saves");
    const fs::path target = folder / "saves" / "slot1.sav";
    const fs::path report = folder / "report.txt";
    std::ofstream(target) << "old";
    // A name left by an earlier interrupted write is written over.
    std::ofstream(Files_TempNameFor(target.string())) << "an interrupted write's leftover";
    EXPECT_EXIT(WriteWithoutUnnamedFiles(target, report), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(report), "cannot write " + target.string() + ": File too large\ncannot create a file in " +
                                    (folder / "saves").string() + ": Is a directory");
    EXPECT_EQ(ReadFile(target), "the new text");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder / "saves")) names.insert(entry.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"slot1.sav"}) << "no temporary file is left";
    fs::remove_all(folder);
}

// An unnamed file that cannot be flushed to disk or given its name: the write fails saying which,
// the old file stays and nothing is left in the folder. (In a child where those calls fail; the
// message goes to `report`.)
void WriteWithout(std::initializer_list<testsupport::RefusedCall> refused, const fs::path& target, const fs::path& report) {
    if (!testsupport::RefuseCalls(refused)) std::_Exit(2);
    std::string error;
    const bool written = Files_WriteWholeSafely(target.c_str(), "the new text", 12, &error);
    std::ofstream(report) << error;
    std::_Exit(written ? 3 : 0);
}

TEST(SafeWriteNamedDeathTest, AnUnnamedFileThatCannotBeFlushedOrNamedLeavesTheOldFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!testsupport::CanRefuseCalls()) GTEST_SKIP() << "this machine refuses a process its own seccomp filter";
    const fs::path folder = fs::temp_directory_path() /
                            ("zanther_safe_write_unlinked_" + std::to_string(std::hash<std::string>{}(fs::read_symlink("/proc/self/exe"))));
    const fs::path target = folder / "saves" / "slot1.sav";
    for (const bool flush : {true, false}) {
        fs::remove_all(folder);
        fs::create_directories(folder / "saves");
        std::ofstream(target) << "old";
        if (flush) {
            EXPECT_EXIT(WriteWithout({{SYS_fsync, EIO}}, target, folder / "report.txt"), ::testing::ExitedWithCode(0), "");
            EXPECT_EQ(ReadFile(folder / "report.txt"), "cannot flush " + target.string() + ": Input/output error");
        } else {
            EXPECT_EXIT(WriteWithout({{SYS_linkat, EPERM}, {SYS_link, EPERM}}, target, folder / "report.txt"),
                        ::testing::ExitedWithCode(0), "");
            EXPECT_EQ(ReadFile(folder / "report.txt"), "cannot name the new " + target.string() + ": Operation not permitted");
        }
        EXPECT_EQ(ReadFile(target), "old") << flush;
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder / "saves")) names.insert(entry.path().filename());
        EXPECT_EQ(names, std::set<std::string>{"slot1.sav"}) << flush;
    }
    fs::remove_all(folder);
}

std::string LibraryOf(const void* function) {
    Dl_info info{};
    return dladdr(function, &info) && info.dli_fname ? info.dli_fname : "";
}

TEST(DynamicImportSets, EveryFunctionOfEveryLibraryLandsInItsOwnSlot) {
    const std::string avutil = ZANTHER_LIBAVUTIL_PATH;
    const std::string libc = LibraryOf(reinterpret_cast<const void*>(static_cast<int (*)(int)>(&::abs)));
    ASSERT_EQ(libc.front(), '/') << libc;
    using Gcd = int64_t (*)(int64_t, int64_t);
    using Rescale = int64_t (*)(int64_t, int64_t, int64_t);
    using Abs = int (*)(int);
    using Length = size_t (*)(const char*);
    Gcd gcd = nullptr;
    Rescale rescale = nullptr;
    Abs absolute = nullptr;
    Length length = nullptr;
    CDynamicImports imports({{avutil.c_str(), {{"av_gcd", &gcd}, {"av_rescale", &rescale}}},
                             {libc.c_str(), {{"abs", &absolute}, {"strlen", &length}}}});
    std::string failure;
    ASSERT_TRUE(imports.Load(&failure)) << failure;
    ASSERT_TRUE(gcd && rescale && absolute && length);
    EXPECT_EQ(gcd(12, 18), 6);
    EXPECT_EQ(rescale(10, 6, 4), 15);
    EXPECT_EQ(absolute(-5), 5);
    EXPECT_EQ(length("seven!!"), 7u);

    // A failure in the second library: the first's functions are not handed out either.
    const fs::path text = fs::temp_directory_path() /
                          ("zanther_not_a_library_" + std::to_string(std::hash<std::string>{}(fs::read_symlink("/proc/self/exe"))));
    std::ofstream(text) << std::string(200, 't');
    const struct {
        std::string second;
        const char* symbol;
        std::string failure;
    } cases[] = {
        {libc, "zanther_no_such_function", libc + ": undefined symbol: zanther_no_such_function"},
        {"/nonexistent/libzanther.so", "abs", "/nonexistent/libzanther.so: cannot open shared object file: No such file or directory"},
        {text.string(), "abs", text.string() + ": invalid ELF header"},
    };
    for (const auto& c : cases) {
        Gcd first = nullptr;
        void* second = nullptr;
        CDynamicImports failing({{avutil.c_str(), {{"av_gcd", &first}}}, {c.second.c_str(), {{c.symbol, &second}}}});
        std::string why;
        EXPECT_FALSE(failing.Load(&why)) << c.second;
        EXPECT_EQ(why, c.failure);
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(second, nullptr);
    }
    fs::remove(text);
}

}  // namespace
}  // namespace safe_write_named
