// The start-up splash: letterboxing, the image drawn where the letterbox puts it with black bars,
// its file and texture made once and released at the end, and no frames without a usable image.
#include "host/splash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/temp_folders.h"
#include "host/command_line.h"
#include "host/header_chunk.h"
#include "host/main_window.h"
#include "platform/gl/gpu_device.h"
#include "render/display.h"
#include "render/png_writer.h"
#include "render/targets.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "support/capture_console.h"
#include "support/graphics_driver.h"

namespace {

TEST(SplashLetterbox, KeepsTheAspectAndCentres) {
    struct Case {
        int32_t windowW, windowH, imageW, imageH;
        SplashRect expected;
    } const cases[] = {
        {1280, 720, 1024, 512, {0, 40, 1280, 640}},   // wider image: bars above and below
        {1280, 720, 512, 512, {280, 0, 720, 720}},    // narrower image: bars left and right
        {640, 480, 1280, 480, {0, 120, 640, 240}},
        {1280, 720, 1920, 1080, {0, 0, 1280, 720}},   // same aspect: the whole window
        {100, 100, 3, 1, {0, 100.0f / 3, 100, 100.0f / 3}},
        {1280, 720, 0, 512, {0, 0, 1280, 720}},       // no image size: the whole window
        {0, 720, 1024, 512, {0, 0, 0, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowW << "x" << c.windowH << " " << c.imageW << "x" << c.imageH);
        const SplashRect r = Splash_Letterbox(c.windowW, c.windowH, c.imageW, c.imageH);
        EXPECT_FLOAT_EQ(r.x, c.expected.x);
        EXPECT_FLOAT_EQ(r.y, c.expected.y);
        EXPECT_FLOAT_EQ(r.width, c.expected.width);
        EXPECT_FLOAT_EQ(r.height, c.expected.height);
    }
}

using Pixel = std::array<uint8_t, 4>;
constexpr Pixel kBlack = {0, 0, 0, 255};
constexpr Pixel kRed = {255, 0, 0, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};
constexpr Pixel kBlue = {0, 0, 255, 255};
constexpr Pixel kWhite = {255, 255, 255, 255};

// An image of four flat quadrants: red top-left, green top-right, blue bottom-left, white
// bottom-right, so a flip on either axis shows.
std::vector<uint8_t> QuadrantPng(uint32_t width, uint32_t height, Pixel topLeft = kRed) {
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const Pixel& p = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : topLeft);
            rgba.insert(rgba.end(), p.begin(), p.end());
        }
    return testpng::WriteRgba(width, height, rgba);
}

std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class SplashTest : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kHeight = 200;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        savedConsole = g_DebugConsole;
        g_DebugConsole = &debug;
        savedHeader = g_GameHeader;
        g_GameHeader = GameHeader{};  // no game loaded: no names, only the window size
        g_GameHeader.windowWidth = kWidth;
        g_GameHeader.windowHeight = kHeight;
        Splash_SetPause(0);
        std::string error;
        if (!testsupport::OpenMainWindow(&error))
            GTEST_SKIP() << "the off-screen video driver gives no OpenGL 3.3 core context here: " << error;
        device = MainWindow_Device();
    }
    void TearDown() override {
        ShowSplash(-1);
        Window_Destroy();
        Splash_SetPause(500000);
        g_Headless = false;
        g_RunnerSwitches.noSplash = false;
        g_GameHeader = savedHeader;
        g_DebugConsole = savedConsole;
    }

    void WriteSplash(const std::vector<uint8_t>& bytes) { folders.WriteProgram("splash.png", AsText(bytes)); }

    // A frame of the renderer cleared to black with splash frame `frame`, blitted onto the window,
    // whose back buffer is read (top row first).
    void DrawFrame(int32_t frame) {
        ASSERT_TRUE(Start_Frame());
        Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
        ShowSplash(frame);
        ASSERT_TRUE(End_Frame(false));
        Display_BlitScreenTexture();
        int32_t w = 0, h = 0;
        pixels = device->ReadBackBuffer(&w, &h);
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
    }
    Pixel At(int32_t x, int32_t y) const {
        const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
    bool AllBlack() const {
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (pixels[i] || pixels[i + 1] || pixels[i + 2]) return false;
        return true;
    }

    TempFolders folders;
    testsupport::CaptureConsole debug;
    tagIConsole* savedConsole = nullptr;
    GameHeader savedHeader;
    GpuDevice* device = nullptr;
    std::vector<uint8_t> pixels;
};

TEST_F(SplashTest, ImageFillsTheLetterboxWithBlackBars) {
    struct Case {
        const char* what;
        uint32_t imageW, imageH;
        int32_t left, top, right, bottom;  // the drawn rectangle in the 320 x 200 window
    } const cases[] = {
        {"wider image", 32, 8, 0, 60, 320, 140},
        {"narrower image", 8, 16, 110, 0, 210, 200},
        {"same aspect", 16, 10, 0, 0, 320, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSplash(QuadrantPng(c.imageW, c.imageH));
        ASSERT_NO_FATAL_FAILURE(DrawFrame(0));
        const int32_t midX = (c.left + c.right) / 2, midY = (c.top + c.bottom) / 2;
        const int32_t quarterW = (c.right - c.left) / 4, quarterH = (c.bottom - c.top) / 4;
        EXPECT_EQ(At(midX - quarterW, midY - quarterH), kRed);
        EXPECT_EQ(At(midX + quarterW, midY - quarterH), kGreen);
        EXPECT_EQ(At(midX - quarterW, midY + quarterH), kBlue);
        EXPECT_EQ(At(midX + quarterW, midY + quarterH), kWhite);
        // Just inside each edge the image, just outside it a black bar.
        EXPECT_EQ(At(c.left + 1, c.top + 1), kRed);
        EXPECT_EQ(At(c.right - 2, c.bottom - 2), kWhite);
        if (c.top > 0) {
            EXPECT_EQ(At(midX, c.top - 2), kBlack);
            EXPECT_EQ(At(midX, c.bottom + 1), kBlack);
            EXPECT_EQ(At(midX, 0), kBlack);
            EXPECT_EQ(At(midX, kHeight - 1), kBlack);
        }
        if (c.left > 0) {
            EXPECT_EQ(At(c.left - 2, midY), kBlack);
            EXPECT_EQ(At(c.right + 1, midY), kBlack);
            EXPECT_EQ(At(0, midY), kBlack);
            EXPECT_EQ(At(kWidth - 1, midY), kBlack);
        }
        ShowSplash(-1);
    }
}

TEST_F(SplashTest, ImageIsReadOnceAndReleasedAtTheEnd) {
    WriteSplash(QuadrantPng(16, 10, kRed));
    const int32_t before = Splash_FramesShown();
    ASSERT_NO_FATAL_FAILURE(DrawFrame(0));
    EXPECT_EQ(At(40, 25), kRed);
    // A changed file is not read again while the splash shows ...
    WriteSplash(QuadrantPng(16, 10, kBlue));
    ASSERT_NO_FATAL_FAILURE(DrawFrame(1));
    EXPECT_EQ(At(40, 25), kRed);
    EXPECT_EQ(Splash_FramesShown(), before + 2);
    // ... but is after the splash was released.
    ShowSplash(-1);
    ASSERT_NO_FATAL_FAILURE(DrawFrame(0));
    EXPECT_EQ(At(40, 25), kBlue);
}

TEST_F(SplashTest, StartupShowsFiveFramesThenReleases) {
    WriteSplash(QuadrantPng(16, 10, kRed));
    const int32_t before = Splash_FramesShown();
    debug.Take();  // what making the window logged (the pad table's size)
    EXPECT_TRUE(Splash_ShowStartup());
    EXPECT_EQ(Splash_FramesShown(), before + 5);
    EXPECT_EQ(debug.Text().find("splash.png"), std::string::npos) << debug.Text();
    // Released: the next frame reads the file anew.
    WriteSplash(QuadrantPng(16, 10, kGreen));
    ASSERT_NO_FATAL_FAILURE(DrawFrame(0));
    EXPECT_EQ(At(40, 25), kGreen);
}

void ExpectReport(const std::string& log, bool reported) {
    if (!reported) {
        EXPECT_EQ(log, "");
        return;
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.rfind("splash.png cannot be shown: ", 0), 0u) << log;
}

TEST_F(SplashTest, NoFramesWithoutAUsableSplashOrWhenSwitchedOff) {
    std::vector<uint8_t> truncated = QuadrantPng(16, 10);
    truncated.resize(truncated.size() / 2);
    struct Case {
        const char* what;
        std::string file;  // empty: no splash.png
        bool headless, noSplash;
        bool reported;  // one line on the debug console
    } const cases[] = {
        {"missing file", "", false, false, false},
        {"not a PNG", "this is not an image", false, false, true},
        {"truncated PNG", AsText(truncated), false, false, true},
        {"headless", AsText(QuadrantPng(16, 10)), true, false, false},
        {"no-splash switch", AsText(QuadrantPng(16, 10)), false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folders.Program() + "splash.png");
        if (!c.file.empty()) folders.WriteProgram("splash.png", c.file);
        g_Headless = c.headless;
        g_RunnerSwitches.noSplash = c.noSplash;
        debug.Take();
        const int32_t before = Splash_FramesShown();
        EXPECT_FALSE(Splash_ShowStartup());
        ExpectReport(debug.Take(), c.reported);
        // Drawing frames by hand shows nothing either, and a bad file is reported once per splash.
        g_Headless = false;
        g_RunnerSwitches.noSplash = false;
        if (!c.headless && !c.noSplash) {
            for (int32_t frame = 0; frame < 3; ++frame) {
                ASSERT_NO_FATAL_FAILURE(DrawFrame(frame));
                EXPECT_TRUE(AllBlack());
            }
            ShowSplash(-1);
            ExpectReport(debug.Take(), c.reported);
        }
        EXPECT_EQ(Splash_FramesShown(), before);
    }
    // Without a graphics device there is nothing to show on.
    folders.WriteProgram("splash.png", AsText(QuadrantPng(16, 10)));
    Window_Destroy();
    const int32_t before = Splash_FramesShown();
    EXPECT_FALSE(Splash_ShowStartup());
    ShowSplash(0);
    EXPECT_EQ(Splash_FramesShown(), before);
}

}  // namespace
