// Whole-file images: large files mapped privately, small ones and kernel files read, with the
// reasons of the plain read for everything that cannot be loaded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/refused_calls.h"

namespace {

namespace fs = std::filesystem;

class FileImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("zanther_file_image_" + std::to_string(std::hash<std::string>{}(fs::read_symlink("/proc/self/exe"))));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // A file of `size` bytes, each byte its offset's low bits mixed with the offset's page.
    std::vector<uint8_t> Write(const std::string& name, size_t size) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i ^ (i >> 12));
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
        return bytes;
    }
    std::vector<uint8_t> OnDisk(const std::string& name) {
        std::ifstream in(folder / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Path(const std::string& name) { return (folder / name).string(); }

    fs::path folder;
};

// A large file is mapped, a small one copied; both give the file's bytes, writes stay in the
// image, and moving the image keeps its bytes where they are.
TEST_F(FileImageTest, LargeFilesAreMappedSmallOnesReadAndWritesNeverReachTheFile) {
    struct Case {
        const char* name;
        size_t size;
        bool mapped;
    };
    for (const Case& c : {Case{"large.win", (3u << 20) + 123, true}, Case{"small.win", (1u << 20) - 1, false}}) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Write(c.name, c.size);
        FileImage image;
        std::string error;
        ASSERT_TRUE(Files_MapRegular(Path(c.name).c_str(), SIZE_MAX, &image, &error)) << error;
        EXPECT_EQ(image.Mapped(), c.mapped);
        ASSERT_EQ(image.size(), c.size);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), bytes.begin()));
        EXPECT_EQ(Files_IsMappedAddress(image.data() + c.size / 2), c.mapped);
        EXPECT_FALSE(Files_IsMappedAddress(image.data() + c.size));

        image.data()[0] ^= 0xFF;
        image.data()[c.size - 1] ^= 0xFF;
        EXPECT_EQ(OnDisk(c.name), bytes);

        const uint8_t* at = image.data();
        FileImage moved(std::move(image));
        EXPECT_TRUE(image.empty());
        EXPECT_EQ(moved.data(), at);
        EXPECT_EQ(moved.data()[0], static_cast<uint8_t>(bytes[0] ^ 0xFF));
        EXPECT_EQ(moved.data()[1], bytes[1]);
        moved.clear();
        EXPECT_TRUE(moved.empty());
        EXPECT_FALSE(Files_IsMappedAddress(at));
    }
}

// A move hands the bytes over once: the image moved from is left empty, without the mapping or
// the block (its end frees nothing the new owner holds), and the image moved into lets go of what
// it held before. Each live mapping is known for the crash report until its image lets it go,
// whichever of several images that is.
TEST_F(FileImageTest, MovesHandTheBytesOverOnceAndReleaseWhatTheTargetHeld) {
    const std::vector<uint8_t> large = Write("large.win", (2u << 20) + 5);
    const std::vector<uint8_t> other = Write("other.win", 1u << 20);  // the mapping's lower edge
    const std::vector<uint8_t> small = Write("small.win", 1);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
        bool mapped;
    };
    for (const Case& c : {Case{"large.win", &large, true}, Case{"other.win", &other, true}, Case{"small.win", &small, false}}) {
        SCOPED_TRACE(c.name);
        FileImage target;
        ASSERT_TRUE(Files_MapRegular(Path("large.win").c_str(), SIZE_MAX, &target));
        const uint8_t* held = target.data();
        ASSERT_TRUE(Files_IsMappedAddress(held));
        const uint8_t* at = nullptr;
        {
            FileImage source;
            ASSERT_TRUE(Files_MapRegular(Path(c.name).c_str(), SIZE_MAX, &source));
            ASSERT_EQ(source.Mapped(), c.mapped);
            source.data()[0] ^= 0x5A;  // a patch in the image travels with it
            at = source.data();
            target = std::move(source);
            EXPECT_EQ(source.data(), nullptr);
            EXPECT_EQ(source.size(), 0u);
            EXPECT_TRUE(source.empty());
            EXPECT_FALSE(source.Mapped());
            EXPECT_EQ(source.begin(), source.end());
            // Moving an image onto itself keeps it as it is.
            FileImage& alias = target;
            target = std::move(alias);
        }
        EXPECT_EQ(target.data(), at);
        EXPECT_EQ(target.Mapped(), c.mapped);
        ASSERT_EQ(target.size(), c.bytes->size());
        std::vector<uint8_t> expected = *c.bytes;
        expected[0] ^= 0x5A;
        EXPECT_EQ(std::vector<uint8_t>(target.begin(), target.end()), expected);
        EXPECT_EQ(Files_IsMappedAddress(target.data() + target.size() - 1), c.mapped);
        EXPECT_FALSE(Files_IsMappedAddress(target.data() + target.size()));
        if (held != at) {
            EXPECT_FALSE(Files_IsMappedAddress(held)) << "the target's old mapping is still known";
        }
    }

    // Several live mappings: letting one go leaves the others known.
    FileImage images[3];
    for (FileImage& image : images) ASSERT_TRUE(Files_MapRegular(Path("large.win").c_str(), SIZE_MAX, &image));
    const uint8_t* starts[3] = {images[0].data(), images[1].data(), images[2].data()};
    images[1].clear();
    EXPECT_TRUE(Files_IsMappedAddress(starts[0]));
    EXPECT_FALSE(Files_IsMappedAddress(starts[1]));
    EXPECT_TRUE(Files_IsMappedAddress(starts[2] + large.size() - 1));
    FileImage moved(std::move(images[2]));
    EXPECT_TRUE(Files_IsMappedAddress(starts[2]));
    images[2] = FileImage();
    EXPECT_TRUE(Files_IsMappedAddress(starts[2])) << "an image moved from let go of the mapping it gave away";
    EXPECT_EQ(std::vector<uint8_t>(moved.begin(), moved.end()), large);
}

// An image that held a mapping and is then given other bytes (a small file read, a copy, a
// block, nothing) no longer says it is mapped; it holds just those bytes, and its end leaves
// memory alone (a mapping it still thought it had would be unmapped over its copy).
TEST_F(FileImageTest, AMappedImageGivenOtherBytesIsNoLongerMapped) {
    Write("large.win", 2u << 20);
    const std::vector<uint8_t> small = Write("small.win", 100);
    const std::vector<uint8_t> three = {7, 8, 9};
    struct Case {
        const char* what;
        std::function<void(FileImage&)> give;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"a small file", [&](FileImage& image) { ASSERT_TRUE(Files_MapRegular(Path("small.win").c_str(), SIZE_MAX, &image)); },
         small},
        {"a copy", [&](FileImage& image) { image.assign(three.begin(), three.end()); }, three},
        {"a block", [&](FileImage& image) { image.Adopt(FileBytes(three.begin(), three.end())); }, three},
        {"nothing", [](FileImage& image) { image.clear(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileImage image;
        ASSERT_TRUE(Files_MapRegular(Path("large.win").c_str(), SIZE_MAX, &image));
        ASSERT_TRUE(image.Mapped());
        c.give(image);
        EXPECT_FALSE(image.Mapped());
        EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()), c.bytes);
    }
}

// What cannot be loaded fails with the plain read's reasons; a kernel file that reports no size
// is read (and found to grow), never mapped; an empty file is an empty image.
TEST_F(FileImageTest, FailuresGiveTheReasonsOfThePlainRead) {
    Write("empty.win", 0);
    fs::create_directories(folder / "game_folder");
    Write("big.win", 4u << 20);
    struct Case {
        std::string path;
        size_t maxBytes;
        std::string reason;  // "" for a success
    };
    const Case cases[] = {
        {Path("missing.win"), SIZE_MAX, "no such file"},
        {Path("game_folder"), SIZE_MAX, "it is a folder"},
        {Path("big.win"), 1u << 20, "it is too large (4194304 bytes)"},
        {"/proc/self/status", SIZE_MAX, "it grew while being read (more than 0 bytes)"},
        {"/proc/self/mem", SIZE_MAX, "cannot read it: Input/output error"},  // its first page is no memory
        {"", SIZE_MAX, "no file name"},
        {Path("empty.win"), SIZE_MAX, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FileImage image;
        image.assign(c.path.begin(), c.path.end());  // a failure leaves what was there
        std::string error;
        const bool ok = Files_MapRegular(c.path.c_str(), c.maxBytes, &image, &error);
        EXPECT_EQ(ok, c.reason.empty());
        if (ok) {
            EXPECT_TRUE(image.empty());
            EXPECT_FALSE(image.Mapped());
        } else {
            EXPECT_EQ(error, c.reason);
            EXPECT_EQ(std::string(image.begin(), image.end()), c.path);
        }
        FileBytes read;
        std::string readError;
        EXPECT_EQ(Files_ReadRegular(c.path.c_str(), c.maxBytes, &read, &readError), ok);
        EXPECT_EQ(readError, ok ? "" : c.reason);
    }
}

// A file larger than the memory the process may still take: the plain read says so with the file's
// size, and so does the image, whose mapping cannot be made either (it is read instead); the image
// keeps what it held. Run in a child whose address space is capped a little above what it uses.
TEST_F(FileImageTest, AFileLargerThanTheMemoryLeftIsRefusedWithItsSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space cap";
#endif
    constexpr uint64_t kSize = 4ull << 30;
    { std::ofstream(folder / "huge.win"); }
    fs::resize_file(folder / "huge.win", kSize);  // sparse: no disk is used
    const fs::path result = folder / "result.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t cap = static_cast<rlim_t>(pages) * 4096 + (256u << 20);
        const rlimit limit{cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        FileBytes read;
        std::string readError;
        const bool readOk = Files_ReadRegular(Path("huge.win").c_str(), SIZE_MAX, &read, &readError);
        FileImage image;
        const std::string kept = "kept";
        image.assign(kept.begin(), kept.end());
        std::string mapError;
        const bool mapOk = Files_MapRegular(Path("huge.win").c_str(), SIZE_MAX, &image, &mapError);
        std::ofstream(result) << readOk << " " << readError << "\n"
                              << mapOk << " " << mapError << "\n"
                              << std::string(image.begin(), image.end()) << " " << image.Mapped() << "\n";
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(result);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "0 not enough memory for its 4294967296 bytes\n"
                    "0 not enough memory for its 4294967296 bytes\n"
                    "kept 0\n");
}

// The whole-file read hands back the file's bytes with a zero byte after them, up to a size limit
// that the file may meet exactly, and nothing for what is not a regular file.
TEST_F(FileImageTest, ReadWholeGivesRegularFilesWithAZeroAfterThemAndNothingElse) {
    const std::vector<uint8_t> small = Write("small.bin", 10);
    fs::create_directories(folder / "sub");
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    struct Case {
        std::string path;
        size_t maxBytes;
        bool read;
    };
    const Case cases[] = {
        {Path("small.bin"), SIZE_MAX, true}, {Path("small.bin"), 10, true}, {Path("small.bin"), 9, false},
        {Path("sub"), SIZE_MAX, false},      {Path("pipe"), SIZE_MAX, false}, {Path("missing"), SIZE_MAX, false},
        {"", SIZE_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " limit " + std::to_string(c.maxBytes));
        size_t size = 99;
        char* block = static_cast<char*>(Files_ReadWhole(c.path.c_str(), c.maxBytes, &size, std::malloc, std::free));
        EXPECT_EQ(block != nullptr, c.read);
        if (!block) {
            EXPECT_EQ(size, 0u);
            continue;
        }
        ASSERT_EQ(size, small.size());
        EXPECT_EQ(std::vector<uint8_t>(block, block + size), small);
        EXPECT_EQ(block[size], '\0');
        std::free(block);
    }
}

// A read that fails part way: nothing is handed back, the block taken for it is released and the
// file is closed. (In a child where reads of descriptors 64 to 127 fail, the file being opened as
// 64.) The exit code is 0, or 10 + what went wrong.
int g_released = 0;
void CountedRelease(void* block) {
    ++g_released;
    std::free(block);
}

void ReadWholeWhereReadsFail(const std::string& path) {
    for (int fd = dup(0); fd < 63; fd = dup(0)) {
        if (fd < 0) _exit(10);
    }
    if (!testsupport::RefuseCalls({{SYS_read, EIO, 0, 64}})) _exit(2);
    size_t size = 99;
    void* block = Files_ReadWhole(path.c_str(), SIZE_MAX, &size, std::malloc, CountedRelease);
    _exit(block ? 11 : size != 0 ? 12 : g_released != 1 ? 13 : fcntl(64, F_GETFD) != -1 ? 14 : 0);
}

TEST_F(FileImageTest, AWholeFileReadThatFailsReleasesItsBlockAndClosesTheFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!testsupport::CanRefuseCalls()) GTEST_SKIP() << "this machine refuses a process its own seccomp filter";
    Write("save.bin", 5000);
    EXPECT_EXIT(ReadWholeWhereReadsFail(Path("save.bin")), ::testing::ExitedWithCode(0), "");
}

// Holds every read of the calling thread (and of the threads and children it makes later) in the
// kernel until the descriptor *listener is told to let it go; false when the machine refuses it.
bool WatchReads(int* listener) {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_read, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    *listener = static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
    return *listener >= 0;
}

bool CanWatchReads() {
    const pid_t child = fork();
    if (child == 0) {
        int listener = -1;
        _exit(WatchReads(&listener) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file another program rewrites while it is read, between the reader's calls: the first read
// finds it cut short by a byte, and by the next one two bytes have been written at its new end,
// so it holds one byte more than when it was opened. Each reader says it grew. (A watching thread
// does the rewriting as it lets the reads go.) The exit code is 0, or 10 + the reader that went
// wrong.
void ReadWhileRewritten(const std::string& path) {
    const int writer = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat file{};
    if (writer < 0 || fstat(writer, &file) != 0 || file.st_size != 4096) _exit(2);
    std::atomic<int> listener{-1};
    std::atomic<int> reads{0};  // of the file, since it was last written whole
    // Made before the filter, the watcher's own calls are not held.
    std::thread watcher([&] {
        while (listener.load() < 0) std::this_thread::yield();
        for (;;) {
            seccomp_notif held{};
            if (ioctl(listener.load(), SECCOMP_IOCTL_NOTIF_RECV, &held) != 0) continue;
            struct stat seen{};
            if (fstat(static_cast<int>(held.data.args[0]), &seen) == 0 && seen.st_dev == file.st_dev &&
                seen.st_ino == file.st_ino) {
                const int n = ++reads;
                if (n == 1 && ftruncate(writer, 4095) != 0) _exit(3);
                if (n == 2 && pwrite(writer, "ab", 2, 4095) != 2) _exit(3);
            }
            seccomp_notif_resp go{};
            go.id = held.id;
            go.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            ioctl(listener.load(), SECCOMP_IOCTL_NOTIF_SEND, &go);
        }
    });
    watcher.detach();
    int fd = -1;
    if (!WatchReads(&fd)) _exit(4);
    listener = fd;
    const std::function<bool(std::string*)> readers[] = {
        [&](std::string* error) {
            FileBytes bytes;
            return Files_ReadRegular(path.c_str(), SIZE_MAX, &bytes, error);
        },
        [&](std::string* error) {
            FileImage image;
            return Files_MapRegular(path.c_str(), SIZE_MAX, &image, error);
        },
    };
    for (int i = 0; i < static_cast<int>(std::size(readers)); ++i) {
        const std::string whole(4096, 'z');
        if (ftruncate(writer, 0) != 0 || pwrite(writer, whole.data(), whole.size(), 0) != 4096) _exit(5);
        reads = 0;
        std::string error;
        const bool ok = readers[i](&error);
        std::fprintf(stderr, "%d: %s\n", i, ok ? "read" : error.c_str());
        if (ok || error != "it grew while being read (more than 4096 bytes)" || reads != 3) _exit(10 + i);
    }
    _exit(0);
}

TEST_F(FileImageTest, AFileRewrittenBetweenTwoReadsIsFoundToHaveGrown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!CanWatchReads()) GTEST_SKIP() << "this machine refuses a process a seccomp filter that hands calls over";
    Write("save.bin", 4096);
    EXPECT_EXIT(ReadWhileRewritten(Path("save.bin")), ::testing::ExitedWithCode(0), "");
}

}  // namespace
