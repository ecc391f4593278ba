// Saves under kill: a child process writes a save file over and over through the runner's
// crash-safe writer (the one INI files, buffer saves and game saves go through) and is killed
// with SIGKILL at a random moment once its first write has begun, until 60 kills have landed
// inside a write (a kill between two writes tests nothing). The file must always hold one
// complete content, never a mix or a truncation, and no temporary file may be left under a name
// the game reads.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// Marks a version number the child announces after its write completed.
constexpr uint32_t kDone = 0x80000000u;

// Content number `version`: a header "SAVE <version> <length>\n", then `length` bytes that all
// derive from the version. Sizes vary so that old and new contents differ in length too.
std::string Content(uint32_t version) {
    const size_t length = 64 * 1024 + (version * 7919u) % (2 * 1024 * 1024);
    std::string body(length, '\0');
    for (size_t i = 0; i < length; ++i) body[i] = static_cast<char>('a' + (version + i / 4096) % 26);
    return "SAVE " + std::to_string(version) + " " + std::to_string(length) + "\n" + body;
}

// The version whose complete content the bytes are, or -1.
int64_t CompleteVersion(const std::string& bytes) {
    unsigned version = 0;
    size_t length = 0;
    if (std::sscanf(bytes.c_str(), "SAVE %u %zu\n", &version, &length) != 2) return -1;
    return bytes == Content(version) ? static_cast<int64_t>(version) : -1;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SavesUnderKill, TheFileIsAlwaysAWholeOldOrNewContent) {
    const fs::path folder = fs::temp_directory_path() / ("zanther_kill_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path target = folder / "game.sav";
    const std::string first = Content(0);
    ASSERT_TRUE(Files_WriteWholeSafely(target.c_str(), first.data(), first.size()));

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayUs(0, 40000);
    uint32_t nextVersion = 1;
    int64_t lastSeen = 0;
    int leftovers = 0;
    constexpr int kKillsInWrites = 60;
    // A kill between two writes is the likelier on a fast idle disk (about four in five here), but
    // never this often.
    constexpr int kMostRounds = 720;
    int inWrite = 0, betweenWrites = 0, rounds = 0;
    for (int round = 0; round < kMostRounds && inWrite < kKillsInWrites; ++round) {
        ++rounds;
        // The child writes versions nextVersion, nextVersion + 1, ... until it is killed; each
        // write is announced on the pipe before it starts and again, with kDone, once done.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const uint32_t base = nextVersion;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            for (uint32_t v = base;; ++v) {
                const std::string content = Content(v);
                if (write(fds[1], &v, sizeof v) != sizeof v) _exit(2);
                if (!Files_WriteWholeSafely(target.c_str(), content.data(), content.size())) _exit(3);
                const uint32_t done = v | kDone;
                if (write(fds[1], &done, sizeof done) != sizeof done) _exit(2);
            }
        }
        close(fds[1]);
        // The kill comes a random while after the first write has begun (a child slow to start
        // would otherwise be killed before it wrote anything).
        uint32_t v = 0;
        bool writing = read(fds[0], &v, sizeof v) == sizeof v;
        uint32_t started = writing ? v : base - 1;  // the last version the child began to write
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer failed on its own: " << status;
        while (read(fds[0], &v, sizeof v) == sizeof v) {
            writing = !(v & kDone);
            if (writing) started = v;
        }
        close(fds[0]);
        ++(writing ? inWrite : betweenWrites);

        const int64_t found = CompleteVersion(Read(target));
        ASSERT_GE(found, 0) << "round " << round << ": the file is not one complete content";
        // The write that was running when the kill came, or else the last one before it (of this
        // round, or the last round's content when this round completed none).
        const int64_t running = started, before = started > base ? started - 1 : lastSeen;
        EXPECT_TRUE(found == running || found == before)
            << "round " << round << ": version " << found << ", expected " << before << " or " << running;
        lastSeen = found;
        nextVersion = started + 1;

        // Nothing but the target, and at most the writer's own hidden temporary name (only a kill
        // in the instant between naming the new file and renaming it leaves that).
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path() == target) continue;
            EXPECT_EQ(entry.path().string(), Files_TempNameFor(target.string())) << "round " << round;
            ++leftovers;
        }
    }
    // The next complete write clears whatever a kill left.
    const std::string last = Content(nextVersion);
    ASSERT_TRUE(Files_WriteWholeSafely(target.c_str(), last.data(), last.size()));
    EXPECT_EQ(CompleteVersion(Read(target)), static_cast<int64_t>(nextVersion));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
    EXPECT_EQ(inWrite, kKillsInWrites) << "of " << rounds << " kills only " << inWrite << " landed inside a write";
    std::printf("%d kills: %d inside a write, %d between two writes; %u writes started, %d kills left the temporary "
                "name\n",
                rounds, inWrite, betweenWrites, nextVersion - 1, leftovers);
    fs::remove_all(folder);
}

}  // namespace
