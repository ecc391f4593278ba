// Replays every saved input of every fuzz harness (tests/fuzz/corpus/<harness>/: the seeds and
// each input that ever made a harness fail) through the harness itself, in an ordinary build.
// Each harness runs in a child process, so an input that crashes is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "data/buffer_table.h"
#include "data/ds_pool.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"

namespace {

namespace fs = std::filesystem;

struct Harness {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

const Harness kHarnesses[] = {
    {"loader", fuzz::Loader}, {"chunks", fuzz::Chunks}, {"png", fuzz::Png}, {"gif", fuzz::Gif},
    {"jpeg", fuzz::Jpeg}, {"qiof", fuzz::Qiof}, {"csv", fuzz::Csv}, {"ini", fuzz::Ini},
    {"strings", fuzz::Strings}, {"shaders", fuzz::Shaders}, {"savegame", fuzz::SaveGame},
    {"debug_eval", fuzz::DebugEval}, {"vm", fuzz::Vm},
    {"debugger_packets", fuzz::DebuggerPackets}, {"wallpaper_packets", fuzz::WallpaperPackets},
    {"gamepad_mapping", fuzz::GamepadMapping}, {"highscore", fuzz::HighScore}, {"http", fuzz::Http},
    {"video", fuzz::Video},
    {"ogg", fuzz::Ogg}, {"json", fuzz::Json}, {"font", fuzz::Font}, {"buffer", fuzz::Buffer},
    {"recording", fuzz::Recording}, {"zip", fuzz::Zip}, {"ds_text", fuzz::DsText}, {"ini_builtins", fuzz::IniBuiltins},
    {"file_builtins", fuzz::FileBuiltins}, {"anim_curves", fuzz::AnimCurves},
    {"sequences", fuzz::Sequences}, {"effects", fuzz::Effects}, {"net_framing", fuzz::NetFraming}, {"particles", fuzz::Particles},
    {"rollback_state", fuzz::RollbackState},
    {"websocket", fuzz::WebSocketReaders},
    {"http_transfer", fuzz::HttpTransfer},
    {"skeleton_atlas", fuzz::SkeletonAtlas}, {"skeleton_json", fuzz::SkeletonJson},
};

std::vector<fs::path> Inputs(const char* harness) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(ZANTHER_FUZZ_CORPUS) / harness, error))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The harnesses name their files and folders "zanther_fuzz_<what>_<process id>"; the child ends
// without cleaning up, so what it left is removed here.
void RemoveScratchFiles(pid_t pid) {
    const std::string suffix = "_" + std::to_string(pid);
    std::error_code error;
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(fuzz::ScratchFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("zanther_fuzz_", 0) == 0 && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            left.push_back(entry.path());
    }
    for (const fs::path& path : left) fs::remove_all(path, error);
}

// A child for the harness runs. It has none of the parent's threads: once a test of the parent has
// loaded a game, the collector's freeing thread is recorded as running, and a collection in the
// child would wait for it forever; the child's collector frees on its own thread.
pid_t ForkHarnessChild() {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) g_GCUseThread = g_GCUseThreadRequested = false;
    return pid;
}

class FuzzReplay : public ::testing::TestWithParam<Harness> {};

TEST_P(FuzzReplay, EverySavedInputRunsThroughTheHarness) {
    const Harness& harness = GetParam();
    const std::vector<fs::path> inputs = Inputs(harness.name);
    ASSERT_FALSE(inputs.empty()) << "no saved inputs for " << harness.name;

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = ForkHarnessChild();
    if (pid == 0) {
        close(fds[0]);
        for (const fs::path& input : inputs) {
            const std::string line = input.filename().string() + "\n";
            if (write(fds[1], line.data(), line.size()) < 0) _exit(2);
            std::ifstream in(input, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            harness.run(bytes.data(), bytes.size());
        }
        if (write(fds[1], "done\n", 5) < 0) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    RemoveScratchFiles(pid);

    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const bool finished = !lines.empty() && lines.back() == "done";
    EXPECT_TRUE(finished && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << harness.name << " failed on input " << (lines.empty() ? "(none)" : lines.back()) << " (status " << status
        << ")";
    EXPECT_EQ(lines.size(), inputs.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzReplay, ::testing::ValuesIn(kHarnesses),
                         [](const ::testing::TestParamInfo<Harness>& info) { return std::string(info.param.name); });

// A long run of a harness must not keep what each input made: the count of what it would leave
// behind (live objects of the loads; maps and buffers the events carried) after many runs is the
// count after a few. Each runs in a child, as the harnesses install the runner's hooks.
int32_t LiveObjects() { return ObjectRegistry().liveCount; }
int32_t LiveMapsAndBuffers() {
    int32_t highest = 0, slots = 0;
    return DsMap_CountLive(&highest, &slots) + Buffer_Count(&highest, &slots);
}

// The memory manager's bytes in use as well: what a load made outside the collector's objects.
int32_t LiveObjectsAndHeapBytes() {
    return LiveObjects() + static_cast<int32_t>(MemoryManager::GetBytesInUse());
}

struct Retention {
    const char* harness;
    const char* input;  // null: every saved input of the harness, in turn
    int (*run)(const uint8_t* data, size_t size);
    int32_t (*count)();
};

const Retention kRetention[] = {
    {"sequences", "seed_all_track_kinds", fuzz::Sequences, LiveObjects},
    {"sequences", "oom-retained-per-load", fuzz::Sequences, LiveObjects},
    {"net_framing", "seed_framed_logged_in", fuzz::NetFraming, LiveMapsAndBuffers},
    {"loader", nullptr, fuzz::Loader, LiveObjectsAndHeapBytes},
    {"chunks", nullptr, fuzz::Chunks, LiveObjectsAndHeapBytes},
    {"jpeg", "no_quantisation_tables", fuzz::Jpeg, LiveObjects},
};

TEST(FuzzReplay, LongRunsKeepNothingFromRunToRun) {
    for (const Retention& r : kRetention) {
        const char* name = r.input ? r.input : "*";
        std::vector<std::vector<uint8_t>> inputs;
        for (const fs::path& path : r.input ? std::vector<fs::path>{fs::path(ZANTHER_FUZZ_CORPUS) / r.harness / r.input}
                                            : Inputs(r.harness)) {
            std::ifstream in(path, std::ios::binary);
            inputs.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_FALSE(inputs.back().empty()) << path;
        }
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = ForkHarnessChild();
        if (pid == 0) {
            close(fds[0]);
            int32_t live[2] = {0, 0};
            for (int run = 0; run < 24; ++run) {
                for (const std::vector<uint8_t>& bytes : inputs) r.run(bytes.data(), bytes.size());
                if (run == 3) live[0] = r.count();
            }
            live[1] = r.count();
            _exit(write(fds[1], live, sizeof live) == sizeof live ? 0 : 2);
        }
        close(fds[1]);
        int32_t live[2] = {-1, -1};
        const bool got = read(fds[0], live, sizeof live) == sizeof live;
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << r.harness << "/" << name << " (status " << status << ")";
        EXPECT_EQ(live[1], live[0]) << r.harness << "/" << name << ": left after 4 runs and after 24";
    }
}

}  // namespace
