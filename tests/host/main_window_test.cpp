// The main window of a windowed run: the OpenGL device on the off-screen driver, frames cleared
// to the room's background colour and presented, and a close request ending the game.
#include "host/main_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "devices/io_state.h"
#include "host/frame_loop.h"
#include "host/window_metrics.h"
#include "host/game_run.h"
#include "host/gamedata_loader.h"
#include "host/header_chunk.h"
#include "host/options.h"
#include "platform/gl/gpu_device.h"
#include "platform/window.h"
#include "render/debug_overlay.h"
#include "render/surface.h"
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
    // Rooms of other shapes than the window: one wide and flat, one seen through a larger view.
    w.AddRoom({.name = "rm_wide", .width = 640, .height = 100});
    w.AddRoom({.name = "rm_viewed", .width = 320, .height = 200, .viewsEnabled = true,
               .views = {{.width = 480, .height = 300, .portWidth = 320, .portHeight = 200}}});
    std::string error;
    std::optional<gamedata::GameDataImage> image = w.Build(&error);
    EXPECT_TRUE(image) << error;
    return image ? image->bytes : std::vector<uint8_t>{};
}

// The slot holding a finger, or -1.
int32_t FindIn(const TouchPointer* table, int64_t id) {
    for (int32_t i = 0; i < TOUCH_POINTER_SLOTS; ++i)
        if (table[i].state != TOUCH_POINTER_FREE && table[i].id == id) return i;
    return -1;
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
        FrameLoop_Reset();

        const std::vector<uint8_t> image = WindowGame();
        game.bytes.assign(image.begin(), image.end());
        ASSERT_TRUE(LoadGameData(game)) << debug.Text();
        World_Install();
        std::string error;
        if (!testsupport::OpenMainWindow(&error))
            GTEST_SKIP() << "the off-screen video driver gives no OpenGL 3.3 core context here: " << error;
    }
    void TearDown() override {
        // The surfaces the frames made (the application surface) go with the device, as at
        // the runner's shutdown.
        if (MainWindow_Device()) GR_Surface_FreeAll();
        Window_Destroy();
        if (Runtime_GameRunning() || g_CurrentRoom) Run_EndGame();
        Room_FreeAll();
        Room_FreeCarryList();
        World_Uninstall();
        Object_FreeAll();
        TimeLine_FreeAll();
        Script_Free();
        Code_ClearTable();
        DebugInfo_Free();
        GameData_Release(game);
        FrameLoop_Reset();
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
    GameStartup game;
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
    // Bringing it to the front neither moves nor resizes it.
    Window_BringToFront();
    window->GetClientSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    // The frame loop's calls reach the window only while it lives.
    Window_Destroy();
    EXPECT_EQ(MainWindow_Get(), nullptr);
    EXPECT_EQ(Window_ProcessMessages(), 0);
    MainWindow_StartFrame();
    MainWindow_DrawRoom();
    MainWindow_EndFrame(true);
    MainWindow_ResetDisplay();
    EXPECT_FALSE(MainWindow_Inactive());
    EXPECT_EQ(debug.Text().find("Display reset"), std::string::npos);
    Window_BringToFront();  // without a window: nothing
}

TEST_F(MainWindowTest, FramesAreClearedToTheRoomColourOnlyWhenTheRoomShowsIt) {
    g_FrameLoop.framePacing = false;
    Run_Start();
    ASSERT_EQ(g_CurrentRoomIndex, 0);
    const std::vector<uint8_t> lit = {0xE0, 0x60, 0x20, 0xFF};
    EXPECT_EQ(FramePixel(0, 0), lit);
    EXPECT_EQ(FramePixel(319, 199), lit);  // the whole window, second frame

    // The next room hides its colour: nothing clears the application surface, the last room's
    // pixels stay.
    g_PendingRoom = 1;
    Run_Frames(1);  // the switch frame itself does not draw
    ASSERT_EQ(g_CurrentRoomIndex, 1);
    EXPECT_EQ(FramePixel(160, 100), lit);
}

TEST_F(MainWindowTest, CloseRequestEndsTheGame) {
    g_FrameLoop.framePacing = false;
    Run_Start();
    ASSERT_TRUE(Runtime_GameRunning());
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(MainWindow_Get()->NativeHandle()));
    ASSERT_EQ(SDL_PushEvent(&close), 1) << SDL_GetError();
    EXPECT_EQ(Run_Frames(10), 1);  // the frame that saw the request is the last
    EXPECT_FALSE(Runtime_GameRunning());
    EXPECT_NE(release.Text().find("###game_end###254\n"), std::string::npos);
}


// Keys pressed, held (repeating) and let go reach the keyboard state and print nothing: a
// player's terminal keeps the start-up lines and real warnings, not a line per key.
TEST_F(MainWindowTest, KeysReachTheKeyboardSilently) {
    IO_ResetKeyMap();
    const size_t before[3] = {debug.Text().size(), release.Text().size(), startup.Text().size()};
    WindowEvent key{};
    key.key = 0x25;  // the left arrow
    key.type = WindowEventType::KeyDown;
    MainWindow_HandleEvent(key);
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(0x25));
    key.repeat = true;
    MainWindow_HandleEvent(key);
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(0x25));
    key.type = WindowEventType::KeyUp;
    key.repeat = false;
    MainWindow_HandleEvent(key);
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(0x25));
    EXPECT_EQ(debug.Text().substr(before[0]), "");
    EXPECT_EQ(release.Text().substr(before[1]), "");
    EXPECT_EQ(startup.Text().substr(before[2]), "");
}
// Alt and Ctrl go down and up under their generic code and their side's; Shift under the
// generic code only (its sides come from the keyboard's own state), so the last key a script
// reads after Shift is 16.
TEST_F(MainWindowTest, ModifiersReachTheKeyboardUnderTheirCodes) {
    struct Case {
        int32_t key, side;
        std::vector<int32_t> down;
        int32_t lastKey;
    } cases[] = {
        {0x12, 0xA4, {0x12, 0xA4}, 0xA4},  // left Alt
        {0x12, 0xA5, {0x12, 0xA5}, 0xA5},  // right Alt (the extended key)
        {0x11, 0xA3, {0x11, 0xA3}, 0xA3},  // right Ctrl
        {0x10, 0xA0, {0x10}, 0x10},        // Shift: the generic code alone
    };
    for (const Case& c : cases) {
        IO_ResetKeyMap();
        WindowEvent key{};
        key.type = WindowEventType::KeyDown;
        key.key = c.key;
        key.sideKey = c.side;
        MainWindow_HandleEvent(key);
        IO_Update();
        for (int32_t code : c.down) EXPECT_TRUE(IO_KeyDown(code)) << c.key << " " << code;
        EXPECT_EQ(IO_GetLastKey(), c.lastKey) << c.key;
        key.type = WindowEventType::KeyUp;
        MainWindow_HandleEvent(key);
        IO_Update();
        for (int32_t code : c.down) EXPECT_FALSE(IO_KeyDown(code)) << c.key << " " << code;
    }
}

// The wheel's direction reaches the mouse of the next update: up for a turn away from the
// player (a positive step), down for a turn towards; no turn is neither.
TEST_F(MainWindowTest, WheelTurnsReachTheMouseByDirection) {
    struct Case {
        int32_t wheel;
        uint8_t up, down;
    } cases[] = {{1, 1, 0}, {-1, 0, 1}, {3, 1, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        IO_Update();  // the last case's turn is over
        WindowEvent turn{};
        turn.type = WindowEventType::MouseWheel;
        turn.wheel = c.wheel;
        MainWindow_HandleEvent(turn);
        IO_Update();
        EXPECT_EQ(IO_WheelUp(0), c.up) << c.wheel;
        EXPECT_EQ(IO_WheelDown(0), c.down) << c.wheel;
    }
}

// A left click reaches the debug overlay at the frame's end in room coordinates: the window
// position scaled by the room's size, or by view 0's when the room shows its views.
TEST_F(MainWindowTest, OverlayClicksAreScaledIntoTheRoomOrItsView) {
    g_FrameLoop.framePacing = false;
    Run_Start();
    struct Case {
        int32_t room;
        int32_t x, y;  // in room (or view) pixels for a click at window (160, 100)
    } cases[] = {
        {0, 160, 100},  // the window's own size
        {2, 320, 50},   // 640 x 100: twice as wide, half as high
        {3, 240, 150},  // view 0 of 480 x 300
    };
    for (const Case& c : cases) {
        g_PendingRoom = c.room;
        Run_Frames(1);
        ASSERT_EQ(g_CurrentRoomIndex, c.room);
        WindowEvent e{};
        e.type = WindowEventType::MouseMove;
        e.x = 160;
        e.y = 100;
        MainWindow_HandleEvent(e);
        e.type = WindowEventType::MouseButtonDown;
        e.button = 1;
        MainWindow_HandleEvent(e);
        g_DebugOverlayPanels.clickX = g_DebugOverlayPanels.clickY = -1;
        Run_Frames(1);
        EXPECT_EQ(g_DebugOverlayPanels.clickX, c.x) << c.room;
        EXPECT_EQ(g_DebugOverlayPanels.clickY, c.y) << c.room;
        e.type = WindowEventType::MouseButtonUp;
        MainWindow_HandleEvent(e);
        Run_Frames(1);
    }
}

// A resize resets the display on the tenth frame after the last one: each step of a drag
// replaces the pending size and starts the count again, so the drag's final size is the one
// applied (the window's own report of that size counts as a last step). A full-screen window's size changes are its own.
TEST_F(MainWindowTest, ResizeResetsTheDisplayTenFramesAfterTheLastOne) {
    g_FrameLoop.framePacing = false;
    Run_Start();
    const auto appliedWidth = [] {
        int32_t width = 0, height = 0;
        MainWindow_Get()->GetClientSize(&width, &height);
        return width;
    };

    WindowEvent resized{};
    resized.type = WindowEventType::Resized;
    resized.x = 400;
    resized.y = 300;
    MainWindow_HandleEvent(resized);
    EXPECT_EQ(GR_Window_State().displayResetCountdown, 10);
    Run_Frames(4);
    EXPECT_EQ(appliedWidth(), 400);
    resized.x = 500;  // the drag goes on
    MainWindow_HandleEvent(resized);
    EXPECT_EQ(GR_Window_State().pendingWidth, 500);
    EXPECT_EQ(GR_Window_State().displayResetCountdown, 10);

    Run_Frames(1);
    EXPECT_EQ(appliedWidth(), 500);
    // The window reports the size it was given, which starts the count once more.
    Window_ProcessMessages();
    EXPECT_EQ(GR_Window_State().pendingWidth, 500);
    EXPECT_EQ(GR_Window_State().displayResetCountdown, 10);
    Run_Frames(9);
    EXPECT_EQ(GR_Window_State().displayResetCountdown, 1);
    EXPECT_EQ(debug.Text().find("Display reset"), std::string::npos);
    Run_Frames(1);
    EXPECT_EQ(GR_Window_State().displayResetCountdown, 0);
    EXPECT_NE(debug.Text().find("Display reset: "), std::string::npos) << debug.Text();

    ASSERT_TRUE(MainWindow_Get()->SetFullscreen(true));
    resized.x = 600;
    MainWindow_HandleEvent(resized);
    EXPECT_EQ(GR_Window_State().displayResetCountdown, 0);
    EXPECT_EQ(GR_Window_State().pendingWidth, 500);
}

TEST_F(MainWindowTest, FocusAndFullScreenRequests) {
    // A key and a mouse button held when the focus goes are let go: their releases go to the
    // other window.
    IO_ResetKeyMap();
    WindowEvent event{};
    event.type = WindowEventType::KeyDown;
    event.key = 0x41;
    MainWindow_HandleEvent(event);
    event.type = WindowEventType::MouseButtonDown;
    event.button = 1;
    MainWindow_HandleEvent(event);
    IO_Update();
    ASSERT_TRUE(IO_KeyDown(0x41));
    ASSERT_TRUE(IO_MouseButtonDown(1, 0));
    event = WindowEvent{};
    event.type = WindowEventType::FocusLost;
    MainWindow_HandleEvent(event);
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(0x41));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    EXPECT_FALSE(MainWindow_HasFocus());
    EXPECT_TRUE(MainWindow_Inactive());
    PauseEvent_Tick();  // the frame after the loss shows the pause
    EXPECT_TRUE(PauseEvent_IsRegistered());
    PauseEvent_Tick();
    EXPECT_FALSE(PauseEvent_IsRegistered());
    event.type = WindowEventType::FocusGained;
    MainWindow_HandleEvent(event);
    EXPECT_TRUE(MainWindow_HasFocus());

    // Alt+Enter does nothing when the options forbid switching.
    const RunnerOptions savedOptions = g_RunnerOptions;
    g_RunnerOptions.altEnterFullScreen = false;
    event.type = WindowEventType::FullscreenToggle;
    MainWindow_HandleEvent(event);
    EXPECT_FALSE(MainWindow_Get()->IsFullscreen());
    EXPECT_EQ(GR_Window_State().displayResetCountdown, 0);
    g_RunnerOptions = savedOptions;

    MainWindow_HandleEvent(event);
    ASSERT_TRUE(MainWindow_Get()->IsFullscreen());
    EXPECT_EQ(GR_Window_State().displayResetCountdown, 1);
    // Something took the window out of full screen: coming back to it resets the display in
    // ten frames, and the reset puts the window back into full screen.
    GR_Window_ResetDisplayIn(0);
    ASSERT_TRUE(MainWindow_Get()->SetFullscreen(false));
    event.type = WindowEventType::FocusGained;
    MainWindow_HandleEvent(event);
    EXPECT_NE(debug.Text().find("Trying to reset display as we're not in fullscreen\n"), std::string::npos);
    EXPECT_EQ(GR_Window_State().displayResetCountdown, 10);
    MainWindow_ResetDisplay();
    EXPECT_TRUE(MainWindow_Get()->IsFullscreen());
}

TEST(MainWindowFit, ShrinksToTheScreenLessTheFrame) {
    struct Case {
        int32_t width, height, screenWidth, screenHeight, frame;
        bool keepAspect;
        int32_t expectWidth, expectHeight;
    };
    const Case cases[] = {
        {1920, 1080, 1600, 900, 0, true, 1600, 900},
        {1920, 1080, 1600, 900, 31, true, 1544, 869},  // the frame shrinks the height, the width follows
        {1920, 1080, 1600, 900, 31, false, 1600, 869},
        {800, 1200, 1920, 1080, 40, true, 693, 1040},  // only too tall
        {640, 480, 1920, 1080, 40, true, 640, 480},    // fits
        {640, 480, 0, 0, 0, true, 640, 480},           // no screen known
    };
    for (const Case& c : cases) {
        int32_t width = c.width, height = c.height;
        MainWindow_FitToScreen(&width, &height, c.screenWidth, c.screenHeight, c.frame, c.keepAspect);
        EXPECT_EQ(width, c.expectWidth) << c.width << "x" << c.height << " frame " << c.frame;
        EXPECT_EQ(height, c.expectHeight) << c.width << "x" << c.height << " frame " << c.frame;
    }
}

// The header decides the size (fitted to the screen), full screen and the cursor; creation
// logs its steps in order.
TEST_F(MainWindowTest, CreationFollowsTheHeaderFlags) {
    int32_t screenWidth = 0, screenHeight = 0;
    ASSERT_TRUE(Platform_ScreenSize(&screenWidth, &screenHeight));
    EXPECT_NE(startup.Text().find("AdjustWindowRectEx\nRegisterClassEx\nCreateWindowEx\n"), std::string::npos)
        << startup.Text();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);  // no show-cursor bit

    Window_Destroy();
    g_GameHeader.windowWidth = screenWidth * 2;
    g_GameHeader.windowHeight = screenHeight;
    g_GameHeader.optionFlags = HEADER_KEEP_ASPECT | HEADER_SHOW_CURSOR;
    std::string error;
    ASSERT_TRUE(testsupport::OpenMainWindow(&error)) << error;
    int32_t width = 0, height = 0;
    MainWindow_Get()->GetClientSize(&width, &height);
    EXPECT_EQ(width, screenWidth);
    EXPECT_EQ(height, screenHeight / 2);
    EXPECT_FALSE(MainWindow_Get()->IsFullscreen());
    EXPECT_EQ(MainWindow_GetCursor(), WindowCursor::Arrow);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    Window_Destroy();
    g_GameHeader.windowWidth = 320;
    g_GameHeader.windowHeight = 200;
    g_GameHeader.optionFlags = HEADER_FULLSCREEN;
    ASSERT_TRUE(testsupport::OpenMainWindow(&error)) << error;
    EXPECT_TRUE(MainWindow_Get()->IsFullscreen());
    // Full screen is what the game wants: a reset leaves it so.
    MainWindow_ResetDisplay();
    EXPECT_TRUE(MainWindow_Get()->IsFullscreen());
}

// The game's cursor shows only while the options' cursor setting is on; a mouse move puts the
// right one back.
TEST_F(MainWindowTest, CursorFollowsTheOptionsOnMouseMoves) {
    const RunnerOptions savedOptions = g_RunnerOptions;
    g_RunnerOptions.showCursor = true;
    MainWindow_SetCursor(WindowCursor::Hand);
    EXPECT_EQ(MainWindow_Get()->Cursor(), WindowCursor::Hand);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    g_RunnerOptions.showCursor = false;
    WindowEvent move{};
    move.type = WindowEventType::MouseMove;
    MainWindow_HandleEvent(move);
    EXPECT_EQ(MainWindow_Get()->Cursor(), WindowCursor::None);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(MainWindow_GetCursor(), WindowCursor::Hand);  // kept for when the setting is back

    g_RunnerOptions.showCursor = true;
    MainWindow_HandleEvent(move);
    EXPECT_EQ(MainWindow_Get()->Cursor(), WindowCursor::Hand);
    g_RunnerOptions = savedOptions;

    MainWindow_SetSizeLimits(200, 0, 800, 600);
    SDL_Window* window = static_cast<SDL_Window*>(MainWindow_Get()->NativeHandle());
    int w = 0, h = 0;
    SDL_GetWindowMinimumSize(window, &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_LE(h, 1);
    SDL_GetWindowMaximumSize(window, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
}

// Each finger takes the first free slot; all slots beyond the tenth are tracked too; a full
// table and fingers it does not know leave it as it is.
TEST_F(MainWindowTest, TouchesFillThePointerTable) {
    const auto touch = [](WindowEventType type, int64_t id, int32_t x, int32_t y) {
        WindowEvent e{};
        e.type = type;
        e.pointer = id;
        e.x = x;
        e.y = y;
        MainWindow_HandleEvent(e);
    };
    const TouchPointer* table = MainWindow_TouchPointers();
    for (int64_t id = 100; id < 111; ++id) touch(WindowEventType::TouchDown, id, static_cast<int32_t>(id), 5);
    EXPECT_EQ(table[10].state, TOUCH_POINTER_DOWN);  // the eleventh finger
    EXPECT_EQ(table[10].id, 110);
    EXPECT_EQ(table[10].x, 110);

    touch(WindowEventType::TouchMove, 103, 30, 40);
    EXPECT_EQ(table[3].state, TOUCH_POINTER_MOVED);
    EXPECT_EQ(table[3].x, 30);
    EXPECT_EQ(table[3].y, 40);
    touch(WindowEventType::TouchUp, 103, 31, 41);
    EXPECT_EQ(table[3].state, TOUCH_POINTER_FREE);
    EXPECT_EQ(table[3].id, 0);
    EXPECT_EQ(table[3].x, 31);
    touch(WindowEventType::TouchDown, 200, 1, 2);  // the freed slot is the first free one
    EXPECT_EQ(table[3].id, 200);
    EXPECT_EQ(table[3].state, TOUCH_POINTER_DOWN);

    touch(WindowEventType::TouchMove, 999, 7, 7);  // unknown fingers change nothing
    touch(WindowEventType::TouchUp, 999, 7, 7);
    for (int32_t i = 0; i < 11; ++i) EXPECT_NE(table[i].x, 7) << i;

    for (int64_t id = 1000; id < 1000 + TOUCH_POINTER_SLOTS; ++id) touch(WindowEventType::TouchDown, id, 1, 1);
    EXPECT_EQ(table[TOUCH_POINTER_SLOTS - 1].id, 1000 + TOUCH_POINTER_SLOTS - 12);
    EXPECT_EQ(FindIn(table, 1000 + TOUCH_POINTER_SLOTS - 1), -1);  // no slot left for the rest
    touch(WindowEventType::TouchDown, 104, 9, 9);  // a finger already in the table keeps its slot
    EXPECT_EQ(table[4].x, 9);
    EXPECT_EQ(FindIn(table, 104), 4);

    Window_Destroy();
    EXPECT_EQ(MainWindow_TouchPointers()[0].state, TOUCH_POINTER_FREE);
}

}  // namespace
