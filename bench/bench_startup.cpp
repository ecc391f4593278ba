// Start-up at a full-size game's scale: a stand-in game of that shape (about 19 MB, 3,604 code
// entries, 670 objects, 85 rooms) at 1x, 2x and 4x its counts, timing in the same run
//   BM_ReadGameFile/<scale>:     reading the file's bytes (from the page cache after the first
//                                read), the floor of any start-up;
//   BM_StartUpHeadless/<scale>:  the runner's entry under -headless on it: load, start-up into
//                                the first room, then the end of the run and its shutdown.
// The files go to a temporary folder, made once per scale.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/builtin_groups.h"
#include "host/entry.h"
#include "runtime/function_table.h"
#include "tools/gamedata/standin_game.h"

namespace {

namespace fs = std::filesystem;

// The temporary folder, removed when the program ends (each scale's file is tens of MB).
struct TemporaryFolder {
    fs::path path;
    TemporaryFolder() : path(fs::temp_directory_path() / ("zanther_bench_startup_" + std::to_string(::getpid()))) {
        fs::create_directories(path);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

fs::path Folder() {
    static const TemporaryFolder folder;
    return folder.path;
}

// The first `count` built-ins the runner registers: the functions the stand-in's code calls.
std::vector<std::string> BuiltinNames(int32_t count) {
    Function_Clear();
    InitZSCFunctions();
    std::vector<std::string> names;
    for (int32_t i = 0; i < Function_GetCount() && static_cast<int32_t>(names.size()) < count; ++i)
        names.emplace_back(Function_EntryAt(i)->Name());
    Function_Clear();
    return names;
}

// The stand-in game at a scale, written once.
const std::string& GameFile(int32_t scale) {
    static std::map<int32_t, std::string> files;
    auto found = files.find(scale);
    if (found != files.end()) return found->second;
    const std::string path = (Folder() / ("standin_x" + std::to_string(scale) + ".win")).string();
    gamedata::StandInShape shape = gamedata::StandInShape{}.Scaled(scale);
    shape.functionNames = BuiltinNames(600);
    std::string error;
    if (!gamedata::MakeStandInGame(shape).WriteFile(path, &error)) {
        std::fprintf(stderr, "cannot write the stand-in game: %s\n", error.c_str());
        std::abort();
    }
    return files.emplace(scale, path).first->second;
}

std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<char> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void BM_ReadGameFile(benchmark::State& state) {
    const std::string& path = GameFile(static_cast<int32_t>(state.range(0)));
    size_t size = 0;
    for (auto _ : state) {
        std::vector<char> bytes = ReadAll(path);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["MB"] = static_cast<double>(size) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReadGameFile)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_StartUpHeadless(benchmark::State& state) {
    const std::string& path = GameFile(static_cast<int32_t>(state.range(0)));
    const std::string log = (Folder() / "runner.log").string();
    // Saves and logs stay in the temporary folder.
    ::setenv("XDG_DATA_HOME", (Folder() / "data").string().c_str(), 1);
    std::vector<std::string> arguments = {"zanther", "-game", path, "-headless", "-output", log, "-debugoutput", log};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    for (auto _ : state) {
        const int code = Zanther_Main(static_cast<int>(argv.size()), argv.data());
        if (code != 0) {
            state.SkipWithError("the runner did not start the stand-in game (see runner.log)");
            break;
        }
    }
}
BENCHMARK(BM_StartUpHeadless)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
