// Video playback against real time: the pictures of a 1280 x 720, 30 fps clip decoded on the
// player's one decode thread, converted to RGBA and copied into the frame buffer and out to a
// caller's block, as fast as they come. The clock is driven picture by picture, so the run
// takes as long as the work; "x_realtime" is the clip's length over the run's time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/video/clip_maker.h"
#include "video/video_player.h"
#include "runtime/timing.h"
#include "audio/al_device.h"

namespace {

int64_t g_nowUs = 0;
int64_t BenchClock() { return g_nowUs; }
IAudioOutput* NoOutput(IAudioOutputClient*, const char** error) {
    *error = "benchmark";
    return nullptr;
}

constexpr int kFps = 30, kFrames = 150, kWidth = 1280, kHeight = 720;

// The clip's file (24 MB), removed when the program ends.
struct ClipFile {
    std::string path;
    ~ClipFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

const std::string& Clip() {
    static const ClipFile clip{[] {
        const std::string p =
            (std::filesystem::temp_directory_path() / ("zanther_bench_video_" + std::to_string(::getpid()) + ".mkv"))
                .string();
        videotest::ClipSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.fps = kFps;
        spec.frames = kFrames;
        spec.colours = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {170, 166, 16}, {210, 16, 146}};
        spec.sound = true;
        spec.pattern = true;
        videotest::MakeClip(p, spec);
        return p;
    }()};
    return clip.path;
}

void BM_PlayClip720p(benchmark::State& state) {
    Timer_SetSource(BenchClock);
    alcSetOutputOpener(NoOutput);
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
    int64_t pictures = 0;
    const std::string& clip = Clip();
    for (auto _ : state) {
        g_nowUs = 0;
        Video_Open(clip.c_str());
        while (Video_GetState() != 9) {
            Video_WaitForDecoder(5000);
            Video_Tick();
            if (Video_CopyFrame(out.data(), kWidth, kHeight)) ++pictures;
            g_nowUs += 1'000'000 / kFps;
        }
        benchmark::DoNotOptimize(out.data());
    }
    Video_Shutdown();
    state.counters["pictures"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kFps,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayClip720p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
