// The whole path from the system's events to the frame state: SDL events pushed under the
// off-screen driver, pumped through the main window, merged by the frame's input update.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "devices/builtins_interaction.h"
#include "devices/dialogs.h"
#include "devices/io_state.h"
#include "host/frame_loop.h"
#include "host/main_window.h"
#include "host/runner_hooks.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/services.h"
#include "world/room_switch.h"
#include "world/step.h"
#include "world/world_upcalls.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/graphics_driver.h"
#include "support/script_errors.h"

namespace {

// Fixture for tests that drive input through a real window. SetUp copies the global console,
// services, step hooks and world hooks before it opens the window, because gtest runs TearDown
// even after a skip in SetUp, and TearDown writes those copies back.
class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a driver the environment already names; the off-screen one is
        // only the default.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        saved = g_DebugConsole;
        g_DebugConsole = &debug;
        savedServices = Runtime_Services();
        savedStep = Step_Hooks();
        savedWorld = World_Upcalls();
        std::string error;
        if (!testsupport::OpenMainWindow(&error)) GTEST_SKIP() << "no OpenGL window here: " << error;
        Runner_InstallHooks();
        // Emptied after the install, so the tests run with default input hooks whatever the
        // install put there.
        IO_Hooks() = IOHooks{};
        Runtime_Services().pumpMessages = [] { Window_ProcessMessages(); };
        g_IOState = IOState{};
        g_IOPending = IOPendingState{};
        IO_Start();
        // One frame up front takes the events that opening the window may have queued, so a test's
        // first Frame sees its own events.
        Frame();
    }
    void TearDown() override {
        Window_Destroy();
        Runtime_Services() = savedServices;
        Step_Hooks() = savedStep;
        World_Upcalls() = savedWorld;
        IO_Hooks() = IOHooks{};
        g_DebugConsole = saved;
    }
    // The window's events, then the frame loop's input update.
    static void Frame() {
        // Messages go first: an event pushed before Frame has to reach the pending input before
        // IO_Update merges it, or the checks would see it a frame late.
        Window_ProcessMessages();
        IO_Update();
        Dialogs_ServiceAsync();
    }
    static void Key(SDL_Scancode scancode, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on error. A failed ASSERT leaves only this helper; the calling test goes
        // on.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void Button(int button, bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = static_cast<Uint8>(button);
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void Text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    testsupport::CaptureConsole debug;
    tagIConsole* saved = nullptr;
    RuntimeServices savedServices;
    StepHooks savedStep;
    WorldUpcalls savedWorld;
    testsupport::VariableTablesScope tables;
};

TEST_F(WindowInputTest, KeysAndSidesReachTheFrameState) {
    Key(SDL_SCANCODE_RCTRL, true);
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    Frame();
    // One press of right Ctrl sets two codes: 17 for either Ctrl and 163 for the right one. The
    // left one's code, 162, stays up.
    EXPECT_EQ(IO_KeyDown(17), 1);
    EXPECT_EQ(IO_KeyDown(163), 1);
    EXPECT_EQ(IO_KeyDown(162), 0);
    // A went down and up within one frame, so both edges are reported although the key ends up not
    // held.
    EXPECT_EQ(IO_KeyPressed(65), 1);
    EXPECT_EQ(IO_KeyReleased(65), 1);
    EXPECT_EQ(IO_KeyDown(65), 0);
    Key(SDL_SCANCODE_RCTRL, false);
    Key(SDL_SCANCODE_LSHIFT, true);
    Frame();
    EXPECT_EQ(IO_KeyReleased(163), 1);
    EXPECT_EQ(IO_KeyDown(16), 1);
    EXPECT_EQ(IO_KeyDown(17), 0);

    // Losing the focus forgets every key.
    SDL_Window* window = static_cast<SDL_Window*>(MainWindow_Get()->NativeHandle());
    // No key-up is pushed for the left Shift still held here, so only the focus event can clear
    // code 16.
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    lost.window.windowID = SDL_GetWindowID(window);
    ASSERT_EQ(SDL_PushEvent(&lost), 1);
    Frame();
    EXPECT_EQ(IO_KeyDown(16), 0);
}

TEST_F(WindowInputTest, TextButtonsAndPushedKeys) {
    // The emoji is U+1F600. Less 0x10000 that is 0xF600, whose low ten bits are 0x200, so the
    // second UTF-16 unit is 0xDC00 + 0x200 = 0xDE00, the last character expected below.
    Text("h\xF0\x9F\x98\x80");
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xF0\x9F\x98\x80");
    EXPECT_EQ(IO_GetLastChar(), 0xDE00);  // the second unit of the pair

    Button(SDL_BUTTON_LEFT, true, 30, 40);
    Button(SDL_BUTTON_LEFT, false, 30, 40);
    Button(SDL_BUTTON_X2, true, 30, 40);
    Frame();
    EXPECT_EQ(IO_MouseButtonPressed(1, 0), 1);
    EXPECT_EQ(IO_MouseButtonReleased(1, 0), 1);
    EXPECT_EQ(IO_MouseButtonDown(5, 0), 1);

    // keyboard_key_press queues a key event that arrives with the next messages.
    Function_Clear();
    Interaction_Register(false, nullptr);
    testsupport::CallBuiltin("keyboard_key_press", {RValue(66.0)});
    // Still up right after the call: the press shows only once Frame has pumped the queue.
    EXPECT_EQ(IO_KeyDown(66), 0);
    Frame();
    EXPECT_EQ(IO_KeyPressed(66), 1);
    testsupport::CallBuiltin("keyboard_key_release", {RValue(66.0)});
    Frame();
    EXPECT_EQ(IO_KeyReleased(66), 1);
    // io_clear drains queued events before clearing, so a queued press cannot come back.
    Key(SDL_SCANCODE_C, true);
    testsupport::CallBuiltin("io_clear");
    Frame();
    EXPECT_EQ(IO_KeyDown(67), 0);
    Function_Clear();
}

}  // namespace
