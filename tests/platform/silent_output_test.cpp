// The silent audio output that paces the mixer where no device opens: whole periods as the clock
// passes them, each written by the client into the output's block, on a thread of its own between
// Start and Stop; and the clocks, the machine's id and the process id it and the runner read.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/machine_id.h"
#include "platform/process_id.h"

namespace silent_output {
namespace {

namespace fs = std::filesystem;

// Writes each period with its number, frame and channel, so the block shows which period it holds.
class CountingClient final : public IAudioOutputClient {
public:
    void FillOutput(float* block, int32_t frames) override {
        const int n = ++periods;
        lastFrames = frames;
        for (int32_t i = 0; i < frames * channels; ++i) block[i] = static_cast<float>(n * 100000 + i);
    }
    void OutputLost() override {}
    int channels = 2;
    std::atomic<int> periods{0};
    int32_t lastFrames = 0;
};

std::atomic<int64_t> g_now{0};
int64_t FakeClock() { return g_now.load(); }

// 48000 Hz in periods of 1600 frames: a period every 33333.3 microseconds, the remainder carried.
TEST(SilentOutput, EachWholePeriodTheClockPassesIsAskedForOnce) {
    CountingClient client;
    NullAudioOutput output(&client, nullptr);
    EXPECT_EQ(output.Format().frequency, 48000);
    EXPECT_EQ(output.Format().channels, 2);
    EXPECT_EQ(output.Format().periodFrames, 1600);
    EXPECT_EQ(output.PeriodStart(), 0);
    const struct {
        int64_t now;
        int32_t ran;
        int64_t periodStart;
    } steps[] = {
        {33333, 0, 0},        {33334, 1, 33333},   {33334, 0, 33333},   {99999, 1, 66666},
        {100000, 1, 99999},   {500000, 12, 499995}, {499999, 0, 499995}, {533329, 1, 533328},
    };
    int total = 0;
    for (const auto& s : steps) {
        EXPECT_EQ(output.Pump(s.now), s.ran) << s.now;
        total += s.ran;
        EXPECT_EQ(output.PeriodStart(), s.periodStart) << s.now;
        EXPECT_EQ(client.periods.load(), total) << s.now;
    }
    EXPECT_EQ(client.lastFrames, 1600);
    const float* block = output.LastPeriod();
    EXPECT_EQ(block[0], static_cast<float>(total * 100000));
    EXPECT_EQ(block[3199], static_cast<float>(total * 100000 + 3199));

    output.Pull(3);
    EXPECT_EQ(client.periods.load(), total + 3);
    output.Pull(0);
    EXPECT_EQ(client.periods.load(), total + 3);
    EXPECT_EQ(output.PeriodStart(), 533328) << "pulling leaves the clock's count alone";
}

TEST(SilentOutput, AFormatWithoutARateOrAPeriodAsksForNothing) {
    for (const AudioOutputFormat format : {AudioOutputFormat{0, 2, 1600}, AudioOutputFormat{48000, 2, 0},
                                           AudioOutputFormat{-1, 2, 1600}}) {
        CountingClient client;
        NullAudioOutput output(&client, nullptr, format);
        EXPECT_EQ(output.Pump(10000000), 0);
        EXPECT_EQ(client.periods.load(), 0);
    }
    // Mono at 8000 Hz in periods of 80 frames: one every 10000 microseconds, each of 80 floats.
    CountingClient client;
    client.channels = 1;
    NullAudioOutput output(&client, nullptr, {8000, 1, 80});
    EXPECT_EQ(output.Pump(30000), 3);
    EXPECT_EQ(output.PeriodStart(), 30000);
    EXPECT_EQ(output.LastPeriod()[79], static_cast<float>(3 * 100000 + 79));
}

// Without a clock nothing runs by itself; with one, a thread asks for the periods as the clock
// passes them from Start on, until Stop.
TEST(SilentOutput, WithAClockAThreadPacesThePeriodsBetweenStartAndStop) {
    {
        CountingClient client;
        NullAudioOutput output(&client, nullptr);
        EXPECT_FALSE(output.Started());
        output.Start();
        EXPECT_TRUE(output.Started());
        output.Stop();
        EXPECT_FALSE(output.Started());
        EXPECT_EQ(client.periods.load(), 0);
    }
    g_now = 1000000;
    CountingClient client;
    NullAudioOutput output(&client, FakeClock, {8000, 2, 80});
    EXPECT_EQ(output.PeriodStart(), 1000000) << "counted from construction";
    g_now = 5000000;
    output.Start();
    EXPECT_TRUE(output.Started());
    EXPECT_EQ(output.PeriodStart(), 5000000) << "and again from Start";
    output.Start();  // a second start keeps the one thread
    g_now = 5000000 + 7 * 10000 + 5000;
    for (int i = 0; i < 20000 && client.periods.load() < 7; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    output.Stop();
    EXPECT_FALSE(output.Started());
    EXPECT_EQ(client.periods.load(), 7);
    EXPECT_EQ(output.PeriodStart(), 5070000);
    g_now = 9000000;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(client.periods.load(), 7) << "nothing after Stop";
    // Started again: the count starts anew from the clock.
    output.Start();
    EXPECT_EQ(output.PeriodStart(), 9000000);
    g_now = 9000000 + 2 * 10000;
    for (int i = 0; i < 20000 && client.periods.load() < 9; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    output.Stop();
    EXPECT_EQ(client.periods.load(), 9);
}

int64_t Nanos(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The counter is the monotonic clock in nanoseconds, the tick its coarse reading in milliseconds:
// each lies between two readings of its clock taken around it.
TEST(PlatformClocks, TheCounterAndTheTickReadTheMonotonicClocks) {
    EXPECT_EQ(Platform_ClockFrequency(), 1000000000);
    for (int i = 0; i < 3; ++i) {
        const int64_t before = Nanos(CLOCK_MONOTONIC);
        const int64_t counter = Platform_ClockCounter();
        const int64_t after = Nanos(CLOCK_MONOTONIC);
        EXPECT_LE(before, counter);
        EXPECT_LE(counter, after);
        const int64_t coarseBefore = Nanos(CLOCK_MONOTONIC_COARSE) / 1000000;
        const int64_t tick = Platform_ClockTickMillis();
        const int64_t coarseAfter = Nanos(CLOCK_MONOTONIC_COARSE) / 1000000;
        EXPECT_LE(coarseBefore, tick);
        EXPECT_LE(tick, coarseAfter);
    }
    // A sleep ending within a second's last microsecond carries into the next second.
    for (int64_t micros : {999999, 1000001}) {
        const int64_t before = Platform_ClockCounter();
        Platform_SleepMicros(micros);
        EXPECT_GE(Platform_ClockCounter() - before, micros * 1000) << micros;
    }
}

TEST(PlatformIds, TheMachinesIdIsTheFilesFirstLineLessTrailingSpace) {
    const fs::path folder = fs::temp_directory_path() /
                            ("zanther_machine_guid_" + std::to_string(std::hash<std::string>{}(fs::read_symlink("/proc/self/exe"))));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path path = folder / "machine-id";
    const struct {
        const char* text;  // nullptr for no file
        const char* id;
    } cases[] = {
        {"4c4c4544004e\n", "4c4c4544004e"}, {"abc \t\r\nsecond line\n", "abc"}, {" inner kept\n", " inner kept"},
        {"no line feed", "no line feed"},  {"\n", "NOT SUPPORTED"},               {" \t\r\n", "NOT SUPPORTED"},
        {"", "NOT SUPPORTED"},             {nullptr, "NOT SUPPORTED"},
    };
    for (const auto& c : cases) {
        fs::remove(path);
        if (c.text) std::ofstream(path, std::ios::binary) << c.text;
        OS_SetMachineIdFile(path.c_str());
        EXPECT_EQ(OS_GetMachineGuid(), c.id) << (c.text ? c.text : "(no file)");
    }
    OS_SetMachineIdFile(nullptr);  // the system's file again
    std::string line;
    if (std::ifstream system("/etc/machine-id"); system && std::getline(system, line) && !line.empty()) {
        EXPECT_EQ(OS_GetMachineGuid(), line);
    } else {
        EXPECT_EQ(OS_GetMachineGuid(), "NOT SUPPORTED");
    }
    fs::remove_all(folder);
    EXPECT_EQ(Platform_ProcessId(), static_cast<int32_t>(getpid()));
}

}  // namespace
}  // namespace silent_output
