// Ogg decoding: a 44100 Hz stereo tone decoded whole by DecompressOgg, and streamed through an
// Ogg channel's two-buffer fill (main-thread service, null device mixing each period).
//
// "audio_x" is seconds of audio per CPU second: a stream keeps up with real time while it is
// above 1; the target is 20.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/al_device.h"
#include "audio/audio_core.h"
#include "audio/audio_core_internal.h"
#include "audio/audio_ogg.h"
#include "audio/ogg_stream.h"
#include "runtime/variables.h"
#include "runtime/timing.h"

#ifndef OGG_FIXTURE_ENCODER
#define OGG_FIXTURE_ENCODER "ogg_fixture_encoder"  // from PATH when the tests are not built
#endif

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kSeconds = 10;

// Runs the encoder through the shell with 2, 44100, 441000 (kRate * kSeconds) and the output path
// as arguments, then reads the file back and deletes it. A non-zero exit status gives an empty
// vector.
std::vector<uint8_t> Tone() {
    const std::string path = (std::filesystem::temp_directory_path() / "zanther_bench_tone.ogg").string();
    std::string command = OGG_FIXTURE_ENCODER;
    command.append(" 2 ").append(std::to_string(kRate)).append(" ").append(std::to_string(kRate * kSeconds));
    command.append(" ").append(path);
    std::vector<uint8_t> bytes;
    if (std::system(command.c_str()) != 0) return bytes;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

const std::vector<uint8_t>& ToneBytes() {
    // The encoder runs once, on first use. Both benchmarks keep raw pointers into this vector, so
    // it must stay unmodified while a sound refers to it.
    static const std::vector<uint8_t> bytes = Tone();
    return bytes;
}

void BM_DecompressOgg(benchmark::State& state) {
    if (!Variable_TablesExist()) Variable_InitTables(0, 0);
    ALCdevice_struct device;
    SetupPanning(&device);
    ALCcontext* context = alcCreateContext(&device);
    alcMakeContextCurrent(context);
    cAudio_Sound sound;
    sound.name = "bench";
    sound.compressedData = ToneBytes().data();
    sound.compressedSize = static_cast<uint32_t>(ToneBytes().size());
    for (auto _ : state) {
        ALuint buffer = DecompressOgg(&sound);
        if (buffer == 0) state.SkipWithError("decode failed");
        // Has to come before the delete, after which the buffer name is no longer valid.
        alBufferSetOwnsData(buffer);
        alDeleteBuffers(1, &buffer);
    }
    // Each iteration decodes 10 seconds of audio, so 5 iterations in 0.5 s of CPU time read as
    // 100.
    state.counters["audio_x"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSeconds,
                                                   benchmark::Counter::kIsRate);
    // The context is detached before it is destroyed, and both happen while the local device still
    // exists.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}
BENCHMARK(BM_DecompressOgg)->Unit(benchmark::kMillisecond);

// Simulated time: it moves only when the fill loop adds to it, so the run does not depend on how
// fast the host is.
int64_t s_clock = 1000000;
int64_t BenchClock() { return s_clock; }
IAudioOutput* OpenBenchOutput(IAudioOutputClient* client, const char**) {
    // The 2048 frames here must match the count and the clock step used in the fill loop.
    return new NullAudioOutput(client, nullptr, {kRate, 2, 2048});
}

void BM_OggChannelFill(benchmark::State& state) {
    if (!Variable_TablesExist()) Variable_InitTables(0, 0);
    // Clock, output opener and thread switch are all set before Audio_Init, so they are in place
    // when it runs.
    Timer_SetSource(BenchClock);
    alcSetOutputOpener(OpenBenchOutput);
    Audio_SetEnabled(true);
    Ogg_SetThreadStartFails(true);  // serviced here, on this thread
    Audio_Init();
    auto* sound = new cAudio_Sound;  // asset 0, freed by the shutdown
    sound->name = "bench";
    sound->compressed = 1;
    sound->alBuffer = 0;
    sound->compressedData = ToneBytes().data();
    sound->compressedSize = static_cast<uint32_t>(ToneBytes().size());
    g_Audio.assets = {sound};
    g_Audio.assetNames = {"bench"};
    if (Audio_Play(SAudioPlayRequest::Plain(0, 1, true)) < 0) state.SkipWithError("play failed");
    // These unchecked casts hold because OpenBenchOutput creates a NullAudioOutput.
    auto* device = static_cast<ALCdevice_output*>(alcGetCurrentContext()->device);
    auto* output = static_cast<NullAudioOutput*>(device->output);
    Audio_Tick();
    int64_t frames = 0;
    for (auto _ : state) {
        output->Pull(1);
        // One period of 2048 frames at 44100 Hz lasts 46440 microseconds. The clock moves after
        // the pull and before the tick, so the tick sees the period as elapsed.
        s_clock += 46440;
        Audio_Tick();
        frames += 2048;
    }
    state.counters["audio_x"] =
        benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
    // Shut down first, while the bench clock and opener are still installed, then put both hooks
    // back to null.
    Audio_Shutdown();
    alcSetOutputOpener(nullptr);
    Timer_SetSource(nullptr);
}
BENCHMARK(BM_OggChannelFill);

}  // namespace

BENCHMARK_MAIN();
