// The main window of a windowed run: the OpenGL device on the off-screen driver, frames cleared
// to the room's background colour and presented, and a close request ending the game.
#include "host/main_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/frame_loop.h"
#include "host/gamedata_loader.h"
#include "host/header_chunk.h"
#include "host/options.h"
#include "platform/gl/gpu_device.h"
#include "platform/window.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "support/capture_console.h"
#include "support/graphics_driver.h"
#include "tools/gamedata/gamedata_writer.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/timeline.h"

namespace {

// Two rooms: the first shows an orange-ish background (0xBBGGRR), the second hides its colour.
constexpr uint32_t kRoomColour = 0x2060E0;  // red E0, green 60, blue 20

std::vector<uint8_t> WindowGame() {
    gamedata::GameDataWriter w;
    w.header.windowWidth = 320;
    w.header.windowHeight = 200;
    w.AddRoom({.name = "rm_lit", .width = 320, .height = 200, .colour = kRoomColour, .showColour = true});
    w.AddRoom({.name = "rm_dark", .width = 320, .height = 200, .colour = kRoomColour, .showColour = false});
    std::string error;
    std::optional<gamedata::GameDataImage> image = w.Build(&error);
    EXPECT_TRUE(image) << error;
    return image ? image->bytes : std::vector<uint8_t>{};
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);  // no desktop in tests
        saved[0] = g_DebugConsole;
        saved[1] = g_ReleaseConsole;
        saved[2] = g_StartupConsole;
        g_DebugConsole = &debug;
        g_ReleaseConsole = &release;
        g_StartupConsole = &startup;
        g_PendingRoom = ROOM_CODE_NONE;
        FrameLoop_Hooks() = FrameLoopHooks{};
        g_FrameLoop = FrameLoopState{};

        GameData_SetImage(WindowGame());
        ASSERT_TRUE(LoadGameData()) << debug.Text();
        World_Install();
        std::string error;
        if (!testsupport::OpenMainWindow(&error))
            GTEST_SKIP() << "the off-screen video driver gives no OpenGL 3.3 core context here: " << error;
    }
    void TearDown() override {
        Window_Destroy();
        if (g_FrameLoop.running || g_CurrentRoom) Run_EndGame();
        Room_FreeAll();
        Room_FreeCarryList();
        World_Uninstall();
        Object_FreeAll();
        TimeLine_FreeAll();
        Script_Free();
        Code_ClearTable();
        DebugInfo_Free();
        GameData_SetImage({});
        FrameLoop_Hooks() = FrameLoopHooks{};
        g_FrameLoop = FrameLoopState{};
        g_PendingRoom = ROOM_CODE_NONE;
        g_DebugConsole = saved[0];
        g_ReleaseConsole = saved[1];
        g_StartupConsole = saved[2];
    }

    // Runs a frame and returns the pixel at (x, y) of what it presented.
    std::vector<uint8_t> FramePixel(int32_t x, int32_t y) {
        MainWindow_CaptureNextFrame();
        EXPECT_EQ(Run_Frames(1), 1);
        int32_t width = 0, height = 0;
        const std::vector<uint8_t>& pixels = MainWindow_CapturedFrame(&width, &height);
        if (x >= width || y >= height || pixels.empty()) return {};
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }

    testsupport::CaptureConsole debug, release, startup;
    tagIConsole* saved[3] = {};
};

TEST_F(MainWindowTest, WindowAndContextFollowTheHeader) {
    PlatformWindow* window = MainWindow_Get();
    GpuDevice* device = MainWindow_Device();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(device, nullptr);
    int32_t width = 0, height = 0;
    window->GetClientSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_TRUE(device->MajorVersion() > 3 || (device->MajorVersion() == 3 && device->MinorVersion() >= 3));
    // The hooks and the pump are in place only while the window lives.
    EXPECT_NE(FrameLoop_Hooks().drawRoom, nullptr);
    EXPECT_NE(FrameLoop_Hooks().endFrame, nullptr);
    Window_Destroy();
    EXPECT_EQ(MainWindow_Get(), nullptr);
    EXPECT_EQ(FrameLoop_Hooks().drawRoom, nullptr);
    EXPECT_EQ(FrameLoop_Hooks().endFrame, nullptr);
    EXPECT_EQ(Window_ProcessMessages(), 0);
}

TEST_F(MainWindowTest, FramesAreClearedToTheRoomColourOrBlack) {
    g_FrameLoop.framePacing = false;
    Run_Start();
    ASSERT_EQ(g_CurrentRoomIndex, 0);
    const std::vector<uint8_t> lit = {0xE0, 0x60, 0x20, 0xFF};
    EXPECT_EQ(FramePixel(0, 0), lit);
    EXPECT_EQ(FramePixel(319, 199), lit);  // the whole window, second frame

    // The next room hides its colour: black.
    g_PendingRoom = 1;
    Run_Frames(1);  // the switch frame itself does not draw
    ASSERT_EQ(g_CurrentRoomIndex, 1);
    EXPECT_EQ(FramePixel(160, 100), (std::vector<uint8_t>{0, 0, 0, 0xFF}));
}

TEST_F(MainWindowTest, CloseRequestEndsTheGame) {
    g_FrameLoop.framePacing = false;
    Run_Start();
    ASSERT_TRUE(g_FrameLoop.running);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(MainWindow_Get()->NativeHandle()));
    ASSERT_EQ(SDL_PushEvent(&close), 1) << SDL_GetError();
    EXPECT_EQ(Run_Frames(10), 1);  // the frame that saw the request is the last
    EXPECT_FALSE(g_FrameLoop.running);
    EXPECT_NE(release.Text().find("###game_end###254\n"), std::string::npos);
}

// A resize resets the display on the tenth frame after it; resizes while one is pending are
// left to it.
TEST_F(MainWindowTest, ResizeResetsTheDisplayTenFramesLater) {
    g_FrameLoop.framePacing = false;
    Run_Start();
    static int32_t s_appliedWidth;
    s_appliedWidth = 0;
    ASSERT_NE(FrameLoop_Hooks().resetDisplay, nullptr);
    FrameLoop_Hooks().applyPendingWindowSize = [](int32_t width, int32_t) { s_appliedWidth = width; };

    WindowEvent resized{};
    resized.type = WindowEventType::Resized;
    resized.x = 400;
    resized.y = 300;
    MainWindow_HandleEvent(resized);
    EXPECT_EQ(g_FrameLoop.displayResetCountdown, 10);
    resized.x = 500;  // a drag's later sizes wait for the pending reset
    MainWindow_HandleEvent(resized);
    EXPECT_EQ(g_FrameLoop.pendingWidth, 400);

    Run_Frames(9);
    EXPECT_EQ(g_FrameLoop.displayResetCountdown, 1);
    EXPECT_EQ(s_appliedWidth, 400);
    EXPECT_EQ(debug.Text().find("Display reset"), std::string::npos);
    Run_Frames(1);
    EXPECT_EQ(g_FrameLoop.displayResetCountdown, 0);
    EXPECT_NE(debug.Text().find("Display reset: "), std::string::npos) << debug.Text();
}

TEST_F(MainWindowTest, FocusAndFullScreenRequests) {
    WindowEvent event{};
    event.type = WindowEventType::FocusLost;
    MainWindow_HandleEvent(event);
    EXPECT_FALSE(MainWindow_HasFocus());
    ASSERT_NE(FrameLoop_Hooks().windowInactive, nullptr);
    EXPECT_TRUE(FrameLoop_Hooks().windowInactive());
    event.type = WindowEventType::FocusGained;
    MainWindow_HandleEvent(event);
    EXPECT_TRUE(MainWindow_HasFocus());

    // Alt+Enter does nothing when the options forbid switching.
    const RunnerOptions savedOptions = g_RunnerOptions;
    g_RunnerOptions.altEnterFullScreen = false;
    event.type = WindowEventType::FullscreenToggle;
    MainWindow_HandleEvent(event);
    EXPECT_FALSE(MainWindow_Get()->IsFullscreen());
    EXPECT_EQ(g_FrameLoop.displayResetCountdown, 0);
    g_RunnerOptions = savedOptions;
}

}  // namespace
