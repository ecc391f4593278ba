// Saves under kill: a child process writes a save file over and over through the runner's
// crash-safe writer (the one INI files, buffer saves and game saves go through) and is killed
// with SIGKILL at a random moment, 100 times. The file must always hold one complete content,
// never a mix or a truncation, and no temporary file may be left under a name the game reads.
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
    for (int round = 0; round < 100; ++round) {
        // The child writes versions nextVersion, nextVersion + 1, ... until it is killed; each
        // write is announced on the pipe before it starts.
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
            }
        }
        close(fds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer failed on its own: " << status;
        uint32_t started = base - 1;  // the last version the child began to write
        uint32_t v;
        while (read(fds[0], &v, sizeof v) == sizeof v) started = v;
        close(fds[0]);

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
    std::printf("100 kills, %u writes started, %d kills left the temporary name\n", nextVersion - 1, leftovers);
    fs::remove_all(folder);
}

}  // namespace
