// The profiler: the call tree, overhead taken out of every measurement, the report and its
// period, and the debugger's transfer.
#include "host/profiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/console.h"
#include "support/capture_console.h"
#include "runtime/timing.h"

namespace {

namespace fs = std::filesystem;

// Every clock reading advances the fake clock by the step.
int64_t g_now = 1000;
// At 0 the clock stands still unless a test moves g_now itself, which makes measured times exact.
int64_t g_step = 0;
int64_t FakeClock() {
    g_now += g_step;
    return g_now;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Puts the profiler on a fake clock and a captured console. Time passes only through g_step and
// what a test adds to g_now, so results do not depend on the machine.
class Profiler : public ::testing::Test {
protected:
    void SetUp() override {
        Timer_SetSource(FakeClock);
        g_now = 1000;
        g_step = 0;
        // The process id keeps test processes that run side by side apart. A leftover file is
        // removed because some tests check whether the report exists.
        file = fs::temp_directory_path() / ("zanther_profile_" + std::to_string(::getpid()) + ".txt");
        fs::remove(file);
        saved = g_DebugConsole;
        g_DebugConsole = &console;
    }
    void TearDown() override {
        // The global must stop pointing at the console member before the fixture is destroyed.
        g_DebugConsole = saved;
        profiler.Free();
        Timer_SetSource(nullptr);
        fs::remove(file);
    }
    // One frame: a root step holding the given sections, each taking `length` microseconds of
    // its own between the profiler's two readings.
    void Frame(std::initializer_list<int32_t> sections, int64_t length) {
        profiler.BeginFrame();
        profiler.BeginRoot();
        for (int32_t s : sections) {
            profiler.Push(PROFILE_KIND_SECTION, static_cast<uint32_t>(s));
            // Time added between Push and Pop belongs to the section, and the sections are
            // siblings under the root step.
            g_now += length;
            profiler.Pop();
        }
        profiler.EndRoot();
        profiler.EndFrame();
    }
    CProfiler profiler;
    fs::path file;
    testsupport::CaptureConsole console;
    tagIConsole* saved = nullptr;
};

TEST_F(Profiler, SameSectionUnderTwoParentsIsTwoNodesAndOneReportLine) {
    profiler.Init(file.c_str(), 0, false);
    profiler.BeginFrame();
    profiler.Push(PROFILE_KIND_SECTION, PROFILE_HANDLE_STEP);
    profiler.Push(PROFILE_KIND_SECTION, PROFILE_HANDLE_ALARM);
    g_now += 100;
    profiler.Pop();
    profiler.Pop();
    profiler.Push(PROFILE_KIND_SECTION, PROFILE_HANDLE_OTHER);
    profiler.Push(PROFILE_KIND_SECTION, PROFILE_HANDLE_ALARM);
    g_now += 300;
    profiler.Pop();
    profiler.Pop();
    profiler.EndFrame();
    // The top node, step, alarm under step, other, and alarm under other make five.
    EXPECT_EQ(profiler.Nodes().size(), 5u);
    profiler.Dump();
    const std::string report = ReadText(file);
    const size_t line = report.find("[HandleAlarm]");
    ASSERT_NE(line, std::string::npos) << report;
    EXPECT_EQ(report.find("[HandleAlarm]", line + 1), std::string::npos) << "merged into one line";
    char expected[128];
    // The two alarm nodes took 100 and 300 microseconds in one frame. That is 0.4 ms a frame, 0.2
    // ms for each of two calls, and 2 calls a frame.
    std::snprintf(expected, sizeof expected, "%-50s %-12.3f %-12.3f %.3f", "[HandleAlarm]", 0.4, 0.2, 2.0);
    EXPECT_NE(report.find(expected), std::string::npos) << report;
    EXPECT_NE(report.find("CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME"),
              std::string::npos)
        << report;
}

TEST_F(Profiler, MeasurementsLeaveOutTheProfilersOwnTime) {
    profiler.Init(file.c_str(), 0, false);
    g_step = 7;  // every clock reading costs 7 microseconds
    Frame({PROFILE_HANDLE_STEP}, 100);
    ASSERT_EQ(profiler.Nodes().size(), 3u);
    // Index 0 is the top node and 1 the root step, so the first section pushed is 2.
    const CProfiler::Node& step = profiler.Nodes()[2];
    // 100 of its own plus the one reading inside Pop that is not yet counted as overhead.
    EXPECT_EQ(step.total, 107u);
    EXPECT_EQ(step.count, 1u);
}

TEST_F(Profiler, PeriodZeroDumpsOnlyAtExit) {
    profiler.Init(file.c_str(), 0, false);
    for (int i = 0; i < 3; ++i) {
        // Each frame lasts two seconds, so any period counted in seconds would have run out by
        // now.
        Frame({PROFILE_HANDLE_STEP}, 2000000);
    }
    EXPECT_FALSE(fs::exists(file));
    profiler.DumpAtExit();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_NE(ReadText(file).find("Frame Count:                   3"), std::string::npos) << ReadText(file);
}

TEST_F(Profiler, PeriodInSecondsDumpsDuringTheRun) {
    profiler.Init(file.c_str(), 1, false);
    Frame({PROFILE_HANDLE_STEP}, 600000);  // sets the last dump time
    Frame({PROFILE_HANDLE_STEP}, 600000);
    EXPECT_FALSE(fs::exists(file)) << "under a second since the first frame";
    // The second frame ended 0.6 s after the first and this one ends 1.2 s after it, which passes
    // the one-second period.
    Frame({PROFILE_HANDLE_STEP}, 600000);
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(Profiler, BadInputIsHarmless) {
    profiler.Init(file.c_str(), 0, false);
    profiler.BeginFrame();
    // A Pop without a Push must leave the frame in a state that EndFrame can still close.
    profiler.Pop();  // nothing open
    profiler.EndFrame();
    CProfiler empty;
    empty.Init(file.c_str(), 0, false);
    // With no frames, an average is a division by zero. The report has to print 0.00 and never
    // "nan".
    empty.Dump();  // no frame measured
    const std::string report = ReadText(file);
    EXPECT_NE(report.find("Average frame time(ms):        0.00"), std::string::npos) << report;
    EXPECT_EQ(report.find("nan"), std::string::npos);

    CProfiler unopenable;
    unopenable.Init("/nonexistent-folder/x/report.txt", 0, false);
    console.Take();
    unopenable.Dump();
    // A path that cannot be opened is reported on the console when the report is written, and the
    // run goes on.
    EXPECT_NE(console.Text().find("...FAILED to open file\n"), std::string::npos) << console.Text();
}

TEST_F(Profiler, WriteToBufferTransfersAndResets) {
    profiler.Init(nullptr, 0, true);  // a version-2 game without a dump file: no samples
    profiler.SetEnabled(true);
    ProfilerByteSink inFrame;
    profiler.WriteToBuffer(inFrame);
    // Before the first frame the transfer is just the frame count of 0, with no totals or nodes
    // after it.
    EXPECT_EQ(inFrame.bytes, std::vector<uint8_t>(4, 0)) << "no frame measured yet";
    Frame({PROFILE_HANDLE_STEP}, 1000);
    ProfilerByteSink sink;
    profiler.WriteToBuffer(sink);
    // frames, three totals, node count, 3 nodes x 5 words, the no-samples flag.
    ASSERT_EQ(sink.bytes.size(), 4u * (1 + 3 + 1 + 15 + 1));
    int32_t frames;
    std::memcpy(&frames, sink.bytes.data(), 4);
    EXPECT_EQ(frames, 1);
    int32_t nodes;
    // The frame count and three totals fill 16 bytes, so the node count comes next.
    std::memcpy(&nodes, sink.bytes.data() + 16, 4);
    EXPECT_EQ(nodes, 3);
    uint32_t key;
    // The header takes 20 bytes and node 0 another 20, which puts node 1's first word, its key, at
    // byte 40.
    std::memcpy(&key, sink.bytes.data() + 20 + 20, 4);  // node 1: the root section
    EXPECT_EQ(key, static_cast<uint32_t>(PROFILE_DO_A_STEP + 6 * 100000));
    uint32_t samples;
    std::memcpy(&samples, sink.bytes.data() + sink.bytes.size() - 4, 4);
    EXPECT_EQ(samples, 0u);
    EXPECT_EQ(profiler.FrameCount(), 0);
    // Sending the data also clears it: only the top node is left, and the next transfer starts
    // from zero frames.
    EXPECT_EQ(profiler.Nodes().size(), 1u);
}

}  // namespace
