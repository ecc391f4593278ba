// The video built-ins and the player under them, on clips the tests encode themselves, the real
// GL device (Mesa offscreen) and a hand-stepped sound output. The player reads a test clock, so
// that pacing is exact: the test advances it, waits for the decode thread to catch up, ticks and
// draws as the frame loop would.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "clip_maker.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "platform/audio_output.h"
#include "platform/files.h"
#include "render/surface.h"
#include "render/surface_transfer.h"
#include "runtime/array.h"
#include "data/async_requests.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/named_mutex.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/values.h"
#include "video/builtins_video.h"
#include "video/ffmpeg_library.h"
#include "video/video_player.h"
#include "runtime/timing.h"
#include "audio/al_device.h"

namespace {

using videotest::ClipSpec;
using videotest::Yuv;

// ---- Test clock and sound output -------------------------------------------------------------

int64_t g_nowUs = 0;
int64_t TestClock() { return g_nowUs; }

struct HandOutput final : IAudioOutput {
    AudioOutputFormat Format() const override { return AudioOutputFormat{48000, 2, 512}; }
    void Start() override {}
    void Stop() override {}
};
IAudioOutputClient* g_soundClient = nullptr;
IAudioOutput* OpenHandOutput(IAudioOutputClient* client, const char**) {
    g_soundClient = client;
    return new HandOutput();
}
IAudioOutput* OpenNoOutput(IAudioOutputClient*, const char** error) {
    *error = "no device in this test";
    return nullptr;
}

// Largest absolute sample of `frames` frames pulled from the output.
float PullPeak(int32_t frames) {
    std::vector<float> block(static_cast<size_t>(frames) * 2);
    g_soundClient->FillOutput(block.data(), frames);
    float peak = 0;
    for (float s : block) peak = std::max(peak, std::fabs(s));
    return peak;
}

// ---- Clips ------------------------------------------------------------------------------------

const std::vector<Yuv> kColours = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {170, 166, 16}, {210, 16, 146}};

std::filesystem::path ClipFolder() {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() / ("zanther_video_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

// Three seconds at 30 fps, picture i in colour i % 5, with a tone.
const std::string& SmallClip() {
    static const std::string path = [] {
        const std::string p = (ClipFolder() / "small.mkv").string();
        ClipSpec spec;
        spec.colours = kColours;
        spec.sound = true;
        EXPECT_TRUE(videotest::MakeClip(p, spec));
        return p;
    }();
    return path;
}

// A second size, one second long, without sound.
const std::string& WideClip() {
    static const std::string path = [] {
        const std::string p = (ClipFolder() / "wide.mkv").string();
        ClipSpec spec;
        spec.width = 160;
        spec.height = 96;
        spec.frames = 30;
        spec.colours = {kColours[2]};
        EXPECT_TRUE(videotest::MakeClip(p, spec));
        return p;
    }();
    return path;
}

// Raw pictures 8200 wide, past the player's bound.
std::string OversizedClip() {
    const std::string p = (ClipFolder() / "oversized.nut").string();
    ClipSpec spec;
    spec.width = 8200;
    spec.height = 2;
    spec.frames = 2;
    spec.colours = {kColours[0]};
    spec.codec = AV_CODEC_ID_RAWVIDEO;
    spec.container = "nut";
    EXPECT_TRUE(videotest::MakeClip(p, spec));
    return p;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string p = (ClipFolder() / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Half a second of silence as 16-bit stereo PCM at 48 kHz in a WAV file: a clip of sound only.
std::string SoundOnlyClip() {
    const uint32_t dataBytes = 48000 * 2 * 2 / 2;
    std::string bytes;
    auto u32 = [&](uint32_t v) { for (int k = 0; k < 4; ++k) bytes += static_cast<char>(v >> (8 * k)); };
    auto u16 = [&](uint16_t v) { for (int k = 0; k < 2; ++k) bytes += static_cast<char>(v >> (8 * k)); };
    bytes += "RIFF";
    u32(36 + dataBytes);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(2);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(16);
    bytes += "data";
    u32(dataBytes);
    bytes.append(dataBytes, '\0');
    return WriteFile("sound.wav", bytes);
}

// ---- Built-ins ------------------------------------------------------------------------------

RValue Call(const char* name, std::vector<RValue> args = {}) { return testsupport::CallBuiltin(name, std::move(args)); }
double Num(const char* name, std::vector<double> args = {}) {
    std::vector<RValue> values;
    for (double a : args) values.emplace_back(a);
    return Call(name, std::move(values)).real;
}

struct Triple {
    double a = 0, b = 0, c = 0;
};
Triple Draw() {
    RValue r = Call("video_draw");
    EXPECT_EQ(r.kind & KIND_MASK, KIND_ARRAY);
    RefDynamicArrayOfRValue* array = r.arr;
    if (!array || array->length != 3) return Triple{-99, -99, -99};
    return Triple{array->At(0)->real, array->At(1)->real, array->At(2)->real};
}

// The "type" of every video event posted since the last call; the events are taken off the list.
std::vector<std::string> TakeVideoEvents() {
    std::vector<std::string> types;
    CNamedMutexLock hold(Async_HttpMutex());
    while (HTTP_REQ_CONTEXT* r = AsyncRequest_Head()) {
        int32_t map = -1;
        const int32_t subtype = r->process ? r->process(r, r->userData, &map) : 0;
        if (subtype == 70 && map >= 0 && DsMap_Get(map)) {
            RValue key = testsupport::Str("type");
            DsMapEntry* entry = DsMap_Get(map)->Find(key);
            types.emplace_back(entry ? entry->value.AsCStringOrEmpty() : "");
        }
        if (map >= 0 && DsMap_Get(map)) DsMap_Destroy(map);
        if (r->cleanup) r->cleanup(r);
        AsyncRequest_Remove(r);
    }
    return types;
}

class Video : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int32_t id;
        if (!Function_Find("video_open", &id)) VideoBuiltins_Register();
    }

    void SetUp() override {
        std::string error;
        if (!m_window.Open(&error)) GTEST_SKIP() << error;
        m_savedConsole = g_DebugConsole;
        g_DebugConsole = &m_console;
        g_nowUs = 1'000'000;
        Timer_SetSource(TestClock);
        alcSetOutputOpener(OpenHandOutput);
        g_soundClient = nullptr;
    }
    void TearDown() override {
        Video_Shutdown();
        VideoBuiltins_Reset();
        TakeVideoEvents();
        Timer_SetSource(nullptr);
        alcSetOutputOpener(nullptr);
        if (m_savedConsole) g_DebugConsole = m_savedConsole;
        m_window.Close();
    }

    // One frame of the loop at `fps`: the clock moves on, the decoder catches up, the player ticks.
    void Frame(int fps = 60) {
        g_nowUs += 1'000'000 / fps;
        Video_WaitForDecoder(2000);
        Video_Tick();
    }
    // Ticks until the player reports it has started (at most a second of frames).
    void Start(const std::string& path) {
        Call("video_open", {testsupport::Str(path.c_str())});
        ASSERT_EQ(Num("video_get_status"), 1.0);
        for (int i = 0; i < 60 && Num("video_get_status") == 1.0; ++i) {
            Video_WaitForDecoder(2000);
            Video_Tick();
        }
        ASSERT_EQ(Num("video_get_status"), 2.0);
    }
    // Which test colour the video surface's centre shows (-1: none within tolerance).
    int ShownColour(int32_t surface, int tolerance = 8) {
        const int32_t w = GR_Surface_GetWidth(surface), h = GR_Surface_GetHeight(surface);
        uint8_t* pixels = GR_Surface_ReadPixels(surface);
        if (!pixels) return -2;
        const uint8_t* p = pixels + (static_cast<size_t>(h / 2) * w + w / 2) * 4;
        int found = -1;
        for (size_t i = 0; i < kColours.size(); ++i) {
            int rgb[3];
            videotest::ExpectedRgb(kColours[i], rgb);
            if (std::abs(p[0] - rgb[0]) <= tolerance && std::abs(p[1] - rgb[1]) <= tolerance &&
                std::abs(p[2] - rgb[2]) <= tolerance && p[3] == 255)
                found = static_cast<int>(i);
        }
        if (found < 0) ADD_FAILURE() << "pixel " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << "," << int(p[3]);
        std::free(pixels);
        return found;
    }
    // Ticks (at most `frames`) until the player is shut down.
    void RunToShutDown(int frames = 400) {
        for (int i = 0; i < frames && Video_GetState() != 9; ++i) Frame();
    }

    testsupport::GpuWindow m_window;
    testsupport::CaptureConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};

TEST_F(Video, WithoutPlayerEveryBuiltinGivesItsIdleAnswer) {
    int32_t highest = 0, capacity = 0;
    const int32_t buffers = Buffer_Count(&highest, &capacity);
    const Triple t = Draw();
    EXPECT_EQ(t.a, -1);
    EXPECT_EQ(t.b, -1);
    EXPECT_EQ(t.c, -1);
    EXPECT_EQ(Buffer_Count(&highest, &capacity), buffers);
    Call("video_seek_to", {RValue(500.0)});
    Call("video_pause");
    Call("video_resume");
    Call("video_close");
    Call("video_set_volume", {RValue(0.25)});
    Call("video_enable_loop", {RValue(1.0)});
    Video_Tick();
    for (const char* name : {"video_get_status", "video_get_duration", "video_get_position", "video_get_format",
                             "video_is_looping"})
        EXPECT_EQ(Num(name), 0.0) << name;
    EXPECT_EQ(Num("video_get_volume"), 1.0);
    EXPECT_EQ(m_console.Text(), "");
    EXPECT_TRUE(TakeVideoEvents().empty());
}

TEST_F(Video, PlaysAClipThroughDrawAtTwiceItsRateToTheEnd) {
    Start(SmallClip());
    EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_start"});
    EXPECT_NEAR(Num("video_get_duration"), 3000.0, 34.0);

    // The first draw makes the 1 x 1 surface and buffer and replaces them at the clip's size.
    m_console.Take();
    const Triple first = Draw();
    const std::string log = m_console.Take();
    const int32_t surface = static_cast<int32_t>(first.b);
    EXPECT_EQ(first.a, 0);
    EXPECT_EQ(first.c, -1);
    ASSERT_TRUE(GR_Surface_Exists(surface));
    EXPECT_EQ(GR_Surface_GetWidth(surface), 64);
    EXPECT_EQ(GR_Surface_GetHeight(surface), 48);
    char expected[256];
    std::snprintf(expected, sizeof expected, "Surface Created!!! %d; W: 64 H: 48\n", surface);
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    for (const char* line : {"Surface Free", "Buffer delete", "size: 12288\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
    EXPECT_EQ(log.rfind("Surface Created!!! ", 0), 0u) << log;
    EXPECT_EQ(ShownColour(surface), 0);

    // 60 draws a second, half a draw after the pictures' times (which the container rounds to
    // milliseconds): each picture shows twice, in order; the position follows the clock.
    g_nowUs += 8000;
    std::vector<int> shown;
    for (int i = 0; i < 40; ++i) {
        Frame();
        const Triple t = Draw();
        ASSERT_EQ(t.b, surface);
        shown.push_back(ShownColour(surface));
    }
    // Draw k (1-based) shows picture floor(k / 2).
    for (int k = 1; k <= 40; ++k) EXPECT_EQ(shown[static_cast<size_t>(k - 1)], (k / 2) % 5) << "draw " << k;
    EXPECT_NEAR(Num("video_get_position"), 8 + 40 * 1000.0 / 60, 50.0);

    RunToShutDown();
    EXPECT_EQ(Num("video_get_status"), 0.0);
    EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_end"});
    const Triple after = Draw();
    EXPECT_EQ(after.a, -1);
    EXPECT_EQ(after.b, -1);
    EXPECT_FALSE(GR_Surface_Exists(surface));
    // The next video opens.
    Start(WideClip());
    EXPECT_EQ(Draw().a, 0);
}

TEST_F(Video, LosslessPicturesShowTheLimitedRangeColoursWithinTwo) {
    const std::string p = (ClipFolder() / "raw.nut").string();
    ClipSpec spec;
    spec.frames = static_cast<int>(kColours.size());
    spec.colours = kColours;
    spec.codec = AV_CODEC_ID_RAWVIDEO;
    spec.container = "nut";
    ASSERT_TRUE(videotest::MakeClip(p, spec));
    Start(p);
    g_nowUs += 8000;
    for (size_t i = 0; i < kColours.size(); ++i) {
        const Triple t = Draw();
        EXPECT_EQ(ShownColour(static_cast<int32_t>(t.b), 2), static_cast<int>(i));
        Frame(30);
    }
}

TEST_F(Video, SecondOpenWhilePlayingIsRefusedAndTheFirstGoesOn) {
    Start(SmallClip());
    m_console.Take();
    Call("video_open", {testsupport::Str(WideClip().c_str())});
    EXPECT_EQ(m_console.Take(), "Please close video player before attempting to play a new one\n");
    Frame();
    EXPECT_EQ(Num("video_get_status"), 2.0);
    EXPECT_EQ(Video_GetWidth(), 64);
}

TEST_F(Video, PauseHoldsThePositionResumeAndSeekMoveOn) {
    Start(SmallClip());
    for (int i = 0; i < 15; ++i) Frame();
    Call("video_pause");
    Frame();
    EXPECT_EQ(Num("video_get_status"), 3.0);
    const double held = Num("video_get_position");
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(Num("video_get_position"), held);
    TakeVideoEvents();
    Call("video_resume");
    Frame();
    EXPECT_EQ(Num("video_get_status"), 2.0);
    EXPECT_NEAR(Num("video_get_position"), held + 1000.0 / 60, 1.0);
    EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_start"});

    // One second in is picture 30, colour 0; 1100 ms is picture 33, colour 3.
    for (const auto& [ms, colour] : {std::pair{1000.0, 0}, std::pair{1100.0, 3}, std::pair{200.0, 1}}) {
        Call("video_seek_to", {RValue(ms)});
        for (int i = 0; i < 30 && Num("video_get_status") != 2.0; ++i) {
            Video_WaitForDecoder(2000);
            Video_Tick();
        }
        const Triple t = Draw();
        EXPECT_EQ(ShownColour(static_cast<int32_t>(t.b)), colour) << ms;
        EXPECT_NEAR(Num("video_get_position"), ms, 1.0);
        EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_start"}) << ms;
    }
    // Seeks outside the clip are clamped to it.
    Call("video_seek_to", {RValue(-500.0)});
    EXPECT_EQ(Num("video_get_position"), 0.0);
    Call("video_seek_to", {RValue(1e9)});
    EXPECT_EQ(Num("video_get_position"), Num("video_get_duration"));
    Call("video_seek_to", {RValue(std::nan(""))});  // a target that is no number is the start
    EXPECT_EQ(Num("video_get_position"), 0.0);
    RunToShutDown();
    EXPECT_EQ(Video_GetState(), 9);
}

TEST_F(Video, AnInputThatCannotSeekRefusesSeeksAndEndsInsteadOfLooping) {
    const std::string fifo = (ClipFolder() / "stream.mkv").string();
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes = ReadFile(WideClip());
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << bytes; });
    Start(fifo);
    m_console.Take();
    Call("video_seek_to", {RValue(500.0)});
    EXPECT_EQ(m_console.Take(), "Error seeking video (No capability)\n");
    EXPECT_EQ(Num("video_get_status"), 2.0);
    Call("video_enable_loop", {RValue(1.0)});
    RunToShutDown();
    writer.join();
    const std::vector<std::string> events = TakeVideoEvents();
    EXPECT_EQ(events, (std::vector<std::string>{"video_start", "video_end"}));
    ::unlink(fifo.c_str());
}

TEST_F(Video, LoopingRestartsAtZeroWithoutAnEnd) {
    Start(WideClip());
    // The switch is a truth: a half is off, just above it on.
    for (const auto& [value, looping] : {std::pair{0.5, 0.0}, std::pair{0.51, 1.0}, std::pair{0.0, 0.0}}) {
        Call("video_enable_loop", {RValue(value)});
        EXPECT_EQ(Num("video_is_looping"), looping) << value;
    }
    Call("video_enable_loop", {RValue(1.0)});
    EXPECT_EQ(Num("video_is_looping"), 1.0);
    TakeVideoEvents();
    double last = 0;
    bool wrapped = false;
    for (int i = 0; i < 100; ++i) {
        Frame();
        const double position = Num("video_get_position");
        if (position < last) wrapped = true;
        last = position;
        EXPECT_NE(Video_GetState(), 6);
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(Num("video_get_status"), 2.0);
    const std::vector<std::string> events = TakeVideoEvents();
    EXPECT_FALSE(events.empty());
    for (const std::string& e : events) EXPECT_EQ(e, "video_start");

    // Closing ends it: the end event comes once, then draws give everything back.
    Call("video_close");
    RunToShutDown(10);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_end"});
}

// A clip of sound only after one with pictures: until a picture stream says otherwise the size
// is 1280 x 720, and nothing of the earlier clip's pictures is drawn.
TEST_F(Video, ASoundOnlyClipAfterAPictureClipShowsNoneOfItsPictures) {
    Start(WideClip());
    ASSERT_EQ(Draw().a, 0);
    Call("video_close");
    RunToShutDown(10);
    ASSERT_EQ(Video_GetState(), 9);
    Call("video_open", {testsupport::Str(SoundOnlyClip().c_str())});
    ASSERT_NE(Video_GetState(), 0) << m_console.Text();
    EXPECT_EQ(Video_GetWidth(), 1280);
    EXPECT_EQ(Video_GetHeight(), 720);
    for (int i = 0; i < 5; ++i) {
        Frame();
        const Triple t = Draw();
        EXPECT_EQ(t.a, -1) << i;
        EXPECT_EQ(t.b, -1) << i;
    }
}

// The number of this process's threads named "Video decode", once it is `wanted`: a thread that
// has been joined can stay listed for a moment while the system tears it down, so the list is read
// until the count matches (for five seconds at most; the count then is returned as it is).
size_t DecodeThreadsOnce(size_t wanted) {
    size_t count = 0;
    for (int i = 0; i < 5000; ++i) {
        count = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            if (name == "Video decode") ++count;
        }
        if (count == wanted) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return count;
}

// The tick that takes a close stops the decoding at once (its thread ends), a tick before the
// player lets go of the clip.
TEST_F(Video, TheTickThatTakesACloseEndsTheDecoding) {
    Start(SmallClip());
    ASSERT_EQ(DecodeThreadsOnce(1), 1u);
    Call("video_close");
    Video_Tick();
    EXPECT_EQ(Video_GetState(), 7);
    EXPECT_EQ(DecodeThreadsOnce(0), 0u);
    RunToShutDown(5);
    EXPECT_EQ(Video_GetState(), 9);
}

// A failure the decode thread reports as it is being stopped (its read cut short by the close)
// is logged and changes nothing: the next tick shuts the player down and posts the one end.
TEST_F(Video, AFailureReportedWhileClosingIsLoggedAndTheCloseGoesOn) {
    Start(SmallClip());
    Call("video_close");
    Video_Tick();
    ASSERT_EQ(Video_GetState(), 7);
    TakeVideoEvents();
    m_console.Take();
    Video_ReportDecodeFailureForTest("Error reading video: Immediate exit requested");
    Video_Tick();
    EXPECT_EQ(Video_GetState(), 9);
    EXPECT_EQ(m_console.Take(), "Error reading video: Immediate exit requested\n");
    EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_end"});
}

TEST_F(Video, CloseFreesTheDrawSurfaceAndBuffer) {
    // A bare name is looked up in the program folder first.
    const std::string saved = Files_ProgramFolder();
    Files_SetProgramFolder((ClipFolder().string() + "/").c_str());
    Start(std::filesystem::path(WideClip()).filename().string());
    Files_SetProgramFolder(saved.c_str());
    EXPECT_EQ(Video_GetWidth(), 160);
    const Triple t = Draw();
    ASSERT_GE(t.b, 0);
    EXPECT_EQ(VideoBuiltins_HeldBytesForTest(), 160u * 96 * 4);
    int32_t highest = 0, capacity = 0;
    const int32_t buffers = Buffer_Count(&highest, &capacity);
    Call("video_close");
    EXPECT_EQ(Num("video_get_status"), 0.0);
    Frame();
    Frame();
    EXPECT_EQ(Video_GetState(), 9);
    const Triple after = Draw();
    EXPECT_EQ(after.a, -1);
    EXPECT_FALSE(GR_Surface_Exists(static_cast<int32_t>(t.b)));
    EXPECT_EQ(Buffer_Count(&highest, &capacity), buffers - 1);
    EXPECT_EQ(VideoBuiltins_HeldBytesForTest(), 0u);
}

TEST_F(Video, ABufferTheScriptMadeInTheVideosSlotIsLeftAlone) {
    Start(WideClip());
    Draw();
    // The video's buffer is the newest one; the script deletes that index and makes its own.
    int32_t highest = -1, capacity = 0;
    Buffer_Count(&highest, &capacity);
    Buffer_Free(highest);
    const int32_t mine = Buffer_Create(160 * 96 * 4, eBuffer_Fixed, 1);
    ASSERT_EQ(mine, highest);
    IBuffer* buffer = Buffer_Get(mine);
    std::fill_n(buffer->m_pData, buffer->m_size, uint8_t{7});
    Frame();
    const Triple t = Draw();
    EXPECT_EQ(t.a, 0);
    EXPECT_EQ(ShownColour(static_cast<int32_t>(t.b)), 2);
    EXPECT_EQ(buffer->m_pData[0], 7);
    Call("video_close");
    RunToShutDown(5);
    Draw();
    EXPECT_EQ(Buffer_Get(mine), buffer);
    Buffer_Free(mine);
}

TEST_F(Video, BadFilesFailTheOpenWithTheirLines) {
    const std::string clip = ReadFile(SmallClip());
    const struct {
        const char* label;
        std::string path;
        const char* reason;  // the line before "Video player being freed"
    } cases[] = {
        {"missing", (ClipFolder() / "none.mkv").string(), "Error opening video "},
        {"text", WriteFile("notes.mkv", "These are not the pictures you are looking for.\n"), "Error opening video "},
        {"header only", WriteFile("header.mkv", clip.substr(0, 40)), "Error "},
        {"wider than 8192", OversizedClip(), "picture size 8200 x 2 is outside 1-8192\n"},
    };
    for (const auto& c : cases) {
        m_console.Take();
        Call("video_open", {testsupport::Str(c.path.c_str())});
        const std::string log = m_console.Take();
        EXPECT_NE(log.find("Video player being freed\n"), std::string::npos) << c.label << ": " << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.label << ": " << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << c.label << ": " << log;
        EXPECT_EQ(Num("video_get_status"), 0.0) << c.label;
        EXPECT_EQ(Video_GetState(), 0) << c.label;
        EXPECT_EQ(Draw().a, -1) << c.label;
    }
    // After a failed open a good one plays.
    Start(WideClip());
}

TEST_F(Video, WithoutFfmpegEveryOpenFailsWithALineNamingTheLibraryAndTheGameGoesOn) {
    // The runner opens FFmpeg at the first video_open; here libavformat is looked for where it is not.
    struct MissingFormatLibrary {
        MissingFormatLibrary() { Ffmpeg_SetFormatLibraryPathForTest("/nonexistent/libavformat.so.59"); }
        ~MissingFormatLibrary() { Ffmpeg_SetFormatLibraryPathForTest(nullptr); }
    };
    {
        MissingFormatLibrary missing;
        const std::string expected = "Error opening video " + SmallClip() +
                                     ": cannot load FFmpeg: /nonexistent/libavformat.so.59: cannot open shared object "
                                     "file: No such file or directory\nVideo player being freed\n";
        for (int attempt = 0; attempt < 2; ++attempt) {
            m_console.Take();
            Call("video_open", {testsupport::Str(SmallClip().c_str())});
            EXPECT_EQ(m_console.Take(), expected) << "attempt " << attempt;
            EXPECT_EQ(Num("video_get_status"), 0.0);
            EXPECT_EQ(Video_GetState(), 0);
            EXPECT_EQ(Draw().a, -1);
        }
        EXPECT_TRUE(TakeVideoEvents().empty());
    }
    // With the library back, the same clip plays.
    Start(SmallClip());
}

TEST_F(Video, DamagedClipsEndPlaybackAndCloseWithoutCrashing) {
    const std::string clip = ReadFile(SmallClip());
    std::string garbled = clip;
    for (size_t i = clip.size() / 3; i < clip.size() / 3 + 4000 && i < garbled.size(); ++i)
        garbled[i] = static_cast<char>(i * 131);
    for (const std::string& path :
         {WriteFile("truncated.mkv", clip.substr(0, clip.size() / 2)), WriteFile("garbled.mkv", garbled)}) {
        Call("video_open", {testsupport::Str(path.c_str())});
        const bool opened = Video_GetState() != 0;
        for (int i = 0; i < 600 && Video_GetState() != 9 && Video_GetState() != 0; ++i) {
            Frame(15);
            Draw();
        }
        EXPECT_TRUE(Video_GetState() == 9 || Video_GetState() == 0) << path;
        EXPECT_EQ(Num("video_get_status"), 0.0);
        const std::vector<std::string> events = TakeVideoEvents();
        EXPECT_EQ(std::count(events.begin(), events.end(), "video_end"), opened ? 1 : 0) << path;
    }
}

// A picture cut short by the end of the file cannot be decoded: the log says so and the clip ends.
TEST_F(Video, APictureCutShortEndsTheClipWithTheDecodersReason) {
    const std::string raw = (ClipFolder() / "cut.nut").string();
    ClipSpec spec;
    spec.frames = 3;
    spec.colours = kColours;
    spec.codec = AV_CODEC_ID_RAWVIDEO;
    spec.container = "nut";
    ASSERT_TRUE(videotest::MakeClip(raw, spec));
    const std::string bytes = ReadFile(raw);
    const std::string cut = WriteFile("cut_short.nut", bytes.substr(0, bytes.size() - 64 * 48));
    m_console.Take();
    Call("video_open", {testsupport::Str(cut.c_str())});
    ASSERT_NE(Video_GetState(), 0) << m_console.Take();
    for (int i = 0; i < 60 && Video_GetState() != 9; ++i) Frame(30);
    const std::string log = m_console.Take();
    EXPECT_EQ(log, "Error decoding video: Invalid argument\n");
    EXPECT_EQ(Video_GetState(), 9);
}

// Bytes the process's heap has handed out and not had back.
size_t HeapInUse() { return mallinfo2().uordblks; }

// A player with sound gives back what it holds for the sound (its converter among it) when it
// goes: a clip played and the player let go, again and again, holds no more memory after the
// first time (a converter alone is tens of kilobytes; what else moves stays far below that).
TEST_F(Video, APlayerThatGoesGivesBackWhatItHeldForTheSound) {
    auto playOnce = [&] {
        Start(SmallClip());
        Call("video_close");
        RunToShutDown(10);
        Video_Shutdown();
        TakeVideoEvents();
        m_console.Take();
    };
    playOnce();
    const size_t after1 = HeapInUse();
    for (int i = 0; i < 3; ++i) playOnce();
    const size_t after4 = HeapInUse();
    EXPECT_LT(static_cast<int64_t>(after4) - static_cast<int64_t>(after1), 64 * 1024);
}

TEST_F(Video, VolumeScalesTheSoundTheOutputReceives) {
    Start(SmallClip());
    ASSERT_NE(g_soundClient, nullptr);
    // The output takes a frame's worth of sound (800 frames at 48 kHz) per frame at 60 a second.
    auto peakOver = [&](int frames) {
        float peak = 0;
        for (int i = 0; i < frames; ++i) {
            Frame();
            peak = std::max(peak, PullPeak(800));
        }
        return peak;
    };
    EXPECT_NEAR(peakOver(6), 0.5f, 0.02f);
    Call("video_set_volume", {RValue(0.5)});
    EXPECT_EQ(Num("video_get_volume"), 0.5);
    EXPECT_NEAR(peakOver(6), 0.25f, 0.01f);
    Call("video_set_volume", {RValue(0.5)});
    EXPECT_EQ(Num("video_get_volume"), 0.5);
    // Paused, the output gets silence.
    Call("video_pause");
    EXPECT_EQ(peakOver(3), 0.0f);
}

TEST_F(Video, WithoutASoundDeviceTheClipPlaysSilently) {
    alcSetOutputOpener(OpenNoOutput);
    m_console.Take();
    Start(SmallClip());
    const std::string log = m_console.Take();
    EXPECT_NE(log.find("playing without sound"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_NEAR(Num("video_get_position"), 500.0, 1.0);
    EXPECT_EQ(Num("video_get_volume"), 1.0);
}

}  // namespace
